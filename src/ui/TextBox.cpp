/*
 * Draws and drives three small controls and the tooltip rows for text. TextBox holds a bounded
 * string, draws it with a shadow and can split a trailing remark off into its TextToolTip.
 * SliderCtrl maps the mouse to a position of 0 to 100 and back to a thumb place, and reports mouse
 * moves to its owner. TextBoxScroll paints its text into a texture of its own in SetText, after
 * which its draw and update messages show and shift a window over that texture.
 */
#include "ui/TextBox.h"

#include <cstdio>
#include <cstring>

#include "app/ImeView.h"
#include "app/TRfont.h"
#include "core/Texture.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/image/Image.h"
#include "ui/BoundedCopy.h"
#include "ui/ButtonClass.h"
#include "ui/ControlPlacement.h"
#include "ui/InterWindow.h"
#include "ui/RemarkText.h"
#include "ui/ToolTipRender.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"

const char* const kSliderThumbImage = "..\\datas\\interface\\DATA\\scrollbar_o.bmp";
const char* const kSliderThumbDisabledImage = "..\\datas\\interface\\DATA\\scrollbar_d.bmp";

namespace {
// Tooltip boxes are sized from these fixed cell sizes, not by measuring the text.
constexpr int kTipCharWidth = 7;
constexpr int kTipLineHeight = 15;

using uitext::CopyBounded;
}  // namespace

// ---- tooltip --------------------------------------------------------------------------------

void TextToolTip::Set(const char* lines, int stride, int count) {
    // Cleared before the arguments are tested, so a null pointer or a count of 0 removes the
    // tooltip.
    lines_.clear();
    if (!lines || count <= 0 || stride <= 0)
        return;
    // Show copies the lines into an array of kTextTipMaxLines rows and relies on this limit.
    if (count > kTextTipMaxLines)
        count = kTextTipMaxLines;
    for (int i = 0; i < count; ++i) {
        const char* line = lines + static_cast<size_t>(i) * static_cast<size_t>(stride);
        // A row may fill its whole stride with no terminator; the limit keeps strnlen from running
        // on into the next row.
        const size_t limit = static_cast<size_t>(stride) < kTextTipLineSize - 1
                                 ? static_cast<size_t>(stride)
                                 : kTextTipLineSize - 1;
        lines_.emplace_back(line, strnlen(line, limit));
    }
}

void TextToolTip::Show(int tx, int ty, int w, int h) const {
    CToolTipRender* renderer = ToolTipRenderer();
    if (lines_.empty() || !renderer || !CursorInRect(tx, ty, w, h))
        return;
    size_t longest = 0;
    for (const std::string& l : lines_)
        longest = l.size() > longest ? l.size() : longest;
    const int n = Count();
    const int boxW = kTipCharWidth * static_cast<int>(longest);
    const int boxH = kTipLineHeight * n;
    int bx = tx;
    // On a screen 800 wide, a box 210 wide at 700 would end at 910 and moves to 586, which leaves
    // 4 pixels at the edge.
    if (bx + boxW >= UiShell().ScreenWidth())
        bx = UiShell().ScreenWidth() - boxW - 4;
    // Three lines put the top 3 * 15 + 5 = 50 pixels above the control.
    const int by = ty - kTipLineHeight * n - 5;
    ToolTipRow rows[kTextTipMaxLines];
    for (int i = 0; i < n; ++i) {
        CopyBounded(rows[i].text, sizeof rows[i].text, lines_[static_cast<size_t>(i)].c_str());
        rows[i].color = kTextTipColor;
    }
    renderer->SetToolTip(bx, by, boxW, boxH, n - 1, rows, true);
}

// ---- TextBox --------------------------------------------------------------------------------

TextBox::TextBox(int nx, int ny, uint32_t format, int w, int h, OBJECT* newOwner) {
    PlaceControl(*this, ObjectClassId::kTextBox, kInterBaseLayer, newOwner, nx, ny, w, h);
    savedWidth_ = w;
    savedHeight_ = h;
    format_ = format;
    visible = 1;
}

TextBox::~TextBox() {
    // A box that took the IME for itself must not be called after it is gone.
    if (IME* ime = TheIme())
        ime->ForgetTarget(this);
}

// The buffer is cleared before the copy, so the text must not point into it: passing the box's own
// GetText() would empty the box.
void TextBox::SetText(const char* textIn) {
    std::memset(boxText_, 0, sizeof boxText_);
    CopyBounded(boxText_, sizeof boxText_, textIn);
}

