// The blood-battle window: its announcements (the text band's queue and formats, the banners),
// the zones' activation and results, the gates, the zone request and the map's item rule.
#include "windows/npcservice/CBloodBattle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fakes/UiFakes.h"
#include "framework/GameGlobals.h"
#include "net/PacketDispatcher.h"
#include "windows/manager/ManagerFixture.h"

namespace {

using fakes::PacketWriter;

constexpr const char* kFirstBanner = "..\\datas\\interface\\data\\first_war_start_50.bmp";
constexpr const char* kGosuBanner = "..\\datas\\interface\\data\\gosu_appear_50.bmp";

// Stands in for the map's event handler. Opens and closes go into one list, so a test can check
// their order as well as their ids.
class Gates : public MapEventLink {
public:
    std::vector<std::string> calls;
    void OpenEvent(uint32_t id) override { calls.push_back("open " + std::to_string(id)); }
    void CloseEvent(uint32_t id) override { calls.push_back("close " + std::to_string(id)); }
};
// The provider is a plain function pointer and can't carry a fixture, so the current test's
// recorder is reached through this global. It is null outside a test's lifetime.
Gates* g_gates = nullptr;
MapEventLink* GatesProvider() {
    return g_gates;
}

// Drives one CBloodBattle directly: packets are built here and handed to its OnMessage, while the
// clock, the texts, the recorded lines and the sent packets come from the manager fixture.
class BloodBattle : public fakes::ManagerFixture {
public:
    Gates gates;
    MapEventProvider savedEvents = GetMapEventProvider();
    // Calls made through the window's links, kept apart from the gate events in gates.calls.
    std::vector<std::string> calls;
    std::unique_ptr<CBloodBattle> battle;

