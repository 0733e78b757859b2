/*
 * Applies attack, emote, effect and move messages to the objects they name. Each handler checks
 * the pointer and length, reads fields at fixed byte offsets, looks up the objects and passes the
 * result on through OnMessage or the entry links. The two attack handlers also rewrite the packet
 * in place, because receivers are handed its bytes from offset 6 and must see the corrected
 * values, so the order of their steps matters. The state kept between messages is the NPC effect
 * switch and the two marker scales.
 */
#include "net/CombatMessages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/SizedRecord.h"
#include "net/CharParser.h"
#include "net/CharParserDetail.h"
#include "net/GameEntryLinks.h"
#include "net/MapNumberLink.h"
#include "net/NetHooks.h"

using namespace charparser;

namespace {

constexpr int kBuffList = 1;
constexpr uint32_t kSkillCoolCode = 0xFF01;
constexpr uint32_t kRedHit = 0xFFFF0000;
constexpr uint32_t kYellowHit = 0xFFFFFF00;
constexpr float kHitNumberLift = 13.0f;
constexpr float kAreaReach = 50.0f;
constexpr float kMarkerReach = 55.0f;
constexpr int kWarMap = 8001;

bool gNpcEffects = true;
float gMarkerScale[2] = {0, 0};
bool gMarkerScaleDrawn[2] = {false, false};

GameEntryLinkSet& E() {
    return GameEntryLinks();
}

// Message arguments are integers, so records travel as addresses. The ones passed in these
// handlers are locals or packet bytes and are valid only while the handler runs.
intptr_t Addr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// Draws a scale from 0.5 to 1.4 on first use and keeps it for that picture until the reset; a
// remainder of 7 gives 12 / 10 = 1.2.
float MarkerScale(int which) {
    if (!gMarkerScaleDrawn[which]) {
        gMarkerScale[which] = static_cast<float>(std::rand() % 10 + 5) / 10.0f;
        gMarkerScaleDrawn[which] = true;
    }
    return gMarkerScale[which];
}

// Null when there is no parser object or it is of another type, so callers have to check.
CharParser* Parser() {
    return dynamic_cast<CharParser*>(CharParserObject());
}

bool IsDown(OBJECT* o) {
    return o->OnMessage(CombatMessage::kBusy, 0, 0) != 0;
}

// Writes the first of the record's two points, the one the visibility scan tests against the view
// distance. The player entry is tried first, and an id with neither entry is ignored.
void StorePosition(int32_t id, float x, float y, float z) {
    CharParser* parser = Parser();
    if (!parser)
        return;
    if (PlayerRecordEntry* e = parser->PlayerEntry(id)) {
        PutF32(e->record, 52, x);
        PutF32(e->record, 56, y);
        PutF32(e->record, 60, z);
    } else if (NpcRecordEntry* n = parser->NpcEntry(id)) {
        PutF32(n->record, 16, x);
        PutF32(n->record, 20, y);
        PutF32(n->record, 24, z);
    }
}

void ShowHit(OBJECT* target, uint32_t argb, int32_t value) {
    float pos[3];
    if (!PositionOf(target, pos))
        return;
    pos[1] += kHitNumberLift;
    E().character->ShowHitNumber(pos, argb, value);
}

}  // namespace

// Hands out a reference, so a caller can set the switch as well as read it.
bool& NpcEffectSwitch() {
    return gNpcEffects;
}

// Clearing the drawn flags is enough to get new marker scales, since the old values are not read
// until drawn again.
void ResetCombatMessagesForTests() {
    EffectDisplay().attackDistance = EffectDisplaySettings{}.attackDistance;
    gNpcEffects = true;
    gMarkerScaleDrawn[0] = gMarkerScaleDrawn[1] = false;
}

