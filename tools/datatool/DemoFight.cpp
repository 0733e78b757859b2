#include "DemoFight.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Demo.h"
#include "DemoModels.h"
#include "effect/FxScriptWriter.h"
#include "model/AddOn.h"
#include "model/AseFileWriter.h"
#include "model/BinContainer.h"
#include "model/ModelFiles.h"
#include "platform/gfx/image/ImageCodec.h"

namespace datatool {
namespace {

namespace img = platform::gfx::image;
namespace fs = std::filesystem;

constexpr uint32_t kColourKey = 0xFFFF00FFu;
// A 5 x 7 glyph, 3 pixels a dot. The number draws each digit's picture 2 x width x 1.3 / 32
// units wide, its digits 1.2 x 1.3 units apart: a picture wider than 19 pixels would overlap
// its neighbours and the number could not be read.
constexpr int kDigitW = 19, kDigitH = 28, kCell = 3;
const std::string kData = "datas/interface/DATA/";

// 5 x 7 glyphs of the digits, one row per byte, the high bit of five on the left.
constexpr uint8_t kGlyphs[10][7] = {
    {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},    {14, 17, 1, 2, 4, 8, 31},
    {31, 2, 4, 2, 1, 17, 14},     {2, 6, 10, 18, 31, 2, 2},   {31, 16, 30, 1, 1, 17, 14},
    {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},     {14, 17, 17, 14, 17, 17, 14},
    {14, 17, 17, 15, 1, 2, 12},
};

// A white glyph with a dark edge on the colour key; marks get a cross of their own colour.
img::Image Picture(int w, int h, const uint8_t* glyph, uint32_t ink) {
    img::Image out = img::Image::Create(img::Format::A8R8G8B8, static_cast<uint32_t>(w),
                                        static_cast<uint32_t>(h));
    std::vector<uint8_t>& px = out.Surface(0, 0);
    auto put = [&](int x, int y, uint32_t argb) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
        px[at + 0] = static_cast<uint8_t>(argb);
        px[at + 1] = static_cast<uint8_t>(argb >> 8);
        px[at + 2] = static_cast<uint8_t>(argb >> 16);
        px[at + 3] = static_cast<uint8_t>(argb >> 24);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put(x, y, kColourKey);
    auto on = [&](int x, int y) {
        if (glyph) {
            const int gx = (x - (w - 5 * kCell) / 2) / kCell, gy = (y - (h - 7 * kCell) / 2) / kCell;
            const int ox = x - (w - 5 * kCell) / 2, oy = y - (h - 7 * kCell) / 2;
            return ox >= 0 && oy >= 0 && gx < 5 && gy < 7 && ((glyph[gy] >> (4 - gx)) & 1);
        }
        const int d1 = x * h - y * w, d2 = (w - 1 - x) * h - y * w;  // the two diagonals
        return std::abs(d1) < 2 * w || std::abs(d2) < 2 * w;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (on(x, y))
                put(x, y, ink);
    return out;
}

bool Save(const std::string& installDir, const std::string& path, const img::Image& picture,
          std::string* error) {
    std::vector<uint8_t> bytes;
    if (img::SaveToMemory(picture, img::FileFormat::Bmp, &bytes) != img::Status::Ok) {
        *error = "cannot encode " + path;
        return false;
    }
    const fs::path file = fs::path(installDir) / path;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f) {
        *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

const char* kMarks[] = {"miss_attack_pc.bmp", "miss_attack_npc.bmp", "no_attack.bmp"};

// The plain attacks the characters play: bare-handed (112, 113) and with the demo weapon, a
// kind-1 item whose attack steps are read by the digit 0 (126, 127).
constexpr int kAttackMotions[] = {112, 113, 126, 127};
// One second at the default 4,800 ticks a second, with one hit point a third of the way in.
constexpr int kAttackFrames = 30;
constexpr int32_t kAttackHitTick = 1600, kAttackFinishTick = 3200;

std::vector<uint8_t> AttackAnimation() {
    modelfiles::AniFile a = DemoBipedAnimation(0.9f, kAttackFrames);
    uint8_t* h = a.headerBlock.data();
    h[modelfiles::kAniMarkCountOffset] = 1;
    modelfiles::SetHeaderI32(h, modelfiles::kAniHitTimesOffset, kAttackHitTick);
    modelfiles::SetHeaderI32(h, modelfiles::kAniMarkTimesOffset, kAttackFinishTick);
    return modelfiles::WriteAni(a);
}

const std::string kEffect = "datas/EFFECT/";

// A hit mark: a flat star of four blades, upright and turned to the attacker (the direction
// matrix's third row points from the attacker to the struck one), centred at the struck
// character's chest a little in front of it, turning in its plane as it plays. The file's axes
// are x, depth, height (the loader swaps the last two). The node's pivot is the star's centre,
// so the turn keeps the star where it is.
constexpr float kHitMarkHeight = 9.5f, kHitMarkFront = -2.0f;

std::string HitMarkModel(float reach, int frames) {
    asefile::Node n;
    n.name = "HitMark01";
    const asefile::Vec3 centre = {0, kHitMarkFront, kHitMarkHeight};
    n.tm[3] = centre;
    n.pos = centre;
    auto at = [&](float x, float h) { return asefile::Vec3{x, kHitMarkFront, kHitMarkHeight + h}; };
    n.vertices = {at(0, 0)};
    for (int b = 0; b < 4; ++b) {
        const float a = 3.14159265f / 2.0f * static_cast<float>(b);
        const float c = std::cos(a), s = std::sin(a);
        n.vertices.push_back(at(c * reach - s * 0.6f, s * reach + c * 0.6f));
        n.vertices.push_back(at(c * reach + s * 0.6f, s * reach - c * 0.6f));
        n.faces.push_back({0, 1 + 2 * b, 2 + 2 * b, 0, false});
    }
    n.rotKeys = {{0, {0, 1, 0}, 0}, {frames * 160, {0, 1, 0}, 1.5f}};
    asefile::Scene scene;
    scene.lastFrame = static_cast<float>(frames);
    scene.nodes = {n};
    return asefile::WriteAseModel(scene);
}

// The meditation ring's model: a thin band of half-size 6 round the character.
std::string RingModel() {
    asefile::Node n;
    n.name = "Wungi01";
    n.vertices = {{-6, 0.2f, -6}, {6, 0.2f, -6}, {6, 0.2f, 6}, {-6, 0.2f, 6},
                  {-5, 0.2f, -5}, {5, 0.2f, -5}, {5, 0.2f, 5}, {-5, 0.2f, 5}};
    for (int s = 0; s < 4; ++s) {
        const int o0 = s, o1 = (s + 1) % 4, i0 = 4 + s, i1 = 4 + (s + 1) % 4;
        n.faces.push_back({o0, o1, i1, 0, false});
        n.faces.push_back({o0, i1, i0, 0, false});
    }
    asefile::Scene scene;
    scene.lastFrame = 90;  // past tick 11200, where the loop starts again
    scene.nodes = {n};
    return asefile::WriteAseModel(scene);
}

std::string SparkScript(const char* name, float r, float g, float b) {
    FxScriptFields f;
    f.header = "PARTICLE:";
    f.AddWords("NAME", {name})
        .Add("TICKSPERFRAME", {160})
        .Add("FRAMESPEED", {30})
        .Add("LASTFRAME", {30})
        .Add("LIFE", {1600})
        .Add("ENDTIME", {2400})
        .Add("SIZE", {0.6f})
        .Add("GRAVITY", {-1})
        .Add("EMITRATE", {20, 30})
        .Add("EMITPOS", {-0.2f, 0, -0.2f, 0.2f, 0.4f, 0.2f})
        .Add("SPAWNDIR", {-1, 0.5f, -1, 1, 2, 1})
        .AddWords("TAIL", {"FALSE"})
        .AddWords("LOOP", {"FALSE"})
        .Add("ADDCOLOR", {0, r, g, b, 1})
        .Add("ADDCOLOR", {1600, r, g, b, 0})
        .AddWords("SRCBLEND", {"D3DBLEND_ONE"})
        .AddWords("DESTBLEND", {"D3DBLEND_ONE"})
        .AddWords("TEXTURE", {"..\\datas\\effect\\spark.dxt"});
    return WriteFxScript(f, "\r\n");
}

struct EffectFile {
    std::string path;
    std::string text;  // empty: a texture
};

std::vector<EffectFile> EffectFiles() {
    std::vector<EffectFile> out;
    out.push_back({kEffect + "amd/NormHit.AMD", HitMarkModel(3, 15)});
    out.push_back({kEffect + "amd/NormMonHit.AMD", HitMarkModel(3.5f, 15)});
    out.push_back({kEffect + "amd/Critical_hit.amd", HitMarkModel(5, 20)});
    out.push_back({kEffect + "Normal_part.FX", SparkScript("normal_hit", 1, 0.9f, 0.5f)});
    out.push_back({kEffect + "Ilsuchunjul_part.fx", SparkScript("charge", 0.5f, 0.8f, 1)});
    out.push_back({kEffect + "amd/wungi.AMD", RingModel()});
    out.push_back({kEffect + "wungi.dxt", ""});
    for (int i = 1; i <= 7; ++i)
        out.push_back({kEffect + std::to_string(i) + ".dxt", ""});
    for (int i = 1; i <= 12; ++i)
        out.push_back({kEffect + "NormExplo" + std::to_string(i) + ".dxt", ""});
    return out;
}

// A box from lo to hi on every axis, as a plain add-on's eight corners and twelve triangles.
AddOnFile Box(const float lo[3], const float hi[3], const char* texture) {
    AddOnFile f;
    for (int i = 0; i < 4; ++i)
        f.material[i] = 1.0f;
    f.material[16] = 1.0f;
    f.texture = texture;
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
        const float n[3] = {(i & 1) ? 0.577f : -0.577f, (i & 2) ? 0.577f : -0.577f,
                            (i & 4) ? 0.577f : -0.577f};
        PutAddOnPlainVertex(f.vertices, p, n, (i & 1) ? 1.0f : 0.0f, (i & 2) ? 0.0f : 1.0f);
    }
    f.vertexCount = 8;
    f.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    for (int k = 0; k < 3; ++k)
        f.header.boundsMin[k] = lo[k], f.header.boundsMax[k] = hi[k];
    return f;
}

// The walker's bow: a plain add-on (kind 1, the left-hand weapon the arrows fly from), a stave
// 12 long held at its middle. The arrow: a shaft 6 long along the model's y axis, the axis the
// arrow's matrix points along its flight.
AddOnFile Bow() {
    const float lo[3] = {-0.3f, -6.0f, -0.3f}, hi[3] = {0.3f, 6.0f, 0.3f};
    AddOnFile f = Box(lo, hi, "WCA001.dds");
    f.header.kind = kDemoBowAddOnKind;
    return f;
}
AddOnFile Arrow() {
    const float lo[3] = {-0.25f, -3.0f, -0.25f}, hi[3] = {0.25f, 3.0f, 0.25f};
    return Box(lo, hi, "ACA3000.dds");
}

bool WriteFile(const std::string& installDir, const std::string& path,
               const std::vector<uint8_t>& bytes, std::string* error) {
    const fs::path file = fs::path(installDir) / path;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f) {
        *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> FightDemoShotFiles() {
    return {std::string("datas/mesh/") + kDemoBowFile, std::string("datas/mesh/") + kDemoArrowFile,
            "datas/Texture/WCA001.d2s", "datas/Texture/ACA3000.d2s"};
}

std::vector<std::string> FightDemoEffectFiles() {
    std::vector<std::string> out;
    for (const EffectFile& f : EffectFiles())
        out.push_back(f.path);
    return out;
}

const uint8_t* DigitGlyph(int digit) {
    return kGlyphs[digit >= 0 && digit <= 9 ? digit : 0];
}

std::vector<std::string> FightDemoAnimations() {
    std::vector<std::string> out;
    for (const DemoModelSet& set : DemoModelSets())
        for (int motion : kAttackMotions) {
            char name[32];
            std::snprintf(name, sizeof name, "M%c%c%04d.ani", BodyKindLetter(set.kind),
                          ClassLetter(set.cls), motion);
            out.push_back(std::string("datas/animation/") + name);
        }
    return out;
}

// The bow's attack steps (126, 127) are read by its weapon kind's digit (kind 4: digit 3), as
// the demo sword's are by the digit 0.
constexpr int kBowMotionDigit = 3;

std::vector<std::string> FightDemoBowAnimations() {
    std::vector<std::string> out;
    for (const DemoModelSet& set : DemoModelSets())
        for (int motion : {126, 127}) {
            char name[32];
            std::snprintf(name, sizeof name, "M%c%c%d%03d.ani", BodyKindLetter(set.kind),
                          ClassLetter(set.cls), kBowMotionDigit, motion);
            out.push_back(std::string("datas/animation/") + name);
        }
    return out;
}

// The wave (emote 5): the arms and legs swing wide for four seconds.
constexpr int kWaveMotion = 801;
constexpr float kWaveSwing = 1.2f;
constexpr int kWaveFrames = 120;

std::vector<std::string> EmoteDemoAnimations() {
    std::vector<std::string> out;
    for (const DemoModelSet& set : DemoModelSets()) {
        char name[32];
        std::snprintf(name, sizeof name, "M%c%c%04d.ani", BodyKindLetter(set.kind),
                      ClassLetter(set.cls), kWaveMotion);
        out.push_back(std::string("datas/animation/") + name);
    }
    return out;
}

// The pick-up: half a second, its hit point at the middle of the bend.
constexpr int kPickUpMotion = 142;
constexpr float kPickUpSwing = 0.4f;
constexpr int kPickUpFrames = 15;
constexpr int32_t kPickUpHitTick = kPickUpFrames * 160 / 2;

std::vector<std::string> PickUpDemoAnimations() {
    std::vector<std::string> out;
    for (const DemoModelSet& set : DemoModelSets()) {
        char name[32];
        std::snprintf(name, sizeof name, "M%c%c%04d.ani", BodyKindLetter(set.kind),
                      ClassLetter(set.cls), kPickUpMotion);
        out.push_back(std::string("datas/animation/") + name);
    }
    return out;
}

namespace {

std::vector<uint8_t> PickUpAnimation() {
    modelfiles::AniFile a = DemoBipedAnimation(kPickUpSwing, kPickUpFrames);
    uint8_t* h = a.headerBlock.data();
    h[modelfiles::kAniMarkCountOffset] = 1;
    modelfiles::SetHeaderI32(h, modelfiles::kAniHitTimesOffset, kPickUpHitTick);
    modelfiles::SetHeaderI32(h, modelfiles::kAniMarkTimesOffset, kPickUpFrames * 160);
    return modelfiles::WriteAni(a);
}

}  // namespace

std::vector<std::string> FightDemoPictures() {
    std::vector<std::string> out;
    for (int i = 0; i < 10; ++i)
        out.push_back(kData + "num_" + std::to_string(i) + ".bmp");
    for (const char* m : kMarks)
        out.push_back(kData + m);
    return out;
}

bool WriteFightDemo(const std::string& installDir, std::string* error) {
    for (int i = 0; i < 10; ++i)
        if (!Save(installDir, kData + "num_" + std::to_string(i) + ".bmp",
                  Picture(kDigitW, kDigitH, kGlyphs[i], 0xFFFFFFFFu), error))
            return false;
    const uint32_t inks[] = {0xFFFF4040u, 0xFFFFA040u, 0xFF40A0FFu};
    for (int i = 0; i < 3; ++i)
        if (!Save(installDir, kData + kMarks[i], Picture(48, 24, nullptr, inks[i]), error))
            return false;
    const std::vector<uint8_t> attack = AttackAnimation();
    const std::vector<uint8_t> wave =
        modelfiles::WriteAni(DemoBipedAnimation(kWaveSwing, kWaveFrames));
    std::vector<std::pair<std::string, const std::vector<uint8_t>*>> files;
    for (const std::string& path : FightDemoAnimations())
        files.emplace_back(path, &attack);
    for (const std::string& path : FightDemoBowAnimations())
        files.emplace_back(path, &attack);
    for (const std::string& path : EmoteDemoAnimations())
        files.emplace_back(path, &wave);
    const std::vector<uint8_t> pickUp = PickUpAnimation();
    for (const std::string& path : PickUpDemoAnimations())
        files.emplace_back(path, &pickUp);
    std::vector<EffectFile> effects = EffectFiles();
    std::vector<std::vector<uint8_t>> texts;
    texts.reserve(effects.size());
    for (const EffectFile& e : effects) {
        if (e.text.empty()) {
            if (!WriteDemoImage(installDir, {e.path, 32, 32, DemoFormat::Dds}, error))
                return false;
            continue;
        }
        texts.emplace_back(e.text.begin(), e.text.end());
        files.emplace_back(e.path, &texts.back());
    }
    for (const auto& [path, bytes] : files)
        if (!WriteFile(installDir, path, *bytes, error))
            return false;
    // The walker's bow and its arrow, each with a texture of its own.
    const std::vector<std::string> shot = FightDemoShotFiles();
    return WriteFile(installDir, shot[0], WriteAddOnFile(Bow()), error) &&
           WriteFile(installDir, shot[1], WriteAddOnFile(Arrow()), error) &&
           WriteDemoImage(installDir, {shot[2], 16, 16, DemoFormat::Dds}, error) &&
           WriteDemoImage(installDir, {shot[3], 16, 16, DemoFormat::Dds}, error);
}

}  // namespace datatool
