// The quest movie's demo files. The curtain picture is modulated by the bars' black vertices,
// so any picture gives black bars; the voices are short tones.
#include "DemoQuestMovie.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Demo.h"

namespace datatool {
namespace {

namespace fs = std::filesystem;

constexpr int kVoiceRate = 22050;

bool WriteBytes(const fs::path& path, const std::string& bytes, std::string* error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

void Put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A mono 16-bit PCM wave file of a short tone.
std::string VoiceWave(double hz) {
    const int n = kVoiceRate / 2;
    std::string data;
    for (int i = 0; i < n; ++i) {
        const double edge = std::min(1.0, std::min(i, n - i) / (0.05 * kVoiceRate));
        const auto v = static_cast<int16_t>(5000.0 * edge *
                                            std::sin(2.0 * 3.14159265358979 * hz * i / kVoiceRate));
        Put16(data, static_cast<uint16_t>(v));
    }
    std::string s = "RIFF";
    Put32(s, static_cast<uint32_t>(36 + data.size()));
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);  // PCM
    Put16(s, 1);  // mono
    Put32(s, kVoiceRate);
    Put32(s, kVoiceRate * 2);
    Put16(s, 2);
    Put16(s, 16);
    s += "data";
    Put32(s, static_cast<uint32_t>(data.size()));
    return s + data;
}

}  // namespace

std::string DemoMovieScenarioText() {
    // The own character (the first actor) walks from the spawn point; the monster stands by.
    // The clock's first tick comes with the first update, so the first line waits for second 1.
    // The camera starts fixed, dollies in, then orbits the own character.
    return "demo quest movie\n"
           "totaltime 12\n"
           "totalchr 2\n"
           "chrname own MOB00001\n"
           "chrcome 0 2\n"
           "chrani 1 MMK0103.ani 1 MOB0001.ani\n"
           "chranimode 1 0 1 1\n"
           "chranidelay 1 0 1 5\n"
           "chrpos 2 0 0 0 0 0 20 2 10 0 10 10 0 20\n"
           "event 3\n"
           "totalcam 3\n"
           "time 0 4 8\n"
           "camera 2 0 0 0 0 0 25 -40 0 10 0\n"
           "camera 7 5 0 0 0 0 25 -40 0 10 0\n"
           "camera 5 0.5 5 1 0 0 25 -40 0 10 0\n"
           "scenarionumber 2\n"
           "scenariotime 1 6\n"
           "textcolor FFFFFFFF FFFFFF00\n"
           "dialogsound demo_voice1.wav demo_voice2.wav\n"
           "bgm 1 1 bg1.mp3\n"
           "start\n"
           "The road ahead is long.\n"
           "Walk it well.\n"
           "end\n";
}

bool WriteQuestMovieDemo(const std::string& installDir, std::string* error) {
    const DemoImage curtain{"datas/Scriptor/curtain.bmp", 64, 16, DemoFormat::Bmp};
    if (!WriteDemoImage(installDir, curtain, error))
        return false;
    const fs::path root(installDir);
    return WriteBytes(root / kDemoMovieScenario, DemoMovieScenarioText(), error) &&
           WriteBytes(root / "datas/Scriptor/Sound/demo_voice1.wav", VoiceWave(440.0), error) &&
           WriteBytes(root / "datas/Scriptor/Sound/demo_voice2.wav", VoiceWave(550.0), error);
}

}  // namespace datatool
