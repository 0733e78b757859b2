#pragma once
// The page pictures of the browser windows as textures of the game's device, drawn over the
// frame in each window's rectangle. A texture is re-filled only from the rows the engine
// re-read since the last draw, so a static page costs one quad a frame.
#include <cstdint>
#include <map>

#include "platform/web/PageEngine.h"
#include "platform/window/WindowMessages.h"

namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DTexture9;
}  // namespace platform::gfx

namespace platform::web {

class PageLayer {
public:
    PageLayer() = default;
    ~PageLayer();
    PageLayer(const PageLayer&) = delete;
    PageLayer& operator=(const PageLayer&) = delete;

    // Draws the picture at the rectangle's top-left corner, clipped to the rectangle.
    void Draw(gfx::IDirect3DDevice9* device, int id, const window::RECT& rect,
              const PagePixels& pixels);
    void Forget(int id);
    void Release();
    // Texture uploads so far, whole or in part (a benchmark and the tests read it).
    uint64_t Uploads() const { return uploads_; }
    // The texture of a window's page, null before its first draw.
    gfx::IDirect3DTexture9* Texture(int id) const {
        auto it = entries_.find(id);
        return it == entries_.end() ? nullptr : it->second.texture;
    }

private:
    struct Entry {
        gfx::IDirect3DDevice9* device = nullptr;
        gfx::IDirect3DTexture9* texture = nullptr;
        int width = 0, height = 0;
        uint64_t serial = 0;
    };
    static void Drop(Entry& e);
    std::map<int, Entry> entries_;
    uint64_t uploads_ = 0;
};

}  // namespace platform::web
