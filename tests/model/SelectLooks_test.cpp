// The select previews' looks: costumes by table or by their digits, soccer textures, the armour
// pieces' digits, the item-id rule and the short dressing forms.
#include "model/SelectLooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "ModelTestData.h"
#include "fakes/CoreDevice.h"
#include "model/BinContainer.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"

using namespace modeltest;

namespace {

// Dresses one character model through the select-screen functions and judges the result by what
// they ask for. No texture exists in the install folder, so each request leaves a "LoadTexture
// Fail:" line in the log, and Asked() turns the lines written after logMark into file names. Tests
// build an item table with Equipment, wrap inst and desc with Context, call a dressing function
// and compare the names and the effects left in the context. The context points at the fixture's
// own desc, so what one call writes there is still there for the next. The plain TEST cases check
// id rules that need no model.
struct LooksFixture : ::testing::Test {
    InstallFolder folder;
    fakes::CoreDevice dev;
    size_t logMark = 0;
    ModelInstance* inst = nullptr;
    ModelPartDesc desc;

    void SetUp() override {
        ModelDeviceCaps caps;
        caps.vertexShaders = true;
        SetModelManager(new D3DModel(dev.device, caps));
        folder.Write("datas/bone/BoneMS.bon",
                     modelfiles::WriteBon(modeltest::Skeleton({{"Bip01", ""}})));
        desc.bodyKind = 1, desc.classIndex = 2, desc.number = 1;
        inst = CreateCharacterModel(desc);
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks inst for null.
        ASSERT_NE(inst, nullptr);
        // Creating the model may log lines of its own; the mark leaves them out of Asked().
        logMark = folder.LogLines().size();
    }
    void TearDown() override {
        // The instance goes back through the manager, so this has to come before the manager is
        // set to null.
        if (inst)
            ModelManager()->DeleteInstance(inst);
        SetModelManager(nullptr);
        Animations().Clear();
    }
    // The textures asked for since the set-up (none exist, so each is a failed load).
    std::vector<std::string> Asked() const {
        std::vector<std::string> out;
        const std::vector<std::string> lines = folder.LogLines();
        for (size_t i = logMark; i < lines.size(); ++i) {
            if (lines[i].find("LoadTexture Fail:") == std::string::npos)
                continue;
            // Keeps what follows the last slash of either kind, so the file name must end the
            // line. A line without a slash is kept whole, because npos + 1 is 0.
            out.push_back(lines[i].substr(lines[i].find_last_of("\\/") + 1));
        }
        return out;
    }
    SelectLookContext Context(int costumeView = 1) {
        SelectLookContext c;
        c.inst = inst;
        c.desc = &desc;
        c.costumeView = costumeView;
        return c;
    }
};

// Builds the item table the dressing functions read: 30 records of 88 bytes, with the id at byte 8
// of a record and a 1 at byte 16. Entry 11 puts its id at 11 * 88 + 8 = 976 and its mark at 984.
// Entries must lie in 0 to 29; those not named stay zero, which is how the tests leave an entry
// empty.
std::vector<uint8_t> Equipment(const std::map<int, int64_t>& items) {
    std::vector<uint8_t> b(30 * 88, 0);
    for (const auto& [entry, id] : items) {
        std::memcpy(&b[size_t(entry) * 88 + 8], &id, 8);
        b[size_t(entry) * 88 + 16] = 1;
    }
    return b;
}

// Entry 11 holds the costume and entry 0 an armour id whose texture must not be asked for. For
// 1000123 the number comes from the last digits: (123 - 9) / 2 + 6 = 63, seen as 0063 followed by
// 0 in CMK00630.
TEST_F(LooksFixture, CostumesWithoutATableEntry) {
    struct Case {
        int64_t id;
        std::vector<std::string> textures;
        const char* effect;
    };
    const Case cases[] = {
        {16900312, {"CMK00323.d2s"}, "..\\datas\\FX\\angelwing.fxm"},
        {1000123, {"CMK00630.d2s"}, ""},
        {16900062, {"SoccergkM0002.d2s"}, ""},
        {26900052, {"SoccergkM0001.d2s"}, ""},
        {16900070, {"SoccerM0007.d2s"}, ""},
        {900003, {"CMK00050.d2s"}, ""},
        {900102, {"GUILD_CMK00100.d2s"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        logMark = folder.LogLines().size();
        // Dressing works on the shared desc, so a guild value from one case must not reach the
        // next.
        desc.guild = 0;
        SelectLookContext ctx = Context();
        const auto e = Equipment({{11, c.id}, {0, 10300001}});
        DressSelectLooks(ctx, e.data());
        EXPECT_EQ(Asked(), c.textures);
        EXPECT_EQ(ctx.costumeEffect, c.effect);
        EXPECT_TRUE(ctx.itemEffects.empty());
        EXPECT_EQ(inst->parts[3], nullptr);
        EXPECT_EQ(inst->parts[4], nullptr);
    }
}

TEST_F(LooksFixture, AComputedNumberBelowFiveKeepsTheEffectAndShowsTheArmour) {
    SelectLookContext ctx = Context();
    // Id 16,900,305 has no table entry; (305 - 9) / 2 + 6 would be a part, so take id 5:
    // (5 - 9) / 2 + 6 = 4 (the division truncates toward zero).
    const auto e = Equipment({{11, 5}, {0, 10300001}, {4, 10800001}});
    // The computed 4 is too low for a costume part, so entries 0 and 4 are dressed as armour
    // instead.
    DressSelectLooks(ctx, e.data());
    EXPECT_EQ(Asked(), (std::vector<std::string>{"CMS00020.d2s", "LMS00020.d2s"}));
    EXPECT_TRUE(ctx.itemEffects.empty());  // the item effects are the no-costume path's
}

// With view 2 the costume in entry 11 is passed over, effect included, and the armour entries are
// dressed. Entry 2 holds 1001, which asks for no texture but still adds an item effect, hence
// three textures and four effects.
TEST_F(LooksFixture, CostumeViewTwoWithEntryThirteenEmptyShowsTheArmour) {
    SelectLookContext ctx = Context(2);
    const auto e = Equipment({{11, 16900312}, {0, 10300001}, {1, 10500001}, {2, 1001},
                              {4, 10800001}});
    DressSelectLooks(ctx, e.data());
    EXPECT_EQ(ctx.costumeEffect, "");
    EXPECT_EQ(Asked(),
              (std::vector<std::string>{"CMS00020.d2s", "MMS00020.d2s", "LMS00020.d2s"}));
    ASSERT_EQ(ctx.itemEffects.size(), 4u);
    // Effects come in the order of entries 0, 4, 1, 2, unlike the textures, and n tells the piece:
    // entry 4 carries n = 3.
    const int64_t ids[4] = {10300001, 10800001, 10500001, 1001};
    const int ns[4] = {0, 3, 1, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ctx.itemEffects[size_t(i)].id, ids[i]);
        EXPECT_EQ(ctx.itemEffects[size_t(i)].n, ns[i]);
    }
    EXPECT_EQ(desc.guild, 0);
}

// The leading digits choose the piece: 103 gives C, 105 gives M and 108 gives L, while 153 gives C
// with a SET_ prefix. Ids ending in 001 and 009 show numbers 2 and 10, one more than the ending,
// followed by a 0. The last three ids match no piece and ask for nothing; one of them needs more
// than 32 bits.
TEST_F(LooksFixture, ArmourDigits) {
    struct Case {
        int64_t id;
        int side;
        std::vector<std::string> textures;
    };
    const Case cases[] = {
        {10300001, 0, {"CMS00020.d2s"}},       {10500122, 0, {"MMS00123.d2s"}},
        {10800009, 0, {"LMS00100.d2s"}},       {15300001, 0, {"SET_CMS00020.d2s"}},
        {10302001, 0, {"BCMS00020.d2s"}},      {10303001, 1, {"ACMS00020.d2s"}},
        {10700001, 0, {}},                     {1001, 0, {}},
        {123456789012LL, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        logMark = folder.LogLines().size();
        SelectLookContext ctx = Context();
        ctx.side = c.side;
        ApplyArmourLook(ctx, c.id);
        EXPECT_EQ(Asked(), c.textures);
        // Even the id that gives a SET_ texture leaves desc.set alone.
        EXPECT_EQ(desc.set, 0);
    }
}

// Above the boundary the ten-millions digit is cleared, so 2010000002 becomes 2000000002, while
// 2000020002 keeps its ten-thousands digit. Below it the ten-thousands digit goes instead:
// 1999920001 becomes 1999900001.
TEST(SelectLookRules, NormaliseItemIdAroundTheBoundary) {
    struct Case {
        int64_t in, out;
    } cases[] = {{2000000001LL, 2000000001LL}, {2000000002LL, 2000000002LL},
                 {2010000002LL, 2000000002LL}, {2020000002LL, 2000000002LL},
                 {2000020002LL, 2000020002LL}, {1999920001LL, 1999900001LL},
                 {1999910001LL, 1999900001LL}, {2000000000LL, 2000000000LL}};
    for (const Case& c : cases)
        EXPECT_EQ(NormaliseItemId(c.in), c.out) << c.in;
}

TEST(SelectLookRules, CostumeEffectTableAndHeadCover) {
    EXPECT_EQ(CreateCostumeEffect(26900296, false), "..\\datas\\FX\\angelwing.fxm");
    EXPECT_EQ(CreateCostumeEffect(16900328, false), "..\\datas\\FX\\bubble.fxm");
    EXPECT_EQ(CreateCostumeEffect(16900328, true), "");
    EXPECT_EQ(CreateCostumeEffect(16920431, false), "..\\datas\\FX\\vampire.fxm");
    EXPECT_EQ(CreateCostumeEffect(16900599, false), "");
    // The low 32 bits equal 16900312, which does have an effect, so this finds a lookup that cuts
    // the id to 32 bits.
    EXPECT_EQ(CreateCostumeEffect((int64_t(1) << 32) | 16900312, false), "");
    EXPECT_TRUE(CostumeCoversHead(16900014));
    EXPECT_FALSE(CostumeCoversHead(16900017));
    EXPECT_TRUE(CostumeCoversHead(26900546));
}

// Slot 3 and number 9 are set first so that any write by the refused call would show. Number 0
// returns false before desc changes; number 7 stores both values and returns true although the
// texture itself fails to load.
TEST_F(LooksFixture, DressModelPartItemSkipsNumberZero) {
    desc.partSlot = 3;
    desc.number = 9;
    EXPECT_FALSE(DressModelPartItem(inst, desc, 2, 0, nullptr, false));
    EXPECT_EQ(desc.partSlot, 3);
    EXPECT_EQ(desc.number, 9);
    EXPECT_TRUE(Asked().empty());
    EXPECT_TRUE(DressModelPartItem(inst, desc, 2, 7, nullptr, false));
    EXPECT_EQ(desc.partSlot, 2);
    EXPECT_EQ(desc.number, 7);
    EXPECT_EQ(Asked(), std::vector<std::string>{"CMS00070.d2s"});
}

}  // namespace
