#pragma once
// The web shop's try-on window: the own character as a turning model wearing the item the mall
// asks about, with the item taken off or put on, its animation, the hair styles and a hair
// colour from the swatch. The web window owns the one instance and opens it with an item.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/d3dx/D3DXMath.h"
#include "ui/INTERBASE.h"

class ButtonClass;
class InterSTATIC;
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

// Where the equipment ids sit in the 2,640-byte look record: twelve 88-byte entries from 8, the
// first costume at 976 (entry 11) and the second at 1152 (entry 13).
constexpr size_t kPreviewLookSize = 2640;
constexpr size_t kPreviewLookEntry = 88;
constexpr size_t kPreviewFirstCostumeAt = 976, kPreviewSecondCostumeAt = 1152;
// The swatch's area in the frame (inclusive), and the face each gender wears under a style.
constexpr int kSwatchLeft = 52, kSwatchRight = 178, kSwatchTop = 571, kSwatchBottom = 636;
constexpr int kStyleFaceMale = 510, kStyleFaceFemale = 500;

// The own look as the preview starts from it.
struct PreviewOwnLook {
    int gender = 1;  // 1 male, 2 female
    int cls = 0;
    // The own hair value (the record's outfit byte, 0 none) as the bare head wears it, and the
    // head cover the own grade brings, which changes the head that value picks.
    int hair = 0;
    bool headCover = false;
    int hairCode = 0;    // the own current hair code (the hair styles skip it)
    int secondHair = 0;  // the own second hair code
    int hairMode = 0;    // 1 while a hairdressing style is worn
    uint16_t colour = 0;  // the own dye value
    int costumeView = 1;  // 1 the first costume, 2 the second, else none
    const uint8_t* look = nullptr;  // kPreviewLookSize bytes, or null for none
    // The special-look display option (1 on) and the own style byte it lets the model keep: a
    // style of kPreviewStyleHead or more is a head of its own, so no hair is put on it.
    int specialLook = 0;
    int style = 0;
    // The own back decoration (0 none) and its 16-bit colour, worn with the second costume.
    uint16_t backDecoration = 0;
    uint16_t backColour = 0;
};
constexpr int kPreviewStyleHead = 10;

// What a model is built from: class (11 and 12 already as 6 and 7), gender, hair part (0: the
// bare head), the look record and the costume it shows (1 the first, 2 the second, else none),
// the style byte the description keeps (0 none) and the back decoration. Without a look record
// nothing is dressed beyond the hair: the window dresses a costume of the costume table itself.
struct PreviewBuild {
    int cls = 0;
    int gender = 1;
    int hairPart = 0;
    const uint8_t* look = nullptr;
    int costumeView = 1;
    int style = 0;
    uint16_t backDecoration = 0;
    uint16_t backColour = 0;
};

// A costume-table entry's part codes for the part kinds 0 (head), 1 (face), 2 (body) and 5.
struct PreviewCostumeParts {
    int head = 0, face = 0, body = 0, fifth = 0;
};
// The head code that only class 3 wears; the others keep their own hair under it.
constexpr int kClassThreeHead = 30;
constexpr int kClassWithOwnHead = 3;
// What a head code other than -1 takes off: the hand and leg pieces of the armour.
constexpr int kNoHead = -1;
constexpr int kCostumeEmptiedParts[] = {3, 4};

// The preview's own light: it shines along this direction (from above, in front and to the
// left of the model as the window first shows it), whatever the world's sun does.
platform::gfx::D3DXVECTOR3 PreviewLightTravel();

// The time of day the world's colours are taken at while the preview is drawn: the start of
// the day, so the model shows in neutral light.
constexpr int kPreviewDayFrom = 0, kPreviewDayTo = 3;
constexpr float kPreviewDayBlend = 0.0f;
// The terrain's messages around the preview: its colours for a side render, and back to the
// time of day when the preview closes.
constexpr int kSideRenderBegin = 1047, kSideRenderEnd = 1046;

