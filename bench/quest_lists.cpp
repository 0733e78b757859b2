// The quest book's list builds over a table of 1,000 quests (a third started, the rest to take
// or not yet ready) and the quest marks of 200 NPCs, against a floor that does the same filters
// and stable sorts over plain copies of the records' numbers: the step, the level, the category
// and the current point's NPC kept in one flat array, the requirement test left out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "BenchRatio.h"
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/QuestTable.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/status/quests/QuestBook.h"

namespace {

constexpr int kQuests = 1000, kNpcs = 200;

class Player : public LocalPlayerLink {
public:
    OBJECT* PlayerObject() override { return &object; }
    int32_t SelectedTargetSlot() const override { return 0xFFFF; }
    void SetSelectedTargetSlot(int32_t) override {}
    OBJECT object{0, false};
};

struct Table {
    Player player;
    Table() {
        auto& list = QuestList();
        list.clear();
        for (int i = 0; i < kQuests; ++i) {
            QuestRecord q;
            q.id = static_cast<uint32_t>(i + 1);
            q.name = "quest";
            q.values[0] = static_cast<uint8_t>(i % 40);  // level
            q.values[7] = static_cast<uint8_t>(i % 5);   // category
            for (int s = 0; s < 3; ++s) {
                QuestStep st;
                st.id = 1 + (i * 7 + s) % kNpcs;
                if (s == 0)
                    st.entries.push_back({static_cast<int64_t>(9000 + i % 10), 0, 101, 1, 1});
                q.steps.push_back(st);
            }
            list.push_back(q);
        }
        ClearQuestProgress();
        for (int i = 0; i < kQuests; i += 3)
            ProgressAt(i)->step = 1 + static_cast<uint32_t>(i % 2);
        OwnCharacterInfo().level = 20;
        SetLocalPlayer(&player);
    }
};

Table& T() {
    static Table table;
    return table;
}

void BM_QuestLists(benchmark::State& state) {
    T();
    std::vector<QuestListEntry> a, b, c;
    for (auto _ : state) {
        BuildInProgressList(a, 0);
        BuildAvailableList(b, 0);
        int marks = 0;
        for (int npc = 1; npc <= kNpcs; ++npc) {
            BuildNpcQuestList(c, npc);
            marks += GetNpcQuestMark(npc);
        }
        benchmark::DoNotOptimize(marks);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_QuestLists)->Unit(benchmark::kMillisecond);

// The same walks over flat copies: one pass per list and per NPC, the same stable sorts.
void BM_FloorFlatLists(benchmark::State& state) {
    T();
    struct Flat {
        uint32_t step, steps;
        int level, category, pointNpc, startNpc;
    };
    std::vector<Flat> flat;
    for (size_t i = 0; i < QuestList().size(); ++i) {
        const QuestRecord& q = QuestList()[i];
        const uint32_t step = StepAt(static_cast<int>(i));
        flat.push_back({step, static_cast<uint32_t>(q.steps.size()), q.values[0], q.values[7],
                        static_cast<int>(step < q.steps.size() ? q.steps[step].id : 0),
                        static_cast<int>(q.steps[0].id)});
    }
    const int level = OwnCharacterInfo().level;
    std::vector<QuestListEntry> a, b, c;
    auto byLevel = [&](bool zeroLast) {
        return [&, zeroLast](const QuestListEntry& x, const QuestListEntry& y) {
            if (x.state != y.state)
                return x.state < y.state;
            int lx = flat[static_cast<size_t>(x.position)].level,
                ly = flat[static_cast<size_t>(y.position)].level;
            if (zeroLast) {
                lx = lx == 0 ? 256 : lx;
                ly = ly == 0 ? 256 : ly;
            }
            return lx < ly;
        };
    };
    for (auto _ : state) {
        a.clear();
        b.clear();
        for (size_t i = 0; i < flat.size(); ++i) {
            const Flat& f = flat[i];
            if (f.step >= 1 && f.step < f.steps)
                a.push_back({static_cast<int32_t>(i), f.step + 1 == f.steps ? 1 : 0});
            else if (f.step == 0 && f.level <= level)
                b.push_back({static_cast<int32_t>(i), 0});
        }
        std::stable_sort(a.begin(), a.end(), byLevel(false));
        std::stable_sort(b.begin(), b.end(), byLevel(true));
        int marks = 0;
        for (int npc = 1; npc <= kNpcs; ++npc) {
            c.clear();
            for (size_t i = 0; i < flat.size(); ++i) {
                const Flat& f = flat[i];
                if (f.step < f.steps && f.pointNpc == npc) {
                    const int s = f.step == 0 ? (f.level <= level ? 2 : 3) : 0;
                    c.push_back({static_cast<int32_t>(i), s});
                    marks |= 1 << s;
                }
            }
            std::stable_sort(c.begin(), c.end(), byLevel(false));
        }
        benchmark::DoNotOptimize(marks);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_FloorFlatLists)->Unit(benchmark::kMillisecond);

}  // namespace

// The lists are wanted within twice the flat walks' time.
int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_QuestLists", "BM_FloorFlatLists", 2.0}});
}
