#include "world/mesh/CMeshMng.h"

#include <algorithm>
#include <cstdio>

#include "app/CDirectX.h"
#include "app/Startup.h"
#include "core/EngineContext.h"
#include "framework/ObjectList.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/Shader.h"
#include "world/WorldClassIds.h"
#include "world/map/MapFile.h"
#include "world/map/WorldState.h"
#include "world/mesh/CMesh.h"

namespace gfx = platform::gfx;

namespace {

void Show(const char* text) {
    platform::base::MessageBox(text, "", platform::base::MB_OK);
}

}  // namespace

CMeshMng::CMeshMng() : OBJECT(false) {
    classId = WorldClassId::kMeshManager;
}

CMeshMng::~CMeshMng() {
    delete[] meshes_;
    meshes_ = nullptr;
    meshCount_ = 0;
    rozu::ReleaseDeviceInterface(morphShader_);
}

CMesh* CMeshMng::MeshAt(int32_t i) {
    return i >= 0 && i < meshCount_ ? &meshes_[i] : nullptr;
}

bool CMeshMng::Load(MapFileReader& file, gfx::IDirect3DDevice9* device, int vertexShaderFlag) {
    vertexShaderFlag_ = vertexShaderFlag;
    device_ = device;
    if (!ReadSection(file)) {
        Show(kMeshLoadingFailed);
        return false;
    }
    if (vertexShaderFlag_ && !CreateMorphShader())
        return false;
    CDirectX* app = DirectX();
    magFilter_ = app && app->anisotropicMag ? gfx::D3DTEXF_ANISOTROPIC : gfx::D3DTEXF_LINEAR;
    minFilter_ = app && app->anisotropicMin ? gfx::D3DTEXF_ANISOTROPIC : gfx::D3DTEXF_LINEAR;
    return true;
}

bool CMeshMng::CreateMorphShader() {
    char path[512];
    std::snprintf(path, sizeof path, kMorphShaderFile, InstallRoot());
    gfx::ID3DXBuffer* code = nullptr;
    gfx::ID3DXBuffer* errors = nullptr;
    const gfx::HRESULT hr =
        gfx::D3DXAssembleShaderFromFileA(path, nullptr, nullptr, 0, &code, &errors);
    if (errors)
        errors->Release();
    if (gfx::Failed(hr) || !code) {
        if (code)
            code->Release();
        Show(kMorphShaderAssemblyFailed);
        return false;
    }
    rozu::ReleaseDeviceInterface(morphShader_);
    const gfx::HRESULT created =
        device_ ? device_->CreateVertexShader(static_cast<const gfx::DWORD*>(code->GetBufferPointer()),
                                              &morphShader_)
                : gfx::D3DERR_INVALIDCALL;
    code->Release();
    if (gfx::Failed(created) || !morphShader_) {
        morphShader_ = nullptr;
        Show(kMorphShaderCreationFailed);
        return false;
    }
    for (int32_t i = 0; i < meshCount_; ++i)
        meshes_[i].morphShader = morphShader_;
    return true;
}

bool CMeshMng::ReadSection(MapFileReader& file) {
    CRenderUnitMng* units = FindRenderUnitManager();
    if (!units)
        return false;
    for (int p = 0; p < mapformat::kPhaseCount; ++p) {
        mapformat::MeshPhaseLight light{};
        if (!file.Get(light))
            return false;
        PhaseLightColours()[p] = light.lightColour;
    }
    int32_t count = 0;
    if (!file.Get(count) ||
        !file.Holds(count, sizeof(mapformat::MeshRecordHeader) + mapformat::kMinLinkEntryBytes))
        return false;
    delete[] meshes_;
    meshes_ = new CMesh[static_cast<size_t>(count)];
    meshCount_ = count;
    gfx::IDirect3DDevice9* device = rozu::EngineDevice() ? rozu::EngineDevice() : device_;
    for (int32_t i = 0; i < count; ++i)
        if (!meshes_[i].Load(file, units, device, vertexShaderFlag_, this))
            return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0, links = 0;
        if (!file.Get(id) || !file.Get(links))
            return false;
        CMesh* mesh = FindMesh(id);
        if (!mesh || !file.Holds(links, sizeof(int32_t)))
            return false;
        mesh->links.clear();
        mesh->links.reserve(static_cast<size_t>(links));
        for (int32_t k = 0; k < links; ++k) {
            int32_t linkedId = 0;
            file.Get(linkedId);
            CMesh* linked = FindMesh(linkedId);
            if (!linked)
                return false;
            mesh->links.push_back(linked);
            if (linked->duration > mesh->duration)
                mesh->duration = linked->duration;
        }
    }
    return true;
}

CMesh* CMeshMng::FindMesh(int32_t id) {
    for (int32_t i = 0; i < meshCount_; ++i)
        if (meshes_[i].meshId == id)
            return &meshes_[i];
    return nullptr;
}

void CMeshMng::AddAlwaysVisible(CMesh* mesh) {
    if (std::find(alwaysVisible_.begin(), alwaysVisible_.end(), mesh) == alwaysVisible_.end())
        alwaysVisible_.push_back(mesh);
}

void CMeshMng::RemoveAlwaysVisible(CMesh* mesh) {
    alwaysVisible_.erase(std::remove(alwaysVisible_.begin(), alwaysVisible_.end(), mesh),
                         alwaysVisible_.end());
}

CMeshMng* FindMeshManager() {
    ObjectClassIterator it;
    for (OBJECT* o = FindFirstObjectOfClass(WorldClassId::kMeshManager, it); o;
         o = FindNextObjectOfClass(it))
        if (auto* m = dynamic_cast<CMeshMng*>(o))
            return m;
    return nullptr;
}
