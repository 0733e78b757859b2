#pragma once
// The scrolling list of the music player: its playlist and its file browser. Each entry is a
// track (an .mp3 file shown by the name of its ID3v1 tag or by its file name), a drive or a
// folder. The list draws its visible rows, keeps a current entry and a set of selected entries
// (Ctrl and Ctrl+Shift clicks), tells its owner when a row is activated (1012 with the list's id
// and the row) and owns its vertical ScrollBar.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/INTERBASE.h"

class InterWindow;

namespace music {
constexpr int kRowHeight = 12;
constexpr int kPathUnits = 1024;  // path buffers, terminator included
constexpr int kNameUnits = 256;
constexpr int kTagTailSize = 128;
constexpr uint32_t kDriveColor = 0xFF9696FFu;
constexpr uint32_t kFolderColor = 0xFFFFFFFFu;
constexpr uint32_t kTrackColor = 0xFFFFFF00u;
constexpr uint32_t kSelectedFill = 0x88888888u;
constexpr uint32_t kScrollThumbColor = 0xDDFFFFFFu;
constexpr int kScrollThumbSize = 10;
constexpr uint32_t kRowTextFormat = 16;
constexpr int kKeyLeftCtrl = 29;
constexpr int kKeyLeftShift = 42;
constexpr int kKeyMouseLeft = 120;
}  // namespace music

enum class PlaylistKind : int32_t { kTrack = 0, kDrive = 8, kFolder = 16 };

struct PlaylistItem {
    int32_t selected = 0;
    int32_t nameFromTag = 1;
    int32_t volume = -1;
    int32_t regionMark = 0;
    PlaylistKind kind = PlaylistKind::kTrack;
    std::u16string path;  // at most 1,023 units
    std::u16string name;  // at most 255 units
};

// Order by display name or by path: UTF-16 units as unsigned numbers, a prefix first.
bool CompareItemName(const PlaylistItem& a, const PlaylistItem& b);
bool CompareItemPath(const PlaylistItem& a, const PlaylistItem& b);

// The display name of a track from the last bytes of its file (fewer than 128: no tag) and its
// file name (code page 1258): "artist - title", the title, or the file name. fromTag tells
// whether the tag gave it.
std::string TrackDisplayName(const uint8_t* tail, size_t size, std::string_view fileName,
                             bool* fromTag);

struct ListRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class ScrollBar : public INTERBASE {
public:
    // The rectangle is relative to the frame window; count points at the list's entry count.
    ScrollBar(const ListRect& rect, int32_t* ownerX, int32_t* ownerY, const int32_t* count,
              InterWindow* frame, OBJECT* owner);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // 1: to the end; 2: to the top; any other: only the scale.
    void Update(int k);
    void Draw();
    int32_t Value() const { return value_; }
    float Position() const { return position_; }
    int Track() const { return rect_.bottom - music::kScrollThumbSize - rect_.top; }

private:
    bool FrameAllows() const;
    void SetPosition(float p);

    ListRect rect_;
    int32_t* ownerX_;
    int32_t* ownerY_;
    const int32_t* count_;
    float position_ = 0.0f;
    float scale_ = 0.0f;
    int32_t value_ = 0;
    float grab_ = 0.0f;
    bool dragging_ = false;
    InterWindow* frame_;
};

class ListBox : public INTERBASE {
public:
    // Rectangles are relative to the frame window's position (ownerX, ownerY) plus the offsets.
    ListBox(int offsetX, int offsetY, const ListRect& scrollRect, const ListRect& listRect,
            int32_t* ownerX, int32_t* ownerY, int controlId, OBJECT* owner, InterWindow* frame);
    ~ListBox() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Appends a track; nothing when the file cannot be opened. True when it was added.
    bool AddFile(const std::u16string& path, int volume);
    bool AddRegionFile(const std::u16string& path, int volume);
    void AddItem(PlaylistItem item);
    int GetItem(PlaylistItem* out, int n) const;
    int GetCurrentIndex() const { return current_; }
    PlaylistItem* GetCurrentItem();
    int GetCount() const { return count_; }
    int Select(int n);
    void ClearCurrent() { current_ = -1; }
    int FirstSelected();
    int NextSelected();
    void RemoveAt(int n);
    void RemoveRegionItems();
    void Clear();
    void SetAllVolumes(int percent);
    void Sort();
    void ScrollToEnd();
    void ScrollToTop();
    void SetCaption(const std::u16string& caption);
    void SetPlacement(int offsetX, int offsetY, int panelWidth, int panelHeight);

    int Rows() const { return (list_.bottom - list_.top) / music::kRowHeight; }
    int FirstRow() const;
    int ControlId() const { return controlId_; }
    ScrollBar* Scroll() const { return scroll_; }
    const std::vector<PlaylistItem>& Items() const { return items_; }
    void SetReorder(bool on) { reorder_ = on; }
    void Draw();

private:
    bool AddTrack(const std::u16string& path, int volume, bool region);
    int ScreenLeft() const { return *ownerX_ + offsetX_; }
    int ScreenTop() const { return *ownerY_ + offsetY_; }
    bool FrameActive() const;
    void Press(bool hold);

    int32_t* ownerX_;
    int32_t* ownerY_;
    int32_t offsetX_, offsetY_;
    ListRect list_;
    int32_t controlId_;
    std::vector<PlaylistItem> items_;
    int32_t count_ = 0;
    int32_t current_ = -1;
    int32_t firstRow_ = 0;
    int32_t cursor_ = 0;
    bool ctrl_ = false, shift_ = false, drag_ = false;
    int32_t dragFrom_ = -1;
    bool reorder_ = false;
    std::u16string caption_;
    ScrollBar* scroll_ = nullptr;
    InterWindow* frame_;
};
