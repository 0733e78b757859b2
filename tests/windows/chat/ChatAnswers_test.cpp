// The server's chat answers: every chat type, whispers with both echo roads and the auto reply,
// server-text templates, the word filter, shout-item results, rank and value notices, short
// packets and the balloon request.
#include "windows/chat/ChatFixture.h"

#include <algorithm>

namespace chattest {
namespace {

using Answers = ChatFixture;

// Builds server packets field by field with Answer and ChatAnswer, hands them to the chat window
// through Receive, and reads the effects back from the message box, banner queue, balloons, sent
// packets, log and world hooks. Tests seed the numbered texts and game tables they rely on before
// sending, because answers name texts, items and maps by number. Lines() lists the newest line
// first, so index 0 is the latest result while earlier lines stay behind it. State builds up
// within a test, which makes the order of its packets part of the check. The Filter tests skip the
// packets and call FilterChatText directly.
TEST_F(Answers, EachChatTypeReachesItsPlace) {
    SetText(3001, "%s calls you");
    // The record is found by the number stored in it, not by its position: 10001 sits in record 0,
    // and the name at offset 4 goes into the text.
    GameData().table7860[0].SetU32(0, 10001);
    GameData().table7860[0].SetText(4, 64, "Merchant");
    GameData().items[0].SetU64(0, 5000001);
    GameData().items[0].SetText(8, 64, "Sword");
    // Wraps the item name of a type 52 line: item 5000001 is "Sword", so the line reads "[Sword]".
    SetText(2603, "[%s]");
    SetText(77, "text seventy-seven");
    // These own the units handed to the two hooks. The hooks receive raw pointers, so without this
    // the units would leak, and their text could not be read at the end of the test.
    std::vector<std::unique_ptr<MessageUnit>> trade, reset;
    ChatWorld().tradeLine = [&](MessageUnit* u) {
        trade.emplace_back(u);
        return true;
    };
    ChatWorld().abilityResetLine = [&](MessageUnit* u) {
        reset.emplace_back(u);
        return true;
    };

    const struct {
        uint8_t type;
        std::string text;
        std::string line;  // the newest line afterwards ("" none)
        int channel;
    } table[] = {
        {203, "hidden", "", 0},
        {104, "server says", "server says", 9},
        {105, "server says too", "server says too", 9},
        {15, "fifteen", "fifteen", 9},
        {18, "eighteen", "eighteen", 9},
        {50, "fifty", "fifty", 9},
        {12, "77", "text seventy-seven", 12},
        {52, "5000001", "[Sword]", 9},
        {52, "999", "", 9},  // not in the item table: an empty line
        {0, "hi all", "Ann: hi all", 0},
        {1, "loud", "Ann: loud", 1},
        {3, "guild", "Ann: guild", 3},
        {51, "war", "Ann: war", 51},
        {54, "notify elsewhere", "", 0},  // only on maps 801 and 4001
    };
    // The box is emptied before each row, so a size of 1 proves that this row added the line and
    // an empty box proves that it added none.
    for (const auto& c : table) {
        SCOPED_TRACE(int(c.type));
        chat->box->DeleteAllMessages();
        Receive(ChatAnswer(c.type, "Ann", c.text));
        // Type 52 is left out because its unknown item still adds a line, one with empty text. An
        // empty expected string therefore means "no line" for the other types only.
        if (c.line.empty() && !(c.type == 52)) {
            EXPECT_TRUE(Lines().empty());
            continue;
        }
        ASSERT_EQ(Lines().size(), 1u);
        EXPECT_EQ(Lines()[0], c.line);
        EXPECT_EQ(Newest()->channel, c.channel);
    }
    // 201: the NPC of list index 2 (10001) named in the text of the number at offset 2.
    chat->box->DeleteAllMessages();
    Answer npc = ChatAnswer(201, "", "");
    // The name field carries binary data here: the text number goes in its second and third bytes
    // and the list index in its fourth. Text 3001 is "%s calls you", which gives "Merchant calls
    // you".
    npc.U16(ChatLine::kName + 1, 3001).U8(ChatLine::kName + 3, 2);
    Receive(npc);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "Merchant calls you");
    // 54 on map 801.
    map = 801;
    // The same type showed nothing in the table above, where the map was neither of the two that
    // allow it, so the map alone decides.
    chat->box->DeleteAllMessages();
    Receive(ChatAnswer(54, "Ann", "notify"));
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "Ann: notify");
    EXPECT_EQ(Newest()->ownColor, 0xFF00FF00u);
    // 11 and 27 go to their windows' boxes.
    Receive(ChatAnswer(11, "Ann", "deal?"));
    Receive(ChatAnswer(27, "Ann", "reset"));
    // One unit in each list shows that neither hook received the other's type. The sender prefix
    // is already in the text when the hook gets it.
    ASSERT_EQ(trade.size(), 1u);
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_STREQ(trade[0]->Text(), "Ann: deal?");
    EXPECT_EQ(reset[0]->channel, 27);
}

