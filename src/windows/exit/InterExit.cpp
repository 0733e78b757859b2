/*
 * Builds the message box shown when the game connection is gone and closes the client once its
 * button is clicked. The installed link leads to InterExitOnDisconnect, which makes the dialog or
 * returns the one already up; the constructor lays out frame, text and button and shows them. A
 * click comes back through OnMessage to Confirm, which posts the close. A single file-level
 * pointer tracks the live dialog, and the destructor clears it.
 */
#include "windows/exit/InterExit.h"

#include <cstdio>

#include "app/ClientHooks.h"
#include "app/ProcControl.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"
#include "windows/pregame/InterLOGIN.h"
#include "windows/pregame/PregameSystem.h"

namespace {

constexpr const char* kFrameImage = "..\\datas\\interface\\DATA\\login_msg_box.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr int kFrameY = 95;
constexpr int kDisconnectLayer = 19;
constexpr uint32_t kCentred = 5;
constexpr uint32_t kFirstLine = 209, kSecondLine = 210;

InterExit* g_dialog = nullptr;

}  // namespace

InterExit* DisconnectDialog() {
    return g_dialog;
}

InterExit* InterExit::InterExitOnDisconnect(int reason) {
    // One dialog says it: a close reported on every later poll opens no second one.
    if (g_dialog)
        return g_dialog;
    // The pointer is set only after the constructor returns, so DisconnectDialog still gives null
    // while the dialog is being built.
    g_dialog = new InterExit(reason);
    return g_dialog;
}

InterExit::InterExit(int why) : reason(why) {
    classId = 14;
    layer = kDisconnectLayer;
    LogLine("Disconnect dialog : reason %d", reason);
    UiHooks& shell = UiShell();
    int w = 0, h = 0;
    shell.ImageFileSize(kFrameImage, &w, &h);
    // Centred across the screen from the image's width: 1024 wide with a 300 wide image gives x =
    // 362. The height stays fixed.
    frame = new InterWindow((shell.ScreenWidth() - w) / 2, kFrameY, kFrameImage, this, false);
    frame->SetDragBar(false);
    frame->ShowCloseButton(false);
    frame->SetEscClose(false);
    frame->SetBackFill(true);
    shell.AddKeyHandler(UiInputCode::kMouseLeft, frame);
    text = new InterSTATIC(5, 50, kCentred, 287, 114, this, false, 1);
    // Holds two texts of kTextSize, both line breaks and the terminator; snprintf cuts whatever
    // would exceed it.
    char line[2 * MsgTable::kTextSize + 4];
    std::snprintf(line, sizeof line, "%s\n%s\n", MainTextTable().GetText(kFirstLine),
                  MainTextTable().GetText(kSecondLine));
    text->SetText(line, false);
    frame->AddControl(text);
    int bw = 0, bh = 0;
    shell.ImageFileSize(kOkImage, &bw, &bh);
    okButton = new ButtonClass(125, 166, 125 + bw, 166 + bh, this, ExitId::kOk, kOkImage);
    frame->AddControl(okButton);
    shell.AddKeyHandler(UiInputCode::kMouseLeft, okButton);
    frame->Show(true);
    // Over the login screen its own message box gives way.
    if (SceneControl().sceneState == SceneState::kLogin)
        if (InterLOGIN* login = LoginWindow())
            login->ShowLoginMessage(255, 0);
}

InterExit::~InterExit() {
    // Only the tracked dialog clears the pointer; afterwards a new disconnect can build another.
    if (g_dialog == this)
        g_dialog = nullptr;
    DeleteOwnedObjects();
}

void InterExit::Confirm() {
    LogLine("Disconnect dialog : closing the client");
    Pregame().PostClose(false);
}

intptr_t InterExit::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kClick && param == ExitId::kOk)
        Confirm();
    // Answers 1 for every message, including those it does nothing with.
    return 1;
}

void InstallExitDialog() {
    ExitDialogLinks().openOnDisconnect = [](int reason) { InterExit::InterExitOnDisconnect(reason); };
}
