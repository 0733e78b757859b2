/*
 * Runs the way from the login box to the game server in one window object that owns the login box,
 * the server list, the message box and the second-password windows. Account and password go to a
 * login session; its answers come back through OnMessage as broadcast events, which OnSessionEvent
 * handles according to secondPasswordStep. Once the second password is settled the server list is
 * requested, and the chosen channel leads to ConnectGameServer. The game server's reply then sets
 * the next scene state. Typed secrets pass through the edit boxes and the IME buffer, so they must
 * be read before the boxes are hidden or cleared.
 */
#include "windows/pregame/InterLOGIN.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/AppTimer.h"
#include "app/ImeView.h"
#include "app/ProcControl.h"
#include "app/Startup.h"
#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "framework/MD5.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/CSessionMng.h"
#include "net/HeaderOnlyRequest.h"
#include "net/NetReader.h"
#include "ui/ButtonClass.h"
#include "ui/CheckBoxes.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceTexture.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/pregame/InterAge.h"
#include "windows/pregame/InterKeyboard.h"
#include "windows/pregame/LoginInfo.h"
#include "windows/pregame/PregameSystem.h"
#include "framework/LinkTables.h"

namespace {

InputLogKind gLoginRefusal("login refusal");

InterLOGIN* g_loginWindow = nullptr;
// These settings and the two link sets below are handed out by reference through the accessors
// further down. A link may be left empty: each call to one here tests it first.
LoginSettings g_settings;
PregameSceneLinkSet g_sceneLinks;
LoginManagerLinkSet g_managerLinks;

// The old-driver warning's pulse, shared by every login window of the process.
float g_warnGreen = 0;
// The sign of the pulse: 1 while the green part rises, -1 while it falls. DrawServerList turns it
// round at 255 and at 0.
int g_warnDirection = 1;

constexpr const char* kData = "..\\datas\\interface\\DATA\\";
constexpr const char* kDataLower = "..\\datas\\interface\\data\\";

std::string LowerDataPath(const char* name) {
    return std::string(kDataLower) + name;
}

// The pictures the login window loads, each named here once: the window loads them by these
// names, and LoginWindowImages hands the same names to the start-up, which has them made while
// the device is being created.
struct LoginImage {
    const char* folder;
    const char* name;
};
constexpr LoginImage kTitleImage{kData, "login_title.bmp"};
constexpr LoginImage kServerBoxImage{kData, "server_box.bmp"};
constexpr LoginImage kGotoLoginImage{kData, "server_btn_gotologin.bmp"};
constexpr LoginImage kGotoGameImage{kData, "server_btn_gotogame.bmp"};
constexpr LoginImage kLoginBoxImage{kData, "login_box.bmp"};
constexpr LoginImage kOkImage{kData, "npc_collate_btn.bmp"};
constexpr LoginImage kCancelImage{kData, "npc_enchant_btn_cancel.bmp"};
constexpr LoginImage kServerDownImage{kData, "server_btn_down_l.bmp"};
constexpr LoginImage kServerNameImage{kData, "server_btn_name_l.bmp"};
constexpr LoginImage kChannelNameImage{kData, "server_btn_name_r.bmp"};
// The order matters: GaugeForLoad numbers these pictures from 1, and the drawing code subtracts 1
// to index them.
constexpr LoginImage kGaugeImages[3] = {{kData, "server_status_gage1.bmp"},
                                        {kData, "server_status_gage2.bmp"},
                                        {kData, "server_status_gage3.bmp"}};
constexpr LoginImage kMessageBoxImage{kDataLower, "msg_box_brown.bmp"};
constexpr LoginImage kPasswordEntryImage{kDataLower, "_2ndPass.bmp"};
constexpr LoginImage kNewPasswordImage{kDataLower, "_2ndPassAdd.bmp"};
constexpr LoginImage kIdentityEntryImage{kDataLower, "_2ndPassJumin.bmp"};
constexpr LoginImage kSettingsImage{kDataLower, "_2ndPass_Set.bmp"};
constexpr LoginImage kSettingsChangeImage{kDataLower, "_2ndPass_Change.bmp"};
constexpr LoginImage kSettingsOnImage{kDataLower, "option_btn_on.bmp"};
constexpr LoginImage kSettingsOffImage{kDataLower, "option_btn_off.bmp"};
// The first picture is the button at rest; the second serves both for the pointer over it and for
// the press.
constexpr LoginImage kPasswordOnImages[2] = {{kDataLower, "_2ndPass_On1.bmp"},
                                             {kDataLower, "_2ndPass_On2.bmp"}};
constexpr LoginImage kPasswordOffImages[2] = {{kDataLower, "_2ndPass_Off1.bmp"},
                                              {kDataLower, "_2ndPass_Off2.bmp"}};

// In the order the window loads them, so that the first ones are made first.
constexpr const LoginImage* kLoginImages[] = {
    &kTitleImage,           &kServerBoxImage,      &kGotoLoginImage,
    &kGotoGameImage,        &kLoginBoxImage,       &kOkImage,
    &kCancelImage,          &kServerDownImage,     &kServerNameImage,
    &kChannelNameImage,     &kGaugeImages[0],      &kGaugeImages[1],
    &kGaugeImages[2],       &kMessageBoxImage,     &kPasswordEntryImage,
    &kNewPasswordImage,     &kIdentityEntryImage,  &kSettingsImage,
    &kSettingsChangeImage,  &kSettingsOnImage,     &kSettingsOffImage,
    &kPasswordOnImages[0],  &kPasswordOnImages[1], &kPasswordOffImages[0],
    &kPasswordOffImages[1],
};

std::string PathOf(const LoginImage& image) {
    return std::string(image.folder) + image.name;
}

// Text that does not fit is cut, and the result is zero-terminated either way. A null source gives
// an empty string. Source and target must not overlap, since snprintf does not allow it.
void CopyText(char* out, size_t size, const char* in) {
    if (!out || size == 0)
        return;
    std::snprintf(out, size, "%s", in ? in : "");
}

// Changes only a to z, in place; digits, signs and bytes outside ASCII stay as they are.
void UpperAscii(char* text) {
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z')
            *text = static_cast<char>(*text - 'a' + 'A');
}

void EndImeInput() {
    if (IME* ime = TheIme())
        ime->EndInput();
}

// The IME's edit buffer (where a focused box's text lives while it is typed).
const char* ImeBuffer() {
    CImeView* view = TheImeView();
    return view ? view->text : "";
}

// The caret and length counters go back to 0 together with the text, so that the view does not go
// on counting characters that have been wiped. The display copy is separate from the view and is
// wiped even when there is no view.
void ClearImeBuffer() {
    if (CImeView* view = TheImeView()) {
        WipeText(view->text, sizeof view->text);
        WipeText(view->composition, sizeof view->composition);
        view->caret = view->length = view->caretChars = view->lengthChars = 0;
        view->prevCaretChars = view->prevLengthChars = 0;
    }
    WipeText(ImeDisplayText(), kImeDisplaySize);
}

void WipeBox(EditBox* box) {
    if (box)
        WipeText(box->boxText, sizeof box->boxText);
}
bool Shown(const InterWindow* w) {
    return w && w->visible;
}

}  // namespace

std::vector<std::string> LoginWindowImages() {
    // The age marks come first: the window sets them up before anything of its own.
    std::vector<std::string> paths = {kAgeAllImage, kAgeFifteenImage, kAgeForceImage,
                                      kAgeNoticeImage};
    for (const LoginImage* image : kLoginImages)
        paths.push_back(PathOf(*image));
    // The keypad's list is a temporary that lives until the loop ends, so its strings can be moved
    // out instead of copied.
    for (std::string& path : InterKeyboardNumOnly::Images())
        paths.push_back(std::move(path));
    return paths;
}

// Keeps the order of LoginWindowImages, so the pictures needed first are also requested first.
std::vector<platform::gfx::image::PrefetchRequest> LoginWindowImageRequests() {
    std::vector<platform::gfx::image::PrefetchRequest> requests;
    for (const std::string& path : LoginWindowImages())
        requests.push_back(InterfacePrefetchRequest(path));
    return requests;
}

LoginSettings& LoginSettingsValues() {
    return g_settings;
}
PregameSceneLinkSet& PregameSceneLinks() {
    return g_sceneLinks;
}
LoginManagerLinkSet& LoginManagerLinks() {
    return g_managerLinks;
}
InterLOGIN* LoginWindow() {
    return g_loginWindow;
}
// Only remembers the pointer and takes no ownership. The window clears it again when it is
// destroyed, provided it is still the one remembered.
void SetLoginWindow(InterLOGIN* window) {
    g_loginWindow = window;
}

// Segments are the load divided by ten and rounded up, and the picture changes above 50 and above
// 90. Load 0 gives picture 1 with no segment, 1 gives one segment, 51 gives picture 2 with six,
// and 91 gives picture 3 with ten. Above 100 the picture is 0, which the drawing code takes as no
// gauge at all.
ChannelGauge GaugeForLoad(int load) {
    if (load > 100)
        return {0, 0};
    const int texture = load <= 50 ? 1 : load <= 90 ? 2 : 3;
    return {texture, std::min((load + 9) / 10, 10)};
}

