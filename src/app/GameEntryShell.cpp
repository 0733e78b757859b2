/*
 * Gives the code that enters and leaves the world one object through which it reaches the
 * application's scene control, clock, options, sound, key handling and glow. The object has no
 * data members; the glow tint and the map textures, which must outlast a call, sit in file-level
 * variables. PreloadMapTextures fills the texture slots and ReleaseMapTextures empties them, so
 * the two calls belong together. Nothing here is reachable through the link until
 * InstallGameEntryShell has run.
 */
#include "app/GameEntryShell.h"

#include <cstdio>

#include "app/AppTimer.h"
#include "app/CDirectX.h"
#include "app/CTextureFont.h"
#include "app/ClientHooks.h"
#include "app/GlowPostProcess.h"
#include "app/KeyHandler.h"
#include "app/MemoryBudget.h"
#include "app/ProcControl.h"
#include "app/SceneLoading.h"
#include "app/ShellHooks.h"
#include "app/SoundMgr.h"
#include "app/Startup.h"
#include "core/DebugServices.h"
#include "core/Texture.h"
#include "framework/DrawLayers.h"
#include "framework/OptionsRecord.h"
#include "net/GameEntryLinks.h"

namespace {

constexpr int kMapTextureCount = 4;
constexpr uint32_t kGlowTintLevel2 = 0xFFBFBFC9;
constexpr uint32_t kGlowTintOther = 0xFF8C8C96;

uint32_t g_glowTint = 0;
// Slot n - 1 holds the texture of n.bmp; a null slot is one still to be loaded.
rozu::cTexture* g_mapTextures[kMapTextureCount] = {};

class AppGameShell final : public GameShellLink {
public:
    void DestroyPooledResources() override { Hooks().DestroyPooledResources(); }
    void InitTextureFont() override {
        if (CTextureFont* font = LabelFont())
            font->InitDeviceObjects(DirectX() ? DirectX()->Device() : nullptr);
    }
    void ResetAndStopAppClock() override {
        ApplicationTimer().Reset();
        ApplicationTimer().Stop();
    }
    void StartAppClock() override { ApplicationTimer().Start(); }
    void LogMemoryBudget() override { LogMemoryBudgetLines(CurrentMemoryBudget()); }
    void SetUpGlow() override {
        CDirectX* app = DirectX();
        // The glow's targets need DXT textures; without them the option is switched off.
        if (!app || !app->dxtSupported) {
            Options().nGlow = 0;
            return;
        }
        // The level comes from the option value by division and clamping, so it is in range for
        // CreateGlowTargets.
        const int level = GlowLevelForValue(Options().nGlow);
        if (!Hooks().CreateGlowTargets(level))
            return;
        // Set after the targets, because the glow code's CreateGlowTargets sets tint mode 1
        // itself. Level 2 ends with mode 1, the other levels with mode 2.
        SetSceneTintMode(level == 2 ? 1 : 2);
        g_glowTint = level == 2 ? kGlowTintLevel2 : kGlowTintOther;
    }
    // Without an application object the answer is software processing.
    bool CpuVertexProcessing() override {
        CDirectX* app = DirectX();
        return !app ||
               app->settings.Current().vertexProcessingType == VertexProcessingType::kSoftware;
    }
    void EnterGame() override { SceneControl().EnterGame(); }
    int SceneState() override { return SceneControl().sceneState; }
    int SceneSubState() override { return SceneControl().subState; }
    void ClearSceneSubState() override { SceneControl().subState = 0; }
    // Answers 0 as long as no function for the slot has been linked.
    int SelectedCharacterSlot() override {
        return SceneLinks().selectedCharacterSlot ? SceneLinks().selectedCharacterSlot() : 0;
    }
    void PreloadMapTextures() override {
        CDirectX* app = DirectX();
        if (!app)
            return;
        auto& pool = app->videoPools.texturePool1;
        for (int n = 1; n <= kMapTextureCount; ++n) {
            char name[256];
            std::snprintf(name, sizeof name, "%sdatas\\texture\\%d.bmp", InstallRoot(), n);
            rozu::cTexture*& held = g_mapTextures[n - 1];
            // A slot filled by an earlier call is kept, so a repeated preload takes no second hold
            // on the texture.
            if (held)
                continue;
            // The pool is asked by name first; a new resource is made only when it knows none. If
            // both steps give null, the slot stays empty and the next preload tries again.
            held = pool.FindResource(name);
            if (!held)
                held = pool.CreateResource(name);
            if (held)
                held->Load(name);
        }
    }
    void ReleaseMapTextures() override {
        for (rozu::cTexture*& t : g_mapTextures) {
            if (!t)
                continue;
            // Release answers the count that is left. Above zero somebody else still holds the
            // texture, which is reported, but the slot is cleared either way so that the next
            // preload fetches it anew.
            const int left = t->Release();
            if (left != 0)
                rozu::DebugMessagePrintf(rozu::DebugChannels(),
                                         "WARNING: non-zero reference count on release (%i)\n",
                                         left);
            t = nullptr;
        }
    }
    void AddPriorityKeyHandler(int key, OBJECT* receiver) override {
        ::AddPriorityKeyHandler(key, receiver, 0);
    }
    // Without the leading :: the call would find this override and recurse without end;
    // StopLoadingScreen and InstallRoot need it for the same reason.
    void AddKeyHandler(int key, OBJECT* receiver) override { ::AddKeyHandler(key, receiver); }
    void StopMusic() override {
        if (SoundMgr* s = SoundMgr::Get())
            s->StopMusic();
    }
    int MusicOption() override { return Options().nMusicSource; }
    int ViewOption() override { return Options().wCostumeView; }
    bool LoginWindowExists() override { return ClientStartup().LoginWindowExists(); }
    // The message is dropped when no login notice function is linked.
    void ShowLoginMessage(int kind, int value) override {
        if (SceneLinks().showLoginNotice)
            SceneLinks().showLoginNotice(kind, value);
    }
    void StopLoadingScreen() override { ::StopLoadingScreen(); }
    const char* InstallRoot() override { return ::InstallRoot(); }
};

}  // namespace


void InstallGameEntryShell() {
    // Static, because the link is given its address and uses it after this function has returned.
    static AppGameShell shell;
    SetGameShellLink(&shell);
}
