#pragma once
// The web shop's try-on window: the own character as a turning model wearing the item the mall
// asks about, with the item taken off or put on, its animation, the hair styles and a hair
// colour from the swatch. The web window owns the one instance and opens it with an item.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"

class ButtonClass;
class InterWindow;

constexpr uint16_t kPreviewItemMessage = 59393;   // bytes 6..13 item id, byte 14 force
constexpr uint16_t kPreviewCloseMessage = 59394;
constexpr int kPreviewCaption = 2175;
constexpr int kPreviewOwnHairCaption = 2174;
constexpr float kPreviewZoomNear = 17.0f, kPreviewZoomFar = 29.0f;
constexpr float kPreviewStartAngle = 270.0f;
constexpr float kPreviewTurnStep = 2.5f, kPreviewZoomStep = 0.1f;
constexpr float kPreviewWheelDivisor = 200.0f;
// The model's viewport inside the frame and the camera that looks at it.
constexpr int kPreviewViewX = 18, kPreviewViewY = 152, kPreviewViewW = 194, kPreviewViewH = 313;
constexpr float kPreviewEyeHeight = 7.5f, kPreviewTargetHeight = 5.0f;
constexpr float kPreviewNearPlane = 1.0f;
// Far enough for the farthest zoom and the tallest costume effect around the model.
constexpr float kPreviewFarPlane = 1000.0f;
constexpr uint8_t kCostumeKind = 9;  // the item record's byte 80 for a costume
constexpr size_t kItemGenderOffset = 79, kItemKindOffset = 80;

namespace PreviewButton {
constexpr int kClose = 1, kPutOn = 2, kTakeOff = 3, kAnimation = 4, kCentre = 5;
constexpr int kTurnLeft = 6, kTurnRight = 7, kLarger = 8, kSmaller = 9;
constexpr int kPrevStyle = 10, kNextStyle = 11;
}  // namespace PreviewButton

// The wing or cloak add-on of an item (0 none; only 1,008,000,240..334 have one).
int PreviewWingKind(uint64_t itemId);
// An equipment id mapped to its base look (the digit 2 variant loses 20,000,000 or 20,000).
uint64_t PreviewBaseLook(uint64_t id);
// The part number of a costume without a costume-table entry.
int CostumePartNumber(uint64_t costume, bool guildUniform);
// The texture of a sports uniform ("" for another costume).
std::string SportsUniformTexture(uint64_t costume, char genderLetter);
// "M%c%c..." with the animation number in four digits (more digits for larger numbers).
std::string PreviewAnimationName(char genderLetter, char classLetter, int number);
std::string WingAddOnName(char classLetter, int wingKind);
// The letters the file names carry: the gender's (1 male, 2 female) and the class's (11 reads
// as 6, 12 as 7).
char PreviewGenderLetter(int gender);
char PreviewClassLetter(int cls);

// The camera as the draw sets it up.
struct PreviewCamera {
    float eye[3];
    float target[3];
    float up[3];
    float fieldOfView;
    float aspect;
    float nearPlane;
    float farPlane;
};
PreviewCamera PreviewCameraFor(float angleDegrees, float zoom);

// What the window reads of the game: the own look and the item table.
struct WebPreviewLinks {
    std::function<int()> ownGender;
    std::function<int()> ownClass;
    // The item record's byte 80; false for an unknown item.
    std::function<bool(uint64_t item, int* kind)> itemKind;
};
WebPreviewLinks& WebPreviewWorld();

class InterWebPreview : public INTERBASE {
public:
    InterWebPreview(OBJECT* owner, int x, int y);
    ~InterWebPreview() override;

    bool IsShown() const;
    void Open(bool show);
    void SetPosition(int x, int y);
    void TryOn(uint64_t itemId);
    void OnWheel(int delta);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // The names the model would load now: the idle or item animation and the wing add-on.
    std::string AnimationName() const { return animation; }
    std::string AddOnName() const { return addOn; }

    InterWindow* frame = nullptr;
    ButtonClass* buttons[12] = {};
    uint64_t triedItem = 0;
    int wingKind = 0;
    uint8_t takenOff = 0;
    uint8_t animating = 0;
    float zoom = kPreviewZoomNear;
    float angle = kPreviewStartAngle;
    int styleIndex = -1;
    int caption = kPreviewCaption;
    std::string animation;
    std::string addOn;

private:
    void BuildCharacter();
    void AttachAddOn();
    void Turn(float step);
    void Zoom(float step);
};
