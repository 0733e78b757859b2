#pragma once
// The enhancement windows over the real inventory: the character's bag from a bag message, a
// pet's bag grid answered by a stand-in of the pet window (its owner is not built here), the
// chat's message units and voices recorded, the premium window's hooks recorded, and builders
// of the upgrade answer (81) and the charm reply (145).
#include <functional>
#include <string>
#include <vector>

#include "InventoryFixture.h"
#include "net/GameEntryLinks.h"
#include "ui/MessageUnit.h"
#include "ui/TextBox.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/items/CharmWindows.h"
#include "windows/items/EnhanceCommon.h"
#include "windows/items/InterAttribute.h"
#include "windows/items/InterMyAging.h"
#include "windows/items/ItemResultLinks.h"

namespace enhancetest {

using fakes::PacketWriter;
using invtest::InventoryTest;
using S = InterfaceWindowSlot;

constexpr uint64_t kStoneCharm = 1000000034, kOptionCharm = 1008000026, kPetCharm = 1008000102;
constexpr uint64_t kAttributeCharm = 1008000214, kAgingCharm = 1008000112;
constexpr uint64_t kStone = 3001, kMaterial = 4001;

struct Voices : EntryInterfaceLink {
    std::vector<int> numbers;
    void PlayInterfaceSound(int kind, int number, int32_t) override {
        // Sounds of other kinds are dropped, so a test that counts numbers counts only kind 2.
        if (kind == 2)
            numbers.push_back(number);
    }
};

class EnhanceTest : public InventoryTest {
public:
    Voices voices;
    std::vector<std::string> units;
    std::vector<std::string> premium;
    // The premium hooks read and write this one flag: a test sets it directly and also sees here
    // when a window switches the offer off.
    bool offerActive = false;
    // Owned here and null until the constructor's end; the pet query reads it on each call, so a
    // look-up during Build gets 0.
    ListCtrl* petBag = nullptr;
    int petOwnerId = 40014;

    EnhanceTest() {
        // Each text is its own number in brackets, so "<254>" in a result tells which entry was
        // used.
        for (int n : {253, 254, 255, 256, 257, 258, 259, 260, 261, 262, 263, 266, 268, 270, 271,
                      272, 273, 274, 387, 833, 1245, 1248, 1312, 1321, 1353, 1396, 1420, 1421,
                      1422, 1529, 1704, 1726, 2093, 2096, 2120, 2298, 2938, 2941, 3733, 3953,
                      3954, 4345})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        Item(kStoneCharm, "StoneCharm", 0, 0);
        Item(kOptionCharm, "OptionCharm", 0, 0);
        Item(kPetCharm, "PetCharm", 0, 0);
        Item(kAttributeCharm, "AttributeCharm", 0, 0);
        Item(kAgingCharm, "AgingCharm", 0, 0);
        // The 19 and 12 match the acceptedKind values the tests find on the stone and material
        // grids.
        Item(kStone, "Stone", 19, 0);
        Item(kMaterial, "Material", 12, 0);
        Item(1008000161, "Cash", 0, 0);
        Item(800000045, "PcRoom", 0, 0);
        shell.AddImage(kJesukbuImage, 256, 200);
        shell.AddImage(kAttributeImage, 256, 450);
        shell.AddImage(kAgingImage, 680, 450);
        // Only the query is replaced in the copied operations; the others go back as they were.
        InterfaceWindowOps chat = windows.Ops(S::kInterChat);
        chat.query = [this](OBJECT*, InterfaceQuery q, intptr_t arg) -> intptr_t {
            if (q != InterfaceQuery::kAddMessageUnit)
                return 0;
            // The unit comes as a pointer in the integer argument and belongs to the receiver, so
            // its text is copied before the delete.
            auto* unit = reinterpret_cast<MessageUnit*>(arg);
            units.emplace_back(unit->Text());
            delete unit;
            return 1;
        };
        RegisterInterfaceWindow(S::kInterChat, std::move(chat));
        InterfaceWindowOps pet = windows.Ops(S::kInterPetStatus);
        pet.query = [this](OBJECT*, InterfaceQuery q, intptr_t arg) -> intptr_t {
            return q == InterfaceQuery::kSlotGrid && arg == GridList::kPetInventory
                       ? reinterpret_cast<intptr_t>(petBag)
                       : 0;
        };
        RegisterInterfaceWindow(S::kInterPetStatus, std::move(pet));
        SetEntryInterfaceLink(&voices);
        // A fixed seed keeps the chosen voice the same from run to run; a test may install its
        // own.
        enhance::VoiceSeed() = [] { return 5u; };
        enhance::PremiumLinks().offerActive = [this] { return offerActive; };
        // Logs every call, even one that leaves the flag unchanged.
        enhance::PremiumLinks().setOfferActive = [this](bool on) {
            offerActive = on;
            premium.push_back(on ? "offer on" : "offer off");
        };
        enhance::PremiumLinks().setKind = [this](int k) {
            premium.push_back("kind " + std::to_string(k));
        };
        enhance::PremiumLinks().tryShowOffer = [this] { premium.push_back("try offer"); };
        enhance::PremiumLinks().showRebirthOffer = [this](int n) {
            premium.push_back("rebirth " + std::to_string(n));
        };
        // Must follow the SetText calls and registrations, since windows copy texts while they are
        // built.
        Build();
        Inv();
        // The manager clears the own records when it is built.
        OwnPetInfo().id = static_cast<uint32_t>(petOwnerId);
        petBag = new ListCtrl(0, enhance::kPetBagSlots, nullptr);
        petBag->listId = GridList::kPetInventory;
    }
    ~EnhanceTest() override {
        // The manager goes while petBag and the hooks still exist, so closing windows find live
        // targets.
        manager.reset();
        delete petBag;
        SetEntryInterfaceLink(nullptr);
        // The premium lambdas capture this fixture and must not stay installed after it.
        enhance::PremiumLinks() = enhance::PremiumLinkSet{};
        enhance::VoiceSeed() = [] { return 0u; };
        OwnPetInfo() = PetInfo{};
        OwnPetOutFlag = 0;
        PremiumServiceFlag = 0;
        WindowBusyFlag = 0;
        SetItemUseLock(0);
    }

