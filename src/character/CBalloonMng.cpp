/*
 * Builds speech balloons as textures, hands them to NPCs and times their showing. SpeakScheduled
 * finds the speaker for a schedule key and calls CreateBalloon, which picks a line, wraps it,
 * draws it into a texture and passes that to the deliver link; a failing step is logged with its
 * code and ends the attempt with 0. SpeakScheduled then sets the period that BalloonState::Tick
 * counts against. The speech tables must be loaded, the links filled and the engine device present
 * before a balloon can appear.
 */
#include "character/CBalloonMng.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "character/Pinokio.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/RenderToSurface.h"
#include "ui/InterfaceTexture.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "framework/LinkTables.h"

namespace gfx = platform::gfx;

namespace {

// The order is the style index that StyleOf returns and the first index of pieces_; a new style
// has to be added in all three places.
const char* const kPieceFormats[3] = {
    "..\\datas\\interface\\data\\BalloonPartNoraml_%02d.bmp",
    "..\\datas\\interface\\data\\BalloonPartThinking_%02d.bmp",
    "..\\datas\\interface\\data\\BalloonPartShouting_%02d.bmp",
};

// An unknown code falls back to the normal style, so the result is a valid first index into
// pieces_.
int StyleOf(int frameCode) {
    return frameCode == kBalloonThinkingCode ? 1 : frameCode == kBalloonShoutingCode ? 2 : 0;
}

// A piece's size: its picture's, or its surface's for a texture made without a picture.
gfx::D3DSURFACE_DESC SurfaceOf(rozu::cTexture* t) {
    gfx::D3DSURFACE_DESC d{};
    if (gfx::IDirect3DTexture9* tex = t ? t->Texture2D() : nullptr)
        tex->GetLevelDesc(0, &d);
    return d;
}
int TextureWidth(rozu::cTexture* t) {
    if (!t)
        return 0;
    return t->Info().width ? static_cast<int>(t->Info().width)
                           : static_cast<int>(SurfaceOf(t).Width);
}
int TextureHeight(rozu::cTexture* t) {
    if (!t)
        return 0;
    return t->Info().height ? static_cast<int>(t->Info().height)
                            : static_cast<int>(SurfaceOf(t).Height);
}

// The result points at the player's own name and is not a copy, so use it at once and don't keep
// it.
const char* LocalPlayerName() {
    LocalPlayerLink* lp = LocalPlayer();
    auto* p = lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
    return p ? p->m_name : nullptr;
}

}  // namespace

// Built on the first call, so code that runs during static initialisation can already fill the
// links.
BalloonNpcLinks& BalloonNpcs() {
    static BalloonNpcLinks links;
    return links;
}

uint32_t& BalloonRandomSeed() {
    static uint32_t seed = 0;
    return seed;
}

// --- BalloonState ---------------------------------------------------------------------------

void BalloonState::Init() {
    // SetActive stamps lastToggle with the current time, so it has to run before the lines that
    // clear it. With lastToggle at 0, the first Tick shows the balloon at once if the tick count
    // is already above the period.
    SetActive(1);
    lastToggle = 0;
    showTime = 0;
    visible = 0;
    period = kBalloonDefaultPeriodMs;
    active = 1;
}

// Both directions hide the balloon; switching on starts a full period from now. Tick does not read
// active: a period of 0 is what silences it.
void BalloonState::SetActive(int32_t a) {
    active = a;
    visible = 0;
    lastToggle = a ? platform::base::GetTickCount() : 0;
}

// Hiding leaves lastToggle alone, so the period runs from one show to the next. With period 90000
// and showTime 5000, a balloon shown at 100000 hides just after 105000 and shows again just after
// 190000. The unsigned subtraction stays right when the tick count wraps to 0.
int BalloonState::Tick() {
    if (period == 0)
        return 0;
    const uint32_t now = platform::base::GetTickCount();
    if (now - lastToggle > period) {
        lastToggle = now;
        visible = visible ? 0 : 1;
        if (visible)
            return kBalloonShow;
    }
    if (visible && now - lastToggle > showTime) {
        visible = 0;
        return kBalloonHide;
    }
    return 0;
}

