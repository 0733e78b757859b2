// The HUD's buff icons: skill buffs of the own character (4234), item buffs with a duration or
// an end date (323), timed stat effects with their own icon set (142), the buff lists of other
// characters and NPCs (4233, 4235..4237) and the two entries the HUD makes on request (the
// exclusive item-buff group of message 135 and the timed skill entry of the item code).
#include "windows/hud/HudBuffs.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "net/CharParser.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/UiServices.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"

namespace {

using namespace packet_fields;

namespace Op {
constexpr uint16_t kStatEffect = 142;
constexpr uint16_t kItemBuff = 323;
constexpr uint16_t kNpcBuff = 4233;
constexpr uint16_t kSkillBuff = 4234;
constexpr uint16_t kObjectBuff = 4235;
constexpr uint16_t kNpcBuffLists = 4236;
constexpr uint16_t kCharBuffLists = 4237;
}  // namespace Op

// The smallest packet (header included) of each message.
namespace MinSize {
// Each size is the 6-byte header plus the payload up to the last field read. The skill buff's last
// field is four bytes at offset 40, hence 44; the item buff's is one byte at offset 16, hence 17.
// A handler that reads further must raise its size here.
constexpr int kStatEffect = 6 + 24;
constexpr int kItemBuff = 6 + 17;
constexpr int kNpcBuff = 6 + 8;
constexpr int kSkillBuff = 6 + 44;
constexpr int kObjectBuff = 6 + 12;
constexpr int kCount = 6 + 4;
}  // namespace MinSize

// An NPC record is a 4-byte object id and 19 buff ids of 4 bytes: 4 + 19 * 4 = 80.
constexpr int kNpcRecord = 80, kNpcRecordBuffs = 19;
// After the 4-byte object id there are 48 bytes, room for twelve ids. kPendingDebuffCount drives
// the loop over them and must not exceed twelve, or reads would leave the record.
constexpr int kCharRecord = 52;
constexpr int kNpcClass = 46, kPlayerClass = 49;
constexpr int kFirstNpcObject = 10000;
constexpr int kSkillTableRecords = 1024;
constexpr const char* kBuffFrameImage = "..\\datas\\interface\\SKILL\\Buff_Round.D2S";
// A skill buff's timer is a plain countdown: its shade shows what is left. (The expiry kind
// would blink the icon for its whole life and never shade it.)
constexpr int32_t kSkillBuffCoolKind = 1;
constexpr uint32_t kExclusiveGroup[4] = {999000046, 999000047, 999000048, 999000049};

// The stat effects' names by kind.
constexpr int kStatNames[16] = {0,   328, 329, 304,  305,  306,  307,  308,
                                312, 316, 310, 2976, 2977, 2978, 309,  2979};

// The stack count as tooltip text, such as "3" followed by message 3546. Flag 2 or a count of 0
// gives an empty string, so the tooltips can append the result without a test.
std::string StackText(uint16_t flag, uint32_t count) {
    if (flag == 2 || count == 0)
        return {};
    char t[64];
    safe_sprintf(t, sizeof t, "%d%s", static_cast<int>(count), MainText(3546));
    return t;
}

// The text goes through "%s" and is not used as the format itself, because a percent sign in a
// description would otherwise be read as a conversion.
void SetTooltip(QuickClass& q, const char* text) {
    safe_sprintf(q.longText, sizeof q.longText, "%s", text);
}

// The slot of the first icon whose id is one of two.
int FindEither(ListCtrl& g, uint64_t a, uint64_t b) {
    for (int i = 0; i < g.slotCount; ++i)
        if (g.objects[i] && (g.objects[i]->itemId == a || g.objects[i]->itemId == b))
            return i;
    return -1;
}

int FirstFree(ListCtrl& g) {
    for (int i = 0; i < g.slotCount; ++i)
        if (!g.objects[i])
            return i;
    return -1;
}

// Packets name objects by id alone; the class check keeps an id that now belongs to another kind
// of object from being treated as the wanted one.
OBJECT* ObjectOfClass(int32_t id, int classId) {
    OBJECT* o = FindObjectById(id);
    return o && o->classId == classId ? o : nullptr;
}

// The skill table's description of the id; null when the table does not hold it (only
// records inside the table are read).
const SkillRecord* SkillInTable(int32_t id) {
    // The scan stops at the smaller of the loaded size and 1024 records.
    const auto& skills = GameData().skills;
    const size_t n = std::min<size_t>(skills.size(), kSkillTableRecords);
    for (size_t i = 0; i < n; ++i)
        if (skills[i].Id() == static_cast<uint32_t>(id))
            return &skills[i];
    return nullptr;
}

}  // namespace


