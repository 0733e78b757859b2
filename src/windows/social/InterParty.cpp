/*
 * Keeps the client's picture of the party and shows it as a column of member rows and a two-page
 * invitation dialog. Server packets enter through OnMessage, are told apart by opcode in OnPacket
 * and change the shared party state and the rows; clicks and presses go the other way and become
 * requests. Two pending flags hold back new invitations and dialog answers until a reply or a
 * timeout clears them. The own character never has a row, so its leadership is followed through
 * the leader id and name alone. The rows belong to the window, but all code reaches them through
 * pointers in the state, which must therefore survive each reset of it.
 */
#include "windows/social/InterParty.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/GageBar.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/slots/ListCtrl.h"
#include "windows/social/InterMyParty.h"
#include "framework/LinkTables.h"

const char* const kPartyBoxImage = "..\\datas\\interface\\DATA\\party_box.bmp";
const char* const kPartyGaugeImage = "..\\datas\\interface\\DATA\\party_gage_hp.bmp";
const char* const kPartyRowButtonImage = "..\\datas\\interface\\DATA\\party_box_btn.bmp";
const char* const kPartyPetMarkImage = "..\\datas\\interface\\DATA\\Royalty7.bmp";
const char* const kPartyStatusBoxImage = "..\\datas\\interface\\DATA\\main_status_box.bmp";
const char* const kPartyWaitPageImage = "..\\datas\\interface\\data\\msg_box_brown_cancel.bmp";
const char* const kPartyInvitePageImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";

namespace {

// A row's select list takes only the presses on its own row, and only while that row is shown
// and holds a member. The rows stand on the screen all the time, and the slot controls' press
// rules (an item cursor ends with a line) are for presses on a grid: a click in the world with
// an item cursor must not end it at every party row, and an empty row selects nobody.
class PartySelectList : public ListCtrl {
public:
    using ListCtrl::ListCtrl;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override {
        // A press that is not for this row ends here as handled; every other message goes to the
        // list control unchanged.
        if (kind == UiMessageKind::kPress && !(HoldsMember() && UnderMouse()))
            return 1;
        return ListCtrl::OnMessage(kind, param, extra);
    }

private:
    bool HoldsMember() const {
        // The tag is the member id that SetMemberId copies into the list, -1 for an empty row.
        return characterTag >= 0 && ownerFrame && ownerFrame->visible;
    }
    bool UnderMouse() const {
        const ListSlot& r = slots[0];
        // The slot position is relative to its parent, so the parent's current position is added;
        // a missing parent counts as 0. All four edges belong to the row.
        const int x = r.x + (r.parentX ? *r.parentX : 0), y = r.y + (r.parentY ? *r.parentY : 0);
        const int mx = UiShell().MouseX(), my = UiShell().MouseY();
        return mx >= x && mx <= x + r.width && my >= y && my <= y + r.height;
    }
};

constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kRecentreImage = "..\\datas\\interface\\DATA\\login_msg_box.bmp";
constexpr int kKeyClass = 120;
constexpr int kLine = 512;
constexpr int kPlayerClassId = 49;

// Set last in the constructor, so ThePartyWindow never returns a half-built window, and cleared by
// the destructor only if it still names that window.
InterParty* g_party = nullptr;

using linktables::Ask;
using linktables::Run;

const char* OwnName() {
    // An unset link or a null name becomes an empty string, so callers can hand the result
    // straight to strcmp or a %s format.
    const auto& f = InterfaceWorld().ownName;
    const char* n = f ? f() : nullptr;
    return n ? n : "";
}

// A line of its own text, through the scratch text the system lines read.
void Line(const char* text, int colour) {
    if (!g_pIFManager)
        return;
    // The text goes in as an argument, not as the format, so a percent sign in a member name is
    // printed as it is. Each call overwrites the same scratch entry, which is then shown by its
    // number; without a manager the line is dropped.
    safe_sprintf(MainTextTable().GetText(MsgTable::kScratchText2),
                 static_cast<int>(MsgTable::kTextSize), "%s", text);
    g_pIFManager->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), colour);
}

// The text entry used as a format with one text argument; an entry the argument does not fit
// (outside input) shows as it is.
void FormattedLine(int format, const char* arg, int colour) {
    char out[kLine] = {};
    const TraceArg a(arg);
    FormatTraceText(MainText(format), &a, 1, out, sizeof out);
    Line(out, colour);
}

void Voice(int number) {
    Run(PartyWindowLinks().voice, number);
}

ButtonClass* MakeSizedButton(InterWindow* frame, OBJECT* owner, int id, int x, int y,
                             const char* image, int page) {
    // AddPageButton takes the right and bottom edges, not a size: an image 60 wide placed at x 126
    // ends at 186.
    int h = 0;
    const int w = ImageWidth(image, &h);
    return AddPageButton(owner, frame, page, id, x, y, x + w, y + h, image);
}

InterMyParty* MyParty() {
    return Ask<InterMyParty*>(PartyWindowLinks().myParty, nullptr);
}

}  // namespace

// ---- the state ------------------------------------------------------------------------------

PartyStateData& PartyState() {
    static PartyStateData state;
    return state;
}

void ResetPartyState() {
    // The row pointers are carried over the reset by hand. The row objects still exist in the
    // window, and with the pointers lost no later message could fill or clear them.
    PartyMember* rows[kPartyRows];
    std::memcpy(rows, PartyState().rows, sizeof rows);
    PartyState() = PartyStateData{};
    std::memcpy(PartyState().rows, rows, sizeof rows);
    for (PartyMember* r : rows)
        if (r)
            r->Clear(false);
    // The two flags are globals outside the state structure, so assigning a fresh state does not
    // clear them.
    PartyInvitePending = 0;
    PartyRequestPending = 0;
}

