// The HUD following the server: a built interface manager whose HUD, notice window and chat
// line recorder are real, packets dispatched as the game connection dispatches them (the
// manager copies the own record first, then forwards to the HUD), a manual clock and recorded
// draws.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "windows/manager/ManagerFixture.h"
#include "HudFixture.h"
#include "character/HitNumber.h"
#include "core/Texture.h"
#include "framework/DrawLayers.h"
#include "framework/GameDataTables.h"
#include "framework/ObjectList.h"
#include "ui/ButtonClass.h"
#include "ui/GageBar.h"
#include "ui/ImageControls.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/NoticeChat.h"
#include "ui/TextBox.h"
#include "windows/hud/InterMAIN.h"
#include "windows/hud/InterMainGageBar.h"
#include "windows/hud/InterNotice.h"
#include "windows/hud/NoticeInstall.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

// Records the window states beside the draws.
class StateRecorder : public hudtest::QuadRecorder {
public:
    // Kept in call order, so a test can check that a draw switches the states on first and off
    // last.
    void WindowStates(bool on) override { states.push_back(on); }
    std::vector<bool> states;
};

// In this fixture hud is the shell that serves pictures, while Hud() is the HUD window inside the
// manager. The constructor resets the globals, sets the screen size, fills in the window entries
// and links, and calls Build last, because the windows are made from all of these.
class HudMessages : public fakes::ManagerFixture {
protected:
    HudMessages() {
        DanStatusBox = MusicianStatusBox = 0;
        DanMarkCount = 0;
        JobGradePending = 0;
        AscLayoutRequested = 0;
        RecoveryLevel1 = RecoveryLevel2 = 0;
        for (int i = 0; i < kMainButtonCount; ++i)
            MainButtonPos[i].y = 18;
        // A running fade would suppress the overlay, as the last test here shows.
        SetScreenFadeActive(false);
        hud.screenW = 1024;
        hud.screenH = 768;
        // The entry builds a real InterMAIN, so packets reach the production handlers.
        windows.Ops(S::kInterMAIN).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterMAIN(300, 200, 0, &m);
        };
        windows.Ops(S::kInterNotice) = NoticeWindowOps();
        // Entries are edited first, then applied, then built. The overlay test repeats this order
        // when it replaces a query.
        windows.Apply();
        HudWorld().ownGrade = [] { return static_cast<int>(OwnCharacterInfo().grade); };
        // The lambda reads the member at each call, so a test can change danState between two
        // packets.
        HudWorld().ownDanState = [this] { return danState; };
        HudWorld().ownMusicianKind = [this] { return musicianKind; };
        // Each effect is kept as "id:grade", for example "21:6".
        HudWorld().gradeEffect = [this](OBJECT* o, int grade) {
            effects.push_back(std::to_string(o->objectId) + ":" + std::to_string(grade));
        };
        // This fixed height enters the expected place of a hit number over a class 46 object.
        HudWorld().npcModelHeight = [](OBJECT*) { return 30.0f; };
        ResetGameData();
        // Sizing follows the reset, and tests write records such as items[0] only after it.
        GameData().SizeTables();
        Build();
        OwnCharacterInfo().level = 12;
    }
    ~HudMessages() override {
        // The manager goes first, so its windows are destroyed while the links still work. The
        // links are cleared next because several capture this fixture.
        manager.reset();
        HudWorld() = HudWorldLinks{};
        DanStatusBox = MusicianStatusBox = 0;
        AscLayout = AscLayoutRequested = 0;
        ResetGameData();
    }
    InterMAIN& Hud() { return *manager->WindowAs<InterMAIN>(S::kInterMAIN); }
    InterNotice& Notice() { return *manager->WindowAs<InterNotice>(S::kInterNotice); }
    // The arguments come in pairs of value and maximum, but the packet holds the three values
    // first and then the three maxima, from offset 10 in steps of 4. With id 7 the message is
    // about the own character.
    void Gauges(uint32_t hp, uint32_t hpMax, uint32_t mp, uint32_t mpMax, uint32_t st,
                uint32_t stMax, uint8_t kind = 0, int id = 7) {
        PacketWriter w(static_cast<uint16_t>(id), 105, 36);
        w.U8(6, kind);
        const uint32_t v[6] = {hp, mp, st, hpMax, mpMax, stMax};
        for (int i = 0; i < 6; ++i)
            w.U32(10 + 4 * i, v[i]);
        Dispatch(w);
    }
    // The last field starts at 42 and ends at 46, exactly the packet's length, so a packet one
    // byte shorter has lost part of the asc change.
    void Experience(int64_t exp, int64_t max, int32_t asc, int32_t change, int id = 7) {
        PacketWriter w(static_cast<uint16_t>(id), 106, 46);
        w.S64(6, exp).S64(14, max).U32(38, static_cast<uint32_t>(asc));
        w.U32(42, static_cast<uint32_t>(change));
        Dispatch(w);
    }
    // The grade is the byte at 6 and the flag the byte at 7, the last of the packet.
    void Grade(int grade, bool flag, int id = 7) {
        PacketWriter w(static_cast<uint16_t>(id), 126, 8);
        w.U8(6, static_cast<uint8_t>(grade)).U8(7, flag ? 1 : 0);
        Dispatch(w);
    }
    // An item notice of sub-kind 1 or 4.
    void QueueNotice(int sub, int action, const char* name, int grade, uint64_t item = 0,
                     int place = 0) {
        // The header id stays 7 for all notices; the character the notice names is given as text
        // at 34.
        PacketWriter w(7, 20480, 86);
        w.U16(6, static_cast<uint16_t>(sub)).U32(10, static_cast<uint32_t>(action));
        w.U16(18, static_cast<uint16_t>(place)).S64(26, static_cast<int64_t>(item));
        w.Text(34, name).U16(84, static_cast<uint16_t>(grade));
        Dispatch(w);
    }
    // The HUD's layer draw.
    void Frame() { Hud().OnMessage(UiMessageKind::kDraw, 0, 0); }
    // The gauge box gets its own update after the HUD's, and the layout tests check the box after
    // this pair.
    void Update() {
        Hud().OnMessage(UiMessageKind::kUpdate, 0, 0);
        Hud().m_pGageBox->OnMessage(UiMessageKind::kUpdate, 0, 0);
    }
    // at() throws for a missing line, so a test fails there and does not read past the end.
    std::string Scratch(size_t line) const { return lines.at(line).scratch; }

    hudtest::HudShell hud;
    int danState = 0;
    int musicianKind = 0;
    int mapMode = 0;
    std::vector<std::string> effects;
};

