/*
 * Runs a trade between two players, from the invitation to both confirmations. Clicks only send
 * commands; the frames open, fill and close when the server's answers reach OnTradeAnswer and
 * OnTradeItemAnswer. TradeAnswerPending holds back further commands from SendCommand until an
 * answer clears it, and WindowBusyFlag stays set while a request or a trade is on screen.
 * Throughout, index 0 or false is the partner and 1 or true the player. Closing the trade frame
 * through Show is what empties the grids, the money and the bag marks.
 */
#include "windows/items/InterExchange.h"

#include <cstdio>
#include <cstring>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "net/PacketDispatcher.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceTexture.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/BoxMessage.h"
#include "ui/controls/InterMsgBox.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ExitWindowLinks.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "framework/LinkTables.h"

const char* const kTradeFrameImage = "..\\datas\\interface\\DATA\\exchannge_box.bmp";
const char* const kTradeRequestImages[2] = {"..\\datas\\interface\\data\\msg_box_brown_cancel.bmp",
                                            "..\\datas\\interface\\data\\msg_box_brown.bmp"};
const char* const kTradeStampImage = "..\\datas\\interface\\DATA\\exchannge_btn_ok.bmp";

// Follows the trade frame: Show sets it on opening and clears it on closing.
uint8_t TradeWindowOpen = 0;
// A second name for TradeRequestPending, so a write through either is seen through both. This
// window only clears it.
uint8_t& TradeInvitePending = TradeRequestPending;
// 1 from the sending of a command until the next trade answer; SendCommand drops what comes in
// between.
uint8_t TradeAnswerPending = 0;
// These five point into the living window's own controls; its constructor sets them and its
// destructor nulls them.
ListCtrl* TradeOwnItemList = nullptr;
ListCtrl* TradePartnerItemList = nullptr;
ListCtrl* TradeOwnMoneyList = nullptr;
ListCtrl* TradePartnerMoneyList = nullptr;
BoxMessage* TradeChatBox = nullptr;

namespace {

constexpr int kKeyClass = 120;
constexpr int kSelectPageMessage = 1071;
constexpr int kCloseImageButton = 99;
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kCollateImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kWebCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr int kMoneyUnitText = 186;
constexpr int kNoGuildText = 1116;
// The top of each half in the frame. The halves are 238 apart, a distance that the grids and the
// stamps keep as well.
constexpr int kHalfBaseY[2] = {68, 306};  // partner, own
constexpr int kListIds[2][2] = {{kTradePartnerItemListId, kTradePartnerMoneyListId},
                                {kTradeOwnItemListId, kTradeOwnMoneyListId}};

using linktables::Run;

// A link that was not set counts as no reset mode. OnServerPacket ignores trade packets while this
// is true.
bool ResetMode() {
    const auto& mode = InterfaceWorld().abilityResetMode;
    return mode && mode();
}

int Centred(int screen, int size) {
    return (screen - size) / 2;
}

// The box is given the addresses of the frame's x and y, not their values, so the frame must
// outlive it.
TextBox* AddTextBox(InterWindow* frame, OBJECT* owner, int x, int y, int w, int h, uint32_t align) {
    auto* t = new TextBox(x, y, align, w, h, owner);
    t->LinkParent(&frame->x, &frame->y);
    frame->AddControlToPage(0, t);
    return t;
}

// One shared text entry. AddSysMessage is passed the entry's id instead of a text, so the line has
// to be written here right before each call.
char* Scratch() {
    return MainTextTable().GetText(MsgTable::kScratchText2);
}

// The 154 results that post a line; 17 also ends the trade.
struct ItemResult {
    uint32_t result;
    int text;
    // 0 plays no voice.
    int voice;
};
constexpr ItemResult kItemResults[] = {
    {11, 205, 14}, {12, 127, 15}, {13, 381, 0},  {14, 206, 0},  {15, 380, 0},
    {16, 378, 0},  {17, 815, 0},  {18, 190, 0},  {20, 1606, 0}, {21, 1605, 0},
    {22, 2480, 0}, {23, 3593, 0}, {24, 3759, 0},
};

}  // namespace

