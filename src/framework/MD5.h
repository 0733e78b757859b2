#pragma once
// MD5 (RFC 1321) and the 32-digit lower-case hexadecimal text the login sends.
#include <cstddef>
#include <cstdint>

struct MD5Context {
    uint32_t state[4];
    uint32_t count[2];  // message length in bits, low word first
    uint8_t buffer[64];
};

class CMD5 {
public:
    CMD5() = default;
    virtual ~CMD5() = default;

    // The digest of the text's bytes (its terminator excluded) as 32 lower-case hexadecimal
    // digits, in a buffer shared by all calls (valid until the next call).
    char* MD5HexDigest(const char* text);

    static void Init(MD5Context* ctx);
    static void Update(MD5Context* ctx, const uint8_t* data, size_t length);
    static void Final(uint8_t digest[16], MD5Context* ctx);
};

// The shared 256-byte result buffer.
char* MD5HexText();
