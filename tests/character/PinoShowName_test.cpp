// The name plate over a player character, with a fake owner and a recording painter: which
// elements each map and state lists, their order, heights and hiding, and how each draws.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NamePlateFakes.h"
#include "fakes/DataFixture.h"
#include "framework/ByulhoDataMgt.h"

namespace {

using platetest::Drawn;
using platetest::FakeOwner;

// Paints the name plate over a player character with a fake owner, a fake world and a painter that
// records its draws, then checks what was listed and where it was drawn. A test sets fields on the
// owner or on the scope's world, calls Prepare and then Draw, and finds the recorded draws by
// their text or file name. Prepare settles the draw list and the heights, so the listing tests
// stop after it. Positions build upwards from a name line at x 400, y 300, with text counted as 6
// wide for a letter.
class NamePlateTest : public ::testing::Test {
protected:
    // The title table is reached through the shared ByulhoDataMgt, so an instance left by an
    // earlier test is dropped before the new file is written. The 5 in the second record comes
    // back later in the icon's file name, BYULHO_ICON_TYPE5_0.
    void SetUp() override {
        ByulhoDataMgt::DestroyForTests();
        data_.Write("datas/Scriptor/Byulho.cfg",
                    BuildTitleTable({
                        MakeTitleRecord(kTitleCodeType0, 1, 4, 255, 255, 3, 0, 2.0f),
                        MakeTitleRecord(kTitleCodeType1, 1, 4, 255, 255, 5, 0, 2.0f),
                    }));
        ByulhoDataMgt::SetInstallRootSource([] { return std::string("."); });
    }
    void TearDown() override {
        ByulhoDataMgt::SetInstallRootSource(nullptr);
        ByulhoDataMgt::DestroyForTests();
    }
    // Gives the ids in draw order, which is not the order of their numbers. The list is filled by
    // Prepare, so call that first.
    std::vector<int> Listed(PinoShowName& p) {
        std::vector<int> ids;
        for (const NamePlateElement* e : p.DrawList())
            ids.push_back(e->id);
        return ids;
    }
    const Drawn& NameLabel() {
        const Drawn* d = scope_.painter.Find(owner_.f.name);
        if (!d) {
            // ADD_FAILURE does not leave the function, and the fatal ASSERT macros cannot be used
            // where a value is returned. The static placeholder gives the caller a valid reference
            // to read after the failure.
            static const Drawn none{'?', "", 0, 0, 0, 0, 0};
            ADD_FAILURE() << "no name label";
            return none;
        }
        return *d;
    }
    // Clears the painter's record so that a lookup sees this pass alone. The owner's own records,
    // such as markRequests, debuffRows and the blink state, carry over from one Run to the next,
    // and some tests count on that.
    void Run() {
        scope_.painter.drawn.clear();
        plate_.Prepare();
        plate_.Draw();
    }
    fakes::DataFixture data_;
    platetest::PlateScope scope_;
    FakeOwner owner_;
    // Declared after the owner it points to: members are destroyed in reverse order, so the plate
    // goes first.
    PinoShowName plate_{&owner_};
};

TEST_F(NamePlateTest, APlainPlayerShowsOnlyItsName) {
    Run();
    EXPECT_EQ(Listed(plate_), std::vector<int>{PlateId::kName});
    EXPECT_EQ(plate_.Element(PlateId::kName).height, 16);
    ASSERT_EQ(scope_.painter.drawn.size(), 1u);
    const Drawn& n = NameLabel();
    EXPECT_EQ(n.colour, kPlateWhite);
    EXPECT_EQ(n.flags, 0x8000u);
    EXPECT_FLOAT_EQ(n.x, 400);
    EXPECT_FLOAT_EQ(n.y, 300);
    EXPECT_FLOAT_EQ(n.depth, 0.5f);
    // The name line stands at 300 and is 16 high, so the plate now reaches up to 300 - 16 = 284.
    // The next line up, such as a guild name or a couple line, is drawn at that height.
    EXPECT_FLOAT_EQ(plate_.Y(), 284);
}

TEST_F(NamePlateTest, AGuildShowsItsNameALineAboveAndTheMarkLeftOfIt) {
    // The painter hands out a texture under the name "mark", so a draw with this pointer can be
    // found again by that name.
    auto* mark = reinterpret_cast<rozu::cTexture*>(scope_.painter.Texture("mark"));
    owner_.f.guildId = 12, owner_.f.guildMarkId = 3, owner_.f.guildName = "Lotus";
    Run();
    EXPECT_EQ(Listed(plate_),
              (std::vector<int>{PlateId::kName, PlateId::kGuildMark, PlateId::kGuildName}));
    // No mark texture yet: it is asked for with the guild and mark ids.
    EXPECT_EQ(owner_.markRequests, (std::vector<std::pair<int32_t, int32_t>>{{12, 3}}));
    const Drawn* guild = scope_.painter.Find("Lotus");
    ASSERT_NE(guild, nullptr);
    EXPECT_FLOAT_EQ(guild->y, 284);
    EXPECT_EQ(guild->colour, 0xFFFFFF00u);
    EXPECT_EQ(guild->flags, 0x8000u);

    owner_.f.guildMark = mark;
    Run();
    // The request list is not cleared between runs, so a size of 1 means the second pass asked for
    // nothing once the owner had its texture.
    EXPECT_EQ(owner_.markRequests.size(), 1u);
    const Drawn* m = scope_.painter.Find("mark");
    ASSERT_NE(m, nullptr);
    // "Lotus" is 5 letters of 6, so its left half is 15; the mark stands 18 further left, at 400 -
    // 33 = 367, and 2 above the guild line.
    EXPECT_FLOAT_EQ(m->x, 400 - (6 * 5 / 2 + 18));
    EXPECT_FLOAT_EQ(m->y, 284 - 2);
}

// Which elements are listed, in draw order, for a map and an owner state.
TEST_F(NamePlateTest, ElementsListedByMapAndState) {
    struct Case {
        const char* what;
        int32_t map;
        std::function<void(FakeOwner&, platetest::FakeWorld&)> set;
        std::vector<int> listed;
    };
    // Turns on the elements that can stand together. A shop sign, a balloon and a title are left
    // out because the first two push other elements off the list; the cases that need them add
    // them afterwards.
    auto everything = [](FakeOwner& o, platetest::FakeWorld& w) {
        o.f.guildId = 1, o.f.guildName = "G", o.f.rankTitle = true, o.f.rankTitleText = "R";
        o.f.hasDebuffs = true, o.f.itemBuffCount = 2, o.f.reservedLine = 1;
        o.f.hasRemainSeconds = true, o.f.countdownSeconds = 30, o.f.couple = true;
        o.f.partnerName = "P";
        w.local.observer = 1, o.f.autoPlayKind = 1;
    };
    using namespace PlateId;
    // Read the sign and balloon rows against the first one. The sign drops the rank title, item
    // buffs and debuffs but keeps the blink and the blank line; the balloon keeps the rank title
    // and drops the other four.
    const Case cases[] = {
        {"rank, buffs, debuffs, blink, blank line",
         101,
         [&](FakeOwner& o, platetest::FakeWorld& w) { everything(o, w); },
         {kAutoPlay, kName, kCouple, kGuildMark, kGuildName, kRankTitle, kItemBuffs, kDebuffs,
          kPkBlink, kBlankLine}},
        {"a shop sign hides 6, 10, 9",
         101,
         [&](FakeOwner& o, platetest::FakeWorld& w) {
             everything(o, w);
             o.f.captionId = 4, o.f.caption = "sale";
         },
         {kAutoPlay, kName, kCouple, kGuildMark, kGuildName, kPkBlink, kBlankLine, kShopSign}},
        {"a balloon hides 10, 11, 12, 9",
         101,
         [&](FakeOwner& o, platetest::FakeWorld& w) {
             everything(o, w);
             o.f.balloon = true, o.f.balloonText = "hi";
         },
         {kAutoPlay, kName, kCouple, kGuildMark, kGuildName, kRankTitle, kBalloon}},
        {"a caption id without text shows no sign",
         101,
         [&](FakeOwner& o, platetest::FakeWorld&) { o.f.captionId = 4, o.f.caption = ""; },
         {kName}},
        {"the blink needs its texture",
         101,
         [&](FakeOwner& o, platetest::FakeWorld&) {
             o.f.hasRemainSeconds = true;
             scope_.painter.missing[kPlateBlinkFile] = true;
         },
         {kName}},
        {"the auto-play mark needs the observer",
         101,
         [&](FakeOwner& o, platetest::FakeWorld&) { o.f.autoPlayKind = 2; },
         {kName}},
    };
    for (const Case& c : cases) {
        FakeOwner owner;
        // The world and the missing textures belong to the shared scope, so both are reset before
        // the case's own changes go in. Otherwise the blink texture removed by one case would stay
        // missing in the next.
        scope_.world = platetest::FakeWorld{};
        scope_.painter.missing.clear();
        scope_.world.map = c.map;
        c.set(owner, scope_.world);
        PinoShowName p(&owner);
        p.Prepare();
        EXPECT_EQ(Listed(p), c.listed) << c.what;
    }
    // Maps with fewer elements: the name and the debuff row, and on the guild maps the guild
    // and the balloon too.
    for (int32_t map :
         {801, 4001, 8001, 25900, 5401, 5601, 7001, 7101, 20001, 21001, 25301, 25501, 25701, 101}) {
        FakeOwner owner;
        scope_.world = platetest::FakeWorld{};
        scope_.world.map = map;
        // The owner has the same full set on each map, with a balloon and a title added, so a
        // difference between the lists comes from the map alone. Of these maps, 101 is the one
        // that shows the title icon.
        everything(owner, scope_.world);
        owner.f.balloon = true;
        owner.titles[1].Set(1, 1, 0, 0);
        PinoShowName p(&owner);
        p.Prepare();
        const bool plain = map == 801 || map == 4001 || map == 8001 || map == 25900;
        const std::vector<int> expected =
            plain        ? std::vector<int>{kName, kDebuffs}
            : map == 101 ? std::vector<int>{kTitleIcon, kAutoPlay,  kName,      kCouple,
                                            kGuildMark, kGuildName, kRankTitle, kBalloon}
                         : std::vector<int>{kName, kGuildMark, kGuildName, kBalloon};
        EXPECT_EQ(Listed(p), expected) << map;
        const int32_t heights[] = {16, 0, 0, 16, 16, 16, 16, 0, 16, 20, 18, 28, 16, 16, 16};
        if (map == 101) {
            // The heights are indexed by element id. An element that is not shown is expected to
            // keep a height of 16, whatever its entry in the row says.
            for (int id = 0; id < kNamePlateElements; ++id)
                EXPECT_EQ(p.Element(id).height, p.Element(id).shown ? heights[id] : 16) << id;
        }
    }
}

TEST_F(NamePlateTest, OnMap8001NamesAreHiddenAndTheDebuffRowDrawsNothing) {
    scope_.world.map = 8001;
    owner_.f.hasDebuffs = true;
    owner_.f.nameOverride = 0xFF00FF00;
    owner_.f.targetMarker = true;
    Run();
    // The real name gives way to the text T2975, which stays white although the owner has an
    // override colour. The target marker still shows in the flags.
    const Drawn* hidden = scope_.painter.Find("T2975");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->colour, kPlateWhite);
    EXPECT_EQ(hidden->flags, 0x8800u);
    EXPECT_TRUE(owner_.debuffRows.empty());

