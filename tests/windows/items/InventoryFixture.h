/*
 * Lets the tests drive a real inventory window with server messages and look at the item lists it
 * fills. The constructor prepares the tables, pictures, texts and marks file and installs the
 * inventory, but builds no manager. Inv() does that on first use, so a test can still change
 * links, pictures or marks before it. Packet() hands a message to the window, and Bag() and
 * Equip() build the two large list messages on top of it. Links, tables and money are shared by
 * the whole process, so the destructor drops the manager first and then resets what the tests
 * changed.
 */
#pragma once
// The inventory in a built interface manager over recording windows: the real window in its
// slot, item rows written into the game tables, a "Mark.cfg" of the data tool's writer in the
// log capture's temporary working folder, and builders of the item messages.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DemoInventory.h"
#include "framework/GameDataTables.h"
#include "platform/base/MessageBox.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/flash/InterWebFlash.h"
#include "windows/hud/EventBoxes.h"
#include "windows/hud/HudBuffs.h"
#include "windows/hud/InterMiniMap.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/manager/WindowPositions.h"
#include "windows/chat/InterChat.h"
#include "windows/items/InterInventory.h"
#include "windows/items/InterPouch.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"

namespace invtest {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

constexpr uint64_t kSword = 1001, kCoat = 10300001, kPotion = 2001, kArmour = 5001;
constexpr uint64_t kQuestLetter = 890000001;

// One 88-byte item record at `at` of a packet.
inline void PutRecord(PacketWriter& w, int at, uint64_t serial, uint64_t id, uint16_t count,
                      int32_t firstCode = 0, int32_t secondCode = 0) {
    // Within a record the serial is at 0, the id at 8, the count at 16 and the two codes at 20 and
    // 24. The writer takes signed 64-bit values, and the casts keep the bits of the unsigned ids.
    w.S64(at, static_cast<int64_t>(serial)).S64(at + 8, static_cast<int64_t>(id));
    w.U16(at + 16, count).U32(at + 20, static_cast<uint32_t>(firstCode));
    w.U32(at + 24, static_cast<uint32_t>(secondCode));
}

class InventoryTest : public fakes::ManagerFixture {
public:
    // Member initialisers run before the constructor's body, so these copies hold the links as
    // they were before InstallInventory. The destructor puts them back.
    SlotHudLinkSet savedSlots = SlotHudLinks();
    DrawBoxLinkSet savedDraw = DrawBoxLinks();
    HudBuffLinkSet savedBuffs = HudBuffLinks();
    ChatWorldLinks savedChat = ChatWorld();
    WebMallLinks savedMall = WebMall();
    MiniMapWorldLinks savedMiniMap = MiniMapWorld();
    ItemUseLinkSet savedUse = ItemUseLinks();
    std::vector<std::string> petSlotFiles;
    std::vector<int> warnings;

    // Without marks no "Mark.cfg" is written, which lets a derived fixture start with the file
    // missing. What Build reads must be in place by the end of this body or be set by the test
    // before its first Inv().
    explicit InventoryTest(bool withMarks = true) {
        ResetGameData();
        shell.screenW = 1280;
        shell.screenH = 1024;
        InventoryMoney = 0;
        InventoryWeight = InventoryWeightLimit = 0;
        TheWindowPositions().SetDefaults();
        platform::base::ClearRecordedMessageBoxes();
        for (const char* page : kInventoryPages)
            shell.AddImage(page, 300, 512);
        shell.AddImage(kPouchImage, 130, 440);
        Item(kSword, "Kiem", 3, 0);
        Item(kCoat, "Ao", 1, 50);
        Item(kArmour, "Giap", 4, 50);
        Item(kPotion, "Binh", 0, 3);
        Item(kQuestLetter, "Thu", 0, 0);
        Item(kPouchItemId, "Tui", 0, 0);
        // Each text is its own number in brackets, so an expected string such as "700<186>" shows
        // which text was used.
        for (int n : {186, 244, 243, 379, 374, 718, 2467, 2700, 1325, 4125, 4126}) {
            const std::string t = "<" + std::to_string(n) + ">";
            SetText(n, t.c_str());
        }
        if (withMarks)
            WriteMarks(datatool::MarkConfigBytes(datatool::DemoMarks()));
        // Both functions hold this fixture's address, so the destructor must clear these links
        // before the object is gone.
        InventoryWindowLinks().loadPetSlotFile = [this](const char* name) {
            petSlotFiles.emplace_back(name);
        };
        InventoryWindowLinks().durabilityWarning = [this](int state) { warnings.push_back(state); };
        InstallInventory();
    }
    ~InventoryTest() override {
        // The manager goes first, while the links and tables its windows were built with are still
        // in place.
        manager.reset();
        InventoryWindowLinks() = InventoryWindowLinkSet{};
        SlotHudLinks() = savedSlots;
        DrawBoxLinks() = savedDraw;
        HudBuffLinks() = savedBuffs;
        ChatWorld() = savedChat;
        WebMall() = savedMall;
        MiniMapWorld() = savedMiniMap;
        ItemUseLinks() = savedUse;
        InventoryUseStamp = 0;
        ResetGameData();
    }

