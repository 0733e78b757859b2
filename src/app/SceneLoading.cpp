/*
 * Builds a loading picture from texture files and lets one worker thread animate and present it
 * while the main thread is busy. Starting joins any older worker, replaces the loading object,
 * freezes the application timer, marks the application not ready and launches the worker, which
 * loops over advance, render and wait. Stopping runs the other way: the worker is joined first,
 * and only then are the device, the flags and the timer touched. The two threads meet through
 * atomics; the loading object itself may be replaced or deleted only after the join, because the
 * worker holds a bare pointer to it.
 */
#include "app/SceneLoading.h"

#include <cstdio>
#include <thread>

#include "app/AppTimer.h"
#include "app/CDirectX.h"
#include "app/SoundMgr.h"
#include "app/Startup.h"
#include "framework/Log.h"
#include "framework/ObjectMessage.h"
#include "net/MapNumberLink.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;

namespace {

// How often the default pacer looks at the stop flag while it waits.
constexpr uint32_t kStopPollSliceMs = 10;

// The member order must match kLoadingVertexFvf: four floats of transformed position, then one
// pair of texture coordinates. Its size is also the stride given to DrawPrimitiveUP, so an added
// member needs a matching FVF flag.
struct LoadingVertex {
    float x, y, z, rhw;
    float u, v;
};
constexpr gfx::DWORD kLoadingVertexFvf = gfx::D3DFVF_XYZRHW | gfx::D3DFVF_TEX1;

// Polls the stop flag between short sleeps, so it needs no Wake: a stop is noticed after about one
// slice of 10 ms instead of the whole pause. Elapsed time is an unsigned difference and stays
// right when the tick count wraps.
class SlicedSleepPacer final : public LoadingWorkerPacer {
public:
    void Wait(uint32_t ms, const std::atomic<int32_t>& stopFlag) override {
        const uint32_t start = platform::base::GetTickCount();
        while (stopFlag.load() == 0) {
            const uint32_t waited = platform::base::GetTickCount() - start;
            if (waited >= ms)
                return;
            // The last slice is cut to what remains: with ms 1000 and 995 already waited, it
            // sleeps 5 rather than 10.
            const uint32_t left = ms - waited;
            platform::base::Sleep(left < kStopPollSliceMs ? left : kStopPollSliceMs);
        }
    }
};

SlicedSleepPacer g_defaultPacer;
LoadingWorkerPacer* g_pacer = nullptr;
LoadingServerKindSource g_serverKind = nullptr;

// Written by the main thread only.
std::unique_ptr<CSceneLoading> g_loading;
std::thread g_worker;
bool g_lossPending = false;  // a loss a worker saw, handed to the main loop at the stop

// Shared with the worker.
std::atomic<int32_t> g_stopFlag{0};
std::atomic<int32_t> g_active{0};
std::atomic<bool> g_expired{false};
std::atomic<int> g_workersAlive{0};

LoadingWorkerPacer& Pacer() {
    return g_pacer ? *g_pacer : g_defaultPacer;
}

// For example, next 0xFFFFFFF0 and now 0x10 give a distance of 32, so the switch is reached,
// although now is the smaller number. This holds while the two lie less than 2^31 ms (about 24
// days) apart.
bool ReachedSwitch(uint32_t now, uint32_t next) {
    // Tick counts wrap after 49.7 days; compare the distance, not the values.
    return int32_t(now - next) >= 0;
}

// The worker: advance, draw and present once a second until told to stop, the screen gives up
// after 60 seconds. Everything beyond drawing is left to the main thread.
void WorkerMain(CSceneLoading* scene) {
    g_workersAlive.fetch_add(1);
    while (g_stopFlag.load() == 0) {
        const uint32_t now = platform::base::GetTickCount();
        scene->Advance(now);
        scene->Render();
        // Tested after drawing, so even a screen that expires has presented its latest step. The
        // worker only raises g_expired and leaves: g_active stays 1 and the main loop stays dark
        // until the main thread completes the stop.
        if (scene->expires && now - scene->startTime > kLoadingTimeoutMs) {
            g_expired.store(true);
            break;
        }
        Pacer().Wait(kLoadingRedrawMs, g_stopFlag);
    }
    g_workersAlive.fetch_sub(1);
}

// Stops and joins the worker; notes a device loss it saw.
void JoinWorker() {
    // The flag has to be set before Wake, or a pacer woken from its own wait could still read 0
    // and go on waiting.
    g_stopFlag.store(1);
    Pacer().Wake();
    if (g_worker.joinable()) {
        if (g_worker.get_id() == std::this_thread::get_id()) {
            g_worker.detach();  // never happens: only the main thread stops the screen
        } else {
            g_worker.join();
        }
    }
    // deviceLossSeen_ is a plain bool written by the worker, so it is read after the join, which
    // orders it behind the worker's last write. The result is kept outside the loading object
    // because a caller may delete that object next.
    if (g_loading && g_loading->DeviceLossSeen())
        g_lossPending = true;
    g_expired.store(false);
}

// The main thread's half of a stop: the flags, the music, the device and the timer.
void FinishStop() {
    if (OBJECT* player = MusicPlayerWindow())
        SendObjectMessage(player, kMusicPlayerResumeKind, kMusicPlayerResumeParam, 0);
    // The application's device as it is now: it may have been made anew since the build.
    CDirectX* app = DirectX();
    // The last quad drawn leaves a loading picture bound to stage 0, and the device holds a
    // reference to a bound texture. Unbinding it lets the picture go once the loading object
    // releases its own reference.
    if (gfx::IDirect3DDevice9* device = app ? app->Device() : nullptr)
        device->SetTexture(0, nullptr);
    if (app)
        app->ready = 1;
    g_active.store(0);
    ApplicationTimer().Start();
    if (g_lossPending && app) {
        // The loop's own lost-device path resets the device now that nobody else draws.
        LogLine("Device Lost : while loading");
        app->deviceLost = true;
    }
    g_lossPending = false;
}

// Main thread: the timer frozen, the main loop dark, the worker on the loading object.
void StartWorker() {
    ApplicationTimer().Reset();
    ApplicationTimer().Stop();
    // Set before the thread exists, since the worker measures its timeout from this value without
    // any lock.
    g_loading->startTime = platform::base::GetTickCount();
    g_active.store(1);
    if (CDirectX* app = DirectX())
        app->ready = 0;
    // JoinWorker leaves the flag at 1; without this reset the new worker would end before its
    // first frame.
    g_stopFlag.store(0);
    g_expired.store(false);
    // Assigning to a std::thread that is still joinable terminates the process, so JoinWorker must
    // have run before this point; both start functions call it first.
    g_worker = std::thread(WorkerMain, g_loading.get());
}

}  // namespace

