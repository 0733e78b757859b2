/*
 * Serves two dialogs from one class: the exit question, and a notice of a lost connection, which a
 * non-zero reason marks. OK or Enter stamps countdownStart, and the update message runs Countdown
 * until the time is up. BeginExitRequest then broadcasts the wind-down messages, and the dialog's
 * own handling of kWoundDownMessage sends the request. The answer reaches OnExitResult, which
 * closes the client, shows a text and keeps waiting, or stores a server move for the next update.
 * Once waiting is set, Escape or a click closes the client directly.
 */
#include "windows/hud/InterExit.h"

#include <cstdlib>
#include <cstring>

#include "framework/LinkTables.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/ControlMessages.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"

const char* const kExitBoxImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";
const char* const kExitFinalImage = "..\\datas\\interface\\DATA\\login_msg_box.bmp";
const char* const kExitWarningImage = "..\\datas\\interface\\data\\exit_warning_msg.bmp";
const char* const kExitOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
const char* const kExitCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
const char* const kExitCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";

uint32_t SavedPetCommand = kNoPetCommand;
// Countdown shows 5 at the highest, so 6 differs from the first second shown and lets it through
// to the chat. Countdown puts the 6 back when the time has run out.
int32_t LastAnnouncedSecond = 6;

namespace {

// Set by InterExitOnDisconnect. The destructor clears it only if it still points at the dialog
// being destroyed, so the end of an older dialog does not lose a newer one.
InterExit* g_disconnect = nullptr;

using linktables::Run;

// Centred on the screen: the width difference halved as an unsigned value.
int CentredX(const char* path) {
    // A 1024 wide screen and a 300 wide image give 724 / 2 = 362. The result is a left edge only
    // while the image is no wider than the screen.
    const uint32_t diff = static_cast<uint32_t>(UiShell().ScreenWidth() - ImageWidth(path));
    return static_cast<int>(diff / 2);
}

// The button takes its size from the image file, and x and y count from the frame's corner.
// LinkParent receives the addresses of the frame's coordinates, not their values, so the button
// follows when the screen-size handler changes only the frame.
ButtonClass* MakeButton(InterWindow* frame, InterExit* owner, int id, int x, int y,
                        const char* image, int page) {
    int h = 0;
    const int w = ImageWidth(image, &h);
    auto* b = new ButtonClass(x, y, x + w, y + h, owner, id, image);
    b->frame = frame;
    b->LinkParent(&frame->x, &frame->y);
    frame->AddControlToPage(page, b);
    UiShell().AddKeyHandler(kExitKeyClass, b);
    b->SetShow(true);
    return b;
}

// Writes the flag alone and accepts null, which the disconnect dialog needs because it has no
// warning frame. Callers tell the window manager separately.
void SetFrameShown(InterWindow* w, bool on) {
    if (w)
        w->visible = on ? 1 : 0;
}

}  // namespace

InterExit* DisconnectDialog() {
    return g_disconnect;
}

bool QuitRequestFlag() {
    return g_pIFManager && g_pIFManager->m_bQuitRequested;
}

// The flag lives in the manager: without one the write is dropped and QuitRequestFlag goes on
// returning false.
void SetQuitRequestFlag(bool on) {
    if (g_pIFManager)
        g_pIFManager->m_bQuitRequested = on ? 1 : 0;
}

