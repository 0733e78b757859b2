// The party: one party for the whole run.
//
// An invitation (48, by id or, with the id 0xFFFF, by name) of a player in the world asks that
// player (49 type 1, direction 0, with the inviter's name) and tells the inviter that it waits
// (49 type 1, direction 1); the invitee's answer (52) accepts (53 result 1 to both, then the
// member lists, 120, to every member) or refuses (49 type 2 to the inviter, type 3 closes the
// invitee's dialog). The inviter's cancel (50) withdraws it (51 to both). An invitation of the
// walker is accepted at once. An invitation of nobody in the world gets 49 type 5.
//
// Leaving (54) or leaving the world (a disconnect, a restart) removes the member: 55 kind 5 to
// it, 55 kind 2 to the others; a party left with one member ends (55 kind 3). The leader's
// commands (40): 1 gives the leadership (41 kind 1 to every member, then the lists), 2 puts a
// member out (55 kind 4 to it, 41 kind 2 to the others). The kind (42 -> 43 to every member) and
// the sharing rule (6433 -> 6434 to every member; -1 when the asker does not lead). The loot
// answer (5700) is logged. While the walker is a member its HP falls by 10 at each of its steps
// down to 30 and is then healed, and every member hears the new lists.
//
// Requests 48 keep their size field 6 whatever they carry: they are read by the frame's length.
#include <algorithm>
#include <cstdio>
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"
#include "devserver/Walker.h"

