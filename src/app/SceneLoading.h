#pragma once
// The loading screen: while a warp or a war join loads another map on the main thread, a worker
// thread owns the screen and redraws a full-screen picture with an age-rating mark and a strip
// of changing pictures once a second, until the main thread stops it or 60 seconds pass.
//
// Threads: the main thread builds the loading object, starts and stops the worker and does
// every object message, flag change and device reset. The worker only advances the sequences,
// draws and presents (the device serialises each call). When the worker gives up on its own
// (60 seconds) or sees the device lost, it only records it; the main thread's
// ServiceLoadingScreen, called once a frame, and StopLoadingScreen act on it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/d3dx/TextureFiles.h"

namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DTexture9;
}  // namespace platform::gfx

constexpr int kLoadingKindCity = 101;  // the kind with its own picture and a required age mark
constexpr int kLoadingKindWar = 801;
constexpr uint32_t kLoadingFrameMs = 1000;
constexpr uint32_t kLoadingRedrawMs = 1000;    // the worker's pause between two redraws
constexpr uint32_t kLoadingTimeoutMs = 60000;  // a screen nobody stops ends itself
constexpr uint32_t kLoadingClearColor = 0xFF202020;
constexpr uint32_t kLoadingColorKey = 0xFFFF00FF;  // opaque magenta becomes transparent
constexpr float kLoadingBaseWidth = 1024.0f;
constexpr float kLoadingBaseHeight = 768.0f;
constexpr float kLoadingStripTop = 688.0f;
constexpr float kLoadingPictureBottomV = 0.75f;
constexpr int kLoadingStripDraws = 3;

// Where the pictures are: "%s\datas\interface\%s" with the install root and the file name.
constexpr const char* kLoadingPicturePathFormat = "%s\\datas\\interface\\%s";
constexpr const char* kLoadingPictureCity = "Loading001.D2S";
constexpr const char* kLoadingPictureOther = "Loading002.D2S";
constexpr const char* kLoadingAgeMarkKind1 = "AGE01.D2S";
constexpr const char* kLoadingAgeMarkOther = "AGE02.D2S";
constexpr const char* kLoadingStripPictures[3] = {"NEWYEAR02.D2S", "NEWYEAR03.D2S",
                                                  "NEWYEAR04.D2S"};

// One picture of a sequence: a texture of the loading object (not owned), its texture
// rectangle and its screen rectangle in pixels, and how long it stays.
class LoadingFrame {
public:
    platform::gfx::IDirect3DTexture9* texture = nullptr;
    float leftU = 0, rightU = 1, topV = 0, bottomV = kLoadingPictureBottomV;
    float left = 0, right = 0, top = 0, bottom = 0;
    int32_t durationMs = int32_t(kLoadingFrameMs);

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
};

// Frames shown one after the other, optionally looping with a pause between the rounds.
class LoadingSequence {
public:
    void AddFrame(std::unique_ptr<LoadingFrame> frame) { frames_.push_back(std::move(frame)); }
    // The next switch is due after the start delay.
    void Start(uint32_t now);
    // One step: the next frame (or the loop's pause, or the stop at the end).
    void Advance(uint32_t now);
    // Advance when the next switch time is set and reached.
    void AdvanceIfDue(uint32_t now);
    void Draw(platform::gfx::IDirect3DDevice9* device) const;

    int FrameCount() const { return int(frames_.size()); }
    const LoadingFrame* Frame(int index) const;
    int CurrentFrame() const { return current_; }      // -1: none, nothing drawn
    uint32_t NextSwitchTime() const { return next_; }  // 0: stopped

    int32_t startDelayMs = 0;
    int32_t looping = 0;
    int32_t loopPauseMs = 0;

private:
    std::vector<std::unique_ptr<LoadingFrame>> frames_;
    int32_t current_ = -1;
    uint32_t next_ = 0;
};

class CSceneLoading {
public:
    // The pictures are made on the device; the frames are laid out for the screen size.
    CSceneLoading(platform::gfx::IDirect3DDevice9* device, int screenWidth, int screenHeight);
    virtual ~CSceneLoading();
    CSceneLoading(const CSceneLoading&) = delete;
    CSceneLoading& operator=(const CSceneLoading&) = delete;

