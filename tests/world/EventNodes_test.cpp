// The map event nodes: the id registry, the tree operations, what each kind does on open and
// close, the camera's flight and the type records.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "world/event/EventNodes.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CRenderUnit.h"

namespace {

// Records what the nodes ask of the effects and the path graph.
struct RecordingLink : EventNodeLink {
    // The tuples keep the order of the calls, so a test that compares the whole vector checks the
    // sequence as well as the values.
    void SetEffectControl(void* effect, EffectControl which, int value) override {
        effects.emplace_back(effect, which, value);
    }
    // Opening a door node arrives as a disable of its group's owner sets and closing as an enable,
    // so `opened` and `closed` are named after the node's action, not the call's.
    void DisableOwnerSets(int32_t group) override { opened.push_back(group); }
    void EnableOwnerSets(int32_t group) override { closed.push_back(group); }
    void StartCameraFade(CMesh* mesh, uint32_t durationMs) override {
        fades.emplace_back(mesh, durationMs);
    }
    std::vector<std::tuple<void*, EffectControl, int>> effects;
    std::vector<int32_t> opened, closed;
    std::vector<std::pair<CMesh*, uint32_t>> fades;
};

// Puts a fresh recorder behind the event nodes for each test, so the recorded calls start out
// empty. The global link is cleared in TearDown, before the fixture and the recorder inside it are
// destroyed.
struct EventNodesTest : ::testing::Test {
    void SetUp() override {
        SetEventNodeLink(&link);
    }
    void TearDown() override { SetEventNodeLink(nullptr); }
    // An animated mesh `seconds` long.
    std::unique_ptr<CMesh> Mesh(CRenderUnit& u, float seconds) {
        // The length comes from the frame count over the rate: 12.5 seconds gives 375 frames, 2
        // seconds gives 60. The mesh keeps only a pointer to the unit, so a test declares its
        // units before its meshes and they are destroyed after them.
        u.animated = 1;
        u.frameRate = 30;
        u.ticksPerFrame = 160;
        u.frameCount = static_cast<int>(seconds * 30);
        auto m = std::make_unique<CMesh>();
        m->unit = &u;
        return m;
    }
    RecordingLink link;
};

}  // namespace

TEST_F(EventNodesTest, IdsAreTheLowestFreeAndReusedAfterRelease) {
    // The ids below are checked relative to this one, so the test doesn't depend on where
    // numbering starts. Looking up a free id does not reserve it: the first node created gets the
    // same number.
    const int32_t first = FindFreeEventNodeId();
    auto a = CreateEventGroupNode();
    auto b = CreateEventGroupNode();
    auto c = CreateEventGroupNode();
    EXPECT_EQ(a->GetId(), first);
    EXPECT_EQ(b->GetId(), first + 1);
    EXPECT_EQ(c->GetId(), first + 2);
    EXPECT_EQ(FindEventNodeById(b->GetId()), b.get());
    // Leaves a hole between two live ids; the next node must fill it instead of going past the
    // highest.
    b.reset();
    EXPECT_EQ(FindEventNodeById(first + 1), nullptr);
    auto d = CreateEventGroupNode();
    EXPECT_EQ(d->GetId(), first + 1);
    ReleaseEventNodeId(12345);  // not registered: nothing happens
    EXPECT_EQ(FindEventNodeById(first + 2), c.get());
}