// Builds the box with two pages: page 0 asks, with OK and Cancel, and page 1 carries the final
// texts with a close button. Everything starts hidden until Toggle shows it.
InterExit::InterExit(OBJECT* owner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(kExitDrawLevel);
    this->owner = owner;
    Run(ExitWindow().setWorldDrawFlags);
    static const char* const pages[2] = {kExitBoxImage, kExitFinalImage};
    frame = new InterWindow(CentredX(kExitBoxImage), kExitDialogY, pages, 2, this);
    UiShell().AddKeyHandler(kExitKeyClass, frame);
    frame->ShowCloseButton(false);
    frame->SetDragBar(false);
    frame->SetBackFill(false);
    frame->SetEscClose(false);
    frame->visible = 0;

    text = new InterSTATIC(23, 35, 1, 272, 51, this, false, 1);
    text->SetPos(9, 77);
    text->LinkParent(&frame->x, &frame->y);
    frame->AddControlToPage(0, text);
    // The same text control stands on both pages, so a line set by Countdown or OnExitResult stays
    // in view when the box turns to page 1.
    frame->AddControlToPage(1, text);
    SetQuestion();

    okButton = MakeButton(frame, this, kExitOkId, 94, 167, kExitOkImage, 0);
    cancelButton = MakeButton(frame, this, kExitCancelId, 158, 167, kExitCancelImage, 0);
    // Shares the id of Cancel but stands on page 1, where the PageZero tests in OnClick stop the
    // cancel branch. There a click has an effect only once waiting is set, and then it closes the
    // client.
    closeButton = MakeButton(frame, this, kExitCancelId, 277, 3, kExitCloseImage, 1);

    warningFrame = new InterWindow(CentredX(kExitWarningImage), 0, kExitWarningImage, this, false);
    // Needs the finished main frame, since the place is taken from its y and height.
    warningFrame->y = UiShell().ScreenWidth() == 800 ? frame->y + frame->height
                                                     : frame->y + frame->height + 10;
    warningFrame->SetDragBar(false);
    warningFrame->SetBackFill(false);
    warningFrame->SetEscClose(false);
    warningFrame->visible = 0;
}

// The unnamed bool only tells this constructor from the public one. The dialog has no owner and a
// single page, and it is visible at once.
InterExit::InterExit(int why, bool) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(kDisconnectDrawLevel);
    Run(ExitWindow().setWorldDrawFlags);
    if (g_pIFManager) {
        Run(ExitWindow().closeWebWindow);
        // An open exit dialog is hidden and its modal flag cleared.
        if (auto* exitDialog =
                dynamic_cast<InterExit*>(g_pIFManager->Window(InterfaceWindowSlot::kInterExit))) {
            if (exitDialog->frame) {
                // Toggle reverses the current state, so the frame is first marked visible to make
                // sure the call takes the hiding branch. Without this line a hidden exit dialog
                // would open here.
                exitDialog->frame->visible = 1;
                exitDialog->Toggle();
            }
        }
    }
    frame = new InterWindow(CentredX(kExitFinalImage), kExitDialogY, kExitFinalImage, this, false);
    UiShell().AddKeyHandler(kExitKeyClass, frame);
    frame->SetDragBar(false);
    frame->SetBackFill(true);
    frame->visible = 1;
    if (WindowManager* wm = TheWindowManager())
        wm->ShowWindow(frame, true);
    text = new InterSTATIC(5, 50, 5, 287, 114, this, false, 1);
    text->LinkParent(&frame->x, &frame->y);
    frame->AddControlToPage(0, text);
    char line[MsgTable::kTextSize];
    safe_sprintf(line, sizeof line, "%s\n%s\n", MainText(209), MainText(210));
    text->SetText(line, false);
    LogLine("Disconnect dialog : text 209, 210");
    okButton = MakeButton(frame, this, kExitOkId, 125, 166, kExitOkImage, 0);
    Run(ExitWindow().setImeTarget, static_cast<OBJECT*>(this));
    waiting = 0;
    // From here on a non-zero value turns Escape, Enter and OK into an immediate Close instead of
    // a countdown.
    reason = why;
    countdownStart = 0;
    Run(ExitWindow().closeLoginMessage);
}

InterExit* InterExit::InterExitOnDisconnect(int why) {
    LogLine("Disconnect dialog : reason %d", why);
    auto* dialog = new InterExit(why, true);
    g_disconnect = dialog;
    return dialog;
}

// The frames are taken out of the window manager first, while their pointers are still good;
// DeleteOwnedObjects comes after that.
InterExit::~InterExit() {
    if (g_disconnect == this)
        g_disconnect = nullptr;
    if (WindowManager* wm = TheWindowManager()) {
        if (frame)
            wm->HideWindow(frame);
        if (warningFrame)
            wm->HideWindow(warningFrame);
    }
    DeleteOwnedObjects();
    Run(ExitWindow().setImeTarget, static_cast<OBJECT*>(nullptr));
}

void InterExit::SetQuestion() {
    char line[MsgTable::kTextSize];
    safe_sprintf(line, sizeof line, "%s\n", MainText(809));
    if (text)
        text->SetText(line, false);
}

