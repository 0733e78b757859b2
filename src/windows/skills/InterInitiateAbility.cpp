/*
 * Runs a deal between two players: an invitation, an offer grid and money slot for each side, a
 * confirmation from both and a last question, after which the own quick slots are cleared.
 * CheckUseItem opens the first question, OnButton turns clicks into requests through Send, and the
 * server's replies come back through OnPacket to OnAnswer and OnOffer, which move the windows on.
 * The message frame carries the questions and the main frame the two sides, while partnerId,
 * questionPage and the confirm flags hold the state between steps. EndInitiation is the common way
 * out and forgets the partner, so anything that depends on him has to be read before it.
 */
#include "windows/skills/InterInitiateAbility.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/LogMgr.h"
#include "framework/ObjectList.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/CharParser.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "ui/controls/BoxMessage.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/OptionWindowLinks.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/UserFiles.h"
#include "windows/items/BagList.h"
#include "windows/items/InterExchange.h"
#include "windows/skills/InterMugong.h"
#include "windows/skills/SkillPackets.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "framework/LinkTables.h"

// Backgrounds of the question frame, indexed by page number. Pages 2 and 3 share a picture, and
// entry 1 also supplies the width by which the frame is centred on the screen.
const char* const kInitiationPages[4] = {"..\\datas\\interface\\DATA\\login_msg_box.bmp",
                                         "..\\datas\\interface\\data\\msg_box_brown_cancel.bmp",
                                         "..\\datas\\interface\\data\\msg_box_brown.bmp",
                                         "..\\datas\\interface\\data\\msg_box_brown.bmp"};
const char* const kInitiationMainImage = "..\\datas\\interface\\data\\Initiation_main_ui.bmp";
const char* const kInitiationConfirmImage = "..\\datas\\interface\\data\\Initiation_ui_btn_ok.bmp";

namespace {
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kStatusTabImage = "..\\datas\\interface\\data\\Initiation_ui_status.bmp";
constexpr const char* kActionTabImage = "..\\datas\\interface\\data\\Initiation_ui_action.bmp";
constexpr const char* kArtsTabImage = "..\\datas\\interface\\data\\Initiation_ui_mugong.bmp";
const char* const kConfirmImage = kInitiationConfirmImage;
}  // namespace

// Set to 1 when the first question opens and again by the steps that follow; EndInitiation puts it
// back to 0.
uint8_t InitiationDealBusy = 0;
// Becomes 1 when command 6 completes the initiation and 0 when command 7 cancels it. EndInitiation
// does not touch it, so the outcome can still be read after the windows are gone.
uint8_t InitiationCompleted = 0;

namespace {

namespace P = skill_packets;
using S = InterfaceWindowSlot;

constexpr int kColour = 9;
constexpr int kPlayerClass = 49;
// The target index that stands for no target; Target also gives it when no index link is
// installed.
constexpr uint32_t kNoTarget = 0xFFFF;
constexpr int kMoneyUnitText = 186;
// Highest bag slot MarkBagItem accepts, so 0..114 are valid and 115 is refused.
constexpr int kLastBagSlot = 114;
constexpr uint64_t kStoredValueItem = 1000000306;

using linktables::Run;

// Indexed by the negated result: each pair is a text number and a voice number, with -1 for none.
// Result -6 reads entry 6 and gives text 2342 with voice 11. The order of the entries is therefore
// fixed, and entries 24 and 25 are the texts that ResultLine fills with a date.
constexpr InitiationResult kResults[kInitiationResults] = {
    {-1, -1},   {2308, -1}, {2307, -1}, {2340, -1}, {189, -1},  {2306, -1}, {2342, 11},
    {188, 11},  {2314, 11}, {2305, 11}, {2306, 11}, {1605, 11}, {2339, 11}, {2309, 11},
    {2310, 11}, {2311, 11}, {2311, 11}, {2338, 11}, {2338, 11}, {2308, -1}, {2309, -1},
    {2310, -1}, {-1, -1},   {2314, -1}, {3591, -1}, {3592, -1}, {2317, -1}, {2318, -1},
    {2319, -1}, {-1, -1},   {4448, -1}, {-1, -1},   {4449, -1}, {4450, -1}, {4466, -1},
    {4488, -1}};
constexpr InitiationResult kNone = {-1, -1};

OBJECT* OwnCharacter() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? player->PlayerObject() : nullptr;
}

// Tells a character to select the object with the id (message 1075).
void TargetById(OBJECT* who, uint32_t id) {
    // Both callers' lookups can give null: there may be no local player, or no object for the
    // partner's id.
    if (who)
        who->OnMessage(1075, static_cast<intptr_t>(id), 0);
}

bool WindowShown(const IFManager* m, InterfaceWindowSlot slot) {
    return m && m->Query(slot, InterfaceQuery::kShown) != 0;
}

// Asks before toggling, so ToggleWindow is called just for a window that reports itself shown, and
// a null manager ends at the question.
void CloseWindow(IFManager* m, InterfaceWindowSlot slot) {
    if (WindowShown(m, slot))
        m->ToggleWindow(slot, 0);
}