// --- helpers --------------------------------------------------------------------------------

const char* BalloonErrorText(int code) {
    switch (code) {
        case BalloonError::kWrongIndex:
            return "[ Balloon Alarm ] Input Wrong index value !!!";
        case BalloonError::kNoMessage:
            return "[ Balloon Alarm ] Failed Create SpeechMsgT !!!";
        case BalloonError::kNoWordBalloon:
            return "[ Balloon Alarm ] Failed Create WordBalloonT !!!";
        case BalloonError::kNoTexture:
            return "[ Balloon Alarm ] Failed Create Balloon Texture !!!";
        case BalloonError::kNotDelivered:
            return "[ Balloon Alarm ] Don't Delivery Balloon Data to object!!!";
        default:
            return "";
    }
}

void ReportBalloonError(int code) {
    LogLine("[errorCode : %d] %s ", code, BalloonErrorText(code));
}

WordBalloonT WrapBalloonText(const char* text) {
    WordBalloonT b;
    if (!text)
        return b;
    // Bars count towards the 64 bytes too, so a text with bars can show fewer than 64 letters.
    const size_t n = std::min<size_t>(std::strlen(text), kBalloonInputBytes);
    int line = 0, col = 0;

    for (size_t i = 0; i < n && line < kBalloonLines; ++i) {
        const char c = text[i];
        if (c == '|') {
            ++line;
            col = 0;

            continue;
        }
        // The line breaks only when a 17th letter arrives, not after the 16th. A bar right behind
        // 16 letters therefore starts one new line and leaves no blank one. The zeroed 128-byte
        // lines keep the text terminated.
        if (col == kBalloonLineBytes) {
            ++line;
            col = 0;
            if (line >= kBalloonLines)
                break;
        }
        b.lines[line][col++] = c;

    }

    // Counts up to the last line with text, so blank lines in between keep their place: "Hi||Bye"
    // gives 3. A text of bars alone gives 0, which CreateBalloon refuses.
    int count = 0;
    for (int i = 0; i < kBalloonLines; ++i)
        if (b.lines[i][0])
            count = i + 1;
    b.lineCount = count;
    return b;
}

uint32_t BalloonTint(int32_t tintKind) {
    switch (tintKind) {
        case 1:
            return 0xFFF5DC71u;
        case 2:
            return 0xFFF0807Bu;
        case 3:
            return 0xFFB4F0FAu;
        default:
            return 0xFFFFFFFFu;
    }
}

int32_t BalloonFrameCode(int32_t frameKind) {
    return frameKind == 2 ? kBalloonThinkingCode
                          : frameKind == 3 ? kBalloonShoutingCode : kBalloonFrameCode;
}

