/*
 * Draws one character's shadow onto the ground per call. RenderObjectToTexture renders the model
 * in flat grey from a light camera into the silhouette texture, blurs it by the glow effect or by
 * fixed-function copies, writes the blur back, and multiplies the result into the terrain cells
 * nearby. One ShadowState holds the targets, which are made when first needed and reused for each
 * character in turn. Model, character and terrain work goes through Shadows(), which forwards to
 * three installable parts. The caller's device scene must be open: it is ended for the target
 * switches and begun again for the ground.
 */
#include "app/RenderObjectToTexture.h"

#include <cmath>
#include <cstring>

#include "app/CDirectX.h"
#include "app/GlowPostProcess.h"
#include "core/EngineContext.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/OptionsRecord.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/Effect.h"
#include "platform/gfx/d3dx/RenderToSurface.h"

namespace gfx = platform::gfx;

namespace {

// The silhouette is drawn over white, so the projected texture darkens only under the character
// (it is multiplied into the ground).
constexpr gfx::D3DCOLOR kShadowClearColor = 0xFFFFFFFF;
constexpr gfx::D3DCOLOR kShaderShadowGrey = 0xFF7D7D7D;
// Lighter than the shader grey because the fixed-function blur multiplies eight copies: 220/255 is
// about 0.86, and its eighth power about 0.31.
constexpr gfx::D3DCOLOR kFixedShadowGrey = 0xFFDCDCDC;
constexpr gfx::DWORD kProjectedTextureCap = gfx::D3DPTEXTURECAPS_PROJECTED;
// With a unit light direction the eye stands 250 from the aim point, so the model's depth falls
// between the near and far planes below.
constexpr float kLightDistance = 250.0f;
// RenderObjectToTexture replaces both scale terms of this projection, so the angle does not decide
// the size of the figure.
constexpr float kShadowFov = 3.14159265358979f / 4.0f;
constexpr float kShadowNear = 1.0f, kShadowFar = 1000.0f;
constexpr float kShadowFill = 0.98f, kShadowExtentScale = 0.33f;
constexpr gfx::DWORD kShadowAlphaRef = 127;
constexpr gfx::UINT kShadowBlurPass = 1;  // the glow effect's box blur
constexpr gfx::DWORD kTerrainFvf = gfx::D3DFVF_XYZ | gfx::D3DFVF_NORMAL | gfx::D3DFVF_DIFFUSE |
                                   gfx::D3DFVF_SPECULAR | gfx::D3DFVF_TEX2;
constexpr gfx::DWORD kOneSetFvf = gfx::D3DFVF_XYZ | gfx::D3DFVF_NORMAL | gfx::D3DFVF_DIFFUSE |
                                  gfx::D3DFVF_SPECULAR | gfx::D3DFVF_TEX1;

// The cell probes around a character: p, then toward -x/+z.
constexpr float kCellProbeShift[3] = {5.0f, 0.0f, -5.0f};
// For a character at x 100, z 100 the shift gives (105, 95), and the other probes are (90, 110),
// (105, 110) and (90, 95): the corners of a 15-unit square around it.
constexpr float kCellProbes[3][3] = {{-15, 0, 15}, {0, 0, 15}, {-15, 0, 0}};

// Positions are already in pixels, so the view and projection matrices do not touch them. The
// field order has to match kShadowQuadFvf.
struct ShadowVertex {
    float x, y, z, rhw;
    float u, v;
};
constexpr gfx::DWORD kShadowQuadFvf = gfx::D3DFVF_XYZRHW | gfx::D3DFVF_TEX1;

// A position followed by four two-float coordinate sets, 44 bytes in all; the layout must match
// kEffectQuadFvf.
struct EffectVertex {
    float x, y, z;
    float uv[4][2];
};
constexpr gfx::DWORD kEffectQuadFvf = gfx::D3DFVF_XYZ | gfx::D3DFVF_TEX4;

// The surface is level 0 of the texture, and the renderer opens scenes on it. A set is usable only
// with all three; ReleaseSet gives them up, as there is no destructor.
struct TargetSet {
    gfx::IDirect3DTexture9* texture = nullptr;
    gfx::ID3DXRenderToSurface* renderer = nullptr;
    gfx::IDirect3DSurface9* surface = nullptr;
};

struct ShadowState {
    // Cleared when the silhouette texture cannot be made; ReleaseAll leaves it alone, so the
    // refusal outlasts a release.
    int32_t enabled = 1;
    // True only after every target of the chosen path was made.
    bool created = false;
    TargetSet silhouette;
    TargetSet shaderBlur[2];  // 64 x 64, with the pixel-shader flag
    TargetSet fixedBlur;      // 256 x 256, without it
    // Kept with its serial and slot, because an address alone could later belong to another
    // object.
    OBJECT* terrain = nullptr;
    uint64_t terrainSerial = 0;
    int terrainSlot = -1;
};

ShadowState& State() {
    static ShadowState s;
    return s;
}

ShadowLinks& DefaultLinks() {
    static ShadowLinks links;
    return links;
}
// The three parts are not owned: whoever installs one keeps it alive until it is replaced or set
// to null, which brings the default back.
ShadowLinks* g_character = nullptr;
ShadowLinks* g_model = nullptr;
ShadowLinks* g_world = nullptr;

ShadowLinks& Part(ShadowLinks* p) {
    return p ? *p : DefaultLinks();
}
ShadowLinks& Characters() {
    return Part(ShadowCharacterPart());
}
ShadowLinks& Models() {
    return Part(ShadowModelPart());
}
ShadowLinks& World() {
    return Part(ShadowWorldPart());
}

// Sends each operation to its owner's part.
class RoutedShadowLinks : public ShadowLinks {
public:
    // Each operation looks its part up afresh, so installing or clearing one takes effect at once,
    // even for a caller holding the Shadows() reference.
    int ModelKind(OBJECT& c) override { return Characters().ModelKind(c); }
    ShadowModel* ModelInstance(OBJECT& c) override { return Characters().ModelInstance(c); }
    gfx::D3DXVECTOR3 CharacterPosition(OBJECT& c) override {
        return Characters().CharacterPosition(c);
    }
    ShadowModelFrame ModelFrame(ShadowModel& m) override { return Models().ModelFrame(m); }
    gfx::D3DXMATRIX RootBoneMatrix(ShadowModel& m) override { return Models().RootBoneMatrix(m); }
    void SetRootBoneMatrix(ShadowModel& m, const gfx::D3DXMATRIX& x) override {
        Models().SetRootBoneMatrix(m, x);
    }
    void PutRootBoneAtBase(ShadowModel& m) override { Models().PutRootBoneAtBase(m); }
    void ClearAnimationWords(ShadowModel& m) override { Models().ClearAnimationWords(m); }
    void DrawBodyParts(ShadowModel& m) override { Models().DrawBodyParts(m); }
    void DrawWeaponAddOn(ShadowModel& m) override { Models().DrawWeaponAddOn(m); }
    void UpdateBoneMatrices(ShadowModel& m) override { Models().UpdateBoneMatrices(m); }
    void UpdateAddOnMatrices(ShadowModel& m) override { Models().UpdateAddOnMatrices(m); }
    bool CellAt(OBJECT& t, const gfx::D3DXVECTOR3& p, TerrainCell* c) override {
        return World().CellAt(t, p, c);
    }
    bool CellHidden(OBJECT& t, const TerrainCell& c) override { return World().CellHidden(t, c); }
    void DrawCellStrip(OBJECT& t, const TerrainCell& c) override { World().DrawCellStrip(t, c); }
    gfx::D3DXVECTOR3 LightDirection() override { return World().LightDirection(); }
};

void ReleaseSet(TargetSet& t) {
    // The surface was obtained from the texture, so its reference is given up first.
    rozu::ReleaseDeviceInterface(t.surface, /*quiet=*/true);
    rozu::ReleaseDeviceInterface(t.texture);
    rozu::ReleaseDeviceInterface(t.renderer);
}

void ReleaseAll(ShadowState& s) {
    ReleaseSet(s.silhouette);
    ReleaseSet(s.shaderBlur[0]);
    ReleaseSet(s.shaderBlur[1]);
    ReleaseSet(s.fixedBlur);
    // Makes the next shadow draw create the targets again.
    s.created = false;
}

// Expects an empty set, since the pointers are overwritten without a release. A failure leaves the
// partly made set for the caller to release.
bool MakeSet(gfx::IDirect3DDevice9* d, uint32_t size, gfx::D3DFORMAT format, gfx::D3DFORMAT depth,
             TargetSet& t) {
    if (gfx::Failed(gfx::D3DXCreateRenderToSurface(d, size, size, format, 1, depth, &t.renderer)))
        t.renderer = nullptr;
    if (gfx::Failed(d->CreateTexture(size, size, 1, gfx::D3DUSAGE_RENDERTARGET, format,
                                     gfx::D3DPOOL_DEFAULT, &t.texture, nullptr)))
        t.texture = nullptr;
    if (t.texture && gfx::Failed(t.texture->GetSurfaceLevel(0, &t.surface)))
        t.surface = nullptr;
    return t.renderer && t.texture && t.surface;
}

// The silhouette first: without it there are no shadows for the rest of the process. Any
// other missing target releases what was made, and the next call tries again.
bool CreateTargets(CDirectX& app, ShadowState& s) {
    gfx::IDirect3DDevice9* d = app.Device();
    TargetSet& sil = s.silhouette;
    if (gfx::Failed(gfx::D3DXCreateRenderToSurface(d, kSilhouetteSize, kSilhouetteSize,
                                                   gfx::D3DFMT_R5G6B5, 1, gfx::D3DFMT_D16,
                                                   &sil.renderer)))
        sil.renderer = nullptr;
    // This failure alone switches shadows off for good; a missing renderer or surface only makes
    // ok false and is retried.
    if (gfx::Failed(d->CreateTexture(kSilhouetteSize, kSilhouetteSize, 1,
                                     gfx::D3DUSAGE_RENDERTARGET, gfx::D3DFMT_R5G6B5,
                                     gfx::D3DPOOL_DEFAULT, &sil.texture, nullptr))) {
        sil.texture = nullptr;
        s.enabled = 0;
        ReleaseAll(s);
        return false;
    }
    bool ok = sil.renderer && gfx::Succeeded(sil.texture->GetSurfaceLevel(0, &sil.surface));
    // Only the chosen blur path's targets are made: two small ones for the shader, or one of
    // silhouette size without it.
    if (app.pixelShader11) {
        // MakeSet stands left of ok, so it runs even after an earlier failure, and that failure is
        // still remembered.
        ok =
            MakeSet(d, kShaderBlurSize, gfx::D3DFMT_X8R8G8B8, gfx::D3DFMT_D24S8, s.shaderBlur[0]) &&
            ok;
        ok =
            MakeSet(d, kShaderBlurSize, gfx::D3DFMT_X8R8G8B8, gfx::D3DFMT_D24S8, s.shaderBlur[1]) &&
            ok;
    } else {
        ok =
            MakeSet(d, kSilhouetteSize, gfx::D3DFMT_X8R8G8B8, gfx::D3DFMT_D24S8, s.fixedBlur) && ok;
    }
    if (!ok) {
        ReleaseAll(s);
        return false;
    }
    s.created = true;
    return true;
}

// The terrain object is looked up once and kept while it lives; a new map's terrain replaces it.
OBJECT* CurrentTerrain(ShadowState& s) {
    // The slot is compared first, so Serial is called only on an object still in the table. The
    // serial then tells a new object at the same address and slot from the old one.
    if (s.terrain && ObjectAt(s.terrainSlot) == s.terrain && s.terrain->Serial() == s.terrainSerial)
        return s.terrain;
    // When no terrain is found the cache stays null and the next call searches again.
    s.terrain = FindFirstObjectOfClass(ObjectClassId::kTerrain);
    s.terrainSerial = s.terrain ? s.terrain->Serial() : 0;
    s.terrainSlot = s.terrain ? s.terrain->slotIndex : -1;
    return s.terrain;
}

bool CastsShadow(int32_t classId) {
    return classId == ObjectClassId::kNpc || classId == ObjectClassId::kPet ||
           classId == ObjectClassId::kPlayerCharacter;
}

float ExtentScale(float extent) {
    // A model without an extent keeps the plain perspective rather than an infinite scale.
    if (!(extent > 0.0f))
        return 1.0f;
    // A larger figure gets a smaller scale, so it still fits the texture: extent 0.5 gives 0.98 /
    // 0.5 * 0.33, about 0.65, and extent 1 half of that.
    return kShadowFill / extent * kShadowExtentScale;
}

void SetMatrix(gfx::IDirect3DDevice9* d, gfx::D3DTRANSFORMSTATETYPE slot,
               const gfx::D3DXMATRIX& m) {
    // The two matrix types hold the same sixteen floats in the same order, so a plain copy
    // converts one to the other.
    gfx::D3DMATRIX out;
    std::memcpy(&out.m[0][0], &m.m[0][0], sizeof out.m);
    d->SetTransform(slot, &out);
}

// Stretches the whole texture over the pixel rectangle. The strip runs bottom left, top left,
// bottom right, top right, with y growing downwards.
void DrawQuad(gfx::IDirect3DDevice9* d, float x0, float y0, float x1, float y1) {
    ShadowVertex q[4] = {
        {x0, y1, 0, 1, 0, 1}, {x0, y0, 0, 1, 0, 0}, {x1, y1, 0, 1, 1, 1}, {x1, y0, 0, 1, 1, 0}};
    d->SetFVF(kShadowQuadFvf);
    d->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, q, sizeof(ShadowVertex));
}

