/*
 * Runs the music player: a player frame, a playlist panel and a file browser panel, with the
 * playlist deciding what sounds. Buttons and list rows arrive as kClick and go to Command, slider
 * moves go to Slider, and each update calls Advance, which picks the next row when a track has
 * ended. Tracks are started in PlayIndex, which talks to the sound manager through JukeboxSound.
 * playState_ ties these together: kPlaying turns to kWaiting and then kAdvance, while kStopped
 * keeps Advance idle. Open reads the settings file until loaded_ is set, and the destructor may
 * write it back.
 */
#include "windows/music/TRjukebox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/SoundMgr.h"
#include "app/Startup.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "platform/audio/Oal.h"
#include "platform/base/Clock.h"
#include "platform/base/Random.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/CodePage.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/music/PlayerSettings.h"
#include "windows/music/SlideCtrl.h"
#include "framework/UserFileSave.h"

namespace fs = platform::fs;
namespace text = platform::text;
using namespace music;

namespace {

constexpr const char* kPlayerBitmap = "../datas/interface/mp3/mp3_playui.bmp";
constexpr const char* kPlaylistBitmap = "../datas/interface/mp3/mp3_playlist.bmp";
constexpr const char* kBrowserBitmap = "../datas/Interface/mp3/mp3_addlist.bmp";
constexpr const char* kCloseBitmap = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kMutedBitmap = "../datas/interface/mp3/mp3 mute.bmp";
constexpr const char* kUnmutedBitmap = "../datas/interface/mp3/mp3_mute.bmp";
constexpr const char* kRandomBitmap = "../datas/interface/mp3/mp3_Random.bmp";
constexpr uint32_t kPlayerTitleText = 33;
constexpr int32_t kFilePositionLimit = 1 << 20;  // a settings file's position, either way
constexpr uint32_t kBrowserTitleText = 32;
constexpr uint8_t kPlayerLayer = 254;
constexpr uint32_t kLabelColor = 0xFFFFFF00u;
constexpr int kScreenSizeChanged = 1097;
constexpr const char16_t* kDriveChange = u"Drive Change";

JukeboxSound g_defaultSound;
JukeboxSound* g_sound = nullptr;

std::u16string U16(const std::string& cp1258) {
    return text::Cp1258ToUtf16(cp1258);
}

std::string Cp(const std::u16string& s) {
    return text::Utf16ToCp1258(s);
}

int MusicVolumeOption() {
    return Options().nMusicVolume;
}

InterWindow* MakeFrame(const char* bitmap, OBJECT* owner) {
    auto* w = new InterWindow(0, 0, bitmap, owner, false);
    w->SetBackFill(false);
    w->SetLayer(kPlayerLayer);
    UiShell().AddKeyHandler(kKeyMouseLeft, w);
    w->SetKeyRegistered(true);
    w->visible = 0;
    return w;
}

// The control gets the addresses of the frame's x and y, not their values, so it follows the frame
// when that moves. Its own coordinates stay relative to the frame.
template <class T>
T* Place(InterWindow* frame, T* control) {
    control->LinkParent(&frame->x, &frame->y);
    frame->AddControl(control);
    return control;
}

// The id is what Command switches on when the click arrives. A null image is for buttons whose
// picture is set afterwards with SetBaseImage.
ButtonClass* MakeButton(InterWindow* frame, OBJECT* owner, int id, int x1, int y1, int x2, int y2,
                        const char* image) {
    auto* b = new ButtonClass(x1, y1, x2, y2, owner, id, image);
    b->frame = frame;
    Place(frame, b);
    UiShell().AddKeyHandler(kKeyMouseLeft, b);
    return b;
}

TextBox* MakeLabel(InterWindow* frame, OBJECT* owner, int x, int y, int w, int h) {
    auto* t = new TextBox(x, y, 4, w, h, owner);
    t->SetColor(kLabelColor);
    t->ClearText();
    return Place(frame, t);
}

// Just these two spellings count, so "a.Mp3" is not taken as a track. The size test comes first
// because size() - 4 would wrap for a shorter name and substr would throw.
bool EndsWithMp3(const std::u16string& name) {
    if (name.size() < 4)
        return false;
    const std::u16string tail = name.substr(name.size() - 4);
    return tail == u".mp3" || tail == u".MP3";
}

}  // namespace

// ---- the sound manager ---------------------------------------------------------------------

bool JukeboxSound::StreamOpen() {
    SoundMgr* s = SoundMgr::Get();
    return s && s->MusicStream() != nullptr;
}

bool JukeboxSound::PlayMusic(const char* path) {
    SoundMgr* s = SoundMgr::Get();
    return s && s->PlayMusic(path, false, 0);
}

void JukeboxSound::StopMusic() {
    if (SoundMgr* s = SoundMgr::Get())
        s->StopMusic();
}

void JukeboxSound::SetMusicVolume(int percent) {
    if (SoundMgr* s = SoundMgr::Get())
        s->SetVolume(percent, kSoundKindMusic);
}

