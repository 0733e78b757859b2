/*
 * Draws the sky around the camera: a box textured with a blend of two times of day, two drifting
 * cloud layers over it, and the sun or moon flare last. Load makes the textures, buffers, shader
 * and flares. Time-of-day and light messages then render the blend into two target textures, and
 * the draw message only shows them, so the box has no valid picture until a blend has run. A lost
 * device drops the shader and textures, and the restore message loads them again. All skies share
 * one blend quad and the installed factory, capability, snow and clock sources.
 */
#include "world/sky/CSky.h"

#include <algorithm>
#include <cstdio>

#include "app/CDirectX.h"
#include "app/Startup.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/PooledRelease.h"
#include "core/ResourcePoolRegistry.h"
#include "core/TextureFileLoader.h"
#include "core/VertexBuffer.h"
#include "core/VertexShaderFile.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/Shader.h"
#include "platform/gfx/d3dx/TextureFiles.h"
#include "world/map/CMapMng.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"
#include "world/sky/CloudStates.h"

namespace gfx = platform::gfx;

namespace {

constexpr const char* kTextureFailCaption = "SKYBOX TEXTURE CAN'T OPEN";
constexpr const char* kShaderAssemblyFailed = "MAP LOADING FAILED.(SKY ERROR) SHADER ASSEM";
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// White with zero alpha, so a vertex can fade in and out without its colour changing.
constexpr uint32_t kClearWhite = 0x00FFFFFFu;

// The phase files of the table, side then top, in load order.
constexpr const char* kPhaseFiles[kSkyPhaseCount * 2] = {
    "skyday",  "skyday_top", "skynight", "skynight_top", "dawn",
    "dawn_top", "sunset",    "sunset_top", "snow sky",  "snow sky_top"};

// The restore reloads them top first, each with its own message.
struct RestoreStep {
    int slot;  // index into the texture table; 10 big clouds, 11 small clouds
    const char* message;
};
// Slots 0 to 9 follow kPhaseFiles, where phase p has its side at 2p and its top at 2p + 1.
constexpr RestoreStep kRestoreSteps[] = {
    {1, "RESTORE FAILED.(SKY ERROR) skyday_top"},
    {0, "RESTORE FAILED.(SKY ERROR) skyday_front"},
    {3, "RESTORE FAILED.(SKY ERROR) skynight_top"},
    {2, "RESTORE FAILED.(SKY ERROR) skynight_front"},
    {5, "RESTORE FAILED.(SKY ERROR) dawn_top"},
    {4, "RESTORE FAILED.(SKY ERROR) dawn_front"},
    {7, "RESTORE FAILED.(SKY ERROR) sunset_top"},
    {6, "RESTORE FAILED.(SKY ERROR) sunset_front"},
    {8, "RESTORE FAILED.(SKY ERROR) snow sky"},
    {9, "RESTORE FAILED.(SKY ERROR) snow sky_top"},
    {10, "RESTORE FAILED.(SKY ERROR) cloud_big"},
    {11, "RESTORE FAILED.(SKY ERROR) cloud_small"},
};

struct FlareRow {
    bool moon;
    int texture;  // 0 sun/moon, 1..3 the three ring loads
    float size, position, r, g, b, a;
};
// The order matters: CLensFlare draws the first spot of a flare as its disc and the others as the
// chain, so the row with texture 0 must come first for each flare. The sun's chain runs from 0.8,
// near the light, through the screen centre to -1.3 on the far side.
constexpr FlareRow kFlareRows[] = {
    {true, 0, 0.175f, 1.0f, 1, 1, 1, 1},     {false, 0, 0.3f, 1.0f, 1, 1, 1, 1},
    {false, 2, 0.2f, 0.8f, 0.7f, 0.5f, 0, 0.2f}, {false, 2, 0.02f, 0.7f, 1, 0, 0, 0.7f},
    {false, 1, 0.07f, 0.6f, 1, 1, 0, 0.5f},  {false, 3, 0.08f, 0.5f, 1, 1, 0, 0.5f},
    {false, 1, 0.09f, 0.4f, 1, 0.5f, 0, 1},  {false, 2, 0.1f, 0.1f, 1, 1, 0.5f, 0.5f},
    {false, 1, 0.12f, -0.2f, 1, 0, 0, 1},    {false, 2, 0.18f, -0.3f, 1, 1, 0.6f, 0.5f},
    {false, 1, 0.3f, -0.4f, 1, 0.7f, 0, 0.3f}, {false, 3, 0.3f, -0.7f, 1, 0.5f, 0, 0.2f},
    {false, 2, 0.64f, -1.0f, 1, 0.7f, 0, 0.4f}, {false, 3, 0.8f, -1.3f, 1, 0, 0, 0.7f},
};

// The flare until the real one exists: it loads nothing and draws nothing.
class NoLensFlare final : public SkyFlare {
public:
    // Returns 0 because Load treats only a negative result as a failure.
    int InitDeviceObjects(gfx::IDirect3DDevice9*) override { return 0; }
    uintptr_t LoadTexture(const std::string&) override { return 0; }
    void AddSpot(const SkyFlareSpot&) override {}
    void DrawSunFlare(OBJECT*, const gfx::D3DXMATRIX&, unsigned, unsigned, int) override {}
    void DrawMoonFlare(OBJECT*, const gfx::D3DXMATRIX&, unsigned, unsigned, int) override {}
};

std::unique_ptr<SkyFlare> MakeNoFlare() {
    return std::make_unique<NoLensFlare>();
}

// Null means no override; the constructor then makes empty flares, and the capabilities and time
// come from the running application.
SkyFlareFactory g_flareFactory = nullptr;
SkyCapsSource g_capsSource = nullptr;
SkySnowSource g_snowSource = nullptr;
SkyClock g_clock = nullptr;

// The blend quad all skies share: made by the first blend, released by a sky's destructor.
rozu::cVertexBuffer* g_blendQuad = nullptr;

uint32_t Now() {
    return g_clock ? g_clock() : platform::base::GetTickCount();
}

rozu::cResourcePool<rozu::cVertexBuffer>* VertexPool() {
    rozu::ResourcePoolRegistry* r = rozu::GetResourcePoolRegistry();
    return r ? static_cast<rozu::cResourcePool<rozu::cVertexBuffer>*>(
                   r->FindPool(rozu::kVertexBufferPoolCode))
             : nullptr;
}

// Gives the caller one reference to a pooled buffer. If the buffer cannot be created the resource
// is handed back to the pool and null returned, so callers need a single check.
rozu::cVertexBuffer* MakeBuffer(const char* name, uint16_t count, uint16_t flags) {
    auto* pool = VertexPool();
    rozu::cVertexBuffer* vb = pool ? pool->CreateResource(name) : nullptr;
    if (!vb)
        return nullptr;
    if (!vb->Create(count, sizeof(SkyVertex), flags, kSkyFvf, nullptr)) {
        vb->Release();
        return nullptr;
    }
    return vb;
}

template <class T>
void ReleaseQuiet(T*& p) {
    if (p)
        p->Release();
    p = nullptr;
}

SkyVertex V(float x, float y, float z, float nx, float ny, float nz, uint32_t diffuse, float u,
            float v) {
    return SkyVertex{x, y, z, nx, ny, nz, diffuse, u, v};
}

void ShowBox(const std::string& text, const char* caption = "") {
    platform::base::MessageBox(text, caption, platform::base::MB_OK);
}

// The cloud grid: columns and rows with their texture coordinates and the vault's heights.
constexpr float kCloudX[4] = {-900, -500, 500, 900};
constexpr float kCloudU[4] = {0, 0.25f, 0.75f, 1.0f};
constexpr float kCloudZ[5] = {500, 250, 0, -250, -500};
// V runs to 2, so the cloud picture repeats twice from front to back and needs wrap addressing.
constexpr float kCloudV[5] = {0, 0.5f, 1.0f, 1.5f, 2.0f};
// The height changes only along z, from 120 at both ends to 180 in the middle row, which bends the
// sheet into a vault.
constexpr float kCloudY[5] = {120, 160, 180, 160, 120};

// Of the 4 x 5 grid points only columns 1 and 2 in rows 1 to 3 are inside, six points in all.
bool OuterEdge(int column, int row) {
    return column == 0 || column == 3 || row == 0 || row == 4;
}

// Vertex k of the 72 in grid order: (column, row) of its corner.
void CloudCorner(int k, int& column, int& row) {
    // Twelve quads, three across and four deep, with six vertices each. Vertex 20 is corner 2 of
    // quad 3, so row 1, column 0 plus the offsets (1, 1) makes column 1, row 2.
    const int quad = k / 6, corner = k % 6;
    const int r = quad / 3, c = quad % 3;
    // (a, b, c) and (a, c, e): a lower x higher z, b lower x lower z, c higher x lower z,
    // e higher x higher z.
    static constexpr int dc[6] = {0, 0, 1, 0, 1, 1};
    static constexpr int dr[6] = {0, 1, 1, 0, 1, 0};
    column = c + dc[corner];
    row = r + dr[corner];
}

// The rim stays at zero alpha in both modes, so the cloud sheet fades out before its edge instead
// of ending in a visible line.
void FillClouds(SkyVertex* out, bool interiorOpaque) {
    for (int k = 0; k < kCloudVertices; ++k) {
        int c = 0, r = 0;
        CloudCorner(k, c, r);
        const uint32_t d = interiorOpaque && !OuterEdge(c, r) ? kWhite : kClearWhite;
        out[k] = V(kCloudX[c], kCloudY[r], kCloudZ[r], 0, -1, 0, d, kCloudU[c], kCloudV[r]);
    }
}

// alpha has to be 0 to 255, because it is shifted into the top byte without a check. Grid points
// shared by several triangles are stored several times, so the loop visits all 72 vertices.
void SetInteriorAlpha(rozu::cVertexBuffer* vb, int alpha) {
    if (!vb)
        return;
    auto* v = static_cast<SkyVertex*>(vb->Lock(rozu::kLockModeWrite, 0, 0));
    if (!v)
        return;
    for (int k = 0; k < kCloudVertices; ++k) {
        int c = 0, r = 0;
        CloudCorner(k, c, r);
        if (!OuterEdge(c, r))
            v[k].diffuse = (v[k].diffuse & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
    }
    vb->Unlock();
}

// Scrolls the clouds by editing the vertices, for devices without the vertex shader. The steps add
// up from frame to frame, and wrap addressing keeps the growing coordinates usable.
void AddToV(rozu::cVertexBuffer* vb, float dv) {
    auto* v = vb ? static_cast<SkyVertex*>(vb->Lock(rozu::kLockModeWrite, 0, 0)) : nullptr;
    if (!v)
        return;
    for (int k = 0; k < kCloudVertices; ++k)
        v[k].v += dv;
    vb->Unlock();
}

// A phase out of range becomes phase 0, since the result indexes the texture table.
int ClampPhase(int p) {
    return p >= 0 && p < TimePhase::kCount ? p : 0;
}

}  // namespace

// The identity keeps the projection defined when neither an application nor an installed source
// supplies one.
SkyDeviceCaps::SkyDeviceCaps() {
    gfx::D3DXMatrixIdentity(&projection);
}

void SetSkyFlareFactory(SkyFlareFactory factory) {
    g_flareFactory = factory;
}

SkyFlareFactory GetSkyFlareFactory() {
    return g_flareFactory;
}
void SetSkyCapsSource(SkyCapsSource source) {
    g_capsSource = source;
}
void SetSkySnowSource(SkySnowSource source) {
    g_snowSource = source;
}
void SetSkyClock(SkyClock clock) {
    g_clock = clock;
}

// Collected anew on each call, so size, frame time and projection are current. An installed source
// replaces the whole set, and without the application the defaults are returned.
SkyDeviceCaps CurrentSkyCaps() {
    if (g_capsSource)
        return g_capsSource();
    SkyDeviceCaps caps;
    CDirectX* app = DirectX();
    if (!app)
        return caps;
    caps.lerp = app->blendInterpolation;
    caps.vertexShader = app->vertexShader11;
    caps.backWidth = static_cast<unsigned>(app->ScreenWidth());
    caps.backHeight = static_cast<unsigned>(app->ScreenHeight());
    caps.elapsed = app->ElapsedTime();
    caps.projection = app->projectionMatrix;
    // Asks whether an A8R8G8B8 texture can be a render target with the present back buffer format;
    // CreateBlendTargets picks the kind of target by the answer.
    if (gfx::IDirect3D9* d3d = app->Direct3D())
        caps.renderTargets = gfx::Succeeded(d3d->CheckDeviceFormat(
            0, gfx::D3DDEVTYPE_HAL, app->presentParams.BackBufferFormat,
            gfx::D3DUSAGE_RENDERTARGET, gfx::D3DRTYPE_TEXTURE, gfx::D3DFMT_A8R8G8B8));
    return caps;
}

void SetCloudDrawStates(gfx::IDirect3DDevice9* d) {
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
    // Colour comes from the texture alone, while alpha is vertex alpha times texture alpha.
    // SetInteriorAlpha can therefore fade a whole layer without tinting it.
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_TEXTURE);
}

