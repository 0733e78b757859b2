// The draw lists and the skinned drawing on the headless device: what is queued, sorted,
// skipped and set, and the CPU skinning against hand-computed vertices.
#include <gtest/gtest.h>

#include <cmath>

#include "DrawTestData.h"
#include "framework/OBJECT.h"
#include "platform/base/MessageBox.h"
#include "world/map/WorldState.h"

using namespace drawtest;
namespace gfx = platform::gfx;

namespace {

// An owner in the object table that answers the instance query with its instance.
class Owner : public OBJECT {
public:
    // The class passed here is what the list sort sees of this owner, and slotIndex is what tests
    // hand to the queue calls to tie an entry to it.
    Owner(int32_t cls, ModelInstance* inst) : OBJECT(cls, false), instance(inst) {}
    intptr_t OnMessage(int kind, intptr_t p, intptr_t e) override {
        // Drawing asks an entry's owner for its instance and skips the entry when the answer is a
        // different one. Tests make an entry stale by changing this answer, while all other
        // messages keep the base behaviour.
        if (kind == kInstanceQuery)
            return reinterpret_cast<intptr_t>(instance);
        return OBJECT::OnMessage(kind, p, e);
    }
    ModelInstance* instance;
};

struct ModelDrawTest : ::testing::Test {
    // The object table is shared by the whole process, so it is emptied before and after each
    // test. An owner left in a slot would otherwise be found by a later test through the same
    // index.
    void SetUp() override { ResetObjectListForTests(); }
    void TearDown() override { ResetObjectListForTests(); }
};

TEST_F(ModelDrawTest, OpaqueQueueSkipsUntexturedPartsAndBlendedKeepsThem) {
    DrawFixture f;
    ModelInstance* inst = f.Instance(2, {0, 2});
    // The reference is given up before the pointer is cleared, because nothing could release it
    // through the instance afterwards.
    inst->textures[2]->Release();
    inst->textures[2] = nullptr;
    f.model->QueueRender(inst, kNoOwner);
    ASSERT_EQ(DrawLists().opaqueCount, 1);
    EXPECT_EQ(DrawLists().opaque[0].slot, 0);
    EXPECT_EQ(DrawLists().opaque[0].blended, 0);
    // The opaque queue dropped part 2 for its missing texture, but this one must take both parts.
    // Slot 2 therefore turns up at index 1, with the fade and owner class handed in here.
    f.model->QueueRenderBlended(inst, kNoOwner, 0.4f, 46);
    ASSERT_EQ(DrawLists().blendedCount, 2);
    EXPECT_EQ(DrawLists().blended[1].slot, 2);
    EXPECT_FLOAT_EQ(DrawLists().blended[1].fade, 0.4f);
    EXPECT_EQ(DrawLists().blended[1].ownerClass, 46);
    // The untextured blended part is still drawn.
    f.ClearLog();
    f.model->RenderDrawLists(DrawLists().blended, DrawLists().blendedCount);
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive"), 2);
}

TEST_F(ModelDrawTest, ListsDropPartsBeyondTheirCapacity) {
    DrawFixture f;
    ModelInstance* inst = f.Instance(2, {0});
    // One call more than the list holds, with one part per call. The last part has to be dropped
    // without writing past the array or moving the count beyond the capacity.
    for (int i = 0; i < kOpaqueListCapacity + 1; ++i)
        f.model->QueueRender(inst, kNoOwner, false);
    EXPECT_EQ(DrawLists().opaqueCount, kOpaqueListCapacity);
    for (int i = 0; i < kBlendedListCapacity + 1; ++i)
        f.model->QueueRenderFade(inst, kNoOwner, 0.5f, 46, false);
    EXPECT_EQ(DrawLists().blendedCount, kBlendedListCapacity);
    // Clearing has to wipe the entries as well as the count, so that no instance pointer survives
    // in a list that reads as empty.
    ClearOpaqueList();
    EXPECT_EQ(DrawLists().opaqueCount, 0);
    EXPECT_EQ(DrawLists().opaque[0].instance, nullptr);  // zeroed
}

TEST_F(ModelDrawTest, BlendedEntriesFollowTheirFadeBand) {
    struct Case {
        float fade;
        const char* blend;  // the destination factor the band sets, or null: blending off
        uint32_t factor;    // texture factor of the alpha band (0: not set)
        float c7a, c7x;     // alpha of c7 and its colour (negative: the world colour)
    };
    // DESTBLEND 6 is the inverse source alpha and 2 is one, so the first band mixes and the second
    // adds. In the first band the fade becomes all four bytes of the texture factor: 0.4 x 255 =
    // 102 = 0x66. In the added band both expected alphas equal the fade less 1.1: 1.5 gives 0.4
    // and 2.1 gives 1.0. The last row draws without blending and takes a colour of its own.
    const Case cases[] = {
        {0.4f, "SetRenderState DESTBLEND 6", 0x66666666u, 0.1f, -1},
        {1.0f, "SetRenderState DESTBLEND 6", 0xFFFFFFFFu, 0.1f, -1},
        {1.5f, "SetRenderState DESTBLEND 2", 0, 0.4f, -1},
        {2.1f, "SetRenderState DESTBLEND 2", 0, 1.0f, -1},
        {2.5f, nullptr, 0, 0.1f, 0.85f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fade);
        // Each row gets its own fixture, since the counts below expect exactly one entry in the
        // list and one draw in the log.
        DrawFixture f;
        // A value unlike the 0.85 of the last row, so c7 shows whether the colour came from the
        // world light or from the fade band.
        WorldLight().colourA[0] = 0.25f;
        ModelInstance* inst = f.Instance(2, {0});
        f.model->QueueRenderFade(inst, kNoOwner, c.fade, 46, false);
        // Queueing comes before this, so the counts below cover the drawing alone.
        f.ClearLog();
        f.model->RenderDrawLists(DrawLists().blended, DrawLists().blendedCount);
        if (c.blend) {
            EXPECT_EQ(f.Count(c.blend), 1);
            EXPECT_EQ(f.Count("SetRenderState ALPHABLENDENABLE 1"), 1);
        } else {
            EXPECT_EQ(f.Count("SetRenderState ALPHABLENDENABLE 1"), 0);
        }
        if (c.factor) {
            char line[64];
            std::snprintf(line, sizeof line, "SetRenderState TEXTUREFACTOR 0x%08X", c.factor);
            EXPECT_EQ(f.Count(line), 1);
        }
        const std::vector<float> c7 = f.Constant(7);
        EXPECT_NEAR(c7[3], c.c7a, 1e-5);
        EXPECT_NEAR(c7[0], c.c7x < 0 ? 0.25f : c.c7x, 1e-5);
        EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive"), 1);
    }
}

TEST_F(ModelDrawTest, PlayerBlendedEntriesFillDepthFirstBelowFullFade) {
    const struct {
        float fade;
        int draws;
    } cases[] = {{0.5f, 2}, {1.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fade);
        DrawFixture f;
        ModelInstance* inst = f.Instance(2, {0});
        f.model->QueueRenderFade(inst, kNoOwner, c.fade, kPlayerClass, false);
        // LESS is used by neither pass, so finding it again at the end proves that the caller's
        // depth test was put back and not merely left at a pass's value.
        f.dev.device->SetRenderState(gfx::D3DRS_ZFUNC, gfx::D3DCMP_LESS);
        f.ClearLog();
        f.model->RenderDrawLists(DrawLists().blended, DrawLists().blendedCount);
        EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive"), c.draws);
        const std::vector<std::string> log = f.Log();
        // Collected in log order, because a plain count could not tell that the depth pass comes
        // before the colour pass. The third entry is the one that restores the state.
        std::vector<std::string> zfuncs;
        for (const std::string& l : log)
            if (l.rfind("SetRenderState ZFUNC", 0) == 0)
                zfuncs.push_back(l);
        if (c.draws == 2) {
            EXPECT_EQ(f.Count("SetRenderState SRCBLEND 1"), 1);  // ZERO: depth only
            ASSERT_EQ(zfuncs.size(), 3u);
            EXPECT_EQ(zfuncs[0], "SetRenderState ZFUNC 4");  // LESSEQUAL
            EXPECT_EQ(zfuncs[1], "SetRenderState ZFUNC 3");  // EQUAL
        }
        gfx::DWORD z = 0;
        f.dev.device->GetRenderState(gfx::D3DRS_ZFUNC, &z);
        EXPECT_EQ(z, static_cast<gfx::DWORD>(gfx::D3DCMP_LESS));  // restored
    }
}

TEST_F(ModelDrawTest, OpaqueListIsSortedByPartTextureAndSkipsStaleOwners) {
    DrawFixture f;
    ModelInstance* b1 = f.Instance(2, {0}, true, {'B'});
    ModelInstance* a = f.Instance(2, {0}, true, {'A'});
    ModelInstance* b2 = f.Instance(2, {0}, true, {'B'});
    // Equal letters must give one shared texture object. The sort compares texture pointers, so
    // two separate copies of the same picture would not be grouped.
    ASSERT_EQ(b1->textures[0], b2->textures[0]);
    Owner o1(kPlayerClass, b1), o2(kPlayerClass, a), o3(46, b2);
    f.model->QueueRender(b1, o1.slotIndex, false);
    f.model->QueueRender(a, o2.slotIndex, false);
    f.model->QueueRender(b2, o3.slotIndex, false);
    ModelDrawEntry* list = DrawLists().opaque;
    f.model->RenderDrawLists(list, DrawLists().opaqueCount);
    EXPECT_EQ(list[0].instance->textures[0], list[1].instance->textures[0]);
    EXPECT_NE(list[1].instance->textures[0], list[2].instance->textures[0]);
    EXPECT_LT(static_cast<const void*>(list[0].instance->textures[0]),
              static_cast<const void*>(list[2].instance->textures[0]));
    // An owner that answers with another instance, and a slot that now holds another object.
    o1.instance = a;
    // The slot of o2 now answers with b2 while its entry still holds a, and o1 answers with a
    // while its entry holds b1. Both entries mismatch, which leaves the one queued for o3.
    SetObjectSlot(o2.slotIndex, &o3);
    f.ClearLog();
    f.model->RenderDrawLists(list, DrawLists().opaqueCount);
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive"), 1);  // only b2's part
    // Puts o2 back into its own slot before the owners go out of scope, so the table and the
    // objects agree again when they are destroyed.
    SetObjectSlot(o2.slotIndex, &o2);
}

// Entries without a character owner keep their places ahead; the characters' entries follow
// by texture, those of one texture in the order they were queued.
TEST_F(ModelDrawTest, SortKeepsOtherEntriesAheadAndEqualTexturesInQueueOrder) {
    DrawFixture f;
    ModelInstance* b1 = f.Instance(2, {0}, true, {'B'});
    ModelInstance* a = f.Instance(2, {0}, true, {'A'});
    ModelInstance* b2 = f.Instance(2, {0}, true, {'B'});
    // The loose instances are queued second and last, and loose2 has the same texture as a.
    // Sorting by texture alone, or sorting the loose ones among themselves, would show up as a
    // different order.
    ModelInstance* loose1 = f.Instance(2, {0}, true, {'C'});
    ModelInstance* loose2 = f.Instance(2, {0}, true, {'A'});
    // Three different owner classes, all of which count as characters here. They sort together by
    // texture, whatever their class.
    Owner o1(kPlayerClass, b1), o2(47, a), o3(46, b2);
    f.model->QueueRender(b1, o1.slotIndex, false);
    f.model->QueueRender(loose1, kNoOwner, false);
    f.model->QueueRender(a, o2.slotIndex, false);
    f.model->QueueRender(b2, o3.slotIndex, false);
    f.model->QueueRender(loose2, kNoOwner, false);
    ModelDrawEntry* list = DrawLists().opaque;
    f.model->RenderDrawLists(list, DrawLists().opaqueCount);
    // Which texture has the lower address depends on the allocator, so the expected order is
    // worked out from the actual pointers. std::less gives a total order even for pointers into
    // unrelated objects.
    const bool aFirst = std::less<const void*>()(a->textures[0], b1->textures[0]);
    const std::vector<ModelInstance*> want =
        aFirst ? std::vector<ModelInstance*>{loose1, loose2, a, b1, b2}
               : std::vector<ModelInstance*>{loose1, loose2, b1, b2, a};
    ASSERT_EQ(DrawLists().opaqueCount, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list[i].instance, want[static_cast<size_t>(i)]) << i;
    // Drawn again as it stands: the order holds.
    f.model->RenderDrawLists(list, DrawLists().opaqueCount);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list[i].instance, want[static_cast<size_t>(i)]) << i;
}

