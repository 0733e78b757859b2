// The draw box, the event box and the help window in a built interface manager: the draw
// messages, the result announced as a timed notice line, the 30-second time-out on a manual
// clock.
#include "windows/hud/EventBoxes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <string>
#include <vector>

#include "windows/manager/ManagerFixture.h"
#include "framework/GameDataTables.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/NoticeChat.h"
#include "windows/hud/InterNotice.h"
#include "windows/hud/NoticeInstall.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

// The box gets its packets through Deliver and its time from the manual clock. Send starts or ends
// a draw with a bare packet, Result brings the prizes, and Tick lets the box notice that its time
// is up, so a case sets the clock before it ticks.
class DrawBox : public fakes::ManagerFixture {
protected:
    DrawBox() {
        shell.screenW = 1024;
        shell.screenH = 768;
        shell.AddImage("..\\datas\\interface\\DATA\\msg_box_none1.bmp", 297, 180);
        windows.Ops(S::kInterCatcher).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterCatcher(&m);
        };
        windows.Ops(S::kInterNotice) = NoticeWindowOps();
        windows.Apply();
        // Records the ids whose bag mark the box asks to lift, in order, in place of a real bag.
        DrawBoxLinks().unmaskBagItems = [this](uint64_t id) { unmasked.push_back(id); };
        ResetGameData();
        GameData().SizeTables();
        for (auto [i, id, name] : {std::tuple{0, uint64_t{500}, "Sword"}, {1, uint64_t{600}, "Ring"},
                                   {2, uint64_t{1000000071}, "Ticket"}}) {
            GameData().items[static_cast<size_t>(i)].SetU64(0, id);
            GameData().items[static_cast<size_t>(i)].SetText(8, 64, name);
        }
        // The wordings differ so that the announced text shows which entry was chosen. Flags 0 and
        // 0 take 2433, or 2028 when the first prize is 1000000071; flags 0 and 1 take 2440, and 1
        // and 1 take 2439. Kinds 1 and 2 append 2669 and 2670, and kind 0 appends nothing.
        SetText(2433, "%s drew %s and %s");
        SetText(2028, "%s drew only %s");
        SetText(2440, "%s won %s with %s");
        SetText(2439, "%s got %s, %s");
        SetText(2669, " (1)");
        SetText(2670, " (2)");
        Build();
    }
    // The unmask link captures this fixture, so it is replaced before the fixture goes, after the
    // manager that could still call it.
    ~DrawBox() override {
        manager.reset();
        DrawBoxLinks() = {};
        ResetGameData();
    }
    InterCatcher& Box() { return *manager->WindowAs<InterCatcher>(S::kInterCatcher); }
    // The game connection's copy of a packet to every interface object (extra 0): the box
    // takes it from there.
    void Deliver(std::vector<uint8_t>& packet) {
        // The message carries only the packet's address, so its length is supplied by this scope,
        // which has to last until OnMessage returns.
        const ReceivedPacketScope scope(static_cast<int>(packet.size()));
        Box().OnMessage(1006, reinterpret_cast<intptr_t>(packet.data()), 0);
    }
    void Send(uint16_t opcode) {
        PacketWriter w(7, opcode, 6);
        Deliver(w.Bytes());
    }
    // The result fills 46 bytes: the name at 6, the prize ids at 22 and 30, the two flags at 38
    // and 39, and the kind in the last four bytes from 42.
    void Result(uint64_t first, uint64_t second, int flag1, int flag2, uint32_t kind = 0) {
        PacketWriter w(7, 5708, 46);
        w.Text(6, "Hero").S64(22, static_cast<int64_t>(first)).S64(30, static_cast<int64_t>(second));
        w.U8(38, static_cast<uint8_t>(flag1)).U8(39, static_cast<uint8_t>(flag2)).U32(42, kind);
        Deliver(w.Bytes());
    }
    // The notice lines the box announced, in order.
    std::vector<std::string> Announced() {
        std::vector<std::string> out;
        auto* notice = manager->WindowAs<InterNotice>(S::kInterNotice);
        // Empty entries are skipped, and the duration is appended to the text, so one comparison
        // covers both: 30000 after the slash is the line's time in milliseconds.
        for (const NoticeEntry* e : notice->chat->entries)
            if (e)
                out.push_back(std::string(e->text) + "/" + std::to_string(e->duration));
        return out;
    }
    void Tick() { Box().OnMessage(UiMessageKind::kUpdate, 0, 0); }
    std::vector<uint64_t> unmasked;
};

