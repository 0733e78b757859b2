/*
 * Runs the attribute enhancement window, which is opened either at an NPC or by a charm from the
 * bag, with charmMode telling the two apart. For a charm, RequestOpen stores its slot and list and
 * sends the talk, and the reply leads through OnTalkReply to OpenWithCharm. ShowAtNpc both opens
 * and closes, depending on whether the window is shown. OnUpgradeAnswer places items in the grids
 * or gives them back through ReturnItems. The charm's sub-commands are the NPC's plus 100, so both
 * modes share one answer path.
 */
#include "windows/items/InterAttribute.h"

#include <cstdio>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/items/CharmWindows.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"

using namespace enhance;

namespace {

// Sent with the charm request and expected again in the reply, so OnTalkReply does not open the
// window for another talk.
constexpr uint32_t kCharmTalk = 138;

// OpenWithCharm masks these ids and UnmaskCharmItems frees those of the list below. An id added
// here alone would stay masked until the bag is cleared.
const std::vector<uint64_t>& MaskedOnOpen() {
    static const std::vector<uint64_t> ids = {
        1008000023, 1008000024, 1008000025, 1008000026, 1008000030, 1008000031, 1008000057,
        1008000102, 1008000111, 1008000112, 1008000113, 1008000114, 1008000115, 1008000116,
        1008000137, 1008000214, 1008000215, 1008000336, 1008000337, 1008000338, 1008000339,
        1000000034};
    return ids;
}
// The attribute charms themselves stay masked until the bag is cleared on closing.
const std::vector<uint64_t>& UnmaskedOnClose() {
    static const std::vector<uint64_t> ids = {
        1008000023, 1008000024, 1008000025, 1008000026, 1008000030, 1008000031, 1008000057,
        1008000102, 1008000111, 1008000112, 1008000113, 1008000114, 1008000115, 1008000116,
        1008000137, 1008000336, 1008000337, 1008000338, 1008000339, 1000000034};
    return ids;
}

}  // namespace

InterAttribute* TheAttributeWindow() {
    return NpcServiceAs<InterAttribute>(NpcServiceWindow::kAttribute);
}

// The grids are built on the frame that the base constructor has already made. The null centredOn
// makes the window centre by its own image.
InterAttribute::InterAttribute(OBJECT* newOwner)
    : EnhanceWindow(newOwner, kAttributeImage, nullptr, "Attribute SetItemMask slot error") {
    const int32_t stoneXy[2] = {112, 65}, itemXy[2] = {112, 153}, thirdXy[2] = {112, 283},
                  cashXy[2] = {158, 282};
    stoneGrid = MakeSlotGrid(this, frame, 57, 1, stoneXy, 19);
    itemGrid = MakeSlotGrid(this, frame, 55, 1, itemXy, 0);
    thirdGrid = MakeSlotGrid(this, frame, 56, 1, thirdXy, 11);
    cashGrid = MakeSlotGrid(this, frame, 56, 1, cashXy, 0);
    AddButtons();
}

// The cash grid is also made with list id 56, but this lookup answers 56 with the third grid, so
// the cash grid is not reachable here.
ListCtrl* InterAttribute::GridOf(int listId) const {
    switch (listId) {
        case 55: return itemGrid;
        case 56: return thirdGrid;
        case 57: return stoneGrid;
        default: return nullptr;
    }
}

uint64_t InterAttribute::CharmId() const {
    return charmMode ? CharmItemId(charmList, charmSlot) : 0;
}

