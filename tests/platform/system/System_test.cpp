#include "platform/system/System.h"
#include "platform/system/MemoryStatus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fakes/SanitizedHeap.h"

#if defined(__SANITIZE_ADDRESS__)
#define CLIENT_TEST_ADDRESS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CLIENT_TEST_ADDRESS_CHECKED 1
#endif
#endif
#if defined(CLIENT_TEST_ADDRESS_CHECKED)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace ps = platform::system;

namespace {

TEST(System, DirectXIsReportedAs9cWhichPassesTheRevisionCheck) {
    uint32_t version = 0, revision = 0;
    ASSERT_TRUE(ps::DirectXSetupGetVersion(&version, &revision));
    EXPECT_EQ(version, 0x00040009u);
    EXPECT_EQ(revision, 904u);
    EXPECT_GE(revision, 902u);  // the start-up warns below 902 (9.0b)
    EXPECT_NE(ps::SetWinNTHook(1), 0);
    EXPECT_NE(ps::SetWin98Hook(1), 0);
}

TEST(System, DriverVersionAndYearComeFromTheGlVersionText) {
    struct Case {
        const char* gl;
        uint32_t high, low;
        int year;
    };
    const Case cases[] = {
        {"4.5 (Compatibility Profile) Mesa 23.2.1", (23u << 16) | 2, 1u << 16, 2023},
        {"2.1 Mesa 10.5.2", (10u << 16) | 5, 2u << 16, 2010},
        {"4.6.0 NVIDIA 535.104.05", (535u << 16) | 104, 5u << 16, ps::kDefaultDriverYear},
        {"4.6.13587 Compatibility Profile Context 22.20.27.09", (22u << 16) | 20, (27u << 16) | 9,
         ps::kDefaultDriverYear},
        {"4.6 Mesa 99999999.1", (0xFFFFu << 16) | 1, 0, ps::kDefaultDriverYear},
        {"", 0, 0, ps::kDefaultDriverYear},
    };
    for (const Case& c : cases) {
        ps::DriverVersion d = ps::ParseDriverVersion(c.gl);
        EXPECT_EQ(d.high, c.high) << c.gl;
        EXPECT_EQ(d.low, c.low) << c.gl;
        EXPECT_EQ(d.year, c.year) << c.gl;
    }
}

TEST(System, VideoMemoryIsTheDriversAnswerElse64) {
    ps::GlDriverInfo gl;
    gl.available = true;
    gl.videoMemoryMB = 512;
    ps::SetGlDriverInfoForTests(&gl);
    EXPECT_EQ(ps::VideoMemoryMB(), 512);
    gl.videoMemoryMB = 0;
    ps::SetGlDriverInfoForTests(&gl);
    EXPECT_EQ(ps::VideoMemoryMB(), 64);
    ps::GlDriverInfo none;
    ps::SetGlDriverInfoForTests(&none);
    EXPECT_EQ(ps::VideoMemoryMB(), 64);
    EXPECT_EQ(ps::DisplayDriverVersion().year, ps::kDefaultDriverYear);
    ps::SetGlDriverInfoForTests(nullptr);
}

TEST(System, ProcFilesAreParsedByLineAndKey) {
    const char* cpuinfo =
        "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i5 CPU\n";
    EXPECT_EQ(ps::ParseCpuModel(cpuinfo), "Intel(R) Core(TM) i5 CPU");
    EXPECT_EQ(ps::ParseCpuModel("Processor\t: ARMv7 rev 4 (v7l)\n"), "ARMv7 rev 4 (v7l)");
    EXPECT_EQ(ps::ParseCpuModel("model name"), "Unknown processor");  // cut short
    const char* meminfo = "MemTotalHigh: 5 kB\nMemTotal:       16303412 kB\nSwapFree: 10";
    EXPECT_EQ(ps::ParseMemInfoKb(meminfo, "MemTotal"), 16303412u);
    EXPECT_EQ(ps::ParseMemInfoKb(meminfo, "SwapFree"), 10u);
    EXPECT_EQ(ps::ParseMemInfoKb(meminfo, "SwapTotal"), 0u);
}

TEST(System, DiagnosticsHoldEveryPropertyTheReportReadsWithItsType) {
    ps::MachineFacts f;
    f.osName = "Linux";
    f.osRelease = "6.1.0-13-amd64";
    f.osVersion = "#1 SMP";
    f.architecture = "x86_64";
    f.cpuModel = "Test CPU";
    f.memTotalKb = 2048;
    f.gl.available = true;
    f.gl.renderer = "llvmpipe";
    f.gl.version = "4.5 (Compatibility Profile) Mesa 23.2.1";
    f.displays = {ps::DisplayFacts{1280, 1024, 32, 60}};
    ps::DiagContainer root = ps::BuildDiagnostics(f);

    const ps::DiagContainer* sys = root.Child("DxDiag_SystemInfo");
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->properties.size(), 55u);
    EXPECT_EQ(sys->properties.front().name, "dwOSMajorVersion");
    EXPECT_EQ(sys->properties.back().name, "szTimeEnglish");
    EXPECT_EQ(sys->Find("dwOSMajorVersion")->number, 6);
    EXPECT_EQ(sys->Find("dwOSBuildNumber")->number, 0);
    EXPECT_EQ(sys->Find("ullPhysicalMemory")->type, ps::PropertyType::UInt64);
    EXPECT_EQ(sys->Find("ullPhysicalMemory")->text, "2097152");
    EXPECT_EQ(sys->Find("bDebug")->type, ps::PropertyType::Bool);
    EXPECT_EQ(sys->Find("nDShowDebugLevel")->type, ps::PropertyType::Int32);
    EXPECT_EQ(sys->Find("szDirectXVersionLetter")->text, "c");
    auto lines = ps::FormatReportLines(*sys);
    EXPECT_EQ(lines[0], "dwOSMajorVersion : 6");

