/*
 * Runs the purchase of premium cash items, for a rebirth or for an enhancement offered by another
 * window, through five frames owned by one object. A choice or an accepted offer sends a cash
 * query; the answer opens the confirm frame, places the item's icon in the served window, or
 * reports missing cash. Confirming sends the item use, and its result either finishes the job or
 * takes the player back to the start. The fields offerKind, cashItemChosen and confirmPending
 * carry the context between these steps, so each exit has to leave them fitting the next query.
 * Other windows are reached only through the manager and the link table, where the code tests a
 * link before calling it.
 */
#include "windows/trade/premium/InterPremiumCashItem.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/trade/premium/PremiumUse.h"
#include "framework/LinkTables.h"

namespace B = PremiumCashButton;

const char* const kRebirthChoiceImage1 = "..\\datas\\interface\\DATA\\Premium_Rebirth_Win1.bmp";
const char* const kRebirthChoiceImage2 = "..\\datas\\interface\\DATA\\Premium_Rebirth_Win2.bmp";
const char* const kCashConfirmImage = "..\\datas\\interface\\DATA\\Premium_Rebirth_Confirm.bmp";
const char* const kNoCashImage = "..\\datas\\interface\\DATA\\Premium_Cash_Confirm_Win.bmp";
const char* const kOfferImage = "..\\datas\\interface\\data\\PremiumAging.bmp";
const char* const kOfferTodayImage = "..\\datas\\interface\\data\\todaycheck.bmp";
const char* const kCashNoticeImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";

// The table is created on the first call, so code that fills links during start-up does not depend
// on the order in which files are initialised.
PremiumCashLinkSet& PremiumCashLinks() {
    static PremiumCashLinkSet links;
    return links;
}

// Null when there is no manager, or when the slot holds nothing of this type.
InterPremiumCashItem* ThePremiumCashWindow() {
    return g_pIFManager ? dynamic_cast<InterPremiumCashItem*>(
                              g_pIFManager->Window(InterfaceWindowSlot::kInterPremiumCashItem))
                        : nullptr;
}

namespace {

constexpr int kColour = 9;
constexpr int kKeyClass = 120;
constexpr const char* kData = "..\\datas\\interface\\DATA\\";
// The line shown when the server did not sell the item (5923 with a result other than 1).
constexpr int kUseFailedText = 2586;

using namespace packet_fields;

// Reads eight bytes, lowest first: 01 02 followed by zeros gives 0x0201, or 513. It checks no
// bounds, so the caller must have tested the length.
int64_t I64(const uint8_t* p, int off) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t{p[off + i]} << (8 * i);
    return static_cast<int64_t>(v);
}

// Half of the space left over goes on each side: a frame 300 wide on a screen 1024 wide starts at
// x 362.
void Centre(InterWindow* f) {
    if (!f)
        return;
    f->x = (UiShell().ScreenWidth() - f->width) / 2;
    f->y = (UiShell().ScreenHeight() - f->height) / 2;
}

// The image file is measured first because the centred position is needed before the frame exists.
InterWindow* Frame(INTERBASE* owner, const char* image, bool drag) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(image, &w, &h);
    InterWindow* f = CreateFrameWindow(nullptr, static_cast<float>((UiShell().ScreenWidth() - w) / 2),
                                       static_cast<float>((UiShell().ScreenHeight() - h) / 2),
                                       image, 0, 0, 0, drag ? 1 : 0);
    f->owner = owner;
    return f;
}

// The file name is relative to kData. A keyed button also joins key class 120, the class used for
// the frames that take keys; the others are left out of it.
ButtonClass* Button(INTERBASE* owner, InterWindow* frame, int x, int y, const char* file, int id,
                    bool keyed) {
    const std::string image = std::string(kData) + file;
    ButtonClass* b = CreateImageButton(owner, frame, static_cast<float>(x), static_cast<float>(y),
                                       image.c_str(), id, 0, 0);
    if (keyed)
        UiShell().AddKeyHandler(kKeyClass, b);
    return b;
}