int32_t JukeboxSound::MusicStatus() {
    SoundMgr* s = SoundMgr::Get();
    // AL_INITIAL is not AL_PLAYING, so without a sound manager Advance sees a track that has
    // ended.
    return s ? s->GetMusicStatus() : platform::audio::AL_INITIAL;
}

void JukeboxSound::ToggleMusicPause() {
    if (SoundMgr* s = SoundMgr::Get())
        s->ToggleMusicPause();
}

bool JukeboxSound::DevicePresent() {
    SoundMgr* s = SoundMgr::Get();
    // A missing sound manager counts as a present device; PlayIndex then gets its refusal from
    // PlayMusic instead. The answer is false just for a manager running on the null driver.
    return !s || !platform::audio::OAL_is_null_driver(s->Driver());
}

JukeboxSound& TheJukeboxSound() {
    return g_sound ? *g_sound : g_defaultSound;
}

// The object is not owned and must stay alive while it is set. Null brings the default back.
void SetJukeboxSound(JukeboxSound* sound) {
    g_sound = sound;
}

// ---- drives and folders --------------------------------------------------------------------

std::u16string music::DriveEntry(char letter, const std::string& label) {
    // Letter C with the label "Music" gives "C:\Music". The first three units are the root, and
    // Command relies on that when it cuts a drive row back to a folder.
    std::u16string entry;
    entry += static_cast<char16_t>(letter);
    entry += u":\\";
    entry += text::Utf8ToUtf16(label);
    // Root, name and terminator in 50 units: a longer volume name is cut.
    if (entry.size() > static_cast<size_t>(kDriveNameUnits - 1))
        entry.resize(kDriveNameUnits - 1);
    return entry;
}

// Filled on the first call, which the constructor makes, and kept until the program ends. Drives
// that appear later are not listed.
const std::vector<std::u16string>& music::DriveTable() {
    static const std::vector<std::u16string> table = [] {
        std::vector<std::u16string> out;
        for (const fs::DriveRoot& d : fs::DriveRoots())
            out.push_back(DriveEntry(d.letter, d.label));
        return out;
    }();
    return table;
}

// Works on a folder that ends in a backslash and keeps it so. False means the result would not fit
// kPathUnits with its terminator, and the folder is then unchanged.
bool music::BrowseFolder(std::u16string& folder, const std::u16string& entry) {
    if (entry == kDriveChange)
        return true;
    if (entry == u".") {
        // "." goes to the drive's root, the first three units, not to the folder itself.
        folder = folder.substr(0, 3);
        return true;
    }
    if (entry == u".." && folder.size() > 3) {
        const size_t last = folder.size() - 1;
        // The search starts before the closing backslash, or it would find that one and remove
        // nothing. For "C:\a\b\" it starts at index 5, finds index 4 and leaves "C:\a\".
        const size_t before = last > 0 ? folder.rfind(u'\\', last - 1) : std::u16string::npos;
        if (before != std::u16string::npos)
            folder.resize(before + 1);
        return true;
    }
    // The extra 1 is the backslash added below.
    if (folder.size() + entry.size() + 1 > static_cast<size_t>(kPathUnits - 1))
        return false;
    folder += entry;
    folder += u'\\';
    return true;
}

// ---- construction --------------------------------------------------------------------------

TRjukebox::TRjukebox() {
    classId = ObjectClassId::kFrameWindow;
    SetLayer(kInterBaseLayer);
    (void)DriveTable();
    int w = 0, h = 0;
    if (UiShell().ImageFileSize(kPlayerBitmap, &w, &h)) {
        width = w;
        height = h;
    } else {
        width = height = kDefaultPlayerSize;
    }
    // The frames and lists must exist before messages arrive, as OnMessage and the operations use
    // them without null tests.
    Build();
    musicFolder_ = DefaultFolder();
    // Starting as kPlaying lets the first update find no stream running and move towards kAdvance.
    // Nothing plays until the playlist has a current row.
    playState_ = kPlaying;
    UiShell().AddKeyHandler(kKeyMouseLeft, this);
}

