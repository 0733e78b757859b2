/*
 * Turns a scenario script into blocks of actions and looks up a block by its trigger. ParseFile
 * reads the whole file and hands the text to ParseText, which walks it line by line: a trigger
 * line opens a block, and an action line joins the block opened last. AppendField encodes the
 * typed fields of a send line into that action's bytes, so a payload is complete once the parse
 * ends. A mistake in a line stops the parse with the line's number and leaves the earlier blocks
 * in place.
 */
#include "devserver/Scenario.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace devserver {
namespace {

// Base 0 lets the prefix choose the base: 10 is ten, 0x10 is 16 and 010 is octal 8. Both bounds
// are inclusive, and *out is written only on success, so a failed parse leaves the caller's value
// alone.
bool ParseInteger(const std::string& s, int64_t min, int64_t max, int64_t* out) {
    if (s.empty())
        return false;
    // strtoll reports an overflow through errno but does not reset it, so an old error would fail
    // a good number. The *end test below refuses trailing characters, as in 12abc.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    *out = v;
    return true;
}

bool ParseUnsigned64(const std::string& s, uint64_t* out) {
    // strtoull takes a minus sign and wraps the value, so -1 would pass as the largest 64-bit
    // number.
    if (s.empty() || s[0] == '-')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, 0);
    if (errno != 0 || *end != '\0')
        return false;
    *out = v;
    return true;
}

// One field token "type:value" appended to the payload.
bool AppendField(const std::string& token, Bytes* out, std::string* why) {
    // The first colon splits the token, so a value may hold more of them: text:a:b has type text
    // and value a:b.
    size_t colon = token.find(':');
    if (colon == std::string::npos) {
        *why = "field without type: " + token;
        return false;
    }
    std::string type = token.substr(0, colon);
    std::string value = token.substr(colon + 1);
    ByteWriter w(*out);
    int64_t v = 0;
    struct IntType {
        const char* name;
        int64_t min, max;
        int bytes;
    };
    static const IntType kInts[] = {
        {"u8", 0, 0xFF, 1},          {"i8", -128, 127, 1},
        {"u16", 0, 0xFFFF, 2},       {"i16", -32768, 32767, 2},
        {"u32", 0, 0xFFFFFFFFll, 4}, {"i32", -2147483648ll, 2147483647ll, 4},
    };
    // The table covers the types that fit a 64-bit signed range check; u64 and i64 follow
    // separately because u64 goes beyond int64_t.
    for (const IntType& t : kInts) {
        if (type != t.name)
            continue;
        if (!ParseInteger(value, t.min, t.max, &v)) {
            *why = "bad value for " + type + ": " + value;
            return false;
        }
        // Writes the low bytes first, which also gives negative values their two's complement
        // form: i16:-2 becomes FE FF.
        for (int i = 0; i < t.bytes; ++i)
            w.U8(static_cast<uint32_t>(v >> (8 * i)) & 0xFF);
        return true;
    }
    if (type == "u64" || type == "i64") {
        uint64_t u = 0;
        if (type == "u64" ? !ParseUnsigned64(value, &u)
                          : !ParseInteger(value, INT64_MIN, INT64_MAX, &v)) {
            *why = "bad value for " + type + ": " + value;
            return false;
        }
        w.U64(type == "u64" ? u : static_cast<uint64_t>(v));
        return true;
    }
    if (type == "f32") {
        char* end = nullptr;
        // The range is not checked here: a value too large for a float becomes infinity, and
        // strtof also reads inf and nan, so a script can send such floats.
        float f = std::strtof(value.c_str(), &end);
        if (value.empty() || *end != '\0') {
            *why = "bad value for f32: " + value;
            return false;
        }
        w.F32(f);
        return true;
    }
    if (type == "hex") {
        if (!ParseHex(value, out)) {
            *why = "bad hex: " + value;
            return false;
        }
        return true;
    }
    if (type == "zeros") {
        if (!ParseInteger(value, 0, 65535, &v)) {
            *why = "bad count for zeros: " + value;
            return false;
        }
        w.Zeros(static_cast<size_t>(v));
        return true;
    }
    if (type == "text") {
        w.Text16(value);
        return true;
    }
    // The width is part of the type name: str16:Hero has type str16 and fills 16 bytes. A bare str
    // has no width and falls through to the unknown type.
    if (type.size() > 3 && type.compare(0, 3, "str") == 0) {
        if (!ParseInteger(type.substr(3), 1, 4096, &v)) {
            *why = "bad width: " + type;
            return false;
        }
        w.FixedText(value, static_cast<size_t>(v));
        return true;
    }
    *why = "unknown field type: " + type;
    return false;
}

}  // namespace

bool Scenario::ParseFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseText(ss.str(), error);
}

