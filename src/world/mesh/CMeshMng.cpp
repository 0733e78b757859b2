/*
 * Holds the meshes of a loaded map in one array and draws them through fixed-size lists of
 * pointers into it. Load reads the mesh records and their links, creates the glow resources and,
 * if asked, a vertex shader shared by the meshes. Callers then fill the draw, candidate and
 * recolour lists. OnMessage drives the rest: drawing by pass, fading, recolouring in batches, glow
 * brightness by time of day, and dropping or rebuilding device objects. The lists own nothing, so
 * they must be emptied before the mesh array is freed.
 */
#include "world/mesh/CMeshMng.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/CDirectX.h"
#include "app/Startup.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "core/Texture.h"
#include "core/TextureFileLoader.h"
#include "core/VertexBuffer.h"
#include "core/VertexShaderFile.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "framework/ObjectLookup.h"
#include "framework/ObjectMessage.h"
#include "platform/gfx/DeviceValues.h"
#include "world/map/MapNumbers.h"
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

constexpr int kMeshManagerLayer = 3;

// While this is null, TerrainOverlayMode answers 0, which lets Render draw.
int (*g_overlayMode)() = nullptr;

// The cast is unchecked, so the pool code must belong to a pool of exactly this resource type.
// Without a registry the result is null, which callers have to test.
rozu::cResourcePool<rozu::cVertexBuffer>* VertexPool() {
    rozu::ResourcePoolRegistry* r = rozu::GetResourcePoolRegistry();
    return r ? static_cast<rozu::cResourcePool<rozu::cVertexBuffer>*>(
                   r->FindPool(rozu::kVertexBufferPoolCode))
             : nullptr;
}

rozu::cResourcePool<rozu::cTexture>* TexturePool() {
    rozu::ResourcePoolRegistry* r = rozu::GetResourcePoolRegistry();
    return r ? static_cast<rozu::cResourcePool<rozu::cTexture>*>(
                   r->FindPool(rozu::kTexturePool1Code))
             : nullptr;
}

// The quad of the glows in triangle-strip order.
void FillQuad(LightGlowVertex* v) {
    // Each row is x, y, u, v. Texture v runs downwards while y runs upwards, so the corner at y =
    // -2 gets v = 1 and the image stands upright. The colour starts as white with zero alpha;
    // SetQuadAlpha supplies the real alpha later.
    static constexpr float kCorners[4][4] = {
        {-2, -2, 0, 1}, {-2, 2, 0, 0}, {2, -2, 1, 1}, {2, 2, 1, 0}};
    for (int i = 0; i < 4; ++i)
        v[i] = LightGlowVertex{kCorners[i][0], kCorners[i][1], 0, 0, 0, -1, 0x00FFFFFFu, 0,
                               kCorners[i][2], kCorners[i][3]};
}

}  // namespace

// The position in this table is the slot in glowTextures_, so reordering the names changes which
// texture an index selects.
const char* const kGlowTextureNames[kGlowTextureCount] = {
    "PLTYPE_0.d2s",      "PLTYPE_1-01.d2s", "PLTYPE_1-02.d2s", "PLTYPE_1-03.d2s",
    "PLTYPE_1-04.d2s",   "PLTYPE_1-05.d2s", "PLTYPE_1-06.d2s", "PLTYPE_1-07.d2s",
    "PLTYPE_1-08.d2s",   "PLTYPE_2.d2s",    "PLTYPE_3.d2s"};

// Only the directory part is bounded by the 512-byte buffer; the name is appended to a std::string
// and is not cut. A null name yields the directory alone.
std::string MapDataFilePath(const char* name) {
    char path[512];
    std::snprintf(path, sizeof path, "%s\\datas\\ZURData\\", InstallRoot());
    return std::string(path) + (name ? name : "");
}

// Returns a reference to the one stored array, so a caller that writes through it changes what
// later callers read.
float (&PreGameEyePosition())[3] {
    static float eye[3] = {0, 0, 0};
    return eye;
}

// Non-zero makes LoadLightTexture keep a file's own size and format; zero halves both dimensions
// and uses a 16-bit format. A change affects only textures loaded afterwards.
int& TextureDetailSetting() {
    static int detail = 1;
    return detail;
}

void SetTerrainOverlayModeSource(TerrainOverlayModeSource source) {
    g_overlayMode = source;
}

TerrainOverlayModeSource GetTerrainOverlayModeSource() {
    return g_overlayMode;
}

int TerrainOverlayMode() {
    return g_overlayMode ? g_overlayMode() : 0;
}

// This scroll position persists between frames: DrawHeatHaze reads it for its first layer and then
// advances it by 0.2 per second. The second offset does the same for the other layer at 0.1 per
// second.
float& HeatHazeOffset1() {
    static float s = 0.5f;
    return s;
}
float& HeatHazeOffset2() {
    static float s = 0.5f;
    return s;
}

