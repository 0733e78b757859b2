#pragma once
// Decoders of streamed music: MP3 through libmpg123, WAVE through our own reader. Both give
// signed 16-bit interleaved frames.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/WavReader.h"

namespace platform::audio {

class StreamDecoder {
public:
    virtual ~StreamDecoder() = default;
    // Rate and channels of the output; bits are always 16.
    virtual PcmFormat Format() const = 0;
    // Up to `frames` frames into out (frames × channels values); 0 at the end or on an error.
    virtual size_t Read(int16_t* out, size_t frames) = 0;
    // Back to the first frame, for the next loop.
    virtual bool Rewind() = 0;
    // The length in frames, -1 when unknown.
    virtual int64_t TotalFrames() = 0;
};

// Opens a file by its content (RIFF WAVE or MPEG audio); null when it cannot be decoded. The path
// is a Linux path.
std::unique_ptr<StreamDecoder> OpenStreamDecoder(const std::string& path);

}  // namespace platform::audio
