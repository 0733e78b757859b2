/*
 * Drives one friend request at a time from the icon to the answer. The requester field carries the
 * name through both stages: ShowIcon or ShowDialog stores it, Answer sends it back with the chosen
 * trust value, and hiding the dialog empties it, which means that no request is open. Clicks reach
 * OnMessage as button ids: 2 turns the icon into the dialog, 3 accepts and 4 declines. After an
 * answer the client is told to ask for added friends again.
 */
#include "windows/chat/InterMessengerAdd.h"

#include <cstdio>
#include <cstring>

#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceTexture.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/chat/InterMessenger.h"

using namespace irc;

const char* const kRequestDialogImage = "..\\datas\\interface\\data\\Msn_Win_ACDE.bmp";
const char* const kRequestIconImage = "..\\datas\\interface\\data\\Msn_Icon.bmp";

namespace {

constexpr const char* kAcceptImage = "..\\datas\\interface\\data\\Msn_Btn_Ac.bmp";
constexpr const char* kDeclineImage = "..\\datas\\interface\\data\\Msn_Btn_De.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr int kTipText = 1034;

// Every request the server sends moves the icon: a server can send them without pause.
InputLogKind gRequestIcon("messenger friend request icon", kMessengerLogBurst,
                          kMessengerLogIntervalMs);

// Takes the width from the picture file because the window does not exist yet. A 256 wide picture
// on a 1024 wide screen gives (1024 - 256) / 2 = 384; a width left at 0 gives the middle of the
// screen.
int CentredX(const char* image) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(image, &w, &h);
    return (UiShell().ScreenWidth() - w) / 2;
}

}  // namespace

InterMessengerAdd::InterMessengerAdd(InterMessenger* messenger) : messenger_(messenger) {
    classId = ObjectClassId::kInterface;
    SetLayer(kInterBaseLayer);
    owner = messenger;
    dialog = CreateFrameWindow(this, static_cast<float>(CentredX(kRequestDialogImage)), 95,
                               kRequestDialogImage, 0, 0, 0, 0);
    requesterText = CreateStatic(this, dialog, 10, 56, 117, 16, "", 0, 0xFFFFFFFFu, 0xFF000000u, 0);
    CreateImageButton(this, dialog, 60, 166, kAcceptImage, 3, 0, 0);
    CreateImageButton(this, dialog, 127, 166, kDeclineImage, 4, 0, 0);
    // The close button shares id 4 with the decline button, so closing the dialog sends a refusal
    // and does not postpone the question.
    CreateImageButton(this, dialog, 213, 4, kCloseImage, 4, 0, 0);
    int w = 0, h = 0;
    UiShell().ImageFileSize(kRequestIconImage, &w, &h);
    // Without a usable picture size the icon would have no area to click, so it falls back to the
    // 32 by 32 pixels that the draw code uses.
    if (w <= 0 || h <= 0)
        w = h = 32;
    iconWindow = InterWindow::InterWindowBare(0, 0, w, h, this);
    iconWindow->visible = 0;
    iconButton = CreateButtonOnPage(this, iconWindow, 0, 0, 0, static_cast<float>(w),
                                    static_cast<float>(h), 2);
    icon_ = UiShell().LoadInterfaceTexture(kRequestIconImage, true);
}

InterMessengerAdd::~InterMessengerAdd() {
    // Both windows are taken off the window manager while they still exist; DeleteOwnedObjects
    // comes last.
    if (WindowManager* wm = TheWindowManager())
        for (InterWindow* w : {dialog, iconWindow})
            if (w)
                wm->HideWindow(w);
    DeleteOwnedObjects();
}

bool InterMessengerAdd::DialogShown() const { return dialog && dialog->visible; }
bool InterMessengerAdd::IconShown() const { return iconWindow && iconWindow->visible; }

// Without a window manager there is nothing to compare with, so the window counts as the top one
// and clicks are still taken.
bool InterMessengerAdd::TopUnderCursor(InterWindow* w) const {
    WindowManager* wm = TheWindowManager();
    return !wm || wm->IsTopUnderCursor(w);
}

