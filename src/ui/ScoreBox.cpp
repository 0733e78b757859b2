/*
 * Turns a number into a row of digit textures and animates the change from an old number to a new
 * one. The constructor loads the digit textures into a table shared by every box, and SetCounter
 * stores the target and stamps the start tick. Draw messages then go to DrawStatic or DrawAnimated
 * by mode, and both take their digits from DigitAt and their screen limits from Place. An update
 * message ends the animation by copying targetValue into shownValue and going back to the static
 * mode.
 */
#include "ui/ScoreBox.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/base/Clock.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"

// The index is the digit itself: the constructor fills g_digits in this order and the draws index
// it with the result of DigitAt.
const char* const kScoreDigitPictures[10] = {
    "..\\datas\\interface\\DATA\\count_0.bmp", "..\\datas\\interface\\DATA\\count_1.bmp",
    "..\\datas\\interface\\DATA\\count_2.bmp", "..\\datas\\interface\\DATA\\count_3.bmp",
    "..\\datas\\interface\\DATA\\count_4.bmp", "..\\datas\\interface\\DATA\\count_5.bmp",
    "..\\datas\\interface\\DATA\\count_6.bmp", "..\\datas\\interface\\DATA\\count_7.bmp",
    "..\\datas\\interface\\DATA\\count_8.bmp", "..\\datas\\interface\\DATA\\count_9.bmp",
};

namespace {

// The pool owns the textures; the table only points at them.
rozu::cTexture* g_digits[10] = {};
// Shared by all boxes and kept in 0..9 by the modulo in DrawAnimated.
int g_rollingCounter = 0;
int g_rollingBase = 0;

// Stops growing at 10^9, the largest power of ten an int holds, so a larger k also returns
// 1000000000 instead of overflowing.
int Power10(int k) {
    int p = 1;
    for (int i = 0; i < k && p <= 1000000000 / 10; ++i)
        p *= 10;
    return p;
}

// 10^k exceeds every int once k reaches 10.
bool PowerAbove(int k, int value) {
    // The test on k must come first: Power10(10) still gives 10^9, which would wrongly count as
    // not above a value of 2000000000.
    return k >= 10 || Power10(k) > value;
}

// Replaces the alpha byte and keeps the colour: 0xFFFFFFFF with 200 gives 0xC8FFFFFF.
uint32_t WithAlpha(uint32_t argb, int a) {
    return (argb & 0x00FFFFFFu) | (static_cast<uint32_t>(a & 0xFF) << 24);
}

// Ties the window states to a scope, so they are switched off again on every way out of a draw
// method.
class ScopedWindowStates {
public:
    ScopedWindowStates() { UiDraw().WindowStates(true); }
    ~ScopedWindowStates() { UiDraw().WindowStates(false); }
};

}  // namespace

// Null for a number outside 0..9, and also until the first box has filled the table.
rozu::cTexture* ScoreDigitTexture(int digit) {
    return digit >= 0 && digit < 10 ? g_digits[digit] : nullptr;
}
int& ScoreRollingCounter() {
    return g_rollingCounter;
}
int& ScoreRollingBase() {
    return g_rollingBase;
}

ScoreBox::ScoreBox(int nx, int ny, int align, int count, INTERBASE* holder, OBJECT* newOwner,
                   int newGap) {
    classId = ObjectClassId::kScoreBox;
    layer = kInterBaseLayer;
    owner = newOwner;
    anchor = holder;
    x = nx;
    y = ny;
    alignment = align;
    // Held to 1..16 because DrawAnimated collects the digits in an array of kScoreBoxMaxDigits; 0
    // becomes 1 and 20 becomes 16.
    digitCount = count < 1 ? 1 : (count > kScoreBoxMaxDigits ? kScoreBoxMaxDigits : count);
    gap = newGap;
    // The size of picture 0 stands for all ten, so the pictures must share one size.
    if (!UiShell().ImageFileSize(kScoreDigitPictures[0], &digitWidth, &digitHeight))
        digitWidth = digitHeight = 0;
    // Every new box refreshes the shared table from the pool (a reset device may have dropped
    // the old entries); the pool hands back the same pooled textures by name.
    if (g_digits[0])
        std::memset(g_digits, 0, sizeof g_digits);
    for (int i = 0; i < 10; ++i)
        g_digits[i] = UiShell().LoadInterfaceTexture(kScoreDigitPictures[i], true);
    if (anchor) {
        LinkParent(&anchor->x, &anchor->y);
        // The cast gives null for an anchor that is not an InterWindow; such a box joins no
        // control list here.
        if (auto* frame = dynamic_cast<InterWindow*>(anchor))
            frame->AddControl(this);
    }
}