TEST_F(Answers, OtherPlayersLinesShowWithABalloonAndStayOutOfTheLog) {
    Receive(ChatAnswer(0, "Ann", "my secret words", 33));
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].id, 33);
    EXPECT_EQ(balloons[0].text, "my secret words");
    // The chat text must not reach the log in any form, so each logged line is searched for a word
    // from the message.
    for (const std::string& line : log.Lines())
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    // An empty text shows nothing and raises no balloon.
    Receive(ChatAnswer(0, "Ann", "", 33));
    // The count is still the one from the first message, so the empty text added neither a line
    // nor a balloon.
    EXPECT_EQ(Lines().size(), 1u);
    EXPECT_EQ(balloons.size(), 1u);
}

TEST_F(Answers, ShoutLinesQueueForTheBannerOnlyWithShoutsShown) {
    Receive(ChatAnswer(14, "Ann", "buy my sword"));
    EXPECT_TRUE(Lines().empty()) << "shouts never go into the box";
    // A used banner slot is recognised by its type byte; 0 marks a free one.
    EXPECT_EQ(chat->banner[0][ChatLine::kType], 14);
    Options().bShowShouts = 0;
    Receive(ChatAnswer(204, "Bob", "event"));
    EXPECT_EQ(chat->banner[1][ChatLine::kType], 0);
    // The queued text is the filtered text cut to 79 characters.
    Options().bShowShouts = 1;
    // The shout dropped while shouts were hidden took no slot, so this one lands in slot 1, right
    // after Ann's.
    Receive(ChatAnswer(14, "Cid", std::string(120, 'y')));
    EXPECT_EQ(strnlen(reinterpret_cast<const char*>(chat->banner[1] + ChatLine::kText), 128), 79u);
}

TEST_F(Answers, WhispersInBothDirectionsRememberThePartner) {
    // Header id 33 differs from the player's own id 7, which marks the whisper as received: the
    // line uses "<<" and Ann becomes the partner.
    Receive(ChatAnswer(4, "Ann", "psst", 33));
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "Ann<<: psst");
    EXPECT_EQ(Newest()->channel, 4);
    EXPECT_STREQ(chat->partner, "Ann");
    EXPECT_EQ(chat->mode, ChatMode::kNormal) << "a received whisper does not switch the input";
    EXPECT_EQ(balloons.size(), 1u);
    // The echo of the player's own whisper (header id = own id) re-arms the input for Bob.
    Receive(ChatAnswer(4, "Bob", "hello", 7));
    // The name in an echo is the receiver's, so the line reads "Bob>>" and the partner changes
    // from Ann to Bob.
    EXPECT_EQ(Lines()[0], "Bob>>: hello");
    EXPECT_STREQ(chat->partner, "Bob");
    EXPECT_EQ(chat->mode, ChatMode::kWhisper);
    EXPECT_EQ(Ime(), "/w Bob ");
}

TEST_F(Answers, AutoReplyAnswersEveryOtherWhisperAndShowsNone) {
    // Zero turns the automatic reply on; the whispers below are then answered instead of shown.
    Options().bAcceptWhisper = 0;  // the options window's "answer automatically"
    for (int i = 0; i < 3; ++i)
        Receive(ChatAnswer(4, "Ann", "are you there?", 33));
    // A flag set by each reply makes the next whisper count as its echo, whoever sent it. Of three
    // whispers the first and third are answered and the second only clears the flag, so the flag
    // is set again when the loop ends.
    ASSERT_EQ(sent.size(), 2u) << "the second whisper is the echo of the reply";
    const std::vector<uint8_t>& w = sent[0];
    // Six header bytes plus a 164-byte chat line. Within the line the type is at 0, the receiver's
    // name at 1, the text length at 22 and the text at 23.
    ASSERT_EQ(w.size(), 170u);
    EXPECT_EQ(w[2], 8);
    EXPECT_EQ(w[6], 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(w.data() + 6 + 1), "Ann");
    EXPECT_STREQ(reinterpret_cast<const char*>(w.data() + 6 + 23), "I am away");
    EXPECT_EQ(w[6 + 22], 9);
    ASSERT_EQ(Lines().size(), 1u) << "the notice once, no whisper lines";
    EXPECT_EQ(Lines()[0], "I am away");
    // The reply text is cut to 80 characters.
    SetText(712, std::string(100, 'z').c_str());
    Receive(ChatAnswer(4, "Ann", "again", 33));  // clears the flag
    Receive(ChatAnswer(4, "Ann", "again", 33));
    ASSERT_EQ(sent.size(), 3u);
    // Index 2 is the only new packet, since the first "again" used up the flag left by the loop.
    // The 100 characters of text 712 are cut to 80 and the length byte follows the cut.
    EXPECT_EQ(sent[2][6 + 22], 80);
}

