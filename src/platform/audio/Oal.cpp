/*
 * Plays short sound effects and streamed audio through OpenAL behind a handle-based interface, or
 * only simulates their timing on a silent null driver. A sample plays a whole WAV image from one
 * buffer, while a stream decodes its file piecemeal into a small queue of buffers that a
 * per-driver feeder thread keeps refilling. A driver must be opened first, since samples and
 * streams are made on it and register with it. One mutex covers the shared records, the table of
 * loaded file images and the path resolver. Null-driver playback has no thread: its end is worked
 * out from the clock when a status is asked for.
 */
#include "platform/audio/Oal.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/audio/StreamDecoder.h"
#include "platform/audio/WavReader.h"
#include "platform/base/Clock.h"
#include "platform/base/Environment.h"
#include "platform/base/SharedLibrary.h"
#include "platform/fs/FileSystem.h"

// Our header is included before OpenAL's, whose AL_ state macros carry the same values.
static_assert(AL_INITIAL == 0x1011 && AL_PLAYING == 0x1012 && AL_STOPPED == 0x1014);

namespace platform::audio {
namespace {

// OpenAL is loaded by its soname when the first real sound device opens, not linked: a start
// with the null device (CLIENT_AUDIO=null) never loads it, and no start pays for its
// constructor before main.
#define OPENAL_FUNCTIONS(X)   \
    X(alBufferData)           \
    X(alDeleteBuffers)        \
    X(alDeleteSources)        \
    X(alGenBuffers)           \
    X(alGenSources)           \
    X(alGetError)             \
    X(alGetSourcei)           \
    X(alSource3f)             \
    X(alSourcePlay)           \
    X(alSourceQueueBuffers)   \
    X(alSourceRewind)         \
    X(alSourceStop)           \
    X(alSourceUnqueueBuffers) \
    X(alSourcef)              \
    X(alSourcei)              \
    X(alcCloseDevice)         \
    X(alcCreateContext)       \
    X(alcDestroyContext)      \
    X(alcGetCurrentContext)   \
    X(alcMakeContextCurrent)  \
    X(alcOpenDevice)

// One pointer for each listed function, under the function's own name, so calls read as
// Al().alGenSources(...). The pointers may be used only after loaded was found true.
struct AlLibrary {
    bool loaded = false;
#define OPENAL_MEMBER(f) decltype(&::f) f = nullptr;
    OPENAL_FUNCTIONS(OPENAL_MEMBER)
#undef OPENAL_MEMBER
};

// Two macros are needed: the outer one lets its argument be macro-expanded before the inner one
// turns it into text.
#define OPENAL_NAME_OF(f) OPENAL_NAME_TEXT(f)
#define OPENAL_NAME_TEXT(f) #f

// The first caller loads and binds the library, and later callers get the same table, as a
// function-local static is initialised once even with several threads.
const AlLibrary& Al() {
    static const AlLibrary library = [] {
        AlLibrary lib;
        void* handle = base::OpenSharedLibrary("libopenal.so.1");
        bool ok = handle != nullptr;
// The bind stands before "&& ok" so that it is still tried after an earlier failure; one missing
// function is enough to leave loaded false.
#define OPENAL_BIND(f) ok = base::BindFunction(handle, OPENAL_NAME_OF(f), lib.f) && ok;
        OPENAL_FUNCTIONS(OPENAL_BIND)
#undef OPENAL_BIND
        lib.loaded = ok;  // the library stays loaded for the process
        return lib;
    }();
    return library;
}

}  // namespace

struct StreamObject;

// Holds lists of its streams and samples without owning them: the handles belong to the caller,
// and closing the driver only detaches them. Apart from isNull, which is fixed before the handle
// is given out, the members are shared under g_mutex.
struct DigitalDriver {
    bool isNull = false;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::vector<SampleObject*> samples;
    std::vector<StreamObject*> streams;
    // Started by the first stream that really plays, not by opening the driver. It must be joined
    // before the driver is deleted, because destroying a joinable std::thread ends the process.
    std::thread feeder;
    bool stopFeeder = false;
    std::condition_variable wake;
};

// Serves both as a sample handle of its own and as the player inside a stream. A null driver means
// the audio driver was closed while the handle was still held.
struct SampleObject {
    DigitalDriver* driver = nullptr;
    ALuint source = 0;
    ALuint buffer = 0;
    bool hasFile = false;
    // Set for the player embedded in a StreamObject. Such a sample is not in the driver's list,
    // cannot be started by itself and must not be deleted alone.
    bool ownedByStream = false;
    int32_t nullState = AL_INITIAL;  // the null driver's own state
    // Start and length serve the null driver only, where they stand in for real playback progress.
    uint32_t startMs = 0;
    uint32_t lengthMs = 0;
    float level = 1.0f;
    float unscaledLevel = 1.0f;
};

// The base record's sample pointer refers to the player member, so an object must stay at its
// address once opened.
struct StreamObject : StreamRecord {
    static constexpr int kBuffers = 4;
    // Frames per buffer: at 44100 Hz, 8192 frames last about 186 ms, so four full buffers hold
    // about 743 ms against a feeder pass roughly every 10 ms.
    static constexpr size_t kBufferFrames = 8192;

