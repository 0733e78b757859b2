// The server-merge road under --merge: the account's characters on two old servers, their
// details, and the choice of up to four characters and one warehouse, after which the kept
// characters are the account's (so the character list shows them).
#include <cstring>

#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {
namespace {

// The list has a fixed length: MergeListPayload writes the old characters first and fills up to
// eight records with blanks.
constexpr size_t kListRecords = 8;
// A details payload is this summary, one zeroed record and the equipment entries: 128 + 56 + 30 *
// 88 = 2824 bytes.
constexpr size_t kSummarySize = 128;
constexpr size_t kRecordSize = 56;
constexpr size_t kEquipmentEntries = 30;
constexpr size_t kEquipmentEntrySize = 88;
constexpr int64_t kDemoCoat = 10300001;
constexpr int64_t kDemoWeapon = 1001;

struct OldCharacter {
    const char* name;
    uint8_t kind, class_id;
    uint16_t level;
};
struct OldServer {
    int32_t id;
    const char* name;
    std::vector<OldCharacter> characters;
};

// Built on the first call and kept until the program ends, so the pointers FindServer and
// FindCharacter give out stay valid and may be held without owning them.
const std::vector<OldServer>& OldServers() {
    static const std::vector<OldServer> servers = {
        {11, "Old East", {{"Aster", 1, 1, 32}, {"Birch", 2, 3, 18}}},
        {12, "Old West", {{"Cedar", 1, 2, 45}}},
    };
    return servers;
}

const OldServer* FindServer(int32_t id) {
    for (const OldServer& s : OldServers())
        if (s.id == id)
            return &s;
    return nullptr;
}

// Compares text, not pointers, and minds upper and lower case. Null when this server has no such
// character, even if another one does.
const OldCharacter* FindCharacter(const OldServer& s, const std::string& name) {
    for (const OldCharacter& ch : s.characters)
        if (name == ch.name)
            return &ch;
    return nullptr;
}

}  // namespace

// True under the merge option until MergeChoose has put the account into merged_accounts_.
bool Server::MergePending(const Connection& c) const {
    return options_.merge && !merged_accounts_.count(c.account);
}

Bytes MergeListPayload() {
    Bytes payload;
    ByteWriter w(payload);
    size_t written = 0;
    for (const OldServer& s : OldServers()) {
        for (const OldCharacter& ch : s.characters) {
            w.I32(s.id);
            w.FixedText(s.name, 20);
            w.FixedText(ch.name, 16);
            w.U16(ch.level);
            w.U16(ch.class_id);
            ++written;
        }
    }
    // A blank record must be as long as a full one: 4 + 20 + 16 + 2 + 2 = 44 bytes, here the id -1
    // and 40 zeros. The three characters above leave five blanks, 352 bytes in all.
    for (; written < kListRecords; ++written) {
        w.I32(-1);
        w.Zeros(40);
    }
    return payload;
}

void Server::MergeList(Connection& c) {
    EmitGame(c, c.id, game::kMergeList, MergeListPayload());
}

// Empty when the server or the name is unknown, which MergeDetails takes as "send nothing".
Bytes MergeDetailsPayload(int32_t server, const std::string& name, int32_t start_map) {
    const OldServer* s = FindServer(server);
    const OldCharacter* ch = s ? FindCharacter(*s, name) : nullptr;
    if (!ch)
        return {};
    Bytes payload;
    ByteWriter w(payload);
    // The differences in the Zeros calls are offsets in the summary: the next field's offset less
    // the end of the last one. A field put in between has to shorten the gap after it, or all that
    // follows shifts.
    w.FixedText(ch->name, 16);
    w.Zeros(44 - 16);
    w.U8(ch->class_id);  // 44 class
    w.Zeros(51 - 45);
    w.U8(ch->kind);  // 51 kind
    w.Zeros(64 - 52);
    w.I32(start_map);
    w.Zeros(kSummarySize - 68);
    w.Zeros(kRecordSize);
    for (size_t k = 0; k < kEquipmentEntries; ++k) {
        // Entries 0 and 2 hold the coat and the weapon, the same places MergeChoose fills in the
        // kept character's equipment.
        const int64_t item = k == 0 ? kDemoCoat : k == 2 ? kDemoWeapon : 0;
        w.Zeros(8);
        w.U64(static_cast<uint64_t>(item));
        w.U16(item != 0 ? 1 : 0);
        // 8 + 8 + 2 = 18 bytes of the entry are written by now, so 70 zeros complete its 88.
        w.Zeros(kEquipmentEntrySize - 18);
    }
    return payload;
}

Bytes MergeReplyPayload(bool ok) {
    Bytes payload;
    ByteWriter w(payload);
    w.U16(ok ? 1 : 0);
    return payload;
}

void Server::MergeDetails(Connection& c, const Bytes& packet) {
    ByteReader r(packet);
    r.Seek(6);
    const int32_t server = r.I32();
    const std::string name = r.FixedText(15);
    const Bytes payload = r.ok() ? MergeDetailsPayload(server, name, options_.start_map) : Bytes{};
    if (payload.empty()) {
        Log(c, "merge details: no " + name + " on server " + std::to_string(server));
        return;
    }
    EmitGame(c, c.id, game::kMergeDetails, payload);
}

void Server::MergeChoose(Connection& c, const Bytes& packet) {
    ByteReader r(packet);
    r.Seek(6);
    std::vector<std::pair<const OldServer*, const OldCharacter*>> kept;
    // Each choice takes 4 + 2 + 15 + 3 = 24 bytes, so the four run from offset 6 to 102, where the
    // warehouse's server id follows. A choice that matches no old character is passed over, so
    // fewer than four may be kept.
    for (int i = 0; i < 4; ++i) {
        const int32_t server = r.I32();
        r.U16();
        const std::string name = r.FixedText(15);
        r.Skip(3);
        const OldServer* s = FindServer(server);
        const OldCharacter* ch = s ? FindCharacter(*s, name) : nullptr;
        if (ch)
            kept.emplace_back(s, ch);
    }
    const int32_t warehouse = r.I32();
    // Nothing of the account is touched before this check: a short packet, no known character or
    // an unknown warehouse server leaves it as it was.
    const bool ok = r.ok() && !kept.empty() && FindServer(warehouse) != nullptr;
    if (ok) {
        AccountData& data = characters_[c.account];
        // The kept characters replace whatever the account had. Clearing first keeps an old
        // character from staying in a slot that the loop below does not fill.
        data = AccountData{};
        for (size_t i = 0; i < kept.size() && i < data.slots.size(); ++i) {
            Character ch;
            ch.name = kept[i].second->name;
            ch.kind = kept[i].second->kind;
            ch.class_id = kept[i].second->class_id;
            ch.map = options_.start_map;
            ch.x = options_.start_x;
            ch.y = options_.start_y;
            ch.z = options_.start_z;
            ch.equipment[0] = kDemoCoat;
            ch.equipment[2] = kDemoWeapon;
            data.slots[i] = ch;
        }
        // From here on MergePending is false for this account.
        merged_accounts_.insert(c.account);
        Log(c, "merged " + std::to_string(kept.size()) + " characters, warehouse of server " +
                   std::to_string(warehouse));
    }
    // Sent on failure too, with 0 in place of 1.
    EmitGame(c, c.id, game::kMergeReply, MergeReplyPayload(ok));
}

}  // namespace devserver