// out is emptied before text is read, so the two must not be the same buffer. It ends up
// terminated in every case, and empty when the result is false.
bool FormatSpeechText(const char* text, const char* name, char out[kSpeechTextSize]) {
    out[0] = 0;
    if (!name || !*name)
        return false;
    std::string s = text ? text : "";
    // Only the first "%s" is the name's place; any other '%' stays a plain letter.
    const size_t at = s.find("%s");
    if (at != std::string::npos)
        s.replace(at, 2, name);
    const size_t n = std::min<size_t>(s.size(), kSpeechTextSize - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
    return true;
}

void BalloonGrid(const WordBalloonT& b, const BalloonPieceSizes& s, int textWidth, int* columns,
                 int* rows) {
    // At least 1, so a missing centre picture with width 0 cannot cause a division by zero.
    const int unit = std::max(1, s.normalCentreWidth);
    // Rounds up so that a part column still gets a piece: 100 pixels of text over 16-pixel pieces
    // gives 115 / 16 = 7 columns.
    int c = (textWidth + unit - 1) / unit;
    c = std::clamp(c, 1, kBalloonMaxColumns);
    int bytes = 0;
    for (const auto& line : b.lines)
        bytes += static_cast<int>(strnlen(line, sizeof line));
    // Up to 16 bytes take one row and 17 take two, (17 + 15) / 16.
    int r = bytes < kBalloonLineBytes + 1 ? 1 : (bytes + kBalloonLineBytes - 1) / kBalloonLineBytes;
    // A bar can make more lines than the byte count says; every line gets its row.
    r = std::clamp(std::max(r, b.lineCount), 1, kBalloonLines);
    *columns = c;
    *rows = r;
}

// --- CBalloonMng ----------------------------------------------------------------------------

CBalloonMng::CBalloonMng() {
    // The file names count from 01 and the array from 0. Each picture is held until the destructor
    // releases it.
    for (int style = 0; style < 3; ++style)
        for (int i = 0; i < kBalloonPieces; ++i) {
            char path[160];
            std::snprintf(path, sizeof path, kPieceFormats[style], i + 1);
            pieces_[style][i] = UiShell().LoadInterfaceTexture(path, true);
        }
    LoadFile(kSpeechInfoFile);
}

CBalloonMng::~CBalloonMng() {
    for (auto& style : pieces_)
        for (rozu::cTexture*& t : style) {
            if (t)
                t->Release();
            t = nullptr;
        }
    scheduleMap_.clear();
}

// piece is the 1-based number from the file name. The result may be null and stays owned by the
// manager, so callers don't release it.
rozu::cTexture* CBalloonMng::Piece(int frameCode, int piece) const {
    if (piece < 1 || piece > kBalloonPieces)
        return nullptr;
    return pieces_[StyleOf(frameCode)][piece - 1];
}

void CBalloonMng::LoadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        LogLine("[Warning] Failed Load SpeechInfo.cfg");
        // Old tables are dropped too, so after a failed load no speaker is found and CreateBalloon
        // ends with kNoMessage.
        tables_ = SpeechTables{};
        scheduleMap_.clear();
        loadFailed_ = true;
        return;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                     std::istreambuf_iterator<char>());
    LoadTables(bytes.data(), bytes.size());
}

void CBalloonMng::LoadTables(const uint8_t* data, size_t size) {
    const SpeechInfoReadResult r = ReadSpeechInfo(data, size, tables_);
    loadFailed_ = !r.opened || r.countMissing;
    // The map holds copies of the records and has to be rebuilt with the tables. emplace keeps the
    // first record of a repeated key, and keys of 0 or less are left out.
    scheduleMap_.clear();
    // Every schedule read is entered, the last one too.
    for (const ScheduleRecord& s : tables_.schedules)
        if (s.key > 0)
            scheduleMap_.emplace(s.key, s);
}

// Speaker ids above 1000 skip the table and get the default of 7, even if a record exists for
// them.
int32_t CBalloonMng::GetDisplayValue(int32_t speakerId) const {
    if (speakerId > 1000)
        return kBalloonDefaultDisplayValue;
    for (const SpeakerRecord& s : tables_.speakers)
        if (s.speakerId == speakerId)
            return s.displayValue;
    return kBalloonDefaultDisplayValue;
}

// Picks one of the speaker's line slots and copies the record into out, so the tables stay
// unchanged when the name is put in. out may be partly filled when the result is false.
bool CBalloonMng::ChooseLine(int32_t speakerId, SpeechMsgT& out) {
    const char* name = LocalPlayerName();
    if (!name)
        return false;
    const SpeakerRecord* speaker = nullptr;
    for (const SpeakerRecord& s : tables_.speakers)
        if (s.speakerId == speakerId) {
            speaker = &s;
            break;
        }
    // An unknown speaker says nothing (rather than the empty line of an unused entry).
    if (!speaker)
        return false;
    uint32_t& seed = BalloonRandomSeed();
    // The seed is set afresh from the clock, so its earlier value has no effect on the choice, and
    // calls within the same tick pick the same slot.
    seed = platform::base::GetTickCount() * platform::base::GetTickCount();
    seed = seed * 1664527u + 1013904223u;
    const int32_t speechId = speaker->speechIds[seed % kSpeakerLines];
    const SpeechRecord* line = nullptr;
    for (const SpeechRecord& r : tables_.speeches)
        if (r.speechId == speechId) {
            line = &r;
            break;
        }
    // A slot holding 0 or less counts as no line, even if a record with that id exists.
    if (!line || speechId <= 0)
        return false;
    out.record = *line;
    out.frameCode = BalloonFrameCode(line->frameKind);
    // Reads from the table's text and writes to the copy, because FormatSpeechText empties its
    // output first.
    if (line->usesName == 1 && !FormatSpeechText(line->text, name, out.record.text))
        return false;
    return out.record.text[0] != 0;
}

