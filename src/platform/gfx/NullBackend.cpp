// The headless backend: resources live in CPU memory, clears fill it (a whole-surface clear
// when the memory is next used), draws only reach the device's call log.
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
        if (FormatBits(s.format) / 8 == 0 || IsCompressedFormat(s.format))
            return;
        const bool whole = r.left <= 0 && r.top <= 0 && r.right >= int32_t(s.width) &&
                           r.bottom >= int32_t(s.height);
        if (whole && !s.locked) {
            // A frame clears the whole back buffer, often more than once, and nothing here
            // draws into it: the fill waits until the CPU copy is used, and a second clear to
            // the same colour of an unchanged surface changes nothing at all.
            if (s.filled.version == s.version && s.filled.locks == s.locks &&
                s.filled.colour == color && (s.HasBits() || s.fillPending))
                return;
            s.fillPending = true;
            s.pendingColour = color;
        } else {
            FillSurfaceRect(s, r, color);  // a fill still pending is written first
        }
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
