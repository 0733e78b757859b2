/*
 * Turns received party packets into plain structs and writes the party requests into the caller's
 * buffer. The readers get their payload size from Payload and check it before touching a field,
 * returning false when the packet is too short or an output pointer is null. The builders write
 * the header, then the fields at fixed offsets, and return the number of bytes to send, which the
 * buffer must be able to hold. WalkCharacterRecords differs in that it edits the received packet
 * in place.
 */
#include "windows/social/PartyPackets.h"

#include <cstring>

#include "net/PacketFields.h"

using packet_fields::S32;
using packet_fields::U16;
using packet_fields::U32;
using packet_fields::U64;

namespace {

// Gives 0 for a null packet or one no longer than its header, so the callers' size checks reject
// both.
int Payload(const uint8_t* packet, int length) {
    return packet && length > kPartyHeaderSize ? length - kPartyHeaderSize : 0;
}

using namespace packet_fields;

}  // namespace

// Clears the whole array first, so a short name is followed by zeros. Copying stops at the first
// zero byte or after kPartyNameField characters, since a name that fills its field has no
// terminator there.
void CopyPartyName(char (&out)[kPartyNameSize], const uint8_t* field) {
    std::memset(out, 0, sizeof out);
    if (!field)
        return;
    for (int i = 0; i < kPartyNameField && field[i]; ++i)
        out[i] = static_cast<char>(field[i]);
}

bool ReadPartyMemberList(const uint8_t* packet, int length, PartyMemberList* out) {
    const int n = Payload(packet, length);
    if (!out || n < kMemberListRecordsAt)
        return false;
    const uint8_t* p = packet + kPartyHeaderSize;
    const int count = p[3];
    // All announced records must fit, also those past kPartyRows that are not copied. On false out
    // is untouched.
    if (kMemberListRecordsAt + count * kPartyMemberRecordSize > n)
        return false;
    *out = PartyMemberList{};
    out->value = S16(p, 1);
    out->count = count;
    for (int i = 0; i < count && i < kPartyRows; ++i) {
        const uint8_t* r = p + kMemberListRecordsAt + i * kPartyMemberRecordSize;
        PartyMemberRecord& m = out->records[i];
        m.leader = U16(r, 0);
        m.memberId = S16(r, 2);
        m.hp = U16(r, 4);
        m.second = U16(r, 6);
        m.hpMax = U16(r, 8);
        m.secondMax = U16(r, 10);
        CopyPartyName(m.name, r + 12);
        m.sharingRule = S16(r, 28);
    }
    return true;
}

bool ReadPartyNotice(const uint8_t* packet, int length, bool change, PartyNotice* out) {
    const int n = Payload(packet, length);
    if (!out || n < 4)
        return false;
    const uint8_t* p = packet + kPartyHeaderSize;
    *out = PartyNotice{};
    out->kind = U16(p, 0);
    out->sub = U16(p, 2);
    // The kind decides the length: 4 bytes for kind and sub, 20 with one id and name, 36 with two.
    // Kind 4 carries a name only when change is set, so a 12-byte payload of kind 4 passes without
    // change and fails with it.
    int need = 4;
    if (out->kind == 1)
        need = 36;
    else if (out->kind == 2 || (change && out->kind == 4))
        need = 20;
    // kind and sub are already stored by now, so out is only meaningful when the function returns
    // true.
    if (n < need)
        return false;
    if (need >= 20) {
        out->firstId = S16(p, 4);
        CopyPartyName(out->firstName, p + 6);
    }
    if (need >= 36) {
        out->secondId = S16(p, 20);
        CopyPartyName(out->secondName, p + 22);
    }
    return true;
}

bool ReadPartyRequestNotice(const uint8_t* packet, int length, PartyRequestNotice* out) {
    const int n = Payload(packet, length);
    if (!out || n < 10)
        return false;
    const uint8_t* p = packet + kPartyHeaderSize;
    *out = PartyRequestNotice{};
    out->type = U16(p, 2);
    out->kind = U16(p, 4);
    out->characterId = U16(p, 6);
    out->direction = U16(p, 8);
    // Only the invitation itself names the inviter.
    if (out->type == 1) {
        if (n < 10 + kPartyNameField)
            return false;
        CopyPartyName(out->name, p + 10);
    }
    return true;
}

