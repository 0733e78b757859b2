/*
 * Plays a scripted movie on a clock of whole seconds. Messages drive it: an update moves actors,
 * camera, music and clock, or tries the automatic start when nothing plays, while a draw paints
 * the actors, then the bars, then the dialog line. Lines and music cues wait in lists, each with a
 * current index in MovieValues, and fire when currentSecond equals their start second.
 * CreateResources has to run separately, since without the font no dialog text is drawn. Stop and
 * Reset return the lists, indices and flags to the idle state.
 */
#include "windows/status/quests/movie/CQuestPlay.h"

#include <cstdio>
#include <cstring>

#include "app/Startup.h"
#include "app/TRfont.h"
#include "core/Texture.h"
#include "framework/ObjectMessage.h"
#include "model/D3DModel.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/InterfaceTexture.h"
#include "windows/status/quests/movie/MovieServices.h"

namespace gfx = platform::gfx;

namespace {

// Set by the constructor and cleared by the destructor only while it still points to that object,
// so destroying an older player does not unhook a newer one.
CQuestPlay* g_instance = nullptr;

constexpr int kPixelsPerCharacter = 20;
constexpr float kTopBarDivisor = 7.7f;
constexpr float kBottomBarDivisor = 1.27f;
constexpr float kLineDivisor = 1.25f;
constexpr uint32_t kNoClip = 0x100;
constexpr size_t kScenarioPathSize = 256;

// The dialog face in the system code page (a fixed-pitch Gulim); the font layer maps it.
constexpr const char kDialogFace[] = "\xB1\xBC\xB8\xB2\xC3\xBC";
constexpr int kDialogFontHeight = 20;
constexpr int kDialogFontWeight = 700;

}  // namespace

// "레벨8 무비_Final.txt" in the system code page.
const char kFixedScenarioName[] = "\xB7\xB9\xBA\xA7" "8 \xB9\xAB\xBA\xF1_Final.txt";

// These values outlive any player object, so Reset and Stop must set the line and cue indices back
// themselves.
MovieProcessValues& MovieValues() {
    static MovieProcessValues values;
    return values;
}

void CurtainBar(int bar, int width, int height, CurtainVertex out[4]) {
    // The half-pixel shift lines texels up with pixels for pre-transformed vertices in Direct3D 9.
    // For 1024 x 768 the top bar runs from -0.5 to about 99.2 and the bottom bar from about 604.2
    // to 767.5.
    const float w = static_cast<float>(width) - 0.5f;
    const float h = static_cast<float>(height);
    // Each bar: its lower edge's left, upper left, lower right, upper right.
    const float lower = bar == 0 ? h / kTopBarDivisor - 0.5f : h - 0.5f;
    const float upper = bar == 0 ? -0.5f : h / kBottomBarDivisor - 0.5f;
    out[0] = {-0.5f, lower, 0, 1, 0, 0, 1};
    out[1] = {-0.5f, upper, 0, 1, 0, 0, 0};
    out[2] = {w, lower, 0, 1, 0, 1, 1};
    out[3] = {w, upper, 0, 1, 0, 1, 0};
}

int CountLineCharacters(const char* text) {
    int count = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        if (*p < 0x80) {
            ++count;
            ++p;
        } else if (*p != 0xFF && p[1] != 0 && p[1] != 0xFF) {
            ++count;
            // The test above found p[1] nonzero, so stepping over both bytes cannot jump past the
            // terminator.
            p += 2;
        } else {
            // 0xFF, a lead byte before 0xFF, or a lead byte at the very end: passed over.
            ++p;
        }
    }
    return count;
}

CQuestPlay* CQuestPlay::Instance() {
    return g_instance;
}

CQuestPlay::CQuestPlay() : OBJECT() {
    g_instance = this;
    classId = ObjectClassId::kQuestPlay;
    SetLayer(kQuestPlayLayer);
    Reset();
}

CQuestPlay::~CQuestPlay() {
    // The font was created from the face, so it goes first.
    font_.reset();
    fontFace_.reset();
    curtain_ = nullptr;  // the pool keeps its pictures
    // Must come before ClearLists, which drops the actors without deleting their models.
    ReleaseActors();
    ClearLists();
    if (g_instance == this)
        g_instance = nullptr;
}

intptr_t CQuestPlay::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kDraw:
            Draw();
            break;
        case ObjectMessageKind::kUpdate:
            Update();
            break;
        case kMsgQuestPlayLoad:
            // The parameter carries a pointer, so the path must stay valid during the call. The
            // load result is not passed on: OnMessage answers 1 either way.
            LoadScenario(reinterpret_cast<const char*>(param));
            break;
        case kMsgQuestPlayStop:
            Stop();
            break;
        default:
            OBJECT::OnMessage(kind, param, extra);
            break;
    }
    return 1;
}

