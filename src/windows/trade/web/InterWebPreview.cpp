/*
 * Runs the try-on panel: a framed 3D view that dresses a copy of the player's look in an item from
 * the mall. Open resets the state and releases the character; TryOn then classes the item as wing
 * or costume, and BuildCharacter and AttachAddOn turn that state into a model. OnMessage routes
 * drawing, updates, held buttons and clicks to methods that change the same few fields: triedItem,
 * wingKind, takenOff, animating, styleIndex, angle and zoom. The character and all game data come
 * through the WebPreviewWorld links, which may be unset, so methods check before using them.
 */
#include "windows/trade/web/InterWebPreview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "app/AppTimer.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "model/BinContainer.h"
#include "net/NetReader.h"
#include "platform/gfx/image/ImageCodec.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/items/HairStyles.h"
#include "windows/pregame/InterSelect.h"
#include "windows/trade/web/InterWeb.h"
#include "world/WorldLight.h"
#include "world/map/WorldState.h"
#include "framework/LinkTables.h"

namespace {

constexpr const char* kFolder = "..\\datas\\interface\\DATA\\";
constexpr const char* kFrameImage = "..\\datas\\interface\\DATA\\web_shop_preview_1024.bmp";
constexpr int kKeyCodes[] = {120, 6, 7};

// The id serves twice: as the index into buttons and as the param that OnMessage receives on a
// click or a held press.
struct ButtonRow {
    int id;
    const char* image;
    int x, y;
};
constexpr ButtonRow kButtons[] = {
    {PreviewButton::kClose, "web_shop_preview_btn_close.bmp", 82, 663},
    {PreviewButton::kPutOn, "web_shop_preview_btn_put_on.bmp", 83, 514},
    {PreviewButton::kTakeOff, "web_shop_preview_btn_take_off.bmp", 147, 514},
    {PreviewButton::kAnimation, "web_shop_preview_btn_ani.bmp", 19, 514},
    {PreviewButton::kCentre, "web_shop_preview_btn_center.bmp", 105, 483},
    {PreviewButton::kTurnLeft, "web_shop_preview_btn_Turn_Left.bmp", 137, 482},
    {PreviewButton::kTurnRight, "web_shop_preview_btn_Turn_Right.bmp", 59, 482},
    {PreviewButton::kLarger, "web_shop_preview_btn_large.bmp", 179, 486},
    {PreviewButton::kSmaller, "web_shop_preview_btn_small.bmp", 34, 486},
    {PreviewButton::kPrevStyle, "dye_rot_L_btn.bmp", 39, 548},
    {PreviewButton::kNextStyle, "dye_rot_R_btn.bmp", 180, 548},
};

// Wing item ids are this base plus a small number, which PreviewWingKind sorts into kinds.
constexpr uint64_t kWingBase = 1008000000;
constexpr const char* kSwatchImage = "..\\datas\\interface\\DATA\\web_shop_preview_color.bmp";
constexpr int kCaptionX = 43, kCaptionY = 542, kCaptionW = 144, kCaptionH = 25;
constexpr uint32_t kCaptionFormat = 5, kCaptionColour = 0xFFFFFFFF, kCaptionShadow = 0xC8000000;
constexpr int kIdleAnimation = 101, kWingIdleAnimation = 122;
// Copied bytewise because the ids lie at byte offsets in the look record, where a uint64_t pointer
// might be misaligned.
void WriteId(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, sizeof v);
}

void SendTerrain(int kind) {
    if (const auto& f = WebPreviewWorld().terrainMessage)
        f(kind);
}

}  // namespace

// The static is built on the first call, so links can be set from another file's start-up code
// whatever the initialisation order.
WebPreviewLinks& WebPreviewWorld() {
    static WebPreviewLinks l;
    return l;
}

// Returns 0 for anything that is not a previewed wing; otherwise the kind that becomes the number
// in the add-on's file name. Item 1008000244 gives n = 244 and so kind 1.
int PreviewWingKind(uint64_t id) {
    if (id < kWingBase + 240 || id > kWingBase + 334)
        return 0;
    // The range test above comes first: it keeps the unsigned subtraction from wrapping and the
    // result small enough for an int.
    const int n = static_cast<int>(id - kWingBase);
    if ((n >= 240 && n <= 242) || n == 244 || n == 247 || n == 331)
        return 1;
    if (n == 250 || n == 251 || n == 332)
        return 2;
    if ((n >= 304 && n <= 307) || n == 333 || n == 334)
        return 3;
    if (n == 325 || n == 326)
        return 4;
    // The range has gaps: 1008000243, for example, passes the first test but belongs to no kind.
    return 0;
}

