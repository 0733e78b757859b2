// The own buff states: message 135 names a buff by its item, skill or technique id, message
// 138 by a small buff kind. Both become icons of the HUD's buff list whose timer is the
// remaining time; a few items also post lines or change the own character's look.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/DataContract.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ScriptState.h"
#include "net/PacketFields.h"
#include "windows/hud/HudBuffs.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/hud/QuickSlots.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"

namespace {

using namespace packet_fields;
using namespace hudbuffs;

// The smallest payloads: the common fields, and the state values of id 201.
constexpr int kItemStatePayload = 24, kValueStatePayload = 46;
constexpr int kSkillStatePayload = 24;
// Ten thousand million milliseconds, about 115 days, given to icons whose message has no usable
// time. It does not fit in 32 bits, so timer values must stay 64-bit.
constexpr uint64_t kLongTimer = 10000000000ULL;
constexpr int kStateValues = 10;
// The longest text a type 2 tooltip row can yield. The buffer is one larger for the terminator.
constexpr size_t kTypeTwoMax = 259;

bool In(uint64_t id, std::initializer_list<uint64_t> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
bool Between(uint64_t id, uint64_t lo, uint64_t hi) {
    return id >= lo && id <= hi;
}

// The index stays where it is after a removal, so an entry that moves into the freed slot is
// tested too. If the slot is merely left empty, the next pass steps over it.
void RemoveAll(ListCtrl& g, uint64_t id) {
    for (int i = 0; i < g.slotCount;)
        if (g.objects[i] && g.objects[i]->itemId == id)
            g.RemoveSlot(i);
        else
            ++i;
}

void RemoveFirst(ListCtrl& g, uint64_t id) {
    for (int i = 0; i < g.slotCount; ++i)
        if (g.objects[i] && g.objects[i]->itemId == id) {
            g.RemoveSlot(i);
            return;
        }
}

// The slot is a search result: negative means none, and a valid one may be empty or hold another
// id, so the id is compared before removing.
void RemoveSlotIfHolds(ListCtrl& g, int slot, uint64_t id) {
    if (slot >= 0 && g.objects[slot] && g.objects[slot]->itemId == id)
        g.RemoveSlot(slot);
}

// Takes ownership of the icon. When no slot is free the icon is deleted, so callers must finish
// filling it first and not use it afterwards.
void Add(ListCtrl& g, QuickClass* q) {
    if (!g.AddToFirstFreeSlot(q))
        delete q;
}

// The time is in milliseconds. Callers whose message counts in larger units multiply by 1000
// before calling.
void Timer(QuickClass& q, uint64_t ms) {
    q.SetCoolTime(ms, QuickCoolKind::kNone);
    q.buffEntry = 1;
}

// A tooltip used as a format with one number: only a conversion that takes it is applied.
void FormatTooltip(QuickClass& q, int32_t value) {
    // The tooltip is both the format and the destination, so the result is built in a separate
    // buffer first. The whole buffer is copied back, so longText must be at least that large.
    char out[kInterBaseLongTextSize];
    const TraceArg args[] = {TraceArg(value)};
    FormatTraceText(q.longText, args, 1, out, sizeof out);
    std::memcpy(q.longText, out, sizeof out);
}

// The name is copied into the string before the temporary item is deleted.
std::string ItemName(uint64_t id) {
    ItemClass* item = ItemClass::ItemClassFromId(id, 0, 1, 0);
    std::string name = item->name;
    delete item;
    return name;
}

void NotifyStatus() {
    if (const auto& f = HudBuffLinks().refreshStatusWindow)
        f();
}

bool IsWeaponLook(uint64_t id) {
    return In(id, {1008000240, 1008000241, 1008000242, 1008000244, 1008000247, 1008000250,
                   1008000251, 1008000304, 1008000305, 1008000306, 1008000307, 1008000309,
                   1008000325, 1008000326, 1008000331, 1008000332, 1008000333, 1008000334,
                   1008000887, 1008000888, 1008000889, 1008000890, 1008000892, 1008000894,
                   1008000895, 1008000896, 1008000897, 1008000898});
}
bool WeaponGroupA(uint64_t id) {
    return In(id, {1008000304, 1008000305, 1008000306, 1008000307, 1008000309, 1008000333,
                   1008000334});
}

void WeaponLook(uint64_t id, bool on, uint64_t t) {
    const bool a = WeaponGroupA(id);
    if (on) {
        SystemLine(a ? 318 : 3122);
        // Milliseconds become whole minutes, rounded down: 1800000 gives 30, and 59999 gives 0.
        ScratchLine(a ? 319 : 3123, static_cast<int64_t>(t / 60000u));
        return;
    }
    SystemLine(a ? 320 : 3124);
    const HudBuffLinkSet& links = HudBuffLinks();
    // Without a weapon or a reload link the ending is only announced and no model is loaded.
    const uint64_t x = links.ownWeaponItem ? links.ownWeaponItem() : 0;
    if (x == 0 || !links.reloadWeapon)
        return;
    // The millions digit of the weapon's item id picks the file prefix and its last three digits
    // the number. With letter A, an id of 1002000045 gives digit 2 and the file S_WCA045.mdl.
    const int d = static_cast<int>(x / 1000000u % 10u);
    const char letter = links.ownModelLetter ? links.ownModelLetter() : 'A';
    char file[64];
    safe_sprintf(file, sizeof file, d == 2 ? "S_WC%c%03d.mdl" : d == 1 ? "G_WC%c%03d.mdl"
                                                                        : "WC%c%03d.mdl",
                  letter, static_cast<int>(x % 1000u));
    links.reloadWeapon(file);
}

// The couple buff's tooltip rows come from its script: each row a text, or a text with a
// number; the rows of text 2933 also add their number to the icon's value.
void CoupleBuff(ListCtrl& g, uint64_t id, uint32_t on, uint64_t t) {
    // The icon is made before the script runs, so a missing or failing script still leaves an icon
    // with its timer, just without tooltip text.
    QuickClass* q = ItemIcon(id);
    Timer(*q, t);
    uint8_t result = 0;
    TRLuaData& data = TRLuaData::GetInstance();
    // The records live in a shared object. They are cleared before the call so old rows cannot mix
    // in, and again after use so none are left for the next reader.
    data.tooltipRecords.clear();
    ScriptState script;
    if (script.Open()) {
        RegisterTRLuaDataFunctions(script);
        const char* path = CoupleTooltipScriptPath();
        if (script.LoadScriptFile(path)) {
            // The signature must match the arguments: a double, two integers, then one result. The
            // result value is not read; success of the call alone decides whether the rows are
            // kept.
            const auto& level = HudBuffLinks().coupleLevel;
            // A failing call leaves no rows: the tooltip is then empty.
            if (!CallScriptFunction(script.state(), "CoupleBuffTooltipUpdate", "dii>b",
                                    static_cast<double>(id), static_cast<int>(on),
                                    level ? level() : 0, &result))
                data.tooltipRecords.clear();
        } else {
            // The flag is static, so a missing script is logged once and not for each couple buff.
            static bool said = false;
            if (!said) {
                said = true;
                LogLine("couple tooltip script not found : %s", path);
            }
        }
    }
    std::string tip;
    for (const ScriptRecord& r : data.tooltipRecords) {
        const int type = r.values[0], text = r.values[1], value = r.values[2];
        std::string part;
        if (type == 1) {
            part = MainText(text);
        } else if (type == 2) {
            char out[kTypeTwoMax + 1];
            const TraceArg args[] = {TraceArg(value)};
            FormatTraceText(MainText(text), args, 1, out, sizeof out);
            part = out;
        } else {
            continue;
        }
        // Rows of an unknown type have already been skipped and add nothing. Two rows of text 2933
        // with 5 and 3 raise the value by 8.
        if (text == 2933)
            q->extraValue += value;
        if (!tip.empty())
            tip += ", ";
        tip += part;
    }
    data.tooltipRecords.clear();
    // The text goes in as an argument, so a percent sign within it is not taken for a conversion.
    safe_sprintf(q->longText, sizeof q->longText, "%s", tip.c_str());
    Add(g, q);
}

// At most one branch applies to an id. Some groups announce the start alone, some the end alone
// and some both, so the on flag is tested inside the branches.
void ItemTable(uint64_t id, bool on) {
    const std::string name = ItemName(id);
    if (In(id, {1008000233, 1008000234, 1008000235, 1008001040, 1008001041})) {
        if (!on)
            ScratchLineName(3115, name.c_str());
    } else if (In(id, {1000000011, 1000000012, 1008000018, 1008000019, 1008000104, 1008000105,
                       1008000176, 1008000177})) {
        if (on)
            ScratchLineName(1159, name.c_str());
    } else if (In(id, {1000000031, 1000000032})) {
        if (!on && HudBuffLinks().restoreOwnLook)
            HudBuffLinks().restoreOwnLook();
    } else if (In(id, {1000000135, 1000000136})) {
        if (on)
            ScratchLineName(123, name.c_str());
    } else if (In(id, {1007000005, 1007000009, 1007000014, 1007000018, 1008000133})) {
        SystemLine(on ? 935 : 936);
    } else if (In(id, {1007000006, 1008000173})) {
        SystemLine(on ? 1261 : 1263);
    } else if (id == 1007000007) {
        SystemLine(on ? 1262 : 1264);
    } else if (Between(id, 1008000095, 1008000097) ||
               In(id, {1008000172, 1008000222, 1008000239, 1008000351, 1008000352, 1008000354,
                       1008000355, 1008000358, 1008000359, 1008000362, 1008000363})) {
        ScratchLineName(on ? 2016 : 2017, name.c_str());
    } else if (id == 1008000142 && !on) {
        // Lines are posted by text number, so the joined text is written into a shared scratch
        // entry and that entry is posted at once. The next user of the entry overwrites it.
        char* scratch = MainTextTable().GetText(MsgTable::kScratchText1);
        safe_sprintf(scratch, MsgTable::kTextSize, "%s%s", name.c_str(), MainText(2458));
        SystemLine(static_cast<int>(MsgTable::kScratchText1));
    }
}

}  // namespace

// Returning a reference lets a caller point the path at another script. The string assigned must
// outlive its use, as only the pointer is stored.
const char*& CoupleTooltipScriptPath() {
    static const char* path = datacontract::kCoupleTooltipScript;
    return path;
}

void InterMAIN::OnItemBuffState(const uint8_t* packet, int length) {
    if (length < 6 + kItemStatePayload || U16(packet, 0) != OwnCharacterId())
        return;
    // Behind the six header bytes come the id at 0, a value at 8, the on flag at 12 and the time
    // at 16, which makes the 24 bytes checked above.
    const uint8_t* p = packet + 6;
    const uint64_t id = U64(p, 0);
    const int32_t value = S32(p, 8);
    uint32_t on = U32(p, 12);
    uint64_t t = U64(p, 16);
    // The exclusive buffs get their look at the payload before id 1 is dropped, so they see that
    // id too. A true answer ends the handling here.
    if (id == 0 || SetExclusiveItemBuff(p, length - 6) || id == 1)
        return;
    ListCtrl* g = Grid();
    if (!g)
        return;
    // 2, 3.
    if (on && (id == 1008000016 || id == 1008000017))
        ClearQuickMarks(static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32));
    // A restart of these ids clears their old icons first. For 1100004 this is the sole removal on
    // the start path, since its own section removes only when the buff ends.
    if (on && In(id, {1008000233, 1008000234, 1008000235, 1008001040, 1008001041, 1100004}))
        RemoveAll(*g, id);
    // 4.
    if (IsWeaponLook(id))
        WeaponLook(id, on != 0, t);
    // The range tests below use the signed value. An id with its top bit set is negative, fails
    // them all and ends at the technique lookup.
    const int64_t signedId = static_cast<int64_t>(id);
    // 5. Items.
    if (signedId > 1000000000) {
        // The old icon goes on both start and end, so a repeated start replaces the icon instead
        // of adding a second one.
        RemoveSlotIfHolds(*g, FindBuffSlot(signedId), id);
        if (Between(id, 1000000891, 1000000893)) {
            if (on)
                CoupleBuff(*g, id, on, t);
            else
                RemoveFirst(*g, id);
            if (!on)
                NotifyStatus();
            return;
        }
        ItemTable(id, on != 0);
        if (Between(id, 1000000830, 1000000836) || In(id, {1000000860, 1000000861}))
            ScratchLineName(on ? 2016 : 2017, ItemName(id).c_str());
        if (!on)
            return;
        QuickClass* q = ItemIcon(id);
        // A value of 0 leaves the tooltip as the item supplies it.
        if (value != 0)
            FormatTooltip(*q, value);
        if (id == 1000000906) {
            const HudBuffLinkSet& l = HudBuffLinks();
            // Both links must be set for the mark: a couple state above 1 with a level below 3
            // gives 1. Otherwise the icon's own value stays.
            if (l.coupleState && l.coupleState() > 1 && l.coupleLevel && l.coupleLevel() < 3)
                q->extraValue = 1;
        }
        Timer(*q, t);
        Add(*g, q);
        return;
    }
    // 6. Item-like ids of the middle range.
    if (signedId >= 9000001) {
        // With no slot found the message is dropped before anything is removed.
        if (FindBuffSlot(signedId) < 0)
            return;
        RemoveAll(*g, id);
        // This id is put back whatever the message says: even an end message yields a fresh icon
        // with 1000000000 milliseconds, about eleven and a half days.
        if (id == 999000172) {
            on = 1;
            t = 1000000000;
        }
        if (!on)
            return;
        QuickClass* q = ItemIcon(id);
        Timer(*q, t);
        Add(*g, q);
        return;
    }
    // 7.
    if (id == 1100004) {
        // The time is read as signed here, and a negative one drops the message, whether it starts
        // or ends the buff.
        if (static_cast<int64_t>(t) < 0)
            return;
        if (!on) {
            RemoveSlotIfHolds(*g, FindBuffSlot(signedId), id);
            ScratchLineName(3115, ItemName(id).c_str());
            return;
        }
        QuickClass* q = ItemIcon(id);
        Timer(*q, t);
        Add(*g, q);
        return;
    }
    // 8. Skill buffs.
    if (signedId >= 700001 &&
        !In(id, {801201, 801202, 801301, 801302, 900401, 900402, 900403, 901301, 901302,
                 901303})) {
        // The remainder is the skill number: 700014 gives 14 and 900404 gives 200404. The codes
        // excluded above keep their full id and are handled as techniques at the end.
        const int32_t s = static_cast<int32_t>(id % 700000u);
        if (FindBuffSlot(s) < 0)
            return;
        RemoveAll(*g, static_cast<uint64_t>(s));
        // The on flag is not consulted for this id, so an icon is added again even on an end. A
        // nonzero time becomes the long timer and a zero time stays 0.
        if (id == 700090) {
            QuickClass* q = SkillIcon(s);
            Timer(*q, t != 0 ? kLongTimer : 0);
            Add(*g, q);
            return;
        }
        if (!on)
            return;
        QuickClass* q = SkillIcon(s);
        Timer(*q, t);
        Add(*g, q);
        // These four skills take the place of one automatic recovery item's icon. The loop stops
        // after the first removal.
        if (s == 14 || s == 24 || s == 34 || s == 44)
            for (int i = 0; i < g->slotCount; ++i)
                if (g->objects[i] && IsAutoUsableItem(g->objects[i]->itemId)) {
                    g->RemoveSlot(i);
                    break;
                }
        return;
    }
    // 9. A state with values: the skill's tooltip parts filled with them.
    if (id == 201) {
        // Ten 16-bit values from offset 26 end at byte 46. The longer payload is required for this
        // id alone, so the general check above cannot cover it.
        if (length < 6 + kValueStatePayload)
            return;
        const int32_t skill = U16(p, 24);
        g->RemoveSlotById(skill);
        if (!on)
            return;
        QuickClass* q = SkillIcon(skill);
        q->entryKind = 3;
        if (q->longText[0] == '\0')
            LogLine("[Warning] State Length Too Short!!");
        const std::string source = q->longText;
        std::string tip;
        size_t start = 0;
        // Tooltip parts are separated by '^', and part k takes value k. Parts whose value is not
        // positive are left out: "A %d^B %d" with 5 and 0 becomes "^A 5".
        for (int k = 0; k < kStateValues && start <= source.size(); ++k) {
            const size_t cut = source.find('^', start);
            const std::string part =
                source.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
            const int16_t v = static_cast<int16_t>(U16(p, 26 + 2 * k));
            if (v > 0) {
                char out[kInterBaseLongTextSize];
                const TraceArg args[] = {TraceArg(static_cast<int>(v))};
                FormatTraceText(part.c_str(), args, 1, out, sizeof out);
                tip.append("^").append(out);
            }
            if (cut == std::string::npos)
                break;
            start = cut + 1;
        }
        safe_sprintf(q->longText, sizeof q->longText, "%s", tip.c_str());
        // This time is multiplied for the millisecond timer, unlike the item and skill ranges: 30
        // becomes 30000.
        Timer(*q, t * 1000u);
        Add(*g, q);
        return;
    }
    // 10, 11.
    if (id == 242 || Between(id, 221, 224)) {
        g->RemoveSlotById(static_cast<int32_t>(id));
        if (!on)
            return;
        QuickClass* q = SkillIcon(static_cast<int32_t>(id));
        if (id != 242 && value != 0)
            FormatTooltip(*q, value);
        Timer(*q, t);
        Add(*g, q);
        return;
    }
    // 12. Buffs of an NPC service, timed as its record says.
    if (In(id, {500, 501, 900, 901, 902, 903})) {
        // The old icon goes even when the mode is unavailable; in that case no new one follows.
        g->RemoveSlotById(static_cast<int32_t>(id));
        const auto& mode = HudBuffLinks().serviceTimerMode;
        const int m = mode ? mode() : -1;
        if (!on || m < 0)
            return;
        QuickClass* q = SkillIcon(static_cast<int32_t>(id));
        // Mode 2 uses the time as sent and marks a buff entry. Mode 1 multiplies it by 1000 and
        // clears that mark. Other modes from 0 up set no time at all.
        if (m == 2) {
            q->entryKind = 3;
            Timer(*q, t);
        } else if (m == 1) {
            q->SetCoolTime(t * 1000u, QuickCoolKind::kNone);
            q->buffEntry = 0;
        } else {
            q->buffEntry = 0;
        }
        Add(*g, q);
        return;
    }
    // 13. Techniques.
    if (FindBuffSlot(signedId) < 0)
        return;
    RemoveAll(*g, id);
    // These two techniques exclude each other, so a message about either one removes both icons.
    if (id == 501302 || id == 501303) {
        RemoveAll(*g, 501302);
        RemoveAll(*g, 501303);
    }
    // Ids up to 10 can be removed but get no icon.
    if (!on || id <= 10)
        return;
    ChosicClass* c = ChosicClass::ChosicClassFromId(static_cast<int32_t>(id));
    QuickClass* q = IconFrom(*c);
    delete c;
    Timer(*q, t);
    Add(*g, q);
}

