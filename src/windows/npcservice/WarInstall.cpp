#include "windows/npcservice/WarInstall.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "framework/OptionsRecord.h"
#include "app/SceneLoading.h"
#include "app/SoundMgr.h"
#include "framework/WarState.h"
#include "core/EngineContext.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CharParser.h"
#include "net/CharParserDetail.h"
#include "net/CLSock.h"
#include "world/map/MapNumbers.h"
#include "effect/CEffectManager.h"
#include "effect/CFXManager.h"
#include "effect/ZoneEffects.h"
#include "world/terrain/CTerrain.h"
#include "npc/NPC1.h"
#include "npc/NpcLinks.h"
#include "ui/InterWindow.h"
#include "windows/manager/HudLinks.h"
#include "windows/chat/InterChat.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/slots/ItemUse.h"
#include "ui/ImageControls.h"
#include "ui/NoticeChat.h"
#include "windows/npcservice/CBloodBattle.h"
#include "windows/npcservice/InstanceDungeon.h"
#include "windows/npcservice/InterNPCBloodBattle.h"
#include "windows/npcservice/InterNPCWarEx.h"
#include "windows/npcservice/InterNPCWarTwo.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/InterNpcWarToogi.h"
#include "windows/npcservice/InterWar.h"
#include "windows/npcservice/InterWarStateMap.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/skills/InterMacro.h"

namespace {

using S = InterfaceWindowSlot;

constexpr int32_t kPlayerClass = 49;
constexpr int32_t kMeshManagerClass = 8;
constexpr int kNpcNameOffset = 4;
constexpr int kNpcNameSize = 64;

Pinokio* Me() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

Pinokio* Player(int id) {
    return dynamic_cast<Pinokio*>(FindObjectByIdAndClass(id, kPlayerClass));
}

InterMacro* Macro() {
    return g_pIFManager ? dynamic_cast<InterMacro*>(g_pIFManager->Window(S::kInterMacro)) : nullptr;
}

// Every player but the own character.
template <class F>
void ForOthers(F&& f) {
    Pinokio* me = Me();
    ForEachObjectOfClass(kPlayerClass, [&](OBJECT* o) {
        if (auto* p = dynamic_cast<Pinokio*>(o); p && p != me)
            f(p);
    });
}

char g_npcName[kNpcNameSize + 1];

// The name of the NPC data table's record of the number, null when the table has none.
const char* NpcDataName(int number) {
    const uint8_t* record = FindNpcData(number);
    if (!record)
        return nullptr;
    std::memcpy(g_npcName, record + kNpcNameOffset, kNpcNameSize);
    g_npcName[kNpcNameSize] = '\0';
    return g_npcName;
}

namespace gfx = platform::gfx;

// The death filter's quad: four pre-transformed corners of the largest screen, half-transparent
// white, in a default-pool buffer (so it goes before a device reset and comes back after).
gfx::IDirect3DVertexBuffer9* g_filterQuad = nullptr;
constexpr gfx::DWORD kFilterFvf = 0x144;  // XYZRHW | DIFFUSE | TEX1
constexpr unsigned kFilterStride = 28;

struct FilterVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(FilterVertex) == kFilterStride);

bool MakeFilterQuad() {
    if (g_filterQuad)
        return true;
    gfx::IDirect3DDevice9* device = rozu::EngineDevice();
    if (!device)
        return false;
    if (device->CreateVertexBuffer(4 * kFilterStride, 0, kFilterFvf, gfx::D3DPOOL_DEFAULT,
                                   &g_filterQuad, nullptr) < 0 ||
        !g_filterQuad) {
        g_filterQuad = nullptr;
        return false;
    }
    void* data = nullptr;
    if (g_filterQuad->Lock(0, 0, &data, 0) < 0 || !data) {
        g_filterQuad->Release();
        g_filterQuad = nullptr;
        return false;
    }
    const FilterVertex quad[4] = {{0, 0, 0.5f, 1, 0x80FFFFFFu, 0, 0},
                                  {1680, 0, 0.5f, 1, 0x80FFFFFFu, 1, 0},
                                  {0, 1050, 0.5f, 1, 0x80FFFFFFu, 0, 1},
                                  {1680, 1050, 0.5f, 1, 0x80FFFFFFu, 1, 1}};
    std::memcpy(data, quad, sizeof quad);
    g_filterQuad->Unlock();
    return true;
}

