/*
 * Draws what floats over an NPC: its name with marks and icons, the life box of a selected one,
 * speech balloons, the casting gauge and the cancel icons. DrawOverlays projects a point above the
 * model onto the screen and runs the draw methods whose flags are set; they send text and pictures
 * through the current painter, which can be swapped. The Step methods draw nothing: they age the
 * timers and clear the flags DrawOverlays tests, so they have to run for NPCs out of view too.
 * Timer starts are taken from NpcOverlayNow and compared by unsigned subtraction. The painter's
 * Begin and End share one set of saved device states.
 */
#include "npc/NpcOverlays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "character/ScreenPoint.h"
#include "app/CTextureFont.h"
#include "app/ClientHooks.h"
#include "character/PinoShowName.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "model/AddOn.h"
#include "model/D3DModel.h"
#include "net/CharParser.h"
#include "npc/NPC1.h"
#include "npc/NpcLinks.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "ui/InterfaceTexture.h"
#include "ui/UiDraw.h"
#include "framework/LinkTables.h"

namespace gfx = platform::gfx;

namespace {

// Pictures by the path exactly as written: the same file spelled with another case or slash loads
// again under its own entry. A null value means the load was tried and gave nothing.
std::map<std::string, rozu::cTexture*> g_pictures;
NpcOverlayPainter g_defaultPainter;
// Not owned. SetOverlayPainter keeps it from becoming null, so callers use it without a test.
NpcOverlayPainter* g_painter = &g_defaultPainter;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
// White with alpha 0xC8, which is the 200 DrawNamePlate passes for the ordinary name colours.
constexpr uint32_t kMap8001White = 0xC8FFFFFFu;
constexpr uint32_t kPlateFlags = 0x8000;
constexpr uint32_t kPlateTargetFlags = 0x8800;
constexpr uint32_t kBalloonFlags = 0x80000;
constexpr int kMaxBuffIcons = 7;
constexpr int kBuffIconSize = 20;
// The icon's 20 pixels and a gap of 2. DrawDebuffIcons centres its row with half of this step,
// written there as 11, so the two have to change together.
constexpr int kBuffIconStep = 22;
constexpr int kMarkSize = 16;
constexpr uint32_t kCancelShowMs = 1000;
constexpr float kImageBalloonReach = 100.0f;

int32_t Map() {
    return PlateWorld().MapNumber();
}

bool OneOf(int32_t v, std::initializer_list<int32_t> list) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// The six grades treated alike here: they take name colour kind 3, a text behind the name and the
// shorter blink of the target box.
bool IsGradeBox(int32_t grade) {
    return grade >= 37 && grade <= 42;
}

// The NPC's side byte in the NPC table (the faction it stands for).
uint8_t SideByte(int32_t npcNumber) {
    // An NPC without a table record reads as side 0, which GetNameColourKind takes as no side.
    const uint8_t* d = FindNpcData(npcNumber);
    return d ? d[NpcDataField::kFaction] : 0;
}

// Copies the four bytes at offset 60 of the NPC's record with memcpy, since a byte record promises
// no alignment for an int32_t. An object without a record gives 0.
int32_t RecordType(uint32_t objectId) {
    int32_t v = 0;
    if (NpcRecordEntry* e = TheCharParser().NpcEntry(objectId))
        std::memcpy(&v, e->record + 60, sizeof v);
    return v;
}

// Without a model or its first part the height is taken as 10, so callers get a usable number and
// need no test of their own.
float ModelTopOf(const ModelInstance* m) {
    return m && m->parts[0] ? m->parts[0]->bounds[4] : 10.0f;
}

// Replaces whatever the top byte of the colour held: alpha 200 with 0xFFFF00 gives 0xC8FFFF00.
uint32_t WithAlpha(uint8_t a, uint32_t rgb) {
    return (static_cast<uint32_t>(a) << 24) | (rgb & 0xFFFFFFu);
}

}  // namespace

// ---- the painter ----
void NpcOverlayPainter::Label(float x, float y, float depth, uint32_t colour, const char* text,
                              uint32_t flags) {
    if (CTextureFont* font = LabelFont())
        font->DrawLabel(x, y, depth, colour, text, flags);
}

void NpcOverlayPainter::Sprite(int x, int y, float depth, rozu::cTexture* texture,
                               uint32_t colour) {
    if (texture)
        DrawTextureDepth(x, y, 0, 0, depth, texture, colour);
}

