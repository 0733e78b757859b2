/*
 * Runs the countdown of a quick-slot entry and paints it. SetCoolTime starts the clock, each
 * update message recomputes the time left and the blink phase, and the main draw pass reads both
 * to decide whether the icon and its shade appear. The bomb and activation pictures are loaded
 * when first drawn and then kept in the entry.
 */
#include "windows/slots/QuickClass.h"

#include <cstdio>

#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "windows/slots/SlotClock.h"
#include "windows/slots/SlotLinks.h"
#include "windows/slots/SlotTooltips.h"

namespace {
constexpr const char* kBombPaths[2] = {"..\\datas\\interface\\data\\BombPosionAuto_1.bmp",
                                       "..\\datas\\interface\\data\\BombPosionAuto_2.bmp"};
constexpr uint64_t kBuffBlinkMs = 10000, kExpiryBlinkMs = 240000;
}  // namespace

QuickClass::QuickClass(uint8_t kind) : SlotObject(ObjectClassId::kQuickSlot, SlotKind::kQuick, 0) {
    entryKind = kind;
    available = 1;
    x = y = 0;
    width = height = 32;
}

QuickClass::~QuickClass() {
    DeleteOwnedObjects();
}

void QuickClass::SetCoolTime(uint64_t durationMs, int32_t kind) {
    coolKind = kind;
    coolStart = SlotTickMs();
    coolEnd = coolStart + durationMs;
    coolRemaining = durationMs;
    coolPhase = 1;
}

intptr_t QuickClass::OnMessage(int msg, intptr_t param, intptr_t) {
    if (msg == UiMessageKind::kDraw) {
        NotifyHover();
        if (param == UiDrawPass::kToolTip)
            ShowQuickTooltip(*this);
        if (param != UiDrawPass::kMain)
            return 1;
        if (coolKind == QuickCoolKind::kExpiry) {
            if (coolPhase == 1)
                Draw();
        } else if (coolKind == QuickCoolKind::kNone) {
            // The kind decides what a phase of 0 hides: kind 0 disappears, while the other
            // countdown kinds are still drawn and take the shade as long as time is left.
            Draw();
        } else if (coolKind != 0 || coolPhase == 1) {
            Draw();
            if ((coolKind != 0 && coolRemaining != 0) || fullShadeOff == 0)
                DrawCoolShade();
        }
    } else if (msg == UiMessageKind::kUpdate) {
        Update();
    }
    return 1;
}

void QuickClass::Update() {
    const uint64_t now = SlotTickMs();
    if (coolRemaining != 0) {
        // Both differences are taken so that the unsigned value cannot wrap once the end has
        // passed; the test on coolEnd below then clears it in the same update.
        coolRemaining = coolEnd > now ? coolEnd - now : now - coolEnd;
        const uint64_t window = coolKind == QuickCoolKind::kExpiry ? kExpiryBlinkMs
                                : coolKind == QuickCoolKind::kBuff ? kBuffBlinkMs
                                                                   : 0;
        // One blink lasts 900 ms, lit for 500 and dark for 400. With 1200 ms left, 12 % 9 = 3 is
        // lit; with 1700 ms left, 17 % 9 = 8 is dark.
        if (coolRemaining < window)
            coolPhase = (coolRemaining / 100) % 9 < 5 ? 1 : 0;
        if (coolEnd < now) {
            coolStart = coolEnd = coolRemaining = 0;
            coolPhase = 0;
        }
    }
    // The frame changes on every 21st update, so its pace follows the update rate and not the
    // clock.
    if (bombShown && bombActive && ++bombCounter > 20) {
        bombCounter = 0;
        bombFrame = bombFrame ? 0 : 1;
    }
}

void QuickClass::DrawPicture(rozu::cTexture* texture, int left, int top) {
    if (scaledDraw)
        DrawTextureScaled(left, top, width, height, texture, 255);
    else
        DrawTexture(left, top, left + width, top + height, texture, 255);
}

void QuickClass::Draw() {
    UiRenderer& ui = UiDraw();
    ui.WindowStates(true);
    int left, top, right, bottom;
    Rect(&left, &top, &right, &bottom);
    DrawPicture(icon, left, top);
    if (bombShown && bombActive) {
        for (int i = 0; i < 2; ++i)
            if (!bombTextures[i])
                bombTextures[i] = UiShell().LoadInterfaceTexture(kBombPaths[i], true);
        DrawTexture(left, top, right, bottom, bombTextures[bombFrame ? 0 : 1], 255);
    }
    const SlotHudLinkSet& links = SlotHudLinks();
    if (ListId() == kQuickBarListId && itemId != 0 && links.activatedSkill &&
        static_cast<uint64_t>(static_cast<int64_t>(links.activatedSkill())) == itemId) {
        // Each frame stands for 100 ms, so the eight frames repeat every 800 ms; the file numbers
        // start at 01.
        const int f = static_cast<int>((SlotTickMs() / 100) % kActivateFrameCount);
        if (!activateFrames[f]) {
            char path[96];
            std::snprintf(path, sizeof path, "..\\datas\\interface\\DATA\\ActivateFrm_%02d.bmp",
                          f + 1);
            activateFrames[f] = UiShell().LoadInterfaceTexture(path, true);
        }
        DrawTexture(left, top, right, bottom, activateFrames[f], 255);
    }
    if (overlay)
        DrawPicture(overlay, left, top);
    ui.WindowStates(false);
}

void QuickClass::DrawCoolShade() {
    UiRenderer& ui = UiDraw();
    ui.WindowStates(true);
    int left, top, right, bottom;
    Rect(&left, &top, &right, &bottom);
    int shadeRight = left + width;
    if (fullShadeOff) {
        const uint64_t span = coolEnd > coolStart ? coolEnd - coolStart : coolStart - coolEnd;
        const double part =
            span ? static_cast<double>(coolRemaining) / static_cast<double>(span) : 0;
        // The shade shrinks from the right as time runs out: with 2500 of 10000 ms left, part is
        // 0.25 and 24 pixels are cut, leaving 8 of 32.
        shadeRight -= static_cast<int>((1.0 - part) * 32);
    }
    DrawColorRect(left, top + 1, shadeRight, top + 1 + height, kSlotShadeColour);
    ui.WindowStates(false);
}