// Splits a frame into simulation steps. A frame of 2.5 steps gives k = 2 and so three full steps,
// rounding the time up; a frame shorter than one step gives k = 0 and a single step of the frame's
// own length. The count is capped at kMaxClothSteps, so a long stall cannot demand unbounded work.
ClothSteps ClothStepsFor(float frameSeconds) {
    const float q = frameSeconds / kClothStepSeconds;
    // The range is tested before the cast because converting an out-of-range float to int is
    // undefined. Negative values and NaN fall through to 0, huge ones to the cap.
    const int k = q >= 0.0f && q < 1.0e6f ? static_cast<int>(q) : (q >= 1.0e6f ? kMaxClothSteps : 0);
    ClothSteps s;
    s.step = k != 0 ? kClothStepSeconds : frameSeconds;
    s.count = std::min(k + 1, kMaxClothSteps);
    return s;
}

// Turns the blend f within a phase into two alphas. Evening rises with f and night falls from 255,
// so f = 0.25 gives 63 in the evening and 191 at night, with flicker values of 43 and 171. A
// terrainHeightOnly of 1 takes the falling formula in whatever phase. When it returns false, both
// outputs are left untouched.
bool GlowAlphaFor(int phase, float f, int terrainHeightOnly, int& normal, int& flicker) {
    int a = 0;
    if (terrainHeightOnly == 1 || (phase == TimePhase::kNight && f >= 0.0f))
        a = static_cast<int>(255.0f - 255.0f * f);
    else if (phase == TimePhase::kEvening)
        a = static_cast<int>(255.0f * f);
    else
        return false;
    // A blend outside 0 to 1 would leave the byte range. The flicker value has its own floor: a
    // normal alpha of 10 gives 0, not -10.
    a = std::clamp(a, 0, 255);
    normal = a;
    flicker = std::max(a - 20, 0);
    return true;
}

// Derives slopes from the first byte of each 4-byte source texel and writes two signed bytes per
// output texel. Left 200 and right 50 give (200 - 50) / 2 = 75. Halving keeps the extremes at -127
// and 127, so each slope fits a signed byte. Width and height must be non-zero, and both pitches
// are in bytes.
void ComputeBumpMap(const uint8_t* h, int w, int ht, int hp, uint8_t* out, int op) {
    auto at = [&](int x, int y) {
        // The remainder keeps the sign of the dividend in C++, so the width is added before the
        // second remainder: with w = 64, x = -1 becomes 63. Opposite edges are thus neighbours and
        // the result tiles without a seam.
        x = (x % w + w) % w;
        y = (y % ht + ht) % ht;
        return static_cast<int>(h[y * hp + x * 4]);
    };
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x) {
            const int du = (at(x - 1, y) - at(x + 1, y)) / 2;  // rounds toward zero
            const int dv = (at(x, y - 1) - at(x, y + 1)) / 2;
            // The horizontal slope goes first because V8U8 stores U in the low byte. A slope of
            // -75 is stored as the byte 181.
            out[y * op + x * 2] = static_cast<uint8_t>(static_cast<int8_t>(du));
            out[y * op + x * 2 + 1] = static_cast<uint8_t>(static_cast<int8_t>(dv));
        }
}

CMeshMng::CMeshMng() : OBJECT(false) {
    // FindMeshManager searches by this class id.
    classId = WorldClassId::kMeshManager;
    layer = kMeshManagerLayer;
}

CMeshMng::~CMeshMng() {
    // The lists go first because clearing them writes flags into the meshes, which the delete
    // below frees.
    ClearDrawLists();
    ClearRecolourList();
    delete[] meshes_;
    meshes_ = nullptr;
    meshCount_ = 0;
    rozu::ReleaseDeviceInterface(morphShader_);
    for (rozu::cVertexBuffer** quad : {&glowQuad_, &flickerQuad_}) {
        if (!*quad)
            continue;
        // Release returns the references that remain; a positive number means another holder still
        // exists, and it is reported. The slot is nulled either way.
        const int left = (*quad)->Release();
        if (left > 0)
            rozu::ReportNonZeroRelease(static_cast<uint32_t>(left));
        *quad = nullptr;
    }
    ReleaseGlowTextures();
    ReleaseHeatHaze();
}

// The pointer is into the mesh array, so it is good only until ReadRecords replaces that array or
// the manager is destroyed.
CMesh* CMeshMng::MeshAt(int32_t i) {
    return i >= 0 && i < meshCount_ ? &meshes_[i] : nullptr;
}

bool CMeshMng::Load(MapFileReader& file, gfx::IDirect3DDevice9* device, int vertexShaderFlag) {
    // The flag and the device are stored before the section is read because ReadRecords passes
    // them on to the meshes. The shader has to come after it, since CreateMorphShader hands the
    // shader to the meshes that exist by then.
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
    gfx::ID3DXBuffer* code = rozu::AssembleShaderFile(path);
    if (!code) {
        Show(kMorphShaderAssemblyFailed);
        return false;
    }
    // The previous shader is given up only once the new file has assembled, so a failed assembly
    // leaves it in place.
    rozu::ReleaseDeviceInterface(morphShader_);
    if (!rozu::CreateVertexShaderFromCode(device_, code, &morphShader_)) {
        Show(kMorphShaderCreationFailed);
        return false;
    }
    // Each mesh keeps its own copy of the pointer, so the copies must be renewed whenever the
    // shader is replaced.
    for (int32_t i = 0; i < meshCount_; ++i)
        meshes_[i].morphShader = morphShader_;
    return true;
}

