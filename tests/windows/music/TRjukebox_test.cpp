// The music player's play states, commands, area and region music, settings file and windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "JukeboxEnv.h"
#include "app/SoundMgr.h"
#include "character/PinokioAround.h"
#include "framework/ObjectMessage.h"
#include "net/GameEntryLinks.h"
#include "windows/music/MusicInstall.h"
#include "windows/music/PlayerSettings.h"
#include "windows/music/SlideCtrl.h"
#include "world/region/CMobRegionMng.h"

namespace {

using music::PlayerSettings;

struct PlayerTest : JukeboxTest {
    PlayerTest() {
        shell.AddImage("../datas/interface/mp3/mp3_playui.bmp", 256, 160);
        shell.AddImage("../datas/interface/mp3/mp3_playlist.bmp", 256, 400);
        shell.AddImage("../datas/Interface/mp3/mp3_addlist.bmp", 256, 400);
        for (const char* n : {"bgm01.mp3", "bgm02.mp3", "Namrim.mp3", "a.mp3", "b.mp3", "c.mp3"})
            WriteMusic(n);
    }
    // A player whose playlist holds the named files of the music folder, entry 0 current.
    TRjukebox& WithTracks(std::initializer_list<const char*> names) {
        TRjukebox& j = Make();
        for (const char* n : names)
            j.Playlist()->AddFile(Music(n), 100);
        j.Playlist()->Select(0);
        return j;
    }
    std::u16string Music(const char* name) {
        return platform::text::Cp1258ToUtf16(std::string(InstallRoot()) + "\\datas\\music\\" +
                                             name);
    }
    void WriteSettings(const std::vector<uint8_t>& bytes) { WriteFile("trplayer.cfg", bytes); }
};

TEST_F(PlayerTest, PreviousAndNextWrapAroundTheList) {
    TRjukebox& j = WithTracks({"a.mp3", "b.mp3", "c.mp3"});
    j.Playlist()->Select(2);
    Click(music::kNext);
    EXPECT_EQ(j.Playlist()->GetCurrentIndex(), 0);
    Click(music::kPrevious);
    EXPECT_EQ(j.Playlist()->GetCurrentIndex(), 2);
    EXPECT_EQ(sound.played, (std::vector<std::string>{"a.mp3", "c.mp3"}));
}

TEST_F(PlayerTest, RandomOrderTakesRandModuloTheCount) {
    TRjukebox& j = WithTracks({"a.mp3", "b.mp3", "c.mp3"});
    Click(music::kRandom);
    std::vector<std::string> expected;
    platform::base::crt_srand(7);
    const char* names[] = {"a.mp3", "b.mp3", "c.mp3"};
    for (int i = 0; i < 4; ++i)
        expected.push_back(names[platform::base::crt_rand() % 3]);
    platform::base::crt_srand(7);
    for (int i = 0; i < 4; ++i) {
        sound.open = false;  // the track ended and its stream is gone
        Update();
    }
    EXPECT_EQ(sound.played, expected);
    EXPECT_TRUE(j.RandomOn());
}

TEST_F(PlayerTest, PauseLetsTheTrackEndThenNothingFollowsUntilPlay) {
    TRjukebox& j = WithTracks({"a.mp3", "b.mp3"});
    Click(music::kPlay);
    Click(music::kPause);
    EXPECT_EQ(sound.pauseToggles, 1);
    sound.End();
    clock.Advance(10000);
    Update(3);
    EXPECT_EQ(sound.played, (std::vector<std::string>{"a.mp3"}));
    EXPECT_EQ(j.PlayStateValue(), music::kStopped);
    // Play resumes the stream that was never stopped, then the advance goes on.
    Click(music::kPlay);
    EXPECT_EQ(sound.pauseToggles, 2);
    EXPECT_EQ(sound.played.size(), 1u);
    Update();
    EXPECT_EQ(sound.played, (std::vector<std::string>{"a.mp3", "b.mp3"}));
}

TEST_F(PlayerTest, RefusedPlayWaitsThreeSecondsBeforeTheRetry) {
    TRjukebox& j = WithTracks({"a.mp3", "b.mp3"});
    sound.refuse = true;
    EXPECT_EQ(j.OnMessage(music::kPlayTrackMessage, 0, 0), 0);
    EXPECT_EQ(j.PlayStateValue(), music::kWaiting);
    sound.refuse = false;
    clock.Advance(3000);
    Update();
    EXPECT_TRUE(sound.played.empty()) << "3,000 ms is not more than 3,000 ms";
    clock.Advance(1);
    Update();
    EXPECT_EQ(sound.played, (std::vector<std::string>{"b.mp3"}));
    EXPECT_EQ(j.PlayStateValue(), music::kPlaying);
}

TEST_F(PlayerTest, MutingClosesTheStreamAndTheResumeRequestPlaysAgain) {
    TRjukebox& j = WithTracks({"a.mp3", "b.mp3"});
    Click(music::kPlay);
    Click(music::kMute);
    EXPECT_TRUE(j.IsMuted());
    EXPECT_FALSE(sound.open);
    Update();  // the next track is refused at volume 0: the advance stops
    EXPECT_EQ(j.PlayStateValue(), music::kStopped);
    EXPECT_EQ(sound.played, (std::vector<std::string>{"a.mp3"}));
    Click(music::kMute);
    EXPECT_EQ(sound.volume, 100);
    Click(music::kPlay);  // what the sound manager sends when the volume comes back
    EXPECT_EQ(sound.played, (std::vector<std::string>{"a.mp3", "b.mp3"}));
    EXPECT_EQ(j.PlayStateValue(), music::kPlaying);
}

TEST_F(PlayerTest, PlayTrackOfTheCurrentFileDoesNothingEvenAfterItEnded) {
    TRjukebox& j = WithTracks({"a.mp3", "b.mp3"});
    EXPECT_EQ(j.PlayTrack(1), 1);
    sound.End();
    EXPECT_EQ(j.PlayTrack(1), 0);
    EXPECT_EQ(sound.played, (std::vector<std::string>{"b.mp3"}));
}

TEST_F(PlayerTest, AreaMusicAlternatesAndARegionTrackRepeats) {
    TRjukebox& j = Make();
    j.SetMapMusic(1);
    for (int i = 0; i < 2; ++i) {
        sound.End();
        Update();
    }
    EXPECT_EQ(sound.played, (std::vector<std::string>{"bgm01.mp3", "bgm02.mp3", "bgm01.mp3"}));

    WriteMusic("region.mp3");
    EXPECT_EQ(j.AddRegionTrack("region.mp3"), 2);
    EXPECT_EQ(j.PlayTrack(2), 1);
    for (int i = 0; i < 2; ++i) {
        sound.End();
        Update();
    }
    EXPECT_EQ(sound.played.back(), "region.mp3");
    EXPECT_EQ(sound.played.size(), 6u);
    j.ResumeOwnTrack();
    EXPECT_NE(sound.played.back(), "region.mp3");
}

// Ten minutes in the world without a sound device, frames of 30 ms: the area music, a map
// change and a region track all meet a resting playlist, and the log says so once.
TEST_F(PlayerTest, WithoutASoundDeviceThePlaylistRestsAndSaysSoOnce) {
    sound.device = false;
    TRjukebox& j = Make();
    auto musicLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : log.Lines())
            if (line.find("music:") != std::string::npos)
                lines.push_back(line);
        return lines;
    };
    j.SetMapMusic(1);
    EXPECT_EQ(musicLines().size(), 1u) << "said at the first track";
    WriteMusic("region.mp3");
    const int region = j.AddRegionTrack("region.mp3");
    for (int frame = 0; frame < 20000; ++frame) {
        clock.Advance(30);
        Update();
        if (frame == 5000)
            j.SetMapMusic(1);
        if (frame == 10000)
            j.PlayTrack(region);
    }
    const std::vector<std::string> lines = musicLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("music: no sound device found"), std::string::npos) << lines[0];
    EXPECT_TRUE(sound.played.empty());
    EXPECT_EQ(j.PlayStateValue(), music::kStopped);
}