TradeWindowLinkSet& TradeWindowLinks() {
    // Made on the first call, so it can be used even during static initialisation, whatever the
    // order of the source files.
    static TradeWindowLinkSet links;
    return links;
}

// Builds the request box, the confirm box and the trade frame once. Later trades reuse them, so
// Show has to reset what a trade leaves behind.
InterExchange::InterExchange(OBJECT* manager) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(kInterBaseLayer);
    owner = manager;
    manager_ = manager;
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();

    int h = 0;
    int w = ImageWidth(kTradeRequestImages[1], &h);
    requestBox = new InterWindow(Centred(sw, w), Centred(sh, h), kTradeRequestImages, 2, this);
    requestBox->ShowCloseButton(false);
    requestBox->SetDragBar(false);
    requestBox->SetBackFill(false);
    requestBox->visible = 0;
    UiShell().AddKeyHandler(kKeyClass, requestBox);
    // Page 0 is what the inviting player sees, page 1 what the invited one sees; OnTradeAnswer
    // fills in the text and selects the page.
    for (int page = 0; page < 2; ++page) {
        pageText_[page] = new InterSTATIC(5, 50, 5, 287, 114, this, true, 1);
        pageText_[page]->LinkParent(&requestBox->x, &requestBox->y);
        requestBox->AddControlToPage(page, pageText_[page]);
    }
    // Id 95 withdraws an invitation and counts only on page 0; 96 accepts and 97 declines, and
    // both count only on page 1. The close pictures share the id of the refusing button on their
    // page.
    CreateSizedButton(this, requestBox, 126, 167, kCancelImage, 95);
    CreateSizedButton(this, requestBox, 278, 2, kWebCloseImage, 95);
    CreateSizedButton(this, requestBox, 94, 167, kCollateImage, 96, {1});
    CreateSizedButton(this, requestBox, 157, 167, kCancelImage, 97, {1});
    CreateSizedButton(this, requestBox, 278, 3, kWebCloseImage, 97, {1});

    char question[256];
    std::snprintf(question, sizeof question, "%s\n%s\n%s\n", MainText(4210), MainText(4211),
                  MainText(4212));
    // Pressing the trade's OK only raises this question; the confirm command goes out from
    // OnConfirmBoxAnswer.
    confirmBox = new InterMsgBox(this, question, MainText(4243), 2, MsgBoxBitmap(2));
    confirmBox->SetTitleColor(255, 0, 255, 255);
    confirmBox->SetTitlePos(40, 4);

    w = ImageWidth(kTradeFrameImage, &h);
    tradeFrame = new InterWindow(Centred(sw, w), Centred(sh, h), kTradeFrameImage, this, false);
    tradeFrame->SetBackFill(false);
    // Centred by its picture's size; drawn at its texture's power-of-two height it would hang
    // below its controls over the chat's lines.
    tradeFrame->SetBackgroundAtFrameSize(true);
    tradeFrame->visible = 0;
    tradeFrame->SetTitle(InterfaceTextTable().GetText(8), false);
    UiShell().AddKeyHandler(kKeyClass, tradeFrame);
    // The picture of the OK button is loaded a second time as the stamp that marks a confirmed
    // half.
    stamp_ = UiShell().LoadInterfaceTexture(kTradeStampImage, true);
    CreateSizedButton(this, tradeFrame, 194, 424, kTradeStampImage, 98);
    CreateSizedButton(this, tradeFrame, 225, 4, kWebCloseImage, kCloseImageButton);

    char zero[64];
    std::snprintf(zero, sizeof zero, "0%s", MainText(kMoneyUnitText));
    for (int side = 0; side < 2; ++side) {
        // The other offsets build on this: the player's half starts at 306, so the name sits at
        // 286 and the money at 425.
        const int y = kHalfBaseY[side];
        name_[side] = AddTextBox(tradeFrame, this, 68, y - 20, 120, 13, 1);
        guild_[side] = AddTextBox(tradeFrame, this, 31, y, 129, 15, 5);
        title_[side] = AddTextBox(tradeFrame, this, 163, y, 63, 15, 5);
        money_[side] = AddTextBox(tradeFrame, this, 63, y + 119, 124, 15, 6);
        money_[side]->SetText(zero);
        int32_t xy[2 * kTradeSlots];
        for (int i = 0; i < kTradeSlots; ++i) {
            // Six cells to a row, 33 apart: cell 7 of the partner's grid lies at x 29 + 33 = 62
            // and y 85 + 33 = 118.
            xy[2 * i] = 29 + 33 * (i % 6);
            xy[2 * i + 1] = (side == 0 ? 85 : 323) + 33 * (i / 6);
        }
        items_[side] = CreateGrid(this, tradeFrame, kListIds[side][0], 0, kTradeSlots, xy);
        const int32_t moneyXy[2] = {31, side == 0 ? 187 : 415};
        moneyList_[side] = CreateGrid(this, tradeFrame, kListIds[side][1], 0, 1, moneyXy);
        // The money item stays in its one-cell grid for the life of the window; a trade changes
        // only its count, and closing sets it back to 0.
        if (ItemClass* money = ItemClass::ItemClassFromId(kMoneyItemId, 0, 0, 0))
            moneyList_[side]->InsertSlot(money, 0);
    }
    // Counted items go in through the slot grid's count box.
    items_[1]->CreateCountInputBox(600, 300);
    items_[1]->CreateTotalInputBox();
    TradePartnerItemList = items_[0];
    TradeOwnItemList = items_[1];
    TradePartnerMoneyList = moneyList_[0];
    TradeOwnMoneyList = moneyList_[1];

    // Reckoned from the bottom up, so the box ends at y 276 however many lines it has.
    TradeChatBox = new BoxMessage(20, 276 - kTradeChatLines * kBoxMessageLineHeight, 190,
                                  kTradeChatLines, false, this);
    TradeChatBox->LinkParent(&tradeFrame->x, &tradeFrame->y);
    tradeFrame->AddControlToPage(0, TradeChatBox);

    // Makes the window a control of its own frame; the destructor has to take it out again.
    tradeFrame->AddControlToPage(0, this);
    UiShell().AddKeyHandler(kKeyClass, this);
    // The slot grids take clicks only while their owner counts as shown; the frames say when
    // the window is.
    visible = 1;
    TradeWindowOpen = 0;
    TradeInvitePending = 0;
    TradeAnswerPending = 0;
}