// Opens a window (when it is not shown) with its frame at (x, y).
void OpenWindowAt(IFManager* m, InterfaceWindowSlot slot, int x, int y) {
    if (!m)
        return;
    if (!WindowShown(m, slot))
        m->ToggleWindow(slot, 1);
    // The frame is asked for after opening and is moved even when the window was already open, so
    // an open window is brought to (x, y) as well.
    if (auto* f = reinterpret_cast<InterWindow*>(m->Query(slot, InterfaceQuery::kMainFrame))) {
        f->x = x;
        f->y = y;
    }
}

// Gives the index and the object separately because they can disagree: an index can be set while
// the object is null. CheckUseItem and Send treat that case differently from having no target at
// all.
OBJECT* Target(int* index) {
    const HudActionLinks& h = HudActions();
    *index = h.targetIndex ? h.targetIndex() : static_cast<int>(kNoTarget);
    return h.targetObject ? h.targetObject() : nullptr;
}

}  // namespace

InitiationWindowLinkSet& InitiationLinks() {
    // Created on the first call, so the set exists for whoever asks first, whatever the order in
    // which static objects are initialised.
    static InitiationWindowLinkSet links;
    return links;
}

const InitiationResult& InitiationResultOf(int32_t result) {
    // Valid results run from 0 down to -(kInitiationResults - 1). The range is tested before the
    // sign is turned, so neither a success code nor a very large negative number can index outside
    // the table.
    if (result > 0 || result <= -kInitiationResults)
        return kNone;
    return kResults[-result];
}

// Builds both frames hidden and fills them once; later steps just show, hide and refill them.
// ResetSides comes last because it uses the message box, the grids, the money texts and the
// buttons made before it.
InterInitiateAbility::InterInitiateAbility(IFManager* owner) : manager(owner) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    this->owner = owner;
    messageFrame = new InterWindow(0, 95, kInitiationPages, 4, this);
    messageFrame->SetBackFill(false);
    messageFrame->ShowCloseButton(false);
    messageFrame->visible = 0;
    for (int p = 0; p < 4; ++p) {
        questionText[p] = new TextBox(5, 50, 0, 287, 114, this);
        // The link takes the addresses of the frame's coordinates, not their values, so the text
        // follows when the frame is centred again.
        questionText[p]->LinkParent(&messageFrame->x, &messageFrame->y);
        messageFrame->AddControlToPage(p, questionText[p]);
    }
    // Each question page's buttons (a page's close button answers as its cancel).
    const struct {
        int page;
        float x, y;
        const char* image;
        int id;
    } pageButtons[] = {
        {0, 126, 167, kOkImage, 100},     {0, 278, 3, kCloseImage, 101},
        {1, 126, 167, kCancelImage, 102}, {1, 278, 3, kCloseImage, 102},
        {2, 94, 167, kOkImage, 103},      {2, 157, 167, kCancelImage, 104},
        {2, 278, 3, kCloseImage, 104},    {3, 94, 167, kOkImage, 105},
        {3, 157, 167, kCancelImage, 106}, {3, 278, 3, kCloseImage, 106},
    };
    for (const auto& b : pageButtons)
        buttons.push_back(CreateImageButton(this, messageFrame, b.x, b.y, b.image, b.id, 0, b.page));
    mainFrame = new InterWindow(0, 0, kInitiationMainImage, this, false);
    // Button 113 at y 435 belongs to the lower side and 114 at y 197 to the upper one.
    // DrawConfirmMarks repeats these positions, so both places have to change together.
    const struct {
        float x, y;
        const char* image;
        int id;
    } mainButtons[] = {
        {33, 128, kStatusTabImage, 108},  {97, 128, kActionTabImage, 109},
        {161, 128, kArtsTabImage, 110},   {227, 4, kCloseImage, 112},
        {195, 435, kConfirmImage, 113},   {195, 197, kConfirmImage, 114},
    };
    for (const auto& b : mainButtons)
        buttons.push_back(CreateImageButton(this, mainFrame, b.x, b.y, b.image, b.id, 0, 0));
    mainFrame->SetBackFill(false);
    mainFrame->SetTitle(InterfaceTextTable().GetText(35), false);
    mainFrame->visible = 0;
    upperName = new TextBox(68, 57, 0, 122, 13, this);
    lowerName = new TextBox(68, 297, 0, 122, 13, this);
    // The money texts are right-aligned in 124 x 15 over the money slots.
    upperMoneyText = new TextBox(60, 199, 2, 124, 15, this);
    lowerMoneyText = new TextBox(60, 438, 2, 124, 15, this);
    for (TextBox* t : {upperName, lowerName, upperMoneyText, lowerMoneyText}) {
        t->LinkParent(&mainFrame->x, &mainFrame->y);
        mainFrame->AddControl(t);
    }
    static const int32_t kColumns[6] = {30, 62, 96, 129, 162, 195};
    for (int side = 0; side < 2; ++side) {
        int32_t xy[2 * kInitiationItemSlots];
        // Slot positions are stored as x, y pairs in rows of six. For i = 7 the column is 1 and
        // the row is 1, which gives x 62 and y 97 + 33 = 130 on the upper side or 335 + 33 = 368
        // on the lower.
        for (int i = 0; i < kInitiationItemSlots; ++i) {
            xy[2 * i] = kColumns[i % 6];
            xy[2 * i + 1] = (side == 0 ? 97 : 335) + 33 * (i / 6);
        }
        ListCtrl* items = CreateGrid(this, mainFrame,
                                     side == 0 ? kInitiationUpperItemsId : kInitiationLowerItemsId,
                                     0, kInitiationItemSlots, xy);
        const int32_t moneyXy[2] = {60, side == 0 ? 199 : 438};
        ListCtrl* money = CreateGrid(this, mainFrame,
                                     side == 0 ? kInitiationUpperMoneyId : kInitiationLowerMoneyId,
                                     0, 1, moneyXy);
        // Each money slot keeps one icon whose count is the offered amount. SetMoney and Money
        // work on that count, so without the icon the amount reads as 0.
        if (ItemClass* icon = ItemClass::ItemClassFromId(kMoneyItemId, 0, 0, 0))
            money->InsertSlot(icon, 0);
        (side == 0 ? upperItems : lowerItems) = items;
        (side == 0 ? upperMoneySlot : lowerMoneySlot) = money;
        // An amount or a count above one is typed into the target grid's count box.
        for (ListCtrl* grid : {items, money})
            grid->CreateCountInputBox(600, 300);
    }
    messageBox = new BoxMessage(30, 285, 200, 4, false, this);
    messageBox->attachedFrame = mainFrame;
    mainFrame->AddControl(messageBox);
    confirmMark = UiShell().LoadInterfaceTexture(kConfirmImage, true);
    // The frame draws the window last, so the confirm marks lie over their buttons; the slot
    // grids take clicks only while their owner counts as shown (the frames say when it is).
    mainFrame->AddControl(this);
    visible = 1;
    ResetSides();
}