// The result is source times zero plus target times source, which is their product. White leaves
// the target as it is; a grey of 0.5 halves it.
void MultiplyBlend(gfx::IDirect3DDevice9* d) {
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_ZERO);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_SRCCOLOR);
}

// Takes colour and alpha from the texture alone, so vertex colours and the texture factor have no
// part in the result.
void StageSelectsTexture(gfx::IDirect3DDevice9* d) {
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
}

// Three box-blur passes of the glow effect at 64 x 64: silhouette -> first -> second -> first.
gfx::IDirect3DTexture9* BlurWithEffect(gfx::IDirect3DDevice9* d, gfx::ID3DXEffect* e,
                                       ShadowState& s) {
    // One texel of the 64-wide target, 0.015625. The four coordinate sets lie one texel apart, so
    // a pass can read a 2 x 2 block: the top right corner's last set is (1.015625, 0.015625).
    const float t = 1.0f / float(kShaderBlurSize);
    const float pos[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const float base[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float offs[4][2] = {{0, 0}, {t, 0}, {0, t}, {t, t}};
    EffectVertex q[4];
    for (int i = 0; i < 4; ++i) {
        q[i].x = pos[i][0];
        q[i].y = pos[i][1];
        q[i].z = 0.1f;
        for (int k = 0; k < 4; ++k) {
            q[i].uv[k][0] = base[i][0] + offs[k][0];
            q[i].uv[k][1] = base[i][1] + offs[k][1];
        }
    }
    gfx::D3DXHANDLE srcMap = e->GetParameterByName(nullptr, "SrcMap");
    e->SetTechnique(e->GetTechniqueByName("TShader"));
    gfx::UINT passes = 0;
    // A null answer makes the caller project the silhouette unblurred.
    if (gfx::Failed(e->Begin(&passes, 0)))
        return nullptr;
    e->BeginPass(kShadowBlurPass);
    // A texture cannot be read while it is being drawn into, so two targets take turns, and the
    // last step ends in the first one.
    const struct {
        gfx::IDirect3DTexture9* from;
        TargetSet* to;
    } steps[3] = {{s.silhouette.texture, &s.shaderBlur[0]},
                  {s.shaderBlur[0].texture, &s.shaderBlur[1]},
                  {s.shaderBlur[1].texture, &s.shaderBlur[0]}};
    for (const auto& step : steps) {
        // A step that cannot begin is skipped, and its target keeps what it held.
        if (gfx::Failed(step.to->renderer->BeginScene(step.to->surface, nullptr)))
            continue;
        d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kShadowClearColor, 1.0f,
                 0);
        // Over the white just cleared, multiplying stores the source unchanged.
        MultiplyBlend(d);
        e->SetTexture(srcMap, step.from);
        // The pass is already open, so the new texture reaches the device only through this call.
        e->CommitChanges();
        d->SetFVF(kEffectQuadFvf);
        d->DrawPrimitiveUP(gfx::D3DPT_TRIANGLEFAN, 2, q, sizeof(EffectVertex));
        step.to->renderer->EndScene(0);
    }
    e->EndPass();
    e->End();
    // Otherwise the effect would go on holding the last source texture.
    e->SetTexture(srcMap, nullptr);
    return s.shaderBlur[0].texture;
}

// Eight copies of the silhouette, shifted by up to 1.5 pixels, multiplied into the target.
gfx::IDirect3DTexture9* BlurFixedFunction(gfx::IDirect3DDevice9* d, ShadowState& s) {
    TargetSet& to = s.fixedBlur;
    if (gfx::Failed(to.renderer->BeginScene(to.surface, nullptr)))
        return nullptr;
    d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kShadowClearColor, 1.0f, 0);
    d->SetTexture(0, s.silhouette.texture);
    StageSelectsTexture(d);
    MultiplyBlend(d);
    // The middle entry is the unshifted place: -0.5 lines texels up with pixel centres in Direct3D
    // 9. The others lie 1.5 pixels to either side, and each near and far pair is 256 apart.
    const float nearEdge[3] = {-2.0f, -0.5f, 1.0f};
    const float farEdge[3] = {254.0f, 255.5f, 257.0f};
    for (int ix = 0; ix < 3; ++ix) {
        for (int iy = 0; iy < 3; ++iy) {
            if (ix == 1 && iy == 1)
                continue;  // the unshifted copy is not among the eight
            // The number of copies covering a pixel makes the soft edge: three leave about 0.64 of
            // white, all eight about 0.31.
            DrawQuad(d, nearEdge[ix], nearEdge[iy], farEdge[ix], farEdge[iy]);
        }
    }
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    to.renderer->EndScene(0);
    return to.texture;
}

}  // namespace

