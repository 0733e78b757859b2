#pragma once
// The surroundings of a login-screen test: the text table whose entry n reads "T<n>", the UI
// shell and cursor fakes, the recording system (closes, boxes, waits, a fixed seed and MAC), an
// in-memory login-server transport and a reset of every login-road value.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DataFixture.h"
#include "NetFakeSocket.h"
#include "UiFakes.h"
#include "windows/pregame/PregameSystem.h"

namespace logintest {

class RecordingSystem : public PregameSystem {
public:
    void PostClose(bool quit) override { closes.push_back(quit ? 'Q' : 'C'); }
    void SystemMessageBox(const char* text) override { boxes.push_back(text); }
    void SleepMs(uint32_t ms) override { sleeps.push_back(ms); }
    std::string MacText() override { return mac; }
    uint32_t RandomSeed() override { return seed; }
    std::string closes;
    std::vector<std::string> boxes;
    std::vector<uint32_t> sleeps;
    std::string mac = "0A1B2C3D4E5F";
    uint32_t seed = 12345;
};

struct SessionRequest {
    uint16_t opcode;
    std::vector<uint8_t> body;
    std::string Text(size_t index) const;  // the index-th u16-length text of the body
};
// Cuts the login-server requests out of the bytes the client sent.
std::vector<SessionRequest> SessionRequests(const std::vector<uint8_t>& sent);
// A login-server reply: opcode, body length, body.
std::vector<uint8_t> SessionReply(uint16_t opcode, const std::vector<uint8_t>& body);
void PutU16(std::vector<uint8_t>& b, uint32_t v);
void PutText(std::vector<uint8_t>& b, const std::string& s);

class LoginWorld {
public:
    // longEntries: entries 0, 1 and 805 hold 150 characters (the connecting message).
    // realSockets: the connections use the platform's sockets (no in-memory transport).
    explicit LoginWorld(bool longEntries = false, bool realSockets = false);
    ~LoginWorld();
    // Delivers queued object messages until none is left (bounded).
    void Pump();

    fakes::DataFixture data;
    fakes::FakeUiShell shell;
    fakes::UiDrawRecorder draws;
    RecordingSystem system;
    std::unique_ptr<fakes::ScopedFakeTransport> fakeTransport;
    fakes::FakeWire& wire() { return fakeTransport->wire(); }
    int saves = 0;
};

std::string T(int n);

}  // namespace logintest
