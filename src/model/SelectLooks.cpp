/*
 * Turns a block of equipment entries and a costume view into the parts, textures and effects of a
 * model instance. DressSelectLooks picks the costume id and tries the costume table, then the
 * soccer textures, then a part number worked out from the id's digits; with no usable costume the
 * armour is dressed instead. The steps share one part description through the context and
 * overwrite its slot, number and variant as they go, so the order of calls matters and the costume
 * paths put the caller's variant back at the end.
 */
#include "model/SelectLooks.h"

#include <cstdio>
#include <cstring>

#include "model/BinContainer.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "model/EffectFilePath.h"
#include "model/ItemIds.h"

namespace {

// An equipment entry is 88 bytes, with its id at byte 8 and a 16-bit word at 16. The highest entry
// read is 13, so the block must hold at least 13 * 88 + 16 = 1160 bytes.
constexpr int kEntrySize = 88;
constexpr int kLookEffectAt = 160;
constexpr int kLookEffectSize = 64;
constexpr int kLookCoversHeadAt = 224;
constexpr int64_t kCostumeTableStep = 20000;

int64_t EntryId(const uint8_t* block, int entry) {
    int64_t v;
    // Copied bytewise because the block is a plain byte pointer with no promised alignment; entry
    // 11's id lies at 11 * 88 + 8 = 976.
    std::memcpy(&v, block + entry * kEntrySize + 8, 8);
    return v;
}
bool EntryPresent(const uint8_t* block, int entry) {
    const uint8_t* p = block + entry * kEntrySize + 16;
    // Presence hangs on this word alone, whatever the id says.
    return (p[0] | p[1] << 8) != 0;
}

int32_t RecordI32(const modelfiles::PartRecord& r, int at) {
    int32_t v;
    std::memcpy(&v, r.data() + at, 4);
    return v;
}

bool ReadLook(const PartTableEntry* e, ItemLookRecord* out) {
    if (!e)
        return false;
    const modelfiles::PartRecord& r = e->record;
    out->itemNumber = RecordI32(r, 0);
    out->slot0 = RecordI32(r, 8);
    out->slot1 = RecordI32(r, 12);
    out->slot2 = RecordI32(r, 16);
    out->slot5 = RecordI32(r, 20);
    // One byte longer than the field, so a text filling all 64 bytes still ends in a zero.
    char name[kLookEffectSize + 1] = {};
    std::memcpy(name, r.data() + kLookEffectAt, kLookEffectSize);
    out->effectFile = name;
    out->coversHead = r[kLookCoversHeadAt] != 0;
    return true;
}

void EmptySlot(ModelInstance* inst, int slot) {
    if (!inst)
        return;
    // Gives back this instance's use of the cached mesh without going below zero; the mesh itself
    // is not deleted here.
    if (ModelPartMesh* p = inst->parts[slot]; p && p->useCount > 0)
        --p->useCount;
    inst->parts[slot] = nullptr;
    inst->textures[slot] = nullptr;
}

bool InRange(int64_t v, int64_t lo, int64_t hi) {
    return v >= lo && v <= hi;
}

// The ten-digit text of the id's low 32 bits with leading zeros.
std::string TenDigits(int64_t id) {
    char t[16];
    // A 32-bit value has at most ten digits (4294967295), so the text is exactly ten characters
    // long and callers may index 0 to 9 freely.
    std::snprintf(t, sizeof t, "%010u", static_cast<unsigned>(static_cast<uint64_t>(id)));
    return t;
}

// Widens 5-bit channels by multiplying by 8, so full white 0x7FFF becomes 0xFFF8F8F8. The top bit
// of the input is ignored and alpha is full.
uint32_t Argb1555(uint16_t c) {
    const uint32_t r = (c >> 10) & 31, g = (c >> 5) & 31, b = c & 31;
    return 0xFF000000u | r * 8 << 16 | g * 8 << 8 | b * 8;
}

}  // namespace

