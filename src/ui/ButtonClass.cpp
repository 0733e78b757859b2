/*
 * Turns window messages into clicks for the button's owner and draws the button with its tooltip
 * and badge. OnMessage is the way in: a draw message leads to Draw, while press, held and release
 * go through InputIgnored before they may change pressed, on which both the click and the choice
 * of picture depend. Disabling and checking swap the image pointers themselves, so Draw has no
 * separate picture choice for those states. The tooltip and the badge keep their own copies of
 * their texts in fixed buffers.
 */
#include "ui/ButtonClass.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/EngineContext.h"
#include "framework/ObjectMessage.h"
#include "platform/gfx/Device.h"
#include "ui/InterWindow.h"
#include "ui/ToolTipRender.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"

using namespace platform::gfx;

const char* const kNoImagePath = "X";

namespace {
rozu::cTexture* Load(const char* path) {
    return path && path[0] ? UiShell().LoadInterfaceTexture(path, true) : nullptr;
}
// Takes the pointer by reference and nulls it, so a field never keeps a texture that was given
// back and a second call does nothing.
void Unload(rozu::cTexture*& texture) {
    if (texture)
        UiShell().UnloadTexture(texture);
    texture = nullptr;
}
// The size must be at least 1, because the terminator is written even when nothing is copied.
void CopyBounded(char* dst, size_t size, const char* src) {
    size_t n = 0;
    while (n + 1 < size && src[n]) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = '\0';
}
}  // namespace

