// The movie's actors: skinned models the player owns, moves by their animations' root motion
// along their waypoints and draws itself. The server knows nothing of them.
#include <cstdio>
#include <cstring>

#include "model/AniContainer.h"
#include "model/D3DModel.h"
#include "model/ModelFiles.h"
#include "windows/status/quests/movie/CQuestPlay.h"
#include "windows/status/quests/movie/MovieServices.h"

namespace gfx = platform::gfx;

namespace {

// World units. A walking actor moves by whole animation steps and seldom lands exactly on its
// waypoint, so coming this near counts as having arrived.
constexpr float kWalkArrival = 1.0f;
constexpr uint8_t kDefaultFrameRate = 30;

float Distance(const gfx::D3DXVECTOR3& a, const gfx::D3DXVECTOR3& b) {
    const gfx::D3DXVECTOR3 d(a.x - b.x, a.y - b.y, a.z - b.z);
    return gfx::D3DXVec3Length(&d);
}

}  // namespace

// Builds a pure rotation whose rows are side, up and the direction from next back to current, so a
// model's forward is its local -z. Walking from (0,0,0) to (0,0,-5) gives f = (0,0,1), side =
// (1,0,0), which is the identity.
void CQuestPlay::BuildHeading(const gfx::D3DXVECTOR3& current, const gfx::D3DXVECTOR3& next,
                              gfx::D3DXMATRIX* facing) {
    gfx::D3DXMatrixIdentity(facing);
    // Equal points give no direction to normalize; the identity set above stands.
    if (current.x == next.x && current.y == next.y && current.z == next.z)
        return;
    gfx::D3DXVECTOR3 f(current.x - next.x, current.y - next.y, current.z - next.z);
    gfx::D3DXVec3Normalize(&f, &f);
    const gfx::D3DXVECTOR3 up(0, 1, 0);
    gfx::D3DXVECTOR3 side;
    gfx::D3DXVec3Cross(&side, &up, &f);
    gfx::D3DXVec3Normalize(&side, &side);
    facing->_11 = side.x, facing->_12 = side.y, facing->_13 = side.z, facing->_14 = 0;
    facing->_21 = 0, facing->_22 = 1, facing->_23 = 0, facing->_24 = 0;
    facing->_31 = f.x, facing->_32 = f.y, facing->_33 = f.z, facing->_34 = 0;
    facing->_41 = 0, facing->_42 = 0, facing->_43 = 0, facing->_44 = 1;
}

// Starts the named animation on the actor's model. On failure it returns before anything is
// changed, so the actor goes on with the animation and time it had.
int32_t CQuestPlay::LoadActorMotion(const char* name, MovieActor& actor) {
    char buffer[kMovieAnimationNameSize];
    std::snprintf(buffer, sizeof buffer, "%s", name != nullptr ? name : "");
    if (actor.model == nullptr)
        return kLoadFailed;
    MovieServices* services = GetMovieServices();
    AniRecord* a = services->LoadAnimation(buffer, actor.model);
    if (a == nullptr)
        return kLoadFailed;
    ModelInstance* m = actor.model;
    // A copy, so the default frame rate below reaches this model only and the loaded record keeps
    // its own bytes.
    modelfiles::AniHeaderBytes header = a->header;
    services->SetAnimation(m, a);
    actor.animation = a;
    // A rate of zero would make ticksPerSecond zero, and a kMovieOnce motion could then never
    // reach its end by the clock.
    if (header[modelfiles::kAniFpsOffset] == 0)
        header[modelfiles::kAniFpsOffset] = kDefaultFrameRate;
    m->ticksPerSecond =
        static_cast<float>(header[modelfiles::kAniFpsOffset]) * static_cast<float>(kAniTicksPerFrame);
    m->header = header;
    m->time = 0;
    return 0;
}