// Runs as a chain of early returns. Correcting the hits, the auto play calls and the first system
// messages happen at any distance within the world point check; what follows the distance test
// needs the own character near the attack point. The damages start at byte 10, the skill is at 30,
// the signed hit count at 51, the result at 52 and the miss marks start at 58.
void HandleAttackResult(uint8_t* p, int len) {
    if (!p || len < kAttackResultSize)
        return;
    const uint16_t attackerId = U16(p, 0);
    const uint16_t opcode = U16(p, 2);
    const float x = F32(p, 38), y = F32(p, 42), z = F32(p, 46);
    DebugOutputPrintf("ATTACK X:%0.1f Z:%0.1f Dam:%d Hit:%d ", static_cast<double>(x),
                      static_cast<double>(z), S32(p, 10), static_cast<int8_t>(p[51]));
    // The attacker's point decides whether the attack is in view, and moves and stores it.
    if (!WorldPointOrLog("attack", attackerId, x, y, z))
        return;
    int hits = static_cast<int8_t>(p[51]);
    // Only five damage words fit: a sixth would start at 10 + 20 = 30, where the skill is. The
    // capped count is written back because receivers read it from the packet.
    if (hits > 5) {
        hits = 5;
        p[51] = 5;
    }
    // Leaves each hit either with damage and mark 0, or with damage 0 and mark 1. Mark 2 with
    // damage 40 becomes mark 1 with damage 0, and a hit with neither also gets mark 1.
    for (int i = 0; i < hits; ++i) {
        if (S32(p, 58 + 4 * i) != 0)
            Put32(p, 10 + 4 * i, 0);
        if (S32(p, 10 + 4 * i) == 0)
            Put32(p, 58 + 4 * i, 1);
    }
    int32_t skill = S32(p, 30);
    if (skill == 801303 && hits == 0)
        return;
    const bool own = attackerId == OwnObjectId();
    OBJECT* local = OwnCharacter();
    const int32_t damage0 = S32(p, 10);
    // With no hits the loop above has not touched the mark at 58, so this tests the value as
    // received.
    if (opcode == 10 && own && local && E().character->SkillActionValue(local) != 0 &&
        E().windows->AutoPlayWindowExists() && damage0 == 0 && hits == 0 && S32(p, 58) == 0)
        E().windows->SetAutoPlayNoHit();
    if (own)
        E().windows->SetAutoPlayCombat();
    if (own && hits > 0) {
        if (skill == 601201)
            L().windows->AddSysMessage(3183, 9);
        else if (skill == 601202)
            L().windows->AddSysMessage(3184, 9);
    }
    // Ids from kFirstPetId up stop here, as does everything when there is no own character to
    // measure from.
    if (attackerId >= kFirstPetId || !local)
        return;
    float me[3];
    PositionOf(local, me);
    // Measured to the attack point in the message, not to the attacker's object, which may not
    // exist.
    if (Planar(me, x, z) > static_cast<float>(EffectDisplay().attackDistance))
        return;
    OBJECT* attacker = FindObjectById(attackerId);
    OBJECT* target = FindObjectById(U16(p, 6));
    if (skill == 444444) {
        ObjectDebugPrint(" 화 공격 ");
        // The fire attack's damage goes as a bare damage detail: a record laid out as a hit
        // record would be read with the target's id in the damage word and show the id.
        if (target && damage0 != 0) {
            HitDetail detail;
            detail.one = 0;  // no weapon: the plain damage colour
            detail.userSlot = attacker ? attacker->slotIndex : 0xFFFF;
            detail.damage = damage0;
            target->OnMessage(CombatMessage::kRangedHit, 0, Addr(&detail));
        }
        return;
    }
    if (own && NetServices().InterfaceManagerExists() &&
        E().windows->OwnJobSkillIndex(skill) != 0 && hits == 0 && damage0 == 0)
        L().windows->AddSysMessage(3244, 9);
    // An NPC whose target is itself only plays a motion; no hit or damage is passed on.
    if (attacker && target && attackerId == U16(p, 6) && attacker->classId == ObjectClassId::kNpc &&
        target->classId == ObjectClassId::kNpc && E().npc->HasModel(target)) {
        E().npc->StartMotion(target, 24, 2);
        return;
    }
    int range = 0, kindWord = 0;
    bool found = false;
    // Skill 15 is turned into result 15, so it takes the branch below that only shows the damage
    // number. The skill becomes 0 and is not looked up.
    if (skill == 15) {
        p[52] = 15;
        skill = 0;
    } else if (skill != 0) {
        found = E().windows->FindChosic(skill, &range, &kindWord);
    }
    if (own && skill != 0 && found && kindWord != 1 && skill != 801302 && skill != 801303 &&
        skill != 801401)
        E().windows->RemoveMarkedIcon(kBuffList);
    if (own && S32(p, 34) < 400)
        E().windows->StartSkillCoolTime(skill, kSkillCoolCode);
    // An attack without hits still needs its action, so it is sent with 0 in place of a target
    // slot, even when the target was not found.
    if (hits == 0 && attacker)
        attacker->OnMessage(CombatMessage::kAttackAction, 0, Addr(p + 6));
    if (attacker)
        StorePosition(attackerId, x, y, z);
    const uint8_t result = p[52];
    // Results 15 and 255 send this message too, before the next branch ends the handler for them.
    if (target && attacker && result != 0 && result != 1 && result != 100 && result != 120)
        attacker->OnMessage(CombatMessage::kMultiHit, result, target->slotIndex);
    // These two results need no attacker: the red number is shown over the target and nothing more
    // is done.
    if ((result == 15 || result == 255) && target) {
        if (damage0 != 0)
            ShowHit(target, kRedHit, damage0);
        return;
    }
    if (!attacker || !target)
        return;
    if (attacker->classId == ObjectClassId::kNpc) {
        attacker->OnMessage(CombatMessage::kAttack, target->slotIndex, Addr(p + 6));
        // A target that is down gets no hit message, though the NPC still carries out its attack.
        if (!IsDown(target)) {
            // The record starts at byte 6, so its size is the message length less those 6 bytes.
            const SizedRecord payload{p + 6, static_cast<size_t>(len - 6)};
            target->OnMessage(CombatMessage::kAttackedBy, Addr(&payload), attacker->slotIndex);
        }
        float pos[3];
        PositionOf(attacker, pos);
        // Corrects drift above 3 on either axis: an NPC at x 100 with 104 in the message is 4 off
        // and runs there at factor 2.5. The factor is sent after the move order.
        if (std::fabs(pos[0] - x) > 3.0f || std::fabs(pos[2] - z) > 3.0f) {
            // The NPC reads a whole move record: it runs to catch up, as after an attack on
            // several targets.
            NpcMoveOrder move;
            move.x = x, move.z = z, move.y = y;
            move.mode = 2;
            attacker->OnMessage(CombatMessage::kNpcMove, Addr(&move), 0);
            float factor = 2.5f;
            attacker->OnMessage(CombatMessage::kSpeedFactor, Addr(&factor), 0);
        }
        return;
    }
    // Only other players are pulled to the point in the message; the own character is never moved
    // here. The limit is 5 along x but 3 along z.
    if (!own) {
        float pos[3];
        PositionOf(attacker, pos);
        if (std::fabs(pos[0] - x) > 5.0f || std::fabs(pos[2] - z) > 3.0f) {
            L().character->SetMoveStyle(attacker, 0);
            CombatMoveOrder m;
            m.x = x;
            m.y = y;
            m.z = z;
            attacker->OnMessage(CombatMessage::kWalkTo, Addr(&m), 1);
            float factor = 2.0f;
            attacker->OnMessage(CombatMessage::kSpeedFactor, Addr(&factor), 0);
        }
    }
    // A nonzero answer flips the sign of the hit count in the packet, so 3 becomes -3, stored as
    // 253. This has to come before the next message, which passes the same bytes.
    if (attacker->OnMessage(CombatMessage::kAttackAction, target->slotIndex, Addr(p + 6)) != 0)
        p[51] = static_cast<uint8_t>(-static_cast<int8_t>(p[51]));
    attacker->OnMessage(CombatMessage::kPetAttackResult, Addr(p + 6), attacker->slotIndex);
}