    DigitalDriver* driver = nullptr;
    SampleObject player;
    std::unique_ptr<StreamDecoder> decoder;
    int loops = 1;
    int loopsDone = 0;
    // Set once the decoder has nothing more to give for the last loop. Buffers already queued may
    // still be playing then, so this does not mean the stream has stopped.
    bool endOfData = false;
    std::atomic<int32_t> state{AL_INITIAL};
    ALuint buffers[kBuffers] = {};
    std::vector<int16_t> pcm;
};

namespace {

// Guards every driver, sample and stream: the feeder threads work on the streams too.
std::mutex g_mutex;
// Maps each image handed out by OAL_file_read to its size in bytes. Callers must hold g_mutex. The
// entry is what lets a bare pointer be recognised, measured and freed later.
std::unordered_map<const void*, size_t>& Images() {
    static std::unordered_map<const void*, size_t> images;
    return images;
}
PathResolver& Resolver() {
    static PathResolver resolver;
    return resolver;
}
int g_startups = 0;

// Takes g_mutex itself, which is not recursive, so it must be called without the lock. The
// resolver is copied out and run unlocked, so it may take its time or call back into this
// interface.
std::string ResolveGamePath(const char* path) {
    PathResolver resolver;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        resolver = Resolver();
    }
    if (resolver) {
        return resolver(path);
    }
    return fs::ResolvePath(path);
}

bool NullRequested() {
    return base::GetEnvironmentSetting("CLIENT_AUDIO") == "null";
}

}  // namespace

SoundOutputPlaces SoundOutputPlaces::FromSystem() {
    SoundOutputPlaces p;
    p.soundDevices = "/dev/snd";
    p.runtimeDir = base::GetEnvironmentSetting("XDG_RUNTIME_DIR");
    p.pulseServer = base::GetEnvironmentSetting("PULSE_SERVER");
    p.alsoftDrivers = base::GetEnvironmentSetting("ALSOFT_DRIVERS");
    return p;
}