// The shaders' palette of a turned body: each bone's three registers are the columns of its
// matrix (offset x bone, turned by the model matrix, moved to the position) as rows, every
// one of the twelve in its place. A second body drawn between two draws of the first (its
// entries made once per list and read again) leaves the first's rows as they were.
TEST_F(ModelDrawTest, PaletteRowsAreTheTurnedBonesColumns) {
    DrawFixture f;
    ModelInstance* a = f.Instance(1, {1});
    ModelInstance* b = f.Instance(1, {0});
    modelfiles::Matrix x, y;
    gfx::D3DXMatrixRotationY(&y, 0.7f);
    gfx::D3DXMatrixRotationX(&x, 0.3f);
    // With row vectors this product turns about x first and then about y. The result is not
    // symmetric: _12 is 0 while _21 is sin 0.3 x sin 0.7, about 0.19, so rows and columns swapped
    // by mistake cannot pass.
    gfx::D3DXMatrixMultiply(&a->modelMatrix, &x, &y);
    a->world._41 = 10, a->world._42 = 20, a->world._43 = 30;
    b->world._41 = -5;
    modelfiles::Matrix want = a->modelMatrix;  // offset x bone is the identity at rest
    want._41 += 10, want._42 += 20, want._43 += 30;
    // The first palette entry sits in c9 to c11. Register 9 + r holds column r of the matrix, so
    // c9 is (_11, _21, _31, _41) and its w carries the x position, here 10.
    auto expectRows = [&](const char* when) {
        for (int r = 0; r < 3; ++r) {
            const std::vector<float> row = f.Constant(9 + r);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(row[static_cast<size_t>(c)], want.m[c][r], 1e-5f)
                    << when << " row " << r << " column " << c;
        }
    };
    ClearOpaqueList();
    f.model->QueueRender(a, kNoOwner, false);
    f.model->RenderDrawLists(DrawLists().opaque, DrawLists().opaqueCount);
    expectRows("alone");
    ClearOpaqueList();
    f.model->QueueRender(a, kNoOwner, false);
    f.model->QueueRender(b, kNoOwner, false);
    // The same body again after b, in one list. If its palette were not set a second time, c9.w
    // would still hold b's -5 instead of 10.
    f.model->QueueRender(a, kNoOwner, false);
    f.model->RenderDrawLists(DrawLists().opaque, DrawLists().opaqueCount);
    expectRows("after another body");
}

