// The background loader's steps with five slots and an injected tick clock, and the deferred
// model builds.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "fakes/LogCapture.h"
#include "fakes/RecordingObject.h"
#include "framework/CResourceMgr.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/fs/FileSystem.h"

namespace {

void WriteText(const std::string& path, const std::string& s) {
    ASSERT_TRUE(platform::fs::WriteWholeFile(path, s.data(), s.size()));
}

class ResourceLoaderTest : public ::testing::Test {
protected:
    ResourceLoaderTest() : mgr_(5, [this] { return now_; }) {}
    // One processing step; the first after a request or a hand-out only clears the busy flag.
    void Step() {
        mgr_.PromoteRequests();
        mgr_.ProcessRequests();
        mgr_.ProcessRequests();
    }
    fakes::LogCapture log_;
    uint32_t now_ = 1000;
    CResourceMgr mgr_;
};

TEST(ResourceLoader, SlotCountFollowsAvailableMemory) {
    EXPECT_EQ(CResourceMgr::SlotCountForMemory(500001), 20);
    EXPECT_EQ(CResourceMgr::SlotCountForMemory(500000), 10);
    EXPECT_EQ(CResourceMgr::SlotCountForMemory(250001), 10);
    EXPECT_EQ(CResourceMgr::SlotCountForMemory(250000), 5);
}

TEST_F(ResourceLoaderTest, DuplicateAndEmptyRequestsAreRefused) {
    int32_t a = 0, b = 0;
    EXPECT_EQ(mgr_.RequestFile(&a, ""), 0);
    EXPECT_EQ(mgr_.RequestFile(&a, "f0"), 1);
    EXPECT_EQ(mgr_.RequestFile(&b, "f0"), 0);  // pending
    mgr_.PromoteRequests();
    EXPECT_EQ(mgr_.RequestFile(&b, "f0"), 0);  // loading
    EXPECT_EQ(mgr_.pendingCount(), 0u);
    EXPECT_EQ(mgr_.loadingCount(), 1u);
}

TEST_F(ResourceLoaderTest, SixthRequestWaitsForAFreeSlot) {
    mgr_.SetLoadRate(1000);  // ten entries a step; expiry after 1.1 ms
    int32_t status[6] = {};
    for (int i = 0; i < 6; ++i) {
        const std::string name = "f" + std::to_string(i);
        WriteText(name, "content " + name);
        ASSERT_EQ(mgr_.RequestFile(&status[i], name.c_str()), 1);
    }
    Step();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(status[i], 1) << i;
    EXPECT_EQ(status[5], 0);
    EXPECT_EQ(mgr_.loadingCount(), 6u);
    int32_t size = 0;
    const uint8_t* data = mgr_.GetLoadedFile("f2", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), "content f2");
    EXPECT_EQ(mgr_.GetLoadedFile("f5", &size), nullptr);

    mgr_.ReleaseFile("f2");
    mgr_.ProcessReleases();
    Step();
    EXPECT_EQ(status[5], 1);
    ASSERT_NE(mgr_.GetLoadedFile("f5", &size), nullptr);
}

// One step looks at no more entries than the rate allows (a hundredth of it, counted from 0)
// and stops past the slot count, whichever comes first.
TEST(ResourceLoader, AStepStopsAtTheRateOrPastTheSlotCount) {
    struct Case {
        float rate;
        int requests;         // the last one names a missing file
        int loadedAfterStep;  // of the first requests
        size_t loadingAfter;
    } cases[] = {
        {100, 3, 2, 3},    // 1 entry past the first: the third waits
        {10000, 7, 5, 7},  // index 6 is past the five slots: the missing file is not reached
        {10000, 6, 5, 5},  // index 5 is reached: the missing file goes
    };
    for (const auto& c : cases) {
        uint32_t now = 1000;
        CResourceMgr mgr(5, [&] { return now; });
        mgr.SetLoadRate(c.rate);
        int32_t status[8] = {};
        for (int i = 0; i < c.requests; ++i) {
            const std::string name = "r" + std::to_string(c.requests) + "_" + std::to_string(i);
            if (i + 1 < c.requests)
                WriteText(name, "x");
            ASSERT_EQ(mgr.RequestFile(&status[i], name.c_str()), 1);
        }
        mgr.PromoteRequests();
        mgr.ProcessRequests();  // clears the busy flag of the requests
        mgr.ProcessRequests();
        int loaded = 0;
        for (int i = 0; i < c.requests; ++i)
            loaded += status[i];
        EXPECT_EQ(loaded, c.loadedAfterStep) << c.rate << " " << c.requests;
        EXPECT_EQ(mgr.loadingCount(), c.loadingAfter) << c.rate << " " << c.requests;
    }
}