// Creates the three frames and their controls with this object as owner, so their messages come
// back to OnMessage. Positions are relative to each frame; LayoutPanels later places the two
// panels beside or below the player.
void TRjukebox::Build() {
    int cw = 0, ch = 0;
    UiShell().ImageFileSize(kCloseBitmap, &cw, &ch);
    MsgTable& texts = InterfaceTextTable();

    player_ = MakeFrame(kPlayerBitmap, this);
    player_->SetTitle(texts.GetText(kPlayerTitleText), false);
    MakeButton(player_, this, kClose, 227, 4, 227 + cw, 4 + ch, kCloseBitmap);
    muteButton_ = MakeButton(player_, this, kMute, 29, 125, 54, 140, nullptr);
    muteButton_->SetBaseImage(kUnmutedBitmap);
    titleLabel_ = MakeLabel(player_, this, 28, 57, 199, 29);
    timeLabel_ = MakeLabel(player_, this, 109, 126, 47, 15);
    MakeButton(player_, this, kPrevious, 29, 104, 68, 124, "../datas/interface/mp3/mp3_previous.bmp");
    MakeButton(player_, this, kNext, 188, 104, 228, 124, "../datas/interface/mp3/mp3_next.bmp");
    MakeButton(player_, this, kPlaylistButton, 81, 126, 107, 140,
               "../datas/interface/mp3/mp3_playlistbut.bmp");
    MakeButton(player_, this, kPlay, 68, 104, 107, 124, "../datas/interface/mp3/mp3_play.bmp");
    MakeButton(player_, this, kPause, 109, 104, 147, 124, "../datas/interface/mp3/mp3_pause.bmp");
    MakeButton(player_, this, kStop, 149, 104, 188, 124, "../datas/interface/mp3/mp3_stop.bmp");
    randomButton_ = MakeButton(player_, this, kRandom, 54, 125, 81, 140, nullptr);
    randomButton_->SetBaseImage(kRandomBitmap);
    // The picture shows while random order is on; SetRandom switches it.
    randomButton_->SetShow(false);
    // The slider keeps pointers to player_->x and player_->y and reads them when drawing and
    // testing the mouse, so player_ must not be replaced on its own.
    position_ = Place(player_, new SlideCtrl(kPositionSliderId, 28, 146, 228, 156, &player_->x,
                                             &player_->y, this, player_));
    position_->SetRange(255);
    volume_ = Place(player_, new SlideCtrl(kVolumeSliderId, 157, 128, 227, 141, &player_->x,
                                           &player_->y, this, player_));
    volume_->SetRange(100);
    // Follows SetRange because the thumb's offset is scaled by the range: on this 70-pixel slider
    // a volume of 80 becomes offset 56.
    volume_->SetValue(MusicVolumeOption());
    for (SlideCtrl* s : {position_, volume_})
        for (int key : {kKeyMouseLeft, 6, 7})
            UiShell().AddKeyHandler(key, s);

    playlistPanel_ = MakeFrame(kPlaylistBitmap, this);
    playlistPanel_->SetLocked(true);
    playlist_ = Place(playlistPanel_, new ListBox(0, 0, {214, 72, 227, 325}, {29, 60, 213, 337},
                                                  &playlistPanel_->x, &playlistPanel_->y,
                                                  kPlaylistRow, this, playlistPanel_));
    MakeButton(playlistPanel_, this, kAddOpen, 27, 359, 66, 375, "../datas/interface/mp3/mp3_add.bmp");
    MakeButton(playlistPanel_, this, kRemove, 69, 359, 106, 375, "../datas/Interface/mp3/mp3_rem.bmp");
    // Uses the id of the player's playlist button, so closing here flips playlistShown_ through
    // the same command and flag and panel stay in step.
    MakeButton(playlistPanel_, this, kPlaylistButton, 227, 4, 227 + cw, 4 + ch, kCloseBitmap);

    browserPanel_ = MakeFrame(kBrowserBitmap, this);
    browserPanel_->SetTitle(texts.GetText(kBrowserTitleText), false);
    browserPanel_->SetLocked(true);
    browser_ = Place(browserPanel_, new ListBox(0, 0, {214, 115, 227, 325}, {29, 103, 213, 337},
                                                &browserPanel_->x, &browserPanel_->y,
                                                kBrowserRow, this, browserPanel_));
    MakeButton(browserPanel_, this, kBrowserClose, 227, 4, 246, 22, kCloseBitmap);
    MakeButton(browserPanel_, this, kAddSelected, 28, 358, 67, 375, "../datas/interface/mp3/mp3_add.bmp");
    MakeButton(browserPanel_, this, kBrowserClose, 68, 358, 107, 375, "../datas/interface/mp3/mp3_ok.bmp");
    folderLabel_ = MakeLabel(browserPanel_, this, 29, 59, 199, 29);
    for (ListBox* l : {playlist_, browser_})
        for (int key : {kKeyMouseLeft, kKeyLeftCtrl, kKeyLeftShift})
            UiShell().AddKeyHandler(key, l);
}

TRjukebox::~TRjukebox() {
    // Saving comes before DeleteOwnedObjects because SaveSettings reads the rows from playlist_.
    if (Options().nMusicSource > 50)
        SaveSettings();
    // The registration is cleared only if it still names this window, so that destroying an older
    // player cannot unregister a newer one.
    if (MusicPlayerWindow() == this)
        SetMusicPlayerWindow(nullptr);
    DeleteOwnedObjects();
    player_ = playlistPanel_ = browserPanel_ = nullptr;
    playlist_ = browser_ = nullptr;
}