// Turns one message into a hit for each player near the attacker. The packet is reused for every
// target, with only the target id, x and z rewritten, so damage and mark come from the same words
// each time. The own character is handled last.
void HandleAreaAttack(uint8_t* p, int len) {
    if (!p || len < kAttackResultSize)
        return;
    const uint16_t attackerId = U16(p, 0);
    if (attackerId >= kFirstPetId)
        return;
    OBJECT* attacker = FindObjectById(attackerId);
    if (!attacker)
        return;
    float from[3];
    PositionOf(attacker, from);
    uint16_t ids[kAreaTargetMax] = {};
    int32_t damages[kAreaTargetMax] = {};
    int32_t markers[kAreaTargetMax] = {};
    int count = 0;
    auto hit = [&](OBJECT* t, int32_t id) {
        float pos[3];
        PositionOf(t, pos);
        if (Planar(from, pos[0], pos[2]) > kAreaReach)
            return;
        // The id goes in low byte first, at the place where the receivers read the target. Both
        // messages below depend on these writes coming first.
        p[6] = static_cast<uint8_t>(id & 0xFF);
        p[7] = static_cast<uint8_t>((id >> 8) & 0xFF);
        PutF32(p, 38, pos[0]);
        PutF32(p, 46, pos[2]);
        const SizedRecord payload{p + 6, static_cast<size_t>(len - 6)};
        t->OnMessage(CombatMessage::kAttackedBy, Addr(&payload), attacker->slotIndex);
        attacker->OnMessage(CombatMessage::kAttack, t->slotIndex, Addr(p + 6));
        // Targets beyond the array size still get both messages; they are only left out of the
        // list given to the attacker.
        if (count < kAreaTargetMax) {
            ids[count] = static_cast<uint16_t>(id);
            damages[count] = S32(p, 10);
            markers[count] = S32(p, 58);
            ++count;
        }
    };
    OBJECT* local = OwnCharacter();
    if (CharParser* parser = Parser()) {
        for (int32_t id = 0; id < kPlayerRecordCount; ++id) {
            const PlayerRecordEntry* e = parser->PlayerEntry(id);
            if (e->slot == static_cast<uint32_t>(kNoSlot))
                continue;
            OBJECT* t = ObjectAt(static_cast<int>(e->slot));
            // The slot may have been reused, so class and id are compared again. The own character
            // is skipped here because it gets its own call after the loop.
            if (!t || t == local || t->classId != ObjectClassId::kPlayerCharacter ||
                t->objectId != id || IsDown(t))
                continue;
            hit(t, id);
        }
    }
    if (local && !IsDown(local))
        hit(local, OwnObjectId());
    // Called with a count of 0 as well, when nobody was in reach.
    L().npc->SetAreaTargets(attacker, count, ids, damages, markers);
    if (!local)
        return;
    float me[3];
    PositionOf(local, me);
    // The marker reaches 55 while hits reach 50, so at a distance of 52 the own character sees the
    // marker without having been hit.
    if (Planar(from, me[0], me[2]) > kMarkerReach)
        return;
    me[1] += kHitNumberLift;
    // Marks 1 and 2 each have a picture; any other value shows the damage as a yellow number, even
    // when it is 0.
    const int32_t marker = S32(p, 58);
    if (marker == 1)
        E().character->ShowMarker(me, "..\\datas\\interface\\data\\miss_attack_pc.bmp",
                                  MarkerScale(0));
    else if (marker == 2)
        E().character->ShowMarker(me, "..\\datas\\interface\\data\\no_attack.bmp", MarkerScale(1));
    else
        E().character->ShowHitNumber(me, kYellowHit, S32(p, 10));
}