bool CMeshMng::ReadSection(MapFileReader& file) {
    return ReadRecords(file) && CreateGlowResources();
}

// Reads, in file order, one light per phase, the mesh count, the mesh records and then one link
// entry per mesh. A failure returns at once and leaves what was read so far in place.
bool CMeshMng::ReadRecords(MapFileReader& file) {
    CRenderUnitMng* units = FindRenderUnitManager();
    if (!units)
        return false;
    for (int p = 0; p < mapformat::kPhaseCount; ++p) {
        mapformat::MeshPhaseLight light{};
        if (!file.Get(light))
            return false;
        PhaseLightColours()[p] = light.lightColour;
    }
    // The count is checked against the smallest space its records and link entries can take before
    // it sizes an allocation.
    int32_t count = 0;
    if (!file.Get(count) ||
        !file.Holds(count, sizeof(mapformat::MeshRecordHeader) + mapformat::kMinLinkEntryBytes))
        return false;
    // Pointers to meshes of the former array end here.
    delete[] meshes_;
    meshes_ = new CMesh[static_cast<size_t>(count)];
    meshCount_ = count;
    // The engine's device is preferred here, with the stored one as the fallback.
    gfx::IDirect3DDevice9* device = rozu::EngineDevice() ? rozu::EngineDevice() : device_;
    for (int32_t i = 0; i < count; ++i)
        if (!meshes_[i].Load(file, units, device, vertexShaderFlag_, this))
            return false;
    // Links refer to meshes by id and may name one that stands later in the file, so they are
    // resolved only after every mesh has loaded. An unknown id fails the whole read.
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
            // A mesh lasts at least as long as its longest link: 2 with links of 5 and 3 becomes
            // 5. Entries are handled in file order, so a linked mesh whose entry came earlier
            // already carries its raised duration.
            if (linked->duration > mesh->duration)
                mesh->duration = linked->duration;
        }
    }
    return true;
}

// A linear search in which the first match wins if an id occurs twice.
CMesh* CMeshMng::FindMesh(int32_t id) {
    for (int32_t i = 0; i < meshCount_; ++i)
        if (meshes_[i].meshId == id)
            return &meshes_[i];
    return nullptr;
}

// The search keeps each pointer in the list at most once, so repeated calls are harmless.
void CMeshMng::AddAlwaysVisible(CMesh* mesh) {
    if (std::find(alwaysVisible_.begin(), alwaysVisible_.end(), mesh) == alwaysVisible_.end())
        alwaysVisible_.push_back(mesh);
}

void CMeshMng::RemoveAlwaysVisible(CMesh* mesh) {
    alwaysVisible_.erase(std::remove(alwaysVisible_.begin(), alwaysVisible_.end(), mesh),
                         alwaysVisible_.end());
}

CMeshMng* FindMeshManager() {
    return FindFirstObjectOfClassAs<CMeshMng>(WorldClassId::kMeshManager);
}

// ---------------------------------------------------------------------------------------------
// Draw lists

void CMeshMng::RemoveAlwaysVisibleById(int32_t id) {
    // Removes only the first mesh with this id. Entries are tested for null because
    // AddAlwaysVisible accepts any pointer.
    auto it = std::find_if(alwaysVisible_.begin(), alwaysVisible_.end(),
                           [id](const CMesh* m) { return m && m->meshId == id; });
    if (it != alwaysVisible_.end())
        alwaysVisible_.erase(it);
}

bool CMeshMng::AddToDrawList(int list, CMesh* mesh) {
    // The list index is checked before it is used to read the count, so this order matters. False
    // means a bad index or a full list; duplicates are not looked for.
    if (list < 0 || list >= MeshDrawList::kCount || drawCounts_[list] >= kMeshDrawListCapacity)
        return false;
    drawLists_[list][drawCounts_[list]++] = mesh;
    return true;
}

bool CMeshMng::AddCandidate(CMesh* mesh) {
    if (candidateCount_ >= kMeshCandidateCapacity)
        return false;
    candidates_[candidateCount_++] = mesh;
    return true;
}

// StepRecolour works through this list in insertion order. The mesh's recolourListed flag is not
// set here, although ClearRecolourList resets it and ReleaseUnlistedColourBuffers relies on it.
bool CMeshMng::AddToRecolourList(CMesh* mesh) {
    if (recolourCount_ >= kMeshRecolourCapacity)
        return false;
    recolour_[recolourCount_++] = mesh;
    return true;
}

