/*
 * Checks the handle pool from its page arithmetic up to the registry that groups several pools.
 * The fake resource records destroy, disable and restore calls through a file-level pointer, so a
 * test that reads them points it at its own vector before making resources and clears it before
 * that vector goes. The expected handles depend on the order of calls within each test: fresh
 * handles count up from 0, and released ones are given out again before new ones.
 */
#include "core/ResourcePool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ResourcePoolRegistry.h"

using namespace rozu;

namespace {

// Null while no test is listening; Note then drops the call.
std::vector<std::string>* g_calls = nullptr;

struct FakeResource : cResourcePoolItem {
    // The handle is part of the entry, so it must still be set when the pool calls Destroy: a
    // resource on handle 0 leaves "destroy:0".
    void Note(const char* what) {
        if (g_calls)
            g_calls->push_back(std::string(what) + ":" + std::to_string(handle));
    }
    bool Create() override {
        stateFlags = kResourceCreated | kResourceDisabled;
        return true;
    }
    bool Destroy() override {
        Note("destroy");
        stateFlags &= ~kResourceCreated;
        return true;
    }
    bool Disable() override {
        Note("disable");
        return true;
    }
    bool Restore() override {
        Note("restore");
        return true;
    }
    bool EvictIfIdle() override { return true; }
    bool Load(const char*) override { return true; }
    bool Save(const char*) override { return true; }
};

}  // namespace

// The page is the power of two nearest to the grow size, and a tie goes up: 20 gives 16, but 24,
// midway between 16 and 32, gives 32. The smallest page is 2.
TEST(ResourcePool, PageSizeTable) {
    struct Case {
        uint16_t grow, page;
    } cases[] = {
        {0, 2},   {1, 2},   {2, 2}, {16, 16},       {20, 16},  {24, 32},
        {40, 32}, {48, 64}, {3, 4}, {32768, 32768}, {49152, 2}};  // 2^16 wraps to 0, clamped to 2
    for (const auto& c : cases) {
        uint16_t size, mask, shift;
        ComputePageGeometry(c.grow, size, mask, shift);
        EXPECT_EQ(size, c.page) << "grow " << c.grow;
        EXPECT_EQ(mask, size - 1);
    }
}

TEST(ResourcePool, HandlesPagesAndReuseOrder) {
    cDataPool<FakeResource> pool;
    pool.Initialize(16);
    std::vector<uint16_t> h;
    for (int i = 0; i < 17; ++i)
        h.push_back(pool.AllocateHandle());
    EXPECT_EQ(h[16], 16);  // page 1, index 0
    EXPECT_EQ(pool.PageCount(), 2u);
    // Handle 16 is still in use on page 1, so emptying page 0 must not remove it or shift the
    // pages after it.
    for (int i = 0; i < 16; ++i)
        pool.ReleaseHandle(h[i]);
    // ReleaseHandle takes the variable by reference and overwrites it once the handle is freed.
    EXPECT_EQ(h[0], kInvalidHandle);
    EXPECT_EQ(pool.PageCount(), 2u);  // a page in the middle stays
    pool.ReleaseHandle(h[16]);
    EXPECT_EQ(pool.PageCount(), 1u);  // the wholly free last page goes

    std::vector<uint16_t> full;
    for (int i = 0; i < 16; ++i)
        full.push_back(pool.AllocateHandle());
    // Copies, because a release overwrites its argument.
    uint16_t five = 5, nine = 9;
    pool.ReleaseHandle(five);
    pool.ReleaseHandle(nine);
    uint16_t again = 9;
    pool.ReleaseHandle(again);  // already free: nothing changes
    EXPECT_EQ(again, 9);
    uint16_t invalid = kInvalidHandle;
    pool.ReleaseHandle(invalid);
    // Last released, first reused: 9 comes before 5, and page 1 is opened again only when page 0
    // is full, which makes the next handle 16.
    EXPECT_EQ(pool.AllocateHandle(), 9);
    EXPECT_EQ(pool.AllocateHandle(), 5);
    EXPECT_EQ(pool.AllocateHandle(), 16);
    int used = 0;
    pool.ForEachUsed([&](cDataPoolInterface*, uint16_t, void*) { ++used; });
    EXPECT_EQ(used, 17);
    pool.Shutdown();
    EXPECT_EQ(pool.PageCount(), 0u);
}

// A pool holds at most 0xFFFF elements (handles 0 to 0xFFFE): once they are all given out a
// further allocation or named resource is refused, never a handle that wraps onto handle 0.
TEST(ResourcePool, FullPoolRefusesRatherThanWrapping) {
    cResourcePool<FakeResource> pool;
    // Two pages of 32768 make 65536 slots, one more than there are valid handles; the last slot's
    // number would be kInvalidHandle itself.
    pool.Initialize(32768);
    auto& data = pool.Data();
    for (uint32_t i = 0; i < kInvalidHandle; ++i)
        ASSERT_EQ(data.AllocateHandle(), i);
    EXPECT_EQ(data.AllocateHandle(), kInvalidHandle);
    EXPECT_EQ(data.PageCount(), 2u);
    EXPECT_EQ(pool.CreateResource("one too many"), nullptr);
    // A refused creation must not leave its name behind.
    EXPECT_EQ(pool.FindHandle("one too many"), kInvalidHandle);
    uint16_t seven = 7;
    data.ReleaseHandle(seven);
    EXPECT_EQ(pool.AddResource("seven"), 7);
    pool.Shutdown();
}

