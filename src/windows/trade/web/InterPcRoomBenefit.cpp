/*
 * Shows a small button above the chat box that unfolds and folds a tooltip. Two image buttons lie
 * on one frame and swap visibility at a click, while the visible flag of an empty second frame,
 * tipArea, records whether the tip is unfolded. The text is copied once in the constructor; each
 * draw splits it into lines, measures the box and hands the rows to the painter. Update messages
 * keep the button next to the chat box.
 */
#include "windows/trade/web/InterPcRoomBenefit.h"

#include <algorithm>
#include <cstring>

#include "framework/Log.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/ToolTipRender.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/slots/MugongClass.h"

const char* const kPcRoomButtonOnImage = "..\\datas\\interface\\DATA\\PCRoomButtonOn.bmp";
const char* const kPcRoomButtonOffImage = "..\\datas\\interface\\DATA\\PCRoomButtonOff.bmp";

namespace {

constexpr int kUnfoldedButton = 0;  // shown while unfolded: a click folds
constexpr int kFoldedButton = 1;    // shown while folded: a click unfolds
// The box width is estimated from a fixed 7 pixels per byte; no text is measured.
constexpr int kCharWidth = 7;
constexpr int kTipX = 7;

void SetButtonShown(ButtonClass* b, bool show) {
    if (b)
        b->visible = show ? 1 : 0;
}

// A frame without Escape close, close button, back fill or drag bar, drawn on layer 0.
void Settle(InterWindow* f, INTERBASE* drawer) {
    AddFrameKeyHandler(UiInputCode::kMouseLeft, f);
    f->ShowCloseButton(false);
    f->SetBackFill(false);
    f->SetDragBar(false);
    f->SetEscClose(false);
    f->SetLayer(0);
    f->SetContentDrawer(drawer);
    f->visible = 0;
}

}  // namespace

std::vector<std::string> SplitPcRoomTip(const char* text) {
    std::vector<std::string> lines;
    if (!text)
        return lines;
    const char* p = text;
    // At most 19 lines, since row 0 of the 20-row buffer stays empty. "a^^b" gives "a", "" and
    // "b"; "a^" gives only "a", because the loop stops at the terminator.
    while (*p && static_cast<int>(lines.size()) < kPcRoomTipRows - 1) {
        const char* end = std::strchr(p, '^');
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        // A row holds kToolTipRowText bytes with its end.
        lines.emplace_back(p, std::min<size_t>(n, kToolTipRowText - 1));
        if (!end)
            break;
        p = end + 1;
    }
    return lines;
}

InterPcRoomBenefit::InterPcRoomBenefit(OBJECT* manager) {
    owner = manager;
    classId = 86;
    SetLayer(kInterBaseLayer);
    frame = new InterWindow(0, 0, kPcRoomButtonOnImage, this, false);
    Settle(frame, this);
    tipArea = InterWindow::InterWindowBare(0, 0, 0, 0, this);
    Settle(tipArea, this);
    // Both buttons sit at 0, 0 of the same frame, so whoever shows one must hide the other.
    buttons[kUnfoldedButton] =
        CreateImageButton(this, frame, 0, 0, kPcRoomButtonOnImage, kUnfoldedButton, 0, 0);
    buttons[kFoldedButton] =
        CreateImageButton(this, frame, 0, 0, kPcRoomButtonOffImage, kFoldedButton, 0, 0);
    for (ButtonClass* b : buttons) {
        SetButtonShown(b, false);
        UiShell().AddKeyHandler(UiInputCode::kMouseLeft, b);
    }
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, this);
    // The benefits are described once, by the tooltip of skill 100.
    if (SkillClass* skill = SkillClass::SkillClassFromId(kPcRoomTipSkill, 0, 1)) {
        // The skill object exists only to read its text and is deleted at once, hence the copy. If
        // it can't be made, tipText stays empty and the tip has no lines.
        safe_strcpy(tipText, skill->longText, sizeof tipText);
        delete skill;
    }
    painter = new CToolTipRender(this);
}

InterPcRoomBenefit::~InterPcRoomBenefit() {
    HideFrames({frame, tipArea});
    DeleteOwnedObjects();
}

void InterPcRoomBenefit::Show() {
    if (IsShown())
        return;
    // Passing the frame's own x and y changes the picture without moving it.
    frame->ChangeBackground(frame->x, frame->y, kPcRoomButtonOffImage);
    ShowFrame(frame, true, false);
    ShowFrame(tipArea, false);
    SetButtonShown(buttons[kUnfoldedButton], false);
    SetButtonShown(buttons[kFoldedButton], true);
    // Must follow ShowFrame, because Reposition returns at once while the frame is hidden.
    Reposition();
    LogLine("pc room benefit button shown");
}