TEST_F(HudMessages, TheGaugeMessageShowsValuesAndPercentsOfTheOwnRecord) {
    struct Case {
        uint32_t v[6];  // hp, max, mp, max, st, max
        int job;
        const char* hpText;
        const char* mpText;
        float hp, mp, st;
    };
    // The rows run in order on one HUD, so a gauge that a row leaves alone still shows the row
    // before. In the first, 750 of 1000 is 75, 300 of 600 is 50 and 200 of 800 is 25. In the last,
    // 4000000000 printed as a signed 32-bit number is -294967296, and the text stops after 15
    // characters, in the middle of the maximum. 4000000000 of 4200000000 is about 95.24 percent,
    // and the gauge holds the whole 95.
    const Case cases[] = {
        {{750, 1000, 300, 600, 200, 800}, 1, "750 / 1000", "300 / 600", 75, 50, 25},
        // A maximum of 0 writes the text and leaves the gauge as it was (here 75 and 50).
        {{5, 0, 7, 0, 1, 0}, 1, "5 / 0", "7 / 0", 75, 50, 25},
        // The fifth job has no third gauge: its maximum is cleared, the gauge kept.
        {{10, 10, 10, 10, 10, 10}, 5, "10 / 10", "10 / 10", 99.99f, 99.99f, 25},
        // Values near the 32-bit top: the product does not wrap; the texts keep 15 bytes.
        {{4000000000u, 4200000000u, 30000000, 60000000, 1, 2}, 1, "-294967296 / -9",
         "30000000 / 6000", 95, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hpText);
        // Set before the packet, since the job decides whether the third gauge is used.
        OwnCharacterInfo().job = c.job;
        Gauges(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
        EXPECT_STREQ(Hud().m_pHpText->GetText(), c.hpText);
        EXPECT_STREQ(Hud().m_pMpText->GetText(), c.mpText);
        EXPECT_FLOAT_EQ(Hud().m_pHpGage->fillPercent, c.hp);
        EXPECT_FLOAT_EQ(Hud().m_pMpGage->fillPercent, c.mp);
        EXPECT_FLOAT_EQ(Hud().m_pStGage->fillPercent, c.st);
        if (c.job == 5) {
            // Index 5 is the third maximum, sent as 10 in this row and cleared by the handler.
            EXPECT_EQ(OwnCharacterInfo().gauges[5], 0u);
        }
    }
    // Another character's gauges change nothing here.
    Gauges(1, 1000, 1, 600, 1, 800, 0, 9);
    EXPECT_STREQ(Hud().m_pMpText->GetText(), "30000000 / 6000");
}

TEST_F(HudMessages, TheDanStateCountsMarksAndThePetBoxFollowsItsGauges) {
    // The byte at offset 6 is taken as the mark count while the state is 6. With state 5 the same
    // byte sets the count back to 0.
    danState = 6;
    Gauges(1, 2, 1, 2, 1, 2, 3);
    EXPECT_EQ(DanMarkCount, 3);
    Gauges(1, 2, 1, 2, 1, 2, 9);
    EXPECT_EQ(DanMarkCount, 5) << "at most five";
    danState = 5;
    Gauges(1, 2, 1, 2, 1, 2, 3);
    EXPECT_EQ(DanMarkCount, 0);

    OwnPetInfo().present = 1;
    // The packet below carries this id in its header, which sends its gauges to the pet box and
    // not to the own gauges.
    OwnPetInfo().id = 40014;
    // The pet message has the own character's layout: HP 40 of 80 gives 50 percent, and MP 30
    // comes with a maximum of 0. Unlike the own MP line, which would read "30 / 0", the pet's
    // stays empty.
    PacketWriter w(40014, 105, 36);
    for (int i = 0; i < 6; ++i)
        w.U32(10 + 4 * i, std::vector<uint32_t>{40, 30, 0, 80, 0, 0}[static_cast<size_t>(i)]);
    Dispatch(w);
    EXPECT_STREQ(Hud().m_pPetHpText->GetText(), "40 / 80");
    EXPECT_FLOAT_EQ(Hud().m_pPetHpGage->fillPercent, 50);
    EXPECT_STREQ(Hud().m_pPetMpText->GetText(), "") << "a maximum of 0 leaves the MP line";
}

TEST_F(HudMessages, ExperienceLevelAndTheAscGauge) {
    Experience(4000, 10000, 100, 500);
    EXPECT_FLOAT_EQ(Hud().m_pExpGage->fillPercent, 40);
    EXPECT_EQ(Hud().m_pAscGage->value, 100);
    ASSERT_EQ(LineTexts(), (std::vector<int>{1023}));
    SetText(3280, "Asc +%d");
    SetText(3281, "Asc -%d");
    // Drops the line of the first message, so the count below covers the next three only.
    lines.clear();
    // Three messages give two lines. A change of -50 takes text 3281 and prints its magnitude, +20
    // takes text 3280, and a change of 0 writes nothing.
    Experience(4500, 10000, 50, -50);
    Experience(4500, 10000, 50, 0);
    Experience(4500, 10000, 70, 20);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Scratch(0), "Asc -50");
    EXPECT_EQ(Scratch(1), "Asc +20");
    EXPECT_FLOAT_EQ(Hud().m_pExpGage->fillPercent, 45);
    // The record takes the value at offset 38, here 70, and not the change of 20.
    EXPECT_EQ(OwnCharacterInfo().ascValue, 70);
    lines.clear();
    Experience(9000, 10000, 1, 5, 9);  // another character's
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(OwnCharacterInfo().ascValue, 70);

    // Only the level byte at 6 is filled in, yet the packet has its full length, because a shorter
    // one is ignored.
    PacketWriter level(7, 107, 672);
    level.U8(6, 12);
    Dispatch(level);
    EXPECT_STREQ(Hud().m_pLevelText->GetText(), "12");
}