InterExchange::~InterExchange() {
    // Only if the globals still point at this window's grids. Should another window have been
    // built since, its lists stay in place.
    if (TradeOwnItemList == items_[1]) {
        TradeOwnItemList = TradePartnerItemList = nullptr;
        TradeOwnMoneyList = TradePartnerMoneyList = nullptr;
        TradeChatBox = nullptr;
    }
    // Otherwise the frame would go on holding a pointer to the object being destroyed.
    if (tradeFrame)
        tradeFrame->RemoveControlFromPage(0, this);
    HideFrames({requestBox, tradeFrame});
    TradeWindowOpen = 0;
    DeleteOwnedObjects();
}

bool InterExchange::RequestShown() const {
    return requestBox && requestBox->visible;
}
bool InterExchange::TradeShown() const {
    return tradeFrame && tradeFrame->visible;
}
int InterExchange::RequestPage() const {
    return page_;
}
bool InterExchange::ConfirmBoxShown() const {
    return confirmBox && confirmBox->IsShown();
}
// A page other than 0 or 1 gives an empty string instead of reading past the array.
const char* InterExchange::PageText(int page) const {
    return page >= 0 && page < 2 ? pageText_[page]->GetText() : "";
}
// The flag serves as the index: false reads the partner's half, true the player's.
const char* InterExchange::Name(bool own) const {
    return name_[own]->GetText();
}
const char* InterExchange::Guild(bool own) const {
    return guild_[own]->GetText();
}
const char* InterExchange::ClassTitle(bool own) const {
    return title_[own]->GetText();
}
const char* InterExchange::MoneyText(bool own) const {
    return money_[own]->GetText();
}

// Writes the line into the shared scratch entry and posts that entry's id; without a manager only
// the entry changes.
void InterExchange::Post(int text) {
    std::snprintf(Scratch(), 512, "%s", MainText(text));
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
}

void InterExchange::PostNamed(const char* name, int text) {
    std::snprintf(Scratch(), 512, "%s %s", name, MainText(text));
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
}

