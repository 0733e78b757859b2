/*
 * Drives the couple window and its admission, ring and ceremony windows purely through messages:
 * 1006 brings a server packet, 1012 a button, 8 a frame and 2 a draw. The fixture swaps the
 * windows' links to the game for lambdas that record each call in a field, so a test compares
 * those records, the sent packets and the windows' own state. Time comes from a fake clock, and
 * the ceremony moves on only when a frame message follows an advance. Most ceremony tests begin
 * with Open74, which needs the own name and the couple record that the fixture's constructor has
 * already set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "windows/couple/InterCouple.h"
#include "windows/couple/MarriageWindows.h"
#include "windows/interface/ManagerFixture.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

// A character the ceremony can find, by name.
struct FakeActor : OBJECT {
    FakeActor() : OBJECT(true) {}
    float pos[3] = {0, 0, 0};
    bool moving = false;
    std::vector<std::string> motions;
};

class MarriageTest : public fakes::ManagerFixture {
public:
    // Who is in sight: naming a key adds the character, erasing it takes the character away. A
    // std::map keeps its elements in place, so pointers handed out by findCharacter survive later
    // insertions.
    std::map<std::string, FakeActor> actors;
    std::vector<std::pair<std::string, int>> notices;
    int clears = 0;
    std::vector<int> layouts;
    // This value and the next differ from the 0 and 1 that the ceremony writes, so a missing
    // restore shows up.
    uint8_t byte60 = 7;
    uint16_t word58 = 9;
    int optionSends = 0;
    std::vector<std::string> music;
    int stops = 0;
    std::vector<std::vector<float>> looks;  // eye, target
    int cameraBacks = 0;
    struct Overlay {
        int which, y1, alpha;
    };
    std::vector<Overlay> overlays;
    std::vector<uint32_t> costumes;
    std::string ime;

    MarriageTest() {
        for (const char* image : {"..\\datas\\interface\\DATA\\marriageAdmission.bmp",
                                  "..\\datas\\interface\\DATA\\MarriageRing.bmp",
                                  "..\\datas\\interface\\DATA\\MarriageAgreeBack1.bmp",
                                  "..\\datas\\interface\\DATA\\MarriageAgreeBack2.bmp",
                                  "..\\datas\\interface\\DATA\\COUPLE_WINDOW_STATUS.bmp"})
            shell.AddImage(image, 256, 450);
        // The builder must be registered and applied before Build() below creates the windows.
        windows.Ops(S::kInterCouple).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterCouple(&m);
        };
        windows.Apply();
        MarriageLinks& l = MarriageWorld();
        // These lambdas hold a pointer to the fixture inside a global link set, so they must not
        // outlive it; the destructor clears the set.
        l.clearNotices = [this] { ++clears; };
        l.addNotice = [this](const std::string& t, int ms) { notices.emplace_back(t, ms); };
        l.setCeremonyLayout = [this](int v) { layouts.push_back(v); };
        l.chatBoxTop = [] { return 900; };
        l.screenSize = [](int* w, int* h) { *w = 1280, *h = 1024; };
        l.optionByte60 = [this] { return byte60; };
        l.optionWord58 = [this] { return word58; };
        l.setOptions = [this](uint8_t b, uint16_t w) { byte60 = b, word58 = w; };
        l.sendGameOptions = [this] { ++optionSends; };
        l.musicVolume = [] { return 50; };
        l.stopMusic = [this] { ++stops; };
        l.playMusic = [this](const std::string& p, int) { music.push_back(p); };
        l.installRoot = [] { return std::string("C:\\game"); };
        l.findCharacter = [this](const std::string& n) -> OBJECT* {
            auto it = actors.find(n);
            return it == actors.end() ? nullptr : &it->second;
        };
        // The cast is valid because findCharacter hands out nothing but elements of actors. The
        // same holds for pose and moving.
        l.position = [](OBJECT* o, float* x, float* y, float* z) {
            auto* a = static_cast<FakeActor*>(o);
            *x = a->pos[0], *y = a->pos[1], *z = a->pos[2];
            return true;
        };
        l.pose = [](OBJECT* o, bool) { static_cast<FakeActor*>(o)->motions.push_back("pose"); };
        l.moving = [](OBJECT* o) { return static_cast<FakeActor*>(o)->moving; };
        l.cameraToPlayer = [this] { ++cameraBacks; };
        l.cameraLook = [this](const float e[3], const float t[3]) {
            looks.push_back({e[0], e[1], e[2], t[0], t[1], t[2]});
        };
        l.drawOverlay = [this](int w, int, int, int, int y1, int a) {
            overlays.push_back({w, y1, a});
        };
        l.equipCostume = [this](uint32_t item) { costumes.push_back(item); };
        l.imeText = [this] { return ime; };
        // Each text is its own number in brackets, so an expected string such as "[3049]2[682]"
        // shows which entries were joined and where a value was inserted. The entries with
        // placeholders follow separately.
        for (int n : {260, 682, 3006, 3013, 3026, 3029, 3033, 3034, 3047, 3048, 3049, 3059,
                      3106, 3107, 3108, 3111, 3113, 3120, 3126, 3147, 3159, 3160, 3163, 3164,
                      3177, 3182})
            SetText(n, ("[" + std::to_string(n) + "]").c_str());
        SetText(3012, "%s weds %s");
        SetText(3032, "in %d min");
        SetText(3140, "%s left");
        Build();
        std::strcpy(OwnCharacterInfo().name, "Hero");
        // The ceremony runs only on a hall map, and the record makes Suri the own character's
        // partner. MovementLock is global, so it is cleared here and again at the end.
        map = 9001;
        Record("Suri");
        MovementLock = 0;
    }
    ~MarriageTest() override {
        // The windows go first, while the links they may call are still in place.
        manager.reset();
        MarriageWorld() = MarriageLinks{};
        MovementLock = 0;
    }

    InterCouple& Couple() { return *manager->WindowAs<InterCouple>(S::kInterCouple); }
    InterMarriageAdmission& Admission() { return *Couple().GetAdmission(); }
    InterMarriageWeding& Wedding() { return *Couple().GetWedding(); }
    InterMarriageRing& Ring() { return *Couple().GetRing(); }

    // Hands one packet to the couple window and its four parts in turn, so each has to pick out
    // its own codes. The scope announces the packet's length, which is how a window can tell a
    // short packet before reading its fields.
    void ToAll(PacketWriter& p) {
        const ReceivedPacketScope scope(static_cast<int>(p.Bytes().size()));
        const auto a = reinterpret_cast<intptr_t>(p.Bytes().data());
        for (OBJECT* w : std::initializer_list<OBJECT*>{&Couple(), Couple().GetCoupleStatus(),
                                                        &Admission(), &Wedding(), &Ring()})
            w->OnMessage(1006, a, 0);
    }
    void Record(const char* partner, bool married = false) {
        PacketWriter p(0, CoupleOpcode::kRecord, 6 + 128);
        p.U32(6, 2).Text(26, partner).U8(70, married ? 1 : 0);
        ToAll(p);
    }
    // Offsets and length count the six header bytes. The names are at 14 and 29 and the three
    // arguments at 46, 50 and 54; the last argument ends at 58, so a shorter packet is built
    // without them.
    void Answer(int code, int a1 = 0, int a2 = 0, int a3 = 0, const char* first = "Hero",
                const char* second = "Suri", int length = 74) {
        PacketWriter p(0, CoupleOpcode::kAnswer, length);
        p.U32(6, static_cast<uint32_t>(code)).Text(14, first).Text(29, second);
        if (length >= 58)
            p.U32(46, static_cast<uint32_t>(a1)).U32(50, static_cast<uint32_t>(a2)).U32(
                54, static_cast<uint32_t>(a3));
        ToAll(p);
    }
    CouplePacket Sent(size_t i) const {
        EXPECT_LT(i, sent.size());
        return CouplePacket::FromPayload(sent[i].data() + 6);
    }
    // Advances the clock and then sends the frame to the ceremony window only. A stage that ends
    // often takes effect in the next frame, which is why many tests add a Frame(1) after a long
    // one.
    void Frame(uint32_t advance = 0) {
        clock.Advance(advance);
        Wedding().OnMessage(8, 0, 0);
    }
    bool Shown(int label) {
        return Couple().GetAdmission()->labels[label]->visible != 0;
    }
    // The ceremony started with both partners in sight, and the view on.
    void Open74(const char* first = "Hero", const char* second = "Suri") {
        // Naming the key is enough to put the character in sight. Without both partners the step
        // would stay 0 and the assertion below would fail.
        actors["Hero"];
        actors["Suri"];
        Answer(74, 0, 0, 0, first, second);
        Frame(1501);
        ASSERT_EQ(Wedding().step, 1);
    }
};

// --- the application ---

TEST_F(MarriageTest, HallRecordsShowTheWindowAndFillTheLabelsOnceHallZeroArrived) {
    // Opening asks the server for the halls with command 12, naming the partner from the couple
    // record. The labels stay hidden until the record of hall 0 arrives, even with halls 1 and 2
    // already known.
    Admission().Open(true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Sent(0).command, 12);
    EXPECT_EQ(std::string(Sent(0).second), "Suri");
    Answer(38, 1, 1, 61, "Ann", "Bob");
    EXPECT_TRUE(Admission().IsShown());
    Answer(38, 2, 0, 60, "Cid", "Dee");
    EXPECT_EQ(Admission().selected, 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(Shown(i)) << "hall 0 has not arrived: label " << i;
    Answer(38, 3, 0, 0);
    Answer(38, -1, 0, 0);
    EXPECT_EQ(Admission().halls[0].received, 0) << "a hall index outside 0..2 is ignored";
    Answer(38, 0, 0, 0);
    EXPECT_FALSE(Shown(0)) << "a later record changes no label until a step";
    Admission().OnMessage(1012, 3, 0);  // (hall 0, kind 1) -> (hall 0, kind 2)
    EXPECT_STREQ(Admission().labels[0]->GetText(), "[3108]");
    Admission().OnMessage(1012, 3, 0);  // -> hall 1, held
    EXPECT_EQ(Admission().selected, 1);
    EXPECT_STREQ(Admission().labels[5]->GetText(), "[3049]2[682]") << "61 s are 2 minutes";
    EXPECT_TRUE(Shown(1));
    EXPECT_FALSE(Shown(4));
    EXPECT_STREQ(Admission().labels[1]->GetText(), "Ann");
    Admission().OnMessage(1012, 3, 0);
    EXPECT_STREQ(Admission().labels[5]->GetText(), "[3049]1[682]") << "60 s are 1 minute";
    EXPECT_STREQ(Admission().labels[6]->GetText(), "[3177]");
}

TEST_F(MarriageTest, SteppingWrapsThroughTheSixChoicesOfFreeHalls) {
    Admission().Open(true);
    for (int h : {0, 1, 2})
        Answer(38, h, 0, 0);
    // Three halls with two kinds each give the six choices. Within a hall kindChoice 1 comes first
    // and 0 second, so hall 2 with 0 is the last choice: forward wraps to hall 0 with 1, and back
    // returns here.
    Admission().SelectHall(2);
    Admission().kindChoice = 0;
    Admission().OnMessage(1012, 3, 0);
    EXPECT_EQ(Admission().selected, 0);
    EXPECT_EQ(Admission().kindChoice, 1);
    EXPECT_STREQ(Admission().labels[0]->GetText(), "[3059]");
    Admission().OnMessage(1012, 2, 0);
    EXPECT_EQ(Admission().selected, 2);
    EXPECT_EQ(Admission().kindChoice, 0);
    EXPECT_STREQ(Admission().labels[0]->GetText(), "[3113]");
    EXPECT_EQ(Admission().hallPicture, "..\\datas\\interface\\DATA\\Marriage_Map_Occidental.bmp");
}

TEST_F(MarriageTest, ApplyingSendsTheJoinFlagByWhoHoldsTheHall) {
    struct Case {
        const char* holder;
        int kind;
        int sends;  // -1: nothing sent
        int join;
    } cases[] = {{"Hero", 2, 13, 0}, {"Ann", 1, 13, 1}, {"Ann", 2, -1, 0}};
    for (const Case& c : cases) {
        sent.clear();
        lines.clear();
        Admission().Open(true);
        Answer(38, 0, c.kind, 120, c.holder, "Bob");
        // Opening the window has sent its own request, which must not count as the application
        // checked below.
        sent.clear();
        MovementLock = 0;
        Admission().OnMessage(8, 0, 0);
        EXPECT_EQ(MovementLock, 1) << "the shown window holds the movement";
        Admission().OnMessage(1012, 0, 0);
        EXPECT_FALSE(Admission().IsShown());
        EXPECT_EQ(MovementLock, 0);
        if (c.sends < 0) {
            EXPECT_TRUE(sent.empty()) << c.holder;
            EXPECT_EQ(LineTexts(), std::vector<int>{3126});
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.holder;
        EXPECT_EQ(Sent(0).command, c.sends);
        EXPECT_EQ(Sent(0).args[3], c.join) << c.holder;
        EXPECT_EQ(Sent(0).args[4], c.kind);
    }
}

TEST_F(MarriageTest, CancelCloseAndAnswer39ClearTheMovementLock) {
    // Takes the window through one full opening and one way of closing: button 1, the frame's
    // close message or answer 39. The lock is asserted first, as otherwise a window that never
    // locked would pass.
    const auto closeBy = [this](int how) {
        Admission().Open(true);
        Answer(38, 0, 0, 0);
        Admission().OnMessage(8, 0, 0);
        ASSERT_EQ(MovementLock, 1);
        if (how == 0)
            Admission().OnMessage(1012, 1, 0);
        else if (how == 1)
            Admission().OnMessage(1132, Admission().frame->slotIndex, 0);
        else
            Answer(39);
        EXPECT_EQ(MovementLock, 0) << how;
        Admission().Open(false);
    };
    for (int how : {0, 1, 2})
        closeBy(how);
}

// --- the ring ---

TEST_F(MarriageTest, TheRingTextGoesInTheLongFormAndEnterClearsTheBox) {
    Ring().Open(true);
    Ring().OnMessage(1012, 0, 0);
    ASSERT_EQ(sent.size(), 1u);
    // Six header bytes, the 68-byte request and a lone terminator make 75. With the 32 letters
    // further down it is 6 + 68 + 32 + 1 = 107, and the text starts at byte 74.
    EXPECT_EQ(sent[0].size(), 75u);
    EXPECT_EQ(sent[0][6 + 68], 0);
    EXPECT_EQ(Sent(0).command, 21);
    EXPECT_EQ(Sent(0).value, 1);
    EXPECT_EQ(sent[0][4] | sent[0][5] << 8, 68) << "the size word still says 68";
    Ring().Open(true);
    std::strcpy(Ring().text->boxText, "abcdefghijklmnopqrstuvwxyz012345");
    Ring().OnMessage(1012, 0, 0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].size(), 107u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[1].data()) + 74),
              "abcdefghijklmnopqrstuvwxyz012345");
    Ring().Open(true);
    std::strcpy(Ring().text->boxText, "typed");
    Ring().OnMessage(1005, 0, 0);
    EXPECT_STREQ(Ring().text->GetString(), "");
    EXPECT_EQ(sent.size(), 2u) << "Enter clears instead of sending";
    // Forty characters give the same 107 bytes as 32 do, so the excess is cut and the terminator
    // still fits.
    EXPECT_EQ(BuildRingRequest(7, CouplePacket{}, std::string(40, 'x')).size(), 107u)
        << "at most 32 bytes are copied";
}

TEST_F(MarriageTest, RingAnswersNameTheOwnCoupleOnly) {
    Answer(84, 0, 0, 0, "Ann", "Bob");
    EXPECT_EQ(LineTexts(), std::vector<int>{3164});
    lines.clear();
    Answer(84);
    EXPECT_EQ(LineTexts(), (std::vector<int>{3164, 3182}));
    lines.clear();
    Answer(87);
    EXPECT_EQ(LineTexts(), std::vector<int>{260});
}

// --- the ceremony ---

TEST_F(MarriageTest, TheOpeningWaitsForBothPartnersAndSavesTheOptions) {
    // Only one partner is in sight at first. The waiting time runs out meanwhile, so once Suri
    // appears a single millisecond is enough to reach step 1.
    actors["Hero"];
    Answer(74);
    EXPECT_EQ(Wedding().state, 1);
    Frame(1501);
    Frame(5000);
    EXPECT_EQ(Wedding().step, 0) << "Suri is out of sight: the opening waits";
    EXPECT_TRUE(layouts.empty());
    actors["Suri"];
    Frame(1);
    EXPECT_EQ(Wedding().step, 1);
    EXPECT_EQ(layouts, std::vector<int>{1});
    EXPECT_EQ(MovementLock, 1);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), (std::pair<std::string, int>{"Hero weds Suri", 14000}));
    // The opening overwrites both options and sends them to the server once. The old values 7 and
    // 9 must be kept somewhere, because every ending has to bring them back.
    EXPECT_EQ(byte60, 0);
    EXPECT_EQ(word58, 1);
    EXPECT_EQ(optionSends, 1);
    EXPECT_EQ(costumes, std::vector<uint32_t>{16900298});
    EXPECT_EQ(music, std::vector<std::string>{"C:\\game\\datas\\music\\MarriageEastBack.mp3"});
    EXPECT_EQ(Wedding().cue, 21);
}

TEST_F(MarriageTest, AGuestSendsNothingAndNoOnTheFirstFrameWaitsForTheSecond) {
    // The own name decides the role. Hero and Suri still marry, but this client is neither of
    // them, so it watches without changing options, putting on a costume or sending requests.
    std::strcpy(OwnCharacterInfo().name, "Guest");
    actors["Guest"];
    Open74();
    EXPECT_EQ(optionSends, 0) << "a guest keeps its options";
    EXPECT_TRUE(costumes.empty());
    Answer(75, 1);
    // Eight frames of 15 seconds let the walk run to its end, where a partner's client would send
    // request 18.
    for (int i = 0; i < 8; ++i)
        Frame(15000);
    Answer(75, 2);
    for (int i = 0; i < 8; ++i)
        Frame(15000);
    Answer(77, 1);
    Frame(1001);
    for (int id : {0, 2, 3})
        Wedding().OnMessage(1012, id, 0);
    EXPECT_TRUE(sent.empty()) << "no request 18 or 20 from a guest";
    // The same client now counts as the first partner, so the repeated answer 77 brings up the
    // question. No on the first frame only opens the second; the button there sends request 20
    // with args[4] at 0.
    std::strcpy(OwnCharacterInfo().name, "Hero");
    Answer(77, 1);
    Frame(1001);
    EXPECT_TRUE(Wedding().agree[0]->visible);
    Wedding().OnMessage(1012, 1, 0);
    EXPECT_TRUE(sent.empty()) << "no on frame 1 sends nothing";
    EXPECT_TRUE(Wedding().agree[1]->visible);
    Wedding().OnMessage(1012, 3, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Sent(0).command, 20);
    EXPECT_EQ(Sent(0).args[3], 1);
    EXPECT_EQ(Sent(0).args[4], 0);
}

TEST_F(MarriageTest, TheWalksSendRequest18FromThePartnersOwnClient) {
    Open74();
    Answer(75, 1);
    EXPECT_EQ(Wedding().state, 2);
    // The walk has finished by the last of these frames, and exactly one request 18 may have gone
    // out. Its args[3] of 1 matches the partner whose walk answer 75 started.
    for (int i = 0; i < 6; ++i)
        Frame(11000);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Sent(0).command, 18);
    EXPECT_EQ(Sent(0).args[3], 1);
    // During this walk only the walking partner counts as the actor, while IsCeremonyPartner also
    // accepts the one who waits.
    EXPECT_TRUE(Wedding().IsCeremonyActor("Hero"));
    EXPECT_FALSE(Wedding().IsCeremonyActor("Suri"));
    EXPECT_TRUE(Wedding().IsCeremonyPartner("Suri"));
    actors.erase("Suri");
    Frame(1);
    EXPECT_EQ(Wedding().state, 0) << "a partner out of sight cancels";
    EXPECT_EQ(notices.back().first, "in 1 min[3033]");
}

TEST_F(MarriageTest, EveryEndingRestoresBothOptions) {
    // 82, the end of state 13, a cancel (83) and leaving the hall map.
    for (int ending : {0, 1, 2, 3}) {
        // The values are set anew for every ending, so that one which fails to restore them cannot
        // hide behind the ending before it.
        byte60 = 7;
        word58 = 9;
        map = 9001;
        Open74();
        ASSERT_EQ(byte60, 0);
        notices.clear();
        if (ending == 0) {
            Answer(82);
        } else if (ending == 1) {
            // This ending is not immediate: its stages last 3000 and 5000 ms, each passed by one
            // extra millisecond, and the last frame closes the ceremony.
            Answer(83, 1, 1);
            Frame(3001);
            Frame(5001);
            Frame(1);
            EXPECT_EQ(Wedding().step, 3);
        } else if (ending == 2) {
            Answer(83, 0);
        } else {
            map = 101;
            Frame(1);
            EXPECT_TRUE(notices.empty()) << "leaving the map shows no notice";
        }
        EXPECT_EQ(Wedding().state, 0) << ending;
        EXPECT_FALSE(Wedding().CeremonyViewOn()) << ending;
        EXPECT_EQ(MovementLock, 0) << ending;
        EXPECT_EQ(byte60, 7) << ending;
        EXPECT_EQ(word58, 9) << ending;
    }
}

// The hall's door (map event 0) is open while no ceremony runs and closed while one does; it is
// moved once a change, not every frame (each move replays the event's camera), and again on
// coming back to a hall map.
TEST_F(MarriageTest, TheHallDoorMovesOnlyWhenTheCeremonyStartsOrEnds) {
    std::vector<bool> doors;
    MarriageWorld().hallEvent = [&doors](bool open) { doors.push_back(open); };
    Frame(1);
    Frame(1);
    EXPECT_EQ(doors, std::vector<bool>{true});
    Open74();
    Frame(1);
    EXPECT_EQ(doors, (std::vector<bool>{true, false}));
    Answer(82);
    Frame(1);
    Frame(1);
    EXPECT_EQ(doors, (std::vector<bool>{true, false, true}));
    // The frame outside the hall moves nothing, but it makes the window forget the door's last
    // position. The next frame on the hall map therefore opens the door again, which gives two
    // true entries in a row.
    map = 101;
    Frame(1);
    map = 9001;
    Frame(1);
    EXPECT_EQ(doors, (std::vector<bool>{true, false, true, true}));
}

TEST_F(MarriageTest, AfterCeremonyNoticesFollowAnEndButNotACancel) {
    Open74();
    Answer(82);
    notices.clear();
    // Exactly 240000 ms is still too early; the first notice comes one millisecond later. The
    // second follows in the same way after another 45000.
    Frame(240000);
    EXPECT_TRUE(notices.empty());
    Frame(1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "in 1 min[3033]");
    Frame(45000);
    Frame(1);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].first, "[3034]");
    Open74();
    Answer(83, 3);
    notices.clear();
    // Longer than the 240001 ms that brought the first notice after a regular end, so silence here
    // means that no notice was scheduled.
    Frame(300000);
    EXPECT_TRUE(notices.empty()) << "no after-ceremony notices after a cancel";
}

TEST_F(MarriageTest, AnswersOutsideTheCeremonyCodesAndShortPacketsChangeNothing) {
    // Codes 84 and 63 do not start a ceremony, and the opening answer is one byte short of its 74.
    // The cancel that follows then meets state 0 and must not touch layout, options or lock.
    Answer(84);
    Answer(63);
    Answer(74, 0, 0, 0, "Hero", "Suri", 73);
    EXPECT_EQ(Wedding().state, 0);
    Answer(83, 2);
    EXPECT_TRUE(layouts.empty()) << "a cancel without a ceremony does nothing";
    EXPECT_EQ(optionSends, 0);
    EXPECT_EQ(MovementLock, 0);
}

// --- camera, fades, overlays, music ---

TEST_F(MarriageTest, AGuestsEscapeDropsTheViewAndAPartnerKeepsIt) {
    Open74();
    EXPECT_FALSE(Wedding().LeaveCeremonyView()) << "a partner stays in the view";
    std::strcpy(OwnCharacterInfo().name, "Guest");
    ASSERT_TRUE(Wedding().LeaveCeremonyView());
    EXPECT_EQ(layouts.back(), 0);
    EXPECT_EQ(Wedding().cue, 0);
    EXPECT_GE(cameraBacks, 1);
    notices.clear();
    Answer(79);
    // Five frames of 300 ms would be ample for the 250 ms darkening, yet state 8 holds, since the
    // fade advances only while the view is on.
    for (int i = 0; i < 5; ++i)
        Frame(300);
    EXPECT_EQ(Wedding().state, 8) << "the fade does not progress outside the view";
    Wedding().OnMessage(2, 0, 0);
    EXPECT_TRUE(overlays.empty());
    Answer(81);
    Frame(2001);
    Frame(1001);
    EXPECT_FALSE(notices.empty()) << "notices still come";
}

TEST_F(MarriageTest, FadesRestartAtZeroAndTheRingPictureStandsAboveTheChat) {
    Open74();
    Answer(79);
    Frame(100);
    // Darkening takes 250 ms: 255 * 100 / 250 = 102, and 125 ms give 127 further down. Time beyond
    // the 250 ms is capped at 255, and only the next frame changes state and starts the 1000 ms
    // way back to 0.
    EXPECT_EQ(Wedding().alpha, 102);
    Wedding().StartFade(0);
    EXPECT_EQ(Wedding().alpha, 0) << "a fade during darkening restarts at zero";
    Frame(125);
    Wedding().OnMessage(2, 0, 0);
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0].which, 1);
    EXPECT_EQ(overlays[0].alpha, 127) << "a half fade";
    Frame(200);
    EXPECT_EQ(Wedding().alpha, 255);
    Frame(1);
    EXPECT_EQ(Wedding().state, 9);
    EXPECT_EQ(Wedding().fadeState, 2);
    Frame(1000);
    EXPECT_EQ(Wedding().alpha, 0);
    Frame(1);
    EXPECT_EQ(Wedding().fadeState, 0);
    overlays.clear();
    Wedding().OnMessage(2, 0, 0);
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0].which, 0);
    // The fixture reports the chat box at 900, so the picture's lower edge belongs at 900 - 80 =
    // 820.
    EXPECT_EQ(overlays[0].y1, 820) << "80 pixels above the chat box";
}

TEST_F(MarriageTest, CuesFollowAPartnerInSightAndChainThroughFades) {
    Open74();
    actors["Hero"].pos[0] = 3;
    actors["Hero"].pos[1] = 1;
    actors["Hero"].pos[2] = 4;
    Wedding().SetCameraCue(22);  // follows the first partner
    EXPECT_FLOAT_EQ(looks.back()[3], 3);
    // Each look holds the eye in entries 0 to 2 and the target in 3 to 5, so this is the target's
    // height: the character's 1 plus 8.
    EXPECT_FLOAT_EQ(looks.back()[4], 9);
    Wedding().SetCameraCue(1);
    // Cue 1 lasts 8500 ms, so 4250 is its middle: 51 - (51 - 10) / 2 = 30.5. The next frame passes
    // the end and starts the fade; cue 2 begins once its 250 ms are over.
    Frame(4250);
    EXPECT_FLOAT_EQ(looks.back()[4], 30.5f) << "half way down from 51 to 10";
    Frame(4251);
    EXPECT_EQ(Wedding().fadeState, 1) << "cue 1 ends in a fade to cue 2";
    Frame(250);
    Frame(1);
    EXPECT_EQ(Wedding().cue, 2);
    EXPECT_EQ(CameraCueRow(28).ms, 50000);
    EXPECT_EQ(CameraCueRow(14).ms, 50000);
    EXPECT_EQ(CameraCueRow(99).eyeStart[1], 80);
    EXPECT_EQ(CameraCueRow(4).follow, 1);
    // Starts as true so that the false below must have been written by the call. Cue 7 goes
    // straight on to 8, and cue 2 returns 0 because no cue follows it.
    bool fade = true;
    EXPECT_EQ(NextCameraCue(7, &fade), 8);
    EXPECT_FALSE(fade);
    EXPECT_EQ(NextCameraCue(2, &fade), 0);
}

TEST_F(MarriageTest, FollowModeWithThePartnerOutOfSightFollowsThePath) {
    Open74();
    map = 9101;
    Wedding().SetCameraCue(4);
    // Cue 4 follows the first partner, who is now gone. The camera must neither stop nor use the
    // lost character's position, so it takes the target of the cue's own path.
    actors.erase("Hero");
    Frame(6000);
    EXPECT_FLOAT_EQ(looks.back()[4], 15) << "the default path's target";
}

TEST_F(MarriageTest, TheMusicIndexPicksItsFile) {
    // Odd indexes are the western pieces and even ones the eastern; 0 and 1 are the background
    // music, 2 and 3 the entrance. Index 4 has no file, but the call still stops whatever is
    // playing.
    const char* files[4] = {"MarriageEastBack", "MarriageWestBack", "MarriageEastGetIn",
                            "MarriageWestGetIn"};
    for (int i = 0; i < 4; ++i) {
        music.clear();
        Wedding().PlayCeremonyMusic(i);
        ASSERT_EQ(music.size(), 1u);
        EXPECT_EQ(music[0], std::string("C:\\game\\datas\\music\\") + files[i] + ".mp3");
    }
    music.clear();
    const int before = stops;
    Wedding().PlayCeremonyMusic(4);
    EXPECT_TRUE(music.empty());
    EXPECT_EQ(stops, before + 1);
}

}  // namespace