PartyWindowLinkSet& PartyWindowLinks() {
    static PartyWindowLinkSet links;
    return links;
}

InterParty* ThePartyWindow() {
    return g_party;
}

// Looks only at the rows, so the own character's id gives false even inside a party.
bool PartyHasMember(int32_t id) {
    if (!PartyState().inParty)
        return false;
    for (PartyMember* r : PartyState().rows)
        if (r && r->present && r->memberId == id)
            return true;
    return false;
}

// The name returned is the row's own buffer. It changes when the row is cleared or takes over
// another member, so use or copy it at once.
const char* PartyMemberName(int32_t id) {
    if (!PartyState().inParty)
        return nullptr;
    for (PartyMember* r : PartyState().rows)
        if (r && r->present && r->memberId == id)
            return r->memberName;
    return nullptr;
}

// The caller's array needs room for kPartyRows ids; the return value tells how many were written.
// The own character is not among them.
int PartyMemberIds(int32_t ids[kPartyRows]) {
    int n = 0;
    for (PartyMember* r : PartyState().rows)
        if (r && r->present && r->memberId != -1)
            ids[n++] = r->memberId;
    return n;
}

bool OwnLeadsParty() {
    // Without the -1 test, an own id of -1 would match the -1 that stands for no leader.
    return PartyState().inParty && PartyState().leaderId != -1 && PartyState().leaderId == OwnCharacterId();
}

// Bit i stands for row i: members in rows 0 and 1 give 1 + 2 = 3.
int PartyPresentMask() {
    int mask = 0;
    for (int i = 0; i < kPartyRows; ++i)
        if (PartyMember* r = PartyState().rows[i]; r && r->present)
            mask |= 1 << i;
    return mask;
}

// ---- a row ----------------------------------------------------------------------------------

PartyMember::PartyMember() : INTERBASE() {
    classId = ObjectClassId::kInterface;
    // The row object draws nothing; its controls go by its frame. Its select list asks its
    // owner to be visible before it takes a press.
    visible = 1;
}

PartyMember::~PartyMember() {
    if (frame)
        ShowFrame(frame, false);
    DeleteOwnedObjects();
}

intptr_t PartyMember::OnMessage(int, intptr_t, intptr_t) {
    return 1;
}

// The id must change through here, because the select list keeps its own copy and decides by it
// whether the row takes presses.
void PartyMember::SetMemberId(int16_t id) {
    memberId = id;
    if (selectList)
        selectList->characterTag = id;
}

// Empties the row but leaves the health and second values as they were; whoever fills the row next
// overwrites them before the gauge is set again.
void PartyMember::Clear(bool keepLeader) {
    SetMemberId(-1);
    present = 0;
    if (!keepLeader)
        leader = 0;
    std::memset(memberName, 0, sizeof memberName);
    if (frame && frame->visible)
        ShowFrame(frame, false);
    if (nameText)
        nameText->SetText("");
    if (petMark)
        petMark->visible = 0;
}

int PartyMember::Percent() const {
    // A maximum of 0 (outside input) shows an empty gauge rather than dividing by it.
    if (hpMax == 0)
        return 0;
    // Multiplied before dividing so the fraction is not lost early, then cut down: 150 of 400
    // gives 15000 / 400 = 37.
    return static_cast<int>(uint32_t{hp} * 100u / hpMax);
}

// ---- the window -----------------------------------------------------------------------------

InterParty::InterParty(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(kPartyDrawLevel);
    owner = newOwner;
    // Both heights must be known before BuildRows, which works out each row's position from them.
    ImageWidth(kPartyStatusBoxImage, &hs_);
    ImageWidth(kPartyBoxImage, &hb_);
    BuildDialog();
    BuildRows();
    PartyStateData& s = PartyState();
    PartyMember* rows[kPartyRows];
    // BuildRows has just stored its rows in the state, so they are kept aside while everything
    // else goes back to its defaults.
    std::memcpy(rows, s.rows, sizeof rows);
    s = PartyStateData{};
    std::memcpy(s.rows, rows, sizeof rows);
    PartyInvitePending = 0;
    PartyRequestPending = 0;
    UiShell().AddKeyHandler(kKeyClass, this);
    g_party = this;
}

InterParty::~InterParty() {
    if (g_party == this)
        g_party = nullptr;
    // The state is static and outlives the window. Its row pointers are cleared before the owned
    // objects are deleted, and the functions that walk the rows skip null entries.
    for (PartyMember*& r : PartyState().rows)
        r = nullptr;
    if (dialog)
        ShowFrame(dialog, false);
    DeleteOwnedObjects();
}

// Page 0 is for waiting on one's own invitation, page 1 for answering someone else's. The window's
// own close button is off, and the cross on each page is a plain button with the cancel or refuse
// id, so using it sends a message just as the larger button does.
void InterParty::BuildDialog() {
    static const char* const pages[2] = {kPartyWaitPageImage, kPartyInvitePageImage};
    const int x = (UiShell().ScreenWidth() - ImageWidth(kPartyWaitPageImage, nullptr)) / 2;
    dialog = new InterWindow(x, kPartyDialogY, pages, 2, this);
    UiShell().AddKeyHandler(kKeyClass, dialog);
    dialog->ShowCloseButton(false);
    dialog->SetBackFill(false);
    dialog->SetDragBar(false);
    dialog->SetEscClose(false);
    dialog->visible = 0;
    waitText = new InterSTATIC(5, 50, 5, 287, 114, this, true, 1);
    waitText->LinkParent(&dialog->x, &dialog->y);
    dialog->AddControlToPage(0, waitText);
    MakeSizedButton(dialog, this, kPartyCancelId, 126, 167, kCancelImage, 0);
    MakeSizedButton(dialog, this, kPartyCancelId, 278, 3, kCloseImage, 0);
    inviteText = new InterSTATIC(5, 50, 5, 287, 114, this, true, 1);
    inviteText->LinkParent(&dialog->x, &dialog->y);
    dialog->AddControlToPage(1, inviteText);
    MakeSizedButton(dialog, this, kPartyAcceptId, 94, 167, kOkImage, 1);
    MakeSizedButton(dialog, this, kPartyRefuseId, 157, 167, kCancelImage, 1);
    MakeSizedButton(dialog, this, kPartyRefuseId, 278, 3, kCloseImage, 1);
}