void Title(INTERBASE* owner, InterWindow* frame, int x, int y, int w, int h, int text) {
    const char* t = InterfaceTextTable().GetText(static_cast<uint32_t>(text));
    CreateTextBox(owner, frame, static_cast<float>(x), static_cast<float>(y),
                  static_cast<float>(w), static_cast<float>(h), t ? t : "", 1, 0);
}

// A table text with at most one "%d" filled with the number; any other conversion is shown as
// it stands.
void FormatOneNumber(char* out, int size, const char* format, int32_t value) {
    const char* f = format ? format : "";
    const char* at = std::strstr(f, "%d");
    // The number is filled in only if the first percent sign is the one in "%d" and none follows.
    // "Cost %d" with 500 becomes "Cost 500", while "%d of %s" is printed unchanged, so a table
    // text can never ask for an argument that was not passed.
    if (at && std::strchr(f, '%') == at && !std::strchr(at + 2, '%'))
        std::snprintf(out, static_cast<size_t>(size), "%.*s%d%s", static_cast<int>(at - f), f,
                      value, at + 2);
    else
        std::snprintf(out, static_cast<size_t>(size), "%s", f);
}

// Tells the kinds that belong to another window from the rebirth purchase. Cancelling the confirm
// frame uses it to choose where to go back to, so a new served kind has to be added here as well
// as in Served.
bool ServedKind(int kind) {
    switch (kind) {
        case OfferKind::kNpcEnchant: case OfferKind::kNpcAging: case OfferKind::kAttribute:
        case OfferKind::kPetEnchant: case OfferKind::kPetYongmuldan: case OfferKind::kAging:
        case OfferKind::kItemEnchant:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Builds all five frames once; later calls only show, hide and refill them. The handlers use most
// frame and button pointers without a null test, so they rely on this having run to its end.
InterPremiumCashItem::InterPremiumCashItem(IFManager* owner) : manager(owner) {
    classId = 14;
    SetLayer(17);
    this->owner = owner;

    // Starts with the picture and the disabled button that belong to "no second choice", the same
    // state ClearRebirthState gives the button. ShowRebirthWindow changes both together.
    choiceFrame = Frame(this, kRebirthChoiceImage2, false);
    AddFrameKeyHandler(kKeyClass, choiceFrame);
    Title(this, choiceFrame, 32, 5, 233, 22, 42);
    Button(this, choiceFrame, 11, 55, "Premium_Rebirth_Btn1.bmp", B::kFirstRebirth, true);
    secondRebirth =
        Button(this, choiceFrame, 11, 128, "Premium_Rebirth_Btn2.bmp", B::kSecondRebirth, true);
    secondRebirth->SetDisable(true);
    Button(this, choiceFrame, 11, 201, "Premium_Rebirth_Btn3.bmp", B::kOrdinaryRevival, true);
    // The close button shares its id with ordinary revival, so closing the choice means the same
    // as declining both premium rebirths.
    Button(this, choiceFrame, 279, 3, "web_btn_close.bmp", B::kOrdinaryRevival, true);

    confirmFrame = Frame(this, kCashConfirmImage, false);
    AddFrameKeyHandler(kKeyClass, confirmFrame);
    Title(this, confirmFrame, 56, 3, 185, 31, 43);
    // The three texts start empty and are filled from the answer to the cash query before the
    // confirm frame is shown.
    priceText = CreateStatic(this, confirmFrame, 65, 84, 200, 60, "", 1, 0xFFFFFFFF, 0, 0);
    firstNumber = CreateStatic(this, confirmFrame, 165, 177, 80, 16, "", 0, 0xFFFFFFFF, 0, 0);
    secondNumber = CreateStatic(this, confirmFrame, 165, 197, 80, 16, "", 0, 0xFFFFFFFF, 0, 0);
    Button(this, confirmFrame, 81, 267, "npc_collate_btn.bmp", B::kConfirmOk, true);
    Button(this, confirmFrame, 164, 267, "npc_enchant_btn_cancel.bmp", B::kConfirmCancel, true);

    // This frame and the offer frame take no key handler, and their buttons are not keyed.
    noCashFrame = Frame(this, kNoCashImage, false);
    Title(this, noCashFrame, 58, 4, 183, 31, 44);
    CreateStatic(this, noCashFrame, 30, 70, 260, 60, MainText(2585), 1, 0xFFFFFFFF, 0, 0);
    Button(this, noCashFrame, 81, 181, "npc_collate_btn.bmp", B::kMallOk, false);
    Button(this, noCashFrame, 164, 181, "npc_enchant_btn_cancel.bmp", B::kMallCancel, false);

    offerFrame = Frame(this, kOfferImage, true);
    Button(this, offerFrame, 278, 3, "web_btn_close.bmp", B::kOfferClose, false);
    Button(this, offerFrame, 81, 221, "npc_collate_btn.bmp", B::kOfferOk, false);
    Button(this, offerFrame, 164, 221, "npc_enchant_btn_cancel.bmp", B::kOfferCancel, false);
    todayCheck = CreateImageButton(this, offerFrame, 42, 142, kOfferTodayImage, B::kOfferToday, 0,
                                   0);
    todayCheck->SetNoOverImage(true);
    char body[256];
    std::snprintf(body, sizeof body, "%s\n", MainText(2582));
    offerBody = CreateStatic(this, offerFrame, 10, 40, 290, 130, body, 1, 0xFFFFFFFF, 0, 0);

    noticeFrame = Frame(this, kCashNoticeImage, true);
    AddFrameKeyHandler(kKeyClass, noticeFrame);
    // The buttons are kept in an array because ShowNotice enables or disables all three together.
    noticeButtons[0] = Button(this, noticeFrame, 94, 167, "npc_collate_btn.bmp", B::kNoticeRetry,
                              true);
    noticeButtons[1] = Button(this, noticeFrame, 157, 167, "npc_enchant_btn_cancel.bmp",
                              B::kNoticeCancel, true);
    noticeButtons[2] = Button(this, noticeFrame, 278, 3, "web_btn_close.bmp", B::kNoticeClose,
                              true);
    noticeBody = CreateStatic(this, noticeFrame, 5, 50, 287, 114, "", 1, 0xFFFFFFFF, 0, 0);
}

// The frames are hidden while their pointers are still valid; after DeleteOwnedObjects they must
// not be touched.
InterPremiumCashItem::~InterPremiumCashItem() {
    for (InterWindow* f : {choiceFrame, confirmFrame, noCashFrame, offerFrame, noticeFrame})
        ShowFrame(f, false);
    DeleteOwnedObjects();
}

bool InterPremiumCashItem::ChoiceShown() const { return choiceFrame && choiceFrame->visible; }
void InterPremiumCashItem::ShowCashConfirm(bool show) {
    ShowFrame(confirmFrame, show);
}
bool InterPremiumCashItem::ConfirmShown() const { return confirmFrame && confirmFrame->visible; }
bool InterPremiumCashItem::NoCashShown() const { return noCashFrame && noCashFrame->visible; }
bool InterPremiumCashItem::OfferShown() const { return offerFrame && offerFrame->visible; }
bool InterPremiumCashItem::NoticeShown() const { return noticeFrame && noticeFrame->visible; }

// An unanswered query counts as busy even with no frame on screen. The rebirth choice frame is
// left out, so showing it alone does not make the window busy.
bool InterPremiumCashItem::Busy() const {
    return queryInFlight || ConfirmShown() || OfferShown() || NoCashShown() || NoticeShown();
}

void InterPremiumCashItem::Line(int text) const {
    if (manager)
        manager->AddSysMessage(text, kColour);
}

// Runs when the screen size changes. Hidden frames are moved too, so each one is already in place
// when it is next shown.
void InterPremiumCashItem::PlaceFrames() {
    for (InterWindow* f : {choiceFrame, confirmFrame, noCashFrame, offerFrame, noticeFrame})
        Centre(f);
}

// Item enchanting shares the links of the NPC enchant window. A rebirth has no served window and
// gives null, which makes ServedIcon and ServedRequest do nothing. The pointer refers to the
// static link table, so it stays valid.
const PremiumServedWindow* InterPremiumCashItem::Served() const {
    const PremiumCashLinkSet& l = PremiumCashLinks();
    switch (offerKind) {
        case OfferKind::kNpcEnchant:
        case OfferKind::kItemEnchant: return &l.npcEnchant;
        case OfferKind::kNpcAging: return &l.npcAging;
        case OfferKind::kAttribute: return &l.attribute;
        case OfferKind::kPetEnchant: return &l.petEnchant;
        case OfferKind::kPetYongmuldan: return &l.petYongmuldan;
        case OfferKind::kAging: return &l.aging;
        default: return nullptr;
    }
}

// Asks the served window to put the cash item's icon in place, or to take it away when put is
// false.
void InterPremiumCashItem::ServedIcon(bool put) const {
    if (const PremiumServedWindow* w = Served(); w && w->setIcon)
        w->setIcon(put);
}

// Tells the served window whether to go on with its own request: true after a successful item use,
// false when the player cancels the confirm frame.
void InterPremiumCashItem::ServedRequest(bool go) const {
    if (const PremiumServedWindow* w = Served(); w && w->request)
        w->request(go);
}

// Aging and rebirth are the kinds left out: for them no NPC box is closed.
void InterPremiumCashItem::CloseNpcBoxForKind() const {
    switch (offerKind) {
        case OfferKind::kNpcEnchant: case OfferKind::kNpcAging: case OfferKind::kAttribute:
        case OfferKind::kPetEnchant: case OfferKind::kPetYongmuldan: case OfferKind::kItemEnchant:
            if (const auto& f = PremiumCashLinks().closeNpcBox)
                f();
            return;
        default:
            return;
    }
}

void InterPremiumCashItem::SetRebirthChosen(bool chosen) const {
    if (const auto& f = PremiumCashLinks().setRebirthChosen)
        f(chosen);
}

// The frame's current position is passed back in, so changing the picture does not move it. The
// permission is also stored, because a failed purchase or a cancelled step reopens this frame with
// the same value. Hiding returns early and leaves that value alone.
void InterPremiumCashItem::ShowRebirthWindow(bool show, int32_t secondAllowed) {
    if (!show) {
        ShowFrame(choiceFrame, false);
        return;
    }
    const int x = choiceFrame->x, y = choiceFrame->y;
    choiceFrame->ChangeBackground(x, y, secondAllowed ? kRebirthChoiceImage1 : kRebirthChoiceImage2);
    secondChoiceAllowed = secondAllowed;
    secondRebirth->SetDisable(secondAllowed == 0);
    ShowFrame(choiceFrame, true);
    LogLine("premium rebirth choice shown : second %d", secondAllowed);
}

// Ends the rebirth road: the second choice is barred again until a later ShowRebirthWindow allows
// it, and the linked owner is told to forget its own state.
void InterPremiumCashItem::ClearRebirthState() {
    secondChoiceAllowed = 0;
    secondRebirth->SetDisable(true);
    if (const auto& f = PremiumCashLinks().clearOwnRebirthState)
        f();
}

// True means no offer is needed; false means the offer frame has just been shown and the answer
// will come through its buttons. An unfilled link counts as no benefit or as grade 0.
bool InterPremiumCashItem::TryShowOffer() {
    if (skipToday)
        return true;
    const PremiumCashLinkSet& l = PremiumCashLinks();
    // The PC room benefit spares the player the offer for every kind except kAttribute.
    if (l.pcRoomBenefit && l.pcRoomBenefit() && offerKind != OfferKind::kAttribute)
        return true;
    const int grade = l.buffGrade ? l.buffGrade() : 0;
    const int grade2 = l.buffGrade2 ? l.buffGrade2() : 0;
    switch (offerKind) {
        case OfferKind::kNpcAging:
        case OfferKind::kAging:
            // Aging needs a higher grade than enchanting does. With grade 2 and grade2 at 0,
            // kAging still shows the offer, while kPetEnchant in the group below skips it.
            if (grade2 != 0 || grade == 3)
                return true;
            break;
        case OfferKind::kNpcEnchant:
        case OfferKind::kPetEnchant:
        case OfferKind::kPetYongmuldan:
        case OfferKind::kItemEnchant:
            if (grade2 != 0 || grade == 2 || grade == 3)
                return true;
            break;
        // The remaining kinds, kAttribute among them, do not look at the grades, so the offer is
        // shown.
        default:
            break;
    }
    ShowOfferFrame(true);
    return false;
}

// Starting sends the enhancement query and sets confirmPending, which makes a good answer open the
// confirm frame even when cashItemChosen is set. Stopping hides that frame and drops the mark; it
// does not call back a query already sent.
void InterPremiumCashItem::ShowRebirthOffer(bool start) {
    if (start) {
        SendCashQuery(kEnhanceChoice);
        confirmPending = 1;
        return;
    }
    ShowFrame(confirmFrame, false);
    confirmPending = 0;
}

void InterPremiumCashItem::ShowOfferFrame(bool show) {
    ShowFrame(offerFrame, show);
    if (show)
        LogLine("premium cash offer shown : kind %d", offerKind);
}

void InterPremiumCashItem::ShowNoCashFrame(bool show) {
    ShowFrame(noCashFrame, show);
}

// Mode 1 shows its text with all buttons disabled, so the player can only wait. Mode 2 enables
// them and ends the query in flight, which lets Busy turn false once the notice closes. Another
// mode would show an empty body and leave the buttons as they were.
void InterPremiumCashItem::ShowNotice(bool show, int mode) {
    if (!show) {
        ShowFrame(noticeFrame, false);
        return;
    }
    ShowFrame(noticeFrame, true);
    noticeBody->SetText("", false);
    char body[256];
    if (mode == 1) {
        for (ButtonClass* b : noticeButtons)
            b->SetDisable(true);
        std::snprintf(body, sizeof body, "%s\n", MainText(3056));
        noticeBody->SetText(body, false);
    } else if (mode == 2) {
        for (ButtonClass* b : noticeButtons)
            b->SetDisable(false);
        std::snprintf(body, sizeof body, "%s\n", MainText(3057));
        noticeBody->SetText(body, false);
        queryInFlight = 0;
    }
    LogLine("premium cash notice shown : mode %d", mode);
}

// Value 0 picks the first rebirth item and other values the second, except kEnhanceChoice, which
// picks the enhancement item. Only that case keeps offerKind; the rest set it to kRebirth, so the
// later exits know where to return.
void InterPremiumCashItem::SendCashQuery(int64_t choiceValue) {
    queryInFlight = 1;
    // Kept so that the notice's retry button can repeat the same query.
    choice = static_cast<int32_t>(choiceValue);
    cashItemId = choiceValue != 0 ? kSecondRebirthItem : kFirstRebirthItem;
    if (choiceValue == kEnhanceChoice)
        cashItemId = kEnhanceCashItem;
    else
        offerKind = OfferKind::kRebirth;
    // The packet is 14 bytes: a zero id, the opcode with its low byte first, a payload length of
    // 8, then the item id from its lowest byte up.
    std::vector<uint8_t> p = {0, 0, static_cast<uint8_t>(kCashQueryOpcode),
                              static_cast<uint8_t>(kCashQueryOpcode >> 8), 8, 0};
    for (int i = 0; i < 8; ++i)
        p.push_back(static_cast<uint8_t>(static_cast<uint64_t>(cashItemId) >> (8 * i)));
    SendPremiumPacket(p);
    LogLine("premium cash query sent : item %lld kind %d", static_cast<long long>(cashItemId),
            offerKind);
}

// Uses the item id left by the last SendCashQuery, so a query has to come first. The layout
// matches the query's and only the opcode differs.
void InterPremiumCashItem::SendCashItemUse() {
    std::vector<uint8_t> p = {0, 0, static_cast<uint8_t>(kCashItemUseOpcode),
                              static_cast<uint8_t>(kCashItemUseOpcode >> 8), 8, 0};
    for (int i = 0; i < 8; ++i)
        p.push_back(static_cast<uint8_t>(static_cast<uint64_t>(cashItemId) >> (8 * i)));
    SendPremiumPacket(p);
    LogLine("premium cash item use sent : item %lld", static_cast<long long>(cashItemId));
}

// Six bytes are needed to hold the header. Each handler then checks the longer length its own
// fields require.
void InterPremiumCashItem::OnServerMessage(const uint8_t* packet, int length) {
    if (!packet || length < 6)
        return;
    // Bytes 0x23 and 0x17 give 0x1723, or 5923. Both sides of the comparison are cast to a signed
    // 16-bit number, so an opcode above 32767 would still match its constant.
    const auto opcode = static_cast<int16_t>(packet[2] | (packet[3] << 8));
    switch (opcode) {
        case static_cast<int16_t>(kCashQueryResultOpcode): OnCashQueryResult(packet, length); return;
        case static_cast<int16_t>(kCashItemUseResultOpcode):
            OnCashItemUseResult(packet, length);
            return;
        // The result is dropped here: when no offer is needed, this message simply has no effect.
        case static_cast<int16_t>(kCashOfferRequestOpcode): TryShowOffer(); return;
        case static_cast<int16_t>(kCashNoticeOpcode): OnNoticeState(packet, length); return;
        default: return;
    }
}

void InterPremiumCashItem::OnCashQueryResult(const uint8_t* packet, int length) {
    // The four words end at +22; a shorter answer is not one.
    if (length < 22)
        return;
    // Cleared for a good answer and a bad one alike, as either one ends the wait.
    queryInFlight = 0;
    const int32_t enough = S32(packet, 6);
    LogLine(" enoughCash : %d \n", enough);
    if (enough == 1) {
        char text[100];
        // The price is the last word, at 18. The two numbers below it are read from 14 and 10, so
        // they appear in the reverse of their packet order.
        FormatOneNumber(text, sizeof text, MainText(2583), S32(packet, 18));
        priceText->SetText(text, false);
        char n[16];
        std::snprintf(n, sizeof n, "%d", S32(packet, 14));
        firstNumber->SetText(n, false);
        std::snprintf(n, sizeof n, "%d", S32(packet, 10));
        secondNumber->SetText(n, false);
        // After an accepted offer the item is only laid in the served window, with no confirm
        // frame yet; that comes later through ShowRebirthOffer, which sets confirmPending. This
        // path returns before the autoPlayCashResult link at the end.
        if (cashItemChosen && !confirmPending) {
            ServedIcon(true);
            LogLine("premium cash icon placed : kind %d", offerKind);
            return;
        }
        ShowFrame(confirmFrame, true);
        LogLine("premium cash confirm shown : price %d", S32(packet, 18));
    } else {
        // For an enhancement the NPC box is closed before the missing-cash frame comes up. A
        // rebirth has no such box.
        if (cashItemChosen)
            if (const auto& f = PremiumCashLinks().closeNpcBox)
                f();
        ShowFrame(noCashFrame, true);
        LogLine("premium cash missing shown");
    }
    if (const auto& f = PremiumCashLinks().autoPlayCashResult)
        f(packet, length);
}

void InterPremiumCashItem::OnCashItemUseResult(const uint8_t* packet, int length) {
    // Six header bytes, a 4-byte result and an 8-byte item id make 18.
    if (length < 18)
        return;
    const int32_t result = S32(packet, 6);
    const int64_t item = I64(packet, 10);
    LogLine("premium cash item used : item %lld result %d", static_cast<long long>(item), result);
    if (result != 1) {
        // Nothing was bought: every trace of the purchase goes, and the player is back where the
        // road began (the served window, or the rebirth choice over the death window).
        Line(kUseFailedText);
        // The flag is saved before it is cleared, because it still has to decide below which way
        // the player goes back.
        const bool enhancement = cashItemChosen != 0;
        cashItemChosen = 0;
        queryInFlight = 0;
        confirmPending = 0;
        ShowFrame(confirmFrame, false);
        if (enhancement) {
            // Item enchanting gets true, which puts the icon; the other served kinds get false,
            // which takes it away.
            ServedIcon(offerKind == OfferKind::kItemEnchant);
        } else {
            SetRebirthChosen(false);
            if (manager)
                manager->ShowDeathWindow();
            // Uses the permission stored when the choice was first shown, so the second button
            // comes back in the same state.
            ShowRebirthWindow(true, secondChoiceAllowed);
        }
        return;
    }
    // For an enhancement the bought item only clears the way; the served window now sends its own
    // request. cashItemChosen is left set here.
    if (cashItemChosen) {
        Line(2584);
        ServedRequest(true);
        return;
    }
    Line(2589);
    // The first rebirth item adds one more line; the second gets only the common one.
    if (item == kFirstRebirthItem)
        Line(2590);
    if (manager)
        manager->ShowReviveWindow();
    const auto& on = PremiumCashLinks().autoRebirthOn;
    // With automatic rebirth on, the HUD is sent a click as if the player had pressed its button
    // 50. An unfilled link counts as off.
    if (on && on() && manager)
        if (OBJECT* hud = manager->Window(InterfaceWindowSlot::kInterMAIN))
            hud->OnMessage(UiMessageKind::kClick, 50, 0);
}

// State 0 hides the notice, 1 and 2 select the modes of ShowNotice, and other values change
// nothing.
void InterPremiumCashItem::OnNoticeState(const uint8_t* packet, int length) {
    if (length < 10)
        return;
    switch (S32(packet, 6)) {
        case 0: ShowNotice(false, 0); return;
        case 1: ShowNotice(true, 1); return;
        case 2: ShowNotice(true, 2); return;
        default: return;
    }
}

// Returns to the rebirth choice when the confirm or missing-cash frame is cancelled. The chosen
// mark is withdrawn first, since nothing has been picked yet.
void InterPremiumCashItem::BackToChoice() {
    SetRebirthChosen(false);
    ShowRebirthWindow(true, secondChoiceAllowed);
}

// The frames are asked in a fixed order, and the first one showing takes the click even if the id
// is not its own. With the confirm frame and the notice both up, a notice button therefore does
// nothing until the confirm frame is gone.
void InterPremiumCashItem::OnButton(int id) {
    if (ChoiceShown()) {
        switch (id) {
            case B::kSecondRebirth:
                // The disabled state is checked again here, so a click message for the barred
                // second choice sends no query. When allowed, it shares the steps of the first
                // choice.
                if (secondRebirth->IsDisabled())
                    return;
                [[fallthrough]];
            case B::kFirstRebirth:
                SetRebirthChosen(true);
                // The difference is 0 for the first button and not 0 for the second, which is how
                // SendCashQuery tells the two items apart.
                SendCashQuery(id - B::kFirstRebirth);
                ShowFrame(choiceFrame, false);
                return;
            case B::kOrdinaryRevival:
                SetRebirthChosen(false);
                ShowFrame(choiceFrame, false);
                ClearRebirthState();
                if (manager)
                    manager->ShowDeathWindow();
                return;
            default:
                return;
        }
    }
    if (ConfirmShown()) {
        if (id == B::kConfirmOk) {
            ShowFrame(confirmFrame, false);
            // Dropped before the use is sent, so a later query answer does not open the confirm
            // frame because of an old mark.
            confirmPending = 0;
            SendCashItemUse();
        } else if (id == B::kConfirmCancel) {
            ShowFrame(confirmFrame, false);
            confirmPending = 0;
            // Cancelling tells a served window not to go on, while a rebirth goes back to its
            // choice frame.
            if (ServedKind(offerKind))
                ServedRequest(false);
            else
                BackToChoice();
        }
        return;
    }
    if (NoCashShown()) {
        if (id == B::kMallOk) {
            ShowFrame(noCashFrame, false);
            // The web shop is opened by sending it a click with id 99; if the shop window does not
            // exist, only this frame closes.
            if (manager)
                if (OBJECT* shop = manager->Window(InterfaceWindowSlot::kInterWebShop))
                    shop->OnMessage(UiMessageKind::kClick, 99, 0);
        } else if (id == B::kMallCancel) {
            ShowFrame(noCashFrame, false);
            // An enhancement goes back to the offer, with cashItemChosen still set until the
            // player cancels there. A rebirth goes back to the choice.
            if (cashItemChosen) {
                CloseNpcBoxForKind();
                ShowOfferFrame(true);
            } else {
                BackToChoice();
            }
        }
        return;
    }
    if (OfferShown()) {
        switch (id) {
            case B::kOfferOk:
                // Set before the query leaves, because OnCashQueryResult reads it to decide
                // between placing the icon and asking for confirmation.
                cashItemChosen = 1;
                SendCashQuery(kEnhanceChoice);
                ShowFrame(offerFrame, false);
                return;
            case B::kOfferToday:
                // Unticking only takes the mark back and leaves the offer open for another answer.
                if (todayCheck->checked) {
                    todayCheck->SetCheck(false);
                    skipToday = 0;
                    return;
                }
                // Ticking also declines the present offer: it falls through to the cancel steps,
                // which close the frame. From then on TryShowOffer returns true at once until the
                // box is unticked.
                todayCheck->SetCheck(true);
                todayCheck->SetNoOverImage(false);
                skipToday = 1;
                [[fallthrough]];
            case B::kOfferCancel:
            case B::kOfferClose:
                ShowFrame(offerFrame, false);
                cashItemChosen = 0;
                // Declining leaves the icon only for item enchanting; the other served kinds have
                // theirs taken away.
                ServedIcon(offerKind == OfferKind::kItemEnchant);
                return;
            default:
                return;
        }
    }
    if (NoticeShown()) {
        if (id == B::kNoticeRetry) {
            // Sends the stored choice again, which works out the same item id and puts the window
            // back into the waiting state.
            SendCashQuery(choice);
            ShowFrame(noticeFrame, false);
        } else if (id == B::kNoticeCancel || id == B::kNoticeClose) {
            ShowFrame(noticeFrame, false);
            // Giving up a rebirth returns the player to the death window with the rebirth state
            // forgotten. For the other kinds, closing the notice is enough.
            if (offerKind == OfferKind::kRebirth) {
                SetRebirthChosen(false);
                ShowFrame(choiceFrame, false);
                ClearRebirthState();
                if (manager)
                    manager->ShowDeathWindow();
            }
        }
    }
}

intptr_t InterPremiumCashItem::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kServerPacket:
            // Receive's own copy: this window is not among the forwarded receivers.
            if (extra == 0 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                OnServerMessage(p, PremiumPacketLength(p));
            }
            return 0;
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            return 0;
        case UiMessageKind::kUpdate:
            // Ticking turns the no-over-image setting off and unticking does not restore it. This
            // turns it on again at the next update while the offer is showing and the box is
            // unticked.
            if (OfferShown() && !todayCheck->checked)
                todayCheck->SetNoOverImage(true);
            return 0;
        case ObjectMessageKind::kScreenSizeChanged:
            PlaceFrames();
            return 0;
        default:
            return 0;
    }
}

// Item enchanting has no entry of its own, because Served gives it the npcEnchant links.
CLIENT_LINK_TABLE(PremiumCashLinkSet, PremiumCashLinks(), closeNpcBox, setRebirthChosen,
                  clearOwnRebirthState, autoPlayCashResult, autoRebirthOn, pcRoomBenefit,
                  buffGrade, buffGrade2, npcEnchant.setIcon, npcEnchant.request, npcAging.setIcon,
                  npcAging.request, attribute.setIcon, attribute.request, petEnchant.setIcon,
                  petEnchant.request, petYongmuldan.setIcon, petYongmuldan.request, aging.setIcon,
                  aging.request);
