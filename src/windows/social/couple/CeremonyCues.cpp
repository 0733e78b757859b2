// The install's wedding cue file: the hall shots of the ceremony's camera cues. It is a text
// file of the install, read once when the ceremony window is made; a line that is not a whole
// row is skipped and the cue keeps the default row's points.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/Log.h"
#include "platform/fs/FileSystem.h"
#include "windows/social/couple/MarriageWindows.h"

namespace {

constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr size_t kMaxLineBytes = 255;
constexpr float kMaxCoordinate = 100000.0f;

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// One line (without its end, at most kMaxLineBytes, NUL-terminated): the row, or false.
bool ParseRow(char* line, CeremonyCuePoints* row) {
    if (char* hash = std::strchr(line, '#'))
        *hash = '\0';
    char* at = line;
    errno = 0;
    char* end = nullptr;
    const long cue = std::strtol(at, &end, 10);
    if (end == at || errno != 0 || !CueTakesFilePoints(static_cast<int>(cue)))
        return false;
    row->cue = static_cast<int32_t>(cue);
    for (float& v : row->points) {
        at = end;
        if (!Blank(*at))
            return false;  // numbers are separated by blanks
        errno = 0;
        const float f = std::strtof(at, &end);
        if (end == at || errno != 0 || !std::isfinite(f) || std::fabs(f) > kMaxCoordinate)
            return false;
        v = f;
    }
    while (Blank(*end))
        ++end;
    return *end == '\0';
}

bool OnlyBlanks(const char* line) {
    if (const char* hash = std::strchr(line, '#'))
        return std::strspn(line, " \t\r") == static_cast<size_t>(hash - line);
    return line[std::strspn(line, " \t\r")] == '\0';
}

}  // namespace

std::vector<CeremonyCuePoints> ParseCeremonyCueFile(const uint8_t* data, size_t size,
                                                    int* skipped) {
    std::vector<CeremonyCuePoints> rows;
    int bad = 0;
    if (!data)
        size = 0;
    if (size > kMaxFileBytes)
        size = kMaxFileBytes;
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && data[end] != '\n')
            ++end;
        const size_t length = end - at;
        if (length > kMaxLineBytes) {
            ++bad;
        } else {
            char line[kMaxLineBytes + 1];
            std::memcpy(line, data + at, length);
            line[length] = '\0';
            CeremonyCuePoints row;
            // A NUL inside the line ends the copy early: such a line is no row either.
            if (std::strlen(line) != length) {
                ++bad;
            } else if (OnlyBlanks(line)) {
                // a blank or comment line
            } else if (!ParseRow(line, &row)) {
                ++bad;
            } else {
                bool replaced = false;
                for (CeremonyCuePoints& r : rows)
                    if (r.cue == row.cue) {
                        r = row;
                        replaced = true;
                    }
                if (!replaced)
                    rows.push_back(row);
            }
        }
        at = end + 1;
    }
    if (skipped)
        *skipped = bad;
    return rows;
}

void LoadCeremonyCues() {
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(kCeremonyCueFile, bytes)) {
        SetCeremonyCues({});
        return;
    }
    int skipped = 0;
    SetCeremonyCues(ParseCeremonyCueFile(bytes.data(), bytes.size(), &skipped));
    if (skipped > 0)
        LogLine("WeddingCue.txt : %d lines skipped", skipped);
}