void DressModelPartWithTexture(ModelInstance* inst, ModelPartDesc& desc, const char* textureName) {
    D3DModel* m = ModelManager();
    if (!m || !inst || !textureName)
        return;
    // The part goes in before its texture, both in the slot the description names. Names longer
    // than 79 characters are cut.
    m->SetPart(inst, desc, desc.partSlot);
    char name[80];
    std::snprintf(name, sizeof name, "%s", textureName);
    m->LoadPartTexture(inst, desc.partSlot, name, sizeof name);
}

bool DressModelPartItem(ModelInstance* inst, ModelPartDesc& desc, int slot, int number,
                        const void* /*lookEntry*/, bool shareClassTexture) {
    // Zero means the look has no part for this slot: the slot keeps what it wears and the
    // description is untouched. Otherwise the description keeps the new number and slot after the
    // call.
    if (number == 0)
        return false;
    desc.number = number;
    desc.partSlot = slot;
    DressModelPart(inst, desc, shareClassTexture);
    return true;
}

int64_t NormaliseItemId(int64_t id) {
    return NormalizePartItemId(id);
}

// Looks in the manager's first part table; out is written only on a hit, and a missing manager
// counts as a miss.
bool FindCostumeLook(int64_t id, ItemLookRecord* out) {
    D3DModel* m = ModelManager();
    return m && ReadLook(m->FindPartA(id), out);
}

bool FindArmourLook(int64_t id, ItemLookRecord* out) {
    D3DModel* m = ModelManager();
    return m && ReadLook(m->FindPartB(id), out);
}

// The costume table comes first, then the built-in id ranges. A row found under the id itself but
// without an effect text goes straight to the ranges; the id plus 20000 is tried only when the id
// has no row, as 16900430 would try 16920430.
std::string CreateCostumeEffect(int64_t id, bool headOption) {
    ItemLookRecord look;
    if (FindCostumeLook(id, &look)) {
        if (!look.effectFile.empty())
            return EffectFilePath(look.effectFile);
    } else if (FindCostumeLook(id + kCostumeTableStep, &look) && !look.effectFile.empty()) {
        return EffectFilePath(look.effectFile);
    }
    if (static_cast<uint64_t>(id) >> 32)
        return {};
    struct Row {
        int64_t lo, hi;
        const char* file;
        bool hiddenByHead;
    };
    static const Row kRows[] = {
        {16900312, 16900312, "angelwing.fxm", false}, {26900296, 26900296, "angelwing.fxm", false},
        {16900320, 16900320, "batwing.fxm", false},   {26900304, 26900304, "batwing.fxm", false},
        {16900323, 16900323, "beewing_g.fxm", false}, {26900307, 26900307, "beewing_g.fxm", false},
        {16900328, 16900328, "bubble.fxm", true},     {16900345, 16900345, "bubble.fxm", true},
        {26900313, 26900313, "bubble.fxm", true},     {26900333, 26900333, "bubble.fxm", true},
        {16900341, 16900341, "beewing_y.fxm", false}, {26900326, 26900326, "beewing_y.fxm", false},
        {16900342, 16900342, "beewing_t.fxm", false}, {26900327, 26900327, "beewing_t.fxm", false},
        {16900361, 16900361, "16900361.fxm", false},  {16900397, 16900398, "16900361.fxm", false},
        {16900364, 16900364, "16900364_1.fxm", false},
        {16900405, 16900406, "16900364_1.fxm", false},
        {16900475, 16900476, "16900364_1.fxm", false},
        {26900345, 26900345, "26900345.fxm", false},  {26900360, 26900361, "26900345.fxm", false},
        {26900350, 26900351, "26900350_1.fxm", false},
        {26900365, 26900366, "26900350_1.fxm", false},
        {26900384, 26900385, "26900350_1.fxm", false},
        {16900430, 16900432, "vampire.fxm", false},   {16920430, 16920432, "vampire.fxm", false},
        {26900410, 26900412, "vampire.fxm", false},   {26920410, 26920412, "vampire.fxm", false},
        {16900506, 16900508, "valentine.fxm", false}, {26900486, 26900488, "valentine.fxm", false},
        {16900510, 16900510, "phoenix.fxm", false},   {16900546, 16900546, "phoenix.fxm", false},
        {26900490, 26900490, "phoenix.fxm", false},   {26900536, 26900536, "phoenix.fxm", false},
        {16900593, 16900598, "00605.fxm", false},     {26900583, 26900588, "00605.fxm", false},
    };
    for (const Row& r : kRows)
        if (InRange(id, r.lo, r.hi)) {
            // A matching row flagged this way gives no effect at all while the head option is on.
            if (r.hiddenByHead && headOption)
                return {};
            return std::string("..\\datas\\FX\\") + r.file;
        }
    return {};
}

