/*
 * Fills an item object for a slot from its stored record, then keeps its cool-down, time limit,
 * warnings and marks current and draws it. A raw id first loses its variant digit; the record
 * found under the result gives stats and texts, and the icon is chosen from those. Later reports
 * come in through SetOption and SetRemainTime, which rebuild the option-raised stats and the
 * expiry state. UI messages enter at OnMessage, which passes on the update, draw and tooltip work
 * and answers slot queries from the fields. Equipment and HUD facts come through the function
 * links of SlotHudLinks, each tested before use because it may be unset.
 */
#include "windows/slots/ItemClass.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "framework/GameDataTables.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "ui/BoundedCopy.h"
#include "ui/MessageUnit.h"
#include "ui/NoticeChat.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/slots/SlotClock.h"
#include "windows/slots/SlotLinks.h"
#include "world/map/MapNumbers.h"

namespace {

using uitext::CopyBounded;

// Field offsets of the stored item record.
constexpr size_t kNameOff = 8, kNameLen = 64;
constexpr size_t kLabelKindOff = 72, kSideOff = 73, kJobOff = 74, kLevelOff = 76, kGradeOff = 78;
constexpr size_t kByte79Off = 79, kPartOff = 80, kShort82Off = 82, kAttack1Off = 84,
                 kAttack2Off = 86, kDefenceOff = 88, kStat5Off = 90, kStat6Off = 92,
                 kShort94Off = 94, kShort96Off = 96, kValues100Off = 100, kByte116Off = 116,
                 kBytes118Off = 118, kStyleOff = 121, kValue124Off = 124;
// The two description texts: the first runs up to the values at +412, the second to the end.
constexpr size_t kText1Off = 156, kText1Len = 412 - 156, kText2Off = 592, kText2Len = 848 - 592;
constexpr size_t kValue412Off = 412, kRankOff = 416, kTimeKindOff = 420, kKindOff = 424;

// The class-title records as the interface manager's title look-up reads them.
constexpr size_t kTitleLen = 64, kTitleSideOff = 65, kTitleJobOff = 66, kTitleGradeOff = 67;

constexpr int kDescriptionSize = kInterBaseLongTextSize;

// The record reader returns unsigned words; the cast makes stored negatives come out right, so
// 0xFFFF reads as -1.
int16_t I16(const ItemRecord& r, size_t off) {
    return static_cast<int16_t>(r.U16(off));
}

// A record of the table by id; none for id 0 (an empty record carries id 0).
const ItemRecord* RecordOf(int64_t id) {
    // The test must come before the cast: a negative id would turn into a huge unsigned one.
    return id > 0 ? FindItemRecord(static_cast<uint64_t>(id)) : nullptr;
}

// The index is a pointer difference, so the record must lie inside GameData().items itself; a copy
// of a record would give a meaningless number. No record gives -1.
int RecordIndexOf(const ItemRecord* r) {
    const TableVector<ItemRecord>& items = GameData().items;
    return r && !items.empty() ? static_cast<int>(r - items.data()) : -1;
}

// A chat line of the item's name directly followed by a text, in the colour code.
void NameLine(const char* name, uint32_t textNumber, int colour) {
    NoticeLinkSet& links = NoticeLinks();
    if (!links.addMessageUnit)
        return;
    std::string line = std::string(name) + MainTextTable().GetText(textNumber);
    // The unit belongs to this function until addMessageUnit accepts it; only a refused unit is
    // deleted here, so an accepted one must not be touched afterwards.
    auto* unit = new MessageUnit(line.c_str(), colour, 0, 0);
    if (!links.addMessageUnit(unit))
        delete unit;
}

// Takes the buffer size second, unlike FormatTraceText, and treats a null format as an empty text.
void Format(char* out, size_t size, const char* format, std::initializer_list<TraceArg> args) {
    FormatTraceText(format ? format : "", args.begin(), args.size(), out, size);
}

bool Worn(uint64_t serial) {
    return IsEquippedBySerial(serial);
}

// These ids show a gauge text that is always 100%, whereas IsGaugeItem ids compute theirs from two
// option amounts.
bool IsFixedGaugeItem(uint64_t id) {
    return id == 1008000238 || id == 1008000315;
}

}  // namespace

// Splits a raw id into the id the record table knows and a variant mark. For example 1000010005
// gives 1000000005 with variantA, 1000020005 gives the same id with variantB, and 2010000005 gives
// 2000000005 with variantA. Any other digit leaves the id as it came.
DecodedItemId DecodeItemId(int64_t id, bool withMarkRule) {
    DecodedItemId d;
    d.id = id;
    if (id < 0)
        return d;
    // Ids above 2,000,000,001 carry the digit in the ten-millions, the others in the
    // ten-thousands.
    const bool high = id > 2000000001;
    const int64_t unit = high ? 10000000 : 10000;
    // The mark rule looks at three digits, not one, and has to run before the plain digit test,
    // which would leave an 8 in place. 1000080065 has 008 there and ends in 65, so it becomes
    // 1000000065 with variantA; 1000080069 ends outside 65 to 68 and stays unchanged.
    if (withMarkRule && (id % (unit * 1000)) / unit == 8) {
        const int64_t last = id % 100;
        if (last >= 65 && last <= 68) {
            d.id = id - 8 * unit;
            d.variantA = 1;
            return d;
        }
    }
    const int64_t digit = (id % (unit * 10)) / unit;
    if (digit == 1) {
        d.id = id - unit;
        d.variantA = 1;
    } else if (digit == 2) {
        d.id = id - 2 * unit;
        d.variantB = 1;
    }
    return d;
}

