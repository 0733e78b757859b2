/*
 * Drives the market through the window messages it would get in play and records what it sends
 * back. The constructor prepares the files, tables and globals the market reads, builds the
 * manager and then takes the market's pointer. A test sets up input with Bag and Type, acts
 * through Click, Frame and the answer helpers, and reads the outcome from the market's own fields
 * or from SentActions. The destructor undoes the global changes, so one test's bag and hooks do
 * not reach the next.
 */
#pragma once
// The consignment market over a built interface manager: a category file written to a work
// folder, two item records, the own character's name and money, a bag, the text-input buffer
// the market reads, the captured requests and writers of the market's answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ImeView.h"
#include "fakes/InterfaceWindowFakes.h"
#include "framework/DataHooks.h"
#include "framework/DataWriters.h"
#include "framework/GameDataTables.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/controls/Board.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/trade/market/InterAutosell.h"
#include "windows/trade/market/MarketInstall.h"

namespace markettest {

using fakes::PacketWriter;

constexpr uint64_t kPotion = 1000000100;
constexpr uint64_t kSword = 2001;

// Reads n bytes at off, lowest byte first: 0x46, 0x01 gives 0x46 + (0x01 << 8) = 326. A packet too
// short for the field makes at() throw instead of reading past its end.
inline uint64_t Field(const std::vector<uint8_t>& b, size_t off, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint64_t{b.at(off + static_cast<size_t>(i))} << (8 * i);
    return v;
}

struct Entry {
    int64_t sale;
    const char* seller;
    uint64_t item;
    uint16_t count;
    int64_t price;
    int32_t remaining = 0;
};

class MarketFixture : public fakes::ManagerFixture {
public:
    fakes::ScopedWorkDir dir;
    // Members initialise in declaration order, so this reset runs before imeView and ime are
    // built.
    struct Ime {
        Ime() { ResetImeForTests(); }
    } imeReset;
    CImeView imeView;
    IME ime{&imeView};
    // Takes the global's value before the constructor body points BagList at this fixture's bag;
    // the destructor puts it back.
    ListCtrl* savedBag = BagList;
    std::unique_ptr<ListCtrl> bag{new ListCtrl(0, kBagSlotTotal, nullptr)};
    std::vector<std::pair<bool, int>> inventory;

    MarketFixture() {
        const datawriters::Bytes file = datawriters::MarketCategoryFile(
            {{"0", "Kind", "0"}, {"6", "Arms", "1"}, {"9", "Blade", "2"}, {"46", "Long", "3"}});
        // Has to be on disk before InterAutosell::Get below; a test that wants other categories
        // rewrites it and makes the market again.
        platform::fs::WriteWholeFile(kMarketCategoryFile, file.data(), file.size());
        ResetGameData();
        GameData().SizeTables();
        GameData().items[0].SetU64(0, kPotion);
        GameData().items[0].SetText(8, 64, "Potion");
        GameData().items[1].SetU64(0, kSword);
        GameData().items[1].SetText(8, 64, "Sword");
        for (int n : {3167, 3170, 4269, 4201})
            SetText(n, ("t" + std::to_string(n)).c_str());
        SetText(186, "G");
        Build();
        BagList = bag.get();
        std::strcpy(OwnCharacterInfo().name, "Own");
        OwnCharacterInfo().money = 100000;
        // The lambda captures this, so the destructor must clear the links before the fixture is
        // gone. Only the open flag and x are recorded.
        AutosellLinks().showInventory = [this](bool open, int x, int) {
            inventory.emplace_back(open, x);
        };
        m = InterAutosell::Get();
        // Drops whatever setup sent or printed, so a test counts from empty.
        sent.clear();
        lines.clear();
    }
    ~MarketFixture() override {
        // Runs while the bag and the input buffer still exist, since members are destroyed after
        // this body.
        InterAutosell::DestroyAtExit();
        AutosellLinks() = {};
        BagList = savedBag;
        ResetGameData();
    }

    // Not owned: a test that calls DestroyAtExit itself must fetch this pointer again.
    InterAutosell* m = nullptr;

    void Type(const char* text) {
        // Text longer than the buffer is cut, and the length and caret follow what was kept.
        std::snprintf(imeView.text, sizeof imeView.text, "%s", text);
        imeView.length = imeView.caret = static_cast<int32_t>(std::strlen(imeView.text));
    }
    void Answer(PacketWriter& w) {
        // Holds the packet's size for the length of the OnMessage call, which is handed only a
        // pointer to the bytes.
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        m->OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 0);
    }
    void ListAnswer(uint16_t action, const std::vector<Entry>& entries, int32_t pages = 1) {
        PacketWriter w(0, 326, 1680);
        w.U16(6, action).U32(8, 1).U32(12, static_cast<uint32_t>(pages));
        for (size_t i = 0; i < entries.size(); ++i) {
            // Records of 166 bytes follow a 20-byte head, so the third starts at 352 and ten fill
            // the 1680 bytes exactly.
            const int at = 20 + 166 * static_cast<int>(i);
            const Entry& e = entries[i];
            w.S64(at, e.sale).Text(at + 41, e.seller).S64(at + 64, e.sale + 500);
            w.S64(at + 72, static_cast<int64_t>(e.item)).U16(at + 80, e.count);
            w.S64(at + 152, e.price).U32(at + 162, static_cast<uint32_t>(e.remaining));
        }
        Answer(w);
    }
    void Result(uint16_t action, int32_t result) {
        PacketWriter w(0, 326, 12);
        // The cast keeps the bits of a negative result: -1 travels as 0xFFFFFFFF.
        w.U16(6, action).U32(8, static_cast<uint32_t>(result));
        Answer(w);
    }
    void Click(int id) { m->OnMessage(1012, id, 0); }
    void Frame() { m->OnMessage(8, 0, 0); }
    std::vector<uint16_t> SentActions() const {
        std::vector<uint16_t> out;
        for (const auto& s : sent)
            out.push_back(static_cast<uint16_t>(Field(s, 6, 2)));
        return out;
    }
    void Open() {
        m->Toggle();
        // Requests made by opening are discarded, leaving those of the test's later steps.
        sent.clear();
    }
    void Bag(int slot, uint64_t id, int64_t count) {
        // The third number differs by slot, 904 for slot 4, so two items with the same id stay
        // distinguishable.
        bag->InsertSlot(ItemClass::ItemClassFromId(id, 900 + static_cast<uint64_t>(slot), count,
                                                   static_cast<uint16_t>(slot)),
                        slot);
    }
    // Null when the slot is empty or holds something other than an ItemClass.
    ItemClass* BagItem(int slot) { return dynamic_cast<ItemClass*>(bag->At(slot)); }
};

}  // namespace markettest
