/*
 * Loads whole files into a fixed set of memory slots, one step at a time as its owner calls the
 * steps. A path goes from pending_ to loading_ in PromoteRequests, gets its slot in
 * ProcessRequests, is read through GetLoadedFile and gives the slot back in ProcessReleases; the
 * worker thread does none of this. loadingLock_ guards the slots as well as loading_. The second
 * half copies model build records, hands them to the installed builder and posts the model to its
 * object; it takes no lock, so its calls belong on one thread.
 */
#include "framework/CResourceMgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "framework/OBJECT.h"
#include "platform/base/Clock.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Process.h"
#include "platform/fs/FileSystem.h"
#include "platform/system/MemoryStatus.h"

int CResourceMgr::SlotCountForMemory(uint64_t availableBytes) {
    if (availableBytes >= 500001)
        return 20;
    if (availableBytes <= 250000)
        return 5;
    return 10;
}

CResourceMgr::CResourceMgr(int slotCount, Clock clock) : clock_(std::move(clock)) {
    if (slotCount <= 0)
        slotCount = SlotCountForMemory(platform::system::AvailablePhysicalMemory());
    slots_.resize(static_cast<size_t>(slotCount));
    // Calling an empty function would throw, so the fallback lets the later steps call clock_
    // without a check.
    if (!clock_)
        clock_ = [] { return platform::base::GetTickCount(); };
    // Started in the body because the lock, condition and flag the worker uses are declared after
    // worker_; in the initialiser list the thread could run before they exist.
    worker_ = std::thread([this] { WorkerMain(); });
}

CResourceMgr::~CResourceMgr() {
    {
        // Setting the flag under the lock keeps the worker from testing it, missing the
        // notification and then sleeping for good. The join must follow before the members go,
        // since destroying a joinable thread ends the program.
        std::lock_guard<std::mutex> g(workerLock_);
        stop_ = true;
    }
    workerWake_.notify_all();
    if (worker_.joinable())
        worker_.join();
    std::scoped_lock locks(loadingLock_, pendingLock_, releaseLock_);
    loading_.clear();
    pending_.clear();
    slots_.clear();
    released_.clear();
}

void CResourceMgr::WorkerMain() {
    platform::base::LowerCurrentThreadPriority();
    std::unique_lock<std::mutex> g(workerLock_);
    workerWake_.wait(g, [this] { return stop_; });
}

int CResourceMgr::RequestFile(int32_t* status, const char* path) {
    if (path == nullptr || path[0] == '\0')
        return 0;
    {
        std::scoped_lock locks(loadingLock_, pendingLock_);
        // Compares at most 511 characters, the longest path an entry can hold with its terminator.
        auto same = [&](const ResourceRequest& r) {
            return std::strncmp(r.path, path, kResourcePathSize - 1) == 0;
        };
        if (std::any_of(pending_.begin(), pending_.end(), same) ||
            std::any_of(loading_.begin(), loading_.end(), same))
            return 0;
        {
            std::lock_guard<std::mutex> b(busyLock_);
            busy_ = 1;
        }
        ResourceRequest r;
        safe_strcpy(r.path, path, kResourcePathSize);
        // Only the pointer is kept, so the requester's variable must outlive the entry. It should
        // not hold 1 beforehand: ProcessRequests drops an unloaded entry whose status is already
        // 1.
        r.status = status;
        pending_.push_back(r);
    }
    return 1;
}

void CResourceMgr::PromoteRequests() {
    std::scoped_lock locks(loadingLock_, pendingLock_);
    for (ResourceRequest r : pending_) {
        if (r.path[0] == '\0')
            continue;
        r.state = -1;
        r.slot = -1;
        loading_.push_back(r);
    }
    pending_.clear();
}

// The caller holds loadingLock_. The buffer and its capacity stay, so LoadIntoSlot can reuse them
// without allocating; a slot of -1, meaning nothing loaded yet, is ignored.
void CResourceMgr::FreeSlot(int slot) {
    if (slot < 0 || slot >= slotCount())
        return;
    ResourceSlot& s = slots_[static_cast<size_t>(slot)];
    std::fill(s.data.begin(), s.data.end(), 0);
    std::memset(s.path, 0, sizeof s.path);
    s.inUse = 0;
}

