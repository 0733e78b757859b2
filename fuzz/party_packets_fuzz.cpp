// The party's answers, fed arbitrary payloads of every length: member notices (41), the kind
// answer (43), the party request notices (49), the withdrawn invitation (51), the join result
// (53), the party changes (55), the character records' party fields (100), the member list
// (120), the sharing-rule answer (6434, its reader), the loot offer (5701) and the party search
// board's result, chat notice and relayed chat line (6145, 6149, 6337). The first input
// byte chooses the message; the packet is exactly its bytes on the heap, so any read past them
// is seen. Every few inputs the windows run their frame (the pending and loot time-outs) and
// the dialog's and the loot boxes' buttons are pressed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "windows/social/InterItemRooting.h"
#include "windows/social/InterMyParty.h"
#include "windows/social/InterParty.h"
#include "windows/social/partysearch/InterPartySearch.h"
#include "windows/social/partysearch/InterPartySearchChat.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kOpcodes[] = {41, 43, 49, 51, 53, 55, 100, 120, 6434, 5701, 6145, 6149, 6337};
constexpr size_t kOpcodeCount = sizeof kOpcodes / sizeof kOpcodes[0];

Bytes Seed(uint8_t which, const Bytes& payload) {
    Bytes b{which};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    // 120: three members, the second leading, rule 2.
    Bytes list(4 + 3 * kPartyMemberRecordSize, 0);
    list[3] = 3;
    for (int i = 0; i < 3; ++i) {
        const size_t at = 4 + static_cast<size_t>(i) * kPartyMemberRecordSize;
        Put16(list, at, i == 1 ? 1 : 0);
        Put16(list, at + 2, static_cast<uint16_t>(31 + i));
        Put16(list, at + 4, 50);
        Put16(list, at + 8, static_cast<uint16_t>(i * 50));
        std::memcpy(list.data() + at + 12, "Member", 6);
        Put16(list, at + 28, 2);
    }
    seeds.push_back(Seed(7, list));
    for (uint16_t kind : {1, 2, 3, 4, 5}) {
        Bytes notice(36, 0);
        Put16(notice, 0, kind);
        Put16(notice, 2, 1);
        Put16(notice, 4, 31);
        std::memcpy(notice.data() + 6, "Member", 6);
        Put16(notice, 20, 32);
        seeds.push_back(Seed(0, notice));
        seeds.push_back(Seed(5, notice));
    }
    for (uint16_t type : {1, 2, 4, 6, 7, 11}) {
        for (uint16_t direction : {0, 1}) {
            Bytes request(24, 0);
            Put16(request, 2, type);
            Put16(request, 4, 1);
            Put16(request, 6, 44);
            Put16(request, 8, direction);
            std::memcpy(request.data() + 10, "Walker", 6);
            seeds.push_back(Seed(2, request));
        }
    }
    seeds.push_back(Seed(1, {1, 0, 4, 0}));
    seeds.push_back(Seed(3, {0, 0, 44, 0}));
    seeds.push_back(Seed(4, Bytes{0, 0, 1, 0, 44, 0, 'W', 'a', 'l', 'k', 'e', 'r', 0, 0, 0, 0, 0,
                                  0, 0, 0}));
    // 100: a pet record and a player record of job 7.
    Bytes records(4 + kPartyPetRecordSize + kPartyPlayerRecordSize, 0);
    records[0] = 2;
    Put16(records, 4, static_cast<uint16_t>(kPartyPetIdFirst + 62));
    Put16(records, 4 + kPartyPetRecordSize, 500);
    records[4 + kPartyPetRecordSize + kPartyPlayerJobAt] = 7;
    seeds.push_back(Seed(6, records));
    seeds.push_back(Seed(8, {0xFE}));
    for (uint8_t mode : {1, 4}) {
        Bytes offer(kLootRecordSize, 0);
        offer[0] = mode;
        offer[8] = 0xE9;
        offer[9] = 0x03;
        seeds.push_back(Seed(9, offer));
    }
    // 6145: two parties; 6149: a request and an accepted chat; 6337: a delivered line.
    Bytes result(2 + 2 * 32, 0);
    result[0] = 2;
    for (int i = 0; i < 2; ++i) {
        const size_t at = 2 + static_cast<size_t>(i) * 32;
        Put16(result, at, static_cast<uint16_t>(2999 + i));
        result[at + 7] = 30;
        std::memcpy(result.data() + at + 8, "Walker", 6);
        result[at + 23] = static_cast<uint8_t>(3 + 5 * i);
    }
    seeds.push_back(Seed(10, result));
    for (uint8_t sub : {1, 2, 3}) {
        Bytes notice(19, 0);
        Put16(notice, 0, 2999);
        std::memcpy(notice.data() + 2, "Walker", 6);
        notice[17] = sub;
        seeds.push_back(Seed(11, notice));
    }
    Bytes relay(177, 0);
    relay[0] = 203;
    std::memcpy(relay.data() + 1, "Own", 3);
    std::memcpy(relay.data() + 23, "hello", 5);
    std::memcpy(relay.data() + 151, "Walker", 6);
    Put16(relay, 174, 2999);
    relay[176] = 1;
    seeds.push_back(Seed(12, relay));
    return seeds;
}

