// The world's region file "_REG.TOM" (then point queries and gate openings from the input),
// the event file ".ENT" (then opening and closing its events) and one map-object record, by
// the first byte. Nothing here may crash or read outside its input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "world/event/CEventMng.h"
#include "world/map/MapFile.h"
#include "world/map/MapNumbers.h"
#include "world/object/CMapObject.h"
#include "world/region/CMobRegionMng.h"
#include "RegionFiles.h"
#include "DemoScene.h"

namespace {

namespace gfx = platform::gfx;

// Creates the null device on the first call and returns the same one afterwards. Only the
// map-object case asks for it; the region and event cases pass no device.
gfx::IDirect3DDevice9* Device() {
    static gfx::IDirect3DDevice9* device = [] {
        platform::base::SetMessageBoxHandler(
            [](const platform::base::MessageBoxRequest&) { return platform::base::IDOK; });
        gfx::IDirect3D9* d3d = gfx::CreateNullDirect3D(gfx::DefaultNullConfig());
        gfx::D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = 32;
        pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
        pp.SwapEffect = gfx::D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        gfx::IDirect3DDevice9* d = nullptr;
        d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr,
                          gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d);
        gfx::SetDeviceLogging(d, false);
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = d;
        // Static, so that both outlive the lambda; the registry is constructed before the pools
        // and destroyed after them.
        static rozu::ResourcePoolRegistry registry;
        static rozu::DeviceResourceSet pools;
        pools.RegisterPools();
        return d;
    }();
    return device;
}

// Reads a signed 16-bit value in eighths, giving -4096 to 4095.875; a stored 400 becomes 50, the
// edge of the seed regions' box. The copy avoids an unaligned read.
float Coordinate(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return static_cast<float>(v) / 8.0f;
}

// One valid file for each case of the switch, with its selector byte (0, 1 or 2) put in front.
std::vector<std::vector<uint8_t>> Seeds() {
    using namespace datatool;
    RegionFileDesc regions;
    RegionDesc a;
    a.id = 1;
    a.priority = 2;
    a.boxMin = {-50, -50, -50};
    a.boxMax = {50, 50, 50};
    a.picture = "town.bmp";
    a.attributes[2] = 5;
    // Copies the first region, so the two share box and priority and a point inside hits both;
    // only the gate fields, id and matrix differ.
    RegionDesc g = a;
    g.id = 2;
    g.kind = 1;
    g.keys = {1, 2, 3, 4};
    g.gateModel = "mzo1.AMD";
    g.SetGateWord(0x0651);
    // An identity matrix with the translation (10, 0, 10) in its last row.
    g.matrix = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 10, 1};
    regions.regions = {a, g};
    regions.depth = 2;
    std::vector<uint8_t> r = RegionFile(regions);
    r.insert(r.begin(), 0);
    EventBlockDesc events, markers;
    events.table = 1;
    events.items = {{1, 5, 2, {1, 2}, 0}, {2, 5, 0, {}, 3}, {3, 6, 0, {}, 4}};
    markers.table = 2;
    markers.items = {{1, 0, 1, {1}, 0}};
    std::vector<uint8_t> e = EventFile({events, markers});
    e.insert(e.begin(), 1);
    std::vector<uint8_t> o = MapObjectRecord(BoxObject("crate", "wood.bmp", {-1, -1, -1}, {1, 1, 1}, {{0, 0, 0}}));
    o.insert(o.begin(), 2);
    return {r, e, o};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietWorkingFolder();
    if (size == 0)
        return 0;
    SetMapNumber(101);
    // The size check above keeps size - 1 from wrapping; a lone selector byte gives an empty file.
    MapFileReader file(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            CMobRegionMng regions;
            // The result is not consulted, so the queries also run on whatever a failed load left
            // behind.
            regions.Load(&file);
            // Query points and gate keys from the input's tail.
            for (size_t i = 1; i + 6 <= size && i < 1 + 6 * 32; i += 6) {
                // Each point takes six bytes, for at most 32 points. They start right after the
                // selector, so the same bytes serve as file content and as coordinates.
                const float x = Coordinate(data + i), y = Coordinate(data + i + 2),
                            z = Coordinate(data + i + 4);
                uint64_t out = 0;
                uint16_t word = 0;
                int32_t id = 0;
                char music[128], picture[128];
                regions.GetRegionAttributes(x, y, z, 0x0F, 0, &out);
                regions.GetRegionAttributesInBox(x, y, z, 0, 0xF0, &out);
                regions.GetGateAt(x, y, z, &word);
                regions.GetRegionInfo(x, y, z, &id, music, sizeof music, picture, sizeof picture);
                uint8_t b = 0;
                regions.GetRegionAttributeByteInBox(x, y, z, data[i] & 7, &b);
                // The masks keep these values between 0 and 3, close to the small ids and keys of
                // the seed; whole bytes would seldom match a region.
                regions.SetGateModel(data[i] & 3, data[i + 1] & 3);
                regions.OpenGate(101, data[i] & 3, data[i + 1] & 3, data[i + 2] & 3,
                                 data[i + 3] & 3, data[i + 4] & 1, 0);
                // Closing depends on one input bit, so some gates stay open while later points are
                // queried.
                if (data[i + 5] & 1)
                    regions.CloseGate(101, 1, 2, data[i] & 3, data[i + 1] & 3);
            }
            regions.ResolveRegionMusic();
            break;
        }
        case 1: {
            CEventMng events;
            // The lookup finds no mesh for any id, so events have to open and close without one.
            events.Load(file, [](int32_t) -> CMesh* { return nullptr; });
            // Ids 0 to 7 cover the seed's events 1 to 3 as well as ids that were not loaded.
            for (int id = 0; id < 8; ++id) {
                events.OpenEvent(id);
                events.CloseEvent(id);
                events.GetEventDuration(id);
                events.GetEventMesh(id);
            }
            break;
        }
        default: {
            // Bit 2 of the selector varies the second argument: selector 2 passes 0 and selector 5
            // passes 1, and both reach this case.
            CMapObject object(Device(), data[0] & 4 ? 1 : 0);
            // Drawn only after a complete read; a rejected record still goes through the
            // destructor.
            if (object.Read(file))
                object.Draw();
            break;
        }
    }
    return 0;
}
