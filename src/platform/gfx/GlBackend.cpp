// The OpenGL 2.1 backend. Every colour target, the back buffer included, is a texture drawn
// through a framebuffer object with row 0 at the top, as Direct3D stores surfaces; so reads
// and render-target textures need no flipping, and Present flips once while it copies the back
// buffer to the window. Fixed-function states map onto the legacy pipeline.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/DebugOutput.h"
#include "platform/gfx/DeviceImpl.h"
#include "platform/gfx/GlShaders.h"
#include "platform/gfx/GlStateCache.h"
#include "platform/gfx/MemoryTotals.h"
#include "platform/gfx/PixelFormat.h"
#include "platform/system/GlProbe.h"
#include "platform/window/SdlVideo.h"

namespace platform::gfx {

namespace {

// Whether every vertex the call reads lies below the given count of readable vertices: each
// index of an indexed call, else the vertex count itself. Draws past the end are dropped rather
// than read out of bounds.
bool VerticesWithin(const DrawCall& call, UINT readable) {
    const UINT count = call.vertexCount;
    if (!call.indices)
        return count <= readable;
    const bool wide = call.indexFormat == D3DFMT_INDEX32;
    for (UINT i = 0; i < count; ++i) {
        const uint32_t v = wide ? static_cast<const uint32_t*>(call.indices)[i]
                                : static_cast<const uint16_t*>(call.indices)[i];
        if (v >= readable)
            return false;
    }
    return true;
}

// Names whose objects died while no context of theirs was current; deleted at the next call.
struct GlGraveyard {
    bool alive = true;
    std::vector<GLuint> textures, renderbuffers;
};

struct GlTexture final : GpuObject {
    std::shared_ptr<GlGraveyard> graveyard;
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    std::vector<uint32_t> uploaded;  // surface versions, face-major
    std::vector<bool> allocated;     // levels given their storage by a whole upload
    std::vector<uint64_t> driverHeld;  // the bytes each level's storage takes in the driver
    uint64_t driverTotal = 0;
    bool storage = false;            // render targets: storage made, contents on the GPU
    DWORD sampler[kSamplerStateCount] = {};
    bool samplerSet = false;
    // A level's storage was (re)made at this size: the driver now keeps that much for it.
    void Holds(size_t index, uint64_t bytes) {
        if (driverHeld.size() <= index)
            driverHeld.resize(index + 1, 0);
        const bool first = driverTotal == 0 && bytes > 0;
        CountDriverBytes(int64_t(bytes) - int64_t(driverHeld[index]), first ? 1 : 0);
        driverTotal = driverTotal - driverHeld[index] + bytes;
        driverHeld[index] = bytes;
    }
    ~GlTexture() override {
        if (driverTotal > 0)
            CountDriverBytes(-int64_t(driverTotal), -1);
        if (graveyard->alive && name)
            graveyard->textures.push_back(name);
    }
};

struct GlRenderbuffer final : GpuObject {
    std::shared_ptr<GlGraveyard> graveyard;
    GLuint name = 0;
    uint64_t driverBytes = 0;
    ~GlRenderbuffer() override {
        if (driverBytes > 0)
            CountDriverBytes(-int64_t(driverBytes), -1);
        if (graveyard->alive && name)
            graveyard->renderbuffers.push_back(name);
    }
};

struct Upload {
    GLenum internal, format, type;
    UINT bytes;  // per pixel; 0 for compressed
};

bool UploadFor(D3DFORMAT f, Upload* u) {
    switch (f) {
        case D3DFMT_A8R8G8B8:
            *u = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4};
            return true;
        case D3DFMT_X8R8G8B8:
            *u = {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 4};
            return true;
        case D3DFMT_A8B8G8R8:
            *u = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
            return true;
        case D3DFMT_X8B8G8R8:
            *u = {GL_RGB8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
            return true;
        case D3DFMT_R8G8B8:
            *u = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3};
            return true;
        case D3DFMT_R5G6B5:
            *u = {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
            return true;
        case D3DFMT_X1R5G5B5:
            *u = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
            return true;
        case D3DFMT_A1R5G5B5:
            *u = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
            return true;
        case D3DFMT_A4R4G4B4:
            *u = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2};
            return true;
        case D3DFMT_X4R4G4B4:
            *u = {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2};
            return true;
        case D3DFMT_A8:
            *u = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 1};
            return true;
        case D3DFMT_L8:
            *u = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1};
            return true;
        case D3DFMT_A8L8:
        case D3DFMT_V8U8:
            *u = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2};
            return true;
        case D3DFMT_DXT1:
            *u = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0};
            return true;
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
            *u = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0};
            return true;
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            *u = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0};
            return true;
        default:
            return false;
    }
}

GLenum CompareFunc(DWORD f) {
    switch (f) {
        case D3DCMP_NEVER:
            return GL_NEVER;
        case D3DCMP_LESS:
            return GL_LESS;
        case D3DCMP_EQUAL:
            return GL_EQUAL;
        case D3DCMP_LESSEQUAL:
            return GL_LEQUAL;
        case D3DCMP_GREATER:
            return GL_GREATER;
        case D3DCMP_NOTEQUAL:
            return GL_NOTEQUAL;
        case D3DCMP_GREATEREQUAL:
            return GL_GEQUAL;
        default:
            return GL_ALWAYS;
    }
}

GLenum BlendFactor(DWORD b) {
    switch (b) {
        case D3DBLEND_ZERO:
            return GL_ZERO;
        case D3DBLEND_ONE:
            return GL_ONE;
        case D3DBLEND_SRCCOLOR:
            return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA:
            return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA:
            return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR:
            return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR:
            return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT:
            return GL_SRC_ALPHA_SATURATE;
        case D3DBLEND_BOTHSRCALPHA:
            return GL_SRC_ALPHA;
        case D3DBLEND_BOTHINVSRCALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_BLENDFACTOR:
            return GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        default:
            return GL_ONE;
    }
}

GLenum BlendOp(DWORD op) {
    switch (op) {
        case D3DBLENDOP_SUBTRACT:
            return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT:
            return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN:
            return GL_MIN;
        case D3DBLENDOP_MAX:
            return GL_MAX;
        default:
            return GL_FUNC_ADD;
    }
}

GLenum StencilOp(DWORD op) {
    switch (op) {
        case D3DSTENCILOP_ZERO:
            return GL_ZERO;
        case D3DSTENCILOP_REPLACE:
            return GL_REPLACE;
        case D3DSTENCILOP_INCRSAT:
            return GL_INCR;
        case D3DSTENCILOP_DECRSAT:
            return GL_DECR;
        case D3DSTENCILOP_INVERT:
            return GL_INVERT;
        case D3DSTENCILOP_INCR:
            return GL_INCR_WRAP;
        case D3DSTENCILOP_DECR:
            return GL_DECR_WRAP;
        default:
            return GL_KEEP;
    }
}

GLenum Address(DWORD a) {
    switch (a) {
        case D3DTADDRESS_MIRROR:
            return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP:
            return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER:
            return GL_CLAMP_TO_BORDER;
        case D3DTADDRESS_MIRRORONCE:
            return GL_MIRRORED_REPEAT;
        default:
            return GL_REPEAT;
    }
}

GLenum Primitive(D3DPRIMITIVETYPE t) {
    switch (t) {
        case D3DPT_POINTLIST:
            return GL_POINTS;
        case D3DPT_LINELIST:
            return GL_LINES;
        case D3DPT_LINESTRIP:
            return GL_LINE_STRIP;
        case D3DPT_TRIANGLESTRIP:
            return GL_TRIANGLE_STRIP;
        case D3DPT_TRIANGLEFAN:
            return GL_TRIANGLE_FAN;
        default:
            return GL_TRIANGLES;
    }
}

void ColorFloats(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

float AsFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

// Row-vector product, as Direct3D multiplies.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    }
    return r;
}

// A context that cannot be made current must not be drawn with: say so where it is seen.
void ReportContextFault(const char* what) {
    char line[256];
    std::snprintf(line, sizeof line, "gl: %s failed: %s\n", what, SDL_GetError());
    std::fputs(line, stderr);
    base::OutputDebugStringA(line);
}

// SDL keeps what it sets for a thread (the window and context made current there, its error
// text) in a block of that thread's, which it frees by itself only for the threads it started:
// every other thread that takes a context up frees it as it ends, or each loading thread of a
// session leaves one behind.
void FreeSdlThreadStateAtThreadEnd() {
    struct AtEnd {
        ~AtEnd() { SDL_TLSCleanup(); }
    };
    thread_local AtEnd atEnd;
    (void)atEnd;
}

// Each context draws on a surface of its own (a hidden 1x1 window: a pbuffer under EGL), and
// only Present binds the device window, for the copy and the swap. Some drivers (EGL) refuse a
// surface that is current in another thread, so the window is never left bound to a context.
struct Context {
    SDL_GLContext gl = nullptr;
    SDL_Window* surface = nullptr;
    std::map<std::pair<GLuint, uint64_t>, GLuint> fbos;  // (colour texture, level/face/depth)
    std::vector<GLuint> staleFbos;
    GLuint currentFbo = 0;
    bool fresh = true;
};

// A prepared start's replay: the file's states, each made into a device state over stand-in
// resources of a core of its own (tiny textures of the recorded formats, the recorded stand-in
// programs, a small target of the back buffer's format), and the thread that draws them.
struct Warm {
    std::vector<GlStateRecord> records;
    std::vector<uint8_t> loaded;  // the records as the file held them
    std::shared_ptr<DeviceCore> core;
    std::vector<std::unique_ptr<TextureImpl>> textures;
    std::vector<std::unique_ptr<ShaderImpl>> shaders;
    std::map<D3DFORMAT, std::unique_ptr<SurfaceImpl>> targets, depths;
    std::vector<std::unique_ptr<DeviceState>> draws;  // null: a state this start cannot draw
    // The device's window and back buffer, once the device has taken the backend: the replay
    // then also has the driver build Present's copy to that window.
    struct Window {
        SDL_Window* window = nullptr;
        UINT width = 0, height = 0;
        D3DFORMAT format = D3DFMT_UNKNOWN;
    };
    std::mutex windowMutex;
    Window window;
    std::unique_ptr<SurfaceImpl> presentSource;
    std::atomic<bool> done{false};
    // Tests hold the replay's end until the device's first call has done its work ahead.
    bool hold = false, released = false;
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    std::thread thread;
};

std::atomic<bool> g_holdReplays{false};

// States the last prepared start replayed, once its replay is done.
std::atomic<size_t> g_statesReplayed{0};

// The driver a state file belongs to: its states mean nothing to another.
std::string DriverName() {
    const system::GlProbeResult& probe = system::ProbeGl();
    return probe.vendor + "\n" + probe.renderer + "\n" + probe.version;
}

class GlBackend final : public Backend {
public:
    ~GlBackend() override {
        JoinWarm();
        SaveStates();
        if (!main_.gl) {
            // A start that failed after taking the probe's context still owns it.
            if (worker_.gl)
                SDL_GL_DeleteContext(worker_.gl);
            DestroyWindows();
            return;
        }
        if (Enter()) {
            batch_.vertices = 0;
            graveyard_->alive = false;
            DeleteDead();
        }
        graveyard_->alive = false;
        for (Context* c : {&main_, &worker_}) {
            if (!c->gl)
                continue;
            if (SDL_GL_MakeCurrent(c->surface, c->gl) == 0) {
                for (auto& f : c->fbos)
                    glDeleteFramebuffers(1, &f.second);
                for (GLuint f : c->staleFbos)
                    glDeleteFramebuffers(1, &f);
                if (white_)
                    glDeleteTextures(1, &white_);
                if (c == &main_) {
                    for (auto& p : programs_) {
                        if (p.second.name)
                            glDeleteProgram(p.second.name);
                    }
                }
            }
        }
        SDL_GL_MakeCurrent(main_.surface, nullptr);
        if (worker_.gl)
            SDL_GL_DeleteContext(worker_.gl);
        SDL_GL_DeleteContext(main_.gl);
        DestroyWindows();
    }

    void DestroyWindows() {
        for (Context* c : {&main_, &worker_}) {
            if (c->surface)
                SDL_DestroyWindow(c->surface);
            c->surface = nullptr;
        }
        if (ownWindow_ && window_)
            SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (videoStarted_)
            window::ReleaseSdlVideo();
        videoStarted_ = false;
    }

    void WindowSize(WindowHandle window, UINT* w, UINT* h) override {
        int iw = 0, ih = 0;
        if (window)
            SDL_GetWindowSize(static_cast<SDL_Window*>(window), &iw, &ih);
        *w = UINT(std::max(0, iw));
        *h = UINT(std::max(0, ih));
    }

