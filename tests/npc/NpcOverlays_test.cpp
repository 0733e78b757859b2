// What an NPC draws over its head: the plate's colour by level, the icon rows, the target box and
// its gauge, the blink, the balloons and the casting gauge, watched through a recording painter.
#include <cstring>
#include <string>
#include <vector>

#include "character/PinoShowName.h"
#include "fakes/NetFakeSocket.h"
#include "framework/GameGlobals.h"
#include "net/CLSock.h"
#include "npc/NpcLinks.h"
#include "npc/NpcOverlays.h"
#include "platform/base/Clock.h"
#include "npc/NpcTestWorld.h"

namespace {

using npctest::NpcWorld;

// A recording painter takes the place of real drawing and keeps each label, sprite and quad as one
// entry, which the tests look up by text or picture name. The fixture installs that painter, a
// fake plate world and a hand-set clock before each test, so positions, colours and end times can
// be checked as exact numbers. Labels and sprites have one point, stored as both corners, while
// quads keep their rectangle and a colour of 0. A label has no picture, so its texture field
// carries the label's flags instead.
struct Drawn {
    std::string what;  // "label", "sprite", "quad"
    float x1, y1, x2, y2;
    uint32_t colour;
    std::string text;
    rozu::cTexture* texture;
};

// Pictures are named by fake handles, so a test sees which picture went where.
struct RecordingPainter final : NpcOverlayPainter {
    std::vector<Drawn> drawn;
    std::vector<std::string> missing;  // paths that load nothing
    std::vector<std::string> loaded;
    // The index of a path here is what its handle encodes, so paths are only appended and a handle
    // keeps its meaning for the whole test.
    std::vector<std::string> names;
    void Label(float x, float y, float, uint32_t colour, const char* text, uint32_t flags) override {
        drawn.push_back({"label", x, y, x, y, colour, text, reinterpret_cast<rozu::cTexture*>(
                                                               static_cast<uintptr_t>(flags))});
    }
    // A null picture leaves no entry, so a test can prove that a picture was skipped by finding
    // nothing under its name.
    void Sprite(int x, int y, float, rozu::cTexture* t, uint32_t colour) override {
        if (t)
            drawn.push_back({"sprite", float(x), float(y), float(x), float(y), colour, Name(t), t});
    }
    // Quads without a positive width and height are dropped as well. An empty gauge therefore
    // shows up as no entry, not as one of zero width.
    void Quad(float x1, float y1, float x2, float y2, float, rozu::cTexture* t) override {
        if (t && x2 > x1 && y2 > y1)
            drawn.push_back({"quad", x1, y1, x2, y2, 0, Name(t), t});
    }
    // The missing list is checked first, so a listed path gives null even if it was handed out
    // before. Asking again for a known path returns the same handle.
    rozu::cTexture* Texture(const char* path) override {
        for (const std::string& m : missing)
            if (m == path)
                return nullptr;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == path)
                return Handle(i);
        names.push_back(path);
        return Handle(names.size() - 1);
    }
    void Begin() override {}
    void End() override {}
    // Index 2 becomes 0x1020, and Name turns it back with (0x1020 - 0x1000) / 16 = 2. The value is
    // only a label in pointer form and must not be dereferenced.
    static rozu::cTexture* Handle(size_t i) {
        return reinterpret_cast<rozu::cTexture*>(static_cast<uintptr_t>(0x1000 + 16 * i));
    }
    // Handles made by this painter give the file name after the last backslash, or the whole path
    // when it has none. Other values, such as the small ones the tests supply for icons and marks,
    // become "icon" and the number, so 101 reads "icon101".
    std::string Name(rozu::cTexture* t) const {
        const uintptr_t v = reinterpret_cast<uintptr_t>(t);
        if (v >= 0x1000 && (v - 0x1000) / 16 < names.size()) {
            const std::string& p = names[(v - 0x1000) / 16];
            return p.substr(p.rfind('\\') + 1);
        }
        return "icon" + std::to_string(v);
    }
    // The match is on the exact text, and the copies keep the order of drawing.
    std::vector<Drawn> Of(const std::string& text) const {
        std::vector<Drawn> v;
        for (const Drawn& d : drawn)
            if (d.text == text)
                v.push_back(d);
        return v;
    }
};

