// The texture, terrain and water sections of a map file: the first input byte picks the section
// (0 texture, 1 terrain, 2 water, 3 all three in map order; with bit 3 set a cloth flag's record
// instead, stepped and drawn after the read) and, with bit 2 set, that the file is
// the sections the data tool writes patched by the rest of the input (each three bytes a 16-bit
// offset and the byte to store there; offset 0xFFFF cuts the file). What loads is then used as
// a frame uses it: heights, moves, pick, camera, day-phase colours, restore and the draws.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "model/CFlag.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "world/map/MapFile.h"
#include "world/map/WorldState.h"
#include "world/terrain/CTerrain.h"
#include "world/texture/CTextureMng.h"
#include "world/water/CWaterClassMng.h"
#ifdef WORLD_FUZZ_WITH_WRITER
#include "TerrainSections.h"
#endif

namespace gfx = platform::gfx;

namespace {

// Turns each input into the bytes of a map file, reads them through one MapFileReader and then
// works the loaded objects hard. Texture, terrain and water share that reader, so each section
// starts where the last one stopped, and a failed texture or terrain read ends the run. A cloth
// flag takes a separate path and returns early. The environment, with its null graphics device,
// and the terrain are made once and kept between runs, while textures and water are made afresh.
uint32_t Grey(int, int, const void*) {
    return 0xFF808080u;
}

// Sets up the engine globals that the loaders use, and must outlive every run because the engine
// keeps the address of decodeOnce. That member holds a reference to loader, so loader has to stay
// declared before it.
struct Environment {
    gfx::IDirect3D9* d3d = nullptr;
    gfx::IDirect3DDevice9* device = nullptr;
    rozu::ResourcePoolRegistry registry;
    rozu::DeviceResourceSet pools;
    rozu::D3DXTextureFileLoader loader;
    fuzzsupport::DecodeOnceTextureLoader decodeOnce{loader};

    Environment() {
        fuzzsupport::QuietWorkingFolder();
        // Answers every message box with OK at once, so a loader that reports an error does not
        // wait for a person.
        platform::base::SetMessageBoxHandler([](const platform::base::MessageBoxRequest&) {
            return platform::base::IDOK;
        });
        d3d = gfx::CreateNullDirect3D(gfx::DefaultNullConfig());
        gfx::D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = 32;
        pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
        pp.SwapEffect = gfx::D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr, gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING,
                          &pp, &device);
        gfx::SetDeviceLogging(device, false);
        // The device and the texture loader are in place before the pools are registered and
        // before anything is loaded.
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = device;
        rozu::SetTextureFileLoader(&decodeOnce);
        pools.RegisterPools();
        // Taken after QuietWorkingFolder, so the install root is the folder that call leaves
        // current. The format adds the trailing slash, since paths are appended straight to the
        // root.
        const std::string root = std::filesystem::current_path().string();
        std::snprintf(InstallRoot(), kInstallRootSize, "%s/", root.c_str());
        std::filesystem::create_directories(root + "/datas/ZURData/water");
        // The 7 is the length of the text with its newline, without the terminating NUL.
        fuzzsupport::WriteWholeFile(root + "/datas/ZURData/water/Water_VS.txt",
                                    reinterpret_cast<const uint8_t*>("vs.1.1\n"), 7);
#ifdef WORLD_FUZZ_WITH_WRITER
        std::string error;
        // These names are the ones BaseFile puts in its sections, and the folder 0 matches
        // SetFolder in the run. Changing a name in one place only would leave the base file
        // pointing at a missing picture.
        for (const char* n : {"a.bmp", "b.bmp", "s.bmp"})
            datatool::WriteTerrainPicture(root, std::string("datas/ZURData/0/") + n, 2, 2, false,
                                          &Grey, nullptr, &error);
        datatool::WriteTerrainPicture(root, "datas/ZURData/water/w.bmp", 2, 2, false, &Grey,
                                      nullptr, &error);
#endif
    }
};

// Loads one flag, steps it and draws it; a record that does not load ends here. The low four bits
// of steps give 0 to 15 steps of 16 ms, so a first input byte of 0x3C makes 3 steps, 48 ms in all.
void UseFlag(MapFileReader& file, gfx::IDirect3DDevice9* device, uint8_t steps) {
    CFlag flag;
    if (!flag.LoadFromMap(file))
        return;
    for (int i = 0; i < (steps & 15); ++i)
        flag.Step(0.016f);
    // Copied after the last step and before the draw, so that the draw shows the stepped cloth.
    flag.CopyToVertices();
    gfx::D3DXMATRIX m;
    gfx::D3DXMatrixIdentity(&m);
    device->BeginScene();
    flag.Render(m);
    device->EndScene();
}