void TextBox::SetNumber(int32_t value) {
    std::snprintf(boxText_, sizeof boxText_, "%d", value);
}

// Returns the text to show, or null when the caller should keep its present text. "Gold<Your
// money>" gives "Gold" and the tip "<Your money>". The result may point into head or text, so both
// must outlive its use.
const char* TextBeforeRemark(const char* text, std::string& head, TextToolTip& tip) {
    if (!text || !text[0])
        return nullptr;
    const size_t len = std::strlen(text);
    // The remark must end the text, and the last '<' opens it: "a<b><c>" splits into "a<b>" and
    // "<c>".
    const char* open = text[len - 1] == '>' ? std::strrchr(text, '<') : nullptr;
    if (!open)
        return text;
    // The remark with its brackets is the tooltip when it holds anything; the part before it is
    // the text, and a remark standing alone leaves the text as it was.
    const size_t remarkLen = len - static_cast<size_t>(open - text);
    // An empty "<>" is 2 long and leaves the old tip in place. Otherwise the remark is passed as a
    // single row whose stride is its own length.
    if (remarkLen > 2)
        tip.Set(open, static_cast<int>(remarkLen), 1);
    if (open == text)
        return nullptr;
    head.assign(text, static_cast<size_t>(open - text));
    return head.c_str();
}

// Without split the brackets stay part of the text and the tip is not touched.
void TextBox::SetTextWithTip(const char* textIn, bool split) {
    if (!split) {
        SetText(textIn);
        return;
    }
    // Declared outside the if because shown may point into it while SetText copies.
    std::string head;
    if (const char* shown = TextBeforeRemark(textIn, head, tip_))
        SetText(shown);
}

void TextBox::SetPos(int nx, int ny) {
    if (nx)
        x = nx;
    if (ny)
        y = ny;
}

// Updates the saved size too, unlike SetWidth and SetHeight, which change the current size alone.
void TextBox::SetRect(int nx, int ny, int w, int h) {
    SetControlArea(*this, nx, ny, w, h);
    savedWidth_ = w;
    savedHeight_ = h;
}

// Registers this box as the IME's target, which is why the destructor has to call ForgetTarget.
void TextBox::BeginInput() {
    if (IME* ime = TheIme())
        ime->BeginInput(ScreenX(), ScreenY(), width, height, this, 0xFFFFFFFFu, "",
                        kImeModeText);
}

void TextBox::Draw() {
    int h = 0;
    MeasureUiText(boxText_, -1, nullptr, &h);
    // Centres the measured text in the box, one pixel lower: a height of 20 and a text of 12 give
    // y + 5. It is relative to the parent, whose offset is added below.
    textTop_ = y + (height - h) / 2 + 1;
    // The parent offset counts when both pointers are set; otherwise x and y are used as screen
    // coordinates.
    const int px = parentX && parentY ? *parentX : 0;
    const int py = parentX && parentY ? *parentY : 0;
    const int sx = px + x, sy = py + textTop_;
    // The shadow goes first, one pixel right and down, so that the text covers it.
    DrawUiText(boxText_, -1, sx + 1, sy + 1, sx + 1 + width, sy + 1 + h, format_, shadow_);
    DrawUiText(boxText_, -1, sx, sy, sx + width, sy + h, format_, color_);
}

// Text and tooltip are drawn in separate passes. Edit keys go on to the owner unchanged, even
// while the box is hidden.
intptr_t TextBox::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (!visible)
                break;
            if (param == UiDrawPass::kMain)
                Draw();
            else if (param == UiDrawPass::kToolTip)
                tip_.Show(ScreenX(), ScreenY(), width, height);
            break;
        case UiMessageKind::kEditKey:
            if (owner)
                SendObjectMessage(owner, kind, param, extra);
            break;
        default:
            break;
    }
    return 1;
}

// ---- SliderCtrl -----------------------------------------------------------------------------

