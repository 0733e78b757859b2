/*
 * Finds the format and the samples in a WAVE image held in memory, and builds such an image from
 * raw samples. The parser walks the chunks from offset 12, keeps what the fmt chunk says and stops
 * at the first data chunk, so fmt must come first. It copies nothing: the resulting view points
 * into the caller's bytes and is valid only while they stay in place. The writer emits the plain
 * 44-byte header layout, which the parser accepts for the formats it supports.
 */
#include "platform/audio/WavReader.h"

#include <cstring>

namespace platform::audio {
namespace {

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(x & 0xFF);
    v.push_back(x >> 8);
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) {
        v.push_back((x >> (8 * i)) & 0xFF);
    }
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

bool ParseWav(const uint8_t* bytes, size_t size, WavView& out) {
    // Cleared first, so that after a refusal the caller sees an empty view with zero frames.
    out = WavView{};
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        return false;
    }
    // The RIFF size may be wrong in files from careless writers; the real end is the data's.
    size_t end = size;
    size_t pos = 12;
    bool haveFormat = false;
    PcmFormat format;
    // pos never passes end here: size is at least 12 on entry and each step is checked below. The
    // unsigned subtraction therefore cannot wrap, and a full chunk header is present.
    while (end - pos >= 8) {
        const uint8_t* chunk = bytes + pos;
        uint32_t length = U32(chunk + 4);
        size_t bodyStart = pos + 8;
        size_t available = end - bodyStart;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || length > available) {
                return false;
            }
            const uint8_t* f = bytes + bodyStart;
            uint16_t tag = U16(f);
            if (tag == kFormatExtensible) {
                // cbSize at 16, the sub-format GUID at 24 begins with the format tag.
                if (length < 40 || U16(f + 24) != kFormatPcm) {
                    return false;
                }
            } else if (tag != kFormatPcm) {
                return false;
            }
            format.channels = U16(f + 2);
            format.rate = U32(f + 4);
            format.bits = U16(f + 14);
            // These limits also guarantee a frame size of 1, 2 or 4 bytes, so the remainder taken
            // for the data chunk never divides by zero.
            if ((format.channels != 1 && format.channels != 2) ||
                (format.bits != 8 && format.bits != 16) || format.rate == 0 ||
                format.rate > 384000) {
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                return false;
            }
            size_t take = length <= available ? length : available;
            // Drops a trailing partial frame: with 16-bit stereo, 10 bytes become 8, which is two
            // frames of 4.
            take -= take % format.FrameBytes();
            out.format = format;
            out.samples = bytes + bodyStart;
            out.size = take;
            return true;
        }
        // Chunks of other kinds are skipped, but only if they fit; unlike data, they are not cut
        // short.
        if (length > available) {
            return false;
        }
        // A chunk of 5 bytes moves the position by 8 + 5 + 1 = 14. If the file ends before the
        // padding byte, pos lands one past end and the file is refused.
        pos = bodyStart + length + (length & 1);  // chunks are padded to even sizes
        if (pos > end) {
            return false;
        }
    }
    return false;
}

std::vector<uint8_t> WriteWav(const PcmFormat& format, const uint8_t* samples, size_t size) {
    std::vector<uint8_t> v;
    v.reserve(44 + size + 1);
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size covers all but the first 8 bytes, padding included. For 3 sample bytes it is
    // 36 + 3 + 1 = 40, and the file has 48 bytes.
    Put32(v, static_cast<uint32_t>(36 + size + (size & 1)));
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(v, 16);
    Put16(v, kFormatPcm);
    Put16(v, format.channels);
    Put32(v, format.rate);
    Put32(v, format.rate * format.FrameBytes());
    Put16(v, static_cast<uint16_t>(format.FrameBytes()));
    Put16(v, format.bits);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    // The data length leaves out the padding byte. The size field has 32 bits, so the samples must
    // fit in that range with the header.
    Put32(v, static_cast<uint32_t>(size));
    if (size) {
        v.insert(v.end(), samples, samples + size);
    }
    if (size & 1) {
        v.push_back(0);
    }
    return v;
}

}  // namespace platform::audio
