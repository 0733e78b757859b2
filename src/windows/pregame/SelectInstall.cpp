#include "windows/pregame/SelectInstall.h"

#include "app/ProcControl.h"
#include "net/GameEntryLinks.h"
#include "windows/pregame/CharacterList.h"
#include "windows/pregame/EnterGameLoading.h"
#include "windows/pregame/InterSelect.h"
#include "windows/pregame/LoginInfo.h"

namespace {

// What the world entry asks of the pre-game screens: the loading picture and the login road's
// values.
class PregameEntry final : public PregameEntryLink {
public:
    void StartEnterGameLoading() override { ::StartEnterGameLoading(); }
    void FinishEnterGameLoading() override { StopEnterGameLoading(); }
    const char* Account() override { return LoginInfo::account(); }
    int ServerType() override { return Login().channelType; }
    uint32_t ServerId() override { return Login().serverId; }
    uint32_t ChannelId() override { return Login().channelId; }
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
    links.setSelectedCharacterIndex = [](int slot) {
        Select().selectedSlot = uint16_t(slot);
        Select().enteringSlot = uint8_t(slot);
    };
    links.slotMapNumber = [](int slot) { return SlotSummary(slot).MotionId(); };
    links.setSlotMapNumber = [](int slot, int value) { SlotSummary(slot).SetMotionId(value); };
    static PregameEntry entry;
    SetPregameEntryLink(&entry);
}
