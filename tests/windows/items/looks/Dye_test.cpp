/*
 * Follows a hair dye from its use to the answer that colours the character. A colour comes from
 * the bar picture, the typed hex text or a saved favourite, and ends up both as the 16-bit
 * currentColour and as the 32-bit colour drawn on the character. Button 99 sends currentColour; an
 * accepted answer stores it in the character's looks, while cancel brings back what was drawn
 * before. The conversions between the two colour forms and the rule for typed text are checked on
 * their own first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ui/EditBox.h"
#include "ui/InterWindow.h"
#include "windows/items/looks/LooksFixture.h"

namespace looks_test {
namespace {

constexpr uint64_t kDye = kDyeItemId;

TEST(HairColours, ExpansionReductionAndTheHexRule) {
    EXPECT_EQ(HairColourToArgb(0xFFFF), 0xFFF8F8F8u);
    EXPECT_EQ(HairColourToArgb(0x8000 | 31 << 10), 0xFFF80000u);
    // Each 5-bit channel is shifted up by three: green 1 becomes 0x08 and blue 2 becomes 0x10. The
    // top bit is no part of the colour.
    EXPECT_EQ(HairColourToArgb(0x8000 | 1 << 5 | 2), 0xFF000810u);
    // Each channel loses its low three bits: 255 gives 31, 128 gives 16, and 0x8000 + (31 << 10) +
    // (16 << 5) is 0xFE00.
    EXPECT_EQ(ReduceToHairColour(0xFFFF8000), 0xFE00);  // (255, 128, 0)
    // Black still gets the top bit, which keeps it apart from 0, the empty favourite.
    EXPECT_EQ(ReduceToHairColour(0x00000000), 0x8000);
    struct Case {
        const char* typed;
        const char* kept;
    };
    // Values above ffff are capped, and one bad character turns the whole text into 0, even after
    // a good digit as in 1g. Empty text stays empty.
    for (const Case& c : {Case{"7fff", "7fff"}, Case{"12345", "ffff"}, Case{"zz", "0"},
                          Case{"fffff1234", "ffff"}, Case{"", ""}, Case{"1g", "0"}}) {
        char text[16];
        std::strcpy(text, c.typed);
        KeepHexValid(text, sizeof text);
        EXPECT_STREQ(text, c.kept) << c.typed;
    }
}

class DyeTest : public LooksFixture {
public:
    void Open(int slot = 4, int list = GridList::kBag) {
        Put(list == GridList::kBag ? *bag : *pet, slot, kDye);
        Dye().CheckUseItem(kDye, slot, list);
    }
};

TEST_F(DyeTest, UseRefusalsAndOpening) {
    Hair().Show(1);
    Dye().CheckUseItem(kDye, 4, GridList::kBag);
    EXPECT_EQ(LineTexts(), std::vector<int>{2087});
    Hair().Show(0);
    ShowPetLook();
    Dye().CheckUseItem(kDye, 4, GridList::kBag);
    ShowPetLook(false);
    open[S::kInterPremiumCharm] = true;
    Dye().CheckUseItem(kDye, 4, GridList::kBag);
    // The lines add up over the three refusals: 2087 for the hair window, 40 for the pet look, 878
    // for the premium charm.
    EXPECT_EQ(LineTexts(), (std::vector<int>{2087, 40, 878}));
    open.clear();
    lines.clear();
    Dye().CheckUseItem(kDye, 16, GridList::kPetInventory);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(Dye().FrameShown());

    OwnCharacterInfo().looks2 = 0x8123;
    camera.clear();
    Open();
    EXPECT_TRUE(Dye().FrameShown());
    EXPECT_TRUE(Dye().turnBox->visible);
    EXPECT_EQ(camera, (std::vector<std::pair<int, int>>{{1028, 0}}));
    EXPECT_STREQ(Dye().editBox->GetString(), "8123");
    // Not derived from looks2: 0x8123 would expand to 0xFF004818.
    EXPECT_EQ(Dye().previewColour, 0xFF102030u);  // the colour the character shows
    EXPECT_NEAR(me.material[0], 0.572727f, 1e-6);
    EXPECT_EQ(At(*bag, 4)->inUseMark, 1);
    Dye().CheckUseItem(kDye, 4, GridList::kBag);
    EXPECT_EQ(LineTexts(), std::vector<int>{929});

    // Cancel: the saved colour and material come back, the marks go.
    me.drawn = 0xFF00FF00;
    lines.clear();
    Click(Dye(), 98);
    EXPECT_EQ(LineTexts(), std::vector<int>{1113});
    EXPECT_FALSE(Dye().FrameShown());
    EXPECT_EQ(me.drawn, 0xFF102030u);
    EXPECT_EQ(me.material[0], 1.0f);
    EXPECT_EQ(At(*bag, 4)->inUseMark, 0);
    EXPECT_EQ(camera.back(), std::make_pair(1028, 1));
}

TEST_F(DyeTest, PicksFromTheBarInMemory) {
    Open();
    CInterDye& d = Dye();
    d.barWidth = 67;
    d.barHeight = 128;
    d.barPixels.assign(67 * 128, 0xFF000000);
    // Pixels lie row by row, so this is column 5 of row 10. The bar starts at (40, 68) in the
    // frame, which the pick below adds.
    d.barPixels[10 * 67 + 5] = 0x00FF8000;  // alpha 0 in the picture: drawn opaque
    const int fx = d.frame->x, fy = d.frame->y;
    d.PickFromBar(fx + 40 + 5, fy + 68 + 10);
    EXPECT_EQ(d.currentColour, 0xFE00);
    // The character shows the picture's full colour; the reduced 0xFE00 would expand to
    // 0xFFF88000.
    EXPECT_EQ(me.drawn, 0xFFFF8000u);
    EXPECT_STREQ(d.editBox->GetString(), "fe00");
    // Outside the bar nothing changes.
    d.PickFromBar(fx + 39, fy + 100);
    d.PickFromBar(fx + 60, fy + 196);
    EXPECT_EQ(d.currentColour, 0xFE00);
    // A bar picture smaller than the area is not read past its end.
    d.barWidth = 3;
    d.barPixels.assign(3 * 128, 0xFFFFFFFF);
    // This is column 60 of row 2, beyond the width of 3. Index 2 * 3 + 60 = 66 would still fall
    // inside the 384 pixels and pick white, so a check against the array size alone would not do.
    d.PickFromBar(fx + 100, fy + 70);
    EXPECT_EQ(d.currentColour, 0xFE00);
    // Apply sends the picked colour for the bag's item under the own id.
    Click(d, 99);
    ASSERT_EQ(sent.size(), 1u);
    // Little-endian words: id 7, opcode 0x1010, length 4, slot 4, colour 0xFE00.
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{7, 0, 0x10, 0x10, 4, 0, 4, 0, 0x00, 0xFE}));
}

TEST_F(DyeTest, TypedColourAndTheSameColour) {
    OwnCharacterInfo().looks2 = 0xFFFF;
    Open();
    CInterDye& d = Dye();
    d.editBox->SetText("12345");
    d.OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_STREQ(d.editBox->GetString(), "ffff");
    d.editBox->SetText("7fff");
    d.OnMessage(1005, 13, 0);
    // The typed 7fff gains the top bit and so equals the saved 0xFFFF, which is why apply posts
    // 1112 and sends nothing.
    EXPECT_EQ(d.currentColour, 0xFFFF);
    EXPECT_EQ(me.drawn, HairColourToArgb(0xFFFF));
    lines.clear();
    Click(d, 99);
    EXPECT_EQ(LineTexts(), std::vector<int>{1112});
    EXPECT_TRUE(sent.empty());
}

TEST_F(DyeTest, FavouritesThroughTheManagerAndTheRow) {
    const uint16_t saved[5] = {0x801F, 0, 0xFC00, 0, 0};
    manager->Query(S::kCInterDye, Q::kSetFavouriteColours, reinterpret_cast<intptr_t>(saved));
    Open();
    CInterDye& d = Dye();
    const int fx = d.frame->x, fy = d.frame->y;
    const uint16_t before = d.currentColour;
    d.PickFavourite(fx + 113 + 20 + 3, fy + 180);  // an empty one: selected, nothing else
    EXPECT_EQ(d.selectedFavourite, 1);
    EXPECT_EQ(d.currentColour, before);
    d.PickFavourite(fx + 113 + 40 + 3, fy + 180);
    EXPECT_EQ(d.selectedFavourite, 2);
    EXPECT_EQ(d.currentColour, 0xFC00);
    EXPECT_EQ(me.drawn, HairColourToArgb(0xFC00));
    // Delete it, save the current colour into slot 1.
    lines.clear();
    Click(d, 101);
    d.selectedFavourite = 1;
    d.currentColour = 0x83E0;
    d.previewColour = HairColourToArgb(0x83E0);
    Click(d, 100);
    EXPECT_EQ(LineTexts(), (std::vector<int>{2135, 2134}));
    uint16_t out[5] = {};
    manager->Query(S::kCInterDye, Q::kFavouriteColours, reinterpret_cast<intptr_t>(out));
    // Delete cleared index 2, the cell picked last, and save filled index 1; index 0 is untouched.
    EXPECT_EQ(std::vector<uint16_t>(out, out + 5),
              (std::vector<uint16_t>{0x801F, 0x83E0, 0, 0, 0}));
}

PacketWriter Answer(int result, int slot, uint64_t serial, int left, uint16_t colour) {
    PacketWriter w(7, DyeOpcode::kAnswer, kDyeAnswerSize);
    // The fields follow the 6-byte header, and the colour at 28 ends the data at byte 30.
    w.U16(6, static_cast<uint16_t>(result)).U16(8, static_cast<uint16_t>(slot));
    w.S64(10, static_cast<int64_t>(serial)).S64(18, static_cast<int64_t>(kDye));
    w.U16(26, static_cast<uint16_t>(left)).U16(28, colour);
    return w;
}

TEST_F(DyeTest, AnswersAndTheNotice) {
    Open(3, GridList::kPetInventory);
    Dye().currentColour = 0x8421;
    Click(Dye(), 99);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Le(sent[0], 0, 2), 40000u + 2 * 7);  // the pet's id for the pet bag's item
    EXPECT_EQ(Le(sent[0], 6, 2), 3u);
    PacketWriter refused = Answer(2, 3, 1, 0, 0);
    To(Dye(), refused);
    EXPECT_EQ(LineTexts(), std::vector<int>{1114});
    // A refusal keeps the window open, so the next answer still finds it waiting.
    EXPECT_TRUE(Dye().FrameShown());
    PacketWriter done = Answer(1, 3, 1, 0, 0x8421);
    lines.clear();
    To(Dye(), done);
    EXPECT_EQ(LineTexts(), std::vector<int>{1397});
    EXPECT_FALSE(Dye().FrameShown());
    EXPECT_EQ(OwnCharacterInfo().looks2, 0x8421);
    EXPECT_EQ(me.drawn, HairColourToArgb(0x8421));
    EXPECT_EQ(pet->At(3), nullptr);  // the last dye used up
    EXPECT_EQ(Dye().usedSlot, -1);

    FakeLook& other = others[30];
    PacketWriter notice(0, DyeOpcode::kNotice, kDyeNoticeSize);
    notice.U16(6, 30).U16(8, 0xFC00);
    To(Dye(), notice);
    EXPECT_EQ(other.drawn, HairColourToArgb(0xFC00));
    // The colour takes bytes 8 and 9, so 9 bytes are one too few and the notice is dropped.
    PacketWriter cut(0, DyeOpcode::kNotice, 9);
    cut.U16(6, 30);
    To(Dye(), cut);
    EXPECT_EQ(other.drawn, HairColourToArgb(0xFC00));
}

}  // namespace
}  // namespace looks_test
