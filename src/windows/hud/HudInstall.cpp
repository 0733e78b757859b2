#include "windows/hud/HudInstall.h"

#include "app/ProcControl.h"
#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "npc/NPC1.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/hud/InterMainGageBar.h"
#include "windows/hud/InterMiniMap.h"
#include "windows/hud/InterEscape.h"
#include "windows/hud/InterOption.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/slots/SlotLinks.h"
#include "windows/npcservice/InterNPCWarTwo.h"
#include "windows/manager/HudLinks.h"
#include "windows/slots/ListCtrl.h"
#include "ui/InterWindow.h"
#include "ui/InterStatic.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ServerMessages.h"
#include "windows/manager/WindowPositions.h"
#include "world/map/CMapMng.h"
#include "world/terrain/CTerrain.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

InterfaceWindowOps HudOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions& positions) -> OBJECT* {
        return new InterMAIN(positions.main.x, positions.main.y, 0, &manager, &positions.main);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        const auto* hud = dynamic_cast<const InterMAIN*>(window);
        if (!hud)
            return 0;
        switch (query) {
            // The look-around tooltips ask whom the look-around list shows.
            case Q::kLookAroundPlayer:
                return static_cast<intptr_t>(hud->m_wLookAroundOwner) + 1;
            // The own character's and the pet's single slots.
            case Q::kSlotGrid: {
                INTERBASE* grid = arg == GridList::kSelfSlot  ? hud->m_pSelfSlot
                                  : arg == GridList::kPetSlot ? hud->m_pPetSlot
                                                              : nullptr;
                return reinterpret_cast<intptr_t>(static_cast<OBJECT*>(grid));
            }
            default:
                return 0;
        }
    };
    return ops;
}

InterMAIN* Hud() {
    return dynamic_cast<InterMAIN*>(HudObject());
}


InterfaceWindowOps MiniMapOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions& positions) -> OBJECT* {
        return new InterMiniMap(positions.miniMap.x, positions.miniMap.y, 1, &manager);
    };
    ops.toggle = [](OBJECT* window, int) { static_cast<InterMiniMap*>(window)->ToggleExpanded(); };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* map = static_cast<InterMiniMap*>(window);
        switch (query) {
            case Q::kSetMiniMap:
                map->SetMap(static_cast<int>(arg));
                return 1;
            case Q::kMiniMapShownMap:
                return MiniMapMapNumber;
            case Q::kShown:
                return map->visible;
            default:
                return 0;
        }
    };
    return ops;
}

// What the map load asks of the interface: the mini map forgets its map before a load and
// hears the loaded map through the interface manager afterwards. The other windows the load
// tells (guild, macro, blood battle, instance dungeon) add their parts here.
class InterfaceMapLink : public MapInterfaceLink {
public:
    void ResetMiniMapNumber() override { ::ResetMiniMapNumber(); }
    void SetMiniMap(int32_t fileMap) override {
        if (g_pIFManager)
            g_pIFManager->SetMiniMap(fileMap);
    }
    // The guild window forgets its war entry on every map load (message 1105).
    // The macro window's toggle actions go off on every load.
    void ResetMacroToggles() override {
        if (OBJECT* macro = g_pIFManager ? g_pIFManager->Window(S::kInterMacro) : nullptr)
            macro->OnMessage(kMsgResetToggleActions, 0, 0);
    }
    // The instance dungeon's elapsed clock takes in the time the load took.
    void RefreshDungeonClock() override {
        if (InstanceDungeonLink* dungeon = DungeonOverlayLink())
            dungeon->CatchUpClock();
    }
    // The blood-battle window takes its zones' places from the map's events.
    void CollectBloodBattleEvents() override {
        if (g_pIFManager)
            g_pIFManager->Query(S::kCBloodBattle, Q::kLoadZoneEvents, 0);
    }
    void NotifyGuildWindow(int32_t map) override {
        if (OBJECT* guild = g_pIFManager ? g_pIFManager->Window(S::kInterMunpa) : nullptr)
            guild->OnMessage(1105, map, 0);
    }
};

Pinokio* OwnPinokio() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

}  // namespace

// What the windows below the HUD ask of it.
void InstallHudWindowLinks() {
    HudWindowLinkSet& l = HudWindowLinks();
    l.rebuildQuickSlots = [](INTERBASE* placed) {
        InterMAIN* hud = Hud();
        if (hud)
            hud->RebuildQuickSlots(placed);
        return hud != nullptr;
    };
    l.registerShortcut = [](uint32_t idLow, uint32_t idHigh, uint8_t bagSlot, uint16_t operation,
                            uint8_t quickIndex) {
        if (InterMAIN* hud = Hud())
            hud->CmdRegShortcut(idLow, idHigh, bagSlot, operation, quickIndex);
    };
    l.clearRecoveryValue = [](int line) {
        if (InterMAIN* hud = Hud())
            (line == 1 ? hud->m_nRecoveryValue1 : hud->m_nRecoveryValue2) = 0;
    };
    l.petBox = []() -> InterWindow* {
        InterMAIN* hud = Hud();
        return hud ? hud->m_pPetBox : nullptr;
    };
    l.petGradeIcon = []() -> IconClass* {
        InterMAIN* hud = Hud();
        return hud ? hud->m_pPetGrade : nullptr;
    };
    l.petMenu = []() -> INTERBASE* {
        InterMAIN* hud = Hud();
        return hud ? hud->m_pPetMenu : nullptr;
    };
    l.setPetMenu = [](INTERBASE* menu) {
        if (InterMAIN* hud = Hud())
            hud->m_pPetMenu = menu;
    };
    // The notice box: its label emptied, set to the text, and the box shown.
    l.showNotice = [](const char* text) {
        InterMAIN* hud = Hud();
        if (!hud || !hud->m_pNoticeText || !hud->m_pNoticeBox)
            return;
        hud->m_pNoticeText->SetText("", false);
        hud->m_pNoticeText->SetText(text, false);
        hud->m_pNoticeBox->Show(true);
    };
    l.webButtonFrame = []() -> InterWindow* {
        InterMAIN* hud = Hud();
        return hud ? hud->GetWebButtonFrame() : nullptr;
    };
}