// Toggle hands only the main frame to the window manager, so only that one is taken back; the
// warning frame depends on its visible flag alone.
void InterExit::HideFrames() {
    SetFrameShown(frame, false);
    SetFrameShown(warningFrame, false);
    if (WindowManager* wm = TheWindowManager())
        if (frame)
            wm->HideWindow(frame);
}

// A pending shop deal keeps WindowBusyFlag set when the exit question is dropped. A link that was
// not supplied counts as no deal.
void InterExit::ClearModal() {
    const auto& pending = ExitWindow().shopDealPending;
    if (!pending || !pending())
        WindowBusyFlag = 0;
}

bool InterExit::PageZero() const {
    return frame && frame->GetPage() == 0;
}

// Refuses to open or close while the shop reports itself busy or the ability reset mode is on.
// Otherwise frame->visible decides the direction, and WindowBusyFlag is set and cleared together
// with it.
void InterExit::Toggle() {
    if (!frame)
        return;
    if (g_pIFManager && g_pIFManager->Query(InterfaceWindowSlot::kInterPCStore,
                                            InterfaceQuery::kShopBusy))
        return;
    const auto& reset = InterfaceWorld().abilityResetMode;
    if (reset && reset())
        return;
    if (frame->visible) {
        HideFrames();
        WindowBusyFlag = 0;
    } else {
        SetFrameShown(frame, true);
        SetFrameShown(warningFrame, true);
        if (WindowManager* wm = TheWindowManager())
            wm->ShowWindow(frame, true);
        WindowBusyFlag = 1;
    }
}

// Files are saved before closeClient runs, because nothing here can count on running after it.
void InterExit::Close(const char* line, bool save) {
    if (save && g_pIFManager)
        g_pIFManager->SaveUserFiles();
    Run(ManagerMessages().closeClient, line);
}

intptr_t InterExit::OnMessage(int kind, intptr_t param, intptr_t extra) {
    // A dialog with a reason counts as open whatever its frame says; the exit dialog is open only
    // while its frame is visible.
    const bool open = reason != 0 || (frame && frame->visible);
    switch (kind) {
        case UiMessageKind::kPress:
            if (param != 1 || !frame || !frame->visible)
                return 1;
            if (reason != 0) {
                Close("ESC", true);
                return 1;
            }
            // Once waiting, Escape leaves at once; the user files are written first.
            if (waiting)
                Close("ESC waitmode", true);
            // Before the wait, Escape is a cancel: the question replaces the count line, and a
            // zero countdownStart stops Countdown from being called.
            SetQuestion();
            countdownStart = 0;
            HideFrames();
            ClearModal();
            return 1;
        case UiMessageKind::kUpdate: {
            if (moveDue_) {
                // Leaving the scene deletes this dialog: nothing of it is touched afterwards.
                moveDue_ = false;
                // The target and the link are copied into locals, and moveDue_ is cleared
                // beforehand, so the call needs nothing from this object while it may be deleted.
                const ServerMoveTarget target = TheServerMoveTarget();
                const auto move = ExitWindow().serverMove;
                if (move)
                    move(target);
                return 1;
            }
            if (countdownStart != 0)
                Countdown();
            // A dialog with reason 2 closes the client without a click once a quit has been
            // requested.
            if (QuitRequestFlag() && reason == 2) {
                if (g_pIFManager)
                    g_pIFManager->SaveUserFiles();
                HideFrames();
                Run(ManagerMessages().closeClient, "GameOut");
            }
            return 1;
        }
        case ObjectMessageKind::kDumpOrDestroy:
            // The destroy broadcast (extra 255) deletes the receiver itself.
            if (param != 255 && extra != 255)
                delete this;
            return 1;
        case UiMessageKind::kEditKey:
            if (extra != 13 || !open)
                return 1;
            if (reason != 0) {
                Close("Exit Endtype 13", true);
                return 1;
            }
            WindowBusyFlag = 1;
            // Zero means that no count is running, so pressing Enter again does not restart the
            // five seconds.
            if (countdownStart == 0)
                countdownStart = platform::base::GetTickCount();
            return 1;
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param) {
                const int length = ReceivedPacketLength();
                OnExitResult(reinterpret_cast<const uint8_t*>(param), length);
            }
            return 1;
        case UiMessageKind::kClick:
            if (open)
                OnClick(static_cast<int>(param));
            return 1;
        case kWoundDownMessage:
            // The request goes out only with holdCount at 0. Setting the quit flag afterwards
            // makes a repeated kWoundDownMessage fall through without a second packet.
            if (param == 1 && holdCount == 0 && !QuitRequestFlag() && reason == 0) {
                // Six bytes with the opcode in bytes 2 and 3, low byte first, the same place where
                // OnExitResult looks for it in the answer.
                uint8_t packet[6] = {0, 0, kExitRequestOpcode, 0, 0, 0};
                Run(ManagerMessages().send, packet, 6);
                SetQuitRequestFlag(true);
                waiting = 1;
            }
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            if (frame) {
                frame->x = CentredX(kExitBoxImage);
                frame->y = kExitDialogY;
            }
            if (warningFrame && frame) {
                warningFrame->x = CentredX(kExitWarningImage);
                warningFrame->y = frame->y + frame->height + 10;
            }
            return 1;
        default:
            return 1;
    }
}

