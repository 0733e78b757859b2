/*
 * Draws the world into an off-screen scene texture, blurs shrunken copies of it and puts the mix
 * on the back buffer, with the interface drawn on top afterwards. BeginGlowFrame redirects the
 * world and FinishGlowFrame composes the picture, with texture stages at level 1 or with effect
 * passes above it. Both work on one shared GlowState, which also holds the targets and the effect.
 * The two are created and released separately: without targets the world goes straight to the back
 * buffer, and without the effect the texture-stage path takes over.
 */
#include "app/GlowPostProcess.h"

#include <cstring>
#include <string>

#include "app/CDirectX.h"
#include "core/DebugServices.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/StageStates.h"
#include "core/Texture.h"
#include "framework/DrawLayers.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/Effect.h"
#include "platform/gfx/d3dx/RenderToSurface.h"

namespace gfx = platform::gfx;

namespace {

// The built-in effect. The parser of the effect object reads the parameters and the passes;
// the functions are there for the reader and for backends that run stand-ins by their names.
constexpr char kGlowEffectSource[] = R"(
texture SrcMap;
texture Src;
texture Src1;
float fBright;

sampler SamplerSrcMap = sampler_state { Texture = <SrcMap>; MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; };
sampler SamplerSrc = sampler_state { Texture = <Src>; MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; };
sampler SamplerSrc1 = sampler_state { Texture = <Src1>; MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; };

struct VS_IN4 { float3 Pos : POSITION; float2 T0 : TEXCOORD0; float2 T1 : TEXCOORD1; float2 T2 : TEXCOORD2; float2 T3 : TEXCOORD3; };
struct VS_OUT4 { float4 Pos : POSITION; float2 T0 : TEXCOORD0; float2 T1 : TEXCOORD1; float2 T2 : TEXCOORD2; float2 T3 : TEXCOORD3; };
struct VS_IN1 { float3 Pos : POSITION; float2 T0 : TEXCOORD0; };
struct VS_OUT1 { float4 Pos : POSITION; float2 T0 : TEXCOORD0; float2 T1 : TEXCOORD1; };

// Position and the four coordinate sets as they come.
VS_OUT4 VS_Copy4(VS_IN4 In)
{
    VS_OUT4 Out;
    Out.Pos = float4(In.Pos, 1);
    Out.T0 = In.T0;
    Out.T1 = In.T1;
    Out.T2 = In.T2;
    Out.T3 = In.T3;
    return Out;
}

// Position and the first coordinate set twice.
VS_OUT1 VS_Copy1(VS_IN1 In)
{
    VS_OUT1 Out;
    Out.Pos = float4(In.Pos, 1);
    Out.T0 = In.T0;
    Out.T1 = In.T0;
    return Out;
}

float4 PS_Last(VS_OUT4 In) : COLOR
{
    float4 c = tex2D(SamplerSrcMap, In.T0);
    c = tex2D(SamplerSrcMap, In.T1);
    c = tex2D(SamplerSrcMap, In.T2);
    c = tex2D(SamplerSrcMap, In.T3);
    return c;
}

float4 PS_Box(VS_OUT4 In) : COLOR
{
    return tex2D(SamplerSrcMap, In.T0) * 0.25 + tex2D(SamplerSrcMap, In.T1) * 0.25 +
           tex2D(SamplerSrcMap, In.T2) * 0.25 + tex2D(SamplerSrcMap, In.T3) * 0.25;
}

float4 PS_Combine(VS_OUT1 In) : COLOR
{
    return tex2D(SamplerSrc1, In.T1) + tex2D(SamplerSrc, In.T0) * 2 * fBright;
}

float4 PS_Bright(VS_OUT1 In) : COLOR
{
    float v = (tex2D(SamplerSrcMap, In.T0).r - 0.8) * 5;
    return float4(v, v, v, v);
}

float4 PS_Lerp(VS_OUT1 In) : COLOR
{
    return lerp(tex2D(SamplerSrc1, In.T1), tex2D(SamplerSrc, In.T0), 0.3);
}

technique TShader
{
    pass P0 { VertexShader = compile vs_1_1 VS_Copy4(); PixelShader = compile ps_1_1 PS_Last(); }
    pass P1 { VertexShader = compile vs_1_1 VS_Copy4(); PixelShader = compile ps_1_1 PS_Box(); }
    pass P2 { Sampler[0] = (SamplerSrc); Sampler[1] = (SamplerSrc1); VertexShader = compile vs_1_1 VS_Copy1(); PixelShader = compile ps_1_1 PS_Combine(); }
    pass P3 { VertexShader = compile vs_1_1 VS_Copy1(); PixelShader = compile ps_1_1 PS_Bright(); }
    pass P4 { VertexShader = compile vs_1_1 VS_Copy1(); PixelShader = compile ps_1_1 PS_Lerp(); }
    pass P5 { VertexShader = compile vs_1_1 VS_Copy1(); PixelShader = NULL; ColorOp[0] = SelectArg1; ColorArg1[0] = Texture; Texture[0] = <SrcMap>; }
}
)";

