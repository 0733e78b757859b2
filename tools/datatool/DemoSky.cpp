/*
 * Builds the demo sky pictures from arithmetic alone and writes them under the install folder,
 * together with a short shader text. WriteDemoSky hands small colour functions to Picture, which
 * calls them once per pixel, encodes the result in memory and passes the bytes to WriteFile. The
 * clouds, discs and ring carry their shape in the alpha channel, while the sky gradients are
 * opaque. The first failure ends the run with a message in *error, and files written before it
 * stay on disk.
 */
#include "DemoSky.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/gfx/image/ImageCodec.h"

namespace datatool {

namespace {

namespace img = platform::gfx::image;
namespace fs = std::filesystem;

bool WriteFile(const std::string& installDir, const std::string& rel, const void* data,
               size_t size, std::string* error) {
    const fs::path path = fs::path(installDir) / rel;
    // ec is not read: if the folder cannot be made, the open below fails, and the stream check
    // after the write reports the path.
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), std::streamsize(size));
    if (!f) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool Picture(const std::string& installDir, const std::string& rel, int w, int h,
             img::FileFormat format, const std::function<uint32_t(int, int)>& argb,
             std::string* error) {
    img::Image picture = img::Image::Create(img::Format::A8R8G8B8, uint32_t(w), uint32_t(h));
    std::vector<uint8_t>& px = picture.Surface(0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = argb(x, y);
            // The colour is 0xAARRGGBB and goes in low byte first, so a pixel lies in memory as
            // blue, green, red, alpha. Rows are taken as w * 4 bytes without padding: with w = 64,
            // pixel (1, 2) starts at (2 * 64 + 1) * 4 = 516.
            const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 4;
            px[at + 0] = uint8_t(c);
            px[at + 1] = uint8_t(c >> 8);
            px[at + 2] = uint8_t(c >> 16);
            px[at + 3] = uint8_t(c >> 24);
        }
    std::vector<uint8_t> bytes;
    // Encoding ends before the target is opened, so a picture that fails to encode leaves an
    // existing file as it was.
    if (img::SaveToMemory(picture, format, &bytes) != img::Status::Ok) {
        *error = "cannot encode " + rel;
        return false;
    }
    return WriteFile(installDir, rel, bytes.data(), bytes.size(), error);
}

uint32_t Rgb(int r, int g, int b) {
    // The clamp comes before the shifts, because a value over 255 would spill into the next
    // channel.
    auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// A sky colour at the zenith and one at the horizon for each sky file.
struct SkyColours {
    const char* name;
    int top[3], horizon[3];
};
constexpr SkyColours kSkies[] = {
    {"skyday", {40, 100, 200}, {150, 195, 235}},
    {"skynight", {5, 8, 25}, {30, 35, 70}},
    {"dawn", {70, 90, 160}, {235, 170, 140}},
    {"sunset", {60, 50, 120}, {250, 140, 60}},
    {"snow sky", {150, 155, 165}, {215, 218, 222}},
};

// Soft round blobs of cloud, opaque white where dense.
uint32_t Cloud(int x, int y, int size, int seed) {
    float a = 0;
    for (int i = 0; i < 6; ++i) {
        // The remainder keeps the centres inside the picture: with size 128 and seed 3 the first
        // two lie at (111, 33) and (36, 104).
        const float cx = float((seed * 37 + i * 53) % size), cy = float((seed * 11 + i * 71) % size);
        const float r = float(size) * (0.12f + 0.03f * float(i % 3));
        const float dx = float(x) - cx, dy = float(y) - cy;
        const float d = std::sqrt(dx * dx + dy * dy) / r;
        a = std::max(a, 1.0f - d);
    }
    // The strongest blob sets the pixel, so overlaps do not add up. The factor 1.6 gives a flat
    // core out to 0.375 of the radius, and alpha peaks at 220.
    const uint32_t alpha = uint32_t(std::clamp(a * 1.6f, 0.0f, 1.0f) * 220.0f);
    return alpha << 24 | 0x00F4F4F8u;
}

// Distance d is 0 at the centre and 1 at the middle of a side. Alpha falls over the outer edge
// share of the radius: 0.4 keeps it full out to d = 0.6. Both size - 1 and edge are divisors and
// must be above 0.
uint32_t Disc(int x, int y, int size, uint32_t rgb, float edge) {
    const float c = float(size - 1) * 0.5f;
    const float d = std::hypot(float(x) - c, float(y) - c) / c;
    const float a = std::clamp((1.0f - d) / edge, 0.0f, 1.0f);
    return uint32_t(a * 255.0f) << 24 | (rgb & 0x00FFFFFFu);
}

}  // namespace

bool WriteDemoSky(const std::string& installDir, std::string* error) {
    const std::string sky = "datas/ZURData/sky/";
    constexpr int kSize = 64;
    for (const SkyColours& s : kSkies) {
        // Side: zenith colour at the top row, horizon colour at the bottom.
        auto side = [&s](int, int y) {
            // Dividing by kSize - 1 makes the last row reach exactly 255, the pure horizon colour.
            // For skyday, row 31 gives t = 125 and red 40 + 110 * 125 / 255 = 93.
            const int t = y * 255 / (kSize - 1);
            return Rgb(s.top[0] + (s.horizon[0] - s.top[0]) * t / 255,
                       s.top[1] + (s.horizon[1] - s.top[1]) * t / 255,
                       s.top[2] + (s.horizon[2] - s.top[2]) * t / 255);
        };
        auto top = [&s](int, int) { return Rgb(s.top[0], s.top[1], s.top[2]); };
        const std::string base = sky + s.name;
        if (!Picture(installDir, base + ".d2s", kSize, kSize, img::FileFormat::Dds, side, error) ||
            !Picture(installDir, base + "_top.d2s", kSize, kSize, img::FileFormat::Dds, top, error))
            return false;
    }
    auto big = [](int x, int y) { return Cloud(x, y, 128, 3); };
    auto small = [](int x, int y) { return Cloud(x, y, 128, 7); };
    if (!Picture(installDir, sky + "cloud_big.tga", 128, 128, img::FileFormat::Tga, big, error) ||
        !Picture(installDir, sky + "cloud_small.tga", 128, 128, img::FileFormat::Tga, small,
                 error))
        return false;
    auto sun = [](int x, int y) { return Disc(x, y, 64, 0xFFF0C0, 0.4f); };
    auto moon = [](int x, int y) { return Disc(x, y, 64, 0xE0E8FF, 0.1f); };
    auto ring = [](int x, int y) {
        const float c = 31.5f, d = std::hypot(float(x) - c, float(y) - c) / c;
        // Alpha peaks at 200 where d is 0.8 and reaches zero at 0.675 and 0.925.
        const float a = std::clamp(1.0f - std::fabs(d - 0.8f) * 8.0f, 0.0f, 1.0f);
        return uint32_t(a * 200.0f) << 24 | 0x00FFFFFFu;
    };
    if (!Picture(installDir, sky + "sun1_128.dds", 64, 64, img::FileFormat::Dds, sun, error) ||
        !Picture(installDir, sky + "moon.dds", 64, 64, img::FileFormat::Dds, moon, error) ||
        !Picture(installDir, sky + "LanzFX01.dds", 64, 64, img::FileFormat::Dds, ring, error))
        return false;
    // The shader text only has to assemble: the GL backend runs its own program for this name.
    static constexpr char kShader[] =
        "vs.1.1\r\n"
        "; c0-c3 world x view x projection (transposed), c4.y the cloud scroll\r\n";
    // The - 1 leaves the string's closing zero byte out of the file.
    if (!WriteFile(installDir, sky + "SKY_VS.txt", kShader, sizeof kShader - 1, error))
        return false;

    auto flake = [](int x, int y) { return Disc(x, y, 16, 0xFFFFFF, 0.6f); };
    if (!Picture(installDir, "datas/Texture/snow.d2s", 16, 16, img::FileFormat::Dds, flake, error))
        return false;
    for (int i = 0; i < 4; ++i) {
        auto smoke = [i](int x, int y) {
            const uint32_t p = Disc(x, y, 64, 0xFFFFFF, 1.0f);
            // Later pictures are fainter: an alpha of 255 becomes 170, 127, 85 and 42. Multiplying
            // first matters, since (4 - i) / 6 alone would be 0 in integers.
            const uint32_t a = (p >> 24) * uint32_t(4 - i) / 6;
            return a << 24 | 0x00FFFFFFu;
        };
        const std::string name = "datas/EFFECT/smoke_" + std::to_string(i) + ".tga";
        if (!Picture(installDir, name, 64, 64, img::FileFormat::Tga, smoke, error))
            return false;
    }
    return true;
}

}  // namespace datatool
