/*
 * Times and draws the fading warning line. SetText stores the text and the start tick; each Draw
 * works out the elapsed time anew and takes the alpha from WarningAlphaAt, so no step per frame is
 * needed.
 */
#include "ui/CWarringFade.h"

#include <cstring>

#include "app/TRfont.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Types.h"
#include "ui/UiServices.h"

int WarningAlphaAt(float e) {
    if (e <= 0.0f || e >= float(kWarningGoneMs))
        return 0;
    // Both fades are linear: 350 ms gives 125 on the way in, and 5950 ms gives 125 on the way out.
    if (e < float(kWarningFadeInMs))
        return int(e / float(kWarningFadeInMs) * float(kWarningMaxAlpha));
    if (e <= float(kWarningHoldEndMs))
        return kWarningMaxAlpha;
    return int((float(kWarningGoneMs) - e) / float(kWarningGoneMs - kWarningHoldEndMs) *
               float(kWarningMaxAlpha));
}

CWarringFade::CWarringFade(OBJECT* manager) {
    classId = ObjectClassId::kInterface;
    layer = kOverWindowsLayer;
    owner = manager;
}

void CWarringFade::SetText(const WarningRecord& record) {
    warning = record;
    warning.text[kWarningTextSize - 1] = '\0';
    setTime = platform::base::GetTickCount();
    elapsedMs = kWarningElapsedAfterSet;
}

intptr_t CWarringFade::OnMessage(int kind, intptr_t, intptr_t) {
    if (kind == UiMessageKind::kDraw)
        Draw();
    return 1;
}

void CWarringFade::Draw() {
    // The unsigned difference stays right when the tick counter wraps past zero.
    const float e = float(uint32_t(platform::base::GetTickCount() - setTime));
    elapsedMs = e;
    if (e <= 0.0f || e >= float(kWarningGoneMs))
        return;
    TRfont* font = MainTextFont();
    if (!font)
        return;
    const int alpha = WarningAlphaAt(e);
    const int n = int(strnlen(warning.text, kWarningTextSize));
    const int half = UiShell().ScreenWidth() / 2;
    // Twenty bytes give 70, so on a 1024 pixel screen the text runs from 442 to 582.
    const int textHalf = kWarningCharWidth * n / 2;
    platform::gfx::RECT r{half - textHalf, kWarningTop, half + textHalf, kWarningBottom};
    font->DrawText(warning.text, n, &r, kTextCenter, uint32_t(alpha) << 24 | 0xFFFFFFu);
}
