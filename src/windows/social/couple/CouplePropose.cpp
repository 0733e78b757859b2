// The couple proposal: the name window, the confirm box, the box that answers a proposal and
// the box that shows its outcome.
#include <cmath>
#include <cstring>

#include "framework/Log.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "ui/EditBox.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/InterMsgBox.h"
#include "windows/social/couple/CoupleCommon.h"
#include "windows/social/couple/InterCouple.h"
#include "windows/manager/IFManager.h"

using namespace couple_detail;

namespace {

constexpr const char* kProposeImage =
    "..\\datas\\interface\\DATA\\COUPLE_WINDOW_PROPOSE_REQUEST.bmp";
constexpr const char* kAcceptImage =
    "..\\datas\\interface\\DATA\\MSG_BOX_COUPLE_ACCEPT_REJECTION_IGNORE.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
// Compared with the param of the key message; the window reacts only while AltHeld is set too.
constexpr int kPKey = 25;
// In seconds of Now(). A proposal left open longer than this is answered by the update message
// with value 5.
constexpr double kProposalTimeout = 600.0;

double Now() {
    return platform::base::CurrentClock().AppSeconds();
}

// Gives 0 while no status window exists, since OwnCoupleRecord is null then. Open refuses the name
// window for anything above 0.
int CoupleState() {
    const CoupleRecord* r = OwnCoupleRecord();
    return r ? r->State() : 0;
}

void ShowNotice(int text) {
    Run(CoupleWindow().showNotice, text);
}

void Camera(int param) {
    Run(CoupleWindow().camera, param);
}

}  // namespace

// The three message boxes are made first and don't depend on the picture, so an incoming proposal
// can be answered even when the name window has no frame.
InterCouplePropose::InterCouplePropose(InterCouple* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    const char* title = MainText(2877);
    acceptBox = new InterMsgBox(this, "", title, 9, kAcceptImage);
    confirmBox = new InterMsgBox(this, "", title, 2, nullptr);
    resultBox = new InterMsgBox(this, "", title, 0, nullptr);
    int w = 0, h = 0;
    if (!UiShell().ImageFileSize(kProposeImage, &w, &h)) {
        // The frame's picture is missing: the window stays without a frame.
        MissingPicture(kProposeImage);
    } else {
        // Centred across the screen: a picture 240 wide on a screen 1024 wide starts at (1024 -
        // 240) / 2 = 392. OnMessage repeats the same sum and the same top of 100 when the screen
        // size changes.
        frame = CreateFrameWindow(this, static_cast<float>((UiShell().ScreenWidth() - w) / 2), 100,
                                  kProposeImage, 0, 1, 0, 0);
    }
    if (frame) {
        frame->SetTitle(title, false);
        {
            // The frame came with its close button; it moves into the picture's corner.
            int ch = 0;
            const int cw = ImageWidth(kCloseButtonImage, &ch);
            frame->SetCloseButtonRect(214, 4, 214 + cw, 4 + ch);
        }
        // The numbers 3 and 4 return as the param of the click message: 3 runs OnOk, 4 closes the
        // window.
        CreateImageButton(this, frame, 61, 269, kOkImage, 3, 0, 0);
        CreateImageButton(this, frame, 127, 269, kCancelImage, 4, 0, 0);
        nameBox = CreateEditBox(this, frame, 57, 148, 130, 16, 14, 0);
    }
    UiShell().AddKeyHandler(kPKey, this);
}

// The frame is taken off the window manager while it still exists; only then are the owned objects
// deleted.
InterCouplePropose::~InterCouplePropose() {
    HideFrame(frame);
    DeleteOwnedObjects();
}

// 0 asks for the name window and 1 for the box that answers a proposal; any other number gives
// false.
bool InterCouplePropose::IsShown(int which) const {
    if (which == 0)
        return frame && frame->visible;
    return which == 1 && acceptBox && acceptBox->IsShown();
}