// ---- LoadingSequence ----

void LoadingSequence::Start(uint32_t now) {
    next_ = now + uint32_t(startDelayMs);
}

// Each switch time is counted from the now passed in, not from the time that was due, so a late
// call shows one next frame and never skips several to catch up. With three frames of 1000 ms,
// looping and no pause, current_ runs 0, 1, 2 and then wraps to 0.
void LoadingSequence::Advance(uint32_t now) {
    if (frames_.empty()) {
        // Nothing to show (its pictures did not load): the sequence stays stopped.
        current_ = -1;
        next_ = 0;
        return;
    }
    current_ += 1;
    next_ = now;
    if (current_ >= int32_t(frames_.size())) {
        if (!looping) {
            current_ = -1;
            next_ = 0;
            return;
        }
        // During the pause current_ is -1, so nothing is drawn; the next due step raises it to 0
        // and the round begins again.
        if (loopPauseMs != 0) {
            current_ = -1;
            next_ = now + uint32_t(loopPauseMs);
            return;
        }
        current_ = 0;
    }
    next_ = now + uint32_t(frames_[size_t(current_)]->durationMs);
}

// A next_ of 0 means stopped, so a finished or empty sequence is not advanced again until Start
// gives it a new time.
void LoadingSequence::AdvanceIfDue(uint32_t now) {
    if (next_ != 0 && ReachedSwitch(now, next_))
        Advance(now);
}

