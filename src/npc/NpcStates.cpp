/*
 * Runs the behaviour of an NPC as a set of shared state objects, with everything that differs
 * between NPCs kept on the NPC1 passed in. Messages leave their record in msgParam and msgExtra; a
 * state's Enter reads it, sets the flags and starts the motion, and Execute then advances that
 * motion on each call until it ends or the target is reached. Standing is where the other states
 * return to. Casting hands over to the attack through attackAfterCast, while stun and death steer
 * themselves by fadeStep. Position and alive status are also copied into the parser's NPC table,
 * so the two must change together.
 */
#include "framework/ObjectMessage.h"
#include "framework/WorldCoordinates.h"
#include "npc/NpcStates.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "model/AniContainer.h"
#include "model/D3DModel.h"
#include "model/ModelFiles.h"
#include "net/CharParser.h"
#include "npc/NPC1.h"
#include "npc/NpcLinks.h"
#include "world/terrain/CTerrain.h"

namespace gfx = platform::gfx;

// The instance is a function-local static, built at the first call and shared by every NPC, so a
// state must not store anything about one NPC in itself.
#define NPC_STATE_INSTANCE(Name) \
    Name& Name::Instance() {     \
        static Name s;           \
        return s;                \
    }
NPC_STATE_INSTANCE(TcNpcGlobal)
NPC_STATE_INSTANCE(TcNpcStand)
NPC_STATE_INSTANCE(TcNpcMove)
NPC_STATE_INSTANCE(TcNpcAttack)
NPC_STATE_INSTANCE(TcNpcCasting)
NPC_STATE_INSTANCE(TcNpcStun)
NPC_STATE_INSTANCE(TcNpcDead)
#undef NPC_STATE_INSTANCE

namespace {

// Compared with functionKinds[0] to tell a field boss from other NPCs when an effect ends.
constexpr int kGradeFieldBoss = 11;

// The status byte of the NPC's record in the parser's table (1 alive).
void SetTableStatus(NPC1* npc, uint8_t status) {
    // The status is byte 4 of the raw record; an NPC without a table entry is skipped.
    if (NpcRecordEntry* e = TheCharParser().NpcEntry(npc->objectId))
        e->record[4] = status;
}

// Writes x, y and z as raw floats at bytes 16, 20 and 24 of the record. An NPC without an entry is
// left alone.
void SetTablePosition(NPC1* npc, float x, float y, float z) {
    if (NpcRecordEntry* e = TheCharParser().NpcEntry(npc->objectId)) {
        std::memcpy(e->record + 16, &x, 4);
        std::memcpy(e->record + 20, &y, 4);
        std::memcpy(e->record + 24, &z, 4);
    }
}

// Leaving an attack, a cast or a stun: the field bosses keep their idle effect.
void RestoreIdleEffect(NPC1* npc) {
    if (npc->functionKinds[0] == kGradeFieldBoss)
        npc->SetEffect(0);
    else
        npc->ClearEffect();
}

// The direction from a to b: 1 when b is larger, -1 when it is smaller, 0 when they are equal.
// Sign(10, 4) gives -1.
float Sign(float a, float b) {
    return a < b ? 1.0f : a > b ? -1.0f : 0.0f;
}

// The count comes from the motion's header and is clamped to 0..kNpcHitFrames, so a bad header
// cannot make the hit loop run further; a count of -1 becomes 0.
int HitFrameCount(const AniRecord* rec) {
    if (!rec)
        return 0;
    const int n = modelfiles::HeaderI32(rec->header.data(), modelfiles::kAniMarkCountOffset);
    return n < 0 ? 0 : n > kNpcHitFrames ? kNpcHitFrames : n;
}

// The times lie one after another as 32-bit integers, so i = 2 reads 8 bytes past the first. The
// record must not be null, and i must stay below HitFrameCount.
int32_t HitFrameTime(const AniRecord* rec, int i) {
    return modelfiles::HeaderI32(rec->header.data(), modelfiles::kAniHitTimesOffset + 4 * i);
}

}  // namespace

// ---- global ----
void TcNpcGlobal::Enter(NPC1*) {}
void TcNpcGlobal::Execute(NPC1*) {}
void TcNpcGlobal::Exit(NPC1*) {}

