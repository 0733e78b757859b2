/*
 * Implements doors and clones as NPCs that intercept some messages and pass the rest to NPC1. A
 * door is set up by LoadDoor, which derives its kind from the NPC number, and its death message
 * later runs Open, which uses that kind to choose between a gate, a dungeon report and a screen
 * fade. Drawing comes in passes: pass 0 animates and queues the model, pass 1 adds the overlays.
 * The functions at the end look up a map's clones and compute their spawn points. Effects outside
 * the NPC go through the hooks in NpcDoors, which are tested before each call.
 */
#include "npc/CDoor.h"

#include "app/KeyHandler.h"
#include "app/ScrFader.h"
#include "character/Pinokio.h"
#include "core/EngineContext.h"
#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "framework/OptionsRecord.h"
#include "framework/ObjectMessage.h"
#include "framework/WarState.h"
#include "framework/WorldCoordinates.h"
#include "model/D3DModel.h"
#include "app/CDirectX.h"
#include "net/CharParser.h"
#include "npc/NpcLinks.h"
#include "npc/NpcOverlays.h"
#include "world/map/MapNumbers.h"
#include "framework/LinkTables.h"

namespace gfx = platform::gfx;

namespace {

constexpr int32_t kGateDoorClosed = 15454;  // its death opens gate value 0
constexpr int32_t kGateDoorOpen = 15455;    // its death opens gate value 7

// The two war maps are the only ones where a door can be hovered and struck.
bool DoorsTakeHits() {
    const int32_t map = GetMapNumber();
    return map == 2501 || map == 4001;
}

constexpr float kPulseRate = 0.5f;  // per second, as the pets' hover glow
constexpr float kPulseLow = 0.2f, kPulseHigh = 0.5f;

constexpr CloneSpawnArea kSpawnAreas[] = {{2401, 250, 250, 290, 20}};
struct CloneNpcRow {
    int32_t map, npcNumber;
};
constexpr CloneNpcRow kCloneNpcs[] = {{2401, 805}};

}  // namespace

NpcDoorLinks& NpcDoors() {
    // Built on the first call, so it can be used whatever the order in which other files' statics
    // are initialised.
    static NpcDoorLinks links;
    return links;
}

bool IsDoorNpc(int32_t n) {
    return (n >= 15169 && n <= 15171) || n == kGateDoorClosed || n == kGateDoorOpen;
}
// These two numbers are not accepted by IsDoorNpc, so code that wants every door has to ask both.
bool IsDungeonDoorNpc(int32_t n) {
    return n == 15209 || n == 15210;
}

CDoor::CDoor(int32_t entityId, int32_t layerIn, int32_t classIdIn)
    : NPC1(entityId, layerIn, classIdIn) {}

void CDoor::LoadDoor(int32_t number) {
    LoadModel(number);
    dungeonDoor = IsDungeonDoorNpc(number) ? 1 : 0;
    // Reads dungeonDoor, so that must be set first. An ordinary door such as 15169 gets kind 0,
    // which sends Open to the fade.
    doorKind = dungeonDoor || number == kGateDoorClosed || number == kGateDoorOpen ? number : 0;
    LogLine("door %d made : kind %d", static_cast<int>(objectId), static_cast<int>(number));
    if (dungeonDoor && NpcDoors().registerDungeonDoor)
        NpcDoors().registerDungeonDoor(objectId);
}

void CDoor::SetPlacement(float x, float z) {
    if (model && IsWorldCoordinate(x) && IsWorldCoordinate(z)) {
        const gfx::D3DXVECTOR3 at = Position();
        // x and z are a direction added to the door's own position, not a place to move to; the
        // height stays the same, so the door remains upright.
        model->modelMatrix = MakeFacingMatrix(at, gfx::D3DXVECTOR3(at.x + x, at.y, at.z + z));
        targetOrientation = model->modelMatrix;
    }
    // Taken even when the model is missing or the coordinates were refused.
    gateState = CurrentGateState();
}

void CDoor::Open() {
    // The opened flag limits a dungeon door to one report and one fade, however often its death
    // arrives. Its kind is never a gate number, so it goes on to the fade below.
    if (dungeonDoor) {
        if (opened)
            return;
        if (NpcDoors().dungeonDoorOpened)
            NpcDoors().dungeonDoorOpened(doorKind);
        opened = 1;
    }
    if (doorKind == kGateDoorClosed || doorKind == kGateDoorOpen) {
        const int value = doorKind == kGateDoorClosed ? 0 : 7;
        LogLine("door %d opens gate %d", static_cast<int>(objectId), value);
        if (NpcDoors().openGate)
            NpcDoors().openGate(value);
        return;
    }
    // Any other door frames itself while the screen bars close in; the fader ends itself.
    auto* fader = new ScrFader(kScrFaderModeFar, kDoorFadeMs, slotIndex);
    AddKeyHandler(kDoorFadeKey, fader);
    LogLine("door %d opens with a fade", static_cast<int>(objectId));
}

int DoorDetailLevel(float depth) {
    // The limits are exclusive: a depth of 270 gives 1, 250 gives 1 and 120 gives 3.
    return depth > 270.0f ? 0 : depth > 230.0f ? 1 : depth > 120.0f ? 2 : 3;
}

