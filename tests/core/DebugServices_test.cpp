/*
 * Exercises the debug layer: masked message channels, the tracking allocator, the assert and error
 * boxes, and the engine's file wrapper. Channel output is caught by RecordingChannel or read from
 * the captured debug output, and dialogs are answered by handlers the tests install. The channel
 * set from DebugChannels, the allocation statistics, the last system error and the handlers
 * outlive a single test. The tests therefore compare with a starting snapshot or put the shared
 * state back when they finish.
 */
#include "core/DebugServices.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/DebugOutput.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Process.h"
#include "platform/gfx/Types.h"
#include "platform/window/HeadlessWindow.h"
#include "platform/window/Window.h"

using namespace rozu;
namespace pb = platform::base;

namespace {

// Keeps a copy of each message, so the texts stay readable whatever happens to the sender's
// buffer. Setting openResult to false makes Open fail, which gives the tests a channel that cannot
// be opened.
struct RecordingChannel : cDebugMessageChannel {
    std::vector<std::string> texts;
    bool openResult = true;
    bool Open() override { return openResult; }
    bool Write(const char* text) override {
        texts.emplace_back(text);
        return true;
    }
};

}  // namespace

TEST(DebugServices, ChannelMasksDecideWhoHears) {
    DebugChannelSet set;
    pb::ClearDebugOutput();
    DebugMessagePrintf(set, 0u, "masked %d", 1);
    EXPECT_TRUE(pb::DebugOutputLines().empty());  // mask 0 reaches no channel
    DebugMessagePrintf(set, "hello %d", 2);
    ASSERT_EQ(pb::DebugOutputLines().size(), 1u);
    EXPECT_EQ(pb::DebugOutputLines()[0], "hello 2");

    RecordingChannel rec;
    rec.filterMask = 0x4;
    EXPECT_TRUE(set.AddChannel(3, &rec));
    RecordingChannel other;
    EXPECT_FALSE(set.AddChannel(3, &other));  // occupied slot keeps the old channel
    EXPECT_EQ(set.Channel(3), &rec);
    DebugMessagePrintf(set, 0x4u, "before open");
    EXPECT_TRUE(rec.texts.empty());
    EXPECT_TRUE(set.OpenChannel(3));
    EXPECT_TRUE(set.OpenChannel(3));  // already open: still true
    // One shared bit is enough: 0x6 & 0x4 is 0x4, so rec hears this message, while 0x1 & 0x4 is 0
    // and the next one passes it by.
    DebugMessagePrintf(set, 0x6u, "both");
    DebugMessagePrintf(set, 0x1u, "default only");
    EXPECT_EQ(rec.texts, std::vector<std::string>{"both"});
    // The text alone is kDebugMessageBufferSize characters long, which leaves no room for the
    // terminating zero.
    std::string big(kDebugMessageBufferSize, 'x');
    DebugMessagePrintf(set, 0x4u, "%s", big.c_str());  // too long: dropped entirely
    EXPECT_EQ(rec.texts.size(), 1u);
    set.RemoveChannel(3);
    EXPECT_EQ(set.ActiveMask(), 1u);

    RecordingChannel failing;
    failing.openResult = false;
    set.AddChannel(5, &failing);
    EXPECT_FALSE(set.OpenChannel(5));
    EXPECT_FALSE(set.OpenChannel(7));  // empty slot
}

TEST(DebugServices, TrackingAllocatorHeaderAndStatistics) {
    AllocationStatistics before = GetAllocationStatistics();
    EXPECT_EQ(DebugAlignedAlloc(0, 32, "f.cpp", 1), nullptr);
    EXPECT_EQ(GetAllocationStatistics().allocations, before.allocations);

    void* a = DebugAlignedAlloc(10, 32, "pool.cpp", 77);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 32, 0u);
    TrackingHeaderInfo h = ReadTrackingHeader(a);
    // The total covers more than the request: 10 bytes + 32 of alignment + 216 of bookkeeping =
    // 258. The second block below fits the same sum, 100 + 0 + 216 = 316.
    EXPECT_EQ(h.total, 258u);
    EXPECT_EQ(h.size, 10u);
    EXPECT_EQ(h.file, "pool.cpp");
    EXPECT_EQ(h.line, 77);
    EXPECT_LE(h.distance, 32u);
    // Held by reference, not copied, so the same s shows the new figures after the frees below.
    const auto& s = GetAllocationStatistics();
    EXPECT_EQ(s.allocations, before.allocations + 1);
    EXPECT_EQ(s.usedByClient, before.usedByClient + 10);
    EXPECT_EQ(s.usedWithDebugInfo, before.usedWithDebugInfo + 258);
    EXPECT_EQ(s.required, before.required + 46);
    const auto* bytes = static_cast<const uint8_t*>(a);
    EXPECT_EQ(bytes[-1], 0xAB);  // the header ends in its guard bytes
    // The 32 bytes right behind the 10 requested ones carry the trailing guard pattern, so a write
    // past the end would change it.
    for (int i = 10; i < 10 + 32; ++i) EXPECT_EQ(bytes[i], 0xEF) << i;

    void* b = DebugAlignedAlloc(100, 0, nullptr, 0);
    EXPECT_EQ(ReadTrackingHeader(b).file, "unknown");
    std::memset(a, 0x01, 10);
    // Ten bytes of 1 add up to 10; the guard bytes behind them are not part of the sum.
    EXPECT_EQ(ChecksumBlock(a), 10);
    DebugFree(a);  // an older block first: the list stays linked
    WalkAllocations();
    DebugFree(b);
    EXPECT_EQ(s.usedByClient, before.usedByClient);
    EXPECT_EQ(s.usedWithDebugInfo, before.usedWithDebugInfo);
    EXPECT_EQ(s.deallocations, before.deallocations + 2);
    EXPECT_EQ(s.required, before.required);
    // The peaks must reach at least the level with both blocks live, 10 + 100 = 110 client bytes.
    // An earlier, higher peak would remain, hence the inequality.
    EXPECT_GE(s.maxUsedWithDebugInfo, before.usedWithDebugInfo + 258 + 316);
    EXPECT_GE(s.maxUsedByClient, before.usedByClient + 110);
}