TEST_F(HudMessages, TheJobGradeChoosesTheBoxAndSwitchesTheAscLayout) {
    // A pet's grade is ignored altogether.
    OwnCharacterInfo().job = 11;
    // Grade 7 with the flag would switch the layout, and job 11 would choose the dan box, if the
    // id were the own character's. That both stay 0 shows the id is checked first.
    Grade(7, true, 40001);
    EXPECT_EQ(DanStatusBox, 0);
    EXPECT_EQ(AscLayout, 0);
    // A job change waiting for its grade: the pending job decides.
    JobGradePending = 1;
    // The own job is still 11 here, which alone would choose the dan box. The pending 12 wins and
    // gives the musician box, and the same message ends the waiting.
    OwnCharacterInfo().pendingJob = 12;
    Grade(1, false);
    EXPECT_EQ(MusicianStatusBox, 1);
    EXPECT_EQ(JobGradePending, 0);
    // No change pending: the own job decides.
    Grade(1, false);
    EXPECT_EQ(DanStatusBox, 1);
    EXPECT_EQ(MusicianStatusBox, 0);
    // Job 3 belongs to neither box, so the dan box chosen before has to be given up.
    OwnCharacterInfo().job = 3;
    Grade(1, false);
    EXPECT_EQ(DanStatusBox, 0);

    // Grade 7 with the flag: the bar switches once, then only the mark moves.
    Grade(7, true);
    EXPECT_EQ(AscLayout, 1);
    EXPECT_EQ(AscLayoutRequested, 1);
    // The fixture starts the buttons at 18 and the switch moves them down by 8. A second switch
    // would show up as some value other than 26.
    EXPECT_EQ(MainButtonPos[0].y, 26) << "the HUD ran its asc switch";
    EXPECT_EQ(Hud().m_pScMark->visible, 1u);
    // Hidden by hand, so that the second message has to show the mark again by itself.
    Hud().m_pScMark->visible = 0;
    Grade(7, true);
    EXPECT_EQ(MainButtonPos[0].y, 26) << "switched once";
    EXPECT_EQ(Hud().m_pScMark->x, 152);
    EXPECT_EQ(Hud().m_pScMark->y, 6);
    EXPECT_EQ(Hud().m_pScMark->visible, 1u);
    EXPECT_EQ(OwnCharacterInfo().grade, 7);
    // Below 6 without the flag: back to the normal bar, the mark hidden.
    Grade(5, false);
    // The way back undoes everything: layout, request, button height and mark.
    EXPECT_EQ(AscLayout, 0);
    EXPECT_EQ(AscLayoutRequested, 0);
    EXPECT_EQ(MainButtonPos[0].y, 18);
    EXPECT_EQ(Hud().m_pScMark->visible, 0u);
}

TEST_F(HudMessages, HitNumbersTakeTheirColourAndHeightByKindAndClass) {
    fakes::RecordingObject npc("npc", 46), pc("pc", 49);
    npc.objectId = 3001;
    pc.objectId = 12;
    float place[16] = {};
    // Indices 12 to 14 of the matrix are x, y and z. The number takes x as it is and raises y by
    // an amount that depends on the object's class.
    place[12] = 10, place[13] = 2, place[14] = 20;
    for (fakes::RecordingObject* o : {&npc, &pc})
        o->onMessage = [&](fakes::RecordingObject&, int kind, intptr_t, intptr_t) {
            return kind == 1002 ? static_cast<int>(0) : 0;
        };
    // The position record comes back as a pointer: answered by the handler itself.
    struct Placed : OBJECT {
        // Both objects share one matrix, so a difference in height between the cases can only come
        // from the class.
        Placed(int cls, int id, float* at) : OBJECT(cls, false), at_(at) { objectId = id; }
        intptr_t OnMessage(int kind, intptr_t, intptr_t) override {
            return kind == 1002 ? reinterpret_cast<intptr_t>(at_) : 0;
        }
        float* at_;
    };
    // Class 46 adds the model height and 3, so y is 2 + 30 + 3 = 35. Class 49 adds a fixed 13, so
    // y is 15.
    Placed n(46, 3002, place), p(49, 13, place);
    struct Case {
        int id, kind, sub;
        uint32_t colour;  // 0: none made
        float y;
    };
    // The colour depends on kind and sub together. Kind 3 makes no number, and neither does id 99,
    // which belongs to no object here.
    const Case cases[] = {
        {3002, 1, 1, 0xFF00FF00u, 2 + 30 + 3}, {13, 1, 2, 0xFFFF0000u, 2 + 13},
        {13, 2, 1, 0xFF0000FFu, 15},           {13, 2, 2, 0xFFFA00FFu, 15},
        {13, 3, 1, 0, 0},                      {99, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        PacketWriter w(7, 4238, 18);
        w.U32(6, static_cast<uint32_t>(c.id)).U8(10, static_cast<uint8_t>(c.kind));
        w.U8(11, static_cast<uint8_t>(c.sub)).U32(14, 250);
        Dispatch(w);
        // The handler returns nothing to the test, so the new number is looked up in the object
        // list.
        HitNumber* made = nullptr;
        for (int slot = 0; slot < kObjectListSize; ++slot)
            if (auto* h = dynamic_cast<HitNumber*>(ObjectAt(slot)))
                made = h;
        if (c.colour == 0) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->colour, c.colour);
        EXPECT_FLOAT_EQ(made->position[0], 10);
        EXPECT_FLOAT_EQ(made->position[1], c.y);
        EXPECT_EQ(made->value, 250);
        EXPECT_EQ(made->style, 1);
        // Each number is removed before the next case; one left in the list would be found by the
        // scan in the cases that expect none.
        delete made;
    }
}

