/*
 * Exercises the model manager end to end: loading skeletons and parts, binding and advancing
 * animations, sampling keys into bones, building bone matrices, queueing draws and surviving a
 * device reset. Instances of one skeleton share a single bone tree, so a pose written through one
 * is seen by the others, while each keeps its own matrices, clock and parts. Many tests follow the
 * same path: make an instance, bind an animation record, set the clock, advance or sample, then
 * compare times, return codes or matrices. Binding comes before the rate and clock are set by
 * hand, since a record's first binding sets the rate itself. The frame clock, the animation store
 * and the add-on manager are global and are put back after use.
 */
#include "model/D3DModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>

#include "ModelTestData.h"
#include "app/ModelLink.h"
#include "app/ProcControl.h"
#include "core/DeviceResourceSet.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/CoreDevice.h"
#include "framework/FrameClock.h"
#include "model/AddOn.h"
#include "model/ModelDraw.h"
#include "model/ModelInstall.h"
#include "platform/base/MessageBox.h"

using namespace modeltest;
using modelfiles::AniFile;
using modelfiles::AniFileTrack;
namespace gfx = platform::gfx;

namespace {

// The order matters: tests index boneMatrices by position here, so 2 is Bip01 Spine1, 3 the head
// and 4 dummy_weapon. The last two are both children of Spine1.
const std::vector<std::pair<std::string, std::string>> kBones = {{"Bip01", ""},
                                                                 {"Bip01 Spine", "Bip01"},
                                                                 {"Bip01 Spine1", "Bip01 Spine"},
                                                                 {"Bip01 Head", "Bip01 Spine1"},
                                                                 {"dummy_weapon", "Bip01 Spine1"}};

struct ModelFixture : ::testing::Test {
    InstallFolder folder;
    fakes::CoreDevice dev;
    std::unique_ptr<D3DModel> model;

    void SetUp() override {
        // Cleared before the model is built, so that the boxes recorded afterwards are those of
        // its constructor.
        platform::base::ClearRecordedMessageBoxes();
        // The skeleton's scale is 2, which is why expected heights and root travel below are
        // doubled.
        folder.Write("datas/bone/BoneMK.bon", modelfiles::WriteBon(Skeleton(kBones, true, 2.0f)));
        ModelDeviceCaps caps;
        caps.vertexShaders = true;
        model = std::make_unique<D3DModel>(dev.device, caps);
    }
    void TearDown() override {
        model.reset();
        Animations().Clear();
        platform::base::ClearRecordedMessageBoxes();
        // The frame clock is global; a delta left in it would advance animations in later tests.
        GetFrameClock().deltaSeconds = 0;
    }
    // With the default code, instances load the same file under the same code and so share one
    // bone tree. The check is EXPECT because gtest's ASSERT macros can't be used in a function
    // that returns a value.
    ModelInstance* Instance(int code = 11) {
        ModelInstance* inst = model->CreateInstance();
        EXPECT_TRUE(model->LoadSkeleton(inst, folder.Root() + "datas\\bone\\BoneMK.bon", code));
        return inst;
    }
    ModelPartDesc Part(int slot, int number) const {
        ModelPartDesc d;
        d.partSlot = slot, d.bodyKind = 1, d.classIndex = 1, d.number = number;
        return d;
    }
    void WriteSkin(const ModelPartDesc& d, float top) const {
        folder.Write("datas/mesh/" + SkinFileName(d, true), modelfiles::WriteSkin(Skin(2, 4, top)));
    }
    // The count and the list of times are written independently, so a test can claim more marks
    // than it stores. Times are 32-bit values, 4 bytes apart; the count is a single byte.
    static void SetHeaderMarks(AniRecord& r, int count, std::vector<int32_t> marks) {
        r.header[modelfiles::kAniMarkCountOffset] = static_cast<uint8_t>(count);
        for (size_t i = 0; i < marks.size(); ++i)
            modelfiles::SetHeaderI32(r.header.data(), modelfiles::kAniMarkTimesOffset + 4 * int(i),
                                     marks[i]);
    }
};

// SetUp writes no part tables, so its constructor call has already recorded both boxes,
// wonjak.cfg's first. The model stays usable, and a lookup finds nothing.
TEST_F(ModelFixture, MissingPartTablesShowTheirBoxes) {
    auto boxes = platform::base::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "ERROR");
    EXPECT_NE(boxes[0].text.find("[File: D3DModel][Line: 223]\n[Note : "), std::string::npos);
    EXPECT_NE(boxes[0].text.find("wonjak.cfg"), std::string::npos);
    EXPECT_NE(boxes[1].text.find("[Line: 293]"), std::string::npos);
    EXPECT_EQ(model->FindPartA(1), nullptr);
}

TEST_F(ModelFixture, PartTablesInBothForms) {
    modelfiles::PartRecord a{}, b{};
    modelfiles::SetPartRecordId(a, 100020000LL);
    std::memcpy(a.data() + 228, "third", 5);
    modelfiles::SetPartRecordId(b, 7);
    folder.Write("datas/Scriptor/wonjak.cfg", modelfiles::WritePartTable({a, b}, false));
    // Same id as b with one byte changed, so that byte 20 tells which of the two records the
    // lookup returns.
    modelfiles::PartRecord c = b;
    c[20] = 9;
    folder.Write("datas/Scriptor/NewArmor.cfg", modelfiles::WritePartTable({b, c}, true));
    // A second model is needed: the fixture's own was constructed before these tables were
    // written.
    D3DModel m(dev.device, {});
    ASSERT_NE(m.FindPartA(100020000LL), nullptr);
    EXPECT_EQ(std::memcmp(m.FindPartA(100020000LL)->record.data() + 228, "third", 5), 0);
    EXPECT_EQ(m.FindPartA(100020000LL)->record[100], 0);
    ASSERT_NE(m.FindPartB(7), nullptr);
    EXPECT_EQ(m.FindPartB(7)->record[20], 9);  // the later record of an id wins
}