// The depth is ignored here, so quads cover each other purely in the order they are drawn: a box
// has to come before its gauge, an icon before its frame. An empty gauge has x2 equal to x1 and is
// dropped by the size test.
void NpcOverlayPainter::Quad(float x1, float y1, float x2, float y2, float /*depth*/,
                             rozu::cTexture* texture) {
    if (texture && x2 > x1 && y2 > y1)
        DrawTextureQuadF(x1, y1, x2, y2, texture, 255);
}

rozu::cTexture* NpcOverlayPainter::Texture(const char* path) {
    auto it = g_pictures.find(path);
    if (it != g_pictures.end())
        return it->second;
    // A missing picture is remembered too: the overlay draws without it and never asks the
    // disk again each frame.
    rozu::cTexture* t = LoadInterfaceTexture(path, true);
    g_pictures.emplace(path, t);
    return t;
}

namespace {
struct SavedStates {
    bool saved = false;
    gfx::DWORD fog = 1, lighting = 1, blend = 0, alphaOp = 0, colourArg = 0, colourOp = 0;
};
// One set for all painters and NPCs, so Begin and End have to come in pairs and not nest: a second
// Begin would save the changed states, and End would then put those back.
SavedStates g_saved;

gfx::IDirect3DDevice9* OverlayDevice() {
    CTextureFont* font = LabelFont();
    return font ? font->Device() : nullptr;
}
}  // namespace

// Saves six states, then turns fog, lighting and blending off and lets texture stage 0 pass the
// texture's colour through unmodified. Without a device nothing is saved, and the matching End
// does nothing either.
void NpcOverlayPainter::Begin() {
    gfx::IDirect3DDevice9* d = OverlayDevice();
    if (!d)
        return;
    SavedStates& s = g_saved;
    d->GetRenderState(gfx::D3DRS_FOGENABLE, &s.fog);
    d->GetRenderState(gfx::D3DRS_LIGHTING, &s.lighting);
    d->GetRenderState(gfx::D3DRS_ALPHABLENDENABLE, &s.blend);
    d->GetTextureStageState(0, gfx::D3DTSS_ALPHAOP, &s.alphaOp);
    d->GetTextureStageState(0, gfx::D3DTSS_COLORARG1, &s.colourArg);
    d->GetTextureStageState(0, gfx::D3DTSS_COLOROP, &s.colourOp);
    s.saved = true;
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_DISABLE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
}

void NpcOverlayPainter::End() {
    gfx::IDirect3DDevice9* d = OverlayDevice();
    SavedStates& s = g_saved;
    if (!d || !s.saved)
        return;
    // Every state the overlays changed goes back, so the rest of the frame draws as before.
    d->SetRenderState(gfx::D3DRS_FOGENABLE, s.fog);
    d->SetRenderState(gfx::D3DRS_LIGHTING, s.lighting);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, s.blend);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, s.alphaOp);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, s.colourArg);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, s.colourOp);
    // Cleared so that an End without a new Begin cannot write old values over states set since.
    s.saved = false;
}

NpcOverlayPainter& OverlayPainter() {
    return *g_painter;
}

// The painter stays the caller's and has to outlive its use here; null brings the default one
// back.
void SetOverlayPainter(NpcOverlayPainter* painter) {
    g_painter = painter ? painter : &g_defaultPainter;
}

// Made on first use, so install code may fill the hooks from any place without depending on the
// order in which globals are built. A hook may stay empty; the drawing code tests each one before
// the call.
NpcOverlayLinks& NpcOverlays() {
    static NpcOverlayLinks links;
    return links;
}

bool& NpcOverlaysDrawn() {
    static bool drawn = false;
    return drawn;
}

// The clock behind the overlays' timers. A filled hook replaces the system's millisecond clock,
// which lets time be driven from outside.
uint32_t NpcOverlayNow() {
    const auto& now = NpcOverlays().now;
    return now ? now() : platform::base::timeGetTime();
}

// ---- helpers ----
int WrapBalloonText(const char* text, char* out, int outSize) {
    if (!out || outSize <= 0)
        return 0;
    out[0] = 0;
    if (!text)
        return 0;
    // Every byte is one column: the code page has no lead bytes, so a byte of 0x80 or more is a
    // letter of its own and never takes the next byte with it.
    int n = 0, columns = 0;
    for (const char* p = text; *p && columns < kBalloonMaxColumns; ++p) {
        if (columns > 0 && columns % kBalloonColumns == 0) {
            // One byte is kept back for the closing zero, here and before each letter, so the
            // result is terminated even when the buffer is too small.
            if (n + 1 >= outSize)
                break;
            out[n++] = '\n';
        }
        if (n + 1 >= outSize)
            break;
        out[n++] = *p;
        ++columns;
    }
    out[n] = 0;
    return n;
}