// Pool names of the targets, indexed by slot; CreateGlowTargets looks a texture up by this name
// before it creates one.
constexpr const char* kTargetNames[kGlowTargetCount] = {"SCRTEX", "SCRTEX1", "SCRTEX2", "SCRTEX3",
                                                        "SCRTEX4"};

constexpr gfx::D3DCOLOR kSceneClearColor = 0xFF202020;
constexpr gfx::D3DCOLOR kBlack = 0xFF000000;
// 0x40 is 64 of 255, so the four taps of a white texel add up to 4 x 64 = 256, cut off at 255: the
// blur keeps the brightness almost unchanged.
constexpr gfx::D3DCOLOR kBlurFactor = 0x40404040;    // a quarter of the source per tap
// 0x28 / 255 is about 0.157. The combine doubles scene x (blur + factor), so a black blur leaves
// about 0.31 of the scene and a blur of 0.343 leaves it unchanged.
constexpr gfx::D3DCOLOR kLevel1Factor = 0x28282828;  // added to the blurred image
constexpr gfx::D3DCOLOR kLevel2Factor = 0x00282828;
constexpr float kBlurShift = 0.6f;
constexpr float kEffectQuadZ = 0.1f;
// PS_Combine weighs Src by 2 x fBright, so 0.5 gives it the weight 1 and 0.3 the weight 0.6.
constexpr float kCombineBright = 0.5f;
constexpr float kFinalBright = 0.3f;

// Effect passes the frame uses.
constexpr gfx::UINT kPassBlur = 1;
// The pass numbers are positions within TShader, so P1, P2 and P3 must keep their places in the
// effect source.
constexpr gfx::UINT kPassCombine = 2;
constexpr gfx::UINT kPassBright = 3;

// Pre-transformed position and two coordinate pairs.
struct ScreenVertex {
    float x, y, z, rhw;
    float u0, v0, u1, v1;
};
// The size is the stride of DrawPrimitiveUP, and the fields must stand in the order of the vertex
// format: position with rhw, then the coordinate pairs.
static_assert(sizeof(ScreenVertex) == 32, "a screen-quad vertex is 32 bytes");
constexpr gfx::DWORD kScreenQuadFvf = gfx::D3DFVF_XYZRHW | gfx::D3DFVF_TEX2;

// Position and four coordinate pairs.
struct EffectVertex {
    float x, y, z;
    // One pair for each tap of the box blur. The bright pass reads only the first pair, which is
    // the unshifted one.
    float uv[4][2];
};
static_assert(sizeof(EffectVertex) == 44, "an effect-quad vertex is 44 bytes");
constexpr gfx::DWORD kEffectQuadFvf = gfx::D3DFVF_XYZ | gfx::D3DFVF_TEX4;

