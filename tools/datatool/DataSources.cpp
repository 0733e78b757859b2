/*
 * Turns hand-written text sources into the game's data files. Build reads one source, hands it to
 * the parser for its kind, passes the result to the matching writer and stores the bytes; BuildAll
 * does this for a fixed list of sources. The parsers take their lines from a common reader that
 * drops comments and blank lines but keeps the original numbering, so an error can name its line.
 * They stop at the first error and may leave their output partly filled, so a result counts only
 * when the call returns true.
 */
#include "DataSources.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "platform/fs/FileSystem.h"
#include "platform/text/CodePage.h"

namespace datatool {
namespace {

// Returns a view into the same memory, so the source text must outlive it. Line feeds are not
// trimmed, since lines are already cut there.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Gives one more piece than there are separators, each trimmed: "a||b" yields "a", "" and "b", and
// an empty string yields one empty piece. Callers can therefore read the first piece without a
// check.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t b = 0;
    // Runs one position past the end so that the last piece is stored by the same branch as the
    // others.
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == sep) {
            out.push_back(Trim(s.substr(b, i - b)));
            b = i + 1;
        }
    return out;
}

// Only blanks separate words. A tab between two numbers stays inside one word, which then fails to
// parse as a number.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> out;
    for (std::string_view w : Split(s, ' '))
        if (!w.empty())
            out.push_back(w);
    return out;
}

// Lines without comments ('#' at the start) and without trailing CR; numbered from 1.
struct Line {
    int number;
    std::string_view text;
};
// The views point into src, which must outlive them. Text keeps its leading and trailing blanks
// here because the text table needs them; the other parsers trim for themselves.
std::vector<Line> Lines(std::string_view src) {
    std::vector<Line> out;
    int n = 0;
    size_t b = 0;
    while (b <= src.size()) {
        size_t e = src.find('\n', b);
        if (e == std::string_view::npos)
            e = src.size();
        std::string_view l = src.substr(b, e - b);
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        // Counted before the filter, so skipped comments and blank lines still move the number on
        // and messages match the line seen in an editor.
        ++n;
        // Blanks before the '#' are allowed, as the test looks at the trimmed line.
        if (!Trim(l).empty() && Trim(l)[0] != '#')
            out.push_back({n, l});
        if (e == src.size())
            break;
        b = e + 1;
    }
    return out;
}

bool Fail(std::string* error, int line, const std::string& why) {
    if (error)
        *error = (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + why;
    return false;
}

// Knows \n, \t and \r; any other character after a backslash stands for itself, so two backslashes
// give one. A single backslash at the very end is kept.
std::string Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// UTF-8 source text to the game's code page 1258 bytes; false when a character has no form
// there (write Vietnamese letters with their combining tone marks).
bool GameText(std::string_view utf8, std::string& out) {
    // The conversion writes '?' for a character it cannot express, so a higher count of '?'
    // afterwards shows a loss. Question marks of the source do not disturb this: "Why?" has one
    // before and one after. Bytes of multi-byte UTF-8 characters are 0x80 or higher and are never
    // counted by mistake.
    out = platform::text::Utf8ToCp1258(utf8);
    size_t before = 0, after = 0;
    for (char c : utf8)
        before += c == '?';
    for (char c : out)
        after += c == '?';
    return before == after;
}

// Base 0 lets the prefix choose: 0x10 is 16 and 010 is octal, so 8. Without a minus sign the value
// is read as unsigned, so the full 64-bit range is accepted and values above the signed maximum
// come back negative with the same bits.
bool Integer(std::string_view s, int64_t& v) {
    s = Trim(s);
    if (s.empty())
        return false;
    std::string t(s);
    char* end = nullptr;
    // The conversion functions set errno on overflow but do not clear it, so an old error would
    // otherwise spoil a good number.
    errno = 0;
    if (t[0] == '-')
        v = std::strtoll(t.c_str(), &end, 0);
    else
        v = static_cast<int64_t>(std::strtoull(t.c_str(), &end, 0));
    // The whole text must be used up, which refuses "12x" and a lone "-".
    return errno == 0 && end && *end == 0;
}

bool ReadSource(const std::string& path, std::string& text, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes))
        return Fail(error, 0, "cannot read " + path);
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// Sections "[name index]" or "[name]" with "key = value" lines.
struct Section {
    std::string name;
    // Stays -1 when the heading gives no index; the record tables refuse that as out of range,
    // while quests and settings do not look at it.
    int64_t index = -1;
    int line = 0;
    // Kept in file order with repeats, because some keys may be given several times.
    std::vector<std::pair<std::string, std::string>> fields;
    // Runs parallel to fields: entry i is the source line of field i.
    std::vector<int> fieldLines;
};
// Fields before the first heading go to top, and each caller decides whether it accepts them.
// Headings and fields are checked for form only; their names are left to the caller.
bool Sections(std::string_view src, std::vector<Section>& out, Section& top, std::string* error) {
    Section* cur = &top;
    for (const Line& l : Lines(src)) {
        std::string_view t = Trim(l.text);
        // Reading the first character needs no check, since the line reader has dropped blank
        // lines.
        if (t.front() == '[') {
            if (t.back() != ']')
                return Fail(error, l.number, "unclosed section");
            auto w = Words(t.substr(1, t.size() - 2));
            if (w.empty() || w.size() > 2)
                return Fail(error, l.number, "section needs a name and an index");
            Section s;
            s.name = std::string(w[0]);
            s.line = l.number;
            if (w.size() == 2 && !Integer(w[1], s.index))
                return Fail(error, l.number, "bad index");
            out.push_back(std::move(s));
            // Taken anew after every push, because growing the vector may move the sections and
            // leave the old pointer dangling.
            cur = &out.back();
            continue;
        }
        // The first '=' separates, so a value may contain more of them.
        size_t eq = t.find('=');
        if (eq == std::string_view::npos)
            return Fail(error, l.number, "expected key = value");
        cur->fields.emplace_back(std::string(Trim(t.substr(0, eq))),
                                 std::string(Trim(t.substr(eq + 1))));
        cur->fieldLines.push_back(l.number);
    }
    return true;
}

