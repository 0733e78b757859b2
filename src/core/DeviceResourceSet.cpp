/*
 * Ties the pools of device resources to the pool registry and wraps the device calls that frame a
 * scene. RegisterPools stamps each pool with its code and enters it in the registry; invalidation,
 * restoring and purging then go to the registry by group, not to the pools one by one. The drawing
 * helpers keep no device of their own but fetch it from the engine context on every call, so a
 * device replaced there is picked up at once. DrawDebugText and SetDefaultRenderStates change
 * device state and leave it changed.
 */
#include "core/DeviceResourceSet.h"

#include <cstring>

#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "platform/gfx/Device.h"

namespace rozu {

using namespace platform::gfx;

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr int kGlyphSize = 10;

// Gates the stencil flag in both clears: Direct3D 9 fails a Clear call that asks for stencil when
// the depth buffer has none.
bool HasStencil(D3DFORMAT f) {
    return f == D3DFMT_D15S1 || f == D3DFMT_D24S8 || f == D3DFMT_D24X4S4;
}

// The member order must match kDebugTextFvf, by which the device reads the vertices: 16 bytes of
// position, 8 of colours, 8 of texture coordinates.
struct DebugTextVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
static_assert(sizeof(DebugTextVertex) == 32, "the debug text vertex is 32 bytes");

ResourcePoolRegistry* Registry() {
    return GetResourcePoolRegistry();
}

}  // namespace

DeviceResourceSet::DeviceResourceSet() {
    texturePool1.Initialize(16);
    texturePool2.Initialize(16);
    texturePool3.Initialize(16);
    vertexBufferPool.Initialize(16);
    imagePool.Initialize(16);
    indexBufferPool.Initialize(1);
}

DeviceResourceSet::~DeviceResourceSet() {
    texturePool1.Shutdown();
    texturePool3.Shutdown();
    texturePool2.Shutdown();
    vertexBufferPool.Shutdown();
    indexBufferPool.Shutdown();
    imagePool.Shutdown();
}

bool DeviceResourceSet::RegisterPools() {
    ResourcePoolRegistry* r = Registry();
    auto reg = [r](cResourcePoolInterface& pool, uint32_t code) {
        pool.resourceCode = code;
        // Without a registry the pool still gets its code, and the method still returns true.
        if (r)
            r->Register(code, &pool);
    };
    reg(texturePool1, kTexturePool1Code);
    reg(texturePool2, kTexturePool2Code);
    reg(texturePool3, kTexturePool3Code);
    reg(vertexBufferPool, kVertexBufferPoolCode);
    reg(indexBufferPool, kIndexBufferPoolCode);
    reg(imagePool, kImagePoolCode);
    return true;
}

void DeviceResourceSet::UnregisterPools() {
    ResourcePoolRegistry* r = Registry();
    for (cResourcePoolInterface* pool : {static_cast<cResourcePoolInterface*>(&texturePool1),
                                         static_cast<cResourcePoolInterface*>(&texturePool2),
                                         static_cast<cResourcePoolInterface*>(&texturePool3),
                                         static_cast<cResourcePoolInterface*>(&vertexBufferPool),
                                         static_cast<cResourcePoolInterface*>(&indexBufferPool),
                                         static_cast<cResourcePoolInterface*>(&imagePool)}) {
        // The registry is addressed by the pool's code, so this must come before the code is
        // overwritten.
        if (r)
            r->Unregister(pool->resourceCode);
        pool->resourceCode = 0xFFFFFFFFu;
    }
}

int DeviceResourceSet::DisableDeviceResources() {
    if (ResourcePoolRegistry* r = Registry())
        r->InvalidateGroup(k_nDeviceResource);
    return 0;
}

int DeviceResourceSet::RestoreDeviceResources() {
    if (ResourcePoolRegistry* r = Registry())
        r->RestoreGroup(k_nDeviceResource);
    return 0;
}

int DeviceResourceSet::DestroyPooledResources() {
    // The device group is invalidated before it is purged; the game group is purged without that
    // step.
    DisableDeviceResources();
    if (ResourcePoolRegistry* r = Registry()) {
        r->PurgeGroup(k_nDeviceResource);
        r->PurgeGroup(k_nGameResource);
    }
    return 0;
}

void DeviceResourceSet::ClearTargets() {
    IDirect3DDevice9* d = EngineDevice();
    if (d == nullptr)
        return;
    DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    if (HasStencil(Engine().depthStencilFormat))
        flags |= D3DCLEAR_STENCIL;
    // Depth 1.0 is the far end, so the default D3DCMP_LESS test lets nearer pixels through.
    d->Clear(0, nullptr, flags, kClearColor, 1.0f, 0);
}

void DeviceResourceSet::ClearDepth() {
    IDirect3DDevice9* d = EngineDevice();
    if (d == nullptr)
        return;
    DWORD flags = D3DCLEAR_ZBUFFER;
    if (HasStencil(Engine().depthStencilFormat))
        flags |= D3DCLEAR_STENCIL;
    d->Clear(0, nullptr, flags, 0, 1.0f, 0);
}