    HRESULT Start(DeviceImpl& device, const D3DPRESENT_PARAMETERS& pp) override {
        device_ = &device;
        // The system object already holds video from its adapter query, so this only counts.
        // A prepared backend took its count when it was made.
        if (!videoStarted_ && !window::AcquireSdlVideo())
            return D3DERR_NOTAVAILABLE;
        videoStarted_ = true;
        recording_ = TakeGlStateRecording();
        window_ = static_cast<SDL_Window*>(pp.hDeviceWindow);
        window::UseDeviceGlAttributes();
        if (!window_) {
            window_ = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       int(pp.BackBufferWidth), int(pp.BackBufferHeight),
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            ownWindow_ = true;
            if (!window_)
                return D3DERR_NOTAVAILABLE;
        }
        if (main_.gl && AdoptPrepared(pp))
            return D3D_OK;
        // The driver query's window and context, made with these same attributes, become the
        // second thread's: the first device of the process makes one context, not two.
        if (!worker_.gl) {
            const system::KeptGlContext kept = system::TakeProbeContext();
            worker_.surface = kept.surface;
            worker_.gl = kept.context;
        }
        for (Context* c : {&main_, &worker_}) {
            if (c->surface)
                continue;
            c->surface = window::CreateGlSurface();
            if (!c->surface) {
                ReportContextFault("creating a context surface");
                return D3DERR_NOTAVAILABLE;
            }
        }
        // Made on the window so that its configuration suits the window for Present; shares
        // its objects with the kept context when there is one.
        const bool shareWithKept =
            worker_.gl && SDL_GL_MakeCurrent(worker_.surface, worker_.gl) == 0;
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shareWithKept ? 1 : 0);
        main_.gl = window::CreateGlContext(window_);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        if (!main_.gl)
            return D3DERR_NOTAVAILABLE;
        // The swap interval belongs to the window's surface on some drivers: set while bound.
        SDL_GL_SetSwapInterval(pp.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
        if (worker_.gl && !shareWithKept) {
            // A kept context that could not be made current shares nothing: a new one instead.
            ReportContextFault("taking up the driver query's context");
            SDL_GL_DeleteContext(worker_.gl);
            worker_.gl = nullptr;
        }
        if (!worker_.gl) {
            SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
            worker_.gl = window::CreateGlContext(window_);
            SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
            if (!worker_.gl)
                ReportContextFault("creating the second thread's context");
        }
        owner_ = std::this_thread::get_id();
        if (SDL_GL_MakeCurrent(main_.surface, main_.gl) != 0) {
            ReportContextFault("making the device context current");
            return D3DERR_NOTAVAILABLE;
        }
        current_ = &main_;
        if (epoxy_gl_version() < 21 || !epoxy_has_gl_extension("GL_ARB_framebuffer_object")) {
            return D3DERR_NOTAVAILABLE;
        }
        ReadCaps();
        if (!white_)
            MakeWhite();
        return D3D_OK;
    }

    // Made by the adapter query when a state file of this driver is at hand, before the device:
    // the query's context becomes the device's own, the second thread's context is made beside
    // it, and a thread of the backend's own draws the file's states in the device's context
    // while the caller goes on to make its window and load its scene. The device's first call
    // waits for the thread (JoinWarm). False: nothing was kept, and the backend is dropped.
    bool Prepare(std::vector<GlStateRecord> records) {
        if (!window::AcquireSdlVideo())
            return false;
        videoStarted_ = true;
        window::UseDeviceGlAttributes();
        const system::KeptGlContext kept = system::TakeProbeContext();
        main_.surface = kept.surface;
        main_.gl = kept.context;
        if (!main_.gl) {
            if (!main_.surface)
                main_.surface = window::CreateGlSurface();
            if (main_.surface)
                main_.gl = window::CreateGlContext(main_.surface);
            if (!main_.gl)
                return false;
        }
        worker_.surface = window::CreateGlSurface();
        if (worker_.surface && SDL_GL_MakeCurrent(main_.surface, main_.gl) == 0) {
            // Read here, before the thread starts, as the device's calls read them too.
            ReadCaps();
            MakeWhite();
            SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
            worker_.gl = window::CreateGlContext(worker_.surface);
            SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        }
        // The thread takes the device's context up: no context stays current here.
        SDL_GL_MakeCurrent(main_.surface, nullptr);
        if (!worker_.gl)
            return false;
        warm_ = std::make_unique<Warm>();
        Warm& w = *warm_;
        w.records = std::move(records);
        w.loaded = WriteGlStateCache(w.records, DriverName());
        w.core = std::make_shared<DeviceCore>();
        w.hold = g_holdReplays;
        for (const GlStateRecord& r : w.records)
            w.draws.push_back(WarmDrawFor(w, r));
        w.thread = std::thread([this] { Replay(); });
        return true;
    }

    HRESULT Reset(const D3DPRESENT_PARAMETERS& pp) override {
        if (!Enter())
            return D3DERR_DEVICELOST;
        Flush();
        if (ownWindow_) {
            SDL_SetWindowSize(window_, int(pp.BackBufferWidth), int(pp.BackBufferHeight));
        }
        HRESULT hr = D3DERR_DEVICELOST;
        if (BindWindow()) {
            SDL_GL_SetSwapInterval(pp.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0
                                                                                           : 1);
            hr = UnbindWindow() ? D3D_OK : D3DERR_DEVICELOST;
        }
        Leave();
        return hr;
    }

