// One frame of 10,000 screen-space textured quads and 2,000 text strings, on the null and on
// the GL device: each quad its own DrawPrimitiveUP (as the interface draws them) or all sprite
// quads in one draw. Text is drawn as the game draws it on this device: each string rendered
// once by the font layer into a texture of its own (CP1258 bytes, Vietnamese among them), then
// one textured quad per string and frame. A second pair renders all 2,000 strings again every
// iteration (font layout, glyph drawing and the texture upload). The floor of each device is
// its frame with all sprite quads in one draw.
//
// The atlas pair draws the text as the interface now does: through the main text font, whose
// strings share atlas pages, one DrawText per string, for the 2,000 strings its cache holds. Its
// floor is a raw-GL frame of the same scene in the same process: the sprite quads from one buffer
// in one draw, the text quads from one atlas texture in one draw, nothing else; both textures
// sampled at the nearest texel, as the device samples by default. The null device's bookkeeping is measured against
// a null frame that issues the same draws without any state setter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>

#include "BenchRatio.h"
#include "app/TRfont.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"

using namespace platform::gfx;
namespace font = platform::font;

namespace {

constexpr int kQuads = 10000;
constexpr int kStrings = 2000;
constexpr int kCachedStrings = kStrings;  // the text cache holds a frame of them
constexpr UINT kTextWidth = 128, kTextHeight = 16;
constexpr UINT kWidth = 800, kHeight = 600;

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};

// The scene's strings (CP1258 bytes, Vietnamese among them).
std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (int i = 0; i < kStrings; ++i) {
        char text[64];
        if (i % 2) {
            std::snprintf(text, sizeof text, "Ti\xEA\xECng Vi\xEA\xF2t %d", i);
        } else {
            std::snprintf(text, sizeof text, "Player %d: 1,234 gold", i);
        }
        texts.push_back(text);
    }
    return texts;
}

// The same face on every device and in the raw-GL floor, so that only the drawing differs.
std::unique_ptr<font::Font> SceneFace() {
    font::FontDesc desc;
    desc.height = -12;
    std::unique_ptr<font::Font> face = font::CreateFreeTypeFont(desc);
    return face ? std::move(face) : font::CreateHeadlessFont(desc);
}

struct Scene {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DTexture9* tex = nullptr;
    std::vector<Vertex> strips;  // 4 per quad
    std::vector<Vertex> list;    // 6 per quad
    std::unique_ptr<font::Font> face;
    std::vector<std::string> texts;
    std::vector<IDirect3DTexture9*> textTextures;
    std::vector<Vertex> textQuads;  // 4 per string
    std::unique_ptr<TRfont> textFont;

