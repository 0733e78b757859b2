/*
 * Loads the water section of a map and draws its surfaces with an animated, scrolling texture.
 * Load assembles the vertex shader, makes a fresh texture set and hands over to ReadWaterSection,
 * which fills the set and then the surface registry. Draw picks one texture from the elapsed time,
 * binds it for all surfaces, and moves the coordinates either through shader constants or by
 * rewriting each surface's vertices. Which way is taken depends on shaderFlag_, set in the
 * constructor from the device's vertex shader support. The manager owns the shader, the texture
 * set and the surfaces.
 */
#include "world/water/CWaterClassMng.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/CDirectX.h"
#include "app/Startup.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "core/VertexShaderFile.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectLookup.h"
#include "platform/base/Clock.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/DeviceValues.h"
#include "platform/gfx/d3dx/Shader.h"
#include "world/map/MapFile.h"
#include "world/map/WorldState.h"
#include "world/terrain/TerrainSectionFormat.h"
#include "world/texture/CTextureMng.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;

namespace {

// Shared by all water managers; null means the system tick count.
WaterClock g_clock = nullptr;

uint32_t Now() {
    return g_clock ? g_clock() : platform::base::SystemClock().TickMs();
}

}  // namespace

void SetWaterClock(WaterClock clock) {
    g_clock = clock;
}

// Clear only forgets the pointers, so it has to follow the deletes; without it the registry would
// keep dangling entries.
void DeleteWaterSurfaces(NameRegistry<CWaterClass>& surfaces) {
    for (int32_t i = 0; i < surfaces.Count(); ++i) {
        CWaterClass* s = surfaces.GetAt(i);
        s->Release();
        delete s;
    }
    surfaces.Clear();
}

// One unit of t runs through 32 frames, and the mask wraps later units back to the start. With t =
// 1.5 the product is 48, masked to 16; a set of 10 textures then gives index 6.
int WaterFrameAt(double t, int32_t textureCount) {
    if (textureCount <= 0)
        return -1;
    const int frame = static_cast<int>(static_cast<int64_t>(t * kWaterFrames) & 31);
    return frame % textureCount;
}

CWaterClassMng::CWaterClassMng() : OBJECT(false) {
    classId = ObjectClassId::kWaterManager;
    layer = kWaterLayer;
    CDirectX* app = DirectX();
    // CWaterClass::Read makes the same test when it chooses the buffer's processing mode, so
    // buffers and draw path agree unless SetShaderFlag changes the flag.
    shaderFlag_ = app && app->vertexShader11 ? 1 : 0;
}

CWaterClassMng::~CWaterClassMng() {
    DeleteWaterSurfaces(surfaces_);
    rozu::ReleaseDeviceInterface(shader_);
    delete textures_;
}

intptr_t CWaterClassMng::OnMessage(int kind, intptr_t, intptr_t) {
    if (kind == 2)
        Draw();
    else if (kind == 1116)
        OnDeviceLost();
    else if (kind == 1117)
        OnDeviceRestored();
    return 1;
}

// Ownership passes to the registry only on true. Names must therefore be set before the call, as
// the registry is keyed by them.
bool CWaterClassMng::AddSurface(CWaterClass* surface) {
    return surface && surfaces_.Add(surface->name.c_str(), surface) != -1;
}

int CWaterClassMng::Load(MapFileReader& file, gfx::IDirect3DDevice9* device) {
    device_ = device ? device : rozu::EngineDevice();
    char path[512];
    std::snprintf(path, sizeof path, kWaterShaderFile, InstallRoot());
    // Assembled before anything is replaced, so a failure here leaves the previous shader and
    // textures in place. The file is needed even when the fixed-function path will draw.
    gfx::ID3DXBuffer* code = rozu::AssembleShaderFile(path);
    if (!code) {
        LogLine("water: %s does not assemble", path);
        return 0;
    }
    rozu::ReleaseDeviceInterface(shader_);
    rozu::CreateVertexShaderFromCode(device_, code, &shader_);
    // Zero means not started: the next Draw that has surfaces sets the time origin.
    start_ = 0;
    delete textures_;
    textures_ = new CTextureMng(false);
    return ReadWaterSection(file);
}

