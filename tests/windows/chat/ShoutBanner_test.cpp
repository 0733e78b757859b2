// The shout banner: one line at a time for 20 seconds, fading, blinking, two lines for a long
// text, the event head line, the click that whispers and the queue's bounds.
#include "windows/chat/ChatFixture.h"

namespace chattest {
namespace {

// The text templates and table rows set here make each expected string derivable: template 1156
// with Ann gives "[0] Ann shouts". A test sends message 8 once and stores the clock in start
// before it calls DrawAt.
struct Banner : ChatFixture {
    Banner() {
        SetText(1156, "[%d] %s shouts");
        SetText(3225, "[%d] %s by %s");
        SetText(1103, "[%d] kind %d at %s by %s");
        SetText(2626, " room");
        // Map 23005 has no row of its own, yet its expected place is "Arena(5 room)", so it
        // resolves to this 23002 row. Map 301 has its own row and gets no room suffix.
        GameData().table104[0].SetU32(0, 23002);
        GameData().table104[0].SetText(4, 64, "Arena");
        GameData().table104[1].SetU32(0, 301);
        GameData().table104[1].SetText(4, 64, "Hill");
    }
    void Shout(const std::string& name, const std::string& text, uint8_t type = 14) {
        Receive(ChatAnswer(type, name, text));
    }
    // sinceStart counts from start, not from the previous call. Message 8 moves the queue first;
    // the recorded calls are then cleared, so Drew and Texts see only what message 2 draws in this
    // frame.
    void DrawAt(uint32_t sinceStart) {
        now = start + sinceStart;
        chat->OnMessage(8, 0, 0);
        draws.calls.clear();
        chat->OnMessage(2, 1, 0);
    }
    uint32_t start = 0;
    fakes::FakeCursor cursor{shell};
};

TEST_F(Banner, LinesShowOneAfterAnotherTwentySecondsEach) {
    chat->OnMessage(8, 0, 0);
    start = now;
    Shout("Ann", "first");
    Shout("Bob", "second");
    DrawAt(2000);
    EXPECT_TRUE(Drew("first"));
    EXPECT_TRUE(Drew("[0] Ann shouts"));
    DrawAt(18400);
    EXPECT_FALSE(Drew("first")) << "faded below the text's threshold";
    DrawAt(18501);
    EXPECT_EQ(chat->banner[0][ChatLine::kText], 0) << "text cleared after 18.5 s";
    // This frame moves the second line up. The one at 22001 then finds it about 2000 ms old, past
    // its fade-in, just as the first line was at 2000.
    DrawAt(20001);
    DrawAt(22001);
    EXPECT_TRUE(Drew("second"));
    EXPECT_TRUE(Drew("[0] Bob shouts"));
    DrawAt(40002);
    DrawAt(42000);
    EXPECT_EQ(chat->banner[0][ChatLine::kType], 0);
    EXPECT_TRUE(Texts().empty()) << Texts().size();
}

TEST_F(Banner, FadesInAndOutAndBlinksWhileFullyVisible) {
    chat->OnMessage(8, 0, 0);
    start = now;
    Shout("Ann", "hello");
    // The alpha rises over the first 1000 ms (500 gives 127, 800 gives 204) and falls over the
    // 2000 ms up to 18500: at 16900, 1600 of 2000 ms are left, so 204; at 17100, 178. The text is
    // drawn at 204 but not at 178, and the rows from 1700 to 3500 catch it blinking while the
    // frame stays at 255.
    const struct {
        uint32_t at;
        bool text;
        uint32_t frameAlpha;
    } table[] = {{500, false, 127}, {800, true, 204}, {1700, false, 255}, {1750, false, 255},
                 {1800, true, 255}, {3400, false, 255}, {3500, true, 255}, {16900, true, 204},
                 {17100, false, 178}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.at);
        DrawAt(c.at);
        EXPECT_EQ(Drew("hello"), c.text);
        bool frame = false;
        for (const auto& d : draws.calls)
            if (d.kind == 'R' && d.color == (c.frameAlpha << 24 | 0xFFFFFFu))
                frame = true;
        EXPECT_TRUE(frame) << "white frame with the banner's alpha";
    }
}

TEST_F(Banner, ALongTextTakesTwoLinesAndATallerBanner) {
    chat->OnMessage(8, 0, 0);
    start = now;
    // The first 40 bytes are the 38 letters and both bytes of the accented character, so the first
    // line ends right behind it and "bcde" is left for the second.
    const std::string text = std::string(38, 'a') + "\xC3\xA9" + "bcde";  // 44 bytes
    Shout("Ann", text);
    DrawAt(2000);
    EXPECT_TRUE(Drew(std::string(38, 'a') + "\xC3\xA9")) << "a two-byte character is never cut";
    EXPECT_TRUE(Drew("bcde"));
    const int top = chat->box->Top();
    // Two lines span 76 to 19 pixels above the box, 57 in all. One line starts at 64, so the
    // second line adds 12 pixels.
    EXPECT_EQ(chat->bannerRect[1], top - 76);
    EXPECT_EQ(chat->bannerRect[3], top - 19);
    EXPECT_EQ(BannerSplit(std::string(40, 'a')), 40u);
    EXPECT_EQ(BannerSplit(std::string(45, 'a')), 40u);
    // The last byte announces a second one that the 40-byte string does not have; counting it
    // would give 41.
    EXPECT_EQ(BannerSplit(std::string(39, 'a') + "\xC3"), 40u) << "never past the text";
    Shout("Bob", "short");
    DrawAt(22001);
    EXPECT_EQ(chat->bannerRect[1], top - 64);
    int rect[4];
    chat->GetChatBoxRect(rect);
    EXPECT_EQ(rect[1], top - 64 + 21) << "the box's rectangle starts above the banner";
}

TEST_F(Banner, EventLinesNameTheirPlace) {
    char place[128];
    BannerPlaceText(23005, place, sizeof place);
    EXPECT_STREQ(place, "Arena(5 room)");
    BannerPlaceText(301, place, sizeof place);
    EXPECT_STREQ(place, "Hill");
    // Kind 105 names the place with its room, kind 100 takes the bare table name, and kind 7 goes
    // through template 1103 with the kind raised by one. Map 999 has no row, hence no head line.
    const struct {
        int32_t map, kind;
        const char* head;
    } table[] = {{23005, 105, "[0] Arena(5 room) by Ann"},
                 {23005, 100, "[0] Arena by Ann"},
                 {301, 7, "[0] kind 8 at Hill by Ann"},
                 {999, 100, nullptr}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.map);
        // The rows share one chat. Without this reset the previous row's line would keep slot 0
        // and the new event would wait behind it.
        std::memset(chat->banner, 0, sizeof chat->banner);
        chat->OnMessage(8, 0, 0);
        start = now;
        Answer a = ChatAnswer(204, "Ann", "event!");
        a.U32(ChatLine::kEventKind, uint32_t(c.kind)).U32(ChatLine::kMapNumber, uint32_t(c.map));
        Receive(a);
        DrawAt(2000);
        bool filled = false;
        for (const auto& d : draws.calls)
            filled = filled || (d.kind == 'R' && d.color == 0xE63C1402u);
        if (c.head) {
            EXPECT_TRUE(Drew(c.head));
            EXPECT_TRUE(filled);
        } else {
            for (const std::string& t : Texts())
                EXPECT_EQ(t, "event!") << "no head line for an unknown map, only the text";
            EXPECT_FALSE(filled);
        }
    }
}

