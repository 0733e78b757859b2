#include "platform/gfx/image/ImagePrefetch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/base/Process.h"
#include "platform/fs/FileSystem.h"

namespace platform::gfx::image {
namespace {

// What tells one version of a file from the next without reading it again.
struct FileStamp {
    uintmax_t size = 0;
    int64_t modified = 0;
    bool operator==(const FileStamp&) const = default;
};

// One stat: the loads look this up for every file while a prefetch runs.
bool StampOf(const std::string& resolved, FileStamp* out) {
    struct stat st {};
    if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out->size = static_cast<uintmax_t>(st.st_size);
    out->modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// The file name of a game or system path, lower-cased: what two spellings of one file share.
std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

bool SameParams(const LoadParams& a, const LoadParams& b) {
    return a.width == b.width && a.height == b.height && a.mipLevels == b.mipLevels &&
           a.format == b.format && a.filter == b.filter && a.mipFilter == b.mipFilter &&
           a.colorKey == b.colorKey;
}

enum class EntryState {
    Waiting,    // the worker has not reached it
    Making,     // the worker is on it
    Made,       // picture ready
    Failed,     // unreadable, undecodable, changed while read, or changed since
    TakenOver,  // the loader reached it first and made it itself
    Taken,      // handed to its load
};

struct Entry {
    std::string path;  // as requested: the loads that match it name it alike
    std::string name;  // NameOf(path)
    PrefetchParams params;
    EntryState state = EntryState::Waiting;
    // Set by the worker when it leaves Making; read only in Made.
    std::string resolved;  // the file the worker read
    FileStamp stamp;
    LoadParams madeWith;
    Image image;
    ImageInfo info;
};

// The one prefetch of the process. The entries are fixed when it begins; their state and
// results are read and written under the mutex only. The worker works on a Making entry with
// its own copies of the inputs (which never change once begun) and stores the result under the
// mutex, so the loader never sees half a result.
struct Prefetch {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries;
    uint64_t generation = 0;  // counts begun prefetches: a waiter of an ended one lets go
    bool stop = false;
    bool workerDone = true;
    PrefetchCounts counts;
    std::thread worker;

    ~Prefetch() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        if (worker.joinable())
            worker.join();
    }
};

std::atomic<bool> g_active{false};
std::atomic<bool> g_threadsAvailable{true};

Prefetch& State() {
    static Prefetch prefetch;
    return prefetch;
}

struct Made {
    bool ok = false;
    std::string resolved;
    FileStamp stamp;
    LoadParams params;
    Image image;
    ImageInfo info;
};

// One file, as LoadFromFile would make it.
Made MakeOne(const std::string& path, const PrefetchParams& rule) {
    Made m;
    m.resolved = fs::ResolvePath(path);
    FileStamp after;
    std::vector<uint8_t> bytes;
    if (!StampOf(m.resolved, &m.stamp) || !ReadImageFile(m.resolved, &bytes) ||
        !StampOf(m.resolved, &after) || !(after == m.stamp)) {
        return m;
    }
    ImageInfo fileInfo;
    if (GetInfoFromMemory(bytes.data(), bytes.size(), &fileInfo) != Status::Ok)
        return m;
    m.params = rule(fileInfo);
    m.ok = LoadFromMemory(bytes.data(), bytes.size(), m.params, &m.image, &m.info) == Status::Ok;
    return m;
}

// The worker only fills time the start-up leaves idle: on a machine of two cores it gives way to
// the start-up's own thread (and the driver's), which takes over any file it has not reached.
void Work(Prefetch* p) {
    platform::base::LowerCurrentThreadPriority();
    size_t i = 0;
    for (;;) {
        std::string path;
        PrefetchParams rule;
        {
            std::lock_guard<std::mutex> lock(p->mutex);
            while (i < p->entries.size() && p->entries[i].state != EntryState::Waiting)
                ++i;
            if (p->stop || i >= p->entries.size())
                break;
            p->entries[i].state = EntryState::Making;
            path = p->entries[i].path;
            rule = p->entries[i].params;
        }
        Made m;
        try {
            m = MakeOne(path, rule);
        } catch (...) {
            m.ok = false;  // out of memory, or a rule that threw: the loader does it itself
        }
        {
            std::lock_guard<std::mutex> lock(p->mutex);
            Entry& e = p->entries[i];
            if (m.ok) {
                e.state = EntryState::Made;
                e.resolved = std::move(m.resolved);
                e.stamp = m.stamp;
                e.madeWith = m.params;
                e.image = std::move(m.image);
                e.info = m.info;
                ++p->counts.made;
            } else {
                e.state = EntryState::Failed;
                ++p->counts.failed;
            }
        }
        p->changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(p->mutex);
        p->workerDone = true;
    }
    p->changed.notify_all();
}

}  // namespace

bool BeginImagePrefetch(std::vector<PrefetchRequest> requests) {
    if (requests.empty() || !g_threadsAvailable.load())
        return false;
    std::vector<Entry> entries;
    entries.reserve(requests.size());
    for (PrefetchRequest& r : requests) {
        if (r.path.empty() || !r.params)
            continue;
        bool seen = false;
        for (const Entry& e : entries)
            seen = seen || e.path == r.path;
        if (seen)
            continue;
        Entry e;
        e.path = std::move(r.path);
        e.name = NameOf(e.path);
        e.params = std::move(r.params);
        entries.push_back(std::move(e));
    }
    if (entries.empty())
        return false;
    // The worker resolves the paths; one is resolved here so that the folder listings are older
    // than the prefetch's own record, and a process that ends with the worker still running
    // stops it before they go.
    fs::ResolvePath(entries.front().path);
    Prefetch& p = State();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.worker.joinable())
        return false;
    p.entries = std::move(entries);
    p.counts = PrefetchCounts{};
    p.counts.requested = static_cast<int>(p.entries.size());
    p.stop = false;
    p.workerDone = false;
    ++p.generation;
    try {
        p.worker = std::thread(Work, &p);
    } catch (const std::system_error&) {
        // No thread to be had: nothing is made, and every load goes as it always does.
        p.entries.clear();
        p.workerDone = true;
        return false;
    }
    g_active.store(true);
    return true;
}

