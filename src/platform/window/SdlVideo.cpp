#include "platform/window/SdlVideo.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/DebugOutput.h"

namespace platform::window {

namespace {

bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// The first successful start keeps one reference of its own until the process exits: a display
// connection closed and opened again at once (one window or device after another) can be
// refused by a loaded X server, and there is nothing to gain from letting go early.
void KeepForTheProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return;
        std::atexit([] {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
                SDL_Quit();
        });
    });
}

std::atomic<int> g_surfacesMade{0};
std::atomic<int> g_contextsMade{0};

void Complain(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    base::OutputDebugStringA((line + "\n").c_str());
}

// A loaded X server now and then refuses a new connection for a moment; a few tries with short
// pauses between them (350 ms at most in all) ride that out without hiding a display that is
// really gone.
constexpr int kRetryPausesMs[] = {50, 100, 200};

int RealStart(uint32_t flags) {
    return SDL_InitSubSystem(flags);
}

void RealPause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

VideoStart g_start = &RealStart;
VideoPause g_pause = &RealPause;

}  // namespace

void SetVideoStartForTests(VideoStart start, VideoPause pause) {
    g_start = start ? start : &RealStart;
    g_pause = pause ? pause : &RealPause;
}

const char* ChosenVideoDriver() {
    if (const char* v = std::getenv("SDL_VIDEODRIVER"); v && *v)
        return v;
    if (Set("DISPLAY"))
        return "x11";
    if (Set("WAYLAND_DISPLAY"))
        return "wayland";
    return "";
}

bool AcquireSdlVideo(uint32_t extra) {
    const char* driver = ChosenVideoDriver();
    // The hint limits SDL to the one driver; the environment variable, when set, wins anyway.
    if (*driver)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    int tries = 1;
    bool started = g_start(SDL_INIT_VIDEO | extra) == 0;
    for (int pauseMs : kRetryPausesMs) {
        if (started)
            break;
        Complain(std::string("video: the ") + (*driver ? driver : "default") +
                 " video driver did not start (try " + std::to_string(tries) +
                 "): " + SDL_GetError() + "; trying again in " + std::to_string(pauseMs) + " ms");
        g_pause(pauseMs);
        ++tries;
        started = g_start(SDL_INIT_VIDEO | extra) == 0;
    }
    if (!started) {
        Complain(std::string("video: the ") + (*driver ? driver : "default") +
                 " video driver did not start: " + SDL_GetError());
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
        return false;
    }
    const char* got = SDL_GetCurrentVideoDriver();
    if (*driver && (!got || SDL_strcasecmp(got, driver) != 0)) {
        Complain(std::string("video: asked for the ") + driver + " video driver, SDL started " +
                 (got ? got : "none"));
        ReleaseSdlVideo(extra);
        return false;
    }
    KeepForTheProcess();
    return true;
}

void ReleaseSdlVideo(uint32_t extra) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | extra);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

void UseDeviceGlAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
}

SDL_Window* CreateGlSurface() {
    SDL_Window* w = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (w)
        ++g_surfacesMade;
    return w;
}

void* CreateGlContext(SDL_Window* window) {
    SDL_GLContext c = SDL_GL_CreateContext(window);
    if (c)
        ++g_contextsMade;
    return c;
}

int GlSurfacesMade() {
    return g_surfacesMade.load();
}

int GlContextsMade() {
    return g_contextsMade.load();
}

}  // namespace platform::window
