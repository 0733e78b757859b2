// The town NPCs' item care. The smith's repair choice hands over a worn blade (durability 50),
// a locked blade and the unlock charm, whose use answers mode value 2. The outfit exchange (5916) answers 5917 with result 1 and puts the
// chosen reward where the outfit was. The repair (12580) answers 12581: a registration (mode 2,
// step 10) echoes the slot, the id and the options with a cost of 12,000; a cancel (11) and a
// repair (12) of the registered item follow it, the quote for every item (mode 1, step 13) costs
// 36,000, and the repair of all (1, 12) is done at that cost. The lock service (222): a lock
// (kind 3) answers 223 with every item in its locked form; an unlock code request (kind 1)
// answers 223 success (the code is "sent"); the code (kind 4) is checked against the development
// code kUnlockCode and frees the item (223 success with its free id and serial) or is refused
// (1110022); a cancel (kind 2) is logged. The code never reaches the log. The number-card game:
// a card (5696) is taken as asked (5697 status 1 with the bag slot's item), a guess (5698) is
// judged against the fixed secret 3-7-1 (a card's digit is its id's last digit), ten tries,
// answering 5699 with the score, the tries left and the three cards' counts one lower.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kOutfitExchange = 5916, kOutfitAnswer = 5917;
constexpr uint16_t kRepair = 12580, kRepairResult = 12581;
constexpr uint16_t kLock = 222, kLockResult = 223;
constexpr uint16_t kCardLay = 5696, kCardAnswer = 5697, kGuess = 5698, kVerdict = 5699;
constexpr uint32_t kLockSuccess = 1110001, kWrongCode = 1110022;
constexpr int64_t kRepairCost = 12000, kRepairAllCost = 36000;
constexpr int kSecret[3] = {3, 7, 1};
constexpr uint64_t kRewards[2] = {1008000077, 1008000568};
constexpr int kBagSlots = 66;
// The item care's grants: the worn blade (full durability 800), its locked twin, the charm.
constexpr uint64_t kWornBlade = 1004001, kUnlockCharm = 1008000086;
constexpr int kWornSlot = 18, kLockedSlot = 19, kUnlockCharmSlot = 26;
constexpr int16_t kWornDurability = 50, kFullDurability = 800;

uint64_t Serial(int slot) {
    return 5000u + static_cast<uint64_t>(slot);
}

// The locked form: the state digit 2 at ten-thousands (ids up to 2,000,000,001) or at
// ten-millions.
uint64_t LockedForm(uint64_t id) {
    if (id > 2000000001ULL)
        return (id % 100000000ULL) / 10000000ULL == 0 ? id + 20000000ULL : id;
    return (id % 100000ULL) / 10000ULL == 0 ? id + 20000ULL : id;
}

// The free form: the state digit 2 taken away again.
uint64_t FreeForm(uint64_t id) {
    if (id > 2000000001ULL)
        return (id % 100000000ULL) / 10000000ULL == 2 ? id - 20000000ULL : id;
    return (id % 100000ULL) / 10000ULL == 2 ? id - 20000ULL : id;
}

bool IsUnlockCharm(uint64_t id) {
    return id == 1008000086 || id == 1008000087 || id == 1008000135 || id == 1000000618;
}

}  // namespace

bool Server::GrantInSlot(Connection& c, int slot, uint64_t id, const char* what) {
    if (slot < 0 || slot >= kBagSlots || DemoBagItem(slot) || c.bag_bought[slot])
        return false;
    c.bag_bought[slot] = id;
    Log(c, std::string(what) + " " + std::to_string(id) + " granted in slot " +
               std::to_string(slot));
    return true;
}

// Into fixed slots the inventory shows beside the smith's windows (the synthesis tools the
// warehouse hands over later take the first free ones).
void Server::GrantItemCareItems(Connection& c) {
    bool granted = GrantInSlot(c, kWornSlot, kWornBlade, "worn blade");
    if (granted)
        c.care.durability[kWornSlot] = kWornDurability;
    granted = GrantInSlot(c, kLockedSlot, LockedForm(kWornBlade), "locked blade") || granted;
    granted = GrantInSlot(c, kUnlockCharmSlot, kUnlockCharm, "unlock charm") || granted;
    if (granted)
        SendBag(c);
}

bool Server::UnlockCharmUse(Connection& c, int slot, uint64_t item) {
    if (slot < 0 || slot >= kBagSlots || c.bag_bought[slot] != item || !IsUnlockCharm(item))
        return false;
    Bytes result;
    ByteWriter w(result);
    w.U8(1);  // the bag
    w.U8(static_cast<uint8_t>(slot));
    w.U16(0);
    w.U64(item);
    w.U8(2);  // the unlock window opens
    w.Zeros(3);
    w.I32(1);
    w.I32(0);
    EmitGame(c, c.id, game::kItemUseResult, result);
    Log(c, "item use: unlock charm in slot " + std::to_string(slot) + " -> mode 2");
    return true;
}

