/*
 * Builds and runs two small pop-up windows: a panel that follows a HUD frame, and a menu for one
 * party member. Both live by the same message loop: the update message closes the window once the
 * pointer has been inside and left, a press outside closes it, and a click becomes a call on the
 * party window, which sends the request. Each window owns a confirmation box made by one shared
 * function, and that box can stay open after its window has closed. What the boxes may ask for
 * depends on the shared party state, read at the moment of the click.
 */
#include "windows/social/InterMyParty.h"

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "ui/ButtonClass.h"
#include "ui/CheckBoxes.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/social/InterParty.h"

const char* const kMyPartyPanelImage = "..\\datas\\interface\\data\\party_my_win_up.bmp";
const char* const kMemberMenuImage = "..\\datas\\interface\\data\\party_fri_win.bmp";
const char* const kMsgBoxImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";

namespace {

constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr int kKeyClass = 120;
constexpr int kBoxW = 116, kBoxH = 15;

// Set at the end of the constructor. The destructor clears it only while it still names the object
// being destroyed, so a newer panel built before the old one goes stays registered.
InterMyParty* g_panel = nullptr;

bool Visible(const InterWindow* frame) {
    return frame && frame->visible;
}

bool MouseOver(const InterWindow* frame) {
    return frame && CursorInRect(frame->x, frame->y, frame->width, frame->height);
}

CheckBoxClass* AddBox(InterWindow* frame, OBJECT* owner, int id, int x, int y, const char* image) {
    // The box gets the addresses of the frame's x and y, not their values, because the panel is
    // moved on every update and its boxes have to move with it.
    auto* box = new CheckBoxClass(x, y, kBoxW, kBoxH, owner, id, 0, image, 0);
    box->frame = frame;
    box->LinkParent(&frame->x, &frame->y);
    frame->AddControlToPage(0, box);
    UiShell().AddKeyHandler(kKeyClass, box);
    return box;
}

// Links each box with the three others and never with itself: box 1 gets boxes 0, 2 and 3.
void LinkBoxes(CheckBoxClass* (&boxes)[4]) {
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            if (k != i)
                boxes[i]->AddLinked(boxes[k]);
}

// False while no leader is known (-1) and also while the own-id link is unset, so the link is
// tested before it is called.
bool OwnLeads() {
    const auto& own = InterfaceWorld().ownId;
    return PartyState().leaderId != -1 && own && PartyState().leaderId == own();
}

}  // namespace

// The owner must really be an INTERBASE, since the cast is unchecked. It also receives the clicks,
// and as every such box uses the same OK and cancel ids, an owner can tell them apart only by
// having just one. Returns null when the frame cannot be made.
InterWindow* MakePartyConfirmBox(OBJECT* owner, int text) {
    auto* base = static_cast<INTERBASE*>(owner);
    int w = 0, h = 0;
    UiShell().ImageFileSize(kMsgBoxImage, &w, &h);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // Centred by whole pixels, and at 0 when the image is not smaller than the screen: a box 300
    // wide on a screen 1024 wide stands at 362.
    const float x = w < sw ? static_cast<float>((sw - w) / 2) : 0.0f;
    const float y = h < sh ? static_cast<float>((sh - h) / 2) : 0.0f;
    InterWindow* box = CreateFrameWindow(base, x, y, kMsgBoxImage, 0, 0, 0, 0);
    if (!box)
        return nullptr;
    box->visible = 0;
    UiShell().AddKeyHandler(kKeyClass, box);
    CreateStatic(base, box, 20, 76, 240, 12,
                 MainTextTable().GetText(static_cast<uint32_t>(text)), 5, 0xFFFFFFFFu,
                 0xC8000000u, 1);
    CreateImageButton(base, box, 93, 167, kOkImage, kMyPartyOkId, 1, 0);
    CreateImageButton(base, box, 157, 167, kCancelImage, kMyPartyCancelId, 1, 0);
    return box;
}

// ---- the own party panel --------------------------------------------------------------------

