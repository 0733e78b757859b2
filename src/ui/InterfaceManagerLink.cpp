/*
 * Keeps two unowned link pointers and substitutes a static do-nothing object for a null one, so
 * callers always get a usable reference.
 */
#include "ui/InterfaceManagerLink.h"

namespace {
InterfaceManagerLink* g_manager = nullptr;
ChatWindowLink* g_chat = nullptr;
}  // namespace

InterfaceManagerLink& InterfaceManagerLinks() {
    static InterfaceManagerLink none;
    return g_manager ? *g_manager : none;
}

// The link must outlive its registration.
void SetInterfaceManagerLink(InterfaceManagerLink* link) {
    g_manager = link;
}

ChatWindowLink& ChatWindowLinks() {
    static ChatWindowLink none;
    return g_chat ? *g_chat : none;
}

void SetChatWindowLink(ChatWindowLink* link) {
    g_chat = link;
}
