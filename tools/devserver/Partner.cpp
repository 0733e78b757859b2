/*
 * Plays a scripted second player who accepts the couple, marriage and bond offers of a connected
 * client. SendPartner shows her on the start map; WeddingHallCall moves a character to the hall
 * map and SendWeddingHall fills that map. PartnerRequest receives the client's packets, answers
 * proposals, break-ups and bonds itself and hands the other couple commands to Marriage. The
 * character's map field is the shared state that decides where she is shown. Request bodies start
 * at byte 6 of a packet, which is why offsets are written as 6 plus the place in the body.
 */
#include "devserver/Partner.h"

#include <cstring>

#include "devserver/CharacterLook.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {
namespace {

// Index into the character record, within the stretch PartnerRecords first fills with zeros.
constexpr size_t kSexOffset = 49;
// Fixed values reported when a proposal is accepted; nothing here counts them up.
constexpr int32_t kCoupleLevel = 4, kCouplePoints = 12000;
constexpr int32_t kBondCount = 40, kBondNeeded = 100;

// The wedding hall of map 9001. The officiant stands where Suri stood on the start map (so the
// same click reaches him), Suri a few steps to the hero's other side.
constexpr int32_t kHallMap = 9001;
constexpr uint16_t kUserWarp = 121;
constexpr uint16_t kOfficiantId = 10900;  // clear of the world's NPC ids from 10,001
constexpr int16_t kOfficiantNumber = 4;
// Offsets in x and z from the start position, whose height is used unchanged: with a start at x
// 100, z 200 he stands at 93, 192.
constexpr float kOfficiantPlace[2] = {-7, -8};
constexpr float kHallPartnerPlace[2] = {9, -6};
// The invitation, its card and the East hall's groom costume, in bag slots no other road uses.
constexpr int kInvitationSlot = 40, kCardSlot = 41, kHallCostumeSlot = 42;
constexpr uint64_t kInvitationItem = 1000000417, kInvitationCard = 1000000416;
constexpr uint64_t kHallCostume = 16900298;

// Reads at most n bytes and stops at a zero byte or at the packet's end. A field filled to the
// last byte needs no terminator, and a packet that ends before the field gives an empty string.
std::string NameAt(const Bytes& packet, size_t at, size_t n) {
    std::string s;
    for (size_t i = at; i < at + n && i < packet.size() && packet[i]; ++i)
        s.push_back(static_cast<char>(packet[i]));
    return s;
}

// Reads a little-endian number: the bytes 39 30 00 00 (hex) give 12345. A field reaching past the
// packet's end reads as 0, so a caller to whom that matters has to check the length first.
int32_t I32At(const Bytes& p, size_t at) {
    if (at + 4 > p.size())
        return 0;
    // The top byte is widened to unsigned before the shift, since from 128 on it would run into
    // the sign bit of an int.
    return static_cast<int32_t>(p[at] | p[at + 1] << 8 | p[at + 2] << 16 |
                                static_cast<uint32_t>(p[at + 3]) << 24);
}

}  // namespace

// The body is a count of 1, the id and one record. The record is built in a buffer of its own so
// that rec.size() equals the offset in it; in the finished payload each offset lies 8 bytes
// further on.
Bytes PartnerRecords(int32_t map, float x, float y, float z) {
    Bytes rec;
    ByteWriter w(rec);
    w.FixedText(kPartnerName, 16);
    // Each run of zeros is written as the next field's offset minus the current one, so a field
    // inserted before it must shorten the run or everything behind it shifts.
    w.Zeros(52 - 16);
    w.F32(x);  // 52 position
    w.F32(y);
    w.F32(z);
    w.I32(map);  // 64
    w.Zeros(132 - 68);
    w.F32(x);  // 132 destination: where she stands
    w.F32(y);
    w.F32(z);
    w.Zeros(192 - 144);
    for (int t = 0; t < 3; ++t) {  // 192 titles, each none
        w.U32(0);
        w.U32(0);
        w.I32(-1);
        w.I32(-1);
    }
    // Brings the record to full size before single bytes are set by index. 240 bytes are written
    // by now and the subtraction is unsigned, so the size constant must not be smaller.
    w.Zeros(kCharacterRecordSize - rec.size());
    PutCharacterLook(rec, kPartnerClass, 0);
    // Level and sex are set after the look, so they hold whatever PutCharacterLook wrote.
    rec[39] = kPartnerLevel;
    rec[kSexOffset] = kPartnerSex;
    // Karma 0: a peaceful player, whom a click selects rather than attacks.
    Bytes payload;
    ByteWriter p(payload);
    p.I32(1);
    p.I32(kPartnerId);
    p.Raw(rec.data(), rec.size());
    return payload;
}