TEST_F(EventNodesTest, AddChildRefusesNullAndDuplicatesAndMovesBetweenParents) {
    auto root = CreateEventGroupNode();
    auto other = CreateEventGroupNode();
    EXPECT_EQ(root->AddChild(nullptr), 0);
    auto child = CreateEventGroupNode();
    EXPECT_EQ(root->AddChild(child.get()), 1);
    EXPECT_EQ(root->AddChild(child.get()), 0);  // the id is already a child
    EXPECT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(child->GetParent(), root.get());
    // Taken by another parent: the first lets it go.
    EXPECT_EQ(other->AddChild(child.get()), 1);
    EXPECT_EQ(root->HasNoChildren(), 1);
    EXPECT_EQ(child->GetParent(), other.get());
    // No child has the id -1, so this call must pass harmlessly before the real id is removed.
    other->RemoveChildById(-1);
    other->RemoveChildById(child->GetId());
    EXPECT_EQ(other->HasNoChildren(), 1);
    EXPECT_EQ(child->GetParent(), nullptr);

    // A subtree deleted from its root releases every id below it.
    CEventNode* raw = child.release();
    auto grand = CreateEventGroupNode();
    // Both ids are read now because `raw` dangles after the deletion. The child was released from
    // its unique_ptr first, since DeleteAllChildren deletes it and a second owner would free it
    // twice.
    const int32_t grandId = grand->GetId(), childId = raw->GetId();
    ASSERT_EQ(raw->AdoptChild(std::move(grand)), 1);
    ASSERT_EQ(root->AddChild(raw), 1);
    root->DeleteAllChildren();
    EXPECT_EQ(root->HasNoChildren(), 1);
    EXPECT_EQ(FindEventNodeById(childId), nullptr);
    EXPECT_EQ(FindEventNodeById(grandId), nullptr);

    // Destroying a parent detaches its children without deleting them.
    auto kept = CreateEventGroupNode();
    other->AddChild(kept.get());
    other.reset();
    EXPECT_EQ(kept->GetParent(), nullptr);
}

TEST_F(EventNodesTest, ClosingPlaysMeshesBackwardAndKeepsTheLongestLength) {
    CRenderUnit u1, u2;
    auto longMesh = Mesh(u1, 12.5f), shortMesh = Mesh(u2, 2.0f);
    longMesh->keyframeClock = 100.0f;
    auto root = CreateEventGroupNode();
    auto group = CreateEventGroupNode();
    // The short mesh goes in first, so a result that kept the first length (2) or added them up
    // (14.5) would fail against 12.5.
    group->AdoptChild(CreateEventMeshNode(shortMesh.get()));
    group->AdoptChild(CreateEventMeshNode(longMesh.get()));
    root->AdoptChild(std::move(group));
    // The length is both input and output: the walk raises it when it meets a longer mesh, so the
    // caller has to start it at zero.
    float length = 0.0f;
    root->Close(&length);
    EXPECT_FLOAT_EQ(length, 12.5f);
    for (CMesh* m : {longMesh.get(), shortMesh.get()}) {
        EXPECT_EQ(m->direction, -1);
        EXPECT_EQ(m->loop, 0);
        EXPECT_EQ(m->playing, 1);
    }
    EXPECT_FLOAT_EQ(longMesh->keyframeClock, 100.0f);  // from where it stands
    length = 0.0f;
    root->Open(&length);
    EXPECT_FLOAT_EQ(length, 12.5f);
    EXPECT_EQ(longMesh->direction, 1);
    length = 20.0f;  // a longer one seen already stays
    root->GetMaxLength(&length);
    EXPECT_FLOAT_EQ(length, 20.0f);
    EXPECT_EQ(root->FindMeshNode()->GetRTTI(), &kEventMeshType);
    EXPECT_EQ(root->FindCameraNode(), nullptr);

    // With no mesh below it, a group must leave the caller's length as it was.
    auto empty = CreateEventGroupNode();
    length = 3.0f;
    empty->Open(&length);
    EXPECT_FLOAT_EQ(length, 3.0f);
    EXPECT_EQ(empty->FindAnimMesh(), nullptr);
    root->DeleteAllChildren();  // adopted nodes are the tree's to delete
}

