#include <gtest/gtest.h>

#include <array>

#include "fakes/UiFakes.h"
#include "net/GameEntryLinks.h"
#include "windows/status/QuestFixture.h"

namespace {

using namespace quest_test;

// The interface sounds the notices play.
class SoundWindows : public EntryInterfaceLink {
public:
    void PlayInterfaceSound(int kind, int number, int32_t id) override {
        played.push_back({kind, number, id});
    }
    std::vector<std::array<int, 3>> played;
};

class QuestNotice : public QuestFixture {
public:
    SoundWindows sounds;
    EntryInterfaceLink* savedWindows = GameEntryLinks().windows;
    fakes::UiDrawRecorder recorder;
    QuestNotice() {
        GameEntryLinks().windows = &sounds;
        SetText(2679, "done!");
        SetText(4000, "The master waits.");
        SetStep(kGather, 1);  // needs 3 herbs
    }
    // The link must be put back before the sounds member it points to is destroyed.
    ~QuestNotice() override { GameEntryLinks().windows = savedWindows; }
    void Notify(int32_t kind, int32_t value) {
        PacketWriter w(0, kQuestNotifyOpcode, 14);
        w.U32(6, static_cast<uint32_t>(kind)).U32(10, static_cast<uint32_t>(value));
        ToWindow(w);
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const ItemProgressNotice& n : Window().notices.itemProgress)
            out.push_back(n.text);
        return out;
    }
    // Declaring this const form hides the one inherited from the fixture, which is why the plain
    // form is repeated below it.
    const InterQuestEx& Window() const {
        return *manager->WindowAs<InterQuestEx>(InterfaceWindowSlot::kInterQuestEx);
    }
    InterQuestEx& Window() { return QuestFixture::Window(); }
};

TEST_F(QuestNotice, TheServersNoticePlaysAQuestSoundOrQueuesAMessage) {
    Notify(1, 77);
    ASSERT_EQ(sounds.played.size(), 1u);
    // The server's number is passed on as sound 77 of kind 3, together with the own character's
    // id.
    EXPECT_EQ(sounds.played[0], (std::array<int, 3>{3, 77, ownId}));
    EXPECT_TRUE(Window().notices.messages.empty());
    Notify(2, 4000);
    ASSERT_EQ(Window().notices.messages.size(), 1u);
    EXPECT_STREQ(Window().notices.messages[0].text, "The master waits.");
    Notify(2, 99999);  // no such text
    Notify(3, 4000);   // no such kind
    EXPECT_EQ(Window().notices.messages.size(), 1u);
    EXPECT_EQ(sounds.played.size(), 1u);
}

TEST_F(QuestNotice, ItemProgressShowsCountsThenTheCompletionAndKeepsThree) {
    // Reached by the inventory's link, as a quest item's count changes.
    InventoryWindowLinks().pushItemProgress(kHerb, 1);
    Window().PushItemProgress(kHerb, 2);
    Window().PushItemProgress(kHerb, 3);
    // The newest line stands first. A count of 3 out of 3 shows the completion text in place of
    // the numbers.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Herb  done!", "Herb  2/3", "Herb  1/3"}));
    EXPECT_TRUE(Window().notices.itemProgress[0].complete);
    EXPECT_FALSE(Window().notices.itemProgress[1].complete);
    // A count above what the quest needs, an item no quest needs: nothing.
    Window().PushItemProgress(kHerb, 4);
    Window().PushItemProgress(kBanned, 1);
    EXPECT_EQ(Lines().size(), 3u);
    // A fourth line pushes the oldest out.
    Window().PushItemProgress(kHerb, 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Herb  1/3", "Herb  done!", "Herb  2/3"}));
    // Drawn newest lowest, green when complete and red otherwise.
    clock.Advance(2000);
    HudWorld().drawQuestNotices();
    std::vector<fakes::UiDrawCall> texts;
    for (const auto& c : recorder.calls)
        if (c.kind == 'T')
            texts.push_back(c);
    ASSERT_EQ(texts.size(), 3u);
    // Rows are 30 pixels apart and the newest is drawn first at the lowest place, so the older
    // ones climb from there.
    const int top = shell.screenH / 2 - 200, left = shell.screenW / 2 - 300;
    EXPECT_EQ(texts[0].y1, top);
    EXPECT_EQ(texts[1].y1, top - 30);
    EXPECT_EQ(texts[2].y1, top - 60);
    EXPECT_EQ(texts[0].x1, left);
    EXPECT_EQ(texts[0].color, 0x7FFF0000u);  // 2,000 ms old: alpha 127
    EXPECT_EQ(texts[1].color, 0x7F00FF00u);
}

TEST_F(QuestNotice, NoticesFadeAndGoOnePerFrame) {
    EXPECT_EQ(QuestNoticeAlpha(5000, 6000), 255);
    // A notice is opaque for its first 1,000 ms and then fades over 2,000 ms: 255 * 1999 / 2000 is
    // 254.9, cut to 254, and at 2,000 ms half of 255 is cut to 127.
    EXPECT_EQ(QuestNoticeAlpha(5000, 6001), 254);
    EXPECT_EQ(QuestNoticeAlpha(5000, 7000), 127);
    EXPECT_EQ(QuestNoticeAlpha(5000, 8000), 0);
    EXPECT_EQ(QuestNoticeAlpha(5000, 9000), 0);
    Notify(2, 4000);
    Notify(2, 4000);  // the same moment
    Window().PushItemProgress(kHerb, 1);
    // One millisecond short of the 3,000 ms lifetime, so the frame removes nothing.
    clock.Advance(2999);
    Window().OnMessage(8, 0, 0);
    EXPECT_EQ(Window().notices.messages.size(), 2u);
    clock.Advance(1);
    Window().OnMessage(8, 0, 0);
    // Both messages are now old enough, yet one frame takes out a single entry per list; the
    // second message waits for the next frame.
    EXPECT_EQ(Window().notices.messages.size(), 1u);
    EXPECT_TRUE(Window().notices.itemProgress.empty());
    Window().OnMessage(8, 0, 0);
    EXPECT_TRUE(Window().notices.messages.empty());
}

}  // namespace
