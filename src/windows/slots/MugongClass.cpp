/*
 * Builds the slot objects for martial arts, their techniques and skills from fixed-layout table
 * records, and draws them. Each factory returns a new object even when the record is missing; the
 * miss is logged and the caller must still delete the object. A martial art creates its techniques
 * from the entries inside its own record and owns them until they are released. Filling a
 * technique stores its base values, and SetLevel then adds the per-level steps in place, so a fill
 * has to come before each change of level. Drawing, tooltips and queries all arrive through
 * OnMessage.
 */
#include "windows/slots/MugongClass.h"

#include <bit>
#include <cstdio>
#include <string>

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "ui/BoundedCopy.h"
#include "ui/UiDraw.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/slots/SlotTooltips.h"

namespace {

using uitext::CopyBounded;

// The martial-art record.
constexpr size_t kArtNameOff = 4, kNameLen = 64, kArtLabelOff = 68, kArtSideOff = 69,
                 kArtJobOff = 70, kArtLevelOff = 72, kArtGradeOff = 74, kArtListOff = 75,
                 kArtSlotOff = 76, kArtTextOff = 77, kArtTextLen = 333 - 77,
                 kArtCountOff = 333, kEntriesOff = 336, kEntrySize = 400;
// A technique entry, from its start.
constexpr size_t kEntryNameOff = 4, kEntryLabelOff = 68, kEntrySideOff = 69, kEntryJobOff = 70,
                 kEntryLevelOff = 72, kEntryGradeOff = 74, kEntryAOff = 76, kEntryBOff = 80,
                 kEntryCOff = 82, kEntryDOff = 84, kEntryEOff = 88, kEntryFOff = 92,
                 kEntryGOff = 96, kEntryHOff = 97, kEntryClassOff = 102, kEntryGroupOff = 103,
                 kEntryTextOff = 104, kEntryTextLen = 360 - 104, kEntryIncBOff = 360,
                 kEntryIncAOff = 364, kEntryIncCOff = 368, kEntryKOff = 372, kEntryPOff = 376,
                 kEntryQOff = 380, kEntryLinkedOff = 384;
// The skill record.
constexpr size_t kSkillNameOff = 4, kSkillLabelOff = 68, kSkillSideOff = 69, kSkillJobOff = 70,
                 kSkillGradeOff = 74, kSkillValuesOff = 76, kSkillTextOff = 2708,
                 kSkillTextLen = 2964 - 2708;
// Names and units alternate, each unit lying 256 bytes after its name. The blocks are not evenly
// spaced (660 is followed by 1684), so the offsets are listed instead of computed.
constexpr size_t kSkillNameOffs[kSkillEffects] = {148, 660, 1684, 2196};
constexpr size_t kSkillUnitOffs[kSkillEffects] = {404, 916, 1940, 2452};

// The techniques whose description is a format of their level values.
constexpr int32_t kFormulaTechniques[] = {830102, 830202, 830302, 840102, 840202, 840302};
// The techniques whose class title is asked for without the side prefix.
constexpr int32_t kPlainTitleTechniques[] = {501501, 501502, 501601, 501602, 501603};

template <size_t N>
bool Listed(const int32_t (&ids)[N], int32_t id) {
    for (int32_t v : ids)
        if (v == id)
            return true;
    return false;
}

// The std::string gives the fixed-length field a terminator, which CopyBounded needs when the text
// fills the whole field.
template <size_t N>
std::string TextOf(const DataRecord<N>& r, size_t off, size_t len) {
    return std::string(r.Text(off, len));
}

// Reads the two bytes as a signed number, so 65535 becomes -1.
int16_t I16(const MugongRecord& r, size_t off) {
    return static_cast<int16_t>(r.U16(off));
}

// Id 0 means no martial art and gives null without a search.
const MugongRecord* ArtOf(int32_t id) {
    return id != 0 ? FindMugongRecord(static_cast<uint32_t>(id)) : nullptr;
}

// The entry index of the technique in the martial art, or -1.
int EntryOf(const MugongRecord& art, int32_t id) {
    // Unused entries carry the id 0, so a search for 0 would otherwise match the first empty one.
    if (id == 0)
        return -1;
    // Looks at every entry the record has room for and ignores the record's count byte. With
    // duplicate ids the first entry wins.
    for (int i = 0; i < kMugongRecordTechniques; ++i)
        if (art.I32(kEntriesOff + kEntrySize * static_cast<size_t>(i)) == id)
            return i;
    return -1;
}

void NoMugong(int32_t id) {
    char line[64];
    std::snprintf(line, sizeof line, "Can't Find Mugong : %d", id);
    LogOncePerKey("mugong", id, line);
}

void NoChosic(int32_t id) {
    char line[64];
    std::snprintf(line, sizeof line, "Can't Find Chosic : %d", id);
    LogOncePerKey("chosic", id, line);
}

// Writes the title into the object's text. The side, job and grade must be set before the call;
// the two labels that come back are dropped.
void ClassTitle(SlotObject& o, bool plain) {
    char l1[kFactionLabelSize], l2[kFactionLabelSize];
    IFManager::GetClassTitle(o.requiredSide, o.requiredJob, o.requiredGrade, o.text,
                             kInterBaseTextSize, l1, l2, plain);
}

// Folder "SKILL" and id 12 give "..\datas\interface\SKILL\12.d2s".
void IconPath(char* out, size_t size, const char* folder, int32_t id) {
    std::snprintf(out, size, "..\\datas\\interface\\%s\\%d.d2s", folder, id);
}

}  // namespace

