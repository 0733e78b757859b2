#pragma once
// What an NPC holds of a speech balloon: the texture the balloons' manager drew for it and the
// timing of its showing (the manager itself is character/CBalloonMng.h).
#include <cstdint>

namespace platform::gfx {
class IDirect3DTexture9;
}

constexpr int32_t kBalloonDefaultDisplayValue = 7;
constexpr int kBalloonShow = 170, kBalloonHide = 187;

// What the NPC receives: the display size, the speaker's display value and the texture, which
// the NPC owns from delivery on (it releases it when the balloon hides).
struct BalloonTexture {
    int32_t width = 0, height = 0;
    int32_t displayValue = kBalloonDefaultDisplayValue;
    platform::gfx::IDirect3DTexture9* texture = nullptr;
};

// One NPC's balloon timing: show every period, hide after showTime.
struct BalloonState {
    uint32_t lastToggle = 0;
    uint32_t period = 0;
    uint32_t showTime = 0;
    int32_t visible = 0;
    int32_t active = 0;

    void Init();
    void SetActive(int32_t a);
    // 0, kBalloonShow or kBalloonHide.
    int Tick();
};

