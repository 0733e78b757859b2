#include "platform/system/GlProbe.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <mutex>

#include "platform/window/SdlVideo.h"

namespace platform::system {
namespace {

constexpr GLenum kGpuMemoryDedicatedNvx = 0x9047;  // GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, KB
constexpr GLenum kTextureFreeMemoryAti = 0x87FC;   // GL_TEXTURE_FREE_MEMORY_ATI, KB

int g_contextsMade = 0;

std::string GlString(GLenum name) {
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

GlProbeResult Run() {
    GlProbeResult r;
    window::SdlVideoHold video;
    if (!video.held())
        return r;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w)
        return r;
    SDL_GLContext saved = SDL_GL_GetCurrentContext();
    SDL_Window* savedWindow = SDL_GL_GetCurrentWindow();
    if (SDL_GLContext c = SDL_GL_CreateContext(w)) {
        ++g_contextsMade;
        r.available = true;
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
        SDL_GL_DeleteContext(c);
    }
    SDL_DestroyWindow(w);
    if (saved)
        SDL_GL_MakeCurrent(savedWindow, saved);
    return r;
}

}  // namespace

const GlProbeResult& ProbeGl() {
    static std::once_flag once;
    static GlProbeResult result;
    std::call_once(once, [] { result = Run(); });
    return result;
}

int GlProbeContextsMade() {
    return g_contextsMade;
}

}  // namespace platform::system