void CMeshMng::ClearDrawLists() {
    // The opaque list is handled before the see-through one, whose loop clears occluding. A mesh
    // still marked as occluding therefore keeps its faded alpha instead of jumping to 255.
    for (int i = 0; i < drawCounts_[MeshDrawList::kOpaque]; ++i)
        if (CMesh* m = drawLists_[MeshDrawList::kOpaque][i]) {
            m->collected = 0;
            if (!m->occluding)
                m->alpha = 255;
        }
    for (int i = 0; i < drawCounts_[MeshDrawList::kSeeThrough]; ++i)
        if (CMesh* m = drawLists_[MeshDrawList::kSeeThrough][i]) {
            m->collected = 0;
            m->occluding = 0;
        }
    for (int list : {MeshDrawList::kGlow, MeshDrawList::kCloth})
        for (int i = 0; i < drawCounts_[list]; ++i)
            if (CMesh* m = drawLists_[list][i])
                m->collected = 0;
    // Only the used entries can be non-null: clearing those empties the whole list.
    for (int list = 0; list < MeshDrawList::kCount; ++list) {
        std::fill(drawLists_[list], drawLists_[list] + drawCounts_[list], nullptr);
        drawCounts_[list] = 0;
    }
    std::fill(candidates_, candidates_ + candidateCount_, nullptr);
    candidateCount_ = 0;
}

void CMeshMng::ClearRecolourList() {
    for (int i = 0; i < recolourCount_; ++i)
        if (recolour_[i])
            recolour_[i]->recolourListed = 0;
    std::fill(recolour_, recolour_ + recolourCount_, nullptr);
    recolourCount_ = 0;
    // A cursor of 0 means idle, so StepRecolour(false) will not go on with a list that has been
    // emptied.
    recolourCursor_ = 0;
}

// Goes by the recolourListed flags alone, so these must be up to date before the call.
void CMeshMng::ReleaseUnlistedColourBuffers() {
    for (int32_t i = 0; i < meshCount_; ++i)
        if (!meshes_[i].recolourListed && meshes_[i].ColourBuffer())
            meshes_[i].ReleaseColourBuffer();
}

// Closes the gap and keeps the order: removing index 1 from A, B, C, D leaves A, C, D, null with a
// count of 3. The returned index is unchanged and now names the next entry, so a caller that is
// looping must not advance.
int CMeshMng::RemoveFromList(int i, CMesh** list, int& count) {
    if (i < 0 || i >= count || !list[i])
        return i;
    list[i] = nullptr;
    for (int k = i; k + 1 < count; ++k)
        list[k] = list[k + 1];
    list[count - 1] = nullptr;
    --count;
    return i;
}

void CMeshMng::HideRemovableMeshes() {
    for (int32_t i = 0; i < meshCount_; ++i) {
        CMesh& m = meshes_[i];
        // kFlagsRemovable is a mask, and all of its bits must be set for a mesh to count.
        if ((m.flags & kFlagsRemovable) != kFlagsRemovable)
            continue;
        m.kind = mapformat::kMeshSeeThrough;
        m.occluding = 1;
        AddToDrawList(MeshDrawList::kSeeThrough, &m);
    }
    CMesh** opaque = drawLists_[MeshDrawList::kOpaque];
    int& count = drawCounts_[MeshDrawList::kOpaque];
    // The index moves on only when an entry stays, because a removal shifts the next mesh into the
    // same place. The count is a reference and shrinks with the list.
    for (int i = 0; i < count && opaque[i];) {
        if ((opaque[i]->flags & kFlagsRemovable) == kFlagsRemovable)
            RemoveFromList(i, opaque, count);
        else
            ++i;
    }
}