bool ReadPartyJoinResult(const uint8_t* packet, int length, PartyJoinResult* out) {
    const int n = Payload(packet, length);
    if (!out || n < 6)
        return false;
    const uint8_t* p = packet + kPartyHeaderSize;
    *out = PartyJoinResult{};
    out->result = U16(p, 2);
    out->characterId = U16(p, 4);
    // The name is required and read only for result 1; other results pass with 6 bytes.
    if (out->result == 1) {
        if (n < 6 + kPartyNameField)
            return false;
        CopyPartyName(out->name, p + 6);
    }
    return true;
}

bool ReadInviteCancelled(const uint8_t* packet, int length, uint16_t* characterId) {
    if (!characterId || Payload(packet, length) < 4)
        return false;
    *characterId = U16(packet + kPartyHeaderSize, 2);
    return true;
}

bool ReadPartyKindResult(const uint8_t* packet, int length, uint16_t* first, uint16_t* kind) {
    if (!first || !kind || Payload(packet, length) < 4)
        return false;
    *first = U16(packet + kPartyHeaderSize, 0);
    *kind = U16(packet + kPartyHeaderSize, 2);
    return true;
}

bool ReadSharingRuleAnswer(const uint8_t* packet, int length, int8_t* result) {
    if (!result || Payload(packet, length) < 1)
        return false;
    *result = static_cast<int8_t>(packet[kPartyHeaderSize]);
    return true;
}

// The offer stays as raw bytes and is decoded on each call, which lets BuildLootAnswer send most
// of it back unchanged.
int32_t LootOffer::Mode() const {
    return S32(bytes, 0);
}
int32_t LootOffer::State() const {
    return S32(bytes, 4);
}
uint64_t LootOffer::ItemId() const {
    return U64(bytes, 8);
}
int32_t LootOffer::Serial() const {
    return S32(bytes, 16);
}
int32_t LootOffer::Count() const {
    return S32(bytes, 20);
}

bool ReadLootOffer(const uint8_t* packet, int length, LootOffer* out) {
    if (!out || Payload(packet, length) < kLootRecordSize)
        return false;
    std::memcpy(out->bytes, packet + kPartyHeaderSize, kLootRecordSize);
    return true;
}

// Steps through mixed records: a count at 0, then from 4 on the records, each led by its id. The
// id range tells a pet record from a player record and so how far to step; a wrong size would
// misread everything after it. The walk ends early when a record would run past the payload. pet
// may be null.
void WalkCharacterRecords(uint8_t* packet, int length, void (*pet)(void*, int32_t),
                          void* context) {
    const int n = Payload(packet, length);
    if (n < 4)
        return;
    uint8_t* p = packet + kPartyHeaderSize;
    const int32_t count = S32(p, 0);
    const bool raiseJobs = U16(packet, 0) < kPartyPetIdFirst;
    int at = 4;
    for (int32_t i = 0; i < count && at + 4 <= n; ++i) {
        const int32_t id = S32(p, at);
        if (id >= kPartyPetIdFirst && id <= kPartyPetIdLast) {
            if (at + kPartyPetRecordSize > n)
                return;
            if (pet)
                pet(context, id);
            at += kPartyPetRecordSize;
            continue;
        }
        if (at + kPartyPlayerRecordSize > n)
            return;
        uint8_t& job = p[at + kPartyPlayerJobAt];
        // Jobs 6 to 8 become 11 to 13. The new values lie outside 6 to 8, so a second pass changes
        // nothing.
        if (raiseJobs && job >= 6 && job <= 8)
            job = static_cast<uint8_t>(job + 5);
        at += kPartyPlayerRecordSize;
    }
}

