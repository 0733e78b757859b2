#pragma once
// The in-game web window: the bar over an embedded browser for the board, the party list,
// pages named by other windows and titled pages; the item mall window with its two payment
// pop-ups; and the try-on preview beside the mall. Other windows open a page with OpenPage and
// close it with page kind 5.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/INTERBASE.h"
#include "ui/web/CWndBrowser.h"

class ButtonClass;
class InterWebFlash;
class InterWebPreview;
class InterWindow;

namespace WebPageKind {
constexpr int kPlainBar = 1;
constexpr int kBoard = 3;
constexpr int kNamedPage = 4;
constexpr int kClose = 5;
constexpr int kMallClose = kClose;
constexpr int kMallOpen = 7;
constexpr int kPartyList = 8;
constexpr int kTitled = 15;
constexpr int kAddress = kTitled;
}  // namespace WebPageKind

// A form-encoded POST goes with every shop page.
constexpr const char* kShopPageHeaders = "Content-Type: application/x-www-form-urlencoded\r\n";

// Controls of the web window (message 1012 ids).
namespace WebControl {
constexpr int kBarClose = 99;
constexpr int kTitledClose = 103;
constexpr int kTitled2Close = 104;
constexpr int kCashClose = 105;
constexpr int kPayClose = 106;
}  // namespace WebControl

// Texts the window shows.
namespace WebText {
constexpr int kBarredMap = 40;
constexpr int kRefusedKind = 839;
constexpr int kNamedPageDefault = 708;
constexpr int kBoardTitle = 1121;
constexpr int kPartyTitle = 1462;
constexpr int kPartyLevel = 1461;
constexpr int kTitledBar = 1123;
constexpr int kTitledBar2 = 1029;
}  // namespace WebText
constexpr int kPartyListLevel = 10;
constexpr int kNarrowScreen = 800;

// The deployment's page addresses and the board's service code.
struct WebPageSettings {
    std::string boardAddress = "http://127.0.0.1/board/list.html";
    std::string partyListAddress = "http://127.0.0.1/party/list.html";
    std::string serviceCode = "DEMO";
};
WebPageSettings& WebPages();
// The deployment's own addresses and code from CLIENT_WEB_BOARD_ADDRESS,
// CLIENT_WEB_PARTY_LIST_ADDRESS and CLIENT_WEB_SERVICE_CODE; an unset one keeps its value. Only
// an http or https address is taken (the page gets the account's form): any other is logged by
// its setting's name and the local page stays.
void LoadWebPageSettingsFromEnvironment();

// What the window reads of the game around it; an empty member answers "none".
struct WebWindowLinks {
    std::function<int()> currentMap;
    std::function<bool()> personalShopBusy;  // shows its own message
    std::function<bool()> abilityResetMode;
    std::function<void(int text, int channel)> systemLine;
    std::function<std::string()> loginId;
    std::function<std::string()> webKey;
    std::function<int()> ownLevel;
    std::function<std::string()> ownName;
    std::function<int()> serverNumber;
    std::function<int()> channel;  // 0-based
    std::function<int()> ownGender;
    // The item record's gender byte (offset 79); false for an unknown item.
    std::function<bool(uint64_t item, int* gender)> itemGender;
};
WebWindowLinks& WebWindowWorld();

// The board's form: the login id, the web key and the service code between 0x0B bytes.
std::string BoardPostData(const std::string& loginId, const std::string& webKey,
                          const std::string& serviceCode);

class InterWeb : public INTERBASE {
public:
    explicit InterWeb(OBJECT* manager);
    ~InterWeb() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // Opens, switches or closes a page (kind 5 closes; the open kind again closes it).
    void OpenPage(int kind, const char* text, int value);
    void OpenTitledPage(const char* address);
    bool IsOpen() const;
    bool IsFlashMallOpen() const;
    void ShowPreview(bool show, uint64_t itemId);
    // Which 0 the cash window, 1 the pay-close window; a null address is the mall's sign-in
    // page.
    void OpenPaymentWindow(int which, const char* address, int width, int height);
    void OpenShopPage(int which, const char* address, int width, int height) {
        OpenPaymentWindow(which, address, width, height);
    }
    void UpdateBrowserPosition();
    // Server messages 59393 (preview an item) and 59394 (close the preview).
    void OnPreviewPacket(const uint8_t* packet, int length);
    // The interface manager's message 213 opened the mall: its close sends 212/2 once.
    void SetMallOpenedByServer(bool on, int value);

    InterWindow* webBar = nullptr;
    InterWindow* titledBar = nullptr;
    InterWindow* titledBar2 = nullptr;
    InterWindow* cashWindow = nullptr;
    InterWindow* payCloseWindow = nullptr;
    ButtonClass* barClose = nullptr;
    InterWebFlash* flash = nullptr;
    InterWebPreview* preview = nullptr;
    uint8_t previewShown = 0;
    std::unique_ptr<CWndBrowser> browser;
    int browserWidth = 0, barHeight = 0, browserHeight = 0;
    int currentKind = WebPageKind::kClose;
    uint8_t mallOpenedByServer = 0;
    uint8_t mallCloseSent = 0;
    uint16_t mallValue = 0;
    // The last page's address and whether it carried a form (never the form itself).
    std::string lastAddress;
    bool lastHadForm = false;

private:
    void CloseBrowser();
    void ShowBar(const std::string& address, const std::string& post, const char* headers);
    bool NewBrowser(const platform::window::RECT& r);
    void SendMallClosed();
};

// Set while a web page or the mall is shown: the player's own actions wait meanwhile.
bool& WebViewOpenFlag();
// Maps on which the web window stays shut.
bool IsWebBarredMap(int map);

// The web-shop prompt: asks the server to open the item mall.
class InterWebShop : public INTERBASE {
public:
    explicit InterWebShop(OBJECT* manager);
    ~InterWebShop() override;
    void Show(bool show);
    bool IsShown() const;
    // True when it was shown and is now hidden.
    bool CloseIfShown();
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    InterWindow* frame = nullptr;
};

constexpr int kWebShopOk = 99;
constexpr int kWebShopCancel = 98;
constexpr int kWebShopBusyText = 2623;
constexpr uint32_t kWebShopStateWaitMs = 11000;
constexpr int kWebShopNarrowText = 1817;

// What the prompt reads of the own character: its state value and the tick of entering it, the
// present tick, and the two premium choices that let the buttons act while it is hidden.
struct WebShopLinks {
    std::function<int(uint32_t* enteredMs)> ownState;
    std::function<uint32_t()> nowMs;
    std::function<bool()> premiumRebirthChosen;
    std::function<bool()> cashItemChosen;
    // The web window whose mall the prompt opens.
    std::function<InterWeb*()> webWindow;
};
WebShopLinks& WebShopWorld();

// The mall request (212): byte 0 the sub-command, seven zero bytes.
bool SendWebMallRequest(uint8_t sub);