TEST_F(ResourceLoaderTest, MissingFileIsRemovedOnTheNextStep) {
    int32_t status = 0;
    mgr_.RequestFile(&status, "missing.bin");
    Step();
    EXPECT_EQ(mgr_.loadingCount(), 0u);
    EXPECT_EQ(status, 0);
}

TEST_F(ResourceLoaderTest, SmallerFileKeepsTheSlotsCapacity) {
    mgr_.SetLoadRate(1000);
    WriteText("big", std::string(100, 'b'));
    WriteText("small", "s");
    int32_t s1 = 0, s2 = 0;
    mgr_.RequestFile(&s1, "big");
    Step();
    ASSERT_EQ(mgr_.slot(0).capacity, 100);
    mgr_.ReleaseFile("big");
    mgr_.ProcessReleases();
    mgr_.RequestFile(&s2, "small");
    Step();
    EXPECT_EQ(s2, 1);
    EXPECT_EQ(mgr_.slot(0).capacity, 100);
    EXPECT_EQ(mgr_.slot(0).size, 1);
    EXPECT_EQ(mgr_.slot(0).data[1], 0);  // the old bytes were cleared
}

TEST_F(ResourceLoaderTest, LoadedFilesExpireOnlyWithAPositiveRate) {
    WriteText("f", "x");
    int32_t status = 0;
    mgr_.SetLoadRate(0);
    mgr_.RequestFile(&status, "f");
    Step();
    ASSERT_EQ(status, 1);
    now_ += 1000000;
    Step();
    EXPECT_EQ(status, 1);  // a rate of 0 expires nothing
    mgr_.SetLoadRate(10);  // 110 ms
    now_ += 111;
    Step();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mgr_.loadingCount(), 0u);
}

class ModelBuildTest : public ::testing::Test {
protected:
    void SetUp() override { ClearObjectMessageQueue(); }
    void TearDown() override {
        SetNpcModelBuilder(nullptr);
        ClearModelBuildQueue();
        ClearObjectMessageQueue();
    }
};

TEST_F(ModelBuildTest, RecordReachesItsObjectAsMessage1104) {
    fakes::RecordingObject target("npc", 46);
    static int model = 0;
    SetNpcModelBuilder([](const uint8_t* d, size_t n) -> void* {
        return n == 2 && d[0] == 7 ? &model : nullptr;
    });
    uint8_t record[sizeof(ModelBuildRecord) + 2] = {};
    ModelBuildRecord head{0, target.slotIndex, 46};
    std::memcpy(record, &head, sizeof head);
    record[sizeof head] = 7;
    EXPECT_TRUE(QueueModelBuild(record, sizeof record));
    EXPECT_EQ(QueuedModelBuilds(), 0);
    ObjectMessageEntry* e = PopObjectMessage();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, kModelBuiltMessage);
    std::unique_ptr<ModelBuildResult> result(reinterpret_cast<ModelBuildResult*>(e->param));
    EXPECT_EQ(result->model, &model);
    // A wrong class, or a record already done, is dropped without a message.
    head.classId = 47;
    std::memcpy(record, &head, sizeof head);
    QueueModelBuild(record, sizeof record);
    head = {1, target.slotIndex, 46};
    std::memcpy(record, &head, sizeof head);
    QueueModelBuild(record, sizeof record);
    EXPECT_EQ(PopObjectMessage(), nullptr);
}

TEST_F(ModelBuildTest, FourHundredAndFirstRecordIsDropped) {
    SetModelBuildDraining(true);
    ModelBuildRecord head{0, 0, 46};
    for (int i = 0; i < kModelBuildQueueSize; ++i)
        ASSERT_TRUE(QueueModelBuild(&head, sizeof head));
    EXPECT_FALSE(QueueModelBuild(&head, sizeof head));
    EXPECT_EQ(QueuedModelBuilds(), kModelBuildQueueSize);
    DrainModelBuilds();
    EXPECT_EQ(QueuedModelBuilds(), 0);
}

}  // namespace