namespace {

// Emotes that need a motion of their own; a code without a row is started in state 7 with motion
// 0.
struct EmoteRow {
    int code;
    int state;
    int motion;
};
constexpr EmoteRow kEmotes[] = {
    {150, 7, 99},  {151, 7, 100}, {152, 7, 107}, {153, 7, 111}, {154, 7, 114}, {155, 7, 118},
    {160, 7, 115}, {161, 7, 115}, {162, 7, 117}, {163, 7, 163}, {183, 7, 183},
};

// The offset drops by one after the gap at 9, so the sounds stay consecutive: 8 gives 42 and 10
// gives 43. Codes 5, 9 and those outside the ranges give 0, which means no sound.
int EmoteVoice(int code) {
    if (code >= 1 && code <= 4)
        return 34 + code;
    if (code >= 6 && code <= 8)
        return 34 + code;
    if (code >= 10 && code <= 18)
        return 33 + code;
    return 0;
}

}  // namespace

void HandleEmote(const uint8_t* p, int len) {
    if (!p || len < 7)
        return;
    const uint16_t id = U16(p, 0);
    const int code = p[6];
    // On this map only the codes 0, 100 and 200 get through.
    if (NetCurrentMapNumber() == kWarMap && code != 0 && code != 100 && code != 200)
        return;
    OBJECT* player = FindObjectByIdAndClass(id, ObjectClassId::kPlayerCharacter);
    if (!player)
        return;
    OwnCharacterLink& oc = *E().character;
    const int state = oc.ActionState(player);
    const int low = state & 0xFF;
    // A low byte of 254 or 255 counts as idle whatever the higher bits hold. States 6 and 7 also
    // accept emotes, so one can replace another; any other state ignores the message.
    const bool idleLike = state == 0 || low == 254 || low == 255;
    if (!(idleLike || state == 6 || state == 7))
        return;
    // Code 0 ends the emote: both the action state and the motion go back to 0.
    if (code == 0) {
        oc.StartEmote(player, 0, 0, 1);
        oc.StartMotionNow(player, 0);
        return;
    }
    // Needs an idle player; in state 6 or 7 the code is dropped without falling through to the
    // table.
    if (code == 200) {
        if (idleLike)
            oc.StartEmote(player, 0, 3, 0);
        return;
    }
    // The first matching row ends the handler, so table emotes play no interface voice. Code 150
    // starts music and 151 preloads its motions instead.
    for (const EmoteRow& row : kEmotes) {
        if (row.code != code)
            continue;
        oc.StartEmote(player, row.state, code, row.motion);
        if (code == 150) {
            char path[512];
            std::snprintf(path, sizeof path, "%s\\datas\\Sound\\korea2.mp3",
                          E().shell->InstallRoot());
            NetServices().PlayMusic(path, 1);
        } else if (code == 151) {
            oc.PreloadMotions(815, 820);
        }
        return;
    }
    oc.StartEmote(player, 7, code, 0);
    if (const int voice = EmoteVoice(code))
        E().windows->PlayInterfaceSound(2, voice, id);
}

