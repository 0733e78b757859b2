// The force war's kill cut-in (the two captains' short scene over the screen) and its death
// filter.
#include <cstdint>

#include "framework/Log.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "windows/npcservice/InterNPCWarEx.h"

namespace {

constexpr int kStrike = 28, kStand = 21, kDie = 27;
// UpdateKillCutIn compares what the scene's Advance returns with this value, and also assumes it
// when there is no scene.
constexpr int kMotionEnded = 0xFFFF;
constexpr uint32_t kCaptionMs = 2000;
// Near below far: a far plane of -1 would turn the depth test around.
constexpr float kCutInNear = 1.0f, kCutInFar = 1000.0f;

// One row per scene: a death of either kind in killed starts it. The arrays npc, z and motion are
// indexed by fighter, 0 or 1.
struct CutIn {
    int killed[2];
    int kind;
    int npc[2];
    float z[2];
    int motion[2];
};
// The kStrike column must agree with Striker(kind). For example a killed 15492 picks kind 4:
// fighter 0 is 15451 standing at z 5, fighter 1 is 15453 striking at z 10.
constexpr CutIn kCutIns[] = {
    {{15450, 15491}, 3, {15450, 15452}, {7, 7}, {kStand, kStrike}},
    {{15451, 15492}, 4, {15451, 15453}, {5, 10}, {kStand, kStrike}},
    {{15452, 15493}, 1, {15450, 15452}, {5, 5}, {kStrike, kStand}},
    {{15453, 15494}, 2, {15451, 15453}, {10, 0}, {kStrike, kStand}},
};

// Kinds 1 and 2: fighter 0 strikes and fighter 1 dies; kinds 3 and 4 the other way round.
int Striker(int kind) {
    return kind <= 2 ? 0 : 1;
}
int Victim(int kind) {
    return 1 - Striker(kind);
}
// The caption picture of the kind (index into the cut-in pictures).
int CaptionPicture(int kind) {
    // Entry 0 is unused because kinds start at 1. Picture 0 is the backdrop, so no kind maps to
    // it; kind 3 gives picture 1.
    static constexpr int kPictures[5] = {-1, 3, 4, 1, 2};
    return kind >= 1 && kind <= 4 ? kPictures[kind] : -1;
}

}  // namespace

// A kind found in no row leaves a running scene as it is; a match replaces both fighters.
void InterNPCWarEx::StartKillCutIn(int npcKind) {
    for (const CutIn& c : kCutIns) {
        if (c.killed[0] != npcKind && c.killed[1] != npcKind)
            continue;
        cutInKind = 0;  // the fighters' motions below must not count as the new scene's yet
        for (int i = 0; i < 2; ++i)
            CreateCutInFighter(i, c.npc[i], 0.0f, -5.0f, c.z[i], c.motion[i]);
        cutInKind = static_cast<uint8_t>(c.kind);
        LogLine("kill cut-in : kind %d for npc %d", c.kind, npcKind);
        return;
    }
}

void InterNPCWarEx::CreateCutInFighter(int index, int npcKind, float x, float y, float z,
                                       int motion) {
    if (index < 0 || index > 1)
        return;
    // Stored before StartCutInMotion, which reads it back to tell the scene whose motion to play.
    // The scene's fighter must also exist by then, because creating it clears its animation.
    fighters[index].npcKind = npcKind;
    if (WarCutInScene* scene = ForceWarWindow().scene)
        scene->CreateFighter(index, npcKind, x, y, z);
    StartCutInMotion(index, motion);
    finishedFighter = -1;
    effectPlaying = true;
}

void InterNPCWarEx::StartCutInMotion(int index, int motion) {
    if (index < 0 || index > 1)
        return;
    if (WarCutInScene* scene = ForceWarWindow().scene)
        scene->PlayMotion(index, fighters[index].npcKind, motion);
    fighters[index].motion = motion;
    // A new motion on either fighter clears the finished mark, so both are advanced again and the
    // caption waits for the next end of a death.
    finishedFighter = -1;
}

// Without a scene each motion counts as ended at once. In kind 1 fighter 0's strike then ends,
// fighter 1 is set dying, and the same loop finishes it on its turn; in kind 3 the victim has
// index 0 and finishes on the next call.
void InterNPCWarEx::UpdateKillCutIn() {
    WarCutInScene* scene = ForceWarWindow().scene;
    const int striker = Striker(cutInKind), victim = Victim(cutInKind);
    for (int i = 0; i < 2; ++i) {
        // Advancing the fallen fighter again could stamp finishTime anew and hold the caption
        // back.
        if (i == finishedFighter)
            continue;
        const int status = scene ? scene->Advance(i) : kMotionEnded;
        Fighter& f = fighters[i];
        if (f.motion == kDie && status == kMotionEnded) {
            finishedFighter = i;
            finishTime = platform::base::timeGetTime();
        } else if (f.motion == kStrike) {
            const float hit = scene ? scene->HitTime(i) : 0.0f;
            // Once the victim is dying this is false, so the rest of the strike does not restart
            // the death.
            const bool otherStands = fighters[1 - i].motion == kStand;
            // A hit time of 0 means none is known. A nonzero one also implies that scene is not
            // null.
            if (hit != 0.0f && scene->PlayTime(i) >= hit && otherStands) {
                StartCutInMotion(victim, kDie);
                return;
            }
            if (status == kMotionEnded) {
                effectTime = 0;
                effectPlaying = false;
                StartCutInMotion(striker, kStand);
                // A strike without a hit time still fells the victim, so the scene ends.
                if (otherStands)
                    StartCutInMotion(victim, kDie);
            }
        }
    }
    if (scene)
        scene->AdvanceEffect(cutInKind, UiShell().FrameSeconds());
}

