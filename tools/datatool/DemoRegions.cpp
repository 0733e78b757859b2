#include "DemoRegions.h"

#include <filesystem>
#include <fstream>

#include "DemoMapEffects.h"
#include "RegionFiles.h"

#include <vector>

namespace datatool {
namespace {

bool Write(const std::string& installDir, const std::string& rel,
           const std::vector<uint8_t>& bytes, std::string* error) {
    const std::filesystem::path path = std::filesystem::path(installDir) / rel;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

RegionDesc Area(int32_t id, int32_t priority, float x0, float z0, float x1, float z1) {
    RegionDesc r;
    r.id = id;
    r.priority = priority;
    r.boxMin = {x0, -1000, z0};
    r.boxMax = {x1, 1000, z1};
    return r;
}

// Gate words carry the target map above the low four bits; the low bits must not be 0.
constexpr uint16_t kGateToMap101 = (101 << 4) | 1;

}  // namespace

bool WriteDemoRegions(const std::string& installDir, std::string* error) {
    RegionFileDesc regions;
    // The town around the start point: its name picture, and fog-particle mode 1.
    RegionDesc town = Area(1, 1, -150, -150, 150, 150);
    town.picture = "town.bmp";
    town.attributes[5] = 1;
    // A corner of the map that asks the server for the gate to map 101.
    RegionDesc warp = Area(2, 2, 200, 200, 300, 300);
    warp.SetGateWord(kGateToMap101);
    // A server gate in the opposite corner, closed until the gate message opens it.
    RegionDesc gate = Area(3, 2, -300, 200, -200, 300);
    gate.kind = 1;
    gate.keys = {1, 2, 3, 4};
    gate.gateModel = "mzo1.AMD";
    gate.SetGateWord(kGateToMap101);
    regions.regions = {town, warp, gate};
    regions.depth = 2;
    regions.rootMin = {-320, -1000, -320};
    regions.rootMax = {320, 1000, 320};

    // Event 5 swings the door (the animated mesh 2) and plays the keyed banner of the map's
    // decoration list once; marker 0 sits on the door.
    EventBlockDesc doors;
    doors.table = 1;
    doors.items = {{1, 5, 2, {2}, 0}, {2, 5, 0, {}, kDemoKeyedMapEffect}};
    EventBlockDesc markers;
    markers.table = 2;
    markers.items = {{1, 0, 2, {2}, 0}};

    const std::string map = "datas/ZURData/101/";
    return Write(installDir, map + "101_REG.TOM", RegionFile(regions), error) &&
           Write(installDir, map + "101.ENT", EventFile({doors, markers}), error);
}

}  // namespace datatool
