/*
 * Runs the aging of an item at an NPC: the player's placements and the go are sent as requests,
 * and slots, texts and sounds follow the server's answers. OnButton leads to SendAgingRequest, and
 * OnUpgradeAnswer takes the reply, placing an icon, printing a line or emptying the slots by
 * sub-command and result. A successful go also passes through AnnounceAgingLevel, which reads the
 * aged item from the bag and picks its lines by part, required level and new level. The kept bag
 * slot numbers tie each icon to its bag item until ClearSlots gives them back.
 */
#include "windows/npcservice/InterNPCAging.h"

#include <cstdio>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/CharmWindows.h"
#include "windows/npcservice/InterNPCEnchant.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindowOps.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/npcservice/UpgradeBands.h"
#include "windows/slots/AgingEffectTables.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"

using namespace enhance;

namespace {

// Inclusive: slot 114 is accepted, 115 is not.
constexpr int kMaskSlotLimit = 114;

// An option entry counts as filled when its kind is not 0.
bool HasKind(const ItemClass& item, int entry) {
    return item.options[entry].kind != 0;
}

// The weapon's lines past level 6: what its options gained at levels 7 to 10, a kind-8 option,
// and the mark of its first entry.
void AnnounceWeapon(const ItemClass& item, int level) {
    // Tests option entry 1. Entry 0 is not one of the gained options: its amount is the level and
    // its groupX chooses the last line below.
    const bool first = HasKind(item, 1);
    switch (level) {
        case 7:
            if (!first) {
                SysText(1961, 12);
            } else {
                // An item that reaches level 7 with entries 1 and 2 filled gets 1968, 1954 and
                // 1955; with entry 1 empty it gets 1961 alone.
                SysText(1968, 12);
                SysText(1954, 12);
                if (HasKind(item, 2))
                    SysText(1955, 12);
            }
            break;
        case 8:
            if (!first) {
                SysText(1961, 12);
            } else {
                SysText(1968, 12);
                if (HasKind(item, 3))
                    SysText(1956, 12);
                if (HasKind(item, 4))
                    SysText(1957, 12);
            }
            break;
        case 9:
            if (!first) {
                SysText(1961, 12);
            } else {
                SysText(1968, 12);
                SysText(1959, 12);
            }
            break;
        case 10:
            SysText(first ? 1959 : 1961, 12);
            SysText(1960, 12);
            break;
        default:
            break;
    }
    // Runs at every level, and the break keeps the line to one however many kind-8 options there
    // are.
    for (int e = 1; e < kItemOptionSlots; ++e)
        if (item.options[e].kind == 8) {
            SysText(1958, 12);
            break;
        }
    if (level > 5)
        SysText(item.options[0].groupX != 0 ? 1953 : 1962, 12);
}

// A table's value above 0 through text 1965 used as a format, as a chat line.
void AnnounceValue(int value) {
    if (value <= 0)
        return;
    const TraceArg args[] = {TraceArg(value)};
    char line[100];
    FormatTraceText(MainTextTable().GetText(1965), args, 1, line, sizeof line);
    ChatLine(line);
}

}  // namespace

InterNPCAging* TheAgingWindow() {
    return NpcServiceAs<InterNPCAging>(NpcServiceWindow::kAging);
}

InterNPCAging::InterNPCAging(OBJECT* newOwner)
    : NpcUpgradeWindow(newOwner, NpcServiceWindow::kAging, kNpcAgingImage, "aging",
                       "NPCAging SetItemMask slot error:%d") {
    const int32_t itemXy[2] = {113, 152}, extraXy[2] = {113, 282}, cashXy[2] = {158, 282};
    // Pairs of x and y, one per slot: (113, 65), (27, 154) and (198, 154).
    const int32_t materialXy[6] = {113, 65, 27, 154, 198, 154};
    itemGrid = MakeSlotGrid(this, frame, 24, 1, itemXy, 0);
    materialGrid = MakeSlotGrid(this, frame, 26, kNpcAgingMaterialSlots, materialXy, 12);
    extraGrid = MakeSlotGrid(this, frame, 25, 1, extraXy, 11);
    cashGrid = MakeSlotGrid(this, frame, 25, 1, cashXy, 0);
    AddButtons();
    AddResultLines();
}

// The cash grid cannot be reached from here, because id 25 answers with the extra grid.
ListCtrl* InterNPCAging::GridOf(int listId) const {
    switch (listId) {
        case 24: return itemGrid;
        case 25: return extraGrid;
        case 26: return materialGrid;
        default: return nullptr;
    }
}

void InterNPCAging::ShowAtNpc(int npc, int x, int y) {
    NpcUpgradeWindow::ShowAtNpc(npc, x, y);
    ShowBenefitIcon();
}

// Each slot is returned together with the address of its kept bag slot number, so icon and number
// have to be passed as a matching pair.
void InterNPCAging::ClearSlots() {
    ReturnSlot(itemGrid, 0, &itemBagSlot_);
    ReturnSlot(extraGrid, 0, &extraBagSlot_);
    for (int s = 0; s < kNpcAgingMaterialSlots; ++s)
        ReturnSlot(materialGrid, s, &materialBagSlots_[s]);
    ResetCashAndLines();
}

void InterNPCAging::SendAgingRequest(bool go) {
    // Go is the server's to refuse: it is asked whatever the slots hold.
    if (go) {
        SendCharmUpgrade(0, 10, 0, 0);
        return;
    }
    // Taking the items back is asked only when something is placed. Testing the first material
    // slot is enough, because OnUpgradeAnswer fills the materials from slot 0 upwards.
    if (Holds(itemGrid) || Holds(extraGrid) || Holds(materialGrid, 0))
        SendCharmUpgrade(0, 19, 0, 0);
}

