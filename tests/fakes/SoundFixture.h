#pragma once
// Sound tests and start-up tests: the null sound driver on a manual clock inside a fresh working
// folder, the sound manager destroyed before and after, and a writer for tone files.
#include <cstdint>
#include <string>

#include "LogCapture.h"
#include "platform/base/Clock.h"

namespace fakes {

// Writes a 16-bit mono 8 kHz WAVE file of the given length under the working folder (folders
// made on the way). The stream decoder tells files by their contents, so a WAVE file named
// ".mp3" serves as music.
void WriteToneFile(const std::string& relativePath, uint32_t milliseconds);

class SoundFixture {
public:
    SoundFixture();
    ~SoundFixture();
    SoundFixture(const SoundFixture&) = delete;
    SoundFixture& operator=(const SoundFixture&) = delete;

    LogCapture log;
    platform::base::ManualClock clock{1000};
    platform::base::ScopedClock scopedClock{clock};

private:
    std::string previousAudio_;
    bool hadAudio_ = false;
};

}  // namespace fakes
