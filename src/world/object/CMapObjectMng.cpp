/*
 * Loads a counted list of map objects and prepares the device for drawing them; it issues no draw
 * call itself. Load reads each object with the manager as its instance collector, files it under
 * its lower-case name and, if asked, builds the vertex shader. The device and shader flag given to
 * Load are remembered and steer the later state calls, so before a Load the draw message and the
 * lit variant change nothing. The flat instance list borrows pointers from the owned objects, so
 * the two have to be emptied together.
 */
#include "world/object/CMapObjectMng.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/CDirectX.h"
#include "app/Startup.h"
#include "core/EngineContext.h"
#include "core/VertexShaderFile.h"
#include "framework/ObjectMessage.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/DeviceValues.h"
#include "platform/gfx/d3dx/Shader.h"
#include "world/map/MapFile.h"
#include "world/map/WorldState.h"

namespace gfx = platform::gfx;

namespace {

std::string Lower(const std::string& s) {
    std::string out(s);
    // tolower accepts only unsigned char values or EOF; without the cast a byte above 127 could
    // arrive negative, which is undefined.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void ShowBox(const std::string& text) {
    platform::base::MessageBox(text, "", platform::base::MB_OK);
}

// Falls back to the identity when there is no application object, so view space then equals world
// space.
gfx::D3DXMATRIX ViewMatrix() {
    gfx::D3DXMATRIX view;
    gfx::D3DXMatrixIdentity(&view);
    if (CDirectX* app = DirectX())
        view = app->viewMatrix;
    return view;
}

}  // namespace

CMapObjectMng::CMapObjectMng() : OBJECT(ObjectClassId::kMapObjectManager, false) {
    CDirectX* app = DirectX();
    // The application's settings are read once, here. A later change to them has no effect, while
    // a change to the public filter fields is picked up by the next draw message.
    magFilter = app && app->anisotropicMag ? gfx::D3DTEXF_ANISOTROPIC : gfx::D3DTEXF_LINEAR;
    minFilter = app && app->anisotropicMin ? gfx::D3DTEXF_ANISOTROPIC : gfx::D3DTEXF_LINEAR;
}

CMapObjectMng::~CMapObjectMng() {
    Release();
}

// Runs from the destructor and at the start of Load. The device and the shader flag keep their
// values; Load overwrites them right afterwards.
void CMapObjectMng::Release() {
    instances_.clear();
    objects_.clear();
    rozu::ReleaseDeviceInterface(shader_, true);
}

// The index is a position in name order, so after another Load the same number may mean a
// different object.
CMapObject* CMapObjectMng::GetObject(int32_t n) const {
    return n >= 0 && n < ObjectCount() ? objects_[size_t(n)].get() : nullptr;
}

void CMapObjectMng::CollectInstance(CSubObject* instance) {
    // The flat list holds a fixed number; instances past it are drawn by their objects only.
    if (instances_.size() < mapobject::kMaxInstances)
        instances_.push_back(instance);
}

// The old content goes before the first read, so a failed Load cannot bring it back. Objects read
// before the failure stay in the list.
int CMapObjectMng::Load(MapFileReader& file, gfx::IDirect3DDevice9* device, int vertexShaderFlag,
                        const char* shaderFile) {
    Release();
    device_ = device;
    vertexShaderFlag_ = vertexShaderFlag;
    int32_t count = 0;
    // An object is at least its name length, two vectors and five counts.
    if (!file.Get(count) || !file.Holds(count, sizeof(int32_t) * 6 + sizeof(float) * 6)) {
        char text[512];
        std::snprintf(text, sizeof text, mapobject::kObjectLoadFailed, "");
        ShowBox(text);
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        auto object = std::make_unique<CMapObject>(device, vertexShaderFlag);
        if (!object->Read(file, this)) {
            // Its instances may already be in the flat list; they go with it.
            CMapObject* failed = object.get();
            std::erase_if(instances_, [failed](CSubObject* s) { return s->owner == failed; });
            char text[512];
            std::snprintf(text, sizeof text, mapobject::kObjectLoadFailed, object->GetName());
            ShowBox(text);
            return 0;
        }
        // The name is known only after Read, so the insertion waits until here. upper_bound puts
        // an equal name behind those present: reading B, a, b gives a, B, b.
        const std::string key = Lower(object->name);
        auto at = std::upper_bound(objects_.begin(), objects_.end(), key,
                                   [](const std::string& k, const std::unique_ptr<CMapObject>& o) {
                                       return k < Lower(o->name);
                                   });
        objects_.insert(at, std::move(object));
    }
    // Built last: when this fails Load answers 0 although the objects are already in place.
    if (vertexShaderFlag_) {
        char path[512];
        if (shaderFile)
            std::snprintf(path, sizeof path, "%s", shaderFile);
        else
            std::snprintf(path, sizeof path, mapobject::kObjectShaderFile, InstallRoot());
        if (!CreateShader(path))
            return 0;
    }
    return 1;
}

bool CMapObjectMng::CreateShader(const char* path) {
    rozu::ReleaseDeviceInterface(shader_, true);
    gfx::ID3DXBuffer* code = rozu::AssembleShaderFile(path);
    if (!code) {
        ShowBox(mapobject::kShaderAssemblyFailed);
        return false;
    }
    if (!rozu::CreateVertexShaderFromCode(device_, code, &shader_)) {
        ShowBox(mapobject::kShaderCreationFailed);
        return false;
    }
    return true;
}