void InterExit::OnClick(int id) {
    if (waiting) {
        // The user files are written before the client closes.
        Close("Command waitmode", true);
    }
    ExitWindowLinks& links = ExitWindow();
    if (id == kExitOkId && PageZero()) {
        // A markState of 1 refuses OK with a system message and starts no count.
        if (links.markState && links.markState() == 1) {
            if (g_pIFManager)
                g_pIFManager->AddSysMessage(2099, 9);
            return;
        }
        if (reason != 0) {
            LogLine("Disconnect dialog : closing the client");
            Close("Command Type", true);
            return;
        }
        WindowBusyFlag = 1;
        if (countdownStart == 0)
            countdownStart = platform::base::GetTickCount();
        // The pet's command has to be read and stored before kNoPetCommand replaces it, since
        // Cancel restores it from the stored values.
        if (links.petOut && links.petOut() && links.petCommand) {
            SavedPetCommand = links.petCommand();
            Run(links.setPetSavedCommand, SavedPetCommand);
            Run(links.setPetCommand, kNoPetCommand);
        }
        return;
    }
    if (id == kExitCancelId && PageZero() && reason == 0) {
        SetQuestion();
        countdownStart = 0;
        HideFrames();
        ClearModal();
        if (links.petOut && links.petOut()) {
            // Two stored copies may exist. The one from petSavedCommand is applied last, so it
            // decides when that link is supplied.
            if (SavedPetCommand != kNoPetCommand)
                Run(links.setPetCommand, SavedPetCommand);
            SavedPetCommand = kNoPetCommand;
            if (links.petSavedCommand)
                Run(links.setPetCommand, links.petSavedCommand());
        }
    }
}

void InterExit::Countdown() {
    const uint32_t now = platform::base::GetTickCount();
    // Widening to 64 bits keeps the sign: a start of 10000 and a current tick of 12500 give -2500,
    // so 2500 ms have passed.
    const int64_t diff = static_cast<int64_t>(countdownStart) - now;
    const int64_t elapsed = diff < 0 ? -diff : diff;
    if (elapsed > kExitCountdownMs) {
        BeginExitRequest();
        LastAnnouncedSecond = 6;
        return;
    }
    // Passed time of 0 to 999 ms gives 5, and 4000 to 4999 gives 1. From 5000 to 6000 ms the value
    // is 0 or less, which shows the final text on page 1 for the last second before the request.
    const int left = 5 - static_cast<int>(elapsed / 1000);
    char line[MsgTable::kTextSize];
    if (left > 0) {
        safe_sprintf(line, sizeof line, "%d%s\n", left, MainText(810));
    } else {
        safe_sprintf(line, sizeof line, "%s\n%s\n", MainText(792), MainText(793));
        if (frame)
            frame->OnMessage(UiMessageKind::kSelectPage, 1, 0);
    }
    // The dialog text is set on every call, but the chat gets a line only when the second changes.
    if (left > 0 && left != LastAnnouncedSecond) {
        LastAnnouncedSecond = left;
        if (g_pIFManager) {
            // AddSysMessage takes a text number, so the finished line is first written into the
            // table's scratch entry and passed by that number.
            safe_sprintf(MainTextTable().GetText(MsgTable::kScratchText2),
                         static_cast<int>(MsgTable::kTextSize), "%s", line);
            g_pIFManager->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
        }
    }
    if (text)
        text->SetText(line, false);
}