TEST_F(ModelDrawTest, InstanceConstantsInTheirRegisters) {
    // The wide shaders keep c0 to c11 in the same places, but the constants behind the palette
    // move up by 40: c93, c94 and c95 become c133, c134 and c135.
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        DrawFixture f(kRenderModeShader, wide);
        WorldLight().direction[0] = 0.6f;
        CurrentMapFog().fogFilePresent = 1;
        CurrentMapFog().fogEnd = 1000.0f;
        ModelInstance* inst = f.Instance(1, {1});
        // The expected offset is that of column 2, row 1 in a grid four cells wide: 2 x 0.25 = 0.5
        // and 1 x 0.25 = 0.25. It arrives in c94, or c134 when wide.
        inst->faceCell = 6;  // u 0.5, v 0.25
        inst->materialColour[0] = 0.5f;
        inst->secondColour[1] = 0.25f;
        inst->world._41 = 10, inst->world._42 = 20, inst->world._43 = 30;
        f.model->QueueRender(inst, kNoOwner, false);
        f.model->RenderDrawLists(DrawLists().opaque, DrawLists().opaqueCount);
        const int shift = wide ? 40 : 0;
        EXPECT_EQ(f.Constant(0), (std::vector<float>{1.0f, 4.0f, 0.0f, 765.01f}));
        EXPECT_FLOAT_EQ(f.Constant(1)[0], 0.6f);
        const std::vector<float> c6 = f.Constant(6);
        EXPECT_FLOAT_EQ(c6[0], 950.0f);
        EXPECT_NEAR(c6[2], 0.01f, 1e-6);
        EXPECT_FLOAT_EQ(f.Constant(7)[0], 0.5f);
        EXPECT_FLOAT_EQ(f.Constant(8)[1], 0.25f);
        // Palette 0: skin bone 1 at rest (offset x bone = identity) moved to the position:
        // the transposed rows carry the translation in their w.
        const std::vector<float> r0 = f.Constant(9), r1 = f.Constant(10), r2 = f.Constant(11);
        EXPECT_FLOAT_EQ(r0[0], 1.0f);
        EXPECT_FLOAT_EQ(r0[3], 10.0f);
        EXPECT_FLOAT_EQ(r1[3], 20.0f);
        EXPECT_FLOAT_EQ(r2[3], 30.0f);
        EXPECT_EQ(f.Constant(94 + shift), (std::vector<float>{0.5f, 0.25f, 0, 0}));
        const std::vector<float> c95 = f.Constant(95 + shift);
        EXPECT_FLOAT_EQ(c95[0], 20.0f);  // world y + skin bone 0 at rest (0)
        EXPECT_FLOAT_EQ(c95[1], 0.5f / inst->height);
        EXPECT_FLOAT_EQ(c95[2], 0.5f);
        // A second light that is not zero switches to the DL shader of the same influence count,
        // puts its value into c0.y where 4 stood before, and fills the register just below the
        // face cell's.
        inst->secondLight = 0.75f;
        // Drawing does not empty the list. Without this the instance would be in it twice for the
        // second round.
        ClearOpaqueList();
        f.model->QueueRender(inst, kNoOwner, false);
        f.ClearLog();
        f.model->RenderDrawLists(DrawLists().opaque, DrawLists().opaqueCount);
        EXPECT_FLOAT_EQ(f.Constant(0)[1], 0.75f);
        EXPECT_FLOAT_EQ(f.Constant(93 + shift)[0], inst->secondLightParams[0]);
        const std::string dl =
            std::string("SetVertexShader ") + (wide ? "W" : "") + "DLskinmesh1.vso";
        EXPECT_EQ(f.Count(dl), 1);
    }
}

