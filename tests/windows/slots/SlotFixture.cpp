/*
 * Prepares the game tables, global links and fake images that slot tests run against. The table
 * helpers write raw record fields at fixed offsets, most of them taking the next free record on
 * each call, so call order decides a record's index. The constructor resets the global state, then
 * points the notice and HUD links at the test's own lists, and the destructor takes this down
 * again. Tests read the results from those lists, the log and the draw recorder.
 */
#include "SlotFixture.h"

#include "framework/ObjectList.h"
#include "ui/MessageUnit.h"
#include "ui/NoticeChat.h"
#include "windows/slots/SlotClock.h"
#include "windows/slots/SlotObject.h"
#include "world/map/MapNumbers.h"

namespace slottest {

namespace {
// Holds the links found by the constructor until the destructor restores them. There is one copy,
// so two fixtures must not be alive at once.
NoticeLinkSet g_savedNotice;
}

// Returns a writer for the new record, so a test can go on setting fields by offset.
ItemBytes Tables::Item(uint64_t id) {
    ItemRecord& r = GameData().items.at(items_++);
    r.SetU64(0, id);
    return ItemBytes(r);
}

// A negative count stores the number of techniques given; any other value is stored as it is, even
// if it differs from the list.
MugongRecord& Tables::Mugong(int32_t id, const std::string& name,
                             const std::vector<TechniqueEntry>& techniques, int count) {
    MugongRecord& r = GameData().mugongs.at(mugongs_++);
    RecordBytes<MugongRecord> b(r);
    b.I32(0, id).Text(4, 64, name);
    b.U8(333, static_cast<uint8_t>(count >= 0 ? count : static_cast<int>(techniques.size())));
    for (size_t i = 0; i < techniques.size() && i < 16; ++i) {
        const TechniqueEntry& t = techniques[i];
        // Entries are 400 bytes apart from offset 336, so the second starts at 736 and the
        // sixteenth at 6336.
        const size_t e = 336 + 400 * i;
        b.I32(e, t.id).Text(e + 4, 64, t.name).I32(e + 76, t.valueA).I16(e + 80, t.valueB);
        b.I16(e + 82, t.valueC).U8(e + 102, t.techniqueClass).U8(e + 103, t.group);
        b.Text(e + 104, 256, t.description).I32(e + 360, t.incB).I32(e + 364, t.incA);
        b.I32(e + 368, t.incC).I32(e + 372, t.valueK).I32(e + 376, t.formulaP);
        b.I32(e + 380, t.formulaQ);
    }
    return r;
}

SkillRecord& Tables::Skill(int32_t id, const std::string& name, uint8_t labelKind) {
    SkillRecord& r = GameData().skills.at(skills_++);
    RecordBytes<SkillRecord>(r).I32(0, id).Text(4, 64, name).U8(68, labelKind);
    return r;
}

void Tables::Title(const std::string& text, uint8_t side, uint8_t job, uint8_t grade,
                   uint8_t labelKind) {
    ClassTitleRecord& r = GameData().classTitles.at(titles_++);
    RecordBytes<ClassTitleRecord>(r).Text(0, 64, text).U8(64, labelKind).U8(65, side);
    r.SetU8(66, job);
    r.SetU8(67, grade);
}

// Pieces past kSetPieceCount are ignored.
void Tables::Set(uint32_t id, std::vector<uint64_t> pieces) {
    SetItemRecord s;
    s.id = id;
    for (size_t i = 0; i < pieces.size() && i < kSetPieceCount; ++i)
        s.pieces[i].itemId = pieces[i];
    GameData().setItems.push_back(s);
}

std::vector<uint8_t> ExtraInfoBytes(int32_t start, int32_t end, int16_t durability,
                                    uint16_t expansion0, int32_t prefixKind) {
    // Bytes not written below stay zero.
    std::vector<uint8_t> b(kItemExtraInfoSize);
    auto put = [&](size_t off, uint32_t v, int n) {
        // Writes the low n bytes, lowest first: 0x0102 with n = 2 becomes 2, 1.
        for (int i = 0; i < n; ++i)
            b[off + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(4, expansion0, 2);
    put(16, static_cast<uint32_t>(start), 4);
    put(20, static_cast<uint32_t>(end), 4);
    put(24, static_cast<uint16_t>(durability), 2);
    put(32, static_cast<uint32_t>(prefixKind), 4);
    return b;
}

SlotTest::SlotTest() {
    ResetGameData();
    ResetSlotGlobalsForTests();
    ResetSlotLogOnceForTests();
    ResetSlotTickForTests();
    ResetMapNumbersForTests();
    ResetApplicationTimerForTests();
    g_savedNotice = NoticeLinks();
    // Takes ownership of the unit: its text and channel are noted before it is deleted.
    NoticeLinks().addMessageUnit = [this](MessageUnit* unit) {
        nameLines.push_back({unit->Text(), unit->channel});
        delete unit;
        return true;
    };
    SlotHudLinkSet& links = SlotHudLinks();
    links.equippedBySerial = [this](uint64_t serial, int* slot) -> ItemClass* {
        // Serial 0 matches nothing, and *slot is written only when an item is found.
        for (size_t i = 0; i < worn.size(); ++i)
            if (serial != 0 && worn[i]->serial == serial) {
                *slot = static_cast<int>(i);
                return worn[i];
            }
        return nullptr;
    };
    links.wornItems = [this] { return worn; };
    links.addTimedBuffEntry = [this](int32_t skill, uint32_t ms) {
        timedBuffs.emplace_back(skill, ms);
    };
    links.removeBuffEntries = [this](uint64_t id) { buffRemovals.push_back(id); };
    // Runs last, when the globals are clean and the links are in place.
    Build();
}

SlotTest::~SlotTest() {
    // The installed lambda captures this fixture, so it must not stay behind in the global links.
    NoticeLinks() = g_savedNotice;
    ResetSlotGlobalsForTests();
    ResetSlotLogOnceForTests();
    ResetSlotTickForTests();
    ResetGameData();
}

void SlotTest::Icon(const std::string& path, uint32_t w, uint32_t h) {
    shell.AddImage(path, w, h);
}

void SlotTest::ItemIcon(uint64_t id, uint32_t w, uint32_t h) {
    Icon("..\\datas\\interface\\ITEM\\" + std::to_string(id) + ".d2s", w, h);
}

// Counts matching lines, not matches: a line holding the text twice adds one.
int SlotTest::LogLinesWith(const std::string& part) const {
    int n = 0;
    for (const std::string& line : log.Lines())
        if (line.find(part) != std::string::npos)
            ++n;
    return n;
}

std::vector<fakes::UiDrawCall> SlotTest::DrawMain(OBJECT* object, intptr_t rowOffset) {
    // Drops earlier calls so that the result holds this draw alone.
    recorder.calls.clear();
    object->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, rowOffset);
    return recorder.calls;
}

}  // namespace slottest
