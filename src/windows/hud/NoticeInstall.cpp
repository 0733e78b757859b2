/*
 * Registers how the notice window and the countdown clock are built, and fills the link tables
 * through which other code posts notices without knowing these windows. Coded notices arrive as
 * raw bytes through the query handler and are decoded before the window runs them. A play-time
 * announcement takes two routes: a timed entry for the notice panel, and a message unit for the
 * chat window. The chat route goes through the addMessageUnit link filled here, which looks the
 * interface manager up when it is called, so installing may come before the manager exists.
 */
#include "windows/hud/NoticeInstall.h"

#include <cstdio>

#include "ui/MessageUnit.h"
#include "ui/InterTimer.h"
#include "ui/NoticeChat.h"
#include "ui/PlayTimeLimitTimer.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterNotice.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/InterfaceWindows.h"

InterfaceWindowOps NoticeWindowOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterNotice(&manager);
    };
    // The windows below the HUD hand their coded notices over, and reach the panel of timed
    // notices, through these.
    ops.query = [](OBJECT* window, InterfaceQuery query, intptr_t arg) -> intptr_t {
        auto* notice = dynamic_cast<InterNotice*>(window);
        if (!notice)
            return 0;
        if (query == InterfaceQuery::kRunNoticeCommand) {
            // The argument is a pointer carried as an integer. A null struct or a null byte
            // pointer answers 0 without decoding.
            const auto* bytes = reinterpret_cast<const NoticeCommandBytes*>(arg);
            return bytes && bytes->bytes
                       ? notice->RunCommand(ReadNoticeCommand(bytes->bytes, bytes->size))
                       : 0;
        }
        if (query == InterfaceQuery::kNoticePanel)
            return reinterpret_cast<intptr_t>(notice->chat);
        return 0;
    };
    return ops;
}

void InstallNoticeWindow() {
    RegisterInterfaceWindow(InterfaceWindowSlot::kInterNotice, NoticeWindowOps());
    InterfaceWindowOps timer;
    timer.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterTimer(&manager);
    };
    RegisterInterfaceWindow(InterfaceWindowSlot::kInterTimer, std::move(timer));

    NoticeLinkSet& links = NoticeLinks();
    // The chat window takes the line into its message list; without one the line is dropped.
    links.addMessageUnit = [](MessageUnit* unit) {
        // True means the chat window took the unit. On false the unit still belongs to the caller,
        // which has to free it.
        return g_pIFManager && g_pIFManager->Query(InterfaceWindowSlot::kInterChat,
                                                   InterfaceQuery::kAddMessageUnit,
                                                   reinterpret_cast<intptr_t>(unit)) != 0;
    };

    // The play-time announcements go to the notice line and the chat window.
    PlayTimeLimitLinks& play = PlayTimeLinks();
    play.interfaceExists = [] { return g_pIFManager != nullptr; };
    play.noticeLine = [](const char* text, int16_t key, uint32_t ms) {
        NoticeChat* panel = NoticePanel();
        if (!panel)
            return;
        auto* entry = new NoticeEntry;
        // Text longer than the entry's buffer is cut to fit and stays terminated.
        std::snprintf(entry->text, sizeof entry->text, "%s", text);
        entry->key = key;
        entry->duration = ms;
        panel->AddNotice(entry, true);
    };
    play.chatLine = [](const char* text, int colour) {
        auto* unit = new MessageUnit(text, colour, 0, 0);
        // A unit nobody accepted would leak, so it is freed here. After a true answer it must not
        // be touched.
        if (!NoticeLinks().addMessageUnit || !NoticeLinks().addMessageUnit(unit))
            delete unit;
    };
}
