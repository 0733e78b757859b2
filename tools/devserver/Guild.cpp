// The guild of the run: the own records' guild ("Devs", id 1, level 4). Its master (grade 6) is
// the first playing character that asks for it; the walker is an ordinary member, always online,
// and players who accept an invitation join with grade 1.
// Answered: the information request (232 -> 233 with the record, the members and the notice,
// then 237 with the demo mark, version 1), a grade change (238 -> 239 with the result, the
// member's new grade and name; a done change is kept for the next 233; a member leaving the
// world leaves the guild), the notice (4145 -> 4146 to every member online; the next 233 carries it),
// the membership requests (231 -> 232: invitation, its answers, leaving), guild chat lines (8
// type 3, to the other members online), the honour transfer (5946 -> 5947), the quiz answer
// (5432, logged; the question is a scenario's) and the warps to a member (5648, 5680 -> 5650,
// 5681 result 1, then 214 to the member's place).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"
#include "devserver/Walker.h"

namespace devserver {

namespace {

// Both the information answer (233) and the mark (237) begin with this id, so the two have to
// change together.
constexpr uint32_t kGuildId = 1;
constexpr const char* kGuildName = "Devs";
constexpr int kGuildLevel = 4;

// One member row of the 233 answer, 22 bytes: 16 for the name and three 16-bit words. The last
// word is 1 in every row.
void Member(ByteWriter& w, const std::string& name, int level, int grade) {
    w.FixedText(name, 16);
    w.U16(static_cast<uint32_t>(level));
    w.U16(static_cast<uint32_t>(grade));
    w.U16(1);
}

// The demo mark: 16 x 16 blue, green, red triples, bottom row first; a gold diamond on
// magenta (the transparent colour).
Bytes DemoMark() {
    // The result is 16 * 16 * 3 = 768 bytes, with no header and no padding; the sender adds what
    // stands around it.
    Bytes pixels;
    for (int row = 15; row >= 0; --row)
        for (int col = 0; col < 16; ++col) {
            // Steps from the nearer of the two middle rows plus steps from the nearer of the two
            // middle columns. Row 0, column 7 gives 7 + 0 = 7 and is gold; row 0, column 6 gives 7
            // + 1 = 8 and is magenta.
            const int d = (row < 8 ? 7 - row : row - 8) + (col < 8 ? 7 - col : col - 8);
            const bool in = d <= 7;
            // Gold is 20 C0 FF and magenta FF 00 FF in this byte order; red is full in both, so
            // the third byte needs no choice.
            pixels.push_back(in ? 0x20 : 0xFF);
            pixels.push_back(in ? 0xC0 : 0x00);
            pixels.push_back(0xFF);
        }
    return pixels;
}

// Width of both names in the membership message, for reading and writing alike. The grade, honour
// and warp requests read 14 bytes instead, and the member rows write 16.
constexpr int kNameField = 15;

// The 34-byte membership message of answer 232.
Bytes MemberMsg(uint16_t id, const std::string& first, int kind, int code,
                const std::string& second) {
    // The kind lands at offset 2 + 15 = 17 and the code at 18, the same places GuildMembership
    // reads them from in a request.
    Bytes p;
    ByteWriter w(p);
    w.U16(id);
    w.FixedText(first, kNameField);
    w.U8(static_cast<uint32_t>(kind));
    w.U8(static_cast<uint32_t>(code));
    w.FixedText(second, kNameField);
    return p;
}

// The 24-byte warp result: the used item's bag slot, the result, extra value 0 and amount 0
// (the one-use item is used up).
Bytes WarpResult(int slot, int result) {
    Bytes p;
    ByteWriter w(p);
    w.U8(0);
    // The slot goes out as one byte, so callers must have checked its range first; GuildWarp lets
    // through 0 to 114.
    w.U8(static_cast<uint32_t>(slot));
    w.Zeros(10);
    w.U8(static_cast<uint32_t>(result));
    w.Zeros(3);
    w.I32(0);
    w.I32(0);
    return p;
}

}  // namespace

// Sends one payload to the master and the joined members who are in the world; those who are not
// are skipped and nothing is queued for them. The walker is in neither place and gets nothing. A
// null except leaves nobody out.
void Server::GuildToMembers(uint16_t opcode, uint16_t from, const Bytes& payload,
                            const Connection* except) {
    // Works on a copy, because the master is kept apart from the members list and must not be
    // added to it. Callers may therefore hold an iterator into guild_.members across this call.
    std::vector<uint16_t> all = guild_.members;
    if (guild_.master)
        all.push_back(guild_.master);
    for (uint16_t m : all)
        if (Connection* o = InWorldById(m); o && o != except)
            EmitGame(*o, from, opcode, payload);
}

void Server::GuildChat(Connection& c, const Bytes& payload) {
    // The master has to be tested separately, since he is not in the members list. A line from
    // anyone else is dropped without a log entry.
    const bool member = c.id == guild_.master ||
                        std::find(guild_.members.begin(), guild_.members.end(), c.id) !=
                            guild_.members.end();
    if (!member)
        return;
    // The payload is passed on unread and unchanged; the header id tells the receivers who spoke.
    GuildToMembers(game::kChatLine, c.id, payload, &c);
    Log(c, "guild line to the members");
}

// Handles invitations (kind 1), their answers (kind 2) and leaving (kinds 3 to 5). It expects the
// reader at the start of the payload and returns true on every path, so a refused or malformed
// request still counts as handled.
bool Server::GuildMembership(Connection& c, ByteReader& r) {
    const uint16_t target = static_cast<uint16_t>(r.U16());
    // Jumps over the 2-byte target and the 15-byte first name; the first name is never used, as
    // the server takes the sender's name from its own record.
    r.Seek(6 + 17);
    const int kind = static_cast<int>(r.U8());
    const int code = static_cast<int>(r.U8());
    const std::string second = r.FixedText(kNameField);
    if (!r.ok()) {
        Log(c, "ignored: short guild invitation");
        return true;
    }
    const Character* me = CharacterOf(c);
    const std::string own = me ? me->name : "";
    char line[200];
    auto isMember = [this](uint16_t id) {
        return id == guild_.master || std::find(guild_.members.begin(), guild_.members.end(),
                                                id) != guild_.members.end();
    };
    if (kind == 1) {
        std::snprintf(line, sizeof line, "guild invitation: target %d %s", target,
                      second.c_str());
        Log(c, line);
        Connection* o = InWorldById(target);
        // Code 11 covers a target that is not in the world, one without a character, and the asker
        // naming himself. Past this point CharacterOf(*o) can be used without a null check.
        if (!o || o == &c || !CharacterOf(*o)) {
            EmitGame(c, c.id, 232, MemberMsg(target, second, 1, 11, second));
            return true;
        }
        if (isMember(target)) {
            EmitGame(c, c.id, 232, MemberMsg(target, second, 1, 12, second));
            return true;
        }
        // Keyed by the invitee, with the inviter as the value, so a player has one open invitation
        // at most. A second one replaces the first, whose inviter can then no longer be answered.
        guild_.invited[target] = c.id;
        // The header id names the inviter: the invitee's accept and decline answer it.
        EmitGame(*o, c.id, 232, MemberMsg(target, own, 1, 10, own));
        // The inviter's copy differs from the invitee's in its second name, which is the invitee's
        // instead of the inviter's own.
        EmitGame(c, c.id, 232, MemberMsg(target, own, 1, 10, CharacterOf(*o)->name));
        return true;
    }
    if (kind == 2) {
        // 21, 22: the invitee answers (target: the inviter); 23: the inviter cancels (target:
        // the invitee).
        const uint16_t invitee = code == 23 ? target : c.id;
        const auto it = guild_.invited.find(invitee);
        // The other side must match too: a cancel has to come from the recorded inviter, and an
        // answer has to name him. Otherwise the entry stays as it is.
        if (it == guild_.invited.end() || (code == 23 && it->second != c.id) ||
            (code != 23 && it->second != target)) {
            Log(c, "guild answer without an invitation");
            return true;
        }
        // Copied out first, because the erase on the next step makes the iterator invalid.
        const uint16_t inviter = it->second;
        guild_.invited.erase(it);
        Connection* in = InWorldById(inviter);
        Connection* ie = InWorldById(invitee);
        const std::string inviteeName = ie && CharacterOf(*ie) ? CharacterOf(*ie)->name : "";
        if (code == 21) {
            // The invitee may have become the master since the invitation, by asking for the guild
            // while it had none. Adding him here would list him twice.
            if (!isMember(invitee))
                guild_.members.push_back(invitee);
            const Bytes joined = MemberMsg(invitee, inviteeName, 2, 21, inviteeName);
            // Sent after the member is added, so the newcomer receives the message along with the
            // others.
            GuildToMembers(232, inviter, joined, nullptr);
            Log(c, "guild join: " + inviteeName);
            return true;
        }
        if (code != 22 && code != 23)
            return true;
        // A declined or withdrawn invitation concerns the two parties alone; each is told if still
        // in the world, and the guild hears nothing.
        const Bytes closed = MemberMsg(invitee, inviteeName, 2, code, inviteeName);
        if (in)
            EmitGame(*in, inviter, 232, closed);
        if (ie)
            EmitGame(*ie, inviter, 232, closed);
        Log(c, code == 22 ? "guild invitation declined" : "guild invitation withdrawn");
        return true;
    }
    if (kind >= 3 && kind <= 5) {
        // 31: the asker leaves; 32: the master puts a member out (target: the member).
        const uint16_t leaver = code == 32 ? target : c.id;
        if (code == 32 && c.id != guild_.master) {
            Log(c, "guild removal refused: not the master");
            return true;
        }
        const auto it = std::find(guild_.members.begin(), guild_.members.end(), leaver);
        // The master is not in this list, so his own request to leave is refused here.
        if (it == guild_.members.end()) {
            Log(c, "guild leave refused: not an ordinary member");
            return true;
        }
        Connection* l = InWorldById(leaver);
        // Someone no longer in the world has no character to ask, so the name sent in the request
        // is used.
        const std::string leaverName = l && CharacterOf(*l) ? CharacterOf(*l)->name : second;
        // Must come before the erase, so that the one who leaves is still on the list and gets the
        // message too.
        GuildToMembers(232, c.id, MemberMsg(leaver, leaverName, kind, code, leaverName), nullptr);
        guild_.members.erase(it);
        Log(c, (code == 32 ? "guild removal: " : "guild leave: ") + leaverName);
        return true;
    }
    Log(c, "ignored: guild membership kind " + std::to_string(kind));
    return true;
}

// Serves both the party warp (5648) and the guild warp (5680); they differ in the answer's opcode,
// the code for an absent member and the log text. Each request that passes the checks gets a
// result, and the place follows only on success.
void Server::GuildWarp(Connection& c, uint16_t opcode, ByteReader& r) {
    const bool guild = opcode == 5680;
    r.I32();
    const int32_t slot = r.I32();
    r.U32();
    r.U32();
    // Takes what is left when the packet ends before 14 bytes, so a shorter name field does not
    // count as a short packet.
    const std::string name = r.FixedText(std::min<size_t>(r.remaining(), 14));
    const uint16_t answer = guild ? 5681 : 5650;
    if (!r.ok() || slot < 0 || slot > 114) {
        Log(c, "ignored: short or bad member warp");
        return;
    }
    Character* me = CharacterOf(c);
    int32_t map = 0;
    float x = 0, y = 0, z = 0;
    bool found = false;
    // The walker has no connection to search for, so his place is worked out from the spawn point
    // and the offsets of his current corner: the first on x, the second on z.
    if (options_.walker && name == kWalkerName) {
        const float* at = kWalkerCorners[walker_.corner];
        map = options_.start_map;
        x = options_.start_x + at[0];
        y = options_.start_y;
        z = options_.start_z + at[1];
        found = true;
    } else {
        for (auto& other : connections_) {
            // The asker is left out of the search, so a warp to one's own name ends as nobody
            // found.
            const Character* to = other.get() != &c && !other->closed && other->in_world
                                      ? CharacterOf(*other)
                                      : nullptr;
            if (to && to->name == name) {
                map = to->map;
                x = to->x;
                y = to->y;
                z = to->z;
                found = true;
                break;
            }
        }
    }
    if (!me || !found) {
        // Nobody of that name in the world: 6 (party) and 5 (guild) name an absent member.
        EmitGame(c, c.id, answer, WarpResult(slot, guild ? 5 : 6));
        Log(c, "member warp: nobody named " + name);
        return;
    }
    EmitGame(c, c.id, answer, WarpResult(slot, 1));
    // The stored place has to change along with the message: a later warp to this character reads
    // map, x, y and z from here.
    me->map = map;
    me->x = x;
    me->y = y;
    me->z = z;
    Bytes entry;
    ByteWriter w(entry);
    w.U8(1);
    w.I32(0);
    w.I32(map);
    w.F32(x);
    w.F32(y);
    w.F32(z);
    EmitGame(c, c.id, game::kMapEntryReply, entry);
    char line[160];
    std::snprintf(line, sizeof line, "member warp (%s) to %s at %.0f %.0f", guild ? "guild" : "party",
                  name.c_str(), x, z);
    Log(c, line);
}

// Grades are stored by name and only once changed; a name without an entry counts as 1, so joining
// needs no entry. The master's 6 is not stored here, and callers put it in themselves.
int Server::GradeOf(const std::string& name) const {
    const auto it = guild_.grades.find(name);
    return it == guild_.grades.end() ? 1 : it->second;
}

// Finds joined members in the world by name; 0 means none. The master and the walker are not found
// this way, so the grade change tests for them separately.
uint16_t Server::MemberNamed(const std::string& name) {
    for (uint16_t id : guild_.members)
        if (Connection* o = InWorldById(id); o && CharacterOf(*o) && CharacterOf(*o)->name == name)
            return id;
    return 0;
}

// Clears what the guild holds about a character leaving the world: invitations in both directions,
// membership, mastership and a member's grade. The character must still be attached to the
// connection, or the grade entry cannot be found.
void Server::GuildLeft(Connection& c) {
    guild_.invited.erase(c.id);
    // Drops the invitations this character sent. Erasing invalidates the iterator, so the loop
    // goes on from the one erase returns and steps forward itself only when an entry is kept.
    for (auto it = guild_.invited.begin(); it != guild_.invited.end();)
        it = it->second == c.id ? guild_.invited.erase(it) : std::next(it);
    const auto it = std::find(guild_.members.begin(), guild_.members.end(), c.id);
    const bool member = it != guild_.members.end();
    if (member)
        guild_.members.erase(it);
    // Has to stand before the return for non-members, because the master is not in the members
    // list.
    if (c.id == guild_.master)
        guild_.master = 0;  // the next character that asks is the master
    if (!member)
        return;
    // Without this, someone joining later under the same name would start with the old grade
    // instead of 1.
    if (const Character* ch = CharacterOf(c))
        guild_.grades.erase(ch->name);
    Log(c, "guild member out of the world");
}

// Entry point for the guild opcodes. False means the opcode is not one of these; a short packet is
// logged and still returns true. The packet must hold its 6-byte header, as the opcode is taken
// straight from bytes 2 and 3, low byte first.
bool Server::GuildRequest(Connection& c, const Bytes& packet) {
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    ByteReader r(packet);
    r.Seek(6);
    char line[200];
    switch (opcode) {
        case 232: {
            // A vacant mastership, or one whose holder is not in the world, goes to the asker
            // unless he is an ordinary member. This keeps the master out of the members list,
            // which the rest of the code relies on.
            if (!guild_.master || !InWorldById(guild_.master))
                if (std::find(guild_.members.begin(), guild_.members.end(), c.id) ==
                    guild_.members.end())
                    guild_.master = c.id;
            // The rows: the master, the walker, then the joined players in the world.
            struct Row {
                std::string name;
                int level, grade;
            };
            std::vector<Row> rows;
            // The levels 30, 20 and 10 are fixed values, not the characters' own. Without a master
            // in the world his row is simply missing.
            if (Connection* m = InWorldById(guild_.master); m && CharacterOf(*m))
                rows.push_back({CharacterOf(*m)->name, 30, 6});
            rows.push_back({kWalkerName, 20, GradeOf(kWalkerName)});
            for (uint16_t id : guild_.members)
                if (Connection* o = InWorldById(id); o && CharacterOf(*o))
                    rows.push_back({CharacterOf(*o)->name, 10, GradeOf(CharacterOf(*o)->name)});
            Bytes info;
            ByteWriter w(info);
            w.U32(kGuildId);
            w.FixedText(kGuildName, 16);
            w.U16(kGuildLevel);
            w.Zeros(2);
            w.U32(1200);  // the value on the window's third line
            // The count precedes the rows, which is why they are gathered first. The head takes 52
            // bytes and each row 22, so with master and walker the notice starts at 52 + 44 = 96
            // and the payload is 196 bytes.
            w.U32(static_cast<uint32_t>(rows.size()));
            w.U16(static_cast<uint32_t>(guild_.mark_version));
            w.Zeros(2);
            w.U32(static_cast<uint32_t>(guild_.honour));
            w.U32(3);
            w.U32(1);
            w.U32(0);
            for (const Row& row : rows)
                Member(w, row.name, row.level, row.grade);
            w.FixedText(guild_notice_, 100);
            EmitGame(c, c.id, 233, info);
            Bytes mark;
            ByteWriter m(mark);
            m.U32(kGuildId);
            m.Zeros(2);
            m.U16(static_cast<uint32_t>(guild_.mark_version));
            // With no mark stored the demo mark is sent: an 8-byte head, 768 pixel bytes and 2
            // zero bytes, 778 in all. A stored mark goes out as it is, with nothing added.
            if (guild_.mark.empty()) {
                const Bytes pixels = DemoMark();
                m.Raw(pixels.data(), pixels.size());
                m.Zeros(2);
            } else {
                m.Raw(guild_.mark.data(), guild_.mark.size());
            }
            EmitGame(c, c.id, 237, mark);
            Log(c, "guild information: Devs, " + std::to_string(rows.size()) + " members, mark " +
                       std::to_string(guild_.mark_version));
            return true;
        }
        case 238: {
            // Read as signed, so 0xFFFF becomes -1 and fails the lower bound below instead of
            // passing as a huge grade.
            const int grade = static_cast<int16_t>(r.U16());
            const std::string name = r.FixedText(14);
            if (!r.ok()) {
                Log(c, "ignored: short grade change");
                return true;
            }
            // Result 0 done (kept for the next 233); 1 nobody of that name in the guild; 3 the
            // asker may not give that grade to that member; 4 the mastership (grade 6) is not
            // handed over here.
            const Character* me = CharacterOf(c);
            const bool master = c.id == guild_.master;
            // An asker without a character gets 0, which the lower limit of 3 below refuses.
            const int own = master ? 6 : me ? GradeOf(me->name) : 0;
            const Connection* head = InWorldById(guild_.master);
            const bool isMaster = head && CharacterOf(*head) && CharacterOf(*head)->name == name;
            const bool known = name == kWalkerName || MemberNamed(name) != 0 || isMaster;
            int result = 0;
            // The first matching case wins, so an unknown name gives 1 even when grade 6 is asked.
            // An asker of grade 4 may raise a member from 2 to 3, but may not give 4, nor touch
            // another member of grade 4. No one can change his own grade.
            if (!known)
                result = 1;
            else if (grade == 6)
                result = 4;
            else if (own < 3 || grade < 1 || grade >= own || isMaster || GradeOf(name) >= own)
                result = 3;
            if (result == 0)
                guild_.grades[name] = grade;
            Bytes out;
            ByteWriter w(out);
            w.U16(static_cast<uint32_t>(result));
            w.Zeros(17);
            w.U8(static_cast<uint32_t>(grade));
            w.Zeros(1);
            w.FixedText(name, 16);
            // Sent to the asker alone, refused or not; the grade in it is the one asked for, so
            // only the result tells whether it holds.
            EmitGame(c, c.id, 239, out);
            std::snprintf(line, sizeof line, "guild grade %d for %s: result %d", grade,
                          name.c_str(), result);
            Log(c, line);
            return true;
        }
        case 4145: {
            r.U32();
            const std::string notice = r.FixedText(100);
            if (!r.ok()) {
                Log(c, "ignored: short guild notice");
                return true;
            }
            // Replaced only after the length check, so a short packet leaves the old notice
            // standing.
            guild_notice_ = notice;
            Bytes out;
            ByteWriter w(out);
            w.U16(0);
            // The payload is two zero bytes without the text; it tells the members of the change
            // only.
            GuildToMembers(4146, c.id, out, nullptr);
            Log(c, "guild notice: " + notice);
            return true;
        }
        case 231:
            return GuildMembership(c, r);
        case 5946: {
            r.U16();
            r.Seek(6 + 4);
            const int32_t amount = r.I32();
            r.U32();
            const std::string name = r.FixedText(14);
            if (!r.ok()) {
                Log(c, "ignored: short honour transfer");
                return true;
            }
            Bytes out;
            ByteWriter w(out);
            // Keeps the balance from going below zero and a negative amount from adding to it.
            // With 100 points, 100 is accepted and leaves 0, while 101 is refused.
            if (amount <= 0 || amount > guild_.honour) {
                // Refused: sub 21, code 3 (not enough honour points).
                w.U16(21);
                w.U16(3);
                w.I32(amount);
                w.Zeros(4);
                w.FixedText(name, 16);
                EmitGame(c, c.id, 5947, out);
                Log(c, "honour transfer refused: " + std::to_string(amount));
                return true;
            }
            // The balance belongs to the whole guild, so the next 233 to any asker shows the lower
            // value.
            guild_.honour -= amount;
            w.U16(22);
            w.U16(0);
            w.I32(amount);
            w.Zeros(4);
            w.FixedText(name, 16);
            EmitGame(c, c.id, 5947, out);
            std::snprintf(line, sizeof line, "honour transfer: %d to %s, %d left", amount,
                          name.c_str(), guild_.honour);
            Log(c, line);
            return true;
        }
        case 5432: {
            const int id = static_cast<int16_t>(r.U16());
            const std::string answer = r.FixedText(128);
            // The id and the text end at 2 + 128 = 130; the value starts at 132, so two bytes are
            // skipped.
            r.Seek(6 + 132);
            const int32_t value = r.I32();
            if (!r.ok()) {
                Log(c, "ignored: short quiz answer");
                return true;
            }
            std::snprintf(line, sizeof line, "guild quiz answer %d: \"%s\" (value %d)", id,
                          answer.c_str(), value);
            Log(c, line);
            return true;
        }
        case 5648:
        case 5680:
            GuildWarp(c, opcode, r);
            return true;
        default:
            return false;
    }
}

}  // namespace devserver
