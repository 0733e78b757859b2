// The slot objects over the demo tables with arbitrary server values: item ids, counts, option
// codes and the 36-byte per-item record into the item constructor, its refill, SetOption and the
// countdowns; martial-art, technique and skill ids into theirs. Nothing may read past a record
// or a table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DataSources.h"
#include "FuzzSupport.h"
#include "framework/GameDataTables.h"
#include "platform/base/MessageBox.h"
#include "ui/INTERBASE.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemTooltip.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"
#include "windows/slots/SlotLinks.h"
#include "windows/slots/SlotTooltips.h"

namespace {

// One input byte steers the run and the bytes after it supply the values. The init hook builds and
// loads the demo tables once and gathers their nonzero ids, and the per-input hook then reads
// values in sequence through Reader and hands them to the slot objects. PickItem and Pick decide
// from that first byte whether a value is used raw or as an index into the known ids. Results are
// mostly discarded, since a run checks only that the calls survive. The id lists last for the
// whole process, while the slot objects are built anew for each input.
class Reader {
public:
    Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    uint64_t U64() { return Take(8); }
    uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
    uint8_t U8() { return static_cast<uint8_t>(Take(1)); }
    // The rest of the input, at most n bytes.
    std::vector<uint8_t> Bytes(size_t n) {
        // at_ never passes n_, so the subtraction cannot wrap. Near the end of the input the
        // result is shorter than n, or empty.
        const size_t k = n < n_ - at_ ? n : n_ - at_;
        std::vector<uint8_t> out(d_ + at_, d_ + at_ + k);
        at_ += k;
        return out;
    }

private:
    // Builds the value low byte first. When the input runs out, the missing high bytes stay zero,
    // so short inputs still run every step: a U32 with only 0x34 0x12 left gives 0x1234.
    uint64_t Take(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes && at_ < n_; ++i)
            v |= static_cast<uint64_t>(d_[at_++]) << (8 * i);
        return v;
    }
    const uint8_t* d_;
    size_t n_;
    size_t at_ = 0;
};

// The ids of the demo tables, so that the input reaches records as often as misses.
std::vector<uint64_t> g_itemIds;
std::vector<int32_t> g_artIds, g_techniqueIds, g_skillIds;

// The empty check also keeps the modulo from dividing by zero. With four ids, raw 5 and how 1, the
// base is entry 1 and 5 % 3 adds 20000.
uint64_t PickItem(uint64_t raw, uint8_t how) {
    if (how % 3 == 0 || g_itemIds.empty())
        return raw;
    const uint64_t base = g_itemIds[raw % g_itemIds.size()];
    // Variant digits and the mark rule on a known id.
    return how % 3 == 1 ? base + 10000 * (raw % 3) : base;
}

// An even how, or an empty list, passes the raw bits on, so negative ids occur too. Callers shift
// how to give each pick its own deciding bit.
int32_t Pick(const std::vector<int32_t>& ids, uint32_t raw, uint8_t how) {
    return how % 2 == 0 || ids.empty() ? static_cast<int32_t>(raw) : ids[raw % ids.size()];
}

