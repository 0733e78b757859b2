/*
 * Runs a camera that orbits an object or mesh and writes the view matrix used for drawing. Key
 * messages change yaw and pitch between frames; an update message with a nonzero parameter runs
 * FrameStep, which adds edge turning and zoom, lets ComputeView place the eye, lays the shake on
 * top, hands the matrix to the device and asks the octree to refresh. ComputeView must store the
 * unshaken view before the shake uses it. Smoothing, shake, close-up and wheel state live in a
 * shared block outside the camera object, so they outlast a replaced camera.
 */
#include "character/Camera.h"

#include <cmath>

#include "app/CDirectInput.h"
#include "app/CDirectX.h"
#include "app/ImeView.h"
#include "app/KeyHandler.h"
#include "character/Pinokio.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "world/map/MapNumbers.h"
#include "world/mesh/CMesh.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kMinDistance = 10.0f, kMaxDistance = 60.0f, kZoomStep = 3.0f;
constexpr float kMaxPitch = 80.0f, kMinPitch = -78.0f;
constexpr float kLookLift = 8.0f;
// The least horizontal distance kept between eye and look-at point, as long as that distance is
// not zero, since the view is built with a fixed up vector.
constexpr float kMinHorizontal = 6.0f;
constexpr float kProbeLift = 5.0f;
// SmoothEye comes to rest about 1 unit from its goal, so this limit has to lie a little above 1
// for the return from a close-up to end.
constexpr float kSettled = 1.1f;
constexpr uint32_t kRefreshIntervalMs = 100;
constexpr float kShakeScale = 3.0f, kShakeRate = 45.0f;
const D3DXVECTOR3 kShakeTable[4] = {{0, 0, 0}, {0, 0.25f, 0}, {0.25f, 0, 0}, {0.25f, 0.25f, 0}};

CameraClipFunction g_clip = nullptr;
CameraInputSource g_inputs = nullptr;
CameraShared g_shared;

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    gfx::D3DXMatrixIdentity(&m);
    return m;
}

CameraInputs ShellInputs() {
    CameraInputs in;
    in.dt = GetFrameClock().deltaSeconds;
    in.mouseX = MousePosition().x, in.mouseY = MousePosition().y;
    in.prevMouseX = PrevMousePosition().x, in.prevMouseY = PrevMousePosition().y;
    in.wheel = MouseWheelTotal();
    // A positive live screen width wins over the stored one; without an application object the
    // field keeps its default.
    if (CDirectX* app = DirectX())
        in.screenWidth = app->ScreenWidth() > 0 ? app->ScreenWidth() : app->width;
    if (CImeView* ime = TheImeView())
        in.textEntry = ime->text[0] != 0;
    in.tick = platform::base::GetTickCount();
    return in;
}

float Length(const D3DXVECTOR3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Gives 0 when there is no local player, which ComputeView treats as a state without smoothing.
int LocalMoveState() {
    LocalPlayerLink* lp = LocalPlayer();
    Pinokio* p = lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
    return p ? p->m_moveState : 0;
}

bool LocalPosition(D3DXVECTOR3& out) {
    LocalPlayerLink* lp = LocalPlayer();
    Pinokio* p = lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
    if (!p)
        return false;
    out = p->m_position;
    return true;
}

}  // namespace

void SetCameraClip(CameraClipFunction clip) {
    g_clip = clip;
}
CameraClipFunction GetCameraClip() {
    return g_clip;
}
void SetCameraInputSource(CameraInputSource source) {
    g_inputs = source;
}
CameraInputs ReadCameraInputs() {
    return g_inputs ? g_inputs() : ShellInputs();
}
CameraShared& SharedCamera() {
    return g_shared;
}
void ResetCameraSharedForTests() {
    g_shared = CameraShared{};
    g_shared.savedYaw = Identity();
    g_shared.unshakenView = Identity();
}

CAM::CAM() : OBJECT(ObjectClassId::kCamera, false) {
    yawMatrix = Identity();
    ownView_ = Identity();
    // A yaw saved by an earlier close-up is carried over; otherwise the matrix starts as identity.
    g_shared.savedYaw = g_shared.savedPresent ? g_shared.savedYaw : Identity();
    // The wheel input is a running total. Starting from its present value keeps earlier scrolling
    // from zooming in the first frame.
    g_shared.lastWheel = ReadCameraInputs().wheel;
    if (OBJECT* t = FindFirstObjectOfClass(ObjectClassId::kTerrain))
        terrainSlot = t->slotIndex;
}

