/*
 * Drives one aging session from the used charm to its outcome. RequestOpen stores the charm's slot
 * and list and asks the server; the talk reply then leads through OpenWithCharm to Toggle, which
 * shows the frame. From there the server's answers move the window on: OnUpgradeAnswer puts
 * accepted items into the grids, writes the cost and closes the window once an aging has an
 * outcome. SendCharm and CharmId both read charmSlot and charmList, so these must be set before a
 * request and may be reset only after the closing one has gone out.
 */
#include "windows/items/InterMyAging.h"

#include <cstdio>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/CharmWindows.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"

using namespace enhance;

namespace {

constexpr uint32_t kAgingTalk = 101;
constexpr int kNameSize = 64;

// The charms' names: copied from the text table when the window is built (at most 63
// characters); a text the table lacks leaves its name empty.
char CharmNames[kAgingCharmNames][kNameSize] = {};
// Text numbers in the order of AgingCharmNameIndex: entry i fills CharmNames[i]. Charm 1008000025
// has index 2 and so takes text 1758. A new name needs an entry here, a larger kAgingCharmNames
// and a case in the switch.
constexpr int kNameTexts[kAgingCharmNames] = {1756, 1757, 1758, 1759, 1760, 2178, 2179,
                                              2180, 2181, 2182, 2183, 2436, 2437};

// The item ids OpenWithCharm masks and UnmaskCharmItems releases. Both use this one list, so
// whatever was masked is also released.
const std::vector<uint64_t>& CharmKinds() {
    static const std::vector<uint64_t> ids = {
        1000000034, 1008000023, 1008000024, 1008000025, 1008000026, 1008000030, 1008000031,
        1008000057, 1008000075, 1008000111, 1008000112, 1008000113, 1008000114, 1008000115,
        1008000116, 1008000126, 1008000131, 1008000132, 1008000137, 1008000214, 1008000215,
        1008000336, 1008000337, 1008000338, 1008000339};
    return ids;
}

}  // namespace

// Several ids may share a name: 1008000113, 1008000336 and 1008000338 all give 7. Index 0 is a
// real entry (text 1756), so an unlisted id shows that name and not an empty title.
int AgingCharmNameIndex(uint64_t id) {
    switch (id) {
        case 1008000024: return 1;
        case 1008000025: return 2;
        case 1008000030: return 3;
        case 1008000031: return 4;
        case 1008000111: return 5;
        case 1008000112: return 6;
        case 1008000113: case 1008000336: case 1008000338: return 7;
        case 1008000114: return 8;
        case 1008000115: return 9;
        case 1008000116: case 1008000337: case 1008000339: return 10;
        case 1008000131: return 11;
        case 1008000132: return 12;
        default: return 0;
    }
}

// The pointer leads into the static table and stays valid after the window is gone. Until the
// first window is built the names are empty.
const char* AgingCharmName(int index) {
    return index >= 0 && index < kAgingCharmNames ? CharmNames[index] : "";
}

InterMyAging::InterMyAging(OBJECT* newOwner)
    : EnhanceWindow(newOwner, kAgingImage, nullptr, "MyAging SetItemMask slot error") {
    MsgTable& texts = MainTextTable();
    for (int i = 0; i < kAgingCharmNames; ++i) {
        const char* t = texts.GetText(static_cast<uint32_t>(kNameTexts[i]));
        std::snprintf(CharmNames[i], kNameSize, "%s", t ? t : "");
    }
    const int32_t cashXy[2] = {158, 282}, itemXy[2] = {113, 152}, thirdXy[2] = {113, 282};
    // Pairs of x and y, one for each material slot: (113, 65), (27, 154) and (198, 154).
    const int32_t materialXy[6] = {113, 65, 27, 154, 198, 154};
    cashGrid = MakeSlotGrid(this, frame, 50, 1, cashXy, 0);
    materialGrid = MakeSlotGrid(this, frame, 51, kAgingMaterialSlots, materialXy, 12);
    itemGrid = MakeSlotGrid(this, frame, 49, 1, itemXy, 0);
    thirdGrid = MakeSlotGrid(this, frame, 50, 1, thirdXy, 11);
    AddButtons(641, 49, 65, 411, 142, 411);
    if (WindowManager* wm = TheWindowManager())
        wm->ShowWindow(frame, true);
    // The window starts hidden; Toggle sets the flag to 1 when the charm opens it.
    frame->visible = 0;
    costField = CreateStatic(this, frame, 134, 340, 90, 15, "", 5, 0xFFFFFFFFu, 0xFF000000u, 0);
    pointsField = CreateStatic(this, frame, 134, 358, 90, 15, "", 5, 0xFFFFFFFFu, 0xFF000000u, 0);
}