// Translates a message kind and code into entries of the main text table and the page of the
// message box. False means there is nothing to show. At most three lines may be set, because the
// caller's array holds three; the page stays 1, the one with a single OK button, unless a case
// changes it.
bool LoginMessageLines(int kind, int code, int lines[3], int* count, int* page) {
    *count = 0;
    *page = 1;
    auto set = [&](std::initializer_list<int> l) {
        for (int v : l)
            lines[(*count)++] = v;
    };
    switch (kind) {
        case 2:
            switch (code) {
                case 9: set({47}); break;
                case 10: set({1158, 46}); break;
                case 15: set({48, 49}); break;
                case 19: set({50}); break;
                case 22: set({63}); break;
                // The -1 is no table entry: ShowLoginMessage puts the login server's own message
                // text in its place.
                case 23: set({-1}); break;
                case 24: set({52}); break;
                case 25: set({53, 54}); break;
                case 26: set({804}); break;
                case 27: set({2216}); break;
                case 29: set({1859}); break;
                case 30: set({1860}); break;
                case 31: set({4046}); break;
                case 32: set({4438}); break;
                case 34: set({65}); break;
                case 98: set({45}); break;
                // A refusal code without a text of its own still gets the general text 711, so a
                // new server code is not silent.
                default: set({711}); break;
            }
            return true;
        case 3:
            set({0, 1, 805});
            *page = 0;
            return true;
        case 4:
            set({806, 807});
            return true;
        case 5:
            set({66});
            return true;
        case 6:
            set({44});
            return true;
        case 100: {
            // Codes of kind 100 without a text here fall back to 711 as well. Runs of codes are
            // mapped by their distance from the first: 10014 gives 3981 + 2 = 3983, and 10105
            // gives 3880 + 2 = 3882. ShowLoginMessage turns 10008 and 10009 into session events
            // before it asks for lines.
            int t = 711;
            if (code == 10001) t = 3871;
            else if (code == 10002) t = 3872;
            else if (code == 10003) t = 3873;
            else if (code == 10004 || code == 10101) t = 3874;
            else if (code == 10005 || code == 10102) t = 3879;
            else if (code == 10006 || code == 10007) t = 3875;
            else if (code == 10008 || code == 10009) return false;
            else if (code == 10010) t = 3877;
            else if (code == 10011) t = 3878;
            else if (code >= 10012 && code <= 10018) t = 3981 + (code - 10012);
            else if (code >= 10103 && code <= 10106) t = 3880 + (code - 10103);
            else if (code == 10107) t = 3988;
            else if (code == 10108) t = 3991;
            else if (code >= 20001 && code <= 20005) t = 3884;
            else if (code == 20101) t = 3885;
            else if (code == 20102) t = 3886;
            else if (code == 20201) t = 3887;
            else if (code == 20202) t = 3888;
            else if (code == 20203) t = 3989;
            else if (code == 20204) t = 3990;
            set({t});
            return true;
        }
        default:
            return false;
    }
}

// ---- construction ---------------------------------------------------------------------------

InterWindow* InterLOGIN::MakeFrame(int fx, int fy, const char* path) {
    // Each frame starts hidden, without a drag bar or close button and deaf to Escape, so a player
    // leaves it only by the buttons and keys this class handles itself.
    InterWindow* w = new InterWindow(fx, fy, path, this, false);
    w->SetDragBar(false);
    w->ShowCloseButton(false);
    w->SetEscClose(false);
    w->SetBackFill(false);
    w->visible = 0;
    return w;
}

// The button takes its size from its picture, so only the corner is given. A negative page puts it
// on the frame as a whole; otherwise it belongs to that one page. Registering it for the left
// mouse button is part of making it, and its click comes back to OnButton with the id.
ButtonClass* InterLOGIN::MakeButton(InterWindow* frame, int bx, int by, int id, const char* path,
                                    int page) {
    int h = 0;
    const int w = ImageWidth(path, &h);
    ButtonClass* b = new ButtonClass(bx, by, bx + w, by + h, this, id, path);
    if (frame) {
        if (page < 0)
            frame->AddControl(b);
        else
            frame->AddControlToPage(page, b);
    }
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, b);
    return b;
}

// The box and the mouse registration go together as for buttons, but here the frame must not be
// null. maxLength is the only limit on what is typed; the code that reads the boxes checks no
// upper length.
EditBox* InterLOGIN::MakeEdit(InterWindow* frame, int ex, int ey, int w, int h, int mode, int id,
                              int maxLength) {
    EditBox* e = EditBox::EditBoxWithId(ex, ey, w, h, this, mode, id);
    e->SetMaxLength(maxLength);
    frame->AddControl(e);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, e);
    return e;
}

