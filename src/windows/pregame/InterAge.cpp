/*
 * Loads four pictures through the UI shell, works out their places once in Setup and draws them
 * from those stored numbers. Reset runs Setup again, so it also serves to load the pictures anew
 * or to switch the mode. Draw picks the marks by mode and computes no layout of its own, so a
 * changed screen width takes effect only after another Setup.
 */
#include "windows/pregame/InterAge.h"

#include "ui/UiDraw.h"
#include "ui/UiServices.h"

const char* const kAgeAllImage = "..\\datas\\interface\\DATA\\game_age_all.bmp";
const char* const kAgeFifteenImage = "..\\datas\\interface\\DATA\\game_age_15.bmp";
const char* const kAgeForceImage = "..\\datas\\interface\\DATA\\game_age_force.bmp";
const char* const kAgeNoticeImage = "..\\datas\\interface\\DATA\\game_age_msg.bmp";

InterAge::InterAge(int layoutFlag, OBJECT* newOwner, uint8_t newMode) {
    Reset(layoutFlag, newOwner, newMode);
}

void InterAge::Reset(int layoutFlag, OBJECT* newOwner, uint8_t newMode) {
    classId = 14;
    layer = kInterBaseLayer;
    owner = newOwner;
    mode = newMode;
    visible = 0;
    Setup(layoutFlag);
}

void InterAge::Setup(int layoutFlag) {
    UiHooks& shell = UiShell();
    allMark = shell.LoadInterfaceTexture(kAgeAllImage, true);
    fifteenMark = shell.LoadInterfaceTexture(kAgeFifteenImage, true);
    forceMark = shell.LoadInterfaceTexture(kAgeForceImage, true);
    notice = shell.LoadInterfaceTexture(kAgeNoticeImage, true);
    const int screenW = shell.ScreenWidth();
    // The factor is 1/1024: a screen 1024 wide gives scale 1, one 1280 wide gives 1.25.
    scale = static_cast<float>(screenW) * 0.0009765625f;
    int w = 0, h = 0;
    // The size of this one file is used for all three marks.
    shell.ImageFileSize(kAgeAllImage, &w, &h);
    markW = static_cast<int>(static_cast<float>(w) * scale);
    markH = static_cast<int>(static_cast<float>(h) * scale);
    markY = layoutFlag ? 30 : 10;
    // Room for three marks and a margin of 10: with marks 80 wide on a 1280 screen, markX is 1280
    // - 240 - 10 = 1030.
    markX = screenW - 3 * markW - 10;
    w = h = 0;
    shell.ImageFileSize(kAgeNoticeImage, &w, &h);
    noticeW = static_cast<int>(static_cast<float>(w) * scale);
    noticeH = static_cast<int>(static_cast<float>(h) * scale);
}

void InterAge::Draw() {
    UiSpriteBatch batch;  // the marks and the notice in one sprite pass
    switch (mode) {
        case 0:
            DrawTextureScaled(markX, markY, markW, markH, forceMark, 255);
            DrawTextureScaled(markX + markW, markY, markW, markH, allMark, 255);
            DrawTextureScaled(markX + 2 * markW, markY, markW, markH, fifteenMark, 255);
            break;
        case 1:
            // With two marks the leftmost slot stays empty, which keeps the row against the right
            // edge.
            DrawTextureScaled(markX + markW, markY, markW, markH, forceMark, 255);
            DrawTextureScaled(markX + 2 * markW, markY, markW, markH, allMark, 255);
            break;
        case 2:
            DrawTextureScaled(markX + markW, markY, markW, markH, forceMark, 255);
            DrawTextureScaled(markX + 2 * markW, markY, markW, markH, fifteenMark, 255);
            break;
        default:
            break;
    }
    // Outside the switch, so the notice is drawn in every mode, even one that shows no mark.
    DrawTextureScaled(markX + 30, markY + markH + 10, noticeW, noticeH, notice, 255);
}
