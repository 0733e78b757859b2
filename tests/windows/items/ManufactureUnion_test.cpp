// The manufacture union window over the real inventory: OK and cancel with their refusals, the
// answer table (sub-command and result to text, slots, bag marks and voice), the counted third
// material, the bag marks given back on closing, the slot guard, the benefit icon and the
// server-kind refusal. Its answers come as the dispatcher delivers them (extra 0).
#include "EnhanceFixture.h"

#include "app/SceneLoading.h"
#include "windows/npcservice/InterNPCManufactureUnion.h"
#include "windows/slots/SlotLinks.h"

namespace enhancetest {
namespace {

constexpr uint64_t kBlade = 1001, kSecondBlade = 1002, kGlue = 4201, kCharm = 4202;
// The bag slots of materials 1 to 4.
constexpr int kSlots[kUnionMaterialGrids] = {6, 7, 8, 9};
constexpr uint64_t kIds[kUnionMaterialGrids] = {kBlade, kSecondBlade, kGlue, kCharm};
constexpr uint16_t kPlaceSubs[kUnionMaterialGrids] = {81, 82, 83, 85};

class ManufactureUnionTest : public EnhanceTest {
public:
    InterNPCManufactureUnion* window = nullptr;

    ManufactureUnionTest() {
        for (int n : {266, 257, 271, 2484, 2509, 2780, 2781, 2782, 2783, 2784, 2787, 2788, 2789,
                      2790, 2791, 2826, 2842, 3058})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        SetText(2785, "count %d");
        Item(kSecondBlade, "Blade2", 3, 0);
        Item(kGlue, "Glue", 0, 0);
        Item(kCharm, "Charm", 11, 0);
        window = new InterNPCManufactureUnion(manager.get());
    }
    ~ManufactureUnionTest() override {
        delete window;
        SetLoadingServerKindSource(nullptr);
    }
    void Open() {
        Bag({{6, kBlade, 1, 13}, {7, kSecondBlade, 1, 14}, {8, kGlue, 9, 15}, {9, kCharm, 1, 16}});
        window->ShowAtNpc(2, 40, 50, 1);
        sent.clear();
        lines.clear();
    }
    // The union's answer (81): the fixture's layout with the first option code given.
    std::vector<uint8_t> UnionAnswer(uint16_t sub, uint16_t result, uint32_t slot = 0,
                                     uint64_t id = 0, int32_t firstOption = 0, int64_t money = 0,
                                     int total = 98) {
        PacketWriter w(static_cast<uint16_t>(ownId), 81, total);
        w.U16(6, sub).U16(8, result).U32(22, slot).S64(26, static_cast<int64_t>(id));
        w.U32(34, static_cast<uint32_t>(firstOption)).S64(90, money);
        return w.Bytes();
    }
    // A packet as the dispatcher delivers it to every window (extra 0).
    void Direct(std::vector<uint8_t> bytes, intptr_t extra = 0) {
        const ReceivedPacketScope scope(static_cast<int>(bytes.size()));
        window->OnMessage(1006, reinterpret_cast<intptr_t>(bytes.data()), extra);
    }
    void Place(int grid) {
        Direct(UnionAnswer(kPlaceSubs[grid], 1, static_cast<uint32_t>(kSlots[grid]), kIds[grid],
                           grid == 2 ? 7 : 0));
    }
    std::vector<uint32_t> UpgradeSubs() const {
        std::vector<uint32_t> out;
        for (const auto& p : Sent(80))
            out.push_back(W16(p, 6));
        return out;
    }
    bool Logged(const std::string& text) const {
        for (const std::string& l : log.Lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(ManufactureUnionTest, OkNeedsTheFirstThreeMaterialsAndCancelAnyOne) {
    struct Case {
        const char* what;
        std::vector<int> filled;  // grids 0..3
        int button;
        std::vector<uint32_t> subs;
        int text, colour;  // the refusal, 0 for none
    };
    const Case cases[] = {
        {"OK with nothing", {}, 0, {}, 2780, 12},
        {"OK with material 1", {0}, 0, {}, 2781, 12},
        {"OK without material 3", {0, 1}, 0, {}, 2791, 12},
        {"OK with three", {0, 1, 2}, 0, {80}, 0, 0},
        {"cancel with nothing", {}, 1, {}, 2484, 9},
        {"cancel with only material 4", {3}, 1, {89}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        for (int g : c.filled)
            Place(g);
        lines.clear();
        window->OnMessage(1012, c.button, 0);
        EXPECT_EQ(UpgradeSubs(), c.subs);
        if (!c.subs.empty()) {
            EXPECT_EQ(Sent(80)[0].size(), 110u);
        }
        if (c.text) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].text, c.text);
            EXPECT_EQ(lines[0].colour, c.colour);
        } else {
            EXPECT_TRUE(lines.empty());
        }
        window->ShowAtNpc(-1, 0, 0, 0);
    }
}

TEST_F(ManufactureUnionTest, TheAnswerTableGivesTextSlotsMarksAndVoice) {
    struct Case {
        uint16_t sub, result;
        int text;      // the system line, 0 for none
        bool cleared;  // the placed materials given back
        int voice;     // the first voice number, 0 for none
    };
    const Case cases[] = {
        {80, 0, 2783, true, 19},   {80, 1, 2782, true, 16},    {89, 1, 2842, true, 0},
        {81, 0, 2783, false, 0},   {82, 2, 2509, false, 0},    {83, 4, 271, false, 0},
        {85, 5, 2780, false, 0},   {80, 6, 2781, false, 0},    {80, 7, 2791, false, 0},
        {80, 8, 2784, false, 0},   {81, 9, 2790, false, 0},    {82, 10, 2788, false, 0},
        {82, 11, 2789, false, 0},  {80, 12, 2826, false, 0},   {80, 3, 0, false, 0},
        {80, 40, 0, false, 0},
        // Another window's band and an unknown sub-command are not the union's.
        {20, 1, 0, false, 0},      {84, 1, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sub) + "/" + std::to_string(c.result));
        Open();
        for (int g = 0; g < kUnionMaterialGrids; ++g)
            Place(g);
        lines.clear();
        voices.numbers.clear();
        Direct(UnionAnswer(c.sub, c.result, 6, kBlade));
        if (c.text) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].text, c.text);
            EXPECT_EQ(lines[0].colour, 12);
        } else {
            EXPECT_TRUE(lines.empty());
        }
        for (int g = 0; g < kUnionMaterialGrids; ++g) {
            EXPECT_EQ(window->materials[g]->At(0) == nullptr, c.cleared) << g;
            EXPECT_EQ(MarkOf(BagList, kSlots[g]), c.cleared ? 0 : 1) << g;
        }
        if (c.voice) {
            ASSERT_EQ(voices.numbers.size(), 1u);
            EXPECT_GE(voices.numbers[0], c.voice);
            EXPECT_LE(voices.numbers[0], c.voice + 2);
        } else {
            EXPECT_TRUE(voices.numbers.empty());
        }
        window->ShowAtNpc(-1, 0, 0, 0);
    }
}