// The pointers are raw: ReleaseTargetSet and ReleaseGlowEffect give them up, no destructor does.
// The technique and parameter handles belong to the effect and mean nothing once it is gone.
struct GlowState {
    GlowTarget targets[kGlowTargetCount];
    bool created = false;
    bool frameBegun = false;  // the scene target took the world of this frame
    // Zero until CreateGlowTargets sets it. It is used as a divisor, so sizes may be derived from
    // it only after that.
    uint32_t downscale = 0;
    int level = kMinGlowLevel;
    // Scratch space: DrawScreenQuad writes the positions anew before it draws.
    ScreenVertex quads[2][4] = {};  // full size, target size
    EffectVertex effectQuad[4] = {};
    gfx::ID3DXEffect* effect = nullptr;
    gfx::D3DXHANDLE technique = nullptr;
    gfx::D3DXHANDLE srcMap = nullptr, src = nullptr, src1 = nullptr, bright = nullptr;
};

GlowState& State() {
    static GlowState s;
    return s;
}

// Null when the slot has no texture, which leaves the stage or effect parameter it is passed to
// empty.
gfx::IDirect3DTexture9* TextureOf(int index) {
    rozu::cTexture* t = GlowTargetAt(index).texture;
    return t ? t->Texture2D() : nullptr;
}

// Texture coordinates (0,1), (0,0), (1,1), (1,0) in vertex order for both pairs; positions cover
// a w x h target with the half-pixel rule, shifted by (dx, dy).
void PlaceScreenQuad(ScreenVertex* q, float w, float h, float dx, float dy) {
    // Direct3D 9 puts pixel centres on whole numbers, so the quad starts half a pixel early to
    // line texels up with pixels. A width of 256 gives x from -0.5 to 255.5.
    const float xs[4] = {-0.5f, -0.5f, w - 0.5f, w - 0.5f};
    const float ys[4] = {h - 0.5f, -0.5f, h - 0.5f, -0.5f};
    const float us[4] = {0, 0, 1, 1};
    const float vs[4] = {1, 0, 1, 0};
    // Both pairs are equal, so that stage 0 and stage 1 sample the same place of their images even
    // when these differ in size.
    for (int i = 0; i < 4; ++i)
        q[i] = {xs[i] + dx, ys[i] + dy, 0.0f, 1.0f, us[i], vs[i], us[i], vs[i]};
}

void DrawScreenQuad(gfx::IDirect3DDevice9* d, ScreenVertex* q, float w, float h, float dx = 0,
                    float dy = 0) {
    // The array is overwritten on each call. DrawPrimitiveUP is done with the vertices when it
    // returns, so one array serves several shifted draws in a row.
    PlaceScreenQuad(q, w, h, dx, dy);
    d->SetFVF(kScreenQuadFvf);
    d->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, q, sizeof(ScreenVertex));
}