// The closing backslash is needed: RefreshFolderList and BrowseFolder append names directly. The
// drive form matters as well, since "." keeps the first three units as the root.
std::u16string TRjukebox::DefaultFolder() const {
    char folder[kPathUnits] = {};
    std::snprintf(folder, sizeof folder, "%s\\datas\\music\\",
                  fs::ToDrivePath(InstallRoot()).c_str());
    return U16(folder);
}

// The name is put in as it stands, so names from map data are checked in AddRegionTrack before
// they come here. A result longer than the buffer is cut.
std::u16string TRjukebox::MusicPath(const char* name) const {
    char path[kPathUnits] = {};
    std::snprintf(path, sizeof path, "%s\\datas\\music\\%s", InstallRoot(), name);
    return U16(path);
}

// ---- messages ------------------------------------------------------------------------------

intptr_t TRjukebox::OnMessage(int kind, intptr_t param, intptr_t extra) {
    using namespace UiMessageKind;
    switch (kind) {
        case kPress:
        case kRelease:
        case kHeld:
            if (kind == kHeld && playerShown_)
                ClampToScreen();
            return 1;
        case kScreenSizeChanged:
            ClampToScreen();
            return 1;
        case kUpdate:
            // Copied on each update so that SaveSettings writes the place where the frame was last
            // seen, however it was moved.
            posX_ = player_->x;
            posY_ = player_->y;
            if (player_->visible && CursorInRect(player_->x, player_->y, width, height))
                ClaimMouse(this);
            // Runs whether or not the player is visible, so the music moves on to the next track
            // with the window closed.
            Advance();
            return 1;
        case kClick:
            Command(static_cast<int>(param), extra);
            return 1;
        case kPlayTrackMessage:
            return PlayIndex(static_cast<int>(param));
        case kSliderMoved:
            Slider(static_cast<int>(param), static_cast<int>(extra));
            return 1;
        default:
            return 1;
    }
}

// Plays one playlist row. 0 means no device or a refused track, and several callers then set
// kStopped. 1 means the track started, but also that the row or its file is absent.
int TRjukebox::PlayIndex(int index) {
    JukeboxSound& sound = TheJukeboxSound();
    // The old track stops before the row is looked up, so a request for an absent row also ends
    // the music.
    if (sound.StreamOpen())
        sound.StopMusic();
    PlaylistItem item;
    if (playlist_->GetItem(&item, index) != 0)
        return 1;
    if (IsRegionTrack(index)) {
        // Advance reads this flag to repeat a region's track instead of moving on.
        regionPlaying_ = true;
    } else {
        regionPlaying_ = false;
        lastOwnTrack_ = playlist_->GetCurrentIndex();
    }
    playlist_->Select(index);
    const std::string path = Cp(item.path).substr(0, kPathUnits - 1);
    // An absent file leaves playState_ as it was. When Advance made the call that is kAdvance, so
    // the next update tries again: in ordinary order, with row 1 of three absent, one update
    // selects row 1 and the next selects row 2.
    if (!fs::IsRegularFile(path))
        return 1;
    if (!sound.DevicePresent()) {
        // Without a device the playlist rests: each silent track would end at once and the
        // next one follow, a log line each, for as long as the client runs.
        if (!silenceSaid_)
            LogLine("music: no sound device found");
        silenceSaid_ = true;
        playState_ = kStopped;
        return 0;
    }
    if (!sound.PlayMusic(path.c_str())) {
        // Said once per file: a refused track is retried every few seconds.
        if (refusedFile_ != item.path)
            LogLine("music: %s refused", path.c_str());
        refusedFile_ = item.path;
        // Leaves the retry to Advance, timed from waitStart_. A caller that answers the 0 with
        // kStopped overrides this; SetMapMusic and a click on a playlist row do not.
        playState_ = kWaiting;
        waitStart_ = platform::base::GetTickCount();
        refusedOnce_ = true;
        return 0;
    }
    // Each row has its own volume, so the level is set again for each started track. Muting sends
    // 0 and leaves the row's volume alone.
    sound.SetMusicVolume(muted_ ? 0 : item.volume);
    playState_ = kPlaying;
    currentFile_ = item.path;
    // Forgetting the refused file lets a later refusal of it be logged again.
    refusedFile_.clear();
    titleLabel_->SetText(Cp(item.name).c_str());
    timeLabel_->ClearText();
    LogLine("music: %s", path.c_str());
    return 1;
}