// Switches the window states on for its own drawing and off again at the end, so a caller that
// needs them afterwards must set them again.
void DrawSlotIcon(const SlotObject& o, bool shaded, bool shadeBelow) {
    UiRenderer& ui = UiDraw();
    ui.WindowStates(true);
    int left, top, right, bottom;
    o.Rect(&left, &top, &right, &bottom);
    DrawTexture(left, top, right, bottom, o.icon, 255);
    if (shaded) {
        // Moves the shade one pixel down without changing its size. Techniques and skills ask for
        // this, martial arts do not.
        const int d = shadeBelow ? 1 : 0;
        DrawColorRect(left, top + d, right, bottom + d, kSlotShadeColour);
    }
    ui.WindowStates(false);
}

// Martial art.

MugongClass::MugongClass() : SlotObject(ObjectClassId::kMugong, SlotKind::kMugong, 0) {}

// Deletes the techniques still held. Those handed out by ReleaseTechnique have left a null behind,
// and deleting null does nothing.
MugongClass::~MugongClass() {
    for (ChosicClass*& t : techniques) {
        delete t;
        t = nullptr;
    }
    DeleteOwnedObjects();
}

// Passes ownership to the caller. The slot is emptied so that the destructor cannot delete the
// object a second time. An index out of range, an empty slot or a repeated call gives null.
ChosicClass* MugongClass::ReleaseTechnique(int i) {
    if (i < 0 || i >= kMugongTechniqueSlots)
        return nullptr;
    ChosicClass* t = techniques[i];
    techniques[i] = nullptr;
    return t;
}