InterInitiateAbility::~InterInitiateAbility() {
    // The constructor added this window to its own main frame as a control. It is taken out before
    // the owned objects are deleted, so the frame no longer lists its owner while it is being
    // destroyed.
    if (mainFrame)
        mainFrame->RemoveControl(this);
    HideFrames({messageFrame, mainFrame});
    DeleteOwnedObjects();
}

// The inherited visible flag is set to 1 at construction so that the grids take clicks; whether
// the player sees anything is told by the two frames alone.
bool InterInitiateAbility::Shown() const {
    return (messageFrame && messageFrame->visible) || (mainFrame && mainFrame->visible);
}

void InterInitiateAbility::Line(int text) const {
    if (manager)
        manager->AddSysMessage(text, kColour);
}

// Translates the list ids given to CreateGrid back into the grids; an unknown id gives null, which
// callers must expect.
ListCtrl* InterInitiateAbility::Grid(int listId) const {
    switch (listId) {
        case kInitiationUpperItemsId: return upperItems;
        case kInitiationLowerItemsId: return lowerItems;
        case kInitiationUpperMoneyId: return upperMoneySlot;
        case kInitiationLowerMoneyId: return lowerMoneySlot;
        default: return nullptr;
    }
}

// Counts occupied slots, not pieces: one stack of 50 counts as 1.
int InterInitiateAbility::ItemCount(bool upper) const {
    ListCtrl* list = upper ? upperItems : lowerItems;
    int n = 0;
    for (int i = 0; i < kInitiationItemSlots; ++i)
        n += list->At(i) ? 1 : 0;
    return n;
}

int64_t InterInitiateAbility::Money(bool upper) const {
    const ItemClass* money = ItemAt(upper ? upperMoneySlot : lowerMoneySlot, 0);
    return money ? money->count : 0;
}

// The level is raised by one so that 0 can stand for a partner outside the table. A partner of
// level 35 gives 36, and an id up to 3000 that has no entry gives 1.
int InterInitiateAbility::PartnerLevelForDrops() const {
    // Only a partner the players' table holds has a level, as for the sides' order.
    return partnerId > 3000 ? 0 : PartnerLevel() + 1;
}

// Replaces the side's amount rather than adding to it, and keeps the icon's count and the text
// beside it in step. An amount of 0 shows the unit text alone, without a digit.
void InterInitiateAbility::SetMoney(bool upper, int64_t amount) {
    if (ItemClass* money = ItemAt(upper ? upperMoneySlot : lowerMoneySlot, 0))
        money->count = amount;
    char text[128];
    if (amount == 0) {
        std::snprintf(text, sizeof text, "%s", MainText(kMoneyUnitText));
    } else {
        char digits[64];
        FormatThousands(amount, digits, sizeof digits);
        std::snprintf(text, sizeof text, "%s%s", digits, MainText(kMoneyUnitText));
    }
    (upper ? upperMoneyText : lowerMoneyText)->SetText(text);
}

// Empties both sides for a new deal. The money grids are not cleared because their icons must
// survive; just their counts go to 0. The confirm flags and the checked look of buttons 113 and
// 114 are reset together, since they show the same state.
void InterInitiateAbility::ResetSides() {
    messageBox->DeleteAllMessages();
    upperItems->Clear();
    lowerItems->Clear();
    SetMoney(true, 0);
    SetMoney(false, 0);
    upperConfirm = lowerConfirm = 0;
    for (ButtonClass* b : buttons)
        if (b->id == 113 || b->id == 114)
            b->SetCheck(false);
}

