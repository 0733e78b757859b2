#pragma once
// The markers over the regions of the maps that show them, and the blood-battle map's 31 battle
// zones. The local player's character makes one CMapZoneEff and the 31 CSpecialZoneEff (zones
// 0..29 and the centre, 30) and deletes them; the map-zone marker drives the zones: each frame it
// advances the zones in range and draws them with the battle's states and places.
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "effect/CAloneEffect.h"

struct RegionRecord;

constexpr int kBattleZones = 30;
constexpr int kCentreZone = 30;
constexpr int32_t kBloodBattleMap = 8001;
constexpr float kBattleZoneRange = 250.0f;
constexpr uint32_t kCentreZoneMs = 2000;

// The textured circle under an NPC that carries an area buff (the buff-area map only): the NPC
// moves it to itself and shows or hides it every frame, and deletes it with itself.
class CArea final : public CAloneEffect {
public:
    // kind 0 or 1: the two circle textures; size: the circle's width.
    CArea(const platform::gfx::D3DXVECTOR3& at, float size, int kind);
    ~CArea() override;

    void Render() override;
    void SetShown(bool shown) override { visible = shown ? 1 : 0; }
    void SetPosition(const platform::gfx::D3DXVECTOR3& p) override { position = p; }

    std::vector<FX::CFXGroundSeq*> sequences;  // owned
    platform::gfx::D3DXVECTOR3 position;
    uint8_t visible = 1;

private:
    rozu::cTexture* texture_ = nullptr;  // a reference
};

class CMapZoneEff final : public CAloneEffect {
public:
    CMapZoneEff();
    ~CMapZoneEff() override;

    void Update() override;
    void Render() override;
    // The markers over the regions of a map of the set other than the blood-battle map.
    void RenderRegions(int32_t map, const std::vector<RegionRecord>& regions);

    // [0] hides region 1's marker, [1] region 0's (the war events' gates switched on).
    uint8_t hide[2] = {0, 0};
};

class CSpecialZoneEff final : public CAloneEffect {
public:
    // zone: 0..29, or 30 for the centre; another number is refused (construction fails).
    explicit CSpecialZoneEff(int zone);
    ~CSpecialZoneEff() override;

    void AdvanceZone(int kind, int32_t state);
    void DrawZone(int kind, int32_t state, platform::gfx::D3DXMATRIX world);

    int zone = -1;
    int32_t state = 0;    // the centre zone's own state (0 off, 1 firing)
    uint32_t tick = 0;    // when that state was set
    int32_t inRange = 0;  // set by the last draw, read by the next advance

private:
    // The centre's scatter has a generator of its own: drawing never touches anyone else's
    // random sequence, and no draw reseeds it.
    std::minstd_rand scatter_;
};

// What the zones ask of the blood-battle window: the state of zone 0..29 (0 none), and the
// place of zone 0..29 or the centre (30); false when there is no battle window.
struct ZoneMarkerLinkSet {
    std::function<int32_t(int zone)> zoneState;
    std::function<bool(int zone, platform::gfx::D3DXMATRIX& world)> zoneMatrix;
};
ZoneMarkerLinkSet& ZoneMarkerLinks();

// The battle's centre event: the centre zone fires from tick on, for 2000 ms.
void ArmCentreZone(uint32_t tick);
// The live zone of that number and the map-zone marker; null when there is none.
CSpecialZoneEff* BattleZone(int zone);
CMapZoneEff* MapZoneMarker();
// The war events' gate objects: [which] of the map-zone marker's hide flags.
void SetMapZoneMarkerHidden(int which, bool hidden);

// Every model draw of the markers passes here first (tests watch the places); empty: none.
using ZoneDrawTrace =
    std::function<void(const CASEModel* model, const platform::gfx::D3DXMATRIX& world)>;
void SetZoneDrawTrace(ZoneDrawTrace trace);