TEST_F(DrawBox, TheResultIsAnnouncedByItsFlags) {
    struct Case {
        uint64_t first, second;
        int flag1, flag2;
        uint32_t kind;
        const char* line;  // null: nothing announced
    };
    const Case cases[] = {
        {500, 600, 0, 0, 0, "Hero drew Sword and Ring/30000"},
        {1000000071, 600, 0, 0, 1, "Hero drew only Ring (1)/30000"},
        {500, 600, 0, 1, 2, "Hero won Sword with Ring (2)/30000"},
        {500, 600, 1, 1, 0, "Hero got Sword, Ring/30000"},
        {500, 600, 1, 0, 0, nullptr},
        // A prize the table does not hold has no name, not the previous draw's.
        {777, 600, 0, 0, 0, "Hero drew  and Ring/30000"},
        {500, 888, 0, 0, 0, "Hero drew Sword and /30000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "none");
        // Earlier rows' lines would otherwise still be listed and the comparison would see more
        // than this row's draw.
        manager->WindowAs<InterNotice>(S::kInterNotice)->chat->ClearNotices();
        Send(5709);
        clock.Advance(1000);
        Result(c.first, c.second, c.flag1, c.flag2, c.kind);
        EXPECT_EQ(Announced(), c.line ? std::vector<std::string>{c.line}
                                      : std::vector<std::string>{});
        // Both sides are truth values: a row with a line must leave shownAt at 0, and the silent
        // row with flags 1 and 0 must leave the time-out running.
        EXPECT_EQ(Box().shownAt == 0, c.line != nullptr) << "an announced draw ends the time-out";
        EXPECT_EQ(Box().frame->visible, 1u) << "the box stays until the end message";
    }
    // The prizes the box leaves alone: no line, the time-out keeps running.
    for (uint64_t prize : {uint64_t{1000000426}, uint64_t{1000000306}}) {
        manager->WindowAs<InterNotice>(S::kInterNotice)->chat->ClearNotices();
        Send(5709);
        Result(prize, 600, 0, 0);
        EXPECT_TRUE(Announced().empty());
        EXPECT_NE(Box().shownAt, 0u);
    }
    // A result cut short changes nothing.
    manager->WindowAs<InterNotice>(S::kInterNotice)->chat->ClearNotices();
    PacketWriter w(7, 5708, 46);
    w.Text(6, "Hero").S64(22, 500).S64(30, 600);
    // Keeps 45 of the 46 bytes. The name, prizes and flags are all there and only the last byte of
    // the kind is lost, yet the result is dropped as a whole.
    std::vector<uint8_t> cut(w.Bytes().begin(), w.Bytes().begin() + 45);
    Deliver(cut);
    EXPECT_TRUE(Announced().empty());
}

// Started at 100000, the box would close at 130000; the restart at 120000 moves that to 150000. It
// is still open at 149999 and closes at exactly 150000, with one line, 818.
TEST_F(DrawBox, TheWaitingBoxTimesOutAfterThirtySecondsUnlessRestartedOrClosed) {
    clock.Set(100000);
    Send(5709);
    EXPECT_EQ(Box().frame->visible, 1u);
    EXPECT_EQ(Box().frame->x, (1024 - 297) / 2);
    EXPECT_EQ(Box().frame->y, (768 - 180) / 2);
    clock.Set(120000);
    Send(5974);  // restarts the thirty seconds
    clock.Set(149999);
    Tick();
    EXPECT_EQ(Box().frame->visible, 1u);
    EXPECT_TRUE(lines.empty());
    clock.Set(150000);
    Tick();
    EXPECT_EQ(Box().frame->visible, 0u);
    EXPECT_EQ(LineTexts(), (std::vector<int>{818}));
    Tick();
    EXPECT_EQ(LineTexts(), (std::vector<int>{818})) << "once";

    // The answers: 5711 is ignored, the others lift the mark of their draw item.
    lines.clear();
    // The list of lifted ids follows the order of the answers: 5710 and 5712 give 1008000614 each,
    // 5975 and 5976 give 1008000625 each. 5711 adds nothing and leaves the box open.
    Send(5709);
    Send(5711);
    EXPECT_EQ(Box().frame->visible, 1u);
    Send(5710);
    Send(5712);
    EXPECT_EQ(Box().frame->visible, 0u);
    Send(5975);
    Send(5974);
    Send(5976);
    EXPECT_EQ(Box().frame->visible, 0u);
    EXPECT_EQ(LineTexts(), (std::vector<int>{2438, 1325}));
    EXPECT_EQ(unmasked, (std::vector<uint64_t>{1008000614, 1008000614, 1008000625, 1008000625}));
    // Far more than thirty seconds after the last start at 150000, so a time-out left running by
    // the closing answers would show up as a third line.
    clock.Set(400000);
    Tick();
    EXPECT_EQ(LineTexts(), (std::vector<int>{2438, 1325})) << "a closed box does not time out";
}

TEST_F(DrawBox, TheEventBoxStaysHiddenAndRecentres) {
    // The pictures are registered before the event box is made because their sizes decide where
    // its frames are centred: 300 wide on a 1024 screen gives x 362, and 200 high on 768 gives y
    // 284.
    shell.AddImage("..\\datas\\interface\\DATA\\event_goldpc_msg_box.bmp", 300, 360);
    shell.AddImage("..\\datas\\interface\\data\\msg_box_brown.bmp", 300, 200);
    InterEvent event(manager.get());
    EXPECT_EQ(event.pictureFrame->visible, 0u);
    EXPECT_EQ(event.messageFrame->visible, 0u);
    EXPECT_EQ(event.pictureFrame->x, (1024 - 300) / 2);
    EXPECT_EQ(event.messageFrame->y, (768 - 200) / 2);
    EXPECT_EQ(event.ok->id, 11);
    EXPECT_EQ(event.page1Ok->id, 13);
    shell.screenW = 800;
    shell.screenH = 600;
    event.OnMessage(UiMessageKind::kClick, 11, 0);
    EXPECT_EQ(event.pictureFrame->x, (1024 - 300) / 2) << "only 1097 moves it";
    // With the screen now 800 by 600, both frames move to x 250, the picture to y 120 and the
    // message to y 200. Recentring does not show the message frame.
    event.OnMessage(1097, 0, 0);
    EXPECT_EQ(event.pictureFrame->x, (800 - 300) / 2);
    EXPECT_EQ(event.pictureFrame->y, (600 - 360) / 2);
    EXPECT_EQ(event.messageFrame->x, (800 - 300) / 2);
    EXPECT_EQ(event.messageFrame->y, (600 - 200) / 2);
    EXPECT_EQ(event.messageFrame->visible, 0u);
}

}  // namespace
