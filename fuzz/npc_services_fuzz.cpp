// The NPC services' answers, fed arbitrary payloads of every length: the talk answer (145) of
// every type and form, the goods list among them (0 to 70 entries of 0 to 9 option values in the
// seeds), the confirmation result (5955), and the warehouse's deposit and withdrawal result
// (149), page contents (150), move (27), mark list (38) and the shop's stock update (16464); the
// item-care answers: the outfit exchange's (5917), the repair's (12581), the lock service's
// (223, every kind, to the lock, unlock and code windows) and the number-card game's card answer
// (5697) and verdict (5699), and the item seal's answer (6019, with both slots filled), over a
// bag holding a few items.
// The first input byte chooses the message; the packet is exactly its bytes on the heap, so any
// read past them is seen. The box is opened again for the shopkeeper whenever a talk has ended,
// so the choices' actions run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "framework/GameDataTables.h"
#include "net/PacketDispatcher.h"
#include "windows/manager/IFManager.h"
#include "windows/items/BagList.h"
#include "windows/npcservice/InterNPCItemSeal.h"
#include "windows/npcservice/InterNPCUnLock.h"
#include "windows/npcservice/InterSecretCode.h"
#include "windows/npcservice/InterNPCStore.h"
#include "windows/npcservice/InterNPCTrans.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceInstall.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kOwnId = 7;
constexpr uint16_t kOpcodes[] = {145, 145, 145, 5955, 149,  150,  27,   38,
                                 16464, 5917, 12581, 223, 223, 5697, 5699, 6019};
constexpr size_t kOpcodeCount = sizeof kOpcodes / sizeof kOpcodes[0];

