// The per-item dispatch of the use sequence: the row of table C that the used id names either
// ends the use (a service window takes it, a box asks, a refusal, a special request) or lets it
// go on to the sending stage.
#include <cstdio>

#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/slots/DropContext.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/ItemUseRules.h"
#include "windows/slots/ItemUseSteps.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"

namespace itemuse {
namespace {

using S = InterfaceWindowSlot;

// A link that was not installed reads as no dialogue, so the item windows stay reachable.
bool NpcDialogueOpen() {
    const auto& f = ItemUseLinks().npcDialogueOpen;
    return f && f();
}

// Sent with list, slot and id 0, as a plain question; any answer other than 0 means the window
// still keeps an item.
bool Keeps(InterfaceWindowSlot window) {
    return Hand(window, HandOverOp::kUseKeepsItem, 0, 0, 0, 0) != 0;
}

// Hands the item's place and id to the window and ends the use. The result of the hand-over is
// dropped, so the window's answer cannot bring the use back to the sending stage.
bool Check(UseContext& u, InterfaceWindowSlot window) {
    Hand(window, HandOverOp::kUseCheck, u.list, u.slot, u.item.itemId, 0);
    return false;
}

// Same path as Check with another operation; callers first ask whether the window keeps an item,
// so that it is not given a second one.
bool Open(UseContext& u, InterfaceWindowSlot window) {
    Hand(window, HandOverOp::kUseRequestOpen, u.list, u.slot, u.item.itemId, 0);
    return false;
}

bool Refuse(int text, int channel = 9) {
    Line(text, channel);
    return false;
}

bool HudFlag(int which) {
    // The HUD's auto-item flags follow the bar: set while the auto items are registered.
    return which == 1 ? QuickBarHolds({1008000034, 1008000157}) : QuickBarHolds({1008000035});
}

bool BuffConflictFree(uint64_t id) {
    const auto& f = SlotHudLinks().checkBuffItemConflict;
    return !f || f(id);
}

// Without the link the state is 0, which lets a couple request through but makes the couple gift
// end with 2964.
int CoupleState() {
    const auto& f = ItemUseLinks().coupleState;
    return f ? f() : 0;
}

// The request-confirm box with a copy of the use; marks the bag items of the ids.
template <size_t N>
bool ConfirmWithMarks(UseContext& u, const char* text, const char* second,
                      const uint64_t (&ids)[N]) {
    const auto bytes = u.request.Bytes();
    if (u.grid.requestBox.frame)
        u.grid.OpenRequestConfirmBox(text, second, bytes.data(), static_cast<int>(bytes.size()));
    ListCtrl* bag = FindGrid(GridList::kBag);
    // Entries before the first -1 belong to slots marked earlier; new ones are added after them,
    // so an earlier mark's record is not overwritten.
    int next = 0;
    while (next < kMarkedBagSlots && u.grid.markedSlots[next] != -1)
        ++next;
    for (int i = 0; bag && i < kBagSlotCount; ++i) {
        auto* b = dynamic_cast<ItemClass*>(bag->At(i));
        if (!b || !InIds(ids, b->itemId))
            continue;
        b->inUseMark = 1;
        if (next < kMarkedBagSlots)
            u.grid.markedSlots[next++] = i;
    }
    return false;
}

// Unlike ConfirmWithMarks this sets only the marks on the items; nothing is written to
// markedSlots.
void MarkPremiumSet() {
    ListCtrl* bag = FindGrid(GridList::kBag);
    for (int i = 0; bag && i < kBagSlotCount; ++i)
        if (auto* b = dynamic_cast<ItemClass*>(bag->At(i)); b && InIds(kPremiumMarkSet, b->itemId))
            b->inUseMark = 1;
}

// Decides in this order: running buffs, an item already in the premium window, the two ids with a
// selection window, then the kind. It returns false on every path, so a premium item does not go
// on to the sending stage from here.
bool Premium(UseContext& u) {
    const uint64_t id = u.item.itemId;
    ListCtrl* buffs = FindGrid(GridList::kBuffs);
    for (int i = 0; buffs && i < buffs->slotCount; ++i) {
        SlotObject* o = buffs->At(i);
        // The first empty entry ends the scan, so the buff grid is read as filled from the front
        // without gaps.
        if (!o)
            break;
        // Entry order counts. With 1008000028 in use, a buff 1008000028 met first ends the scan
        // and lets the item on, while a buff 1008000032 met first refuses it. 1008000075 and
        // 1008000093 are not in kPremiumOwnPass, so their own running buff refuses them.
        if (o->itemId == id && InIds(kPremiumOwnPass, id))
            break;
        if (InIds(kPremiumBusy, o->itemId))
            return Refuse(929);
    }
    if (Keeps(S::kInterPremiumWin))
        return Refuse(929);
    // These two leave before the kind is looked up; the last value, 1, tells this call of the
    // selection window from those that pass 2 or 0.
    if (id == 1008000027 || id == 1008000227) {
        Hand(S::kInterPremiumSelect, HandOverOp::kUseShow, u.list, u.slot, id, 1);
        return false;
    }
    // 1008000050 has kind 2 in the table but goes to the window as 0; the local kind stays 2, so
    // it does not mark the set below.
    const int kind = PremiumKindOf(id);
    Hand(S::kInterPremiumWin, HandOverOp::kUseShow, u.list, u.slot, id,
         id == 1008000050 ? 0 : kind);
    // Kind 1 belongs to 1008000028 and 1008000051. The set is marked only if the bag holds
    // something at the used slot number.
    if (kind == 1 && FindGrid(GridList::kBag) && FindGrid(GridList::kBag)->At(u.slot))
        MarkPremiumSet();
    return false;
}

// Walks from the target slot to an object id, then to a player record, and sends only when side
// and level fit. The request goes through its own link, so the result is false on success too.
bool Saje(UseContext& u) {
    if (!OwnExists())
        return false;
    const int ts = TargetSlot();
    if (ts == kNoTargetSlot)
        return false;
    const int there = ts >= 10000 ? -1 : ObjectIdAt(ts);
    if (there < 0)
        return Refuse(1383);
    if (ClassIdAt(ts) != kPlayerClassId || there == drop::OwnId())
        return Refuse(2416);
    // The other players' records hold character ids 0 to 2,999: a target id outside them has
    // no record to read, and the request ends as for a target without one.
    int side = 0, level = 0;
    const auto& record = ItemUseLinks().playerRecord;
    if (!record || !record(there, &side, &level))
        return false;
    // Side 0 fits either side; any other must equal the own side.
    if (side != 0 && side != OwnCharacterInfo().side)
        return Refuse(519);
    static constexpr int kNeed[5] = {65, 45, 25, 15, 10};
    // 1000000279 gives row 2: the target needs level 25, and a lower one is refused with 2404. The
    // index stays in 0 to 4 because kTableC sends just 1000000277 to 1000000281 here.
    const int row = static_cast<int>(u.item.itemId - 1000000277);
    if (level < kNeed[row])
        return Refuse(2402 + row);
    // Cleared before the bytes are built, so the payload carries 0 and the character id travels
    // only as the separate argument.
    u.request.target = 0;
    const auto bytes = u.request.Bytes();
    if (const auto& send = ItemUseLinks().sajeRequest)
        send(there, bytes.data() + 6, kUseItemRequestPayload);
    return false;
}

// The refusals run from the camera to the map sets and the first that fits wins. Passing them all
// returns true, so the recall itself goes out at the sending stage.
bool Recall(UseContext& u) {
    const ItemUseLinkSet& links = ItemUseLinks();
    if (links.cameraViewState && links.cameraViewState() != 0)
        return Refuse(40);
    const int map = drop::CurrentMap();
    // The hand-over does not end the use: the tests below still run and can refuse it.
    if (map == 8001)
        Hand(S::kInterNpc, HandOverOp::kUseShow, u.list, u.slot, u.item.itemId, 0);
    if (links.tradeOpen && links.tradeOpen())
        return Refuse(925);
    if (Shown(S::kInterExchange))
        return Refuse(926);
    if (Shown(S::kInterParty))
        return Refuse(927);
    if (links.markState && links.markState() == 1)
        return Refuse(2098);
    const InterfaceWorldLinks& world = InterfaceWorld();
    const auto in = [map](const std::function<bool(int)>& set) { return set && set(map); };
    if (in(world.isMapSet21001))
        return Refuse(2324);
    // A map in both sets is skipped, and the use is sent whether or not the window was told.
    if (!in(world.isMapSet2401) && in(world.isMapSet4001))
        Hand(S::kInterMunpaWar, HandOverOp::kUseShow, u.list, u.slot, u.item.itemId, 0);
    return true;
}

bool PouchConfirm(UseContext& u) {
    if (!BagHolds(1600001))
        return Refuse(2466, 12);
    const uint64_t id = u.item.itemId;
    // 1008000146 gives 60 and 1008000147 gives 90; the other four ids of the row give 30.
    const int n = id == 1008000146 ? 60 : id == 1008000147 ? 90 : 30;
    MsgTable& texts = MainTextTable();
    char text[512];
    const TraceArg args[] = {TraceArg(n), TraceArg(n)};
    FormatTraceText(texts.GetText(2468), args, 2, text, sizeof text);
    return ConfirmWithMarks(u, text, "", kPouchConfirmIds);
}

}  // namespace

// True lets the caller go on to the sending stage; false means the use is finished here, whether
// it was refused, handed to a window or sent as another packet. Every Row has a case, and each
// case returns.
bool DispatchItemUse(UseContext& u) {
    const uint64_t id = u.item.itemId;
    switch (RowOf(id)) {
        case Row::kSend:
            return true;
        case Row::kCharmExpiry: {
            ItemClass* bag = ItemIn(GridList::kBag, u.slot);
            // Both flags are needed; with only one set the item goes to the charm window like an
            // unexpired one. The line does not stop the use.
            if (bag && bag->expired && bag->expiredShade) {
                Line(1839);
                return true;
            }
            return Check(u, S::kCInterCharm);
        }
        case Row::kCharm:
            return Check(u, S::kCInterCharm);
        case Row::kAutoItem1:
            return HudFlag(1) ? Refuse(1196) : true;
        case Row::kAutoItem2:
            return HudFlag(2) ? Refuse(1196) : true;
        case Row::kBuffConflict:
            return BuffConflictFree(id);
        case Row::kBuffFamily:
            for (uint64_t member : kBuffFamily)
                if (!BuffConflictFree(member))
                    return false;
            return true;
        case Row::kSpecialItem:
            if (const auto& f = SlotHudLinks().canUseSpecialItem)
                f(id, u.slot);
            return false;
        case Row::kAttributeJesukbu:
            if (NpcDialogueOpen())
                return false;
            if (Keeps(S::kCInterCharm) || Keeps(S::kInterJesukbu) ||
                Keeps(S::kInterAttributeJesukbu))
                return Refuse(929);
            return Open(u, S::kInterAttributeJesukbu);
        case Row::kSaje:
            return Saje(u);
        case Row::kGibo:
        case Row::kSoulStone:
            if (NpcDialogueOpen())
                return false;
            if (u.list != GridList::kBag)
                return Refuse(878, 12);
            if (Keeps(S::kInterSoulStone) || Keeps(S::kInterGibo))
                return Refuse(929);
            return Open(u, RowOf(id) == Row::kGibo ? S::kInterGibo : S::kInterSoulStone);
        case Row::kWeight: {
            const CharacterInfo& own = OwnCharacterInfo();
            // 750 of 1000 gives 75 and passes; 1000 of 1000 gives 100 and is refused. A limit of 0
            // is set to 100, which avoids the division and refuses the use.
            const float load = own.weightLimit != 0
                                   ? static_cast<float>(own.weight) / own.weightLimit * 100.0f
                                   : 100.0f;
            return load < 100.0f ? true : Refuse(219);
        }
        case Row::kCoupleRequest: {
            const int map = drop::CurrentMap();
            if (map == 8001 || map == 9101 || map == 9001 || map == 9201)
                return Refuse(40);
            if (CoupleState() == 1)
                return Refuse(2839);
            const auto bytes = u.request.Bytes();
            if (u.grid.requestBox.frame)
                u.grid.OpenRequestConfirmBox(MainTextTable().GetText(2837), nullptr, bytes.data(),
                                             static_cast<int>(bytes.size()));
            return false;
        }
        case Row::kTargetUse: {
            if (!OwnExists())
                return false;
            const int ts = TargetSlot();
            // kNoTargetSlot is 65535, so the same test covers having no target; both cases end
            // without a line.
            const int there = ts >= 10000 ? -1 : ObjectIdAt(ts);
            if (there < 0)
                return false;
            ItemTargetUsePacket t;
            t.list = u.list;
            t.slot = u.slot;
            t.itemId = id;
            t.target = static_cast<uint32_t>(there);
            const auto bytes = t.Bytes();
            SendGridRequest(bytes.data(), static_cast<int>(bytes.size()));
            return false;
        }
        case Row::kHighLevel: {
            const CharacterInfo& own = OwnCharacterInfo();
            return own.level >= 115 && own.grade >= 6 ? true : Refuse(146);
        }
        case Row::kCoupleGift: {
            const int state = CoupleState();
            if (state == 0)
                return Refuse(2964);
            if (state == 1)
                return Refuse(2839);
            Hand(S::kInterCouple, HandOverOp::kUseCheck, u.list, u.slot, id, 0);
            return false;
        }
        case Row::kRecall:
            return Recall(u);
        case Row::kStatusReply:
            return Check(u, S::kInterStatusReply);
        case Row::kMugong:
            if (!WindowExists(S::kInterMugong))
                return true;
            return Check(u, S::kInterMugong);
        case Row::kDye:
            return Check(u, S::kCInterDye);
        case Row::kCoatChange:
            return Check(u, S::kInterCoatChange);
        case Row::kHairdressing:
            return Check(u, S::kInterHairdressing);
        case Row::kPetLooks:
            return Check(u, S::kInterChangeLooksPet);
        case Row::kByulho:
            return Check(u, S::kInterByulho);
        case Row::kMyAging:
            if (NpcDialogueOpen())
                return false;
            if (Keeps(S::kInterMyAging))
                return Refuse(929);
            return Open(u, S::kInterMyAging);
        case Row::kJesukbu:
            if (NpcDialogueOpen() || Shown(S::kInterExchange))
                return false;
            if (Keeps(S::kCInterCharm) || Keeps(S::kInterJesukbu) ||
                Keeps(S::kInterAttributeJesukbu))
                return Refuse(929);
            return Open(u, S::kInterJesukbu);
        case Row::kAttribute:
            // The attribute window is the NPC box's: the charm's id tells its hand-overs apart.
            if (NpcDialogueOpen())
                return false;
            if (Hand(S::kInterNpc, HandOverOp::kUseKeepsItem, 0, 0, id, 0) != 0)
                return Refuse(929);
            return Open(u, S::kInterNpc);
        case Row::kNpcEnchant:
            if (NpcDialogueOpen())
                return false;
            if (Keeps(S::kInterNpc))
                return Refuse(929);
            return Open(u, S::kInterNpc);
        case Row::kJedanbu: {
            // The box keeps the item use it would have sent and sends it to the pet on OK.
            if (NpcDialogueOpen())
                return false;
            const auto bytes = u.request.Bytes();
            // Filled by hand because Hand takes no record pointer. The pointer leads into the
            // local bytes, past the first six, and is valid only until this block ends.
            SlotHandOver h;
            h.op = HandOverOp::kUseRequestOpen;
            h.list = u.list;
            h.slot = u.slot;
            h.id = id;
            h.record = bytes.data() + 6;
            HandOver(S::kInterJedanbu, h);
            return false;
        }
        case Row::kQuickA:
            return QuickBarHolds({1008000034, 1008000157}) ? true : Refuse(1275);
        case Row::kQuickB:
            return QuickBarHolds({1008000035}) ? true : Refuse(1275);
        case Row::kBuffOnce:
            return BuffGridHolds(1008000067) ? Refuse(1394) : true;
        case Row::kWarpToParty:
            return Check(u, S::kInterWarpToParty);
        case Row::kCallToGuild:
            return Check(u, S::kInterCallToGuild);
        case Row::kPremiumChoice:
            Hand(S::kInterPremiumSelect, HandOverOp::kUseShow, u.list, u.slot, id, 2);
            return false;
        case Row::kNameChange: {
            if (NpcDialogueOpen() || Shown(S::kCInterCharm) || Shown(S::kInterPremiumCharm) ||
                Shown(S::kInterExchange))
                return false;
            NameChangeCheckPacket n;
            n.headerId = static_cast<uint16_t>(drop::OwnId());
            const auto bytes = n.Bytes();
            SendGridRequest(bytes.data(), static_cast<int>(bytes.size()));
            // Shown at once; the answer to the check packet is not awaited here.
            Hand(S::kInterNameChange, HandOverOp::kUseShow, u.list, u.slot, id, 0);
            return false;
        }
        case Row::kInitiateAbility:
            if (Hand(S::kInterInitiateAbility, HandOverOp::kUseBusy, u.list, u.slot, id, 0))
                return false;
            return Check(u, S::kInterInitiateAbility);
        case Row::kPremiumUse:
            Hand(S::kInterPremiumWin, HandOverOp::kUseShow, u.list, u.slot, id,
                 id == 1008000140 ? 36 : 35);
            MarkPremiumSet();
            return false;
        case Row::kPremium:
            return Premium(u);
        case Row::kPremiumPair: {
            // 1008000311, 1008000317 and 1008000319 give 37; 1008000312, 1008000318 and 1008000320
            // give 38. Both windows get the item, the selection window with 0.
            const bool first = id == 1008000311 || id == 1008000317 || id == 1008000319;
            Hand(S::kInterPremiumWin, HandOverOp::kUseShow, u.list, u.slot, id, first ? 37 : 38);
            Hand(S::kInterPremiumSelect, HandOverOp::kUseShow, u.list, u.slot, id, 0);
            return false;
        }
        case Row::kPouchConfirm:
            return PouchConfirm(u);
        case Row::kBoxConfirm:
            return ConfirmWithMarks(u, MainTextTable().GetText(1930),
                                    MainTextTable().GetText(1931), kBoxConfirmIds);
    }
    return true;
}

}  // namespace itemuse
