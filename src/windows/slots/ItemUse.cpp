// The item-use sequence: every use of a slot's object (a right click, a quick-slot key, the
// HUD's box, the auto-play window) runs these stages in order and ends in nothing, one refusal
// line, a hand-over to another window or the HUD, or one request to the server. The per-item
// dispatch of stage 50 is ItemUseDispatch.cpp.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "app/Cursor.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "ui/MessageUnit.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/slots/DropContext.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/ItemUseRules.h"
#include "windows/slots/ItemUseSteps.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/QuickClass.h"
#include "windows/slots/SlotLinks.h"
#include "framework/LinkTables.h"

// Filters one slot use through a long run of gates, then turns what survives into a single
// request. ListCtrl::UseItem drives it: early gates look at the cursor, the list and the item, the
// middle ones need the item's record, and the last ones fill in a UseItemPacket that SendStage
// completes and sends. The helpers reach the rest of the client through this link set, whose
// entries may be unset, so each wrapper supplies a fallback value. The set is a function-local
// static, built on the first call, so other static initialisers can fill it. Gate order matters,
// because several gates rely on earlier ones having returned.
ItemUseLinkSet& ItemUseLinks() {
    static ItemUseLinkSet links;
    return links;
}

uint32_t ItemUseRequestTime = 0;

namespace itemuse {

using S = InterfaceWindowSlot;

void Line(int text, int channel) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, channel);
}

bool Shown(InterfaceWindowSlot window) {
    return g_pIFManager && g_pIFManager->Query(window, InterfaceQuery::kShown) != 0;
}

bool WindowExists(InterfaceWindowSlot window) {
    return g_pIFManager && g_pIFManager->Window(window) != nullptr;
}

// Packs the slot into one SlotHandOver and returns the window's own answer. What the number means
// depends on the operation and the window: the macro check refuses on any non-zero value, while
// the auto-play check looks for exactly 2.
intptr_t Hand(InterfaceWindowSlot window, HandOverOp op, int list, int slot, uint64_t id,
              int64_t count) {
    SlotHandOver h;
    h.op = op;
    h.list = list;
    h.slot = slot;
    h.id = id;
    h.count = count;
    return HandOver(window, h);
}

bool OwnExists() {
    const auto& f = ItemUseLinks().ownExists;
    return f && f();
}
// Without a link this gives the no-target value; callers treat any slot of 10000 or more as no
// target and then skip ObjectIdAt.
int TargetSlot() {
    const auto& f = ItemUseLinks().targetSlot;
    return f ? f() : kNoTargetSlot;
}
// A negative id means no object there, so callers must test for it before casting to the packet's
// unsigned target.
int ObjectIdAt(int slot) {
    const auto& f = ItemUseLinks().objectIdAt;
    return f ? f(slot) : -1;
}
int ClassIdAt(int slot) {
    const auto& f = ItemUseLinks().classIdAt;
    return f ? f(slot) : 0;
}
// An unset link counts as false, so an optional condition that nobody installed does not hold.
bool Flag(const std::function<bool()>& f) {
    return f && f();
}
int Value(const std::function<int()>& f, int otherwise = 0) {
    return f ? f() : otherwise;
}
bool SecondPage() {
    return g_pIFManager &&
           g_pIFManager->Query(S::kInterInventory, InterfaceQuery::kSecondEquipPage) != 0;
}

// Gives null for a missing grid and for an empty slot, and also for an object of another class,
// because the cast is checked at run time.
ItemClass* ItemIn(int list, int slot) {
    ListCtrl* g = FindGrid(list);
    return g ? dynamic_cast<ItemClass*>(g->At(slot)) : nullptr;
}

bool BuffGridHolds(uint64_t id) {
    ListCtrl* buffs = FindGrid(GridList::kBuffs);
    for (int i = 0; buffs && i < buffs->slotCount; ++i) {
        SlotObject* o = buffs->At(i);
        // The search ends at the first empty slot, so it relies on the buffs being packed from the
        // front; an entry behind a gap is not found.
        if (!o)
            break;
        if (o->itemId == id)
            return true;
    }
    return false;
}