    const ps::DiagContainer* displays = root.Child("DxDiag_DisplayDevices");
    ASSERT_NE(displays, nullptr);
    ASSERT_EQ(displays->children.size(), 1u);
    const ps::DiagContainer& d = displays->children[0];
    EXPECT_EQ(d.properties.size(), 72u);
    EXPECT_EQ(d.Find("iAdapter")->type, ps::PropertyType::UInt32);
    EXPECT_EQ(d.Find("lDriverSize")->type, ps::PropertyType::Int32);
    EXPECT_EQ(d.Find("dwWidth")->number, 1280);
    EXPECT_EQ(d.Find("szDriverVersion")->text, "23.2.1.0");
    // The year follows the second slash of the month/day/year date.
    const std::string& date = d.Find("szDriverDateEnglish")->text;
    size_t second = date.find('/', date.find('/') + 1);
    EXPECT_EQ(std::atoi(date.c_str() + second + 1), 2023);
}

}  // namespace

// A cleared block reads as zero throughout, whether its pages were given back or written, and
// the bytes just outside it keep their values.
TEST(System, ZeroBlockClearsExactlyTheBlock) {
    struct Case {
        size_t offset, bytes;  // inside a filled buffer
    };
    const Case cases[] = {{0, 100}, {13, 4096 * 3 + 5}, {7, (size_t(3) << 20) + 123},
                          {4096, size_t(2) << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<uint8_t> buffer(c.offset + c.bytes + 64, 0xA5);
        platform::system::ZeroBlock(buffer.data() + c.offset, c.bytes);
        size_t nonZero = 0;
        for (size_t i = 0; i < c.bytes; ++i)
            nonZero += buffer[c.offset + i] != 0;
        EXPECT_EQ(nonZero, 0u);
        if (c.offset > 0) {
            EXPECT_EQ(buffer[c.offset - 1], 0xA5);
        }
        EXPECT_EQ(buffer[c.offset + c.bytes], 0xA5);
        EXPECT_EQ(buffer.back(), 0xA5);
    }
}

#if defined(CLIENT_TEST_ADDRESS_CHECKED)
// Stores the only pointer to a new heap block in the mapped pages.
__attribute__((noinline)) void HideBlockIn(void* pages) {
    int* hidden = new int(7);
    std::memcpy(pages, &hidden, sizeof hidden);
    hidden = nullptr;
}
#endif

// A mapped block is fresh zero pages the caller may write throughout, of any size; under the
// address checker the rest of its last page reads as out of bounds, as past a heap block, and
// the leak checker does not look into it for pointers (what the tables' pages are for).
TEST(System, MappedBlockIsZeroWritableAndBounded) {
    const size_t sizes[] = {1, 4095, 4096, 4097, (size_t(3) << 20) + 5};
    for (size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<uint8_t*>(platform::system::MapBlock(bytes));
        ASSERT_NE(block, nullptr);
        size_t nonZero = 0;
        for (size_t i = 0; i < bytes; ++i)
            nonZero += block[i] != 0;
        EXPECT_EQ(nonZero, 0u);
        std::memset(block, 0x5A, bytes);
        EXPECT_EQ(block[bytes - 1], 0x5A);
#if defined(CLIENT_TEST_ADDRESS_CHECKED)
        EXPECT_EQ(__asan_region_is_poisoned(block, bytes), nullptr);
        EXPECT_TRUE(__asan_address_is_poisoned(block + bytes));
#endif
        platform::system::UnmapBlock(block, bytes);
    }
    EXPECT_EQ(platform::system::MapBlock(0), nullptr);
#if defined(CLIENT_TEST_ADDRESS_CHECKED)
    // A heap block whose only pointer lies in mapped pages reads as leaked (the pointer is
    // made in a frame of its own, gone by the time of the check).
    void* block = platform::system::MapBlock(64);
    ASSERT_NE(block, nullptr);
    HideBlockIn(block);
    EXPECT_NE(__lsan_do_recoverable_leak_check(), 0);
    int* hidden = nullptr;
    std::memcpy(&hidden, block, sizeof hidden);
    delete hidden;
    platform::system::UnmapBlock(block, 64);
#endif
}

// Blocks freed in the middle of the heap stay resident (only its top is given back by itself)
// until the heap is asked to give its free pages back (on the real heap only).
TEST(System, FreeHeapPagesGoBackWhenAsked) {
    if (fakes::kSanitizedHeap)
        GTEST_SKIP() << "a sanitizer's allocator holds freed blocks itself";
    constexpr size_t kBlock = 32 * 1024, kBlocks = 2048;  // 64 MB under the heap's own mapping size
    std::vector<std::unique_ptr<uint8_t[]>> blocks(kBlocks);
    for (auto& b : blocks) {
        b.reset(new uint8_t[kBlock]);
        std::memset(b.get(), 0x3C, kBlock);
    }
    // Every eighth block stays, so the freed ones lie between blocks in use, not at the top.
    for (size_t i = 0; i < kBlocks; ++i)
        if (i % 8 != 7)
            blocks[i].reset();
    const uint64_t freed = platform::system::ResidentSetBytes();
    platform::system::ReleaseFreeHeapPages();
    const uint64_t released = platform::system::ResidentSetBytes();
    EXPECT_LT(released + (uint64_t(40) << 20), freed) << "the freed blocks are still resident";
}