// Spreads recolouring over several updates. A restart handles the first batch, and later calls
// continue from the cursor. If a batch were 10 and 25 meshes were listed, the cursor would go to
// 10, then 20, then 25 and back to 0.
void CMeshMng::StepRecolour(bool restart) {
    if (restart)
        recolourCursor_ = 0;
    else if (recolourCursor_ <= 0)
        return;
    for (int done = 0; done < kRecoloursPerStep && recolourCursor_ < recolourCount_; ++done) {
        CMesh* m = recolour_[recolourCursor_];
        if (!m)
            break;
        m->Recolour();
        ++recolourCursor_;
    }
    // A restart that finishes the list in one batch leaves the cursor at the end; the next plain
    // call then finds nothing to do and returns it to idle.
    if (!restart && recolourCursor_ >= recolourCount_)
        recolourCursor_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Messages and passes

intptr_t CMeshMng::OnMessage(int kind, intptr_t param, intptr_t) {
    // The result is 1 for every kind, handled or not. For a draw message the parameter is the pass
    // number; for a restored device it is the device pointer.
    switch (kind) {
        case ObjectMessageKind::kDraw:
            Render(static_cast<int>(param));
            break;
        case ObjectMessageKind::kUpdate:
            for (int i = 0; i < drawCounts_[MeshDrawList::kSeeThrough]; ++i)
                if (CMesh* m = drawLists_[MeshDrawList::kSeeThrough][i])
                    m->UpdateFade();
            StepRecolour(false);
            break;
        case MeshManagerMessage::kTimeOfDayStep:
            // A new time of day starts the recolouring from the top, even if an earlier run was
            // still under way.
            StepRecolour(true);
            UpdateLightAlpha();
            break;
        case ObjectMessageKind::kDeviceLost:
            InvalidateDeviceObjects();
            break;
        case ObjectMessageKind::kDeviceRestored:
            RestoreDeviceObjects(reinterpret_cast<gfx::IDirect3DDevice9*>(param));
            break;
        case MeshManagerMessage::kHideRemovable:
            HideRemovableMeshes();
            break;
        default:
            break;
    }
    return 1;
}

// Sets the common starting point for both passes, so that neither depends on what was drawn
// before. Render changes from here only what the second pass needs.
void CMeshMng::SetPassStates() {
    gfx::IDirect3DDevice9* d = device_;
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_SPECULARENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
    d->SetSamplerState(0, gfx::D3DSAMP_MIPMAPLODBIAS, 0);
    d->SetSamplerState(1, gfx::D3DSAMP_MIPMAPLODBIAS, 0);
    if (gfx::IDirect3DDevice9* app = rozu::EngineDevice())
        app->SetRenderState(gfx::D3DRS_DITHERENABLE, 1);
    d->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_LINEAR);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, minFilter_);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, magFilter_);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
    // With the greater-than test, only texels with an alpha of 128 or more are drawn, which cuts
    // out shapes without blending.
    d->SetRenderState(gfx::D3DRS_ALPHAREF, 0x7F);
    d->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATER);
}

// Pass 0 draws the opaque meshes and the cloth; any other pass draws the see-through meshes and
// then the glows. With no device, or in overlay mode 2, it returns before touching any state.
void CMeshMng::Render(int pass) {
    if (!device_ || TerrainOverlayMode() == 2)
        return;
    SetPassStates();
    gfx::IDirect3DDevice9* d = device_;
    const float seconds = CurrentWorldFrame().frameSeconds;
    if (pass == 0) {
        for (int i = 0; i < drawCounts_[MeshDrawList::kOpaque]; ++i)
            if (CMesh* m = drawLists_[MeshDrawList::kOpaque][i])
                m->Draw();
        const ClothSteps steps = ClothStepsFor(seconds);
        for (int i = 0; i < drawCounts_[MeshDrawList::kCloth]; ++i) {
            CMesh* m = drawLists_[MeshDrawList::kCloth][i];
            if (!m || !m->clothFlag)
                continue;
            // All steps run before the vertices are updated, so the vertex update happens once per
            // frame however many steps there are.
            for (int s = 0; s < steps.count; ++s)
                m->clothFlag->Simulate(steps.step);
            m->clothFlag->UpdateVertices();
            m->clothFlag->Draw(m->world);
        }
    } else {
        d->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
        d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
        d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
        d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
        // Alpha becomes texture alpha times the constant texture factor, so one value can fade a
        // whole mesh.
        d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
        d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_TFACTOR);
        d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
        // The threshold is lower than for opaque meshes because fading scales alpha down: a solid
        // texel at a factor of 64 passes a limit of 31 but would vanish at 127.
        d->SetRenderState(gfx::D3DRS_ALPHAREF, 0x1F);
        d->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATER);
        d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
        for (int i = 0; i < drawCounts_[MeshDrawList::kSeeThrough]; ++i)
            if (CMesh* m = drawLists_[MeshDrawList::kSeeThrough][i])
                m->Draw();
        d->SetRenderState(gfx::D3DRS_FOGENABLE, 1);
        d->SetFVF(kLightGlowFvf);
        // Glows are added to the picture. They do not write depth, so overlapping quads do not cut
        // into each other, and with additive blending their order does not matter.
        d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
        d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
        d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
        d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
        d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
        // Alpha now comes from the vertex colour, which is where SetQuadAlpha stores the
        // time-of-day brightness.
        d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_DIFFUSE);
        d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
        // The view's rotation undone: the glow quads face the camera.
        gfx::D3DXMATRIX r;
        const gfx::D3DXMATRIX view = CurrentWorldFrame().view;
        gfx::D3DXMatrixTranspose(&r, &view);
        // Transposing inverts only a rotation. The view's translation ends up in the fourth
        // column, so it is cleared to leave a pure rotation.
        r._14 = r._24 = r._34 = 0.0f;
        r._41 = r._42 = r._43 = 0.0f;
        r._44 = 1.0f;
        const float distance = CurrentViewDistance();
        d->SetRenderState(gfx::D3DRS_FOGCOLOR, CurrentFogColour());
        // Render states take integers, so the floats are passed as their bit patterns. At a view
        // distance of 1000 the fog runs from 850 to 950.
        d->SetRenderState(gfx::D3DRS_FOGSTART, gfx::FloatBits(distance * 0.85f));
        d->SetRenderState(gfx::D3DRS_FOGEND, gfx::FloatBits(distance * 0.95f));
        d->SetRenderState(gfx::D3DRS_FOGVERTEXMODE, gfx::D3DFOG_LINEAR);
        if (!heatHaze_) {
            DrawGlows(r);
        } else {
            // With the heat haze loaded, glows and haze are skipped while the starting phase is
            // day, except on maps 23001 to 24000, which show them at any hour. Without it, the
            // glows are drawn in every phase.
            const int map = GetMapNumber();
            if (TimeOfDay().fromPhase != TimePhase::kDay || (map >= 23001 && map <= 24000)) {
                DrawGlows(r);
                DrawHeatHaze(r, seconds);
            }
        }
    }
    // Puts back the depth writes and alpha test values of the opaque setup. Blending is not
    // switched off here; the next SetPassStates does that.
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    d->SetRenderState(gfx::D3DRS_ALPHAREF, 0x7F);
    d->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATER);
}