// The fixed ranges win over the table. Otherwise the row of the number decides, or the row 20000
// higher if the first is missing; with neither, the head stays uncovered.
bool CostumeCoversHead(int64_t number) {
    static const int64_t kRanges[][2] = {
        {16900012, 16900016}, {16900282, 16900282}, {16900296, 16900297}, {16900530, 16900532},
        {16900556, 16900556}, {26900013, 26900013}, {26900265, 26900265}, {26900281, 26900282},
        {26900520, 26900522}, {26900546, 26900546}};
    for (const auto& r : kRanges)
        if (InRange(number, r[0], r[1]))
            return true;
    ItemLookRecord look;
    if (FindCostumeLook(number, &look) || FindCostumeLook(number + kCostumeTableStep, &look))
        return look.coversHead;
    return false;
}

int CostumeNumberFromDigits(int64_t id, bool* guild) {
    const std::string t = TenDigits(id);
    // The last three of the ten digits: 16900361 reads as 0016900361 and gives 361, which the next
    // test turns into part number 372.
    const int n = std::atoi(t.c_str() + 7);
    if (guild)
        *guild = false;
    if (t[3] == '6' && t[4] == '9')
        return n + 11;
    if (InRange(id, 900001, 900008))
        return 5;
    if (InRange(id, 900102, 900104)) {
        if (guild)
            *guild = true;
        // Ids 900102 to 900104 become 100 to 102.
        return n - 2;
    }
    // Two successive numbers share a part: 9 and 10 give 6, 11 and 12 give 7. Endings 0 to 5 come
    // out below 5, which DressSelectLooks takes as no costume part.
    return (n - 9) / 2 + 6;
}

std::string SoccerCostumeTexture(int64_t id, char kindLetter, bool* goalkeeper) {
    const bool soccer = InRange(id, 16900061, 16900083) || InRange(id, 26900052, 26900074);
    if (!soccer)
        return {};
    const bool keeper = InRange(id, 16900061, 16900063) || InRange(id, 26900052, 26900054);
    // Written only for soccer ids, so the caller sets its flag beforehand.
    if (goalkeeper)
        *goalkeeper = keeper;
    const std::string t = TenDigits(id);
    const int n = std::atoi(t.c_str() + 7);
    // Both id families are brought to a count from 0: 0 to 2 are the keepers, numbered 1 to 3, and
    // 3 to 22 the others, numbered 1 to 20. So 16900064 gives 64 - 61 = 3 and file number 0001.
    const int m = t[2] == '1' ? n - 61 : n - 52;
    char name[32];
    if (keeper)
        std::snprintf(name, sizeof name, "Soccergk%c%04d.d2s", kindLetter, m + 1);
    else
        std::snprintf(name, sizeof name, "Soccer%c%04d.d2s", kindLetter, m - 2);
    return name;
}