void InterParty::BuildRows() {
    int rowH = 0;
    const int rowW = ImageWidth(kPartyBoxImage, &rowH);
    int gaugeH = 0;
    const int gaugeW = ImageWidth(kPartyGaugeImage, &gaugeH);
    for (int i = 0; i < kPartyRows; ++i) {
        auto* row = new PartyMember();
        row->owner = this;
        // One row's space stays free under the status box. With a status box 60 high and rows 30
        // high, row 0 stands at 60 + 3 + 32 = 95 and row 1 at 127.
        const int y = hs_ + 3 + (i + 1) * (hb_ + 2);
        row->rowWidth = rowW;
        row->rowHeight = rowH;
        row->frame = new InterWindow(1, y, kPartyBoxImage, row, false);
        row->frame->SetDragBar(false);
        row->frame->SetBackFill(false);
        row->frame->ShowCloseButton(false);
        row->frame->visible = 0;
        UiShell().AddKeyHandler(kKeyClass, row->frame);
        row->nameText = new TextBox(11, 1, 1, 136, 14, row);
        row->nameText->LinkParent(&row->frame->x, &row->frame->y);
        row->frame->AddControl(row->nameText);
        row->gauge = new GageBar(13, 16, gaugeW, gaugeH, false, kPartyGaugeImage, row, false);
        row->gauge->SetPercent(0.0f);
        row->gauge->visible = 1;
        row->gauge->LinkParent(&row->frame->x, &row->frame->y);
        row->frame->AddControl(row->gauge);
        // These buttons are owned by the party window and not by the row, whose OnMessage ignores
        // everything.
        row->rowButton = AddPageButton(this, row->frame, 0, kPartyRowButtonId, 152, 6, 175, 20,
                                       kPartyRowButtonImage);
        row->petMark = AddPageButton(this, row->frame, 0, kPartyPetMarkId, 187, 4, 203, 20,
                                     kPartyPetMarkImage);
        // The mark shows its picture at rest too, not only under the pointer.
        row->petMark->SetBaseImage(kPartyPetMarkImage);
        row->petMark->visible = 0;
        // One slot over the whole row but its border: a click selects the row's member (the
        // slot controls send 1075 to the own character and 1079 back to this window).
        row->selectList = new PartySelectList(0, 1, row);
        row->selectList->LinkParent(&row->frame->x, &row->frame->y);
        const int32_t at[2] = {1, 1};
        row->selectList->SetSlotRectsSized(at, 1, rowW - 2, rowH - 2);
        row->selectList->listId = kPartySelectListId;
        // The select list takes presses only while this frame is visible; without the link it
        // would refuse them all.
        row->selectList->ownerFrame = row->frame;
        row->selectList->hover = 0;
        row->selectList->pickUp = 0;
        // Must follow the creation of the select list, so that the -1 for an empty row reaches its
        // tag as well.
        row->SetMemberId(-1);
        row->frame->AddControl(row->selectList);
        UiShell().AddKeyHandler(UiInputCode::kMouseLeft, row->selectList);
        row->menu = new InterMemberParty(149, y, this);
        // The home position of the row; the update message works out the shown position from it.
        savedRows[i][0] = 1;
        savedRows[i][1] = y;
        PartyState().rows[i] = row;
    }
}

bool InterParty::DialogShown() const {
    return dialog && dialog->visible;
}

int InterParty::DialogPage() const {
    return dialog ? dialog->GetPage() : 0;
}

// True means the dialog is now in the state asked for. Opening is refused, with a line to the
// player, while the premium charm window is open, so a caller must check the result before it
// fills a page. With a dialog present, hiding is not refused.
bool InterParty::ShowDialog(bool show) {
    if (!dialog)
        return false;
    if (show) {
        if (Ask<bool>(PartyWindowLinks().premiumCharmOpen, false)) {
            SystemLine(878, 9);
            return false;
        }
        ShowFrame(dialog, true);
        return true;
    }
    ShowFrame(dialog, false);
    return true;
}

void InterParty::SyncPartyKindBoxes(int kind) {
    // The kind indexes a table of four, so any other value leaves the boxes as they are.
    if (kind < 1 || kind > 4)
        return;
    if (InterMyParty* panel = MyParty())
        panel->SetPartyKindBoxes(kPartyKindBoxValues[kind - 1]);
}

// Rows come and go with every member list: a row shown takes the input from no other window
// (the chat line being typed keeps it).
void InterParty::ShowRow(PartyMember* row, bool show) {
    if (!row->frame)
        return;
    if (!show) {
        ShowFrame(row->frame, false);
        return;
    }
    // A member list arrives for rows already on screen too; those are not handed to the window
    // manager again.
    if (row->frame->visible)
        return;
    row->frame->visible = 1;
    if (WindowManager* wm = TheWindowManager())
        wm->ShowWindow(row->frame, false);
}

