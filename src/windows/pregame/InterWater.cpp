/*
 * Loads the login scene's water and draws it through fixed-function Direct3D 9. Load keeps the
 * device and starts an empty frame set, then ReadWater fills that set and the surface registry,
 * frames first because that is their order in the file. Render sets the pipeline state, takes the
 * camera from the shared CDirectX matrices, picks one frame by the application clock and draws
 * each surface with it. Frames, surfaces and shader belong to the manager until its destructor
 * runs.
 */
#include "windows/pregame/InterWater.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/AppTimer.h"
#include "app/CDirectX.h"
#include "app/Startup.h"
#include "core/EngineContext.h"
#include "core/MatrixProduct.h"
#include "core/Texture.h"
#include "framework/Log.h"
#include "platform/gfx/Device.h"
#include "windows/pregame/InterScene.h"
#include "world/map/MapFile.h"
#include "world/object/CMapObject.h"
#include "world/terrain/TerrainSectionFormat.h"
#include "world/texture/CTextureMng.h"
#include "world/water/CWaterClassMng.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;

int LoginWaterFrame(double seconds) {
    // The negated test also sends NaN to slot 0, since NaN >= 0.0 is false and a NaN must not
    // reach the integer cast.
    if (!(seconds >= 0.0))
        return 0;
    // Masking with 31 is modulo 32 for these non-negative values: 2.5 s gives 80, and 80 & 31 is
    // slot 16; at 1.0 s the 32 wraps to slot 0.
    return int(int64_t(seconds * 32.0) & 31);
}

CInterWaterClassMng::CInterWaterClassMng() {
    // The surfaces always take the fixed path, whatever the shell uses.
    shaderFlag_ = 0;
}

CInterWaterClassMng::~CInterWaterClassMng() {
    DeleteWaterSurfaces(surfaces_);
    delete frames_;
    rozu::ReleaseDeviceInterface(shader_);
}

int CInterWaterClassMng::AddWater(CWaterClass* surface) {
    if (!surface)
        return -1;
    // On -1 the registry has not taken the surface, so the caller still owns it; ReadWater deletes
    // it then.
    return surfaces_.Add(surface->name.c_str(), surface) == -1 ? -1 : 1;
}

int CInterWaterClassMng::Load(MapFileReader& file, gfx::IDirect3DDevice9* device) {
    device_ = device;
    delete frames_;
    frames_ = new CTextureMng(false);
    CDirectX* app = DirectX();
    if (app && app->vertexShader11) {
        char path[600];
        std::snprintf(path, sizeof path, kLoginWaterShader, InstallRoot());
        // Drops the shader of an earlier Load before shader_ is overwritten.
        rozu::ReleaseDeviceInterface(shader_);
        if (AssembleSceneShader(path, device_, &shader_) == 0)
            LogLine("login water: %s does not assemble (the water does not use it)", path);
    }
    return ReadWater(file);
}

int CInterWaterClassMng::ReadWater(MapFileReader& file) {
    if (!frames_)
        frames_ = new CTextureMng(false);
    uint32_t count = 0;
    // Each frame record takes at least its 4-byte name length, so a count of 10 needs 40 more
    // bytes; a corrupt count is refused before the loop starts allocating.
    if (!file.Get(count) || !file.Holds(int64_t(count), sizeof(uint32_t))) {
        LogLine("login water: frame count %u does not fit the file", count);
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        if (!mapobject::ReadName(file, name, kWaterFrameNameBytes)) {
            LogLine("login water: frame %u runs past the file", i);
            return 0;
        }
        char path[600];
        std::snprintf(path, sizeof path, kLoginWaterFolder, InstallRoot());
        // The limit is the room left after the folder, less one byte for the terminator: a
        // 40-character folder leaves 559.
        std::strncat(path, name.c_str(), sizeof path - std::strlen(path) - 1);
        auto* t = new CTexture;
        if (!t->Load(path, device_)) {
            LogLine("login water: frame %s does not load", path);
            delete t;
            return 0;
        }
        // A texture the set refuses stays with this loop, which deletes it and reads on.
        if (frames_->Add(t) == -1)
            delete t;
    }
    // The same guard, with 12 bytes as the least a surface record can take.
    if (!file.Get(count) || !file.Holds(int64_t(count), 3 * sizeof(uint32_t))) {
        LogLine("login water: surface count %u does not fit the file", count);
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        auto* s = new CWaterClass;
        if (!s->Read(file, device_)) {
            delete s;
            return 0;
        }
        if (AddWater(s) == -1)
            delete s;
    }
    return 1;
}

void CInterWaterClassMng::Render() {
    gfx::IDirect3DDevice9* d = device_ ? device_ : rozu::EngineDevice();
    if (!d)
        return;
    d->SetRenderState(gfx::D3DRS_ZENABLE, ShellZBufferState());
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
    // Colour is the frame texture times the diffuse colour, while alpha comes from the diffuse
    // alone, so the blending set above ignores any alpha in the texture.
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_DIFFUSE);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetRenderState(gfx::D3DRS_SPECULARENABLE, 1);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);

    D3DXMATRIX view, projection, identity, t;
    gfx::D3DXMatrixIdentity(&view);
    gfx::D3DXMatrixIdentity(&projection);
    gfx::D3DXMatrixIdentity(&identity);
    if (CDirectX* app = DirectX()) {
        view = app->viewMatrix;
        projection = app->projectionMatrix;
    }
    const D3DXMATRIX viewProjection = MultiplyMatrix(view, projection);
    // A shader reads one matrix column per register for its dot products with row vectors, hence
    // the transpose; the result fills registers 0 to 3.
    gfx::D3DXMatrixTranspose(&t, &viewProjection);
    d->SetVertexShaderConstantF(0, &t._11, 4);
    const float zero[4] = {0, 0, 0, 0};
    d->SetVertexShaderConstantF(18, zero, 1);
    d->SetVertexShaderConstantF(19, zero, 1);

    // A slot without a frame texture keeps what the last drawing bound.
    lastSlot_ = LoginWaterFrame(ApplicationTimer().Seconds());
    CTexture* frame = frames_ ? frames_->GetAt(lastSlot_) : nullptr;
    lastHadTexture_ = frame != nullptr;
    if (frame)
        d->SetTexture(0, frame->texture ? reinterpret_cast<gfx::IDirect3DBaseTexture9*>(
                                              frame->texture->GetD3DTexture())
                                        : nullptr);

    // With no vertex shader bound the device transforms through the three matrices set below, not
    // through the constants.
    d->SetVertexShader(nullptr);
    d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&identity));
    d->SetTransform(gfx::D3DTS_VIEW, reinterpret_cast<const gfx::D3DMATRIX*>(&view));
    d->SetTransform(gfx::D3DTS_PROJECTION, reinterpret_cast<const gfx::D3DMATRIX*>(&projection));
    for (int32_t i = 0; i < surfaces_.Count(); ++i)
        surfaces_.GetAt(i)->Draw();
}
