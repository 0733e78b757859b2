/*
 * These tests check the sound manager and the samples that register with it, using generated tone
 * files, a fake clock and a null audio driver. Creating a CSoundSample is the whole request: its
 * constructor registers it with the manager, which frees finished samples, picks a slot and
 * decides whether it plays. The manager therefore owns the samples, and a pointer kept by a test
 * may go stale at the next registration. Music runs separately through one stream with its own
 * file name, event flag and pause mark. Volume changes reach playing sounds only through
 * ApplyVolumes.
 */
#include "app/SoundMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "fakes/SoundFixture.h"
#include "framework/Log.h"
#include "framework/OBJECT.h"
#include "framework/ObjectMessage.h"
#include "platform/audio/Oal.h"
#include "platform/base/DebugOutput.h"
#include "platform/gfx/d3dx/D3DXMath.h"

namespace oal = platform::audio;
using platform::gfx::D3DXMATRIX;

namespace {

// Direct3D matrices keep the translation in the fourth row, which is where the position of a
// listener or a sound source is placed here.
D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

// The provider hands out a pointer, so the matrix is a global that stays valid for as long as the
// provider is set.
D3DXMATRIX g_listener = Translation(0, 0, 0);
const D3DXMATRIX* ListenerAtOrigin() {
    return &g_listener;
}

// Mgr() goes through Get(), so the first use in a test also creates the manager.
class Sound : public ::testing::Test {
protected:
    fakes::SoundFixture env;
    SoundMgr& Mgr() { return *SoundMgr::Get(); }
};

}  // namespace

TEST_F(Sound, IsMadeOnlyThroughGetWithFullVolumesAndTheDriverOpen) {
    platform::base::ClearDebugOutput();
    // The refusal arrives as an exception from the constructor, and the check after this block
    // shows that the failed attempt leaves no instance behind. FAIL() returns from the test if
    // nothing is thrown.
    try {
        SoundMgr direct;
        FAIL() << "direct construction must be refused";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(),
                     "This Singleton class can be created by ONLY calling Get() function.");
    }
    EXPECT_EQ(SoundMgr::Instance(), nullptr);
    SoundMgr* mgr = SoundMgr::Get();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(SoundMgr::Get(), mgr);
    EXPECT_EQ(mgr->MusicVolume(), 1.0f);
    EXPECT_EQ(mgr->EffectVolume(), 1.0f);
    EXPECT_EQ(mgr->VoiceVolume(), 1.0f);
    EXPECT_TRUE(oal::OAL_is_null_driver(mgr->Driver()));
    EXPECT_EQ(mgr->GetMusicStatus(), oal::AL_INITIAL);
    const auto lines = platform::base::DebugOutputLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Creation :SoundMgr"), lines.end());
}

TEST_F(Sound, FileExtensionsAreCheckedCaseSensitivelyOnFilesThatExist) {
    fakes::WriteToneFile("a.wav", 10);
    fakes::WriteToneFile("b.WAV", 10);
    fakes::WriteToneFile("m.mp3", 10);
    fakes::WriteToneFile(".wav", 10);  // four characters: the extension is the whole name
    // A folder with a matching name exists on disk but must still be refused, because only files
    // count.
    std::filesystem::create_directories("dir.wav");
    struct Case {
        const char* path;
        const char* ext;
        bool expected;
    } cases[] = {
        {"a.wav", ".wav", true},    {".\\a.wav", ".wav", true}, {"b.WAV", ".wav", false},
        {"m.mp3", ".mp3", true},    {"a.wav", ".mp3", false},   {"gone.wav", ".wav", false},
        {"dir.wav", ".wav", false}, {"wav", ".wav", false},     {"", ".wav", false},
        {".wav", ".wav", true},
    };
    // The rows include names shorter than the extension ("wav" and the empty string), which must
    // give false and not compare from before the start of the text.
    for (const auto& c : cases)
        EXPECT_EQ(FileHasExtension(c.path, c.ext), c.expected) << c.path;
    EXPECT_FALSE(FileHasExtension(nullptr, ".wav"));
}

