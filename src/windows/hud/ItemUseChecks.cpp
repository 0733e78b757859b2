// The HUD's checks before an item is used: buff items that clash with running buffs, the six
// special items used on the own character, another player or an NPC (sent as extended item
// uses), their answers, and the HUD's use confirmation box.
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "net/PacketFields.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/WindowManager.h"
#include "windows/hud/HudBuffs.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/items/ItemUseArgs.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using namespace packet_fields;
using namespace hudbuffs;

// Decides locally whether an item may be used, then sends the use or refuses it.
// CheckBuffItemConflict tests a table of item families against the buff grid and returns 1 to go
// ahead, or 0 after a system line. CanUseSpecialItem picks its rules by item id, and what passes
// goes out through the three SendSpecialUse methods, which each fill an ItemUseArgs and share
// Send. The answers reach OnSpecialUseResult and OnTransformResult, both gated by ReadAnswer.
// Composed system lines are written into text 1024 and posted by that number, so each one replaces
// the last.
constexpr int kNpcClass = 46, kPlayerClass = 49;
constexpr int kNoTarget = 0xFFFF;
constexpr uint32_t kFadeMs = 5000;
constexpr uint8_t kFadeStyles[8] = {5, 5, 4, 4, 4, 4, 3, 3};

// A run of ids (lo..hi).
struct Run {
    uint32_t lo, hi;
};
// An item in used is refused while a buff in blocking is held, and the refusal posts text. The two
// lists need not match. A clearMarks of 0 clears no quick marks.
struct Family {
    std::vector<Run> used;
    std::vector<Run> blocking;  // empty: the same item id
    int text;
    uint32_t clearMarks = 0;
};

Run R(uint32_t a) {
    return {a, a};
}
Run R(uint32_t a, uint32_t b) {
    return {a, b};
}

