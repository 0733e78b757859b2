#pragma once
// What the terrain's movement triggers ask of the layers above the world: the HUD's movement
// block, the buff strip's movement locks and zone state, the PK-propensity notice, the blood-
// battle window, the chat's outline-check toggle and the local character. One table; each
// owner fills its operations when it installs (the defaults stand in until it does).
#include <cstdint>

#include "platform/gfx/d3dx/D3DXMath.h"

class TerrainLinks {
public:
    virtual ~TerrainLinks() = default;

    // owner: subsystem 12, the main HUD (its movement-block byte)
    virtual bool HudBlocksMovement() { return false; }
    // owner: subsystem 7, the buff strip (its two movement-lock words; its zone handler)
    virtual bool StripLocksMovement() { return false; }
    virtual void ReportZoneState(uint32_t /*highWord*/) {}
    // owner: subsystem 19, the PK-propensity notice
    virtual void OpenPkNotice(uint16_t /*gateWord*/, int /*kind*/, int /*propensity*/) {}
    virtual void ClosePkNotice() {}
    // owner: subsystem 16, the blood-battle window (zone-active flags and the zone request)
    virtual bool BloodZoneActive(int /*zone*/) { return false; }
    virtual void RequestBloodZone(int /*zone*/, int /*flag*/) {}
    // owner: subsystem 14, the chat window's outline-check toggle
    virtual bool PovCheckOn() { return false; }
    // owner: subsystem 7, the local character
    virtual bool LocalCharacterExists() { return false; }
    virtual bool CheckPovSide(const platform::gfx::D3DXVECTOR3& /*position*/) { return true; }
    virtual int OwnPropensity() { return 1; }
    virtual int OwnSideValue() { return 0; }
    virtual bool ZoneEntered() { return false; }
    virtual void SetZoneEntered(bool /*entered*/) {}
};

TerrainLinks& TerrainHooks();
void SetTerrainLinks(TerrainLinks* links);  // null: the defaults
TerrainLinks* InstalledTerrainLinks();      // null while the defaults answer
