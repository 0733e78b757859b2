// The pools' name index against plain ordered/unordered maps on long random runs of operations,
// and the pool's name rules (first name in byte order, several names per handle, names of no
// handle) against a model of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/NameIndex.h"
#include "core/ResourcePool.h"

using namespace rozu;

namespace {

// Names of every length class the hash and the compare treat apart (0, 1-3, 4-8, 9-16, 17-48,
// longer), most sharing long prefixes and differing in a few bytes, some with NUL and high bytes.
std::vector<std::string> NameSet(size_t count, std::mt19937& rng) {
    static const char* const kPrefixes[] = {"", "a", "tex\\", "datas\\ZURData\\Texture\\obj_",
                                            "datas\\ZURData\\Map\\Field01\\Terrain\\Detail\\tile_"};
    std::set<std::string> names;
    while (names.size() < count) {
        std::string name = kPrefixes[rng() % 5];
        const size_t tail = rng() % 12;
        for (size_t k = 0; k < tail; ++k)
            name.push_back(static_cast<char>(rng() % 8 == 0 ? rng() % 256 : 'a' + rng() % 4));
        if (rng() % 3 == 0)
            name += std::string(rng() % 70, 'x');
        names.insert(name);
    }
    return {names.begin(), names.end()};
}

TEST(ResourcePoolNames, IndexMatchesAMapOnRandomOperations) {
    struct Case {
        const char* what;
        unsigned seed;
        size_t names;  // distinct names drawn from
        int operations;
        int eraseShare;  // of 10 operations that change the index
        size_t slotsReached;
    } cases[] = {
        {"a few names, heavy churn in the smallest table (wrapping runs)", 1, 10, 4000, 5, 16},
        {"grows past several rehashes, then drains", 2, 3000, 30000, 3, 4096},
        {"erase-heavy: arena compaction while names remain", 3, 800, 20000, 6, 512},
        {"everything erased and inserted again", 4, 200, 12000, 8, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(c.seed);
        const std::vector<std::string> names = NameSet(c.names, rng);
        std::unordered_map<std::string, uint16_t> model;
        NameIndex index;
        size_t largestSlots = 0;
        for (int op = 0; op < c.operations; ++op) {
            const std::string& name = names[rng() % names.size()];
            const bool draining = c.eraseShare < 5 && op > c.operations * 3 / 4;
            if (static_cast<int>(rng() % 10) < (draining ? 9 : c.eraseShare)) {
                ASSERT_EQ(index.Erase(name), model.erase(name) == 1) << op;
            } else {
                // Values cover the whole range, the pool's "no handle" among them.
                const uint16_t value =
                    rng() % 4 == 0 ? kInvalidHandle : static_cast<uint16_t>(rng());
                uint16_t previous = 0x1234;
                auto found = model.find(name);
                const bool added = index.Assign(name, value, &previous);
                ASSERT_EQ(added, found == model.end()) << op;
                if (!added) {
                    ASSERT_EQ(previous, found->second) << op;
                }
                model[name] = value;
            }
            ASSERT_EQ(index.Size(), model.size()) << op;
            largestSlots = std::max(largestSlots, index.SlotCount());
            if (op % 97 == 0 || op == c.operations - 1) {
                for (const std::string& n : names) {
                    auto it = model.find(n);
                    const uint16_t want = it == model.end() ? 0x5A5A : it->second;
                    ASSERT_EQ(index.Find(n, 0x5A5A), want) << op << " " << n;
                    ASSERT_EQ(index.Contains(n), it != model.end());
                }
            }
        }
        EXPECT_GE(largestSlots, c.slotsReached);
        index.Clear();
        EXPECT_EQ(index.Size(), 0u);
        EXPECT_EQ(index.Find(names[0], 7), 7);
        EXPECT_TRUE(index.Assign(names[0], 3, nullptr));
        EXPECT_EQ(index.Find(names[0], 7), 3);
    }
}

TEST(ResourcePoolNames, ErasedNamesGiveBackTheirArenaBytes) {
    NameIndex index;
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i)
        names.push_back("datas\\ZURData\\Map\\Field01\\Terrain\\Detail\\Tiles\\tile_" +
                        std::to_string(i) + ".d2s");  // longer than a slot keeps in place
    for (size_t i = 0; i < names.size(); ++i)
        index.Assign(names[i], static_cast<uint16_t>(i), nullptr);
    const size_t full = index.ArenaBytes();
    ASSERT_GT(full, 0u);
    for (size_t i = 0; i < names.size(); ++i)
        if (i % 10 != 0)
            index.Erase(names[i]);
    EXPECT_LT(index.ArenaBytes(), full / 2);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(index.Find(names[i], kInvalidHandle), i % 10 == 0 ? i : kInvalidHandle);
}

TEST(ResourcePoolNames, HashSpreadsNamesThatShareAPrefix) {
    // A hash that loses the tail bytes would keep every answer right and every look-up slow.
    constexpr size_t kBuckets = 1u << 14;
    std::vector<bool> low(kBuckets), high(kBuckets);
    size_t lowUsed = 0, highUsed = 0;
    for (size_t i = 0; i < kBuckets; ++i) {
        const std::string name = "datas\\ZURData\\Texture\\obj_" + std::to_string(i) + ".d2s";
        const uint64_t h = HashNameBytes(name.data(), name.size());
        lowUsed += !low[h & (kBuckets - 1)];
        low[h & (kBuckets - 1)] = true;
        highUsed += !high[h >> 50];
        high[h >> 50] = true;
    }
    // Random placement fills 1 - 1/e (63%) of the buckets.
    EXPECT_GT(lowUsed, kBuckets * 58 / 100);
    EXPECT_GT(highUsed, kBuckets * 58 / 100);

#if defined(__SIZEOF_INT128__)
    std::mt19937_64 rng(5);
    for (int i = 0; i < 1000; ++i) {
        const uint64_t a = rng(), b = i < 4 ? (i % 2 ? 0 : ~0ull) : rng();
        const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
        ASSERT_EQ(name_bytes::FoldBy64BitProducts(a, b),
                  static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64));
    }
#endif
}

