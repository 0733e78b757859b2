#include "windows/trade/web/InterWebPreview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "framework/Log.h"
#include "model/BinContainer.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/trade/web/InterWeb.h"

namespace {

constexpr const char* kFolder = "..\\datas\\interface\\DATA\\";
constexpr const char* kFrameImage = "..\\datas\\interface\\DATA\\web_shop_preview_1024.bmp";
constexpr int kKeyCodes[] = {120, 6, 7};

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

constexpr uint64_t kWingBase = 1008000000;

void SetShown(InterWindow* f, bool show) {
    if (!f)
        return;
    f->visible = show ? 1 : 0;
    if (WindowManager* wm = TheWindowManager()) {
        if (show)
            wm->ShowWindow(f, true);
        else
            wm->HideWindow(f);
    }
}

}  // namespace

WebPreviewLinks& WebPreviewWorld() {
    static WebPreviewLinks l;
    return l;
}

int PreviewWingKind(uint64_t id) {
    if (id < kWingBase + 240 || id > kWingBase + 334)
        return 0;
    const int n = static_cast<int>(id - kWingBase);
    if ((n >= 240 && n <= 242) || n == 244 || n == 247 || n == 331)
        return 1;
    if (n == 250 || n == 251 || n == 332)
        return 2;
    if ((n >= 304 && n <= 307) || n == 333 || n == 334)
        return 3;
    if (n == 325 || n == 326)
        return 4;
    return 0;
}

uint64_t PreviewBaseLook(uint64_t id) {
    if (id > 2000000001ull)
        return (id % 100000000ull) / 10000000ull == 2 ? id - 20000000ull : id;
    return (id % 100000ull) / 10000ull == 2 ? id - 20000ull : id;
}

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

std::string SportsUniformTexture(uint64_t c, char genderLetter) {
    const bool men = c >= 16900061 && c <= 16900083;
    const bool women = c >= 26900052 && c <= 26900074;
    if (!men && !women)
        return {};
    char digits[24];
    std::snprintf(digits, sizeof digits, "%010llu", static_cast<unsigned long long>(c));
    const int t = static_cast<int>(c % 1000);
    const int n = digits[2] == '1' ? t - 61 : t - 52;
    const bool keeper = (c >= 16900061 && c <= 16900063) || (c >= 26900052 && c <= 26900054);
    char name[48];
    if (keeper)
        std::snprintf(name, sizeof name, "Soccergk%c%04d.d2s", genderLetter, n + 1);
    else
        std::snprintf(name, sizeof name, "Soccer%c%04d.d2s", genderLetter, n - 2);
    return name;
}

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

char PreviewGenderLetter(int gender) {
    return BodyKindLetter(gender == 2 ? 2 : 1);
}

char PreviewClassLetter(int cls) {
    if (cls == 11)
        cls = 6;
    else if (cls == 12)
        cls = 7;
    return ClassLetter(cls);
}

PreviewCamera PreviewCameraFor(float angleDegrees, float zoom) {
    const double a = angleDegrees * std::numbers::pi / 180.0;
    PreviewCamera c{};
    c.eye[0] = static_cast<float>(std::cos(a) * zoom);
    c.eye[1] = kPreviewEyeHeight;
    c.eye[2] = static_cast<float>(std::sin(a) * zoom);
    c.target[1] = kPreviewTargetHeight;
    c.up[1] = 1.0f;
    c.fieldOfView = static_cast<float>(std::numbers::pi / 4);
    c.aspect = static_cast<float>(kPreviewViewW) / static_cast<float>(kPreviewViewH);
    c.nearPlane = kPreviewNearPlane;
    c.farPlane = kPreviewFarPlane;
    return c;
}

InterWebPreview::InterWebPreview(OBJECT* webWindow, int x0, int y0) {
    owner = webWindow;
    classId = ObjectClassId::kInterface;
    SetLayer(22);
    frame = new InterWindow(x0, y0, kFrameImage, this, false);
    AddFrameKeyHandler(UiInputCode::kMouseLeft, frame);
    frame->ShowCloseButton(false);
    frame->visible = 0;
    for (const ButtonRow& r : kButtons) {
        const std::string path = std::string(kFolder) + r.image;
        buttons[r.id] = CreateImageButton(this, frame, static_cast<float>(r.x),
                                          static_cast<float>(r.y), path.c_str(), r.id, 0, 0);
        for (int code : kKeyCodes)
            UiShell().AddKeyHandler(code, buttons[r.id]);
    }
}

InterWebPreview::~InterWebPreview() {
    if (WindowManager* wm = TheWindowManager())
        if (frame)
            wm->HideWindow(frame);
    DeleteOwnedObjects();
}

bool InterWebPreview::IsShown() const {
    return frame && frame->visible;
}

void InterWebPreview::Open(bool show) {
    SetShown(frame, show);
    triedItem = 0;
    wingKind = 0;
    takenOff = 0;
    animating = 0;
    if (!show) {
        animation.clear();
        addOn.clear();
    }
}

void InterWebPreview::SetPosition(int nx, int ny) {
    if (frame) {
        frame->x = nx;
        frame->y = ny;
    }
}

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
    caption = kPreviewCaption;
    BuildCharacter();
    AttachAddOn();
    LogLine("web preview item %llu wing %d costume %d", static_cast<unsigned long long>(itemId),
            wingKind, triedItem != 0 ? 1 : 0);
}

void InterWebPreview::BuildCharacter() {
    const auto& l = WebPreviewWorld();
    const char g = PreviewGenderLetter(l.ownGender ? l.ownGender() : 1);
    const char c = PreviewClassLetter(l.ownClass ? l.ownClass() : 0);
    animation = PreviewAnimationName(g, c, wingKind != 0 && !takenOff ? 122 : 101);
}

void InterWebPreview::AttachAddOn() {
    const auto& l = WebPreviewWorld();
    if (wingKind != 0 && !takenOff)
        addOn = WingAddOnName(PreviewClassLetter(l.ownClass ? l.ownClass() : 0), wingKind);
    else
        addOn.clear();
}

void InterWebPreview::Turn(float step) {
    angle += step;
    if (angle > 360.0f)
        angle -= 360.0f;
    else if (angle < 0.0f)
        angle += 360.0f;
}

void InterWebPreview::Zoom(float step) {
    zoom = std::clamp(zoom + step, kPreviewZoomNear, kPreviewZoomFar);
}

void InterWebPreview::OnWheel(int delta) {
    if (IsShown())
        Zoom(-static_cast<float>(static_cast<int16_t>(delta)) / kPreviewWheelDivisor);
}

intptr_t InterWebPreview::OnMessage(int kind, intptr_t param, intptr_t) {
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
            if (auto* web = dynamic_cast<InterWeb*>(owner))
                web->ShowPreview(false, 0);
            else
                Open(false);
            break;
        case PreviewButton::kPutOn:
        case PreviewButton::kTakeOff: {
            const uint8_t off = param == PreviewButton::kTakeOff ? 1 : 0;
            if (off == takenOff)
                break;
            takenOff = off;
            styleIndex = -1;
            caption = kPreviewCaption;
            BuildCharacter();
            AttachAddOn();
            animating = 0;
            break;
        }
        case PreviewButton::kCentre:
            angle = kPreviewStartAngle;
            zoom = kPreviewZoomNear;
            animating = 0;
            BuildCharacter();
            break;
        default:
            break;
    }
    return 1;
}