TEST_F(Answers, ServerTextTemplatesTakeTheirArguments) {
    // Arguments arrive as "count|first|second...", so "3|a|b|c" fills the three places. When a
    // check fails, the raw string is shown unchanged, count and bars included.
    SetText(3000, "%s and %s and %s");
    SetText(3001, "%d things");
    // Text 2000 exists and would fit "1|a", so the refusal in the table comes from its number and
    // not from a missing text.
    SetText(2000, "%s low");
    const struct {
        int16_t number;
        std::string text;
        std::string shown;
    } table[] = {
        {3000, "3|a|b|c", "a and b and c"},
        {3000, "9|a|b|c", "9|a|b|c"},      // a count outside 0..8 keeps the text
        {2000, "1|a", "1|a"},              // template numbers up to 2017 are refused
        {3001, "1|x", "1|x"},              // conversions that do not fit keep the text
        {3000, "2|a|b", "2|a|b"},          // too few arguments for the template
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.text);
        chat->box->DeleteAllMessages();
        Answer a = ChatAnswer(104, "", c.text);
        // The marker 'i' makes the line a template line; without it type 104 shows its text as it
        // came.
        a.U8(ChatLine::kMarker, 'i').U16(ChatLine::kServerTextNumber, uint16_t(c.number));
        Receive(a);
        ASSERT_EQ(Lines().size(), 1u);
        EXPECT_EQ(Lines()[0], c.shown);
    }
    // A text that fills its whole field without a terminator is read inside the field.
    SetText(3002, "<%s>");
    chat->box->DeleteAllMessages();
    // "1|" plus 126 characters fills all 128 bytes, leaving no room for a terminator, so a plain
    // string read would run on into the next field.
    Answer a = ChatAnswer(104, "", "1|" + std::string(126, 'q'));
    a.U8(ChatLine::kMarker, 'i').U16(ChatLine::kServerTextNumber, 3002);
    Receive(a);
    ASSERT_EQ(Lines().size(), 1u);
    // "<" and 126 characters make 127, and the terminator takes the last byte of 128, so the
    // template's closing ">" is dropped.
    EXPECT_EQ(Lines()[0], "<" + std::string(126, 'q')) << "read and written inside the field";
}

// Fixture with a small word list: each record holds the searched word at offset 0 and its
// replacement at offset 64. The words begin with a two-byte character.
struct Filter : ChatFixture {
    Filter() {
        auto& words = GameData().table128;
        words[0].SetText(0, 64, "\xC3\xA1zero");
        words[0].SetText(64, 64, "ZERO");
        words[1].SetText(0, 64, "\xC3\xA9vil");
        words[1].SetText(64, 64, "***");
        // Repeats the word of record 0 with another replacement. The search stops at the first
        // match, and index 0 counts as no match, so "never" must not appear; a search that went on
        // would produce it.
        words[2].SetText(0, 64, "\xC3\xA1zero");
        words[2].SetText(64, 64, "never");
    }
    std::string Run(const std::string& text, int* n = nullptr) {
        char out[kFilterBufferSize] = {};
        const int written = FilterChatText(text.c_str(), out, sizeof out);
        if (n)
            *n = written;
        // The string is built from the returned length, so a wrong count shows up as a wrong
        // result even when the bytes are right.
        return std::string(out, static_cast<size_t>(written));
    }
};

TEST_F(Filter, ReplacesListedTwoByteWordsWithinItsLimits) {
    const struct {
        std::string in, out;
    } table[] = {
        {"an \xC3\xA9vil plan", "an *** plan"},
        {"\xC3\xA1zero", "\xC3\xA1zero"},  // the first match is record 0: no match
        {"plain", "plain"},
        {"x", "x"},
        {"", ""},
        {"ab\xC3", "ab\xC3"},  // a lead byte at the very end is copied alone
    };
    for (const auto& c : table)
        EXPECT_EQ(Run(c.in), c.out) << c.in;
    int n = 0;
    Run(std::string(150, 'a'), &n);
    // The output stops at 99 bytes, however long the input is.
    EXPECT_EQ(n, 99);
    // A replacement that would reach 100 bytes ends the walk before it.
    const std::string near = std::string(97, 'a') + "\xC3\xA9vil";
    // 97 bytes plus the three of "***" would make 100, so the walk ends with the 97 already
    // written and no part of the replacement.
    EXPECT_EQ(Run(near), std::string(97, 'a'));
    EXPECT_EQ(FilterChatText(nullptr, nullptr, 0), 0);
}

