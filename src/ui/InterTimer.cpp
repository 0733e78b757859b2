/*
 * Shows a clock of hours, minutes and seconds that counts up to a limit or down past zero. Five
 * small windows, three for digits and two for separators, are built hidden; Start sets the count
 * and shows them, and each update message runs Tick while the timer is running. Tick adds up frame
 * times in a float and redraws the boxes when the whole second changes, calling Stop at the end.
 * Hours appear only from 3600 seconds on, which also shifts the other parts.
 */
#include "ui/InterTimer.h"

#include "ui/InterWindow.h"
#include "ui/ScoreBox.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"

const char* const kTimerDigitPicture = "..\\datas\\interface\\DATA\\count_0.bmp";
const char* const kTimerColonPicture = "..\\datas\\interface\\DATA\\count_00.bmp";

namespace {

constexpr int kHour = 3600;

// Takes away what makes a window look like one and hides it until Start.
void Quiet(InterWindow* w) {
    w->ShowCloseButton(false);
    w->SetBackFill(false);
    w->SetEscClose(false);
    w->SetDragBar(false);
    ShowFrame(w, false);
}

}  // namespace

InterTimer::InterTimer(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    layer = kInterBaseLayer;
    owner = newOwner;
    int digitW = 0, digitH = 0;
    if (!UiShell().ImageFileSize(kTimerDigitPicture, &digitW, &digitH))
        digitH = 0;
    const int screenW = UiShell().ScreenWidth();
    const int a = screenW / 2;
    InterWindow** frames[3] = {&hourFrame, &minuteFrame, &secondFrame};
    ScoreBox** boxes[3] = {&hourBox, &minuteBox, &secondBox};
    // These are the places without hours, except for the hour frame: on a screen 1024 wide they
    // are 362, 442 and 572.
    const int xs[3] = {a - 150, a - 70, a + 60};
    for (int i = 0; i < 3; ++i) {
        *frames[i] = InterWindow::InterWindowBare(xs[i], kTimerTop, screenW, digitH, this);
        *boxes[i] = new ScoreBox(0, 0, 0, 1, *frames[i], this, 20);
        Quiet(*frames[i]);
    }
    firstSeparator = new InterWindow(a - 80, kTimerTop, kTimerColonPicture, this, false);
    secondSeparator = new InterWindow(a, kTimerTop, kTimerColonPicture, this, false);
    Quiet(firstSeparator);
    Quiet(secondSeparator);
    centreX = a;
    topY = kTimerTop;
}

InterTimer::~InterTimer() {
    DeleteOwnedObjects();
}

// Takes effect at the next ApplyLayout, which comes from Start or from crossing the hour.
void InterTimer::SetPosition(int cx, int ty) {
    centreX = cx;
    topY = ty;
}

// 3725 seconds give 1 hour and a rest of 125, shown as 2 minutes and 5 seconds.
void InterTimer::SetBoxes(int mode, int seconds) {
    const int h = seconds / kHour;
    const int r = h > 0 ? seconds - kHour * h : seconds;
    hourBox->SetCounter(mode, h, 2.0f, 0xFFFFFFFFu, true, 2);
    minuteBox->SetCounter(mode, r / 60, 2.0f, 0xFFFFFFFFu, true, 2);
    secondBox->SetCounter(mode, r % 60, 2.0f, 0xFFFFFFFFu, true, 2);
    shownMinutes = r / 60;
}

void InterTimer::ApplyLayout(bool hours) {
    // The hour frame and the first separator keep the places they were built at.
    ShowFrame(hourFrame, hours, false);
    ShowFrame(firstSeparator, hours, false);
    minuteFrame->x = centreX + (hours ? -20 : -70);
    secondSeparator->x = centreX + (hours ? 50 : 0);
    secondFrame->x = centreX + (hours ? 110 : 60);
    minuteFrame->y = secondSeparator->y = secondFrame->y = topY;
}

void InterTimer::Start(int seconds, bool down) {
    paused = 0;
    running = 1;
    limit = seconds;
    countingDown = down;
    shownSeconds = down ? seconds : 0;
    // The extra second keeps the starting number up for a full second: from 10, time runs from 11
    // and the 9 appears once it falls below 10.
    time = down ? static_cast<float>(shownSeconds) + 1.0f : 0.0f;
    ShowFrame(minuteFrame, true, false);
    ShowFrame(secondFrame, true, false);
    ShowFrame(secondSeparator, true, false);
    ApplyLayout(shownSeconds >= kHour);
    SetBoxes(kTimerStepMode, shownSeconds);
}

void InterTimer::SetTime(int seconds) {
    // Has to be read before shownSeconds is overwritten, as the layout changes only when the hours
    // come or go.
    const bool hadHours = shownSeconds / kHour != 0;
    time = static_cast<float>(seconds);
    shownSeconds = seconds;
    if ((seconds / kHour != 0) != hadHours)
        ApplyLayout(seconds / kHour != 0);
    SetBoxes(kTimerSetMode, seconds);
}

void InterTimer::Tick() {
    if (paused)
        return;
    const float step = UiShell().FrameSeconds();
    time += countingDown ? -step : step;
    const int n = static_cast<int>(time);  // toward zero
    // A slow frame may pass several seconds at once; the display then jumps straight to n.
    if ((countingDown && shownSeconds - n >= 1) || (!countingDown && n - shownSeconds >= 1)) {
        const int previous = shownSeconds;
        shownSeconds = n;
        if (n >= kHour && previous < kHour)
            ApplyLayout(true);
        else if (n < kHour && previous >= kHour)
            ApplyLayout(false);
        SetBoxes(kTimerStepMode, n);
    }
    // The limit itself is still shown when counting up: with 60 the stop comes at 61. Counting
    // down stops at -1.
    if (countingDown ? shownSeconds < 0 : shownSeconds > limit)
        Stop();
}

// Hides all five windows; limit and direction stay until Start sets them anew.
void InterTimer::Stop() {
    running = 0;
    time = 0.0f;
    shownSeconds = 0;
    for (InterWindow* w : {hourFrame, minuteFrame, secondFrame, firstSeparator, secondSeparator})
        ShowFrame(w, false);
}

intptr_t InterTimer::OnMessage(int kind, intptr_t, intptr_t) {
    if (kind == UiMessageKind::kUpdate && running)
        Tick();
    return 1;
}
