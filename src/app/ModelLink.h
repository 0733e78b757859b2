#pragma once
#include <cstddef>

// What the application object asks of the skinned-model manager, which lives in a layer above:
// making it at start-up, handing it the device, its meshes' part in a device loss, and deleting
// it at shutdown. The model layer installs its owner at start-up.
namespace platform::gfx {
class IDirect3DDevice9;
}

class ModelLink {
public:
    virtual bool ManagerExists() = 0;
    virtual void CreateManager() = 0;  // when none exists; also loads its skinning shaders
    virtual void SetDevice(platform::gfx::IDirect3DDevice9* device) = 0;
    virtual void Restore() = 0;     // after a device reset
    virtual void Invalidate() = 0;  // before a device reset
    virtual void DeleteManager() = 0;
    // The add-on manager with every cached add-on mesh (the shell's Direct3D teardown).
    virtual void DeleteAddOnManager() = 0;
    // The return to character select: the cached animations and bone trees go; the next
    // characters read them again.
    virtual void ClearCaches() = 0;
    // What the caches hold now (the memory budget's model lines).
    struct CacheCounts {
        size_t animations = 0, boneTrees = 0, partMeshes = 0;
    };
    virtual CacheCounts Cached() = 0;

protected:
    ~ModelLink() = default;
};

// The installed owner; a do-nothing stand-in until the model layer installs one.
ModelLink& GetModelLink();           // owner: model manager (filled by InstallModel)
void SetModelLink(ModelLink* link);  // null: the stand-in again
bool ModelLinkInstalled();
