#pragma once
// The one-line label of the client (TextBox), the scroll bar and slider of every list and text
// (SliderCtrl). The label's tooltip rows (TextToolTip) are shared with the static text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/ControlMessages.h"
#include "ui/INTERBASE.h"

class InterWindow;
class ButtonClass;
namespace rozu {
class cTexture;
}


// Up to 12 tooltip lines of at most 127 characters, shown while the mouse is over the control.
constexpr int kTextTipMaxLines = 12;
constexpr int kTextTipLineSize = 128;
constexpr uint32_t kTextTipColor = 0xFFEBEBFFu;

class TextToolTip {
public:
    // Line i is taken from lines + i * stride (at most 127 characters); count <= 0 clears.
    void Set(const char* lines, int stride, int count);
    void Clear() { lines_.clear(); }
    bool Empty() const { return lines_.empty(); }
    int Count() const { return static_cast<int>(lines_.size()); }
    const char* Line(int i) const { return lines_[static_cast<size_t>(i)].c_str(); }
    // While the mouse lies in (x, y, w, h): the box is 7 pixels a character of the longest line
    // wide and 15 a line high, at the control's x (moved in from the right screen edge), its
    // top 15 a line plus 5 above the control.
    void Show(int x, int y, int w, int h) const;

private:
    std::vector<std::string> lines_;
};

constexpr int kTextBoxTextSize = 256;
constexpr uint32_t kTextBoxColor = 0xC89EF9E4u;
constexpr uint32_t kTextBoxShadow = 0xC8000000u;
constexpr uint32_t kTextBoxMeasureFormat = 0x410;

class TextBox : public INTERBASE {
public:
    TextBox(int x, int y, uint32_t format, int width, int height, OBJECT* owner);
    ~TextBox() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Draw();

    void SetText(const char* text);  // at most 255 characters; null empties
    void SetNumber(int32_t value);
    void SetTextWithTip(const char* text, bool split);
    void SetToolTip(const char* lines, int stride, int count) { tip_.Set(lines, stride, count); }
    void ClearToolTip() { tip_.Clear(); }
    void ClearText() { boxText_[0] = '\0'; }
    const char* GetText() const { return boxText_; }
    void SetColor(uint32_t argb) { color_ = argb; }
    void SetShadowColor(uint32_t argb) { shadow_ = argb; }
    uint32_t Color() const { return color_; }
    // A zero argument leaves that coordinate.
    void SetPos(int nx, int ny);
    void SetRect(int nx, int ny, int w, int h);
    void SetX(int v) { x = v; }
    void SetY(int v) { y = v; }
    void SetWidth(int v) { width = v; }
    void SetHeight(int v) { height = v; }
    void SetSavedWidth(int v) { savedWidth_ = v; }
    void SetSavedHeight(int v) { savedHeight_ = v; }
    void SetFormat(uint32_t f) { format_ = f; }
    uint32_t Format() const { return format_; }
    // Text input on the box's rectangle through the IME, the box as its target.
    void BeginInput();
    int TextTop() const { return textTop_; }
    const TextToolTip& ToolTip() const { return tip_; }

private:
    char boxText_[kTextBoxTextSize] = {};
    int32_t textTop_ = 0;
    int32_t savedWidth_ = 0, savedHeight_ = 0;
    uint32_t format_ = 0;
    uint32_t color_ = kTextBoxColor;
    uint32_t shadow_ = kTextBoxShadow;
    TextToolTip tip_;
};

extern const char* const kSliderThumbImage;          // "scrollbar_o.bmp"
extern const char* const kSliderThumbDisabledImage;  // "scrollbar_d.bmp"

namespace SliderOrientation {
constexpr uint32_t kHorizontal = 0;
constexpr uint32_t kVertical = 1;
}  // namespace SliderOrientation

class SliderCtrl : public INTERBASE {
public:
    // x, y relative to the frame that holds it; the input window must be input-active for
    // presses to count (null: always).
    SliderCtrl(int x, int y, int width, int height, uint32_t orientation, OBJECT* owner,
               InterWindow* inputWindow);
    ~SliderCtrl() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SetRect(int nx, int ny, int w, int h);
    void SetPos(int position);  // ignored outside 0..100
    int GetPos() const { return position_; }
    void SetStep(int step);  // ignored outside 0..100; above 50 becomes 100
    int GetStep() const { return step_; }
    void Enable(bool on) { enabled_ = on; }
    bool IsEnabled() const { return enabled_; }
    void SetLive(bool on) { live_ = on ? 1 : 0; }
    void StepBack();
    void StepForward();
    int TrackLength() const { return track_; }
    int ThumbX() const { return thumbX_; }
    int ThumbY() const { return thumbY_; }
    bool Pressed() const { return pressed_; }
    uint32_t Orientation() const { return orientation_; }
    int CrossSize() const { return cross_; }
    uint32_t Colour(int i) const { return colors_[i % 3]; }

private:
    void Draw();
    // The position the mouse points at, rounded to the step; nearTop lifts a position within a
    // step of 100 to 100 (while dragging).
    int PositionAtMouse(bool nearTop) const;

    bool pressed_ = false;
    int32_t track_ = 0, cross_ = 0;
    bool enabled_ = false;
    rozu::cTexture* thumb_ = nullptr;
    rozu::cTexture* thumbDisabled_ = nullptr;
    uint32_t live_ = 1;
    int32_t thumbX_ = 0, thumbY_ = 0;
    int32_t thumbW_ = 0, thumbH_ = 0;
    uint32_t orientation_ = SliderOrientation::kHorizontal;
    int32_t step_ = 0;
    int32_t position_ = 0;
    uint32_t colors_[3] = {0xBE000000u, 0xBEFFFFFFu, 0xDCFFFFFFu};
    ButtonClass* arrows_[2] = {};
    InterWindow* inputWindow_ = nullptr;
};

// A one-line banner: the text painted once into a texture with the main GDI font, then scrolled
// left one pixel per step interval once the start pause is over, while it is wider than the view.
class TextBoxScroll : public INTERBASE {
public:
    TextBoxScroll(int x, int y, int viewWidth, int viewHeight, OBJECT* owner, int textureWidth,
                  int textureHeight, int stepIntervalMs, int startPauseMs);
    ~TextBoxScroll() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void SetText(const char* text);
    uint32_t GetScrollDuration() const;
    int ScrollOffset() const { return offset_; }
    int TextWidth() const { return textW_; }
    int TextHeight() const { return textH_; }
    int ViewHeight() const { return viewH_; }
    const char* TextureName() const { return name_; }
    rozu::cTexture* Texture() const { return texture_.get(); }

private:
    void Draw();
    void Step();

    std::unique_ptr<rozu::cTexture> texture_;
    char name_[32] = {};
    int32_t offset_ = 0;
    int32_t textW_ = 0, textH_ = 0;
    int32_t viewW_ = 0, viewH_ = 0;
    uint32_t textColor_ = 0xE4F99Eu;  // a GDI colour: red 0x9E, green 0xF9, blue 0xE4
    uint32_t backColor_ = 0;
    uint32_t nextStep_ = 0;
    int32_t interval_ = 0;
    int32_t pause_ = 0;
};
