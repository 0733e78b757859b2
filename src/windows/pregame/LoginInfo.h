#pragma once
// The process-wide values of the login road. The launcher's words live in LaunchWords(), the
// login server's answers in LoginValues() and the remembered rows in the TRc.cfg settings words:
// LoginInfo reaches them in place and holds only what nobody else keeps.
#include <cstdint>
#include <string>

constexpr int kClientVersionNumber = 227;
constexpr int kNoRow = 10;  // serverIndex / channelIndex: nothing chosen

struct LoginInfo {
    // Launcher words (start-up fills them; the button login overwrites account and password).
    static char* loginHost();
    static char* loginPort();
    static char* account();       // 80 bytes
    static char* passwordText();  // 256 bytes
    // Login-server answers.
    static char* serverAccount();  // 20 bytes
    static char* webKey();         // 128 bytes
    static char* serverMessage();  // 80 bytes
    // The remembered server row (TRc.cfg word 0), as a signed value.
    static int32_t& serverIndex();
    static bool& launcherUpdated();
    static int32_t& driverYear();

    char versionText[80] = {};
    int32_t channelIndex = kNoRow;
    uint16_t chosenChannelId = 0;
    char macText[13] = {};
    char serverName[80] = {};
    char channelName[80] = {};
    uint16_t channelType = 0;
    uint16_t ownId = 0;
    uint32_t serverId = 0, channelId = 0;
    uint32_t loginValue10 = 0, loginValue14 = 0;
    bool passwordVerified = false;
    bool passwordExists = false;
    std::string storedPassword;
    char rememberedHost[80] = {};
    int32_t rememberedPort = 0;
    uint8_t rememberedServer = 0, rememberedChannel = 0;
};

LoginInfo& Login();
void ResetLoginInfoForTests();

// Overwrites a secret in place so it does not linger in memory.
void WipeText(char* text, size_t size);
void WipeText(std::string& text);