CAM::~CAM() {
    // Only the registered camera may clear the registration; deleting any other one leaves it
    // alone.
    if (GameCamera() == this)
        SetGameCamera(nullptr);
}

// With an application object this is its shared view matrix, so writes through the reference
// change what the rest of the program reads. The camera's own matrix serves only when there is
// none.
D3DXMATRIX& CAM::View() {
    CDirectX* app = DirectX();
    return app ? app->viewMatrix : ownView_;
}

CAM* TheCamera() {
    return dynamic_cast<CAM*>(GameCamera());
}

CAM* CreateGameCamera(OBJECT* target) {
    if (CAM* old = TheCamera())
        delete old;
    CAM* cam = new CAM;
    SetGameCamera(cam);
    for (int code : {CameraInput::kRightButton, CameraInput::kLeft, CameraInput::kRight,
                     CameraInput::kUp, CameraInput::kDown})
        AddKeyHandler(code, cam);
    // Comes after registration because it sends messages to the camera and to the target at once.
    cam->SetTarget(target);
    return cam;
}

// Moves out along Z, tilts by the pitch, then turns by the yaw; the last row of the product is the
// offset from the look-at point. With an identity yaw, z 56 and pitch 30 the result is about (0,
// 28, 48.5), so a positive pitch raises the eye.
D3DXVECTOR3 CAM::RotatedOffset(float z) const {
    D3DXMATRIX pitchM, t, r;
    gfx::D3DXMatrixTranslation(&t, 0, 0, z);
    gfx::D3DXMatrixRotationX(&pitchM, -pitch * kPi / 180.0f);
    gfx::D3DXMatrixMultiply(&r, &t, &pitchM);
    gfx::D3DXMatrixMultiply(&r, &r, &yawMatrix);
    return {r._41, r._42, r._43};
}

void CAM::SetTarget(OBJECT* object) {
    target = object;
    if (!object)
        return;
    OnMessage(CameraMessage::kUpdate, 0, 0);
    const auto* world = reinterpret_cast<const D3DXMATRIX*>(
        object->OnMessage(CameraMessage::kViewQuery, 0, 0));
    // The target is already stored at this point; without a world matrix only the starting eye and
    // the follow mode are left as they were.
    if (!world)
        return;
    eyeDesired = RotatedOffset(1.4f * distance);
    g_shared.smoothedEye = eyeDesired + D3DXVECTOR3(world->_41, world->_42, world->_43);
    followMode = 1;
}

void CAM::SetTargetMesh(CMesh* mesh) {
    targetMesh = mesh;
    if (!mesh)
        return;
    OnMessage(CameraMessage::kUpdate, 0, 0);
    const D3DXMATRIX world = mesh->GetWorldMatrix();
    eyeDesired = RotatedOffset(1.4f * distance);
    g_shared.smoothedEye = eyeDesired + D3DXVECTOR3(world._41, world._42, world._43);
    // Mode 2 makes FrameStep follow the mesh and take its yaw from it in each frame. In other
    // modes the mesh is not followed, even if it is set.
    followMode = 2;
}

// A new call during a shake restarts the time but not the phase, so the movement goes on from its
// current step.
void CAM::StartShake(float seconds) {
    g_shared.shakeActive = 1;
    g_shared.shakeLeft = seconds;
}

void CAM::Rotate(float angle) {
    D3DXMATRIX r;
    gfx::D3DXMatrixRotationY(&r, angle);
    // The turn is multiplied on the right, so it goes about the world's vertical axis whatever the
    // matrix already holds. The angle is in radians.
    gfx::D3DXMatrixMultiply(&yawMatrix, &yawMatrix, &r);
}