// ---- stand ----
void TcNpcStand::Enter(NPC1* npc) {
    // Cleared so that a later state does not take an old record pointer or slot for its own.
    npc->msgExtra = 0;
    npc->msgParam = 0;
    npc->action = NpcAction::kIdle;
    npc->PlayMotion(NpcMotion::kStand, kPlayLoop);
}

void TcNpcStand::Execute(NPC1* npc) {
    // A hit reaction plays inside the stand state. It is tested before the petrified check, so it
    // runs to its end even on a petrified NPC, and the stand motion then starts again.
    if (npc->action == NpcAction::kHit) {
        if (ComNpcState().AdvanceNpcMotion(*npc)) {
            npc->action = NpcAction::kIdle;
            npc->PlayMotion(NpcMotion::kStand, kPlayLoop);
        }
        return;
    }
    // Not advancing the animation freezes a petrified NPC in its pose.
    if (npc->petrified)
        return;
    npc->AdvanceAnimation();
}

void TcNpcStand::Exit(NPC1*) {}

// ---- move ----
namespace {

// The first walk of each NPC is logged as it starts and as it ends (at most 64 NPCs): scripted
// runs see by it that a picture between the two shows the NPC walking.
void LogWalkOnce(const NPC1* npc, const char* what) {
    static std::set<std::pair<int32_t, std::string>> logged;
    // The size is tested first, so a full set takes no more entries and nothing further is logged.
    if (logged.size() < 128 && logged.insert({npc->objectId, what}).second)
        LogLine("npc %d %s", static_cast<int>(npc->objectId), what);
}

}  // namespace

// msgParam holds the address of a move record, or 0. Without a record the NPC walks to the
// moveTarget it already has, in mode 1.
void TcNpcMove::Enter(NPC1* npc) {
    const auto* rec = reinterpret_cast<const NpcMoveRecord*>(npc->msgParam);
    const gfx::D3DXVECTOR3 at = npc->Position();
    npc->moveStart[0] = at.x;
    npc->moveStart[2] = at.z;
    if (rec) {
        npc->moveTarget[0] = rec->x;
        npc->moveTarget[2] = rec->z;
        npc->groundHeight = WorldCoordinateToInt(rec->height, npc->groundHeight);
    }
    npc->lastTarget = 0xFFFF;
    // Already on the target there is no direction to walk in, so the NPC goes straight to
    // standing, whose Enter clears msgParam in place of the lines below.
    if (at.x == npc->moveTarget[0] && at.z == npc->moveTarget[2]) {
        npc->moving = 0;
        npc->Machine()->ChangeState(&TcNpcStand::Instance());
        return;
    }
    // Mode 1 walks and mode 2 runs; another mode keeps the motion that is playing. The motion
    // plays in place because Execute moves the model itself.
    const int mode = rec ? rec->mode : 1;
    if (mode == 1)
        npc->PlayMotion(NpcMotion::kWalk, kPlayLoopInPlace);
    else if (mode == 2)
        npc->PlayMotion(NpcMotion::kRun, kPlayLoopInPlace);
    // The target is given the NPC's own height so that only x and z decide the facing.
    npc->FaceTowards(gfx::D3DXVECTOR3(npc->moveTarget[0], at.y, npc->moveTarget[2]));
    LogWalkOnce(npc, "walks");
    // A new move order during a walk leaves these flags as they are; they are set when the NPC was
    // not moving or was still marked as attacking.
    if (!npc->moving || npc->attacking) {
        npc->hitDamage = 0xFFFF;
        npc->moving = 1;
        npc->moveStarted = 1;
        npc->attacking = 0;
    }
    // The side of the target on each axis at the start, which Execute compares with the side after
    // each step. From x 10 to x 4 signX is -1.
    npc->signX = Sign(at.x, npc->moveTarget[0]);
    npc->signZ = Sign(at.z, npc->moveTarget[2]);
    npc->msgParam = 0;
    npc->action = NpcAction::kIdle;
}

