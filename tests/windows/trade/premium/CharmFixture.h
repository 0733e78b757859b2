/*
 * Runs a real manager on scripted surroundings and gives tests short ways to fill bags, click,
 * type and feed in server answers. The constructor points shared links and globals at the
 * fixture's own members, so a test sets a member such as mark or open and the next check sees it.
 * BagList and the charm, HUD and IME links are copied beforehand and put back by the destructor.
 * Charm and Premium look their windows up in the manager, so they work only while it exists.
 */
#pragma once
// The interface manager with the real return-charm gate and premium charm window in their
// slots, a bag and a pet bag, the windows the checks read as settable recording slots, and
// every text number reading as itself.
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/ImeView.h"
#include "windows/hud/HudActions.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/trade/premium/CInterCharm.h"
#include "windows/trade/premium/CharmInstall.h"
#include "windows/trade/premium/CharmPlaces.h"
#include "windows/trade/premium/InterPremiumCharm.h"

namespace charm_test {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

constexpr uint64_t kCharm = 1007000002;
// CheckUseItem leaves an item with this id unmarked while opening from the chat marks it, so it
// tells the two paths apart.
constexpr uint64_t kInstant = 1007000008;

class CharmFixture : public fakes::ManagerFixture {
public:
    // These initialisers run before the constructor body, so they hold the values from before the
    // fixture replaced them.
    ListCtrl* savedBag = BagList;
    CharmWorldLinks savedCharmWorld = CharmWorld();
    HudActionLinks savedHud = HudActions();
    ImeLinks savedIme = GetImeLinks();
    std::unique_ptr<ListCtrl> bag, pet;
    std::map<S, bool> open;  // the windows the checks find shown
    bool closeUp = false, war = false, trade = false;
    int mark = 0;
    std::set<int> set2401, set21001;

    std::unique_ptr<CImeView> imeView;
    std::unique_ptr<IME> ime;

    CharmFixture() {
        ResetImeForTests();
        imeView = std::make_unique<CImeView>();
        ime = std::make_unique<IME>(imeView.get(), nullptr);
        ClearCharmFlags();
        bag = std::make_unique<ListCtrl>(0, kBagSlotTotal, nullptr);
        bag->listId = GridList::kBag;
        BagList = bag.get();
        pet = std::make_unique<ListCtrl>(0, kPetInventorySlotTotal, nullptr);
        pet->listId = GridList::kPetInventory;
        windows.Ops(S::kInterPetStatus).query = [this](OBJECT*, Q q, intptr_t arg) -> intptr_t {
            // The grid travels as an integer, cast to OBJECT* first so that it holds the address
            // of the base part.
            return q == Q::kSlotGrid && arg == GridList::kPetInventory
                       ? reinterpret_cast<intptr_t>(static_cast<OBJECT*>(pet.get()))
                       : 0;
        };
        for (S s : {S::kInterExchange, S::kInterParty, S::kInterChangeLooksPet, S::kInterMail,
                    S::kInterPartySearch, S::kInterHairdressing, S::kCInterDye})
            windows.Ops(s).query = [this, s](OBJECT*, Q q, intptr_t) -> intptr_t {
                // A window without an entry in open reads as hidden, because operator[] adds it as
                // false.
                return q == Q::kShown && open[s] ? 1 : 0;
            };
        // This one answers kSubFrameShown instead of kShown, so its entry in open has no effect on
        // a kShown query.
        windows.Ops(S::kInterByulho).query = [this](OBJECT*, Q q, intptr_t) -> intptr_t {
            return q == Q::kSubFrameShown && open[S::kInterByulho] ? 1 : 0;
        };
        windows.Apply();
        InstallCharmWindows();
        // Set after InstallCharmWindows, so these replace whatever the install put in the same
        // links.
        CharmWorld().cameraCloseUp = [this] { return closeUp; };
        CharmWorld().markState = [this] { return mark; };
        CharmWorld().specialWarMap = [this] { return war; };
        CharmWorld().tradeOpen = [this] { return trade; };
        InterfaceWorld().isMapSet2401 = [this](int m) { return set2401.count(m) > 0; };
        InterfaceWorld().isMapSet21001 = [this](int m) { return set21001.count(m) > 0; };
        shell.AddImage(kCharmFrameImage, 200, 100);
        shell.AddImage(kPremiumCharmMainImage, 260, 460);
        shell.AddImage(kPremiumCharmNameImage, 250, 260);
        shell.AddImage(kPremiumCharmDeleteImage, 300, 200);
        shell.AddImage(kPremiumCharmWarpGreyImage, 40, 24);
        shell.AddImage(kPremiumCharmDeathGreyImage, 40, 24);
        shell.AddImage(kPremiumCharmTabImage, 57, 13);
        for (int n : {901, 902, 903, 913, 915, 921, 930, 931, 933, 1110, 1111, 2464, 2469, 2470})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        SetText(1363, "place %d");
        Build();
    }
    ~CharmFixture() override {
        // The manager goes while both bags still exist, and BagList is restored before bag is
        // freed so that it never points at a dead list.
        manager.reset();
        BagList = savedBag;
        bag.reset();
        pet.reset();
        CharmWorld() = savedCharmWorld;
        HudActions() = savedHud;
        SetImeLinks(savedIme);
        ClearCharmFlags();
        WindowBusyFlag = 0;
        ime.reset();
        imeView.reset();
        ResetImeForTests();
    }

    CInterCharm& Charm() { return *manager->WindowAs<CInterCharm>(S::kCInterCharm); }
    InterPremiumCharm& Premium() {
        return *manager->WindowAs<InterPremiumCharm>(S::kInterPremiumCharm);
    }
    // The slot is cleared before the insert, so refilling it leaves no dangling pointer. The slot
    // must lie within the list, and a pointer returned earlier for the same slot is dead
    // afterwards.
    ItemClass* Put(ListCtrl& list, int slot, uint64_t id) {
        delete list.objects[slot];
        list.objects[slot] = nullptr;
        ItemClass* item = ItemClass::ItemClassFromId(id, 1, 1, static_cast<uint16_t>(slot));
        list.InsertSlot(item, slot);
        return item;
    }
    void Click(int id) { Premium().OnMessage(UiMessageKind::kClick, id, 0); }
    void Type(const char* text) {
        std::strcpy(TheImeView()->text, text);
        TheImeView()->length = static_cast<int>(std::strlen(text));
    }
    // Places count from 10 and entries from 0, so place 11 writes entry 1.
    void Name(int place, const char* name) {
        std::strcpy(manager->m_szSavedPlaceNames[place - kFirstSavedPlace], name);
    }
    // A server answer to the premium window the way the manager forwards it.
    void ToPremium(PacketWriter& w) {
        // The message carries only the packet's address; the scope holds its size while OnMessage
        // runs.
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        Premium().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
    // Reads n bytes, at most four, lowest first: the bytes 05 10 give 0x1005, which is 4101.
    static uint32_t Le(const std::vector<uint8_t>& p, int off, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint32_t{p[static_cast<size_t>(off + i)]} << (8 * i);
        return v;
    }
};

}  // namespace charm_test