// Loads just the two overlays named here; the repair overlay is loaded by ItemClassFromId, so an
// item built by the constructor alone has not had it loaded.
ItemClass::ItemClass() : SlotObject(ObjectClassId::kInterBase, SlotKind::kItem, 0) {
    available = 1;
    timeOverlay = UiShell().LoadInterfaceTexture(kTimeOverlayPath, true);
    ungsinguOverlay = UiShell().LoadInterfaceTexture(kUngsinguOverlayPath, true);
}

ItemClass::~ItemClass() {
    DeleteOwnedObjects();
}

// Makes a new item that the caller receives as a raw pointer. It never returns null for an unknown
// id: such an item keeps the decoded id, gets no icon and shows its index as description.
ItemClass* ItemClass::ItemClassFromId(uint64_t rawId, uint64_t serial, int64_t count,
                                      uint16_t slot) {
    auto* o = new ItemClass();
    o->repairOverlay = UiShell().LoadInterfaceTexture(kRepairOverlayPath, true);
    o->SetListId(0);
    const DecodedItemId d = DecodeItemId(static_cast<int64_t>(rawId), true);
    o->variantA = d.variantA;
    o->variantB = d.variantB;
    const ItemRecord* r = RecordOf(d.id);
    o->slotKind = SlotKind::kItem;
    o->itemId = r ? r->Id() : static_cast<uint64_t>(d.id);
    o->recordIndex = RecordIndexOf(r);
    o->serial = serial;
    o->count = count;
    o->SetSlotIndex(slot);
    // Stage -1 means the expiry warnings are not armed yet; TimeWarnings moves it to 0 once a
    // remaining time is shown.
    o->warnStage = -1;
    if (r) {
        // The record must be copied before the icon is loaded, because LoadItemIcon reads the
        // name, style and attack values and may replace the description just written.
        o->CopyRecord(*r, false);
        o->LoadItemIcon(false);
    } else {
        char line[96];
        std::snprintf(line, sizeof line, "Item Img Load Fail. Index = %" PRId64, d.id);
        LogOncePerKey("item", d.id, line);
        std::snprintf(o->longText, sizeof o->longText, "Index: %" PRId64, d.id);
    }
    // The flag is 0 for kind 8 items with ids below 1000000100 and for ids whose hundred-thousands
    // and millions digits read 80: 1008000095 / 100000 is 10080, which leaves 80. It needs kind,
    // so it has to follow CopyRecord.
    o->tradeFlag = (o->itemId < 1000000100 && o->kind == 8) || (o->itemId / 100000) % 100 == 80
                       ? 0
                       : 1;
    o->UpdateTimeKind();
    o->setRecord = o->FindSetRecord();
    return o;
}

// Serves two callers with different rules: ItemClassFromId passes refill false, ResetItem passes
// true. The flag changes how the labels are picked and how the byte 255 is read; the rest of the
// copy is the same.
void ItemClass::CopyRecord(const ItemRecord& r, bool refill) {
    CopyBounded(name, sizeof name, std::string(r.Text(kNameOff, kNameLen)).c_str());
    const int labelKind = r.U8(kLabelKindOff);
    if (refill) {
        // A refill treats label kinds 0 and 1 alike and sends everything else to the second set.
        // The first fill knows only kinds 1 and 2 and blanks the first two labels otherwise.
        const bool first = labelKind == 0 || labelKind == 1;
        CopyBounded(factionLabel1, kFactionLabelSize, MainTextTable().GetText(first ? 1689 : 1691));
        CopyBounded(factionLabel2, kFactionLabelSize, MainTextTable().GetText(first ? 1690 : 1692));
        CopyBounded(factionLabel3, kFactionLabelSize, MainTextTable().GetText(first ? 1829 : 1830));
    } else if (labelKind == 1 || labelKind == 2) {
        SetKindLabels(*this, labelKind == 1 ? 0 : 1);
    } else {
        factionLabel1[0] = factionLabel2[0] = '\0';
    }
    // The refill reads the "none" byte 255 as -1.
    auto byte = [&](size_t off) {
        const int v = r.U8(off);
        return refill && v == 255 ? -1 : v;
    };
    requiredSide = byte(kSideOff);
    requiredJob = byte(kJobOff);
    requiredLevel = I16(r, kLevelOff);
    requiredGrade = r.U8(kGradeOff);
    // Must follow the side, job and grade reads above. After a refill a side or job of -1 equals
    // no stored byte, so the title text stays empty.
    LookupRequiredTitle(requiredSide, requiredJob, requiredGrade, text, kItemRequiredTitleSize);
    recByte79 = byte(kByte79Off);
    partCode = byte(kPartOff);
    for (int i = 0; i < 4; ++i)
        recValues100[i] = r.U32(kValues100Off + 4 * static_cast<size_t>(i));
    recShort94 = I16(r, kShort94Off);
    attack1 = I16(r, kAttack1Off);
    attack2 = I16(r, kAttack2Off);
    defence = I16(r, kDefenceOff);
    stat5 = I16(r, kStat5Off);
    stat6 = I16(r, kStat6Off);
    // This value comes from an option of kind 200, not from the record, so a newly copied record
    // starts without it.
    option200Value = 0;
    recShort96 = I16(r, kShort96Off);
    for (int i = 0; i < 3; ++i)
        recBytes118[i] = r.U8(kBytes118Off + static_cast<size_t>(i));
    optionStyle = r.U8(kStyleOff);
    recValue124 = r.U32(kValue124Off);
    recShort82 = I16(r, kShort82Off);
    recByte116 = r.U8(kByte116Off);
    const std::string description =
        std::string(r.Text(kText1Off, kText1Len)) + std::string(r.Text(kText2Off, kText2Len));
    CopyBounded(longText, sizeof longText, description.c_str());
    kind = static_cast<int32_t>(r.U32(kKindOff));
    recValue412 = r.U32(kValue412Off);
    requiredRankGrade = static_cast<int32_t>(r.U32(kRankOff));
    // Tests the kind read just above, so that read must stay first. A stored 3 becomes 4 for most
    // kinds but stays 3 for kinds 46, 47 and 48.
    if (kind != 46 && kind != 47 && kind != 48)
        requiredRankGrade += 1;
}

