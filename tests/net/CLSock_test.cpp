#include "net/CLSock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "NetTestUtil.h"
#include "fakes/LogCapture.h"
#include "fakes/NetFakeHooks.h"
#include "fakes/NetFakeSocket.h"
#include "fakes/RecordingObject.h"
#include "net/CCircularBuffer.h"
#include "platform/base/DebugOutput.h"
#include "platform/base/MessageBox.h"

using namespace nettest;

namespace {

struct Sunk {
    Bytes bytes;
    int fromBundle;
};
std::vector<Sunk>& Sunk_() {
    static std::vector<Sunk> v;
    return v;
}
void RecordSink(void*, const uint8_t* p, int n) {
    Sunk_().push_back({Bytes(p, p + n), PacketFromBundle()});
}

class CLSockTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes::ResetFrameworkState();
        ResetNetHooksForTests();
        SetNetHooks(&hooks);
        Sunk_().clear();
        sock.SetPacketSink(&RecordSink, nullptr);
        ASSERT_TRUE(sock.Connect("127.0.0.1", 4000));
    }
    void TearDown() override { ResetNetHooksForTests(); }

    // Feeds each chunk as one read and polls once per chunk.
    void Arrive(const std::vector<Bytes>& chunks) {
        for (const auto& c : chunks) {
            transport.wire().Feed(c);
            sock.PollNetworkEvents();
        }
    }
    bool LogHas(const std::string& text) const {
        for (const auto& l : log.Lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    int LogCount(const std::string& text) const {
        int n = 0;
        for (const auto& l : log.Lines())
            n += l.find(text) != std::string::npos;
        return n;
    }
    int Dumps() const {
        std::ifstream f(log.Dir() / "log2.txt");
        std::stringstream ss;
        ss << f.rdbuf();
        const std::string s = ss.str();
        int n = 0;
        for (size_t at = s.find("EndPos Code"); at != std::string::npos;
             at = s.find("EndPos Code", at + 1))
            ++n;
        return n;
    }

    fakes::LogCapture log;
    fakes::ScopedFakeTransport transport;
    fakes::NetFakeHooks hooks;
    CLSock sock;
};

const Bytes kPing = Packet(7, 50, Bytes{1, 2, 3, 4});
const Bytes kPong = Packet(8, 51, Bytes{9, 9});

TEST_F(CLSockTest, FramingTable) {
    struct Case {
        const char* name;
        std::vector<Bytes> reads;
        std::vector<Bytes> expected;
        int ringAfter;  // bytes left unparsed
        const char* logText;
    };
    const Bytes whole = Frame(kPing);
    const Bytes split1(whole.begin(), whole.begin() + 5), split2(whole.begin() + 5, whole.end());
    const Bytes marker1(whole.begin(), whole.begin() + 1),
        markerRest(whole.begin() + 1, whole.end());
    const Bytes garbage{0x01, 0x02, 0x55, 0xAA, 0x03, 0x04, 0x05, 0x06};
    const Case cases[] = {
        {"garbage before a marker", {garbage + whole}, {kPing}, 0, nullptr},
        {"frame split over two reads", {split1, split2}, {kPing}, 0, nullptr},
        {"two frames in one read", {whole + Frame(kPong)}, {kPing, kPong}, 0, nullptr},
        // A broken frame is skipped and the rest of the read is cut in the same poll.
        {"length 0 skips 4 bytes", {Frame({}, 0) + whole}, {kPing}, 0, "packet length == 0"},
        {"length 32768 skips 4 bytes",
         {Frame(kPing, 32768) + whole},
         {kPing},
         0,
         "Max Packet Size Over"},
        {"read ends in the first marker byte",
         {garbage + marker1, markerRest},
         {kPing},
         0,
         nullptr},
        {"read ends in both marker bytes",
         {garbage + Bytes{0xAA, 0x55}, Bytes(whole.begin() + 2, whole.end())},
         {kPing},
         0,
         nullptr},
        {"garbage only is thrown away", {garbage}, {}, 0, "Finish Searh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sunk_().clear();
        sock.RawRing().Clear();
        Arrive(c.reads);
        ASSERT_EQ(Sunk_().size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(Sunk_()[i].bytes, c.expected[i]);
            EXPECT_EQ(Sunk_()[i].fromBundle, 0);
        }
        EXPECT_EQ(sock.RawRing().GetValidCount(), c.ringAfter);
        if (c.logText) {
            EXPECT_TRUE(LogHas(c.logText));
        }
    }
}

// What a read or a broken frame writes: the log line, and where the connection says so, the
// same text on the debugger channel.
TEST_F(CLSockTest, ReadAndFramingMessagesInTheLogAndOnTheDebugger) {
    struct Case {
        const char* name;
        Bytes read;              // empty: the read fails with recvError
        int recvError;           // 0: none
        const char* logPattern;  // a regular expression one log line matches, or null
        const char* debugText;   // a debugger line holds this, or null
        const char* absentText;  // no log line holds this, or null
        bool emptyRead = false;  // the read gives 0 bytes (the peer closed) without an error
    };
    const Case cases[] = {
        {"nothing waiting", {}, 0, nullptr, nullptr, "WSARecv"},
        {"a read error",
         {},
         10054,
         "WSARecv 실패 Error No\\.10054",
         "WSARecv 실패 Error No.10054",
         nullptr},
        {"a read of six bytes", Bytes{1, 2, 3, 4, 5, 6}, 0,
         ">>>>> \\[Warning\\]\\[[0-9]+\\.[0-9]+ / [0-9]+:[0-9]+:[0-9]+\\] Recv\\(6\\) <= "
         "MinLen\\(6\\)",
         nullptr, nullptr},
        {"too few bytes to cut", Bytes{1, 2, 3, 4}, 0,
         "\\]PullOutCore\\(\\) Critical Error!!! nVaildLength = 4",
         ">>>>> PullOutCore() Critical Error!!! nVaildLength = 4", nullptr},
        {"a frame's start behind one byte of garbage",
         Bytes{0x01, 0xAA, 0x55, 0x0A, 0x00, 1, 2, 3, 4}, 0,
         "a Part of Packet Data, PatketTLength\\(10\\) > len\\(3\\)", nullptr, nullptr},
        {"a marker and its length behind two bytes of garbage",
         Bytes{0x01, 0x02, 0xAA, 0x55, 0x0A, 0x00}, 0,
         "a Part of Packet Data, PatketTLength\\(10\\) > len\\(0\\)", nullptr, nullptr},
        {"garbage only", Bytes{1, 2, 3, 4, 5, 6, 7, 8}, 0, "Finish Searh! Throw out Data!",
         ">>>>> Finish Searh! Throw out Data! i+2(9) >= nVaildLength(8), HeadIncrease(8)", nullptr},
        {"a read of nothing without an error", {}, 0, nullptr, nullptr, "WSARecv", true},
        {"a frame's end not yet read, behind garbage",
         Bytes{1, 2, 3, 0xAA, 0x55, 0x04, 0x00, 7, 0, 50, 0, 0}, 0,
         "Packet Size > Vaild Data Size, \\(ePos \\+ 2\\)\\(13\\) != len\\(12\\)",
         ">>>>> Packet Size > Vaild Data Size, (ePos + 2)(13) != len(12)", nullptr},
        {"only the first end byte right", Frame(kPing, -1, 0x55, 0x00), 0,
         "^End Pos:14\\[ 55,0 \\] $", nullptr, nullptr},
        {"seven bytes", Bytes{1, 2, 3, 4, 5, 6, 7}, 0, nullptr, nullptr, "MinLen"},
        {"length 0", Frame({}, 0) + Frame(kPing), 0, ">>>>> packet length == 0",
         ">>>>> packet length == 0", nullptr},
        {"length 32768", Frame(kPing, 32768) + Frame(kPing), 0,
         "Max Packet Size Over, Packet Size\\(32768\\) > MaxSize\\(32768\\)",
         ">>>>> Max Packet Size Over, Packet Size(32768) > MaxSize(32768)", nullptr},
        {"end marker wrong", Frame(kPing, -1, 0x12, 0x34), 0, "^End Pos:14\\[ 12,34 \\] $",
         "End Pos:14[ 12,34 ]", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = log.Lines().size();
        platform::base::ClearDebugOutput();
        sock.Close();
        ASSERT_TRUE(sock.Connect("127.0.0.1", 4000));
        if (c.recvError)
            transport.wire().recvError = c.recvError;
        if (!c.read.empty() || c.emptyRead)
            transport.wire().Feed(c.read);
        sock.PollNetworkEvents();
        if (c.logPattern) {
            const std::regex re(c.logPattern);
            bool found = false;
            const auto lines = log.Lines();
            for (size_t i = before; i < lines.size(); ++i)
                found = found || std::regex_search(lines[i], re);
            EXPECT_TRUE(found) << c.logPattern;
        }
        if (c.debugText) {
            bool found = false;
            for (const auto& l : platform::base::DebugOutputLines())
                found = found || l.find(c.debugText) != std::string::npos;
            EXPECT_TRUE(found) << c.debugText;
        }
        if (c.absentText) {
            const auto lines = log.Lines();
            for (size_t i = before; i < lines.size(); ++i)
                EXPECT_EQ(lines[i].find(c.absentText), std::string::npos) << lines[i];
        }
    }
    SetLastPacketError(0);
}

TEST_F(CLSockTest, LengthZeroSkipsFourBytesThenNextFrameFollows) {
    Arrive({Frame({}, 0) + Frame(kPing)});
    ASSERT_EQ(Sunk_().size(), 1u);
    EXPECT_EQ(Sunk_()[0].bytes, kPing);
}

TEST_F(CLSockTest, WrongEndMarkerAtZeroAdvancesThreeAndDumpsOnce) {
    const Bytes bad = Frame(kPing, -1, 0x00, 0x00);
    transport.wire().Feed(bad);
    sock.RecvData();
    const int before = sock.RawRing().GetValidCount();
    EXPECT_EQ(sock.PullOutCore(), kFramingErrorStep);
    EXPECT_EQ(sock.RawRing().GetValidCount(), before - 3);
    EXPECT_EQ(Dumps(), 1);
    EXPECT_EQ(LastPacketError(), 3);
    EXPECT_TRUE(LogHas("Not Find End-Pos"));
    EXPECT_TRUE(LogHas(">>>>>CCircularBuffer::HeadIncrease(3)"));
    // The connection stays up and a following good frame still arrives.
    Arrive({Frame(kPong)});
    sock.PollNetworkEvents();
    ASSERT_FALSE(Sunk_().empty());
    EXPECT_EQ(Sunk_().back().bytes, kPong);
    SetLastPacketError(0);
}

TEST_F(CLSockTest, WrongEndMarkerBehindGarbageDropsTheGarbageThenTheMarker) {
    const Bytes bad = Frame(kPing, -1, 0x00, 0x00);
    transport.wire().Feed(Bytes{0x01, 0x02} + bad);
    sock.RecvData();
    const int before = sock.RawRing().GetValidCount();
    // Reported where it is first met, behind the garbage: only the garbage goes.
    EXPECT_EQ(sock.PullOutCore(), kFramingErrorStep);
    EXPECT_EQ(sock.RawRing().GetValidCount(), before - 2);
    EXPECT_EQ(Dumps(), 1);
    EXPECT_EQ(LastPacketError(), 3);
    EXPECT_EQ(LogCount("Not Find End-Pos"), 1);
    // Then at the window's start: the marker and the length's first byte go.
    EXPECT_EQ(sock.PullOutCore(), kFramingErrorStep);
    EXPECT_EQ(sock.RawRing().GetValidCount(), before - 5);
    EXPECT_EQ(Dumps(), 2);
    EXPECT_EQ(LogCount("Not Find End-Pos"), 2);
    SetLastPacketError(0);
}

TEST_F(CLSockTest, ADumpHoldsAtMostTheFirstBytesOfABrokenFrame) {
    Arrive({Frame(Packet(1, 60, Filled(1000)), -1, 0x00, 0x00)});
    std::ifstream f(log.Dir() / "log2.txt");
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string dump = ss.str();
    ASSERT_NE(dump.find("EndPos Code:3c Size:1000"), std::string::npos) << dump;
    // Each dumped byte is "%02x ": 256 of them, not the frame's 1,026.
    const size_t bytesAt = dump.find(" \n", dump.find("EndPos Code")) + 2;
    EXPECT_EQ(dump.size() - bytesAt, 3u * kFramingDumpMaxBytes);
    SetLastPacketError(0);
}

TEST_F(CLSockTest, ACutPacketWaitsInThePacketRingUntilThePollTakesIt) {
    transport.wire().Feed(Frame(kPing) + Frame(kPong));
    sock.RecvData();
    ASSERT_EQ(sock.PullOutCore(), 1);
    EXPECT_EQ(sock.PacketRing().GetValidCount(), static_cast<int>(kPing.size()));
    EXPECT_EQ(sock.RawRing().GetValidCount(), static_cast<int>(Frame(kPong).size()));
    // The next cut replaces it: the ring holds one packet.
    ASSERT_EQ(sock.PullOutCore(), 1);
    Bytes held(kPong.size());
    sock.PacketRing().PeekData(held.data(), static_cast<int>(held.size()));
    EXPECT_EQ(sock.PacketRing().GetValidCount(), static_cast<int>(kPong.size()));
    EXPECT_EQ(held, kPong);
    EXPECT_TRUE(Sunk_().empty());
}

// Hostile streams: every bad marker of a read is handled in the poll that read it, and the
// framing dump stops growing after a few errors of a connection.
TEST_F(CLSockTest, TenThousandBadMarkersInOneReadCostOnePoll) {
    Bytes read;
    for (int k = 0; k < 10000; ++k)
        read = read + Bytes{0xAA, 0x55, 0x00, 0x00};  // marker with length 0
    read = read + Frame(kPing);
    ASSERT_LE(read.size(), static_cast<size_t>(kScanBufferSize));
    Arrive({read});
    ASSERT_EQ(Sunk_().size(), 1u);
    EXPECT_EQ(Sunk_()[0].bytes, kPing);
    EXPECT_EQ(sock.RawRing().GetValidCount(), 0);
    // Four lines logged, then one saying the rest are only counted.
    int logged = 0;
    for (const auto& l : log.Lines())
        logged += l.find("packet length == 0") != std::string::npos;
    EXPECT_EQ(logged, kFramingErrorsLogged);
    EXPECT_TRUE(LogHas("counted, not logged"));
}

TEST_F(CLSockTest, FramingDumpsAreCappedPerConnectionThenCounted) {
    const Bytes badEnd = Frame(Packet(1, 50), -1, 0x00, 0x00);  // 12 bytes, no end marker
    // Every bad frame but the first is met behind the 9 bytes its predecessor left and reported
    // there as well as at its own start: 3,999 errors, four of them logged.
    Bytes read;
    for (int k = 0; k < 2000; ++k)
        read = read + badEnd;
    Arrive({read + Frame(kPong)});
    ASSERT_EQ(Sunk_().size(), 1u);
    EXPECT_EQ(Sunk_()[0].bytes, kPong);
    EXPECT_EQ(Dumps(), kFramingErrorsLogged);
    sock.Close();
    EXPECT_TRUE(LogHas("framing errors not logged on this connection: 3995"));
    std::ifstream f(log.Dir() / "log2.txt");
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_NE(ss.str().find("framing errors not dumped: 3995"), std::string::npos);
    EXPECT_LT(ss.str().size(), 4096u);
    SetLastPacketError(0);
}

TEST_F(CLSockTest, FrameNeverReadPastTheScanWindow) {
    // More than one window of garbage, then a frame: every byte is scanned within its window
    // and the frame is found on a later poll.
    Bytes junk = Filled(kScanBufferSize + 100, 0x33);
    junk.back() = 0xAA;  // a possible marker half at the very end of the data
    for (size_t at = 0; at < junk.size(); at += 30000)
        sock.RawRing().PutData(junk.data() + at,
                               static_cast<int>(std::min<size_t>(30000, junk.size() - at)));
    Bytes frame = Frame(kPing);
    sock.RawRing().PutData(frame.data() + 1,
                           static_cast<int>(frame.size() - 1));  // 0xAA came above
    for (int i = 0; i < 4 && Sunk_().empty(); ++i)
        sock.PollNetworkEvents();
    ASSERT_EQ(Sunk_().size(), 1u);
    EXPECT_EQ(Sunk_()[0].bytes, kPing);
}

TEST_F(CLSockTest, FrameCutByTheWindowIsTakenWhole) {
    // A frame that starts late in the window and runs past it is moved to the front and cut.
    Bytes big = Packet(1, 60, Filled(30000));
    Bytes data = Filled(20000, 0x00) + Frame(big);
    sock.RawRing().PutData(data.data(), static_cast<int>(data.size()));
    sock.PollNetworkEvents();
    ASSERT_EQ(Sunk_().size(), 1u);
    EXPECT_EQ(Sunk_()[0].bytes, big);
}

TEST_F(CLSockTest, FramesAcrossTheRingsWrapAreCutWhole) {
    // More than the ring holds in all, in reads of uneven sizes: frames are cut in place where
    // the ring holds them in one piece and copied out where they straddle its end.
    std::vector<Bytes> sent;
    Bytes wire;
    for (int k = 0; wire.size() < 3 * static_cast<size_t>(kDefaultBufferSize); ++k) {
        sent.push_back(Packet(static_cast<uint16_t>(k), 60,
                              Filled(100 + (k * 977) % 5000, static_cast<uint8_t>(k))));
        const Bytes frame = Frame(sent.back());
        wire.insert(wire.end(), frame.begin(), frame.end());
    }
    std::vector<Bytes> chunks;
    for (size_t at = 0, k = 0; at < wire.size(); ++k) {
        const size_t n = std::min(wire.size() - at, 7000 + (k * 1313) % 20000);
        chunks.emplace_back(wire.begin() + static_cast<std::ptrdiff_t>(at),
                            wire.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    Arrive(chunks);
    ASSERT_EQ(Sunk_().size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(Sunk_()[i].bytes, sent[i]) << "frame " << i;
}

TEST_F(CLSockTest, BundleTable) {
    struct Case {
        const char* name;
        Bytes bundle;
        std::vector<Bytes> expected;
        const char* logText;
        const char* noLogText;
    };
    const Bytes a = Packet(1, 40, Bytes{1, 2, 3});
    const Bytes b = Packet(2, 41, Bytes{4});
    const Bytes quiet136 = Packet(3, 136), quiet5456 = Packet(3, 5456), quiet8706 = Packet(3, 8706);
    const Bytes loud = Packet(3, 77);
    Bytes big = Packet(9, 42, Filled(32754, 0x44));  // 32,760 bytes: output capacity over 32,768
    const Case cases[] = {
        {"count larger than the packets", Bundle(3, a + b), {a, b}, nullptr, nullptr},
        {"count smaller than the packets", Bundle(1, a + b), {a}, nullptr, nullptr},
        {"quiet size-0 opcodes",
         Bundle(3, quiet136 + quiet5456 + quiet8706),
         {quiet136, quiet5456, quiet8706},
         nullptr,
         "패킷 사이즈 에러"},
        {"other size-0 opcode logs and dispatches",
         Bundle(1, loud),
         {loud},
         "패킷 사이즈 에러",
         nullptr},
        {"packet running past the output ends the loop",
         Bundle(2, a + Bytes(b.begin(), b.end() - 1)),
         {a},
         "t_len",
         nullptr},
        {"output of 32,768 bytes and more", Bundle(1, big), {big}, "과도한 패킷", nullptr},
        {"uncompressed length 0", Bundle(1, a, 0), {}, "o_len", nullptr},
        {"claimed length beyond the inflated bytes", Bundle(5, a, 200), {a}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sunk_().clear();
        std::filesystem::remove(log.Dir() / "test.log");
        sock.DispatchPacket(static_cast<int>(c.bundle.size()), c.bundle.data());
        ASSERT_EQ(Sunk_().size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(Sunk_()[i].bytes, c.expected[i]);
            EXPECT_EQ(Sunk_()[i].fromBundle, 1);
        }
        if (c.logText) {
            EXPECT_TRUE(LogHas(c.logText));
        }
        if (c.noLogText) {
            EXPECT_FALSE(LogHas(c.noLogText));
        }
    }
}

TEST_F(CLSockTest, BundleWhoseOutputRunsUpToTenBytesPastItsLengthKeepsTheLastPacket) {
    // Count 1, compressed 9 bytes, O 7: the one packet inflates to 8 bytes.
    const Bytes bundle{0x01, 0x00, 0xC0, 0x00, 0x0D, 0x00, 0x09, 0x00, 0x07, 0x00,
                       0x07, 0x00, 0x00, 0x05, 0x00, 0x02, 0x00, 0x61, 0x62};
    sock.DispatchPacket(static_cast<int>(bundle.size()), bundle.data());
    ASSERT_EQ(Sunk_().size(), 1u);
    EXPECT_EQ(Sunk_()[0].bytes, (Bytes{0x00, 0x00, 0x05, 0x00, 0x02, 0x00, 0x61, 0x62}));
    // Ten bytes past O is still inside the output; eleven is not.
    const Bytes inner = Packet(1, 40, Filled(10));
    for (int shortBy : {10, 11}) {
        SCOPED_TRACE(shortBy);
        Sunk_().clear();
        const Bytes b = Bundle(1, inner, static_cast<int>(inner.size()) - shortBy);
        sock.DispatchPacket(static_cast<int>(b.size()), b.data());
        EXPECT_EQ(Sunk_().size(), shortBy <= 10 ? 1u : 0u);
    }
}

// The packets of a bundle are those that start before its stated length O. The inflation may
// write up to 10 bytes past O; a packet starting there is not dispatched, while one that starts
// before O and ends past it is whole.
TEST_F(CLSockTest, BundlesDispatchOnlyThePacketsThatStartBeforeTheirLength) {
    const Bytes a = Packet(1, 40, Bytes{1, 2, 3});  // bytes 0..8
    const Bytes b = Packet(2, 41, Bytes{4});        // 9..15
    const Bytes c = Packet(3, 42);                  // 16..21
    const Bytes inner = a + b + c;
    struct Case {
        int olen;
        int16_t count;
        std::vector<Bytes> expected;
    };
    const Case cases[] = {
        {22, 3, {a, b, c}},  // the whole run
        {17, 3, {a, b, c}},  // c starts at 16, before O
        {16, 3, {a, b}},     // c starts at O: hidden, though inflated
        {13, 3, {a, b}},     // b runs past O and is still whole
        {12, 3, {a, b}},     // the shortest O the inflation accepts (22 bytes into O + 10)
        {11, 3, {}},         // 22 bytes do not fit into O + 10 = 21: nothing inflates
        {22, 2, {a, b}},     // the count still ends the loop first
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.olen);
        SCOPED_TRACE(k.count);
        Sunk_().clear();
        const Bytes bundle = Bundle(k.count, inner, k.olen);
        sock.DispatchPacket(static_cast<int>(bundle.size()), bundle.data());
        ASSERT_EQ(Sunk_().size(), k.expected.size());
        for (size_t i = 0; i < k.expected.size(); ++i)
            EXPECT_EQ(Sunk_()[i].bytes, k.expected[i]);
    }
}

TEST_F(CLSockTest, BundleThroughTheWireAndStalePacketBytesAreZero) {
    const Bytes longer = Packet(1, 40, Filled(50, 0x77));
    const Bytes shorter = Packet(2, 41, Bytes{5});
    std::vector<Bytes> seen;
    // The sink sees the bytes after each packet: they must not be left over from the last one.
    static std::vector<uint8_t> tail;
    sock.SetPacketSink(
        +[](void*, const uint8_t* p, int n) {
            Sunk_().push_back({Bytes(p, p + n), 1});
            tail.assign(p + n, p + n + 64);
        },
        nullptr);
    // Inside one bundle, and as two frames of their own (a different staging buffer).
    const std::vector<std::vector<Bytes>> arrivals = {{Frame(Bundle(2, longer + shorter))},
                                                      {Frame(longer), Frame(shorter)}};
    for (const std::vector<Bytes>& frames : arrivals) {
        Sunk_().clear();
        Arrive(frames);
        ASSERT_EQ(Sunk_().size(), 2u);
        EXPECT_EQ(Sunk_()[1].bytes, shorter);
        EXPECT_EQ(tail, Bytes(64, 0));
    }
}

TEST_F(CLSockTest, BundleWithCorruptDataDispatchesNothing) {
    Bytes bundle = Bundle(2, Packet(1, 40, Bytes{1, 2}) + Packet(2, 41));
    for (size_t i = 10; i < bundle.size(); ++i)
        bundle[i] = 0xFF;
    sock.DispatchPacket(static_cast<int>(bundle.size()), bundle.data());
    EXPECT_TRUE(Sunk_().empty());
    // Compressed length larger than the packet.
    Bytes shortBundle(bundle.begin(), bundle.begin() + 12);
    sock.DispatchPacket(static_cast<int>(shortBundle.size()), shortBundle.data());
    EXPECT_TRUE(Sunk_().empty());
}

TEST_F(CLSockTest, SendFramesThePacket) {
    const Bytes p = Packet(5, 300, Bytes{1, 2, 3});
    EXPECT_TRUE(sock.SendPacket(p.data(), static_cast<int>(p.size())));
    EXPECT_EQ(transport.wire().sent, Frame(p));
}

TEST_F(CLSockTest, SendRefusesLengthsTheFrameCannotHold) {
    std::vector<uint8_t> big(kMaxSendLength + 1, 0);
    EXPECT_FALSE(sock.SendPacket(big.data(), kMaxSendLength + 1));
    EXPECT_FALSE(sock.SendPacket(big.data(), 3));
    EXPECT_TRUE(transport.wire().sent.empty());
    EXPECT_TRUE(sock.SendPacket(big.data(), kMaxSendLength));
    EXPECT_EQ(transport.wire().sent.size(), static_cast<size_t>(kSendBufferSize));
}

TEST_F(CLSockTest, NpcTalkGate) {
    const Bytes talk = Packet(0, GameOpcode::kNpcTalk, Bytes{1});
    EXPECT_TRUE(sock.SendPacket(talk.data(), 7));
    EXPECT_TRUE(sock.TalkPending());
    EXPECT_FALSE(sock.SendPacket(talk.data(), 7));  // second request before the reply
    EXPECT_EQ(transport.wire().sent.size(), 13u);
    sock.ClearTalkPending();
    EXPECT_TRUE(sock.SendPacket(talk.data(), 7));
    EXPECT_EQ(transport.wire().sent.size(), 26u);
}

TEST_F(CLSockTest, NpcTalkFlagOnlyAfterASendAndClearedByClose) {
    const Bytes talk = Packet(0, GameOpcode::kNpcTalk, Bytes{1});
    CLSock offline;
    EXPECT_FALSE(offline.SendPacket(talk.data(), 7));
    EXPECT_FALSE(offline.TalkPending());  // nothing went out, so nothing waits for a reply

    transport.wire().sendBudget = 0;  // the send fails
    EXPECT_FALSE(sock.SendPacket(talk.data(), 7));
    EXPECT_FALSE(sock.TalkPending());
    transport.wire().sendBudget = -1;

    EXPECT_TRUE(sock.SendPacket(talk.data(), 7));
    transport.wire().Raise(NetEvent::kClose, 0);
    sock.PollNetworkEvents();
    EXPECT_FALSE(sock.TalkPending());

    EXPECT_TRUE(sock.SendPacket(talk.data(), 7));
    sock.Close();
    EXPECT_FALSE(sock.TalkPending());
}

TEST_F(CLSockTest, SendBeforeConnectSendsNothingAndOpensNoDialog) {
    CLSock fresh;
    const Bytes p = Packet(0, 300);
    EXPECT_FALSE(fresh.SendPacket(p.data(), 6));
    EXPECT_EQ(fresh.PollNetworkEvents(), -1);
    EXPECT_TRUE(hooks.calls.empty());
}

TEST_F(CLSockTest, DisconnectReasons) {
    struct Case {
        uint32_t bits;
        int error;
        bool quit;
        const char* dialog;  // null: none
        bool socketKept;
        std::string logged;  // the log says why, quit or not
    };
    const std::string closed = "Game connection closed by the server (error ";
    const std::string reset = std::to_string(NetError::kConnReset) + ")";
    const std::string readError =
        "Game connection read error " + std::to_string(NetError::kConnAborted);
    const Case cases[] = {
        {NetEvent::kClose, NetError::kConnReset, false, "InterExit 1", false,
         closed + reset},
        {NetEvent::kClose, 0, false, "InterExit 2", true, closed + "0)"},
        {NetEvent::kRead, NetError::kConnAborted, false, "InterExit 3", true, readError},
        {NetEvent::kClose, NetError::kConnReset, true, nullptr, false, closed + reset},
        {NetEvent::kClose, 0, true, nullptr, true, closed + "0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        const int before = LogCount(c.logged);
        CLSock s;
        ASSERT_TRUE(s.Connect("127.0.0.1", 1));
        hooks.calls.clear();
        hooks.quitRequested = c.quit;
        transport.wire().Raise(c.bits, c.error);
        EXPECT_EQ(s.PollNetworkEvents(), 0);
        if (c.dialog) {
            EXPECT_EQ(hooks.calls, std::vector<std::string>{c.dialog});
        } else
            EXPECT_TRUE(hooks.calls.empty());
        EXPECT_EQ(s.PollNetworkEvents(), c.socketKept ? 0 : -1);
        // Once, though a close stays reported on every poll.
        EXPECT_EQ(LogCount(c.logged), before + 1);
    }
}

TEST_F(CLSockTest, APacketFileIsReadBackIntoAFullRecordOrABoxSaysItIsMissing) {
    const auto path = log.Dir() / "captured.bin";
    {
        std::ofstream f(path, std::ios::binary);
        const Bytes captured{7, 0, 0x32, 0, 2, 0, 1, 2};
        f.write(reinterpret_cast<const char*>(captured.data()),
                static_cast<std::streamsize>(captured.size()));
    }
    platform::base::ClearRecordedMessageBoxes();
    std::unique_ptr<uint8_t[]> p = LoadPacketFile(path.string().c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p.get(), p.get() + 8), (Bytes{7, 0, 0x32, 0, 2, 0, 1, 2}));
    EXPECT_TRUE(
        std::all_of(p.get() + 8, p.get() + kGamePacketSize, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(platform::base::RecordedMessageBoxes().empty());
    std::filesystem::remove(path);

    EXPECT_EQ(LoadPacketFile(path.string().c_str()), nullptr);
    const auto boxes = platform::base::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't find file");
    platform::base::ClearRecordedMessageBoxes();
}

TEST(CCircularBufferTest, WrapsAndPeeks) {
    CCircularBuffer r(8);
    const uint8_t a[] = {1, 2, 3, 4, 5};
    r.PutData(a, 5);
    EXPECT_TRUE(r.HeadIncrease(4));
    r.PutData(a, 5);  // wraps
    EXPECT_EQ(r.GetValidCount(), 6);
    uint8_t out[8] = {};
    r.PeekData(out, 6);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{5, 1, 2, 3, 4, 5}));
    EXPECT_EQ(r.GetData(out), 6);
    EXPECT_EQ(r.GetValidCount(), 0);
    // A put larger than the room keeps only what fits; nothing is overwritten.
    const uint8_t many[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    r.PutData(many, 10);
    EXPECT_EQ(r.GetValidCount(), 7);
}

TEST(CCircularBufferTest, ContiguousDataOnlyForStoredBytesThatDoNotWrap) {
    CCircularBuffer r(8);
    const uint8_t a[] = {1, 2, 3, 4, 5};
    r.PutData(a, 5);
    const uint8_t* at = r.ContiguousData(5);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(Bytes(at, at + 5), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(r.ContiguousData(6), nullptr);  // more than is stored
    EXPECT_EQ(r.ContiguousData(0), nullptr);
    r.HeadIncrease(4);
    r.PutData(a, 5);  // head 4, the bytes 5 | 1 2 3 | 4 5 wrap at 8
    ASSERT_NE(r.ContiguousData(4), nullptr);
    EXPECT_EQ(Bytes(r.ContiguousData(4), r.ContiguousData(4) + 4), (Bytes{5, 1, 2, 3}));
    EXPECT_EQ(r.ContiguousData(5), nullptr);  // would run past the end of the storage
}

}  // namespace
