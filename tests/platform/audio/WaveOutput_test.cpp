// The mix that OpenAL-soft renders into a wave file holds the tone the sample played, at its
// pitch: formats, rates and byte order reached the library as they should.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/audio/Oal.h"
#include "platform/audio/WavReader.h"

namespace pa = platform::audio;
namespace fs = std::filesystem;

// Plays a tone through the wave writer, waits for its end, closes the driver and measures the
// written file: the loud span gives the duration, the sign changes within it the pitch.
TEST(WaveFileOutput, ThePlayedToneIsInTheMix) {
    fs::path dir = fs::temp_directory_path() / ("oalwave_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path out = dir / "mix.wav";
    fs::path conf = dir / "alsoft.conf";
    // The fixed sample type and channel count give the 4-byte frames that the reading code below
    // relies on.
    std::ofstream(conf) << "[general]\nsample-type = int16\nchannels = stereo\n"
                        << "[wave]\nfile = " << out.string() << "\n";
    ::setenv("ALSOFT_CONF", conf.c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "wave", 1);
    ::setenv("CLIENT_AUDIO", "openal", 1);

    // 0.3 s of 440 Hz at 11025 Hz mono 16-bit: the mix resamples it to 44100 Hz stereo.
    constexpr uint32_t kRate = 11025;
    std::vector<uint8_t> pcm;
    // 11025 * 3 / 10 is 3307 frames in whole numbers, just under 0.3 s.
    for (uint32_t i = 0; i < kRate * 3 / 10; ++i) {
        auto v = static_cast<int16_t>(20000 * std::sin(i * 2 * M_PI * 440.0 / kRate));
        pcm.push_back(static_cast<uint8_t>(v & 0xFF));
        pcm.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    auto wav = pa::WriteWav({kRate, 1, 16}, pcm.data(), pcm.size());
    fs::path file = dir / "tone.wav";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));

    pa::HDIGDRIVER d = pa::OAL_open_digital_driver(44100, 16, 2, 0);
    ASSERT_NE(d, nullptr) << "OpenAL-soft's wave output did not open";
    pa::HSAMPLE s = pa::OAL_allocate_sample_handle(d);
    void* image = pa::OAL_file_read(file.c_str(), nullptr);
    ASSERT_NE(pa::OAL_set_sample_file(s, image, 0), 0);
    pa::OAL_start_sample(s);
    // At most 2000 waits of 5 ms, about 10 seconds, so a sample that never stops fails the check
    // below instead of hanging the test.
    for (int i = 0; i < 2000 && pa::OAL_sample_status(s) != pa::AL_STOPPED; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(pa::OAL_sample_status(s), pa::AL_STOPPED);
    pa::OAL_release_sample_handle(s);
    pa::OAL_mem_free_lock(image);
    // Closed before the mix is read, so that the output file is finished by then.
    pa::OAL_close_digital_driver(d);

    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> mix((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    pa::WavView v;
    ASSERT_TRUE(pa::ParseWav(mix.data(), mix.size(), v)) << mix.size() << " bytes";
    ASSERT_EQ(v.format.bits, 16);
    ASSERT_EQ(v.format.channels, 2);
    // Find the loud part of the left channel and count its sign changes.
    size_t frames = v.Frames();
    auto left = [&](size_t i) {
        // A frame is two 16-bit samples, left first. Joining the bytes and narrowing to 16 bits
        // brings back the sign: 0x00, 0x80 becomes -32768.
        const uint8_t* p = v.samples + i * 4;
        return static_cast<int16_t>(p[0] | (p[1] << 8));
    };
    // Starts as an empty span. If no sample is loud it stays that way, and the check on the peak
    // ends the test before the division by the duration.
    size_t first = frames, last = 0;
    int peak = 0;
    for (size_t i = 0; i < frames; ++i) {
        int a = std::abs(static_cast<int>(left(i)));
        peak = std::max(peak, a);
        // Leaves out the silence around the tone. Only the first and last loud frames matter, so
        // the quiet samples near each zero crossing stay inside the span.
        if (a > 2000) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_GT(peak, 2000) << "the mix is silent";
    int crossings = 0;
    for (size_t i = first + 1; i <= last; ++i) {
        crossings += (left(i - 1) < 0) != (left(i) < 0);
    }
    double seconds = static_cast<double>(last - first) / v.format.rate;
    // A sine changes sign twice per period: 264 changes in 0.3 s are 132 periods, or 440 Hz.
    double hz = crossings / 2.0 / seconds;
    EXPECT_NEAR(seconds, 0.3, 0.05);
    EXPECT_NEAR(hz, 440.0, 30.0);
    fs::remove_all(dir);
}
