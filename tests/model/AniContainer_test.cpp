/*
 * Checks how animation files become records of key tracks, one per skeleton bone. Files are built
 * with the AniFile writer and go either straight into BuildRecord as bytes, or through an install
 * folder and LoadAni, which adds name lookup, caching and substitute files. The skeleton has to be
 * read first, because records are laid out in its bone order. Some records then go to
 * BindAnimation, which points the bones at the record's keys.
 */
#include "model/AniContainer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ModelTestData.h"
#include "model/BinContainer.h"

using namespace modeltest;
using modelfiles::AniFile;
using modelfiles::AniFileTrack;
using platform::gfx::D3DXQUATERNION;

namespace {

// Makes keys at times 0, step, 2 * step and so on, counted from the animation's start. The x of a
// position equals its key index, so a test can tell which key it got. Each rotation turns about Y
// and is relative to the key before it.
AniFileTrack Track(const std::string& bone, int keys, int32_t step = 160) {
    AniFileTrack t;
    t.bone = bone;
    for (int i = 0; i < keys; ++i) {
        t.positions.push_back({i * step, float(i), 0, 0});
        t.rotations.push_back({i * step, 0, 1, 0, 0.1f * float(i + 1)});
    }
    return t;
}

// The bone order gives the indices the tests rely on: Bip01 is 0, Bip01 Spine 1, Box01 2 and Bip01
// Head 3, so rec->tracks[2] is Box01 wherever its track stood in the file.
struct AniFixture : ::testing::Test {
    InstallFolder folder;
    BinContainer bc;
    AniContainer cache;
    SkeletonEntry* skel = nullptr;