int TargetGaugeWidth(int32_t hp, int32_t maxHp) {
    // A maximum of 0 or less (not yet sent, or a bad record) gives an empty gauge.
    if (hp < 0 || maxHp <= 0)
        return 0;
    // Multiplied in 64 bits because a large hp times the width would overflow 32. 30 of 120 gives
    // a quarter of kGaugeWidth, rounded down; an hp above the maximum is held to the full width
    // below.
    const int64_t w = static_cast<int64_t>(hp) * kGaugeWidth / maxHp;
    return static_cast<int>(std::min<int64_t>(w, kGaugeWidth));
}

// ---- NPC1's overlays ----
float NPC1::ModelHeight() const {
    return ModelTopOf(model);
}

// Gives the screen point the overlays hang from: 3 units above the model's top, with the depth in
// out[2]. Returns false without a model or when the point cannot be projected, and the caller then
// draws nothing.
bool NPC1::OverlayAnchor(float out[3], int /*param*/) const {
    if (!model)
        return false;
    gfx::IDirect3DDevice9* d = rozu::Engine().device;
    if (!d)
        d = OverlayDevice();
    const gfx::D3DXVECTOR3 at = Position();
    const float height = ModelTopOf(model);
    const float top[3] = {at.x, at.y + height + 3.0f, at.z};
    // The plate stands in front of its own model: a weapon or a limb held out towards the eye
    // (as far as the model is tall) would otherwise cover the name drawn above it.
    if (!ProjectToScreen(d, top, out, nullptr, std::max(height, 0.0f)))
        return false;
    // Whole pixels both ways: the plate's text and marks stand on pixel rows, not between.
    out[0] = std::floor(out[0] + 0.5f);
    out[1] = std::floor(out[1] + 0.5f);
    return true;
}

// Numbers below 9999 show their name at all times; higher ones only when selected, when they carry
// a mark, or on map 8001.
bool NPC1::WantsNamePlate() const {
    return Map() == 8001 || targeted || npcNumber < 9999 || markFlags != 0;
}

bool NPC1::WantsTargetBox() const {
    return targeted && npcNumber >= 10000 && Map() != 8001;
}

void NPC1::DrawOverlays() {
    if (!shown || fadeStep == NpcFade::kHidden)
        return;
    float a[3];
    if (!OverlayAnchor(a, 0))
        return;
    const float x = a[0], y = a[1], z = a[2];
    if (WantsNamePlate())
        DrawNamePlate(x, y, z);
    if (WantsTargetBox())
        DrawTargetBox(x, y, z);
    if (balloonOn)
        DrawBalloonText(x, y, z);
    if (imageBalloonOn)
        DrawBalloonImage();
    // The casting gauge is stepped in the per-frame update, so a cast out of view ends too.
    if (gaugeShown)
        DrawCastingGauge(x, y, z);
    const uint32_t now = NpcOverlayNow();
    // A castCancelTick of 0 means no cancel took place; without that test the first second of the
    // clock would count as one. After a real cancel the icons stay for another second even when
    // cancellable is already off.
    if (cancellable || (castCancelTick != 0 && now - castCancelTick < kCancelShowMs))
        DrawCancelIcons(x, y, z);
}

// Picks the rule for the name's colour and text, and the first match wins, so the order matters.
// The map rules come before the single numbers: 15403 is kind 7 on map 8001, 6 or 7 on map 801,
// and 2 where no earlier rule applies. The level decides only when nothing else did.
int NPC1::GetNameColourKind() const {
    const int32_t n = npcNumber;
    const int32_t m = Map();
    if (n >= 10000 && (OneOf(m, {8001, 2401, 2501, 2601, 2701, 2711, 2721, 2801, 2901, 3001, 3101,
                                 3201, 7001, 7101}) ||
                       n == 15349 || n == 15350))
        return 7;
    if (RecordType(objectId) == 50)
        return 7;
    if ((m == 801 || m == 4001) && n >= 10000)
        return SideByte(n) != 0 ? 6 : 7;
    if (n == 15403)
        return 2;
    if (OneOf(n, {15207, 15226, 15227, 15263, 15264, 15265, 15359, 15360, 15243}))
        return 0;
    if (n == 15412)
        return 1;
    const int32_t grade = Grade();
    if (grade == 11)
        return (n >= 15419 && n <= 15424) || (n >= 15510 && n <= 15527) ? 1 : 0;
    if (IsGradeBox(grade))
        return 3;
    if (level == 0)
        return n >= 9999 ? 5 : 4;
    return 2;
}

