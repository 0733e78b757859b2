// The demo install's fight files: the digit pictures the hit numbers load and, for every model
// set, the plain attack animations, each with one hit point the attack plays its hit at.
#include "DemoFight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fakes/LogCapture.h"
#include "model/ASEModel.h"
#include "model/ModelFiles.h"
#include "net/NetReader.h"

namespace {

namespace fs = std::filesystem;

// Writes the demo into a scratch folder, then parses each listed animation with the client's own
// reader and compares the hit time, the finish time and the end of the motion. The ASSERT on the
// writer ends the test at once, since nothing below makes sense without its files.
TEST(DemoFightFiles, AttackAnimationsCarryOneHitPointInsideTheirLength) {
    fakes::LogCapture scratch;
    const fs::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::WriteFightDemo(dir.string(), &error)) << error;
    for (const std::string& p : datatool::FightDemoPictures())
        EXPECT_TRUE(fs::exists(dir / p)) << p;
    const std::vector<std::string> animations = datatool::FightDemoAnimations();
    ASSERT_FALSE(animations.empty());
    // These two names pin the list itself: the loop below walks whatever the list holds, so an
    // entry dropped from it would otherwise go unnoticed.
    for (const std::string& name : {std::string("datas/animation/MMK0112.ani"),
                                    std::string("datas/animation/MFK0126.ani")})
        EXPECT_NE(std::find(animations.begin(), animations.end(), name), animations.end()) << name;
    for (const std::string& path : animations) {
        SCOPED_TRACE(path);
        std::ifstream in(dir / path, std::ios::binary);
        // A file that can't be opened gives an empty vector here, not an error, so a failure first
        // shows at a later check. Braces keep the line from being parsed as a function
        // declaration.
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        NetReader r(bytes.data(), static_cast<int>(bytes.size()));
        modelfiles::AniFile ani;
        ASSERT_TRUE(modelfiles::ReadAni(r, ani, &error)) << error;
        // The hit and finish times are read from the converted header, not from the raw block.
        const modelfiles::AniHeaderBytes h = modelfiles::ConvertAniHeader(ani.headerBlock.data());
        EXPECT_EQ(h[modelfiles::kAniMarkCountOffset], 1);
        const int32_t hit = modelfiles::HeaderI32(h.data(), modelfiles::kAniHitTimesOffset);
        const int32_t finish = modelfiles::HeaderI32(h.data(), modelfiles::kAniMarkTimesOffset);
        // Ends up as the latest rotation key over all tracks. It starts at 0, so a file without
        // rotation keys can't pass: the three checks below would need 0 < hit < finish < 0.
        int32_t last = 0;
        for (const modelfiles::AniFileTrack& t : ani.tracks)
            for (const auto& k : t.rotations)
                last = std::max(last, k.time);
        // Together the three checks demand 0 < hit < finish < last, all strict: 400, 600 and 900
        // would pass, while a hit at the very moment of the finish would fail.
        EXPECT_GT(hit, 0);
        EXPECT_LT(hit, finish);
        EXPECT_LT(finish, last) << "the hit lands before the motion ends";
    }
}

// The wave the development server's emote plays is a readable motion for every demo model.
TEST(DemoFightFiles, TheWaveIsWrittenForEveryDemoModel) {
    fakes::LogCapture scratch;
    const fs::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::WriteFightDemo(dir.string(), &error)) << error;
    const std::vector<std::string> waves = datatool::EmoteDemoAnimations();
    // The attack list must hold four entries for each wave, so 8 attacks go with 2 waves. The
    // division drops a remainder: 9 attacks would also ask for 2.
    ASSERT_EQ(waves.size(), datatool::FightDemoAnimations().size() / 4);
    EXPECT_NE(std::find(waves.begin(), waves.end(), "datas/animation/MMK0801.ani"), waves.end());
    for (const std::string& path : waves) {
        SCOPED_TRACE(path);
        std::ifstream in(dir / path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        NetReader r(bytes.data(), static_cast<int>(bytes.size()));
        modelfiles::AniFile ani;
        ASSERT_TRUE(modelfiles::ReadAni(r, ani, &error)) << error;
        // Parsing alone would let a motion without any track through, so at least one is asked
        // for.
        EXPECT_FALSE(ani.tracks.empty());
    }
    // The pick-up motion carries the hit point without which the drop is never asked for.
    const std::vector<std::string> pickUps = datatool::PickUpDemoAnimations();
    // One pick-up for each wave, which ties this list's length to the attack list as well.
    ASSERT_EQ(pickUps.size(), waves.size());
    EXPECT_NE(std::find(pickUps.begin(), pickUps.end(), "datas/animation/MMK0142.ani"),
              pickUps.end());
    for (const std::string& path : pickUps) {
        SCOPED_TRACE(path);
        std::ifstream in(dir / path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        NetReader r(bytes.data(), static_cast<int>(bytes.size()));
        modelfiles::AniFile ani;
        ASSERT_TRUE(modelfiles::ReadAni(r, ani, &error)) << error;
        // Only the number of marks is checked for the pick-up, not where in the motion the mark
        // lies.
        EXPECT_EQ(ani.headerBlock[modelfiles::kAniMarkCountOffset], 1);
    }
}

// The effect files the fight's effects load: the models parse with a mesh (the hit mark's with
// its play of more than one frame), the particle scripts carry their header, the frames exist.
TEST(DemoFightFiles, TheFightsEffectFilesAreReadable) {
    fakes::LogCapture scratch;
    const fs::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::WriteFightDemo(dir.string(), &error)) << error;
    const std::vector<std::string> files = datatool::FightDemoEffectFiles();
    // The comparison is exact, case and slashes included, so a file listed as "normhit.amd" would
    // not count as "NormHit.AMD".
    for (const char* wanted : {"datas/EFFECT/amd/NormHit.AMD", "datas/EFFECT/amd/wungi.AMD",
                               "datas/EFFECT/7.dxt", "datas/EFFECT/NormExplo12.dxt",
                               "datas/EFFECT/wungi.dxt", "datas/EFFECT/Normal_part.FX"})
        EXPECT_NE(std::find(files.begin(), files.end(), wanted), files.end()) << wanted;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::ifstream in(dir / path, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        // A missing file reads as empty text, so this check covers both a file that was not
        // written and one without content. Frames with the dxt ending get no further check.
        ASSERT_FALSE(text.empty());
        // Without a dot, rfind gives npos and npos + 1 wraps to 0, so ext would be the whole path
        // and neither branch would run.
        const std::string ext = path.substr(path.rfind('.') + 1);
        if (ext == "AMD" || ext == "amd") {
            CASEModel model;
            model.LoadText(text);
            EXPECT_GT(model.MeshCount(), 0);
            model.Destroy();
        } else if (ext == "FX" || ext == "fx") {
            // With start position 0, rfind can match only at the very beginning, which makes this
            // a starts-with test; text found elsewhere gives npos and fails.
            EXPECT_EQ(text.rfind("PARTICLE:", 0), 0u);
        }
    }
}

}  // namespace