struct FakePlateWorld final : NamePlateWorld {
    int32_t map = 1;
    int32_t level = 30;
    int32_t MapNumber() override { return map; }
    LocalPlateView LocalPlayer() override {
        LocalPlateView v;
        v.present = true;
        v.level = level;
        return v;
    }
    // The returned pointer is into one shared string and holds only until the next call, so a
    // caller must copy the text before asking for another. Numbers other than 330 are spelled out,
    // which shows in the plate's text which one was asked for.
    const char* Text(uint32_t n) override {
        static std::string s;
        s = n == 330 ? "Lv" : "G" + std::to_string(n);
        return s.c_str();
    }
};

struct NpcOverlays_ : NpcWorld {
    RecordingPainter painter;
    FakePlateWorld world;
    // Milliseconds on a clock that moves only when a test changes it.
    uint32_t now = 1000;
    NPC1* n = nullptr;
    void SetUp() override {
        NpcWorld::SetUp();
        WriteMonster(15001, {21, 22});
        n = Make(10001, 15001);
        SetOverlayPainter(&painter);
        SetPlateWorld(&world);
        // The hook reads the member on each call, so a test that changes it moves the overlays'
        // time at once.
        NpcOverlays().now = [this] { return now; };
        // The added one keeps icon 0 from becoming a null handle, which the painter would drop.
        NpcOverlays().debuffIcon = [](int i) {
            return reinterpret_cast<rozu::cTexture*>(static_cast<uintptr_t>(i + 1));
        };
    }
    // The hooks capture this fixture and the two pointers lead to its members, so they are taken
    // out here before the fixture is destroyed.
    void TearDown() override {
        NpcOverlays() = NpcOverlayLinks{};
        SetPlateWorld(nullptr);
        SetOverlayPainter(nullptr);
        NpcWorld::TearDown();
    }
};

TEST_F(NpcOverlays_, TheNameColourFollowsTheLevelGapToThePlayer) {
    // With the player at level 30, an ordinary NPC is yellow at 5 and 9 levels up and red at 10,
    // white when level, green at 5 and 9 below and grey at 10 below.
    struct Case {
        int32_t npcLevel;
        int32_t grade;
        uint32_t colour;
    } cases[] = {
        {35, 0, 0xC8FFFF00}, {39, 0, 0xC8FFFF00}, {40, 0, 0xC8E63232}, {30, 0, 0xFFFFFFFF},
        {25, 0, 0xC800FA32}, {21, 0, 0xC800FA32}, {20, 0, 0xFF828282},
        // A boss grade is red already 5 levels up.
        {35, 37, 0xC8E63232}, {34, 37, 0xC8FFFF00},
    };
    for (const Case& c : cases) {
        n->level = c.npcLevel;
        n->functionKinds[0] = c.grade;
        n->nameColourKind = n->GetNameColourKind();
        EXPECT_EQ(n->nameColourKind, c.grade ? 3 : 2);
        // The 200 is the alpha, 0xC8 in the tinted rows; the white and grey rows are opaque
        // whatever is passed.
        EXPECT_EQ(n->GetNameColour(200), c.colour) << c.npcLevel << " grade " << c.grade;
    }
    // Level 0, grade 11 and the arena maps have their own kinds.
    n->functionKinds[0] = 0;
    n->level = 0;
    EXPECT_EQ(n->GetNameColourKind(), 5);
    n->level = 10;
    n->functionKinds[0] = 11;
    EXPECT_EQ(n->GetNameColourKind(), 0);
    // Grade 11 is still set here, so the arena map takes precedence over the grade.
    world.map = 2401;
    EXPECT_EQ(n->GetNameColourKind(), 7);
}

