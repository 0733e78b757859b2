#include <gtest/gtest.h>

#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/InterChangeLooksPet.h"
#include "windows/items/looks/LooksFixture.h"

namespace looks_test {
namespace {

constexpr uint64_t kItem = kPetLookItemId;

class PetLookTest : public LooksFixture {
public:
    bool petOut = true;
    PetLookInfo pet{40014, 10, 5};  // look 1 (value - 9), kind group 1
    std::vector<std::pair<int, int>> rebuilt;
    std::vector<float> distances;
    std::vector<size_t> cameraCallsBefore;  // how many camera messages came before each distance
    std::vector<int> records;
    int returns = 0;
    PetLookTest() {
        LooksWorld().ownPet = [this](PetLookInfo& out) {
            out = pet;
            return petOut;
        };
        LooksWorld().rebuildPet = [this](int id, int look) {
            rebuilt.emplace_back(id, look);
            return true;
        };
        LooksWorld().petCamera = [this](float d) {
            distances.push_back(d);
            cameraCallsBefore.push_back(camera.size());
        };
        LooksWorld().cameraReturn = [this] { ++returns; };
        LooksWorld().petRecordLook = [this](int look) { records.push_back(look); };
    }
    ~PetLookTest() override { WindowBusyFlag = 0; }
    InterChangeLooksPet& Pet() {
        return *manager->WindowAs<InterChangeLooksPet>(S::kInterChangeLooksPet);
    }
    void Open() {
        Put(*bag, 5, kItem, 31, 2);
        Pet().CheckUseItem(kItem, 5, GridList::kBag);
    }
};

TEST_F(PetLookTest, Refusals) {
    Put(*bag, 5, kItem);
    WindowBusyFlag = 1;
    Pet().CheckUseItem(kItem, 5, GridList::kBag);
    EXPECT_TRUE(lines.empty());
    WindowBusyFlag = 0;
    petOut = false;
    Pet().CheckUseItem(kItem, 5, GridList::kBag);
    EXPECT_EQ(LineTexts(), std::vector<int>{2282});
    petOut = true;
    for (const auto& [s, text] : std::vector<std::pair<S, int>>{
             {S::kInterByulho, 40}, {S::kInterPremiumCharm, 878}}) {
        open.clear();
        open[s] = true;
        lines.clear();
        Pet().CheckUseItem(kItem, 5, GridList::kBag);
        EXPECT_EQ(LineTexts(), std::vector<int>{text});
    }
    open.clear();
    Dye().Show(1);
    lines.clear();
    Pet().CheckUseItem(kItem, 5, GridList::kBag);
    EXPECT_EQ(LineTexts(), std::vector<int>{2348});
    Dye().Show(0);
    Hair().Show(1);
    lines.clear();
    Pet().CheckUseItem(kItem, 5, GridList::kBag);
    EXPECT_EQ(LineTexts(), std::vector<int>{2349});
    EXPECT_FALSE(Pet().FrameShown());
}

TEST_F(PetLookTest, OpeningSteppingAndTheRequest) {
    Open();
    EXPECT_EQ(LineTexts(), std::vector<int>{2281});
    EXPECT_TRUE(Pet().FrameShown());
    EXPECT_EQ(WindowBusyFlag, 1u);
    EXPECT_EQ(Pet().currentLook, 1);
    EXPECT_EQ(Pet().kindGroup, 1);
    // The pet is the target before the close-up (0: the distance kept), and its distance comes
    // after it, so that the close-up saves the player's own distance for the closing.
    EXPECT_EQ(distances, (std::vector<float>{0.0f, 12.0f}));
    ASSERT_EQ(camera.size(), 1u);
    EXPECT_EQ(camera.back(), std::make_pair(1028, 0));
    EXPECT_EQ(cameraCallsBefore, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(At(*bag, 5)->inUseMark, 1);
    // A second use while open: the modal flag keeps it silent.
    lines.clear();
    Pet().CheckUseItem(kItem, 5, GridList::kBag);
    EXPECT_TRUE(lines.empty());

    // Previous from 0 is 3; next from 3 is 0 (the current look again).
    Click(Pet(), 0);
    EXPECT_EQ(Pet().lookIndex, 3);
    Click(Pet(), 1);
    EXPECT_EQ(Pet().lookIndex, 0);
    EXPECT_EQ(rebuilt, (std::vector<std::pair<int, int>>{{40014, 2}, {40014, 1}}));
    EXPECT_FALSE(Pet().applyButton->IsDisabled());
    // Index 0, and the look the pet has (index = current + 1), are refused.
    lines.clear();
    Click(Pet(), 2);
    Click(Pet(), 1);
    Click(Pet(), 1);  // index 2: look 1, the current one
    Click(Pet(), 2);
    EXPECT_EQ(LineTexts(), (std::vector<int>{2347, 2347}));
    // Kind group 1 comes closer for its first look (5.0) and keeps 12.0 for the others, as the
    // camera did on opening.
    EXPECT_EQ(distances, (std::vector<float>{0.0f, 12.0f, 12.0f, 12.0f, 5.0f, 12.0f}));
    EXPECT_FALSE(Pet().ConfirmShown());
    Click(Pet(), 1);  // index 3: look 2
    Click(Pet(), 2);
    EXPECT_TRUE(Pet().ConfirmShown());
    Click(Pet(), 1);  // nothing behind the box
    EXPECT_EQ(Pet().lookIndex, 3);
    Click(Pet(), 6);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{0, 0, 0x5A, 0x10, 4, 0, 5, 0, 2, 0}));