TEST(DebugServices, ErrorDialogAnswers) {
    // The first answer goes to the assert box, the second to the question that follows Abort.
    // Retry gives 1, Ignore 0, and Abort then Yes 2.
    struct Case {
        int first, second, expected;
    } cases[] = {{pb::IDRETRY, 0, 1}, {pb::IDIGNORE, 0, 0}, {pb::IDABORT, pb::IDYES, 2}};
    for (const auto& c : cases) {
        std::vector<pb::MessageBoxRequest> seen;
        int answers[2] = {c.first, c.second};
        pb::SetMessageBoxHandler([&](const pb::MessageBoxRequest& r) {
            seen.push_back(r);
            return answers[seen.size() - 1];
        });
        EXPECT_EQ(AssertBox("x > 0", "why", "a.cpp", 9), c.expected);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].caption, "ERROR NOTIFICATION...");
        EXPECT_NE(seen[0].text.find("Assert Failed!\n\nProgram : "), std::string::npos);
        EXPECT_NE(seen[0].text.find("Line : 9\nError: x > 0\nComment: why"), std::string::npos);
    }
    pb::SetMessageBoxHandler(nullptr);
}

// Abort, then No to debugging: the process ends at once with the code -1.
TEST(DebugServices, AbortWithoutDebuggingEndsTheProcess) {
    struct Exited {
        int code;
    };
    int answers[2] = {pb::IDABORT, pb::IDNO};
    int n = 0;
    pb::SetMessageBoxHandler([&](const pb::MessageBoxRequest&) { return answers[n++]; });
    // Throwing gets control out of AssertBox in place of ending the test process; the catch below
    // then picks up the exit code.
    pb::SetFatalExitHandler([](int code) { throw Exited{code}; });
    int code = 0;
    try {
        AssertBox("x", "y", "z.cpp", 1);
    } catch (const Exited& e) {
        code = e.code;
    }
    EXPECT_EQ(code, -1);
    EXPECT_EQ(n, 2);
    pb::SetFatalExitHandler(nullptr);
    pb::SetMessageBoxHandler(nullptr);
}

// The render error box names the code and says what it means; a code of 0 stands for the
// thread's last error, which is set back to the code shown. The text also goes to the clipboard.
TEST(DebugServices, DebugErrorBoxNamesTheCode) {
    namespace gfx = platform::gfx;
    struct Case {
        int32_t code, lastError;
        const char* name;
        const char* description;
    } cases[] = {
        {gfx::D3DERR_INVALIDCALL, 0, "D3DERR_INVALIDCALL", "The call is not valid"},
        {0, gfx::E_OUTOFMEMORY, "E_OUTOFMEMORY", "not enough memory"},
        {0x12345, 0, "Unknown", "n/a"},
    };
    // The clipboard is read through platform::window, so a headless main window is set up for the
    // loop and removed after it.
    platform::window::SetMainWindow(
        std::make_unique<platform::window::HeadlessWindow>(platform::window::MainQueue()));
    for (const auto& c : cases) {
        std::vector<pb::MessageBoxRequest> seen;
        pb::SetMessageBoxHandler([&](const pb::MessageBoxRequest& r) {
            seen.push_back(r);
            return pb::IDRETRY;
        });
        pb::SetLastSystemError(c.lastError);
        EXPECT_EQ(DebugErrorBox(c.code, "dev.cpp", 42), 1);
        ASSERT_EQ(seen.size(), 1u);
        const std::string& text = seen[0].text;
        EXPECT_EQ(text.rfind("Debug Error!\n\nProgram : ", 0), 0u) << text;
        EXPECT_NE(
            text.find("File : dev.cpp\nLine : 42\nError: " + std::string(c.name) + "\nComment: "),
            std::string::npos)
            << text;
        EXPECT_NE(text.find(c.description), std::string::npos) << text;
        // For 0x12345 the last error was 0 beforehand and must be 0x12345 now; for a code of 0 it
        // must still be E_OUTOFMEMORY.
        EXPECT_EQ(pb::LastSystemError(), c.code ? c.code : c.lastError);
        EXPECT_EQ(platform::window::GetClipboardText(), text);
    }
    pb::SetMessageBoxHandler(nullptr);
    pb::SetLastSystemError(0);
    platform::window::SetMainWindow(nullptr);
}

