// The messenger in its interface-manager slots (the client object first, the window as object
// 14), and what the manager, the HUD, the options window and the main window procedure ask of it.
#include "app/ClientHooks.h"
#include "framework/Log.h"
#include "ui/EditBox.h"
#include "windows/chat/InterChat.h"
#include "windows/chat/InterMessenger.h"
#include "windows/chat/InterMessengerChat.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/OptionWindowLinks.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/WindowPositions.h"
#include "windows/pregame/LoginInfo.h"
#include "platform/base/Clock.h"
#include "windows/trade/web/InterWeb.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// Looked up at each call, so no stale pointer is kept. The result is null before the manager
// exists, before the window is built, or if the slot holds another type.
InterMessenger* Window() {
    return g_pIFManager ? dynamic_cast<InterMessenger*>(g_pIFManager->Window(S::kInterMessenger))
                        : nullptr;
}

InterChat* Chat() {
    return g_pIFManager ? dynamic_cast<InterChat*>(g_pIFManager->Window(S::kInterChat)) : nullptr;
}

// The client has only a build step. Toggle, warp, escape and query are left unset because it has
// no window to act on.
InterfaceWindowOps ClientOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        auto* client = new IrcClientObject;
        client->owner = &manager;
        client->SetNotifyWindow(1);  // the main window
        return client;
    };
    return ops;
}

// Connects the messenger to the rest of the client through small functions. Most read their source
// when called, not now, so a link filled in later still takes effect. Where a source is tested and
// missing, the answer is 0 or null, which callers such as InitLists must expect.
void FillWorld() {
    MessengerWorldLinks& w = MessengerWorld();
    w.now = [] { return platform::base::GetTickCount(); };
    w.ownLevel = [] { return ChatWorld().ownLevel ? ChatWorld().ownLevel() : 0; };
    w.ownName = []() -> const char* {
        return ChatWorld().ownName ? ChatWorld().ownName() : nullptr;
    };
    w.serverName = []() -> const char* { return Login().serverName; };
    w.currentMap = [] {
        const auto& map = InterfaceWorld().currentMap;
        return map ? map() : 0;
    };
    w.targetPlayerName = []() -> const char* {
        return ChatWorld().pickedPlayerName ? ChatWorld().pickedPlayerName() : nullptr;
    };
    // Does nothing until the chat window and its edit box exist. Taking the focus goes through the
    // chat window, while giving it up acts on the edit box directly.
    w.chatInputFocus = [](bool focus) {
        InterChat* chat = Chat();
        if (!chat || !chat->input)
            return;
        if (focus)
            chat->FocusInput();
        else
            chat->input->KillFocus();
    };
    w.sysMessage = [](int text, int colour) {
        if (g_pIFManager)
            g_pIFManager->AddSysMessage(text, colour);
    };
    w.chatLine = [](const char* text, int channel) { PostMessageUnit(text, channel); };
    w.openWebPage = [](int kind) {
        if (!g_pIFManager)
            return;
        if (auto* web = dynamic_cast<InterWeb*>(g_pIFManager->Window(S::kInterWeb)))
            web->OpenPage(kind, nullptr, 0);
    };
}

}  // namespace

// The operations the manager calls on the messenger window. Each casts the OBJECT statically to
// InterMessenger, so they may only be given the object that build returned here.
InterfaceWindowOps MessengerWindowOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions& positions) -> OBJECT* {
        return new InterMessenger(positions.messengerX, positions.messengerY, false, &manager);
    };
    // Page 0 is the list page. It is shown if the window is hidden and hidden if it is shown.
    ops.toggle = [](OBJECT* window, int) {
        auto* m = static_cast<InterMessenger*>(window);
        m->ShowPage(0, !m->Shown(), -1, -1);
    };
    // Conversations are hidden even when the list page is not showing, since they have frames of
    // their own.
    ops.warp = [](OBJECT* window, int) {
        auto* m = static_cast<InterMessenger*>(window);
        if (m->Shown())
            m->ShowPage(0, false, -1, -1);
        m->HideChatsForWarp();
    };
    // The manager's Escape chain hides the list page; a focused conversation gets its Escape
    // from the window manager when no frame takes the key (kFocusedConversation below).
    ops.escape = [](OBJECT* window, int) {
        auto* m = static_cast<InterMessenger*>(window);
        // A hidden list answers false without calling ShowPage. True therefore means that a shown
        // page was there and ShowPage reported success.
        return m->Shown() && m->ShowPage(0, false, -1, -1);
    };
    // All answers travel as one integer: a flag, a frame pointer or a slot number, depending on
    // the query. An unknown query gives 0, the same as "no".
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* m = static_cast<InterMessenger*>(window);
        switch (query) {
            case Q::kShown:
                return m->Shown() ? 1 : 0;
            case Q::kMainFrame:
                return reinterpret_cast<intptr_t>(m->frame);
            case Q::kFocusedConversation:
                // Moves the slot up by one so that 0 can mean none: -1 becomes 0 and slot 2
                // becomes 3. The reader has to subtract one again.
                return m->FocusedChatSlot() + 1;
            case Q::kConversationButton: {
                // The argument packs two values: the slot above bit 15 and the button id in the
                // low 16 bits. 0x00020005 is button 5 in slot 2. The range test below also catches
                // a negative argument.
                const intptr_t slot = arg >> 16;
                if (slot < 0 || slot >= InterMessenger::kChatSlots || !m->chats[slot])
                    return 0;
                // The button may close the conversation and delete its window.
                m->chats[slot]->OnMessage(1012, arg & 0xFFFF, 0);
                return 1;
            }
            default:
                return 0;
        }
    };
    return ops;
}

// Registers how the client and the window are built and connects the hooks; no messenger object is
// created directly here. The hooks therefore look the window up when they run and must cope with
// its absence.
void InstallMessenger() {
    LoadMessengerSettingsFromEnvironment();
    RegisterInterfaceWindow(S::kIrcClient, ClientOps());
    RegisterInterfaceWindow(S::kInterMessenger, MessengerWindowOps());
    FillWorld();

    // Reports false when there is no window or frame to toggle, so the caller can tell that
    // nothing happened.
    ManagerMessages().toggleMessengerList = [] {
        InterMessenger* m = Window();
        if (!m || !m->frame)
            return false;
        m->ShowPage(0, !m->Shown(), -1, -1);
        return true;
    };
    // The HUD's pop-up opens the add page at the window's own place.
    HudActions().openMessenger = [] {
        if (InterMessenger* m = Window())
            m->ShowPage(1, true, -1, -1);
    };
    // Needs no window: the request goes out through MessengerRequest directly.
    OptionWindow().messengerQuit = [] { MessengerRequest(irc::IRC_REQ_QUIT, nullptr); };
    // Socket notices go straight to the process's client, so handling them does not depend on the
    // messenger window existing.
    InterfaceShell().messengerNotify = [](uintptr_t socket, intptr_t lParam) {
        ProcessIrcClient().OnSocketMessage(socket, lParam);
    };
}
