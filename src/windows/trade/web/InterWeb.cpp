#include "windows/trade/web/InterWeb.h"

#include <string>

#include "platform/window/WindowMessages.h"
#include "ui/UiServices.h"
#include "ui/flash/InterWebFlash.h"
#include "windows/interface/IFManager.h"

namespace pw = platform::window;

bool IsWebBarredMap(int map) {
    return map == 9001 || map == 9101 || map == 9201;
}

InterWeb::InterWeb(OBJECT* manager) : INTERBASE() {
    owner = manager;
    classId = ObjectClassId::kInterface;
    SetLayer(kInterBaseLayer);
    flash = new InterWebFlash(this, &x, &y);
}

InterWeb::~InterWeb() {
    for (CWndBrowser& b : shopBrowsers)
        b.Close();
    pageBrowser.Close();
    DeleteOwnedObjects();
    flash = nullptr;
}

intptr_t InterWeb::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kClick) {
        // 105 closes the cash-charge frame's page, 106 the payment frame's.
        if (param == kWebCashFrameClose)
            shopBrowsers[0].Close();
        else if (param == kWebPaymentFrameClose)
            shopBrowsers[1].Close();
    }
    return 1;
}

void InterWeb::OpenPage(int kind, const char* text, int value) {
    const auto& map = InterfaceWorld().currentMap;
    if (map && IsWebBarredMap(map()))
        return;
    switch (kind) {
        case WebPageKind::kMallOpen:
            if (flash)
                flash->OpenPage(kMallPageOpen, text, value);
            break;
        case WebPageKind::kMallClose:
            if (flash)
                flash->OpenPage(kMallPageClose, nullptr, 0);
            pageBrowser.Close();
            break;
        case WebPageKind::kAddress: {
            // A page by its address, in the window's own browser over the middle of the screen.
            if (!text || !*text)
                break;
            const int w = 798, h = 437;
            const int left = (UiShell().ScreenWidth() - w) / 2;
            const int top = (UiShell().ScreenHeight() - h) / 2;
            const pw::RECT place{left < 0 ? 0 : left, top < 0 ? 0 : top, 0, 0};
            const pw::RECT r{place.left, place.top, place.left + w, place.top + h};
            WebLoadingKind = 0;
            if (pageBrowser.Create(pw::kMainWindowHandle, 0, nullptr, &r, 0))
                pageBrowser.Navigate(text, "", "");
            break;
        }
        default:
            break;
    }
}

bool InterWeb::IsFlashMallOpen() const {
    return flash && flash->IsOpen();
}

void InterWeb::OpenShopPage(int frameKind, const char* address, int width, int height) {
    if (frameKind < 0 || frameKind > 1)
        return;
    std::string page = address ? address : MallSettings().signInHost + "/game_login/mall_login.qvx";
    const int left = (UiShell().ScreenWidth() - width) / 2;
    const int top = (UiShell().ScreenHeight() - height) / 2;
    const pw::RECT r{left < 0 ? 0 : left, top < 0 ? 0 : top, 0, 0};
    const pw::RECT place{r.left, r.top, r.left + width, r.top + height};
    CWndBrowser& b = shopBrowsers[frameKind];
    WebLoadingKind = 0;
    if (!b.Create(pw::kMainWindowHandle, 0, nullptr, &place, 0))
        return;
    b.Navigate(page.c_str(), "", kShopPageHeaders);
}
