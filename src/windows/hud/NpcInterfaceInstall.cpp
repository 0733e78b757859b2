// The interface manager's side of the NPCs: a struck town NPC asks for its talk through the
// manager's message 8, casting NPCs add their system lines and run the count-down timer.
#include "windows/hud/NpcInterfaceInstall.h"

#include "npc/ItemObject.h"
#include "npc/NPC1.h"
#include "npc/NpcLinks.h"
#include "npc/NpcOverlays.h"
#include "character/PinokioAround.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/hud/HudBuffs.h"
#include "ui/InterTimer.h"
#include "framework/ObjectList.h"
#include "windows/hud/InterNotice.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"

namespace {
InterTimer* Timer() {
    return g_pIFManager ? dynamic_cast<InterTimer*>(
                              g_pIFManager->Window(InterfaceWindowSlot::kInterTimer))
                        : nullptr;
}
}  // namespace

void InstallNpcInterface() {
    NpcInterfaceLinks& l = NpcInterface();
    l.managerMessage = [](intptr_t param, intptr_t extra) {
        if (g_pIFManager)
            g_pIFManager->OnMessage(8, param, extra);
    };
    l.addSysMessage = [](int text, int colour) {
        if (g_pIFManager)
            g_pIFManager->AddSysMessage(text, colour);
    };
    // The rank item on the ground: only the guild rank of the own character's record may take it.
    GroundItems().ownGuildRank = [] { return static_cast<int>(OwnCharacterInfo().guildRank); };
    l.startTimer = [](int seconds) {
        if (InterTimer* t = Timer())
            t->Start(seconds, true);
    };
    HudBuffLinks().npcDebuffIcon = [](OBJECT* o, int32_t id, bool on) {
        if (auto* n = dynamic_cast<NPC1*>(o)) {
            if (on)
                n->AddDebuffIcon(id);
            else
                n->RemoveDebuffIcon(id);
        }
    };
    // A town NPC (type 1) is no target of the transforming items.
    HudBuffLinks().npcType = [](OBJECT* o) {
        const auto* n = o ? dynamic_cast<const NPC1*>(o) : nullptr;
        return n ? n->TypeQuery() : 0;
    };
    l.stopTimer = [] {
        if (InterTimer* t = Timer())
            t->Stop();
    };
    // The overlays over NPCs read the interface's preloaded debuff icons, plate marks and speech
    // colours.
    NpcOverlayLinks& o = NpcOverlays();
    // The plates, target box, icons and balloons draw once the interface they read is here.
    NpcOverlaysDrawn() = true;
    o.debuffIcon = [](int index) {
        return g_pIFManager ? g_pIFManager->DebuffIcon(index) : nullptr;
    };
    o.markTexture = [](int bit) {
        return g_pIFManager ? g_pIFManager->PlateMark(bit) : nullptr;
    };
    o.speechColour = [](int index) { return SpeechKindColour(index); };
    // Notice command 3: the NPCs of that number say the text in their balloons.
    NoticeWindowLinks().npcSpeech = [](int id, int id2, const char* text, int channel) {
        std::vector<std::string> spoke;
        for (int i = 0; i < kObjectListSize; ++i) {
            auto* n = dynamic_cast<NPC1*>(ObjectAt(i));
            if (!n || !(n->npcNumber == id ||
                        (id >= kNoticeCommandNpcSecondId && n->npcNumber == id2)))
                continue;
            n->SetBalloonText(text, channel);
            spoke.emplace_back(n->name);
        }
        return spoke;
    };
}
