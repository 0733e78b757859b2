/*
 * Plays Flash movies inside the interface by letting a control draw into memory and copying the
 * changed area to a texture. FlashPlayer holds the control together with the ControlSite, which
 * gathers invalidated areas into the player's dirtyRect, and the FlashSink, which turns control
 * events into listener calls. UIFlash adds the pixel buffer and the textures: Update notices the
 * end of the movie, and Render redraws and copies when the player is dirty. CUIFlashBase owns one
 * UIFlash, acts as its listener, and has to be driven through UpdateFlash.
 */
#include "ui/flash/FlashHost.h"

#include <algorithm>
#include <cstring>

#include "app/Startup.h"
#include "core/Texture.h"
#include "platform/gfx/Device.h"

namespace pw = platform::window;
namespace pweb = platform::web;
namespace gfx = platform::gfx;

namespace {

FlashControlFactory& Factory() {
    // A local static is built on the first call, so a factory can be set even during the static
    // initialisation of another unit. While it is empty, players use CreateFlashPlayer.
    static FlashControlFactory factory;
    return factory;
}

bool Empty(const pw::RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// An empty side is left out, since {0, 0, 0, 0} would otherwise pull the result to the origin:
// joined with {10, 10, 20, 20} it gives just {10, 10, 20, 20}.
pw::RECT Union(const pw::RECT& a, const pw::RECT& b) {
    if (Empty(a))
        return b;
    if (Empty(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

pw::RECT Intersect(const pw::RECT& a, const pw::RECT& b) {
    pw::RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    return Empty(r) ? pw::RECT{} : r;
}

// The control's colour word (0x00BBGGRR) as a pixel (0x00RRGGBB).
uint32_t ColourToPixel(uint32_t c) {
    // Swaps the outer two colour bytes and clears the top one: 0x00112233 becomes 0x00332211.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

}  // namespace

void SetFlashControlFactory(FlashControlFactory factory) {
    Factory() = std::move(factory);
}

pw::LPARAM FlashPointParam(int x, int y) {
    // x is cut to 16 bits so that a negative one does not spill into y: (10, 20) packs to
    // 0x0014000A and (-1, -1) to 0xFFFFFFFF. The cast through int32_t then carries the sign into a
    // wider LPARAM, making the latter -1.
    const uint32_t packed = (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFF);
    return static_cast<pw::LPARAM>(static_cast<int32_t>(packed));
}

// ---- ControlSite ------------------------------------------------------------------------------

pweb::FlashResult ControlSite::GetWindow(pw::HWND* out) {
    if (out)
        *out = window_;
    return window_ ? pweb::kFlashOk : pweb::kFlashFalse;
}

// Gathers areas between two draws. A draw clears dirty but leaves dirtyRect as it was, so the
// stored area is joined only while dirty is set and overwritten otherwise. A null rectangle means
// the whole movie.
pweb::FlashResult ControlSite::InvalidateRect(const pw::RECT* rect, bool) {
    if (!owner_)
        return pweb::kFlashOk;
    if (!rect) {
        owner_->dirtyRect = owner_->position;
    } else if (owner_->dirty) {
        owner_->dirtyRect = Union(owner_->dirtyRect, *rect);
    } else {
        owner_->dirtyRect = *rect;
    }
    owner_->dirty = 1;
    return pweb::kFlashOk;
}

pweb::FlashResult ControlSite::InvalidateRgn(bool) {
    return InvalidateRect(nullptr, false);
}

pweb::FlashResult ControlSite::AdjustRect(pw::RECT* rect) {
    return rect ? pweb::kFlashOk : pweb::kFlashInvalidArgument;
}

pweb::FlashResult ControlSite::GetWindowContext(pw::RECT* position, pw::RECT* clip,
                                                pw::HWND* frameWindow) {
    const pw::RECT r = owner_ ? owner_->position : pw::RECT{};
    if (position)
        *position = r;
    if (clip)
        *clip = r;
    if (frameWindow)
        *frameWindow = window_;
    return pweb::kFlashOk;
}

// ---- FlashSink --------------------------------------------------------------------------------

pweb::FlashResult FlashSink::Invoke(int32_t id, const std::vector<pweb::FlashEventArgument>& args) {
    // The text pointers given to the listener point into args and last only for the call, so a
    // listener must copy what it keeps. Without an owner or listener, known events are still
    // acknowledged.
    FlashListener* listener = owner_ ? owner_->Listener() : nullptr;
    const uintptr_t handle = owner_ ? owner_->ownerHandle : 0;
    switch (id) {
        case pweb::kFlashEventFSCommand:
            // Arguments come last first: the command is the second entry.
            if (args.size() == 2 && args[0].isString && args[1].isString && listener)
                listener->OnFSCommand(handle, args[1].text.c_str(), args[0].text.c_str());
            return pweb::kFlashOk;
        case pweb::kFlashEventProgress:
            return pweb::kFlashOk;
        case pweb::kFlashEventFlashCall:
            if (!args.empty() && listener)
                listener->OnFlashCall(handle, args[0].isString ? args[0].text.c_str() : "");
            return pweb::kFlashOk;
        case pweb::kFlashEventReadyState:
            if (args.size() == 1 && listener)
                listener->OnReadyStateChange(handle, static_cast<int16_t>(args[0].value & 0xFFFF));
            return pweb::kFlashOk;
        default:
            return pweb::kFlashMemberNotFound;
    }
}

// ---- FlashPlayer ------------------------------------------------------------------------------

FlashPlayer::FlashPlayer(uintptr_t owner, FlashListener* l)
    : ownerHandle(owner), listener(l), site_(std::make_unique<ControlSite>()) {
    site_->SetOwner(this);
    std::unique_ptr<pweb::FlashPlayer> control =
        Factory() ? Factory()() : pweb::CreateFlashPlayer();
    // A player without a usable control is still a valid object: control_ stays null, and the
    // methods that need it test for that.
    if (!control || !control->HasControl())
        return;
    control_ = std::move(control);
    control_->SetTransparent(true);
    sink_ = std::make_unique<FlashSink>(this);
    control_->Connect(site_.get(), sink_.get());
}

FlashPlayer::~FlashPlayer() {
    // Disconnecting first keeps the control from calling the site or the sink while they go away.
    // It is also destroyed before both, as it was given raw pointers to them.
    if (control_)
        control_->Connect(nullptr, nullptr);
    control_.reset();
    sink_.reset();
    site_.reset();
}

bool FlashPlayer::LoadMovie(const std::string& path) {
    if (!control_)
        return false;
    control_->LoadMovie(path);
    // Success is judged by Play alone. Setting kPlaying afterwards is what makes CheckEnded watch
    // for the end.
    if (!control_->Play())
        return false;
    state = FlashState::kPlaying;
    return true;
}

void FlashPlayer::MarkWhole() {
    dirtyRect = position;
    dirty = 1;
}

// Stored as edges, so an x of 10 with a width of 200 gives a right edge of 210. The whole movie is
// marked dirty because pixels drawn for the old place or size no longer apply.
void FlashPlayer::SetPosition(int x, int y, int width, int height) {
    position = {x, y, x + width, y + height};
    MarkWhole();
    if (control_)
        control_->SetObjectRects(position, position);
}

void FlashPlayer::OffsetPosition(int dx, int dy) {
    position = {position.left + dx, position.top + dy, position.right + dx, position.bottom + dy};
    MarkWhole();
    if (control_)
        control_->SetObjectRects(position, position);
}

// pitch is in bytes, which is why rows are stepped through a byte pointer. The filled area is the
// smaller of buffer and movie; a negative width is raised to 0, as std::fill needs a range that
// does not run backwards.
void FlashPlayer::FillBackground(uint32_t* pixels, int width, int height, int pitch) {
    if (!pixels)
        return;
    const int w = std::min(width, position.right - position.left);
    const int h = std::min(height, position.bottom - position.top);
    const uint32_t p = ColourToPixel(background);
    for (int row = 0; row < h; ++row) {
        auto* line = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + row * pitch);
        std::fill(line, line + std::max(w, 0), p);
    }
}

// The background is written on each call with a buffer, the movie only while dirty, so a call with
// dirty at 0 leaves plain background. UIFlash::Render returns earlier in that case.
void FlashPlayer::Draw(uint32_t* pixels, int width, int height, int pitch) {
    FillBackground(pixels, width, height, pitch);
    if (!dirty)
        return;
    if (control_) {
        const int w = std::min(width, position.right - position.left);
        const int h = std::min(height, position.bottom - position.top);
        if (w > 0 && h > 0)
            control_->Draw(pixels, w, h, pitch);
    }
    dirty = 0;
}

// Meant to be polled. The end counts only from kPlaying, so a stopped movie does not trigger it,
// and moving to kEnded before telling the listener keeps the next poll from reporting it again.
void FlashPlayer::CheckEnded() {
    if (state != FlashState::kPlaying || !control_ || control_->IsPlaying())
        return;
    state = FlashState::kEnded;
    if (listener)
        listener->OnFlashEnded(ownerHandle);
}

void FlashPlayer::Play() {
    if (state == FlashState::kEnded)
        return;
    state = FlashState::kPlaying;
    if (control_)
        control_->Play();
}

void FlashPlayer::Stop() {
    if (state == FlashState::kEnded)
        return;
    state = FlashState::kStopped;
    if (control_)
        control_->Stop();
}

void FlashPlayer::Rewind() {
    if (!control_)
        return;
    control_->Rewind();
    control_->Play();
}

void FlashPlayer::Back() {
    if (!control_)
        return;
    control_->Back();
    control_->Play();
}

void FlashPlayer::Forward() {
    if (!control_)
        return;
    control_->Forward();
    control_->Play();
}

void FlashPlayer::GotoFrame(int frame) {
    if (!control_)
        return;
    control_->GotoFrame(frame);
    control_->Play();
}

bool FlashPlayer::IsPlaying() const {
    return control_ && control_->IsPlaying();
}

int32_t FlashPlayer::GetCurrentFrame() const {
    return control_ ? control_->CurrentFrame() : -1;
}

int32_t FlashPlayer::GetBackgroundColor() const {
    return control_ ? static_cast<int32_t>(control_->BackgroundColor()) : 0;
}

void FlashPlayer::SetQuality(int index) {
    static const char* const kQualities[] = {"Low", "Medium", "High"};
    if (control_ && index >= 0 && index < 3)
        control_->SetQuality(kQualities[index]);
}

void FlashPlayer::CallFrame(const std::string& target, int frame) {
    if (control_)
        control_->CallFrame(target, frame);
}

void FlashPlayer::CallLabel(const std::string& target, const std::string& label) {
    if (control_)
        control_->CallLabel(target, label);
}

void FlashPlayer::SetVariable(const std::string& name, const std::string& value) {
    if (control_)
        control_->SetVariable(name, value);
}

std::string FlashPlayer::GetCurrentLabel(const std::string& target) {
    return control_ ? control_->CurrentLabel(target) : std::string();
}

std::string FlashPlayer::GetVariable(const std::string& name) {
    return control_ ? control_->GetVariable(name) : std::string();
}

void FlashPlayer::OnMouseMove(int x, int y) {
    ForwardWindowMessage(pw::WM_MOUSEMOVE, 0, FlashPointParam(x, y));
}

void FlashPlayer::OnMouseDrag(int x, int y) {
    ForwardWindowMessage(pw::WM_MOUSEMOVE, 1, FlashPointParam(x, y));
}

void FlashPlayer::OnMouseLeave() {
    OnMouseMove(-1, -1);
}

void FlashPlayer::OnLButtonDown(int x, int y) {
    ForwardWindowMessage(pw::WM_LBUTTONDOWN, 0, FlashPointParam(x, y));
}

void FlashPlayer::OnLButtonUp(int x, int y) {
    ForwardWindowMessage(pw::WM_LBUTTONUP, 0, FlashPointParam(x, y));
}

void FlashPlayer::OnMouseWheel(int x, int y, float delta) {
    // delta is cut to whole notches before scaling by 120: 0.5 becomes 0, and -1 gives -120, which
    // is 0xFF88 in the upper half of wParam.
    const auto steps = static_cast<uint32_t>(static_cast<int32_t>(delta) * 120);
    ForwardWindowMessage(pw::WM_MOUSEWHEEL, static_cast<pw::WPARAM>((steps << 16) & 0xFFFF0000u),
                         FlashPointParam(x, y));
}

bool FlashPlayer::ForwardWindowMessage(uint32_t message, pw::WPARAM wParam, pw::LPARAM lParam) {
    return control_ && control_->ForwardMessage(message, wParam, lParam);
}

void FlashPlayer::SetSiteWindow(pw::HWND window) {
    if (site_)
        site_->SetWindow(window);
}

// ---- UIFlash ----------------------------------------------------------------------------------

UIFlash::~UIFlash() {
    Release();
}

// A non-positive size returns before anything changes. The settings are stored before loading so
// that Recreate can reuse them. On a later failure Release drops the player, and the forwarding
// methods then do nothing.
void UIFlash::Create(uintptr_t ownerHandle, const std::string& path, int width, int height,
                     FlashListener* listener, int twoTexture) {
    if (width <= 0 || height <= 0)
        return;
    surface_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    ownerHandle_ = ownerHandle;
    path_ = path;
    width_ = width;
    height_ = height;
    listener_ = listener;
    twoTexture_ = twoTexture;
    player_ = std::make_unique<FlashPlayer>(ownerHandle, listener);
    player_->SetPosition(0, 0, width, height);
    if (!player_->LoadMovie(path)) {
        Release();
        return;
    }
    player_->GotoFrame(0);
    player_->SetBackgroundColor(0x00FFFFFF);
    auto make = [&](gfx::D3DFORMAT format) {
        auto t = std::make_unique<rozu::cTexture>();
        return t->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 0,
                                format, gfx::D3DPOOL_MANAGED)
                   ? std::move(t)
                   : nullptr;
    };
    // With two textures the movie is copied to staging_ first and from there to texture_, whose
    // format has an alpha channel. Both must exist, or everything is released.
    if (twoTexture) {
        texture_ = make(gfx::D3DFMT_A8R8G8B8);
        staging_ = make(gfx::D3DFMT_X8R8G8B8);
        if (!texture_ || !staging_)
            Release();
    } else {
        texture_ = make(gfx::D3DFMT_X8R8G8B8);
        if (!texture_)
            Release();
    }
}

// Builds a fresh player from the stored settings and keeps the buffer and the textures.
// SetPosition marks it dirty, so the next Render covers the whole movie again.
void UIFlash::Recreate() {
    player_.reset();
    player_ = std::make_unique<FlashPlayer>(ownerHandle_, listener_);
    player_->SetPosition(0, 0, width_, height_);
    if (!player_->LoadMovie(path_)) {
        Release();
        return;
    }
    player_->GotoFrame(0);
}

void UIFlash::Release() {
    player_.reset();
    texture_.reset();
    staging_.reset();
}

int UIFlash::Update() {
    if (player_)
        player_->CheckEnded();
    return 1;
}

int UIFlash::Render(uint16_t, uint16_t) {
    if (!player_ || !texture_)
        return 0;
    if (!player_->dirty)
        return 1;
    rozu::cTexture* target = twoTexture_ ? staging_.get() : texture_.get();
    if (!target || !target->Texture2D() || surface_.empty())
        return 0;
    const pw::RECT area = Intersect(player_->position, player_->dirtyRect);
    const int pitch = width_ * 4;
    player_->Draw(surface_.data(), width_, height_, pitch);
    // Only the changed part of the movie reaches the texture.
    auto copy = [&](gfx::IDirect3DTexture9* t, const uint32_t* from, int fromPitch) {
        const gfx::RECT r{area.left, area.top, area.right, area.bottom};
        gfx::D3DLOCKED_RECT lr{};
        if (t->LockRect(0, &lr, &r, 0) != gfx::D3D_OK)
            return false;
        const int words = area.right - area.left;
        const int step = lr.Pitch & ~3;
        // Locking a part makes pBits point at its top left corner, so target rows count from 0
        // while the source starts at area.top and area.left.
        for (int row = area.top; row < area.bottom; ++row) {
            const auto* src = reinterpret_cast<const uint32_t*>(
                                  reinterpret_cast<const uint8_t*>(from) + row * fromPitch) +
                              area.left;
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + (row - area.top) * step, src,
                        static_cast<size_t>(words) * 4);
        }
        t->UnlockRect(0);
        return true;
    };
    const pw::RECT bounds{0, 0, width_, height_};
    // The copy does no clipping, so an area reaching outside the buffer is skipped whole;
    // otherwise it would read beyond surface_.
    if (!Empty(Intersect(area, bounds)) && area.right <= width_ && area.bottom <= height_ &&
        area.left >= 0 && area.top >= 0) {
        copy(target->Texture2D(), surface_.data(), pitch);
        if (twoTexture_ && texture_->Texture2D()) {
            // The staging picture's area goes on to the texture that windows draw.
            gfx::D3DLOCKED_RECT from{};
            const gfx::RECT r{area.left, area.top, area.right, area.bottom};
            if (staging_->Texture2D()->LockRect(0, &from, &r, 0) == gfx::D3D_OK) {
                // The area passes through rows, so that one texture is unlocked before the other
                // is locked. rows is packed without padding, since the two pitches can differ.
                std::vector<uint32_t> rows;
                const int words = area.right - area.left;
                const int step = from.Pitch & ~3;
                rows.resize(static_cast<size_t>(words) * (area.bottom - area.top));
                for (int row = 0; row < area.bottom - area.top; ++row)
                    std::memcpy(rows.data() + static_cast<size_t>(row) * words,
                                static_cast<uint8_t*>(from.pBits) + row * step,
                                static_cast<size_t>(words) * 4);
                staging_->Texture2D()->UnlockRect(0);
                gfx::D3DLOCKED_RECT to{};
                if (texture_->Texture2D()->LockRect(0, &to, &r, 0) == gfx::D3D_OK) {
                    const int toStep = to.Pitch & ~3;
                    for (int row = 0; row < area.bottom - area.top; ++row)
                        std::memcpy(static_cast<uint8_t*>(to.pBits) + row * toStep,
                                    rows.data() + static_cast<size_t>(row) * words,
                                    static_cast<size_t>(words) * 4);
                    texture_->Texture2D()->UnlockRect(0);
                }
            }
        }
    }
    player_->dirty = 0;
    return 1;
}

int UIFlash::OnMouseMove(uint16_t, pw::POINT p, uint16_t, uint16_t) {
    if (!player_)
        return 0;
    player_->OnMouseMove(p.x, p.y);
    return 1;
}

int UIFlash::OnLButtonDown(uint16_t, pw::POINT p, uint16_t) {
    if (!player_)
        return 0;
    player_->OnLButtonDown(p.x, p.y);
    return 1;
}

int UIFlash::OnLButtonUp(uint16_t, pw::POINT p, uint16_t) {
    if (!player_)
        return 0;
    player_->OnLButtonUp(p.x, p.y);
    return 1;
}

int UIFlash::Move(float dx, float dy) {
    if (!player_)
        return 0;
    // Fractions are cut toward zero and not carried over: 2.9 moves by 2.
    player_->OffsetPosition(static_cast<int>(dx), static_cast<int>(dy));
    return 1;
}

bool UIFlash::HandleWindowMessage(uint32_t message, pw::WPARAM wParam, pw::LPARAM lParam) {
    if (!player_)
        return false;
    // Messages outside these numbers return false without reaching the control; for the rest the
    // control's own answer is returned.
    const bool forwarded = message == pw::WM_SETCURSOR || (message >= 256 && message <= 258) ||
                           (message >= 269 && message <= 271) ||
                           (message >= 512 && message <= 522) ||
                           (message >= 641 && message <= 646) || message == 656 || message == 657;
    return forwarded && player_->ForwardWindowMessage(message, wParam, lParam);
}

void UIFlash::SetVariable(std::string name, std::string value) {
    if (player_)
        player_->SetVariable(name, value);
}

void UIFlash::GotoFrame(int frame) {
    if (player_)
        player_->GotoFrame(frame);
}

int UIFlash::GetCurrentFrame() const {
    return player_ ? player_->GetCurrentFrame() : 0;
}

void UIFlash::Play() {
    if (player_)
        player_->Play();
}

void UIFlash::Stop() {
    if (player_)
        player_->Stop();
}

void UIFlash::SetBackgroundColor(uint32_t colour) {
    if (player_)
        player_->SetBackgroundColor(colour);
}

// ---- CUIFlashBase -----------------------------------------------------------------------------

std::string FlashMoviePath(const char* relative) {
    std::string path = InstallRoot();
    // Nothing is put between the two parts, so a separator must come from one of them. A null path
    // yields the root alone.
    path += relative ? relative : "";
    return path;
}

CUIFlashBase::~CUIFlashBase() {
    CloseFlash();
}

void CUIFlashBase::OnFSCommand(uintptr_t, const char* command, const char* arguments) {
    OnFlashCommand(command ? command : "", arguments ? arguments : "");
}

void CUIFlashBase::OnReadyStateChange(uintptr_t, int16_t state) {
    // Only notes the state, so that OnFlashLoaded runs later from UpdateFlash and not inside the
    // control's callback. A different state clears the note.
    loaded = state == kFlashReadyComplete ? 1 : 0;
}

// OnFlashLoaded runs once for a completed load, as loaded is reset afterwards. view is tested
// after that call, so the handler may close the movie.
int CUIFlashBase::UpdateFlash() {
    if (loaded == 1) {
        OnFlashLoaded();
        loaded = 0;
    }
    if (view)
        view->Update();
    return 1;
}

// The old view is deleted first, since view is an owning raw pointer. loaded is cleared before
// Create so that a readiness report arriving during loading is kept. If Create fails, view still
// exists but has no player.
void CUIFlashBase::OpenFlash(const char* path, int width, int height, int twoTexture) {
    CloseFlash();
    loaded = 0;
    view = new UIFlash();
    view->Create(0, FlashMoviePath(path), width, height, this, twoTexture);
}

// Resetting view turns a second call, such as the one from the destructor, into a no-op, because
// deleting null does nothing.
void CUIFlashBase::CloseFlash() {
    delete view;
    view = nullptr;
}
