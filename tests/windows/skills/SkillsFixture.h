/*
 * Gives each test a window manager whose skill windows are the real ones, with global state it can
 * shape freely and that is put back afterwards. The constructor empties the game tables, installs
 * the skill windows, hooks their links to fields of the fixture and fills in an own character. A
 * test then writes records, learned ids and ascension entries, calls Build, and drives the main
 * window with buttons, messages and hand-made packets. The window accessors dereference the
 * manager, so Build has to come before them. Results are read from the sent packets, the log and
 * the effects list.
 */
#pragma once
// A built interface manager with the real skill windows in their slots, a martial-art record
// writer, the own record's learned ids and ascension entries, and writers of the skill answers.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "app/Cursor.h"
#include "ui/ButtonClass.h"
#include "framework/GameDataTables.h"
#include "character/PinokioFight.h"
#include "windows/social/couple/InterCouple.h"
#include "windows/hud/HudActions.h"
#include "windows/hud/HudBuffs.h"
#include "windows/social/saje/CSajeSystem.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/manager/WindowPositions.h"
#include "windows/items/BagList.h"
#include "windows/skills/InterMacro.h"
#include "windows/skills/InterMugong.h"
#include "windows/skills/InterMugongLearn.h"
#include "windows/skills/MugongTable.h"
#include "windows/skills/SkillsInstall.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"

namespace fakes {

// One technique entry of a record.
struct Technique {
    uint32_t id;
    int slot;
    int level = 1;
    uint32_t points = 1;
    int grade = 0;
    // A negative value makes Art write the page of the whole art into this entry.
    int page = -1;  // the record's page kind
    int combo = 0;
};

class SkillsFixture : public ManagerFixture {
public:
    // These copies are default member initializers, so they are taken before the constructor body
    // runs InstallSkillWindows and therefore hold the links as they were before it.
    HudActionLinks savedHud = HudActions();
    // The links the skill install fills for the windows and characters around it.
    PinokioFightLinks savedFight = PinokioFight();
    SlotHudLinkSet savedSlots = SlotHudLinks();
    CoupleWindowLinks savedCouple = CoupleWindow();
    SajeWindowLinks savedSaje = SajeWindow();
    HudBuffLinkSet savedBuffs = HudBuffLinks();
    std::vector<int> effects;  // the characters the learn effect played on
    int petId = 0;
    ListCtrl petBag{0, 16, nullptr};
    // Index of the next row Art fills, so the arts of a test lie in the table from row 0 in call
    // order.
    int nextRecord = 0;
    std::vector<ListCtrl*> ownLists;

    SkillsFixture() {
        ResetGameData();
        GameData().SizeTables();
        InstallSkillWindows();
        for (auto slot : {InterfaceWindowSlot::kInterMugong, InterfaceWindowSlot::kInterMugongLearn,
                          InterfaceWindowSlot::kInterMacro,
                          InterfaceWindowSlot::kInterInitiateAbility})
            windows.Ops(slot) = InterfaceWindowRegistration(slot);
        // Called once after the loop, when all four registrations are in place.
        windows.Apply();
        // The lambdas capture this fixture and read its fields at call time, so a test may change
        // petId or petBag at any moment. The destructor has to replace these links, or they would
        // point into a destroyed object.
        MugongLinks().learnEffect = [this](int id) { effects.push_back(id); };
        MugongLinks().ownPetId = [this] { return petId; };
        MugongLinks().petBag = [this] { return &petBag; };
        petBag.listId = 60;
        CharacterInfo& own = OwnCharacterInfo();
        std::strcpy(own.name, "Own");
        own.side = 1;
        own.job = 1;
        own.level = 50;
        own.grade = 1;
        own.skillPoints = 3;
        // The fixture owns this global list; the destructor deletes it and sets the pointer to
        // null.
        BagList = new ListCtrl(0, kBagSlotTotal, nullptr);
        ownLists.push_back(BagList);
    }
    ~SkillsFixture() override {
        // The manager goes first, so that its windows are destroyed while the bag, the links and
        // the game tables still exist.
        manager.reset();
        delete BagList;
        BagList = nullptr;
        MugongLinks() = MugongWindowLinks{};
        HudActions() = savedHud;
        PinokioFight() = savedFight;
        SlotHudLinks() = savedSlots;
        CoupleWindow() = savedCouple;
        SajeWindow() = savedSaje;
        HudBuffLinks() = savedBuffs;
        OwnMugongValues() = MugongValues{};
        PreviewMugongValues() = MugongValues{};
        SetSkillPreviewMode(false);
        ResetGameData();
    }

    // The manager clears the character records as it is built: the own values set so far stay.
    IFManager& Build() {
        // Both records are copied by value, because a reference would show the cleared contents
        // after the base Build.
        const CharacterInfo keep = OwnCharacterInfo();
        const CharacterInfo keepPreview = ResetTargetInfo();
        ManagerFixture::Build();
        OwnCharacterInfo() = keep;
        ResetTargetInfo() = keepPreview;
        return *manager;
    }