    template <typename T>
    T& Window(S slot) {
        return *manager->WindowAs<T>(slot);
    }
    void PetItem(int slot, uint64_t id) {
        // The second argument differs per slot, 903 for slot 3, and stays clear of the small
        // numbers the tests give bag items.
        ItemClass* item = ItemClass::ItemClassFromId(id, 900 + slot, 1, static_cast<uint16_t>(slot));
        petBag->InsertSlot(item, slot);
    }
    // The answer (81): sub-command, result, the item's bag slot and id, money and points.
    std::vector<uint8_t> Answer(uint16_t sub, uint16_t result, uint32_t slot = 0, uint64_t id = 0,
                                int64_t money = 0, uint32_t points = 0, int total = 106) {
        // The default 106 bytes end exactly after the last field, four bytes at 102.
        PacketWriter w(static_cast<uint16_t>(ownId), 81, total);
        w.U16(6, sub).U16(8, result).U32(22, slot).S64(26, static_cast<int64_t>(id));
        w.U32(34, 1234).S64(90, money).U32(98, points).U32(102, 777);
        return w.Bytes();
    }
    std::vector<uint8_t> Reply(uint32_t sub, uint16_t id = 0) {
        // An id of 0 stands for the own character; another id makes a reply addressed to someone
        // else.
        PacketWriter w(id ? id : static_cast<uint16_t>(ownId), 145, 34);
        w.U32(6, sub);
        return w.Bytes();
    }
    // A server packet as the manager forwards it (extra 1).
    void Forward(OBJECT& window, std::vector<uint8_t> bytes) {
        // The message carries only a pointer, so the length travels in this scope, which must last
        // through the call.
        const ReceivedPacketScope scope(static_cast<int>(bytes.size()));
        window.OnMessage(1006, reinterpret_cast<intptr_t>(bytes.data()), 1);
    }
    static uint16_t W16(const std::vector<uint8_t>& b, int at) {
        // Low byte first: A9 00 reads as 169. The caller must keep both bytes inside the vector.
        return static_cast<uint16_t>(b[size_t(at)] | b[size_t(at) + 1] << 8);
    }
    static uint32_t W32(const std::vector<uint8_t>& b, int at) {
        return W16(b, at) | static_cast<uint32_t>(W16(b, at + 2)) << 16;
    }
    static uint64_t W64(const std::vector<uint8_t>& b, int at) {
        // The cast comes before the shift, because shifting a 32-bit value by 32 is undefined.
        return W32(b, at) | static_cast<uint64_t>(W32(b, at + 4)) << 32;
    }
    // The requests of one opcode sent so far.
    std::vector<std::vector<uint8_t>> Sent(uint16_t opcode) const {
        std::vector<std::vector<uint8_t>> out;
        // The size check keeps the opcode read in bounds; order is kept, so back() is the latest
        // request.
        for (const auto& p : sent)
            if (p.size() >= 6 && W16(p, 2) == opcode)
                out.push_back(p);
        return out;
    }
    uint8_t MarkOf(ListCtrl* list, int slot) {
        // An empty slot gives 255, so a missing item cannot pass for an unmarked one.
        ItemClass* item = At(list, slot);
        return item ? item->inUseMark : 255;
    }
    static std::string Title(InterWindow* frame) {
        return frame->TitleBox() ? frame->TitleBox()->GetText() : "";
    }
};

}  // namespace enhancetest