// Reads the armour's slot, variant and number from the id's decimal digits, then lets a row of the
// second part table replace that part with its own. ctx.desc must be set. For example 15301204,
// padded to ten places, is a set piece of category 3, so slot 2, with variant 1 and number 204 + 1
// = 205.
void ApplyArmourLook(SelectLookContext& ctx, int64_t id) {
    char t[24];
    std::snprintf(t, sizeof t, "%10lld", static_cast<long long>(id));
    if (std::strlen(t) != 10)
        return;  // ids of more than ten digits carry no look
    // Short ids are padded with spaces, which count as 0 here.
    auto digit = [&](int i) { return t[i] >= '0' && t[i] <= '9' ? t[i] - '0' : 0; };
    const int category = digit(4);
    int variant = digit(5) * 10 + digit(6);
    // Variant 3 stands for whichever side the context carries.
    if (variant == 3)
        variant = ctx.side;
    const int number = digit(7) * 100 + digit(8) * 10 + digit(9) + 1;
    const bool set = t[3] == '5';
    int slot;
    switch (category) {
        case 3: slot = 2; break;
        case 5: slot = 3; break;
        case 8: slot = 4; break;
        // Other categories leave before the description is changed.
        default: return;
    }
    ModelPartDesc& d = *ctx.desc;
    d.partSlot = slot;
    d.number = number;
    d.variant = variant;
    d.set = set ? 1 : 0;
    ItemLookRecord look;
    // The table is searched by the normalised id, while the digits above come from the id as
    // given. Without a row the part from the digits is worn.
    if (!FindArmourLook(NormaliseItemId(id), &look)) {
        DressModelPart(ctx.inst, d, false);
        return;
    }
    // A head numbered 100 or more, with the head option on, keeps slots 0 and 1 from being
    // replaced by the armour's look.
    if (!(ctx.headNumber >= 100 && ctx.headOption)) {
        DressModelPartItem(ctx.inst, d, 1, look.slot1, nullptr, false);
        DressModelPartItem(ctx.inst, d, 0, look.slot0, nullptr, false);
    }
    DressModelPartItem(ctx.inst, d, 2, look.slot2, nullptr, false);
    d.variant = variant;
}

namespace {

void DressWithoutCostume(SelectLookContext& ctx, const uint8_t* equipment, bool effects) {
    // Entry ids paired with the numbers their effects are listed under; entry 4 goes under 3.
    // Entries 1 and 2 can both be listed, though only one of them is dressed below.
    const int entries[4] = {0, 4, 1, 2};
    const int numbers[4] = {0, 3, 1, 2};
    for (int i = 0; effects && i < 4; ++i) {
        const int64_t id = EntryId(equipment, entries[i]);
        if (id > 0)
            ctx.itemEffects.push_back({id, numbers[i]});
    }
    if (EntryPresent(equipment, 0))
        ApplyArmourLook(ctx, EntryId(equipment, 0));
    // Entry 1 hides entry 2. Where looks fill the same slot, the later call wins, so entry 4 has
    // the last word.
    if (EntryPresent(equipment, 1))
        ApplyArmourLook(ctx, EntryId(equipment, 1));
    else if (EntryPresent(equipment, 2))
        ApplyArmourLook(ctx, EntryId(equipment, 2));
    if (EntryPresent(equipment, 4))
        ApplyArmourLook(ctx, EntryId(equipment, 4));
    // Drops the overlay state a guild costume may have left on the instance and the description.
    if (ctx.inst)
        ctx.inst->skinMode = 0;
    ctx.desc->guild = 0;
}

}  // namespace

