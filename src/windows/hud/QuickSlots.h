#pragma once
// What the quick-slot bar asks of the windows and the world around the HUD: the objects the
// martial-arts and action windows hold for a shortcut, the actions and emotes those windows
// run, the shop and web states that block the F keys, the walkable-region test of a technique
// and the own character's move state. A member left empty reads as "not there".
#include <cstdint>
#include <functional>

#include "windows/manager/HudLinks.h"

class SlotObject;
struct ShortcutRecord;

struct QuickSlotSource {
    SlotObject* object = nullptr;  // the source window keeps it
    int32_t listId = 0;
    bool learned = true;
};

struct QuickSlotLinkSet {
    // The martial-arts window's object for a kind-2 record (its cascade over the technique,
    // first, second and third lists). Without it the bar builds the technique from the
    // martial-art table.
    std::function<QuickSlotSource(const ShortcutRecord& record)> skillSource;
    // The action window's command (kind 5) or emote (kind 6) entry of a record.
    std::function<QuickSlotSource(const ShortcutRecord& record)> actionSource;
    std::function<void(int64_t id)> executeAction;
    std::function<void(int64_t id)> sendEmote;
    // A shop deal is pending or another player's shop is being visited; the web window is open.
    std::function<bool()> shopBusy;
    std::function<bool()> webOpen;
    // The own character stands inside a walkable-region outline of kind mask 15.
    std::function<bool(float x, float y, float z)> insideRegionOutline;
};
QuickSlotLinkSet& QuickSlotLinks();


// A technique or skill of the martial-arts window's lists as the use check reads it.
struct SkillListEntry {
    bool found = false;
    bool learned = true;
    int32_t requiredLevel = 0, requiredSide = 0, requiredJob = 0;
};
// list: 0 technique list, 1 first list, 2 second list. Without the martial-arts window the
// technique is looked up in the martial-art table and counts as learned.
std::function<SkillListEntry(int list, int32_t id)>& SkillListLookup();

// 1 when the skill may be used now (map, list, learned flag, level, side, job, region).
int IsTechniqueUsable(int32_t id);

// An item the bar uses by itself (a recovery item of either group).
bool IsAutoUsableItem(uint64_t id);

// The cool-down of an item id on the bag's items and the quick slots that hold it.
void StartItemCoolDown(int64_t id, uint64_t ms);
// Fills the links of the net and character layers that reach the quick-slot bar.
void InstallQuickSlotLinks();
