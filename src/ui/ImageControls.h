#pragma once
// Pictures in the interface: a static picture on a frame (CImageClass), a picture or plain
// colour stretched over a rectangle and tinted (InterImage), and the interface manager's centred
// picture notice that fades in, stays five seconds and fades out (ImageWindow).
#include <cstdint>
#include <memory>

#include "ui/INTERBASE.h"

namespace rozu {
class cTexture;
}

constexpr int32_t kImageClassId = 34;

class CImageClass : public INTERBASE {
public:
    CImageClass(int x1, int y1, int x2, int y2, OBJECT* owner, int32_t id, const char* path);
    ~CImageClass() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void SetPos(int nx, int ny) {
        x = nx;
        y = ny;
    }
    void Show(bool on) { visible = on ? 1 : 0; }
    // A non-zero id replaces the id; the path replaces the picture only when there is one.
    void SetImage(const char* path, int32_t newId);

    INTERBASE* frame = nullptr;
    rozu::cTexture* image = nullptr;
    int32_t id = 0;
};

class InterImage : public INTERBASE {
public:
    // A picture stretched over the rectangle (fixed size); the frame is also the owner.
    InterImage(int x, int y, int width, int height, INTERBASE* frame, int32_t* parentX,
               int32_t* parentY, uint32_t rgb, uint32_t alpha);
    // Sized by the picture it is given.
    static InterImage* InterImageAt(int x, int y, INTERBASE* frame, int32_t* parentX,
                                    int32_t* parentY, uint32_t rgb, uint32_t alpha);
    ~InterImage() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Draw();

    void SetImage(const char* path, bool cached);
    bool CreateImage(uint32_t format, int w, int h);
    void ReleaseImage();
    // Below 256 the alpha itself; a larger value is taken as already in the top byte.
    void SetAlpha(uint32_t a);
    void SetColor(uint32_t rgb) { color = (color & 0xFF000000u) | (rgb & 0xFFFFFFu); }
    void SetBlend(bool on) { blend = on; }
    void SetFilter(uint32_t f) { filter = f; }
    rozu::cTexture* Texture() const { return texture; }

    rozu::cTexture* texture = nullptr;
    INTERBASE* frame = nullptr;
    bool blend = true;
    bool fixedSize = true;
    bool ownsTexture = false;
    uint32_t color = 0;
    uint32_t filter = 2;

private:
    std::unique_ptr<rozu::cTexture> owned_;
};

namespace ImageWindowState {
constexpr int32_t kIdle = 0;
constexpr int32_t kShowing = 1;
constexpr int32_t kEnding = 2;
}  // namespace ImageWindowState

constexpr int kImageNoticeSeconds = 5;
constexpr int kImageNoticeStartAlpha = 30;

class ImageWindow : public INTERBASE {
public:
    explicit ImageWindow(OBJECT* interfaceManager);
    ~ImageWindow() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // Any folder in the name is dropped: the picture comes from the interface folder.
    void ShowImage(const char* name);
    void Clear();
    bool IsEnding() const { return state == ImageWindowState::kEnding; }
    const char* Path() const { return path_; }

    int32_t state = ImageWindowState::kIdle;
    int16_t alpha = 0;
    int32_t secondsLeft = 0;
    uint32_t lastTick = 0;
    int32_t picX = 0, picY = 0, picW = 0, picH = 0;
    rozu::cTexture* picture = nullptr;

private:
    void Place();
    void Update();
    char path_[260] = {};
};
