// Pooled find-or-create by name (the road every texture user takes) and the matrix operations.
// The find by name is measured against a std::unordered_map<std::string> look-up of the same
// names (the floor) and against itself at 64 names (it should stay flat).
//
// The keys of the finds: every run, at 64 names as at 16,384, reads them from 16,384 separately
// allocated copies of its names (the 64-name runs cycle over copies of their 64), in the same
// stride. A key read from a large array costs two cache misses (its string, then its heap
// bytes) before the look-up starts; with only 64 keys, which stay in the first-level cache, the
// 64-name run would skip them, and the flatness ratio would set the pool and its keys' misses
// at 16,384 against the pool alone at 64. So both runs pay the same key fetch, and what grows
// from 64 to 16,384 is the pool's own cost (and the map's, in the floor); BM_KeysOnly shows the
// share that is the keys'.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "BenchRatio.h"
#include "core/ResourcePool.h"
#include "core/VectorMath.h"

namespace {

struct BenchResource : rozu::cResourcePoolItem {
    bool Create() override { return true; }
    bool Destroy() override { return true; }
    bool Disable() override { return true; }
    bool Restore() override { return true; }
    bool EvictIfIdle() override { return true; }
    bool Load(const char*) override { return true; }
    bool Save(const char*) override { return true; }
};

std::vector<std::string> Names(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back("datas\\ZURData\\Texture\\obj_" + std::to_string(i) + ".d2s");
    return names;
}

// 100,000 find-or-create calls over a working set of distinct names; every resource found or
// made keeps one reference, released at the end of the round.
void BM_PoolFindOrCreate(benchmark::State& state) {
    const int distinct = static_cast<int>(state.range(0));
    const std::vector<std::string> names = Names(distinct);
    std::vector<BenchResource*> held;
    held.reserve(100000);
    for (auto _ : state) {
        rozu::cResourcePool<BenchResource> pool;
        pool.Initialize(16);
        for (int i = 0; i < 100000; ++i) {
            const std::string& name = names[(i * 7919) % distinct];
            BenchResource* r = pool.FindResource(name);
            if (r == nullptr)
                r = pool.CreateResource(name);
            held.push_back(r);
        }
        for (BenchResource* r : held)
            r->Release();
        held.clear();
        pool.Shutdown();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_PoolFindOrCreate)->Arg(64)->Arg(1024)->Arg(16384);

constexpr size_t kKeyCopies = 16384;
constexpr size_t kKeyStride = 7919;  // prime: every copy is read once a cycle

// kKeyCopies separately allocated copies of the names, copy k of names[k % count].
std::vector<std::string> KeyCopies(const std::vector<std::string>& names) {
    std::vector<std::string> keys;
    keys.reserve(kKeyCopies);
    for (size_t k = 0; k < kKeyCopies; ++k)
        keys.push_back(names[k % names.size()]);  // a copy: its own heap bytes
    return keys;
}

size_t NextKey(size_t i) {
    return i + kKeyStride < kKeyCopies ? i + kKeyStride : i + kKeyStride - kKeyCopies;
}

// One FindResource on a pool of N names.
void BM_PoolFind(benchmark::State& state) {
    const int distinct = static_cast<int>(state.range(0));
    const std::vector<std::string> names = Names(distinct);
    const std::vector<std::string> keys = KeyCopies(names);
    rozu::cResourcePool<BenchResource> pool;
    pool.Initialize(16);
    for (const std::string& name : names)
        pool.CreateResource(name);
    size_t i = 0;
    for (auto _ : state) {
        BenchResource* r = pool.FindResource(keys[i]);
        benchmark::DoNotOptimize(r);  // its reference count only grows: nothing is freed here
        i = NextKey(i);
    }
    pool.Shutdown();
}
BENCHMARK(BM_PoolFind)->Arg(64)->Arg(16384);

void BM_FloorUnorderedMapFind(benchmark::State& state) {
    const int distinct = static_cast<int>(state.range(0));
    const std::vector<std::string> names = Names(distinct);
    const std::vector<std::string> keys = KeyCopies(names);
    std::unordered_map<std::string, uint16_t> map;
    for (size_t n = 0; n < names.size(); ++n)
        map.emplace(names[n], static_cast<uint16_t>(n));
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(keys[i]);
        benchmark::DoNotOptimize(it);
        i = NextKey(i);
    }
}
BENCHMARK(BM_FloorUnorderedMapFind)->Arg(64)->Arg(16384);

// What every find above pays before it looks anything up: the key's string, its bytes and their
// hash (the pool's own), in the same order. The part of the finds' time that is the keys'.
void BM_KeysOnly(benchmark::State& state) {
    const std::vector<std::string> keys = KeyCopies(Names(static_cast<int>(state.range(0))));
    size_t i = 0;
    for (auto _ : state) {
        const uint64_t h = rozu::HashNameBytes(keys[i].data(), keys[i].size());
        benchmark::DoNotOptimize(h);
        i = NextKey(i);
    }
}
BENCHMARK(BM_KeysOnly)->Arg(64)->Arg(16384);

rozu::matrix44 Sample(float k) {
    rozu::matrix44 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.At(r, c) = (r == c ? 4.0f : 0.0f) + k * (r * 4 + c + 1);
    return m;
}

void BM_Matrix44Multiply(benchmark::State& state) {
    rozu::matrix44 a = Sample(0.01f), b = Sample(0.02f);
    for (auto _ : state) {
        a = a * b;
        benchmark::DoNotOptimize(a);
        a = Sample(0.01f);
    }
}
BENCHMARK(BM_Matrix44Multiply);

void BM_Matrix44Invert(benchmark::State& state) {
    const rozu::matrix44 a = Sample(0.03f);
    for (auto _ : state) {
        rozu::matrix44 inv = a.Inverted();
        benchmark::DoNotOptimize(inv);
    }
}
BENCHMARK(BM_Matrix44Invert);

void BM_Matrix33Invert(benchmark::State& state) {
    rozu::matrix33 m;
    m.RotationZ(0.3f);
    m.At(0, 2) = 5.0f;
    for (auto _ : state) {
        rozu::matrix33 inv = m.Inverted();
        benchmark::DoNotOptimize(inv);
    }
}
BENCHMARK(BM_Matrix33Invert);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"BM_PoolFind/64", "BM_FloorUnorderedMapFind/64", 2.0},
                                 {"BM_PoolFind/16384", "BM_FloorUnorderedMapFind/16384", 2.0},
                                 {"BM_PoolFind/16384", "BM_PoolFind/64", 1.5}});
}
