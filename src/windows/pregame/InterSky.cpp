/*
 * Builds, loads and draws the sky: five textured box faces, then two cloud layers whose texture
 * coordinates scroll along v. Load fetches the textures, fills the three vertex buffers and
 * assembles the cloud shader, and it has to return 1 before the object is drawn. Message 2 then
 * leads to Draw, which paints the box first and the clouds over it. The clouds move in one of two
 * ways: with vertex shaders an offset from a running clock goes into a constant, without them the
 * vertices themselves are rewritten on each draw. The texture slots, the picture paths and the
 * vertex order are tied together by position, so a change to one order must be carried through the
 * others.
 */
#include "windows/pregame/InterSky.h"

#include <cstdio>
#include <cstring>

#include "app/CDirectX.h"
#include "app/Startup.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/MatrixProduct.h"
#include "core/PooledRelease.h"
#include "core/ResourcePoolRegistry.h"
#include "core/TextureFileLoader.h"
#include "core/VertexBuffer.h"
#include "framework/Log.h"
#include "platform/base/Clock.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/DeviceValues.h"
#include "ui/UiServices.h"
#include "windows/pregame/InterScene.h"
#include "world/map/MapNumbers.h"
#include "world/sky/CloudStates.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;

namespace {

constexpr const char* kFaceNames[5] = {"left", "right", "top", "front", "back"};
// These values index textures_, and the first five also match the order of kFaceNames. Images
// lists its paths in the same order, because Load puts path i into slot i.
enum Face { kLeft, kRight, kTop, kFront, kBack, kBigCloud, kSmallCloud };
constexpr float kCloudColumns[4] = {-900.0f, -500.0f, 500.0f, 900.0f};
constexpr float kCloudU[4] = {0.0f, 0.25f, 0.75f, 1.0f};
constexpr float kCloudRows[5] = {500.0f, 250.0f, 0.0f, -250.0f, -500.0f};
constexpr float kCloudV[5] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};
// Height by row, not by column: the layer arches from 120 at both z ends up to 180 in the middle
// row.
constexpr float kCloudY[5] = {120.0f, 160.0f, 180.0f, 160.0f, 120.0f};
constexpr float kCloudConstant15[4] = {1.0f, 0.5f, 0.0f, 765.01f};

// Picks between the two cloud paths for both Load and Draw. Without an application object the
// answer is false, which selects the path that edits vertices.
bool ShellUsesShaders() {
    CDirectX* app = DirectX();
    return app && app->vertexShader11;
}

// Returns null when the registry, the pool or the buffer can't be had. A resource whose Create
// fails is released here, so the caller has nothing to clean up. The count is narrowed to 16 bits,
// which the 30 and 72 used here fit.
rozu::cVertexBuffer* MakeBuffer(const char* name, int count, uint16_t flags) {
    rozu::ResourcePoolRegistry* r = rozu::GetResourcePoolRegistry();
    auto* pool = r ? static_cast<rozu::cResourcePool<rozu::cVertexBuffer>*>(
                         r->FindPool(rozu::kVertexBufferPoolCode))
                   : nullptr;
    rozu::cVertexBuffer* vb = pool ? pool->CreateResource(name) : nullptr;
    if (vb && !vb->Create(uint16_t(count), kSkyStride, flags, kSkyFvf, nullptr)) {
        vb->Release();
        vb = nullptr;
    }
    return vb;
}

// Accepts a null buffer and reports false, so Load can leave the result of MakeBuffer unchecked
// and test only this call. The buffer must have been made for at least count vertices.
bool Fill(rozu::cVertexBuffer* vb, const SkyVertex* v, int count) {
    void* out = vb ? vb->Lock(rozu::kLockModeWrite, 0, 0) : nullptr;
    if (!out)
        return false;
    std::memcpy(out, v, size_t(count) * sizeof(SkyVertex));
    vb->Unlock();
    return true;
}

// The shift is added to what the buffer already holds, so successive calls accumulate; the lock
// must therefore allow reading as well as writing. The caller passes the step for one draw, not a
// total.
void AddToV(rozu::cVertexBuffer* vb, float dv) {
    auto* v = vb ? static_cast<SkyVertex*>(vb->Lock(rozu::kLockModeReadWrite, 0, 0)) : nullptr;
    if (!v)
        return;
    for (int i = 0; i < kCloudVertices; ++i)
        v[i].v += dv;
    vb->Unlock();
}

gfx::IDirect3DBaseTexture9* Base(gfx::IDirect3DTexture9* t) {
    return reinterpret_cast<gfx::IDirect3DBaseTexture9*>(t);
}

}  // namespace