// What the preview asks of the model it draws: one model at a time, built from a look record.
// The client's form works on the model manager; tests hand in a fake that records the calls.
class WebPreviewModel {
public:
    virtual ~WebPreviewModel() = default;
    // The effect registry held (true) while the window is open, let go (false) when it closes.
    virtual void HoldEffects(bool hold) = 0;
    // A fresh model (the previous one let go) dressed with what the look shows: the costume
    // the view chooses, else its equipment. False when the model cannot be made.
    virtual bool Build(const PreviewBuild& build) = 0;
    virtual void Dress(int partKind, int number) = 0;
    virtual void SetColour(uint32_t argb) = 0;
    virtual void SetAnimation(const std::string& name) = 0;
    virtual void SetAddOn(const std::string& name) = 0;  // "" for none
    // The costume table's entry of an id (false without one).
    virtual bool CostumeParts(uint64_t costume, PreviewCostumeParts* out) = 0;
    // A part slot left empty.
    virtual void EmptyPart(int partKind) = 0;
    // The costume table's animation number for an id, 0 without one.
    virtual int CostumeAnimation(uint64_t costume) = 0;
    // The costume table's grade-up effect number for an id, 0 without one.
    virtual int CostumeGradeUp(uint64_t costume) = 0;
    // The grade-up glow over the model: started from an effect number (any earlier one goes
    // first; false when the number has no model), stopped. Each draw plays it on; once it has
    // played through it is gone.
    virtual bool StartGlow(int effect) = 0;
    virtual void StopGlow() = 0;
    // The effect tree of the costume shown on the model (0: none; any earlier one goes), and
    // whether it is drawn.
    virtual void SetCostumeEffect(uint64_t costume) = 0;
    virtual void ShowCostumeEffect(bool show) = 0;
    // True once after the model's animation has ended a loop.
    virtual bool TakeLoopEnded() = 0;
    virtual void Draw(const int (&view)[4], const PreviewCamera& camera) = 0;
    virtual void Release() = 0;
    virtual bool Exists() const = 0;
};
// The model manager's form (the composition root hands it to the window).
WebPreviewModel& ManagerWebPreviewModel();

// What the window reads of the game: the own look and the item table.
struct WebPreviewLinks {
    std::function<int()> ownGender;
    std::function<int()> ownClass;
    // The item record's byte 80; false for an unknown item.
    std::function<bool(uint64_t item, int* kind)> itemKind;
    std::function<PreviewOwnLook()> ownLook;
    std::function<WebPreviewModel*()> model;
    // A message to the current terrain (nothing without one).
    std::function<void(int kind)> terrainMessage;
};

// The costumes whose effect covers the head: not drawn while a hair style is tried.
bool CostumeEffectHidesStyles(uint64_t costume);
// The own hair value as the hair part wears it.
int PreviewHairPart(int hair, bool headCover);
// The look record the model is built from: the own record with the tried costume in the first
// costume slot and every equipment id mapped to its base look. own may be null (all zero).
void PreviewLookRecord(const uint8_t* own, uint64_t triedCostume, uint8_t* out);
// The dye value as the model's colour: a 1555 colour (top bit set) widened, else a preset.
uint32_t PreviewDyeColour(uint16_t value);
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
    // The caption's text as it reads now.
    std::string CaptionText() const { return captionText; }
    // The model's viewport on the screen (x, y, width, height).
    void Viewport(int (&view)[4]) const;
    // The swatch as read from its picture (tests hand one in).
    void SetSwatch(int width, int height, std::vector<uint32_t> pixels);
    uint32_t colour = 0;  // the model's colour as last set

    InterWindow* frame = nullptr;
    ButtonClass* buttons[12] = {};
    InterSTATIC* captionLabel = nullptr;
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
    std::string captionText;

private:
    WebPreviewModel* Model() const;
    PreviewOwnLook Own() const;
    void BuildCharacter();
    void DressCostumeEntry(const PreviewCostumeParts& parts, int cls, int hairPart);
    void AttachAddOn();
    void Turn(float step);
    void Zoom(float step);
    void ToggleAnimation();
    void RestartGlow();
    uint64_t ShownCostume(const PreviewOwnLook& own) const;
    void UpdateCostumeEffectShown();
    void StepStyle(int step);
    void PickColour(int x, int y);
    void Draw();
    void SetCaption(int id);
    void SetCaptionText(const std::string& text);
    bool holding_ = false;
    bool drawnLogged_ = false;
    int swatchWidth_ = 0, swatchHeight_ = 0;
    std::vector<uint32_t> swatch_;
};
