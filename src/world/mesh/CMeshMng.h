#pragma once
// The map's mesh manager (class 8): reads the mesh section during the map load, right after the
// render units and before the terrain, and owns every mesh until the map is unloaded. Its draw
// lists, passes and light glows are built on this.
#include <cstdint>
#include <vector>

#include "framework/OBJECT.h"
#include "platform/gfx/Types.h"

class CMesh;
class MapFileReader;

namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DVertexShader9;
}  // namespace platform::gfx

constexpr const char* kMeshLoadingFailed = "MESH LOADING FAILED. ";
constexpr const char* kMorphShaderAssemblyFailed =
    "MESH LOADING FAILED.(OBJECT ERROR) T SHADER ASSEM";
constexpr const char* kMorphShaderCreationFailed =
    "MESH LOADING FAILED.(OBJECT ERROR) T SHADER CREATE";
constexpr const char* kMorphShaderFile = "%s\\datas\\ZURData\\TWEEN_VS.vsh";

class CMeshMng : public OBJECT {
public:
    CMeshMng();
    ~CMeshMng() override;

    // Reads the section and prepares the morph shader; the message boxes of a failure are
    // shown here.
    bool Load(MapFileReader& file, platform::gfx::IDirect3DDevice9* device, int vertexShaderFlag);
    bool ReadSection(MapFileReader& file);
    CMesh* FindMesh(int32_t id);

    int32_t MeshCount() const { return meshCount_; }
    CMesh* MeshAt(int32_t i);

    void AddAlwaysVisible(CMesh* mesh);
    void RemoveAlwaysVisible(CMesh* mesh);
    const std::vector<CMesh*>& AlwaysVisible() const { return alwaysVisible_; }

    platform::gfx::IDirect3DVertexShader9* MorphShader() const { return morphShader_; }
    platform::gfx::D3DTEXTUREFILTERTYPE MagFilter() const { return magFilter_; }
    platform::gfx::D3DTEXTUREFILTERTYPE MinFilter() const { return minFilter_; }

private:
    bool CreateMorphShader();

    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    int vertexShaderFlag_ = 0;
    CMesh* meshes_ = nullptr;
    int32_t meshCount_ = 0;
    std::vector<CMesh*> alwaysVisible_;
    platform::gfx::IDirect3DVertexShader9* morphShader_ = nullptr;
    platform::gfx::D3DTEXTUREFILTERTYPE magFilter_ = platform::gfx::D3DTEXF_LINEAR;
    platform::gfx::D3DTEXTUREFILTERTYPE minFilter_ = platform::gfx::D3DTEXF_LINEAR;
};

// The mesh manager of the loaded map: the first object of class 8 that is one.
CMeshMng* FindMeshManager();
