/*
 * Builds the demo install's effect files as field values and writes them below the install folder.
 * The builders return scripts, billboards, composites, index rows and models without touching the
 * disk; WriteDemoEffects passes these through the matching format writers and saves the text, and
 * draws the textures itself or through WriteDemoImage. The files find each other only by name: the
 * index names the composite, the composite names the billboard and the ring model, and the
 * billboard names its texture. A path changed in one builder must therefore be changed in
 * WriteDemoEffects and in the files that refer to it.
 */
#include "DemoEffects.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "Demo.h"
#include "EffectModelCommand.h"
#include "platform/gfx/image/ImageCodec.h"

namespace datatool {

namespace fs = std::filesystem;

// Each script is a header and a chain of keywords with their values. A keyword can be added more
// than once: each ADDCOLOR is one key, led by its time. In every script here the last colour key
// stands at the particle's life (1200, 300, 2400, 1600 or 800) and ends in 0, so a changed life
// needs its last key moved with it.
std::vector<DemoEffectScript> DemoEffectScripts() {
    std::vector<DemoEffectScript> out;
    FxScriptFields dust;
    dust.header = "SPRITE:";
    dust.AddWords("NAME", {"dustcloud"})
        .Add("ENDTIME", {2})
        .Add("LIFETIME", {1200})
        .Add("WIDTH", {0.6f})
        .Add("HEIGHT", {0.6f})
        .AddWords("TEXTURE", {"..\\datas\\effect\\dustcloud.dxt"})
        .Add("EMITRATE", {8, 12})
        .Add("SPAWNDIR", {-0.2f, 0.1f, -0.2f, 0.2f, 0.4f, 0.2f})
        .Add("ADDCOLOR", {0, 0.8f, 0.75f, 0.7f, 0.6f})
        .Add("ADDCOLOR", {1200, 0.8f, 0.75f, 0.7f, 0})
        .Add("ADDSCALE", {0, 0, 0, 0})
        .Add("ADDSCALE", {1200, 1.5f, 1.5f, 1.5f})
        .Add("TICKSPERFRAME", {160})
        .Add("FRAMESPEED", {30})
        .AddWords("LOOP", {"FALSE"})
        .AddWords("SRCBLEND", {"D3DBLEND_SRCALPHA"})
        .AddWords("DESTBLEND", {"D3DBLEND_INVSRCALPHA"});
    out.push_back({"datas/EFFECT/dustcloud_sprite.fx", dust});
    FxScriptFields trail;
    trail.header = "PARTICLE_VERTEX:";
    trail.AddWords("NAME", {"sword trail"})
        .Add("LIFE", {300})
        .Add("ADDCOLOR", {0, 0.6f, 0.8f, 1, 0.8f})
        .Add("ADDCOLOR", {300, 0.6f, 0.8f, 1, 0});  // a strip has no TEXTURE keyword
    out.push_back({"datas/EFFECT/StripSwordTrail_common.fx", trail});
    FxScriptFields sparks;
    // EMITPOS and SPAWNDIR hold two x, y, z triples, the lower bounds and then the upper ones.
    // Here the sparks start in a small box and leave with a y between 1 and 2.
    sparks.header = "PARTICLE:";
    sparks.AddWords("NAME", {"sparks"})
        .Add("TICKSPERFRAME", {160})
        .Add("FRAMESPEED", {30})
        .Add("LASTFRAME", {30})
        .Add("LIFE", {2400})
        .Add("ENDTIME", {4800})
        .Add("SIZE", {0.8f})
        .Add("GRAVITY", {-2})
        .Add("EMITRATE", {40, 60})
        .Add("EMITPOS", {-0.1f, 0, -0.1f, 0.1f, 0.2f, 0.1f})
        .Add("SPAWNDIR", {-0.5f, 1, -0.5f, 0.5f, 2, 0.5f})
        .AddWords("TAIL", {"FALSE"})
        .AddWords("LOOP", {"TRUE"})
        .Add("ADDCOLOR", {0, 1, 0.8f, 0.4f, 1})
        .Add("ADDCOLOR", {2400, 1, 0.3f, 0.1f, 0})
        .AddWords("SRCBLEND", {"D3DBLEND_ONE"})
        .AddWords("DESTBLEND", {"D3DBLEND_ONE"})
        .AddWords("TEXTURE", {"..\\datas\\effect\\spark.dxt"});
    out.push_back({"datas/EFFECT/spark_particle.fx", sparks});
    // The sparkle over every item lying on the ground: gold points rising slowly.
    FxScriptFields itemSparkle;
    itemSparkle.header = "PARTICLE:";
    itemSparkle.AddWords("NAME", {"item sparkle"})
        .Add("TICKSPERFRAME", {160})
        .Add("FRAMESPEED", {30})
        .Add("LASTFRAME", {30})
        .Add("LIFE", {1600})
        .Add("ENDTIME", {4800})
        .Add("SIZE", {0.6f})
        .Add("GRAVITY", {0})
        .Add("EMITRATE", {100, 160})
        .Add("EMITPOS", {-1, 0, -1, 1, 2, 1})
        .Add("SPAWNDIR", {-0.2f, 1, -0.2f, 0.2f, 2, 0.2f})
        .AddWords("TAIL", {"FALSE"})
        .AddWords("LOOP", {"TRUE"})
        .Add("ADDCOLOR", {0, 1, 0.9f, 0.4f, 1})
        .Add("ADDCOLOR", {1600, 1, 0.9f, 0.4f, 0})
        .AddWords("SRCBLEND", {"D3DBLEND_ONE"})
        .AddWords("DESTBLEND", {"D3DBLEND_ONE"})
        .AddWords("TEXTURE", {"..\\datas\\effect\\spark.dxt"});
    out.push_back({"datas/EFFECT/item_part.fx", itemSparkle});
    // The five firework launchers: a rising shot and the burst it ends in, each in its own
    // colour.
    const float hues[5][3] = {
        {1, 0.3f, 0.2f}, {1, 0.8f, 0.2f}, {0.3f, 1, 0.4f}, {0.3f, 0.6f, 1}, {0.9f, 0.4f, 1}};
    // The index goes into both file names, so launcher 0 gets PocSho0_part.fx and PocBom0_part.fx.
    // The shot and the burst share one row of hues, and their two colour keys differ only in time
    // and in the last value, so the colour stays the same while it fades.
    for (int i = 0; i < 5; ++i) {
        const float* h = hues[i];
        FxScriptFields shot;
        shot.header = "PARTICLE:";
        shot.AddWords("NAME", {"firework shot " + std::to_string(i)})
            .Add("TICKSPERFRAME", {160})
            .Add("FRAMESPEED", {30})
            .Add("LASTFRAME", {30})
            .Add("LIFE", {800})
            .Add("ENDTIME", {1600})
            .Add("SIZE", {0.5f})
            .Add("GRAVITY", {-1})
            .Add("EMITRATE", {20, 30})
            .Add("EMITPOS", {-0.05f, 0, -0.05f, 0.05f, 0, 0.05f})
            .Add("SPAWNDIR", {-0.1f, 6, -0.1f, 0.1f, 8, 0.1f})
            .AddWords("TAIL", {"TRUE"})
            .AddWords("LOOP", {"FALSE"})
            .Add("ADDCOLOR", {0, h[0], h[1], h[2], 1})
            .Add("ADDCOLOR", {800, h[0], h[1], h[2], 0})
            .AddWords("SRCBLEND", {"D3DBLEND_ONE"})
            .AddWords("DESTBLEND", {"D3DBLEND_ONE"})
            .AddWords("TEXTURE", {"..\\datas\\effect\\spark.dxt"});
        out.push_back({"datas/EFFECT/PocSho" + std::to_string(i) + "_part.fx", shot});
        FxScriptFields burst;
        // Both EMITPOS triples are zero, so the whole burst starts at one point, and SPAWNDIR is
        // the same to both sides on each axis, so it spreads in all directions. The shot above has
        // a narrow x and z range and a y of 6 to 8 instead.
        burst.header = "PARTICLE:";
        burst.AddWords("NAME", {"firework burst " + std::to_string(i)})
            .Add("TICKSPERFRAME", {160})
            .Add("FRAMESPEED", {30})
            .Add("LASTFRAME", {30})
            .Add("LIFE", {1600})
            .Add("ENDTIME", {800})
            .Add("SIZE", {0.9f})
            .Add("GRAVITY", {-0.5f})
            .Add("EMITRATE", {150, 200})
            .Add("EMITPOS", {0, 0, 0, 0, 0, 0})
            .Add("SPAWNDIR", {-4, -4, -4, 4, 4, 4})
            .AddWords("TAIL", {"FALSE"})
            .AddWords("LOOP", {"FALSE"})
            .Add("ADDCOLOR", {0, h[0], h[1], h[2], 1})
            .Add("ADDCOLOR", {1600, h[0], h[1], h[2], 0})
            .AddWords("SRCBLEND", {"D3DBLEND_ONE"})
            .AddWords("DESTBLEND", {"D3DBLEND_ONE"})
            .AddWords("TEXTURE", {"..\\datas\\effect\\spark.dxt"});
        out.push_back({"datas/EFFECT/PocBom" + std::to_string(i) + "_part.fx", burst});
    }
    return out;
}

// WriteDemoEffects picks the format by the ending: ".bmp" gives a BMP and anything else a DDS,
// which is why ".dxt" names work. A texture that a script above names has to be listed here. The
// coat's glow is not, because WriteGlowTexture draws it.
std::vector<std::string> DemoEffectTextures() {
    return {"datas/EFFECT/dustcloud.dxt", "datas/EFFECT/glow_blue.dxt", "datas/EFFECT/spark.dxt",
            "datas/EFFECT/sword_trail.dxt", "datas/EFFECT/amd/sword_light.dxt",
            "datas/EFFECT/amd/ring.bmp"};
}

// Opacity rises in a straight line from the inner radius to the ring, stays at 1 across it and
// falls in a straight line to the edge. With 0.45, 0.6 and 0.8, r = 0.525 gives 0.075 / 0.15 =
// 0.5, r = 0.7 gives 1 and r = 0.9 gives 0.1 / 0.2 = 0.5. The constants must stay in rising order
// below 1.
float DemoGlowAlpha(float r) {
    // In a square picture the corners lie at up to about 1.41, beyond the edge. Without this test
    // the last line would turn negative there, and the caller could not store that in a byte.
    if (r <= kDemoGlowInner || r >= 1.0f)
        return 0.0f;
    if (r < kDemoGlowRingFrom)
        return (r - kDemoGlowInner) / (kDemoGlowRingFrom - kDemoGlowInner);
    if (r <= kDemoGlowRingTo)
        return 1.0f;
    return (1.0f - r) / (1.0f - kDemoGlowRingTo);
}

// Starts from the format's default values, so only the fields that matter to the glow are set
// here.
BillboardDefinition DemoGlowBillboard() {
    BillboardDefinition d = BillboardDefinition::FileDefaults();
    d.effectName = "coat_glow";
    // One child every 0.25 with a life of 1.0 makes four alive at a time, which is exactly this
    // cap. Change the life or the interval and the cap has to follow.
    d.maxChildren = 4;
    d.childrenPerEmission = 1;
    d.childLifeMin = d.childLifeMax = 1.0f;
    d.intervalMin = d.intervalMax = 0.25f;
    d.emitPosition = {0, 0, 3};
    d.blendType = 1;  // the texture's own colour on the screen
    d.localSpace = 1;
    // A single key at time 0 for colour and for scale keeps both constant over a child's life.
    d.colorKeys = {{0, 0xFFFFFFFFu}};
    d.scaleKeys = {{0, 4, 4}};
    d.textureName = d.textureToLoad = "..\\datas\\EFFECT\\coat_glow.dxt";
    d.divideX = d.divideY = 1;
    d.frameCount = 1;
    d.frameDelay = 0.1f;
    d.syncLifetime = 1;
    return d;
}

// The glow object names no bone of its own, while the ring sets "NONE" to opt out of the
// composite's spine bone. Both file names must match what WriteDemoEffects saves.
FxmFields DemoGlowComposite() {
    FxmFields f;
    f.followBone = "Bip01 Spine";
    FxmObjectFields glow;
    glow.file = "..\\datas\\FX\\coat_glow.txt";
    glow.blend = "ALPHABLEND";
    FxmObjectFields ring;
    ring.mesh = true;
    ring.file = "..\\datas\\EFFECT\\amd\\glow_ring.amd";
    ring.followBone = "NONE";
    ring.blend = "ALPHABLEND";
    ring.useZBuffer = "false";
    f.objects = {glow, ring};
    return f;
}

// Each section is a tag with rows of number, part and file name. Only the item row fills the part,
// and the files are given by bare name, without their folder.
std::vector<FxIndexSection> DemoFxIndex() {
    return {{"<item_parts_effect>", {{kDemoGlowItem, "CLOTHES", "coat_glow.fxm"}}},
            // The weapon trail and the first war-merit aura by number, beside the manager's own
            // copies; upgrade effect 0, the auto-play window's range ring, is the flat ring
            // model the glow composite draws too.
            {"<mugong_trail_sword>", {{1, "", "StripSwordTrail_common.fx"}}},
            {"<upgrade_and_item_ase>", {{0, "", "glow_ring.amd"}, {1, "", "AuraBlueMH3rd.AMD"}}}};
}

asefile::Scene DemoAuraModel() {
    // A flat square round the character's middle, facing the viewer (the renderer turns it to
    // the camera): an aura of half-size 5 with a hole of half-size 3 where the body stands.
    asefile::Node n;
    n.name = "Aura01";
    // In the file's x-z plane, which the reader turns upright.
    n.vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5},
                  {-3, 0, -3}, {3, 0, -3}, {3, 0, 3}, {-3, 0, 3}};
    // Vertices 0 to 3 are the outer corners and 4 to 7 the inner ones in the same order, so each
    // side of the frame is a four-cornered strip cut into two triangles. The remainder closes the
    // loop: side 3 joins corners 3 and 0 with 7 and 4, giving faces (3, 0, 4) and (3, 4, 7).
    for (int s = 0; s < 4; ++s) {
        const int o0 = s, o1 = (s + 1) % 4, i0 = 4 + s, i1 = 4 + (s + 1) % 4;
        n.faces.push_back({o0, o1, i1, 0, false});
        n.faces.push_back({o0, i1, i0, 0, false});
    }
    asefile::Scene scene;
    scene.nodes = {n};
    return scene;
}