TEST_F(Sound, VolumesAreClampedAndMusicVolumeZeroClosesTheStreamButKeepsItsName) {
    struct Case {
        int percent, kind;
        float music, effect, voice;
    } cases[] = {
        {150, kSoundKindEffect, 1.0f, 1.0f, 1.0f},
        {-5, kSoundKindVoice, 1.0f, 1.0f, 0.0f},
        {40, kSoundKindEffect, 1.0f, 0.4f, 0.0f},
        {70, 5, 1.0f, 0.4f, 0.0f},  // no volume of its own; clamps and music rules still run
        {25, kSoundKindMusic, 0.25f, 0.4f, 0.0f},
    };
    // The rows run in order on one manager, so each expects what earlier rows left: the voice
    // volume set to 0 by -5 stays 0, and effect 0.4 survives the later rows.
    for (const auto& c : cases) {
        Mgr().SetVolume(c.percent, c.kind);
        EXPECT_FLOAT_EQ(Mgr().MusicVolume(), c.music) << c.percent << " " << c.kind;
        EXPECT_FLOAT_EQ(Mgr().EffectVolume(), c.effect) << c.percent << " " << c.kind;
        EXPECT_FLOAT_EQ(Mgr().VoiceVolume(), c.voice) << c.percent << " " << c.kind;
    }

    fakes::WriteToneFile("bg.mp3", 1000);
    ASSERT_TRUE(Mgr().PlayMusic("bg.mp3", true, 0));
    // Unlike StopMusic, volume 0 closes only the stream; the file name and the event flag stay as
    // they were.
    Mgr().SetVolume(0, kSoundKindMusic);
    EXPECT_EQ(Mgr().MusicStream(), nullptr);
    EXPECT_STREQ(Mgr().MusicFileName(), "bg.mp3");
    EXPECT_TRUE(Mgr().IsEventMusic());
    EXPECT_FALSE(Mgr().PlayMusic("bg.mp3", false, 0)) << "no music at volume 0";

    // Back above 0 with no stream: only the music player window is asked to resume.
    Mgr().SetVolume(40, kSoundKindMusic);
    EXPECT_EQ(PopObjectMessage(), nullptr) << "no player window, nothing asked";
    OBJECT player(0, false);
    SetMusicPlayerWindow(&player);
    // The volume was already 40, so the request depends on the volume being above 0 with no stream
    // open, not on the value having changed.
    Mgr().SetVolume(40, kSoundKindMusic);
    ObjectMessageEntry* e = PopObjectMessage();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, kMusicPlayerResumeKind);
    EXPECT_EQ(e->param, kMusicPlayerResumeParam);
    EXPECT_EQ(e->extra, 0);
    EXPECT_EQ(Mgr().MusicStream(), nullptr) << "the manager itself starts nothing";
}

TEST_F(Sound, MusicPlaysOnlyMp3FilesAndDoesNotRestartWhatIsPlaying) {
    fakes::WriteToneFile("datas/music/bg1.mp3", 1000);
    fakes::WriteToneFile("datas/music/UP.MP3", 1000);
    fakes::WriteToneFile("datas/music/tone.wav", 1000);
    const char* bg = "datas\\music\\bg1.mp3";
    // The file exists, so this refusal comes from the upper-case extension alone.
    EXPECT_FALSE(Mgr().PlayMusic("datas\\music\\UP.MP3", false, 0));
    EXPECT_FALSE(Mgr().PlayMusic("datas\\music\\tone.wav", false, 0));
    EXPECT_FALSE(Mgr().PlayMusic("datas\\music\\none.mp3", false, 0));
    EXPECT_EQ(Mgr().MusicStream(), nullptr);

    ASSERT_TRUE(Mgr().PlayMusic(bg, false, 0));
    oal::StreamRecord* first = Mgr().MusicStream();
    EXPECT_EQ(Mgr().GetMusicStatus(), oal::AL_PLAYING);
    // A refused call leaves the event flag alone too: it passes true, yet IsEventMusic stays false
    // below.
    EXPECT_FALSE(Mgr().PlayMusic(bg, true, 0)) << "already playing";
    EXPECT_EQ(Mgr().MusicStream(), first);
    EXPECT_FALSE(Mgr().IsEventMusic());

    // The new level reaches the open stream through ApplyVolumes, which the test calls itself.
    Mgr().SetVolume(30, kSoundKindMusic);
    Mgr().ApplyVolumes();
    EXPECT_FLOAT_EQ(oal::OAL_sample_level(first->sample), 0.3f);

    // The track lasts 1,000 ms, so 1,500 ms puts the clock past its end. The refusal of a repeated
    // name rests on the playing status, not on an open stream.
    env.clock.Advance(1500);  // the track has ended; the stream stays open
    EXPECT_EQ(Mgr().GetMusicStatus(), oal::AL_STOPPED);
    EXPECT_NE(Mgr().MusicStream(), nullptr);
    EXPECT_TRUE(Mgr().PlayMusic(bg, true, 0)) << "an ended track is opened again";
    EXPECT_TRUE(Mgr().IsEventMusic());
    EXPECT_EQ(Mgr().GetMusicStatus(), oal::AL_PLAYING);

    Mgr().ToggleMusicPause();
    EXPECT_TRUE(Mgr().PauseMark());
    EXPECT_EQ(Mgr().GetMusicStatus(), oal::AL_PLAYING) << "the mark does not touch the stream";
    // Stopping clears all music state together: stream, name, event flag and pause mark.
    Mgr().StopMusic();
    EXPECT_EQ(Mgr().MusicStream(), nullptr);
    EXPECT_STREQ(Mgr().MusicFileName(), "");
    EXPECT_FALSE(Mgr().IsEventMusic());
    EXPECT_FALSE(Mgr().PauseMark());
    EXPECT_EQ(Mgr().GetMusicStatus(), oal::AL_INITIAL);
}

