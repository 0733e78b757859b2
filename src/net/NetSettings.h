#pragma once
// The values of the two server protocols that belong to the server's configuration rather than
// to the code: the answer text of the game server's answer request and the filler byte of the
// encrypted message's key. Both must match what the server expects; tests and start-up may
// change them, ResetNetSettings restores the defaults.
#include <cstdint>
#include <string>

struct NetSettings {
    // Sent in reply to opcode 8209: 32 hexadecimal digits, upper-case letters.
    std::string answerText = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
    // Pads the name of an encrypted message to the 32-byte AES key.
    uint8_t aesKeyFiller = 0x00;
};

NetSettings& GetNetSettings();
void ResetNetSettings();