// A list sets each instance's palette and the states that differ from the draw before: a
// later list sees the bones moved since, and an untinted part after a tinted one gets the
// plain stages back.
TEST_F(ModelDrawTest, ListDrawsSetWhatChangedSinceTheDrawBefore) {
    DrawFixture f;
    ModelInstance* plain = f.Instance(2, {0});
    ModelInstance* tinted = f.Instance(2, {0});
    ModelInstance* plainToo = f.Instance(2, {0});
    // The tinted part is queued between two plain ones, so its texture stages have to be undone by
    // the draw that follows it.
    tinted->tint = 0x40FFFFFFu;
    plain->world._41 = 10;
    plainToo->world._41 = 30;
    // Builds a new list and clears the log after queueing, so each call's log holds the drawing of
    // that list alone. The instances live on between calls, which is what lets a stale palette
    // show.
    auto drawList = [&](std::initializer_list<ModelInstance*> order) {
        ClearOpaqueList();
        for (ModelInstance* i : order)
            f.model->QueueRender(i, kNoOwner, false);
        f.ClearLog();
        f.model->RenderDrawLists(DrawLists().opaque, DrawLists().opaqueCount);
    };
    // Reads the state the device is left with rather than the log, since a state that did not
    // change may rightly not have been set again.
    auto stage = [&](int s) {
        gfx::DWORD v = 0;
        f.dev.device->GetTextureStageState(static_cast<gfx::DWORD>(s), gfx::D3DTSS_COLOROP, &v);
        return v;
    };
    drawList({plain, tinted, plainToo});
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive"), 3);
    EXPECT_EQ(stage(0), static_cast<gfx::DWORD>(gfx::D3DTOP_MODULATE));
    EXPECT_EQ(stage(1), static_cast<gfx::DWORD>(gfx::D3DTOP_DISABLE));
    EXPECT_FLOAT_EQ(f.Constant(9)[3], 30.0f);  // the last draw's own palette
    // Two untinted parts in a row: the second sets neither the stages nor the world again.
    drawList({plain, plainToo});
    EXPECT_EQ(f.Count("SetTextureStageState 0 COLOROP 4"), 2);  // the list's own and the first
    // The two bodies stand at x = 10 and x = 30, yet one world transform serves both: the position
    // reaches the shader through the palette, as the 30 in c9.w shows.
    EXPECT_EQ(f.CountPrefix("SetTransform WORLD"), 1);
    EXPECT_FLOAT_EQ(f.Constant(9)[3], 30.0f);
    // The instance moved since the last list: its palette is made again.
    plainToo->world._41 = 50;
    // Palettes are made once per list and not kept for the next one. Reusing the previous list's
    // would give 30 here.
    drawList({plainToo});
    EXPECT_FLOAT_EQ(f.Constant(9)[3], 50.0f);
    plainToo->materialColour[0] = 0.5f;
    // The second part differs from the first in its material colour, so c7 has to be set again
    // even though the stages are left alone.
    drawList({plain, plainToo});
    EXPECT_FLOAT_EQ(f.Constant(7)[0], 0.5f);
}