bool QuickBarHolds(std::initializer_list<uint64_t> ids) {
    ListCtrl* quick = FindGrid(GridList::kQuickBar);
    // Looks at no more than the first 30 slots and skips empty ones, unlike the buff search, since
    // quick slots can have gaps.
    for (int i = 0; quick && i < quick->slotCount && i < 30; ++i)
        if (SlotObject* o = quick->At(i))
            for (uint64_t id : ids)
                if (o->itemId == id)
                    return true;
    return false;
}

bool BagHolds(uint64_t id) {
    ListCtrl* bag = FindGrid(GridList::kBag);
    for (int i = 0; bag && i < kBagSlotCount && i < bag->slotCount; ++i)
        if (SlotObject* o = bag->At(i); o && o->itemId == id)
            return true;
    return false;
}

// The marking call takes the 64-bit id as two halves, low 32 bits first and then the high 32 bits.
void MarkBag(std::initializer_list<uint64_t> ids) {
    for (uint64_t id : ids)
        ListCtrl::MarkBagItemsById(static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32));
}

void SendUse(const UseItemPacket& p) {
    const auto bytes = p.Bytes();
    SendGridRequest(bytes.data(), static_cast<int>(bytes.size()));
}

void AskHud(int mode, int slot, int list, const ItemClass& item, int text, int value) {
    if (const auto& f = SlotHudLinks().askHudUse)
        f(mode, slot, list, item.name, text, value);
}

uint32_t Now() {
    const auto& f = ItemUseLinks().tick;
    return f ? f() : 0;
}

}  // namespace itemuse