// Built once, on the first call, and shared afterwards. CheckBuffItemConflict stops at the first
// family whose used list holds the id, so an id listed in two of them would follow the earlier
// one. A new used id must also lie inside the id range which that method tests before it looks
// here.
const std::vector<Family>& Families() {
    static const std::vector<Family> f = {
        {{R(1000000011), R(1008000018), R(1008000176)},
         {R(1000000011), R(1008000018), R(1008000104), R(1008000162, 1008000163), R(1008000176),
          R(1008000182), R(1008000185), R(1008000197)},
         1394},
        {{R(1000000012), R(1008000019), R(1008000177)},
         {R(1000000012), R(1008000019), R(1008000105), R(1008000162, 1008000163), R(1008000177),
          R(1008000182), R(1008000185), R(1008000197)},
         1394},
        {{R(1000000030), R(1000000866), R(1008000064), R(1008000198)},
         {R(1000000030), R(1000000866), R(1008000064), R(1008000118, 1008000119),
          R(1008000162, 1008000163), R(1008000168), R(1008000182), R(1008000185), R(1008000197),
          R(1008000198), R(1008000941, 1008000944)},
         1394},
        {{R(1000000123, 1000000126)}, {R(1000000123, 1000000126)}, 1268},
        {{R(1000000137), R(1000000178), R(1000000873)},
         {R(1000000137), R(1000000178), R(1000000873)},
         867},
        {{R(1007000005, 1007000007), R(1007000009), R(1007000014), R(1007000018), R(1008000133),
          R(1008000173)},
         {R(1007000005, 1007000007), R(1007000009), R(1007000014), R(1007000018), R(1008000133),
          R(1008000162, 1008000163), R(1008000169), R(1008000173), R(1008000182),
          R(1008000184, 1008000186), R(1008000197), R(1008000384, 1008000385)},
         1394},
        {{R(1008000016), R(1008000106), R(1008000143), R(1008000178)},
         {R(1008000016), R(1008000106), R(1008000143), R(1008000162, 1008000163), R(1008000169),
          R(1008000178), R(1008000182), R(1008000184, 1008000186), R(1008000197),
          R(1008000372, 1008000374)},
         1394,
         1008000016},
        {{R(1008000017), R(1008000107), R(1008000144), R(1008000179)},
         {R(1008000017), R(1008000107), R(1008000144), R(1008000162, 1008000163), R(1008000169),
          R(1008000179), R(1008000182), R(1008000184, 1008000186), R(1008000197),
          R(1008000378, 1008000380)},
         1394,
         1008000017},
        {{R(1008000053), R(1008000108), R(1008000219)},
         {R(1008000053), R(1008000108), R(1008000163), R(1008000169), R(1008000184),
          R(1008000186), R(1008000197), R(1008000219), R(1008000375, 1008000377)},
         1394},
        {{R(1008000054), R(1008000109), R(1008000220)},
         {R(1008000054), R(1008000109), R(1008000163), R(1008000169), R(1008000184),
          R(1008000186), R(1008000197), R(1008000220), R(1008000381, 1008000383)},
         1394},
        {{R(1008000055), R(1008000100)},
         {R(1007000005), R(1007000009), R(1007000014), R(1008000016, 1008000019),
          R(1008000104, 1008000107), R(1008000162, 1008000163), R(1008000182), R(1008000185),
          R(1008000197)},
         1393},
        {{R(1008000142)}, {}, 1119},
        {{R(1008000095, 1008000097), R(1008000172), R(1008000222), R(1008000239),
          R(1008000321, 1008000324), R(1008000351, 1008000352), R(1008000354, 1008000355),
          R(1008000358, 1008000359), R(1008000362, 1008000363)},
         {},
         1394},
        {{R(1008000118, 1008000119), R(1008000168), R(1008000941, 1008000944)},
         {R(1000000030), R(1000000866), R(1008000064), R(1008000118, 1008000119), R(1008000168),
          R(1008000198), R(1008000941, 1008000944)},
         1394},
        {{R(1008000162), R(1008000182), R(1008000185)},
         {R(1000000011, 1000000012), R(1000000030), R(1000000866), R(1007000005, 1007000007),
          R(1007000009), R(1007000014), R(1007000018), R(1008000016, 1008000019), R(1008000055),
          R(1008000064), R(1008000095, 1008000097), R(1008000100), R(1008000104, 1008000107),
          R(1008000133), R(1008000162, 1008000163), R(1008000169), R(1008000173),
          R(1008000176, 1008000177), R(1008000182), R(1008000184, 1008000186), R(1008000197),
          R(1008000198), R(1008000222), R(1008000239), R(1008000351, 1008000352),
          R(1008000354, 1008000355), R(1008000358, 1008000359), R(1008000362, 1008000363),
          R(1008000372, 1008000385)},
         1394},
        {{R(1008000163), R(1008000197)},
         {R(1000000011, 1000000012), R(1007000005, 1007000007), R(1007000009), R(1007000014),
          R(1007000018), R(1008000016, 1008000019), R(1008000053, 1008000055), R(1008000100),
          R(1008000104, 1008000109), R(1008000133), R(1008000162, 1008000163), R(1008000169),
          R(1008000173), R(1008000176, 1008000177), R(1008000182), R(1008000184, 1008000186),
          R(1008000197), R(1008000372, 1008000385)},
         1394},
        {{R(1008000169), R(1008000184), R(1008000186)},
         {R(1007000005, 1007000007), R(1007000009), R(1008000016, 1008000017),
          R(1008000053, 1008000055), R(1008000100), R(1008000106, 1008000109), R(1008000133),
          R(1008000143, 1008000144), R(1008000162, 1008000163), R(1008000169), R(1008000173),
          R(1008000178, 1008000179), R(1008000182), R(1008000184, 1008000186), R(1008000197),
          R(1008000219, 1008000220), R(1008000372, 1008000385)},
         1394},
    };
    return f;
}

// Both ends belong to a run, so R(1008000162, 1008000163) matches two ids. An empty list matches
// nothing, which is why an empty blocking list needs its own branch in the caller.
bool InRuns(const std::vector<Run>& runs, uint64_t id) {
    for (const Run& r : runs)
        if (id >= r.lo && id <= r.hi)
            return true;
    return false;
}

// Without a grid no buff counts as held, so the checks built on this let the item through.
bool BuffHeld(uint64_t id) {
    ListCtrl* g = Grid();
    if (!g)
        return false;
    for (int i = 0; i < g->slotCount; ++i)
        if (g->objects[i] && g->objects[i]->itemId == id)
            return true;
    return false;
}

// The character table holds ids 0..2999 only: any other id has no body type.
int BodyTypeOf(int64_t id) {
    const auto& b = HudBuffLinks().bodyType;
    return b && id >= 0 && id < 3000 ? b(static_cast<int32_t>(id)) : 0;
}

int OwnBodyType() {
    return BodyTypeOf(OwnCharacterId());
}

bool Transformed() {
    const auto& t = HudBuffLinks().transformed;
    return t && t();
}

