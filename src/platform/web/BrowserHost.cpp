/*
 * Keeps the game's browser windows in a map keyed by id and shows each page either through a page
 * engine drawn into the game's frame or by handing its address to xdg-open. Create settles the way
 * per window, and the later calls follow that window's inFrame flag. Engine events come back
 * through the private OnLoad methods, which update the window before telling the listener.
 * ForwardMessage routes input with focus_, captured_ and the last mouse position. SelectBackend
 * has to come before the first Create, since a window opened without an engine stays with the
 * desktop browser.
 */
#include "platform/web/BrowserHost.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/base/DebugOutput.h"
#include "platform/base/Environment.h"
#include "platform/ime/Ime.h"
#include "platform/text/CodePage.h"
#include "platform/web/PageLayer.h"
#include "platform/window/VirtualKeys.h"

namespace platform::web {

namespace {

// Forks twice so the program is no child of the game and needs no later wait. A close-on-exec pipe
// carries the outcome of execvp back from the grandchild.
class ForkExecLauncher final : public ProgramLauncher {
public:
    bool Launch(const std::vector<std::string>& argv) override {
        if (argv.empty() || argv[0].empty())
            return false;
        // Built before the fork, so the child allocates nothing. execvp wants non-const pointers;
        // the strings stay owned by argv, which outlives the call.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int ready[2];
        // Closed by a successful exec: a byte on it means the program could not be run.
        if (pipe2(ready, O_CLOEXEC) != 0)
            return false;
        pid_t child = fork();
        if (child < 0) {
            close(ready[0]);
            close(ready[1]);
            return false;
        }
        if (child == 0) {
            // The middle process exits at once; the grandchild is adopted by init.
            close(ready[0]);
            pid_t grand = fork();
            if (grand == 0) {
                // A session of its own detaches the program from the game's terminal and process
                // group.
                setsid();
                execvp(args[0], args.data());
                char failed = 1;
                (void)!write(ready[1], &failed, 1);
                // _exit, not exit: the forked copy must not run the game's exit handlers or flush
                // its stdio buffers a second time.
                _exit(127);
            }
            // Status 1 reports that the second fork failed; no byte comes through the pipe in that
            // case.
            _exit(grand < 0 ? 1 : 0);
        }
        // The parent's write end must be closed before the read below, or the read would never see
        // end of file after a successful exec.
        close(ready[1]);
        int status = 0;
        // Reaps the middle process, which exits right after its fork, so this wait is short.
        waitpid(child, &status, 0);
        char failed = 0;
        // Blocks until the grandchild has either run the program (end of file, 0) or failed to
        // (one byte, 1).
        ssize_t n = read(ready[0], &failed, 1);
        close(ready[0]);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n <= 0;
    }
};

// Only s is lowered, so prefix must be given in lower case. The cast keeps bytes above 0x7F from
// reaching tolower as negative values.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

}  // namespace

ProgramLauncher& SystemLauncher() {
    static ForkExecLauncher launcher;
    return launcher;
}

bool IsBrowserAddress(std::string_view a) {
    size_t rest = 0;
    if (StartsWithNoCase(a, "http://"))
        rest = 7;
    else if (StartsWithNoCase(a, "https://"))
        rest = 8;
    else
        return false;
    if (a.size() == rest || a[rest] == '/')
        return false;  // no host
    // Spaces and control characters refuse the whole address. Bytes above 0x7F pass, since
    // EncodeAddress rewrites them.
    for (char c : a) {
        auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F)
            return false;
    }
    return true;
}

