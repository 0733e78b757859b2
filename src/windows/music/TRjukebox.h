#pragma once
// The in-game music player. It owns the world's background music: the player's own playlist of
// .mp3 files (kept in "trplayer.cfg") or the area music of the map and its regions. It plays one
// track at a time through the sound manager, advances through the playlist by itself and answers
// the resume requests of the sound manager and the loading screen (1012 with id 4). It is also
// three frame windows: the player, the playlist panel and the file browser.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"
#include "windows/music/ListBox.h"

class InterWindow;
class ButtonClass;
class TextBox;
class SlideCtrl;

// What the player asks of the sound manager. The default is the process's SoundMgr; tests put
// in their own.
class JukeboxSound {
public:
    virtual ~JukeboxSound() = default;
    virtual bool StreamOpen();
    // A new stream of the file (event music false, loop count 0); false when refused.
    virtual bool PlayMusic(const char* path);
    virtual void StopMusic();
    virtual void SetMusicVolume(int percent);
    virtual int32_t MusicStatus();
    virtual void ToggleMusicPause();
    // False when the sound manager plays on the silent driver: nothing would be heard, and a
    // silent track ends as soon as it starts.
    virtual bool DevicePresent();
};
JukeboxSound& TheJukeboxSound();
void SetJukeboxSound(JukeboxSound* sound);  // null: the sound manager again

namespace music {
enum PlayState : int32_t { kStopped = 0, kAdvance = 1, kPlaying = 2, kWaiting = 3 };
constexpr uint32_t kRetryMs = 3000;
constexpr int kPlayTrackMessage = 1122;
constexpr int kMusicMap = 6001;
constexpr int kScreenBottomReserve = 53;
constexpr int kDriveNameUnits = 50;  // terminator included
constexpr int kBrowsePathUnits = 256;  // a browsed track's path, terminator included
constexpr int kDefaultPlayerSize = 100;

// Control ids (1012 parameters).
enum Command : int {
    kMute = 0, kPlaylistButton = 1, kPrevious = 2, kNext = 3, kPlay = 4, kPause = 5, kStop = 6,
    kRandom = 7, kAddOpen = 8, kRemove = 9, kAddSelected = 10, kBrowserClose = 11,
    kClose = 99, kPlaylistRow = 1000, kBrowserRow = 1001,
};
constexpr int kVolumeSliderId = 1;
constexpr int kPositionSliderId = 0;

// The entries of the drive table: each root ("C:\") followed by its volume name, cut to 49
// units. Built once per process from the platform's drives.
const std::vector<std::u16string>& DriveTable();
// One entry: "X:\\" and the volume name (UTF-8), cut to 49 units.
std::u16string DriveEntry(char letter, const std::string& label);

// The folder after browsing into the entry (".", ".." and names keep their rules). False when
// the result would not fit the folder's 1,023 units (the folder is left as it was).
bool BrowseFolder(std::u16string& folder, const std::u16string& entry);
}  // namespace music

class TRjukebox : public INTERBASE {
public:
    TRjukebox();
    ~TRjukebox() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Open();
    void Close();
    void Toggle();
    void SetMapMusic(int map);
    void ReloadPlayerMusic();
    void SaveSettings();
    // The index of the new entry, or -1 when its file cannot be opened (nothing is recorded).
    int AddRegionTrack(const char* name);
    void ClearPlaylist();
    bool IsRegionTrack(int index) const;
    int PlayTrack(int index);
    int ResumeOwnTrack() { return PlayTrack(lastOwnTrack_); }
    bool RegionTrackPlaying() const { return regionPlaying_; }
    void SetAllVolumes(int percent);
    void SetMute(bool on);
    bool IsMuted() const { return muted_; }
    void SetRandom(bool on);
    void SetPosition(int nx, int ny);

    void ShowPanel(bool show, ListBox* list);
    void LayoutPanels();
    void ClampToScreen();
    void RefreshFolderList();
    void BrowseInto(const std::u16string& name);

    // State that callers and tests read.
    int32_t PlayStateValue() const { return playState_; }
    const std::u16string& CurrentFile() const { return currentFile_; }
    const std::u16string& MusicFolder() const { return musicFolder_; }
    void SetMusicFolder(const std::u16string& folder) { musicFolder_ = folder; }
    bool Loaded() const { return loaded_; }
    bool Paused() const { return paused_; }
    bool RandomOn() const { return random_; }
    bool PlaylistShown() const { return playlistShown_; }
    bool BrowserShown() const { return browserShown_; }
    bool PlayerShown() const { return playerShown_; }
    const std::vector<int32_t>& RegionTracks() const { return regionTracks_; }
    ListBox* Playlist() const { return playlist_; }
    ListBox* Browser() const { return browser_; }
    InterWindow* PlayerWindow() const { return player_; }
    InterWindow* PlaylistPanel() const { return playlistPanel_; }
    InterWindow* BrowserPanel() const { return browserPanel_; }
    SlideCtrl* VolumeSlider() const { return volume_; }
    TextBox* FolderLabel() const { return folderLabel_; }

private:
    void Build();
    int PlayIndex(int index);
    void Advance();
    void Command(int id, intptr_t row);
    void Slider(int moving, int id);
    void ApplySettingsFile(bool reload);
    void SetDefaults();
    void ShowPanelsByFlags();
    std::u16string DefaultFolder() const;
    std::u16string MusicPath(const char* name) const;

    int32_t posX_ = 0, posY_ = 0;
    bool loaded_ = false;
    std::u16string musicFolder_;
    int32_t playState_ = music::kPlaying;
    uint32_t waitStart_ = 0;
    bool refusedOnce_ = false;
    bool silenceSaid_ = false;  // the missing sound device was logged
    bool playerShown_ = false;
    bool playlistShown_ = false, browserShown_ = false;
    bool muted_ = false, random_ = false, paused_ = false;
    int32_t lastOwnTrack_ = 0;
    bool regionPlaying_ = false;
    std::vector<int32_t> regionTracks_;
    std::u16string currentFile_;
    std::u16string refusedFile_;

    InterWindow* player_ = nullptr;
    InterWindow* playlistPanel_ = nullptr;
    InterWindow* browserPanel_ = nullptr;
    ButtonClass* muteButton_ = nullptr;
    ButtonClass* randomButton_ = nullptr;
    TextBox* titleLabel_ = nullptr;
    TextBox* timeLabel_ = nullptr;
    TextBox* folderLabel_ = nullptr;
    SlideCtrl* position_ = nullptr;
    SlideCtrl* volume_ = nullptr;
    ListBox* playlist_ = nullptr;
    ListBox* browser_ = nullptr;
};
