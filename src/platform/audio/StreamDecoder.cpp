/*
 * Picks a decoder by the first four bytes of a file and hands it out behind the StreamDecoder
 * interface. Content starting with RIFF is loaded whole and read straight from memory; anything
 * else is given to mpg123, which decodes piece by piece from the path. Both decoders do their
 * checks in Open, so a caller only receives one that is positioned at its first frame. After that,
 * Read moves the position forward and Rewind puts it back to the start for another pass.
 */
#include "platform/audio/StreamDecoder.h"

#include <mpg123.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::audio {
namespace {

// Owns the file bytes for as long as it lives, because the parsed view holds a pointer into them.
// pos_ counts frames, not bytes.
class WavDecoder final : public StreamDecoder {
public:
    bool Open(std::vector<uint8_t> bytes) {
        // The bytes must be in their final place before parsing, since view_.samples will point
        // into this vector. Changing bytes_ later would leave the view dangling.
        bytes_ = std::move(bytes);
        if (!ParseWav(bytes_.data(), bytes_.size(), view_) || view_.Frames() == 0) {
            return false;
        }
        return true;
    }
    PcmFormat Format() const override { return {view_.format.rate, view_.format.channels, 16}; }
    size_t Read(int16_t* out, size_t frames) override {
        // pos_ grows by at most what is left, so this subtraction cannot wrap; at the end it gives
        // 0 and Read returns 0.
        size_t left = view_.Frames() - pos_;
        size_t n = frames < left ? frames : left;
        const uint8_t* src = view_.samples + pos_ * view_.format.FrameBytes();
        size_t values = n * view_.format.channels;
        if (view_.format.bits == 16) {
            for (size_t i = 0; i < values; ++i) {
                // Builds each value from low byte then high byte, so the result does not depend on
                // the byte order or alignment of the machine.
                out[i] = static_cast<int16_t>(src[2 * i] | (src[2 * i + 1] << 8));
            }
        } else {
            for (size_t i = 0; i < values; ++i) {
                // 8-bit WAVE samples are unsigned with silence at 128, so they are centred and
                // then scaled: 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
                out[i] = static_cast<int16_t>((static_cast<int>(src[i]) - 128) << 8);
            }
        }
        pos_ += n;
        return n;
    }
    bool Rewind() override {
        pos_ = 0;
        return true;
    }
    int64_t TotalFrames() override { return static_cast<int64_t>(view_.Frames()); }

private:
    std::vector<uint8_t> bytes_;
    WavView view_;
    size_t pos_ = 0;
};

// Wraps one mpg123 handle. The handle is stored as soon as it is created, so the destructor
// releases it even when Open fails halfway.
class Mp3Decoder final : public StreamDecoder {
public:
    ~Mp3Decoder() override {
        if (handle_) {
            mpg123_close(handle_);
            mpg123_delete(handle_);
        }
    }
    bool Open(const std::string& path) {
        static std::once_flag once;
        // The library is initialised once per process, on the first MP3 opened, however many
        // decoders follow.
        std::call_once(once, [] { mpg123_init(); });
        int err = MPG123_OK;
        handle_ = mpg123_new(nullptr, &err);
        if (!handle_) {
            return false;
        }
        mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        // Signed 16-bit at whatever rate and channel count the file has.
        mpg123_format_none(handle_);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i) {
            mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        }
        if (mpg123_open(handle_, path.c_str()) != MPG123_OK) {
            return false;
        }
        long rate = 0;
        int channels = 0, encoding = 0;
        // Reading the format here makes mpg123 parse the start of the stream. Read divides by the
        // channel count, so a stream without a usable format must be turned away now.
        if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
            (channels != 1 && channels != 2) || encoding != MPG123_ENC_SIGNED_16) {
            return false;
        }
        format_ = {static_cast<uint32_t>(rate), static_cast<uint16_t>(channels), 16};
        // A file whose first frames decode to nothing is not music.
        std::vector<int16_t> probe(1152 * 2);
        size_t got = 0;
        int rc = mpg123_read(handle_, probe.data(), probe.size() * sizeof(int16_t), &got);
        // MPG123_DONE is accepted because a very short file may end within the probe of 2304
        // values; what counts is that some bytes came out.
        if ((rc != MPG123_OK && rc != MPG123_DONE) || got == 0) {
            return false;
        }
        // The probe has consumed the opening frames, so without this the music would start late.
        return Rewind();
    }
    PcmFormat Format() const override { return format_; }
    size_t Read(int16_t* out, size_t frames) override {
        // mpg123 counts in bytes: 100 stereo frames are 100 × 2 × 2 = 400 bytes.
        size_t want = frames * format_.channels * sizeof(int16_t);
        size_t got = 0;
        while (got < want) {
            size_t n = 0;
            int rc =
                mpg123_read(handle_, reinterpret_cast<unsigned char*>(out) + got, want - got, &n);
            // Added before the result is examined, because the call that reports the end or an
            // error can still deliver bytes.
            got += n;
            if (rc == MPG123_NEW_FORMAT) {
                continue;  // the format is fixed above; nothing changes
            }
            if (rc != MPG123_OK || n == 0) {
                break;
            }
        }
        return got / (format_.channels * sizeof(int16_t));
    }
    bool Rewind() override { return mpg123_seek(handle_, 0, SEEK_SET) >= 0; }
    int64_t TotalFrames() override {
        if (!scanned_) {
            // Without a full scan the length of an MP3 may only be an estimate. The scan walks the
            // whole file, so it is done on the first request only.
            mpg123_scan(handle_);
            scanned_ = true;
        }
        off_t n = mpg123_length(handle_);
        return n < 0 ? -1 : static_cast<int64_t>(n);
    }

private:
    mpg123_handle* handle_ = nullptr;
    PcmFormat format_;
    bool scanned_ = false;
};

// Replaces out with the contents of the file. Returns false when it cannot be opened or holds more
// than limit bytes; out then keeps the part read so far, which the caller must discard.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    out.clear();
    uint8_t buf[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (out.size() + n > limit) {
            ok = false;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    std::fclose(f);
    return ok;
}

}  // namespace

std::unique_ptr<StreamDecoder> OpenStreamDecoder(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return nullptr;
    }
    char magic[4] = {};
    size_t got = std::fread(magic, 1, 4, f);
    std::fclose(f);
    // A file with this mark is never tried as MP3: if the WAVE parser refuses it, the result is
    // null.
    if (got == 4 && std::memcmp(magic, "RIFF", 4) == 0) {
        // Streamed WAVE files are read whole; music of that form is short.
        std::vector<uint8_t> bytes;
        auto d = std::make_unique<WavDecoder>();
        // The limit is 256 × 2^20 = 268435456 bytes. ReadFile has to run first, as the second
        // operand moves its result into the decoder.
        if (!ReadFile(path, bytes, 256u << 20) || !d->Open(std::move(bytes))) {
            return nullptr;
        }
        return d;
    }
    auto d = std::make_unique<Mp3Decoder>();
    if (!d->Open(path)) {
        return nullptr;
    }
    return d;
}

}  // namespace platform::audio
