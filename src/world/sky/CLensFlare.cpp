/*
 * Draws the sun and the moon as additive quads in screen space and turns the world's light
 * direction with them. UpdateSun and UpdateMoon advance a clock, derive the light direction from
 * it, project the light's world point and draw spot 0 there as the disc. The projected point and
 * depth stay in the object, where OnMessage reads them later to draw spots 1 and up as the
 * reflection chain. The clocks are process-wide and shared by the flares, while each flare has its
 * own spot list and vertex buffer. Init has to come first, since without a device textures are
 * refused and no buffer is made.
 */
#include "world/sky/CLensFlare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "app/GlowPostProcess.h"
#include "core/TextureFileLoader.h"
#include "framework/Log.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "world/WorldLight.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t kBytesPerSpot = kFlareVerticesPerSpot * sizeof(FlareVertex);  // 168
// Between the early and late values, both included, the light keeps its unturned direction; before
// and after them it is turned by the fixed angles below, in radians.
constexpr int32_t kDayClockEarly = 4800, kDayClockLate = 9600;
constexpr int32_t kNightClockEarly = 1900, kNightClockLate = 2900;
constexpr float kDayEarlyTurn = 1.2435471f, kDayLateTurn = 2.4870942f;
constexpr float kNightEarlyTurn = 1.4767122f, kNightLateTurn = 2.2539291f;
constexpr int32_t kNightStart = 13200, kNightEnd = 18000;
// These turn the game clock into the sun clock on first use: a game clock of 3600 becomes 3600 +
// 1200 = 4800.
constexpr int32_t kDayShift = 1200, kDayWrap = 18000;

LensFlareClocks g_clocks;
LensFlareSources g_sources;

int32_t GameClock() {
    return g_sources.gameClock ? g_sources.gameClock() : GameTimeValue();
}
float NowSeconds() {
    return g_sources.seconds ? g_sources.seconds()
                             : static_cast<float>(platform::base::GetTickCount()) / 1000.0f;
}
// The phase being blended from decides, so a night fading into the next phase still counts as
// night. CSky::Draw picks the flare by the same field, which keeps the two in step.
bool Night() {
    return TimeOfDay().fromPhase == TimePhase::kNight;
}

// Truncated towards zero and kept inside the int32 range (a broken value gives the lowest, so
// it counts as behind the camera).
int32_t Truncate(float f) {
    // Catches NaN and both infinities, because converting a float outside the int range is
    // undefined in C++.
    if (!std::isfinite(f))
        return std::numeric_limits<int32_t>::min();
    // 2147483520 is the largest float below 2^31, so anything at or above it is capped before the
    // cast.
    if (f >= 2147483520.0f)
        return std::numeric_limits<int32_t>::max();
    if (f <= -2147483520.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(f);
}

// Nulls the pointer after the release, so a second call on it does nothing.
template <class T>
void ReleaseQuiet(T*& p) {
    if (p)
        p->Release();
    p = nullptr;
}

// Adds source colour times source alpha to what is already on the screen, so a black or fully
// transparent texel leaves the picture unchanged.
void SetAdditive(gfx::IDirect3DDevice9* d) {
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
}

// Multiplies the texture by the vertex colour in both colour and alpha; the vertex colour carries
// the spot's tint and its faded strength from BuildFlareQuad.
void ModulateStage(gfx::IDirect3DDevice9* d) {
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_TEXTURE);
}

}  // namespace

LensFlareClocks& FlareClocks() {
    return g_clocks;
}
int32_t& SunClock() {
    return g_clocks.sun;
}
int32_t& MoonClock() {
    return g_clocks.moon;
}
// Sets both first-use flags again, so the next update of each flare seeds its clock from the game
// clock once more.
void ResetLensFlareClocksForTests() {
    g_clocks = LensFlareClocks{};
}
// A null member falls back to the real source, so passing a default-constructed LensFlareSources
// undoes an earlier override.
void SetLensFlareSources(const LensFlareSources& sources) {
    g_sources = sources;
}

