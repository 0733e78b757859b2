// The model loaders on a headless device, over the demo install's models (written once per
// process by the data tool): the first input byte picks the loader (mod 4) and the rest is its
// file or record: the add-on manager's Load of a mesh file, the model manager's LoadSkeleton of
// a bone file, a part table read as the manager reads its two, and a character built by
// Pinokio::LoadCharacter and ApplyEquipment from a look record. The file loaders get managers of
// their own for each input, so no cache carries one input into the next; the characters share
// one pair of managers, whose caches hold only the demo's files. The readers alone, without the
// device and the caches, are the model files target's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "DemoCharacters.h"
#include "DemoModels.h"
#include "FuzzSupport.h"
#include "app/MotionTables.h"
#include "app/Startup.h"
#include "character/Pinokio.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "devserver/CharacterLook.h"
#include "devserver/Walker.h"
#include "framework/GameGlobals.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "model/AddOn.h"
#include "model/D3DModel.h"

namespace {

volatile float gSink;

namespace gfx = platform::gfx;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kAddOnLoad = 0, kSkeletonLoad = 1, kPartTables = 2, kCharacter = 3;
constexpr const char* kFuzzMesh = "FUZZ.mdl";
constexpr const char* kFuzzBone = "FUZZ.bon";
constexpr const char* kFuzzTable = "FUZZ.cfg";
constexpr int32_t kFuzzSkeletonCode = 77;
constexpr int32_t kOtherCharacterId = 5;  // never the own character: no box, no close

Bytes ReadBack(const std::string& path) {
    Bytes b;
    platform::fs::ReadWholeFile(path, b);
    return b;
}

// The demo install's models and the characters' weapon, as the data tool writes them.
bool WriteDemoInstall(const std::string& root) {
    std::string error;
    return datatool::WriteDemoModels(root, &error) && datatool::WriteCharacterDemo(root, &error);
}

struct LoaderWorld {
    std::string root;  // the install folder, with its trailing '/'
    gfx::IDirect3DDevice9* device = nullptr;
    LoaderWorld() {
        root = std::filesystem::current_path().string() + "/install/";
        WriteDemoInstall(root);
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", root.c_str());
        Write(std::string("datas/mesh/") + kFuzzMesh, nullptr, 0);
        Write(std::string("datas/bone/") + kFuzzBone, nullptr, 0);
        Write(std::string("datas/Scriptor/") + kFuzzTable, nullptr, 0);
        platform::fs::InvalidateCache();
        platform::base::SetMessageBoxHandler(
            [](const platform::base::MessageBoxRequest&) { return platform::base::IDOK; });
        gfx::IDirect3D9* d3d = gfx::CreateNullDirect3D(gfx::DefaultNullConfig());
        gfx::D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = 32;
        pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
        pp.SwapEffect = gfx::D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr,
                          gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
        gfx::SetDeviceLogging(device, false);
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = device;
        static rozu::ResourcePoolRegistry registry;
        static rozu::DeviceResourceSet pools;
        pools.RegisterPools();
        FillMotionTables();
        SetModelManager(new D3DModel(device, Caps()));
        SetAddOnManager(new D3DAddOn(device, kRenderModeShader, true));
    }
    ModelDeviceCaps Caps() const {
        ModelDeviceCaps caps;
        caps.vertexShaders = true;
        return caps;
    }
    // The files an input replaces exist from the start, so the folder listings the path
    // resolution keeps stay right and are not read again for every input.
    void Write(const std::string& rel, const uint8_t* data, size_t size) const {
        fuzzsupport::WriteWholeFile(root + rel, data, size);
    }
};

void FeedLoader(uint8_t mode, const uint8_t* file, size_t n) {
    static LoaderWorld* world = new LoaderWorld;
    switch (mode) {
        case kAddOnLoad: {
            world->Write(std::string("datas/mesh/") + kFuzzMesh, file, n);
            D3DAddOn addOns(world->device, kRenderModeShader, true);
            if (AddOnMesh* mesh = addOns.Load(kFuzzMesh))
                addOns.Release(mesh);
            break;
        }
        case kSkeletonLoad: {
            world->Write(std::string("datas/bone/") + kFuzzBone, file, n);
            D3DModel models(world->device, world->Caps());
            ModelInstance* inst = models.CreateInstance();
            models.LoadSkeleton(inst, ModelDataPath("bone", kFuzzBone), kFuzzSkeletonCode);
            models.DeleteInstance(inst);
            break;
        }
        case kPartTables: {
            world->Write(std::string("datas/Scriptor/") + kFuzzTable, file, n);
            std::map<int64_t, PartTableEntry> table;
            D3DModel::LoadPartTable(ModelDataPath("Scriptor", kFuzzTable), 0, table);
            gSink = static_cast<float>(table.size());
            break;
        }
        default: {
            // The managers and their caches stay: the files are the demo's, only the look
            // record changes.
            uint8_t record[kCharacterRecordSize] = {};
            std::memcpy(record, file, n < sizeof record ? n : sizeof record);
            auto* p = new Pinokio;
            p->objectId = kOtherCharacterId;
            const CharacterLookRecord look = CharacterLookRecord::Read(record, sizeof record);
            p->LoadCharacter(look);
            p->ApplyEquipment(look, true);
            delete p;
            break;
        }
    }
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    auto tagged = [](uint8_t mode, Bytes b) {
        b.insert(b.begin(), mode);
        return b;
    };
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("model-seeds-" + std::to_string(::getpid()));
    const std::string root = dir.string() + "/";
    if (WriteDemoInstall(root)) {
        seeds.push_back(tagged(kAddOnLoad, ReadBack(root + "datas/mesh/WCK001.mdl")));
        for (const datatool::DemoModelSet& set : datatool::DemoModelSets()) {
            seeds.push_back(tagged(kSkeletonLoad, ReadBack(root + set.bonePath)));
            break;
        }
        seeds.push_back(tagged(kPartTables, ReadBack(root + "datas/Scriptor/wonjak.cfg")));
    }
    fs::remove_all(dir);
    // The development server's characters: its walker's record with each class's look.
    const devserver::Bytes records = devserver::WalkerRecords(101, 0, 0, 0);
    if (records.size() >= 8 + kCharacterRecordSize) {
        for (uint8_t cls = 1; cls <= 7; ++cls) {
            devserver::Bytes record(records.begin() + 8, records.begin() + 8 + kCharacterRecordSize);
            devserver::PutCharacterLook(record, cls, cls % 3);
            record[CharacterLookRecord::kSex] = static_cast<uint8_t>(1 + cls % 2);
            seeds.push_back(tagged(kCharacter, record));
        }
    }
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietWorkingFolder();
    if (size < 1)
        return 0;
    FeedLoader(static_cast<uint8_t>(kAddOnLoad + data[0] % 4), data + 1, size - 1);
    return 0;
}
