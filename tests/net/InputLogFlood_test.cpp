// A hostile server floods the log through the real receive path (wire, cutter, bundle, dispatcher,
// parser): the log grows no faster than the input budget allows, the first lines are whole and
// every refused line is accounted for in the counts written afterwards.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

#include "CharParserTestUtil.h"
#include "framework/Log.h"
#include "framework/LogBudget.h"

using namespace cptest;
using nettest::Bundle;
using nettest::Frame;
using nettest::Packet;
using nettest::operator+;

namespace {

class InputLogFloodTest : public ParserTest {
protected:
    uintmax_t LogBytes() const {
        std::error_code ec;
        const uintmax_t n = std::filesystem::file_size(log.Dir() / "test.log", ec);
        return ec ? 0 : n;
    }
    // Lines that contain the text.
    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& l : log.Lines())
            n += l.find(text) != std::string::npos;
        return n;
    }
    // The sum of the counts the budget wrote for the kind.
    long LeftOut(const std::string& kind) const {
        const std::regex note("^([0-9]+) more \"" + kind + "\" lines were left out of the log$");
        long sum = 0;
        for (const std::string& l : log.Lines()) {
            std::smatch m;
            if (std::regex_match(l, m, note))
                sum += std::stol(m[1]);
        }
        return sum;
    }
};

TEST_F(InputLogFloodTest, FloodsThroughTheReceivePathStayWithinTheBudget) {
    // 400 NPC records of kind 0 in one compressed bundle: each is a bad record.
    const std::vector<cptest::Npc> bad(400, cptest::Npc{.id = 0, .kind = 0});
    const Bytes npcFlood = Frame(Bundle(1, NpcList(103, bad)));
    ASSERT_LT(npcFlood.size(), 32768u);
    // Frames with a wrong end marker, back to back in one read.
    Bytes badEnds;
    for (int k = 0; k < 200; ++k)
        badEnds = badEnds + Frame(Packet(1, 50), -1, 0x00, 0x00);

    struct Case {
        const char* name;
        Bytes perPoll;
        uint32_t msPerPoll;
        int polls;
        const char* kind;       // the kind whose lines the flood makes
        int eventsPerPoll;      // its lines (or blocks) per poll without the budget
        const char* firstLine;  // the first line of the log, whole
        int firstBlockLines;    // lines of the first entry, all written
    };
    const Case cases[] = {
        {"bad NPC records", npcFlood, 100, 100, "bad NPC record", 400,
         "////////////NPCID ERROR : 0/400 ///////////////////////////////////", 18},
        {"wrong end markers", badEnds, 100, 100, "ring skip step", 200,
         ">>>>> Not Find End-Pos : HeadPos = 0 ", 1},
        {"garbage a byte at a time", Bytes{0x11}, 10, 3000, "short game read", 1, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sock.Close();
        ASSERT_TRUE(sock.Connect("127.0.0.1", 4000));
        TruncateLogFile();
        ResetInputLogBudget();
        for (int i = 0; i < c.polls; ++i) {
            transport.wire().Feed(c.perPoll);
            sock.PollNetworkEvents();
            clock.Advance(c.msPerPoll);
        }
        const double seconds = c.polls * c.msPerPoll / 1000.0;
        const uintmax_t grown = LogBytes();
        EXPECT_LE(grown, kInputLogBurstBytes + kInputLogBytesPerSecond * seconds);

        const std::vector<std::string> lines = log.Lines();
        ASSERT_FALSE(lines.empty());
        if (c.firstLine) {
            EXPECT_EQ(lines[0].rfind(c.firstLine, 0), 0u) << lines[0];
        }
        if (c.firstBlockLines > 1) {
            // The first bad record's dump is there from its first line to its last.
            ASSERT_GE(lines.size(), static_cast<size_t>(c.firstBlockLines));
            EXPECT_EQ(lines[1], "COMMAND\t: ACK_NPC_IN");
            EXPECT_EQ(lines[2], "COMPRESSED");
            EXPECT_EQ(lines[static_cast<size_t>(c.firstBlockLines) - 1],
                      "//////////////////////////////////////////////////////////////////");
        }

        // The connection's end writes what is still pending; then every event is either a
        // written entry or inside a written count.
        clock.Advance(10000);
        sock.Close();
        const long events = static_cast<long>(c.eventsPerPoll) * c.polls;
        long written = 0;
        if (std::string(c.kind) == "bad NPC record")
            written = Count("NPCID ERROR");
        else if (std::string(c.kind) == "ring skip step")
            written = Count(">>>>>CCircularBuffer::HeadIncrease(3)");
        else
            written = Count("Recv(1) <= MinLen(6)");
        EXPECT_EQ(written + LeftOut(c.kind), events);
        // A burst, then about one a second.
        EXPECT_LE(written, kInputLogBurst + static_cast<long>(seconds) + 1);
        EXPECT_GE(written, kInputLogBurst);
    }
}

TEST_F(InputLogFloodTest, TheCountIsWrittenWhenTheKindNextSpeaks) {
    // One poll fills the burst and refuses the rest; a second later the next record speaks
    // first with the count of everything refused since.
    const std::vector<cptest::Npc> bad(400, cptest::Npc{.id = 0, .kind = 0});
    const Bytes flood = Frame(Bundle(1, NpcList(103, bad)));
    for (int i = 0; i <= 10; ++i) {
        transport.wire().Feed(flood);
        sock.PollNetworkEvents();
        clock.Advance(100);
    }
    EXPECT_EQ(Count("NPCID ERROR"), kInputLogBurst + 1);
    const std::string note = "3990 more \"bad NPC record\" lines were left out of the log";
    const std::vector<std::string> lines = log.Lines();
    const auto at = std::find(lines.begin(), lines.end(), note);
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ((at + 1)->rfind("////////////NPCID ERROR : 0/400", 0), 0u);
}

// A server that drips one bad byte at a time stays under the rate for ever; the connection's own
// allowance ends its log, said once, and a new connection logs again.
TEST_F(InputLogFloodTest, ADripStopsAtTheConnectionsAllowance) {
    sock.Close();
    ASSERT_TRUE(sock.Connect("127.0.0.1", 4000));
    TruncateLogFile();
    ResetInputLogBudget();
    // At 20 bytes a second the rate would let about 400 log bytes a second through: an hour of
    // it is several times the connection's allowance.
    const int drops = 3600 * 20;
    for (int i = 0; i < drops; ++i) {
        transport.wire().Feed(Bytes{0x11});
        sock.PollNetworkEvents();
        clock.Advance(50);
    }
    EXPECT_LE(LogBytes(), kInputLogBytesPerConnection + 256);
    EXPECT_GE(LogBytes(), kInputLogBytesPerConnection / 2) << "the drip did reach the allowance";
    EXPECT_EQ(Count("this connection has written"), 1);
    const int written = Count("Recv(1) <= MinLen(6)");

    // The end of the connection still says how much was left out; the next one logs again.
    sock.Close();
    EXPECT_EQ(Count("Recv(1) <= MinLen(6)") + LeftOut("short game read"), drops);
    ASSERT_TRUE(sock.Connect("127.0.0.1", 4000));
    clock.Advance(10000);
    transport.wire().Feed(Bytes{0x11});
    sock.PollNetworkEvents();
    EXPECT_EQ(Count("Recv(1) <= MinLen(6)"), written + 1);
}

}  // namespace