TEST_F(Sound, FifteenEffectsPlayTheSixteenthWaitsInOverflowAndTheSeventeenthReplacesIt) {
    fakes::WriteToneFile("short.wav", 100);
    fakes::WriteToneFile("long.wav", 2000);
    platform::base::ClearDebugOutput();
    // The test keeps these pointers for comparison only and never deletes them, since registered
    // samples belong to the manager.
    CSoundSample* played[kSoundSlotCount];
    played[0] = new CSoundSample("short.wav", nullptr, kSoundKindEffect);
    // Slots fill from 0 upwards in the order of construction, so the short sound sits in slot 0
    // and is the only one to finish early.
    for (int i = 1; i < kSoundSlotCount; ++i)
        played[i] = new CSoundSample("long.wav", nullptr, kSoundKindEffect);
    for (int i = 0; i < kSoundSlotCount; ++i) {
        EXPECT_EQ(Mgr().Slot(i), played[i]);
        EXPECT_FALSE(played[i]->Done());
        EXPECT_EQ(oal::OAL_sample_status(played[i]->Sample()), oal::AL_PLAYING);
    }

    // With all slots playing, the extra sample is only held. It counts as done from the start,
    // which lets the next registration free it.
    auto* sixteenth = new CSoundSample("long.wav", nullptr, kSoundKindEffect);
    EXPECT_EQ(Mgr().OverflowSlot(), sixteenth);
    EXPECT_TRUE(sixteenth->Done());
    EXPECT_EQ(sixteenth->Sample(), nullptr) << "kept but never played";

    auto* seventeenth = new CSoundSample("long.wav", nullptr, kSoundKindEffect);
    EXPECT_EQ(Mgr().OverflowSlot(), seventeenth) << "the 16th was freed, the 17th took its place";
    EXPECT_TRUE(seventeenth->Done());
    for (int i = 0; i < kSoundSlotCount; ++i)
        EXPECT_EQ(Mgr().Slot(i), played[i]);

    // Once the short one has finished, the next request frees it and plays in its slot.
    env.clock.Advance(500);
    auto* next = new CSoundSample("long.wav", nullptr, kSoundKindEffect);
    EXPECT_EQ(Mgr().Slot(0), next);
    EXPECT_FALSE(next->Done());
    EXPECT_EQ(Mgr().OverflowSlot(), nullptr);
    for (int i = 1; i < kSoundSlotCount; ++i)
        EXPECT_EQ(Mgr().Slot(i), played[i]);
}