#ifdef WORLD_FUZZ_WITH_WRITER
// A 3 x 3 flag of the kind the seeds start from.
std::vector<uint8_t> BaseFlag(int kind) {
    // The numbers must agree: 3 columns are stored as 2, and 2 x 2 squares of two triangles make
    // 8. Vertices go row by row, so i = 5 is x = 2, y = -1.
    FlagRecord rec;
    rec.kind = kind;
    rec.columnsMinusOne = 2;
    rec.triangleCount = 8;
    for (int i = 0; i < 9; ++i)
        rec.vertices.push_back({float(i % 3), float(-(i / 3)), 0.5f, 0, 0});
    rec.textureId = 0;
    return FlagRecordBytes(rec);
}

// Returns one section, or for 3 all of them joined in the order the run reads them. Another order
// would make each reader start in the wrong section's bytes.
std::vector<uint8_t> BaseFile(int section) {
    std::vector<uint8_t> out;
    if (section == 0 || section == 3) {
        auto t = datatool::TextureSection({{0, 0, "a.bmp", {}}, {1, 1, "b.bmp", {}}});
        out.insert(out.end(), t.begin(), t.end());
    }
    if (section == 1 || section == 3) {
        datatool::TerrainSectionDesc d;
        // Three by three cells have four by four corners, hence the 16 heights below.
        d.rows = d.columns = 3;
        d.heights = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        d.surfaces = {datatool::MakeSurface(1, {-20, 5, 20}, {20, 5, 20}, {-20, 5, -20}),
                      datatool::MakeSurface(2, {-20, 8, 20}, {20, 8, -20}, {-20, 8, -20}, false,
                                            kDoorSurfaceValue)};
        d.cells.resize(9);
        // Cell 4 is the middle of the nine. Its surfaces 1 and 2 are the ids given to MakeSurface
        // above, the second being the door that the detach and reattach messages look for.
        d.cells[4].surfaces = {1, 2};
        d.cells[4].meshes = {3};
        d.cells[5].noGround = 1;
        d.cells[1].layerFlags = {0, 1};
        d.layers = {{"a.bmp", "b.bmp", {}, {}}, {"b.bmp", "a.bmp", {}, {}}};
        d.shadow = "s.bmp";
        auto t = datatool::TerrainSection(d);
        out.insert(out.end(), t.begin(), t.end());
    }
    if (section == 2 || section == 3) {
        datatool::WaterSectionDesc w;
        w.textures = {"w.bmp"};
        w.surfaces = {{"pond", 0.1f, 0, datatool::WaterQuad(-10, -10, 10, 10, 1, 0x80FFFFFF), {}, {}},
                      {"still", 0, 0, datatool::WaterQuad(0, 0, 5, 5, 1, 0x80FFFFFF), {}, {}}};
        auto t = datatool::WaterSection(w);
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}
#endif

// Reads a signed 16-bit value in the machine's byte order as a fixed-point number with 8 fraction
// bits, so 640 becomes 2.5. The range is -128 to just under 128, never NaN or infinity. The memcpy
// allows an odd address; two bytes must be readable at p.
float Coordinate(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return static_cast<float>(v) / 256.0f;
}

// Probes the terrain with points from the input, then sends it the messages a running game would.
// The points come from the same bytes that may have patched the file, so one mutation can change
// both.
void UseTerrain(CTerrain& t, const uint8_t* data, size_t size, gfx::IDirect3DDevice9* device) {
    for (TerrainCell& c : t.cells)
        c.visible = 1;
    // Each probe takes 8 bytes, up to 16 probes; a shorter tail is ignored, which keeps the reads
    // at i + 6 and i + 7 inside the input.
    for (size_t i = 1; i + 8 <= size && i < 1 + 8 * 16; i += 8) {
        gfx::D3DXVECTOR3 a(Coordinate(data + i), Coordinate(data + i + 2), Coordinate(data + i + 4));
        gfx::D3DXVECTOR3 b(Coordinate(data + i + 6), a.y, -a.x);
        // Each query gets its own copy, so one that moves its point does not change the input of
        // the next.
        gfx::D3DXVECTOR3 p = a, q = a, s = a;
        TerrainCellPos cell;
        t.GetTopHeight(p, &cell);
        t.GetNearestFloorHeight(q, &cell);
        t.GetStepHeight(a, s, &cell, 15);
        int32_t mask = 15;
        gfx::D3DXVECTOR3 from = a, to = b;
        t.TestMove(from, to, &cell, &mask, data[i] & 1);
        gfx::D3DXVECTOR3 cam = b;
        t.ClampCamera(cam, a);
        float light[4];
        // The remainder minus 1 gives phases from -1 to 3, so the value just below the first phase
        // is tried as well.
        t.GetLightColor(a.x, a.y, a.z, data[i] % 5 - 1, data[i + 1] % 5 - 1, nullptr, light);
        // Both screen coordinates run from 0 to 255 on a 32 x 32 back buffer, so many picks fall
        // outside it.
        t.Pick(int(data[i]), int(data[i + 1]));
    }
    // Two bits each keep both phases in 0 to 3: 0x91 gives from 2 and to 1. They are set before
    // kDayPhase, whose message carries no phase itself.
    TimeOfDay().fromPhase = data[0] >> 6;
    TimeOfDay().toPhase = (data[0] >> 4) & 3;
    TimeOfDay().blend = 0.5f;
    t.OnMessage(TerrainMsg::kDayPhase, 0, 0);
    t.OnMessage(TerrainMsg::kDetachDoors, 0, 0);
    t.OnMessage(TerrainMsg::kReattachDoors, 0, 0);
    t.OnMessage(TerrainMsg::kDeviceRestored, 0, 0);
    // The terrain runs only when bit 0 is set, so the first argument is 1, 3, 5 or 7; the second
    // is 0 to 7.
    t.RefreshMeshesAround(data[0] & 7, data[0] >> 5);
    device->BeginScene();
    t.OnMessage(TerrainMsg::kDraw, 0, 0);
    device->EndScene();
}

}  // namespace