    // Renders one string through the font layer and copies it into its texture.
    void RenderString(size_t i) {
        image::Image img = image::Image::Create(image::Format::A8R8G8B8, kTextWidth, kTextHeight);
        font::Rect r{0, 0, int(kTextWidth), int(kTextHeight)};
        font::DrawText(*face, texts[i], &r, font::DT_SINGLELINE | font::DT_NOPREFIX, &img,
                       0xFFFFFFFF);
        D3DLOCKED_RECT lr{};
        if (textTextures[i]->LockRect(0, &lr, nullptr, 0) != D3D_OK)
            return;
        const std::vector<uint8_t>& bits = img.Surface(0, 0);
        for (UINT y = 0; y < kTextHeight; ++y) {
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                        bits.data() + size_t(y) * kTextWidth * 4, kTextWidth * 4);
        }
        textTextures[i]->UnlockRect(0);
    }

    bool Open(bool gl) {
        d3d = gl ? CreateGlDirect3D() : CreateNullDirect3D([] {
            NullConfig c = DefaultNullConfig();
            c.logging = false;
            return c;
        }());
        if (!d3d)
            return false;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_COPY;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (Failed(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev)))
            return false;
        dev->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr);
        D3DLOCKED_RECT lr{};
        tex->LockRect(0, &lr, nullptr, 0);
        std::memset(lr.pBits, 0xC0, 32 * 32 * 4);
        tex->UnlockRect(0);
        for (int i = 0; i < kQuads; ++i) {
            float x = float((i * 7) % (kWidth - 16)), y = float((i * 13) % (kHeight - 16));
            Vertex a{x - 0.5f, y - 0.5f, 0, 1, 0xFFFFFFFF, 0, 0};
            Vertex b{x + 15.5f, y - 0.5f, 0, 1, 0xFFFFFFFF, 1, 0};
            Vertex c{x - 0.5f, y + 15.5f, 0, 1, 0xFFFFFFFF, 0, 1};
            Vertex d{x + 15.5f, y + 15.5f, 0, 1, 0xFFFFFFFF, 1, 1};
            strips.insert(strips.end(), {a, b, c, d});
            list.insert(list.end(), {a, b, c, c, b, d});
        }
        face = SceneFace();
        texts = Texts();
        for (int i = 0; i < kStrings; ++i) {
            IDirect3DTexture9* t = nullptr;
            if (dev->CreateTexture(kTextWidth, kTextHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                   &t, nullptr) != D3D_OK) {
                return false;
            }
            textTextures.push_back(t);
            RenderString(size_t(i));
            float x = float((i * 37) % (kWidth - kTextWidth)), y = float((i * 11) % (kHeight - 16));
            const float w = float(kTextWidth), h = float(kTextHeight);
            textQuads.insert(textQuads.end(),
                             {{x - 0.5f, y - 0.5f, 0, 1, 0xFFFFFF00, 0, 0},
                              {x + w - 0.5f, y - 0.5f, 0, 1, 0xFFFFFF00, 1, 0},
                              {x - 0.5f, y + h - 0.5f, 0, 1, 0xFFFFFF00, 0, 1},
                              {x + w - 0.5f, y + h - 0.5f, 0, 1, 0xFFFFFF00, 1, 1}});
        }
        return true;
    }

    // Sprites in one draw, then every string through the main text font (atlas pages), each
    // its own DrawText as the interface issues them.
    void AtlasFrame() {
        if (!textFont) {
            textFont = std::make_unique<TRfont>();
            textFont->Create(face.get(), dev);
        }
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0);
        dev->BeginScene();
        dev->SetRenderState(D3DRS_LIGHTING, 0);
        dev->SetRenderState(D3DRS_ZENABLE, 0);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        dev->SetTexture(0, tex);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kQuads * 2, list.data(), sizeof(Vertex));
        for (int i = 0; i < kCachedStrings; ++i) {
            const Vertex& at = textQuads[size_t(i) * 4];
            RECT r{int32_t(at.x + 0.5f), int32_t(at.y + 0.5f), int32_t(at.x + 0.5f) + int32_t(kTextWidth),
                   int32_t(at.y + 0.5f) + int32_t(kTextHeight)};
            const std::string& t = texts[size_t(i)];
            textFont->DrawText(t.c_str(), int(t.size()), &r, 0, 0xFFFFFF00);
        }
        textFont->FlushCache();
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }

    // The same draws as the batched frame with no state setter between them: what the null
    // device's bookkeeping of draws alone costs. The vertex format and a texture are set once at
    // the frame's start, so that the draws are accepted and submitted as the frame's are (a
    // draw without a vertex format is turned away at its first check and would measure nothing
    // of a draw).
    void DrawsOnlyFrame() {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0);
        dev->BeginScene();
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        dev->SetTexture(0, tex);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kQuads * 2, list.data(), sizeof(Vertex));
        for (int i = 0; i < kStrings; ++i)
            dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &textQuads[size_t(i) * 4], sizeof(Vertex));
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }

    void RenderAllStrings() {
        for (size_t i = 0; i < texts.size(); ++i)
            RenderString(i);
    }

    void Frame(bool batched) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0);
        dev->BeginScene();
        dev->SetRenderState(D3DRS_LIGHTING, 0);
        dev->SetRenderState(D3DRS_ZENABLE, 0);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        if (batched) {
            dev->SetTexture(0, tex);
            dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kQuads * 2, list.data(), sizeof(Vertex));
        } else {
            for (int i = 0; i < kQuads; ++i) {
                dev->SetTexture(0, tex);
                dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &strips[size_t(i) * 4],
                                     sizeof(Vertex));
            }
        }
        // Text: one quad per string, its texture's colour modulated by the diffuse.
        for (int i = 0; i < kStrings; ++i) {
            dev->SetTexture(0, textTextures[size_t(i)]);
            dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &textQuads[size_t(i) * 4], sizeof(Vertex));
        }
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }

    ~Scene() {
        textFont.reset();
        if (dev)
            dev->SetTexture(0, nullptr);
        if (tex)
            tex->Release();
        for (auto* t : textTextures)
            t->Release();
        if (dev)
            dev->Release();
        if (d3d)
            d3d->Release();
    }
};

