// Render units read from sections the data tool writes: each kind of unit, the lookups, the
// morph paths with and without vertex shaders, the collision triangles and broken records.
#include <cmath>

#include "WorldSections.h"
#include "WorldTestEnv.h"
#include "core/VertexBuffer.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "world/map/MapFile.h"

namespace {

using datatool::RenderUnitDesc;
using mapformat::RenderUnitVertex;
using platform::gfx::D3DXMATRIX;
using platform::gfx::D3DXVECTOR3;

// The second vector is the same (0, 0, 1) for every vertex, which agrees with the facing of the
// flat quads built from it.
RenderUnitVertex Vertex(float x, float y, float z, float u = 0, float v = 0) {
    return RenderUnitVertex{{x, y, z}, {0, 0, 1}, u, v};
}

// A unit square in the plane z = 0, its corners in order around the edge, so the indices 0 1 2 and
// 0 2 3 split it into two triangles facing +z. The offset moves x only, which lets a test tell
// from one x value which frame it is looking at.
std::vector<RenderUnitVertex> Quad(float offset = 0) {
    return {Vertex(0 + offset, 0, 0, 0, 0), Vertex(1 + offset, 0, 0, 1, 0),
            Vertex(1 + offset, 1, 0, 1, 1), Vertex(0 + offset, 1, 0, 0, 1)};
}

// Texture id 0 is one the fixture's texture set can resolve. The other builders start from this
// unit or reuse its indices, so each loads as 4 vertices and 2 triangles.
RenderUnitDesc StaticUnit(int32_t id, int32_t texture = 0) {
    RenderUnitDesc u;
    u.id = id;
    u.textureId = texture;
    u.vertices = Quad();
    u.indices = {0, 1, 2, 0, 2, 3};
    return u;
}

// Frame f sits at tick 160 f and is shifted by 10 f in x. The length is one step past the last
// frame: three frames lie at 0, 160 and 320, and the length is 480.
RenderUnitDesc MorphUnit(int32_t id, int frames) {
    RenderUnitDesc u;
    u.id = id;
    u.morph = 1;
    u.morphLength = 160 * frames;
    for (int f = 0; f < frames; ++f) {
        RenderUnitDesc::Frame fr;
        fr.tick = 160 * f;
        fr.vertices = Quad(10.0f * f);
        // Later frames carry texture coordinates of their own that must be skipped.
        for (auto& v : fr.vertices)
            if (f > 0)
                v.u = v.v = 9.0f;
        u.frames.push_back(fr);
    }
    u.indices = {0, 1, 2, 0, 2, 3};
    return u;
}

// The three key lists differ in length (2, 1 and 3), so a reader that mixed them up would fail the
// size checks. The last keys stand at 1600, which is 10 frames of 160.
RenderUnitDesc KeyframedUnit(int32_t id) {
    RenderUnitDesc u = StaticUnit(id);
    u.animated = 1;
    u.frameCount = 10;
    u.positionKeys = {{0, 0, 0, 0, 0}, {1600, 5, 0, 0, 0}};
    u.rotationKeys = {{0, 0, 0, 0, 1}};
    u.scaleKeys = {{0, 1, 1, 1, 0}, {800, 2, 2, 2, 0}, {1600, 1, 1, 1, 0}};
    return u;
}

// The keys are quaternions turning about y by 0, 90 and 180 degrees. The last one stands at 640,
// which is the length the loaded unit is expected to report.
RenderUnitDesc LegacyUnit(int32_t id) {
    RenderUnitDesc u = StaticUnit(id);
    u.animated = 1;
    u.legacyKeys = {{0, 0, 0, 0, 1}, {320, 0, 0.7071f, 0, 0.7071f}, {640, 0, 1, 0, 0}};
    return u;
}

struct RenderUnitTest : worldtest::WorldFixture {
    std::unique_ptr<CRenderUnitMng> units;
    void DropWorld() override { units.reset(); }