namespace {

using namespace itemuse;
using S = InterfaceWindowSlot;

constexpr int kChannel = 9, kChannel12 = 12;

bool OnMapRange(int map, std::initializer_list<int> maps) {
    for (int m : maps)
        if (m == map)
            return true;
    return false;
}

// Byte 74 of the record decides: values 6 to 10 send the item down the pet branch of UseItem.
bool IsPetItem(const ItemRecord& r) {
    const uint8_t job = r.U8(74);
    return job >= 6 && job <= 10;
}

// The use request of a slot: header id 0, or the own character's on the roads that name it.
UseItemPacket UseRequestOf(int list, int slot, uint64_t id, int64_t count, bool ownHeader) {
    UseItemPacket p;
    p.headerId = ownHeader ? static_cast<uint16_t>(drop::OwnId()) : 0;
    p.list = static_cast<uint8_t>(list);
    // The slot fits in one byte because UseItem has already refused anything outside 0 to 114; the
    // count is cut to 32 bits.
    p.slot = static_cast<uint8_t>(slot);
    p.itemId = id;
    p.count = static_cast<uint32_t>(count);
    return p;
}

bool IsGuildUniformItem(uint64_t id) {
    return id == 900102 || id == 900103 || id == 900104;
}

// Stage 34 for the bag: true when the use ends here.
bool TimeLimitedBagRules(ListCtrl&, ItemClass& item, int list, int slot) {
    const uint64_t id = item.itemId;
    // A second item of time kind 2 is refused while one with part code 3 and no expired shade is
    // worn in the first 15 equipment slots.
    if (item.timeKind == 2) {
        ListCtrl* worn = FindGrid(GridList::kEquipment);
        for (int i = 0; worn && i < 15; ++i)
            if (auto* e = dynamic_cast<ItemClass*>(worn->At(i));
                e && e->timeKind == 2 && e->partCode == 3 && e->expiredShade == 0) {
                Line(2149, kChannel);
                return true;
            }
    }
    if (id >= 1000000207 && id <= 1000000209) {
        // The three ids map one to one onto their products: 1000000208 - 1000000207 + 1000000608
        // gives 1000000609. The bag is then searched for that product, and a stack of 9990 or more
        // refuses the use before anything is sent.
        const uint64_t product = id - 1000000207 + 1000000608;
        ListCtrl* bag = FindGrid(GridList::kBag);
        for (int i = 0; bag && i < kBagSlotCount; ++i)
            if (auto* b = dynamic_cast<ItemClass*>(bag->At(i));
                b && b->itemId == product && b->count > 9989) {
                Line(379, kChannel);
                return true;
            }
    }
    const CharacterInfo& own = OwnCharacterInfo();
    // When job, grade and expiry all fit, the HUD asks first and the use ends here. Otherwise the
    // item drops through to the later stages, including EquipMoves.
    if (item.timeKind == 2 && item.requiredJob == own.job && item.requiredGrade <= own.grade &&
        !item.expired) {
        AskHud(1, slot, list, item, 2150, 0);
        return true;
    }
    // An item of time kind 5 does not get past this block: it ends in a refusal or in a HUD
    // question. The two refusals come first, so the question is not asked while the bag holds a
    // conflicting item.
    if (item.timeKind == 5) {
        const bool pouch = id == 1008000504 && BagHolds(1600001);
        const bool charms = id >= 1008000541 && id <= 1008000543 &&
                            (BagHolds(1700001) || BagHolds(1700002) || BagHolds(1700003));
        if (pouch || charms) {
            Line(2465, kChannel12);
            return true;
        }
        // The HUD receives the last two decimal digits of the value: 1230 % 100 gives 30.
        const int v = static_cast<int>(item.recValue124 % 100);
        if (id == 1008000673)
            AskHud(2, slot, list, item, 0, 0);
        else if (id == 1008000675 || id == 1008000676)
            AskHud(2, slot, list, item, 3052, v);
        else
            AskHud(2, slot, list, item, 2122, v);
        return true;
    }
    return false;
}

// Stage 43: the equip and take-off moves; true when one was sent or refused.
bool EquipMoves(ItemClass& item, int list, int slot) {
    // For an item that is being worn, the move goes to the first empty bag slot. The index starts
    // at kBagWindowSlots, one past the last slot searched, and keeps that value when no empty slot
    // turns up.
    if (list == GridList::kEquipment || list == GridList::kEquipment2) {
        ListCtrl* bag = FindGrid(GridList::kBag);
        int free = kBagWindowSlots;
        for (int i = 0; bag && i < kBagWindowSlots; ++i)
            if (!bag->At(i)) {
                free = i;
                break;
            }
        MoveItemPacket m;
        m.sourceList = static_cast<uint8_t>(list);
        m.sourceSlot = static_cast<uint8_t>(slot);
        m.targetList = GridList::kBag;
        m.targetSlot = static_cast<uint8_t>(free);
        m.count = static_cast<uint32_t>(item.count);
        drop::SendMove(m);
        return true;
    }
    // Part codes 1 to 9 are put on from the bag alone, while 20 to 22 pass from whichever list
    // reaches this line. Worn items have already returned above, so they cannot be put on twice.
    const bool putOn = (list == GridList::kBag && item.partCode >= 1 && item.partCode <= 9) ||
                       (item.partCode >= 20 && item.partCode <= 22);
    if (!putOn)
        return false;
    // The level rules name base ids, so the variant digit is removed for the comparison; the move
    // request itself carries lists and slots, not this id.
    const uint64_t id = item.variantB ? VariantStrippedId(item.itemId) : item.itemId;
    const CharacterInfo& own = OwnCharacterInfo();
    // The two pairs of ids split the level range: this pair needs level 120 and grade 7 or more,
    // the next pair needs level 80 to 119.
    if ((id == 16900475 || id == 26900384) && (own.level < 120 || own.grade < 7)) {
        Line(3568, kChannel);
        return true;
    }
    if ((id == 16900476 || id == 26900385) && (own.level < 80 || own.level > 119)) {
        Line(3569, kChannel);
        return true;
    }
    MoveItemPacket m;
    m.sourceList = static_cast<uint8_t>(list);
    m.sourceSlot = static_cast<uint8_t>(slot);
    // The equipment page on show picks the target list, and the part code picks the slot within
    // it.
    m.targetList = SecondPage() ? GridList::kEquipment2 : GridList::kEquipment;
    m.targetSlot = static_cast<uint8_t>(ListCtrl::EquipSlotForKind(item.partCode));
    m.count = static_cast<uint32_t>(item.count);
    drop::SendMove(m);
    return true;
}

// Stage 46: the target of an item used on a character; false ends the use.
bool AimTargetedItem(ItemClass& item, UseItemPacket& p) {
    const uint64_t id = item.itemId;
    // Ends without a message when there is no own character or the item is still cooling, before
    // the target or the cool time is touched.
    if (!OwnExists() || item.coolRemaining)
        return false;
    const int own = drop::OwnId();
    const int ts = TargetSlot();
    // With no target the item falls back on the own character, except 1000000896, which may not be
    // used on oneself and so ends here. 1000000895 is the reverse: it goes to the own character
    // whatever is targeted.
    if (ts >= 10000) {
        if (id == 1000000896)
            return false;
        p.target = static_cast<uint32_t>(own);
    } else if (id == 1000000895) {
        p.target = static_cast<uint32_t>(own);
    } else {
        const int there = ObjectIdAt(ts);
        if (there == own && id == 1000000896)
            return false;
        // Zero stands for a target slot without an object, because the -1 from ObjectIdAt would
        // become a huge unsigned id.
        p.target = there < 0 ? 0 : static_cast<uint32_t>(there);
    }
    // The cool time starts on the client before the request is sent, so a quick second click is
    // stopped by the coolRemaining tests. The first quick-bar entry with the same id gets the same
    // time, which keeps both displays in step.
    item.SetCoolTime(item.recValue124, 1);
    ListCtrl* quick = FindGrid(GridList::kQuickBar);
    for (int i = 0; quick && i < quick->slotCount; ++i)
        if (auto* q = dynamic_cast<QuickClass*>(quick->At(i)); q && q->itemId == id) {
            q->SetCoolTime(item.recValue124, 1);
            break;
        }
    return true;
}

// Stage 49.
bool QuickBarExcludes(uint64_t id) {
    // The exclusion runs one way. 1008000007 is refused while 1008000068 or 1008000034 is on the
    // quick bar, and 1008000068 while 1008000034 or 1008000157 is, but 1008000034 itself is not
    // refused by these rules.
    return (id == 1008000007 && QuickBarHolds({1008000068, 1008000034})) ||
           (id == 1008000068 && QuickBarHolds({1008000034, 1008000157})) ||
           (id == 1008000008 && QuickBarHolds({1008000069, 1008000035})) ||
           (id == 1008000069 && QuickBarHolds({1008000035}));
}

// Stage 51: the variant digit, the scroll lines, the trace line, the request.
void SendStage(ItemClass& item, UseItemPacket& p) {
    // Rewrites the variant digit to 2 in the packet and leaves the item's own id alone. Ids above
    // 2000000001 keep that digit at the ten-millions place, others at the ten-thousands. For
    // 16930475 the digit is 30475 / 10000 = 3, and adding 20000 and taking off 30000 gives
    // 16920475.
    if (item.variantB) {
        const bool high = p.itemId > 2000000001ULL;
        const uint64_t unit = high ? 10000000ULL : 10000ULL;
        const uint64_t digit = high ? p.itemId % 100000000ULL / unit : p.itemId % 100000ULL / unit;
        if (digit != 2)
            p.itemId = p.itemId + 2 * unit - digit * unit;
    }
    const uint64_t id = item.itemId;
    // These ids aim at the targeted object, or at the own character when there is none. The test
    // uses the item's id, which the digit rewrite above did not change.
    if (id >= 1008000427 && id <= 1008000434) {
        const int ts = TargetSlot();
        const int there = ts >= 10000 ? -1 : ObjectIdAt(ts);
        p.target = static_cast<uint32_t>(there < 0 ? drop::OwnId() : there);
        MsgTable& texts = MainTextTable();
        char* scratch = texts.GetText(MsgTable::kScratchText2);
        const TraceArg args[] = {TraceArg(texts.GetText(3501)), TraceArg(texts.GetText(3502)),
                                 TraceArg(texts.GetText(3503)), TraceArg(texts.GetText(3504))};
        // The line is formatted into the scratch text first, because Line takes a text number and
        // not a string; Line then shows that scratch entry. Ids up to 1008000430 use format 3498,
        // the rest 3499.
        if (scratch)
            FormatTraceText(texts.GetText(id <= 1008000430 ? 3498 : 3499), args, 4, scratch,
                            MsgTable::kTextSize);
        Line(static_cast<int>(MsgTable::kScratchText2), kChannel);
    }
    if (Flag(ItemUseLinks().traceFlag)) {
        ItemUseRequestTime = 0;
        const uint32_t now = Now();
        char line[128];
        std::snprintf(line, sizeof line, "S INDEX:%" PRId64 " TIME:%d %d",
                      static_cast<int64_t>(item.itemId), static_cast<int>(ItemUseRequestTime),
                      static_cast<int>(now));
        ItemUseRequestTime = now;
        MessageUnit* unit = MessageUnit::MessageUnitNamed("REQ", line, 0, true, 0, static_cast<uint32_t>(-1));
        // The chat window takes over the message unit when it answers non-zero. In every other
        // case, a missing manager included, the unit still belongs to this function and has to be
        // deleted here.
        if (!g_pIFManager || !g_pIFManager->Query(S::kInterChat, InterfaceQuery::kAddMessageUnit,
                                                  reinterpret_cast<intptr_t>(unit)))
            delete unit;
        LogLine("%s", line);
    }
    SendUse(p);
}

}  // namespace

