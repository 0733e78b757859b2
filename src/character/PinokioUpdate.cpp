// A character's frame: the per-frame update in its fixed order of steps, the drawing with its
// fades, and the state messages the rest of the client sends it (queries, death, riding, the
// view flags and the restore to a point).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/CDirectInput.h"
#include "app/CDirectX.h"
#include "app/Cursor.h"
#include "character/Camera.h"
#include "character/Pinokio.h"
#include "framework/EntityManager.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/MessageDispatcher.h"
#include "framework/ObjectList.h"
#include "framework/ObjectLookup.h"
#include "framework/ObjectMessage.h"
#include "framework/WorldCoordinates.h"
#include "model/D3DModel.h"
#include "net/CLSock.h"
#include "net/CharParserLinks.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "world/map/MapNumbers.h"
#include "world/octree/COctree.h"
#include "world/terrain/CTerrain.h"
#include "framework/LinkTables.h"

namespace gfx = platform::gfx;

namespace {

// End codes that AdvanceAnimation leaves in m_animEndCode: the end of a whole motion, and the end
// of one section of it. Update and the action steps compare against them.
constexpr int kEndLoop = 0xFFFF;
constexpr int kEndSection = 0xFFEE;
// The length of one step for both counters and for the higher knock states.
constexpr uint32_t kCounterStepMs = 1000;
constexpr uint32_t kKnockHoldMs = 2000;
constexpr uint32_t kIdleVariationMs = 5000;
constexpr int kHudReviveButton = 99;
constexpr int kAutoPlayDeathButton = 50;
constexpr int kPetOwnerDied = 7;
constexpr int kDeathMotion = 43;
constexpr int kDeathMovement = 11;
constexpr int kRideMovement = 30;
// Animation ticks per second at speed factor 1; a factor of 1.5 gives 7200.
constexpr float kTicksPerSpeed = 4800.0f;

using namespace packet_fields;

// Null when there is no local player or when its object is not a character of this class.
Pinokio* LocalCharacter() {
    LocalPlayerLink* lp = LocalPlayer();
    return lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
}

// On these maps the own death also marks the character as waiting for a warp and sets the war
// filter.
bool WarDeathMap(int32_t map) {
    return map == 801 || map == 4001 || map == 25900;
}

}  // namespace

uint8_t MovementLock = 0;

// One state for all characters, created on first use: the input block, the own death's time and
// the claimed spot live here, not in a single character.
PinokioSharedState& PinokioShared() {
    static PinokioSharedState s;
    return s;
}

// Links may be unset, so each one is tested before it is called.
PinokioWindowLinks& PinokioWindows() {
    static PinokioWindowLinks links;
    return links;
}

// The pet's entity is both sender and receiver, and the owner goes along as the extra data. A
// negative entity means there is no pet, and nothing is sent.
void Pinokio::SendPetTelegram(int message, float delay) {
    if (m_petEntity < 0)
        return;
    MessageDispatcher::GetInstance().DispatchMessage(delay, m_petEntity, m_petEntity, message,
                                                     this);
}