using namespace hudbuffs;

// Kinds outside 1 to 15 give 0, which also keeps the array index in range. OnStatEffect takes 0 as
// "keep the current name".
int InterMAIN::GetStatEffectName(int kind) {
    return kind >= 1 && kind <= 15 ? kStatNames[kind] : 0;
}

// Routes a packet by the opcode at bytes 2 and 3, which the caller must have received. True means
// the opcode belongs here, not that the packet was usable: the buff handlers below silently drop
// one that is too short.
bool InterMAIN::OnBuffPacket(const uint8_t* packet, int length) {
    switch (U16(packet, 2)) {
        case Op::kSkillBuff:
            OnSkillBuff(packet, length);
            return true;
        case Op::kItemBuff:
            OnItemBuff(packet, length);
            return true;
        case Op::kStatEffect:
            OnStatEffect(packet, length);
            return true;
        case Op::kObjectBuff:
            OnObjectBuff(packet, length);
            return true;
        case Op::kNpcBuffLists:
            OnNpcBuffLists(packet, length);
            return true;
        case Op::kCharBuffLists:
            OnCharBuffLists(packet, length);
            return true;
        case Op::kNpcBuff:
            OnNpcBuff(packet, length);
            return true;
        case 135:
            OnItemBuffState(packet, length);
            return true;
        case 138:
            OnSkillBuffState(packet, length);
            return true;
        case 225:
            // Both readers get the same packet, one after the other.
            OnSpecialUseResult(packet, length);
            OnTransformResult(packet, length);
            return true;
        default:
            return false;
    }
}

