// The status window's and the status-reset window's answers, fed arbitrary payloads of every
// length: the own answers 105, 106, 107 and 134 (107 also rebuilds the learn lists from its
// invested bytes), the observed answers 5665 to 5667, the learn result 68, the status-reset
// result 4098 (its bag slot against the bag) and the skill-slot reset result 12406. The first
// input byte chooses the message and whether the header names the own character; the packet is
// exactly its bytes on the heap, so any read past them is seen. Every few inputs both windows
// run their frame and draw, and the reset window's buttons are clicked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "character/Pinokio.h"
#include "net/PacketDispatcher.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/status/InterStatus.h"
#include "windows/status/InterStatusReply.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kOpcodes[] = {105, 106, 107, 134, 5665, 5666, 5667, 68, 4098, 12406};
constexpr size_t kOpcodeCount = sizeof kOpcodes / sizeof kOpcodes[0];
constexpr int kOwnId = 7;

Bytes Seed(uint8_t which, Bytes payload) {
    Bytes b{which};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    // The own character's header comes with an even selector (see below).
    for (uint8_t i = 0; i < 7; ++i)
        seeds.push_back(Seed(static_cast<uint8_t>(2 * i), Bytes(672, static_cast<uint8_t>(i))));
    Bytes learn(68, 0);
    learn[63] = 100;
    learn[64] = 9;
    seeds.push_back(Seed(14, learn));
    Bytes reset(22, 0);
    reset[0] = 1;
    reset[2] = 2;
    reset[12] = 0x12;
    seeds.push_back(Seed(16, reset));
    Bytes slot(28, 0);
    slot[24] = 1;
    seeds.push_back(Seed(18, slot));
    seeds.push_back(Seed(4, Bytes(300, 20)));  // 107 too short for its invested bytes
    return seeds;
}

struct Windows {
    Windows() {
        InterfaceWorld().ownId = [] { return kOwnId; };
        own.objectId = kOwnId;
        bag.listId = 1;
        BagList = &bag;
        for (int i = 0; i < 4; ++i)
            bag.InsertSlot(ItemClass::ItemClassFromId(i % 2 ? kStatusResetOne : kStatusResetFive,
                                                      0x12, 3, static_cast<uint16_t>(i)),
                           i);
        CharacterInfo& r = OwnCharacterInfo();
        for (int i = 0; i < 15; ++i) {
            r.pointsBlock[4 * i] = static_cast<uint8_t>(i + 1);
            r.skillBlock2[4 * i] = static_cast<uint8_t>(i + 40);
            r.pointsBlock[4 * i + 2] = static_cast<uint8_t>(i);
        }
        r.pointsWord = 3;
        r.tailB[0] = 0x05050505u;
    }
    Pinokio own;
    ListCtrl bag{0, kBagSlotTotal, nullptr};
    InterStatus status{10, 10, 1, nullptr, nullptr};
    InterStatusReply reply{10, 10, 0, nullptr, nullptr};
};

Windows& W() {
    static Windows* w = new Windows;
    return *w;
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
    Windows& w = W();
    const size_t n = size - 1 > 4096 ? 4096 : size - 1;
    const size_t which = (data[0] / 2) % kOpcodeCount;
    std::unique_ptr<uint8_t[]> packet(new uint8_t[n + 6]);
    const uint16_t header[3] = {static_cast<uint16_t>(data[0] % 2 == 0 ? kOwnId : data[0]),
                                kOpcodes[which], static_cast<uint16_t>(n)};
    std::memcpy(packet.get(), header, 6);
    if (n > 0)
        std::memcpy(packet.get() + 6, data + 1, n);
    {
        const ReceivedPacketScope scope(static_cast<int>(n + 6));
        const auto p = reinterpret_cast<intptr_t>(packet.get());
        w.status.OnMessage(1006, p, 1);
        w.reply.OnMessage(1006, p, 1);
    }
    static unsigned calls = 0;
    if (++calls % 16 == 0) {
        w.reply.CheckUseItem(static_cast<uint32_t>(kStatusResetOne), 0, data[0] % 70, 1);
        w.reply.OnMessage(1012, 5 + data[0] % 20, 0);
        w.reply.OnMessage(1012, 99, 0);
        w.status.OnMessage(1012, 300 + data[0] % 32, 0);
        for (OBJECT* o : {static_cast<OBJECT*>(&w.status), static_cast<OBJECT*>(&w.reply)}) {
            o->OnMessage(8, 0, 0);
            o->OnMessage(2, 1, 0);
        }
    }
    return 0;
}