// Sets fixed values rather than ones saved earlier, apart from the depth test, which the caller
// passes in.
void RestoreStatesAfterSky(gfx::IDirect3DDevice9* d, gfx::DWORD zEnable) {
    d->SetRenderState(gfx::D3DRS_ZENABLE, zEnable);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
}

int SkyBlendByte(float blend) {
    // The blend is -1 while the time of day has not started; a byte outside 0..255 would wrap
    // into the cloud alphas and the texture factor.
    const int b = static_cast<int>(blend * 255.0f);
    // A blend of 0.5 gives 127.5, cut to 127; the -1 of an unstarted day gives -255 and is raised
    // to 0.
    return std::clamp(b, 0, 255);
}

// Ends with a separator, so callers append file names directly.
std::string CSky::Folder() {
    char path[512];
    std::snprintf(path, sizeof path, "%s\\datas\\ZURData\\sky\\", InstallRoot());
    return path;
}

// Makes both flares at once but gives them no device; that waits for Load. The device may be null
// here, as the default constructor passes none.
CSky::CSky(gfx::IDirect3DDevice9* device) : OBJECT(ObjectClassId::kSky, false), device_(device) {
    layer = 0;
    SkyFlareFactory make = g_flareFactory ? g_flareFactory : &MakeNoFlare;
    sun_ = make();
    moon_ = make();
    // Only the translation row is changed later, so the sky never turns with the camera.
    gfx::D3DXMatrixIdentity(&world_);
}

