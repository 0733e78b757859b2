// The demo install's effect folder read back by the client's readers: every script through the
// script grammar (each written line reaches the kind once, in order) and through its own kind's
// reader, every texture decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "DemoEffects.h"
#include "effect/CFXResource.h"
#include "effect/CParticleEffect.h"
#include "effect/FxIndex.h"
#include "effect/CSpriteEffect.h"
#include "effect/CStripEffect.h"
#include "effect/FxScript.h"
#include "fakes/LogCapture.h"
#include "platform/base/DebugOutput.h"
#include "platform/gfx/image/ImageCodec.h"

namespace {

namespace img = platform::gfx::image;

// Writes the demo effects to a scratch folder and compares what the client's readers make of them
// with the tool's own in-memory descriptions. The first test uses a script kind that accepts and
// records every keyword, so it exercises the grammar alone; the second loads each script into the
// effect class its header selects. The last follows the coat's glow from the index through the
// composite and billboard to the pixels of its texture. Debug output is shared by the process, so
// it is cleared before each script is read.
struct EveryKeyword : FxScriptKind {
    explicit EveryKeyword(std::string h) : header(std::move(h)) {}
    const char* Header() const override { return header.c_str(); }
    bool Keyword(const FxScriptLine& line) override {
        keywords.emplace_back(line.Keyword());
        return true;
    }
    std::string header;
    std::vector<std::string> keywords;
};

}  // namespace

TEST(DemoEffects, ScriptsAndTexturesReadBack) {
    fakes::LogCapture scratch;
    const std::filesystem::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::WriteDemoEffects(dir.string(), &error)) << error;
    const auto scripts = datatool::DemoEffectScripts();
    ASSERT_GE(scripts.size(), 2u);
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.path);
        EveryKeyword kind(s.fields.header);
        platform::base::ClearDebugOutput();
        EXPECT_EQ(ReadFxScript((dir / s.path).string().c_str(), kind), FxScriptResult::kLoaded);
        EXPECT_TRUE(platform::base::DebugOutputLines().empty());
        // Has to stop the test on a mismatch, because the loop below indexes the written lines by
        // the count of the read ones.
        ASSERT_EQ(kind.keywords.size(), s.fields.lines.size());
        for (size_t i = 0; i < kind.keywords.size(); ++i)
            EXPECT_EQ(kind.keywords[i], s.fields.lines[i].keyword);
    }
    int dxt = 0, bmp = 0;
    for (const std::string& t : datatool::DemoEffectTextures()) {
        SCOPED_TRACE(t);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(img::ReadImageFile((dir / t).string(), &bytes));
        img::Image picture;
        img::ImageInfo info;
        EXPECT_EQ(img::LoadFromMemory(bytes.data(), bytes.size(), img::LoadParams{}, &picture, &info),
                  img::Status::Ok);
        // The two counts cover different folders: a .dxt counts only outside /amd/ and a .bmp only
        // inside it. Every texture is still decoded, whether it is counted or not.
        const bool inModels = t.find("/amd/") != std::string::npos;
        dxt += t.ends_with(".dxt") && !inModels;
        bmp += t.ends_with(".bmp") && inModels;
    }
    EXPECT_GE(dxt, 2) << "a few .dxt in the effect folder";
    EXPECT_EQ(bmp, 1);
}