// Without a character part the object itself is asked by message.
int ShadowLinks::ModelKind(OBJECT& character) {
    return character.OnMessage(kModelKindQuery, 0, 0);
}

gfx::D3DXMATRIX ShadowLinks::RootBoneMatrix(ShadowModel&) {
    gfx::D3DXMATRIX m;
    gfx::D3DXMatrixIdentity(&m);
    return m;
}

// Points from the character towards the light, since the eye is placed along it. Normalised, it is
// about (0, 0.71, 0.71), and a replacement should also have length 1.
gfx::D3DXVECTOR3 ShadowLinks::LightDirection() {
    gfx::D3DXVECTOR3 v(0.0f, 0.5f, 0.5f);
    gfx::D3DXVec3Normalize(&v, &v);
    return v;
}

ShadowLinks& Shadows() {
    static RoutedShadowLinks routed;
    return routed;
}

void SetShadowCharacterLinks(ShadowLinks* links) {
    g_character = links;
}
void SetShadowModelLinks(ShadowLinks* links) {
    g_model = links;
}
void SetShadowWorldLinks(ShadowLinks* links) {
    g_world = links;
}
ShadowLinks* ShadowCharacterPart() {
    return g_character;
}
ShadowLinks* ShadowModelPart() {
    return g_model;
}
ShadowLinks* ShadowWorldPart() {
    return g_world;
}