TEST_F(NpcOverlays_, ThePlateWritesLevelAndGradeAndCentresItsIcons) {
    std::strcpy(n->name, "Wolf");
    n->level = 35;
    n->functionKinds[0] = 37;
    n->AddDebuffIcon(3);
    n->AddDebuffIcon(4);
    n->AddDebuffIcon(5);
    n->DrawNamePlate(100, 200, 0.5f);
    // The level, text 330, the name and the grade's text run together in one label. Grade 37 asks
    // for text 2070, which the fake world spells "G2070".
    const auto label = painter.Of("35 Lv. WolfG2070");
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].colour, 0xC8E63232u);
    std::vector<float> xs;
    for (const Drawn& d : painter.drawn)
        if (d.what == "quad") {
            // The icon quads lie 22 above the anchor, at 200 - 22 = 178, and from 100 their left
            // edges are 67, 89 and 111.
            xs.push_back(d.x1);
            EXPECT_EQ(d.y1, 178);
            EXPECT_EQ(d.x2 - d.x1, 20);
        }
    // Three icons start 33 left of the anchor and stand 22 apart.
    EXPECT_EQ(xs, (std::vector<float>{67, 89, 111}));
    // Mark flags: two marks start 16 left of the anchor, 16 apart.
    painter.drawn.clear();
    NpcOverlays().markTexture = [](int bit) {
        return reinterpret_cast<rozu::cTexture*>(static_cast<uintptr_t>(100 + bit));
    };
    // Bits 1 and 3 are set, so the hook is asked for 101 and 103. The clear bit between them
    // leaves no gap in the row.
    n->markFlags = 0b1010;
    n->DrawNamePlate(100, 200, 0.5f);
    // The marks are the first things the plate draws, so they are read by position; the text and
    // debuff icons may follow.
    ASSERT_GE(painter.drawn.size(), 2u);
    EXPECT_EQ(painter.drawn[0].text, "icon101");
    EXPECT_EQ(painter.drawn[0].x1, 84);
    EXPECT_EQ(painter.drawn[0].y1, 212);
    EXPECT_EQ(painter.drawn[1].text, "icon103");
    EXPECT_EQ(painter.drawn[1].x1, 100);
}

TEST_F(NpcOverlays_, TheTargetBoxRowsFollowTheGrade) {
    struct Case {
        // The grade picks the box picture and the rows of box and gauge. The boxes stay centred on
        // x = 100 and widen from 112 to 126, while the gauge keeps its left edge and its height of
        // 4.
        int32_t grade;
        const char* box;
        float bx1, by1, bx2, by2, gy1, gy2;
    } cases[] = {
        {0, "target_box.bmp", 44, 181, 156, 187, 182, 186},
        {37, "target_box_1.bmp", 42, 179, 158, 190, 181, 185},
        {41, "target_box_2.bmp", 40, 180, 160, 185, 182, 186},
        {42, "target_box_3.bmp", 37, 182, 163, 190, 184, 188},
    };
    n->maxHp = 200;
    n->hp = 100;
    for (const Case& c : cases) {
        // Entries from the previous grade would otherwise still be in the list.
        painter.drawn.clear();
        n->functionKinds[0] = c.grade;
        n->DrawTargetBox(100, 200, 0.5f);
        const auto box = painter.Of(c.box);
        const auto gauge = painter.Of("target_gage_hp.bmp");
        ASSERT_EQ(box.size(), 1u) << c.grade;
        ASSERT_EQ(gauge.size(), 1u) << c.grade;
        EXPECT_EQ((std::vector<float>{box[0].x1, box[0].y1, box[0].x2, box[0].y2}),
                  (std::vector<float>{c.bx1, c.by1, c.bx2, c.by2}))
            << c.grade;
        // Half the life is half the 110-pixel gauge.
        EXPECT_EQ((std::vector<float>{gauge[0].x1, gauge[0].y1, gauge[0].x2, gauge[0].y2}),
                  (std::vector<float>{45, c.gy1, 100, c.gy2}))
            << c.grade;
    }
}

