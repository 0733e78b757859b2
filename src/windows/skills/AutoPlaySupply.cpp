/*
 * Runs the automatic supply trip as a numbered state machine: odd states send a request, even
 * states wait for its answer. Update decides when a trip starts and, once per tick, either calls
 * Step or gives up on an answer that is overdue. OnPacket moves a waiting state on to the next odd
 * one. Storage, Sale and Purchase may send several packets at once and count them in replies,
 * which the answers count down before the trip goes on. The same class follows the character's
 * death and revival, which can itself request a trip. Reset has to come first, as it starts the
 * supply clock.
 */
#include "windows/skills/AutoPlaySupply.h"

#include <algorithm>

#include "framework/Log.h"
#include "net/PacketFields.h"
#include "windows/skills/AutoPlayEngine.h"

namespace autoplay {

namespace {

class Packet {
public:
    // The buffer starts zeroed, so any offset not written goes out as 0. The size word is the
    // caller's and is not derived from total.
    Packet(uint16_t opcode, uint16_t sizeWord, int total) : b_(static_cast<size_t>(total), 0) {
        Put(2, opcode, 2);
        Put(4, sizeWord, 2);
    }
    // Writes the low n bytes of v, lowest first, at an offset from the packet's start: Put(6,
    // 0x0102, 2) stores 02 at 6 and 01 at 7. Bytes past the end are dropped, and n must not exceed
    // 8.
    Packet& Put(int at, uint64_t v, int n) {
        for (int i = 0; i < n && static_cast<size_t>(at + i) < b_.size(); ++i)
            b_[static_cast<size_t>(at + i)] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    std::vector<uint8_t>& Bytes() { return b_; }

private:
    std::vector<uint8_t> b_;
};

using namespace packet_fields;

// While the character is on one of these maps, Update drops any trip to idle and starts none.
constexpr int kSupplyMaps[] = {5201, 5401, 5601, 25301, 25501, 25701};

// Which entry of the premium list a bag item's id falls under: the group (0 HP, 1 MP,
// 2 ammunition) of the first entry that lists it, -1 for none.
int GroupOfEntry(int entry) {
    // Entry 10 must be caught here and 11 by the next test, or both would fall through to group 2.
    // Purchase relies on 10, 11 and 12 giving groups 0, 1 and 2.
    if (entry <= 4 || entry == 10)
        return 0;
    if (entry <= 9 || entry == 11)
        return 1;
    return 2;
}

}  // namespace

bool PassesSupplyFilter(const uint8_t (&filter)[9], uint64_t id, bool store) {
    const ItemInfo item = LookUpItem(id);
    // Items marked as bound (bit 4 or 5) never go to the warehouse.
    if (store && (item.flags & 0x30))
        return false;
    const int c = item.cls, k = item.kind;
    const StoneKind stone = StoneKindOf(id);
    // The catch-all class is narrower for storing: an item of kind 40 outside the filter classes
    // counts as other when selling, but not when storing.
    const bool other = IsOutsideFilterClasses(item, id) && (store ? (k < 38 || k > 42) : k != 42);
    const bool matches[9] = {c == 3,
                             c == 1,
                             c == 2 || c == 4,
                             stone == StoneKind::kA,
                             stone == StoneKind::kB,
                             stone == StoneKind::kC,
                             c == 6 || c == 7 || c == 8,
                             k == 42,
                             other};
    // filter[i] switches on matches[i], so the order of the list above is part of the saved
    // format. One enabled match is enough, and a filter with nothing enabled passes nothing.
    for (int i = 0; i < 9; ++i)
        if (filter[i] && matches[i])
            return true;
    return false;
}

void SupplyRun::Reset(int revivals) {
    state = kSupplyIdle;
    replies = 0;
    remainingRevivals = revivals;
    revivePending = false;
    lastSupplyMs_ = host_.NowMs();
}

// Does nothing while a trip is under way, so repeated calls cannot restart it halfway.
void SupplyRun::Request() {
    if (state <= kSupplyIdle)
        state = 1;
}

bool SupplyRun::Update(int map, int hp, int hpMax, uint32_t lastFightMs) {
    const uint32_t now = host_.NowMs();
    if (std::find(std::begin(kSupplyMaps), std::end(kSupplyMaps), map) != std::end(kSupplyMaps)) {
        state = kSupplyIdle;
        return false;
    }
    // A fight counts as a supply: the every-n-seconds run waits for a calm stretch.
    if (static_cast<int32_t>(lastFightMs - lastSupplyMs_) > 0)
        lastSupplyMs_ = lastFightMs;
    // With 30 percent set, 250 of 1,000 HP requests a trip (0.30 > 0.25), while exactly 300 is not
    // meant to. The hpMax test prevents a division by zero before the gauges are known.
    if (record_.premiumFlags[1] && hpMax > 0 &&
        static_cast<float>(record_.supplyHpPercent) / 100.0f >
            static_cast<float>(hp) / static_cast<float>(hpMax))
        Request();
    // The floor of 1 keeps a zero or negative setting from turning into no wait or a huge unsigned
    // one. A setting of 600 starts a trip after more than 600,000 ms.
    if (record_.premiumFlags[2] && state <= kSupplyIdle &&
        now - lastSupplyMs_ > static_cast<uint32_t>(std::max(record_.supplyEverySeconds, 1)) * 1000u) {
        state = 1;
        lastSupplyMs_ = now;
    }
    if (state <= kSupplyIdle)
        return false;
    if (now - lastTickMs_ > kSupplyTickMs) {
        lastTickMs_ = now;
        // Odd states act and even states wait. A new step must keep this parity, or it would be
        // taken for a wait and time out.
        if (state % 2 == 1) {
            Step();
        } else if (now - waitSinceMs_ > kSupplyReplyWaitMs) {
            LogLine("AutoPlay: supply step %d heard nothing", state);
            End();
        }
    }
    return state > kSupplyIdle;
}

// Even states have to be entered through here: a state set directly would be timed from an older
// wait and could expire at once.
void SupplyRun::Wait(int next) {
    state = next;
    waitSinceMs_ = host_.NowMs();
}

void SupplyRun::End() {
    state = kSupplyDone;
    replies = 0;
}

void SupplyRun::Advance(int from) {
    if (state == from)
        state = from + 1;
}

// The packet carries kind + 2, so Talk(-1) sends 1 and Talk(134) sends 136. npcId must already be
// set by the answer to a SupplyStep.
void SupplyRun::Talk(int kind) {
    Packet p(kTalkOpcode, 24, kTalkSize);
    p.Put(6, static_cast<uint32_t>(kind + 2), 4).Put(14, npcId, 4);
    host_.Send(p.Bytes());
}

void SupplyRun::SupplyStep(uint16_t a, uint16_t b) {
    Packet p(kSupplyStepOpcode, 12, kSupplyStepSize);
    p.Put(6, a, 2).Put(8, b, 2);
    host_.Send(p.Bytes());
}

void SupplyRun::Step() {
    switch (state) {
        case 1: SupplyStep(1, 1); Wait(2); return;
        case 3:
            host_.HudCommand(99);  // the town revival, when its box is shown
            Talk(-1);
            Wait(4);
            return;
        case 5: Talk(134); Wait(6); return;
        case 7: Talk(-1); Wait(8); return;
        case 9: Talk(3); Wait(10); return;
        case 11: {
            // A negative result means Storage has already set the state and stopped auto-play, so
            // it must not be overwritten. With nothing sent no answer will come, and the wait in
            // state 12 is skipped.
            const int sent = Storage();
            if (sent < 0)
                return;
            if (sent > 0)
                Wait(12);
            else
                state = 13;
            return;
        }
        case 13: Talk(0); Wait(14); return;
        case 15: SupplyStep(2, 0); Wait(16); return;
        case 17: Talk(-1); Wait(18); return;
        case 19: Talk(1); Wait(20); return;
        case 21:
            if (Sale() > 0)
                Wait(22);
            else
                state = 23;
            return;
        case 23:
            if (Purchase() > 0)
                Wait(24);
            else
                state = 25;
            return;
        case 25: Talk(0); Wait(26); return;
        // The closing step is not answered for: the trip is over as soon as it is sent.
        case 27:
            SupplyStep(3, 0);
            state = kSupplyDone;
            LogLine("AutoPlay: supply run done");
            return;
        default: End(); return;
    }
}

int SupplyRun::Storage() {
    replies = 0;
    const bool fullA = host_.StoreListFull(0), fullB = host_.StoreListFull(1);
    if (record_.premiumFlags[8] && fullA && fullB) {
        state = kSupplyIdle;
        host_.StopAutoPlay();
        return -1;
    }
    const int64_t money = host_.Money();
    for (const SupplyBagItem& item : host_.Bag()) {
        if (item.id == 0 || !PassesSupplyFilter(record_.storeFilter, item.id, true))
            continue;
        Packet p(kStoreOpcode, 132, kTradeSize);
        // The first list being full switches the request from 3 to 4.
        p.Put(6, fullA ? 4 : 3, 4)
            .Put(14, item.id, 8)
            .Put(22, static_cast<uint64_t>(item.count), 8)
            .Put(30, static_cast<uint64_t>(money), 8)
            .Put(38, item.serial, 8)
            .Put(46, item.id, 8)
            .Put(54, static_cast<uint64_t>(item.count), 8)
            .Put(62, item.sourceList, 1)
            .Put(63, static_cast<uint8_t>(item.slot), 1)
            .Put(64, item.s[0], 1)
            .Put(66, item.s[2], 1)
            .Put(67, item.s[3], 1);
        host_.Send(p.Bytes());
        ++replies;
    }
    return replies;
}

int SupplyRun::Sale() {
    replies = 0;
    const int64_t money = host_.Money();
    for (const SupplyBagItem& item : host_.Bag()) {
        // The auto-play item itself is never sold, whatever the filter says.
        if (item.id == 0 || item.id == kAutoPlayItem ||
            !PassesSupplyFilter(record_.sellFilter, item.id, false))
            continue;
        Packet p(kShopOpcode, 132, kTradeSize);
        // The shop opcode serves both directions, told apart by this word: 2 here, 1 in Purchase.
        // Unlike a storage packet, a sale puts a fixed 1 at offset 62 and also fills offset 65.
        p.Put(6, 2, 4)
            .Put(14, item.id, 8)
            .Put(22, static_cast<uint64_t>(item.count), 8)
            .Put(30, static_cast<uint64_t>(money), 8)
            .Put(38, item.serial, 8)
            .Put(46, item.id, 8)
            .Put(54, static_cast<uint64_t>(item.count), 8)
            .Put(62, 1, 1)
            .Put(63, static_cast<uint8_t>(item.slot), 1)
            .Put(64, item.s[0], 1)
            .Put(65, item.s[1], 1)
            .Put(66, item.s[2], 1)
            .Put(67, item.s[3], 1);
        host_.Send(p.Bytes());
        ++replies;
    }
    return replies;
}

int SupplyRun::Purchase() {
    replies = 0;
    int64_t groupWeight[3] = {0, 0, 0};
    int64_t total = 0;
    int64_t ammoCount = 0;
    for (const SupplyBagItem& item : host_.Bag()) {
        if (item.id == 0)
            continue;
        for (int e = 0; e < kAutoPlaySupplyItems; ++e) {
            if (record_.supplyItems[e] != item.id)
                continue;
            const int64_t w = LookUpItem(item.id).weight * item.count;
            groupWeight[GroupOfEntry(e)] += w;
            total += w;
            if (e == 12)
                ammoCount = item.count;
            // Stopping at the first matching entry keeps an item listed twice from being weighed
            // twice.
            break;
        }
    }
    // The weight free for supplies if none were carried: a limit of 10,000, a load of 7,000 and
    // 2,000 of it supplies give 5,000.
    const int64_t allowance = host_.MaxCarryWeight() - host_.CarryWeight() + total;
    for (int e = 10; e <= 12; ++e) {
        const uint64_t id = record_.supplyItems[e];
        const ItemInfo info = LookUpItem(id);
        if (id == 0 || !info.found)
            continue;
        const int64_t w = info.weight;
        if (e == 12 && host_.AmmunitionId() == id)
            ammoCount = host_.AmmunitionCount();
        // The group's share less what the bag already holds: 40 percent of 5,000 is 2,000, and
        // with 500 held t is 1,500. At a weight of 7 that buys 1,500 / 7 = 214.
        const auto t = static_cast<int64_t>(static_cast<double>(record_.buyPercent[e - 10]) *
                                                static_cast<double>(allowance) * 0.01 -
                                            static_cast<double>(groupWeight[GroupOfEntry(e)]));
        if (t <= w)
            continue;
        int64_t count;
        if (w > 0)
            count = t / w;
        else if (e == 12)
            count = 9999 - ammoCount;  // weightless ammunition: up to a full stack
        else
            continue;  // a weightless potion has no share to fill
        if (count <= 0)
            continue;
        Packet p(kShopOpcode, 132, kTradeSize);
        // The purchase carries the id's low 32 bits, sign-extended to 64: 0x80000001 goes out as
        // 0xFFFFFFFF80000001, smaller ids unchanged.
        const auto signedId = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(id)));
        p.Put(6, 1, 4).Put(14, static_cast<uint64_t>(signedId), 8).Put(22, static_cast<uint64_t>(count), 8);
        host_.Send(p.Bytes());
        ++replies;
    }
    return replies;
}

