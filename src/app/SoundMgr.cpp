/*
 * Plays one music stream and a fixed number of short samples through the OAL calls, behind a
 * single manager that Get creates on demand. A CSoundSample hands itself to the manager in its
 * constructor; the manager then owns it and deletes it in ReapSamples, which AddSample runs first
 * to make room. The manager keeps volumes as fractions from 0 to 1: SetVolume stores them, and
 * ApplyVolumes passes them on to what is already playing. The listener provider and the music
 * player window are optional globals.
 */
#include "app/SoundMgr.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/ObjectMessage.h"
#include "platform/audio/Oal.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/d3dx/D3DXMath.h"

namespace oal = platform::audio;

namespace {

SoundMgr* g_instance = nullptr;
bool g_creationPermitted = false;
bool g_exitHandlerRegistered = false;
ListenerMatrixProvider g_listener = nullptr;
OBJECT* g_musicPlayerWindow = nullptr;

constexpr uint32_t kMixFrequency = 44100;
constexpr int kMixBits = 16;
constexpr int kMixChannels = 2;
constexpr int kExtensionLength = 4;

void AtExitDestroy() {
    SoundMgr::Destroy();
}

float Clamp01(float v) {
    if (v < 0.0f)
        return 0.0f;
    if (v > 1.0f)
        return 1.0f;
    return v;
}

void FreeSample(CSoundSample*& sample) {
    if (sample == nullptr)
        return;
    sample->Release();
    delete sample;
    sample = nullptr;
}

}  // namespace

// The permission flag is raised just for this construction and lowered by the constructor, which
// throws if it finds it down. After Destroy, a further call builds a new manager, but the exit
// handler is registered only once. Callers must expect null when construction throws.
SoundMgr* SoundMgr::Get() {
    if (g_instance == nullptr) {
        g_creationPermitted = true;
        try {
            g_instance = new SoundMgr();
        } catch (const std::exception&) {
            g_creationPermitted = false;
            g_instance = nullptr;
            return nullptr;
        }
        if (!g_exitHandlerRegistered) {
            g_exitHandlerRegistered = true;
            std::atexit(&AtExitDestroy);
        }
        DebugOutputPrintf("Creation :%s", "SoundMgr");
    }
    return g_instance;
}

SoundMgr* SoundMgr::Instance() {
    return g_instance;
}

void SoundMgr::Destroy() {
    SoundMgr* instance = g_instance;
    if (instance == nullptr)
        return;
    delete instance;
    g_instance = nullptr;
}

SoundMgr::SoundMgr() {
    if (!g_creationPermitted)
        throw std::logic_error(
            "This Singleton class can be created by ONLY calling Get() function.");
    g_creationPermitted = false;
    oal::OAL_startup(1);
    // A failed open leaves a null driver; every later call then fails quietly.
    driver_ = oal::OAL_open_digital_driver(kMixFrequency, kMixBits, kMixChannels, 0);
}

// Samples and the stream go before the driver they were opened on, and the library shuts down
// last.
SoundMgr::~SoundMgr() {
    for (auto& slot : slots_)
        FreeSample(slot);
    FreeSample(overflow_);
    CloseMusicStream();
    if (driver_ != nullptr)
        oal::OAL_close_digital_driver(driver_);
    driver_ = nullptr;
    oal::OAL_shutdown();
}

// Returns true only when a new stream was started. Asking for the track that is already playing
// returns false and leaves it running, while the same track in any other state is closed and
// opened again. The name is stored only after a successful open.
bool SoundMgr::PlayMusic(const char* path, bool eventMusic, int loopCount) {
    if (path == nullptr)
        return false;
    if (musicVolume_ == 0.0f)
        return false;
    if (!FileHasExtension(path, ".mp3"))
        return false;
    if (stream_ != nullptr) {
        if (std::strncmp(path, musicFileName_, kMusicFileNameSize) == 0 &&
            oal::OAL_stream_status(stream_) == oal::AL_PLAYING)
            return false;
        CloseMusicStream();
    }
    stream_ = oal::OAL_open_stream(driver_, path, 0);
    if (stream_ == nullptr)
        return false;
    oal::OAL_set_stream_loop_count(stream_, loopCount);
    oal::OAL_start_stream(stream_);
    eventMusic_ = eventMusic;
    std::snprintf(musicFileName_, sizeof musicFileName_, "%s", path);
    return true;
}