int CResourceMgr::LoadIntoSlot(const char* path) {
    std::FILE* f = platform::fs::Open(path, "rb");
    if (f == nullptr)
        return -2;
    std::fseek(f, 0, SEEK_END);
    const long len = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // An empty file, a failed length query or a length of INT32_MAX and above becomes size 0, and
    // the file then takes a slot with no bytes.
    const int32_t size = len > 0 && len < INT32_MAX ? static_cast<int32_t>(len) : 0;
    int chosen = -1;
    // First fit, not best fit: with free capacities 0, 4096 and 1000, a 900-byte file takes the
    // 4096 slot.
    for (int i = 0; i < slotCount() && chosen < 0; ++i) {
        ResourceSlot& s = slots_[static_cast<size_t>(i)];
        if (!s.inUse && s.capacity >= size) {
            std::fill(s.data.begin(), s.data.end(), 0);
            chosen = i;
        }
    }
    // No free slot is large enough, so the first free one gets a new buffer. With the same
    // capacities, a 5000-byte file takes slot 0, which then has capacity 5000.
    for (int i = 0; i < slotCount() && chosen < 0; ++i) {
        ResourceSlot& s = slots_[static_cast<size_t>(i)];
        if (!s.inUse) {
            s.data.assign(static_cast<size_t>(size), 0);
            s.capacity = size;
            chosen = i;
        }
    }
    if (chosen < 0) {
        std::fclose(f);
        return -1;
    }
    ResourceSlot& s = slots_[static_cast<size_t>(chosen)];
    s.size = size;
    const size_t got = size > 0 ? std::fread(s.data.data(), 1, static_cast<size_t>(size), f) : 0;
    std::fclose(f);
    // A short read is only reported: the slot is still used, size stays the measured length and
    // the unread tail holds the zeros filled in above.
    if (got < static_cast<size_t>(size))
        platform::base::MessageBox("size", "size");
    s.loadTime = clock_();
    safe_strcpy(s.path, path, kResourcePathSize);
    s.inUse = 1;
    return chosen;
}

// Runs one pass over loading_ under its lock. A request or lookup since the last pass has set
// busy_, so this pass stops before its first entry and only clears the flag; loading resumes with
// the next call.
void CResourceMgr::ProcessRequests() {
    std::lock_guard<std::mutex> g(loadingLock_);
    float rate;
    {
        std::lock_guard<std::mutex> r(rateLock_);
        rate = rate_;
    }
    for (size_t i = 0; i < loading_.size(); ++i) {
        {
            std::lock_guard<std::mutex> b(busyLock_);
            if (busy_)
                break;
        }
        // The rate also limits how many entries a pass reaches: 250 gives 2.5, so indexes 0 to 2
        // are handled, while a rate of 0 still lets index 0 through.
        if (static_cast<int>(i) > slotCount() || rate * 0.01f < static_cast<float>(i))
            break;
        ResourceRequest& e = loading_[i];
        if (e.path[0] == '\0')
            continue;
        if (e.state == -1 && e.status != nullptr && *e.status == 1) {
            // Erasing shifts the later entries, so the pass ends here and they wait for the next
            // call.
            loading_.erase(loading_.begin() + static_cast<long>(i));
            break;
        }
        // A rate of zero or less means no time limit: nothing expires (and nothing divides).
        if (e.state != 1 && e.slot >= 0 && e.slot < slotCount() && rate > 0) {
            const ResourceSlot& s = slots_[static_cast<size_t>(e.slot)];
            const int64_t age = std::llabs(static_cast<int64_t>(clock_()) - s.loadTime);
            // A rate of 50 allows 1000 / 50 * 1.1 = 22 ms. A loaded file nobody has fetched by
            // then loses its slot; state 1, set by GetLoadedFile, exempts it.
            if (static_cast<double>(age) > 1000.0 / rate * 1.1) {
                if (e.status != nullptr)
                    *e.status = 0;
                FreeSlot(e.slot);
                loading_.erase(loading_.begin() + static_cast<long>(i));
                break;
            }
        }
        if (e.slot >= 0 && e.slot < slotCount() && slots_[static_cast<size_t>(e.slot)].inUse)
            continue;
        const int n = LoadIntoSlot(e.path);
        // With -1 (no free slot) neither branch runs: the entry stays and is tried again in a
        // later pass.
        if (n >= 0) {
            e.slot = n;
            if (e.status != nullptr)
                *e.status = 1;
            e.state = 0;
        } else if (n == -2) {
            loading_.erase(loading_.begin() + static_cast<long>(i));
            break;
        }
    }
    std::lock_guard<std::mutex> b(busyLock_);
    busy_ = 0;
}