// Text 1024 filled with one text and posted.
void FormattedText(int text, int with) {
    // The buffer of text 1024 is overwritten in place and then posted by its number. Neither
    // argument may be 1024, as both texts are read while that buffer is being written.
    char* scratch = MainTextTable().GetText(1024);
    const TraceArg args[] = {TraceArg(MainText(with))};
    FormatTraceText(MainText(text), args, 1, scratch, MsgTable::kTextSize);
    SystemLine(1024);
}

// The current target and its object (null when there is none).
OBJECT* Target(int* slot) {
    // The slot is written in every case. Without a local player it becomes kNoTarget, which also
    // keeps ObjectAt from being asked.
    LocalPlayerLink* lp = LocalPlayer();
    *slot = lp ? lp->SelectedTargetSlot() : kNoTarget;
    return *slot != kNoTarget ? ObjectAt(*slot) : nullptr;
}

void Send(ItemUseArgs& args) {
    // Room for six bytes in front of the largest block. Just the n bytes built are sent, and
    // without a send link the use is dropped silently.
    uint8_t packet[6 + kItemUseMaxBlock];
    const int n = BuildItemUsePacket(args, 0, packet);
    if (const auto& send = ManagerMessages().send)
        send(packet, n);
}

// Sets the fields all special uses share; the callers add ids and itemIdCount where they need
// them. The slot is cut to 16 bits, so it must fit there.
ItemUseArgs Args(uint64_t id, int slot) {
    ItemUseArgs a;
    a.flags = ItemUseFlag::kItemIds;
    a.itemId = static_cast<int64_t>(id);
    a.slot = static_cast<int16_t>(slot);
    return a;
}

// The own answer of message 225 whose block parses; false otherwise.
bool ReadAnswer(const uint8_t* packet, int length, ItemUseArgs& a) {
    // The length is tested first because the id at offset 0 and the block size at offset 4 are
    // read from those six bytes.
    if (length < 6 || U16(packet, 0) != OwnCharacterId())
        return false;
    // A 40-byte packet leaves at most 34 bytes for the block, so a stated size of 35 is rejected
    // before Read touches it.
    const int size = U16(packet, 4);
    return size <= length - 6 && a.Read(packet + 6, size);
}

}  // namespace

int InterMAIN::CheckBuffItemConflict(uint32_t idLow, uint32_t idHigh) {
    const uint64_t id = uint64_t{idHigh} << 32 | idLow;
    // These are the lowest and highest ids in the used lists. Ids outside them, or in no family,
    // fall through to the same-item test below.
    if (idHigh == 0 && id >= 1000000011 && id <= 1008000944) {
        for (const Family& f : Families()) {
            if (!InRuns(f.used, id))
                continue;
            // With buff 1008000104 in the grid, using 1000000011 finds it in the first family's
            // blocking list, posts text 1394 and returns 0.
            const bool blocked =
                f.blocking.empty() ? BuffHeld(id) : [&] {
                    ListCtrl* g = Grid();
                    for (int i = 0; g && i < g->slotCount; ++i)
                        if (g->objects[i] && InRuns(f.blocking, g->objects[i]->itemId))
                            return true;
                    return false;
                }();
            // For a family item this answer is final and the same-item test is not reached. Item
            // 1008000055 is not in its own blocking list, so a running copy of it does not refuse
            // a second use.
            if (!blocked)
                return 1;
            if (f.clearMarks)
                ClearQuickMarks(f.clearMarks, 0);
            SystemLine(f.text);
            return 0;
        }
    }
    if (!BuffHeld(id))
        return 1;
    // A temporary item is made just to supply the name and label. It is deleted after the text is
    // written, since both are read from it.
    ItemClass* item = ItemClass::ItemClassFromId(id, 0, 1, 0);
    item->ResetItem(id, 1);
    char* scratch = MainTextTable().GetText(1024);
    safe_sprintf(scratch, MsgTable::kTextSize, "%s%s %s", item->name, item->factionLabel1,
                  MainText(1119));
    delete item;
    SystemLine(1024);
    return 0;
}