// Needs no files of its own beyond the composites: the ring model and the coat's billboard they
// name are saved by WriteDemoEffects.
std::vector<DemoComposite> DemoManagerComposites() {
    // The light-foot leaves and the soul orbs: one ring model each, the leaves at the feet.
    FxmFields leaf;
    leaf.followBone = "Bip01 Footsteps";
    FxmObjectFields ring;
    ring.mesh = true;
    ring.file = "..\\datas\\EFFECT\\amd\\glow_ring.amd";
    ring.followBone = "NONE";
    ring.blend = "ADDBLEND";
    ring.useZBuffer = "false";
    // The list takes a copy of the ring, so it has to be complete by now; the soul composite below
    // gets a second copy of the same values.
    leaf.objects = {ring};
    FxmFields soul;
    soul.followBone = "Bip01 Spine";
    soul.objects = {ring};
    // The angel-wing costume's effect (the costume's own effect file by its id): the coat's
    // glow at the back, so a costume shown in the web shop's try-on window brings an effect along.
    FxmFields angel;
    angel.followBone = "Bip01 Spine1";
    FxmObjectFields glow;
    glow.file = "..\\datas\\FX\\coat_glow.txt";
    glow.blend = "ALPHABLEND";
    angel.objects = {glow};
    return {{"datas/FX/leaf.fxm", leaf},
            {"datas/FX/soulstone.fxm", soul},
            {"datas/FX/angelwing.fxm", angel}};
}