TEST_F(ManufactureUnionTest, PlacementsFillTheirGridsAndTheThirdCountsItsOption) {
    Open();
    for (int g = 0; g < kUnionMaterialGrids; ++g)
        Place(g);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, 266);
    EXPECT_EQ(lines[1].text, 2787);
    EXPECT_EQ(lines[2].text, 1023);
    EXPECT_EQ(lines[2].scratch, "count 7");
    EXPECT_EQ(lines[3].text, 257);
    for (int g = 0; g < kUnionMaterialGrids; ++g) {
        ItemClass* placed = dynamic_cast<ItemClass*>(window->materials[g]->At(0));
        ASSERT_NE(placed, nullptr) << g;
        EXPECT_EQ(placed->itemId, kIds[g]);
        EXPECT_EQ(placed->GetCount(), g == 2 ? 7 : 1) << g;
        EXPECT_EQ(placed->showsCount, g == 2) << g;
        EXPECT_EQ(MarkOf(BagList, kSlots[g]), 1) << g;
    }
    // A second answer for a taken grid gives the first item back.
    Direct(UnionAnswer(81, 1, 7, kSecondBlade));
    EXPECT_EQ(window->materials[0]->At(0)->itemId, kSecondBlade);
    EXPECT_EQ(MarkOf(BagList, 6), 0);
    // A bag slot past the bag's range is refused with the window's line; nothing is placed.
    lines.clear();
    Direct(UnionAnswer(85, 1, 115, kCharm));
    EXPECT_TRUE(Logged("ManufactureUnion SetItemMask slot error :115"));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(window->materials[3]->At(0)->itemId, kCharm);
    // An answer too short for the amount the band reads is no answer; the box's forwarded copy
    // is not the union's.
    Direct(UnionAnswer(89, 1, 0, 0, 0, 0, 97));
    Direct(UnionAnswer(89, 1), 1);
    EXPECT_NE(window->materials[0]->At(0), nullptr);
    // Closing gives every placed item back.
    window->ShowAtNpc(-1, 0, 0, 0);
    EXPECT_FALSE(window->Shown());
    for (int g = 0; g < kUnionMaterialGrids; ++g) {
        EXPECT_EQ(window->materials[g]->At(0), nullptr) << g;
        EXPECT_EQ(MarkOf(BagList, kSlots[g]), 0) << g;
    }
}

TEST_F(ManufactureUnionTest, TheCombinationsAmountIsShownAfterItsText) {
    Open();
    for (int g = 0; g < 3; ++g)
        Place(g);
    lines.clear();
    Direct(UnionAnswer(80, 1, 0, 0, 0, 25000));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, 2782);
    EXPECT_EQ(lines[1].text, 1023);
    EXPECT_EQ(lines[1].scratch, "25000<833>");
    lines.clear();
    Direct(UnionAnswer(82, 1, 7, kSecondBlade, 0, 25000));
    ASSERT_EQ(lines.size(), 1u) << "a placement's amount is not shown";
}

TEST_F(ManufactureUnionTest, OpeningShowsTheBenefitIconAndRefusesOnServerKindOne) {
    PremiumServiceFlag = 1;
    Open();
    ASSERT_TRUE(window->Shown());
    EXPECT_EQ(window->Mode(), 1);
    ASSERT_NE(window->cashGrid->At(0), nullptr);
    EXPECT_EQ(window->cashGrid->At(0)->itemId, 800000045u);
    window->ShowAtNpc(-1, 0, 0, 0);
    EXPECT_NE(window->cashGrid->At(0), nullptr) << "kept while the benefit lasts";
    PremiumServiceFlag = 0;
    SetLoadingServerKindSource([] { return 1; });
    window->ShowAtNpc(2, 40, 50, 2);
    EXPECT_FALSE(window->Shown());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, 3058);
    ASSERT_EQ(Sent(144).size(), 1u);
    EXPECT_EQ(W32(Sent(144)[0], 6), 2u) << "the talk's close";
    EXPECT_EQ(W32(Sent(144)[0], 14), 2u);
}

}  // namespace
}  // namespace enhancetest