bool CDoor::Draw(int pass) {
    D3DModel* m = ModelManager();
    if (!m || !model || !model->skeletonRoot || !currentAnim || !TheCharParser().NpcEntry(objectId))
        return false;
    const bool isNear = distance <= kDoorNear;
    if (pass == 0) {
        // Runs before the hidden check, so the motion keeps advancing while the door is not drawn.
        m->AnimateWithRootMotion(model, currentAnim, shown != 0);
        // Clears the z translation the motion left in the root bone; it has to follow the
        // animation step, which would otherwise write it again.
        if (BoneNode* root = model->ModelRoot())
            root->local._43 = 0;
        if (!shown || fadeStep == NpcFade::kHidden)
            return true;
        const gfx::D3DXVECTOR3 p = Position();
        if (CDirectX* app = DirectX()) {
            const auto& v = app->viewMatrix.m;
            // The third column of the view matrix gives the position's depth along the view
            // direction.
            model->lodLevel =
                DoorDetailLevel(p.x * v[0][2] + p.y * v[1][2] + p.z * v[2][2] + v[3][2]);
        }
        if (mouseOver) {
            // Scaled by frame time, so the pulse is independent of the frame rate: going from 0.2
            // to 0.5 takes 0.6 seconds. Clamping at each end before turning keeps a long frame
            // from overshooting.
            pulseScale += pulseDir * GetFrameClock().deltaSeconds * kPulseRate;
            if (pulseScale > kPulseHigh)
                pulseScale = kPulseHigh, pulseDir = -1.0f;
            else if (pulseScale < kPulseLow)
                pulseScale = kPulseLow, pulseDir = 1.0f;
        }
        // A running fade takes precedence over the hover glow, since both use the one blend value.
        // The glow passes 2.35 to 2.65.
        if (fadeStep > NpcFade::kDying && !holdFade)
            m->QueueRenderBlended(model, slotIndex, fadeValue, classId);
        else if (mouseOver && DoorsTakeHits())
            m->QueueRenderBlended(model, slotIndex, pulseScale + kDoorGlowBase, classId);
        else
            m->QueueRender(model, slotIndex, true);
        if (Options().bShadow && isNear && NpcDoors().renderToTexture)
            NpcDoors().renderToTexture(this);
        if (gfx::IDirect3DDevice9* d = rozu::Engine().device)
            d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
        return true;
    }
    if (pass == 1 && isNear && shown && fadeStep != NpcFade::kHidden && NpcOverlaysDrawn()) {
        float a[3];
        if (!OverlayAnchor(a, 0))
            return true;
        // Door numbers lie above 9999, so a door shows its name only when marked or targeted.
        if (markFlags != 0 || npcNumber < 9999 || targeted)
            DrawNamePlate(a[0], a[1], a[2]);
        if (markFlags != 0 && npcNumber > 9999)
            DrawTargetBox(a[0], a[1], a[2]);
        if (balloonOn)
            DrawBalloonText(a[0], a[1], a[2]);
    }
    return true;
}

intptr_t CDoor::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kDraw:
            // A false result falls through to NPC1, which then handles the draw message itself.
            if (Draw(static_cast<int>(param)))
                return 1;
            break;
        case 1003:
        case NpcMessage::kMove:
            return 0;  // doors never move
        case NpcMessage::kPlace:
            fadeStep = NpcFade::kNormal;
            break;
        case NpcMessage::kHighlight:
        case NpcMessage::kAttack:
        case NpcMessage::kMouseOver:
        case NpcMessage::kHit:
            // Off the war maps these are swallowed here, so NPC1 never sees the hover or the hit.
            if (!DoorsTakeHits())
                return 0;
            break;
        case NpcMessage::kDie:
            // Opens first, then NPC1 still processes the death.
            Open();
            break;
        default:
            break;
    }
    return NPC1::OnMessage(kind, param, extra);
}

CCloneNPC::CCloneNPC(int32_t entityId) : NPC1(entityId, kNpcLayer, kNpcClass) {}

intptr_t CCloneNPC::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == NpcMessage::kHit) {
        if (NpcInterface().addSysMessage)
            NpcInterface().addSysMessage(kCloneHitText, kCloneHitColour);
        // The hit ends here even when no message hook is set.
        return 0;
    }
    return NPC1::OnMessage(kind, param, extra);
}

const CloneSpawnArea* FindCloneSpawnArea(int32_t map) {
    for (const CloneSpawnArea& a : kSpawnAreas)
        if (a.map == map)
            return &a;
    return nullptr;
}

int32_t GetCloneNpcNumber(int32_t map) {
    for (const CloneNpcRow& r : kCloneNpcs)
        if (r.map == map)
            return r.npcNumber;
    return 0;
}

void GetCloneSpawnPoint(int32_t map, int index, uint32_t r1, uint32_t r2, float& x, float& z) {
    static constexpr int kSignX[4] = {-1, 1, -1, 1};
    static constexpr int kSignZ[4] = {-1, -1, 1, 1};
    const CloneSpawnArea* a = FindCloneSpawnArea(map);
    const int32_t xOffset = a ? a->xOffset : 0, zOffset = a ? a->zOffset : 0;
    // Never 0, so the remainders below are defined; a map without an area scatters around the
    // origin with spread 100.
    const uint32_t spread = a && a->spread > 0 ? static_cast<uint32_t>(a->spread) : 100u;
    // Keeps a negative index in range: -1 gives quadrant 3.
    const int q = ((index % 4) + 4) % 4;
    // The random part runs from -spread to spread - 2 in steps of 2. On map 2401 with index 0, r1
    // = 0 gives -250 + 0 - 290 = -540 and r1 = 289 gives -250 + 578 - 290 = 38.
    x = static_cast<float>(kSignX[q] * xOffset + 2 * static_cast<int32_t>(r1 % spread) -
                           static_cast<int32_t>(spread));
    z = static_cast<float>(kSignZ[q] * zOffset + 2 * static_cast<int32_t>(r2 % spread) -
                           static_cast<int32_t>(spread));
}

CLIENT_LINK_TABLE(NpcDoorLinks, NpcDoors(), openGate, registerDungeonDoor, dungeonDoorOpened,
                  renderToTexture);