float SkyBoxSize(int32_t mapNumber) {
    return mapNumber == kSkyLargeMap ? 180.0f : 100.0f;
}

// Writes 30 vertices, so out must have room for kSkyBoxVertices. Size 100 puts the top at 100 and
// the bottom edge at -70. The normals point inwards, towards a viewer inside the box. Draw finds a
// face by its position in this table, so reordering the faces here means reordering its list too.
void BuildSkyBox(float s, SkyVertex* out) {
    const float b = -0.7f * s;
    struct Corner {
        float x, y, z, u, v;
    };
    struct FaceRows {
        float nx, ny, nz;
        Corner c[6];
    };
    const FaceRows faces[5] = {
        {-1, 0, 0, {{s, s, s, 0, 0}, {s, s, -s, 1, 0}, {s, b, s, 0, 1}, {s, b, s, 0, 1},
                    {s, s, -s, 1, 0}, {s, b, -s, 1, 1}}},  // right
        {0, 0, -1, {{-s, s, s, 0, 0}, {s, s, s, 1, 0}, {-s, b, s, 0, 1}, {-s, b, s, 0, 1},
                    {s, s, s, 1, 0}, {s, b, s, 1, 1}}},  // back
        {1, 0, 0, {{-s, s, -s, 0, 0}, {-s, s, s, 1, 0}, {-s, b, -s, 0, 1}, {-s, b, -s, 0, 1},
                   {-s, s, s, 1, 0}, {-s, b, s, 1, 1}}},  // left
        {0, 0, 1, {{s, s, -s, 0, 0}, {-s, s, -s, 1, 0}, {s, b, -s, 0, 1}, {s, b, -s, 0, 1},
                   {-s, s, -s, 1, 0}, {-s, b, -s, 1, 1}}},  // front
        {0, -1, 0, {{-s, s, -s, 0, 0}, {s, s, -s, 1, 0}, {-s, s, s, 0, 1}, {-s, s, s, 0, 1},
                    {s, s, -s, 1, 0}, {s, s, s, 1, 1}}},  // top
    };
    int n = 0;
    for (const FaceRows& f : faces)
        for (const Corner& c : f.c)
            out[n++] = SkyVertex{c.x, c.y, c.z, f.nx, f.ny, f.nz, 0xFFFFFFFF, c.u, c.v};
}

void BuildCloudGrid(bool small, SkyVertex* out) {
    int n = 0;
    auto put = [&](int col, int row) {
        // Only columns 1 and 2 of rows 1 to 3 count as inside. In the small layer these six grid
        // points are opaque, and interpolation towards the clear border fades the layer out at its
        // edges. Both colours have white RGB and differ only in alpha.
        const bool border = col == 0 || col == 3 || row == 0 || row == 4;
        const uint32_t colour = small && !border ? kCloudOpaque : kCloudClear;
        out[n++] = SkyVertex{kCloudColumns[col], kCloudY[row], kCloudRows[row], 0, -1, 0,
                             colour, kCloudU[col], kCloudV[row]};
    };
    // 4 rows of 3 quads with 6 vertices each give the 72 of kCloudVertices. Both triangles of a
    // quad share the diagonal from (col, row) to (col + 1, row + 1).
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            put(col, row);
            put(col, row + 1);
            put(col + 1, row + 1);
            put(col, row);
            put(col + 1, row + 1);
            put(col + 1, row);
        }
}

// Creates no device resources; that is left to Load. A null device is accepted, since Load then
// takes the engine's device. The filters fall back to linear when the application object or its
// anisotropic flag is missing.
CInterSky::CInterSky(gfx::IDirect3DDevice9* device) : OBJECT(false), device_(device) {
    classId = ObjectClassId::kSky;
    layer = kSkyLayer;
    gfx::D3DXMatrixIdentity(&skyTransform);
    gfx::D3DXMatrixIdentity(&secondTransform);
    CDirectX* app = DirectX();
    shaderFlag = ShellUsesShaders() ? 1 : 0;
    magFilter = app && app->anisotropicMag ? gfx::D3DTEXF_ANISOTROPIC : gfx::D3DTEXF_LINEAR;
    minFilter = app && app->anisotropicMin ? gfx::D3DTEXF_ANISOTROPIC : gfx::D3DTEXF_LINEAR;
}

CInterSky::~CInterSky() {
    ReleaseAll();
}