bool TakePrefetchedImage(const std::string& path, const LoadParams& params, Image* out,
                         ImageInfo* info) {
    if (!g_active.load() || !out)
        return false;
    Prefetch& p = State();
    std::unique_lock<std::mutex> lock(p.mutex);
    // The path as it was asked for is found by its text; another spelling by where it resolves,
    // looked for only when some entry has its file name (most loads meanwhile are of others).
    size_t i = 0;
    while (i < p.entries.size() && p.entries[i].path != path)
        ++i;
    if (i == p.entries.size()) {
        const std::string name = NameOf(path);
        std::string resolved;
        for (i = 0; i < p.entries.size(); ++i) {
            if (p.entries[i].name != name)
                continue;
            if (resolved.empty())
                resolved = fs::ResolvePath(path);
            if (fs::ResolvePath(p.entries[i].path) == resolved)
                break;
        }
        if (i == p.entries.size())
            return false;
    }
    if (p.entries[i].state == EntryState::Waiting) {
        // Ahead of the worker: this load makes it, and the worker leaves it alone.
        p.entries[i].state = EntryState::TakenOver;
        ++p.counts.loadedHere;
        return false;
    }
    const uint64_t generation = p.generation;
    p.changed.wait(lock, [&] {
        return p.generation != generation || p.entries[i].state != EntryState::Making;
    });
    if (p.generation != generation)
        return false;
    Entry& e = p.entries[i];
    if (e.state != EntryState::Made || !SameParams(e.madeWith, params))
        return false;
    FileStamp now;
    if (!StampOf(e.resolved, &now) || !(now == e.stamp)) {
        // Changed since it was read: this picture is of no use to any load.
        e.state = EntryState::Failed;
        e.image = Image{};
        return false;
    }
    // Handed over whole, not copied: the pool shares a loaded picture, so a file is loaded once,
    // and a second load of it makes its own as it always did.
    e.state = EntryState::Taken;
    ++p.counts.taken;
    *out = std::move(e.image);
    e.image = Image{};
    if (info)
        *info = e.info;
    return true;
}

void WaitForImagePrefetch() {
    Prefetch& p = State();
    std::unique_lock<std::mutex> lock(p.mutex);
    p.changed.wait(lock, [&] { return p.workerDone; });
}

PrefetchCounts EndImagePrefetch() {
    g_active.store(false);
    Prefetch& p = State();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.stop = true;
    }
    if (p.worker.joinable())
        p.worker.join();
    PrefetchCounts counts;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        for (const Entry& e : p.entries)
            if (e.state == EntryState::Made)
                ++p.counts.dropped;
        counts = p.counts;
        p.entries.clear();
        p.counts = PrefetchCounts{};
        ++p.generation;
    }
    p.changed.notify_all();
    return counts;
}

void SetImagePrefetchThreadsForTests(bool available) {
    g_threadsAvailable.store(available);
}

}  // namespace platform::gfx::image