// Both callers check the device first; there is no check here.
void CMapObjectMng::SetSurfaceStates(uint32_t min, uint32_t mag) {
    gfx::IDirect3DDevice9* d = device_;
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 1);
    // With reference 0 and NOTEQUAL only pixels of alpha exactly 0 are dropped; an alpha of 1 in
    // 255 still passes.
    d->SetRenderState(gfx::D3DRS_ALPHAREF, 0);
    d->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_NOTEQUAL);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_SPECULARENABLE, 1);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, min);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, mag);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    // Alpha comes from the texture alone, so the vertex colour tints a pixel but cannot decide
    // whether it passes the alpha test.
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
}

intptr_t CMapObjectMng::OnMessage(int kind, intptr_t, intptr_t) {
    if (kind != ObjectMessageKind::kDraw || !device_)
        return 1;
    gfx::IDirect3DDevice9* d = device_;
    d->SetRenderState(gfx::D3DRS_ZENABLE, depthMode);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
    const float view = CurrentViewDistance();
    // With a view distance of 1000 the fog starts at 850 and is full at 950, before the limit
    // itself.
    const float fogStart = view * 0.85f, fogEnd = view * 0.95f;
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 1);
    d->SetRenderState(gfx::D3DRS_FOGCOLOR, CurrentFogColour());
    // Render states are 32-bit integers, so the float's bit pattern is passed; a plain conversion
    // would hand over a different number.
    d->SetRenderState(gfx::D3DRS_FOGSTART, gfx::FloatBits(fogStart));
    d->SetRenderState(gfx::D3DRS_FOGEND, gfx::FloatBits(fogEnd));
    if (vertexShaderFlag_) {
        d->SetFVF(mapobject::kVertexFvf);
        d->SetVertexShader(shader_);
        d->SetPixelShader(nullptr);
        // A zero fog range (no view distance yet) would divide by zero in the shader's scale.
        const float range = fogEnd - fogStart;
        const float c15[4] = {0, 0, 1, 1};
        // For fog from 850 to 950 the third value is 1 / 100 = 0.01.
        const float c16[4] = {fogStart, fogEnd, range != 0.0f ? 1.0f / range : 0.0f, 0.5f};
        const float c9[4] = {126 / 255.0f, 134 / 255.0f, 107 / 255.0f, 1.0f};
        const float c10[4] = {0.8f, 0.48f, 0.8f, 0};
        d->SetVertexShaderConstantF(15, c15, 1);
        d->SetVertexShaderConstantF(16, c16, 1);
        d->SetVertexShaderConstantF(9, c9, 1);
        d->SetVertexShaderConstantF(10, c10, 1);
    } else {
        // Without the shader the fixed pipeline works out the fog per vertex from the start and
        // end set above.
        d->SetRenderState(gfx::D3DRS_FOGVERTEXMODE, gfx::D3DFOG_LINEAR);
        d->SetFVF(mapobject::kVertexFvf);
        d->SetVertexShader(nullptr);
    }
    SetSurfaceStates(minFilter, magFilter);
    const float bias = mipBiasSwitch ? 1.0f : 0.0f;
    d->SetSamplerState(0, gfx::D3DSAMP_MIPMAPLODBIAS, gfx::FloatBits(bias));
    d->SetSamplerState(1, gfx::D3DSAMP_MIPMAPLODBIAS, gfx::FloatBits(bias));
    d->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_LINEAR);
    return 1;
}

// Binds no shader, vertex format or fog, so those stay as last set. Constants 9 and 10 replace the
// ones of the draw message, which writes its own back on its next run.
void CMapObjectMng::SetLitRenderStates() {
    if (!device_)
        return;
    gfx::IDirect3DDevice9* d = device_;
    if (vertexShaderFlag_) {
        gfx::D3DXVECTOR3 light(0, -1, -0.3f), inView;
        gfx::D3DXVec3Normalize(&light, &light);
        const gfx::D3DXMATRIX view = ViewMatrix();
        // TransformNormal leaves out the view's translation, as a direction needs.
        gfx::D3DXVec3TransformNormal(&inView, &light, &view);
        // Negated, so the constant points toward the light: (0, -1, -0.3) normalises to about (0,
        // -0.96, -0.29) and is stored as (0, 0.96, 0.29).
        const float c8[4] = {-light.x, -light.y, -light.z, 0};
        const float c9[4] = {100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1.0f};
        const float c10[4] = {-inView.x, -inView.y, -inView.z, 0};
        const float c11[4] = {0, 0, 0, 0};
        const float c12[4] = {0.8f, 0.8f, 0.8f, 0.8f};
        const float c13[4] = {0.5f, 0.5f, 0.5f, 0};
        d->SetVertexShaderConstantF(8, c8, 1);
        d->SetVertexShaderConstantF(9, c9, 1);
        d->SetVertexShaderConstantF(10, c10, 1);
        d->SetVertexShaderConstantF(11, c11, 1);
        d->SetVertexShaderConstantF(12, c12, 1);
        d->SetVertexShaderConstantF(13, c13, 1);
    }
    SetSurfaceStates(gfx::D3DTEXF_ANISOTROPIC, gfx::D3DTEXF_ANISOTROPIC);
}