    void SetUp() override {
        Bytes b = modelfiles::WriteBon(Skeleton({{"Bip01", ""},
                                                 {"Bip01 Spine", "Bip01"},
                                                 {"Box01", "Bip01"},
                                                 {"Bip01 Head", "Bip01 Spine"}}));
        skel = bc.ReadBonBytes(b.data(), b.size(), "s.bon", 1);
    }
    // The link is global, and Fallbacks points it at a local object. Resetting it here also covers
    // a test that leaves early through a failed ASSERT.
    void TearDown() override { SetLocalPlayerModelLink(nullptr); }
    void WriteAni(const std::string& name, const AniFile& a) const {
        folder.Write("datas/animation/" + name, modelfiles::WriteAni(a));
    }
    void Remove(const std::string& name) const { folder.Remove("datas/animation/" + name); }
    static AniFile Simple() {
        AniFile a = AniFile::WithHeader(320, 0);
        a.tracks.push_back(Track("Bip01", 2));
        return a;
    }
};

// Gives each old word a value that names its own offset, 1000 + off, so a misplaced field shows
// where it came from. For example, old offset 12 holds 1012 and has to turn up at offset 16.
TEST(ConvertAniHeader, MovesEveryOldField) {
    uint8_t old[modelfiles::kAniHeaderBytes] = {};
    for (int off = 0; off < modelfiles::kAniOldHeaderBytes; off += 4)
        modelfiles::SetHeaderI32(old, off, 1000 + off);
    const auto h = modelfiles::ConvertAniHeader(old);
    EXPECT_EQ(modelfiles::HeaderI32(h.data(), 0), 100000);
    struct Move {
        int from, to;
    };
    const Move words[] = {{0, 4},    {4, 8},    {12, 16},  {16, 20},  {20, 24},  {24, 36},
                          {28, 40},  {32, 44},  {36, 56},  {40, 60},  {44, 64},  {48, 68},
                          {52, 72},  {60, 88},  {64, 92},  {68, 96},  {72, 100}, {76, 104},
                          {80, 116}, {84, 120}, {88, 124}, {92, 128}, {96, 132}, {100, 136}};
    for (const Move& m : words)
        EXPECT_EQ(modelfiles::HeaderI32(h.data(), m.to), 1000 + m.from) << m.from;
    EXPECT_EQ(h[12], uint8_t(1008 & 0xFF));  // the one byte of old offset 8
    EXPECT_EQ(h[13], 0);
    EXPECT_EQ(h[84], uint8_t(1056 & 0xFF));
    for (int off : {28, 32, 48, 52, 76, 80, 108, 112, 140, 144})
        EXPECT_EQ(modelfiles::HeaderI32(h.data(), off), 0) << off;
    // The writer's inverse gives the old layout back.
    const auto back = modelfiles::MakeOldAniHeader(h);
    EXPECT_EQ(modelfiles::HeaderI32(back.data(), 100), 1100);
    // A header that already starts with 100000 passes through unconverted. If it were converted,
    // offset 88 would receive the zero from offset 60 and the 77 would be lost.
    uint8_t current[modelfiles::kAniHeaderBytes] = {};
    modelfiles::SetHeaderI32(current, 0, 100000);
    modelfiles::SetHeaderI32(current, 88, 77);
    EXPECT_EQ(modelfiles::HeaderI32(modelfiles::ConvertAniHeader(current).data(), 88), 77);
}

TEST_F(AniFixture, OldHeaderFileAndStartTimeZero) {
    AniFile a = Simple();
    // The stored start time is 0 and the record reports 320 instead, so the keys at 0 and 160 land
    // at 320 and 480.
    auto cur = AniFile::WithHeader(0, 0);
    modelfiles::AniHeaderBytes h{};
    std::copy(cur.headerBlock.begin(), cur.headerBlock.begin() + 148, h.begin());
    modelfiles::SetHeaderI32(h.data(), modelfiles::kAniSoundOffset, 55);
    modelfiles::SetHeaderI32(h.data(), modelfiles::kAniClearedOffset, 9);
    const auto old = modelfiles::MakeOldAniHeader(h);
    a.headerBlock.fill(0);
    std::copy(old.begin(), old.end(), a.headerBlock.begin());
    a.tracks.push_back(Track("Box01", 3));
    WriteAni("MMK0001.ANI", a);
    AniRecord* r = cache.LoadAni("mmk0001.ani", skel, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->name, "MMK0001.ANI");
    EXPECT_EQ(r->StartTime(), 320);
    EXPECT_EQ(modelfiles::HeaderI32(r->header.data(), modelfiles::kAniSoundOffset), 55);
    EXPECT_EQ(modelfiles::HeaderI32(r->header.data(), modelfiles::kAniClearedOffset), 0);
    // Slot 0 of both key arrays holds a sentinel with time 0xFFFF and isn't counted, so real keys
    // run from index 1 to positionCount.
    const AniTrack& bip = r->tracks[0];
    ASSERT_EQ(bip.positionCount, 2);
    EXPECT_EQ(bip.positions[0].time, 0xFFFF);
    EXPECT_EQ(bip.positions[1].time, 320);
    EXPECT_EQ(bip.positions[2].time, 480);
    EXPECT_EQ(bip.rotations[0].time, 0xFFFF);
    EXPECT_EQ(r->endTime, 480u);
    const AniTrack& box = r->tracks[2];  // single keys at the start time
    EXPECT_EQ(box.positions[1].time, 320);
    EXPECT_EQ(box.rotations[1].time, 320);
}

TEST_F(AniFixture, RotationsAccumulateAsAHamiltonProduct) {
    AniFile a = AniFile::WithHeader(320, 0);
    a.tracks.push_back(Track("Bip01 Spine", 12));
    // The axes differ from key to key because turns about one shared axis commute, and a product
    // taken in the wrong order would then still pass.
    for (int i = 0; i < 12; ++i)
        a.tracks[0].rotations[size_t(i)] = {i * 160, std::sin(float(i)), 0.5f, std::cos(float(i)),
                                            0.3f + 0.05f * float(i)};
    Bytes b = modelfiles::WriteAni(a);
    auto rec = AniContainer::BuildRecord(b.data(), b.size(), skel, nullptr);
    ASSERT_NE(rec, nullptr);
    const AniTrack& t = rec->tracks[1];
    ASSERT_EQ(t.rotationCount, 12);
    // Reference: q_j = q_{j-1} (x) k_j in Hamilton's product, k_j from axis and angle (w negated).
    auto hamilton = [](const D3DXQUATERNION& p, const D3DXQUATERNION& q) {
        return D3DXQUATERNION(p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
                              p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
                              p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w,
                              p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
    };
    D3DXQUATERNION acc;
    for (int j = 0; j < 12; ++j) {
        const auto& k = a.tracks[0].rotations[size_t(j)];
        float s = std::sin(k.angle * 0.5f);
        D3DXQUATERNION key(k.x * s, k.y * s, k.z * s, -std::cos(k.angle * 0.5f));
        acc = j == 0 ? key : hamilton(acc, key);
        const D3DXQUATERNION& got = t.rotations[size_t(j + 1)].q;
        EXPECT_NEAR(got.x, acc.x, 1e-5) << j;
        EXPECT_NEAR(got.y, acc.y, 1e-5) << j;
        EXPECT_NEAR(got.z, acc.z, 1e-5) << j;
        EXPECT_NEAR(got.w, acc.w, 1e-5) << j;
    }
}

TEST_F(AniFixture, UnkeyedBonesGetOneKeyAndTheNextTrackReadsInStep) {
    AniFile a = AniFile::WithHeader(320, 0);
    // Box01 and Nobody stand before Bip01 Head, so Head's keys are only right if the reader steps
    // over exactly the 5 and 4 keys of each kind ahead of them.
    a.tracks.push_back(Track("Box01", 5));
    a.tracks.push_back(Track("Nobody", 4));
    a.tracks.push_back(Track("Bip01 Head", 3));
    platform::gfx::D3DXMatrixRotationY(&a.tracks[0].matrix, 1.0f);
    Bytes b = modelfiles::WriteAni(a);
    auto rec = AniContainer::BuildRecord(b.data(), b.size(), skel, nullptr);
    ASSERT_NE(rec, nullptr);
    // trackCount is the file's number, unknown bones included, while tracks is sized by the
    // skeleton.
    EXPECT_EQ(rec->trackCount, 3);
    const AniTrack& box = rec->tracks[2];
    // Box01's five stored keys give way to a single one. Its position comes from the skeleton, as
    // the track's matrix has no translation and its keys have y 0. Its rotation comes from the
    // track's matrix, where a turn of 1.0 gives the half angle 0.5.
    ASSERT_EQ(box.positionCount, 1);
    ASSERT_EQ(box.rotationCount, 1);
    EXPECT_FLOAT_EQ(box.positions[1].y, 2.0f);  // Box01 below Bip01
    EXPECT_NEAR(box.rotations[1].q.y, std::sin(0.5f), 1e-5);
    EXPECT_NEAR(box.rotations[1].q.w, -std::cos(0.5f), 1e-5);
    const AniTrack& head = rec->tracks[3];
    EXPECT_EQ(head.boneName, "Bip01 Head");
    EXPECT_EQ(head.positionCount, 3);
    EXPECT_FLOAT_EQ(head.positions[3].x, 2.0f);
    // Head's last key is at 2 * 160 = 320. Counting Box01 would give 320 + 640 = 960, and counting
    // Nobody 320 + 480 = 800.
    EXPECT_EQ(rec->endTime, 320u + 320u);  // Box01's own keys never count
}

TEST_F(AniFixture, EmptyFileAndBrokenFiles) {
    AniFile empty = AniFile::WithHeader(320, 0);
    Bytes e = modelfiles::WriteAni(empty);
    auto rec = AniContainer::BuildRecord(e.data(), e.size(), skel, nullptr);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->trackCount, 0);
    EXPECT_EQ(rec->endTime, 0u);

    AniFile a = Simple();
    a.tracks.push_back(Track("Bip01 Head", 2));
    Bytes good = modelfiles::WriteAni(a);
    // Cuts the file at each length short of the whole, so the reader has to notice the end
    // wherever the data stops.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(AniContainer::BuildRecord(good.data(), n, skel, nullptr), nullptr) << n;
    Bytes past = good;
    past[512 + 1 + 50 + 64 + 1] = 0x7F;  // the first track's position count
    std::string error;
    EXPECT_EQ(AniContainer::BuildRecord(past.data(), past.size(), skel, &error), nullptr);
    EXPECT_NE(error.find("position keys past the end"), std::string::npos);
    WriteAni("MMK0002.ANI", {});
    folder.Write("datas/animation/MMK0002.ANI", Bytes(100, 0));
    EXPECT_EQ(cache.LoadAni("MMK0002.ANI", skel, false), nullptr);
    EXPECT_TRUE(folder.LogHas("Animation file broken"));
    EXPECT_EQ(cache.Count(), 0u);
}

TEST_F(AniFixture, ManyBonesAndTracks) {
    std::vector<std::pair<std::string, std::string>> bones = {{"Bip01", ""}};
    for (int i = 1; i < 120; ++i)
        bones.push_back({"Bip01 B" + std::to_string(i), "Bip01"});
    Bytes sb = modelfiles::WriteBon(Skeleton(bones));
    BinContainer big;
    SkeletonEntry* s = big.ReadBonBytes(sb.data(), sb.size(), "big.bon", 2);
    ASSERT_NE(s, nullptr);
    AniFile a = AniFile::WithHeader(320, 0);
    // Bone tracks are written in reverse, from B119 down to Bip01, followed by 135 names the
    // skeleton lacks. The record has to sort them by bone: B100 is the file's track 19 and ends in
    // slot 100.
    for (int i = 0; i < 255; ++i)
        a.tracks.push_back(
            Track(i < 120 ? bones[size_t(119 - i)].first : "x" + std::to_string(i), 1));
    Bytes b = modelfiles::WriteAni(a);
    auto rec = AniContainer::BuildRecord(b.data(), b.size(), s, nullptr);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->trackCount, 255);
    ASSERT_EQ(rec->tracks.size(), 120u);
    EXPECT_EQ(rec->tracks[100].boneName, "Bip01 B100");
    EXPECT_EQ(big.BindAnimation(rec.get()), 320u);
    EXPECT_EQ(s->bones[110]->boundRotationCount, 1);
    // Bones point into the record's own arrays rather than holding copies, so the record must
    // outlive the binding.
    EXPECT_EQ(s->bones[110]->boundRotations, rec->tracks[110].rotations.data());
}

