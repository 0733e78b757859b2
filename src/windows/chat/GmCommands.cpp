// The game masters' and developers' words of the chat line: most go to the server as a command
// line (opcode 8 whose chat type is the command's code) and the server decides whether the
// sender may use them; a few switch local views; the warp list teleports by a place's name.
#include <tinyxml.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/XmlText.h"
#include "net/CSessionMng.h"
#include "platform/fs/FileSystem.h"
#include "ui/MessageUnit.h"
#include "windows/chat/InterChat.h"
#include "windows/chat/SlashCommands.h"

namespace {

constexpr uint16_t kWarpOpcode = 72;
constexpr uint32_t kWarpSubCommand = 8;
constexpr int kAdminWordsFirstLine = 25;
constexpr const char* kAdminFixedLine =
    "/warstart1 /warstart2 /giveqi /buffinfo /NPCinfo /killmonster /detaillog /PC /EVENTPC "
    "/\xB3\xAD\xB0\xAD\xC7\xCF\xC1\xF6\xBE\xCA\xBE\xC6 /kigong /bunno /pov\xB9\xAB\xBD\xC3 "
    "/pov\xC3\xBC\xC5\xA9";

// Compares the typed word with entry n of the main text table. A blank entry matches nothing, so
// an empty word cannot set off a command whose text is blank.
bool Is(const std::string& first, uint32_t n) {
    const char* w = MainText(n);
    return w[0] && first == w;
}

SlashCommandLinkSet& L() {
    return SlashCommandLinks();
}

// Without a send link nothing goes out and the result is false; the link is tested first because
// calling an empty one would fail.
bool Send(const uint8_t* bytes, int n) {
    return ChatWorld().send && ChatWorld().send(bytes, n);
}

// Gives the single word after the first space, skipping extra spaces: "/attdis  12 5" gives "12".
// A line without a space, or with nothing but spaces after the word, gives an empty string, which
// callers take as "no argument".
std::string Argument(const char* line) {
    const char* p = std::strchr(line, ' ');
    if (!p)
        return "";
    while (*p == ' ')
        ++p;
    const char* end = p;
    while (*end && *end != ' ')
        ++end;
    return std::string(p, static_cast<size_t>(end - p));
}

// Unlike Argument, this keeps everything after the first space, further spaces included: "/x  a b"
// gives " a b".
std::string Rest(const char* line) {
    const char* p = std::strchr(line, ' ');
    return p ? std::string(p + 1) : std::string();
}

// A command line: chat type = the code, the name field and the text as given.
void CommandLine(uint8_t code, const std::string& name, const std::string& text, bool length,
                 int textLimit = ChatLine::kTextLimit) {
    ChatLinePacket request;
    request.SetType(code);
    if (!name.empty())
        request.SetName(name.c_str(), ChatLine::kNameSize - 1);
    if (!text.empty())
        request.SetText(text.c_str(), textLimit);
    // Done after the setters, so that a command which carries no counted text goes out with a zero
    // length field whatever they stored there.
    if (!length)
        request.payload[ChatLine::kLength] = 0;
    uint8_t wire[ChatLine::kWholeBytes];
    Send(wire, request.Request(wire, true));
    LogLine("command line %d", static_cast<int>(code));
}

// Both results get their "nothing picked" values first, so they are defined even when no target
// link is set. Success also needs an id of 0 or more; the name is left to the link.
bool Target(int32_t* id, bool* player, std::string* name) {
    *id = -1;
    *player = false;
    return L().target && L().target(id, player, name) && *id >= 0;
}

// The target's object id as the commands write it (" %d").
std::string TargetText(int32_t id) {
    char text[32];
    const TraceArg args[] = {TraceArg(id)};
    FormatTraceText(" %d", args, 1, text, sizeof text);
    return text;
}

bool Gm() {
    return L().gm && L().gm();
}

// Builds the 30 bytes by hand: a head of three 16-bit words (own id, opcode, 24 for the bytes that
// follow the head), then sub-command at 6, x at 10, height at 14, z at 18 and map at 22. Bytes 26
// to 29 stay zero. A moved field needs its offset changed here, since no struct describes the
// layout.
void Warp(uint32_t map, float x, float z) {
    uint8_t p[30] = {};
    const uint16_t head[3] = {static_cast<uint16_t>(ChatWorld().ownId ? ChatWorld().ownId() : 0),
                              kWarpOpcode, 24};
    std::memcpy(p, head, sizeof head);
    std::memcpy(p + 6, &kWarpSubCommand, 4);
    std::memcpy(p + 10, &x, 4);
    std::memcpy(p + 14, &kWarpHeight, 4);
    std::memcpy(p + 18, &z, 4);
    std::memcpy(p + 22, &map, 4);
    Send(p, sizeof p);
    LogLine("Chat: warp to map %u (%.0f, %.0f)", map, static_cast<double>(x), static_cast<double>(z));
}

// Reads an unsigned 32-bit decimal and writes the result only on success, so a failed call leaves
// the caller's value as it was. Null and empty text are refused.
bool Decimal(const char* t, uint32_t* out) {
    if (!t || !*t)
        return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(t, &end, 10);
    while (end && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    // strtoull would take leading blanks and a sign, so the first character must itself be a
    // digit: "-5" and " 5" fail, while "12 " passes because trailing blanks were skipped. A number
    // too long even for strtoull comes back as its largest value and fails the 32-bit limit, as
    // 4294967296 does.
    if (!end || *end || v > 0xFFFFFFFFull || !std::isdigit(static_cast<unsigned char>(*t)))
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Words that only send a command line: (text number or literal, code, what goes along).
enum class Args { kNone, kRest, kRestName, kTargetText, kArgumentText };
// A row is matched by its literal when it has one, otherwise by its text number; rows with a
// literal therefore leave the number at 0.
struct CodeWord {
    uint32_t text;
    const char* literal;
    uint8_t code;
    Args args;
};
// The first matching row wins. Two words may share a code: 135 is reached through text 2168 and
// through the last literal.
constexpr CodeWord kCodeWords[] = {
    {1707, nullptr, 16, Args::kNone},       {3427, nullptr, 141, Args::kNone},
    {4047, nullptr, 146, Args::kNone},      {2168, nullptr, 135, Args::kNone},
    {2167, nullptr, 136, Args::kNone},      {3818, nullptr, 56, Args::kNone},
    {3819, nullptr, 57, Args::kNone},       {564, nullptr, 108, Args::kNone},
    {565, nullptr, 109, Args::kNone},       {567, nullptr, 111, Args::kNone},
    {568, nullptr, 112, Args::kNone},       {572, nullptr, 116, Args::kNone},
    {573, nullptr, 117, Args::kNone},       {576, nullptr, 120, Args::kNone},
    {577, nullptr, 121, Args::kNone},       {578, nullptr, 122, Args::kNone},
    {1904, nullptr, 133, Args::kNone},      {566, nullptr, 110, Args::kRest},
    {579, nullptr, 123, Args::kRest},       {580, nullptr, 124, Args::kRest},
    {581, nullptr, 125, Args::kRest},       {582, nullptr, 126, Args::kRest},
    {583, nullptr, 127, Args::kRest},       {574, nullptr, 118, Args::kRest},
    {560, nullptr, 104, Args::kRestName},   {561, nullptr, 105, Args::kRestName},
    {1905, nullptr, 134, Args::kRestName},  {2346, nullptr, 137, Args::kRestName},
    {2525, nullptr, 139, Args::kTargetText}, {2526, nullptr, 140, Args::kTargetText},
    {3521, nullptr, 142, Args::kTargetText}, {3522, nullptr, 143, Args::kTargetText},
    {3523, nullptr, 144, Args::kTargetText}, {3924, nullptr, 213, Args::kArgumentText},
    {3925, nullptr, 214, Args::kArgumentText},
    {0, "/detaillog", 207, Args::kNone},    {0, "/PC", 17, Args::kNone},
    {0, "/EVENTPC", 18, Args::kNone},       {0, "/kigong", 211, Args::kNone},
    {0, "/bunno", 212, Args::kNone},        {2447, nullptr, 202, Args::kNone},
    {0, "/\xB3\xAD\xB0\xAD\xC7\xCF\xC1\xF6\xBE\xCA\xBE\xC6", 145, Args::kNone},
    {0, "/\xB1\xB8\xB8\xA7\xC0\xA7\xBB\xEA\xC3\xA5", 135, Args::kNone},
};

// True means that the word was recognised, not that something was sent: a target command without a
// picked player, or an argument command without an argument, still ends here with true.
bool RunCodeWord(const std::string& first, const char* line) {
    for (const CodeWord& c : kCodeWords) {
        if (c.literal ? first != c.literal : !Is(first, c.text))
            continue;
        switch (c.args) {
        case Args::kNone: CommandLine(c.code, "", "", false); break;
        // The text is cut to 80 bytes before it is handed over; the length field is kept, unlike
        // in the kNone and kRestName forms.
        case Args::kRest: CommandLine(c.code, "", Rest(line).substr(0, 80), true); break;
        // The whole rest of the line travels in the name field, so CommandLine limits it to one
        // byte less than that field.
        case Args::kRestName: CommandLine(c.code, Rest(line), "", false); break;
        case Args::kTargetText: {
            int32_t id;
            bool player;
            std::string name;
            // Only a player will do here, and the id is written without the leading space that
            // TargetText puts before it for /NPCinfo and /killmonster.
            if (Target(&id, &player, &name) && player)
                CommandLine(c.code, "", std::to_string(id), true);
            break;
        }
        case Args::kArgumentText: {
            const std::string a = Argument(line);
            if (!a.empty())
                CommandLine(c.code, "", a, true);
            break;
        }
        }
        return true;
    }
    return false;
}

}  // namespace

// Each child of the root is one place, and its first four child elements are read by position as
// name, map, x and z; their tag names are not looked at. The list is emptied first, so false (no
// root) leaves it empty, while a root without usable entries still gives true.
bool ParseWarpList(const std::string& text, std::vector<WarpListEntry>& out) {
    out.clear();
    TiXmlDocument doc;
    const TiXmlElement* root = ParseXmlRoot(doc, text);
    if (!root)
        return false;
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        // The other three pointers start as null and the walk stops at the first gap, so a null
        // f[3] means fewer than four children. A fifth child is ignored.
        const TiXmlElement* f[4] = {e->FirstChildElement()};
        for (int i = 1; i < 4 && f[i - 1]; ++i)
            f[i] = f[i - 1]->NextSiblingElement();
        if (!f[3])
            continue;
        const char* name = f[0]->GetText();
        WarpListEntry w;
        // An entry the list cannot hold whole is skipped, never cut into another place's name.
        if (!name || std::strlen(name) > static_cast<size_t>(kWarpNameLimit) ||
            !Decimal(f[1]->GetText(), &w.map) || !Decimal(f[2]->GetText(), &w.x) ||
            !Decimal(f[3]->GetText(), &w.z))
            continue;
        std::memcpy(w.name, name, std::strlen(name));
        out.push_back(w);
    }
    return true;
}

std::vector<std::string> AdminHelpLines(const std::string& text) {
    std::string lines[kAdminLines];
    std::istringstream in(text);
    std::string token;
    int k = 0;
    while (in >> token) {
        char* end = nullptr;
        const long n = std::strtol(token.c_str(), &end, 10);
        if (!end || *end)
            break;  // reading stops at the first word that is no number
        // Counted before the checks below, so a number that is out of range or has no text still
        // uses up its place on the line.
        ++k;
        const int line = k / kAdminWordsFirstLine;
        if (line >= kAdminLines)
            break;
        if (n < 0 || n >= static_cast<long>(MsgTable::kEntryCount))
            continue;
        const char* t = MainTextTable().GetText(static_cast<uint32_t>(n));
        if (!t || !t[0])
            continue;
        const std::string word = std::string(t) + " ";
        // The strict comparison leaves a byte for the terminator. A word that does not fit is
        // dropped, but a shorter one after it may still go on the same line.
        if (lines[line].size() + word.size() < static_cast<size_t>(kAdminLineSize))
            lines[line] += word;
    }
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (!l.empty())
            out.push_back(l);
    return out;
}

// The old list goes first, so a file that cannot be read leaves no places rather than stale ones.
void InterChat::LoadWarpList() {
    warpList.clear();
    char path[512];
    std::snprintf(path, sizeof path, "%s\\datas\\ZURData\\warp.xml", InstallRoot());
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes))
        return;
    ParseWarpList(std::string(bytes.begin(), bytes.end()), warpList);
    LogLine("warp list %d places", static_cast<int>(warpList.size()));
}

