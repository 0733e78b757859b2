#include "windows/hud/HudEntryState.h"

#include "character/CharacterLinks.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "windows/hud/InterEscape.h"
#include "windows/npcservice/InstanceDungeon.h"
#include "windows/slots/ItemUse.h"

HudEntryState& TheHudEntryState() {
    static HudEntryState state;
    return state;
}

int32_t OwnBaseLookValue() {
    const HudEntryState& s = TheHudEntryState();
    LocalPlayerLink* player = LocalPlayer();
    const OBJECT* own = player ? player->PlayerObject() : nullptr;
    return own && own == s.baseLookOwner ? s.baseLookValue : 0;
}

void SetMainBarSet(int set) {
    const MainBarSet next = set == 1   ? MainBarSet::kFirstDungeon
                            : set == 2 ? MainBarSet::kSecondDungeon
                                       : MainBarSet::kNone;
    HudEntryState& s = TheHudEntryState();
    if (next == s.mainBarSet)
        return;
    s.mainBarSet = next;
    LogLine("main bar dungeon set : %d", static_cast<int>(next));
}

void FillHudEntryLinks() {
    // The entry record's flag value 4 marks a character that waits only 30 seconds for an
    // escape and whose windows trace their requests and answers in the chat; the same flag
    // shows it the hidden quests.
    EscapeWindow().thirtySecondEscape = [] { return OwnHiddenQuestFlag(); };
    ItemUseLinks().traceFlag = [] { return OwnHiddenQuestFlag(); };
    DungeonWindow().mainBarSet = [](int set) { SetMainBarSet(set); };
}