// Picks between the plain picture and the "_PC" one and may replace longText on the way, so it has
// to run after CopyRecord has set the description.
void ItemClass::LoadItemIcon(bool refill) {
    // Styles from 128 up carry a number in the remainder: style 130 puts 2 into the text below.
    const bool premiumStyle = optionStyle >= 128;
    char premiumText[kDescriptionSize] = {};
    if (PremiumServiceFlag)
        BuildPremiumItemText(itemId, premiumText, sizeof premiumText);
    bool premiumIcon = false;
    if (PremiumServiceFlag && premiumStyle) {
        // The style case wins over the id list and always replaces the description. The arguments
        // follow the order the table text expects, attack2 before attack1.
        Format(longText, sizeof longText, MainTextTable().GetText(3318),
               {TraceArg(name), TraceArg(optionStyle - 128), TraceArg(attack2), TraceArg(attack1)});
        premiumIcon = true;
    } else if (PremiumServiceFlag && IsPremiumIconItem(itemId)) {
        if (premiumText[0])
            CopyBounded(longText, sizeof longText, premiumText);
        // The first fill takes the premium icon for the id whatever its text; the refill only
        // with a text.
        premiumIcon = !refill || premiumText[0];
    }
    char path[160];
    std::snprintf(path, sizeof path,
                  premiumIcon ? "..\\datas\\interface\\ITEM\\%" PRIu64 "_PC.d2s"
                              : "..\\datas\\interface\\ITEM\\%" PRIu64 ".d2s",
                  itemId);
    LoadIcon(path);
    // Only a refill loads the mini icon, from the same path as the icon.
    if (refill)
        LoadMiniIcon(path);
}

// Turns an existing object into another item. It decodes without the mark rule, so 1000080065
// keeps its full id here, and it sets variantA to 0 even when the decoder stripped a digit 1.
// Serial, list and slot are cleared too; a caller that needs them must set them afterwards.
void ItemClass::ResetItem(uint64_t rawId, int64_t newCount) {
    const DecodedItemId d = DecodeItemId(static_cast<int64_t>(rawId), false);
    variantB = d.variantB;
    variantA = 0;
    const ItemRecord* r = RecordOf(d.id);
    slotKind = SlotKind::kItem;
    itemId = r ? r->Id() : static_cast<uint64_t>(d.id);
    recordIndex = RecordIndexOf(r);
    serial = 0;
    linkValue = 0;
    SetListId(0);
    SetSlotIndex(0);
    count = newCount;
    // Without a record no new icon is loaded below, so the pictures of the previous item would
    // otherwise stay.
    icon = miniIcon = nullptr;
    if (r) {
        CopyRecord(*r, true);
        LoadItemIcon(true);
    } else {
        char line[96];
        std::snprintf(line, sizeof line, "Item Img Load Fail. Index = %" PRId64, d.id);
        LogOncePerKey("item", d.id, line);
        // CopyRecord did not run in this branch, so the previous item's texts, requirements and
        // stats are cleared by hand.
        name[0] = text[0] = '\0';
        factionLabel1[0] = factionLabel2[0] = factionLabel3[0] = '\0';
        requiredSide = requiredJob = requiredLevel = 0;
        requiredGrade = 0;
        recByte79 = partCode = kind = optionStyle = 0;
        attack1 = attack2 = defence = stat5 = stat6 = 0;
        recValue412 = 0;
        requiredRankGrade = 0;
        std::snprintf(longText, sizeof longText, "Index: %" PRId64, d.id);
    }
    for (ItemOption& o : options)
        o = ItemOption{};
    extraOptionCount = 0;
    enhanceLevel = 0;
    tradeFlag = (itemId < 1000000100 && kind == 8) || (itemId / 100000) % 100 == 80 ? 0 : 1;
    // UpdateTimeKind leaves the field alone when no rule matches, so the old item's kind has to be
    // wiped first.
    timeKind = -1;
    UpdateTimeKind();
    shopPrice = 0;
    priceKind = 0;
    setRecord = FindSetRecord();
}