// Kinds 2 and 3 colour the name by the player's level L against the NPC's level N. With N 50 and
// kind 2, L up to 40 is red, 41 to 49 yellow, 50 white, 51 to 59 green and from 60 grey. Kind 3 is
// red up to 45 and yellow from 46. The alpha asked for is not used for the equal level, the grey,
// kind 6 and the default, which are opaque.
uint32_t NPC1::GetNameColour(uint8_t a) const {
    const int32_t L = PlateWorld().LocalPlayer().level;
    const int32_t N = level;
    switch (nameColourKind) {
        case 0:
            return WithAlpha(a, 0x9966FF);
        case 1:
            return WithAlpha(a, 0xE63232);
        case 2:
        case 3: {
            const int32_t below = nameColourKind == 2 ? N - 9 : N - 4;
            if (L < below)
                return WithAlpha(a, 0xE63232);
            if (L < N)
                return WithAlpha(a, 0xFFFF00);
            if (L == N)
                return kWhite;
            if (L <= N + 9)
                return WithAlpha(a, 0x00FA32);
            return 0xFF828282u;
        }
        case 4:
            return WithAlpha(a, 0x0AFF1E);
        case 5:
            return WithAlpha(a, 0xFFFFFF);
        case 6:
            return SideByte(npcNumber) == PlateWorld().LocalPlayer().side ? kWhite : 0xFFFF3232u;
        default:
            return kWhite;
    }
}

// Builds the name by nameColourKind, so that has to be set first: kinds 0 and 1 hide the level
// behind question marks, 2 and 3 show it, the others give the bare name. A null name or missing
// level word counts as empty text.
void NPC1::FormatName(const char* text, char* out, size_t outSize) const {
    if (!out || outSize == 0)
        return;
    out[0] = 0;
    const char* nm = text ? text : "";
    const char* lv = PlateWorld().Text(330);
    if (!lv)
        lv = "";
    // A text longer than the plate's buffer is cut there: the plate shows what fits.
    auto cutToFit = [out](int written) {
        // A negative result is a formatting error, not a cut, and empties the text so no
        // half-written buffer is drawn.
        if (written < 0)
            out[0] = 0;
    };
    if (nameColourKind == 0 || nameColourKind == 1)
        cutToFit(std::snprintf(out, outSize, "??? %s. %s", lv, nm));
    else if (nameColourKind == 2 || nameColourKind == 3)
        cutToFit(std::snprintf(out, outSize, "%d %s. %s", static_cast<int>(level), lv, nm));
    else
        cutToFit(std::snprintf(out, outSize, "%s", nm));
    const int32_t grade = Grade();
    if (IsGradeBox(grade)) {
        // The six grades take six texts in a row: grade 37 uses 2070, grade 42 uses 2075.
        const char* tail = PlateWorld().Text(static_cast<uint32_t>(2070 + grade - 37));
        if (tail) {
            // Measured on the text as it stands after any cut, so at least the closing zero's byte
            // is left and outSize - used cannot fall to 0.
            const size_t used = std::strlen(out);
            cutToFit(std::snprintf(out + used, outSize - used, "%s", tail));
        }
    }
}

