/*
 * Keeps one settings object, built on first use; a reset assigns over it, so references handed out
 * earlier stay valid.
 */
#include "net/NetSettings.h"

namespace {
NetSettings& Storage() {
    static NetSettings settings;
    return settings;
}
}  // namespace

NetSettings& GetNetSettings() {
    return Storage();
}
void ResetNetSettings() {
    Storage() = NetSettings{};
}