// The id selects one of three groups of rules, and an id outside them does nothing. A posted
// refusal line means that nothing was sent.
void InterMAIN::CanUseSpecialItem(uint64_t id, int slot) {
    const HudBuffLinkSet& links = HudBuffLinks();
    const int own = OwnBodyType();
    if (id == 1000000031 || id == 1000000032) {
        const bool first = id == 1000000031;
        // Item 1000000031 needs body type 1 and 1000000032 body type 2. The transformed state
        // matters only when the type does not fit, where it picks the refusal line.
        if (own == (first ? 1 : 2))
            SendSpecialUse(id, slot);
        else if (Transformed())
            SystemLine(1119);
        else
            FormattedText(first ? 1386 : 1385, first ? 1389 : 1390);
        return;
    }
    int targetSlot = kNoTarget;
    OBJECT* target = Target(&targetSlot);
    if (id == 1000000132 || id == 1000000536) {
        if (!target || target->classId != kPlayerClass) {
            // Text 1381 is for a target that exists in a slot up to 9999 but is no player; a
            // missing target or a higher slot gives 1383.
            SystemLine(target && targetSlot <= 9999 ? 1381 : 1383);
            return;
        }
        const int targetId = target->objectId;
        if (targetId == OwnCharacterId()) {
            SystemLine(1382);
            return;
        }
        if (id == 1000000132) {
            const int other = BodyTypeOf(targetId);
            // The first two cases need both body types equal, and the later ones look at the other
            // player alone. With own type 1 and other type 2 the relation is 4, so buff 95 is the
            // one that blocks. If the other type is neither 1 nor 2, no buff is checked.
            int relation = 0;
            if (own == 1 && other == 1)
                relation = 1;
            else if (own == 2 && other == 2)
                relation = 2;
            else if (other == 1)
                relation = 3;
            else if (other == 2)
                relation = 4;
            const uint64_t buff = relation == 1 || relation == 2 ? 96
                                  : relation == 3                ? 94
                                  : relation == 4                ? 95
                                                                 : 0;
            if (buff != 0 && BuffHeld(buff)) {
                SystemLine(1380);
                return;
            }
        }
        SendSpecialUseOnTarget(id, slot, targetId);
        return;
    }
    if (id == 1000000133 || id == 1000000134) {
        const bool first = id == 1000000133;
        // These two items work only in the transformed state, with body type 3 for the first and 4
        // for the second.
        if (!Transformed() || own != (first ? 3 : 4)) {
            FormattedText(1391, first ? 1389 : 1390);
            return;
        }
        if (!target || (target->classId != kNpcClass && target->classId != kPlayerClass)) {
            SystemLine(1383);
            return;
        }
        const auto& mapMode = InterfaceWorld().mapMode;
        const bool self = target->objectId == OwnCharacterId();
        // Without a mapMode link, or in mode 0, players are refused as targets. Without an npcType
        // link, NPCs are let through.
        if (self || (target->classId == kPlayerClass && (!mapMode || mapMode() == 0)) ||
            (target->classId == kNpcClass && links.npcType && links.npcType(target) == 1)) {
            SystemLine(1733);
            return;
        }
        // A missing link counts as no choice, the same as a returned 0, and ends the use with a
        // line.
        const int32_t art = links.chooseMartialArt ? links.chooseMartialArt() : 0;
        if (art == 0) {
            SystemLine(1734);
            return;
        }
        // The question gets the art with its top bit set, so 5 is passed as 0x80000005, while the
        // packet below carries the plain 5. Without the link the answer is 0 and the use is sent
        // at once.
        const int answer = links.askSpecialUse
                               ? links.askSpecialUse(static_cast<int32_t>(
                                                         static_cast<uint32_t>(art) | 0x80000000u),
                                                     id, slot)
                               : 0;
        // An answer other than 0 or 2 sends nothing and posts nothing here.
        if (answer == 0)
            SendSpecialUseWithSkill(id, slot, art);
        else if (answer == 2)
            SystemLine(41);
    }
}

void InterMAIN::SendSpecialUse(uint64_t id, int slot) {
    ItemUseArgs a = Args(id, slot);
    Send(a);
}

void InterMAIN::SendSpecialUseOnTarget(uint64_t id, int slot, int32_t target) {
    ItemUseArgs a = Args(id, slot);
    // The order is target first, then user; OnSpecialUseResult reads the ids back in the same
    // order.
    a.itemIds[0] = target;
    a.itemIds[1] = OwnCharacterId();
    a.itemIdCount = 2;
    // This item declares three ids; in the answer, OnSpecialUseResult takes the third as its flag.
    if (id == 1000000536)
        a.itemIdCount = 3;
    Send(a);
}

void InterMAIN::SendSpecialUseWithSkill(uint64_t id, int slot, int32_t art) {
    ItemUseArgs a = Args(id, slot);
    a.itemIds[0] = art;
    a.itemIdCount = 1;
    Send(a);
}