// Sets the remaining time at once, so a draw before the next Update already shows the full shade.
// Kind 0 gets no shade in OnMessage; Update makes it blink near its end instead.
void ItemClass::SetCoolTime(uint64_t durationMs, int32_t k) {
    coolKind = k;
    coolStart = SlotTickMs();
    coolEnd = coolStart + durationMs;
    coolRemaining = durationMs;
    coolBlink = 1;
}

// A price is taken only while the shop link reports an open shop; otherwise, or with the link
// unset, the old price stays.
void ItemClass::SetShopPrice(uint64_t price, uint32_t k) {
    const SlotHudLinkSet& links = SlotHudLinks();
    if (!links.npcShopOpen || !links.npcShopOpen())
        return;
    shopPrice = price;
    priceKind = k;
}

void ItemClass::SetDurability(int16_t value) {
    if (IsRepairable())
        extraInfo.durability = value;
}

// Switches to the "_r" picture of the given id, for ids 1000000321 to 1000000328 only, and posts a
// chat line, with a second one for a party leader. The object's own itemId is neither checked nor
// changed.
void ItemClass::SetAltIcon(uint64_t id, bool keep) {
    if (id < 1000000321 || id > 1000000328 || keep)
        return;
    char path[128];
    std::snprintf(path, sizeof path, "..\\datas\\interface\\ITEM\\%" PRIu64 "_r.d2s", id);
    LoadIcon(path);
    SystemLine(3132, 9);
    altIconShown = 1;
    const SlotHudLinkSet& links = SlotHudLinks();
    if (links.ownIsPartyLeader && links.ownIsPartyLeader())
        SystemLine(3223, 12);
}

// Shows the "_r" picture only for state 1 with keep false; every other combination for an id in
// range puts the plain picture back without a message.
void ItemClass::SetAltIconEx(uint64_t id, bool keep, int32_t state) {
    if (id < 1000000321 || id > 1000000328)
        return;
    if (!keep && state == 1) {
        SetAltIcon(id, keep);
        return;
    }
    char path[128];
    std::snprintf(path, sizeof path, "..\\datas\\interface\\ITEM\\%" PRIu64 ".d2s", id);
    LoadIcon(path);
    altIconShown = 0;
}

// Returns a pointer into GameData().setItems, taking the first set that lists the item. Id 0 is
// refused so that an empty item cannot match a piece holding 0.
const SetItemRecord* ItemClass::FindSetRecord() const {
    if (itemId == 0)
        return nullptr;
    for (const SetItemRecord& s : GameData().setItems)
        for (const SetItemRecord::Piece& p : s.pieces)
            if (p.itemId == itemId)
                return &s;
    return nullptr;
}

int ItemClass::GetSetIndex() const {
    if (!setRecord)
        return -1;
    const std::vector<SetItemRecord>& sets = GameData().setItems;
    // Compares addresses, not contents, so setRecord has to point into this same table, as
    // FindSetRecord delivers it.
    for (size_t i = 0; i < sets.size(); ++i)
        if (&sets[i] == setRecord)
            return static_cast<int>(i);
    return -1;
}

intptr_t ItemClass::OnMessage(int msg, intptr_t param, intptr_t extra) {
    switch (msg) {
        case UiMessageKind::kDraw:
            if (param == UiDrawPass::kMain) {
                Draw(static_cast<int>(extra));
                // Drawn after Draw so that the shade lies over the icon and its marks.
                if (coolKind != 0 && coolRemaining != 0)
                    DrawCoolShade();
            } else if (param == UiDrawPass::kToolTip) {
                if (ListId() == 130)
                    DrawTooltipList130(static_cast<int>(extra));
                else
                    DrawTooltip(static_cast<int>(extra));
            }
            return 1;
        case UiMessageKind::kUpdate:
            Update();
            return 1;
        case SlotQuery::kSerialAddress:
            // Hands out the address of the member, so the caller can read all 64 bits; it is valid
            // only as long as this object lives.
            return reinterpret_cast<intptr_t>(&serial);
        case SlotQuery::kItemId:
            // The id answer holds the low 32 bits only, and so does the count below.
            return static_cast<intptr_t>(static_cast<uint32_t>(itemId));
        case SlotQuery::kCount:
            return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint64_t>(count)));
        case SlotQuery::kSlotKind:
            return slotKind;
        case SlotQuery::kRequiredLevel:
            return requiredLevel;
        case SlotQuery::kRecordByte79:
            return recByte79;
        case SlotQuery::kRequiredSide:
            return requiredSide;
        case SlotQuery::kPartCode:
            return partCode;
        case SlotQuery::kListId:
            return ListId();
        case SlotQuery::kSlotIndex:
            return SlotIndex();
        case SlotQuery::kFirstRecordValue:
            return static_cast<intptr_t>(recValues100[0]);
        default:
            // An unknown message also answers 1, so a caller sending a query not listed here would
            // read 1 as its value.
            return 1;
    }
}

