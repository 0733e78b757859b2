// Items lying on the ground: their labels, the mesh from the drop table (or none, and the item
// is gone at once), the pulse only their owner sees, and the pick-up request that goes out once
// (the rank item only for guild rank 6).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/Cursor.h"
#include "fakes/RecordingObject.h"
#include "framework/FrameClock.h"
#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "model/AddOn.h"
#include "model/DrawTestData.h"
#include "net/CharParserLinks.h"
#include "npc/ItemObject.h"
#include "npc/NpcInstall.h"
#include "npc/NpcLinks.h"

namespace {

namespace gfx = platform::gfx;
using drawtest::DrawFixture;

constexpr uint64_t kPlum = 1000000005;
// Set-up gives this number neither an item row nor a drop row. The mesh test uses that for its
// first failure and then adds a drop row to reach the second.
constexpr uint64_t kNoMesh = 1000000006;

// Capture and Rank are installed as plain function addresses, so what they record or answer has to
// live at file scope. SetUp resets it, or one test's packets and lines would count in the next.
std::vector<std::vector<uint8_t>> g_sent;
bool Capture(const uint8_t* bytes, int size) {
    g_sent.emplace_back(bytes, bytes + size);
    return true;
}
int g_rank = 0;
int Rank() {
    return g_rank;
}
std::vector<int> g_lines;

// The geometry is a single triangle. The bounds are set by hand to a box from -1 to 1 on each axis
// and do not follow from the three vertices.
AddOnFile Cube() {
    AddOnFile f;
    f.extended = true;
    f.header.boundsMin[0] = f.header.boundsMin[1] = f.header.boundsMin[2] = -1;
    f.header.boundsMax[0] = f.header.boundsMax[1] = f.header.boundsMax[2] = 1;
    const float n[3] = {0, 1, 0};
    const float p[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    for (const auto& v : p)
        PutAddOnPlainVertex(f.vertices, v, n, 0, 0);
    f.vertexCount = 3;
    f.indices = {0, 1, 2};
    return f;
}

struct GroundItemObjects : ::testing::Test {
    // As a member it is built before SetUp and destroyed after TearDown, so the device and the
    // folder outlive the items that TearDown deletes.
    DrawFixture f{kRenderModeCpu};
    D3DAddOn* addOns = nullptr;

    void SetUp() override {
        ResetGameData();
        // Item and Drop write into existing rows through at(), so the tables need their size
        // before the first row is filled.
        GameData().SizeTables();
        Item(0, kPlum, "Plum");
        Item(1, grounditem::kMoney, "Money");
        Item(2, grounditem::kRankItem, "Banner");
        Drop(0, kPlum, "plum.bin");
        Drop(1, grounditem::kMoney, "coins.bin");
        // The rank item borrows the plum's file: it only needs a mesh that loads, since its test
        // is about the pick-up.
        Drop(2, grounditem::kRankItem, "plum.bin");
        f.folder.Write("datas/mesh/plum.bin", WriteAddOnFile(Cube()));
        f.folder.Write("datas/mesh/coins.bin", WriteAddOnFile(Cube()));
        std::strcpy(MainTextTable().GetText(grounditem::kMoneyText), " coins");
        std::strcpy(MainTextTable().GetText(grounditem::kUnknownItemText), "?item");
        addOns = new D3DAddOn(f.dev.device, kRenderModeCpu, false);
        SetAddOnManager(addOns);
        g_sent.clear();
        g_lines.clear();
        g_rank = 0;
        GroundItems().send = &Capture;
        GroundItems().ownGuildRank = &Rank;
        NpcInterface().addSysMessage = [](int text, int) { g_lines.push_back(text); };
        // An item is the player's own when its owner is 7. Make's default owner is 9, so a test
        // has to pass 7 to get the pulse.
        SetOwnObjectId(7);
    }
    void TearDown() override {
        // The items a test made stand in the object table until it ends.
        for (int slot = 0; slot < kObjectListSize; ++slot)
            if (OBJECT* o = ObjectAt(slot); o && o->classId == ObjectClassId::kGroundItem)
                delete o;
        // The loop above finds the items through the object table, so the table may be reset only
        // after they are deleted.
        ResetObjectListForTests();
        GroundItems() = GroundItemLinks{};
        NpcInterface().addSysMessage = nullptr;
        SetOwnObjectId(0);
        MainTextTable().Clear();
        ResetGameData();
    }
    // Fills one row: the 64-bit number at byte 0 and the name in the 64-byte field from byte 8.
    // Drop uses the same layout with a 260-byte field for the mesh file.
    static void Item(size_t at, uint64_t id, const char* name) {
        ItemRecord& r = GameData().items.at(at);
        r.SetU64(0, id);
        r.SetText(8, 64, name);
    }
    static void Drop(size_t at, uint64_t id, const char* mesh) {
        DropRecord& r = GameData().drops.at(at);
        r.SetU64(0, id);
        r.SetText(8, 260, mesh);
    }
    ItemObject* Make(uint64_t number, int32_t count, uint16_t owner = 9, uint64_t id = 0x0000000500000004ull) {
        auto* item = new ItemObject;
        GroundItemRecord r;
        r.id = id;
        r.owner = owner;
        r.itemNumber = number;
        r.count = count;
        // The fourth row is the translation, so the item lies at x 30, y 2, z -40, which the
        // position query is checked against.
        const gfx::D3DXMATRIX at(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 30, 2, -40, 1);
        // A failed Setup has already deleted the item, so the pointer must not be used or deleted
        // again. An item that succeeds stays in the object table until TearDown.
        return item->Setup(at, 0, r) ? item : nullptr;
    }
};

TEST_F(GroundItemObjects, LabelsNameMoneyStacksAndSingles) {
    struct Case {
        uint64_t number;
        int32_t count;
        const char* label;
    };
    // Money puts its amount before the coin text, other items show a count in brackets only for a
    // stack, and both group thousands with commas. Number 77 has no row and gets the unknown text,
    // while 0 gets a label of its own.
    const Case cases[] = {
        {grounditem::kMoney, 1500, "1,500 coins"},
        {grounditem::kMoney, 1234567, "1,234,567 coins"},
        {kPlum, 3, "Plum(3)"},
        {kPlum, 1, "Plum"},
        {kPlum, 12000, "Plum(12,000)"},
        {77, 1, "?item"},
        {0, 1, "색인0"},
    };
    for (const Case& c : cases) {
        char label[64];
        ItemObject::MakeLabel(c.number, c.count, label);
        EXPECT_STREQ(label, c.label) << c.number << " x" << c.count;
    }
}

TEST_F(GroundItemObjects, AnItemTakesItsMeshFromTheDropTableOrIsGoneAtOnce) {
    ItemObject* plum = Make(kPlum, 1);
    ASSERT_NE(plum, nullptr);
    EXPECT_EQ(plum->classId, ObjectClassId::kGroundItem);
    EXPECT_EQ(plum->layer, 2);
    ASSERT_NE(plum->mesh, nullptr);
    EXPECT_EQ(ObjectAt(plum->slotIndex), plum);
    float p[3] = {};
    EXPECT_EQ(plum->OnMessage(1002, reinterpret_cast<intptr_t>(p), 0), 1);
    EXPECT_FLOAT_EQ(p[0], 30);
    EXPECT_FLOAT_EQ(p[2], -40);
    // Without a buffer the same message returns the address of the item's own matrix instead of
    // copying the position out.
    EXPECT_EQ(plum->OnMessage(1002, 0, 0), reinterpret_cast<intptr_t>(&plum->placement));

    const int before = LiveObjectCount();
    EXPECT_EQ(Make(kNoMesh, 1), nullptr) << "not in the drop table";
    EXPECT_EQ(LiveObjectCount(), before) << "deleted at once";
    EXPECT_TRUE(f.folder.LogHas("INVALID_ITEM_MESH - 1000000006"));
    // With a row present the lookup succeeds and set-up fails one step later, at the file, which
    // logs a different line.
    Drop(3, kNoMesh, "missing.bin");
    EXPECT_EQ(Make(kNoMesh, 1), nullptr) << "the file is not there";
    EXPECT_TRUE(f.folder.LogHas("ITEM_MESH_LOAD_FAILE - missing.bin"));
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST_F(GroundItemObjects, ItSpinsForEveryoneAndPulsesOnlyForItsOwner) {
    ItemObject* mine = Make(kPlum, 1, 7);
    ItemObject* other = Make(kPlum, 1, 8);
    ASSERT_TRUE(mine && other);
    GetFrameClock().deltaSeconds = 0.25f;
    for (int i = 0; i < 4; ++i) {
        mine->OnMessage(8, 0, 0);
        other->OnMessage(8, 0, 0);
        EXPECT_FLOAT_EQ(other->DrawScale(), 1.0f);
        // The sine runs from -1 to 1, so the owner sees the item swing between its normal size and
        // twice that.
        EXPECT_FLOAT_EQ(mine->DrawScale(), std::sin(mine->pulse) * 0.5f + 1.5f);
    }
    EXPECT_FLOAT_EQ(mine->spin, 1.0f);
    EXPECT_NE(mine->DrawScale(), 1.0f);
    // Four passes of 0.25 s brought the spin to 1. Six more seconds make 7, past a whole turn of
    // about 6.283, and the spin restarts at 0 rather than keeping the remainder of 0.717.
    GetFrameClock().deltaSeconds = 6.0f;
    mine->OnMessage(8, 0, 0);
    EXPECT_FLOAT_EQ(mine->spin, 0.0f) << "back to 0 past a whole turn";
    GetFrameClock().deltaSeconds = 0;
}

// A press rebuilds the hover at the mouse before the world takes it: the drops offer themselves
// there as the NPCs do, so the press is the drop's (the cursor's hovered slot and the drop's
// hover mark) and not a walk to the ground under it.
TEST_F(GroundItemObjects, APressRebuildsTheHoverWithTheDropsOnTheGround) {
    fakes::RecordingObject terrain("terrain", ObjectClassId::kTerrain);
    terrain.onMessage = [](fakes::RecordingObject&, int kind, intptr_t, intptr_t) {
        return kind == kCursorMsgTerrainPick ? 7 : 1;
    };
    CursorLinks links;
    links.currentTerrain = [&terrain]() -> OBJECT* { return &terrain; };
    SetCursorLinks(links);
    {
        Cursor cursor;
        ItemObject* plum = Make(kPlum, 1);
        ASSERT_NE(plum, nullptr);
        // Hover and nearest distance start empty, so the slot found below can only come from the
        // offer itself.
        SetHoveredObjectIndex(kNoSlot);
        NearestPickDistance() = kNoPickDistance;
        OfferNpcsAndDropsToCursor();
        EXPECT_EQ(HoveredObjectIndex(), plum->slotIndex);
        EXPECT_EQ(plum->hovered, 1);
        // The 4 is the low half of Make's default id, 0x0000000500000004.
        EXPECT_TRUE(f.folder.LogHas("ground item under the mouse : 4"));
        SetHoveredObjectIndex(kNoSlot);
    }
    // The link holds a reference to the local terrain, so it has to be cleared before the terrain
    // goes out of scope.
    SetCursorLinks({});
}

TEST_F(GroundItemObjects, PickUpSendsItsIdOnceAndTheRankItemOnlyForRankSix) {
    ItemObject* plum = Make(kPlum, 1, 9, 0x1122334455667788ull);
    ASSERT_NE(plum, nullptr);
    plum->OnMessage(1025, 0, 0);
    plum->OnMessage(1025, 0, 0);
    ASSERT_EQ(g_sent.size(), 1u) << "a second pick-up sends nothing";
    // Six header bytes, then the id with its lowest byte first. All eight id bytes differ, so a
    // swapped half or byte order would show.
    const std::vector<uint8_t> want = {7, 0, 11, 0, 8, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(g_sent[0], want);
    // The server's failed pick-up (13) lets the request go again.
    plum->requestSent = 0;
    plum->OnMessage(1025, 0, 0);
    EXPECT_EQ(g_sent.size(), 2u);

    ItemObject* banner = Make(grounditem::kRankItem, 1);
    ASSERT_NE(banner, nullptr);
    g_rank = 3;
    banner->OnMessage(1025, 0, 0);
    EXPECT_EQ(g_sent.size(), 2u) << "refused";
    EXPECT_EQ(g_lines, std::vector<int>{grounditem::kRankItemRefusedText});
    banner->OnMessage(1025, 0, 0);
    EXPECT_EQ(g_lines.size(), 1u) << "marked as sent after the refusal too";
    // The first banner is marked as sent and would stay silent at any rank, so the accepted case
    // needs a fresh one.
    ItemObject* second = Make(grounditem::kRankItem, 1);
    g_rank = grounditem::kRankItemRank;
    second->OnMessage(1025, 0, 0);
    EXPECT_EQ(g_sent.size(), 3u);
}

TEST_F(GroundItemObjects, TheParserDropRecordBecomesTheItemsFields) {
    // The first two keys become the low and high half of one 64-bit id: 0x7000 and 0x12 give
    // 0x0000001200007000. GroundItemKeysOf splits it again at the end.
    GroundItemData d{0x7000, 0x12, 7, static_cast<int32_t>(grounditem::kMoney), 0, 1500};
    const GroundItemRecord r = GroundItemRecordFrom(d);
    EXPECT_EQ(r.id, 0x0000001200007000ull);
    EXPECT_EQ(r.itemNumber, grounditem::kMoney);
    EXPECT_EQ(r.count, 1500);
    EXPECT_EQ(r.owner, 7);
    ItemObject* item = Make(r.itemNumber, r.count, r.owner, r.id);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->name, "1,500 coins");
    int32_t k1 = 0, k2 = 0;
    GroundItemKeysOf(*item, k1, k2);
    EXPECT_EQ(k1, 0x7000);
    EXPECT_EQ(k2, 0x12);
}

}  // namespace
