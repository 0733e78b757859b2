// The chat line's player commands: a line that starts with "/" is recognised by its first word
// (a text-table entry in the installed language, compared byte for byte), checked, and then
// sent as a request, handed to a window or done here. Emotes, costume motions and couple words
// are tried at the common tail with the GM words (GmCommands.cpp).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "platform/fs/FileSystem.h"
#include "windows/chat/InterChat.h"
#include "windows/chat/SlashCommands.h"
#include "framework/LinkTables.h"

namespace {

constexpr uint16_t kEmoteOpcode = 36;
constexpr uint16_t kTradeOpcode = 151;
constexpr uint16_t kMarkOpcode = 236;
constexpr uint16_t kSavedPlaceOpcode = 4108;
constexpr int kTradeLevel = 8;
constexpr int kShoutLimit = 80;
constexpr const char* kMarkFolder = "..\\Client\\Guild";
constexpr const char* kMarkFile = "..\\Client\\Guild\\Mark.bmp";

// Order matters: Shout takes the first four for the plain shout and the last four for the super
// shout, and its help line names them in this order.
constexpr uint64_t kShoutItems[8] = {1007000001, 1007000015, 1007000019, 1007000022,
                                     1007000025, 1007000026, 1007000027, 1007000028};
constexpr uint64_t kCharmItems[9] = {1007000002, 1007000003, 1007000020, 1007000023, 1007000008,
                                     1007000021, 1700001,    1700002,    1700003};

// The first word equals the text's word (an empty text never matches).
bool Is(const std::string& first, uint32_t n) {
    const char* w = MainText(n);
    return w[0] && first == w;
}

int Map() {
    // An unset link counts as map 0, which is in none of the map sets below, so no map rule
    // refuses a command then.
    return ChatWorld().currentMap ? ChatWorld().currentMap() : 0;
}

bool HallMap(int map) {
    return map == 9001 || map == 9101 || map == 9201;
}

bool BlockedMap(int map) {
    return map == 8001 || HallMap(map);
}

bool Set4001(int map) {
    return map == 4001 || map == 7001 || map == 7101 || map == 7201 || map == 8001;
}

bool Set2401(int map) {
    return (map >= 2401 && map <= 3201) || map == 7001 || map == 7101;
}

bool Set21001(int map) {
    return (map >= 21001 && map <= 21401) || map == 5201 || map == 5401 || map == 5601 ||
           map == 25301 || map == 25501 || map == 25701;
}

bool SpecialWarMap(int map) {
    // Matches 2301, 2311 and so on up to 2361, not the numbers between them.
    return map >= 2301 && map <= 2361 && (map - 2301) % 10 == 0;
}

int OwnId() {
    return ChatWorld().ownId ? ChatWorld().ownId() : 0;
}

const char* OwnName() {
    const char* n = ChatWorld().ownName ? ChatWorld().ownName() : nullptr;
    return n ? n : "";
}

int OwnLevel() {
    return ChatWorld().ownLevel ? ChatWorld().ownLevel() : 0;
}

// False also when no send link is set, so a caller that keeps state on success, as TradeRequest
// does, does not record a request that never left.
bool Send(const uint8_t* bytes, int n) {
    return ChatWorld().send && ChatWorld().send(bytes, n);
}

// A packet of header {own id, opcode, size} and the payload.
std::vector<uint8_t> Packet(uint16_t opcode, int size, int payload) {
    // The vector starts zeroed, so payload bytes that a caller does not fill go out as 0. The size
    // field is a separate argument from the payload length because the emote packets carry 0
    // there.
    std::vector<uint8_t> p(static_cast<size_t>(6 + payload));
    const uint16_t head[3] = {static_cast<uint16_t>(OwnId()), opcode, static_cast<uint16_t>(size)};
    std::memcpy(p.data(), head, sizeof head);
    return p;
}

template <class T>
void Put(std::vector<uint8_t>& p, int at, T v) {
    // The offset counts from the start of the payload, after the 6-byte header. Nothing checks it
    // here: at plus the size of the value must fit the payload length given to Packet. The type
    // named at the call decides how many bytes are written.
    std::memcpy(p.data() + 6 + at, &v, sizeof v);
}

// The second blank-separated word of a line.
std::string Argument(const char* line) {
    const char* p = std::strchr(line, ' ');
    if (!p)
        return "";
    // A run of blanks before the word is skipped, and a line that ends in blanks gives an empty
    // string.
    while (*p == ' ')
        ++p;
    const char* end = p;
    while (*end && *end != ' ')
        ++end;
    return std::string(p, static_cast<size_t>(end - p));
}

// Everything after the first word and one blank.
std::string Rest(const char* line) {
    const char* p = std::strchr(line, ' ');
    // Only one blank is dropped, so further leading blanks stay in the text and count towards the
    // shout limit.
    return p ? std::string(p + 1) : std::string();
}

SlashCommandLinkSet& L() {
    return SlashCommandLinks();
}

int BagSlots() {
    return L().bagSlots ? L().bagSlots() : 0;
}

uint64_t BagItem(int slot) {
    return L().bagItem ? L().bagItem(slot) : 0;
}

bool BagFree(int slot) {
    return L().bagItemFree && L().bagItemFree(slot);
}

void Mark(int slot, bool on) {
    if (L().markBagItem)
        L().markBagItem(slot, on);
}

void EmoteRequest(uint8_t motion) {
    // The size field stays 0 as the server has always read it: one motion byte follows.
    std::vector<uint8_t> p = Packet(kEmoteOpcode, 0, 1);
    p[6] = motion;
    Send(p.data(), static_cast<int>(p.size()));
}

void MotionWithId(uint8_t motion, uint64_t id) {
    std::vector<uint8_t> p = Packet(kEmoteOpcode, 0, 9);
    p[6] = motion;
    std::memcpy(p.data() + 7, &id, 8);
    Send(p.data(), static_cast<int>(p.size()));
}

}  // namespace

