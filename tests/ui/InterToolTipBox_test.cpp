/*
 * Drives the tooltip box the way the game does, with raw grade packets, a grade type, draw
 * messages and a hand-set clock, then checks what it shows and which timed slots it adds or
 * removes. A packet only stores values and elapsed time; the later SetToolTipMsg call turns them
 * into text lines, an icon and a slot, so Receive has to come first. Chat lines, slots and draw
 * calls land in recorders owned by the fixture. The text tables, game data and links are global
 * state, which the fixture sets up before a test and resets after it.
 */
#include "ui/InterToolTipBox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakes/LogCapture.h"
#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "framework/GameDataTables.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "framework/FrameClock.h"
#include "platform/base/Clock.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceLinks.h"

namespace {

std::string IconPath(int skill) {
    return "..\\datas\\interface\\SKILL\\" + std::to_string(skill) + ".d2s";
}

// The grade message as the server sends it.
std::vector<uint8_t> GradePacket(uint32_t elapsed, const std::vector<int32_t>& values,
                                 uint16_t opcode = kGradeInfoOpcode) {
    // The zero fill means that values left out of the list read as 0. The helper below does no
    // bounds check, so the values must fit in the packet from offset 14 on.
    std::vector<uint8_t> p(kGradeInfoSize, 0);
    auto put = [&p](size_t at, uint32_t v) {
        // Writes the low byte first whatever the host's byte order: 120 at offset 10 becomes 78 00
        // 00 00 in hex.
        for (int i = 0; i < 4; ++i)
            p[at + i] = uint8_t(v >> (8 * i));
    };
    p[2] = uint8_t(opcode);
    p[3] = uint8_t(opcode >> 8);
    // The length counts what follows the first six bytes. Only its low byte is written here; the
    // next one stays 0 from the fill.
    p[4] = uint8_t(kGradeInfoSize - 6);
    put(6, 0xDEADBEEF);  // not read
    put(10, elapsed);
    for (size_t i = 0; i < values.size(); ++i)
        put(14 + 4 * i, uint32_t(values[i]));
    return p;
}

// Turns a system message into one comparable string, so text 3574 on channel 12 is kept as
// "3574/12".
class ChatLines : public InterfaceManagerLink {
public:
    void AddSysMessage(int text, int channel) override {
        lines.push_back(std::to_string(text) + "/" + std::to_string(channel));
    }
    std::vector<std::string> lines;
};

// Gives a test a box at (100, 200) with known texts, one skill record and links that record. The
// member order matters: members are destroyed in reverse, so the box goes before the recorders and
// the clock it was used with.
struct GradeBox : ::testing::Test {
    GradeBox() {
        fakes::ResetFrameworkState();
        ResetTextTables();
        ResetGameData();
        GameData().SizeTables();
        // These are the five skill ids GradeStyleOf can give for the types tested below, so their
        // icons can be loaded.
        for (int skill = 243; skill <= 247; ++skill)
            shell.AddImage(IconPath(skill), 32, 32);
        std::strcpy(MainTextTable().GetText(3549), "Grade %d");
        // Entry 3552 is the heading of type 0; type 5 gets its heading from the format in 3549, as
        // "Grade 5".
        std::strcpy(MainTextTable().GetText(3552), "First grade");
        std::strcpy(MainTextTable().GetText(3556), "Master of the hall");
        // The record sits at index 3 but holds id 246 in its first field, so a lookup by index
        // instead of by id would miss it.
        SkillRecord& r = GameData().skills[3];
        r.SetU32(0, 246);
        r.SetText(SkillRecord::kNameOffset, SkillRecord::kNameSize, "Hall master");
        r.SetText(SkillRecord::kDescriptionOffset, SkillRecord::kDescriptionSize,
                  "atk %d def %d hp %d mp %d / %d %d %d");
        SetInterfaceManagerLink(&chat);
        ToolTipBoxLinks() = {};
        // The lambdas capture the fixture by pointer, so they must not stay in the global links
        // after it is gone.
        ToolTipBoxLinks().insertTimedSlot = [this](const TimedEffectSlot& s) {
            inserted.push_back(s);
            return true;
        };
        ToolTipBoxLinks().removeTimedSlot = [this](int32_t id) { removed.push_back(id); };
        box.x = 100;
        box.y = 200;
        for (int i = 0; i < kGradeLineCount; ++i)
            box.lines[i] = InterSTATIC::InterSTATICBare(&box, false, 0);
    }
    ~GradeBox() override {
        // This body runs before the members are destroyed, so the box's own destructor already
        // finds empty links, and no global pointer to chat is left behind.
        ToolTipBoxLinks() = {};
        SetInterfaceManagerLink(nullptr);
        ResetGameData();
        ResetTextTables();
    }
    void Receive(const std::vector<uint8_t>& packet) {
        // The message carries just a pointer, so the packet size travels through this scope, which
        // has to be alive during the OnMessage call.
        ReceivedPacketScope scope(static_cast<int>(packet.size()));
        box.OnMessage(1006, reinterpret_cast<intptr_t>(packet.data()), 1);
    }
    // The texture of the icon the box draws now, or null.
    const void* DrawnIcon(int* x = nullptr, int* y = nullptr) {
        // Old calls are dropped first, so the first 'S' call found belongs to this draw. When
        // there is none, x and y keep the caller's values.
        draws.calls.clear();
        box.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        for (const fakes::UiDrawCall& c : draws.calls)
            if (c.kind == 'S') {
                if (x)
                    *x = c.x1;
                if (y)
                    *y = c.y1;
                return c.texture;
            }
        return nullptr;
    }