SliderCtrl::SliderCtrl(int nx, int ny, int w, int h, uint32_t orientation, OBJECT* newOwner,
                       InterWindow* inputWindow)
    : orientation_(orientation), inputWindow_(inputWindow) {
    // The slider starts visible and live but not enabled: until Enable(true) it neither draws nor
    // reacts to the mouse.
    classId = ObjectClassId::kScrollBar;
    layer = kInterBaseLayer;
    owner = newOwner;
    visible = 1;
    thumb_ = UiShell().LoadInterfaceTexture(kSliderThumbImage, true);
    thumbDisabled_ = UiShell().LoadInterfaceTexture(kSliderThumbDisabledImage, true);
    int tw = 0, th = 0;
    // If the size cannot be read the thumb size stays 0, and the centring and hit offsets built on
    // it shrink with it.
    if (UiShell().ImageFileSize(kSliderThumbImage, &tw, &th)) {
        thumbW_ = tw;
        thumbH_ = th;
    }
    for (int id = 0; id < 2; ++id) {
        // The ids 0 and 1 match the kClick parameters that OnMessage takes as a step back and a
        // step forward.
        arrows_[id] = ButtonClass::ButtonClassPlain(0, 0, 0, 0, this, id);
        UiShell().AddKeyHandler(UiInputCode::kMouseLeft, arrows_[id]);
    }
    SetControlArea(*this, nx, ny, w, h);
    if (orientation_ == SliderOrientation::kHorizontal) {
        // The usable length leaves 2 pixels free at each end; Draw and PositionAtMouse add and
        // subtract the same 2.
        track_ = w - 4;
        cross_ = thumbH_;
    } else {
        cross_ = thumbW_;
        track_ = h - 4;
    }
}

SliderCtrl::~SliderCtrl() {
    DeleteOwnedObjects();
}

// Recomputes the track for the new size, but takes fixed cross sizes where the constructor uses
// the thumb picture.
void SliderCtrl::SetRect(int nx, int ny, int w, int h) {
    SetControlArea(*this, nx, ny, w, h);
    if (orientation_ == SliderOrientation::kHorizontal) {
        track_ = w - 4;
        cross_ = 16;
    } else {
        cross_ = 11;
        track_ = h - 4;
    }
}

void SliderCtrl::SetPos(int p) {
    if (p >= 0 && p <= 100)
        position_ = p;
}

// A step above 50 fits just once into the range, so it becomes 100 and each step goes straight to
// an end.
void SliderCtrl::SetStep(int s) {
    if (s < 0 || s > 100)
        return;
    step_ = s > 50 ? 100 : s;
}

// A step of 0 counts as 1, and the result stops at the end: 10 with a step of 25 goes to 0. The
// owner gets no moved message from here or from StepForward.
void SliderCtrl::StepBack() {
    if (position_ == 0)
        return;
    position_ -= step_ ? step_ : 1;
    if (position_ < 0)
        position_ = 0;
}

void SliderCtrl::StepForward() {
    if (position_ == 100)
        return;
    position_ += step_ ? step_ : 1;
    if (position_ > 100)
        position_ = 100;
}

int SliderCtrl::PositionAtMouse(bool nearTop) const {
    const bool horizontal = orientation_ == SliderOrientation::kHorizontal;
    const int mouse = horizontal ? UiShell().MouseX() : UiShell().MouseY();
    const int origin = horizontal ? ScreenX() : ScreenY();
    const int size = horizontal ? width : height;
    // A track of no length has no positions but the first.
    if (track_ <= 0)
        return 0;
    // The share of the track in percent, rounded down: origin 100, track 196 and mouse 200 give 98
    // * 100 / 196 = 50.
    int p = (mouse - origin - 2) * 100 / track_;
    if (step_ > 0) {
        // Rounds to the nearest multiple of the step: with a step of 10, 47 has a rest of 7, drops
        // to 40 and rises to 50.
        const int rest = p % step_;
        p -= rest;
        if (rest >= step_ / 2)
            p += step_;
        // Helps steps that do not divide 100. With a step of 30, 75 rounds to 90, which is less
        // than a step from the top and becomes 100.
        if (nearTop && 100 - p < step_)
            p = 100;
    }
    // The ends are decided after the rounding, so the outer 2 pixels and anything beyond them give
    // exactly 0 or 100.
    if (mouse <= origin + 2 || p <= 0)
        return 0;
    if (mouse >= origin + size - 2 || p >= 100)
        return 100;
    return p;
}

