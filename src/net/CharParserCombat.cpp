// The parser's combat, technique and notice opcodes. Opcode 10 runs here before the
// dispatcher's attack-result handler and changes the packet for it (hit count, value); every
// write stays inside the packet that was dispatched.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/Log.h"
#include "framework/SizedRecord.h"
#include "net/CharParser.h"
#include "net/CharParserDetail.h"
#include "net/CombatMessages.h"
#include "net/GameEntryLinks.h"

using namespace charparser;

namespace {

constexpr uint32_t kSkillCoolCode = 0xFF01;
constexpr uint32_t kTechniqueCoolCode = 0x0101;
constexpr int kTechniqueList = 0;
// Attack10 zeroes the hit count for these two, and TechniqueResult5969 plays an attack action for
// these two alone.
constexpr int32_t kNoHitSkillA = 801401;
constexpr int32_t kNoHitSkillB = 801202;

GameEntryLinkSet& E() {
    return GameEntryLinks();
}

intptr_t Addr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// Tests a box, not a circle, and ignores height. With limits 5 and 3, an offset of (4, 4) is far
// because 4 > 3, while (4, 3) is not. An object without a position counts as near, so callers
// leave it where it is.
bool FarFrom(OBJECT* o, float x, float z, float dx, float dz) {
    float pos[3];
    if (!PositionOf(o, pos))
        return false;
    return std::fabs(pos[0] - x) > dx || std::fabs(pos[2] - z) > dz;
}

// The order lives on this stack frame, so its address is good only until OnMessage returns; the
// same holds for the factor in SendSpeed.
void SendCatchUp(OBJECT* o, float x, float y, float z, int32_t targetSlot) {
    CombatMoveOrder m;
    m.x = x;
    m.y = y;
    m.z = z;
    m.target = targetSlot;
    o->OnMessage(CombatMessage::kWalkTo, Addr(&m), 1);
}

void SendSpeed(OBJECT* o, float factor) {
    o->OnMessage(CombatMessage::kSpeedFactor, Addr(&factor), 0);
}

// The attacker's last known position in the record tables (players 0 to 2,999, NPCs 10,000 to
// 31,499); other ids are in neither table and are not stored.
void StoreAttackerPosition(CharParser& parser, int32_t id, float x, const float* y, float z) {
    // The position sits at bytes 52, 56 and 60 of a character record and at 16, 20 and 24 of an
    // NPC record. A null y keeps the stored height, which Attack47Body relies on.
    if (PlayerRecordEntry* e = parser.PlayerEntry(id)) {
        PutF32(e->record, 52, x);
        if (y)
            PutF32(e->record, 56, *y);
        PutF32(e->record, 60, z);
    } else if (NpcRecordEntry* n = parser.NpcEntry(id)) {
        PutF32(n->record, 16, x);
        if (y)
            PutF32(n->record, 20, *y);
        PutF32(n->record, 24, z);
    }
}

// Edits to the hit count at byte 51 and the value at 34 come before the position check, so later
// readers of the packet get them even when the point is dropped. The highest byte touched is 51,
// so kAttackResultSize must stay at 52 or more.
void Attack10(uint8_t* p, int len, uint16_t id) {
    if (len < kAttackResultSize)
        return;
    const bool own = id == OwnObjectId();
    if (own)
        E().windows->SetInCombat();
    const int32_t skill = S32(p, 30);
    if (skill == kNoHitSkillA) {
        p[51] = 0;
    } else if (skill == kNoHitSkillB) {
        p[51] = 0;
        Put32(p, 34, 159);
    }
    const float x = F32(p, 38), y = F32(p, 42), z = F32(p, 46);
    // The point places the attacker and the pet's catch-up.
    if (!WorldPointOrLog("attack", id, x, y, z))
        return;
    // NPC ids pass this range test too, but the class lookup finds player characters only. The own
    // character is left out, so its own attack never pulls it back.
    if (id < kFirstPetId && !own) {
        OBJECT* o = FindObjectByIdAndClass(id, ObjectClassId::kPlayerCharacter);
        if (o && FarFrom(o, x, z, 10.0f, 10.0f))
            Place(o, x, y, z);
    }
    if (!IsPetId(id))
        return;
    OBJECT* pet = FindObjectByIdAndClass(id, ObjectClassId::kPet);
    OBJECT* target = FindObjectById(U16(p, 6));
    const int32_t targetSlot = target ? target->slotIndex : kNoSlot;
    if (!pet)
        return;
    // With no hits the pet gets the action without a target slot and is not moved.
    if (p[51] == 0) {
        pet->OnMessage(CombatMessage::kAttackAction, 0, Addr(p + 6));
        return;
    }
    // A target that is missing or answers busy ends the attack before the pet is moved or the
    // count changed.
    if (!target || target->OnMessage(CombatMessage::kBusy, 0, 0) != 0)
        return;
    if (FarFrom(pet, x, z, 5.0f, 3.0f))
        SendCatchUp(pet, x, y, z, targetSlot);
    // A non-zero reply turns the hit count negative: 3 becomes byte 253, which reads as -3 when
    // signed. The result message must follow, since it hands the pet the same bytes with the
    // changed count.
    if (pet->OnMessage(CombatMessage::kAttackAction, targetSlot, Addr(p + 6)) != 0)
        p[51] = static_cast<uint8_t>(-static_cast<int8_t>(p[51]));
    pet->OnMessage(CombatMessage::kPetAttackResult, Addr(p + 6), targetSlot);
}

// Opcode 47: the target lists hold 20 entries; only entries that lie inside the packet count.
void Attack47Body(CharParser& parser, uint8_t* p, int len, uint16_t id) {
    // Where the lists start: 20 two-byte ids fill 118 to 157 and 20 four-byte values fill 158 to
    // 237; the hit points begin at 338.
    constexpr int kIds = 118, kValues = 158, kHitPoints = 338;
    if (len < 34)
        return;
    int32_t n = S32(p, 10);
    n = n < 0 ? 0 : n > kMultiTargetMax ? kMultiTargetMax : n;
    int usable = n;
    // The hit points lie last, so an entry whose hit points fit has its id and value inside the
    // packet as well. For a count of 5 in 350 bytes, 358 and 354 are too long and 350 fits,
    // leaving 3.
    while (usable > 0 && kHitPoints + 4 * usable > len)
        --usable;
    const bool own = id == OwnObjectId();
    const int32_t skill = S32(p, 14);
    if (own) {
        E().windows->SetInCombat();
        E().windows->StartSkillCoolTime(skill, kSkillCoolCode);
    }
    for (int i = 0; i < usable; ++i) {
        OBJECT* t = FindObjectByIdAndClass(U16(p, kIds + 2 * i), ObjectClassId::kNpc);
        if (!t)
            continue;
        const int state = E().npc->NpcActionState(t);
        if (state == 11 || state == 12 || state == 13)
            continue;
        const int32_t left = S32(p, kHitPoints + 4 * i);
        // Hit points only go down here: with 100 shown, a packet saying 80 sets 80 and one saying
        // 120 changes nothing.
        if (left < E().npc->HitPoints(t))
            E().npc->SetCurrentHitPoints(t, left);
    }
    OBJECT* attacker = FindObjectById(id);
    if (S32(p, 18) == 0 && attacker)
        attacker->OnMessage(CombatMessage::kAttackAction, 0, Addr(p + 6));
    const float x = F32(p, 22), y = F32(p, 26), z = F32(p, 30);
    // Off the world the attacker keeps its place: the attack is played without the point.
    const bool placed = WorldPointOrLog("attack on several targets", id, x, y, z);
    if (attacker && placed)
        StoreAttackerPosition(parser, id, x, nullptr, z);
    const uint16_t mainId = U16(p, 6);
    OBJECT* main = FindObjectById(mainId);
    if (attacker && attacker->classId == ObjectClassId::kNpc) {
        // Brings the main target to the front for the messages below, with its value: ids 5, 9, 7
        // and main 7 become 7, 9, 5. The hit points stay in place, so the loop above, which pairs
        // them with ids by index, has to run before this.
        if (n > 1) {
            for (int i = 1; i < usable; ++i) {
                if (U16(p, kIds + 2 * i) != mainId)
                    continue;
                uint8_t idBytes[2] = {p[kIds], p[kIds + 1]};
                p[kIds] = p[kIds + 2 * i];
                p[kIds + 1] = p[kIds + 2 * i + 1];
                p[kIds + 2 * i] = idBytes[0];
                p[kIds + 2 * i + 1] = idBytes[1];
                const int32_t v0 = S32(p, kValues), vi = S32(p, kValues + 4 * i);
                Put32(p, kValues, vi);
                Put32(p, kValues + 4 * i, v0);
                break;
            }
        }
        attacker->OnMessage(CombatMessage::kAttack, kNoSlot, Addr(p + 6));
        if (main) {
            // The record carries the packet's true payload length, so the receiver can tell how
            // much it may read. It is a local and must not be kept after the call.
            const SizedRecord payload{p + 6, static_cast<size_t>(len - 6)};
            main->OnMessage(CombatMessage::kAttackedBy, Addr(&payload), attacker->slotIndex);
        }
        if (placed && FarFrom(attacker, x, z, 3.0f, 3.0f)) {
            // This struct stores x, z, y in that order, so filling it by name avoids swapping
            // height and depth. Mode 2 is run.
            NpcMoveOrder move;
            move.x = x, move.z = z, move.y = y;
            move.targetSlot = 0;
            move.mode = 2;
            attacker->OnMessage(CombatMessage::kNpcMove, Addr(&move), 0);
            SendSpeed(attacker, 2.5f);
        }
    } else if (attacker) {
        // The own character is not moved by its own attack; others catch up only when more than 5
        // off in x or 3 in z.
        if (placed && main && !own && FarFrom(attacker, x, z, 5.0f, 3.0f)) {
            SendCatchUp(attacker, x, y, z, kNoSlot);
            E().character->SetRushFlag(attacker);
            SendSpeed(attacker, 2.0f);
        }
        // A non-zero reply flips the sign of the count in the packet, 3 to -3, before kHitResult
        // hands over the same bytes. It uses the count as sent, not the clamped n.
        if (attacker->OnMessage(CombatMessage::kHitCheck, 0, Addr(p + 6)) != 0)
            Put32(p, 10, static_cast<int32_t>(0u - U32(p, 10)));  // no overflow at INT32_MIN
        attacker->OnMessage(CombatMessage::kHitResult, Addr(p + 6), attacker->slotIndex);
    }
    if (own && skill != 0)
        E().windows->RemoveMarkedIcon(kTechniqueList);
}

// The characters read the multi-target record whole: a shorter packet is handed on zero-filled
// to that size, and what the handlers changed is copied back.
void Attack47(CharParser& parser, uint8_t* p, int len, uint16_t id) {
    constexpr int kRecordEnd = 338;  // the header and the 332-byte multi-target record
    if (len >= kRecordEnd) {
        Attack47Body(parser, p, len, id);
        return;
    }
    uint8_t padded[kRecordEnd] = {};
    if (len > 0)
        std::memcpy(padded, p, static_cast<size_t>(len));
    // The real length goes along, not 338, so the minimum check and the SizedRecord still see the
    // true size. No hit points fit in such a packet, so usable is 0 and neither the loop nor the
    // swap runs.
    Attack47Body(parser, padded, len, id);
    // Copies back only the bytes that arrived; changes made in the padding are lost with the
    // buffer.
    if (len > 0)
        std::memcpy(p, padded, static_cast<size_t>(len));
}

void Skill83(const uint8_t* p, int len, uint16_t id) {
    if (len < 22)
        return;
    OBJECT* user = FindObjectById(id);
    OBJECT* target = FindObjectById(U16(p, 6));
    if (user && target)
        user->OnMessage(CombatMessage::kSkillOnTarget, target->slotIndex, Addr(p + 6));
    // The cool time starts even when the user or the target is not in the world.
    if (id == OwnObjectId())
        E().windows->StartSkillCoolTime(S32(p, 18), kSkillCoolCode);
}

// A technique is melee when the third digit of its six-digit form is 0 and its range in the
// martial-art table is at most 20.
bool IsMeleeTechnique(int32_t technique) {
    int range = 0, kind = 0;
    // A technique missing from the table counts as not melee, which sends Technique85 down the
    // ranged path.
    if (!E().windows->FindChosic(technique, &range, &kind))
        return false;
    char digits[16];
    // Zero padding keeps the third digit in place for short numbers: 20345 becomes 020345, whose
    // third digit is 0, while 801202 has a 1 there.
    std::snprintf(digits, sizeof digits, "%06d", technique);
    return digits[2] == '0' && range <= 20;
}

void Technique85(const uint8_t* p, int len, uint16_t id) {
    if (len < 23)
        return;
    OBJECT* user = FindObjectById(id);
    OBJECT* target = FindObjectById(U16(p, 6));
    TechniqueHitRecord hit;
    hit.value = S32(p, 10);
    hit.byte14 = static_cast<int8_t>(p[14]);
    hit.targetSlot = target ? target->slotIndex : kNoSlot;
    hit.technique = S32(p, 18);
    const int8_t count = static_cast<int8_t>(p[22]);
    // Both sides get the count and each other's slot. This comes before the zero check, so a
    // packet without a technique can still announce several hits.
    if (count > 1 && user && target) {
        user->OnMessage(CombatMessage::kMultiHit, count, target->slotIndex);
        target->OnMessage(CombatMessage::kMultiHit, count, user->slotIndex);
    }
    if (hit.technique == 0)
        return;
    // A melee hit goes to the user, who finds the target through hit.targetSlot; that may be
    // kNoSlot, because the target is not checked until below.
    if (user && IsMeleeTechnique(hit.technique)) {
        LaunchRecord launch;
        launch.userSlot = user->slotIndex;
        launch.launchPoint = user->OnMessage(CombatMessage::kLaunchPoint, 0, 0);
        user->OnMessage(CombatMessage::kMeleeHit, Addr(&hit), Addr(&launch));
        return;
    }
    if (!target)
        return;
    // A ranged hit goes to the target instead. With the user gone there is no launch record, and
    // the receiver gets 0 in its place.
    if (user) {
        LaunchRecord launch;
        launch.userSlot = user->slotIndex;
        launch.launchPoint = user->OnMessage(CombatMessage::kLaunchPoint, 0, 0);
        target->OnMessage(CombatMessage::kRangedHit, Addr(&hit), Addr(&launch));
    } else {
        target->OnMessage(CombatMessage::kRangedHit, Addr(&hit), 0);
    }
}

// Picks the effects that NpcEffect137 sends to the user with the target's slot. It tests 15, 25
// and 391 first and sends those to the target; an effect in neither group sends no kMultiHit.
bool IsUserEffect(int32_t e) {
    switch (e) {
        case 16:
        case 17:
        case 18:
        case 19:
        case 26:
        case 47:
        case 49:
        case 80:
        case 81:
        case 83:
        case 87:
        case 88:
        case 120:
        case 130:
        case 140:
        case 150:
        case 310:
        case 312:
        case 321:
        case 322:
        case 330:
        case 332:
        case 340:
        case 342:
        case 350:
        case 351:
        case 352:
        case 370:
        case 371:
        case 372:
        case 392:
            return true;
        default:
            return e >= 401 && e <= 407;
    }
}

void NpcEffect137(const uint8_t* p, int len, uint16_t id) {
    if (len < 18 || !NpcEffectSwitch())
        return;
    const int32_t targetId = S32(p, 6);
    const int32_t effect = S32(p, 10);
    const int32_t value = S32(p, 14);
    DebugOutputPrintf("ACK_NPC_EFFECT : %6d %6d", id, targetId);
    OBJECT* user = FindObjectById(id);
    OBJECT* target = FindObjectById(targetId);
    if (!user || !target)
        return;
    if (effect == 15 || effect == 25 || effect == 391)
        target->OnMessage(CombatMessage::kMultiHit, effect, user->slotIndex);
    else if (IsUserEffect(effect))
        user->OnMessage(CombatMessage::kMultiHit, effect, target->slotIndex);
    if (user->classId != ObjectClassId::kNpc)
        return;
    // Param is 0 here, whereas Attack47Body passes a SizedRecord with the same message, so a
    // receiver has to tell the two apart.
    user->OnMessage(CombatMessage::kAttackedBy, 0, target->slotIndex);
    if ((effect == 15 || effect == 391 || effect == 392) && value != 0) {
        // Only the low byte of the effect is passed on: 391 becomes 135, 392 becomes 136 and 15
        // stays 15. The record goes to the user, not the target.
        int32_t record[4] = {value, effect & 0xFF, 2, 0};
        user->OnMessage(CombatMessage::kRangedHit, Addr(record), 0);
    }
}

// Byte 18 selects the outcome. Cases 0, 2 and 3 only show a line to the own player; case 1 acts
// for any user, and only if the result is 1.
void TechniqueResult5969(const uint8_t* p, int len, uint16_t id) {
    if (len < 30)
        return;
    const bool own = id == OwnObjectId();
    const int32_t result = S32(p, 6), technique = S32(p, 10);
    switch (p[18]) {
        case 0:
            if (own)
                L().windows->AddSysMessage(40, 9);
            break;
        case 1: {
            if (result != 1)
                break;
            if (own)
                E().windows->StartSkillCoolTime(technique, kTechniqueCoolCode);
            int range = 0, kind = 0;
            // The lookup only checks that the technique is in the table; range and kind are not
            // used. For other techniques the cool time above is all that happens.
            if ((technique != kNoHitSkillB && technique != kNoHitSkillA) ||
                !E().windows->FindChosic(technique, &range, &kind))
                break;
            OBJECT* user = FindObjectById(id);
            OBJECT* target = FindObjectById(S32(p, 14));
            if (!user || !target)
                break;
            // The own character's pending attack is dropped before the new action is sent, so the
            // old one cannot follow it.
            if (own)
                E().character->DropPendingAttack(user);
            int32_t record[4] = {target->slotIndex, technique, S32(p, 26), 1};
            user->OnMessage(CombatMessage::kAttackAction, target->slotIndex, Addr(record));
            break;
        }
        case 2:
            if (own)
                L().windows->AddSysMessage(41, 9);
            break;
        case 3:
            if (own)
                L().windows->AddSysMessage(42, 9);
            break;
        default:
            break;
    }
}

void ItemUse5646(const uint8_t* p, int len) {
    if (len < 38)
        return;
    const int32_t kind = S32(p, 6), result = S32(p, 10), mode = S32(p, 14);
    const int32_t characterId = S32(p, 22);
    const bool own = characterId == OwnObjectId();
    if (result == 0 && kind > 1) {
        if (kind == 14) {
            L().windows->AddSysMessage(2137, 9);
            if (!own)
                E().windows->StartItemCoolDown(1000000700LL, 5000);
        } else {
            L().windows->AddSysMessage(953, 9);
        }
    }
    // Stays 0 unless mode 5 or 8 comes with a non-zero result, and 0 ends the handler. The style
    // also picks the effect below: 52 for style 1, 53 for style 2.
    int style = 0;
    if (mode == 5) {
        if (result != 0)
            style = 1;
        else
            L().windows->AddSysMessage(own ? 2170 : 2138, 9);
    } else if (mode == 8) {
        if (result != 0)
            style = 2;
        else if (own)
            L().windows->AddSysMessage(2359, 9);
    }
    if (style == 0)
        return;
    OBJECT* o = FindObjectByIdAndClass(characterId, ObjectClassId::kPlayerCharacter);
    if (!o)
        return;
    E().character->SetItemMoveStyle(o, style, own ? S32(p, 18) : 0);
    E().character->AddEffect(o, 51 + style, nullptr);
    L().character->SetMoveStyle(o, 0);
    // The walk keeps the character's present height and takes only x and z from the packet;
    // without a position the height is 0. Style and effect are already set, so a point off the
    // world cancels the walk alone.
    float pos[3] = {0, 0, 0};
    PositionOf(o, pos);
    if (!WorldPointOrLog("item move", characterId, F32(p, 26), pos[1], F32(p, 34)))
        return;
    CombatMoveOrder m;
    m.x = F32(p, 26);
    m.y = pos[1];
    m.z = F32(p, 34);
    m.speed = 0;
    o->OnMessage(CombatMessage::kWalkTo, Addr(&m), 1);
}

void Meditation5664(CharParser& parser, const uint8_t* p, int len) {
    if (len < 42)
        return;
    const int32_t kind = S32(p, 6);
    OBJECT* o = FindObjectByIdAndClass(S32(p, 10), ObjectClassId::kPlayerCharacter);
    if (!o)
        return;
    if (kind == 2 || kind == 3)
        if (PlayerRecordEntry* e = parser.PlayerEntry(S32(p, 26))) {
            // Clears bits 0x0200 and 0x0400 and keeps the rest, so 0x0E01 becomes 0x0801. The
            // record belongs to the id at byte 26, while the character posed below is the one at
            // byte 10.
            const uint32_t flags = U32(e->record, 128) & ~0x0600u;
            std::memcpy(e->record + 128, &flags, 4);
        }
    // The point poses the character.
    if (kind >= 0 && kind <= 4 &&
        WorldPointOrLog("meditation", S32(p, 10), F32(p, 30), 0.0f, F32(p, 38)))
        E().character->Meditation(o, kind, F32(p, 30), F32(p, 38));
}

void WarArea5653(const uint8_t* p, int len) {
    if (len < 30)
        return;
    const int32_t war = S32(p, 6), mode = S32(p, 10), a = S32(p, 14), b = S32(p, 18);
    const int16_t bounds[4] = {S16(p, 22), S16(p, 24), S16(p, 26), S16(p, 28)};
    EntryInterfaceLink& w = *E().windows;
    // Mode 0 takes both areas away and leaves; the line shown depends on the war, and a war other
    // than 1 or 2 shows none.
    if (mode == 0) {
        w.WarArea(kWarAreaRemove, a, 0, bounds, 0);
        w.WarArea(kWarAreaRemove, b, 0, bounds, 0);
        if (war == 1)
            L().windows->AddSysMessage(2275, 4);
        else if (war == 2)
            L().windows->AddSysMessage(2276, 4);
        return;
    }
    const int grade = w.OwnJobGrade();
    // The own character takes part when its grade fits the mode, below 3 for mode 1 and 3 or more
    // for mode 2, and the war is its own. Both areas are added either way, with the last argument
    // telling which case it was.
    const bool part =
        ((mode == 1 && grade < 3) || (mode == 2 && grade >= 3)) && war == w.OwnWarValue();
    if (part)
        w.WarArea(kWarAreaMarkOwn, war, mode, bounds, 1);
    else
        w.WarArea(kWarAreaClearOwn, 0, 0, bounds, 0);
    w.WarArea(kWarAreaAdd, a, 0, bounds, part ? 1 : 0);
    w.WarArea(kWarAreaAdd, b, 0, bounds, part ? 1 : 0);
}

void ModeChange6434(const uint8_t* p, int len) {
    if (len < 7)
        return;
    // Read signed, because refusals come as negative numbers: byte 0xFD is -3.
    const int8_t mode = static_cast<int8_t>(p[6]);
    EntryInterfaceLink& w = *E().windows;
    if (mode >= 0 && mode <= 3 && mode != w.StoredMode()) {
        w.SetStoredMode(mode);
        w.SelectModeButton(mode);
        L().windows->AddSysMessageWith(3558, 3559 + mode, 9);
        return;
    }
    static const int kTexts[] = {3563, 3564, 3565, 3566, 2234, 3567, 3586};
    // Codes -1 to -7 map to entries 0 to 6, so -3 shows text 3565. The lower bound has to follow
    // the table's size.
    if (mode < 0 && mode >= -7)
        L().windows->AddSysMessage(kTexts[-mode - 1], 9);
    // Reached whenever no new mode was stored, a repeat of the current one included, and sets the
    // button back to the stored mode.
    w.SelectModeButton(w.StoredMode());
}

void Notice8960(const uint8_t* p, int len) {
    if (len < 14)
        return;
    const int32_t kind = S32(p, 6), value = S32(p, 10);
    EntryInterfaceLink& w = *E().windows;
    // Kind 10 shows its value with the sign turned, -250 as 250; subtracting in unsigned keeps
    // INT32_MIN from overflowing. A kind not listed shows nothing.
    if (kind == 1 || kind == 2)
        w.AddSysMessageNumber(3535, value, 9);
    else if (kind == 10)
        w.AddSysMessageNumber(3537, static_cast<int32_t>(0u - static_cast<uint32_t>(value)), 9);
    else if (kind == -1)
        L().windows->AddSysMessage(2893, 9);
    else if (kind == -2)
        L().windows->AddSysMessage(3536, 9);
}

}  // namespace

