/*
 * Animates and draws the models that mark map regions and battle zones, and the ground circle of
 * an area buff. Zone objects enter themselves in a table by number and the first marker object
 * claims a single pointer, so the free functions reach them without owning them. The marker's
 * Update and Render drive the zones: state and place come through the link functions, except for
 * the centre zone, which keeps its own state. A zone's clock moves only if its last draw found the
 * player near, so each draw decides what the next update does.
 */
#include "effect/ZoneEffects.h"

#include <cmath>

#include "core/Texture.h"
#include "effect/CFXGroundSeq.h"
#include "effect/CFXResource.h"
#include "effect/EffectResourceTables.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"
#include "model/ASEModel.h"
#include "platform/base/Clock.h"
#include "world/map/MapNumbers.h"
#include "world/region/CMobRegionMng.h"
#include "world/terrain/CTerrain.h"
#include "world/terrain/TerrainBridge.h"
#include "framework/LinkTables.h"

namespace gfx = platform::gfx;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int32_t kBeaconMap = 7101;
// The shared models, by their entry in the body-effect table.
constexpr int kWungi = 0;
constexpr int kMarker = 27;                           // MZ.AMD
constexpr int kTower = 28;                            // 1000_T.AMD
constexpr int kTowerTurned = 29;                      // 1000_T_re.AMD
// Indexed by the result of ZoneKind, not by zone number: zone 8 has kind 3 and so uses table entry
// 30.
constexpr int kZoneModels[5] = {31, 32, 33, 30, 34};  // blue, red, green, orange, centre

CMapZoneEff* g_marker = nullptr;
// Not owned: constructors fill the slots and destructors empty them. The extra slot is the
// centre's, index 30.
CSpecialZoneEff* g_zones[kBattleZones + 1] = {};
ZoneDrawTrace g_trace;

const gfx::D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

// The entry is not range-checked here. A null model is acceptable, since Draw and Advance both
// skip it.
CASEModel* Body(int entry) {
    return EffectTables().body[entry].model;
}

gfx::D3DXMATRIX Translation(float x, float y, float z) {
    gfx::D3DXMATRIX m;
    gfx::D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

gfx::D3DXMATRIX Scale(float x, float y, float z) {
    gfx::D3DXMATRIX m;
    gfx::D3DXMatrixScaling(&m, x, y, z);
    return m;
}

const gfx::D3DXMATRIX& InnerOffset() {
    static const gfx::D3DXMATRIX m = Translation(-1.2f, 0, 0);
    return m;
}

const gfx::D3DXMATRIX& HalfTurn() {
    static const gfx::D3DXMATRIX m = [] {
        gfx::D3DXMATRIX r;
        gfx::D3DXMatrixRotationY(&r, kPi);
        return r;
    }();
    return m;
}

// Node transform x scale x inner x world.
void Draw(CASEModel* model, float& time, bool& playing, gfx::D3DXMATRIX world,
          gfx::D3DXMATRIX scale, gfx::D3DXMATRIX inner) {
    // Tested before the trace call, so the trace sees only draws that reach a model.
    if (!model)
        return;
    if (g_trace)
        g_trace(model, world);
    gfx::D3DXMATRIX first = kIdentity;
    model->Render(time, world, first, scale, inner, playing);
}

// The clock and playing flag belong to the caller, not to the model, so effects sharing one model
// can each be at a different point of its animation.
void Advance(CASEModel* model, float& time, bool& playing) {
    if (!model)
        return;
    float dt = GetFrameClock().deltaSeconds;
    bool loop = true;
    float restart = 0, unused = 0;
    model->AdvanceTime(dt, time, playing, loop, restart, unused);
}

OBJECT* Player() {
    LocalPlayerLink* lp = LocalPlayer();
    return lp ? lp->PlayerObject() : nullptr;
}

// Null when there is no terrain or when either object is of another class; Render then draws no
// region markers.
CMobRegionMng* CurrentRegions() {
    auto* terrain = dynamic_cast<CTerrain*>(CurrentTerrainObject());
    return terrain ? dynamic_cast<CMobRegionMng*>(terrain->Regions()) : nullptr;
}

// A region's marker place: the translation of its inverted transform when it has one, else the
// centre of its box.
gfx::D3DXVECTOR3 RegionPlace(const RegionRecord& r) {
    // The stored matrix is inverted first because the place is read from the translation row of
    // the inverse, not of the matrix itself.
    if (r.hasMatrix != 0) {
        gfx::D3DXMATRIX inverse;
        float det = 0;
        gfx::D3DXMatrixInverse(&inverse, &det, &r.matrix);
        return {inverse._41, inverse._42, inverse._43};
    }
    gfx::D3DXVECTOR3 c;
    c.x = r.boxMin[0] + (r.boxMax[0] - r.boxMin[0]) * 0.5f;
    c.y = r.boxMin[1] + (r.boxMax[1] - r.boxMin[1]) * 0.5f;
    c.z = r.boxMin[2] + (r.boxMax[2] - r.boxMin[2]) * 0.5f;
    return c;
}

// The centre must be tested first, as 30 % 5 would turn it into kind 0. Zone 7 gives kind 2; -1
// stays -1, which the range tests of the callers reject.
int ZoneKind(int kind) {
    return kind == kCentreZone ? kind : kind % 5;
}

// An unset link reads as state 0, for which AdvanceZone and DrawZone do nothing.
int32_t BattleState(int zone) {
    const ZoneMarkerLinkSet& l = ZoneMarkerLinks();
    return l.zoneState ? l.zoneState(zone) : 0;
}

// With no link set, world is left untouched, which is why Render fills it with the identity before
// each call.
bool BattleMatrix(int zone, gfx::D3DXMATRIX& world) {
    const ZoneMarkerLinkSet& l = ZoneMarkerLinks();
    return l.zoneMatrix && l.zoneMatrix(zone, world);
}

}  // namespace

