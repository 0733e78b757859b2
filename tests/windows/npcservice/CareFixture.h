#pragma once
// The item-care windows over the NPC fixture: a bag of 66 slots of real item objects, item rows
// with a kind, a part code and a full durability, the texts "<n>" (formats where the window
// fills values), and the deliveries of a server packet to one window.
#include <memory>

#include "NpcFixture.h"
#include "net/PacketDispatcher.h"
#include "windows/items/BagList.h"
#include "windows/npcservice/InterNPCLock.h"
#include "windows/npcservice/InterNPCUnLock.h"
#include "windows/npcservice/InterNpcRepair.h"
#include "windows/npcservice/InterNpc_OrgWear_Requital.h"
#include "windows/npcservice/InterSecretCode.h"
#include "windows/npcservice/ItemCare.h"
#include "windows/npcservice/NpcServiceWindows.h"

namespace caretest {

using namespace npctest;

constexpr uint64_t kWornBlade = 1000000123, kCoat = 3001, kUnlockItem = 1008000086,
                   kCard = 1008000201;

class CareTest : public NpcTest {
public:
    std::unique_ptr<ListCtrl> bag = std::make_unique<ListCtrl>(0, kBagSlotTotal, nullptr);
    ListCtrl* savedBag = BagList;

    CareTest() {
        BagList = bag.get();
        bag->listId = 1;
        // A line records the scratch text it was shown from (1022 or 1023).
        InterfaceWindowOps chat = InterfaceWindowRegistration(S::kInterChat);
        chat.chatLine = [this](OBJECT*, int text, int colour) {
            lines.push_back({text, colour,
                             text == 1022 || text == 1023
                                 ? MainTextTable().GetText(static_cast<uint32_t>(text))
                                 : ""});
        };
        RegisterInterfaceWindow(S::kInterChat, chat);
        for (int n : {260, 387, 702, 1131, 1325, 1888, 1889, 1890, 1891, 1892, 1893, 1894, 1895,
                      1937, 1942, 1945, 1946, 2353, 2354, 2357, 2366, 2367, 2368, 2374, 2375,
                      2377, 2509, 2594, 2595, 2596, 2597, 4118, 4120, 4122, 4124, 4125, 4126,
                      4127, 4128, 4137, 4147, 4427})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        SetText(229, " gold");
        SetText(2120, "second %d");
        SetText(2369, "%d strike %d ball");
        SetText(2376, "try %d");
        SetText(2598, "take %s?");
        SetText(4138, "all for %s and %d");
        ItemRow(kWornBlade, "Blade", 1, 50, 800);
        ItemRow(kCoat, "Coat", 9, 0, 0);
        ItemRow(kUnlockItem, "Key", 0, 0, 0);
        ItemRow(kCard, "Card", 0, 0, 0);
        Build();
    }
    ~CareTest() override {
        manager.reset();
        BagList = savedBag;
        UnlockState() = UnlockShared{};
    }

    void ItemRow(uint64_t id, const char* name, uint8_t part, uint32_t kind, int16_t full) {
        Item(id, name, kind);
        ItemRecord& r = GameData().items.at(static_cast<size_t>(items_ - 1));
        r.SetU8(80, part);
        r.SetU16(94, static_cast<uint16_t>(full));
    }
    ItemClass* Put(int slot, uint64_t id, uint64_t serial = 0, int64_t count = 1) {
        ItemClass* item = ItemClass::ItemClassFromId(id, serial, count, static_cast<uint16_t>(slot));
        EmptySlot(bag.get(), slot);
        bag->InsertSlot(item, slot);
        return item;
    }
    ItemClass* BagAt(int slot) { return AsItem(bag->At(slot)); }

    // The packet to one window as Receive delivers it (extra 0) or as an owner forwards it (1).
    static void Deliver(OBJECT& window, PacketWriter& w, intptr_t extra) {
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        window.OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), extra);
    }
    // The close requests of the talk among the requests sent.
    int Closes() const {
        int n = 0;
        for (const auto& p : sent)
            n += Half(p, 2) == 144 && Word(p, 6) == 2;
        return n;
    }
    // A granted choice of the kind (type = kind + 2, result = type).
    void Grant(int kind, uint32_t npc = kSmith) {
        Answer(Reply(static_cast<uint32_t>(kind + 2), kind + 2, npc));
    }

    InterNpcRepair& Repair() { return *static_cast<InterNpcRepair*>(Box().Service(W::kRepair)); }
    InterNPCLock& Lock() { return *static_cast<InterNPCLock*>(Box().Service(W::kItemLock)); }
    InterNpc_OrgWear_Requital& Outfit() {
        return *static_cast<InterNpc_OrgWear_Requital*>(Box().Service(W::kOutfitExchange));
    }
    InterNPCUnLock& Unlock() { return *manager->WindowAs<InterNPCUnLock>(S::kInterNPCUnLock); }
    InterNPCSMS& Sms() { return *Unlock().CodeWindow(); }
    InterSecretCode& Game() { return *manager->WindowAs<InterSecretCode>(S::kInterSecretCode); }
};

}  // namespace caretest