// Builds the 68-byte body that requests and answers share: command at 0, value at 4, first name at
// 8, second name at 23, zeros from 38 on. Marriage writes further numbers into that zero tail.
Bytes CouplePayload(int32_t command, int32_t value, const std::string& first,
                    const std::string& second) {
    Bytes b;
    ByteWriter w(b);
    w.I32(command);
    w.I32(value);
    // The cut to 14 bytes leaves the last byte of the 15-byte field to end the text.
    w.FixedText(first.substr(0, 14), 15);
    w.FixedText(second.substr(0, 14), 15);
    w.Zeros(68 - b.size());
    return b;
}

Bytes CoupleRecordPayload(int32_t state, const std::string& partner, int32_t level,
                          int32_t points) {
    Bytes b(128, 0);
    // State 0 means no couple: the record stays all zero and the other arguments are ignored. The
    // break-up sends this form.
    if (state == 0)
        return b;
    // Writes the lowest byte first: 12000 points become E0 2E 00 00 (hex). The cast to unsigned
    // keeps the shift well defined for negative values.
    auto put = [&b](size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    };
    put(0, state);
    // At most 14 bytes are copied and no terminator is; the zeros the buffer started with end the
    // name.
    std::memcpy(b.data() + 20, partner.data(), partner.size() < 14 ? partner.size() : 14);
    put(56, level);
    put(60, points);
    return b;
}

// Sends nothing on any map but the start map; on the hall map SendWeddingHall shows her instead.
void Server::SendPartner(Connection& c) {
    Character* ch = CharacterOf(c);
    if (!options_.partner || !ch || ch->map != options_.start_map)
        return;
    EmitGame(c, kPartnerId, game::kCharacterRecords,
             PartnerRecords(options_.start_map, options_.start_x + kPartnerPlace[0],
                            options_.start_y, options_.start_z + kPartnerPlace[1]));
    Log(c, "partner: shown");
}

// Returns true when the warp was sent, false when there was nothing to do, which includes a
// character already in the hall.
bool Server::WeddingHallCall(Connection& c) {
    Character* ch = CharacterOf(c);
    if (!options_.partner || !ch || ch->map == kHallMap)
        return false;
    Bytes warp;
    ByteWriter w(warp);
    // The start position's coordinates serve in the hall too, which is why SendWeddingHall places
    // its figures relative to them.
    w.F32(options_.start_x);
    w.F32(options_.start_y);
    w.F32(options_.start_z);
    w.I32(kHallMap);
    w.I32(0);
    // The server's copy has to follow the warp: SendWeddingHall checks this field and would leave
    // the hall empty, and a further call would warp again.
    ch->map = kHallMap;
    EmitGame(c, c.id, kUserWarp, warp);
    Log(c, "wedding: warp to map 9001 (121)");
    return true;
}

void Server::SendWeddingHall(Connection& c) {
    Character* ch = CharacterOf(c);
    if (!options_.partner || !ch || ch->map != kHallMap)
        return;
    EmitGame(c, 0, game::kNpcsAppear,
             OneNpcAppearPayload(kOfficiantId, kOfficiantNumber,
                                 options_.start_x + kOfficiantPlace[0], options_.start_y,
                                 options_.start_z + kOfficiantPlace[1], 100));
    // Her id is the same as on the start map, so requests aimed at her work alike in both places.
    EmitGame(c, kPartnerId, game::kCharacterRecords,
             PartnerRecords(kHallMap, options_.start_x + kHallPartnerPlace[0], options_.start_y,
                            options_.start_z + kHallPartnerPlace[1]));
    bool granted = GrantInSlot(c, kInvitationSlot, kInvitationItem, "wedding invitation");
    // The grant stands left of the || so that it runs in any case; with the operands swapped, the
    // first success would skip the card and the costume. The bag is then sent once, and just when
    // something was granted.
    granted = GrantInSlot(c, kCardSlot, kInvitationCard, "invitation card") || granted;
    granted = GrantInSlot(c, kHallCostumeSlot, kHallCostume, "hall costume") || granted;
    if (granted)
        SendBag(c);
    Log(c, "wedding hall: the officiant (npc 4) and Suri");
}