// Adds, refreshes or removes one skill icon. Target 2 goes to the debuff list and the icons over
// the character, target 1 to the buff grid, and other targets are ignored.
void InterMAIN::OnSkillBuff(const uint8_t* packet, int length) {
    if (length < MinSize::kSkillBuff)
        return;
    const uint8_t* p = packet + 6;
    const int32_t id = S32(p, 0);
    const int32_t frame = S32(p, 4);
    const bool on = U32(p, 8) != 0;
    const uint64_t remaining = U64(p, 12);
    const uint32_t target = U32(p, 20);
    const uint16_t flag = U16(p, 24);
    const int32_t amount = S32(p, 28);
    const uint32_t amountKind = U32(p, 32);
    const std::string stack = StackText(flag, U32(p, 40));
    const HudBuffLinkSet& links = HudBuffLinks();
    if (target == 2) {
        // The own debuffs: the HUD's debuff list and the icons over the player character.
        auto* list = dynamic_cast<ListCtrl*>(m_pDebuffList);
        LocalPlayerLink* lp = LocalPlayer();
        OBJECT* own = lp ? lp->PlayerObject() : nullptr;
        if (on) {
            // An id already in the list gets no second icon. The list owns the icon only once a
            // slot has taken it, so a refused one is deleted here.
            if (list && !list->FindById(id)) {
                QuickClass* q = SkillIcon(id);
                if (!list->AddToFirstFreeSlot(q))
                    delete q;
            }
        } else if (list) {
            list->RemoveSlotById(id);
        }
        // Runs whether or not the HUD list exists or had room, so the character's own icons still
        // follow the server.
        if (own && links.characterDebuffIcon)
            links.characterDebuffIcon(own, id, on);
        return;
    }
    if (target != 1)
        return;
    ListCtrl* g = Grid();
    if (!g)
        return;
    if (!on) {
        g->RemoveSlotById(id);
        // Integer division makes this match the ids 440 to 449.
        if (id / 10 == 44 && links.clearOwnLinkedEffect)
            links.clearOwnLinkedEffect();
        return;
    }
    auto* q = dynamic_cast<QuickClass*>(g->FindById(id));
    // An id already in the grid keeps its icon and slot; only the tooltip and the timer are
    // renewed.
    const bool fresh = q == nullptr;
    char tip[kInterBaseLongTextSize];
    if (fresh) {
        q = SkillIcon(id);
        if (frame < 12)
            q->overlay = UiShell().LoadInterfaceTexture(kBuffFrameImage, true);
        if (amountKind == 0)
            safe_sprintf(tip, sizeof tip, "%s %s", q->longText, stack.c_str());
        else if (amountKind == 1 || amountKind == 2)
            safe_sprintf(tip, sizeof tip, "%s %d%s %s", q->longText, amount, MainText(327),
                          stack.c_str());
        else
            tip[0] = '\0';
        // The tip is composed in its own buffer because longText is a source of the text as well
        // as its destination.
        SetTooltip(*q, tip);
    } else if (const SkillRecord* r = SkillInTable(id)) {
        // A skill the table does not hold keeps the tooltip it has.
        const std::string description(r->Description());
        if (amountKind == 0) {
            safe_sprintf(tip, sizeof tip, "%s %s", description.c_str(), stack.c_str());
            SetTooltip(*q, tip);
        } else if (amountKind == 1 || amountKind == 2) {
            safe_sprintf(tip, sizeof tip, "%s %d%%%s %s", description.c_str(), amount,
                          MainText(327), stack.c_str());
            SetTooltip(*q, tip);
        }
    }
    // A remaining time of 0 means no countdown. The timer fields are cleared explicitly because a
    // refreshed icon may still carry the countdown of an earlier packet.
    if (remaining != 0) {
        q->buffEntry = 1;
        q->SetCoolTime(remaining, kSkillBuffCoolKind);
    } else {
        q->buffEntry = 0;
        q->coolKind = QuickCoolKind::kNone;
        q->coolStart = q->coolEnd = q->coolRemaining = 0;
    }
    // Only a new icon needs a slot. A refreshed one already belongs to the grid and must not be
    // added or deleted here.
    if (fresh && !g->AddToFirstFreeSlot(q)) {
        delete q;
        return;
    }
    // A scripted run waits for the icon before its picture of the buff panel.
    static InputLogKind shown("skill buff shown");
    if (fresh)
        LogInputLine(shown, "skill buff shown : %d", static_cast<int>(id));
}

// Adds or removes an item buff. The on byte must be exactly 1 to add; any other value removes
// every icon with the id.
void InterMAIN::OnItemBuff(const uint8_t* packet, int length) {
    if (length < MinSize::kItemBuff)
        return;
    const uint8_t* p = packet + 6;
    const uint64_t id = U64(p, 0);
    const uint16_t timeKind = U16(p, 10);
    const uint32_t value = U32(p, 12);
    const uint8_t on = p[16];
    DebugOutputPrintf("UNIFIED_BUFF %" PRId64 " %d ", static_cast<int64_t>(id), on);
    ListCtrl* g = Grid();
    if (!g)
        return;
    if (on != 1) {
        // The index does not advance after a removal, so the same slot is looked at again in case
        // another icon has moved into it.
        for (int i = 0; i < g->slotCount;)
            if (g->objects[i] && g->objects[i]->itemId == id)
                g->RemoveSlot(i);
            else
                ++i;
        return;
    }
    // A repeated "on" changes nothing: the existing icon keeps its timer and tooltip.
    for (int i = 0; i < g->slotCount; ++i)
        if (g->objects[i] && g->objects[i]->itemId == id)
            return;
    QuickClass* q = ItemIcon(id);
    char date[128] = {};
    if (timeKind == 0) {
        // The value is in seconds and the timer takes milliseconds. The product is formed in 64
        // bits because it would overflow 32 bits from 4,294,968 seconds on.
        q->SetCoolTime(uint64_t{value} * 1000u, QuickCoolKind::kBuff);
        q->buffEntry = 1;
    } else if (timeKind == 1) {
        // The end date is packed in decimal pairs as YYMMDDhhmm. 2412311830 gives year 24 + 2000 =
        // 2024, month 12, day 31, hour 18 and minute 30.
        const uint32_t year = value / 100000000u + 2000u, month = value / 1000000u % 100u;
        const uint32_t day = value / 10000u % 100u, hour = value / 100u % 100u;
        const uint32_t minute = value % 100u;
        char clock[128];
        const TraceArg args[] = {TraceArg(hour), TraceArg(minute)};
        FormatTraceText(MainText(1702), args, 2, clock, sizeof clock);
        safe_sprintf(date, sizeof date, "%u/%u/%u %s", year, month, day, clock);
        // The timer gets a fixed long span, not the time left until the date; the date itself is
        // shown in the tooltip.
        q->SetCoolTime(2000000000u, QuickCoolKind::kBuff);
    }
    char tip[kInterBaseLongTextSize];
    // Without an end date the first part is empty and the tip begins with the separator.
    safe_sprintf(tip, sizeof tip, "%s ^ %s", date, q->longText);
    SetTooltip(*q, tip);
    if (!g->AddToFirstFreeSlot(q))
        delete q;
}

