// The movie's camera: a list of keys, each with a mode (fixed shots, shots aimed at an actor,
// orbits about an actor, straight moves), and the seconds at which the next key takes over.
// Each update writes the game camera's eye and target and the renderer's view matrix.
#include "windows/status/quests/movie/CQuestPlay.h"
#include "windows/status/quests/movie/MovieServices.h"

namespace gfx = platform::gfx;

namespace {

const gfx::D3DXVECTOR3 kUp(0, 1, 0);

gfx::D3DXVECTOR3 Scaled(const gfx::D3DXVECTOR3& v, float s) {
    return gfx::D3DXVECTOR3(v.x * s, v.y * s, v.z * s);
}

}  // namespace

// Takes at most one event per call, and only when the current second equals its time exactly. The
// list therefore needs rising seconds and a call during each listed second.
void CQuestPlay::AdvanceCameraKey() {
    if (eventIndex < 0 || static_cast<size_t>(eventIndex) >= eventSeconds.size())
        return;
    if (currentSecond != eventSeconds[static_cast<size_t>(eventIndex)])
        return;
    ++eventIndex;
    // An event at second 0 announces the key already current. With events at 0, 5 and 9 the index
    // moves on at 5 and at 9 only; without this test the first key would be passed over at once.
    if (currentSecond != 0)
        ++keyIndex;
    if (keyIndex >= 0 && static_cast<size_t>(keyIndex) < cameraKeys.size())
        cameraMode = cameraKeys[static_cast<size_t>(keyIndex)].mode;
    // Tells the camera modes to take their starting values from the key; those that do so clear
    // it.
    newKey = 1;
}

// The actor number comes unchecked from the scenario, so one outside the list gives null and the
// calling mode leaves the view as it was. The actor stays owned by the list.
MovieActor* CQuestPlay::AimedActor(const MovieCameraKey& key) {
    if (key.actor < 0 || static_cast<size_t>(key.actor) >= actors.size())
        return nullptr;
    return actors[static_cast<size_t>(key.actor)].get();
}

// Last step of every camera mode: the game camera and the view matrix get the same eye and target.
// The up vector affects the matrix alone.
void CQuestPlay::FinishView(const gfx::D3DXVECTOR3& up) {
    MovieServices* services = GetMovieServices();
    services->SetCamera(eye, target);
    gfx::D3DXMATRIX view;
    gfx::D3DXMatrixLookAtLH(&view, &eye, &target, &up);
    services->SetView(view);
}

// The cull is requested first, before the mode moves the camera, and also when no key is current.
void CQuestPlay::UpdateCamera(int mode) {
    GetMovieServices()->CullMap();
    // The mode methods index cameraKeys with keyIndex unchecked and rely on this test.
    if (keyIndex < 0 || static_cast<size_t>(keyIndex) >= cameraKeys.size())
        return;
    switch (mode) {
        case 2: CameraFixed(); break;
        case 3: CameraTrack(); break;
        case 4: CameraFollow(); break;
        case 5: CameraOrbit(); break;
        case 6: CameraOrbitReverse(); break;
        case 7: CameraDollyIn(); break;
        case 8: CameraDollyOut(); break;
        case 9: CameraStrafeLeft(); break;
        case 10: CameraStrafeRight(); break;
        case 11: CameraRise(); break;
        case 12: CameraSink(); break;
        default: break;
    }
}

// Nothing is carried between updates here, so the key is simply copied each time and newKey is
// left set.
void CQuestPlay::CameraFixed() {
    const MovieCameraKey& k = cameraKeys[static_cast<size_t>(keyIndex)];
    eye = k.eye;
    target = k.target;
    FinishView(kUp);
}

void CQuestPlay::CameraTrack() {
    const MovieCameraKey& k = cameraKeys[static_cast<size_t>(keyIndex)];
    MovieActor* a = AimedActor(k);
    if (a == nullptr)
        return;
    MovieProcessValues& v = MovieValues();
    eye = k.eye;
    if (newKey) {
        // The aim's height above the actor is fixed when the key begins. With a target y of 12 and
        // an actor at 10 it is 2, so when the actor climbs to 11 the camera aims at 13.
        v.height3 = k.target.y - a->position.y;
        newKey = 0;
    }
    target = gfx::D3DXVECTOR3(a->position.x, a->position.y + v.height3, a->position.z);
    FinishView(kUp);
}

// Unlike CameraTrack, the eye moves too: it starts at the key's eye and adds the actor's step each
// update. The key must therefore be copied only once, or the travel would be lost.
void CQuestPlay::CameraFollow() {
    const MovieCameraKey& k = cameraKeys[static_cast<size_t>(keyIndex)];
    MovieActor* a = AimedActor(k);
    if (a == nullptr)
        return;
    MovieProcessValues& v = MovieValues();
    if (newKey) {
        eye = k.eye;
        v.height4 = k.target.y - a->position.y;
        newKey = 0;
    }
    eye.x += a->step.x;
    eye.y += a->step.y;
    eye.z += a->step.z;
    target = gfx::D3DXVECTOR3(a->position.x, a->position.y + v.height4, a->position.z);
    FinishView(kUp);
}

