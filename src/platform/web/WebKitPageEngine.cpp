// The page engine over WebKitGTK: each browser window is a WebKitWebView inside a
// GtkOffscreenWindow of the window's size. GTK draws the view into the offscreen window's
// surface and reports each change as a damage event; only then are the damaged pixels copied
// into the window's picture. The game's main loop runs GLib's main context once a frame on
// the main thread, which is where GTK, WebKit and their signals run.
//
// What pages may do is kept narrow: only http and https navigations (checked again inside the
// view, for links, redirects and scripts), an ephemeral data manager so cookies, caches and
// storage live in memory alone, no downloads, no new windows, console messages kept out of
// the logs, and the web processes in the bubblewrap sandbox where it exists. This WebKitGTK
// has no plug-in support at all, so none can be loaded.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>

#include "platform/web/PageEngine.h"

#ifdef CLIENT_HAVE_WEBKIT
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#endif

#include "platform/window/VirtualKeys.h"

namespace platform::web {

namespace {

// The processes below this one, by reading /proc: pid → (parent, name).
int CountDescendantsNamed(const char* prefix) {
    std::map<int, std::pair<int, std::string>> procs;
    DIR* dir = opendir("/proc");
    if (!dir)
        return 0;
    while (dirent* e = readdir(dir)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
        FILE* f = std::fopen(path, "r");
        if (!f)
            continue;
        char buf[512] = {};
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const char* open = std::strchr(buf, '(');
        const char* close = std::strrchr(buf, ')');
        if (!open || !close || close < open)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(close + 1, " %c %d", &state, &ppid) != 2 || state == 'Z')
            continue;
        procs[pid] = {ppid, std::string(open + 1, close)};
    }
    closedir(dir);
    std::set<int> below{int(getpid())};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& [pid, info] : procs)
            if (!below.count(pid) && below.count(info.first)) {
                below.insert(pid);
                grew = true;
            }
    }
    int count = 0;
    for (int pid : below)
        if (pid != int(getpid()) && procs[pid].second.rfind(prefix, 0) == 0)
            ++count;
    return count;
}

}  // namespace

int RunningWebProcesses() {
    // The kernel keeps 15 bytes of a process name: "WebKitWebProces".
    return CountDescendantsNamed("WebKitWebProc");
}

#if defined(CLIENT_WEBKIT_MODULE)

// The engine lives in a module of its own, loaded when the first page is shown: WebKitGTK
// brings GTK, GStreamer, ICU and a hundred more libraries, whose loading and relocation took a
// quarter of the client's start-up although most runs show no page at all.
namespace {

// Next to the program first (an install), else where the build wrote it.
std::string ModulePath() {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, size_t(n));
        path.resize(path.rfind('/') + 1);
        path += CLIENT_WEBKIT_MODULE_NAME;
        if (::access(path.c_str(), R_OK) == 0)
            return path;
    }
    return ::access(CLIENT_WEBKIT_MODULE, R_OK) == 0 ? CLIENT_WEBKIT_MODULE : "";
}

}  // namespace

bool WebKitCompiledIn() {
    static const bool present = !ModulePath().empty();
    return present;
}

std::unique_ptr<PageEngine> CreateWebKitPageEngine() {
    // Loaded once and never unloaded: engines and GTK's state live in it for the whole run.
    static void* const module = [] {
        const std::string path = ModulePath();
        void* m = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m)
            std::fprintf(stderr, "web: the WebKit module did not load: %s\n",
                         path.empty() ? "not found" : ::dlerror());
        return m;
    }();
    if (!module)
        return nullptr;
    using Create = PageEngine* (*)();
    const auto create = reinterpret_cast<Create>(::dlsym(module, "ClientCreateWebKitPageEngine"));
    return std::unique_ptr<PageEngine>(create ? create() : nullptr);
}

#elif !defined(CLIENT_HAVE_WEBKIT)

std::unique_ptr<PageEngine> CreateWebKitPageEngine() {
    return nullptr;
}
bool WebKitCompiledIn() {
    return false;
}