// Fills a quad over the whole target in clip space, which the effect's vertex shaders pass on
// untransformed. The downscale must be set already, as it divides here. With a downscale of 4 a
// width of 1024 gives qw = 256 and tw = 1/256; a size that divides to 0 gets no shift instead of a
// division by zero.
void BuildEffectQuad(EffectVertex* q, uint32_t width, uint32_t height) {
    const uint32_t qw = width / GlowDownscaleFactor(), qh = height / GlowDownscaleFactor();
    const float tw = qw ? 1.0f / float(qw) : 0.0f;
    const float th = qh ? 1.0f / float(qh) : 0.0f;
    const float pos[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const float base[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The four taps form a square with sides of one texel of the small targets: in place, right,
    // below, and both. PS_Box averages them.
    const float offs[4][2] = {{0, 0}, {tw, 0}, {0, th}, {tw, th}};
    for (int i = 0; i < 4; ++i) {
        q[i].x = pos[i][0];
        q[i].y = pos[i][1];
        q[i].z = kEffectQuadZ;
        for (int s = 0; s < 4; ++s) {
            q[i].uv[s][0] = base[i][0] + offs[s][0];
            q[i].uv[s][1] = base[i][1] + offs[s][1];
        }
    }
}

void DrawEffectQuad(gfx::IDirect3DDevice9* d) {
    d->SetFVF(kEffectQuadFvf);
    d->DrawPrimitiveUP(gfx::D3DPT_TRIANGLEFAN, 2, State().effectQuad, sizeof(EffectVertex));
}

// Leaves created, frameBegun and the tint mode as they are; the callers set those. It also copes
// with a half-built set, since slots without a texture are passed over.
void ReleaseTargetSet(GlowState& s) {
    gfx::IDirect3DDevice9* d = rozu::EngineDevice();
    // Nothing of ours may stay bound or held by the effect once the textures go.
    if (d) {
        d->SetTexture(0, nullptr);
        d->SetTexture(1, nullptr);
    }
    ClearGlowEffectTextures();
    for (GlowTarget& t : s.targets) {
        // The surface holds a reference on its texture: it goes first, so that only a real leak
        // is reported.
        rozu::ReleaseDeviceInterface(t.surface);
        if (t.texture) {
            // A count left above zero goes to the debug channels like every such release.
            if (const uint32_t left = t.texture->Release(); left != 0)
                rozu::ReportNonZeroRelease(left);
            t.texture = nullptr;
        }
        rozu::ReleaseDeviceInterface(t.renderer);
    }
}

// Lighting, fog, blending, alpha test and depth off; stage 0 texture x diffuse, stage 1 off;
// point sampling on stage 0; point sprites off, dithering on. Culling is off too: the screen
// quads wind clockwise, which the device's clockwise culling would drop whenever the world's last
// draw left it on.
void GlowPreamble(gfx::IDirect3DDevice9* d) {
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_FALSE);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    rozu::SetModulatingStageAlone(d, gfx::D3DTA_TEXTURE, gfx::D3DTA_DIFFUSE);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_NONE);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_NONE);
    d->SetRenderState(gfx::D3DRS_POINTSPRITEENABLE, 0);
    d->SetRenderState(gfx::D3DRS_POINTSCALEENABLE, 0);
    d->SetRenderState(gfx::D3DRS_DITHERENABLE, 1);
}

// The blurred image (stage 0, plus the factor) times the sharp scene (stage 1, doubled), drawn
// over the whole back buffer inside a new device scene.
void CombineFixedFunction(CDirectX& app, gfx::IDirect3DTexture9* blurred, gfx::D3DCOLOR factor) {
    gfx::IDirect3DDevice9* d = app.Device();
    GlowState& s = State();
    for (gfx::DWORD i = 0; i < 2; ++i) {
        d->SetSamplerState(i, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
        d->SetSamplerState(i, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
        d->SetSamplerState(i, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
    }
    d->SetTexture(0, blurred);
    d->SetTexture(1, TextureOf(kGlowScene));
    // The result is added to a back buffer that BeginBackBufferScene has cleared to black, so the
    // sum is the result itself.
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_ONE);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
    d->SetRenderState(gfx::D3DRS_TEXTUREFACTOR, factor);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_ADD);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_TFACTOR);
    d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE2X);
    d->SetTextureStageState(1, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(1, gfx::D3DTSS_COLORARG2, gfx::D3DTA_CURRENT);
    DrawScreenQuad(d, s.quads[0], float(app.ScreenWidth()), float(app.ScreenHeight()));
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    // Stage 1 goes off again so that the interface, drawn next, is not multiplied with the scene
    // texture.
    d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
}

// Opens a scene on the back buffer that the finish functions do not end themselves: it is still
// open when they return.
void BeginBackBufferScene(gfx::IDirect3DDevice9* d) {
    d->BeginScene();
    d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
}

