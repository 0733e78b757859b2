#pragma once
// The surroundings of the slot-object tests: a built interface manager over recording windows
// (its chat lines are the system lines), a manual clock that also drives the 64-bit slot tick
// and the application clock, a 2D draw recorder, icons served by the fake shell, the chat's
// name lines, and byte builders that write item, martial-art, skill, class-title and set-item
// records into the game tables field by field, and the 36-byte per-item record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/AppTimer.h"
#include "fakes/UiFakes.h"
#include "framework/GameDataTables.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemOptions.h"
#include "windows/slots/SlotClock.h"
#include "windows/slots/SlotLinks.h"

namespace slottest {

// One record of a fixed table, written at its offsets.
template <class R>
class RecordBytes {
public:
    explicit RecordBytes(R& r) : r_(r) {}
    RecordBytes& U8(size_t off, uint8_t v) {
        r_.SetU8(off, v);
        return *this;
    }
    RecordBytes& I16(size_t off, int16_t v) {
        r_.SetU16(off, static_cast<uint16_t>(v));
        return *this;
    }
    RecordBytes& U32(size_t off, uint32_t v) {
        r_.SetU32(off, v);
        return *this;
    }
    RecordBytes& I32(size_t off, int32_t v) { return U32(off, static_cast<uint32_t>(v)); }
    RecordBytes& U64(size_t off, uint64_t v) {
        r_.SetU64(off, v);
        return *this;
    }
    RecordBytes& F64(size_t off, double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        return U64(off, u);
    }
    RecordBytes& Text(size_t off, size_t len, const std::string& s) {
        r_.SetText(off, len, s);
        return *this;
    }
    R& record() { return r_; }

private:
    R& r_;
};

// Item record fields by name.
class ItemBytes : public RecordBytes<ItemRecord> {
public:
    using RecordBytes::RecordBytes;
    ItemBytes& Name(const std::string& s) { return Set(Text(8, 64, s)); }
    ItemBytes& LabelKind(uint8_t v) { return Set(U8(72, v)); }
    ItemBytes& Side(uint8_t v) { return Set(U8(73, v)); }
    ItemBytes& Job(uint8_t v) { return Set(U8(74, v)); }
    ItemBytes& Level(int16_t v) { return Set(I16(76, v)); }
    ItemBytes& Grade(uint8_t v) { return Set(U8(78, v)); }
    ItemBytes& Byte79(uint8_t v) { return Set(U8(79, v)); }
    ItemBytes& Part(uint8_t v) { return Set(U8(80, v)); }
    ItemBytes& Attack(int16_t a1, int16_t a2) { return Set(I16(84, a1).I16(86, a2)); }
    ItemBytes& Defence(int16_t v) { return Set(I16(88, v)); }
    ItemBytes& Stats56(int16_t s5, int16_t s6) { return Set(I16(90, s5).I16(92, s6)); }
    ItemBytes& Value100(uint32_t v) { return Set(U32(100, v)); }
    ItemBytes& Style(uint8_t v) { return Set(U8(121, v)); }
    ItemBytes& Texts(const std::string& a, const std::string& b) {
        return Set(Text(156, 256, a).Text(592, 256, b));
    }
    ItemBytes& Rank(uint32_t v) { return Set(U32(416, v)); }
    ItemBytes& TimeKind(uint32_t v) { return Set(U32(420, v)); }
    ItemBytes& Kind(uint32_t v) { return Set(U32(424, v)); }

private:
    ItemBytes& Set(RecordBytes&) { return *this; }
};

// A technique entry of a martial-art record.
struct TechniqueEntry {
    int32_t id = 0;
    std::string name;
    uint8_t techniqueClass = 0, group = 0;
    int32_t valueA = 0;
    int16_t valueB = 0, valueC = 0;
    int32_t incB = 0, incA = 0, incC = 0, valueK = 0, formulaP = 0, formulaQ = 0;
    std::string description;
};

// Writes the next free record of each table.
class Tables {
public:
    ItemBytes Item(uint64_t id);
    // A martial art with its techniques; count overrides the count byte (-1: the entries').
    MugongRecord& Mugong(int32_t id, const std::string& name,
                         const std::vector<TechniqueEntry>& techniques, int count = -1);
    SkillRecord& Skill(int32_t id, const std::string& name, uint8_t labelKind = 0);
    void Title(const std::string& text, uint8_t side, uint8_t job, uint8_t grade,
               uint8_t labelKind = 0);
    void Set(uint32_t id, std::vector<uint64_t> pieces);

private:
    size_t items_ = 0, mugongs_ = 0, skills_ = 0, titles_ = 0;
};

// The 36-byte per-item record, as the server sends it.
std::vector<uint8_t> ExtraInfoBytes(int32_t start, int32_t end, int16_t durability = 0,
                                    uint16_t expansion0 = 0, int32_t prefixKind = 0);

struct NameLineRecord {
    std::string text;
    int32_t colour;
};

class SlotTest : public fakes::ManagerFixture {
public:
    SlotTest();
    ~SlotTest() override;

    // An icon the shell serves for a game path, at its size.
    void Icon(const std::string& path, uint32_t w = 32, uint32_t h = 32);
    void ItemIcon(uint64_t id, uint32_t w = 32, uint32_t h = 32);
    // Lines of the process log containing the part.
    int LogLinesWith(const std::string& part) const;
    // The items the fake inventory wears (equipment list, slots 0..14).
    void Wear(ItemClass* item) { worn.push_back(item); }
    void Advance(uint32_t ms) {
        clock.Advance(ms);
        SlotTickMs();
    }
    // Draw pass 1 of an object into a fresh recording.
    std::vector<fakes::UiDrawCall> DrawMain(OBJECT* object, intptr_t rowOffset = 0);

    Tables tables;
    fakes::UiDrawRecorder recorder;
    std::vector<ItemClass*> worn;
    std::vector<NameLineRecord> nameLines;
    std::vector<std::pair<int32_t, uint32_t>> timedBuffs;
    std::vector<uint64_t> buffRemovals;
};

}  // namespace slottest