    // An observer sees the real name again, now in its override colour. The debuff element is
    // listed on this map, yet it still draws no row.
    scope_.world.local.observer = 1;
    Run();
    EXPECT_EQ(NameLabel().colour, 0xFF00FF00u);
    EXPECT_TRUE(owner_.debuffRows.empty());
    // Elsewhere the row moves 10 up, on the plain-name maps 15 more.
    scope_.world.map = 801;
    Run();
    // The rows add up over the runs, so a size of 1 also shows that the two passes on map 8001
    // drew none. Its height is 300 - 16 - 10 - 15 = 259.
    ASSERT_EQ(owner_.debuffRows.size(), 1u);
    EXPECT_FLOAT_EQ(owner_.debuffRows[0].second, 300 - 16 - 25);
}

TEST_F(NamePlateTest, TargetMarkerFlagsWithAndWithoutTheTitleIcon) {
    owner_.f.targetMarker = true;
    Run();
    EXPECT_EQ(NameLabel().flags, 0x8800u);
    owner_.titles[1].Set(1, 1, 0xFF0000, 0x0000FF);
    Run();
    EXPECT_EQ(NameLabel().flags, 0x8080u);
    // The icon: frame 0 of icon type 5, left of the name, in the slot's colour.
    const Drawn* icon =
        scope_.painter.Find("..\\datas\\interface\\BYULHO\\BYULHO_ICON_TYPE5_0.D2S");
    ASSERT_NE(icon, nullptr);
    // "Hero" is 4 letters of 6, half of which is 12; with the gap of 18 the icon stands at 400 -
    // 30 = 370.
    EXPECT_FLOAT_EQ(icon->x, 400 - (6 * 4 / 2 + 18));
    EXPECT_FLOAT_EQ(icon->y, 298);
    uint32_t c = 0;
    // The slot was given two different colours, so the expected one is read back from it and not
    // written here as a number.
    owner_.titles[1].GetColour(&c);
    EXPECT_EQ(icon->colour, c);
}