// Looks for signs of a sound output without opening one. The checks run from explicit settings
// through sound server sockets to ALSA device nodes, and the first hit decides.
bool SoundOutputPresent(const SoundOutputPlaces& places) {
    namespace stdfs = std::filesystem;
    // A chosen backend or a sound server is the user's to judge.
    if (!places.alsoftDrivers.empty() || !places.pulseServer.empty())
        return true;
    std::error_code ec;
    // The error_code overload of exists keeps an unreadable path from throwing; such a path counts
    // as not found.
    if (!places.runtimeDir.empty())
        for (const char* socket : {"pulse/native", "pipewire-0"})
            if (stdfs::exists(stdfs::path(places.runtimeDir) / socket, ec))
                return true;
    // An ALSA playback device: pcmC<card>D<device>p.
    for (stdfs::directory_iterator it(places.soundDevices, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The final letter separates playback from capture: pcmC0D0p counts, pcmC0D0c does not. A
        // missing or unreadable directory sets ec, which ends the loop and gives false.
        if (name.rfind("pcmC", 0) == 0 && !name.empty() && name.back() == 'p')
            return true;
    }
    return false;
}

namespace {

ALenum FormatOf(const PcmFormat& f) {
    if (f.channels == 1) {
        return f.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    }
    return f.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// Rounds one pass up to a full millisecond, then multiplies by the loops: 22051 frames at 22050 Hz
// give 1001 ms, and 2002 ms for two loops. No frames or no rate gives 0, and the result is capped
// at 0x7FFFFFFF.
uint32_t LengthMs(int64_t frames, uint32_t rate, int loops) {
    if (frames <= 0 || rate == 0) {
        return 0;
    }
    uint64_t ms = (static_cast<uint64_t>(frames) * 1000 + rate - 1) / rate;
    ms *= static_cast<uint64_t>(std::max(loops, 1));
    return static_cast<uint32_t>(std::min<uint64_t>(ms, 0x7FFFFFFF));
}

// Moves a playing sample to stopped when its time is up, so the state changes only when someone
// asks. The unsigned difference survives a wrap of the clock: a start at 0xFFFFFF00 and a reading
// of 0x100 give 512 ms.
int32_t NullStatus(SampleObject& s) {
    if (s.nullState == AL_PLAYING &&
        static_cast<uint32_t>(base::timeGetTime() - s.startMs) >= s.lengthMs) {
        s.nullState = AL_STOPPED;
    }
    return s.nullState;
}

// Needs a current context. The first alGetError discards any older error, so that the check after
// alGenSources speaks for that call alone.
bool CreateSource(SampleObject& s) {
    Al().alGetError();
    Al().alGenSources(1, &s.source);
    if (Al().alGetError() != AL_NO_ERROR) {
        s.source = 0;
        return false;
    }
    // Sounds are not placed in space: the game scales their level by distance itself.
    Al().alSourcei(s.source, AL_SOURCE_RELATIVE, AL_TRUE);
    Al().alSource3f(s.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    Al().alSourcef(s.source, AL_ROLLOFF_FACTOR, 0.0f);
    return true;
}

// The order matters: OpenAL refuses to delete a buffer still attached to a source, so the source
// is stopped, detached and deleted first. Zeroed names make a second call do nothing.
void DestroySampleAl(SampleObject& s) {
    if (s.source) {
        Al().alSourceStop(s.source);
        Al().alSourcei(s.source, AL_BUFFER, 0);
        Al().alDeleteSources(1, &s.source);
        s.source = 0;
    }
    if (s.buffer) {
        Al().alDeleteBuffers(1, &s.buffer);
        s.buffer = 0;
    }
}

// Decodes the next stretch of the stream into one buffer; false at the end of the last loop.
bool FillBuffer(StreamObject& st, ALuint buffer) {
    if (st.endOfData) {
        return false;
    }
    PcmFormat f = st.decoder->Format();
    st.pcm.resize(StreamObject::kBufferFrames * f.channels);
    size_t frames = 0;
    // Keeps reading across a loop point, so one buffer can hold the end of one pass and the start
    // of the next, without a gap between them.
    while (frames < StreamObject::kBufferFrames) {
        size_t got = st.decoder->Read(st.pcm.data() + frames * f.channels,
                                      StreamObject::kBufferFrames - frames);
        if (got == 0) {
            // With loops at 3, the decoder is rewound while loopsDone is 0 and 1; at 2 the data
            // ends, after three passes. A failed rewind ends it early.
            if (st.loopsDone + 1 < st.loops && st.decoder->Rewind()) {
                ++st.loopsDone;
                // An empty file would otherwise be rewound once for each remaining loop without
                // yielding a frame.
                if (frames == 0 && st.decoder->TotalFrames() == 0) {
                    break;
                }
                continue;
            }
            st.endOfData = true;
            break;
        }
        frames += got;
    }
    if (frames == 0) {
        return false;
    }
    Al().alBufferData(buffer, FormatOf(f), st.pcm.data(),
                      static_cast<ALsizei>(frames * f.channels * sizeof(int16_t)),
                      static_cast<ALsizei>(f.rate));
    return true;
}

// Keeps a playing stream's queue full; marks it stopped once the last buffer was heard.
void ServiceStream(StreamObject& st) {
    // Runs with g_mutex held. Buffers already heard are unqueued, refilled and queued again at the
    // back, which keeps the audio in order.
    ALuint src = st.player.source;
    ALint processed = 0;
    Al().alGetSourcei(src, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint b = 0;
        Al().alSourceUnqueueBuffers(src, 1, &b);
        // A buffer that gets no data stays off the queue. After the last loop the queue therefore
        // shrinks to zero, which is the sign used below that everything was heard.
        if (FillBuffer(st, b)) {
            Al().alSourceQueueBuffers(src, 1, &b);
        }
    }
    ALint queued = 0, state = 0;
    Al().alGetSourcei(src, AL_BUFFERS_QUEUED, &queued);
    Al().alGetSourcei(src, AL_SOURCE_STATE, &state);
    if (queued == 0) {
        st.state = AL_STOPPED;
    } else if (state != AL_PLAYING) {
        Al().alSourcePlay(src);  // the queue ran dry before it was refilled
    }
}

// Holds g_mutex except while waiting, so streams cannot be closed in the middle of a pass. An
// early or spurious wake-up merely brings the next pass forward.
void FeederLoop(DigitalDriver* d) {
    std::unique_lock<std::mutex> lock(g_mutex);
    while (!d->stopFeeder) {
        for (StreamObject* st : d->streams) {
            if (st->state == AL_PLAYING) {
                ServiceStream(*st);
            }
        }
        d->wake.wait_for(lock, std::chrono::milliseconds(10));
    }
}

// The lock must be released around the join: the feeder needs g_mutex to return from its wait and
// see stopFeeder, so joining with it held would never finish. Other calls can run in that gap.
void StopFeeder(DigitalDriver* d, std::unique_lock<std::mutex>& lock) {
    if (!d->feeder.joinable()) {
        return;
    }
    d->stopFeeder = true;
    d->wake.notify_all();
    lock.unlock();
    d->feeder.join();
    lock.lock();
}

// Expects g_mutex held. The player's source goes before the stream's buffers, since they may still
// be queued on it. A stream whose driver was already closed has only its record left to delete.
void CloseStreamLocked(StreamObject* st) {
    DigitalDriver* d = st->driver;
    if (d && !d->isNull) {
        DestroySampleAl(st->player);
        Al().alDeleteBuffers(StreamObject::kBuffers, st->buffers);
    }
    if (d) {
        d->streams.erase(std::remove(d->streams.begin(), d->streams.end(), st), d->streams.end());
    }
    delete st;
}

}  // namespace

void OAL_startup(int /*flags*/) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_startups;
}

// The count stops at zero, so a surplus shutdown cannot push it negative. Open drivers are not
// touched here.
void OAL_shutdown() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_startups > 0) {
        --g_startups;
    }
}

