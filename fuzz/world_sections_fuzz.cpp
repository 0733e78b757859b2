// The render-unit and mesh sections of a map file, read one after the other from the same
// position as the map load does: the first input byte picks the container version and whether
// vertex shaders are used, the rest is the file. Units and meshes that load are then used the
// way a frame uses them (collision triangles, recolour, draw) on the headless device.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "framework/OBJECT.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "world/map/MapFile.h"
#include "world/map/MapTextures.h"
#include "world/map/WorldState.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CMeshMng.h"
#include "world/mesh/CRenderUnit.h"

namespace gfx = platform::gfx;

namespace {

class Textures : public OBJECT, public MapTextureSet {
public:
    Textures() : OBJECT(false) {
        classId = ObjectClassId::kTextureManager;
        for (int i = 0; i < 4; ++i)
            entries[i].id = i;
        entries[1].twoSided = 1;
    }
    CTexture* FindTexture(int32_t id) override {
        return id >= 0 && id < 4 ? &entries[id] : nullptr;
    }
    CTexture entries[4];
};

struct Cloth : MeshClothFlag {
    bool LoadFromMap(MapFileReader& file) override { return file.Skip(16); }
    void Simulate(float) override {}
    void UpdateVertices() override {}
    void Draw(const gfx::D3DXMATRIX&) override {}
};
MeshClothFlag* MakeCloth() {
    return new Cloth;
}

struct Environment {
    gfx::IDirect3D9* d3d = nullptr;
    gfx::IDirect3DDevice9* device = nullptr;
    rozu::ResourcePoolRegistry registry;
    rozu::DeviceResourceSet pools;
    Textures textures;

    Environment() {
        fuzzsupport::QuietWorkingFolder();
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
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = device;
        pools.RegisterPools();
        SetClothFlagFactory(&MakeCloth);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Environment* env = new Environment;
    if (size < 1)
        return 0;
    static constexpr float kVersions[] = {1.2f, 1.3f, 1.4f, 1.5f};
    MapFileVersion() = kVersions[data[0] & 3];
    const int shaders = (data[0] >> 2) & 1;
    MapFileReader file(data + 1, size - 1);
    {
        auto units = std::make_unique<CRenderUnitMng>();
        units->Init(env->device, shaders);
        if (units->Load(file)) {
            auto meshes = std::make_unique<CMeshMng>();
            if (meshes->ReadSection(file)) {
                TimeOfDay().fromPhase = data[0] >> 6;
                TimeOfDay().toPhase = (data[0] >> 4) & 3;
                TimeOfDay().blend = 0.5f;
                for (int32_t i = 0; i < meshes->MeshCount() && i < 64; ++i) {
                    CMesh* m = meshes->MeshAt(i);
                    m->EnsureColourBuffer();
                    m->playing = 1;
                    m->GetWorldMatrix();
                    m->Draw();
                    m->UpdateAnimation();
                }
            }
            for (int32_t i = 0; i < units->UnitCount() && i < 64; ++i) {
                std::vector<MeshTriangle> tris;
                gfx::D3DXMATRIX world;
                gfx::D3DXMatrixIdentity(&world);
                units->UnitAt(i)->BuildCollisionTriangles(world, tris);
                units->UnitAt(i)->Draw(0, 1, 2, 3, 0.5f);
            }
        }
    }
    return 0;
}