    BloodBattle() {
        map = 8001;
        shell.screenW = 1024;
        shell.screenH = 768;
        // The picture sizes matter to the tests: the text band's height derives from the first
        // banner's 40, and the other banner's centring from its width of 300.
        shell.AddImage(kFirstBanner, 200, 40);
        shell.AddImage(kGosuBanner, 300, 60);
        g_gates = &gates;
        SetMapEventProvider(&GatesProvider);
        BloodBattleWindow().stopOwnCharacter = [this] { calls.push_back("stop"); };
        Build();
        battle = std::make_unique<CBloodBattle>();
        // Whatever Build and the window's construction recorded is dropped, so tests can count
        // requests and lines from zero.
        sent.clear();
        lines.clear();
    }
    ~BloodBattle() override {
        // The window goes first, while its links and the event provider are still in place. The
        // links must then be reset because the stop callback captures this fixture and the shared
        // link object outlives it.
        battle.reset();
        BloodBattleWindow() = BloodBattleLinks{};
        SetMapEventProvider(savedEvents);
        g_gates = nullptr;
    }
    // The scope announces the byte count for the duration of the call, which is how a test
    // presents a short packet. An extra of 1 marks the copy the window accepts; 0 is ignored.
    void Packet(PacketWriter& w, intptr_t extra = 1) {
        std::vector<uint8_t>& bytes = w.Bytes();
        const ReceivedPacketScope scope(static_cast<int>(bytes.size()));
        battle->OnMessage(1006, reinterpret_cast<intptr_t>(bytes.data()), extra);
    }
    // The payload follows a 6-byte header: kind at 6, number at 10, then three 21-byte text fields
    // at 14, 35 and 56. The last ends at 77, within the 78 bytes of a full notice.
    void Notice(int kind, int number, const char* a = "", const char* b = "", const char* c = "",
                int size = 72) {
        PacketWriter w(0, BloodBattleOpcode::kNotice, 6 + size);
        w.U16(6, static_cast<uint16_t>(kind)).U32(10, static_cast<uint32_t>(number));
        w.Text(14, a).Text(35, b).Text(56, c);
        Packet(w);
    }
    // One 16-bit place per group of five zones, six groups in 12 bytes. Place 0 means none;
    // otherwise the zone is 5 * group + place - 1, so place 3 in group 2 gives zone 12.
    void Zones(std::vector<int> places, int size = 12) {
        PacketWriter w(0, BloodBattleOpcode::kZones, 6 + size);
        for (size_t g = 0; g < places.size(); ++g)
            w.U16(6 + 2 * static_cast<int>(g), static_cast<uint16_t>(places[g]));
        Packet(w);
    }
    void Result(int zone, int result, int size = 10) {
        PacketWriter w(0, BloodBattleOpcode::kZoneResult, 6 + size);
        w.U16(10, static_cast<uint16_t>(zone)).U16(14, static_cast<uint16_t>(result));
        Packet(w);
    }
    std::vector<int> Active() const {
        std::vector<int> out;
        for (int i = 0; i < kBloodBattleZones; ++i)
            if (battle->ZoneActive(i))
                out.push_back(i);
        return out;
    }
    // Draws every 50 ms until the band's text number leaves `number`; the texts drawn meanwhile.
    std::vector<std::string> RunBand(int number, fakes::UiDrawRecorder& draws) {
        std::vector<std::string> texts;
        // The step limit ends the loop after 100 simulated seconds if the band never moves on, so
        // a stuck band fails the caller's checks instead of hanging the test.
        for (int step = 0; step < 2000 && battle->textNumber == number; ++step) {
            draws.calls.clear();
            battle->Draw();
            // Only opaque yellow text counts as the band's, and a text repeated from frame to
            // frame is kept once.
            for (const fakes::UiDrawCall& c : draws.calls)
                if (c.kind == 'T' && c.color == 0xFFFFFF00u &&
                    (texts.empty() || texts.back() != c.text))
                    texts.push_back(c.text);
            clock.Advance(50);
        }
        return texts;
    }
};

TEST_F(BloodBattle, TextAnnouncementsWaitTheirTurnAndTakeTheirArguments) {
    SetText(4620, "%s holds the %s gate");
    SetText(4621, "The battle begins");
    Notice(1, 4620, "Red", "north");
    Notice(1, 4621);
    EXPECT_EQ(battle->textNumber, 4620);
    EXPECT_STREQ(battle->bandText, "Red holds the north gate");
    ASSERT_EQ(battle->textQueue.size(), 1u) << "the second waits";

    fakes::UiDrawRecorder draws;
    // The band opens over 2 s, scrolls the text across and closes: only then the next starts.
    battle->Draw();
    ASSERT_FALSE(draws.calls.empty());
    EXPECT_EQ(draws.calls[0].kind, 'R');
    // With a 768-high screen the band spans 256 to 276: a third of the way down, and 20 high from
    // the 40-high banner picture.
    EXPECT_EQ(draws.calls[0].y1, 768 / 3);
    EXPECT_EQ(draws.calls[0].y2, 768 / 3 + 40 / 2) << "half the banner picture's height";
    const std::vector<std::string> shown = RunBand(4620, draws);
    EXPECT_EQ(shown, (std::vector<std::string>{"Red holds the north gate"}));
    EXPECT_EQ(battle->textNumber, 4621);
    EXPECT_STREQ(battle->bandText, "The battle begins");
    EXPECT_TRUE(battle->textQueue.empty());
    RunBand(4621, draws);
    // A number of -1 together with a start time of 0 is the idle state, reached once the queue has
    // run dry.
    EXPECT_EQ(battle->textNumber, -1);
    EXPECT_EQ(battle->textStart, 0u);
    draws.calls.clear();
    battle->Draw();
    EXPECT_TRUE(draws.calls.empty()) << "nothing running draws nothing";
}

TEST_F(BloodBattle, ServerTextsOnlyTakeArgumentsTheirConversionsFit) {
    SetText(4622, "%d soldiers at %s");
    Notice(1, 4622, "many", "the gate");
    // The first argument is text but the format asks for %d, so no argument is applied and the raw
    // format is shown.
    EXPECT_STREQ(battle->bandText, "%d soldiers at %s") << "shown as it is";
    // An argument that fills its field without a terminator stays within the field.
    battle->textStart = 0;
    SetText(4623, "%s!");
    Notice(1, 4623, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    EXPECT_STREQ(battle->bandText, "AAAAAAAAAAAAAAAAAAAAA!");
}

TEST_F(BloodBattle, BannersShowTheirPictureAndABadNumberPassesToTheNext) {
    fakes::UiDrawRecorder draws;
    Notice(2, 8);
    Notice(2, 9);
    Notice(2, 1);
    // The index is the notice's number less one: 8 gives 7. The other two notices wait.
    EXPECT_EQ(battle->bannerIndex, 7);
    clock.Advance(300);
    battle->Draw();
    ASSERT_EQ(draws.Count('S'), 1);
    const fakes::UiDrawCall& s = draws.calls.back();
    EXPECT_EQ(s.texture, shell.DeviceTextureOf(kGosuBanner));
    EXPECT_EQ(s.x1, 1024 / 2 - 150);
    EXPECT_EQ(s.color >> 24, 255u) << "full for the first 600 ms";
    // The banner is now 2300 ms old, past its full-strength phase but still short of its 3 s end.
    clock.Advance(2000);
    draws.calls.clear();
    battle->Draw();
    ASSERT_EQ(draws.Count('S'), 1);
    EXPECT_LT(draws.calls.back().color >> 24, 255u / 3) << "fading";
    // After 3 s the next (number 9) starts; it draws nothing and gives way to number 1.
    clock.Advance(1000);
    battle->Draw();
    EXPECT_EQ(battle->bannerIndex, 8);
    clock.Advance(100);
    draws.calls.clear();
    battle->Draw();
    EXPECT_EQ(draws.Count('S'), 0);
    EXPECT_EQ(battle->bannerIndex, 0);
    clock.Advance(100);
    battle->Draw();
    ASSERT_EQ(draws.Count('S'), 1);
    EXPECT_EQ(draws.calls.back().texture, shell.DeviceTextureOf(kFirstBanner));
}

TEST_F(BloodBattle, ZonesFollowActivationAndResults) {
    battle->ringFlag = true;
    Zones({1, 0, 3, 0, 5, 2});
    // Worked through: group 0 place 1 is zone 0, group 2 place 3 is 12, group 4 place 5 is 24 and
    // group 5 place 2 is 26.
    EXPECT_EQ(Active(), (std::vector<int>{0, 12, 24, 26}));
    EXPECT_FALSE(battle->ringFlag);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop"})) << "place 5 stops the own character";

    // A new packet replaces the whole set: the four earlier zones go out, and 5 + 2 = 7 and 10 + 4
    // = 14 come on.
    Zones({0, 3, 5, 0, 0, 0});
    EXPECT_EQ(Active(), (std::vector<int>{7, 14}));
    struct Case {
        int zone, result;
        std::vector<int> texts;
        bool active;
    };
    // The cases run in order on the same window. The text for result 1 depends on zone % 5,
    // counted from 0 here: 7 gives 2, 5 gives 0, and 14 gives 4, the ring zone.
    const Case cases[] = {
        {7, 1, {2918}, false},  // place 2
        {14, 1, {}, true},       // a ring zone stays and says nothing
        {5, 1, {2919}, false},
        {6, 2, {2156}, false},
        {8, 3, {}, false},
        {30, 1, {}, false},  // outside the zones: ignored
        {-1, 1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        lines.clear();
        Result(c.zone, c.result);
        EXPECT_EQ(LineTexts(), c.texts);
        // ZoneActive is asked only about real zones; the out-of-range cases are covered by the
        // check of the whole set after the loop.
        if (c.zone >= 0 && c.zone < kBloodBattleZones) {
            EXPECT_EQ(battle->ZoneActive(c.zone), c.active);
        }
    }
    EXPECT_EQ(Active(), (std::vector<int>{14}));
}

TEST_F(BloodBattle, ShortOrForeignPacketsChangeNothing) {
    Zones({1, 1, 1, 1, 1, 1});
    const std::vector<int> before = Active();
    // Each packet here is one or two bytes short of its full size, and carries values that would
    // show if it were accepted: other places, or a result for zone 0, which is active.
    Zones({2, 2, 2, 2, 2}, 10);
    Result(0, 1, 9);
    Notice(1, 4620, "", "", "", 71);
    PacketWriter gatesShort(0, BloodBattleOpcode::kGates, 6 + 9);
    Packet(gatesShort);
    // The dispatcher's own copy (extra 0) is not the window's.
    PacketWriter zones(0, BloodBattleOpcode::kZones, 6 + 12);
    zones.U16(6, 4);
    Packet(zones, 0);
    EXPECT_EQ(Active(), before);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(battle->textStart, 0u);
    EXPECT_TRUE(gates.calls.empty());
}

TEST_F(BloodBattle, GatesOpenAndCloseTheMapsEvents) {
    PacketWriter w(0, BloodBattleOpcode::kGates, 6 + 10);
    // Five 16-bit words from offset 6 stand for events 0 to 4, and any nonzero word opens. Here
    // they read 1, 0, 7, 0, 0, so events 0 and 2 open and the rest close.
    w.U16(6, 1).U16(10, 7);
    Packet(w);
    EXPECT_EQ(gates.calls, (std::vector<std::string>{"open 0", "close 1", "open 2", "close 3",
                                                     "close 4"}));
}

TEST_F(BloodBattle, ZoneRequestCarriesTheOwnCharacterAndASizeWordOfZero) {
    battle->SendZoneRequest(24, 1);
    ASSERT_EQ(sent.size(), 1u);
    // Little-endian throughout: the opcode 0x18B6 at 2, the zero size word at 4, the character's
    // id 7 in four bytes at 6, then the two arguments, 24 at 10 and 1 at 12.
    const std::vector<uint8_t> expected = {0, 0, 0xB6, 0x18, 0, 0, 7, 0, 0, 0,
                                           24, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(sent[0], expected);
    SetLocalPlayer(nullptr);
    battle->SendZoneRequest(3, 0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1][6], 0) << "no character: id 0";
    EXPECT_EQ(sent[1][10], 3);
}

TEST_F(BloodBattle, TheMapsItemRule) {
    struct Case {
        uint64_t id;
        bool allowed;
        std::vector<int> texts;
    };
    // Two refusals are told apart by their line, 1902 or 1114. The last id matches an allowed one
    // in its low 32 bits, so it fails if the rule ever narrows the id before comparing.
    const Case cases[] = {
        {1000000617, true, {}},
        {1000000110, true, {}},
        {1000000903, true, {}},
        {1008000110, false, {1902}},
        {1008000128, false, {1902}},
        {1000000618, false, {1114}},
        {(uint64_t(1) << 32) | 1000000617u, false, {1114}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        lines.clear();
        EXPECT_EQ(battle->IsItemAllowed(c.id), c.allowed);
        EXPECT_EQ(LineTexts(), c.texts);
    }
}

// The marker stands 12 below the given point; the server's extremes move it without wrapping.
TEST_F(BloodBattle, TheMarkerTakesThePlaceBelowTheGivenPoint) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // Subtracting 12 from a y near the minimum leaves the 32-bit range, so the expected values are
    // computed in 64 bits. A wrapped result would come out near +2147483647, far beyond the float
    // comparison's tolerance.
    struct Case {
        int32_t x, y, z;
        float below;
    } cases[] = {
        {100, 50, -30, 38.0f},
        {kMin, kMin, kMax, static_cast<float>(static_cast<int64_t>(kMin) - 12)},
        {kMax, kMin + 11, kMin, static_cast<float>(static_cast<int64_t>(kMin) - 1)},
        {0, kMax, 0, static_cast<float>(kMax - 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y);
        PacketWriter w(0, BloodBattleOpcode::kMarker, 6 + 16);
        w.U32(6, 1)
            .U32(10, static_cast<uint32_t>(c.x))
            .U32(14, static_cast<uint32_t>(c.y))
            .U32(18, static_cast<uint32_t>(c.z));
        Packet(w);
        EXPECT_TRUE(battle->markerOn);
        // The clock is not advanced in this test, so each packet stamps the same tick.
        EXPECT_EQ(battle->markerTick, 1000u);
        // The marker uses the matrix at index 30, just past zones 0 to 29, and its position sits
        // in the translation row _41 to _43.
        EXPECT_FLOAT_EQ(battle->zoneMatrix[30]._41, static_cast<float>(c.x));
        EXPECT_FLOAT_EQ(battle->zoneMatrix[30]._42, c.below);
        EXPECT_FLOAT_EQ(battle->zoneMatrix[30]._43, static_cast<float>(c.z));
    }
    // All bytes after the header stay zero, including the word at 6 that was 1 above, and this
    // clears the position left by the last case.
    PacketWriter off(0, BloodBattleOpcode::kMarker, 6 + 16);
    Packet(off);
    EXPECT_FLOAT_EQ(battle->zoneMatrix[30]._41, 0.0f) << "reset to identity";
}

}  // namespace