void ReleaseFilterQuad() {
    if (g_filterQuad)
        g_filterQuad->Release();
    g_filterQuad = nullptr;
}

void DrawFilterQuad() {
    gfx::IDirect3DDevice9* device = rozu::EngineDevice();
    if (!device || !g_filterQuad)
        return;
    device->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
    device->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    device->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_DIFFUSE);
    device->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_DESTCOLOR);
    device->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ZERO);
    device->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    device->SetStreamSource(0, g_filterQuad, 0, kFilterStride);
    device->SetFVF(kFilterFvf);
    device->DrawPrimitive(gfx::D3DPT_TRIANGLESTRIP, 0, 2);
}

// The force-war window the NPC dialogue box built; null before the box or without one.
InterNPCWarEx* ForceWar() {
    auto* box = g_pIFManager ? dynamic_cast<InterNpc*>(g_pIFManager->Window(S::kInterNpc)) : nullptr;
    return box ? dynamic_cast<InterNPCWarEx*>(box->Service(NpcServiceWindow::kForceWar)) : nullptr;
}

InterWar* Overlay() {
    return g_pIFManager ? dynamic_cast<InterWar*>(g_pIFManager->Window(S::kInterWar)) : nullptr;
}

// The second stage's guards are the NPC objects (class 46) of the view, its bearers and marks
// the player objects (class 49), its gates the current terrain's groups.
void FillSecondStage() {
    WarTwoLinks& t = WarTwoWindow();
    t.ownId = [] { return static_cast<int>(OwnObjectId()); };
    t.ownSide = [] {
        Pinokio* me = Me();
        return me ? static_cast<int>(me->m_warSide) : 0;
    };
    t.guardHp = [](int npc, uint32_t hp, uint32_t maxHp) {
        auto* n = dynamic_cast<NPC1*>(FindObjectByIdAndClass(npc, ObjectClassId::kNpc));
        if (!n)
            return false;
        n->hp = static_cast<int32_t>(hp);
        n->maxHp = static_cast<int32_t>(maxHp);
        return true;
    };
    // A guard's owner is the side its last turn (1149 with 2) gave it.
    t.guardSide = [](int npc) {
        auto* n = dynamic_cast<NPC1*>(FindObjectByIdAndClass(npc, ObjectClassId::kNpc));
        return n ? static_cast<int>(n->specialState) : -1;
    };
    t.guardMessage = [](int npc, int a, int b) {
        if (OBJECT* n = FindObjectByIdAndClass(npc, ObjectClassId::kNpc))
            n->OnMessage(1149, a, b);
    };
    t.guardFlag = [](int npc, int side) {
        if (auto* n = dynamic_cast<NPC1*>(FindObjectByIdAndClass(npc, ObjectClassId::kNpc)))
            n->AttachTeamEffect(side);
    };
    t.sideMark = [](int id, int side) {
        Pinokio* p = Player(id);
        if (p)
            p->SetSideMarkEffect(side);
        return p != nullptr;
    };
    t.zoneMark = [](int id, int code) {
        Pinokio* p = Player(id);
        if (p)
            p->SetZoneMarkEffect(code);
        return p != nullptr;
    };
    // The relic of code 11 stops its carrier in motion 3 from a still stance.
    t.relicMotion = [](int id) {
        if (Pinokio* p = Player(id))
            p->PlayMotionState(3, 0, 0, 0);
    };
    // Casting holds the war motion (829) until the cast ends.
    t.casting = [](int id, int mode) {
        Pinokio* p = Player(id);
        if (!p)
            return false;
        if (mode == 1) {
            p->PlayWarMotion();
            p->m_warMotionHold = 1;
        } else {
            p->m_warMotionHold = 0;
        }
        return true;
    };
    t.openGate = [](int group) {
        if (CTerrain* terrain = CurrentTerrain())
            terrain->OnMessage(TerrainMsg::kDetachDoors, group, 0);
    };
    // The traps: the effect manager's attribute marks of the codes 11..55 and its "trap.fxm".
    t.cloneTrap = [](int code) -> FxComposite* {
        CEffectManager* m = TheEffectManager();
        if (!m)
            return nullptr;
        FxComposite* master = code == 0 ? m->SharedTrapEffect()
                                        : m->Template(FxSlot::kZoneMarker, code / 11);
        return master ? master->Clone() : nullptr;
    };
    t.placeEffect = [](FxComposite* fx, float x, float y, float z) {
        if (auto* f = dynamic_cast<CFXManager*>(fx)) {
            platform::gfx::D3DXMATRIX at;
            platform::gfx::D3DXMatrixTranslation(&at, x, y, z);
            f->SetWorldMatrix(at);
        }
    };
    t.ownPosition = [](float out[3]) {
        Pinokio* me = Me();
        return me && me->OnMessage(ObjectMessageKind::kPositionQuery,
                                   reinterpret_cast<intptr_t>(out), 0) != 0;
    };
    t.restoreFogAndLight = [] {
        if (platform::gfx::IDirect3DDevice9* d = rozu::Engine().device) {
            d->SetRenderState(platform::gfx::D3DRS_FOGENABLE, 1);
            d->SetRenderState(platform::gfx::D3DRS_LIGHTING, 1);
        }
    };
}