template <size_t N>
bool SetTyped(DataRecord<N>& r, const std::string& key, const std::string& value, int line,
              std::string* error) {
    // A key is TYPE@OFFSET, with the offset counted in bytes from the start of the record:
    // "u16@76" writes two bytes at 76. Text also gives its length, as in "text@8:64".
    size_t at = key.find('@');
    if (at == std::string::npos)
        return Fail(error, line, "unknown field " + key);
    std::string type = key.substr(0, at);
    std::string where = key.substr(at + 1);
    size_t len = 0;
    if (type == "text") {
        size_t colon = where.find(':');
        if (colon == std::string::npos)
            return Fail(error, line, "text@OFFSET:LENGTH");
        len = std::strtoul(where.c_str() + colon + 1, nullptr, 10);
        where.resize(colon);
    }
    int64_t off;
    if (!Integer(where, off) || off < 0)
        return Fail(error, line, "bad offset");
    // The 0 for text only marks the type as known; its width comes from the key.
    static const std::map<std::string, size_t> kWidth = {
        {"u8", 1}, {"u16", 2}, {"u32", 4}, {"i32", 4}, {"u64", 8}, {"i64", 8}, {"f32", 4},
        {"text", 0}};
    auto w = kWidth.find(type);
    if (w == kWidth.end())
        return Fail(error, line, "unknown type " + type);
    const size_t width = type == "text" ? len : w->second;
    // The whole field must lie inside the record: with 64 bytes, u32@60 ends at 64 and passes,
    // u32@61 does not. A width of 0 means that the text length was 0 or not a number.
    if (static_cast<size_t>(off) + width > N || width == 0)
        return Fail(error, line, "field past the record");
    if (type == "text") {
        std::string s;
        if (!GameText(Unescape(value), s))
            return Fail(error, line, "text not in code page 1258");
        r.SetText(static_cast<size_t>(off), len, s);
        return true;
    }
    if (type == "f32") {
        char* end = nullptr;
        const float f = std::strtof(value.c_str(), &end);
        if (value.empty() || !end || *end != '\0')
            return Fail(error, line, "bad number " + value);
        // Stored as its bit pattern, so 1.0 is written as 0x3F800000.
        r.SetU32(static_cast<size_t>(off), std::bit_cast<uint32_t>(f));
        return true;
    }
    int64_t v;
    if (!Integer(value, v))
        return Fail(error, line, "bad number " + value);
    // Signed and unsigned types of one width share a branch because the cast keeps the low bits
    // either way: -1 in a u8 becomes 0xFF. Text and f32 have already returned.
    switch (width) {
        case 1:
            r.SetU8(static_cast<size_t>(off), static_cast<uint8_t>(v));
            break;
        case 2:
            r.SetU16(static_cast<size_t>(off), static_cast<uint16_t>(v));
            break;
        case 4:
            r.SetU32(static_cast<size_t>(off), static_cast<uint32_t>(v));
            break;
        default:
            r.SetU64(static_cast<size_t>(off), static_cast<uint64_t>(v));
            break;
    }
    return true;
}