// Kind 0 is the name window, kind 1 the answering box; the name matters only for kind 0. False
// means that nothing was shown or hidden: an unknown kind, a missing frame or box, or a couple
// state above 0.
bool InterCouplePropose::Open(int kind, bool show, const char* name) {
    if (kind == 1) {
        if (!acceptBox)
            return false;
        acceptBox->Show(show);
        return true;
    }
    if (kind != 0)
        return false;
    if (CoupleState() > 0) {
        SysLine(2937);
        return false;
    }
    if (!frame)
        return false;
    ShowFrame(frame, show);
    // The name is filled in only while no confirm box is up. With the frame hidden, or a confirm
    // box open, the other branch empties the name box and takes the focus away.
    if (frame->visible && !(confirmBox && confirmBox->IsShown())) {
        if (nameBox) {
            nameBox->ClearText();
            std::string fill;
            if (name && *name) {
                fill = name;
            } else {
                // Without a given name the targeted player is suggested, but only when the genders
                // differ: own gender 1 and target gender 1 leave the box empty.
                std::string target;
                int gender = 0;
                const auto& f = CoupleWindow().targetPlayer;
                if (f && f(&target, &gender) && gender != OwnGender())
                    fill = target;
            }
            // The same 14 characters that SetNames keeps, so the box never suggests more than the
            // packet can carry.
            fill = fill.substr(0, kCoupleNameSize - 1);
            // The name goes in before the focus: focusing hands the box's text to the input,
            // which holds it while the box is focused.
            if (!fill.empty())
                nameBox->SetText(fill.c_str());
            FocusEditBox(nameBox, 1);
            LogLine("Couple: proposal window shown, name \"%s\"", fill.c_str());
        }
    } else if (nameBox) {
        nameBox->ClearText();
        UnfocusEditBox(nameBox);
    }
    Recentre();
    return true;
}

// Moves only the answering box, and only sideways. On a screen 1024 wide a box of 300 stands at
// 512 - 150 = 362; with a name window of 240 visible it goes to 602.
void InterCouplePropose::Recentre() {
    InterWindow* box = acceptBox ? acceptBox->GetWindow() : nullptr;
    if (!box)
        return;
    int x = UiShell().ScreenWidth() / 2 - box->width / 2;
    if (frame && frame->visible)
        x += frame->width;
    box->x = x;
}

// Sends nothing yet: the request waits in outgoing until OnBoxAnswer gets answer 0 from the
// confirm box. The question shows outgoing.second, so the player confirms the name as it was cut
// for the packet.
void InterCouplePropose::ProposeTo(const char* ownName, const char* targetName) {
    outgoing = CouplePacket{};
    outgoing.command = 1;
    outgoing.SetNames(ownName, targetName);
    if (confirmBox)
        confirmBox->ShowMessage(MainText(2841), outgoing.second);
    LogLine("Couple: proposal to %s asked", outgoing.second);
}

// Fills the first three args; the other four go out as zero.
void InterCouplePropose::SendNumberCommand(int command, int value, const char* first,
                                           const char* second, int32_t arg1, int32_t arg2,
                                           int32_t arg3) {
    CouplePacket p;
    p.command = command;
    p.value = value;
    p.SetNames(first, second);
    p.args[0] = arg1;
    p.args[1] = arg2;
    p.args[2] = arg3;
    SendCoupleRequest(p);
}

void InterCouplePropose::OnOk() {
    char typed[128] = {};
    if (nameBox) {
        // A focused box's text is the input's until the focus leaves it.
        nameBox->KillFocus();
        nameBox->GetText(typed, sizeof typed);
    }
    // The name must be in outgoing before the window closes, because closing empties the name box.
    ProposeTo(OwnName(), typed);
    Open(0, false, nullptr);
}

// Tells the boxes apart by their slot index. For the confirm box only answer 0 sends the proposal;
// other answers send nothing.
void InterCouplePropose::OnBoxAnswer(intptr_t box, intptr_t answer) {
    if (confirmBox && box == confirmBox->slotIndex) {
        if (answer == 0) {
            CouplePacket p = outgoing;
            p.command = 1;
            p.value = 0;
            SendCoupleRequest(p);
            LogLine("Couple: proposal to %s sent", p.second);
            confirmBox->Hide();
            Open(0, false, nullptr);
        }
        return;
    }
    if (acceptBox && box == acceptBox->slotIndex) {
        // Answers 2, 3 and 4 become the values 3, 4 and 5; any other answer is ignored and the box
        // stays. Value 5 is also what the timeout sends.
        const int value = answer == 2 ? 3 : answer == 3 ? 4 : answer == 4 ? 5 : 0;
        if (value == 0)
            return;
        // The reply is the received proposal with a new command and value, so both names go back
        // in the order they came.
        CouplePacket p = received;
        p.command = 7;
        p.value = value;
        SendCoupleRequest(p);
        acceptBox->Hide();
        Open(0, false, nullptr);
        return;
    }
    // Ends what OnCoupleAnswer began with Camera(0) when it showed the outcome.
    if (resultBox && box == resultBox->slotIndex && answer == 0)
        Camera(1);
}

