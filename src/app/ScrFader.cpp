/*
 * Runs the letterbox as a small state machine on speed_: 1 while the bars grow, -1 while they
 * withdraw, 0 when idle or finished. Each constructor enters the fader in a shared list that
 * drives the global fade flag, and the two that take a mode also start it through Begin. Messages
 * do the rest: update moves t_, draw turns t_ into bar heights, and a key press or the elapsed
 * duration starts the withdrawal. The end of the withdrawal posts a destroy message that comes
 * back through OnMessage.
 */
#include "app/ScrFader.h"

#include <algorithm>
#include <vector>

#include "app/CDirectX.h"
#include "app/ShellHooks.h"
#include "framework/DrawLayers.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;

namespace {

FaderCameraLink g_defaultCamera;
FaderCameraLink* g_camera = nullptr;
FaderStateWriter g_stateWriter = nullptr;
// Every live fader: the fade flag stays on while any of them exists.
std::vector<ScrFader*>& LiveFaders() {
    static std::vector<ScrFader*> faders;
    return faders;
}

void Register(ScrFader* fader) {
    LiveFaders().push_back(fader);
    SetScreenFadeActive(true);
}

void SendToCamera(int kind, intptr_t param, intptr_t extra) {
    if (OBJECT* camera = GameCamera())
        camera->OnMessage(kind, param, extra);
}

// The field order must follow kBarFvf: position with rhw, then the diffuse colour. Positions are
// already screen pixels, so no transform applies.
struct BarVertex {
    float x, y, z, rhw;
    gfx::D3DCOLOR color;
};
constexpr gfx::DWORD kBarFvf = gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE;

void AddBar(BarVertex* v, float top, float bottom, float width) {
    const BarVertex corners[6] = {
        {0, top, 0, 1, kScrFaderColor},        {width, top, 0, 1, kScrFaderColor},
        {0, bottom, 0, 1, kScrFaderColor},     {width, top, 0, 1, kScrFaderColor},
        {width, bottom, 0, 1, kScrFaderColor}, {0, bottom, 0, 1, kScrFaderColor}};
    std::copy(corners, corners + 6, v);
}

}  // namespace

FaderCameraLink& FaderCamera() {
    return g_camera ? *g_camera : g_defaultCamera;
}
// The pointer is kept but not owned, so the link must stay alive until it is replaced or reset to
// null.
void SetFaderCameraLink(FaderCameraLink* link) {
    g_camera = link;
}
void SetFaderStateWriter(FaderStateWriter writer) {
    g_stateWriter = writer;
}
bool FaderCameraLinked() {
    return g_camera != nullptr;
}
FaderStateWriter GetFaderStateWriter() {
    return g_stateWriter;
}

ScrFader::ScrFader() : OBJECT(ObjectClassId::kInterface, false) {
    layer = kScrFaderLayer;
    Register(this);
}

ScrFader::ScrFader(int mode, uint32_t durationMs, int32_t focusSlot)
    : OBJECT(ObjectClassId::kInterface, false) {
    layer = kScrFaderLayer;
    Register(this);
    // An empty slot leaves focusSlot_ at kNoSlot, and the bars still run without a target. The
    // camera gets its target before Begin starts the framing.
    if (OBJECT* focus = ObjectAt(focusSlot)) {
        focusSlot_ = focusSlot;
        focusSerial_ = focus->Serial();
        FaderCamera().SetTarget(focus);
        focus->OnMessage(kFadeFocusMessage, 1, 0);
    }
    Begin(mode, durationMs);
}

ScrFader::ScrFader(int mode, uint32_t durationMs, void* focusMesh)
    : OBJECT(ObjectClassId::kInterface, false) {
    layer = kScrFaderLayer;
    Register(this);
    focusMesh_ = focusMesh;
    if (focusMesh)
        FaderCamera().SetMeshTarget(focusMesh);
    Begin(mode, durationMs);
}

ScrFader::~ScrFader() {
    auto& faders = LiveFaders();
    faders.erase(std::remove(faders.begin(), faders.end(), this), faders.end());
    // Recomputed from the list, so with two faders alive the first to go leaves the flag on.
    SetScreenFadeActive(!faders.empty());
}

void ScrFader::Begin(int mode, uint32_t durationMs) {
    mode_ = mode;
    durationMs_ = durationMs;
    SendToCamera(kCameraFramingMessage, 0, mode);
    if (mode == kScrFaderModeNear)
        FaderCamera().SetFraming(kScrFaderNearDistance, kScrFaderNearHeight);
    else if (mode == kScrFaderModeFar)
        FaderCamera().SetFraming(kScrFaderFarDistance, kScrFaderFarHeight);
    startTime_ = platform::base::GetTickCount();
    t_ = 0;
    speed_ = 1;
}

