// A crowded town: the demo map 101 entered as the client enters it with 200 player characters,
// 300 NPCs of the demo's monster kinds, 50 pets beside their owners and 500 live effects, drawn
// through the main loop's frame on the null device and on the GL device. A third of the people
// stand, a third walk and a third fight, as the server's packets make them (through the
// dispatcher, every frame a share of them): the characters' moves (101) and attacks (10), the
// NPCs' moves (116) and attacks (8709). The effects are the manager's own: the meditation rings
// of the characters standing and the hit marks of the fights, a new mark made for each one
// that ends, so that 500 stay alive.
// The figure is the process's CPU time per frame (every thread: the GL driver's too); the
// floor is the same frame with drawing switched off (the update pass, the packets and
// everything else but drawing, with the NPCs' and pets' animation sampled as their draws sample
// it, as the characters' update pass samples theirs), measured in the same run, and the goal's
// figure takes them in pairs, a drawing frame and then the next frame without drawing (see
// RunFramePairs), beside the two measured in blocks. The GL frame is printed against the null
// frame with the GL driver's share. Then the null frame with 50, 100, 200 and 500 NPCs (the
// rest of the crowd the same), measured in rounds of every count (BM_CrowdFrameNullGrowth): its
// cost per NPC, and whether it grows linearly or better.
#include <array>
#include <iterator>

#include "WorldScene.h"
#include "app/ClientInputReplay.h"
#include "effect/CEffectManager.h"
#include "effect/CObjectInterface.h"
#include "framework/FrameClock.h"

namespace {

using bench::Backend;

constexpr int kCharacters = 200;
constexpr int kNpcs = 300;
constexpr int kPets = 50;
constexpr int kEffects = 500;
constexpr int kScaleSteps[] = {50, 100, 200, 500};

bench::SceneLayout CrowdLayout() {
    bench::SceneLayout l;
    l.characters = kCharacters;
    l.npcs = kNpcs;
    l.pets = kPets;
    l.columns = 20;
    l.spacing = 8;
    l.rings = {60.0f, 80.0f, 100.0f, 120.0f, 40.0f};
    l.npcHitPoints = 1000000;  // the fights' blows never end one
    l.parserFirst = true;      // the characters and pets as the server's records bring them
    return l;
}

void Put16(std::vector<uint8_t>& p, size_t at, uint16_t v) {
    std::memcpy(&p[at], &v, 2);
}
void Put32(std::vector<uint8_t>& p, size_t at, int32_t v) {
    std::memcpy(&p[at], &v, 4);
}
void PutF(std::vector<uint8_t>& p, size_t at, float v) {
    std::memcpy(&p[at], &v, 4);
}

class Crowd final : public bench::WorldScene {
public:
    Crowd() : WorldScene(CrowdLayout()) {}

protected:
    void AfterEntry() override {
        frame_ = 0;
        TopUpEffects();
        std::printf("effects alive: %d\n", LiveOwn());
    }
    void BeforeFrame() override {
        ++frame_;
        Walk();
        Fight();
    }
    // The marks that ended in this frame's draws are made again in this frame: a frame without
    // drawing that followed it would otherwise pay for them.
    void AfterFrame() override { TopUpEffects(); }
    void BeforeLeave() override {
        if (CEffectManager* m = TheEffectManager())
            for (EffectObject* e : effects_)
                m->Destroy(e);
        effects_.clear();
    }

private:
    static int Role(int i) { return i % 3; }  // 0 stands, 1 walks, 2 fights
    static int32_t CharacterId(int i) { return bench::kFirstCharacterId + i; }
    static int32_t NpcId(int j) { return kFirstNpcId + 1 + j; }
    // The NPC a fighting character strikes, and the character a fighting NPC strikes.
    int FoeOfCharacter(int i) const { return (i * 7) % NpcCount(); }
    static int FoeOfNpc(int j) { return 3 * ((j * 7) % (kCharacters / 3)) + 2; }

    static void Deliver(std::vector<uint8_t>& packet, int32_t id, uint16_t opcode) {
        Put16(packet, 0, uint16_t(id));
        Put16(packet, 2, opcode);
        Put16(packet, 4, uint16_t(packet.size() - 6));
        Receive(packet.data(), int(packet.size()));
    }