// Yields a null driver when silence was asked for or no output was found, but nullptr when the
// library, device or context fails. Callers thus have to tell silence from failure.
HDIGDRIVER OAL_open_digital_driver(uint32_t frequency, int /*bits*/, int /*channels*/,
                                   uint32_t /*flags*/) {
    auto d = std::make_unique<DigitalDriver>();
    if (NullRequested()) {
        d->isNull = true;
        return d.release();
    }
    // Without any sound output the sound library would only fill the terminal with its
    // backends' failures: the client says so once and plays nothing, as with CLIENT_AUDIO=null.
    if (!SoundOutputPresent(SoundOutputPlaces::FromSystem())) {
        static std::once_flag said;
        std::call_once(said, [] {
            std::fputs("audio: no sound device found; the client runs without sound\n", stderr);
        });
        d->isNull = true;
        return d.release();
    }
    d->device = Al().loaded ? Al().alcOpenDevice(nullptr) : nullptr;
    if (!d->device) {
        return nullptr;
    }
    // A list of key and value pairs ended by 0. A frequency of 0 asks for 44100 Hz.
    ALCint attrs[] = {ALC_FREQUENCY, static_cast<ALCint>(frequency ? frequency : 44100), 0};
    d->context = Al().alcCreateContext(d->device, attrs);
    // OpenAL's current context applies to the whole process, so the feeder thread's calls reach
    // this context too.
    if (!d->context || !Al().alcMakeContextCurrent(d->context)) {
        if (d->context) {
            Al().alcDestroyContext(d->context);
        }
        Al().alcCloseDevice(d->device);
        return nullptr;
    }
    return d.release();
}

