#pragma once
// A named texture set (class 54, layer 3): the map's textures read from the texture section,
// kept in ascending order of their lower-cased names and found by id by the render units, map
// meshes and flags; the water keeps a set of its own. The set owns its textures.
#include <cstdint>

#include "framework/OBJECT.h"
#include "world/NameRegistry.h"
#include "world/map/MapTextures.h"
#include "world/texture/CTexture.h"

class MapFileReader;

namespace platform::gfx {
class IDirect3DDevice9;
}

constexpr const char* kTextureLoadFailed = "MAP LOADING FAILED.(TEXTURE ERROR) %s";
constexpr const char* kTextureNotInserted = "MAP LOADING FAILED.(TEXTURE NOT INSERT) %s";
constexpr const char* kTextureRestoreFailed = "RESTORE FAILED.(TEXTURE ERROR) %s";
constexpr const char* kMapTextureFolder = "%s\\datas\\ZURData\\%s\\";
constexpr int32_t kTextureSetLayer = 3;

class CTextureMng : public OBJECT, public MapTextureSet {
public:
    // A set of its own (the water's) stays out of the object table, so that the map's set is
    // the only class-54 object the map's meshes find.
    explicit CTextureMng(bool registered = true);
    ~CTextureMng() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SetFolder(const char* folder);  // for a map: its number as decimal text
    const char* Folder() const { return folder_; }

    // 1 success, 0 failure (with its message box). Broken counts and lengths fail cleanly.
    int ReadTextureSection(MapFileReader& file, platform::gfx::IDirect3DDevice9* device);
    // The index of the new entry, or -1 when a texture of the same name is present (the caller
    // still owns it then).
    int32_t Add(CTexture* texture);
    CTexture* FindById(int32_t id) const;
    CTexture* GetAt(int32_t index) const { return registry_.GetAt(index); }
    int32_t GetCount() const { return registry_.Count(); }
    // Empties the registry without deleting the textures.
    void Clear() { registry_.Clear(); }
    void RestoreAll(platform::gfx::IDirect3DDevice9* device);
    void OnDeviceLost() {}

    // MapTextureSet
    CTexture* FindTexture(int32_t id) override { return FindById(id); }

private:
    char folder_[64] = {};
    NameRegistry<CTexture> registry_;
};

// The map's texture set: the first object of class 54 that is one.
CTextureMng* FindMapTextureManager();
