// One draw of a full chat list (512 lines of 300 bytes, eight rows shown) against its floor:
// the eight visible rows, wrapped beforehand, drawn straight through the interface text call.
// Text goes to the main font on the headless device, as the interface draws it. The list keeps
// each line's rows between frames, so a draw costs the visible rows plus a walk over the
// lines; the figure is the median of the per-iteration ratios (target: 3 or less). A frame in
// which nothing the layout reads has changed draws the rows the last walk laid out; the second
// figure lets a line of another list go before every draw, which sends each draw through the
// walk over all 512 lines again (the rows it lays out are the same, so neither side makes a new
// string).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BenchHeadless.h"
#include "app/TRfont.h"
#include "framework/ObjectList.h"
#include "ui/MessageUnit.h"
#include "ui/controls/BoxMessage.h"

namespace {

constexpr int kLines = 512;
constexpr int kLineBytes = 300;
constexpr int kShownRows = 8;

std::string LineText(int i) {
    std::string s = "line " + std::to_string(i) + " ";
    while (s.size() < kLineBytes)
        s += static_cast<char>('a' + (s.size() * 7 + i) % 26);
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void ChatListDraw(benchmark::State& state, bool walkEachDraw) {
    bench::HeadlessFont h;
    bench::FontRenderer renderer(*h.font);
    // Eight 15-pixel rows (8 x 15 + 8 high), 400 wide; the slider at its end shows the newest.
    auto box = std::make_unique<BoxMessage>(0, 700, 400, kShownRows, false, nullptr);
    for (int i = 0; i < kLines; ++i)
        box->AddMessage(new MessageUnit(LineText(i).c_str(), i % 28, 0, 0));
    box->OnMessage(2, 1, 0);  // the first draw wraps every line once
    box->OnMessage(2, 1, 0);

    // The floor: the rows the list shows, wrapped beforehand.
    std::vector<std::string> rows;
    const int perRow = box->TextWidth() / kUiTextCharWidth;
    for (int i = 0; static_cast<int>(rows.size()) < kShownRows; ++i) {
        const std::string t = LineText(kLines - 1 - i);
        for (size_t p = 0; p < t.size() && static_cast<int>(rows.size()) < kShownRows; p += perRow)
            rows.push_back(t.substr(p, perRow));
    }
    const int shown = std::min<int>(box->VisibleRows(), static_cast<int>(rows.size()));
    std::vector<double> ratios, draws, floors;
    using clock = std::chrono::steady_clock;
    // In a scene, so that the rows' quads reach the null device's backend on both sides, and
    // each side draws the strings its text batch holds before its time is taken.
    h.device->BeginScene();
    for (auto _ : state) {
        if (walkEachDraw) {
            state.PauseTiming();
            delete new MessageUnit("elsewhere", 0, 0, 0);
            state.ResumeTiming();
        }
        const auto a = clock::now();
        box->OnMessage(2, 1, 0);
        h.DrawHeldText();
        const auto b = clock::now();
        for (int r = 0; r < shown; ++r)
            DrawUiText(rows[r].c_str(), static_cast<int>(rows[r].size()), 20, 500 + 17 * r, 420,
                       514 + 17 * r, 0, 0xFFFFFFFFu);
        h.DrawHeldText();
        const auto c = clock::now();
        const double draw = std::chrono::duration<double, std::micro>(b - a).count();
        const double floor = std::chrono::duration<double, std::micro>(c - b).count();
        draws.push_back(draw);
        floors.push_back(floor);
        ratios.push_back(floor > 0 ? draw / floor : 0.0);
        h.font->FlushCache();
    }
    h.device->EndScene();
    state.counters["draw_us"] = Median(draws);
    state.counters["floor_us"] = Median(floors);
    state.counters["ratio"] = Median(ratios);
    state.counters["rows_drawn"] = box->VisibleRows();
    box.reset();
}
void BM_ChatListDrawAgainstVisibleRows(benchmark::State& state) {
    ChatListDraw(state, false);
}
BENCHMARK(BM_ChatListDrawAgainstVisibleRows)->Unit(benchmark::kMicrosecond);

// No goal: what a draw that lays the lines out again costs (the walk over every line).
void BM_ChatListDrawLaidOutAgain(benchmark::State& state) {
    ChatListDraw(state, true);
}
BENCHMARK(BM_ChatListDrawLaidOutAgain)->Unit(benchmark::kMicrosecond);

}  // namespace