void NPC1::DrawNamePlate(float x, float y, float z) {
    NpcOverlayPainter& p = OverlayPainter();
    const int32_t m = Map();
    // The mark icons stand centred over the name.
    const int marks = __builtin_popcount(static_cast<unsigned>(markFlags) & 0xFu);
    // Half an icon to the left for each mark: three marks start at x - 24 and end at x + 24. The
    // count looks at the same four bits as the loop, otherwise the row would stand off centre.
    float at = x - 8.0f * static_cast<float>(marks);
    for (int bit = 0; bit < 4; ++bit) {
        if (!(markFlags & (1 << bit)))
            continue;
        rozu::cTexture* t = NpcOverlays().markTexture ? NpcOverlays().markTexture(bit) : nullptr;
        p.Quad(at, y + 12, at + kMarkSize, y + 12 + kMarkSize, z, t);
        at += kMarkSize;
    }
    // Worked out on every draw because map, level and record can change. It has to come before
    // GetNameColour and FormatName, which both read it.
    nameColourKind = GetNameColourKind();
    uint32_t colour = GetNameColour(200);
    p.Begin();
    if (m == 8001)
        colour = kMap8001White;
    char text[80];
    FormatName(name, text, sizeof text);
    const uint32_t flags =
        targeted && (npcNumber < 10000 || m == 8001) ? kPlateTargetFlags : kPlateFlags;
    const float ny = npcNumber == 15371 ? y - 50 : y;
    p.Label(x, ny, z, colour, text, flags);
    // Only one quest mark is shown, with bit 1 going before 2 and 2 before 4. The mark's index is
    // not the bit: bits 1, 2 and 4 use marks 1, 0 and 2.
    if (TypeQuery() == 1) {
        if (questMark & 1)
            DrawQuestMarkModel(1);
        else if (questMark & 2)
            DrawQuestMarkModel(0);
        else if (questMark & 4)
            DrawQuestMarkModel(2);
    }
    p.End();
    if (targeted && npcNumber > 9999)
        return;  // a selected monster's icons go with its target box
    DrawDebuffIcons(x, y - 22, z);
}

// Draws at most seven icons in a row centred on x. Three icons start at x - 33 and the last ends
// at x + 31, as the gap behind it counts too.
void NPC1::DrawDebuffIcons(float x, float y, float z) {
    NpcOverlayPainter& p = OverlayPainter();
    const int count = std::min<int>(static_cast<int>(icons.size()), kMaxBuffIcons);
    float at = x - 11.0f * static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        const NpcIcon& e = icons[static_cast<size_t>(i)];
        rozu::cTexture* icon = nullptr;
        rozu::cTexture* frame = nullptr;
        // An index of 0 or more takes the picture from the hook and gets no frame. A negative one
        // builds the file name from the icon's id and lays the round frame over it.
        if (e.textureIndex >= 0) {
            icon = NpcOverlays().debuffIcon ? NpcOverlays().debuffIcon(e.textureIndex) : nullptr;
        } else {
            char path[96];
            std::snprintf(path, sizeof path, "..\\datas\\interface\\SKILL\\%d_mini.d2s",
                          static_cast<int>(e.id));
            icon = p.Texture(path);
            frame = p.Texture("..\\datas\\interface\\SKILL\\Debuff_Round_mini.D2S");
        }
        if (icon) {
            p.Quad(at, y, at + kBuffIconSize, y + kBuffIconSize, z, icon);
            if (frame)
                p.Quad(at, y, at + kBuffIconSize, y + kBuffIconSize, z, frame);
        }
        // Moves on even when the picture is missing: the place stays empty and the others keep
        // theirs.
        at += kBuffIconStep;
    }
}