// The sound manager on the silent driver (as CLIENT_AUDIO=null, or no sound output) has no
// device to play on; tests and scripted runs use it.
TEST_F(PlayerTest, TheSilentDriverIsNoSoundDevice) {
    ::setenv("CLIENT_AUDIO", "null", 1);
    SoundMgr::Destroy();
    SetJukeboxSound(nullptr);
    EXPECT_FALSE(TheJukeboxSound().DevicePresent());
    SetJukeboxSound(&sound);
    SoundMgr::Destroy();
    ::unsetenv("CLIENT_AUDIO");
}

TEST_F(PlayerTest, MapSixThousandOnePlaysItsOwnTrack) {
    TRjukebox& j = Make();
    j.SetMapMusic(6001);
    EXPECT_EQ(j.Playlist()->GetCount(), 1);
    EXPECT_EQ(sound.played, (std::vector<std::string>{"Namrim.mp3"}));
}

TEST_F(PlayerTest, AMissingRegionFileRecordsNoIndex) {
    TRjukebox& j = Make();
    j.SetMapMusic(1);
    WriteMusic("here.mp3");
    EXPECT_EQ(j.AddRegionTrack("gone.mp3"), -1);
    EXPECT_EQ(j.AddRegionTrack("here.mp3"), 2);
    EXPECT_EQ(j.AddRegionTrack("..\\..\\trplayer.cfg"), -1);
    EXPECT_EQ(j.RegionTracks(), (std::vector<int32_t>{2}));
    EXPECT_FALSE(j.IsRegionTrack(1));
    j.ClearPlaylist();
    EXPECT_EQ(j.Playlist()->GetCount(), 2);
    EXPECT_TRUE(j.RegionTracks().empty());
}