TEST_F(HudMessages, NoticeLinesOfPointsValuesGradesAndFoundItems) {
    SetText(3117, "points %d");
    SetText(2457, "gain %d");
    SetText(2120, "loss %d");
    SetText(3731, "k14 %d");
    SetText(3856, "k36 %d");
    SetText(3857, "k38 %d");
    // Sends a kind and a signed value; the sign chooses between the gain and the loss text where a
    // kind has both.
    auto value = [&](int kind, int32_t v) {
        PacketWriter w(7, 6354, 14);
        w.U32(6, static_cast<uint32_t>(kind)).U32(10, static_cast<uint32_t>(v));
        Dispatch(w);
    };
    // Seven messages give five lines. Kind 16 with -250 prints a loss of 250, kinds 37 and 39 use
    // texts 3856 and 3857, while a value of 0 and the kind 15 print nothing.
    value(16, -250);
    value(13, 40);
    value(14, 3);
    value(37, 4);
    value(39, 5);
    value(16, 0);
    value(15, 9);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(Scratch(0), "loss 250");
    EXPECT_EQ(Scratch(1), "gain 40");
    EXPECT_EQ(Scratch(2), "k14 3");
    EXPECT_EQ(Scratch(3), "k36 4");
    EXPECT_EQ(Scratch(4), "k38 5");
    lines.clear();
    // Only the first pair prints: the second has the wrong kind and the third another character's
    // id.
    for (auto [id, kind] : {std::pair{7, 2}, {7, 1}, {9, 2}}) {
        PacketWriter w(static_cast<uint16_t>(id), 5909, 14);
        w.U32(6, static_cast<uint32_t>(kind)).U32(10, 77);
        Dispatch(w);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Scratch(0), "points 77");

    // Grade effects above 5 only.
    struct Placed : OBJECT {
        Placed() : OBJECT(49, false) { objectId = 21; }
    } other;
    // The grade travels in 16 bits, so -3 is sent as 65533. Read without its sign it would count
    // as above 5 and add a second effect.
    for (int grade : {6, 5, -3}) {
        PacketWriter w(7, 5960, 10);
        w.U16(6, 21).U16(8, static_cast<uint16_t>(grade));
        Dispatch(w);
    }
    EXPECT_EQ(effects, (std::vector<std::string>{"21:6"}));

    // The found item: name cut at its 16 bytes, the item's name, or empty for an unknown one.
    SetText(2625, "[%s] found [%s]");
    ItemRecord& r = GameData().items[0];
    // An item record holds its number at 0 and its name at 8; the notice finds the name by that
    // number.
    r.SetU64(0, 1000000426);
    r.SetText(8, 64, "Jade");
    for (uint64_t item : {uint64_t{1000000426}, uint64_t{5}}) {
        PacketWriter w(7, 5984, 30);
        // The name starts at 6 and the item number at 22, so 16 letters fit, A to P, with no room
        // for a terminating zero. The reader has to stop by length.
        w.Text(6, "ABCDEFGHIJKLMNOPQRS").S64(22, static_cast<int64_t>(item));
        Dispatch(w);
    }
    NoticeChat* chat = Notice().chat;
    ASSERT_NE(chat->entries[0], nullptr);
    EXPECT_STREQ(chat->entries[0]->text, "[ABCDEFGHIJKLMNOP] found [Jade]");
    EXPECT_EQ(chat->entries[0]->duration, 10000u);
    EXPECT_EQ(chat->entries[0]->key, 8);
    ASSERT_NE(chat->entries[1], nullptr);
    EXPECT_STREQ(chat->entries[1]->text, "[ABCDEFGHIJKLMNOP] found []");
}

