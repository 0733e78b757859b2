// The mini map's NPC point list (map.xl) over arbitrary bytes: a document of any shape, points
// with any number of values, texts that are not numbers. A reader that looked outside the
// bytes or past a point's values shows up under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "windows/hud/MiniMapPoints.h"

namespace {

volatile int64_t gSink;

std::vector<std::vector<uint8_t>> Seeds() {
    const std::string docs[] = {
        "<?xml version=\"1.0\" ?><MapList><Point><Npc>10001</Npc><Map>101</Map><X>300</X>"
        "<Z>320</Z></Point><Point><Npc>10002</Npc><Map>101</Map><X>360</X><Z>280</Z></Point>"
        "</MapList>",
        "<L><P><a>1</a><b>2</b><c/><d>-4</d><e>5</e></P><P><a>7</a></P></L>",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& d : docs)
        seeds.emplace_back(d.begin(), d.end());
    return seeds;
}

std::string_view Name(uint32_t id) {
    static const std::string kLong(80, 'n');
    return id % 3 == 0 ? std::string_view() : id % 3 == 1 ? std::string_view("Merchant") : kLong;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<MiniMapPoint> points;
    ParseMiniMapPoints(std::string_view(reinterpret_cast<const char*>(data), size), Name, points);
    int64_t sum = 0;
    for (const MiniMapPoint& p : points)
        sum += p.map + p.x + p.negZ + p.name[kMiniMapPointNameSize - 1];
    gSink = sum;
    return 0;
}
