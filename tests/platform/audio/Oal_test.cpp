/*
 * Checks the WAV reader and writer, then drives the sample and stream calls through two backends.
 * Tones are made in code, wrapped as WAV or MP3 bytes and written below a folder that belongs to
 * one test, from where the library loads them. On the null driver a manual clock decides when a
 * sound ends, so limits are exact to the millisecond; on OpenAL-soft the tests poll in real time.
 * CLIENT_AUDIO picks the backend and is set before the driver is opened. The last test decides
 * from files in a scratch folder whether a machine has sound output.
 */
#include "platform/audio/Oal.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/WavReader.h"
#include "platform/base/Clock.h"

namespace pa = platform::audio;
namespace pb = platform::base;
namespace fs = std::filesystem;

namespace {

// A sine tone as 16-bit PCM.
std::vector<int16_t> Tone(uint32_t rate, uint16_t channels, uint32_t frames) {
    // Samples are interleaved, with the same value in each channel of a frame. The cast comes
    // before the multiplication so that the product is formed in size_t, not in 32 bits.
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        // A peak of 8000 stays well inside the 16-bit range. At 22050 Hz one period of the 440 Hz
        // tone is about 50 frames.
        auto v = static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440.0 / rate));
        for (uint16_t c = 0; c < channels; ++c) {
            pcm[i * channels + c] = v;
        }
    }
    return pcm;
}

// Splits each sample into bytes, low byte first, as WAV stores PCM, so the result doesn't depend
// on the byte order of the host.
std::vector<uint8_t> ToneWav(uint32_t rate, uint16_t channels, uint32_t frames) {
    auto pcm = Tone(rate, channels, frames);
    std::vector<uint8_t> bytes;
    for (int16_t v : pcm) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    return pa::WriteWav({rate, channels, 16}, bytes.data(), bytes.size());
}

// Creates the parent folders first, so a test may name a file in a subfolder such as
// Sound/hit.wav. The stream is a temporary and closes at the end of its statement, so the bytes
// are in the file when this returns.
void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// An MP3 encoded by the LAME library of the system, reached by its documented C interface.
// Empty when the library is not installed.
std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& mono, int rate) {
    // Loaded at run time, so the test program needs neither the encoder's header nor its library
    // to build.
    void* lib = dlopen("libmp3lame.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        return {};
    }
    using Init = void* (*)();
    using SetInt = int (*)(void*, int);
    using Params = int (*)(void*);
    using Encode = int (*)(void*, const short*, const short*, int, unsigned char*, int);
    using Flush = int (*)(void*, unsigned char*, int);
    auto init = reinterpret_cast<Init>(dlsym(lib, "lame_init"));
    auto channels = reinterpret_cast<SetInt>(dlsym(lib, "lame_set_num_channels"));
    auto inRate = reinterpret_cast<SetInt>(dlsym(lib, "lame_set_in_samplerate"));
    auto mode = reinterpret_cast<SetInt>(dlsym(lib, "lame_set_mode"));
    auto brate = reinterpret_cast<SetInt>(dlsym(lib, "lame_set_brate"));
    auto params = reinterpret_cast<Params>(dlsym(lib, "lame_init_params"));
    auto encode = reinterpret_cast<Encode>(dlsym(lib, "lame_encode_buffer"));
    auto flush = reinterpret_cast<Flush>(dlsym(lib, "lame_encode_flush"));
    auto close = reinterpret_cast<Params>(dlsym(lib, "lame_close"));
    std::vector<uint8_t> out;
    // A symbol that isn't found leaves its pointer null. One missing function is enough to skip
    // the encoding and return an empty vector, which callers take as "no encoder".
    if (init && channels && inRate && mode && brate && params && encode && flush && close) {
        void* gf = init();
        channels(gf, 1);
        inRate(gf, rate);
        mode(gf, 3);  // mono
        brate(gf, 64);
        if (gf && params(gf) >= 0) {
            // LAME asks for 1.25 times the sample count plus 7200 bytes in the worst case; the
            // 8192 on top is spare room. For 11025 samples that gives 11025 + 2756 + 7200 + 8192 =
            // 29173 bytes.
            std::vector<unsigned char> buf(mono.size() + mono.size() / 4 + 7200 + 8192);
            int n = encode(gf, mono.data(), mono.data(), static_cast<int>(mono.size()), buf.data(),
                           static_cast<int>(buf.size()));
            if (n >= 0) {
                out.insert(out.end(), buf.begin(), buf.begin() + n);
                // The encoder holds back its last frames until it is flushed. The buffer can be
                // reused because the first part has already been copied to the result.
                n = flush(gf, buf.data(), static_cast<int>(buf.size()));
                if (n >= 0) {
                    out.insert(out.end(), buf.begin(), buf.begin() + n);
                }
            }
            close(gf);
        }
    }
    dlclose(lib);
    return out;
}