TEST_F(HudMessages, EveryOpcodeCutShortChangesNothing) {
    // These two messages set the baseline, 750 of 1000 HP and 40 percent experience, that each
    // shortened packet must leave untouched.
    Gauges(750, 1000, 300, 600, 200, 800);
    Experience(4000, 10000, 1, 0);
    const std::vector<std::pair<uint16_t, int>> opcodes = {
        {105, 36}, {106, 46}, {107, 672}, {126, 8},  {4238, 18},  {5909, 14},
        {5960, 10}, {5984, 30}, {6354, 14}, {20480, 86},
    };
    SetText(3117, "points %d");
    for (auto [opcode, full] : opcodes)
        for (int n = 6; n < full; ++n) {
            SCOPED_TRACE(std::to_string(opcode) + " cut at " + std::to_string(n));
            PacketWriter w(7, opcode, full);
            // The id 7 in the header and the ones at 6 and 7 make the packets look addressed and
            // plausible. The 0xFF bytes after them would show in a text or gauge if a handler used
            // them.
            for (int i = 6; i < full; ++i)
                w.U8(i, static_cast<uint8_t>(i == 6 || i == 7 ? 1 : 0xFF));
            // The copy is exactly n bytes long, so the handler sees the shortened length and not
            // the full buffer.
            std::vector<uint8_t> cut(w.Bytes().begin(), w.Bytes().begin() + n);
            Dispatch(cut);
            // At length 7 the grade byte is there and the flag byte is not, so the manager can
            // store the grade while the HUD must still refuse the message.
            if (opcode == 126 && n >= 7)
                lines.clear();  // the manager's own line of the grade it stored
            if (opcode == 106 && n >= 38) {
                // The manager read the experience; the asc part needs 46 bytes.
                EXPECT_TRUE(lines.empty());
                // Puts the 40 percent back for the next length, since the manager has just stored
                // the filler bytes as experience.
                Experience(4000, 10000, 1, 0);
                lines.clear();
                continue;
            }
            EXPECT_STREQ(Hud().m_pHpText->GetText(), "750 / 1000");
            EXPECT_FLOAT_EQ(Hud().m_pExpGage->fillPercent, 40);
            EXPECT_TRUE(lines.empty());
            EXPECT_TRUE(Hud().m_vecItemNotice.empty());
            // A shown time of 0 means that no notice is up.
            EXPECT_EQ(Hud().m_dwNoticeShownTime, 0u);
        }
}

// ---- item notices ----------------------------------------------------------------------------

TEST_F(HudMessages, QueuedItemNoticesShowOneAtATimeAndAnUnknownGradeIsPassedOver) {
    // The bars between the fields make the order of the arguments visible in the result.
    SetText(3595, "%s|%s|%s|%s|%d");
    SetText(3596, "L0");
    SetText(3597, "L1");
    SetText(532, "T532");
    SetText(3921, "%s|%s|%s|%s|%s");
    SetText(2670, "P2");
    ItemRecord& r = GameData().items[0];
    r.SetU64(0, 77);
    r.SetText(8, 64, "Pearl");
    // The own side picks the frame's page, here 1, so it is set before the first notice arrives.
    OwnCharacterInfo().side = 2;
    clock.Set(50000);

    // With nothing on show the first notice appears at once and the second waits, which is why the
    // queue holds one entry below.
    QueueNotice(1, 1, "Anna", 1, 77, 3);
    QueueNotice(4, 2, "ThirteenChars1", 0, 77, 2);  // a 14-byte name: 13 kept
    InterMAIN& h = Hud();
    EXPECT_EQ(h.m_dwNoticeShownTime, 50000u);
    EXPECT_EQ(h.m_pNoticeFrame->visible, 1u);
    EXPECT_EQ(h.m_pNoticeFrame->GetPage(), 1) << "the page of the own side";
    EXPECT_STREQ(h.m_pNoticeFrameText->GetText(), "L1|T532|Anna|Pearl|3");
    EXPECT_EQ(h.m_nNoticeAction, 1);
    EXPECT_STREQ(h.m_szNoticeName, "Anna");
    ASSERT_EQ(h.m_vecItemNotice.size(), 1u);

    // 60000 - 50000 is exactly 10000, which is not yet enough; the frame at 60001 is the first to
    // move on.
    clock.Set(60000);
    Frame();
    EXPECT_STREQ(h.m_szNoticeName, "Anna") << "not before ten seconds have passed";
    clock.Set(60001);
    Frame();
    // Sub-kind 4 uses text 3921, where the place is a name: place 2 gives text 2670. The frame
    // shows all 14 letters, while the stored name is cut to 13.
    EXPECT_STREQ(h.m_pNoticeFrameText->GetText(), "L0|T532|ThirteenChars1|P2|Pearl");
    EXPECT_EQ(h.m_nNoticeAction, 2);
    EXPECT_STREQ(h.m_szNoticeName, "ThirteenChars");
    // The second notice went up at 60001, so its time is over at 70002. No other is waiting, and
    // the frame closes and forgets the name.
    clock.Set(70002);
    Frame();
    EXPECT_EQ(h.m_pNoticeFrame->visible, 0u) << "the queue ran empty";
    EXPECT_EQ(h.m_dwNoticeShownTime, 0u);
    EXPECT_STREQ(h.m_szNoticeName, "");

    // Button 1200 shows the next at once; a grade-5 record is passed over, its name and action
    // never stand beside another record's text.
    QueueNotice(1, 1, "Anna", 1, 77, 3);
    // Grade 5 is still queued on arrival and is only refused when its turn comes, so one click
    // goes from Anna past Bad to Cora and empties the queue.
    QueueNotice(1, 2, "Bad", 5, 77, 3);
    QueueNotice(1, 1, "Cora", 1, 77, 4);
    h.OnMessage(UiMessageKind::kClick, kNoticeNextButton, 0);
    EXPECT_STREQ(h.m_szNoticeName, "Cora");
    EXPECT_EQ(h.m_nNoticeAction, 1);
    EXPECT_STREQ(h.m_pNoticeFrameText->GetText(), "L1|T532|Cora|Pearl|4");
    EXPECT_TRUE(h.m_vecItemNotice.empty());
}

