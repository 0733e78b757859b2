#pragma once
// The in-game web window, as far as the mall window needs it: it keeps the mall window, opens
// and closes it on the page requests, and shows shop pages in its two browser frames. The web
// bar, the board pages and the try-on preview come with the rest of the window.
#include <cstdint>
#include <memory>

#include "ui/INTERBASE.h"
#include "ui/web/CWndBrowser.h"

class InterWebFlash;

namespace WebPageKind {
constexpr int kMallClose = 5;
constexpr int kMallOpen = 7;
constexpr int kAddress = 15;
}  // namespace WebPageKind

// A form-encoded POST goes with every shop page.
constexpr const char* kShopPageHeaders = "Content-Type: application/x-www-form-urlencoded\r\n";

class InterWeb : public INTERBASE {
public:
    explicit InterWeb(OBJECT* manager);
    ~InterWeb() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // Refused on the maps where the web window is barred.
    void OpenPage(int kind, const char* text, int value);
    bool IsFlashMallOpen() const;
    // Frame kind 0 the cash-charge frame, 1 the payment frame, centred on the screen; a null
    // address is the mall's sign-in page.
    void OpenShopPage(int frameKind, const char* address, int width, int height);

    InterWebFlash* flash = nullptr;
    // The browsers of the cash-charge frame and the payment frame, and of a page by address.
    CWndBrowser shopBrowsers[2];
    CWndBrowser pageBrowser;
};

// Set while a web page or the mall is shown: the player's own actions wait meanwhile.
bool& WebViewOpenFlag();
// Maps on which the web window stays shut.
bool IsWebBarredMap(int map);