// Can run without Load, in which case it makes the texture set itself. A failure part way returns
// 0 but keeps the textures and surfaces already added, which the manager still owns.
int CWaterClassMng::ReadWaterSection(MapFileReader& file) {
    if (!textures_)
        textures_ = new CTextureMng(false);
    int32_t count = 0;
    if (!file.Get(count)) {
        LogLine("water: texture count missing");
        return 0;
    }
    // Each texture record takes at least its 4-byte length, so a count that fails even this bound
    // is refused before the loop. A count of zero or less just skips the loop.
    if (count > 0 && !file.Holds(count, sizeof(int32_t))) {
        LogLine("water: %d textures past the end of the file", count);
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t length = 0;
        char name[64] = {};
        if (!file.Get(length) || length < 0 || length > terrainformat::kMaxWaterNameBytes ||
            !file.Read(name, size_t(length))) {
            LogLine("water: texture name length %d does not fit", length);
            return 0;
        }
        char path[600];
        std::snprintf(path, sizeof path, kWaterTextureFolder, InstallRoot());
        // The bound leaves one byte for the terminator that strncat adds after the copied
        // characters.
        std::strncat(path, name, sizeof path - std::strlen(path) - 1);
        auto* t = new CTexture;
        if (!t->Load(path, device_)) {
            LogLine("water: texture %s does not load", path);
            delete t;
            return 0;
        }
        // The set sorts by lower-cased name, and Draw indexes it in that order, so names decide
        // the animation sequence and not the file order: "w10" would come before "w2".
        if (textures_->Add(t) == -1)
            delete t;  // the same name twice: the set keeps the first
    }
    if (!file.Get(count)) {
        LogLine("water: surface count missing");
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        auto* s = new CWaterClass;
        if (!s->Read(file, device_)) {
            delete s;
            return 0;
        }
        // A surface whose name is already present is dropped and the load goes on; its record has
        // been read in full, so the file stands at the next one.
        if (!AddSurface(s))
            delete s;
    }
    return 1;
}

