#pragma once
// The Flash view host: one player per movie over the platform's Flash control, the site that
// tracks what the control changed, the sink that checks and relays its events, the view that
// keeps the movie's picture in a texture, and the base of windows that show a movie.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/FlashPlayer.h"
#include "platform/window/WindowMessages.h"

namespace rozu {
class cTexture;
}

// What a player reports to the window that shows it; every call carries the owner handle the
// player was made with.
class FlashListener {
public:
    virtual ~FlashListener() = default;
    virtual void OnFlashEnded(uintptr_t /*owner*/) {}
    virtual void OnFlashCall(uintptr_t /*owner*/, const char* /*request*/) {}
    virtual void OnFSCommand(uintptr_t /*owner*/, const char* /*command*/,
                             const char* /*arguments*/) {}
    virtual void OnReadyStateChange(uintptr_t /*owner*/, int16_t /*state*/) {}
};

constexpr int16_t kFlashReadyComplete = 4;

class FlashPlayer;

// The site the control talks to: its window while the host lends it one, its place, and the
// areas it drew over.
class ControlSite final : public platform::web::FlashSite {
public:
    void SetOwner(FlashPlayer* player) { owner_ = player; }
    void SetWindow(platform::window::HWND window) { window_ = window; }
    platform::window::HWND Window() const { return window_; }

    platform::web::FlashResult GetWindow(platform::window::HWND* out) override;
    platform::web::FlashResult InvalidateRect(const platform::window::RECT* rect,
                                              bool erase) override;
    platform::web::FlashResult InvalidateRgn(bool erase) override;
    platform::web::FlashResult AdjustRect(platform::window::RECT* rect) override;
    platform::web::FlashResult GetWindowContext(platform::window::RECT* position,
                                                platform::window::RECT* clip,
                                                platform::window::HWND* frameWindow) override;

private:
    FlashPlayer* owner_ = nullptr;
    platform::window::HWND window_ = 0;
};

// The control's events: an event with arguments of the wrong count or kind is answered and
// dropped, so the listener only ever sees well-formed calls.
class FlashSink final : public platform::web::FlashEvents {
public:
    explicit FlashSink(FlashPlayer* owner) : owner_(owner) {}
    platform::web::FlashResult Invoke(
        int32_t dispatchId,
        const std::vector<platform::web::FlashEventArgument>& argumentsLastFirst) override;

private:
    FlashPlayer* owner_;
};

// The control's players are made by this factory (tests install a scripted control).
using FlashControlFactory = std::function<std::unique_ptr<platform::web::FlashPlayer>()>;
void SetFlashControlFactory(FlashControlFactory factory);  // empty: the platform's player

namespace FlashState {
constexpr int32_t kStopped = 0;
constexpr int32_t kPlaying = 1;
constexpr int32_t kEnded = 2;
}  // namespace FlashState

class FlashPlayer {
public:
    // Creates and activates the control; without one every operation does nothing.
    FlashPlayer(uintptr_t ownerHandle, FlashListener* listener);
    ~FlashPlayer();
    FlashPlayer(const FlashPlayer&) = delete;
    FlashPlayer& operator=(const FlashPlayer&) = delete;

    bool LoadMovie(const std::string& path);
    void SetPosition(int x, int y, int width, int height);
    void OffsetPosition(int dx, int dy);
    // Paints the background, then the control when something changed, into 32-bit pixels.
    void Draw(uint32_t* pixels, int width, int height, int pitch);
    void FillBackground(uint32_t* pixels, int width, int height, int pitch);
    void CheckEnded();
    void Play();
    void Stop();
    void Rewind();
    void Back();
    void Forward();
    void GotoFrame(int frame);
    bool IsPlaying() const;
    int32_t GetCurrentFrame() const;
    int32_t GetBackgroundColor() const;
    void SetBackgroundColor(uint32_t colour) { background = colour; }
    void SetQuality(int index);
    void CallFrame(const std::string& target, int frame);
    void CallLabel(const std::string& target, const std::string& label);
    void SetVariable(const std::string& name, const std::string& value);
    std::string GetCurrentLabel(const std::string& target);
    std::string GetVariable(const std::string& name);
    void OnMouseMove(int x, int y);
    void OnMouseDrag(int x, int y);
    void OnMouseLeave();
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnMouseWheel(int x, int y, float delta);
    bool ForwardWindowMessage(uint32_t message, platform::window::WPARAM wParam,
                              platform::window::LPARAM lParam);
    void SetSiteWindow(platform::window::HWND window);