CSky::CSky() : CSky(nullptr) {}

CSky::~CSky() {
    ObjectClassIterator it;
    // Map managers may still hold a pointer to this sky, so they have to drop it before the object
    // goes.
    for (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kMapManager, it); o;
         o = FindNextObjectOfClass(it))
        if (auto* manager = dynamic_cast<CMapMng*>(o))
            manager->ForgetSky(this);
    sun_.reset();
    moon_.reset();
    rozu::ReleaseDeviceInterface(shader_, true);
    rozu::ReleasePooled(skyBox_);
    rozu::ReleasePooled(bigClouds_);
    rozu::ReleasePooled(smallClouds_);
    rozu::ReleasePooled(g_blendQuad);
    ReleaseTextures();
}

// Frees the blend targets together with the loaded textures. Direct3D 9 refuses to reset a device
// while default-pool resources exist, and the render targets are such resources.
void CSky::ReleaseTextures() {
    ReleaseQuiet(blendedSide_);
    ReleaseQuiet(blendedTop_);
    for (auto*& t : textures_)
        ReleaseQuiet(t);
    ReleaseQuiet(bigCloudTexture_);
    ReleaseQuiet(smallCloudTexture_);
}

intptr_t CSky::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case ObjectMessageKind::kUpdate: {
            // The camera is looked up until one is found and then kept.
            if (!camera_)
                camera_ = GameCamera();
            gfx::D3DXVECTOR3 eye;
            // Centres the sky on the eye and lifts it by 10 units, so the player can never walk up
            // to a wall of the box. Without an eye position the last place stays.
            if (camera_ && CameraEyePosition(eye)) {
                world_._41 = eye.x;
                world_._42 = eye.y + 10.0f;
                world_._43 = eye.z;
            }
            break;
        }
        case ObjectMessageKind::kDraw: {
            const SkySnowState snow = g_snowSource ? g_snowSource() : SkySnowState{};
            Draw(snow.snowing, snow.snowing ? snow.level : 0.0f);
            break;
        }
        case kMsgTimeOfDay:
        case kMsgLightChanged:
            // Both messages draw the blend again. LERP is used where the device has it; otherwise
            // the same mix is made with BLENDFACTORALPHA.
            if (CurrentSkyCaps().lerp)
                BlendPhasesLerp();
            else
                BlendPhases();
            break;
        case ObjectMessageKind::kDeviceLost:
            ReleaseDeviceObjects();
            break;
        case ObjectMessageKind::kDeviceRestored:
            // For this message param carries the device pointer, which may differ from the old
            // one.
            RestoreDeviceObjects(reinterpret_cast<gfx::IDirect3DDevice9*>(param));
            break;
        default:
            break;
    }
    return 1;
}

// A size of 0 leaves the width and height at the loader's defaults. The slot's old texture is
// released before the load, so a failure leaves the slot null, not holding the previous picture.
bool CSky::LoadTexture(const std::string& path, unsigned size, gfx::IDirect3DTexture9** out) {
    rozu::TextureLoadParams p;
    if (size) {
        p.width = size;
        p.height = size;
    }
    p.mipLevels = 1;
    p.usage = 0;
    p.format = gfx::D3DFMT_UNKNOWN;
    p.pool = CurrentSkyCaps().texturePool;
    p.colorKey = 0xFF000000u;
    ReleaseQuiet(*out);
    const gfx::HRESULT hr =
        rozu::GetTextureFileLoader().CreateTextureFromFile(device_, path.c_str(), p, nullptr,
                                                           nullptr, out);
    if (gfx::Failed(hr) || !*out) {
        *out = nullptr;
        return false;
    }
    return true;
}