#else

bool WebKitCompiledIn() {
    return true;
}

namespace {

// Runs at most this many GLib dispatches a pump, so a busy page cannot hold the frame.
constexpr int kMaxDispatchesPerPump = 200;

// GTK is started once per process; a failure (no display) stays a failure.
bool StartGtk() {
    static const bool started = [] {
        // The accessibility bridge would look for a session bus that a game machine lacks.
        setenv("NO_AT_BRIDGE", "1", 0);
        // GTK's settings stay in memory instead of the user's settings database.
        setenv("GSETTINGS_BACKEND", "memory", 0);
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return started;
}

void CancelDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
    webkit_download_cancel(download);  // nothing of a page is written to disk
}

// One web context for the process: in memory only, its sandbox chosen before the first web
// process starts.
WebKitWebContext* Context() {
    static WebKitWebContext* context = [] {
        WebKitWebContext* c = webkit_web_context_new_ephemeral();
        webkit_web_context_set_cache_model(c, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        char* bwrap = g_find_program_in_path("bwrap");
        if (bwrap) {
            webkit_web_context_set_sandbox_enabled(c, TRUE);
            g_free(bwrap);
        }
        g_signal_connect(c, "download-started", G_CALLBACK(CancelDownload), nullptr);
        return c;
    }();
    return context;
}

guint KeyvalOf(uint32_t vk) {
    namespace w = platform::window;
    switch (vk) {
        case w::VK_BACK:
            return GDK_KEY_BackSpace;
        case w::VK_TAB:
            return GDK_KEY_Tab;
        case w::VK_RETURN:
            return GDK_KEY_Return;
        case w::VK_PRIOR:
            return GDK_KEY_Page_Up;
        case w::VK_NEXT:
            return GDK_KEY_Page_Down;
        case w::VK_END:
            return GDK_KEY_End;
        case w::VK_HOME:
            return GDK_KEY_Home;
        case w::VK_LEFT:
            return GDK_KEY_Left;
        case w::VK_UP:
            return GDK_KEY_Up;
        case w::VK_RIGHT:
            return GDK_KEY_Right;
        case w::VK_DOWN:
            return GDK_KEY_Down;
        case w::VK_DELETE:
            return GDK_KEY_Delete;
        case w::VK_SHIFT:
            return GDK_KEY_Shift_L;
        case w::VK_CONTROL:
            return GDK_KEY_Control_L;
        default:
            return 0;  // letters and digits arrive as text
    }
}

class WebKitPageEngine;

struct View {
    WebKitPageEngine* engine = nullptr;
    int id = 0;
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    int width = 0, height = 0;
    std::vector<uint8_t> bits;
    PagePixels pixels;
    bool painted = false;
    bool damaged = false;
    GdkRectangle damage{};
    // A POST travels as a page of ours that submits itself; its own load is no navigation of
    // the game's, so its events are kept back.
    std::string formAddress;
    bool formPending = false;
    bool formFailed = false;  // the post itself failed: its end is the form page's end
    guint buttons = 0;        // GDK modifier bits of the held buttons
};

class WebKitPageEngine final : public PageEngine {
public:
    ~WebKitPageEngine() override {
        while (!views_.empty())
            Close(views_.begin()->first);
    }
    void SetEvents(PageEvents* events) override { events_ = events; }

    bool Open(int id, int width, int height) override {
        if (views_.count(id))
            return false;
        auto v = std::make_unique<View>();
        v->engine = this;
        v->id = id;
        WebKitSettings* settings = webkit_settings_new_with_settings(
            "enable-developer-extras", FALSE, "enable-write-console-messages-to-stdout", FALSE,
            "enable-html5-local-storage", FALSE, "enable-html5-database", FALSE,
            "enable-page-cache", FALSE, "javascript-can-open-windows-automatically", FALSE,
            "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls",
            FALSE, "enable-webaudio", FALSE, "enable-webgl", FALSE, nullptr);
        v->view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Context(),
                                          "settings", settings, "is-ephemeral", TRUE, nullptr));
        g_object_unref(settings);
        v->window = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(v->window), v->view);
        g_signal_connect(v->window, "damage-event", G_CALLBACK(OnDamage), v.get());
        g_signal_connect(v->view, "load-changed", G_CALLBACK(OnLoadChanged), v.get());
        g_signal_connect(v->view, "decide-policy", G_CALLBACK(OnDecidePolicy), v.get());
        g_signal_connect(v->view, "load-failed", G_CALLBACK(OnLoadFailed), v.get());
        g_signal_connect(v->view, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
        g_signal_connect(v->view, "permission-request", G_CALLBACK(OnPermission), nullptr);
        SetSize(*v, width, height);
        gtk_widget_show_all(v->window);
        views_[id] = std::move(v);
        return true;
    }

