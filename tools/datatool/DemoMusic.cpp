// The music player's pictures and the demo install's music: short tones of the area music, the
// map 6001 track and the title music, encoded as MP3 by the system's LAME library when it is
// installed (reached at run time through its documented C interface); without it the music is
// left out and the player skips the missing files.
#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {
namespace {

constexpr int kToneRate = 22050;

// Mono 16-bit samples of a tone with a soft start and end.
std::vector<int16_t> Tone(double hz, double seconds) {
    const int n = static_cast<int>(kToneRate * seconds);
    std::vector<int16_t> pcm(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double edge = std::min(1.0, std::min(i, n - i) / (0.05 * kToneRate));
        pcm[static_cast<size_t>(i)] = static_cast<int16_t>(
            6000.0 * edge * std::sin(2.0 * 3.14159265358979 * hz * i / kToneRate));
    }
    return pcm;
}

// Empty when the encoder is not installed or fails.
std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& mono) {
    void* lib = dlopen("libmp3lame.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return {};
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
    if (init && channels && inRate && mode && brate && params && encode && flush && close) {
        void* gf = init();
        if (gf) {
            channels(gf, 1);
            inRate(gf, kToneRate);
            mode(gf, 3);  // mono
            brate(gf, 32);
            if (params(gf) >= 0) {
                std::vector<unsigned char> buf(mono.size() + mono.size() / 4 + 7200 + 8192);
                int n = encode(gf, mono.data(), mono.data(), static_cast<int>(mono.size()),
                               buf.data(), static_cast<int>(buf.size()));
                if (n >= 0) {
                    out.insert(out.end(), buf.begin(), buf.begin() + n);
                    n = flush(gf, buf.data(), static_cast<int>(buf.size()));
                    if (n >= 0)
                        out.insert(out.end(), buf.begin(), buf.begin() + n);
                    else
                        out.clear();
                }
            }
            close(gf);
        }
    }
    dlclose(lib);
    return out;
}

bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace

bool WriteMusicDemo(const std::string& installDir, std::string* error) {
    const std::string mp3 = "datas/interface/mp3/";
    const DemoFormat B = DemoFormat::Bmp;
    // The panels hold the controls at their fixed places: the player's slider ends at y 156 and
    // its close button at x 246; the panels' buttons end at y 375.
    const std::vector<DemoImage> images = {
        {mp3 + "mp3_playui.bmp", 256, 160, B},
        {mp3 + "mp3_playlist.bmp", 256, 400, B},
        {mp3 + "mp3_addlist.bmp", 256, 400, B},
        {mp3 + "mp3 mute.bmp", 25, 15, B},
        {mp3 + "mp3_mute.bmp", 25, 15, B},
        {mp3 + "mp3_previous.bmp", 39, 20, B},
        {mp3 + "mp3_next.bmp", 40, 20, B},
        {mp3 + "mp3_playlistbut.bmp", 26, 14, B},
        {mp3 + "mp3_play.bmp", 39, 20, B},
        {mp3 + "mp3_pause.bmp", 38, 20, B},
        {mp3 + "mp3_stop.bmp", 39, 20, B},
        {mp3 + "mp3_Random.bmp", 27, 15, B},
        {mp3 + "mp3_add.bmp", 39, 17, B},
        {mp3 + "mp3_rem.bmp", 37, 16, B},
        {mp3 + "mp3_ok.bmp", 39, 17, B},
    };
    for (const DemoImage& image : images)
        if (!WriteDemoImage(installDir, image, error))
            return false;

    struct Track {
        const char* name;
        double hz;
        double seconds;
    } const tracks[] = {
        {"bgm01.mp3", 440.0, 3.0},
        {"bgm02.mp3", 554.0, 3.0},
        {"Namrim.mp3", 659.0, 3.0},
        {"bg1.mp3", 330.0, 2.0},
        // The wedding's back music and walk-in music, of the eastern and the western halls.
        {"MarriageEastBack.mp3", 392.0, 3.0},
        {"MarriageWestBack.mp3", 494.0, 3.0},
        {"MarriageEastGetIn.mp3", 523.0, 2.0},
        {"MarriageWestGetIn.mp3", 587.0, 2.0},
        // The arena war's music on map 25900.
        {"BGM25900_B1.mp3", 415.0, 3.0},
    };
    const std::filesystem::path music = std::filesystem::path(installDir) / "datas" / "music";
    for (const Track& t : tracks) {
        const std::vector<uint8_t> bytes = EncodeMp3(Tone(t.hz, t.seconds));
        if (bytes.empty())
            return true;  // no encoder here: the install goes without music
        if (!WriteBytes(music / t.name, bytes, error))
            return false;
    }
    return true;
}

}  // namespace datatool
