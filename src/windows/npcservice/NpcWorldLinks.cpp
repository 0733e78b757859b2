#include "windows/npcservice/NpcWorldLinks.h"

#include "app/Cursor.h"
#include "character/Pinokio.h"
#include "character/PinokioLoot.h"
#include "framework/GameGlobals.h"
#include "net/CharParser.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/npcservice/InstanceDungeon.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/slots/ItemUse.h"

namespace {

Pinokio* Me() {
    LocalPlayerLink* lp = LocalPlayer();
    return lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
}

}  // namespace

uint8_t PendingActionFlag = 0;

void InstallNpcWorldLinks() {
    HudActions().pickUpNearest = [] {
        if (Pinokio* me = Me())
            LootNearestItem(*me);
    };
    ItemUseLinkSet& use = ItemUseLinks();
    // An item cursor's part of the flag lasts as long as its sticky cursor: the click that ends
    // the cursor mode ends the pending action with it, so a cancelled cursor never leaves the
    // flag set for good. A talk with an NPC keeps the flag up while it lasts.
    use.pendingAction = [] {
        if (PendingActionFlag && !IsCursorModeLocked())
            PendingActionFlag = 0;
        return PendingActionFlag != 0 || InteractionLock != 0;
    };
    use.setPendingAction = [](bool on) { PendingActionFlag = on ? 1 : 0; };
    // The talk is open from the open answer until its close, also while the box waits hidden
    // behind a service window.
    use.npcDialogueOpen = [] {
        const InterNpc* box = TheNpcBox();
        return box && box->talkOpen != 0;
    };
    // A dungeon door NPC deleted on leaving the map is no longer shown: its record forgets the
    // object, so the next scan in range makes it again rather than trusting a stale slot.
    DungeonWindow().resetNpcTarget = [](int npc) {
        if (NpcRecordEntry* e = TheCharParser().NpcEntry(npc)) {
            e->spawned = 0;
            e->slot = kNoSlot;
        }
    };
}