template <typename R, typename A>
bool FillRecord(std::vector<R, A>& table, const Section& s,
                const std::map<std::string, std::string>& aliases, std::string* error) {
    // The table is not grown here; the record must exist. The negative test comes first, since the
    // cast would turn -1 into a huge number.
    if (s.index < 0 || static_cast<uint64_t>(s.index) >= table.size())
        return Fail(error, s.line, s.name + " index out of range");
    // Fields are laid over whatever the record holds, so a second section with the same index adds
    // to the first and the later value wins.
    R& r = table[static_cast<size_t>(s.index)];
    for (size_t i = 0; i < s.fields.size(); ++i) {
        // An alias only replaces the key, so in an item "market" and "u16@76" are the same field.
        // A key without an alias goes on unchanged and must have the typed form.
        auto a = aliases.find(s.fields[i].first);
        const std::string& key = a == aliases.end() ? s.fields[i].first : a->second;
        if (!SetTyped(r, key, s.fields[i].second, s.fieldLines[i], error))
            return false;
    }
    return true;
}

// Set records have named members, so their keys are matched here instead of going through typed
// offsets.
bool FillSet(RawSetItemRecord& set, const Section& s, std::string* error) {
    for (size_t i = 0; i < s.fields.size(); ++i) {
        const auto& [key, value] = s.fields[i];
        const int line = s.fieldLines[i];
        // Splits keys such as "piece 3" into the word and its zero-based number, which the
        // branches below hold against their array's size.
        auto w = Words(key);
        int64_t v = 0, n = 0;
        if (key == "id") {
            if (!Integer(value, v))
                return Fail(error, line, "bad id");
            set.id = static_cast<uint32_t>(v);
        } else if (key == "name") {
            std::string t;
            if (!GameText(value, t) || t.size() > 63)
                return Fail(error, line, "name not in code page 1258 or too long");
            // Cleared first so that a shorter name leaves no rest of a longer one when the same
            // set is given twice. The text was limited to 63 bytes above.
            std::memset(set.name, 0, sizeof set.name);
            std::memcpy(set.name, t.data(), t.size());
        } else if (w.size() == 2 && w[0] == "piece" && Integer(w[1], n) && n >= 0 &&
                   n < kSetPieceCount) {
            if (!Integer(value, v))
                return Fail(error, line, "bad piece id");
            set.pieces[n] = static_cast<uint64_t>(v);
        } else if (w.size() == 2 && w[0] == "option" && Integer(w[1], n) && n >= 0 &&
                   n < kSetOptionCount) {
            auto vals = Words(value);
            // All three numbers are parsed before the option is touched, so a bad one leaves it as
            // it was.
            int64_t a, c, x;
            if (vals.size() != 3 || !Integer(vals[0], a) || !Integer(vals[1], c) ||
                !Integer(vals[2], x))
                return Fail(error, line, "option N = a code value");
            set.options[n] = {static_cast<uint32_t>(a), static_cast<uint32_t>(c),
                              static_cast<uint32_t>(x)};
        } else {
            return Fail(error, line, "unknown set field " + key);
        }
    }
    return true;
}

}  // namespace

// A line is a number, one blank and the text. The highest number decides the size: with 3 and 7
// given there are eight rows, ids 0 to 7, and those not named have empty text.
bool ParseTextTable(std::string_view src, std::vector<datawriters::TextRow>& rows, uint32_t& cells,
                    std::string* error) {
    rows.clear();
    cells = 2;
    std::map<int64_t, std::string> texts;
    for (const Line& l : Lines(src)) {
        // Not trimmed: further blanks after the separating one belong to the text, and so do those
        // at the end. A line that starts with a blank has no number and is an error.
        std::string_view t = l.text;
        if (t.substr(0, 6) == "@cells") {
            int64_t c;
            if (!Integer(t.substr(6), c) || c < 2 || c > 64)
                return Fail(error, l.number, "@cells 2..64");
            cells = static_cast<uint32_t>(c);
            continue;
        }
        size_t sp = t.find(' ');
        int64_t n;
        // Without a blank the whole line is the number and the text is empty.
        if (!Integer(t.substr(0, sp), n) || n < 0 || n > 9191)
            return Fail(error, l.number, "text number 0..9191");
        std::string text;
        if (!GameText(Unescape(sp == std::string_view::npos ? "" : t.substr(sp + 1)), text))
            return Fail(error, l.number, "text not in code page 1258");
        // Measured after unescaping and conversion, so the limit counts code page bytes and not
        // characters of the source.
        if (text.size() > 511)
            return Fail(error, l.number, "text longer than 511 bytes");
        // The insertion fails when the number is already there, which catches a repeat wherever it
        // stands.
        if (!texts.emplace(n, text).second)
            return Fail(error, l.number, "number given twice");
    }
    // Without entries there is no last element to read the highest number from.
    if (texts.empty())
        return true;
    rows.resize(static_cast<size_t>(texts.rbegin()->first + 1));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].id = static_cast<int32_t>(i);
    for (auto& [n, text] : texts)
        rows[static_cast<size_t>(n)].text = text;
    return true;
}