// Copies the record's fields into the object. When there is no record it returns false before
// changing anything, so earlier contents stay. It creates no techniques; MugongClassFromId does
// that.
bool MugongClass::Fill(int32_t id) {
    const MugongRecord* r = ArtOf(id);
    if (!r) {
        NoMugong(id);
        return false;
    }
    itemId = r->Id();
    CopyBounded(name, sizeof name, TextOf(*r, kArtNameOff, kNameLen).c_str());
    SetKindLabels(*this, r->U8(kArtLabelOff));
    requiredSide = r->U8(kArtSideOff);
    requiredJob = r->U8(kArtJobOff);
    requiredLevel = I16(*r, kArtLevelOff);
    requiredGrade = r->U8(kArtGradeOff);
    // Has to follow the three required fields above, from which the title is made.
    ClassTitle(*this, false);
    CopyBounded(longText, sizeof longText, TextOf(*r, kArtTextOff, kArtTextLen).c_str());
    char path[128];
    IconPath(path, sizeof path, "MUGONG", id);
    LoadIcon(path);
    SetListId(r->U8(kArtListOff));
    SetSlotIndex(r->U8(kArtSlotOff));
    // The record's count byte may claim up to 255 techniques; only 15 objects are kept.
    techniqueCount = r->U8(kArtCountOff);
    if (techniqueCount > kMugongTechniqueSlots)
        techniqueCount = kMugongTechniqueSlots;
    slotKind = SlotKind::kMugong;
    return true;
}

MugongClass* MugongClass::MugongClassFromId(int32_t id) {
    auto* o = new MugongClass();
    // On a miss the caller still gets an object, with no techniques in it.
    if (!o->Fill(id))
        return o;
    o->available = 1;
    // Cannot be null here, because Fill has just found the same record.
    const MugongRecord* r = ArtOf(id);
    if (IsChosicCode(id))
        return o;
    for (int i = 0; i < o->techniqueCount; ++i) {
        const int32_t techniqueId = r->I32(kEntriesOff + kEntrySize * static_cast<size_t>(i));
        // An empty entry leaves its slot null, so an index into techniques matches the entry's
        // index in the record. Readers must expect gaps.
        if (techniqueId == 0)
            continue;
        ChosicClass* t = ChosicClass::ChosicClassFromMugong(id, techniqueId);
        CopyBounded(t->parentName, sizeof t->parentName, o->name);
        o->techniques[i] = t;
    }
    return o;
}

// Refills the object in place. The technique objects and the available flag are not touched, and
// an unknown id leaves everything as it was.
void MugongClass::ResetMugong(int32_t id) {
    Fill(id);
}

// The icon is shaded when the art is unavailable or has no id. Only the slot kind is answered as a
// query; every other message returns 1.
intptr_t MugongClass::OnMessage(int msg, intptr_t param, intptr_t) {
    if (msg == UiMessageKind::kDraw && param == UiDrawPass::kMain)
        DrawSlotIcon(*this, available == 0 || itemId == 0, false);
    else if (msg == UiMessageKind::kDraw && param == UiDrawPass::kToolTip)
        ShowMugongTooltip(*this);
    else if (msg == SlotQuery::kSlotKind)
        return slotKind;
    return 1;
}

// Technique.

ChosicClass::ChosicClass() : SlotObject(ObjectClassId::kChosic, SlotKind::kChosic, 0) {
    // A technique starts unavailable, and only a successful fill changes that. One whose record
    // was not found is therefore drawn shaded.
    available = 0;
}

ChosicClass::~ChosicClass() {
    DeleteOwnedObjects();
}