// On an 800 x 600 screen with the default range and a fade of 100, a light at x = 850 lies 50
// pixels outside and gets 1 - 50 / 100 = 0.5.
float FlareIntensity(int x, int y, int w, int h, float minimum, float maximum, float fade) {
    auto outside = [](int v, int size) {
        return v < 0 ? -static_cast<float>(v) : (v > size ? static_cast<float>(v - size) : 0.0f);
    };
    // The larger overshoot of the two axes counts, not the diagonal: 30 pixels to the left and 40
    // below makes 40.
    float d = std::max(outside(x, w), outside(y, h));
    d = std::min(d, fade);
    if (!(fade > 0.0f))
        return maximum;  // no fade distance: a hard edge would divide by zero
    return minimum + std::fabs(maximum - minimum) * (1.0f - d / fade);
}

uint32_t FlareColourByte(float c) {
    if (c >= 1.0f)
        return 255;
    // Written as a negation so that NaN gives 0 as well instead of reaching the cast.
    if (!(c > 0.0f))
        return 0;
    return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

void BuildFlareQuad(const CLensFlareSpot& s, int x, int y, int w, int h, float alpha,
                    FlareVertex out[kFlareVerticesPerSpot]) {
    const int w2 = w / 2, h2 = h / 2;
    // Moves from the screen centre towards the light by the spot's position. With w = 800, x = 600
    // and position -0.5 this is 400 - (400 - 600) x -0.5 = 300: the light is 200 right of the
    // centre and the spot 100 left of it.
    const float cx = static_cast<float>(Truncate(static_cast<float>(w2) -
                                                 static_cast<float>(w2 - x) * s.position));
    const float cy = static_cast<float>(Truncate(static_cast<float>(h2) -
                                                 static_cast<float>(h2 - y) * s.position));
    // The screen width sets both half extents, so the quad stays square on any aspect ratio; size
    // 0.5 on 800 pixels gives 200.
    const float half = static_cast<float>(Truncate(s.size * static_cast<float>(w) * 0.5f));
    const uint32_t colour = FlareColourByte(alpha) << 24 | FlareColourByte(s.r) << 16 |
                            FlareColourByte(s.g) << 8 | FlareColourByte(s.b);
    // Each row is x sign, y sign, u, v. The two triangles share the diagonal from top left to
    // bottom right, y = -1 being the top on the screen.
    const float corner[kFlareVerticesPerSpot][4] = {
        {-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, -1, 0, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
    for (int i = 0; i < kFlareVerticesPerSpot; ++i)
        out[i] = {cx + corner[i][0] * half, cy + corner[i][1] * half, 0.0f, 1.0f, colour,
                  corner[i][2], corner[i][3]};
}

// The direction moves in three fixed steps, not smoothly: sun clock 3000 uses the early angle,
// 6000 no turn and 10000 the late angle.
void FlareLightDirection(bool moon, int32_t clock, float out[4]) {
    float turn = 0.0f;
    if (moon)
        turn = clock < kNightClockEarly ? kNightEarlyTurn
                                        : (clock > kNightClockLate ? kNightLateTurn : 0.0f);
    else
        turn = clock < kDayClockEarly ? kDayEarlyTurn
                                      : (clock > kDayClockLate ? kDayLateTurn : 0.0f);
    const float x = kFlareLightOffset[0], y = kFlareLightOffset[1], z = kFlareLightOffset[2];
    float v[3] = {x, y, z};
    if (turn != 0.0f) {
        // A rotation about the z axis, which leaves z as it is.
        const float c = std::cos(turn), s = std::sin(turn);
        v[0] = x * c - y * s;
        v[1] = x * s + y * c;
    }
    // The offset is a non-zero constant and a rotation keeps its length, so the division below
    // cannot be by zero. The sign flip makes the vector point from the light back to the player:
    // unturned it is about (-0.970, 0.243, 0).
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int a = 0; a < 3; ++a)
        out[a] = -(v[a] / len);
    out[3] = -0.0f;
}

CLensFlare::CLensFlare() : OBJECT(ObjectClassId::kLensFlare, false) {
    SetLayer(kLensFlareLayer);
}

CLensFlare::~CLensFlare() {
    Release();
}

int CLensFlare::Init(gfx::IDirect3DDevice9* device) {
    device_ = device;
    // Reserves room for the disc before a spot exists. WriteQuads still refuses while the list is
    // empty, and AddSpot replaces the count with the list's size.
    spotCount_ = 1;
    return RebuildVertexBuffer();
}

// Makes the buffer anew at the exact size, 13 spots taking 13 x 168 = 2184 bytes. The old contents
// may go, because WriteQuads fills the quads again before each draw. Without spots or a device it
// returns 0 and leaves the buffer null.
int CLensFlare::RebuildVertexBuffer() {
    ReleaseQuiet(buffer_);
    if (spotCount_ <= 0 || !device_)
        return 0;
    // Direct3D itself brings managed resources back after a device reset, so the buffer needs no
    // restore code here.
    const gfx::HRESULT hr = device_->CreateVertexBuffer(
        static_cast<gfx::UINT>(spotCount_) * kBytesPerSpot, 0, kFlareFvf, gfx::D3DPOOL_MANAGED,
        &buffer_, nullptr);
    if (gfx::Failed(hr)) {
        buffer_ = nullptr;
        return static_cast<int>(hr);
    }
    return 0;
}

// The list keeps the reference and spots only borrow the pointer, so a spot's texture is usable
// only until ReleaseTextures runs. A failed load returns null and adds nothing to the list.
gfx::IDirect3DTexture9* CLensFlare::AddTexture(const std::string& path) {
    if (!device_)
        return nullptr;
    rozu::TextureLoadParams p;
    p.mipLevels = 1;
    p.usage = 0;
    p.format = gfx::D3DFMT_A8R8G8B8;
    p.pool = gfx::D3DPOOL_MANAGED;
    p.filter = 1;     // none
    p.mipFilter = 1;  // none
    p.colorKey = 0;
    gfx::IDirect3DTexture9* t = nullptr;
    const gfx::HRESULT hr = rozu::GetTextureFileLoader().CreateTextureFromFile(
        device_, path.c_str(), p, nullptr, nullptr, &t);
    if (gfx::Failed(hr) || !t)
        return nullptr;
    textures_.push_back(t);
    return t;
}

int CLensFlare::AddSpot(const CLensFlareSpot& spot) {
    spots_.push_back(spot);
    spotCount_ = static_cast<int>(spots_.size());
    return RebuildVertexBuffer();
}

void CLensFlare::AddSpot(const SkyFlareSpot& s) {
    CLensFlareSpot spot;
    // The handle is the pointer LoadTexture returned as an integer; 0 becomes null, a spot without
    // a texture.
    spot.texture = reinterpret_cast<gfx::IDirect3DTexture9*>(s.texture);
    spot.size = s.size, spot.position = s.position;
    spot.r = s.r, spot.g = s.g, spot.b = s.b, spot.a = s.a;
    AddSpot(spot);
}

int CLensFlare::ClearSpots() {
    spots_.clear();
    spotCount_ = 0;
    ReleaseQuiet(buffer_);
    return 0;
}

void CLensFlare::ReleaseTextures() {
    for (gfx::IDirect3DTexture9*& t : textures_)
        ReleaseQuiet(t);
    textures_.clear();
}

// May run more than once, as the lists are emptied and the pointers nulled; the destructor relies
// on it after an explicit call.
void CLensFlare::Release() {
    ReleaseTextures();
    ClearSpots();
    ReleaseQuiet(buffer_);
}

// The light moves along with the player, so walking never brings it closer.
void CLensFlare::LightPoint(float out[3]) const {
    gfx::D3DXVECTOR3 player(0, 0, 0);
    LocalPlayerPosition(player);
    out[0] = kFlareLightOffset[0] + player.x;
    out[1] = kFlareLightOffset[1] + player.y;
    out[2] = kFlareLightOffset[2] + player.z;
}

void CLensFlare::Project(const float p[3], const gfx::D3DXMATRIX& projection, unsigned width,
                         unsigned height) {
    gfx::D3DXMATRIX vp;
    const gfx::D3DXMATRIX view = CurrentWorldFrame().view;
    gfx::D3DXMatrixMultiply(&vp, &view, &projection);
    // Multiplies the point as a row vector by view x projection. The third column is skipped
    // because the screen point needs no z.
    const float cx = p[0] * vp._11 + p[1] * vp._21 + p[2] * vp._31 + vp._41;
    const float cy = p[0] * vp._12 + p[1] * vp._22 + p[2] * vp._32 + vp._42;
    const float cw = p[0] * vp._14 + p[1] * vp._24 + p[2] * vp._34 + vp._44;
    const float w2 = static_cast<float>(width / 2), h2 = static_cast<float>(height / 2);
    // After the division by cw this is (cx / cw + 1) x half width; y is negated since screen rows
    // grow downwards. A point with cx = 0 lands at 400 on an 800-pixel screen.
    const float X = cx * w2 + cw * w2, Y = -cy * h2 + cw * h2;
    depth_ = Truncate(cw);
    if (cw == 0.0f) {
        depth_ = -1;  // on the eye's plane: no screen point
        screenX_ = screenY_ = 0;
        return;
    }
    screenX_ = Truncate(X / cw);
    screenY_ = Truncate(Y / cw);
}

void CLensFlare::UpdateSun(const gfx::D3DXMATRIX& projection, unsigned width, unsigned height) {
    LensFlareClocks& c = g_clocks;
    // The flag is cleared even when the first call comes at night, in which case the clock is not
    // seeded from the game clock.
    if (c.dayFirstUse) {
        if (!Night()) {
            const int32_t v = static_cast<uint16_t>(GameClock());
            c.sun = v <= kNightStart ? v + kDayShift : v - kDayWrap;
        }
        c.dayFirstUse = false;
    } else if (Night()) {
        c.sun = 0;
    } else {
        const float now = NowSeconds();
        // Adds at most one second per call however long the gap was, so a ten-second pause moves
        // the clock by one.
        if (now - c.lastCount > 1.0f) {
            ++c.sun;
            c.lastCount = now;
        }
    }
    // Writes straight into the world's light direction, so it must run even when the sun is off
    // the screen and no disc is drawn.
    FlareLightDirection(false, c.sun, WorldLightDirection());
    LightPoint(sunPoint_);
    Project(sunPoint_, projection, width, height);
    // A line each time the sun comes into the middle of the view (the player turned toward
    // it): scripted runs wait for it before they picture the flare.
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    // The middle half of the width and the full height: on 800 pixels, x from 200 to 600.
    const bool centred = depth_ > 0 && screenX_ >= w / 4 && screenX_ <= 3 * w / 4 &&
                         screenY_ >= 0 && screenY_ < h;
    if (centred && !sunCentred_)
        LogLine("sun in view at %d, %d", screenX_, screenY_);
    sunCentred_ = centred;
    if (depth_ >= 0)
        DrawSunDisc(screenX_, screenY_, static_cast<int>(width), static_cast<int>(height));
}

void CLensFlare::UpdateMoon(const gfx::D3DXMATRIX& projection, unsigned width, unsigned height) {
    LensFlareClocks& c = g_clocks;
    if (c.nightFirstUse) {
        if (Night()) {
            const int32_t v = static_cast<uint16_t>(GameClock());
            // Only a game clock inside the night seeds the moon: 14200 gives 1000. Otherwise the
            // moon clock keeps its value.
            if (v >= kNightStart && v <= kNightEnd) {
                c.moon = v - kNightStart;
                c.nightSeconds = static_cast<float>(c.moon);
            }
        }
        c.nightFirstUse = false;
    } else if (Night()) {
        const float elapsed = CurrentSkyCaps().elapsed;
        // A single NaN or infinite frame time would spoil the running sum for the rest of the
        // night, so such frames add nothing.
        if (elapsed > 0.0f && std::isfinite(elapsed))
            c.nightSeconds += elapsed;
        c.moon = Truncate(c.nightSeconds);
    } else {
        c.moon = 0;
        c.nightSeconds = 0.0f;  // each night counts from its start
    }
    FlareLightDirection(true, c.moon, WorldLightDirection());
    LightPoint(moonPoint_);
    Project(moonPoint_, projection, width, height);
    if (depth_ >= 0)
        DrawMoonDisc(screenX_, screenY_, static_cast<int>(width), static_cast<int>(height));
}

bool CLensFlare::WriteQuads(size_t first, size_t last, int x, int y, int w, int h, bool faded) {
    if (!buffer_ || spots_.empty())
        return false;
    void* data = nullptr;
    // Locks the whole buffer and writes spot i at vertex i x 6. The disc and the chain thus share
    // one buffer without overwriting each other's quads.
    const gfx::UINT bytes = static_cast<gfx::UINT>(spotCount_) * kBytesPerSpot;
    if (gfx::Failed(buffer_->Lock(0, bytes, &data, 0)) || !data)
        return false;
    auto* v = static_cast<FlareVertex*>(data);
    // One strength, taken at the light's own point, serves the whole range. A light 30 pixels
    // outside with the default fade gives 0.7, so a spot with alpha 0.5 is drawn at 0.35.
    const float intensity =
        faded ? FlareIntensity(x, y, w, h, minIntensity_, maxIntensity_, fadeDistance_) : 1.0f;
    last = std::min({last, spots_.size(), static_cast<size_t>(spotCount_)});
    for (size_t i = first; i < last; ++i) {
        const CLensFlareSpot& s = spots_[i];
        BuildFlareQuad(s, x, y, w, h, faded ? s.a * intensity : s.a,
                       v + i * kFlareVerticesPerSpot);
    }
    buffer_->Unlock();
    return true;
}

void CLensFlare::DrawSunDisc(int x, int y, int w, int h) {
    DrawDisc(x, y, w, h, true);
}

void CLensFlare::DrawMoonDisc(int x, int y, int w, int h) {
    DrawDisc(x, y, w, h, false);
}

// The sun passes faded as true and dims beyond the screen's edge; the moon passes false and keeps
// its own alpha.
void CLensFlare::DrawDisc(int x, int y, int w, int h, bool faded) {
    if (!device_ || !WriteQuads(0, 1, x, y, w, h, faded))
        return;
    gfx::IDirect3DDevice9* d = device_;
    SetAdditive(d);
    if (GlowLevel() == 0) {
        ModulateStage(d);
    } else {
        // With glow on, the colour is the texture times 128 / 255, about half, and the spot's tint
        // is not used. The alpha stage is not set here; within CSky::Draw it still holds diffuse x
        // texture from SetCloudDrawStates, so the fade applies.
        d->SetRenderState(gfx::D3DRS_TEXTUREFACTOR, 0x80808080u);
        d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
        d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
        d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_TFACTOR);
    }
    // Pre-transformed vertices need the fixed pipeline, and CSky::Draw still has the cloud shader
    // bound at this point.
    d->SetVertexShader(nullptr);
    d->SetStreamSource(0, buffer_, 0, sizeof(FlareVertex));
    d->SetFVF(kFlareFvf);
    d->SetTexture(0, spots_[0].texture);
    d->DrawPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 2);
    d->SetTexture(0, nullptr);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
}