// ---- messages -------------------------------------------------------------------------------

intptr_t InterParty::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kPress:
            // In invite mode the next press picks the character to invite; InviteTarget decides
            // whether the mode ends with it.
            if (param == kKeyClass && PartyState().inviteMode)
                InviteTarget();
            break;
        case UiMessageKind::kUpdate: {
            CheckPendingTimeout();
            const bool low = Ask<int>(PartyWindowLinks().ownJob, 0) == kPartyJobLowRows;
            // The position is always taken from the saved one and never added to the current one,
            // so the shift for that job cannot pile up from update to update.
            for (int i = 0; i < kPartyRows; ++i)
                if (PartyMember* r = PartyState().rows[i]; r && r->frame)
                    r->frame->y = savedRows[i][1] + (low ? kPartyJobLowRowsDy : 0);
            break;
        }
        case ObjectMessageKind::kDumpOrDestroy:
            // The object is gone after the delete, so the function returns at once without
            // touching a member. A 255 in either argument keeps the window alive.
            if (param != 255 && extra != 255)
                delete this;
            return 1;
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param)
                OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        case UiMessageKind::kClick:
            // Runs for every click whatever its id, because it goes by the pointer: it does
            // nothing unless the own character leads and a member's row is under the mouse.
            OpenMemberMenu();
            if (DialogShown())
                OnDialogButton(static_cast<int>(param));
            break;
        case 1072:
            if (param == 1) {
                // Leaving the game waits for the party: the link gets 1, the leave request goes
                // out, and the -1 that ends the wait comes with the server's answer in
                // OnPartyChange. Outside a party the -1 follows immediately.
                Run(PartyWindowLinks().exitPending, 1);
                if (PartyState().inParty)
                    SendLeave();
                else
                    Run(PartyWindowLinks().exitPending, -1);
            }
            break;
        case 1079:
            HighlightMember(static_cast<int32_t>(param));
            break;
        case ObjectMessageKind::kScreenSizeChanged:
            if (dialog) {
                dialog->x = (UiShell().ScreenWidth() - ImageWidth(kRecentreImage, nullptr)) / 2;
                dialog->y = kPartyDialogY;
            }
            break;
        default:
            break;
    }
    return 1;
}

void InterParty::OnPacket(const uint8_t* packet, int length) {
    // The opcode sits in bytes 2 and 3, low byte first, so shorter packets are dropped unread:
    // bytes 34 and 12 (hex) give 0x1234.
    if (!packet || length < 4)
        return;
    switch (packet[2] | packet[3] << 8) {
        case party_opcode::kMemberNotice: OnMemberNotice(packet, length); break;
        case party_opcode::kKindResult: OnPartyKindResult(packet, length); break;
        case party_opcode::kPartyRequest: OnPartyRequest(packet, length); break;
        case party_opcode::kInviteCancelled: OnInviteCancelled(packet, length); break;
        case party_opcode::kJoinResult: OnJoinResult(packet, length); break;
        case party_opcode::kPartyChange: OnPartyChange(packet, length); break;
        case party_opcode::kCharacterRecords:
            // The job change is made in the message itself, for every later reader of it.
            ShowPetGauges(const_cast<uint8_t*>(packet), length);
            break;
        case party_opcode::kMemberList: OnMemberList(packet, length); break;
        default: break;
    }
}

// The answer handlers call this once their packet has been read, whatever the result in it. A
// packet that cannot be read leaves the flags to the timeout.
void InterParty::ClearPending() {
    PartyInvitePending = 0;
    PartyRequestPending = 0;
    PartyState().pendingSince = 0;
}

// A lost answer would block every invitation until the game is left: the flags clear after
// 30 seconds without one.
void InterParty::CheckPendingTimeout() {
    PartyStateData& s = PartyState();
    if (!PartyInvitePending && !PartyRequestPending) {
        s.pendingSince = 0;
        return;
    }
    const uint32_t now = platform::base::GetTickCount();
    if (s.pendingSince == 0) {
        // 0 means the clock is not running, so a tick count of exactly 0 is stored as 1. This also
        // starts the clock for a flag that was raised without a time.
        s.pendingSince = now ? now : 1;
        return;
    }
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // it is 512 ms.
    if (now - s.pendingSince >= kPartyPendingMs) {
        LogLine("Party pending flags cleared after %u ms", now - s.pendingSince);
        ClearPending();
    }
}

// ---- requests -------------------------------------------------------------------------------

bool InterParty::SendInvite(uint16_t target, int sent) {
    // One invitation at a time, and none to oneself. True only says that the request was sent; the
    // outcome arrives in OnPartyRequest or OnJoinResult.
    if (PartyInvitePending || PartyRequestPending || static_cast<int>(target) == OwnCharacterId())
        return false;
    uint8_t p[kInviteSent];
    SendToServer(p, BuildInviteById(p, PartyState().kind, target, sent));
    PartyInvitePending = 1;
    PartyState().pendingSince = platform::base::GetTickCount();
    return true;
}

bool InterParty::SendInviteByName(const char* name) {
    if (PartyInvitePending || PartyRequestPending || !name || !name[0])
        return false;
    uint8_t p[kInviteSent];
    SendToServer(p, BuildInviteByName(p, PartyState().kind, name));
    PartyInvitePending = 1;
    PartyState().pendingSince = platform::base::GetTickCount();
    return true;
}