// Draws the box and life gauge of the selected NPC, then its icon row and element picture. The
// box, its size and the gauge's place depend on the grade; the gauge begins at x - 55 in each of
// them.
void NPC1::DrawTargetBox(float x, float y0, float z) {
    if (npcNumber == 15121 || npcNumber == 15122 || TypeQuery() == 3)
        return;
    NpcOverlayPainter& p = OverlayPainter();
    const int w = TargetGaugeWidth(hp, maxHp);
    const float y = y0 - 10;
    const int32_t grade = Grade();
    const uint32_t now = NpcOverlayNow();
    if (boxBlink) {
        const uint32_t lasts = IsGradeBox(grade) ? 800u : 1500u;
        if (now - boxBlinkTick < lasts) {
            // Draws only when the millisecond count leaves 1 on division by 5, which makes the box
            // flicker. While the blink lasts, the icons and the element picture are left out as
            // well.
            if (now % 5 == 1) {
                p.Quad(x - 81, y - 40, x + 81, y, z, p.Texture(NpcOverlayPicture::kTargetBoxBlink));
                p.Quad(x - 55, y - 11, x - 55 + static_cast<float>(w), y - 4, z,
                       p.Texture(IsGradeBox(grade) ? NpcOverlayPicture::kGaugeBlink
                                                   : NpcOverlayPicture::kGauge));
            }
            return;
        }
        // The blink ends here, and the ordinary box comes back with the next frame.
        boxBlink = 0;
        return;
    }
    rozu::cTexture* gauge = p.Texture(NpcOverlayPicture::kGauge);
    float yi = y - 40;
    if (grade == 11) {
        // On a map outside this list a grade 11 NPC gets neither box nor gauge, though its icons
        // and element picture are still drawn.
        if (OneOf(Map(), {801, 1301, 2101, 2201, 4001, 5001, 6001, 25100, 25301, 25501, 25701,
                          25900})) {
            const int style = boxStyle;
            const char* box = style >= 1 && style <= 3 ? NpcOverlayPicture::kBetween[style - 1]
                                                       : NpcOverlayPicture::kTargetBox3;
            const float left = style == 1 || style == 3 ? 87.0f : style == 2 ? 73.0f : 63.0f;
            const float width = style == 1 || style == 3 ? 150.0f : style == 2 ? 136.0f : 126.0f;
            p.Quad(x - left, y - 12, x - left + width, y - 6, z, p.Texture(box));
            p.Quad(x - 55, y - 4, x - 55 + static_cast<float>(w), y, z, gauge);
        }
        // Grade 11 asks for the anchor afresh: its icon row is 40 above the unraised anchor.
        yi = y0 - 40;
    } else if (grade == 37 || grade == 40) {
        p.Quad(x - 58, y - 11, x + 58, y, z, p.Texture(NpcOverlayPicture::kTargetBox1));
        p.Quad(x - 55, y - 9, x - 55 + static_cast<float>(w), y - 5, z, gauge);
    } else if (grade == 38 || grade == 41) {
        p.Quad(x - 60, y - 10, x + 60, y - 5, z, p.Texture(NpcOverlayPicture::kTargetBox2));
        p.Quad(x - 55, y - 8, x - 55 + static_cast<float>(w), y - 4, z, gauge);
    } else if (grade == 39 || grade == 42) {
        p.Quad(x - 63, y - 8, x + 63, y, z, p.Texture(NpcOverlayPicture::kTargetBox3));
        p.Quad(x - 55, y - 6, x - 55 + static_cast<float>(w), y - 2, z, gauge);
    } else {
        p.Quad(x - 56, y - 9, x + 56, y - 3, z, p.Texture(NpcOverlayPicture::kTargetBox));
        p.Quad(x - 55, y - 8, x - 55 + static_cast<float>(w), y - 4, z, gauge);
    }
    DrawDebuffIcons(x, yi, z);
    if (element >= 1 && element <= 4) {
        // The picture is looked up by path only when the element has changed; otherwise the
        // pointer kept in the NPC is used.
        if (elementIconOf != element) {
            elementIcon = p.Texture(NpcOverlayPicture::kElement[element - 1]);
            elementIconOf = elementIcon ? element : 0;  // retried next frame until it loads
        }
        if (elementIcon) {
            const float d = grade == 11 ? 17.0f : 22.0f;
            p.Quad(x + 55, yi - 4, x + 140, yi + d, z, elementIcon);
        }
    }
}

// Turns the mark by elapsed time, so its speed does not depend on the frame rate. The angle counts
// half turns: 0.0003 per millisecond brings it to 2.0, a full turn, in about 6.7 seconds, and 16
// ms add 0.0048, not quite one degree.
void NPC1::DrawQuestMarkModel(int index) {
    const uint32_t now = NpcOverlayNow();
    // A tick of 0 means the mark was not drawn before; without the test the first step would be
    // the whole clock value.
    if (questMarkTick != 0)
        questMarkAngle += 0.0003f * static_cast<float>(now - questMarkTick);
    questMarkTick = now;
    if (questMarkAngle >= 2.0f)
        questMarkAngle = 0;
    D3DAddOn* addOns = AddOnManager();
    AddOnMesh* mesh = index >= 0 && index < 4 ? questMarkAddOns[index] : nullptr;
    if (!addOns || !mesh)
        return;
    // The mark turns about the vertical axis and stands 15 above the NPC.
    const gfx::D3DXVECTOR3 at = Position();
    gfx::D3DXMATRIX turn, place, world;
    gfx::D3DXMatrixRotationY(&turn, questMarkAngle * 3.1415927f);
    gfx::D3DXMatrixTranslation(&place, at.x, at.y + 15.0f, at.z);
    // Turn first, then move: the other way round the mark would circle the world's origin instead
    // of spinning in place.
    gfx::D3DXMatrixMultiply(&world, &turn, &place);
    if (gfx::IDirect3DDevice9* device = rozu::Engine().device)
        device->SetRenderState(gfx::D3DRS_ALPHAREF, 0);
    addOns->Render(mesh, world);
}