// Polls the condition every 5 ms, 200 times per second of the limit, and returns as soon as it
// holds. The default of 10 seconds makes 2000 polls. The condition runs many times, so it should
// only read state. It is asked once more after the last sleep, so a change during that sleep still
// counts.
template <class F>
bool Eventually(F condition, int seconds = 10) {
    for (int i = 0; i < seconds * 200; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Gives each test an empty folder of its own and puts the path resolver and CLIENT_AUDIO back
// afterwards, so one test's backend choice doesn't reach the next.
class AudioFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps runs at the same time apart, and the test name keeps tests within
        // one run apart.
        dir_ = fs::temp_directory_path() /
               ("oal_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died may have left a folder with the same name; its files must not be found
        // by this test.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // A test's resolver may capture the fixture, so it has to be removed before the fixture is
        // destroyed.
        pa::SetPathResolver(nullptr);
        ::unsetenv("CLIENT_AUDIO");
        fs::remove_all(dir_);
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// The driver over OpenAL-soft's own null output: mixing runs, nothing is heard.
class OpenAlNullOutput : public AudioFiles {
protected:
    void SetUp() override {
        AudioFiles::SetUp();
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        ::setenv("CLIENT_AUDIO", "openal", 1);
        pa::OAL_startup(1);
        driver_ = pa::OAL_open_digital_driver(44100, 16, 2, 0);
        ASSERT_NE(driver_, nullptr) << "OpenAL-soft's null output did not open";
        // Without this check a fallback to the null driver would let the tests below pass without
        // touching OpenAL.
        ASSERT_FALSE(pa::OAL_is_null_driver(driver_));
    }
    void TearDown() override {
        // TearDown also runs when SetUp failed before there was a driver, and after a test that
        // closed the driver itself and cleared the pointer.
        if (driver_) {
            pa::OAL_close_digital_driver(driver_);
        }
        // The shutdown comes after the driver is closed, and before the base class deletes the
        // files that were played.
        pa::OAL_shutdown();
        AudioFiles::TearDown();
    }
    pa::HDIGDRIVER driver_ = nullptr;
};

}  // namespace

TEST(WavReader, AcceptsPcmAndRefusesMalformedFiles) {
    auto good = ToneWav(22050, 1, 100);
    pa::WavView v;
    ASSERT_TRUE(pa::ParseWav(good.data(), good.size(), v));
    EXPECT_EQ(v.format.rate, 22050u);
    EXPECT_EQ(v.format.channels, 1);
    EXPECT_EQ(v.format.bits, 16);
    EXPECT_EQ(v.Frames(), 100u);

    // Field offsets of the canonical 44-byte header, set to break one thing each.
    struct Case {
        // Each case writes its bytes over a good file at the offset, then cuts the file if asked.
        // With no bytes given, only the cut changes it.
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        size_t cut;  // file length, 0 = whole
        bool ok;
        // Compared only when the file is expected to parse.
        size_t frames;
    };
    // A wrong data size is forgiven, a wrong format is not. A size of 0xFFFFFFFF is limited to the
    // 200 bytes really there, which are 100 frames. Cut to 44 + 51 bytes, the data holds 25 whole
    // 2-byte frames and the odd last byte is dropped. A length of 20 ends before the fields of the
    // fmt chunk.
    const Case cases[] = {
        {"no RIFF tag", 0, {'R', 'I', 'F', 'X'}, 0, false, 0},
        {"no WAVE tag", 8, {'W', 'A', 'V', 'X'}, 0, false, 0},
        {"float samples", 20, {3, 0}, 0, false, 0},
        {"six channels", 22, {6, 0}, 0, false, 0},
        {"24 bits", 34, {24, 0}, 0, false, 0},
        {"rate 0", 24, {0, 0, 0, 0}, 0, false, 0},
        {"fmt chunk longer than the file", 16, {0xFF, 0xFF, 0xFF, 0x7F}, 0, false, 0},
        {"header only", 0, {}, 20, false, 0},
        {"data claims more than is there", 40, {0xFF, 0xFF, 0xFF, 0xFF}, 0, true, 100},
        {"data cut mid-frame", 0, {}, 44 + 51, true, 25},
        {"no data chunk", 36, {'j', 'u', 'n', 'k'}, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so the damage of one doesn't carry over to the next.
        auto b = good;
        std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<long>(c.offset));
        if (c.cut) {
            b.resize(c.cut);
        }
        EXPECT_EQ(pa::ParseWav(b.data(), b.size(), v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v.Frames(), c.frames);
            // The view points into the caller's buffer instead of owning samples, so it must end
            // within that buffer and is of no use once the buffer is gone.
            EXPECT_LE(v.samples + v.size, b.data() + b.size());
        }
    }

    // An odd-sized chunk before the data is padded to an even length.
    std::vector<uint8_t> padded;
    // The chunk states 3 bytes but takes 4 with its padding. A reader that steps by the stated
    // size would land one byte early and miss the data tag.
    const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    for (size_t i = 0; i < good.size(); ++i) {
        // Offset 36 is where the data chunk starts: 12 bytes of RIFF header, then 24 of fmt chunk.
        if (i == 36) {
            padded.insert(padded.end(), std::begin(list), std::end(list));
        }
        padded.push_back(good[i]);
    }
    ASSERT_TRUE(pa::ParseWav(padded.data(), padded.size(), v));
    EXPECT_EQ(v.Frames(), 100u);
    // 8-bit stereo.
    std::vector<uint8_t> eight(40, 0x80);
    // A frame here is two channels of one byte, so 40 bytes make 20 frames. 0x80 is silence in
    // unsigned 8-bit samples.
    auto w8 = pa::WriteWav({8000, 2, 8}, eight.data(), eight.size());
    ASSERT_TRUE(pa::ParseWav(w8.data(), w8.size(), v));
    EXPECT_EQ(v.Frames(), 20u);
}

// Pins the numbers themselves, since the status calls report OpenAL's own source states and code
// may compare against them.
TEST(OalStatus, ValuesAreOpenAlSourceStates) {
    EXPECT_EQ(pa::AL_INITIAL, 0x1011);
    EXPECT_EQ(pa::AL_PLAYING, 0x1012);
    EXPECT_EQ(pa::AL_STOPPED, 0x1014);
}

// Calls with a result give null, 0 or the stopped state for a null handle. The void ones have
// nothing to compare; for them the test is that they return without crashing.
TEST(OalNullHandles, EveryCallFailsQuietly) {
    EXPECT_EQ(pa::OAL_open_stream(nullptr, "x.mp3", 0), nullptr);
    EXPECT_EQ(pa::OAL_allocate_sample_handle(nullptr), nullptr);
    EXPECT_EQ(pa::OAL_set_sample_file(nullptr, nullptr, 0), 0);
    EXPECT_EQ(pa::OAL_sample_status(nullptr), pa::AL_STOPPED);
    EXPECT_EQ(pa::OAL_stream_status(nullptr), pa::AL_STOPPED);
    pa::OAL_set_stream_loop_count(nullptr, 3);
    pa::OAL_start_stream(nullptr);
    pa::OAL_close_stream(nullptr);
    pa::OAL_set_sample_volume_levels(nullptr, 1, 1);
    pa::OAL_start_sample(nullptr);
    pa::OAL_release_sample_handle(nullptr);
    pa::OAL_mem_free_lock(nullptr);
    pa::OAL_close_digital_driver(nullptr);
    EXPECT_EQ(pa::OAL_file_read(nullptr, nullptr), nullptr);
}

TEST_F(AudioFiles, NullDriverPlaysForTheFileLengthOnThePlatformClock) {
    ::setenv("CLIENT_AUDIO", "null", 1);
    // Declared before the ScopedClock that refers to it, so it is destroyed after it.
    pb::ManualClock clock(5000);
    pb::ScopedClock use(clock);
    pa::HDIGDRIVER d = pa::OAL_open_digital_driver(44100, 16, 2, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(pa::OAL_is_null_driver(d));

    WriteFile(dir_ / "Sound" / "hit.wav", ToneWav(8000, 1, 800));  // 100 ms
    // A game path with backslashes, resolved by the installed resolver.
    pa::SetPathResolver([this](const char* p) {
        std::string s = p;
        std::replace(s.begin(), s.end(), '\\', '/');
        return (dir_ / s).string();
    });
    pa::HSAMPLE s = pa::OAL_allocate_sample_handle(d);
    void* image = pa::OAL_file_read("Sound\\hit.wav", nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(pa::OAL_set_sample_file(s, image, 0), 0);
    // Setting a file doesn't start it: the state stays initial until the start call.
    EXPECT_EQ(pa::OAL_sample_status(s), pa::AL_INITIAL);
    pa::OAL_set_sample_volume_levels(s, 0.25f, 0.5f);
    // The level read back is the first of the two that were set.
    EXPECT_FLOAT_EQ(pa::OAL_sample_level(s), 0.25f);
    pa::OAL_start_sample(s);
    // The end is exact: 99 ms after the start the 100 ms sample still plays, and at 100 ms it has
    // stopped.
    clock.Advance(99);
    EXPECT_EQ(pa::OAL_sample_status(s), pa::AL_PLAYING);
    clock.Advance(1);
    EXPECT_EQ(pa::OAL_sample_status(s), pa::AL_STOPPED);
    pa::OAL_release_sample_handle(s);
    pa::OAL_mem_free_lock(image);

    // A stream of three loops lasts three lengths; its record's sample takes the music level.
    pa::HSTREAM st = pa::OAL_open_stream(d, "Sound\\hit.wav", 0);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(pa::OAL_stream_status(st), pa::AL_INITIAL);
    pa::OAL_set_stream_loop_count(st, 3);
    pa::OAL_start_stream(st);
    pa::OAL_set_sample_volume_levels(st->sample, 0.7f, 0.7f);
    EXPECT_FLOAT_EQ(pa::OAL_sample_level(st->sample), 0.7f);
    pa::OAL_release_sample_handle(st->sample);  // ignored: it belongs to the stream
    // Three loops of 100 ms end at 300 ms. The release just above must not have stopped the
    // stream, or it would no longer be playing at 299 ms.
    clock.Advance(299);
    EXPECT_EQ(pa::OAL_stream_status(st), pa::AL_PLAYING);
    clock.Advance(1);
    EXPECT_EQ(pa::OAL_stream_status(st), pa::AL_STOPPED);
    pa::OAL_close_stream(st);

    EXPECT_EQ(pa::OAL_open_stream(d, "Sound\\missing.mp3", 0), nullptr);
    pa::OAL_close_digital_driver(d);
}

TEST_F(AudioFiles, ImagesThatAreNotPlayableWaveFilesAreRefused) {
    ::setenv("CLIENT_AUDIO", "null", 1);
    pa::HDIGDRIVER d = pa::OAL_open_digital_driver(44100, 16, 2, 0);
    pa::HSAMPLE s = pa::OAL_allocate_sample_handle(d);
    EXPECT_EQ(pa::OAL_file_read(Path("missing.wav").c_str(), nullptr), nullptr);
    char mine[64] = {};
    EXPECT_EQ(pa::OAL_file_read(Path("x.wav").c_str(), mine), nullptr);
    // The array lives on the stack, so the library has to recognise its own images: handing this
    // pointer to the heap would corrupt it.
    EXPECT_EQ(pa::OAL_set_sample_file(s, mine, 0), 0);  // not an image of the library
    pa::OAL_mem_free_lock(mine);                        // and never freed by it

    auto wav = ToneWav(8000, 1, 10);
    // Thirty bytes end inside the fmt chunk, which runs to byte 36. Reading the file still
    // succeeds, because it only loads the bytes; the refusal comes when the image is set on a
    // sample.
    wav.resize(30);
    WriteFile(dir_ / "short.wav", wav);
    void* image = pa::OAL_file_read(Path("short.wav").c_str(), nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pa::OAL_set_sample_file(s, image, 0), 0);
    pa::OAL_start_sample(s);
    EXPECT_EQ(pa::OAL_sample_status(s), pa::AL_INITIAL);  // nothing to play
    pa::OAL_mem_free_lock(image);
    pa::OAL_release_sample_handle(s);
    pa::OAL_close_digital_driver(d);
}

TEST_F(OpenAlNullOutput, SamplePlaysThenStops) {
    WriteFile(dir_ / "beep.wav", ToneWav(22050, 1, 1102));  // 50 ms
    pa::HSAMPLE s = pa::OAL_allocate_sample_handle(driver_);
    ASSERT_NE(s, nullptr);
    void* image = pa::OAL_file_read(Path("beep.wav").c_str(), nullptr);
    ASSERT_NE(pa::OAL_set_sample_file(s, image, 0), 0);
    pa::OAL_set_sample_volume_levels(s, 0.5f, 1.0f);
    pa::OAL_start_sample(s);
    // Asked right after the start, well within the 50 ms the sample lasts.
    EXPECT_EQ(pa::OAL_sample_status(s), pa::AL_PLAYING);
    EXPECT_TRUE(Eventually([&] { return pa::OAL_sample_status(s) == pa::AL_STOPPED; }));
    // Played again from the start.
    pa::OAL_start_sample(s);
    // The restart needs no second OAL_set_sample_file: the sample keeps its sound after it has
    // stopped. It is then released while still playing, which must work too.
    EXPECT_EQ(pa::OAL_sample_status(s), pa::AL_PLAYING);
    pa::OAL_release_sample_handle(s);
    pa::OAL_mem_free_lock(image);
}

TEST_F(OpenAlNullOutput, WaveStreamWithLoopsIsFedUntilItEnds) {
    // Longer than the queued buffers, so the feeder thread must refill them.
    WriteFile(dir_ / "music.wav", ToneWav(44100, 2, 30000));
    pa::HSTREAM st = pa::OAL_open_stream(driver_, Path("music.wav").c_str(), 0);
    ASSERT_NE(st, nullptr);
    ASSERT_NE(st->sample, nullptr);
    EXPECT_EQ(pa::OAL_stream_status(st), pa::AL_INITIAL);
    pa::OAL_set_stream_loop_count(st, 2);
    pa::OAL_start_stream(st);
    EXPECT_EQ(pa::OAL_stream_status(st), pa::AL_PLAYING);
    pa::OAL_set_sample_volume_levels(st->sample, 0.3f, 0.3f);
    // Two loops of 30000 frames at 44100 Hz take about 1.4 seconds, far below the 10 second limit.
    EXPECT_TRUE(Eventually([&] { return pa::OAL_stream_status(st) == pa::AL_STOPPED; }));
    pa::OAL_close_stream(st);
}

TEST_F(OpenAlNullOutput, Mp3StreamPlaysThenStops) {
    auto mp3 = EncodeMp3(Tone(22050, 1, 22050 / 2), 22050);  // half a second
    if (mp3.empty()) {
        // Skipped, not failed: the encoder is optional on the machine that runs the tests.
        GTEST_SKIP() << "no MP3 encoder library on this machine";
    }
    WriteFile(dir_ / "bg1.mp3", mp3);
    pa::HSTREAM st = pa::OAL_open_stream(driver_, Path("bg1.mp3").c_str(), 0);
    ASSERT_NE(st, nullptr);
    pa::OAL_set_stream_loop_count(st, 0);  // once
    pa::OAL_start_stream(st);
    EXPECT_EQ(pa::OAL_stream_status(st), pa::AL_PLAYING);
    EXPECT_TRUE(Eventually([&] { return pa::OAL_stream_status(st) == pa::AL_STOPPED; }));
    // Started again after its end, it plays again.
    pa::OAL_start_stream(st);
    EXPECT_EQ(pa::OAL_stream_status(st), pa::AL_PLAYING);
    // Closed in the middle of playing, so the close also has to end a stream that is still being
    // fed.
    pa::OAL_close_stream(st);
}

TEST_F(OpenAlNullOutput, BrokenMp3FilesOpenNoStream) {
    std::vector<uint8_t> text(4000, 'x');
    WriteFile(dir_ / "text.mp3", text);
    WriteFile(dir_ / "empty.mp3", {});
    // Without the encoder this stays empty and cut.mp3 becomes a second empty file, so the test
    // still runs and the expectation still holds.
    auto mp3 = EncodeMp3(Tone(22050, 1, 4000), 22050);
    if (!mp3.empty()) {
        mp3.resize(5);  // a few bytes of a frame header
    }
    WriteFile(dir_ / "cut.mp3", mp3);
    for (const char* name : {"text.mp3", "empty.mp3", "cut.mp3", "missing.mp3"}) {
        SCOPED_TRACE(name);
        // The refusal must come from the open call itself, so a caller learns of a bad file from
        // the null handle and not from a stream that never sounds.
        EXPECT_EQ(pa::OAL_open_stream(driver_, Path(name).c_str(), 0), nullptr);
    }
}

TEST_F(OpenAlNullOutput, HandlesOutliveTheirDriverAsSilentOnes) {
    // Both sounds last one second, so they are still playing when the driver closes a moment
    // later. The stopped state seen afterwards comes from the close, not from reaching their end.
    WriteFile(dir_ / "music.wav", ToneWav(44100, 2, 44100));
    WriteFile(dir_ / "beep.wav", ToneWav(22050, 1, 22050));
    pa::HSTREAM st = pa::OAL_open_stream(driver_, Path("music.wav").c_str(), 0);
    ASSERT_NE(st, nullptr);
    pa::OAL_start_stream(st);
    pa::HSAMPLE s = pa::OAL_allocate_sample_handle(driver_);
    void* image = pa::OAL_file_read(Path("beep.wav").c_str(), nullptr);
    ASSERT_NE(pa::OAL_set_sample_file(s, image, 0), 0);
    pa::OAL_start_sample(s);
    pa::OAL_close_digital_driver(driver_);
    // Keeps TearDown from closing the same driver a second time.
    driver_ = nullptr;
    EXPECT_EQ(pa::OAL_stream_status(st), pa::AL_STOPPED);
    EXPECT_EQ(pa::OAL_sample_status(s), pa::AL_STOPPED);
    // Starting a handle whose driver is gone must do no harm, and the handles are still the
    // caller's to close and release.
    pa::OAL_start_stream(st);
    pa::OAL_start_sample(s);
    pa::OAL_close_stream(st);
    pa::OAL_release_sample_handle(s);
    pa::OAL_mem_free_lock(image);
}

namespace {

// Sound output is there when an ALSA playback device, a sound server's socket, a sound server
// setting or a chosen backend offers it; a machine with none gets the null driver instead of
// the sound library's failures.
TEST(SoundOutput, IsFoundWhereAMachineOffersIt) {
    // A writable array and not a literal, because mkdtemp replaces the X characters in place.
    char dirTemplate[] = "/tmp/sound-output-XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const fs::path dir = dirTemplate;
    const fs::path snd = dir / "snd", run = dir / "run";
    fs::create_directories(snd);
    // The folder for the sound server's socket must exist before a file can be created in it.
    fs::create_directories(run / "pulse");
    struct Case {
        const char* name;
        std::vector<std::string> devices;  // files in the ALSA folder
        const char* socket;                // a socket below the runtime folder, or null
        const char* server;
        const char* drivers;
        bool present;
    };
    // ALSA ends the name of a playback device in p and of a capture device in c, so pcmC0D0p
    // counts and pcmC0D0c does not. A server setting or a chosen backend is enough by itself, with
    // no device or socket present.
    const Case cases[] = {
        {"nothing", {}, nullptr, "", "", false},
        {"only a control and a capture device", {"controlC0", "pcmC0D0c", "timer"}, nullptr, "",
         "", false},
        {"a playback device", {"controlC0", "pcmC0D0p"}, nullptr, "", "", true},
        {"a sound server's socket", {}, "pulse/native", "", "", true},
        {"a pipewire socket", {}, "pipewire-0", "", "", true},
        {"a sound server setting", {}, nullptr, "tcp:host", "", true},
        {"a chosen backend", {}, nullptr, "", "null", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share their folders, so what the previous one created goes first. Removing a
        // file that isn't there only returns false.
        for (const auto& e : fs::directory_iterator(snd))
            fs::remove(e.path());
        fs::remove(run / "pulse" / "native");
        fs::remove(run / "pipewire-0");
        // Empty regular files take the place of devices and sockets, so the check has to go by
        // names and not by file type.
        for (const std::string& f : c.devices)
            std::ofstream(snd / f) << "";
        if (c.socket)
            std::ofstream(run / c.socket) << "";
        // The places are passed in, so the result doesn't depend on the sound hardware or settings
        // of the machine running the test.
        pa::SoundOutputPlaces places{snd.string(), run.string(), c.server, c.drivers};
        EXPECT_EQ(pa::SoundOutputPresent(places), c.present);
    }
    pa::SoundOutputPlaces missing{(dir / "none").string(), "", "", ""};
    EXPECT_FALSE(pa::SoundOutputPresent(missing)) << "no ALSA folder at all";
    fs::remove_all(dir);
}

}  // namespace