// The name's colour from the map mode, sides, levels, party, override and countdown.
TEST_F(NamePlateTest, NameColourRules) {
    struct Case {
        const char* what;
        int32_t mode, map, zone;
        uint8_t side, localSide;
        int32_t level, localLevel;
        int32_t guild, localGuild;
        uint32_t override;
        bool countdown, stranger, party;
        uint32_t colour;
    };
    const uint32_t R = kPlateRed, W = kPlateWhite, N = kPlateNoOverride;
    // Neighbouring rows differ in few fields, so each pair marks a limit. Against another side a
    // gap of 20 levels (30 to 50) is red and 21 (29 to 50) is white, but zones 2341 and 4001 are
    // red even at a gap of 49. Red wins over the override, and the override wins over the
    // countdown.
    const Case cases[] = {
        {"ordinary", 0, 101, 101, 1, 2, 10, 50, 1, 2, N, false, true, false, W},
        {"guild war, other guild", 3, 101, 101, 0, 0, 1, 1, 7, 8, N, false, true, false, R},
        {"guild war, own guild", 3, 101, 101, 0, 0, 1, 1, 7, 7, N, false, true, false, W},
        {"mode 2, own side", 2, 101, 101, 1, 1, 1, 1, 0, 0, N, false, true, false, R},
        {"mode 1, own side", 1, 101, 101, 1, 1, 1, 1, 0, 0, N, false, true, false, W},
        {"other side, 20 levels", 1, 101, 101, 1, 2, 30, 50, 0, 0, N, false, true, false, R},
        {"other side, 21 levels", 1, 101, 101, 1, 2, 29, 50, 0, 0, N, false, true, false, W},
        {"other side, 2301 group", 1, 101, 2341, 1, 2, 1, 50, 0, 0, N, false, true, false, R},
        {"other side, zone 4001", 1, 101, 4001, 1, 2, 1, 50, 0, 0, N, false, true, false, R},
        {"side 0, 2301 group", 1, 101, 2361, 0, 2, 1, 1, 0, 0, N, false, true, false, R},
        {"side 0 elsewhere", 1, 101, 2302, 0, 2, 1, 1, 0, 0, N, false, true, false, W},
        {"25900 stranger", 0, 25900, 101, 0, 0, 1, 1, 0, 0, N, false, true, false, R},
        {"25900 friend", 1, 25900, 2301, 0, 0, 1, 1, 0, 0, N, false, false, false, W},
        {"override", 0, 101, 101, 0, 0, 1, 1, 0, 0, 0xFF00FF00, false, true, false, 0xFF00FF00},
        {"override never replaces red", 3, 101, 101, 0, 0, 1, 1, 7, 8, 0xFF00FF00, false, true,
         false, R},
        {"countdown", 0, 101, 101, 0, 0, 1, 1, 0, 0, N, true, true, false, kPlateCountdownColour},
        {"countdown under an override", 0, 101, 101, 0, 0, 1, 1, 0, 0, 0xFF00FF00, true, true,
         false, 0xFF00FF00},
        {"party member", 0, 101, 101, 0, 0, 1, 1, 0, 0, N, false, true, true, kPlatePartyColour},
    };
    for (const Case& c : cases) {
        FakeOwner owner;
        scope_.world = platetest::FakeWorld{};
        scope_.world.mode = c.mode, scope_.world.map = c.map, scope_.world.zone = c.zone;
        scope_.world.local.present = true;
        scope_.world.local.side = c.localSide, scope_.world.local.level = c.localLevel;
        scope_.world.local.guildId = c.localGuild;
        scope_.world.local.observer = 1;
        scope_.world.party = c.party;
        // The owner is entered as a member in each row, so the party flag alone decides whether
        // the party colour applies.
        scope_.world.members[owner.f.objectId] = true;
        owner.f.side = c.side, owner.f.level = c.level, owner.f.guildId = c.guild;
        owner.f.nameOverride = c.override;
        owner.f.hasRemainSeconds = c.countdown, owner.f.countdownSeconds = c.countdown ? 30 : 0;
        owner.f.stranger = c.stranger;
        PinoShowName p(&owner);
        // This test has its own plate and does not go through Run, so it must clear the record
        // itself or find the name of the row before.
        scope_.painter.drawn.clear();
        p.Prepare(), p.Draw();
        const Drawn* name = scope_.painter.Find("Hero");
        ASSERT_NE(name, nullptr) << c.what;
        EXPECT_EQ(name->colour, c.colour) << c.what;
    }
}

