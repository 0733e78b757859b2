// The medicine-making window: its list from the item table, the quantity, the bag check of the
// materials, the make request and the result window.
#include <gtest/gtest.h>

#include <cstring>

#include "CraftFixture.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/ToolTipRender.h"

namespace {

using fakes::PacketWriter;

constexpr uint64_t kTonic = 7001, kSalve = 7002, kHerb = 7100, kRoot = 7101;

class MedicineWindow : public fakes::CraftFixture {
public:
    MedicineWindow() {
        Item(kHerb, "Herb");
        Item(kTonic, "Tonic", 0, 0, {{kHerb, 3}, {kRoot, 1}}, 7, 1,
             "A bitter ^tonic brewed from herbs.");
        Item(kRoot, "Root");
        Item(kSalve, "Salve", 0, 0, {{kRoot, 2}}, 10, 2);
        Item(7003, "Ring", 0, 0, {}, 3, 1);
        SetText(2545, "made %d");
        SetText(2546, "failed %d");
        Build();
    }
    void Result(int16_t type, uint64_t item, int32_t count, int total = 22) {
        PacketWriter w(7, 5915, total);
        w.U16(8, static_cast<uint16_t>(type)).S64(10, static_cast<int64_t>(item));
        w.U32(18, static_cast<uint32_t>(count));
        const ReceivedPacketScope scope(total);
        Medicine().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
    // Opened with the tonic (tab 1, cell 0) chosen.
    void ChooseTonic() {
        Medicine().Show(true);
        Medicine().SelectCell(0);
    }
};

TEST_F(MedicineWindow, TheListHoldsTheMedicinesByTabInTableOrder) {
    EXPECT_EQ(Medicine().entries[0].itemId, kTonic);
    EXPECT_EQ(Medicine().entries[1].itemId, kSalve);
    EXPECT_EQ(Medicine().entries[2].itemId, 0u) << "an item of kind 3 is no medicine";
    Medicine().Show(true);
    EXPECT_TRUE(inventoryShown);
    EXPECT_EQ(Medicine().tab, 1);
    Medicine().SelectCell(0);
    EXPECT_EQ(Medicine().selectedId, kTonic);
    Medicine().SelectTab(2);
    Medicine().SelectCell(0);
    EXPECT_EQ(Medicine().selectedId, kSalve);
}

TEST_F(MedicineWindow, AMaterialSpreadOverTwoStacksIsCoveredAndTheMakeGoesOut) {
    Bag(0, kHerb, 2);
    Bag(1, kHerb, 5);
    Bag(2, kRoot, 1);
    ChooseTonic();
    EXPECT_EQ(Medicine().quantity, 1);
    EXPECT_TRUE(Medicine().MaterialCovered(0)) << "2 + 5 cover the 3 needed";
    OwnCharacterInfo().money = 900;
    Medicine().OnMessage(1012, 98, 0);
    ASSERT_EQ(Sent(5914).size(), 1u);
    const auto b = Sent(5914)[0];
    EXPECT_EQ(b.size(), 22u);
    EXPECT_EQ(U16At(b, 4), 16);
    EXPECT_EQ(U32At(b, 6), 11u);
    EXPECT_EQ(U64At(b, 10), kTonic);
    EXPECT_EQ(U32At(b, 18), 1u);
    EXPECT_EQ(Medicine().moneyBefore, 900);
    // Three need 9 herbs: the bag has 7.
    Medicine().QuantityUp();
    Medicine().QuantityUp();
    EXPECT_FALSE(Medicine().MaterialCovered(0));
    lines.clear();
    Medicine().OnMessage(1012, 98, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{2488});
    EXPECT_EQ(Sent(5914).size(), 1u);
}

TEST_F(MedicineWindow, TheQuantityStopsAtOneHundredAndOneAndATabSwitchClearsIt) {
    ChooseTonic();
    for (int i = 0; i < 99; ++i)
        Medicine().QuantityUp();
    EXPECT_EQ(Medicine().quantity, 100);
    Medicine().QuantityUp();
    EXPECT_EQ(Medicine().quantity, 101);
    Medicine().QuantityUp();
    EXPECT_EQ(Medicine().quantity, 101);
    for (int i = 0; i < 200; ++i)
        Medicine().QuantityDown();
    EXPECT_EQ(Medicine().quantity, 1);
    Medicine().SelectTab(3);
    EXPECT_EQ(Medicine().quantity, 0);
    lines.clear();
    Medicine().OnMessage(1012, 98, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{2484});
    EXPECT_TRUE(Sent(5914).empty());
}

TEST_F(MedicineWindow, AResultOfThreeOfFiveShowsBothTextsAndEndsTheTalk) {
    Bag(0, kHerb, 50);
    Bag(1, kRoot, 50);
    ChooseTonic();
    for (int i = 0; i < 4; ++i)
        Medicine().QuantityUp();
    OwnCharacterInfo().money = 5000;
    Medicine().OnMessage(1012, 98, 0);
    OwnCharacterInfo().money = 3800;
    lines.clear();
    Result(1, kTonic, 3);
    EXPECT_TRUE(Medicine().ResultShown());
    EXPECT_FALSE(Medicine().Shown());
    EXPECT_STREQ(Medicine().resultTexts[0]->GetText(), "made 3");
    EXPECT_STREQ(Medicine().resultTexts[1]->GetText(), "failed 2");
    EXPECT_EQ(Medicine().resultIcon, kTonic);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, 1023) << "the money spent";
    EXPECT_NE(lines[0].scratch.find("1,200"), std::string::npos) << lines[0].scratch;
    EXPECT_EQ(talkCloses, 1);
    Medicine().OnMessage(1012, 101, 0);
    EXPECT_FALSE(Medicine().ResultShown());
    EXPECT_EQ(Medicine().quantity, 0);
    // A cut result changes nothing.
    Result(1, kTonic, 3, 21);
    EXPECT_FALSE(Medicine().ResultShown());
    EXPECT_EQ(talkCloses, 1);
}

TEST_F(MedicineWindow, ADescriptionIsCutIntoAtMostFourShortLines) {
    std::string hundred(100, 'a');
    char lines4[kMedicineLines][kMedicineLineSize];
    EXPECT_EQ(SplitDescription(hundred.c_str(), lines4), 4);
    for (const auto& l : lines4)
        EXPECT_EQ(std::strlen(l), 19u) << "a line closes once it holds more than 18 bytes";
    // Double-byte characters stay whole and '^' is skipped.
    std::string wide = "^";
    for (int i = 0; i < 50; ++i)
        wide += "\xB0\xA1";
    EXPECT_EQ(SplitDescription(wide.c_str(), lines4), 4);
    EXPECT_EQ(std::strlen(lines4[0]), 20u);
    EXPECT_EQ(static_cast<uint8_t>(lines4[0][0]), 0xB0u);
    // A lead byte at the very end is taken alone.
    EXPECT_EQ(SplitDescription("ab\xB0", lines4), 1);
    EXPECT_STREQ(lines4[0], "ab\xB0");
}

// The tooltip of what is under the mouse: a grid cell's medicine with its description's parts
// as lines, a material of the chosen medicine with the count of the first bag slot holding it;
// the box keeps 16 px inside the screen.
TEST_F(MedicineWindow, TheTooltipShowsTheMedicineOrTheMaterialUnderTheMouse) {
    CToolTipRender renderer(nullptr);
    SetToolTipRenderer(&renderer);
    Bag(0, kHerb, 2);
    Bag(1, kHerb, 5);
    ChooseTonic();
    const int fx = Medicine().frame->x, fy = Medicine().frame->y;
    auto hover = [&](int x, int y) {
        shell.mouseX = x;
        shell.mouseY = y;
        Medicine().OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    };
    hover(fx + 63 + 5, fy + 86 + 5);
    ASSERT_TRUE(renderer.Pending());
    ASSERT_EQ(renderer.RowCount(), 3);
    EXPECT_STREQ(renderer.Rows()[0].text, "Tonic");
    EXPECT_STREQ(renderer.Rows()[1].text, "A bitter ");
    EXPECT_STREQ(renderer.Rows()[2].text, "tonic brewed from herbs.");
    EXPECT_EQ(renderer.BoxWidth(), 7 * 24);
    EXPECT_EQ(renderer.BoxHeight(), 15 * 3 + 15);
    EXPECT_EQ(renderer.BoxX(), std::max(16, fx + 68 + 16 - 7 * 24));
    EXPECT_EQ(renderer.BoxY(), fy + 91 + 16);
    // The herb, material 0: the first slot's count, not the sum of both stacks.
    hover(fx + 95 + 5, fy + 294 + 5);
    ASSERT_TRUE(renderer.Pending());
    ASSERT_EQ(renderer.RowCount(), 1);
    EXPECT_STREQ(renderer.Rows()[0].text, "Herb(2)");
    // The root is not in the bag: the name alone. Near the screen's corner the box moves in.
    hover(fx + 95 + 33 + 5, fy + 294 + 5);
    EXPECT_STREQ(renderer.Rows()[0].text, "Root");
    Medicine().frame->x = shell.ScreenWidth() - 140;
    Medicine().frame->y = shell.ScreenHeight() - 300;
    hover(Medicine().frame->x + 95 + 33 + 5, Medicine().frame->y + 294 + 5);
    ASSERT_TRUE(renderer.Pending());
    EXPECT_LE(renderer.BoxY() + renderer.BoxHeight(), shell.ScreenHeight() - 16);
    // Nothing under the mouse: no tooltip.
    CToolTipRender fresh(nullptr);
    SetToolTipRenderer(&fresh);
    hover(2, 2);
    EXPECT_FALSE(fresh.Pending());
    SetToolTipRenderer(nullptr);
}

}  // namespace