// ---- the settings file ---------------------------------------------------------------------

TEST_F(PlayerTest, SettingsRoundTripThroughTheFile) {
    Options().nMusicSource = 100;
    {
        TRjukebox& j = WithTracks({"a.mp3", "b.mp3"});
        j.SetPosition(40, 30);
        j.Playlist()->Select(1);
        j.Playlist()->GetCurrentItem()->volume = 55;
        j.SetRandom(true);
        j.SetMusicFolder(u"C:\\tmp\\");
        delete jukebox;  // saves, as the music source is the own list
        jukebox = nullptr;
    }
    TRjukebox& j = Make();
    j.Open();
    EXPECT_TRUE(j.Loaded());
    EXPECT_EQ(j.PlayerWindow()->x, 40);
    EXPECT_EQ(j.PlayerWindow()->y, 30);
    EXPECT_TRUE(j.RandomOn());
    EXPECT_EQ(j.MusicFolder(), u"C:\\tmp\\");
    ASSERT_EQ(j.Playlist()->GetCount(), 2);
    EXPECT_EQ(j.Playlist()->Items()[1].volume, 55);
    EXPECT_EQ(j.Playlist()->GetCurrentIndex(), 1);
    // The saved track is selected and played, then the music is silenced.
    EXPECT_EQ(sound.played, (std::vector<std::string>{"b.mp3"}));
    EXPECT_EQ(sound.volume, 0);
}

TEST_F(PlayerTest, OldAndForeignVersions) {
    // Version 0: flags and a code-page folder, no tracks even when the count says so.
    std::vector<uint8_t> v0(36 + 256 + 4 + 20, 0);
    v0[4] = 7;    // x
    v0[20] = 1;   // muted
    v0[32] = 0;   // browser hidden
    const char folder[] = "C:\\old\\";
    std::memcpy(v0.data() + 36, folder, sizeof folder - 1);
    v0[36 + 256] = 3;  // a track count that names nothing
    WriteSettings(v0);
    {
        TRjukebox& j = Make();
        j.Open();
        EXPECT_EQ(j.PlayerWindow()->x, 7);
        EXPECT_TRUE(j.IsMuted());
        EXPECT_EQ(j.MusicFolder(), u"C:\\old\\");
        EXPECT_EQ(j.Playlist()->GetCount(), 0);
        delete jukebox;
        jukebox = nullptr;
    }
    // Version 51 is not ours: nothing of it applies.
    PlayerSettings s;
    s.x = 99;
    std::vector<uint8_t> v51 = music::WritePlayerSettings(s);
    v51[0] = 51;
    WriteSettings(v51);
    TRjukebox& j = Make();
    j.Open();
    EXPECT_EQ(j.PlayerWindow()->x, 0);
    EXPECT_FALSE(j.PlaylistShown());
}

