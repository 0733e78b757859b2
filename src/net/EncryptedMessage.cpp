/*
 * Reads and builds AES messages whose key comes from the name field that travels in clear at their
 * front. The plaintext starts with that same name, so decryption compares the two before it works
 * out how much data follows. Both directions share MakeKey and the block rounding, which keeps
 * them mirror images: a change to one needs the same change in the other. Nothing is kept between
 * calls.
 */
#include "net/EncryptedMessage.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "net/Aes.h"
#include "net/NetReader.h"
#include "net/NetSettings.h"
#include "platform/base/DebugOutput.h"

namespace {

constexpr int kKeySize = 32;
constexpr int kStampOffset = 40;
constexpr int kLengthOffset = 56;

// The filler goes in first and the name over its start, so a 5-character name leaves 27 filler
// bytes. Only the first 32 characters of a longer name enter the key.
void MakeKey(const uint8_t* name, int nameLength, uint8_t key[kKeySize]) {
    std::memset(key, GetNetSettings().aesKeyFiller, kKeySize);
    std::memcpy(key, name, static_cast<size_t>(nameLength < kKeySize ? nameLength : kKeySize));
}

// The server's bytes as a line may show them: as far as the name field reaches or a NUL, with
// anything but printable ASCII as '?', so a broken message writes no control codes.
std::string Printable(const uint8_t* bytes, int n) {
    std::string s;
    for (int i = 0; i < n && bytes[i] != 0; ++i)
        s += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '?';
    return s;
}

}  // namespace

int DecryptServerMessage(uint8_t* out, int outCapacity, const uint8_t* payload, int payloadSize) {
    if (!payload || payloadSize < kEncryptedHeaderSize)
        return 0;
    // One byte more than the field, left at zero, so strlen stops even when the name uses all 40
    // bytes.
    uint8_t name[kEncryptedNameSize + 1] = {};
    std::memcpy(name, payload, kEncryptedNameSize);
    const int nameLength = static_cast<int>(std::strlen(reinterpret_cast<char*>(name)));
    // This length counts the 40-byte name field as well as the data.
    const int plainLength = GetU16(payload + kLengthOffset);
    int n = payloadSize - kEncryptedHeaderSize;
    if (n > kEncryptedBufferSize)
        n = kEncryptedBufferSize;
    if (nameLength < 1 || nameLength > kEncryptedNameSize)
        return -2;

    uint8_t key[kKeySize];
    MakeKey(name, nameLength, key);
    Aes aes;
    aes.SetKey(key, kKeySize);

    // Rounded up to whole blocks: 50 cipher bytes make 4 blocks, 64 bytes. With no cipher bytes
    // the total is 0 and the name check below fails.
    const int blocks = (n + Aes::kBlockSize - 1) / Aes::kBlockSize;
    const int total = blocks * Aes::kBlockSize;
    std::vector<uint8_t> plain(static_cast<size_t>(total) + 1, 0);
    const uint8_t* cipher = payload + kEncryptedHeaderSize;
    for (int b = 0; b < blocks; ++b) {
        uint8_t block[Aes::kBlockSize] = {};
        // The last block may be short (50 bytes leave 2 for block 3); the rest of it stays zero.
        const int have = n - b * Aes::kBlockSize;
        std::memcpy(block, cipher + b * Aes::kBlockSize,
                    static_cast<size_t>(have < Aes::kBlockSize ? have : Aes::kBlockSize));
        aes.DecryptBlock(block, plain.data() + b * Aes::kBlockSize);
    }
    if (total < nameLength ||
        std::memcmp(plain.data(), name, static_cast<size_t>(nameLength)) != 0) {
        char line[160];
        std::snprintf(line, sizeof line, "Message decrypt fail, userName=%s(%s) namelen=%d\n",
                      Printable(name, kEncryptedNameSize).c_str(),
                      Printable(plain.data(), total < kEncryptedNameSize ? total : kEncryptedNameSize)
                          .c_str(),
                      nameLength);
        platform::base::WriteStandardError(line);
        return -3;
    }
    int result;
    // With 64 decrypted bytes, a stated length of 70 is cut to the 24 bytes after the name, 50
    // gives 10, and anything under 48 gives -1 because a whole block would be left over. A message
    // without data gives 0.
    if (total < plainLength)
        result = total - kEncryptedNameSize;
    else if (plainLength >= total - Aes::kBlockSize)
        result = plainLength - kEncryptedNameSize;
    else
        result = -1;
    if (result > outCapacity || (result > 0 && !out))
        return -1;
    if (result > 0)
        std::memcpy(out, plain.data() + kEncryptedNameSize, static_cast<size_t>(result));
    return result;
}

int EncryptServerMessage(uint8_t* out, int outCapacity, const char* keyText, int keyLength,
                         const uint8_t* data, int dataLength) {
    if (!out || !keyText || keyLength < 1 || dataLength < 0 || (dataLength > 0 && !data))
        return -1;
    // The name field limits the text. It must hold no NUL within keyLength, since the reader
    // measures the name up to the first NUL and would derive another key.
    if (keyLength > kEncryptedNameSize)
        keyLength = kEncryptedNameSize;
    // Ten data bytes make 50 plain bytes, 4 blocks and a message of 58 + 64 = 122 bytes.
    const int plainSize = kEncryptedNameSize + dataLength;
    const int blocks = (plainSize + Aes::kBlockSize - 1) / Aes::kBlockSize;
    const int size = kEncryptedHeaderSize + blocks * Aes::kBlockSize;
    if (size > outCapacity || plainSize > 0xFFFF || blocks * Aes::kBlockSize > kEncryptedBufferSize)
        return -1;

    uint8_t name[kEncryptedNameSize] = {};
    std::memcpy(name, keyText, static_cast<size_t>(keyLength));
    uint8_t key[kKeySize];
    MakeKey(name, keyLength, key);
    Aes aes;
    aes.SetKey(key, kKeySize);

    std::memset(out, 0, static_cast<size_t>(size));
    std::memcpy(out, name, kEncryptedNameSize);
    // Ten digits of the current time in seconds and six zero bytes; DecryptServerMessage does not
    // read this block.
    uint8_t stamp[Aes::kBlockSize] = {};
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010u", static_cast<unsigned>(std::time(nullptr)));
    std::memcpy(stamp, digits, 10);
    aes.EncryptBlock(stamp, out + kStampOffset);
    PutU16(out + kLengthOffset, static_cast<uint16_t>(plainSize));

    // Zeros fill the last block; the length field tells the reader where the data ends.
    std::vector<uint8_t> plain(static_cast<size_t>(blocks) * Aes::kBlockSize, 0);
    std::memcpy(plain.data(), name, kEncryptedNameSize);
    if (dataLength > 0)
        std::memcpy(plain.data() + kEncryptedNameSize, data, static_cast<size_t>(dataLength));
    for (int b = 0; b < blocks; ++b)
        aes.EncryptBlock(plain.data() + b * Aes::kBlockSize,
                         out + kEncryptedHeaderSize + b * Aes::kBlockSize);
    return size;
}