    // Every frame a tenth of the walkers set out: to a point six units aside of where they
    // stand, or back.
    void Walk() {
        const int turn = frame_ % 10;
        const bool out = (frame_ / 10) % 2 == 0;
        for (int i = 1; i < kCharacters; ++i) {
            if (Role(i) != 1 || (i / 3) % 10 != turn)
                continue;
            float home[3], to[3];
            CharacterSpot(i, home);
            std::memcpy(to, home, sizeof to);
            if (out)
                to[0] += 6.0f, to[2] += 4.0f;
            std::vector<uint8_t> p(44, 0);
            p[6] = 2;  // a walk
            PutF(p, 10, to[0]), PutF(p, 14, to[1]), PutF(p, 18, to[2]);
            PutF(p, 22, home[0]), PutF(p, 26, home[1]), PutF(p, 30, home[2]);
            PutF(p, 38, 50.0f);
            Deliver(p, CharacterId(i), 101);
        }
        for (int j = 0; j < NpcCount(); ++j) {
            if (Role(j) != 1 || (j / 3) % 10 != turn)
                continue;
            float at[3];
            NpcSpot(j, NpcCount(), at);
            std::vector<uint8_t> p(34, 0);
            PutF(p, 6, at[0] + (out ? 5.0f : 0.0f)), PutF(p, 10, at[2]), PutF(p, 14, at[1]);
            Put32(p, 30, Layout().npcHitPoints);
            Deliver(p, NpcId(j), 116);
        }
    }

    // Every frame a twentieth of the fighters strike: a character's blow on its NPC (the
    // attack result, 10) and an NPC's attack (8709), which misses so that the own character
    // stays on its feet.
    void Fight() {
        const int turn = frame_ % 20;
        for (int i = 1; i < kCharacters; ++i) {
            if (Role(i) != 2 || (i / 3) % 20 != turn)
                continue;
            float at[3];
            CharacterSpot(i, at);
            std::vector<uint8_t> p(78, 0);
            Put16(p, 6, uint16_t(NpcId(FoeOfCharacter(i))));
            Put32(p, 10, 1);  // the damage
            PutF(p, 38, at[0]), PutF(p, 42, at[1]), PutF(p, 46, at[2]);
            p[51] = 1;  // one hit
            Deliver(p, CharacterId(i), 10);
        }
        for (int j = 0; j < NpcCount(); ++j) {
            if (Role(j) != 2 || (j / 3) % 20 != turn)
                continue;
            float at[3];
            NpcSpot(j, NpcCount(), at);
            std::vector<uint8_t> p(34, 0);
            Put16(p, 6, uint16_t(CharacterId(FoeOfNpc(j))));
            Put16(p, 8, 29);  // the attack motion
            PutF(p, 14, at[0]), PutF(p, 18, at[1]), PutF(p, 22, at[2]);
            Put32(p, 30, 1);  // a miss
            Deliver(p, NpcId(j), 8709);
        }
    }

    int LiveOwn() {
        int live = 0;
        for (EffectObject* e : effects_)
            live += IsLiveEffect(e) ? 1 : 0;
        return live;
    }

    // The effects that ended go; the meditation rings of the standing characters come back
    // first, then hit marks of the fights (an NPC struck by its character) make up the rest.
    void TopUpEffects() {
        CEffectManager* m = TheEffectManager();
        if (!m)
            return;
        std::vector<bool> ringed(kCharacters, false);
        size_t live = 0;
        for (size_t k = 0; k < effects_.size(); ++k) {
            if (!IsLiveEffect(effects_[k]))
                continue;
            if (kinds_[k] >= 0)
                ringed[size_t(kinds_[k])] = true;
            effects_[live] = effects_[k];
            kinds_[live++] = kinds_[k];
        }
        effects_.resize(live);
        kinds_.resize(live);
        for (int i = 0; i < kCharacters && int(effects_.size()) < kEffects; ++i) {
            if (Role(i) != 0 || ringed[size_t(i)])
                continue;
            OBJECT* o = FindObjectByIdAndClass(CharacterId(i), ObjectClassId::kPlayerCharacter);
            if (!o)
                continue;
            EffectCreation c;
            c.kind = EffectKind::kMeditation;
            c.owner = o->slotIndex;
            if (EffectObject* e = m->Create(c)) {
                effects_.push_back(e);
                kinds_.push_back(i);
            }
        }
        for (int tries = 0; int(effects_.size()) < kEffects && tries < 2 * kEffects; ++tries) {
            const int i = 3 * (next_++ % (kCharacters / 3)) + 2;
            OBJECT* striker =
                FindObjectByIdAndClass(CharacterId(i), ObjectClassId::kPlayerCharacter);
            OBJECT* struck = FindObjectByIdAndClass(NpcId(FoeOfCharacter(i)), ObjectClassId::kNpc);
            if (!striker || !struck)
                continue;
            EffectCreation c;
            c.kind = EffectKind::kHitMark;
            c.owner = struck->slotIndex;
            c.target = striker->slotIndex;
            c.id = next_ % 2 ? 2 : 0;  // a monster's hit mark or the plain one
            if (EffectObject* e = m->Create(c)) {
                effects_.push_back(e);
                kinds_.push_back(-1);
            }
        }
    }