// What the result means depends on the kind: a flag, a number, or an address cast to an integer.
// Kinds not handled here answer 1, so that value alone does not show that a message was
// understood.
intptr_t Pinokio::OnStateMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kKeyRelease:
        case 1014:
        case 1015:
        case 1025:
        case 1036:
        case 1111:
        case 1112:
        case 1114:
            return OnCombatMessage(kind, param, extra);
        case PinokioMessage::kRestore: {
            // The point is read from elements 1 to 3; element 0 is not used. A null pointer or a
            // point outside the world changes nothing, yet the answer is still 1.
            const float* r = reinterpret_cast<const float*>(param);
            if (!r || !IsWorldPoint(r[1], r[2], r[3]))
                return 1;
            SetPosition({r[1], r[2], r[3]});
            // Destination and path are reset along with the position; otherwise the character
            // would walk on towards its old goal from the new place.
            m_lastServerDest = m_position;
            m_path.clear();
            m_action.state = 0;
            m_action.active = 0;
            SetIdle();
            return 1;
        }
        case PinokioMessage::kAnimationSpeed: {
            const float* v = reinterpret_cast<const float*>(param);
            // A value that is not finite is dropped, as it would carry over into the model's tick
            // rate and every animation step after it.
            if (v && std::isfinite(*v)) {
                m_speedFactor = *v;
                if (m_instance)
                    m_instance->ticksPerSecond = *v * kTicksPerSpeed;
            }
            return 1;
        }
        case PinokioMessage::kIsDead:
            return m_deathState;
        // The answer is the address of one buffer shared by all characters. The next claim
        // overwrites it, so the caller has to read the three numbers at once.
        case PinokioMessage::kSpotClaim: {
            const gfx::D3DXVECTOR3 p =
                ClaimAttackerSpot(static_cast<int32_t>(param), static_cast<int>(extra));
            float* out = PinokioShared().claimedSpot;
            out[0] = p.x, out[1] = p.y, out[2] = p.z;
            return reinterpret_cast<intptr_t>(out);
        }
        case PinokioMessage::kTypeQuery:
            return 0;
        case PinokioMessage::kHover:
            m_nameHover = 1;
            return 1;
        // Parameter 1 fades the character in, any other value fades it out. m_inView goes to 0 at
        // once in the second case.
        case PinokioMessage::kFadeFocus:
            m_inView = param == 1 ? 1 : 0;
            m_fadeDir = param == 1 ? 1.0f : -1.0f;
            return 1;
        case PinokioMessage::kViewCell:
            return m_inView ? reinterpret_cast<intptr_t>(m_cell) : 0;
        case PinokioMessage::kCellAttribute: {
            const CTerrain* terrain = CurrentTerrain();
            return terrain ? terrain->GetCellAttribute(m_cell) : 0;
        }
        case PinokioMessage::kDeath:
            OnDeath();
            return 1;
        case PinokioMessage::kRegionMaskQuery:
            return m_regionMask;
        // Reading empties it: a second query without a new hit in between gets 0xFFFF.
        case PinokioMessage::kTakePendingHitBy: {
            const uint32_t by = m_pendingHitBy;
            m_pendingHitBy = 0xFFFF;
            return static_cast<intptr_t>(by);
        }
        // The address points into the model instance, so it must not be kept beyond the life of
        // that instance.
        case PinokioMessage::kOrientationA:
        case PinokioMessage::kOrientationB:
            return m_instance ? reinterpret_cast<intptr_t>(&m_instance->modelMatrix) : 0;
        // Shifted down by one and held within 0 to 4: index 0 and 1 both give 0, 3 gives 2, and 9
        // gives 4.
        case PinokioMessage::kHitIndexQuery:
            return m_hitIndex == 0 ? 0 : std::clamp(m_hitIndex - 1, 0, 4);
        case PinokioMessage::kRide:
            OnRide(static_cast<int>(param));
            return 1;
        case PinokioMessage::kHighlight:
            m_hoverState = static_cast<int32_t>(param);
            return 1;
        case PinokioMessage::kSelectById:
            SelectById(static_cast<int32_t>(param));
            return 1;
        // Both answers are addresses of this character's own fields and therefore show later
        // changes as well.
        case PinokioMessage::kDestinationQuery:
            return param == 1 ? reinterpret_cast<intptr_t>(&m_lastServerDest)
                              : reinterpret_cast<intptr_t>(&m_petDestination);
        default:
            return 1;
    }
}

// A selection by id (a party row, the own status box, the auto-play's own pick): the old
// selection's mark goes off; the character found becomes the selected target with its mark on.
// An id nobody has leaves only the old mark off, the selection as it was.
void Pinokio::SelectById(int32_t id) {
    // The stored slot is checked against the list's bounds before the lookup, since it may hold
    // kNoSlot.
    OBJECT* old = m_selectedTarget != kNoSlot && m_selectedTarget >= 0 &&
                          m_selectedTarget < kObjectListSize
                      ? ObjectAt(m_selectedTarget)
                      : nullptr;
    // The old mark goes off before the new one goes on, so choosing the same character again
    // leaves it marked.
    if (old)
        old->OnMessage(PinokioMessage::kHighlight, 0, 0);
    OBJECT* found = FindObjectById(id);
    if (!found)
        return;
    m_selectedTarget = found->slotIndex;
    m_selectedCharacterId = id;
    found->OnMessage(PinokioMessage::kHighlight, 1, 0);
}