struct Windows {
    InterParty* party;
    InterItemRooting* loot;
    InterMyParty* panel;
    InterPartySearch* board;
    InterPartySearchChat* chat;
};

Windows& TheWindows() {
    static Windows w = [] {
        std::strcpy(MainTextTable().GetText(3558), "%s %d %s");
        Windows out{new InterParty(nullptr), new InterItemRooting(nullptr),
                    new InterMyParty(0, 0, nullptr, nullptr), new InterPartySearch(nullptr),
                    new InterPartySearchChat(nullptr, -1, "")};
        out.chat->Open(2999, "Walker", true);
        PartyWindowLinks().myParty = [] { return TheWindows().panel; };
        PartyWindowLinks().setLootName = [](int i, const char* name) {
            TheWindows().loot->SetMemberName(i, name);
        };
        return out;
    }();
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    Windows& w = TheWindows();
    const size_t n = size - 1 > 4096 ? 4096 : size - 1;
    const size_t which = data[0] % kOpcodeCount;
    std::unique_ptr<uint8_t[]> packet(new uint8_t[n + 6]);
    const uint16_t header[3] = {static_cast<uint16_t>(data[0] << 8), kOpcodes[which],
                                static_cast<uint16_t>(n)};
    std::memcpy(packet.get(), header, 6);
    if (n > 0)
        std::memcpy(packet.get() + 6, data + 1, n);
    const int length = static_cast<int>(n + 6);
    if (kOpcodes[which] == 6434) {
        int8_t rule = 0;
        if (ReadSharingRuleAnswer(packet.get(), length, &rule))
            w.panel->SetSharingRule(rule);
        return 0;
    }
    if (kOpcodes[which] >= 6145) {
        // The board reads its packets whatever its pictures: a missing picture leaves it
        // without windows, not without its readers.
        const ReceivedPacketScope scope(length);
        w.board->OnPacket(packet.get(), length);
        w.chat->OnMessage(1006, reinterpret_cast<intptr_t>(packet.get()), 1);
        return 0;
    }
    {
        const ReceivedPacketScope scope(length);
        w.party->OnMessage(1006, reinterpret_cast<intptr_t>(packet.get()), 1);
        w.loot->OnMessage(1006, reinterpret_cast<intptr_t>(packet.get()), 1);
    }
    static unsigned calls = 0;
    if (++calls % 8 == 0) {
        w.party->OnMessage(8, 0, 0);
        w.loot->OnMessage(8, 0, 0);
        const int id = kPartyCancelId + static_cast<int>(calls / 8 % 3);
        w.party->OnMessage(1012, id, 0);
        w.loot->OnMessage(1012, static_cast<intptr_t>(calls / 8 % 24), 0);
        w.panel->OnMessage(1012, static_cast<intptr_t>(calls / 8 % 24), 0);
        if (PartyMember* r = PartyState().rows[calls / 8 % kPartyRows])
            if (r->menu)
                r->menu->OnMessage(1012, kMemberMenuFirstId, 0);
    }
    if (calls % 512 == 0)
        ResetPartyState();
    return 0;
}