void CInterSky::ReleaseAll() {
    rozu::ReleasePooled(box_);
    rozu::ReleasePooled(big_);
    rozu::ReleasePooled(small_);
    for (auto*& t : textures_)
        rozu::ReleaseDeviceInterface(t);
    rozu::ReleaseDeviceInterface(shader_);
}

// Any time other than kSkyNightTime gives the day set. For example, time 16800 and i = 3 give
// skynight_front.bmp, while both cloud pictures are the same by day and night.
std::vector<std::string> CInterSky::Images(int32_t time) {
    const char* set = time == kSkyNightTime ? "skynight" : "skyday";
    std::vector<std::string> paths;
    for (int i = 0; i < 7; ++i) {
        char path[600];
        if (i < 5)
            std::snprintf(path, sizeof path, "%s\\datas\\ZURData\\sky\\%s_%s.bmp", InstallRoot(),
                          set, kFaceNames[i]);
        else
            std::snprintf(path, sizeof path, "%s\\datas\\ZURData\\sky\\%s", InstallRoot(),
                          i == kBigCloud ? "cloud_big.tga" : "cloud_small.tga");
        paths.push_back(path);
    }
    return paths;
}

rozu::TextureLoadParams CInterSky::ImageParams() {
    rozu::TextureLoadParams p;
    p.mipLevels = 1;
    p.format = gfx::D3DFMT_A8R8G8B8;
    // Direct3D keeps a system memory copy of managed textures, so they survive a device reset
    // without being loaded again.
    p.pool = gfx::D3DPOOL_MANAGED;
    p.colorKey = 0xFF000000u;  // opaque black is clear
    return p;
}

// Starts by releasing what an earlier load made, so it can be called again for another time of
// day. It stops at the first failure, and what was made up to then stays held until the next Load
// or the destructor.
int CInterSky::Load(int32_t time) {
    ReleaseAll();
    gfx::IDirect3DDevice9* d = device_ ? device_ : rozu::EngineDevice();
    device_ = d;
    const rozu::TextureLoadParams p = ImageParams();
    rozu::TextureFileLoader& files = rozu::GetTextureFileLoader();
    const std::vector<std::string> paths = Images(time);
    for (int i = 0; i < 7; ++i) {
        const char* path = paths[size_t(i)].c_str();
        // A missing device takes the same way out as a picture that doesn't load, without calling
        // the loader.
        if (!d || gfx::Failed(files.CreateTextureFromFile(d, path, p, nullptr, nullptr,
                                                          &textures_[i]))) {
            textures_[i] = nullptr;
            LogLine("sky: %s does not load", path);
            return 0;
        }
    }
    box_ = MakeBuffer(kSkyBoxBufferName, kSkyBoxVertices, 0);
    SkyVertex boxVertices[kSkyBoxVertices];
    // The map number is read only here, so a later change of map alters the box size only after
    // another Load.
    BuildSkyBox(SkyBoxSize(GetMapNumber()), boxVertices);
    if (!Fill(box_, boxVertices, kSkyBoxVertices))
        return 0;
    const bool shaders = ShellUsesShaders();
    const uint16_t flags = shaders ? 0 : rozu::kBufferCpuProcessing;
    big_ = MakeBuffer(shaders ? "m_CloudVB_BigiSky" : "m_CloudVB_BigIsky", kCloudVertices, flags);
    small_ = MakeBuffer(shaders ? "m_CloudVB_SmallIsky" : "m_CloudVB_SmallISky", kCloudVertices,
                        flags);
    SkyVertex clouds[kCloudVertices];
    BuildCloudGrid(true, clouds);
    if (!Fill(small_, clouds, kCloudVertices))
        return 0;
    // The big layer has the same grid as the small one, so the array is reused with its inside
    // cleared, which equals BuildCloudGrid(false, ...).
    for (SkyVertex& v : clouds)
        v.diffuse = kCloudClear;
    if (!Fill(big_, clouds, kCloudVertices))
        return 0;
    char path[600];
    std::snprintf(path, sizeof path, "%s\\datas\\ZURData\\sky\\SKY_VS.txt", InstallRoot());
    const int made = AssembleSceneShader(path, d, &shader_);
    // Only result 0 shows the message box; any result other than 1 fails the load, whichever cloud
    // path is in use.
    if (made == 0)
        platform::base::MessageBox(kSkyShaderFailed, "", 0);
    if (made != 1)
        return 0;
    cloudClockStart = 0;
    // Makes the next GetCloudTime call start from zero again.
    cloudClockRunning_ = false;
    return 1;
}

intptr_t CInterSky::OnMessage(int kind, intptr_t, intptr_t) {
    if (kind == 2)
        Draw();
    return 1;
}