// Returns 1 once the NPC has taken the balloon, else 0 with the reason logged. Object id 0 is
// accepted, speaker id 0 is not.
int CBalloonMng::CreateBalloon(int32_t objectId, int32_t speakerId) {
    if (speakerId <= 0 || objectId < 0) {
        ReportBalloonError(BalloonError::kWrongIndex);
        return 0;
    }
    SpeechMsgT msg;
    if (!ChooseLine(speakerId, msg)) {
        ReportBalloonError(BalloonError::kNoMessage);
        return 0;
    }
    WordBalloonT b = WrapBalloonText(msg.record.text);
    b.frameCode = msg.frameCode;
    b.tint = BalloonTint(msg.record.tintKind);
    if (b.lineCount == 0) {
        ReportBalloonError(BalloonError::kNoWordBalloon);
        return 0;
    }
    BalloonTexture t;
    if (!MakeTexture(b, t)) {
        ReportBalloonError(BalloonError::kNoTexture);
        return 0;
    }
    t.displayValue = GetDisplayValue(speakerId);
    const auto& deliver = BalloonNpcs().deliver;
    // Until deliver returns true the texture still belongs to this call, so a refused one is
    // released here; after that the NPC releases it.
    if (!deliver || !deliver(objectId, t)) {
        if (t.texture)
            t.texture->Release();
        ReportBalloonError(BalloonError::kNotDelivered);
        return 0;
    }
    return 1;
}

// Speaks now and sets when the NPC speaks next. The state may be null, in which case the balloon
// is still tried but no timing is set.
int CBalloonMng::SpeakScheduled(int32_t objectId, int32_t key) {
    const auto& stateOf = BalloonNpcs().state;
    BalloonState* state = stateOf ? stateOf(objectId) : nullptr;
    auto it = scheduleMap_.find(key);
    if (it == scheduleMap_.end()) {
        if (state)
            state->period = 0;  // no more automatic speech
        return 0;
    }
    const int ok = CreateBalloon(objectId, it->second.speakerId);
    if (state) {
        const int32_t s = it->second.intervalSeconds;
        // An interval of 5 becomes 5000 ms, and 0 or less the default of 90000. A failed balloon
        // sets 0, which makes Tick return early and stops the automatic speech.
        state->period = ok ? (s > 0 ? static_cast<uint32_t>(s) * 1000u : kBalloonDefaultPeriodMs)
                           : 0;
    }
    return ok;
}