// The report goes through the channels with the caller's mask, line by line in its order.
TEST(DebugServices, MemoryStatisticsReportInOrder) {
    RecordingChannel rec;
    rec.filterMask = 0x8;
    ASSERT_TRUE(DebugChannels().AddChannel(9, &rec));
    ASSERT_TRUE(DebugChannels().OpenChannel(9));
    PrintMemoryStatistics(0x1);  // the default channel's bit only
    EXPECT_TRUE(rec.texts.empty());
    PrintMemoryStatistics(0x8);
    // The expected lines are built from the statistics after the report has run, so nothing may be
    // allocated through the tracker in between.
    const AllocationStatistics& s = GetAllocationStatistics();
    auto line = [](const char* name, int32_t v) {
        return std::string(name) + std::to_string(v) + "\n";
    };
    const std::vector<std::string> expected = {
        "\n*** Memory Use Statistics ***\n",
        line("Total Allocations: ", s.allocations),
        line("Total Deallocations: ", s.deallocations),
        line("Maximum memory used (including debug info): ", s.maxUsedWithDebugInfo),
        line("Maximum memory used by Client: ", s.maxUsedByClient),
        line("Maximum memory required: ", s.maxRequired),
        line("Current memory used (including debug info): ", s.usedWithDebugInfo),
        line("Current memory used by Client: ", s.usedByClient),
        line("Current memory required: ", s.required),
        "*** End Memory Use Statistics ***\n",
    };
    EXPECT_EQ(rec.texts, expected);
    DebugChannels().CloseChannel(9);
    // rec is a local object while the channel set outlives the test, so the slot has to be emptied
    // before rec goes away.
    DebugChannels().RemoveChannel(9);
}

// Each open mode by its number: the reading ones refuse a missing file, the writing and
// appending ones make it; an unknown number opens for update.
TEST(DebugServices, EngineFileModes) {
    const std::string path = ::testing::TempDir() + "engine_file_mode.bin";
    struct Case {
        int mode;
        bool opensMissing;
        bool appends;  // writes after what is there
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, false},
                 {3, true, true},   {4, true, true},  {9, false, false}};
    for (const auto& c : cases) {
        std::remove(path.c_str());
        EngineFile f;
        EXPECT_EQ(f.Open(path, c.mode), c.opensMissing) << c.mode;
        // In modes 0, 2 and 9 this follows a failed Open, so Close must accept a file that is not
        // open.
        f.Close();
        {
            EngineFile w;
            ASSERT_TRUE(w.Open(path, 1));
            ASSERT_TRUE(w.WriteInt(7));
        }
        ASSERT_TRUE(f.Open(path, c.mode)) << c.mode;
        EXPECT_EQ(f.WriteByte(1), c.mode != 0) << c.mode;  // "rb" only reads
        f.Close();
        ASSERT_TRUE(f.Open(path, 0));
        // Mode 1 empties the existing 4-byte file first, so the one byte written gives 1. The
        // appending modes give 4 + 1 = 5. Modes 2 and 9 overwrite the first byte and mode 0 writes
        // nothing, so the size stays 4.
        EXPECT_EQ(f.Size(), c.mode == 1 ? 1 : c.appends ? 5 : 4) << c.mode;
        f.Close();
    }
    std::remove(path.c_str());
}

TEST(DebugServices, EngineFileStrings) {
    std::string path = ::testing::TempDir() + "engine_file.bin";
    EngineFile f;
    ASSERT_TRUE(f.Open(path, 1));
    uint32_t count = 0;
    EXPECT_TRUE(f.WriteString("abc", &count));
    // A 4-byte count, the three letters and one more byte: 4 + 3 + 1 = 8. The int written next
    // brings the file to 12.
    EXPECT_EQ(count, 8u);
    EXPECT_TRUE(f.WriteInt(1000));  // a string count that runs past the end
    f.Close();
    ASSERT_TRUE(f.Open(path, 0));
    EXPECT_EQ(f.Size(), 12);
    std::string s;
    EXPECT_TRUE(f.ReadString(s));
    EXPECT_EQ(s, "abc");
    // The 1000 is taken as a count, but the file ends right behind it, so the read must fail.
    EXPECT_FALSE(f.ReadString(s));
    f.Close();
    std::remove(path.c_str());
}