// Turns a 2 in one decimal place into 0 and leaves other ids alone, zero included. Long ids use
// the ten-millions place, so 2026900052 becomes 2006900052; shorter ones use the ten-thousands
// place, so 26920052 becomes 26900052.
uint64_t PreviewBaseLook(uint64_t id) {
    if (id > 2000000001ull)
        return (id % 100000000ull) / 10000000ull == 2 ? id - 20000000ull : id;
    return (id % 100000ull) / 10000ull == 2 ? id - 20000ull : id;
}

// Padding to ten digits pins digits[3] to the millions and digits[4] to the hundred-thousands.
// 16900061 is printed as 0016900061, matches 6 and 9, and gives 61 + 11 = 72. An id ending in 011
// that meets none of the special cases gives (11 - 9) / 2 + 6 = 7.
int CostumePartNumber(uint64_t c, bool guildUniform) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%010llu", static_cast<unsigned long long>(c));
    const int t = static_cast<int>(c % 1000);
    if (digits[3] == '6' && digits[4] == '9')
        return t + 11;
    if (c >= 900001 && c <= 900008)
        return 5;
    if (guildUniform)
        return t - 2;
    return (t - 9) / 2 + 6;
}

// Returns an empty string for a costume outside the two uniform ranges. The first three ids of
// each range are keepers numbered from 1, and the rest restart at 1: 16900063 gives n = 2 and
// keeper 0003, while 16900064 gives n = 3 and player 0001.
std::string SportsUniformTexture(uint64_t c, char genderLetter) {
    const bool men = c >= 16900061 && c <= 16900083;
    const bool women = c >= 26900052 && c <= 26900074;
    if (!men && !women)
        return {};
    char digits[24];
    std::snprintf(digits, sizeof digits, "%010llu", static_cast<unsigned long long>(c));
    const int t = static_cast<int>(c % 1000);
    // digits[2] is the ten-millions place, 1 in the men's range and 2 in the women's, so n starts
    // at 0 in both.
    const int n = digits[2] == '1' ? t - 61 : t - 52;
    const bool keeper = (c >= 16900061 && c <= 16900063) || (c >= 26900052 && c <= 26900054);
    char name[48];
    if (keeper)
        std::snprintf(name, sizeof name, "Soccergk%c%04d.d2s", genderLetter, n + 1);
    else
        std::snprintf(name, sizeof name, "Soccer%c%04d.d2s", genderLetter, n - 2);
    return name;
}

// The number is padded to four digits, so idle animation 101 ends in 0101.ani.
std::string PreviewAnimationName(char g, char c, int number) {
    char name[48];
    std::snprintf(name, sizeof name, "M%c%c%04d.ani", g, c, number);
    return name;
}

std::string WingAddOnName(char classLetter, int wingKind) {
    char name[32];
    std::snprintf(name, sizeof name, "M_WC%c%03d.mdl", classLetter, wingKind);
    return name;
}

// Any gender value other than 2 falls back to 1, the same rule BuildCharacter applies to the
// model.
char PreviewGenderLetter(int gender) {
    return BodyKindLetter(gender == 2 ? 2 : 1);
}

// Classes 11 and 12 borrow the letters of 6 and 7. BuildCharacter folds the class in the same way;
// the two must agree, or the animation name and the model would be for different classes.
char PreviewClassLetter(int cls) {
    if (cls == 11)
        cls = 6;
    else if (cls == 12)
        cls = 7;
    return ClassLetter(cls);
}

// For these four costumes UpdateCostumeEffectShown hides the effect while a hair style is
// selected, that is, while styleIndex is not -1. The comparison uses the low 32 bits of the id.
bool CostumeEffectHidesStyles(uint64_t costume) {
    switch (static_cast<uint32_t>(costume)) {
        case 16900328: case 16900345: case 26900313: case 26900333: return true;
        default: return false;
    }
}

