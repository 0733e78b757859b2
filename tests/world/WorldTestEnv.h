#pragma once
// The world tests' surroundings: a headless device with the engine's pools, and a stand-in
// texture set (class 54) whose ids 0..count-1 exist.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/DeviceResourceSet.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/CoreDevice.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "platform/base/MessageBox.h"
#include "world/map/MapNumbers.h"
#include "world/map/MapTextures.h"
#include "world/map/WorldState.h"
#include "world/mesh/CMeshMng.h"
#include "world/mesh/CRenderUnit.h"

namespace worldtest {

class FakeTextureSet : public OBJECT, public MapTextureSet {
public:
    explicit FakeTextureSet(int count, int twoSidedId = -1) : OBJECT(false) {
        classId = ObjectClassId::kTextureManager;
        entries.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            entries[i].id = i;
            entries[i].twoSided = i == twoSidedId ? 1 : 0;
        }
    }
    CTexture* FindTexture(int32_t id) override {
        for (CTexture& t : entries)
            if (t.id == id)
                return &t;
        return nullptr;
    }
    std::vector<CTexture> entries;
};

// The recorded message-box texts since the last clear.
inline std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const auto& r : platform::base::RecordedMessageBoxes())
        out.push_back(r.text);
    return out;
}

struct WorldFixture : ::testing::Test {
    std::unique_ptr<fakes::CoreDevice> dev;
    rozu::ResourcePoolRegistry registry;
    std::unique_ptr<rozu::DeviceResourceSet> pools;
    std::unique_ptr<FakeTextureSet> textures;
    std::unique_ptr<fakes::CoreTextureLoader> files;

    // The light-glow textures every mesh section loads, under the current install root; the
    // fire texture and the height map (heat haze) only when asked for.
    void AddGlowFiles(bool heatHaze = false, uint8_t heightFill = 0) {
        for (const char* name : kGlowTextureNames)
            files->AddFile(MapDataFilePath(name), 256, 256);
        if (heatHaze) {
            files->AddFile(MapDataFilePath(kFireTextureName), 64, 64);
            files->AddFile(MapDataFilePath(kHeightMapName), 16, 16,
                           platform::gfx::D3DRTYPE_TEXTURE, heightFill);
        }
    }

    void SetUp() override {
        ResetObjectListForTests();
        ResetWorldStateForTests();
        ResetMapNumbersForTests();
        MorphSwitch() = 1;
        platform::base::ClearRecordedMessageBoxes();
        dev = std::make_unique<fakes::CoreDevice>();
        ASSERT_NE(dev->device, nullptr);
        pools = std::make_unique<rozu::DeviceResourceSet>();
        pools->RegisterPools();
        textures = std::make_unique<FakeTextureSet>(4);
        files = std::make_unique<fakes::CoreTextureLoader>();
        AddGlowFiles();
        MapFileVersion() = 1.4f;
    }
    // Whatever holds pooled buffers must be gone before the pools are.
    void TearDown() override {
        DropWorld();
        textures.reset();
        files.reset();
        pools->DestroyPooledResources();
        pools->UnregisterPools();
        pools.reset();
        dev.reset();
        ResetWorldStateForTests();
        ResetMapNumbersForTests();
        MorphSwitch() = 1;
        platform::base::ClearRecordedMessageBoxes();
        ResetObjectListForTests();
    }
    virtual void DropWorld() {}
};

}  // namespace worldtest
