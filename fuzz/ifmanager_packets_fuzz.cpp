// The interface manager's own reader of server messages, the exit dialog's reading of the exit
// answer and the notice window's server notices and coded notices, over arbitrary packets of
// exactly the input's length: the record lists with any counts, every opcode cut short, ids of
// the own character, its pets and others. The first input byte picks the reader (its low two
// bits: 0 the manager, 1 and 3 the exit dialog, 2 the notice window, where bit 2 picks a coded
// notice instead of a packet); the rest is the packet.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "net/PacketDispatcher.h"
#include "windows/interface/CharacterInfo.h"
#include "windows/interface/IFManager.h"
#include "windows/interface/InterExit.h"
#include "windows/interface/InterNotice.h"

namespace {

constexpr int kOwnId = 7;
constexpr uint8_t kNoticePick = 2;
constexpr uint8_t kCodedNoticeBit = 4;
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
    // The notices as the development server writes them: the player count, the event's times
    // and its state; then coded notices of each type.
    auto notice = [](uint16_t opcode, std::initializer_list<uint32_t> words) {
        devserver::Bytes payload;
        devserver::ByteWriter w(payload);
        for (uint32_t v : words)
            w.U32(v);
        std::vector<uint8_t> seed = {kNoticePick};
        const devserver::Bytes p = devserver::MakeGamePacket(kOwnId, opcode, payload);
        seed.insert(seed.end(), p.begin(), p.end());
        return seed;
    };
    seeds.push_back(notice(NoticeOpcode::kServerPlayers, {3}));
    seeds.push_back(notice(NoticeOpcode::kEventTimes, {5, 30}));
    seeds.push_back(notice(NoticeOpcode::kEventState, {1, 2}));
    for (const char* type : {"0", "1", "3", "4"}) {
        std::vector<uint8_t> command(kNoticeCommandTextAt, 0);
        command[0] = 1;
        std::memcpy(&command[1], type, 1);
        std::memcpy(&command[8], "12", 2);
        std::memcpy(&command[15], "10001", 5);
        for (char c : std::string("the notice text"))
            command.push_back(static_cast<uint8_t>(c));
        command.push_back(0);
        command.insert(command.begin(), kNoticePick | kCodedNoticeBit);
        seeds.push_back(command);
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
    if ((data[0] & 3) == kNoticePick) {
        // A window of its own for each input: the notices it adds go with it.
        InterNotice notice(m.manager);
        if (data[0] & kCodedNoticeBit)
            notice.RunCommand(ReadNoticeCommand(packet.data(), packet.size()));
        else if (length >= 6)
            notice.OnMessage(1006, reinterpret_cast<intptr_t>(packet.data()), 1);
        return 0;
    }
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