void InterPcRoomBenefit::Hide() {
    ShowFrame(frame, false);
    ShowFrame(tipArea, false);
}

bool InterPcRoomBenefit::IsShown() const {
    return frame && frame->visible;
}

// tipArea has no size and shows nothing itself; its visible flag is the fold state that DrawTip
// checks.
bool InterPcRoomBenefit::IsUnfolded() const {
    return tipArea && tipArea->visible;
}

void InterPcRoomBenefit::Reposition() {
    if (!IsShown())
        return;
    int r[4] = {};
    // The chat box's rectangle (x, y, width, height); nothing moves without a chat window.
    const auto& chat = HudActions().chatBoxRect;
    if (!chat || !chat(r))
        return;
    // With the chat box at y 500 and a frame 20 high, the button goes to 500 - 20 - 25 = 455.
    const int nx = r[0], ny = r[1] - frame->height - kPcRoomButtonGap;
    // Reposition runs on every update message, so without this return the log would gain a line
    // each time.
    if (nx == frame->x && ny == frame->y)
        return;
    frame->x = nx;
    frame->y = ny;
    LogLine("pc room benefit button at %d, %d", nx, ny);
}

// The box ends 5 pixels above the button. With 4 lines and the button at y 455, top is 455 - 60 -
// 35 = 360 and height 90, so it ends at 450. A longest line of 30 bytes gives a width of 210. The
// row count includes the empty row 0, here 5.
bool InterPcRoomBenefit::TipBox(int* x, int* y, int* width, int* height, int* rows) const {
    const std::vector<std::string> lines = SplitPcRoomTip(tipText);
    const int n = static_cast<int>(lines.size());
    size_t longest = 0;
    for (const std::string& l : lines)
        longest = std::max(longest, l.size());
    const int top = frame->y - kPcRoomTipRowPitch * n - 35;
    // A tip that would start 5 pixels or less from the screen's top is not drawn at all; the fold
    // state stays unfolded. The outputs are left unset in that case.
    if (top <= 5)
        return false;
    *x = kTipX;
    *y = top;
    *width = kCharWidth * static_cast<int>(longest);
    *height = kPcRoomTipRowPitch * n + 30;
    *rows = n + 1;
    return true;
}

void InterPcRoomBenefit::DrawTip() {
    if (!IsShown() || !IsUnfolded() || !painter)
        return;
    int x = 0, y = 0, w = 0, h = 0, count = 0;
    if (!TipBox(&x, &y, &w, &h, &count))
        return;
    ToolTipRow rows[kPcRoomTipRows];
    const std::vector<std::string> lines = SplitPcRoomTip(tipText);
    for (size_t i = 0; i < lines.size(); ++i) {
        // The copy includes the terminator. It fits because SplitPcRoomTip cuts each line to
        // kToolTipRowText - 1 bytes and returns at most 19 lines, so i + 1 stays within the 20
        // rows.
        std::memcpy(rows[i + 1].text, lines[i].c_str(), lines[i].size() + 1);
        rows[i + 1].color = 0xFFFFFFFFu;
    }
    // count - 1 leaves out the empty row 0 and so equals the number of lines.
    painter->SetToolTip(x, y, w, h, count - 1, rows, true);
    // Drawn with the button's frame, over the world and the chat box.
    painter->Draw();
}

intptr_t InterPcRoomBenefit::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case UiMessageKind::kDraw:
        case UiMessageKind::kDrawContent:
            if (param == UiDrawPass::kMain)
                DrawTip();
            break;
        case UiMessageKind::kHeld:
        case UiMessageKind::kUpdate:
            // The chat box may have moved since the last message, so the position is worked out
            // again.
            Reposition();
            break;
        case UiMessageKind::kClick:
            if (param == kUnfoldedButton) {
                frame->ChangeBackground(frame->x, frame->y, kPcRoomButtonOffImage);
                SetButtonShown(buttons[kUnfoldedButton], false);
                SetButtonShown(buttons[kFoldedButton], true);
                ShowFrame(tipArea, false);
            } else if (param == kFoldedButton) {
                frame->ChangeBackground(frame->x, frame->y, kPcRoomButtonOnImage);
                SetButtonShown(buttons[kUnfoldedButton], true);
                SetButtonShown(buttons[kFoldedButton], false);
                ShowFrame(tipArea, true, false);
                LogLine("pc room benefit tip unfolded : %d lines",
                        static_cast<int>(SplitPcRoomTip(tipText).size()));
            }
            break;
        default:
            break;
    }
    return 1;
}