intptr_t CAM::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case CameraMessage::kShake:
            StartShake(0.25f);
            return 1;
        case CameraMessage::kKeyHeld: {
            const CameraInputs in = ReadCameraInputs();
            if (param == CameraInput::kRightButton) {
                if (g_shared.closeUpState != 0)
                    return 1;
                // Mouse travel is scaled by the frame time: 10 pixels at 0.02 seconds add 3.1
                // degrees of pitch, and the same sideways travel turns by about 0.033 radians.
                pitch += static_cast<float>(in.mouseY - in.prevMouseY) * in.dt * 15.5f;
                if (pitch > kMaxPitch)
                    pitch = kMaxPitch;
                if (pitch < kMinPitch)
                    pitch = kMinPitch;
                Rotate(static_cast<float>(in.mouseX - in.prevMouseX) * in.dt / 6.0f);
                userAdjusted = 1;
                viewChanged = 1;
            } else if (param == CameraInput::kLeft || param == CameraInput::kRight) {
                // While text is being typed, the arrow keys must not turn the camera.
                if (in.textEntry)
                    return 1;
                float angle = param == CameraInput::kLeft ? -in.dt : in.dt;
                if (g_shared.closeUpState != 0)
                    angle *= 2;
                Rotate(angle * 1.5f);
                userAdjusted = 0;
                viewChanged = 1;
            }
            return 1;
        }
        case CameraMessage::kUpdate:
            if (param == 0)
                RefreshTerrainSlot();
            else
                FrameStep();
            return 1;
        case CameraMessage::kViewQuery:
            return reinterpret_cast<intptr_t>(&View());
        case CameraMessage::kCloseUp:
            SetCloseUp(static_cast<int>(param), static_cast<int>(extra));
            return 1;
        default:
            return 1;
    }
}

bool CAM::RefreshTerrainSlot() {
    if (terrainSlot != 0xFFFF) {
        OBJECT* o = ObjectAt(terrainSlot);
        // Slots can be taken over by other objects, so the cached index counts only while a
        // terrain still stands there. 0xFFFF marks that none is known.
        if (o && o->classId == ObjectClassId::kTerrain)
            return true;
    }
    OBJECT* t = FindFirstObjectOfClass(ObjectClassId::kTerrain);
    terrainSlot = t ? t->slotIndex : 0xFFFF;
    return t != nullptr;
}