TEST_F(ModelDrawTest, SkinModeAddsTheSkinTextureStages) {
    DrawFixture f;
    ModelInstance* inst = f.Instance(2, {2});
    inst->skinMode = 1;
    inst->skinTextureNumber = 7;
    inst->skinColour = 0x80402010u;
    // The number is padded to three digits to make the file name, so 7 asks for MS007. The file
    // has to exist before the draw, which is when the texture is loaded.
    f.loader.AddFile(f.folder.Root() + "datas\\texture\\MS007.d2s", 8, 8);
    f.model->QueueRender(inst, kNoOwner, false);
    f.ClearLog();
    f.model->RenderDrawLists(DrawLists().opaque, DrawLists().opaqueCount);
    EXPECT_EQ(f.Count("SetRenderState TEXTUREFACTOR 0x80402010"), 1);
    EXPECT_EQ(f.Count("SetTextureStageState 0 COLOROP 20"), 1);  // MODULATEINVALPHA_ADDCOLOR
    EXPECT_EQ(f.Count("SetTextureStageState 1 COLOROP 13"), 1);  // BLENDTEXTUREALPHA
    // The texture may be created with or without an alpha channel. The sum accepts either format
    // but still demands exactly one binding on stage 1.
    EXPECT_EQ(f.Count("SetTexture 1 8x8 A8R8G8B8") + f.Count("SetTexture 1 8x8 X8R8G8B8"), 1);
    ASSERT_NE(inst->skinTexture, nullptr);
    EXPECT_EQ(f.model->GetSkinTexture(inst), inst->skinTexture);  // remembered by number
    // The instance keeps a reference to the texture it loaded. The test gives it back and clears
    // the pointer so that it cannot be used again.
    inst->skinTexture->Release();
    inst->skinTexture = nullptr;
}