void OAL_close_digital_driver(HDIGDRIVER driver) {
    if (!driver) {
        return;
    }
    std::unique_lock<std::mutex> lock(g_mutex);
    // The feeder goes first, because it walks the stream list and uses the sources that are torn
    // down next.
    StopFeeder(driver, lock);
    // Streams and samples the game still holds stay valid handles that no longer play; closing
    // or releasing them later frees them.
    for (StreamObject* st : driver->streams) {
        DestroySampleAl(st->player);
        Al().alDeleteBuffers(StreamObject::kBuffers, st->buffers);
        st->driver = nullptr;
        st->player.driver = nullptr;
        st->state = AL_STOPPED;
    }
    for (SampleObject* s : driver->samples) {
        if (!driver->isNull) {
            DestroySampleAl(*s);
        }
        // With the driver pointer cleared, OAL_sample_status falls back to nullState, so a handle
        // kept past this point reports stopped.
        s->driver = nullptr;
        s->nullState = AL_STOPPED;
    }
    // A context must not be current when it is destroyed, and the device can be closed only after
    // its contexts are gone.
    if (driver->context) {
        if (Al().alcGetCurrentContext() == driver->context) {
            Al().alcMakeContextCurrent(nullptr);
        }
        Al().alcDestroyContext(driver->context);
    }
    if (driver->device) {
        Al().alcCloseDevice(driver->device);
    }
    delete driver;
}

HSTREAM OAL_open_stream(HDIGDRIVER driver, const char* path, int memory) {
    if (!driver || !path || memory != 0) {
        return nullptr;
    }
    // Opened before g_mutex is taken: ResolveGamePath locks it too and would deadlock, and opening
    // the file should not hold up the feeder.
    auto decoder = OpenStreamDecoder(ResolveGamePath(path));
    if (!decoder) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    auto st = std::make_unique<StreamObject>();
    st->sample = &st->player;
    st->driver = driver;
    st->player.driver = driver;
    st->player.ownedByStream = true;
    st->decoder = std::move(decoder);
    if (!driver->isNull) {
        if (!CreateSource(st->player)) {
            return nullptr;
        }
        Al().alGetError();
        Al().alGenBuffers(StreamObject::kBuffers, st->buffers);
        if (Al().alGetError() != AL_NO_ERROR) {
            DestroySampleAl(st->player);
            return nullptr;
        }
    }
    // Registered only after every OpenAL object exists, so the earlier failure returns leave no
    // dangling entry in the list.
    driver->streams.push_back(st.get());
    return st.release();
}

// Counts below 1 become 1, a single pass. On a real driver a change takes effect as later buffers
// are filled; on a null driver the length is fixed at the start.
void OAL_set_stream_loop_count(HSTREAM stream, int loops) {
    if (!stream) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    static_cast<StreamObject*>(stream)->loops = std::max(loops, 1);
}

