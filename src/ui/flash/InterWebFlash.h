#pragma once
// The item-mall window of the in-game web window: a frame around a 980 x 700 movie that gets
// the player's account and character data as one variable when it starts, and whose two
// commands open the payment pages in the web window's browser frames. While it is open the main
// window's mouse and key messages are offered to the movie first.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/WindowMessages.h"
#include "ui/INTERBASE.h"
#include "ui/flash/FlashHost.h"

class InterWindow;
class ButtonClass;

constexpr const char* kMallFrameImage = "..\\datas\\interface\\DATA\\Auction_main.bmp";
constexpr const char* kMallCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kMallMovie = "datas\\interface\\flash\\loadArea.swf";
constexpr const char* kMallVariable = "myObject.webMall";
constexpr int kMallMovieWidth = 980, kMallMovieHeight = 700;
constexpr int kMallMovieX = 18, kMallMovieY = 38;  // inside the frame
constexpr int kMallCloseId = 80;
constexpr int kMallCloseX = 988, kMallCloseY = 6;
constexpr int kMallKeyClass = 120;
constexpr int kMallInnerTextSize = 256;
constexpr int kMallBuffSlots = 50;
constexpr int kMallBagSlots = 36;
constexpr uint16_t kWebMallRequestOpcode = 212;
constexpr uint8_t kWebMallClosed = 2;
// The web window's controls that close its cash-charge frame and its payment frame.
constexpr int kWebCashFrameClose = 105;
constexpr int kWebPaymentFrameClose = 106;
// Page kinds of the open request.
constexpr int kMallPageOpen = 7;
constexpr int kMallPageClose = 5;

// One slot of the item-buff icon list.
struct MallBuffIcon {
    bool empty = true;    // no icon in the slot
    int kind = 0;         // 8 and 9: the two premium buffs
    std::string endDate;  // "%d/%d/%d"
    std::string endTime;  // "%d:%d"
};

// The addresses and the code that name the shop to the mall service.
struct WebMallSettings {
    std::string mallCode = "GAMEMALL";
    std::string topUpAddress = "https://billing.example.com/charge";
    std::string signInHost = "https://member.example.com";
};
WebMallSettings& MallSettings();

// What the mall window reads of the game and asks of its web window. Each member's owner is
// named where the composition root fills it; an empty member answers "none".
struct WebMallLinks {
    // The game server the player entered, and the login server's answers.
    std::function<uint32_t()> serverId;
    std::function<std::string()> serverAddress;  // dotted IPv4
    std::function<std::string()> accountId;
    std::function<std::string()> memberCode;
    // The own character and the interface manager's values.
    std::function<std::string()> ownName;
    std::function<int()> ownLevel;
    std::function<int()> ownSide;      // 1 or 2
    std::function<int()> premiumMark;  // 0, 1 or 2
    std::function<bool()> pcRoomBenefit;
    // The inventory's bag list: the empty slots among its first 36.
    std::function<int()> emptyBagSlots;
    // The item-buff icon list's first count slots (fewer when the list is shorter).
    // owner: subsystem 12, the main HUD's item-buff list
    std::function<std::vector<MallBuffIcon>(int count)> buffIcons;
    // The game connection: true when the request went out.
    std::function<bool(const uint8_t* packet, int length)> send;
    // The chat window's input line.
    std::function<void(bool focus)> chatInputFocus;
    // The options window and the inventory are closed when shown.
    std::function<void()> closeOptionsAndInventory;
    // The web window: a click on one of its controls, a page in one of its browser frames,
    // its shop frames and its try-on preview drawn over the movie, and the preview's frame.
    // owner: subsystem 18, the web window's frames and preview
    std::function<void(int control)> clickWebWindow;
    std::function<void(int frameKind, const char* address, int width, int height)> openShopPage;
    std::function<void()> drawOverMovie;
    std::function<bool(platform::window::RECT* frame)> previewShown;
    // The web-view-open flag that suspends the player's own actions.
    std::function<void(bool open)> setWebViewOpen;
    // Cursor mode 0, the standard cursor and the keyboard focus back to the main window.
    std::function<void()> restoreCursor;
};
WebMallLinks& WebMall();

class InterWebFlash : public INTERBASE, public CUIFlashBase {
public:
    explicit InterWebFlash(OBJECT* webWindow, int32_t* webX = nullptr, int32_t* webY = nullptr);
    ~InterWebFlash() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void OpenPage(int kind, const char* text, int value);
    // A main-window message offered to the movie; true when the movie took it.
    bool OnWindowMessage(uint32_t message, platform::window::WPARAM wParam,
                         platform::window::LPARAM lParam);
    void BuildMallParameters(int value);
    void OnFlashLoaded() override;
    void OnFlashCommand(std::string command, std::string arguments) override;
    bool IsOpen() const;

    InterWindow* frame = nullptr;
    ButtonClass* closeButton = nullptr;
    int32_t parametersPassed = 0;
    std::string mallParameters;
    int32_t requestValue = 0;

private:
    void Open(int value);
    void Close();
    void SendCloseRequest();
    void Draw();
    void Centre();
    bool WithSiteWindow(uint32_t message, platform::window::WPARAM wParam,
                        platform::window::LPARAM lParam);
};

// The frame's place on a screen: centred, and never left of or above its corner.
int MallFrameOffset(int screen, int picture);