// Handles one timed stat effect: mode 1 starts it, mode 0 ends it. The affected character's id is
// the packet's first two bytes. Only the own character gets a grid icon; for others the handler
// touches effects and marks on their objects.
void InterMAIN::OnStatEffect(const uint8_t* packet, int length) {
    if (length < MinSize::kStatEffect)
        return;
    const int header = U16(packet, 0);
    const uint8_t* p = packet + 6;
    const int32_t kind = S32(p, 0);
    const uint32_t mode = U32(p, 4);
    const uint64_t duration = U64(p, 8);
    const int32_t amount = S32(p, 16);
    const uint32_t unit = U32(p, 20);
    const HudBuffLinkSet& links = HudBuffLinks();
    if (kind == 18 || kind == 19)
        return;
    if (kind == 17) {
        SystemLine(2982);
        return;
    }
    if (mode == 0 && kind == 15) {
        m_nStatEffectName = 2979;
        // This precedes the own-character test below, so the linked effect is also cleared on
        // other characters. The object may have left the list, hence the null check.
        if (OBJECT* o = ObjectOfClass(header, kPlayerClass); o && links.clearLinkedEffect)
            links.clearLinkedEffect(o);
    } else if (mode == 0 && kind == 16) {
        m_nStatEffectName = 2983;
        m_bMoveLock = 0;
    }
    const bool own = header == OwnCharacterId();
    if (!own && kind != 15 && kind != 16 && kind != 20)
        return;
    ListCtrl* g = Grid();
    if (!g)
        return;
    // Each kind has two icon ids, one per sign: kind 5 uses 5001 for a gain and 5002 for a loss.
    // Removal looks for both, since at most one is meant to be in the grid.
    const uint64_t plus = static_cast<uint64_t>(kind) * 1000u + 1u, minus = plus + 1u;
    // A kind without a name leaves the member as it was, so the branches for such kinds set it or
    // use their own text.
    if (const int name = GetStatEffectName(kind); name != 0)
        m_nStatEffectName = name;
    if (mode == 0) {
        if (own) {
            if (const int at = FindEither(*g, plus, minus); at >= 0)
                g->RemoveSlot(at);
        }
        // Kind 20 has no entry in the name table, so its name is set here, before the closing line
        // below reads it.
        if (kind == 20) {
            if (own)
                m_nStatEffectName = 2987;
            if (OBJECT* o = ObjectOfClass(header, kPlayerClass); o && links.effect20Mark)
                links.effect20Mark(o, false);
        }
        if (own)
            ScratchLineName(2724, MainText(m_nStatEffectName));
        return;
    }
    if (mode != 1)
        return;
    // Other characters stop here: kind 20 sets their mark and nothing enters the own grid.
    if (!own) {
        if (kind == 20)
            if (OBJECT* o = ObjectOfClass(header, kPlayerClass); o && links.effect20Mark)
                links.effect20Mark(o, true);
        return;
    }
    // The newest effect of a kind replaces the older one, whatever its sign.
    if (const int at = FindEither(*g, plus, minus); at >= 0)
        g->RemoveSlot(at);
    else if (FirstFree(*g) < 0)
        return;
    const uint64_t id = amount >= 0 ? plus : minus;
    auto* q = new QuickClass(0);
    char path[128];
    // The picture is named after the icon id, so kind 5 with amount -3 loads 5002.D2S.
    safe_sprintf(path, sizeof path, "..\\datas\\interface\\ITEM\\Random\\%d.D2S",
                  static_cast<int>(id));
    q->LoadIcon(path);
    q->itemId = id;
    q->SetCoolTime(duration, QuickCoolKind::kBuff);
    char tip[kInterBaseLongTextSize];
    // The grid was checked for room before the icon was made, so a full grid returns without
    // setting the move lock.
    if (kind == 16) {
        SetTooltip(*q, MainText(2983));
        m_bMoveLock = 1;
        if (links.sendMoveInPlace)
            links.sendMoveInPlace();
    } else if (kind == 15) {
        SetTooltip(*q, MainText(2979));
    } else if (kind == 20) {
        SetTooltip(*q, MainText(2987));
    } else {
        const char* suffix = MainText(amount > 0 ? 327 : 326);
        // In 64 bits: the server's amount may be the least 32-bit value.
        const long long shown = amount < 0 ? -static_cast<long long>(amount) : amount;
        // Unit 1 shows the amount as a plain number, unit 2 as a percentage; any other unit leaves
        // the tooltip empty.
        if (unit == 1)
            safe_sprintf(tip, sizeof tip, "%s %lld  %s", MainText(m_nStatEffectName), shown,
                         suffix);
        else if (unit == 2)
            safe_sprintf(tip, sizeof tip, "%s %lld%%  %s", MainText(m_nStatEffectName), shown,
                         suffix);
        else
            tip[0] = '\0';
        SetTooltip(*q, tip);
    }
    q->buffEntry = 1;
    if (!g->AddToFirstFreeSlot(q))
        delete q;
}

