/*
 * Loads printf-style trace texts from a workbook into a map keyed by channel and number, and
 * prints them to the debugger output with a caller's arguments filled in. The single LogMgr is
 * made by the first Get; its constructor runs Load and then sets traceState, the flag the inline
 * TracePrint tests before it calls TracePrintOn. TracePrintOn looks the text up and hands it to
 * FormatTraceText, which checks each conversion against the argument kinds before snprintf sees
 * it, because the texts come from a file and not from the call site.
 */
#include "framework/LogMgr.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "framework/DataContract.h"
#include "framework/Log.h"
#include "framework/WorkbookReader.h"
#include "platform/base/DebugOutput.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/CodePage.h"

namespace {

std::unique_ptr<LogMgr>& Instance() {
    static std::unique_ptr<LogMgr> p;
    return p;
}
bool g_creationPermitted = false;

constexpr size_t kLineSize = 512;
constexpr size_t kSheetNameBytes = 6;

// The sheet name cut to 6 bytes as the developers' code page (949) counts them, without
// splitting a character.
std::string CutSheetName(const std::string& utf8, bool& cut) {
    cut = false;
    std::string native = platform::text::Utf8ToCp949(utf8);
    if (native.empty() && !utf8.empty())
        native = utf8;  // not representable: count UTF-8 bytes
    if (native.size() <= kSheetNameBytes)
        return utf8;
    cut = true;
    const bool isUtf8 = native == utf8;
    size_t keep = 0;
    // Steps by whole characters; in code page 949 a byte from 0x81 up leads a two-byte one. One
    // ASCII letter and three Korean syllables make 7 bytes: the walk keeps 1 + 2 + 2 = 5, since
    // the third syllable would end at 7.
    while (keep < native.size()) {
        unsigned char c = static_cast<unsigned char>(native[keep]);
        size_t w = 1;
        if (isUtf8)
            w = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        else if (c >= 0x81)
            w = 2;
        if (keep + w > kSheetNameBytes)
            break;
        keep += w;
    }
    native.resize(keep);
    return isUtf8 ? native : platform::text::Cp949ToUtf8(native);
}

// Drops the fraction toward zero: 3.9 gives 3, -3.9 gives -3. The range is tested first because
// converting a double that does not fit an int is undefined; 2147483647.9 still passes and gives
// 2147483647.
bool TruncateToInt(double v, int& out) {
    if (!std::isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0)
        return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

LogMgr& LogMgr::Get() {
    if (!Instance()) {
        // The constructor throws unless this is set, and clears it again, so one permission makes
        // one object.
        g_creationPermitted = true;
        Instance().reset(new LogMgr());
        DebugOutputPrintf("Creation :%s", "LogMgr");
    }
    return *Instance();
}

void LogMgr::DestroyForTests() {
    Instance().reset();
    // Back to -1, so that the next TracePrint goes through to Get instead of stopping at a stale
    // 0. Pointers handed out by GetTraceText are dead from here on.
    traceState = -1;
}

LogMgr::LogMgr() {
    if (!g_creationPermitted)
        throw std::logic_error(
            "This Singleton class can be created by ONLY calling Get() function.");
    g_creationPermitted = false;
    Load();
    // Load never raises enabled_, so this stores 0 and tracing stays off until SetEnabled(true).
    traceState = enabled_ ? 1 : 0;
}

LogMgr::~LogMgr() = default;

// The pointer leads into the map and holds while the manager lives: only Load changes the map, and
// it runs only in the constructor.
const char* LogMgr::GetTraceText(uint32_t key) const {
    if (!enabled_)
        return nullptr;
    auto it = texts_.find(key);
    return it == texts_.end() ? nullptr : it->second.c_str();
}

void LogMgr::Load() {
    std::vector<uint8_t> bytes;
    std::vector<workbook::Sheet> sheets;
    if (!platform::fs::IsRegularFile(datacontract::kTraceWorkbookFile) ||
        !platform::fs::ReadWholeFile(datacontract::kTraceWorkbookFile, bytes) ||
        !workbook::ReadWorkbook(bytes.data(), bytes.size(), sheets)) {
        enabled_ = false;
        return;
    }
    texts_.clear();
    // The sheet's position is its channel. MakeKey has 16 bits for it, so sheets past index 65,535
    // are left out instead of wrapping onto earlier channels.
    for (size_t i = 0; i < sheets.size() && i <= 0xFFFF; ++i) {
        bool cut = false;
        const std::string name = CutSheetName(sheets[i].name, cut);
        if (cut)
            platform::base::MessageBox("Sheet이름이 6바이트를 넘어서 짤립니다.", "경고");
        const auto& cells = sheets[i].cells;
        for (const auto& [at, c0] : cells) {
            if (at.second != 0)
                continue;
            int number, value;
            // Heading rows, whose first cell is text, drop out here.
            if (c0.kind != workbook::Cell::kNumber || !TruncateToInt(c0.number, number))
                continue;
            const auto second = cells.find({at.first, 1});
            if (second == cells.end())
                continue;
            const workbook::Cell& c1 = second->second;
            std::string text;
            if (c1.kind == workbook::Cell::kNumber) {
                if (!TruncateToInt(c1.number, value))
                    continue;
                text = std::to_string(value);
            } else {
                text = c1.text;
            }
            if (number == 0)
                continue;
            char line[kLineSize];
            // The stored line, prefix included, is the format used later. Sheet "Login" gives "[TQ
            // Login ] : " and then the text; past 511 bytes the end is cut, newline included.
            std::snprintf(line, sizeof line, "[TQ %-6s] : %s\n", name.c_str(), text.c_str());
            // Sheet index 2 with number 15 gives key 2 * 65,536 + 15 = 131,087. Only the low 16
            // bits of the number count, so 65,537 lands on the same key as 1.
            texts_.emplace(MakeKey(static_cast<int>(i), number), line);  // the first row wins
        }
    }
}

// "hp %5d of %s" with 42 and "x" gives "hp    42 of x". With 42 alone the second conversion finds
// no argument, so the text is copied unformatted and the result is false. Arguments left over at
// the end are ignored.
bool FormatTraceText(const char* text, const TraceArg* args, size_t count, char* out,
                     size_t outSize) {
    if (!out || outSize == 0)
        return false;
    out[0] = 0;
    if (!text)
        return false;
    std::string result;
    size_t next = 0;
    bool fits = true;
    for (const char* p = text; *p && fits;) {
        if (*p != '%') {
            result.push_back(*p++);
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            result.push_back('%');
            ++p;
            continue;
        }
        std::string conversion = "%";
        // *p is tested first because strchr also finds the terminating zero, which would carry the
        // scan past the end of the text.
        while (*p && std::strchr("-+ #0", *p))
            conversion.push_back(*p++);
        for (int digits = 0; *p >= '0' && *p <= '9'; ++digits) {
            if (digits >= 3)
                fits = false;  // widths of 1,000 and more are not trace texts
            conversion.push_back(*p++);
        }
        if (*p == '.') {
            conversion.push_back(*p++);
            for (int digits = 0; *p >= '0' && *p <= '9'; ++digits) {
                if (digits >= 3)
                    fits = false;
                conversion.push_back(*p++);
            }
        }
        while (*p && std::strchr("hlLqjzt", *p))
            ++p;  // the argument's own kind decides the width
        const char conv = *p ? *p++ : 0;
        if (!fits || next >= count) {
            fits = false;
            break;
        }
        const TraceArg& a = args[next++];
        char piece[kLineSize * 2];
        // conv is 0 when the text ends inside a conversion; strchr would match that too, hence the
        // extra test. Integers are held as int64_t, so %d, %hd and %ld all become %lld, while %c
        // needs an int.
        if (std::strchr("diouxXc", conv) && conv && a.kind == TraceArg::kInt) {
            conversion += conv == 'c' ? "c" : std::string("ll") + conv;
            if (conv == 'c')
                std::snprintf(piece, sizeof piece, conversion.c_str(), static_cast<int>(a.i));
            else
                std::snprintf(piece, sizeof piece, conversion.c_str(), static_cast<long long>(a.i));
        } else if (std::strchr("eEfFgGaA", conv) && conv && a.kind == TraceArg::kDouble) {
            conversion.push_back(conv);
            std::snprintf(piece, sizeof piece, conversion.c_str(), a.d);
        } else if (conv == 's' && a.kind == TraceArg::kString) {
            conversion.push_back('s');
            std::snprintf(piece, sizeof piece, conversion.c_str(), a.s);
        } else {
            (void)start;
            fits = false;  // %n, %p, %* and any conversion that does not match its argument
            break;
        }
        result += piece;
    }
    const std::string& shown = fits ? result : std::string(text);
    // A result cut to outSize - 1 bytes still returns true.
    const size_t n = shown.size() < outSize - 1 ? shown.size() : outSize - 1;
    std::memcpy(out, shown.data(), n);
    out[n] = 0;
    return fits;
}

// TracePrint lets both 1 and -1 through, so the enabled state is checked again once Get has made
// the manager. The result of FormatTraceText is not needed: on a mismatch `line` holds the raw
// text, which is printed instead.
void TracePrintOn(int channel, int number, std::initializer_list<TraceArg> args) {
    LogMgr& mgr = LogMgr::Get();
    if (!mgr.IsEnabled())
        return;
    const char* text = mgr.GetTraceText(LogMgr::MakeKey(channel, number));
    if (!text)
        return;
    char line[kLineSize];
    FormatTraceText(text, args.begin(), args.size(), line, sizeof line);
    platform::base::OutputDebugStringA(line);
}
