// The select scene's stencil shadows: a box volume on a skin bone, its two stencil passes
// (front faces incrementing, back faces decrementing, the second reusing the first's
// extrusion) with the shadow shader's constants, the darkening quad over the marked pixels, and
// the shadow option and the depth buffer's stencil bits deciding whether any of it happens.
#include "character/SelectShadows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "character/Pinokio.h"
#include "fakes/CoreDevice.h"
#include "fakes/RecordingObject.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "model/BoxShadowMesh.h"
#include "model/DrawTestData.h"

namespace gfx = platform::gfx;

namespace {

const float kLow[3] = {-2, 0, -1}, kHigh[3] = {2, 17, 1};

struct ShadowPasses : ::testing::Test {
    void SetUp() override { ResetOptions(); }
    void TearDown() override { ResetOptions(); }
};

// The log lines from the first one starting with `from`, those starting with one of `kinds`.
std::vector<std::string> Lines(const std::vector<std::string>& log,
                               const std::vector<std::string>& kinds) {
    std::vector<std::string> out;
    for (const std::string& l : log)
        for (const std::string& k : kinds)
            if (l.rfind(k, 0) == 0) {
                out.push_back(l);
                break;
            }
    return out;
}

TEST_F(ShadowPasses, TheBoxIsClosedWithOneCornerCopyPerFaceAndQuadsOnItsEdges) {
    fakes::CoreDevice dev;
    ShadowMesh* box = CreateBoxShadowMesh(dev.device, kLow, kHigh, 7);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->vertexCount, 24u);
    // Twelve triangles of faces and two for each of the twelve edges.
    EXPECT_EQ(box->triangleCount, 36u);
    EXPECT_EQ(box->boneCount, 1u);
    EXPECT_EQ(box->bones[0], 7);
    void* p = nullptr;
    ASSERT_EQ(box->vertices->Lock(0, 0, &p, 0), gfx::D3D_OK);
    const auto* v = static_cast<const uint8_t*>(p);
    int outward = 0;
    for (uint32_t i = 0; i < box->vertexCount; ++i) {
        float pos[3], w, n[3];
        std::memcpy(pos, v + i * kShadowSkinnedStride, 12);
        std::memcpy(&w, v + i * kShadowSkinnedStride + 12, 4);
        std::memcpy(n, v + i * kShadowSkinnedStride + 20, 12);
        EXPECT_EQ(w, 1.0f);
        // Each corner copy carries its face's outward normal.
        for (int a = 0; a < 3; ++a)
            if (n[a] != 0) {
                EXPECT_EQ(pos[a], n[a] > 0 ? kHigh[a] : kLow[a]) << i;
                ++outward;
            }
    }
    EXPECT_EQ(outward, 24);
    box->vertices->Unlock();
    // The edge quads join two faces: each of their triangles has corners on two faces.
    ASSERT_EQ(box->indices->Lock(0, 0, &p, 0), gfx::D3D_OK);
    const auto* idx = static_cast<const uint16_t*>(p);
    for (uint32_t t = 0; t < box->triangleCount; ++t) {
        const int fa = idx[3 * t] / 4, fb = idx[3 * t + 1] / 4, fc = idx[3 * t + 2] / 4;
        const bool face = fa == fb && fb == fc;
        EXPECT_EQ(face, t < 12) << t;
    }
    box->indices->Unlock();
    DeleteShadowMesh(box);
    EXPECT_EQ(CreateBoxShadowMesh(nullptr, kLow, kHigh, 0), nullptr);
}