// Some refusals end the invite mode and others keep it. Not being the leader, or a press that hit
// no other player, ends it; a busy shop, the ability reset, a target of the other side or an
// invitation still pending keep it on, so the next press tries again.
void InterParty::InviteTarget() {
    PartyStateData& s = PartyState();
    // Outside a party anyone may invite; inside one only the leader may.
    if (s.inParty && s.leaderId != OwnCharacterId()) {
        SystemLine(278, 9);
        s.inviteMode = 0;
        return;
    }
    int classId = 0;
    int32_t id = -1;
    if (!Ask<bool>(PartyWindowLinks().pickedTarget, false, &classId, &id) ||
        classId != kPlayerClassId || id == OwnCharacterId() || id == -1) {
        s.inviteMode = 0;
        return;
    }
    if (Ask<bool>(PartyWindowLinks().shopBusy, false) ||
        Ask<bool>(InterfaceWorld().abilityResetMode, false))
        return;
    const int map = Ask<int>(InterfaceWorld().currentMap, 0);
    // The target's side matters only on the maps of this set, so it is asked only there.
    if (Ask<bool>(InterfaceWorld().isMapSet4001, false, map) &&
        Ask<bool>(PartyWindowLinks().otherSide, false, id)) {
        SystemLine(2210, 9);
        return;
    }
    if (SendInvite(static_cast<uint16_t>(id), kInviteByIdSent))
        s.inviteMode = 0;
}

void InterParty::SendMemberCommand(uint16_t command) {
    const int32_t id = PartyState().selectedMemberId;
    char names[kPartyRows][kPartyNameSize] = {};
    int n = 0;
    // Empty rows carry the id -1, so with no member selected the list of names stays empty instead
    // of collecting every empty row.
    for (PartyMember* r : PartyState().rows)
        if (r && r->memberId == id && id != -1)
            std::memcpy(names[n++], r->memberName, kPartyNameSize);
    uint8_t p[kPartyRequestMax];
    SendToServer(p, BuildMemberCommand(p, command, static_cast<uint16_t>(id), names, n));
}

void InterParty::SendPartyKind(uint16_t kind) {
    uint8_t p[8];
    SendToServer(p, BuildPartyKindRequest(p, kind));
}

void InterParty::SendSharingRule(uint16_t rule) {
    uint8_t p[8];
    SendToServer(p, BuildSharingRuleRequest(p, rule));
}

// Only asks. The rows and the party flag stay as they are until the server's reply reaches
// OnPartyChange.
void InterParty::SendLeave() {
    uint8_t p[6];
    SendToServer(p, BuildPartyLeave(p));
}

void InterParty::OnDialogButton(int id) {
    const int page = DialogPage();
    uint8_t p[12];
    PartyStateData& s = PartyState();
    // A second press while the first is unanswered is ignored. The dialog itself stays open, and
    // the answer handlers close it.
    if (PartyRequestPending)
        return;
    if (id == kPartyCancelId && page == 0) {
        SendToServer(p, BuildInviteCancel(p, s.counterpartId));
    } else if ((id == kPartyAcceptId || id == kPartyRefuseId) && page == 1) {
        // Accepting sends 1 and refusing 2, both to the inviter stored when the invitation came
        // in.
        SendToServer(p, BuildInviteAnswer(p, id == kPartyAcceptId ? 1 : 2, s.inviterId));
    } else {
        // Other buttons, such as those of a row, end here without raising the pending flag, which
        // nothing would then answer.
        return;
    }
    PartyRequestPending = 1;
    s.pendingSince = platform::base::GetTickCount();
}

void InterParty::OpenMemberMenu() {
    if (PartyState().leaderId != OwnCharacterId() || PartyState().leaderId == -1)
        return;
    const int32_t hit = GetMemberUnderMouse();
    if (hit == -1)
        return;
    // Undoes the packing of GetMemberUnderMouse: 0x00010005 is member 5.
    const auto id = static_cast<int16_t>(hit & 0xFFFF);
    for (PartyMember* r : PartyState().rows) {
        if (r && r->memberId == id && r->menu) {
            // The menu does not know its member, so the id has to be stored before its commands
            // can be sent.
            PartyState().selectedMemberId = id;
            r->menu->Show(true);
            return;
        }
    }
}

int32_t InterParty::GetMemberUnderMouse() {
    for (PartyMember* r : PartyState().rows) {
        if (!r || !r->present || !r->frame)
            continue;
        // Bit 16 marks a hit, so no packed id can be mistaken for the -1 that means no row is
        // under the pointer.
        if (CursorInRect(r->frame->x, r->frame->y, r->rowWidth, r->rowHeight))
            return static_cast<int32_t>(0x00010000u | static_cast<uint16_t>(r->memberId));
    }
    return -1;
}

// ---- answers --------------------------------------------------------------------------------

void InterParty::SetLeader(int32_t id, const char* name) {
    PartyStateData& s = PartyState();
    s.leaderId = id;
    for (PartyMember* r : s.rows) {
        if (r && r->memberId != -1 && r->memberId == id) {
            r->leader = 1;
            std::memcpy(s.leaderName, r->memberName, kPartyNameSize);
        }
    }
    // No row holds the own character, so its name comes from the packet, or from the character
    // itself when the packet has none.
    if (id == OwnCharacterId())
        safe_sprintf(s.leaderName, kPartyNameSize, "%s", name && name[0] ? name : OwnName());
}

// Speaks only when the own character lost or gained the leadership; a change between two others
// stays silent. The extra lines are for a party charm in use.
void InterParty::LeaderLines(int32_t oldId, int32_t newId) {
    const bool charm = Ask<bool>(PartyWindowLinks().partyCharmOn, false);
    if (oldId == OwnCharacterId()) {
        if (charm)
            SystemLine(3224, 12);
    } else if (newId == OwnCharacterId()) {
        SystemLine(3228, 12);
        if (charm)
            SystemLine(3223, 12);
    }
}

