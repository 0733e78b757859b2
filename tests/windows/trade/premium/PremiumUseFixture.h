/*
 * Sets up a manager in which the premium choice and item-use windows are real and the inventory is
 * a stub that only hands out its bag grid. A test fills the bag with Put, starts an item use with
 * Use, and brings the answer back with UseResult and ToWin. The bag is reached through the global
 * BagList, which points at the fixture's own list for the length of a test.
 */
#pragma once
// The interface manager with the real premium choice and item-use windows in their slots, a
// bag, the frames' pictures, and every text number reading as "<n>".
#include <memory>
#include <string>
#include <vector>

#include "windows/manager/ManagerFixture.h"
#include "windows/items/BagList.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/trade/premium/InterPremiumSelect.h"
#include "windows/trade/premium/InterPremiumWin.h"
#include "windows/trade/premium/PremiumInstall.h"

namespace premium_test {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

class PremiumUseFixture : public fakes::ManagerFixture {
public:
    // Taken before the constructor body replaces BagList, so the destructor can put it back.
    ListCtrl* savedBag = BagList;
    std::unique_ptr<ListCtrl> bag;

    PremiumUseFixture() {
        bag = std::make_unique<ListCtrl>(0, kBagSlotTotal, nullptr);
        bag->listId = GridList::kBag;
        BagList = bag.get();
        windows.Ops(S::kInterInventory).query = [this](OBJECT*, InterfaceQuery q,
                                                       intptr_t arg) -> intptr_t {
            // The cast to OBJECT* comes before the integer, so the number holds the address of the
            // base object.
            return q == InterfaceQuery::kSlotGrid && arg == GridList::kBag
                       ? reinterpret_cast<intptr_t>(static_cast<OBJECT*>(bag.get()))
                       : 0;
        };
        windows.Apply();
        InstallPremiumWindows();
        shell.AddImage(kPremiumUseFrameImage, 256, 300);
        shell.AddImage(kPremiumResultImage, 300, 200);
        shell.AddImage("..\\datas\\interface\\data\\charm_save_btn_2.bmp", 225, 24);
        shell.AddImage("..\\datas\\interface\\data\\charm_save_window_btn.bmp", 225, 24);
        for (int n : {782, 867, 1597, 1798, 1799, 1800, 1801, 1802, 1803, 1804, 1805, 1806, 1807,
                      1808, 1810, 1811, 2011, 2178, 2179, 2180, 2181, 2182, 2183, 2212, 2213,
                      2214, 2247, 2252, 2253, 2254, 2255, 2462})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        SetText(1809, "name %s");
        Build();
    }
    ~PremiumUseFixture() override {
        // The windows go before the bag they may still point into.
        manager.reset();
        BagList = savedBag;
        bag.reset();
    }

    InterPremiumSelect& Select() {
        return *manager->WindowAs<InterPremiumSelect>(S::kInterPremiumSelect);
    }
    InterPremiumWin& Win() { return *manager->WindowAs<InterPremiumWin>(S::kInterPremiumWin); }
    // Deletes whatever the slot held, so a pointer returned earlier for the same slot is no longer
    // valid. The slot must lie below kBagSlotTotal.
    ItemClass* Put(int slot, uint64_t id) {
        delete bag->objects[slot];
        bag->objects[slot] = nullptr;
        ItemClass* item = ItemClass::ItemClassFromId(id, 1, 1, static_cast<uint16_t>(slot));
        bag->InsertSlot(item, slot);
        return item;
    }
    // The item use's hand-over, as a right click in the bag reaches the window.
    intptr_t Use(S window, int slot, uint64_t id, int count) {
        SlotHandOver h;
        h.op = HandOverOp::kUseShow;
        h.list = GridList::kBag;
        h.slot = slot;
        h.id = id;
        h.count = count;
        return HandOver(window, h);
    }
    // The 4116 answer: header id, then an item-use block with a text and the result.
    static std::vector<uint8_t> UseResult(uint16_t id, uint64_t item, int16_t result,
                                          const std::string& text = "Ruby") {
        // 0x14 0x10 is 0x1014, or 4116, low byte first. The two zeros are the length, filled in at
        // the end.
        std::vector<uint8_t> p = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                                  0x14, 0x10, 0, 0};
        auto put = [&p](uint64_t v, int n) {
            for (int i = 0; i < n; ++i)
                p.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        put(8, 2);  // texts
        put(item, 8);
        put(5, 2);
        put(1, 2);
        put(text.size(), 2);
        for (char c : text)
            p.push_back(static_cast<uint8_t>(c));
        put(static_cast<uint16_t>(result), 2);
        // The length leaves out the 6 header bytes: with "Ruby" it is 2 + 8 + 2 + 2 + 2 + 4 + 2 =
        // 22.
        p[4] = static_cast<uint8_t>(p.size() - 6);
        p[5] = static_cast<uint8_t>((p.size() - 6) >> 8);
        return p;
    }
    // The extra argument is 1 unless a test says otherwise, so this window gets the forwarded
    // copy.
    void ToWin(std::vector<uint8_t>& p, intptr_t extra = 1) {
        const ReceivedPacketScope scope(static_cast<int>(p.size()));
        Win().OnMessage(1006, reinterpret_cast<intptr_t>(p.data()), extra);
    }
    static uint64_t Le(const std::vector<uint8_t>& p, int off, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint64_t{p[static_cast<size_t>(off + i)]} << (8 * i);
        return v;
    }
};

}  // namespace premium_test