TEST_F(ModelDrawTest, CpuSkinningOfThreeVerticesWithTwoInfluences) {
    // Palette 0 moves by (10, 0, 0), palette 1 by (0, 20, 0) and turns x into y.
    modelfiles::Matrix p[2] = {Translation(10, 0, 0), Translation(0, 20, 0)};
    // With row vectors, x' = x * _11 + y * _21 and y' = x * _12 + y * _22, so (x, y) becomes (-y,
    // x) before the move. The third vertex (0, 2, 0) turns to (-2, 0, 0) and lands at (-2, 20, 0).
    p[1]._11 = 0, p[1]._12 = 1, p[1]._21 = -1, p[1]._22 = 0;
    Bytes src;
    const float n[3] = {1, 0, 0};
    // Just the first weight is stored for two influences, and the second bone gets the rest. 0.25
    // therefore means 0.25 of palette 0 and 0.75 of palette 1, while 1 and 0 test the two ends.
    const struct {
        float pos[3];
        float w;
        uint8_t idx[4];
    } verts[3] = {{{1, 0, 0}, 1.0f, {0, 1, 0, 0}},
                  {{1, 0, 0}, 0.25f, {0, 1, 0, 0}},
                  {{0, 2, 0}, 0.0f, {0, 1, 0, 0}}};
    for (const auto& v : verts)
        modelfiles::PutSkinVertex(src, 2, v.pos, &v.w, v.idx, n, 0.5f, 0.25f);
    CpuLight light;
    light.direction[0] = 1, light.direction[1] = 0, light.direction[2] = 0;
    // Colours are on a scale of 0 to 255, and 300 goes past it on purpose. What does not fit into
    // the diffuse colour has to spill into the specular one.
    light.material[0] = 300, light.material[1] = 100, light.material[2] = 0;
    light.ambient[0] = 100, light.ambient[1] = 10, light.ambient[2] = 20;
    CpuSkinVertex out[3];
    SkinVerticesCpu(src.data(), 2, 3, p, 2, light, 0, 0, out);
    // v0: all of palette 0; v1: 0.25 of (11,0,0) + 0.75 of (0,21,0); v2: all of palette 1.
    EXPECT_FLOAT_EQ(out[0].x, 11);
    EXPECT_FLOAT_EQ(out[0].y, 0);
    // x = 0.25 x 11 + 0.75 x 0 = 2.75 and y = 0.25 x 0 + 0.75 x 21 = 15.75.
    EXPECT_FLOAT_EQ(out[1].x, 2.75f);
    EXPECT_FLOAT_EQ(out[1].y, 15.75f);
    EXPECT_FLOAT_EQ(out[2].x, -2);
    EXPECT_FLOAT_EQ(out[2].y, 20);
    EXPECT_FLOAT_EQ(out[0].u0, 0.5f);
    // v0's normal stays (1,0,0): red 300 + 100 = 400 -> 255 diffuse, 145 specular.
    EXPECT_EQ(out[0].diffuse, 0xFFFF6E14u);
    EXPECT_EQ(out[0].specular, 0x00910000u);
    // v2's normal turned to (0,1,0): unlit, the ambient alone.
    EXPECT_EQ(out[2].diffuse, 0xFF640A14u);
    EXPECT_EQ(out[2].specular, 0u);
}

TEST_F(ModelDrawTest, CpuPathDrawsFromTheManagersBuffer) {
    DrawFixture f(kRenderModeCpu);
    ModelInstance* inst = f.Instance(2, {0});
    f.model->QueueRender(inst, kNoOwner, false);
    f.ClearLog();
    f.model->RenderDrawLists(DrawLists().opaque, DrawLists().opaqueCount);
    // 0x2C2 is position, diffuse, specular and two sets of texture coordinates, which has to match
    // the layout of CpuSkinVertex. Fog mode 3 is linear.
    EXPECT_EQ(f.Count("SetFVF 0x2C2"), 1);
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive TRIANGLELIST count=1 fvf=0x2C2"), 1);
    EXPECT_EQ(f.Count("SetRenderState FOGVERTEXMODE 3"), 1);
    // A turned body at a place of its own: every skinned vertex is its rest position through
    // the turn (offset x bone is the identity at rest), moved to the place.
    gfx::D3DXMatrixRotationY(&inst->modelMatrix, 0.7f);
    inst->world._41 = 10, inst->world._42 = 20, inst->world._43 = 30;
    ClearOpaqueList();
    f.model->QueueRender(inst, kNoOwner, false);
    f.model->RenderDrawLists(DrawLists().opaque, DrawLists().opaqueCount);
    const ModelPartMesh* part = inst->parts[0];
    SkinMesh* mesh = part->systemMesh.get();
    ASSERT_NE(mesh, nullptr);
    const modelfiles::SkinCombination& c = part->combinations[0];
    // The system memory mesh holds the rest positions, which serve as the input for recomputing
    // what the draw wrote.
    const auto* src = static_cast<const uint8_t*>(mesh->LockVertices());
    void* dst = nullptr;
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(f.model->CpuBuffer(0)->Lock(0, 0, &dst, 0), gfx::D3D_OK);
    const modelfiles::Matrix& m = inst->modelMatrix;
    // Skinned vertices keep their index from the mesh, so v addresses the same vertex in both
    // buffers. The range starts at vertexStart, which need not be zero.
    for (uint32_t v = c.vertexStart; v < c.vertexStart + c.vertexCount; ++v) {
        float p[3];
        // The position is the first three floats of a source vertex. It is copied out because the
        // stride varies with the influence count and the bytes have no float type of their own.
        std::memcpy(p, src + static_cast<size_t>(v) * static_cast<size_t>(mesh->Stride()), 12);
        const CpuSkinVertex& o = static_cast<const CpuSkinVertex*>(dst)[v];
        EXPECT_NEAR(o.x, p[0] * m._11 + p[1] * m._21 + p[2] * m._31 + 10.0f, 1e-4f) << v;
        EXPECT_NEAR(o.y, p[0] * m._12 + p[1] * m._22 + p[2] * m._32 + 20.0f, 1e-4f) << v;
        EXPECT_NEAR(o.z, p[0] * m._13 + p[1] * m._23 + p[2] * m._33 + 30.0f, 1e-4f) << v;
    }
    f.model->CpuBuffer(0)->Unlock();
    mesh->UnlockVertices();
}