// Set 3 gives "3\" when 3\skyday.d2s opens and otherwise an empty string, which means the common
// files. Only that one file is tried; another missing from the set's folder makes Load fail.
std::string CSky::Prefix() const {
    if (setNumber_ == 0)
        return "";
    const std::string prefix = std::to_string(setNumber_) + "\\";
    // The set's folder counts only when its day sky can be opened.
    if (std::FILE* f = platform::fs::Open(Folder() + prefix + "skyday.d2s", "rb")) {
        std::fclose(f);
        return prefix;
    }
    return "";
}

// Makes the two textures the blends draw into, without filling them. Load and the restore carry on
// whatever it returns, and the blends do nothing while blendedSide_ is null.
bool CSky::CreateBlendTargets(unsigned size, bool restore) {
    ReleaseQuiet(blendedSide_);
    ReleaseQuiet(blendedTop_);
    if (!device_)
        return false;
    const SkyDeviceCaps caps = CurrentSkyCaps();
    // Without render-target textures the targets are plain 16-bit ones the blend cannot draw
    // into; the sky then shows whatever they hold.
    const bool rt = caps.renderTargets;
    // With render targets a restore takes 512 pixels and a load the size passed in; without them
    // it is 256 in both cases.
    const unsigned s = rt ? (restore ? 512u : size) : 256u;
    const gfx::D3DFORMAT f = rt ? gfx::D3DFMT_A8R8G8B8 : gfx::D3DFMT_A1R5G5B5;
    const gfx::DWORD usage = rt ? gfx::D3DUSAGE_RENDERTARGET : 0;
    // Direct3D 9 allows render targets only in the default pool, which is why they have to be
    // released before a device reset. Plain textures can be managed.
    const gfx::D3DPOOL pool = rt ? gfx::D3DPOOL_DEFAULT : gfx::D3DPOOL_MANAGED;
    gfx::D3DXCreateTexture(device_, s, s, 1, usage, f, pool, &blendedSide_);
    if (gfx::Failed(gfx::D3DXCreateTexture(device_, s, s, 1, usage, f, pool, &blendedTop_)) ||
        !blendedTop_) {
        // The side goes as well when the top fails, because the blends test only blendedSide_
        // before they start.
        ReleaseQuiet(blendedSide_);
        blendedTop_ = nullptr;
        return false;
    }
    return true;
}

// Drops the old shader first, so the restore can call it again. A failed assembly always shows its
// message; a failed creation shows one only if the caller passed it, and Load passes null.
bool CSky::CreateShader(const char* assembleFailure, const char* createFailure) {
    rozu::ReleaseDeviceInterface(shader_, true);
    const std::string path = Folder() + "SKY_VS.txt";
    gfx::ID3DXBuffer* code = rozu::AssembleShaderFile(path.c_str());
    if (!code) {
        ShowBox(assembleFailure);
        return false;
    }
    if (!rozu::CreateVertexShaderFromCode(device_, code, &shader_)) {
        if (createFailure)
            ShowBox(createFailure);
        return false;
    }
    return true;
}

