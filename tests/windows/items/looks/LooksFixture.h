/*
 * Builds the surroundings in which the look windows run under test. The constructor saves the
 * global bag pointer, links, options and own record, puts its own in their place and builds the
 * manager; the destructor puts them back. A test acts on a window through Put, Click and To, and
 * the window's calls return through the links into the fixture's maps and vectors. FakeLook's
 * plain setters store a value, while its dressings are only written to calls, in order.
 */
#pragma once
// The interface manager with the real look windows in their slots, a bag and a pet bag, the
// windows the checks read as settable slots, and a recording own character, other player and
// camera.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DemoLooks.h"
#include "framework/OptionsRecord.h"
#include "windows/hud/InterOption.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/items/BagList.h"
#include "windows/items/CInterDye.h"
#include "windows/items/HairStyles.h"
#include "windows/items/InterChangeLooksPet.h"
#include "windows/items/InterHairdressing.h"
#include "ui/InterWindow.h"
#include "windows/items/LooksInstall.h"
#include "windows/items/LooksLinks.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace looks_test {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// Records every dressing as a short line: "outfit G", "codes C S", "part P C", "skill ID G",
// "save", "restore".
class FakeLook : public LookCharacter {
public:
    // These defaults appear in expected lines such as "part 0 12" and "part 1 510", so changing
    // one changes what the tests must compare.
    int hair = 12, second = 510, changed = 0, costume = 0, special = 0, kind = 0, flag = 0;
    int64_t costumeIds[2] = {};
    bool partLoaded = false;
    uint32_t drawn = 0xFF102030;
    float material[4] = {1, 1, 1, 1};
    bool light = false;
    std::vector<std::string> calls;

    int HairCode() const override { return hair; }
    void SetHairCode(int c) override { hair = c; }
    int SecondCode() const override { return second; }
    void SetSecondCode(int c) override { second = c; }
    int HairChanged() const override { return changed; }
    void SetHairChanged(int f) override { changed = f; }
    int CostumeState() const override { return costume; }
    void SetCostumeState(int s) override { costume = s; }
    void SetSpecialLook(int f) override { special = f; }
    int CostumeKind() const override { return kind; }
    // The mask keeps the index inside the two entries: 2 reads entry 0, 3 reads entry 1.
    int64_t CostumeId(int which) const override { return costumeIds[which & 1]; }
    int OutfitFlag() const override { return flag; }
    void SetOutfit(int grade) override { Say("outfit " + std::to_string(grade)); }
    void SetAppearanceCodes(int c, int s) override {
        Say("codes " + std::to_string(c) + " " + std::to_string(s));
    }
    void DressPart(int p, int c) override {
        Say("part " + std::to_string(p) + " " + std::to_string(c));
    }
    void TryStartSkill(int64_t id, int g) override {
        Say("skill " + std::to_string(id) + " " + std::to_string(g));
    }
    bool IsPartLoaded(int64_t) const override { return partLoaded; }
    void SaveLook() override { Say("save"); }
    // No field goes back to an older value here, so a test can judge a restore only by its line in
    // calls.
    void RestoreSavedLook() override { Say("restore"); }
    uint32_t DrawnHairColour() const override { return drawn; }
    void SetDrawnHairColour(uint32_t argb) override { drawn = argb; }
    void GetMaterial(float out[4]) const override {
        for (int i = 0; i < 4; ++i)
            out[i] = material[i];
    }
    void SetMaterial(const float v[4]) override {
        for (int i = 0; i < 4; ++i)
            material[i] = v[i];
    }
    void SetPreviewLight(bool on) override { light = on; }

private:
    void Say(const std::string& s) { calls.push_back(s); }
};

class LooksFixture : public fakes::ManagerFixture {
public:
    // These four copies are made by member initialisers, so they are taken before the constructor
    // body replaces the globals.
    ListCtrl* savedBag = BagList;
    LooksWorldLinks savedLooks = LooksWorld();
    OptionsRecord savedOptions = Options();
    CharacterInfo savedInfo = OwnCharacterInfo();
    std::unique_ptr<ListCtrl> bag, pet;
    std::map<S, bool> open;
    std::map<int, PlayerLookEntry> entries;
    // A map does not move its elements when more are added, so a reference or pointer to one
    // FakeLook stays valid as players join.
    std::map<int, FakeLook> others;
    FakeLook me;
    bool haveMe = true;
    std::vector<std::pair<int, int>> camera;
    std::map<S, std::vector<int>> toggles;