const LoadingFrame* LoadingSequence::Frame(int index) const {
    if (index < 0 || index >= int(frames_.size()))
        return nullptr;
    return frames_[size_t(index)].get();
}

// Sets the blend and texture state it depends on itself, so sequences can be drawn in any order.
// Before the first step, in a loop pause and after the end, Frame returns null and the call draws
// nothing.
void LoadingSequence::Draw(gfx::IDirect3DDevice9* device) const {
    const LoadingFrame* f = Frame(current_);
    if (!f || !device)
        return;
    device->SetFVF(kLoadingVertexFvf);
    // Texels with alpha 0, such as those removed by the colour key, fail the greater-than-0 test;
    // the others are blended by their alpha.
    device->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(gfx::D3DRS_ALPHAREF, 0);
    device->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATER);
    device->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    device->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    device->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
    gfx::D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    device->SetTransform(gfx::D3DTS_WORLD, &identity);
    device->SetTexture(0, f->texture);
    // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift lines texels up
    // with pixels and avoids a blurred picture.
    const float l = f->left - 0.5f, r = f->right - 0.5f;
    const float t = f->top - 0.5f, b = f->bottom - 0.5f;
    const LoadingVertex quad[4] = {{l, t, 0, 1, f->leftU, f->topV},
                                   {r, t, 0, 1, f->rightU, f->topV},
                                   {l, b, 0, 1, f->leftU, f->bottomV},
                                   {r, b, 0, 1, f->rightU, f->bottomV}};
    device->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LoadingVertex));
}

// ---- CSceneLoading ----

CSceneLoading::CSceneLoading(gfx::IDirect3DDevice9* device, int screenWidth, int screenHeight)
    : device_(device), screenWidth_(screenWidth), screenHeight_(screenHeight) {}

CSceneLoading::~CSceneLoading() {
    Clear();
}

// The frames only borrow their textures, and pictures_ holds the one reference released here. No
// worker may be drawing with this object meanwhile.
void CSceneLoading::Clear() {
    mark_.reset();
    strip_.reset();
    for (gfx::IDirect3DTexture9* t : pictures_)
        if (t)
            t->Release();
    pictures_.clear();
    pictureInfos_.clear();
    sequences_.clear();
}

int CSceneLoading::LoadTexture(const char* fileName) {
    if (!device_ || !fileName)
        return 0;
    char path[kInstallRootSize + 64];
    std::snprintf(path, sizeof path, kLoadingPicturePathFormat, InstallRoot(), fileName);
    gfx::D3DXIMAGE_INFO info{};
    if (gfx::Failed(gfx::D3DXGetImageInfoFromFileA(path, &info)))
        return 0;
    gfx::IDirect3DTexture9* texture = nullptr;
    // One mip level is enough because Render turns mip filtering off. The managed pool lets the
    // pictures survive a device reset without being loaded again.
    const gfx::HRESULT hr = gfx::D3DXCreateTextureFromFileExA(
        device_, path, info.Width, info.Height, 1, 0, gfx::D3DFMT_A8R8G8B8, gfx::D3DPOOL_MANAGED,
        gfx::D3DX_FILTER_NONE, gfx::D3DX_FILTER_NONE, kLoadingColorKey, nullptr, nullptr, &texture);
    if (gfx::Failed(hr) || !texture)
        return 0;
    // Both vectors grow together and only on success, so one index names a picture and its info. A
    // failed load leaves no gap, and later pictures move down by one.
    pictures_.push_back(texture);
    pictureInfos_.push_back(info);
    return 1;
}

gfx::IDirect3DTexture9* CSceneLoading::LoadPicture(const char* fileName) {
    return LoadTexture(fileName) ? pictures_.back() : nullptr;
}

int CSceneLoading::BuildLoading001() {
    return Build(true);
}
int CSceneLoading::BuildLoading002() {
    return Build(false);
}