// Byte 0xEA becomes "%EA". A '%' already present is copied as it is, so an encoded address is not
// encoded twice.
std::string EncodeAddress(std::string_view a) {
    std::string out;
    for (char c : a) {
        auto b = static_cast<unsigned char>(c);
        if (b > 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// An address that passes begins with http, so xdg-open cannot take it for an option.
std::vector<std::string> BrowserCommand(std::string_view address) {
    if (!IsBrowserAddress(address))
        return {};
    return {"xdg-open", EncodeAddress(address)};
}

// An explicit choice wins over the checks below it, and another value counts as unset. "webkit" is
// returned even where the engine is not compiled in; StartEngine then deals with the failed start.
WebBackend ConfiguredWebBackend() {
    const std::string choice = base::GetEnvironmentSetting("CLIENT_WEB");
    if (choice == "desktop")
        return WebBackend::Desktop;
    if (choice == "webkit")
        return WebBackend::WebKit;
    if (!WebKitCompiledIn() || base::GetEnvironmentSetting("CLIENT_VIDEO") == "null")
        return WebBackend::Desktop;
    const bool display = !base::GetEnvironmentSetting("DISPLAY").empty() ||
                         !base::GetEnvironmentSetting("WAYLAND_DISPLAY").empty();
    return display ? WebBackend::WebKit : WebBackend::Desktop;
}

// The launcher is kept as a pointer, not owned, and must outlive the host.
BrowserHost::BrowserHost(ProgramLauncher& launcher) : launcher_(&launcher) {}

BrowserHost::BrowserHost(std::unique_ptr<PageEngine> engine, ProgramLauncher& launcher)
    : launcher_(&launcher), engine_(std::move(engine)) {
    if (engine_)
        engine_->SetEvents(this);
}

BrowserHost::~BrowserHost() {
    layer_.reset();  // textures before the engine's views
    if (engine_) {
        for (const auto& [id, w] : windows_)
            if (w.inFrame)
                engine_->Close(id);
        // The engine is destroyed after this body, so it must no longer hold a pointer to the
        // host.
        engine_->SetEvents(nullptr);
    }
}

// Only notes the wish; StartEngine acts on it. Desktop withdraws a pending wish but does not stop
// an engine that already runs.
void BrowserHost::SelectBackend(WebBackend backend) {
    engineWanted_ = backend == WebBackend::WebKit && !engine_;
}

bool BrowserHost::StartEngine() {
    if (engine_)
        return true;
    if (!engineWanted_)
        return false;
    engineWanted_ = false;  // one attempt: a failed start falls back for the whole run
    engine_ = CreateWebKitPageEngine();
    if (!engine_) {
        base::OutputDebugStringA(
            "web: WebKitGTK could not start; pages open in the desktop browser\n");
        return false;
    }
    engine_->SetEvents(this);
    return true;
}

// Ids count up from 1 and are not reused, so 0 can mean "no window" in focus_ and captured_.
int BrowserHost::Create(window::HWND parent, const window::RECT& rect, uint32_t style) {
    BrowserWindow w;
    w.id = nextId_++;
    w.parent = parent;
    w.rect = rect;
    w.style = style == 0 ? WS_CHILD_VISIBLE : style;
    w.child = (w.style & window::WS_CHILD) != 0;
    // An empty or inverted rectangle still asks for a view of at least 1 x 1. When Open fails,
    // inFrame is false and only this window uses the desktop browser.
    if (StartEngine())
        w.inFrame = engine_->Open(w.id, std::max(1, int(rect.right - rect.left)),
                                  std::max(1, int(rect.bottom - rect.top)));
    windows_.emplace(w.id, w);
    return w.id;
}

bool BrowserHost::Navigate(int id, std::string_view address, std::string_view postData,
                           std::string_view headers) {
    auto it = windows_.find(id);
    if (it == windows_.end() || address.empty())
        return false;
    BrowserWindow& w = it->second;
    // Recorded before the address is checked, so Find shows a refused navigation too.
    w.address = address;
    w.postData = postData;
    w.headers = headers;
    if (w.inFrame) {
        if (!IsPageAddress(address) ||
            !engine_->Load(id, PageRequest{std::string(address), std::string(postData),
                                           std::string(headers)})) {
            ++w.refused;
            base::OutputDebugStringA("web: address refused (only http and https open)\n");
            return false;
        }
        ++w.navigations;
        return true;
    }
    std::vector<std::string> argv = BrowserCommand(address);
    if (argv.empty()) {
        ++w.refused;
        base::OutputDebugStringA("web: address refused (only http and https open)\n");
        return false;
    }
    if (!postData.empty())  // the form itself is not logged: it may hold an account
        base::OutputDebugStringA(
            "web: POST data cannot go to the desktop browser; opening the "
            "address alone\n");
    // A failed launch counts neither as a navigation nor as refused.
    if (!launcher_->Launch(argv)) {
        base::OutputDebugStringA("web: the desktop browser could not be started\n");
        return false;
    }
    ++w.navigations;
    // The page is the desktop browser's now: as far as this window goes it has arrived.
    if (listener_) {
        listener_->OnNavigationStarted(id);
        // The listener may have closed the window in the call before, so it is looked up again; w
        // and it must not be used from here on.
        if (windows_.count(id))
            listener_->OnNavigationCompleted(id);
    }
    return true;
}

bool BrowserHost::Move(int id, const window::RECT& rect) {
    auto it = windows_.find(id);
    if (it == windows_.end())
        return false;
    BrowserWindow& w = it->second;
    // A pure move needs no engine call, because drawing and mouse offsets read w.rect afresh.
    const bool resized = rect.right - rect.left != w.rect.right - w.rect.left ||
                         rect.bottom - rect.top != w.rect.bottom - w.rect.top;
    w.rect = rect;
    if (w.inFrame && resized)
        engine_->Resize(id, std::max(1, int(rect.right - rect.left)),
                        std::max(1, int(rect.bottom - rect.top)));
    return true;
}

bool BrowserHost::Close(int id) {
    auto it = windows_.find(id);
    if (it == windows_.end())
        return false;
    if (layer_)
        layer_->Forget(id);
    if (it->second.inFrame)
        engine_->Close(id);
    windows_.erase(it);
    // Without these resets, input would still be aimed at an id that is gone.
    if (focus_ == id)
        focus_ = 0;
    if (captured_ == id)
        captured_ = 0;
    return true;
}

// A hidden page is skipped by DrawPages, PageAt and the key routing. focus_ is kept, so keys reach
// the page again once it is shown.
void BrowserHost::ShowPage(int id, bool shown) {
    auto it = windows_.find(id);
    if (it != windows_.end())
        it->second.pageShown = shown;
}

// The pointer stays valid until that window is closed, as map entries do not move when others come
// or go.
const BrowserWindow* BrowserHost::Find(int id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

// The map is sorted by id and ids only grow, which gives creation order.
std::vector<const BrowserWindow*> BrowserHost::ChildWindows() const {
    std::vector<const BrowserWindow*> out;
    for (const auto& [id, w] : windows_)
        if (w.child)
            out.push_back(&w);
    return out;
}

void BrowserHost::Pump() {
    if (engine_)
        engine_->Pump();
}

const PagePixels* BrowserHost::Pixels(int id) const {
    auto it = windows_.find(id);
    if (it == windows_.end() || !it->second.inFrame)
        return nullptr;
    // inFrame is set only with an engine present, and engine_ is not cleared afterwards, so no
    // null check is needed.
    return engine_->Pixels(id);
}

void BrowserHost::DrawPages(gfx::IDirect3DDevice9* device) {
    if (!engine_ || !device)
        return;
    // Ascending ids paint later windows over earlier ones, the order PageAt relies on when it
    // searches backwards.
    for (const auto& [id, w] : windows_) {
        if (!w.inFrame || !w.pageShown)
            continue;
        const PagePixels* px = engine_->Pixels(id);
        if (!px)
            continue;
        if (!layer_)
            layer_ = std::make_unique<PageLayer>();
        layer_->Draw(device, id, w.rect, *px);
    }
}

void BrowserHost::ReleaseDeviceObjects() {
    if (layer_)
        layer_->Release();
}

void BrowserHost::OnLoadStarted(int id) {
    auto it = windows_.find(id);
    if (it == windows_.end())
        return;
    // State is written before the listener runs, since the listener may close the window and leave
    // it dangling.
    it->second.loading = true;
    if (listener_)
        listener_->OnNavigationStarted(id);
}

void BrowserHost::OnLoadFinished(int id) {
    auto it = windows_.find(id);
    if (it == windows_.end())
        return;
    it->second.loading = false;
    if (listener_)
        listener_->OnNavigationCompleted(id);
}

void BrowserHost::OnNavigationRefused(int id) {
    auto it = windows_.find(id);
    if (it != windows_.end())
        ++it->second.refused;
    base::OutputDebugStringA("web: a page's navigation was refused (only http and https open)\n");
}

// Right and bottom edges are outside: with left 100 and right 200, x 100 hits and 200 does not.
BrowserWindow* BrowserHost::PageAt(int x, int y) {
    // The window created last lies on top.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        BrowserWindow& w = it->second;
        if (w.inFrame && w.pageShown && x >= w.rect.left && x < w.rect.right && y >= w.rect.top &&
            y < w.rect.bottom)
            return &w;
    }
    return nullptr;
}

bool BrowserHost::ForwardMessage(uint32_t message, window::WPARAM wParam, window::LPARAM lParam) {
    if (!engine_)
        return false;
    // The coordinates are signed 16-bit halves of lParam: a low word of 0xFFFF is -1, not 65535.
    const auto pointX = [&] { return int(int16_t(uint32_t(lParam) & 0xFFFF)); };
    const auto pointY = [&] { return int(int16_t((uint32_t(lParam) >> 16) & 0xFFFF)); };
    const auto button = [&](PageButton b, bool down) {
        const int x = pointX(), y = pointY();
        BrowserWindow* w = nullptr;
        // A release goes to the window that got the press, even when the pointer has left it, so
        // the page is not left with a button held. The count check matters because operator[]
        // would insert an empty window.
        if (!down && captured_ && windows_.count(captured_))
            w = &windows_[captured_];
        else
            w = PageAt(x, y);
        if (down) {
            focus_ = w ? w->id : 0;  // a click beside the pages gives the keys back to the game
            captured_ = focus_;
        } else {
            captured_ = 0;
        }
        if (!w)
            return false;
        // Pages get coordinates relative to their own corner; during a capture these can be
        // negative or beyond the size.
        engine_->MouseButton(w->id, b, down, x - w->rect.left, y - w->rect.top);
        return true;
    };
    const auto focused = [&]() -> BrowserWindow* {
        auto it = windows_.find(focus_);
        if (it == windows_.end() || !it->second.inFrame || !it->second.pageShown)
            return nullptr;
        return &it->second;
    };
    switch (message) {
        case window::WM_MOUSEMOVE: {
            // Stored even when no page lies there, because the wheel case uses this position:
            // WM_MOUSEWHEEL carries screen coordinates, not client ones.
            mouseX_ = pointX();
            mouseY_ = pointY();
            BrowserWindow* w = captured_ && windows_.count(captured_) ? &windows_[captured_]
                                                                      : PageAt(mouseX_, mouseY_);
            if (!w)
                return false;
            engine_->MouseMove(w->id, mouseX_ - w->rect.left, mouseY_ - w->rect.top);
            return true;
        }
        case window::WM_LBUTTONDOWN:
        case window::WM_LBUTTONDBLCLK:
            return button(PageButton::Left, true);
        case window::WM_LBUTTONUP:
            return button(PageButton::Left, false);
        case window::WM_RBUTTONDOWN:
        case window::WM_RBUTTONDBLCLK:
            return button(PageButton::Right, true);
        case window::WM_RBUTTONUP:
            return button(PageButton::Right, false);
        case window::WM_MBUTTONDOWN:
        case window::WM_MBUTTONDBLCLK:
            return button(PageButton::Middle, true);
        case window::WM_MBUTTONUP:
            return button(PageButton::Middle, false);
        case window::WM_MOUSEWHEEL: {
            BrowserWindow* w = PageAt(mouseX_, mouseY_);
            if (!w)
                return false;
            // The wheel turn is the signed high word of wParam: 0xFF88 gives -120. It goes to the
            // page under the pointer, whichever has the keys.
            engine_->MouseWheel(w->id, mouseX_ - w->rect.left, mouseY_ - w->rect.top,
                                int(int16_t((wParam >> 16) & 0xFFFF)));
            return true;
        }
        case window::WM_KEYDOWN:
        case window::WM_KEYUP: {
            BrowserWindow* w = focused();
            if (!w || wParam == window::VK_ESCAPE)  // Escape still closes the game's window
                return false;
            engine_->Key(w->id, uint32_t(wParam), message == window::WM_KEYDOWN);
            return true;
        }
        case window::WM_CHAR: {
            BrowserWindow* w = focused();
            if (!w || wParam == window::VK_ESCAPE)
                return false;
            // The character is one code page 1258 byte, which the engine needs as UTF-8. Control
            // characters insert nothing but still count as taken.
            const auto b = static_cast<uint8_t>(wParam);
            if (b >= 0x20 && b != 0x7F)  // control characters come as keys
                engine_->InsertText(w->id, text::Cp1258ToUtf8(std::string(1, char(b))));
            return true;
        }
        case window::WM_IME_COMPOSITION: {
            BrowserWindow* w = focused();
            if (!w || !(uintptr_t(lParam) & ime::GCS_RESULTSTR))
                return false;
            // An absent context or an empty result inserts nothing, yet the message is still
            // taken.
            if (ime::ImeContext* c = ime::CurrentIme(); c && !c->Result().empty())
                engine_->InsertText(w->id, text::Cp1258ToUtf8(c->Result()));
            return true;  // taken here, so the result does not come again as characters
        }
        default:
            return false;
    }
}

}  // namespace platform::web