TEST_F(NamePlateTest, ATitleColoursTheNameAndKeepsThePartyColourOff) {
    // Both colours of the title are the same green, so the result is certain: 0x00FF00 with a full
    // alpha byte. Without the title, the party membership set below would give the party colour.
    owner_.titles[0].Set(0, 1, 0x00FF00, 0x00FF00);
    scope_.world.party = true;
    scope_.world.members[owner_.f.objectId] = true;
    Run();
    EXPECT_EQ(NameLabel().colour, 0xFF00FF00u);
}

TEST_F(NamePlateTest, NameTextsWithPrefixAndScore) {
    struct Case {
        int32_t map;
        uint8_t prefix;
        int32_t score;
        const char* text;
    };
    // On map 101 a score of 5 shows only together with a prefix, while map 801 shows it without
    // one. A score of 0 adds nothing on either map.
    const Case cases[] = {
        {101, 0, 5, "Hero"},          {801, 0, 7, "Hero:7"},
        {801, 0, 0, "Hero"},          {101, 'c', 5, "[T4016]Hero:5"},
        {101, 'b', 0, "[T4017]Hero"}, {101, 3, 0, "[T4010]Hero"},
    };
    for (const Case& c : cases) {
        scope_.world.map = c.map;
        owner_.f.prefixCode = c.prefix, owner_.f.score = c.score;
        Run();
        const auto labels = scope_.painter.Labels();
        // One label means that prefix, name and score are drawn as a single text.
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0]->what, c.text);
    }
}