InterLOGIN::InterLOGIN() {
    classId = 14;
    layer = 6;
    ApplicationTimer().Reset();
    ApplicationTimer().Stop();
    // Must exist before BuildLoginScene, which sets the mark up and starts the timer stopped just
    // above.
    ageMark = new InterAge(0, this, 0);
    BuildLoginScene();

    // A connection left from an earlier game session ends here. The global pointer is cleared at
    // once, so that nobody finds the deleted object through it.
    delete GameConnection();
    SetGameConnection(nullptr);
    if (g_managerLinks.refillTexts)
        g_managerLinks.refillTexts();
    std::memset(LoginInfo::serverAccount(), 0, 20);

    random_ = std::make_unique<PregameRandom>(Pregame().RandomSeed());
    // A wait of 0 to 999 ms, slept in ConnectGameServer just before the game login is sent. The
    // same generator shuffles the keypad.
    gameLoginDelay = random_->Below(1000);

    UiHooks& shell = UiShell();
    const int sw = shell.ScreenWidth(), sh = shell.ScreenHeight();
    const std::string title = PathOf(kTitleImage);
    titleTexture = shell.LoadInterfaceTexture(title.c_str(), true);
    titleW = ImageWidth(title.c_str(), &titleH);
    titleX = (sw - titleW) / 2;
    // On a screen lower than 701 the title moves up to leave room for the boxes below it.
    titleY = sh < 701 ? 1 : 40;

    // The server list.
    const std::string serverPath = PathOf(kServerBoxImage);
    int h = 0;
    int w = ImageWidth(serverPath.c_str(), &h);
    // Higher screens place the list 155 below the middle; on lower ones it stands 20 above the
    // bottom edge. A picture 350 high would start at 364 on a 768 high screen and at 230 on a 600
    // high one.
    serverBox = MakeFrame((sw - w) / 2, sh > 700 ? (sh - h) / 2 + 155 : sh - h - 20,
                          serverPath.c_str());
    serverBox->SetTitle(InterfaceTextTable().GetText(29), false);
    serverBox->SetContentDrawer(this);

    // Built early because its frame position decides where the second-password windows stand. It
    // stays hidden until one of them opens.
    keypad = new InterKeyboardNumOnly(this, true, *random_);
    int keypadX = 0, keypadY = 0;
    keypad->GetFramePosition(&keypadX, &keypadY);

    gotoLoginButton =
        MakeButton(serverBox, 410, 297, LoginId::kGotoLogin, PathOf(kGotoLoginImage).c_str());
    gotoGameButton =
        MakeButton(serverBox, 246, 297, LoginId::kGotoGame, PathOf(kGotoGameImage).c_str());
    // Both buttons stay hidden until ShowServerList has something to act on.
    gotoLoginButton->SetShow(false);
    gotoGameButton->SetShow(false);

    // The login box.
    const std::string loginPath = PathOf(kLoginBoxImage);
    w = ImageWidth(loginPath.c_str(), &h);
    loginBox = MakeFrame((sw - w) / 2, (sh - h) / 2 + 165, loginPath.c_str());
    accountEdit = MakeEdit(loginBox, 58, 73, 106, 12, EditMode::kText, LoginId::kAccountEdit, 20);
    passwordEdit =
        MakeEdit(loginBox, 58, 134, 106, 12, EditMode::kPassword, LoginId::kPasswordEdit, 12);
    okButton = MakeButton(loginBox, 97, 222, LoginId::kLoginOk, PathOf(kOkImage).c_str());
    cancelButton =
        MakeButton(loginBox, 163, 222, LoginId::kLoginCancel, PathOf(kCancelImage).c_str());
    passwordFocused = 0;
    // With account and password given at launch the login box stays hidden, as the end of this
    // constructor can log in without it. Otherwise the box opens with the account field ready for
    // typing.
    if (LoginInfo::account()[0] && LoginInfo::passwordText()[0]) {
        accountEdit->KillFocus();
        passwordEdit->KillFocus();
        EndImeInput();
    } else {
        loginBox->Show(true);
        accountEdit->SetFocus();
    }

    // The rows of the server and channel columns.
    int rowW = 0, rowH = 0, chW = 0, chH = 0;
    const std::string downL = PathOf(kServerDownImage);
    const std::string nameL = PathOf(kServerNameImage);
    const std::string nameR = PathOf(kChannelNameImage);
    rowW = ImageWidth(downL.c_str(), &rowH);
    chW = ImageWidth(nameR.c_str(), &chH);
    serverDownL = shell.LoadInterfaceTexture(downL.c_str(), true);
    serverNameL = shell.LoadInterfaceTexture(nameL.c_str(), true);
    channelNameR = shell.LoadInterfaceTexture(nameR.c_str(), true);
    for (int i = 0; i < 10; ++i) {
        const int ry = 23 * i;
        // Row i sits 23 * i below the first, and its id is the base id plus i, from which OnButton
        // gets the row back. The buttons carry no picture: DrawServerList draws the rows at their
        // positions.
        serverButtons[i] = ButtonClass::ButtonClassPlain(36, 60 + ry, 36 + rowW, 60 + ry + rowH,
                                                         this, LoginId::kServerRow + i);
        serverButtons[i]->SetShow(false);
        serverBox->AddControl(serverButtons[i]);
        shell.AddKeyHandler(UiInputCode::kMouseLeft, serverButtons[i]);
        serverTexts[i] = new TextBox(77, 62 + ry, 0, 130, 19, this);
        serverBox->AddControl(serverTexts[i]);
        channelButtons[i] = ButtonClass::ButtonClassPlain(246, 59 + ry, 246 + chW, 59 + ry + chH,
                                                          this, LoginId::kChannelRow + i);
        channelButtons[i]->SetShow(false);
        // A channel can be clicked only after ShowServerList has found its load to be 100 or less.
        channelButtons[i]->SetDisable(true);
        serverBox->AddControl(channelButtons[i]);
        shell.AddKeyHandler(UiInputCode::kMouseLeft, channelButtons[i]);
        channelNameTexts[i] = new TextBox(267, 59 + ry, 0, 173, 20, this);
        serverBox->AddControl(channelNameTexts[i]);
        channelStatusTexts[i] = new TextBox(439, 62 + ry, 0, 42, 16, this);
        serverBox->AddControl(channelStatusTexts[i]);
    }
    for (int g = 0; g < 3; ++g) {
        const std::string path = PathOf(kGaugeImages[g]);
        gauge[g] = shell.LoadInterfaceTexture(path.c_str(), true);
        // The first picture alone sets the gauge size, so the three should be equally large.
        if (g == 0)
            gaugeW = ImageWidth(path.c_str(), &gaugeH);
    }

    // The message box: three pages of the same picture.
    const std::string brown = PathOf(kMessageBoxImage);
    const char* pages[3] = {brown.c_str(), brown.c_str(), brown.c_str()};
    w = ImageWidth(LowerDataPath("msg_box_none.bmp").c_str(), &h);
    messageBox = new InterWindow((sw - w) / 2, (sh - h) / 2 - 25, pages, 3, this);
    messageBox->SetDragBar(false);
    messageBox->ShowCloseButton(false);
    messageBox->SetEscClose(false);
    messageBox->SetBackFill(false);
    messageBox->visible = 0;
    // One text control is put on all three pages, so setting its text is enough whichever page is
    // chosen next.
    messageText = new InterSTATIC(5, 50, 0, 287, 114, this, true, 0);
    for (int p = 0; p < 3; ++p)
        messageBox->AddControlToPage(p, messageText);
    const std::string okPath = PathOf(kOkImage);
    const std::string cancelPath = PathOf(kCancelImage);
    // Page 1 has one OK button and page 2 has OK and cancel. The two OK buttons have different ids
    // because page 1 answers a login message while page 2 continues the second-password steps.
    okPage1 = MakeButton(messageBox, 94, 167, LoginId::kMessageOk, okPath.c_str(), 1);
    okPage2 = MakeButton(messageBox, 94, 167, LoginId::kMessageOk2, okPath.c_str(), 2);
    cancelPage2 = MakeButton(messageBox, 157, 167, LoginId::kMessageCancel2, cancelPath.c_str(), 2);
    // A server that never answers (a reply cut short, a length never sent, a connection dropped
    // without a word) must not hold the player at the wait for ever.
    cancelWait = MakeButton(messageBox, 125, 167, LoginId::kWaitCancel, cancelPath.c_str(), 0);
    // Escape arrives as a press message and does the same as the cancel button of the wait page.
    shell.AddKeyHandler(UiInputCode::kEscape, this);

    // The second-password windows, above the keypad.
    auto above = [&](const std::string& path, InterWindow** out) {
        // The window ends 40 above the keypad's top edge, so both can be seen together. With the
        // keypad at 420 and a picture 260 high it starts at 120.
        int ph = 0;
        int pw = ImageWidth(path.c_str(), &ph);
        *out = MakeFrame(sw / 2 - pw / 2, keypadY - ph - 40, path.c_str());
        (*out)->SetKeyRegistered(true);
        shell.AddKeyHandler(UiInputCode::kMouseLeft, *out);
    };
    above(PathOf(kPasswordEntryImage), &passwordEntry);
    MakeButton(passwordEntry, 61, 221, LoginId::kEntryOk, okPath.c_str());
    MakeButton(passwordEntry, 126, 221, LoginId::kEntryCancel, cancelPath.c_str());
    entryEdit = MakeEdit(passwordEntry, 58, 102, 127, 14, EditMode::kPassword, LoginId::kEntryEdit, 12);
    above(PathOf(kNewPasswordImage), &newPassword);
    MakeButton(newPassword, 61, 221, LoginId::kNewOk, okPath.c_str());
    MakeButton(newPassword, 126, 221, LoginId::kNewCancel, cancelPath.c_str());
    newEdit = MakeEdit(newPassword, 55, 75, 125, 14, EditMode::kPassword, LoginId::kNewEdit, 12);
    confirmEdit =
        MakeEdit(newPassword, 55, 170, 125, 14, EditMode::kPassword, LoginId::kConfirmEdit, 12);
    above(PathOf(kIdentityEntryImage), &identityEntry);
    MakeButton(identityEntry, 61, 221, LoginId::kIdentityOk, okPath.c_str());
    MakeButton(identityEntry, 126, 221, LoginId::kIdentityCancel, cancelPath.c_str());
    identityEdit = MakeEdit(identityEntry, 54, 114, 126, 14, EditMode::kPassword,
                            LoginId::kIdentityEdit, 6);
    {
        const std::string path = PathOf(kSettingsImage);
        int ph = 0;
        int pw = ImageWidth(path.c_str(), &ph);
        passwordSettings = MakeFrame((sw - pw) / 2, (sh - ph) / 2, path.c_str());
        passwordSettings->SetKeyRegistered(true);
        shell.AddKeyHandler(UiInputCode::kMouseLeft, passwordSettings);
        MakeButton(passwordSettings, 61, 221, LoginId::kSettingsOk, okPath.c_str());
        MakeButton(passwordSettings, 126, 221, LoginId::kSettingsCancel, cancelPath.c_str());
        MakeButton(passwordSettings, 35, 113, LoginId::kSettingsChange,
                   PathOf(kSettingsChangeImage).c_str());
        settingsOnBox = new CheckBoxClass(99, 77, 60, 16, this, LoginId::kSettingsOnBox, 4,
                                          PathOf(kSettingsOnImage).c_str(), 0);
        settingsOffBox = new CheckBoxClass(161, 77, 60, 16, this, LoginId::kSettingsOffBox, 4,
                                           PathOf(kSettingsOffImage).c_str(), 0);
        // Linked in both directions, so the pair is treated alike whichever of the two is used.
        settingsOnBox->AddLinked(settingsOffBox);
        settingsOffBox->AddLinked(settingsOnBox);
        passwordSettings->AddControl(settingsOnBox);
        passwordSettings->AddControl(settingsOffBox);
    }
    auto twoState = [&](int id, const LoginImage(&images)[2]) {
        // Both buttons made here share the place 29, 303, so only one may be shown at a time.
        // Event 1082 picks it by whether a second password exists.
        const std::string b = PathOf(images[0]), o = PathOf(images[1]);
        int bh = 0;
        int bw = ImageWidth(b.c_str(), &bh);
        ButtonClass* button = ButtonClass::ButtonClassThreeImages(
            29, 303, 29 + bw, 303 + bh, this, id, b.c_str(), o.c_str(), o.c_str());
        serverBox->AddControl(button);
        shell.AddKeyHandler(UiInputCode::kMouseLeft, button);
        button->SetShow(false);
        return button;
    };
    passwordOnButton = twoState(LoginId::kPasswordOn, kPasswordOnImages);
    passwordOffButton = twoState(LoginId::kPasswordOff, kPasswordOffImages);

    // The step says what an answer or an OK means now. -1: nothing under way; 0: asked whether a
    // second password exists; 1: entering it; 3: identity entry; 5: first new password; 6: new
    // password from the settings; 7: new password accepted, or back at the settings; 8: entering
    // the old one from the server list; -2: the next OK closes.
    secondPasswordStep = -1;
    Login().channelIndex = kNoRow;
    std::snprintf(Login().versionText, sizeof Login().versionText, "%d", kClientVersionNumber);

    // Automatic login needs host, port, version, account and password together. A missing host or
    // port makes any login impossible, so that case tells the player and closes. With only the
    // account or password missing, the login box waits for them. After a kind 4 message the flag
    // is set and neither happens.
    if (!LoginInfo::launcherUpdated()) {
        if (LoginInfo::loginHost()[0] && LoginInfo::loginPort()[0] && Login().versionText[0] &&
            LoginInfo::account()[0] && LoginInfo::passwordText()[0]) {
            AutoLogin();
        } else if (!LoginInfo::loginHost()[0] || !LoginInfo::loginPort()[0]) {
            Pregame().SystemMessageBox(MainText(707));
            LogLine("login 1");
            Pregame().PostClose(false);
        }
    }
}

InterLOGIN::~InterLOGIN() {
    if (g_loginWindow == this)
        g_loginWindow = nullptr;
    // The destroy sweep on shutdown deletes every object: the scene controller must not delete
    // this window a second time.
    if (SceneControl().sceneObject == this)
        SceneControl().sceneObject = nullptr;
    // The boxes must still exist here, because they are wiped through their pointers; the windows
    // and controls are deleted further down.
    ClearSecretBoxes();
    ReleaseLoginScene();
    loginConnection.reset();
    if (WindowManager* wm = TheWindowManager())
        wm->DeleteAllWindows();
    DeleteOwnedObjects();
}

