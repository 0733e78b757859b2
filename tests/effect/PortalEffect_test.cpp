// The portal markers: the gate regions' names find the built-in definitions whatever their
// letter case, removal takes every shown portal of that name and those keys, a clear empties
// the map's portals, and a portal without a model says so once in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "effect/PortalEffect.h"
#include "fakes/LogCapture.h"
#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "model/ASEModel.h"
#include "model/AseFileWriter.h"

namespace {

namespace fs = std::filesystem;

// Writes the model files of the four built-in definitions, then creates a portal object that loads
// them in Init. The working folder is one below the install, so the files must exist and the
// folder must be set before Init runs.
struct PortalMarkers : ::testing::Test {
    void SetUp() override {
        ResetObjectListForTests();
        fs::create_directories(log.Dir() / "client");
        fs::create_directories(log.Dir() / "datas/effect/amd");
        asefile::Node n;
        n.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        n.faces = {{0, 1, 2, 0, false}};
        asefile::Scene s;
        s.nodes = {n};
        for (const char* m : {"mzo1.AMD", "mzc1.AMD", "mzo2.AMD", "mzc2.AMD"})
            std::ofstream(log.Dir() / "datas/effect/amd" / m) << asefile::WriteAseModel(s);
        fs::current_path(log.Dir() / "client");
        portal = new CPotalEffect;
        portal->Init(nullptr);
        GetFrameClock().deltaSeconds = 0.5f;
    }
    void TearDown() override {
        // Deleting the portal must come before the live-object count, which would otherwise still
        // include it.
        delete portal;
        GetFrameClock().deltaSeconds = 0;
        fs::current_path(log.Dir());
        EXPECT_EQ(LiveEffectObjects(), 0);
        ResetObjectListForTests();
    }
    // Counts the log lines containing the given text; a message that was repeated shows as more
    // than 1.
    int LogLinesWith(const std::string& part) const {
        int n = 0;
        // The log is written in the working folder, the client's.
        for (const std::string& l : log.Lines(std::string("client/") + LogFileNameBuffer()))
            n += l.find(part) != std::string::npos;
        return n;
    }

    fakes::LogCapture log;
    CPotalEffect* portal = nullptr;
};

TEST_F(PortalMarkers, TheFourDefinitionsHoldTheirModels) {
    ASSERT_EQ(portal->Definitions().size(), 4u);
    EXPECT_EQ(portal->classId, EffectClass::kPortal);
    EXPECT_EQ(portal->layer, kEffectLayer);
    // The order matters as well as the values: the next test takes definition 0 to be the one
    // named mzo1.
    const int32_t numbers[] = {201, 301, 1101, 1001};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(portal->Definitions()[i]->number, numbers[i]);
        ASSERT_NE(portal->Definitions()[i]->model, nullptr);
        EXPECT_GT(portal->Definitions()[i]->model->MeshCount(), 0);
    }
}

TEST_F(PortalMarkers, NamesMatchInAnyCaseAndRemovalNeedsAllFourKeys) {
    const int32_t keys[4] = {1, 2, 3, 4};
    portal->AddPortal(101, "MZO1.amd", {5, 6, 7}, keys);
    portal->AddPortal(101, "mzo1.AMD", {8, 9, 10}, keys);
    portal->AddPortal(101, "nothing.amd", {0, 0, 0}, keys);  // no definition of that name
    // The unknown name adds nothing, not even a portal without a model.
    ASSERT_EQ(portal->Shown().size(), 2u);
    EXPECT_EQ(portal->Shown()[0]->number, 101);
    EXPECT_FLOAT_EQ(portal->Shown()[0]->position.x, 5);
    // A shown portal borrows the model of its definition; the two pointers are the same object.
    EXPECT_EQ(portal->Shown()[0]->model, portal->Definitions()[0]->model);
    EXPECT_EQ(portal->Shown()[1]->keys[3], 4);

    const int32_t otherKey[4] = {1, 2, 3, 5};
    portal->RemovePortal("mzo1.amd", otherKey);
    EXPECT_EQ(portal->Shown().size(), 2u) << "one key differs: nothing goes";
    // Keys compare as 16-bit values.
    const int32_t wide[4] = {1 + 65536, 2, 3, 4};
    // The spelling differs from both added names, and both portals are still taken, since they
    // share the name and the four keys.
    portal->RemovePortal("Mzo1.Amd", wide);
    EXPECT_TRUE(portal->Shown().empty()) << "both go with one removal";

    portal->AddPortal(101, "mzc2.AMD", {0, 0, 0}, keys);
    portal->ClearPortals();
    EXPECT_TRUE(portal->Shown().empty());
}

TEST_F(PortalMarkers, UpdatesAdvanceEveryPortalAndAMissingModelIsToldOnce) {
    const int32_t keys[4] = {1, 2, 3, 4};
    portal->AddPortal(101, "mzc1.AMD", {0, 0, 0}, keys);
    const int32_t none[4] = {0, 0, 0, 0};
    // SetUp writes no file of this name, so the definition exists but holds no model. Portals can
    // still be added from it, again in another letter case.
    portal->AddPortalDef(7, "lost.AMD", 0, 0, 0, none);
    portal->AddPortal(101, "lost.amd", {0, 0, 0}, keys);
    ASSERT_EQ(portal->Shown().size(), 2u);
    EXPECT_EQ(portal->Shown()[1]->model, nullptr);
    // Three rounds, so that a message written on every frame would be counted three times below.
    for (int i = 0; i < 3; ++i) {
        portal->Update();
        portal->Render();
    }
    // Three updates of 0.5 seconds give 1.5; a larger value shows that the model's rate multiplies
    // the time.
    EXPECT_GT(portal->Shown()[0]->playTime, 1.5f) << "the frame time and the model's own rate";
    // The line carries the definition's spelling, lost.AMD, not the lost.amd it was added with.
    EXPECT_EQ(LogLinesWith("portal lost.AMD has no model"), 1);
    EXPECT_EQ(ObjectAt(portal->slotIndex), portal) << "it lives on";
}

TEST_F(PortalMarkers, TheResidentPortalIsForgottenWhenTheTableDeletesIt) {
    CreateResidentPortal(nullptr);
    CPotalEffect* resident = ResidentPortal();
    ASSERT_NE(resident, nullptr);
    // A second create keeps the existing object, so the pointer taken above stays valid.
    CreateResidentPortal(nullptr);
    EXPECT_EQ(ResidentPortal(), resident) << "one resident object";
    // Deleted from outside, without DeleteResidentPortal. The resident pointer has to become null
    // by the deletion itself, or the call at the end would delete the object twice.
    delete resident;  // the destroy sweep
    EXPECT_EQ(ResidentPortal(), nullptr);
    DeleteResidentPortal();  // nothing left to delete
}

}  // namespace