// Returns 1 on success and 0 at the first failure, leaving what was made so far in the members for
// the destructor to release. The flares come last, so an earlier failure leaves them without a
// device.
int CSky::Load(int setNumber) {
    setNumber_ = setNumber;
    skySize_ = VideoMemoryMB() < 28 ? 256 : 512;
    const std::string folder = Folder();
    const std::string prefix = Prefix();
    for (int i = 0; i < kSkyPhaseCount * 2; ++i) {
        // Slots 8 and 9 are the snow pictures. They come from the common folder whatever the set,
        // so a set's folder need not hold them.
        const bool snow = i >= 8;
        const std::string path =
            folder + (snow ? "" : prefix) + kPhaseFiles[i] + ".d2s";
        if (!LoadTexture(path, static_cast<unsigned>(skySize_), &textures_[i])) {
            ShowBox(path, kTextureFailCaption);
            return 0;
        }
    }
    const std::string big = folder + "cloud_big.tga", small = folder + "cloud_small.tga";
    if (!LoadTexture(big, 0, &bigCloudTexture_)) {
        ShowBox(big, kTextureFailCaption);
        return 0;
    }
    if (!LoadTexture(small, 0, &smallCloudTexture_)) {
        ShowBox(small, kTextureFailCaption);
        return 0;
    }
    CreateBlendTargets(static_cast<unsigned>(skySize_), false);

    // The box: four sides from +d down to -0.7d and a top, no bottom.
    const float d = CurrentViewDistance() * 0.1f, lo = -0.7f * d;
    rozu::ReleasePooled(skyBox_);
    skyBox_ = MakeBuffer("m_VertexBufferSky", kSkyBoxVertices, 0);
    if (!skyBox_)
        return 0;
    if (auto* v = static_cast<SkyVertex*>(skyBox_->Lock(rozu::kLockModeWrite, 0, 0))) {
        // Six vertices per face in the order +x, +z, -x, -z, top, with the normals pointing
        // inwards. Draw uses the fixed starts 0, 6, 12, 18 and 24, so the order here must not
        // change alone.
        const SkyVertex box[kSkyBoxVertices] = {
            V(d, d, d, -1, 0, 0, kWhite, 0, 0),    V(d, d, -d, -1, 0, 0, kWhite, 1, 0),
            V(d, lo, d, -1, 0, 0, kWhite, 0, 1),   V(d, lo, d, -1, 0, 0, kWhite, 0, 1),
            V(d, d, -d, -1, 0, 0, kWhite, 1, 0),   V(d, lo, -d, -1, 0, 0, kWhite, 1, 1),
            V(-d, d, d, 0, 0, -1, kWhite, 0, 0),   V(d, d, d, 0, 0, -1, kWhite, 1, 0),
            V(-d, lo, d, 0, 0, -1, kWhite, 0, 1),  V(-d, lo, d, 0, 0, -1, kWhite, 0, 1),
            V(d, d, d, 0, 0, -1, kWhite, 1, 0),    V(d, lo, d, 0, 0, -1, kWhite, 1, 1),
            V(-d, d, -d, 1, 0, 0, kWhite, 0, 0),   V(-d, d, d, 1, 0, 0, kWhite, 1, 0),
            V(-d, lo, -d, 1, 0, 0, kWhite, 0, 1),  V(-d, lo, -d, 1, 0, 0, kWhite, 0, 1),
            V(-d, d, d, 1, 0, 0, kWhite, 1, 0),    V(-d, lo, d, 1, 0, 0, kWhite, 1, 1),
            V(d, d, -d, 0, 0, 1, kWhite, 0, 0),    V(-d, d, -d, 0, 0, 1, kWhite, 1, 0),
            V(d, lo, -d, 0, 0, 1, kWhite, 0, 1),   V(d, lo, -d, 0, 0, 1, kWhite, 0, 1),
            V(-d, d, -d, 0, 0, 1, kWhite, 1, 0),   V(-d, lo, -d, 0, 0, 1, kWhite, 1, 1),
            V(-d, d, -d, 0, -1, 0, kWhite, 0, 0),  V(d, d, -d, 0, -1, 0, kWhite, 1, 0),
            V(-d, d, d, 0, -1, 0, kWhite, 0, 1),   V(-d, d, d, 0, -1, 0, kWhite, 0, 1),
            V(d, d, -d, 0, -1, 0, kWhite, 1, 0),   V(d, d, d, 0, -1, 0, kWhite, 1, 1),
        };
        std::copy(std::begin(box), std::end(box), v);
        skyBox_->Unlock();
    }

    // Without vertex shader support the cloud buffers are made for CPU processing; those are also
    // the devices on which Draw rewrites their texture coordinates each frame.
    const bool vs = CurrentSkyCaps().vertexShader;
    rozu::ReleasePooled(bigClouds_);
    rozu::ReleasePooled(smallClouds_);
    bigClouds_ = MakeBuffer("m_CloudVB_BigSky", kCloudVertices, vs ? 0 : rozu::kBufferCpuProcessing);
    smallClouds_ = MakeBuffer(vs ? "m_CloudVB_SmallSky" : "m_CloudVB_Smallsky", kCloudVertices,
                              vs ? 0 : rozu::kBufferCpuProcessing);
    if (!bigClouds_ || !smallClouds_)
        return 0;
    // The big clouds start invisible and the small ones opaque inside the rim; SetCloudAlphas
    // changes both later as the day goes on.
    for (auto [vb, opaque] : {std::pair{bigClouds_, false}, std::pair{smallClouds_, true}}) {
        if (auto* v = static_cast<SkyVertex*>(vb->Lock(rozu::kLockModeWrite, 0, 0))) {
            FillClouds(v, opaque);
            vb->Unlock();
        }
    }

    if (!CreateShader(kShaderAssemblyFailed, nullptr))
        return 0;
    // Makes the next CloudTime call start the drift from zero again.
    cloudClockStarted_ = false;
    cloudClockStart_ = 0;
    // The result is a device error code as an int, so a negative value means failure.
    if (sun_->InitDeviceObjects(device_) < 0 || moon_->InitDeviceObjects(device_) < 0) {
        ShowBox("InitDeviceObjects Failed", "m_pLensFlare");
        return 0;
    }
    uintptr_t tex[4] = {};
    const uintptr_t moonTex = moon_->LoadTexture(folder + "moon.dds");
    tex[0] = sun_->LoadTexture(folder + "sun1_128.dds");
    // Loads the same picture three times, giving each of the table's texture numbers 1 to 3 its
    // own handle.
    for (int i = 1; i <= 3; ++i)
        tex[i] = sun_->LoadTexture(folder + "LanzFX01.dds");
    // Keeps the table's order within each flare, which makes the texture 0 row the disc. The moon
    // gets one spot and the sun thirteen.
    for (const FlareRow& row : kFlareRows) {
        SkyFlareSpot spot{row.moon ? moonTex : tex[row.texture], row.size, row.position,
                          row.r, row.g, row.b, row.a};
        (row.moon ? moon_ : sun_)->AddSpot(spot);
    }
    return 1;
}

// The LERP version is filled once, since its vertices never change. The other is left empty,
// because BlendPhases writes it before each use. An existing quad is reused by either path.
bool CSky::CreateBlendQuad(bool lerp) {
    if (!g_blendQuad) {
        g_blendQuad = lerp ? MakeBuffer("TextureBuffSky", 6, 0)
                           : MakeBuffer("TextureBuffsky", 6, rozu::kBufferCpuProcessing);
        if (!g_blendQuad)
            return false;
        if (lerp) {
            if (auto* v = static_cast<SkyVertex*>(g_blendQuad->Lock(rozu::kLockModeWrite, 0, 0))) {
                // Corners at -1 and 1, which BeginBlend scales to fill the target.
                const SkyVertex q[6] = {
                    V(-1, 1, 0, 0, 1, 0, kWhite, 0, 0), V(1, 1, 0, 0, 1, 0, kWhite, 1, 0),
                    V(1, -1, 0, 0, 1, 0, kWhite, 1, 1), V(-1, 1, 0, 0, 1, 0, kWhite, 0, 0),
                    V(1, -1, 0, 0, 1, 0, kWhite, 1, 1), V(-1, -1, 0, 0, 1, 0, kWhite, 0, 1)};
                std::copy(std::begin(q), std::end(q), v);
                g_blendQuad->Unlock();
            }
        }
    }
    return true;
}