InterMyParty::InterMyParty(int px, int py, OBJECT* hudOwner, InterWindow* hud)
    : INTERBASE(), hudFrame(hud) {
    classId = ObjectClassId::kInterface;
    SetLayer(kInterBaseLayer);
    owner = hudOwner;
    panel = new InterWindow(px, py, kMyPartyPanelImage, this, false);
    panel->SetDragBar(false);
    panel->SetBackFill(false);
    panel->ShowCloseButton(false);
    panel->visible = 0;
    UiShell().AddKeyHandler(kKeyClass, panel);
    static const char* const kKinds[4] = {
        "..\\datas\\interface\\data\\party_my_btn_3.bmp", "..\\datas\\interface\\data\\party_my_btn_4.bmp",
        "..\\datas\\interface\\data\\party_my_btn_5.bmp", "..\\datas\\interface\\data\\party_my_btn_6.bmp"};
    static const char* const kRules[4] = {
        "..\\datas\\interface\\data\\party_my_btn_7.bmp", "..\\datas\\interface\\data\\party_my_btn_8.bmp",
        "..\\datas\\interface\\data\\party_my_btn_9.bmp", "..\\datas\\interface\\data\\party_my_btn_10.bmp"};
    for (int i = 0; i < 4; ++i) {
        // The kind boxes get ids 2 to 5 at y 40, 56, 72 and 88, the rule boxes ids 20 to 23 at y
        // 120 to 168. OnClick turns an id back into its kind or rule by subtraction, so each
        // group's ids must stay consecutive.
        kindBoxes[i] = AddBox(panel, this, kMyPartyKindFirstId + i, 11, 40 + 16 * i, kKinds[i]);
        ruleBoxes[i] = AddBox(panel, this, kMyPartyRuleFirstId + i, 11, 120 + 16 * i, kRules[i]);
    }
    LinkBoxes(kindBoxes);
    LinkBoxes(ruleBoxes);
    // Start with kind 1 and rule 0 checked, so CheckedKind and CheckedRule have an answer before
    // the first server message.
    kindBoxes[0]->SetCheck(true);
    ruleBoxes[0]->SetCheck(true);
    AddPageButton(this, panel, 0, kMyPartyInfoId, 11, 8, 127, 23,
                  "..\\datas\\interface\\data\\party_my_btn_1.bmp");
    AddPageButton(this, panel, 0, kMyPartyLeaveId, 11, 24, 127, 39,
                  "..\\datas\\interface\\data\\party_my_btn_2.bmp");
    leaveBox = MakePartyConfirmBox(this, 3464);
    g_panel = this;
}

InterMyParty* TheMyPartyPanel() {
    return g_panel;
}

InterMyParty::~InterMyParty() {
    if (g_panel == this)
        g_panel = nullptr;
    ShowFrame(panel, false);
    ShowFrame(leaveBox, false);
    DeleteOwnedObjects();
}

void InterMyParty::Show(bool show) {
    ShowFrame(panel, show);
    // Forget that the pointer was inside, or the next opening would close at the first update with
    // the pointer still elsewhere.
    if (!show)
        hover = 0;
}

bool InterMyParty::Shown() const {
    return Visible(panel);
}

void InterMyParty::SetSharingRule(int rule) {
    for (CheckBoxClass* b : ruleBoxes)
        b->SetCheck(false);
    if (rule >= 0 && rule <= 3)
        ruleBoxes[rule]->SetCheck(true);
}

void InterMyParty::EnableLeaderBoxes(bool on) {
    // This only changes how the boxes behave on screen; OnClick checks the leadership again before
    // it sends anything.
    for (int i = 0; i < 4; ++i) {
        kindBoxes[i]->SetEnable(on);
        ruleBoxes[i]->SetEnable(on);
    }
}

void InterMyParty::SetPartyKindBoxes(int value) {
    // Example: value 11 (binary 1011) checks box 0 (bits 1 and 0 set), unchecks box 1 (bit 3 set,
    // bit 2 clear) and stops at box 2, whose bit 5 is clear, so boxes 2 and 3 keep their state.
    for (int k = 0; k < 4; ++k) {
        if (!((value >> (2 * k + 1)) & 1))
            break;
        kindBoxes[k]->SetCheck(((value >> (2 * k)) & 1) != 0);
    }
}

int InterMyParty::CheckedRule() const {
    for (int i = 0; i < 4; ++i)
        if (ruleBoxes[i]->GetCheck())
            return i;
    return -1;
}

// Kinds count from 1 and 0 means no box is checked, while CheckedRule counts from 0 and uses -1
// for none.
int InterMyParty::CheckedKind() const {
    for (int i = 0; i < 4; ++i)
        if (kindBoxes[i]->GetCheck())
            return i + 1;
    return 0;
}

