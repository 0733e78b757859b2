#include "windows/hud/GameEntryInterface.h"

#include "app/ProcControl.h"
#include "windows/social/guild/InterMunpaWar.h"

#include <string>

#include "character/CharacterEffects.h"
#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/LogMgr.h"
#include "framework/ObjectList.h"
#include "npc/TcPet.h"
#include "framework/MsgTable.h"
#include "net/CharParserLinks.h"
#include "net/GameEntryLinks.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/hud/HudEntryState.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterOption.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/PartyHudLinks.h"
#include "windows/hud/InterMiniMap.h"
#include "windows/hud/InterMAIN.h"
#include "windows/hud/InterMainGageBar.h"
#include "windows/hud/QuickSlots.h"
#include "windows/manager/SharedOperations.h"
#include "windows/npcservice/InterNPCWarTwo.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/QuickClass.h"
#include "windows/trade/premium/CharmPlaces.h"
#include "world/region/CMobRegionMng.h"
#include "world/terrain/CTerrain.h"

namespace {

// A system line whose text-table entry is a format: it is written into the scratch text 1023
// and added from there. The entry is outside input, so a conversion the argument does not fit
// shows the entry as it is.
void AddFormattedLine(int text, const TraceArg& arg, int channel) {
    if (!g_pIFManager)
        return;
    MsgTable& table = MainTextTable();
    const std::string format = table.GetText(static_cast<uint32_t>(text));
    FormatTraceText(format.c_str(), &arg, 1, table.GetText(MsgTable::kScratchText2),
                    MsgTable::kTextSize);
    g_pIFManager->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), channel);
}