void InterInitiateAbility::MarkBagItem(uint64_t id, int slot, uint8_t mark) {
    if (slot < 0 || slot > kLastBagSlot) {
        LogLine("InitiateAbility SetItemMask slot error");
        return;
    }
    // The id is compared as well as the slot, so an item that has since taken the slot is not
    // marked in place of the offered one.
    if (ItemClass* item = ItemAt(BagList, slot); item && item->itemId == id)
        item->inUseMark = mark;
}

void InterInitiateAbility::DrawConfirmMarks() {
    if (!confirmMark)
        return;
    // The marks are 32 x 17 rectangles laid exactly over buttons 113 and 114, worked out from the
    // frame's present position so that they follow a drag.
    const int x = mainFrame->x, y = mainFrame->y;
    if (lowerConfirm)
        DrawTexture(x + 195, y + 435, x + 227, y + 452, confirmMark, 255);
    if (upperConfirm)
        DrawTexture(x + 195, y + 197, x + 227, y + 214, confirmMark, 255);
}

// The windows that show the values being reset: the martial-arts window, the status window
// with its learn panel, and the macro window.
void InterInitiateAbility::CloseValueWindows() {
    CloseWindow(manager, S::kInterMugong);
    CloseWindow(manager, S::kInterStatus);
    // The learn panel reports its own shown state, separate from the status window's, so it is
    // asked about and hidden on its own. Both links may be absent.
    const auto& learnShown = MugongLinks().learnPanelShown;
    if (learnShown && learnShown())
        Run(MugongLinks().showLearnPanel, false, 0, 0);
    CloseWindow(manager, S::kInterMacro);
}

// An initiation that did not come to its end leaves no effect on the own character and no
// motion of its own.
void InterInitiateAbility::EndAbnormally() {
    Run(InitiationLinks().removeOwnEffect);
    Run(InitiationLinks().resetOwnMotion);
}

// Checks whether the initiation item may be used on the current target and, if so, opens question
// 0. It returns 0 on every path, so the result does not tell a refusal from a start. The item's
// place is stored before the checks, and itemSlot is what Send later puts into the request.
int InterInitiateAbility::CheckUseItem(int list, int bagSlot, uint64_t id) {
    itemList = list;
    itemSlot = bagSlot;
    itemId = id;
    const int map = CurrentWorldMap();
    if (map == 9001 || map == 9101 || map == 9201) {
        Line(40);
        return 0;
    }
    int index = 0;
    OBJECT* target = Target(&index);
    if (static_cast<uint32_t>(index) == kNoTarget) {
        Line(1383);
        return 0;
    }
    // A target index without an object ends the attempt with no message, unlike the refusals
    // around it.
    if (!target)
        return 0;
    if (target->objectId == OwnCharacterId()) {
        Line(2206);
        return 0;
    }
    if (target->classId != kPlayerClass) {
        Line(1381);
        return 0;
    }
    // Leftovers of an earlier deal are cleared first; the item's mark is set afterwards and stays
    // until EndInitiation wipes the marks of the whole bag.
    ResetSides();
    if (ItemClass* money = ItemAt(MoneyList, 0))
        money->inUseMark = 0;
    // Remembers that this side used the item; the upper confirm button prints its line just for
    // the initiator.
    initiator = 1;
    InitiationDealBusy = 1;
    MarkBagItem(id, bagSlot, 1);
    CloseWindow(manager, S::kInterOption);
    ShowQuestion(0, 1);
    return 0;
}

// Fills the page's text, brings the page to the front and centres the frame. The kind matters for
// page 0 alone, where it picks the text; a page other than 0, 1 or 2 is treated as page 3.
void InterInitiateAbility::ShowQuestion(int page, int kind) {
    SetSkillPreviewMode(true);
    char text[MsgTable::kTextSize] = {};
    // Text numbers for page 0 by kind. Entry 0 is a filler, because kinds outside 1..6 fall back
    // to 2315; kind 4, for example, gives 2306.
    static const int kPage0[7] = {0, 2315, 1941, 2305, 2306, 2307, 1941};
    switch (page) {
        case 0:
            std::snprintf(text, sizeof text, "\n%s\n",
                          MainText(kind >= 1 && kind <= 6 ? kPage0[kind] : 2315));
            if (kind == 4)
                CloseValueWindows();
            break;
        case 1:
            std::snprintf(text, sizeof text, "%s %s\n", partnerName, MainText(2303));
            break;
        case 2:
            std::snprintf(text, sizeof text, "%s %s\n", partnerName, MainText(2304));
            break;
        default:
            page = 3;
            std::snprintf(text, sizeof text, "%s\n", MainText(2312));
            break;
    }
    // OnButton compares this with the page each button belongs to, so it has to match the page
    // selected below.
    questionPage = page;
    questionText[page]->SetText(text);
    messageFrame->OnMessage(UiMessageKind::kSelectPage, page, 0);
    int w = 0, h = 0;
    // Page 1's picture is measured whichever page is shown, so the frame does not jump between
    // questions. On a screen 1024 wide a 300 wide picture puts x at (1024 - 300) / 2 = 362.
    UiShell().ImageFileSize(kInitiationPages[1], &w, &h);
    messageFrame->x = (UiShell().ScreenWidth() - w) / 2;
    messageFrame->y = 95;
    ShowFrame(messageFrame, true);
}