TEST_F(HudMessages, AnItemNoticeUnderASideOfNoLabelShowsTheNeutralOne) {
    SetText(3595, "%s|%s|%s|%s|%d");
    SetText(3596, "L0");
    SetText(532, "T532");
    // The second value lies near the bottom of the 32-bit range, where a text number or page
    // reckoned from the side could overflow. Both sides must end at text 3596 and page 0.
    for (int side : {3, -2147483639}) {
        OwnCharacterInfo().side = side;
        // Item 0 has no record, so its field in the expected text is empty.
        QueueNotice(1, 1, "Anna", 2, 0, 3);
        EXPECT_STREQ(Hud().m_pNoticeFrameText->GetText(), "L0|T532|Anna||3") << side;
        EXPECT_EQ(Hud().m_pNoticeFrame->GetPage(), 0) << side;
        // Closes the notice, so that the one for the next side is shown at once and does not wait
        // in the queue.
        Hud().OnMessage(UiMessageKind::kClick, kNoticeNextButton, 0);
    }
}

TEST_F(HudMessages, AnUnknownGradeOrKindIsLoggedOnce) {
    OwnCharacterInfo().side = 1;
    // Each of the three bad messages is sent twice, so the counts of 1 below show that the repeat
    // is silent.
    for (int i = 0; i < 2; ++i) {
        QueueNotice(1, 1, "Bad", 7);
        PacketWriter w(7, 20480, 86);
        // Sub-kind 9 is none of the four the other tests use, and the rest of the packet is left
        // as created.
        w.U16(6, 9);
        Dispatch(w);
        PacketWriter hit(7, 4238, 18);
        hit.U32(6, 7).U8(10, 5).U8(11, 5);
        Dispatch(hit);  // the own character (class 49) with a kind of no colour
    }
    auto count = [&](const std::string& part) {
        int n = 0;
        for (const std::string& line : log.Lines())
            n += line.find(part) != std::string::npos;
        // Counts lines that contain the part, so the details logged around it do not matter.
        return n;
    };
    EXPECT_EQ(count("item notice of an unknown grade"), 1);
    EXPECT_EQ(count("item notice of an unknown kind"), 1);
    EXPECT_EQ(count("hit number of an unknown kind"), 1);
    EXPECT_EQ(Hud().m_dwNoticeShownTime, 0u) << "nothing shown";
}

TEST_F(HudMessages, CodedItemNoticesBecomeBannerTextsOfRankOne) {
    SetText(3630, "%s at %s: %s gave %s");
    // Two item records: 77 is the thing found, and 88 serves as the box it came out of.
    GameData().items[0].SetU64(0, 77);
    GameData().items[0].SetText(8, 64, "Pearl");
    GameData().items[1].SetU64(0, 88);
    GameData().items[1].SetText(8, 64, "Box");
    GameData().table104[0].SetU32(0, 5);
    GameData().table104[0].SetText(4, 100, "Harbour");
    // The source -2 is stored as an unsigned 32-bit key but arrives as a signed 64-bit number, so
    // the lookup has to bring both to the same width.
    GameData().table7860[0].SetU32(0, static_cast<uint32_t>(-2));
    GameData().table7860[0].SetText(4, 64, "Crab");
    // The sub-kind chooses the table for the source: 2 looks up -2 in table7860 and finds Crab, 3
    // looks up 88 among the items and finds Box.
    for (auto [sub, source] : {std::pair{2, int64_t{-2}}, {3, int64_t{88}}}) {
        // This form is 48 bytes long, against 86 for sub-kinds 1 and 4, so the length needed
        // depends on the sub-kind.
        PacketWriter w(7, 20480, 48);
        w.U16(6, static_cast<uint16_t>(sub)).S64(10, source).U32(22, 5).S64(26, 77);
        w.Text(34, "Dora");
        Dispatch(w);
    }
    NoticeBanner* banner = Notice().banner;
    ASSERT_NE(banner->entries[0], nullptr);
    EXPECT_STREQ(banner->entries[0]->text, "Dora at Harbour: Crab gave Pearl");
    ASSERT_NE(banner->entries[1], nullptr);
    EXPECT_STREQ(banner->entries[1]->text, "Dora at Harbour: Box gave Pearl");
    EXPECT_TRUE(Hud().m_vecItemNotice.empty());
}

// ---- the status gauge box --------------------------------------------------------------------