// Fills the technique with the base values of one entry. The entry index must already be valid, as
// it is not checked here.
void ChosicClass::FillFromEntry(const MugongRecord& art, size_t entry, bool plainTitle) {
    // Entries lie one after another behind the header: entry 2 starts at 336 + 2 * 400 = 1136.
    const size_t e = kEntriesOff + kEntrySize * entry;
    CopyBounded(parentName, sizeof parentName, TextOf(art, kArtNameOff, kNameLen).c_str());
    const int32_t id = art.I32(e);
    itemId = static_cast<uint32_t>(id);
    CopyBounded(name, sizeof name, TextOf(art, e + kEntryNameOff, kNameLen).c_str());
    SetKindLabels(*this, art.U8(e + kEntryLabelOff));
    requiredSide = art.U8(e + kEntrySideOff);
    requiredJob = art.U8(e + kEntryJobOff);
    requiredLevel = I16(art, e + kEntryLevelOff);
    requiredGrade = art.U8(e + kEntryGradeOff);
    ClassTitle(*this, plainTitle);
    valueA = art.I32(e + kEntryAOff);
    valueB = I16(art, e + kEntryBOff);
    valueC = I16(art, e + kEntryCOff);
    valueD = I16(art, e + kEntryDOff);
    valueE = art.I32(e + kEntryEOff);
    valueF = art.I32(e + kEntryFOff);
    valueG = art.U8(e + kEntryGOff);
    valueH = art.U8(e + kEntryHOff);
    perLevelB = art.I32(e + kEntryIncBOff);
    perLevelA = art.I32(e + kEntryIncAOff);
    perLevelC = art.I32(e + kEntryIncCOff);
    valueK = art.I32(e + kEntryKOff);
    formulaP = art.I32(e + kEntryPOff);
    formulaQ = art.I32(e + kEntryQOff);
    for (int i = 0; i < 4; ++i)
        linked[i] = art.I32(e + kEntryLinkedOff + 4 * static_cast<size_t>(i));
    // The values above are the unraised ones, so the level goes back to 0 until SetLevel is
    // called.
    level = 0;
    CopyBounded(longText, sizeof longText, TextOf(art, e + kEntryTextOff, kEntryTextLen).c_str());
    char path[128];
    IconPath(path, sizeof path, "MUGONG", id);
    LoadIcon(path);
    const int cls = art.U8(e + kEntryClassOff);
    SetListId(static_cast<uint16_t>(cls));
    SetSlotIndex(art.U8(e + kEntryGroupOff));
    techniqueClass = cls == 2 ? 2 : 0;
    available = 1;
    slotKind = SlotKind::kChosic;
    linkIndex = -1;
}

// Searches every martial art for the technique and takes the first match. A technique found this
// way stays available, as the player's own choice is not consulted.
ChosicClass* ChosicClass::ChosicClassFromId(int32_t id) {
    auto* o = new ChosicClass();
    if (id != 0)
        for (const MugongRecord& art : GameData().mugongs) {
            const int entry = EntryOf(art, id);
            if (entry >= 0) {
                o->FillFromEntry(art, static_cast<size_t>(entry), false);
                return o;
            }
        }
    NoChosic(id);
    return o;
}

ChosicClass* ChosicClass::ChosicClassFromMugong(int32_t mugongId, int32_t id) {
    auto* o = new ChosicClass();
    const MugongRecord* art = ArtOf(mugongId);
    if (!art) {
        NoMugong(mugongId);
        return o;
    }
    const int entry = EntryOf(*art, id);
    if (entry < 0) {
        NoChosic(id);
        return o;
    }
    o->FillFromEntry(*art, static_cast<size_t>(entry), Listed(kPlainTitleTechniques, id));
    // Must come after the fill, which sets available to 1 and supplies the slot index used here.
    // The technique counts as available only if it is the one the character has chosen for that
    // index.
    o->available = OwnCharacterInfo().ChosenTechnique(o->SlotIndex()) == id ? 1 : 0;
    return o;
}

// Turns this object into another technique without replacing it. Id 0 and an unknown id leave it
// unchanged.
void ChosicClass::SetChosic(int32_t id) {
    if (id == 0)
        return;
    for (const MugongRecord& art : GameData().mugongs) {
        if (art.Id() == 0)
            continue;
        const int entry = EntryOf(art, id);
        if (entry < 0)
            continue;
        // The labels, the level and the linked techniques stay.
        char labels[2][kFactionLabelSize];
        // Saved first because FillFromEntry writes over the object's fields, including the linked
        // techniques and the level.
        CopyBounded(labels[0], kFactionLabelSize, factionLabel1);
        CopyBounded(labels[1], kFactionLabelSize, factionLabel2);
        int32_t keptLinked[4];
        for (int i = 0; i < 4; ++i)
            keptLinked[i] = linked[i];
        const int32_t keptLevel = level;
        FillFromEntry(art, static_cast<size_t>(entry), false);
        // Only this path scales the two values: an entry holding 3 gives 3000 here but stays 3
        // when the technique comes from one of the factories.
        valueE *= 1000;
        valueF *= 1000;
        CopyBounded(factionLabel1, kFactionLabelSize, labels[0]);
        CopyBounded(factionLabel2, kFactionLabelSize, labels[1]);
        for (int i = 0; i < 4; ++i)
            linked[i] = keptLinked[i];
        // Only the level number comes back. The values are the entry's base ones, and the steps
        // for this level are not added here.
        level = keptLevel;
        return;
    }
    NoChosic(id);
}