// The own character's selection reaches the NPC as 1103: the target box shows while it lasts,
// and an NPC whose element is not known asks the server for it (10 bytes: the own id, 4232, 4,
// the NPC's id); hovering is the cursor's 1011.
TEST_F(NpcOverlays_, SelectionShowsTheTargetBoxAndAsksForAnUnknownElement) {
    // Declared before the socket, so it outlives it; the bytes the socket sends end up in its wire
    // record.
    fakes::ScopedFakeTransport transport;
    CLSock sock;
    ASSERT_TRUE(sock.Connect("127.0.0.1", 1));
    SetGameConnection(&sock);
    SetOwnObjectId(0x21);
    EXPECT_FALSE(n->WantsTargetBox());
    n->OnMessage(NpcMessage::kTargeted, 1, 0);
    EXPECT_TRUE(n->WantsTargetBox());
    std::vector<uint8_t> sent = transport.wire().sent;
    // The wire frame: two bytes, the length, the packet, two end bytes.
    ASSERT_EQ(sent.size(), 4u + 10u + 2u);
    int32_t id = 0;
    // The NPC's id follows 4 frame bytes and a 6-byte packet header, hence offset 10.
    std::memcpy(&id, sent.data() + 10, 4);
    // The header is three little-endian 16-bit values: own id 0x21, message 4232 and payload
    // length 4. As 4232 is 0x1088, its bytes go out as 0x88 and 0x10.
    EXPECT_EQ((std::vector<uint8_t>(sent.begin() + 4, sent.begin() + 10)),
              (std::vector<uint8_t>{0x21, 0, 4232 & 0xFF, 4232 >> 8, 4, 0}));
    EXPECT_EQ(id, n->objectId);
    n->OnMessage(NpcMessage::kTargeted, 0, 0);
    EXPECT_FALSE(n->WantsTargetBox());
    n->element = 2;
    transport.wire().sent.clear();
    n->OnMessage(NpcMessage::kTargeted, 1, 0);
    EXPECT_TRUE(transport.wire().sent.empty()) << "a known element is not asked again";
    n->OnMessage(NpcMessage::kHighlight, 1, 0);
    EXPECT_EQ(n->mouseOver, 1);
    n->OnMessage(NpcMessage::kHighlight, 0, 0);
    EXPECT_EQ(n->mouseOver, 0);
    // The socket is local to this test, so the global pointer to it must be cleared before it goes
    // away.
    SetGameConnection(nullptr);
    SetOwnObjectId(0);
}

TEST_F(NpcOverlays_, TheGaugeIsFullAboveTheMaximumAndEmptyBelowZeroOrWithoutMaximum) {
    // The width is the 110-pixel gauge scaled by life over maximum: 100 of 200 gives 55, and 300
    // of 200 is held at 110.
    EXPECT_EQ(TargetGaugeWidth(300, 200), 110);
    EXPECT_EQ(TargetGaugeWidth(100, 200), 55);
    EXPECT_EQ(TargetGaugeWidth(-5, 200), 0);
    EXPECT_EQ(TargetGaugeWidth(50, 0), 0);  // no division by a zero maximum
    EXPECT_EQ(TargetGaugeWidth(50, -3), 0);
    n->maxHp = 0;
    n->hp = 50;
    n->DrawTargetBox(100, 200, 0.5f);
    // Without a maximum the box is still drawn; only the gauge has nothing to show.
    EXPECT_EQ(painter.Of("target_box.bmp").size(), 1u);
    EXPECT_TRUE(painter.Of("target_gage_hp.bmp").empty());
}

TEST_F(NpcOverlays_, TheBlinkLastsByGradeAndShowsOnEveryFifthTick) {
    struct Case {
        int32_t grade;
        uint32_t lasts;
    } cases[] = {{0, 1500}, {38, 800}};
    n->maxHp = n->hp = 100;
    for (const Case& c : cases) {
        n->functionKinds[0] = c.grade;
        n->boxBlink = 1;
        n->boxBlinkTick = 5000;
        // For grade 0 this is 6496 and for grade 38 it is 5796; both leave 1 when divided by 5, so
        // the blink picture is due. One millisecond later the remainder is 2 and the frame stays
        // empty.
        now = 5000 + c.lasts - 4;  // tick % 5 == 1 inside the blink
        painter.drawn.clear();
        n->DrawTargetBox(100, 200, 0);
        EXPECT_EQ(painter.Of("target_box_J.bmp").size(), 1u) << c.grade;
        now += 1;  // not a blink frame: nothing
        painter.drawn.clear();
        n->DrawTargetBox(100, 200, 0);
        EXPECT_TRUE(painter.drawn.empty()) << c.grade;
        now = 5000 + c.lasts;  // over: the blink ends, nothing this frame, the box next frame
        n->DrawTargetBox(100, 200, 0);
        EXPECT_EQ(n->boxBlink, 0);
        EXPECT_TRUE(painter.drawn.empty());
        // The same time is drawn again: the call before only ended the blink, and this one brings
        // the normal box back.
        n->DrawTargetBox(100, 200, 0);
        EXPECT_FALSE(painter.drawn.empty());
    }
}

TEST_F(NpcOverlays_, AMissingPictureDrawsTheRestWithoutIt) {
    // The painter now returns null for the box alone, and the gauge and the element's picture must
    // still be drawn.
    painter.missing.push_back(NpcOverlayPicture::kTargetBox);
    n->maxHp = n->hp = 100;
    n->element = 2;
    n->DrawTargetBox(100, 200, 0);
    EXPECT_TRUE(painter.Of("target_box.bmp").empty());
    EXPECT_EQ(painter.Of("target_gage_hp.bmp").size(), 1u);
    EXPECT_EQ(painter.Of("npc_attr_water.bmp").size(), 1u);
}