void ItemClass::Update() {
    const uint64_t now = SlotTickMs();
    if (coolRemaining != 0) {
        // The distance is taken in whichever order is not negative, since unsigned subtraction
        // would wrap. A distance past the end is dropped again a few lines below.
        coolRemaining = coolEnd > now ? coolEnd - now : now - coolEnd;
        // In the last ten seconds the mark runs in 900 ms cycles, 500 on and 400 off: 1300 ms left
        // gives 13 % 9 = 4 and is on, 1400 gives 5 and is off.
        if (coolKind == 0 && coolRemaining < 10000)
            coolBlink = (coolRemaining / 100) % 9 < 5 ? 1 : 0;
        if (coolEnd < now) {
            coolStart = coolEnd = coolRemaining = 0;
            coolBlink = 0;
        }
    }
    // Worked out afresh at each update, so a level gained or an item taken off clears the mark by
    // itself.
    unusableMark = 0;
    if (IsEquippedBySerial(serial) || IsInList123BySerial(serial)) {
        const CharacterInfo& own = OwnCharacterInfo();
        const SlotHudLinkSet& links = SlotHudLinks();
        // A threshold of 0, which an unset link also gives, means no rank demand; the t > 0 test
        // also keeps a negative answer from becoming huge in the unsigned comparison.
        const int32_t t = links.rankGradeThreshold ? links.rankGradeThreshold(requiredRankGrade) : 0;
        if (own.level < requiredLevel || (t > 0 && static_cast<uint32_t>(t) > own.rankPoints))
            unusableMark = 1;
    }
    // Kind 2 items are marked on these maps whether worn or not, which is why this stands outside
    // the block above.
    if (IsMapSet5201() && kind == 2)
        unusableMark = 1;
    TimeWarnings();
    if (workState == 1 && workEnd < SlotAppSeconds())
        workState = 2;
}

// Steps warnStage: -1 unarmed, 0 armed, 1 under-an-hour stage, 2 under three minutes with its line
// still due, 3 done. Stage 2 is entered from SetRemainTime, not from here. The limits test the
// last reported seconds, not the running count of GetRemainSeconds.
void ItemClass::TimeWarnings() {
    if (Worn(serial)) {
        if (warnStage == 0 && remainSeconds >= 180 && remainSeconds < 3600) {
            NameLine(name, 2154, 12);
            warnStage = 1;
        } else if (!ShortTimeWarningPosted && warnStage == 2 && remainSeconds < 180) {
            NameLine(name, 2155, 12);
            warnStage = 3;
            ShortTimeWarningPosted = 1;
            const SlotHudLinkSet& links = SlotHudLinks();
            if (links.addTimedBuffEntry)
                links.addTimedBuffEntry(kExpiryWarningSkill, kExpiryWarningMs);
        }
    } else if (timeKind == 2 && warnStage == -1 && shownRemainSeconds != 0) {
        // Arms an item of time kind 2 while it is not worn, so its first warning can come once it
        // is put on.
        warnStage = 0;
    }
}

// Paints from the bottom up: icon, state overlays, gauge text, mark, shades, progress and count.
// Reordering these steps changes what hides what.
void ItemClass::Draw(int rowOffset) {
    // Leaves before WindowStates(true), because each such call has to be matched by the false call
    // at the end.
    if (itemId == kPlaceholderItemId && ListId() != 135 && ListId() != 143)
        return;
    UiRenderer& ui = UiDraw();
    ui.WindowStates(true);
    int left, top, right, bottom;
    Rect(&left, &top, &right, &bottom, rowOffset);
    DrawTexture(left, top, right, bottom, icon, 255);
    if (timeKind == 1 || timeKind == 2)
        DrawTexture(left, top, right, bottom, timeOverlay, 255);
    if (kind == 33)
        DrawTexture(left, top, right, bottom, timeOverlay, 255);
    if (GetDurability() == 0 && IsRepairable())
        DrawTexture(left, top, right, bottom, repairOverlay, 255);
    if (IsGaugeItem(itemId) || IsFixedGaugeItem(itemId)) {
        if (ungsinguFlag == 1)
            DrawTexture(left, top, right, bottom, ungsinguOverlay, 255);
        char percent[24];
        if (IsGaugeItem(itemId)) {
            // For gauge items SetOption stores the raw codes as amounts, the current value in slot
            // 0 and the maximum in slot 1: 30 of 120 prints 25%. A maximum of 0 prints 0% instead
            // of dividing by it.
            const int32_t max = options[1].amount;
            const int value =
                max > 0 ? static_cast<int>(static_cast<double>(options[0].amount) / max * 100) : 0;
            std::snprintf(percent, sizeof percent, "%d%%", value);
        } else {
            std::snprintf(percent, sizeof percent, "100%%");
        }
        DrawUiText(percent, -1, left, top, right, bottom,
                   UiTextFormat::kCenter | UiTextFormat::kVCenter, kGaugeTextColour);
    }
    if (markOverlay)
        DrawTexture(left, top, right, bottom, markOverlay, 255);
    // These five marks share one shade drawn once, so several together look no darker than one;
    // the two shades below can still come on top.
    if (inUseMark || variantA || unusableMark || extraMark || pouchMark)
        DrawColorRect(left, top + 1, right, bottom + 1, kSlotShadeColour);
    if (expiredShade)
        DrawColorRect(left, top + 1, right, bottom + 1, kExpiredShadeColour);
    if (variantB)
        DrawColorRect(left, top + 1, right, bottom + 1, kVariantBShadeColour);
    if (workState == 1) {
        const int w = right - left;
        const double now = SlotAppSeconds();
        const double span = static_cast<double>(workEnd) - workStart;
        // Grows from 0 to the full width over the work time: width 32, start 100, end 110 and now
        // 105 give 32 - 32 * 5 / 10 = 16. An empty span counts as full, and the clamps catch times
        // outside the span.
        double f = span > 0 ? w - w * (workEnd - now) / span : w;
        if (f > w)
            f = w;
        if (f < 0)
            f = 0;
        const int fill = static_cast<int>(f);
        // Forward work covers the slot from the left as it goes on; reverse work starts covered
        // and is uncovered from the left.
        if (!workReverse)
            DrawColorRect(left, top + 1, left + fill, bottom + 1, kWorkShadeColour);
        else
            DrawColorRect(left + fill, top + 1, right, bottom + 1, kWorkShadeColour);
    } else if ((workState == 2 && !workReverse) || (workState == 0 && workReverse)) {
        // Finished forward work and reverse work not yet begun are the two fully covered states.
        DrawColorRect(left, top + 1, right, bottom + 1, kWorkShadeColour);
    }
    const uint16_t list = ListId();
    if ((list == 7 || (list >= 152 && list <= 155) || showsCount) && count >= 0) {
        char number[16];
        std::snprintf(number, sizeof number, "%d",
                      static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(count))));
        constexpr uint32_t kRight = 0x2;
        DrawUiText(number, -1, left, bottom - kUiTextHeight, right, bottom, kRight,
                   list == 7 ? kCountTextColour : kServiceCountTextColour);
    }
    ui.WindowStates(false);
}

