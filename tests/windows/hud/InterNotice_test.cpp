/*
 * Feeds the notice window coded commands, server packets, and draw and layout messages, then
 * checks what each leaves behind. Some results stay in the window, as timed chat lines or queued
 * banner entries; the others leave through global links, which the fixture replaces with
 * recorders. Text tables, game data and links outlive a test, so the fixture resets them before
 * and after each one. The plain test of the record reader runs without the fixture and so has no
 * manager link.
 */
#include "windows/hud/InterNotice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "windows/manager/ManagerFixture.h"
#include "fakes/CoreDevice.h"
#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "framework/GameDataTables.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "ui/InterfaceLinks.h"
#include "ui/MessageUnit.h"
#include "ui/NoticeChat.h"
#include "windows/pregame/LoginInfo.h"

namespace {

// A coded notice in its 164-byte record; an argument of 0 leaves its field empty.
std::vector<uint8_t> Command(int type, int first, int second, const char* text, int8_t channel = 8) {
    // Byte 0 holds the channel, 1 to 7 the type, 8 to 14 and 15 to 21 the two arguments, 22 the
    // text length, and the text starts at 23. The text must therefore fit in 141 bytes.
    std::vector<uint8_t> c(164, 0);
    c[0] = static_cast<uint8_t>(channel);
    char field[16];
    auto put = [&](size_t at, int v) {
        if (v == 0)
            return;
        // Right-aligned in seven characters: 42 becomes five spaces and "42". Only those seven
        // bytes are copied, so the terminator never reaches the next field.
        std::snprintf(field, sizeof field, "%7d", v);
        std::memcpy(c.data() + at, field, 7);
    };
    std::snprintf(field, sizeof field, "%7d", type);
    std::memcpy(c.data() + 1, field, 7);
    put(8, first);
    put(15, second);
    c[22] = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(c.data() + 23, text, std::strlen(text));
    return c;
}

class SystemLines : public InterfaceManagerLink {
public:
    void AddSysMessage(int text, int channel) override {
        lines.push_back(std::to_string(text) + "/" + std::to_string(channel));
    }
    std::vector<std::string> lines;
};

struct NoticeWindow : ::testing::Test {
    // The window is already built when this body runs, so the screen size and links set here reach
    // only what it does afterwards.
    NoticeWindow() {
        ResetTextTables();
        ResetGameData();
        GameData().SizeTables();
        // The ids lie on either side of 10,000, the number from which NPC speech needs a speaker.
        // The id sits at offset 0 and the name in 64 bytes from offset 4.
        for (auto [index, id, name] : {std::tuple{0, 500u, "Guard"}, {1, 10500u, "Captain"}}) {
            Table7860Record& r = GameData().table7860[static_cast<size_t>(index)];
            r.SetU32(0, id);
            r.SetText(4, 64, name);
        }
        shell.screenW = 1024;
        shell.screenH = 768;
        NoticeLinks() = {};
        // The link takes over the unit it is given, so it deletes it once the sender and text are
        // copied out.
        NoticeLinks().addMessageUnit = [this](MessageUnit* unit) {
            chat.push_back(std::string(unit->Sender()) + "|" + unit->Text());
            delete unit;
            return true;
        };
        NoticeWindowLinks() = {};
        SetInterfaceManagerLink(&system);
    }
    ~NoticeWindow() override {
        // This body runs before the members are destroyed, so the links into chat and system are
        // gone before those are.
        NoticeLinks() = {};
        NoticeWindowLinks() = {};
        SetInterfaceManagerLink(nullptr);
        ResetGameData();
        ResetTextTables();
    }
    int Run(const std::vector<uint8_t>& command) {
        return notice.RunCommand(ReadNoticeCommand(command.data(), command.size()));
    }
    void Receive(fakes::PacketWriter& w) {
        ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        notice.OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
    const NoticeEntry* Line(int slot) const { return notice.chat->entries[slot]; }

    // The object table is emptied before the window below registers its parts in it, so that
    // the window's destructor finds and deletes them.
    struct Fresh {
        Fresh() { fakes::ResetFrameworkState(); }
    } fresh;
    platform::base::ManualClock clock{100000};
    platform::base::ScopedClock scoped{clock};
    fakes::FakeUiShell shell;
    SystemLines system;
    std::vector<std::string> chat;
    InterNotice notice{nullptr};
};

TEST_F(NoticeWindow, ServerMessagesBecomeTenSecondNoticeLines) {
    std::strcpy(MainTextTable().GetText(1913), "Server %s: %d online");
    std::strcpy(Login().serverName, "Dev");
    fakes::PacketWriter players(1, NoticeOpcode::kServerPlayers, 10);
    // The value fills bytes 6 to 9 of the ten. The nine-byte packet below lacks its last byte and
    // must be dropped whole.
    players.U32(6, 3);
    Receive(players);
    ASSERT_NE(Line(0), nullptr);
    EXPECT_STREQ(Line(0)->text, "Server Dev: 3 online");
    EXPECT_EQ(Line(0)->duration, 10000u);
    EXPECT_EQ(Line(0)->key, 8);
    fakes::PacketWriter cut(1, NoticeOpcode::kServerPlayers, 9);  // a value of three bytes
    Receive(cut);
    fakes::PacketWriter state(1, NoticeOpcode::kEventState, 14);
    // 0xFFFFFFFF is -1 as a signed value. The line lands in slot 1, which also shows that the cut
    // packet used up no slot.
    state.U32(6, 0xFFFFFFFF).U32(10, 4);
    Receive(state);
    ASSERT_NE(Line(1), nullptr) << "a = -1 still shows a line";
    EXPECT_STREQ(Line(1)->text, "");
    EXPECT_EQ(Line(2), nullptr) << "the cut message shows nothing";
    ResetLoginInfoForTests();
}

// Type 0 takes seconds and a key: 12 gives 12,000 ms, and 150 is kept as it is. An empty second
// argument gives key 8.
TEST_F(NoticeWindow, TimedAndBannerCommands) {
    EXPECT_EQ(Run(Command(0, 0, 0, "first")), 1);
    ASSERT_NE(Line(0), nullptr);
    EXPECT_STREQ(Line(0)->text, "first");
    EXPECT_EQ(Line(0)->duration, 30000u) << "empty fields: 30 seconds";
    EXPECT_EQ(Line(0)->key, 8);
    Run(Command(0, 12, 150, "count"));
    ASSERT_NE(Line(1), nullptr);
    EXPECT_EQ(Line(1)->duration, 12000u);
    EXPECT_EQ(Line(1)->key, 150);
    // Minus 4 seconds as an unsigned 32-bit millisecond count would be 4,294,963,296, over 49
    // days, so a negative time gets the 30 seconds instead.
    Run(Command(0, -4, 0, "negative"));
    ASSERT_NE(Line(2), nullptr);
    EXPECT_EQ(Line(2)->duration, 30000u) << "no notice of weeks";

    // The first argument of type 1 is the repeat count, taken at 1 and 100 and refused at -1 and
    // 101. The queue is not emptied between cases, so each one compares with its own starting
    // count.
    struct Case {
        int rank;
        bool queued;
    } ranks[] = {{100, true}, {101, false}, {1, true}, {-1, false}};
    for (const Case& c : ranks) {
        const int before = notice.banner->QueuedCount();
        Run(Command(1, c.rank, 0, "banner"));
        EXPECT_EQ(notice.banner->QueuedCount() - before, c.queued ? 1 : 0) << c.rank;
    }
    EXPECT_EQ(notice.banner->entries[0]->repeats, 100);
    EXPECT_STREQ(notice.banner->entries[0]->text, "banner");
}

TEST_F(NoticeWindow, NpcSpeechAndSystemLineCommands) {
    std::vector<std::string> asked;
    std::vector<std::string> speakers;
    NoticeWindowLinks().npcSpeech = [&](int id, int id2, const char* text, int channel) {
        asked.push_back(std::to_string(id) + "," + std::to_string(id2) + "," + text + "," +
                        std::to_string(channel));
        return speakers;
    };
    Run(Command(3, 500, 0, "Stand back", 5));
    EXPECT_EQ(chat, std::vector<std::string>{"Guard|Guard: Stand back"})
        << "no NPC near: one line anyway";
    EXPECT_EQ(asked, std::vector<std::string>{"500,0,Stand back,5"});
    chat.clear();
    // With no speakers returned this line is dropped; with two it appears twice, once per speaker,
    // even though the names are equal.
    Run(Command(3, 10500, 7, "Hold"));
    EXPECT_TRUE(chat.empty()) << "numbers from 10,000 on need a speaker";
    speakers = {"Captain", "Captain"};
    Run(Command(3, 10500, 7, "Hold"));
    EXPECT_EQ(chat.size(), 2u);
    chat.clear();
    asked.clear();
    // Neither command gets as far as the speech hook: 501 has no record in the table, and 100001
    // is refused as a second argument.
    Run(Command(3, 501, 0, "unknown"));
    Run(Command(3, 500, 100001, "too far"));
    EXPECT_TRUE(chat.empty());
    EXPECT_TRUE(asked.empty());

    // Type 4 passes its first argument on as the channel of system text 12, not the record's own
    // channel byte, which is 8 here. An argument of 0 adds no line.
    Run(Command(4, 5, 0, ""));
    Run(Command(4, 0, 0, ""));
    EXPECT_EQ(Run(Command(9, 5, 0, "other")), 0);
    EXPECT_EQ(system.lines, std::vector<std::string>{"12/5"});
}

TEST(NoticeCommands, FieldsPastTheBytesReadAsNothing) {
    std::vector<uint8_t> c = Command(0, 42, 150, "text");
    const NoticeCommand whole = ReadNoticeCommand(c.data(), c.size());
    EXPECT_EQ(whole.channel, 8);
    EXPECT_EQ(whole.first, 42);
    EXPECT_EQ(whole.second, 150);
    EXPECT_EQ(whole.text, "text");
    const NoticeCommand cut = ReadNoticeCommand(c.data(), 13);  // into the first argument
    EXPECT_EQ(cut.type, 0);
    EXPECT_EQ(cut.first, 0) << "\"     \" reads as 0";
    EXPECT_EQ(cut.second, 0);
    EXPECT_EQ(cut.text, "");
    // The length byte still says 4 but two text bytes remain, so the reader has to stop at the
    // size it is given.
    c.resize(25);  // the text without its terminator
    EXPECT_EQ(ReadNoticeCommand(c.data(), c.size()).text, "te");
    EXPECT_EQ(ProcessNoticeCommand(c.data(), c.size()), 0) << "no interface manager";
}

}  // namespace

namespace {

using namespace platform::gfx;

// The draw pass 5 leaves the device in the states the next drawer expects, whatever the
// notices set before; other passes leave them alone.
TEST_F(NoticeWindow, TheFifthDrawPassPutsTheRenderStatesBack) {
    fakes::CoreDevice dev;
    SetUiRenderer(nullptr);
    IDirect3DDevice9* d = dev.device;
    // Each value differs from the one expected after the reset, so a state the pass leaves out
    // fails its check below.
    auto scramble = [&] {
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        d->SetRenderState(D3DRS_FOGENABLE, 1);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        d->SetRenderState(D3DRS_ALPHAREF, 9);
        d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    };
    auto state = [&](D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        d->GetRenderState(s, &v);
        return v;
    };
    auto sampler = [&](D3DSAMPLERSTATETYPE s) {
        DWORD v = 0;
        d->GetSamplerState(0, s, &v);
        return v;
    };
    scramble();
    notice.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    EXPECT_EQ(state(D3DRS_FOGENABLE), 1u) << "another pass changes nothing";
    notice.OnMessage(UiMessageKind::kDraw, kNoticeResetStatesPass, 0);
    EXPECT_EQ(sampler(D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(sampler(D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(state(D3DRS_FOGENABLE), 0u);
    EXPECT_EQ(state(D3DRS_ALPHATESTENABLE), 0u);
    EXPECT_EQ(state(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(state(D3DRS_ALPHAREF), 3u);
    EXPECT_EQ(state(D3DRS_ALPHAFUNC), DWORD(D3DCMP_GREATER));
    EXPECT_EQ(state(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(state(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
}

// The main bar's layout change moves the banner up by 8 with the asc layout on (extra 1) and
// down by 8 with it off, whatever bar height the sender passes.
TEST_F(NoticeWindow, TheBannerFollowsTheMainBarsLayout) {
    const int y = notice.banner->y, strip = notice.banner->stripY;
    notice.OnMessage(kMsgMainBarLayout, 68, 1);
    EXPECT_EQ(notice.banner->y, y - 8);
    EXPECT_EQ(notice.banner->stripY, strip - 8);
    notice.OnMessage(kMsgMainBarLayout, 60, 0);
    EXPECT_EQ(notice.banner->y, y);
    EXPECT_EQ(notice.banner->stripY, strip);
}

}  // namespace