ScoreBox::~ScoreBox() {
    DeleteOwnedObjects();
}

// A null path leaves that side's label as it was.
void ScoreBox::SetLabelImages(const char* leftPath, const char* rightPath) {
    if (leftPath) {
        if (!UiShell().ImageFileSize(leftPath, &leftW, &leftH))
            leftW = leftH = 0;
        leftX = x - leftW - 20;
        leftY = y;
        leftLabel = UiShell().LoadInterfaceTexture(leftPath, true);
    }
    if (rightPath) {
        if (!UiShell().ImageFileSize(rightPath, &rightW, &rightH))
            rightW = rightH = 0;
        // Taken from the digit count at this moment; SetCounter does not recompute it, so set the
        // number of digits first.
        rightX = digitCount * digitWidth + x;
        rightY = y;
        rightLabel = UiShell().LoadInterfaceTexture(rightPath, true);
    }
}

void ScoreBox::SetCounter(int newMode, int value, float newScale, uint32_t argb, bool fixed,
                          int count) {
    // A mode outside 0..6 falls back to the static one.
    mode = newMode < 0 || newMode > ScoreBoxMode::kImmediate ? ScoreBoxMode::kStatic : newMode;
    targetValue = value < 0 ? 0 : value;
    scale = newScale;
    color = argb;
    if (fixed) {
        digitCount = count < 1 ? 1 : (count > kScoreBoxMaxDigits ? kScoreBoxMaxDigits : count);
    } else {
        // The target is not negative here, so the longest text is 2147483647: ten characters and
        // the terminator fit.
        char textValue[16];
        std::snprintf(textValue, sizeof textValue, "%d", targetValue);
        digitCount = static_cast<int>(std::strlen(textValue));
    }
    if (mode == ScoreBoxMode::kStatic) {
        startTick = 0;
        shownValue = targetValue;
    } else {
        // shownValue keeps the old number on purpose: the rolling modes spin from it until
        // OnMessage copies the target over.
        startTick = platform::base::GetTickCount();
    }
}

// For 4071 in 5 places the digits are 0, 4, 0, 7, 1. With too few places the leading digits drop
// out: 2 places give 7, 1.
int ScoreBox::DigitAt(int value, int places, int i) {
    // Place i counted from the most significant; the units are place places - 1.
    const int k = places - 1 - i;
    // Power10 stays at 10^9 from here on and would repeat the tenth digit, so places beyond the
    // tenth give 0.
    if (k >= 10)
        return 0;
    return (value / Power10(k)) % 10;
}

// The size includes the terminator. 42 in 4 places gives "0042"; a buffer of 3 keeps the leading
// "00".
void ScoreBox::Format(char* out, int size) const {
    if (size <= 0)
        return;
    int n = 0;
    for (int i = 0; i < digitCount && n < size - 1; ++i)
        out[n++] = static_cast<char>('0' + DigitAt(targetValue, digitCount, i));
    out[n] = '\0';
}

// With 3 digits 20 wide and x0 at 100, centring gives 70 and ending at the place gives 40.
int ScoreBox::AlignedX(int x0) const {
    if (alignment == 1)
        return x0 - digitCount * digitWidth / 2;
    if (alignment == 2)
        return x0 - digitCount * digitWidth;
    return x0;
}

// The right and bottom limits are applied last, so they win when the row is larger than the
// screen. On a width of 800, four digits 20 wide at 760 move to 720.
void ScoreBox::Place(int* px, int* py) const {
    if (gap > 0)
        *px -= gap;
    const int w = UiShell().ScreenWidth(), h = UiShell().ScreenHeight();
    if (*px < 0)
        *px = 0;
    if (*px + digitCount * digitWidth > w)
        *px = w - digitCount * digitWidth;
    if (*py < 0)
        *py = 0;
    if (*py + digitHeight > h)
        *py = h - digitHeight;
}

void ScoreBox::DrawStatic() {
    ScopedWindowStates states;
    int px = AlignedX(anchor->ScreenX() + x), py = anchor->ScreenY() + y;
    Place(&px, &py);
    if (leftLabel)
        DrawTexture(px + leftX, py + leftY, 0, 0, leftLabel, 255);
    if (rightLabel)
        DrawTexture(px + rightX, py + rightY, 0, 0, rightLabel, 255);
    // Full alpha replaces the one in the colour given to SetCounter.
    const uint32_t argb = WithAlpha(color, 255);
    for (int i = 0; i < digitCount; ++i)
        DrawTextureQuadRegion(px + i * (digitWidth + gap), py, digitWidth, digitHeight,
                              g_digits[DigitAt(shownValue, digitCount, i)], digitWidth,
                              digitHeight, argb);
}