ZoneMarkerLinkSet& ZoneMarkerLinks() {
    static ZoneMarkerLinkSet links;
    return links;
}

void SetZoneDrawTrace(ZoneDrawTrace trace) {
    g_trace = std::move(trace);
}

CSpecialZoneEff* BattleZone(int zone) {
    return zone >= 0 && zone <= kCentreZone ? g_zones[zone] : nullptr;
}

CMapZoneEff* MapZoneMarker() {
    return g_marker;
}

// The tick must come from the clock that Update reads and must not be 0, because Update ends the
// firing only for a non-zero tick. Arming again while it fires restarts the period.
void ArmCentreZone(uint32_t tick) {
    if (CSpecialZoneEff* centre = g_zones[kCentreZone]) {
        centre->state = 1;
        centre->tick = tick;
    }
}

// The flags live in the marker object, so a call made without one is lost and a new marker starts
// with both shown.
void SetMapZoneMarkerHidden(int which, bool hidden) {
    if (g_marker && (which == 0 || which == 1))
        g_marker->hide[which] = hidden ? 1 : 0;
}

// ---- CArea ---------------------------------------------------------------------------------

CArea::CArea(const gfx::D3DXVECTOR3& at, float size, int kind) : position(at) {
    classId = EffectClass::kArea;
    FX::CFXResource& registry = FX::CFXResource::GetInstance();
    auto* data = new FX::CFXGroundSeqData;
    data->life = 10.0f;
    // The sequence data stays at the origin; Render passes the current position on each draw, so
    // moving the area needs no change here.
    data->position = {0, 0, 0};
    data->size = {size, size, size};
    // Any kind other than 0 gets the second texture.
    texture_ = registry.GetTexture(EffectTextureName(
        kind == 0 ? "..\\datas\\Effect\\buff_area_j.DXT" : "..\\datas\\Effect\\buff_area_s.DXT"));
    data->texture = texture_;
    auto* seq = new FX::CFXGroundSeq;
    seq->Init(data);
    sequences.push_back(seq);
    constructionFailed_ = 0;
}

CArea::~CArea() {
    // The sequences were given the texture pointer, so they are deleted before the reference held
    // here is released.
    for (FX::CFXGroundSeq* s : sequences)
        delete s;
    sequences.clear();
    if (texture_)
        texture_->Release();
}