void InstallForceWar() {
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new InterNPCWarEx(box); };
    RegisterNpcServiceWindow(NpcServiceWindow::kForceWar, std::move(ops));

    ManagerMessageLinks& m = ManagerMessages();
    m.warNumber = [](int* war) {
        InterNPCWarEx* w = ForceWar();
        if (!w)
            return false;
        *war = w->warKey;
        return true;
    };
    m.warSelection = [](int selection) {
        if (InterNPCWarEx* w = ForceWar())
            w->SelectAutoTarget(selection);
    };
    m.resetWar = [] {
        if (InterNPCWarEx* w = ForceWar())
            w->ResetWar();
    };
    m.hideWarPanels = [] {
        if (InterWar* w = Overlay()) {
            w->ShowMessageLine(false);
            w->ShowScores(false);
        }
    };
    m.warLeader = [](int which) -> int32_t {
        InterWar* w = Overlay();
        return w && (which == 0 || which == 1) ? w->leaderId[which] : -1;
    };
    PinokioWindowLinks& p = PinokioWindows();
    p.setWarFilter = [](bool on) {
        if (InterNPCWarEx* w = ForceWar())
            w->SetWarFilter(on);
    };
    p.resetWarFilter = [] {
        if (InterNPCWarEx* w = ForceWar())
            w->SetWarFilter(false);
    };

    ForceWarLinks& f = ForceWarWindow();
    f.playerHp = [](int id, uint32_t hp, uint32_t maxHp) {
        if (Pinokio* pl = Player(id)) {
            pl->m_targetHp = static_cast<int32_t>(hp);
            pl->m_targetHpMax = static_cast<int32_t>(maxHp);
        }
    };
    f.markPlayer = [](int id, bool on) {
        if (Pinokio* pl = Player(id)) {
            if (on)
                pl->ShowMarkC();
            else
                pl->HideMarkC();
        }
    };
    f.targetObject = [](int objectId) {
        if (Pinokio* me = Me())
            me->OnMessage(1075, objectId, 0);
    };
    FillSecondStage();
    f.makeFilterQuad = [] { return MakeFilterQuad(); };
    f.releaseFilterQuad = [] { ReleaseFilterQuad(); };
    f.drawFilterQuad = [] { DrawFilterQuad(); };
    f.startLoading = [](int map) { StartLoadingScreen(map); };
    f.scene = &WarCutInModels();
    // The second-stage war's field music, from the install's music folder, and its end.
    f.playMapMusic = [](const char* file) {
        if (SoundMgr* sound = SoundMgr::Instance()) {
            const std::string path = std::string("..\\datas\\music\\") + file;
            sound->PlayMusic(path.c_str(), false, 0);
        }
    };
    f.stopMusic = [] {
        if (SoundMgr* sound = SoundMgr::Instance())
            sound->StopMusic();
    };
    f.hideWindowsForBanner = [] {
        if (!g_pIFManager)
            return;
        for (S slot : {S::kInterInventory, S::kInterStatus, S::kInterOption, S::kInterMugong})
            if (OBJECT* window = g_pIFManager->Window(slot))
                if (auto* frame = reinterpret_cast<InterWindow*>(
                        InterfaceWindowRegistration(slot).query
                            ? InterfaceWindowRegistration(slot).query(window, InterfaceQuery::kMainFrame, 0)
                            : 0))
                    frame->visible = 0;
    };
}