void InterNPCAging::AnnounceAgingLevel(const UpgradeResult& r) {
    // Printed before the item is looked up, so the success line appears even when the bag slot
    // turns out to be empty.
    SysText(254, 12);
    ListCtrl* bag = CharacterBag();
    const auto* item = bag && r.bagSlot <= static_cast<uint32_t>(kMaskSlotLimit)
                           ? dynamic_cast<ItemClass*>(bag->At(static_cast<int>(r.bagSlot)))
                           : nullptr;
    if (!item)
        return;
    const int level = item->options[0].amount;
    const int required = item->requiredLevel;
    const AgingEffectTableSet& t = AgingEffectTables();
    switch (item->partCode) {
        case 3:
            AnnounceWeapon(*item, level);
            break;
        case 1: case 2: case 4: case 21:
            // Up to required level 50 the table value itself is printed. Above that the other
            // table is used, and a value of 5 or 10 picks a fixed line while other values print
            // nothing.
            if (required <= 50) {
                AnnounceValue(AgingEffectValue(t.wornLow, level));
            } else {
                const int step = AgingEffectValue(t.wornHigh, level);
                if (step == 5)
                    SysText(1963, 12);
                else if (step == 10)
                    SysText(1964, 12);
            }
            break;
        case 5:
            // This part changes tables at required level 55, not at 50.
            AnnounceValue(AgingEffectValue(required <= 55 ? t.shieldLow : t.shieldHigh, level));
            break;
        default:
            break;
    }
}

void InterNPCAging::OnUpgradeAnswer(const uint8_t* p, int length) {
    UpgradeResult r;
    if (!ReadAnswer(p, length, &r))
        return;
    const int sub = r.subCommand;
    // The slot number is checked for successes alone, since those are the answers that go on to
    // use it as a bag index.
    if (r.result == 1 && r.bagSlot > static_cast<uint32_t>(kMaskSlotLimit)) {
        LogLine("[Error]EnchantItem slot error: %u", r.bagSlot);
        return;
    }
    int text = 0;
    bool clear = false;
    switch (r.result) {
        case 0:
            if (sub == 10) {
                text = 253;
                clear = true;
            }
            break;
        case 1:
            switch (sub) {
                case 11: text = 255; break;
                case 12: text = 256; break;
                case 13: text = 257; break;
                case 19: text = 258; clear = true; break;
                default: break;  // 10: the announcement's lines
            }
            break;
        case 2: text = 259; clear = true; break;
        case 4: text = 260; clear = true; break;
        case 5: text = 261; break;
        case 6: text = 262; break;
        case 7: text = 263; break;
        case 20: text = 4200; break;
        case 30: text = 387; clear = true; break;
        case 100: text = 2459; break;
        default: break;  // an unknown result shows nothing and changes nothing
    }
    // The go's two outcomes are handled apart: success prints its lines through AnnounceAgingLevel
    // and leaves text at 0, while failure prints 253. Both play a sound and empty the slots.
    if (sub == 10 && r.result == 1) {
        AnnounceAgingLevel(r);
        ClearSlots();
        PlayVoice(16);
    } else if (sub == 10 && r.result == 0) {
        ChatText(text);
        PlayVoice(19);
        ClearSlots();
    } else {
        ChatText(text);
    }
    if (r.result == 1 && sub == 11) {
        if (PlaceAnswered(itemGrid, 0, r, &itemBagSlot_)) {
            // The icon shows the bag item's own date values.
            ListCtrl* bag = CharacterBag();
            auto* copy = bag ? dynamic_cast<ItemClass*>(bag->At(itemBagSlot_)) : nullptr;
            auto* icon = dynamic_cast<ItemClass*>(itemGrid->At(0));
            if (copy && icon)
                for (int i = 0; i < 5; ++i)
                    icon->expiryDate[i] = copy->expiryDate[i];
        }
        ShowCostAndCount(r);
        if (const auto& f = PremiumLinks().tryShowOffer)
            f();
    } else if (r.result == 1 && sub == 12) {
        // Takes the first free place in order: with none held slot 0, with slot 0 held slot 1,
        // with slot 1 held slot 2. A further material is aimed at slot 2 again.
        const int slot = Holds(materialGrid, 1) ? 2 : Holds(materialGrid, 0) ? 1 : 0;
        PlaceAnswered(materialGrid, slot, r, &materialBagSlots_[slot]);
    } else if (r.result == 1 && sub == 13) {
        // A second extra material takes the first one's place; the first goes back to the bag.
        PlaceAnswered(extraGrid, 0, r, &extraBagSlot_);
    }
    if (clear)
        ClearSlots();
    // The cost belongs to the go alone and is shown whether the aging succeeded or failed.
    if (sub == 10 && (r.result == 0 || r.result == 1))
        ShowCostOrCount(r.money, r.points);
}

void InterNPCAging::OnButton(int button) {
    if (!Shown() || PremiumBlocksButtons(button))
        return;
    // 97 ends the talk, 98 is go and 99 takes the items back. For go, OfferTakesGo is asked first,
    // with whether an item and a first material are placed, and when it returns true no request is
    // sent.
    if (button == 97)
        SendNpcClose();
    else if (button == 98 && !OfferTakesGo(Holds(itemGrid) && Holds(materialGrid, 0)))
        SendAgingRequest(true);
    else if (button == 99)
        SendAgingRequest(false);
}

// ---- the box's registry -----------------------------------------------------------------------

void InstallAgingWindow() {
    RegisterNpcServiceWindow(NpcServiceWindow::kAging,
                             GridWindowOps<InterNPCAging>(&InterNPCAging::SendAgingRequest));
}