TEST_F(NamePlateTest, AKeywordTwiceInTheCaptionIsHighlightedAtItsFirstPlaceOnly) {
    owner_.f.captionId = 1, owner_.f.caption = "sell sword sword  ";
    scope_.world.keywords = {"sword", "axe"};
    Run();
    const Drawn* sign = scope_.painter.Find(kPlateShopSignFile);
    ASSERT_NE(sign, nullptr);
    // The sign line starts above the name line.
    EXPECT_FLOAT_EQ(sign->x, 400 - 102);
    // The sign line is 30 high and begins above the name line, so the picture lies at 284 - 30 + 8
    // = 262.
    EXPECT_FLOAT_EQ(sign->y, 284 - 30 + 8);
    EXPECT_EQ(owner_.captionRect.left, 298);
    EXPECT_EQ(owner_.captionRect.right - owner_.captionRect.left, 204);
    EXPECT_EQ(owner_.captionRect.bottom - owner_.captionRect.top, 30);
    std::vector<const Drawn*> red;
    for (const Drawn& d : scope_.painter.drawn)
        if (d.colour == kPlateRed)
            red.push_back(&d);
    ASSERT_EQ(red.size(), 1u);
    EXPECT_EQ(red[0]->what, "sword");
    EXPECT_EQ(red[0]->flags, 0u);
    // The two trailing spaces do not count: 16 letters start at 400 - 48 = 352. The first "sword"
    // begins 5 letters in, 30 further, and 15 more reaches its middle, so the highlight is centred
    // at 397.
    EXPECT_FLOAT_EQ(red[0]->x, 400 - 3 * 16 + 3 * 5 + 6 * 5);
    EXPECT_FLOAT_EQ(red[0]->y, 284 - 15);
}