// Each script through its own kind's reader: nothing is refused, and what the reader keeps is
// what the tool wrote.
TEST(DemoEffects, EachScriptLoadsIntoItsKind) {
    fakes::LogCapture scratch;
    const std::filesystem::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::WriteDemoEffects(dir.string(), &error)) << error;
    // Gives the first value of the first line with this keyword, or -1 if there is none. A
    // matching line without values makes at(0) throw.
    auto number = [](const FxScriptFields& f, const std::string& keyword) {
        for (const auto& l : f.lines)
            if (l.keyword == keyword)
                return std::stof(l.values.at(0));
        return -1.0f;
    };
    // Repeated keywords each add one key or texture in the reader, so the number of written lines
    // is the size expected there.
    auto count = [](const FxScriptFields& f, const std::string& keyword) {
        size_t n = 0;
        for (const auto& l : f.lines)
            n += l.keyword == keyword;
        return n;
    };
    std::set<std::string> kinds;
    for (const auto& s : datatool::DemoEffectScripts()) {
        SCOPED_TRACE(s.path);
        const std::string path = (dir / s.path).string();
        const FxScriptFields& f = s.fields;
        kinds.insert(f.header);
        platform::base::ClearDebugOutput();
        if (f.header == "SPRITE:") {
            CSpriteEffect sprite;
            sprite.LoadScript(path.c_str());
            EXPECT_EQ(sprite.lifetime, number(f, "LIFETIME"));
            EXPECT_EQ(sprite.textures.size(), count(f, "TEXTURE"));
            EXPECT_EQ(sprite.events.ColorKeys().size(), count(f, "ADDCOLOR"));
            EXPECT_EQ(sprite.events.ScaleKeys().size(), count(f, "ADDSCALE"));
        } else if (f.header == "PARTICLE_VERTEX:") {
            CStripEffect strip;
            strip.LoadScript(path.c_str());
            EXPECT_EQ(strip.life, number(f, "LIFE"));
            EXPECT_EQ(strip.events.ColorKeys().size(), count(f, "ADDCOLOR"));
        } else {
            // A script with any other header stops here instead of being read as a particle
            // script. A new kind needs its own branch and an entry in the set below.
            ASSERT_EQ(f.header, "PARTICLE:");
            CParticleEffect particles;
            particles.LoadScript(path.c_str());
            EXPECT_EQ(particles.particleLife, number(f, "LIFE"));
            EXPECT_EQ(particles.pointSize, number(f, "SIZE"));
            EXPECT_EQ(particles.endTime, number(f, "ENDTIME"));
            EXPECT_EQ(particles.events.ColorKeys().size(), count(f, "ADDCOLOR"));
            EXPECT_EQ(particles.textureName, "..\\datas\\effect\\spark.dxt");
            // Like number, but returns the raw text. A script without LOOP yields an empty string,
            // so the reader is then expected to leave loop false.
            auto word = [&](const std::string& keyword) {
                for (const auto& l : f.lines)
                    if (l.keyword == keyword)
                        return l.values.at(0);
                return std::string();
            };
            EXPECT_EQ(particles.loop, word("LOOP") == "TRUE");
        }
        // Comparing with an empty list, instead of asking whether it is empty, makes a failure
        // print the lines the reader reported.
        EXPECT_EQ(platform::base::DebugOutputLines(), std::vector<std::string>{});
    }
    // Set equality works both ways: each of the three kinds must occur at least once, and no other
    // may.
    EXPECT_EQ(kinds, (std::set<std::string>{"SPRITE:", "PARTICLE_VERTEX:", "PARTICLE:"}));
    // The particle script's texture is one of the install's.
    const auto textures = datatool::DemoEffectTextures();
    // The script spells the folder "effect" and the install list "EFFECT", so the two names agree
    // only when case is ignored.
    EXPECT_NE(std::find(textures.begin(), textures.end(), "datas/EFFECT/spark.dxt"),
              textures.end());
}