// Computes position, size and alpha from the elapsed time on each draw and changes neither mode
// nor shownValue. The labels are left to DrawStatic.
void ScoreBox::DrawAnimated() {
    ScopedWindowStates states;
    const uint32_t now = platform::base::GetTickCount();
    // The smaller tick is taken from the larger, so the unsigned difference cannot wrap.
    const uint32_t d = now > startTick ? now - startTick : startTick - now;
    float p = static_cast<float>(d) / 1000.0f;
    p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    // Fades in from 0 to 200: 500 ms give p = 0.5 and an alpha of 100. The static draw that
    // follows uses 255.
    int a = static_cast<int>(p * 200.0f);
    float s = 1.0f;
    const int x0 = anchor->ScreenX() + x, y0 = anchor->ScreenY() + y;
    int px = AlignedX(x0), py = y0;
    bool rolling = false;
    switch (mode) {
        case ScoreBoxMode::kDropIn:
        case ScoreBoxMode::kRollingDropIn:
            // Starts one digit height above the final place and reaches it at p = 1; 40 pixel
            // digits are 20 above it halfway.
            py = y0 - digitHeight + static_cast<int>(p * static_cast<float>(digitHeight));
            rolling = mode == ScoreBoxMode::kRollingDropIn;
            break;
        case ScoreBoxMode::kZoom:
        case ScoreBoxMode::kRollingZoom:
            // Shrinks by 1 over the second, so a starting scale of 2 ends at the natural size.
            s = scale - p;
            // Only the left-aligned placement is defined; every box is left-aligned.
            px = static_cast<int>(static_cast<float>(x0) -
                                  0.5f * (s - 1.0f) * static_cast<float>(digitWidth));
            // Moves up by half of the extra height, so the digit shrinks around its centre: at s =
            // 2 a 40 pixel digit starts 20 higher.
            py = static_cast<int>(static_cast<float>(y0) -
                                  0.5f * (s - 1.0f) * static_cast<float>(digitHeight));
            rolling = mode == ScoreBoxMode::kRollingZoom;
            break;
        case ScoreBoxMode::kRolling: rolling = true; break;
        case ScoreBoxMode::kImmediate: a = 255; break;
        default: break;
    }
    alpha = a;
    int digits[kScoreBoxMaxDigits];
    if (rolling) {
        // Advances once per draw, not by time, and every rolling box moves the same counter.
        g_rollingCounter = (g_rollingCounter + 1) % 10;
        g_rollingBase = shownValue;
        for (int i = 0; i < digitCount; ++i) {
            const int k = digitCount - 1 - i;  // k = 0: the units
            // Places above the target's own digits stay 0 instead of spinning: for 75 in 4 places
            // the first two. The others add the counter to the old digit, so an old 8 with counter
            // 4 shows 2.
            digits[i] = PowerAbove(k, targetValue)
                            ? 0
                            : (DigitAt(g_rollingBase, digitCount, i) + g_rollingCounter) % 10;
        }
    } else {
        for (int i = 0; i < digitCount; ++i)
            digits[i] = DigitAt(targetValue, digitCount, i);
    }
    Place(&px, &py);
    const int w = static_cast<int>(s * static_cast<float>(digitWidth));
    const int h = static_cast<int>(s * static_cast<float>(digitHeight));
    const uint32_t argb = WithAlpha(color, a);
    for (int i = 0; i < digitCount; ++i)
        DrawTextureQuadRegion(px + i * (digitWidth + gap), py, digitWidth, digitHeight,
                              g_digits[digits[i]], w, h, argb);
}

intptr_t ScoreBox::OnMessage(int kind, intptr_t param, intptr_t) {
    // Both draw methods use the anchor without testing it, so a box with no anchor must stop here.
    if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain && anchor) {
        if (mode == ScoreBoxMode::kStatic)
            DrawStatic();
        else
            DrawAnimated();
    } else if (kind == UiMessageKind::kUpdate && mode != ScoreBoxMode::kStatic && startTick != 0) {
        const uint32_t now = platform::base::GetTickCount();
        const uint32_t d = now > startTick ? now - startTick : startTick - now;
        // The draws clamp their progress at 1, so this update is what ends the animation, once
        // more than 1000 ms have passed.
        if (d > kScoreBoxAnimationMs) {
            mode = ScoreBoxMode::kStatic;
            startTick = 0;
            shownValue = targetValue;
        }
    }
    return 1;
}