SlashCommandLinkSet& SlashCommandLinks() {
    // Built on the first call, so it can already be filled while other globals are being
    // initialised.
    static SlashCommandLinkSet links;
    return links;
}

namespace {

// The shout words: mark the free shout items of the kind, refuse without one, show the help
// line for a bare word, else send the line.
void Shout(InterChat& chat, const char* line, bool super) {
    // Index of the first of the four items of this kind in kShoutItems.
    const int first = super ? 4 : 0;
    std::vector<int> marked;
    bool found = false, busy = false;
    for (int s = 0; s < BagSlots(); ++s) {
        const uint64_t id = BagItem(s);
        bool kind = false;
        for (int k = first; k < first + 4; ++k)
            kind = kind || id == kShoutItems[k];
        if (!kind)
            continue;
        found = true;
        if (BagFree(s)) {
            // Every free item of the kind is marked, not just one, and each slot is remembered so
            // that the paths that send nothing can undo exactly these marks.
            Mark(s, true);
            marked.push_back(s);
        } else {
            busy = true;
        }
    }
    auto unmark = [&] {
        for (int s : marked)
            Mark(s, false);
    };
    if (!found) {
        chat.AddSysMessage(super ? 1097 : 905, 9);
        return;
    }
    // Items in use are a reason to refuse only when no free one was found; one free item is enough
    // to go on.
    if (marked.empty() && busy) {
        chat.AddSysMessage(super ? 1101 : 910, 9);
        return;
    }
    const std::string rest = Rest(line);
    if (rest.find_first_not_of(' ') == std::string::npos) {
        // The help names the four items; nothing goes out, so the marks go again (the server's
        // answer that would clear them never comes).
        char* scratch = MainTextTable().GetText(MsgTable::kScratchText2);
        const TraceArg args[] = {TraceArg(static_cast<int64_t>(kShoutItems[first])),
                                 TraceArg(static_cast<int64_t>(kShoutItems[first + 1])),
                                 TraceArg(static_cast<int64_t>(kShoutItems[first + 2])),
                                 TraceArg(static_cast<int64_t>(kShoutItems[first + 3]))};
        // AddSysMessage takes a text number, so the finished help line is written into a scratch
        // entry of the table and shown through that entry's number.
        FormatTraceText(MainText(super ? 1100 : 909), args, 4, scratch, MsgTable::kTextSize);
        unmark();
        chat.AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
        return;
    }
    // The limit counts bytes, not characters: 80 pass and 81 are refused. The marks have to be
    // taken off here too, since no request goes out.
    if (rest.size() < 1 || rest.size() > static_cast<size_t>(kShoutLimit)) {
        unmark();
        chat.AddSysMessage(super ? 1102 : 911, 9);
        return;
    }
    ChatLinePacket request;
    request.SetType(super ? 204 : 14);
    request.SetText(rest.c_str(), kShoutLimit);
    uint8_t wire[ChatLine::kWholeBytes];
    // Request fills wire and returns the byte count before Send runs. The marks are left on along
    // this path, for the server's answer to clear.
    Send(wire, request.Request(wire, true));
}

// The guild leader's mark: the 770 bytes after the bitmap's 54-byte head.
void UploadMark(InterChat& chat) {
    const SlashGuild g = L().guild ? L().guild() : SlashGuild{};
    // Only ranks 5 and 6 of an existing guild may upload; for others the word does nothing and
    // gives no message.
    if (!g.id || g.rank < 5 || g.rank > 6)
        return;
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(kMarkFile, bytes) || bytes.empty()) {
        // Creates the folder, so that after the message the player has a place to put the bitmap.
        platform::fs::CreateDirectory(kMarkFolder);
        chat.AddSysMessage(527, 9);
        return;
    }
    // A file shorter than its head and the mark is refused as a file of another kind is.
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M' ||
        bytes.size() < static_cast<size_t>(kMarkFileBytes)) {
        chat.AddSysMessage(829, 9);
        return;
    }
    // The payload is 8 bytes of fields and 770 of mark, 778 together. The copy below reads file
    // bytes 54 to 823, so kMarkFileBytes must not be less than 824.
    std::vector<uint8_t> p = Packet(kMarkOpcode, 778, 778);
    Put<uint32_t>(p, 0, g.id);
    Put<uint16_t>(p, 4, 1);
    Put<uint16_t>(p, 6, 0);
    std::memcpy(p.data() + 6 + 8, bytes.data() + 54, 770);
    Send(p.data(), static_cast<int>(p.size()));
}