// out is written only at the very end, so a false result leaves it untouched. On success the
// caller owns the texture.
bool CBalloonMng::MakeTexture(const WordBalloonT& b, BalloonTexture& out) {
    gfx::IDirect3DDevice9* d = rozu::EngineDevice();
    if (!d)
        return false;
    gfx::IDirect3DTexture9* texture = nullptr;
    // Direct3D allows render targets only in the default pool, so the usage and the pool have to
    // change together.
    if (gfx::Failed(d->CreateTexture(kBalloonTextureWidth, kBalloonTextureHeight, 1,
                                     gfx::D3DUSAGE_RENDERTARGET, gfx::D3DFMT_A8R8G8B8,
                                     gfx::D3DPOOL_DEFAULT, &texture, nullptr)) ||
        !texture) {
        DebugOutputPrintf("BALLOON - D3DXCreateTexture() 실패");
        LogLine("Failed Creation Balloon Texture!!");
        return false;
    }
    gfx::IDirect3DSurface9* surface = nullptr;
    gfx::ID3DXRenderToSurface* rts = nullptr;
    if (gfx::Failed(texture->GetSurfaceLevel(0, &surface)) || !surface ||
        gfx::Failed(gfx::D3DXCreateRenderToSurface(d, kBalloonTextureWidth, kBalloonTextureHeight,
                                                   gfx::D3DFMT_A8R8G8B8, 1, gfx::D3DFMT_D24S8,
                                                   &rts)) ||
        !rts) {
        DebugOutputPrintf("BALLOON - D3DXCreateRenderToSurface() 실패");
        LogLine("Failed Creation Balloon RenderToSurface!!");
        // The surface may exist although the second step failed, and it holds its own reference,
        // so both it and the texture are released.
        if (surface)
            surface->Release();
        texture->Release();
        return false;
    }

    BalloonPieceSizes s;
    for (int i = 1; i <= kBalloonPieces; ++i) {
        s.w[i] = TextureWidth(Piece(b.frameCode, i));
        s.h[i] = TextureHeight(Piece(b.frameCode, i));
    }
    // Index 4 is piece 05 of the normal style. BalloonGrid divides by its width for all styles.
    s.normalCentreWidth = TextureWidth(pieces_[0][4]);
    int textWidth = 0;
    for (const auto& line : b.lines) {
        int w = 0;
        MeasureUiText(line, static_cast<int>(strnlen(line, sizeof line)), &w, nullptr);
        // Adds the widths of all lines, so the column count follows the whole text and not its
        // longest line.
        textWidth += w;
    }
    int columns = 1, rows = 1;
    BalloonGrid(b, s, textWidth, &columns, &rows);

    rts->BeginScene(surface, nullptr);
    // Alpha 0 leaves everything outside the frame pieces see-through.
    d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, 0x00FFFFFFu, 0.0f, 0);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    // Returns the piece's width so that the caller can move x on. A missing piece draws nothing
    // and has width 0.
    auto piece = [&](int i, int x, int y) {
        if (rozu::cTexture* t = Piece(b.frameCode, i))
            UiDraw().Sprite(DrawableTexture(t), x, y, 0, 0, 0, 0, 1.0f, 1.0f, b.tint);
        return s.w[i];
    };
    int x = 0, y = 0;
    x += piece(1, x, y);
    for (int c = 0; c < columns; ++c)
        x += piece(2, x, y);
    piece(3, x, y);
    y = s.h[1];
    for (int r = 0; r < rows; ++r) {
        x = 0;
        x += piece(4, x, y);
        for (int c = 0; c < columns; ++c)
            x += piece(5, x, y);
        piece(6, x, y);
        y += s.h[4];
    }
    x = 0;
    x += piece(7, x, y);
    // Piece 10 replaces one of the bottom pieces 8: the second column, or the only one when there
    // is just one.
    const int tail = columns == 1 ? 0 : 1;
    for (int c = 0; c < columns; ++c)
        x += piece(c == tail ? 10 : 8, x, y);
    piece(9, x, y);

    // Text is centred over the full frame width: 3 columns of 16 between 10-pixel corners give 68.
    const int rectWidth = columns * s.w[5] + 2 * s.w[1];
    int lineY = s.h[1];
    for (int i = 0; i < rows; ++i) {
        // The step shrinks by a pixel a line, 14, 13, then 12, so the lines start 0, 14, 27 and 39
        // pixels below the top row.
        if (i > 0)
            lineY += 15 - i;
        const char* line = b.lines[i];
        const int n = static_cast<int>(strnlen(line, sizeof b.lines[i]));
        if (n > 0)
            UiDraw().Text(line, n, 0, lineY, rectWidth, lineY + s.h[5],
                          UiTextFormat::kCenter | UiTextFormat::kVCenter, b.textColour);
    }
    rts->EndScene(0);
    // Only the drawing helpers go; the texture keeps the picture and passes to out.
    surface->Release();
    rts->Release();

    // The width handed over is half the frame's: 3 columns with 16-pixel pieces give (48 + 32) / 2
    // = 40.
    out.width = (columns * s.w[5] + 2 * s.w[4]) / 2;
    out.height = s.w[5] * rows + 30;
    out.texture = texture;
    return true;
}

CLIENT_LINK_TABLE(BalloonNpcLinks, BalloonNpcs(), deliver, state);