    fakes::LogCapture log;
    platform::base::ManualClock clock{50000};
    platform::base::ScopedClock scoped{clock};
    fakes::FakeUiShell shell;
    fakes::UiDrawRecorder draws;
    ChatLines chat;
    std::vector<TimedEffectSlot> inserted;
    std::vector<int32_t> removed;
    InterToolTipBox box{nullptr};
};

// The cases are the edges of the ranges: types 4 and 8 open and close one range, 9 and 23 the
// next. Types 3 and 4 share skill and text and differ only in colour.
TEST(GradeStyles, SkillTextAndColourOfEachTypeRange) {
    struct Case {
        int type;
        int skill, text;
        uint32_t colour;
    } cases[] = {
        {0, 243, 3553, 0xFF0000FF}, {1, 244, 3554, 0xFF0000C8}, {2, 245, 3555, 0xFF0000C8},
        {3, 246, 3556, 0xFF0000C8}, {4, 246, 3556, 0xFFC80000}, {8, 246, 3556, 0xFFC80000},
        {9, 247, 3557, 0xFFC80000}, {23, 247, 3557, 0xFFC80000},
    };
    for (const Case& c : cases) {
        GradeStyle s;
        ASSERT_TRUE(GradeStyleOf(c.type, s)) << c.type;
        EXPECT_EQ(s.skillId, c.skill) << c.type;
        EXPECT_EQ(s.textEntry, c.text) << c.type;
        EXPECT_EQ(s.colour, c.colour) << c.type;
    }
    // The lookup refuses -1 as well, although SetToolTipMsg gives that type a meaning of its own.
    GradeStyle s;
    EXPECT_FALSE(GradeStyleOf(-1, s));
    EXPECT_FALSE(GradeStyleOf(24, s));
}

TEST_F(GradeBox, TypeFiveShowsTheHallIconTextAndSlot) {
    std::strcpy(MainTextTable().GetText(3550), "Your grade");
    std::strcpy(MainTextTable().GetText(3551), "Keep it up");
    std::strcpy(MainTextTable().GetText(3570), "Ten minutes");
    box.lines[3]->SetText("old", false);
    Receive(GradePacket(0, {1, 2, 3, 4, 5, 6, 7}));
    // A grade message under another kind is no grade message.
    {
        // Were this packet taken, the slot would last 300000 ms and the tooltip would start with
        // "atk 109", so the checks below would catch it.
        const std::vector<uint8_t> other = GradePacket(300, {9, 9, 9, 9, 9, 9, 9});
        ReceivedPacketScope scope(static_cast<int>(other.size()));
        box.OnMessage(1005, reinterpret_cast<intptr_t>(other.data()), 1);
    }
    EXPECT_EQ(box.SetToolTipMsg(5), 1);
    EXPECT_EQ(chat.lines, std::vector<std::string>{"3574/12"});
    const char* const expected[kGradeLineCount] = {"Grade 5",    "Your grade", "Master of", "",
                                                   "Keep it up", "Ten minutes"};
    for (int i = 0; i < kGradeLineCount; ++i)
        EXPECT_STREQ(box.lines[i]->GetText(), expected[i]) << i;  // the grade cut to nine
    EXPECT_EQ(box.lines[2]->TextColor(), 0xFFC80000u);
    int x = 0, y = 0;
    EXPECT_EQ(DrawnIcon(&x, &y), shell.DeviceTextureOf(IconPath(246)));
    // The icon lies 20 right of and 36 below the box: 100 + 20 = 120, and 200 + 36 + 1 = 237.
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 237);  // DrawTexture puts the top-left one row below the given y
    ASSERT_EQ(inserted.size(), 1u);
    const TimedEffectSlot& slot = inserted[0];
    EXPECT_EQ(slot.skillId, 246);
    EXPECT_EQ(slot.kind, 3);
    EXPECT_TRUE(slot.showRemaining);
    EXPECT_EQ(slot.icon, box.slotIcon);
    EXPECT_STREQ(slot.name, "Hall master");
    // The first four values get 100 added, so 1 to 4 show as 101 to 104; the last three appear as
    // sent.
    EXPECT_STREQ(slot.tooltip, "atk 101 def 102 hp 103 mp 104 / 5 6 7");
    EXPECT_EQ(slot.coolTimeMs, 600000);
    EXPECT_EQ(box.currentSlotId, 246);
}

