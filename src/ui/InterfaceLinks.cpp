/*
 * Hands each caller the registered link or a do-nothing default, so results need no null test. The
 * pointers are not owned: an owner must set null before its link dies.
 */
#include "ui/InterfaceLinks.h"

namespace {
InterfaceManagerLink* g_manager = nullptr;
ChatWindowLink* g_chat = nullptr;
}  // namespace

InterfaceManagerLink& InterfaceManagerLinks() {
    static InterfaceManagerLink defaults;
    return g_manager ? *g_manager : defaults;
}

void SetInterfaceManagerLink(InterfaceManagerLink* link) {
    g_manager = link;
}

ChatWindowLink& ChatWindowLinks() {
    static ChatWindowLink defaults;
    return g_chat ? *g_chat : defaults;
}

void SetChatWindowLink(ChatWindowLink* link) {
    g_chat = link;
}

bool AlternateMainBarLook() {
    InterfaceManagerLink& manager = InterfaceManagerLinks();
    // The default link answers grade 0 and no flag, giving false.
    return manager.PlayerGrade() >= 6 || manager.AlternateLookFlag();
}