TEST_F(Banner, AClickOnTheBannerWhispersTheSender) {
    chat->OnMessage(8, 0, 0);
    start = now;
    Shout("Ann", "click me");
    DrawAt(2000);
    shell.mouseX = 10;
    shell.mouseY = chat->bannerRect[1] + 10;
    chat->OnMessage(3, 120, 0);
    EXPECT_EQ(chat->mode, ChatMode::kWhisper);
    EXPECT_STREQ(chat->partner, "Ann");
    EXPECT_EQ(Ime(), "/w Ann ");
}

TEST_F(Banner, TheWideLayoutHidesTheBannerButTheQueueMoves) {
    chat->OnMessage(8, 0, 0);
    start = now;
    Shout("Ann", "first");
    Shout("Bob", "second");
    chat->SetLayout(1);
    DrawAt(2000);
    EXPECT_FALSE(Drew("first"));
    shell.mouseX = 10;
    shell.mouseY = chat->bannerRect[1] + 10;
    chat->OnMessage(3, 120, 0);
    EXPECT_EQ(chat->mode, ChatMode::kNormal) << "not clickable in the wide layout";
    DrawAt(20001);
    char name[ChatLine::kNameSize + 1] = {};
    // The copy has one zero byte more than the name field, so a name that fills the field still
    // ends.
    std::memcpy(name, chat->banner[0] + ChatLine::kName, ChatLine::kNameSize);
    EXPECT_STREQ(name, "Bob");
}

TEST_F(Banner, AFullQueueDropsTheLineAndMovesUpWithoutACopy) {
    for (int i = 0; i < kBannerSlots; ++i)
        Shout("N" + std::to_string(i), "line");
    Shout("Late", "dropped");
    for (int i = 0; i < kBannerSlots; ++i) {
        char name[ChatLine::kNameSize + 1] = {};
        std::memcpy(name, chat->banner[i] + ChatLine::kName, ChatLine::kNameSize);
        ASSERT_EQ(std::string(name), "N" + std::to_string(i));
    }
    chat->OnMessage(8, 0, 0);
    now += kBannerShowMs;
    chat->OnMessage(8, 0, 0);
    EXPECT_EQ(chat->banner[kBannerSlots - 1][ChatLine::kType], 0) << "the last slot is free";
    char name[ChatLine::kNameSize + 1] = {};
    std::memcpy(name, chat->banner[kBannerSlots - 2] + ChatLine::kName, ChatLine::kNameSize);
    // The last name queued is N99, so there are 100 slots. After the move N99 stands in slot 98,
    // and slot 99 must be empty or N99 would be shown twice.
    EXPECT_STREQ(name, "N99");
}

}  // namespace
}  // namespace chattest
