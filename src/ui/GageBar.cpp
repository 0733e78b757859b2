/*
 * Keeps a percentage and paints it as a partly filled rectangle, with an optional label and a
 * hover tip. SetValue turns an amount into a percentage and hands it to SetPercent, which clamps
 * it and stores it for both the fill and the tip. A main-pass draw message runs Draw, which
 * publishes the screen position the label is linked to, then paints the fill, the label and the
 * tip. The raw amount is kept as well, since a negative one marks debt on the alternate experience
 * bar.
 */
#include "ui/GageBar.h"

#include <cstdio>
#include <cstring>

#include "core/EngineContext.h"
#include "core/Texture.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "ui/ButtonClass.h"
#include "ui/ControlPlacement.h"
#include "ui/InterfaceLinks.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"

GageBar::GageBar(int nx, int ny, int w, int h, bool hasLabel, const char* imagePath,
                 OBJECT* newOwner, bool isVertical)
    : vertical(isVertical), withLabel(hasLabel) {
    PlaceControl(*this, ObjectClassId::kGageBar, kInterBaseLayer, newOwner, nx, ny, w, h);
    visible = 1;
    if (imagePath)
        image = UiShell().LoadInterfaceTexture(imagePath, true);
    if (withLabel) {
        // The label stands on the gauge's screen position (kept in labelOrigin at each draw).
        label = new TextBox(0, 0, 1, w, h, this);
        label->LinkParent(&labelOriginX_, &labelOriginY_);
    }
}

GageBar* GageBar::GageBarPlain(int nx, int ny, int w, int h, bool hasLabel, OBJECT* o,
                               bool isVertical) {
    return new GageBar(nx, ny, w, h, hasLabel, nullptr, o, isVertical);
}

GageBar::~GageBar() {
    // The label was created with this gauge as its owner, so the sweep over the object table
    // deletes it. Only the pointer is dropped here; deleting the label by hand too would free it
    // twice.
    label = nullptr;
    DeleteOwnedObjects();
}

// The upper limit is 99.99, so a full gauge reads "99.99%" in its tip, and a plain bar 200 pixels
// wide fills 199 of them.
void GageBar::SetPercent(float p) {
    if (p >= kGageMaxPercent)
        p = kGageMaxPercent;
    if (p < 0)
        p = 0;
    fillPercent = shownPercent = p;
}

// With 250 of 1000 the gauge stands at 25. With -50 of 1000 the percentage is clamped to 0 but
// value stays -50, which is what the debt test reads.
void GageBar::SetValue(int64_t v, int64_t maximum) {
    if (maximum == 0)
        return;
    value = static_cast<int32_t>(v);
    SetPercent(static_cast<float>(v) / static_cast<float>(maximum) * 100.0f);
}

void GageBar::SetImage(const char* path) {
    if (path)
        image = UiShell().LoadInterfaceTexture(path, true);
}

void GageBar::SetName(const char* text) {
    std::snprintf(gageName, sizeof gageName, "%s", text ? text : "");
}

void GageBar::SetPos(int nx, int ny) {
    if (nx)
        x = nx;
    if (ny)
        y = ny;
}

void GageBar::SetRect(int nx, int ny, int w, int h) {
    SetPos(nx, ny);
    if (w)
        width = w;
    if (h)
        height = h;
}

void GageBar::Relayout(int nx, int ny, int w, int h, const char* imagePath) {
    SetControlArea(*this, nx, ny, w, h);
    if (label)
        label->SetRect(0, 0, w, h);
    // Only a gauge that already has an image takes the new path; a plain one ignores it. A null
    // path leaves the gauge without a picture, so DrawFill falls back to the plain colour.
    if (image) {
        // The gauge gives up its own reference; the pool keeps a picture others still hold.
        const int left = image->Release();
        if (left != 0)
            rozu::ReportNonZeroRelease(static_cast<uint32_t>(left));
        image = imagePath ? UiShell().LoadInterfaceTexture(imagePath, true) : nullptr;
    }
}

bool GageBar::IsAlternateBarShowingDebt() const {
    GageBar* alt = InterfaceManagerLinks().AlternateExperienceBar();
    return value < 0 && alt == this && alt->visible;
}

void GageBar::TipText(char* out, int size) const {
    if (!out || size <= 0)
        return;
    out[0] = '\0';
    const double shown = shownPercent;
    // Debt is tested before the names, so the debt text replaces the usual "exp_asc" caption while
    // it applies.
    if (IsAlternateBarShowingDebt()) {
        // A data text as the format: applied only when its conversions take (value, percent).
        const TraceArg args[] = {TraceArg(value), TraceArg(shown)};
        FormatTraceText(MainTextTable().GetText(kAltExpDebtText), args, 2, out,
                        static_cast<size_t>(size));
    } else if (std::strcmp(gageName, "exp") == 0) {
        std::snprintf(out, static_cast<size_t>(size), "%s : %.2f%%",
                      MainTextTable().GetText(kExpCaptionText), shown);
    } else if (std::strcmp(gageName, "exp_asc") == 0) {
        std::snprintf(out, static_cast<size_t>(size), "%s : %.2f%%",
                      MainTextTable().GetText(kAltExpCaptionText), shown);
    } else {
        std::snprintf(out, static_cast<size_t>(size), "%.2f%%", shown);
    }
}