int32_t ShadowEnabled() {
    return State().enabled;
}

bool ShadowTargetsCreated() {
    return State().created;
}

void ReleaseShadowTargets() {
    ShadowState& s = State();
    // Stage 0 and the glow effect may still refer to these textures, so both let go before the
    // release. Default-pool targets must be gone before a device reset.
    if (gfx::IDirect3DDevice9* d = rozu::EngineDevice())
        d->SetTexture(0, nullptr);
    ClearGlowEffectTextures();
    ReleaseAll(s);
}

// Assigns a fresh state without releasing anything, so real targets have to go through
// ReleaseShadowTargets first.
void ResetShadowStateForTests() {
    State() = ShadowState{};
}

// Fills out with up to four different cells and returns how many. Four probes bound the count, so
// the array cannot overflow.
int ShadowCells(OBJECT& terrain, const gfx::D3DXVECTOR3& position, TerrainCell out[4]) {
    ShadowLinks& links = Shadows();
    const gfx::D3DXVECTOR3 p(position.x + kCellProbeShift[0], position.y + kCellProbeShift[1],
                             position.z + kCellProbeShift[2]);
    gfx::D3DXVECTOR3 probes[4] = {p, p, p, p};
    for (int i = 0; i < 3; ++i) {
        probes[i + 1].x += kCellProbes[i][0];
        probes[i + 1].y += kCellProbes[i][1];
        probes[i + 1].z += kCellProbes[i][2];
    }
    int n = 0;
    for (const gfx::D3DXVECTOR3& probe : probes) {
        TerrainCell c;
        if (!links.CellAt(terrain, probe, &c))
            continue;
        // Cells outside the allowed range are dropped, so near the map's edge fewer cells, or
        // none, come back.
        if (c.column < kFirstTerrainCell || c.column > kLastTerrainCell ||
            c.row < kFirstTerrainCell || c.row > kLastTerrainCell)
            continue;
        bool seen = false;
        // Probes often land in the same cell, and drawing it twice would multiply the shadow in
        // twice: 0.5 would become 0.25.
        for (int i = 0; i < n; ++i)
            seen = seen || out[i] == c;
        if (seen || links.CellHidden(terrain, c))
            continue;
        out[n++] = c;
    }
    return n;
}

