// Filling the chat box: 5,000 lines added to the box and the box drawn once on the null device,
// against its floor: the same number of lines made (kept in a ring of the box's 512, each new
// one past them deleting the oldest, as the box drops it) and the box's eight rows drawn by a
// bare loop through the interface text call.
// Goal: the box costs at most twice its floor.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchHeadless.h"
#include "BenchRatio.h"
#include "app/TRfont.h"
#include "ui/MessageUnit.h"
#include "ui/controls/BoxMessage.h"

namespace {

constexpr int kLines = 5000;
constexpr int kShownRows = 8;

std::string LineText(int i) {
    return "Walker: line " + std::to_string(i) + " of the chat box, a short one";
}

void BM_ChatBoxAddAndDraw(benchmark::State& state) {
    bench::HeadlessFont h;
    bench::FontRenderer renderer(*h.font);
    for (auto _ : state) {
        auto box = std::make_unique<BoxMessage>(0, 700, 400, kShownRows, false, nullptr);
        for (int i = 0; i < kLines; ++i)
            box->AddMessage(MessageUnit::MessageUnitNamed("Walker", LineText(i).c_str(), i % 28,
                                                          true, 0, 0));
        box->OnMessage(2, 1, 0);
        h.font->FlushCache();
        state.PauseTiming();
        box.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChatBoxAddAndDraw)->Unit(benchmark::kMillisecond);

void BM_BareLinesAndRows(benchmark::State& state) {
    bench::HeadlessFont h;
    bench::FontRenderer renderer(*h.font);
    std::vector<std::string> rows;
    for (int r = 0; r < kShownRows; ++r)
        rows.push_back("Walker: " + LineText(kLines - 1 - r));
    std::vector<std::unique_ptr<MessageUnit>> kept(kBoxMessageLines);
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i)
            kept[static_cast<size_t>(i % kBoxMessageLines)].reset(MessageUnit::MessageUnitNamed(
                "Walker", LineText(i).c_str(), i % 28, true, 0, 0));
        for (int r = 0; r < kShownRows; ++r)
            DrawUiText(rows[r].c_str(), static_cast<int>(rows[r].size()), 20, 600 + 15 * r, 420,
                       614 + 15 * r, 0, 0xFFFFFFFFu);
        h.font->FlushCache();
        state.PauseTiming();
        for (auto& line : kept)
            line.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareLinesAndRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::Ratio box;
    box.figure = "BM_ChatBoxAddAndDraw";
    box.floor = "BM_BareLinesAndRows";
    box.goal = 2;
    return bench::RunWithRatios(argc, argv, {box});
}
