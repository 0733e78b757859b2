#pragma once
// The sound library the game calls: a digital driver, sample handles that play whole WAVE file
// images, and streams that play music files (MP3 or WAVE) with a loop count. Two drivers:
// - OpenAL (OpenAL-soft), the default; streams are fed from a decoder thread;
// - the null driver (CLIENT_AUDIO=null): nothing is heard, but every handle behaves: a sample
//   or stream reports AL_PLAYING from its start until its length (times its loops) has passed on
//   the platform clock (timeGetTime), then AL_STOPPED; tests drive it with a ManualClock.
// When no OpenAL device can be opened, OAL_open_digital_driver returns null and every call
// given a null handle fails quietly (no stream, no playable sample), as the game expects.
// All calls are made from the main thread. Include this header before OpenAL's own, whose
// AL_ state macros would otherwise replace the names below.
#include <cstdint>
#include <functional>
#include <string>

namespace platform::audio {

// The OpenAL source states the status calls return (the game compares these values).
constexpr int32_t AL_INITIAL = 0x1011;
constexpr int32_t AL_PLAYING = 0x1012;
constexpr int32_t AL_PAUSED = 0x1013;
constexpr int32_t AL_STOPPED = 0x1014;

struct DigitalDriver;
struct SampleObject;
using HDIGDRIVER = DigitalDriver*;
using HSAMPLE = SampleObject*;

// A stream record begins with the sample that plays it: the game sets the music volume through
// that sample with OAL_set_sample_volume_levels.
struct StreamRecord {
    HSAMPLE sample;
};
using HSTREAM = StreamRecord*;

void OAL_startup(int flags);
void OAL_shutdown();

// frequency, bits and channels of the mix (the game asks 44100, 16, 2, flags 0).
HDIGDRIVER OAL_open_digital_driver(uint32_t frequency, int bits, int channels, uint32_t flags);
void OAL_close_digital_driver(HDIGDRIVER driver);

// A stream of a music file (game path). memory must be 0 (streams read from files). Null when
// the file is missing or cannot be decoded.
HSTREAM OAL_open_stream(HDIGDRIVER driver, const char* path, int memory);
// 0 or 1: the file plays once; n: n times in a row. Set before the start.
void OAL_set_stream_loop_count(HSTREAM stream, int loops);
void OAL_start_stream(HSTREAM stream);
void OAL_close_stream(HSTREAM stream);
// AL_INITIAL before the start, AL_PLAYING until the last loop has been heard, then AL_STOPPED.
int32_t OAL_stream_status(HSTREAM stream);

HSAMPLE OAL_allocate_sample_handle(HDIGDRIVER driver);
// The whole file (game path) in memory allocated by the library, freed by OAL_mem_free_lock.
// Null when the file cannot be read. A destination other than null is refused (null returned,
// nothing written): its size cannot be known.
void* OAL_file_read(const char* path, void* destination);
// The bytes of the file images OAL_file_read made that are not freed yet, and how many.
uint64_t OAL_file_images_held(uint64_t* count);
// Non-zero when the image (from OAL_file_read) is a playable WAVE file; block must be 0.
int OAL_set_sample_file(HSAMPLE sample, const void* image, int block);
// The first level is the gain heard; the second (the level before distance scaling) is kept.
void OAL_set_sample_volume_levels(HSAMPLE sample, float level, float unscaledLevel);
void OAL_start_sample(HSAMPLE sample);
// AL_INITIAL, AL_PLAYING or AL_STOPPED (AL_STOPPED for a null handle).
int32_t OAL_sample_status(HSAMPLE sample);
void OAL_release_sample_handle(HSAMPLE sample);
void OAL_mem_free_lock(void* image);

// Maps the game's paths ("..\datas\music\bg1.mp3") to files. Without one (the default), the
// file system's resolution is used: backslashes, case-insensitive components.
using PathResolver = std::function<std::string(const char* gamePath)>;
void SetPathResolver(PathResolver resolver);

// Diagnostics for tests: the driver kind and the levels last given to a sample.
bool OAL_is_null_driver(HDIGDRIVER driver);

// Where sound output can be found: the ALSA device folder, the user's runtime folder (the sound
// servers' sockets), the sound server setting and the sound library's chosen backends. A
// driver opened where none of them offers output is the null driver.
struct SoundOutputPlaces {
    std::string soundDevices;
    std::string runtimeDir;
    std::string pulseServer;
    std::string alsoftDrivers;
    static SoundOutputPlaces FromSystem();
};
bool SoundOutputPresent(const SoundOutputPlaces& places);
float OAL_sample_level(HSAMPLE sample);

}  // namespace platform::audio