// A position anywhere in the file's range opens the player on the screen.
TEST_F(PlayerTest, AnyPositionInTheFileOpensOnTheScreen) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const int32_t cases[][2] = {{kMax, kMax}, {kMin, kMin}, {kMax, kMin}, {kMin + 1, kMax - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1]);
        PlayerSettings s;
        s.x = c[0];
        s.y = c[1];
        s.playlistShown = 1;
        WriteSettings(music::WritePlayerSettings(s));
        TRjukebox& j = Make();
        j.Open();
        EXPECT_GE(j.PlayerWindow()->x, 0);
        EXPECT_LT(j.PlayerWindow()->x, 1024);
        EXPECT_GE(j.PlayerWindow()->y, 0);
        EXPECT_LT(j.PlayerWindow()->y, 768);
        delete jukebox;
        jukebox = nullptr;
    }
}

TEST(PlayerSettingsFile, BrokenTrackListsStopWithoutOverrun) {
    PlayerSettings good;
    good.tracks = {{50, u"C:\\a.mp3"}, {60, u"C:\\b.mp3"}};
    const std::vector<uint8_t> base = music::WritePlayerSettings(good);
    const size_t first = 2088;  // the first entry
    auto put = [](std::vector<uint8_t>& b, size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    };
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
        size_t tracks;
    } cases[] = {
        {"first length above 1,023 units", first + 4, 1024, 0},
        {"first length negative", first + 4, -1, 0},
        {"count negative", 2084, -5, 0},
        {"count past the end", 2084, 1000000, 2},
        {"second length past the end", first + 8 + 16 + 4, 900, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = base;
        put(b, c.at, c.value);
        PlayerSettings out;
        EXPECT_EQ(music::ReadPlayerSettings(b.data(), b.size(), out), music::SettingsRead::kRead);
        EXPECT_EQ(out.tracks.size(), c.tracks);
        for (const auto& t : out.tracks)
            EXPECT_LE(t.path.size(), 1023u);
    }
    PlayerSettings out;
    EXPECT_EQ(music::ReadPlayerSettings(base.data(), 3, out), music::SettingsRead::kNoVersion);
    EXPECT_EQ(music::ReadPlayerSettings(base.data(), base.size(), out),
              music::SettingsRead::kRead);
    EXPECT_EQ(out.tracks.size(), 2u);
    EXPECT_EQ(out.tracks[1].volume, 60);
    EXPECT_EQ(out.tracks[1].path, u"C:\\b.mp3");
}

// ---- windows and browser -------------------------------------------------------------------

TEST_F(PlayerTest, PanelsGoBelowOrBesideByTheScreenHeight) {
    struct Case {
        int screenH;
        int playlistX, playlistY, browserX;
    } cases[] = {
        {768, 0, 160, 256},  // 560 fits into 715
        {600, 256, 0, 512},  // 560 does not fit into 547
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenH);
        shell.screenH = c.screenH;
        delete jukebox;
        TRjukebox& j = Make();
        j.LayoutPanels();
        EXPECT_EQ(j.PlaylistPanel()->x, c.playlistX);
        EXPECT_EQ(j.PlaylistPanel()->y, c.playlistY);
        EXPECT_EQ(j.BrowserPanel()->x, c.browserX);
    }
}

TEST_F(PlayerTest, ADraggedPlayerIsKeptOnTheScreen) {
    TRjukebox& j = Make();
    j.Open();  // no settings file: both panels shown
    j.PlayerWindow()->x = 900;
    j.OnMessage(UiMessageKind::kHeld, 120, 0);
    // The browser right of the player is the rightmost panel; it ends at the edge.
    EXPECT_EQ(j.BrowserPanel()->x + j.BrowserPanel()->width, 1024);
    EXPECT_EQ(j.PlayerWindow()->x, 1024 - 256 - 256);
    j.PlayerWindow()->x = -30;
    j.OnMessage(1097, 0, 0);
    EXPECT_EQ(j.PlayerWindow()->x, 0);
}

