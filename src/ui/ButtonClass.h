#pragma once
// The push button of every window: up to four images (base, over, down, disabled), a tooltip of
// up to four lines and a small boxed label. It tells its owner about clicks (1012) and about a
// press that is held (1026).
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
namespace rozu {
class cTexture;
}

constexpr int kToolTipLines = 4;
constexpr int kToolTipLineSize = 64;
constexpr int kBadgeTextSize = 10;
constexpr int kToolTipCharWidth = 8;
constexpr int kToolTipLineHeight = 13;
constexpr int kToolTipTopMin = 9;
extern const char* const kNoImagePath;  // "X": a button without images

// The tooltip lines shared by the buttons and icons.
struct ButtonToolTip {
    char lines[kToolTipLines][kToolTipLineSize] = {};
    uint32_t color = 0xFFFFFFFFu;

    void Clear();
    void SetLine(const char* text, int n);
    void SetBlock(const char* block);  // 4 x 64 bytes, or null
    // Lines cut at each '^'; with all false line 0 is kept and the segments fill lines 1 to 3.
    void Split(const char* text, bool all);
    // Hands the leading non-empty lines to the tooltip renderer above the control at (sx, sy).
    void Show(int sx, int sy, int width, bool clampTop) const;
};

struct ButtonBadge {
    char text[kBadgeTextSize] = {};
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint32_t textColor = 0, fillColor = 0, borderColor = 0;
    uint32_t shown = 0;

    void Set(const char* label, int bx, int by, int w, int h);
    void Draw() const;
};

class ButtonClass : public INTERBASE {
public:
    // Over and down image from the path, unless it is null or exactly "X".
    ButtonClass(int x1, int y1, int x2, int y2, OBJECT* owner, int id, const char* path);
    static ButtonClass* ButtonClassPlain(int x1, int y1, int x2, int y2, OBJECT* owner, int id);
    static ButtonClass* ButtonClassTexture(int x1, int y1, int x2, int y2, OBJECT* owner, int id,
                                           rozu::cTexture* texture);
    static ButtonClass* ButtonClassTwoImages(int x1, int y1, int x2, int y2, OBJECT* owner, int id,
                                             const char* over, const char* down);
    static ButtonClass* ButtonClassThreeImages(int x1, int y1, int x2, int y2, OBJECT* owner,
                                               int id, const char* base, const char* over,
                                               const char* down);
    ~ButtonClass() override = default;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SetBaseImage(const char* path);
    void SetOverImage(const char* path);
    void SetDownImage(const char* path);
    void SetImage(const char* path);
    void SetDisableImage(const char* path);
    void SetNoOverImage(bool none);
    void SwapBaseAndDownImage();
    void SetDisable(bool disable);
    bool IsDisabled() const { return disabled != 0; }
    bool ToggleCheck();
    void SetCheck(bool check);
    void SetToolTip(const char* block) { toolTip.SetBlock(block); }
    void SetToolTipLine(const char* textIn, int n) { toolTip.SetLine(textIn, n); }
    void SplitToolTip(const char* textIn, bool all) { toolTip.Split(textIn, all); }
    void SetToolTipColor(uint32_t argb) { toolTip.color = argb; }
    void SetBadge(const char* label, int bx, int by, int w, int h) {
        badge.Set(label, bx, by, w, h);
    }
    void SetBadgeRect(int bx, int by, int w, int h);
    void SetRect(int x1, int y1, int x2, int y2);
    void SetX(int nx) { x = nx; }
    void SetY(int ny) { y = ny; }
    void SetPage(int p) { page = p; }
    void SetHideBaseOnHover(bool on) { hideBaseOnHover = on; }
    void SetShow(bool on) { shown = on; }
    bool IsShown() const { return shown; }

    bool pressed = false;
    bool highlighted = false;
    bool checked = false;
    bool shown = true;
    uint32_t live = 1;
    InterWindow* frame = nullptr;
    rozu::cTexture* baseImage = nullptr;
    rozu::cTexture* overImage = nullptr;
    rozu::cTexture* downImage = nullptr;
    rozu::cTexture* disabledImage = nullptr;
    uint32_t disabled = 0;
    int32_t id = 0;
    ButtonToolTip toolTip;
    ButtonBadge badge;
    int32_t page = -1;
    bool hideBaseOnHover = false;

private:
    ButtonClass(int x1, int y1, int x2, int y2, OBJECT* owner, int id);
    bool InputIgnored(int kind) const;
    bool MouseInside() const;
    void Draw();
};

// Sets the device state for alpha-blended interface images and back.
void BeginInterfaceImages();
void EndInterfaceImages();
