#pragma once
// The one sound manager: the sound library's driver, one music stream at a time (".mp3"), up to
// 15 effect samples at once (".wav") with one overflow slot whose sample is kept but never
// played, three volumes (music, effects, voices) and the distance attenuation of effects by
// their distance from the local player. Main thread only.
#include <cstdint>

class OBJECT;

namespace platform::audio {
struct DigitalDriver;
struct SampleObject;
struct StreamRecord;
}  // namespace platform::audio
namespace platform::gfx {
struct D3DXMATRIX;
}

// The volume kinds of SetVolume and of CSoundSample.
constexpr int kSoundKindMusic = 0;
constexpr int kSoundKindEffect = 2;
constexpr int kSoundKindVoice = 3;

constexpr int kSoundSlotCount = 15;
constexpr int kMusicFileNameSize = 256;
// Effects farther than this (|dx| + |dz|) from the local player are not heard.
constexpr float kSoundAudibleDistance = 150.0f;
// The music player window's resume command (message 1012 with parameter 4).
constexpr int kMusicPlayerResumeKind = 1012;
constexpr int kMusicPlayerResumeParam = 4;
// The trace numbers of refused samples (channel 0).
constexpr int kSoundTraceNoSlot = 1;
constexpr int kSoundTraceRejectedImage = 2;
constexpr int kSoundTraceNotWave = 3;

class CSoundSample;

class SoundMgr {
public:
    // Creates the instance on first use; null only when its construction failed.
    static SoundMgr* Get();
    // The instance without creating it (null before the first Get).
    static SoundMgr* Instance();
    // What the exit handler does: frees every sample, the stream and the driver.
    static void Destroy();

    // Refuses to run unless called from Get (std::logic_error).
    SoundMgr();
    ~SoundMgr();
    SoundMgr(const SoundMgr&) = delete;
    SoundMgr& operator=(const SoundMgr&) = delete;

    bool PlayMusic(const char* path, bool eventMusic, int loopCount);
    void StopMusic();
    void CloseMusicStream();
    int RestartMusic();
    void SetVolume(int percent, int kind);
    void ApplyVolumes();
    int32_t GetMusicStatus();
    void ToggleMusicPause();
    bool AddSample(CSoundSample* sample);
    void ReapSamples();

    float MusicVolume() const { return musicVolume_; }
    float EffectVolume() const { return effectVolume_; }
    float VoiceVolume() const { return voiceVolume_; }
    bool IsEventMusic() const { return eventMusic_; }
    bool PauseMark() const { return pauseMark_; }
    platform::audio::StreamRecord* MusicStream() const { return stream_; }
    const char* MusicFileName() const { return musicFileName_; }
    platform::audio::DigitalDriver* Driver() const { return driver_; }
    CSoundSample* Slot(int index) const { return slots_[index]; }
    CSoundSample* OverflowSlot() const { return overflow_; }

private:
    platform::audio::StreamRecord* stream_ = nullptr;
    float musicVolume_ = 1.0f;
    float effectVolume_ = 1.0f;
    float voiceVolume_ = 1.0f;
    bool eventMusic_ = false;
    bool pauseMark_ = false;
    CSoundSample* slots_[kSoundSlotCount] = {};
    CSoundSample* overflow_ = nullptr;
    platform::audio::DigitalDriver* driver_ = nullptr;
    char musicFileName_[kMusicFileNameSize] = {};
};

// One effect being played. Made with new by the caller and owned by the manager from its
// construction on: the caller never deletes it.
class CSoundSample {
public:
    // Registers itself and starts playing. sourceWorld: the 4x4 world matrix of the sound's
    // source (null: heard at full level).
    CSoundSample(const char* path, const platform::gfx::D3DXMATRIX* sourceWorld, int kind);
    ~CSoundSample();
    CSoundSample(const CSoundSample&) = delete;
    CSoundSample& operator=(const CSoundSample&) = delete;

    void Release();

    platform::audio::SampleObject* Sample() const { return sample_; }
    void* FileImage() const { return image_; }
    int Kind() const { return kind_; }
    bool Done() const { return done_; }
    float DistanceFactor() const { return distanceFactor_; }

private:
    friend class SoundMgr;
    platform::audio::SampleObject* sample_ = nullptr;
    void* image_ = nullptr;
    int kind_ = kSoundKindEffect;
    bool done_ = true;
    float distanceFactor_ = 1.0f;
};

// True when the file can be opened for reading and the path's last four characters equal the
// extension (case-sensitive); a path shorter than four characters is false.
bool FileHasExtension(const char* path, const char* extension);

// The trace print of the sample player (channel 0).
void SoundTrace(int number, const char* path);

// The attenuation factor for a source at the given |dx| + |dz| distance.
float SoundDistanceFactor(float distance);

// The world matrix of the local player's model instance, or null when there is no player or it
// has no model yet. The character layer installs the provider; without one effects are heard at
// full level.
using ListenerMatrixProvider = const platform::gfx::D3DXMATRIX* (*)();
void SetListenerMatrixProvider(ListenerMatrixProvider provider);  // owner: characters
ListenerMatrixProvider GetListenerMatrixProvider();

// The music player window (null while it does not exist); it installs itself.
OBJECT* MusicPlayerWindow();
void SetMusicPlayerWindow(OBJECT* window);
