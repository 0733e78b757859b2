// The render-unit and mesh sections of a map file, read one after the other from the same
// position as the map load does: the first input byte picks the container version and whether
// vertex shaders are used, the rest is the file. Units and meshes that load are then used the
// way a frame uses them (collision triangles, recolour, draw) on the headless device. With bit 3
// of the first byte set, the file is instead a pair of sections the data tool writes (units of
// every kind, meshes of every kind with links), patched by the rest of the input: each three
// bytes a 16-bit offset and the byte to store there.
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
#ifdef WORLD_FUZZ_WITH_WRITER
#include "WorldSections.h"
#endif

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

#ifdef WORLD_FUZZ_WITH_WRITER
std::vector<uint8_t> BaseFile(float version) {
    using datatool::RenderUnitDesc;
    auto vertex = [](float x, float y) {
        return mapformat::RenderUnitVertex{{x, y, 0}, {0, 0, 1}, x, y};
    };
    std::vector<mapformat::RenderUnitVertex> quad = {vertex(0, 0), vertex(1, 0), vertex(1, 1),
                                                      vertex(0, 1)};
    RenderUnitDesc plain;
    plain.id = 1;
    plain.vertices = quad;
    plain.indices = {0, 1, 2, 0, 2, 3};
    RenderUnitDesc keyed = plain;
    keyed.id = 2;
    keyed.animated = 1;
    keyed.frameCount = 4;
    keyed.legacyKeys = {{0, 0, 0, 0, 1}, {100, 0, 1, 0, 0}};
    keyed.positionKeys = {{0, 0, 0, 0, 0}, {320, 1, 2, 3, 0}};
    keyed.rotationKeys = {{0, 0, 0, 0, 1}};
    keyed.scaleKeys = {{0, 1, 1, 1, 0}, {640, 0, 2, 1, 0}};
    RenderUnitDesc morph = plain;
    morph.id = 3;
    morph.textureId = 1;
    morph.vertices.clear();
    morph.morph = 1;
    morph.morphLength = 480;
    for (int f = 0; f < 3; ++f)
        morph.frames.push_back({160 * f, quad});
    std::vector<uint8_t> out = datatool::RenderUnitSection({plain, keyed, morph}, version);
    datatool::MeshSectionDesc meshes;
    for (int i = 0; i < 3; ++i) {
        datatool::MeshDesc m;
        m.meshId = 10 + i;
        m.unitId = 1 + i;
        m.animated = 1;
        datatool::FillMeshColours(m, 4, 0xFF808080u + uint32_t(i), 0x00102030);
        m.links = {10};
        meshes.meshes.push_back(m);
    }
    datatool::MeshDesc glow;
    glow.meshId = 20;
    glow.kind = mapformat::kMeshLightGlow;
    glow.links = {11, 12};
    datatool::MeshDesc cloth;
    cloth.meshId = 21;
    cloth.kind = mapformat::kMeshClothFlag;
    cloth.clothRecord.assign(16, 0);
    meshes.meshes.push_back(glow);
    meshes.meshes.push_back(cloth);
    const auto m = datatool::MeshSection(meshes, version);
    out.insert(out.end(), m.begin(), m.end());
    return out;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Environment* env = new Environment;
    if (size < 1)
        return 0;
    static constexpr float kVersions[] = {1.2f, 1.3f, 1.4f, 1.5f};
    MapFileVersion() = kVersions[data[0] & 3];
    const int shaders = (data[0] >> 2) & 1;
    std::vector<uint8_t> patched;
    const uint8_t* bytes = data + 1;
    size_t length = size - 1;
#ifdef WORLD_FUZZ_WITH_WRITER
    if (data[0] & 0x08) {
        patched = BaseFile(MapFileVersion());
        for (size_t i = 1; i + 3 <= size; i += 3) {
            const size_t at = size_t(data[i] | data[i + 1] << 8);
            if (at < patched.size())
                patched[at] = data[i + 2];
            else if (at == 0xFFFF)
                patched.resize(patched.size() / 2);  // a cut file
        }
        bytes = patched.data();
        length = patched.size();
    }
#endif
    MapFileReader file(bytes, length);
    {
        auto units = std::make_unique<CRenderUnitMng>();
        units->Init(env->device, shaders);
        if (units->Load(file)) {
            auto meshes = std::make_unique<CMeshMng>();
            // The records alone: the glow textures that follow them are files this target has not.
            if (meshes->ReadRecords(file)) {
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