class EntryInterface final : public EntryInterfaceLink {
public:
    // The server hears the game options on every entry and warp.
    void SendGameOptions() override { SendGameOptionsRequest(); }
    void ClearCharmFlags() override { ::ClearCharmFlags(); }
    // The war overlay's line and scores go on the move to the arena; the force war closes at
    // every world entry.
    void HideWarPanels() override {
        if (ManagerMessages().hideWarPanels)
            ManagerMessages().hideWarPanels();
    }
    void ResetWar() override {
        if (ManagerMessages().resetWar)
            ManagerMessages().resetWar();
    }
    void SetWarWindowState(int state) override {
        if (ManagerMessages().warWindowState)
            ManagerMessages().warWindowState(state);
    }
    int RequestedDestinationMap() override {
        return ManagerMessages().requestedWarpMap ? ManagerMessages().requestedWarpMap() : 0;
    }
    void ClearWarpRequest() override {
        if (ManagerMessages().clearWarpRequest)
            ManagerMessages().clearWarpRequest();
    }
    void TakePendingMove() override {
        if (ManagerMessages().takePendingMove)
            ManagerMessages().takePendingMove();
    }
    void CloseWindowsOnWarp() override {
        if (g_pIFManager)
            g_pIFManager->CloseWindowsOnWarp();
    }
    // The town maps bar the web shop, the messenger list, the guild window and the party
    // search board: each one that is open closes through its own toggle.
    void CloseTownWindows() override {
        if (!g_pIFManager)
            return;
        for (InterfaceWindowSlot slot :
             {InterfaceWindowSlot::kInterWebShop, InterfaceWindowSlot::kInterMessenger,
              InterfaceWindowSlot::kInterMunpa, InterfaceWindowSlot::kInterPartySearch})
            if (g_pIFManager->Query(slot, InterfaceQuery::kShown))
                g_pIFManager->ToggleWindow(slot, 0);
    }
    void SetMiniMap(int map) override {
        if (g_pIFManager)
            g_pIFManager->SetMiniMap(map);
    }
    void AddSysMessageNumber(int text, int32_t value, int channel) override {
        AddFormattedLine(text, TraceArg(value), channel);
    }
    void ClearRequestPending() override {
        if (g_pIFManager)
            g_pIFManager->m_bRequestPending = 0;
    }
    // The mini map forgets the map it showed: the next map sets it again.
    void ClearMinimapTarget() override { ResetMiniMapNumber(); }
    // Every character record gives its character a rank grade and title through the status
    // window.
    void SetRankGrade(int32_t points, int32_t id) override {
        if (g_pIFManager)
            g_pIFManager->Query(InterfaceWindowSlot::kInterStatus, InterfaceQuery::kSetRankGrade,
                                static_cast<intptr_t>((static_cast<uint64_t>(static_cast<uint32_t>(
                                                           points)) << 32) |
                                                      static_cast<uint32_t>(id)));
    }
    int ModeValue() override { return g_pIFManager ? g_pIFManager->m_nModeValue : 0; }
    // The mode of 6434 is the party's sharing rule: the party window keeps it, and the effect
    // messages read the manager's copy.
    int StoredMode() override {
        const auto& rule = PartyHudLinks().sharingRule;
        return rule ? rule() : ModeValue();
    }
    void SetStoredMode(int mode) override {
        if (g_pIFManager)
            g_pIFManager->m_nModeValue = mode;
        if (const auto& set = PartyHudLinks().setSharingRule)
            set(mode);
    }
    void SelectModeButton(int mode) override {
        if (const auto& select = PartyHudLinks().selectRuleBox)
            select(mode);
    }
    // The own record's job grade (records 100, 160 and the grade message).
    int OwnJobGrade() override { return OwnCharacterInfo().grade; }
    // The own record's war number (the i32 after the war class and rank): the war areas of
    // 5653 are the own character's when their war id is this one.
    int32_t OwnWarValue() override {
        const uint8_t* b = OwnCharacterInfo().warBlock;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(b[4 + i]) << (8 * i);
        return static_cast<int32_t>(v);
    }
    // The war areas are the current terrain's gates (nothing while no terrain is loaded).
    void WarArea(int op, int32_t a, int32_t b, const int16_t* bounds, int own) override {
        CTerrain* terrain = CurrentTerrain();
        if (auto* regions = terrain ? dynamic_cast<CMobRegionMng*>(terrain->Regions()) : nullptr)
            regions->ApplyWarArea(op, a, b, bounds, own);
    }
    // The own pet that does not come along to the next zone loses its mark in the party window.
    void HidePetGauge() override {
        LocalPlayerLink* player = LocalPlayer();
        auto* me = player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
        if (!me || me->m_petSlot < 0 || me->m_petSlot >= kObjectListSize)
            return;
        auto* pet = dynamic_cast<TcPet*>(ObjectAt(me->m_petSlot));
        if (pet && ThePetLinks().hidePetGauge)
            ThePetLinks().hidePetGauge(pet->objectId);
    }
    // The entry is done: the HUD shows the own record's gauges, experience and level.
    void SetHudDisplayState() override {
        if (InterMAIN* hud = Hud())
            hud->ShowOwnValues();
    }
    // Leaving the game: the HUD's question before an item use closes and forgets its item, so
    // no answer can send the use of a bag that is gone.
    void DeletePendingDialog() override {
        InterMAIN* hud = Hud();
        if (!hud)
            return;
        hud->ShowHudMessage(0, 0, 0);
        hud->m_nAskSlot = -1;
        hud->m_nAskBag = -1;
    }
    // The world's objects are gone: the own character's selection names none of them.
    void ClearSelectionValue() override {
        if (LocalPlayerLink* player = LocalPlayer())
            player->SetSelectedTargetSlot(kNoSlot);
    }
    // The base look value belongs to the own character object the entry record made.
    void SetBaseLookValue(int value) override {
        LocalPlayerLink* player = LocalPlayer();
        HudEntryState& s = TheHudEntryState();
        s.baseLookOwner = player ? player->PlayerObject() : nullptr;
        s.baseLookValue = value;
    }
    void SetInCombat() override { TheHudEntryState().inCombat = 1; }
    // The technique list and the buff list are the HUD's one list of 50 buff icons: an attack
    // with a technique takes the first icon that goes with an attack.
    void RemoveMarkedIcon(int) override {
        auto* list = dynamic_cast<ListCtrl*>(BuffList);
        if (!list)
            return;
        for (int i = 0; i < list->slotCount; ++i) {
            auto* icon = dynamic_cast<QuickClass*>(list->At(i));
            if (icon && icon->removeOnAttack) {
                list->RemoveSlot(i);
                return;
            }
        }
    }
    // The own character was refreshed: the gauge box looks at its job again.
    void ResetGaugeTarget() override {
        if (InterMAIN* hud = Hud(); hud && hud->m_pGageBox)
            hud->m_pGageBox->ResetTarget();
    }

