// The whole-file read routines: the bounded stream read, the read into a caller's buffer, the
// model file's format tag and the n-th line of a text file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fakes/LogCapture.h"
#include "framework/XFILE.h"
#include "platform/fs/FileSystem.h"

namespace {

// Matches any part of a line, so a prefix added by the logger does not matter.
bool LogHas(const fakes::LogCapture& log, const std::string& text) {
    for (const std::string& l : log.Lines())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

class WholeFileReads : public ::testing::Test {
protected:
    // Puts the file in the log capture's own directory. The bytes go out by length, so line ends
    // stay as the test wrote them.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string p = (log_.Dir() / name).string();
        EXPECT_TRUE(platform::fs::WriteWholeFile(p, bytes.data(), bytes.size()));
        return p;
    }
    fakes::LogCapture log_;
};

// The result is all or nothing: n when every byte arrived, otherwise 0, even though the buffer
// then holds what could be read. With 5 bytes of room and 10 wanted, 4 characters and the
// terminator fit.
TEST_F(WholeFileReads, StreamReadsAreBoundedAndTerminated) {
    const std::string p = Write("ten.bin", "0123456789");
    struct Case {
        size_t bufferSize, n, result;
        const char* text;
        bool failureLogged;
    } cases[] = {
        {16, 4, 4, "0123", false},
        {16, 10, 10, "0123456789", false},
        {16, 12, 0, "0123456789", true},  // past the end: the bytes there, refused
        {5, 10, 0, "0123", true},         // never past the caller's buffer
        {16, 0, 0, "", false},
    };
    for (const Case& c : cases) {
        std::FILE* f = platform::fs::Open(p, "rb");
        ASSERT_NE(f, nullptr);
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        // Keeps the string comparison inside the array should the read leave out its terminator.
        buffer[15] = '\0';
        EXPECT_EQ(xFileIO::sRead(f, buffer, c.bufferSize, c.n), c.result) << c.n;
        if (c.n == 0) {
            EXPECT_EQ(buffer[0], 'x') << "nothing read, nothing written";
        } else {
            EXPECT_STREQ(buffer, c.text) << c.n;
        }
        if (c.bufferSize < 16) {
            // The first byte beyond the size passed in must still be the filler.
            EXPECT_EQ(buffer[c.bufferSize], 'x') << "nothing past the buffer";
        }
        std::fclose(f);
    }
    EXPECT_TRUE(LogHas(log_, "xFileIO::sRead - failed : size(12)."));
    char b[4];
    EXPECT_EQ(xFileIO::sRead(nullptr, b, sizeof b, 2), 0u);

    // The read into a caller's buffer: n = 0 takes the file's length.
    char whole[32];
    EXPECT_EQ(xFileIO::ReadFile(p.c_str(), whole, sizeof whole), 10u);
    EXPECT_STREQ(whole, "0123456789");
    // The buffer still holds the ten digits from the read before, so "012" compares equal only if
    // a terminator is written after the third byte.
    EXPECT_EQ(xFileIO::ReadFile(p.c_str(), whole, sizeof whole, 3), 3u);
    EXPECT_STREQ(whole, "012");
    const std::string missing = (log_.Dir() / "missing.bin").string();
    EXPECT_EQ(xFileIO::ReadFile(missing.c_str(), whole, sizeof whole), 0u);
    // The read routines word this message differently, down to the spacing, and the match is
    // exact, so the texts cannot be shared.
    EXPECT_TRUE(LogHas(log_, "'" + missing + "' 파일을 오픈할 수 없습니다."));

    // The new-buffer read: length + 1 bytes, terminated; nothing for a missing or empty path.
    std::unique_ptr<char[]> data;
    size_t size = 99;
    EXPECT_TRUE(xFileIO::ReadFileNew(p.c_str(), data, size));
    EXPECT_EQ(size, 10u);
    EXPECT_STREQ(data.get(), "0123456789");
    // A failed read also resets the size, here from 10 to 0, so a stale length does not outlive
    // it.
    EXPECT_FALSE(xFileIO::ReadFileNew(missing.c_str(), data, size));
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(LogHas(log_, "'" + missing + "' 파일을 오픈할수 없습니다."));
    EXPECT_FALSE(xFileIO::ReadFileNew("", data, size));
    EXPECT_TRUE(LogHas(log_, "파일 경로가 NULL이거나 빈 문자열을 설정하였습니다."));
}

// The tag counts only at the very start and in its exact case: ".bin" and "x.Bin" give 0. A file
// name without an extension gives 0 even when the content begins with a valid tag. The short form
// knows only the first two kinds and answers 0 for ".Ase" and ".Xpm".
TEST_F(WholeFileReads, ModelFilesAreKnownByTheTagTheyBeginWith) {
    struct Case {
        const char* name;
        const char* head;
        int kind, shortKind;
    } cases[] = {
        {"a.dat", ".Bin model", 1, 1}, {"b.dat", ".Asc", 2, 2}, {"c.dat", ".Ase", 3, 0},
        {"d.dat", ".Xpm", 4, 0},       {"e.dat", ".bin", 0, 0}, {"f.dat", "x.Bin", 0, 0},
        {"noext", ".Bin", 0, 0},
    };
    for (const Case& c : cases) {
        const std::string p = Write(c.name, c.head);
        EXPECT_EQ(xFileIO::ModelFileKind(p.c_str()), c.kind) << c.name;
        EXPECT_EQ(xFileIO::ModelFileKindShort(p.c_str()), c.shortKind) << c.name;
    }
    const std::string missing = (log_.Dir() / "gone.bin").string();
    // A file that cannot be opened gives the same 0 as an unknown tag; only the log tells them
    // apart.
    EXPECT_EQ(xFileIO::ModelFileKind(missing.c_str()), 0);
    EXPECT_TRUE(LogHas(log_, "'" + missing + "'파일을 오픈할 수 없습니다."));
}

// Lines count from 0. The carriage return is stripped along with the newline, and a last line
// without a newline still counts. An index past the end, a negative one and a missing file all
// return false.
TEST_F(WholeFileReads, TheNthLineOfATextFile) {
    const std::string p = Write("lines.txt", "first\r\nsecond\nthird");
    std::string out;
    const std::pair<int, const char*> found[] = {{0, "first"}, {1, "second"}, {2, "third"}};
    for (const auto& [n, text] : found) {
        EXPECT_TRUE(xFileIO::ReadLineOf(p.c_str(), n, out)) << n;
        EXPECT_EQ(out, text) << n;
    }
    EXPECT_FALSE(xFileIO::ReadLineOf(p.c_str(), 3, out));
    EXPECT_FALSE(xFileIO::ReadLineOf(p.c_str(), -1, out));
    EXPECT_FALSE(xFileIO::ReadLineOf((log_.Dir() / "none.txt").string().c_str(), 0, out));
    // A line longer than 1,023 characters reads as its first 1,023.
    const std::string q = Write("long.txt", std::string(1500, 'a') + "\nnext\n");
    // An overlong line is cut without being reported as a failure, so the caller still gets true.
    EXPECT_TRUE(xFileIO::ReadLineOf(q.c_str(), 0, out));
    EXPECT_EQ(out.size(), 1023u);
}

}  // namespace