// ---- the scene ------------------------------------------------------------------------------

void InterLOGIN::BuildLoginScene() {
    // Runs from the constructor and again after the device is restored, so it must hold only what
    // can be set up more than once.
    if (g_sceneLinks.build)
        g_sceneLinks.build();
    sceneBuilt_ = true;
    ApplicationTimer().Start();
    if (ageMark)
        ageMark->Setup(0);
}

// The flag makes a second call release nothing, which matters because a lost device, the next
// scene and the destructor can follow one another. Input to the IME is ended on each call.
void InterLOGIN::ReleaseLoginScene() {
    EndImeInput();
    if (sceneBuilt_ && g_sceneLinks.release)
        g_sceneLinks.release();
    sceneBuilt_ = false;
}

void InterLOGIN::DrawScene() {
    // When the link is set, the scene's own answer counts; the flag kept here only stands in for
    // it.
    const bool scene = g_sceneLinks.exists ? g_sceneLinks.exists() : sceneBuilt_;
    if (!scene)
        return;
    if (g_sceneLinks.draw)
        g_sceneLinks.draw();
    // The value grows by 200 a second and is never reset here, so it is capped before use.
    // Starting from 0 the title is opaque after about 1.3 seconds.
    const int alpha = std::min(255, static_cast<int>(titleAlpha));
    DrawTextureAlpha(titleX, titleY, 0, 0, titleTexture, alpha, 255);
    if (ageMark)
        ageMark->Draw();
}

// ---- messages -------------------------------------------------------------------------------

intptr_t InterLOGIN::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            DrawScene();
            break;
        case UiMessageKind::kUpdate:
            if (loginConnection)
                loginConnection->ProcessRecvQueue();
            titleAlpha += 200.0f * UiShell().FrameSeconds();
            break;
        case ObjectMessageKind::kDumpOrDestroy:
            // An extra of 255 leaves the window alive. After the delete no member may be touched,
            // and the code below does nothing but return.
            if (extra != 255) {
                if (g_loginWindow == this)
                    g_loginWindow = nullptr;
                delete this;
            }
            break;
        case UiMessageKind::kEditKey:
            // The key code may stand in either argument, so both are compared: 13 is Enter and 9
            // is Tab.
            if (param == 13 || extra == 13)
                OnEnter();
            else if (param == 9 || extra == 9)
                OnTab();
            break;
        case ObjectMessageKind::kServerPacket:
            // No length is read from the message, so the largest frame length is given as the
            // limit, and OnGamePacket narrows it with the size in the packet's header.
            if (param)
                OnGamePacket(reinterpret_cast<const uint8_t*>(param), kMaxFrameLength);
            break;
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            break;
        case UiMessageKind::kPress:
            // LeaveWait acts only while the wait page is up, so Escape does nothing at other
            // times.
            if (param == UiInputCode::kEscape)
                LeaveWait();
            break;
        case SessionBroadcast::kRefused:
            // The refusal's kind comes in param and its code in extra. Game errors from
            // OnGamePacket arrive by this same way.
            ShowLoginMessage(static_cast<int>(param), static_cast<int>(extra));
            break;
        case UiMessageKind::kDrawContent:
            DrawServerList();
            break;
        case ObjectMessageKind::kDeviceLost:
            ReleaseLoginScene();
            break;
        case ObjectMessageKind::kDeviceRestored:
            BuildLoginScene();
            break;
        case UiMessageKind::kEditClicked:
            if (param == LoginId::kNewEdit || param == LoginId::kConfirmEdit) {
                EditBox* on = param == LoginId::kNewEdit ? newEdit : confirmEdit;
                EditBox* off = on == newEdit ? confirmEdit : newEdit;
                // The old field gives up the focus before the new one takes it, since both use the
                // one IME buffer.
                off->KillFocus();
                on->SetFocus();
            } else if ((param == LoginId::kAccountEdit || param == LoginId::kPasswordEdit) &&
                       Shown(loginBox) && !Shown(messageBox)) {
                // A click in a login field types there, as Tab would move it: a player expects
                // the field under the pointer to take the letters.
                EditBox* on = param == LoginId::kPasswordEdit ? passwordEdit : accountEdit;
                if (!on->IsFocused()) {
                    (on == passwordEdit ? accountEdit : passwordEdit)->KillFocus();
                    on->SetFocus();
                }
                // OnTab and OnEnter move the focus by this flag and not by asking the boxes, so a
                // click has to keep it right.
                passwordFocused = on == passwordEdit ? 1 : 0;
            }
            break;
        default:
            // The whole range goes on to OnSessionEvent, which ignores the numbers it has no case
            // for.
            if (kind >= 1081 && kind <= 1096)
                OnSessionEvent(kind, param, extra);
            break;
    }
    return 1;
}

// ---- the message box ------------------------------------------------------------------------

int InterLOGIN::MessagePage() const {
    // A hidden box reports -1, so callers can test for a page without asking first whether the box
    // is visible.
    return Shown(messageBox) ? messageBox->GetPage() : -1;
}
const char* InterLOGIN::MessageText() const {
    return messageText ? messageText->GetText() : "";
}
bool InterLOGIN::MessageVisible() const {
    return Shown(messageBox);
}

void InterLOGIN::HideMessageBox() {
    if (messageBox)
        messageBox->Show(false);
}

void InterLOGIN::ShowMessageText(const std::string& text, int page) {
    messageText->SetText(text.c_str(), false);
    // The page is chosen before the box appears, so the player does not see the buttons of the
    // last message. Page 0 is the wait with its cancel button.
    messageBox->OnMessage(UiMessageKind::kSelectPage, page, 0);
    messageBox->Show(true);
    if (WindowManager* wm = TheWindowManager())
        wm->BringToFront(messageBox);
}

void InterLOGIN::ShowMessageEntry(uint32_t entry, int page) {
    ShowMessageText(MainText(entry), page);
}

// Kinds 255 and 256 are commands: the first hides the box, the second opens the login connection
// anew without sending a request. The other kinds become text through LoginMessageLines, and one
// without text leaves the box as it was.
void InterLOGIN::ShowLoginMessage(int kind, int code) {
    if (kind == 255) {
        HideMessageBox();
        return;
    }
    if (kind == 256) {
        if (!loginConnection)
            loginConnection = std::make_unique<CSessionMng>();
        loginConnection->Close();
        loginConnection->CreateSocket();
        loginConnection->Connect(LoginInfo::loginHost(), std::atoi(LoginInfo::loginPort()));
        return;
    }
    // This code and the next are no messages but steps of the second password, so they are passed
    // on as events with a failure count of 0.
    if (kind == 100 && code == 10008) {
        BroadcastObjectMessage(SessionBroadcast::k1085, 0, 0);
        return;
    }
    if (kind == 100 && code == 10009) {
        BroadcastObjectMessage(SessionBroadcast::k1093, 0, 0);
        return;
    }
    int lines[3], count = 0, page = 1;
    if (!LoginMessageLines(kind, code, lines, &count, &page))
        return;
    // Why the road stopped here, for whoever reads the log after a refused login.
    LogInputLine(gLoginRefusal, "login message: kind %d, code %d, text %d", kind, code, lines[0]);
    // The flag is read by the constructor, so the next login window does not log in by itself.
    if (kind == 4)
        LoginInfo::launcherUpdated() = true;
    // Each line whole: three table lines never overflow the box's text.
    std::string text;
    for (int i = 0; i < count; ++i) {
        const char* line = lines[i] < 0 ? LoginInfo::serverMessage() : MainText(lines[i]);
        // An empty server text is skipped, and if that was the only line the box does not open and
        // the last messageCode stays.
        if (lines[i] < 0 && !line[0])
            continue;
        text += line;
        text += '\n';
    }
    if (text.empty())
        return;
    // Remembered for the OK button and Enter, which decide by it whether to close the program or
    // only the box.
    messageCode = code;
    ShowMessageText(text, page);
}

// ---- logging in -----------------------------------------------------------------------------

bool InterLOGIN::OpenLoginSession() {
    // The session object is kept between attempts, but its old connection is closed and a fresh
    // socket made before each one. The result tells only whether the connection was made; the
    // request is up to the caller.
    if (!loginConnection)
        loginConnection = std::make_unique<CSessionMng>();
    loginConnection->Close();
    loginConnection->CreateSocket();
    return loginConnection->Connect(LoginInfo::loginHost(), std::atoi(LoginInfo::loginPort()));
}

// Copies both texts first, because the pointers come from edit boxes that are cleared further on.
// It connects before storing anything, so a failed connection leaves the account and password text
// in LoginInfo as they were. The wait message comes last, after the request has gone out.
void InterLOGIN::LoginByButton(const char* accountText, const char* password) {
    std::string accountCopy = accountText ? accountText : "";
    std::string passwordCopy = password ? password : "";
    if (!OpenLoginSession()) {
        WipeText(passwordCopy);
        ShowLoginMessage(5, 0);
        return;
    }
    CopyText(LoginInfo::account(), kLaunchWordSize, accountCopy.c_str());
    UpperAscii(LoginInfo::account());
    // The digest is taken from the upper-case form, so "Abc1" and "ABC1" give the same one.
    // Changing the order here would change what the server receives.
    UpperAscii(passwordCopy.data());
    CMD5 md5;
    char* digest = md5.MD5HexDigest(passwordCopy.c_str());
    // LoginInfo gets the hex digest and not the typed password; the digest's own buffer and the
    // copy are then wiped.
    CopyText(LoginInfo::passwordText(), kLaunchLastWordSize, digest);
    WipeText(digest, std::strlen(digest));
    WipeText(passwordCopy);
    loginConnection->SendLoginRequest(LoginInfo::account(), LoginInfo::passwordText());
    ClearSecretBoxes();
    ShowLoginMessage(3, 0);
}