void TcNpcMove::Execute(NPC1* npc) {
    if (npc->petrified || !npc->model)
        return;
    npc->AdvanceAnimation();
    // The step is the root travel the draw pass sampled, turned to the facing of the last turn.
    const float travel = npc->rootTravel[2];
    // A frame without root travel has no step to test, so neither position nor arrival changes.
    if (travel == 0.0f)
        return;
    // The third row of the orientation is the forward axis. With _31 = 1 and _33 = 0, a travel of
    // 0.5 adds 0.5 to x and nothing to z.
    const gfx::D3DXMATRIX& o = npc->targetOrientation;
    const gfx::D3DXVECTOR3 from = npc->Position();
    gfx::D3DXVECTOR3 to(from.x + travel * o._31, from.y, from.z + travel * o._33);
    float out[3] = {to.x, to.y, to.z};
    int32_t scratch[3] = {0, 0, 0};
    const float collision[3] = {0, 0, 0};
    const float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
    const int result = NpcStateWorld().TestMove(a, b, out, scratch, collision, false);
    // A blocked step does not stop the NPC where it is: it is put on the target at its present
    // height, in the model and in the table, and the walk ends there.
    if (result == MoveResult::kBlocked) {
        LogWalkOnce(npc, "stands after its walk");
        npc->moving = 0;
        npc->SetPosition(npc->moveTarget[0], from.y, npc->moveTarget[2]);
        SetTablePosition(npc, npc->moveTarget[0], from.y, npc->moveTarget[2]);
        npc->Machine()->ChangeState(&TcNpcStand::Instance());
        return;
    }
    // Off the map the NPC is only hidden. Its position and state stay, so the next call tries the
    // step again.
    if (result == MoveResult::kOffMap) {
        npc->shown = 0;
        return;
    }
    npc->SetPosition(out[0], out[1], out[2]);
    // The table takes the height from the move record, not the height the step test returned.
    SetTablePosition(npc, out[0], static_cast<float>(npc->groundHeight), out[2]);
    if (!npc->moving)
        return;
    const float sx = Sign(out[0], npc->moveTarget[0]), sz = Sign(out[2], npc->moveTarget[2]);
    // An axis has arrived once its sign flips or becomes 0. With signX -1 and target 4, a step to
    // x 3.8 gives sx 1 and a product of -1. An axis that needed no travel starts with sign 0 and
    // arrives at the first step. The flags are kept, so the axes may arrive in different frames.
    if (sx * npc->signX <= 0.0f)
        npc->arrivedX = 1;
    if (sz * npc->signZ <= 0.0f)
        npc->arrivedZ = 1;
    npc->signX = sx;
    npc->signZ = sz;
    if (npc->arrivedX && npc->arrivedZ) {
        // Puts the NPC exactly on the target, which removes the overshoot of the last step.
        npc->SetPosition(npc->moveTarget[0], out[1], npc->moveTarget[2]);
        npc->moving = 0;
        if (npc->lastTarget != 0xFFFF && ObjectAt(npc->lastTarget))
            npc->lastTarget = 0xFFFF;
        if (npc->moveStarted) {
            npc->moveStarted = 0;
            LogWalkOnce(npc, "stands after its walk");
            npc->Machine()->ChangeState(&TcNpcStand::Instance());
        }
    }
}

void TcNpcMove::Exit(NPC1*) {}