int CQuestPlay::CreateResources() {
    gfx::IDirect3DDevice9* device = GetMovieServices()->Device();
    // Each resource is made only while it is missing, so a repeated call is harmless to what
    // exists and tries again for what failed.
    if (!font_) {
        platform::font::FontDesc desc;
        desc.height = kDialogFontHeight;
        desc.weight = kDialogFontWeight;
        desc.italic = false;
        desc.charset = platform::font::DEFAULT_CHARSET;
        desc.faceName = kDialogFace;
        fontFace_ = platform::font::CreateFont(desc);
        font_ = std::make_unique<TRfont>();
        if (!fontFace_ || !font_->Create(fontFace_.get(), device)) {
            // Both are dropped together, so a non-null font_ means a usable font, which is what
            // Draw and DrawLines test.
            font_.reset();
            fontFace_.reset();
        }
    }
    if (!curtain_) {
        char path[kScenarioPathSize];
        std::snprintf(path, sizeof path, "%s\\datas\\scriptor\\curtain.bmp", InstallRoot());
        curtain_ = LoadInterfaceTexture(path, true);
    }
    return 0;
}

void CQuestPlay::ReleaseActors() {
    MovieServices* services = GetMovieServices();
    for (auto& actor : actors) {
        // The actor holds a bare pointer to its model, so clearing the vector alone would leave
        // the model undeleted.
        if (actor && actor->model)
            services->DeleteModel(actor->model);
    }
    actors.clear();
}

void CQuestPlay::ClearLists() {
    actors.clear();
    cameraKeys.clear();
    lines.clear();
    eventSeconds.clear();
    musicCues.clear();
}

void CQuestPlay::Reset() {
    ReleaseActors();
    ClearLists();
    totalTime = currentSecond = eventIndex = keyIndex = startedCount = 0;
    MovieValues().lineIndex = 0;
    MovieValues().cueIndex = 0;
    cameraMode = 2;
    mapRect[0] = 115;
    mapRect[1] = 9;
    mapRect[2] = 118;
    mapRect[3] = 11;
    playing = newKey = lineShowing = 0;
}

void CQuestPlay::Stop() {
    ReleaseActors();
    ClearLists();
    totalTime = currentSecond = eventIndex = keyIndex = 0;
    cameraMode = 2;
    startedCount = 0;
    // The gate closes again: a finished movie does not start the fixed scenario at the next
    // update, and a missing fixed file is not looked for every frame.
    mapRect[0] = 115;
    mapRect[1] = 9;
    mapRect[2] = 118;
    mapRect[3] = 11;
    MovieValues().lineIndex = 0;
    MovieValues().cueIndex = 0;
    playing = newKey = lineShowing = 0;
}

void CQuestPlay::Update() {
    MovieServices* services = GetMovieServices();
    // Clearing the count lifts the block on a further automatic start; the map gate in
    // TryAutoStart still applies.
    if (services->ClearKeyDown())
        startedCount = 0;
    if (playing) {
        UpdateActors();
        AdvanceCameraKey();
        // This may call Stop, so the steps after it can run on empty lists. UpdateMusic then
        // returns at once, as cue index 0 is not below a size of 0.
        CheckEnd();
        UpdateCamera(cameraMode);
        UpdateMusic();
        TickClock();
    } else {
        TryAutoStart();
    }
}

void CQuestPlay::CheckEnd() {
    // Equality is enough because TickClock adds at most one second per update and this test runs
    // before each tick. A total time of 0 ends the movie at its first update.
    if (currentSecond == totalTime)
        Stop();
}

void CQuestPlay::TickClock() {
    MovieProcessValues& v = MovieValues();
    const double t = GetMovieServices()->NowSeconds();
    // A long stall counts as one second: with the last tick at 10.0, a call at 12.5 adds 1 and
    // restarts from 12.5. No second is skipped, which the equality tests on start seconds rely on.
    if (t - v.lastTick > 1.0) {
        v.lastTick = t;
        ++currentSecond;
    }
}

void CQuestPlay::TryAutoStart() {
    if (playing || startedCount > 0)
        return;
    OBJECT* player = GetMovieServices()->LocalPlayerObject();
    if (player == nullptr)
        return;
    player->OnMessage(kMsgCharacterModel, 0, 0);
    // Tests whether the point (0, 0) lies in mapRect, edges included. With the idle values 115, 9,
    // 118, 11 the first comparison, 115 <= 0, fails and the gate stays shut.
    if (!(mapRect[0] <= 0 && mapRect[2] >= 0 && mapRect[1] <= 0 && mapRect[3] >= 0))
        return;
    char path[kScenarioPathSize];
    std::snprintf(path, sizeof path, "%s\\datas\\scriptor\\%s", InstallRoot(),
                  kFixedScenarioName);
    // Only a successful load raises the count, which then blocks this path until Stop, Reset or
    // the clear key zeroes it.
    if (LoadScenario(path))
        ++startedCount;
    else
        playing = 0;
}

