// Sound files: the WAVE reader over the bytes in memory, then the streamed-music decoders
// (WAVE by our reader, MPEG audio through mpg123) over the same bytes as a file, read to the
// end, rewound and read again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "platform/audio/StreamDecoder.h"
#include "platform/audio/WavReader.h"

namespace pa = platform::audio;

namespace {

// Silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, stereo): a header and zero side
// information and main data, which decode as silence.
std::vector<uint8_t> SilentMp3(int frames, bool tagged) {
    std::vector<uint8_t> out;
    if (tagged) {
        const uint8_t id3[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10};
        out.insert(out.end(), id3, id3 + 10);
        out.insert(out.end(), 10, 0);
    }
    for (int f = 0; f < frames; ++f) {
        const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x00};
        out.insert(out.end(), header, header + 4);
        out.insert(out.end(), 417 - 4, 0);
    }
    return out;
}

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (uint16_t channels : {1, 2}) {
        for (uint16_t bits : {8, 16}) {
            pa::PcmFormat f{22050, channels, bits};
            std::vector<uint8_t> samples(64 * f.FrameBytes());
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<uint8_t>(i * 37);
            seeds.push_back(pa::WriteWav(f, samples.data(), samples.size()));
        }
    }
    seeds.push_back(SilentMp3(3, false));
    seeds.push_back(SilentMp3(2, true));
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input's bytes on the heap, so any read past them is seen.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);
    pa::WavView view;
    if (pa::ParseWav(copy.get(), size, view)) {
        volatile uint32_t sum = 0;
        for (size_t i = 0; i < view.size; ++i)
            sum = sum + view.samples[i];
    }
    if (!fuzzsupport::WriteWholeFile("sound.bin", data, size))
        return 0;
    if (auto d = pa::OpenStreamDecoder("sound.bin")) {
        const pa::PcmFormat f = d->Format();
        if (f.channels >= 1 && f.channels <= 8) {
            std::vector<int16_t> frames(size_t(1024) * f.channels);
            for (int pass = 0; pass < 2; ++pass) {
                // A bounded number of reads: a stream that never ends must not hang the run.
                for (int reads = 0; reads < 64 && d->Read(frames.data(), 1024) > 0; ++reads) {
                }
                d->TotalFrames();
                if (!d->Rewind())
                    break;
            }
        }
    }
    return 0;
}