TEST_F(NpcOverlays_, TheBalloonWrapsSixteenColumnsAndKeepsSixtyFiveOfSingleByteLetters) {
    char out[256];
    // Vietnamese letters of the single-byte code page count one column each: no pairs.
    std::string text(70, 'a');
    // These two bytes sit on either side of the first break, as column 16 of row one and column 1
    // of row two. Read as a pair they would stay together; counted singly, the break falls between
    // them and moves the second to index 17.
    text[15] = static_cast<char>(0xE0);
    text[16] = static_cast<char>(0xF5);
    // Of the 70 letters 65 are kept, and breaks after columns 16, 32, 48 and 64 bring the result
    // to 69 bytes.
    WrapBalloonText(text.c_str(), out, sizeof out);
    const std::string s(out);
    EXPECT_EQ(s.size(), 65u + 4u);  // 65 columns and a break after each 16
    EXPECT_EQ(s[15], static_cast<char>(0xE0));
    EXPECT_EQ(s[16], '\n');
    EXPECT_EQ(s[17], static_cast<char>(0xF5));
    // A lead-like byte at the very end never reads past it.
    const char tail[] = {'a', static_cast<char>(0xC3), 0};
    WrapBalloonText(tail, out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(tail));
    // A small buffer stays terminated.
    char small[5];
    // Five bytes hold four letters and the terminator, so the rest is cut.
    WrapBalloonText("abcdefgh", small, sizeof small);
    EXPECT_STREQ(small, "abcd");

    n->SetBalloonText("hello", 2);
    // The 2 given with the text comes back here as the colour index, which makes the colour
    // 0xFF000002.
    NpcOverlays().speechColour = [](int i) { return 0xFF000000u + static_cast<uint32_t>(i); };
    n->DrawBalloonText(100, 200, 0);
    ASSERT_EQ(painter.Of("hello").size(), 1u);
    EXPECT_EQ(painter.Of("hello")[0].y1, 183);
    EXPECT_EQ(painter.Of("hello")[0].colour, 0xFF000002u);
    // The balloon was set at the old time, so this is the last millisecond it stays up; the next
    // step reaches the full duration and ends it.
    now += kBalloonTextMs - 1;
    n->StepBalloons(now);
    EXPECT_EQ(n->balloonOn, 1);
    n->StepBalloons(now + 1);
    EXPECT_EQ(n->balloonOn, 0);
}

TEST_F(NpcOverlays_, TheImageBalloonShowsOnlyWithinAHundredOfThePlayer) {
    auto* picture = reinterpret_cast<rozu::cTexture*>(static_cast<uintptr_t>(77));
    n->SetBalloonImage(10, 20, 3, picture);
    struct Far final : NamePlateWorld {
        // Only the player's x is varied, on either side of the 100 limit: 99 is in reach and 101
        // is not.
        float x = 0;
        LocalPlateView LocalPlayer() override {
            LocalPlateView v;
            v.present = true;
            v.x = x;
            return v;
        }
    } far;
    SetPlateWorld(&far);
    far.x = 99;
    EXPECT_TRUE(n->ImageBalloonInReach());
    far.x = 101;
    EXPECT_FALSE(n->ImageBalloonInReach());
    // With no player present there is nobody to measure from, and the balloon counts as out of
    // reach.
    struct Nobody final : NamePlateWorld {
        LocalPlateView LocalPlayer() override { return {}; }
    } nobody;
    SetPlateWorld(&nobody);
    EXPECT_FALSE(n->ImageBalloonInReach());
    // The 3 given with the picture is its time in seconds: it is still up after 2999 ms and gone
    // at 3000.
    n->StepBalloons(now + 2999);
    EXPECT_EQ(n->imageBalloonOn, 1);
    n->StepBalloons(now + 3000);
    EXPECT_EQ(n->imageBalloonOn, 0);
}