TEST_F(Answers, ShoutItemResultsUseTheItemOrReportTheRefusal) {
    SetText(904, " shouts left");
    SetText(1096, " big shouts left");
    for (int i = 0; i < 3; ++i) {
        // Refusal kinds 2, 3 and 4 map to three consecutive texts, so kind 3 reads 906, or 1098
        // for the big shouts.
        SetText(905 + i, ("refused " + std::to_string(i)).c_str());
        SetText(1097 + i, ("big refused " + std::to_string(i)).c_str());
    }
    int marksCleared = 0;
    struct Use {
        int slot;
        uint64_t item, serial;
        int count;
        uint32_t option;
    };
    std::vector<Use> uses;
    ChatWorld().clearShoutItemMarks = [&] { ++marksCleared; };
    ChatWorld().useShoutItem = [&](int slot, uint64_t item, uint64_t serial, int count,
                                   uint32_t option) { uses.push_back({slot, item, serial, count, option}); };
    auto result = [](uint16_t kind, uint16_t slot, uint64_t item) {
        Answer a(0, ChatOpcode::kShoutItemResult, 28);
        // Offset 2 holds the shouts left, shown as "12" in the line. The serial and the item
        // number are each sent as two 32-bit halves, low half first: 0x11 and 0x22 become
        // 0x2200000011.
        a.U16(0, kind).U16(2, 12).U16(4, slot).U32(6, 0x11).U32(10, 0x22);
        a.U32(14, uint32_t(item)).U32(18, uint32_t(item >> 32)).U16(22, 0).U32(24, 200);
        return a;
    };
    Receive(result(1, 3, 1007000001));
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].slot, 3);
    EXPECT_EQ(uses[0].item, 1007000001u);
    EXPECT_EQ(uses[0].serial, 0x2200000011u);
    EXPECT_EQ(uses[0].count, 0);
    EXPECT_EQ(uses[0].option, 200u);
    EXPECT_EQ(Lines()[0], "12 shouts left");
    Receive(result(1, 2, 1007000026));
    // The item number chooses the wording: 1007000001 gives the plain text and 1007000026 the big
    // one.
    EXPECT_EQ(Lines()[0], "12 big shouts left");
    const struct {
        uint16_t kind;
        uint64_t item;
        const char* line;
    } refusals[] = {{2, 1007000001, "refused 0"}, {3, 1007000019, "refused 1"},
                    {4, 1007000022, "refused 2"}, {2, 1007000025, "big refused 0"},
                    {4, 1007000028, "big refused 2"}};
    for (const auto& r : refusals) {
        Receive(result(r.kind, 0, r.item));
        EXPECT_EQ(Lines()[0], r.line);
    }
    // Two uses and five refusals: the marks are cleared for a result of either sort.
    EXPECT_EQ(marksCleared, 7);
    // A bag slot above 114 is refused and logged; a short packet changes nothing.
    const size_t lines = Lines().size();
    Receive(result(1, 115, 1007000001));
    // The count stays at the two accepted uses. The marks are still cleared for this packet, which
    // is why the final count is 8 and not 7; the short packet adds nothing.
    EXPECT_EQ(uses.size(), 2u);
    EXPECT_EQ(Lines().size(), lines);
    EXPECT_TRUE(Logged("UseSajahoo slot error"));
    Answer shortOne(0, ChatOpcode::kShoutItemResult, 27);
    shortOne.U16(0, 2);
    Receive(shortOne);
    EXPECT_EQ(Lines().size(), lines);
    EXPECT_EQ(marksCleared, 8);
}