void BeginInterfaceImages() {
    IDirect3DDevice9* d = rozu::EngineDevice();
    if (!d)
        return;
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    // With the GREATER test below, pixels of alpha 3 or less are dropped before blending.
    d->SetRenderState(D3DRS_ALPHAREF, 3);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

// Writes fixed values, not the ones found by BeginInterfaceImages, so the pair cannot be nested:
// an inner end would switch blending off for the outer drawing.
void EndInterfaceImages() {
    IDirect3DDevice9* d = rozu::EngineDevice();
    if (!d)
        return;
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

// ---- tooltip and badge ----------------------------------------------------------------------

void ButtonToolTip::Clear() {
    std::memset(lines, 0, sizeof lines);
}

void ButtonToolTip::SetLine(const char* textIn, int n) {
    if (n < 0 || n >= kToolTipLines)
        return;
    std::memset(lines[n], 0, kToolTipLineSize);
    if (textIn)
        CopyBounded(lines[n], kToolTipLineSize, textIn);
}

// Reads the full 256 bytes whatever the texts' lengths, so the block must be that large. The last
// byte of each line is then forced to zero, because the block may lack terminators.
void ButtonToolTip::SetBlock(const char* block) {
    Clear();
    if (!block)
        return;
    std::memcpy(lines, block, sizeof lines);
    for (auto& line : lines)
        line[kToolTipLineSize - 1] = '\0';
}

// The segments are gathered in a local buffer and copied at the end, so the text may itself lie in
// lines. Lines without a segment become empty and segments beyond the fourth line are dropped.
// "Sword^^Fire" with all true gives "Sword", an empty line and "Fire"; Show stops at the empty
// line and displays only "Sword".
void ButtonToolTip::Split(const char* textIn, bool all) {
    char work[kToolTipLines][kToolTipLineSize] = {};
    int line = all ? 0 : 1;
    if (textIn) {
        const char* p = textIn;
        while (line < kToolTipLines) {
            const char* end = std::strchr(p, '^');
            const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
            // A segment longer than a line keeps its first 63 characters.
            const size_t n = len < kToolTipLineSize - 1 ? len : kToolTipLineSize - 1;
            // At most 63 bytes go into a zeroed 64-byte line, so the terminator is already there.
            std::memcpy(work[line], p, n);
            ++line;
            if (!end)
                break;
            p = end + 1;
        }
    }
    for (int i = all ? 0 : 1; i < kToolTipLines; ++i)
        std::memcpy(lines[i], work[i], kToolTipLineSize);
}

void ButtonToolTip::Show(int sx, int sy, int width, bool clampTop) const {
    CToolTipRender* renderer = ToolTipRenderer();
    if (!renderer)
        return;
    int n = 0, longest = 0;
    while (n < kToolTipLines && lines[n][0]) {
        const int len = static_cast<int>(strnlen(lines[n], kToolTipLineSize));
        if (len > longest)
            longest = len;
        ++n;
    }
    if (n == 0)
        return;
    // The width is estimated from the byte count, not measured. Two lines, the longer of 10 bytes,
    // give a box of 80 by 34; for a control at y 300 its top is then 266.
    const int boxW = kToolTipCharWidth * longest;
    const int boxH = kToolTipLineHeight * n + 8;
    int bx = sx;
    // A box that would reach the right screen edge is lined up with the control's right edge
    // instead.
    if (sx + boxW >= UiShell().ScreenWidth())
        bx = sx + width - boxW;
    int by = sy - boxH;
    if (clampTop && by < 0)
        by = kToolTipTopMin;
    // The loop below runs one past the last line and gives that extra row only its color. With
    // four lines it writes rows[4], hence the fifth element.
    ToolTipRow rows[kToolTipLines + 1];
    for (int i = 0; i <= n; ++i) {
        if (i < n)
            CopyBounded(rows[i].text, sizeof rows[i].text, lines[i]);
        rows[i].color = color;
    }
    renderer->SetToolTip(bx, by, boxW, boxH, n, rows, true);
}

// A null label leaves the whole badge as it was, its rectangle and shown included. Longer labels
// are cut to 9 bytes.
void ButtonBadge::Set(const char* label, int bx, int by, int w, int h) {
    if (!label)
        return;
    textColor = 0xFFFFFFFFu;
    fillColor = 0xB4000000u;
    borderColor = 0x82FFFFFFu;
    CopyBounded(text, sizeof text, label);
    x = bx;
    y = by;
    width = w;
    height = h;
    shown = 1;
}

void ButtonBadge::Draw() const {
    DrawColorRect(x, y, x + width, y + height, fillColor);
    // The border is four bars one pixel thick, set one pixel inside the fill. With x 100 and width
    // 40 they span 101 to 139.
    DrawColorRect(x + 1, y + 1, x + width - 1, y + 2, borderColor);
    DrawColorRect(x + 1, y + height - 2, x + width - 1, y + height - 1, borderColor);
    DrawColorRect(x + 1, y + 1, x + 2, y + height - 1, borderColor);
    DrawColorRect(x + width - 2, y + 1, x + width - 1, y + height - 1, borderColor);
    DrawUiText(text, -1, x + 4, y + 4, x + width - 2, y + height - 2, UiTextFormat::kCenter,
               textColor);
}

// ---- construction ---------------------------------------------------------------------------

ButtonClass::ButtonClass(int x1, int y1, int x2, int y2, OBJECT* newOwner, int newId) {
    classId = ObjectClassId::kButton;
    layer = 19;
    owner = newOwner;
    id = newId;
    visible = 1;
    pageSwitchExempt = 0;
    SetRect(x1, y1, x2, y2);
}

ButtonClass::ButtonClass(int x1, int y1, int x2, int y2, OBJECT* newOwner, int newId,
                         const char* path)
    : ButtonClass(x1, y1, x2, y2, newOwner, newId) {
    // The path is loaded once for each field, so each field has its own load to match its later
    // Unload.
    if (path && std::strcmp(path, kNoImagePath) != 0) {
        overImage = Load(path);
        downImage = Load(path);
    }
}

ButtonClass* ButtonClass::ButtonClassPlain(int x1, int y1, int x2, int y2, OBJECT* o, int i) {
    return new ButtonClass(x1, y1, x2, y2, o, i);
}

ButtonClass* ButtonClass::ButtonClassTexture(int x1, int y1, int x2, int y2, OBJECT* o, int i,
                                             rozu::cTexture* texture) {
    ButtonClass* b = new ButtonClass(x1, y1, x2, y2, o, i);
    b->overImage = b->downImage = texture;
    return b;
}

ButtonClass* ButtonClass::ButtonClassTwoImages(int x1, int y1, int x2, int y2, OBJECT* o, int i,
                                               const char* over, const char* down) {
    ButtonClass* b = new ButtonClass(x1, y1, x2, y2, o, i);
    b->overImage = Load(over);
    b->downImage = Load(down);
    return b;
}

ButtonClass* ButtonClass::ButtonClassThreeImages(int x1, int y1, int x2, int y2, OBJECT* o, int i,
                                                 const char* base, const char* over,
                                                 const char* down) {
    ButtonClass* b = ButtonClassTwoImages(x1, y1, x2, y2, o, i, over, down);
    b->baseImage = Load(base);
    return b;
}

// ---- images and states ----------------------------------------------------------------------

void ButtonClass::SetBaseImage(const char* path) {
    Unload(baseImage);
    baseImage = Load(path);
}

// A null path keeps the present image, while an empty one removes it, since Load returns null for
// it. SetBaseImage and SetImage remove the image in both cases.
void ButtonClass::SetOverImage(const char* path) {
    if (!path)
        return;
    Unload(overImage);
    overImage = Load(path);
}

void ButtonClass::SetDownImage(const char* path) {
    if (!path)
        return;
    Unload(downImage);
    downImage = Load(path);
}

void ButtonClass::SetImage(const char* path) {
    Unload(overImage);
    Unload(downImage);
    overImage = Load(path);
    downImage = Load(path);
}

void ButtonClass::SetDisableImage(const char* path) {
    if (!path) {
        disabledImage = nullptr;
        return;
    }
    Unload(disabledImage);
    disabledImage = Load(path);
}

void ButtonClass::SetNoOverImage(bool none) {
    overImage = none ? nullptr : downImage;
}

void ButtonClass::SwapBaseAndDownImage() {
    std::swap(baseImage, downImage);
}

void ButtonClass::SetDisable(bool disable) {
    // A repeated call must stop here, or the swap below would bring the normal picture back. While
    // the button is disabled, baseImage holds the disabled picture and disabledImage the normal
    // one.
    if ((disabled != 0) == disable)
        return;
    disabled = disable ? 1 : 0;
    std::swap(baseImage, disabledImage);
}

// The checked look is the exchange of the over and down images, so checked and the swap must
// change together.
bool ButtonClass::ToggleCheck() {
    checked = !checked;
    std::swap(overImage, downImage);
    return checked;
}

void ButtonClass::SetCheck(bool check) {
    if (checked == check)
        return;
    checked = check;
    std::swap(overImage, downImage);
}

void ButtonClass::SetBadgeRect(int bx, int by, int w, int h) {
    badge.x = bx;
    badge.y = by;
    badge.width = w;
    badge.height = h;
}

// The size is absolute but x and y are taken from the first corner as given, so that corner has to
// be the top left one.
void ButtonClass::SetRect(int x1, int y1, int x2, int y2) {
    x = x1;
    y = y1;
    width = std::abs(x2 - x1);
    height = std::abs(y2 - y1);
}

// ---- messages -------------------------------------------------------------------------------

bool ButtonClass::MouseInside() const {
    return CursorInRect(ScreenX(), ScreenY(), width, height);
}

bool ButtonClass::InputIgnored(int kind) const {
    if (frame && !frame->IsInputActive())
        return true;
    if (disabled)
        return true;
    if (frame && !frame->visible)
        return true;
    // Page -1 belongs to every page. A button with another page needs a frame that currently shows
    // it.
    if (page != -1 && (!frame || page != frame->GetPage()))
        return true;
    // Only a new press needs enabled input; held and release still pass, so a press already begun
    // can finish.
    if (kind == UiMessageKind::kPress && frame && !frame->IsInputEnabled())
        return true;
    return false;
}

intptr_t ButtonClass::OnMessage(int kind, intptr_t param, intptr_t) {
    using namespace UiMessageKind;
    if (!live)
        return 0;
    switch (kind) {
        case kDraw:
            // Here visible is tested, and shown only in Draw: a button with shown false is not
            // painted but still takes input.
            if (param == UiDrawPass::kMain && (!frame || frame->visible) && visible)
                Draw();
            return 1;
        case kPress:
        case kHeld:
        case kRelease: {
            if (InputIgnored(kind))
                return 1;
            // The enter keys count as being inside, so they work wherever the cursor is.
            const bool enter = param == UiInputCode::kEnter || param == UiInputCode::kPadEnter;
            const bool inside = enter || MouseInside();
            if (kind == kPress) {
                if (inside && visible) {
                    ClaimMouse(this);
                    pressed = true;
                }
            } else if (kind == kHeld) {
                // Leaving the button drops the press. Coming back with the mouse still down does
                // not restore it, so the release then sends no click.
                if (!inside) {
                    pressed = false;
                } else if (!UiShell().CursorDraggingSlot() && visible && pressed && owner) {
                    SendObjectMessage(owner, kHeldPress, id, 0);
                }
            } else if (inside && !UiShell().CursorDraggingSlot() && visible) {
                // A release counts only if the press began on this button. The owner is told
                // before pressed is cleared, so the button must still exist when the send returns.
                if (pressed && owner)
                    SendObjectMessage(owner, kClick, id, 0);
                pressed = false;
            }
            return 1;
        }
        case kUpdate:
            // Claims the mouse on mere hovering too, before any press.
            if (!disabled && frame && frame->visible && frame->IsInputActive() && visible &&
                MouseInside())
                ClaimMouse(this);
            return 1;
        default:
            return 1;
    }
}

void ButtonClass::Draw() {
    if (!shown)
        return;
    const int sx = ScreenX(), sy = ScreenY();
    BeginInterfaceImages();
    WindowManager* wm = TheWindowManager();
    // With a frame and a window manager the manager decides about hovering; otherwise the button's
    // own rectangle does.
    const bool hovered = frame && wm ? wm->IsCursorOnControl(this, frame) : MouseInside();
    if (!(hovered && hideBaseOnHover))
        DrawTexture(sx, sy, 0, 0, baseImage, 255);
    if (!disabled && (hovered || highlighted)) {
        if (toolTip.lines[0][0])
            toolTip.Show(sx, sy, width, true);
        if (badge.text[0] && badge.shown)
            badge.Draw();
        // highlighted wins over pressed: a highlighted button shows its over image even while it
        // is held, and also without the cursor on it.
        DrawTexture(sx, sy, 0, 0, pressed && !highlighted ? downImage : overImage, 255);
    }
    EndInterfaceImages();
}
