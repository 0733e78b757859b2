// The headless backend: resources live in CPU memory, clears fill it, draws only reach the
// device's call log.
#include <algorithm>
#include <cstring>

#include "platform/gfx/DeviceImpl.h"
#include "platform/gfx/PixelFormat.h"

namespace platform::gfx {

namespace {

class NullBackend final : public Backend {
public:
    void WindowSize(WindowHandle, UINT* w, UINT* h) override {
        *w = 800;
        *h = 600;
    }
    HRESULT Start(DeviceImpl&, const D3DPRESENT_PARAMETERS&) override { return D3D_OK; }
    HRESULT Reset(const D3DPRESENT_PARAMETERS&) override { return D3D_OK; }

    void Clear(const DeviceState& state, DWORD count, const RECT* rects, DWORD flags,
               D3DCOLOR color, float, DWORD) override {
        SurfaceImpl* rt = state.renderTargets[0];
        if (!(flags & D3DCLEAR_TARGET) || !rt)
            return;
        const D3DVIEWPORT9& v = state.viewport;
        RECT area{int32_t(v.X), int32_t(v.Y), int32_t(v.X + v.Width), int32_t(v.Y + v.Height)};
        if (count == 0) {
            Fill(*rt, area, color);
            return;
        }
        for (DWORD i = 0; i < count; ++i) {
            RECT r{std::max(area.left, rects[i].left), std::max(area.top, rects[i].top),
                   std::min(area.right, rects[i].right), std::min(area.bottom, rects[i].bottom)};
            if (r.left < r.right && r.top < r.bottom)
                Fill(*rt, r, color);
        }
    }

    void Draw(const DeviceState&, const DrawCall&) override {}
    HRESULT Present(const RECT*, const RECT*) override { return D3D_OK; }
    void ReadBack(SurfaceImpl&) override {}
    void WriteBack(SurfaceImpl&) override {}

private:
    static void Fill(SurfaceImpl& s, RECT r, D3DCOLOR color) {
        UINT bpp = FormatBits(s.format) / 8;
        if (bpp == 0 || IsCompressedFormat(s.format))
            return;
        r.right = std::min<int32_t>(r.right, int32_t(s.width));
        r.bottom = std::min<int32_t>(r.bottom, int32_t(s.height));
        // Wide enough for the widest format (128 bits): EncodePixel writes at most the low four
        // bytes, the rest of a wider pixel is zero rather than whatever the stack held.
        uint8_t px[16] = {};
        EncodePixel(s.format, color, px);
        const int32_t left = std::max(0, r.left);
        const int32_t top = std::max(0, r.top);
        if (left >= r.right || top >= r.bottom)
            return;
        // A frame clears the whole back buffer to the same colour and nothing draws into it
        // here: the second and later such clears would rewrite the same bytes.
        const bool whole = left == 0 && top == 0 && r.right == int32_t(s.width) &&
                           r.bottom == int32_t(s.height);
        if (whole && s.HasBits() && !s.locked && s.filled.version == s.version &&
            s.filled.locks == s.locks && s.filled.colour == color)
            return;
        uint8_t* bits = s.Bits();
        const size_t rowBytes = size_t(r.right - left) * bpp;
        // The first row by doubling copies of the pixel, every other row a copy of it.
        uint8_t* first = bits + size_t(top) * s.Pitch() + size_t(left) * bpp;
        const size_t pixelBytes = std::min<size_t>(bpp, sizeof px);  // bpp is at most 16
        std::memcpy(first, px, pixelBytes);
        for (size_t done = pixelBytes; done < rowBytes;) {
            const size_t n = std::min(done, rowBytes - done);
            std::memcpy(first + done, first, n);
            done += n;
        }
        for (int32_t y = top + 1; y < r.bottom; ++y)
            std::memcpy(bits + size_t(y) * s.Pitch() + size_t(left) * bpp, first, rowBytes);
        ++s.version;
        s.changedAll = true;
        if (whole)
            s.filled = {s.version, s.locks, color};
    }
};

}  // namespace

std::unique_ptr<Backend> MakeNullBackend(void*) {
    return std::make_unique<NullBackend>();
}

}  // namespace platform::gfx