OBJECT* ScrFader::FocusObject() const {
    // A slot outlives its object: a new occupant of the slot is not the focus.
    OBJECT* o = ObjectAt(focusSlot_);
    return o && o->Serial() == focusSerial_ ? o : nullptr;
}

intptr_t ScrFader::OnMessage(int kind, intptr_t /*param*/, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kDraw:
            Draw();
            break;
        case ObjectMessageKind::kUpdate:
            Update();
            break;
        case ObjectMessageKind::kKeyPress:
            Withdraw();
            break;
        case ObjectMessageKind::kDumpOrDestroy:
            // With the destroy extra the sender deletes the receiver itself (the shutdown
            // broadcast); deleting here as well would free the fader twice.
            if (extra != kDestroyExtra)
                delete this;
            break;
        default:
            break;
    }
    // Nothing after the switch may read a member, since the destroy case may just have deleted
    // this object.
    return 1;
}

// Acts only while the bars grow, so a second key press or the repeated duration check cannot
// restart the withdrawal. t_ has to drop below 1 because Update moves it only in that range and
// otherwise holds it at 1.
void ScrFader::Withdraw() {
    if (speed_ == 1.0f) {
        speed_ = -1.0f;
        t_ = kScrFaderWithdrawFrom;
    }
}

void ScrFader::Update() {
    if (OBJECT* focus = FocusObject(); focus && g_stateWriter)
        g_stateWriter(focus, state);
    if (speed_ == 0.0f)
        return;
    if (t_ < 0.0f) {
        t_ = 0;
        speed_ = 0;
        SendToCamera(kCameraFramingMessage, 1, 0);
        if (focusSlot_ != kNoSlot) {
            if (OBJECT* target = FaderCamera().Target())
                target->OnMessage(kFadeFocusMessage, 1, 0);
        }
        // Deletion is posted because the rest of Update still reads members. With speed_ at 0,
        // later updates return early and cannot post it again.
        PostObjectMessage(this, ObjectMessageKind::kDumpOrDestroy, 0, 0);
        if (focusMesh_)
            Hooks().RefreshTerrainAroundPlayer();
    } else if (t_ < 1.0f) {
        // At 60 frames a second a step is 1 * 1/60 * 2, about 0.033, so the bars need about 30
        // updates to open.
        t_ += speed_ * GetFrameSeconds() * kScrFaderSpeed;
    } else {
        t_ = 1.0f;
    }
    // The unsigned subtraction survives a wrap of the tick counter. A clock that went back counts
    // by its size: start 5000 and now 4000 give -1000, so 1000 ms passed. Negating in 64 bits
    // keeps the lowest int32_t value from overflowing.
    const int32_t since = int32_t(platform::base::GetTickCount() - startTime_);
    const uint32_t passed = since < 0 ? uint32_t(-int64_t(since)) : uint32_t(since);
    if (passed > durationMs_)
        Withdraw();
}

// The quarter is taken in whole pixels first, then scaled and cut: 1080 gives 270, and progress
// 0.99 gives 267.
int ScrFaderBarHeight(int screenHeight, float progress) {
    return int(float(screenHeight / 4) * progress);
}

void ScrFader::Draw() {
    CDirectX* app = DirectX();
    gfx::IDirect3DDevice9* d = app ? app->Device() : nullptr;
    if (!d)
        return;
    const int w = app->ScreenWidth(), h = app->ScreenHeight();
    const int bar = ScrFaderBarHeight(h, t_);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_DISABLE);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_FALSE);
    // The bars wind clockwise, which the device's clockwise culling would drop.
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetTexture(0, nullptr);
    d->SetVertexShader(nullptr);
    d->SetFVF(kBarFvf);
    BarVertex v[12];
    AddBar(v, 0, float(bar), float(w));
    AddBar(v + 6, float(h - bar), float(h), float(w));
    d->DrawPrimitiveUP(gfx::D3DPT_TRIANGLELIST, 4, v, sizeof(BarVertex));
}

void DrawScreenFaders() {
    // A copy: a draw handler never deletes a fader, but the list must not move under the walk.
    const std::vector<ScrFader*> faders = LiveFaders();
    for (ScrFader* f : faders)
        f->OnMessage(ObjectMessageKind::kDraw, 0, 0);
}

int LiveScreenFaderCount() {
    return int(LiveFaders().size());
}

void ResetScrFaderLinksForTests() {
    g_camera = nullptr;
    g_stateWriter = nullptr;
}