void InterParty::OnMemberNotice(const uint8_t* packet, int length) {
    PartyNotice n;
    if (!ReadPartyNotice(packet, length, false, &n))
        return;
    // Released before the result is looked at, so a refused request frees the next one too.
    ClearPending();
    if (n.sub != 1)
        return;
    char line[kLine];
    if (n.kind == 1) {
        SetLeader(n.secondId, n.secondName);
        safe_sprintf(line, sizeof line, "%s%s %s%s.", n.firstName, MainText(1066), n.secondName,
                     MainText(1067));
        LeaderLines(n.firstId, n.secondId);
        Line(line, 9);
        // Needs the leader id that SetLeader stored above: the old leader's name goes back to the
        // plain colour in the same pass.
        for (PartyMember* r : PartyState().rows)
            if (r && r->memberId != -1 && r->nameText)
                r->nameText->SetColor(r->memberId == PartyState().leaderId ? kPartyLeaderColour
                                                                           : kPartyNameColour);
    } else if (n.kind == 2) {
        safe_sprintf(line, sizeof line, "%s%s", n.firstName, MainText(1068));
        Line(line, 9);
        RemoveMember(n.firstId);
        LayoutRows();
    }
}

void InterParty::OnPartyKindResult(const uint8_t* packet, int length) {
    uint16_t first = 0, kind = 0;
    if (!ReadPartyKindResult(packet, length, &first, &kind))
        return;
    ClearPending();
    if (first != 1)
        return;
    PartyState().kind = kind;
    static const int kTexts[4] = {1064, 1065, 2351, 2352};
    if (kind >= 1 && kind <= 4) {
        SystemLine(kTexts[kind - 1], 9);
        SyncPartyKindBoxes(kind);
    }
}

void InterParty::OnPartyRequest(const uint8_t* packet, int length) {
    PartyRequestNotice n;
    if (!ReadPartyRequestNotice(packet, length, &n))
        return;
    ClearPending();
    PartyStateData& s = PartyState();
    char text[kLine];
    // Direction 0 is an invitation from someone else; any other value reports on the own one.
    if (n.direction == 0) {
        if (n.type != 1) {
            ShowDialog(false);
            WindowBusyFlag = 0;
            return;
        }
        if (!Options().bAcceptParty) {
            // Invitations switched off: refused at once, nothing shown, nothing changed.
            uint8_t p[12];
            SendToServer(p, BuildInviteAnswer(p, 2, n.characterId));
            return;
        }
        if (!ShowDialog(true))
            return;
        // The page decides what the buttons mean: OnDialogButton takes accept and refuse only on
        // page 1 and cancel only on page 0.
        dialog->OnMessage(UiMessageKind::kSelectPage, 1, 0);
        const char* kindText = n.kind == 1 ? MainText(1061) : n.kind == 2 ? MainText(1062) : "";
        safe_sprintf(text, sizeof text, "%s %s\n%s\n%s\n%s\n", n.name, MainText(293), MainText(294),
                     MainText(295), kindText);
        inviteText->SetText(text, false);
        // Raised together with the dialog, so each path that closes the dialog after an answer has
        // to lower it again.
        WindowBusyFlag = 1;
        s.kind = n.kind;
        s.counterpartId = s.inviterId = n.characterId;
        SyncPartyKindBoxes(n.kind);
        LogLine("Party invitation from %s", n.name);
        return;
    }
    // Type 1 says the invitation is on its way and opens the waiting page. Every other type ends
    // the wait, and the known ones then tell the player why.
    if (n.type != 1)
        ShowDialog(false);
    switch (n.type) {
        case 1:
            if (!ShowDialog(true))
                return;
            dialog->OnMessage(UiMessageKind::kSelectPage, 0, 0);
            safe_sprintf(text, sizeof text, "%s\n", MainText(285));
            waitText->SetText(text, false);
            WindowBusyFlag = 1;
            s.counterpartId = s.inviterId = n.characterId;
            s.kind = n.kind;
            SyncPartyKindBoxes(n.kind);
            return;
        case 2: SystemLine(287, 9); break;
        case 4: SystemLine(289, 9); Voice(8); break;
        case 5: SystemLine(290, 9); break;
        case 6:
            safe_sprintf(text, sizeof text, "%s (%s [%d]", MainText(291), MainText(1060), s.value);
            Line(text, 9);
            Voice(9);
            break;
        case 7: SystemLine(286, 9); Voice(7); break;
        case 8: SystemLine(292, 9); break;
        case 11: SystemLine(1231, 9); break;
        case 12: SystemLine(1243, 9); break;
        case 13: SystemLine(1242, 9); break;
        default: break;
    }
    WindowBusyFlag = 0;
}

void InterParty::OnInviteCancelled(const uint8_t* packet, int length) {
    uint16_t id = 0;
    if (!ReadInviteCancelled(packet, length, &id))
        return;
    PartyState().counterpartId = id;
    ShowDialog(false);
    ClearPending();
    SystemLine(1063, 9);
    WindowBusyFlag = 0;
    Voice(10);
}

void InterParty::OnJoinResult(const uint8_t* packet, int length) {
    PartyJoinResult r;
    if (!ReadPartyJoinResult(packet, length, &r))
        return;
    PartyStateData& s = PartyState();
    s.counterpartId = r.characterId;
    if (r.result == 1) {
        char line[kLine];
        safe_sprintf(line, sizeof line, "%s %s", r.name, MainText(298));
        Line(line, 9);
    }
    ClearPending();
    ShowDialog(false);
    WindowBusyFlag = 0;
    // Only result 2 keeps the party flag as it was. The rows are not filled here; they come with
    // the member list.
    if (r.result == 2)
        SystemLine(297, 9);
    else
        s.inParty = 1;
    LogLine("Party join result : %d", r.result);
}