// The first free charm of the saved places and the premium charm; -1 without one. in use is
// set when charms exist but all are in use.
int FreeCharm(bool* anyCharm) {
    *anyCharm = false;
    // Bag order decides, not the order of kCharmItems: the first slot that holds any of the charms
    // and is free wins.
    for (int s = 0; s < BagSlots(); ++s) {
        const uint64_t id = BagItem(s);
        for (uint64_t c : kCharmItems)
            if (id == c) {
                *anyCharm = true;
                if (BagFree(s))
                    return s;
            }
    }
    return -1;
}

// "text 968" alone: the premium charm window with the bag's first free charm.
void PremiumCharm(InterChat& chat) {
    const int map = Map();
    if (Set21001(map) || map == 801 || map == 4001 || HallMap(map) || map == 25900) {
        chat.AddSysMessage(921, 9);
        return;
    }
    if (map >= 25202 && map <= 25210) {
        chat.AddSysMessage(3474, 9);
        return;
    }
    bool any = false;
    const int slot = FreeCharm(&any);
    if (slot < 0) {
        const bool shown = L().premiumCharmShown && L().premiumCharmShown();
        // The reasons are tried in order: the charm window is already shown (913), charms exist
        // but all are in use (1839), there is no charm at all (914).
        chat.AddSysMessage(shown ? 913 : any ? 1839 : 914, 9);
        return;
    }
    const bool opened = L().openPremiumCharm && L().openPremiumCharm(slot);
    LogLine("Chat: premium charm from bag slot %d%s", slot, opened ? "" : " refused");
}

// "text 2211" and a member's name: the guild warp with the bag's guild warp item.
void GuildWarp(InterChat& chat, const char* line) {
    // The item is looked up before the map is checked, so a player without one gets message 1170
    // on any map. An unset link counts as no item.
    const int slot = L().guildWarpItemSlot ? L().guildWarpItemSlot() : -1;
    if (slot < 0) {
        chat.AddSysMessage(1170, 9);
        return;
    }
    const int map = Map();
    if (BlockedMap(map)) {
        chat.AddSysMessage(40, 9);
        return;
    }
    if (map == 24000) {
        chat.AddSysMessage(702, 9);
        return;
    }
    const char* blank = std::strchr(line, ' ');
    if (!blank)
        return;
    // Exactly one blank may stand before the name. With two, the name comes out empty and the
    // command ends without a message.
    const char* start = blank + 1;
    const char* end = std::strchr(start, ' ');
    const std::string name(start, end ? static_cast<size_t>(end - start) : std::strlen(start));
    if (name.empty())
        return;
    // The item's slot stays locked while the window is prepared.
    Mark(slot, true);
    const bool opened = L().openGuildWarp && L().openGuildWarp(slot, name.c_str());
    Mark(slot, false);
    if (!opened)
        chat.AddSysMessage(2191, 9);
}