TEST(ResourcePool, DuplicateNamesAndReleases) {
    std::vector<std::string> calls;
    g_calls = &calls;
    cResourcePool<FakeResource> pool;
    pool.Initialize(16);
    pool.resourceCode = 0x2;
    FakeResource* a = pool.CreateResource("tex.dds");
    FakeResource* b = pool.CreateResource("tex.dds");
    FakeResource* keep = pool.CreateResource("keep");  // holds the page while a and b go
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(b->resourceCode, 0x2u);
    // FindResource adds a reference, so b takes two releases below before it is destroyed.
    FakeResource* found = pool.FindResource("tex.dds");
    EXPECT_EQ(found, b);
    EXPECT_EQ(b->RefCount(), 2);
    EXPECT_EQ(pool.FindResource("TEX.dds"), nullptr);  // names compare case-sensitively
    ASSERT_NE(b->GetPoolEntry(), nullptr);
    EXPECT_EQ(*b->GetPoolEntry(), "tex.dds");
    EXPECT_EQ(a->GetPoolEntry(), nullptr);

    EXPECT_EQ(a->Release(), 0);  // its name was taken over: no map entry erased
    EXPECT_EQ(pool.FindHandle("tex.dds"), b->handle);
    b->Release();
    EXPECT_EQ(b->Release(), 0);
    EXPECT_EQ(pool.FindHandle("tex.dds"), kInvalidHandle);
    EXPECT_EQ(calls, (std::vector<std::string>{"destroy:0", "destroy:1"}));
    EXPECT_EQ(b->Release(), -1);  // below zero removes nothing
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(keep->Release(), 0);
    // Cleared before the vector goes out of scope, so that no later test writes to it.
    g_calls = nullptr;
    pool.Shutdown();
}

TEST(ResourcePool, RenameTakesOverTheName) {
    cResourcePool<FakeResource> pool;
    pool.Initialize(16);
    FakeResource* a = pool.CreateResource("a");
    FakeResource* b = pool.CreateResource("b");
    a->SetName("c");
    EXPECT_EQ(pool.FindHandle("a"), kInvalidHandle);
    EXPECT_EQ(*a->GetPoolEntry(), "c");
    b->SetName("c");  // the name now leads to b; a has none
    EXPECT_EQ(pool.FindHandle("c"), b->handle);
    EXPECT_EQ(a->GetPoolEntry(), nullptr);
    EXPECT_EQ(a->Release(), 0);
    EXPECT_EQ(pool.FindHandle("c"), b->handle);  // a's removal erased no entry
    b->Release();
    EXPECT_EQ(pool.FindHandle("c"), kInvalidHandle);
    pool.Shutdown();
}

TEST(ResourcePool, RegistryGroupsInRegistrationOrder) {
    std::vector<std::string> calls;
    g_calls = &calls;
    ResourcePoolRegistry registry;
    // Constructing a registry makes it the one the global accessor returns.
    EXPECT_EQ(GetResourcePoolRegistry(), &registry);
    cResourcePool<FakeResource> game, dev1, dev2;
    for (auto* p : {&game, &dev1, &dev2})
        p->Initialize(16);
    game.resourceCode = 0x2;
    dev1.resourceCode = 0x10000;
    dev2.resourceCode = 0x20000;
    // Codes 0x10000 and 0x20000 both fall into group 0 and 0x2 into group 2, so the two
    // invalidations below reach all three pools.
    registry.Register(0x2, &game);
    registry.Register(0x10000, &dev1);
    registry.Register(0x20000, &dev2);
    game.CreateResource("g");
    dev1.CreateResource("d1");
    dev2.CreateResource("d2");
    registry.InvalidateGroup(0);
    registry.InvalidateGroup(2);
    // Each pool counts its own handles from 0, so the three entries look alike.
    EXPECT_EQ(calls, (std::vector<std::string>{"disable:0", "disable:0", "disable:0"}));
    EXPECT_EQ(registry.Group(0).size(), 2u);
    EXPECT_EQ(registry.Unregister(0x10000), &dev1);
    EXPECT_EQ(registry.Unregister(0x10000), nullptr);
    EXPECT_EQ(registry.Group(0).size(), 1u);
    EXPECT_EQ(registry.FindHandle(0x20000, "d2"), 0);
    cResourcePoolItem* r = registry.FindResourceForCode(0x20000, "d2");
    ASSERT_NE(r, nullptr);
    // One reference from CreateResource and one from the look-up.
    EXPECT_EQ(r->RefCount(), 2);
    g_calls = nullptr;
    for (auto* p : {&game, &dev1, &dev2})
        p->Shutdown();
}