// Does nothing for a stream that is already playing. One that has stopped begins again from the
// top, with its loop count reset.
void OAL_start_stream(HSTREAM stream) {
    if (!stream) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    auto* st = static_cast<StreamObject*>(stream);
    DigitalDriver* d = st->driver;
    if (!d || st->state == AL_PLAYING) {
        return;
    }
    if (st->state == AL_STOPPED) {
        st->decoder->Rewind();
    }
    st->loopsDone = 0;
    st->endOfData = false;
    if (d->isNull) {
        PcmFormat f = st->decoder->Format();
        st->player.lengthMs = LengthMs(st->decoder->TotalFrames(), f.rate, st->loops);
        st->player.startMs = base::timeGetTime();
        st->player.nullState = AL_PLAYING;
        st->state = AL_PLAYING;
        return;
    }
    ALuint src = st->player.source;
    Al().alSourceStop(src);
    // Detaching empties the source's queue. Buffers left on it from an earlier run could not be
    // given new data.
    Al().alSourcei(src, AL_BUFFER, 0);
    int queued = 0;
    // A short file may fill fewer than four buffers, and the rest stay unused for this run. If not
    // even one fills, the stream is stopped at once and no feeder is started.
    for (ALuint b : st->buffers) {
        if (FillBuffer(*st, b)) {
            Al().alSourceQueueBuffers(src, 1, &b);
            ++queued;
        }
    }
    if (queued == 0) {
        st->state = AL_STOPPED;
        return;
    }
    Al().alSourcePlay(src);
    st->state = AL_PLAYING;
    if (!d->feeder.joinable()) {
        d->stopFeeder = false;
        d->feeder = std::thread(FeederLoop, d);
    }
    d->wake.notify_all();
}

void OAL_close_stream(HSTREAM stream) {
    if (!stream) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    CloseStreamLocked(static_cast<StreamObject*>(stream));
}

// On a real driver this returns what the feeder last recorded; on a null driver the clock is
// consulted first.
int32_t OAL_stream_status(HSTREAM stream) {
    if (!stream) {
        return AL_STOPPED;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    auto* st = static_cast<StreamObject*>(stream);
    if (st->driver && st->driver->isNull && st->state == AL_PLAYING) {
        st->state = NullStatus(st->player);
    }
    return st->state;
}

HSAMPLE OAL_allocate_sample_handle(HDIGDRIVER driver) {
    if (!driver) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    auto s = std::make_unique<SampleObject>();
    s->driver = driver;
    if (!driver->isNull && !CreateSource(*s)) {
        return nullptr;
    }
    driver->samples.push_back(s.get());
    return s.release();
}

// Sums the recorded sizes of images not yet freed; count is optional and receives their number.
uint64_t OAL_file_images_held(uint64_t* count) {
    std::lock_guard<std::mutex> lock(g_mutex);
    uint64_t bytes = 0;
    for (const auto& [image, size] : Images())
        bytes += size;
    if (count)
        *count = Images().size();
    return bytes;
}

// Loads a whole file into memory that the caller gives back through OAL_mem_free_lock. A
// caller-supplied destination is refused.
void* OAL_file_read(const char* path, void* destination) {
    if (!path || destination) {
        return nullptr;
    }
    std::string file = ResolveGamePath(path);
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    constexpr size_t kLimit = 64u << 20;  // effect files are short
    // The loop leaves n above 0 only when the next piece would pass the limit. A file of exactly
    // 64 MiB is 1024 full pieces and is accepted; one byte more leaves n at 1 and is refused.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() + n <= kLimit) {
        bytes.insert(bytes.end(), buf, buf + n);
    }
    bool tooLarge = n > 0;
    std::fclose(f);
    if (tooLarge) {
        return nullptr;
    }
    auto* image = new uint8_t[bytes.size() + 1];
    std::memcpy(image, bytes.data(), bytes.size());
    std::lock_guard<std::mutex> lock(g_mutex);
    Images()[image] = bytes.size();
    return image;
}

