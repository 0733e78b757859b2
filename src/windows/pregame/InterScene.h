#pragma once
// The pre-game 3D scene's texture set and object set, read from the old-format scene file in
// the order textures, objects (then the login scene's water, InterWater.h). The file is
//   u32 texture count, per texture u32 value, u32 name length, the name bytes;
//   u32 object count, per object one map-object record (world/object/CMapObject.h);
//   the water section.
// Scene files are outside input: every count and length is checked against the file.
#include <cstdint>

#include "core/EngineForward.h"
#include "framework/OBJECT.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "world/NameRegistry.h"
#include "world/object/CMapObject.h"
#include "world/texture/CTexture.h"

class MapFileReader;

constexpr const char* kSceneTextureFolder = "%s\\datas\\ZURData\\%s\\";
constexpr const char* kSceneTextureFailed = "MAP LOADING FAILED.(TEXTURE ERROR) %s";
constexpr const char* kSceneObjectFailed = "CInterObjectMng File Error:%s";
constexpr int32_t kInterTextureLayer = 3;
constexpr float kObjectShaderConstant15[4] = {1.0f, 0.5f, 0.0f, 765.01f};
constexpr float kObjectShaderConstant16[4] = {1000.0f, 10000.0f, 20.0f, 0.5f};
constexpr uint32_t kSceneFogColour = 0xFF98B5F2;

// The depth test the shell keeps: on when the device has a depth buffer.
uint32_t ShellZBufferState();
// The first registered object of the class, deleted; false when there is none.
bool DeleteFirstObjectOfClass(int32_t classId);

class CInterTextureMng : public OBJECT, public MapObjectTextureSource {
public:
    CInterTextureMng();
    ~CInterTextureMng() override;
    intptr_t OnMessage(int, intptr_t, intptr_t) override { return 1; }

    void SetSceneName(const char* name);
    const char* SceneName() const { return sceneName_; }
    // 1 every texture loaded, 0 the section does not fit the file or a texture does not load
    // (its message box; the textures loaded so far stay).
    int LoadTextures(MapFileReader& file, platform::gfx::IDirect3DDevice9* device);
    // 1 added, -1 null or a texture of the same lower-cased name is present.
    int AddTexture(CTexture* texture);
    CTexture* GetTexture(int32_t n) const { return textures_.GetAt(n); }
    int32_t GetCount() const { return textures_.Count(); }

    CTexture* FindTextureByName(const char* name) override { return textures_.Find(name); }

private:
    char sceneName_[64] = {};
    NameRegistry<CTexture> textures_;  // owning
};

class CInterObjectMng {
public:
    CInterObjectMng();
    virtual ~CInterObjectMng();
    CInterObjectMng(const CInterObjectMng&) = delete;
    CInterObjectMng& operator=(const CInterObjectMng&) = delete;

    // 1 read (and, with the shader flag, the shader made), 0 otherwise. A shader that cannot be
    // made clears the flag, so the objects draw on the fixed path.
    int Load(MapFileReader& file, platform::gfx::IDirect3DDevice9* device, int shaderFlag,
             const char* shaderPath);
    // 1 added, -1 null or an object of the same lower-cased name is present.
    int AddObject(CMapObject* object);
    CMapObject* GetObject(int32_t n) const { return objects_.GetAt(n); }
    int32_t GetCount() const { return objects_.Count(); }
    // Every placement of every object in name order, with the shared camera of the frame.
    void Render();

    int ShaderFlag() const { return shaderFlag_; }
    // Every object record of the section was read (the file stands after it).
    bool SectionRead() const { return sectionRead_; }
    platform::gfx::IDirect3DVertexShader9* Shader() const { return shader_; }
    int MagFilter() const { return magFilter_; }
    int MinFilter() const { return minFilter_; }

private:
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    platform::gfx::IDirect3DVertexShader9* shader_ = nullptr;
    NameRegistry<CMapObject> objects_;  // owning
    int shaderFlag_ = 0;
    bool sectionRead_ = false;
    int magFilter_ = 2, minFilter_ = 2;
};

// Assembles a vertex shader text file and makes the shader: 1 made, 0 it does not assemble,
// -1 it assembles but the device does not make it.
int AssembleSceneShader(const char* path, platform::gfx::IDirect3DDevice9* device,
                        platform::gfx::IDirect3DVertexShader9** out);
