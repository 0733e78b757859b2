/*
 * Prepares a silent, repeatable sound environment and generates test tones. The fixture switches
 * CLIENT_AUDIO to the null driver for its lifetime, then puts the earlier value back or unsets it
 * if there was none.
 */
#include "SoundFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/SoundMgr.h"
#include "framework/ObjectMessage.h"
#include "platform/audio/Oal.h"
#include "platform/audio/WavReader.h"

namespace fakes {

void WriteToneFile(const std::string& relativePath, uint32_t milliseconds) {
    constexpr uint32_t kRate = 8000;
    // Widened before multiplying, so long durations do not overflow 32 bits; 250 ms gives 2000
    // frames, or 4000 bytes.
    const size_t frames = static_cast<size_t>(kRate) * milliseconds / 1000;
    std::vector<uint8_t> pcm(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        // Eight frames high and eight low make a 16-frame square wave, which is 500 Hz at 8000
        // frames per second.
        const int16_t v = static_cast<int16_t>((i % 16) < 8 ? 3000 : -3000);
        pcm[2 * i] = static_cast<uint8_t>(v & 0xFF);
        pcm[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
    const auto bytes = platform::audio::WriteWav({kRate, 1, 16}, pcm.data(), pcm.size());
    const std::filesystem::path p(relativePath);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

SoundFixture::SoundFixture() {
    // The value is copied because the setenv below may invalidate the pointer from getenv.
    if (const char* a = std::getenv("CLIENT_AUDIO")) {
        hadAudio_ = true;
        previousAudio_ = a;
    }
    ::setenv("CLIENT_AUDIO", "null", 1);
    SoundMgr::Destroy();
    SetListenerMatrixProvider(nullptr);
    SetMusicPlayerWindow(nullptr);
    ClearObjectMessageQueue();
}

SoundFixture::~SoundFixture() {
    // The manager goes first, while the null driver setting and the clock members are still in
    // place.
    SoundMgr::Destroy();
    SetListenerMatrixProvider(nullptr);
    SetMusicPlayerWindow(nullptr);
    ClearObjectMessageQueue();
    if (hadAudio_)
        ::setenv("CLIENT_AUDIO", previousAudio_.c_str(), 1);
    else
        ::unsetenv("CLIENT_AUDIO");
}

}  // namespace fakes