void CAM::FrameStep() {
    in_ = ReadCameraInputs();
    if (!RefreshTerrainSlot())
        return;
    float angle = 0;
    // Turns while the pointer rests at a side edge, at 2 radians per second. On a 1024-pixel
    // screen the right band runs from x 1020 to 1038, the left one from -19 to 0.
    if (in_.mouseX >= -19 && in_.mouseX <= 0)
        angle = -2 * in_.dt;
    else if (in_.mouseX > in_.screenWidth - 5 && in_.mouseX < in_.screenWidth + 15)
        angle = 2 * in_.dt;
    if (angle != 0) {
        if (g_shared.closeUpState != 0)
            angle *= 2;
        Rotate(angle);
        viewChanged = 1;
        userAdjusted = 1;
    }
    // Only the direction of the change matters: several notches within one frame still move the
    // camera by a single step of 3.
    if (in_.wheel > g_shared.lastWheel && g_shared.closeUpState == 0) {
        distance = std::fmax(kMinDistance, distance - kZoomStep);
        userAdjusted = 1;
    } else if (in_.wheel < g_shared.lastWheel && g_shared.closeUpState == 0) {
        distance = std::fmin(kMaxDistance, distance + kZoomStep);
        userAdjusted = 1;
    }
    // Stored during a close-up too, so scrolling done then does not turn into a zoom afterwards.
    g_shared.lastWheel = in_.wheel;
    bool refresh = userAdjusted && (target || targetMesh);
    if (followMode == 2 && targetMesh) {
        const D3DXMATRIX world = targetMesh->GetWorldMatrix();
        yawMatrix = world;
        // The yaw matrix may hold rotation only; a leftover translation would be added to the eye
        // offset in RotatedOffset.
        yawMatrix._41 = yawMatrix._42 = yawMatrix._43 = 0;
        ComputeView(world, refresh);
    } else if (target) {
        if (const auto* world = reinterpret_cast<const D3DXMATRIX*>(
                target->OnMessage(CameraMessage::kViewQuery, 0, 0)))
            ComputeView(*world, refresh);
    }
    D3DXMATRIX& view = View();
    if (g_shared.shakeActive) {
        // The phase resets only above 4, so exactly 4 can occur and is held to the last table
        // entry.
        int i = static_cast<int>(g_shared.shakePhase);
        i = i < 0 ? 0 : i > 3 ? 3 : i;
        // Offsets start from the stored unshaken view. ComputeView may leave the matrix alone when
        // the eye has not moved, and adding to the live matrix would then pile up the shake.
        view._41 = g_shared.unshakenView._41 + kShakeScale * kShakeTable[i].x;
        view._42 = g_shared.unshakenView._42 + kShakeScale * kShakeTable[i].y;
        view._43 = g_shared.unshakenView._43 + kShakeScale * kShakeTable[i].z;
        g_shared.shakePhase += kShakeRate * in_.dt;
        if (g_shared.shakePhase > 4)
            g_shared.shakePhase = 0;
        g_shared.shakeLeft -= in_.dt;
        if (g_shared.shakeLeft < 0) {
            g_shared.shakeActive = 0;
            view = g_shared.unshakenView;
        }
    }
    if (CDirectX* app = DirectX())
        if (gfx::IDirect3DDevice9* d = app->Device())
            d->SetTransform(gfx::D3DTS_VIEW, reinterpret_cast<const gfx::D3DMATRIX*>(&view));
    // Takes the absolute difference, because a plain unsigned subtraction would turn a slightly
    // older tick into a huge span.
    const uint32_t since = in_.tick >= g_shared.lastRefreshTick
                               ? in_.tick - g_shared.lastRefreshTick
                               : g_shared.lastRefreshTick - in_.tick;
    // A changed view refreshes the octree at once, while other requests, such as zooming, wait
    // until more than 100 ms have passed since the last one.
    if ((refresh && since > kRefreshIntervalMs) || viewChanged == 1) {
        g_shared.lastRefreshTick = in_.tick;
        OBJECT* octree = g_shared.octreeSlot != 0xFFFF ? ObjectAt(g_shared.octreeSlot) : nullptr;
        if (!octree || octree->classId != ObjectClassId::kOctree) {
            octree = FindFirstObjectOfClass(ObjectClassId::kOctree);
            g_shared.octreeSlot = octree ? octree->slotIndex : 0xFFFF;
        }
        if (octree) {
            octree->OnMessage(CameraMessage::kOctreeRefresh, 0, 0);
            ++refreshCount;
        }
    }
    // Cleared last, because key messages set these flags between frames and the whole step above
    // reads them.
    userAdjusted = 0;
    viewChanged = 0;
}

// Acts like a spring with a rest length of about 1: beyond that the eye is drawn toward the goal,
// closer in it is pushed away. With the previous eye at the goal, a distance of 3 and dt 0.02, s
// is -13 and the distance shrinks to 2.74.
D3DXVECTOR3 CAM::SmoothEye(const D3DXVECTOR3& current, const D3DXVECTOR3& previous,
                           const D3DXVECTOR3& desired, float dt) {
    const D3DXVECTOR3 D = current - desired;
    // A zero length must leave here, since the steps below divide by it.
    const float L = Length(D);
    if (L == 0)
        return current;
    const D3DXVECTOR3 V = (previous - desired) * dt;
    const float s = 0.25f * (V.x * D.x + V.y * D.y + V.z * D.z) / L + 6.5f * (1 - L);
    return current + D * (dt * s / L);
}

void CAM::Clip(D3DXVECTOR3& candidate) {
    if (IsMapSet21001() && g_shared.closeUpState != 0)
        return;
    OBJECT* terrain = terrainSlot != 0xFFFF ? ObjectAt(terrainSlot) : nullptr;
    if (!terrain || !g_clip)
        return;
    D3DXVECTOR3 probe;
    // The probe point is the local player even when the camera follows something else; the look-at
    // point stands in when there is no player.
    if (!LocalPosition(probe))
        probe = lookAt;
    probe.y += kProbeLift;
    g_clip(terrain, candidate, probe);
}

