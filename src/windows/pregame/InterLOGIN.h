#pragma once
// The login screen (scene state 1): the account box or the launcher's words log in at the login
// server, the second password is asked for or registered, the server list shows a load gauge
// per channel, the chosen channel's game server is reached and logged into, and the game
// server's answers hand over to character select (2) or the server merge (7).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/image/ImagePrefetch.h"
#include "ui/INTERBASE.h"

class ButtonClass;
class CheckBoxClass;
class CSessionMng;
class EditBox;
class InterAge;
class InterKeyboardNumOnly;
class InterSTATIC;
class InterWindow;
class PregameRandom;
class TextBox;
namespace rozu {
class cTexture;
}

// Button and box ids of the login screen.
namespace LoginId {
constexpr int kGotoLogin = 0, kGotoGame = 1;
constexpr int kServerRow = 10, kChannelRow = 20;
constexpr int kMessageOk = 99, kMessageOk2 = 100, kMessageCancel2 = 101;
constexpr int kWaitCancel = 102;  // the wait's own way out (page 0)
constexpr int kEntryOk = 104, kEntryCancel = 105;
constexpr int kNewOk = 107, kNewCancel = 108;
constexpr int kEntryEdit = 109, kNewEdit = 110, kConfirmEdit = 111;
constexpr int kIdentityOk = 112, kIdentityCancel = 113, kIdentityEdit = 114;
constexpr int kPasswordOn = 115, kPasswordOff = 116;
constexpr int kSettingsChange = 117, kSettingsOk = 118, kSettingsCancel = 119;
constexpr int kSettingsOnBox = 120, kSettingsOffBox = 121;
constexpr int kLoginOk = 123, kLoginCancel = 124;
constexpr int kAccountEdit = 200, kPasswordEdit = 201;
}  // namespace LoginId

// Game packets of the login road.
namespace LoginOpcode {
constexpr uint16_t kGameLogin = 1;
constexpr uint16_t kGameLoginReply = 2;
constexpr uint16_t kAfterLogin = 5638;
constexpr uint16_t kNextSceneRequest = 5688;
constexpr uint16_t kNextScene = 5689;
constexpr uint16_t kGameError = 9472;
}  // namespace LoginOpcode

constexpr int kGameLoginPayload = 100;
constexpr uint32_t kChannelNameColor = 0xC89EF9E4u;
constexpr uint32_t kChannelFullColor = 0xFFFF3232u;

// The login-road settings that may differ per build.
struct LoginSettings {
    std::string refusedSecondPassword = "40725963";
};
LoginSettings& LoginSettingsValues();

// The pre-game 3D scene (its own subsystem): built, drawn and released by the login window.
// The scene module (PregameScene.h) fills these at start-up.
struct PregameSceneLinkSet {
    std::function<void()> build;
    std::function<bool()> exists;
    std::function<void()> draw;
    std::function<void()> release;
};
PregameSceneLinkSet& PregameSceneLinks();

// What the login window asks of the interface manager.
// owner: subsystem 12, interface manager (text refill, SaveUserFiles).
struct LoginManagerLinkSet {
    std::function<void()> refillTexts;
    std::function<void()> saveUserFiles;  // TRc.cfg among them; the default writes TRc.cfg
};
LoginManagerLinkSet& LoginManagerLinks();

class InterLOGIN : public INTERBASE {
public:
    InterLOGIN();
    ~InterLOGIN() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowLoginMessage(int kind, int code);
    void LoginByButton(const char* account, const char* password);
    void AutoLogin();
    void ShowServerList();
    void DrawServerList();
    void ConnectGameServer();
    bool ConfirmSecondPassword();
    void ShowPasswordEntry(bool show);
    void ShowNewPassword(bool show);
    void ShowIdentityEntry(bool show);
    void ShowPasswordSettings(bool show);
    void BuildLoginScene();
    void ReleaseLoginScene();
    static std::string GetMacAddressText();

    // The game packet handler (message 1006), for a packet of at most `available` bytes.
    void OnGamePacket(const uint8_t* packet, size_t available);
    // The message box's page, -1 while hidden.
    int MessagePage() const;
    const char* MessageText() const;
    bool MessageVisible() const;