// Sections are applied in file order to the tables in out. Those in out.tables must already have
// their size, while set options, guild types and sets grow to the highest index used.
bool ParseRecords(std::string_view src, RecordSources& out, std::string* error) {
    std::vector<Section> sections;
    Section top;
    if (!Sections(src, sections, top, error))
        return false;
    for (size_t i = 0; i < top.fields.size(); ++i) {
        int64_t v;
        if (top.fields[i].first != "version" || !Integer(top.fields[i].second, v))
            return Fail(error, top.fieldLines[i], "only \"version = N\" stands outside a section");
        out.version = static_cast<uint32_t>(v);
    }
    GameDataTables& t = out.tables;
    // Each alias gives type, byte offset and, for text, length: an item's name takes 64 bytes from
    // byte 8.
    const std::map<std::string, std::string> itemNames = {
        {"id", "u64@0"}, {"name", "text@8:64"}, {"market", "u16@76"}};
    const std::map<std::string, std::string> idName = {{"id", "u32@0"}};
    const std::map<std::string, std::string> skillNames = {
        {"id", "u32@0"}, {"name", "text@4:64"}, {"description", "text@2708:256"}};
    // For tables without named fields, where only the typed keys work.
    const std::map<std::string, std::string> none;
    for (const Section& s : sections) {
        bool ok = true;
        if (s.name == "item")
            ok = FillRecord(t.items, s, itemNames, error);
        else if (s.name == "mugong")
            ok = FillRecord(t.mugongs, s, idName, error);
        else if (s.name == "skill")
            ok = FillRecord(t.skills, s, skillNames, error);
        else if (s.name == "title")
            ok = FillRecord(t.classTitles, s, none, error);
        else if (s.name == "t64")
            ok = FillRecord(t.table64, s, none, error);
        else if (s.name == "t128")
            ok = FillRecord(t.table128, s, none, error);
        else if (s.name == "t7860")
            ok = FillRecord(t.table7860, s, none, error);
        else if (s.name == "t16")
            ok = FillRecord(t.table16, s, none, error);
        else if (s.name == "t104")
            ok = FillRecord(t.table104, s, none, error);
        else if (s.name == "t96")
            ok = FillRecord(t.table96, s, none, error);
        else if (s.name == "drop")
            ok = FillRecord(t.drops, s, none, error);
        else if (s.name == "setoption") {
            // An index outside this range does not grow the list and is left for FillRecord to
            // report. The limit keeps a mistyped index from asking for an enormous table.
            if (s.index >= 0 && s.index < 100000 &&
                out.setOptions.size() <= static_cast<size_t>(s.index))
                out.setOptions.resize(static_cast<size_t>(s.index) + 1);
            ok = FillRecord(out.setOptions, s, none, error);
        } else if (s.name == "guildtype") {
            if (s.index < 0 || s.index >= kGuildTypeLabelMaxRecords)
                return Fail(error, s.line, "guildtype index out of range");
            // Growing to index 5 also creates 0 to 4 as default records if they are not there yet.
            if (out.guildTypes.size() <= static_cast<size_t>(s.index))
                out.guildTypes.resize(static_cast<size_t>(s.index) + 1);
            ok = FillRecord(out.guildTypes, s, none, error);
        } else if (s.name == "set") {
            // Tested here because FillSet receives the record itself and never sees the table's
            // size.
            if (s.index < 0 || s.index >= 100000)
                return Fail(error, s.line, "set index out of range");
            if (out.sets.size() <= static_cast<size_t>(s.index))
                out.sets.resize(static_cast<size_t>(s.index) + 1);
            ok = FillSet(out.sets[static_cast<size_t>(s.index)], s, error);
        } else if (s.name == "settings") {
            for (size_t i = 0; i < s.fields.size(); ++i) {
                int64_t v;
                const auto& [k, val] = s.fields[i];
                if ((k != "word0" && k != "word1") || !Integer(val, v))
                    return Fail(error, s.fieldLines[i], "settings: word0 = N, word1 = N");
                t.settingsWords[k == "word0" ? 0 : 1] = static_cast<uint32_t>(v);
            }
        } else {
            return Fail(error, s.line, "unknown table " + s.name);
        }
        if (!ok)
            return false;
    }
    return true;
}