// The marriage officiant's side: the three halls (the Korean hall held by another couple for
// ten minutes), an application (39 closes the window, 74 starts the ceremony with Suri), each
// walk's 18 the next step, the own agreement (20, Suri agrees at once) the ring and the walk
// out to the end, and the ring text (21) its answer 84.
void Server::Marriage(Connection& c, int32_t command, const Bytes& packet, const std::string& own) {
    using namespace couple;
    // Puts the three numbers into the zero tail behind the names, at 40, 44 and 48, lowest byte
    // first: 600 becomes 58 02 00 00 (hex).
    const auto answer = [&](int32_t code, int32_t a1, int32_t a2, int32_t a3,
                            const std::string& first, const std::string& second) {
        Bytes b = CouplePayload(code, 0, first, second);
        for (int i = 0; i < 4; ++i) {
            b[40 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(a1) >> (8 * i));
            b[44 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(a2) >> (8 * i));
            b[48 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(a3) >> (8 * i));
        }
        EmitGame(c, c.id, kAnswer, b);
    };
    // No progress is stored between commands: each is answered from its own packet, and the order
    // of the steps lies with the client. Unknown commands get no answer.
    switch (command) {
        case 12:
            // One answer per hall: its index, whether it is held, and the seconds left, 600 being
            // the ten minutes of the middle one.
            answer(38, 0, 0, 0, "", "");
            answer(38, 1, 1, 600, "Ann", "Bob");
            answer(38, 2, 0, 0, "", "");
            Log(c, "marriage: halls 38 38 38");
            return;
        case 13: case 14: case 15:
            // A guest's request to be taken to the hall of an invitation: noted, no ceremony.
            if (I32At(packet, 6 + 52) == 1 && I32At(packet, 6 + 56) == 3) {
                // Returning here keeps a guest from starting a ceremony of his own. Commands 13 to
                // 15 stand for halls 0 to 2.
                Log(c, "marriage: guest asks for hall " + std::to_string(command - 13));
                return;
            }
            answer(39, 0, 0, 0, own, kPartnerName);
            answer(74, 0, 0, 0, own, kPartnerName);
            Log(c, "marriage: hall " + std::to_string(command - 13) + " kind " +
                       std::to_string(I32At(packet, 6 + 56)) + " -> 39 74");
            return;
        case 16: {
            // An invitation: 54 to the sender, notification 16 with the text to the invitee
            // when a client plays that character.
            const std::string invitee = NameAt(packet, 6 + 23, 15);
            // The text follows the 68 bytes PartnerRequest insists on, so it may be missing; it is
            // then empty.
            const std::string text = NameAt(packet, 6 + 68, 100);
            answer(54, 0, 0, 0, own, invitee);
            Log(c, "marriage: invitation to " + invitee + " hall " +
                       std::to_string(I32At(packet, 6 + 52)) + " card " +
                       std::to_string(I32At(packet, 6 + 56)) + " text=\"" + text + "\"");
            // Entries may be null or have no character yet. When nobody plays the invitee, the
            // sender still has the 54 and no notification goes out.
            for (const auto& other : connections_) {
                Character* ch = other ? CharacterOf(*other) : nullptr;
                if (!ch || ch->name != invitee)
                    continue;
                Bytes note = CouplePayload(16, 0, own, invitee);
                // Hands on the two numbers at 52 and 56, hall and card, byte for byte. The last
                // index read is 65, within the 74 bytes PartnerRequest has checked.
                for (size_t i = 52; i < 60; ++i)
                    note[i] = packet[6 + i];
                note.insert(note.end(), text.begin(), text.end());
                // 68 bytes of body and up to 100 of text make 168, so the 169th byte is a zero
                // that ends even the longest text.
                note.resize(169, 0);
                EmitGame(*other, other->id, kRequest, note);
                Log(*other, "marriage: invitation from " + own);
            }
            return;
        }
        case 17:
            answer(75, 1, 0, 0, own, kPartnerName);
            Log(c, "marriage: ceremony -> 75");
            return;
        case 18: {
            // The number tells which walk has ended: 1 leads to the second walk, any other value
            // to the steps after it.
            const int32_t who = I32At(packet, 6 + 52);
            if (who == 1) {
                answer(75, 2, 0, 0, own, kPartnerName);
                Log(c, "marriage: walk 1 -> 75");
            } else {
                answer(76, 0, 0, 0, own, kPartnerName);
                answer(77, 1, 0, 0, own, kPartnerName);
                Log(c, "marriage: walk 2 -> 76 77");
            }
            return;
        }
        case 20:
            if (I32At(packet, 6 + 56) != 1) {
                answer(83, 0, 0, 0, own, kPartnerName);
                Log(c, "marriage: refused -> 83");
                return;
            }
            // All four go out at once in this order, without waiting for the client in between.
            for (int32_t code : {79, 80, 81, 82})
                answer(code, 0, 0, 0, own, kPartnerName);
            Log(c, "marriage: agreed -> 79 80 81 82");
            return;
        case 21:
            answer(84, 0, 0, 0, own, kPartnerName);
            Log(c, "marriage: ring text -> 84");
            return;
        default: return;
    }
}