TEST_F(GradeBox, ElapsedTimeOfTheMessageShortensTheSlotOnce) {
    // The elapsed time is in seconds and the slot in milliseconds: 600000 - 120 * 1000 = 480000.
    Receive(GradePacket(120, {}));
    box.SetToolTipMsg(3);
    box.SetToolTipMsg(4);
    ASSERT_EQ(inserted.size(), 2u);
    EXPECT_EQ(inserted[0].coolTimeMs, 480000);
    EXPECT_EQ(inserted[1].coolTimeMs, 600000) << "the elapsed time is used once";
    // The second slot replaces the first one's id.
    EXPECT_EQ(removed, (std::vector<int32_t>{0, 246}));
}

TEST_F(GradeBox, MessagesThatAreShortOrOfAnotherKindAreIgnored) {
    // Both rejected packets carry 120 seconds, so taking either would give 480000 instead of
    // 600000. One is a byte short with the right opcode, the other has full size and a wrong
    // opcode.
    std::vector<uint8_t> shortOne = GradePacket(120, {});
    shortOne.resize(kGradeInfoSize - 1);
    Receive(shortOne);
    Receive(GradePacket(120, {}, kGradeInfoOpcode + 1));
    box.SetToolTipMsg(0);
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0].coolTimeMs, 600000);
    EXPECT_STREQ(box.lines[0]->GetText(), "First grade");
    EXPECT_EQ(inserted[0].name[0], '\0') << "no record for skill 243: empty name";
}

TEST_F(GradeBox, TypesOutsideTheRangeWarnAndRemoveTheSlot) {
    // Type 2 leaves skill 245 as the current slot, the id that the refused types must remove.
    box.SetToolTipMsg(2);
    // These are the nearest values outside -1 to 23. The second round expects 245 again, which
    // shows that a removal leaves currentSlotId as it is.
    for (int type : {24, -2}) {
        removed.clear();
        EXPECT_EQ(box.SetToolTipMsg(type), 0);
        EXPECT_EQ(removed, std::vector<int32_t>{245}) << type;
        const std::vector<std::string> lines = log.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("Type = " + std::to_string(type) + " ( Type is -1 ~ 23 )"),
                  std::string::npos)
            << lines.back();
    }
    EXPECT_EQ(inserted.size(), 1u);
    removed.clear();
    chat.lines.clear();
    // Type -1 also returns 0 and removes the slot, but it posts message 3575 to the chat.
    EXPECT_EQ(box.SetToolTipMsg(-1), 0);
    EXPECT_EQ(chat.lines, std::vector<std::string>{"3575/12"});
    EXPECT_EQ(removed, std::vector<int32_t>{245});
    box.currentSlotId = -5;
    removed.clear();
    box.SetToolTipMsg(-1);
    EXPECT_TRUE(removed.empty()) << "a negative id is never removed";
}

