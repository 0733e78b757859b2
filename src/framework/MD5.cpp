/*
 * Computes MD5 digests of byte streams and writes the digest of a C string as hexadecimal text. A
 * context goes through Init, any number of Update calls and then Final. Update keeps an incomplete
 * 64-byte block in the context and hands full blocks to Transform, which mixes them into the four
 * state words. MD5HexDigest runs this sequence on a local context and puts its text in one static
 * buffer shared by all callers.
 */
#include "framework/MD5.h"

#include <cstdio>
#include <cstring>

namespace {

char g_hexText[256];

constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

uint32_t Rotl(uint32_t x, int c) {
    // The shift amounts in kShift run from 4 to 23, so neither shift reaches 32, which would be
    // undefined for a 32-bit value.
    return (x << c) | (x >> (32 - c));
}

void Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t m[16];
    // Words are assembled little-endian whatever the host's byte order. The top byte is made
    // unsigned first, because 0x80 or more shifted by 24 does not fit an int.
    for (int i = 0; i < 16; ++i)
        m[i] = block[4 * i] | block[4 * i + 1] << 8 | block[4 * i + 2] << 16 |
               static_cast<uint32_t>(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            // Each round reads all 16 words in an order of its own: here i = 16, 17, 18 take words
            // 1, 6, 11.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + kT[i] + m[g], kShift[i]);
        a = t;
    }
    // Adding to the old state chains the blocks, so they must arrive in message order.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

char* MD5HexText() {
    return g_hexText;
}

void CMD5::Init(MD5Context* ctx) {
    ctx->count[0] = ctx->count[1] = 0;
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    std::memset(ctx->buffer, 0, sizeof ctx->buffer);
}

void CMD5::Update(MD5Context* ctx, const uint8_t* data, size_t length) {
    // Bytes already waiting in the buffer, taken before the count changes: after 70 bytes the
    // count is 560 bits, and (560 >> 3) & 63 is 6.
    size_t index = (ctx->count[0] >> 3) & 0x3F;
    const uint64_t bits = (static_cast<uint64_t>(ctx->count[1]) << 32 | ctx->count[0]) +
                          (static_cast<uint64_t>(length) << 3);
    ctx->count[0] = static_cast<uint32_t>(bits);
    ctx->count[1] = static_cast<uint32_t>(bits >> 32);
    size_t i = 0;
    const size_t partLen = 64 - index;
    if (length >= partLen) {
        std::memcpy(ctx->buffer + index, data, partLen);
        Transform(ctx->state, ctx->buffer);
        for (i = partLen; i + 63 < length; i += 64)
            Transform(ctx->state, data + i);
        index = 0;
    }
    if (length > i)
        std::memcpy(ctx->buffer + index, data + i, length - i);
}

void CMD5::Final(uint8_t digest[16], MD5Context* ctx) {
    // The length is saved before padding, because Update counts the padding bytes as well.
    uint8_t bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<uint8_t>(ctx->count[0] >> (8 * i));
        bits[4 + i] = static_cast<uint8_t>(ctx->count[1] >> (8 * i));
    }
    static const uint8_t kPadding[64] = {0x80};
    const size_t index = (ctx->count[0] >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64 so that the 8 length bytes complete a block: 3 waiting bytes take
    // 53 more, while 60 take another 60 and spill into a second block. The result is 1 to 64,
    // within kPadding.
    const size_t padLen = index < 56 ? 56 - index : 120 - index;
    Update(ctx, kPadding, padLen);
    Update(ctx, bits, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<uint8_t>(ctx->state[i] >> (8 * j));
    // A zeroed state is no valid start, so the context needs Init before it is used again.
    std::memset(ctx, 0, sizeof *ctx);
}

char* CMD5::MD5HexDigest(const char* text) {
    MD5Context ctx;
    uint8_t digest[16];
    Init(&ctx);
    if (text)
        Update(&ctx, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    Final(digest, &ctx);
    char* out = MD5HexText();
    // Clearing the whole buffer also supplies the terminator behind the 32 digits.
    std::memset(out, 0, sizeof g_hexText);
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    return out;
}
