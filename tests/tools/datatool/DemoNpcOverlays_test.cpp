// The demo install holds every picture the NPC overlays load by name.
#include "DemoNpcOverlays.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/LogCapture.h"
#include "effect/SetItemEffects.h"
#include "model/ASEModel.h"
#include "npc/NpcOverlays.h"
#include "platform/gfx/image/ImageCodec.h"

namespace {

namespace img = platform::gfx::image;
namespace fs = std::filesystem;

// The client's "..\datas\..." name as a path below the install folder.
std::string InstallPath(const std::string& clientPath) {
    // Cuts the three leading characters "..\" and then turns the slashes, so "..\datas\a.bmp"
    // becomes "datas/a.bmp". The prefix isn't checked: another start would lose three real
    // characters, and a name shorter than three makes substr throw.
    std::string p = clientPath.substr(3);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

// Rebuilds the list of names from the client's constants and decodes each one below the demo
// folder, so the writer's list is held against what the overlays ask for.
TEST(DemoNpcOverlayPictures, EveryPictureTheOverlaysLoadIsWritten) {
    fakes::LogCapture scratch;
    const fs::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::WriteNpcOverlayPictures(dir.string(), &error)) << error;
    namespace P = NpcOverlayPicture;
    std::vector<std::string> wanted = {P::kTargetBox1,  P::kTargetBox2, P::kTargetBox3,
                                       P::kTargetBoxBlink, P::kGaugeBlink, P::kCastOuter,
                                       P::kCastInner};
    for (const char* b : P::kBetween)
        wanted.push_back(b);
    for (const char* e : P::kElement)
        wanted.push_back(e);
    // Each weapon has an "off" and an "on" picture, so this adds two names per weapon, built with
    // the client's own format string.
    for (const char* w : P::kCancelWeapon)
        for (const char* s : {"off", "on"}) {
            char path[128];
            std::snprintf(path, sizeof path, P::kCancelFormat, w, s);
            wanted.push_back(path);
        }
    // Equal counts catch the opposite mismatch to the loop below: a picture the writer lists but
    // this test doesn't expect.
    EXPECT_EQ(wanted.size(), datatool::NpcOverlayPictures().size());
    for (const std::string& w : wanted) {
        SCOPED_TRACE(w);
        img::Image picture;
        img::ImageInfo info;
        EXPECT_EQ(img::DecodeFromFile((dir / InstallPath(w)).string(), &picture, &info),
                  img::Status::Ok);
    }
}

TEST(DemoSetItems, TheSeededCoatAndTrousersWearStepOneOfSet100) {
    std::vector<SetItemSet> sets;
    ASSERT_TRUE(ParseSetItemXml(datatool::DemoSetItemXml(), sets));
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].key, kSetItemKey);
    // An equipment block of 30 zeroed records. Each item code is copied to byte 8 of its record
    // and is 8 bytes long, so the constants must stay 8 bytes wide. The coat goes into record 0,
    // the trousers into record 4.
    std::vector<uint8_t> eq(30 * kSetItemRecordSize, 0);
    std::memcpy(eq.data() + 0 * kSetItemRecordSize + 8, &datatool::kDemoSetCoat, 8);
    // The coat alone reaches no step and gives 0; adding the trousers below raises the result to
    // 1.
    EXPECT_EQ(SetItemBestStep(sets[0], eq.data(), eq.size()), 0);  // one piece
    std::memcpy(eq.data() + 4 * kSetItemRecordSize + 8, &datatool::kDemoSetTrousers, 8);
    EXPECT_EQ(SetItemBestStep(sets[0], eq.data(), eq.size()), 1);
}

// Every mark model the effect manager loads is written and holds faces; the set step names a
// composite that is written too.
TEST(DemoCharacterMarks, EveryMarkModelAndTheSetStepAreWritten) {
    fakes::LogCapture scratch;
    const fs::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::WriteCharacterMarkDemo(dir.string(), &error)) << error;
    for (const char* w : {"datas/EFFECT/amd/bagua_1.AMD", "datas/EFFECT/amd/bagua_2.AMD",
                          "datas/EFFECT/amd/BossTag_blue.AMD", "datas/EFFECT/amd/BossTag_red.AMD",
                          "datas/EFFECT/amd/Arrow_red.AMD", "datas/EFFECT/amd/Arrow_blue.AMD",
                          "datas/EFFECT/amd/deathblow.AMD"}) {
        SCOPED_TRACE(w);
        CASEModel m;
        // Load reads from disk itself, so a missing file shows here as a result other than 1. The
        // temporary path string lives until the call has returned.
        ASSERT_EQ(m.Load((dir / w).string().c_str()), 1);
        EXPECT_GT(m.MeshCount(), 0);
    }
    std::vector<SetItemSet> sets;
    ASSERT_TRUE(ParseSetItemXml(datatool::DemoSetItemXml(), sets));
    // Exactly one effect is required before element 0 is used below, as indexing an empty list
    // would be undefined.
    ASSERT_EQ(sets[0].steps[0].size(), 1u);
    EXPECT_EQ(sets[0].steps[1], sets[0].steps[0]) << "both sides wear the ring";
    // The set table names the composite without its folder, so "datas/FX" is put in front to find
    // it.
    EXPECT_TRUE(fs::exists(dir / "datas/FX" / sets[0].steps[0][0]));
}

}  // namespace
