#pragma once
// The portal markers: one resident object owns the four gate models, the table that ties a model
// file name to its model, and the portals shown on the current map, which the region manager
// adds and removes as the map's gate events open and close them. Every shown portal loops its
// model at its place.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effect/CObjectInterface.h"

class CASEModel;
namespace platform::gfx {
class IDirect3DDevice9;
}

struct PortalModelEntry {
    std::string name;  // at most 63 characters
    std::unique_ptr<CASEModel> model;
};

struct PortalRecord {
    std::string name;
    float playTime = 0;
    int32_t number = 0;  // the definition's number, or the map a shown portal was added on
    platform::gfx::D3DXVECTOR3 position{0, 0, 0};
    uint16_t keys[4] = {};
    CASEModel* model = nullptr;  // the entry's
};

class CPotalEffect final : public CObjectInterface {
public:
    CPotalEffect();
    ~CPotalEffect() override;

    void Init(platform::gfx::IDirect3DDevice9* device);
    void LoadPortalModel(const std::string& name);
    void AddPortalDef(int32_t number, const std::string& name, float x, float y, float z,
                      const int32_t (&keys)[4]);
    // One shown portal for every definition of that name (letter case ignored).
    void AddPortal(int32_t map, const std::string& name, const platform::gfx::D3DXVECTOR3& at,
                   const int32_t (&keys)[4]);
    // Every shown portal of that name whose four keys are these (as 16-bit values).
    void RemovePortal(const std::string& name, const int32_t (&keys)[4]);
    void ClearPortals();
    void Release();

    void Update() override;
    void Render() override;

    const std::vector<std::unique_ptr<PortalRecord>>& Shown() const { return shown_; }
    const std::vector<std::unique_ptr<PortalRecord>>& Definitions() const { return defs_; }

    uint32_t enabled = 1;

private:
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    std::vector<std::unique_ptr<PortalModelEntry>> models_;
    std::vector<std::unique_ptr<PortalRecord>> defs_;
    std::vector<std::unique_ptr<PortalRecord>> shown_;
    bool toldMissing_ = false;
};

// The resident portal object of the current effect manager: made and initialised by its Init,
// deleted with it (the object table's sweep may delete it first). Null when there is none.
CPotalEffect* ResidentPortal();
void CreateResidentPortal(platform::gfx::IDirect3DDevice9* device);
void DeleteResidentPortal();
