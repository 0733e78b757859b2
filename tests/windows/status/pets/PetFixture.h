/*
 * Builds an interface manager for tests of the pet windows and afterwards puts the shared state
 * back. Copies of the global links are taken as the members initialise, before the constructor
 * body changes them. The constructor then sizes the game tables, creates the own character and
 * bag, installs the pet windows, swaps some links for recorders and calls Build(). Tests set the
 * global pet record through the static helpers, pass packets to the status window as message 1006,
 * and read results from the recorders and the log. The destructor removes the manager first and
 * then writes the saved links back.
 */
#pragma once
// The interface manager with the real pet status and naming windows in their slots, the own
// character with its pet out, the own pet's record, a bag, and text entries that name themselves.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "character/Pinokio.h"
#include "framework/GameDataTables.h"
#include "npc/TcPet.h"
#include "ui/TextBox.h"
#include "windows/hud/HudActions.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/items/BagList.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/status/pets/InterPetNaming.h"
#include "windows/status/pets/InterPetStatus.h"
#include "windows/status/pets/PetRecords.h"
#include "windows/status/pets/PetsInstall.h"
#include "windows/skills/InterMugong.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/status/InterStatus.h"

namespace pet_test {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

class PetFixture : public fakes::ManagerFixture {
public:
    PetStatusLinkSet savedPet = PetStatusLinks();
    ItemResultLinkSet savedItems = ItemResultLinks();
    HudActionLinks savedHud = HudActions();
    MugongWindowLinks savedMugong = MugongLinks();
    StatusWindowLinkSet savedStatus = StatusWindowLinks();
    PetLinks savedPetLinks = ThePetLinks();
    NpcServiceOps savedStore = NpcServiceRegistration(NpcServiceWindow::kPetStorage);
    // Just the pointer is kept; the list it names is neither copied nor freed here.
    ListCtrl* savedBag = BagList;
    std::unique_ptr<ListCtrl> bag;
    std::unique_ptr<Pinokio> own;
    bool shopBusy = false;
    std::vector<bool> sliders;
    int quickRefreshes = 0;
    // 40014, the same id that SetPet writes into the pet record. The two must stay equal, or
    // packets addressed to petId would not name the recorded pet.
    int petId = 2 * 7 + 40000;

    PetFixture() {
        // The tables are sized before records and texts are written into them.
        ResetGameData();
        GameData().SizeTables();
        playerObject.objectId = 99;
        own = std::make_unique<Pinokio>();
        own->objectId = ownId;
        own->m_petId = petId;
        bag = std::make_unique<ListCtrl>(0, kBagSlotTotal, nullptr);
        bag->listId = 1;
        BagList = bag.get();
        InstallPetWindows();
        // Replaced after InstallPetWindows, so that whatever the install puts into these links
        // cannot displace the recorders. They capture this, so the destructor has to take them out
        // again.
        PetStatusLinks().personalShopBusy = [this] { return shopBusy; };
        PetStatusLinks().setOptionSliderUsable = [this](bool on) { sliders.push_back(on); };
        PetStatusLinks().refreshQuickSlots = [this] { ++quickRefreshes; };
        // Every text number reads as itself in angle brackets, so a text names its entry.
        for (int n = 200; n < 2600; ++n)
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        // The icons' frames exist only where their pictures do.
        for (int i = 0; i < 8; ++i)
            shell.AddImage("..\\datas\\interface\\DATA\\Royalty" + std::to_string(i) + ".bmp", 14, 14);
        for (int i = 1; i <= 16; ++i)
            shell.AddImage("..\\datas\\interface\\DATA\\pet_icon" + std::to_string(i) + ".bmp", 30,
                           30);
        // Runs after the pictures are registered, because icons whose picture is absent get no
        // frame.
        Build();
        OwnCharacterInfo().level = 50;
        OwnCharacterInfo().skillPoints = 500;
        // The records are filled after Build(), so nothing written while the manager is
        // constructed can replace these values.
        SetPet(1, 0, 12);
    }
    // The manager goes while the links, the bag and the own character it was built over still
    // exist. BagList is pointed back before the bag is freed, so it does not dangle.
    ~PetFixture() override {
        manager.reset();
        own.reset();
        BagList = savedBag;
        bag.reset();
        PetStatusLinks() = savedPet;
        ItemResultLinks() = savedItems;
        HudActions() = savedHud;
        MugongLinks() = savedMugong;
        StatusWindowLinks() = savedStatus;
        ThePetLinks() = savedPetLinks;
        RegisterNpcServiceWindow(NpcServiceWindow::kPetStorage, savedStore);
        for (int i = 0; i < kPetSummarySlots; ++i)
            PetSummaries()[i] = PetSummaryRecord{};
        ResetGameData();
    }

    // Sets identity, kind, grade and level only; gauges and learned arts keep their earlier
    // values.
    static void SetPet(int kind, int grade, int level) {
        PetInfo& p = OwnPetInfo();
        p.present = 1;
        p.id = 2 * 7 + 40000;
        std::strcpy(p.name, "Rex");
        p.kind2 = static_cast<uint8_t>(kind);
        p.kind1 = static_cast<uint8_t>(grade);
        p.level = static_cast<uint16_t>(level);
    }
    // Writes the id as four bytes, lowest first, at 4 * i. Entry 2 with 700101 (0x000AAEC5) fills
    // bytes 8 to 11 with C5, AE, 0A, 00.
    static void Learned(int i, uint32_t id) {
        for (int b = 0; b < 4; ++b)
            OwnPetInfo().statusBlock[4 * i + b] = static_cast<uint8_t>(id >> (8 * b));
    }

    InterPetStatus& W() { return *manager->WindowAs<InterPetStatus>(S::kInterPetStatus); }
    InterPetNaming& Naming() { return *manager->WindowAs<InterPetNaming>(S::kInterPetNaming); }
    // The scope object states the packet's length while the handler runs and ends with this call.
    void ToStatus(PacketWriter& w) {
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        W().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
    std::string Text(TextBox* box) { return box->GetText(); }
    // Counts lines, not occurrences: a line holding the text twice counts once.
    int LogCount(const std::string& part) {
        int n = 0;
        for (const std::string& l : log.Lines())
            n += l.find(part) != std::string::npos;
        return n;
    }
};

}  // namespace pet_test