// Distance is the sum of the x and z offsets, without height: 45 and -30 give 75 even with y at
// 500. The factor falls in a straight line to 0 at 150, so 75 gives 0.5, and the level is the
// volume of the kind times that factor: 0.8 * 0.5 = 0.4 for an effect, 0.6 * 0.5 = 0.3 for a
// voice.
TEST_F(Sound, EffectsAreAttenuatedByTheirDistanceFromTheLocalPlayer) {
    fakes::WriteToneFile("hit.wav", 1000);
    Mgr().SetVolume(80, kSoundKindEffect);
    Mgr().SetVolume(60, kSoundKindVoice);
    struct Case {
        const char* name;
        bool listener;
        bool hasSource;
        float x, y, z;
        int kind;
        bool started;
        float factor;
        float level;
    } cases[] = {
        {"75 units", true, true, 45, 500, -30, kSoundKindEffect, true, 0.5f, 0.4f},
        {"75 units voice", true, true, -45, 0, 30, kSoundKindVoice, true, 0.5f, 0.3f},
        {"150 units", true, true, 100, 0, 50, kSoundKindEffect, false, 0.0f, 0.0f},
        {"beside", true, true, 0, 9, 0, kSoundKindEffect, true, 1.0f, 0.8f},
        {"no source", true, false, 0, 0, 0, kSoundKindEffect, true, 1.0f, 0.8f},
        {"no player yet", false, true, 140, 0, 0, kSoundKindEffect, true, 1.0f, 0.8f},
    };
    // Without a source or a listener there is no distance to measure, so the factor is 1; the last
    // row starts at full level although its source is 140 units out.
    for (const auto& c : cases) {
        SetListenerMatrixProvider(c.listener ? &ListenerAtOrigin : nullptr);
        const D3DXMATRIX source = Translation(c.x, c.y, c.z);
        auto* s = new CSoundSample("hit.wav", c.hasSource ? &source : nullptr, c.kind);
        EXPECT_EQ(!s->Done(), c.started) << c.name;
        EXPECT_FLOAT_EQ(s->DistanceFactor(), c.factor) << c.name;
        if (c.started) {
            EXPECT_FLOAT_EQ(oal::OAL_sample_level(s->Sample()), c.level) << c.name;
        }
    }
    EXPECT_FLOAT_EQ(SoundDistanceFactor(75.0f), 0.5f);
    EXPECT_FLOAT_EQ(SoundDistanceFactor(150.0f), 0.0f);
    // The straight line would go below zero past 150, so this pins the clamp.
    EXPECT_FLOAT_EQ(SoundDistanceFactor(151.0f), 0.0f);

    // ApplyVolumes hands new volumes to the samples still playing, scaled by their factor.
    SetListenerMatrixProvider(&ListenerAtOrigin);
    const D3DXMATRIX half = Translation(45, 0, 30);
    // The factor 0.5 stays with the sample: it starts at 0.8 * 0.5 = 0.4 and drops to 0.4 * 0.5 =
    // 0.2 once the new volume is applied.
    auto* s = new CSoundSample("hit.wav", &half, kSoundKindEffect);
    Mgr().SetVolume(40, kSoundKindEffect);
    EXPECT_FLOAT_EQ(oal::OAL_sample_level(s->Sample()), 0.4f) << "SetVolume alone changes nothing";
    Mgr().ApplyVolumes();
    EXPECT_FLOAT_EQ(oal::OAL_sample_level(s->Sample()), 0.2f);
}

TEST_F(Sound, RefusedEffectsAreRegisteredButNotStartedAndFreedAtTheNextRegistration) {
    fakes::WriteToneFile("hit.wav", 1000);
    fakes::WriteToneFile("hit.mp3", 1000);
    // The name passes the extension check, so this file gets as far as being sampled and fails
    // there, on its content.
    std::FILE* f = std::fopen("junk.wav", "wb");
    std::fputs("not a wave file", f);
    std::fclose(f);

    // At volume 0 the sample never gets a handle, yet it still takes slot 0, and being done it
    // makes room for the next one.
    Mgr().SetVolume(0, kSoundKindEffect);
    auto* silent = new CSoundSample("hit.wav", nullptr, kSoundKindEffect);
    EXPECT_TRUE(silent->Done());
    EXPECT_EQ(silent->Sample(), nullptr);
    EXPECT_EQ(Mgr().Slot(0), silent);
    Mgr().SetVolume(100, kSoundKindEffect);

    auto* wrongName = new CSoundSample("hit.mp3", nullptr, kSoundKindEffect);
    EXPECT_EQ(Mgr().Slot(0), wrongName) << "the silent one was freed";
    EXPECT_TRUE(wrongName->Done());

    auto* junk = new CSoundSample("junk.wav", nullptr, kSoundKindEffect);
    EXPECT_TRUE(junk->Done());
    EXPECT_NE(junk->Sample(), nullptr) << "handle and image stay until the record is freed";
    const auto lines = env.log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "SOUND ERROR!!! - Sound Sampling Error : junk.wav");

    // Another kind plays at the library's own level.
    auto* other = new CSoundSample("hit.wav", nullptr, 7);
    EXPECT_FALSE(other->Done());
    // The failed record gave up slot 0 as well, so a sample that could not be played does not use
    // up a slot for good.
    EXPECT_EQ(Mgr().Slot(0), other);
}