void SliderCtrl::Draw() {
    const int sx = ScreenX(), sy = ScreenY();
    // The claim is renewed on each draw while the cursor is over the control.
    if (CursorInRect(sx, sy, width, height))
        ClaimMouse(this);
    if (orientation_ == SliderOrientation::kHorizontal) {
        // The reverse of PositionAtMouse, with the thumb centred on the point: position 50 on a
        // track of 196 at sx = 100 puts the centre at 200.
        thumbX_ = position_ * track_ / 100 + sx - thumbW_ / 2 + 2;
        thumbY_ = sy + 3 - thumbH_ / 2;
    } else {
        thumbX_ = sx + 2 - thumbW_ / 2;
        thumbY_ = sy + position_ * track_ / 100 - thumbH_ / 2 + 2;
    }
    BeginInterfaceImages();
    DrawTexture(thumbX_, thumbY_, 0, 0, live_ ? thumb_ : thumbDisabled_, 255);
    EndInterfaceImages();
}

// Mouse input needs a live, enabled slider and an active input window. A press starts a drag, held
// messages follow the mouse and the release ends it.
intptr_t SliderCtrl::OnMessage(int kind, intptr_t param, intptr_t) {
    using namespace UiMessageKind;
    if (!visible)
        return 0;
    const bool inputOn = !inputWindow_ || inputWindow_->IsInputActive();
    const int moved =
        orientation_ == SliderOrientation::kHorizontal ? kSliderMovedH : kSliderMovedV;
    switch (kind) {
        case kDraw:
            if (param == UiDrawPass::kMain && enabled_)
                Draw();
            break;
        case kPress:
            if (param != UiInputCode::kMouseLeft || !live_ || !enabled_ || !inputOn)
                break;
            // The area is shifted by about half a thumb, because the thumb is centred on the track
            // and sticks out over its start.
            if (!CursorInRect(ScreenX() - thumbW_ / 2 + 2, ScreenY() - thumbH_ / 2 + 3, width,
                              height))
                break;
            // Held messages test this flag instead of the cursor, so a drag goes on outside the
            // control, and one begun elsewhere does not move the thumb.
            pressed_ = true;
            position_ = PositionAtMouse(false);
            // A press reports the position even if it is unchanged; a held button reports it just
            // when it changes.
            if (owner)
                SendObjectMessage(owner, moved, position_, 0);
            dragging = 1;
            break;
        case kHeld: {
            if (param != UiInputCode::kMouseLeft || !live_ || !pressed_ || !enabled_ || !inputOn)
                break;
            const int p = PositionAtMouse(true);
            if (p != position_) {
                position_ = p;
                if (owner)
                    SendObjectMessage(owner, moved, position_, 0);
            }
            dragging = 1;
            break;
        }
        case kRelease:
            // Tests neither the cursor nor the input window, so a live slider lets go wherever the
            // button comes up.
            if (param == UiInputCode::kMouseLeft && live_) {
                pressed_ = false;
                dragging = 0;
            }
            break;
        case kClick:
            if (param == 1)
                StepForward();
            else if (param == 0)
                StepBack();
            break;
        default:
            break;
    }
    return 1;
}

// ---- TextBoxScroll --------------------------------------------------------------------------

namespace {
// Numbers the banners so that each gets a different texture name.
int g_scrollTextures = 0;

// GDI keeps red in the low byte, ARGB keeps blue there, so the two swap and the alpha becomes
// opaque: 0xE4F99E gives 0xFF9EF9E4.
uint32_t GdiToArgb(uint32_t c) {
    return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}
}  // namespace

TextBoxScroll::TextBoxScroll(int nx, int ny, int viewW, int viewH, OBJECT* newOwner, int texW,
                             int texH, int interval, int pause)
    : viewW_(viewW), viewH_(viewH), interval_(interval), pause_(pause) {
    PlaceControl(*this, 79, kInterBaseLayer, newOwner, nx, ny, viewW, viewH);
    visible = 1;
    std::snprintf(name_, sizeof name_, "TextBoxScroll_%d", g_scrollTextures++);
    auto texture = std::make_unique<rozu::cTexture>();
    // texture_ is set only on success; while it is null, SetText and OnMessage do nothing. The
    // managed pool lets SetText lock the texture to write its pixels.
    if (texW > 0 && texH > 0 &&
        texture->CreateTexture(static_cast<uint32_t>(texW), static_cast<uint32_t>(texH), 1, 0,
                               platform::gfx::D3DFMT_X8R8G8B8, platform::gfx::D3DPOOL_MANAGED))
        texture_ = std::move(texture);
}

// Defined here because the header only declares cTexture, and unique_ptr needs the full type to
// delete it.
TextBoxScroll::~TextBoxScroll() = default;