// Sends the stored texts unchanged, with no upper-casing and no digest, unlike LoginByButton. The
// stored password text may be the one the login server gave with an earlier login. A failed
// connection closes the program, since the login box may not be open to try again.
void InterLOGIN::AutoLogin() {
    if (!OpenLoginSession()) {
        ShowLoginMessage(5, 0);
        Pregame().PostClose(true);
        return;
    }
    loginConnection->SendAutoLoginRequest(LoginInfo::account(), LoginInfo::passwordText());
    ShowLoginMessage(3, 0);
}

// The password boxes and the IME's copy of what was typed, once a request has been built.
void InterLOGIN::ClearSecretBoxes() {
    // The account box is left out on purpose of the list's use: it holds no secret, and
    // ReturnToLoginBox keeps its text for the next attempt.
    for (EditBox* b : {passwordEdit, entryEdit, newEdit, confirmEdit, identityEdit})
        WipeBox(b);
    ClearImeBuffer();
}

bool InterLOGIN::LeaveWait() {
    if (MessagePage() != 0)
        return false;
    LogLine("login wait left");
    ReturnToLoginBox();
    return true;
}

void InterLOGIN::ReturnToLoginBox() {
    // Whatever the wait was for, its answer is no longer wanted.
    if (loginConnection)
        loginConnection->Close();
    // Only the connection is closed; the object stays registered, and ConnectGameServer deletes it
    // before making the next one.
    if (CLSock* game = GameConnection())
        game->Close();
    HideMessageBox();
    ShowPasswordEntry(false);
    ShowNewPassword(false);
    ShowIdentityEntry(false);
    ShowPasswordSettings(false);
    if (keypad)
        keypad->Show(false);
    // With the step back at -1, a late answer about the second password may still update
    // passwordExists but opens no window.
    secondPasswordStep = -1;
    if (serverBox)
        serverBox->Show(false);
    loginBox->Show(true);
    // The account is filled in again only when its box is empty, while the password must be typed
    // anew. The focus goes to the first field that still needs typing, and passwordFocused follows
    // it.
    if (!accountEdit->GetString()[0] && LoginInfo::account()[0])
        accountEdit->SetText(LoginInfo::account());
    WipeBox(passwordEdit);
    if (accountEdit->GetString()[0]) {
        accountEdit->KillFocus();
        passwordEdit->SetFocus();
        passwordFocused = 1;
    } else {
        passwordEdit->KillFocus();
        accountEdit->SetFocus();
        passwordFocused = 0;
    }
}

// Enter goes to an open second-password window first, then to the message box, and only then to
// the login box. The order matters because these can be open together, and the one in front has to
// win.
void InterLOGIN::OnEnter() {
    if (ConfirmSecondPassword())
        return;
    if (Shown(messageBox)) {
        // Only the page with the single OK answers to Enter. The wait page and page 2 swallow the
        // key, so it cannot reach the login box behind them.
        if (messageBox->GetPage() == 1) {
            passwordEdit->ClearText();
            if (messageCode == 97) {
                LogLine("WM_CLOSE:InterLOGIN.cpp Ln:648");
                Pregame().PostClose(true);
            } else {
                HideMessageBox();
            }
        }
        return;
    }
    if (Shown(loginBox) && accountEdit->GetString()[0] && passwordEdit->GetString()[0]) {
        LoginByButton(accountEdit->GetString(), passwordEdit->GetString());
        accountEdit->KillFocus();
        passwordEdit->KillFocus();
        // LoginByButton returns before its own clearing when the connection fails, so the boxes
        // are cleared here for both outcomes.
        ClearSecretBoxes();
        EndImeInput();
        return;
    }
    // With a field still empty Enter acts as Tab and moves to the other one.
    OnTab();
}

// Windows with one field just give it the focus again. The new-password window asks its box which
// field is active, while the login box goes by passwordFocused. An open message box blocks the
// move, but only after the second-password windows have had their turn.
void InterLOGIN::OnTab() {
    if (Shown(passwordEntry)) {
        entryEdit->SetFocus();
        return;
    }
    if (Shown(identityEntry)) {
        identityEdit->SetFocus();
        return;
    }
    if (Shown(newPassword)) {
        EditBox* on = newEdit->IsFocused() ? confirmEdit : newEdit;
        (on == newEdit ? confirmEdit : newEdit)->KillFocus();
        on->SetFocus();
        return;
    }
    if (Shown(messageBox))
        return;
    if (passwordFocused == 0) {
        accountEdit->KillFocus();
        passwordEdit->SetFocus();
        passwordFocused = 1;
    } else {
        passwordEdit->KillFocus();
        accountEdit->SetFocus();
        passwordFocused = 0;
    }
}

// ---- buttons --------------------------------------------------------------------------------

void InterLOGIN::OnButton(int id) {
    // Most actions below need the message box to be hidden, so a click cannot reach past a message
    // to the windows behind it.
    const bool messageHidden = !Shown(messageBox);
    if (id >= LoginId::kServerRow && id < LoginId::kServerRow + 10) {
        ButtonClass* b = serverButtons[id - LoginId::kServerRow];
        if (messageHidden && Shown(serverBox) && b->IsShown()) {
            LoginInfo::serverIndex() = id - LoginId::kServerRow;
            // The channel index belongs to the old server's list, so choosing a server drops it
            // before the list is filled again.
            Login().channelIndex = kNoRow;
            ShowServerList();
        }
        return;
    }
    if (id >= LoginId::kChannelRow && id < LoginId::kChannelRow + 10) {
        ButtonClass* b = channelButtons[id - LoginId::kChannelRow];
        if (messageHidden && Shown(serverBox) && b->IsShown() && !b->IsDisabled()) {
            // The first click on a channel selects it, and a click on the selected one enters the
            // game as the game button does.
            if (id - LoginId::kChannelRow == Login().channelIndex)
                GoToGame();
            else
                Login().channelIndex = id - LoginId::kChannelRow;
        }
        return;
    }
    switch (id) {
        case LoginId::kGotoGame:
            GoToGame();
            return;
        case LoginId::kGotoLogin:
            if (messageHidden) {
                LogLine("login 7");
                Pregame().PostClose(false);
            }
            return;
        case LoginId::kMessageOk:
            if (!Shown(messageBox) || messageBox->GetPage() != 1)
                return;
            // With the login box open the password must be typed again, so its field is emptied
            // and given the focus.
            if (Shown(loginBox)) {
                passwordEdit->ClearText();
                passwordEdit->SetFocus();
            }
            // The range takes in the codes of kind 100, which end the program here, as do 97 and
            // 22. A plain refusal such as code 10 only closes the message and lets the player try
            // again.
            if (messageCode >= 10001 && messageCode <= 20204) {
                LogLine("CLOSE: %d", messageCode);
                Pregame().PostClose(true);
            } else if (messageCode == 97) {
                LogLine("WM_CLOSE:InterLOGIN.cpp Ln:630");
                Pregame().PostClose(true);
            } else if (messageCode == 22) {
                Pregame().PostClose(true);
            } else {
                HideMessageBox();
            }
            return;
        case LoginId::kMessageOk2:
            HideMessageBox();
            // The box said what went wrong or what comes next; the step now picks the window that
            // follows. Steps 1 and 8 open the password entry, 5 and 6 the new password, 3 the
            // identity entry. Step -1 goes on to the server list.
            switch (secondPasswordStep) {
                case 1:
                case 8:
                    ShowPasswordEntry(true);
                    keypad->Show(true);
                    break;
                case 5:
                case 6:
                    serverBox->Show(false);
                    ShowNewPassword(true);
                    keypad->Show(true);
                    break;
                case 3:
                    serverBox->Show(false);
                    ShowIdentityEntry(true);
                    keypad->Show(true);
                    break;
                case 7:
                    serverBox->Show(false);
                    // Event 1084, arriving in step 7, then closes the settings and asks for the
                    // server list.
                    if (loginConnection)
                        loginConnection->SendRequest804C(1);
                    break;
                case -1:
                    ShowPasswordEntry(false);
                    ShowNewPassword(false);
                    ShowIdentityEntry(false);
                    ShowPasswordSettings(false);
                    RequestServerList();
                    break;
                case -2:
                    LogLine("login 6");
                    Pregame().PostClose(false);
                    break;
                default:
                    break;
            }
            return;
        case LoginId::kLoginOk: {
            if (!messageHidden || !Shown(loginBox))
                return;
            // A box being typed in can still be empty, because its text lives in the IME buffer
            // until then; the buffer is therefore tried before giving up.
            if (!passwordEdit->GetString()[0])
                passwordEdit->SetText(ImeBuffer());
            if (!accountEdit->GetString()[0])
                accountEdit->SetText(ImeBuffer());
            if (!accountEdit->GetString()[0] || !passwordEdit->GetString()[0])
                return;
            LoginByButton(accountEdit->GetString(), passwordEdit->GetString());
            accountEdit->KillFocus();
            passwordEdit->KillFocus();
            ClearSecretBoxes();
            EndImeInput();
            return;
        }
        case LoginId::kWaitCancel:
            LeaveWait();
            return;
        case LoginId::kLoginCancel:
            if (messageHidden && Shown(loginBox)) {
                LogLine("login 9");
                Pregame().PostClose(false);
            }
            return;
        case LoginId::kEntryOk:
        case LoginId::kNewOk:
        case LoginId::kIdentityOk:
            ConfirmSecondPassword();
            return;
        case LoginId::kEntryCancel:
            if (secondPasswordStep == 1 && messageHidden) {
                LogLine("login 5");
                Pregame().PostClose(false);
            } else if (secondPasswordStep == 8) {
                LogLine("login 5");
                Pregame().PostClose(false);
            }
            return;
        case LoginId::kNewCancel:
            // In step 5 there is no second password yet to fall back on, so cancelling ends the
            // program. Step 6 came from the settings and goes back there.
            if (secondPasswordStep == 5 || secondPasswordStep == 7) {
                LogLine("WM_CLOSE:InterLOGIN.cpp Ln:630");
                Pregame().PostClose(true);
            } else if (secondPasswordStep == 6) {
                secondPasswordStep = 7;
                ShowPasswordSettings(true);
                ShowNewPassword(false);
                keypad->Show(false);
            }
            return;
        case LoginId::kIdentityCancel:
            if (secondPasswordStep == 3) {
                LogLine("WM_CLOSE:InterLOGIN.cpp Ln:630");
                Pregame().PostClose(true);
            }
            return;
        case LoginId::kSettingsCancel:
            LogLine("WM_CLOSE:InterLOGIN.cpp Ln:630");
            Pregame().PostClose(true);
            return;
        case LoginId::kSettingsChange:
            ShowPasswordSettings(false);
            // Comes back to OnSessionEvent, which sets step 6 and opens the new-password window.
            BroadcastObjectMessage(SessionBroadcast::k1086, 0, 0);
            return;
        case LoginId::kSettingsOk:
            ShowPasswordSettings(false);
            // Without a second password the list is not requested: step 3 is set first, so that
            // the OK of message 2824 opens the identity entry.
            if (Login().passwordExists || Login().passwordVerified) {
                RequestServerList();
            } else {
                secondPasswordStep = 3;
                ShowMessageEntry(2824, 2);
            }
            return;
        case LoginId::kPasswordOn:
        case LoginId::kPasswordOff:
            // Set before the broadcast, because the entry window opened by event 1090 looks the
            // same as in step 1, and only the step tells the two apart.
            secondPasswordStep = 8;
            BroadcastObjectMessage(1090, 0, 0);
            return;
        default:
            return;
    }
}

