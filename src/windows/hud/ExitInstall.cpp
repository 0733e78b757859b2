#include "windows/hud/ExitInstall.h"

#include "app/ExitDialogLink.h"
#include "app/ImeView.h"
#include "app/ProcControl.h"
#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "net/CLSock.h"
#include "net/GameEntry.h"
#include "net/PacketDispatcher.h"
#include "platform/window/Window.h"
#include "ui/InterWindow.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterExit.h"
#include "windows/hud/InterMAIN.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/pregame/EnterGameLoading.h"
#include "windows/pregame/InterLOGIN.h"
#include "windows/pregame/LoginInfo.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

Pinokio* OwnPinokio() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

}  // namespace

InterfaceWindowOps ExitWindowOps() {
    InterfaceWindowOps ops;
    // The Escape chain's step for the exit dialog: a shown dialog is hidden, and Escape ends.
    ops.escape = [](OBJECT* window, int) {
        auto* exitDialog = static_cast<InterExit*>(window);
        if (!exitDialog->frame || !exitDialog->frame->visible)
            return false;
        exitDialog->Toggle();
        return true;
    };
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterExit(&manager);
    };
    ops.toggle = [](OBJECT* window, int) { static_cast<InterExit*>(window)->Toggle(); };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* exitDialog = static_cast<InterExit*>(window);
        if (query == Q::kShown)
            return exitDialog->frame && exitDialog->frame->visible;
        if (query == Q::kAdjustExitHold) {
            exitDialog->holdCount += static_cast<int>(arg);
            return 1;
        }
        return 0;
    };
    return ops;
}

namespace {

// Set once a window wrote the user files and asked for the close.
bool g_closeAsked = false;

void CloseClient(const char* line) {
    g_closeAsked = true;
    LogLine("%s", line ? line : "");
    namespace w = platform::window;
    w::PostMessage(w::kMainWindowHandle, w::WM_CLOSE, 0, 0);
}

}  // namespace

void InstallExitWindow() {
    RegisterInterfaceWindow(S::kInterExit, ExitWindowOps());

    ExitDialogLinkSet& net = ExitDialogLinks();
    net.quitRequested = [] { return QuitRequestFlag(); };
    net.setQuitRequested = [](bool on) { SetQuitRequestFlag(on); };
    // A closed connection goes on reporting its close each frame: one dialog tells it.
    net.openDisconnectDialog = [](int reason) {
        if (!DisconnectDialog())
            InterExit::InterExitOnDisconnect(reason);
    };
    net.interfaceManagerExists = [] { return g_pIFManager != nullptr; };
    net.clearInterfaceManagerPointer = [] { g_pIFManager = nullptr; };
    // The game start lets the HUD send its ready request again and stands the player up.
    net.gameStartStep = [] {
        if (auto* hud = g_pIFManager ? dynamic_cast<InterMAIN*>(g_pIFManager->Window(
                                           S::kInterMAIN))
                                     : nullptr)
            hud->ResetReady();
    };
    // Closing the game window in the world is a way out too: the files are written as the
    // exit dialog writes them, unless a window did so already for this close.
    net.windowClosing = [] {
        if (g_pIFManager && !g_closeAsked)
            g_pIFManager->SaveUserFiles();
    };

    // The own character's records are the manager's (CharacterInfo.h); its id is the game
    // start's.
    InterfaceWorldLinks& world = InterfaceWorld();
    world.ownId = [] { return static_cast<int>(OwnObjectId()); };
    world.ownName = []() -> const char* { return OwnCharacterInfo().name; };
    world.ownJob = [] { return static_cast<int>(OwnCharacterInfo().job); };

    ManagerMessageLinks& m = ManagerMessages();
    m.send = [](const uint8_t* packet, int n) {
        if (CLSock* c = GameConnection())
            c->SendPacket(packet, n);
    };
    m.closeClient = CloseClient;
    m.dungeonOverlay = [] { return InstanceDungeonObject(); };

    ExitWindowLinks& e = ExitWindow();
    e.markState = [] {
        Pinokio* me = OwnPinokio();
        return me ? me->GetMarkStateA() : 0;
    };
    e.petOut = [] {
        Pinokio* me = OwnPinokio();
        return me && me->m_petId != -1 && me->m_petId != 0xFFFF;
    };
    // Both dialogs draw over the world: the world keeps being drawn while they are up.
    e.setWorldDrawFlags = [] { FrameRunning() = 1; };
    e.setImeTarget = [](OBJECT* target) {
        if (IME* ime = TheIme())
            ime->SetTarget(target);
    };
    e.closeLoginMessage = [] {
        ProcControl& scene = SceneControl();
        if (scene.sceneState == SceneState::kLogin)
            if (auto* login = dynamic_cast<InterLOGIN*>(scene.sceneObject))
                login->ShowLoginMessage(255, 0);
    };
    e.serverMove = [](const ServerMoveTarget& target) {
        LeaveGame();
        LoginInfo& info = Login();
        CopyServerHost(info.rememberedHost, sizeof info.rememberedHost, target.host);
        info.rememberedPort = static_cast<int32_t>(target.port);
        ProcControl& scene = SceneControl();
        scene.reconnect[0] = target.group;
        scene.reconnect[1] = target.index;
        scene.SetState(SceneState::kLogin);
        LastBuiltSceneState() = kNoSceneBuilt;
        scene.subState = kSubStateChangeServer;
        StartEnterGameLoading();
    };
}