// Paints into a memory image first, measures the text, then copies the pixels into the texture and
// restarts the scroll.
void TextBoxScroll::SetText(const char* textIn) {
    namespace gfx = platform::gfx;
    if (!texture_ || !texture_->Texture2D())
        return;
    const std::string text = textIn ? textIn : "";
    const TRfont* mainFont = MainTextFont();
    const platform::font::Font* font = mainFont ? mainFont->GdiFont() : nullptr;
    const uint32_t tw = texture_->Info().width, th = texture_->Info().height;
    gfx::image::Image surface = gfx::image::Image::Create(gfx::image::Format::A8R8G8B8, tw, th);
    // Fills the whole image, so nothing of an earlier, longer text remains.
    for (uint32_t py = 0; py < th; ++py)
        for (uint32_t px = 0; px < tw; ++px)
            surface.SetPixel32(px, py, GdiToArgb(backColor_));
    if (font) {
        platform::font::Rect r{1, 1, static_cast<int>(tw), static_cast<int>(th)};
        platform::font::DrawText(*font, text, &r, 0, &surface, GdiToArgb(textColor_));
        const platform::font::Size size = platform::font::GetTextExtentPoint32(*font, text);
        textW_ = size.cx;
        textH_ = size.cy;
    } else {
        MeasureUiText(text.c_str(), -1, &textW_, &textH_);
    }
    gfx::IDirect3DTexture9* t = texture_->Texture2D();
    gfx::D3DLOCKED_RECT lr{};
    if (t->LockRect(0, &lr, nullptr, 0) == gfx::D3D_OK) {
        // Each row is addressed through the pitch, since a locked row can be longer than its width
        // times 4 bytes.
        for (uint32_t py = 0; py < th; ++py)
            for (uint32_t px = 0; px < tw; ++px)
                static_cast<uint32_t*>(
                    static_cast<void*>(static_cast<uint8_t*>(lr.pBits) + py * lr.Pitch))[px] =
                    surface.Pixel32(px, py);
        t->UnlockRect(0);
    }
    offset_ = 0;
    // The first step waits for the start pause; later ones wait for the interval set in Step.
    nextStep_ = platform::base::GetTickCount() + static_cast<uint32_t>(pause_);
}

// Leaves out the start pause. A text of 300 in a view of 200 at 30 ms takes (300 - 200 + 2) * 30 =
// 3060 ms; text that fits gives 0.
uint32_t TextBoxScroll::GetScrollDuration() const {
    if (textW_ <= viewW_)
        return 0;
    return static_cast<uint32_t>(textW_ - viewW_ + 2) * static_cast<uint32_t>(interval_);
}

void TextBoxScroll::Draw() {
    const int sx = ScreenX(), sy = ScreenY();
    if (textW_ < viewW_) {
        // Text narrower than the view is centred and not scrolled: 120 in 200 starts 40 pixels in.
        DrawTextureRegion(sx + (viewW_ - textW_) / 2, sy, 0, 0, textW_, textH_, texture_.get(),
                          255);
        return;
    }
    // A right edge within the texture, not a width; it stops at the text's end so that the unused
    // part beyond is not drawn.
    const int right = offset_ + viewW_ < textW_ ? offset_ + viewW_ : textW_;
    DrawTextureRegion(sx, sy, offset_, 0, right, textH_, texture_.get(), 255);
}

void TextBoxScroll::Step() {
    const uint32_t now = platform::base::GetTickCount();
    // The signed difference stays right when the tick counter wraps: now = 5 and nextStep_ =
    // 0xFFFFFFF0 give 21, so the step is due.
    if (static_cast<int32_t>(now - nextStep_) < 0)
        return;
    // Runs until the view has passed the text's end by one pixel: 300 in 200 stops at an offset of
    // 101.
    if (textW_ >= offset_ + viewW_)
        ++offset_;
    // Counted from now, so a late update moves one pixel and does not catch up on missed steps.
    nextStep_ = now + static_cast<uint32_t>(interval_);
}

// A hidden banner does not step either, so its offset stands still until it is shown again.
intptr_t TextBoxScroll::OnMessage(int kind, intptr_t param, intptr_t) {
    if (!texture_ || !visible)
        return 1;
    if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain)
        Draw();
    else if (kind == UiMessageKind::kUpdate)
        Step();
    return 1;
}