void SoundMgr::StopMusic() {
    CloseMusicStream();
    std::memset(musicFileName_, 0, sizeof musicFileName_);
    eventMusic_ = false;
    pauseMark_ = false;
}

// Keeps musicFileName_, unlike StopMusic, so RestartMusic can open the same track again.
void SoundMgr::CloseMusicStream() {
    if (stream_ == nullptr)
        return;
    oal::OAL_close_stream(stream_);
    stream_ = nullptr;
}

int SoundMgr::RestartMusic() {
    const int length = static_cast<int>(strnlen(musicFileName_, kMusicFileNameSize));
    if (length > 0) {
        CloseMusicStream();
        stream_ = oal::OAL_open_stream(driver_, musicFileName_, 0);
        oal::OAL_start_stream(stream_);
    }
    return length;
}

// Takes a percentage: 35 is stored as 0.35, 150 is clamped to 1 and -5 to 0. Whatever kind is
// being set, a music volume of 0 closes the stream; otherwise, if no stream is open, the music
// player window is asked to resume. Samples already playing keep their level until ApplyVolumes
// runs.
void SoundMgr::SetVolume(int percent, int kind) {
    const float value = static_cast<float>(percent) / 100.0f;
    if (kind == kSoundKindMusic)
        musicVolume_ = value;
    if (kind == kSoundKindEffect)
        effectVolume_ = value;
    if (kind == kSoundKindVoice)
        voiceVolume_ = value;
    musicVolume_ = Clamp01(musicVolume_);
    effectVolume_ = Clamp01(effectVolume_);
    voiceVolume_ = Clamp01(voiceVolume_);
    if (musicVolume_ == 0.0f) {
        CloseMusicStream();
        return;
    }
    if (stream_ == nullptr && g_musicPlayerWindow != nullptr)
        SendObjectMessage(g_musicPlayerWindow, kMusicPlayerResumeKind, kMusicPlayerResumeParam, 0);
}

void SoundMgr::ApplyVolumes() {
    if (stream_ != nullptr && oal::OAL_stream_status(stream_) == oal::AL_PLAYING)
        oal::OAL_set_sample_volume_levels(stream_->sample, musicVolume_, musicVolume_);
    for (CSoundSample* s : slots_) {
        if (s == nullptr || s->done_)
            continue;
        if (s->kind_ == kSoundKindEffect)
            oal::OAL_set_sample_volume_levels(s->sample_, s->distanceFactor_ * effectVolume_,
                                              effectVolume_);
        else if (s->kind_ == kSoundKindVoice)
            oal::OAL_set_sample_volume_levels(s->sample_, s->distanceFactor_ * voiceVolume_,
                                              voiceVolume_);
    }
}

int32_t SoundMgr::GetMusicStatus() {
    return stream_ != nullptr ? oal::OAL_stream_status(stream_) : oal::AL_INITIAL;
}

void SoundMgr::ToggleMusicPause() {
    if (stream_ != nullptr)
        pauseMark_ = !pauseMark_;
}

// Takes ownership in both cases. False means that no slot was free even after reaping; the sample
// is then parked in overflow_, where the next ReapSamples deletes it, so the caller must not.
bool SoundMgr::AddSample(CSoundSample* sample) {
    ReapSamples();
    for (auto& slot : slots_) {
        if (slot == nullptr) {
            slot = sample;
            return true;
        }
    }
    FreeSample(overflow_);
    overflow_ = sample;
    return false;
}

void SoundMgr::ReapSamples() {
    for (auto& slot : slots_) {
        if (slot == nullptr)
            continue;
        if (slot->done_ || oal::OAL_sample_status(slot->sample_) == oal::AL_STOPPED)
            FreeSample(slot);
    }
    FreeSample(overflow_);
}