// Sends even while an answer is outstanding, for replies that must not be lost, such as an
// automatic decline.
void InterExchange::SendCommandNow(uint32_t command) {
    TradePacket t;
    t.command = command;
    const auto b = t.Bytes();
    SendToServer(b.data(), kTradePacketSize);
    TradeAnswerPending = 1;
}

void InterExchange::SendCommand(uint32_t command) {
    // The command is dropped, not queued, so a double click sends it once.
    if (TradeAnswerPending == 1)
        return;
    SendCommandNow(command);
}

// Only tells the server. The frames stay up until its answer closes them through OnTradeAnswer.
void InterExchange::CloseForShop() {
    if (TradeShown())
        SendCommandNow(TradeCommand::kCancel);
    // Page 0 is the player's own invitation, which is withdrawn; page 1 is somebody else's, which
    // is declined.
    if (RequestShown())
        SendCommandNow(page_ == 0 ? TradeCommand::kWithdraw : TradeCommand::kDecline);
}

void InterExchange::ClearLists() {
    // The money grids are left out: their item has to survive for the next trade, and Show zeroes
    // its count instead.
    for (ListCtrl* list : items_)
        list->Clear();
}

ItemClass* InterExchange::MoneyItem(bool own) const {
    return ItemAt(moneyList_[own], 0);
}

void InterExchange::SetMoneyText(bool own, const char* amount) {
    char text[128];
    std::snprintf(text, sizeof text, "%s%s", amount, MainText(kMoneyUnitText));
    money_[own]->SetText(text);
}

// Sweeps the whole bag and not just the offered items, so marks of other uses go too, except on
// kTradeKeptMarkItemId.
void InterExchange::ClearMarks() {
    for (int slot = 0; slot < kBagSlotTotal; ++slot)
        if (ItemClass* item = ItemAt(BagList, slot))
            if (item->itemId != kTradeKeptMarkItemId)
                item->inUseMark = 0;
    if (ItemClass* money = ItemAt(MoneyList, 0))
        money->inUseMark = 0;
}

// Part 0 is the request box, any other part the trade frame. A call that changes nothing returns
// at once, so the resetting below runs once per opening or closing.
void InterExchange::Show(int part, bool show) {
    if (part == 0) {
        if (RequestShown() == show)
            return;
        ShowFrame(requestBox, show);
        return;
    }
    if (TradeShown() == show)
        return;
    if (show) {
        TradeWindowOpen = 1;
        ShowFrame(tradeFrame, true);
        WindowBusyFlag = 1;
        // Each trade starts with empty grids and neither side confirmed, whatever the last one
        // left.
        ClearLists();
        partnerConfirmed = ownConfirmed = 0;
        Run(TradeWindowLinks().openInventory);
        LogLine("trade frame shown");
        return;
    }
    TradeWindowOpen = 0;
    ShowFrame(tradeFrame, false);
    WindowBusyFlag = 0;
    ClearLists();
    TradeChatBox->DeleteAllMessages();
    // Gives the offered bag items free again, whether the trade was completed or cancelled.
    ClearMarks();
    for (int side = 0; side < 2; ++side) {
        if (ItemClass* money = MoneyItem(side != 0))
            money->count = 0;
        SetMoneyText(side != 0, "0");
    }
}

// The result pass of 152: the line, the voice and the closing of the listed results. False
// when the answer goes no further than this pass.
bool InterExchange::ResultPass(uint32_t result, uint32_t command) {
    switch (result) {
        case 11:
            Post(187);
            Show(0, false);
            Show(1, false);
            // Cleared by hand because Show(0, false) does not touch the flag, and Show(1, false)
            // returns early if only the request box was up.
            WindowBusyFlag = 0;
            break;
        case 12:
            Post(188);
            Run(TradeWindowLinks().voice, 11);
            break;
        case 13:
            Post(189);
            break;
        case 14:
            Post(190);
            break;
        case 15:
            Post(191);
            break;
        case 16:
            Post(1157);
            break;
        case 18:
            Post(1243);
            Show(1, false);
            WindowBusyFlag = 0;
            break;
        case 19:
            Post(1242);
            Show(1, false);
            WindowBusyFlag = 0;
            break;
        case 21:
            // Only an answer to the confirm command is settled here; for other commands the result
            // goes on to OnTradeAnswer's own cases.
            if (command != TradeCommand::kConfirm)
                break;
            Post(1605);
            return false;
        case 22:
            Post(4254);
            break;
        case 23:
            Post(4253);
            break;
        default:
            break;
    }
    return true;
}