void ItemClass::DrawCoolShade() {
    UiRenderer& ui = UiDraw();
    ui.WindowStates(true);
    const int left = ScreenX(), top = ScreenY();
    // Subtracts the smaller from the larger, as the times are unsigned; a span of 0 then gives a
    // part of 0 rather than a division by it.
    const uint64_t span = coolEnd > coolStart ? coolEnd - coolStart : coolStart - coolEnd;
    const double part = span ? static_cast<double>(coolRemaining) / static_cast<double>(span) : 0;
    // The right edge travels a fixed 32 pixels: with 2500 of 10000 ms left it moves back by 0.75 *
    // 32 = 24, so a slot 32 wide keeps 8 shaded.
    const int right = left + width - static_cast<int>((1.0 - part) * 32);
    DrawColorRect(left, top + 1, right, top + 1 + height, kSlotShadeColour);
    ui.WindowStates(false);
}

// Options and time limits.

void ItemClass::SetOption(const int32_t (&codes)[kItemOptionSlots], const ItemExtraInfo* extra) {
    // Every stat the options raise is taken from the record again first, so that the options
    // of a repeated report are counted once.
    const ItemRecord* r = itemId ? FindItemRecord(itemId) : nullptr;
    attack1 = r ? I16(*r, kAttack1Off) : 0;
    attack2 = r ? I16(*r, kAttack2Off) : 0;
    defence = r ? I16(*r, kDefenceOff) : 0;
    stat5 = r ? I16(*r, kStat5Off) : 0;
    stat6 = r ? I16(*r, kStat6Off) : 0;
    extraOptionCount = 0;
    enhanceLevel = 0;
    option200Value = 0;
    // The record's style decides how every code is read, so CopyRecord must have run before
    // options are set.
    const bool split = optionStyle != 0;
    for (int i = 0; i < kItemOptionSlots; ++i) {
        ItemOption& o = options[i];
        if (codes[i] == 0) {
            o = ItemOption{};
            continue;
        }
        if (split)
            DecodeItemOption(o, codes[i]);
        else
            DecodeItemOptionDigits(o, codes[i]);
        // An option with amount 0 stays stored but counts neither as an extra option nor towards
        // the stats.
        if (o.amount == 0)
            continue;
        // Slot 0 holds the enhancement; the other slots count as extra options, except on part 20
        // items with a style.
        if (i == 0)
            enhanceLevel = o.amount;
        else if (!(split && partCode == 20))
            ++extraOptionCount;
        // Slot 0 weighs more than the others: kind 1 with amount 5 adds 30 to both attacks there
        // but 5 elsewhere, and kind 2 adds 15 to the defence instead of 5.
        switch (o.kind) {
            case 1:
                attack1 += i == 0 ? 6 * o.amount : o.amount;
                attack2 += i == 0 ? 6 * o.amount : o.amount;
                break;
            case 2:
                defence += i == 0 ? 3 * o.amount : o.amount;
                break;
            case 5:
                stat5 += o.amount;
                break;
            case 6:
                stat6 += o.amount;
                break;
            case 200:
                if (split)
                    option200Value = o.amount;
                break;
            default:
                break;  // kinds 16 and 17 count in the bonus sums; others are shown only
        }
    }
    if (extra) {
        extraInfo = *extra;
        // The tooltip knows name-prefix kinds 1 and 2 only; negative times name no limit.
        if (extraInfo.prefixKind < 0 || extraInfo.prefixKind > 2 || extra->startTime < 0 ||
            extra->endTime < 0) {
            char line[96];
            std::snprintf(line, sizeof line, "Item extra record out of range. Index = %" PRIu64,
                          itemId);
            LogOncePerKey("extra", static_cast<int64_t>(itemId), line);
            // Only the prefix needs replacing; negative times are kept but fail the test for
            // positive times below.
            if (extraInfo.prefixKind < 0 || extraInfo.prefixKind > 2)
                extraInfo.prefixKind = 0;
        }
        if (extra->startTime > 0 && extra->endTime > 0) {
            // A start later than the end stands for an expired item.
            if (extra->startTime > extra->endTime) {
                // The chat line goes out only on the change to expired, so a repeated report stays
                // silent.
                if (!expired) {
                    // SystemLine takes a text number, so the finished sentence is written into a
                    // scratch entry of the table and posted by that entry's number.
                    char* scratch = MainTextTable().GetText(MsgTable::kScratchText2);
                    Format(scratch, MsgTable::kTextSize, MainTextTable().GetText(2123),
                           {TraceArg(name)});
                    SystemLine(static_cast<int>(MsgTable::kScratchText2), 9);
                }
                expired = 1;
                expiredShade = 1;
            } else {
                expired = 0;
                expiredShade = 0;
            }
            const time_t end = extra->endTime;
            std::tm local{};
            localtime_r(&end, &local);
            expiryTime = extra->endTime;
            // The C library counts years from 1900 and months from 0, so 125 and 0 become 2025 and
            // 1.
            expiryDate[0] = static_cast<int16_t>(local.tm_year + 1900);
            expiryDate[1] = static_cast<int16_t>(local.tm_mon + 1);
            expiryDate[2] = static_cast<int16_t>(local.tm_mday);
            expiryDate[3] = static_cast<int16_t>(local.tm_hour);
            expiryDate[4] = static_cast<int16_t>(local.tm_min);
            // Has to be set before the fifth code is handled, because SetRemainTime ignores items
            // whose time kind is neither 1 nor 2.
            timeKind = 1;
        }
    } else {
        extraInfo = ItemExtraInfo{};
    }
    // The fifth code carries the remaining seconds of a time-limited item; 0 reports none and
    // leaves the expiry the record above decided.
    if (partCode != 9 && codes[4] != 0)
        SetRemainTime(static_cast<uint32_t>(codes[4]));
    // Gauge codes are plain numbers, so the decoded form of the first two slots is replaced by the
    // raw values that Draw turns into a percentage.
    if (IsGaugeItem(itemId) || IsFixedGaugeItem(itemId)) {
        options[0] = ItemOption{};
        options[1] = ItemOption{};
        options[0].amount = codes[0];
        options[1].amount = codes[1];
    }
    // A null answer leaves the present mark overlay as it is; it does not remove it.
    const SlotHudLinkSet& links = SlotHudLinks();
    if (links.itemMark)
        if (rozu::cTexture* mark = links.itemMark(itemId, codes[0]))
            SetMarkOverlay(mark);
    // Runs last even though SetRemainTime may have done it already, because gauge items have had
    // two options replaced since then.
    RecomputeOptionBonusSums();
}