void Pinokio::OnDeath() {
    // A death reported twice is handled once; a second run would restart the motion and open the
    // windows again.
    if (m_deathState)
        return;
    m_motionState.movement = kDeathMovement;
    m_motionState.subA = m_motionState.subB = 0;
    SetMotion(kDeathMotion, m_instance, kPlayOnce);
    // Both the current and the queued action are dropped, so nothing that was waiting starts on a
    // dead character.
    m_action.active = 0;
    m_nextAction.active = 0;
    m_nextAction.target = 0xFFFF;
    m_hoverState = 0;
    m_deathState = 2;
    PinokioWindowLinks& w = PinokioWindows();
    if (IsLocal()) {
        // The auto-play button is pressed only if no automatic rebirth is running. An unset
        // autoRebirthRunning link counts as not running.
        if (!(w.autoRebirthRunning && w.autoRebirthRunning()) && w.autoPlayButton)
            w.autoPlayButton(kAutoPlayDeathButton);
        PinokioSharedState& s = PinokioShared();
        // The block makes StartAttackOnTarget refuse, and the tick starts the wait after which
        // Update shows the revive notice.
        s.inputBlocked = 1;
        s.deathTick = platform::base::GetTickCount();
        if (WarDeathMap(GetMapNumber())) {
            // While this is set, Update does not play queued hit results.
            m_awaitingWarp = 1;
            s.lastPickedPlayer = -1;
            if (w.setWarFilter)
                w.setWarFilter(true);
        }
        if (w.closeStoreWindows)
            w.closeStoreWindows();
        // A premium rebirth on offer is chosen first; the ordinary revival stays in that choice.
        if (m_rebirthOffer && w.showPremiumRebirth)
            w.showPremiumRebirth(m_rebirthRestrictA == 0 && m_rebirthRestrictB == 0 ? 1 : 0);
        else if (w.showDeathWindow)
            w.showDeathWindow();
    }
    // Sent for any character with a pet, not just the own one.
    SendPetTelegram(kPetOwnerDied, 0);
}

void Pinokio::OnRide(int motion) {
    // The common part of all riding motions. The motion number is stored as action state and
    // attack kind as well, and the target is dropped; only the play mode differs between the
    // groups.
    auto ride = [&](int mode) {
        m_rideMotion = motion;
        m_action.state = static_cast<uint32_t>(motion);
        m_action.attackKind = static_cast<uint32_t>(motion);
        m_actionState = motion;
        m_motionState.movement = kRideMovement;
        m_action.target = 0xFFFF;
        SetMotion(motion, m_instance, mode);
    };
    switch (motion) {
        // Zero ends the ride: the action returns to state 0 and motion 8 plays in place.
        case 0:
            m_rideMotion = 0;
            m_action.state = 0;
            m_actionState = 0;
            m_action.attackKind = 8;
            m_motionState.movement = 0;
            SetMotion(8, m_instance, kPlayLoopInPlace);
            return;
        case 601:
        case 604:
        case 607:
        case 609:
            ride(kPlayLoopInPlace);
            return;
        case 1:
            // Ride motion 1 plays the same motion 8 as the end of a ride, but leaves the action in
            // state 0xFFFF and m_rideMotion set, so the character still counts as riding.
            SetMotion(8, m_instance, kPlayLoopInPlace);
            m_action.state = 0xFFFF;
            m_actionState = 0xFFFF;
            m_rideMotion = 1;
            m_action.attackKind = 0xFFFF;
            m_action.target = 0xFFFF;
            return;
        default:
            // Motions 611 to 615 use the plain loop instead of the loop in place. Any other number
            // is ignored and changes nothing.
            if (motion >= 611 && motion <= 615)
                ride(kPlayLoop);
            return;
    }
}

void Pinokio::UpdateFade(float dt) {
    if (m_fadeDir == 0.0f)
        return;
    // The fade moves by 2 per second, so a full fade takes half a second; a frame of 0.1 s changes
    // it by 0.2.
    m_fade += dt * 2.0f * m_fadeDir;
    if (m_fade > 1.0f) {
        m_fade = 1.0f;
        m_fadeDir = 0;
    } else if (m_fade < 0.0f) {
        // Only here, when the fade-out is complete, does the character leave the view. A direction
        // of 0 marks the fade as finished.
        m_fade = 0;
        m_fadeDir = 0;
        m_inView = 0;
    }
}

