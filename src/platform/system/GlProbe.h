#pragma once
// What the GL driver tells of itself, learnt once per process from one hidden window and one
// context: the system facts (video memory, driver strings) and the GL device's adapter
// description both read it. The window and context are then kept for the first GL device,
// which makes them its second thread's surface and context, so a start makes the query's
// context and the device's own context and nothing more.
#include <string>

struct SDL_Window;

namespace platform::system {

struct GlProbeResult {
    bool available = false;  // a context could be made
    std::string vendor, renderer, version;
    int glVersion = 0;  // epoxy's form: 21 for 2.1
    bool framebufferObjects = false;
    bool s3tc = false;
    int maxTextureSize = 0;
    int textureUnits = 1;
    int vertexUniformComponents = 0;
    int videoMemoryMB = 0;  // 0 when the driver does not say
};

// The probe's result; the first call makes the hidden window and context (the caller need not
// hold video: the probe takes its own reference). Later calls return the kept result.
const GlProbeResult& ProbeGl();

// The probe's window and context, current in no thread, made with window::UseDeviceGlAttributes.
struct KeptGlContext {
    SDL_Window* surface = nullptr;
    void* context = nullptr;  // an SDL_GLContext
};

// Hands the probe's window and context over to the caller, who owns them from then on: the
// first call after a successful probe gets them, every other call gets nulls. What nobody took
// is destroyed when the process exits.
KeptGlContext TakeProbeContext();

}  // namespace platform::system