    // Deletes the sequences and releases every picture.
    void Clear();
    // Reads the picture from the interface folder of the install root and appends it;
    // 1 on success, 0 on failure.
    int LoadTexture(const char* fileName);
    // The screen of kind 101 / of every other kind; non-zero on success.
    int BuildLoading001();
    int BuildLoading002();
    // Advances every sequence that is due.
    virtual void Advance(uint32_t now);
    // Draws one whole frame and presents it. A present that reports the device lost (or a
    // driver internal error) is remembered and the screen presents nothing further; the main
    // thread resets the device once the screen is stopped.
    virtual void Render();
    bool DeviceLossSeen() const { return deviceLossSeen_; }

    int PictureCount() const { return int(pictures_.size()); }
    platform::gfx::IDirect3DTexture9* Picture(int index) const;
    const platform::gfx::D3DXIMAGE_INFO* PictureInfo(int index) const;
    int SequenceCount() const { return int(sequences_.size()); }
    const LoadingSequence* Sequence(int index) const;
    const LoadingSequence* MarkSequence() const { return mark_.get(); }
    const LoadingSequence* StripSequence() const { return strip_.get(); }
    platform::gfx::IDirect3DDevice9* Device() const { return device_; }

    uint32_t startTime = 0;  // GetTickCount when the screen was started
    // A screen nobody stops gives up after kLoadingTimeoutMs while this holds.
    bool expires = true;

protected:
    // The picture just loaded, or null when the load failed.
    platform::gfx::IDirect3DTexture9* LoadPicture(const char* fileName);

    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    int screenWidth_ = 0, screenHeight_ = 0;
    bool deviceLossSeen_ = false;

private:
    int Build(bool city);

    std::vector<platform::gfx::IDirect3DTexture9*> pictures_;  // one reference each
    std::vector<platform::gfx::D3DXIMAGE_INFO> pictureInfos_;
    std::vector<std::unique_ptr<LoadingSequence>> sequences_;
    std::unique_ptr<LoadingSequence> mark_, strip_;
};

// Whether a move between the city (kind 101) and map 5001 is under way: the kind is 101 and the
// current map 5001, or the kind 5001 and the current map 101. No screen of this client asks.
bool IsLoadingTransition101And5001(int kind);

// Starts a loading screen for the destination map: an older screen's worker is stopped and
// joined first. True when a worker was started; false when the pictures could not be built
// (then no screen is up).
bool StartLoadingScreen(int kind);
// The same for a screen its caller built on the application's device (the game entry's own
// picture): the worker, the pacer, the stop and the device hand-over are the ones above.
bool StartLoadingScreenWith(std::unique_ptr<CSceneLoading> scene);
// Ends the screen: the worker is told to stop and joined, the music player resumes, the device
// drops texture stage 0, the main loop draws again and the application timer runs. Nothing
// without a loading object. Main thread only.
void StopLoadingScreen();
// Once a frame on the main thread: completes the stop of a screen whose worker gave up after
// 60 seconds.
void ServiceLoadingScreen();
// At shutdown: stops a running worker and deletes the loading object.
void ShutdownLoadingScreen();

// The loading object (null before the first start); it stays until the next start.
CSceneLoading* SceneLoading();
// 1 from start to stop: other parts test it to know that a loading screen is up.
int32_t LoadingScreenActive();
// True while a worker thread has been started and not yet joined.
bool LoadingWorkerRunning();
// True once the running worker gave up after 60 seconds (until the main thread stops it).
bool LoadingScreenExpired();
// How many worker threads are inside their loop right now (never more than one).
int LoadingWorkersAlive();

// The kind of the chosen server (from the server list): kind 1 shows the "AGE01" mark, every
// other kind "AGE02". Installed by the pre-game screens; without one the kind is 0.
using LoadingServerKindSource = int (*)();
void SetLoadingServerKindSource(LoadingServerKindSource source);  // owner: pre-game screens
LoadingServerKindSource GetLoadingServerKindSource();

// How the worker waits between two redraws. The default sleeps in short slices of the platform
// clock and returns early once the stop flag is set, so a stop joins the worker promptly.
class LoadingWorkerPacer {
public:
    virtual ~LoadingWorkerPacer() = default;
    // Waits about ms milliseconds; returns early when the stop flag becomes non-zero.
    virtual void Wait(uint32_t ms, const std::atomic<int32_t>& stopFlag) = 0;
    // Called after the stop flag is set, for a pacer that blocks on something of its own.
    virtual void Wake() {}
};
void SetLoadingWorkerPacer(LoadingWorkerPacer* pacer);  // null: the default

// Joins a worker, deletes the loading object and clears every flag and link.
void ResetLoadingScreenForTests();
