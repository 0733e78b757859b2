/*
 * Gives in-place access to login values kept elsewhere and holds the one process-wide LoginInfo
 * for the rest. The accessors return pointers or references into shared storage, so writing
 * through them changes the source itself.
 */
#include "windows/pregame/LoginInfo.h"

#include <cstring>

#include "app/Startup.h"
#include "framework/GameDataTables.h"
#include "net/CSessionMng.h"

namespace {
LoginInfo g_login;
bool g_launcherUpdated = false;
}  // namespace

char* LoginInfo::loginHost() {
    return LaunchWords().first;
}
char* LoginInfo::loginPort() {
    return LaunchWords().second;
}
char* LoginInfo::account() {
    return LaunchWords().loginId;
}
char* LoginInfo::passwordText() {
    return LaunchWords().fourth;
}
char* LoginInfo::serverAccount() {
    return LoginValues().loginId;
}
char* LoginInfo::webKey() {
    return LoginValues().webKey;
}
char* LoginInfo::serverMessage() {
    return LoginValues().reason;
}
int32_t& LoginInfo::serverIndex() {
    return reinterpret_cast<int32_t&>(GameData().settingsWords[0]);
}
bool& LoginInfo::launcherUpdated() {
    // Latches: once the launcher's flag has been seen set, later calls stay true even if that flag
    // is cleared.
    g_launcherUpdated = g_launcherUpdated || LauncherUpdatedFlag() != 0;
    return g_launcherUpdated;
}
int32_t& LoginInfo::driverYear() {
    return DriverYear();
}

LoginInfo& Login() {
    return g_login;
}

void ResetLoginInfoForTests() {
    WipeText(g_login.storedPassword);
    g_login = LoginInfo{};
    g_launcherUpdated = false;
}

void WipeText(char* text, size_t size) {
    if (!text)
        return;
    // volatile keeps the compiler from dropping stores to memory that is not read again.
    volatile char* p = text;
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
}

void WipeText(std::string& text) {
    // Must precede clear, which shortens the string without zeroing its bytes.
    WipeText(text.data(), text.size());
    text.clear();
}
