/*
 * Gives the windows below the HUD their way to it: shared slot-list globals, two callback tables
 * created on first use, and small helpers that go through the interface manager. The helpers test
 * g_pIFManager first and answer null or 0 without it.
 */
#include "windows/manager/HudLinks.h"

#include "framework/LinkTables.h"
#include "platform/base/Clock.h"
#include "windows/manager/IFManager.h"

uint16_t QuickSlotPage = 0;
INTERBASE* BuffList = nullptr;
INTERBASE* QuickSlotList = nullptr;
INTERBASE* LookAroundList = nullptr;

HudSlotGridLinkSet& HudSlotGrids() {
    static HudSlotGridLinkSet links;
    return links;
}

HudWindowLinkSet& HudWindowLinks() {
    static HudWindowLinkSet links;
    return links;
}

CLIENT_LINK_TABLE(HudSlotGridLinkSet, HudSlotGrids(), makeGrid, relayout);
CLIENT_LINK_TABLE(HudWindowLinkSet, HudWindowLinks(), rebuildQuickSlots, registerShortcut,
                  clearRecoveryValue, petBox, petGradeIcon, petMenu, setPetMenu, showNotice,
                  webButtonFrame);

OBJECT* HudObject() {
    return g_pIFManager ? g_pIFManager->Window(InterfaceWindowSlot::kInterMAIN) : nullptr;
}

uint32_t CurrentServerTime() {
    if (!g_pIFManager)
        return 0;
    // The stored tick is in whole seconds; taken back to milliseconds it subtracts from the
    // 32-bit tick modulo 2^32, so a wrap between the two still counts forward.
    const uint32_t sinceMs =
        platform::base::GetTickCount() - g_pIFManager->m_dwServerTimeTick * 1000u;
    // Example across the wrap: a stored second of 4,294,967 and a current tick of 704 give 296 +
    // 704 = 1,000 ms, so one second is added.
    const uint32_t since = sinceMs / 1000u;
    return g_pIFManager->m_dwServerTime + since;
}

int ProcessNoticeCommand(const uint8_t* command, size_t size) {
    if (!g_pIFManager || !command)
        return 0;
    // This struct lives on the stack and travels as an address, so the query must finish with it
    // before returning.
    const NoticeCommandBytes bytes{command, size};
    return static_cast<int>(g_pIFManager->Query(InterfaceWindowSlot::kInterNotice,
                                                InterfaceQuery::kRunNoticeCommand,
                                                reinterpret_cast<intptr_t>(&bytes)));
}

// Query answers 0 for a missing window or query, which the cast turns into null.
NoticeChat* NoticePanel() {
    return g_pIFManager ? reinterpret_cast<NoticeChat*>(g_pIFManager->Query(
                              InterfaceWindowSlot::kInterNotice, InterfaceQuery::kNoticePanel))
                        : nullptr;
}