void CWaterClassMng::Draw() {
    if (surfaces_.Count() == 0)
        return;
    gfx::IDirect3DDevice9* d = device_ ? device_ : rozu::EngineDevice();
    if (!d)
        return;
    d->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_TRUE);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    // Transparency comes from the vertex alpha alone; the texture's own alpha is ignored, while
    // its colour is multiplied by the vertex colour.
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_DIFFUSE);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetRenderState(gfx::D3DRS_SPECULARENABLE, 0);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 1);

    const WorldFrameValues frame = CurrentWorldFrame();
    D3DXMATRIX t;
    // Transposing puts one matrix column in each constant register, so the shader can form each
    // output component with a single dot product. The register numbers used here and below must
    // match those in the shader text.
    gfx::D3DXMatrixTranspose(&t, &frame.viewProjection);
    d->SetVertexShaderConstantF(0, &t._11, 4);

    const uint32_t now = Now();
    // A clock reading of 0 is stored as 1, because 0 would restart the animation on the next draw.
    if (start_ == 0)
        start_ = now ? now : 1;
    const uint32_t elapsed = now >= start_ ? now - start_ : start_ - now;
    const double time = double(elapsed) / double(kWaterCycleMs);
    // At 600 ms, time is 0.5 and the frame 16 if the set holds 32 textures. An index of 0 or more
    // also proves that textures_ is not null, since a missing set counts as 0 and gives -1.
    lastFrame_ = WaterFrameAt(time, textures_ ? textures_->GetCount() : 0);
    CTexture* frameTexture = lastFrame_ >= 0 ? textures_->GetAt(lastFrame_) : nullptr;
    d->SetTexture(0, frameTexture && frameTexture->texture
                         ? reinterpret_cast<gfx::IDirect3DBaseTexture9*>(
                               frameTexture->texture->GetD3DTexture())
                         : nullptr);

    const MapFogSettings& fog = CurrentMapFog();
    const float view = CurrentViewDistance();
    float w = 0.0f;
    if (shaderFlag_) {
        d->SetVertexShader(shader_);
        gfx::D3DXMatrixTranspose(&t, &frame.view);
        d->SetVertexShaderConstantF(4, &t._11, 4);
        const float c15[4] = {0, 0, 1, 1};
        d->SetVertexShaderConstantF(15, c15, 1);
        // Without a fog file the range follows the view distance: a view of 1000 gives 700 to 1000
        // and a factor of 1/300. Equal ends give a factor of 0 instead of a division by zero.
        const float start = fog.fogFilePresent ? fog.fogStart : 0.7f * view;
        const float end = fog.fogFilePresent ? fog.fogEnd : view;
        const float c16[4] = {start, end, end != start ? 1.0f / (end - start) : 0.0f, 0.5f};
        d->SetVertexShaderConstantF(16, c16, 1);
        // Here w is the whole time since the start, in 1.2 s cycles, because the shader works from
        // unchanged vertices.
        w = float(time);
    } else {
        d->SetVertexShader(nullptr);
        D3DXMATRIX identity;
        gfx::D3DXMatrixIdentity(&identity);
        d->SetTransform(gfx::D3DTS_WORLD, gfx::AsDeviceMatrix(identity));
        d->SetTransform(gfx::D3DTS_VIEW, gfx::AsDeviceMatrix(frame.view));
        if (CDirectX* app = DirectX())
            d->SetTransform(gfx::D3DTS_PROJECTION, gfx::AsDeviceMatrix(app->projectionMatrix));
        d->SetRenderState(gfx::D3DRS_FOGCOLOR, CurrentFogColour());
        // Render states take a DWORD, so the float's bits are passed unconverted.
        d->SetRenderState(gfx::D3DRS_FOGSTART, gfx::FloatBits(0.85f * view));
        d->SetRenderState(gfx::D3DRS_FOGEND, gfx::FloatBits(0.95f * view));
        d->SetRenderState(gfx::D3DRS_FOGVERTEXMODE, gfx::D3DFOG_LINEAR);
        // Here w is only this frame's step, because ScrollTexture adds to what the buffer already
        // holds. A speed of 0.5 and a step of 0.02 move u by 0.01.
        w = frame.frameSeconds;
    }
    D3DXMATRIX identity;
    gfx::D3DXMatrixIdentity(&identity);
    d->SetTransform(gfx::D3DTS_WORLD, gfx::AsDeviceMatrix(identity));
    d->SetFVF(terrainformat::kWaterFvf);
    const float waveU = -std::sin(w) / 10.0f, waveV = std::cos(w) / 10.0f;
    const float c18[4] = {0.05f, 0.05f, waveU, waveV};
    d->SetVertexShaderConstantF(18, c18, 1);
    for (int32_t i = 0; i < surfaces_.Count(); ++i) {
        CWaterClass* s = surfaces_.GetAt(i);
        const float c19[4] = {s->speedU * w, s->speedV * w, 0, 0};
        d->SetVertexShaderConstantF(19, c19, 1);
        if (!shaderFlag_) {
            // Only a surface with both speeds at zero gets the wave added on the CPU; a moving one
            // just scrolls.
            const bool still = s->speedU == 0.0f && s->speedV == 0.0f;
            s->ScrollTexture(s->speedU * w + (still ? waveU : 0.0f),
                             s->speedV * w + (still ? waveV : 0.0f));
        }
        s->Draw();
    }
    // Back to Direct3D's default culling for what is drawn next; the other states set above stay
    // as they are.
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
}

void CWaterClassMng::OnDeviceLost() {
    if (textures_)
        textures_->OnDeviceLost();
    for (int32_t i = 0; i < surfaces_.Count(); ++i)
        surfaces_.GetAt(i)->OnDeviceLost();
}

void CWaterClassMng::OnDeviceRestored() {
    if (textures_)
        textures_->RestoreAll(device_);
    // Stops at the first surface that fails, so one message box appears at most.
    for (int32_t i = 0; i < surfaces_.Count(); ++i)
        if (!surfaces_.GetAt(i)->OnDeviceRestored()) {
            char text[64];
            std::snprintf(text, sizeof text, kWaterRestoreFailed, i);
            platform::base::MessageBox(text, "", platform::base::MB_OK);
            return;
        }
}

CWaterClassMng* FindWaterManager() {
    return FindFirstObjectOfClassAs<CWaterClassMng>(ObjectClassId::kWaterManager);
}
