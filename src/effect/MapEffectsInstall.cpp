#include "effect/MapEffectsInstall.h"

#include "effect/CAloneEffect.h"
#include "effect/CEffectManager.h"
#include "effect/MapEffects.h"
#include "effect/PortalEffect.h"
#include "npc/ItemObject.h"
#include "world/event/EventNodes.h"
#include "world/map/CMapMng.h"
#include "world/region/CMobRegionMng.h"

namespace {

class EffectMapLoad final : public MapEffectsLink {
public:
    void LoadMapEffects(int32_t fileMap) override { ::LoadMapEffects(fileMap); }
};

// The event scripts' nodes: the effect calls are this layer's; the rest stays with the world's
// own link, which was installed before.
class EffectEventNodes final : public EventNodeLink {
public:
    explicit EffectEventNodes(EventNodeLink& world) : world_(world) {}

    void* FindMapEffect(int32_t number) override {
        return FindMapEffectByKey(static_cast<uint32_t>(number));
    }
    // A node may outlive its map's effects (a script of the previous map): the value goes only
    // to an effect the current map still has.
    void SetEffectControl(void* effect, EffectControl which, int value) override {
        CMapEffect* e = static_cast<CMapEffect*>(effect);
        if (!e || !IsCurrentMapEffect(e))
            return;
        const uint32_t v = static_cast<uint32_t>(value);
        switch (which) {
            case EffectControl::kForward:
                e->forward = v;
                break;
            case EffectControl::kLoop:
                e->loop = v;
                break;
            case EffectControl::kPlaying:
                e->enabled = v;
                break;
        }
    }
    void DisableOwnerSets(int32_t group) override { world_.DisableOwnerSets(group); }
    void EnableOwnerSets(int32_t group) override { world_.EnableOwnerSets(group); }
    void StartCameraFade(CMesh* mesh, uint32_t durationMs) override {
        world_.StartCameraFade(mesh, durationMs);
    }

private:
    EventNodeLink& world_;
};

// The regions' gates: their markers are the resident portal object's.
class EffectGates final : public RegionLink {
public:
    bool HasGateEffects() override { return ResidentPortal() != nullptr; }
    void ShowGateEffect(int32_t map, const std::string& model,
                        const platform::gfx::D3DXVECTOR3& centre,
                        const int32_t (&keys)[4]) override {
        if (CPotalEffect* p = ResidentPortal())
            p->AddPortal(map, model, centre, keys);
    }
    void RemoveGateEffect(const std::string& model, const int32_t (&keys)[4]) override {
        if (CPotalEffect* p = ResidentPortal())
            p->RemovePortal(model, keys);
    }
    void RemoveAllGateEffects() override {
        if (CPotalEffect* p = ResidentPortal())
            p->ClearPortals();
    }
};

// Effects over a ground item show while the player is near it.
bool GroundItemShown(OBJECT* object) {
    const auto* item = dynamic_cast<ItemObject*>(object);
    return item && item->inRange != 0;
}

}  // namespace

void InstallMapEffects() {
    SetBoundVisibilityQuery(ObjectClassId::kGroundItem, &GroundItemShown);
    GroundItems().fireWatermelon = [](int32_t slot) {
        if (TheEffectManager())
            new CFireWatermelonEffect(slot);
    };
    static EffectGates gates;
    SetRegionLink(&gates);
    static EffectMapLoad load;
    SetMapEffectsLink(&load);
    static EffectEventNodes nodes(EventNodeHooks());
    SetEventNodeLink(&nodes);
}