void CAM::ComputeView(const D3DXMATRIX& world, bool& refresh) {
    lookAt = D3DXVECTOR3(world._41, world._42 + kLookLift + extraHeight, world._43);
    eyePrevious = eyeDesired;
    float z = 1.4f * distance;
    // Low pitches bring the eye closer. At distance 40, pitch 30 or more gives 56, pitch 0 gives
    // 36, and -30 or less gives 16.
    if (pitch < 30.0f)
        z = 1.4f * distance - distance * std::fmin(30.0f - pitch, 60.0f) / 60.0f;
    eyeDesired = lookAt + RotatedOffset(z);
    const int moveState = LocalMoveState();
    if (moveState == 3 || moveState == 4 || g_shared.closeUpState != 0) {
        g_shared.smoothedEye = SmoothEye(g_shared.smoothedEye, eyePrevious, eyeDesired, in_.dt);
        if (Length(eyePrevious - eyeDesired) < kSettled && g_shared.closeUpState == 2)
            g_shared.closeUpState = 0;
        if (eyeDesired != g_shared.smoothedEye)
            viewChanged = 1;
        eyeDesired = g_shared.smoothedEye;
    } else {
        // Keeps the last eye ready, so that smoothing starts from there without a jump once the
        // move state or a close-up calls for it.
        g_shared.smoothedEye = eyePrevious;
    }
    // An unmoved eye keeps the existing view and skips clipping, so the matrix is not rebuilt.
    if (eyeDesired == eyePrevious)
        return;
    if (userAdjusted == 0)
        refresh = true;
    // Clipping works on a copy; eyeDesired stays unclipped, because the next frame compares
    // against it.
    D3DXVECTOR3 candidate = eyeDesired;
    Clip(candidate);
    eye = candidate;
    D3DXVECTOR3 flat = eye - lookAt;
    flat.y = 0;
    horizontalDistance = Length(flat);
    if (horizontalDistance < kMinHorizontal && horizontalDistance > 0) {
        const D3DXVECTOR3 along = eye - lookAt;
        const float len = Length(along);
        // Lengthens the line from the look-at point until its horizontal part is 6: a length of 10
        // with a horizontal part of 3 becomes 20. The moved eye can meet the terrain again, hence
        // the second clip.
        eye = lookAt + along * (1.0f / len) * (len * kMinHorizontal / horizontalDistance);
        Clip(eye);
    }
    const D3DXVECTOR3 up(0, 1, 0);
    gfx::D3DXMatrixLookAtLH(&View(), &eye, &lookAt, &up);
    g_shared.unshakenView = View();
    ++computeCount;
}

void CAM::SetCloseUp(int mode, int raise) {
    // Mode 0 starts a close-up and mode 1 ends it. The shared state goes from 0 to 1 at the start,
    // to 2 on the way back, and to 0 again once ComputeView finds the eye settled.
    if (mode == 0) {
        g_shared.closeUpState = 1;
        g_shared.savedDistance = distance;
        g_shared.savedPitch = pitch;
        g_shared.savedYaw = yawMatrix;
        distance = 33.0f;
        pitch = -6.0f;
        const D3DXMATRIX* facing = nullptr;
        D3DXMATRIX meshWorld;
        if (followMode == 2 && targetMesh) {
            meshWorld = targetMesh->GetWorldMatrix();
            facing = &meshWorld;
        } else if (target) {
            facing = reinterpret_cast<const D3DXMATRIX*>(
                target->OnMessage(CameraMessage::kViewQuery, 1, 0));
        }
        if (facing) {
            // The offset has no X part before the yaw is applied, so the third row sets its
            // horizontal course. Negating the target's third row places the eye on the target's
            // negative Z side.
            yawMatrix._31 = -facing->_31;
            yawMatrix._32 = -facing->_32;
            yawMatrix._33 = -facing->_33;
        }
        if (raise == 1)
            extraHeight = 15.0f;
        g_shared.savedPresent = true;
    } else if (mode == 1) {
        if (g_shared.closeUpState == 0)
            return;
        LocalPlayerLink* lp = LocalPlayer();
        target = lp ? lp->PlayerObject() : nullptr;
        targetMesh = nullptr;
        // The stored distance, pitch and yaw come back at once, but state 2 keeps smoothing on, so
        // the eye glides to its old place instead of jumping.
        if (g_shared.savedPresent) {
            extraHeight = 0;
            distance = g_shared.savedDistance;
            pitch = g_shared.savedPitch;
            yawMatrix = g_shared.savedYaw;
        }
        g_shared.closeUpState = 2;
        followMode = 0;
    }
}
