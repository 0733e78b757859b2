// The interface manager's own reader of server messages and the exit dialog's reading of the
// exit answer, over arbitrary packets of exactly the input's length: the record lists with any
// counts, every opcode cut short, ids of the own character, its pets and others. The first
// input byte picks the reader; the rest is the packet.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "net/PacketDispatcher.h"
#include "windows/interface/CharacterInfo.h"
#include "windows/interface/IFManager.h"
#include "windows/interface/InterExit.h"

namespace {

constexpr int kOwnId = 7;
volatile int64_t gSink;

std::vector<uint8_t> Packet(uint8_t pick, uint16_t id, uint16_t opcode, int total) {
    std::vector<uint8_t> p(static_cast<size_t>(total) + 1);
    p[0] = pick;
    p[1] = static_cast<uint8_t>(id);
    p[2] = static_cast<uint8_t>(id >> 8);
    p[3] = static_cast<uint8_t>(opcode);
    p[4] = static_cast<uint8_t>(opcode >> 8);
    p[5] = static_cast<uint8_t>(total - 6);
    p[6] = static_cast<uint8_t>((total - 6) >> 8);
    return p;
}

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (uint16_t opcode : {100, 5669}) {
        auto p = Packet(0, 0, opcode, 10 + 280 + 84);
        p[7] = 2;                        // two records
        p[11] = kOwnId;                  // the own character
        p[1 + 290] = 0x40, p[1 + 291] = 0x9C;  // 40000: a pet
        seeds.push_back(p);
    }
    for (auto [opcode, size] : {std::pair{105, 36}, {106, 38}, {107, 672}, {108, 90},
                                {118, 2646}, {119, 8}, {126, 7}, {134, 10}, {5665, 36},
                                {5666, 38}, {5667, 672}, {5668, 290}})
        seeds.push_back(Packet(0, kOwnId, static_cast<uint16_t>(opcode), size));
    auto full = Packet(0, 0, 160, 10 + 2772);
    full[7] = 1;
    full[11] = kOwnId;
    seeds.push_back(full);
    for (uint8_t type : {1, 2, 4}) {
        auto answer = Packet(1, kOwnId, 4, 70);
        answer[7] = type;
        seeds.push_back(answer);
    }
    return seeds;
}

struct Manager {
    Manager() {
        fuzzsupport::QuietWorkingFolder();
        InterfaceWorld().ownId = [] { return kOwnId; };
        manager = new IFManager;
        exitDialog = new InterExit(manager);
    }
    IFManager* manager;
    InterExit* exitDialog;
};

Manager& TheManager() {
    static Manager m;
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(Seeds);
    TheManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    Manager& m = TheManager();
    // The packet in a block of its own size, so a read past its end is caught.
    std::vector<uint8_t> packet(data + 1, data + size);
    const int length = static_cast<int>(packet.size());
    const ReceivedPacketScope scope(length);
    if (data[0] & 1)
        m.exitDialog->OnExitResult(packet.data(), length);
    else
        m.manager->DispatchServerMessage(packet.data(), length);
    const CharacterInfo& own = OwnCharacterInfo();
    // Wrapping unsigned sums: the packets set the experience to any 64-bit value.
    gSink = static_cast<int64_t>(
        static_cast<uint64_t>(own.level) + static_cast<uint64_t>(own.experience) +
        static_cast<uint64_t>(static_cast<uint8_t>(own.name[kInfoNameSize])) +
        static_cast<uint64_t>(OwnPetInfo().level) +
        static_cast<uint64_t>(static_cast<uint8_t>(TheServerMoveTarget().host[kServerMoveHostSize - 1])));
    return 0;
}
