#pragma once
// A preloader of whole files into reusable memory slots (request, promotion, loading, expiry and
// release steps, each list under its own lock) with an idle low-priority worker, and beside it
// a small queue of deferred model builds delivered to their objects as a queued message.
// Nothing in the client creates the loader or queues a build; both are kept complete.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

constexpr int kResourcePathSize = 512;

struct ResourceRequest {
    char path[kResourcePathSize] = {};
    int32_t* status = nullptr;  // the requester's: 1 loaded, 0 not loaded
    int32_t state = -1;         // -1 not loaded yet, 0 loaded, 1 handed out
    int32_t slot = -1;
};

struct ResourceSlot {
    std::vector<uint8_t> data;  // capacity bytes
    char path[kResourcePathSize] = {};
    int32_t capacity = 0;
    int32_t size = 0;
    uint8_t inUse = 0;
    uint32_t loadTime = 0;
};

class CResourceMgr {
public:
    using Clock = std::function<uint32_t()>;  // GetTickCount milliseconds
    // slotCount 0: chosen by the available physical memory (20 above 500,000 bytes, 5 at
    // 250,000 or less, else 10).
    explicit CResourceMgr(int slotCount = 0, Clock clock = {});
    virtual ~CResourceMgr();
    CResourceMgr(const CResourceMgr&) = delete;
    CResourceMgr& operator=(const CResourceMgr&) = delete;

    static int SlotCountForMemory(uint64_t availableBytes);

    // 0 for an empty path or one already pending or loading; else queued, 1.
    int RequestFile(int32_t* status, const char* path);
    void PromoteRequests();
    void ProcessRequests();
    // The slot's bytes and size once loaded (the request is marked handed out); else null.
    const uint8_t* GetLoadedFile(const char* path, int32_t* size);
    void ReleaseFile(const char* path);
    void ProcessReleases();
    void SetLoadRate(float rate);

    int slotCount() const { return static_cast<int>(slots_.size()); }
    const ResourceSlot& slot(int i) const { return slots_[static_cast<size_t>(i)]; }
    size_t loadingCount();
    size_t pendingCount();
    bool busy();

private:
    // A slot number, -1 with no free slot, -2 when the file cannot be opened.
    int LoadIntoSlot(const char* path);
    void FreeSlot(int slot);
    void WorkerMain();

    std::vector<ResourceRequest> loading_;
    std::vector<ResourceRequest> pending_;
    std::vector<std::string> released_;
    std::vector<ResourceSlot> slots_;
    float rate_ = 0;
    int32_t busy_ = 0;
    Clock clock_;

    std::mutex busyLock_, releaseLock_, pendingLock_, rateLock_, loadingLock_;

    // The worker has nothing to do; it waits for the stop flag and is joined.
    std::thread worker_;
    std::mutex workerLock_;
    std::condition_variable workerWake_;
    bool stop_ = false;
};

// Deferred model builds: 400 records, delivered as object message 1104 to the object still in
// the record's slot with the record's class id.
constexpr int kModelBuildQueueSize = 400;
constexpr int kModelBuiltMessage = 1104;

struct ModelBuildRecord {
    int32_t done = 0;
    int32_t targetSlot = 0;
    int32_t classId = 0;
    // then the model description the NPC model builder reads
};

// What message 1104 carries (its parameter); the receiver deletes it.
struct ModelBuildResult {
    uint8_t flag = 0;
    void* model = nullptr;
};

// The NPC model builder: a model from the description bytes after the record head; null when
// nothing was built (then nothing is sent).
using NpcModelBuilder = std::function<void*(const uint8_t* description, size_t size)>;
// owner: subsystem 9, NPCs (no builder before the NPC model code registers one)
void SetNpcModelBuilder(NpcModelBuilder builder);
bool NpcModelBuilderInstalled();

// Copies the record (size bytes, at least the head) into the first free entry and drains the
// queue unless a drain is running; false when the record was dropped (queue full, too short).
bool QueueModelBuild(const void* record, size_t size);
void DrainModelBuilds();
int QueuedModelBuilds();
// Tests: hold the queue as a running drain would.
void SetModelBuildDraining(bool draining);
void ClearModelBuildQueue();