// For each actor the order matters: settle the segment, test whether the motion is over, advance
// the animation, then move by its root motion. The step is kept in the actor because CameraFollow
// adds it to its eye.
void CQuestPlay::UpdateActors() {
    MovieServices* services = GetMovieServices();
    MovieProcessValues& values = MovieValues();
    for (auto& owned : actors) {
        MovieActor& a = *owned;
        if (a.appearanceSecond > currentSecond || a.model == nullptr)
            continue;
        // Snapping to the waypoint removes the arrival error of up to kWalkArrival. At the last
        // waypoint nextPoint becomes the position itself, so BuildHeading yields the identity.
        if (a.newSegment == 1) {
            const size_t w = static_cast<size_t>(a.waypointIndex);
            if (a.waypointIndex >= 0 && w < a.waypoints.size())
                a.position = a.waypoints[w];
            a.nextPoint = a.waypointIndex >= 0 && w + 1 < a.waypoints.size() ? a.waypoints[w + 1]
                                                                            : a.position;
            BuildHeading(a.position, a.nextPoint, &a.facing);
            a.newSegment = 0;
        }
        if (!a.motions.empty() && a.motionIndex >= 0 &&
            static_cast<size_t>(a.motionIndex) < a.motions.size()) {
            const MovieMotion& m = a.motions[static_cast<size_t>(a.motionIndex)];
            bool ended = false;
            switch (m.mode) {
                case kMovieWalk:
                    ended = Distance(a.position, a.nextPoint) <= kWalkArrival;
                    break;
                case kMovieHold:
                    // With parameter 2 the count has to pass 0, 1 and 2 and reach 3; the update
                    // after that ends the hold.
                    if (a.elapsedSeconds <= m.parameter) {
                        const double t = services->NowSeconds();
                        if (t - values.holdTick > 1.0) {
                            values.holdTick = t;
                            ++a.elapsedSeconds;
                        }
                    } else {
                        ended = true;
                    }
                    break;
                case kMovieOnce:
                    // Looks one frame ahead, so the next motion is loaded before this one would
                    // run past its end.
                    ended = a.model->ticksPerSecond * services->FrameSeconds() + a.model->time >=
                            static_cast<float>(a.model->endTime);
                    break;
                default:
                    break;
            }
            if (ended) {
                if (static_cast<size_t>(a.motionIndex) + 1 >= a.motions.size())
                    continue;  // finished: it keeps its last pose and place
                const int32_t mode = m.mode;
                ++a.motionIndex;
                // Only a walk uses up a waypoint. After a hold or a single play the next motion
                // starts from the same waypoint again.
                if (mode == kMovieWalk)
                    ++a.waypointIndex;
                // Acted on at the next update; the rest of this one still moves with the old
                // facing.
                a.newSegment = 1;
                LoadActorMotion(a.motions[static_cast<size_t>(a.motionIndex)].name.c_str(), a);
                a.elapsedSeconds = 0;
            }
            services->AdvanceAnimation(a.model);
            gfx::D3DXVECTOR3 delta(0, 0, 0);
            if (a.animation != nullptr)
                delta = services->AnimateWithRootMotion(a.model, a.animation);
            // Turns the root motion from model space into world space. Facing +x, the third row is
            // (-1,0,0), so a delta of (0,0,-2) becomes a step of (2,0,0).
            a.step = gfx::D3DXVECTOR3(
                delta.x * a.facing._11 + delta.y * a.facing._21 + delta.z * a.facing._31,
                delta.x * a.facing._12 + delta.y * a.facing._22 + delta.z * a.facing._32,
                delta.x * a.facing._13 + delta.y * a.facing._23 + delta.z * a.facing._33);
            a.position.x += a.step.x;
            a.position.y += a.step.y;
            a.position.z += a.step.z;
        }
        // The place goes into the world matrix's translation row and the turn into modelMatrix,
        // whose own translation is zero.
        a.model->world._41 = a.position.x;
        a.model->world._42 = a.position.y;
        a.model->world._43 = a.position.z;
        a.model->modelMatrix = a.facing;
    }
}
