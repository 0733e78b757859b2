// The browser host with a page engine, headless: what reaches the engine, the events it
// raises, the game's input routed to the pages, the backend choice, the form a POST travels
// in, and the page textures re-filled only where a page changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FakePageEngine.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "platform/web/BrowserHost.h"
#include "platform/web/PageLayer.h"
#include "platform/web/WebTestDoubles.h"
#include "platform/window/VirtualKeys.h"

namespace pweb = platform::web;
namespace pw = platform::window;
namespace gfx = platform::gfx;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Whether a library whose file name holds the text is mapped into this process.
bool Mapped(const char* name) {
    std::FILE* f = std::fopen("/proc/self/maps", "r");
    if (!f)
        return false;
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
        found = std::strstr(line, name) != nullptr;
    std::fclose(f);
    return found;
}

// WebKitGTK and GTK come with the page engine's module, loaded when the first page is shown:
// a program that only asks whether the engine is there (as the client does at start-up) maps
// neither. No test of this program starts the engine (the display tests do, in their own).
TEST(PageEngineModule, AskingForTheEngineLoadsNoWebKit) {
    (void)pweb::WebKitCompiledIn();
    (void)pweb::ConfiguredWebBackend();
    EXPECT_FALSE(Mapped("libwebkit2gtk"));
    EXPECT_FALSE(Mapped("libgtk-3"));
}

TEST(PageRequest, FormFieldsAreDecodedAsABrowserWouldSendThemAgain) {
    struct Case {
        const char* data;
        Fields fields;
    };
    const Case cases[] = {
        {"acct=x+y&code=42", {{"acct", "x y"}, {"code", "42"}}},
        {"a=%41%2b%26&b=", {{"a", "A+&"}, {"b", ""}}},
        {"flag&&=v", {{"flag", ""}, {"", "v"}}},
        {"v=%E0%zz%4", {{"v", "\xE0%zz%4"}}},  // broken escapes stay as they are
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pweb::DecodeFormFields(c.data), c.fields) << c.data;
}

TEST(PageRequest, HeaderLinesWithoutANameOrWithControlBytesAreDropped) {
    EXPECT_EQ(pweb::ParseHeaderLines("X-Key: a b\r\nReferer:http://r/\nbroken line\r\n"
                                     ": empty\r\nBad Name: x\r\nX-Evil: a\x01"
                                     "b\r\n"),
              (Fields{{"X-Key", "a b"}, {"Referer", "http://r/"}}));
}

TEST(PageRequest, TheFormPostsToTheAddressWithItsFieldsEscaped) {
    EXPECT_EQ(pweb::AddressOrigin("HTTPS://Mall.example:8443/login?x=1"),
              "https://Mall.example:8443/");
    EXPECT_EQ(pweb::AddressOrigin("http://board.example"), "http://board.example/");
    EXPECT_EQ(pweb::AddressOrigin("file:///etc/passwd"), "");

    const std::string page = pweb::SelfSubmittingForm(
        "http://m.example/a?b=\"c\"", "name=%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E&v=%E0");
    EXPECT_NE(page.find("action=\"http://m.example/a?b=&quot;c&quot;\""), std::string::npos);
    EXPECT_NE(page.find("value=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\""),
              std::string::npos);
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    // The byte itself, read back as the same byte by the page's windows-1252.
    EXPECT_NE(page.find("name=\"v\" value=\"\xE0\""), std::string::npos);
    EXPECT_NE(page.find("method=\"post\""), std::string::npos);
}

TEST(PageRequest, TheBackendFollowsClientWebAndFallsBackWithoutADisplay) {
    const char* names[] = {"CLIENT_WEB", "CLIENT_VIDEO", "DISPLAY", "WAYLAND_DISPLAY"};
    std::vector<std::pair<std::string, bool>> saved;
    for (const char* n : names) {
        const char* v = std::getenv(n);
        saved.emplace_back(v ? v : "", v != nullptr);
    }
    struct Case {
        const char* web;
        const char* video;
        const char* display;
        pweb::WebBackend expected;
    };
    const auto engine =
        pweb::WebKitCompiledIn() ? pweb::WebBackend::WebKit : pweb::WebBackend::Desktop;
    const Case cases[] = {
        {"desktop", "gl", ":1", pweb::WebBackend::Desktop},
        {"webkit", "null", nullptr,
         pweb::WebBackend::WebKit},  // asked for: tried at the first window
        {nullptr, "null", ":1", pweb::WebBackend::Desktop},
        {nullptr, "gl", nullptr, pweb::WebBackend::Desktop},
        {nullptr, "gl", ":1", engine},
    };
    for (const Case& c : cases) {
        const char* values[] = {c.web, c.video, c.display, nullptr};
        for (size_t i = 0; i < 4; ++i)
            values[i] ? ::setenv(names[i], values[i], 1) : ::unsetenv(names[i]);
        EXPECT_EQ(pweb::ConfiguredWebBackend(), c.expected)
            << (c.web ? c.web : "-") << " " << c.video << " " << (c.display ? c.display : "-");
    }
    for (size_t i = 0; i < 4; ++i)
        saved[i].second ? ::setenv(names[i], saved[i].first.c_str(), 1) : ::unsetenv(names[i]);
}