// Create samples with new and do not delete them, because the manager does so later. Every early
// return leaves a silent object that is already registered. A sample created while its kind is
// muted loads nothing, so raising the volume later does not start it.
CSoundSample::CSoundSample(const char* path, const platform::gfx::D3DXMATRIX* sourceWorld, int kind)
    : kind_(kind) {
    SoundMgr* mgr = SoundMgr::Get();
    if (mgr == nullptr)
        return;
    if (!mgr->AddSample(this)) {
        SoundTrace(kSoundTraceNoSlot, path);
        return;
    }
    if ((kind == kSoundKindEffect && mgr->EffectVolume() == 0.0f) ||
        (kind == kSoundKindVoice && mgr->VoiceVolume() == 0.0f))
        return;

    distanceFactor_ = 1.0f;
    const platform::gfx::D3DXMATRIX* listener = g_listener ? g_listener() : nullptr;
    if (sourceWorld != nullptr && listener != nullptr) {
        const float dx = std::fabs(sourceWorld->_41 - listener->_41);
        const float dz = std::fabs(sourceWorld->_43 - listener->_43);
        distanceFactor_ = SoundDistanceFactor(dx + dz);
    }
    if (distanceFactor_ == 0.0f)
        return;

    if (!FileHasExtension(path, ".wav")) {
        SoundTrace(kSoundTraceNotWave, path);
        return;
    }
    sample_ = oal::OAL_allocate_sample_handle(mgr->Driver());
    image_ = oal::OAL_file_read(path, nullptr);
    // On rejection the handle and image stay in the members, and Release frees them with the
    // object.
    if (oal::OAL_set_sample_file(sample_, image_, 0) == 0) {
        SoundTrace(kSoundTraceRejectedImage, path);
        LogLine("SOUND ERROR!!! - Sound Sampling Error : %s", path);
        return;
    }
    if (kind == kSoundKindEffect)
        oal::OAL_set_sample_volume_levels(sample_, distanceFactor_ * mgr->EffectVolume(),
                                          mgr->EffectVolume());
    else if (kind == kSoundKindVoice)
        oal::OAL_set_sample_volume_levels(sample_, distanceFactor_ * mgr->VoiceVolume(),
                                          mgr->VoiceVolume());
    oal::OAL_start_sample(sample_);
    // From now on ApplyVolumes adjusts this sample, and ReapSamples keeps it until its status is
    // AL_STOPPED.
    done_ = false;
}

CSoundSample::~CSoundSample() {
    Release();
}

// Can run twice: FreeSample calls it and then the destructor does, and the nulled pointers keep
// the second call from freeing anything again.
void CSoundSample::Release() {
    if (image_ != nullptr)
        oal::OAL_mem_free_lock(image_);
    if (sample_ != nullptr)
        oal::OAL_release_sample_handle(sample_);
    image_ = nullptr;
    sample_ = nullptr;
    done_ = true;
    kind_ = kSoundKindEffect;
}

// Also requires that the file can be opened, so a missing file fails whatever its name. The last
// four characters, dot included, are compared with case: "song.mp3" matches ".mp3", "song.MP3"
// does not.
bool FileHasExtension(const char* path, const char* extension) {
    if (path == nullptr || extension == nullptr)
        return false;
    const size_t length = std::strlen(path);
    if (length < static_cast<size_t>(kExtensionLength))
        return false;
    if (!platform::fs::CanOpenExclusive(path))
        return false;
    return std::strncmp(path + length - kExtensionLength, extension, kExtensionLength) == 0;
}

void SoundTrace(int number, const char* path) {
    TracePrint(0, number, {path});
}

// Falls off in a straight line: a quarter of the audible distance gives 0.75, and the full
// distance gives 0. A negative distance counts as full volume.
float SoundDistanceFactor(float distance) {
    if (distance > kSoundAudibleDistance)
        return 0.0f;
    if (distance >= 0.0f && distance <= kSoundAudibleDistance)
        return 1.0f - distance / kSoundAudibleDistance;
    return 1.0f;
}

ListenerMatrixProvider GetListenerMatrixProvider() {
    return g_listener;
}

void SetListenerMatrixProvider(ListenerMatrixProvider provider) {
    g_listener = provider;
}

OBJECT* MusicPlayerWindow() {
    return g_musicPlayerWindow;
}

// The window is not owned. Reset this to null before the window is deleted, because SetVolume
// sends messages to it.
void SetMusicPlayerWindow(OBJECT* window) {
    g_musicPlayerWindow = window;
}