float CInterSky::GetCloudTime() {
    const uint32_t now = platform::base::GetTickCount();
    if (!cloudClockRunning_) {
        cloudClockRunning_ = true;
        cloudClockStart = now;
    }
    return float(now - cloudClockStart) / kCloudTimeUnitMs;
}

void CInterSky::Draw() {
    gfx::IDirect3DDevice9* d = device_;
    if (!d || !box_)
        return;
    // The box: behind everything, untouched by depth, fog and light.
    d->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_FALSE);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
    // Clamping keeps filtering at a face's border from blending in the opposite edge, which would
    // show as seams between the faces.
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_DISABLE);
    d->SetTransform(gfx::D3DTS_WORLD, gfx::AsDeviceMatrix(skyTransform));
    d->SetVertexShader(nullptr);
    d->SetFVF(kSkyFvf);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_ANISOTROPIC);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_ANISOTROPIC);
    d->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
    box_->Activate(0, 0, false);
    // The order in which BuildSkyBox wrote the faces, not the order of the texture slots. At i = 0
    // the right face uses slot 1 with vertices 0 to 5, at i = 4 the top uses slot 2 with vertices
    // 24 to 29.
    const Face order[5] = {kRight, kBack, kLeft, kFront, kTop};
    for (int i = 0; i < 5; ++i) {
        d->SetTexture(0, Base(textures_[order[i]]));
        d->DrawPrimitive(gfx::D3DPT_TRIANGLELIST, gfx::UINT(i * 6), 2);
    }

    // The clouds.
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetVertexShader(shader_);
    D3DXMATRIX view, projection, t;
    gfx::D3DXMatrixIdentity(&view);
    gfx::D3DXMatrixIdentity(&projection);
    if (CDirectX* app = DirectX()) {
        view = app->viewMatrix;
        projection = app->projectionMatrix;
    }
    const D3DXMATRIX wvp = MultiplyMatrix(MultiplyMatrix(skyTransform, view), projection);
    // D3DX matrices are laid out for row vectors. Transposing puts each column of the product into
    // one of the constants 0 to 3, ready for a dot product per output component.
    gfx::D3DXMatrixTranspose(&t, &wvp);
    d->SetVertexShaderConstantF(0, &t._11, 4);
    const bool shaders = ShellUsesShaders();
    float big, small;
    // With shaders these are total offsets: after 120 seconds the time is 100 units, so big is 1.0
    // and small 0.5. Otherwise they are steps that AddToV adds to the stored coordinates. In both
    // cases the big layer scrolls twice as fast as the small one.
    if (shaders) {
        const float time = GetCloudTime();
        big = time / 100.0f;
        small = time / 200.0f;
    } else {
        const float seconds = UiShell().FrameSeconds();
        big = seconds / 50.0f;
        small = seconds / 100.0f;
    }
    lastBig_ = big;
    lastSmall_ = small;
    SetCloudDrawStates(d);
    D3DXMATRIX identity;
    gfx::D3DXMatrixIdentity(&identity);
    // The fixed pipeline needs the sky's transform as its world matrix. The shader already has it
    // within constants 0 to 3, so there the world matrix is set to identity.
    if (!shaders) {
        d->SetVertexShader(nullptr);
        d->SetTransform(gfx::D3DTS_WORLD, gfx::AsDeviceMatrix(skyTransform));
    } else {
        d->SetTransform(gfx::D3DTS_WORLD, gfx::AsDeviceMatrix(identity));
    }
    const float c4Big[4] = {0, big, 0, 0};
    d->SetVertexShaderConstantF(4, c4Big, 1);
    d->SetVertexShaderConstantF(15, kCloudConstant15, 1);
    if (!shaders)
        AddToV(big_, big);
    big_->Activate(0, 0, false);
    d->SetTexture(0, Base(textures_[kBigCloud]));
    d->DrawPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 2);
    const float c4Small[4] = {0, small, 0, 0};
    d->SetVertexShaderConstantF(4, c4Small, 1);
    if (!shaders)
        AddToV(small_, small);
    small_->Activate(0, 0, false);
    d->SetTexture(0, Base(textures_[kSmallCloud]));
    // 24 triangles cover the whole grid of 72 vertices.
    d->DrawPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 24);

    // What the passes after the sky expect; blending stays on.
    RestoreStatesAfterSky(d, ShellZBufferState());
    // Returns to the fixed pipeline, so that later drawing doesn't run through the cloud shader.
    d->SetVertexShader(nullptr);
}