void InterCouplePropose::OnProposal(const CouplePacket& p) {
    if (p.command == 2) {
        SysLine(1242);
        return;
    }
    if (p.command != 1)
        return;
    // A newer proposal replaces an unanswered one, and the timeout starts again with it.
    received = p;
    if (acceptBox)
        acceptBox->ShowMessage(MainText(2840), p.first, p.second);
    receivedTime = Now();
    Recentre();
}

void InterCouplePropose::OnCoupleAnswer(const CouplePacket& p) {
    // Both sides get the same answer, with the proposer's name first. Comparing all 15 bytes
    // includes the closing zero, so a name that merely begins like the own one doesn't match.
    const bool proposer = std::strncmp(p.first, OwnName(), kCoupleNameSize) == 0;
    switch (p.command) {
        case 0: ShowNotice(2959); break;
        case 3: {
            if (resultBox)
                resultBox->ShowMessage(MainText(2874), proposer ? p.second : p.first);
            SysLine(2915);
            LogLine("Couple: accepted, partner %s", proposer ? p.second : p.first);
            // Both sides send an action here, each with its own number; for commands 4 and 5 only
            // the proposer does.
            Send(BuildCoupleAction(proposer ? 12 : 6));
            Camera(0);
            break;
        }
        case 4:
        case 5:
            if (!proposer)
                break;
            if (resultBox)
                resultBox->ShowMessage(MainText(p.command == 4 ? 2875 : 2876), p.second);
            Send(BuildCoupleAction(p.command == 4 ? 16 : 5));
            Camera(0);
            break;
        case 6: SysLine(2412); break;
        case 19: ShowNotice(1674); break;
        case 20: ShowNotice(2888); break;
        case 21: ShowNotice(1242); break;
        case 23: ShowNotice(2833); break;
        case 24: ShowNotice(2889); break;
        default: break;
    }
}

intptr_t InterCouplePropose::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kKeyPress:
            if (param == kPKey && AltHeld) {
                // On a closed map the key only writes a system line and the window stays as it is.
                if (IsClosedMap(CurrentMap()))
                    SysLine(40);
                else
                    Open(0, !IsShown(0), nullptr);
            } else if (param == 120 && IsShown(0) && nameBox &&
                       CursorInRect(frame->x, frame->y, frame->width, frame->height)) {
                // Key 120 focuses the name box only while the cursor is over the window.
                // IsShown(0) has already proved that the frame exists.
                FocusEditBox(nameBox, 1);
            }
            return 1;
        case UiMessageKind::kUpdate:
            // Counts only while the box is shown. Received at 1000.0, the proposal is still open
            // at 1600.0 and is answered at the first update after that. Hiding the box keeps the
            // next update from sending the reply again.
            if (IsShown(1) && std::fabs(Now() - receivedTime) > kProposalTimeout) {
                CouplePacket p = received;
                p.command = 7;
                p.value = 5;
                SendCoupleRequest(p);
                acceptBox->Hide();
            }
            return 1;
        case ObjectMessageKind::kServerPacket: {
            if (extra != 0)
                return 1;
            CouplePacket p;
            // Each read checks the opcode, so a packet reaches at most one of the two handlers,
            // and one that fits neither is ignored.
            if (ReadPacket(param, CoupleOpcode::kRequest, &p))
                OnProposal(p);
            else if (ReadPacket(param, CoupleOpcode::kAnswer, &p))
                OnCoupleAnswer(p);
            return 1;
        }
        case UiMessageKind::kClick:
            if (param == 3)
                OnOk();
            else if (param == 4)
                Open(0, false, nullptr);
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            if (frame)
                frame->x = (UiShell().ScreenWidth() - frame->width) / 2, frame->y = 100;
            Recentre();
            return 1;
        case UiMessageKind::kFrameClosed:
            // Goes through Open so that the name box is emptied and loses the focus as well.
            if (frame && param == frame->slotIndex)
                Open(0, false, nullptr);
            return 1;
        case MsgBoxMessageKind::kAnswer:
            OnBoxAnswer(param, extra);
            return 1;
        default:
            return 1;
    }
}