// True means the opcode belongs here, even if its handler dropped the packet as too short. The id
// is read without a length check, so callers must pass at least a full header, as HandlePacket
// does.
bool HandleParserCombatPacket(CharParser& parser, uint8_t* p, int len, int opcode) {
    const uint16_t id = U16(p, 0);
    switch (opcode) {
        case 10:
            Attack10(p, len, id);
            return true;
        case 47:
            Attack47(parser, p, len, id);
            return true;
        case 83:
            Skill83(p, len, id);
            return true;
        case 85:
            Technique85(p, len, id);
            return true;
        case 137:
            NpcEffect137(p, len, id);
            return true;
        case 5969:
            TechniqueResult5969(p, len, id);
            return true;
        case 5646:
            ItemUse5646(p, len);
            return true;
        case 5664:
            Meditation5664(parser, p, len);
            return true;
        case 5653:
            WarArea5653(p, len);
            return true;
        case 5909:
            // Sixteen bytes are needed because the id compared here is the last field, at 14,
            // behind the value at 6. Values other than 0 and 1 show nothing.
            if (len >= 16 && S16(p, 14) == OwnObjectId()) {
                const int32_t v = S32(p, 6);
                if (v == 0)
                    L().windows->AddSysMessage(2527, 9);
                else if (v == 1)
                    L().windows->AddSysMessage(2528, 9);
            }
            return true;
        case 6434:
            ModeChange6434(p, len);
            return true;
        case 8960:
            Notice8960(p, len);
            return true;
        case 16416:
            L().windows->AddSysMessage(3753, 9);
            L().windows->AddSysMessage(3754, 9);
            return true;
        default:
            return false;
    }
}