TEST(BrowseFolder, DotsAndNames) {
    struct Case {
        const char16_t* folder;
        const char16_t* entry;
        const char16_t* result;
    } cases[] = {
        {u"C:\\a\\b\\", u"..", u"C:\\a\\"},
        {u"C:\\a\\b\\", u".", u"C:\\"},
        {u"C:\\", u"..", u"C:\\..\\"},
        {u"C:\\a\\", u"songs", u"C:\\a\\songs\\"},
        {u"C:\\a\\", u"Drive Change", u"C:\\a\\"},
    };
    for (const Case& c : cases) {
        std::u16string f = c.folder;
        EXPECT_TRUE(music::BrowseFolder(f, c.entry));
        EXPECT_EQ(f, c.result);
    }
    EXPECT_EQ(music::DriveEntry('D', "home"), u"D:\\home");
    EXPECT_EQ(music::DriveEntry('D', std::string(80, 'v')).size(), 49u);

    std::u16string longFolder = u"C:\\" + std::u16string(1010, u'x') + u"\\";
    const std::u16string before = longFolder;
    EXPECT_FALSE(music::BrowseFolder(longFolder, u"abcdefghijklmnop"));
    EXPECT_EQ(longFolder, before);
}

TEST_F(PlayerTest, FolderListingShowsDrivesFoldersAndMp3Files) {
    for (const char* n : {"x/B.MP3", "x/a.mp3", "x/bg1.mp3", "x/c.Mp3", "x/notes.txt"})
        WriteFile(n);
    std::filesystem::create_directories(log.Dir() / "x" / "sub");
    TRjukebox& j = Make();
    j.SetMusicFolder(platform::text::Cp1258ToUtf16(
        platform::fs::ToDrivePath(platform::fs::ToGamePath((log.Dir() / "x").string())) + "\\"));
    j.RefreshFolderList();
    std::vector<std::u16string> names;
    std::vector<PlaylistKind> kinds;
    for (const PlaylistItem& e : j.Browser()->Items()) {
        names.push_back(e.name);
        kinds.push_back(e.kind);
    }
    const size_t drives = music::DriveTable().size();
    ASSERT_GE(drives, 1u);
    ASSERT_EQ(names.size(), drives + 5);
    EXPECT_EQ(names[0].substr(0, 3), u"C:\\");
    EXPECT_EQ(kinds[0], PlaylistKind::kDrive);
    EXPECT_EQ(std::vector<std::u16string>(names.begin() + drives, names.end()),
              (std::vector<std::u16string>{u".", u"..", u"sub", u"B.MP3", u"a.mp3"}));
    EXPECT_EQ(kinds[drives + 2], PlaylistKind::kFolder);
    EXPECT_EQ(kinds[drives + 3], PlaylistKind::kTrack);

    // Activating the sub-folder enters it; a track row appends to the playlist.
    Click(music::kAddOpen);  // browser shown
    j.RefreshFolderList();
    Click(music::kBrowserRow, static_cast<intptr_t>(drives + 4));
    EXPECT_EQ(j.Playlist()->GetCount(), 1);
    Click(music::kBrowserRow, static_cast<intptr_t>(drives + 2));
    EXPECT_EQ(j.MusicFolder().substr(j.MusicFolder().size() - 6), u"x\\sub\\");
}