TEST_F(HudMessages, TheGaugeBoxTakesTheDanLayoutOnceTheOwnCharacterExists) {
    InterMAIN& h = Hud();
    InterMainGageBar* box = h.m_pGageBox;
    ASSERT_NE(box, nullptr);
    // Taking the own character away holds the layout back although the dan box is already chosen.
    SetLocalPlayer(nullptr);
    DanStatusBox = 1;
    Update();
    EXPECT_EQ(box->m_bLayoutApplied, 0) << "no own character yet";
    SetLocalPlayer(&player);
    // Gauges before the layout: the marks do not exist yet and nothing changes.
    danState = 6;
    // Four marks are reported before any mark control exists, so the handler has to cope with null
    // pointers here.
    Gauges(1, 2, 1, 2, 1, 2, 4);
    EXPECT_EQ(box->m_pDanMark[0], nullptr);
    Update();
    ASSERT_EQ(box->m_bLayoutApplied, 1);
    EXPECT_EQ(box->m_bDanLayout, 1);
    EXPECT_EQ(h.m_pStatusBoxBtn->x, 153);
    EXPECT_EQ(h.m_pStatusBoxBtn->y, 33);
    EXPECT_EQ(h.m_pLevelText->y, 13);
    EXPECT_EQ(h.m_pStGage->y, 34);
    for (int i = 0; i < kDanMarkCount; ++i) {
        ASSERT_NE(box->m_pDanMark[i], nullptr);
        // The marks stand 27 apart from 18 on: 18, 45, 72, 99 and 126. They start hidden, since
        // the count sent earlier is not made up for.
        EXPECT_EQ(box->m_pDanMark[i]->x, 18 + 27 * i);
        EXPECT_EQ(box->m_pDanMark[i]->y, 44);
        EXPECT_EQ(box->m_pDanMark[i]->visible, 0u);
    }
    const void* blue = hud.Served("..\\datas\\interface\\data\\main_status_box_dan_blue.bmp");
    // Reads the texture at each call, so the same lambda shows the change from blue to red.
    auto image = [&](int i) { return box->m_pDanMark[i]->image->Texture2D(); };
    // Four marks: four blue shown, the fifth hidden; five: all red.
    Gauges(1, 2, 1, 2, 1, 2, 4);
    for (int i = 0; i < kDanMarkCount; ++i) {
        EXPECT_EQ(box->m_pDanMark[i]->visible, i < 4 ? 1u : 0u);
        // The colour is set on all five marks, the hidden fifth included; only the visibility
        // depends on the index.
        EXPECT_EQ(static_cast<const void*>(image(i)), blue);
    }
    Gauges(1, 2, 1, 2, 1, 2, 5);
    const void* red = hud.Served("..\\datas\\interface\\data\\main_status_box_dan_red.bmp");
    ASSERT_NE(red, nullptr);
    for (int i = 0; i < kDanMarkCount; ++i) {
        EXPECT_EQ(box->m_pDanMark[i]->visible, 1u);
        EXPECT_EQ(static_cast<const void*>(image(i)), red);
    }
    // The asc switch applies the layout again: still five marks in the status box.
    const int children = h.m_pStatusBox->ChildCount(0);
    h.OnMessage(kMsgAscSwitch, 68, 1);
    EXPECT_EQ(h.m_pStatusBox->ChildCount(0), children);
    EXPECT_EQ(h.m_pStatusBoxBtn->x, 190);
}