struct Recorder : pweb::BrowserListener {
    std::vector<std::string> events;
    void OnNavigationStarted(int id) override { events.push_back("started " + std::to_string(id)); }
    void OnNavigationCompleted(int id) override {
        events.push_back("completed " + std::to_string(id));
    }
};

struct EngineHost : ::testing::Test {
    EngineHost() {
        auto e = std::make_unique<pweb::testing::FakePageEngine>();
        engine = e.get();
        host = std::make_unique<pweb::BrowserHost>(std::move(e), launcher);
        host->SetListener(&events);
    }
    pweb::testing::RecordingLauncher launcher;
    pweb::testing::FakePageEngine* engine;
    std::unique_ptr<pweb::BrowserHost> host;
    Recorder events;
};

TEST_F(EngineHost, NavigationsGoToTheEngineWithPostDataAndHeadersNeverToTheDesktop) {
    const int id = host->Create(pw::kMainWindowHandle, pw::RECT{10, 20, 410, 320}, 0);
    EXPECT_TRUE(host->Find(id)->inFrame);
    ASSERT_TRUE(host->Navigate(id, "https://mall.example/login", "id=a&pw=b", "X-A: 1\r\n"));
    ASSERT_EQ(engine->loads.size(), 1u);
    EXPECT_EQ(engine->loads[0].address, "https://mall.example/login");
    EXPECT_EQ(engine->loads[0].postData, "id=a&pw=b");
    EXPECT_EQ(engine->loads[0].headers, "X-A: 1\r\n");
    for (const char* refused : {"file:///etc/passwd", "data:text/html,x", "javascript:x()", ""})
        EXPECT_FALSE(host->Navigate(id, refused, "", ""));
    EXPECT_EQ(engine->loads.size(), 1u);
    EXPECT_EQ(host->Find(id)->refused, 3);  // the empty address is no navigation at all
    EXPECT_TRUE(launcher.launched.empty());
    EXPECT_TRUE(events.events.empty());  // the engine reports, not the request

    engine->Start(id);
    EXPECT_TRUE(host->Find(id)->loading);
    engine->Refuse(id);
    engine->Finish(id);
    EXPECT_FALSE(host->Find(id)->loading);
    EXPECT_EQ(host->Find(id)->refused, 4);
    EXPECT_EQ(events.events, (std::vector<std::string>{"started 1", "completed 1"}));

    EXPECT_TRUE(host->Move(id, pw::RECT{0, 0, 400, 300}));  // same size: the view stays
    EXPECT_TRUE(host->Move(id, pw::RECT{0, 0, 200, 100}));
    EXPECT_TRUE(host->Close(id));
    engine->Finish(id);  // late events of a closed window reach nobody
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"open 1 400x300", "load 1",
                                                       "resize 1 200x100", "close 1"}));
    EXPECT_EQ(events.events.size(), 2u);
}

TEST_F(EngineHost, AWindowTheEngineCannotOpenFallsBackToTheDesktopBrowser) {
    engine->opens = false;
    const int id = host->Create(pw::kMainWindowHandle, pw::RECT{0, 0, 100, 100}, 0);
    EXPECT_FALSE(host->Find(id)->inFrame);
    ASSERT_TRUE(host->Navigate(id, "http://board.example/", "a=1", ""));
    EXPECT_TRUE(engine->loads.empty());
    ASSERT_EQ(launcher.launched.size(), 1u);
    // The hand-off reports the navigation started and completed at the launch.
    EXPECT_EQ(events.events, (std::vector<std::string>{"started 1", "completed 1"}));
    EXPECT_FALSE(host->ForwardMessage(pw::WM_LBUTTONDOWN, 0, (10 << 16) | 10));
}