uint64_t Server::BagItemNow(const Connection& c, int slot) const {
    if (slot < 0 || slot >= kBagSlots)
        return 0;
    if (c.bag_bought[slot])
        return c.bag_bought[slot];
    return c.bag_moved[slot] ? 0 : DemoBagItem(slot);
}

bool Server::ItemCareRequest(Connection& c, const Bytes& packet) {
    if (packet.size() < game::kHeaderSize)
        return false;
    ByteReader r(packet);
    r.Seek(2);
    const uint16_t opcode = r.U16();
    r.Seek(game::kHeaderSize);
    switch (opcode) {
        case kOutfitExchange: {
            r.U16();
            r.U16();
            const uint64_t id = r.U64();
            const uint16_t slot = r.U16(), option = r.U16();
            if (!r.ok() || slot >= kBagSlots || (option != 1 && option != 2)) {
                Log(c, "ignored: short or unknown outfit exchange");
                return true;
            }
            c.bag_moved[slot] = true;
            c.bag_bought[slot] = kRewards[option - 1];
            Bytes out;
            ByteWriter w(out);
            w.U16(0);
            w.U16(1);
            EmitGame(c, c.id, kOutfitAnswer, out);
            Log(c, "outfit exchange 5916 item " + std::to_string(id) + " option " +
                       std::to_string(option) + " -> 5917 1");
            SendBag(c);
            return true;
        }
        case kRepair: {
            const int32_t mode = r.I32(), step = r.I32();
            r.I32();
            const int32_t slot = r.I32();
            const uint64_t id = r.U64();
            r.Seek(game::kHeaderSize + 36);
            uint32_t options[5];
            for (uint32_t& o : options)
                o = r.U32();
            if (!r.ok()) {
                Log(c, "ignored: short repair request");
                return true;
            }
            Bytes out;
            ByteWriter w(out);
            int64_t cost = 0;
            int32_t answerSlot = 0;
            uint64_t answerId = 0;
            int32_t answerMode = mode, answerStep = step, error = 0;
            if (mode == 2 && step == 10) {
                c.care.repair_slot = slot;
                c.care.repair_id = id;
                cost = kRepairCost;
                answerSlot = slot;
                answerId = id;
            } else if (mode == 2 && (step == 11 || step == 12)) {
                if (c.care.repair_id == 0) {
                    answerMode = -1;
                    error = -6;
                } else {
                    answerSlot = c.care.repair_slot;
                    answerId = c.care.repair_id;
                    cost = step == 12 ? kRepairCost : 0;
                }
                c.care.repair_id = 0;
            } else if (mode == 1 && (step == 13 || step == 12)) {
                cost = kRepairAllCost;
            } else {
                Log(c, "ignored: repair mode " + std::to_string(mode) + " step " +
                           std::to_string(step));
                return true;
            }
            w.I32(answerMode);
            w.I32(answerStep);
            w.I32(error);
            w.I32(answerSlot);
            w.U64(answerId);
            w.U64(static_cast<uint64_t>(cost));
            w.I32(0);
            for (uint32_t o : options)
                w.U32(mode == 2 && step == 10 ? o : 0);
            // The time-limit block: the registered item's durability (at 24), full after the
            // repair.
            int16_t durability = 0;
            if (answerMode == 2 && answerSlot >= 0 && answerSlot < kBagSlots) {
                int16_t& kept = c.care.durability[answerSlot];
                if (step == 12 && kept)
                    kept = kFullDurability;
                durability = kept ? kept : (step == 12 ? kFullDurability : 0);
            }
            w.Zeros(24);
            w.U16(static_cast<uint16_t>(durability));
            w.Zeros(36 - 26);
            EmitGame(c, c.id, kRepairResult, out);
            char line[160];
            std::snprintf(line, sizeof line,
                          "repair 12580 mode %d step %d slot %d item %" PRIu64
                          " -> 12581 mode %d cost %" PRId64,
                          mode, step, slot, id, answerMode, cost);
            Log(c, line);
            return true;
        }
        case kLock: {
            const uint8_t kind = r.U8();
            if (!r.ok()) {
                Log(c, "ignored: short lock request");
                return true;
            }
            Bytes out;
            ByteWriter w(out);
            if (kind == 3) {
                const int16_t n = r.I16();
                if (!r.ok() || n < 1 || n > 5 || r.remaining() < static_cast<size_t>(18 * n)) {
                    Log(c, "ignored: short lock request");
                    return true;
                }
                w.U8(3);
                w.U32(kLockSuccess);
                w.U16(static_cast<uint16_t>(n));
                for (int i = 0; i < n; ++i) {
                    const uint64_t id = r.U64(), serial = r.U64();
                    r.U16();
                    w.U64(LockedForm(id));
                    w.U64(serial);
                }
                EmitGame(c, c.id, kLockResult, out);
                Log(c, "lock 222 kind 3 items " + std::to_string(n) + " -> 223 locked");
                return true;
            }
            if (kind == 1) {
                const uint16_t unlockSlot = r.U16();
                c.care.unlock_item_slot = unlockSlot;
                w.U8(1);
                w.U32(kLockSuccess);
                EmitGame(c, c.id, kLockResult, out);
                Log(c, "lock 222 kind 1 unlock item slot " + std::to_string(unlockSlot) +
                           " -> 223 code sent");
                return true;
            }
            if (kind == 2) {
                Log(c, "lock 222 kind 2: code cancelled");
                return true;
            }
            if (kind == 4) {
                char code[7] = {};
                for (int i = 0; i < 6; ++i)
                    code[i] = static_cast<char>(r.U8());
                const uint16_t itemSlot = r.U16(), unlockSlot = r.U16();
                if (!r.ok() || itemSlot >= kBagSlots) {
                    Log(c, "ignored: short unlock code");
                    return true;
                }
                const bool right = std::memcmp(code, kUnlockCode, 6) == 0;
                std::memset(code, 0, sizeof code);
                w.U8(4);
                w.U32(right ? kLockSuccess : kWrongCode);
                if (right) {
                    const uint64_t free = FreeForm(BagItemNow(c, itemSlot));
                    if (c.bag_bought[itemSlot])
                        c.bag_bought[itemSlot] = free;
                    w.U64(free);
                    w.U64(Serial(itemSlot));
                    w.U16(unlockSlot);
                }
                EmitGame(c, c.id, kLockResult, out);
                // The code is a secret: the log names only the verdict.
                Log(c, std::string("lock 222 kind 4 code ****** slot ") +
                           std::to_string(itemSlot) + (right ? " -> 223 unlocked" : " -> 223 refused"));
                return true;
            }
            Log(c, "ignored: lock kind " + std::to_string(kind));
            return true;
        }
        case kCardLay: {
            const uint16_t slot = r.U16(), position = r.U16();
            if (!r.ok()) {
                Log(c, "ignored: short card");
                return true;
            }
            const uint64_t id = slot < kBagSlots ? BagItemNow(c, slot) : 0;
            Bytes out;
            ByteWriter w(out);
            w.U16(static_cast<uint16_t>(id ? 1 : 2));
            w.U16(slot);
            w.U16(static_cast<uint16_t>(static_cast<int16_t>(position)));
            w.U64(id);
            EmitGame(c, c.id, kCardAnswer, out);
            Log(c, "card 5696 slot " + std::to_string(slot) + " position " +
                       std::to_string(position) + (id ? " -> 5697 laid" : " -> 5697 empty"));
            return true;
        }
        case kGuess: {
            uint16_t slots[3];
            int digits[3];
            for (int i = 0; i < 3; ++i) {
                slots[i] = r.U16();
                r.U16();
                digits[i] = static_cast<int>(BagItemNow(c, slots[i] < kBagSlots ? slots[i] : -1) % 10);
            }
            if (!r.ok()) {
                Log(c, "ignored: short guess");
                return true;
            }
            SetBagCounts(c);
            int strikes = 0, balls = 0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    if (digits[i] == kSecret[j])
                        (i == j ? strikes : balls) += 1;
            if (c.care.tries_left > 0)
                --c.care.tries_left;
            const int score = strikes * 10 + balls;
            Bytes out;
            ByteWriter w(out);
            w.U16(1);
            w.U16(static_cast<uint16_t>(static_cast<int16_t>(score)));
            w.U16(static_cast<uint16_t>(static_cast<int16_t>(c.care.tries_left)));
            for (uint16_t s : slots) {
                w.U16(static_cast<uint16_t>(static_cast<int16_t>(s)));
                uint16_t count = s < kBagSlots ? c.bag_counts[s] : 0;
                if (count > 0)
                    --count;
                if (s < kBagSlots)
                    c.bag_counts[s] = count;
                w.U16(static_cast<uint16_t>(static_cast<int16_t>(count)));
            }
            EmitGame(c, c.id, kVerdict, out);
            Log(c, "guess 5698 -> 5699 score " + std::to_string(score) + " tries left " +
                       std::to_string(c.care.tries_left));
            if (strikes == 3 || c.care.tries_left == 0)
                c.care.tries_left = 10;  // the next game
            return true;
        }
        default:
            return false;
    }
}

}  // namespace devserver