// Moves playState_ along and starts the next row. The tests are in the order of the states, so
// before the first refusal an ended track passes from kPlaying to kAdvance within one call.
void TRjukebox::Advance() {
    if (playState_ == kPlaying && TheJukeboxSound().MusicStatus() != platform::audio::AL_PLAYING)
        playState_ = kWaiting;
    if (playState_ == kWaiting) {
        // The unsigned subtraction survives a wrap of the 32-bit tick count: from 0xFFFFFF00 to
        // 0x100 is 512 ms. Widening to 64 bits before abs covers the lowest 32-bit value, which
        // has no positive counterpart.
        const auto elapsed = static_cast<int32_t>(platform::base::GetTickCount() - waitStart_);
        if (!refusedOnce_ || std::abs(static_cast<int64_t>(elapsed)) > kRetryMs)
            playState_ = kAdvance;
    }
    if (playState_ != kAdvance)
        return;
    const int count = playlist_->GetCount();
    const int current = playlist_->GetCurrentIndex();
    // The state stays kAdvance here, so playing starts at the first update after a row becomes
    // current.
    if (current < 0 || count <= 0)
        return;
    int next = current;
    if (!regionPlaying_)
        next = random_ ? platform::base::crt_rand() % count : current + 1;
    // Past the last row play returns to the first: with five rows and row 4 current, next is 5,
    // which is absent, and becomes 0.
    if (playlist_->GetItem(nullptr, next) != 0) {
        next = 0;
        if (playlist_->GetItem(nullptr, 0) != 0)
            return;
    }
    playlist_->Select(next);
    if (PlayIndex(next) == 0)
        playState_ = kStopped;
}

void TRjukebox::Command(int id, intptr_t row) {
    JukeboxSound& sound = TheJukeboxSound();
    switch (id) {
        case kMute: {
            // Mute changes the level, not the stream, so the track runs on silently and unmuting
            // restores the row's volume.
            SetMute(!muted_);
            if (PlaylistItem* e = playlist_->GetCurrentItem())
                sound.SetMusicVolume(muted_ ? 0 : e->volume);
            break;
        }
        case kPlaylistButton:
            playlistShown_ = !playlistShown_;
            ShowPanel(playlistShown_, playlist_);
            break;
        case kPrevious:
        case kNext: {
            // Ends the pause so that a later Play starts the newly selected row instead of
            // resuming the old stream. Pause had set kStopped, so this command then moves the
            // selection without playing.
            paused_ = false;
            const int count = playlist_->GetCount();
            const int current = playlist_->GetCurrentIndex();
            if (current >= 0 && count > 0) {
                // Wraps at both ends: with five rows, previous from row 0 gives -1 and then 4, and
                // next from row 4 gives 5 and then 0.
                int n = id == kPrevious ? current - 1 : current + 1;
                if (n < 0)
                    n = count - 1;
                if (n >= count)
                    n = 0;
                playlist_->Select(n);
            }
            if (playState_ != kStopped && PlayIndex(playlist_->GetCurrentIndex()) == 0)
                playState_ = kStopped;
            break;
        }
        case kPlay:
            if (paused_) {
                sound.ToggleMusicPause();
                playState_ = kPlaying;
                paused_ = false;
            } else {
                // With no current row the index is negative, and play begins at row 0.
                const int index = std::max(playlist_->GetCurrentIndex(), 0);
                playlist_->Select(index);
                if (PlayIndex(index) == 0)
                    playState_ = kStopped;
                paused_ = false;
            }
            break;
        case kPause:
            if (!paused_ && playState_ != kStopped) {
                sound.ToggleMusicPause();
                // kStopped keeps Advance from taking the paused stream, which no longer reports
                // AL_PLAYING, for an ended track. paused_ records that Play must resume it.
                playState_ = kStopped;
                paused_ = true;
            }
            break;
        case kStop:
            sound.StopMusic();
            // Without this the next update would see the silent stream as a finished track and
            // start another.
            playState_ = kStopped;
            paused_ = false;
            break;
        case kRandom:
            SetRandom(!random_);
            break;
        case kAddOpen:
            browserShown_ = !browserShown_;
            ShowPanel(browserShown_, browser_);
            if (browserShown_)
                RefreshFolderList();
            break;
        case kRemove:
            for (int i = playlist_->FirstSelected(); i != -1; i = playlist_->NextSelected())
                playlist_->RemoveAt(i);
            playlist_->ClearCurrent();
            break;
        case kAddSelected: {
            // Collected first: adding never disturbs the browser's own selection walk.
            std::vector<PlaylistItem> picked;
            for (int i = browser_->FirstSelected(); i != -1; i = browser_->NextSelected()) {
                PlaylistItem e;
                // Drive and folder rows may be selected too; they are passed over.
                if (browser_->GetItem(&e, i) == 0 && e.kind == PlaylistKind::kTrack)
                    picked.push_back(e);
            }
            for (PlaylistItem& e : picked)
                playlist_->AddItem(e);
            playlist_->ScrollToEnd();
            // Makes a later Open keep these rows. With loaded_ false it would run
            // ApplySettingsFile, which clears the playlist for both defaults and a readable file.
            loaded_ = true;
            break;
        }
        case kClose:
            // playlistShown_ stays as it is, so the playlist panel returns with the next Open,
            // while the browser's flag is cleared below.
            Close();
            ShowPanel(false, browser_);
            browserShown_ = false;
            break;
        case kPlaylistRow:
            PlayIndex(static_cast<int>(row));
            break;
        case kBrowserRow: {
            loaded_ = true;
            PlaylistItem e;
            if (browser_->GetItem(&e, static_cast<int>(row)) == 0) {
                if (e.kind == PlaylistKind::kFolder) {
                    BrowseInto(e.name);
                } else if (e.kind == PlaylistKind::kDrive) {
                    // Drops the volume label from the drive's row: "C:\Music" becomes the folder
                    // "C:\".
                    musicFolder_ = e.name.substr(0, 3);
                    if (browserShown_)
                        RefreshFolderList();
                } else {
                    // A track row is added to the playlist without being played.
                    playlist_->AddItem(e);
                }
            }
            playlist_->ScrollToEnd();
            break;
        }
        default:
            // The browser's close and OK buttons share kBrowserClose, which has no case of its own
            // and ends here, as does an unknown id.
            ShowPanel(false, browser_);
            browserShown_ = false;
            break;
    }
}