TEST_F(EventNodesTest, CameraPlayStartsAtTheEndOrTheStart) {
    CRenderUnit u;
    auto mesh = Mesh(u, 2.0f);
    // Set opposite to what the factory leaves behind, so the two checks after it can't pass by
    // default.
    mesh->playing = 1;
    mesh->direction = -1;
    auto node = CreateEventCameraNode(mesh.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(mesh->playing, 0);  // the factory stops it, forward
    EXPECT_EQ(mesh->direction, 1);
    auto* camera = static_cast<CEventCamera*>(node.get());
    EXPECT_EQ(camera->FindCameraNode(), camera);
    EXPECT_EQ(camera->FindAnimMesh(), mesh.get());
    struct Case {
        float start;
        int forward;
        float clock;
        int direction;
    } cases[] = {{-1.0f, 0, 160.0f * 60, -1}, {0.0f, 1, 0.0f, 1}};
    for (const Case& c : cases) {
        // Differs from both expected clocks, so Play has to move it in each case.
        mesh->keyframeClock = 500.0f;
        camera->Play(3000, c.start, c.forward);
        EXPECT_FLOAT_EQ(mesh->keyframeClock, c.clock) << c.start;
        EXPECT_EQ(mesh->direction, c.direction);
        EXPECT_EQ(mesh->playing, 1);
        EXPECT_EQ(mesh->loop, 0);
    }
    // One fade per Play, carrying the camera's mesh and the duration Play was given.
    ASSERT_EQ(link.fades.size(), 2u);
    EXPECT_EQ(link.fades[0], std::make_pair(mesh.get(), 3000u));
}

TEST_F(EventNodesTest, DoorGroupsAndEffects) {
    // Only the address matters: it stands in as an opaque effect handle that the recorder compares
    // and never reads.
    int effect = 0;
    auto root = CreateEventGroupNode();
    root->AdoptChild(CreateEventPOVNode(-1));
    root->AdoptChild(CreateEventPOVNode(7));
    root->AdoptChild(CreateEventEffectNode(&effect));
    float length = 0.0f;
    root->Open(&length);
    EXPECT_EQ(link.opened, (std::vector<int32_t>{-1, 7}));  // -1: every door of the graph
    using E = EventNodeLink::EffectControl;
    using R = std::tuple<void*, E, int>;
    EXPECT_EQ(link.effects, (std::vector<R>{{&effect, E::kForward, 1}, {&effect, E::kLoop, 0},
                                            {&effect, E::kPlaying, 1}}));
    // Emptied so that anything found after the close must come from closing.
    link.effects.clear();
    root->Close(&length);
    EXPECT_EQ(link.closed, (std::vector<int32_t>{-1, 7}));
    EXPECT_TRUE(link.effects.empty());  // closing leaves the effect running
    // Door and effect nodes add no length of their own.
    EXPECT_FLOAT_EQ(length, 0.0f);
    // Destroying the root would only detach the adopted nodes, so they are deleted through the
    // tree here.
    root->DeleteAllChildren();

    // The factories refuse what names nothing.
    EXPECT_EQ(CreateEventPOVNode(-2), nullptr);
    EXPECT_EQ(CreateEventEffectNode(nullptr), nullptr);
    EXPECT_EQ(CreateEventMeshNode(nullptr), nullptr);
    EXPECT_EQ(CreateEventCameraNode(nullptr), nullptr);
}

TEST(EventNodeTypes, IsAFollowsBasesAndIsExactlyOnlyItself) {
    // `type` is the type asked about and `start` is where the climb through the bases begins. A
    // camera therefore is a node, but a climb that starts at the node type never reaches the
    // camera type; a null start matches nothing.
    struct Case {
        const CRTTI* type;
        const CRTTI* start;
        int isA, exactly;
    } cases[] = {
        {&kEventNodeType, &kEventCameraType, 1, 0},
        {&kEventObjectType, &kEventPovType, 1, 0},
        {&kEventCameraType, &kEventCameraType, 1, 1},
        {&kEventCameraType, &kEventMeshType, 0, 0},
        {&kEventCameraType, &kEventNodeType, 0, 0},
        {&kEventNodeType, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRTTI::IsA(c.type, c.start), c.isA) << c.type->Name();
        EXPECT_EQ(CRTTI::IsExactly(c.type, c.start), c.exactly) << c.type->Name();
    }
    // Built directly because the factory refuses a null effect; only its type record is read here.
    CEventEffect effect(nullptr);
    EXPECT_STREQ(effect.GetRTTI()->Name(), "CEventEffect");
    EXPECT_EQ(effect.GetRTTI()->Base(), &kEventNodeType);
}