namespace {

// Also carries the encoded DDS bytes, so the string may hold zero bytes and the file is opened in
// binary mode to keep each byte as it is.
bool WriteText(const fs::path& path, const std::string& text, std::string* error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    // Closing before the check flushes the buffer, so a write that fails only at the end, as on a
    // full disk, is still reported. A folder that could not be made shows up here as well, as a
    // failed open.
    f.close();
    if (!f) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool WriteFlatTexture(const fs::path& path, const uint8_t (&rgb)[3], std::string* error) {
    namespace img = platform::gfx::image;
    img::Image picture = img::Image::Create(img::Format::A8R8G8B8, 32, 32);
    std::vector<uint8_t>& px = picture.Surface(0, 0);
    // A8R8G8B8 lies in memory as blue, green, red, alpha, hence the reversed order: {255, 128, 0}
    // would be stored as 0, 128, 255, 255.
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        px[i] = rgb[2], px[i + 1] = rgb[1], px[i + 2] = rgb[0];
        px[i + 3] = 255;
    }
    std::vector<uint8_t> bytes;
    if (img::SaveToMemory(picture, img::FileFormat::Dds, &bytes) != img::Status::Ok) {
        *error = "cannot encode " + path.string();
        return false;
    }
    return WriteText(path, std::string(bytes.begin(), bytes.end()), error);
}

// The glow is a halo in the flat colour: clear in the middle, where the character's chest shows
// through, opaque on a ring, fading out towards the edge. A glow texture opaque to its edges
// drew a solid square over the character's chest.
bool WriteGlowTexture(const fs::path& path, std::string* error) {
    namespace img = platform::gfx::image;
    constexpr uint32_t kSize = 64;
    img::Image picture = img::Image::Create(img::Format::A8R8G8B8, kSize, kSize);
    std::vector<uint8_t>& px = picture.Surface(0, 0);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const float half = kSize / 2.0f;
            // The half pixel measures from pixel centres, which keeps the halo symmetrical: x = 0
            // gives (0.5 - 32) / 32 = -0.984 and x = 63 gives 0.984.
            const float dx = (static_cast<float>(x) + 0.5f - half) / half;
            const float dy = (static_cast<float>(y) + 0.5f - half) / half;
            const float alpha = DemoGlowAlpha(std::sqrt(dx * dx + dy * dy));
            uint8_t* p = &px[(static_cast<size_t>(y) * kSize + x) * 4];
            // The colour is stored even where the opacity is 0, so a filtered sample between a
            // clear and an opaque pixel mixes only the opacity.
            p[0] = kDemoGlowRgb[2], p[1] = kDemoGlowRgb[1], p[2] = kDemoGlowRgb[0];
            // Rounds instead of cutting off: 0.5 * 255 = 127.5 becomes 128. DemoGlowAlpha stays
            // within 0 to 1, so the result fits a byte.
            p[3] = static_cast<uint8_t>(std::lround(alpha * 255.0f));
        }
    std::vector<uint8_t> bytes;
    if (img::SaveToMemory(picture, img::FileFormat::Dds, &bytes) != img::Status::Ok) {
        *error = "cannot encode " + path.string();
        return false;
    }
    return WriteText(path, std::string(bytes.begin(), bytes.end()), error);
}

}  // namespace