void CMeshMng::DrawGlows(const gfx::D3DXMATRIX& r) {
    // Meshes of light type 1 are left to DrawHeatHaze when its resources exist, and otherwise get
    // the ordinary billboard.
    const bool skipFire = heatHaze_ != 0;
    for (int i = 0; i < drawCounts_[MeshDrawList::kGlow]; ++i) {
        CMesh* m = drawLists_[MeshDrawList::kGlow][i];
        if (m && !(skipFire && m->lightType == 1))
            m->DrawLightBillboard(r);
    }
}

// Stage 0 reads the slope map and shifts the coordinates at which stage 1 samples the fire
// texture. The layer is drawn twice at different scroll speeds, so the ripples do not move in
// step. The states changed here must be put back at the end, since ordinary drawing expects a
// single modulating stage.
void CMeshMng::DrawHeatHaze(const gfx::D3DXMATRIX& r, float seconds) {
    gfx::IDirect3DDevice9* d = device_;
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_BUMPENVMAP);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_CURRENT);
    // The matrix scales the shift: a stored slope of 75 reads as about 0.59 and moves the fire
    // coordinate by about 0.12.
    d->SetTextureStageState(0, gfx::D3DTSS_BUMPENVMAT00, gfx::FloatBits(0.2f));
    d->SetTextureStageState(0, gfx::D3DTSS_BUMPENVMAT01, gfx::FloatBits(0.0f));
    d->SetTextureStageState(0, gfx::D3DTSS_BUMPENVMAT10, gfx::FloatBits(0.0f));
    d->SetTextureStageState(0, gfx::D3DTSS_BUMPENVMAT11, gfx::FloatBits(0.2f));
    d->SetTextureStageState(0, gfx::D3DTSS_BUMPENVLSCALE, gfx::FloatBits(1.0f));
    d->SetTextureStageState(0, gfx::D3DTSS_BUMPENVLOFFSET, gfx::FloatBits(0.0f));
    d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(1, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(1, gfx::D3DTSS_COLORARG2, gfx::D3DTA_CURRENT);
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_ONE);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
    d->SetTextureStageState(0, gfx::D3DTSS_TEXTURETRANSFORMFLAGS, gfx::D3DTTFF_COUNT2);
    // Stage 0 takes its coordinates from the position in camera space, while stage 1 uses the
    // quad's own. The distortion pattern therefore does not stick to each quad.
    d->SetTextureStageState(0, gfx::D3DTSS_TEXCOORDINDEX, gfx::D3DTSS_TCI_CAMERASPACEPOSITION);
    d->SetTextureStageState(1, gfx::D3DTSS_TEXCOORDINDEX, 0);
    if (glowQuad_)
        glowQuad_->Activate(0, 0, false);
    if (bumpMap_)
        d->SetTexture(0, bumpMap_);
    if (fireTexture_)
        d->SetTexture(1, fireTexture_);
    for (float* offset : {&HeatHazeOffset1(), &HeatHazeOffset2()}) {
        // Maps camera space to u = 0.02x + 0.5 and v = -0.02y + offset: x = 10, y = 5 and an
        // offset of 0.5 give (0.7, 0.4). The offset advances after the matrix is built, so the
        // change shows in the next frame.
        gfx::D3DXMATRIX t(0.02f, 0, 0, 0, 0, -0.02f, 0, 0, 0, 0, 1, 0, 0.5f, *offset, 0, 1);
        d->SetTransform(gfx::D3DTS_TEXTURE0, gfx::AsDeviceMatrix(t));
        *offset += seconds * (offset == &HeatHazeOffset1() ? 0.2f : 0.1f);
        for (int i = 0; i < drawCounts_[MeshDrawList::kGlow]; ++i) {
            CMesh* m = drawLists_[MeshDrawList::kGlow][i];
            if (m && m->lightType == 1)
                m->DrawFireOverlay(r);
        }
    }
    gfx::D3DXMATRIX identity;
    gfx::D3DXMatrixIdentity(&identity);
    d->SetTransform(gfx::D3DTS_TEXTURE0, gfx::AsDeviceMatrix(identity));
    // A bound texture is referenced by the device, so both stages are unbound to let the textures
    // be freed later.
    d->SetTexture(0, nullptr);
    d->SetTexture(1, nullptr);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
    d->SetTextureStageState(0, gfx::D3DTSS_TEXTURETRANSFORMFLAGS, gfx::D3DTTFF_DISABLE);
    d->SetTextureStageState(0, gfx::D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(1, gfx::D3DTSS_TEXCOORDINDEX, 1);
}