namespace {

// The time of day changes from the packet handler and the update pass as well as inside the
// frame: a blend outside the main loop's scene opens one of its own.
class SceneGuard {
public:
    // own_ first records that no scene is open and then whether BeginScene worked, so the
    // destructor ends only a scene this object began. Direct3D does not allow nested scenes.
    explicit SceneGuard(gfx::IDirect3DDevice9* d) : d_(d), own_(!rozu::Engine().inScene) {
        if (own_)
            own_ = gfx::Succeeded(d_->BeginScene());
    }
    ~SceneGuard() {
        if (own_)
            d_->EndScene();
    }
    // A copy would end the same scene a second time.
    SceneGuard(const SceneGuard&) = delete;
    SceneGuard& operator=(const SceneGuard&) = delete;

private:
    gfx::IDirect3DDevice9* d_;
    bool own_;
};

// The shared steps of both blends: the quad over the whole target, point sampling, the factor.
void BeginBlend(gfx::IDirect3DDevice9* d, int b) {
    // Needs g_blendQuad to exist, so both blends call CreateBlendQuad first. It replaces the view
    // and projection that EndBlend puts back; the world matrix is not put back, and Draw sets its
    // own.
    d->SetRenderState(gfx::D3DRS_ZENABLE, 0);
    gfx::D3DXMATRIX view, proj, world;
    const gfx::D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    gfx::D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The view is 512 units wide and the quad reaches 256 each way, so it covers the target
    // exactly whatever its size in pixels.
    gfx::D3DXMatrixOrthoLH(&proj, 512, 512, 1, 1000);
    gfx::D3DXMatrixScaling(&world, 256, 256, 1);
    d->SetTransform(gfx::D3DTS_VIEW, reinterpret_cast<const gfx::D3DMATRIX*>(&view));
    d->SetTransform(gfx::D3DTS_PROJECTION, reinterpret_cast<const gfx::D3DMATRIX*>(&proj));
    d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&world));
    g_blendQuad->Activate(0, 0, false);
    d->SetFVF(kSkyFvf);
    d->SetVertexShader(nullptr);
    for (gfx::DWORD s = 0; s < 2; ++s) {
        d->SetSamplerState(s, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_NONE);
        d->SetSamplerState(s, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_NONE);
        d->SetSamplerState(s, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
        // Clamping keeps the opposite edge of a picture from bleeding in, which would show as a
        // seam where the box's faces meet.
        d->SetSamplerState(s, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
        d->SetSamplerState(s, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
    }
    // Repeats b in all four bytes, 127 giving 0x7F7F7F7F: LERP reads the colour channels as its
    // weight and BLENDFACTORALPHA the alpha.
    const uint32_t factor = static_cast<uint32_t>(b) * 0x01010101u;
    d->SetRenderState(gfx::D3DRS_TEXTUREFACTOR, factor);
    // The quad has one set of coordinates, so stage 1 is pointed at set 0; EndBlend sets it back
    // to 1.
    d->SetTextureStageState(1, gfx::D3DTSS_TEXCOORDINDEX, 0);
    d->SetRenderState(gfx::D3DRS_DITHERENABLE, 1);
}

void EndBlend(gfx::IDirect3DDevice9* d, gfx::IDirect3DSurface9* saved) {
    // Puts the earlier target back before anything else draws. GetRenderTarget added a reference
    // to that surface, which is released here.
    d->SetRenderTarget(0, saved);
    if (saved)
        saved->Release();
    d->SetTexture(0, nullptr);
    d->SetTexture(1, nullptr);
    d->SetTextureStageState(1, gfx::D3DTSS_TEXCOORDINDEX, 1);
    d->SetRenderState(gfx::D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
    // The camera's view and projection return from the current frame values, as BeginBlend did not
    // save them.
    const WorldFrameValues frame = CurrentWorldFrame();
    const SkyDeviceCaps caps = CurrentSkyCaps();
    d->SetTransform(gfx::D3DTS_VIEW, reinterpret_cast<const gfx::D3DMATRIX*>(&frame.view));
    d->SetTransform(gfx::D3DTS_PROJECTION,
                    reinterpret_cast<const gfx::D3DMATRIX*>(&caps.projection));
}

// Draws the quad into level 0 of the target; false when it cannot be the render target.
bool DrawInto(gfx::IDirect3DDevice9* d, gfx::IDirect3DTexture9* target) {
    // GetSurfaceLevel adds a reference that has to be released even when the surface cannot be
    // set.
    gfx::IDirect3DSurface9* surface = nullptr;
    if (!target || gfx::Failed(target->GetSurfaceLevel(0, &surface)) || !surface)
        return false;
    const bool ok = gfx::Succeeded(d->SetRenderTarget(0, surface));
    if (ok)
        d->DrawPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 2);
    surface->Release();
    return ok;
}

}  // namespace

// Fades the cloud layers along with the blend, b running from 0 to 255 through a phase. By day the
// big clouds fade out and at dawn they fade in again. Phases without a case leave both layers as
// they are.
void CSky::SetCloudAlphas(int fromPhase, int b) {
    switch (fromPhase) {
        case TimePhase::kDay:
            SetInteriorAlpha(bigClouds_, 255 - b);
            break;
        case TimePhase::kDawn:
            SetInteriorAlpha(bigClouds_, b);
            // The small clouds start at 99 and reach 255 at b = 156; past that they keep their
            // last alpha, since a higher sum would overflow the byte.
            if (b + 99 <= 255)
                SetInteriorAlpha(smallClouds_, b + 99);
            break;
        case TimePhase::kEvening:
            // Falls from 255 at b = 0 to 91 at b = 164, holds while b is 165 to 254, and ends at
            // 90.
            if (b == 255)
                SetInteriorAlpha(smallClouds_, 90);
            else if (b < 165)
                SetInteriorAlpha(smallClouds_, 255 - b);
            break;
        default:
            break;
    }
}

void CSky::BlendPhasesLerp() {
    if (!blendedSide_ || !device_ || !CreateBlendQuad(true))
        return;
    const TimeOfDayState& t = TimeOfDay();
    const int b = SkyBlendByte(t.blend);
    const int from = ClampPhase(t.fromPhase), to = ClampPhase(t.toPhase);
    gfx::IDirect3DDevice9* d = device_;
    // Declared before the target is changed, so its destructor runs after EndBlend has put the old
    // target back.
    const SceneGuard scene(d);
    gfx::IDirect3DSurface9* saved = nullptr;
    d->GetRenderTarget(0, &saved);
    BeginBlend(d, b);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_LERP);
    d->SetTextureStageState(1, gfx::D3DTSS_COLORARG0, gfx::D3DTA_TFACTOR);
    d->SetTextureStageState(1, gfx::D3DTSS_COLORARG1, gfx::D3DTA_CURRENT);
    d->SetTextureStageState(1, gfx::D3DTSS_COLORARG2, gfx::D3DTA_TEXTURE);
    // LERP(f, current, texture) = f × current + (1 − f) × texture: stage 1's texture is the
    // from phase and stage 0's the to phase, so the target holds (1 − b) × from + b × to.
    for (int face = 0; face < 2; ++face) {
        // Face 0 is the side and face 1 the top: phase 2 reads slots 4 and 5.
        d->SetTexture(1, textures_[from * 2 + face]);
        d->SetTexture(0, textures_[to * 2 + face]);
        // Stops when a texture cannot be a target, but still goes on to EndBlend, or the device
        // would keep the blend's states.
        if (!DrawInto(d, face == 0 ? blendedSide_ : blendedTop_))
            break;
    }
    // Called even if no face was drawn, so the clouds follow the time of day on devices that
    // cannot blend the box.
    SetCloudAlphas(t.fromPhase, b);
    EndBlend(d, saved);
}