// A toggle: callers that must not close an open window have to test Shown first, as OpenWithCharm
// does, while the buttons use it on purpose to close.
void InterAttribute::ShowAtNpc(int npc, int x, int y) {
    if (!Shown()) {
        frame->x = x;
        frame->y = y;
        // charmMode must be set before the call, since it decides the title here and whether npcId
        // is stored.
        if (charmMode) {
            frame->SetTitle(MainTextTable().GetText(2938), false);
        } else {
            npcId = npc;
            NpcTalkRecord rec;
            // An NPC without a record gives an empty title.
            frame->SetTitle(FindNpcTalkRecord(npc, &rec) ? rec.title : "", false);
        }
        frame->visible = 1;
        visible = 1;
        if (WindowManager* wm = TheWindowManager())
            wm->ShowWindow(frame, true);
        OpenInventoryBeside(true);
        LogLine("attribute window shown : npc %d, charm %d", npc, charmMode);
    } else {
        frame->visible = 0;
        visible = 0;
        if (WindowManager* wm = TheWindowManager())
            wm->HideWindow(frame);
        if (const auto& f = PremiumLinks().setOfferActive)
            f(false);
        cashGrid->Clear();
        npcId = 0;
        SetModal(false);
        UnmaskBag();
        OpenInventoryBeside(false);
        // The closing notice carries the charm's slot and item id, so it goes out before the
        // fields below are reset. A negative slot is sent as 0.
        if (charmMode) {
            SendCharmUpgrade(0, 169, static_cast<uint32_t>(charmSlot < 0 ? 0 : charmSlot),
                             CharmItemId(charmList, charmSlot));
            charmMode = 0;
            charmList = 0;
            charmSlot = kNoCharm;
            UnmaskCharmItems();
        }
        LogLine("attribute window closed");
    }
    // Runs after opening as well as after closing, so the window starts with its three item grids
    // emptied.
    ReturnItems();
}

void InterAttribute::ReturnItems() {
    ReturnSlot(itemGrid, 0, &itemBagSlot_);
    ReturnSlot(thirdGrid, 0, &thirdBagSlot_);
    ReturnSlot(stoneGrid, 0, &stoneBagSlot_);
    // A premium account keeps what its cash grid holds; for others the icon goes away with the
    // items.
    if (!PremiumServiceFlag)
        SetCashItemIcon(false);
}

void InterAttribute::UnmaskCharmItems() {
    MaskIds(UnmaskedOnClose(), 0, false);
    SetModal(false);
}

// Slot and list are stored before the talk is sent, because the reply handler opens the window
// from these fields and passes no slot of its own.
void InterAttribute::RequestOpen(int slot, int list) {
    charmSlot = slot;
    charmList = list;
    if (const auto& f = PremiumLinks().setKind)
        f(17);
    SendTalk(kCharmTalk);
    LogLine("attribute charm asked : slot %d list %d", slot, list);
}

void InterAttribute::OpenWithCharm() {
    // Set before ShowAtNpc, which would otherwise take the title from an NPC record. A window that
    // is already shown is not toggled, as that would close it.
    charmMode = 1;
    if (!Shown())
        ShowAtNpc(0, frame->x, frame->y);
    MsgTable& texts = MainTextTable();
    char line[MsgTable::kTextSize];
    std::snprintf(line, sizeof line, "%s%s", texts.GetText(2938), texts.GetText(2298));
    SysScratch(line);
    // The other items are masked only if the charm is still found in its stored list and slot.
    if (CharmItem(charmList, charmSlot))
        MaskIds(MaskedOnOpen(), 1, false);
}

// True asks for the enhancement with 60, or 160 for a charm, and needs both an item and a stone. A
// missing item ends silently, a missing stone shows text 2941. False sends 69 or 169.
void InterAttribute::SendAttributeRequest(bool enhance) {
    if (enhance) {
        if (!Holds(itemGrid))
            return;
        if (!Holds(stoneGrid)) {
            SysText(2941);
            return;
        }
        if (charmMode)
            SendCharmUpgrade(0, 160, static_cast<uint32_t>(charmSlot < 0 ? 0 : charmSlot),
                             CharmItemId(charmList, charmSlot));
        else
            SendCharmUpgrade(0, 60, 0, 0);
        return;
    }
    // At an NPC nothing is sent when the three grids are empty; in charm mode the request goes out
    // regardless. Slot and id are 0 here, unlike in the closing notice of ShowAtNpc.
    if (charmMode || Holds(itemGrid) || Holds(thirdGrid) || Holds(stoneGrid))
        SendCharmUpgrade(0, charmMode ? 169 : 69, 0, 0);
}