// Moves during a drag and the message at its end are treated alike. The value is stored in the
// current row, so it belongs to that track and is saved with it; without a current row nothing
// happens.
void TRjukebox::Slider(int, int id) {
    if (id != kVolumeSliderId)
        return;
    PlaylistItem* e = playlist_->GetCurrentItem();
    if (!e)
        return;
    e->volume = volume_->GetValue();
    if (!muted_)
        TheJukeboxSound().SetMusicVolume(e->volume);
    playState_ = kPlaying;
}

// ---- operations ----------------------------------------------------------------------------

void TRjukebox::SetMute(bool on) {
    muted_ = on;
    muteButton_->SetBaseImage(on ? kMutedBitmap : kUnmutedBitmap);
}

void TRjukebox::SetRandom(bool on) {
    random_ = on;
    randomButton_->SetShow(on);
}

// Writes both the remembered position and the frame's. The panels keep their old places until
// LayoutPanels runs.
void TRjukebox::SetPosition(int nx, int ny) {
    posX_ = nx;
    posY_ = ny;
    player_->x = nx;
    player_->y = ny;
}

// Changes the stored volumes and the thumb, but sends no new level to the track now playing.
void TRjukebox::SetAllVolumes(int percent) {
    playlist_->SetAllVolumes(percent);
    volume_->SetValue(percent);
}

// regionTracks_ holds row numbers, which mean nothing once the list is emptied. That is why the
// functions here that clear the playlist clear regionTracks_ along with it.
bool TRjukebox::IsRegionTrack(int index) const {
    return std::find(regionTracks_.begin(), regionTracks_.end(), index) != regionTracks_.end();
}

// A row whose path equals the last started file is not started again, and the answer is 0, the
// same as for a refusal.
int TRjukebox::PlayTrack(int index) {
    PlaylistItem e;
    if (playlist_->GetItem(&e, index) == 0 && e.path == currentFile_)
        return 0;
    playlist_->Select(index);
    return PlayIndex(index);
}

int TRjukebox::AddRegionTrack(const char* name) {
    if (name == nullptr)
        return -1;
    // The name comes from the map's data: it may name a file below the music folder, not one
    // outside it.
    const std::string n(name);
    // Refuses a leading "..", a ".." after either kind of slash, and a colon, which a drive letter
    // would need. "town/../x.mp3" is refused, while "a..b.mp3" passes.
    if (n == ".." || n.rfind("..\\", 0) == 0 || n.rfind("../", 0) == 0 ||
        n.find("\\..") != std::string::npos || n.find("/..") != std::string::npos ||
        n.find(':') != std::string::npos)
        return -1;
    // Taken before the file is added, when the count equals the row it will get: with three rows
    // present the new one is row 3.
    const int index = playlist_->GetCount();
    if (!playlist_->AddRegionFile(MusicPath(name), MusicVolumeOption()))
        return -1;  // nothing added: an index recorded now would name a later entry
    regionTracks_.push_back(index);
    return index;
}

// Removes the rows the regions added; the player's other rows stay.
void TRjukebox::ClearPlaylist() {
    playlist_->RemoveRegionItems();
    regionTracks_.clear();
}

// Hides the frames without touching the stream, playState_ or the two panel flags, so the music
// plays on and Open can bring the same panels back.
void TRjukebox::Close() {
    playerShown_ = false;
    ShowPanel(false, playlist_);
    ShowPanel(false, browser_);
    ShowFrame(player_, false);
}

void TRjukebox::Toggle() {
    // Switches the player frame alone; the panels and playerShown_ are unchanged.
    if (player_->visible)
        ShowFrame(player_, false);
    else
        ShowFrame(player_, true);
}

// The list and its scroll bar have visible flags of their own, which must change together with the
// panel. The shown flags are left to the caller.
void TRjukebox::ShowPanel(bool show, ListBox* list) {
    InterWindow* panel = list == playlist_ ? playlistPanel_ : browserPanel_;
    ShowFrame(panel, show);
    list->visible = show ? 1 : 0;
    if (list->Scroll())
        list->Scroll()->visible = show ? 1 : 0;
    // A newly shown panel may reach over the screen's edge.
    ClampToScreen();
}