// Takes over some of an entry's fields and leaves the id, the icon, the description and the
// per-level steps alone. An index outside the record is ignored, which keeps the reads within its
// entries.
void ChosicClass::CopyEntryValues(const MugongRecord& art, int entry) {
    if (entry < 0 || entry >= kMugongRecordTechniques)
        return;
    const size_t e = kEntriesOff + kEntrySize * static_cast<size_t>(entry);
    CopyBounded(name, sizeof name, TextOf(art, e + kEntryNameOff, kNameLen).c_str());
    requiredLevel = I16(art, e + kEntryLevelOff);
    requiredGrade = art.U8(e + kEntryGradeOff);
    valueA = art.I32(e + kEntryAOff);
    valueB = I16(art, e + kEntryBOff);
    valueC = I16(art, e + kEntryCOff);
    valueE = art.I32(e + kEntryEOff);
    level = art.I32(e + kEntryIncBOff);
}

namespace {
// The level and the per-level steps come from the server and the tables: their sums wrap at 32
// bits as the record's fields do, never overflow.
int32_t Wrap32(int64_t v) {
    // Goes through unsigned so that the upper bits are simply dropped: 2147483647 + 1 becomes
    // -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
}  // namespace

// Raises the base values to the given level. It adds to what is already there, so a second call
// without a refill in between would add the steps twice.
void ChosicClass::SetLevel(int32_t newLevel) {
    level = newLevel;
    // Level 0 is only recorded; the values stay at their base.
    if (newLevel == 0)
        return;
    // Level 1 is the base itself, so the steps count from there. With a base of 10, a step of 3
    // and level 4 the result is 10 + 3 * 3 = 19. Widening to 64 bits first keeps the subtraction
    // from overflowing.
    const int64_t n = int64_t{newLevel} - 1;
    valueB = Wrap32(int64_t{valueB} + int64_t{perLevelB} * n);
    valueA = Wrap32(int64_t{valueA} + int64_t{perLevelA} * n);
    // This value is multiplied by the level rather than stepped: 5 at level 4 gives 20.
    valueK = Wrap32(int64_t{valueK} * newLevel);
    if (Listed(kFormulaTechniques, static_cast<int32_t>(itemId))) {
        // The description is a format of two numbers; anything else in it is shown as text.
        const TraceArg args[] = {TraceArg(Wrap32(n * perLevelC + formulaP)), TraceArg(formulaQ)};
        // A separate buffer is needed because longText is the format being read. Afterwards it
        // holds the finished text, so the format is gone until the next fill.
        char formatted[kInterBaseLongTextSize];
        FormatTraceText(longText, args, 2, formatted, sizeof formatted);
        CopyBounded(longText, sizeof longText, formatted);
    } else {
        valueC = Wrap32(int64_t{valueC} + int64_t{perLevelC} * n);
    }
}

intptr_t ChosicClass::OnMessage(int msg, intptr_t param, intptr_t) {
    switch (msg) {
        case UiMessageKind::kDraw:
            if (param == UiDrawPass::kMain)
                DrawSlotIcon(*this, available == 0 || itemId == 0, true);
            else if (param == UiDrawPass::kToolTip)
                ShowTechniqueTooltip(*this);
            return 1;
        case SlotQuery::kItemId:
            // The id is cut to 32 unsigned bits first, so where intptr_t has 64 bits a high id
            // does not come back negative.
            return static_cast<intptr_t>(static_cast<uint32_t>(itemId));
        case SlotQuery::kAvailable:
            return available;
        case SlotQuery::kSlotKind:
            return slotKind;
        case SlotQuery::kRequiredLevel:
            return requiredLevel;
        case SlotQuery::kValueA:
            return valueA;
        default:
            return 1;
    }
}

// Skill.

SkillClass::SkillClass() : SlotObject(ObjectClassId::kSkill, SlotKind::kSkill, 0) {}

SkillClass::~SkillClass() {
    DeleteOwnedObjects();
}

// Creates the skill with its level already set. The id, slot and level are stored even when no
// record is found; only the texts, effects and icons are then missing.
SkillClass* SkillClass::SkillClassFromId(int32_t id, uint16_t slot, int32_t skillLevel) {
    auto* o = new SkillClass();
    o->itemId = static_cast<uint32_t>(id);
    const SkillRecord* r = id != 0 ? FindSkillRecord(static_cast<uint32_t>(id)) : nullptr;
    if (r) {
        CopyBounded(o->name, sizeof o->name, TextOf(*r, kSkillNameOff, kNameLen).c_str());
        SetKindLabels(*o, r->U8(kSkillLabelOff));
        const int side = r->U8(kSkillSideOff), job = r->U8(kSkillJobOff);
        // 255 in the record becomes -1 for both the side and the job.
        o->requiredSide = side == 255 ? -1 : side;
        o->requiredJob = job == 255 ? -1 : job;
        o->requiredGrade = r->U8(kSkillGradeOff);
        for (int i = 0; i < kSkillEffects; ++i) {
            // Each effect has two doubles, the base and then the increment. Effect 1 has its base
            // at 76 + 16 = 92 and its increment at 100. The bits are read as a double before
            // narrowing to float, since converting the integer would give a different number.
            const size_t at = kSkillValuesOff + 16 * static_cast<size_t>(i);
            o->effectBase[i] = static_cast<float>(std::bit_cast<double>(r->U64(at)));
            o->effectInc[i] = static_cast<float>(std::bit_cast<double>(r->U64(at + 8)));
            CopyBounded(o->effectName[i], kSkillTextSize,
                        TextOf(*r, kSkillNameOffs[i], kSkillTextSize).c_str());
            CopyBounded(o->effectUnit[i], kSkillTextSize,
                        TextOf(*r, kSkillUnitOffs[i], kSkillTextSize).c_str());
        }
        CopyBounded(o->longText, sizeof o->longText,
                    TextOf(*r, kSkillTextOff, kSkillTextLen).c_str());
        char path[128];
        IconPath(path, sizeof path, "SKILL", id);
        o->LoadIcon(path);
        o->LoadMiniIcon(path);
    } else {
        char line[64];
        std::snprintf(line, sizeof line, "Can't Find Skill : %d", id);
        LogOncePerKey("skill", id, line);
    }
    o->SetSlotIndex(slot);
    o->requiredLevel = skillLevel;
    // Availability depends on the id and the level alone, so a learned skill without a record
    // still counts as available.
    o->available = id == 0 || skillLevel == 0 ? 0 : 1;
    return o;
}

intptr_t SkillClass::OnMessage(int msg, intptr_t param, intptr_t) {
    if (msg == UiMessageKind::kDraw) {
        // Sent for every draw message, whichever pass it belongs to, before anything is drawn.
        NotifyHover();
        if (param == UiDrawPass::kMain)
            DrawSlotIcon(*this, available == 0, true);
        else if (param == UiDrawPass::kToolTip)
            ShowSkillTooltip(*this);
    } else if (msg == SlotQuery::kItemId) {
        return static_cast<intptr_t>(static_cast<uint32_t>(itemId));
    }
    return 1;
}