    void Clear(const DeviceState& st, DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color,
               float z, DWORD stencil) override {
        if (!Enter())
            return;
        Flush();
        if (!BindTargets(st)) {
            Leave();
            return;
        }
        float c[4];
        ColorFloats(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glClearDepth(z);
        glClearStencil(GLint(stencil));
        glColorMask(1, 1, 1, 1);
        glDepthMask(1);
        glStencilMask(~0u);
        GLbitfield mask = 0;
        if (flags & D3DCLEAR_TARGET)
            mask |= GL_COLOR_BUFFER_BIT;
        if (flags & D3DCLEAR_ZBUFFER)
            mask |= GL_DEPTH_BUFFER_BIT;
        if (flags & D3DCLEAR_STENCIL)
            mask |= GL_STENCIL_BUFFER_BIT;
        glEnable(GL_SCISSOR_TEST);
        const D3DVIEWPORT9& v = st.viewport;
        RECT area{int32_t(v.X), int32_t(v.Y), int32_t(v.X + v.Width), int32_t(v.Y + v.Height)};
        auto clearRect = [&](const RECT& r) {
            RECT i{std::max(area.left, r.left), std::max(area.top, r.top),
                   std::min(area.right, r.right), std::min(area.bottom, r.bottom)};
            if (i.left >= i.right || i.top >= i.bottom)
                return;
            glScissor(i.left, i.top, i.right - i.left, i.bottom - i.top);
            glClear(mask);
        };
        if (count == 0) {
            clearRect(area);
        } else {
            for (DWORD k = 0; k < count; ++k)
                clearRect(rects[k]);
        }
        glDisable(GL_SCISSOR_TEST);
        st.dirty |= kDirtyRender;
        Leave();
    }

    bool AcceptsShader(const std::string& name, bool pixel) const override {
        return !pixel && !VertexStandIn(name).glsl.empty();
    }

    void Draw(const DeviceState& st, const DrawCall& call) override {
        if (!Enter())
            return;
        if (recording_) [[unlikely]]
            Record(st, call);
        if (st.effectPass || st.vertexShader) {
            if (DrawProgrammed(st, call)) {
                Leave();
                return;
            }
        }
        DrawFixed(st, call);
        Leave();
    }

    void DrawFixed(const DeviceState& st, const DrawCall& call) {
        // Changed states end the batch unless they are back to the batch's own.
        const bool statesChanged = st.dirty && !(batch_.vertices && SameStatesAsBatch(st));
        if (batch_.vertices && statesChanged)
            Flush();
        if (!BindTargets(st))
            return;
        VertexLayout layout = st.declaration ? LayoutFromDeclaration(st.declaration->elements)
                                             : LayoutFromFvf(st.fvf);
        if (layout.position.stream < 0)
            return;
        bool batchable = !replaying_ && current_ == &main_ && layout.transformed && call.userVertices &&
                         !call.indices && call.type >= D3DPT_TRIANGLELIST &&
                         UsesStreamZeroOnly(layout);
        const void* signature = st.declaration ? static_cast<const void*>(st.declaration)
                                               : reinterpret_cast<const void*>(uintptr_t(st.fvf));
        if (batch_.vertices && (!batchable || statesChanged || signature != batch_.signature ||
                                call.userStride != batch_.stride || !TexturesCurrent(st))) {
            Flush();
        }
        if (!batch_.vertices)
            ApplyState(st, layout);
        if (batchable) {
            if (!batch_.vertices) {
                StartBatch(layout, signature, call.userStride);
                SnapshotStates(st);
            }
            Append(call);
            if (batch_.vertices >= kBatchVertices)
                Flush();
        } else {
            SubmitVertices(st, call, layout);
        }
    }

    HRESULT Present(const RECT* source, const RECT* dest) override {
        if (!Enter())
            return D3DERR_DEVICELOST;
        recording_ = false;  // the first frame's states are all the file keeps
        Flush();
        SurfaceImpl* bb = device_->BackBufferSurface();
        GlTexture* tex = bb ? SurfaceTexture(*bb) : nullptr;
        if (!BindWindow()) {
            Leave();
            return D3DERR_DEVICELOST;
        }
        if (tex) {
            GLuint fbo = FboFor(tex->name, GL_TEXTURE_2D, 0, 0);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            int ww = 0, wh = 0;
            SDL_GL_GetDrawableSize(window_, &ww, &wh);
            RECT s = source ? *source : RECT{0, 0, int32_t(bb->width), int32_t(bb->height)};
            RECT d = dest ? *dest : (source ? s : RECT{0, 0, ww, wh});
            glDisable(GL_SCISSOR_TEST);
            if (!CopyUpright(*tex, s, d, bb->width, bb->height, ww, wh)) {
                glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, wh - d.top, d.right,
                                  wh - d.bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            }
            glBindFramebuffer(GL_FRAMEBUFFER, current_->currentFbo);
        }
        SDL_GL_SwapWindow(window_);
        // The device's context stays bound to the window until another surface is wanted:
        // letting go and taking the window again cost two round trips to the display server
        // every frame. The second thread's context goes back to its own surface in Leave.
        Leave();
        return D3D_OK;
    }

    void ReadBack(SurfaceImpl& s) override {
        if (s.IsDepth())
            return;
        if (!Enter())
            return;
        Flush();
        GlTexture* tex = SurfaceTexture(s);
        if (!tex || !tex->storage) {
            Leave();
            return;
        }
        GLuint fbo = FboFor(tex->name, TargetOf(s, *tex), s.container ? s.level : 0, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<uint8_t> bgra(size_t(s.width) * s.height * 4);
        glReadPixels(0, 0, GLsizei(s.width), GLsizei(s.height), GL_BGRA, GL_UNSIGNED_BYTE,
                     bgra.data());
        glBindFramebuffer(GL_FRAMEBUFFER, current_->currentFbo);
        uint8_t* out = s.Bits();
        UINT bpp = FormatBits(s.format) / 8;
        for (UINT y = 0; y < s.height; ++y) {
            for (UINT x = 0; x < s.width; ++x) {
                const uint8_t* p = &bgra[(size_t(y) * s.width + x) * 4];
                D3DCOLOR c = D3DCOLOR_ARGB(p[3], p[2], p[1], p[0]);
                EncodePixel(s.format, c, out + size_t(y) * s.Pitch() + size_t(x) * bpp);
            }
        }
        Leave();
    }

    void WriteBack(SurfaceImpl& s) override {
        if (s.IsDepth())
            return;
        if (!Enter())
            return;
        Flush();
        if (GlTexture* tex = SurfaceTexture(s))
            UploadLevel(*tex, s, TargetOf(s, *tex));
        Leave();
    }

    uint32_t skippedShaderDraws() const { return skippedShaderDraws_; }

private:
    void ReadCaps() {
        bgraColors_ =
            epoxy_gl_version() >= 32 || epoxy_has_gl_extension("GL_ARB_vertex_array_bgra");
        anisotropy_ = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
        s3tc_ = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units_);
        units_ = std::clamp(units_, 1, int(kMaxTextureStages));
    }

    // A record as a device state over stand-ins. Textures are the smallest of their kind: what
    // the driver's program depends on is the format, whether each side is a power of two, and
    // whether there are mipmaps, not the size.
    std::unique_ptr<DeviceState> WarmDrawFor(Warm& w, const GlStateRecord& r) {
        if (!r.vertexShader.empty() && !AcceptsShader(r.vertexShader, false))
            return nullptr;
        auto st = std::make_unique<DeviceState>();
        std::memcpy(st->render, r.render, sizeof r.render);
        std::memcpy(st->stage, r.stage, sizeof r.stage);
        std::memcpy(st->sampler, r.sampler, sizeof r.sampler);
        std::memcpy(st->textureMatrix, r.textureMatrix, sizeof r.textureMatrix);
        std::copy(std::begin(r.lights), std::end(r.lights), st->lights);
        st->material = r.material;
        st->fvf = r.fvf;
        st->fvfStride = FvfStride(r.fvf);
        for (DWORD u = 0; u < kMaxTextureStages; ++u) {
            const GlStateTexture& t = r.textures[u];
            if (t.format == D3DFMT_UNKNOWN)
                continue;
            if (IsCompressedFormat(t.format) && !system::ProbeGl().s3tc)
                return nullptr;
            const UINT levels = std::min<UINT>(t.levels, 2);
            auto side = [levels](UINT d) { return (d & (d - 1)) == 0 ? levels : 3u; };
            w.textures.push_back(std::make_unique<TextureImpl>(w.core, side(t.width),
                                                               side(t.height), levels, 0,
                                                               t.format, D3DPOOL_MANAGED, 1));
            st->textures[u] = w.textures.back().get();
        }
        if (!r.vertexShader.empty()) {
            w.shaders.push_back(
                std::make_unique<ShaderImpl>(w.core, false, std::vector<DWORD>{}, r.vertexShader));
            st->vertexShader = w.shaders.back().get();
        }
        constexpr UINT kSide = 16;
        auto& target = w.targets[r.target];
        if (!target) {
            target = std::make_unique<SurfaceImpl>(w.core, kSide, kSide, r.target, D3DPOOL_DEFAULT,
                                                   D3DUSAGE_RENDERTARGET, nullptr, 0, 0);
        }
        st->renderTargets[0] = target.get();
        if (r.depth != D3DFMT_UNKNOWN) {
            auto& depth = w.depths[r.depth];
            if (!depth) {
                depth = std::make_unique<SurfaceImpl>(w.core, kSide, kSide, r.depth,
                                                      D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL,
                                                      nullptr, 0, 0);
            }
            st->depthStencil = depth.get();
        }
        st->viewport = D3DVIEWPORT9{0, 0, kSide, kSide, 0, 1};
        st->dirty = ~0u;
        return st;
    }

    // The replay thread: one degenerate triangle per state, which has the driver build the
    // state's programs and draws nothing anyone sees.
    void Replay() {
        Warm& w = *warm_;
        FreeSdlThreadStateAtThreadEnd();
        if (SDL_GL_MakeCurrent(main_.surface, main_.gl) != 0) {
            ReportContextFault("replaying the state file");
            return;
        }
        current_ = &main_;
        main_.fresh = true;
        replaying_ = true;
        const std::vector<uint8_t> zeros(4 * 256, 0);  // three vertices of the widest format
        for (const auto& st : w.draws) {
            if (!st)
                continue;
            DrawCall c;
            c.type = w.records[size_t(&st - w.draws.data())].type;
            c.primitiveCount = 1;
            c.vertexCount = 3;
            c.userVertices = zeros.data();
            c.userStride = st->fvfStride;
            if (!(st->vertexShader && DrawProgrammed(*st, c)))
                DrawFixed(*st, c);
            ++replayed_;
        }
        replaying_ = false;
        Warm::Window win;
        {
            std::lock_guard<std::mutex> lock(w.windowMutex);
            win = w.window;
        }
        if (win.window)
            ReplayPresent(w, win);
        // The stand-in textures go when the thread is joined: nothing may stay bound to them.
        for (int u = 0; u < units_; ++u) {
            glActiveTexture(GLenum(GL_TEXTURE0 + u));
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
            boundTexture_[u] = 0;
        }
        glActiveTexture(GL_TEXTURE0);
        activeUnit_ = 0;
        glFinish();
        main_.fresh = true;
        SDL_GL_MakeCurrent(main_.surface, nullptr);
        g_statesReplayed = replayed_;
        if (w.hold) {
            std::unique_lock<std::mutex> lock(w.holdMutex);
            w.holdChanged.wait(lock, [&w] { return w.released; });
        }
        w.done.store(true, std::memory_order_release);
    }

    // Present's copy of one pixel of a back buffer like the device's (its format, and whether
    // each side is a power of two, are what the copy's program depends on) to the device window:
    // the window's surface is made and the copy's program built. The pixel is drawn over by the
    // first Present's copy before anything is shown.
    void ReplayPresent(Warm& w, const Warm::Window& win) {
        if (!win.width || !win.height || IsDepthFormat(win.format) || !FormatBits(win.format))
            return;
        auto side = [](UINT d) { return (d & (d - 1)) == 0 ? 1u : 3u; };
        const UINT sw = side(win.width), sh = side(win.height);
        w.presentSource = std::make_unique<SurfaceImpl>(w.core, sw, sh, win.format, D3DPOOL_DEFAULT,
                                                        D3DUSAGE_RENDERTARGET, nullptr, 0, 0);
        GlTexture* tex = SurfaceTexture(*w.presentSource);
        if (!tex || SDL_GL_MakeCurrent(win.window, main_.gl) != 0)
            return;
        int ww = 0, wh = 0;
        SDL_GL_GetDrawableSize(win.window, &ww, &wh);
        const RECT pixel{0, 0, 1, 1};
        CopyUpright(*tex, pixel, pixel, sw, sh, ww, wh);
        glBindFramebuffer(GL_FRAMEBUFFER, main_.currentFbo);
        glFinish();
        SDL_GL_MakeCurrent(main_.surface, main_.gl);
    }

    // Waits for a prepared start's replay; the stand-ins' GL names are deleted at the next call
    // with a context, as any dead object's.
    void JoinWarm() {
        if (!warm_) [[likely]]
            return;
        if (!warm_->done.load(std::memory_order_acquire) && device_ &&
            std::this_thread::get_id() == owner_)
            WorkAhead();
        {
            std::lock_guard<std::mutex> lock(warm_->holdMutex);
            warm_->released = true;
        }
        warm_->holdChanged.notify_all();
        if (warm_->thread.joinable())
            warm_->thread.join();
        if (device_) {
            device_->core().collectTextures = false;
            device_->core().newTextures.clear();
        }
        loaded_ = std::move(warm_->loaded);
        warm_.reset();
    }

    // While the replay still holds the device's context, the device's thread does in the
    // second context (whose objects are shared) what the first frame would do first: it uploads
    // the textures made since the device started, and makes the back buffer's and the depth
    // buffer's storage and clears them once, so that the first clear finds its pages in place.
    // Only what no replay call touches is used here: the resources' own objects and a
    // framebuffer of this context's that is deleted again.
    void WorkAhead() {
        if (!worker_.gl || SDL_GL_MakeCurrent(worker_.surface, worker_.gl) != 0)
            return;
        for (TextureImpl* t : device_->core().newTextures) {
            if (t->gpu || (t->usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
                continue;
            GpuObject* unused = nullptr;
            GlTexture* g = MakeTexture(unused, t->gpu, GL_TEXTURE_2D, t->surfaces.size());
            glBindTexture(GL_TEXTURE_2D, g->name);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(t->levels - 1));
            for (auto& level : t->surfaces)
                UploadLevel(*g, *level, GL_TEXTURE_2D, false);
        }
        MakeTargetsAhead();
        glBindTexture(GL_TEXTURE_2D, 0);
        glFinish();
        SDL_GL_MakeCurrent(worker_.surface, nullptr);
        worker_.fresh = true;
        worker_.currentFbo = 0;
    }

    void MakeTargetsAhead() {
        SurfaceImpl* bb = device_->BackBufferSurface();
        if (!bb || bb->gpu)
            return;
        GpuObject* unused = nullptr;
        GlTexture* t = MakeTexture(unused, bb->gpu, GL_TEXTURE_2D, 1);
        AllocateStorage(*t, *bb, GL_TEXTURE_2D);
        GLuint depth = 0;
        SurfaceImpl* ds = device_->AutoDepthSurface();
        if (ds && ds->width >= bb->width && ds->height >= bb->height)
            depth = DepthBuffer(*ds);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->name, 0);
        if (depth) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        }
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            glClear(GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }

    // Start with a prepared backend: the device's context is the one the replay is filling, so
    // the device is ready at once. The window must take that context, which the second context
    // (made the same way) tells without waiting for the replay. False: the prepared context is
    // given up and the device makes its own on the window.
    bool AdoptPrepared(const D3DPRESENT_PARAMETERS& pp) {
        const system::GlProbeResult& probe = system::ProbeGl();
        owner_ = std::this_thread::get_id();
        swapInterval_ = -1;
        if (probe.glVersion >= 21 && probe.framebufferObjects) {
            swapInterval_ = pp.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
            if (worker_.gl && SDL_GL_MakeCurrent(window_, worker_.gl) == 0) {
                SDL_GL_MakeCurrent(window_, nullptr);
                device_->core().collectTextures = warm_ != nullptr;
                if (warm_) {
                    std::lock_guard<std::mutex> lock(warm_->windowMutex);
                    warm_->window = {window_, pp.BackBufferWidth, pp.BackBufferHeight,
                                     pp.BackBufferFormat};
                }
                return true;
            }
            JoinWarm();
            if (SDL_GL_MakeCurrent(window_, main_.gl) == 0) {
                SDL_GL_MakeCurrent(window_, nullptr);
                return true;
            }
            ReportContextFault("taking up the prepared context");
        }
        JoinWarm();
        SDL_GL_DeleteContext(main_.gl);
        main_.gl = nullptr;
        swapInterval_ = -1;
        return false;
    }

    // Keeps a first-frame draw's states for the state file, once each. Draws the replay could
    // not stand in for (effects, declarations, pixel programs, other targets) are left out.
    void Record(const DeviceState& st, const DrawCall& call) {
        SurfaceImpl* target = st.renderTargets[0];
        if (recorded_.size() >= kGlStateCacheMaxRecords || st.effectPass || st.declaration ||
            st.pixelShader || call.type < D3DPT_TRIANGLELIST || !target ||
            target != device_->BackBufferSurface() || !FvfStride(st.fvf)) {
            return;
        }
        GlStateRecord r;
        std::memcpy(r.render, st.render, sizeof r.render);
        std::memcpy(r.stage, st.stage, sizeof r.stage);
        std::memcpy(r.sampler, st.sampler, sizeof r.sampler);
        std::memcpy(r.textureMatrix, st.textureMatrix, sizeof r.textureMatrix);
        std::copy(std::begin(st.lights), std::end(st.lights), r.lights);
        r.material = st.material;
        r.fvf = st.fvf;
        r.type = call.type;
        for (DWORD u = 0; u < kMaxTextureStages; ++u) {
            if (BaseTextureImpl* t = st.textures[u]) {
                if (t->Kind() != D3DRTYPE_TEXTURE)
                    return;
                r.textures[u] = {t->format, t->width, t->height, t->levels};
            }
        }
        if (st.vertexShader) {
            if (st.vertexShader->name.empty() ||
                st.vertexShader->name.size() >= kGlStateShaderNameBytes)
                return;
            r.vertexShader = st.vertexShader->name;
        }
        r.target = target->format;
        r.depth = st.depthStencil ? st.depthStencil->format : D3DFMT_UNKNOWN;
        std::vector<uint8_t> bytes = WriteGlStateCache({r}, {});
        if (std::find(recordedBytes_.begin(), recordedBytes_.end(), bytes) != recordedBytes_.end())
            return;
        recordedBytes_.push_back(std::move(bytes));
        recorded_.push_back(std::move(r));
    }

    // Writes the first frame's states when they differ from the file's, whole or not at all:
    // a file the reader would turn away is not written.
    void SaveStates() {
        if (recorded_.empty())
            return;
        const std::string path = GlStateCacheFile();
        if (path.empty())
            return;
        const std::string driver = DriverName();
        const std::vector<uint8_t> bytes = WriteGlStateCache(recorded_, driver);
        std::vector<GlStateRecord> check;
        if (bytes == loaded_ || !ReadGlStateCache(bytes, driver, &check, nullptr))
            return;
        const std::string part = path + ".part";
        if (FILE* f = std::fopen(part.c_str(), "wb")) {
            const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
            if (std::fclose(f) == 0 && written && std::rename(part.c_str(), path.c_str()) == 0)
                return;
            std::remove(part.c_str());
        }
    }

    // Makes the calling thread's context current on its own surface: the main one on the thread
    // that made the device, the shared one on any other (the loading-screen worker). False, said
    // on stderr, when the driver refuses: the call is then dropped instead of issuing GL
    // commands with no context.
    bool Enter() {
        JoinWarm();
        const bool owner = std::this_thread::get_id() == owner_;
        if (!owner)
            FreeSdlThreadStateAtThreadEnd();
        Context* want = owner ? &main_ : &worker_;
        if (!want->gl)
            want = &main_;
        // The device's own context stays on the device window after a present (see Present);
        // drawing goes to framebuffer objects, so either surface will do.
        SDL_Window* bound = SDL_GL_GetCurrentWindow();
        if (SDL_GL_GetCurrentContext() != want->gl ||
            (bound != want->surface && !(want == &main_ && bound == window_ && window_))) {
            if (SDL_GL_MakeCurrent(want->surface, want->gl) != 0) {
                ReportContextFault(want == &main_ ? "making the device context current"
                                                  : "making the second thread's context current");
                return false;
            }
        }
        if (current_ != want) {
            want->fresh = true;
            current_ = want;
        }
        // A texture about to be deleted may still be bound for the pending batch.
        if (batch_.vertices && !graveyard_->textures.empty())
            Flush();
        DeleteDead();
        return true;
    }

    // The device window for Present's copy and swap; every backend call runs under the device's
    // lock, so the window is bound in one thread at a time. The second thread's context gives it
    // back before its call ends; the device's own keeps it, as Enter takes either surface for it.
    bool BindWindow() {
        if (SDL_GL_MakeCurrent(window_, current_->gl) != 0) {
            ReportContextFault("binding the device window");
            return false;
        }
        if (swapInterval_ >= 0 && current_ == &main_) {
            // An adopted context meets its window here first.
            SDL_GL_SetSwapInterval(swapInterval_);
            swapInterval_ = -1;
        }
        return true;
    }
    bool UnbindWindow() {
        if (SDL_GL_MakeCurrent(current_->surface, current_->gl) != 0) {
            ReportContextFault("letting go of the device window");
            return false;
        }
        return true;
    }

    // The shared context is let go after each call so that the next worker thread can take it.
    // Its commands are finished first: a flush only submits them, and the main context could
    // otherwise read a target before the worker's drawing has reached it.
    void Leave() {
        if (current_ == &worker_) {
            glFinish();
            if (SDL_GL_MakeCurrent(worker_.surface, nullptr) != 0)
                ReportContextFault("letting go of the second thread's context");
        }
    }

    void DeleteDead() {
        auto& g = *graveyard_;
        if (g.textures.empty() && g.renderbuffers.empty())
            return;
        for (Context* c : {&main_, &worker_}) {
            for (auto it = c->fbos.begin(); it != c->fbos.end();) {
                bool dead = std::find(g.textures.begin(), g.textures.end(), it->first.first) !=
                                g.textures.end() ||
                            std::find(g.renderbuffers.begin(), g.renderbuffers.end(),
                                      GLuint(it->first.second >> 32)) != g.renderbuffers.end();
                if (dead) {
                    c->staleFbos.push_back(it->second);
                    if (c->currentFbo == it->second)
                        c->currentFbo = 0;
                    it = c->fbos.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (!g.textures.empty())
            glDeleteTextures(GLsizei(g.textures.size()), g.textures.data());
        if (!g.renderbuffers.empty()) {
            glDeleteRenderbuffers(GLsizei(g.renderbuffers.size()), g.renderbuffers.data());
        }
        g.textures.clear();
        g.renderbuffers.clear();
        for (GLuint f : current_->staleFbos)
            glDeleteFramebuffers(1, &f);
        current_->staleFbos.clear();
    }

    void MakeWhite() {
        const uint32_t white = 0xFFFFFFFFu;
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    }

    static GLenum TargetOf(const SurfaceImpl& s, const GlTexture& tex) {
        if (tex.target == GL_TEXTURE_CUBE_MAP)
            return GL_TEXTURE_CUBE_MAP_POSITIVE_X + s.face;
        return GL_TEXTURE_2D;
    }

    GlTexture* MakeTexture(GpuObject*& slotOwner, std::unique_ptr<GpuObject>& slot, GLenum target,
                           size_t surfaces) {
        auto t = std::make_unique<GlTexture>();
        t->graveyard = graveyard_;
        t->target = target;
        t->uploaded.assign(surfaces, 0);
        t->allocated.assign(surfaces, false);
        glGenTextures(1, &t->name);
        GlTexture* raw = t.get();
        slot = std::move(t);
        slotOwner = raw;
        return raw;
    }

    // The GL texture that holds a surface: its container's, or its own for standalone targets.
    GlTexture* SurfaceTexture(SurfaceImpl& s) {
        if (s.container)
            return TextureOf(*s.container);
        if (s.IsDepth())
            return nullptr;
        auto* t = static_cast<GlTexture*>(s.gpu.get());
        if (!t) {
            GpuObject* unused = nullptr;
            t = MakeTexture(unused, s.gpu, GL_TEXTURE_2D, 1);
        }
        if (!t->storage)
            MakeStorage(*t, s, GL_TEXTURE_2D);
        return t;
    }

    void MakeStorage(GlTexture& t, SurfaceImpl& s, GLenum target) {
        AllocateStorage(t, s, target);
        boundTexture_[activeUnit_] = 0;
    }

    // A render target's storage, in whichever context is current; binds the texture.
    static void AllocateStorage(GlTexture& t, SurfaceImpl& s, GLenum target) {
        Upload u{};
        if (!UploadFor(s.format, &u) || u.bytes == 0)
            u = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4};
        GLenum internal = (s.format == D3DFMT_X8R8G8B8 || s.format == D3DFMT_R5G6B5 ||
                           s.format == D3DFMT_X1R5G5B5)
                              ? GL_RGB8
                              : GL_RGBA8;
        glBindTexture(t.target, t.name);
        glTexParameteri(t.target, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(t.target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(t.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(target, GLint(s.container ? s.level : 0), GLint(internal), GLsizei(s.width),
                     GLsizei(s.height), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        t.Holds(LevelIndex(s), uint64_t(s.width) * s.height * 4);
        t.storage = true;
    }

    GlTexture* TextureOf(BaseTextureImpl& bt) {
        auto* t = static_cast<GlTexture*>(bt.gpu.get());
        bool cube = bt.Kind() == D3DRTYPE_CUBETEXTURE;
        if (!t) {
            GpuObject* unused = nullptr;
            t = MakeTexture(unused, bt.gpu, cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D,
                            bt.surfaces.size());
            glBindTexture(t->target, t->name);
            glTexParameteri(t->target, GL_TEXTURE_MAX_LEVEL, GLint(bt.levels - 1));
            boundTexture_[activeUnit_] = 0;
        }
        bool target = (bt.usage & D3DUSAGE_RENDERTARGET) != 0;
        if (target) {
            if (!t->storage) {
                for (auto& s : bt.surfaces) {
                    MakeStorage(*t, *s,
                                cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + s->face : GL_TEXTURE_2D);
                }
            }
            return t;
        }
        for (size_t i = 0; i < bt.surfaces.size(); ++i) {
            SurfaceImpl& s = *bt.surfaces[i];
            if (t->uploaded[i] != s.version)
                UploadLevel(*t, s, TargetOf(s, *t));
        }
        return t;
    }

    // forget: the bind leaves the active unit's cached binding unknown (false only where the
    // cache is not this thread's to touch: the uploads ahead of a replay's end).
    // A surface's place among its texture's levels, face-major.
    static size_t LevelIndex(const SurfaceImpl& s) {
        return size_t(s.face) * (s.container ? s.container->levels : 1) + s.level;
    }

    void UploadLevel(GlTexture& t, SurfaceImpl& s, GLenum target, bool forget = true) {
        Upload u{};
        size_t index = LevelIndex(s);
        if (index < t.uploaded.size())
            t.uploaded[index] = s.version;
        if (!UploadFor(s.format, &u))
            return;
        const uint8_t* bits = s.Bits();
        glBindTexture(t.target, t.name);
        if (forget)
            boundTexture_[activeUnit_] = 0;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        GLint level = GLint(s.container ? s.level : 0);
        if (u.bytes == 0) {
            if (!s3tc_)
                return;
            GLsizei size = GLsizei(s.Pitch() * FormatRows(s.format, s.height));
            glCompressedTexImage2D(target, level, u.internal, GLsizei(s.width), GLsizei(s.height),
                                   0, size, bits);
            t.Holds(index, uint64_t(size));
            return;
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(s.Pitch() / u.bytes));
        const RECT c = s.changed;
        const bool part = !s.changedAll && c.right > c.left && c.bottom > c.top &&
                          (t.storage || (index < t.allocated.size() && t.allocated[index]));
        s.changed = {};
        s.changedAll = false;
        if (index < t.allocated.size())
            t.allocated[index] = true;
        if (part) {
            // Only the changed rectangle: the rest of the level on the GPU is current.
            glTexSubImage2D(target, level, c.left, c.top, c.right - c.left, c.bottom - c.top,
                            u.format, u.type,
                            bits + size_t(c.top) * s.Pitch() + size_t(c.left) * u.bytes);
        } else if (t.storage) {
            glTexSubImage2D(target, level, 0, 0, GLsizei(s.width), GLsizei(s.height), u.format,
                            u.type, bits);
        } else {
            glTexImage2D(target, level, GLint(u.internal), GLsizei(s.width), GLsizei(s.height), 0,
                         u.format, u.type, bits);
            // Three-byte pixels are kept in four.
            t.Holds(index, uint64_t(s.width) * s.height * (u.bytes == 3 ? 4 : u.bytes));
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    GLuint DepthBuffer(SurfaceImpl& s) {
        auto* r = static_cast<GlRenderbuffer*>(s.gpu.get());
        if (!r) {
            auto rb = std::make_unique<GlRenderbuffer>();
            rb->graveyard = graveyard_;
            glGenRenderbuffers(1, &rb->name);
            glBindRenderbuffer(GL_RENDERBUFFER, rb->name);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(s.width),
                                  GLsizei(s.height));
            rb->driverBytes = uint64_t(s.width) * s.height * 4;
            CountDriverBytes(int64_t(rb->driverBytes), 1);
            r = rb.get();
            s.gpu = std::move(rb);
        }
        return r->name;
    }

    GLuint FboFor(GLuint color, GLenum target, GLint level, GLuint depth) {
        uint64_t key = (uint64_t(depth) << 32) | (uint64_t(target & 0xFFFF) << 8) | uint64_t(level);
        auto it = current_->fbos.find({color, key});
        if (it != current_->fbos.end())
            return it->second;
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, color, level);
        if (depth) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      depth);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, current_->currentFbo);
        current_->fbos[{color, key}] = fbo;
        return fbo;
    }

    bool BindTargets(const DeviceState& st) {
        SurfaceImpl* rt = st.renderTargets[0];
        if (!rt)
            return false;
        GlTexture* tex = SurfaceTexture(*rt);
        if (!tex)
            return false;
        GLuint depth = 0;
        if (st.depthStencil && st.depthStencil->width >= rt->width &&
            st.depthStencil->height >= rt->height) {
            depth = DepthBuffer(*st.depthStencil);
        }
        GLuint fbo =
            FboFor(tex->name, TargetOf(*rt, *tex), rt->container ? GLint(rt->level) : 0, depth);
        if (current_->fresh)
            st.dirty = kDirtyAll;
        if (fbo != current_->currentFbo || current_->fresh) {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            current_->currentFbo = fbo;
            st.dirty |= kDirtyViewport | kDirtyTransforms;
        }
        current_->fresh = false;
        targetHeight_ = rt->height;
        hasDepth_ = depth != 0;
        return true;
    }

    void Toggle(GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); }
    // The active unit samples nothing and generates no coordinates.
    static void DisableUnitTexturing() {
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
    }

    void ApplyState(const DeviceState& st, const VertexLayout& layout) {
        const DWORD* rs = st.render;
        if (layout.transformed != lastTransformed_) {
            st.dirty |= kDirtyTransforms | kDirtyLights | kDirtyRender;
            lastTransformed_ = layout.transformed;
        }
        bool hasDiffuse = layout.diffuse.stream >= 0;
        if (hasDiffuse != lastHasDiffuse_) {
            st.dirty |= kDirtyLights;
            lastHasDiffuse_ = hasDiffuse;
        }
        // The colour sum follows whether the vertices carry a specular colour.
        bool hasSpecular = layout.specular.stream >= 0;
        if (hasSpecular != lastHasSpecular_) {
            st.dirty |= kDirtyLights;
            lastHasSpecular_ = hasSpecular;
        }
        if (st.dirty & kDirtyViewport) {
            const D3DVIEWPORT9& v = st.viewport;
            glViewport(GLint(v.X), GLint(v.Y), GLsizei(v.Width), GLsizei(v.Height));
        }
        if (st.dirty & (kDirtyViewport | kDirtyTransforms)) {
            ApplyTransforms(st, layout.transformed);
        }
        if (st.dirty & kDirtyRender)
            ApplyRender(st, layout.transformed);
        if (st.dirty & kDirtyLights)
            ApplyLights(st, layout);
        if (st.dirty & (kDirtyStages | kDirtyTextures | kDirtySamplers | kDirtyTransforms)) {
            ApplyStages(st);
        } else {
            // Textures whose memory changed since the last draw still need their upload.
            for (int u = 0; u < activeStages_; ++u) {
                if (BaseTextureImpl* t = st.textures[u]) {
                    glActiveTexture(GL_TEXTURE0 + u);
                    activeUnit_ = u;
                    GlTexture* gt = TextureOf(*t);
                    if (boundTexture_[u] != gt->name) {
                        glBindTexture(gt->target, gt->name);
                        boundTexture_[u] = gt->name;
                    }
                }
            }
        }
        (void)rs;
        st.dirty = 0;
    }

    void ApplyTransforms(const DeviceState& st, bool transformed) {
        const D3DVIEWPORT9& v = st.viewport;
        float w = float(std::max<DWORD>(1, v.Width)), h = float(std::max<DWORD>(1, v.Height));
        glMatrixMode(GL_PROJECTION);
        if (transformed) {
            // Screen-space vertices: Direct3D's pixel centres sit on whole coordinates, GL's on
            // halves, so x and y move by half a pixel; z is already the depth value.
            D3DMATRIX p{};
            p._11 = 2.0f / w;
            p._22 = 2.0f / h;
            p._33 = 2.0f;
            // Screen coordinates are the target's, not the viewport's: the viewport only clips.
            p._41 = 2.0f * (0.5f - float(v.X)) / w - 1.0f;
            p._42 = 2.0f * (0.5f - float(v.Y)) / h - 1.0f;
            p._43 = -1.0f;
            p._44 = 1.0f;
            glLoadMatrixf(&p.m[0][0]);
            glDepthRange(0.0, 1.0);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            return;
        }
        // Depth from [0, 1] to [-1, 1], y mirrored for top-down targets, and the half-pixel
        // offset of Direct3D's rasteriser.
        D3DMATRIX a{};
        a._11 = 1.0f;
        a._22 = -1.0f;
        a._33 = 2.0f;
        a._41 = 1.0f / w;
        a._42 = 1.0f / h;
        a._43 = -1.0f;
        a._44 = 1.0f;
        D3DMATRIX p = Multiply(st.projection, a);
        glLoadMatrixf(&p.m[0][0]);
        glDepthRange(v.MinZ, v.MaxZ);
        glMatrixMode(GL_MODELVIEW);
        D3DMATRIX wv = Multiply(st.world, st.view);
        glLoadMatrixf(&wv.m[0][0]);
    }

    void ApplyRender(const DeviceState& st, bool transformed) {
        const DWORD* rs = st.render;
        Toggle(GL_DEPTH_TEST, rs[D3DRS_ZENABLE] != D3DZB_FALSE && hasDepth_);
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? 1 : 0);
        glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
        Toggle(GL_ALPHA_TEST, rs[D3DRS_ALPHATESTENABLE] != 0);
        glAlphaFunc(CompareFunc(rs[D3DRS_ALPHAFUNC]), float(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
        Toggle(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != 0);
        DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
        if (src == D3DBLEND_BOTHSRCALPHA)
            dst = D3DBLEND_INVSRCALPHA;
        if (src == D3DBLEND_BOTHINVSRCALPHA)
            dst = D3DBLEND_SRCALPHA;
        if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
            glBlendFuncSeparate(BlendFactor(src), BlendFactor(dst),
                                BlendFactor(rs[D3DRS_SRCBLENDALPHA]),
                                BlendFactor(rs[D3DRS_DESTBLENDALPHA]));
            glBlendEquationSeparate(BlendOp(rs[D3DRS_BLENDOP]), BlendOp(rs[D3DRS_BLENDOPALPHA]));
        } else {
            glBlendFunc(BlendFactor(src), BlendFactor(dst));
            glBlendEquation(BlendOp(rs[D3DRS_BLENDOP]));
        }
        float bf[4];
        ColorFloats(rs[D3DRS_BLENDFACTOR], bf);
        glBlendColor(bf[0], bf[1], bf[2], bf[3]);
        // Targets are drawn top-down, which turns Direct3D's clockwise into GL's
        // counter-clockwise: front faces are GL's counter-clockwise ones.
        glFrontFace(GL_CCW);
        switch (rs[D3DRS_CULLMODE]) {
            case D3DCULL_CW:
                glEnable(GL_CULL_FACE);
                glCullFace(GL_FRONT);
                break;
            case D3DCULL_CCW:
                glEnable(GL_CULL_FACE);
                glCullFace(GL_BACK);
                break;
            default:
                glDisable(GL_CULL_FACE);
                break;
        }
        glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                                         : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                                   : GL_FILL);
        glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
        Toggle(GL_DITHER, rs[D3DRS_DITHERENABLE] != 0);
        DWORD cw = rs[D3DRS_COLORWRITEENABLE];
        glColorMask(cw & 1, (cw >> 1) & 1, (cw >> 2) & 1, (cw >> 3) & 1);
        // Stencil: the Direct3D clockwise side is GL's front.
        bool stencil = rs[D3DRS_STENCILENABLE] != 0 && hasDepth_;
        Toggle(GL_STENCIL_TEST, stencil);
        if (stencil) {
            GLint ref = GLint(rs[D3DRS_STENCILREF]);
            GLuint mask = rs[D3DRS_STENCILMASK];
            glStencilFuncSeparate(GL_FRONT, CompareFunc(rs[D3DRS_STENCILFUNC]), ref, mask);
            glStencilOpSeparate(GL_FRONT, StencilOp(rs[D3DRS_STENCILFAIL]),
                                StencilOp(rs[D3DRS_STENCILZFAIL]),
                                StencilOp(rs[D3DRS_STENCILPASS]));
            bool two = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
            glStencilFuncSeparate(GL_BACK,
                                  CompareFunc(rs[two ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC]),
                                  ref, mask);
            glStencilOpSeparate(GL_BACK,
                                StencilOp(rs[two ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL]),
                                StencilOp(rs[two ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL]),
                                StencilOp(rs[two ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS]));
            glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
        }
        float bias = AsFloat(rs[D3DRS_DEPTHBIAS]), slope = AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
        if (bias != 0 || slope != 0) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(slope, bias * float(1 << 24));
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        // Fog: table (pixel) fog wins over vertex fog, as in Direct3D.
        DWORD mode = rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE]
                                                           : rs[D3DRS_FOGVERTEXMODE];
        bool fog = rs[D3DRS_FOGENABLE] != 0 && (mode != D3DFOG_NONE || transformed);
        Toggle(GL_FOG, fog);
        fogFromSpecular_ = fog && transformed && rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE;
        if (fog) {
            float c[4];
            ColorFloats(rs[D3DRS_FOGCOLOR], c);
            glFogfv(GL_FOG_COLOR, c);
            if (fogFromSpecular_ || mode == D3DFOG_LINEAR || mode == D3DFOG_NONE) {
                glFogi(GL_FOG_MODE, GL_LINEAR);
            } else {
                glFogi(GL_FOG_MODE, mode == D3DFOG_EXP ? GL_EXP : GL_EXP2);
            }
            glFogf(GL_FOG_DENSITY, AsFloat(rs[D3DRS_FOGDENSITY]));
            if (fogFromSpecular_) {
                glFogf(GL_FOG_START, 0.0f);
                glFogf(GL_FOG_END, 1.0f);
            } else {
                glFogf(GL_FOG_START, AsFloat(rs[D3DRS_FOGSTART]));
                glFogf(GL_FOG_END, AsFloat(rs[D3DRS_FOGEND]));
            }
            glFogi(GL_FOG_COORDINATE_SOURCE, transformed ? GL_FOG_COORDINATE : GL_FRAGMENT_DEPTH);
        }
        // Points.
        glPointSize(std::max(1.0f, AsFloat(rs[D3DRS_POINTSIZE])));
        bool sprite = rs[D3DRS_POINTSPRITEENABLE] != 0;
        Toggle(GL_POINT_SPRITE, sprite);
        for (int u = 0; u < units_; ++u) {
            glActiveTexture(GL_TEXTURE0 + u);
            glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, sprite ? GL_TRUE : GL_FALSE);
        }
        activeUnit_ = units_ - 1;
        if (rs[D3DRS_POINTSCALEENABLE] && !transformed) {
            float h = float(targetHeight_ ? targetHeight_ : 1);
            float att[3] = {AsFloat(rs[D3DRS_POINTSCALE_A]) / (h * h),
                            AsFloat(rs[D3DRS_POINTSCALE_B]) / (h * h),
                            AsFloat(rs[D3DRS_POINTSCALE_C]) / (h * h)};
            glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, att);
        } else {
            const float att[3] = {1, 0, 0};
            glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, att);
        }
        glPointParameterf(GL_POINT_SIZE_MIN, AsFloat(rs[D3DRS_POINTSIZE_MIN]));
        glPointParameterf(GL_POINT_SIZE_MAX, AsFloat(rs[D3DRS_POINTSIZE_MAX]));
    }

    void ApplyLights(const DeviceState& st, const VertexLayout& layout) {
        const DWORD* rs = st.render;
        bool lighting = rs[D3DRS_LIGHTING] != 0 && !layout.transformed;
        Toggle(GL_LIGHTING, lighting);
        Toggle(GL_NORMALIZE, rs[D3DRS_NORMALIZENORMALS] != 0);
        bool specular = rs[D3DRS_SPECULARENABLE] != 0;
        Toggle(GL_COLOR_SUM, specular && !lighting && layout.specular.stream >= 0);
        if (!lighting)
            return;
        float amb[4];
        ColorFloats(rs[D3DRS_AMBIENT], amb);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, rs[D3DRS_LOCALVIEWER] ? 1 : 0);
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL,
                      specular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
        const D3DMATERIAL9& m = st.material;
        const float zero[4] = {0, 0, 0, 0};
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular ? &m.Specular.r : zero);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.Power, 0.0f, 128.0f));
        // One vertex colour can feed one material colour in GL.
        bool vertexColor = rs[D3DRS_COLORVERTEX] != 0 && layout.diffuse.stream >= 0;
        DWORD d = rs[D3DRS_DIFFUSEMATERIALSOURCE], a = rs[D3DRS_AMBIENTMATERIALSOURCE];
        DWORD e = rs[D3DRS_EMISSIVEMATERIALSOURCE];
        if (vertexColor && d == D3DMCS_COLOR1 && a == D3DMCS_COLOR1) {
            glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
            glEnable(GL_COLOR_MATERIAL);
        } else if (vertexColor && d == D3DMCS_COLOR1) {
            glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
            glEnable(GL_COLOR_MATERIAL);
        } else if (vertexColor && a == D3DMCS_COLOR1) {
            glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT);
            glEnable(GL_COLOR_MATERIAL);
        } else if (vertexColor && e == D3DMCS_COLOR1) {
            glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
            glEnable(GL_COLOR_MATERIAL);
        } else {
            glDisable(GL_COLOR_MATERIAL);
        }
        // Light positions are given in world space: set them under the view matrix alone.
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadMatrixf(&st.view.m[0][0]);
        for (DWORD i = 0; i < kMaxLights; ++i) {
            GLenum id = GL_LIGHT0 + i;
            const LightSlot& s = st.lights[i];
            Toggle(id, s.enabled);
            if (!s.enabled)
                continue;
            const D3DLIGHT9& l = s.light;
            glLightfv(id, GL_DIFFUSE, &l.Diffuse.r);
            glLightfv(id, GL_SPECULAR, &l.Specular.r);
            glLightfv(id, GL_AMBIENT, &l.Ambient.r);
            if (l.Type == D3DLIGHT_DIRECTIONAL) {
                float dir[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0};
                glLightfv(id, GL_POSITION, dir);
                glLightf(id, GL_SPOT_CUTOFF, 180.0f);
                glLightf(id, GL_CONSTANT_ATTENUATION, 1);
                glLightf(id, GL_LINEAR_ATTENUATION, 0);
                glLightf(id, GL_QUADRATIC_ATTENUATION, 0);
            } else {
                float pos[4] = {l.Position.x, l.Position.y, l.Position.z, 1};
                glLightfv(id, GL_POSITION, pos);
                glLightf(id, GL_CONSTANT_ATTENUATION, l.Attenuation0);
                glLightf(id, GL_LINEAR_ATTENUATION, l.Attenuation1);
                glLightf(id, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
                if (l.Type == D3DLIGHT_SPOT) {
                    glLightfv(id, GL_SPOT_DIRECTION, &l.Direction.x);
                    glLightf(id, GL_SPOT_CUTOFF, std::clamp(l.Phi * 0.5f * 57.29578f, 0.0f, 90.0f));
                    glLightf(id, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
                } else {
                    glLightf(id, GL_SPOT_CUTOFF, 180.0f);
                }
            }
        }
        glPopMatrix();
    }

    // The combine source and operand of a Direct3D stage argument.
    static void Source(DWORD arg, bool alpha, GLenum* src, GLenum* operand) {
        switch (arg & D3DTA_SELECTMASK) {
            case D3DTA_DIFFUSE:
                *src = GL_PRIMARY_COLOR;
                break;
            case D3DTA_TEXTURE:
                *src = GL_TEXTURE;
                break;
            case D3DTA_TFACTOR:
            case D3DTA_CONSTANT:
                *src = GL_CONSTANT;
                break;
            case D3DTA_SPECULAR:
                *src = GL_PRIMARY_COLOR;
                break;
            default:
                *src = GL_PREVIOUS;
                break;
        }
        bool complement = (arg & D3DTA_COMPLEMENT) != 0;
        if (alpha || (arg & D3DTA_ALPHAREPLICATE)) {
            *operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
        } else {
            *operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
        }
    }

    // One half (colour or alpha) of a stage as a GL combine function.
    static void Combine(DWORD op, DWORD arg0, DWORD arg1, DWORD arg2, bool alpha) {
        GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
        GLenum srcName[3] = {GLenum(alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB),
                             GLenum(alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB),
                             GLenum(alpha ? GL_SRC2_ALPHA : GL_SRC2_RGB)};
        GLenum opName[3] = {GLenum(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                            GLenum(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                            GLenum(alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
        GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
        auto arg = [&](int slot, DWORD a) {
            GLenum s, o;
            Source(a, alpha, &s, &o);
            glTexEnvi(GL_TEXTURE_ENV, srcName[slot], GLint(s));
            glTexEnvi(GL_TEXTURE_ENV, opName[slot], GLint(o));
        };
        auto blendBy = [&](GLenum source) {
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_INTERPOLATE);
            arg(0, arg1);
            arg(1, arg2);
            glTexEnvi(GL_TEXTURE_ENV, srcName[2], GLint(source));
            glTexEnvi(GL_TEXTURE_ENV, opName[2], GL_SRC_ALPHA);
        };
        glTexEnvi(GL_TEXTURE_ENV, scale, 1);
        switch (op) {
            case D3DTOP_SELECTARG2:
                glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
                arg(0, arg2);
                break;
            case D3DTOP_MODULATE:
            case D3DTOP_MODULATE2X:
            case D3DTOP_MODULATE4X:
                glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
                arg(0, arg1);
                arg(1, arg2);
                glTexEnvi(GL_TEXTURE_ENV, scale,
                          op == D3DTOP_MODULATE2X   ? 2
                          : op == D3DTOP_MODULATE4X ? 4
                                                    : 1);
                break;
            case D3DTOP_ADD:
            case D3DTOP_ADDSMOOTH:
            case D3DTOP_MODULATEALPHA_ADDCOLOR:
            case D3DTOP_MODULATECOLOR_ADDALPHA:
            case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
            case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
                glTexEnvi(GL_TEXTURE_ENV, combine, GL_ADD);
                arg(0, arg1);
                arg(1, arg2);
                break;
            case D3DTOP_ADDSIGNED:
            case D3DTOP_ADDSIGNED2X:
                glTexEnvi(GL_TEXTURE_ENV, combine, GL_ADD_SIGNED);
                arg(0, arg1);
                arg(1, arg2);
                if (op == D3DTOP_ADDSIGNED2X)
                    glTexEnvi(GL_TEXTURE_ENV, scale, 2);
                break;
            case D3DTOP_SUBTRACT:
                glTexEnvi(GL_TEXTURE_ENV, combine, GL_SUBTRACT);
                arg(0, arg1);
                arg(1, arg2);
                break;
            case D3DTOP_BLENDDIFFUSEALPHA:
                blendBy(GL_PRIMARY_COLOR);
                break;
            case D3DTOP_BLENDTEXTUREALPHA:
            case D3DTOP_BLENDTEXTUREALPHAPM:
                blendBy(GL_TEXTURE);
                break;
            case D3DTOP_BLENDFACTORALPHA:
                blendBy(GL_CONSTANT);
                break;
            case D3DTOP_BLENDCURRENTALPHA:
                blendBy(GL_PREVIOUS);
                break;
            case D3DTOP_LERP:
                // arg0 x arg1 + (1 - arg0) x arg2 is GL's interpolation with arg0 as its third
                // source.
                glTexEnvi(GL_TEXTURE_ENV, combine, GL_INTERPOLATE);
                arg(0, arg1);
                arg(1, arg2);
                arg(2, arg0);
                break;
            case D3DTOP_DOTPRODUCT3:
                glTexEnvi(GL_TEXTURE_ENV, combine, alpha ? GL_MODULATE : GL_DOT3_RGBA);
                arg(0, arg1);
                arg(1, arg2);
                break;
            case D3DTOP_DISABLE:
                glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
                arg(0, D3DTA_CURRENT);
                break;
            default:  // SELECTARG1 and the operations GL's combiner cannot express
                glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
                arg(0, arg1);
                break;
        }
    }

    // The stages before the first disabled one, as far as the units go.
    int ActiveStagesOf(const DeviceState& st) const {
        int active = 0;
        while (active < units_ && st.stage[active][D3DTSS_COLOROP] != D3DTOP_DISABLE)
            ++active;
        return active;
    }

    void ApplyStages(const DeviceState& st) {
        float factor[4];
        ColorFloats(st.render[D3DRS_TEXTUREFACTOR], factor);
        const int active = ActiveStagesOf(st);
        for (int u = 0; u < units_; ++u) {
            glActiveTexture(GL_TEXTURE0 + u);
            glClientActiveTexture(GL_TEXTURE0 + u);
            activeUnit_ = u;
            DisableUnitTexturing();
            if (u >= active)
                continue;
            const DWORD* ts = st.stage[u];
            BaseTextureImpl* bt = st.textures[u];
            GlTexture* gt = bt ? TextureOf(*bt) : nullptr;
            GLenum target = gt ? gt->target : GL_TEXTURE_2D;
            glBindTexture(target, gt ? gt->name : white_);
            boundTexture_[u] = gt ? gt->name : white_;
            glEnable(target);
            if (gt)
                ApplySampler(*gt, st.sampler[u], bt->levels);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
            Combine(ts[D3DTSS_COLOROP], ts[D3DTSS_COLORARG0], ts[D3DTSS_COLORARG1],
                    ts[D3DTSS_COLORARG2], false);
            DWORD aop = ts[D3DTSS_ALPHAOP];
            Combine(aop, ts[D3DTSS_ALPHAARG0], ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2], true);
            // Coordinate generation and the texture transform.
            DWORD tci = ts[D3DTSS_TEXCOORDINDEX];
            DWORD gen = tci & 0xFFFF0000u;
            texcoordSet_[u] = int(tci & 7);
            generated_[u] = gen != D3DTSS_TCI_PASSTHRU;
            if (gen == D3DTSS_TCI_CAMERASPACEPOSITION) {
                glMatrixMode(GL_MODELVIEW);
                glPushMatrix();
                glLoadIdentity();
                const float planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
                const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
                for (int k = 0; k < 4; ++k) {
                    glTexGeni(coords[k], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
                    glTexGenfv(coords[k], GL_EYE_PLANE, planes[k]);
                    glEnable(GLenum(GL_TEXTURE_GEN_S + k));
                }
                glPopMatrix();
            } else if (gen != D3DTSS_TCI_PASSTHRU) {
                GLint mode = gen == D3DTSS_TCI_CAMERASPACENORMAL ? GL_NORMAL_MAP
                             : gen == D3DTSS_TCI_SPHEREMAP       ? GL_SPHERE_MAP
                                                                 : GL_REFLECTION_MAP;
                for (GLenum c : {GL_S, GL_T, GL_R})
                    glTexGeni(c, GL_TEXTURE_GEN_MODE, mode);
                glEnable(GL_TEXTURE_GEN_S);
                glEnable(GL_TEXTURE_GEN_T);
                glEnable(GL_TEXTURE_GEN_R);
            }
            glMatrixMode(GL_TEXTURE);
            DWORD flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
            DWORD count = flags & 0xFF;
            if (count == D3DTTFF_DISABLE) {
                glLoadIdentity();
            } else {
                D3DMATRIX m = st.textureMatrix[u];
                bool projected = (flags & D3DTTFF_PROJECTED) != 0;
                // Two passed-through coordinates arrive as (u, v, 1) in Direct3D, whose third
                // row is the translation; GL's (s, t, 0, 1) uses the fourth.
                if (gen == D3DTSS_TCI_PASSTHRU) {
                    for (int k = 0; k < 4; ++k)
                        std::swap(m.m[2][k], m.m[3][k]);
                }
                for (int k = 0; k < 4; ++k) {
                    if (!projected) {
                        m.m[k][3] = k == 3 ? 1.0f : 0.0f;
                    } else if (count == 3) {
                        m.m[k][3] = m.m[k][2];
                    }
                }
                glLoadMatrixf(&m.m[0][0]);
            }
            glMatrixMode(GL_MODELVIEW);
        }
        activeStages_ = active;
    }

    void ApplySampler(GlTexture& t, const DWORD* s, UINT levels) {
        if (t.samplerSet && std::equal(s, s + kSamplerStateCount, t.sampler))
            return;
        std::copy(s, s + kSamplerStateCount, t.sampler);
        t.samplerSet = true;
        GLenum target = t.target;
        bool mips = levels > 1 && s[D3DSAMP_MIPFILTER] != D3DTEXF_NONE;
        bool linearMin = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        GLint min;
        if (!mips) {
            min = linearMin ? GL_LINEAR : GL_NEAREST;
        } else if (s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT) {
            min = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        } else {
            min = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        }
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER,
                        s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(Address(s[D3DSAMP_ADDRESSU])));
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(Address(s[D3DSAMP_ADDRESSV])));
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(Address(s[D3DSAMP_ADDRESSW])));
        float border[4];
        ColorFloats(s[D3DSAMP_BORDERCOLOR], border);
        glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL,
                        GLint(std::min<DWORD>(s[D3DSAMP_MAXMIPLEVEL], levels - 1)));
        if (anisotropy_) {
            bool aniso = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC ||
                         s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
            glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            aniso ? float(std::max<DWORD>(1, s[D3DSAMP_MAXANISOTROPY])) : 1.0f);
        }
    }

    // ---- Programs ---------------------------------------------------------------------------
    // A bound game shader or an effect pass runs its GLSL stand-in. Pre-transformed vertices
    // skip the vertex program, as in Direct3D; a pass without a pixel function keeps the
    // fixed-function texture stages.

    struct Program {
        GLuint name = 0;
        int registers = 0;
        GLint constants = -1, fix = -1, morph = -1;
        std::map<std::string, GLint> uniforms;
        GLint Uniform(const std::string& n) {
            auto it = uniforms.find(n);
            if (it == uniforms.end())
                it = uniforms.emplace(n, glGetUniformLocation(name, n.c_str())).first;
            return it->second;
        }
    };

    StandInSpecular SpecularOf(const std::string& vs) {
        auto it = specularOf_.find(vs);
        if (it == specularOf_.end())
            it = specularOf_.emplace(vs, VertexStandIn(vs).specular).first;
        return it->second;
    }

    static GLuint CompileStage(GLenum type, const std::string& source) {
        GLuint sh = glCreateShader(type);
        const char* text = source.c_str();
        glShaderSource(sh, 1, &text, nullptr);
        glCompileShader(sh);
        GLint ok = 0;
        glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetShaderInfoLog(sh, sizeof log - 1, nullptr, log);
            std::string line = std::string("gfx: stand-in program does not compile: ") + log;
            base::OutputDebugStringA(line.c_str());
            glDeleteShader(sh);
            return 0;
        }
        return sh;
    }

    // Made once per name pair; a pair that cannot be built stays recorded as unusable.
    Program& ProgramFor(const std::string& vs, const std::string& ps, const StandInOutputs& out) {
        std::string key = vs + "|" + ps + "|" + char('0' + out.texcoords) +
                          (out.specular ? "s" : "") + (out.fog ? "f" : "") + (out.back ? "b" : "");
        auto it = programs_.find(key);
        if (it != programs_.end())
            return it->second;
        Program& p = programs_[key];
        StandInSource v = vs.empty() ? StandInSource{} : VertexStandIn(vs, out);
        StandInSource f = ps.empty() ? StandInSource{} : PixelStandIn(ps);
        if ((!vs.empty() && v.glsl.empty()) || (!ps.empty() && f.glsl.empty()))
            return p;
        GLuint prog = glCreateProgram();
        GLuint stages[2] = {0, 0};
        bool ok = true;
        if (!vs.empty())
            ok = (stages[0] = CompileStage(GL_VERTEX_SHADER, v.glsl)) != 0;
        if (ok && !ps.empty())
            ok = (stages[1] = CompileStage(GL_FRAGMENT_SHADER, f.glsl)) != 0;
        for (GLuint sh : stages) {
            if (sh)
                glAttachShader(prog, sh);
        }
        for (unsigned a = 0; a < kAttrCount; ++a) {
            if (const char* n = StandInAttributeName(a))
                glBindAttribLocation(prog, a, n);
        }
        if (ok) {
            glLinkProgram(prog);
            GLint linked = 0;
            glGetProgramiv(prog, GL_LINK_STATUS, &linked);
            ok = linked != 0;
        }
        for (GLuint sh : stages) {
            if (sh)
                glDeleteShader(sh);
        }
        if (!ok) {
            glDeleteProgram(prog);
            return p;
        }
        p.name = prog;
        p.registers = v.registers;
        p.constants = glGetUniformLocation(prog, "c");
        p.fix = glGetUniformLocation(prog, "uFix");
        p.morph = glGetUniformLocation(prog, "uMorph");
        return p;
    }

    // False when the draw is left to the fixed-function path.
    bool DrawProgrammed(const DeviceState& st, const DrawCall& call) {
        VertexLayout layout = st.declaration ? LayoutFromDeclaration(st.declaration->elements)
                                             : LayoutFromFvf(st.fvf);
        const EffectPass* fx = st.effectPass;
        std::string vs = fx ? fx->vertexFunction : st.vertexShader->name;
        std::string ps = fx ? fx->pixelFunction : std::string();
        if (layout.transformed)
            vs.clear();
        if (vs.empty() && ps.empty())
            return false;
        if (layout.position.stream < 0)
            return true;
        const DWORD* rs = st.render;
        const bool fog = rs[D3DRS_FOGENABLE] != 0 && rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE;
        // A vertex program before the fixed-function stages writes only what they read for
        // this draw; a pixel program gets every output. A specular colour that is always zero
        // needs no colour sum: adding it changes no pixel.
        StandInOutputs outputs;
        bool colourSum = false;
        if (!vs.empty() && ps.empty()) {
            const StandInSpecular sp = SpecularOf(vs);
            colourSum = rs[D3DRS_SPECULARENABLE] != 0 &&
                        (sp == StandInSpecular::Computed ||
                         (sp == StandInSpecular::Attribute && layout.specular.stream >= 0));
            outputs.texcoords = std::min(ActiveStagesOf(st), 4);
            outputs.specular = colourSum;
            outputs.fog = fog;
            outputs.back = false;
        }
        Program& prog = ProgramFor(vs, ps, outputs);
        if (!prog.name) {
            ++skippedShaderDraws_;
            return true;
        }
        Flush();
        if (!BindTargets(st))
            return true;
        ApplyState(st, layout);
        glUseProgram(prog.name);
        if (prog.constants >= 0 && prog.registers > 0)
            glUniform4fv(prog.constants, prog.registers, st.vsConstants[0]);
        if (prog.fix >= 0) {
            const D3DVIEWPORT9& v = st.viewport;
            glUniform4f(prog.fix, 1.0f / float(std::max<DWORD>(1, v.Width)),
                        1.0f / float(std::max<DWORD>(1, v.Height)), 0, 0);
        }
        if (prog.morph >= 0)
            glUniform1f(prog.morph, layout.morph[0].stream >= 0 ? 1.0f : 0.0f);
        if (fx) {
            for (const auto& f : fx->floats) {
                GLint loc = prog.Uniform(f.name);
                if (loc >= 0)
                    glUniform1f(loc, f.value[0]);
            }
            if (!ps.empty())
                BindPassSamplers(st, *fx, prog);
        }
        if (!vs.empty()) {
            // Fog and specular as the program writes them: the fog factor through a 0-to-1
            // linear fog, the specular colour added after texturing.
            Toggle(GL_FOG, fog);
            if (fog) {
                glFogi(GL_FOG_MODE, GL_LINEAR);
                glFogf(GL_FOG_START, 0.0f);
                glFogf(GL_FOG_END, 1.0f);
            }
            Toggle(GL_COLOR_SUM, colourSum);
            st.dirty |= kDirtyRender | kDirtyLights;
            SubmitProgramVertices(st, call, layout);
        } else {
            // Screen-space vertices through a pixel program: every coordinate set reaches the
            // program, whatever the stages say.
            int saved = activeStages_;
            int sets[kMaxTextureStages];
            bool gen[kMaxTextureStages];
            std::copy(texcoordSet_, texcoordSet_ + kMaxTextureStages, sets);
            std::copy(generated_, generated_ + kMaxTextureStages, gen);
            activeStages_ = std::min(units_, 4);
            for (int u = 0; u < activeStages_; ++u) {
                texcoordSet_[u] = u;
                generated_[u] = false;
            }
            SubmitVertices(st, call, layout);
            activeStages_ = saved;
            std::copy(sets, sets + kMaxTextureStages, texcoordSet_);
            std::copy(gen, gen + kMaxTextureStages, generated_);
        }
        glUseProgram(0);
        return true;
    }

    // The textures of the device's units named by the pass's samplers, bound whatever the
    // stage operations are; the next fixed-function draw sets the stages again.
    void BindPassSamplers(const DeviceState& st, const EffectPass& fx, Program& prog) {
        for (const auto& s : fx.samplers) {
            if (s.unit >= DWORD(units_))
                continue;
            GLint loc = prog.Uniform(s.name);
            if (loc < 0)
                continue;
            glUniform1i(loc, GLint(s.unit));
            glActiveTexture(GL_TEXTURE0 + s.unit);
            activeUnit_ = int(s.unit);
            BaseTextureImpl* bt = st.textures[s.unit];
            GlTexture* gt = bt ? TextureOf(*bt) : nullptr;
            glBindTexture(gt ? gt->target : GL_TEXTURE_2D, gt ? gt->name : white_);
            boundTexture_[s.unit] = gt ? gt->name : white_;
            if (gt)
                ApplySampler(*gt, st.sampler[s.unit], bt->levels);
        }
        st.dirty |= kDirtyStages;
    }

    void SubmitProgramVertices(const DeviceState& st, const DrawCall& call, const VertexLayout& l) {
        int64_t first = call.userVertices ? 0 : int64_t(call.baseVertex);
        const std::pair<unsigned, const VertexAttribute*> slots[] = {
            {kAttrPosition, &l.position},         {kAttrBlendWeight, &l.blendWeight},
            {kAttrBlendIndices, &l.blendIndices}, {kAttrNormal, &l.normal},
            {kAttrDiffuse, &l.diffuse},           {kAttrSpecular, &l.specular},
            {kAttrTexcoord0, &l.texcoord[0]},     {kAttrMorph1, &l.morph[0]},
            {kAttrMorph1 + 1, &l.morph[1]},       {kAttrMorph1 + 2, &l.morph[2]},
            {kAttrTexcoord1, &l.texcoord[1]},     {kAttrTexcoord1 + 1, &l.texcoord[2]},
            {kAttrTexcoord1 + 2, &l.texcoord[3]}};
        VertexSource streams[16];
        UINT readable = 0xFFFFFFFFu;
        for (const auto& sl : slots) {
            NarrowReadable(st, call, streams, *sl.second, first, readable);
        }
        if (readable == 0 || readable == 0xFFFFFFFFu)
            return;
        UINT count = call.vertexCount;
        if (!VerticesWithin(call, readable))
            return;
        for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY,
                             GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORDINATE_ARRAY}) {
            glDisableClientState(array);
        }
        for (int u = 0; u < units_; ++u) {
            glClientActiveTexture(GL_TEXTURE0 + u);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        for (const auto& sl : slots) {
            const VertexAttribute& a = *sl.second;
            if (a.stream < 0) {
                glDisableVertexAttribArray(sl.first);
                // A missing colour is opaque white, anything else zero.
                float d = sl.first == kAttrDiffuse ? 1.0f : 0.0f;
                glVertexAttrib4f(sl.first, d, d, d, d);
                continue;
            }
            const VertexSource& s = streams[a.stream];
            GLint size;
            bool norm;
            GLenum type = AttribType(a.type, &size, &norm);
            if (sl.first == kAttrBlendIndices)
                norm = true;  // index bytes arrive as k / 255 whatever their declared type
            glEnableVertexAttribArray(sl.first);
            glVertexAttribPointer(sl.first, size, type, norm ? GL_TRUE : GL_FALSE,
                                  GLsizei(s.stride), s.base + a.offset);
        }
        GLenum mode = Primitive(call.type);
        if (call.indices) {
            glDrawElements(mode, GLsizei(count),
                           call.indexFormat == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           call.indices);
        } else {
            glDrawArrays(mode, 0, GLsizei(count));
        }
        for (const auto& sl : slots)
            glDisableVertexAttribArray(sl.first);
    }

    // ---- Batching -------------------------------------------------------------------------
    // Screen-space triangles drawn one call after another with unchanged states (the
    // interface's quads) are gathered and drawn as one list.

    static constexpr UINT kBatchVertices = 6 * 4096;

    struct Batch {
        std::vector<uint8_t> bytes;
        UINT vertices = 0;
        UINT stride = 0;
        const void* signature = nullptr;
        VertexLayout layout;
        int texcoordSet[kMaxTextureStages] = {};
        bool generated[kMaxTextureStages] = {};
        int activeStages = 0;
        bool fogFromSpecular = false;
        // The states the batch's draws were set up with: a later draw whose states only went
        // away and came back (a sprite's save and restore around each string) joins the batch.
        DWORD render[kRenderStateCount] = {};
        DWORD stage[kMaxTextureStages][kTextureStageStateCount] = {};
        DWORD sampler[kMaxSamplers][kSamplerStateCount] = {};
        D3DMATRIX textureMatrix[kMaxTextureStages]{};
        BaseTextureImpl* textures[kMaxSamplers] = {};
        D3DVIEWPORT9 viewport{};
        SurfaceImpl* renderTargets[4] = {};
        SurfaceImpl* depthStencil = nullptr;
        const void* shaders[3] = {};
    };

    // Whether the draw's states are those the pending batch was set up with (what a pre-
    // transformed fixed-function draw reads; lights and the three transforms do not apply).
    bool SameStatesAsBatch(const DeviceState& st) const {
        const Batch& b = batch_;
        return std::memcmp(b.render, st.render, sizeof b.render) == 0 &&
               std::memcmp(b.stage, st.stage, sizeof b.stage) == 0 &&
               std::memcmp(b.sampler, st.sampler, sizeof b.sampler) == 0 &&
               std::memcmp(b.textures, st.textures, sizeof b.textures) == 0 &&
               std::memcmp(b.textureMatrix, st.textureMatrix, sizeof b.textureMatrix) == 0 &&
               std::memcmp(&b.viewport, &st.viewport, sizeof b.viewport) == 0 &&
               std::memcmp(b.renderTargets, st.renderTargets, sizeof b.renderTargets) == 0 &&
               b.depthStencil == st.depthStencil && b.shaders[0] == st.vertexShader &&
               b.shaders[1] == st.pixelShader && b.shaders[2] == st.effectPass;
    }

    void SnapshotStates(const DeviceState& st) {
        Batch& b = batch_;
        std::memcpy(b.render, st.render, sizeof b.render);
        std::memcpy(b.stage, st.stage, sizeof b.stage);
        std::memcpy(b.sampler, st.sampler, sizeof b.sampler);
        std::memcpy(b.textures, st.textures, sizeof b.textures);
        std::memcpy(b.textureMatrix, st.textureMatrix, sizeof b.textureMatrix);
        b.viewport = st.viewport;
        std::memcpy(b.renderTargets, st.renderTargets, sizeof b.renderTargets);
        b.depthStencil = st.depthStencil;
        b.shaders[0] = st.vertexShader;
        b.shaders[1] = st.pixelShader;
        b.shaders[2] = st.effectPass;
    }

    static bool UsesStreamZeroOnly(const VertexLayout& l) {
        auto zero = [](const VertexAttribute& a) { return a.stream <= 0; };
        bool ok = zero(l.position) && zero(l.normal) && zero(l.diffuse) && zero(l.specular);
        for (const auto& t : l.texcoord)
            ok = ok && zero(t);
        return ok;
    }

    bool TexturesCurrent(const DeviceState& st) {
        for (int u = 0; u < activeStages_; ++u) {
            BaseTextureImpl* t = st.textures[u];
            if (!t || (t->usage & D3DUSAGE_RENDERTARGET))
                continue;
            auto* gt = static_cast<GlTexture*>(t->gpu.get());
            if (!gt)
                return false;
            for (size_t i = 0; i < t->surfaces.size(); ++i) {
                if (gt->uploaded[i] != t->surfaces[i]->version)
                    return false;
            }
        }
        return true;
    }

    void StartBatch(const VertexLayout& layout, const void* signature, UINT stride) {
        batch_.layout = layout;
        batch_.signature = signature;
        batch_.stride = stride;
        batch_.bytes.clear();
        std::copy(texcoordSet_, texcoordSet_ + kMaxTextureStages, batch_.texcoordSet);
        std::copy(generated_, generated_ + kMaxTextureStages, batch_.generated);
        batch_.activeStages = activeStages_;
        batch_.fogFromSpecular = fogFromSpecular_;
    }

    void Append(const DrawCall& call) {
        const uint8_t* v = call.userVertices;
        UINT stride = call.userStride;
        auto put = [&](UINT i) {
            batch_.bytes.insert(batch_.bytes.end(), v + size_t(i) * stride,
                                v + size_t(i) * stride + stride);
            ++batch_.vertices;
        };
        UINT n = call.vertexCount;
        if (call.type == D3DPT_TRIANGLELIST) {
            batch_.bytes.insert(batch_.bytes.end(), v, v + size_t(n) * stride);
            batch_.vertices += n;
        } else if (call.type == D3DPT_TRIANGLESTRIP) {
            for (UINT i = 0; i + 2 < n; ++i) {
                // Odd triangles of a strip are wound the other way; swap to keep the facing.
                put(i % 2 ? i + 1 : i);
                put(i % 2 ? i : i + 1);
                put(i + 2);
            }
        } else {  // fan
            for (UINT i = 1; i + 1 < n; ++i) {
                put(0);
                put(i);
                put(i + 1);
            }
        }
    }

    void Flush() {
        if (!batch_.vertices || current_ != &main_)
            return;
        UINT count = batch_.vertices;
        batch_.vertices = 0;
        std::copy(batch_.texcoordSet, batch_.texcoordSet + kMaxTextureStages, texcoordSet_);
        std::copy(batch_.generated, batch_.generated + kMaxTextureStages, generated_);
        int active = activeStages_;
        bool fog = fogFromSpecular_;
        activeStages_ = batch_.activeStages;
        fogFromSpecular_ = batch_.fogFromSpecular;
        DrawCall call;
        call.type = D3DPT_TRIANGLELIST;
        call.primitiveCount = count / 3;
        call.vertexCount = count;
        call.userVertices = batch_.bytes.data();
        call.userStride = batch_.stride;
        SubmitVertices(device_->state(), call, batch_.layout);
        activeStages_ = active;
        fogFromSpecular_ = fog;
    }

    // Present's copy of a back-buffer rectangle to the window, turned upright, as a textured
    // quad through the fixed-function pipeline. A flipping glBlitFramebuffer runs the driver's
    // own blit shaders, which a software rasteriser builds afresh at every start because they
    // never reach its shader cache; the quad's programs come from the cache like the scene's.
    // Nearest sampling of texel centres at the same size copies every pixel unchanged. False
    // for a copy this cannot do exactly (a scaled or out-of-bounds source), left to the blit.
    bool CopyUpright(GlTexture& tex, const RECT& s, const RECT& d, UINT bw, UINT bh, int ww,
                     int wh) {
        if (ww <= 0 || wh <= 0 || s.left < 0 || s.top < 0 || s.right > int32_t(bw) ||
            s.bottom > int32_t(bh) || s.left >= s.right || s.top >= s.bottom ||
            d.right - d.left != s.right - s.left || d.bottom - d.top != s.bottom - s.top) {
            return false;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, ww, wh);
        for (GLenum cap : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST, GL_BLEND, GL_FOG,
                           GL_LIGHTING, GL_CULL_FACE, GL_COLOR_SUM, GL_POLYGON_OFFSET_FILL,
                           GL_DITHER}) {
            glDisable(cap);
        }
        glColorMask(1, 1, 1, 1);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        for (int u = units_ - 1; u >= 0; --u) {
            glActiveTexture(GL_TEXTURE0 + u);
            glClientActiveTexture(GL_TEXTURE0 + u);
            DisableUnitTexturing();
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glBindTexture(GL_TEXTURE_2D, tex.name);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        for (GLenum m : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(m);
            glLoadIdentity();
        }
        // Window rows count from the bottom, back-buffer rows from the top.
        auto nx = [&](int32_t x) { return 2.0f * float(x) / float(ww) - 1.0f; };
        auto ny = [&](int32_t y) { return 1.0f - 2.0f * float(y) / float(wh); };
        const float l = nx(d.left), r = nx(d.right), t = ny(d.top), b = ny(d.bottom);
        const float u0 = float(s.left) / float(bw), u1 = float(s.right) / float(bw);
        const float v0 = float(s.top) / float(bh), v1 = float(s.bottom) / float(bh);
        const float xy[8] = {l, t, r, t, l, b, r, b};
        const float uv[8] = {u0, v0, u1, v0, u0, v1, u1, v1};
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_FOG_COORDINATE_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, xy);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, uv);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        // Every state above is the scene's to set again: the next draw applies them all.
        activeUnit_ = 0;
        boundTexture_[0] = 0;
        current_->fresh = true;
        return true;
    }

    // ---- Vertices -------------------------------------------------------------------------

    struct VertexSource {
        const uint8_t* base = nullptr;  // vertex 0 of the draw
        UINT stride = 0;
        UINT count = 0;  // vertices readable from base
    };

    static GLenum AttribType(uint8_t t, GLint* size, bool* normalized) {
        *normalized = false;
        switch (t) {
            case D3DDECLTYPE_FLOAT1:
                *size = 1;
                return GL_FLOAT;
            case D3DDECLTYPE_FLOAT2:
                *size = 2;
                return GL_FLOAT;
            case D3DDECLTYPE_FLOAT3:
                *size = 3;
                return GL_FLOAT;
            case D3DDECLTYPE_FLOAT4:
                *size = 4;
                return GL_FLOAT;
            case D3DDECLTYPE_D3DCOLOR:
                *size = 4;
                *normalized = true;
                return GL_UNSIGNED_BYTE;
            case D3DDECLTYPE_UBYTE4:
                *size = 4;
                return GL_UNSIGNED_BYTE;
            case D3DDECLTYPE_UBYTE4N:
                *size = 4;
                *normalized = true;
                return GL_UNSIGNED_BYTE;
            case D3DDECLTYPE_SHORT2:
                *size = 2;
                return GL_SHORT;
            case D3DDECLTYPE_SHORT4:
                *size = 4;
                return GL_SHORT;
            default:
                *size = 0;
                return GL_FLOAT;
        }
    }

    static UINT AttribBytes(uint8_t t) {
        switch (t) {
            case D3DDECLTYPE_FLOAT1:
                return 4;
            case D3DDECLTYPE_FLOAT2:
                return 8;
            case D3DDECLTYPE_FLOAT3:
                return 12;
            case D3DDECLTYPE_FLOAT4:
                return 16;
            case D3DDECLTYPE_SHORT4:
                return 8;
            default:
                return 4;
        }
    }

    // The vertices of stream s from the draw's first vertex, and how many can be read.
    // Narrows readable to the vertices the attribute's stream holds from the first vertex on; an
    // attribute reaching past its stride loses the last vertex, whose copy would run past the end.
    void NarrowReadable(const DeviceState& st, const DrawCall& call, VertexSource* streams,
                        const VertexAttribute& a, int64_t first, UINT& readable) {
        if (a.stream < 0)
            return;
        VertexSource& s = streams[a.stream];
        if (!s.base)
            s = StreamSource(st, call, a.stream, first);
        const UINT bytes = AttribBytes(a.type);
        UINT n = 0;
        if (s.base && s.count > 0 && a.offset + bytes <= s.stride)
            n = s.count;
        else if (s.base && s.count > 0 && s.stride < a.offset + bytes)
            n = s.count - 1;
        readable = std::min(readable, n);
    }

    VertexSource StreamSource(const DeviceState& st, const DrawCall& call, int s, int64_t first) {
        VertexSource src;
        if (call.userVertices) {
            if (s != 0)
                return src;
            src.base = call.userVertices + first * int64_t(call.userStride);
            src.stride = call.userStride;
            src.count = UINT(std::max<int64_t>(
                0, int64_t(call.numVertices ? call.minIndex + call.numVertices : call.vertexCount) -
                       first));
            return src;
        }
        const StreamBinding& b = st.streams[s];
        if (!b.buffer || b.stride == 0)
            return src;
        int64_t start = int64_t(b.offset) + first * int64_t(b.stride);
        int64_t size = int64_t(b.buffer->bytes.size());
        if (start < 0 || start >= size)
            return src;
        src.base = b.buffer->bytes.data() + start;
        src.stride = b.stride;
        src.count = UINT((size - start) / b.stride);
        return src;
    }

    void SubmitVertices(const DeviceState& st, const DrawCall& call, const VertexLayout& l) {
        // Vertex 0 of the arrays is the draw's first vertex (non-indexed) or the base vertex.
        int64_t first = call.indices ? int64_t(call.baseVertex) : int64_t(call.baseVertex);
        if (call.userVertices)
            first = 0;
        VertexSource streams[16];
        UINT readable = 0xFFFFFFFFu;
        auto use = [&](const VertexAttribute& a) {
            NarrowReadable(st, call, streams, a, first, readable);
        };
        use(l.position);
        use(l.normal);
        use(l.diffuse);
        use(l.specular);
        for (const auto& t : l.texcoord)
            use(t);
        if (readable == 0 || readable == 0xFFFFFFFFu)
            return;

        UINT count = call.vertexCount;
        if (!VerticesWithin(call, readable))
            return;
        UINT vertices = call.indices ? readable : count;

        // Positions: pre-transformed ones become (x, y, z, 1) / rhw so that GL interpolates
        // with the perspective Direct3D uses.
        const VertexSource& ps = streams[l.position.stream];
        glEnableClientState(GL_VERTEX_ARRAY);
        if (l.transformed) {
            positions_.resize(size_t(vertices) * 4);
            fogCoords_.resize(vertices);
            for (UINT i = 0; i < vertices; ++i) {
                float p[4];
                std::memcpy(p, ps.base + size_t(i) * ps.stride + l.position.offset, 16);
                float w = (p[3] != 0 && std::isfinite(p[3])) ? 1.0f / p[3] : 1.0f;
                positions_[i * 4 + 0] = p[0] * w;
                positions_[i * 4 + 1] = p[1] * w;
                positions_[i * 4 + 2] = p[2] * w;
                positions_[i * 4 + 3] = w;
                float f = w;
                if (fogFromSpecular_ && l.specular.stream >= 0) {
                    const VertexSource& ss = streams[l.specular.stream];
                    f = 1.0f - ss.base[size_t(i) * ss.stride + l.specular.offset + 3] / 255.0f;
                }
                fogCoords_[i] = f;
            }
            glVertexPointer(4, GL_FLOAT, 0, positions_.data());
            glEnableClientState(GL_FOG_COORDINATE_ARRAY);
            glFogCoordPointer(GL_FLOAT, 0, fogCoords_.data());
        } else {
            GLint size;
            bool norm;
            GLenum type = AttribType(l.position.type, &size, &norm);
            glVertexPointer(size < 2 ? 3 : size, type, GLsizei(ps.stride),
                            ps.base + l.position.offset);
            glDisableClientState(GL_FOG_COORDINATE_ARRAY);
        }
        if (l.normal.stream >= 0) {
            const VertexSource& s = streams[l.normal.stream];
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, GLsizei(s.stride), s.base + l.normal.offset);
        } else {
            glDisableClientState(GL_NORMAL_ARRAY);
            glNormal3f(0, 0, 0);
        }
        SetColorArray(streams, l.diffuse, vertices, false);
        SetColorArray(streams, l.specular, vertices, true);
        for (int u = 0; u < units_; ++u) {
            glClientActiveTexture(GL_TEXTURE0 + u);
            const VertexAttribute& t = l.texcoord[texcoordSet_[u]];
            if (u < activeStages_ && !generated_[u] && t.stream >= 0) {
                const VertexSource& s = streams[t.stream];
                GLint size;
                bool norm;
                GLenum type = AttribType(t.type, &size, &norm);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(size, type, GLsizei(s.stride), s.base + t.offset);
            } else {
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
        }
        GLenum mode = Primitive(call.type);
        if (call.indices) {
            glDrawElements(mode, GLsizei(count),
                           call.indexFormat == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           call.indices);
        } else {
            glDrawArrays(mode, 0, GLsizei(count));
        }
    }

    void SetColorArray(const VertexSource* streams, const VertexAttribute& a, UINT vertices,
                       bool secondary) {
        GLenum array = secondary ? GL_SECONDARY_COLOR_ARRAY : GL_COLOR_ARRAY;
        if (a.stream < 0) {
            glDisableClientState(array);
            if (!secondary)
                glColor4f(1, 1, 1, 1);
            return;
        }
        const VertexSource& s = streams[a.stream];
        glEnableClientState(array);
        if (bgraColors_) {
            if (secondary) {
                glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(s.stride),
                                        s.base + a.offset);
            } else {
                glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(s.stride), s.base + a.offset);
            }
            return;
        }
        std::vector<uint8_t>& out = secondary ? specular_ : colors_;
        out.resize(size_t(vertices) * 4);
        for (UINT i = 0; i < vertices; ++i) {
            const uint8_t* c = s.base + size_t(i) * s.stride + a.offset;
            out[i * 4 + 0] = c[2];
            out[i * 4 + 1] = c[1];
            out[i * 4 + 2] = c[0];
            out[i * 4 + 3] = c[3];
        }
        if (secondary) {
            glSecondaryColorPointer(3, GL_UNSIGNED_BYTE, 4, out.data());
        } else {
            glColorPointer(4, GL_UNSIGNED_BYTE, 4, out.data());
        }
    }

    DeviceImpl* device_ = nullptr;
    SDL_Window* window_ = nullptr;
    bool ownWindow_ = false;
    bool videoStarted_ = false;
    Context main_, worker_;
    Context* current_ = nullptr;
    std::thread::id owner_;
    std::shared_ptr<GlGraveyard> graveyard_ = std::make_shared<GlGraveyard>();
    GLuint white_ = 0;
    GLint units_ = 1;
    bool bgraColors_ = false, anisotropy_ = false, s3tc_ = false;
    bool lastTransformed_ = false, lastHasDiffuse_ = false, lastHasSpecular_ = false;
    bool fogFromSpecular_ = false;
    bool hasDepth_ = false;
    UINT targetHeight_ = 0;
    int activeStages_ = 0;
    int activeUnit_ = 0;
    GLuint boundTexture_[kMaxTextureStages] = {};
    int texcoordSet_[kMaxTextureStages] = {0, 1, 2, 3, 4, 5, 6, 7};
    bool generated_[kMaxTextureStages] = {};
    std::vector<float> positions_, fogCoords_;
    std::vector<uint8_t> colors_, specular_;
    uint32_t skippedShaderDraws_ = 0;
    std::map<std::string, Program> programs_;
    std::map<std::string, StandInSpecular> specularOf_;
    Batch batch_;
    // The prepared start's replay, from Prepare until the first call joins it.
    std::unique_ptr<Warm> warm_;
    bool replaying_ = false;  // only while the replay thread draws
    size_t replayed_ = 0;
    int swapInterval_ = -1;  // an adopted context's, set when the window is first bound
    // The first frame's states, for the state file (recording_ until the first Present).
    bool recording_ = false;
    std::vector<GlStateRecord> recorded_;
    std::vector<std::vector<uint8_t>> recordedBytes_;
    std::vector<uint8_t> loaded_;  // the file's bytes as the replay read them
};

