/*
 * Reads a map's texture section into a registry of textures that the manager owns, and finds or
 * restores them later. Each entry is read, loaded from a path built on the folder, numbered by its
 * index and then added under its file name. SetFolder therefore has to come before
 * ReadTextureSection. Lookups by id walk the registry, and message 1117 runs the restore pass over
 * it.
 */
#include "world/texture/CTextureMng.h"

#include <cstdio>
#include <cstring>

#include "app/Startup.h"
#include "core/EngineContext.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectLookup.h"
#include "platform/base/MessageBox.h"
#include "world/map/MapFile.h"
#include "world/terrain/TerrainSectionFormat.h"

namespace gfx = platform::gfx;

namespace {

// The format is filled with name as its only argument, and the text is cut at 399 characters.
void ShowBox(const char* format, const char* name) {
    char text[400];
    std::snprintf(text, sizeof text, format, name);
    platform::base::MessageBox(text, "", platform::base::MB_OK);
}

}  // namespace

CTextureMng::CTextureMng(bool registered) : OBJECT(!registered) {
    classId = ObjectClassId::kTextureManager;
    layer = kTextureSetLayer;
}

CTextureMng::~CTextureMng() {
    // The registry holds plain pointers, so the textures are deleted here before the list is
    // cleared.
    for (int32_t i = 0; i < registry_.Count(); ++i)
        delete registry_.GetAt(i);
    registry_.Clear();
}

intptr_t CTextureMng::OnMessage(int kind, intptr_t param, intptr_t) {
    // The param of message 1117 carries the device pointer. The answer is 1 for every kind,
    // whatever the restore did.
    if (kind == 1117)
        RestoreAll(reinterpret_cast<gfx::IDirect3DDevice9*>(param));
    return 1;
}

void CTextureMng::SetFolder(const char* folder) {
    std::snprintf(folder_, sizeof folder_, "%s", folder ? folder : "");
}

int CTextureMng::ReadTextureSection(MapFileReader& file, gfx::IDirect3DDevice9* device) {
    int32_t count = 0;
    if (!file.Get(count)) {
        LogLine("texture section: count missing");
        return 0;
    }
    if (count <= 0)
        return 1;
    // 12 bytes is the smallest entry: three int32 and an empty name. A corrupt count is turned
    // away before anything is allocated.
    if (!file.Holds(count, 12)) {
        LogLine("texture section: %d entries past the end of the file", count);
        return 0;
    }
    gfx::IDirect3DDevice9* dev = device ? device : rozu::EngineDevice();
    for (int32_t i = 0; i < count; ++i) {
        auto* t = new CTexture;
        int32_t id = 0, length = 0;
        // Zero-filled and one byte longer than the longest accepted name, so the stored bytes,
        // which carry no terminator, end in one.
        char name[256] = {};
        if (!file.Get(id) || !file.Get(t->twoSided) || !file.Get(length) || length < 0 ||
            length > terrainformat::kMaxNameBytes || !file.Read(name, size_t(length))) {
            LogLine("texture section: entry %d is broken (name length %d)", i, length);
            delete t;
            return 0;
        }
        char path[600];
        std::snprintf(path, sizeof path, kMapTextureFolder, InstallRoot(), folder_);
        std::strncat(path, name, sizeof path - std::strlen(path) - 1);
        // Load must precede Add, since it sets the name used as the key. A failure ends the
        // section but keeps the entries already added.
        if (!t->Load(path, dev)) {
            delete t;
            ShowBox(kTextureLoadFailed, name);
            return 0;
        }
        t->id = i;
        // A refused texture is dropped and reading goes on; its index stays unused, so later ids
        // still match the file's order.
        if (Add(t) == -1) {
            delete t;
            ShowBox(kTextureNotInserted, name);
        }
    }
    return 1;
}

int32_t CTextureMng::Add(CTexture* texture) {
    return texture ? registry_.Add(texture->name, texture) : -1;
}

// Refused entries leave gaps in the ids, so a registry position can't stand in for an id.
CTexture* CTextureMng::FindById(int32_t id) const {
    for (int32_t i = 0; i < registry_.Count(); ++i)
        if (CTexture* t = registry_.GetAt(i); t->id == id)
            return t;
    return nullptr;
}

void CTextureMng::RestoreAll(gfx::IDirect3DDevice9* device) {
    for (int32_t i = 0; i < registry_.Count(); ++i) {
        CTexture* t = registry_.GetAt(i);
        // The first failure ends the pass, leaving later entries untouched.
        if (!t->Restore(device)) {
            ShowBox(kTextureRestoreFailed, t->name);
            return;
        }
    }
}

CTextureMng* FindMapTextureManager() {
    return FindFirstObjectOfClassAs<CTextureMng>(ObjectClassId::kTextureManager);
}

MapTextureSet* FindMapTextureSet() {
    // Gives null when the object found doesn't implement MapTextureSet.
    return dynamic_cast<MapTextureSet*>(FindFirstObjectOfClass(ObjectClassId::kTextureManager));
}
