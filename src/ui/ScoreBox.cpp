#include "ui/ScoreBox.h"

#include <cstdio>
#include <cstring>

#include "ui/InterWindow.h"
#include "ui/UiDraw.h"

ScoreBox::ScoreBox(int nx, int ny, int, int, InterWindow* holder, OBJECT* newOwner, int level) {
    classId = ObjectClassId::kScoreBox;
    layer = level;
    owner = newOwner;
    frame = holder;
    x = nx;
    y = ny;
    if (frame) {
        LinkParent(&frame->x, &frame->y);
        frame->AddControl(this);
    }
}

void ScoreBox::SetCounter(int newMode, int newValue, float newFactor, uint32_t argb, bool fixed,
                          int count) {
    mode = newMode;
    value = newValue < 0 ? 0 : newValue;
    factor = newFactor;
    color = argb;
    fixedDigits = fixed;
    digits = count < 0 ? 0 : (count > 9 ? 9 : count);
}

void ScoreBox::Format(char* out, int size) const {
    if (fixedDigits)
        std::snprintf(out, static_cast<size_t>(size), "%0*d", static_cast<int>(digits), value);
    else
        std::snprintf(out, static_cast<size_t>(size), "%d", value);
}

intptr_t ScoreBox::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain) {
        char text[16];
        Format(text, sizeof text);
        const int n = static_cast<int>(std::strlen(text));
        const int w = static_cast<int>(static_cast<float>(n * kUiTextCharWidth) * factor);
        const int h = static_cast<int>(static_cast<float>(kUiTextHeight) * factor);
        DrawUiText(text, n, ScreenX(), ScreenY(), ScreenX() + w, ScreenY() + h,
                   UiTextFormat::kCenter, color);
    }
    return 1;
}
