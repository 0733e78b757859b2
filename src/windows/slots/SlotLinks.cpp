/*
 * Holds the slot objects' link table and the globals kept beside it. RecomputeOptionBonusSums
 * reads the worn items through the table and stores two sums, which stay as they are until it is
 * called again, so a change of worn items needs a new call.
 */
#include "windows/slots/SlotLinks.h"

#include <cstdint>

#include "windows/slots/ItemClass.h"
#include "framework/LinkTables.h"

uint8_t PremiumServiceFlag = 0;
int32_t OptionBonusSum16 = 0;
int32_t OptionBonusSum17 = 0;
uint8_t ShortTimeWarningPosted = 0;

SlotHudLinkSet& SlotHudLinks() {
    // Built on the first call, so owners may fill it during static initialisation in any order.
    static SlotHudLinkSet links;
    return links;
}

void RecomputeOptionBonusSums() {
    int64_t sum16 = 0, sum17 = 0;
    const SlotHudLinkSet& links = SlotHudLinks();
    if (links.wornItems)
        for (const ItemClass* item : links.wornItems()) {
            // Empty entries, objects outside list 0 and expired items add nothing.
            if (!item || item->ListId() != 0 || item->IsExpiredTimeLimit())
                continue;
            for (const ItemOption& o : item->options) {
                if (o.amount == 0)
                    continue;
                if (o.kind == 16)
                    sum16 += o.amount;
                else if (o.kind == 17)
                    sum17 += o.amount;
            }
        }
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    };
    // Clamped only after the 64-bit summing, so 2147483647 + 10 - 10 still gives 2147483647.
    OptionBonusSum16 = clamp(sum16);
    OptionBonusSum17 = clamp(sum17);
}

void ResetSlotGlobalsForTests() {
    PremiumServiceFlag = 0;
    OptionBonusSum16 = OptionBonusSum17 = 0;
    ShortTimeWarningPosted = 0;
    SlotHudLinks() = SlotHudLinkSet{};
}

CLIENT_LINK_TABLE(SlotHudLinkSet, SlotHudLinks(), equippedBySerial, inList123BySerial,
                  countItemsById, wornItems, itemMark, addTimedBuffEntry, removeBuffEntries,
                  checkBuffItemConflict, canUseSpecialItem, askUseItem, useQuickSlot, askHudUse,
                  runMacroAction, sendActionRequest, npcShopOpen, ownIsPartyLeader,
                  rankGradeThreshold, activatedSkill);
