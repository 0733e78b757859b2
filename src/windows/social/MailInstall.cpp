// The mail window in its manager slot, and the hot key, the HUD, the notice box, the messenger
// and the IME's view reaching it.
#include <ctime>

#include "app/ImeView.h"
#include "windows/chat/InterChat.h"
#include "windows/chat/InterMessenger.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/WindowPositions.h"
#include "ui/EditBox.h"
#include "windows/social/InterMail.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// Looked up afresh on each call, so the hooks below hold no pointer that could outlive the window.
// Null when there is no manager or no mail window in the slot.
InterMail* Mail() {
    return g_pIFManager ? dynamic_cast<InterMail*>(g_pIFManager->Window(S::kInterMail)) : nullptr;
}

// Box 2 is the write box and box 1 the list. The unnamed int is there so that closeAll and warp
// can share this function.
void CloseBoxes(OBJECT* window, int) {
    auto* mail = static_cast<InterMail*>(window);
    mail->ShowBox(2, false);
    mail->ShowBox(1, false);
}

InterfaceWindowOps MailOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions& p) -> OBJECT* {
        return new InterMail(p.mailListX, p.mailListY, p.mailWriteX, p.mailWriteY, &manager);
    };
    ops.toggle = [](OBJECT* window, int) {
        auto* mail = static_cast<InterMail*>(window);
        mail->ShowBox(1, !mail->ListShown());
    };
    // Closes one box per call, the write box first, and returns false when neither was open. With
    // both open, two calls are needed.
    ops.escape = [](OBJECT* window, int) {
        auto* mail = static_cast<InterMail*>(window);
        if (mail->WriteShown()) {
            mail->ShowBox(2, false);
            return true;
        }
        if (mail->ListShown()) {
            mail->ShowBox(1, false);
            return true;
        }
        return false;
    };
    ops.closeAll = CloseBoxes;
    ops.warp = CloseBoxes;
    ops.query = [](OBJECT* window, Q query, intptr_t) -> intptr_t {
        auto* mail = static_cast<InterMail*>(window);
        if (query == Q::kShown)
            return mail->ListShown() || mail->WriteShown() ? 1 : 0;
        // The list box is handed out as the main frame even when just the write box is open.
        if (query == Q::kMainFrame)
            return reinterpret_cast<intptr_t>(mail->listBox);
        return 0;
    };
    return ops;
}

void ToggleList() {
    if (InterMail* mail = Mail())
        mail->ShowBox(1, !mail->ListShown());
}

}  // namespace

void InstallMailWindow() {
    RegisterInterfaceWindow(S::kInterMail, MailOps());
    MailWindowLinks& l = MailWindow();
    l.today = [] {
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        return t;
    };
    // An NPC's talk and its service windows hold the interaction lock.
    l.npcServiceBusy = [] { return InteractionLock != 0; };
    // The messenger's link is read when this is called, not now, so it may be installed later.
    l.chatInputFocus = [](bool focus) {
        if (MessengerWorld().chatInputFocus)
            MessengerWorld().chatInputFocus(focus);
    };
    ManagerMessages().toggleMailList = ToggleList;
    HudActions().toggleMailList = ToggleList;
    HudActions().writeMailTo = [](const char* name) {
        InterMail* mail = Mail();
        if (!mail)
            return;
        mail->ShowBox(2, true);
        // The name is filled in only if the write box really opened; a null name leaves the
        // recipient field alone.
        if (mail->WriteShown() && mail->recipient && name)
            mail->recipient->SetText(name);
    };
    // Asks for the list to be shown rather than toggling it as the hot key does.
    MessengerWorld().openMailList = [] {
        if (InterMail* mail = Mail())
            mail->ShowBox(1, true);
    };
    ImeLinks links;
    links.mailWriting = [] { return MailWriteOpen(); };
    AddImeLinks(links);
}