void Pinokio::UpdateView() {
    Pinokio* own = LocalCharacter();
    if (!own)
        return;
    CAM* camera = TheCamera();
    // Without a camera the own character stands where the camera would look.
    const bool cameraTarget = camera ? camera->target == this : own == this;
    // The distance is measured from the own character, not from the camera, and ignores height.
    const float dx = own->m_position.x - m_position.x, dz = own->m_position.z - m_position.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    int inView = cameraTarget || d <= GetViewDistance() ? 1 : 0;
    int names = cameraTarget || d <= kNameDistance ? 1 : 0;
    // The close-up shows its own character only.
    if (!cameraTarget && SharedCamera().closeUpState == 1) {
        // Clearing the direction as well stops a running fade, so the others vanish at once when
        // the close-up begins.
        m_inView = 0;
        m_nameVisible = 0;
        m_fadeDir = 0;
        return;
    }
    // The fade-in goes on from the current value of m_fade, so a character that returns halfway
    // through its fade-out does not flash.
    if (inView && !m_inView) {
        m_inView = 1;
        m_fadeDir = 1.0f;
    } else if (!inView && m_inView && m_fadeDir >= 0.0f) {
        m_fadeDir = -1.0f;  // stays in view while it fades out
    }
    // Characters within the distance are also tested against the octree by their bounding box. One
    // that fails gets m_inView 0, but the distance test above sets it again next frame before the
    // box is asked anew. Without an octree the distance alone decides.
    if (m_inView && inView && m_instance && m_instance->parts[0])
        if (COctree* octree = FindOctree()) {
            BoxVisibilityQuery q{};
            const float* b = m_instance->parts[0]->bounds;
            // The bounds hold the three minimum values first and the three maximum values after
            // them.
            for (int i = 0; i < 3; ++i) {
                q.boxMin[i] = b[i];
                q.boxMax[i] = b[3 + i];
            }
            std::memcpy(q.world, &m_instance->world, sizeof q.world);
            m_inView = octree->OnMessage(OctreeMessage::kBoxVisible,
                                         reinterpret_cast<intptr_t>(&q), 0) != 0
                           ? 1
                           : 0;
        }
    m_nameVisible = names;
}

float Pinokio::DrawBlend(float d) const {
    if (IsLocal()) {
        if (m_hidden || m_translucent)
            return 0.5f;
        // From 4 units on the own character is opaque. Nearer, the formula gives just under 0.5
        // close to 4 units and 0.25 at 3.
        if (d >= 4.0f)
            return 1.0f;
        // Close to the camera the own character fades out, gone at 2 units.
        return std::max(0.0f, (d - 2.0f) * 0.25f);
    }
    // Translucency comes before the distance fade: a translucent character keeps m_alpha even
    // while it fades in or out.
    if (m_translucent)
        return m_alpha;
    if (m_fadeDir != 0.0f)
        return m_fade;
    return 1.0f;
}