// ---- attack ----
void TcNpcAttack::Enter(NPC1* npc) {
    // Each hit frame lands once per attack, so the marks of the previous attack must go before
    // Execute looks at them.
    std::memset(npc->hitFramesDone, 0, sizeof npc->hitFramesDone);
    npc->attacking = 1;
    npc->moving = 0;
    int motion = NpcMotion::kAttack2;
    npc->targetCount = 0;
    // kNoSlot in msgParam means msgExtra points to a multi-target record; otherwise msgParam is
    // the target's slot and msgExtra points to a single-target record. Without a record
    // targetCount stays 0, and Execute lands no hits.
    if (npc->msgParam == kNoSlot) {
        if (const auto* r = reinterpret_cast<const NpcMultiAttackRecord*>(npc->msgExtra)) {
            const int n = r->count < 0 ? 0 : r->count > kNpcMaxTargets ? kNpcMaxTargets : r->count;
            for (int i = 0; i < n; ++i) {
                npc->targetIds[i] = r->ids[i];
                npc->targetDamage[i] = r->damages[i];
                npc->targetResult[i] = r->results[i];
            }
            npc->targetCount = n;
            motion = r->motion;
        }
    } else if (const auto* r = reinterpret_cast<const NpcAttackRecord*>(npc->msgExtra)) {
        npc->targetIds[0] = r->target;
        npc->targetDamage[0] = r->value26;
        npc->targetResult[0] = r->value30;
        npc->targetCount = 1;
        motion = r->motion;
    }
    bool started = false;
    // An attack that follows a cast of kind 0 or 1 plays the cast's own release motion and effect
    // instead of the record's motion. The flag was set at the end of the cast and is used up here,
    // so the next attack is an ordinary one.
    if (npc->attackAfterCast && (npc->castKind == 0 || npc->castKind == 1)) {
        const bool first = npc->castKind == 0;
        npc->attackKindStep = first ? 2 : 3;
        npc->PlayMotion(first ? 322 : 352, kPlayLoop);
        npc->SetEffect(first ? 3 : 11);
        npc->attackAfterCast = 0;
        started = true;
    }
    if (!started) {
        if (motion == NpcMotion::kAttack1) {
            npc->attackKindStep = 0;
            if (!npc->PlayMotion(NpcMotion::kAttack1, kPlayLoop))
                return;
        } else if (motion == NpcMotion::kAttack3 || motion == NpcMotion::kAttack4) {
            npc->PlayMotion(motion, kPlayLoop);
        } else {
            // Any other motion number plays kAttack2, or kAttack1 when the NPC has no such motion.
            npc->attackKindStep = 1;
            if (!npc->PlayMotion(NpcMotion::kAttack2, kPlayLoop) &&
                !npc->PlayMotion(NpcMotion::kAttack1, kPlayLoop))
                return;
        }
    }
    if (npc->msgParam != kNoSlot) {
        npc->attackTarget = static_cast<int32_t>(npc->msgParam);
        OBJECT* target = ObjectAt(npc->attackTarget);
        if (!target) {
            npc->attackTarget = 0xFFFF;
            return;
        }
        // The answer to this query is used as the address of the target's matrix, whose fourth row
        // is its position. An answer of 0 leaves the facing as it is.
        if (auto* m = reinterpret_cast<const gfx::D3DXMATRIX*>(
                target->OnMessage(ObjectMessageKind::kPositionQuery, 0, 0)))
            npc->FaceTowards(gfx::D3DXVECTOR3(m->_41, m->_42, m->_43));
    }
    npc->msgExtra = 0;
    npc->msgParam = 0;
    npc->action = NpcAction::kIdle;
}

void TcNpcAttack::Execute(NPC1* npc) {
    if (ComNpcState().AdvanceNpcMotion(*npc))
        npc->Machine()->ChangeState(&TcNpcStand::Instance());
    if (!npc->attacking || npc->targetCount <= 0 || !npc->model || !npc->currentAnim)
        return;
    const AniRecord* rec = npc->currentAnim;
    const int frames = HitFrameCount(rec);
    for (int i = 0; i < frames; ++i) {
        // A hit lands once the model's time is past its hit time: with a time of 30 it waits at 30
        // and lands at 31. A long frame that passes several hit times lands them all in this call,
        // each on every target.
        if (npc->hitFramesDone[i] || !(static_cast<float>(HitFrameTime(rec, i)) < npc->model->time))
            continue;
        for (int n = 0; n < npc->targetCount; ++n)
            npc->LandHit(n, i == 0);
        npc->hitFramesDone[i] = 1;
    }
}

void TcNpcAttack::Exit(NPC1* npc) {
    RestoreIdleEffect(npc);
}

// ---- casting ----
void TcNpcCasting::Enter(NPC1* npc) {
    // castKind must be set before the state is entered, since it picks the motion and effect here
    // and the steps in Execute and Exit. An unknown kind starts neither.
    npc->castClosingStarted = 0;
    npc->attackAfterCast = 0;
    npc->msgExtra = 0;
    npc->msgParam = 0;
    npc->action = NpcAction::kCastStart;
    switch (npc->castKind) {
        case 0:
            npc->PlayMotion(320, kPlayLoop);
            npc->SetEffect(1);
            break;
        case 1:
            npc->PlayMotion(350, kPlayLoop);
            npc->SetEffect(9);
            break;
        case 2:
            npc->PlayMotion(340, kPlayLoop);
            npc->SetEffect(12);
            if (npc->npcNumber == 15411 && NpcInterface().addSysMessage)
                NpcInterface().addSysMessage(3492, 9);
            break;
        case 3:
            npc->PlayMotion(320, kPlayLoop);
            npc->SetEffect(1);
            // Kind 3 alone runs a timer; Exit stops it for the same kind.
            if (NpcInterface().startTimer)
                NpcInterface().startTimer(npc->castSeconds);
            break;
        case 4:
            npc->PlayMotion(360, kPlayLoop);
            npc->SetEffect(13);
            break;
        case 5:
            npc->PlayMotion(370, kPlayLoop);
            npc->SetEffect(14);
            break;
        default:
            break;
    }
}