TEST_F(AniFixture, BindReordersToAnotherSkeleton) {
    AniFile a = Simple();
    a.tracks.push_back(Track("Bip01 Head", 4));
    Bytes b = modelfiles::WriteAni(a);
    auto rec = AniContainer::BuildRecord(b.data(), b.size(), skel, nullptr);
    ASSERT_NE(rec, nullptr);
    Bytes ob = modelfiles::WriteBon(Skeleton({{"Bip01 Head", ""}, {"Bip01", "Bip01 Head"}}));
    BinContainer other;
    SkeletonEntry* o = other.ReadBonBytes(ob.data(), ob.size(), "o.bon", 3);
    // Binding rearranges the tracks inside the record itself, so slot numbers from the earlier
    // skeleton no longer hold. The result is the end time: Head's fourth key gives 320 + 480 =
    // 800.
    EXPECT_EQ(other.BindAnimation(rec.get()), 320u + 3 * 160u);
    EXPECT_EQ(rec->tracks[0].boneName, "Bip01 Head");
    EXPECT_EQ(rec->tracks[1].boneName, "Bip01");
    EXPECT_EQ(o->bones[0]->boundPositionCount, 4);
    EXPECT_EQ(o->bones[1]->boundPositionCount, 2);
    EXPECT_EQ(other.BindAnimation(nullptr), 0u);
}

