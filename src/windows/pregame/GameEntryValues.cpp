/*
 * Hands the login state to the network code through a link object. Each getter reads LoginInfo
 * when it is called, so a later change of server or channel is seen without installing again.
 */
#include "windows/pregame/GameEntryValues.h"

#include <cstring>

#include "net/GameEntryLinks.h"
#include "windows/pregame/LoginInfo.h"

namespace {

class LoginValues final : public LoginValuesLink {
public:
    const char* Account() override {
        // The login server's 20-byte field need not be terminated: the copy always is.
        const char* id = LoginInfo::serverAccount();
        // Reading at most 19 bytes leaves room for the terminator; a null id gives length 0 and an
        // empty string.
        const size_t n = id ? strnlen(id, sizeof account_ - 1) : 0;
        std::memcpy(account_, id ? id : "", n);
        account_[n] = 0;
        return account_;
    }
    int ServerType() override { return Login().channelType; }
    uint32_t ServerId() override { return Login().serverId; }
    uint32_t ChannelId() override { return Login().channelId; }

private:
    char account_[20] = {};
};

}  // namespace

void InstallGameEntryValues() {
    // Static, so the address handed over stays valid after this function returns.
    static LoginValues values;
    SetLoginValuesLink(&values);
}