// Opens the offer view with both confirmations withdrawn and the value windows closed, so that the
// player brings them up again through the tabs.
void InterInitiateAbility::ShowMainFrame() {
    SetSkillPreviewMode(true);
    InitiationDealBusy = 1;
    upperConfirm = lowerConfirm = 0;
    CloseWindow(manager, S::kInterStatus);
    CloseWindow(manager, S::kInterMugong);
    CloseWindow(manager, S::kInterMacro);
    if (manager)
        if (auto* status = reinterpret_cast<InterWindow*>(
                manager->Query(S::kInterStatus, InterfaceQuery::kMainFrame))) {
            // The status window has just been closed, but its frame is already moved to the main
            // frame's right edge, where it will stand if it is opened.
            status->x = mainFrame->x + mainFrame->width;
            status->y = mainFrame->y;
        }
    ShowFrame(mainFrame, true);
}

// Sends one initiation command about the current target. With no target index nothing goes out.
// With an index but no object the command is changed first: 1 becomes 4, while 2, 5 and 6 become
// 7, and 3, 4 and 7 stay as they are.
void InterInitiateAbility::Send(uint32_t command) {
    int index = 0;
    OBJECT* target = Target(&index);
    if (static_cast<uint32_t>(index) == kNoTarget)
        return;
    if (!target) {
        // A vanished partner turns invitations and confirmations into withdrawals.
        command = command == 1 ? 4 : (command == 2 || command == 5 || command == 6) ? 7 : command;
    }
    // Without an object the request carries id -1 and an empty name; the name is empty too when
    // the target is not a Pinokio.
    const int id = target ? target->objectId : -1;
    const auto* player = dynamic_cast<const Pinokio*>(target);
    const char* name = player ? player->m_name : "";
    const auto b = P::InitiationRequest(command, id, name, static_cast<uint32_t>(itemSlot));
    if (ManagerMessages().send)
        ManagerMessages().send(b.data(), static_cast<int>(b.size()));
}

// Most buttons just send a request, and the frames change when the server's answer reaches
// OnAnswer. The visibility and page tests keep a button from acting for a question that is not in
// front. Button 101 is different: it ends the initiation locally without a request.
void InterInitiateAbility::OnButton(int id) {
    const bool message = messageFrame->visible != 0;
    switch (id) {
        case 100:
            if (message && questionPage == 0) {
                Send(1);
                // Marks this side as the inviter until the answer to command 1 arrives, which uses
                // the mark to choose the question page and then clears it.
                invitationSent = 1;
            }
            break;
        case 101: EndInitiation(); break;
        case 102: if (message && questionPage == 1) Send(4); break;
        case 103: if (message && questionPage == 2) Send(2); break;
        case 104: if (message && questionPage == 2) Send(3); break;
        case 105: if (message && questionPage == 3 && mainFrame->visible) Send(6); break;
        case 106: if (message && questionPage == 3) Send(7); break;
        case 108:
        case 109:
        case 110:
            OpenPreviewTab(id);
            break;
        case 112: if (mainFrame->visible) Send(7); break;
        // Both confirms hold the trade window's commands back until the next trade answer.
        case 113:
            if (mainFrame->visible) {
                // lowerConfirm is left alone here; it flips when the answer with command 5 comes
                // in.
                Send(5);
                TradeAnswerPending = 1;
            }
            break;
        case 114:
            if (mainFrame->visible) {
                TradeAnswerPending = 1;
                // This confirmation flips at once on the click, so a second click withdraws it.
                // When the lower side is already confirmed, the last question follows immediately;
                // otherwise OnAnswer opens it once the lower confirmation arrives.
                upperConfirm = upperConfirm ? 0 : 1;
                if (upperConfirm && initiator)
                    ConfirmedLine();
                if (upperConfirm && lowerConfirm)
                    ShowQuestion(3, 0);
            }
            break;
        default: break;
    }
}

// The tabs show the preview values beside the main frame: the status window (108), the macro
// window (109) and the martial-arts window (110), one at a time.
void InterInitiateAbility::OpenPreviewTab(int id) {
    using S = InterfaceWindowSlot;
    const int x = mainFrame->x + mainFrame->width, y = mainFrame->y;
    if (id == 108) {
        CloseWindow(manager, S::kInterMugong);
        CloseWindow(manager, S::kInterMacro);
        // The learn panel counts as the status window's place being taken, so the status window is
        // not opened while the panel is up.
        const auto& learnShown = MugongLinks().learnPanelShown;
        if (!(learnShown && learnShown()))
            OpenWindowAt(manager, S::kInterStatus, x, y);
        return;
    }
    CloseWindow(manager, S::kInterStatus);
    if (id == 109) {
        CloseWindow(manager, S::kInterMugong);
        OpenWindowAt(manager, S::kInterMacro, x, y);
        return;
    }
    CloseWindow(manager, S::kInterMacro);
    InterMugong* m = TheMugongWindow();
    if (!m || m->Shown())
        return;
    // The pages are filled before the window opens, so it comes up with the preview values.
    // EndInitiation fills in the own values again.
    m->FillPreviewPages();
    m->ShowPreviewNameAndPoints();
    OpenWindowAt(manager, S::kInterMugong, x, y);
}

// The partner's level from the players' table.
int InterInitiateAbility::PartnerLevel() const {
    // A partner without a table entry counts as level 0.
    const PlayerRecordEntry* e = TheCharParser().PlayerEntry(partnerId);
    return e ? e->record[CharacterLookRecord::kLevel] : 0;
}

