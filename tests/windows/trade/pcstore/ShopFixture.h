/*
 * Lets a test play the server's side of the shop: helpers build answer packets byte by byte and
 * feed them to the shop window's message handler, while clicks go in through the same handler.
 * What the window does in return is read from the recorded requests, chat lines and link calls.
 * The constructor swaps process-wide links, the global bag pointer and the game tables for test
 * ones before it builds the manager. The destructor undoes this, so tests do not see each other's
 * state.
 */
#pragma once
// The personal shop over a built interface manager: the shop installed with recording links, a
// bag, two item records and the own character at level 30 with money, the requests it sends and
// writers of the server's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/GameDataTables.h"
#include "ui/ButtonClass.h"
#include "ui/EditBox.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/hud/HudActions.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/items/BagList.h"
#include "windows/skills/InterMugong.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/ListCtrl.h"
#include "windows/status/InterStatus.h"
#include "windows/trade/pcstore/InterPCStore.h"
#include "windows/trade/pcstore/PCStoreInstall.h"

namespace shoptest {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

constexpr uint64_t kPotion = 1000000100;  // counted (kind 0, id from 1,000,000,100)
constexpr uint64_t kSword = 2001;         // one piece (kind 0 below 1,000,000,100)
constexpr int kWalker = 2999;

// Reads n bytes, at most 8, as a little-endian number: CB 00 at offset 2 gives 203. The checked
// at() throws on a packet that is too short instead of reading past its end.
inline uint64_t Field(const std::vector<uint8_t>& b, size_t off, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint64_t{b.at(off + static_cast<size_t>(i))} << (8 * i);
    return v;
}

inline PersonalShopItem Item(uint64_t id, uint64_t serial, int16_t count, int64_t price) {
    PersonalShopItem r;
    r.itemId = id;
    r.serial = serial;
    r.count = count;
    r.price = price;
    return r;
}

inline void WriteItem(PacketWriter& w, int at, const PersonalShopItem& r) {
    uint8_t b[kPersonalShopItemSize];
    r.ToBytes(b);
    for (size_t i = 0; i < sizeof b; ++i)
        w.U8(at + static_cast<int>(i), b[i]);
}

class ShopFixture : public fakes::ManagerFixture {
public:
    // These copies are taken by the member initialisers, which run before the constructor body, so
    // they hold the links as they were before the shop was installed.
    PCStoreLinkSet savedLinks = PCStoreLinks();
    MugongWindowLinks savedMugong = MugongLinks();
    ItemUseLinkSet savedUse = ItemUseLinks();
    StatusWindowLinkSet savedStatus = StatusWindowLinks();
    HudActionLinks savedHud = HudActions();
    ListCtrl* savedBag = BagList;
    // Owned here; BagList only borrows it until the destructor body puts the old pointer back,
    // which happens before this member is freed.
    std::unique_ptr<ListCtrl> bag{new ListCtrl(0, kBagSlotTotal, nullptr)};
    std::vector<bool> inventoryShown;
    int optionsHidden = 0;
    std::vector<uint64_t> sounds;

    ShopFixture() {
        InstallPersonalShop();
        // The recorders are set after the install, so nothing the install writes to the links can
        // replace them.
        PCStoreLinkSet& l = PCStoreLinks();
        // A filter that stars one word.
        l.filterWords = [](const char* text, char* out, int size) {
            std::string s(text);
            // Ends because the stars never form the word again: "a bad shop" becomes "a *** shop".
            for (size_t at = s.find("bad"); at != std::string::npos; at = s.find("bad"))
                s.replace(at, 3, "***");
            std::snprintf(out, static_cast<size_t>(size), "%s", s.c_str());
        };
        l.showInventory = [this](bool open) { inventoryShown.push_back(open); };
        l.itemSound = [this](uint64_t id) { sounds.push_back(id); };
        l.playerName = [](int id) -> const char* { return id == 55 ? "Visitor" : nullptr; };
        l.hideOptions = [this] { ++optionsHidden; };
        l.chatFocus = [] {};
        BagList = bag.get();
        ResetGameData();
        GameData().SizeTables();
        GameData().items[0].SetU64(0, kPotion);
        GameData().items[0].SetText(8, 64, "Potion");
        // With the weight limit of 1000 set below, a load of 950 leaves 50, room for five potions.
        GameData().items[0].SetU16(82, 10);  // weight
        GameData().items[1].SetU64(0, kSword);
        GameData().items[1].SetText(8, 64, "Sword");
        GameData().items[1].SetU16(82, 100);
        // Each text is its own number, so an expected string such as "Potion 5t743" shows which
        // text was used.
        for (int n : {186, 740, 742, 743, 744, 745, 746, 747, 748, 753, 830, 831, 832, 833, 976,
                      977, 978, 979, 741})
            SetText(n, ("t" + std::to_string(n)).c_str());
        // A real format, since the confirm page fills in the count and the price.
        SetText(1782, "%d pieces for %s");
        Build();
        CharacterInfo& me = OwnCharacterInfo();
        std::strcpy(me.name, "Own");
        me.level = 30;
        me.money = 1000000;
        me.weight = 0;
        me.weightLimit = 1000;
        // Drops whatever building the manager recorded, so a test starts from empty lists.
        sent.clear();
        lines.clear();
    }
    ~ShopFixture() override {
        // The manager goes first, while the links and the bag its windows use are still in place.
        manager.reset();
        BagList = savedBag;
        PCStoreLinks() = savedLinks;
        MugongLinks() = savedMugong;
        ItemUseLinks() = savedUse;
        StatusWindowLinks() = savedStatus;
        HudActions() = savedHud;
        ResetGameData();
        RegisterInterfaceWindow(S::kInterPCStore, {});
    }