// ---- the server list ------------------------------------------------------------------------

void InterLOGIN::RequestServerList() {
    // The broadcast returns to this window as event 1082, where the session is asked for the list
    // and the step is reset.
    BroadcastObjectMessage(1082, 0, 0);
}

// Runs when the list arrives and again after each click on a server row, so it must replace
// whatever the channel column showed before.
void InterLOGIN::ShowServerList() {
    LogLine("server list shown");
    HideMessageBox();
    serverBox->Show(true);
    if (WindowManager* wm = TheWindowManager())
        wm->BringToFront(serverBox);
    gotoLoginButton->SetShow(true);
    gotoGameButton->SetShow(true);
    // The window has ten rows, so further groups are not shown. Without a session the count is 0.
    const int count = loginConnection ? std::min<int>(loginConnection->GroupCount(), 10) : 0;
    // A reference, so a corrected row is also stored for the drawing code and GoToGame. With no
    // groups the row becomes 0, and the test against count below keeps Group from being called.
    int32_t& row = LoginInfo::serverIndex();
    // A remembered row outside the list (negative too) falls back to the first.
    if (row < 0 || row >= count)
        row = 0;
    for (int i = 0; i < count; ++i) {
        const ServerGroup& g = loginConnection->Group(i);
        if (g.id == 0)
            continue;
        serverButtons[i]->SetShow(true);
        serverTexts[i]->SetText(g.name.c_str());
    }
    for (int j = 0; j < 10; ++j) {
        // Each channel row is emptied first; rows the new server does not have then stay hidden
        // and blank.
        channelButtons[j]->SetShow(false);
        channelNameTexts[j]->SetText("");
        channelStatusTexts[j]->SetText("");
        if (row >= count)
            continue;
        const ServerGroup& g = loginConnection->Group(row);
        // The count is tested before the slot is read, and an id of 0 marks an empty slot.
        if (j >= g.serverCount || g.servers[j].id == 0)
            continue;
        const ServerEntry& c = g.servers[j];
        channelButtons[j]->SetShow(true);
        if (c.load <= 100) {
            channelButtons[j]->SetDisable(false);
            channelNameTexts[j]->SetColor(kChannelNameColor);
        } else {
            channelButtons[j]->SetDisable(true);
            channelNameTexts[j]->SetColor(kChannelFullColor);
            channelStatusTexts[j]->SetColor(kChannelFullColor);
            // A load of 150 shows text 808 and one of 250 shows text 892. Both lock the channel
            // and use the colour for full ones.
            channelStatusTexts[j]->SetText(MainText(c.load <= 200 ? 808 : 892));
        }
        channelNameTexts[j]->SetText(c.name.c_str());
    }
}

void InterLOGIN::DrawServerList() {
    if (!Shown(serverBox))
        return;
    const int32_t row = LoginInfo::serverIndex();
    for (int i = 0; i < 10; ++i) {
        ButtonClass* b = serverButtons[i];
        if (!b->IsShown())
            continue;
        const int bx = b->ScreenX(), by = b->ScreenY();
        DrawTexture(bx, by, 0, 0, serverDownL, 255);
        // The chosen row and the row under the pointer get the same second picture on top of the
        // first.
        if (i == row || CursorInRect(bx, by, b->width, b->height))
            DrawTexture(bx, by, 0, 0, serverNameL, 255);
    }
    if (row != kNoRow) {
        // The index is checked again before Group is called, because the session's list may have
        // changed since the row was chosen. Without a group the load counts as 0, which draws no
        // segments.
        const ServerGroup* g = loginConnection && row >= 0 && row < loginConnection->GroupCount()
                                   ? &loginConnection->Group(row)
                                   : nullptr;
        for (int j = 0; j < 10; ++j) {
            ButtonClass* b = channelButtons[j];
            if (!b->IsShown())
                continue;
            const int bx = b->ScreenX(), by = b->ScreenY();
            if (j == Login().channelIndex || CursorInRect(bx, by, b->width, b->height))
                DrawTexture(bx, by, 0, 0, channelNameR, 255);
            const int load = g && j < kServerSlots ? g->servers[j].load : 0;
            const ChannelGauge gg = GaugeForLoad(load);
            if (gg.texture == 0)
                continue;
            // Segments stand 4 apart. Load 73 gives picture 2 and (73 + 9) / 10 = 8 segments, at
            // offsets 0 to 28.
            for (int k = 0; k < gg.segments; ++k)
                DrawTexture(bx + gaugeX + 4 * k, by + gaugeY, 0, 0, gauge[gg.texture - 1], 255);
        }
    }
    if (LoginInfo::driverYear() < 2004) {
        // The green part moves by 400 a second, so one way from 0 to 255 takes about 0.64 seconds
        // whatever the frame rate. Stopping at the limits matters, since the value is shifted into
        // a colour byte below.
        g_warnGreen += UiShell().FrameSeconds() * 400.0f * static_cast<float>(g_warnDirection);
        if (g_warnGreen > 255) {
            g_warnGreen = 255;
            g_warnDirection = -1;
        } else if (g_warnGreen < 0) {
            g_warnGreen = 0;
            g_warnDirection = 1;
        }
        // Red stays full and only green changes, so the text swings between red (0xFFFF0000) and
        // yellow (0xFFFFFF00).
        const uint32_t color = 0xFFFF0000u | (static_cast<uint32_t>(g_warnGreen) << 8);
        const int bx = serverBox->x, by = serverBox->y;
        DrawUiText(MainText(802), -1, bx + 200, by + 37, bx + 420, by + 57, 0, color);
        DrawUiText(MainText(803), -1, bx + 200, by + 51, bx + 420, by + 71, 0, color);
    }
}

// Cutting the text to 12 characters also bounds the unchecked copy into the game login packet.
std::string InterLOGIN::GetMacAddressText() {
    std::string mac = Pregame().MacText();
    if (mac.size() > 12)
        mac.resize(12);
    return mac;
}

void InterLOGIN::GoToGame() {
    // Both indices are tested before they are used, as kNoRow means nothing has been chosen, and
    // an open message stops the step as well.
    if (Shown(messageBox) || LoginInfo::serverIndex() < 0 || LoginInfo::serverIndex() >= 10 ||
        Login().channelIndex < 0 || Login().channelIndex >= 10 || !loginConnection)
        return;
    const int row = LoginInfo::serverIndex(), ch = Login().channelIndex;
    if (row >= loginConnection->GroupCount())
        return;
    const ServerGroup& g = loginConnection->Group(row);
    const ServerEntry& c = g.servers[ch];
    LoginInfo& info = Login();
    // Kept because the game login packet names the channel by this id after the login session has
    // been closed.
    info.chosenChannelId = c.id;
    CopyText(info.macText, sizeof info.macText, GetMacAddressText().c_str());
    loginConnection->SendSelectServer(g.id, c.id, info.macText);
    // The channel's row is saved with the settings words, by the linked function when there is one
    // and directly otherwise.
    GameData().settingsWords[1] = static_cast<uint32_t>(ch);
    if (g_managerLinks.saveUserFiles)
        g_managerLinks.saveUserFiles();
    else
        SaveSettingsWords();
    CopyText(info.serverName, sizeof info.serverName, g.name.c_str());
    CopyText(info.channelName, sizeof info.channelName, c.name.c_str());
    info.channelType = c.value;
}

