#pragma once
// The cinematic letterbox of map events and doors: black bars grow from the top and bottom
// edges to a quarter of the screen height each while the camera frames an object or a mesh;
// they withdraw after the fader's duration or when the left mouse button is pressed, and the
// fader then deletes itself. While any fader exists ScreenFadeActive() is true and the draw
// lists leave the interface layers out.
#include <cstdint>

#include "framework/OBJECT.h"

constexpr int32_t kScrFaderLayer = 10000;  // updated each frame, drawn only on message 2
constexpr int kScrFaderModeNear = 0;
constexpr int kScrFaderModeFar = 1;
constexpr uint32_t kScrFaderColor = 0xFF000000;
constexpr float kScrFaderSpeed = 2.0f;  // of the full bar per second: 0.5 s to grow or withdraw
constexpr float kScrFaderWithdrawFrom = 0.99f;
// Camera messages: 1028 (0, mode) starts the framing and (1, 0) ends it; 1106 tells an object
// that it is the fade's focus.
constexpr int kCameraFramingMessage = 1028;
constexpr int kFadeFocusMessage = 1106;
constexpr int kFocusStateQueryMessage = 1024;
// The camera's distance and height while framing, by mode.
constexpr float kScrFaderNearDistance = 15.0f, kScrFaderNearHeight = -8.0f;
constexpr float kScrFaderFarDistance = 100.0f, kScrFaderFarHeight = 15.0f;

// What the fader needs of the game camera (the characters' layer installs it); the camera's
// messages go to GameCamera() itself. The defaults do nothing.
class FaderCameraLink {
public:
    virtual ~FaderCameraLink() = default;
    virtual void SetTarget(OBJECT* /*object*/) {}
    virtual void SetMeshTarget(void* /*mesh*/) {}
    virtual void SetFraming(float /*distance*/, float /*height*/) {}
    // The camera's current target object, null for none.
    virtual OBJECT* Target() { return nullptr; }
};
FaderCameraLink& FaderCamera();
void SetFaderCameraLink(FaderCameraLink* link);  // null: the defaults; owner: characters
bool FaderCameraLinked();

// Writes the fader's state byte into the focus object's state record once a frame. The record
// belongs to the character (its answer to 1024), so the characters' layer installs the writer;
// without one nothing is written.
using FaderStateWriter = void (*)(OBJECT* focus, uint8_t state);
void SetFaderStateWriter(FaderStateWriter writer);  // owner: characters
FaderStateWriter GetFaderStateWriter();

class ScrFader : public OBJECT {
public:
    // Class, layer and the fade flag only: never withdraws or deletes itself.
    ScrFader();
    // Frames an object of the object table (its slot; 0xFFFF none).
    ScrFader(int mode, uint32_t durationMs, int32_t focusSlot);
    // Frames a mesh of the map (null none).
    ScrFader(int mode, uint32_t durationMs, void* focusMesh);
    ~ScrFader() override;

    // 2 draw, 8 update, 3 start withdrawing, 10 delete itself; 1 for every kind.
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Draw();

    // The focus object while it is still the one the fader was made for.
    OBJECT* FocusObject() const;
    float Progress() const { return t_; }
    float Speed() const { return speed_; }
    int Mode() const { return mode_; }

    uint8_t state = 0;  // written into the focus object's state record each frame

private:
    void Begin(int mode, uint32_t durationMs);
    void Update();
    void Withdraw();

    int32_t mode_ = kScrFaderModeNear;
    uint32_t durationMs_ = 0;
    uint32_t startTime_ = 0;
    float t_ = 0;      // 0 no bars, 1 full bars
    float speed_ = 0;  // 1 growing, -1 withdrawing, 0 finished
    int32_t focusSlot_ = kNoSlot;
    uint64_t focusSerial_ = 0;
    void* focusMesh_ = nullptr;
};

// The height of each bar for a screen height and progress (whole pixels).
int ScrFaderBarHeight(int screenHeight, float progress);
// Sends the draw message to every live fader (the frame calls it once the world is drawn).
void DrawScreenFaders();
int LiveScreenFaderCount();
// Forgets the camera link and the state writer.
void ResetScrFaderLinksForTests();