// Inputs that pick known ids, with option codes of both forms and an expired extra record.
std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // The first seed has bits 0x40 and 0x80 clear, the second sets 0x40 and the third sets both,
    // which covers the extra record and premium switches.
    for (uint8_t how : {0x01, 0x42, 0xC1}) {
        std::vector<uint8_t> b(160, 0);
        b[0] = how;
        b[1] = 3;   // the id picks a demo record
        b[9] = 5;   // count
        const uint32_t codes[5] = {10000003, 160000005, 1301512345, 20000035, 3599};
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 4; ++k)
                b[27 + 4 * static_cast<size_t>(i) + static_cast<size_t>(k)] =
                    static_cast<uint8_t>(codes[i] >> (8 * k));
        b[47 + 16] = 0x10;  // start time above the end time
        b[47 + 20] = 0x01;
        seeds.push_back(b);
    }
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    std::string error;
    // On failure the id lists stay empty and the tables are not loaded here, so the picks fall
    // back to raw values.
    if (!datatool::BuildAll(DATATOOL_SOURCES_DIR, ".", &error))
        return 0;
    LoadGameDataTables();
    for (const ItemRecord& r : GameData().items)
        if (r.Id())
            g_itemIds.push_back(r.Id());
    for (const MugongRecord& r : GameData().mugongs) {
        if (!r.Id())
            continue;
        g_artIds.push_back(static_cast<int32_t>(r.Id()));
        // Technique ids lie 400 bytes apart from offset 336, so the second is read at 736. Zero
        // entries are skipped.
        for (int i = 0; i < kMugongRecordTechniques; ++i)
            if (const int32_t t = r.I32(336 + 400 * static_cast<size_t>(i)))
                g_techniqueIds.push_back(t);
    }
    for (const SkillRecord& r : GameData().skills)
        if (r.Id())
            g_skillIds.push_back(static_cast<int32_t>(r.Id()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    const uint8_t how = in.U8();
    // Set for every input, because the flag is global and would otherwise carry over from the
    // previous one.
    PremiumServiceFlag = how & 0x80 ? 1 : 0;
    const uint64_t id = PickItem(in.U64(), how);
    const int64_t count = static_cast<int64_t>(in.U64());
    std::unique_ptr<ItemClass> item(
        ItemClass::ItemClassFromId(id, in.U64(), count, static_cast<uint16_t>(in.U32())));
    int32_t codes[kItemOptionSlots];
    for (int32_t& c : codes)
        c = static_cast<int32_t>(in.U32());
    // The vector may be shorter than the record, so its real size goes along with the pointer.
    const std::vector<uint8_t> extraBytes = in.Bytes(kItemExtraInfoSize);
    const ItemExtraInfo extra = ItemExtraInfo::FromBytes(extraBytes.data(), extraBytes.size());
    // The first call may get no extra record. The second always gets one and runs on an object
    // that already has options.
    item->SetOption(codes, how & 0x40 ? &extra : nullptr);
    item->SetOption(codes, &extra);
    item->SetRemainTime(in.U32());
    // Subtracting one from a byte gives -1 to 254, so a negative value is reached as well.
    item->SetCoolTime(in.U32(), static_cast<int32_t>(in.U8()) - 1);
    item->SetListId(static_cast<uint16_t>(in.U8()));
    item->OnMessage(UiMessageKind::kUpdate, 0, 0);
    item->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, in.U8());
    (void)item->GetRemainSeconds();
    int32_t back[kItemOptionSlots];
    item->GetOptionValues(back);
    for (int i = 0; i < kItemOptionSlots; ++i) {
        ItemOption o;
        DecodeItemOptionDigits(o, codes[i]);
        (void)EncodeOptionRecord(o);
    }
    // The tooltip rows of the random object, own and look-around, with random parts, kinds,
    // enhancement groups and lottery masks.
    item->partCode = in.U8() % 26;
    item->kind = in.U8();
    item->options[0].groupG = static_cast<uint16_t>(in.U8() % 2);
    item->options[0].groupX = static_cast<uint16_t>(in.U8() % 8);
    item->options[0].groupY = static_cast<uint16_t>(in.U8());
    item->shopPrice = in.U64();
    item->recValue124 = in.U32();
    // Each pass starts with fresh rows. Positions run from -512 to 1535 on a 1024 by 768 area, so
    // they fall outside it on both sides.
    for (bool lookAround : {false, true}) {
        auto rows = std::make_unique<TooltipBuild>();
        BuildItemTooltip(*item, lookAround, *rows);
        (void)PlaceItemTooltip(*rows, static_cast<int>(in.U32() % 2048) - 512,
                               static_cast<int>(in.U32() % 2048) - 512, 1024, 768);
    }
    // Refills the used object, with how shifted so that the second id can be chosen differently
    // from the first.
    item->ResetItem(PickItem(in.U64(), how >> 1), static_cast<int64_t>(in.U64()));

    std::unique_ptr<MugongClass> art(MugongClass::MugongClassFromId(Pick(g_artIds, in.U32(), how)));
    art->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    std::unique_ptr<ChosicClass> technique(
        ChosicClass::ChosicClassFromId(Pick(g_techniqueIds, in.U32(), how >> 1)));
    technique->SetLevel(static_cast<int32_t>(in.U32()));
    // Art and technique are picked by separate bits, so the pair need not belong together.
    std::unique_ptr<ChosicClass> fromArt(ChosicClass::ChosicClassFromMugong(
        Pick(g_artIds, in.U32(), how >> 2), Pick(g_techniqueIds, in.U32(), how >> 3)));
    fromArt->SetChosic(Pick(g_techniqueIds, in.U32(), how >> 4));
    std::unique_ptr<SkillClass> skill(SkillClass::SkillClassFromId(
        Pick(g_skillIds, in.U32(), how >> 5), static_cast<uint16_t>(in.U32()),
        static_cast<int32_t>(in.U32())));
    skill->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    QuickClass quick(in.U8());
    quick.SetCoolTime(in.U32(), static_cast<int32_t>(in.U32()));
    quick.OnMessage(UiMessageKind::kUpdate, 0, 0);
    quick.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    // Set after the draw, so only the tooltip below sees this value.
    quick.buffEntry = in.U8() & 1;
    // Written past SetLevel, so the tooltip gets any 32-bit level, negative ones included.
    technique->level = static_cast<int32_t>(in.U32());
    technique->techniqueClass = static_cast<int8_t>(in.U8());
    (void)TechniqueTooltipLines(*technique);
    (void)TechniqueTooltipLines(*fromArt);
    (void)SkillTooltipLines(*skill);
    (void)MugongTooltipLines(*art);
    (void)QuickTooltipLines(quick);
    // Clears the process-wide record so that it does not grow from input to input.
    platform::base::ClearRecordedMessageBoxes();
    return 0;
}