    void Resize(int id, int width, int height) override {
        if (View* v = Find(id))
            SetSize(*v, width, height);
    }

    bool Load(int id, const PageRequest& request) override {
        View* v = Find(id);
        if (!v || !IsPageAddress(request.address))
            return false;
        if (request.postData.empty()) {
            v->formPending = false;
            WebKitURIRequest* r = webkit_uri_request_new(request.address.c_str());
            if (SoupMessageHeaders* h = webkit_uri_request_get_http_headers(r))
                for (const auto& [name, value] : ParseHeaderLines(request.headers))
                    soup_message_headers_replace(h, name.c_str(), value.c_str());
            webkit_web_view_load_request(WEBKIT_WEB_VIEW(v->view), r);
            g_object_unref(r);
            return true;
        }
        // The form's page has the target's origin, so the target sees a same-site post; the
        // fragment tells its own load apart from the target's.
        v->formAddress = AddressOrigin(request.address) + "#post";
        v->formPending = true;
        v->formFailed = false;
        const std::string page = SelfSubmittingForm(request.address, request.postData);
        GBytes* bytes = g_bytes_new(page.data(), page.size());
        webkit_web_view_load_bytes(WEBKIT_WEB_VIEW(v->view), bytes, "text/html", "windows-1252",
                                   v->formAddress.c_str());
        g_bytes_unref(bytes);
        if (events_)
            events_->OnLoadStarted(id);
        return true;
    }