// The order matters: timers and view come first, then the animation is advanced, and its end code
// drives everything after it, from queued hits through the action to the change to the next
// action. The pose is applied last, when the motion for this frame is settled.
void Pinokio::Update() {
    if (!m_instance)
        return;
    PinokioWindowLinks& links = PinokioWindows();
    auto trace = [&](int step) {
        if (links.updateTrace)
            links.updateTrace(*this, step);
    };
    const bool local = IsLocal();
    const float dt = GetFrameClock().deltaSeconds;
    const uint32_t now = platform::base::GetTickCount();
    PinokioSharedState& shared = PinokioShared();

    if (local) {
        trace(1);
        UpdateCombatLog();
        UpdateStealthVisibility();
    }
    // The tick rate of a translucent walker is set afresh every frame from its speed factor,
    // replacing any other rate it was given.
    if (m_action.state == 1 && m_translucent) {
        trace(2);
        m_instance->ticksPerSecond = m_speedFactor * kTicksPerSpeed;
    }
    trace(3);
    CheckFieldExit();
    // A tick of 0 means no emote is being timed. Clearing it below, whether or not a packet went
    // out, makes the timeout fire once.
    if (m_emoteTick && now - m_emoteTick > kEmoteTimeoutMs) {
        trace(4);
        OBJECT* target = ObjectInSlot(m_action.target);
        CLSock* sock = GameConnection();
        if (m_action.state == 7 && local && target && sock) {
            uint8_t p[kEmoteTimeoutSize] = {};
            // The length field counts only what follows the first 6 bytes, hence the size minus 6.
            Put16(p, 2, kEmoteTimeoutOpcode);
            Put16(p, 4, kEmoteTimeoutSize - 6);
            Put32(p, 6, 1);
            Put32(p, 10, static_cast<uint32_t>(static_cast<int32_t>(target->objectId)));
            sock->SendPacket(p, kEmoteTimeoutSize);
        }
        m_emoteTick = 0;
    }
    trace(7);
    // Counts down by one per second, so a value of 3 lasts about three seconds.
    if (m_counterA > 0 && now - m_counterATick > kCounterStepMs) {
        --m_counterA;
        m_counterATick = now;
        // The fight's mark holds back the exit and the restart until it runs out.
        if (m_counterA == 0 && IsLocal())
            LogLine("own fight mark ended");
    }
    if (m_counterB > 0 && now - m_counterBTick > kCounterStepMs) {
        --m_counterB;
        m_counterBTick = now;
    }
    // States from 2 upwards drop by one per second. State 1 is held for two seconds and then
    // released to idle, but only while the action is still in state 10 or 13. A start at 3 thus
    // lasts about four seconds.
    if (m_knockState >= 2 && now - m_knockTick > kCounterStepMs) {
        --m_knockState;
        m_knockTick = now;
    } else if (m_knockState == 1 && now - m_knockTick > kKnockHoldMs &&
               (m_action.state == 10 || m_action.state == 13)) {
        m_knockState = 0;
        m_action.state = 0;
        m_actionState = 0;
        m_motionState.movement = 0;
        SetMotion(8, m_instance, kPlayLoop);
    }
    trace(8);
    if (!m_instance->skeletonRoot)
        return;  // the model is still being built
    if (local && CurrentTerrain()) {
        trace(9);
        UpdateRegion();
    }
    if (!m_deathState) {
        trace(10);
        const uint32_t st = m_action.state;
        // Every five seconds an idle character has one chance in three to play a variation: number
        // 2 with a titled store open, otherwise 1. The timer restarts whether or not one was
        // chosen.
        if ((st == 0 || st == 254 || st == 255) && now - m_idleTick > kIdleVariationMs) {
            if (std::rand() % 3 == 1) {
                m_action.state = 0;
                m_action.active = 1;
                m_action.step = 0;
                m_action.skill = m_storeId != -1 && m_storeTitle[0] ? 2 : 1;
            }
            m_idleTick = now;
        }
        // Fades stand still while the character is dead.
        UpdateFade(dt);
    }
    trace(12);
    // Both values run down to 0 and stop there: the turn by 2 per second, the shake by 2.5.
    m_instance->turnAngle = std::max(0.0f, m_instance->turnAngle - dt * 2.0f);
    m_instance->hitShake = std::max(0.0f, m_instance->hitShake - dt * 2.5f);
    if (OBJECT* t = ObjectInSlot(static_cast<uint32_t>(m_selectedTarget))) {
        trace(13);
        // A target that has died is deselected. The own character is left out, so having oneself
        // selected survives one's own death.
        if (t != this && t->OnMessage(PinokioMessage::kIsDead, 0, 0) != 0)
            m_selectedTarget = kNoSlot;
    }
    if (m_balloon && now - m_speechTick > kSpeechShowMs) {
        m_balloon = 0;
        m_balloonText[0] = 0;
    }
    // Only the own death holds the revive notice: another player's death has no tick of its own.
    const bool deathNotice = local && m_deathState == 2 &&
                             now - shared.deathTick > kDeathNoticeMs && !IsMapSet21001();
    if (deathNotice) {
        trace(14);
        if (links.mainHudButton)
            links.mainHudButton(kHudReviveButton);
    }
    trace(15);
    UpdateView();
    trace(16);
    UpdatePoseBlend(dt);
    trace(17);
    D3DModel* m = ModelManager();
    // Without a model manager or a current motion the end code is 0, and none of the loop-end
    // steps below is taken.
    const bool animated = m && m_currentAni;
    m_animEndCode = animated ? m->AdvanceAnimation(m_instance) : 0;
    // The listener is looked up before every tick, so it becomes null as soon as the manager or
    // the held effect is gone.
    if (m_debuffHold.IsRunning()) {
        CharacterEffectLink* effects = CharacterEffectManager();
        m_debuffHold.SetListener(effects && m_heldEffect ? effects->TimeListenerOf(m_heldEffect)
                                                         : nullptr);
        m_debuffHold.Tick(dt);
    }
    // The step length falls back to the walk speeds while no root travel is sampled.
    m_rootTravel = 0.0f;
    if (m_hitsPending && !m_awaitingWarp) {
        // Queued results play when the character is free: idle, resting, waiting, or at the
        // end of an attack loop.
        const uint32_t st = m_action.state;
        if (st == 0 || st == 6 || st == 254 || st == 255 ||
            (m_animEndCode == kEndLoop && (st == 2 || st == 3))) {
            trace(18);
            NextHitBatch();
        }
    }
    trace(19);
    // Remembered before UpdateAction, which may end the walk. A walk that ends in this frame still
    // gets one last ResendMove, and so does one that has just begun.
    const bool walking = m_action.state == 1;
    const uint8_t running = UpdateAction(&m_action, m_animEndCode);
    ApplyKnockBack();
    // The combo ends only when the action has stopped and no follow-up is left; EndCombo then
    // decides about repeating it.
    if (!m_action.active && m_comboActive && m_comboLeft <= 0) {
        trace(20);
        EndCombo();
    }
    if (walking || m_action.state == 1) {
        trace(21);
        ResendMove();
    }
    (void)running;
    if (m_inView || local)
        PlayMotionSounds();
    const int end = m_animEndCode;
    if (end == kEndLoop && m_action.state != 7) {
        trace(22);
        if (!m_comboActive && local && !m_nextAction.active)
            m_action.skill = 0;
        // The record of hits already dealt is emptied at the loop's end, so the same sections can
        // hit again in the next loop. State 7 is left out of this.
        std::memset(m_hitDone, 0, sizeof m_hitDone);
        m_instance->sectionIndex = 0;
    }
    // The queued action takes over at the end of a loop or, in attack state 2, already at the end
    // of a section. A charge (state 9) may do so for any character and even during a combo;
    // everything else only for the own character outside a combo.
    if ((end == kEndLoop || (end == kEndSection && m_action.state == 2)) && m_nextAction.active &&
        (m_nextAction.state == 9 || (!m_comboActive && local))) {
        trace(24);
        m_action = m_nextAction;
        m_nextAction.active = 0;
        m_nextAction.skill = 0;
        m_nextAction.target = 0xFFFF;
        m_attackInFlight = 0;
        // The queued combo moves over together with its action, and its fields are cleared so that
        // the next queued action does not inherit them.
        m_comboActive = m_nextComboActive;
        m_comboLeft = m_nextComboLeft;
        m_nextComboActive = m_nextComboLeft = 0;
    }
    // Sound cues may play again once the loop has ended.
    if (end == kEndLoop || end == 0xFFFC)
        std::memset(m_soundCueDone, 0, sizeof m_soundCueDone);
    if (end == kEndLoop)
        EndCraftingMotion();
    trace(25);
    if (!m_deathState) {
        // The hover mark lasts one frame: it is cleared here and set again only if the cursor
        // accepts this character's offer.
        m_nameHover = 0;
        OfferToCursor();
    }
    if (deathNotice) {
        trace(26);
        if (links.mainHudButton)
            links.mainHudButton(kHudReviveButton);
    }
    UpdateDebuffTimers();
    if (animated)
        m->ApplyAnimation(m_instance, m_currentAni);
}