// Shared by both orbit modes, each passing its own height and rise, which must outlive the call.
// The eye is worked out afresh from the key's eye and the summed angle, so rounding errors do not
// build up in its position.
void CQuestPlay::Orbit(float direction, float& height, float& rise) {
    const MovieCameraKey& k = cameraKeys[static_cast<size_t>(keyIndex)];
    MovieActor* a = AimedActor(k);
    if (a == nullptr)
        return;
    const float dt = GetMovieServices()->FrameSeconds();
    orbitAngle += direction * k.speed * dt;
    gfx::D3DXMATRIX r;
    gfx::D3DXMatrixRotationY(&r, orbitAngle);
    if (newKey) {
        rise = 0;
        height = k.target.y - a->position.y;
        newKey = 0;
    }
    target = gfx::D3DXVECTOR3(a->position.x, a->position.y + height + rise, a->position.z);
    // Amounts to rise < heightLimit, tested before adding, so the last step may pass the limit:
    // with limit 3, rise 2.9 and a step of 0.2 it stops at 3.1. The new rise shows at the next
    // update.
    if (target.y < a->position.y + height + k.heightLimit)
        rise += k.riseSpeed * dt;
    // Turning about Y keeps the offset's height, so the eye stays at the key's eye height while
    // the aim rises. An offset of (0,0,-10) turned by +90 degrees becomes (-10,0,0).
    const gfx::D3DXVECTOR3 offset(k.eye.x - target.x, k.eye.y - target.y, k.eye.z - target.z);
    gfx::D3DXVECTOR3 turned;
    gfx::D3DXVec3TransformCoord(&turned, &offset, &r);
    eye = gfx::D3DXVECTOR3(turned.x + target.x, turned.y + target.y, turned.z + target.z);
    gfx::D3DXVECTOR3 up;
    gfx::D3DXVec3TransformCoord(&up, &kUp, &r);
    FinishView(up);
}

void CQuestPlay::CameraOrbit() {
    MovieProcessValues& v = MovieValues();
    Orbit(-1.0f, v.height5, v.rise5);
}

void CQuestPlay::CameraOrbitReverse() {
    MovieProcessValues& v = MovieValues();
    Orbit(1.0f, v.height6, v.rise6);
}

// Eye and target shift by the same amount, so the viewing direction and their distance stay as
// they were. The travel adds up in the two members, which must hold the key's values first.
void CQuestPlay::MoveStraight(const gfx::D3DXVECTOR3& direction, float sign) {
    const MovieCameraKey& k = cameraKeys[static_cast<size_t>(keyIndex)];
    const float s = sign * k.speed * GetMovieServices()->FrameSeconds();
    const gfx::D3DXVECTOR3 d = Scaled(direction, s);
    eye.x += d.x, eye.y += d.y, eye.z += d.z;
    target.x += d.x, target.y += d.y, target.z += d.z;
    FinishView(kUp);
}

namespace {

// Takes the key's eye and target on its first update.
void TakeKey(const MovieCameraKey& k, int32_t& newKey, gfx::D3DXVECTOR3& eye,
             gfx::D3DXVECTOR3& target) {
    // On later updates eye and target already contain the distance travelled; copying the key
    // again would hold the camera at its start.
    if (newKey) {
        eye = k.eye;
        target = k.target;
        newKey = 0;
    }
}

// Height is dropped so that a camera looking down still moves level: eye (0,10,0) and target
// (0,0,20) give (0,0,1).
gfx::D3DXVECTOR3 Horizontal(const gfx::D3DXVECTOR3& eye, const gfx::D3DXVECTOR3& target) {
    gfx::D3DXVECTOR3 d(target.x - eye.x, 0, target.z - eye.z);
    gfx::D3DXVec3Normalize(&d, &d);
    return d;
}

// The order of the cross product sets the side: looking along (0,0,1) gives (1,0,0), and swapping
// the operands would give the left.
gfx::D3DXVECTOR3 Right(const gfx::D3DXVECTOR3& eye, const gfx::D3DXVECTOR3& target) {
    gfx::D3DXVECTOR3 v(target.x - eye.x, target.y - eye.y, target.z - eye.z);
    gfx::D3DXVec3Normalize(&v, &v);
    gfx::D3DXVECTOR3 r;
    gfx::D3DXVec3Cross(&r, &kUp, &v);
    gfx::D3DXVec3Normalize(&r, &r);
    return r;
}

}  // namespace

// The target moves along with the eye, so the camera travels forward without closing in on its
// target.
void CQuestPlay::CameraDollyIn() {
    TakeKey(cameraKeys[static_cast<size_t>(keyIndex)], newKey, eye, target);
    MoveStraight(Horizontal(eye, target), 1.0f);
}

void CQuestPlay::CameraDollyOut() {
    TakeKey(cameraKeys[static_cast<size_t>(keyIndex)], newKey, eye, target);
    MoveStraight(Horizontal(eye, target), -1.0f);
}

void CQuestPlay::CameraStrafeLeft() {
    TakeKey(cameraKeys[static_cast<size_t>(keyIndex)], newKey, eye, target);
    MoveStraight(Right(eye, target), -1.0f);
}

void CQuestPlay::CameraStrafeRight() {
    TakeKey(cameraKeys[static_cast<size_t>(keyIndex)], newKey, eye, target);
    MoveStraight(Right(eye, target), 1.0f);
}

// Straight up whatever the viewing angle; the target rises as well, so the view does not tilt.
void CQuestPlay::CameraRise() {
    TakeKey(cameraKeys[static_cast<size_t>(keyIndex)], newKey, eye, target);
    MoveStraight(kUp, 1.0f);
}

void CQuestPlay::CameraSink() {
    TakeKey(cameraKeys[static_cast<size_t>(keyIndex)], newKey, eye, target);
    MoveStraight(kUp, -1.0f);
}