// Besides drawing, this ends the scene: cutInKind returns to 0 here once the caption time is over,
// so the cut-in does not finish unless it is drawn.
void InterNPCWarEx::DrawKillCutIn() {
    const int BW = UiShell().ScreenWidth(), BH = UiShell().ScreenHeight();
    const int W = BW, H = BH;
    // Kinds 2 and 4 play in a small view at the lower right, kinds 1 and 3 over the full screen.
    const bool corner = cutInKind % 2 == 0;
    if (corner) {
        // On a 1680 by 1050 screen this gives x 1260, y 727, width 420 and height 262.
        lastViewport[0] = static_cast<int>(0.75f * static_cast<float>(BW));
        lastViewport[1] = static_cast<int>(0.75f * static_cast<float>(BH)) - 60;
        lastViewport[2] = static_cast<int>(0.25f * static_cast<float>(BW));
        lastViewport[3] = static_cast<int>(0.25f * static_cast<float>(BH));
    } else {
        lastViewport[0] = lastViewport[1] = 0;
        lastViewport[2] = BW;
        lastViewport[3] = BH;
    }
    lastNear = kCutInNear;
    lastFar = kCutInFar;
    // The backdrop goes first, so the fighters and then the caption land on top of it.
    DrawTextureScaled(lastViewport[0], lastViewport[1], lastViewport[2], lastViewport[3],
                      cutInPictures[0], 255);
    if (WarCutInScene* scene = ForceWarWindow().scene)
        scene->Draw(lastViewport, kCutInNear, kCutInFar, finishedFighter, Striker(cutInKind),
                    cutInKind, corner ? 0.25f : 1.0f);
    lastCaption[0] = lastCaption[1] = 0;
    lastCaptionPicture = -1;
    if (finishedFighter < 0)
        return;
    // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps.
    const uint32_t e = platform::base::timeGetTime() - finishTime;
    if (e >= kCaptionMs) {
        cutInKind = 0;
        // A result that arrived during the scene waits in endPending; clearing it first lets the
        // banner start once.
        if (endPending) {
            endPending = false;
            StartResultBanner();
        }
        return;
    }
    // The caption widens from 0 towards full width. After 500 ms g is 0.25, so on a 1680 wide
    // screen it is 420 wide in the full view and 105 in the corner.
    const float g = static_cast<float>(e) / static_cast<float>(kCaptionMs);
    if (corner) {
        lastCaption[0] = static_cast<int>(g * (static_cast<float>(W) / 1680.0f * 420.0f));
        lastCaption[1] = static_cast<int>(static_cast<float>(H) / 1050.0f * 40.0f);
    } else {
        lastCaption[0] = static_cast<int>(g * static_cast<float>(W));
        lastCaption[1] = static_cast<int>(static_cast<float>(H) / 1050.0f * 130.0f);
    }
    lastCaptionPicture = CaptionPicture(cutInKind);
    if (lastCaptionPicture > 0)
        DrawTextureScaled(lastViewport[0], lastViewport[1], lastCaption[0], lastCaption[1],
                          cutInPictures[lastCaptionPicture], 255);
}

// ---- the death filter ------------------------------------------------------------------------

InterNPCWarFilter::InterNPCWarFilter(InterNPCWarEx* warWindow) {
    classId = ObjectClassId::kInterface;
    layer = 7;
    owner = warWindow;
}

InterNPCWarFilter::~InterNPCWarFilter() {
    // Gives the quad back through the force-war links, which must still be usable when the filter
    // is destroyed.
    Set(false);
}

// If the quad cannot be made, the filter still counts as on but draws nothing; another Set(true)
// or a restored device tries again.
void InterNPCWarFilter::Set(bool turnOn) {
    const ForceWarLinks& L = ForceWarWindow();
    if (turnOn) {
        // One quad: an existing one stays.
        if (!hasQuad)
            hasQuad = L.makeFilterQuad ? L.makeFilterQuad() : false;
    } else if (hasQuad) {
        if (L.releaseFilterQuad)
            L.releaseFilterQuad();
        hasQuad = false;
    }
    on = turnOn;
}

intptr_t InterNPCWarFilter::OnMessage(int kind, intptr_t, intptr_t) {
    const ForceWarLinks& L = ForceWarWindow();
    switch (kind) {
        case UiMessageKind::kDraw:
            if (on && hasQuad && L.drawFilterQuad) {
                L.drawFilterQuad();
                ++draws;
            }
            break;
        case ObjectMessageKind::kDeviceLost:  // the device is about to be reset: its default-pool buffer goes
            if (hasQuad && L.releaseFilterQuad)
                L.releaseFilterQuad();
            // The on flag stays as it was, so the restore step knows whether to rebuild. Clearing
            // hasQuad also keeps a later Set(false) from releasing twice.
            hasQuad = false;
            break;
        case ObjectMessageKind::kDeviceRestored:  // the device is back: the quad again while the filter is on
            if (on && !hasQuad)
                hasQuad = L.makeFilterQuad ? L.makeFilterQuad() : false;
            break;
        default: break;
    }
    return 1;
}
