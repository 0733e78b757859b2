#pragma once
// Test doubles of the interface framework's surroundings: a renderer that records every 2D draw,
// a shell with a settable mouse and screen, generated interface bitmaps on the headless device,
// the cursor object and a world of feature windows whose facts a test sets.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreDevice.h"
#include "framework/OBJECT.h"
#include "ui/FeatureRules.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"

namespace rozu {
class cTexture;
}
class WindowManager;
class CToolTipRender;

namespace fakes {

struct UiDrawCall {
    char kind;  // 'S' sprite, 'R' rectangle, 'T' text
    int x1, y1, x2, y2;
    uint32_t color;
    const void* texture;  // the device texture of a sprite
    std::string text;
    float sx = 1, sy = 1;
};

class UiDrawRecorder : public UiRenderer {
public:
    UiDrawRecorder() { SetUiRenderer(this); }
    ~UiDrawRecorder() override { SetUiRenderer(nullptr); }
    void Sprite(platform::gfx::IDirect3DTexture9* texture, int x, int y, int left, int top,
                int right, int bottom, float sx, float sy, uint32_t argb) override;
    void ColorRect(int x1, int y1, int x2, int y2, uint32_t argb) override;
    void Text(const char* text, int length, int x1, int y1, int x2, int y2, uint32_t format,
              uint32_t argb) override;
    int Count(char kind) const;
    // The window drawing states: set (+1) and put back (-1); 0 when every set was undone.
    void WindowStates(bool on) override { windowStatesOpen += on ? 1 : -1; }
    std::vector<UiDrawCall> calls;
    int windowStatesOpen = 0;
};

class FakeUiShell : public UiHooks {
public:
    FakeUiShell();
    ~FakeUiShell() override;
    int MouseX() override { return mouseX; }
    int MouseY() override { return mouseY; }
    int ScreenWidth() override { return screenW; }
    int ScreenHeight() override { return screenH; }
    void AddKeyHandler(int code, OBJECT* object) override { keys.emplace_back(code, object); }
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool cache) override;
    // As the default (through a load), but the size look-up is no load of loadRequests.
    bool ImageFileSize(const char* path, int* width, int* height) override;
    void UnloadTexture(rozu::cTexture* texture) override;
    bool CursorDraggingSlot() override { return draggingSlot; }
    void CancelComposition() override { ++compositionCancels; }
    float FrameSeconds() override { return frameSeconds; }
    void SetStandardCursor() override { ++standardCursorSets; }

    // A bitmap of that size filled with one byte, loadable by its path.
    void AddImage(const std::string& path, uint32_t width, uint32_t height, uint8_t fill = 0x80);
    // The device texture of a loaded bitmap (null when never loaded).
    const void* DeviceTextureOf(const std::string& path);

    int mouseX = 0, mouseY = 0;
    int screenW = 800, screenH = 600;
    bool draggingSlot = false;
    float frameSeconds = 0.0f;
    int compositionCancels = 0;
    int standardCursorSets = 0;
    int unloads = 0;
    std::vector<std::pair<int, OBJECT*>> keys;
    std::vector<std::string> loadRequests;  // every path a picture was loaded for

    CoreDevice device;
    CoreTextureLoader loader;

private:
    std::map<std::string, std::unique_ptr<rozu::cTexture>> textures_;
    int sizing_ = 0;
};

// The cursor object: answers the hit test against the shell's mouse and records the claims.
class FakeCursor : public OBJECT {
public:
    explicit FakeCursor(FakeUiShell& shell);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    FakeUiShell& shell;
    int32_t hoveredSlot = -1;
    std::vector<int32_t> claims;
};

// Feature windows: facts the test sets and the actions the rules took, in order.
class FakeFeatureWorld : public FeatureWorld {
public:
    FakeFeatureWorld() { SetFeatureWorld(this); }
    ~FakeFeatureWorld() override { SetFeatureWorld(nullptr); }
    bool CeremonyModeOn() override { return ceremony; }
    bool IsWeddingFrame(const InterWindow* f) override { return f && f == weddingFrame; }
    bool WeddingEscape() override {
        actions.push_back("wedding escape");
        return true;
    }
    bool PremiumBlockingBoxShown() override { return premiumBox; }
    bool InterfaceManagerExists() override { return interfaceManager; }
    bool ParcelBoxVisible(int box) override { return parcel[box]; }
    void HideParcelBox(int box) override {
        parcel[box] = false;
        actions.push_back("hide parcel " + std::to_string(box));
    }
    bool LuckyBoxVisible() override { return luckyBox; }
    void CloseLuckyBox() override {
        luckyBox = false;
        actions.push_back("close lucky box");
    }
    int CurrentNpcId() override { return npcId; }
    int VisibleNpcServiceWindow() override { return npcService; }
    int QuestDialogueState() override { return questState; }
    void SendNpcClose() override { actions.push_back("npc close"); }
    bool TradeInProgress() override { return trade; }
    bool WarpToGuardExists() override { return warpToGuard; }
    bool StuckWindowApplies() override { return stuck; }
    bool NpcTransportVisible() override { return transport; }
    int OpenPrivateChat() override { return privateChat; }
    void EscapeFallback() override { actions.push_back("fallback"); }
    void Click(Target target, int index, int button) override;

    bool ceremony = false, premiumBox = false, interfaceManager = false;
    bool parcel[5] = {};
    bool luckyBox = false, trade = false, warpToGuard = false, stuck = false, transport = false;
    int npcId = kNoNpcDialogue, npcService = -1, questState = 0, privateChat = -1;
    const InterWindow* weddingFrame = nullptr;
    std::vector<std::string> actions;
};

}  // namespace fakes
