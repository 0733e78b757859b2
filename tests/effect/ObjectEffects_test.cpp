// The bone-attached effects: effects of one model file share it until the last goes; a refused
// attachment gives its model reference back; an effect whose owner left the world is gone within
// two frames; a non-looping effect is removed once its animation wraps.
#include "effect/ObjectEffects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/LogCapture.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/ASEModel.h"
#include "model/AseFileWriter.h"

namespace {

class Owner final : public OBJECT {
public:
    Owner(int32_t classId, int32_t id) : OBJECT(classId, false) { objectId = id; }
    intptr_t OnMessage(int, intptr_t, intptr_t) override { return 0; }
};

struct ObjectEffects : ::testing::Test {
    void SetUp() override {
        ResetObjectListForTests();
        // The client runs one folder below the install: "..\\datas" is the install's.
        std::filesystem::create_directories(log.Dir() / "datas/effect/amd");
        std::filesystem::create_directories(log.Dir() / "bin");
        std::filesystem::current_path(log.Dir() / "bin");
        // 100 frames of 160 ticks at 30 frames a second.
        std::ofstream(log.Dir() / "datas/effect/amd/ring.amd")
            << asefile::WriteAseModel(asefile::Scene{});
        host = new CObjectEffectMng;
        GetFrameClock().deltaSeconds = 0.1f;
    }
    void TearDown() override {
        delete host;
        GetFrameClock().deltaSeconds = 0;
        ResetObjectListForTests();
        std::filesystem::current_path(log.Dir());
    }
    void Frame() {
        host->OnMessage(ObjectMessageKind::kDraw, 0, 0);
        host->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    }

    fakes::LogCapture log;
    CObjectEffectMng* host = nullptr;
};

TEST_F(ObjectEffects, EffectsOfOneFileShareItsModelUntilTheLastGoes) {
    Owner npc(ObjectClassId::kNpc, 700);
    BaseEffectObject* a = host->AttachEffect(npc.slotIndex, "ring.amd", 1, 1.0f, 0);
    BaseEffectObject* b = host->AttachEffect(npc.slotIndex, "ring.amd", 1, 2.0f, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->model, b->model);
    EXPECT_EQ(a->ownerKind, 2);
    EXPECT_EQ(a->ownerId, 700);
    EXPECT_GT(a->model->LastFrame(), 0) << "the file was read";
    EXPECT_EQ(host->ModelCount(), 1u);
    EXPECT_EQ(host->References("ring.amd"), 2);
    Frame();
    EXPECT_NEAR(b->time, 2 * a->time, 1e-3f) << "the speed scales each step";

    PCEffectObject stranger;
    EXPECT_EQ(host->RemoveEffect(&stranger), &stranger) << "not listed: given back, unchanged";
    EXPECT_EQ(host->EffectCount(), 2u);
    EXPECT_EQ(host->RemoveEffect(a), nullptr);
    EXPECT_EQ(host->ModelCount(), 1u) << "one user left";
    EXPECT_EQ(host->RemoveEffect(b), nullptr);
    EXPECT_EQ(host->ModelCount(), 0u);
    EXPECT_EQ(host->RemoveEffect(nullptr), nullptr);
}

TEST_F(ObjectEffects, ARefusedAttachmentGivesItsModelReferenceBack) {
    Owner item(ObjectClassId::kGroundItem, 5);
    Owner pc(ObjectClassId::kPlayerCharacter, 6);
    EXPECT_EQ(host->AttachEffect(item.slotIndex, "ring.amd", 1, 1.0f, 0), nullptr);
    EXPECT_EQ(host->AttachEffect(pc.slotIndex, "ring.amd", 1, 1.0f, 2), nullptr) << "kind 2";
    EXPECT_EQ(host->ModelCount(), 0u);
    EXPECT_EQ(host->AttachEffect(item.slotIndex + 40, "ring.amd", 1, 1.0f, 0), nullptr)
        << "an empty slot";
    EXPECT_EQ(host->ModelCount(), 0u);
    // The kinds that fit: the body of a player character, a weapon whatever the owner.
    BaseEffectObject* body = host->AttachEffect(pc.slotIndex, "ring.amd", 1, 1.0f, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_NE(dynamic_cast<PCEffectObject*>(body), nullptr);
    EXPECT_NE(dynamic_cast<PCSwordEffectObject*>(
                  host->AttachEffect(item.slotIndex, "ring.amd", 1, 1.0f, 1)),
              nullptr);
    EXPECT_EQ(host->References("ring.amd"), 2);
}

TEST_F(ObjectEffects, AnEffectIsGoneWithinTwoFramesOfItsOwnerAndAOneShotWhenItWraps) {
    auto* npc = new Owner(ObjectClassId::kNpc, 800);
    host->AttachEffect(npc->slotIndex, "ring.amd", 1, 1.0f, 0);
    BaseEffectObject* once = host->AttachEffect(npc->slotIndex, "ring.amd", 0, 1.0f, 0);
    ASSERT_NE(once, nullptr);
    Frame();
    EXPECT_EQ(host->EffectCount(), 2u);
    // 100 frames of 160 ticks at 30 a second: a little over three seconds to the wrap.
    GetFrameClock().deltaSeconds = 3.5f;
    Frame();
    EXPECT_EQ(host->EffectCount(), 1u) << "the one-shot wrapped to 0 and went";
    GetFrameClock().deltaSeconds = 0.1f;
    delete npc;
    Frame();
    EXPECT_EQ(host->EffectCount(), 0u);
    EXPECT_EQ(host->ModelCount(), 0u);
}

}  // namespace