// Gives null for an unknown list id, so a caller has to test the result. The cash grid can be
// reached only through its own member.
ListCtrl* InterMyAging::GridOf(int listId) const {
    switch (listId) {
        case 49: return itemGrid;
        case 50: return thirdGrid;
        case 51: return materialGrid;
        default: return nullptr;
    }
}

// The slot field is unsigned, so a negative slot goes out as 0; a plain cast would turn -1 into
// 4294967295.
void InterMyAging::SendCharm(uint32_t sub) {
    SendCharmUpgrade(CharmOwnerId(charmList), sub,
                     static_cast<uint32_t>(charmSlot < 0 ? 0 : charmSlot), CharmId());
}

// Only records the charm and asks. The window stays as it is until OnTalkReply, which relies on
// the slot and list stored here.
void InterMyAging::RequestOpen(int slot, int list) {
    charmSlot = slot;
    charmList = list;
    if (const auto& f = PremiumLinks().setKind)
        f(99);
    SendTalk(kAgingTalk);
    LogLine("aging charm asked : slot %d list %d", slot, list);
}

void InterMyAging::OpenWithCharm() {
    storedCharmSlot_ = charmSlot;
    // Toggle would close a window that is already open, so it runs only for a hidden one.
    if (!Shown())
        Toggle();
    if (CharmItem(charmList, charmSlot))
        MaskIds(CharmKinds(), 1, true);
}

void InterMyAging::Toggle() {
    if (!Shown()) {
        frame->visible = 1;
        visible = 1;
        frame->SetTitle(AgingCharmName(AgingCharmNameIndex(CharmId())), false);
        if (WindowManager* wm = TheWindowManager())
            wm->ShowWindow(frame, true);
        // The icon goes in only while the grid is empty, so a further opening does not insert a
        // second one.
        if (PremiumServiceFlag && !Holds(cashGrid)) {
            ItemClass* icon = ItemClass::ItemClassFromId(kAgingPcRoomIcon, 0, 1, 0);
            const int32_t zero[kItemOptionSlots] = {};
            const ItemExtraInfo none;
            icon->SetOption(zero, &none);
            icon->SetListId(50);
            cashGrid->InsertSlot(icon, 0);
        }
        LogLine("aging window shown : %s", AgingCharmName(AgingCharmNameIndex(CharmId())));
        return;
    }
    // Closing starts here. The items go back first, while the grids still hold them, and the slot
    // is forgotten last.
    ReturnItems();
    frame->visible = 0;
    visible = 0;
    if (WindowManager* wm = TheWindowManager())
        wm->HideWindow(frame);
    if (const auto& f = PremiumLinks().setOfferActive)
        f(false);
    // ReturnItems leaves the icon alone while PremiumServiceFlag is set, so the grid is emptied
    // here in either case.
    cashGrid->Clear();
    UnmaskCharmItems();
    // Must come before charmSlot is reset, because SendCharm reads the slot and the charm's id
    // through it.
    SendCharm(49);
    charmSlot = kNoCharm;
    storedCharmSlot_ = kNoCharm;
    LogLine("aging window closed");
}

void InterMyAging::SendAgingRequest() {
    SendCharm(40);
}

// Can run twice in a row: button 97 calls it and then Toggle, which calls it again. It therefore
// has to do no harm on grids that are already empty.
void InterMyAging::ReturnItems() {
    ReturnSlot(itemGrid, 0, &itemBagSlot_);
    ReturnSlot(thirdGrid, 0, &thirdBagSlot_);
    for (int i = 0; i < kAgingMaterialSlots; ++i)
        ReturnSlot(materialGrid, i, &materialBagSlots_[i]);
    if (!PremiumServiceFlag)
        SetCashItemIcon(false);
    SetStaticText(costField, false, "");
    SetStaticText(pointsField, false, "");
}

// Reverses OpenWithCharm's masking by passing the same ids with 0, and ends the modal state.
void InterMyAging::UnmaskCharmItems() {
    MaskIds(CharmKinds(), 0, true);
    SetModal(false);
}

// Closing goes through Toggle, so the items return and sub 49 is sent after an aging as well. The
// slots are reset again for the case that the window was already hidden.
void InterMyAging::CloseAfterOutcome() {
    if (Shown())
        Toggle();
    charmSlot = kNoCharm;
    storedCharmSlot_ = kNoCharm;
}