// Makes two passes: a full name, matched with its case, wins over a short form anywhere in the
// list. False means that the word names no place.
bool InterChat::RunWarpWord(const char* word) {
    if (!word || word[0] != '/')
        return false;
    for (const WarpListEntry& w : warpList)
        if (std::strcmp(word + 1, w.name) == 0) {
            Warp(w.map, static_cast<float>(w.x), static_cast<float>(w.z));
            return true;
        }
    // "/" and the first eight characters of a name, then the number of the map's floor.
    for (const WarpListEntry& w : warpList) {
        // Ten characters are the least that can hold the slash, eight letters and one digit. With
        // an entry "Abcdefghij" on map 100, "/abcdefgh3" matches in any case, reads 3 from offset
        // 9 and warps to 100 + 3 - 1 = map 102.
        if (std::strlen(w.name) < 8 || std::strlen(word) < 10 || strncasecmp(word + 1, w.name, 8) != 0)
            continue;
        uint32_t n = 0;
        // Floors count from 1; a 0 would lead to the map before the entry's own. A tail that is no
        // number only moves the search on to the next entry.
        if (!Decimal(word + 9, &n) || n == 0)
            continue;
        Warp(w.map + n - 1, static_cast<float>(w.x), static_cast<float>(w.z));
        return true;
    }
    return false;
}

