#pragma once
// The scrolling list of chat and system lines: up to 512 lines (MessageUnit), each wrapped to
// the list's width into at most five rows, coloured by channel, filtered by a strip of seven
// channel tabs, scrolled with a vertical slider, made taller by dragging its top edge. While it
// draws it hands each row to the chat window so that links inside rows can be clicked, and on
// request it appends its lines to the screenshot capture file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"

class CCheckBaks;
class InterWindow;
class MessageUnit;
class SliderCtrl;
namespace rozu {
class cTexture;
}

constexpr int kBoxMessageLines = 512;
constexpr int kBoxMessageRows = 5;
constexpr int kBoxMessageRowText = 277;
constexpr int kBoxMessageTabs = 7;
constexpr int kBoxMessageLineHeight = 15;
constexpr int kBoxMessageChannels = 28;
constexpr uint32_t kBoxMessageBack = 0xBE000000u;

namespace BoxMessageKind {
constexpr int kScreenSizeChanged = 1097;
constexpr int kWriteCapture = 1115;  // param the open capture file
}  // namespace BoxMessageKind

// The colour of a chat channel (white outside 0..27).
uint32_t ChatChannelColor(int channel);

class BoxMessage : public INTERBASE {
public:
    BoxMessage(int x, int y, int width, int lines, bool growsDown, INTERBASE* owner);
    ~BoxMessage() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // The box takes the line; the 513th line drops the oldest.
    void AddMessage(MessageUnit* unit);
    void DeleteAllMessages();
    void SetResizeEdge(int edge, bool on);
    void SetLineLimits(int minimum, int maximum);
    void CreateFilterTabs();
    void PlaceFilterTabs();
    void CheckAllFilterTabs();
    void SetLayoutMode(int mode);
    void LayoutSlider();
    // The whole box (rows, slider and filter strip) dy pixels down.
    void MoveVertically(int dy);
    void WriteCapture(std::FILE* file);
    void Draw();

    MessageUnit* Line(int slot);
    CCheckBaks* Tab(int i) const { return i >= 0 && i < kBoxMessageTabs ? tabs_[i] : nullptr; }
    InterWindow* StripWindow() const { return strip_; }
    SliderCtrl* Slider() const { return slider_; }
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Right() const { return right_; }
    int Bottom() const { return bottom_; }
    int TextWidth() const { return textWidth_; }
    int TextY() const { return textY_; }
    int TotalRows() const { return totalRows_; }
    int VisibleRows() const { return visibleRows_; }
    bool GrowsDown() const { return growsDown_ != 0; }
    bool Dragging() const { return dragMode_ != 0; }

    uint32_t filterStripHidden = 0;
    InterWindow* attachedFrame = nullptr;
    uint32_t textFormat = 0;
    uint32_t backgroundColor = kBoxMessageBack;

private:
    // What a line was wrapped for, kept apart from its rows: every draw checks every line's
    // key, and reads the rows of the lines it shows only.
    struct WrapKey {
        uint64_t serial = 0;
        int32_t textWidth = -1, nameWidth = -1;
        int32_t unitWidth = -1;  // the line's own measured width when it was wrapped
        int32_t rows = 0;
    };
    struct Wrapped {
        size_t textLength = 0;
        std::string row[kBoxMessageRows];
    };
    // The lines are a ring: line slot 0 is at head_, and a line taken at either end moves the
    // head instead of every other line.
    static int Ring(int head, int slot) { return (head + slot) & (kBoxMessageLines - 1); }
    int At(int slot) const { return Ring(head_, slot); }
    bool Live(int slot) const;
    void Forget(int slot);
    void ForgetGoneLines();
    void DeleteLine(int slot);
    bool Filtered(int channel) const;
    const WrapKey& Wrap(int slot, MessageUnit* unit);  // inline in the draw's file
    const WrapKey& Rewrap(int slot, MessageUnit* unit);  // wraps the line anew
    void ClearWrap(int slot) {
        wrapKeys_[At(slot)] = WrapKey{};
        wrapped_[At(slot)] = Wrapped{};
        ++lineChanges_;
    }
    // Everything a draw's walk over the lines reads besides the lines' own texts and sizes,
    // which a line never changes after it is made. A draw that finds the same values as the
    // last walk would lay the lines out as it did, so it draws the rows that walk kept.
    struct LayoutKey {
        uint32_t lineChanges = 0, linesGone = 0, filters = 0;
        int32_t fx = 0, fy = 0, textX = 0, textY = 0, boxT = 0, boxB = 0, textWidth = 0;
        int32_t pos = 0, step = 0, hidden = 0;
        uint32_t growsDown = 0, textFormat = 0;
        bool links = false;
        bool operator==(const LayoutKey&) const = default;
    };
    struct ShownRow {
        int32_t slot, row;
        int32_t x, y, right, textBottom;  // the text's rectangle
        int32_t top, bottom;               // the row the chat window's links take
        uint32_t color;
    };
    uint32_t FilterBits() const;
    void DrawShownRows(bool links);
    void EndDraw();  // the slider's step and the images' end, after every draw
    void OnPress();
    void OnHeld();
    void AfterResize();
    bool StripInputActive() const;

    static_assert((kBoxMessageLines & (kBoxMessageLines - 1)) == 0, "the ring wraps by a mask");
    MessageUnit* messages_[kBoxMessageLines] = {};  // by ring place, as the arrays below
    int32_t head_ = 0;
    uint32_t lineChanges_ = 0;  // lines taken, dropped or forgotten
    // The count of destroyed lines when the box last forgot the lines gone: while it stays, no
    // line can have been deleted behind the box, and a new line need not look at the others.
    uint32_t goneChecked_ = 0;
    LayoutKey laidOut_;
    bool laidOutValid_ = false;
    std::vector<ShownRow> shownRows_;  // the rows the last walk drew, in its order
    // The table slot and serial of each line when it was taken: a line that deleted itself
    // (message 10) is noticed before its slot is used, never reached through a stale pointer.
    int32_t lineSlots_[kBoxMessageLines] = {};
    uint64_t lineSerials_[kBoxMessageLines] = {};
    WrapKey wrapKeys_[kBoxMessageLines];
    Wrapped wrapped_[kBoxMessageLines];
    int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    int32_t textWidth_ = 0;
    int32_t textAreaHeight_ = 0;
    SliderCtrl* slider_ = nullptr;
    int32_t sliderWidth_ = 0;
    int32_t scrollPos_ = 0, scrollStep_ = 100;
    int32_t textX_ = 0, textY_ = 0;
    uint32_t growsDown_ = 0;
    int32_t minLines_ = 0, maxLines_ = 0;
    int32_t totalRows_ = 0, visibleRows_ = 0;
    int32_t lastX_ = 0, lastY_ = 0, dragMode_ = 0;
    bool resizing_ = false;
    uint8_t edges_[4] = {};
    rozu::cTexture* stripBack_ = nullptr;
    rozu::cTexture* tabImages_[kBoxMessageTabs] = {};
    InterWindow* strip_ = nullptr;
    CCheckBaks* tabs_[kBoxMessageTabs] = {};
    int32_t tabW_ = 0, tabH_ = 0, stripW_ = 0, stripH_ = 0;
};
