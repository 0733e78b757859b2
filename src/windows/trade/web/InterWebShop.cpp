/*
 * A small prompt with an OK and a cancel button that leads the player to the web mall. Show(true)
 * brings it up unless the own character has been in the dead state for less than
 * kWebShopStateWaitMs, and button clicks come back through OnMessage. OK sends the mall request,
 * unless the mall is already marked as opened or the screen has the narrow width, and either
 * button closes the prompt. What it asks of the game goes through the WebShopWorld links, where an
 * empty link counts as no, zero or null.
 */
#include "windows/trade/web/InterWeb.h"

#include <tuple>

#include "framework/Log.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/flash/InterWebFlash.h"
#include "framework/LinkTables.h"

namespace {

constexpr const char* kFrameImage = "..\\datas\\interface\\DATA\\webshop.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kCentreImage = "..\\datas\\interface\\DATA\\login_msg_box.bmp";
constexpr int kFrameY = 95;
constexpr int kScreenSizeChanged = 1097;
constexpr int kKeyClass = 120;
constexpr int kDeadState = 2;
constexpr int kSystemChannel = 9;

void Line(int text) {
    if (const auto& f = WebWindowWorld().systemLine)
        f(text, kSystemChannel);
}

}  // namespace

WebShopLinks& WebShopWorld() {
    static WebShopLinks l;
    return l;
}

InterWebShop::InterWebShop(OBJECT* manager) {
    owner = manager;
    classId = ObjectClassId::kInterface;
    SetLayer(17);
    int w = 0, h = 0;
    UiShell().ImageFileSize(kFrameImage, &w, &h);
    // Centred by the picture's own width: a 300 pixel picture on a 1024 pixel screen starts at x =
    // (1024 - 300) / 2 = 362.
    frame = new InterWindow((UiShell().ScreenWidth() - w) / 2, kFrameY, kFrameImage, this, false);
    AddFrameKeyHandler(UiInputCode::kMouseLeft, frame);
    frame->ShowCloseButton(false);
    frame->visible = 0;
    UiShell().AddKeyHandler(kKeyClass, this);
    for (auto [x, image, id] : {std::tuple{61, kOkImage, kWebShopOk},
                                std::tuple{126, kCancelImage, kWebShopCancel}}) {
        ButtonClass* b = CreateImageButton(this, frame, static_cast<float>(x), 140.0f, image, id,
                                           0, 0);
        UiShell().AddKeyHandler(kKeyClass, b);
    }
}

InterWebShop::~InterWebShop() {
    // The frame is handed to HideFrames before the owned objects are deleted, while its pointer is
    // still good.
    HideFrames({frame});
    DeleteOwnedObjects();
}

bool InterWebShop::IsShown() const {
    return frame && frame->visible;
}

void InterWebShop::Show(bool show) {
    WindowManager* wm = TheWindowManager();
    if (!show) {
        frame->visible = 0;
        if (wm)
            wm->HideWindow(frame);
        return;
    }
    const WebShopLinks& l = WebShopWorld();
    uint32_t entered = 0;
    const int state = l.ownState ? l.ownState(&entered) : 0;
    // For example, a state entered at 4294967000 and a clock that now reads 200 give 200 -
    // 4294967000 = 496 ms in 32 bits.
    const uint32_t now = l.nowMs ? l.nowMs() : 0;
    // Unsigned arithmetic: a tick counter that wrapped still measures the time since.
    if (state == kDeadState && now - entered < kWebShopStateWaitMs) {
        Line(kWebShopBusyText);
        return;
    }
    frame->visible = 1;
    if (wm)
        wm->ShowWindow(frame, true);
    LogLine("web shop prompt shown");
}

bool InterWebShop::CloseIfShown() {
    if (!IsShown())
        return false;
    // Reached only with the prompt open, so a true result means that this call closed it.
    Show(false);
    return true;
}

intptr_t InterWebShop::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == kScreenSizeChanged) {
        int w = 0, h = 0;
        UiShell().ImageFileSize(kCentreImage, &w, &h);
        frame->x = (UiShell().ScreenWidth() - w) / 2;
        frame->y = kFrameY;
        return 1;
    }
    if (kind != UiMessageKind::kClick)
        return 1;
    const WebShopLinks& l = WebShopWorld();
    // With the prompt hidden a click still counts while a premium rebirth or a cash item is
    // chosen.
    const bool acts = IsShown() || (l.premiumRebirthChosen && l.premiumRebirthChosen()) ||
                      (l.cashItemChosen && l.cashItemChosen());
    if (!acts)
        return 1;
    if (param == kWebShopOk) {
        InterWeb* web = l.webWindow ? l.webWindow() : nullptr;
        if (web && web->mallOpenedByServer) {
            // The mall is already on its way.
        } else if (UiShell().ScreenWidth() == kNarrowScreen) {
            Line(kWebShopNarrowText);
        } else {
            if (SendWebMallRequest(1))
                LogLine("web mall open requested");
            // While this mark stands, another OK takes the first branch and sends no second
            // request.
            if (web)
                web->mallOpenedByServer = 1;
        }
        Show(false);
    } else if (param == kWebShopCancel) {
        Show(false);
    }
    return 1;
}

CLIENT_LINK_TABLE(WebShopLinks, WebShopWorld(), ownState, nowMs, premiumRebirthChosen,
                  cashItemChosen, webWindow);
