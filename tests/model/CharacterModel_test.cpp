/*
 * Checks how a person or monster model is put together from a part description, and how item ids
 * are taken apart. The model tests write bone, skin or texture files into an install folder, call
 * CreateCharacterModel or DressModelPart through the global model manager, then read back the
 * instance, the description (which those calls change) and the log. Texture loads fail here, so
 * the failure lines in the log serve as an ordered record of the names asked for. The item id and
 * texture name tests are plain tables of input and expected result.
 */
#include "model/CharacterModel.h"

#include <gtest/gtest.h>

#include "ModelTestData.h"
#include "fakes/CoreDevice.h"
#include "model/BinContainer.h"
#include "model/D3DModel.h"
#include "model/ItemIds.h"
#include "platform/base/MessageBox.h"

using namespace modeltest;

namespace {

ModelPartDesc Look(int kind, int cls, int slot, int number, int colour = 0) {
    ModelPartDesc d;
    d.bodyKind = kind, d.classIndex = cls, d.partSlot = slot, d.number = number;
    d.colour = colour;
    return d;
}

// After the letters come the colour in two places and then the number. Number 7 is written 070,
// but 007 for a guild part; 123 stays 123, but becomes 1230 with a variant. Variant 1 puts A in
// front of the letters and variant 2 puts B, after any SET_.
TEST(PartTextureName, FollowsTheDataLayout) {
    struct Case {
        ModelPartDesc d;
        const char* name;
    };
    ModelPartDesc set = Look(1, 2, 2, 7, 3), guild = set, big = set, variant = Look(1, 1, 3, 123, 1);
    set.set = 1;
    guild.guild = 1;
    big.number = 123;
    variant.variant = 1;
    ModelPartDesc setBig = big;
    setBig.set = 1;
    ModelPartDesc setVariant = set;
    setVariant.variant = 2;
    const Case cases[] = {
        {Look(1, 2, 2, 7, 3), "CMS03070.d2s"}, {set, "SET_CMS03070.d2s"},
        {guild, "GUILD_CMS03007.d2s"},        {big, "CMS03123.d2s"},
        {setBig, "SET_CMS03123.d2s"},         {variant, "AMMK011230.d2s"},
        {setVariant, "SET_BCMS03070.d2s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PartTextureName(c.d), c.name);
}

// Pairs of bone name and parent name; an empty parent marks the root.
const std::vector<std::pair<std::string, std::string>> kBones = {
    {"Bip01", ""}, {"Bip01 Head", "Bip01"}, {"dummy_weapon", "Bip01"}};

struct CharacterModelFixture : ::testing::Test {
    InstallFolder folder;
    fakes::CoreDevice dev;
    size_t logMark = 0;

    void SetUp() override {
        ModelDeviceCaps caps;
        caps.vertexShaders = true;
        SetModelManager(new D3DModel(dev.device, caps));
        // Building the manager without part tables records message boxes, so they are dropped
        // before the test body starts.
        platform::base::ClearRecordedMessageBoxes();
    }
    void TearDown() override {
        // The manager was built on dev.device and has to go while dev still exists; the fixture's
        // members are destroyed only after TearDown.
        SetModelManager(nullptr);
        Animations().Clear();
        platform::base::ClearRecordedMessageBoxes();
    }
    void Skeleton(const std::string& name) const {
        folder.Write("datas/bone/" + name, modelfiles::WriteBon(modeltest::Skeleton(kBones)));
    }
    void SkinFor(ModelPartDesc d) const {
        folder.Write("datas/mesh/" + SkinFileName(d, true), modelfiles::WriteSkin(Skin(2)));
    }
    void MarkLog() { logMark = folder.LogLines().size(); }
    // Every "LoadTexture Fail" line since the mark names a texture the model asked for (none
    // exist here).
    std::vector<std::string> AskedTextures() const {
        std::vector<std::string> out;
        const std::vector<std::string> lines = folder.LogLines();
        for (size_t i = logMark; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            const auto at = l.find("LoadTexture Fail:");
            if (at == std::string::npos)
                continue;
            // Keeps what follows the last separator of either kind. With no separator, npos + 1
            // wraps to 0 and the whole line is kept.
            const auto slash = l.find_last_of("\\/");
            out.push_back(l.substr(slash + 1));
        }
        return out;
    }
};

TEST_F(CharacterModelFixture, PersonGetsFiveDressedPartsAndTheFixedBox) {
    Skeleton("BoneMB.bon");
    for (int slot = 0; slot < 5; ++slot)
        SkinFor(Look(1, 3, slot, 4));
    ModelPartDesc d = Look(1, 3, 0, 4);
    ModelInstance* inst = CreateCharacterModel(d);
    ASSERT_NE(inst, nullptr);
    // One more than the five slots checked below.
    EXPECT_EQ(inst->partCount, 6);
    for (int slot = 0; slot < 5; ++slot)
        ASSERT_NE(inst->parts[slot], nullptr) << slot;
    EXPECT_FLOAT_EQ(inst->parts[0]->bounds[4], 9.0f);
    EXPECT_FLOAT_EQ(inst->parts[0]->bounds[0], -3.5f);
    // The description is worked on in place: it ends at slot 4, the last one dressed, with its own
    // number 4 back although the face was asked for as number 1.
    EXPECT_EQ(d.partSlot, 4);
    EXPECT_EQ(d.number, 4);
    EXPECT_EQ(d.monster, 0);
    EXPECT_EQ(AskedTextures(), (std::vector<std::string>{"HMB00040.d2s", "FMB00010.d2s",
                                                         "CMB00040.d2s", "MMB00040.d2s",
                                                         "LMB00040.d2s"}));
    ModelManager()->DeleteInstance(inst);
}

// No skins are written, yet parts[0] and parts[1] must exist: a part is made even when its mesh
// file is not there. The face depends on the head: 186 brings face 186, 20 brings 510, and 150 on
// body kind 2 brings 500.
TEST_F(CharacterModelFixture, HeadOverrideBringsItsFace) {
    Skeleton("BoneMB.bon");
    struct Case {
        int kind, head;
        const char *headTexture, *face;
        int faceMesh;
    };
    const Case cases[] = {{1, 186, "HMB00186.d2s", "FMB00186.d2s", 186},
                          {1, 20, "HMB00200.d2s", "FMB00510.d2s", 510},
                          {2, 150, "HFB00150.d2s", "FFB00500.d2s", 500}};
    for (const Case& c : cases) {
        if (c.kind == 2)
            Skeleton("BoneFB.bon");
        // Without a new mark, asked[0] and asked[1] would still be the first case's textures.
        MarkLog();
        ModelPartDesc d = Look(c.kind, 3, 0, 1);
        d.headNumber = c.head;
        ModelInstance* inst = CreateCharacterModel(d);
        ASSERT_NE(inst, nullptr);
        const auto asked = AskedTextures();
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(asked[0], c.headTexture);
        EXPECT_EQ(asked[1], c.face);
        ASSERT_NE(inst->parts[1], nullptr);
        EXPECT_EQ(inst->parts[1]->key.number, c.faceMesh);
        EXPECT_EQ(inst->parts[0]->key.number, c.head);
        // The head override is not written back into the description's own number.
        EXPECT_EQ(d.number, 1);
        ModelManager()->DeleteInstance(inst);
    }
}

TEST_F(CharacterModelFixture, MissingSkeletonGivesNoneAndClearsTheSetFlag) {
    ModelPartDesc d = Look(1, 0, 0, 1);  // class 0 becomes 1: BoneMK.bon, which is missing
    d.set = 1;
    EXPECT_EQ(CreateCharacterModel(d), nullptr);
    // The flag is cleared on the failing path too, so a caller can't count on it after the call.
    EXPECT_EQ(d.set, 0);
    EXPECT_EQ(d.classIndex, 1);
    ModelPartDesc high = Look(1, 9, 0, 1);
    EXPECT_EQ(CreateCharacterModel(high), nullptr);
    EXPECT_EQ(high.classIndex, 9);  // 8 and above stay
}

TEST_F(CharacterModelFixture, MonsterCountsItsTexturesUpToTheFirstGap) {
    folder.Write("datas/bone/BoneN12345.bon", modelfiles::WriteBon(modeltest::Skeleton(kBones)));
    // One-byte files are enough to be counted but fail to load, which puts their names in the log.
    // The last digit is tried from 0 upward: 0 and 1 exist, 2 does not, so 3 is never asked for.
    folder.Write("datas/texture/MOB123450.d2s", Bytes{1});
    folder.Write("datas/texture/MOB123451.d2s", Bytes{1});
    folder.Write("datas/texture/MOB123453.d2s", Bytes{1});
    ModelPartDesc d = Look(3, 0, 2, 12345);
    ModelInstance* inst = CreateCharacterModel(d);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(d.monster, 1);
    EXPECT_EQ(inst->partCount, 1);
    EXPECT_EQ(d.partSlot, 2);  // a monster's slot is left alone
    EXPECT_EQ(AskedTextures(), (std::vector<std::string>{"MOB123450.d2s", "MOB123451.d2s"}));
    ModelManager()->DeleteInstance(inst);
}

TEST_F(CharacterModelFixture, UniformDressesPart35AndEmptiesTheRest) {
    Skeleton("BoneMK.bon");
    ModelPartDesc d = Look(1, 1, 0, 1);
    d.flagWord = 1;
    ModelInstance* inst = CreateCharacterModel(d);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->parts[0]->key.number, 35);
    EXPECT_EQ(inst->parts[2]->key.number, 35);
    for (int slot : {1, 3, 4, 5})
        EXPECT_EQ(inst->parts[slot], nullptr) << slot;
    // Here the replaced number does stay in the description, unlike a head override.
    EXPECT_EQ(d.number, 35);
    ModelManager()->DeleteInstance(inst);
}

TEST_F(CharacterModelFixture, VariantHeadBringsItsFaceAndShareFlagKeepsTheMesh) {
    Skeleton("BoneFK.bon");
    ModelPartDesc d = Look(2, 1, 0, 1);
    ModelInstance* inst = CreateCharacterModel(d);
    ASSERT_NE(inst, nullptr);
    // Drops the textures asked for while the model was created, leaving those of the dressing
    // alone.
    MarkLog();
    d.partSlot = 0, d.number = 5, d.variant = 2;
    DressModelPart(inst, d);
    EXPECT_EQ(AskedTextures(), (std::vector<std::string>{"BHFK00050.d2s", "BFFK00050.d2s"}));
    // The face was dressed after the head, and the description still names its slot.
    EXPECT_EQ(d.partSlot, 1);
    EXPECT_EQ(inst->parts[1]->key.variant, 2);

    MarkLog();
    // With the last argument true, the texture name carries K, the letter of class 1 in the names
    // above, while the mesh key keeps class 4.
    ModelPartDesc s = Look(2, 4, 2, 7);
    s.set = 1;
    DressModelPart(inst, s, true);
    EXPECT_EQ(AskedTextures(), (std::vector<std::string>{"SET_CFK00070.d2s"}));
    EXPECT_EQ(inst->parts[2]->key.classIndex, 4);  // the class's own mesh
    EXPECT_EQ(s.set, 0);
    ModelManager()->DeleteInstance(inst);
}

// The id is read as ten places padded with zeros. At counts from 1 at the left and gives the
// digit's value, so At(5) of 0123456789 is 4; places 0 and 11 are outside and give 0.
TEST(ItemIds, DigitsAndParts) {
    EXPECT_EQ(ItemKind(123456789), 1);
    EXPECT_EQ(ItemVariantDigit(123456789), 3);
    EXPECT_EQ(ItemNumber(123456789), 789);
    const ItemIdDigits t = ItemIdText(123456789);
    EXPECT_STREQ(t.text, "0123456789");
    EXPECT_EQ(t.At(1), 0);
    EXPECT_EQ(t.At(5), 4);
    EXPECT_EQ(t.At(10), 9);
    EXPECT_EQ(t.At(11), 0);
    EXPECT_EQ(t.At(0), 0);
}

// One digit of 1 or 2 is set to 0, and the size of the id decides which. 100020005 loses 20000 by
// its fifth digit from the right; 2020010005 is past the first rule's range, so it loses 20000000
// by its eighth and keeps the 1 in its fifth.
TEST(ItemIds, NormalizePartItemId) {
    struct Case {
        int64_t id, normal;
    };
    const Case cases[] = {
        {100010005, 100000005},     // fifth digit from the right 1
        {100020005, 100000005},     // 2
        {100030005, 100030005},     // 3 stays
        {100000005, 100000005},     // 0 stays
        {2000000001, 2000000001},   // the last id of the first rule: its digit is 0
        {2010000005, 2000000005},   // eighth digit from the right 1
        {2020010005, 2000010005},   // 2; the fifth digit no longer counts
        {2030010005, 2030010005},   // 3 stays
        {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizePartItemId(c.id), c.normal) << c.id;
}

}  // namespace