    InterPCStore& P() { return *manager->WindowAs<InterPCStore>(S::kInterPCStore); }
    void ToShop(PacketWriter& w) {
        // The message carries only the data pointer; the packet's size travels through this scope,
        // which must last until OnMessage returns.
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        P().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
    void Click(int button) { P().OnMessage(1012, button, 0); }
    std::vector<int> Texts() const { return LineTexts(); }
    std::string LastScratch() const { return lines.empty() ? "" : lines.back().scratch; }
    void Bag(int slot, uint64_t id, uint64_t serial, int64_t count) {
        bag->InsertSlot(ItemClass::ItemClassFromId(id, serial, count, static_cast<uint16_t>(slot)),
                        slot);
    }

    void SetupAnswer(uint8_t action, uint8_t result, bool ended = false) {
        PacketWriter w(0, 205, 9);
        w.U8(6, action).U8(7, result).U8(8, ended ? 1 : 0);
        ToShop(w);
    }
    // The title's length stands at 8 and its bytes from 10 without a terminator, so "My shop"
    // makes a 17-byte packet.
    void TitleAccepted(const char* title = "My shop") {
        const int n = static_cast<int>(std::strlen(title));
        PacketWriter w(0, 205, 10 + n);
        w.U8(6, 1).U8(7, 1).U16(8, static_cast<uint16_t>(n)).Text(10, title);
        ToShop(w);
    }
    void Registered(const PersonalShopItem& item) {
        PacketWriter w(0, 205, 100);
        w.U8(6, 2).U8(7, 2);
        WriteItem(w, 8, item);
        ToShop(w);
    }
    // A declared count of 0 or more replaces the true one, so a packet can claim 500 items and
    // hold one. For "Shop" with two items the count is at 18, the records start at 20 and the size
    // is 204.
    static PacketWriter VisitAnswer(const char* title, const std::vector<PersonalShopItem>& items,
                                    int declared = -1) {
        const int n = static_cast<int>(std::strlen(title));
        const int c = static_cast<int>(items.size());
        PacketWriter w(0, 207, 16 + n + 92 * c);
        w.U8(6, 1).U8(7, 1).U32(8, kWalker).U16(12, static_cast<uint16_t>(n)).Text(14, title);
        w.U16(14 + n, static_cast<uint16_t>(declared < 0 ? c : declared));
        for (int i = 0; i < c; ++i)
            WriteItem(w, 16 + n + 92 * i, items[static_cast<size_t>(i)]);
        return w;
    }
    // Shows the shop without a request having been sent, then clears the records so that only
    // later actions count.
    void Visit(const std::vector<PersonalShopItem>& items) {
        auto w = VisitAnswer("Walker's goods", items);
        ToShop(w);
        sent.clear();
        lines.clear();
    }
    // The record fills bytes 12 to 103 and rest follows at 104: the serial that the row's
    // remaining pieces take on.
    void BuyAnswer(int32_t shop, const PersonalShopItem& bought, uint64_t rest) {
        PacketWriter w(0, 207, 112);
        w.U8(6, 2).U8(7, 2).U32(8, static_cast<uint32_t>(shop));
        WriteItem(w, 12, bought);
        w.S64(104, static_cast<int64_t>(rest));
        ToShop(w);
    }
    // Returns copies in sending order, so a result stays valid after sent is cleared.
    std::vector<std::vector<uint8_t>> Sent(uint16_t opcode) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& p : sent)
            if (Field(p, 2, 2) == opcode)
                out.push_back(p);
        return out;
    }
};

}  // namespace shoptest