    void Item(uint64_t id, const char* name, uint8_t part, uint32_t kind) {
        // Takes the next unused row. at() throws when the table is full instead of writing past
        // it. An id that is already there is not looked for, so a second call with it adds another
        // row.
        ItemRecord& r = GameData().items.at(items_++);
        r.SetU64(0, id);
        r.SetText(8, 64, name);
        r.SetU8(80, part);
        r.SetU32(424, kind);
    }
    void WriteMarks(const std::vector<uint8_t>& bytes) {
        // Truncation makes an empty byte vector leave an existing file of zero length. The stream
        // closes on return, so the bytes are on disk before a following Build reads them.
        std::ofstream out(kMarkFileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    InterInventory& Inv() {
        // Builds on demand only. After manager.reset() an earlier reference is dangling, so call
        // Inv() again instead of keeping it.
        if (!manager)
            Build();
        return *manager->WindowAs<InterInventory>(S::kInterInventory);
    }
    void Packet(PacketWriter& w) {
        // The scope carries the real number of bytes for the handlers' length checks. The window
        // gets a pointer into the writer's buffer, which is good for this call.
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        Inv().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
    ItemClass* At(ListCtrl* list, int slot) {
        // An absent list, an empty slot and an object of another type all give null, so assert the
        // result before using it where a slot may be empty.
        return list ? dynamic_cast<ItemClass*>(list->At(slot)) : nullptr;
    }
    // A bag list of the own id with the given (slot, id, count, serial) records.
    struct Held {
        // For Bag() this is the bag slot, 0 to 65. For Equip() it is the record number, where 15
        // is slot 0 of the second set.
        int slot;
        uint64_t id;
        uint16_t count;
        uint64_t serial;
    };
    void Bag(const std::vector<Held>& held, uint32_t pouch = 0) {
        // The pouch state is at 10 and the records start at 14, so slot 40 is at 14 + 3520 = 3534.
        // The message stands for the whole bag: a slot not named here is sent without an item and
        // is emptied.
        PacketWriter w(static_cast<uint16_t>(ownId), kBagContentsOpcode, kBagContentsSize);
        w.U32(10, pouch);
        for (const Held& h : held)
            PutRecord(w, 14 + 88 * h.slot, h.serial, h.id, h.count);
        Packet(w);
    }
    // The equipment lists (160) with records k = 0..28 (15 first set, 14 second).
    void Equip(const std::vector<Held>& held) {
        // Record k is at 142 + 88 * k. The last one, k = 28, starts at 2606 and ends at 2694,
        // within the 2782 bytes.
        PacketWriter w(static_cast<uint16_t>(ownId), 160, 10 + 2772);
        w.U32(6, 1).U32(10, static_cast<uint32_t>(ownId));
        for (const Held& h : held)
            PutRecord(w, 10 + 4 + 128 + 88 * h.slot, h.serial, h.id, h.count);
        Packet(w);
    }
    // Lines of the process log containing the part.
    int LogCount(const std::string& part) const {
        int n = 0;
        for (const std::string& l : log.Lines())
            n += l.find(part) != std::string::npos;
        return n;
    }
    std::string Label(InterSTATIC* label) { return label ? label->GetText() : ""; }

private:
    size_t items_ = 0;
};

}  // namespace invtest