void TcNpcCasting::Execute(NPC1* npc) {
    const uint32_t r = npc->AdvanceAnimation();
    const int k = npc->castKind;
    // When the opening motion ends, kinds 0, 1 and 3 go on to a looping motion. Kinds 2, 4 and 5
    // have no loop and return to standing.
    if (npc->action == NpcAction::kCastStart && r == kAniLoopDone) {
        npc->action = NpcAction::kCastLoop;
        if (k == 0 || k == 3) {
            npc->PlayMotion(321, kPlayLoop);
            npc->SetEffect(2);
        } else if (k == 1) {
            npc->PlayMotion(351, kPlayLoop);
            npc->SetEffect(10);
        } else if (k == 2 || k == 4 || k == 5) {
            npc->Machine()->ChangeState(&TcNpcStand::Instance());
            return;
        }
    }
    // The first call after the cast's end closes it once. Kinds 0 and 1 only leave the flag for
    // TcNpcAttack::Enter and keep looping until the state changes; kind 3 plays a closing motion.
    if (npc->action == NpcAction::kCastEnd && !npc->castClosingStarted) {
        npc->castClosingStarted = 1;
        if (k == 0 || k == 1) {
            npc->attackAfterCast = 1;
        } else if (k == 3) {
            npc->PlayMotion(323, kPlayLoop);
            npc->SetEffect(4);
        }
        // r still belongs to the motion that played before, so it must not be read as the end of
        // the closing motion just started.
        return;
    }
    if (npc->action == NpcAction::kCastEnd && npc->castClosingStarted && k == 3 &&
        r == kAniLoopDone)
        npc->Machine()->ChangeState(&TcNpcStand::Instance());
}

// attackAfterCast is left set here because the attack entered next reads it.
void TcNpcCasting::Exit(NPC1* npc) {
    npc->attacking = 0;
    RestoreIdleEffect(npc);
    npc->cancellable = 0;
    npc->gaugeShown = 0;
    if (npc->castKind == 3) {
        npc->SetStunState(0, 0);
        if (NpcInterface().stopTimer)
            NpcInterface().stopTimer();
    }
}

// ---- stun ----
void TcNpcStun::Enter(NPC1* npc) {
    npc->stunClosingStarted = 0;
    npc->msgExtra = 0;
    npc->msgParam = 0;
    // Another kind leaves fadeStep alone, and without kGroggy there Execute and Exit do nothing.
    if (npc->stunKind != 1)
        return;
    npc->action = NpcAction::kStunStart;
    npc->PlayMotion(330, kPlayLoop);
    npc->SetEffect(5);
    if (NpcInterface().warNotice) {
        if (npc->npcNumber == 15410)
            NpcInterface().warNotice(3529);
        else if (npc->npcNumber == 15411)
            NpcInterface().warNotice(3530);
    }
    npc->fadeValue = 1.0f;
    npc->dead = 0;
    npc->targeted = 0;
    npc->moving = 0;
    npc->attacking = 0;
    // Marks the stun as really entered; Execute and Exit go by this and not by stunKind, which may
    // change meanwhile.
    npc->fadeStep = NpcFade::kGroggy;
    npc->lastTarget = 0xFFFF;
    npc->hitDamage = 0xFFFF;
    SetTableStatus(npc, 0);
}

void TcNpcStun::Execute(NPC1* npc) {
    // A stun entered as kind 1 runs to its end even after the stun-off stored kind 0.
    if (npc->fadeStep != NpcFade::kGroggy)
        return;
    const uint32_t r = npc->AdvanceAnimation();
    if (npc->action == NpcAction::kStunStart && r == kAniLoopDone) {
        npc->action = NpcAction::kStunLoop;
        npc->PlayMotion(331, kPlayLoop);
        npc->SetEffect(6);
    } else if (npc->action == NpcAction::kStunEnd) {
        // The closing motion starts once, even if the opening has not finished. Its end is looked
        // for from the next call on, as r here is the result of the earlier motion.
        if (!npc->stunClosingStarted) {
            npc->stunClosingStarted = 1;
            npc->PlayMotion(332, kPlayLoop);
            npc->SetEffect(7);
            if (npc->npcNumber == 15411 && NpcInterface().addSysMessage)
                NpcInterface().addSysMessage(3491, 9);
            // Without a closing motion the stun ends at once.
            if (!npc->currentAnim)
                npc->Machine()->ChangeState(&TcNpcStand::Instance());
        } else if (r == kAniLoopDone) {
            npc->Machine()->ChangeState(&TcNpcStand::Instance());
        }
    }
}