    void Close(int id) override {
        auto it = views_.find(id);
        if (it == views_.end())
            return;
        View& v = *it->second;
        g_signal_handlers_disconnect_by_data(v.window, &v);
        g_signal_handlers_disconnect_by_data(v.view, &v);
        webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(v.view));
        gtk_widget_destroy(v.window);  // the view goes with it, and its web process
        views_.erase(it);
    }

    void Pump() override {
        for (int i = 0; i < kMaxDispatchesPerPump && g_main_context_pending(nullptr); ++i)
            g_main_context_iteration(nullptr, FALSE);
        for (auto& [id, v] : views_)
            if (v->damaged)
                ReadBack(*v);
    }

    const PagePixels* Pixels(int id) const override {
        auto it = views_.find(id);
        if (it == views_.end() || !it->second->painted)
            return nullptr;
        return &it->second->pixels;
    }

    void MouseMove(int id, int x, int y) override {
        View* v = Find(id);
        if (!v)
            return;
        GdkEvent* e = NewEvent(*v, GDK_MOTION_NOTIFY, false);
        e->motion.x = e->motion.x_root = x;
        e->motion.y = e->motion.y_root = y;
        e->motion.state = v->buttons;
        Send(*v, e);
    }

    void MouseButton(int id, PageButton button, bool down, int x, int y) override {
        View* v = Find(id);
        if (!v)
            return;
        const guint number = button == PageButton::Left ? 1 : button == PageButton::Middle ? 2 : 3;
        const guint mask = number == 1   ? GDK_BUTTON1_MASK
                           : number == 2 ? GDK_BUTTON2_MASK
                                         : GDK_BUTTON3_MASK;
        if (down)
            gtk_widget_grab_focus(v->view);
        GdkEvent* e = NewEvent(*v, down ? GDK_BUTTON_PRESS : GDK_BUTTON_RELEASE, false);
        e->button.x = e->button.x_root = x;
        e->button.y = e->button.y_root = y;
        e->button.button = number;
        e->button.state = v->buttons;
        v->buttons = down ? (v->buttons | mask) : (v->buttons & ~mask);
        Send(*v, e);
    }

    void MouseWheel(int id, int x, int y, int delta) override {
        View* v = Find(id);
        if (!v || delta == 0)
            return;
        GdkEvent* e = NewEvent(*v, GDK_SCROLL, false);
        e->scroll.x = e->scroll.x_root = x;
        e->scroll.y = e->scroll.y_root = y;
        e->scroll.direction = delta > 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
        Send(*v, e);
    }

    void Key(int id, uint32_t virtualKey, bool down) override {
        View* v = Find(id);
        const guint keyval = KeyvalOf(virtualKey);
        if (!v || keyval == 0)
            return;
        GdkEvent* e = NewEvent(*v, down ? GDK_KEY_PRESS : GDK_KEY_RELEASE, true);
        e->key.keyval = keyval;
        GdkKeymapKey* keys = nullptr;
        gint n = 0;
        if (gdk_keymap_get_entries_for_keyval(
                gdk_keymap_get_for_display(gtk_widget_get_display(v->view)), keyval, &keys, &n) &&
            n > 0)
            e->key.hardware_keycode = guint16(keys[0].keycode);
        g_free(keys);
        Send(*v, e);
    }

    // Text goes as key presses of its characters, so that it reaches the page in order with
    // the clicks before it (an editing command would overtake the queued mouse events).
    void InsertText(int id, std::string_view utf8) override {
        View* v = Find(id);
        if (!v || utf8.empty())
            return;
        const std::string text(utf8);
        if (!g_utf8_validate(text.c_str(), gssize(text.size()), nullptr))
            return;
        for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
            const guint keyval = gdk_unicode_to_keyval(g_utf8_get_char(p));
            for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
                GdkEvent* e = NewEvent(*v, type, true);
                e->key.keyval = keyval;
                Send(*v, e);
            }
        }
    }

