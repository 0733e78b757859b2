// The game packets' dispatcher (Receive) with the handlers it has of its own, and the
// encrypted server message reader. The first input byte chooses: even bytes feed the rest to
// Receive as one dispatched packet (in a buffer of the size the connection gives, zero after
// the packet, as the frame cutter leaves it), odd bytes to DecryptServerMessage.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/EncryptedMessage.h"
#include "net/NetSettings.h"
#include "net/PacketDispatcher.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutU16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

Bytes Packet(uint16_t opcode, const Bytes& payload) {
    Bytes b{0};  // the selector: dispatch
    PutU16(b, 1);
    PutU16(b, opcode);
    PutU16(b, static_cast<uint16_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    const uint16_t opcodes[] = {
        DispatchOpcode::kGameStartResult, DispatchOpcode::kLoadingFinished,
        DispatchOpcode::kObjectMessage,   DispatchOpcode::kChat,
        DispatchOpcode::kUserStatus,      DispatchOpcode::kInventoryInfo,
        DispatchOpcode::kTimeChange,      DispatchOpcode::kNameList,
        DispatchOpcode::kGameStartAck,    DispatchOpcode::kAnswerRequest,
    };
    for (uint16_t op : opcodes)
        seeds.push_back(Packet(op, Bytes(24, 0x01)));
    // A name list of five names and a time change with its fields.
    Bytes names{5, 0, 0, 0};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 15; ++k)
            names.push_back(static_cast<uint8_t>(k < 6 ? 'a' + i : 0));
    seeds.push_back(Packet(DispatchOpcode::kNameList, names));
    // Encrypted messages made by the writer the tests use, alone and inside their packet.
    const uint8_t text[] = "a message for the fuzzer";
    uint8_t out[256];
    for (const char* key : {"player1", "npc-name-of-forty-characters-long-enough"}) {
        const int n = EncryptServerMessage(out, sizeof out, key,
                                           static_cast<int>(std::strlen(key)), text, sizeof text);
        if (n <= 0)
            continue;
        Bytes alone{1};  // the selector: decrypt
        alone.insert(alone.end(), out, out + n);
        seeds.push_back(alone);
        seeds.push_back(Packet(DispatchOpcode::kEncryptedMessage, Bytes(out, out + n)));
    }
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // A connection for the handlers that answer the server.
    static CLSock* sock = [] {
        auto* s = new CLSock();
        s->AttachSocket(std::make_unique<fuzzsupport::ReplaySocket>(
            std::deque<std::vector<uint8_t>>{}));
        return s;
    }();
    SetGameConnection(sock);
    const uint8_t* body = data + 1;
    const int n = static_cast<int>(size - 1 > size_t(kScanBufferSize) ? kScanBufferSize : size - 1);
    if (data[0] % 2 == 0) {
        static uint8_t* buffer = new uint8_t[kScanBufferSize + 1];
        std::memset(buffer, 0, kScanBufferSize + 1);
        if (n > 0)
            std::memcpy(buffer, body, static_cast<size_t>(n));
        Receive(buffer, n);
    } else {
        // Exactly the input's bytes on the heap, so any read past them is seen.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[n > 0 ? n : 1]);
        if (n > 0)
            std::memcpy(copy.get(), body, static_cast<size_t>(n));
        std::vector<uint8_t> out(kEncryptedBufferSize);
        DecryptServerMessage(out.data(), static_cast<int>(out.size()), copy.get(), n);
        if (n <= 256)
            DecryptServerMessage(out.data(), 8, copy.get(), n);  // an output too small
    }
    // What one input left behind must not pile up over millions of runs.
    while (PopObjectMessage()) {
    }
    ResetDispatcherForTests();
    ResetNetSettings();
    return 0;
}