// Another character under the mouse becomes the cursor's hovered object when it is the nearest
// one offered this frame (by view depth), so that a click selects or attacks it. The own
// character is never offered, nor one out of view or both hidden and translucent.
void Pinokio::OfferToCursor() {
    if (IsLocal() || !m_inView || (m_hidden && m_translucent) || !m_instance ||
        !m_instance->parts[0])
        return;
    Cursor* cursor = TheCursor();
    if (!cursor)
        return;
    CursorPickRecord pick;
    const float* b = m_instance->parts[0]->bounds;
    // The box is moved to the character's position but not turned with the model.
    const float at[3] = {m_position.x, m_position.y, m_position.z};
    for (int i = 0; i < 3; ++i) {
        pick.boxMin[i] = at[i] + b[i];
        pick.boxMax[i] = at[i] + b[3 + i];
    }
    const InputPoint mouse = MousePosition();
    pick.screenX = mouse.x;
    pick.screenY = mouse.y;
    // The view depth: the position along the camera's view direction.
    if (CDirectX* app = DirectX()) {
        // This is the z of the point after the view transform, taken from the matrix's third
        // column. With an identity matrix it is simply the world z.
        const auto& v = app->viewMatrix.m;
        pick.distance = at[0] * v[0][2] + at[1] * v[1][2] + at[2] * v[2][2] + v[3][2];
    }
    // A nonzero answer means the cursor took the offer, and the name is shown as hovered.
    m_nameHover = cursor->OnMessage(kCursorMsgWorldOffer, reinterpret_cast<intptr_t>(&pick),
                                    slotIndex) != 0
                      ? 1
                      : 0;
}