// Hiding empties requester, so anything that still needs the name must use it first. The name must
// not point into requester itself, since snprintf may not copy between overlapping buffers.
void InterMessengerAdd::ShowDialog(bool show, const char* name) {
    ShowFrame(dialog, show);
    if (show) {
        std::snprintf(requester, sizeof requester, "%s", name ? name : "");
        SetStaticText(requesterText, false, requester);
        LogLine("Messenger: friend request of %s shown", requester);
    } else {
        requester[0] = '\0';
    }
}

// Hiding ignores the position and the name and keeps the stored requester. The tooltip is rebuilt
// in both cases from whatever requester holds at that moment.
void InterMessengerAdd::ShowIcon(bool show, int x, int y, const char* name) {
    if (show) {
        iconWindow->x = x;
        iconWindow->y = y;
        std::snprintf(requester, sizeof requester, "%s", name ? name : "");
        LogInputLine(gRequestIcon, "Messenger: friend request icon for %s at %d,%d", requester,
                     x, y);
    }
    ShowFrame(iconWindow, show);
    char lines[2][64] = {};
    std::snprintf(lines[0], sizeof lines[0], "%s", MainTextTable().GetText(kTipText));
    std::snprintf(lines[1], sizeof lines[1], "%s", requester);
    if (iconButton) {
        iconButton->SetToolTipLine(lines[0], 0);
        iconButton->SetToolTipLine(lines[1], 1);
    }
    tooltip_ = std::string(lines[0]) + "\n" + lines[1];
}

// An empty requester means there is nothing to answer, which also stops a second answer to the
// same request. The request and the log line need the name, so they come before ShowDialog clears
// it.
void InterMessengerAdd::Answer(int code) {
    if (!requester[0])
        return;
    IrcRequestBlock b;
    b.SetName(requester);
    MessengerRequest(code, &b);
    LogLine("Messenger: friend request of %s answered (%d)", requester,
            code == IRC_REQ_TRUST_20 ? 20 : 99);
    ShowDialog(false, nullptr);
    ShowIcon(false, 0, 0, nullptr);
    // Comes after both windows are hidden, so that hiding them cannot wipe out a request shown as
    // a result of this call.
    MessengerRequest(IRC_REQ_ASK_ADDED, nullptr);
}

intptr_t InterMessengerAdd::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == 1 && IconShown() && blink && icon_)
                DrawTexture(iconWindow->x, iconWindow->y, iconWindow->x + 32, iconWindow->y + 32,
                            icon_, 255);
            break;
        case UiMessageKind::kUpdate:
            if (IconShown()) {
                const uint32_t now = MessengerWorld().now ? MessengerWorld().now() : 0;
                // One cycle is nine steps of 100 ms: visible for 500 ms, hidden for 400 ms. At
                // 1250 ms the step is 12 % 9 = 3 and the icon shows; at 1450 ms it is 5 and the
                // icon is hidden.
                blink = (now / 100) % 9 < 5;
            }
            break;
        case UiMessageKind::kClick:
            if (param == 2 && IconShown() && TopUnderCursor(iconWindow)) {
                // A copy is needed because ShowDialog writes its argument into requester.
                const std::string name = requester;
                ShowDialog(true, name.c_str());
                // Hides just the window instead of calling ShowIcon, which would rebuild the
                // tooltip as well.
                ShowFrame(iconWindow, false);
            } else if ((param == 3 || param == 4) && DialogShown() && TopUnderCursor(dialog)) {
                Answer(param == 3 ? IRC_REQ_TRUST_20 : IRC_REQ_TRUST_99);
            }
            break;
        case ObjectMessageKind::kScreenSizeChanged:
            if (dialog) {
                dialog->x = CentredX(kRequestDialogImage);
                dialog->y = 95;
            }
            if (iconWindow && messenger_) {
                iconWindow->x = messenger_->chatBoxWidth + 260;
                iconWindow->y = UiShell().ScreenHeight() - 100;
            }
            break;
        default:
            break;
    }
    return 1;
}