// The stun's exit returns the NPC to the living: it runs for every stun that was entered as a
// stun of kind 1, also when the stun-off message has already stored kind 0.
void TcNpcStun::Exit(NPC1* npc) {
    if (npc->fadeStep != NpcFade::kGroggy)
        return;
    RestoreIdleEffect(npc);
    npc->lastTarget = 0xFFFF;
    npc->hitDamage = 0xFFFF;
    npc->fadeValue = 0.0f;
    npc->fadeStep = NpcFade::kNormal;
    npc->dead = 0;
    npc->targeted = 1;
    npc->moving = 1;
    // With attacking set, the next TcNpcMove::Enter treats its order as a new walk although moving
    // is already 1.
    npc->attacking = 1;
    SetTableStatus(npc, 1);
}

// ---- dead ----
void TcNpcDead::Enter(NPC1* npc) {
    npc->fadeValue = 1.0f;
    npc->lastTarget = 0xFFFF;
    npc->hitDamage = 0xFFFF;
    // Starts the chain that Execute follows: dying, fading out, then hidden.
    npc->fadeStep = NpcFade::kDying;
    npc->dead = 1;
    npc->targeted = 0;
    npc->moving = 0;
    npc->attacking = 0;
    npc->PlayMotion(NpcMotion::kDeath, kPlayOnce);
    SetTableStatus(npc, 0);
    npc->action = NpcAction::kIdle;
}

void TcNpcDead::Execute(NPC1* npc) {
    const float dt = GetFrameClock().deltaSeconds;
    // Sets the colour to full white and puts the fade in the fourth component, the alpha.
    auto fadeMaterial = [npc] {
        npc->material[0] = npc->material[1] = npc->material[2] = 1.0f;
        npc->material[3] = npc->fadeValue;
    };
    switch (npc->fadeStep) {
        case NpcFade::kDying: {
            const uint32_t r = npc->AdvanceAnimation();
            // Without a death motion the body goes straight to the fade.
            if (r == kAniHeldAtEnd || !npc->currentAnim) {
                npc->fadeStep = NpcFade::kFadingOut;
                LogLine("npc %d fades out", static_cast<int>(npc->objectId));
                for (int i = 0; i < 4; ++i)
                    npc->motionSoundsPlayed[i] = 0;
            }
            break;
        }
        case NpcFade::kFadingOut:
            // While holdFade is set the body stays at its present fade.
            if (npc->holdFade)
                break;
            // The fade is spread over kNpcFadeSeconds: a frame of 0.05 s takes off 0.05 / 2.5 =
            // 0.02, so 50 such frames empty it.
            npc->fadeValue -= dt / kNpcFadeSeconds;
            if (npc->fadeValue < 0.0f) {
                npc->fadeValue = 0.0f;
                npc->fadeStep = NpcFade::kHidden;
                LogLine("npc %d hidden", static_cast<int>(npc->objectId));
            } else {
                fadeMaterial();
            }
            break;
        // Nothing in this state leaves the hidden step; the NPC stays so until fadeStep is changed
        // from outside or the state is left.
        case NpcFade::kHidden:
            npc->fadeValue = 0.0f;
            break;
        case NpcFade::kFadingIn:
            npc->fadeValue += dt / kNpcFadeSeconds;
            if (npc->fadeValue > 1.0f) {
                npc->fadeValue = 1.0f;
                // The next call finds kNormal, falls to the default case and changes to standing.
                npc->fadeStep = NpcFade::kNormal;
                npc->attacking = 0;
                npc->material[0] = npc->material[1] = npc->material[2] = npc->material[3] = 1.0f;
            } else {
                fadeMaterial();
            }
            break;
        default:
            npc->Machine()->ChangeState(&TcNpcStand::Instance());
            break;
    }
}

void TcNpcDead::Exit(NPC1* npc) {
    npc->fadeValue = 0.0f;
    npc->moving = 0;
    npc->targeted = 0;
    npc->dead = 0;
    // The life is filled up on leaving death, so the NPC starts its next life at its maximum.
    npc->hp = npc->maxHp;
}
