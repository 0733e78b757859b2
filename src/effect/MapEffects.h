#pragma once
// The map's animated decorations: one CMapEffect per named record of the map's effect file,
// made when the map loads and deleted when the next map loads, when the world is left or when
// the server-merge window opens. Their models are shared by file name in a cache emptied with
// them. The map's event scripts find an effect by the key of its record and switch its
// direction, looping and animation.
#include <cstdint>
#include <string>

#include "effect/CObjectInterface.h"
#include "effect/MapEffectFile.h"

class CASEModel;

class CMapEffect final : public CObjectInterface {
public:
    // The model is the cache's (never freed here).
    CMapEffect(CASEModel* model, const mapeffects::MapEffectRecord& record);
    ~CMapEffect() override;

    void Update() override;
    void Render() override;

    char name[100] = {};
    CASEModel* model = nullptr;
    platform::gfx::D3DXMATRIX world;
    uint32_t key = 0;
    uint32_t loop = 1;
    uint32_t forward = 1;
    uint32_t enabled = 1;
};

// Replaces the current map's effects by those of the file map's ".M2T" (no file: none).
void LoadMapEffects(int32_t fileMap);
// Deletes every effect still recorded (a slot that no longer holds the effect recorded there is
// left alone) and frees the cached models.
void ClearMapEffects();
// The cached model of that name, loaded on first use from the effect model folder; never null
// (a file that does not load gives an empty model).
CASEModel* FindMapEffectModel(const std::string& name);
// The first effect of the current map, in file order, whose key is this one; null when none.
CMapEffect* FindMapEffectByKey(uint32_t key);
// Whether the pointer is one of the current map's effects (still in its slot).
bool IsCurrentMapEffect(const CMapEffect* effect);
// The effects recorded for the current map and the models cached (tests and the log).
int RecordedMapEffects();
int CachedMapEffectModels();