// The seeded coat's glow: the index maps the coat's CLOTHES part to the composite, whose files
// exist and read back, and the glow texture is a halo in its one flat colour.
TEST(DemoEffects, TheCoatGlowIsIndexedAndItsFilesReadBack) {
    fakes::LogCapture scratch;
    const std::filesystem::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::WriteDemoEffects(dir.string(), &error)) << error;
    FX::CFXResource& registry = FX::CFXResource::GetInstance();
    // The registry is a singleton, so entries left by earlier tests are dropped before the index
    // is read, and it is emptied again once the values are taken.
    registry.ResetForTests();
    registry.ReadIndex((dir / "datas/EFFECT/fxIndex.txt").string());
    const auto& parts = registry.IndexTables().itemParts;
    // The key is the item's parts number times ten plus the part, with 0 for CLOTHES: a parts
    // number of 123 would give 1230. The next check reads the table's first entry, so the coat has
    // to be that entry.
    ASSERT_EQ(parts.count(FX::ItemPartsNumber(datatool::kDemoGlowItem) * 10 + 0), 1u);
    EXPECT_EQ(parts.begin()->second, "..\\datas\\fx\\coat_glow.fxm");
    // Upgrade effect 0 (the auto-play range ring) names a model the demo writes.
    const auto& upgrades =
        registry.IndexTables().files[static_cast<size_t>(FX::FxTable::kUpgradeAndItemAse)];
    ASSERT_EQ(upgrades.count(0), 1u);
    // Copied because the reset on the next line empties the tables that parts and upgrades refer
    // to. Neither reference may be used after it.
    const std::string ringModel = upgrades.at(0);
    registry.ResetForTests();

    auto below = [&dir](std::string game) {  // "..\datas\x" -> the file in the demo folder
        std::replace(game.begin(), game.end(), '\\', '/');
        // Dropping three characters removes the leading "../", so "..\datas\fx\coat_glow.fxm"
        // becomes datas/fx/coat_glow.fxm under dir.
        return dir / game.substr(3);
    };
    // 14 is the length of "\glow_ring.amd". The size test comes first because the unsigned
    // subtraction would wrap on a shorter name.
    EXPECT_TRUE(ringModel.size() > 14 &&
                ringModel.compare(ringModel.size() - 14, 14, "\\glow_ring.amd") == 0)
        << ringModel;
    EXPECT_TRUE(std::filesystem::exists(dir / "datas/EFFECT/amd/glow_ring.amd"));
    const FxmFields fxm = datatool::DemoGlowComposite();
    ASSERT_EQ(fxm.objects.size(), 2u);
    EXPECT_EQ(fxm.followBone.value_or(""), "Bip01 Spine");
    for (const FxmObjectFields& o : fxm.objects)
        EXPECT_TRUE(std::filesystem::exists(below(o.file))) << o.file;
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadEffectFileLines((dir / "datas/FX/coat_glow.txt").string().c_str(), lines));
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    // The definition starts from the file defaults, and the text is then read into it.
    BillboardDefinition def = BillboardDefinition::FileDefaults();
    ASSERT_EQ(ReadBillboardText(text, def), BillboardReadResult::kLoaded);
    EXPECT_EQ(def.maxChildren, datatool::DemoGlowBillboard().maxChildren);
    std::vector<uint8_t> bytes;
    // The path comes from the definition just read, so this also proves that the billboard file
    // names a texture the demo writes.
    ASSERT_TRUE(img::ReadImageFile(below(def.textureToLoad).string(), &bytes));
    img::Image picture;
    img::ImageInfo info;
    ASSERT_EQ(img::LoadFromMemory(bytes.data(), bytes.size(), img::LoadParams{}, &picture, &info),
              img::Status::Ok);
    // A halo in the flat colour: clear in the middle and at the corners, opaque on its ring.
    const uint32_t half = picture.width / 2;
    // The sample radius is midway between the ring's two edges, which are fractions of the half
    // width. With a half of 32 and edges at 0.5 and 0.7, it would be 32 * 1.2 / 2 = 19.2, cut to
    // 19. The same half serves for x and y, so the picture has to be square.
    const uint32_t ring = static_cast<uint32_t>(
        static_cast<float>(half) * (datatool::kDemoGlowRingFrom + datatool::kDemoGlowRingTo) / 2);
    for (const auto& [x, y, alpha] : std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{
             {half, half, 0u}, {0, 0, 0u}, {half + ring, half, 255u}, {half, half - ring, 255u}}) {
        // The colour is checked even where alpha is 0: the clear pixels must carry the flat colour
        // too, and only alpha shapes the halo.
        EXPECT_EQ(picture.Pixel32(x, y) & 0x00FFFFFFu, 0x0000FF00u) << x << "," << y;
        EXPECT_EQ(picture.Pixel32(x, y) >> 24, alpha) << x << "," << y;
    }
}