// Only a partner the table holds (ids up to 3000) is below the own level.
bool InterInitiateAbility::PartnerBelow() const {
    // Strictly below: a partner of 49 against an own level of 50 is below, while equal levels are
    // not. The answer depends on partnerId, so it has to be taken before EndInitiation.
    return partnerId <= 3000 && PartnerLevel() < OwnCharacterInfo().level;
}

// The partner's confirmation shown as the trade's "confirmed" line.
void InterInitiateAbility::ConfirmedLine() const {
    // System messages are given by text number, so the wording is copied into a scratch entry and
    // that entry's number is passed on. ResultLine uses the same entry, and each use overwrites
    // the one before.
    char* scratch = MainTextTable().GetText(MsgTable::kScratchText2);
    std::snprintf(scratch, MsgTable::kTextSize, "%s", MainText(201));
    Line(static_cast<int>(MsgTable::kScratchText2));
}

// Brings windows, flags, sides and item marks back to their state outside an initiation, whichever
// way it ended. It sends nothing and prints nothing; callers add their own message and effects.
void InterInitiateAbility::EndInitiation() {
    // The martial-arts window shows the own values again.
    if (InterMugong* m = TheMugongWindow()) {
        if (m->Shown())
            m->Toggle();
        m->FillPages(nullptr);
        m->ShowNameAndPoints();
    }
    ShowFrame(messageFrame, false);
    CloseValueWindows();
    CloseWindow(manager, S::kInterInventory);
    SetSkillPreviewMode(false);
    // The update message sets this flag again while the main frame is visible, so it stays 0
    // because the frame is hidden in this same call.
    InitiationDealBusy = 0;
    ShowFrame(mainFrame, false);
    ResetSides();
    // From here PartnerBelow and PartnerLevel no longer describe the partner.
    partnerId = kNoPartner;
    // Every bag item and the money lose the marks the initiation gave them.
    for (int slot = 0; slot < kBagSlotTotal; ++slot)
        if (ItemClass* item = ItemAt(BagList, slot))
            item->inUseMark = 0;
    if (ItemClass* money = ItemAt(MoneyList, 0))
        money->inUseMark = 0;
    initiator = 0;
    // No question button belongs to page -1, so a late click on one of them sends nothing.
    questionPage = -1;
}

// Overwrites every shortcut record with an empty one and then rebuilds the quick slots on screen,
// which would otherwise still show the old entries. Without a table just the rebuild is done.
void InterInitiateAbility::ClearQuickSlots() {
    if (ShortcutRecord* table = ShortcutTable())
        for (int i = 0; i < kShortcutCount; ++i)
            table[i] = ShortcutRecord{};
    RebuildHudQuickSlots();
}

void InterInitiateAbility::ResultLine(int32_t result, uint32_t time) {
    const InitiationResult& r = InitiationResultOf(result);
    // The voice is played before the text is looked at, so a missing text or manager does not
    // silence it.
    if (r.voice >= 0)
        Run(InitiationLinks().voice, static_cast<int>(r.voice));
    if (r.text < 0 || !manager)
        return;
    if (result == -24 || result == -25) {
        // The time field is local seconds: its date and time fill the text's format.
        const std::time_t t = static_cast<std::time_t>(time);
        std::tm local{};
        localtime_r(&t, &local);
        // The C library counts years from 1900 and months from 0, hence the additions: a tm_year
        // of 124 and a tm_mon of 0 become 2024 and 1.
        const TraceArg args[5] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                  local.tm_hour, local.tm_min};
        char out[MsgTable::kTextSize] = {};
        FormatTraceText(MainText(r.text), args, 5, out, sizeof out);
        // The finished line is passed as an argument of "%s" and not as the format, so a percent
        // sign in it is not interpreted a second time.
        safe_sprintf(MainTextTable().GetText(MsgTable::kScratchText2),
                     static_cast<int>(MsgTable::kTextSize), "%s", out);
        manager->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), kColour);
        return;
    }
    Line(r.text);
}