// The main picture is required, the age mark only for the city, and the strip pictures never. On
// failure, pictures already loaded stay in pictures_ until the next Clear or the destructor.
int CSceneLoading::Build(bool city) {
    Clear();
    gfx::IDirect3DTexture9* main = LoadPicture(city ? kLoadingPictureCity : kLoadingPictureOther);
    if (!main)
        return 0;
    const int serverKind = g_serverKind ? g_serverKind() : 0;
    gfx::IDirect3DTexture9* age =
        LoadPicture(serverKind == 1 ? kLoadingAgeMarkKind1 : kLoadingAgeMarkOther);
    if (!age && city)
        return 0;
    gfx::IDirect3DTexture9* strip[3];
    for (int i = 0; i < 3; ++i)
        strip[i] = LoadPicture(kLoadingStripPictures[i]);

    // Positions are laid out for 1024 x 768 and stretched to the screen. At 1280 x 960 both
    // factors are 1.25, so the strip reaches from 688 * 1.25 = 860 down to 960.
    const float sx = float(screenWidth_) / kLoadingBaseWidth;
    const float sy = float(screenHeight_) / kLoadingBaseHeight;
    auto frame = [&](gfx::IDirect3DTexture9* texture, float top) {
        auto f = std::make_unique<LoadingFrame>();
        f->texture = texture;
        f->left = 0;
        f->right = kLoadingBaseWidth * sx;
        f->top = top * sy;
        f->bottom = kLoadingBaseHeight * sy;
        return f;
    };
    auto sequence = [] {
        auto s = std::make_unique<LoadingSequence>();
        s->looping = 1;
        return s;
    };
    const uint32_t now = platform::base::GetTickCount();

    mark_ = sequence();
    // Without an age picture the sequence stays empty; its first due step then stops it, and Draw
    // finds no frame.
    if (age)
        mark_->AddFrame(frame(age, 0));
    mark_->Start(now);

    strip_ = sequence();
    for (gfx::IDirect3DTexture9* t : strip)
        if (t)
            strip_->AddFrame(frame(t, kLoadingStripTop));
    strip_->Start(now);

    auto background = sequence();
    background->AddFrame(frame(main, 0));
    background->Start(now);
    sequences_.push_back(std::move(background));
    return sequences_.empty() ? 0 : 1;
}

void CSceneLoading::Advance(uint32_t now) {
    for (auto& s : sequences_)
        s->AdvanceIfDue(now);
    if (mark_)
        mark_->AdvanceIfDue(now);
    if (strip_)
        strip_->AdvanceIfDue(now);
}

void CSceneLoading::Render() {
    // Once a loss is seen, the worker keeps looping but leaves the device alone until it is
    // stopped or times out.
    if (!device_ || deviceLossSeen_)
        return;
    gfx::IDirect3DDevice9* d = device_;
    d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kLoadingClearColor, 1.0f, 0);
    // If the scene cannot be opened, EndScene closes one that may have been left open, and opening
    // is tried once more.
    if (gfx::Failed(d->BeginScene())) {
        d->EndScene();
        d->BeginScene();
    }
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ALPHAREF, 0);
    d->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATER);
    d->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
    d->SetVertexShader(nullptr);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    for (auto& s : sequences_)
        s->Draw(d);
    if (mark_)
        mark_->Draw(d);
    // The same frame is blended several times, which makes its soft parts denser: a texel with
    // alpha 0.5 covers 0.5, then 0.75, then 0.875 of what lies beneath.
    if (strip_)
        for (int i = 0; i < kLoadingStripDraws; ++i)
            strip_->Draw(d);
    d->EndScene();
    const gfx::HRESULT hr = d->Present(nullptr, nullptr, nullptr, nullptr);
    if (hr == gfx::D3DERR_DEVICELOST || hr == gfx::D3DERR_DRIVERINTERNALERROR)
        deviceLossSeen_ = true;
}

gfx::IDirect3DTexture9* CSceneLoading::Picture(int index) const {
    return index >= 0 && index < int(pictures_.size()) ? pictures_[size_t(index)] : nullptr;
}