    LooksFixture() {
        bag = std::make_unique<ListCtrl>(0, kBagSlotTotal, nullptr);
        bag->listId = GridList::kBag;
        BagList = bag.get();
        pet = std::make_unique<ListCtrl>(0, kPetInventorySlotTotal, nullptr);
        pet->listId = GridList::kPetInventory;
        // The list's address travels as an integer, so it is first turned into OBJECT*, whose
        // address may differ from that of the ListCtrl. Other questions get 0.
        windows.Ops(S::kInterPetStatus).query = [this](OBJECT*, Q q, intptr_t arg) -> intptr_t {
            return q == Q::kSlotGrid && arg == GridList::kPetInventory
                       ? reinterpret_cast<intptr_t>(static_cast<OBJECT*>(pet.get()))
                       : 0;
        };
        // Each lambda copies s, because the loop variable is gone when a window asks. A slot never
        // set in open counts as closed, since the lookup adds it as false.
        for (S s : {S::kInterPremiumCharm, S::kInterOption,
                    S::kInterInventory})
            windows.Ops(s).query = [this, s](OBJECT*, Q q, intptr_t) -> intptr_t {
                return q == Q::kShown && open[s] ? 1 : 0;
            };
        for (S s : {S::kInterOption, S::kInterInventory})
            windows.Ops(s).toggle = [this, s](OBJECT*, int on) { toggles[s].push_back(on); };
        windows.Ops(S::kInterByulho).query = [this](OBJECT*, Q q, intptr_t) -> intptr_t {
            return q == Q::kSubFrameShown && open[S::kInterByulho] ? 1 : 0;
        };
        windows.Apply();
        InstallLooksWindows();
        // The links hold this fixture's address, so the destructor must put the saved ones back.
        LooksWorld().own = [this]() -> LookCharacter* { return haveMe ? &me : nullptr; };
        LooksWorld().player = [this](int id) -> LookCharacter* {
            auto it = others.find(id);
            return it == others.end() ? nullptr : &it->second;
        };
        LooksWorld().readEntry = [this](int id, PlayerLookEntry& out) {
            // An unknown id gets an empty entry and the read still succeeds, so a read leaves a
            // trace in entries.
            out = entries[id];
            return true;
        };
        LooksWorld().writeEntry = [this](int id, const PlayerLookEntry& e) { entries[id] = e; };
        LooksWorld().camera = [this](int kind, int param) { camera.emplace_back(kind, param); };
        LooksWorld().costumeHidesHair = [](int64_t id) { return id == 99; };
        shell.AddImage(kHairdressingFrameImage, 250, 120);
        shell.AddImage(kLooksConfirmImage, 300, 200);
        shell.AddImage(kDyeFrameImage, 230, 300);
        shell.AddImage(kDyeTurnImage, 90, 30);
        Options() = OptionsRecord{};
        SetText(2174, "current");
        SetText(2175, "grade look");
        Build();
        // After the build, which starts from an empty own record.
        OwnCharacterInfo().classMark = 1;
        OwnCharacterInfo().grade = 3;
    }
    ~LooksFixture() override {
        // The manager goes first, while the lists and links its windows may use still exist.
        // BagList is put back before the bag is freed, so it does not point at a deleted list.
        manager.reset();
        BagList = savedBag;
        bag.reset();
        pet.reset();
        LooksWorld() = savedLooks;
        Options() = savedOptions;
        OwnCharacterInfo() = savedInfo;
        // Styles fills global tables, which would otherwise carry over into the next test.
        ClearHairStyleTables();
    }

    // Looked up on each call, because a test may call Build again.
    InterHairdressing& Hair() { return *manager->WindowAs<InterHairdressing>(S::kInterHairdressing); }
    // The pet look window's frame shown, as the other windows' checks see it.
    void ShowPetLook(bool on = true) {
        manager->WindowAs<InterChangeLooksPet>(S::kInterChangeLooksPet)->frame->visible = on;
    }
    CInterDye& Dye() { return *manager->WindowAs<CInterDye>(S::kCInterDye); }
    ItemClass* Put(ListCtrl& list, int slot, uint64_t id, uint64_t serial = 1, int count = 1) {
        // Frees the item already there, if there is one, and clears the pointer so that the insert
        // does not meet a deleted item. The slot must lie inside the list, as it is used directly
        // as an index.
        delete list.objects[slot];
        list.objects[slot] = nullptr;
        ItemClass* item = ItemClass::ItemClassFromId(id, serial, count, static_cast<uint16_t>(slot));
        list.InsertSlot(item, slot);
        return item;
    }
    ItemClass* At(ListCtrl& list, int slot) { return dynamic_cast<ItemClass*>(list.At(slot)); }
    // A server message the way the manager forwards it to its windows.
    void To(OBJECT& window, PacketWriter& w) {
        // The message carries only the address, so this scope supplies the size for as long as the
        // window handles it. A cut packet can then be told from a whole one.
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        window.OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
    void Click(OBJECT& window, int id) { window.OnMessage(UiMessageKind::kClick, id, 0); }
    // Reads n bytes, at most 4, with the lowest first: 0x07, 0x16 give 0x07 + 0x16 * 256 = 0x1607.
    static uint32_t Le(const std::vector<uint8_t>& p, int off, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint32_t{p[static_cast<size_t>(off + i)]} << (8 * i);
        return v;
    }
    // The styles of the active table (entry 0 added), through the file's writer and reader.
    void Styles(std::vector<int> codes) {
        // Styles({11, 12}) gives three entries, with code 11 at index 1 and 12 at index 2.
        std::vector<HairStyleRecord> first;
        for (int c : codes) {
            HairStyleRecord r;
            std::snprintf(r.name, sizeof r.name, "style %d", c);
            r.hairCode = c;
            first.push_back(r);
        }
        const std::vector<uint8_t> file = datatool::WriteHairStyleFile(first, {});
        ParseHairStyleFile(file.data(), file.size(), HairStyles());
        // Sets the active table directly, so the class mark plays no part. The pointer goes into
        // the global record, not to the local vector.
        HairStyles().active = &HairStyles().first;
    }
};

}  // namespace looks_test