intptr_t InterMyParty::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case UiMessageKind::kPress:
            if (param == kKeyClass && Shown() && !MouseOver(panel))
                Show(false);
            break;
        case UiMessageKind::kUpdate:
            // Done while the panel is hidden too, so it already stands in the right place when it
            // is shown.
            if (hudFrame && panel) {
                panel->x = hudFrame->x + kMyPartyDx;
                panel->y = hudFrame->y;
            }
            if (Shown()) {
                // The pointer must have entered the panel once before leaving it closes it;
                // otherwise a panel opened from elsewhere on the screen would vanish at once.
                if (MouseOver(panel))
                    hover = 1;
                else if (hover)
                    Show(false);
            }
            break;
        case UiMessageKind::kClick:
            // The leave box alone is enough: the panel closes as the pointer moves off it towards
            // the box, and the OK or cancel click must still get through.
            if (Shown() || Visible(leaveBox))
                OnClick(static_cast<int>(param));
            break;
        default:
            break;
    }
    return 1;
}

void InterMyParty::OnClick(int id) {
    InterParty* party = ThePartyWindow();
    if (id == kMyPartyInfoId) {
        if (PartyState().inParty && g_pIFManager) {
            safe_sprintf(MainTextTable().GetText(MsgTable::kScratchText2),
                         static_cast<int>(MsgTable::kTextSize), "%s [%d]%s",
                         MainTextTable().GetText(1124), PartyState().value,
                         MainTextTable().GetText(1125));
            g_pIFManager->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
        }
    } else if (id == kMyPartyLeaveId) {
        ShowFrame(leaveBox, true);
    } else if (id >= kMyPartyKindFirstId && id < kMyPartyKindFirstId + 4) {
        // Box ids 2 to 5 become the kinds 1 to 4. For anyone but the leader the click sends
        // nothing.
        if (OwnLeads() && party)
            party->SendPartyKind(static_cast<uint16_t>(id - 1));
    } else if (id == kMyPartyOkId) {
        // Outside a party nothing goes out and the box stays.
        if (PartyState().inParty && party) {
            party->SendLeave();
            ShowFrame(leaveBox, false);
        }
    } else if (id == kMyPartyCancelId) {
        ShowFrame(leaveBox, false);
    } else if (id >= kMyPartyRuleFirstId && id < kMyPartyRuleFirstId + 4) {
        if (OwnLeads() && party)
            party->SendSharingRule(static_cast<uint16_t>(id - kMyPartyRuleFirstId));
    }
}

// ---- the member menu ------------------------------------------------------------------------

InterMemberParty::InterMemberParty(int mx, int my, InterParty* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(kInterBaseLayer);
    owner = newOwner;
    party = newOwner;
    menu = new InterWindow(mx, my, kMemberMenuImage, this, false);
    menu->SetDragBar(false);
    menu->SetBackFill(false);
    menu->ShowCloseButton(false);
    menu->visible = 0;
    UiShell().AddKeyHandler(kKeyClass, menu);
    AddPageButton(this, menu, 0, kMemberMenuFirstId, 11, 10, 76, 25,
                  "..\\datas\\interface\\data\\party_fri_btn_1.bmp");
    AddPageButton(this, menu, 0, kMemberMenuSecondId, 11, 26, 76, 41,
                  "..\\datas\\interface\\data\\party_fri_btn_2.bmp");
    confirmBox = MakePartyConfirmBox(this, 3465);
}

InterMemberParty::~InterMemberParty() {
    ShowFrame(menu, false);
    ShowFrame(confirmBox, false);
    DeleteOwnedObjects();
}

void InterMemberParty::Show(bool show) {
    ShowFrame(menu, show);
    if (!show)
        hover = 0;
}

bool InterMemberParty::Shown() const {
    return Visible(menu);
}

intptr_t InterMemberParty::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case UiMessageKind::kPress:
            if (param == kKeyClass && Shown() && !MouseOver(menu))
                Show(false);
            break;
        case UiMessageKind::kUpdate:
            if (Shown()) {
                if (MouseOver(menu))
                    hover = 1;
                else if (hover)
                    Show(false);
            }
            break;
        case UiMessageKind::kClick:
            // As with the own panel, the menu may already have closed under the confirmation box,
            // whose buttons must still work.
            if (!Shown() && !Visible(confirmBox))
                break;
            // The first entry sends command 1 at once; the second only opens the box, and its OK
            // sends command 2. The member meant is not kept here: SendMemberCommand takes the one
            // OpenMemberMenu stored in the party state.
            if (param == kMemberMenuFirstId && party)
                party->SendMemberCommand(1);
            else if (param == kMemberMenuSecondId)
                ShowFrame(confirmBox, true);
            else if (param == kMyPartyOkId) {
                if (party)
                    party->SendMemberCommand(2);
                ShowFrame(confirmBox, false);
            } else if (param == kMyPartyCancelId)
                ShowFrame(confirmBox, false);
            break;
        default:
            break;
    }
    return 1;
}