TEST_F(ModelDrawTest, ShadowVertexFacingTheLightEdgeOnStays) {
    const float light[3] = {0, -1, 0};
    const struct {
        float normal[3];
        float y;
    } cases[] = {{{1, 0, 0}, 5}, {{0, 1, 0}, -25}, {{0, -1, 0}, 5}};
    // A vertex moves 30 units along the light when its normal points against it: dot -1 takes y
    // from 5 to -25. Dots of 0 and +1 leave it in place, so the edge-on case belongs to the side
    // that stays.
    for (const auto& c : cases) {
        const float p[3] = {1, 5, 2};
        float out[3];
        ExtrudeShadowVertex(p, c.normal, light, out);
        EXPECT_FLOAT_EQ(out[1], c.y);
        EXPECT_FLOAT_EQ(out[0], 1);
    }
}

}  // namespace

namespace {

// A one-triangle skinned shadow mesh in a lockable buffer.
struct TinyShadow {
    gfx::IDirect3DVertexBuffer9* vb = nullptr;
    gfx::IDirect3DIndexBuffer9* ib = nullptr;
    ShadowMesh mesh;
    TinyShadow(gfx::IDirect3DDevice9* dev, uint32_t vertices) {
        dev->CreateVertexBuffer(vertices * kShadowSkinnedStride, 0, 0, gfx::D3DPOOL_MANAGED, &vb,
                                nullptr);
        dev->CreateIndexBuffer(6, 0, gfx::D3DFMT_INDEX16, gfx::D3DPOOL_MANAGED, &ib, nullptr);
        void* p = nullptr;
        vb->Lock(0, 0, &p, 0);
        // Clearing puts every position at the origin and leaves the bone index bytes at zero, so
        // just the weight and the normal need filling in below.
        std::memset(p, 0, vertices * kShadowSkinnedStride);
        auto* f = static_cast<float*>(p);
        for (uint32_t v = 0; v < vertices; ++v) {
            // A vertex is eight floats: position in 0 to 2, weight in 3, index bytes in 4, normal
            // in 5 to 7.
            f[8 * v + 3] = 1.0f;      // one bone
            f[8 * v + 5 + 1] = 1.0f;  // normal (0, 1, 0)
        }
        vb->Unlock();
        ib->Lock(0, 0, &p, 0);
        const uint16_t idx[3] = {0, 1, 2};
        std::memcpy(p, idx, 6);
        ib->Unlock();
        mesh.vertices = vb, mesh.indices = ib;
        mesh.boneCount = 1;
        mesh.vertexCount = vertices;
        mesh.triangleCount = 1;
    }
    // The mesh holds the same raw pointers, so no instance may still refer to it once this has
    // run.
    ~TinyShadow() {
        vb->Release();
        ib->Release();
    }
};

TEST_F(ModelDrawTest, ShadowVolumeReusesItsExtrusionAndSkipsOversizeMeshes) {
    DrawFixture f(kRenderModeCpu);
    ModelInstance* inst = f.Instance(2, {0});
    TinyShadow small(f.dev.device, 3);
    inst->bodyShadow = &small.mesh;
    f.ClearLog();
    f.model->DrawShadowVolume(inst, false);
    const int firstLocks = f.CountPrefix("Lock VB");
    EXPECT_EQ(firstLocks, 2);  // the mesh and the position buffer
    f.ClearLog();
    // Passing true draws the volume extruded by the call before. No buffer may be locked, but the
    // triangle must still be drawn.
    f.model->DrawShadowVolume(inst, true);
    EXPECT_EQ(f.CountPrefix("Lock VB"), 0);
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive TRIANGLELIST count=1 fvf=0x2"), 1);
    // One vertex more than the position buffer holds. The mesh has to be refused before anything
    // is locked, and two attempts must leave one log line, or a drawn scene would fill the log
    // every frame.
    TinyShadow big(f.dev.device, kCpuVertexCapacity + 1);
    inst->bodyShadow = &big.mesh;
    f.ClearLog();
    f.model->DrawShadowVolume(inst, false);
    f.model->DrawShadowVolume(inst, false);
    EXPECT_EQ(f.CountPrefix("Lock VB"), 0);
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive"), 0);
    EXPECT_EQ(f.folder.LogCount("Shadow mesh too large"), 1);
    // Locals are destroyed in reverse order, so the shadow meshes go before the fixture. The
    // instance must let go of them first.
    inst->bodyShadow = nullptr;
}

TEST_F(ModelDrawTest, SilhouetteUsesTheSShaderAndPositionDeclaration) {
    DrawFixture f;
    ModelInstance* inst = f.Instance(2, {0, 2});
    f.ClearLog();
    f.model->DrawInstanceSilhouette(inst);
    // The S shaders are chosen by influence count like the plain ones, hence the 2 in the name.
    // Both parts are drawn, one call each.
    EXPECT_EQ(f.Count("SetVertexShader Sskinmesh2.vso"), 2);
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive TRIANGLELIST count=1 decl vs=Sskinmesh2.vso"), 2);
    EXPECT_FLOAT_EQ(f.Constant(0)[1], 10.5f);
}

TEST_F(ModelDrawTest, MissingPlainShaderShowsItsBox) {
    DrawFixture f;
    f.folder.Remove("shaders/skinmesh3.vso");
    // Boxes are recorded rather than shown. Earlier ones are dropped so that the size check counts
    // those of this load alone.
    platform::base::ClearRecordedMessageBoxes();
    EXPECT_FALSE(f.model->LoadSkinShaders());
    const auto boxes = platform::base::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Shader not found");
    // One missing file makes the load report failure, but the shader for two influences is still
    // there. The slot for three stays null.
    EXPECT_NE(f.model->SkinShader(0, 2), nullptr);
    EXPECT_EQ(f.model->SkinShader(0, 3), nullptr);
    platform::base::ClearRecordedMessageBoxes();
}

}  // namespace