TEST_F(PlayerTest, VolumeSliderReportsEveryChangeAndTheRelease) {
    TRjukebox& j = WithTracks({"a.mp3"});
    j.Toggle();  // shown and active: the slider takes input
    SlideCtrl* s = j.VolumeSlider();
    const int left = j.PlayerWindow()->x + 157, top = j.PlayerWindow()->y + 128;
    Mouse(left + 10, top + 5);
    s->OnMessage(UiMessageKind::kPress, 120, 0);
    s->OnMessage(UiMessageKind::kUpdate, 0, 0);
    s->OnMessage(UiMessageKind::kUpdate, 0, 0);  // no change: no message
    Mouse(left + 35, top + 5);
    s->OnMessage(UiMessageKind::kUpdate, 0, 0);
    s->OnMessage(UiMessageKind::kRelease, 120, 0);
    std::vector<std::pair<intptr_t, intptr_t>> got;
    while (ObjectMessageEntry* e = PopObjectMessage())
        if (e->kind == music::kSliderMoved)
            got.emplace_back(e->param, e->extra);
    EXPECT_EQ(got, (std::vector<std::pair<intptr_t, intptr_t>>{{0, 1}, {0, 1}, {1, 1}}));
    j.OnMessage(music::kSliderMoved, 1, 1);
    EXPECT_EQ(j.Playlist()->GetCurrentItem()->volume, 50);  // 35 of 70 pixels
    EXPECT_EQ(sound.volume, 50);

    // The options window's music volume goes to every entry and to the slider.
    j.Playlist()->AddFile(Music("b.mp3"), 100);
    j.SetAllVolumes(30);
    for (const PlaylistItem& e : j.Playlist()->Items())
        EXPECT_EQ(e.volume, 30);
    EXPECT_EQ(s->GetValue(), 30);
}

}  // namespace

namespace {

// A browsed track whose folder and name together pass the 255 units of its path is left out;
// a shorter one of the same folder is listed. The folder is made under a short scratch folder of
// its own and padded to a fixed length, so the test does not depend on how deep the temporary
// folder is.
TEST_F(PlayerTest, ATrackPathLongerThanItsBufferIsNotListed) {
    char base[] = "/tmp/trjb-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    struct Remove {
        std::string dir;
        ~Remove() { std::filesystem::remove_all(dir); }
    } remove{base};
    const auto folderUnits = [](const std::string& dir) {
        return platform::text::Cp1258ToUtf16(
            platform::fs::ToDrivePath(platform::fs::ToGamePath(dir)));
    };
    // 190 units: the short name (9) fits below 256, the long one (124) does not.
    const size_t baseUnits = folderUnits(std::string(base) + "/").size();
    ASSERT_LT(baseUnits + 2, 190u);
    const std::string deep = std::string(base) + "/" + std::string(190 - baseUnits - 1, 'f') + "/";
    for (const std::string& name : {std::string("short.mp3"), std::string(120, 'n') + ".mp3"}) {
        std::filesystem::create_directories(deep);
        std::ofstream(deep + name, std::ios::binary) << "mp3";
    }
    platform::fs::InvalidateCache();
    TRjukebox& j = Make();
    j.SetMusicFolder(folderUnits(deep));
    ASSERT_EQ(j.MusicFolder().size(), 190u);
    j.RefreshFolderList();
    int tracks = 0;
    for (const PlaylistItem& e : j.Browser()->Items())
        if (e.kind == PlaylistKind::kTrack) {
            ++tracks;
            EXPECT_EQ(e.name, u"short.mp3");
        }
    EXPECT_EQ(tracks, 1);
}

}  // namespace

namespace {

// The local character's region changes reach the player through the links its install fills:
// a region with music plays the region's track, leaving it goes back to the own track, and a
// region without music while no region track plays restarts nothing.
TEST_F(PlayerTest, RegionsTheCharacterEntersPlayAndLeaveTheirTrack) {
    TRjukebox& j = Make();
    j.SetMapMusic(1);
    WriteMusic("region.mp3");
    RegionInfo region;
    region.id = 3;
    region.music = "region.mp3";
    region.track = j.AddRegionTrack("region.mp3");
    ASSERT_GE(region.track, 0);
    const PinokioAroundLinks saved = PinokioAround();
    SetMusicPlayerWindow(&j);
    InstallMusicPlayer();

    PinokioAround().playAreaMusic(region);
    EXPECT_EQ(sound.played.back(), "region.mp3");
    PinokioAround().stopAreaMusic();
    EXPECT_EQ(sound.played.back(), "bgm01.mp3");
    const size_t plays = sound.played.size();
    PinokioAround().stopAreaMusic();
    EXPECT_EQ(sound.played.size(), plays);

    SetMusicPlayerWindow(nullptr);
    SetMusicPlayerLink(nullptr);
    SetRegionMusicLink(nullptr);
    PinokioAround() = saved;
}

}  // namespace