// Parses into a local list and replaces blocks only at the end, so a failed parse leaves the
// scenario as it was. An empty text is valid and gives no blocks.
bool Scenario::ParseText(const std::string& text, std::string* error) {
    std::vector<ScenarioBlock> parsed;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The comment mark cuts the line wherever it stands, even inside a field, so a text value
        // cannot contain it.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        // Splitting on white space also drops the carriage return of CRLF files. It means too that
        // a text value cannot contain a space.
        std::istringstream ts(line);
        std::vector<std::string> words;
        for (std::string w; ts >> w;)
            words.push_back(w);
        if (words.empty())
            continue;
        auto fail = [&](const std::string& what) {
            *error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        const std::string& verb = words[0];
        int64_t v = 0;

        if (verb == "on" || verb == "after-connect") {
            ScenarioBlock b;
            b.line = number;
            // next is the index of the first word after the trigger. For "on login 0x8050 once"
            // the opcode is word 2, next becomes 3, "once" moves it to 4, and that equals the word
            // count.
            size_t next = 1;
            if (verb == "after-connect") {
                b.trigger = TriggerKind::kConnect;
            } else if (words.size() < 2) {
                return fail("'on' needs a trigger");
            } else if (words[1] == "connect") {
                b.trigger = TriggerKind::kConnect;
                next = 2;
            } else if (words[1] == "zone-connect") {
                b.trigger = TriggerKind::kZoneConnect;
                next = 2;
            } else if (words[1] == "login-connect") {
                b.trigger = TriggerKind::kLoginConnect;
                next = 2;
            } else {
                size_t at = 1;
                b.trigger = TriggerKind::kGameOpcode;
                if (words[1] == "login") {
                    b.trigger = TriggerKind::kLoginOpcode;
                    at = 2;
                }
                if (at >= words.size() || !ParseInteger(words[at], 0, 0xFFFF, &v)) {
                    return fail("bad opcode");
                }
                b.opcode = static_cast<uint16_t>(v);
                next = at + 1;
            }
            if (next < words.size() && words[next] == "once") {
                b.once = true;
                ++next;
            }
            if (next != words.size())
                return fail("unexpected words after the trigger");
            parsed.push_back(std::move(b));
            continue;
        }

        if (parsed.empty())
            return fail("action before the first 'on'");
        ScenarioAction a;
        a.line = number;
        size_t args = words.size() - 1;
        if (verb == "reply" || verb == "coalesce" || verb == "flush" || verb == "bundle" ||
            verb == "end-bundle" || verb == "drop") {
            if (args != 0)
                return fail(verb + " takes no arguments");
            a.kind = verb == "reply"      ? ActionKind::kReply
                     : verb == "coalesce" ? ActionKind::kCoalesce
                     : verb == "flush"    ? ActionKind::kFlush
                     : verb == "bundle"   ? ActionKind::kBundle
                     : verb == "drop"     ? ActionKind::kDrop
                                          : ActionKind::kEndBundle;
        } else if (verb == "wait" || verb == "split-at") {
            // One limit serves both verbs: at most 600,000, which for a wait is ten minutes in
            // milliseconds.
            if (args != 1 || !ParseInteger(words[1], 0, 600000, &v)) {
                return fail(verb + " needs one number");
            }
            a.kind = verb == "wait" ? ActionKind::kWait : ActionKind::kSplitAt;
            a.number = static_cast<uint32_t>(v);
        } else if (verb == "send-raw") {
            a.kind = ActionKind::kSendRaw;
            // The words are joined before decoding, so the bytes may be written in groups with
            // spaces between them.
            std::string hex;
            for (size_t i = 1; i < words.size(); ++i)
                hex += words[i];
            if (hex.empty() || !ParseHex(hex, &a.bytes))
                return fail("bad hex");
        } else if (verb == "send") {
            a.kind = ActionKind::kSend;
            if (args < 1 || !ParseInteger(words[1], 0, 0xFFFF, &v))
                return fail("bad opcode");
            a.opcode = static_cast<uint16_t>(v);
            // Options and fields may be mixed in any order; the fields alone add to the payload,
            // in the order they are written.
            for (size_t i = 2; i < words.size(); ++i) {
                const std::string& w = words[i];
                if (w.compare(0, 3, "id=") == 0) {
                    // The own id is kept as a flag because a connection gets its id at login;
                    // RunAction fills it in when it sends.
                    if (w == "id=own") {
                        a.id_is_own = true;
                    } else if (!ParseInteger(w.substr(3), 0, 0xFFFF, &v)) {
                        return fail("bad id");
                    } else {
                        a.id = static_cast<uint16_t>(v);
                    }
                } else if (w.compare(0, 5, "size=") == 0) {
                    if (!ParseInteger(w.substr(5), 0, 0xFFFF, &v))
                        return fail("bad size");
                    a.size_field = static_cast<int>(v);
                } else {
                    std::string why;
                    if (!AppendField(w, &a.bytes, &why))
                        return fail(why);
                }
            }
        } else if (verb == "zone-move") {
            a.kind = ActionKind::kZoneMove;
            if (args == 2) {
                a.host = words[1];
                // The zone order carries the host in a 16-byte field, which leaves 15 characters
                // and a closing zero.
                if (a.host.size() > 15)
                    return fail("host longer than 15 characters");
                if (!ParseInteger(words[2], 1, 65535, &v))
                    return fail("bad port");
                a.number = static_cast<uint32_t>(v);
            } else if (args != 0) {
                return fail("zone-move takes no arguments or a host and a port");
            }
        } else {
            return fail("unknown action: " + verb);
        }
        parsed.back().actions.push_back(std::move(a));
    }
    blocks = std::move(parsed);
    return true;
}

// The opcode counts only for the two opcode triggers and is ignored for the connect triggers. The
// first match wins, whether or not it is marked once.
int Scenario::Find(TriggerKind trigger, uint16_t opcode) const {
    for (size_t i = 0; i < blocks.size(); ++i) {
        const ScenarioBlock& b = blocks[i];
        if (b.trigger != trigger)
            continue;
        if ((trigger == TriggerKind::kGameOpcode || trigger == TriggerKind::kLoginOpcode) &&
            b.opcode != opcode) {
            continue;
        }
        return static_cast<int>(i);
    }
    return -1;
}

}  // namespace devserver