    PacketWriter done(0, PetLookOpcode::kAnswer, kPetLookAnswerSize);
    done.U16(6, 1).U16(8, 5).S64(10, 31).S64(18, static_cast<int64_t>(kItem)).U16(26, 1).U16(28, 2);
    lines.clear();
    To(Pet(), done);
    EXPECT_EQ(LineTexts(), std::vector<int>{2286});
    EXPECT_EQ(records, std::vector<int>{2});
    EXPECT_EQ(At(*bag, 5)->count, 1);
    EXPECT_EQ(At(*bag, 5)->inUseMark, 0);
    EXPECT_FALSE(Pet().FrameShown());
    EXPECT_EQ(WindowBusyFlag, 0u);
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(Pet().usedSlot, -1);
}

TEST_F(PetLookTest, FailureAttacksAndNotices) {
    Open();
    Click(Pet(), 1);
    rebuilt.clear();
    PacketWriter failed(0, PetLookOpcode::kAnswer, kPetLookAnswerSize);
    failed.U16(6, 3);
    lines.clear();
    To(Pet(), failed);
    EXPECT_EQ(LineTexts(), std::vector<int>{1396});
    EXPECT_EQ(rebuilt, (std::vector<std::pair<int, int>>{{40014, 1}}));  // the current look back
    EXPECT_FALSE(Pet().FrameShown());
    // An attack on someone else keeps it open; on the own pet it cancels.
    Open();
    PacketWriter other(30, 10, 20), onPet(40014, 12, 20);
    To(Pet(), other);
    EXPECT_TRUE(Pet().FrameShown());
    To(Pet(), onPet);
    EXPECT_FALSE(Pet().FrameShown());
    // Another player's pet is rebuilt; a notice about the own pet is not.
    rebuilt.clear();
    PacketWriter notice(0, PetLookOpcode::kNotice, kPetLookNoticeSize);
    notice.U32(6, 40060).U16(10, 3);
    To(Pet(), notice);
    PacketWriter own(0, PetLookOpcode::kNotice, kPetLookNoticeSize);
    own.U32(6, 40014).U16(10, 3);
    To(Pet(), own);
    EXPECT_EQ(rebuilt, (std::vector<std::pair<int, int>>{{40060, 3}}));
}

}  // namespace
}  // namespace looks_test