// ---- the game server ------------------------------------------------------------------------

void InterLOGIN::ConnectGameServer() {
    LoginInfo& info = Login();
    CopyText(info.macText, sizeof info.macText, GetMacAddressText().c_str());
    // The new socket is registered before it connects, so the global pointer names a live object
    // again and a failed attempt is cleaned up by the next call.
    delete GameConnection();
    CLSock* sock = new CLSock();
    SetGameConnection(sock);
    if (!sock->Connect(gameHost, static_cast<uint16_t>(gamePort))) {
        // The server list stays; nothing is sent and nobody waits.
        ShowLoginMessage(6, 0);
        return;
    }
    GamePacket p;
    p.SetHeader(0, LoginOpcode::kGameLogin, kGameLoginPayload);
    uint8_t* body = p.bytes + kPacketHeaderSize;
    // The body has fixed places: account from 0, version text from 31, version number at 64,
    // channel id at 66, local address from 68 and the text from GetMacAddressText from 84. The
    // copies are limited so that a long account or version cannot run into the next field.
    std::memcpy(body, LoginInfo::account(), std::min<size_t>(30, std::strlen(LoginInfo::account())));
    std::memcpy(body + 31, info.versionText, std::min<size_t>(15, std::strlen(info.versionText)));
    // Numbers go low byte first: a channel id of 300 becomes 44 and 1.
    body[64] = static_cast<uint8_t>(kClientVersionNumber & 0xFF);
    body[65] = static_cast<uint8_t>(kClientVersionNumber >> 8);
    body[66] = static_cast<uint8_t>(info.chosenChannelId & 0xFF);
    body[67] = static_cast<uint8_t>(info.chosenChannelId >> 8);
    const int32_t* ip = LocalAddress();
    std::snprintf(reinterpret_cast<char*>(body + 68), 16, "%d.%d.%d.%d", ip[0] & 0xFF,
                  ip[1] & 0xFF, ip[2] & 0xFF, ip[3] & 0xFF);
    std::memcpy(body + 84, info.macText, std::strlen(info.macText));
    // The wait blocks this thread, so nothing is drawn or received by it until the login has been
    // sent.
    Pregame().SleepMs(static_cast<uint32_t>(gameLoginDelay));
    sock->SendPacket(p.bytes, p.Length());
    ShowLoginMessage(3, 0);
}

// Only records the object and the state for the scene controller; no window is made or deleted
// here.
void InterLOGIN::SetSceneState(int state) {
    SceneControl().sceneObject = this;
    SceneControl().sceneState = state;
}

void InterLOGIN::OnGamePacket(const uint8_t* packet, size_t available) {
    if (!packet || available < static_cast<size_t>(kPacketHeaderSize))
        return;
    const uint16_t opcode = GetU16(packet + 2);
    const size_t size = GetU16(packet + 4) + static_cast<size_t>(kPacketHeaderSize);
    // The smaller of the size in the header and the bytes at hand is what may be read. Each case
    // compares it with the end of its last field: the login reply reads four bytes at 22 and so
    // needs 26.
    const size_t have = std::min(size, available);
    switch (opcode) {
        case LoginOpcode::kGameLoginReply: {
            if (have < 26)
                return;
            DumpPacketToFile("CMD_LOGIN_RESULT.txt", packet);
            LoginInfo& info = Login();
            // The player's own object id stands in the header's first word, not in the body.
            info.ownId = GetU16(packet);
            SetOwnObjectId(info.ownId);
            const uint32_t result = GetU32(packet + 6);
            info.loginValue10 = GetU32(packet + 10);
            info.loginValue14 = GetU32(packet + 14);
            info.serverId = GetU32(packet + 18);
            info.channelId = GetU32(packet + 22);
            // Any result but 0 is a refusal and is shown as a kind 2 message; a result of 10 shows
            // texts 1158 and 46. The scene does not change then.
            if (result != 0) {
                ShowLoginMessage(2, static_cast<int>(result));
                return;
            }
            // Server id 1 goes straight to character select. For other ids the server is asked
            // first, and its kNextScene answer picks the scene.
            if (info.serverId == 1)
                SetSceneState(SceneState::kSelect);
            else
                SendHeaderOnly(LoginOpcode::kNextSceneRequest);
            SceneControl().sceneObject = this;
            SendHeaderOnly(LoginOpcode::kAfterLogin);
            return;
        }
        case LoginOpcode::kNextScene:
            if (have < 12)
                return;
            // A nonzero word at 10 leads to select and 0 to the server merge scene.
            SetSceneState(GetU16(packet + 10) ? SceneState::kSelect : SceneState::kServerMerge);
            ReleaseLoginScene();
            return;
        case LoginOpcode::kGameError: {
            if (have < 10)
                return;
            const int code = GetU16(packet + 8);
            LogInputLine(gLoginRefusal, "ERROR2:%d", code);
            // Sent as a broadcast so that other objects hear of it too; this window shows it
            // through its kRefused case.
            BroadcastObjectMessage(SessionBroadcast::kRefused, kRefusalError, code);
            return;
        }
        default:
            return;
    }
}

// ---- the second password --------------------------------------------------------------------

void InterLOGIN::ShowPasswordEntry(bool show) {
    if (show) {
        LogLine("second password entry shown");
        passwordEntry->Show(true);
        entryEdit->ClearText();
        entryEdit->SetFocus();
    } else {
        passwordEntry->Show(false);
        // Wiped before and after KillFocus, so the box ends up empty even if losing the focus
        // writes text back into it. Whoever needs the text must read it before calling this with
        // false.
        WipeBox(entryEdit);
        entryEdit->KillFocus();
        WipeBox(entryEdit);
        EndImeInput();
    }
}

void InterLOGIN::ShowNewPassword(bool show) {
    if (show) {
        newPassword->Show(true);
        newEdit->ClearText();
        confirmEdit->ClearText();
        // The second field gives up the focus first, so typing starts in the upper one however the
        // window was left.
        confirmEdit->KillFocus();
        newEdit->SetFocus();
    } else {
        newPassword->Show(false);
        newEdit->KillFocus();
        confirmEdit->KillFocus();
        WipeBox(newEdit);
        WipeBox(confirmEdit);
        EndImeInput();
    }
}

void InterLOGIN::ShowIdentityEntry(bool show) {
    if (show) {
        identityEntry->Show(true);
        identityEdit->ClearText();
        identityEdit->SetFocus();
    } else {
        identityEntry->Show(false);
        identityEdit->KillFocus();
        WipeBox(identityEdit);
        EndImeInput();
    }
}

void InterLOGIN::ShowPasswordSettings(bool show) {
    passwordSettings->Show(show);
    // Each call sets the boxes again, on hiding too: on is checked, off is unchecked and cannot be
    // used.
    settingsOnBox->SetCheck(true);
    settingsOffBox->SetCheck(false);
    settingsOffBox->SetEnable(false);
}

bool InterLOGIN::ConfirmSecondPassword() {
    // Falls back to the IME buffer when the box itself is empty, and has to run before the window
    // is hidden, which wipes both places the text can be in.
    auto typed = [](EditBox* box) {
        std::string t = box->GetString();
        if (t.empty())
            t = ImeBuffer();
        return t;
    };
    LoginInfo& info = Login();
    const bool entryOpen = Shown(passwordEntry);
    if (entryOpen && secondPasswordStep != 8) {
        // The old text is overwritten first, because the assignment may free or reuse the string's
        // memory without clearing it.
        WipeText(info.storedPassword);
        info.storedPassword = typed(entryEdit);
        ShowPasswordEntry(false);
        keypad->Show(false);
        if (loginConnection)
            loginConnection->SendRequest8048(info.storedPassword.c_str());
        ClearSecretBoxes();
        return true;
    }
    if (Shown(newPassword)) {
        std::string first = newEdit->GetString(), second = confirmEdit->GetString();
        // The IME buffer belongs to the focused field alone. Without the focus test an empty
        // confirmation could be filled with the text of the first field and would then match it.
        if (first.empty() && newEdit->IsFocused())
            first = ImeBuffer();
        if (second.empty() && confirmEdit->IsFocused())
            second = ImeBuffer();
        ShowNewPassword(false);
        keypad->Show(false);
        ClearSecretBoxes();
        // Empty or unequal entries are refused with text 2013, fewer than 6 characters with 2015
        // and the one refused value with 2280. In steps 5 and 6 the OK of these messages opens the
        // window again. The upper limit of 12 comes from the edit boxes.
        if (first.empty() || second.empty() || first != second)
            ShowMessageEntry(2013, 2);
        else if (first.size() < 6)
            ShowMessageEntry(2015, 2);
        else if (first == g_settings.refusedSecondPassword)
            ShowMessageEntry(2280, 2);
        else {
            WipeText(newPasswordText);
            // Held back until event 1087 confirms it; only then does it replace the stored
            // password.
            newPasswordText = first;
            if (loginConnection)
                loginConnection->SendRequest8046(newPasswordText.c_str());
        }
        WipeText(first);
        WipeText(second);
        return true;
    }
    if (Shown(identityEntry)) {
        std::string digits = typed(identityEdit);
        ShowIdentityEntry(false);
        keypad->Show(false);
        if (loginConnection)
            loginConnection->SendRequest804A(LoginInfo::account(), digits.c_str());
        WipeText(digits);
        ClearSecretBoxes();
        return true;
    }
    // Here the old password is sent to be checked before a change. Event 1092 in step 8 then opens
    // the new-password window instead of the server list.
    if (entryOpen && secondPasswordStep == 8) {
        WipeText(info.storedPassword);
        info.storedPassword = typed(entryEdit);
        ShowPasswordEntry(false);
        keypad->Show(false);
        if (loginConnection)
            loginConnection->SendRequest8048(info.storedPassword.c_str());
        ClearSecretBoxes();
        return false;
    }
    return false;
}