// Wraps the text into the NPC's own buffer, so the caller's string is not needed afterwards. A new
// text replaces the old one and starts its time again.
void NPC1::SetBalloonText(const char* text, int colourIndex) {
    balloonColour = colourIndex;
    balloonOn = 1;
    balloonTick = NpcOverlayNow();
    WrapBalloonText(text, balloonText, static_cast<int>(sizeof balloonText));
}

void NPC1::DrawBalloonText(float x, float y, float z) {
    NpcOverlayPainter& p = OverlayPainter();
    const uint32_t colour =
        NpcOverlays().speechColour ? NpcOverlays().speechColour(balloonColour) : kWhite;
    p.Begin();
    p.Label(x, y - 17, z, colour, balloonText, kBalloonFlags);
    p.End();
}

// Shows a picture for the given seconds, or hides the balloon when the texture is null. With 0 or
// fewer seconds the time is 0, and the next StepBalloons takes the picture down.
void NPC1::SetBalloonImage(int32_t offsetX, int32_t offsetY, int32_t seconds,
                           rozu::cTexture* texture) {
    // A record's picture belongs to the interface's picture cache and the NPC only points at
    // it; a speech balloon it took before is its own and goes now.
    if (speechBalloon_ && speechBalloon_.get() != texture)
        speechBalloon_.reset();
    imageBalloon = texture;
    imageBalloonX = offsetX;
    imageBalloonY = offsetY;
    imageBalloonOn = texture ? 1 : 0;
    imageBalloonTick = NpcOverlayNow();
    imageBalloonMs = seconds > 0 ? static_cast<uint32_t>(seconds) * 1000u : 0u;
    balloonHolder.showTime = imageBalloonMs;
}

// Wraps the received texture in a picture this NPC owns and shows it, passing the balloon's width
// and height as offsets and its display value as seconds. Without a texture it returns false and
// leaves the present balloon alone.
bool NPC1::TakeSpeechBalloon(const BalloonTexture& balloon) {
    if (!balloon.texture)
        return false;
    auto picture = std::make_unique<rozu::cTexture>();
    picture->Adopt(balloon.texture);
    // Called while speechBalloon_ still holds the former picture, which SetBalloonImage then
    // releases; the new one moves in afterwards and keeps its address, so imageBalloon stays
    // valid.
    SetBalloonImage(balloon.width, balloon.height, balloon.displayValue, picture.get());
    speechBalloon_ = std::move(picture);
    return true;
}

// Clears the pointer along with the owned picture, since imageBalloon may point at it. A picture
// that belongs to the cache is only forgotten, not freed.
void NPC1::DropImageBalloon() {
    imageBalloonOn = 0;
    imageBalloon = nullptr;
    speechBalloon_.reset();
}

void NPC1::RestoreBalloon() {
    // The pictures come back through the interface's cache after a device reset; the balloon
    // keeps its text, image and times.
    elementIcon = nullptr;
    elementIconOf = 0;
}

// Ends the text and picture balloons when their time is up and runs the schedule for the next one.
// The time passed in has to come from the clock behind NpcOverlayNow, or the differences mean
// nothing.
void NPC1::StepBalloons(uint32_t now) {
    if (balloonOn && now - balloonTick >= kBalloonTextMs)
        balloonOn = 0;
    if (imageBalloonOn && now - imageBalloonTick >= imageBalloonMs) {
        DropImageBalloon();
        // A picture that ran out sets the holder's state directly, and the return keeps the holder
        // from also ticking in the same step.
        balloonHolder.SetActive(1);
        return;
    }
    // The holder runs while no balloon is shown too: its show state is when the scheduled
    // speech asks for the next balloon, which could never come if only a shown one ticked it.
    const int state = balloonHolder.Tick();
    if (state == kBalloonHide) {
        if (imageBalloonOn)
            DropImageBalloon();
    } else if (state == kBalloonShow) {
        if (const auto& event = NpcInterface().balloonEvent; event)
            event(objectId, npcNumber);
    }
}