// The file is a flat list of sections: a [step] belongs to the nearest [quest] above it, so their
// order matters. An index in the heading is accepted but not used.
bool ParseQuests(std::string_view src, std::vector<QuestRecord>& quests, std::string* error) {
    std::vector<Section> sections;
    Section top;
    if (!Sections(src, sections, top, error))
        return false;
    if (!top.fields.empty())
        return Fail(error, top.fieldLines[0], "fields before the first [quest]");
    quests.clear();
    for (const Section& s : sections) {
        if (s.name == "quest")
            quests.emplace_back();
        else if (s.name == "step" && !quests.empty())
            quests.back().steps.emplace_back();
        else
            return Fail(error, s.line, "expected [quest] or [step] after a quest");
        const bool step = s.name == "step";
        QuestRecord& q = quests.back();
        for (size_t i = 0; i < s.fields.size(); ++i) {
            const auto& [k, raw] = s.fields[i];
            const int line = s.fieldLines[i];
            std::string text;
            // Converted for every field before its key is known, so a character outside the code
            // page is refused even where a number is expected.
            if (!GameText(Unescape(raw), text))
                return Fail(error, line, "text not in code page 1258");
            // Numbers are read from the raw text, not from the unescaped one.
            auto nums = Words(raw);
            std::vector<int64_t> v;
            for (auto w : nums) {
                int64_t x;
                if (Integer(w, x))
                    v.push_back(x);
            }
            // The two counts differ as soon as one word is not a number: "3 x" has two words but
            // one number.
            const bool allNumbers = v.size() == nums.size() && !v.empty();
            // Asks for exactly n numbers. A known key with the wrong count matches no branch and
            // ends in the "unknown or malformed" error.
            auto need = [&](size_t n) { return allNumbers && v.size() == n; };
            // Repeated "reward" and "entry" lines each append a record; for the other keys a later
            // line replaces the earlier.
            if (!step) {
                if (k == "id" && need(1))
                    q.id = static_cast<uint32_t>(v[0]);
                else if (k == "name")
                    q.name = text;
                else if (k == "values" && need(8))
                    for (int j = 0; j < 8; ++j)
                        q.values[j] = static_cast<uint8_t>(v[j]);
                else if (k == "text2")
                    q.text2 = text;
                else if (k == "text3")
                    q.text3 = text;
                else if (k == "text4")
                    q.text4 = text;
                else if (k == "text5")
                    q.text5 = text;
                else if (k == "reward" && need(2))
                    q.rewards.push_back({v[0], v[1]});
                else
                    return Fail(error, line, "unknown or malformed quest field " + k);
            } else {
                // Safe to hold during the field loop, because steps are added only at the start of
                // a section.
                QuestStep& st = q.steps.back();
                if (k == "id" && need(1))
                    st.id = v[0];
                else if (k == "value" && need(1))
                    st.value = v[0];
                else if (k == "code" && need(1))
                    st.code = static_cast<uint32_t>(v[0]);
                else if (k == "slotA" && need(1))
                    st.slotA = static_cast<int32_t>(v[0]);
                else if (k == "slotB" && need(1))
                    st.slotB = static_cast<int32_t>(v[0]);
                else if (k == "entry" && need(5))
                    st.entries.push_back({v[0], v[1], static_cast<uint32_t>(v[2]),
                                          static_cast<int32_t>(v[3]), static_cast<int32_t>(v[4])});
                else if (k.size() == 6 && k.compare(0, 5, "textA") == 0 && k[5] >= '0' &&
                         k[5] <= '4')
                    st.textsA[k[5] - '0'] = text;
                else if (k.size() == 6 && k.compare(0, 5, "textB") == 0 && k[5] >= '0' &&
                         k[5] <= '4')
                    st.textsB[k[5] - '0'] = text;
                else if (k == "textC")
                    st.textC = text;
                else
                    return Fail(error, line, "unknown or malformed step field " + k);
            }
        }
    }
    return true;
}

// The first line that is not a comment holds the titles, taken over without conversion and in any
// number. Every later line must have the full number of columns, though a column may be empty.
bool ParseCoolTime(std::string_view src, datawriters::CoolTimeFileContent& content,
                   std::string* error) {
    content = {};
    bool first = true;
    for (const Line& l : Lines(src)) {
        auto f = Split(l.text, '|');
        if (first) {
            for (auto t : f)
                content.titles.emplace_back(t);
            first = false;
            continue;
        }
        if (f.size() != kCoolTimeColumns)
            return Fail(error, l.number, "a row has ten fields");
        std::array<std::string, kCoolTimeColumns> row;
        for (int i = 0; i < kCoolTimeColumns; ++i)
            if (!GameText(f[static_cast<size_t>(i)], row[static_cast<size_t>(i)]) ||
                row[static_cast<size_t>(i)].size() > 255)
                return Fail(error, l.number,
                            "field not in code page 1258 or longer than 255 bytes");
        content.rows.push_back(row);
    }
    return true;
}