// Stops at the first file that fails and returns the error its writer set. Files saved before that
// stay, and a further run writes them all again from the start.
bool WriteDemoEffects(const std::string& installDir, std::string* error) {
    const fs::path root(installDir);
    if (!WriteText(root / "datas/FX/coat_glow.txt", WriteBillboardFile(DemoGlowBillboard()), error) ||
        !WriteText(root / "datas/FX/coat_glow.fxm", WriteFxmFile(DemoGlowComposite()), error) ||
        !WriteText(root / "datas/EFFECT/fxIndex.txt", WriteFxIndex(DemoFxIndex()), error) ||
        !WriteText(root / "datas/EFFECT/amd/glow_ring.amd",
                   asefile::WriteAseModel(SampleEffectModel()), error) ||
        // The war's side-1 captain's blow in the kill cut-in (kind 1).
        !WriteText(root / "datas/EFFECT/amd/MNK15450280_1.amd",
                   asefile::WriteAseModel(SampleEffectModel()), error) ||
        !WriteGlowTexture(root / "datas/EFFECT/coat_glow.dxt", error))
        return false;
    // Both sides' auras get the same model; only the file names differ.
    for (const char* aura : {"datas/EFFECT/amd/AuraBlueMH3rd.AMD", "datas/EFFECT/amd/AuraRedMH3rd.AMD"})
        if (!WriteText(root / aura, asefile::WriteAseModel(DemoAuraModel()), error))
            return false;
    for (const DemoComposite& c : DemoManagerComposites())
        if (!WriteText(root / c.path, WriteFxmFile(c.fields), error))
            return false;
    for (int i = 0; i < 2; ++i)
        if (!WriteFlatTexture(root / kDemoMarkerTextures[i], kDemoMarkerRgb, error))
            return false;
    for (const DemoEffectScript& s : DemoEffectScripts()) {
        const fs::path path = fs::path(installDir) / s.path;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        // Binary mode matters here: in text mode Windows would turn the "\r\n" written below into
        // "\r\r\n".
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        // The scripts are text files of the original platform: CRLF line ends.
        f << WriteFxScript(s.fields, "\r\n");
        f.close();
        if (!f) {
            *error = "cannot write " + path.string();
            return false;
        }
    }
    for (const std::string& t : DemoEffectTextures()) {
        // The length test comes first because size() - 4 would wrap round for a shorter name and
        // make compare throw. The match is case-sensitive: "ring.bmp" becomes a BMP, but a name
        // ending in ".BMP" would be written as a DDS.
        const bool bmp = t.size() > 4 && t.compare(t.size() - 4, 4, ".bmp") == 0;
        if (!WriteDemoImage(installDir, {t, 32, 32, bmp ? DemoFormat::Bmp : DemoFormat::Dds},
                            error))
            return false;
    }
    return true;
}

}  // namespace datatool