// The arena war window the NPC dialogue box built; null before the box or without one.
InterNpcWarToogi* Arena() {
    auto* box =
        g_pIFManager ? dynamic_cast<InterNpc*>(g_pIFManager->Window(S::kInterNpc)) : nullptr;
    return box ? dynamic_cast<InterNpcWarToogi*>(box->Service(NpcServiceWindow::kArenaWar))
               : nullptr;
}

// The arena's music from the install's music folder, its countdown sound at the own character,
// the mini map's first form; the own character's attacks on 25900 read the window's stage.
void FillArenaWar() {
    InstallArenaWar();
    ArenaWarLinks& a = ArenaWarWindow();
    a.playMapMusic = [](const char* file) {
        if (SoundMgr* sound = SoundMgr::Instance()) {
            const std::string path = std::string("..\\datas\\music\\") + file;
            sound->PlayMusic(path.c_str(), false, 0);
        }
    };
    a.stopMusic = [] {
        if (SoundMgr* sound = SoundMgr::Instance())
            sound->StopMusic();
    };
    a.musicOn = [] { return SoundMgr::Instance() != nullptr && Options().nMusicVolume > 0; };
    a.applyMusicVolume = [] {
        if (SoundMgr* sound = SoundMgr::Instance())
            sound->SetVolume(Options().nMusicVolume, kSoundKindMusic);
    };
    a.playOwnSound = [](const char* path) {
        Pinokio* me = Me();
        const auto* world = me ? reinterpret_cast<const platform::gfx::D3DXMATRIX*>(
                                     me->OnMessage(ObjectMessageKind::kPositionQuery, 0, 0))
                               : nullptr;
        // The sample belongs to the sound manager from its construction on.
        new CSoundSample(path, world, kSoundKindEffect);
    };
    a.miniMapFirstForm = [] {
        if (OBJECT* mini = g_pIFManager ? g_pIFManager->Window(S::kInterMiniMap) : nullptr)
            mini->OnMessage(UiMessageKind::kClick, 94, 0);
    };
    PinokioFight().warWindowMode = []() -> int32_t {
        InterNpcWarToogi* w = Arena();
        return w ? w->stage : 0;
    };
}

