#pragma once
// AES block cipher (128-, 192- and 256-bit keys, 16-byte blocks) for the encrypted server
// message. Byte-oriented; the S-boxes are computed once from their definition.
#include <cstdint>

class Aes {
public:
    static constexpr int kBlockSize = 16;

    // keyBytes is 16, 24 or 32; false for any other length.
    bool SetKey(const uint8_t* key, int keyBytes);
    void EncryptBlock(const uint8_t in[16], uint8_t out[16]) const;
    void DecryptBlock(const uint8_t in[16], uint8_t out[16]) const;

private:
    int rounds_ = 0;
    uint8_t roundKeys_[16 * 15] = {};
};