// Shifts the hair number up by one when the head is bare and down by one under a cover, never
// below 1 for a real hair. Hair 3 gives 4 bare and 2 covered; hair 1 covered stays 1.
int PreviewHairPart(int hair, bool headCover) {
    if (!headCover)
        return hair + 1;
    return hair > 1 ? hair - 1 : hair;
}

// Works on a copy, so trying an item on never alters the player's own record. out must have room
// for kPreviewLookSize bytes, and a null own yields a blank look.
void PreviewLookRecord(const uint8_t* own, uint64_t triedCostume, uint8_t* out) {
    if (own)
        std::memcpy(out, own, kPreviewLookSize);
    else
        std::memset(out, 0, kPreviewLookSize);
    // A zero triedCostume keeps the first costume that the own record already holds.
    if (triedCostume != 0)
        WriteId(out + kPreviewFirstCostumeAt, triedCostume);
    // Twelve entries start at byte 8, each with its id in its first eight bytes; just the id is
    // rewritten and the rest of the entry is kept.
    for (size_t k = 0; k < 12; ++k) {
        uint8_t* at = out + 8 + kPreviewLookEntry * k;
        WriteId(at, PreviewBaseLook(GetU64(at)));
    }
    WriteId(out + kPreviewSecondCostumeAt, PreviewBaseLook(GetU64(out + kPreviewSecondCostumeAt)));
}

uint32_t PreviewDyeColour(uint16_t value) {
    return ModelColourFromCode(value);
}

// Gives the direction in which the light travels, away from its source: (500, 1000, -500)
// normalises to about (0.41, 0.82, -0.41) and is returned with the signs reversed.
platform::gfx::D3DXVECTOR3 PreviewLightTravel() {
    platform::gfx::D3DXVECTOR3 from(500.0f, 1000.0f, -500.0f), travel;
    platform::gfx::D3DXVec3Normalize(&travel, &from);
    return {-travel.x, -travel.y, -travel.z};
}

// Places the eye on a horizontal circle of radius zoom around the character's axis: 0 degrees puts
// it at x = zoom, 90 degrees at z = zoom. A larger zoom therefore means a smaller picture. Fields
// not set here stay zero from the initialiser, which keeps the target on the axis and up vertical.
PreviewCamera PreviewCameraFor(float angleDegrees, float zoom) {
    const double a = angleDegrees * std::numbers::pi / 180.0;
    PreviewCamera c{};
    c.eye[0] = static_cast<float>(std::cos(a) * zoom);
    c.eye[1] = kPreviewEyeHeight;
    c.eye[2] = static_cast<float>(std::sin(a) * zoom);
    c.target[1] = kPreviewTargetHeight;
    c.up[1] = 1.0f;
    c.fieldOfView = static_cast<float>(std::numbers::pi / 4);
    // Both sides are converted first, since dividing the integers would drop the fraction.
    c.aspect = static_cast<float>(kPreviewViewW) / static_cast<float>(kPreviewViewH);
    c.nearPlane = kPreviewNearPlane;
    c.farPlane = kPreviewFarPlane;
    return c;
}