// Clears just before presenting, so the frame shows the clear colour and not what was drawn
// earlier.
void DeviceResourceSet::PresentNow() {
    IDirect3DDevice9* d = EngineDevice();
    if (d == nullptr)
        return;
    ClearTargets();
    d->Present(nullptr, nullptr, nullptr, nullptr);
}

bool DeviceResourceSet::BeginScene() {
    IDirect3DDevice9* d = EngineDevice();
    if (d == nullptr)
        return false;
    if (clearOnBegin)
        ClearTargets();
    return Succeeded(d->BeginScene());
}

bool DeviceResourceSet::EndScene() {
    if (IDirect3DDevice9* d = EngineDevice())
        d->EndScene();
    return true;
}

bool DeviceResourceSet::IsFormatSupported(D3DFORMAT format, D3DRESOURCETYPE type, uint32_t usage) {
    const EngineContext& e = Engine();
    if (e.d3d == nullptr)
        return false;
    // Needs the Direct3D object but no device. The answer holds for the current displayFormat only
    // and may differ under another.
    return Succeeded(
        e.d3d->CheckDeviceFormat(e.adapter, e.deviceType, e.displayFormat, usage, type, format));
}

void DeviceResourceSet::DrawDebugText(int x, int y, const char* text) {
    IDirect3DDevice9* d = EngineDevice();
    if (d == nullptr || text == nullptr)
        return;
    // The whole first cell must fit: x may be at most 789 (789 + 10 = 799) and y at most 589, or
    // none of the text is drawn.
    if (y > kScreenHeight - 1 || y + kGlyphSize > kScreenHeight - 1 || x > kScreenWidth - 1 ||
        x + kGlyphSize > kScreenWidth - 1)
        return;
    // Colour is texture times diffuse, and alpha comes from the texture alone; the white vertices
    // keep the glyphs' own colours. Blending is not set here, so the effect of alpha depends on
    // the state the caller left.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetVertexShader(nullptr);
    d->SetFVF(kDebugTextFvf);
    int pen = x;
    for (const char* p = text; *p; ++p, pen += kGlyphSize) {
        int c = static_cast<unsigned char>(*p);
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        // The loop still advances the pen for a skipped character, so a space or a line break
        // leaves one empty cell.
        if (c < '!' || c > '_')
            continue;
        if (pen + kGlyphSize >= kScreenWidth)
            break;
        // Row 0 lies at v = 1, so v falls as rows go down. 'a' becomes 'A' (65): column 1, row (65
        // - 32) >> 3 = 4, giving u 0.125 to 0.25 and v 0.5 to 0.375.
        int column = c & 7, row = ((c - 32) >> 3) & 7;
        float u0 = column / 8.0f, u1 = (column + 1) / 8.0f;
        float v0 = 1.0f - row / 8.0f, v1 = 1.0f - (row + 1) / 8.0f;
        float l = static_cast<float>(pen), t = static_cast<float>(y);
        float r = l + kGlyphSize, b = t + kGlyphSize;
        // In this strip order the first triangle runs clockwise on screen, so D3DCULL_CCW keeps
        // the quad.
        const DebugTextVertex quad[4] = {
            {l, t, 0, 1, 0xFFFFFFFFu, 0, u0, v0},
            {r, t, 0, 1, 0xFFFFFFFFu, 0, u1, v0},
            {l, b, 0, 1, 0xFFFFFFFFu, 0, u0, v1},
            {r, b, 0, 1, 0xFFFFFFFFu, 0, u1, v1},
        };
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(DebugTextVertex));
    }
}

void DeviceResourceSet::SetDefaultRenderStates() {
    IDirect3DDevice9* d = EngineDevice();
    if (d == nullptr)
        return;
    struct State {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    // Blending is off but its factors are already ONE and ONE, so enabling D3DRS_ALPHABLENDENABLE
    // alone gives additive blending.
    static const State kStates[] = {
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ONE},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_DITHERENABLE, 1},
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_ZWRITEENABLE, 1},
        {D3DRS_ZFUNC, D3DCMP_LESS},
        {D3DRS_ALPHABLENDENABLE, 0},
        {D3DRS_SPECULARENABLE, 0},
        {D3DRS_LIGHTING, 0},
        {D3DRS_AMBIENT, 0x02020202u},
        {D3DRS_COLORVERTEX, 0},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    };
    for (const State& s : kStates)
        d->SetRenderState(s.state, s.value);
    // The braces zero the matrix, so only the diagonal needs setting.
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    d->SetTransform(D3DTS_WORLD, &identity);
    d->SetTransform(D3DTS_VIEW, &identity);
    d->SetTransform(D3DTS_PROJECTION, &identity);
}

}  // namespace rozu
