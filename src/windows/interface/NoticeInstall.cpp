/*
 * Registers builders for the notice window and the timer, and connects the notice displays to the
 * chat window. The link asks the interface manager at call time, so it can be installed before a
 * chat window exists.
 */
#include "windows/interface/NoticeInstall.h"

#include "ui/MessageUnit.h"
#include "ui/InterTimer.h"
#include "ui/NoticeChat.h"
#include "windows/interface/IFManager.h"
#include "windows/interface/InterNotice.h"
#include "windows/interface/InterfaceWindows.h"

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
        // True only if the manager exists and the chat window's query answers non-zero; the unit
        // travels as an integer-sized pointer.
        return g_pIFManager && g_pIFManager->Query(InterfaceWindowSlot::kInterChat,
                                                   InterfaceQuery::kAddMessageUnit,
                                                   reinterpret_cast<intptr_t>(unit)) != 0;
    };
}