    int frame_ = 0;
    int next_ = 0;
    std::vector<EffectObject*> effects_;
    std::vector<int> kinds_;  // the standing character of a ring, -1 for a hit mark
};

Crowd& TheCrowd() {
    static Crowd crowd;
    return crowd;
}

// Frames drawn, unmeasured, after the NPCs' number changed and the new ones' fade-in was
// ended: their first motions start.
constexpr int kSettleFrames = 100;

void SettleNpcs(int npcs, int frames) {
    TheCrowd().SetNpcCount(npcs);
    TheCrowd().EndNpcFadeIns();
    for (int i = 0; i < frames; ++i)
        TheCrowd().Frame(true);
}

void UseNpcs(Backend backend, int npcs) {
    if (TheCrowd().Enter(backend) && TheCrowd().NpcCount() != npcs)
        SettleNpcs(npcs, kSettleFrames);
}

void RunCrowd(benchmark::State& state, Backend backend, bool draw, int npcs) {
    UseNpcs(backend, npcs);
    bench::RunFrames(state, TheCrowd(), backend, draw);
}

void BM_CrowdFrameNull(benchmark::State& state) {
    RunCrowd(state, Backend::kNull, true, kNpcs);
}
void BM_CrowdFrameNullWithoutDrawing(benchmark::State& state) {
    RunCrowd(state, Backend::kNull, false, kNpcs);
}
// The frame against its floor in pairs, frame by frame (the goal's figure).
void BM_CrowdFrameNullPairs(benchmark::State& state) {
    UseNpcs(Backend::kNull, kNpcs);
    bench::RunFramePairs(state, TheCrowd(), Backend::kNull);
}

// The growth's rounds. Each count is measured over two whole periods of the once-a-second
// scan at the fixed step (a scan each 34 frames, dearer with every NPC), so that every
// count's frames hold the same number of scans, after 10 frames unmeasured: only the first two or
// three frames after a change cost more.
constexpr int kScanFrames = 1000 / int(kClientInputFrameStepMs) + 1;
constexpr int kRoundFrames = 2 * kScanFrames;
constexpr int kRoundSettleFrames = 10;
constexpr int kRoundPairs = 8;
constexpr size_t kSteps = std::size(kScaleSteps);
// The order of a round's counts: each range's two ends one after the other (50 and 200, 200
// and 500), and the next round the other way round.
constexpr size_t kRoundOrder[kSteps] = {0, 2, 3, 1};

// The cost per NPC added from 50 to 200, and from 200 to 500, in one pair's frames.
double LowerRange(const std::array<double, kSteps>& ms) {
    return (ms[2] - ms[0]) / double(kScaleSteps[2] - kScaleSteps[0]);
}
double UpperRange(const std::array<double, kSteps>& ms) {
    return (ms[3] - ms[2]) / double(kScaleSteps[3] - kScaleSteps[2]);
}

// Every pair of rounds' frame at each count, the pairs of every repetition together.
using GrowthPair = std::array<double, kSteps>;
std::vector<GrowthPair>& GrowthPairs() {
    static std::vector<GrowthPair> pairs;
    return pairs;
}

// Over some pairs: the median frame at each count, and the medians of the pairs' own costs
// per NPC added in each range.
struct GrowthMedians {
    GrowthPair ms{};
    double lower = 0, upper = 0;
};
GrowthMedians MediansOf(std::vector<GrowthPair>::const_iterator first,
                        std::vector<GrowthPair>::const_iterator last) {
    GrowthMedians m;
    for (size_t k = 0; k < kSteps; ++k) {
        std::vector<double> v;
        for (auto p = first; p != last; ++p)
            v.push_back((*p)[k]);
        m.ms[k] = bench::MedianOf(v);
    }
    std::vector<double> lowers, uppers;
    for (auto p = first; p != last; ++p) {
        lowers.push_back(LowerRange(*p));
        uppers.push_back(UpperRange(*p));
    }
    m.lower = bench::MedianOf(lowers);
    m.upper = bench::MedianOf(uppers);
    return m;
}

// The null frame at 50, 100, 200 and 500 NPCs in rounds of every count. Measured one count
// after another seconds apart, the 50-NPC frame alone moved from 1.9 to 5.2 ms between runs on
// a shared machine, and the costs per NPC added, a few microseconds, said "worse than linear"
// in one run and "linear or better" in the next. Each iteration is a pair of rounds, the
// second in the opposite order, so that a machine getting faster or slower over the pair
// weighs on each count alike; the pair's frame at each count is the mean of its two rounds'.
// Each pair's frames at each count are kept for the figure (GrowthPairs); each repetition
// also adds the medians over its own pairs: each count's frame, and the cost per NPC added from
// 50 to 200 ("lower") and from 200 to 500 ("upper"), each pair's from its own frames.
void BM_CrowdFrameNullGrowth(benchmark::State& state) {
    if (!TheCrowd().Enter(Backend::kNull)) {
        state.SkipWithError("no world");
        return;
    }
    const size_t first = GrowthPairs().size();
    // Every frame steps the scene's clocks by a scripted run's fixed step, as in a client
    // drawing 33 frames a second: a frame's share of what goes by the clock (effects that end
    // and are made again, the motions, the once-a-second scan) then no longer grows with the
    // time the frame before took, so the dearer frames of more NPCs do not pay for it again.
    const uint32_t step = FixedFrameStep();
    SetFixedFrameStep(kClientInputFrameStepMs);
    for (auto _ : state) {
        GrowthPair ms = {};
        double measured = 0;
        for (int round = 0; round < 2; ++round)
            for (size_t s = 0; s < kSteps; ++s) {
                const size_t k = kRoundOrder[round == 0 ? s : kSteps - 1 - s];
                SettleNpcs(kScaleSteps[k], kRoundSettleFrames);
                double seconds = 0;
                for (int f = 0; f < kRoundFrames; ++f)
                    seconds += TheCrowd().Frame(true);
                ms[k] += seconds * 1e3 / (2 * kRoundFrames);
                measured += seconds;
            }
        GrowthPairs().push_back(ms);
        state.SetIterationTime(measured);
    }
    SetFixedFrameStep(step);
    const auto& pairs = GrowthPairs();
    const GrowthMedians m = MediansOf(pairs.begin() + std::ptrdiff_t(first), pairs.end());
    for (size_t k = 0; k < kSteps; ++k)
        state.counters["ms" + std::to_string(kScaleSteps[k])] = m.ms[k];
    state.counters["lower"] = m.lower;
    state.counters["upper"] = m.upper;
}
void BM_CrowdFrameGl(benchmark::State& state) {
    RunCrowd(state, Backend::kGl, true, kNpcs);
}
BENCHMARK(BM_CrowdFrameNull)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdFrameNullWithoutDrawing)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdFrameNullPairs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdFrameNullGrowth)
    ->Iterations(kRoundPairs)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdFrameGl)->UseManualTime()->Unit(benchmark::kMillisecond);