TEST_F(ShadowPasses, TwoStencilPassesOfTheBodyVolumeWithTheShadowConstants) {
    drawtest::DrawFixture f(kRenderModeCpu);
    ModelInstance* inst = f.Instance(2, {0});
    ShadowMesh* box = CreateBoxShadowMesh(f.dev.device, kLow, kHigh, 0);
    inst->bodyShadow = box;
    float* light = WorldLightDirection();
    light[0] = 0.70710678f, light[1] = -0.70710678f, light[2] = 0;
    f.ClearLog();
    DrawCharacterShadowPass(f.dev.device, inst);
    const std::vector<std::string> log = f.Log();
    const std::vector<std::string> draws =
        Lines(log, {"DrawIndexedPrimitive", "SetRenderState CULLMODE"});
    ASSERT_EQ(f.CountPrefix("DrawIndexedPrimitive"), 2) << "one draw per pass";
    // The first pass draws one side, the second the other, from one extrusion.
    ASSERT_GE(draws.size(), 4u);
    EXPECT_EQ(draws[0], "SetRenderState CULLMODE 3");
    EXPECT_EQ(draws[1].rfind("DrawIndexedPrimitive TRIANGLELIST count=36", 0), 0u) << draws[1];
    EXPECT_EQ(draws[2], "SetRenderState CULLMODE 2");
    EXPECT_EQ(draws[3].rfind("DrawIndexedPrimitive TRIANGLELIST count=36", 0), 0u) << draws[3];
    EXPECT_EQ(f.CountPrefix("Lock VB"), 2) << "the mesh and the positions, once";
    for (const char* state :
         {"SetRenderState STENCILENABLE 1", "SetRenderState TWOSIDEDSTENCILMODE 1",
          "SetRenderState STENCILPASS 7", "SetRenderState CCW_STENCILPASS 8",
          "SetRenderState COLORWRITEENABLE 0", "SetRenderState ZWRITEENABLE 0"})
        EXPECT_EQ(f.Count(state), 1) << state;
    EXPECT_EQ(f.Constant(1), std::vector<float>(kShadowPassLight, kShadowPassLight + 4));
    EXPECT_EQ(f.Constant(6), std::vector<float>(kShadowPassShade, kShadowPassShade + 4));
    EXPECT_EQ(f.Constant(7), std::vector<float>(kShadowPassScale, kShadowPassScale + 4));
    // Afterwards the colour and depth writes are back and the stencil is off.
    gfx::DWORD value = 0;
    f.dev.device->GetRenderState(gfx::D3DRS_COLORWRITEENABLE, &value);
    EXPECT_EQ(value, 0xFu);
    f.dev.device->GetRenderState(gfx::D3DRS_STENCILENABLE, &value);
    EXPECT_EQ(value, 0u);

    // The shadow option off, or no volume: nothing at all.
    Options().bShadow = 0;
    f.ClearLog();
    DrawCharacterShadowPass(f.dev.device, inst);
    EXPECT_TRUE(f.Log().empty());
    Options().bShadow = 1;
    inst->bodyShadow = nullptr;
    DrawCharacterShadowPass(f.dev.device, inst);
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive"), 0);
    DeleteShadowMesh(box);
}

TEST_F(ShadowPasses, TheQuadDarkensWhereTheStencilIsMarkedThenRestores) {
    fakes::CoreDevice dev;
    dev.device->BeginScene();
    gfx::ClearDeviceLog(dev.device);
    DrawShadowQuad(dev.device);
    dev.device->EndScene();
    const std::vector<std::string> log = gfx::DeviceLog(dev.device);
    int draws = 0;
    for (const std::string& l : log)
        draws += l.rfind("DrawPrimitiveUP TRIANGLESTRIP count=2", 0) == 0;
    EXPECT_EQ(draws, 1);
    // At the draw: stencil on, passing where the count is at least one, blending on, no depth.
    const std::vector<std::string> before = Lines(
        std::vector<std::string>(
            log.begin(),
            std::find_if(log.begin(), log.end(),
                         [](const std::string& l) { return l.rfind("DrawPrimitiveUP", 0) == 0; })),
        {"SetRenderState"});
    for (const char* state : {"SetRenderState STENCILENABLE 1", "SetRenderState STENCILREF 1",
                              "SetRenderState STENCILFUNC 4", "SetRenderState ZENABLE 0",
                              "SetRenderState ALPHABLENDENABLE 1"})
        EXPECT_NE(std::find(before.begin(), before.end(), state), before.end()) << state;
    gfx::DWORD value = 0;
    dev.device->GetRenderState(gfx::D3DRS_STENCILENABLE, &value);
    EXPECT_EQ(value, 0u);
    dev.device->GetRenderState(gfx::D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, 1u);
    dev.device->GetRenderState(gfx::D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, 0u);
}

