#pragma once
// CAM: the one in-game camera (class 6). It follows its target at a zoom distance and an
// elevation angle, turns with the right mouse button, the arrow keys and the screen edges, zooms
// with the wheel, keeps the eye out of the terrain, and writes the view matrix the frame is
// drawn with. It also offers a front close-up of the local character, a short shake, and a mode
// that rides with a moving map mesh.
#include <cstdint>

#include "framework/OBJECT.h"
#include "platform/gfx/d3dx/D3DXMath.h"

class CMesh;

namespace CameraMessage {
constexpr int kShake = 0;
constexpr int kKeyHeld = 7;
constexpr int kUpdate = 8;
constexpr int kViewQuery = 1002;
constexpr int kCloseUp = 1028;
constexpr int kOctreeRefresh = 1027;  // sent to the octree (class 60)
}  // namespace CameraMessage

namespace CameraInput {
constexpr int kRightButton = 121;
constexpr int kLeft = 203;
constexpr int kRight = 205;
constexpr int kUp = 200;
constexpr int kDown = 208;
}  // namespace CameraInput

// The terrain's camera clip: moves the candidate eye out of the ground as seen from the probe
// point. The characters' install hands it the terrain's clip; without one the eye stays put.
using CameraClipFunction = void (*)(OBJECT* terrain, platform::gfx::D3DXVECTOR3& eye,
                                    const platform::gfx::D3DXVECTOR3& probe);
void SetCameraClip(CameraClipFunction clip);
CameraClipFunction GetCameraClip();
// Installs the terrain's own clip (CTerrain::ClampCamera) as the camera clip.
void InstallCameraTerrainClip();

// What the camera reads of the shell each frame. The defaults read the input state, the frame
// clock, the tick clock, the application's screen and the IME's text; tests replace them.
struct CameraInputs {
    float dt = 0;
    int mouseX = 0, mouseY = 0, prevMouseX = 0, prevMouseY = 0;
    int32_t wheel = 0;
    int screenWidth = 1024;
    bool textEntry = false;
    uint32_t tick = 0;
};
using CameraInputSource = CameraInputs (*)();
void SetCameraInputSource(CameraInputSource source);  // null: the shell's
CameraInputs ReadCameraInputs();

// The camera-wide state: the close-up and its saved values, the smoothed eye and the shake.
struct CameraShared {
    int32_t closeUpState = 0;  // 0 normal, 1 close-up, 2 returning
    float savedDistance = 0, savedPitch = 0;
    platform::gfx::D3DXMATRIX savedYaw;
    bool savedPresent = false;
    platform::gfx::D3DXVECTOR3 smoothedEye{0, 0, 0};
    int32_t shakeActive = 0;
    float shakeLeft = 0, shakePhase = 0;
    platform::gfx::D3DXMATRIX unshakenView;
    int32_t lastWheel = 0;
    uint32_t lastRefreshTick = 0;
    int32_t octreeSlot = 0xFFFF;
    bool octreeLooked = false;
};
CameraShared& SharedCamera();
void ResetCameraSharedForTests();

class CAM : public OBJECT {
public:
    CAM();
    ~CAM() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SetTarget(OBJECT* object);
    void SetTargetMesh(CMesh* mesh);
    void StartShake(float seconds);
    void SetCloseUp(int mode, int raise);
    // The view for a target's world matrix; may set the refresh candidate.
    void ComputeView(const platform::gfx::D3DXMATRIX& world, bool& refresh);
    static platform::gfx::D3DXVECTOR3 SmoothEye(const platform::gfx::D3DXVECTOR3& current,
                                                const platform::gfx::D3DXVECTOR3& previous,
                                                const platform::gfx::D3DXVECTOR3& desired,
                                                float dt);
    // The matrix the camera writes: the application's view matrix, or its own without one.
    platform::gfx::D3DXMATRIX& View();

    float horizontalDistance = 0;
    platform::gfx::D3DXVECTOR3 eye{0, 0, 0};
    platform::gfx::D3DXVECTOR3 lookAt{0, 0, 0};
    float extraHeight = 0;
    platform::gfx::D3DXVECTOR3 eyeDesired{0, 0, 0};
    platform::gfx::D3DXVECTOR3 eyePrevious{0, 0, 0};
    int32_t viewChanged = 1;
    platform::gfx::D3DXMATRIX yawMatrix;
    float distance = 60.0f;
    OBJECT* target = nullptr;
    int32_t terrainSlot = 0xFFFF;
    CMesh* targetMesh = nullptr;
    int32_t followMode = 0;
    int32_t userAdjusted = 0;
    float pitch = 30.0f;
    // Frames in which the view was recomputed and octree refreshes sent (tests read them).
    int computeCount = 0, refreshCount = 0;

private:
    void FrameStep();
    bool RefreshTerrainSlot();
    void Clip(platform::gfx::D3DXVECTOR3& candidate);
    void Rotate(float angle);
    platform::gfx::D3DXVECTOR3 RotatedOffset(float z) const;
    platform::gfx::D3DXMATRIX ownView_;
    CameraInputs in_;
};

// The camera behind the global camera pointer, null when there is none.
CAM* TheCamera();

// The enter-game step: makes the one camera, stores it as the game camera, registers it for the
// right button and the four arrow keys, and follows target. Replaces a camera made before.
CAM* CreateGameCamera(OBJECT* target);