// "text 968" and N: the saved place N (1..30) under the name after one blank.
bool SavedPlace(InterChat& chat, const char* line) {
    // The word is taken as five characters whose first four are compared without case; N
    // follows it, so the blank stands at the seventh character (N below 10) or the eighth.
    const char* word = MainText(968);
    if (std::strlen(word) < 4 || std::strlen(line) < 6 || strncasecmp(line, word, 4) != 0 ||
        !std::isdigit(static_cast<unsigned char>(line[5])))
        return false;
    // atoi stops at the first character that is not a digit, so the blank and the name after the
    // number do no harm. A number outside 1 to 30 returns false, which lets the later word lists
    // try the line.
    const int n = std::atoi(line + 5);
    if (n < 1 || n > 30)
        return false;
    // For a line like "/abcd5 Home", n is 5, the blank is at index 6 and the name starts at 7.
    // With 12 in place of 5 both move up by one. A leading zero is refused: 05 also reads as 5,
    // but index 6 then holds a digit.
    const size_t blank = n < 10 ? 6 : 7;
    if (std::strlen(line) <= blank || line[blank] != ' ' || line[blank + 1] == ' ' ||
        line[blank + 1] == '\0') {
        chat.AddSysMessage(915, 9);
        return true;
    }
    const int map = Map();
    if (HallMap(map) || Set21001(map) || map == 801 || map == 1201 || map == 4001 || map == 25900) {
        chat.AddSysMessage(921, 9);
        return true;
    }
    // On these maps the command is swallowed without a message, unlike the refusals above.
    if (Set2401(map) || SpecialWarMap(map))
        return true;
    // Places 21 to 30 need the extended charm; an unset link counts as not having it.
    if (n >= 21 && !(L().extendedCharm && L().extendedCharm())) {
        chat.AddSysMessage(2464, 9);
        return true;
    }
    const int charmState = L().charmState ? L().charmState() : 0;
    bool any = false;
    // In charm state 2 no charm from the bag is needed and FreeCharm is not called. Otherwise it
    // only proves that a free one exists; its slot is neither marked nor sent.
    if (charmState != 2 && FreeCharm(&any) < 0) {
        chat.AddSysMessage(any ? 1839 : 914, 9);
        return true;
    }
    const std::string name = line + blank + 1;
    // Everything after the blank is the name, inner blanks included. At most 14 bytes leaves a
    // zero at payload offset 14, just before the number at 15.
    if (name.empty() || name.size() > 14 || std::strlen(line) >= 25) {
        chat.AddSysMessage(915, 9);
        return true;
    }
    std::vector<uint8_t> p = Packet(kSavedPlaceOpcode, 17, 17);
    std::memcpy(p.data() + 6, name.data(), name.size());
    // The place goes out as its number plus 9, so 1 to 30 become 10 to 39.
    Put<uint16_t>(p, 15, static_cast<uint16_t>(n + 9));
    Send(p.data(), static_cast<int>(p.size()));
    return true;
}

bool TradeRequest(InterChat& chat, const char* line) {
    if (L().mapMode && L().mapMode()) {
        chat.AddSysMessage(1243, 9);
        return true;
    }
    if (OwnLevel() < kTradeLevel) {
        chat.AddSysMessage(1138, 9);
        return true;
    }
    // The word is taken as five characters: the name starts at the seventh.
    if (std::strlen(line) < 7 || line[5] != ' ')
        return true;
    const char* start = line + 6;
    const char* end = std::strchr(start, ' ');
    const std::string name(start, end ? static_cast<size_t>(end - start) : std::strlen(start));
    // An empty name or the player's own is dropped without a message. The comparison is byte for
    // byte, so case counts.
    if (name.empty() || name == OwnName())
        return true;
    if (L().tradePending && L().tradePending())
        return true;
    // Payload offsets 0 and 8 take the fixed values and the name starts at 12. Offset 4 and the
    // rest stay zero from Packet, and a name over 20 bytes is cut.
    std::vector<uint8_t> p = Packet(kTradeOpcode, 52, 52);
    Put<uint32_t>(p, 0, 1);
    Put<uint32_t>(p, 8, 0xFFFFFFFFu);
    std::memcpy(p.data() + 6 + 12, name.data(), std::min<size_t>(name.size(), 20));
    // Pending is set only after a successful send; otherwise a failed one would block later
    // requests at the check above.
    if (Send(p.data(), static_cast<int>(p.size())) && L().setTradePending)
        L().setTradePending(true);
    return true;
}

