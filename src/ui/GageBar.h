#pragma once
// The progress bar of the client: it fills a part of its rectangle proportional to a percentage
// (held below 100 at 99.99), by cutting an image or with a plain colour, and shows the
// percentage in a small boxed tip while the mouse is over it; the main bar's two experience bars
// ("exp", "exp_asc") caption theirs.
#include <cstdint>

#include "ui/INTERBASE.h"

class TextBox;
namespace rozu {
class cTexture;
}

constexpr int kGageNameSize = 16;
constexpr float kGageMaxPercent = 99.99f;
constexpr uint32_t kGageFillColor = 0xC8FFFFFFu;
constexpr uint32_t kExpCaptionText = 1820;
constexpr uint32_t kAltExpCaptionText = 3927;
constexpr uint32_t kAltExpDebtText = 3306;
constexpr int kGageTipSize = 64;

class GageBar : public INTERBASE {
public:
    GageBar(int x, int y, int width, int height, bool withLabel, const char* imagePath,
            OBJECT* owner, bool vertical);
    static GageBar* GageBarPlain(int x, int y, int width, int height, bool withLabel,
                                 OBJECT* owner, bool vertical);
    ~GageBar() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Draw();

    void SetPercent(float p);
    void SetPercentInt(int p) { SetPercent(static_cast<float>(p)); }
    // A maximum of 0 changes nothing.
    void SetValue(int64_t value, int64_t maximum);
    void SetImage(const char* path);
    void SetName(const char* text);
    // A zero argument leaves that value.
    void SetPos(int nx, int ny);
    void SetRect(int nx, int ny, int w, int h);
    void SetColor(uint32_t argb) { fillColor = argb; }
    void SetVertical(bool on) { vertical = on; }
    void Relayout(int nx, int ny, int w, int h, const char* imagePath);
    // The tip's text for the current state (what the hover tip shows).
    void TipText(char* out, int size) const;
    TextBox* Label() const { return label; }

    char gageName[kGageNameSize] = {};
    bool vertical = false;
    bool valueTip = false;
    float shownPercent = 0;
    rozu::cTexture* image = nullptr;
    float fillPercent = 0;
    uint32_t fillColor = kGageFillColor;
    bool withLabel = false;
    TextBox* label = nullptr;
    int32_t value = 0;

private:
    void DrawFill(int sx, int sy);
    void DrawTip(int sx, int sy);
    bool IsAlternateBarShowingDebt() const;

    // The gauge's screen position, which its label stands on.
    int32_t labelOriginX_ = 0, labelOriginY_ = 0;
};