// The main bar's war actions and the chat window's war lines: challenges go out through the
// overlay, the faction challenge waits for the opposing leader's name and for no settled
// challenge, the action window's fifth force-war panel and notice line 3 are the force-war
// window's.
void FillWarActions() {
    HudActionLinks& h = HudActions();
    h.challenge = [](const char* name, int kind, int value) {
        if (InterWar* w = Overlay())
            w->SendChallenge(name, static_cast<uint16_t>(kind), static_cast<uint8_t>(value));
    };
    h.challengeFaction = [] {
        if (InterWar* w = Overlay())
            w->SendFactionChallenge();
    };
    // Side 1 challenges side two's leader and side 2 side one's: that name must be known.
    h.factionNameStored = [](int side) {
        const WarState& w = TheWarState();
        if (side != 1 && side != 2)
            return false;
        return w.leaderName[side == 1 ? 1 : 0][0] != '\0';
    };
    h.factionWarLock = [] { return TheWarState().settled != 0; };
    // The faction challenge belongs to a running war: the war flag is the overlay's running
    // state, from the war-start notice to the war-end notice.
    h.warFlag = [] { return TheWarState().running; };
    // The own war code is the chosen game server's kind: PK mode opens on the war servers (the
    // kinds ending in 3, and 4), as the blood battle's and the force war's entries do.
    h.warCode = [] {
        LoadingServerKindSource kind = GetLoadingServerKindSource();
        return kind ? kind() : 0;
    };
    h.specialWarMap = [] { return IsSpecialWarMap(GetMapNumber()); };
    h.showForceWar = [] {
        if (InterNPCWarEx* w = ForceWar())
            w->ShowPart(5, true);
    };
    // A nameless NPC's kind is its number in the NPC data table (the war stones 15121, 15122).
    h.npcKind = [](OBJECT* npc) {
        auto* n = npc ? dynamic_cast<NPC1*>(npc) : nullptr;
        return n ? static_cast<int>(n->npcNumber) : 0;
    };
    ChatWorld().forceWarStatus = [](const char* line) {
        if (InterNPCWarEx* w = ForceWar())
            w->ShowNoticeLine(line, 3, 0);
    };
}

// The instance dungeon: made by the game entry, deleted with the map manager; its door NPCs are
// the parser's NPC records and objects of class 48, its doors the current terrain's.
void InstallInstanceDungeon() {
    SceneLinks().createInstanceDungeon = []() -> OBJECT* { return new InstanceDungeon; };
    DungeonLinks& d = DungeonWindow();
    d.npcKind = [](int npc) {
        const NpcRecordEntry* e = TheCharParser().NpcEntry(npc);
        return e ? static_cast<int>(charparser::NpcKind(*e)) : 0;
    };
    d.doorNpcExists = [](int npc) {
        return FindObjectByIdAndClass(npc, ObjectClassId::kDoor) != nullptr;
    };
    d.deleteDoorNpc = [](int npc) { DeleteObjectByIdAndClass(npc, ObjectClassId::kDoor); };
    d.openDoor = [](int index) {
        if (CTerrain* terrain = CurrentTerrain())
            terrain->OnMessage(TerrainMsg::kDetachDoors, index, 0);
    };
    d.clearTalkPending = [] {
        if (CLSock* c = GameConnection())
            c->ClearTalkPending();
    };
}

