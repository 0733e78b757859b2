// The set-item file (SetItemByStep.xml) over arbitrary bytes: sets of any shape, step counts
// and rows beyond the entry's room, numbers that are not numbers, rows without commas, and
// the step of a wearer looked up in what was read. A reader or matcher that looked outside its
// rows, steps or the worn records shows up under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "effect/SetItemEffects.h"

namespace {

volatile int64_t gSink;

std::vector<std::vector<uint8_t>> Seeds() {
    SetItemSet s;
    s.key = 100;
    s.stepCount = 2;
    s.steps[0] = {"a.fx", "b.fx"};
    s.steps[1] = {"c.fx"};
    s.rows.push_back({1, 2, 3, 4, 5, 6});
    s.rows.push_back({7, 8, 0, 0, 0, 0});
    const std::string docs[] = {
        WriteSetItemXml({s}),
        "<r><s><EnumUID>5</EnumUID><Step_Count>99</Step_Count><Item><a>1,2,x,,9</a><b/></Item>"
        "<JungPa_Effect><q>z</q></JungPa_Effect></s><t/></r>",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& d : docs)
        seeds.emplace_back(d.begin(), d.end());
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<SetItemSet> sets;
    ParseSetItemXml(std::string_view(reinterpret_cast<const char*>(data), size), sets);
    // The wearer wears the first row of each set; the records are cut short by the input's
    // size so the matcher also meets a record array that ends early.
    std::vector<uint8_t> worn(6 * kSetItemRecordSize, 0);
    int64_t sum = 0;
    for (const SetItemSet& s : sets) {
        if (!s.rows.empty())
            for (int r = 0; r < 6; ++r)
                std::memcpy(worn.data() + r * kSetItemRecordSize + 8, &s.rows[0][r], 8);
        sum += SetItemBestStep(s, worn.data(), size % (worn.size() + 1));
        sum += s.stepCount + static_cast<int64_t>(s.rows.size() + s.steps[0].size());
    }
    gSink = sum;
    return 0;
}