void CArea::Render() {
    if (DeleteIfConstructionFailed())
        return;
    if (!visible)
        return;
    for (FX::CFXGroundSeq* s : sequences)
        s->Render(position, 0);
}

// ---- CMapZoneEff ---------------------------------------------------------------------------

CMapZoneEff::CMapZoneEff() {
    classId = EffectClass::kMapZone;
    playTime = 0;
    playing = true;
    // Only the first live marker is registered. A second one still updates and draws but cannot be
    // reached through MapZoneMarker, and it does not take over when the first is destroyed.
    if (!g_marker)
        g_marker = this;
    constructionFailed_ = 0;
}

CMapZoneEff::~CMapZoneEff() {
    if (g_marker == this)
        g_marker = nullptr;
}

void CMapZoneEff::Update() {
    if (DeleteIfConstructionFailed())
        return;
    if (IsMapSet1401())
        Advance(Body(kMarker), playTime, playing);
    if (GetMapNumber() != kBloodBattleMap || !Player())
        return;
    for (int i = 0; i < kBattleZones; ++i)
        if (CSpecialZoneEff* z = g_zones[i])
            z->AdvanceZone(i, BattleState(i));
    if (CSpecialZoneEff* centre = g_zones[kCentreZone]) {
        const uint32_t now = platform::base::GetTickCount();
        // Armed at tick 5000, the centre still fires at 7000 and is switched off by the first
        // update after that. This runs before AdvanceZone, so an expired centre is not advanced
        // again.
        if (centre->tick != 0 && centre->tick + kCentreZoneMs < now)
            centre->state = 0, centre->tick = 0;
        centre->AdvanceZone(kCentreZone, centre->state);
    }
}

void CMapZoneEff::Render() {
    if (DeleteIfConstructionFailed())
        return;
    if (!IsMapSet1401() || !IsBoundObjectShown() || !Player())
        return;
    const int32_t map = GetMapNumber();
    // The battle map draws its zones and returns, so its regions get no markers.
    if (map == kBloodBattleMap) {
        for (int i = 0; i < kBattleZones; ++i)
            if (CSpecialZoneEff* z = g_zones[i]) {
                gfx::D3DXMATRIX world = kIdentity;
                BattleMatrix(i, world);
                z->DrawZone(i, BattleState(i), world);
            }
        if (CSpecialZoneEff* centre = g_zones[kCentreZone]) {
            gfx::D3DXMATRIX world = kIdentity;
            BattleMatrix(kCentreZone, world);
            centre->DrawZone(kCentreZone, centre->state, world);
        }
        return;
    }
    if (CMobRegionMng* regions = CurrentRegions())
        RenderRegions(map, regions->Regions());
}

void CMapZoneEff::RenderRegions(int32_t map, const std::vector<RegionRecord>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        const RegionRecord& r = list[i];
        const gfx::D3DXVECTOR3 p = RegionPlace(r);
        // On this map the place in the list alone decides: regions 0 and 1 can have a marker,
        // whatever their attributes, and the hide flags are crossed, hide[1] belonging to region
        // 0.
        if (map == kBeaconMap) {
            if ((i == 0 && hide[1] == 0) || (i == 1 && hide[0] == 0))
                Draw(Body(kWungi), playTime, playing, Translation(p.x - 5.5f, p.y + 15.0f, p.z),
                     Scale(7.5f, 7.5f, 7.5f), InnerOffset());
            continue;
        }
        // On the other maps a region with both of these attributes at 0 gets no marker.
        if (r.attributes[6] == 0 && r.attributes[7] == 0)
            continue;
        if (map >= 23002 && map <= 23998) {
            // The index counts the whole list, skipped regions included. If region 0 was skipped
            // above, no region of this map gets the turned tower.
            if (i == 0)
                Draw(Body(kTowerTurned), playTime, playing,
                     Translation(p.x, p.y - 3.0f, p.z + 3.0f), Scale(0.5f, 0.5f, 0.5f),
                     InnerOffset());
            else
                Draw(Body(kTower), playTime, playing, Translation(p.x, p.y, p.z - 6.0f),
                     Scale(0.2f, 0.2f, 0.2f), HalfTurn());
        } else if (map == 23999 || map == 24000) {
            // Here every marked region gets the turned tower, moved 3 units towards negative z and
            // half turned, where the branch above moves it towards positive z.
            Draw(Body(kTowerTurned), playTime, playing, Translation(p.x, p.y - 3.0f, p.z - 3.0f),
                 Scale(0.5f, 0.5f, 0.5f), HalfTurn());
        } else {
            Draw(Body(kMarker), playTime, playing, Translation(p.x, p.y, p.z), kIdentity,
                 InnerOffset());
        }
    }
}