void InterMAIN::FillBuffKindTable() {
    if (!m_mapBuffKind.empty())
        return;
    // Kinds 1 to 14 map to 204 to 217, so kind 8 gives 211. Kind 15 breaks the run and maps to
    // 220.
    for (int k = 1; k <= 14; ++k)
        m_mapBuffKind[k] = 203 + k;
    m_mapBuffKind[15] = 220;
}

void InterMAIN::OnSkillBuffState(const uint8_t* packet, int length) {
    if (length < 6 + kSkillStatePayload || U16(packet, 0) != OwnCharacterId())
        return;
    const uint8_t* p = packet + 6;
    const int32_t kind = S32(p, 0);
    const uint32_t mode = U32(p, 4);
    uint64_t t = U64(p, 8);
    const int32_t value = S32(p, 16);
    uint32_t display = U32(p, 20);
    if (kind == 0)
        return;
    FillBuffKindTable();
    const auto it = m_mapBuffKind.find(kind);
    if (it == m_mapBuffKind.end())
        return;
    int32_t s = it->second;
    // Kind 14 maps to 217 and shows as 250 when its value is 2. The switch must come before the
    // slot search, which uses the final number.
    if (s == 217 && value == 2)
        s = 250;
    if (s == 211)
        display = 10;
    ListCtrl* g = Grid();
    if (!g)
        return;
    if (mode == 0) {
        for (int i = 0; i < g->slotCount;) {
            SlotObject* o = g->objects[i];
            if (!o || o->itemId != static_cast<uint64_t>(s)) {
                ++i;
                continue;
            }
            // The line quotes the icon's tooltip, so it is built and posted before the icon is
            // removed.
            const TraceArg args[] = {TraceArg(o->longText)};
            FormatTraceText(MainText(2724), args, 1,
                            MainTextTable().GetText(MsgTable::kScratchText1), MsgTable::kTextSize);
            SystemLine(static_cast<int>(MsgTable::kScratchText1));
            g->RemoveSlot(i);
        }
    } else if (mode == 1 || mode == 2) {
        const int slot = FindBuffSlot(s);
        if (slot < 0)
            return;
        QuickClass* q = SkillIcon(s);
        char tip[kInterBaseLongTextSize];
        // Display 1 writes the plain number; others add a percent sign. A value of 15 with display
        // 10 gives "15%" followed by text 326.
        if (display == 1)
            safe_sprintf(tip, sizeof tip, "%s %d %s", q->longText, value, MainText(327));
        else
            safe_sprintf(tip, sizeof tip, "%s %d%% %s", q->longText, value,
                          MainText(display == 10 ? 326 : 327));
        safe_sprintf(q->longText, sizeof q->longText, "%s", tip);
        Timer(*q, t == 0 ? kLongTimer : t);
        // The old icon is deleted in place, so the refreshed one keeps its position in the list.
        if (g->objects[slot]) {
            delete g->objects[slot];
            g->objects[slot] = nullptr;
        }
        if (!g->InsertSlot(q, slot))
            delete q;
    } else {
        // An unknown mode changes nothing, so it also skips the status refresh below.
        return;
    }
    NotifyStatus();
}