// Returns true when the packet has been dealt with, which includes malformed ones that are just
// logged, and false when it is left to the caller.
bool Server::PartnerRequest(Connection& c, uint16_t opcode, const Bytes& packet) {
    using namespace couple;
    // This comes before the partner test below, which would otherwise turn the guest's request
    // away. With the partner on, the same request is taken in Marriage.
    if (!options_.partner && options_.invitation && opcode == kRequest && packet.size() >= 6 + 68) {
        // Without Suri on the map only the guest's request for her hall is taken.
        const int32_t command = I32At(packet, 6);
        if (command >= 13 && command <= 15 && I32At(packet, 6 + 52) == 1 &&
            I32At(packet, 6 + 56) == 3) {
            Log(c, "marriage: guest asks for hall " + std::to_string(command - 13));
            return true;
        }
    }
    if (!options_.partner)
        return false;
    Character* ch = CharacterOf(c);
    const std::string own = ch ? ch->name : std::string();
    switch (opcode) {
        case kRequest: {
            if (packet.size() < 6 + 68) {
                Log(c, "ignored: short couple request");
                return true;
            }
            const int32_t command = I32At(packet, 6);
            const std::string second = NameAt(packet, 6 + 23, 15);
            Log(c, "couple request " + std::to_string(command) + " to " + second);
            // A proposal to another name matches no branch here and ends in Marriage, which
            // ignores command 1.
            if (command == 1 && second == kPartnerName) {
                Log(c, "partner: accepts the proposal");
                EmitGame(c, c.id, kAnswer, CouplePayload(3, 0, own, kPartnerName));
                EmitGame(c, c.id, kRecord,
                         CoupleRecordPayload(2, kPartnerName, kCoupleLevel, kCouplePoints));
            } else if (command == 3) {
                EmitGame(c, c.id, kAnswer, CouplePayload(7, 0, own, kPartnerName));
            } else if (command == 4) {
                Log(c, "partner: agrees to the break-up");
                EmitGame(c, c.id, kAnswer, CouplePayload(10, 0, own, kPartnerName));
                EmitGame(c, c.id, kRecord, CoupleRecordPayload(0, "", 0, 0));
            } else {
                Marriage(c, command, packet, own);
            }
            return true;
        }
        case kBondItemRequest:
        case kBondRequest: {
            // The two requests carry the name at different places, 39 for the item and 8 for the
            // plain one. No length check is needed, as NameAt stops at the packet's end.
            const size_t nameAt = opcode == kBondItemRequest ? 6 + 33 : 8;
            const std::string target = NameAt(packet, nameAt, 15);
            Log(c, "bond request to " + target);
            if (target != kPartnerName)
                return true;
            // The offer is confirmed to the asker (the box waits), then Suri accepts.
            Bytes confirm;
            ByteWriter w(confirm);
            w.U8(1);
            w.U8(opcode == kBondItemRequest ? 3 : 1);
            w.U8(static_cast<uint32_t>(target.size()));
            w.FixedText(target, 15);
            EmitGame(c, c.id, kBondRequestAnswer, confirm);
            Bytes answer;
            ByteWriter a(answer);
            a.U8(1);
            a.U8(1);  // accepted
            a.U8(static_cast<uint32_t>(target.size()));
            a.FixedText(target, 15);
            EmitGame(c, c.id, kBondAnswer, answer);
            Bytes info;
            ByteWriter d(info);
            d.U8(0);  // page
            d.U8(static_cast<uint32_t>(target.size()));
            d.FixedText(target, 15);
            d.U8(1);  // online
            d.U8(kPartnerLevel);
            d.U8(1);  // grade
            d.I32(kBondCount);
            d.I32(kBondNeeded);
            d.Zeros(12);  // no techniques yet
            EmitGame(c, c.id, kDiscipleInfo, info);
            Log(c, "partner: accepts the bond");
            return true;
        }
        case kPartnerTechniques: {
            const Bytes cls(1, devserver::kPartnerClass);
            EmitGame(c, c.id, kPartnerClassAnswer, cls);
            return true;
        }
        case kRegisterTechnique: {
            // 28 is the end of the last field read: the slot at byte 23, then the four-byte id
            // from 24.
            if (packet.size() < 28) {
                Log(c, "ignored: short technique registration");
                return true;
            }
            const int slot = packet[23];
            const uint32_t id = static_cast<uint32_t>(I32At(packet, 24));
            Bytes changed;
            ByteWriter w(changed);
            w.U8(1);
            // The answer lists three slots and fills the one named: id 7 in slot 1 gives 0, 7, 0.
            // A slot number above 2 matches none and gives three zeros.
            for (int i = 0; i < 3; ++i)
                w.U32(i == slot ? id : 0);
            EmitGame(c, c.id, kTechniquesChanged, changed);
            Log(c, "bond technique " + std::to_string(id) + " in slot " + std::to_string(slot));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace devserver
