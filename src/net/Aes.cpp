/*
 * Encrypts and decrypts single 16-byte blocks with AES, one byte at a time. SetKey expands the key
 * into roundKeys_ and sets rounds_; the block methods only read these, so a key must be accepted
 * first. The substitution tables are computed on first use and shared by every Aes object. Both
 * block methods work on a local copy of the input, so in and out may be the same buffer.
 */
#include "net/Aes.h"

#include <cstring>

namespace {

struct Tables {
    uint8_t sbox[256];
    uint8_t inv[256];
    Tables() {
        // Multiplicative inverse in GF(2^8) through exp/log with generator 3, then the affine map.
        uint8_t exp[256], log[256] = {};
        // Stepping through 1, 3, 5, 15 and so on visits all 255 nonzero bytes, so log is set for
        // each of them.
        uint8_t x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[i] = x;
            log[x] = static_cast<uint8_t>(i);
            x = static_cast<uint8_t>(x ^ (x << 1) ^ ((x & 0x80) ? 0x1B : 0));
        }
        for (int a = 0; a < 256; ++a) {
            // The modulo is for a = 1: its log is 0, and exp[255] is never filled. Zero has no
            // inverse and stands for itself.
            uint8_t b = a == 0 ? 0 : exp[(255 - log[a]) % 255];
            uint8_t s = b;
            // Xors in b rotated left by 1 to 4 bits. For a = 1, b is 1, the sum is 0x1F and the
            // entry becomes 0x7C.
            for (int k = 1; k <= 4; ++k)
                s ^= static_cast<uint8_t>((b << k) | (b >> (8 - k)));
            s ^= 0x63;
            sbox[a] = s;
            inv[s] = static_cast<uint8_t>(a);
        }
    }
};

const Tables& T() {
    static const Tables t;
    return t;
}

inline uint8_t Xtime(uint8_t b) {
    return static_cast<uint8_t>((b << 1) ^ ((b & 0x80) ? 0x1B : 0));
}

// Adds up the doublings of a picked by the bits of b, so Mul(a, 9) is a xor 8a.
inline uint8_t Mul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        a = Xtime(a);
        b >>= 1;
    }
    return r;
}

void AddRoundKey(uint8_t s[16], const uint8_t* k) {
    for (int i = 0; i < 16; ++i)
        s[i] ^= k[i];
}

}  // namespace

bool Aes::SetKey(const uint8_t* key, int keyBytes) {
    if (keyBytes != 16 && keyBytes != 24 && keyBytes != 32)
        return false;
    // Keys of 4, 6 or 8 words give 10, 12 or 14 rounds and 44, 52 or 60 schedule words; 60 words
    // fill the 240 bytes of roundKeys_ exactly.
    const int nk = keyBytes / 4;
    rounds_ = nk + 6;
    const int words = 4 * (rounds_ + 1);
    std::memcpy(roundKeys_, key, static_cast<size_t>(keyBytes));
    uint8_t rcon = 1;
    const uint8_t* sb = T().sbox;
    for (int i = nk; i < words; ++i) {
        uint8_t t[4];
        std::memcpy(t, roundKeys_ + 4 * (i - 1), 4);
        if (i % nk == 0) {
            // t[0] is overwritten before t[3] needs its old value.
            uint8_t f = t[0];
            t[0] = static_cast<uint8_t>(sb[t[1]] ^ rcon);
            t[1] = sb[t[2]];
            t[2] = sb[t[3]];
            t[3] = sb[f];
            rcon = Xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            for (auto& b : t)
                b = sb[b];
        }
        for (int j = 0; j < 4; ++j)
            roundKeys_[4 * i + j] = static_cast<uint8_t>(roundKeys_[4 * (i - nk) + j] ^ t[j]);
    }
    return true;
}

void Aes::EncryptBlock(const uint8_t in[16], uint8_t out[16]) const {
    const uint8_t* sb = T().sbox;
    uint8_t s[16];
    std::memcpy(s, in, 16);
    AddRoundKey(s, roundKeys_);
    for (int round = 1; round <= rounds_; ++round) {
        uint8_t t[16];
        // SubBytes and ShiftRows: column-major state, row r shifts left by r.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                t[4 * c + r] = sb[s[4 * ((c + r) % 4) + r]];
        if (round != rounds_) {
            for (int c = 0; c < 4; ++c) {
                uint8_t* col = t + 4 * c;
                uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                uint8_t all = a0 ^ a1 ^ a2 ^ a3;
                // Equals 2·a0 ^ 3·a1 ^ a2 ^ a3 with a single doubling.
                col[0] = static_cast<uint8_t>(a0 ^ all ^ Xtime(a0 ^ a1));
                col[1] = static_cast<uint8_t>(a1 ^ all ^ Xtime(a1 ^ a2));
                col[2] = static_cast<uint8_t>(a2 ^ all ^ Xtime(a2 ^ a3));
                col[3] = static_cast<uint8_t>(a3 ^ all ^ Xtime(a3 ^ a0));
            }
        }
        std::memcpy(s, t, 16);
        AddRoundKey(s, roundKeys_ + 16 * round);
    }
    std::memcpy(out, s, 16);
}

void Aes::DecryptBlock(const uint8_t in[16], uint8_t out[16]) const {
    const uint8_t* isb = T().inv;
    uint8_t s[16];
    std::memcpy(s, in, 16);
    AddRoundKey(s, roundKeys_ + 16 * rounds_);
    for (int round = rounds_ - 1; round >= 0; --round) {
        uint8_t t[16];
        // InvShiftRows and InvSubBytes.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                t[4 * ((c + r) % 4) + r] = isb[s[4 * c + r]];
        // The key comes off before the columns are unmixed, so decryption can use the encryption
        // schedule unchanged.
        AddRoundKey(t, roundKeys_ + 16 * round);
        if (round != 0) {
            for (int c = 0; c < 4; ++c) {
                uint8_t* col = t + 4 * c;
                uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                col[0] = static_cast<uint8_t>(Mul(a0, 14) ^ Mul(a1, 11) ^ Mul(a2, 13) ^ Mul(a3, 9));
                col[1] = static_cast<uint8_t>(Mul(a0, 9) ^ Mul(a1, 14) ^ Mul(a2, 11) ^ Mul(a3, 13));
                col[2] = static_cast<uint8_t>(Mul(a0, 13) ^ Mul(a1, 9) ^ Mul(a2, 14) ^ Mul(a3, 11));
                col[3] = static_cast<uint8_t>(Mul(a0, 11) ^ Mul(a1, 13) ^ Mul(a2, 9) ^ Mul(a3, 14));
            }
        }
        std::memcpy(s, t, 16);
    }
    std::memcpy(out, s, 16);
}