TEST_F(NamePlateTest, CoupleLineNamesTheKindNearThePartnerAndTheIconOtherwise) {
    owner_.f.couple = true, owner_.f.partnerName = "Mia", owner_.f.coupleKind = 1;
    owner_.f.x = 0, owner_.f.z = 0;
    struct Case {
        float distance;
        int kind;
        const char* text;
        bool icon;
    };
    // Kinds 1 to 4 are named near the partner, and the text number falls as the kind rises: 1
    // gives T3038 and 4 gives T3035. Kind 5 has no such text, so even at 99 it shows the partner's
    // name and the icon, as distance 101 does.
    const Case cases[] = {{99, 1, "T3038", false},
                          {99, 4, "T3035", false},
                          {101, 1, "Mia", true},
                          {99, 5, "Mia", true}};
    for (const Case& c : cases) {
        scope_.world.others["Mia"] = {c.distance, 0};
        owner_.f.coupleKind = c.kind;
        Run();
        const Drawn* line = scope_.painter.Find(c.text);
        ASSERT_NE(line, nullptr) << c.distance;
        EXPECT_EQ(line->colour, kPlateCoupleColour);
        EXPECT_FLOAT_EQ(line->y, 284);
        const Drawn* icon = scope_.painter.Find(kPlateCoupleIconFile);
        EXPECT_EQ(icon != nullptr, c.icon) << c.distance;
        if (icon) {
            EXPECT_FLOAT_EQ(icon->x, 400 - 3 * 3 - 18);
        }
    }
    // Not among the others: the local player when it is the partner.
    scope_.world.others.clear();
    // With the others cleared, the local player is the one "Mia" left, 50 away and therefore near.
    scope_.world.local.present = true, scope_.world.local.name = "Mia";
    scope_.world.local.x = 50;
    owner_.f.coupleKind = 2;
    Run();
    EXPECT_NE(scope_.painter.Find("T3037"), nullptr);
}

TEST_F(NamePlateTest, BlinkAlphaTurnsAt80And221) {
    owner_.f.hasRemainSeconds = true;
    struct Case {
        int32_t seconds, alpha, step, alphaAfter, stepAfter;
    };
    // The turn comes before the step. At 79 a step of -4 becomes 4 and gives 83, while 80 still
    // falls to 76; at 221 it turns down to 217, while 220 still climbs. With 11 seconds left there
    // is no blinking: alpha is 255 and the step is untouched.
    const Case cases[] = {
        {5, 79, -4, 83, 4},   {5, 80, -4, 76, -4}, {5, 220, 4, 224, 4},
        {5, 221, 4, 217, -4}, {11, 40, 4, 255, 4},
    };
    for (const Case& c : cases) {
        owner_.f.countdownSeconds = c.seconds;
        owner_.blinkAlpha = c.alpha, owner_.blinkStep = c.step;
        Run();
        EXPECT_EQ(owner_.blinkAlpha, c.alphaAfter) << c.alpha;
        EXPECT_EQ(owner_.blinkStep, c.stepAfter) << c.alpha;
        const Drawn* blink = scope_.painter.Find(kPlateBlinkFile);
        ASSERT_NE(blink, nullptr);
        // The alpha fills the top byte over white, so 83 gives 0x53FFFFFF.
        EXPECT_EQ(blink->colour, uint32_t(c.alphaAfter) << 24 | 0xFFFFFF);
    }
}

TEST_F(NamePlateTest, BalloonInTheChatColourAboveTheName) {
    owner_.f.balloon = true, owner_.f.balloonText = "hello", owner_.f.balloonChatKind = 3;
    Run();
    const Drawn* b = scope_.painter.Find("hello");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->colour, 0xFF000003u);
    EXPECT_EQ(b->flags, 0xC0000u);
    EXPECT_FLOAT_EQ(b->y, 284 - 5);
    // The name is drawn at depth 0.5, so a smaller depth puts the balloon in front of it.
    EXPECT_LT(b->depth, 0.5f);
}

TEST_F(NamePlateTest, WithoutAnOwnerNothingHappens) {
    // The plate accepts a null owner: Prepare leaves the list empty and Draw paints nothing.
    PinoShowName p(nullptr);
    p.Prepare();
    p.Draw();
    EXPECT_TRUE(p.DrawList().empty());
    EXPECT_TRUE(scope_.painter.drawn.empty());
}

}  // namespace
