#pragma once
// The picture shown while the chosen character's world loads: a backdrop, the age-rating mark
// and a strip below that changes once a second. It runs on the loading screen's worker thread
// (the landed one, with its pacer and its hand-over of the device), started when the character
// enters the game and stopped, with the worker joined, when the own character has arrived.
#include <cstdint>

#include "app/SceneLoading.h"

constexpr const char* kEnterGamePictures[4] = {"NEWYEAR01.D2S", "NEWYEAR02.D2S", "NEWYEAR03.D2S",
                                               "NEWYEAR04.D2S"};
constexpr const char* kEnterGameAgeFormat = "AGE0%d.D2S";
constexpr int kEnterGameStripOrder[4] = {-1, 1, 2, 3};
constexpr uint32_t kEnterGameClearColor = 0xFF000000;

class CEnterGameLoading : public CSceneLoading {
public:
    CEnterGameLoading(platform::gfx::IDirect3DDevice9* device, int screenWidth, int screenHeight);
    // Loads the four pictures and the two age marks; a missing one is simply not drawn.
    void LoadPictures();
    // The strip moves once per drawn frame, not by the clock.
    void Advance(uint32_t) override {}
    // DrawEnterGameLoadingFrame.
    void Render() override;

    // Picture n (1..4) or age mark n (1..2); null when it did not load.
    platform::gfx::IDirect3DTexture9* EnterPicture(int n) const;
    platform::gfx::IDirect3DTexture9* AgeMark(int n) const;
    int StripPosition() const { return stripPosition_; }
    // The strip picture (2..4) the last frame drew, 0 for none; -1 before the first frame.
    int LastStripPicture() const { return lastStrip_; }
    int FramesDrawn() const { return frames_; }
    // The age mark (1 or 2) the last frame drew, 0 for none.
    int LastAgeMark() const { return lastAge_; }

private:
    struct Slide {
        platform::gfx::IDirect3DTexture9* texture = nullptr;
        uint32_t width = 0, height = 0;
    };
    Slide Load(const char* name);
    void DrawImageRect(int x0, int y0, int x1, int y1, platform::gfx::IDirect3DTexture9* texture,
                       uint32_t imageWidth, uint32_t imageHeight);

    Slide pictures_[4];
    Slide ages_[2];
    int stripPosition_ = 0;
    int lastStrip_ = -1;
    int lastAge_ = 0;
    int frames_ = 0;
};

// Where the strip picture of the given size lies on a screen of the given size (1024 x 768
// design units scaled): left, top, right, bottom.
struct LoadingRect {
    int left, top, right, bottom;
};
LoadingRect EnterGameStripRect(int screenWidth, int screenHeight, uint32_t pictureWidth,
                               uint32_t pictureHeight);

// The game entry's loading picture on the main thread: start when the chosen character enters,
// stop when the own character has arrived (the worker is joined before this returns, so the
// main loop never draws beside it, and a device loss it saw is reset by the main loop).
void StartEnterGameLoading();
void StopEnterGameLoading();
// The picture while it is up (the loading object), else null.
CEnterGameLoading* EnterGameLoading();