    // A martial-art record with its techniques.
    MugongRecord& Art(uint32_t id, int page, int slot, std::initializer_list<Technique> techniques,
                      int side = 0, int job = 0, int grade = 0) {
        namespace T = mugong_table;
        MugongRecord& r = GameData().mugongs[static_cast<size_t>(nextRecord++)];
        r.SetU32(0, id);
        r.SetText(4, 64, "Art");
        r.SetU8(T::kSide, static_cast<uint8_t>(side));
        r.SetU8(T::kJob, static_cast<uint8_t>(job));
        r.SetU8(T::kGrade, static_cast<uint8_t>(grade));
        r.SetU8(T::kPage, static_cast<uint8_t>(page));
        r.SetU8(T::kSlot, static_cast<uint8_t>(slot));
        int t = 0;
        for (const Technique& e : techniques) {
            // Offset of this entry's first byte within the record; the writes below are relative
            // to it.
            const size_t at = T::EntryAt(t++);
            r.SetU32(at, e.id);
            r.SetText(at + 4, 64, "Tech");
            r.SetU16(at + T::kLevel, static_cast<uint16_t>(e.level));
            // The same kGrade offset is used twice: from the start of the record for the art, and
            // from the start of the entry for the technique.
            r.SetU8(at + T::kGrade, static_cast<uint8_t>(e.grade));
            r.SetU32(at + T::kEntryPoints, e.points);
            r.SetU16(at + T::kEntryCombo, static_cast<uint16_t>(e.combo));
            // With art page 1, an entry left at -1 is stored with page 1, while an entry that
            // names page 2 keeps 2.
            r.SetU8(at + T::kEntryPage, static_cast<uint8_t>(e.page < 0 ? page : e.page));
            r.SetU8(at + T::kEntrySlot, static_cast<uint8_t>(e.slot));
        }
        // Written after the loop, when t equals the number of entries stored.
        r.SetU8(T::kEntryCount, static_cast<uint8_t>(t));
        return r;
    }
    // Stores the id in the four-byte cell b of the stat block, lowest byte first. For b = 2 and id
    // 400001 (0x61A81), bytes 8 to 11 become 81 1A 06 00. The index is not checked, so the cell
    // must lie inside the block.
    static void Learned(int b, uint32_t id) {
        uint8_t* p = OwnCharacterInfo().statBlock + 4 * b;
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(id >> (8 * i));
    }
    // Entries are eight bytes long, the id in the first four and the level in the last four, both
    // lowest byte first. Entry 1 has its id at byte 8 and its level at byte 12.
    static void Ascension(CharacterInfo& info, int n, uint32_t id, uint32_t level) {
        uint8_t* p = info.skillBlock + 8 * n;
        for (int i = 0; i < 4; ++i) {
            p[i] = static_cast<uint8_t>(id >> (8 * i));
            p[4 + i] = static_cast<uint8_t>(level >> (8 * i));
        }
    }

    InterMugong& Mugong() {
        return *manager->WindowAs<InterMugong>(InterfaceWindowSlot::kInterMugong);
    }
    InterMugongLearn& Book() {
        return *manager->WindowAs<InterMugongLearn>(InterfaceWindowSlot::kInterMugongLearn);
    }
    InterMacro& Macro() { return *manager->WindowAs<InterMacro>(InterfaceWindowSlot::kInterMacro); }

    // The own record message (107) forwarded to the window, after the manager stored it.
    void OwnRecord() {
        // Beyond what the writer sets from its arguments, only the level is filled in. A test that
        // needs other fields builds its own packet and passes it to To.
        PacketWriter w(static_cast<uint16_t>(ownId), 107, 672);
        w.U8(6, OwnCharacterInfo().level);
        To(w);
    }
    void To(PacketWriter& w) { To(w.Bytes()); }
    void To(std::vector<uint8_t>& b) {
        // The message carries only a bare pointer, so the byte count is announced separately and
        // must stay in force until OnMessage returns.
        const ReceivedPacketScope scope(static_cast<int>(b.size()));
        Mugong().OnMessage(1006, reinterpret_cast<intptr_t>(b.data()), 1);
    }
    // Opens the window on a page and runs one frame.
    void OpenOn(int page) {
        // Toggle would close a window that is already open, hence the check.
        if (!Mugong().Shown())
            Mugong().Toggle();
        // Pages 0 and 1 map to buttons 1 and 2; every other value presses button 3.
        Mugong().OnButton(page == 0 ? 1 : page == 1 ? 2 : 3);
        Mugong().OnMessage(8, 0, 0);
    }
    bool LearnShown(int b) { return Mugong().learnButtons[b]->IsShown(); }
    // Gives one opcode per sent packet, in sending order, from bytes 2 and 3 with the low byte
    // first: a packet starting 0, 0, 26, 0 yields 26.
    std::vector<uint16_t> SentOpcodes() const {
        std::vector<uint16_t> out;
        for (const auto& s : sent)
            out.push_back(static_cast<uint16_t>(s[2] | s[3] << 8));
        return out;
    }
    bool Logged(const std::string& part) const {
        for (const std::string& l : log.Lines())
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    static uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
        // The top byte is widened to unsigned before the shift, since a value of 128 or more moved
        // up by 24 does not fit a signed int.
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    }
    static uint16_t U16At(const std::vector<uint8_t>& b, size_t at) {
        return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
    }
};

}  // namespace fakes
