/*
 * Checks the status page by filling the own or the observed character's record and sending an
 * answer packet that makes the page copy it into numbered fields and gauges. The values come from
 * the record, not from the packet, so a test changes the record first and then sends the answer.
 * Answers for the own character also write the name colour and rank title back to the character
 * object. The remaining tests cover the cases where the page must stay as it was, the toggle, and
 * the periodic update.
 */
#include <gtest/gtest.h>

#include "ui/CheckBoxes.h"
#include "ui/GageBar.h"
#include "ui/InterWindow.h"
#include "windows/status/StatusFixture.h"

namespace {

using status_test::StatusFixture;
using fakes::PacketWriter;

class StatusPage : public StatusFixture {
public:
    StatusPage() {
        CharacterInfo& r = OwnCharacterInfo();
        std::strcpy(r.name, "Walker");
        r.side = 1;
        r.level = 42;
        std::strcpy(r.title, "Blade");
        // Three current values, then their three maxima: 50 of 200, 30 of 120 and 20 of 80 all
        // come to 25 percent.
        const uint32_t g[6] = {50, 30, 20, 200, 120, 80};
        std::copy(g, g + 6, r.gauges);
        r.experience = 9999;
        r.experienceMax = 10000;
        r.skillPoints = 17;
        for (int i = 0; i < 4; ++i)
            r.statValues[i] = 10 + i;
        r.statBonuses[0] = 1, r.statBonuses[1] = 2, r.statBonuses[2] = 3, r.statBonuses[3] = 4;
        r.statExtra1 = 5, r.statExtra2 = 6;
        // Both values select a text as well as a number: 60000 points give rank 4, and -600 gives
        // the text and the colour of field 19.
        r.rankPoints = 60000;
        r.propensity = -600;
        r.lastValue = 31;
    }
    // Only the id and opcode are filled in; the eight body bytes carry nothing the tests rely on.
    void Own(uint16_t opcode, uint16_t id) {
        PacketWriter w(id, opcode, 6 + 8);
        ToStatus(w);
    }
    // Packs the block in little-endian order: 2, 3, 77 becomes 2 0 3 0 77 0 0 0. The number is
    // made unsigned before shifting, so a negative one also splits into plain bytes.
    static void War(CharacterInfo& r, int16_t c, int16_t rank, int32_t number) {
        r.warBlock[0] = static_cast<uint8_t>(c), r.warBlock[1] = static_cast<uint8_t>(c >> 8);
        r.warBlock[2] = static_cast<uint8_t>(rank), r.warBlock[3] = static_cast<uint8_t>(rank >> 8);
        for (int i = 0; i < 4; ++i)
            r.warBlock[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(number) >> (8 * i));
    }
};

TEST_F(StatusPage, TheOwnAnswerFillsEveryField) {
    Own(106, static_cast<uint16_t>(ownId));
    // The bonuses (8 to 11) come before the extras (12, 13) and the base values (14 to 17), so
    // distinct seeds show any field that is swapped.
    const std::pair<int, const char*> want[] = {
        {1, "Walker"}, {2, "<532>"}, {3, "42"},  {4, "Blade"},  {5, "17"},   {6, "<301>"},
        {7, "0"},      {8, "1"},     {9, "2"},   {10, "3"},     {11, "4"},   {12, "5"},
        {13, "6"},     {14, "10"},   {15, "11"}, {16, "12"},    {17, "13"},  {18, "60000(4<2530>)"},
        {19, "-600<2186>"}, {20, "50 / 200"}, {21, "30 / 120"}, {22, "25 %"}, {23, "99.99 %"},
        {24, "1 / 2"}, {25, "31"}};
    for (const auto& [field, text] : want)
        EXPECT_EQ(Field(field), text) << "field " << field;
    EXPECT_FLOAT_EQ(Status().gauges[0]->fillPercent, 25);
    EXPECT_FLOAT_EQ(Status().gauges[1]->fillPercent, 25);
    EXPECT_FLOAT_EQ(Status().gauges[2]->fillPercent, 25);
    // The text keeps two decimals, but the gauge gets the whole percent: 9999 of 10000 fills 99.
    EXPECT_FLOAT_EQ(Status().gauges[3]->fillPercent, 99);
    EXPECT_EQ(Status().fields[19]->Color(), 0xFFFF9AA0u);
    EXPECT_EQ(own->m_nameColour, 0xFFFF9AA0u);
    EXPECT_EQ(own->m_rankTitle, 4);
}

TEST_F(StatusPage, ExperienceAndGaugeEdges) {
    CharacterInfo& r = OwnCharacterInfo();
    // Full experience would be 100 percent, yet the text stops at "99.99 %".
    r.experience = 10000;
    Own(105, static_cast<uint16_t>(ownId));
    EXPECT_EQ(Field(23), "99.99 %");
    // The gauge takes 100 and shows its own cap.
    EXPECT_FLOAT_EQ(Status().gauges[3]->fillPercent, kGageMaxPercent);
    // Zero maxima: the gauges keep their values, the texts show 0.
    std::fill(r.gauges, r.gauges + 6, 0u);
    r.gauges[0] = 9;
    r.experienceMax = 0;
    Own(105, static_cast<uint16_t>(ownId));
    EXPECT_EQ(Field(20), "9 / 0");
    EXPECT_EQ(Field(22), "0 %");
    EXPECT_EQ(Field(23), "0 %");
    // The 25 is left from the first answer, when the gauge was 50 of 200.
    EXPECT_FLOAT_EQ(Status().gauges[0]->fillPercent, 25);
    EXPECT_FLOAT_EQ(Status().gauges[3]->fillPercent, kGageMaxPercent);
}

TEST_F(StatusPage, WarTitles) {
    CharacterInfo& r = OwnCharacterInfo();
    // Rank 3 of side 2 has a title and a tooltip of its own, while rank 6 below falls back to text
    // 3944.
    War(r, 2, 3, 77);
    Own(106, static_cast<uint16_t>(ownId));
    EXPECT_EQ(Field(6), "Captain");
    ASSERT_EQ(Status().fields[6]->ToolTip().Count(), 1);
    EXPECT_STREQ(Status().fields[6]->ToolTip().Line(0), "<war captain>");
    EXPECT_EQ(Field(7), "77");
    War(r, 2, 6, 78);
    Own(106, static_cast<uint16_t>(ownId));
    EXPECT_EQ(Field(6), "<3944>");
    // Side 3 keeps the title but shows the number.
    r.side = 3;
    // Field 6 still shows the title from the previous answer, so this step depends on the one
    // before it.
    War(r, 1, 1, 79);
    Own(106, static_cast<uint16_t>(ownId));
    EXPECT_EQ(Field(6), "<3944>");
    EXPECT_EQ(Field(7), "79");
    // With class and rank 0 the number 80 is ignored: the field shows "0" and the title returns to
    // its plain text.
    War(r, 0, 0, 80);
    Own(106, static_cast<uint16_t>(ownId));
    EXPECT_EQ(Field(6), "<301>");
    EXPECT_EQ(Field(7), "0");
}

TEST_F(StatusPage, AnswersForOthersAndInTheResetModeLeaveThePage) {
    // The first field still reading "0" shows that the page was never filled. Each step blocks the
    // answer for a different reason, and removing the object comes last because it is not put
    // back.
    Own(107, static_cast<uint16_t>(ownId + 1));
    EXPECT_EQ(Field(1), "0");
    resetMode = true;
    Own(107, static_cast<uint16_t>(ownId));
    EXPECT_EQ(Field(1), "0");
    resetMode = false;
    own.reset();  // no object for the own id
    Own(107, static_cast<uint16_t>(ownId));
    EXPECT_EQ(Field(1), "0");
}

TEST_F(StatusPage, TheObservedPageAndBackToTheOwn) {
    CharacterInfo& t = ResetTargetInfo();
    std::strcpy(t.name, "Other");
    t.side = 2;
    t.rankPoints = 700000;
    t.propensity = -40000;
    // A marker colour, so any write to the own character's name would show.
    own->m_nameColour = 0x12345678u;
    Own(5666, 0);  // the mode need not be on
    EXPECT_EQ(Field(1), "Other");
    // 700000 points get no rank in parentheses, and -40000 gets no text and plain white.
    EXPECT_EQ(Field(18), "700000");
    EXPECT_EQ(Field(19), "-40000");
    EXPECT_EQ(Field(24), "   ");
    // 31 is the own record's value; the test sets none on the observed one.
    EXPECT_EQ(Field(25), "31");
    EXPECT_EQ(Status().fields[19]->Color(), 0xFFFFFFFFu);
    EXPECT_STREQ(Status().titles->Item(1).text, "<2104>");
    EXPECT_EQ(own->m_nameColour, 0x12345678u);  // the observed page leaves the own character
    Own(105, static_cast<uint16_t>(ownId));
    EXPECT_EQ(Field(24), "1 / 2");
    EXPECT_EQ(Field(1), "Walker");
}

TEST_F(StatusPage, TheInfoPageRefreshNeedsTheLocalPlayerAndKeepsFieldTwentyFive) {
    Status().RefreshInfoPage();
    EXPECT_EQ(Field(1), "Walker");
    // The record holds 31, but this refresh leaves the field at its starting "0".
    EXPECT_EQ(Field(25), "0");
    // Without a local player the refresh does nothing, so the changed name must not appear. The
    // pointer is set back at the end.
    SetLocalPlayer(nullptr);
    std::strcpy(OwnCharacterInfo().name, "Changed");
    Status().RefreshInfoPage();
    EXPECT_EQ(Field(1), "Walker");
    SetLocalPlayer(&player);
}

TEST_F(StatusPage, ToggleIsRefusedWhileTheShopIsBusy) {
    EXPECT_FALSE(Status().Shown());
    shopBusy = true;
    Status().Toggle();
    EXPECT_FALSE(Status().Shown());
    shopBusy = false;
    Status().Toggle();
    EXPECT_TRUE(Status().Shown());
    Status().Toggle();
    EXPECT_FALSE(Status().Shown());
}

TEST_F(StatusPage, TheUpdateKeepsThePositionAndSendsAChangedTitle) {
    Status().Toggle();
    // Message 8 copies the frame's place and open state into the stored positions.
    Status().frame->x = 123;
    Status().titles->changed = 1;
    sent.clear();
    Status().OnMessage(8, 0, 0);
    EXPECT_EQ(TheWindowPositions().status.x, 123);
    EXPECT_EQ(TheWindowPositions().status.open, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Le(sent[0], 2, 2), 22u);
    // In the reset mode the change mark is cleared without a packet, so the title is not sent late
    // once the mode ends.
    resetMode = true;
    Status().titles->changed = 1;
    Status().OnMessage(8, 0, 0);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(Status().titles->changed, 0u);
}

}  // namespace
