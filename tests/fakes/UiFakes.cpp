/*
 * Records what the interface code draws, loads and clicks, and answers its questions from values
 * the test sets. FakeUiShell loads pictures through its own loader and keeps them by path, while
 * FakeCursor judges hits by the shell's mouse position.
 */
#include "UiFakes.h"

#include "core/Texture.h"
#include "ui/INTERBASE.h"

namespace fakes {

void UiDrawRecorder::Sprite(platform::gfx::IDirect3DTexture9* texture, int x, int y, int left,
                            int top, int right, int bottom, float sx, float sy, uint32_t argb) {
    // For sprites x2 and y2 hold the source width and height, not a corner: left 10 and right 42
    // record 32.
    UiDrawCall c{'S', x, y, right - left, bottom - top, argb, texture, {}, sx, sy};
    calls.push_back(c);
}

void UiDrawRecorder::ColorRect(int x1, int y1, int x2, int y2, uint32_t argb) {
    calls.push_back(UiDrawCall{'R', x1, y1, x2, y2, argb, nullptr, {}});
}

void UiDrawRecorder::Text(const char* text, int length, int x1, int y1, int x2, int y2,
                          uint32_t format, uint32_t argb) {
    UiDrawCall c{'T', x1, y1, x2, y2, argb, nullptr, std::string(text, length)};
    // UiDrawCall has no format field, so a text call carries its format flags in sx.
    c.sx = static_cast<float>(format);
    calls.push_back(c);
}

int UiDrawRecorder::Count(char kind) const {
    int n = 0;
    for (const UiDrawCall& c : calls)
        n += c.kind == kind;
    return n;
}

FakeUiShell::FakeUiShell() {
    SetUiHooks(this);
}

FakeUiShell::~FakeUiShell() {
    SetUiHooks(nullptr);
    textures_.clear();
}

void FakeUiShell::AddImage(const std::string& path, uint32_t width, uint32_t height, uint8_t fill) {
    loader.AddFile(path, width, height, platform::gfx::D3DRTYPE_TEXTURE, fill);
}

// The shell owns the returned texture and hands out the same pointer for the same path. A failed
// load is not kept, so the path can succeed after a later AddImage.
rozu::cTexture* FakeUiShell::LoadInterfaceTexture(const char* path, bool) {
    if (!path)
        return nullptr;
    // Recorded before the cache look-up, so repeated and failed requests are listed too.
    if (sizing_ == 0)
        loadRequests.push_back(path);
    auto it = textures_.find(path);
    if (it != textures_.end())
        return it->second.get();
    auto texture = std::make_unique<rozu::cTexture>();
    texture->SetLoadParams(0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0, platform::gfx::D3DFMT_UNKNOWN, 0, 1, 1,
                           platform::gfx::D3DPOOL_MANAGED);
    if (!texture->Load(path))
        return nullptr;
    rozu::cTexture* raw = texture.get();
    textures_[path] = std::move(texture);
    return raw;
}

bool FakeUiShell::ImageFileSize(const char* path, int* width, int* height) {
    // The base class measures by calling LoadInterfaceTexture; the raised counter keeps that load
    // out of loadRequests.
    ++sizing_;
    const bool found = UiHooks::ImageFileSize(path, width, height);
    --sizing_;
    return found;
}

void FakeUiShell::UnloadTexture(rozu::cTexture*) {
    // Only counted: the texture stays in the map, so pointers to it remain valid while the shell
    // lives.
    ++unloads;
}

const void* FakeUiShell::DeviceTextureOf(const std::string& path) {
    auto it = textures_.find(path);
    return it == textures_.end() ? nullptr : it->second->Texture2D();
}

FakeCursor::FakeCursor(FakeUiShell& s) : OBJECT(ObjectClassId::kCursor, false), shell(s) {}

intptr_t FakeCursor::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == UiMessageKind::kCursorHitTest) {
        // Position and size come packed, high half first: param 0x00640032 is x 100, y 50, and
        // extra 0x00C80014 is 200 wide, 20 high. Both edges count, so the mouse at 300, 70 still
        // hits.
        const int x = static_cast<int>(param >> 16);
        const int y = static_cast<int>(static_cast<uint16_t>(param & 0xFFFF));
        const int w = static_cast<int>(extra >> 16), h = static_cast<int>(extra & 0xFFFF);
        return shell.mouseX >= x && shell.mouseX <= x + w && shell.mouseY >= y &&
               shell.mouseY <= y + h;
    }
    if (kind == UiMessageKind::kClaimMouse) {
        hoveredSlot = static_cast<int32_t>(param);
        claims.push_back(hoveredSlot);
    }
    return 1;
}

void FakeFeatureWorld::Click(Target target, int index, int button) {
    // Indexed by the numeric value of Target, so the order here must follow that enumeration.
    static const char* const names[] = {"stuck", "npc service", "transport",   "quest",
                                        "trade", "warp",        "private chat"};
    actions.push_back(std::string(names[static_cast<int>(target)]) + " " + std::to_string(index) +
                      " " + std::to_string(button));
}

}  // namespace fakes
