#pragma once
// RIFF WAVE files: a bounded reader (every chunk is checked against the bytes present; a
// malformed file is refused, never read past its end) and the matching writer for fixtures.
// Plain PCM with 8 or 16 bits and one or two channels, as the game's effect files are.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::audio {

struct PcmFormat {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint32_t FrameBytes() const { return static_cast<uint32_t>(channels) * (bits / 8); }
};

struct WavView {
    PcmFormat format;
    const uint8_t* samples = nullptr;  // inside the parsed bytes
    size_t size = 0;                   // whole frames only
    size_t Frames() const { return format.FrameBytes() ? size / format.FrameBytes() : 0; }
};

// False for anything that is not a playable PCM WAVE: a missing or short RIFF header, a fmt
// chunk that is short or not PCM (format 1, or the extensible form with the PCM sub-format),
// another channel count or bit depth, no data chunk. A data chunk that claims more bytes than
// the file holds is cut to what is there.
bool ParseWav(const uint8_t* bytes, size_t size, WavView& out);

// A WAVE file of the samples (little-endian, as the format stores them).
std::vector<uint8_t> WriteWav(const PcmFormat& format, const uint8_t* samples, size_t size);

}  // namespace platform::audio