namespace {

// One (object, buff) pair of the buff lists: NPCs and player characters take the icon; an
// absent character's buffs wait in the parser's pending table. Returns false when the rest of
// the message is to be dropped.
enum class Pending { kNone, kFirst, kAt };

// An id of 0 is an unused place in a list and is skipped. The object's class then decides who
// takes the icon, and only an object missing from the list reaches the pending table. True lets
// the caller go on with its next pair, even when this one had no effect.
bool ApplyObjectBuff(int32_t object, int32_t buff, bool on, bool players, Pending pending,
                     int position) {
    if (buff == 0)
        return true;
    const HudBuffLinkSet& links = HudBuffLinks();
    OBJECT* o = FindObjectById(object);
    if (o && o->classId == kNpcClass) {
        if (links.npcDebuffIcon)
            links.npcDebuffIcon(o, buff, on);
        return true;
    }
    // The NPC messages pass false here, so an id that is not an NPC changes neither a character
    // nor the pending table.
    if (!players)
        return true;
    if (o && o->classId == kPlayerClass) {
        if (links.characterDebuffIcon)
            links.characterDebuffIcon(o, buff, on);
        return true;
    }
    if (o)
        return true;
    PendingDebuffEntry* entry = TheCharParser().PendingDebuff(object);
    if (!entry) {
        // An absent id of the character range past the table ends a list message.
        return !(pending == Pending::kAt && object >= kPlayerRecordCount &&
                 object < kFirstNpcObject);
    }
    // A single buff message overwrites the first place and records on or off. A list message
    // writes each id at its own position and always marks the entry as on.
    if (pending == Pending::kFirst) {
        entry->mode = on ? 1 : 0;
        entry->ids[0] = buff;
    } else if (pending == Pending::kAt && position >= 0 && position < kPendingDebuffCount) {
        entry->mode = 1;
        entry->ids[position] = buff;
    }
    return true;
}

}  // namespace

void InterMAIN::OnObjectBuff(const uint8_t* packet, int length) {
    if (length < MinSize::kObjectBuff)
        return;
    const uint8_t* p = packet + 6;
    // The buff id comes first and the object id second in this message, the reverse of OnNpcBuff.
    ApplyObjectBuff(S32(p, 4), S32(p, 0), U32(p, 8) != 0, true, Pending::kFirst, 0);
}

