// The music player's readers over arbitrary bytes: the first byte picks the settings file
// ("trplayer.cfg", written back and read again), the ID3v1 tail of a track, or the settings file
// as the player applies it (the player's reload: its position, panels, folder and playlist);
// the rest is the file. A reader that looked outside the bytes or let a length decide a copy shows up under the
// sanitizers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "windows/music/ListBox.h"
#include "windows/music/PlayerSettings.h"
#include "windows/music/TRjukebox.h"

namespace {

volatile uint64_t gSink;

// The player's sound: every stream opens and none ever plays a sound.
struct QuietSound final : JukeboxSound {
    bool StreamOpen() override { return open; }
    bool PlayMusic(const char*) override { return open = true; }
    void StopMusic() override { open = false; }
    void SetMusicVolume(int percent) override { open = open && percent != 0; }
    int32_t MusicStatus() override { return 0; }
    void ToggleMusicPause() override {}
    bool open = false;
};

// One player for the run: applying the file starts from its own defaults each time.
TRjukebox& ThePlayer() {
    static QuietSound sound;
    static TRjukebox* player = [] {
        SetJukeboxSound(&sound);
        return new TRjukebox();
    }();
    return *player;
}

std::vector<std::vector<uint8_t>> Seeds() {
    music::PlayerSettings s;
    s.x = 40;
    s.folder = u"C:\\music\\";
    s.tracks = {{80, u"C:\\music\\a.mp3"}, {30, u"C:\\music\\b.mp3"}};
    std::vector<uint8_t> cfg = music::WritePlayerSettings(s);
    std::vector<uint8_t> applied = cfg;
    applied.insert(applied.begin(), 2);
    cfg.insert(cfg.begin(), 0);
    std::vector<uint8_t> tag(129, 0);
    tag[0] = 1;
    tag[1] = 'T';
    tag[2] = 'A';
    tag[3] = 'G';
    for (int i = 0; i < 5; ++i)
        tag[4 + i] = static_cast<uint8_t>('a' + i);
    return {cfg, tag, applied};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietWorkingFolder();
    if (size < 1)
        return 0;
    const uint8_t* file = data + 1;
    const size_t n = size - 1;
    if (data[0] % 3 == 2) {
        TRjukebox& player = ThePlayer();
        fuzzsupport::WriteWholeFile(music::kSettingsFile, file, n);
        player.ReloadPlayerMusic();
        gSink = player.Playlist()->Items().size() + player.MusicFolder().size() +
                static_cast<uint64_t>(player.x) + static_cast<uint64_t>(player.PlayStateValue());
    } else if (data[0] % 3 == 0) {
        music::PlayerSettings s;
        if (music::ReadPlayerSettings(file, n, s) == music::SettingsRead::kRead) {
            const std::vector<uint8_t> again = music::WritePlayerSettings(s);
            music::PlayerSettings back;
            music::ReadPlayerSettings(again.data(), again.size(), back);
            gSink = back.tracks.size() + back.folder.size();
        }
    } else {
        const size_t tail = n > 128 ? 128 : n;
        bool fromTag = false;
        const std::string name =
            TrackDisplayName(file + (n - tail), tail, "C:\\music\\x.mp3", &fromTag);
        gSink = name.size() + (fromTag ? 1 : 0);
    }
    return 0;
}