// The blood-battle window in the manager's slot 27: the map load hands it the zone places, the
// item use asks it on map 8001, the chat's draw pass draws it, the dungeon's boss clock and the
// server's war texts reach its announcements.
void InstallBloodBattle() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        auto* b = new CBloodBattle;
        b->owner = &manager;
        return b;
    };
    ops.query = [](OBJECT* window, InterfaceQuery query, intptr_t) -> intptr_t {
        auto* b = dynamic_cast<CBloodBattle*>(window);
        if (!b || query != InterfaceQuery::kLoadZoneEvents)
            return 0;
        b->LoadZoneEvents();
        return 1;
    };
    RegisterInterfaceWindow(S::kCBloodBattle, std::move(ops));
    ItemUseLinks().bloodBattleAllows = [](uint64_t id) {
        CBloodBattle* b = TheBloodBattle();
        return !b || b->IsItemAllowed(id);
    };
    ChatWorld().bloodBattleState = [] {
        LoadingServerKindSource kind = GetLoadingServerKindSource();
        return kind ? kind() : 0;
    };
    ChatWorld().drawBloodBattle = [] {
        if (CBloodBattle* b = TheBloodBattle())
            b->Draw();
    };
    // The battle zones' markers read the zones' states and places of the window.
    ZoneMarkerLinks().zoneState = [](int zone) -> int32_t {
        CBloodBattle* b = TheBloodBattle();
        return b && zone >= 0 && zone < kBloodBattleZones ? b->zoneActive[zone] : 0;
    };
    ZoneMarkerLinks().zoneMatrix = [](int zone, platform::gfx::D3DXMATRIX& world) {
        CBloodBattle* b = TheBloodBattle();
        if (!b || zone < 0 || zone > kBloodBattleZones)
            return false;
        world = b->zoneMatrix[zone];
        return true;
    };
    BloodBattleWindow().stopOwnCharacter = [] {
        if (Pinokio* me = Me()) {
            me->m_moveState = 0;
            me->m_savedMoveState = 0;
            me->OnMessage(1003, 2, 0);
        }
    };
    // The dungeon's boss clock and the war stones' stuns announce a text on the band.
    auto announce = [](int text) {
        if (CBloodBattle* b = TheBloodBattle()) {
            WarNoticeRecord r;
            r.kind = 1;
            r.number = static_cast<uint32_t>(text);
            b->AddNotice(r);
        }
    };
    DungeonWindow().warNotice = announce;
    NpcInterface().warNotice = announce;
    // The trap NPCs' markers live in the second stage of the force war while it is there.
    NpcInterface().addWarMarker = [](const NpcWarMarker& m) {
        InterNPCWarTwo* hud = TheSecondStage();
        if (!hud)
            return;
        TrapMarker t;
        t.key = static_cast<uint32_t>(m.id);
        t.x = m.x, t.y = m.y, t.z = m.z;
        t.code = static_cast<uint32_t>(m.code);
        t.value = static_cast<uint32_t>(m.side);
        hud->AddTrapMarker(t);
    };
    NpcInterface().removeWarMarker = [](int32_t id) {
        if (InterNPCWarTwo* hud = TheSecondStage())
            hud->RemoveEffectEntry(static_cast<uint32_t>(id));
    };
}

// The dungeon's notices on the notice panel and the picture window.
void FillDungeonNotices() {
    DungeonLinks& d = DungeonWindow();
    d.noticeChat = [](const char* text, uint32_t ms) {
        NoticeChat* panel = NoticePanel();
        if (!panel)
            return;
        auto* entry = new NoticeEntry;
        std::snprintf(entry->text, sizeof entry->text, "%s", text);
        entry->key = kNoticeKeyOrdinary;
        entry->duration = ms;
        panel->AddNotice(entry, true);
    };
    // A command line whose type, time and kind read as 0: the panel's defaults (kind 8, 30 s).
    d.noticeCommand = [](const char* text) {
        std::string line(kNoticeCommandTextAt, '\0');
        line += text;
        ProcessNoticeCommand(reinterpret_cast<const uint8_t*>(line.c_str()), line.size() + 1);
    };
    // The quest box's title: the name in the NPC data table.
    d.npcName = [](int npc) -> const char* { return NpcDataName(npc); };
    d.showImage = [](const char* name) {
        if (auto* w = g_pIFManager ? dynamic_cast<ImageWindow*>(g_pIFManager->Window(S::kImageWindow))
                                   : nullptr)
            w->ShowImage(name);
    };
}

// The blood-battle NPC's window: the server's kind decides the entry, the own character leaves
// the battle map with its warp request, and the two countdown-hiding items used on the map
// put its countdown away.
InterNPCBloodBattle* BloodBattleEntry() {
    return NpcServiceAs<InterNPCBloodBattle>(NpcServiceWindow::kBloodBattle);
}

void FillBloodBattleEntry() {
    BloodBattleEntryLinks& b = BloodBattleEntryWindow();
    b.serverKind = [] {
        LoadingServerKindSource kind = GetLoadingServerKindSource();
        return kind ? kind() : 0;
    };
    b.ownPresent = [] { return Me() != nullptr; };
    b.sendLeave = [] {
        if (Pinokio* me = Me())
            me->SendWarpRequest();
    };
    b.revivalState = [] {
        Pinokio* me = Me();
        return me ? static_cast<int>(me->m_rebirthCount) : 0;
    };
    ItemUseLinks().bloodBattleAllows = [](uint64_t id) {
        CBloodBattle* battle = TheBloodBattle();
        if (battle && !battle->IsItemAllowed(id))
            return false;
        if (id == 1000000902 || id == 1000000903)
            if (InterNPCBloodBattle* w = BloodBattleEntry())
                w->SetVisible(false);
        return true;
    };
}