// sent is both the bytes cleared and the bytes returned; it must be at least 12 to cover the
// fields.
int BuildInviteById(uint8_t* out, uint16_t kind, uint16_t target, int sent) {
    std::memset(out, 0, static_cast<size_t>(sent));
    PutRequestHeader(out, 0, party_opcode::kInvite, kInviteSizeField);
    PutU16(out + 6, 1);
    PutU16(out + 8, kind);
    PutU16(out + 10, target);
    return sent;
}

// The target field holds kInviteByName and the name follows it. The size field grows with the
// name, but the returned length is kInviteSent for any name.
int BuildInviteByName(uint8_t* out, uint16_t kind, const char* name) {
    std::memset(out, 0, kInviteSent);
    const size_t len = name ? strnlen(name, kPartyNameField) : 0;
    PutRequestHeader(out, 0, party_opcode::kInvite, kInviteSizeField + static_cast<int>(len));
    PutU16(out + 6, 1);
    PutU16(out + 8, kind);
    PutU16(out + 10, kInviteByName);
    if (len)
        std::memcpy(out + 12, name, len);
    return kInviteSent;
}

int BuildInviteCancel(uint8_t* out, uint16_t counterpart) {
    std::memset(out, 0, 10);
    PutRequestHeader(out, 0, party_opcode::kInviteCancel, 4);
    PutU16(out + 6, 1);
    PutU16(out + 8, counterpart);
    return 10;
}

int BuildInviteAnswer(uint8_t* out, uint16_t answer, uint16_t inviter) {
    std::memset(out, 0, 12);
    PutRequestHeader(out, 0, party_opcode::kInviteAnswer, 6);
    PutU16(out + 6, 1);
    PutU16(out + 8, answer);
    PutU16(out + 10, inviter);
    return 12;
}

int BuildPartyLeave(uint8_t* out) {
    PutRequestHeader(out, 0, party_opcode::kLeave, 0);
    return 6;
}

// Each name is copied as a full kPartyNameField bytes without looking for its end. count is held
// to 0..kPartyRows, and out needs 6 + size bytes.
int BuildMemberCommand(uint8_t* out, uint16_t command, uint16_t member,
                       const char (*names)[kPartyNameSize], int count) {
    if (count < 0)
        count = 0;
    if (count > kPartyRows)
        count = kPartyRows;
    const int size = kMemberCommandSizeBase + kPartyNameField * count;
    std::memset(out, 0, static_cast<size_t>(6 + size));
    PutRequestHeader(out, 0, party_opcode::kMemberCommand, size);
    PutU16(out + 6, command);
    PutU16(out + 8, member);
    for (int i = 0; i < count; ++i)
        std::memcpy(out + 10 + kPartyNameField * i, names[i], kPartyNameField);
    return 6 + size;
}

int BuildPartyKindRequest(uint8_t* out, uint16_t kind) {
    PutRequestHeader(out, 0, party_opcode::kKindRequest, 2);
    PutU16(out + 6, kind);
    return 8;
}

int BuildSharingRuleRequest(uint8_t* out, uint16_t rule) {
    PutRequestHeader(out, 0, party_opcode::kSharingRuleRequest, 2);
    PutU16(out + 6, rule);
    return 8;
}

// Echoes the offer with two changes: bytes 4 to 7, where State reads, take the answer, and the
// tail from kLootNameAt takes the name. The tail is cleared after the copy, or the offer's own
// bytes would show behind a short name.
int BuildLootAnswer(uint8_t* out, const LootOffer& offer, int32_t answer, const char* name) {
    PutRequestHeader(out, 0, party_opcode::kLootAnswer, kLootRecordSize);
    uint8_t* r = out + kPartyHeaderSize;
    std::memcpy(r, offer.bytes, kLootRecordSize);
    const auto a = static_cast<uint32_t>(answer);
    for (int i = 0; i < 4; ++i)
        r[4 + i] = static_cast<uint8_t>(a >> (8 * i));
    std::memset(r + kLootNameAt, 0, kLootRecordSize - kLootNameAt);
    if (name)
        std::memcpy(r + kLootNameAt, name, strnlen(name, kPartyNameField));
    return kLootAnswerSent;
}
