/*
 * Writes the demo models into a temporary install root and loads each set back through D3DModel,
 * as a check that the generated files fit together. For every set it loads the skeleton, then the
 * five parts with their textures, then plays each animation, and finally compares the head's
 * height with the expected one. The install root, texture loader and animation store are global,
 * so they are set before the model is made and reset after it is gone.
 */
#include "DemoModels.h"

#include <gtest/gtest.h>

#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "fakes/CoreDevice.h"
#include "fakes/LogCapture.h"
#include "framework/Log.h"
#include "model/D3DModel.h"
#include "platform/base/MessageBox.h"

namespace {

TEST(DemoModels, EveryModelLoadsAndAnimates) {
    fakes::LogCapture log;
    fakes::CoreDevice dev;
    rozu::D3DXTextureFileLoader textures;
    rozu::SetTextureFileLoader(&textures);
    const std::string root = log.Dir().string() + "/";
    std::string error;
    ASSERT_TRUE(datatool::WriteDemoModels(root, &error)) << error;
    safe_strcpy(InstallRoot(), root.c_str(), kInstallRootSize);
    // Drops boxes recorded earlier, so the check below speaks for the model's constructor alone.
    platform::base::ClearRecordedMessageBoxes();
    {
        ModelDeviceCaps caps;
        caps.vertexShaders = true;
        D3DModel model(dev.device, caps);
        EXPECT_TRUE(platform::base::RecordedMessageBoxes().empty());  // both part tables there
        const auto sets = datatool::DemoModelSets();
        EXPECT_EQ(sets.size(), 14u);
        int code = 1;
        for (const datatool::DemoModelSet& s : sets) {
            ModelInstance* inst = model.CreateInstance();
            // The code goes up by one per set, so no two skeletons are loaded under the same
            // number.
            ASSERT_TRUE(model.LoadSkeleton(inst, root + s.bonePath, code++)) << s.bonePath;
            EXPECT_GE(inst->boneMatrices.size(), 28u);
            for (const char* bone : {"Bip01", "Bip01 Spine", "Bip01 Spine1", "Bip01 Head",
                                     "Bip01 L Hand", "dummy_weapon", "dummy_head"})
                EXPECT_NE(inst->skeletonRoot->FindByName(bone), nullptr) << bone;
            for (int slot = 0; slot < 5; ++slot) {
                ModelPartDesc d;
                d.partSlot = slot, d.bodyKind = s.kind, d.classIndex = s.cls, d.number = 1;
                model.SetPart(inst, d, slot);
                model.BindAttachBones(inst);
                ASSERT_NE(inst->parts[slot]->mesh, nullptr) << s.skinPaths[size_t(slot)];
                std::string tex = SkinFileName(d, true);
                tex = tex.substr(0, tex.size() - 5) + ".d2s";
                char name[64];
                safe_strcpy(name, tex.c_str(), sizeof name);
                EXPECT_EQ(model.LoadPartTexture(inst, slot, name, sizeof name), 1) << tex;
            }
            EXPECT_EQ(inst->turnBone, 3);
            for (const std::string& a : s.animationPaths) {
                const std::string name = a.substr(a.rfind('/') + 1);
                AniRecord* rec = model.PlayAnimation(inst, name, kPlayLoop);
                ASSERT_NE(rec, nullptr) << name;
                EXPECT_EQ(rec->substituted, 0);
                EXPECT_GT(inst->endTime, 320u);
                model.ApplyAnimation(inst, rec);
            }
            model.UpdateBoneMatrices(inst, inst->ModelRoot(), inst->modelMatrix);
            // _42 is the matrix's vertical translation, so this compares a height.
            EXPECT_NEAR(inst->boneMatrices[5]._42, 15.5f * datatool::kDemoBodyScale, 0.5f);  // the head
            model.DeleteInstance(inst);
        }
    }
    // The inner block has ended, so the model is already destroyed when the shared animations and
    // the loader go.
    Animations().Clear();
    rozu::SetTextureFileLoader(nullptr);
    ResetStartupValuesForTests();
    EXPECT_FALSE(log.Dir().empty());
    // Catches files that were reported missing in the log without failing a call above.
    for (const std::string& l : log.Lines())
        EXPECT_EQ(l.find("not found"), std::string::npos) << l;
}

}  // namespace
