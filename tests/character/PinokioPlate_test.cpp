// A Pinokio as the owner of its plate: its name, guild, shop sign, colour override and
// countdown reach the plate through its fields, the plate starts at its anchor, and it asks for a
// plate only when names are shown or it is the local player, target-marked, pointed at or talking.
#include <gtest/gtest.h>

#include "CharacterTestEnv.h"
#include "NamePlateFakes.h"

namespace {

struct PinokioPlate : chartest::CharacterWorld {};

TEST_F(PinokioPlate, TheOwnersStateReachesThePlate) {
    platetest::PlateScope scope;
    Pinokio p;
    p.SetName("Hero");
    p.SetGuild("Lotus", 12, 0, 0, 0, 0);
    p.SetStoreSign(3, "Swords");
    p.SetRemainSeconds(30000);
    p.m_nameColour = 0xFF00FF00;
    const NamePlateFields& f = p.PlateFields();
    EXPECT_STREQ(f.name, "Hero");
    EXPECT_STREQ(f.guildName, "Lotus");
    EXPECT_EQ(f.guildId, 12);
    EXPECT_EQ(f.captionId, 3);
    EXPECT_STREQ(f.caption, "Swords");
    EXPECT_TRUE(f.hasRemainSeconds);
    EXPECT_EQ(f.countdownSeconds, 30);
    EXPECT_EQ(f.titles, p.m_titles);

    ASSERT_NE(p.m_nameplate, nullptr);
    EXPECT_EQ(p.m_nameplate->Owner(), static_cast<NamePlateOwner*>(&p));
    p.m_nameplate->Prepare();
    std::vector<int> ids;
    for (const NamePlateElement* e : p.m_nameplate->DrawList())
        ids.push_back(e->id);
    EXPECT_EQ(ids, (std::vector<int>{PlateId::kName, PlateId::kGuildMark, PlateId::kGuildName,
                                     PlateId::kPkBlink, PlateId::kShopSign}));
    // The plate starts at the anchor message 1040 answers.
    float at[3] = {};
    ASSERT_EQ(p.OnMessage(PinokioMessage::kPlateAnchor, reinterpret_cast<intptr_t>(at), 0), 1);
    p.m_nameplate->Draw();
    const platetest::Drawn* name = scope.painter.Find("Hero");
    ASSERT_NE(name, nullptr);
    EXPECT_FLOAT_EQ(name->x, at[0]);
    EXPECT_FLOAT_EQ(name->y, at[1]);
    EXPECT_EQ(name->colour, 0xFF00FF00u);  // the override beats the countdown colour
    EXPECT_NE(scope.painter.Find("Lotus"), nullptr);
    EXPECT_NE(scope.painter.Find("Swords"), nullptr);
}

TEST_F(PinokioPlate, APlateIsWantedWhenNamesShowOrTheCharacterStandsOut) {
    Pinokio p;
    p.objectId = 9;
    SetOwnObjectId(5);
    PlateNamesShown() = false;
    struct Case {
        const char* what;
        uint8_t Pinokio::*flag;
    };
    const Case cases[] = {{"target marker", &Pinokio::m_targetMarker},
                          {"mouse over", &Pinokio::m_mouseOver},
                          {"balloon", &Pinokio::m_balloon}};
    EXPECT_FALSE(p.WantsNamePlate());
    for (const Case& c : cases) {
        p.*c.flag = 1;
        EXPECT_TRUE(p.WantsNamePlate()) << c.what;
        p.*c.flag = 0;
    }
    SetOwnObjectId(9);
    EXPECT_TRUE(p.WantsNamePlate()) << "local player";
    SetOwnObjectId(5);
    PlateNamesShown() = true;
    EXPECT_TRUE(p.WantsNamePlate()) << "names shown";
}

}  // namespace