// The arguments are what the cursor holds, the list number and the slot. Every early return is the
// end of the use, so a rule added here has to sit after the checks it depends on: item is usable
// from the null test onwards, record after its lookup, and p just before the equip moves.
void ListCtrl::UseItem(int32_t held, int32_t list, int32_t slot) {
    const ItemUseLinkSet& links = ItemUseLinks();
    // Entry.
    if (ItemUseLock == 1)
        return;
    if (list != 0 && list != 1 && list != 13 && list != 60 && list != 69 && list != 123)
        return;
    // The range check comes before any grid access and before the slot is narrowed to a byte in
    // the packets.
    if (slot < 0 || slot > 114) {
        LogLine("RightClick Slot error :%d", slot);
        return;
    }
    if (list == GridList::kBag)
        if (ItemClass* b = ItemIn(GridList::kBag, slot); b && b->coolRemaining) {
            Line(40, kChannel);
            return;
        }
    // The quick-bar cool time has to be tested before the held branches, since a held value of 4
    // passes the slot to the HUD and returns.
    if (list == GridList::kQuickBar) {
        ListCtrl* quick = FindGrid(GridList::kQuickBar);
        if (auto* q = quick ? dynamic_cast<QuickClass*>(quick->At(slot)) : nullptr;
            q && q->coolRemaining) {
            Line(40, kChannel);
            return;
        }
    }
    if (held == 4) {
        if (At(slot))
            if (const auto& f = SlotHudLinks().useQuickSlot)
                f(slot);
        return;
    }
    if (held == 11) {
        Hand(S::kInterPetQuickslot, HandOverOp::kUseCheck, list, slot, 0, 0);
        return;
    }
    if (held != 0)
        return;
    // Quick-bar slots are served by the held branches above; with an empty hand they end here.
    if (list == GridList::kQuickBar || list == GridList::kPetQuickBar)
        return;
    if (list == GridList::kBag && Shown(S::kInterManufacture))
        return;
    ItemClass* item = ItemIn(list, slot);
    if (!item)
        return;
    // While the second equipment page is open, part code 20 is refused with a line and 22
    // silently. On map 8001 that page also blocks every bag item with a part code of 1 or more.
    if (list == GridList::kBag && SecondPage()) {
        if (item->partCode == 20) {
            Line(2656, kChannel);
            return;
        }
        if (item->partCode == 22)
            return;
        if (drop::CurrentMap() == 8001 && item->partCode >= 1) {
            Line(40, kChannel);
            return;
        }
    }
    const uint64_t id = item->itemId;
    if (id == 1008000122)
        return;

    // Map and level gates.
    const int map = drop::CurrentMap();
    const CharacterInfo& own = OwnCharacterInfo();
    // Without the link, nothing is blocked on this map at this point; the later kTableE rule still
    // applies.
    if (map == 8001 && links.bloodBattleAllows && !links.bloodBattleAllows(id))
        return;
    if (((map >= 25202 && map <= 25210) || OnMapRange(map, {25301, 25501, 25701})) &&
        InIds(kTableA, id)) {
        Line(3477, kChannel);
        return;
    }
    if (OnMapRange(map, {5201, 5401, 5601, 21001, 25301, 25501, 25701, 4001}) &&
        InIds(kTableB, id)) {
        Line(1902, kChannel);
        return;
    }
    if (id == 1000000643 && own.grade < 6) {
        Line(3334, kChannel);
        return;
    }
    if (list == GridList::kBag && item->IsRepairable() && item->GetDurability() <= 0) {
        Line(4127, kChannel12);
        return;
    }
    // Both ids need grade 6 and level 115. 1008000049 is then stored in pendingUse and waits for
    // the confirmation, while 1008000048 needs a status counter of at least 1 and is sent at once
    // with the own id in the header.
    if (id == 1008000049 || id == 1008000048) {
        if (own.grade < 6 || own.level < 115) {
            Line(3515, kChannel);
            return;
        }
        if (id == 1008000049) {
            pendingUse = {id, slot, list, static_cast<uint32_t>(item->count)};
            ShowUseConfirm(3518, 1);
            return;
        }
        if (Value(links.statusCounter) < 1) {
            Line(3302, kChannel);
            return;
        }
        SendUse(UseRequestOf(list, slot, id, item->count, true));
        return;
    }
    if (id == 1600002) {
        if (Flag(links.pendingAction))
            return;
        const auto& mode = InterfaceWorld().mapMode;
        if (mode && mode() != 0) {
            Line(1244, kChannel);
            return;
        }
        AskHud(0, slot, list, *item, 0, 0);
        return;
    }
    if (list == GridList::kBag && item->kind >= 27 && item->kind <= 29) {
        // Kinds 27, 28 and 29 give cursor modes 6, 7 and 8. There is no return, so the same use
        // continues through the stages below.
        SetCursorMode(6 + item->kind - 27);
        if (links.setPendingAction)
            links.setPendingAction(true);
    }
    if (item->inUseMark && (id == 1008000016 || id == 1008000017))
        return;
    if (id == 1000000426) {
        if (!WindowExists(S::kInterLuckyBox))
            return;
        if (!Hand(S::kInterLuckyBox, HandOverOp::kUseCheck, list, slot, id, 0))
            Line(240, kChannel);
        Hand(S::kInterLuckyBox, HandOverOp::kUseShow, list, slot, id, 1);
        return;
    }
    if (id == 1008000216 || id == 1008000259 || id == 1000000899) {
        Line(2966, kChannel);
        return;
    }
    // This line informs without ending the use, unlike the block above it.
    if (id == 1000000438 || id == 1000000439)
        Line(2441, kChannel);
    // Within this id range the hundred-thousands digit decides: 812034567 / 100000 = 8120 ends in
    // 0 and stops here, while 812134567 gives 8121 and goes on.
    if (id >= 800000000 && id <= 899999999 && id / 100000 % 10 == 0)
        return;
    if (item->partCode == 11)
        return;
    if (id == 1000000901 && links.lastGuardedResult) {
        const uint32_t last = links.lastGuardedResult();
        const uint32_t now = Now();
        // The distance is taken from the larger tick to the smaller, so the unsigned subtraction
        // cannot wrap when the recorded tick is ahead of now. A recorded value of 0 means there is
        // no result to guard against.
        const uint32_t apart = now >= last ? now - last : last - now;
        if (last != 0 && apart < kUseResultGuardMs)
            return;
    }
    if (id == 1000000702 && !PremiumServiceFlag) {
        Line(2121, kChannel);
        return;
    }
    if (InRanges(kBooks, id)) {
        Hand(S::kInterMugongLearn, HandOverOp::kUseShow, list, slot, id, item->count);
        return;
    }
    // These ids are held back silently while the item worn in equipment slot 14 is cooling.
    if ((id >= 1000000065 && id <= 1000000068) || (id >= 1000000083 && id <= 1000000086))
        if (ItemClass* worn = ItemIn(GridList::kEquipment, 14); worn && worn->coolRemaining)
            return;
    if (list != GridList::kBag && id != 1008000065 && id != 1008000066 && id != 1008000076) {
        // Takes the millions digit: 1007000002 / 1000000 = 1007, which gives 7, so outside the bag
        // that item is refused. The three ids named in the condition are exempt.
        const uint64_t millions = id / 1000000 % 10;
        if (millions == 7 || millions == 8) {
            Line(1196, kChannel);
            return;
        }
    }
    if ((id == 1008000086 || id == 1008000087 || id == 1008000135 || id == 1000000618) &&
        Shown(S::kInterNPCUnLock))
        return;
    if (id >= 1008000133 && id <= 1008000135 && !PremiumServiceFlag) {
        Line(2442, kChannel);
        return;
    }
    if (item->kind == 31) {
        // The couple window gets list 1 and the object's own slot index, not the list and slot
        // passed in.
        Hand(S::kInterCouple, HandOverOp::kUseShow, 1, item->SlotIndex(), id, 0);
        return;
    }
    if (InIds(kTableD, id)) {
        // Only the answer 2 brings up the exit window; either way the use carries on below.
        if (Hand(S::kInterAutoPlay, HandOverOp::kUseCheck, list, slot, id, 50) == 2)
            Hand(S::kInterExit, HandOverOp::kUseShow, list, slot, id, 98);
    }
    for (InterfaceWindowSlot looks : {S::kInterHairdressing, S::kInterChangeLooksPet}) {
        if (!Shown(looks))
            continue;
        const bool hair = looks == S::kInterHairdressing;
        // The first matching rule picks the text, and 0 means this window has no objection. Five
        // of the ids count only for the hairdressing window.
        int text = 0;
        if (id == 1000000110)
            text = 2090;
        else if (id == 1007000002 || id == 1007000003 || id == 1007000023 ||
                 (hair && (id == 1007000020 || id == 1700001 || id == 1700002 ||
                           id == 1700003 || id == 1007000021)))
            text = 933;
        else if ((item->partCode >= 1 && item->partCode <= 9) ||
                 (item->partCode >= 20 && item->partCode <= 22))
            text = 2089;
        if (text) {
            Line(text, kChannel);
            return;
        }
    }

    // Time-limited items.
    if (list == GridList::kEquipment && item->timeKind == 2 && !item->expired) {
        Line(2149, kChannel);
        return;
    }
    if (list == GridList::kBag && TimeLimitedBagRules(*this, *item, list, slot))
        return;

    // Record lookup. The rules compare the id without its variant digit; the object keeps its
    // own id, so the grid and the hand never lose it.
    const uint64_t lookup = item->variantB ? VariantStrippedId(id) : id;
    const ItemRecord* record = FindItemRecord(lookup);
    // Everything below may read the record, so an unknown item ends here; the log is keyed by id
    // to avoid repeating the line on each click.
    if (!record) {
        char line[96];
        std::snprintf(line, sizeof line, "UseItem: item %" PRIu64 " has no record", id);
        LogOncePerKey("UseItem", static_cast<int64_t>(id), line);
        return;
    }
    if (IsPetItem(*record)) {
        // An unset petSlot link counts as having no pet. The five exempt ids are sent even then.
        const bool noPet = OwnExists() && (!links.petSlot || links.petSlot() == kNoTargetSlot);
        const bool exempt = lookup == 1000000081 || (lookup >= 1000000192 && lookup <= 1000000195);
        if (noPet && !exempt)
            return;
        // The pet request carries the stripped id and the own id in the header, and skips every
        // stage below, SendStage included.
        SendUse(UseRequestOf(list, slot, lookup, item->count, true));
        return;
    }
    if (IsGuildUniformItem(id) && own.guildId == 0)
        return;
    if (id == 1600001) {
        Hand(S::kInterInventory, HandOverOp::kUseShow, list, slot, id, 0);
        return;
    }
    // Works in two passes. The first looks for one of the guarding buffs in the first 50 slots and
    // skips gaps. Only if one is found does the second pass refuse a buff that is already running
    // or one with id 14, 24, 34 or 44, stopping at the first empty slot.
    if (item->kind == 5) {
        ListCtrl* buffs = FindGrid(GridList::kBuffs);
        bool guarded = false;
        for (int i = 0; buffs && i < buffs->slotCount && i < 50 && !guarded; ++i)
            if (SlotObject* o = buffs->At(i))
                guarded = (o->itemId >= 1000000959 && o->itemId <= 1000000963) ||
                          (o->itemId >= 1000000717 && o->itemId <= 1000000720);
        for (int i = 0; guarded && buffs && i < buffs->slotCount; ++i) {
            SlotObject* o = buffs->At(i);
            if (!o)
                break;
            if (o->itemId == id) {
                Line(2493, kChannel);
                return;
            }
            if (o->itemId == 14 || o->itemId == 24 || o->itemId == 34 || o->itemId == 44) {
                Line(2491, kChannel);
                return;
            }
        }
    }
    // Marks the matching bag items and lets the use continue; with the link unset the state counts
    // as 0, so the marking happens.
    if ((id == 1008000614 || id == 1008000016 || id == 1008000017) && OwnExists() &&
        Value(links.stateValue) != 2)
        MarkBag({id});
    if (id == 1000000906 && BuffGridHolds(1000000906)) {
        Line(1324, kChannel);
        return;
    }
    if (id == 1100004 && !PremiumServiceFlag) {
        Line(2121, kChannel);
        return;
    }
    // The use is parked in pendingUse before the confirmation opens, so the answer can find its
    // id, slot, list and count. 1100004 gets here only with the premium flag set, thanks to the
    // check above.
    if (id == 1008000233 || id == 1008000234 || id == 1008000235 || id == 1008001040 ||
        id == 1008001041 || id == 1100004) {
        pendingUse = {id, slot, list, static_cast<uint32_t>(item->count)};
        ShowUseConfirm(3114, 1);
        return;
    }

    // Requests.
    UseItemPacket p = UseRequestOf(list, slot, id, item->count, false);
    if (EquipMoves(*item, list, slot))
        return;
    // Each family blocks its own three ids; an unset link gives 0, which blocks none.
    const int family = Value(links.buffFamily);
    if ((family == 1 && (id == 1008000312 || id == 1008000318 || id == 1008000320)) ||
        (family == 2 && (id == 1008000317 || id == 1008000319 || id == 1008000311))) {
        Line(40, kChannel);
        return;
    }
    if (map == 8001 && InRanges(kTableE, id)) {
        Line(1196, kChannel);
        return;
    }
    if (map == 9001 || map == 9101 || map == 9201) {
        if (InRanges(kTableE, id) || id == 1000000700) {
            Line(1196, kChannel);
            return;
        }
        if (InIds(kTableF1902, id)) {
            Line(1902, kChannel);
            return;
        }
    }
    {
        // Kinds 9 and 10 in the record need a target. The helper writes it into p, and a false
        // answer ends the use without a request.
        const uint32_t kind = record->U32(424);
        if (kind == 9 || kind == 10)
            if (!AimTargetedItem(*item, p))
                return;
    }
    // These ids need an existing target that is either the own character or an object of the
    // player class; there is no fallback to oneself as in AimTargetedItem.
    if (id >= 1000000910 && id <= 1000000915) {
        const int ts = TargetSlot();
        const int there = ts >= 10000 ? -1 : ObjectIdAt(ts);
        if (there < 0) {
            Line(1383, kChannel);
            return;
        }
        if (there != drop::OwnId() && ClassIdAt(ts) != kPlayerClassId) {
            Line(2416, kChannel);
            return;
        }
        p.target = static_cast<uint32_t>(there);
    }
    if (Hand(S::kInterMacro, HandOverOp::kUseCheck, list, slot, id, 0)) {
        Line(1517, kChannel);
        return;
    }
    if (QuickBarExcludes(id)) {
        Line(1196, kChannel);
        return;
    }
    // Ids inside this range go through the per-item dispatch, where false means the use is
    // finished; the others go straight on to the request.
    if (id >= kDispatchFirst && id <= kDispatchLast) {
        UseContext use{*this, *item, list, slot, p};
        if (!DispatchItemUse(use))
            return;
    }
    // The warp point is recorded just before the request and skipped on maps that either map-set
    // test claims; an unset test claims none.
    if (InIds(kWarpPointItems, id) && links.warpPointRecorded) {
        const InterfaceWorldLinks& w = InterfaceWorld();
        if (!(w.isMapSet2401 && w.isMapSet2401(map)) && !(w.isMapSet21001 && w.isMapSet21001(map)))
            links.warpPointRecorded();
    }
    SendStage(*item, p);
}

CLIENT_LINK_TABLE(ItemUseLinkSet, ItemUseLinks(), ownExists, targetSlot, petSlot, objectIdAt,
                  classIdAt, stateValue, traceFlag, markState, statusCounter, pendingAction,
                  setPendingAction, tradeOpen, cameraViewState, buffFamily, lastGuardedResult,
                  tick, bloodBattleAllows, npcDialogueOpen, coupleState, chatPendingCommand,
                  personalShopBusy, abilityExchange, playerRecord, sajeRequest, selectTarget,
                  warpPointRecorded);