void InterMAIN::OnNpcBuff(const uint8_t* packet, int length) {
    if (length < MinSize::kNpcBuff)
        return;
    const uint8_t* p = packet + 6;
    // This message carries no on flag; its buffs are only ever switched on.
    ApplyObjectBuff(S32(p, 0), S32(p, 4), true, false, Pending::kNone, 0);
}

void InterMAIN::OnNpcBuffLists(const uint8_t* packet, int length) {
    if (length < MinSize::kCount)
        return;
    const uint8_t* p = packet + 6;
    const uint32_t count = U32(p, 0);
    // The records the payload holds, whatever the count claims.
    const uint32_t fit = static_cast<uint32_t>((length - MinSize::kCount) / kNpcRecord);
    // With 170 bytes, (170 - 10) / 80 leaves two records, so a count of 5 still handles only two.
    for (uint32_t r = 0; r < std::min(count, fit); ++r) {
        const uint8_t* rec = p + 4 + kNpcRecord * r;
        // The last id is read at 4 + 4 * 18 = 76 and ends exactly at the record's 80 bytes.
        for (int k = 0; k < kNpcRecordBuffs; ++k)
            ApplyObjectBuff(S32(rec, 0), S32(rec, 4 + 4 * k), true, false, Pending::kNone, k);
    }
}

void InterMAIN::OnCharBuffLists(const uint8_t* packet, int length) {
    if (length < MinSize::kCount)
        return;
    const uint8_t* p = packet + 6;
    const uint32_t count = U32(p, 0);
    const uint32_t fit = static_cast<uint32_t>((length - MinSize::kCount) / kCharRecord);
    for (uint32_t r = 0; r < std::min(count, fit); ++r) {
        const uint8_t* rec = p + 4 + kCharRecord * r;
        // A false result abandons the whole message, including the records after this one.
        for (int k = 0; k < kPendingDebuffCount; ++k)
            if (!ApplyObjectBuff(S32(rec, 0), S32(rec, 4 + 4 * k), true, true, Pending::kAt, k))
                return;
    }
}

// Shows one item buff of a group whose members replace each other. The length excludes the header,
// and 24 covers the 8-byte duration at offset 16. False means that the id is outside the group,
// the buff is off, or there is no grid.
bool InterMAIN::SetExclusiveItemBuff(const uint8_t* payload, int length) {
    if (length < 24)
        return false;
    const uint64_t id = U64(payload, 0);
    if (std::find(std::begin(kExclusiveGroup), std::end(kExclusiveGroup), id) ==
        std::end(kExclusiveGroup))
        return false;
    // All members are removed before the on flag is read, so switching one off clears the group
    // and switching one on cannot leave two.
    ListCtrl* g = Grid();
    if (g)
        for (uint32_t member : kExclusiveGroup)
            g->RemoveSlotById(static_cast<int32_t>(member));
    if (U32(payload, 12) == 0 || !g)
        return false;
    QuickClass* q = ItemIcon(id);
    q->SetCoolTime(U64(payload, 16), QuickCoolKind::kBuff);
    if (!g->InsertFront(q))
        delete q;
    return true;
}

void InterMAIN::SetTimedBuff(int32_t skill, uint32_t durationMs) {
    ListCtrl* g = Grid();
    if (!g)
        return;
    int i = 0;
    // The scan ends at the first empty slot or at slotCount, and that index is where the new icon
    // goes. An icon with id 99 met on the way only has its time renewed.
    for (; i < g->slotCount && g->objects[i]; ++i)
        if (g->objects[i]->itemId == 99) {
            if (auto* q = dynamic_cast<QuickClass*>(g->objects[i]))
                q->SetCoolTime(durationMs, QuickCoolKind::kExpiry);
            return;
        }
    QuickClass* q = SkillIcon(skill);
    q->SetCoolTime(durationMs, QuickCoolKind::kExpiry);
    q->buffEntry = 1;
    // The grid takes ownership only when the insertion succeeds.
    if (!g->InsertSlot(q, i))
        delete q;
}