private:
    View* Find(int id) {
        auto it = views_.find(id);
        return it == views_.end() ? nullptr : it->second.get();
    }

    static void SetSize(View& v, int width, int height) {
        v.width = std::max(1, width);
        v.height = std::max(1, height);
        gtk_widget_set_size_request(v.view, v.width, v.height);
        gtk_window_resize(GTK_WINDOW(v.window), v.width, v.height);
        v.bits.assign(size_t(v.width) * size_t(v.height) * 4, 0);
        v.pixels.width = v.width;
        v.pixels.height = v.height;
        v.pixels.pitch = v.width * 4;
        v.pixels.bits = v.bits.data();
        v.painted = false;
        v.damaged = true;
        v.damage = GdkRectangle{0, 0, v.width, v.height};
    }

    static gboolean OnDamage(GtkWidget*, GdkEventExpose* event, gpointer data) {
        View& v = *static_cast<View*>(data);
        if (v.damaged)
            gdk_rectangle_union(&v.damage, &event->area, &v.damage);
        else
            v.damage = event->area;
        v.damaged = true;
        return FALSE;
    }

    // Copies the damaged area of the offscreen window into the picture.
    static void ReadBack(View& v) {
        cairo_surface_t* source = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(v.window));
        if (!source)
            return;  // not drawn yet: the damage stays for the next pump
        GdkRectangle all{0, 0, v.width, v.height};
        GdkRectangle area{};
        v.damaged = false;
        if (!gdk_rectangle_intersect(&v.damage, &all, &area))
            return;
        cairo_surface_t* target = cairo_image_surface_create_for_data(
            v.bits.data(), CAIRO_FORMAT_ARGB32, v.width, v.height, v.width * 4);
        cairo_t* cr = cairo_create(target);
        cairo_rectangle(cr, area.x, area.y, area.width, area.height);
        cairo_clip(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(target);
        cairo_surface_destroy(target);
        v.pixels.damage = window::RECT{area.x, area.y, area.x + area.width, area.y + area.height};
        ++v.pixels.serial;
        v.painted = true;
    }

    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        View& v = *static_cast<View*>(data);
        PageEvents* events = v.engine->events_;
        if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED)
            return;
        if (v.formPending) {
            // The form's own load was reported as the start at Load; the post it makes ends
            // with the target page.
            const char* uri = webkit_web_view_get_uri(view);
            if (event == WEBKIT_LOAD_FINISHED && (v.formFailed || (uri && v.formAddress != uri))) {
                v.formPending = false;
                if (events)
                    events->OnLoadFinished(v.id);
            }
            return;
        }
        if (!events)
            return;
        if (event == WEBKIT_LOAD_STARTED)
            events->OnLoadStarted(v.id);
        else
            events->OnLoadFinished(v.id);
    }

    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError*,
                                 gpointer data) {
        View& v = *static_cast<View*>(data);
        if (v.formPending && failingUri && v.formAddress != failingUri)
            v.formFailed = true;
        return FALSE;  // the view shows its error page
    }

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
        View& v = *static_cast<View*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // What the view cannot show would become a download: refused.
            if (!webkit_response_policy_decision_is_mime_type_supported(
                    WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        }
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Empty frames of a page's own making carry nothing from outside; pages build their
        // frames with them.
        const bool allowed = uri && (IsPageAddress(uri) || std::strcmp(uri, "about:blank") == 0 ||
                                     std::strcmp(uri, "about:srcdoc") == 0);
        if (!allowed || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            if (!allowed && v.engine->events_)
                v.engine->events_->OnNavigationRefused(v.id);
            return TRUE;
        }
        return FALSE;
    }

    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) {
        return TRUE;  // no menu window of its own over the game
    }

    static gboolean OnPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
        webkit_permission_request_deny(request);  // no camera, location or notifications
        return TRUE;
    }

    static GdkEvent* NewEvent(View& v, GdkEventType type, bool keyboard) {
        GdkEvent* e = gdk_event_new(type);
        GdkWindow* w = gtk_widget_get_window(v.view);
        // Every event kind keeps its window first.
        e->any.window = w ? GDK_WINDOW(g_object_ref(w)) : nullptr;
        e->any.send_event = TRUE;
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(v.view));
        GdkDevice* device = keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat);
        if (device)
            gdk_event_set_device(e, device);
        switch (type) {
            case GDK_MOTION_NOTIFY:
                e->motion.time = GDK_CURRENT_TIME;
                break;
            case GDK_BUTTON_PRESS:
            case GDK_BUTTON_RELEASE:
                e->button.time = GDK_CURRENT_TIME;
                break;
            case GDK_SCROLL:
                e->scroll.time = GDK_CURRENT_TIME;
                break;
            case GDK_KEY_PRESS:
            case GDK_KEY_RELEASE:
                e->key.time = GDK_CURRENT_TIME;
                break;
            default:
                break;
        }
        return e;
    }

    static void Send(View& v, GdkEvent* e) {
        if (e->any.window)
            gtk_widget_event(v.view, e);
        gdk_event_free(e);
    }

    PageEvents* events_ = nullptr;
    std::map<int, std::unique_ptr<View>> views_;
};

}  // namespace

std::unique_ptr<PageEngine> CreateWebKitPageEngine() {
    if (!StartGtk())
        return nullptr;
    return std::make_unique<WebKitPageEngine>();
}

#endif

}  // namespace platform::web

#if defined(CLIENT_HAVE_WEBKIT) && defined(CLIENT_WEBKIT_MODULE_BUILD)
// The module's entry point, found by name by the client's loader above.
extern "C" __attribute__((visibility("default"))) platform::web::PageEngine*
ClientCreateWebKitPageEngine() {
    return platform::web::CreateWebKitPageEngine().release();
}
#endif