// With repeating on, the own character tries the follow-ups of the current skill's row in order
// and stops at the first one that can be triggered, keeping the action's skill. With repeating
// off, or when none can be triggered, the skill is cleared and the own character sends a plain
// attack.
void Pinokio::EndCombo() {
    m_comboActive = 0;
    const PinokioFightLinks& f = PinokioFight();
    const bool repeat = f.skillRepeat && f.skillRepeat();
    // Only the own character asks the server for anything.
    const bool own = IsLocal();
    // Another player's character, or one with an action already queued, only clears its skill,
    // since something else decides what comes next.
    if (repeat && (!own || m_nextAction.active)) {
        m_action.skill = 0;
        return;
    }
    if (repeat) {
        const int32_t* row = CombatComboTable().Find(m_currentSkill);
        if (!row) {
            m_action.skill = 0;
            return;
        }
        for (int i = 1; i <= kComboFollowUps; ++i)
            if (row[i] != 0 && TriggerQuickSlotSkill(row[i]))
                return;
    }
    m_action.skill = 0;
    if (own)
        SendAttack(m_action);
}

// The character pass calls twice a frame: pass 0 queues the model, pass 1 (after every
// character's model is drawn) the name plate and the attached effects, so a model is drawn once
// and its effects step once a frame.
void Pinokio::Draw(int pass) {
    D3DModel* m = ModelManager();
    if (!m || !m_instance || !m_instance->skeletonRoot)
        return;
    // The own character is drawn even when hidden or out of view; DrawBlend then makes it half
    // transparent if it is hidden.
    if (!IsLocal() && (!m_inView || m_hidden))
        return;
    if (pass == 0) {
        // Without a camera this distance stands in. It lies beyond the 4 units of the close fade,
        // so the own character is not faded for being near.
        float d = 100.0f;
        if (CAM* camera = TheCamera()) {
            const float dx = camera->eye.x - m_position.x, dz = camera->eye.z - m_position.z;
            d = std::sqrt(dx * dx + dz * dz);
        }
        const float blend = DrawBlend(d);
        // A fully opaque character goes into the ordinary queue; any lower value goes into the
        // fading one, including 0.
        if (blend >= 1.0f)
            m->QueueRender(m_instance, slotIndex, m_showWeapon != 0);
        else
            m->QueueRenderFade(m_instance, slotIndex, blend, classId, m_showWeapon != 0);
        return;
    }
    // The soccer map shows no grade auras; observers see no effects of the watched.
    if (GetMapNumber() == 8001)
        ClearGradeEffects();
    if (!m_observer)
        UpdateAttachedEffects(m_showWeapon != 0);
    if (WantsNamePlate())
        DrawNamePlate();
}

CLIENT_LINK_TABLE(PinokioWindowLinks, PinokioWindows(), mainHudButton, autoPlayButton,
                  autoRebirthRunning, showDeathWindow, showPremiumRebirth, weddingFlag,
                  ceremonyActor, ceremonyPartner, setWarFilter, resetWarFilter, closeStoreWindows,
                  visitShop, resendGameOptions, setChatInputText, miniMapPosition, systemLine,
                  craftQueueContinue, craftCloseOrCancel, autoPlayPassesPickFilter,
                  autoPlayIsHomeInRadius, autoPlayHomeWalk, updateTrace);
