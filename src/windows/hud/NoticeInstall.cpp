#include "windows/hud/NoticeInstall.h"

#include <cstdio>

#include "ui/MessageUnit.h"
#include "ui/InterTimer.h"
#include "ui/NoticeChat.h"
#include "ui/PlayTimeLimitTimer.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterNotice.h"
#include "windows/manager/InterfaceWindows.h"

void InstallNoticeWindow() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterNotice(&manager);
    };
    RegisterInterfaceWindow(InterfaceWindowSlot::kInterNotice, std::move(ops));
    InterfaceWindowOps timer;
    timer.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterTimer(&manager);
    };
    RegisterInterfaceWindow(InterfaceWindowSlot::kInterTimer, std::move(timer));

    NoticeLinkSet& links = NoticeLinks();
    // The chat window takes the line into its message list; without one the line is dropped.
    links.addMessageUnit = [](MessageUnit* unit) {
        return g_pIFManager && g_pIFManager->Query(InterfaceWindowSlot::kInterChat,
                                                   InterfaceQuery::kAddMessageUnit,
                                                   reinterpret_cast<intptr_t>(unit)) != 0;
    };

    // The play-time announcements go to the notice line and the chat window.
    PlayTimeLimitLinks& play = PlayTimeLinks();
    play.interfaceExists = [] { return g_pIFManager != nullptr; };
    play.noticeLine = [](const char* text, int16_t key, uint32_t ms) {
        auto* notice = g_pIFManager ? dynamic_cast<InterNotice*>(
                                          g_pIFManager->Window(InterfaceWindowSlot::kInterNotice))
                                    : nullptr;
        if (!notice || !notice->chat)
            return;
        auto* entry = new NoticeEntry;
        std::snprintf(entry->text, sizeof entry->text, "%s", text);
        entry->key = key;
        entry->duration = ms;
        notice->chat->AddNotice(entry, true);
    };
    play.chatLine = [](const char* text, int colour) {
        auto* unit = new MessageUnit(text, colour, 0, 0);
        if (!NoticeLinks().addMessageUnit || !NoticeLinks().addMessageUnit(unit))
            delete unit;
    };
}