    bool HasControl() const { return control_ != nullptr; }
    FlashListener* Listener() const { return listener; }
    ControlSite* Site() const { return site_.get(); }

    int32_t state = FlashState::kStopped;
    uintptr_t ownerHandle = 0;
    FlashListener* listener = nullptr;
    platform::window::RECT position;
    platform::window::RECT dirtyRect;
    uint8_t dirty = 1;
    uint32_t background = 0;  // 0x00BBGGRR

private:
    void MarkWhole();
    std::unique_ptr<ControlSite> site_;
    std::unique_ptr<FlashSink> sink_;
    std::unique_ptr<platform::web::FlashPlayer> control_;
};

// A mouse point as the control receives it: y in the high and x in the low 16 bits.
platform::window::LPARAM FlashPointParam(int x, int y);

class UIFlash {
public:
    UIFlash() = default;
    virtual ~UIFlash();
    UIFlash(const UIFlash&) = delete;
    UIFlash& operator=(const UIFlash&) = delete;

    virtual int Update();
    // The changed area into the texture: 1 when the texture is current, 0 when it could not be
    // drawn (the area stays pending).
    virtual int Render(uint16_t, uint16_t);
    virtual int OnMouseMove(uint16_t, platform::window::POINT point, uint16_t, uint16_t);
    virtual int OnLButtonDown(uint16_t, platform::window::POINT point, uint16_t);
    virtual int OnLButtonUp(uint16_t, platform::window::POINT point, uint16_t);
    virtual int Move(float dx, float dy);

    // Makes the player and its texture; a movie that does not load leaves the view without
    // either.
    void Create(uintptr_t ownerHandle, const std::string& path, int width, int height,
                FlashListener* listener, int twoTexture);
    void Recreate();
    void Release();
    bool HandleWindowMessage(uint32_t message, platform::window::WPARAM wParam,
                             platform::window::LPARAM lParam);
    void SetVariable(std::string name, std::string value);
    void GotoFrame(int frame);
    int GetCurrentFrame() const;
    void Play();
    void Stop();
    void SetBackgroundColor(uint32_t colour);

    FlashPlayer* Player() const { return player_.get(); }
    rozu::cTexture* Texture() const { return texture_.get(); }
    rozu::cTexture* StagingTexture() const { return staging_.get(); }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    std::vector<uint32_t> surface_;  // the view's own drawing surface
    std::unique_ptr<FlashPlayer> player_;
    std::unique_ptr<rozu::cTexture> texture_;
    std::unique_ptr<rozu::cTexture> staging_;
    int width_ = 0, height_ = 0;
    int twoTexture_ = 0;
    uintptr_t ownerHandle_ = 0;
    std::string path_;
    FlashListener* listener_ = nullptr;
};

// The base of a window that shows a movie.
class CUIFlashBase : public FlashListener {
public:
    ~CUIFlashBase() override;
    void OnFSCommand(uintptr_t owner, const char* command, const char* arguments) override;
    void OnReadyStateChange(uintptr_t owner, int16_t state) override;
    virtual int UpdateFlash();
    virtual void OnFlashLoaded() {}
    virtual void OnFlashCommand(std::string /*command*/, std::string /*arguments*/) {}

    // Opens the movie at the path below the install root.
    void OpenFlash(const char* path, int width, int height, int twoTexture);
    void CloseFlash();
    UIFlash* View() const { return view; }

    int32_t loaded = 0;
    UIFlash* view = nullptr;
};

// The install root joined with a relative path, however long either is.
std::string FlashMoviePath(const char* relative);