// Moves the initiation on according to the server's answer. An answer that cannot be read changes
// nothing. A result below 1 ends the initiation whatever its command; otherwise the command
// selects the step.
void InterInitiateAbility::OnAnswer(const uint8_t* p, int length) {
    const auto a = P::ReadInitiationAnswer(p, length);
    if (!a)
        return;
    // Stored before anything else because the level comparison and the question texts below read
    // the partner from these fields.
    partnerId = a->partnerId;
    std::snprintf(partnerName, sizeof partnerName, "%s", a->partnerName);
    if (a->result < 1) {
        EndInitiation();
        ResultLine(a->result, a->time);
        EndAbnormally();
        return;
    }
    Run(InitiationLinks().closeCoupleStatus);
    switch (a->command) {
        case 1:
            // The main frame is put in place now but stays hidden until command 2 arrives.
            mainFrame->x = 10;
            mainFrame->y = 60;
            InitiationDealBusy = 1;
            SetSkillPreviewMode(true);
            AnnounceChangesFlag = 1;
            SendGameOptionsRequest();
            // The higher-levelled player's side is the upper one: the own character when the
            // partner is below it, else the partner (and both target each other afresh).
            if (PartnerBelow()) {
                TargetById(OwnCharacter(), partnerId);
                upperItems->Clear();
                lowerItems->Clear();
                // These names are more than display: OnOffer compares the upper one with the own
                // name to find out whose money belongs in which slot.
                upperName->SetText(OwnCharacterInfo().name);
                lowerName->SetText(partnerName);
            } else {
                ResetSides();
                TargetById(OwnCharacter(), partnerId);
                TargetById(FindObjectByIdAndClass(static_cast<int32_t>(partnerId), kPlayerClass),
                           static_cast<uint32_t>(OwnCharacterId()));
                upperName->SetText(partnerName);
                lowerName->SetText(OwnCharacterInfo().name);
            }
            // The inviter gets page 1, which can just be cancelled, and the invited player page 2,
            // which can be accepted or refused. The mark is then used up, so that the next
            // invitation starts without it.
            ShowQuestion(invitationSent ? 1 : 2, 0);
            invitationSent = 0;
            break;
        case 2:
            ShowFrame(messageFrame, false);
            ShowMainFrame();
            break;
        case 3:
            Line(2305);
            EndInitiation();
            EndAbnormally();
            break;
        case 4:
            Line(2306);
            EndInitiation();
            EndAbnormally();
            break;
        case 5: {
            // Each answer flips the state, so the second one takes the confirmation back and the
            // third gives it again.
            lowerConfirm = lowerConfirm ? 0 : 1;
            // Above the partner, the own side marks the partner's confirm button instead.
            const bool above = PartnerBelow();
            ButtonClass* lowerButton = nullptr;
            for (ButtonClass* b : buttons)
                if (b->id == 113)
                    lowerButton = b;
            // With the partner below, the button shows both confirming and withdrawing. Otherwise
            // a confirmation prints a line and a withdrawal shows nothing of its own.
            if (lowerConfirm && above)
                lowerButton->SetCheck(true);
            else if (lowerConfirm)
                ConfirmedLine();
            else if (above)
                lowerButton->SetCheck(false);
            if (upperConfirm && lowerConfirm)
                ShowQuestion(3, 0);
            break;
        }
        case 6: {
            CloseValueWindows();
            InitiationCompleted = 1;
            ClearQuickSlots();
            // The partner is forgotten by the ending: his level is read first.
            const bool resetSteps = PartnerBelow();
            EndInitiation();
            Line(2313);
            AnnounceChangesFlag = 0;
            // The hook is optional. It is told whether the partner was the lower-levelled one, as
            // worked out before the ending.
            if (const auto& reset = ManagerMessages().abilityReset)
                reset(resetSteps);
            break;
        }
        case 7:
            // A cancelled initiation keeps the quick slots and their records: nothing changed.
            EndInitiation();
            Line(2306);
            // The own effect is removed but the motion is left as it is, which is why
            // EndAbnormally is not used here.
            Run(InitiationLinks().removeOwnEffect);
            InitiationCompleted = 0;
            break;
        default:
            break;
    }
}

// Handles the server's reply to an offered item or amount. Replies of a kind other than 1 are
// ignored; the results listed here give a message, 17 also ends the initiation, and just result 1
// goes on to place something.
void InterInitiateAbility::OnOffer(const uint8_t* p, int length) {
    const auto o = P::ReadOffer(p, length);
    if (!o || o->kind != 1)
        return;
    static const struct {
        int result, text, voice;
    } kTexts[] = {{11, 205, 14}, {12, 127, 15}, {13, 381, -1}, {14, 206, -1}, {15, 380, -1},
                  {18, 190, -1}, {20, 1606, -1}, {21, 1605, -1}};
    for (const auto& e : kTexts)
        if (e.result == o->result) {
            Line(e.text);
            if (e.voice >= 0)
                Run(InitiationLinks().voice, e.voice);
        }
    if (o->result == 16) {
        Line(375);
        Line(378);
    }
    if (o->result == 17) {
        Line(815);
        EndInitiation();
        EndAbnormally();
    }
    if (o->result != 1)
        return;
    const bool money = o->itemId == kMoneyItemId;
    // The limits are checked before the source is marked, so an offer over the limit leaves the
    // bag and both sides as they were.
    if (money && o->amount > static_cast<uint64_t>(kInitiationMoneyLimit)) {
        Line(378);
        return;
    }
    if (!money && o->amount > kInitiationCountLimit) {
        Line(377);
        return;
    }
    MarkOfferSource(o->itemId, o->serial);
    if (money) {
        // The sender named in the upper name text fills the upper slot, the other the lower.
        if (partnerId < 3001) {
            const bool ownSender = o->senderId == OwnCharacterId();
            const bool ownUpper = std::strcmp(upperName->GetText(), OwnCharacterInfo().name) == 0;
            // The amount goes to the upper slot when both answers agree. An own offer with the own
            // name on top gives true == true, the upper slot; a partner's offer with the partner
            // on top gives false == false, also the upper slot; a mixed case gives the lower one.
            SetMoney(ownSender == ownUpper, static_cast<int64_t>(o->amount));
            Run(InitiationLinks().itemSound, kMoneyItemId);
        }
        return;
    }
    // Finds the first empty lower slot; -1 means that the grid is full, and then text 380 is shown
    // and nothing is placed.
    int free = -1;
    for (int i = 0; i < kInitiationItemSlots && free < 0; ++i)
        if (!lowerItems->At(i))
            free = i;
    if (free < 0) {
        Line(380);
        return;
    }
    ItemClass* item = ItemClass::ItemClassFromId(o->itemId, o->serial,
                                                 static_cast<int64_t>(o->amount),
                                                 static_cast<uint16_t>(free));
    if (!item)
        return;
    // The same option bytes have two layouts: an eight-byte value at 0 with a four-byte kind at 8
    // for this item, or a row of four-byte codes for the others, where code 2 is read from byte 8.
    if (o->itemId == kStoredValueItem) {
        // The stored-value item carries its value where others carry options.
        item->SetShopMask(packet_fields::U64(o->options, 0));
        item->priceKind = packet_fields::U32(o->options, 8);
    } else {
        int32_t codes[kItemOptionSlots] = {};
        for (int i = 0; i < kItemOptionSlots; ++i)
            codes[i] = packet_fields::S32(o->options, 4 * i);
        const ItemExtraInfo limit = ItemExtraInfo::FromBytes(o->timeLimit, 36);
        item->SetOption(codes, &limit);
    }
    item->SetExpireTime(static_cast<int32_t>(o->expiry));
    // An icon that the grid refuses still belongs to this method, so it is deleted here.
    if (!lowerItems->InsertSlot(item, free)) {
        delete item;
        return;
    }
    LogLine("initiation offer placed : item %llu count %llu",
            static_cast<unsigned long long>(o->itemId), static_cast<unsigned long long>(o->amount));
    Run(InitiationLinks().itemSound, o->itemId);
}