#include "model/ModelShadowLinks.h"

namespace {

TEST_F(ModelDrawTest, ShadowLinksAimAtTheModelAndDrawItsSilhouette) {
    DrawFixture f;
    ModelInstance* inst = f.Instance(2, {0});
    inst->world._41 = 5, inst->world._43 = -3;
    inst->extentX = 2.5f;
    f.model->UpdateBoneMatrices(inst, inst->ModelRoot(), inst->modelMatrix);
    ModelShadowLinks links;
    // The links take the shadow code's own type, and here the reference is the instance itself
    // under that type. The frame values below come straight from the instance's fields.
    auto& model = reinterpret_cast<ShadowModel&>(*inst);
    const ShadowModelFrame frame = links.ModelFrame(model);
    EXPECT_FLOAT_EQ(frame.modelPosition.x, 5);
    EXPECT_FLOAT_EQ(frame.modelPosition.z, -3);
    EXPECT_FLOAT_EQ(frame.widthExtent, 2.5f);
    // The root bone held at its base and given back.
    BoneNode* root = inst->ModelRoot();
    root->local._42 = 9;
    // The matrix has to be saved before the root is put at its base, since that overwrites the
    // height of 9 with the reference height.
    const gfx::D3DXMATRIX saved = links.RootBoneMatrix(model);
    links.PutRootBoneAtBase(model);
    EXPECT_FLOAT_EQ(root->local._42, root->reference._42);
    links.SetRootBoneMatrix(model, saved);
    EXPECT_FLOAT_EQ(root->local._42, 9);
    f.ClearLog();
    links.DrawBodyParts(model);
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive TRIANGLELIST count=1 decl vs=Sskinmesh2.vso"), 1);
}

}  // namespace

namespace {

TEST_F(ModelDrawTest, CpuPathSkipsAPartTooLargeForItsBuffer) {
    DrawFixture f(kRenderModeCpu);
    ModelInstance* inst = f.Instance(2, {0});
    // The part's one combination now claims more vertices than the buffer holds.
    ModelPartMesh* part = inst->parts[0];
    // The count of 2 would fit by itself, but starting at the last place the range ends one past
    // the buffer. The check therefore has to use start plus count.
    part->combinations[0].vertexStart = kCpuVertexCapacity - 1;
    part->combinations[0].vertexCount = 2;
    f.model->QueueRender(inst, kNoOwner, false);
    f.ClearLog();
    f.model->RenderDrawLists(DrawLists().opaque, DrawLists().opaqueCount);
    // A second draw of the same list: the part is skipped again, but the message must not be
    // logged twice.
    f.model->RenderDrawLists(DrawLists().opaque, DrawLists().opaqueCount);
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive"), 0);
    EXPECT_EQ(f.CountPrefix("Lock VB offset=0 size=216000"), 0);  // nothing written
    EXPECT_EQ(f.folder.LogCount("Skin part too large for the CPU buffer"), 1);
}

}  // namespace