// Does the work of BlendPhasesLerp for devices without LERP, with the two phases on opposite
// stages.
void CSky::BlendPhases() {
    if (!blendedSide_ || !device_ || !CreateBlendQuad(false))
        return;
    const TimeOfDayState& t = TimeOfDay();
    const int b = SkyBlendByte(t.blend);
    const int from = ClampPhase(t.fromPhase), to = ClampPhase(t.toPhase);
    // Writes the corners as well as the alpha, because CreateBlendQuad(false) leaves the buffer
    // unfilled. Stage 1 weighs by the texture factor from BeginBlend, not by this alpha.
    if (auto* v = static_cast<SkyVertex*>(g_blendQuad->Lock(rozu::kLockModeWrite, 0, 0))) {
        const uint32_t c = static_cast<uint32_t>(b) << 24;
        const SkyVertex q[6] = {V(-1, 1, 0, 0, 1, 0, c, 0, 0), V(1, 1, 0, 0, 1, 0, c, 1, 0),
                                V(1, -1, 0, 0, 1, 0, c, 1, 1), V(-1, 1, 0, 0, 1, 0, c, 0, 0),
                                V(1, -1, 0, 0, 1, 0, c, 1, 1), V(-1, -1, 0, 0, 1, 0, c, 0, 1)};
        std::copy(std::begin(q), std::end(q), v);
        g_blendQuad->Unlock();
    }
    gfx::IDirect3DDevice9* d = device_;
    const SceneGuard scene(d);
    gfx::IDirect3DSurface9* saved = nullptr;
    d->GetRenderTarget(0, &saved);
    BeginBlend(d, b);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_BLENDFACTORALPHA);
    d->SetTextureStageState(1, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(1, gfx::D3DTSS_COLORARG2, gfx::D3DTA_CURRENT);
    // BLENDFACTORALPHA = f × texture + (1 − f) × current: stage 1 holds the to phase.
    for (int face = 0; face < 2; ++face) {
        // With b = 64 the weight is 64 / 255, so the target gets about a quarter of the to phase
        // and three quarters of the from phase.
        d->SetTexture(0, textures_[from * 2 + face]);
        d->SetTexture(1, textures_[to * 2 + face]);
        if (!DrawInto(d, face == 0 ? blendedSide_ : blendedTop_))
            break;
    }
    SetCloudAlphas(t.fromPhase, b);
    EndBlend(d, saved);
}

// The first call after Load starts the clock and returns 0. The unsigned subtraction stays right
// when the tick count wraps past 32 bits. One unit is 1200 ms, so 120 seconds give 100.
float CSky::CloudTime() {
    const uint32_t now = Now();
    if (!cloudClockStarted_) {
        cloudClockStarted_ = true;
        cloudClockStart_ = now;
    }
    return static_cast<float>(now - cloudClockStart_) / 1200.0f;
}