void InterInitiateAbility::OnPacket(const uint8_t* p, int length) {
    // Packets under 6 bytes are dropped before the opcode is read.
    if (!p || length < 6)
        return;
    switch (P::Opcode(p)) {
        case P::kInitiationAnswer: OnAnswer(p, length); break;
        case P::kOffer: OnOffer(p, length); break;
        default: break;
    }
}

// The window shown beside the main frame follows it; the main frame moves left so that both
// fit the screen.
void InterInitiateAbility::PlaceBeside() {
    InterWindow* beside = nullptr;
    const auto& learnShown = MugongLinks().learnPanelShown;
    // The first shown window wins, in the order status or learn panel, martial arts, macro. The
    // learn panel's branch uses the manager without a test of its own, so callers check it first.
    if (WindowShown(manager, S::kInterStatus) || (learnShown && learnShown()))
        beside = reinterpret_cast<InterWindow*>(manager->Query(S::kInterStatus, InterfaceQuery::kMainFrame));
    else if (WindowShown(manager, S::kInterMugong))
        beside = reinterpret_cast<InterWindow*>(manager->Query(S::kInterMugong, InterfaceQuery::kMainFrame));
    else if (WindowShown(manager, S::kInterMacro))
        beside = reinterpret_cast<InterWindow*>(manager->Query(S::kInterMacro, InterfaceQuery::kMainFrame));
    if (!beside)
        return;
    const int screen = UiShell().ScreenWidth();
    // With a screen of 1024, a main frame 262 wide at x 600 and a neighbour of 300, the sum 1162
    // is too wide. The main frame moves to 1024 - 262 - 300 = 462 and the neighbour stands at 724.
    // If both cannot fit, the main frame stops at 0 and the neighbour runs over the right edge.
    if (mainFrame->x + mainFrame->width + beside->width > screen)
        mainFrame->x = std::max(0, screen - mainFrame->width - beside->width);
    beside->x = mainFrame->x + mainFrame->width;
    beside->y = mainFrame->y;
}

// Entry point for drawing, updates, clicks and server packets. It returns 1 for every message,
// handled or not.
intptr_t InterInitiateAbility::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == 1 && mainFrame->visible)
                DrawConfirmMarks();
            break;
        case UiMessageKind::kHeld:
            // The main frame's drag keeps the window beside it on the screen too.
            if (param == 120 && mainFrame->visible && mainFrame->dragging && manager)
                PlaceBeside();
            break;
        case UiMessageKind::kUpdate:
            if (mainFrame->visible) {
                // Renewed on each update, so the deal stays marked as busy for as long as the main
                // frame is visible.
                InitiationDealBusy = 1;
                if (manager)
                    PlaceBeside();
            }
            break;
        case ObjectMessageKind::kServerPacket:
            // The message carries just the packet's address; its length is asked for separately,
            // so the packet has to be handled while it is still the one being received.
            if (extra == 1 && param)
                OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            break;
        case 1072:
            if (param == 1 && mainFrame->visible)
                Send(7);
            break;
        case ObjectMessageKind::kScreenSizeChanged: {
            int w = 0, h = 0;
            UiShell().ImageFileSize(kInitiationPages[1], &w, &h);
            // The question frame alone is centred again here. When a window stands beside the main
            // frame, the next update fits the two to the new width through PlaceBeside.
            messageFrame->x = (UiShell().ScreenWidth() - w) / 2;
            messageFrame->y = 95;
            break;
        }
        default:
            break;
    }
    return 1;
}

CLIENT_LINK_TABLE(InitiationWindowLinkSet, InitiationLinks(), voice, itemSound, removeOwnEffect,
                  resetOwnMotion, closeCoupleStatus);