// The backend an adapter query prepared from the state file, for the process's next device.
std::mutex g_preparedMutex;
std::unique_ptr<GlBackend> g_prepared;

// At exit, before SDL's own shutdown (registered earlier), a prepared backend no device took.
void DropPrepared() {
    std::unique_ptr<GlBackend> dropped;
    std::lock_guard<std::mutex> lock(g_preparedMutex);
    dropped = std::move(g_prepared);
}

std::unique_ptr<Backend> MakeGlBackend(void*) {
    {
        std::lock_guard<std::mutex> lock(g_preparedMutex);
        if (g_prepared)
            return std::move(g_prepared);
    }
    return std::make_unique<GlBackend>();
}

// Reads the state file and, when it is this driver's, starts its replay. Any fault in the file
// only costs the start its head start; it is said on stderr.
void PrepareFromStateFile() {
    g_statesReplayed = 0;
    const std::string path = GlStateCacheFile();
    if (path.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(g_preparedMutex);
        if (g_prepared)
            return;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return;
    constexpr size_t kMostBytes = 1u << 20;  // far above the most states a file holds
    std::vector<uint8_t> bytes(kMostBytes + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    std::vector<GlStateRecord> records;
    std::string why;
    if (!ReadGlStateCache(bytes, DriverName(), &records, &why)) {
        std::fprintf(stderr, "gl: the state file is not used: %s\n", why.c_str());
        return;
    }
    auto backend = std::make_unique<GlBackend>();
    if (!backend->Prepare(std::move(records)))
        return;
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(&DropPrepared); });
    std::lock_guard<std::mutex> lock(g_preparedMutex);
    g_prepared = std::move(backend);
}