void CQuestPlay::Draw() {
    if (!playing)
        return;
    // The dialog font's cache ages once a frame: a line not drawn for two frames goes.
    if (font_)
        font_->FlushCache();
    MovieServices* services = GetMovieServices();
    // In the final second the actors are left out, while the bars and the line are still drawn.
    if (currentSecond != totalTime) {
        for (const auto& actor : actors) {
            if (actor->model && actor->appearanceSecond <= currentSecond)
                services->DrawModel(actor->model);
        }
    }
    gfx::IDirect3DDevice9* d = services->Device();
    if (d == nullptr)
        return;
    // With depth testing off, the bars and the text cover the actors drawn before them, whatever
    // their depth.
    d->SetRenderState(gfx::D3DRS_ZENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    DrawCurtain();
    DrawLines();
    // Only the two depth states are put back here; blending, alpha test, lighting and shaders are
    // not restored by this method.
    d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
}

void CQuestPlay::DrawCurtain() {
    MovieServices* services = GetMovieServices();
    gfx::IDirect3DDevice9* d = services->Device();
    if (d == nullptr)
        return;
    d->SetFVF(gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE | gfx::D3DFVF_TEX1);
    // The vertices' diffuse colour is 0, so the product is black whatever the curtain picture
    // holds, and also without a picture.
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    d->SetTexture(0, curtain_ ? curtain_->GetD3DTexture() : nullptr);
    const int w = services->ScreenWidth();
    const int h = services->ScreenHeight();
    for (int bar = 0; bar < 2; ++bar) {
        CurtainVertex v[4];
        CurtainBar(bar, w, h, v);
        // Four strip vertices make two triangles. The stride must match the vertex format set
        // above.
        d->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, v, sizeof(CurtainVertex));
    }
}

// Works as a small state machine: lineIndex names the current line and lineShowing tells whether
// it has started. A started line is drawn on every call until the next line's second arrives; the
// last one stays until the movie stops.
void CQuestPlay::DrawLines() {
    MovieProcessValues& values = MovieValues();
    if (lines.empty())
        return;
    if (!playing) {
        values.lineIndex = 0;
        lineShowing = 0;
        return;
    }
    if (values.lineIndex < 0 || values.lineIndex >= static_cast<int32_t>(lines.size()))
        return;
    MovieServices* services = GetMovieServices();
    MovieLine& e = lines[static_cast<size_t>(values.lineIndex)];
    // The flag makes the voice start once, although this second lasts for many frames.
    if (!lineShowing && currentSecond == e.startSecond) {
        lineShowing = 1;
        // Voices are found under the install root; the working directory stays the client's.
        char path[kScenarioPathSize + kMovieFileNameSize];
        std::snprintf(path, sizeof path, "%s\\datas\\Scriptor\\Sound\\%s", InstallRoot(),
                      e.voice);
        services->PlayVoice(path);
    }
    if (lineShowing && font_) {
        const int w = services->ScreenWidth();
        const int h = services->ScreenHeight();
        // At a height of 768 this gives 614, a little below the bottom bar's upper edge at about
        // 604.
        const int y = static_cast<int>(static_cast<float>(h) / kLineDivisor);
        // Centres by an estimated width of 20 pixels per character: ten characters on a 1024 wide
        // screen start at 512 - 100 = 412.
        const int x = w / 2 - (CountLineCharacters(e.text) * kPixelsPerCharacter) / 2;
        // Not clipped: the text runs from (x, y) to wherever it ends, the screen cutting it.
        gfx::RECT rect{x, y, w, h};
        font_->DrawText(e.text, static_cast<int>(std::strlen(e.text)), &rect, kNoClip, e.colour);
    }
    const size_t next = static_cast<size_t>(values.lineIndex) + 1;
    // With lines at seconds 3 and 7, the first is drawn a last time in the first frame of second
    // 7; the next call, still in that second, starts the other.
    if (next < lines.size() && currentSecond == lines[next].startSecond) {
        ++values.lineIndex;
        lineShowing = 0;
    }
}

void CQuestPlay::UpdateMusic() {
    MovieProcessValues& values = MovieValues();
    // Also covers an empty list and the state after the last cue.
    if (values.cueIndex < 0 || values.cueIndex >= static_cast<int32_t>(musicCues.size()))
        return;
    MovieMusicCue& c = musicCues[static_cast<size_t>(values.cueIndex)];
    // Only the current cue is compared, so the cues must be in order of start second: one whose
    // second has already passed would hold back those after it. Two cues of the same second play
    // on successive updates.
    if (currentSecond == c.startSecond)
        c.pending = 1;
    if (c.pending) {
        char path[kScenarioPathSize + kMovieFileNameSize];
        std::snprintf(path, sizeof path, "%s\\datas\\music\\%s", InstallRoot(), c.name);
        GetMovieServices()->PlayMusic(path);
        c.pending = 0;
        ++values.cueIndex;
    }
}
