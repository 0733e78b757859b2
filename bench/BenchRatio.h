#pragma once
// Shared by the benchmark programs: each figure is printed beside the floor the same run measured
// and their ratio, taken as the median of each one's repetitions (5 unless the command line
// says otherwise; the repetitions of all the benchmarks run interleaved in random order). A
// figure with a goal prints it, and whether this run met it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Ratio {
    std::string figure;  // benchmark names as printed, without "/repeats:N"
    std::string floor;
    double goal = 0;       // the largest figure/floor wanted; 0: none
    bool atLeast = false;  // the goal is a smallest ratio instead
    // Items per iteration of each, when they differ (the ratio is then of the time per item).
    double figureItems = 1;
    double floorItems = 1;
    // A second way of doing the floor's work: the floor is then the cheaper of the two medians.
    std::string otherFloor = {};
};

// The median of some values (0 for none).
inline double MedianOf(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Keeps the seconds per iteration of every repetition of every benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.error_occurred || r.iterations == 0)
                continue;
            benchmark::BenchmarkName name = r.run_name;
            name.repetitions.clear();
            const double perIteration = r.real_accumulated_time / static_cast<double>(r.iterations);
            if (r.run_type == Run::RT_Iteration) {
                seconds[name.str()].push_back(perIteration);
                for (const auto& [counter, value] : r.counters)
                    counters[name.str() + "/" + counter].push_back(value.value);
            }
            else if (r.aggregate_name == "median")  // all there is with aggregates only
                medians[name.str()] = perIteration;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The median time per iteration, 0 when the benchmark did not run.
    double Median(const std::string& name) const {
        auto it = seconds.find(name);
        if (it == seconds.end() || it->second.empty()) {
            auto median = medians.find(name);
            return median == medians.end() ? 0 : median->second;
        }
        return MedianOf(it->second);
    }
    std::map<std::string, std::vector<double>> seconds;
    // The repetitions' counters, under "<benchmark>/<counter>".
    std::map<std::string, std::vector<double>> counters;
    std::map<std::string, double> medians;
};

inline void PrintRatios(const MedianReporter& reporter, const std::vector<Ratio>& ratios) {
    for (const Ratio& r : ratios) {
        const double figure = reporter.Median(r.figure) / r.figureItems;
        double floor = reporter.Median(r.floor) / r.floorItems;
        const std::string* floorName = &r.floor;
        if (!r.otherFloor.empty()) {
            const double other = reporter.Median(r.otherFloor) / r.floorItems;
            if (other > 0 && (floor <= 0 || other < floor)) {
                floor = other;
                floorName = &r.otherFloor;
            }
        }
        if (figure <= 0 || floor <= 0)
            continue;  // filtered out of this run
        const double ratio = figure / floor;
        std::printf("ratio %s: %.4g s / floor %s: %.4g s = %.3f (median)", r.figure.c_str(), figure,
                    floorName->c_str(), floor, ratio);
        if (r.goal > 0) {
            const bool met = r.atLeast ? ratio >= r.goal : ratio <= r.goal;
            std::printf(", goal %s %.3g: %s", r.atLeast ? ">=" : "<=", r.goal,
                        met ? "met" : "NOT met");
        }
        std::printf("\n");
    }
}

// The benchmark program's main: runs what the command line selects with 5 repetitions unless
// it names its own, then prints the ratios.
inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false, interleavingGiven = false;
    for (int i = 1; i < argc; ++i) {
        repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
        interleavingGiven |=
            std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    }
    static char fiveRepetitions[] = "--benchmark_repetitions=5";
    if (!repetitionsGiven)
        args.push_back(fiveRepetitions);
    // A figure and its floor take turns, repetition by repetition, instead of running all of
    // one and then all of the other: the machine's load then weighs on both alike.
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    if (!interleavingGiven)
        args.push_back(interleaved);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter, ratios);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