const gfx::D3DXIMAGE_INFO* CSceneLoading::PictureInfo(int index) const {
    return index >= 0 && index < int(pictureInfos_.size()) ? &pictureInfos_[size_t(index)]
                                                           : nullptr;
}

const LoadingSequence* CSceneLoading::Sequence(int index) const {
    return index >= 0 && index < int(sequences_.size()) ? sequences_[size_t(index)].get() : nullptr;
}

bool IsLoadingTransition101And5001(int kind) {
    const int32_t map = NetCurrentMapNumber();
    return (kind == kLoadingKindCity && map == 5001) || (kind == 5001 && map == kLoadingKindCity);
}

// ---- Start and stop ----

bool StartLoadingScreen(int kind) {
    // The old worker is joined before its loading object goes: it may be drawing with it.
    const bool wasActive = g_active.load() != 0;
    JoinWorker();
    g_loading.reset();

    CDirectX* app = DirectX();
    gfx::IDirect3DDevice9* device = app ? app->Device() : nullptr;
    bool built = false;
    if (device) {
        g_loading =
            std::make_unique<CSceneLoading>(device, app->ScreenWidth(), app->ScreenHeight());
        built = (kind == kLoadingKindCity ? g_loading->BuildLoading001()
                                          : g_loading->BuildLoading002()) != 0;
    }
    if (!built) {
        g_loading.reset();
        // A screen that was up when this one failed must not leave the main loop dark.
        if (wasActive)
            FinishStop();
        return false;
    }

    // Replacing a screen that was up skips FinishStop, so g_active stays 1 between the two. A loss
    // noted by JoinWorker waits in g_lossPending for the later stop.
    StartWorker();
    return true;
}

// Takes ownership in every case: a scene that is refused is destroyed on return, and by then the
// previous screen is gone as well.
bool StartLoadingScreenWith(std::unique_ptr<CSceneLoading> scene) {
    const bool wasActive = g_active.load() != 0;
    JoinWorker();
    g_loading.reset();
    if (!scene || !DirectX()) {
        if (wasActive)
            FinishStop();
        return false;
    }
    g_loading = std::move(scene);
    StartWorker();
    return true;
}

void StopLoadingScreen() {
    if (!g_loading)
        return;
    // The join comes first so that FinishStop has the device to itself and finds g_lossPending
    // already up to date.
    JoinWorker();
    FinishStop();
}

void ServiceLoadingScreen() {
    if (g_expired.load())
        StopLoadingScreen();
}

// FinishStop is not run here, so g_active, the timer and the application's ready flag stay as they
// were.
void ShutdownLoadingScreen() {
    JoinWorker();
    g_loading.reset();
    g_lossPending = false;
}

CSceneLoading* SceneLoading() {
    return g_loading.get();
}
int32_t LoadingScreenActive() {
    return g_active.load();
}
bool LoadingWorkerRunning() {
    // A worker that has left its loop on its own still counts until it is joined, so this can be
    // true while LoadingWorkersAlive returns 0.
    return g_worker.joinable();
}
bool LoadingScreenExpired() {
    return g_expired.load();
}
int LoadingWorkersAlive() {
    return g_workersAlive.load();
}

void SetLoadingServerKindSource(LoadingServerKindSource source) {
    g_serverKind = source;
}
LoadingServerKindSource GetLoadingServerKindSource() {
    return g_serverKind;
}

// The pacer is not owned and must outlive any worker using it. The worker reads this plain pointer
// on each pass, so change it only while no worker runs.
void SetLoadingWorkerPacer(LoadingWorkerPacer* pacer) {
    g_pacer = pacer;
}

void ResetLoadingScreenForTests() {
    // Comes before the links are cleared, because the join must wake the pacer the worker is
    // actually waiting in.
    ShutdownLoadingScreen();
    g_stopFlag.store(0);
    g_active.store(0);
    g_expired.store(false);
    g_serverKind = nullptr;
    g_pacer = nullptr;
}