// The balloon holder's show state asks the interface for the NPC's scheduled speech by object
// id and number, with no balloon shown as well as with one; its hide state takes a shown
// balloon down.
TEST_F(NpcOverlays_, TheHoldersShowStateAsksForTheScheduledSpeechAndItsHideEndsTheBalloon) {
    // The holder runs on the platform clock, not on the time passed to StepBalloons, so this test
    // moves the two separately.
    platform::base::ManualClock clock{50000};
    platform::base::SetClockSource(&clock);
    // A failed ASSERT leaves the test early, but this destructor still runs. Both the event hook
    // and the clock source refer to locals and must not outlast the test.
    struct Restore {
        ~Restore() {
            NpcInterface().balloonEvent = nullptr;
            platform::base::SetClockSource(nullptr);
        }
    } restore;
    std::vector<std::pair<int32_t, int32_t>> asked;
    NpcInterface().balloonEvent = [&](int32_t id, int32_t number) { asked.push_back({id, number}); };
    n->balloonHolder.period = 1000;
    n->balloonHolder.showTime = 500;
    n->balloonHolder.lastToggle = 50000;
    n->StepBalloons(now);
    EXPECT_TRUE(asked.empty()) << "not before the period";
    // That is 1001 ms after the last toggle, just past the period of 1000, so the show state is
    // entered and asks once.
    clock.Set(51001);
    n->StepBalloons(now);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, static_cast<int32_t>(n->objectId));
    EXPECT_EQ(asked[0].second, n->npcNumber);
    // 599 ms later the show time of 500 is over, and the holder goes to its hide state without
    // asking again.
    clock.Set(51600);
    n->StepBalloons(now);  // its hide with nothing shown
    EXPECT_EQ(asked.size(), 1u);

    auto* picture = reinterpret_cast<rozu::cTexture*>(static_cast<uintptr_t>(77));
    n->SetBalloonImage(10, 20, 3, picture);
    n->balloonHolder.showTime = 500;
    // 1100 ms after the hide, the period has passed again and brings a second request; the picture
    // set meanwhile stays up.
    clock.Set(52700);
    n->StepBalloons(now + 1);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(n->imageBalloonOn, 1);
    clock.Set(53300);
    // Only 2 ms have passed on the overlays' own clock, far from the picture's 3 seconds, so it
    // must be the holder's hide state that ends it.
    n->StepBalloons(now + 2);
    EXPECT_EQ(n->imageBalloonOn, 0) << "the hide state ends the shown balloon";
}

TEST_F(NpcOverlays_, TheCastingGaugeRunsDownAndEndsTheCastInTheFrameUpdate) {
    NpcCastingRecord r;
    r.kind = 1;
    r.seconds = 2;
    r.gauge = 1;
    // Bits 0 and 2 ask for the blade and spear icons. They take the first and second places, so
    // the unset bit between them leaves no hole.
    r.cancelMask = 0b101;
    n->SetCastingInfo(r);
    n->OnMessage(NpcMessage::kCast, 0, 0);
    // The start is put on the test's clock after the cast message, so the first step sees the
    // whole 2 seconds left and a full 110 pixels.
    n->castStart = now;
    n->StepCastingGauge();
    EXPECT_EQ(n->gaugeFill, 110);
    // Half of the 2000 ms is gone, which leaves half the gauge, 55 pixels.
    now += 1000;
    n->StepCastingGauge();
    EXPECT_EQ(n->gaugeFill, 55);
    n->DrawCastingGauge(100, 200, 0);
    const auto bar = painter.Of("Casting_Gage_Inner.bmp");
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].x2 - bar[0].x1, 55);
    EXPECT_EQ(bar[0].y1, 176);
    // Blade first at x - 44, spear second at x + 6.
    n->DrawCancelIcons(100, 200, 0);
    ASSERT_EQ(painter.Of("cancel_blade_off.bmp").size(), 1u);
    EXPECT_EQ(painter.Of("cancel_blade_off.bmp")[0].x1, 56);
    ASSERT_EQ(painter.Of("cancel_spear_off.bmp").size(), 1u);
    EXPECT_EQ(painter.Of("cancel_spear_off.bmp")[0].x1, 106);
    // The cast ends in the frame update, drawn or not (the NPC is not shown here).
    n->shown = 0;
    now += 1000;
    // The loop action is set by hand so that the change to the end action can only come from the
    // update, which runs exactly 2000 ms after the start.
    n->action = NpcAction::kCastLoop;
    n->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(n->action, NpcAction::kCastEnd);
    EXPECT_EQ(n->gaugeShown, 0);
}

}  // namespace
