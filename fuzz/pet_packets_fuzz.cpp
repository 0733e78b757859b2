// The pet windows' server answers, fed arbitrary payloads of every length: the pet status
// window's 34, 35, 59, 70, 87, 100, 105, 106, 107, 124, 160 and 4185, the naming window's 4183 and
// the pet storage's 149 and 157, and the pet quick-slot bar's 10, 27, 59, 61, 100, 135, 4120,
// 4177 and 4181. The first input byte picks the window and the message, and
// whether the header names the own pet or the own character; the packet is exactly its bytes on
// the heap, so any read past them is seen. Every few inputs the windows run their frame, the
// learn buttons and tabs are clicked, the storage opens or closes, and the bar's buttons, keys,
// slots and automatic use run.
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
#include "windows/status/pets/InterPetNaming.h"
#include "windows/status/pets/InterPetQuickslot.h"
#include "windows/status/pets/InterPetStatus.h"
#include "windows/status/pets/InterPetStore.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Window 0 the status window, 1 the naming window, 2 the storage, 3 the pet quick-slot bar.
struct Answer {
    int window;
    uint16_t opcode;
};
constexpr Answer kAnswers[] = {{0, 34},  {0, 35},  {0, 59},  {0, 70},   {0, 87},
                               {0, 100}, {0, 105}, {0, 106}, {0, 107},  {0, 124},
                               {0, 160}, {0, 4185}, {1, 4183}, {2, 149}, {2, 157},
                               {3, 10},  {3, 27},  {3, 59},  {3, 61},   {3, 100},
                               {3, 135}, {3, 4120}, {3, 4177}, {3, 4181}};
constexpr size_t kAnswerCount = sizeof kAnswers / sizeof kAnswers[0];
constexpr int kOwnId = 7;
constexpr int kPetId = 2 * kOwnId + 40000;

Bytes Seed(uint8_t which, Bytes payload) {
    Bytes b{which};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    // Even selectors carry the pet's id in the header.
    for (uint8_t i = 0; i < kAnswerCount; ++i)
        seeds.push_back(Seed(static_cast<uint8_t>(2 * i), Bytes(120, static_cast<uint8_t>(i))));
    Bytes added(96, 0);
    added[0] = 1, added[20] = 3, added[28] = 60, added[29] = 2;
    seeds.push_back(Seed(2, added));
    Bytes used(24, 0);
    used[0] = 60, used[1] = 2, used[12] = 0x81;
    seeds.push_back(Seed(4, used));
    Bytes details(8 + 3 * 76, 0);
    details[0] = 11, details[4] = 3;
    seeds.push_back(Seed(22, details));
    Bytes stored(124, 0);
    stored[0] = 7, stored[4] = 7, stored[16] = 1;
    seeds.push_back(Seed(26, stored));
    Bytes contents(12 + 176, 0);
    contents[8] = 61, contents[12 + 16] = 1;
    seeds.push_back(Seed(28, contents));
    return seeds;
}

struct Windows {
    Windows() {
        InterfaceWorld().ownId = [] { return kOwnId; };
        own.objectId = kOwnId;
        own.m_petId = kPetId;
        bag.listId = 1;
        BagList = &bag;
        bag.InsertSlot(ItemClass::ItemClassFromId(1000000100, 5, 1, 0), 0);
        PetInfo& pet = OwnPetInfo();
        pet.present = 1;
        pet.id = kPetId;
        pet.kind2 = 3;
        pet.level = 20;
        std::strcpy(pet.name, "Fuzz");
        PetQuickslotLinks().ownPet = [this]() -> OBJECT* { return &fakePet; };
        PetQuickslotLinks().petList = [this](int list) { return status.ListOf(list); };
        bar.SetActionEntry(8600005, 10, 0, 70, 4);
        bar.SetMugongEntry(700101, 2, 1, 62, 0, false);
    }
    // The pet as the bar's orders reach it: every message answered 1.
    struct FakePet : OBJECT {
        FakePet() : OBJECT(0, true) {}
        intptr_t OnMessage(int, intptr_t, intptr_t) override { return 1; }
    } fakePet;
    Pinokio own;
    ListCtrl bag{0, kBagSlotTotal, nullptr};
    InterPetStatus status{10, 10, 1, nullptr, nullptr};
    InterPetNaming naming{0, nullptr};
    InterPetStore store{nullptr};
    InterPetQuickslot bar{900, 180, nullptr, nullptr};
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
    const Answer& a = kAnswers[(data[0] / 2) % kAnswerCount];
    std::unique_ptr<uint8_t[]> packet(new uint8_t[n + 6]);
    const uint16_t header[3] = {static_cast<uint16_t>(data[0] % 2 == 0 ? kPetId : kOwnId),
                                a.opcode, static_cast<uint16_t>(n)};
    std::memcpy(packet.get(), header, 6);
    if (n > 0)
        std::memcpy(packet.get() + 6, data + 1, n);
    {
        const ReceivedPacketScope scope(static_cast<int>(n + 6));
        const auto p = reinterpret_cast<intptr_t>(packet.get());
        OBJECT* target = a.window == 0   ? static_cast<OBJECT*>(&w.status)
                         : a.window == 1 ? static_cast<OBJECT*>(&w.naming)
                         : a.window == 2 ? static_cast<OBJECT*>(&w.store)
                                         : static_cast<OBJECT*>(&w.bar);
        target->OnMessage(1006, p, 1);
    }
    static unsigned calls = 0;
    if (++calls % 16 == 0) {
        w.status.OnMessage(1012, data[0] % 4, 0);
        w.status.OnMessage(1012, 10 + data[0] % 32, 0);
        w.store.ShowAtNpc(3, 0, 0);
        w.bar.OnMessage(1012, 10 + data[0] % 20, 0);
        w.bar.ActionQuick(data[0] % 12);
        w.bar.UpdateAutoUse(static_cast<float>(data[0]));
        w.bar.RefreshAll();
        for (OBJECT* o : {static_cast<OBJECT*>(&w.status), static_cast<OBJECT*>(&w.store),
                          static_cast<OBJECT*>(&w.bar)}) {
            o->OnMessage(8, 0, 0);
            o->OnMessage(2, 1, 0);
        }
    }
    return 0;
}
