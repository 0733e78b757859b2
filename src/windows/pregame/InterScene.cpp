/*
 * Loads a pre-game scene's textures and map objects from an open map file and draws the objects.
 * The texture set builds its picture paths from the scene name, so SetSceneName has to come before
 * LoadTextures. The object set decides in Load between a vertex shader and the fixed pipeline, and
 * Render follows that choice when it sets the device states and hands every sub-object the
 * combined camera matrix. Both sets own what they accept and delete it in their destructors; an
 * entry they refuse stays with the caller.
 */
#include "windows/pregame/InterScene.h"

#include <cstdio>
#include <cstring>

#include "app/CDirectX.h"
#include "app/Startup.h"
#include "core/EngineContext.h"
#include "core/MatrixProduct.h"
#include "core/VertexShaderFile.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/Shader.h"
#include "world/map/MapFile.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;

// Depth testing follows whether the device was created with an automatic depth buffer. Before
// there is an application or a device the answer is D3DZB_TRUE.
uint32_t ShellZBufferState() {
    CDirectX* app = DirectX();
    if (!app || !app->Device())
        return gfx::D3DZB_TRUE;
    return app->presentParams.EnableAutoDepthStencil ? gfx::D3DZB_TRUE : gfx::D3DZB_FALSE;
}

bool DeleteFirstObjectOfClass(int32_t classId) {
    OBJECT* o = FindFirstObjectOfClass(classId);
    delete o;
    return o != nullptr;
}

// Returns 1 when the shader is made, 0 when the file yields no code, and -1 when there is code but
// the device makes no shader of it. The output is cleared first, so it is null after a 0.
int AssembleSceneShader(const char* path, gfx::IDirect3DDevice9* device,
                        gfx::IDirect3DVertexShader9** out) {
    *out = nullptr;
    gfx::ID3DXBuffer* code = rozu::AssembleShaderFile(path);
    if (!code)
        return 0;
    return rozu::CreateVertexShaderFromCode(device, code, out) ? 1 : -1;
}

// ---- the texture set -------------------------------------------------------------------------

CInterTextureMng::CInterTextureMng() : OBJECT(false) {
    classId = ObjectClassId::kInterTextureManager;
    layer = kInterTextureLayer;
}

CInterTextureMng::~CInterTextureMng() {
    for (int32_t i = 0; i < textures_.Count(); ++i)
        delete textures_.GetAt(i);
    textures_.Clear();
}

void CInterTextureMng::SetSceneName(const char* name) {
    std::snprintf(sceneName_, sizeof sceneName_, "%s", name ? name : "");
}

// Textures are keyed by name. On -1 (null, or refused by the list) the set has not taken the
// texture and the caller must still delete it.
int CInterTextureMng::AddTexture(CTexture* texture) {
    if (!texture)
        return -1;
    return textures_.Add(texture->name, texture) == -1 ? -1 : 1;
}

int CInterTextureMng::LoadTextures(MapFileReader& file, gfx::IDirect3DDevice9* device) {
    // The count is checked against the bytes left before anything is allocated: a count of 3 needs
    // at least 3 * 8 = 24 bytes.
    uint32_t count = 0;
    // Each entry is at least its value and its name length.
    if (!file.Get(count) || !file.Holds(int64_t(count), 2 * sizeof(uint32_t))) {
        LogLine("scene %s: texture count %u does not fit the file", sceneName_, count);
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        std::string name;
        if (!file.Get(value) || !mapobject::ReadName(file, name)) {
            LogLine("scene %s: texture %u runs past the file", sceneName_, i);
            return 0;
        }
        char path[600];
        std::snprintf(path, sizeof path, kSceneTextureFolder, InstallRoot(), sceneName_);
        // The name is cut to the room left, less one for the terminator: after a 40-character
        // folder at most 559 characters fit.
        std::strncat(path, name.c_str(), sizeof path - std::strlen(path) - 1);
        auto* t = new CTexture;
        if (!t->Load(path, device)) {
            delete t;
            char text[400];
            std::snprintf(text, sizeof text, kSceneTextureFailed, name.c_str());
            platform::base::MessageBox(text, "", platform::base::MB_OK);
            return 0;
        }
        t->twoSided = int32_t(value);
        // The id is the position in the file, not in the set. With names a, a, b the second a is
        // dropped and b still gets id 2.
        t->id = int32_t(i);
        if (AddTexture(t) == -1)
            delete t;  // a second texture of the same name is not kept
    }
    return 1;
}

// ---- the object set --------------------------------------------------------------------------