void InterMAIN::OnSpecialUseResult(const uint8_t* packet, int length) {
    ItemUseArgs a;
    if (!ReadAnswer(packet, length, a) || (a.itemId != 1000000132 && a.itemId != 1000000536))
        return;
    // Copied before the result is looked at, so a failed use refreshes the styles too. The size
    // comes from the member, which must not be larger than the table.
    std::memcpy(m_abFadeStyles, kFadeStyles, sizeof m_abFadeStyles);
    const int r = a.result;
    // Results -1 and 2 to 9 share one failure line. 1 and 10 have their own below, 0 goes on, and
    // other values end silently.
    if (r == -1 || (r >= 2 && r <= 9)) {
        SystemLine(878);
        return;
    }
    if (r == 1 || r == 10) {
        SystemLine(r == 1 ? 989 : 1380);
        return;
    }
    if (r != 0 || a.itemIdCount < 2)
        return;
    const int64_t targetId = a.itemIds[0], userId = a.itemIds[1];
    const int64_t flag = a.itemIdCount > 2 ? a.itemIds[2] : 0;
    // The answer may find the own character on either side. The fade needs the opposite one, and
    // is skipped if that object cannot be found.
    const bool asTarget = targetId == OwnCharacterId();
    const int64_t otherId = asTarget ? userId : targetId;
    OBJECT* other = FindObjectById(static_cast<int32_t>(otherId));
    if (!other)
        return;
    const HudBuffLinkSet& links = HudBuffLinks();
    int style = 0;
    if (a.itemId == 1000000132) {
        const int own = OwnBodyType();
        const int theirs = BodyTypeOf(otherId);
        if (own == theirs && other->classId == kPlayerClass && links.setEffectSet0)
            links.setEffectSet0(other);
        // Types 1 and 1 give style 5, 2 and 2 give 3, and a mixed pair gives 4. Otherwise style
        // stays 0, and startFade is still called with it.
        if (targetId < 3000 && userId < 3000 && (own == 1 || own == 2) &&
            (theirs == 1 || theirs == 2))
            style = own == 1 && theirs == 1 ? 5 : own == 2 && theirs == 2 ? 3 : 4;
    } else if (asTarget) {
        // The two sides get opposite styles for one flag: with flag 1 the target gets 4 and the
        // user 3, and with another flag these swap.
        style = flag == 1 ? 4 : 3;
        SystemLine(flag == 1 ? 4070 : 4071);
    } else {
        style = flag == 1 ? 3 : 4;
        SystemLine(flag == 1 ? 4068 : 4069);
    }
    if (links.startFade)
        links.startFade(kFadeMs, other, style);
}

void InterMAIN::OnTransformResult(const uint8_t* packet, int length) {
    ItemUseArgs a;
    if (!ReadAnswer(packet, length, a) || (a.itemId != 1000000031 && a.itemId != 1000000032))
        return;
    const bool first = a.itemId == 1000000031;
    const int r = a.result;
    // Each known failure posts its line here, and the test for 0 below then ends the method.
    // Results 2 and 3 choose their texts by the result, not by the item used.
    if (r == -1 || (r >= 4 && r <= 9))
        SystemLine(878);
    else if (r == 1)
        SystemLine(1119);
    else if (r == 2)
        FormattedText(1386, 1389);
    else if (r == 3)
        FormattedText(1385, 1390);
    else if (r == 10)
        SystemLine(1380);
    if (r != 0)
        return;
    const HudBuffLinkSet& links = HudBuffLinks();
    if (links.dressTransformed)
        links.dressTransformed();
    if (links.setTransformed)
        links.setTransformed();
    FormattedText(1384, first ? 1389 : 1390);
}

void InterMAIN::AskUseItem(bool show, int32_t value, int32_t pending) {
    if (!m_pHudMsgBox)
        return;
    // Stored only when the box exists. Hiding the box resets it to 0, whatever value was passed
    // in.
    m_nAskPending = pending;
    if (show) {
        m_pHudMsgBox->visible = 1;
        // A value of 0 shows the box with the text it already has.
        if (value != 0) {
            char* scratch = MainTextTable().GetText(MsgTable::kScratchText2);
            const TraceArg args[] = {TraceArg(value)};
            FormatTraceText(MainText(3119), args, 1, scratch, MsgTable::kTextSize);
            if (m_pHudMsgText)
                m_pHudMsgText->SetText(scratch, false);
        }
        if (WindowManager* wm = TheWindowManager())
            wm->ShowWindow(m_pHudMsgBox, true);
    } else {
        m_nAskPending = 0;
        m_pHudMsgBox->visible = 0;
        if (WindowManager* wm = TheWindowManager())
            wm->HideWindow(m_pHudMsgBox);
    }
}