    // The quick-slot bar's cool-downs and the martial-art look-up. The range and kind word stay
    // the caller's defaults: the technique is only reported found or not.
    void StartSkillCoolTime(int32_t skill, uint32_t code) override {
        if (InterMAIN* hud = Hud())
            hud->StartSkillCoolTime(skill, code);
    }
    bool FindChosic(int32_t id, int*, int*) override {
        int art = 0, technique = 0;
        return InterMAIN::FindMugongChosic(id, &art, &technique);
    }
    int OwnJobSkillIndex(int32_t skill) override { return GetOwnJobSkillIndex(skill); }
    bool AutoPlayWindowExists() override {
        return g_pIFManager && g_pIFManager->Window(InterfaceWindowSlot::kInterAutoPlay);
    }
    void SetAutoPlayNoHit() override {
        if (g_pIFManager)
            g_pIFManager->Query(InterfaceWindowSlot::kInterAutoPlay, InterfaceQuery::kAutoPlayNoHit);
    }
    void SetAutoPlayCombat() override {
        if (g_pIFManager)
            g_pIFManager->Query(InterfaceWindowSlot::kInterAutoPlay,
                                InterfaceQuery::kAutoPlayCombat);
    }
    void AutoPlayRevived() override {
        if (g_pIFManager)
            g_pIFManager->Query(InterfaceWindowSlot::kInterAutoPlay,
                                InterfaceQuery::kAutoPlayRevived);
    }
    // The voices of the party, the trade and the service windows and the quests' sounds.
    void PlayInterfaceSound(int kind, int number, int32_t id) override {
        ::PlayInterfaceSound(kind, number, id);
    }
    void StartItemCoolDown(int64_t item, int ms) override {
        ::StartItemCoolDown(item, static_cast<uint64_t>(ms > 0 ? ms : 0));
    }

private:
    static InterMAIN* Hud() {
        // A slot another window holds (a test's stand-in) is no HUD.
        return g_pIFManager
                   ? dynamic_cast<InterMAIN*>(g_pIFManager->Window(InterfaceWindowSlot::kInterMAIN))
                   : nullptr;
    }
};

// The system lines the character packet parser adds (the entry, zone and combat packets among
// them) go to the interface manager's chat.
class ParserWindows final : public ParserWindowsLink {
public:
    void AddSysMessage(int text, int channel) override {
        if (g_pIFManager)
            g_pIFManager->AddSysMessage(text, channel);
    }
    void AddSysMessageWith(int text, int argText, int channel) override {
        const std::string arg = MainTextTable().GetText(static_cast<uint32_t>(argText));
        AddFormattedLine(text, TraceArg(arg), channel);
    }
    // The own pet's object went (its record replaced, hidden or gone): the next pet experience
    // message belongs to a pet changed since the last one, so it only stores its values rather
    // than showing the difference from another pet's experience as a gain or a loss.
    void ClearOwnPetFlag() override {
        if (g_pIFManager)
            g_pIFManager->m_bPetExpReceived = 0;
    }
    // An NPC's strike shows its hit pattern on the struck character while the player keeps the
    // skill and hit effects on (the options' effect switch).
    bool HitPatternOption() override { return EffectsSwitchedOn(); }
    // The job grade message (126) of the own character's name goes into the own record too.
    void StoreOwnJobGrade(int8_t grade) override {
        OwnCharacterInfo().grade = static_cast<uint8_t>(grade);
    }
    // A refused mark of the own guild (answer 235 with version -2 or -1) is a chat line.
    void BroadcastGuildMarkNotice(int text, int code) override { AddSysMessage(text, code); }
    // The second-stage war HUD of map 4001: the guards' flag owner and holding side, the sides'
    // bearers, and the trap markers of the war NPCs that go.
    bool WarOverlayExists() override { return TheSecondStage() != nullptr; }
    int WarOverlaySide() override {
        const InterNPCWarTwo* hud = TheSecondStage();
        return hud ? hud->flagOwner : 0;
    }
    int WarOverlayTeam() override {
        const InterNPCWarTwo* hud = TheSecondStage();
        return hud ? hud->holdingSide : 0;
    }
    int32_t SideBearer(int which) override {
        return which == 0 || which == 1 ? SideBearers().id[which] : -1;
    }
    void RemoveWarEffectEntry(int32_t npcId) override {
        if (InterNPCWarTwo* hud = TheSecondStage())
            hud->RemoveEffectEntry(static_cast<uint32_t>(npcId));
    }
    // The guild war's score board plays the war gates of its two gate NPCs.
    bool GuildWarWindowExists() override {
        return g_pIFManager && g_pIFManager->Window(InterfaceWindowSlot::kInterMunpaWar);
    }
    // The instance dungeon keeps its door NPCs when the others go out of range.
    int DungeonNpcKind(int32_t kind) override {
        return InstanceDungeonObject() && (kind == 15209 || kind == 15210) ? kind : 0;
    }
    void PlayNpcEvent(int32_t kind, int dead) override {
        if (auto* board = g_pIFManager ? dynamic_cast<InterMunpaWar*>(g_pIFManager->Window(
                                             InterfaceWindowSlot::kInterMunpaWar))
                                       : nullptr)
            board->PlayNpcEvent(kind, dead != 0);
    }
};

}  // namespace

void InstallGameEntryInterface() {
    static EntryInterface link;
    SetEntryInterfaceLink(&link);
    static ParserWindows parserWindows;
    SetParserWindowsLink(&parserWindows);
}