void TRjukebox::ShowPanelsByFlags() {
    ShowPanel(playlistShown_, playlist_);
    ShowPanel(browserShown_, browser_);
    if (browserShown_)
        RefreshFolderList();
}

// Stacks the playlist below the player if both heights fit above the reserved strip, with the
// browser to the player's right; otherwise the three stand in a row. With the player at x 100 and
// both frames 250 wide, the row puts the playlist at 350 and the browser at 600.
void TRjukebox::LayoutPanels() {
    const int screenH = UiShell().ScreenHeight();
    if (playlistPanel_->height + height > screenH - kScreenBottomReserve) {
        playlistPanel_->x = player_->x + width;
        playlistPanel_->y = player_->y;
        browserPanel_->x = playlistPanel_->x + playlistPanel_->width;
        browserPanel_->y = player_->y;
    } else {
        playlistPanel_->x = player_->x;
        playlistPanel_->y = player_->y + height;
        browserPanel_->x = player_->x + width;
        browserPanel_->y = player_->y;
    }
}

void TRjukebox::ClampToScreen() {
    // The panels follow the player first, so the edges measured are where they will be drawn.
    LayoutPanels();
    // Builds one rectangle around the player and the visible panels, then moves the player by as
    // much as it sticks out: a right edge at 1100 on a 1024-wide screen moves it 76 to the left.
    int left = player_->x, top = player_->y;
    int right = player_->x + width, bottom = player_->y + height;
    for (InterWindow* w : {playlistPanel_, browserPanel_}) {
        if (!w->visible)
            continue;
        left = std::min(left, w->x);
        top = std::min(top, w->y);
        right = std::max(right, w->x + w->width);
        bottom = std::max(bottom, w->y + w->height);
    }
    const int screenW = UiShell().ScreenWidth();
    const int screenH = UiShell().ScreenHeight() - kScreenBottomReserve;
    if (left < 0)
        player_->x = 0;
    else if (right > screenW)
        player_->x -= right - screenW;
    if (top < 0)
        player_->y = 0;
    else if (bottom > screenH)
        player_->y -= bottom - screenH;
    // The player may have moved, so the panels are placed again from its final position.
    LayoutPanels();
}

void TRjukebox::RefreshFolderList() {
    std::u16string pattern = musicFolder_ + u"*.*";
    if (pattern.size() > static_cast<size_t>(kPathUnits - 1))
        pattern.resize(kPathUnits - 1);
    const std::string patternCp = Cp(pattern);
    folderLabel_->SetText(patternCp.c_str());
    browser_->Clear();
    // Drives are listed even if the folder cannot be found, so there is still a way to another
    // place.
    for (const std::u16string& drive : DriveTable()) {
        PlaylistItem d;
        d.kind = PlaylistKind::kDrive;
        d.name = drive;
        browser_->AddItem(d);
    }
    if (fs::IsDirectory(Cp(musicFolder_))) {
        for (const char16_t* dots : {u".", u".."}) {
            PlaylistItem f;
            f.kind = PlaylistKind::kFolder;
            f.name = dots;
            browser_->AddItem(f);
        }
        for (const fs::DirEntry& e : fs::List(patternCp)) {
            const std::u16string name = text::Utf8ToUtf16(e.name);
            if (name == u"bg1.mp3")
                continue;
            if (EndsWithMp3(name)) {
                // A path that does not fit the browser's buffer is left out, never cut short
                // into the name of some other file.
                const std::u16string path = musicFolder_ + name;
                if (path.size() <= static_cast<size_t>(kBrowsePathUnits - 1))
                    browser_->AddFile(path, MusicVolumeOption());
            } else if (e.isDirectory) {
                PlaylistItem f;
                f.kind = PlaylistKind::kFolder;
                f.name = name.substr(0, kNameUnits - 1);
                browser_->AddItem(f);
            }
        }
    }
    browser_->Sort();
    browser_->ScrollToTop();
}

void TRjukebox::BrowseInto(const std::u16string& name) {
    // On failure the folder is unchanged and the same list is filled again.
    if (!BrowseFolder(musicFolder_, name))
        LogLine("music: folder too long, not entered");
    if (browserShown_)
        RefreshFolderList();
}

// ---- the settings file ---------------------------------------------------------------------

void TRjukebox::SetDefaults() {
    // Used when the settings file is absent or too short to hold a version. Both panel flags are
    // turned on, while the frame's position and the volume thumb stay as they are.
    playlist_->Clear();
    regionTracks_.clear();
    playlistShown_ = true;
    browserShown_ = true;
    SetMute(false);
    SetRandom(false);
    paused_ = false;
    musicFolder_ = DefaultFolder();
}