// Runs the layout for each kind on one HUD, by clearing the applied flag by hand, and compares the
// mark's picture with the texture the shell served.
TEST_F(HudMessages, TheMusicianBoxShowsTheMarkOfItsKindAndNeitherIsRetried) {
    InterMAIN& h = Hud();
    InterMainGageBar* box = h.m_pGageBox;
    Update();
    EXPECT_EQ(box->m_bLayoutApplied, 0) << "neither box: tried again on the next update";
    struct Case {
        int kind;
        const char* picture;  // null: the mark stays hidden
    };
    const Case cases[] = {
        {0, "main_status_musician_box_a.bmp"}, {1, "main_status_musician_box_b.bmp"},
        {2, "main_status_musician_box_c.bmp"}, {3, "main_status_musician_box_d.bmp"},
        {7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        musicianKind = c.kind;
        // Hidden again before each case, so that a visible mark is the work of this update and not
        // left over from the last kind.
        h.m_pMusicianMark->visible = 0;
        box->m_bLayoutApplied = 0;
        MusicianStatusBox = 1;
        Update();
        EXPECT_EQ(box->m_bLayoutApplied, 1);
        EXPECT_EQ(box->m_bMusicianLayout, 1);
        EXPECT_EQ(h.m_pStatusBoxBtn->x, 218);
        EXPECT_EQ(h.m_pLevelText->x, 219);
        EXPECT_EQ(h.m_pHpGage->y, 6);
        // Kind 7 has no picture: the layout still counts as applied, but the mark stays hidden.
        EXPECT_EQ(h.m_pMusicianMark->visible, c.picture ? 1u : 0u);
        if (c.picture) {
            const void* served =
                hud.Served((std::string("..\\datas\\interface\\data\\") + c.picture).c_str());
            ASSERT_NE(served, nullptr);
            // The normal and the pressed picture are the same, so the mark does not change when
            // clicked.
            EXPECT_EQ(static_cast<const void*>(h.m_pMusicianMark->baseImage->Texture2D()), served);
            EXPECT_EQ(static_cast<const void*>(h.m_pMusicianMark->downImage->Texture2D()), served);
        }
    }
    // Gauge messages leave a musician box without marks.
    Gauges(1, 2, 1, 2, 1, 2, 5);
    EXPECT_EQ(box->m_pDanMark[0], nullptr);
}

// ---- the overlay -----------------------------------------------------------------------------

TEST_F(HudMessages, TheOverlayDrawsMarksAndRecoveryLinesBetweenItsStates) {
    // The HUD built by the fixture has to go first, because the replaced inventory query is
    // applied before a new manager is built.
    manager.reset();
    // Only the question whether the window is shown gets a yes; all other queries answer 0.
    windows.Ops(S::kInterInventory).query = [](OBJECT*, InterfaceQuery q, intptr_t) {
        return q == InterfaceQuery::kShown ? intptr_t{1} : intptr_t{0};
    };
    windows.Apply();
    Build();
    InterfaceWorld().mapMode = [this] { return mapMode; };
    hudtest::SetInterfaceText(3373, "Regen");
    hudtest::SetInterfaceText(995, "Life");
    InterMAIN& h = Hud();
    const int W = 1024;
    // Collects the top left corner of each sprite drawn with one texture. An exact list also
    // catches a mark drawn twice.
    auto sprites = [](const StateRecorder& r, const void* texture) {
        std::vector<std::pair<int, int>> at;
        for (const fakes::UiDrawCall& c : r.calls)
            if (c.kind == 'S' && c.texture == texture)
                at.emplace_back(c.x1, c.y1);
        return at;
    };
    const void* inventory = nullptr;
    const void* pk = nullptr;
    const void* pk1 = nullptr;
    const int barX = h.m_pMainBar->x, barY = h.m_pMainBar->y;
    {
        StateRecorder rec;
        mapMode = 0;
        Frame();
        // The marks are loaded on the first draw.
        inventory = hud.Served("..\\datas\\interface\\DATA\\main_btn_inventory.bmp");
        // Both pictures are looked up after the first frame even though map mode 0 draws neither,
        // so loading does not depend on the mode.
        pk = hud.Served("..\\datas\\interface\\DATA\\main_btn_pk.bmp");
        pk1 = hud.Served("..\\datas\\interface\\DATA\\main_btn_pk1.bmp");
        ASSERT_NE(pk1, nullptr);
        EXPECT_EQ(rec.states, (std::vector<bool>{true, false}));
        ASSERT_NE(inventory, nullptr);
        // Button 8 is index 7, and the mark sits one pixel below the button's top: 18 + 1.
        EXPECT_EQ(sprites(rec, inventory),
                  (std::vector<std::pair<int, int>>{{barX + MainButtonPos[7].x, barY + 18 + 1}}))
            << "the inventory is open: its mark over button 8";
        EXPECT_TRUE(sprites(rec, pk).empty()) << "map mode 0: no mark over button 1";
    }
    // Mode 1 and mode 2 mark the same button with different pictures.
    for (auto [mode, texture] : {std::pair{1, pk}, {2, pk1}}) {
        StateRecorder rec;
        mapMode = mode;
        Frame();
        EXPECT_EQ(sprites(rec, texture),
                  (std::vector<std::pair<int, int>>{{barX + MainButtonPos[0].x, barY + 19}}))
            << "map mode " << mode;
    }
    mapMode = 0;
    // The recovery lines: the box, its borders and the text, placed by the map.
    hudtest::SetInterfaceText(1727, "Third");
    hudtest::SetInterfaceText(1728, "Second");
    // Level 2 takes text 1728 and level 3 takes 1727, so the text numbers run against the levels.
    // The second line stays away while its level is 0.
    for (auto [level, line] : {std::pair{2, "Second: 7"}, {3, "Third: 7"}}) {
        RecoveryLevel1 = level;
        h.m_nRecoveryValue1 = 7;
        StateRecorder rec;
        Frame();
        std::vector<std::string> texts;
        for (const fakes::UiDrawCall& d : rec.calls)
            if (d.kind == 'T')
                texts.push_back(d.text);
        EXPECT_EQ(texts, (std::vector<std::string>{line}));
    }
    // At level 4 the first line uses text 3373 and adds a percent sign to its value.
    RecoveryLevel1 = 4;
    h.m_nRecoveryValue1 = 35;
    RecoveryLevel2 = 1;
    h.m_nRecoveryValue2 = 12;
    struct Case {
        int map;
        int y;  // the boxes' top
    };
    // The map moves the boxes: their top is 26 on map 101, 68 on map 801 and 16 on map 4001.
    for (const Case c : {Case{101, 15 + 11}, Case{801, 15 + 53}, Case{4001, 15 + 11 - 10}}) {
        SCOPED_TRACE(c.map);
        map = c.map;
        StateRecorder rec;
        Frame();
        // Kind, all four edges and colour have to match, so a box one pixel off counts as missing.
        auto has = [&](char kind, int x1, int y1, int x2, int y2, uint32_t colour) {
            for (const fakes::UiDrawCall& d : rec.calls)
                if (d.kind == kind && d.x1 == x1 && d.y1 == y1 && d.x2 == x2 && d.y2 == y2 &&
                    d.color == colour)
                    return true;
            return false;
        };
        // On a screen 1024 wide the first box runs from 362 to 502 and the second from 512 to 662,
        // which leaves a gap of 10 left of the middle.
        const int x = W / 2 - 150, right = W / 2 - 10;
        // The box is 18 high. Its four border lines are one pixel thick and lie one pixel inside
        // the edge, so the top line covers y + 1 to y + 2.
        EXPECT_TRUE(has('R', x, c.y, right, c.y + 18, 0xB4000000u));
        EXPECT_TRUE(has('R', x, c.y + 1, right, c.y + 2, 0x96FFFFFFu));
        EXPECT_TRUE(has('R', x, c.y + 16, right, c.y + 17, 0x96FFFFFFu));
        EXPECT_TRUE(has('R', x + 1, c.y, x + 2, c.y + 18, 0x96FFFFFFu));
        EXPECT_TRUE(has('R', right - 2, c.y, right - 1, c.y + 18, 0x96FFFFFFu));
        EXPECT_TRUE(has('R', W / 2, c.y, W / 2 + 150, c.y + 18, 0xB4000000u));
        std::vector<std::string> texts;
        for (const fakes::UiDrawCall& d : rec.calls)
            if (d.kind == 'T')
                texts.push_back(d.text + "@" + std::to_string(d.y1) + "/" +
                                std::to_string(d.color));
        // Text, height and colour are joined into one string, so a single comparison checks all
        // three and the order of the two lines. The text begins 4 below the top of its box.
        EXPECT_EQ(texts, (std::vector<std::string>{
                             "Regen: 35%@" + std::to_string(c.y + 4) + "/" +
                                 std::to_string(0xFFFF6464u),
                             "Life: 12@" + std::to_string(c.y + 4) + "/" +
                                 std::to_string(0xFF6464FFu)}));
    }
    // Nothing at all while a screen fade runs.
    SetScreenFadeActive(true);
    // Both recovery levels are still set from the cases above, so the empty recording is due to
    // the fade alone.
    StateRecorder rec;
    Frame();
    EXPECT_EQ(rec.Count('R'), 0);
    EXPECT_EQ(rec.Count('T'), 0);
    EXPECT_TRUE(rec.states.empty());
    SetScreenFadeActive(false);
}

}  // namespace