InterWebPreview::InterWebPreview(OBJECT* webWindow, int x0, int y0) {
    owner = webWindow;
    classId = ObjectClassId::kInterface;
    SetLayer(22);
    // The frame must exist before the buttons and the caption, which are created on it.
    frame = new InterWindow(x0, y0, kFrameImage, this, false);
    // The model is drawn with the frame, over its picture and under its buttons.
    frame->SetContentDrawer(this);
    AddFrameKeyHandler(UiInputCode::kMouseLeft, frame);
    frame->ShowCloseButton(false);
    // Stays hidden until Open(true).
    frame->visible = 0;
    for (const ButtonRow& r : kButtons) {
        const std::string path = std::string(kFolder) + r.image;
        buttons[r.id] = CreateImageButton(this, frame, static_cast<float>(r.x),
                                          static_cast<float>(r.y), path.c_str(), r.id, 0, 0);
        for (int code : kKeyCodes)
            UiShell().AddKeyHandler(code, buttons[r.id]);
    }
    for (int id : {PreviewButton::kClose, PreviewButton::kPutOn, PreviewButton::kTakeOff,
                   PreviewButton::kAnimation, PreviewButton::kTurnLeft, PreviewButton::kTurnRight})
        buttons[id]->SetHideBaseOnHover(true);
    captionLabel = CreateStatic(this, frame, kCaptionX, kCaptionY, kCaptionW, kCaptionH, "",
                                kCaptionFormat, kCaptionColour, kCaptionShadow, 0);
    // A pick reads the colour from this copy of the picture, never from a texture.
    platform::gfx::image::Image picture;
    if (platform::gfx::image::DecodeFromFile(kSwatchImage, &picture) ==
            platform::gfx::image::Status::Ok &&
        !picture.Empty()) {
        // Widened to size_t before multiplying, so the product is not limited to 32 bits. Pixels
        // are stored row by row, the layout PickColour indexes. If the picture cannot be decoded
        // the swatch stays empty and picking does nothing.
        std::vector<uint32_t> pixels(size_t(picture.width) * picture.height);
        for (uint32_t y = 0; y < picture.height; ++y)
            for (uint32_t x = 0; x < picture.width; ++x)
                pixels[size_t(y) * picture.width + x] = picture.Pixel32(x, y);
        SetSwatch(static_cast<int>(picture.width), static_cast<int>(picture.height),
                  std::move(pixels));
    }
}

InterWebPreview::~InterWebPreview() {
    // The frame is hidden first, then the character is released, and the owned controls are
    // deleted last.
    HideFrames({frame});
    if (WebPreviewModel* m = Model()) {
        m->Release();
        // Gives the effects back only if Open took them and has not returned them yet.
        if (holding_)
            m->HoldEffects(false);
    }
    DeleteOwnedObjects();
}

// Asked for afresh on each use and not kept, so the result may be null at any time and callers
// test it.
WebPreviewModel* InterWebPreview::Model() const {
    const auto& f = WebPreviewWorld().model;
    return f ? f() : nullptr;
}

// Gender and class from their own links override the values that came with ownLook; an unset link
// leaves what was there.
PreviewOwnLook InterWebPreview::Own() const {
    const auto& l = WebPreviewWorld();
    PreviewOwnLook own;
    if (l.ownLook)
        own = l.ownLook();
    if (l.ownGender)
        own.gender = l.ownGender();
    if (l.ownClass)
        own.cls = l.ownClass();
    return own;
}

void InterWebPreview::SetSwatch(int width, int height, std::vector<uint32_t> pixels) {
    // Refuses a picture with fewer pixels than its size claims and keeps the former swatch,
    // because PickColour relies on width times height entries being present.
    if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height))
        return;
    swatchWidth_ = width;
    swatchHeight_ = height;
    swatch_ = std::move(pixels);
}

void InterWebPreview::Viewport(int (&view)[4]) const {
    // Read from the frame at each call, so the 3D view follows the window after SetPosition.
    view[0] = (frame ? frame->x : 0) + kPreviewViewX;
    view[1] = (frame ? frame->y : 0) + kPreviewViewY;
    view[2] = kPreviewViewW;
    view[3] = kPreviewViewH;
}

bool InterWebPreview::IsShown() const {
    return frame && frame->visible;
}

// Clears the tried item and releases the character when showing as well as when hiding, so
// Open(true) has to come before TryOn; the other way round the item would be lost.
void InterWebPreview::Open(bool show) {
    ShowFrame(frame, show);
    triedItem = 0;
    wingKind = 0;
    takenOff = 0;
    animating = 0;
    drawnLogged_ = false;
    // Shown: a fresh character comes with the item; hidden: the character goes.
    if (WebPreviewModel* m = Model()) {
        m->StopGlow();
        m->Release();
        // Passes on changes only: a second Open(true) does not take the effects again, and a
        // second Open(false) does not return them twice.
        if (show != holding_) {
            m->HoldEffects(show);
            holding_ = show;
        }
    }
    // Draw sends kSideRenderBegin on each drawn frame; the matching end goes out once, here, when
    // the preview is hidden.
    if (!show) {
        animation.clear();
        addOn.clear();
        // The world's colours follow the time of day again.
        SendTerrain(kSideRenderEnd);
    }
}