struct NamedResource : cResourcePoolItem {
    bool Create() override { return true; }
    bool Destroy() override { return true; }
    bool Disable() override { return true; }
    bool Restore() override { return true; }
    bool EvictIfIdle() override { return true; }
    bool Load(const char*) override { return true; }
    bool Save(const char*) override { return true; }
};

// The pool's name rules, as an ordered map.
struct NameModel {
    std::map<std::string, uint16_t> names;
    const std::string* First(uint16_t h) const {
        for (const auto& [name, handle] : names)
            if (handle == h)
                return &name;
        return nullptr;
    }
    void EraseFirst(uint16_t h) {
        if (const std::string* name = First(h))
            names.erase(*name);
    }
};

TEST(ResourcePoolNames, PoolNamesFollowTheModel) {
    std::mt19937 rng(11);
    const std::vector<std::string> names = NameSet(60, rng);
    cResourcePool<NamedResource> pool;
    pool.Initialize(4);
    NameModel model;
    std::vector<NamedResource*> live;
    for (int op = 0; op < 6000; ++op) {
        const std::string& name = names[rng() % names.size()];
        const int kind = static_cast<int>(rng() % 10);
        if (kind < 4) {
            NamedResource* r = pool.CreateResource(name);
            model.names[name] = r->handle;
            live.push_back(r);
        } else if (kind < 7 && !live.empty()) {
            const size_t k = rng() % live.size();
            const uint16_t h = live[k]->handle;
            EXPECT_EQ(live[k]->Release(), 0);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
            model.EraseFirst(h);
        } else {
            // Renames of live handles, of handles not (or no longer) given out, and of no handle:
            // the last two leave names on handles that a later create can be given.
            const uint16_t h = rng() % 4 == 0 ? kInvalidHandle
                               : rng() % 2 == 0 && !live.empty()
                                   ? live[rng() % live.size()]->handle
                                   : static_cast<uint16_t>(rng() % 40);
            pool.RenameResource(h, name);
            model.EraseFirst(h);
            model.names[name] = h;
        }
        if (op % 50 == 0) {
            for (const std::string& n : names) {
                auto it = model.names.find(n);
                ASSERT_EQ(pool.FindHandle(n), it == model.names.end() ? kInvalidHandle : it->second)
                    << op;
            }
            for (uint16_t h = 0; h < 40; ++h) {
                const std::string* want = model.First(h);
                const std::string* got = pool.NameOf(h);
                ASSERT_EQ(got == nullptr, want == nullptr) << op << " handle " << h;
                if (want) {
                    ASSERT_EQ(*got, *want) << op << " handle " << h;
                }
            }
        }
    }
    for (NamedResource* r : live)
        r->Release();
    pool.Shutdown();
}

TEST(ResourcePoolNames, NameKeepsItsAddressWhenItPassesToAnotherHandle) {
    cResourcePool<NamedResource> pool;
    pool.Initialize(16);
    NamedResource* a = pool.CreateResource("shared.dds");
    NamedResource* b = pool.CreateResource("b.dds");
    const std::string* entry = a->GetPoolEntry();
    ASSERT_NE(entry, nullptr);
    b->SetName("shared.dds");  // b's own name goes; the shared one passes from a to b
    EXPECT_EQ(b->GetPoolEntry(), entry);
    EXPECT_EQ(*entry, "shared.dds");
    EXPECT_EQ(pool.FindHandle("b.dds"), kInvalidHandle);
    EXPECT_EQ(a->GetPoolEntry(), nullptr);
    a->Release();
    b->Release();
    pool.Shutdown();
}

TEST(ResourcePoolNames, ElementsFollowThePages) {
    cResourcePool<NamedResource> pool;
    pool.Initialize(16);
    std::vector<NamedResource*> made;
    for (int i = 0; i < 17; ++i)
        made.push_back(pool.CreateResource("r" + std::to_string(i)));
    NamedResource* last = made.back();
    EXPECT_EQ(pool.GetResource(16), last);
    EXPECT_EQ(pool.GetResource(32), nullptr);  // a page never made
    EXPECT_EQ(pool.GetResource(kInvalidHandle), nullptr);
    NamedResource* found = pool.FindResource("r16");
    EXPECT_EQ(found, last);
    found->Release();
    last->Release();  // the wholly free last page goes
    EXPECT_EQ(pool.GetResource(16), nullptr);
    pool.RenameResource(16, "ghost");  // a name of a handle whose page is gone finds nothing
    EXPECT_EQ(pool.FindResource("ghost"), nullptr);
    EXPECT_EQ(pool.FindHandle("ghost"), 16);
    made.pop_back();
    for (NamedResource* r : made)
        r->Release();
    pool.Shutdown();
}

}  // namespace