TEST_F(ShadowPasses, OnlyADepthBufferWithStencilBitsCastsShadows) {
    struct Case {
        gfx::D3DFORMAT depth;
        bool stencil;
    };
    for (const Case c : {Case{gfx::D3DFMT_D16, false}, Case{gfx::D3DFMT_D24X8, false},
                         Case{gfx::D3DFMT_D24S8, true}}) {
        fakes::CoreDevice dev(false, c.depth);
        ASSERT_NE(dev.device, nullptr);
        EXPECT_EQ(StencilShadowsAvailable(dev.device), c.stencil) << c.depth;
    }
    EXPECT_FALSE(StencilShadowsAvailable(nullptr));
}

// A character that answers the cell query as told (the terrain's answer) and a draw state.
class Standing final : public Pinokio {
public:
    int cell = 1, drawState = 0;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override {
        if (kind == 1100)
            return cell;
        if (kind == ObjectMessageKind::kDrawStateQuery)
            return drawState;
        return Pinokio::OnMessage(kind, param, extra);
    }
};

TEST_F(ShadowPasses, TheSceneShadowsAreTheCharactersNearTheOwnOneOnACellAndDrawn) {
    drawtest::DrawFixture f(kRenderModeCpu);
    ShadowMesh* box = CreateBoxShadowMesh(f.dev.device, kLow, kHigh, 0);
    struct Case {
        const char* what;
        float x, z;
        int cell, drawState;
        bool casts;
    };
    const Case cases[] = {
        {"the own character", 0, 0, 1, 0, true},
        {"near", 150, 190, 1, 1, true},
        {"just out of reach", 177, 177, 1, 0, false},
        {"off the cells", 10, 0, 0, 0, false},
        {"busy", 0, 10, 1, 2, false},
    };
    std::vector<Standing*> characters;
    for (const Case& c : cases) {
        auto* p = new Standing;
        p->m_position = {c.x, 0, c.z};
        p->cell = c.cell;
        p->drawState = c.drawState;
        p->m_instance = f.Instance(2, {0});
        p->m_instance->bodyShadow = box;
        characters.push_back(p);
    }
    fakes::FakeLocalPlayer local(characters[0]);
    SetLocalPlayer(&local);
    gfx::D3DXMATRIX viewProjection;
    gfx::D3DXMatrixIdentity(&viewProjection);
    f.ClearLog();
    DrawSceneShadowPass(f.dev.device, viewProjection);
    int casting = 0;
    for (const Case& c : cases)
        casting += c.casts ? 1 : 0;
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive"), 2 * casting) << "two passes each";
    // One character at a time: each case alone.
    for (size_t i = 1; i < characters.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        for (size_t j = 1; j < characters.size(); ++j)
            characters[j]->m_instance->bodyShadow = j == i ? box : nullptr;
        f.ClearLog();
        DrawSceneShadowPass(f.dev.device, viewProjection);
        EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive"), cases[i].casts ? 4 : 2);
    }
    Options().bShadow = 0;
    f.ClearLog();
    DrawSceneShadowPass(f.dev.device, viewProjection);
    EXPECT_TRUE(f.Log().empty());
    SetLocalPlayer(nullptr);
    for (Standing* p : characters) {
        p->m_instance->bodyShadow = nullptr;
        p->m_instance = nullptr;  // the fixture deletes the instances
        delete p;
    }
    DeleteShadowMesh(box);
}

}  // namespace