void InterWebPreview::SetPosition(int nx, int ny) {
    if (frame) {
        frame->x = nx;
        frame->y = ny;
    }
}

void InterWebPreview::SetCaptionText(const std::string& text) {
    captionText = text;
    SetStaticText(captionLabel, false, text.c_str());
}

void InterWebPreview::SetCaption(int id) {
    caption = id;
    SetCaptionText(MainText(id));
}

// An item is tried as a wing or as a costume, never both, and the wing test wins. Anything else
// leaves both fields zero and the character appears in the own look. The fields are set before
// BuildCharacter and AttachAddOn, which read them.
void InterWebPreview::TryOn(uint64_t itemId) {
    triedItem = 0;
    takenOff = 0;
    animating = 0;
    wingKind = PreviewWingKind(itemId);
    if (wingKind == 0) {
        int kind = 0;
        const auto& f = WebPreviewWorld().itemKind;
        if (f && f(itemId, &kind) && kind == kCostumeKind)
            triedItem = itemId;
    }
    zoom = kPreviewZoomNear;
    angle = kPreviewStartAngle;
    styleIndex = -1;
    SetCaption(kPreviewCaption);
    BuildCharacter();
    AttachAddOn();
    LogLine("web preview item %llu wing %d costume %d", static_cast<unsigned long long>(itemId),
            wingKind, triedItem != 0 ? 1 : 0);
}

// Builds the character anew from the current fields and the player's look. Callers follow it with
// AttachAddOn, which sets the wing for the new model. The animation name is chosen even when there
// is no model to play it.
void InterWebPreview::BuildCharacter() {
    const PreviewOwnLook own = Own();
    const char g = PreviewGenderLetter(own.gender);
    const char c = PreviewClassLetter(own.cls);
    animation = PreviewAnimationName(g, c,
                                     wingKind != 0 && !takenOff ? kWingIdleAnimation
                                                                : kIdleAnimation);
    WebPreviewModel* m = Model();
    if (!m)
        return;
    const bool wearing = triedItem != 0 && !takenOff;
    uint8_t look[kPreviewLookSize];
    PreviewLookRecord(own.look, wearing ? triedItem : 0, look);
    PreviewBuild b;
    // Classes 11 and 12 are built on the models of 6 and 7.
    b.cls = own.cls == 11 ? 6 : own.cls == 12 ? 7 : own.cls;
    b.gender = own.gender == 2 ? 2 : 1;
    // Under the special look the own style stays on the model; a style that is a head of its
    // own wears no hair.
    const bool special = own.specialLook == 1;
    b.style = special ? own.style : 0;
    if (own.hair != 0 && !(special && own.style >= kPreviewStyleHead))
        b.hairPart = PreviewHairPart(own.hair, own.headCover);
    // A costume of the costume table is dressed here from its entry; the model dresses the
    // others and the equipment from the look.
    const uint64_t shown = ShownCostume(own);
    PreviewCostumeParts parts;
    const bool entry = shown != 0 && m->CostumeParts(shown, &parts);
    b.look = entry ? nullptr : look;
    // A tried costume was written into the first costume place of the look, so view 1 is forced to
    // show it whatever the player's own display setting is.
    b.costumeView = wearing ? 1 : own.costumeView;
    b.backDecoration = own.backDecoration;
    b.backColour = own.backColour;
    // The model's files load now: the application time starts afresh and stands still
    // meanwhile, so the next frame does not count the load as its own length.
    AppTimer& timer = ApplicationTimer();
    timer.Reset();
    timer.Stop();
    // The result is kept and tested after the timer restarts, so a failed build cannot leave the
    // application time standing.
    const bool built = m->Build(b);
    timer.Start();
    if (!built) {
        LogLine("web preview : no model for class %d gender %d", b.cls, own.gender);
        return;
    }
    if (entry)
        DressCostumeEntry(parts, b.cls, b.hairPart);
    m->SetCostumeEffect(shown);
    UpdateCostumeEffectShown();
    // Starts from the player's own dye again, so a colour picked from the swatch does not survive
    // a rebuild.
    colour = PreviewDyeColour(own.colour);
    m->SetColour(colour);
    m->SetAnimation(animation);
    LogLine("web preview model built : %s", animation.c_str());
}

