#include "windows/pregame/SelectInstall.h"

#include "app/ProcControl.h"
#include "net/GameEntryLinks.h"
#include "windows/pregame/CharacterList.h"
#include "windows/pregame/EnterGameLoading.h"
#include "windows/pregame/InterSelect.h"

namespace {

// The world entry's loading picture, shown from the entry until the own character arrives.
// (The login road's values reach the entry through the login window's own link.)
class EnterLoading final : public EnterLoadingLink {
public:
    void StartEnterGameLoading() override { ::StartEnterGameLoading(); }
    void FinishEnterGameLoading() override { StopEnterGameLoading(); }
};

}  // namespace

void InstallSelectScreen() {
    SceneLinkSet& links = SceneLinks();
    links.createSelectWindow = []() -> OBJECT* { return new InterSelect(); };
    // A window made for a direct re-entry has no selection yet: the slot being entered counts.
    links.selectedCharacterSlot = [] {
        const SelectValues& v = Select();
        return v.selectedSlot < kCharacterSlots ? int(v.selectedSlot) : int(v.enteringSlot);
    };
    links.selectedCharacterName = []() -> const char* {
        return SlotSummary(SceneLinks().selectedCharacterSlot()).Name();
    };
    links.setSelectedCharacterIndex = [](int slot) {
        Select().selectedSlot = uint16_t(slot);
        Select().enteringSlot = uint8_t(slot);
    };
    links.slotMapNumber = [](int slot) { return SlotSummary(slot).MotionId(); };
    links.setSlotMapNumber = [](int slot, int value) { SlotSummary(slot).SetMotionId(value); };
    static EnterLoading loading;
    SetEnterLoadingLink(&loading);
}