// ---- CSpecialZoneEff -----------------------------------------------------------------------

CSpecialZoneEff::CSpecialZoneEff(int z) : scatter_(0x2A5EEDu + static_cast<uint32_t>(z)) {
    classId = EffectClass::kSpecialZone;
    playTime = 0;
    playing = true;
    // A number out of range or already taken leaves zone at -1 and the slot as it was, so the
    // destructor of the refused object removes nothing.
    if (z < 0 || z > kCentreZone || g_zones[z])
        return;  // construction failed: the creator deletes it
    zone = z;
    g_zones[z] = this;
    constructionFailed_ = 0;
}

CSpecialZoneEff::~CSpecialZoneEff() {
    // The sign test must come first, since a refused object has zone -1, which is no valid index.
    if (zone >= 0 && g_zones[zone] == this)
        g_zones[zone] = nullptr;
}

void CSpecialZoneEff::AdvanceZone(int kind, int32_t s) {
    // inRange starts at 0, so a new zone stands still until its first draw near the player. Out of
    // range the clock keeps its value and later goes on from there.
    if (GetMapNumber() != kBloodBattleMap || kind == -1 || s == 0 || inRange == 0)
        return;
    const int k = ZoneKind(kind);
    if (k == kCentreZone) {
        Advance(EffectTables().flashB[0], playTime, playing);
        Advance(EffectTables().flashB[1], playTime, playing);
    } else if (k >= 0) {
        Advance(Body(kZoneModels[k]), playTime, playing);
    }
}

void CSpecialZoneEff::DrawZone(int kind, int32_t s, gfx::D3DXMATRIX world) {
    OBJECT* me = Player();
    if (GetMapNumber() != kBloodBattleMap || s == 0 || !me)
        return;
    float own[3] = {0, 0, 0};
    // The player object writes its position into own through the address passed as the message
    // parameter.
    me->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(own), 0);
    // Distance is measured over x and z only, ignoring height. Offsets of 150 and 200 give exactly
    // 250, which still counts as in range.
    const float dx = world._41 - own[0], dz = world._43 - own[2];
    if (std::sqrt(dx * dx + dz * dz) > kBattleZoneRange) {
        inRange = 0;
        return;
    }
    inRange = 1;
    const int k = ZoneKind(kind);
    if (k >= 0 && k < 5) {
        // Kind 4 (zones 4, 9, 14 and so on) is scaled evenly by 0.3; the other four are 0.5 wide
        // and 0.7 high.
        const float sx = k == 4 ? 0.3f : 0.5f, sy = k == 4 ? 0.3f : 0.7f;
        Draw(Body(kZoneModels[k]), playTime, playing, world, Scale(sx, sy, sx), InnerOffset());
    } else if (k == kCentreZone) {
        // The offsets add up from step to step, so the flashes wander away from the centre: after
        // five steps x and z may each be off by -100 to 95. Both models of a step share one place.
        // world is a copy, so the caller's matrix does not drift.
        std::uniform_int_distribution<int> offset(-20, 19);
        for (int step = 0; step < 5; ++step) {
            world._41 += static_cast<float>(offset(scatter_));
            world._43 += static_cast<float>(offset(scatter_));
            Draw(EffectTables().flashB[0], playTime, playing, world, kIdentity, InnerOffset());
            Draw(EffectTables().flashB[1], playTime, playing, world, kIdentity, InnerOffset());
        }
    }
}

CLIENT_LINK_TABLE(ZoneMarkerLinkSet, ZoneMarkerLinks(), zoneState, zoneMatrix);