// First the common results, then the command's own case. There a command counts as carried out
// only if the result equals the command, so other results change nothing further; the automatic
// decline of an invitation comes before that test.
void InterExchange::OnTradeAnswer(const TradePacket& t) {
    LogLine("trade answer : command %u result %u from %u", t.command, t.result, t.id);
    // Cleared before anything else, because the automatic decline below sets it again when it
    // sends.
    TradeAnswerPending = 0;
    TradeInvitePending = 0;
    if (!ResultPass(t.result, t.command))
        return;
    const bool own = t.id == OwnCharacterId();
    switch (t.command) {
        case TradeCommand::kInvite: {
            // The option turns away the invitations of others, never the player's own; a camera
            // close-up declines both.
            const bool refused = !Options().bAcceptTrade && !own;
            const auto& closeUp = TradeWindowLinks().cameraCloseUp;
            if (refused || (closeUp && closeUp())) {
                SendCommandNow(TradeCommand::kDecline);
                return;
            }
            if (t.result != TradeCommand::kInvite)
                return;
            Show(0, true);
            WindowBusyFlag = 1;
            // Kept so that a later withdrawal can be told by who had invited.
            inviterId = t.id;
            char text[512];
            if (own) {
                std::snprintf(text, sizeof text, "%s\n", MainText(193));
                Run(TradeWindowLinks().voice, 12);
                page_ = 0;
            } else {
                std::snprintf(text, sizeof text, "%s %s\n%s\n", t.name, MainText(194),
                              MainText(195));
                Run(TradeWindowLinks().voice, 13);
                page_ = 1;
            }
            // page_ is already set, as it picks the text box here and later decides which buttons
            // OnMessage obeys.
            pageText_[page_]->SetText(text, false);
            requestBox->OnMessage(kSelectPageMessage, page_, 0);
            return;
        }
        case TradeCommand::kAccept: {
            if (t.result != TradeCommand::kAccept)
                return;
            Show(0, false);
            // The packet names the partner whichever side accepted, so own selects only the
            // wording here.
            PostNamed(t.name, own ? 197 : 196);
            const CharacterInfo& me = OwnCharacterInfo();
            name_[1]->SetText(me.name);
            guild_[1]->SetText(me.guildName[0] ? me.guildName : MainText(kNoGuildText));
            title_[1]->SetText(me.title);
            name_[0]->SetText(t.name);
            guild_[0]->SetText(t.guild[0] ? t.guild : MainText(kNoGuildText));
            char title[64] = {}, label1[8] = {}, label2[8] = {};
            IFManager::GetClassTitle(t.side, t.job, t.grade, title, sizeof title, label1, label2,
                                     false);
            title_[0]->SetText(title[0] ? title : "");
            // Comes last, so both halves already carry their names when the frame appears.
            Show(1, true);
            return;
        }
        case TradeCommand::kDecline:
            if (t.result != TradeCommand::kDecline)
                return;
            Show(0, false);
            if (own)
                Post(199);
            else
                PostNamed(t.name, 198);
            WindowBusyFlag = 0;
            return;
        case TradeCommand::kWithdraw:
            if (t.result != TradeCommand::kWithdraw)
                return;
            confirmBox->Show(false);
            Show(0, false);
            // The inviter's id chooses the line: a withdrawal by the inviter gets the plain text,
            // another id the one with a name.
            if (t.id == inviterId)
                Post(199);
            else
                PostNamed(t.name, 200);
            Run(TradeWindowLinks().resetCursor);
            WindowBusyFlag = 0;
            return;
        case TradeCommand::kConfirm:
            if (t.result != TradeCommand::kConfirm)
                return;
            if (own) {
                ownConfirmed = 1;
                Post(201);
            } else {
                partnerConfirmed = 1;
                PostNamed(t.name, 202);
            }
            // The confirmations may come in either order. The first only sets its stamp, the
            // second closes the trade.
            if (ownConfirmed && partnerConfirmed) {
                Show(0, false);
                Show(1, false);
                WindowBusyFlag = 0;
            }
            return;
        case TradeCommand::kCancel:
            if (t.result != TradeCommand::kCancel)
                return;
            Show(0, false);
            Show(1, false);
            confirmBox->Show(false);
            if (own) {
                Post(203);
                // Counterpart of the +1 taken at kWindDownMessage: once the player's own cancel is
                // answered, the hold is given back and the wind-down reported as done.
                Run(TradeWindowLinks().exitHold, -1);
                BroadcastObjectMessage(kWoundDownMessage, 1, 0);
            } else {
                PostNamed(t.name, 204);
            }
            WindowBusyFlag = 0;
            Run(TradeWindowLinks().resetCursor);
            return;
        default:
            return;
    }
}

