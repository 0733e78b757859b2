#pragma once
// The AES-encrypted payload of game opcode 6360: a 40-byte name field, an encrypted stamp block,
// the u16 plain length and ECB ciphertext blocks. The key is the name padded to 32 bytes with the
// configured filler byte (NetSettings).
#include <cstdint>

constexpr int kEncryptedHeaderSize = 58;
constexpr int kEncryptedNameSize = 40;
constexpr int kEncryptedBufferSize = 16000;

// Returns the count of payload bytes written to out (at most outCapacity), or 0 / a negative
// value on failure: 0 payload shorter than 58 bytes, -2 name length not 1 to 40, -3 the
// plaintext does not start with the name, -1 the plain length does not fit the blocks (or the
// output).
int DecryptServerMessage(uint8_t* out, int outCapacity, const uint8_t* payload, int payloadSize);

// Builds a message in the same layout; returns its size (58 + 16 x blocks) or -1 when it does
// not fit outCapacity or the key text is empty.
int EncryptServerMessage(uint8_t* out, int outCapacity, const char* keyText, int keyLength,
                         const uint8_t* data, int dataLength);