// Swaps the extra record only, null clearing it; expiry, date and time kind are not derived from
// it here as they are in SetOption.
void ItemClass::SetTimeLimit(const ItemExtraInfo* extra) {
    extraInfo = extra ? *extra : ItemExtraInfo{};
}

void ItemClass::GetOptionValues(int32_t (&out)[kItemOptionSlots]) const {
    for (int i = 0; i < kItemOptionSlots; ++i)
        out[i] = EncodeOptionRecord(options[i]);
}

// Takes a reported remaining time, where kExpiredRemainSeconds means run out. Items of other time
// kinds ignore it.
void ItemClass::SetRemainTime(uint32_t seconds) {
    if (timeKind != 1 && timeKind != 2)
        return;
    if (seconds == kExpiredRemainSeconds) {
        expired = 1;
        expiredShade = 1;
        const SlotHudLinkSet& links = SlotHudLinks();
        // Takes away the entry that TimeWarnings added under the same skill number.
        if (links.removeBuffEntries)
            links.removeBuffEntries(static_cast<uint64_t>(kExpiryWarningSkill));
    } else {
        hasRemain = 1;
        remainSeconds = seconds;
        // Belongs to remainSeconds: GetRemainSeconds counts down from this tick, so the two must
        // be set together.
        remainTick = SlotTickMs();
        expired = 0;
        expiredShade = 0;
    }
    RecomputeOptionBonusSums();
    if (timeKind == 2 && Worn(serial)) {
        if (seconds == kExpiredRemainSeconds) {
            warnStage = 3;
            if (expiryNoticePending) {
                NameLine(name, 2156, 12);
                expiryNoticePending = 0;
            }
        } else {
            // Places the warning stage by the new time: 179 gives 2, 180 and 3599 give 1, 3600
            // gives 0. A renewed item can thus go back to an earlier stage.
            warnStage = remainSeconds < 180 ? 2 : remainSeconds < 3600 ? 1 : 0;
        }
    }
}