void FinishLevel1(CDirectX& app) {
    gfx::IDirect3DDevice9* d = app.Device();
    GlowState& s = State();
    GlowPreamble(d);
    // The image goes back and forth between two small targets, as a texture cannot be read while
    // it is drawn into. The first step shrinks the scene, the other three widen the blur, and the
    // result lies in kGlowQuarter2, which the combine reads.
    const int order[4][2] = {{kGlowScene, kGlowQuarter1},
                             {kGlowQuarter1, kGlowQuarter2},
                             {kGlowQuarter2, kGlowQuarter1},
                             {kGlowQuarter1, kGlowQuarter2}};
    for (const auto& step : order) {
        const GlowTarget& to = s.targets[step[1]];
        BlurIntoTarget(d, to.renderer, to.surface, TextureOf(step[0]));
    }
    // Device scenes do not nest, so the back buffer's scene can begin only after the last blur has
    // ended its own.
    BeginBackBufferScene(d);
    CombineFixedFunction(app, TextureOf(kGlowQuarter2), kLevel1Factor);
    DrawUiLayers();
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_DISABLE);
    // Blending, dithering and depth are put back for the next world drawing. The culling, lighting
    // and fog that GlowPreamble switched off are not, so later drawing has to set what it needs of
    // them.
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::D3DRS_DITHERENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_TRUE);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
}

// One effect draw into a target: the target's scene, cleared to black, SrcMap = source.
void EffectIntoTarget(gfx::IDirect3DDevice9* d, int target, int source, float depth = 1.0f) {
    // Must run between BeginPass and EndPass, with the targets created, as the renderer is used
    // unchecked. If the target's scene cannot begin, the draw is skipped and the target keeps its
    // former image.
    GlowState& s = State();
    const GlowTarget& to = s.targets[target];
    if (gfx::Failed(to.renderer->BeginScene(to.surface, nullptr)))
        return;
    d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kBlack, depth, 0);
    s.effect->SetTexture(s.srcMap, TextureOf(source));
    // A parameter changed inside an open pass reaches the device only through CommitChanges;
    // without it the draw would read the previous source.
    s.effect->CommitChanges();
    DrawEffectQuad(d);
    to.renderer->EndScene(0);
}

// Runs two chains side by side: kGlowQuarter1 carries the bright parts of the scene, kGlowQuarter3
// the whole scene, and the slots 2 and 4 are their partners for blurring. Both meet in
// kGlowQuarter4, which is then laid over the sharp scene by the effect at level 3 or by texture
// stages at level 2.
void FinishWithEffect(CDirectX& app) {
    gfx::IDirect3DDevice9* d = app.Device();
    GlowState& s = State();
    gfx::ID3DXEffect* e = s.effect;
    GlowPreamble(d);
    e->SetTechnique(s.technique);
    gfx::UINT passes = 0;
    e->Begin(&passes, 0);

    // PS_Bright keeps what lies above 0.8 in the red channel and stretches it: 0.8 becomes 0, 0.9
    // becomes 0.5 and 1.0 stays 1.
    e->BeginPass(kPassBright);
    EffectIntoTarget(d, kGlowQuarter1, kGlowScene, 0.0f);
    e->EndPass();

    e->BeginPass(kPassBlur);
    EffectIntoTarget(d, kGlowQuarter3, kGlowScene);
    // Each round blurs both chains twice and ends in the slot it began with, so the results are in
    // slots 1 and 3 for any level. Level 2 makes four blurs per chain, level 3 six.
    for (int i = 0; i < s.level; ++i) {
        EffectIntoTarget(d, kGlowQuarter2, kGlowQuarter1);
        EffectIntoTarget(d, kGlowQuarter1, kGlowQuarter2);
        EffectIntoTarget(d, kGlowQuarter4, kGlowQuarter3);
        EffectIntoTarget(d, kGlowQuarter3, kGlowQuarter4);
    }
    e->EndPass();

    // The blurred bright image plus the blurred scene, at quarter size.
    e->BeginPass(kPassCombine);
    const GlowTarget& four = s.targets[kGlowQuarter4];
    if (gfx::Succeeded(four.renderer->BeginScene(four.surface, nullptr))) {
        d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
        // Weight 2 x 0.5 = 1: the plain sum of the two blurred images.
        e->SetFloat(s.bright, kCombineBright);
        e->SetTexture(s.src, TextureOf(kGlowQuarter3));
        e->SetTexture(s.src1, TextureOf(kGlowQuarter1));
        e->CommitChanges();
        d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
        d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
        DrawScreenQuad(d, s.quads[1], float(app.ScreenWidth() / int(GlowDownscaleFactor())),
                       float(app.ScreenHeight() / int(GlowDownscaleFactor())));
        four.renderer->EndScene(0);
    }
    // Stays inside the combine pass, which it uses a second time with other sources and another
    // brightness.
    if (s.level == 3) {
        // The scene plus 0.6 of the glow.
        BeginBackBufferScene(d);
        e->SetFloat(s.bright, kFinalBright);
        e->SetTexture(s.src, TextureOf(kGlowQuarter4));
        e->SetTexture(s.src1, TextureOf(kGlowScene));
        e->CommitChanges();
        DrawScreenQuad(d, s.quads[0], float(app.ScreenWidth()), float(app.ScreenHeight()));
    }
    e->EndPass();
    // Begin was given no flags, so End puts back the device state the effect changed, its shaders
    // included. The texture stages of level 2 and the interface therefore have to come after it.
    e->End();
    if (s.level == 2) {
        BeginBackBufferScene(d);
        CombineFixedFunction(app, TextureOf(kGlowQuarter4), kLevel2Factor);
    }
    DrawUiLayers();
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::D3DRS_DITHERENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_TRUE);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
}

}  // namespace

