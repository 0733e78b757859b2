#pragma once
// The five resolutions the client runs at, which of them the monitor offers, the window style
// and size for windowed and full-screen play, and the monitor's display-mode list.
#include <cstdint>

#include "platform/window/WindowMessages.h"

namespace platform::gfx {
class IDirect3D9;
}
namespace platform::window {
class Window;
}

struct ResolutionEntry {
    uint32_t width;
    uint32_t height;
    uint8_t available;
};

constexpr int kResolutionCount = 5;
constexpr int kDefaultResolutionIndex = 1;  // 1024 x 768, also for indexes outside the table
constexpr int kWideResolutionIndex = 4;

// The global table; the constructor of the application object fills it, available cleared.
ResolutionEntry* ResolutionTable();
void FillResolutionTable();
// The table size for an options index (outside 0..4: 1024 x 768).
ResolutionEntry ResolutionFor(int index);

// Window styles of the two modes.
constexpr uint32_t kWindowedStyle = platform::window::WS_VISIBLE | platform::window::WS_CAPTION |
                                    platform::window::WS_SYSMENU | platform::window::WS_MINIMIZEBOX;
constexpr uint32_t kFullscreenStyle = platform::window::WS_POPUP | platform::window::WS_VISIBLE;

constexpr int kMaxDisplayModes = 200;

struct DisplayModeEntry {
    uint32_t width = 0, height = 0;
    uint8_t available = 0, wide = 0;
};

class DisplayModeList {
public:
    void ReadScreenSize(platform::window::Window* window);
    // Windowed: the monitor of the window; answers whether it is the primary one. Full screen:
    // the screen size, answer yes.
    bool ReadMonitorSize(platform::window::Window* window, bool windowed);
    // Not called by the client: the usual desktop sizes of the primary display.
    void EnumerateDisplayModes(platform::window::Window* window);

    DisplayModeEntry entries[kMaxDisplayModes];
    int count = 0;
    uint32_t screenWidth = 0, screenHeight = 0;
    uint32_t monitorWidth = 0, monitorHeight = 0;
};

// Marks the table entries whose size the adapter offers within the monitor size; 0 when the
// adapter is absent or lists no display modes.
int MarkAvailableModes(platform::gfx::IDirect3D9* d3d, unsigned adapter,
                       const DisplayModeList& list);

void SetWindowStyleForMode(platform::window::Window* window, bool windowed);
void ResizeWindowToMode(platform::window::Window* window, bool windowed, int width, int height);