void RenderObjectToTexture(OBJECT* character) {
    CDirectX* app = DirectX();
    if (!character || !app || !app->Device())
        return;
    ShadowState& s = State();
    // These tests come before any target is made, so a machine or setting without shadows spends
    // no video memory on them.
    if (!Options().bShadow || !(app->caps.TextureCaps & kProjectedTextureCap) ||
        ShadowEnabled() != 1 || app->availableTextureMemory < kShadowMinVideoMemory ||
        !CastsShadow(character->classId))
        return;
    if (!ShadowTargetsCreated() && !CreateTargets(*app, s))
        return;
    gfx::IDirect3DDevice9* d = app->Device();
    ShadowLinks& links = Shadows();

    const int kind = links.ModelKind(*character);
    if (kind == 0 || kind == 1)
        return;
    ShadowModel* model = links.ModelInstance(*character);
    // Both 0 and 1 count as no model here, so neither is dereferenced.
    if (reinterpret_cast<uintptr_t>(model) <= 1)
        return;

    // The light camera looks at the character from the light.
    const ShadowModelFrame frame = links.ModelFrame(*model);
    const gfx::D3DXVECTOR3 light = links.LightDirection();
    const gfx::D3DXVECTOR3 aim(frame.rootBone.x + frame.modelPosition.x,
                               frame.rootBone.y + frame.modelPosition.y,
                               frame.rootBone.z + frame.modelPosition.z);
    // The aim point plus 250 times the light direction: with the default light, about 177 up and
    // 177 along z.
    const gfx::D3DXVECTOR3 eye(light.x * kLightDistance + aim.x, light.y * kLightDistance + aim.y,
                               light.z * kLightDistance + aim.z);
    // The light must not be exactly vertical: it would be parallel to this vector, and the look-at
    // matrix would have no defined sideways axis.
    const gfx::D3DXVECTOR3 up(0, 1, 0);
    gfx::D3DXMATRIX lightView, lightProj;
    gfx::D3DXMatrixLookAtLH(&lightView, &eye, &aim, &up);
    gfx::D3DXMatrixPerspectiveFovLH(&lightProj, kShadowFov, 1.0f, kShadowNear, kShadowFar);
    // Width and height are scaled separately, so a tall, narrow figure fills the square texture
    // both ways; the projection below uses the same matrix, which undoes the stretch on the
    // ground.
    lightProj._11 = ExtentScale(frame.widthExtent);
    lightProj._22 = ExtentScale(frame.heightExtent);

    // The model is altered from here until its root is put back at the end, so no early return may
    // be added in between.
    const gfx::D3DXMATRIX savedRoot = links.RootBoneMatrix(*model);
    links.PutRootBoneAtBase(*model);
    links.ClearAnimationWords(*model);

    // The silhouette.
    d->EndScene();
    // The renderer opens a scene of its own, which is why the device's scene was ended just above;
    // it is begun again before the ground is drawn.
    if (gfx::Succeeded(s.silhouette.renderer->BeginScene(s.silhouette.surface, nullptr))) {
        d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kShadowClearColor, 1.0f,
                 0);
        d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
        // Every covered pixel gets the same grey, so the order of the parts in depth does not
        // matter.
        d->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_FALSE);
        d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
        d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
        d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
        d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
        d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
        d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
        d->SetRenderState(gfx::D3DRS_TEXTUREFACTOR,
                          app->pixelShader11 ? kShaderShadowGrey : kFixedShadowGrey);
        // Colour and alpha come from the texture factor, so the model's own textures do not show
        // in the silhouette.
        d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TFACTOR);
        d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TFACTOR);
        d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
        SetMatrix(d, gfx::D3DTS_VIEW, lightView);
        SetMatrix(d, gfx::D3DTS_PROJECTION, lightProj);
        links.DrawBodyParts(*model);
        links.DrawWeaponAddOn(*model);
        s.silhouette.renderer->EndScene(0);

        // Blur, then copy the blurred image back into the silhouette.
        gfx::ID3DXEffect* effect = GlowEffect();
        // The flags alone are not enough: the effect may be missing, or the targets may have been
        // made for the other path.
        const bool shaderPath = app->pixelShader11 && app->vertexShader11 && effect &&
                                s.shaderBlur[0].renderer && s.shaderBlur[1].renderer;
        gfx::IDirect3DTexture9* blurred = nullptr;
        if (shaderPath) {
            blurred = BlurWithEffect(d, effect, s);
        } else {
            if (!s.fixedBlur.renderer) {
                // Made for the shader path, drawn without it: the fixed-function target too.
                if (!MakeSet(d, kSilhouetteSize, gfx::D3DFMT_X8R8G8B8, gfx::D3DFMT_D24S8,
                             s.fixedBlur))
                    ReleaseSet(s.fixedBlur);
            }
            if (s.fixedBlur.renderer)
                blurred = BlurFixedFunction(d, s);
        }
        // Copying back lets the projection read one texture whichever blur ran. With no blur the
        // sharp silhouette stays in place.
        if (blurred &&
            gfx::Succeeded(s.silhouette.renderer->BeginScene(s.silhouette.surface, nullptr))) {
            d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
            d->SetTexture(0, blurred);
            StageSelectsTexture(d);
            // The half-pixel offset again lines up texels and pixels; after the shader path this
            // also enlarges the smaller image to full size.
            DrawQuad(d, -0.5f, -0.5f, float(kSilhouetteSize) - 0.5f, float(kSilhouetteSize) - 0.5f);
            s.silhouette.renderer->EndScene(0);
        }
    }

    // Projection onto the ground.
    if (gfx::Failed(d->BeginScene())) {
        // A refused begin is treated as a scene still open: it is closed and begun once more.
        d->EndScene();
        d->BeginScene();
    }
    // The ground is seen by the main camera again; the light's matrices live on only in the
    // texture matrix below.
    SetMatrix(d, gfx::D3DTS_VIEW, app->viewMatrix);
    SetMatrix(d, gfx::D3DTS_PROJECTION, app->projectionMatrix);
    // The silhouette's R5G6B5 format has no alpha and samples as fully opaque, so its pixels pass
    // the test at 127.
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ALPHAREF, kShadowAlphaRef);
    d->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATER);
    gfx::D3DXMATRIX inverseView, scale, shift, tex;
    // Stage 0 will receive camera-space positions, so the chain first returns them to the world,
    // then applies the light's view and projection.
    gfx::D3DXMatrixInverse(&inverseView, nullptr, &app->viewMatrix);
    // Maps clip space to texture space and flips y: after the divide, x from -1 to 1 becomes 0 to
    // 1, and y of 1 becomes 0, the top row.
    gfx::D3DXMatrixScaling(&scale, 0.5f, -0.5f, 1.0f);
    gfx::D3DXMatrixTranslation(&shift, 0.5f, 0.5f, 0.0f);
    gfx::D3DXMatrixMultiply(&tex, &inverseView, &lightView);
    gfx::D3DXMatrixMultiply(&tex, &tex, &lightProj);
    gfx::D3DXMatrixMultiply(&tex, &tex, &scale);
    gfx::D3DXMatrixMultiply(&tex, &tex, &shift);
    d->SetTextureStageState(0, gfx::D3DTSS_TEXCOORDINDEX, gfx::D3DTSS_TCI_CAMERASPACEPOSITION);
    // Four components are kept and divided by the last, which gives the light camera's perspective
    // at each pixel.
    d->SetTextureStageState(0, gfx::D3DTSS_TEXTURETRANSFORMFLAGS,
                            gfx::D3DTTFF_COUNT4 | gfx::D3DTTFF_PROJECTED);
    SetMatrix(d, gfx::D3DTS_TEXTURE0, tex);
    // Ground outside the light's view repeats the border texels; these are white while the figure
    // stays off the edge, so that ground keeps its colour.
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_ANISOTROPIC);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_ANISOTROPIC);
    MultiplyBlend(d);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_TRUE);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
    d->SetTexture(0, s.silhouette.texture);
    StageSelectsTexture(d);
    // The terrain strips carry two texture coordinate sets, though stage 0 uses generated ones
    // here.
    d->SetFVF(kTerrainFvf);

    // Without a terrain only the ground drawing is skipped; the states and the model are still put
    // back.
    if (OBJECT* terrain = CurrentTerrain(s)) {
        TerrainCell cells[4];
        const int n = ShadowCells(*terrain, links.CharacterPosition(*character), cells);
        for (int i = 0; i < n; ++i)
            links.DrawCellStrip(*terrain, cells[i]);
    }

    // Back to what the other draws expect.
    d->SetTextureStageState(0, gfx::D3DTSS_TEXCOORDINDEX, 0);
    // Left on, the projection would distort the texture coordinates of whatever is drawn next.
    d->SetTextureStageState(0, gfx::D3DTSS_TEXTURETRANSFORMFLAGS, gfx::D3DTTFF_DISABLE);
    d->SetFVF(kOneSetFvf);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CW);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
    // The next character renders into this same texture, so it must not stay bound.
    d->SetTexture(0, nullptr);
    // The root goes back first, because the bone and add-on matrices are then rebuilt from it.
    links.SetRootBoneMatrix(*model, savedRoot);
    links.UpdateBoneMatrices(*model);
    links.UpdateAddOnMatrices(*model);
}