int ClampGlowLevel(int level) {
    if (level < kMinGlowLevel)
        return kMinGlowLevel;
    if (level > kMaxGlowLevel)
        return kMaxGlowLevel;
    return level;
}

// Whole-number division: a value smaller than one step gives 0, which the clamp then lifts to the
// lowest level if needed.
int GlowLevelForValue(int glowValue) {
    return ClampGlowLevel(glowValue / kGlowValuePerLevel);
}

int GlowLevel() {
    return State().level;
}

// The targets are the same for all levels, so a new level needs no rebuilding and counts from the
// next FinishGlowFrame.
void SetGlowLevel(int level) {
    State().level = ClampGlowLevel(level);
}

bool GlowTargetsCreated() {
    return State().created;
}

uint32_t GlowDownscaleFactor() {
    return State().downscale;
}

const char* GlowTargetName(int index) {
    return index >= 0 && index < kGlowTargetCount ? kTargetNames[index] : "";
}

// An index outside the table gets a shared empty slot, so callers may read the answer without a
// range check.
const GlowTarget& GlowTargetAt(int index) {
    static const GlowTarget none;
    return index >= 0 && index < kGlowTargetCount ? State().targets[index] : none;
}

// Builds the whole set or nothing: any failure releases what was made and answers false. The level
// is stored first, even when nothing is built. An existing set is kept as it is, so after a change
// of screen size ReleaseGlowTargets has to come first.
bool CreateGlowTargets(CDirectX& app, int level) {
    GlowState& s = State();
    SetGlowLevel(level);
    if (!app.dxtSupported || !app.Device())
        return s.created;
    if (s.created)
        return true;
    // Set before anything exists, because ReleaseGlowTargets does nothing while the flag is false,
    // and the failure exits below rely on it.
    s.created = true;
    SetSceneTintMode(1);
    s.downscale = kGlowDownscale;
    const uint32_t w = uint32_t(app.ScreenWidth()), h = uint32_t(app.ScreenHeight());
    bool rendererFailed = false;
    for (int i = 0; i < kGlowTargetCount; ++i) {
        const bool full = i == kGlowScene;
        // The scene target has the screen's size, the others a fraction of it: 1024 x 768 with a
        // downscale of 4 gives 256 x 192.
        const uint32_t tw = full ? w : w / s.downscale;
        const uint32_t th = full ? h : h / s.downscale;
        const gfx::D3DFORMAT format = full ? gfx::D3DFMT_R5G6B5 : gfx::D3DFMT_X8R8G8B8;
        const gfx::D3DFORMAT depth = full ? gfx::D3DFMT_D16 : gfx::D3DFMT_D24S8;
        GlowTarget& t = s.targets[i];
        // The renderer gets the same size and format as the texture below, since it draws into
        // that texture's surface. A failure is only noted here and dealt with after the loop.
        if (gfx::Failed(gfx::D3DXCreateRenderToSurface(app.Device(), tw, th, format, 1, depth,
                                                       &t.renderer))) {
            t.renderer = nullptr;
            rendererFailed = true;
        }
        rozu::cResourcePool<rozu::cTexture>& pool = app.videoPools.texturePool1;
        t.texture = pool.FindResource(GlowTargetName(i));
        if (!t.texture)
            t.texture = pool.CreateResource(GlowTargetName(i));
        // Render targets must live in the default pool. Direct3D 9 cannot reset a device while
        // such textures exist, so they have to be released before a reset and created again after
        // it.
        if (!t.texture || !t.texture->CreateTexture(tw, th, 1, gfx::D3DUSAGE_RENDERTARGET, format,
                                                    gfx::D3DPOOL_DEFAULT)) {
            ReleaseGlowTargets(app);
            return false;
        }
    }
    if (rendererFailed) {
        s.created = false;
        SetSceneTintMode(0);
        ReleaseTargetSet(s);
        return false;
    }
    for (GlowTarget& t : s.targets) {
        if (!t.texture->GetSurfaceLevel(0, &t.surface)) {
            // A target without its surface cannot be drawn into: the post-process stays off.
            ReleaseGlowTargets(app);
            return false;
        }
    }
    // Depends on the downscale set above and on the screen size, so it is built once together with
    // the targets.
    BuildEffectQuad(s.effectQuad, w, h);
    return true;
}

