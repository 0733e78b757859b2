// The login window's two kinds of outside input, chosen by the first byte: a game packet of the
// login road (message 1006: replies 2, 5689, 9472 and anything else) placed in a buffer like the
// dispatcher's, or a run of login-server events and button presses (kind, param, extra) as the
// session broadcasts them. Nothing here may crash or read outside its input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "windows/pregame/InterLOGIN.h"
#include "windows/pregame/PregameSystem.h"

namespace {

// Nothing leaves the process: no close, no box, no wait, no adapter, a fixed seed.
class QuietSystem : public PregameSystem {
public:
    void PostClose(bool) override {}
    void SystemMessageBox(const char*) override {}
    void SleepMs(uint32_t) override {}
    std::string MacText() override { return "001122334455"; }
    uint32_t RandomSeed() override { return 1; }
};

int16_t I16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

// The kinds a fuzzed event may carry; never 10 (it deletes the window) and never 1081 (it opens
// a real game connection).
constexpr int kKinds[] = {1005, 1012, 1076, 1082, 1083, 1084, 1085, 1086, 1087, 1089,
                          1090, 1092, 1093, 1094, 1095, 1096, 1098, 1127, 2,    8};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietWorkingFolder();
    static QuietSystem quiet;
    SetPregameSystem(&quiet);
    static InterLOGIN* window = new InterLOGIN();
    if (size == 0)
        return 0;
    if ((data[0] & 1) == 0) {
        // A packet in a buffer of the dispatcher's size, zero past the packet.
        static std::vector<uint8_t> buffer(kMaxFrameLength + kScanBufferSize);
        const size_t n = std::min(size - 1, static_cast<size_t>(kMaxFrameLength));
        std::memset(buffer.data(), 0, buffer.size());
        std::memcpy(buffer.data(), data + 1, n);
        window->OnGamePacket(buffer.data(), n);
    } else {
        for (size_t at = 1; at + 5 <= size; at += 5) {
            const int kind = kKinds[data[at] % (sizeof kKinds / sizeof kKinds[0])];
            window->OnMessage(kind, I16(data + at + 1), I16(data + at + 3));
        }
    }
    ClearObjectMessageQueue();
    return 0;
}