namespace {

void SetSnowStages(gfx::IDirect3DDevice9* d, float level) {
    // Expects a level from 0 to 1: 0.5 gives 127, and the factor 0x7F7F7F7F lets the snow picture
    // through at about half strength.
    const uint32_t f = static_cast<uint32_t>(static_cast<uint8_t>(level * 255.0f));
    d->SetRenderState(gfx::D3DRS_TEXTUREFACTOR, f * 0x01010101u);
    d->SetTextureStageState(1, gfx::D3DTSS_TEXCOORDINDEX, 0);
    for (gfx::DWORD s = 0; s < 2; ++s) {
        d->SetSamplerState(s, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
        d->SetSamplerState(s, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
    }
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    // The factor's alpha mixes stage 1's snow picture over the blended sky that stage 0 passes on.
    d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_BLENDFACTORALPHA);
    d->SetTextureStageState(1, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(1, gfx::D3DTSS_COLORARG2, gfx::D3DTA_CURRENT);
}

// Stage 1 has to be off again before the clouds, or they would be mixed with the snow picture too.
void EndSnowStages(gfx::IDirect3DDevice9* d) {
    d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
    d->SetTextureStageState(1, gfx::D3DTSS_TEXCOORDINDEX, 1);
    d->SetRenderState(gfx::D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    d->SetTexture(1, nullptr);
}

}  // namespace

// Draws from back to front with depth off, so the order alone decides what covers what: sides,
// top, big clouds, small clouds, then the flare. Does nothing before Load has made the box.
void CSky::Draw(int snowing, float snowLevel) {
    if (!device_ || !skyBox_)
        return;
    gfx::IDirect3DDevice9* d = device_;
    const SkyDeviceCaps caps = CurrentSkyCaps();
    d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&world_));
    d->SetRenderState(gfx::D3DRS_DITHERENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ZENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    // A hidden sky also skips the flares, and with them the update that turns the world's light
    // direction.
    if (CurrentMapProperties().skyHidden)
        return;

    d->SetRenderState(gfx::D3DRS_FOGCOLOR, CurrentFogColour());
    d->SetFVF(kSkyFvf);
    d->SetVertexShader(nullptr);
    skyBox_->Activate(0, 0, false);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_ANISOTROPIC);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_ANISOTROPIC);
    d->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);

    if (snowing) {
        SetSnowStages(d, snowLevel);
        // Phase 4 is the snow sky in kPhaseFiles.
        d->SetTexture(1, SideTexture(4));
    }
    d->SetTexture(0, blendedSide_);
    // The four sides share one texture, two triangles each.
    for (gfx::UINT first : {0u, 6u, 12u, 18u})
        d->DrawPrimitive(gfx::D3DPT_TRIANGLELIST, first, 2);
    // The top has its own snow picture, so stage 1 is set up afresh for it.
    if (snowing) {
        EndSnowStages(d);
        SetSnowStages(d, snowLevel);
        d->SetTexture(1, TopTexture(4));
    }
    d->SetTexture(0, blendedTop_);
    d->DrawPrimitive(gfx::D3DPT_TRIANGLELIST, 24, 2);
    if (snowing)
        EndSnowStages(d);

    // The clouds are projected with a far plane at 1000 whatever the view distance.
    gfx::D3DXMATRIX P;
    // The application's projection already fits at this distance. Otherwise one is built with a 45
    // degree field of view, as the clouds reach 900 units to each side and a nearer far plane
    // would cut them off. A back buffer height of 0 falls back to an aspect of 1.
    if (CurrentViewDistance() == 1000.0f) {
        P = caps.projection;
    } else {
        const float aspect = caps.backHeight ? static_cast<float>(caps.backWidth) /
                                                   static_cast<float>(caps.backHeight)
                                             : 1.0f;
        gfx::D3DXMatrixPerspectiveFovLH(&P, 0.7853982f, aspect, 3.25f, 1000.0f);
    }
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetVertexShader(shader_);
    const WorldFrameValues frame = CurrentWorldFrame();
    gfx::D3DXMATRIX wv, wvp, t;
    gfx::D3DXMatrixMultiply(&wv, &world_, &frame.view);
    gfx::D3DXMatrixMultiply(&wvp, &wv, &P);
    // Transposed so that each of the registers 0 to 3 holds a matrix column, the layout a shader
    // needs to transform with four dot products.
    gfx::D3DXMatrixTranspose(&t, &wvp);
    d->SetVertexShaderConstantF(0, reinterpret_cast<const float*>(&t), 4);

    float big = 0, small = 0;
    // With the shader the offset is a total since the clock started: after 120 seconds big is 1
    // and small 0.5. Without it the value is one frame's share, which AddToV adds to the vertices.
    // In both cases the small clouds drift at half the speed.
    if (caps.vertexShader) {
        big = CloudTime() / 100.0f;
        small = CloudTime() / 200.0f;
    } else {
        big = caps.elapsed / 50.0f;
        small = caps.elapsed / 100.0f;
    }
    SetCloudDrawStates(d);

    const int from = TimeOfDay().fromPhase;
    // SetCloudAlphas changes the big clouds only in these two phases, and in the others they are
    // not drawn at all.
    if ((from == TimePhase::kDay || from == TimePhase::kDawn) && bigClouds_) {
        const float c4[4] = {0, big, 0, 0};
        d->SetVertexShaderConstantF(4, c4, 1);
        bigClouds_->Activate(0, 0, false);
        if (!caps.vertexShader)
            AddToV(bigClouds_, big);
        d->SetTexture(0, bigCloudTexture_);
        // 24 triangles are the 72 vertices of the grid.
        d->DrawPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 24);
    }
    if (smallClouds_) {
        smallClouds_->Activate(0, 0, false);
        if (!caps.vertexShader)
            AddToV(smallClouds_, small);
        const float c4[4] = {0, small, 0, 0};
        d->SetVertexShaderConstantF(4, c4, 1);
        d->SetTexture(0, smallCloudTexture_);
        d->DrawPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 24);
    }

    // The light's point is measured from the local player, so there is no flare without one.
    if (LocalPlayer()) {
        OBJECT* camera = GameCamera();
        if (from == TimePhase::kNight)
            moon_->DrawMoonFlare(camera, caps.projection, caps.backWidth, caps.backHeight, 0);
        else
            sun_->DrawSunFlare(camera, caps.projection, caps.backWidth, caps.backHeight, 0);
    }

    RestoreStatesAfterSky(d, caps.savedZTest);
}

// Has to run before the device is reset. The vertex buffers are not touched here, and the emptied
// texture slots are filled again by RestoreDeviceObjects.
void CSky::ReleaseDeviceObjects() {
    rozu::ReleaseDeviceInterface(shader_, true);
    ReleaseTextures();
}

// Loads the shader and textures again on the device it is given, stopping with a message and 0 at
// the first failure. The shader is only needed where the device supports it.
int CSky::RestoreDeviceObjects(gfx::IDirect3DDevice9* device) {
    device_ = device;
    if (CurrentSkyCaps().vertexShader &&
        !CreateShader("RESTORE FAILED.(SKY ERROR) SHADER ASSEM",
                      "RESTORE FAILED.(SKY ERROR) SHADER CREATE"))
        return 0;
    const std::string folder = Folder();
    const std::string prefix = Prefix();
    for (const RestoreStep& step : kRestoreSteps) {
        std::string path;
        gfx::IDirect3DTexture9** slot = nullptr;
        // Slots below 10 index the texture table directly, and as in Load the snow pair ignores
        // the set's folder.
        if (step.slot < 10) {
            path = folder + (step.slot >= 8 ? "" : prefix) + kPhaseFiles[step.slot] + ".d2s";
            slot = &textures_[step.slot];
        } else if (step.slot == 10) {
            path = folder + "cloud_big.tga";
            slot = &bigCloudTexture_;
        } else {
            path = folder + "cloud_small.tga";
            slot = &smallCloudTexture_;
        }
        // Passes size 0, so unlike Load the restore does not ask for the skySize_ chosen from the
        // video memory.
        if (!LoadTexture(path, 0, slot)) {
            ShowBox(step.message);
            return 0;
        }
    }
    // The new targets hold no picture yet; the next time-of-day or light message draws the blend
    // into them.
    CreateBlendTargets(512, true);
    return 1;
}