// A second call does nothing. With both flags cleared, a frame already under way ends in
// FinishGlowFrame with the interface alone.
void ReleaseGlowTargets(CDirectX&) {
    GlowState& s = State();
    if (!s.created)
        return;
    s.created = false;
    s.frameBegun = false;
    SetSceneTintMode(0);
    ReleaseTargetSet(s);
}

// Adds four copies of the source, each at a quarter of its brightness and shifted 0.6 of a target
// pixel up, down, left or right. It sets only stage 0 and blending, so GlowPreamble must have
// switched off depth, lighting and stage 1 before.
void BlurIntoTarget(gfx::IDirect3DDevice9* d, gfx::ID3DXRenderToSurface* target,
                    gfx::IDirect3DSurface9* surface, gfx::IDirect3DTexture9* source) {
    if (!d || !target || !surface)
        return;
    if (gfx::Failed(target->BeginScene(surface, nullptr)))
        return;
    // The quad takes its size from the surface itself, so the same code serves a target of any
    // size.
    gfx::D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_NONE);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_NONE);
    d->SetTexture(0, source);
    d->SetRenderState(gfx::D3DRS_TEXTUREFACTOR, kBlurFactor);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_TFACTOR);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_ONE);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
    const float w = float(desc.Width), h = float(desc.Height);
    const float shifts[4][2] = {
        {0, kBlurShift}, {-kBlurShift, 0}, {kBlurShift, 0}, {0, -kBlurShift}};
    for (const auto& sh : shifts)
        DrawScreenQuad(d, State().quads[1], w, h, sh[0], sh[1]);
    // Blending is off again for whatever follows; the texture factor and stage 0 keep the blur's
    // settings, which CombineFixedFunction replaces.
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    target->EndScene(0);
}

// The caller must have no device scene open. On return one is open, on the scene target or on the
// back buffer, and the world can be drawn without knowing which.
void BeginGlowFrame(CDirectX& app) {
    GlowState& s = State();
    // Cleared before the attempt, so that on every early return FinishGlowFrame knows that there
    // is no scene image to work on.
    s.frameBegun = false;
    gfx::IDirect3DDevice9* d = app.Device();
    if (!d)
        return;
    const GlowTarget& scene = s.targets[kGlowScene];
    if (!s.created || !scene.renderer ||
        gfx::Failed(scene.renderer->BeginScene(scene.surface, nullptr))) {
        // The main loop has ended its scene for us; without the target the world goes to the
        // back buffer as on a frame without the glow.
        d->BeginScene();
        return;
    }
    s.frameBegun = true;
    d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kSceneClearColor, 1.0f, 0);
}

