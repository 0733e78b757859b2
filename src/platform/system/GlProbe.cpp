#include "platform/system/GlProbe.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <mutex>

#include "platform/window/SdlVideo.h"

namespace platform::system {
namespace {

constexpr GLenum kGpuMemoryDedicatedNvx = 0x9047;  // GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, KB
constexpr GLenum kTextureFreeMemoryAti = 0x87FC;   // GL_TEXTURE_FREE_MEMORY_ATI, KB

std::mutex g_keptMutex;
KeptGlContext g_kept;

std::string GlString(GLenum name) {
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

void Read(GlProbeResult& r) {
    r.vendor = GlString(GL_VENDOR);
    r.renderer = GlString(GL_RENDERER);
    r.version = GlString(GL_VERSION);
    r.glVersion = epoxy_gl_version();
    r.framebufferObjects = epoxy_has_gl_extension("GL_ARB_framebuffer_object");
    r.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    r.maxTextureSize = v;
    v = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &v);
    r.textureUnits = v;
    v = 0;
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &v);
    r.vertexUniformComponents = v;
    GLint kb[4] = {0, 0, 0, 0};
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        glGetIntegerv(kGpuMemoryDedicatedNvx, kb);
        r.videoMemoryMB = kb[0] / 1024;
    } else if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
        glGetIntegerv(kTextureFreeMemoryAti, kb);
        r.videoMemoryMB = kb[0] / 1024;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Runs before SDL's own shutdown (registered after it), while the display is still open.
void DestroyUntaken() {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    if (g_kept.context)
        SDL_GL_DeleteContext(g_kept.context);
    if (g_kept.surface)
        SDL_DestroyWindow(g_kept.surface);
    g_kept = {};
}

GlProbeResult Run() {
    GlProbeResult r;
    window::SdlVideoHold video;
    if (!video.held())
        return r;
    window::UseDeviceGlAttributes();
    SDL_Window* w = window::CreateGlSurface();
    if (!w)
        return r;
    SDL_GLContext saved = SDL_GL_GetCurrentContext();
    SDL_Window* savedWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext c = window::CreateGlContext(w);
    if (c) {
        r.available = true;
        Read(r);
    }
    // The context is let go in this thread, so that the device may take it up in any other.
    if (saved)
        SDL_GL_MakeCurrent(savedWindow, saved);
    else
        SDL_GL_MakeCurrent(nullptr, nullptr);
    if (!c) {
        SDL_DestroyWindow(w);
        return r;
    }
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        g_kept = {w, c};
    }
    // The video reference of the process outlives this hold (see SdlVideo.cpp), and SDL's
    // shutdown was registered when video first started, so this handler runs before it.
    std::atexit(&DestroyUntaken);
    return r;
}

}  // namespace

const GlProbeResult& ProbeGl() {
    static std::once_flag once;
    static GlProbeResult result;
    std::call_once(once, [] { result = Run(); });
    return result;
}

KeptGlContext TakeProbeContext() {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    KeptGlContext taken = g_kept;
    g_kept = {};
    return taken;
}

}  // namespace platform::system