bool ParseExpansionOptions(std::string_view src, ExpansionOptionTables& t, std::string* error) {
    t = {};
    for (const Line& l : Lines(src)) {
        auto f = Split(l.text, '|');
        // Appends to out without clearing it, so several fields can be gathered in one list.
        // Numbers before a bad one stay in the list, which does not matter as the callers then
        // give up.
        auto nums = [&](std::string_view s, std::vector<uint32_t>& out) {
            for (auto w : Words(s)) {
                int64_t v;
                if (!Integer(w, v))
                    return false;
                out.push_back(static_cast<uint32_t>(v));
            }
            return true;
        };
        std::vector<uint32_t> v;
        std::string text;
        if (f[0] == "t1") {
            ExpansionOptionEntry1 e;
            if (f.size() != 6 || !nums(f[5], v) || v.size() != 6)
                return Fail(error, l.number, "t1 | 4 texts | 6 numbers");
            for (int i = 0; i < 4; ++i)
                if (!GameText(f[static_cast<size_t>(i) + 1], e.texts[i]))
                    return Fail(error, l.number, "text not in code page 1258");
            std::copy(v.begin(), v.end(), e.values);
            // The size before the insertion serves as the key, so entries are numbered 0, 1, 2 in
            // file order.
            t.table1[static_cast<int>(t.table1.size())] = e;
        } else if (f[0] == "t2") {
            ExpansionOptionEntry2 e;
            // Collects the id and the three values from fields 1, 2, 4 and 5 in that order;
            // together they must come to four numbers. Field 3 between them is the text.
            std::vector<uint32_t> head, singles;
            if (f.size() != 8 || !nums(f[1], head) || !nums(f[2], head) || !nums(f[4], head) ||
                !nums(f[5], head) || head.size() != 4 || !nums(f[7], singles) ||
                !GameText(f[3], e.text))
                return Fail(error, l.number, "t2 | id | v1 | text | v2 | v3 | a:b ... | v ...");
            e.id = head[0];
            e.value1 = head[1];
            e.value2 = head[2];
            e.value3 = head[3];
            // Each word is one pair, so "3:40 5:60" gives pairs 0 and 1, and blanks around the
            // colon would break a pair apart. An empty field gives no pairs and is accepted.
            for (auto pair : Words(f[6])) {
                auto ab = Split(pair, ':');
                std::vector<uint32_t> p;
                if (ab.size() != 2 || !nums(ab[0], p) || !nums(ab[1], p) || p.size() != 2)
                    return Fail(error, l.number, "pairs are a:b");
                e.pairs[static_cast<int>(e.pairs.size())] = {p[0], p[1]};
            }
            for (uint32_t s : singles)
                e.singles[static_cast<int>(e.singles.size())] = s;
            t.table2[static_cast<int>(t.table2.size())] = e;
        } else if (f[0] == "t3") {
            ExpansionOptionEntry3 e;
            if (f.size() != 3 || !nums(f[2], v) || v.size() != 3 || !GameText(f[1], e.text))
                return Fail(error, l.number, "t3 | text | 3 numbers");
            // The count was checked above, so the copy writes exactly three values.
            std::copy(v.begin(), v.end(), e.values);
            t.table3[static_cast<int>(t.table3.size())] = e;
        } else {
            return Fail(error, l.number, "lines start with t1, t2 or t3");
        }
    }
    return true;
}

