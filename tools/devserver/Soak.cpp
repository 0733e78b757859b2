// A long session's traffic (--soak): once the client is ready on its map (224, after the world's
// loading), the server plays a fixed cycle of steps to every such game connection, one step every
// --soak-step-ms on its own clock or, with --soak-step-on emote, one for each emote the player
// makes (36, motions 1 to 19), so that a client playing a script steps the cycle every so many of
// its own frames however fast the machine draws them: NPCs
// come (103) and are struck (10, a hit number and its effect), then go (104); another player
// with its pet comes (100), attacks the character for nothing (10) and leaves (99); two ground
// items drop (114); the seeded coat goes from the equipment into the bag and back (27); an item
// arrives in the bag as a trade's does (35), goes into the warehouse and comes back as a deposit's
// and a withdrawal's answers carry it (34 and 149, 149 and 35) and leaves the bag (34); the drops
// vanish (115). Each cycle
// leaves the world as it found it, so that a client that holds on to anything shows it as
// growth from one cycle to the next. "soak cycle N" closes each cycle in the log.
#include <cstring>
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"
#include "devserver/Walker.h"

namespace devserver {
namespace {

constexpr uint16_t kItemMoved = 27, kItemRemove = 34, kItemAdd = 35, kStoreResult = 149;
// The warehouse's answer kinds: a deposit onto its first page and a withdrawal from it.
constexpr uint32_t kDeposit = 3, kWithdrawal = 5;
constexpr size_t kStoreAnswerSize = 130;  // the head included
// The visitors' ids: NPCs after the world's own (10,001 on), a player below the walker's and
// its pet by the pets' rule (40,000 + 2 × the owner's id).
constexpr int16_t kFirstSoakNpc = 12001;
constexpr int kSoakNpcs = 3;
constexpr int16_t kSoakNpcKind = 15001;
constexpr int32_t kSoakNpcHp = 100;
constexpr uint16_t kVisitorId = 2990;
constexpr int32_t kVisitorPetId = 40000 + 2 * kVisitorId;
constexpr const char* kVisitorName = "Visitor";
constexpr const char* kVisitorPetName = "Visitor Pet";
constexpr int kPetRecordSize = 80;
constexpr int32_t kFirstSoakDrop = 7100;
constexpr int kSoakDrops = 2;
constexpr uint64_t kDropItem = 1000000178u;  // the demo's fire watermelon
// The coat of the seeded look sits in equipment slot 0; bag slots 50 and 51 are empty in the demo.
constexpr int kCoatSlot = 0, kCoatBagSlot = 50, kArrivalBagSlot = 51;
constexpr uint64_t kCoatSerial = 7000;
constexpr uint64_t kArrivalItem = 2001, kArrivalSerial = 8101;

enum Step {
    kNpcsCome,
    kNpcsStruck,
    kNpcsGo,
    kVisitorComes,
    kVisitorAttacks,
    kVisitorLeaves,
    kItemsDrop,
    kCoatOff,
    kCoatOn,
    kItemArrives,
    kItemStored,
    kItemFetched,
    kItemLeaves,
    // The drops lie through the bag's steps: a client whose frame takes longer than one step
    // (a window's pictures loading) still draws them between their drop and their vanishing.
    kItemsVanish,
    kSteps
};

// NPC i of the visitors' ring, 40 units out on the side away from the demo NPCs.
void SoakNpcAt(const float origin[3], int i, float* x, float* z) {
    *x = origin[0] - 40.0f + 12.0f * static_cast<float>(i);
    *z = origin[2] + 40.0f;
}

Bytes SoakNpcs(const float origin[3]) {
    Bytes out;
    ByteWriter w(out);
    w.I32(kSoakNpcs);
    for (int i = 0; i < kSoakNpcs; ++i) {
        float x = 0, z = 0;
        SoakNpcAt(origin, i, &x, &z);
        const uint16_t id = static_cast<uint16_t>(kFirstSoakNpc + i);
        w.U16(id);
        w.U16(id);
        w.U16(static_cast<uint16_t>(kSoakNpcKind));
        w.U8(1);
        w.Zeros(3);
        w.I32(kSoakNpcHp);
        w.I32(kSoakNpcHp);
        w.F32(x);
        w.F32(origin[1]);
        w.F32(z);
        w.F32(1.0f);
        w.F32(0.0f);
        w.F32(1.0f);
        w.F32(x);
        w.F32(origin[1]);
        w.F32(z);
        w.Zeros(16);
    }
    return out;
}

// The walker's record under the visitor's id and name, and the visitor's pet after it.
Bytes VisitorRecords(int32_t map, const float origin[3]) {
    Bytes out = WalkerRecords(map, origin[0] + 15.0f, origin[1], origin[2] + 15.0f);
    const int32_t id = kVisitorId;
    std::memcpy(out.data() + 4, &id, 4);
    std::memset(out.data() + 8, 0, 16);
    std::memcpy(out.data() + 8, kVisitorName, std::strlen(kVisitorName));
    ByteWriter w(out);
    w.I32(kVisitorPetId);
    Bytes pet(kPetRecordSize, 0);
    std::memcpy(pet.data(), kVisitorPetName, std::strlen(kVisitorPetName));
    pet[22] = 1;  // body kind
    const float at[3] = {origin[0] + 18.0f, origin[1], origin[2] + 16.0f};
    std::memcpy(pet.data() + 28, at, sizeof at);
    w.Raw(pet.data(), pet.size());
    const int32_t count = 2;
    std::memcpy(out.data(), &count, 4);
    return out;
}

// The item-moved answer (27) of one item between two lists.
Bytes ItemLay(int fromList, int fromSlot, int toList, int toSlot, uint64_t serial, uint64_t id) {
    Bytes out;
    ByteWriter w(out);
    w.I32(1);
    w.U8(static_cast<uint8_t>(fromList));
    w.U8(static_cast<uint8_t>(fromSlot));
    w.U8(static_cast<uint8_t>(toList));
    w.U8(static_cast<uint8_t>(toSlot));
    w.U32(1);
    w.U64(serial);
    w.U64(id);
    w.U16(1);
    w.Zeros(88 - 18);
    w.I32(0);  // no expiry
    return out;
}

// The arrival's record in the bag (35).
Bytes ArrivalAdd() {
    Bytes add;
    ByteWriter w(add);
    w.I32(1);
    w.U64(kArrivalSerial);
    w.U64(kArrivalItem);
    w.U64(1);
    w.U8(1);  // the bag
    w.U8(static_cast<uint8_t>(kArrivalBagSlot));
    w.Zeros(102 - 36);
    return add;
}

// The arrival leaving its bag slot (34), nothing of it remaining there.
Bytes ArrivalRemove() {
    Bytes gone;
    ByteWriter g(gone);
    g.U8(1);
    g.U8(static_cast<uint8_t>(kArrivalBagSlot));
    g.Zeros(2);
    g.U64(kArrivalItem);
    g.U8(1);  // reason: it left
    g.Zeros(3);
    g.I32(0);  // nothing remains
    g.Zeros(4);
    return gone;
}

// The warehouse's answer (149) for the arrival. A withdrawal's count is what stays in the
// warehouse's slot: none.
Bytes ArrivalStored(uint32_t kind) {
    Bytes out;
    ByteWriter w(out);
    w.U32(kind);
    w.U32(kind);  // the result: done
    w.U64(kArrivalItem);
    w.U64(kind == kDeposit ? 1 : 0);
    w.Zeros(8);  // no money
    w.U64(kArrivalSerial);
    w.Zeros(63 - 46);
    w.U8(0);  // the warehouse slot
    w.Zeros(kStoreAnswerSize - game::kHeaderSize - out.size());
    return out;
}

// The motions a player's emotes send (the chat's words and the emote bar's buttons); the client's
// own motions (a pick-up's bow, a costume's) are not the player's and step nothing.
constexpr int kFirstEmote = 1, kLastEmote = 19;

}  // namespace

void Server::SoakTick(Connection& c) {
    if (!options_.soak || options_.soak_step_on_emote || c.closed || !c.soak_ready || !c.in_world)
        return;
    Character* ch = CharacterOf(c);
    if (!ch)
        return;
    const uint64_t now = Now();
    const uint64_t step = static_cast<uint64_t>(options_.soak_step_ms);
    if (!c.soak_started) {
        // The first step comes a step after the client is ready, from where the character stands.
        SoakBegin(c, *ch);
        c.soak_next = now + step;
        return;
    }
    if (now < c.soak_next)
        return;
    c.soak_next = now + step;
    SoakStep(c, ch);
}

void Server::SoakOnEmote(Connection& c, int motion) {
    if (!options_.soak || !options_.soak_step_on_emote || c.closed || !c.soak_ready ||
        !c.in_world || motion < kFirstEmote || motion > kLastEmote)
        return;
    Character* ch = CharacterOf(c);
    if (!ch)
        return;
    // The visitors keep their places from where the character stood at the first emote.
    if (!c.soak_started)
        SoakBegin(c, *ch);
    SoakStep(c, ch);
}

void Server::SoakBegin(Connection& c, const Character& ch) {
    c.soak_started = true;
    c.soak_origin[0] = ch.x;
    c.soak_origin[1] = ch.y;
    c.soak_origin[2] = ch.z;
}

void Server::SoakStep(Connection& c, const Character* ch) {
    const float* o = c.soak_origin;
    switch (c.soak_step) {
        case kNpcsCome:
            EmitGame(c, 0, game::kNpcsAppear, SoakNpcs(o));
            break;
        case kNpcsStruck:
            for (int i = 0; i < kSoakNpcs; ++i) {
                float x = 0, z = 0;
                SoakNpcAt(o, i, &x, &z);
                EmitGame(c, c.id, game::kAttackResult,
                         AttackResult(static_cast<uint16_t>(kFirstSoakNpc + i), 1, 0, x, o[1], z));
            }
            break;
        case kNpcsGo:
            EmitGame(c, 0, game::kNpcsDisappear, SoakNpcs(o));
            break;
        case kVisitorComes:
            EmitGame(c, kVisitorId, game::kCharacterRecords, VisitorRecords(ch->map, o));
            break;
        case kVisitorAttacks:
            EmitGame(c, kVisitorId, game::kAttackResult,
                     AttackResult(c.id, 0, 0, o[0] + 15.0f, o[1], o[2] + 15.0f));
            break;
        case kVisitorLeaves: {
            Bytes gone;
            ByteWriter w(gone);
            w.I32(2);
            w.U16(kVisitorId);
            w.U16(0);
            w.U16(static_cast<uint16_t>(kVisitorPetId));
            w.U16(0);
            EmitGame(c, kVisitorId, game::kCharactersLeave, gone);
            break;
        }
        case kItemsDrop: {
            Bytes drops;
            ByteWriter d(drops);
            d.I32(kSoakDrops);
            for (int i = 0; i < kSoakDrops; ++i) {
                d.I32(kFirstSoakDrop + i);
                d.I32(c.id);
                d.I32(static_cast<int32_t>(kDropItem));
                d.I32(0);
                d.I32(1);
                d.F32(o[0] - 10.0f - 6.0f * static_cast<float>(i));
                d.F32(o[1]);
                d.F32(o[2] + 10.0f);
                d.Zeros(96 - 32);
            }
            EmitGame(c, static_cast<uint16_t>(c.id), game::kItemsDropped, drops);
            break;
        }
        case kItemsVanish:
            for (int i = 0; i < kSoakDrops; ++i) {
                Bytes gone;
                ByteWriter w(gone);
                w.I32(kFirstSoakDrop + i);
                w.I32(c.id);
                EmitGame(c, static_cast<uint16_t>(c.id), game::kItemPickedUp, gone);
            }
            break;
        case kCoatOff:
        case kCoatOn: {
            const int64_t coat = ch->equipment[0];
            if (coat == 0)
                break;  // a character without a coat: nothing to move
            const bool off = c.soak_step == kCoatOff;
            EmitGame(c, c.id, kItemMoved,
                     off ? ItemLay(0, kCoatSlot, 1, kCoatBagSlot, kCoatSerial,
                                   static_cast<uint64_t>(coat))
                         : ItemLay(1, kCoatBagSlot, 0, kCoatSlot, kCoatSerial,
                                   static_cast<uint64_t>(coat)));
            break;
        }
        case kItemArrives:
            EmitGame(c, c.id, kItemAdd, ArrivalAdd());
            break;
        case kItemStored:
            EmitGame(c, c.id, kItemRemove, ArrivalRemove());
            EmitGame(c, c.id, kStoreResult, ArrivalStored(kDeposit));
            break;
        case kItemFetched:
            EmitGame(c, c.id, kStoreResult, ArrivalStored(kWithdrawal));
            EmitGame(c, c.id, kItemAdd, ArrivalAdd());
            break;
        case kItemLeaves:
            EmitGame(c, c.id, kItemRemove, ArrivalRemove());
            break;
        default:
            break;
    }
    if (++c.soak_step < kSteps)
        return;
    c.soak_step = 0;
    ++c.soak_cycles;
    Log(c, "soak cycle " + std::to_string(c.soak_cycles));
}

}  // namespace devserver