// ---------------------------------------------------------------------------------------------
// Glow resources

void CMeshMng::SetQuadAlpha(rozu::cVertexBuffer* quad, int alpha) {
    if (!quad)
        return;
    auto* v = static_cast<LightGlowVertex*>(quad->Lock(rozu::kLockModeWrite, 0, 0));
    if (!v)
        return;
    // The vertices are built locally and copied over whole, so the locked memory is only written
    // and never read. An alpha of 191 gives the colour 0xBFFFFFFF.
    LightGlowVertex q[4];
    FillQuad(q);
    for (LightGlowVertex& x : q)
        x.diffuse = (static_cast<uint32_t>(alpha & 0xFF) << 24) | 0xFFFFFFu;
    std::memcpy(v, q, sizeof q);
    quad->Unlock();
}

void CMeshMng::UpdateLightAlpha() {
    int normal = 0, flicker = 0;
    const TimeOfDayState& tod = TimeOfDay();
    // When the phase has no glow formula, the quads keep their last alpha.
    if (!GlowAlphaFor(tod.fromPhase, tod.blend, CurrentMapProperties().terrainHeightOnly, normal,
                      flicker))
        return;
    glowAlpha_ = normal;
    flickerAlpha_ = flicker;
    SetQuadAlpha(glowQuad_, normal);
    SetQuadAlpha(flickerQuad_, flicker);
}

bool CMeshMng::CreateGlowQuads() {
    auto* pool = VertexPool();
    if (!pool)
        return false;
    LightGlowVertex q[4];
    FillQuad(q);
    struct {
        rozu::cVertexBuffer** slot;
        const char* name;
    } quads[] = {{&glowQuad_, "m_BillBoardVBMeshMng"}, {&flickerQuad_, "m_SkipBillBoardVBMeshMng"}};
    for (auto& quad : quads) {
        // A quad that already exists is kept, so a call after a partial failure creates only what
        // is absent.
        if (*quad.slot)
            continue;
        rozu::cVertexBuffer* vb = pool->CreateResource(quad.name);
        if (!vb)
            return false;
        // The slot is filled only after creation succeeds; a failed buffer is released and its
        // slot stays null.
        if (!vb->Create(4, sizeof(LightGlowVertex), 0, kLightGlowFvf, q)) {
            vb->Release();
            return false;
        }
        *quad.slot = vb;
    }
    return true;
}

// Reuses a pooled texture when it has a device texture behind it; an entry without one is released
// and created afresh. The file's image info is read first because the load parameters depend on
// its size and format.
rozu::cTexture* CMeshMng::LoadLightTexture(const char* name) {
    if (!name || !*name)
        return nullptr;
    const std::string path = MapDataFilePath(name);
    rozu::ImageInfo info{};
    if (rozu::GetTextureFileLoader().GetImageInfoFromFile(path.c_str(), &info) != gfx::D3D_OK)
        return nullptr;
    auto* pool = TexturePool();
    if (!pool)
        return nullptr;
    rozu::cTexture* tex = pool->FindResource(path);
    if (tex && tex->GetD3DTexture())
        return tex;
    if (tex)
        tex->Release();
    tex = pool->CreateResource(path);
    if (!tex)
        return nullptr;
    const gfx::D3DPOOL where = gfx::D3DPOOL_MANAGED;
    // With detail off, a 256 by 128 image loads as 128 by 64 with five bits per colour and one bit
    // of alpha.
    if (TextureDetailSetting())
        tex->SetLoadParams(info.width, info.height, info.mipLevels, 0, info.format, 0, 0x70004,
                           0x70004, where);
    else
        tex->SetLoadParams(info.width / 2, info.height / 2, info.mipLevels, 0,
                           gfx::D3DFMT_A1R5G5B5, 0, 0x70004, 0x70004, where);
    if (!tex->Load(nullptr)) {
        tex->Release();
        return nullptr;
    }
    return tex;
}

// Fills only empty slots and stops at the first failure, keeping the textures loaded before it.
bool CMeshMng::LoadGlowTextures() {
    for (int i = 0; i < kGlowTextureCount; ++i) {
        if (glowTextures_[i])
            continue;
        glowTextures_[i] = LoadLightTexture(kGlowTextureNames[i]);
        if (!glowTextures_[i])
            return false;
    }
    return true;
}

void CMeshMng::ReleaseGlowTextures() {
    for (rozu::cTexture*& t : glowTextures_) {
        if (t)
            t->Release();
        // The null marks the slot as empty, which is what makes LoadGlowTextures load it again.
        t = nullptr;
    }
}