bool ParseSpeech(std::string_view src, SpeechTables& t, std::string* error) {
    t = SpeechTables{};
    for (const Line& l : Lines(src)) {
        const std::vector<std::string_view> f = Split(Trim(l.text), '|');
        if (f.empty())
            continue;
        // Returns false for a field the line does not have, so it can be called before the number
        // of fields is checked.
        auto number = [&](size_t i, int32_t& v) {
            int64_t n = 0;
            if (i >= f.size() || !Integer(f[i], n))
                return false;
            v = static_cast<int32_t>(n);
            return true;
        };
        if (f[0] == "speaker") {
            SpeakerRecord r;
            if (!number(1, r.speakerId) || !number(2, r.displayValue) || f.size() != 4)
                return Fail(error, l.number, "speaker | id | display | ten line ids");
            const std::vector<std::string_view> ids = Words(f[3]);
            // Must match the array in the record, which the loop below fills by the same index.
            if (ids.size() != kSpeakerLines)
                return Fail(error, l.number, "a speaker has ten line ids");
            for (size_t i = 0; i < ids.size(); ++i) {
                int64_t n = 0;
                if (!Integer(ids[i], n))
                    return Fail(error, l.number, "a line id is a number");
                r.speechIds[i] = static_cast<int32_t>(n);
            }
            t.speakers.push_back(r);
        } else if (f[0] == "line") {
            SpeechRecord r;
            std::string text;
            if (f.size() != 7 || !number(1, r.speechId) || !number(2, r.textColourKind) ||
                !number(3, r.frameKind) || !number(4, r.tintKind) || !number(5, r.usesName))
                return Fail(error, l.number, "line | id | colour | frame | tint | name | text");
            // The text must be shorter than its field, which leaves at least one byte after it. As
            // the line must have exactly seven fields, the text itself cannot contain '|'.
            if (!GameText(Unescape(f[6]), text) || text.size() >= sizeof r.text)
                return Fail(error, l.number, "the text must fit 127 code page 1258 bytes");
            std::memcpy(r.text, text.data(), text.size());
            t.speeches.push_back(r);
        } else if (f[0] == "schedule") {
            ScheduleRecord r;
            if (f.size() != 5 || !number(1, r.key) || !number(2, r.unused) ||
                !number(3, r.speakerId) || !number(4, r.intervalSeconds))
                return Fail(error, l.number, "schedule | key | unused | speaker | seconds");
            t.schedules.push_back(r);
        } else {
            return Fail(error, l.number, "lines start with speaker, line or schedule");
        }
    }
    return true;
}

// The text cells stay in UTF-8: nothing here converts them to the game's code page. Each row is
// put into the sheet named last.
bool ParseTraceTexts(std::string_view src, std::vector<datawriters::WorkbookSheet>& sheets,
                     std::string* error) {
    sheets.clear();
    for (const Line& l : Lines(src)) {
        std::string_view t = Trim(l.text);
        if (t.substr(0, 7) == "[sheet " && t.back() == ']') {
            // Takes off the seven characters of "[sheet " and the closing bracket: "[sheet Main]"
            // has 12, so 4 remain.
            std::string_view name = Trim(t.substr(7, t.size() - 8));
            if (name.empty())
                return Fail(error, l.number, "a sheet needs a name");
            sheets.push_back({std::string(name), {}});
            continue;
        }
        if (sheets.empty())
            return Fail(error, l.number, "rows start after a [sheet NAME]");
        // Cuts at the first bar only, so the text may contain others.
        size_t bar = t.find('|');
        int64_t n;
        if (bar == std::string_view::npos || !Integer(t.substr(0, bar), n))
            return Fail(error, l.number, "number | text");
        sheets.back().rows.push_back(
            {datawriters::WorkbookCell::Number(static_cast<double>(n)),
             datawriters::WorkbookCell::Text(Unescape(Trim(t.substr(bar + 1))))});
    }
    return true;
}

// An unknown name leaves kind as it was. The keys are views of string literals, which last as long
// as the program.
bool KindFromName(std::string_view name, Kind& kind) {
    static const std::map<std::string_view, Kind> kKinds = {{"text", Kind::kTextTable},
                                                            {"records", Kind::kRecords},
                                                            {"quests", Kind::kQuests},
                                                            {"cooltime", Kind::kCoolTime},
                                                            {"expansion", Kind::kExpansionOptions},
                                                            {"tracetexts", Kind::kTraceTexts},
                                                            {"speech", Kind::kSpeech},
                                                            {"cp949", Kind::kCp949Lines},
                                                            {"script", Kind::kScript}};
    auto it = kKinds.find(name);
    if (it == kKinds.end())
        return false;
    kind = it->second;
    return true;
}