// Seeds: each section (and all three) as the data tool writes it, unpatched.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment([] {
        std::vector<std::vector<uint8_t>> seeds;
        // One byte is a whole seed: bit 2 asks for the base file, and with nothing after it there
        // are no patches.
        for (uint8_t s = 0; s < 4; ++s)
            seeds.push_back({uint8_t(0x04 | s)});
        for (uint8_t s = 0; s < 4; ++s)
            seeds.push_back({uint8_t(0x0C | s)});  // a flag of kind s + 1
        return seeds;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Environment* env = new Environment;
    if (size < 1)
        return 0;
    const int section = data[0] & 3;
    // The raw bytes are the file unless bit 2 replaces them with a base file below.
    std::vector<uint8_t> patched(data + 1, data + size);
    const bool flag = (data[0] & 0x08) != 0;
#ifdef WORLD_FUZZ_WITH_WRITER
    if (data[0] & 0x04) {
        patched = flag ? BaseFlag((data[0] & 3) + 1) : BaseFile(section);
        // Patches apply in order, low offset byte first: 05 01 FF stores 0xFF at 261. Offsets past
        // the present end are skipped. A cut keeps two thirds, so 300 bytes become 200, and later
        // patches are tested against the new size.
        for (size_t i = 1; i + 3 <= size; i += 3) {
            const size_t at = size_t(data[i] | data[i + 1] << 8);
            if (at < patched.size())
                patched[at] = data[i + 2];
            else if (at == 0xFFFF)
                patched.resize(patched.size() * 2 / 3);
        }
    }
#endif
    MapFileReader file(patched.data(), patched.size());
    if (flag) {
        UseFlag(file, env->device, data[0] >> 4);
        return 0;
    }
    // Declared outside the block so that the textures stay alive while terrain and water are used.
    std::unique_ptr<CTextureMng> textures;
    if (section == 0 || section == 3) {
        textures = std::make_unique<CTextureMng>();
        textures->SetFolder("0");
        if (!textures->ReadTextureSection(file, env->device))
            return 0;
        for (int32_t i = 0; i < textures->GetCount(); ++i)
            textures->FindById(i);
    }
    if (section == 1 || section == 3) {
        // One terrain for every run, as a map load after another reads into a fresh one: its
        // 129 x 129 cells are made once, and a second read replaces what the first made.
        static CTerrain* terrain = new CTerrain(env->device);
        // The terrain outlives the run, so this is reset by hand to stop one input's value from
        // reaching the next.
        terrain->gateLatch = 0;
        if (!terrain->Load(file, 0, 0))
            return 0;
        UseTerrain(*terrain, data, size, env->device);
    }
    if (section == 2 || section == 3) {
        // Local to the run, so the water is destroyed even when its load fails.
        CWaterClassMng water;
        if (water.Load(file, env->device)) {
            water.SetShaderFlag(data[0] >> 7);
            env->device->BeginScene();
            // Sent twice in one scene, so the second pass starts from whatever state the first has
            // left.
            water.OnMessage(2, 0, 0);
            water.OnMessage(2, 0, 0);
            env->device->EndScene();
            water.OnMessage(1116, 0, 0);
            water.OnMessage(1117, 0, 0);
        }
    }
    return 0;
}