// The entry's body first; a head of its own (any code but -1) takes the armour's hand and leg
// pieces off; then face and the fifth part, and last the head: the entry's when it has one
// (the class-3 head only on class 3), else the own hair as the model was built with.
void InterWebPreview::DressCostumeEntry(const PreviewCostumeParts& p, int cls, int hairPart) {
    WebPreviewModel* m = Model();
    if (!m)
        return;
    // Piece numbers of zero or less mean that the entry has nothing for that part, and what the
    // model wears there stays.
    if (p.body > 0)
        m->Dress(2, p.body);
    if (p.head != kNoHead)
        for (int part : kCostumeEmptiedParts)
            m->EmptyPart(part);
    if (p.face > 0)
        m->Dress(1, p.face);
    if (p.fifth > 0)
        m->Dress(5, p.fifth);
    if (p.head > 0 && (p.head != kClassThreeHead || cls == kClassWithOwnHead))
        m->Dress(0, p.head);
    else if (hairPart > 0)
        m->Dress(0, hairPart);
}

void InterWebPreview::AttachAddOn() {
    if (wingKind != 0 && !takenOff)
        addOn = WingAddOnName(PreviewClassLetter(Own().cls), wingKind);
    else
        addOn.clear();
    // The empty name is passed on too, so that a wing attached earlier goes when the item is taken
    // off or changed.
    if (WebPreviewModel* m = Model())
        m->SetAddOn(addOn);
}

void InterWebPreview::ToggleAnimation() {
    WebPreviewModel* m = Model();
    // With a wing on trial triedItem is 0, so the animation button acts only on a worn costume.
    if (triedItem == 0 || takenOff || !m || !m->Exists())
        return;
    const PreviewOwnLook own = Own();
    const char g = PreviewGenderLetter(own.gender), c = PreviewClassLetter(own.cls);
    std::string name;
    if (!animating) {
        const int number = m->CostumeAnimation(triedItem);
        if (number <= 0)
            return;  // a costume without an animation has nothing to play
        animating = 1;
        name = PreviewAnimationName(g, c, number);
    } else {
        animating = 0;
        m->StopGlow();
        name = PreviewAnimationName(g, c, kIdleAnimation);
    }
    if (name != animation) {
        animation = name;
        m->SetAnimation(animation);
    }
    // The glow starts after the animation has been set, so both run from the beginning together.
    if (animating)
        RestartGlow();
    LogLine("web preview animation %s", animation.c_str());
}

// The tried costume while worn, else the one the own costume display setting shows.
uint64_t InterWebPreview::ShownCostume(const PreviewOwnLook& own) const {
    if (triedItem != 0 && !takenOff)
        return triedItem;
    if (!own.look)
        return 0;
    // These are the ids as recorded, without the PreviewBaseLook change that the copied look
    // receives.
    if (own.costumeView == 1)
        return GetU64(own.look + kPreviewFirstCostumeAt);
    if (own.costumeView == 2)
        return GetU64(own.look + kPreviewSecondCostumeAt);
    return 0;
}

void InterWebPreview::UpdateCostumeEffectShown() {
    if (WebPreviewModel* m = Model())
        m->ShowCostumeEffect(styleIndex == -1 || !CostumeEffectHidesStyles(ShownCostume(Own())));
}

// The costume's grade-up glow from its start, when the costume table gives it one.
void InterWebPreview::RestartGlow() {
    WebPreviewModel* m = Model();
    if (!m || triedItem == 0)
        return;
    // Zero means the costume has no such effect; an effect that fails to start is logged and the
    // preview carries on.
    if (const int effect = m->CostumeGradeUp(triedItem); effect != 0)
        if (!m->StartGlow(effect))
            LogLine("web preview : no grade-up effect %d", effect);
}

