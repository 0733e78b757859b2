/*
 * Reads an effect script in one pass and hands its keyword lines to the kind of effect being
 * loaded. ReadFxScript takes a line into one buffer, wraps it in an FxScriptLine that only points
 * into that buffer, and passes it to the kind, which can take values from it with Numbers, Token
 * and the name readers. A failed read leaves the caller's variable as it was, so defaults set
 * beforehand survive. The header, BEGIN and END lines are checked by the reader itself, so a kind
 * sees just the lines between them.
 */
#include "effect/FxScript.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "effect/CEventList.h"
#include "framework/Log.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/AsciiCase.h"

namespace gfx = platform::gfx;

using platform::text::EqualsNoCase;

namespace {

// The C library's white space in the C locale, as "%s" scanning splits on it.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The next token of text from pos on; empty at the end.
std::string_view NextToken(std::string_view text, size_t& pos) {
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    // At the end of the text start equals its size, which substr accepts, so the result is an
    // empty view. pos stops on the blank after the token, ready for the next call.
    const size_t start = pos;
    while (pos < text.size() && !IsBlank(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

// The leading number of a token as "%f" would take it: true with the value when the token
// starts with a finite number; whole is false when characters follow it inside the token.
bool LeadingNumber(std::string_view token, float& value, bool& whole) {
    const char* first = token.data();
    const char* last = token.data() + token.size();
    // from_chars takes no leading plus sign, so it is stepped over here. "+-5" keeps its plus and
    // is therefore refused instead of being read as -5.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    float v = 0;
    // The general format knows no hexadecimal prefix: "0x10" yields 0 with whole false, and
    // "12abc" yields 12 with whole false.
    const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // from_chars also accepts "inf" and "nan"; the finite test keeps those out of the effect data.
    if (ec != std::errc() || !std::isfinite(v))
        return false;
    value = v;
    whole = end == last;
    return true;
}

struct NameValue {
    const char* name;
    uint32_t value;
};

template <size_t N>
bool ReadName(std::string_view token, uint32_t& setting, const NameValue (&table)[N]) {
    for (const NameValue& e : table) {
        if (EqualsNoCase(token, e.name)) {
            setting = e.value;
            return true;
        }
    }
    return false;
}

constexpr NameValue kBlendNames[] = {
    {"D3DBLEND_ZERO", 1},          {"D3DBLEND_ONE", 2},
    {"D3DBLEND_SRCCOLOR", 3},      {"D3DBLEND_INVSRCCOLOR", 4},
    {"D3DBLEND_SRCALPHA", 5},      {"D3DBLEND_INVSRCALPHA", 6},
    {"D3DBLEND_DESTALPHA", 7},     {"D3DBLEND_INVDESTALPHA", 8},
    {"D3DBLEND_DESTCOLOR", 9},     {"D3DBLEND_INVDESTCOLOR", 10},
    {"D3DBLEND_SRCALPHASAT", 11},  {"D3DBLEND_BOTHSRCALPHA", 12},
    {"D3DBLEND_BOTHINVSRCALPHA", 13},
};
constexpr NameValue kStageArgNames[] = {
    {"D3DTA_DIFFUSE", 0},
    {"D3DTA_CURRENT", 1},
    {"D3DTA_TEXTURE", 2},
};
// These are Direct3D 9's own operation values, with gaps for the operations left out. A name that
// is not listed, such as D3DTOP_MODULATE2X, makes ReadStageOpName return false.
constexpr NameValue kStageOpNames[] = {
    {"D3DTOP_DISABLE", 1},   {"D3DTOP_SELECTARG1", 2}, {"D3DTOP_SELECTARG2", 3},
    {"D3DTOP_MODULATE", 4},  {"D3DTOP_MODULATE4X", 6}, {"D3DTOP_ADD", 7},
    {"D3DTOP_ADDSMOOTH", 11},
};

// A line of the file without its line feed, up to the first NUL byte (as the C string
// functions of the scanning would see it).
std::string_view LineText(const char* buffer) {
    // The view points into the caller's buffer, so it goes stale as soon as the next line is read
    // there.
    std::string_view text(buffer, std::strlen(buffer));
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return text;
}

}  // namespace

// Stops at the first missing word, so "BONE Bip01 R Hand" gives "Bip01 R Hand". The limit counts
// the joining blanks and applies to "NONE" too.
std::string BoneWords(const FxScriptLine& line, size_t limit) {
    std::string name, w;
    for (int i = 0; i < 3 && line.Token(i, w); ++i)
        name += (i ? " " : "") + w;
    if (name.empty())
        name = "NONE";
    return name.substr(0, limit);
}

// Copies nothing: keyword_ and rest_ are views into text, which must outlive this object
// unchanged. rest_ starts right after the keyword, and leading blanks before the keyword are
// ignored.
FxScriptLine::FxScriptLine(std::string_view text, int lineNumber) : lineNumber_(lineNumber) {
    size_t pos = 0;
    keyword_ = NextToken(text, pos);
    rest_ = text.substr(pos);
}

bool FxScriptLine::KeywordIs(std::string_view word) const {
    return EqualsNoCase(keyword_, word);
}

// Starts again from the first value on each call. For "1 2x 3" it stores 1 and 2 and returns 2,
// because a number with characters stuck to it is the last one taken.
int FxScriptLine::Numbers(float* out, int count) const {
    size_t pos = 0;
    int read = 0;
    while (read < count) {
        const std::string_view token = NextToken(rest_, pos);
        float v = 0;
        bool whole = false;
        if (token.empty() || !LeadingNumber(token, v, whole))
            break;
        out[read++] = v;
        if (!whole)
            break;
    }
    return read;
}

// Walks from the first value each time, since tokens are not kept. out is written only on success.
bool FxScriptLine::Token(int index, std::string& out) const {
    size_t pos = 0;
    std::string_view token;
    for (int i = 0; i <= index; ++i) {
        token = NextToken(rest_, pos);
        if (token.empty())
            return false;
    }
    out.assign(token.substr(0, kFxScriptTokenChars));
    return true;
}

void FxScriptKind::ReportUnknownKeyword(const std::string& keyword, int lineNumber,
                                        const char* path) {
    DebugOutputPrintf("Invalid data: %s, %d, %s\n", keyword.c_str(), lineNumber, path);
}

FxScriptResult ReadFxScript(const char* path, FxScriptKind& kind) {
    // Runs before the path is even looked at, so a null path or a file that will not open still
    // leaves the kind prepared.
    kind.Prepare();
    const char* shown = path ? path : "";
    platform::fs::TextReader file;
    if (!path || !file.Open(path)) {
        DebugOutputPrintf("Opend Failed: %s \n", shown);
        return FxScriptResult::kOpenFailed;
    }
    char buffer[kFxScriptLineChars + 1];
    // Blank lines are skipped only after BEGIN. One before the header gives kBadHeader for a kind
    // with a non-empty header word, and one between header and BEGIN gives kNoBegin.
    if (!file.ReadLine(buffer, sizeof buffer) ||
        !FxScriptLine(LineText(buffer), 1).KeywordIs(kind.Header())) {
        DebugOutputPrintf("Invalid data: %s:%d", shown, 1);
        return FxScriptResult::kBadHeader;
    }
    if (!file.ReadLine(buffer, sizeof buffer) ||
        !FxScriptLine(LineText(buffer), 2).KeywordIs("BEGIN")) {
        DebugOutputPrintf("Invalid data: %s", shown);
        return FxScriptResult::kNoBegin;
    }
    int lineNumber = 2;
    while (file.ReadLine(buffer, sizeof buffer)) {
        ++lineNumber;
        const FxScriptLine line(LineText(buffer), lineNumber);
        // A line with no token at all (a bare line feed, or only blanks) is skipped; it still
        // counts for the line numbers.
        if (line.Keyword().empty())
            continue;
        // Tested before the kind gets the line, so no kind can have END as a keyword of its own.
        // Whatever follows END in the file is not read.
        if (line.KeywordIs("END")) {
            kind.Finish();
            return FxScriptResult::kLoaded;
        }
        // The first unknown keyword ends the reading. Values stored by earlier lines stay, but
        // Finish is not run.
        if (!kind.Keyword(line)) {
            kind.ReportUnknownKeyword(std::string(line.Keyword().substr(0, kFxScriptTokenChars)),
                                      lineNumber, shown);
            return FxScriptResult::kUnknownKeyword;
        }
    }
    DebugOutputPrintf("Unexpeted end of file: %d", lineNumber);
    return FxScriptResult::kNoEnd;
}

bool ReadBlendName(std::string_view token, uint32_t& setting) {
    return ReadName(token, setting, kBlendNames);
}
bool ReadStageArgName(std::string_view token, uint32_t& setting) {
    return ReadName(token, setting, kStageArgNames);
}
bool ReadStageOpName(std::string_view token, uint32_t& setting) {
    return ReadName(token, setting, kStageOpNames);
}

bool ReadFlag(std::string_view token, bool& flag) {
    if (EqualsNoCase(token, "TRUE")) {
        flag = true;
        return true;
    }
    if (EqualsNoCase(token, "FALSE")) {
        flag = false;
        return true;
    }
    return false;
}

// Seeds v with the last key of the track and lets Numbers overwrite it from the front, so only
// trailing values can be inherited. After a color key 1 1 0 0 1, the line "ADDCOLOR 2 0.5" adds 2
// 0.5 0 0 1. A line without numbers repeats the previous key, time included.
bool ReadKeyFrameLine(const FxScriptLine& line, CEventList& list) {
    if (line.KeywordIs("ADDCOLOR")) {
        float v[5] = {0, 0, 0, 0, 0};
        if (!list.ColorKeys().empty()) {
            const CEventList::ColorKey& k = list.ColorKeys().back();
            v[0] = k.time, v[1] = k.value.r, v[2] = k.value.g, v[3] = k.value.b, v[4] = k.value.a;
        }
        line.Numbers(v, 5);
        list.AddColorKey(v[0], FxColor{v[1], v[2], v[3], v[4]});
        return true;
    }
    const bool scale = line.KeywordIs("ADDSCALE");
    if (scale || line.KeywordIs("ADDPOS")) {
        const auto& keys = scale ? list.ScaleKeys() : list.PosKeys();
        // Zero is the default for a first scale key as well: "ADDSCALE 0 2" as the first line adds
        // the scale (2, 0, 0), not a uniform 2.
        float v[4] = {0, 0, 0, 0};
        if (!keys.empty())
            v[0] = keys.back().time, v[1] = keys.back().value.x, v[2] = keys.back().value.y,
            v[3] = keys.back().value.z;
        line.Numbers(v, 4);
        const gfx::D3DXVECTOR3 value{v[1], v[2], v[3]};
        if (scale)
            list.AddScaleKey(v[0], value);
        else
            list.AddPosKey(v[0], value);
        return true;
    }
    if (line.KeywordIs("ADDROTATE")) {
        float v[2] = {0, 0};
        if (!list.RotateKeys().empty())
            v[0] = list.RotateKeys().back().time, v[1] = list.RotateKeys().back().value;
        line.Numbers(v, 2);
        list.AddRotateKey(v[0], v[1]);
        return true;
    }
    return false;
}