bool Build(Kind kind, const std::string& source, const std::string& output, std::string* error) {
    std::string src;
    if (!ReadSource(source, src, error))
        return false;
    // Names the output path itself, so its result is returned directly and not passed through the
    // helper below.
    auto write = [&](const std::string& path, const datawriters::Bytes& b) {
        return datawriters::WriteFile(path, b) || Fail(error, 0, "cannot write " + path);
    };
    auto where = [&](std::string* e) {
        if (e && !e->empty())
            *e = source + ": " + *e;
        return false;
    };
    switch (kind) {
        case Kind::kTextTable: {
            std::vector<datawriters::TextRow> rows;
            uint32_t cells;
            if (!ParseTextTable(src, rows, cells, error))
                return where(error);
            return write(output, datawriters::TextTableFile(rows, cells));
        }
        case Kind::kRecords: {
            auto r = std::make_unique<RecordSources>();
            if (!ParseRecords(src, *r, error))
                return where(error);
            // Here the output is a folder, not a file, and an empty one means the current folder.
            // One source makes five files; the chain stops at the first that cannot be written and
            // leaves the earlier ones in place.
            const std::string dir = output.empty() ? "." : output;
            return write(dir + "/" + datacontract::kItemFile,
                         datawriters::ItemTableFile(r->tables, r->version)) &&
                   write(dir + "/" + datacontract::kDropFile,
                         datawriters::DropTableFile(r->tables)) &&
                   write(dir + "/" + kGuildTypeLabelFile,
                         datawriters::GuildTypeLabelFile(r->guildTypes)) &&
                   write(dir + "/" + datacontract::kSettingsFile,
                         datawriters::SettingsFile(r->tables.settingsWords[0],
                                                   r->tables.settingsWords[1])) &&
                   write(dir + "/" + datacontract::kSetItemFile,
                         datawriters::SetItemFile(r->sets, r->setOptions));
        }
        case Kind::kQuests: {
            std::vector<QuestRecord> quests;
            datawriters::Bytes bytes;
            if (!ParseQuests(src, quests, error))
                return where(error);
            // Writing quests can fail on its own, so the writer takes the error pointer too.
            if (!datawriters::QuestFile(quests, bytes, error))
                return where(error);
            return write(output, bytes);
        }
        case Kind::kCoolTime: {
            datawriters::CoolTimeFileContent content;
            if (!ParseCoolTime(src, content, error))
                return where(error);
            return write(output, datawriters::CoolTimeFile(content));
        }
        case Kind::kExpansionOptions: {
            ExpansionOptionTables t;
            if (!ParseExpansionOptions(src, t, error))
                return where(error);
            return write(output, datawriters::ExpansionOptionFile(t));
        }
        case Kind::kTraceTexts: {
            std::vector<datawriters::WorkbookSheet> sheets;
            if (!ParseTraceTexts(src, sheets, error))
                return where(error);
            return write(output, datawriters::Workbook(sheets));
        }
        case Kind::kScript:
            // Copied byte for byte, without any check or conversion.
            return write(output, datawriters::Bytes(src.begin(), src.end()));
        case Kind::kCp949Lines: {
            // Has its own loop because the rules differ from the common reader: only a '#' in the
            // first column starts a comment, and a line of blanks is kept. Each kept line ends in
            // CR LF, also the last one when the source has no final line feed.
            std::string text(src.begin(), src.end()), out;
            size_t at = 0;
            while (at < text.size()) {
                size_t end = text.find('\n', at);
                if (end == std::string::npos)
                    end = text.size();
                std::string line = text.substr(at, end - at);
                // Goes past the end after the last line, which ends the loop.
                at = end + 1;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (line.empty() || line[0] == '#')
                    continue;
                out += platform::text::Utf8ToCp949(line) + "\r\n";
            }
            return write(output, datawriters::Bytes(out.begin(), out.end()));
        }
        case Kind::kSpeech: {
            SpeechTables t;
            if (!ParseSpeech(src, t, error))
                return where(error);
            return write(output, WriteSpeechInfo(t));
        }
    }
    // Reached only for a value that none of the cases covers.
    return false;
}

// Stops at the first job that fails; files written by the jobs before it stay.
bool BuildAll(const std::string& sourcesDir, const std::string& clientDir, std::string* error) {
    const std::string s = sourcesDir + "/";
    const std::string c = clientDir + "/";
    // A path beside the client folder, not inside it.
    const std::string scripts = clientDir + "/../datas/Scriptor/";
    struct Job {
        Kind kind;
        std::string source, output;
    };
    const std::vector<Job> jobs = {
        {Kind::kTextTable, s + "trmsg.txt", c + datacontract::kMainTextFile},
        {Kind::kTextTable, s + "Intermsg.txt", c + datacontract::kInterfaceTextFile},
        {Kind::kRecords, s + "tables.txt", clientDir},
        {Kind::kQuests, s + "quests.txt", c + datacontract::kQuestFile},
        {Kind::kCoolTime, s + "cooltime.txt", c + datacontract::kCoolTimeFile},
        {Kind::kExpansionOptions, s + "expansion_options.txt",
         c + datacontract::kExpansionOptionFile},
        {Kind::kTraceTexts, s + "tracetexts.txt", c + datacontract::kTraceWorkbookFile},
        {Kind::kSpeech, s + "speech.txt", c + kSpeechInfoFile},
        {Kind::kCp949Lines, s + "pet_stages.txt", c + datacontract::kPetStageFile},
        {Kind::kScript, s + "scripts/COUPLE_TOOLTIP_DATA.CFL", scripts + "COUPLE_TOOLTIP_DATA.CFL"},
        {Kind::kScript, s + "scripts/PARTY_SEARCH_REGION.CFL", scripts + "PARTY_SEARCH_REGION.CFL"},
    };
    for (const Job& j : jobs)
        if (!Build(j.kind, j.source, j.output, error))
            return false;
    return true;
}

}  // namespace datatool