bool PartyInvite(InterChat& chat, const char* line) {
    const int map = Map();
    // Map 8001 is in both sets, so the order of these two checks decides that it shows message 40
    // and not 2210.
    if (BlockedMap(map)) {
        chat.AddSysMessage(40, 9);
        return true;
    }
    if (Set4001(map)) {
        chat.AddSysMessage(2210, 9);
        return true;
    }
    if (L().mapMode && L().mapMode()) {
        chat.AddSysMessage(1243, 9);
        return true;
    }
    const int state = L().partyInviteState ? L().partyInviteState() : 0;
    if (state == 1) {
        chat.AddSysMessage(185, 9);
        return true;
    }
    if (state == 2) {
        chat.AddSysMessage(908, 9);
        return true;
    }
    // Argument skips any number of blanks before the name, where the trade word accepts just one.
    const std::string name = Argument(line);
    if (name.empty())
        return true;
    // The party window sends only while no invitation is pending.
    if (L().inviteByName)
        L().inviteByName(name.c_str());
    return true;
}

}  // namespace

// Returns true when the line is used up, even if it was refused or its word is unknown, and false
// for a bad index or a line without a slash. The whisper word passes on the result of its own
// handler.
bool InterChat::RunSlashCommand(int index) {
    if (index < 0 || index >= kChatHistory)
        return false;
    // Without an own character the line is swallowed before it is read; an unset link skips this
    // check.
    if (L().ownExists && !L().ownExists())
        return true;
    const char* line = history[index];
    if (line[0] != '/')
        return false;
    // Tested before the line is split into words. The address passed on starts after the prefix,
    // ends at the first blank and is cut to 63 bytes.
    if (std::strncmp(line, "/http://", 8) == 0) {
        const char* start = line + 8;
        const char* end = std::strchr(start, ' ');
        size_t n = end ? static_cast<size_t>(end - start) : std::strlen(start);
        if (n > 63)
            n = 63;
        const std::string address(start, n);
        LogLine("chat link %s", address.c_str());
        if (L().openWebPage)
            L().openWebPage(address.c_str());
        return true;
    }
    const char* blank = std::strchr(line, ' ');
    const std::string first(line, blank ? static_cast<size_t>(blank - line) : std::strlen(line));
    char scratch[kChatHistorySize] = {};
    const int map = Map();
    bool acted = false;

    if (Is(first, 539)) {
        AddSysMessage(839, 9);
        // This branch does not return, nor do those of texts 546 and 625: after acting, their
        // words still go through the common tail.
        acted = true;
    } else if (Is(first, 2211)) {
        GuildWarp(*this, line);
        return true;
    } else if (Is(first, 544)) {
        return PartyInvite(*this, line);
    } else if (Is(first, 545)) {
        return TradeRequest(*this, line);
    } else if (Is(first, 546)) {
        if (L().leaveParty)
            L().leaveParty();
        acted = true;
    } else if (Is(first, 552)) {
        UploadMark(*this);
        return true;
    } else if (Is(first, 553)) {
        return RunWhisperCommand(line);
    } else if (Is(first, 895) || Is(first, 1095)) {
        // The shout words are refused on these maps before Shout runs, so no bag item has been
        // marked yet.
        if (BlockedMap(map)) {
            AddSysMessage(40, 9);
            return true;
        }
        Shout(*this, line, Is(first, 1095));
        return true;
    } else if (Is(first, 625)) {
        if (L().togglePartySearch)
            L().togglePartySearch();
        acted = true;
    } else if (Is(first, 968)) {
        PremiumCharm(*this);
        return true;
    } else if (SavedPlace(*this, line)) {
        return true;
    }
    (void)acted;
    // The common tail: the GM and developer words, the couple words, costume motions, emotes,
    // then the warp list's words.
    if (RunGmCommand(first.c_str(), scratch, line))
        return true;
    if (RunCoupleCommand(first.c_str(), line))
        return true;
    if (RunCostumeMotion(first.c_str()))
        return true;
    if (RunEmote(first.c_str()))
        return true;
    if (!warpList.empty())
        RunWarpWord(first.c_str());
    return true;
}