// Handles the placing of one item or of money. Only result 1 changes the grids; the results in
// kItemResults post their line, and 17 closes the trade too.
void InterExchange::OnTradeItemAnswer(const TradeItemAnswer& a) {
    if (a.command != 1)
        return;
    for (const ItemResult& r : kItemResults)
        if (r.result == a.result) {
            Post(r.text);
            if (r.voice)
                Run(TradeWindowLinks().voice, r.voice);
            if (r.result == 17) {
                Show(1, false);
                WindowBusyFlag = 0;
            }
        }
    if (a.result != 1)
        return;
    const bool own = a.id == OwnCharacterId();
    const bool money = a.itemId == kMoneyItemId;
    // The limits are checked for the player's own offers only, and a count equal to the limit
    // still passes. The source is marked after the checks, so an offer refused here stays
    // unmarked.
    if (own) {
        if (money && a.count > kTradeMoneyLimit) {
            Post(378);
            return;
        }
        if (!money && a.count > kTradeCountLimit) {
            Post(377);
            return;
        }
        MarkOfferSource(a.itemId, a.serial);
    }
    if (money) {
        if (ItemClass* m = MoneyItem(own))
            m->count = a.count;
        char amount[64];
        FormatThousands(a.count, amount, sizeof amount);
        SetMoneyText(own, amount);
    } else {
        ListCtrl* list = items_[own];
        int free = -1;
        // Stops at the first empty cell: with cells 0 and 1 taken, free becomes 2. It stays -1
        // when the grid is full.
        for (int i = 0; i < kTradeSlots && free < 0; ++i)
            if (!list->At(i))
                free = i;
        if (free < 0) {
            Post(380);
            return;
        }
        ItemClass* item =
            ItemClass::ItemClassFromId(a.itemId, a.serial, a.count, static_cast<uint16_t>(free));
        if (!item)
            return;
        const ItemExtraInfo limit = ItemExtraInfo::FromBytes(a.timeLimit, sizeof a.timeLimit);
        item->SetOption(a.options, &limit);
        item->SetExpireTime(a.expiry);
        // A failed insert leaves the item with this method, which therefore has to delete it.
        if (!list->InsertSlot(item, free)) {
            delete item;
            return;
        }
        LogLine("trade placed : %s item %llu count %lld", own ? "own" : "partner",
                static_cast<unsigned long long>(a.itemId), static_cast<long long>(a.count));
    }
    Run(TradeWindowLinks().itemSound, a.itemId);
}

void InterExchange::OnConfirmBoxAnswer(intptr_t box, intptr_t answer) {
    // Other message boxes answer with the same message kind, so the box is matched by its
    // slotIndex.
    if (box != confirmBox->slotIndex)
        return;
    // Answer 0 is the agreeing one. The trade may have closed or been confirmed while the question
    // stood open, so both are checked again.
    if (answer == 0 && !ownConfirmed && TradeShown())
        SendCommand(TradeCommand::kConfirm);
}

// The opcode sits in bytes 2 and 3, low byte first. A packet whose Read fails is dropped without a
// trace in the window.
void InterExchange::OnServerPacket(const uint8_t* p, int length) {
    if (ResetMode() || !p || length < 6)
        return;
    const uint16_t opcode = static_cast<uint16_t>(p[2] | p[3] << 8);
    if (opcode == kTradeAnswerOpcode) {
        TradePacket t;
        if (TradePacket::Read(p, length, &t))
            OnTradeAnswer(t);
    } else if (opcode == kTradeItemAnswerOpcode) {
        TradeItemAnswer a;
        if (TradeItemAnswer::Read(p, length, &a))
            OnTradeItemAnswer(a);
    }
}

