#include "app/ModelLink.h"

namespace {

// The default before the model manager installs its own: answers "none" and does nothing, so
// the shell runs without models.
class NoModelLink final : public ModelLink {
public:
    bool ManagerExists() override { return false; }
    void CreateManager() override {}
    void SetDevice(platform::gfx::IDirect3DDevice9*) override {}
    void Restore() override {}
    void Invalidate() override {}
    void DeleteManager() override {}
    void DeleteAddOnManager() override {}
    void ClearCaches() override {}
    CacheCounts Cached() override { return {}; }
};

NoModelLink g_none;
ModelLink* g_link = nullptr;

}  // namespace

ModelLink& GetModelLink() {
    return g_link ? *g_link : g_none;
}

void SetModelLink(ModelLink* link) {
    g_link = link;
}

bool ModelLinkInstalled() {
    return g_link != nullptr;
}