uint32_t ItemClass::GetRemainSeconds() const {
    if (timeKind != 1 && timeKind != 2)
        return 0;
    if (remainSeconds == 0 || remainSeconds == kExpiredRemainSeconds)
        return 0;
    const uint64_t now = SlotTickMs();
    // Only whole seconds count: 100 reported and 2500 ms gone leaves 98. The comparison keeps a
    // tick earlier than the report from wrapping around.
    const uint64_t passed = now > remainTick ? (now - remainTick) / 1000 : 0;
    // Once the time has run out without a new report it stays at 0.
    return passed >= remainSeconds ? 0 : static_cast<uint32_t>(remainSeconds - passed);
}

void ItemClass::UpdateTimeKind() {
    const ItemRecord* r = itemId ? FindItemRecord(itemId) : nullptr;
    if (!r)
        return;
    // The millions digit of the id can set the kind without the record: 1001000005 gives 1 and
    // 1002000005 gives 2. Otherwise record values 4 and 5 give 1 and 2, and 1 to 3 become 3 to 5.
    const uint64_t m = (itemId / 1000000) % 10;
    const uint32_t t = r->U32(kTimeKindOff);
    if (m == 1 || t == 4)
        timeKind = 1;
    else if (m == 2 || t == 5)
        timeKind = 2;
    else if (t >= 1 && t <= 3)
        timeKind = static_cast<int32_t>(t) + 2;
}

// Free look-ups.

bool IsEquippedBySerial(uint64_t serial, int* slot) {
    // Serial 0 stands for no server-side item: never worn.
    if (serial == 0)
        return false;
    const SlotHudLinkSet& links = SlotHudLinks();
    int found = -1;
    const bool worn = links.equippedBySerial && links.equippedBySerial(serial, &found) != nullptr;
    // The caller's slot is written only for a worn item, so it keeps its old value otherwise.
    if (worn && slot)
        *slot = found;
    return worn;
}

bool IsInList123BySerial(uint64_t serial) {
    const SlotHudLinkSet& links = SlotHudLinks();
    return serial != 0 && links.inList123BySerial && links.inList123BySerial(serial);
}

// Passes the serial on without the test for 0 that IsEquippedBySerial makes; null means not found
// or no link set.
ItemClass* FindEquippedBySerial(uint64_t serial) {
    const SlotHudLinkSet& links = SlotHudLinks();
    int slot = -1;
    return links.equippedBySerial ? links.equippedBySerial(serial, &slot) : nullptr;
}

int CountItemsById(uint64_t itemId, bool bag, bool equipment) {
    const SlotHudLinkSet& links = SlotHudLinks();
    return links.countItemsById ? links.countItemsById(itemId, bag, equipment) : 0;
}

// Governs both the "_PC" picture and the text of BuildPremiumItemText, so an id added here also
// needs that picture file.
bool IsPremiumIconItem(uint64_t id) {
    static constexpr uint64_t kIds[] = {
        1008000095, 1008000096, 1008000097, 1008000172, 1008000222, 1008000239,
        1008000321, 1008000322, 1008000323, 1008000324, 1008000351, 1008000352,
        1008000354, 1008000355, 1008000358, 1008000359, 1008000362, 1008000363};
    for (uint64_t k : kIds)
        if (k == id)
            return true;
    return false;
}

void BuildPremiumItemText(uint64_t itemId, char* out, int size) {
    if (size <= 0)
        return;
    // Ended here first, so a caller can test the first character to learn whether a text was
    // built.
    out[0] = '\0';
    if (!IsPremiumIconItem(itemId))
        return;
    const ItemRecord* r = FindItemRecord(itemId);
    const std::string recordName = r ? std::string(r->Text(kNameOff, kNameLen)) : std::string();
    Format(out, static_cast<size_t>(size), MainTextTable().GetText(2076),
           {TraceArg(recordName.c_str())});
}

bool IsGaugeItem(uint64_t id) {
    return id == 1008000237 || (id >= 1008000261 && id <= 1008000300);
}

// Writes the title for a side, job and grade, or an empty text when nothing fits. Job 0 accepts
// any job. With a side, the first record of that side supplies its title after a space.
void LookupRequiredTitle(int side, int job, int grade, char* out, int size) {
    if (size <= 0)
        return;
    out[0] = '\0';
    for (const ClassTitleRecord& r : GameData().classTitles) {
        if (r.U8(kTitleGradeOff) != grade || (job != 0 && r.U8(kTitleJobOff) != job))
            continue;
        const std::string title(r.Text(0, kTitleLen));
        if (side != 0) {
            if (r.U8(kTitleSideOff) != side)
                continue;
            std::snprintf(out, static_cast<size_t>(size), " %s", title.c_str());
            return;
        }
        // Side 0: the first candidate decides.
        if (grade == 1)
            std::snprintf(out, static_cast<size_t>(size), " %s", title.c_str());
        else if (grade >= 6)
            Format(out, static_cast<size_t>(size), MainTextTable().GetText(4194),
                   {TraceArg(grade - 5)});
        else if (grade >= 2)
            Format(out, static_cast<size_t>(size), MainTextTable().GetText(4193),
                   {TraceArg(grade)});
        // With side 0 one matching record ends the search. Grade 1 took its title; grade 3 used
        // text 4193 with 3, grade 7 text 4194 with 2; a grade below 1 leaves the text empty.
        return;
    }
}