// For the end of one party while the window lives on. Unlike ResetPartyState it leaves the sharing
// rule, the selected member and the pending flags alone.
void InterParty::ResetParty() {
    PartyStateData& s = PartyState();
    std::memset(s.leaderName, 0, sizeof s.leaderName);
    for (PartyMember* r : s.rows)
        if (r && r->memberId != -1)
            r->Clear(false);
    s.kind = 1;
    s.value = 0;
    s.counterpartId = s.inviterId = 0;
    s.inParty = 0;
    s.leaderId = -1;
}

void InterParty::OnPartyChange(const uint8_t* packet, int length) {
    PartyNotice n;
    if (!ReadPartyNotice(packet, length, true, &n))
        return;
    ClearPending();
    if (DialogShown()) {
        ShowDialog(false);
        WindowBusyFlag = 0;
    }
    PartyStateData& s = PartyState();
    const bool charm = Ask<bool>(PartyWindowLinks().partyCharmOn, false);
    // Must be worked out before the switch, since SetLeader and ResetParty change the leader name
    // it compares.
    const bool ownLeads = std::strcmp(OwnName(), s.leaderName) == 0;
    char line[kLine];
    switch (n.kind) {
        case 1:
            // The new leader is set before the old one's row is removed, because RemoveMember
            // colours the rows it moves up by the current leader id.
            SetLeader(n.secondId, n.secondName);
            if (n.sub == 1 || n.sub == 2) {
                safe_sprintf(line, sizeof line, "%s%s", n.firstName,
                             MainText(n.sub == 1 ? 1056 : 1058));
                Line(line, 9);
                safe_sprintf(line, sizeof line, "%s%s", n.secondName, MainText(1057));
                Line(line, 9);
            }
            LeaderLines(n.firstId, n.secondId);
            RemoveMember(n.firstId);
            LayoutRows();
            break;
        case 2:
            safe_sprintf(line, sizeof line, "%s%s", n.firstName, MainText(282));
            Line(line, 9);
            Voice(5);
            RemoveMember(n.firstId);
            LayoutRows();
            break;
        case 3:
            // No valid rule equals -1, so the first member list of the next party announces its
            // rule and checks its box.
            s.sharingRule = -1;
            SystemLine(283, 9);
            Voice(3);
            if (ownLeads && charm)
                SystemLine(3224, 12);
            ResetParty();
            break;
        case 4:
            SystemLine(1059, 9);
            Voice(6);
            ResetParty();
            break;
        case 5:
            if (ownLeads && charm)
                SystemLine(3224, 12);
            SystemLine(279, 9);
            Voice(2);
            // Ends the wait that message 1072 began, now that the own character is out of the
            // party.
            Run(PartyWindowLinks().exitPending, -1);
            Run(PartyWindowLinks().broadcastLeft);
            ResetParty();
            break;
        default:
            break;
    }
}

void InterParty::OnMemberList(const uint8_t* packet, int length) {
    PartyMemberList list;
    if (!ReadPartyMemberList(packet, length, &list))
        return;
    PartyStateData& s = PartyState();
    // Taken even from a list without members, which then changes nothing else.
    s.value = list.value;
    if (list.count == 0)
        return;
    InterMyParty* panel = MyParty();
    const int own = OwnCharacterId();
    const int n = list.count < kPartyRows ? list.count : kPartyRows;
    for (int i = 0; i < n; ++i) {
        const PartyMemberRecord& m = list.records[i];
        // Each record carries the rule, but the line appears only when it differs from the stored
        // one. Rule 2 puts entry 3559 + 2 = 3561 into the text of entry 3558.
        if (m.sharingRule != s.sharingRule && m.sharingRule >= 0 && m.sharingRule <= 3) {
            s.sharingRule = m.sharingRule;
            if (panel)
                panel->SetSharingRule(m.sharingRule);
            FormattedLine(3558, MainText(3559 + m.sharingRule), 9);
        }
        // Each round blanks the slots after its own, so the last record leaves the names followed
        // by empty slots. This stands before the own-character check because the own name belongs
        // in the list too.
        if (s.kind == 4 && PartyWindowLinks().setLootName) {
            PartyWindowLinks().setLootName(i, m.name);
            for (int k = i + 1; k < kPartyRows; ++k)
                PartyWindowLinks().setLootName(k, "");
        }
        if (m.memberId == own) {
            if (m.leader == 1) {
                // The lists keep coming during a party, so the leadership is announced only when
                // it is new.
                if (s.leaderId != own) {
                    s.leaderId = own;
                    SystemLine(3228, 12);
                    if (Ask<bool>(PartyWindowLinks().partyCharmOn, false))
                        SystemLine(3223, 12);
                }
                safe_sprintf(s.leaderName, kPartyNameSize, "%s", OwnName());
            }
            continue;
        }
        // The member's own row first; a member without one takes the first empty row. (Every
        // record of the message is handled: a list naming two new members shows both.)
        PartyMember* row = nullptr;
        for (PartyMember* r : s.rows)
            if (r && r->memberId != -1 && r->memberId == m.memberId) {
                row = r;
                break;
            }
        if (!row) {
            for (PartyMember* r : s.rows)
                if (r && r->memberId == -1) {
                    row = r;
                    break;
                }
            // With no empty row left, this record is passed over and the next is still handled.
            if (!row)
                continue;
            row->SetMemberId(m.memberId);
            row->present = 1;
        }
        row->leader = m.leader != 0;
        std::memcpy(row->memberName, m.name, kPartyNameSize);
        // Done before the name is coloured below, so a new leader's row gets the leader colour
        // straight away.
        if (m.leader) {
            s.leaderId = m.memberId;
            std::memcpy(s.leaderName, m.name, kPartyNameSize);
        }
        row->hp = m.hp;
        row->hpMax = m.hpMax;
        row->second = m.second;
        row->secondMax = m.secondMax;
        ShowRow(row, true);
        if (const auto& pet = PartyWindowLinks().memberHasPet; pet && row->petMark) {
            const int has = pet(row->memberName);
            // A negative answer leaves the mark as it is; 0 hides it and a positive one shows it.
            if (has >= 0)
                row->petMark->visible = has ? 1 : 0;
        }
        if (row->gauge)
            row->gauge->SetPercentInt(row->Percent());
        if (row->nameText) {
            row->nameText->SetText(row->memberName);
            row->nameText->SetColor(row->memberId == s.leaderId ? kPartyLeaderColour
                                                                : kPartyNameColour);
        }
    }
    // Without a leader the stored id is -1, so an own id of -1 must not count as leading.
    const bool leads = s.leaderId == own && own != -1;
    if (panel)
        panel->EnableLeaderBoxes(leads);
    int32_t ids[kPartyRows];
    LogLine("Party members : %d", PartyMemberIds(ids));
}