namespace devserver {

namespace {

// Keeps the single party_ record in step with what the clients are told. PartyRequest decodes a
// request, checks the sender's standing, changes the record and then sends; membership changes
// come before broadcasts because PartyToAll and SendMemberLists take their recipients from
// party_.members at the moment of the call. A pending invitation lives in party_.invited, keyed by
// the invitee, with the inviter as its value. PartyLeft, PartyWalkerStep and PartyChat work on the
// same membership. The walker is a member id handled without a connection, so its name and HP come
// from constants and party_.walker_hp.
constexpr uint16_t kByName = 0xFFFF;
constexpr int kNameField = 14;
constexpr int kWalkerHpMax = 100, kWalkerHpStep = 10, kWalkerHpLow = 30;
constexpr int kPlayerHp = 100;

// Builds the payload of 49. Callers pass direction 0 to the invitee and 1 to the inviter, and id
// is the player on the other side. The name stays empty except when an invitee is asked, since
// that dialog has to show who invites.
Bytes RequestNotice(uint16_t type, uint16_t kind, uint16_t id, uint16_t direction,
                    const std::string& name) {
    Bytes p;
    ByteWriter w(p);
    w.U16(0);
    w.U16(type);
    w.U16(kind);
    w.U16(id);
    w.U16(direction);
    w.FixedText(name, kNameField);
    return p;
}

// Builds the payload of 53. The id and name are those of the other player, not of the receiver, so
// an acceptance between two players needs two different payloads.
Bytes JoinResult(uint16_t result, uint16_t id, const std::string& name) {
    Bytes p;
    ByteWriter w(p);
    w.U16(0);
    w.U16(result);
    w.U16(id);
    w.FixedText(name, kNameField);
    return p;
}

// Opcodes 41 and 55: kind, sub, then two (id, name) pairs.
Bytes Change(uint16_t kind, uint16_t sub, uint16_t id1, const std::string& n1, uint16_t id2,
             const std::string& n2) {
    // A message about one player leaves the second pair at 0 and empty, and the end of the party
    // leaves both so. A change of leader fills both ids, the old leader first.
    Bytes p;
    ByteWriter w(p);
    w.U16(kind);
    w.U16(sub);
    w.U16(id1);
    w.FixedText(n1, kNameField);
    w.U16(id2);
    w.FixedText(n2, kNameField);
    return p;
}

}  // namespace

// Gives null for an id whose connection is closed or not yet in the world, so callers have to test
// the result. The pointer belongs to connections_.
Server::Connection* Server::InWorldById(uint16_t id) {
    for (auto& c : connections_)
        if (!c->closed && c->in_world && c->id == id)
            return c.get();
    return nullptr;
}

// Members without a connection in the world are passed over, which covers the walker. Somebody
// just erased from party_.members is no longer reached and needs a message of their own.
void Server::PartyToAll(uint16_t opcode, const Bytes& payload, const Connection* except) {
    for (uint16_t m : party_.members)
        if (Connection* o = InWorldById(m); o && o != except)
            EmitGame(*o, 0, opcode, payload);
}

// Builds one payload from the current record and sends the same bytes to each member in the world.
// Call it after the leader, the members, the rule or the walker's HP have been updated; with no
// members it sends nothing.
void Server::SendMemberLists() {
    Bytes p;
    ByteWriter w(p);
    w.U8(0);
    w.U16(static_cast<uint16_t>(party_.value));
    w.U8(static_cast<uint32_t>(party_.members.size()));
    for (uint16_t m : party_.members) {
        std::string name = kWalkerName;
        int hp = party_.walker_hp;
        // The walker keeps its preset name and its changing HP. Other members are looked up by
        // connection and shown at a constant 100 of 100; one that cannot be found keeps its entry
        // with an empty name, so the count written above still matches the entries.
        if (m != kWalkerId) {
            Connection* o = InWorldById(m);
            Character* ch = o ? CharacterOf(*o) : nullptr;
            name = ch ? ch->name : "";
            hp = kPlayerHp;
        }
        w.U16(m == party_.leader ? 1 : 0);
        w.U16(m);
        w.U16(static_cast<uint16_t>(hp));
        w.U16(0);
        w.U16(m == kWalkerId ? kWalkerHpMax : kPlayerHp);
        w.U16(1);
        w.FixedText(name, kNameField);
        w.U16(0);
        w.U16(static_cast<uint16_t>(party_.rule));
    }
    for (uint16_t m : party_.members)
        if (Connection* o = InWorldById(m)) {
            EmitGame(*o, 0, 120, p);
            Log(*o, "party members " + std::to_string(party_.members.size()) + " (120)");
        }
}

static bool Member(const std::vector<uint16_t>& members, uint16_t id) {
    return std::find(members.begin(), members.end(), id) != members.end();
}

// Returns false for an opcode of another handler, and true once the request is dealt with, even if
// it was too short or not permitted. Bytes 2 to 5 of the header are read directly, so the caller
// must pass a whole header.
bool Server::PartyRequest(Connection& c, const Bytes& packet) {
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    if (opcode != 40 && opcode != 42 && opcode != 48 && opcode != 50 && opcode != 52 &&
        opcode != 54 && opcode != 5700 && opcode != 6433)
        return false;
    ByteReader r(packet);
    r.Seek(6);
    char line[200];
    Character* me = CharacterOf(c);
    const std::string myName = me ? me->name : "";
    switch (opcode) {
        case 48: {
            const int sub = r.U16(), kind = r.U16();
            uint16_t target = r.U16();
            if (!r.ok()) {
                Log(c, "ignored: short party invitation");
                return true;
            }
            std::snprintf(line, sizeof line, "party invitation %d: party %d target %d (%zu bytes)",
                          sub, kind, target, packet.size());
            Log(c, line);
            // The name takes up what is left of the frame, at most 32 bytes. Target is reset to 0
            // first, so an unknown name ends in the "nobody to invite" branch instead of looking
            // up 0xFFFF as an id. A connected player bearing the walker's name takes precedence
            // over the walker, as the loop runs later.
            if (target == kByName) {
                const std::string name = r.FixedText(r.remaining() < 32 ? r.remaining() : 32);
                target = 0;
                if (options_.walker && name == kWalkerName)
                    target = kWalkerId;
                for (auto& o : connections_)
                    if (o->in_world && !o->closed)
                        if (Character* ch = CharacterOf(*o); ch && ch->name == name)
                            target = o->id;
            }
            // Inside the party only the leader may invite; another member gets the same type 5 as
            // for a missing player.
            if (!party_.members.empty() && Member(party_.members, c.id) &&
                party_.leader != c.id) {
                EmitGame(c, 0, 49, RequestNotice(5, 0, target, 1, ""));
                return true;
            }
            // The walker has no client to answer with 52, so both halves of the exchange happen
            // here: the waiting notice, the join result, then the lists. The party is founded with
            // the inviter as leader only if none exists, and its kind is taken from the invitation
            // only then.
            if (target == kWalkerId && options_.walker) {
                if (party_.members.empty()) {
                    party_.members = {c.id};
                    party_.leader = c.id;
                    party_.kind = static_cast<uint16_t>(kind);
                }
                // Inviting the walker again does not enter it twice, but it does restore its HP to
                // 100 and repeat the messages.
                if (!Member(party_.members, kWalkerId))
                    party_.members.push_back(kWalkerId);
                party_.walker_hp = kWalkerHpMax;
                EmitGame(c, 0, 49, RequestNotice(1, static_cast<uint16_t>(kind), kWalkerId, 1, ""));
                EmitGame(c, 0, 53, JoinResult(1, kWalkerId, kWalkerName));
                Log(c, "party join: Walker accepts (53 result 1)");
                SendMemberLists();
                return true;
            }
            // Inviting oneself, by id or by own name, counts as inviting nobody.
            Connection* o = target ? InWorldById(target) : nullptr;
            if (!o || o == &c) {
                EmitGame(c, 0, 49, RequestNotice(5, static_cast<uint16_t>(kind), target, 1, ""));
                Log(c, "party invitation: nobody to invite");
                return true;
            }
            // One invitation is kept per invitee. If A and then B invite C, the entry names B, and
            // C's later answer to A is turned down as "no invitation". No party is founded yet, so
            // a refusal leaves nothing to undo.
            party_.invited[o->id] = c.id;
            EmitGame(*o, 0, 49, RequestNotice(1, static_cast<uint16_t>(kind), c.id, 0, myName));
            EmitGame(c, 0, 49, RequestNotice(1, static_cast<uint16_t>(kind), o->id, 1, ""));
            return true;
        }
        case 50: {
            r.U16();
            const uint16_t target = r.U16();
            if (!r.ok()) {
                Log(c, "ignored: short invitation cancel");
                return true;
            }
            Log(c, "party invitation cancelled: target " + std::to_string(target));
            Bytes p;
            ByteWriter w(p);
            w.U16(0);
            w.U16(target);
            EmitGame(c, 0, 51, p);
            // The erase is both the test and the removal: the invitee hears 51 only if an
            // invitation was pending, while the sender of the cancel has already had its own copy.
            if (Connection* o = InWorldById(target); o && party_.invited.erase(target))
                EmitGame(*o, 0, 51, p);
            return true;
        }
        case 52: {
            r.U16();
            const uint16_t answer = r.U16(), inviterId = r.U16();
            if (!r.ok()) {
                Log(c, "ignored: short invitation answer");
                return true;
            }
            auto it = party_.invited.find(c.id);
            Connection* inviter = InWorldById(inviterId);
            // The answer counts only if the pending entry names this very inviter and the inviter
            // is still in the world. Otherwise type 3 closes the dialog, which would stay open
            // without a reply.
            if (it == party_.invited.end() || it->second != inviterId || !inviter) {
                Log(c, "party answer: no invitation");
                EmitGame(c, 0, 49, RequestNotice(3, 0, inviterId, 0, ""));
                return true;
            }
            // The invitation is used up before the answer is examined, so a second 52 finds no
            // entry whether the first accepted or refused.
            party_.invited.erase(it);
            Character* other = CharacterOf(*inviter);
            const std::string otherName = other ? other->name : "";
            // Any value other than 1 is a refusal.
            if (answer != 1) {
                Log(c, "party answer: refused");
                EmitGame(*inviter, 0, 49, RequestNotice(2, 0, c.id, 1, ""));
                EmitGame(c, 0, 49, RequestNotice(3, 0, inviterId, 0, ""));
                return true;
            }
            // The first acceptance founds the party with the inviter in front as leader. The order
            // of members matters later, because PartyLeft picks the next leader from the front.
            if (party_.members.empty()) {
                party_.members = {inviterId};
                party_.leader = inviterId;
            }
            if (!Member(party_.members, c.id))
                party_.members.push_back(c.id);
            EmitGame(*inviter, 0, 53, JoinResult(1, c.id, myName));
            EmitGame(c, 0, 53, JoinResult(1, inviterId, otherName));
            Log(c, "party join: " + myName + " joins " + otherName + " (53 result 1)");
            SendMemberLists();
            return true;
        }
        case 54:
            Log(c, "party leave");
            PartyLeft(c);
            return true;
        case 40: {
            const uint16_t command = r.U16(), member = r.U16();
            if (!r.ok()) {
                Log(c, "ignored: short member command");
                return true;
            }
            std::snprintf(line, sizeof line, "party command %d: member %d (size field %d)",
                          command, member, packet[4] | (packet[5] << 8));
            Log(c, line);
            // Requests from somebody who does not lead, or about an outsider, are logged and get
            // no reply. The leader cannot name itself here; it leaves with 54. The membership test
            // also guarantees that the erase below finds its element.
            if (party_.leader != c.id || !Member(party_.members, member) || member == c.id)
                return true;
            Connection* o = InWorldById(member);
            Character* ch = o ? CharacterOf(*o) : nullptr;
            const std::string name = member == kWalkerId ? kWalkerName : ch ? ch->name : "";
            if (command == 1) {
                party_.leader = member;
                PartyToAll(41, Change(1, 1, c.id, myName, member, name), nullptr);
                SendMemberLists();
            } else if (command == 2) {
                // Erased before the broadcast, so the removed member gets only its own 55 and the
                // others get the 41. With the walker put out there is no connection and the direct
                // message is skipped.
                party_.members.erase(
                    std::find(party_.members.begin(), party_.members.end(), member));
                if (o)
                    EmitGame(*o, 0, 55, Change(4, 1, member, name, 0, ""));
                PartyToAll(41, Change(2, 1, member, name, 0, ""), nullptr);
                // A party of two that loses one has a single member left: that one hears kind 3,
                // and then the whole record is reset, pending invitations included. The broadcast
                // must come before the reset, which empties the recipient list.
                if (party_.members.size() < 2) {
                    PartyToAll(55, Change(3, 1, 0, "", 0, ""), nullptr);
                    party_ = PartyData{};
                }
            }
            return true;
        }
        case 42: {
            const uint16_t kind = r.U16();
            if (!r.ok())
                return true;
            Log(c, "party kind " + std::to_string(kind));
            // Kinds 1 to 4 are accepted; another value, or a sender who does not lead, changes
            // nothing and gets no reply.
            if (party_.leader != c.id || kind < 1 || kind > 4)
                return true;
            party_.kind = kind;
            Bytes p;
            ByteWriter w(p);
            w.U16(1);
            w.U16(kind);
            PartyToAll(43, p, nullptr);
            return true;
        }
        case 6433: {
            const uint16_t rule = r.U16();
            if (!r.ok())
                return true;
            Log(c, "sharing rule " + std::to_string(rule));
            Bytes p;
            // Unlike a refused kind, a refused rule is answered: the asker alone gets the single
            // byte 0xFF, which is -1 as a signed byte. Rules 0 to 3 pass and are stored for the
            // next member lists.
            if (party_.leader != c.id || rule > 3) {
                p.push_back(static_cast<uint8_t>(-1));
                EmitGame(c, 0, 6434, p);
                return true;
            }
            party_.rule = static_cast<int8_t>(rule);
            p.push_back(static_cast<uint8_t>(rule));
            PartyToAll(6434, p, nullptr);
            return true;
        }
        case 5700: {
            const int32_t mode = static_cast<int32_t>(r.U32()), state = static_cast<int32_t>(r.U32());
            // Mode and answer fill bytes 6 to 13; the name starts at byte 198, so the frame needs
            // at least 213 bytes to be accepted.
            r.Seek(6 + 192);
            const std::string name = r.FixedText(15);
            if (!r.ok()) {
                Log(c, "ignored: short loot answer");
                return true;
            }
            std::snprintf(line, sizeof line, "loot answer: mode %d answer %d name \"%s\"", mode,
                          state, name.c_str());
            Log(c, line);
            return true;
        }
        default:
            return false;
    }
}

// Also fit for a player outside the party: the pending invitation to that player is dropped before
// the membership test. Invitations the player sent stay in the map, and the answer branch turns
// them down once the inviter is no longer in the world.
void Server::PartyLeft(Connection& c) {
    party_.invited.erase(c.id);
    if (!Member(party_.members, c.id))
        return;
    Character* ch = CharacterOf(c);
    const std::string name = ch ? ch->name : "";
    party_.members.erase(std::find(party_.members.begin(), party_.members.end(), c.id));
    EmitGame(c, 0, 55, Change(5, 1, c.id, name, 0, ""));
    Log(c, "party: left (55)");
    // Without a player left the party is over, the walker's membership with it.
    bool players = false;
    for (uint16_t m : party_.members)
        players = players || m != kWalkerId;
    // With {A, Walker}, A leaving ends the party; with {A, B, Walker}, B leaving lets A and the
    // walker go on.
    if (party_.members.size() < 2 || !players) {
        PartyToAll(55, Change(3, 1, 0, "", 0, ""), &c);
        party_ = PartyData{};
        return;
    }
    // The front is the earliest member still present: {A, B, Walker} without A is led by B. The 55
    // kind 1 tells of the departure and the new leader in one message.
    if (party_.leader == c.id) {
        party_.leader = party_.members.front();
        PartyToAll(55, Change(1, 1, c.id, name, party_.leader, ""), &c);
    } else {
        PartyToAll(55, Change(2, 1, c.id, name, 0, ""), &c);
    }
    SendMemberLists();
}

// Starting at 100, seven steps lead to 30; the eighth would give 20, which is under the low mark,
// so 100 is stored before the lists go out. Without the walker in the party a step sends nothing.
void Server::PartyWalkerStep() {
    if (!Member(party_.members, kWalkerId))
        return;
    party_.walker_hp -= kWalkerHpStep;
    if (party_.walker_hp < kWalkerHpLow)
        party_.walker_hp = kWalkerHpMax;
    SendMemberLists();
}

// Passes the payload on unchanged, with the sender's id as its source, to the other members in the
// world. The sender gets no copy, and a line to the walker is only logged; text serves that log
// line alone.
void Server::PartyChat(Connection& c, const Bytes& payload, const std::string& text) {
    if (!Member(party_.members, c.id)) {
        Log(c, "party line outside a party");
        return;
    }
    for (uint16_t m : party_.members) {
        if (m == c.id)
            continue;
        if (m == kWalkerId)
            Log(c, "party line to Walker: " + text);
        else if (Connection* o = InWorldById(m))
            EmitGame(*o, c.id, game::kChatLine, payload);
    }
}

}  // namespace devserver