// The first three cases show that both leading flags are needed for the shader mode; the last
// shows that 32 and true in the remaining two fields give it even with both flags false.
TEST_F(ModelFixture, RenderModeChoice) {
    struct Case {
        ModelDeviceCaps caps;
        int32_t mode;
    };
    const Case cases[] = {{{true, true, 0, false}, kRenderModeShader},
                          {{false, true, 0, false}, kRenderModeCpu},
                          {{true, false, 0, false}, kRenderModeCpu},
                          {{false, false, 32, true}, kRenderModeShader}};
    for (const Case& c : cases)
        EXPECT_EQ(D3DModel(dev.device, c.caps).renderMode, c.mode);
}

TEST_F(ModelFixture, InstancesShareTheTreeAndItsPose) {
    ModelInstance* a = Instance();
    ModelInstance* b = Instance();
    EXPECT_EQ(a->skeletonRoot, b->skeletonRoot);
    EXPECT_EQ(a->ModelRoot()->name, "Bip01");
    EXPECT_EQ(a->boneMatrices.size(), 5u);
    // Only the tree is shared. Each instance has its own matrix array, so it can stand in its own
    // place.
    EXPECT_NE(a->boneMatrices.data(), b->boneMatrices.data());
    BoneNode* head = a->skeletonRoot->FindByName("Bip01 Head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(a->skeletonRoot->FindByName("bip01 head"), nullptr);  // exact names only
    head->local._41 = 9.0f;                                         // a's pose ...
    model->UpdateBoneMatrices(b, b->ModelRoot(), b->modelMatrix);
    EXPECT_FLOAT_EQ(b->boneMatrices[3]._41, 9.0f);  // ... is what b draws without its own update
    EXPECT_FLOAT_EQ(b->boneMatrices[3]._42, 3.0f);  // rest pose up the chain
    model->DeleteInstance(a);
    model->DeleteInstance(b);
    ModelInstance* c = model->CreateInstance();
    EXPECT_FALSE(model->LoadSkeleton(c, folder.Root() + "datas\\bone\\none.bon", 12));
    EXPECT_EQ(c->skeletonRoot, nullptr);
    EXPECT_TRUE(platform::base::RecordedMessageBoxes().size() == 2u);  // the tables' boxes only
    model->DeleteInstance(c);
}

// Each bone's matrix is its local one times its parent's, the turn bone's local one turned about
// y first (its translation kept): the whole skeleton's walk against the chain multiplied out, and
// a walk down from one bone against the same.
TEST_F(ModelFixture, BoneMatricesFollowTheChainAndTheTurn) {
    ModelInstance* inst = Instance();
    // This call finds the turn bone, index 2, which turnAngle then acts on.
    model->BindAttachBones(inst);
    ASSERT_EQ(inst->turnBone, 2);
    inst->turnAngle = 0.7f;
    gfx::D3DXMatrixTranslation(&inst->modelMatrix, 5.0f, 1.0f, -2.0f);
    BoneNode* nodes[5] = {};
    for (size_t i = 0; i < kBones.size(); ++i) {
        nodes[i] = inst->skeletonRoot->FindByName(kBones[i].first);
        ASSERT_NE(nodes[i], nullptr);
        // Each bone gets a different rotation and translation, so a wrong parent or a swapped
        // multiplication shows up in the result.
        gfx::D3DXMatrixRotationZ(&nodes[i]->local, 0.1f * float(i + 1));
        nodes[i]->local._41 = float(i), nodes[i]->local._42 = 1.0f, nodes[i]->local._43 = 0.5f;
    }
    // Parent positions matching kBones, with -1 for the root, which takes the model matrix.
    // Parents stand before their children, so want[parent] is ready when the loop needs it.
    const int parents[5] = {-1, 0, 1, 2, 2};
    modelfiles::Matrix want[5];
    for (int i = 0; i < 5; ++i) {
        modelfiles::Matrix local = nodes[i]->local;
        if (i == 2) {
            modelfiles::Matrix rot, moved = local;
            // The translation is taken out before the turn is multiplied in and put back after it,
            // so the bone turns on the spot and does not swing around its parent.
            moved._41 = moved._42 = moved._43 = 0;
            gfx::D3DXMatrixRotationY(&rot, 0.7f);
            gfx::D3DXMatrixMultiply(&local, &rot, &moved);
            local._41 = nodes[i]->local._41, local._42 = 1.0f, local._43 = 0.5f;
        }
        gfx::D3DXMatrixMultiply(&want[i], &local,
                                parents[i] < 0 ? &inst->modelMatrix : &want[parents[i]]);
    }
    // The comparison is bit for bit, with no tolerance, so the matrices above must be multiplied
    // in the same order and grouping as UpdateBoneMatrices does it.
    auto same = [&](int from) {
        for (int i = from; i < 5; ++i)
            EXPECT_EQ(std::memcmp(&inst->boneMatrices[size_t(i)], &want[i], sizeof want[i]), 0)
                << kBones[size_t(i)].first;
    };
    model->UpdateBoneMatrices(inst, inst->ModelRoot(), inst->modelMatrix);
    same(0);
    // Wipes all but the root's matrix, so the second walk has to fill bones 1 to 4 itself. It
    // starts at bone 1 and is handed the root's finished matrix as the parent.
    for (size_t i = 1; i < 5; ++i)
        inst->boneMatrices[i] = modelfiles::IdentityMatrix();
    model->UpdateBoneMatrices(inst, nodes[1], want[0]);
    same(1);
    model->DeleteInstance(inst);
}

// A character's size goes under its model matrix: every bone (and so every part and attached
// weapon) is the unscaled pose grown about the model's origin, then turned and moved; a size that
// is no positive number draws the model at its own size. The queueing makes the bones again when
// only the size changed.
TEST_F(ModelFixture, TheModelsSizeScalesItsBonesUnderTheModelMatrix) {
    ModelInstance* inst = Instance();
    gfx::D3DXMatrixTranslation(&inst->modelMatrix, 5.0f, 1.0f, -2.0f);
    BoneNode* head = inst->skeletonRoot->FindByName("Bip01 Head");
    ASSERT_NE(head, nullptr);
    const size_t h = head->index;
    // With an identity matrix and the size not yet touched, this walk gives the plain pose that
    // the cases below are measured against.
    modelfiles::Matrix plain = modelfiles::IdentityMatrix();
    model->UpdateBoneMatrices(inst, inst->ModelRoot(), plain);
    const modelfiles::Matrix unscaled = inst->boneMatrices[h];
    // Size asked for and size drawn: zero, negative and NaN all fall back to 1.
    struct Case {
        float scale, drawn;
    } cases[] = {{1.5f, 1.5f}, {0.5f, 0.5f}, {0.0f, 1.0f}, {-2.0f, 1.0f}, {NAN, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        inst->scale = c.scale;
        model->UpdateBoneMatrices(inst, inst->ModelRoot(), inst->modelMatrix);
        const modelfiles::Matrix& m = inst->boneMatrices[h];
        // Only the pose is scaled; the model matrix's own translation of 5, 1 and -2 is added
        // unscaled.
        EXPECT_NEAR(m._41, unscaled._41 * c.drawn + 5.0f, 1e-4);
        EXPECT_NEAR(m._42, unscaled._42 * c.drawn + 1.0f, 1e-4);
        EXPECT_NEAR(m._43, unscaled._43 * c.drawn - 2.0f, 1e-4);
        // The squared length of the first row grows with the square of the size: at 1.5 it is 2.25
        // times the plain one.
        EXPECT_NEAR(m._11 * m._11 + m._12 * m._12 + m._13 * m._13,
                    (unscaled._11 * unscaled._11 + unscaled._12 * unscaled._12 +
                     unscaled._13 * unscaled._13) * c.drawn * c.drawn, 1e-3);
    }
    inst->scale = 1.0f;
    // The first queueing makes and remembers the bones at size 1; after it the size is the one
    // input that changes.
    model->QueueRender(inst, kNoOwner, false);
    const modelfiles::Matrix before = inst->boneMatrices[h];
    inst->scale = 2.0f;
    model->QueueRender(inst, kNoOwner, false);
    EXPECT_NE(std::memcmp(&before, &inst->boneMatrices[h], sizeof before), 0)
        << "a new size makes the bones again";
    // Queued draws are cleared while the instance still exists, so none can outlive it.
    ClearOpaqueList();
    model->DeleteInstance(inst);
}

// The model's clock runs at its animation speed (1.5 while its character rides): the frame adds
// ticks per second x speed x frame seconds; a speed that is no positive number runs at 1.0.
TEST_F(ModelFixture, TheAnimationSpeedRunsTheClock) {
    ModelInstance* inst = Instance();
    AniRecord rec;
    rec.endTime = 100000;
    // At 4800 ticks per second this frame is worth 100 ticks at speed 1 and 150 at speed 1.5. The
    // end time of 100000 is far off, so no wrap disturbs the sums.
    GetFrameClock().deltaSeconds = 100.0f / 4800.0f;
    for (const auto& [speed, ticks] : {std::pair{1.0f, 100.0f}, std::pair{1.5f, 150.0f},
                                       std::pair{0.0f, 100.0f}, std::pair{-1.0f, 100.0f}}) {
        model->SetAnimation(inst, &rec, 1);
        // Set after SetAnimation, because the first binding of a record writes the rate.
        inst->ticksPerSecond = 4800.0f;
        inst->animationSpeed = speed;
        inst->time = 0;
        model->AdvanceAnimation(inst);
        EXPECT_NEAR(inst->time, ticks, 1e-3) << speed;
    }
    model->DeleteInstance(inst);
}

// Queued again with nothing changed, an instance's bone matrices stand as they were made;
// whatever input changed in between (the shared pose, the model matrix, the turn, the position
// the attach bones take, the matrices themselves, the in-place root) they are made again, the
// same as made from scratch. The attach bones' references (shared by the instances) are the
// instance's own after its queueing either way.
TEST_F(ModelFixture, QueueingAgainMakesTheBonesOnlyWhenAnInputChanged) {
    SetAddOnManager(new D3DAddOn(dev.device, kRenderModeCpu, false));
    ModelInstance* a = Instance();
    ModelInstance* b = Instance();
    model->BindAttachBones(a);
    model->BindAttachBones(b);
    BoneNode* head = a->skeletonRoot->FindByName("Bip01 Head");
    BoneNode* weapon = a->attachBones[0];
    ASSERT_NE(head, nullptr);
    ASSERT_NE(weapon, nullptr);
    // The two instances get different positions and model matrices. If they were equal, an attach
    // reference left behind by b would look right for a and the test would prove nothing.
    a->world._41 = 3.0f;
    b->world._41 = -4.0f;
    gfx::D3DXMatrixTranslation(&b->modelMatrix, 0, 0, 6.0f);
    // The changes are not undone between cases. That does no harm, as each case starts by queueing
    // a in whatever state it has reached.
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"nothing", [] {}},
        {"the shared pose", [&] { head->local._42 += 0.5f; }},
        {"the model matrix", [&] { a->modelMatrix._43 += 1.0f; }},
        {"the turn", [&] { a->turnAngle += 0.25f; }},
        {"the position", [&] { a->world._42 += 2.0f; }},
        {"the matrices", [&] { a->boneMatrices[3]._11 = 7.0f; }},
        {"the in-place root", [&] {
             a->playMode = kPlayLoopInPlace;
             a->ModelRoot()->reference._43 = 0.75f;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model->QueueRender(a, kNoOwner, false);
        // b's queueing writes the shared attach references last. The next queueing of a has to put
        // a's own back even when its matrices can stand.
        model->QueueRender(b, kNoOwner, false);  // b's turn at the shared references
        c.change();
        model->QueueRender(a, kNoOwner, false);
        const std::vector<modelfiles::Matrix> got = a->boneMatrices;
        const modelfiles::Matrix gotReference = weapon->reference;
        // Marking the kept bones as not valid forces a full rebuild, whose result is the expected
        // value for what the queueing above produced.
        a->prepared.valid = false;  // from scratch
        model->QueueRender(a, kNoOwner, false);
        ASSERT_EQ(got.size(), a->boneMatrices.size());
        EXPECT_EQ(std::memcmp(got.data(), a->boneMatrices.data(), got.size() * sizeof got[0]), 0);
        EXPECT_EQ(std::memcmp(&gotReference, &weapon->reference, sizeof gotReference), 0);
        // Guards the test itself: if a and b had equal weapon matrices, mixing them up would go
        // unseen.
        EXPECT_NE(std::memcmp(&a->boneMatrices[4], &b->boneMatrices[4], sizeof gotReference), 0);
    }
    ClearOpaqueList();
    ClearAddOnList();
    model->DeleteInstance(a);
    model->DeleteInstance(b);
    SetAddOnManager(nullptr);
}

// A body whose pose changed at every queueing for a long while (an animation playing) is still
// found standing once its pose comes to rest: its matrices stand as made again within a few
// queueings, and are the same as made from scratch all along.
TEST_F(ModelFixture, APoseComeToRestAfterALongRunOfChangesIsFoundStanding) {
    ModelInstance* a = Instance();
    BoneNode* head = a->skeletonRoot->FindByName("Bip01 Head");
    ASSERT_NE(head, nullptr);
    // Compares the current matrices with a forced rebuild. The bookkeeping is saved first and put
    // back afterwards, otherwise the check would reset the run of misses that this test is about.
    auto sameAsFromScratch = [&] {
        const std::vector<modelfiles::Matrix> got = a->boneMatrices;
        const ModelInstance::PreparedBones kept = a->prepared;
        a->prepared.valid = false;
        model->QueueRender(a, kNoOwner, false);
        a->prepared = kept;
        return std::memcmp(got.data(), a->boneMatrices.data(), got.size() * sizeof got[0]) == 0;
    };
    // Forty changed poses in a row build up the miss count, which must not be zero when the loop
    // ends.
    for (int frame = 0; frame < 40; ++frame) {
        head->local._42 += 0.25f;
        model->QueueRender(a, kNoOwner, false);
        ASSERT_TRUE(sameAsFromScratch()) << frame;
    }
    EXPECT_NE(a->prepared.misses, 0u);
    // The pose is at rest now. Finding that out may take several queueings after so long a run,
    // but the miss count has to be back at 0 within these nine.
    for (int frame = 0; frame < 9; ++frame) {
        model->QueueRender(a, kNoOwner, false);
        ASSERT_TRUE(sameAsFromScratch()) << frame;
    }
    EXPECT_EQ(a->prepared.misses, 0u) << "the matrices stood as made";
    ClearOpaqueList();
    model->DeleteInstance(a);
}

TEST_F(ModelFixture, PartCacheKeyAndHeight) {
    ModelInstance* inst = Instance();
    ModelPartDesc d = Part(2, 7);
    WriteSkin(d, 12.0f);
    model->SetPart(inst, d, 2);
    ASSERT_NE(inst->parts[2], nullptr);
    ASSERT_NE(inst->parts[2]->mesh, nullptr);
    EXPECT_FLOAT_EQ(inst->height, 24.0f);  // the skeleton's scale 2
    // One past the highest slot filled, not the number of parts: slots 0 and 1 are still empty.
    EXPECT_EQ(inst->partCount, 3);
    ModelInstance* other = Instance();
    ModelPartDesc same = d;
    same.style = 4, same.weaponKind = 3;  // outside the key
    model->SetPart(other, same, 2);
    EXPECT_EQ(other->parts[2], inst->parts[2]);
    // Both instances point at one cached part, and its use count follows them: 2 here, and 1 again
    // once the other instance is deleted.
    EXPECT_EQ(inst->parts[2]->useCount, 2);
    ModelPartDesc low = Part(0, 8);
    // A top of 3 gives 6 at scale 2, which is below the 24 already reached.
    WriteSkin(low, 3.0f);
    model->SetPart(inst, low, 0);
    EXPECT_FLOAT_EQ(inst->height, 24.0f);  // only grows
    // Changes one field of the key at a time and expects the keys to differ. The loop's bound has
    // to match the length of the pointer list, so a field added to the key needs both changed.
    for (int differs = 0; differs < 8; ++differs) {
        ModelPartDesc k = d;
        int32_t* f[] = {&k.monster,  &k.number,  &k.flagWord, &k.classIndex,
                        &k.bodyKind, &k.variant, &k.partSlot, &k.guild};
        *f[differs] += 1;
        EXPECT_FALSE(SamePartKey(k, d)) << differs;
    }
    model->DeleteInstance(other);
    EXPECT_EQ(inst->parts[2]->useCount, 1);
    model->DeleteInstance(inst);
}

TEST_F(ModelFixture, AttachAndTurnBones) {
    ModelInstance* inst = Instance();
    // The fraction shows that the time is cut to a whole number before the remainder is taken:
    // 1000.7 becomes 1000, and 1000 - 3 * 320 is 40.
    inst->time = 1000.7f;
    model->BindAttachBones(inst);
    EXPECT_EQ(inst->turnBone, 2);  // Bip01 Spine1
    EXPECT_EQ(inst->headBone, 3);
    EXPECT_EQ(inst->attachBones[0]->name, "dummy_weapon");
    EXPECT_EQ(inst->attachBones[1], nullptr);
    EXPECT_FLOAT_EQ(inst->time, 40.0f);  // 1000 mod 320
    EXPECT_FLOAT_EQ(inst->viewDistance, 200.0f);
    // The skin bones are pointers into the matrix vector, so resizing boneMatrices after this
    // would leave them dangling.
    EXPECT_EQ(inst->skinBones[3], &inst->boneMatrices[3]);
    model->DeleteInstance(inst);

    struct Case {
        std::vector<std::pair<std::string, std::string>> bones;
        int32_t turn;
    };
    // Without Bip01 Spine1 the turn falls back to Bip01 Spine at index 1; with neither bone
    // present the index is 255, meaning none.
    const Case cases[] = {{{{"Bip01", ""}, {"Bip01 Spine", "Bip01"}}, 1}, {{{"Bip01", ""}}, 255}};
    // The path t.bon is written again for each case, and each load gets a new code, apart from the
    // fixture's 11.
    int code = 50;
    for (const Case& c : cases) {
        folder.Write("datas/bone/t.bon", modelfiles::WriteBon(Skeleton(c.bones)));
        ModelInstance* i = model->CreateInstance();
        ASSERT_TRUE(model->LoadSkeleton(i, folder.Root() + "datas\\bone\\t.bon", code++));
        model->BindAttachBones(i);
        EXPECT_EQ(i->turnBone, c.turn);
        model->DeleteInstance(i);
    }
}

TEST_F(ModelFixture, EndCodesPerPlayMode) {
    ModelInstance* inst = Instance();
    AniRecord rec;
    rec.endTime = 1000;
    modelfiles::SetHeaderI32(rec.header.data(), modelfiles::kAniStartTimeOffset, 320);
    struct Case {
        uint8_t mode;
        float from;  // the frame adds 100 ticks
        int advance;
        float after;
    };
    // Going past the end is what counts: 900 + 100 lands exactly on 1000 and reports nothing. 950
    // + 100 is 50 too far, so looping modes carry on at 320 + 50 = 370, while mode 2 is held at
    // 1000 and reports its end each time. Mode 3 wraps without a code.
    const Case cases[] = {
        {1, 900.0f, 0, 1000.0f},      {1, 950.0f, 0xFFFF, 370.0f},   {0, 950.0f, 0xFFFC, 370.0f},
        {2, 950.0f, 0xFFFE, 1000.0f}, {2, 1000.0f, 0xFFFE, 1000.0f}, {4, 950.0f, 0xFFFF, 370.0f},
        {3, 950.0f, 0, 370.0f},
    };
    GetFrameClock().deltaSeconds = 100.0f / 4800.0f;
    for (const Case& c : cases) {
        model->SetAnimation(inst, &rec, c.mode);
        inst->ticksPerSecond = 4800.0f;
        inst->time = c.from;
        // A value other than 0, so that the reset done when mode 4 wraps can be seen.
        inst->sectionIndex = 5;
        EXPECT_EQ(model->AdvanceAnimation(inst), c.advance) << int(c.mode) << " " << c.from;
        EXPECT_NEAR(inst->time, c.after, 1e-3) << int(c.mode);
        if (c.mode == 4 && c.advance) {
            EXPECT_EQ(inst->sectionIndex, 0);
        }
    }
    // ApplyAnimation ends at the end time itself.
    struct Apply {
        uint8_t mode;
        int code;
    };
    // Unlike AdvanceAnimation, the clock goes to the start time 320 in all of these modes, mode 2
    // and the unknown 7 included, and nothing is carried over. Mode 0 also has a different code
    // here, 0xFFEE instead of 0xFFFC.
    for (const Apply& a :
         {Apply{0, 0xFFEE}, Apply{1, 0xFFFF}, Apply{2, 0xFFFE}, Apply{4, 0xFFFF}, Apply{7, 0}}) {
        model->SetAnimation(inst, &rec, a.mode);
        inst->time = 1000.0f;
        EXPECT_EQ(model->ApplyAnimation(inst, &rec), a.code) << int(a.mode);
        EXPECT_FLOAT_EQ(inst->time, 320.0f);
        inst->time = 999.0f;
        EXPECT_EQ(model->ApplyAnimation(inst, &rec), 0);
    }
    model->DeleteInstance(inst);
}

TEST_F(ModelFixture, SectionMarks) {
    ModelInstance* inst = Instance();
    AniRecord rec;
    rec.endTime = 5000;
    struct Case {
        int count;
        int expectedMarks;
    };
    // Each step adds 250 ticks, so 16 steps reach 4000: past the marks at 1000 and 2000 but short
    // of the end at 5000, so the animation never wraps.
    GetFrameClock().deltaSeconds = 250.0f / 4800.0f;
    // A count of 1 reports nothing although a mark at 1000 is stored. The count of 200 is cut to
    // 13 and reports the same two marks as the count of 3.
    for (const Case& c : {Case{3, 2}, Case{1, 0}, Case{0, 0}, Case{200, 2}}) {
        SetHeaderMarks(rec, c.count, {1000, 2000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        if (c.count == 200) {  // a count past the header reads only the 13 marks it holds
            // Moves the third to thirteenth marks out of reach of the 4000 ticks, so only the
            // first two can be reported.
            for (int i = 2; i < 13; ++i)
                modelfiles::SetHeaderI32(rec.header.data(), 36 + 4 * i, 100000);
        }
        model->SetAnimation(inst, &rec, kPlayLoopWithMarks);
        inst->ticksPerSecond = 4800.0f;
        inst->time = 0;
        inst->sectionIndex = 0;
        int marks = 0;
        for (int i = 0; i < 16; ++i)
            marks += model->AdvanceAnimation(inst) == kAniSectionPassed;
        EXPECT_EQ(marks, c.expectedMarks) << c.count;
        EXPECT_LE(inst->SectionMarkCount(), 13);
    }
    model->DeleteInstance(inst);
}

// Entry 0 is a filler, and rotationCount counts the five entries after it. A time of 0xFFFF inside
// the list is a break that splits the keys into 0 to 320 and 640 to 960. Times between the two
// runs take the first key of the later run, not a blend.
TEST(BoneNode, SectionBreakNeverBlendsAcross) {
    BoneNode b;
    AniRotationKey rot[6];
    const uint32_t times[6] = {0xFFFF, 0, 320, 0xFFFF, 640, 960};
    for (int i = 0; i < 6; ++i) {
        rot[i].time = static_cast<int32_t>(times[i]);
        // Key i has a y component of sin(0.2 * i), so each expected value names its keys: at 800,
        // halfway between keys 4 and 5, it is sin(0.9).
        const float a = 0.2f * float(i);
        rot[i].q = gfx::D3DXQUATERNION(0, std::sin(a), 0, -std::cos(a));
    }
    b.rotations = rot;
    b.rotationCount = 5;
    auto yOf = [&](float t) {
        b.SampleKeys(t);
        gfx::D3DXQUATERNION q;
        gfx::D3DXQuaternionRotationMatrix(&q, &b.local);
        // q and -q are the same rotation, and the conversion from a matrix may return either, so
        // the sign is dropped.
        return std::fabs(q.y);
    };
    EXPECT_NEAR(yOf(400), std::sin(0.8f), 1e-4);  // held at 640's key, not between 320 and 640
    EXPECT_NEAR(yOf(639), std::sin(0.8f), 1e-4);
    EXPECT_NEAR(yOf(800), std::sin(0.9f), 1e-4);   // halfway 640..960
    EXPECT_NEAR(yOf(160), std::sin(0.3f), 1e-4);   // halfway 0..320
    EXPECT_NEAR(yOf(5000), std::sin(1.0f), 1e-4);  // past the last key
}

TEST_F(ModelFixture, PlayAnimationAndCrossFade) {
    // Writes an animation that gives every bone the same two keys. Loading shifts the times by
    // 320: the file's key at 0 is reached at clock 320, and the last one, at 320, becomes the end
    // time 640.
    auto write = [&](const char* name, float angle) {
        AniFile a = AniFile::WithHeader(320, 0);
        for (const auto& [bone, parent] : kBones) {
            AniFileTrack t;
            t.bone = bone;
            t.positions = {{0, 0, 1, 0}, {320, 0, 1, 0}};
            t.rotations = {{0, 0, 1, 0, angle}, {320, 0, 1, 0, 0}};
            a.tracks.push_back(t);
        }
        folder.Write(std::string("datas/animation/") + name, modelfiles::WriteAni(a));
    };
    write("MMK0101.ANI", 1.0f);
    write("MMK0103.ANI", 0.0f);
    ModelInstance* inst = Instance();
    AniRecord* first = model->PlayAnimation(inst, "MMK0101.ANI", kPlayLoop);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(inst->time, 320.0f);  // a first binding starts at 320, later ones at 0
    EXPECT_EQ(inst->endTime, 640u);
    EXPECT_EQ(first->bound, 1);
    inst->time = 320.0f;
    // This call is needed for its side effect: the second animation fades in from the pose left
    // here.
    model->ApplyAnimation(inst, first);  // the cursors hold the first animation's pose (1.0 rad)
    // Asked for in lower case although the file was written in upper case; it must still be found.
    AniRecord* second = model->PlayAnimation(inst, "mmk0103.ani", kPlayLoop);
    ASSERT_NE(second, nullptr);
    // Before 320 the second animation has no key of its own, so the pose is blended: 160 of 320 is
    // halfway from 1.0 rad to 0. That is 0.5 rad, and a quaternion holds the sine of half the
    // angle, sin(0.25).
    inst->time = 160.0f;  // halfway to the second animation's first key
    model->ApplyAnimation(inst, second);
    BoneNode* spine = inst->skeletonRoot->FindByName("Bip01 Spine");
    gfx::D3DXQUATERNION q;
    gfx::D3DXQuaternionRotationMatrix(&q, &spine->local);
    EXPECT_NEAR(std::fabs(q.y), std::sin(0.25f), 1e-3);  // between 1.0 rad and 0
    // Past the first key the old pose no longer counts, and the second animation's own angle of 0
    // is all that is left.
    inst->time = 500.0f;
    model->ApplyAnimation(inst, second);
    gfx::D3DXQuaternionRotationMatrix(&q, &spine->local);
    EXPECT_NEAR(q.y, 0.0f, 1e-4);
    EXPECT_EQ(model->PlayAnimation(inst, "MMK0999.ANI", kPlayLoop), nullptr);
    model->DeleteInstance(inst);
}

TEST_F(ModelFixture, DeviceLossClonesAndRestores) {
    ModelInstance* inst = Instance();
    ModelPartDesc d = Part(2, 7), e = Part(1, 9);
    WriteSkin(d, 1.0f);
    WriteSkin(e, 1.0f);
    model->SetPart(inst, d, 2);
    model->SetPart(inst, e, 1);
    ModelPartMesh& def = *model->PartMeshes()[0];
    // The clone lives in the default pool, while the other part stays managed, so both ways
    // through InvalidateMeshes are covered.
    def.mesh = def.mesh->Clone(SkinMeshOption::kDynamic);  // as after an earlier restore
    ASSERT_EQ(def.mesh->VertexPool(), gfx::D3DPOOL_DEFAULT);
    // This has to come before the reset: Direct3D 9 refuses to reset a device while default pool
    // resources are alive. The mesh is copied to system memory and then let go.
    model->InvalidateMeshes();
    EXPECT_EQ(def.mesh, nullptr);
    ASSERT_NE(def.systemMesh, nullptr);
    EXPECT_EQ(def.systemMesh->VertexPool(), gfx::D3DPOOL_SYSTEMMEM);
    EXPECT_NE(model->PartMeshes()[1]->mesh, nullptr);  // managed: kept
    // 0 is D3DPOOL_DEFAULT and 1 is D3DPOOL_MANAGED, so the log shows that both meshes were
    // visited.
    EXPECT_TRUE(folder.LogHas("pool:0"));
    EXPECT_TRUE(folder.LogHas("pool:1"));
    EXPECT_TRUE(folder.LogHas("done"));
    EXPECT_EQ(dev.SimulateReset(), gfx::D3D_OK);
    model->RestoreMeshes();
    ASSERT_NE(def.mesh, nullptr);
    EXPECT_EQ(def.systemMesh, nullptr);
    EXPECT_EQ(def.mesh->VertexPool(), gfx::D3DPOOL_DEFAULT);
    auto* v = static_cast<const uint8_t*>(def.mesh->LockVertices());
    float x;
    // Reads the x of the second vertex, one stride in, to show that the vertex data came through
    // both copies. memcpy avoids reading a float through a byte pointer.
    std::memcpy(&x, v + def.mesh->Stride(), 4);
    def.mesh->UnlockVertices();
    EXPECT_FLOAT_EQ(x, 1.0f);
    model->DeleteInstance(inst);
}

TEST(ModelInstall, WiresTheShellAndTheSceneController) {
    InstallFolder folder;
    // Starts from no link at all; GetModelLink must still return something callable, which answers
    // that there is no manager.
    SetModelLink(nullptr);
    EXPECT_FALSE(GetModelLink().ManagerExists());
    InstallModel();
    EXPECT_TRUE(ModelLinkInstalled());
    ASSERT_TRUE(SceneLinks().createModelManager);
    ASSERT_TRUE(SceneLinks().modelManagerExists);
    EXPECT_FALSE(SceneLinks().modelManagerExists());
    SceneLinks().createModelManager();
    EXPECT_NE(ModelManager(), nullptr);
    EXPECT_TRUE(SceneLinks().modelManagerExists());
    D3DModel* made = ModelManager();
    GetModelLink().CreateManager();  // once only
    EXPECT_EQ(ModelManager(), made);
    // Both must get through with a manager that has no part meshes yet.
    GetModelLink().Invalidate();
    GetModelLink().Restore();
    GetModelLink().DeleteManager();
    EXPECT_EQ(ModelManager(), nullptr);
    SetModelLink(nullptr);
    // The links are global, so the hooks put in by InstallModel are taken out again for the tests
    // that follow.
    SceneLinks().createModelManager = nullptr;
    SceneLinks().modelManagerExists = nullptr;
    platform::base::ClearRecordedMessageBoxes();
}

}  // namespace

namespace {

TEST_F(ModelFixture, HeadAttachKeepsTheTranslation) {
    folder.Write(
        "datas/bone/face.bon",
        modelfiles::WriteBon(Skeleton(
            {{"Bip01", ""}, {"Bone0a1", "Bip01"}, {"Bone0c1", "Bip01"}, {"Bone0a2", "Bip01"}})));
    ModelInstance* inst = model->CreateInstance();
    ASSERT_TRUE(model->LoadSkeleton(inst, folder.Root() + "datas\\bone\\face.bon", 70));
    ModelPartDesc head = Part(2, 3);
    // The skin carries two attach matrices. The first turns Bone0a1 and the second Bone0c1;
    // Bone0a2 has none and shows the plain animated pose.
    modelfiles::SkinFile s = Skin(2);
    gfx::D3DXMatrixRotationZ(&s.attach[0], 0.5f);
    gfx::D3DXMatrixRotationZ(&s.attach[1], -0.25f);
    folder.Write("datas/mesh/" + SkinFileName(head, true), modelfiles::WriteSkin(s));
    model->SetPart(inst, head, 2);
    AniRecord rec;
    // One track for each bone of face.bon, matched by index.
    rec.tracks.resize(4);
    for (int i = 0; i < 4; ++i) {
        AniTrack& t = rec.tracks[size_t(i)];
        // Entry 0 is a filler that the count leaves out, so a count of 1 goes with two entries.
        // The rotation key (0, 0, 0, -1) is the identity as well, so any turn seen below comes
        // from the attach matrices.
        t.positions = {{0xFFFF, 0, 0, 0}, {320, 1.0f, 2.0f, 3.0f}};
        t.positionCount = 1;
        t.rotations = {{0xFFFF, {0, 0, 0, 1}}, {320, {0, 0, 0, -1}}};
        t.rotationCount = 1;
    }
    model->SampleAnimationAt(inst, &rec, 320.0f);
    struct Case {
        const char* bone;
        float angle;
    };
    for (const Case& c : {Case{"Bone0a1", 0.5f}, Case{"Bone0c1", -0.25f}, Case{"Bone0a2", 0.0f}}) {
        BoneNode* b = inst->skeletonRoot->FindByName(c.bone);
        // In a turn about z by an angle, _12 is the sine of that angle, so 0.5 gives about 0.479.
        // The translation must still be that of the key, 1 and 3.
        EXPECT_NEAR(b->local._12, std::sin(c.angle), 1e-5) << c.bone;
        EXPECT_FLOAT_EQ(b->local._41, 1.0f);
        EXPECT_FLOAT_EQ(b->local._43, 3.0f);
    }
    model->DeleteInstance(inst);
}

TEST_F(ModelFixture, RootTravelAndScreenExtents) {
    ModelInstance* inst = Instance();
    AniRecord rec;
    rec.tracks.resize(5);
    AniTrack& root = rec.tracks[0];
    // Height stays at 9 while z goes from 0 to 10 between 320 and 640, so the travel can be read
    // from z alone.
    root.positions = {{0xFFFF, 0, 0, 0}, {320, 0, 9, 0}, {640, 0, 9, 10}};
    root.positionCount = 2;
    root.rotations = {{0xFFFF, {0, 0, 0, 1}}, {320, {0, 0, 0, -1}}};
    root.rotationCount = 1;
    inst->time = 480.0f;
    gfx::D3DXVECTOR3 d = model->AnimateWithRootMotion(inst, &rec, false);
    EXPECT_FLOAT_EQ(d.z, 5.0f * 2.0f);  // the skeleton's scale 2
    // Travel is the change since the last call: z goes from 5 to 10, which is 5, doubled by the
    // scale.
    inst->time = 640.0f;
    EXPECT_FLOAT_EQ(model->AnimateWithRootMotion(inst, &rec, false).z, 10.0f);
    inst->wrapped = 1;  // back to the start: |10 - 10| = 0 is the reference
    // 80 of 320 ticks past the first key gives z = 2.5, measured from the new reference 0. The
    // call also uses up the wrapped mark, or the next one would start over again.
    inst->time = 400.0f;
    d = model->AnimateWithRootMotion(inst, &rec, true);
    EXPECT_FLOAT_EQ(d.z, 2.5f * 2.0f);
    EXPECT_EQ(inst->wrapped, 0);
    EXPECT_EQ(model->AnimateWithRootMotion(inst, nullptr, true).z, 0.0f);

    modelfiles::Matrix vp;
    // Different factors for x and y, so that swapped extents would show.
    gfx::D3DXMatrixScaling(&vp, 0.1f, 0.05f, 1.0f);
    model->ComputeScreenExtents(inst, vp);
    // The highest bone: 4 above the root, which the animation put at 9.
    EXPECT_NEAR(inst->extentY, 0.05f * 13.0f, 1e-4);
    EXPECT_NEAR(inst->extentX, 0.0f, 1e-6);
    model->DeleteInstance(inst);
}

TEST_F(ModelFixture, PartTexturesFromThePool) {
    // Declared before the pools, and so destroyed after them.
    rozu::ResourcePoolRegistry registry;
    rozu::DeviceResourceSet pools;
    pools.RegisterPools();
    fakes::CoreTextureLoader loader;
    const std::string lower = folder.Root() + "datas\\Texture\\hmk00010.d2s";
    const std::string upper = folder.Root() + "datas\\Texture\\HMK00010.D2S";
    // Both spellings are known to the loader, so the load works whichever one the model passes on.
    loader.AddFile(lower, 64, 32);
    loader.AddFile(upper, 64, 32);
    model->SetTexturePool(&pools.texturePool1);
    ModelInstance* inst = Instance();
    // A writable array, because a successful load changes the name to upper case in place. A
    // failed one leaves the name as it was and the slot empty.
    char name[32] = "hmk00010.d2s";
    EXPECT_EQ(model->LoadPartTexture(inst, 0, name, sizeof name), 1);
    EXPECT_STREQ(name, "HMK00010.D2S");
    ASSERT_NE(inst->textures[0], nullptr);
    char again[32] = "hmk00010.d2s";
    ModelInstance* other = Instance();
    EXPECT_EQ(model->LoadPartTexture(other, 1, again, sizeof again), 1);
    EXPECT_EQ(other->textures[1], inst->textures[0]);  // one pooled texture
    char missing[32] = "nothing.d2s";
    EXPECT_EQ(model->LoadPartTexture(inst, 2, missing, sizeof missing), 0);
    EXPECT_EQ(inst->textures[2], nullptr);
    EXPECT_TRUE(folder.LogHas("LoadTexture Fail:"));
    EXPECT_STREQ(missing, "nothing.d2s");
    // Each successful load is matched by one Release, even though both slots hold the same
    // texture; this happens before the pools are destroyed.
    inst->textures[0]->Release();
    other->textures[1]->Release();
    model->DeleteInstance(inst);
    model->DeleteInstance(other);
    pools.DestroyPooledResources();
    pools.UnregisterPools();
}

}  // namespace

namespace {

TEST_F(ModelFixture, RateIsTakenOnTheRecordsFirstBindingOnly) {
    ModelInstance* a = Instance();
    ModelInstance* b = Instance();
    AniRecord fast;
    // 60 frames per second gives 9600 ticks per second, 160 ticks a frame.
    fast.header[modelfiles::kAniFpsOffset] = 60;
    // An odd value that no record here would produce, so it shows whether the binding touched the
    // rate.
    b->ticksPerSecond = 1234.0f;
    model->SetAnimation(a, &fast, kPlayLoop);
    EXPECT_FLOAT_EQ(a->ticksPerSecond, 9600.0f);
    model->SetAnimation(b, &fast, kPlayLoop);
    EXPECT_FLOAT_EQ(b->ticksPerSecond, 1234.0f);  // the record was bound before
    AniRecord plain;
    // A record with no frame rate set gives the usual 4800, and as this is its first binding it
    // does replace the 1234.
    model->SetAnimation(b, &plain, kPlayLoop);
    EXPECT_FLOAT_EQ(b->ticksPerSecond, 4800.0f);
    b->time = 77.0f;
    model->SetAnimation(b, &fast, kPlayOnce);
    EXPECT_FLOAT_EQ(b->time, 77.0f);  // binding never moves the clock
    model->DeleteInstance(a);
    model->DeleteInstance(b);
}

}  // namespace