// Measures on the ground only and leaves height out. 60 along x and 80 along z make exactly 100,
// which still counts as in reach. Without a local player no picture is shown.
bool NPC1::ImageBalloonInReach() const {
    const LocalPlateView me = PlateWorld().LocalPlayer();
    if (!me.present)
        return false;
    const gfx::D3DXVECTOR3 at = Position();
    return std::hypot(me.x - at.x, me.z - at.z) <= kImageBalloonReach;
}

void NPC1::DrawBalloonImage() {
    if (!imageBalloon || !ImageBalloonInReach())
        return;
    float a[3];
    if (!OverlayAnchor(a, fadeStep >= 1 && fadeStep <= 3 ? 1 : 0))
        return;
    // The offsets are subtracted, so a larger one moves the picture further left and up. On a
    // selected NPC it goes 30 pixels higher.
    const float bx = a[0] - static_cast<float>(imageBalloonX);
    const float by = a[1] - static_cast<float>(imageBalloonY) - (targeted ? 30.0f : 0.0f);
    NpcOverlayPainter& p = OverlayPainter();
    p.Begin();
    p.Sprite(static_cast<int>(bx), static_cast<int>(by), 0, imageBalloon, kWhite);
    p.End();
}

// Shrinks the gauge with the time left and ends the cast when none remains. For a cast of 4
// seconds with 1 second gone, 3000 / 4 * 0.11 gives 82 pixels.
void NPC1::StepCastingGauge() {
    gaugeFill = kGaugeWidth;
    if (castSeconds == 0)
        return;
    const uint32_t total = static_cast<uint32_t>(castSeconds) * 1000u;
    const uint32_t elapsed = NpcOverlayNow() - castStart;
    if (elapsed < total) {
        gaugeFill = static_cast<int32_t>(static_cast<double>(total - elapsed) /
                                         static_cast<double>(castSeconds) * 0.11);
        return;
    }
    // Only an NPC still in its cast start or loop is sent to the cast end; one that has gone on to
    // another action keeps it. Kind 4 leaves the action alone and only loses its gauge.
    if (castKind != 4 && (action == NpcAction::kCastStart || action == NpcAction::kCastLoop))
        action = NpcAction::kCastEnd;
    castSeconds = 0;
    gaugeShown = 0;
}

void NPC1::DrawCastingGauge(float x, float y0, float z) {
    NpcOverlayPainter& p = OverlayPainter();
    const float y = y0 - 24;
    p.Sprite(static_cast<int>(x - 60), static_cast<int>(y - 2), z,
             p.Texture(NpcOverlayPicture::kCastOuter), kWhite);
    p.Quad(x - 55, y, x - 55 + static_cast<float>(gaugeFill), y + 4, z,
           p.Texture(NpcOverlayPicture::kCastInner));
}

// Shows up to two icons of the weapons that can break the cast, in their "on" picture for a second
// after a cancel and "off" otherwise. With more than two bits set, the lowest takes the first
// place and the highest the second, each later one writing over the one before.
void NPC1::DrawCancelIcons(float x, float y0, float z) {
    NpcOverlayPainter& p = OverlayPainter();
    const bool cancelled = castCancelTick != 0 && NpcOverlayNow() - castCancelTick < kCancelShowMs;
    rozu::cTexture* shown2[2] = {};
    int n = 0;
    for (int bit = 0; bit < 7; ++bit) {
        if (!cancelBy[bit])
            continue;
        char path[96];
        std::snprintf(path, sizeof path, NpcOverlayPicture::kCancelFormat,
                      NpcOverlayPicture::kCancelWeapon[bit], cancelled ? "on" : "off");
        // The first weapon takes the first icon, every later one the second.
        shown2[n == 0 ? 0 : 1] = p.Texture(path);
        n = std::min(n + 1, 2);
    }
    const float y = y0 - 86;
    if (n >= 2) {
        // Two icons stand 50 pixels apart on either side of x; a single one takes the middle at x
        // - 19.
        p.Sprite(static_cast<int>(x - 44), static_cast<int>(y), z, shown2[0], kWhite);
        p.Sprite(static_cast<int>(x + 6), static_cast<int>(y), z, shown2[1], kWhite);
    } else if (n == 1) {
        p.Sprite(static_cast<int>(x - 19), static_cast<int>(y), z, shown2[0], kWhite);
    }
}

CLIENT_LINK_TABLE(NpcOverlayLinks, NpcOverlays(), debuffIcon, markTexture, speechColour,
                  now);