// Plays the part of the local player. With kind 1 and cls 1 the loader's last resort is
// MMK0101.ANI; with kind 3 it finds nothing.
struct FakePlayer : LocalPlayerModelLink {
    int kind = 1, cls = 1;
    bool present = true;
    bool LocalPlayerLook(int* k, int* c) override {
        *k = kind, *c = cls;
        return present;
    }
};

TEST_F(AniFixture, Fallbacks) {
    FakePlayer player;
    SetLocalPlayerModelLink(&player);
    WriteAni("MCK0105.ANI", Simple());
    // No MFK0105 file exists, so MCK0105 is read in its place. The record keeps the requested name
    // and notes the file actually used in fileRead.
    AniRecord* f = cache.LoadAni("MFK0105.ANI", skel, false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name, "MFK0105.ANI");
    EXPECT_EQ(f->fileRead, "MCK0105.ANI");
    EXPECT_EQ(f->substituted, 1);
    // MMK0105 has its own file: it is read, not answered by the substitute.
    AniFile own = Simple();
    own.tracks[0] = Track("Bip01", 7);
    WriteAni("MMK0105.ANI", own);
    AniRecord* m = cache.LoadAni("MMK0105.ANI", skel, false);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m, f);
    EXPECT_EQ(m->tracks[0].positionCount, 7);
    EXPECT_EQ(cache.LoadAni("MFK0105.ANI", skel, false), f);
    // A further missing one is answered by the substitute without reading again.
    EXPECT_EQ(cache.LoadAni("MGK0105.ANI", skel, false), f);
    EXPECT_EQ(cache.Count(), 2u);
    // Another fallback file is read for itself, never answered by a record of another file.
    WriteAni("GTC0101.ANI", Simple());
    WriteAni("GXC0101.ANI", own);
    AniRecord* gt = cache.LoadAni("GTK0101.ANI", skel, false);
    AniRecord* gx = cache.LoadAni("GXK0101.ANI", skel, false);
    ASSERT_NE(gx, nullptr);
    EXPECT_NE(gx, gt);
    EXPECT_EQ(gx->tracks[0].positionCount, 7);
    cache.Clear();
    Remove("GTC0101.ANI");

    struct Miss {
        const char* name;
    };
    WriteAni("MMK0101.ani", Simple());
    for (const char* name : {"GTK0101.ANI", "MNK0150.ANI"})
        EXPECT_EQ(cache.LoadAni(name, skel, false), nullptr) << name;
    EXPECT_EQ(cache.Count(), 0u);  // neither tried motion 101
    WriteAni("GTC0101.ANI", Simple());
    // A failed request isn't remembered: once the file is there, the same name loads.
    EXPECT_NE(cache.LoadAni("GTK0101.ANI", skel, false), nullptr);

    // Motion 101 of the local player, kept under its own name and found again.
    AniRecord* m101 = cache.LoadAni("MMK0150.ANI", skel, false);
    ASSERT_NE(m101, nullptr);
    EXPECT_EQ(m101->name, "MMK0101.ANI");
    const size_t n = cache.Count();
    EXPECT_EQ(cache.LoadAni("MMK0160.ANI", skel, false), m101);
    EXPECT_EQ(cache.Count(), n);
    player.kind = 3;
    // The cached MMK0101 record isn't handed out on its own account: the link has to be set and
    // describe a matching player.
    EXPECT_EQ(cache.LoadAni("MMK0170.ANI", skel, false), nullptr);
    SetLocalPlayerModelLink(nullptr);
    EXPECT_EQ(cache.LoadAni("MMK0171.ANI", skel, false), nullptr);
}

TEST_F(AniFixture, LongNamesAreFoundAgainAndForceReloadAdds) {
    const std::string name = "MONSTER_EXTRA_LONG_ANIMATION_NAME.ANI";
    // The whole name takes part in the lookup, regardless of case. A name cut short when stored
    // wouldn't match on the second request.
    WriteAni(name, Simple());
    AniRecord* a = cache.LoadAni(name, skel, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cache.LoadAni(name, skel, false), a);
    EXPECT_EQ(cache.FindAni("monster_extra_long_animation_name.ani"), a);
    // A forced load adds a second record and keeps the first, so pointers to the old one stay
    // valid until Clear. Lookup by name then gives the newer one.
    AniRecord* b = cache.LoadAni(name, skel, true);
    EXPECT_NE(b, a);
    EXPECT_EQ(cache.FindAni(name), b);
    EXPECT_EQ(cache.Count(), 2u);
    cache.Clear();
    EXPECT_EQ(cache.FindAni(name), nullptr);
}

}  // namespace