// Empties the member's row, then closes the gap in one pass. The row objects keep their places and
// only the contents move: with A, B, C and D, removing B moves C into row 1, which empties row 2,
// and the next step moves D there.
void InterParty::RemoveMember(int32_t id) {
    PartyStateData& s = PartyState();
    for (PartyMember* r : s.rows)
        if (r && r->present && r->memberId != -1 && r->memberId == id)
            r->Clear(false);
    for (int j = 0; j + 1 < kPartyRows; ++j) {
        PartyMember* a = s.rows[j];
        PartyMember* b = s.rows[j + 1];
        if (!a || !b || a->memberId != -1)
            continue;
        if (!a->present && b->present) {
            a->present = b->present;
            a->SetMemberId(b->memberId);
            a->leader = b->leader;
            std::memcpy(a->memberName, b->memberName, kPartyNameSize);
            a->hp = b->hp;
            a->hpMax = b->hpMax;
            a->second = b->second;
            a->secondMax = b->secondMax;
            ShowRow(a, true);
            if (a->nameText) {
                a->nameText->SetText(a->memberName);
                a->nameText->SetColor(a->memberId == s.leaderId ? kPartyLeaderColour
                                                                : kPartyNameColour);
            }
            if (a->gauge)
                a->gauge->SetPercentInt(a->Percent());
            if (a->petMark && b->petMark)
                a->petMark->visible = b->petMark->visible;
            // Comes last, since clearing wipes the name and hides the pet mark that have just been
            // copied from this row.
            b->Clear(false);
        } else if (!b->present) {
            b->Clear(false);
        }
    }
}

void InterParty::LayoutRows() {
    for (int i = 0; i < kPartyRows; ++i) {
        PartyMember* r = PartyState().rows[i];
        if (!r || !r->present || r->memberId == -1 || !r->frame)
            continue;
        r->rowHeight = hb_;
        r->frame->x = 1;
        // The plain position without the job shift; the next update message sets y again with the
        // shift included.
        r->frame->y = hs_ + 3 + (i + 1) * (hb_ + 2);
    }
}

void InterParty::HighlightMember(int32_t id) {
    for (PartyMember* r : PartyState().rows) {
        if (!r || !r->present || !r->nameText)
            continue;
        uint32_t colour = kPartyNameColour;
        // The highlight wins over the leader colour. An id that no row holds puts every name back
        // to its normal colour.
        if (r->memberId == id)
            colour = kPartyHighlightColour;
        else if (r->memberId == PartyState().leaderId)
            colour = kPartyLeaderColour;
        r->nameText->SetColor(colour);
    }
}

void InterParty::ShowPetMarkFor(int32_t petId) {
    for (int i = 0; i < kPartyFullRows; ++i) {
        PartyMember* r = PartyState().rows[i];
        if (!r || !r->petMark)
            continue;
        const int32_t m = r->memberId;
        // Each member owns two consecutive pet ids: member 3 has the first pet id plus 6 and plus
        // 7. This only ever turns a mark on; HidePetGauge turns it off.
        if (petId == 2 * m + kPartyPetIdFirst || petId == 2 * m + kPartyPetIdFirst + 1)
            r->petMark->visible = 1;
    }
}

void InterParty::HidePetGauge(int32_t petId) {
    // The reverse of the pairing above: offsets 6 and 7 both halve to member 3.
    const int32_t ownerId = (petId - kPartyPetIdFirst) / 2;
    for (int i = 0; i < kPartyFullRows; ++i) {
        PartyMember* r = PartyState().rows[i];
        if (r && r->memberId == ownerId) {
            if (r->petMark)
                r->petMark->visible = 0;
            return;
        }
    }
}

void InterParty::ShowPetGauges(uint8_t* packet, int length) {
    // The lambda captures nothing and gets the window back through the untyped pointer handed over
    // as the last argument.
    WalkCharacterRecords(
        packet, length,
        [](void* self, int32_t id) { static_cast<InterParty*>(self)->ShowPetMarkFor(id); }, this);
}

CLIENT_LINK_TABLE(PartyWindowLinkSet, PartyWindowLinks(), myParty, setLootName, premiumCharmOpen,
                  shopBusy, partyCharmOn, voice, pickedTarget, otherSide, exitPending,
                  broadcastLeft, memberHasPet, ownJob);