void GageBar::DrawFill(int sx, int sy) {
    const float p = fillPercent >= 100.0f ? 100.0f : fillPercent;
    const int w = width, h = height;
    if (image) {
        platform::gfx::IDirect3DTexture9* t = DrawableTexture(image);
        const int tw = static_cast<int>(image->Info().width);
        const int th = static_cast<int>(image->Info().height);
        if (!t || tw <= 0 || th <= 0 || w <= 0 || h <= 0)
            return;
        // The part to show is cut in texture pixels and then scaled to the control. A 200 pixel
        // wide image in a 100 pixel wide gauge at 50% gives 100 source columns, drawn at scale 0.5
        // as 50 pixels.
        const float scaleX = static_cast<float>(w) / static_cast<float>(tw);
        const float scaleY = static_cast<float>(h) / static_cast<float>(th);
        if (vertical) {
            // A vertical gauge grows from the bottom. With a height of 100, an image 50 high and
            // 25%, shownH is 25 and top is 37, so the lower image rows are drawn starting 75
            // pixels down.
            const int shownH = static_cast<int>(static_cast<float>(h) * p / 100.0f);
            const int top = static_cast<int>(static_cast<float>(th) * (100.0f - p) / 100.0f);
            if (shownH > 0)
                UiDraw().Sprite(t, sx, sy + h - shownH, 0, top, tw, th, scaleX, scaleY,
                                GreyColor(255));
        } else {
            const int right = static_cast<int>(static_cast<float>(tw) * p / 100.0f);
            if (right > 0)
                UiDraw().Sprite(t, sx, sy, 0, 0, right, th, scaleX, scaleY, GreyColor(255));
        }
        return;
    }
    // A plain bar fills from the left whichever way it stands.
    const int shownW = static_cast<int>(static_cast<float>(w) * p / 100.0f);
    if (shownW > 0)
        DrawColorRect(sx, sy, sx + shownW, sy + h, fillColor);
}

void GageBar::DrawTip(int sx, int sy) {
    char tip[kGageTipSize] = {};
    TipText(tip, sizeof tip);
    const int len = static_cast<int>(std::strlen(tip));
    const int mx = UiShell().MouseX();
    // Eight pixels are reserved per character, so "25.00%" gets a 48 pixel box. The box ends at
    // the mouse, or starts just inside the gauge if it would stick out to the left.
    const int boxW = 8 * len;
    int left = mx - boxW, right = mx;
    if (left < sx) {
        left = sx + 2;
        right = left + boxW;
    }
    int top = sy - 12, bottom = sy;
    InterfaceManagerLink& manager = InterfaceManagerLinks();
    GageBar* alt = manager.AlternateExperienceBar();
    if (manager.ExperienceBar() == this && manager.PlayerGrade() >= 6 && alt && alt->visible) {
        top -= 8;
        bottom -= 8;
    }
    DrawColorRect(left - 2, top - 2, right + 2, bottom, 0xB4000000u);
    constexpr uint32_t kBorder = 0x82FFFFFFu;
    DrawColorRect(left - 1, top - 1, right + 1, top, kBorder);
    DrawColorRect(left - 1, bottom - 2, right + 1, bottom - 1, kBorder);
    DrawColorRect(left - 1, top - 1, left, bottom - 1, kBorder);
    DrawColorRect(right, top - 1, right + 1, bottom - 1, kBorder);
    DrawUiText(tip, len, left, top, right, bottom, UiTextFormat::kCenter,
               IsAlternateBarShowingDebt() ? 0xFAFF0000u : 0xFAFFFFFFu);
}

void GageBar::Draw() {
    const int sx = ScreenX(), sy = ScreenY();
    // This has to come before the label is drawn, because the label reads its origin through
    // pointers to these two fields.
    labelOriginX_ = sx;
    labelOriginY_ = sy;
    BeginInterfaceImages();
    if (fillPercent >= 100.0f)
        fillPercent = 100.0f;
    DrawFill(sx, sy);
    if (label)
        label->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    if (valueTip && CursorInRect(sx, sy, width, height))
        DrawTip(sx, sy);
    EndInterfaceImages();
}

intptr_t GageBar::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain)
        Draw();
    return 1;
}