// Accepts only an image from OAL_file_read that has not been freed, as its size comes from the
// table. alBufferData copies the samples, so the image need not outlive this call. Returns 1 on
// success, otherwise 0.
int OAL_set_sample_file(HSAMPLE sample, const void* image, int block) {
    if (!sample || !image || block != 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Images().find(image);
    if (it == Images().end() || !sample->driver) {
        return 0;
    }
    WavView wav;
    if (!ParseWav(static_cast<const uint8_t*>(image), it->second, wav) || wav.size == 0) {
        return 0;
    }
    if (sample->driver->isNull) {
        sample->lengthMs = LengthMs(static_cast<int64_t>(wav.Frames()), wav.format.rate, 1);
        sample->nullState = AL_INITIAL;
    } else {
        // The buffer is reused for a new file, and OpenAL will not refill one that a source still
        // holds, hence the stop and detach first.
        Al().alSourceStop(sample->source);
        Al().alSourcei(sample->source, AL_BUFFER, 0);
        Al().alGetError();
        if (!sample->buffer) {
            Al().alGenBuffers(1, &sample->buffer);
        }
        Al().alBufferData(sample->buffer, FormatOf(wav.format), wav.samples,
                          static_cast<ALsizei>(wav.size), static_cast<ALsizei>(wav.format.rate));
        if (Al().alGetError() != AL_NO_ERROR) {
            return 0;
        }
        Al().alSourcei(sample->source, AL_BUFFER, static_cast<ALint>(sample->buffer));
    }
    sample->hasFile = true;
    return 1;
}

void OAL_set_sample_volume_levels(HSAMPLE sample, float level, float unscaledLevel) {
    if (!sample) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    sample->level = level;
    sample->unscaledLevel = unscaledLevel;
    // Only the gain sent to OpenAL is clamped, as it may not be negative: a level of -0.5 is
    // silent but stays stored as -0.5. A null-driver sample has no source and just keeps the
    // values.
    if (sample->source) {
        Al().alSourcef(sample->source, AL_GAIN, std::max(level, 0.0f));
    }
}

void OAL_start_sample(HSAMPLE sample) {
    if (!sample) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!sample->hasFile || sample->ownedByStream || !sample->driver) {
        return;
    }
    if (sample->driver->isNull) {
        sample->startMs = base::timeGetTime();
        sample->nullState = AL_PLAYING;
        return;
    }
    // Rewinding first makes a repeated start play from the beginning, even while the sample is
    // still sounding.
    Al().alSourceRewind(sample->source);
    Al().alSourcePlay(sample->source);
}

int32_t OAL_sample_status(HSAMPLE sample) {
    if (!sample) {
        return AL_STOPPED;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!sample->driver || sample->driver->isNull) {
        return NullStatus(*sample);
    }
    if (!sample->hasFile) {
        return AL_INITIAL;
    }
    ALint state = AL_INITIAL;
    Al().alGetSourcei(sample->source, AL_SOURCE_STATE, &state);
    return state;
}

// Frees the handle even after its driver was closed; in that case the OpenAL objects are already
// gone and only the record is deleted.
void OAL_release_sample_handle(HSAMPLE sample) {
    if (!sample || sample->ownedByStream) {
        return;  // a stream's own sample goes with the stream
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (DigitalDriver* d = sample->driver) {
        if (!d->isNull) {
            DestroySampleAl(*sample);
        }
        d->samples.erase(std::remove(d->samples.begin(), d->samples.end(), sample),
                         d->samples.end());
    }
    delete sample;
}

void OAL_mem_free_lock(void* image) {
    if (!image) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Images().find(image);
    if (it == Images().end()) {
        return;  // not ours: never freed here
    }
    Images().erase(it);
    delete[] static_cast<uint8_t*>(image);
}

// Replaces the resolver for later opens and reads. An empty one brings back fs::ResolvePath.
void SetPathResolver(PathResolver resolver) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Resolver() = std::move(resolver);
}

// Needs no lock, as isNull does not change after the driver is handed out.
bool OAL_is_null_driver(HDIGDRIVER driver) {
    return driver && driver->isNull;
}

float OAL_sample_level(HSAMPLE sample) {
    if (!sample) {
        return 0.0f;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    return sample->level;
}

}  // namespace platform::audio
