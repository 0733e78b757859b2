#include "windows/trade/web/WebInstall.h"

#include <cstring>

#include "app/Cursor.h"
#include "app/ImeView.h"
#include "app/ProcControl.h"
#include "net/CLSock.h"
#include "net/CSessionMng.h"
#include "platform/window/Window.h"
#include "ui/UiServices.h"
#include "ui/flash/InterWebFlash.h"
#include "windows/interface/CharacterInfo.h"
#include "windows/interface/IFManager.h"
#include "windows/interface/InterExit.h"
#include "windows/interface/InterMiniMap.h"
#include "windows/interface/InterfaceWindows.h"
#include "windows/pregame/LoginInfo.h"
#include "windows/trade/web/InterWeb.h"

namespace {

using S = InterfaceWindowSlot;

// The slot's object when it is the web window (another builder may have filled the slot).
InterWeb* WebWindow() {
    return g_pIFManager ? dynamic_cast<InterWeb*>(g_pIFManager->Window(S::kInterWeb)) : nullptr;
}

void InstallMallLinks() {
    WebMallLinks& l = WebMall();
    l.serverId = [] { return Login().serverId; };
    l.serverAddress = [] { return std::string(Login().rememberedHost); };
    // The login server's reply: the account id and the member code.
    l.accountId = [] {
        return std::string(LoginValues().loginId,
                           strnlen(LoginValues().loginId, sizeof LoginValues().loginId));
    };
    l.memberCode = [] {
        return std::string(LoginValues().webKey,
                           strnlen(LoginValues().webKey, sizeof LoginValues().webKey));
    };
    l.ownName = [] { return std::string(OwnCharacterInfo().name); };
    l.ownLevel = [] { return static_cast<int>(OwnCharacterInfo().level); };
    l.ownSide = [] { return static_cast<int>(OwnCharacterInfo().side & 0xFF); };
    l.premiumMark = [] {
        return g_pIFManager ? static_cast<int>(g_pIFManager->m_wPremiumLevel) : 0;
    };
    l.pcRoomBenefit = [] { return g_pIFManager && g_pIFManager->m_wPcRoomLevel != 0; };
    l.send = [](const uint8_t* packet, int n) {
        CLSock* c = GameConnection();
        return c && c->SendPacket(packet, n);
    };
    l.clickWebWindow = [](int control) {
        if (InterWeb* w = WebWindow())
            w->OnMessage(UiMessageKind::kClick, control, 0);
    };
    l.openShopPage = [](int frameKind, const char* address, int width, int height) {
        if (InterWeb* w = WebWindow())
            w->OpenShopPage(frameKind, address, width, height);
    };
    l.setWebViewOpen = [](bool open) { WebViewOpenFlag() = open; };
    l.restoreCursor = [] {
        SetCursorMode(0);
        UiShell().SetStandardCursor();
        platform::window::SetFocus(platform::window::kMainWindowHandle);
    };
}

InterfaceWindowOps WebOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterWeb(&manager);
    };
    ops.query = [](OBJECT* window, InterfaceQuery query, intptr_t) -> intptr_t {
        if (query == InterfaceQuery::kShown)
            return static_cast<InterWeb*>(window)->IsFlashMallOpen() ? 1 : 0;
        return 0;
    };
    return ops;
}

}  // namespace

bool& WebViewOpenFlag() {
    static bool open = false;
    return open;
}

void InstallWebWindow() {
    RegisterInterfaceWindow(S::kInterWeb, WebOps());
    InstallMallLinks();
    // The exit dialog closes the mall with the rest of the web window.
    ExitWindow().closeWebWindow = [] {
        if (InterWeb* w = WebWindow())
            w->OpenPage(WebPageKind::kMallClose, nullptr, 0);
    };
    MiniMapWorld().flashMallOpen = [] {
        InterWeb* w = WebWindow();
        return w && w->IsFlashMallOpen();
    };
    ImeLinks ime;
    ime.flashMallTakes = [](uint32_t message, uintptr_t w, intptr_t l) {
        if (SceneControl().sceneState != SceneState::kInGame)
            return false;
        InterWeb* web = WebWindow();
        return web && web->IsFlashMallOpen() && web->flash->OnWindowMessage(message, w, l);
    };
    AddImeLinks(std::move(ime));
}