    // The version is global state that the reader consults, so it must be set to the same value
    // the section is written with. It keeps that value after the call.
    bool Load(const std::vector<RenderUnitDesc>& descs, float version, int vertexShaders = 0) {
        MapFileVersion() = version;
        bytes = datatool::RenderUnitSection(descs, version);
        return LoadBytes(bytes, vertexShaders);
    }
    // Each call builds a new manager, which replaces the one from the call before, so pointers to
    // earlier units do not survive it. The manager stays in place after a failed load, so a test
    // can still inspect it.
    bool LoadBytes(const std::vector<uint8_t>& b, int vertexShaders) {
        units = std::make_unique<CRenderUnitMng>();
        units->Init(dev->device, vertexShaders);
        MapFileReader r(b.data(), b.size());
        const bool ok = units->Load(r);
        // Taken whether or not the load succeeded, because the failure tests check how far the
        // reader got.
        consumed = r.Position();
        return ok;
    }
    std::vector<uint8_t> bytes;
    size_t consumed = 0;
};

// Reads the floats of a device buffer (the null device's buffers lock for reading).
std::vector<float> Floats(rozu::cVertexBuffer* vb) {
    // A missing buffer gives an empty list, so a comparison fails instead of crashing. The floats
    // are copied out before Unlock, since the locked pointer is not valid after it.
    std::vector<float> out;
    if (!vb || !vb->Buffer())
        return out;
    void* p = nullptr;
    vb->Buffer()->Lock(0, 0, &p, 0);
    out.assign(static_cast<float*>(p), static_cast<float*>(p) + vb->Size() / 4);
    vb->Buffer()->Unlock();
    return out;
}

TEST_F(RenderUnitTest, EachKindOfUnitLoadsAndTheSectionIsConsumedExactly) {
    struct Case {
        const char* name;
        RenderUnitDesc unit;
        float version;
        int vertexShaders;
        int32_t length;
        size_t frames;
        bool shaderBuffers;
    };
    // Only legacy keys and morph frames give a length here: 640 from the last legacy key, 480 from
    // 3 * 160. The key-framed units report 1 although their keys run to 1600.
    const Case cases[] = {
        {"static", StaticUnit(1), 1.4f, 0, 1, 0, false},
        {"static with shaders", StaticUnit(1), 1.4f, 1, 1, 0, false},
        {"key-framed 1.4", KeyframedUnit(1), 1.4f, 0, 1, 0, false},
        {"key-framed at a stored 1.3", KeyframedUnit(1), 1.3f, 0, 1, 0, false},
        {"legacy 1.2", LegacyUnit(1), 1.2f, 0, 640, 0, false},
        {"morph without shaders", MorphUnit(1, 3), 1.4f, 0, 480, 3, false},
        {"morph with shaders", MorphUnit(1, 3), 1.4f, 1, 480, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A second unit after it shows that the first consumed exactly its record.
        ASSERT_TRUE(Load({c.unit, StaticUnit(2)}, c.version, c.vertexShaders));
        EXPECT_EQ(consumed, bytes.size());
        CRenderUnit* u = units->FindUnit(1);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(units->FindUnit(2)->vertexCount, 4u);
        EXPECT_EQ(u->vertexCount, 4u);
        EXPECT_EQ(u->triangleCount, 2u);
        EXPECT_EQ(u->length, c.length);
        EXPECT_EQ(u->FrameCount(), c.frames);
        EXPECT_EQ(u->IsVertexShaderMorph(), c.shaderBuffers);
        // The two layouts exclude each other: a shader morph has one position buffer per frame and
        // no m_PositionVB, while every other case has m_PositionVB and no frame buffers.
        EXPECT_EQ(u->framePositions.size(), c.shaderBuffers ? c.frames : 0u);
        EXPECT_EQ(u->m_PositionVB != nullptr, !c.shaderBuffers);
        EXPECT_EQ(u->m_TextureClass, &textures->entries[0]);
        // Version 1.3 is the boundary: from there on an animated unit has separate position,
        // rotation and scale lists, below it a single legacy list.
        if (c.unit.animated && c.version >= 1.3f) {
            EXPECT_EQ(u->positionKeys.size(), 2u);
            EXPECT_EQ(u->rotationKeys.size(), 1u);
            EXPECT_EQ(u->scaleKeys.size(), 3u);
            EXPECT_FLOAT_EQ(u->frameCount, 10.0f);
        }
        if (c.unit.animated && c.version < 1.3f) {
            EXPECT_EQ(u->legacyKeys.size(), 3u);
            EXPECT_TRUE(u->positionKeys.empty());
        }
        units.reset();
    }
}

TEST_F(RenderUnitTest, AMissingTextureIdFailsTheSection) {
    // The first unit is good and only the second names an unknown texture, yet the whole load
    // reports failure.
    EXPECT_FALSE(Load({StaticUnit(1, 0), StaticUnit(2, 7)}, 1.4f));
    EXPECT_EQ(worldtest::BoxTexts(), std::vector<std::string>{"RENDERUNIT m_TextureClass FAILED."});
}

TEST_F(RenderUnitTest, WithoutATextureSetNothingIsRead) {
    // The set has to go before the load. The position of 0 checked below means that not even the
    // unit count was read.
    textures.reset();
    EXPECT_FALSE(Load({StaticUnit(1)}, 1.4f));
    EXPECT_EQ(consumed, 0u);
}

TEST_F(RenderUnitTest, MorphTextureCoordinatesComeFromFrameZeroOnly) {
    for (int shaders : {0, 1}) {
        SCOPED_TRACE(shaders);
        ASSERT_TRUE(Load({MorphUnit(1, 3)}, 1.4f, shaders));
        CRenderUnit* u = units->FindUnit(1);
        const std::vector<float> uv = Floats(shaders ? u->morphTexCoords : u->m_TexVB);
        // These are the quad's own coordinates. A 9 among them would mean a later frame's values
        // had been taken.
        EXPECT_EQ(uv, (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
        // Positions are packed three floats to a vertex, so float 3 is vertex 1's x: 1 + 10 * 2 =
        // 21 in frame 2.
        if (shaders) {
            // Every frame has its own positions.
            EXPECT_FLOAT_EQ(Floats(u->framePositions[2])[3], 21.0f);
        }
        units.reset();
    }
}

TEST_F(RenderUnitTest, AnIndexCountNotAMultipleOfThreeDropsTheSurplus) {
    RenderUnitDesc u = StaticUnit(1);
    // Seven indices make 7 / 3 = 2 whole triangles, and the trailing 1 is dropped. The collision
    // triangles must agree with that count.
    u.indices = {0, 1, 2, 0, 2, 3, 1};
    ASSERT_TRUE(Load({u}, 1.4f));
    EXPECT_EQ(units->FindUnit(1)->triangleCount, 2u);
    std::vector<MeshTriangle> tris;
    D3DXMATRIX world;
    platform::gfx::D3DXMatrixIdentity(&world);
    units->FindUnit(1)->BuildCollisionTriangles(world, tris);
    EXPECT_EQ(tris.size(), 2u);
}

TEST_F(RenderUnitTest, DuplicateIdsFindTheEarlierUnit) {
    RenderUnitDesc second = StaticUnit(5);
    // The fifth vertex makes the second unit differ from the first, though both carry id 5. The
    // lookup is checked by address against the unit at position 0.
    second.vertices.push_back(Vertex(2, 2, 0));
    ASSERT_TRUE(Load({StaticUnit(5), second}, 1.4f));
    EXPECT_EQ(units->FindUnit(5), units->UnitAt(0));
    EXPECT_EQ(units->FindUnit(6), nullptr);
}

TEST_F(RenderUnitTest, MorphSwitchOffShowsFrameZeroOnAllFourStreams) {
    ASSERT_TRUE(Load({MorphUnit(1, 4)}, 1.4f, 1));
    CRenderUnit* u = units->FindUnit(1);
    // GetStreamSource adds a reference to the buffer it returns, so it is released at once to keep
    // the count balanced. The pointer then serves only for comparison, while the unit still holds
    // the buffer.
    auto bound = [&](unsigned stream) {
        platform::gfx::IDirect3DVertexBuffer9* b = nullptr;
        platform::gfx::UINT offset = 0, stride = 0;
        dev->device->GetStreamSource(stream, &b, &offset, &stride);
        if (b)
            b->Release();
        return b;
    };
    // Frames 0 to 3 go to streams 0 to 3 in argument order, and the shared texture coordinates go
    // to stream 5.
    u->Draw(0, 1, 2, 3, 0.5f);
    for (unsigned s = 0; s < 4; ++s)
        EXPECT_EQ(bound(s), u->framePositions[s]->Buffer()) << s;
    EXPECT_EQ(bound(5), u->morphTexCoords->Buffer());
    units->OnMessage(kMsgMorphSwitch, 0, 0);
    EXPECT_EQ(MorphSwitch(), 0);
    u->Draw(0, 1, 2, 3, 0.5f);
    for (unsigned s = 0; s < 4; ++s)
        EXPECT_EQ(bound(s), u->framePositions[0]->Buffer()) << s;
    // The message carries no value and flips the switch, so sending it again turns morphing back
    // on.
    units->OnMessage(kMsgMorphSwitch, 0, 0);
    EXPECT_EQ(MorphSwitch(), 1);
}

TEST_F(RenderUnitTest, ARestoredDeviceGetsNewDeclarationsAndALostOneNeedsNothing) {
    ASSERT_TRUE(Load({StaticUnit(1), MorphUnit(2, 2)}, 1.4f, 1));
    EXPECT_EQ(units->OnMessage(kMsgDeviceLost, 0, 0), 1);
    // Clearing the log here makes the declaration counts below cover only what follows the
    // restore.
    platform::gfx::ClearDeviceLog(dev->device);
    // The restored device travels in the message's first parameter, as an integer.
    EXPECT_EQ(units->OnMessage(kMsgDeviceRestored, reinterpret_cast<intptr_t>(dev->device), 0), 1);
    EXPECT_TRUE(worldtest::BoxTexts().empty());
    // Both units draw with their new declarations.
    units->FindUnit(1)->Draw(0, 0, 0, 0, 0);
    units->FindUnit(2)->Draw(0, 1, 1, 1, 0.5f);
    EXPECT_EQ(dev->CountLog("SetVertexDeclaration null"), 0);
    EXPECT_EQ(dev->CountLog("SetVertexDeclaration"), 2);
    // A message the manager does not know is answered with 1 as well.
    EXPECT_EQ(units->OnMessage(4242, 0, 0), 1);
}

TEST_F(RenderUnitTest, InterpolateFramesAtBothEndsAndJustPast) {
    ASSERT_TRUE(Load({MorphUnit(1, 4)}, 1.4f, 0));
    CRenderUnit* u = units->FindUnit(1);
    struct Case {
        float fraction;
        bool ok;
        float x0;  // vertex 0's x: frame f is offset by 10 f
    };
    // The fraction runs between the second and third frames given, here 1 and 2: 0 yields x = 10
    // and 1 yields x = 20. Just outside that range the call returns false and pos[0].x keeps the
    // -1 set beforehand.
    const Case cases[] = {{0.0f, true, 10.0f}, {1.0f, true, 20.0f}, {1.0001f, false, -1.0f},
                          {-0.0001f, false, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        D3DXVECTOR3 pos[4], nor[4];
        pos[0].x = -1.0f;
        EXPECT_EQ(u->InterpolateFrames(0, 1, 2, 3, c.fraction, pos, nor, 4), c.ok);
        EXPECT_FLOAT_EQ(pos[0].x, c.x0);
    }
    D3DXVECTOR3 pos[4], nor[4];
    // Vertex 1 has x = 11 in frame 1 and 21 in frame 2, so halfway it is 16. The outer frames 0
    // and 3 shape the curve but must exist too, as the last check shows with frame 4.
    ASSERT_TRUE(u->InterpolateFrames(0, 1, 2, 3, 0.5f, pos, nor, 4));
    EXPECT_NEAR(pos[1].x, 16.0f, 1e-4f);  // evenly spaced frames: the spline is linear
    EXPECT_FALSE(u->InterpolateFrames(0, 1, 2, 4, 0.5f, pos, nor, 4));  // no frame 4
}

TEST_F(RenderUnitTest, CollisionTrianglesAreInWorldSpaceWithTheirPlane) {
    ASSERT_TRUE(Load({StaticUnit(1)}, 1.4f));
    D3DXMATRIX world;
    platform::gfx::D3DXMatrixTranslation(&world, 10, 0, 5);
    std::vector<MeshTriangle> tris;
    units->FindUnit(1)->BuildCollisionTriangles(world, tris);
    ASSERT_EQ(tris.size(), 2u);
    // Corner 1 of the quad is (1, 0, 0), and the translation by (10, 0, 5) takes it to (11, 0, 5).
    EXPECT_FLOAT_EQ(tris[0].corner[1].x, 11.0f);
    EXPECT_FLOAT_EQ(tris[0].corner[1].z, 5.0f);
    EXPECT_FLOAT_EQ(tris[0].normal.z, 1.0f);
    // The plane is normal * point + d = 0. With the normal (0, 0, 1) and every corner at z = 5, d
    // is -5.
    EXPECT_FLOAT_EQ(tris[0].d, -5.0f);
}

TEST_F(RenderUnitTest, CountsAboveTheBufferLimitAreRefusedWithTheirBuffersMessage) {
    struct Case {
        const char* name;
        RenderUnitDesc unit;
        int vertexShaders;
        const char* message;  // "" none
    };
    // The count fields change only the number written in the record, while the vertices and
    // indices stay the few the builder made.
    RenderUnitDesc manyVertices = StaticUnit(1);
    manyVertices.vertexCountField = 65536;
    RenderUnitDesc manyMorphVertices = MorphUnit(1, 2);
    manyMorphVertices.vertexCountField = 70000;
    RenderUnitDesc manyIndices = StaticUnit(1);
    manyIndices.indexCountField = 65536;
    RenderUnitDesc negativeIndices = StaticUnit(1);
    negativeIndices.indexCountField = -3;
    RenderUnitDesc indexPastVertices = StaticUnit(1);
    // The quad has vertices 0 to 3, so 4 is the first index out of range.
    indexPastVertices.indices[4] = 4;
    const Case cases[] = {
        {"vertices", manyVertices, 0, "RENDERUNIT m_PositionVB FAILED."},
        {"morph vertices", manyMorphVertices, 0, "RENDERUNIT m_PositionVB FAILED."},
        {"shader morph vertices", manyMorphVertices, 1, ""},
        {"indices", manyIndices, 0, "RENDERUNIT m_IndexBuffer FAILED."},
        {"negative indices", negativeIndices, 0, "RENDERUNIT m_IndexBuffer FAILED."},
        {"index past the vertices", indexPastVertices, 0, "RENDERUNIT m_IndexBuffer FAILED."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case compares the complete list of messages, so those of the case before must be
        // gone. An empty message in the table stands for a load that fails without showing a box.
        platform::base::ClearRecordedMessageBoxes();
        EXPECT_FALSE(Load({c.unit}, 1.4f, c.vertexShaders));
        EXPECT_EQ(worldtest::BoxTexts(),
                  *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        units.reset();
    }
}

TEST_F(RenderUnitTest, ASectionCutAnywhereOrWithCountsPastTheFileFails) {
    RenderUnitDesc morphCounts = MorphUnit(1, 2);
    // The record holds two frames but claims a million, so this section has to fail even when it
    // is complete.
    morphCounts.frameCountField = 1000000;
    const std::vector<std::vector<RenderUnitDesc>> sections = {
        {StaticUnit(1), KeyframedUnit(2), MorphUnit(3, 3)},
        {LegacyUnit(1)},
        {morphCounts},
    };
    for (float version : {1.2f, 1.4f})
        for (int shaders : {0, 1})
            for (size_t s = 0; s < sections.size(); ++s) {
                SCOPED_TRACE(testing::Message() << version << " " << shaders << " " << s);
                const auto full = datatool::RenderUnitSection(sections[s], version);
                // LoadBytes leaves the version alone, unlike Load, so it is set here to match the
                // bytes.
                MapFileVersion() = version;
                const bool wholeLoads = s != 2;
                EXPECT_EQ(LoadBytes(full, shaders), wholeLoads);
                // Every shorter length is tried, from no bytes at all to one byte missing. The
                // reader's position must never pass the cut.
                for (size_t cut = 0; cut < full.size(); ++cut) {
                    std::vector<uint8_t> part(full.begin(), full.begin() + cut);
                    EXPECT_FALSE(LoadBytes(part, shaders)) << cut;
                    EXPECT_LE(consumed, cut);
                }
                units.reset();
            }
    // A unit count the file cannot hold allocates nothing.
    std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0x7F};
    // Read as a little-endian 32-bit number the four bytes are 2147483647, the largest signed
    // count, with no unit data behind it.
    EXPECT_FALSE(LoadBytes(huge, 0));
    EXPECT_EQ(units->UnitCount(), 0);
}

}  // namespace