// Loads the settings file into the player. With reload false the panels are then shown by their
// flags; with reload true a file that was read ends with the frames hidden and the music audible.
void TRjukebox::ApplySettingsFile(bool reload) {
    JukeboxSound& sound = TheJukeboxSound();
    std::vector<uint8_t> bytes;
    const bool opened = fs::ReadWholeFile(kSettingsFile, bytes);
    sound.StopMusic();
    // Set for a file that could be opened, even if its content is then ignored. With no file
    // loaded_ stays false, and the next Open comes here again.
    if (opened)
        loaded_ = true;
    PlayerSettings s;
    const SettingsRead read =
        opened ? ReadPlayerSettings(bytes.data(), bytes.size(), s) : SettingsRead::kNoVersion;
    // The music has already been stopped, but the playlist, flags and position keep their values.
    if (read == SettingsRead::kIgnored)
        return;
    if (read == SettingsRead::kNoVersion) {
        SetDefaults();
        ShowPanelsByFlags();
        ClampToScreen();
        return;
    }
    // The file's position is any 32-bit value: it is kept far enough inside the int range that
    // the panels' edges beside it (and the moves that bring it onto the screen) cannot overflow.
    const auto onBoard = [](int32_t v) {
        // A stored x of 2147483647 becomes 1048576, and ClampToScreen brings it onto the screen
        // from there.
        return std::clamp(v, -kFilePositionLimit, kFilePositionLimit);
    };
    SetPosition(onBoard(s.x), onBoard(s.y));
    playlistShown_ = s.playlistShown != 0;
    if (!reload || (s.muted != 0) != muted_)
        SetMute(s.muted != 0);
    if ((s.random != 0) != random_)
        SetRandom(s.random != 0);
    paused_ = s.paused != 0;
    browserShown_ = s.browserShown != 0;
    musicFolder_ = s.folder.empty() ? DefaultFolder() : s.folder;
    // Names are appended to the folder directly, so "C:\music" has to become "C:\music\". back()
    // is valid because an empty folder was replaced by the default above.
    if (musicFolder_.back() != u'\\' && musicFolder_.size() < static_cast<size_t>(kPathUnits - 1))
        musicFolder_ += u'\\';
    playlist_->Clear();
    regionTracks_.clear();
    for (const SettingsTrack& t : s.tracks)
        playlist_->AddFile(t.path, t.volume);
    if (!s.tracks.empty()) {
        playlist_->Select(s.current);
        // Comes after the rows are added and paused_ is read. It starts the track even if the file
        // says paused.
        PlayIndex(s.current);
        if (reload) {
            Close();
            return;
        }
        // The player comes back silent until a volume control raises the music again.
        sound.SetMusicVolume(0);
    } else if (!reload) {
        sound.StopMusic();
    }
    if (reload) {
        Close();
        return;
    }
    ShowPanelsByFlags();
    ClampToScreen();
}

void TRjukebox::Open() {
    // The player frame is shown first, so it appears even when the settings file is ignored.
    ShowFrame(player_, true);
    playerShown_ = true;
    if (loaded_) {
        ShowPanelsByFlags();
        return;
    }
    ApplySettingsFile(false);
}

void TRjukebox::ReloadPlayerMusic() {
    playlist_->Clear();
    regionTracks_.clear();
    playerShown_ = true;
    // Reads the file again even if loaded_ is set, unlike Open.
    ApplySettingsFile(true);
}

void TRjukebox::SaveSettings() {
    PlayerSettings s;
    s.x = posX_;
    s.y = posY_;
    s.current = playlist_->GetCurrentIndex();
    s.playlistShown = playlistShown_;
    s.muted = muted_;
    s.random = random_;
    s.paused = paused_;
    s.browserShown = browserShown_;
    s.folder = musicFolder_;
    for (const PlaylistItem& e : playlist_->Items())
        if (e.kind == PlaylistKind::kTrack)
            s.tracks.push_back({e.volume, e.path});
    const std::vector<uint8_t> bytes = WritePlayerSettings(s);
    SaveUserFile(kSettingsFile, bytes.data(), bytes.size());
}

// Replaces the playlist with the map's own tracks and starts the first. loaded_ is not changed, so
// if the settings file was not loaded before, a later Open still reads it and replaces these rows.
void TRjukebox::SetMapMusic(int map) {
    playlist_->Clear();
    regionTracks_.clear();
    if (map == kMusicMap) {
        playlist_->AddFile(MusicPath("Namrim.mp3"), MusicVolumeOption());
    } else {
        // These two alternate: after row 1 Advance finds no row 2 and returns to row 0. The single
        // track above repeats in the same way.
        playlist_->AddFile(MusicPath("bgm01.mp3"), MusicVolumeOption());
        playlist_->AddFile(MusicPath("bgm02.mp3"), MusicVolumeOption());
    }
    playerShown_ = false;
    playlistShown_ = false;
    SetMute(false);
    SetRandom(false);
    paused_ = false;
    browserShown_ = false;
    ShowPanel(false, playlist_);
    ShowPanel(false, browser_);
    playlist_->Select(0);
    // The result is not used, so a refused track stays in kWaiting and Advance goes on to the next
    // row after the retry time.
    PlayIndex(0);
}