void SupplyRun::OnPacket(const uint8_t* p, int length, int ownId, bool rebirthOn) {
    if (!p || length < 6)
        return;
    const uint16_t opcode = U16(p, 2);
    switch (opcode) {
        case kSupplyAnswerOpcode:
            if (length < kSupplyAnswerMin || (state != 2 && state != 16))
                return;
            if (static_cast<int32_t>(U32(p, 14)) != 1) {
                LogLine("AutoPlay: supply refused");
                End();
                return;
            }
            npcId = U32(p, 10);
            Advance(state);
            return;
        case kTalkReplyOpcode:
            if (length < kTalkReplyMin)
                return;
            // States 2, 16, 12, 22 and 24 are left out because other opcodes answer them; a talk
            // reply must not move those on.
            for (int waiting : {4, 6, 8, 10, 14, 18, 20, 26})
                if (state == waiting) {
                    Advance(waiting);
                    return;
                }
            return;
        case kShopAnswerOpcode:
        case kStoreAnswerOpcode: {
            if (length < kTradeAnswerMin || replies <= 0)
                return;
            const bool answers = opcode == kStoreAnswerOpcode ? state == 12
                                                              : state == 22 || state == 24;
            if (!answers)
                return;
            // Each answer counts, whatever its result. After three stored items the third answer
            // moves state 12 to 13; the time limit covers the whole batch, as the wait is not
            // restarted.
            if (--replies == 0)
                Advance(state);
            return;
        }
        case kDeathOpcode:
            if (length < kDeathMin || U16(p, 0) != ownId || !rebirthOn)
                return;
            // Set before the choices below, so that OnRevived counts this death whichever way the
            // revival comes about.
            revivePending = true;
            if (host_.HudRevivalBoxShown()) {
                host_.HudCommand(50);
                return;
            }
            if (record_.premiumFlags[5]) {
                host_.RebirthWindowCommand(901);
                return;
            }
            if (!host_.RebirthWindowCommand(903))
                return;  // without the premium rebirth window there is no automatic revival
            if (host_.RevivalBuff() > 0)
                host_.HudCommand(50);
            else
                Request();
            // The requested trip also does the reviving: its state 3 sends HUD command 99.
            return;
        default:
            return;
    }
}

void SupplyRun::OnRebirthAnswer(int32_t result, bool rebirthOn) {
    if (!rebirthOn)
        return;
    if (result == 1)
        host_.RebirthWindowCommand(904);
    else
        host_.StopAutoPlay();
}

void SupplyRun::OnRevived() {
    if (!revivePending)
        return;
    // Clearing the flag with the count makes a repeated call for the same death harmless to the
    // count.
    --remainingRevivals;
    revivePending = false;
}

}  // namespace autoplay