void Run(benchmark::State& state, bool gl, bool batched) {
    Scene scene;
    if (!scene.Open(gl)) {
        state.SkipWithError("device not available (the GL run needs a display)");
        return;
    }
    for (auto _ : state)
        scene.Frame(batched);
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["quads"] = kQuads;
    state.counters["strings"] = kStrings;
}

void RunText(benchmark::State& state, bool gl) {
    Scene scene;
    if (!scene.Open(gl)) {
        state.SkipWithError("device not available (the GL run needs a display)");
        return;
    }
    for (auto _ : state) {
        scene.RenderAllStrings();
        scene.Frame(true);
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["strings"] = kStrings;
}

// The raw-GL floor: a window and context of its own, the scene's sprite quads in one buffer and
// one draw, the cached strings' quads from one 1024 x 2048 atlas in a second buffer and draw.
struct RawGlScene {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint buffers[2] = {};
    GLuint textures[2] = {};
    GLsizei spriteVertices = 0, textVertices = 0;
    bool video = false;

    struct V {
        float x, y, u, v;
        uint32_t colour;
    };

    static void Quad(std::vector<V>& out, float x, float y, float w, float h, float u0, float v0,
                     float u1, float v1, uint32_t abgr) {
        const V a{x, y, u0, v0, abgr}, b{x + w, y, u1, v0, abgr}, c{x, y + h, u0, v1, abgr},
            d{x + w, y + h, u1, v1, abgr};
        out.insert(out.end(), {a, b, c, c, b, d});
    }

    bool Open() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        video = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        window = SDL_CreateWindow("", 0, 0, int(kWidth), int(kHeight),
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || !(context = SDL_GL_CreateContext(window)))
            return false;
        SDL_GL_MakeCurrent(window, context);
        SDL_GL_SetSwapInterval(0);
        glGenTextures(2, textures);
        std::vector<uint32_t> sprite(32 * 32, 0xC0C0C0C0u);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     sprite.data());
        constexpr int kAtlas = 1024, kAtlasRows = 4096;  // 8 strings per row, 256 rows
        // The strings rendered by the same face, opaque white on transparent as the text cache
        // holds them.
        const std::unique_ptr<font::Font> face = SceneFace();
        const std::vector<std::string> texts = Texts();
        const int perRow = kAtlas / int(kTextWidth);
        std::vector<uint32_t> atlas(size_t(kAtlas) * kAtlasRows, 0);
        for (int i = 0; i < kCachedStrings; ++i) {
            image::Image img = image::Image::Create(image::Format::A8, kTextWidth, kTextHeight);
            font::Rect r{0, 0, int(kTextWidth), int(kTextHeight)};
            font::DrawText(*face, texts[size_t(i)], &r, 0, &img, 0xFFFFFFFF);
            const std::vector<uint8_t>& cover = img.Surface(0, 0);
            const size_t x0 = size_t(i % perRow) * kTextWidth, y0 = size_t(i / perRow) * kTextHeight;
            for (size_t y = 0; y < kTextHeight; ++y)
                for (size_t x = 0; x < kTextWidth; ++x)
                    atlas[(y0 + y) * kAtlas + x0 + x] = cover[y * kTextWidth + x] ? 0xFFFFFFFFu : 0;
        }
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlas, kAtlasRows, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     atlas.data());
        std::vector<V> sprites, text;
        for (int i = 0; i < kQuads; ++i)
            Quad(sprites, float((i * 7) % (kWidth - 16)), float((i * 13) % (kHeight - 16)), 16,
                 16, 0, 0, 1, 1, 0xFFFFFFFFu);
        // The atlas frame's text quads: the strings the text cache holds, each as wide as the
        // face measures it and one texture row of 16 texels high, at the same places.
        for (int i = 0; i < kCachedStrings; ++i) {
            const float w = float(font::GetTextExtentPoint32(*face, texts[size_t(i)]).cx);
            const float u0 = float((i % perRow) * int(kTextWidth)) / kAtlas;
            const float v0 = float((i / perRow) * int(kTextHeight)) / kAtlasRows;
            Quad(text, float((i * 37) % (kWidth - kTextWidth)), float((i * 11) % (kHeight - 16)),
                 w, float(kTextHeight), u0, v0, u0 + w / kAtlas, v0 + float(kTextHeight) / kAtlasRows,
                 0xFF00FFFFu);
        }
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sprites.size() * sizeof(V)), sprites.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(text.size() * sizeof(V)), text.data(),
                     GL_STATIC_DRAW);
        spriteVertices = GLsizei(sprites.size());
        textVertices = GLsizei(text.size());
        return glGetError() == GL_NO_ERROR;
    }

    void Draw(GLuint buffer, GLuint texture, GLsizei vertices) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBindTexture(GL_TEXTURE_2D, texture);
        glVertexPointer(2, GL_FLOAT, sizeof(V), reinterpret_cast<void*>(offsetof(V, x)));
        glTexCoordPointer(2, GL_FLOAT, sizeof(V), reinterpret_cast<void*>(offsetof(V, u)));
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(V), reinterpret_cast<void*>(offsetof(V, colour)));
        glDrawArrays(GL_TRIANGLES, 0, vertices);
    }

    void Frame() {
        glViewport(0, 0, GLsizei(kWidth), GLsizei(kHeight));
        glClearColor(0.125f, 0.125f, 0.125f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWidth, kHeight, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_ALPHA_TEST);  // as the sprite draws: transparent texels are not blended
        glAlphaFunc(GL_GREATER, 0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        Draw(buffers[0], textures[0], spriteVertices);
        Draw(buffers[1], textures[1], textVertices);
        SDL_GL_SwapWindow(window);
    }

    ~RawGlScene() {
        if (context) {
            glDeleteBuffers(2, buffers);
            glDeleteTextures(2, textures);
            SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(context);
        }
        if (window)
            SDL_DestroyWindow(window);
        if (video)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

void BM_RawGlFrame_AtlasFloor(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    RawGlScene scene;
    if (!display || !*display || !scene.Open()) {
        state.SkipWithError("no GL display");
        return;
    }
    for (auto _ : state)
        scene.Frame();
}

void RunAtlas(benchmark::State& state, bool gl) {
    Scene scene;
    if (!scene.Open(gl)) {
        state.SkipWithError("device not available (the GL run needs a display)");
        return;
    }
    scene.AtlasFrame();  // the strings are rendered into the pages once, before the timing
    for (auto _ : state)
        scene.AtlasFrame();
    state.counters["strings"] = kStrings;
}

void BM_GlFrame_AtlasText(benchmark::State& s) {
    RunAtlas(s, true);
}
void BM_NullFrame_AtlasText(benchmark::State& s) {
    RunAtlas(s, false);
}
void BM_NullFrame_DrawsOnly(benchmark::State& state) {
    Scene scene;
    if (!scene.Open(false)) {
        state.SkipWithError("device not available");
        return;
    }
    for (auto _ : state)
        scene.DrawsOnlyFrame();
}

// Single state setters on the null device, 1,000 calls per iteration, values alternating so
// that every call changes the state: what each call of a frame's state changes costs.
constexpr int kSetterCalls = 1000;
template <class Call>
void RunSetter(benchmark::State& state, Call call) {
    Scene scene;
    if (!scene.Open(false)) {
        state.SkipWithError("device not available");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kSetterCalls; ++i)
            call(scene, i);
    }
    state.SetItemsProcessed(state.iterations() * kSetterCalls);
}
void BM_NullSetter_RenderState(benchmark::State& s) {
    RunSetter(s, [](Scene& sc, int i) { sc.dev->SetRenderState(D3DRS_ZENABLE, DWORD(i & 1)); });
}
void BM_NullSetter_TextureStageState(benchmark::State& s) {
    RunSetter(s, [](Scene& sc, int i) {
        sc.dev->SetTextureStageState(0, D3DTSS_COLOROP, i & 1 ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
    });
}
void BM_NullSetter_VertexShaderConstantF(benchmark::State& s) {
    const float c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    RunSetter(s, [&c](Scene& sc, int i) { sc.dev->SetVertexShaderConstantF(UINT(i & 63), c, 2); });
}
void BM_NullSetter_Texture(benchmark::State& s) {
    RunSetter(s, [](Scene& sc, int i) { sc.dev->SetTexture(0, sc.textTextures[size_t(i)]); });
}

void BM_NullFrame_QuadPerDraw(benchmark::State& s) {
    Run(s, false, false);
}
void BM_NullFrame_OneDraw(benchmark::State& s) {
    Run(s, false, true);
}
void BM_GlFrame_QuadPerDraw(benchmark::State& s) {
    Run(s, true, false);
}
void BM_GlFrame_OneDraw(benchmark::State& s) {
    Run(s, true, true);
}
void BM_NullFrame_TextRenderedEveryFrame(benchmark::State& s) {
    RunText(s, false);
}
void BM_GlFrame_TextRenderedEveryFrame(benchmark::State& s) {
    RunText(s, true);
}

}  // namespace

BENCHMARK(BM_NullFrame_QuadPerDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NullFrame_OneDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlFrame_QuadPerDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlFrame_OneDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NullFrame_TextRenderedEveryFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlFrame_TextRenderedEveryFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NullFrame_AtlasText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NullFrame_DrawsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NullSetter_RenderState);
BENCHMARK(BM_NullSetter_TextureStageState);
BENCHMARK(BM_NullSetter_VertexShaderConstantF);
BENCHMARK(BM_NullSetter_Texture);
BENCHMARK(BM_GlFrame_AtlasText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawGlFrame_AtlasFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // A setter's call against one draw of the null frame's floor (its 2,001 draws per frame).
    const auto perDraw = [](const char* setter) {
        bench::Ratio r{setter, "BM_NullFrame_DrawsOnly", 0};
        r.figureItems = kSetterCalls;
        r.floorItems = kStrings + 1;
        return r;
    };
    return bench::RunWithRatios(
        argc, argv,
        {perDraw("BM_NullSetter_RenderState"), perDraw("BM_NullSetter_TextureStageState"),
         perDraw("BM_NullSetter_VertexShaderConstantF"), perDraw("BM_NullSetter_Texture"),
         {"BM_NullFrame_QuadPerDraw", "BM_NullFrame_OneDraw", 0},
         {"BM_NullFrame_TextRenderedEveryFrame", "BM_NullFrame_OneDraw", 0},
         {"BM_GlFrame_QuadPerDraw/real_time", "BM_GlFrame_OneDraw/real_time", 0},
         {"BM_GlFrame_TextRenderedEveryFrame/real_time", "BM_GlFrame_OneDraw/real_time", 0},
         {"BM_NullFrame_OneDraw", "BM_NullFrame_DrawsOnly", 1.3},
         {"BM_GlFrame_AtlasText/real_time", "BM_RawGlFrame_AtlasFloor/real_time", 1.5},
         {"BM_GlFrame_AtlasText/real_time", "BM_NullFrame_AtlasText", 0}});
}