TEST_F(Answers, RankNoticesNameTheMapGradeAndRank) {
    GameData().table104[0].SetU32(0, 301);
    GameData().table104[0].SetText(4, 64, "Hill");
    SetText(3846, "%s at %s #%d %s %s");
    SetText(3847, "A:%s at %s #%d %s %s");
    SetText(532, "novice");
    SetText(534, "grade3");
    SetText(536, "grade5");
    SetText(2106, "rank2");
    SetText(2107, "rank4-one");
    SetText(2105, "rank7");
    auto notice = [](uint16_t kind, int16_t gradeB, uint32_t valueB, int16_t gradeA,
                     uint32_t valueA) {
        Answer a(0, ChatOpcode::kRankNotice, 54);
        // The place is sent counting from 0 and shown counting from 1, so 4 becomes "#5". Map 301
        // is looked up in the table and gives "Hill".
        a.Text(0, "Alice").Text(16, "Bob").U32(32, 301).U32(36, 4);
        a.U16(40, uint16_t(gradeB)).U16(42, uint16_t(gradeA)).U32(44, valueB).U32(48, valueA);
        a.U16(52, kind);
        return a;
    };
    // Kind 1 names the second player with the B grade and value; kind 2 below names the first with
    // the A pair. Grade texts start after 531, so grade 3 reads 534.
    Receive(notice(1, 3, 2000, 0, 0));
    EXPECT_EQ(Lines()[0], "Bob at Hill #5 grade3 rank2");
    EXPECT_EQ(Newest()->channel, 3);
    EXPECT_EQ(Newest()->ownColor, 0xFFFF0000u);
    Receive(notice(1, 1, 100000, 0, 0));
    EXPECT_EQ(Lines()[0], "Bob at Hill #5 novice rank4-one");
    Receive(notice(2, 0, 0, 5, 1200000));
    EXPECT_EQ(Lines()[0], "A:Alice at Hill #5 grade5 rank7");
    const size_t n = Lines().size();
    Receive(notice(3, 0, 0, 0, 0));
    // A kind other than 1 and 2 adds no line.
    EXPECT_EQ(Lines().size(), n);
}

TEST_F(Answers, SystemValueAndShortAnswers) {
    SetText(3100, "system text");
    SetText(2675, "value %d");
    Receive(Answer(0, ChatOpcode::kSysText, 2).U16(0, 3100));
    EXPECT_EQ(Lines()[0], "system text");
    EXPECT_EQ(Newest()->channel, 9);
    Receive(Answer(0, ChatOpcode::kValueNotice, 4).U32(0, 42));
    EXPECT_EQ(Lines()[0], "value 42");
    Receive(Answer(0, ChatOpcode::kMoneyTarget, 8).S64(0, 77));
    EXPECT_EQ(chat->moneyTarget, 77);
    // Every answer below its length changes nothing.
    const size_t n = Lines().size();
    // Each packet here is one byte under the length its answer needs: 3 of 4, 7 of 8, 35 of 36, 53
    // of 54 and 163 of 164.
    Receive(Answer(0, ChatOpcode::kValueNotice, 3).U16(0, 1));
    Receive(Answer(0, ChatOpcode::kMoneyTarget, 7).U32(0, 5));
    Receive(Answer(0, ChatOpcode::kNotice1, 35).Text(0, "Ann"));
    Receive(Answer(0, ChatOpcode::kRankNotice, 53).U16(51, 1));  // its last two bytes
    Answer shortLine(20, ChatLine::kAnswerOpcode, 163);
    shortLine.U8(0, 0).Text(1, "Ann").Text(23, "short");
    Receive(shortLine);
    EXPECT_EQ(Lines().size(), n);
    // Still the value from the full packet, so the 5 in the short one was not read.
    EXPECT_EQ(chat->moneyTarget, 77);
    EXPECT_STREQ(chat->notices[0], "");
    // The header's size is not trusted beyond the bytes received.
    Answer lying(0, ChatOpcode::kValueNotice, 4);
    lying.U32(0, 9);
    // Six header bytes and two of the four value bytes. The header still claims the full size, so
    // only the received count given to the scope reveals the cut.
    std::vector<uint8_t> cut(lying.Bytes().begin(), lying.Bytes().begin() + 8);
    const ReceivedPacketScope scope(static_cast<int>(cut.size()));
    chat->OnServerPacket(cut.data(), -1);
    EXPECT_EQ(Lines().size(), n);
}

TEST_F(Answers, ABalloonRequestGoesToTheManagersBalloonsOnce) {
    int asked = 0, offs = 0;
    // Returning null plays the case where no balloon manager is there; the counter proves it is
    // asked for once per request.
    ChatWorld().balloons = [&]() -> CBalloonMng* {
        ++asked;
        return nullptr;
    };
    ChatWorld().balloonOff = [&](int32_t) { ++offs; };
    Receive(Answer(0, ChatOpcode::kBalloon, 8).U16(0, 33).U32(4, 5));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(offs, 0) << "a balloon that could not be made leaves the chat balloon on";
    EXPECT_TRUE(Logged("[!!!Warning!!!] 말풍선 생성 실패"));
}

}  // namespace
}  // namespace chattest