// Walks a ring of positions: -1 is the plain preview look, 0 the own hair, and 1 to size - 1 the
// style table. With size 5, stepping back from -1 gives -2 and wraps to 4, and stepping on from 4
// wraps to -1.
void InterWebPreview::StepStyle(int step) {
    const HairStyleTables& t = HairStyles();
    const int size = t.ActiveSize();
    WebPreviewModel* m = Model();
    if (size <= 0 || !m || !m->Exists())
        return;
    const PreviewOwnLook own = Own();
    int i = styleIndex;
    // Every index once at most: a table of nothing but skipped entries ends on -1.
    for (int tries = 0; tries <= size; ++tries) {
        i += step;
        if (i < -1)
            i = size - 1;
        else if (i > size - 1)
            i = -1;
        if (i == -1)
            break;
        // Position 0 is offered only in hair mode 1; otherwise the walk passes over it in the same
        // direction.
        if (i == 0) {
            if (own.hairMode == 1)
                break;
            continue;
        }
        const HairStyleRecord* e = t.Entry(i);
        // A style equal to the own hair is skipped, as choosing it would show no different hair.
        if (e && e->hairCode != own.hairCode)
            break;
    }
    styleIndex = i;
    if (i == 0) {
        m->Dress(1, own.secondHair);
        m->Dress(0, own.hairCode);
        SetCaption(kPreviewOwnHairCaption);
    } else if (i > 0) {
        const HairStyleRecord* e = t.Entry(i);
        m->Dress(1, own.gender == 2 ? kStyleFaceFemale : kStyleFaceMale);
        m->Dress(0, e ? e->hairCode : 0);
        // The caption now comes from the table entry and not from a message, so no text id
        // applies.
        caption = 0;
        SetCaptionText(e ? e->name : "");
    } else {
        // Back to the own look: a costume shown dresses the head as it does when built.
        if (ShownCostume(own) != 0) {
            BuildCharacter();
            AttachAddOn();
        } else {
            // A player with hair number 0 gets head piece 1; any other goes through the same shift
            // as in BuildCharacter.
            m->Dress(0, own.hair != 0 ? PreviewHairPart(own.hair, own.headCover) : 1);
            if (!own.headCover)
                m->Dress(1, 1);
        }
        SetCaption(kPreviewCaption);
    }
    UpdateCostumeEffectShown();
    LogLine("web preview style %d", styleIndex);
}

void InterWebPreview::PickColour(int cx, int cy) {
    if (!IsShown() || swatch_.empty())
        return;
    // Screen position to frame position, then to swatch position below. The edge tests come before
    // the second subtraction, so sx and sy cannot be negative.
    const int px = cx - frame->x, py = cy - frame->y;
    if (px < kSwatchLeft || px > kSwatchRight || py < kSwatchTop || py > kSwatchBottom)
        return;
    const int sx = px - kSwatchLeft, sy = py - kSwatchTop;
    // The picture may be smaller than the area on the frame; a point beyond it has no pixel to
    // read.
    if (sx >= swatchWidth_ || sy >= swatchHeight_)
        return;
    // The top byte is forced to full, so a pixel stored as 0x00112233 gives the opaque colour
    // 0xFF112233.
    colour = swatch_[size_t(sy) * size_t(swatchWidth_) + size_t(sx)] | 0xFF000000u;
    if (WebPreviewModel* m = Model())
        m->SetColour(colour);
}

void InterWebPreview::Draw() {
    WebPreviewModel* m = Model();
    if (!IsShown() || !m || !m->Exists())
        return;
    // The terrain takes the world's colours at the start of the day for the side render; the
    // time of day itself is left as it was.
    TimeOfDayState& day = TimeOfDay();
    const TimeOfDayState kept = day;
    day.fromPhase = kPreviewDayFrom;
    day.toPhase = kPreviewDayTo;
    day.blend = kPreviewDayBlend;
    SendTerrain(kSideRenderBegin);
    // Restored straight after the message, so the game's clock never keeps the preview's phase.
    day = kept;
    int view[4];
    Viewport(view);
    // The model is lit by the preview's own light (the drawing reads the direction towards
    // the light); the world's comes back for the world.
    float* light = WorldLightDirection();
    // Copied by value because light points at the shared world direction, which is overwritten
    // next and put back after the draw.
    float keptLight[3] = {light[0], light[1], light[2]};
    const platform::gfx::D3DXVECTOR3 travel = PreviewLightTravel();
    // Undoes the sign change of PreviewLightTravel: the shared vector points towards the light.
    light[0] = -travel.x;
    light[1] = -travel.y;
    light[2] = -travel.z;
    m->Draw(view, PreviewCameraFor(angle, zoom));
    std::copy(keptLight, keptLight + 3, light);
    if (!drawnLogged_) {
        drawnLogged_ = true;
        LogLine("web preview drawn at %d, %d (%d x %d)", view[0], view[1], view[2], view[3]);
    }
}

