/*
 * Puts game-like files into a temporary install folder, builds a model manager over a fake device
 * and offers queries on what was drawn. A test creates one DrawFixture, asks Instance for loaded
 * and textured models, draws them, then reads the device log or the shader constants. The
 * constructor leaves a scene open and the destructor closes it, so drawing calls belong within the
 * fixture's lifetime. The model manager, draw lists, world light and world state are global, which
 * is why they are reset around each fixture.
 */
#pragma once
// A model manager on the headless device with a skeleton, K-influence part skins, pooled part
// textures and placeholder shader files: what the drawing tests queue and draw.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ModelTestData.h"
#include "core/DeviceResourceSet.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/CoreDevice.h"
#include "framework/ObjectList.h"
#include "model/AddOn.h"
#include "model/D3DModel.h"
#include "model/ModelDraw.h"
#include "platform/gfx/TestControl.h"
#include "world/WorldLight.h"
#include "world/map/WorldState.h"

namespace drawtest {

using namespace modeltest;

// Each pair is a bone name and its parent's name; the root has an empty parent, and parents come
// before their children.
inline const std::vector<std::pair<std::string, std::string>>& Bones() {
    static const std::vector<std::pair<std::string, std::string>> b = {
        {"Bip01", ""},
        {"Bip01 Spine", "Bip01"},
        {"Bip01 L Hand", "Bip01 Spine"},
        {"dummy_weapon", "Bip01 Spine"},
        {"Bip01 Head", "Bip01 Spine"}};
    return b;
}

// A compiled-shader placeholder: the version token and the end token.
inline Bytes ShaderTokens() {
    Bytes b;
    const uint32_t t[2] = {platform::gfx::D3DVS_VERSION(1, 1), 0x0000FFFF};
    b.resize(8);
    std::memcpy(b.data(), t, 8);
    return b;
}

// Writes twelve skinning shaders, one per influence count and variant, plus one for binmesh. For
// example, wide with variant DL and n = 2 gives shaders/WDLskinmesh2.vso; binmesh has the same
// name in both modes.
inline void WriteShaders(const InstallFolder& f, bool wide) {
    for (int n = 1; n <= 4; ++n)
        for (const char* v : {"", "S", "DL"})
            f.Write(std::string(wide ? "shaders/W" : "shaders/") + v + "skinmesh" +
                        std::to_string(n) + ".vso",
                    ShaderTokens());
    f.Write("shaders/binmesh.vso", ShaderTokens());
}

// Members are destroyed in reverse order, so the pools go before the registry, and both before the
// device and the folder.
struct DrawFixture {
    InstallFolder folder;
    fakes::CoreDevice dev;
    rozu::ResourcePoolRegistry registry;
    rozu::DeviceResourceSet pools;
    fakes::CoreTextureLoader loader;
    D3DModel* model = nullptr;
    std::vector<ModelInstance*> instances;

    explicit DrawFixture(int renderMode = kRenderModeShader, bool wide = false) {
        pools.RegisterPools();
        ResetWorldLightForTests();
        folder.Write("datas/bone/BoneMK.bon", modelfiles::WriteBon(Skeleton(Bones())));
        WriteShaders(folder, wide);
        ModelDeviceCaps caps;
        caps.vertexShaders = renderMode == kRenderModeShader;
        model = new D3DModel(dev.device, caps);
        SetModelManager(model);
        model->SetTexturePool(&pools.texturePool1);
        // The constant layout and folder must be set before LoadSkinShaders, and the shader files
        // must already be on disk.
        model->wideConstants = wide;
        model->shaderFolder = folder.Root() + "shaders";
        model->LoadSkinShaders();
        ClearOpaqueList();
        ClearBlendedList();
        ClearAddOnList();
        dev.device->BeginScene();
    }
    ~DrawFixture() {
        dev.device->EndScene();
        ClearOpaqueList();
        ClearBlendedList();
        ClearAddOnList();
        SetAddOnManager(nullptr);
        for (ModelInstance* i : instances) {
            // Taking the pointer by reference stores the null in the instance itself, so
            // DeleteInstance doesn't see a texture that was already released. Textures go back
            // before the pools that hold them are destroyed.
            for (auto*& t : i->textures)
                if (t) {
                    t->Release();
                    t = nullptr;
                }
            model->DeleteInstance(i);
        }
        SetModelManager(nullptr);
        pools.DestroyPooledResources();
        pools.UnregisterPools();
        ResetWorldLightForTests();
        ResetWorldStateForTests();
        Animations().Clear();
    }

    // An instance with parts of k influences in the slots asked for; textured slots get the
    // texture "T<slot><texture>.d2s" (shared between instances with the same name).
    ModelInstance* Instance(int k, std::vector<int> slots, bool textured = true,
                            std::vector<char> textureNames = {}) {
        ModelInstance* inst = model->CreateInstance();
        // Recorded here so that the destructor releases its textures and deletes it; tests must
        // not delete it themselves.
        instances.push_back(inst);
        model->LoadSkeleton(inst, folder.Root() + "datas\\bone\\BoneMK.bon", 11);
        for (size_t i = 0; i < slots.size(); ++i) {
            ModelPartDesc d;
            d.partSlot = slots[i], d.bodyKind = 1, d.classIndex = 1, d.number = k;
            modelfiles::SkinFile s = Skin(k);
            s.combinations[0].attribId = static_cast<uint32_t>(slots[i]);
            // The skin file for this descriptor is written before SetPart is asked for the part.
            folder.Write("datas/mesh/" + SkinFileName(d, renderModeDevice()),
                         modelfiles::WriteSkin(s));
            model->SetPart(inst, d, slots[i]);
            if (textured) {
                char name[32];
                // Slots beyond the end of textureNames get the letter A: slots {0, 3} with names
                // {'B'} give T0B.d2s and T3A.d2s.
                std::snprintf(name, sizeof name, "T%d%c.d2s", slots[i],
                              i < textureNames.size() ? textureNames[i] : 'A');
                loader.AddFile(folder.Root() + "datas\\Texture\\" + name, 8, 8);
                std::string upper = name;
                for (char& c : upper)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                // Registered under the upper-case name as well, so the lookup succeeds whether or
                // not the loading path changes the case.
                loader.AddFile(folder.Root() + "datas\\Texture\\" + upper, 8, 8);
                model->LoadPartTexture(inst, slots[i], name, sizeof name);
            }
        }
        model->BindAttachBones(inst);
        return inst;
    }
    bool renderModeDevice() const { return model->renderMode != kRenderModeCpu; }

    std::vector<std::string> Log() const { return platform::gfx::DeviceLog(dev.device); }
    void ClearLog() const { platform::gfx::ClearDeviceLog(dev.device); }
    // Counts log lines equal to the whole text; use CountPrefix when the arguments after the
    // call's name don't matter.
    int Count(const std::string& line) const {
        int n = 0;
        for (const std::string& l : Log())
            n += l == line;
        return n;
    }
    int CountPrefix(const std::string& p) const {
        int n = 0;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        for (const std::string& l : Log())
            n += l.rfind(p, 0) == 0;
        return n;
    }
    std::vector<float> Constant(int reg) const {
        std::vector<float> v(4);
        // The last argument counts registers of four floats, so 1 fills the whole vector.
        dev.device->GetVertexShaderConstantF(static_cast<platform::gfx::UINT>(reg), v.data(), 1);
        return v;
    }
};

}  // namespace drawtest
