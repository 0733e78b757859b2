#pragma once
// The sibling of the push button for pictures that change: up to sixteen image frames of which
// one is shown, an optional blink, the same tooltip and badge, the same click and held messages.
#include <cstdint>

#include "ui/ButtonClass.h"

constexpr int kIconFrames = 16;
constexpr uint32_t kIconBlinkMs = 600;

class IconClass : public INTERBASE {
public:
    // Frame 0 from paths[0], frames 1..count-1 from the following paths.
    IconClass(int x1, int y1, int x2, int y2, OBJECT* owner, int id, int count,
              const char* const* paths);
    // Each non-null path fills the frame of the same number.
    static IconClass* IconClassEight(int x1, int y1, int x2, int y2, OBJECT* owner, int id,
                                     const char* const (&paths)[8]);
    static IconClass* IconClassSixteen(int x1, int y1, int x2, int y2, OBJECT* owner, int id,
                                       const char* const (&paths)[16]);
    ~IconClass() override = default;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // Keeps the current frame for n above 15 or a frame without an image.
    void SetFrame(int n);
    void SetToolTip(const char* block, uint32_t argb);
    void SplitToolTip(const char* textIn, bool all) { toolTip.Split(textIn, all); }
    void SetToolTipColor(uint32_t argb) { toolTip.color = argb; }
    void SetBadge(const char* label, int bx, int by, int w, int h) {
        badge.Set(label, bx, by, w, h);
    }
    void SetRect(int x1, int y1, int x2, int y2);

    bool pressed = false;
    bool highlighted = false;
    uint32_t live = 1;
    uint32_t blink = 0;
    uint32_t blinkPhase = 1;
    uint32_t lastToggle = 0;
    InterWindow* frame = nullptr;
    rozu::cTexture* frames[kIconFrames] = {};
    int32_t currentFrame = 0;
    int32_t id = 0;
    ButtonToolTip toolTip;
    ButtonBadge badge;

private:
    IconClass(int x1, int y1, int x2, int y2, OBJECT* owner, int id);
    // Frames first..count-1 from the paths that are not null.
    void LoadEach(const char* const* paths, int first, int count);
    bool Passes() const;
    void Draw();
};