bool InterChat::RunEmote(const char* word) {
    const std::string w = word ? word : "";
    int motion = 0;
    // Texts 540 to 543 give motions 1 to 4 and texts 1502 to 1516 give 5 to 19. The first match
    // ends both loops, and 0 means no emote word.
    for (int i = 0; i < 4 && !motion; ++i)
        if (Is(w, static_cast<uint32_t>(540 + i)))
            motion = i + 1;
    for (int i = 0; i < 15 && !motion; ++i)
        if (Is(w, static_cast<uint32_t>(1502 + i)))
            motion = i + 5;
    if (!motion)
        return false;
    if (HallMap(Map())) {
        AddSysMessage(40, 9);
        return true;
    }
    // Motions from 5 up need an action of their own, 8200005 for motion 5 up to 8200019 for 19.
    // Without it the word is used up silently.
    if (motion >= 5 && !(L().hasAction && L().hasAction(8200000u + static_cast<uint32_t>(motion))))
        return true;
    LogLine("Chat: emote %d sent", motion);
    EmoteRequest(static_cast<uint8_t>(motion));
    return true;
}

bool InterChat::RunCostumeMotion(const char* word) {
    const std::string w = word ? word : "";
    static const struct {
        uint32_t text;
        int64_t set;  // -1 any nonzero
        uint8_t motion;
    } kFixed[] = {{2990, 7, 162}, {1585, -1, 150}, {1584, -1, 151}, {2716, 4, 153},
                  {2796, 5, 154}, {322, 8, 155},   {2825, 5, 154},  {3277, 10, 154},
                  {1251, 8, 154}};
    // An unset link gives set 0, which no row accepts, not even those with -1.
    const int64_t set = L().costumeMotionSet ? L().costumeMotionSet() : 0;
    // The first row whose text matches settles the word, whether it sends or refuses. Different
    // words may share a motion: 154 is sent for sets 5, 10 and 8, depending on the text.
    for (const auto& f : kFixed) {
        if (!Is(w, f.text))
            continue;
        if (HallMap(Map())) {
            AddSysMessage(40, 9);
            return true;
        }
        const bool ok = f.set == -1 ? set != 0 : set == f.set;
        if (!ok) {
            AddSysMessage(953, 9);
            return true;
        }
        // While a shop or item making is busy the word is used up with no motion and no message.
        if ((L().shopBusy && L().shopBusy()) || (L().making && L().making()))
            return true;
        EmoteRequest(f.motion);
        return true;
    }
    // Kept out of the table because its motion depends on the character type as well as on the
    // set: with set 6, type 1 sends 160 and any other type 161.
    if (Is(w, 2989)) {
        if (HallMap(Map())) {
            AddSysMessage(40, 9);
            return true;
        }
        if (set != 6) {
            AddSysMessage(953, 9);
            return true;
        }
        if ((L().shopBusy && L().shopBusy()) || (L().making && L().making()))
            return true;
        const int type = L().ownType ? L().ownType() : 1;
        EmoteRequest(type == 1 ? 160 : 161);
        return true;
    }
    (void)MotionWithId;
    return false;
}

bool InterChat::RunCoupleCommand(const char* word, const char*) {
    const std::string w = word ? word : "";
    if (Is(w, 2418)) {
        ChatLinePacket request;
        request.SetType(138);
        request.SetText(MainText(2426), ChatLine::kTextLimit);
        // Written after SetText, so that whatever it stores in this byte is replaced by 0 in the
        // packet.
        request.payload[ChatLine::kLength] = 0;
        uint8_t wire[ChatLine::kWholeBytes];
        Send(wire, request.Request(wire, true));
        return true;
    }
    return false;
}

// Names the same set that L() reads. The handlers above test each link before calling it, so an
// unset one turns its step into a default or into nothing; a new use should keep that test.
CLIENT_LINK_TABLE(SlashCommandLinkSet, SlashCommandLinks(), ownExists, guild, mapMode,
                  partyInviteState, costumeMotionSet, ownType, openWebPage, inviteByName,
                  leaveParty, tradePending, setTradePending, togglePartySearch, hasAction, making,
                  shopBusy, gm, weaponEffectLevel, setWeaponEffectLevel, skillEffectLevel,
                  setSkillEffectLevel, setAttackDistance, target, charmState, extendedCharm,
                  mapKnown, bagSlots, bagItem, bagItemFree, markBagItem,
                  openPremiumCharm, premiumCharmShown, guildWarpItemSlot, openGuildWarp);