// The fifth failure closes the program, while a count of 4 still shows its message. True tells the
// caller to stop, as nothing more should be shown.
bool InterLOGIN::FailureCountCloses(int kind, intptr_t count) {
    if (count < 5)
        return false;
    LogLine(kind == SessionBroadcast::k1095 ? "2ndpass fail_1" : "2ndpass fail");
    Pregame().PostClose(false);
    return true;
}

// Only sets the text; the caller decides by the step whether the box appears. The parts are joined
// with ^ in a scratch entry of the text table: a third failure reads as the first text, ^3, text
// 4067 and, if asked for, ^ and text 4252. The buffer's next user overwrites it, so the text is
// handed on at once.
void InterLOGIN::ShowFailure(uint32_t first, intptr_t count, bool withLastLine) {
    LogLine("second password refused: text %u, failure %d", first, static_cast<int>(count));
    char* buffer = MainTextTable().GetText(MsgTable::kScratchText2);
    if (withLastLine)
        std::snprintf(buffer, MsgTable::kTextSize, "%s^%d%s^%s", MainText(first),
                      static_cast<int>(count), MainText(4067), MainText(4252));
    else
        std::snprintf(buffer, MsgTable::kTextSize, "%s^%d%s", MainText(first),
                      static_cast<int>(count), MainText(4067));
    messageText->SetText(buffer, false);
}

void InterLOGIN::OnSessionEvent(int kind, intptr_t param, intptr_t extra) {
    LoginInfo& info = Login();
    // Shows page 2 with the text ShowFailure has just set, and leaves messageCode alone.
    auto showPage2 = [&] {
        messageBox->OnMessage(UiMessageKind::kSelectPage, 2, 0);
        messageBox->Show(true);
        if (WindowManager* wm = TheWindowManager())
            wm->BringToFront(messageBox);
    };
    switch (kind) {
        case SessionBroadcast::kConnectInfo: {
            // When changing servers the address remembered from before is used, as this login
            // session has not supplied one. Otherwise it comes from the session, and has to be
            // read before the session is closed below.
            if (SceneControl().subState == kSubStateChangeServer) {
                CopyText(gameHost, sizeof gameHost, info.rememberedHost);
                gamePort = info.rememberedPort;
            } else if (loginConnection) {
                CopyText(gameHost, sizeof gameHost, loginConnection->ConnectHost());
                gamePort = loginConnection->ConnectPort();
            }
            CopyText(info.rememberedHost, sizeof info.rememberedHost, gameHost);
            // Closed before the game server is tried; the kLost case then finds no open connection
            // and does not send the player back to the login box.
            if (loginConnection)
                loginConnection->Close();
            ConnectGameServer();
            return;
        }
        case SessionBroadcast::kLost: {
            // Ignored once the window closed the session itself (on to the game server, or the
            // player left the wait): only a connection still in use ends the road here.
            if (!loginConnection || !loginConnection->IsConnected())
                return;
            // A message the player is reading (a refused login, say, after which the server
            // hangs up) says more than the lost connection would: it stays, over the login box.
            const bool reading = MessagePage() == 1;
            // A real copy of the text is needed, because MessageText points into the control that
            // ShowMessageText writes to.
            const std::string shown = reading ? MessageText() : "";
            const int code = messageCode;
            ReturnToLoginBox();
            if (reading) {
                messageCode = code;
                ShowMessageText(shown, 1);
            } else {
                ShowLoginMessage(5, 0);
            }
            return;
        }
        case 1082:
            ShowLoginMessage(3, 0);
            if (loginConnection)
                loginConnection->RequestServerList();
            // The two buttons share one place, so exactly one of them is shown. The step returns
            // to -1, so that an OK on page 2 asks for the list again.
            passwordOnButton->SetShow(info.passwordExists);
            passwordOffButton->SetShow(!info.passwordExists);
            secondPasswordStep = -1;
            return;
        case SessionBroadcast::kLoginOk:
            // The login server's text replaces what was sent (a later automatic login sends it).
            CopyText(LoginInfo::passwordText(), kLaunchLastWordSize, LoginValues().key);
            if (info.passwordVerified)
                loginBox->Show(false);
            // Set before the request, because event 1084 starts the second-password check only in
            // step 0.
            secondPasswordStep = 0;
            if (loginConnection)
                loginConnection->SendRequest804C(2);
            return;
        case SessionBroadcast::k1084:
            info.passwordExists = param != 0;
            if (secondPasswordStep == 0) {
                HideMessageBox();
                // Without a second password the player is led through message 2824 to the identity
                // entry; with one, event 1085 opens the password entry.
                if (param == 0) {
                    secondPasswordStep = 3;
                    ShowMessageEntry(2824, 2);
                } else {
                    secondPasswordStep = 1;
                    BroadcastObjectMessage(SessionBroadcast::k1085, 0, 0);
                }
            } else if (secondPasswordStep == 7) {
                ShowPasswordSettings(false);
                RequestServerList();
            }
            return;
        case SessionBroadcast::k1085:
            if (FailureCountCloses(kind, extra))
                return;
            // The event has two meanings. With no stored password it opens the entry window. With
            // one verified earlier it sends that again without asking. Otherwise the entry just
            // sent was refused, and the failure count is shown.
            if (secondPasswordStep == 1) {
                if (info.storedPassword.empty()) {
                    loginBox->Show(false);
                    HideMessageBox();
                    info.passwordVerified = false;
                    ShowNewPassword(false);
                    ShowIdentityEntry(false);
                    ShowPasswordSettings(false);
                    serverBox->Show(false);
                    ShowPasswordEntry(true);
                    keypad->Show(true);
                } else if (info.passwordVerified) {
                    if (loginConnection)
                        loginConnection->SendRequest8048(info.storedPassword.c_str());
                } else {
                    ShowFailure(2013, extra, true);
                    showPage2();
                }
            } else if (secondPasswordStep == 8) {
                ShowFailure(2013, extra, false);
                showPage2();
            }
            return;
        case SessionBroadcast::k1086:
            secondPasswordStep = 6;
            serverBox->Show(false);
            ShowNewPassword(true);
            keypad->Show(true);
            return;
        case SessionBroadcast::k1087:
            secondPasswordStep = 7;
            WipeText(info.storedPassword);
            // The accepted password becomes the stored one, and the pending copy is wiped. Step 7
            // makes the OK of message 2014 send the request whose answer leads to the list.
            info.storedPassword = newPasswordText;
            WipeText(newPasswordText);
            info.passwordVerified = true;
            ShowMessageEntry(2014, 2);
            return;
        case SessionBroadcast::k1089:
            HideMessageBox();
            serverBox->Show(false);
            ShowIdentityEntry(false);
            ShowNewPassword(true);
            keypad->Show(true);
            // The identity was accepted; step 5 differs from step 6 in that cancelling closes the
            // program.
            secondPasswordStep = 5;
            return;
        case 1090:
            HideMessageBox();
            serverBox->Show(false);
            ShowPasswordEntry(true);
            keypad->Show(true);
            return;
        case SessionBroadcast::k1092:
            // The same success means two things: in step 1 the login goes on to the server list,
            // in step 8 the player may now choose a new password.
            if (secondPasswordStep == 1) {
                info.passwordVerified = true;
                RequestServerList();
            } else if (secondPasswordStep == 8) {
                ShowNewPassword(true);
                keypad->Show(true);
            }
            return;
        case SessionBroadcast::k1093:
            if (FailureCountCloses(kind, extra))
                return;
            ShowFailure(2015, extra, true);
            showPage2();
            return;
        case SessionBroadcast::k1094:
            if (FailureCountCloses(kind, extra))
                return;
            ShowFailure(1525, extra, true);
            // In steps 1, 3, 5 and 6 the OK opens the matching window for another try. Steps 0 and
            // 7 have no entry window to return to, so the step becomes -2 and the OK closes the
            // program. In other steps the text is set but not shown.
            switch (secondPasswordStep) {
                case 1:
                case 3:
                case 5:
                case 6:
                    showPage2();
                    break;
                case 0:
                case 7:
                    secondPasswordStep = -2;
                    showPage2();
                    break;
                default:
                    break;
            }
            return;
        case SessionBroadcast::k1095:
            if (FailureCountCloses(kind, extra))
                return;
            ShowFailure(969, extra, false);
            showPage2();
            return;
        case SessionBroadcast::kServerList:
            ShowServerList();
            return;
        default:
            return;
    }
}

CLIENT_LINK_TABLE(PregameSceneLinkSet, PregameSceneLinks(), build, exists, draw, release);
CLIENT_LINK_TABLE(LoginManagerLinkSet, LoginManagerLinks(), refillTexts, saveUserFiles);