// Sends the close for the stored NPC and changes nothing locally; frame, grids and npcId are reset
// in the closing half of ShowAtNpc.
void InterAttribute::CloseNpcTalk() {
    SendServiceClose(npcId);
}

// The offer is tried only after PlaceAnswered reports success, so a failed placement does not
// bring it up.
void InterAttribute::Place(ListCtrl* grid, int* kept, const UpgradeResult& r) {
    if (PlaceAnswered(grid, 0, r, kept))
        if (const auto& f = PremiumLinks().tryShowOffer)
            f();
}

void InterAttribute::OnUpgradeAnswer(const uint8_t* p, int length) {
    UpgradeResult r;
    if (!UpgradeResult::Read(p, length, &r))
        return;
    const int sub = r.subCommand;
    // Folds the charm's numbers onto the NPC's: 161 becomes 61 and 169 becomes 69. Numbers such as
    // 64 or 170 match no base and are ignored by the test below.
    const int base = sub >= 160 ? sub - 100 : sub;
    if (!(base == 60 || base == 61 || base == 62 || base == 63 || base == 69) ||
        (sub > 100 && sub < 160))
        return;
    LogLine("attribute window answer : sub %d result %d", sub, r.result);
    int text = 0;
    switch (r.result) {
        case 0:
        case 1:
            // For base 60 both results end the attempt and empty the grids; they differ in text
            // and voice, 1421 and 19 for result 0, 1420 and 16 for result 1.
            if (base == 60) {
                text = r.result == 0 ? 1421 : 1420;
                ChatText(text);
                ReturnItems();
                PlayVoice(r.result == 0 ? 19 : 16);
                // The charm's window closes after its attempt. The Shown test is needed because
                // the toggle would open a window that is already hidden.
                if (sub == 160 && Shown())
                    ShowAtNpc(0, frame->x, frame->y);
                if (r.money > 0)
                    ShowMoneyPaid(r.money);
                return;
            }
            // For the placing and returning steps only result 1 acts; a 0 leaves the grids as they
            // are.
            if (r.result == 0)
                return;
            if (base == 61) {
                ChatText(266);
                Place(itemGrid, &itemBagSlot_, r);
            } else if (base == 62) {
                ChatText(1529);
                Place(stoneGrid, &stoneBagSlot_, r);
            } else if (base == 63) {
                ChatText(268);
                Place(thirdGrid, &thirdBagSlot_, r);
            } else {
                ReturnItems();
            }
            return;
        case 3: text = 270; break;
        case 4: text = 271; break;
        case 5: text = 272; break;
        case 8: text = 273; break;
        case 9: text = 274; break;
        case 12:
        case 13: text = 1353; break;
        case 30: text = 387; break;
        default: return;  // an unknown result shows nothing and changes nothing
    }
    // A refusal gives back the items of all three grids, not just the one that was refused.
    ChatText(text);
    ReturnItems();
}

void InterAttribute::OnTalkReply(const uint8_t* p, int length) {
    if (CharmReplyFor(p, length, kCharmTalk))
        OpenWithCharm();
}

void InterAttribute::OnButton(int button) {
    if (!Shown() || PremiumBlocksButtons(button))
        return;
    if (button == 97) {
        // In charm mode the window closes itself through the toggle; at an NPC the close is sent
        // to the server instead.
        if (charmMode)
            ShowAtNpc(0, frame->x, frame->y);
        else
            CloseNpcTalk();
    } else if (button == 98) {
        // The offer can take the go only with item and stone both placed. Otherwise the request
        // method runs and handles whichever is missing.
        if (!OfferTakesGo(Holds(itemGrid) && Holds(stoneGrid)))
            SendAttributeRequest(true);
    } else if (button == 99) {
        // Cancel ends the whole charm session, while at an NPC it asks for the placed items back
        // and leaves the window open.
        if (charmMode)
            ShowAtNpc(0, frame->x, frame->y);
        else
            SendAttributeRequest(false);
    }
}