void CMeshMng::ReleaseHeatHaze() {
    rozu::ReleaseDeviceInterface(bumpMap_);
    rozu::ReleaseDeviceInterface(heightMap_);
    rozu::ReleaseDeviceInterface(fireTexture_);
    // Zero sends Render and DrawGlows back to plain billboards for all lights.
    heatHaze_ = 0;
}

// The haze is optional: each failure just leaves heatHaze_ at 0, and CreateGlowResources still
// succeeds.
void CMeshMng::LoadHeatHaze() {
    ReleaseHeatHaze();
    gfx::IDirect3DDevice9* device = device_ ? device_ : rozu::EngineDevice();
    if (!device)
        return;
    rozu::TextureLoadParams p;
    p.mipLevels = 1;
    p.pool = gfx::D3DPOOL_MANAGED;
    p.colorKey = 0xFF000000u;
    rozu::TextureFileLoader& files = rozu::GetTextureFileLoader();
    const std::string fire = MapDataFilePath(kFireTextureName);
    const std::string bump = MapDataFilePath(kHeightMapName);
    if (gfx::Failed(files.CreateTextureFromFile(device, fire.c_str(), p, nullptr, nullptr,
                                                &fireTexture_)))
        fireTexture_ = nullptr;
    if (gfx::Failed(files.CreateTextureFromFile(device, bump.c_str(), p, nullptr, nullptr,
                                                &heightMap_)))
        heightMap_ = nullptr;
    // BuildBumpMap reads the height map, so it runs only after both files have loaded.
    heatHaze_ = fireTexture_ && heightMap_ && BuildBumpMap() ? 1 : 0;
}

bool CMeshMng::CreateGlowResources() {
    if (!CreateGlowQuads() || !LoadGlowTextures())
        return false;
    LoadHeatHaze();
    return true;
}

// Converts the height map into a slope map of the same size with a single level. It can succeed
// with a flat map, in which case the fire is drawn undistorted.
bool CMeshMng::BuildBumpMap() {
    rozu::ReleaseDeviceInterface(bumpMap_);
    gfx::IDirect3DDevice9* device = device_ ? device_ : rozu::EngineDevice();
    if (!heightMap_ || !device)
        return false;
    gfx::D3DSURFACE_DESC desc{};
    if (gfx::Failed(heightMap_->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0)
        return false;
    if (gfx::Failed(device->CreateTexture(desc.Width, desc.Height, 1, 0, gfx::D3DFMT_V8U8,
                                          gfx::D3DPOOL_MANAGED, &bumpMap_, nullptr)) ||
        !bumpMap_) {
        bumpMap_ = nullptr;
        return false;
    }
    gfx::D3DLOCKED_RECT src{}, dst{};
    if (gfx::Failed(heightMap_->LockRect(0, &src, nullptr, 0)))
        return false;
    if (gfx::Failed(bumpMap_->LockRect(0, &dst, nullptr, 0))) {
        // The height map is already locked at this point and has to be unlocked before giving up.
        heightMap_->UnlockRect(0);
        return false;
    }
    // The height is the first byte of each 4-byte texel: a narrower format has none to read.
    const bool wide = gfx::FormatBits(desc.Format) == 32;
    // Other formats get zero slopes, two bytes per texel, cleared row by row because the pitch may
    // exceed the visible width.
    if (wide)
        ComputeBumpMap(static_cast<const uint8_t*>(src.pBits), static_cast<int>(desc.Width),
                       static_cast<int>(desc.Height), src.Pitch, static_cast<uint8_t*>(dst.pBits),
                       dst.Pitch);
    else
        for (gfx::UINT y = 0; y < desc.Height; ++y)
            std::memset(static_cast<uint8_t*>(dst.pBits) + y * dst.Pitch, 0, desc.Width * 2);
    bumpMap_->UnlockRect(0);
    heightMap_->UnlockRect(0);
    return true;
}

// Drops the shader, the meshes' colour buffers and the glow textures. The meshes' shader copies
// are nulled too, as they would otherwise outlive the reference released above. The quads and the
// haze textures are kept.
void CMeshMng::InvalidateDeviceObjects() {
    rozu::ReleaseDeviceInterface(morphShader_);
    for (int32_t i = 0; i < meshCount_; ++i) {
        meshes_[i].ReleaseColourBuffer();
        meshes_[i].morphShader = nullptr;
    }
    ReleaseGlowTextures();
}

void CMeshMng::RestoreDeviceObjects(gfx::IDirect3DDevice9* device) {
    // A null device keeps the current one. This comes first because the meshes and
    // CreateMorphShader below take device_.
    if (device)
        device_ = device;
    for (int32_t i = 0; i < meshCount_; ++i)
        meshes_[i].device = device_;
    // The same shader file as the load: a reset keeps the morph shader and the glows.
    if (vertexShaderFlag_ && !CreateMorphShader())
        return;
    // Refills the slots emptied by InvalidateDeviceObjects. LoadHeatHaze releases its own textures
    // before loading, so running it again does not leak the old ones.
    LoadGlowTextures();
    LoadHeatHaze();
}
