#include "effect/MapEffectsInstall.h"

#include "effect/MapEffects.h"
#include "world/event/EventNodes.h"
#include "world/map/CMapMng.h"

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

}  // namespace

void InstallMapEffects() {
    static EffectMapLoad load;
    SetMapEffectsLink(&load);
    static EffectEventNodes nodes(EventNodeHooks());
    SetEventNodeLink(&nodes);
}