void InterMyAging::OnUpgradeAnswer(const uint8_t* p, int length) {
    UpgradeResult r;
    if (!UpgradeResult::Read(p, length, &r))
        return;
    // Both reach the player whatever request they answer.
    if (r.result == 10001 || r.result == 10002) {
        ChatText(r.result == 10001 ? 3953 : 3954);
        return;
    }
    const int sub = r.subCommand;
    // Answers to other sub commands are ignored, and so is an answer that arrives after the window
    // was hidden.
    if (!(sub == 40 || sub == 41 || sub == 42 || sub == 43 || sub == 49) || !Shown())
        return;
    int text = 0;
    // The low 16 bits are read as signed, so 65531 (0xFFFB) becomes -5 and finds its case below.
    const int result = static_cast<int16_t>(r.result);
    switch (result) {
        case 0:
            // Result 0 means something only for the aging itself; for the other sub commands it is
            // dropped without a line.
            if (sub != 40)
                return;
            text = 253;
            ReturnItems();
            PlayVoice(19);
            break;
        case 1:
            if (sub == 40) {
                text = 254;
                PlayVoice(16);
            } else if (sub == 41) {
                text = 255;
                // Cost and points are written only when the item really went into the grid, so the
                // fields do not show a price for an empty slot.
                if (PlaceAnswered(itemGrid, 0, r, &itemBagSlot_)) {
                    char cost[33];
                    FormatThousands(r.money, cost, sizeof cost);
                    SetStaticText(costField, false, cost);
                    char points[16];
                    std::snprintf(points, sizeof points, "%d", static_cast<int>(r.points));
                    SetStaticText(pointsField, false, points);
                    const uint64_t charm = CharmId();
                    // These two charms never bring up the offer.
                    if (charm != 1008000111 && charm != 1008000114)
                        if (const auto& f = PremiumLinks().tryShowOffer)
                            f();
                }
            } else if (sub == 42) {
                text = 256;
                // Materials fill in order: with none placed the slot is 0, with slot 0 held it is
                // 1, and with slot 1 held it is 2. The same index picks the remembered bag slot,
                // so ReturnItems can pair them again.
                const int slot = Holds(materialGrid, 1) ? 2 : Holds(materialGrid, 0) ? 1 : 0;
                PlaceAnswered(materialGrid, slot, r, &materialBagSlots_[slot]);
            } else if (sub == 43) {
                text = 257;
                PlaceAnswered(thirdGrid, 0, r, &thirdBagSlot_);
            } else {
                text = 258;
                ReturnItems();
            }
            break;
        case 2: text = 259; ReturnItems(); break;
        case 4: text = 260; ReturnItems(); break;
        case 5: text = 261; break;
        case 6: text = 262; break;
        case 7: text = 263; break;
        case 10: text = 3733; ReturnItems(); break;
        // This result and the next three post a system line and return, because the ChatText below
        // would otherwise run with text 0.
        case 12: SysText(1321); ReturnItems(); return;
        case 13: SysText(2176); return;
        case 14: SysText(2172); return;
        case 15:
            if (r.itemId == 1008000137)
                SysText(3543);
            return;
        case 17: text = 3993; break;
        case 20: text = 4200; break;
        case 30: text = 387; ReturnItems(); break;
        case 100: text = 2459; break;
        case -5: text = 4345; break;
        default: return;  // an unknown result shows nothing
    }
    ChatText(text);
    // Only an aging with result 0 or 1 ends the session; after other results the window stays
    // open. Money is reported first, and points only when no money was paid.
    if (sub == 40 && (result == 0 || result == 1)) {
        if (r.money > 0) {
            ShowMoneyPaid(r.money);
        } else if (r.points > 0) {
            char line[MsgTable::kTextSize];
            const TraceArg args[] = {TraceArg(r.points)};
            FormatTraceText(MainTextTable().GetText(2120), args, 1, line, sizeof line);
            SysScratch(line);
        }
        // Result 1 has not handed the items back yet; that happens here, through Toggle.
        CloseAfterOutcome();
    }
}

void InterMyAging::OnTalkReply(const uint8_t* p, int length) {
    if (CharmReplyFor(p, length, kAgingTalk))
        OpenWithCharm();
}

void InterMyAging::OnButton(int button) {
    if (!Shown() || PremiumBlocksButtons(button))
        return;
    if (button == 97) {
        ReturnItems();
        Toggle();
    } else if (button == 98) {
        // OfferTakesGo is told whether the item and the first material are in place. When it
        // returns true, the request is not sent from here.
        if (!OfferTakesGo(Holds(itemGrid) && Holds(materialGrid, 0)))
            SendAgingRequest();
    } else if (button == 99) {
        Toggle();
    }
}