void DressSelectLooks(SelectLookContext& ctx, const uint8_t* equipment) {
    if (!ctx.desc || !equipment)
        return;
    ModelPartDesc& d = *ctx.desc;
    int64_t costume = 0;
    if (ctx.costumeView == 1)
        costume = EntryId(equipment, 11);
    else if (ctx.costumeView == 2)
        costume = EntryId(equipment, 13);
    // Decided by entry 11 even when the view shows the costume of entry 13.
    const bool share = EntryId(equipment, 11) != 0;
    if (costume <= 0) {
        DressWithoutCostume(ctx, equipment, true);
        return;
    }

    ctx.costumeEffect = CreateCostumeEffect(costume, ctx.headOption);
    // Kept because costume parts are dressed with variant 0; the costume paths below restore it.
    const int variant = d.variant;
    d.partSlot = 2;
    d.variant = 0;
    ItemLookRecord look;
    // Only the exact id is tried here, unlike the effect lookup, which also tries 20000 higher.
    if (FindCostumeLook(costume, &look)) {
        const bool covers = CostumeCoversHead(look.itemNumber);
        // A head-covering slot 6 exists only where the character code fills it; the previews
        // have slots 0..5, so there is nothing to empty for a costume with a head part.
        EmptySlot(ctx.inst, 3);
        EmptySlot(ctx.inst, 4);
        // A chosen head from 140 to 245 stays on, unless the costume covers the head.
        if (!(ctx.headOption && ctx.headNumber >= 140 && ctx.headNumber <= 245 && !covers)) {
            DressModelPartItem(ctx.inst, d, 1, look.slot1, &look, share);
            DressModelPartItem(ctx.inst, d, 0, look.slot0, &look, share);
        }
        DressModelPartItem(ctx.inst, d, 2, look.slot2, &look, share);
        DressModelPartItem(ctx.inst, d, 5, look.slot5, &look, share);
        d.variant = variant;
        return;
    }

    bool guild = false;
    const int number = CostumeNumberFromDigits(costume, &guild);
    // Only ever raised here; clearing is left to the overlay branch and DressWithoutCostume.
    if (guild)
        d.guild = 1;
    bool keeper = false;
    const std::string soccer =
        SoccerCostumeTexture(costume, BodyKindLetter(d.bodyKind), &keeper);
    if (!soccer.empty()) {
        // The soccer costumes share two meshes, one for keepers and one for the rest, and differ
        // by texture.
        d.number = keeper ? 72 : 73;
        d.partSlot = 2;
        DressModelPartWithTexture(ctx.inst, d, soccer.c_str());
        EmptySlot(ctx.inst, 3);
        EmptySlot(ctx.inst, 4);
        d.variant = variant;
        return;
    }
    d.number = number;
    // Number 30, as from 16900019 (19 + 11), also brings its own parts for slots 1 and 5. It must
    // be tested before the general case, which dresses slot 2 alone.
    if (number == 30) {
        d.partSlot = 2;
        DressModelPart(ctx.inst, d, false);
        EmptySlot(ctx.inst, 3);  // and slot 6 where the character code has one
        EmptySlot(ctx.inst, 4);
        DressModelPartItem(ctx.inst, d, 1, 30, nullptr, false);
        DressModelPartItem(ctx.inst, d, 5, 30, nullptr, false);
        d.variant = variant;
        return;
    }
    if (number >= 5) {
        d.partSlot = 2;
        DressModelPart(ctx.inst, d, share);
        EmptySlot(ctx.inst, 3);
        EmptySlot(ctx.inst, 4);
        d.variant = variant;
        // In view 2 an overlay number of 0 switches the overlay and the guild flag off; another
        // number selects the overlay texture and sets both. The colour is stored either way.
        if (ctx.costumeView == 2 && ctx.inst) {
            if (ctx.overlayNumber == 0) {
                ctx.inst->skinMode = 0;
                d.guild = 0;
            } else {
                ctx.inst->skinTextureNumber = ctx.overlayNumber;
                ctx.inst->skinMode = 1;
                d.guild = 1;
            }
            ctx.inst->skinColour = Argb1555(ctx.overlayColour);
        }
        return;
    }
    // A computed number below 5 is no costume part: the armour shows, the costume effect stays.
    d.variant = variant;
    // Passing false keeps the armour's item effects off the list, since the costume's effect is
    // already chosen.
    DressWithoutCostume(ctx, equipment, false);
}