namespace {

constexpr int32_t kMark1Items[] = {1008000188, 1008000193, 1008000194, 1008000218, 1008000224,
                                   1008000246, 1008000248, 1008000249, 1008000256, 1008000308,
                                   1008000316, 1008000387, 1008000906, 1008001014, 1008001015};
constexpr int32_t kEffect1Items[] = {1000000295, 1000000297, 1000000185, 1000000608, 1000000611,
                                     1000000612, 1000000898, 1000000969, 1000000970, 1000000974,
                                     1008000003, 1008000004, 1008000007, 1008000068, 1008000077,
                                     1008000079, 1008000157, 1008000174};
constexpr int32_t kEffect2Items[] = {1000000159, 1000000186, 1000000296, 1000000298, 1000000609,
                                     1000000610, 1000000613, 1000000614, 1000000897, 1000000971,
                                     1000000972, 1000000973, 1008000005, 1008000006, 1008000008,
                                     1008000035, 1008000069, 1008000078, 1008000080, 1008000175};

template <size_t N>
bool In(const int32_t (&list)[N], int32_t v) {
    for (int32_t x : list)
        if (x == v)
            return true;
    return false;
}

bool Between(int32_t v, int32_t a, int32_t b) {
    return v >= a && v <= b;
}

// Negative, like the -1 for nothing, so they cannot be mistaken for effect numbers, which start at
// 0.
constexpr int kMark1 = -2;
constexpr int kMark2 = -3;

// The effect of an item id, or -1 (nothing), kMark1 or kMark2 (a mark, no effect).
int ItemRule(int32_t item) {
    // The rules run from single ids and lists to the general one, and the first match wins. Moving
    // the remainder rule up would override them: 1000000095 gives 4 here, but its last three
    // digits alone would give 1.
    if (item == 1008000203)
        return kMark2;
    if (In(kMark1Items, item) || Between(item, 1008000204, 1008000209))
        return kMark1;
    if (item == 1008000238 || item == 1008000315)
        return -1;
    if (item == 1000000415 || item == 1000000416)
        return 310;
    if (item == 1000000090 || Between(item, 1000000093, 1000000095))
        return 4;
    if (item == 1000000901 || item == 1007000013)
        return 9;
    if (In(kEffect1Items, item))
        return 1;
    if (In(kEffect2Items, item))
        return 2;
    if (Between(item, 1000000819, 1000000829) || Between(item, 1000000837, 1000000840))
        return 100;
    if (item == 1000000818 || Between(item, 1000000830, 1000000836) || item == 1000000860 ||
        item == 1000000861)
        return 101;
    if (Between(item, 1000000841, 1000000852))
        return 102;
    // Six consecutive items map to six consecutive effects: 1000000912 gives 311 + 2 = 313.
    if (Between(item, 1000000910, 1000000915))
        return 311 + (item - 1000000910);
    if (Between(item, 1008001021, 1008001035) || Between(item, 1008001048, 1008001052))
        return 89011;
    // The fallback uses the last three digits: 50 gives 1, 105 gives 2 and 200 gives 0. That 0 is
    // a real effect number and is still applied by the caller.
    const int32_t m = item % 1000;
    return m < 104 ? 1 : m <= 106 ? 2 : 0;
}

}  // namespace