TEST_F(EngineHost, MouseInsideAPageAndKeysAfterAClickGoToThatPage) {
    const int id = host->Create(pw::kMainWindowHandle, pw::RECT{100, 50, 300, 150}, 0);
    engine->calls.clear();
    const auto at = [](int x, int y) { return pw::LPARAM((y << 16) | x); };
    struct Step {
        uint32_t message;
        pw::WPARAM w;
        pw::LPARAM l;
        bool taken;
        const char* call;  // what the engine got, "" for nothing
    };
    const Step steps[] = {
        {pw::WM_MOUSEMOVE, 0, at(99, 60), false, ""},
        {pw::WM_CHAR, 'a', 1, false, ""},  // no click into the page yet
        {pw::WM_MOUSEMOVE, 0, at(100, 50), true, "move 1 0,0"},
        {pw::WM_LBUTTONDOWN, 1, at(150, 70), true, "left down 1 50,20"},
        {pw::WM_MOUSEMOVE, 1, at(350, 200), true, "move 1 250,150"},  // dragged out: still its
        {pw::WM_LBUTTONUP, 0, at(350, 200), true, "left up 1 250,150"},
        {pw::WM_MOUSEMOVE, 0, at(350, 200), false, ""},
        {pw::WM_CHAR, 0xEA, 1, true, "text \xC3\xAA 1"},  // code page 1258 to UTF-8
        {pw::WM_CHAR, 8, 1, true, ""},                    // comes as the key below
        {pw::WM_KEYDOWN, pw::VK_BACK, 0, true, "key down 8 1"},
        {pw::WM_KEYDOWN, pw::VK_ESCAPE, 0, false, ""},  // the game's window closes on it
        {pw::WM_MOUSEWHEEL, pw::WPARAM(uint32_t(-120) << 16), 0, false, ""},  // mouse is outside
        {pw::WM_RBUTTONDOWN, 0, at(10, 10), false, ""},  // beside the page: keys back to the game
        {pw::WM_KEYDOWN, pw::VK_BACK, 0, false, ""},
    };
    for (const Step& s : steps) {
        engine->calls.clear();
        EXPECT_EQ(host->ForwardMessage(s.message, s.w, s.l), s.taken)
            << std::hex << s.message << " " << s.l;
        EXPECT_EQ(engine->calls.empty() ? std::string() : engine->calls.front(), s.call)
            << std::hex << s.message << " " << s.l;
    }
    // While the owner shows its loading picture the page takes nothing.
    host->ShowPage(id, false);
    EXPECT_FALSE(host->ForwardMessage(pw::WM_LBUTTONDOWN, 0, at(150, 70)));
}

// A page picture of 4 x 4 pixels, one value for all.
struct Picture {
    explicit Picture(uint32_t v) : bits(16, v) {
        px.width = px.height = 4;
        px.pitch = 16;
        px.bits = reinterpret_cast<const uint8_t*>(bits.data());
        px.serial = 1;
    }
    std::vector<uint32_t> bits;
    pweb::PagePixels px;
};

std::vector<uint32_t> Rows(gfx::IDirect3DTexture9* t) {
    std::vector<uint32_t> first;
    gfx::D3DLOCKED_RECT lr{};
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, gfx::D3DLOCK_READONLY), gfx::D3D_OK);
    for (int y = 0; y < 4; ++y) {
        uint32_t v;
        std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, 4);
        first.push_back(v);
    }
    t->UnlockRect(0);
    return first;
}

TEST(PageLayer, ATextureIsRefilledOnlyWhereThePageWasDamaged) {
    gfx::IDirect3D9* d3d = gfx::CreateNullDirect3D(gfx::DefaultNullConfig());
    gfx::D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
    pp.Windowed = 1;
    gfx::IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr,
                                gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev),
              gfx::D3D_OK);
    {
        pweb::PageLayer layer;
        Picture page(0xFF0000FF);
        const pw::RECT rect{8, 8, 12, 12};
        dev->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
        for (int frame = 0; frame < 3; ++frame)
            layer.Draw(dev, 1, rect, page.px);
        EXPECT_EQ(layer.Uploads(), 1u);  // a static page: no re-read
        gfx::DWORD blend = 0;
        dev->GetRenderState(gfx::D3DRS_ALPHABLENDENABLE, &blend);
        EXPECT_EQ(blend, 1u);  // the game's state is back after the page
        ASSERT_NE(layer.Texture(1), nullptr);

        // The engine re-read rows 1 and 2; the other rows changed too but were not damaged.
        std::fill(page.bits.begin(), page.bits.end(), 0xFF00FF00);
        page.px.serial = 2;
        page.px.damage = pw::RECT{0, 1, 4, 3};
        layer.Draw(dev, 1, rect, page.px);
        EXPECT_EQ(Rows(layer.Texture(1)),
                  (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFF00FF00, 0xFF0000FF}));
        // Re-reads missed between two draws: their areas are unknown, so all of it.
        page.px.serial = 5;
        layer.Draw(dev, 1, rect, page.px);
        EXPECT_EQ(Rows(layer.Texture(1)), std::vector<uint32_t>(4, 0xFF00FF00));
        EXPECT_EQ(layer.Uploads(), 3u);
    }
    EXPECT_EQ(dev->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

}  // namespace
