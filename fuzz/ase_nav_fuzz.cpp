// The effect model reader and the navigation section over arbitrary bytes. The first byte picks
// the reader: even, the ".amd" text (then the model is drawn once on the headless device, so
// every index the reader kept is used); odd, a navigation section (then a few queries and a
// search run over whatever cells it read). Seeds come from both writers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "core/EngineContext.h"
#include "core/VertexBuffer.h"
#include "model/ASEModel.h"
#include "model/AseFileWriter.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "world/map/MapFile.h"
#include "world/nav/CNavigation.h"

namespace gfx = platform::gfx;

namespace {

// Results are stored here because a volatile write must happen, so the compiler can't drop the
// calls whose results feed it.
volatile float gSink;

// Puts the selector byte in front of a text seed, in the place where LLVMFuzzerTestOneInput reads
// data[0]. For a model the same byte also sets the draw time, so tag 0 draws at time 0.
std::vector<uint8_t> Tagged(uint8_t tag, const std::string& text) {
    std::vector<uint8_t> b{tag};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

std::vector<std::vector<uint8_t>> Seeds() {
    asefile::Scene s;
    asefile::Node n;
    n.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Two triangles that share the edge between vertices 1 and 2 and together cover the unit
    // square.
    n.faces = {{0, 1, 2, 1, false}, {1, 3, 2, 2, true}};
    n.tvertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    n.tfaces = {{0, 1, 2}, {1, 3, 2}};
    n.posKeys = {{160, {1, 2, 3}}, {320, {0, 0, 0}}};
    n.rotKeys = {{0, {0, 0, 1}, 0.5f}, {160, {1, 0, 0}, 0.5f}};
    n.scaleKeys = {{0, {1, 1, 1}}};
    n.visibilityKeys = {{80, 0.25f}};
    n.materialRef = 1;
    s.nodes = {n};
    s.materials = {{1, {"C:\\maps\\Ring_A.TGA"}, true}};
    std::vector<std::vector<uint8_t>> out = {Tagged(0, asefile::WriteAseModel(s))};
    // Four triangles in a row along x, each linked to its neighbours by index: cell 0 has links
    // kNavNoLink and 1, cell 2 has 1 and 3, cell 3 has 2 and kNavNoLink.
    std::vector<navsection::CellDesc> cells(4);
    for (int i = 0; i < 4; ++i) {
        const float x = static_cast<float>(i);
        cells[static_cast<size_t>(i)].id = i;
        const float corners[3][3] = {{x, 0, 0}, {x, 0, 1}, {x + 1, 0, 0}};
        std::memcpy(cells[static_cast<size_t>(i)].corners, corners, sizeof corners);
        cells[static_cast<size_t>(i)].links[0] = i > 0 ? i - 1 : kNavNoLink;
        cells[static_cast<size_t>(i)].links[1] = i < 3 ? i + 1 : kNavNoLink;
    }
    // An odd first byte, so the input goes to the navigation branch.
    std::vector<uint8_t> nav{1};
    const std::vector<uint8_t> bytes = navsection::Write(cells);
    nav.insert(nav.end(), bytes.begin(), bytes.end());
    out.push_back(nav);
    return out;
}

// The headless device and the vertex buffer that the models of all inputs draw through. If
// creation fails, device stays null and the buffer is never created, so callers must test device
// before drawing.
struct Device {
    gfx::IDirect3D9* d3d = nullptr;
    gfx::IDirect3DDevice9* device = nullptr;
    rozu::cVertexBuffer buffer;
    Device() {
        d3d = gfx::CreateNullDirect3D(gfx::DefaultNullConfig());
        gfx::D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = 1;
        pp.BackBufferWidth = 8;
        pp.BackBufferHeight = 8;
        pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = gfx::D3DSWAPEFFECT_DISCARD;
        if (d3d && d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr,
                                     gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                     &device) == gfx::D3D_OK) {
            gfx::SetDeviceLogging(device, false);  // a long run would keep every call
            // Create below is passed no device, so keep the engine's pointers set before it.
            rozu::Engine().d3d = d3d;
            rozu::Engine().device = device;
            buffer.Create(kAseSharedBufferVertices, sizeof(AseDrawVertex), rozu::kBufferDynamic,
                          kAseDrawFvf, nullptr);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Must come before QuietWorkingFolder changes the current directory, or a relative seed folder
    // would resolve inside the temporary one.
    fuzzsupport::WriteSeedsFromEnvironment(Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Only the first call does anything; later inputs return at its static flag.
    fuzzsupport::QuietWorkingFolder();
    if (size < 1)
        return 0;
    const uint8_t* file = data + 1;
    const size_t n = size - 1;
    if ((data[0] & 1) == 0) {
        // Built on the first model input and kept for the whole process, so navigation inputs
        // alone never create a device.
        static Device dev;
        CASEModel m;
        m.SetDevice(dev.device, &dev.buffer);
        // The view carries its length and has no terminating zero. The result isn't checked:
        // whatever was kept from a broken text is still drawn.
        m.LoadText(std::string_view(reinterpret_cast<const char*>(file), n));
        // The selector is even here, so the time runs from 0 to 254 * 40 = 10160 in steps of 80.
        float time = static_cast<float>(data[0]) * 40.0f;
        gfx::D3DXMATRIX w;
        gfx::D3DXMatrixIdentity(&w);
        gfx::D3DXMATRIX a = w, b = w, c = w;
        bool visible = true;
        if (dev.device)
            m.Render(time, w, a, b, c, visible);
        gSink = static_cast<float>(m.MeshCount());
        return 0;
    }
    MapFileReader r(file, n);
    CNavigation nav;
    nav.ReadNavigationSection(r);
    CNavCellSet* set = nav.Cells();
    // The queries below need at least one cell to start from.
    if (!set || set->Count() == 0)
        return 0;
    // With the seed's cells, p lies inside cell 0 and q on the slanted edge of cell 2, so the
    // links between them lead through cell 1.
    const gfx::D3DXVECTOR3 p(0.3f, 0.0f, 0.3f), q(2.5f, 0.0f, 0.5f);
    auto [snapped, cell] = nav.SnapPoint(p);
    if (!cell)
        return 0;
    std::vector<gfx::D3DXVECTOR3> out;
    nav.FindPath(snapped, q, cell, out);
    // ResolveMotion gets copies, so the line-of-sight query below still starts from the snapped
    // point and its cell.
    gfx::D3DXVECTOR3 s = snapped, e = q;
    CNavCell* at = cell;
    nav.ResolveMotion(s, e, at);
    gSink = static_cast<float>(out.size()) + (set->LineOfSight(cell, snapped, q) ? 1.0f : 0.0f);
    return 0;
}