const uint8_t* CResourceMgr::GetLoadedFile(const char* path, int32_t* size) {
    {
        // Set before loadingLock_ is taken, so a pass already running stops at its next entry and
        // lets this lookup in.
        std::lock_guard<std::mutex> b(busyLock_);
        busy_ = 1;
    }
    if (path == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> g(loadingLock_);
    for (int i = 0; i < slotCount(); ++i) {
        ResourceSlot& s = slots_[static_cast<size_t>(i)];
        if (!s.inUse || std::strncmp(s.path, path, kResourcePathSize - 1) != 0)
            continue;
        for (ResourceRequest& r : loading_)
            if (std::strncmp(r.path, path, kResourcePathSize - 1) == 0) {
                // Stops the expiry in ProcessRequests, because the returned pointer is used after
                // the lock is gone. The bytes stay until ProcessReleases handles a ReleaseFile for
                // this path.
                r.state = 1;
                break;
            }
        if (size != nullptr)
            *size = s.size;
        return s.data.data();
    }
    return nullptr;
}

void CResourceMgr::ReleaseFile(const char* path) {
    if (path == nullptr)
        return;
    std::lock_guard<std::mutex> g(releaseLock_);
    released_.emplace_back(path);
}

void CResourceMgr::ProcessReleases() {
    std::scoped_lock locks(loadingLock_, releaseLock_);
    for (const std::string& p : released_) {
        for (auto it = loading_.begin(); it != loading_.end(); ++it) {
            if (p == it->path) {
                FreeSlot(it->slot);
                loading_.erase(it);
                // The erase has invalidated the iterator, so the search must end here.
                break;
            }
        }
    }
    released_.clear();
}

void CResourceMgr::SetLoadRate(float rate) {
    std::lock_guard<std::mutex> g(rateLock_);
    rate_ = rate;
}

size_t CResourceMgr::loadingCount() {
    std::lock_guard<std::mutex> g(loadingLock_);
    return loading_.size();
}

size_t CResourceMgr::pendingCount() {
    std::lock_guard<std::mutex> g(pendingLock_);
    return pending_.size();
}

bool CResourceMgr::busy() {
    std::lock_guard<std::mutex> g(busyLock_);
    return busy_ != 0;
}

// ---------------------------------------------------------------------------------------------

namespace {

struct ModelBuildQueueState {
    std::unique_ptr<std::vector<uint8_t>> records[kModelBuildQueueSize];
    bool draining = false;
    NpcModelBuilder builder;
};

ModelBuildQueueState& Queue() {
    static ModelBuildQueueState q;
    return q;
}

// Expects at least a whole record head, which QueueModelBuild checks. The head is copied out
// because the byte buffer need not be aligned for it.
void Deliver(const std::vector<uint8_t>& bytes) {
    ModelBuildRecord head;
    std::memcpy(&head, bytes.data(), sizeof head);
    if (head.done != 0)
        return;
    OBJECT* target = ObjectAt(head.targetSlot);
    // The slot may have been emptied or given to another kind of object since the record was
    // queued, so the class id must still match.
    if (target == nullptr || target->classId != head.classId || !Queue().builder)
        return;
    void* model = Queue().builder(bytes.data() + sizeof head, bytes.size() - sizeof head);
    if (model == nullptr)
        return;
    auto* result = new ModelBuildResult{0, model};
    // A result of 0 means no receiver will take over the result, so it is freed here.
    if (PostObjectMessage(target, kModelBuiltMessage, reinterpret_cast<intptr_t>(result), 0) == 0)
        delete result;
}

}  // namespace

void SetNpcModelBuilder(NpcModelBuilder builder) { Queue().builder = std::move(builder); }
bool NpcModelBuilderInstalled() { return static_cast<bool>(Queue().builder); }

bool QueueModelBuild(const void* record, size_t size) {
    if (record == nullptr || size < sizeof(ModelBuildRecord))
        return false;
    ModelBuildQueueState& q = Queue();
    bool stored = false;
    for (auto& entry : q.records) {
        if (!entry) {
            const auto* p = static_cast<const uint8_t*>(record);
            entry = std::make_unique<std::vector<uint8_t>>(p, p + size);
            stored = true;
            break;
        }
    }
    // Outside a drain the new record is handled before this returns. During one, as when the
    // builder itself queues a record, the running loop picks it up instead of nesting another.
    if (!q.draining)
        DrainModelBuilds();
    return stored;
}

void DrainModelBuilds() {
    ModelBuildQueueState& q = Queue();
    q.draining = true;
    // Passes repeat until one finds nothing, because a delivery may fill an entry the pass has
    // already gone by.
    for (bool found = true; found;) {
        found = false;
        for (auto& entry : q.records) {
            if (!entry)
                continue;
            found = true;
            // Moving the bytes out first frees the entry for records queued during delivery and
            // keeps them alive if the queue is cleared meanwhile.
            std::unique_ptr<std::vector<uint8_t>> bytes = std::move(entry);
            Deliver(*bytes);
        }
    }
    q.draining = false;
}

int QueuedModelBuilds() {
    int n = 0;
    for (const auto& entry : Queue().records)
        n += entry ? 1 : 0;
    return n;
}

void SetModelBuildDraining(bool draining) { Queue().draining = draining; }

void ClearModelBuildQueue() {
    for (auto& entry : Queue().records)
        entry.reset();
    // Also lifts a hold set through SetModelBuildDraining.
    Queue().draining = false;
}
