/*
 * Checks the reading of skeleton and skin files. Bone data is written by the test helpers, read
 * into a BinContainer entry, and then examined directly or through the container's walk, where
 * NextBone moves the position that GetCurrentBone reports. Skin tests go from a part description
 * to a file name, and from that file to a mesh in a ModelPartMesh. Cut and altered files have to
 * fail without leaving an entry or a mesh behind.
 */
#include "model/BinContainer.h"

#include <gtest/gtest.h>

#include "ModelTestData.h"
#include "fakes/CoreDevice.h"
#include "platform/base/MessageBox.h"

using namespace modeltest;

namespace {

SkeletonEntry* Read(BinContainer& bc, const modelfiles::BonFile& bon, int code = 7) {
    Bytes b = modelfiles::WriteBon(bon);
    return bc.ReadBonBytes(b.data(), b.size(), "test.bon", code);
}

TEST(SkinFileName, FollowsTheNameRules) {
    struct Case {
        ModelPartDesc d;
        bool device;
        const char* want;
    };
    auto desc = [](int slot, int kind, int cls, int num) {
        ModelPartDesc d;
        d.partSlot = slot, d.bodyKind = kind, d.classIndex = cls, d.number = num;
        return d;
    };
    ModelPartDesc set = desc(0, 2, 3, 42);
    set.set = 1;
    ModelPartDesc setVariant = set;
    setVariant.variant = 1;
    ModelPartDesc guild = desc(2, 1, 1, 5);
    guild.guild = 1;
    ModelPartDesc guildOtherSlot = desc(3, 1, 1, 5);
    guildOtherSlot.guild = 1;
    ModelPartDesc mob;
    mob.monster = 1, mob.number = 42;
    ModelPartDesc variant = desc(0, 1, 1, 7);
    variant.variant = 2;
    ModelPartDesc variantBig = desc(0, 1, 1, 123);
    variantBig.variant = 1;
    // Slot, kind and class pick the letters: slot 2, kind 1 and class 1 give C, M and K. 7 is
    // written 00070, with a 0 after its two digits, but 123 is written 00123; with a variant the
    // extra 0 stays, giving 001230. Guild and monster numbers are only padded, so 5 gives 00005.
    // The guild flag changes the name for slot 2 but not for slot 3, SET_ appears only with the
    // device flag, and slot 9 gives an empty name.
    const Case cases[] = {
        {desc(2, 1, 1, 7), true, "CMK00070.skin"},
        {desc(2, 1, 1, 123), true, "CMK00123.skin"},
        {set, true, "SET_HFB00420.skin"},
        {set, false, "HFB00420.skin"},
        {setVariant, true, "SET_AHFB00420.skin"},
        {guild, true, "GUILD_CMK00005.skin"},
        {guildOtherSlot, true, "MMK00050.skin"},
        {mob, true, "MOB00042.skin"},
        {variant, true, "BHMK00070.skin"},
        {variantBig, true, "AHMK001230.skin"},
        {desc(9, 1, 1, 1), true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkinFileName(c.d, c.device), c.want) << c.want;
}

TEST(BinContainer, ScaleAndHeaderFloat) {
    struct Case {
        bool extended;
        float stored;
        float wantScale, wantFloat;
    };
    // A stored scale of 0 or 250 falls back to 1, while 100 is still accepted. Without the
    // extended form the stored 0.5 isn't used and the scale is 1.
    const Case cases[] = {
        {true, 250.0f, 1.0f, 2.0f},   {true, 0.5f, 0.5f, 2.0f},  {true, 0.0f, 1.0f, 2.0f},
        {true, 100.0f, 100.0f, 2.0f}, {false, 0.5f, 1.0f, 3.0f},
    };
    for (const Case& c : cases) {
        BinContainer bc;
        SkeletonEntry* e = Read(bc, Skeleton({{"Bip01", ""}}, c.extended, c.stored));
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(e->Scale(), c.wantScale) << c.stored;
        EXPECT_FLOAT_EQ(e->HeaderFloat(), c.wantFloat);
        EXPECT_EQ(e->boneCount, 1);
        EXPECT_EQ(bc.CurrentEntry(), e);
    }
}

TEST(BinContainer, DummyBonesLoseTheirRotation) {
    modelfiles::BonFile bon = Skeleton({{"Bip01", ""},
                                        {"dummy_head", "Bip01"},
                                        {"dummy_right", "Bip01"},
                                        {"Bip01 Head", "Bip01"}});
    for (int i = 1; i < 4; ++i) {
        platform::gfx::D3DXMatrixRotationY(&bon.bones[i].bind, 0.7f);
        bon.bones[i].bind._41 = 4.0f;
        bon.bones[i].bind._43 = 5.0f;
    }
    BinContainer bc;
    SkeletonEntry* e = Read(bc, bon);
    ASSERT_NE(e, nullptr);
    for (const char* name : {"dummy_head", "dummy_right"}) {
        // The bind keeps its translation and loses the turn of 0.7. The middle value is 0 because
        // D3DXMatrixRotationY cleared _42 and the loop sets only _41 and _43.
        modelfiles::Matrix want = Translation(4, 0, 5);
        EXPECT_EQ(e->FindBone(name)->bind, want) << name;
    }
    // An ordinary bone keeps its turn, so _11 stays near cos 0.7, about 0.76.
    EXPECT_NE(e->FindBone("Bip01 Head")->bind._11, 1.0f);
}

TEST(BinContainer, WalkVisitsDepthFirst) {
    BinContainer bc;
    ASSERT_NE(Read(bc, Skeleton({{"root", ""}, {"A", "root"}, {"B", "root"}, {"C", "A"}})),
              nullptr);
    struct Step {
        int result;
        const char* at;
    };
    // 1 means the walk went down to a bone not seen yet, 0 that it went back to a parent. A bone
    // with children is therefore passed again on the way up, and the last 0 steps off the root and
    // leaves no position.
    const Step steps[] = {{1, "root"}, {1, "A"}, {1, "C"},    {0, "A"},
                          {0, "root"}, {1, "B"}, {0, "root"}, {0, nullptr}};
    for (const Step& s : steps) {
        EXPECT_EQ(bc.NextBone(), s.result);
        if (s.at)
            EXPECT_EQ(bc.WalkPosition()->name, s.at);
        else
            EXPECT_EQ(bc.WalkPosition(), nullptr);
    }
    EXPECT_EQ(bc.NextBone(), 0);
}

TEST(BinContainer, ManyChildrenAndTwinNames) {
    std::vector<std::pair<std::string, std::string>> bones = {
        {"root", ""}, {"twin", "root"}, {"twin", "root"}, {"kid", "twin"}};
    for (int i = 0; i < 11; ++i)
        bones.push_back({"c" + std::to_string(i), "root"});
    BinContainer bc;
    SkeletonEntry* e = Read(bc, Skeleton(bones));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->bones[3]->parent, e->bones[1].get());  // the first twin in file order
    EXPECT_EQ(e->bones[0]->children.size(), 13u);
    int visited = 0;
    // The position is null both before the first step and after the last, so visited == 0 lets the
    // loop start. Only steps that return 1 count as visits: 4 bones plus 11 make 15.
    while (bc.WalkPosition() || visited == 0) {
        if (bc.NextBone())
            ++visited;
        if (!bc.WalkPosition())
            break;
    }
    EXPECT_EQ(visited, 15);  // every bone once
    CurrentBoneRecord rec;
    std::string name = "unchanged";
    bc.GetCurrentBone(&rec, &name);  // past the root: nothing written
    EXPECT_EQ(name, "unchanged");
}

TEST(BinContainer, RelativeBoneAndBuffers) {
    BinContainer bc;
    ASSERT_NE(Read(bc, Skeleton({{"root", ""}, {"A", "root"}})), nullptr);
    // The first step reaches the root, the second its child A.
    bc.NextBone();
    bc.NextBone();
    CurrentBoneRecord rec;
    std::string name;
    bc.GetCurrentBone(&rec, &name);
    EXPECT_EQ(name, "A");
    EXPECT_EQ(rec.index, 1);
    EXPECT_FLOAT_EQ(rec.local._42, 1.0f);
    ASSERT_EQ(bc.MakeBoneNameBuffer(), (std::vector<std::string>{"root", "A"}));
    // The offset undoes the bone's placement, hence -1 where the local matrix has +1.
    EXPECT_FLOAT_EQ(bc.MakeBoneOffsetBuffer()[1]._42, -1.0f);
}

TEST(BinContainer, BrokenBonFilesFailWithOneLine) {
    InstallFolder f;
    Bytes good = modelfiles::WriteBon(Skeleton({{"root", ""}, {"A", "root"}}, true, 1.0f));
    BinContainer bc;
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(bc.ReadBonBytes(good.data(), n, "cut.bon", 1), nullptr) << n;
    Bytes tooMany = modelfiles::WriteBon(Skeleton({{"root", ""}}));
    tooMany[0] = 200;  // 200 bones promised, one there
    EXPECT_EQ(bc.ReadBonBytes(tooMany.data(), tooMany.size(), "many.bon", 1), nullptr);
    Bytes negative = tooMany;
    // Reads as the signed count -2, lowest byte first.
    negative[0] = 0xFE, negative[1] = negative[2] = negative[3] = 0xFF;
    EXPECT_EQ(bc.ReadBonBytes(negative.data(), negative.size(), "neg.bon", 1), nullptr);
    EXPECT_TRUE(bc.Entries().empty());
    // One log line for each cut length; the other two files are logged under their own names.
    EXPECT_EQ(f.LogCount("Bone file broken :cut.bon"), static_cast<int>(good.size()));
    EXPECT_TRUE(f.LogHas("many.bon"));
}

TEST(BinContainer, MissingBonShowsABoxOnlyWhenAsked) {
    InstallFolder f;
    // Recorded boxes outlive a single test, so they are cleared before and after.
    platform::base::ClearRecordedMessageBoxes();
    BinContainer bc;
    EXPECT_EQ(bc.ReadBonFile(f.Root() + "datas\\bone\\none.bon", 1, false), nullptr);
    EXPECT_TRUE(platform::base::RecordedMessageBoxes().empty());
    EXPECT_TRUE(f.LogHas("Bone file not found"));
    EXPECT_EQ(bc.ReadBonFile(f.Root() + "datas\\bone\\none.bon", 1, true), nullptr);
    ASSERT_EQ(platform::base::RecordedMessageBoxes().size(), 1u);
    EXPECT_NE(platform::base::RecordedMessageBoxes()[0].text.find("none.bon"), std::string::npos);
    platform::base::ClearRecordedMessageBoxes();
}

// The description stands for CMK00070.skin, or for SET_CMK00070.skin once set is 1.
struct SkinFixture : ::testing::Test {
    InstallFolder folder;
    fakes::CoreDevice dev;
    BinContainer bc;
    ModelPartDesc desc;
    void SetUp() override {
        desc.partSlot = 2, desc.bodyKind = 1, desc.classIndex = 1, desc.number = 7;
    }
};

TEST_F(SkinFixture, LoadsEveryFormatAndVersion) {
    for (int k = 1; k <= 4; ++k)
        for (uint8_t version : {4, 5}) {
            folder.Write("datas/mesh/CMK00070.skin",
                         modelfiles::WriteSkin(Skin(k, version, 12.5f)));
            // A fresh part each round, so nothing left by the previous format can satisfy the
            // checks.
            ModelPartMesh part;
            bc.LoadSkin(desc, dev.device, part);
            ASSERT_NE(part.mesh, nullptr) << k << " " << int(version);
            EXPECT_EQ(part.mesh->Fvf(), modelfiles::SkinVertexFvf(k));
            EXPECT_EQ(part.mesh->Stride(), modelfiles::SkinVertexStride(k));
            EXPECT_EQ(part.mesh->VertexCount(), 3);
            EXPECT_EQ(part.mesh->VertexPool(), platform::gfx::D3DPOOL_MANAGED);
            EXPECT_EQ(part.maxInfluences, k);
            EXPECT_EQ(part.paletteSize, 28);
            ASSERT_EQ(part.combinationCount, 1);
            // Index 27 is the last of the 28 palette slots.
            EXPECT_EQ(part.combinations[0].bones[27], 9u);
            EXPECT_FLOAT_EQ(part.Top(), 12.5f);
            auto* v = static_cast<const uint8_t*>(part.mesh->LockVertices());
            // Reading one stride into the buffer shows that the reported stride fits the data
            // there.
            float x;
            std::memcpy(&x, v + part.mesh->Stride(), 4);
            part.mesh->UnlockVertices();
            EXPECT_FLOAT_EQ(x, 1.0f);  // the second vertex's position
        }
}

TEST_F(SkinFixture, SetPiecesAndTheSystemMemoryForm) {
    desc.set = 1;
    folder.Write("datas/mesh/SET_CMK00070.skin", modelfiles::WriteSkin(Skin(2)));
    ModelPartMesh part;
    bc.LoadSkin(desc, dev.device, part);
    ASSERT_NE(part.mesh, nullptr);
    EXPECT_EQ(desc.set, 1);  // kept on success in the device form
    ModelPartMesh cpu;
    // The system memory form drops SET_ from the name and clears desc.set, even when loading
    // fails.
    bc.LoadSkinSystemMemory(desc, dev.device, cpu);  // the plain name, missing
    EXPECT_EQ(cpu.systemMesh, nullptr);
    EXPECT_TRUE(folder.LogHas("Skin File not found dw :"));
    EXPECT_EQ(desc.set, 0);
    folder.Write("datas/mesh/CMK00070.skin", modelfiles::WriteSkin(Skin(2)));
    bc.LoadSkinSystemMemory(desc, dev.device, cpu);
    ASSERT_NE(cpu.systemMesh, nullptr);
    EXPECT_EQ(cpu.systemMesh->VertexPool(), platform::gfx::D3DPOOL_SYSTEMMEM);
}

TEST_F(SkinFixture, BrokenSkinsLeaveAnEmptyPart) {
    Bytes good = modelfiles::WriteSkin(Skin(3));
    for (size_t n = 0; n < good.size(); ++n) {
        ModelPartMesh part;
        std::unique_ptr<SkinMesh> mesh;
        std::string error;
        EXPECT_FALSE(
            BuildSkinMesh(good.data(), n, dev.device, SkinMeshOption::kManaged, part, mesh, &error))
            << n;
        EXPECT_EQ(mesh, nullptr);
    }
    struct Bad {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    // Each entry changes one byte of a valid file. The enlarged counts ask for more data than
    // follows, and the last entry puts 7 into an index behind three vertices of 44 bytes, where
    // only 0 to 2 are valid.
    const Bad bad[] = {{"K 0", 9, 0},
                       {"K 5", 9, 5},
                       {"vertices past the end", 2, 0x40},
                       {"faces past the end", 6, 0x40},
                       {"combinations past the end", 14, 0x40},
                       {"index names no vertex", 169 + 3 * 44, 7}};
    for (const Bad& b : bad) {
        Bytes bytes = good;
        bytes[b.offset] = b.value;
        folder.Write("datas/mesh/SET_CMK00070.skin", bytes);
        // Set again in each round, since a failed load clears it.
        desc.set = 1;
        ModelPartMesh part;
        bc.LoadSkin(desc, dev.device, part);
        EXPECT_EQ(part.mesh, nullptr) << b.what;
        EXPECT_EQ(desc.set, 0);
    }
    EXPECT_EQ(folder.LogCount("Skin file broken"), 6);
    ModelPartMesh missing;
    // desc.set is 0 by now, so this looks for CMK00080.skin.
    desc.number = 8;
    bc.LoadSkin(desc, dev.device, missing);
    EXPECT_TRUE(folder.LogHas("Skin File not found normal :"));
}

}  // namespace
