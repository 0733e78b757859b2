#pragma once
// Small picture builders shared by the image tests.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gfx/image/Image.h"

namespace image_test {

namespace img = platform::gfx::image;

// A picture with smooth colour ramps, a varying alpha and a few hard edges.
inline img::Image Pattern(uint32_t w, uint32_t h, bool alpha = true, uint32_t faces = 1) {
    img::Image im = img::Image::Create(img::Format::A8R8G8B8, w, h, 1, faces);
    for (uint32_t f = 0; f < faces; ++f) {
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t r = (x * 255) / (w > 1 ? w - 1 : 1);
                uint32_t g = (y * 255) / (h > 1 ? h - 1 : 1);
                uint32_t b = ((x / 4 + y / 4) % 2) ? 200 : 40 + f * 30;
                uint32_t a = alpha ? ((x + y) * 37 + 11) % 256 : 255;
                im.SetPixel32(x, y, a << 24 | r << 16 | g << 8 | b, f);
            }
        }
    }
    return im;
}

// Largest difference of any channel between two A8R8G8B8 surfaces of the same size.
inline int MaxChannelError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                           bool ignoreAlpha = false) {
    if (a.size() != b.size()) {
        return 1000;
    }
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ignoreAlpha && i % 4 == 3) {
            continue;
        }
        int d = std::abs(int(a[i]) - int(b[i]));
        if (d > worst) {
            worst = d;
        }
    }
    return worst;
}

// Mean difference of the colour channels (alpha left out).
inline double MeanColourError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (i % 4 != 3) {
            sum += std::abs(int(a[i]) - int(b[i]));
            ++n;
        }
    }
    return n ? sum / n : 0;
}

inline void Put32At(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes.at(offset + i) = uint8_t(v >> (8 * i));
    }
}

}  // namespace image_test