void InterExchange::DrawConfirmStamps() {
    if (!stamp_)
        return;
    // The own stamp lies over the OK button at (194, 424) and the partner's 238 higher at 186,
    // each 33 by 17.
    if (ownConfirmed)
        DrawTexture(tradeFrame->x + 194, tradeFrame->y + 424, tradeFrame->x + 227,
                    tradeFrame->y + 441, stamp_, 255);
    if (partnerConfirmed)
        DrawTexture(tradeFrame->x + 194, tradeFrame->y + 186, tradeFrame->x + 227,
                    tradeFrame->y + 203, stamp_, 255);
}

intptr_t InterExchange::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == 1 && TradeShown())
                DrawConfirmStamps();
            return 1;
        case UiMessageKind::kUpdate:
            // Set again on each update, so another window clearing the flag does not free it in
            // the middle of a trade.
            if (TradeShown())
                WindowBusyFlag = 1;
            return 1;
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                // Header plus declared payload: bytes 0x10 and 0x01 mean 272, so 278 in all. A
                // shorter received length wins, while a length of 0 leaves the declared one in
                // force.
                const int declared = 6 + (p[4] | p[5] << 8);
                const int received = ReceivedPacketLength();
                OnServerPacket(p, received > 0 && received < declared ? received : declared);
            }
            return 1;
        case UiMessageKind::kClick:
            switch (param) {
                case 95:
                    if (RequestShown() && page_ == 0)
                        SendCommand(TradeCommand::kWithdraw);
                    break;
                case 96:
                    if (RequestShown() && page_ == 1)
                        SendCommand(TradeCommand::kAccept);
                    break;
                case 97:
                    if (RequestShown() && page_ == 1)
                        SendCommand(TradeCommand::kDecline);
                    break;
                case 98:
                    // Asks once: neither after the player has confirmed nor while the question is
                    // already up.
                    if (!ownConfirmed && !confirmBox->IsShown()) {
                        confirmBox->Show(true);
                        if (InterWindow* f = confirmBox->GetWindow()) {
                            f->SetDragBar(true);
                            f->SetLocked(false);
                            f->SetTopmost();
                        }
                    }
                    break;
                case kCloseImageButton:
                    // The pending flag is tested here too, so that the question box is not hidden
                    // for a cancel that SendCommand would drop.
                    if (TradeShown() && TradeAnswerPending == 0) {
                        SendCommand(TradeCommand::kCancel);
                        confirmBox->Show(false);
                    }
                    break;
                default:
                    break;
            }
            return 1;
        case kWindDownMessage:
            if (param == 1) {
                // Takes a hold on the exit while a running trade is cancelled; the answer to the
                // cancel releases it. With no trade open it is released at once.
                Run(TradeWindowLinks().exitHold, 1);
                if (TradeShown())
                    SendCommand(TradeCommand::kCancel);
                else
                    Run(TradeWindowLinks().exitHold, -1);
            }
            return 1;
        // Only x and y of the two frames are set; their text boxes were linked to those fields and
        // need no move of their own.
        case ObjectMessageKind::kScreenSizeChanged: {
            int h = 0;
            int w = ImageWidth(kTradeRequestImages[0], &h);
            requestBox->x = Centred(UiShell().ScreenWidth(), w);
            requestBox->y = 95;
            w = ImageWidth(kTradeFrameImage, &h);
            tradeFrame->x = Centred(UiShell().ScreenWidth(), w);
            tradeFrame->y = Centred(UiShell().ScreenHeight(), h);
            return 1;
        }
        case MsgBoxMessageKind::kAnswer:
            OnConfirmBoxAnswer(param, extra);
            return 1;
        default:
            return INTERBASE::OnMessage(kind, param, extra);
    }
}

CLIENT_LINK_TABLE(TradeWindowLinkSet, TradeWindowLinks(), cameraCloseUp, voice, itemSound,
                  exitHold, resetCursor, openInventory);