TEST_F(GradeBox, DescriptionWhoseConversionsDoNotFitIsShownAsWritten) {
    SkillRecord& r = GameData().skills[3];
    // The values are integers, so a %s would make a formatter read a number as a pointer. Such a
    // description is copied through untouched.
    r.SetText(SkillRecord::kDescriptionOffset, SkillRecord::kDescriptionSize, "bad %s %d");
    box.SetToolTipMsg(5);
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_STREQ(inserted[0].tooltip, "bad %s %d");
    char out[64];
    // Indexes 4, 5 and 6 hold different numbers, so the output tells which value was used: skill
    // 244 takes 60 from index 5 as its fifth, while 245 takes 50 and then 60.
    const int32_t v[7] = {0, 0, 0, 0, 50, 60, 70};
    FormatGradeDescription("%d %d %d %d %d", 244, v, out, sizeof out);
    EXPECT_STREQ(out, "100 100 100 100 60") << "skill 244 adds the sixth value";
    FormatGradeDescription("%d %d %d %d %d %d", 245, v, out, sizeof out);
    EXPECT_STREQ(out, "100 100 100 100 50 60");
    FormatGradeDescription("%d %d %d %d %d", 243, v, out, sizeof out);
    EXPECT_STREQ(out, "%d %d %d %d %d") << "skill 243 has only four values";
    // 2147483647 + 100 wraps modulo 2^32 to -2147483549, and -1 + 100 gives 99.
    const int32_t top[7] = {INT32_MAX, -1, 0, 0, 0, 0, 0};
    FormatGradeDescription("%d %d %d %d", 243, top, out, sizeof out);
    EXPECT_STREQ(out, "-2147483549 99 100 100") << "a server value at the top wraps";
}

TEST_F(GradeBox, PulsingFrameIsClearedOneSecondBeforeThePeriodEnds) {
    InterWindow* frame = InterWindow::InterWindowBare(0, 0, 200, 100, &box);
    frame->visible = 1;
    box.frame = frame;
    box.SetToolTipMsg(5);
    frame->SetPulseFlag(1);
    // The timer counts by the frame's time, taken when the frame starts.
    auto frameAt = [&](uint32_t ms) {
        clock.Set(ms);
        FrameClockTick();
        box.Update();
    };
    const int unloadsBefore = shell.unloads;
    frameAt(50000);
    // The first update of a pulsing frame starts the timer: 50000 + 10000 = 60000.
    EXPECT_EQ(box.clearDeadline, 60000u);
    frameAt(59000);
    EXPECT_STREQ(box.lines[0]->GetText(), "Grade 5") << "not past deadline - 1000 yet";
    // Moving the clock without a tick must change nothing, because Update still sees 59000, which
    // equals the limit but is not past it.
    clock.Set(59001);
    box.Update();
    EXPECT_STREQ(box.lines[0]->GetText(), "Grade 5") << "the frame began at 59000";
    frameAt(59001);
    EXPECT_STREQ(box.lines[0]->GetText(), "");
    EXPECT_EQ(frame->GetPulseFlag(), 0);
    EXPECT_EQ(DrawnIcon(), nullptr);
    // The drawn icon and the slot's icon are separate references, so clearing the box may release
    // just the first; the inserted slot still points at the second.
    EXPECT_NE(box.slotIcon, nullptr) << "the slot keeps its icon";
    EXPECT_EQ(shell.unloads, unloadsBefore + 1) << "the drawn icon is released";
    // Clearing the text did not reset the timer. That happens once the deadline itself has passed,
    // here at 60001.
    frameAt(60001);
    EXPECT_EQ(box.clearDeadline, 0u);
    frame->visible = 0;
    frameAt(60002);
    EXPECT_EQ(box.clearDeadline, 0u) << "a hidden frame stops the timer";
}

}  // namespace
