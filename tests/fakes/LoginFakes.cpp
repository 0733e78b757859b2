/*
 * Builds the world a login-screen test runs in and converts between bytes and login-server
 * messages. LoginWorld clears process-wide login state, writes both text tables and installs its
 * fakes; its destructor takes the links back and removes the files. A test cuts the sent bytes up
 * with SessionRequests, builds answers with SessionReply and calls Pump to deliver queued
 * messages. Because this state is global, two worlds must not overlap.
 */
#include "LoginFakes.h"

#include <cstdio>

#include "app/ProcControl.h"
#include "app/Startup.h"
#include "RecordingObject.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/CSessionMng.h"
#include "windows/pregame/InterKeyboard.h"
#include "windows/pregame/InterLOGIN.h"
#include "windows/pregame/LoginInfo.h"

namespace logintest {

std::string T(int n) {
    return "T" + std::to_string(n);
}

// Walks the length prefixes from the start: the body 02 00 41 42 01 00 43 gives "AB" for index 0
// and "C" for index 1. An index past the end or a truncated text gives an empty string.
std::string SessionRequest::Text(size_t index) const {
    size_t at = 0;
    for (size_t i = 0;; ++i) {
        if (at + 2 > body.size())
            return {};
        const size_t n = body[at] | body[at + 1] << 8;
        if (at + 2 + n > body.size())
            return {};
        if (i == index)
            return std::string(body.begin() + long(at + 2), body.begin() + long(at + 2 + n));
        at += 2 + n;
    }
}

std::vector<SessionRequest> SessionRequests(const std::vector<uint8_t>& sent) {
    std::vector<SessionRequest> out;
    size_t at = 0;
    while (at + 4 <= sent.size()) {
        const uint16_t opcode = static_cast<uint16_t>(sent[at] | sent[at + 1] << 8);
        const size_t n = sent[at + 2] | sent[at + 3] << 8;
        // A request whose body is cut short is left out and ends the walk.
        if (at + 4 + n > sent.size())
            break;
        out.push_back({opcode, {sent.begin() + long(at + 4), sent.begin() + long(at + 4 + n)}});
        at += 4 + n;
    }
    return out;
}

void PutU16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutText(std::vector<uint8_t>& b, const std::string& s) {
    PutU16(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
std::vector<uint8_t> SessionReply(uint16_t opcode, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out;
    PutU16(out, opcode);
    PutU16(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

LoginWorld::LoginWorld(bool longEntries, bool realSockets) {
    // With real sockets fakeTransport stays null, so wire() must not be called.
    if (!realSockets)
        fakeTransport = std::make_unique<fakes::ScopedFakeTransport>();
    fakes::ResetFrameworkState();
    ResetSceneControlForTests();
    ResetStartupValuesForTests();
    ResetLoginValuesForTests();
    ResetLoginInfoForTests();
    SetGameConnection(nullptr);
    std::vector<datawriters::TextRow> rows(MsgTable::kEntryCount);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = {static_cast<int32_t>(i), T(static_cast<int>(i))};
    // The letter follows the entry number: 0 gives 'a', 1 gives 'b' and 805 gives 'z' (805 % 26 is
    // 25).
    if (longEntries)
        for (int n : {0, 1, 805})
            rows[size_t(n)].text = std::string(150, char('a' + n % 26));
    data.Write("trmsg.cfg", datawriters::TextTableFile(rows));
    data.Write("Intermsg.cfg", datawriters::TextTableFile(rows));
    MainTextTable().SetFileName("trmsg.cfg");
    InterfaceTextTable().SetFileName("Intermsg.cfg");
    SetPregameSystem(&system);
    LoginManagerLinks().saveUserFiles = [this] { ++saves; };
    shell.screenW = 1024;
    shell.screenH = 768;
}

LoginWorld::~LoginWorld() {
    // The current connection is deleted here, so a test that deletes it earlier must also clear
    // the global pointer.
    delete GameConnection();
    SetGameConnection(nullptr);
    SetPregameSystem(nullptr);
    SetKeypadTyper(nullptr);
    // The save callback captured this world's address and must not outlive it.
    LoginManagerLinks() = {};
    ResetSceneControlForTests();
    ResetLoginInfoForTests();
    ResetStartupValuesForTests();
    ClearObjectMessageQueue();
    std::remove("trmsg.cfg");
    std::remove("Intermsg.cfg");
}

void LoginWorld::Pump() {
    // The cap ends the loop even when handlers keep queueing new messages.
    for (int i = 0; i < 20000; ++i) {
        ObjectMessageEntry* e = PopObjectMessage();
        if (!e)
            return;
        OBJECT* target = ObjectAt(e->targetSlot);
        // The slot may hold another object by now; the serial tells whether it is still the
        // addressee.
        if (target && target->Serial() == e->targetSerial)
            target->OnMessage(e->kind, e->param, e->extra);
    }
}

}  // namespace logintest
