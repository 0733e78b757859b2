// Map objects of the old record form: parts and their textures, instances, the floor ray test
// and the back-to-front order of a part's triangles.
#include <cstring>

#include "DemoScene.h"
#include "WorldTestEnv.h"
#include "world/map/MapFile.h"
#include "world/object/CMapObject.h"
#include "world/texture/CTexture.h"

namespace {

namespace gfx = platform::gfx;
using datatool::BoxObject;
using datatool::MapObjectDesc;
using gfx::D3DXVECTOR3;

// The pre-game scene's texture set as the parts see it: names found without regard to case.
class FakeSceneTextures : public OBJECT, public MapObjectTextureSource {
public:
    FakeSceneTextures() : OBJECT(false) {
        classId = ObjectClassId::kInterTextureManager;
        std::strcpy(wood.name, "Wood.bmp");
    }
    CTexture* FindTextureByName(const char* name) override {
        return strcasecmp(name, wood.name) == 0 ? &wood : nullptr;
    }
    CTexture wood;
};

struct MapObjectTest : worldtest::WorldFixture {
    std::unique_ptr<CMapObject> Read(const MapObjectDesc& d, size_t* left = nullptr) {
        bytes = datatool::MapObjectRecord(d);
        MapFileReader file(bytes.data(), bytes.size());
        auto o = std::make_unique<CMapObject>(dev->device, 0);
        EXPECT_EQ(o->Read(file), 1);
        if (left)
            *left = file.Remaining();
        return o;
    }
    void SetUp() override {
        WorldFixture::SetUp();
        sceneTextures = std::make_unique<FakeSceneTextures>();
    }
    void DropWorld() override { sceneTextures.reset(); }
    std::vector<uint8_t> bytes;
    std::unique_ptr<FakeSceneTextures> sceneTextures;
};

InstanceTriangle Triangle(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3 c, D3DXVECTOR3 normal) {
    InstanceTriangle t{};
    const D3DXVECTOR3 p[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        t.corner[i][0] = p[i].x;
        t.corner[i][1] = p[i].y;
        t.corner[i][2] = p[i].z;
    }
    t.normal[0] = normal.x;
    t.normal[1] = normal.y;
    t.normal[2] = normal.z;
    return t;
}

}  // namespace

TEST_F(MapObjectTest, PartsKeepTheFirstOfOneNameAndMissingTexturesKeepTheirName) {
    MapObjectDesc d = BoxObject("crate", "wood.bmp", {0, 0, 0}, {1, 1, 1}, {{0, 0, 0}, {3, 0, 0}});
    d.parts = {{"wood.bmp", 0, 12, 0, 6, 0, 0, {}},
               {"WOOD.BMP", 12, 12, 6, 6, 0, 0, {}},
               {"stone.bmp", 0, 24, 0, 12, 0, 0, {}}};
    size_t left = 1;
    auto o = Read(d, &left);
    EXPECT_EQ(left, 0u);  // an instance without flags is only name, matrix and box
    ASSERT_EQ(o->PartCount(), 2);
    EXPECT_EQ(o->GetPart(0)->name, "stone.bmp");  // name order
    EXPECT_EQ(o->GetPart(0)->texture, nullptr);    // not found: drawn untextured
    EXPECT_EQ(o->GetPart(1)->name, "Wood.bmp");    // the texture's own name
    EXPECT_EQ(o->GetPart(1)->texture, &sceneTextures->wood);
    EXPECT_EQ(o->GetPart(1)->triangleCount, 6);  // the first of the two
    EXPECT_EQ(o->triangleCount, 12);
    ASSERT_EQ(o->SubObjectCount(), 2);
    const CSubObject* s = o->GetSubObject(0);
    EXPECT_TRUE(s->floorTriangles.empty());
    EXPECT_EQ(s->clothFlag, nullptr);

    MapObjectDesc none = d;
    none.parts.clear();
    none.indices.resize(300, 0);
    auto empty = Read(none);
    EXPECT_EQ(empty->PartCount(), 0);
    EXPECT_EQ(empty->triangleCount, 100);
    EXPECT_NE(empty->vertexBuffer, nullptr);
    EXPECT_EQ(empty->SubObjectCount(), 2);
    empty->Draw();  // nothing to draw, nothing breaks
}

TEST_F(MapObjectTest, FloorRayTakesTheFirstAcceptedTriangle) {
    CSubObject s(nullptr);
    s.boxMin = D3DXVECTOR3(-10, -10, -10);
    s.boxMax = D3DXVECTOR3(10, 10, 10);
    const InstanceTriangle wall = Triangle({-5, -5, 0}, {5, -5, 0}, {0, 5, 0}, {0, 0, 1});
    const InstanceTriangle high = Triangle({-5, 4, -5}, {5, 4, -5}, {0, 4, 5}, {0, 1, 0});
    const InstanceTriangle low = Triangle({-5, -4, -5}, {5, -4, -5}, {0, -4, 5}, {0, 1, 0});
    struct Case {
        const char* what;
        std::vector<InstanceTriangle> floor;
        D3DXVECTOR3 origin, direction;
        int hit;
        float y;
    } cases[] = {
        // Down along the wall's plane would meet it edge-on; cast sideways through it instead.
        {"only a vertical wall", {wall}, {0, 0, -8}, {0, 0, 1}, 0, 0},
        {"box missed", {low}, {50, 20, 0}, {0, -1, 0}, 0, 0},
        {"first in the list, not nearest", {low, high}, {0, 9, 0}, {0, -1, 0}, 1, -4},
        {"wall skipped, floor taken", {wall, high}, {0, 9, 0.5f}, {0, -1, 0}, 1, 4},
    };
    for (const Case& c : cases) {
        s.floorTriangles = c.floor;
        D3DXVECTOR3 at(99, 99, 99);
        EXPECT_EQ(s.IntersectFloor(c.origin, c.direction, &at), c.hit) << c.what;
        EXPECT_NEAR(at.y, c.hit ? c.y : 99.0f, 1e-4f) << c.what;
    }
}

TEST_F(MapObjectTest, SortTrianglesOrdersBackToFrontOnlyWithoutMipmaps) {
    // Three triangles in the planes z = 1, z = 5 and z = 3 (0x + 0y + 1z - z0 = 0).
    std::vector<uint16_t> indices = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<float> planes(3 * 13, 0.0f);
    const float zs[3] = {1, 5, 3};
    for (int t = 0; t < 3; ++t) {
        planes[size_t(t) * 13 + 11] = 1;
        planes[size_t(t) * 13 + 12] = -zs[t];
    }
    CRenderUnit_Old part(nullptr);
    part.indexCopy = &indices;
    part.startTriangle = 0;
    part.triangleCount = 3;
    const D3DXVECTOR3 eye(0, 0, -10), forward(0, 0, 1);
    part.SortTriangles(planes.data(), 3, eye, forward);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));  // mipmapped: kept
    part.noMipmap = 1;
    part.SortTriangles(planes.data(), 3, eye, forward);
    // Keys (plane at the eye) / (plane normal along the view) are -11, -15 and -13: largest
    // first.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 6, 7, 8, 3, 4, 5}));
    // Planes missing for the part's triangles: nothing is read past them.
    part.startTriangle = 2;
    part.SortTriangles(planes.data(), 1, eye, forward);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 6, 7, 8, 3, 4, 5}));
}
