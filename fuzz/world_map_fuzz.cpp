// A whole map load of mutated map files: the first input byte picks what the rest is. Bit 0
// clear: the map's fog file, read into the fog settings. Bit 0 set: the ".TOM" container of map
// 101, loaded by the map manager with the world's own readers (the other files of the map are
// the demo install's, written once into a scratch folder); with bit 1 set the container is
// instead the demo map's, patched by the rest of the input (each three bytes a 16-bit offset
// and the byte to store there, offset 0xFFFF cuts the file in half). A fatal end of the load
// is recorded by the fatal-exit hook and unwinds back here.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "DemoMap101.h"
#include "FuzzSupport.h"
#include "TerrainSections.h"
#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "world/map/CMapMng.h"
#include "world/map/MapFogFile.h"
#include "world/map/MapLoading.h"
#include "world/map/WorldState.h"

namespace gfx = platform::gfx;

namespace {

struct FatalEnd {
    int code;
};

// The world's readers, with the container served from the input.
class FuzzParts final : public MapWorldParts {
public:
    explicit FuzzParts(MapWorldParts& real) : real_(real) {}
    std::vector<uint8_t> container;

    bool ReadFile(const std::string& path, std::vector<uint8_t>& out) override {
        if (path.size() >= 8 && path.compare(path.size() - 8, 8, "\\101.TOM") == 0) {
            out = container;
            return true;
        }
        return real_.ReadFile(path, out);
    }
    bool ReadTextures(MapFileReader& f, int32_t m, gfx::IDirect3DDevice9* d) override {
        return real_.ReadTextures(f, m, d);
    }
    bool ReadRenderUnits(MapFileReader& f, gfx::IDirect3DDevice9* d, int v) override {
        return real_.ReadRenderUnits(f, d, v);
    }
    bool ReadMeshes(MapFileReader& f, gfx::IDirect3DDevice9* d, int v) override {
        return real_.ReadMeshes(f, d, v);
    }
    bool ReadTerrain(MapFileReader& f, int32_t m, gfx::IDirect3DDevice9* d, int v) override {
        return real_.ReadTerrain(f, m, d, v);
    }
    bool ReadWater(MapFileReader& f, gfx::IDirect3DDevice9* d) override {
        return real_.ReadWater(f, d);
    }
    void ReadOctree(MapFileReader& f) override { real_.ReadOctree(f); }
    OBJECT* CreateSky(gfx::IDirect3DDevice9* d) override { return real_.CreateSky(d); }
    void CreateFogParticles(gfx::IDirect3DDevice9* d) override { real_.CreateFogParticles(d); }
    void LinkObjects(OBJECT* m) override { real_.LinkObjects(m); }
    void MarkAllVisible() override { real_.MarkAllVisible(); }
    void SetMiniMap(OBJECT* m) override { real_.SetMiniMap(m); }
    bool ReadPathGraph(MapFileReader& f) override { return real_.ReadPathGraph(f); }
    void ReadRegions(MapFileReader* f) override { real_.ReadRegions(f); }
    void RunPathGraphSteps() override { real_.RunPathGraphSteps(); }
    void ReadEvents(MapFileReader* f) override { real_.ReadEvents(f); }
    void SetProjection(float a, float b, float c, float d) override {
        real_.SetProjection(a, b, c, d);
    }
    void ClearWeather() override { real_.ClearWeather(); }
    OBJECT* CurrentMeshManager() override { return real_.CurrentMeshManager(); }
    OBJECT* CurrentTerrain() override { return real_.CurrentTerrain(); }

private:
    MapWorldParts& real_;
};

struct Environment {
    gfx::IDirect3D9* d3d = nullptr;
    gfx::IDirect3DDevice9* device = nullptr;
    rozu::ResourcePoolRegistry registry;
    rozu::DeviceResourceSet pools;
    rozu::D3DXTextureFileLoader files;
    fuzzsupport::DecodeOnceTextureLoader decodeOnce{files};
    FuzzParts parts{WorldMapReaders()};
    OBJECT* miniMap = nullptr;
    std::vector<uint8_t> demo;
    int fatalEnds = 0;

    Environment() {
        fuzzsupport::QuietWorkingFolder();
        const std::string root = platform::fs::GetCurrentDirectory();
        std::snprintf(InstallRoot(), kInstallRootSize, "%s/", root.c_str());
        std::string error;
        datatool::WriteDemoTerrainFiles(root, &error);
        datatool::WriteDemoMap101(root, &error);
        platform::fs::ReadWholeFile(root + "/datas/ZURData/101/101.TOM", demo);
        platform::base::SetMessageBoxHandler([](const platform::base::MessageBoxRequest&) {
            return platform::base::IDOK;
        });
        platform::base::SetFatalExitHandler([this](int code) {
            ++fatalEnds;
            throw FatalEnd{code};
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
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = device;
        pools.RegisterPools();
        rozu::SetTextureFileLoader(&decodeOnce);
        SetMapWorldParts(&parts);
        miniMap = new OBJECT(ObjectClassId::kMiniMap, false);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment([] {
        std::vector<std::vector<uint8_t>> seeds;
        const std::string fog = "MAP_FOG_INFO:\nMAP_FOG_START: 300\nMAP_FOG_END: 900\n"
                                "MAP_FOG_COLOR_DAY: -10511906\nMAP_FOG_INFO_END:\n";
        std::vector<uint8_t> fogSeed = {0};
        fogSeed.insert(fogSeed.end(), fog.begin(), fog.end());
        seeds.push_back(fogSeed);
        seeds.push_back({0x03, 0x10, 0x00, 0x41});
        return seeds;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Environment* env = new Environment;
    if (size < 1)
        return 0;
    if (!(data[0] & 1)) {
        MapFogSettings fog;
        ParseMapFogText(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), fog);
        return 0;
    }
    if (data[0] & 2) {
        env->parts.container = env->demo;
        for (size_t i = 1; i + 3 <= size; i += 3) {
            const size_t at = size_t(data[i] | data[i + 1] << 8);
            if (at < env->parts.container.size())
                env->parts.container[at] = data[i + 2];
            else if (at == 0xFFFF)
                env->parts.container.resize(env->parts.container.size() / 2);
        }
    } else {
        env->parts.container.assign(data + 1, data + size);
    }
    CMapMng* manager = new CMapMng(env->device);
    try {
        manager->LoadMap(101);
    } catch (const FatalEnd&) {
        // The load ended the process: the next load starts from what it left.
    }
    delete manager;
    fuzzsupport::DropPostedMessages();
    return 0;
}