// What a zone move tells the war windows: the blood-battle entry window whether the own
// character is on the battle map; the NPC box's map warp gives its destination and ends its
// request; the second stage's guard-warp window counts its warps under way.
void FillZoneMoveState() {
    ManagerMessageLinks& m = ManagerMessages();
    m.warWindowState = [](int state) {
        if (InterNPCBloodBattle* w = BloodBattleEntry())
            w->SetBattleMapState(state);
    };
    m.requestedWarpMap = [] {
        InterNpc* box = TheNpcBox();
        return box ? box->warpRequest.map : 0;
    };
    m.clearWarpRequest = [] {
        if (InterNpc* box = TheNpcBox())
            box->ClearWarpRequest();
    };
    m.takePendingMove = [] {
        InterNPCWarTwo* hud = TheSecondStage();
        if (hud && hud->guardWarp)
            hud->guardWarp->TakePendingMove();
    };
}

}  // namespace

void InstallWarWindows() {
    InstallInstanceDungeon();
    InstallBloodBattle();
    FillDungeonNotices();
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterWar(&manager);
    };
    RegisterInterfaceWindow(S::kInterWar, std::move(ops));
    InstallForceWar();
    FillArenaWar();
    FillWarActions();
    FillBloodBattleEntry();
    FillZoneMoveState();

    WarWindowLinks& w = WarWindow();
    w.ownSide = [] {
        Pinokio* me = Me();
        return me ? static_cast<int>(me->m_warSide) : 0;
    };
    w.characterKnown = [](int id) { return Player(id) != nullptr; };
    w.duelMark = [](int id, bool on) {
        if (Pinokio* p = Player(id)) {
            if (on)
                p->ShowMarkC();
            else
                p->HideMarkC();
        }
    };
    w.hasDuelMark = [](int id) {
        Pinokio* p = Player(id);
        if (!p)
            p = Me();
        return p && p->m_captainTag != 0;
    };
    w.captainMark = [](int id, bool on) {
        if (Pinokio* p = Player(id)) {
            if (on)
                p->SetMarkD();
            else
                p->ClearMarkD();
        }
    };
    w.markFactionNpc = [](int kind) {
        bool marked = false;
        ForEachObjectOfClass(ObjectClassId::kNpc, [&](OBJECT* o) {
            auto* npc = dynamic_cast<NPC1*>(o);
            if (!marked && npc && npc->npcNumber == kind) {
                npc->ShowCaptainMarker();
                marked = true;
            }
        });
        return marked;
    };
    w.clearCaptainMarks = [] {
        ForOthers([](Pinokio* p) { p->ClearMarkD(); });
        ForEachObjectOfClass(ObjectClassId::kNpc, [](OBJECT* o) {
            if (auto* npc = dynamic_cast<NPC1*>(o))
                npc->HideCaptainMarker();
        });
    };
    w.endWarMarks = [] {
        ForOthers([](Pinokio* p) {
            if (p->m_captainTag)
                if (InterMacro* m = Macro())
                    m->ResetToggleActions();
            p->HideMarkC();
            p->ClearMarkD();
        });
    };
    w.macroToggles = [](bool on) {
        if (InterMacro* m = Macro()) {
            if (on)
                m->EnableToggleActions();
            else
                m->ResetToggleActions();
        }
    };
    w.setMapMode = [](int mode) { PinokioShared().mapMode = mode; };
    w.openGates = [] {
        if (OBJECT* terrain = FindFirstObjectOfClass(ObjectClassId::kTerrain))
            terrain->OnMessage(1118, -1, 0);
        if (OBJECT* mesh = FindFirstObjectOfClass(kMeshManagerClass))
            PostObjectMessage(mesh, 1118, 0, 0);
    };
    w.npcName = [](int kind) -> const char* { return NpcDataName(kind); };
}