// The frame's cost at each NPC count: per NPC, and per NPC added since the step before; the
// growth is linear or better when an NPC added above 200 costs no more than a quarter above
// one added from 50 to 200. Each figure is the median over every pair of rounds.
void PrintGrowth() {
    const auto& pairs = GrowthPairs();
    if (pairs.empty())
        return;  // filtered out of this run
    const GrowthMedians m = MediansOf(pairs.begin(), pairs.end());
    const GrowthPair& ms = m.ms;
    for (size_t k = 0; k < kSteps; ++k) {
        const int n = kScaleSteps[k];
        std::printf("null frame with %d npcs: %.3f ms, %.4f ms per npc", n, ms[k], ms[k] / n);
        if (k > 0)
            std::printf(", %.4f ms per npc added since %d",
                        (ms[k] - ms[k - 1]) / double(n - kScaleSteps[k - 1]), kScaleSteps[k - 1]);
        std::printf("\n");
    }
    // The lower range (50 to 200) against the upper (200 to 500), each pair's from its own
    // frames: a cost per NPC that grows with their number shows as an upper range dearer per NPC.
    const double lower = m.lower, upper = m.upper;
    std::printf(
        "growth (%zu pairs of rounds of every count): %.4f ms per npc added from %d to %d, "
        "%.4f from %d to %d; %s\n",
        pairs.size(), lower, kScaleSteps[0], kScaleSteps[2], upper, kScaleSteps[2], kScaleSteps[3],
        upper <= 1.25 * std::max(lower, 0.0) ? "linear or better" : "worse than linear");
}

}  // namespace

int main(int argc, char** argv) {
    bench::EndProcessOnFatalExit();
    SetEffectAdmissionMode(0);  // the 500 effects are the scene's: none refused
    const double gl = bench::RunGlInChild(argc, argv, "BM_CrowdFrameGl", TheCrowd());
    bench::MedianReporter reporter;
    bench::RunFiltered(argc, argv, "BM_CrowdFrameNull", &reporter);
    bench::PrintFrameFigures(reporter, "BM_CrowdFrameNull", "BM_CrowdFrameNullWithoutDrawing", gl,
                             2.0);
    bench::PrintPairedRatio(reporter, "BM_CrowdFrameNullPairs",
                            "crowded town's null frame / its floor", 2.0);
    PrintGrowth();
    TheCrowd().Leave();
    return 0;
}