void InterExit::BeginExitRequest() {
    waiting = 1;
    // Zeroed before the first broadcast, so that a hold taken in response to kWindDownMessage is
    // not wiped out.
    holdCount = 0;
    BroadcastObjectMessage(kWindDownMessage, 1, 0);
    BroadcastObjectMessage(kWoundDownMessage, 1, 0);
}

// Bytes up to offset 9 are read only after the length test. Packets with another opcode, another
// character's id or type 0 are dropped before anything changes.
void InterExit::OnExitResult(const uint8_t* p, int length) {
    if (!p || length < kExitAnswerTypeEnd)
        return;
    const uint16_t id = static_cast<uint16_t>(p[0] | (p[1] << 8));
    const uint16_t opcode = static_cast<uint16_t>(p[2] | (p[3] << 8));
    const auto& own = InterfaceWorld().ownId;
    if (opcode != kExitAnswerOpcode || !own || id != own())
        return;
    const uint32_t type = static_cast<uint32_t>(p[6]) | (static_cast<uint32_t>(p[7]) << 8) |
                          (static_cast<uint32_t>(p[8]) << 16) |
                          (static_cast<uint32_t>(p[9]) << 24);
    if (type == 0)
        return;
    // Checked before the files are saved, so a short move answer leaves no effect at all.
    if (type == 4 && length < kExitAnswerMoveEnd)
        return;
    if (g_pIFManager)
        g_pIFManager->SaveUserFiles();
    Run(ExitWindow().closeWebWindow);
    char line[MsgTable::kTextSize];
    switch (type) {
        case 1:
            safe_sprintf(line, sizeof line, "%s\n%s\n", MainText(813), MainText(814));
            if (text)
                text->SetText(line, false);
            Run(ManagerMessages().closeClient, "종료");
            if (frame)
                frame->OnMessage(UiMessageKind::kSelectPage, 1, 0);
            break;
        case 2:
        case 3:
            if (type == 2)
                safe_sprintf(line, sizeof line, "%s\n%s\n", MainText(211), MainText(212));
            else
                safe_sprintf(line, sizeof line, "%s\n", MainText(213));
            if (text)
                text->SetText(line, false);
            SetFrameShown(frame, true);
            SetFrameShown(warningFrame, true);
            // The frames are shown again in case they were hidden, and with waiting set the next
            // Escape or click closes the client.
            waiting = 1;
            Run(ExitWindow().closeWebWindow);
            if (frame)
                frame->OnMessage(UiMessageKind::kSelectPage, 1, 0);
            break;
        case 4: {
            ServerMoveTarget& target = TheServerMoveTarget();
            // The host is cut to 15 characters and always terminated.
            std::memcpy(target.host, p + 48, kServerMoveHostSize - 1);
            target.host[kServerMoveHostSize - 1] = '\0';
            target.port = static_cast<uint32_t>(p[64]) | (static_cast<uint32_t>(p[65]) << 8) |
                          (static_cast<uint32_t>(p[66]) << 16) |
                          (static_cast<uint32_t>(p[67]) << 24);
            target.group = p[68];
            // The packet counts from 0 and the target from 1: a byte of 0 is stored as 1.
            target.index = static_cast<uint8_t>(p[69] + 1);
            moveDue_ = true;
            break;
        }
        default:
            break;
    }
}

// Copies at most the smaller of size - 1 and 15 characters: a buffer of 8 gets 7 and the
// terminator. A null host gives an empty string, and a null buffer or a size of 0 or less writes
// nothing.
void CopyServerHost(char* out, int size, const char* host) {
    if (!out || size <= 0)
        return;
    int n = 0;
    for (; host && host[n] && n < size - 1 && n < kServerMoveHostSize - 1; ++n)
        out[n] = host[n];
    out[n] = '\0';
}