// Ends the world's scene, then picks the path: the interface alone without a scene image, texture
// stages at level 1 or without an effect, effect passes otherwise. Each of them draws the
// interface last, so the glow does not touch it.
void FinishGlowFrame(CDirectX& app) {
    GlowState& s = State();
    gfx::IDirect3DDevice9* d = app.Device();
    if (!d)
        return;
    if (!s.created || !s.frameBegun) {
        // The world went straight to the back buffer: only the interface is missing.
        DrawUiLayers();
        return;
    }
    // Taken back at once, so that a second call without BeginGlowFrame would not end the target's
    // scene again.
    s.frameBegun = false;
    // The target's scene has to end before its texture can serve as the source of the blur.
    s.targets[kGlowScene].renderer->EndScene(0);
    if (s.level > 1 && !app.pixelShader11)
        s.level = 1;  // no shaders on this device: level 1 from here on
    if (s.level <= 1 || !s.effect) {
        // Without the effect the fixed-function glow still brings world and interface through.
        FinishLevel1(app);
        return;
    }
    FinishWithEffect(app);
}

// Does nothing when the effect exists. A failure is not reported: the effect stays null and
// FinishGlowFrame uses the texture stages.
void CreateGlowEffect(CDirectX& app) {
    GlowState& s = State();
    if (s.effect || !app.Device())
        return;
    gfx::ID3DXEffect* e = nullptr;
    // The length leaves out the terminating zero of the string.
    if (gfx::Failed(gfx::D3DXCreateEffect(app.Device(), kGlowEffectSource,
                                          gfx::UINT(sizeof kGlowEffectSource - 1), nullptr, nullptr,
                                          0, nullptr, &e, nullptr)) ||
        !e) {
        return;
    }
    s.effect = e;
    s.technique = e->GetTechniqueByName("TShader");
    s.srcMap = e->GetParameterByName(nullptr, "SrcMap");
    s.src = e->GetParameterByName(nullptr, "Src");
    s.src1 = e->GetParameterByName(nullptr, "Src1");
    s.bright = e->GetParameterByName(nullptr, "fBright");
}

// To be called before the device is reset: the textures go first, as the effect's hold on
// default-pool textures would keep them alive and make the reset fail.
void GlowEffectLost() {
    if (gfx::ID3DXEffect* e = State().effect) {
        ClearGlowEffectTextures();
        e->OnLostDevice();
    }
}

// The counterpart of GlowEffectLost, for after the reset. The handles stay valid, and the textures
// are set again during the next frame.
void GlowEffectReset() {
    if (gfx::ID3DXEffect* e = State().effect)
        e->OnResetDevice();
}

// The textures are cleared while the effect still exists. The handles go with it, so that none is
// used on a later effect.
void ReleaseGlowEffect() {
    GlowState& s = State();
    ClearGlowEffectTextures();
    rozu::ReleaseDeviceInterface(s.effect);
    s.technique = s.srcMap = s.src = s.src1 = s.bright = nullptr;
}

gfx::ID3DXEffect* GlowEffect() {
    return State().effect;
}

void ClearGlowEffectTextures() {
    GlowState& s = State();
    if (!s.effect)
        return;
    // A handle is null when the effect has no parameter of that name; such a one is passed over.
    for (gfx::D3DXHANDLE p : {s.srcMap, s.src, s.src1})
        if (p)
            s.effect->SetTexture(p, nullptr);
}

// Overwrites the pointers without releasing anything, so targets and effect must have been
// released before.
void ResetGlowStateForTests() {
    State() = GlowState{};
}