// Words with their own handling are tested here before the code table is tried. True means that
// the word is dealt with, even when a missing target or argument kept anything from being sent. A
// null word becomes an empty one, which matches nothing.
bool InterChat::RunGmCommand(const char* word, char*, const char* line) {
    const std::string first = word ? word : "";
    int32_t id;
    bool player;
    std::string name;
    if (first == "/NPCinfo" || first == "/killmonster") {
        if (Target(&id, &player, &name))
            CommandLine(first == "/NPCinfo" ? 210 : 130, "", TargetText(id), true);
        return true;
    }
    // This request is a bare six-byte head: a zero id, the opcode, and a zero length because
    // nothing follows.
    if (Is(first, 2717)) {
        uint8_t p[6] = {};
        const uint16_t head[3] = {0, 5990, 0};
        std::memcpy(p, head, sizeof head);
        Send(p, sizeof p);
        return true;
    }
    if (Is(first, 2475)) {
        uint8_t p[6] = {};
        const uint16_t head[3] = {0, 5904, 0};
        std::memcpy(p, head, sizeof head);
        Send(p, sizeof p);
        return true;
    }
    // Without an argument the current level is shown, 0 if no link supplies one. With an argument
    // it is set: the weapon level only from 0 to 2, the skill level unchecked. atoi turns a word
    // that is no number into 0, so such a word sets level 0.
    if (first == "/weaponeffect" || first == "/skilleffect") {
        const bool weapon = first == "/weaponeffect";
        const std::string a = Argument(line);
        if (a.empty()) {
            char text[64];
            const int level = weapon ? (L().weaponEffectLevel ? L().weaponEffectLevel() : 0)
                                     : (L().skillEffectLevel ? L().skillEffectLevel() : 0);
            std::snprintf(text, sizeof text, weapon ? "WeaponEffect Status : %d" : "SkillEffect Status : %d",
                          level);
            AddMessageUnit(new MessageUnit(text, 12, 0, 0));
            return true;
        }
        const int v = std::atoi(a.c_str());
        if (weapon && v >= 0 && v <= 2 && L().setWeaponEffectLevel)
            L().setWeaponEffectLevel(v);
        else if (!weapon && L().setSkillEffectLevel)
            L().setSkillEffectLevel(v);
        return true;
    }
    if (first == "/attdis") {
        if (L().setAttackDistance)
            L().setAttackDistance(std::atoi(Argument(line).c_str()));
        return true;
    }
    if (first == "/version") {
        char text[64];
        std::snprintf(text, sizeof text, "VIETNAM  VER:%d", static_cast<int>(kClientVersion));
        AddMessageUnit(new MessageUnit(text, 9, 0, 0));
        return true;
    }
    // The word counts as handled for everyone, but only a game master gets the list. The file is
    // read before anything is shown, so without it not even the fixed line appears.
    if (first == "/??") {
        if (!Gm())
            return true;
        std::vector<uint8_t> bytes;
        if (!platform::fs::ReadWholeFile("admin.txt", bytes))
            return true;
        AddMessageUnit(new MessageUnit(kAdminFixedLine, 0, 0, 0));
        for (const std::string& l : AdminHelpLines(std::string(bytes.begin(), bytes.end())))
            AddMessageUnit(new MessageUnit(l.c_str(), 0, 0, 0));
        return true;
    }
    if (first == "/disposition") {
        if (Target(&id, &player, &name) && player)
            CommandLine(220, name, Argument(line), true);
        return true;
    }
    if (Is(first, 4091) || Is(first, 4092)) {
        const std::string a = Argument(line);
        if (!a.empty())
            CommandLine(Is(first, 4091) ? 218 : 219, "", a, true);
        return true;
    }
    if (Is(first, 555)) {
        // Teleport to coordinates: x and z from the next two words.
        std::istringstream in(Rest(line));
        double x = 0, z = 0;
        // Both numbers must parse, and a missing mapKnown link counts as a known map. Words after
        // the second number are ignored, and map 0 goes out with the coordinates.
        if ((in >> x >> z) && (!L().mapKnown || L().mapKnown()))
            Warp(0, static_cast<float>(x), static_cast<float>(z));
        return true;
    }
    // Each word has two forms: with an argument it sends that argument under code 230 or 231,
    // without one it sends code 209 whose text is a single byte, 1 or 2, telling the two words
    // apart.
    if (first == "/warstart1" || first == "/warstart2") {
        const bool one = first == "/warstart1";
        const std::string a = Argument(line);
        if (!a.empty())
            CommandLine(one ? 230 : 231, "", a, true);
        else
            CommandLine(209, "", one ? "\x01" : "\x02", true);
        return true;
    }
    return RunCodeWord(first, line);
}
