/*
 * Connects the game entry and the map regions to the one music player window. Two stateless
 * adapters turn calls on the link interfaces into calls on TRjukebox, looking the window up afresh
 * through TheJukebox on each call, so a destroyed player is simply not found. EntryMusic can also
 * create the player. InstallMusicPlayer has to run before either link can reach it.
 */
#include "windows/music/MusicInstall.h"

#include <string>

#include "app/SoundMgr.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "net/GameEntryLinks.h"
#include "ui/INTERBASE.h"
#include "windows/music/TRjukebox.h"
#include "world/region/CMobRegionMng.h"

namespace {

constexpr int kOwnListFrom = 50;  // music source values above 49 mean the own playlist

class EntryMusic final : public MusicPlayerLink {
public:
    bool Exists() override { return TheJukebox() != nullptr; }
    void Create(int map, int musicOption) override {
        TRjukebox* j = TheJukebox();
        if (j == nullptr) {
            j = new TRjukebox();
            SetMusicPlayerWindow(j);
        }
        // With 50 or more the first Open reads the saved playlist and starts it; with 49 or less
        // the map's tracks start. The Close below hides the frames and leaves the music running.
        if (musicOption >= kOwnListFrom)
            j->Open();
        else
            j->SetMapMusic(map);
        j->Close();
    }
    void SetMapMusicAndClose(int map) override {
        if (TRjukebox* j = TheJukebox()) {
            j->SetMapMusic(map);
            j->Close();
        }
    }
    void ClearPlaylist() override {
        if (TRjukebox* j = TheJukebox())
            j->ClearPlaylist();
    }
    void Click(int button, int value) override {
        if (TRjukebox* j = TheJukebox())
            SendObjectMessage(j, UiMessageKind::kClick, button, value);
    }
};

class RegionMusic final : public RegionMusicLink {
public:
    bool MusicPlayerExists() override { return TheJukebox() != nullptr; }
    void ClearPlaylist() override {
        if (TRjukebox* j = TheJukebox())
            j->ClearPlaylist();
    }
    int MusicMode() override { return Options().nMusicSource; }
    void SetMapMusic(int32_t map) override {
        if (TRjukebox* j = TheJukebox())
            j->SetMapMusic(map);
    }
    void OpenMusicPlayer() override {
        if (TRjukebox* j = TheJukebox())
            j->Open();
    }
    void CloseMusicPlayer() override {
        if (TRjukebox* j = TheJukebox())
            j->Close();
    }
    int32_t AddTrack(const std::string& name) override {
        TRjukebox* j = TheJukebox();
        // Without a player the answer is -1, the same as for a name AddRegionTrack refuses.
        return j ? j->AddRegionTrack(name.c_str()) : -1;
    }
};

EntryMusic g_entryMusic;
RegionMusic g_regionMusic;

}  // namespace

TRjukebox* TheJukebox() {
    // The cast gives null both for no window and for a window of another type.
    return dynamic_cast<TRjukebox*>(MusicPlayerWindow());
}

void InstallMusicPlayer() {
    SetMusicPlayerLink(&g_entryMusic);
    SetRegionMusicLink(&g_regionMusic);
}
