#pragma once
// "trplayer.cfg": the music player's window position, flags, browser folder and playlist
// (little-endian). Version 1 holds a 2,048-byte UTF-16 folder and the track list; version 0 a
// 256-byte code-page-1258 folder and no tracks; a version above 50 is not ours and is ignored.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace music {

constexpr const char* kSettingsFile = "trplayer.cfg";
constexpr int32_t kSettingsVersion = 1;
constexpr int32_t kSettingsNewestReadable = 50;
constexpr int kSettingsFolderBytes = 2048;
constexpr int kSettingsOldFolderBytes = 256;
constexpr int32_t kSettingsMaxPathUnits = 1023;

struct SettingsTrack {
    int32_t volume = 100;
    std::u16string path;
};

struct PlayerSettings {
    int32_t version = kSettingsVersion;
    int32_t x = 0, y = 0;
    int32_t current = -1;
    int32_t playlistShown = 0, muted = 0, random = 0, paused = 0, browserShown = 0;
    std::u16string folder;  // at most 1,023 units
    std::vector<SettingsTrack> tracks;
};

enum class SettingsRead {
    kNoVersion,  // shorter than the version word: the defaults apply
    kIgnored,    // a version above 50: nothing applies
    kRead,
};

// Fields past the end of the data read as 0. The track list stops at the first entry whose
// length is negative or above 1,023 units or whose path runs past the end; a negative count
// reads no track.
SettingsRead ReadPlayerSettings(const uint8_t* data, size_t size, PlayerSettings& out);
// Version 1 (whatever out.version says); paths and the folder are cut to 1,023 units.
std::vector<uint8_t> WritePlayerSettings(const PlayerSettings& settings);

}  // namespace music