Bytes Seed(uint8_t which, const Bytes& payload) {
    Bytes b{which};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(Bytes& b, size_t at, uint64_t v) {
    Put32(b, at, static_cast<uint32_t>(v));
    Put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

Bytes Reply(uint32_t type, int32_t result, int32_t value, uint32_t form = 0) {
    Bytes b(28, 0);
    Put32(b, 0, type);
    Put32(b, 4, static_cast<uint32_t>(result));
    Put32(b, 8, 1);
    Put32(b, 12, static_cast<uint32_t>(value));
    Put32(b, 16, form);
    Put32(b, 20, 1201);
    return b;
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    seeds.push_back(Seed(0, Reply(1, 1, 0)));
    seeds.push_back(Seed(0, Reply(1, 2, 0)));
    seeds.push_back(Seed(1, Reply(2, -3, 0)));
    seeds.push_back(Seed(1, Reply(17, 17, 0, 2)));
    for (uint32_t kind : {3u, 4u, 18u, 80u, 78u, 91u, 150u, 176u})
        seeds.push_back(Seed(2, Reply(kind + 2, static_cast<int32_t>(kind + 2), 1)));
    for (int entries : {0, 3, 60, 70})
        for (int values : {0, 5, 9}) {
            Bytes goods = Reply(3, 3, entries);
            goods[26] = 110;
            for (int e = 0; e < entries; ++e) {
                Bytes entry(24 + 8 * static_cast<size_t>(values), 0);
                Put64(entry, 0, 2001);
                Put64(entry, 8, static_cast<uint64_t>(values));
                Put64(entry, 16 + 8 * static_cast<size_t>(values), 5);
                goods.insert(goods.end(), entry.begin(), entry.end());
            }
            seeds.push_back(Seed(2, goods));
        }
    seeds.push_back(Seed(3, {1, 0, 0, 0, 100, 0, 0, 0}));
    for (uint32_t kind : {3u, 4u, 5u, 6u}) {
        Bytes result(124, 0);
        Put32(result, 0, kind);
        Put32(result, 4, kind);
        Put64(result, 8, kind < 5 ? 2001 : 2000000000);
        Put64(result, 16, 12);
        seeds.push_back(Seed(4, result));
    }
    Bytes contents(5300, 0);
    Put32(contents, 8, 8);
    Put64(contents, 12 + 8, 2001);
    contents[12 + 16] = 3;
    Put64(contents, 5292, 2500);
    seeds.push_back(Seed(5, contents));
    Bytes lay(204, 0);
    Put32(lay, 0, 2);
    lay[4] = 8;
    lay[5] = 0;
    lay[6] = 8;
    lay[7] = 1;
    seeds.push_back(Seed(6, lay));
    seeds.push_back(Seed(7, {3, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xD1, 0x07, 0, 0, 0, 0}));
    Bytes stock(16, 0);
    Put32(stock, 0, 1);
    Put64(stock, 4, 2001);
    Put32(stock, 12, 4);
    seeds.push_back(Seed(8, stock));
    seeds.push_back(Seed(9, {0, 0, 3, 0}));
    for (uint32_t step : {10u, 11u, 12u, 13u}) {
        Bytes repair(92, 0);
        Put32(repair, 0, step == 13 ? 1 : 2);
        Put32(repair, 4, step);
        Put32(repair, 12, 2);
        Put64(repair, 16, 3010000000ULL);
        Put64(repair, 24, 1234567);
        seeds.push_back(Seed(10, repair));
    }
    Bytes lock{3, 0xF1, 0xEF, 0x10, 0, 2, 0};
    for (uint64_t serial : {1u, 2u}) {
        Bytes entry(16, 0);
        Put64(entry, 0, 1008020916);
        Put64(entry, 8, serial);
        lock.insert(lock.end(), entry.begin(), entry.end());
    }
    seeds.push_back(Seed(11, lock));
    seeds.push_back(Seed(12, {1, 0xF1, 0xEF, 0x10, 0}));
    Bytes code{4, 0xF1, 0xEF, 0x10, 0};
    code.resize(5 + 18, 0);
    Put64(code, 5, 2001);
    Put64(code, 13, 1);
    seeds.push_back(Seed(12, code));
    seeds.push_back(Seed(13, {1, 0, 2, 0, 1, 0, 0xD1, 0x07, 0, 0, 0, 0, 0, 0}));
    seeds.push_back(Seed(14, {1, 0, 12, 0, 5, 0, 2, 0, 0, 0, 3, 0, 1, 0, 130, 0, 0, 0}));
    for (uint16_t result : {1, 0xFFFE, 3}) {
        Bytes seal(12, 0);
        seal[0] = static_cast<uint8_t>(result);
        seal[1] = static_cast<uint8_t>(result >> 8);
        Put64(seal, 4, 5000000000ULL);
        seeds.push_back(Seed(15, seal));
    }
    return seeds;
}

InterNpc& TheBox() {
    static InterNpc* box = [] {
        InstallNpcServices();
        NpcBoxLinks().startLoadingScreen = {};
        InterfaceWorld().ownId = [] { return static_cast<int>(kOwnId); };
        ResetGameData();
        Table7860Record& r = GameData().table7860.at(0);
        r.SetU32(0, 1);
        r.SetText(4, 64, "Shopkeeper");
        r.SetU32(1100, 1);
        r.SetU32(1104, 3);
        r.SetU32(1108, 80);
        r.SetU32(1132, 100);
        ItemRecord& item = GameData().items.at(0);
        item.SetU64(0, 2001);
        item.SetU32(424, 3);
        // A bag of a few items the answers can find by slot and serial.
        BagList = new ListCtrl(0, kBagSlotTotal, nullptr);
        for (int slot = 0; slot < 4; ++slot)
            BagList->InsertSlot(ItemClass::ItemClassFromId(2001, static_cast<uint64_t>(slot + 1),
                                                           3, static_cast<uint16_t>(slot)),
                                slot);
        return new InterNpc(nullptr);
    }();
    return *box;
}

// The manager's two item-care windows, built once beside the box.
InterNPCUnLock& TheUnlock() {
    static InterNPCUnLock* w = new InterNPCUnLock(nullptr);
    return *w;
}
InterSecretCode& TheGame() {
    static InterSecretCode* w = new InterSecretCode(nullptr);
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
    InterNpc& box = TheBox();
    if (!box.Shown() && !box.hiddenBehind)
        box.ShowNpcBox(1, 1);
    box.selectPending = 0;
    const size_t n = size - 1 > 8192 ? 8192 : size - 1;
    const size_t which = data[0] % kOpcodeCount;
    std::unique_ptr<uint8_t[]> packet(new uint8_t[n + 6]);
    const uint16_t header[3] = {kOwnId, kOpcodes[which], static_cast<uint16_t>(n)};
    std::memcpy(packet.get(), header, 6);
    if (n > 0)
        std::memcpy(packet.get() + 6, data + 1, n);
    const int length = static_cast<int>(n + 6);
    const ReceivedPacketScope scope(length);
    const intptr_t address = reinterpret_cast<intptr_t>(packet.get());
    // The box reads 145 and 5955 and forwards to its windows, the warehouse reads the rest.
    box.OnMessage(1006, address, 1);
    // The windows outside the box's forward list take Receive's delivery; the manager forwards
    // to its own.
    // The seal's slots hold copies of two bag items for its answer to clear or keep.
    if (auto* seal = dynamic_cast<InterNPCItemSeal*>(box.Service(NpcServiceWindow::kItemSeal)))
        for (ListCtrl* grid : {seal->first, seal->second})
            if (!grid->At(0)) {
                const int slot = grid == seal->first ? 1 : 2;
                ItemClass* copy = ItemClass::ItemClassFromId(2001, 0, 1, 0);
                copy->linkValue = static_cast<uint64_t>(slot);
                grid->InsertSlot(copy, 0);
                seal->SetItemMask(2001, slot, 1);
            }
    for (NpcServiceWindow w : {NpcServiceWindow::kRepair, NpcServiceWindow::kOutfitExchange,
                               NpcServiceWindow::kItemSeal})
        if (OBJECT* window = box.Service(w))
            window->OnMessage(1006, address, 0);
    TheUnlock().OnMessage(1006, address, 1);
    TheUnlock().CodeWindow()->OnMessage(1006, address, 1);
    TheGame().OnMessage(1006, address, 1);
    if (auto* shop = dynamic_cast<InterNPCTrans*>(box.Service(NpcServiceWindow::kShop))) {
        ShopGoodsEntry entries[kShopGoodsSlots];
        ReadShopGoods(packet.get(), length, entries);
        shop->OnStockUpdate(packet.get(), length);
    }
    return 0;
}