// What the adapter reports: the display's modes from SDL, the GL driver's strings.
// The caller holds video open.
bool DescribeAdapter(AdapterDesc* a) {
    *a = DefaultAdapter();
    a->reference = false;
    a->modes.clear();
    int displays = std::max(1, SDL_GetNumVideoDisplays());
    (void)displays;
    SDL_DisplayMode desk{};
    if (SDL_GetDesktopDisplayMode(0, &desk) == 0) {
        a->desktop = {UINT(desk.w), UINT(desk.h), UINT(desk.refresh_rate ? desk.refresh_rate : 60),
                      D3DFMT_X8R8G8B8};
    }
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w < 640 || m.h < 480)
            continue;
        UINT hz = UINT(m.refresh_rate ? m.refresh_rate : 60);
        // Every display mode can be had at 32 and at 16 bits, as the client asks for both.
        a->modes.push_back({UINT(m.w), UINT(m.h), hz, D3DFMT_X8R8G8B8});
        a->modes.push_back({UINT(m.w), UINT(m.h), hz, D3DFMT_R5G6B5});
    }
    if (a->modes.empty()) {
        a->modes.push_back(
            {a->desktop.Width, a->desktop.Height, a->desktop.RefreshRate, D3DFMT_X8R8G8B8});
        a->modes.push_back(
            {a->desktop.Width, a->desktop.Height, a->desktop.RefreshRate, D3DFMT_R5G6B5});
    }
    // The driver's names and limits come from the process's one probe context.
    const system::GlProbeResult& probe = system::ProbeGl();
    const bool ok = probe.available && probe.glVersion >= 21 && probe.framebufferObjects;
    if (probe.available) {
        std::snprintf(a->identifier.Description, sizeof a->identifier.Description, "%s",
                      probe.renderer.empty() ? "OpenGL" : probe.renderer.c_str());
        std::snprintf(a->identifier.Driver, sizeof a->identifier.Driver, "%s",
                      probe.vendor.empty() ? "OpenGL" : probe.vendor.c_str());
        if (probe.maxTextureSize > 0)
            a->caps.MaxTextureWidth = a->caps.MaxTextureHeight =
                DWORD(std::min(probe.maxTextureSize, 8192));
        a->caps.MaxTextureBlendStages = a->caps.MaxSimultaneousTextures =
            DWORD(std::clamp(probe.textureUnits, 1, 8));
        if (!probe.s3tc) {
            auto& f = a->textureFormats;
            f.erase(std::remove_if(f.begin(), f.end(), IsCompressedFormat), f.end());
        }
        // The stand-in programs take the game's shader files and the glow effect.
        a->caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
        a->caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
        a->caps.MaxVertexShaderConst = DWORD(
            std::clamp(probe.vertexUniformComponents / 4 - 8, 0, int(kMaxVertexShaderConstants)));
    }
    a->renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                              D3DFMT_A1R5G5B5};
    a->depthFormats = {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32};
    a->videoMemory = 256ull << 20;
    return ok;
}

}  // namespace

size_t GlStatesReplayed() {
    return g_statesReplayed;
}

void HoldGlReplays(bool hold) {
    g_holdReplays = hold;
}

// Video stays open from the adapter query to the device: shutting it down between the two
// made SDL reconnect to the display at once, which a loaded X server may refuse.
IDirect3D9* CreateGlDirect3D() {
    auto video = std::make_shared<window::SdlVideoHold>();
    if (!video->held())
        return nullptr;
    AdapterDesc adapter;
    if (!DescribeAdapter(&adapter))
        return nullptr;
    PrepareFromStateFile();
    return MakeSystemObject({adapter}, &MakeGlBackend, nullptr, false, {}, std::move(video));
}

}  // namespace platform::gfx