// Keeps the angle between 0 and 360, so 350 plus 20 becomes 10. One correction is enough only
// while a step is smaller than a full turn.
void InterWebPreview::Turn(float step) {
    angle += step;
    if (angle > 360.0f)
        angle -= 360.0f;
    else if (angle < 0.0f)
        angle += 360.0f;
}

void InterWebPreview::Zoom(float step) {
    // zoom is the eye's distance, so kPreviewZoomNear is the lower limit and negative steps
    // enlarge the character.
    zoom = std::clamp(zoom + step, kPreviewZoomNear, kPreviewZoomFar);
}

void InterWebPreview::OnWheel(int delta) {
    // The low 16 bits are read as a signed number: 0xFF88 is -120, which the minus turns into a
    // positive step, away from the character.
    if (IsShown())
        Zoom(-static_cast<float>(static_cast<int16_t>(delta)) / kPreviewWheelDivisor);
}

intptr_t InterWebPreview::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kDrawContent) {
        if (param == UiDrawPass::kMain)
            Draw();
        return 1;
    }
    if (kind == UiMessageKind::kUpdate) {
        // Each loop of the costume's animation plays its glow again.
        WebPreviewModel* m = Model();
        // TakeLoopEnded stands before animating, so it is called in the idle state too; swapping
        // them would leave it uncalled there.
        if (IsShown() && m && m->Exists() && m->TakeLoopEnded() && animating)
            RestartGlow();
        return 1;
    }
    if (kind == UiMessageKind::kHeld) {
        // The message carries no position check; PickColour ignores points outside the swatch.
        PickColour(UiShell().MouseX(), UiShell().MouseY());
        return 1;
    }
    if (kind == UiMessageKind::kHeldPress) {
        switch (param) {
            case PreviewButton::kTurnLeft: Turn(kPreviewTurnStep); break;
            case PreviewButton::kTurnRight: Turn(-kPreviewTurnStep); break;
            case PreviewButton::kLarger: Zoom(-kPreviewZoomStep); break;
            case PreviewButton::kSmaller: Zoom(kPreviewZoomStep); break;
            default: break;
        }
        return 1;
    }
    if (kind != UiMessageKind::kClick)
        return 1;
    switch (param) {
        case PreviewButton::kClose:
            // Closing goes through the web window when there is one, so that it handles the
            // closing itself; with another owner or none the panel just hides.
            if (auto* web = dynamic_cast<InterWeb*>(owner))
                web->ShowPreview(false, 0);
            else
                Open(false);
            break;
        case PreviewButton::kPutOn:
        case PreviewButton::kTakeOff: {
            const uint8_t off = param == PreviewButton::kTakeOff ? 1 : 0;
            // Pressing the button for the present state does nothing, which spares a full model
            // load.
            if (off == takenOff)
                break;
            takenOff = off;
            // The rebuilt character wears its normal hair, so the style position and the caption
            // go back with it.
            styleIndex = -1;
            SetCaption(kPreviewCaption);
            BuildCharacter();
            AttachAddOn();
            if (WebPreviewModel* m = Model())
                m->StopGlow();
            // BuildCharacter has already chosen an idle animation, so the flag must say that the
            // costume's own one is not playing.
            animating = 0;
            break;
        }
        case PreviewButton::kAnimation:
            ToggleAnimation();
            break;
        case PreviewButton::kCentre:
            angle = kPreviewStartAngle;
            zoom = kPreviewZoomNear;
            // Called only while animating, so the toggle can only stop the animation here.
            if (animating)
                ToggleAnimation();
            break;
        case PreviewButton::kPrevStyle:
            StepStyle(-1);
            break;
        case PreviewButton::kNextStyle:
            StepStyle(1);
            break;
        default:
            break;
    }
    return 1;
}

CLIENT_LINK_TABLE(WebPreviewLinks, WebPreviewWorld(), ownGender, ownClass, itemKind, ownLook,
                  model, terrainMessage);