CInterObjectMng::CInterObjectMng() {
    // The filters are picked once, here; without an application object both stay linear.
    CDirectX* app = DirectX();
    magFilter_ = app && app->anisotropicMag ? gfx::D3DTEXF_ANISOTROPIC : gfx::D3DTEXF_LINEAR;
    minFilter_ = app && app->anisotropicMin ? gfx::D3DTEXF_ANISOTROPIC : gfx::D3DTEXF_LINEAR;
}

CInterObjectMng::~CInterObjectMng() {
    for (int32_t i = 0; i < objects_.Count(); ++i)
        delete objects_.GetAt(i);
    objects_.Clear();
    rozu::ReleaseDeviceInterface(shader_);
}

int CInterObjectMng::AddObject(CMapObject* object) {
    if (!object)
        return -1;
    return objects_.Add(object->GetName(), object) == -1 ? -1 : 1;
}

int CInterObjectMng::Load(MapFileReader& file, gfx::IDirect3DDevice9* device, int shaderFlag,
                          const char* shaderPath) {
    device_ = device;
    CDirectX* app = DirectX();
    // Settled before the loop because each object is constructed with this flag. The shader path
    // needs the caller's request and a device that has vertexShader11 set.
    shaderFlag_ = shaderFlag && app && app->vertexShader11 ? 1 : 0;
    sectionRead_ = false;
    int32_t count = 0;
    if (!file.Get(count)) {
        LogLine(kSceneObjectFailed, InstallRoot());
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        auto* o = new CMapObject(device_, shaderFlag_);
        if (!o->Read(file)) {
            LogLine(kSceneObjectFailed, InstallRoot());
            delete o;
            return 0;
        }
        if (AddObject(o) == -1)
            delete o;
    }
    // Set before the shader is tried, so a 0 from Load with this flag true means the objects were
    // read and only the shader failed.
    sectionRead_ = true;
    if (!shaderFlag_)
        return 1;
    // The old shader goes first, since AssembleSceneShader nulls the pointer and would lose the
    // reference.
    rozu::ReleaseDeviceInterface(shader_);
    if (AssembleSceneShader(shaderPath ? shaderPath : "", device_, &shader_) != 1) {
        // Without a shader the shader path would draw nothing: the objects take the fixed one.
        LogLine("scene objects: %s does not make a shader", shaderPath ? shaderPath : "");
        shaderFlag_ = 0;
        for (int32_t i = 0; i < objects_.Count(); ++i)
            objects_.GetAt(i)->vertexShaderFlag = 0;
        return 0;
    }
    return 1;
}

void CInterObjectMng::Render() {
    gfx::IDirect3DDevice9* d = device_ ? device_ : rozu::EngineDevice();
    if (!d)
        return;
    d->SetRenderState(gfx::D3DRS_ZENABLE, ShellZBufferState());
    if (shaderFlag_) {
        d->SetVertexShader(shader_);
        d->SetFVF(mapobject::kVertexFvf);
        d->SetPixelShader(nullptr);
        d->SetVertexShaderConstantF(15, kObjectShaderConstant15, 1);
        d->SetVertexShaderConstantF(16, kObjectShaderConstant16, 1);
        d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
        d->SetRenderState(gfx::D3DRS_FOGCOLOR, kSceneFogColour);
    } else {
        d->SetVertexShader(nullptr);
        d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
        d->SetFVF(mapobject::kVertexFvf);
    }
    // Blending is off and the alpha test drops only texels with alpha 0; a texel with alpha 1 of
    // 255 is drawn fully opaque.
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ALPHAREF, 0);
    d->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_NOTEQUAL);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_SPECULARENABLE, 1);
    d->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::DWORD(minFilter_));
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::DWORD(magFilter_));
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    // Alpha comes from the texture alone, so the diffuse colour's alpha cannot change the outcome
    // of the alpha test.
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);

    D3DXMATRIX view, projection;
    gfx::D3DXMatrixIdentity(&view);
    gfx::D3DXMatrixIdentity(&projection);
    if (CDirectX* app = DirectX()) {
        view = app->viewMatrix;
        projection = app->projectionMatrix;
    }
    // View comes before projection, as Direct3D's row vectors require. The product is the same for
    // all objects, so it is computed once per Render.
    const D3DXMATRIX viewProjection = MultiplyMatrix(view, projection);
    for (int32_t i = 0; i < objects_.Count(); ++i) {
        CMapObject* o = objects_.GetAt(i);
        for (int32_t k = 0; k < o->SubObjectCount(); ++k) {
            // The matrix must be set before Draw. An object without sub-objects is not drawn by
            // this loop.
            o->GetSubObject(k)->SetTransform(viewProjection);
            o->Draw();
        }
    }
}