void CLensFlare::DrawChain(int x, int y, int w, int h) {
    const size_t count = std::min(spots_.size(), static_cast<size_t>(spotCount_));
    // A flare with only its disc, such as the moon's, stops here.
    if (!device_ || count < 2 || !WriteQuads(1, count, x, y, w, h, true))
        return;
    gfx::IDirect3DDevice9* d = device_;
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_ANISOTROPIC);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_ANISOTROPIC);
    SetAdditive(d);
    ModulateStage(d);
    d->SetVertexShader(nullptr);
    d->SetStreamSource(0, buffer_, 0, sizeof(FlareVertex));
    d->SetFVF(kFlareFvf);
    // One draw per spot, because each may have its own texture; spot 3 starts at vertex 18.
    for (size_t i = 1; i < count; ++i) {
        d->SetTexture(0, spots_[i].texture);
        d->DrawPrimitive(gfx::D3DPT_TRIANGLELIST,
                         static_cast<gfx::UINT>(i * kFlareVerticesPerSpot), 2);
        d->SetTexture(0, nullptr);
    }
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_NONE);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_NONE);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
}

intptr_t CLensFlare::OnMessage(int kind, intptr_t, intptr_t) {
    if (kind != 2)
        return 1;
    const MapProperties& map = CurrentMapProperties();
    const int32_t clock = g_clocks.sun;
    // Uses the point left by the last projection, so the sky has to draw before this message
    // arrives. The depth starts at -1, which keeps the chain off until a first projection.
    if (clock >= kChainFirstSecond && clock <= kChainLastSecond && map.terrainHeightOnly == 1 &&
        map.skyHidden == 0 && depth_ >= 0) {
        const SkyDeviceCaps caps = CurrentSkyCaps();
        DrawChain(screenX_, screenY_, static_cast<int>(caps.backWidth),
                  static_cast<int>(caps.backHeight));
    }
    return 1;
}

namespace {
std::unique_ptr<SkyFlare> MakeLensFlare() {
    return std::make_unique<CLensFlare>();
}
}  // namespace

// Has to run before a CSky is constructed: the constructor reads the factory once, and a sky made
// earlier keeps its empty flares.
void InstallLensFlares() {
    SetSkyFlareFactory(&MakeLensFlare);
}