// Two fixed rules come first, then the last three digits: 1008000180 gives 1, 1008000183 gives 2
// and an item outside both ranges gives 0.
int PetItemEffectNumber(int32_t item) {
    if (item == 1008000065 || item == 1008000076)
        return 1;
    if (item == 1008000066)
        return 2;
    const int32_t m = item % 1000;
    return m >= 179 && m <= 181 ? 1 : m >= 182 && m <= 184 ? 2 : 0;
}

// The id may name a player or a pet, and at least one must exist. The base length covers only the
// header, so opcodes 119 and 127 check again before reading their own bytes.
void HandleCharacterEffect(const uint8_t* p, int len) {
    if (!p || len < 6)
        return;
    const uint16_t id = U16(p, 0);
    const uint16_t opcode = U16(p, 2);
    OBJECT* player = FindObjectByIdAndClass(id, ObjectClassId::kPlayerCharacter);
    OBJECT* pet = IsPetId(id) ? FindObjectByIdAndClass(id, ObjectClassId::kPet) : nullptr;
    if (!player && !pet)
        return;
    OwnCharacterLink& oc = *E().character;
    const bool own = id == OwnObjectId();
    // The pet's effect goes through a character's AddEffect with the pet as its target.
    auto apply = [&](int effect) {
        if (pet)
            oc.AddEffect(player ? player : OwnCharacter(), effect, pet);
        if (player)
            oc.AddEffect(player, effect, nullptr);
    };
    switch (opcode) {
        case 119: {
            if (len < 8)
                return;
            const uint8_t kind = p[6];
            const bool on = p[7] != 0;
            const int mode = E().windows->ModeValue();
            // Two combinations are ignored entirely: switching on kind 105 in mode 1, and
            // switching off kind 104 in mode 10.
            if ((on && kind == 105 && mode == 1) || (!on && kind == 104 && mode == 10))
                return;
            // Effect 0 is applied for both on and off; only switching on can play a sound.
            apply(0);
            if (on) {
                if (own)
                    E().windows->PlayInterfaceSound(2, 33, id);
                if (pet)
                    E().windows->PlayInterfaceSound(2, 33, id);
            }
            return;
        }
        case 126:
            apply(3);
            if (own || pet)
                E().windows->PlayInterfaceSound(2, 34, id);
            return;
        case 127: {
            if (len < 10)
                return;
            const int32_t item = S32(p, 6);
            // Pets use their own item rule and never get a mark.
            if (pet) {
                apply(PetItemEffectNumber(item));
                return;
            }
            // A rule of -1 matches none of the branches, so such an item shows nothing.
            const int rule = ItemRule(item);
            if (rule == kMark2)
                oc.SetMark(player, 2, 1);
            else if (rule == kMark1)
                oc.SetMark(player, 1, 1);
            else if (rule >= 0)
                apply(rule);
            return;
        }
        default:
            return;
    }
}

// The last field read is the four bytes at 22, hence the minimum of 26.
void HandleEnhanceEffect(const uint8_t* p, int len) {
    if (!p || len < 26)
        return;
    const int32_t id = S32(p, 6);
    OBJECT* o = FindObjectById(id);
    if (!o)
        return;
    const int32_t grade = S32(p, 18);
    const int32_t sign = S32(p, 22);
    // The effect number is the base times ten plus 1, or plus 2 for a negative sign value: grade
    // 15 with sign -1 gives 89022. A grade outside the listed ones keeps base 0 and so gives
    // effect 1 or 2.
    int base = 0;
    if ((grade >= 0 && grade <= 14) || grade == 17 || grade == 18 || grade == 19)
        base = 8901;
    else if (grade == 15 || (grade >= 440 && grade <= 449))
        base = 8902;
    else if (grade == 16)
        base = 8903;
    if (grade == 17 && id == OwnObjectId())
        L().windows->AddSysMessage(2982, 9);
    E().character->AddEffect(o, base * 10 + (sign >= 0 ? 1 : 2), nullptr);
}

// Moves an object of any class found under the id; the word at byte 18 is passed on unchanged as
// the second argument.
void HandleObjectMove(const uint8_t* p, int len) {
    if (!p || len < 22)
        return;
    OBJECT* o = FindObjectById(S32(p, 6));
    if (!o)
        return;
    // The receivers of 1007 read a whole move record, never just the two floats.
    CombatMoveOrder m;
    m.x = F32(p, 10);
    m.z = F32(p, 14);
    o->OnMessage(CombatMessage::kWalkTo, Addr(&m), S32(p, 18));
}