void InstallHudWindows() {
    RegisterInterfaceWindow(S::kInterMAIN, HudOps());
    InstallHudWindowLinks();
    // A right-clicked command of the macro window's command list runs as the HUD's action.
    SlotHudLinks().runMacroAction = [](int32_t id) {
        if (InterMAIN* hud = Hud())
            hud->ExecuteAction(id);
    };
    // Escape hides the dye window as the HUD's own action does.
    EscapeWindow().hideDye = [] {
        if (const auto& hide = HudActions().hideDye)
            hide();
    };
    // The second war stage's state map stands in the mini map's corner: the mini map's frames
    // go and come back with it, and the options tip frame beside it is drawn or not.
    WarTwoWindow().miniMapWarPanel = [](int on) {
        if (auto* mini = g_pIFManager ? dynamic_cast<InterMiniMap*>(
                                            g_pIFManager->Window(S::kInterMiniMap))
                                      : nullptr)
            mini->ShowMiniMap(on);
    };
    WarTwoWindow().optionsTipDraw = [](bool on) {
        auto* options = g_pIFManager ? dynamic_cast<InterOption*>(
                                           g_pIFManager->Window(S::kInterOption))
                                     : nullptr;
        if (options && options->m_pTipFrame)
            options->m_pTipFrame->EnableDraw(on);
    };
    RegisterInterfaceWindow(S::kInterMiniMap, MiniMapOps());
    static InterfaceMapLink mapLink;
    SetMapInterfaceLink(&mapLink);
    MiniMapWorld().terrainMapSize = [](int* width, int* depth) {
        CTerrain* terrain = CurrentTerrain();
        if (!terrain)
            return false;
        int32_t w = 0, d = 0;
        terrain->GetMapSize(&w, &d);
        *width = w;
        *depth = d;
        return true;
    };
    // The grade mark shows the job grade the own record keeps (the grade message stores it
    // there just before it asks for the mark).
    HudWorld().ownGrade = [] { return static_cast<int>(OwnCharacterInfo().grade); };
    HudWorld().ownDanState = [] {
        Pinokio* me = OwnPinokio();
        return me ? static_cast<int>(me->m_danState) : 0;
    };
    HudWorld().ownMusicianKind = [] {
        Pinokio* me = OwnPinokio();
        return me ? static_cast<int>(me->m_musicianKind) : -1;
    };
    // The name plate's anchor over the feet is the height the character's pictures rise from.
    HudWorld().modelHeight = [](OBJECT* character) {
        return dynamic_cast<Pinokio*>(character) ? kPlateHeadHeight : 0.0f;
    };

    // A job grade gives a character its status aura (grades 6 to 8 have one), a grade value
    // above 5 its kind aura; pets and NPCs carry neither.
    HudWorld().gradeAura = [](OBJECT* character, int grade) {
        if (auto* p = dynamic_cast<Pinokio*>(character))
            p->SetStatusAura(grade);
    };
    HudWorld().gradeEffect = [](OBJECT* character, int grade) {
        if (auto* p = dynamic_cast<Pinokio*>(character))
            p->SetKindAura(grade);
    };
    // A hit number stands 3 over the top of the NPC's model.
    HudWorld().npcModelHeight = [](OBJECT* npc) {
        const auto* n = dynamic_cast<NPC1*>(npc);
        return n ? n->ModelHeight() : 0.0f;
    };

    ServerRecordLinks& records = ServerRecords();
    // A job of the dan or musician box: the gauge box takes its layout at once.
    records.gaugeLayout = [](int job) {
        // Only the HUD itself in its slot has a gauge box.
        auto* hud =
            g_pIFManager ? dynamic_cast<InterMAIN*>(g_pIFManager->Window(S::kInterMAIN)) : nullptr;
        if (job == 11)
            DanStatusBox = 1;
        else if (job == 12)
            MusicianStatusBox = 1;
        else
            return;
        if (hud && hud->m_pGageBox) {
            InterMainGageBar* box = hud->m_pGageBox;
            if (job == 11 ? box->ApplyDanLayout() : box->ApplyMusicianLayout())
                box->m_bLayoutApplied = 1;
        }
    };
    records.comboAcquired = [](int count) {
        if (g_pIFManager)
            g_pIFManager->ShowComboAcquisition(count);
        if (Pinokio* me = OwnPinokio())
            ++me->m_comboAcquisitions;
    };
}