    InterWindow* loginBox = nullptr;
    EditBox* accountEdit = nullptr;
    EditBox* passwordEdit = nullptr;
    ButtonClass* okButton = nullptr;
    ButtonClass* cancelButton = nullptr;
    int32_t passwordFocused = 0;
    int32_t gameLoginDelay = 0;
    float titleAlpha = 0;
    int32_t messageCode = 0;
    int32_t titleX = 0, titleY = 0, titleW = 0, titleH = 0;
    rozu::cTexture* titleTexture = nullptr;
    InterAge* ageMark = nullptr;
    InterWindow* messageBox = nullptr;
    InterSTATIC* messageText = nullptr;
    ButtonClass* okPage1 = nullptr;
    ButtonClass* okPage2 = nullptr;
    ButtonClass* cancelPage2 = nullptr;
    ButtonClass* cancelWait = nullptr;  // on page 0, the wait for a server
    int32_t secondPasswordStep = -1;
    InterWindow* serverBox = nullptr;
    TextBox* serverTexts[10] = {};
    ButtonClass* serverButtons[10] = {};
    TextBox* channelNameTexts[10] = {};
    ButtonClass* channelButtons[10] = {};
    TextBox* channelStatusTexts[10] = {};
    ButtonClass* gotoLoginButton = nullptr;
    ButtonClass* gotoGameButton = nullptr;
    InterWindow* passwordEntry = nullptr;
    EditBox* entryEdit = nullptr;
    InterWindow* newPassword = nullptr;
    EditBox* newEdit = nullptr;
    EditBox* confirmEdit = nullptr;
    InterWindow* identityEntry = nullptr;
    EditBox* identityEdit = nullptr;
    ButtonClass* passwordOnButton = nullptr;
    ButtonClass* passwordOffButton = nullptr;
    InterWindow* passwordSettings = nullptr;
    CheckBoxClass* settingsOnBox = nullptr;
    CheckBoxClass* settingsOffBox = nullptr;
    std::unique_ptr<CSessionMng> loginConnection;
    char gameHost[80] = {};
    int32_t gamePort = 0;
    rozu::cTexture* serverNameL = nullptr;
    rozu::cTexture* serverDownL = nullptr;
    rozu::cTexture* channelNameR = nullptr;
    rozu::cTexture* gauge[3] = {};
    int32_t gaugeX = 195, gaugeY = 6, gaugeW = 0, gaugeH = 0;
    InterKeyboardNumOnly* keypad = nullptr;
    std::string newPasswordText;

private:
    void OnButton(int id);
    // Cancel or Escape while the message box waits for a server (page 0): the connections are
    // closed and the login box is back. False when no wait is shown.
    bool LeaveWait();
    // The connections closed, every screen of the road hidden, the login box back with the
    // account kept and the password box empty.
    void ReturnToLoginBox();
    void OnEnter();
    void OnTab();
    void OnSessionEvent(int kind, intptr_t param, intptr_t extra);
    bool FailureCountCloses(int kind, intptr_t count);
    void ShowFailure(uint32_t first, intptr_t count, bool withLastLine);
    void ShowMessageText(const std::string& text, int page);
    void ShowMessageEntry(uint32_t entry, int page);
    void RequestServerList();
    void GoToGame();
    bool OpenLoginSession();
    void HideMessageBox();
    void ClearSecretBoxes();
    void DrawScene();
    void SetSceneState(int state);
    InterWindow* MakeFrame(int x, int y, const char* path);
    ButtonClass* MakeButton(InterWindow* frame, int x, int y, int id, const char* path,
                            int page = -1);
    EditBox* MakeEdit(InterWindow* frame, int x, int y, int w, int h, int mode, int id,
                      int maxLength);

    std::unique_ptr<PregameRandom> random_;
    bool sceneBuilt_ = false;
};

// The login window while it exists (the scene controller keeps it here).
InterLOGIN* LoginWindow();
void SetLoginWindow(InterLOGIN* window);

// Every picture the login window loads as an interface texture, by the path it loads it with:
// its age marks, its own in the order it loads them, then its keypad's.
std::vector<std::string> LoginWindowImages();
// Those pictures as requests to make them ahead, with the parameters the window loads them with.
std::vector<platform::gfx::image::PrefetchRequest> LoginWindowImageRequests();

// The gauge of a channel row by its load: the texture (1..3, 0 for none) and the segments.
struct ChannelGauge {
    int texture;
    int segments;
};
ChannelGauge GaugeForLoad(int load);

// The lines (text-table numbers) of a login message, -1 for the server's own text; the page
// (0 or 1); false for a kind that shows no box.
bool LoginMessageLines(int kind, int code, int lines[3], int* count, int* page);
