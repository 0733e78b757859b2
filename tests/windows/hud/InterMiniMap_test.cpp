/*
 * Checks the reader of map point documents and the minimap window that uses it. The window loads
 * the points of every map when it is built; SetMap then chooses the record, picture, title and
 * points of one map, and DrawMap places the picture around the own character. Hover names and
 * screen positions depend on the origin that DrawMap leaves behind, so a map must be set and drawn
 * before they are tested. The current map number, the zoom and the last open panel are globals,
 * which the fixture resets before each test.
 */
#include "windows/hud/InterMiniMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "DemoHud.h"
#include "HudFixture.h"
#include "fakes/RecordingObject.h"
#include "framework/FrameClock.h"
#include "framework/GameDataTables.h"
#include "platform/base/Clock.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/ToolTipRender.h"
#include "windows/hud/MiniMapPoints.h"
#include "windows/manager/WindowPositions.h"
#include "world/map/MapNumbers.h"

namespace {

using hudtest::HudShell;

// Gives the parser its names by NPC id. The name for 10002 is 75 bytes long, enough to force a cut
// at 63, and an unknown id gives an empty name.
std::string_view Names(uint32_t id) {
    if (id == 10001)
        return "Merchant";
    if (id == 10002)
        return std::string_view("Smith-with-a-name-that-runs-on-and-on-past-sixty-three-bytes-of-room-"
                                "for-it");
    return {};
}

// The parser goes by the order of the child values and accepts both P and Q as elements. Fewer
// than four values drop the point, a fifth is ignored, and a value that is present but empty
// counts as 0. So four elements give three points here.
TEST(MiniMapPoints, ReadsPointsInFileOrderAndMendsShortOrEmptyOnes) {
    const char* doc =
        "<?xml version=\"1.0\"?><List>"
        "<P><a>10001</a><b>101</b><c>300</c><d>320</d></P>"
        "<P><a>10001</a><b>101</b><c>5</c></P>"               // three values: skipped
        "<Q><a>99</a><b>102</b><c></c><d>-7</d><e>1</e></Q>"  // empty x reads 0; unknown NPC
        "<P><a>10002</a><b>101</b><c>1</c><d/></P>"
        "</List>";
    std::vector<MiniMapPoint> points;
    ASSERT_TRUE(ParseMiniMapPoints(doc, Names, points));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_STREQ(points[0].name, "Merchant");
    EXPECT_EQ(points[0].map, 101);
    EXPECT_EQ(points[0].x, 300);
    // The z of the document is stored negated: 320 becomes -320 and -7 becomes 7.
    EXPECT_EQ(points[0].negZ, -320);
    EXPECT_STREQ(points[1].name, "");
    EXPECT_EQ(points[1].map, 102);
    EXPECT_EQ(points[1].x, 0);
    EXPECT_EQ(points[1].negZ, 7);
    EXPECT_EQ(std::strlen(points[2].name), 63u);
    EXPECT_EQ(points[2].negZ, 0);
}

TEST(MiniMapPoints, BadDocumentsGiveNoPoints) {
    std::vector<MiniMapPoint> points;
    for (const char* bad : {"<List><P><a>1</a></List>", "", "just text", "<?xml version=\"1.0\"?>"}) {
        SCOPED_TRACE(bad);
        // Leaves two entries in the vector, so the check below proves that a failed parse clears
        // old points as well as adding none.
        points.resize(2);
        EXPECT_FALSE(ParseMiniMapPoints(bad, Names, points));
        EXPECT_TRUE(points.empty());
    }
    EXPECT_FALSE(LoadMiniMapPoints("no\\such\\map.xl", Names, points));
}

// The writer and the reader must agree on the format. The writer takes z as it is and the reader
// flips its sign, hence the minus in the last check.
TEST(MiniMapPoints, TheDemoWriterDocumentReadsBack) {
    std::vector<MiniMapPoint> points;
    ASSERT_TRUE(ParseMiniMapPoints(datatool::MapPointDocument(datatool::DemoMapPoints()), Names,
                                   points));
    ASSERT_EQ(points.size(), datatool::DemoMapPoints().size());
    EXPECT_EQ(points[1].x, datatool::DemoMapPoints()[1].x);
    EXPECT_EQ(points[1].negZ, -datatool::DemoMapPoints()[1].z);
}

// A map record in the table: number, name, bounds (min x, z as stored; max x, z), item.
void PutRecord(int index, int map, const char* name, float minX, float minZ, float maxX,
               float maxZ, uint64_t item = 0, uint8_t openExpanded = 0) {
    // The index is the slot in the table, not the map number, and writing a slot again replaces
    // its record. The tables must have been sized first.
    Table104Record& r = GameData().table104[static_cast<size_t>(index)];
    r.SetU32(0, static_cast<uint32_t>(map));
    r.SetText(4, 64, name);
    // The record stores floats as raw bits, so the value goes through bit_cast; a plain conversion
    // to an integer would store a different bit pattern.
    r.SetU32(68, std::bit_cast<uint32_t>(minX));
    r.SetU32(76, std::bit_cast<uint32_t>(minZ));
    r.SetU32(80, std::bit_cast<uint32_t>(maxX));
    r.SetU32(88, std::bit_cast<uint32_t>(maxZ));
    r.SetU64(96, item);
    r.SetU8(92, openExpanded);
}

// The world links capture this, so the destructor drops them before the fixture's members go away.
// The tool tip renderer is unset too, because a test registers one that lives on its own stack.
class MiniMap : public ::testing::Test {
protected:
    struct Fresh {
        Fresh() {
            fakes::ResetFrameworkState();
            ResetGameData();
            ResetMapNumbersForTests();
            // SetMap does nothing for the number stored here, so -1 makes the next call load its
            // map.
            MiniMapMapNumber = -1;
            SavedZoom = 1.0f;
            MiniMapLastWide = 0;
        }
    } fresh;
    MiniMap() {
        shell.screenW = 1024;
        shell.screenH = 768;
        GameData().SizeTables();
        PutRecord(0, 101, "Village", 0, -640, 640, 0);
        PutRecord(1, 23002, "Cave ", 0, -640, 640, 0);
        PutRecord(2, 4001, "Arena", 0, -640, 640, 0, 0, 1);
        PutRecord(3, 202, "Guarded", 0, -640, 640, 0, 1000000777);
        Table7860Record& npc = GameData().table7860[0];
        npc.SetU32(0, 10001);
        npc.SetText(4, 64, "Merchant");
        folder.Write("datas/ZURData/map.xl",
                     datatool::MapPointDocument({{10001, 101, 300, 320}, {10001, 101, 600, 20},
                                                 {10001, 202, 1, 1}}));
        // A world of 640 x 640 under a picture of 256 x 256 gives 2.5 world units for one picture
        // pixel, the ratio behind the numbers in the tests below.
        MiniMapWorld().terrainMapSize = [this](int* w, int* d) {
            if (!terrain)
                return false;
            *w = *d = 640;
            return true;
        };
        MiniMapWorld().bagHoldsItem = [this](uint64_t id) { return id == heldItem; };
        // The window passes an array of eight ids, so party must not hold more than eight.
        MiniMapWorld().partyMemberIds = [this](int32_t ids[8]) {
            for (size_t i = 0; i < party.size(); ++i)
                ids[i] = party[i];
            return static_cast<int>(party.size());
        };
    }
    ~MiniMap() override {
        SetToolTipRenderer(nullptr);
        MiniMapWorld() = MiniMapWorldLinks{};
    }
    std::unique_ptr<InterMiniMap> Make(int expanded = 1) {
        return std::make_unique<InterMiniMap>(0, 0, expanded, nullptr);
    }
    // The screen point of a world point through the map's current origin.
    void Screen(const InterMiniMap& m, float x, float z, int* sx, int* sy) {
        // The results come back through pointers because ASSERT_TRUE needs a function returning
        // void. World z is passed negated, as the records store it: (320, 320) gives picture point
        // (128, 128), and the origin is then added. Draw the map first, or the origin is not yet
        // set.
        int px = 0, py = 0;
        ASSERT_TRUE(m.WorldToPicture(x, -z, &px, &py));
        *sx = px + m.originX;
        *sy = py + m.originY;
    }
    int Loaded(const std::string& key) const {
        return static_cast<int>(std::count(shell.loads.begin(), shell.loads.end(), key));
    }
    hudtest::InstallFolder folder;
    platform::base::ManualClock clock{10000};
    platform::base::ScopedClock scoped{clock};
    HudShell shell;
    bool terrain = true;
    uint64_t heldItem = 0;
    std::vector<int32_t> party;
};

TEST_F(MiniMap, BuildsItsPanelsAtTheRightEdgeWithTheExpandedPanelShown) {
    auto m = Make();
    EXPECT_EQ(m->classId, 43);
    EXPECT_EQ(m->m_pExpanded->visible, 1u);
    EXPECT_EQ(m->m_pCollapsed->visible, 0u);
    EXPECT_EQ(m->m_pWide->visible, 0u);
    EXPECT_EQ(m->m_pExpanded->x, 1024 - 165 - 1);
    EXPECT_EQ(m->m_pWide->x, 1024 - 517 - 1);
    EXPECT_EQ(m->m_pExpanded->y, 1);
    EXPECT_TRUE(m->m_pExpanded->HasNoLayer());
    EXPECT_TRUE(m->m_pExpanded->IsLocked());
    // The view lies inside the panel's frame, 2 pixels in from the left and 22 down. Its width of
    // 161 is the panel's 165 less 2 on both sides.
    EXPECT_EQ(m->viewX, m->m_pExpanded->x + 2);
    EXPECT_EQ(m->viewY, 1 + 22);
    EXPECT_EQ(m->viewWidth, 161);
    EXPECT_EQ(m->viewHeight, 148);
    EXPECT_EQ(m->m_bPointsLoaded, 1);
    // The list holds the points of both maps in the file, since construction loads them without
    // choosing a map; the map number is still -1.
    EXPECT_EQ(m->m_pPoints.size(), 3u);
    EXPECT_EQ(MiniMapMapNumber, -1);
    auto strip = Make(0);
    EXPECT_EQ(strip->m_pCollapsed->visible, 1u);
    EXPECT_EQ(strip->m_pExpanded->visible, 0u);
}

TEST_F(MiniMap, MissingOrBrokenPointFileLeavesTheMapWorking) {
    for (const char* text : {"", "<List><P>"}) {
        SCOPED_TRACE(text);
        if (*text)
            folder.Write("datas/ZURData/map.xl", text);
        else
            std::filesystem::remove(folder.Root() / "datas/ZURData/map.xl");
        auto m = Make();
        EXPECT_EQ(m->m_bPointsLoaded, 0);
        EXPECT_TRUE(m->m_pPoints.empty());
        m->SetMap(101);
        EXPECT_EQ(MiniMapMapNumber, 101);
        EXPECT_TRUE(m->pointList.empty());
        // Without this the second round would find 101 already set and skip the load it is meant
        // to check.
        MiniMapMapNumber = -1;
    }
}

TEST_F(MiniMap, SetMapTakesPictureRecordTitleAndPoints) {
    auto m = Make();
    m->SetMap(101);
    EXPECT_EQ(MiniMapMapNumber, 101);
    EXPECT_EQ(m->m_nRecord, 0);
    EXPECT_STREQ(m->m_pTitle[0]->GetText(), "Village");
    EXPECT_STREQ(m->m_pTitle[2]->GetText(), "Village");
    EXPECT_EQ(m->m_nPicW, 256);
    EXPECT_EQ(m->m_nWorldW, 640);
    EXPECT_EQ(m->m_fZoom, 1.0f);  // the saved zoom of the expanded panel
    EXPECT_EQ(m->m_nViewW, 256);
    // Two of the three loaded points belong to map 101. The list holds pointers, so a later change
    // to the window's own points is seen through it.
    ASSERT_EQ(m->pointList.size(), 2u);
    EXPECT_EQ(m->pointList[1]->x, 600);
    EXPECT_EQ(m->m_bAltPicture, 0);
    EXPECT_EQ(Loaded("datas\\interface\\map\\101.d2s"), 2);  // the texture and its size

    // The same map again loads nothing, until a map load has forgotten it.
    const size_t loads = shell.loads.size();
    m->SetMap(101);
    EXPECT_EQ(shell.loads.size(), loads);
    ResetMiniMapNumber();
    m->SetMap(101);
    EXPECT_EQ(Loaded("datas\\interface\\map\\101.d2s"), 4);
    EXPECT_EQ(MiniMapMapNumber, 101);

    // A map without a record keeps the record, the number and the titles, but takes the points.
    m->SetMap(555);
    EXPECT_EQ(MiniMapMapNumber, 101);
    EXPECT_EQ(m->m_nRecord, 0);
    EXPECT_STREQ(m->m_pTitle[1]->GetText(), "Village");
    EXPECT_EQ(m->pointListMap, 555);
    EXPECT_TRUE(m->pointList.empty());
}

// Map 23005 uses record 23002 for its bounds and name, but its own number for the picture and the
// title: "Cave ", 5 and " floor".
TEST_F(MiniMap, CaveMapsShareOneRecordAndTitleTheirNumber) {
    hudtest::SetInterfaceText(2626, " floor");
    auto m = Make();
    m->SetMap(23005);
    EXPECT_EQ(MiniMapMapNumber, 23005);
    EXPECT_EQ(m->m_nRecord, 1);
    EXPECT_STREQ(m->m_pTitle[0]->GetText(), "Cave 5 floor");
    EXPECT_GT(Loaded("datas\\interface\\map\\23005.d2s"), 0);
    // A title longer than the box is cut by the checked formatter, not written past it.
    PutRecord(1, 23002, std::string(63, 'N').c_str(), 0, -640, 640, 0);
    // With 63 letters of name and 400 of suffix the title cannot fit in 256 bytes.
    hudtest::SetInterfaceText(2626, std::string(400, 'F').c_str());
    m->SetMap(23006);
    EXPECT_LT(std::strlen(m->m_pTitle[0]->GetText()), 256u);
    // Without record 23002 the cave is a map without a record.
    GameData().table104[1].SetU32(0, 0);
    m->SetMap(23007);
    EXPECT_EQ(MiniMapMapNumber, 23006);
}

// Map 9001 has no record here, yet it still closes the map to the strip. For 4001 the byte at
// offset 92 decides, 1 for the expanded panel and 0 for the strip.
TEST_F(MiniMap, ClosedMapsAndTheSet4001ChooseThePanel) {
    auto m = Make();
    m->SetMap(9001);
    EXPECT_EQ(m->m_pCollapsed->visible, 1u);
    EXPECT_EQ(m->m_pExpanded->visible, 0u);
    // 4001: the record's open-expanded byte decides.
    SetMapNumber(4001);
    m->SetMap(4001);
    EXPECT_EQ(m->m_pExpanded->visible, 1u);
    EXPECT_EQ(m->m_pCollapsed->visible, 0u);
    GameData().table104[2].SetU8(92, 0);
    // The byte was changed behind the window's back, so the number is forgotten to make SetMap
    // read the record again.
    MiniMapMapNumber = -1;
    m->SetMap(4001);
    EXPECT_EQ(m->m_pCollapsed->visible, 1u);
    // Panel commands do nothing there.
    m->Command(91);
    EXPECT_EQ(m->m_pCollapsed->visible, 1u);
}

// Picture y grows with the stored z, from -640 at the top to 0 at the bottom, so stored z -320
// gives (640 - 320) x 256 / 640 = 128.
TEST_F(MiniMap, WorldPointsMapToThePictureAndTheOriginStopsAtTheEdges) {
    auto m = Make();
    m->SetMap(101);  // 640 x 640 world, 256 x 256 picture at zoom 1
    int px = 0, py = 0;
    ASSERT_TRUE(m->WorldToPicture(0, -640, &px, &py));
    EXPECT_EQ(px, 0);
    EXPECT_EQ(py, 0);
    ASSERT_TRUE(m->WorldToPicture(320, -320, &px, &py));
    EXPECT_EQ(px, 128);
    EXPECT_EQ(py, 128);
    hudtest::OwnCharacter me;
    hudtest::QuadRecorder draws;
    // The view is 161 x 148, so centring puts the character at (80, 74). At world x 0 that would
    // leave the origin at +80 with empty space on the left, so it stops at 0. At x 640 it would be
    // 80 - 256 = -176, and it stops at 161 - 256 = -95.
    struct Case {
        float x, z;
        int originX, originY;  // relative to the view corner
    } cases[] = {
        {320, 320, 80 - 128, 74 - 128},  // centred
        {0, 640, 0, 0},                  // the north-west corner: origin at the view corner
        {640, 0, 161 - 256, 148 - 256},  // the south-east corner: the picture's far edge
    };
    for (const Case& c : cases) {
        me.Place(c.x, c.z);
        m->DrawMap();
        EXPECT_EQ(m->originX - m->viewX, c.originX) << c.x;
        EXPECT_EQ(m->originY - m->viewY, c.originY) << c.z;
    }
    EXPECT_STREQ(m->m_pCoord[0]->GetText(), "[640.0]");
}

TEST_F(MiniMap, NoTerrainOrNoPictureMeansNoMappingAndNoDrawing) {
    terrain = false;
    auto m = Make();
    m->SetMap(101);
    int px, py;
    EXPECT_FALSE(m->WorldToPicture(1, 1, &px, &py));
    hudtest::OwnCharacter me;
    hudtest::QuadRecorder draws;
    m->DrawMap();
    EXPECT_TRUE(draws.quads.empty());
    // The mouse is put inside the view so that the hover code gets past its bounds check without a
    // world size to divide by.
    shell.mouseX = m->viewX + 5;
    shell.mouseY = m->viewY + 5;
    m->UpdateHoverName();  // divides by nothing
    // A map without its picture file.
    terrain = true;
    PutRecord(4, 303, "No picture", 0, -640, 640, 0);
    m->SetMap(303);
    EXPECT_EQ(m->m_nPicW, 0);
    EXPECT_FALSE(m->WorldToPicture(1, 1, &px, &py));
    m->DrawMap();
    EXPECT_TRUE(draws.quads.empty());
}

TEST_F(MiniMap, ZoomStepsThroughItsThreeScales) {
    auto m = Make();
    m->SetMap(101);
    struct Step {
        int command;
        float zoom, mark;
    } steps[] = {{99, 0.66f, 0.8f}, {99, 0.5f, 0.6f}, {99, 0.5f, 0.6f},
                 {98, 0.66f, 0.8f}, {98, 1.0f, 1.0f}, {98, 1.0f, 1.0f}};
    for (const Step& s : steps) {
        m->OnMessage(1012, s.command, 0);
        EXPECT_FLOAT_EQ(m->m_fZoom, s.zoom);
        EXPECT_FLOAT_EQ(m->m_fMarkScale, s.mark);
        EXPECT_EQ(m->m_nViewW, static_cast<int>(256 * s.zoom));
    }
    // Not on the strip.
    m->OnMessage(1012, 92, 0);
    m->OnMessage(1012, 99, 0);
    EXPECT_FLOAT_EQ(m->m_fZoom, 1.0f);
}

TEST_F(MiniMap, AMapItemKeepsTheViewClosedUntilItIsInTheBag) {
    // The id at offset 96 makes the map need that item; the bag link compares it with heldItem,
    // which is still 0 here.
    GameData().table104[0].SetU64(96, 1000000777);
    auto m = Make();
    m->SetMap(101);
    m->OnMessage(8, 0, 0);
    EXPECT_EQ(m->m_bNeedItem, 1);
    EXPECT_EQ(m->m_bHaveItem, 0);
    EXPECT_EQ(m->m_pCollapsed->visible, 1u);
    for (int command : {91, 93, 95, 96, 98, 99}) {
        m->OnMessage(1012, command, 0);
        EXPECT_EQ(m->m_pCollapsed->visible, 1u) << command;
        EXPECT_EQ(m->m_pExpanded->visible, 0u) << command;
    }
    m->ToggleExpanded();  // without the item the strip comes back
    EXPECT_EQ(m->m_pCollapsed->visible, 1u);
    hudtest::QuadRecorder draws;
    hudtest::OwnCharacter me;
    // Message 2 with 1 draws the window. While the item is missing the picture must not reach the
    // screen.
    m->OnMessage(2, 1, 0);
    EXPECT_TRUE(draws.quads.empty());

    heldItem = 1000000777;
    m->OnMessage(8, 0, 0);
    EXPECT_EQ(m->m_bHaveItem, 1);
    m->OnMessage(1012, 91, 0);
    EXPECT_EQ(m->m_pExpanded->visible, 1u);
    m->OnMessage(1012, 98, 0);  // zoom buttons stay off on such maps
    // The zoom is set by hand to show that the update forces 0.66 back on such a map, whoever
    // changed it.
    m->m_fZoom = 1.0f;
    m->OnMessage(8, 0, 0);
    EXPECT_FLOAT_EQ(m->m_fZoom, 0.66f);  // every frame
    m->OnMessage(2, 1, 0);
    EXPECT_FALSE(draws.quads.empty());
}

TEST_F(MiniMap, TheAlternativePictureTogglesOnlyWhenItsFileExists) {
    auto m = Make();
    m->OnMessage(1012, 97, 0);  // no map yet
    EXPECT_EQ(m->m_bAltPicture, 0);
    m->SetMap(101);
    m->OnMessage(1012, 97, 0);
    EXPECT_EQ(m->m_bAltPicture, 0);  // no "_1" file on disk
    // One byte is enough: the toggle depends on the file being there, not on what it holds.
    folder.Write("datas/interface/MAP/101_1.d2s", "x");
    m->OnMessage(1012, 97, 0);
    EXPECT_EQ(m->m_bAltPicture, 1);
    EXPECT_EQ(shell.loads.back(), "datas\\interface\\map\\101_1.d2s");
    m->OnMessage(1012, 97, 0);
    EXPECT_EQ(m->m_bAltPicture, 0);
    EXPECT_EQ(shell.loads.back(), "datas\\interface\\map\\101.d2s");
}

TEST_F(MiniMap, PanelCommandsAndTheHotKeyToggle) {
    auto m = Make();
    m->SetMap(101);
    // Joins a letter for each visible panel, so a check for "W" also fails when a second panel was
    // left open.
    auto shown = [&] {
        return std::string(m->m_pCollapsed->visible ? "C" : "") +
               (m->m_pExpanded->visible ? "E" : "") + (m->m_pWide->visible ? "W" : "");
    };
    m->m_fZoom = 0.5f;
    m->OnMessage(1012, 93, 0);
    EXPECT_EQ(shown(), "W");
    EXPECT_FLOAT_EQ(m->m_fZoom, 1.0f);
    EXPECT_FLOAT_EQ(SavedZoom, 1.0f);  // the view update stores the wide panel's zoom
    EXPECT_EQ(m->viewWidth, 517 - 4);
    m->OnMessage(1012, 96, 0);
    EXPECT_EQ(shown(), "E");
    m->OnMessage(1012, 94, 0);
    EXPECT_EQ(shown(), "C");
    m->OnMessage(1012, 91, 0);
    EXPECT_EQ(shown(), "E");
    m->OnMessage(1012, 95, 0);
    EXPECT_EQ(shown(), "W");
    m->OnMessage(1012, 92, 0);
    EXPECT_EQ(shown(), "C");

    // The hot key remembers which open panel was last in use.
    m->OnMessage(1012, 95, 0);
    m->ToggleExpanded();
    EXPECT_EQ(shown(), "C");
    EXPECT_EQ(MiniMapLastWide, 1);
    m->ToggleExpanded();
    EXPECT_EQ(shown(), "W");
    m->OnMessage(1012, 96, 0);
    m->ToggleExpanded();
    EXPECT_EQ(MiniMapLastWide, 0);
    m->ToggleExpanded();
    EXPECT_EQ(shown(), "E");

    // 1000 posts a line and changes nothing.
    m->OnMessage(1012, 1000, 0);
    EXPECT_EQ(shown(), "E");

    // The shown panel gives its place to the others; the saved flag follows the strip.
    m->m_pExpanded->x = 500;
    m->OnMessage(2, 1, 0);
    EXPECT_EQ(m->m_pWide->x, 500);
    EXPECT_EQ(TheWindowPositions().miniMap.open, 1);
    m->OnMessage(1012, 92, 0);
    m->OnMessage(2, 1, 0);
    EXPECT_EQ(TheWindowPositions().miniMap.open, 0);

    // Re-centre after a screen-size change.
    shell.screenW = 800;
    m->OnMessage(1097, 0, 0);
    EXPECT_EQ(m->m_pCollapsed->x, 800 - 165 - 1);
    EXPECT_EQ(m->m_pWide->x, 800 - 517 - 1);
}

TEST_F(MiniMap, PointsAndPartySquaresDrawOnlyStrictlyInsideTheView) {
    auto m = Make();
    m->SetMap(101);
    hudtest::OwnCharacter me;
    me.Place(320, 320);
    me.Face(1, 0, 0);
    hudtest::QuadRecorder draws;
    // The character does not move between the two draws, so the origin set here still holds when
    // the second draw is checked.
    m->DrawMap();  // the first draw sets the origin
    draws.quads.clear();
    draws.calls.clear();
    // Party members: one at the centre, one on the view's left edge, one outside.
    int sx = 0, sy = 0;
    Screen(*m, 320, 320, &sx, &sy);
    hudtest::OtherPlayer inside(7, 330, 330), edge(8, 0, 320), outside(9, 0, 0);
    // The inverse of the picture mapping. The origin is 48 pixels left of the view, so world x 48
    // x 640 / 256 = 120 lands exactly on the view's left edge, where a square must not be drawn.
    const float edgeX = static_cast<float>((m->viewX - m->originX) * 640 / 256);
    edge.world[12] = edgeX;
    // Id 44 belongs to no player made here and has to be passed over. Of the others only 7 lies
    // strictly inside the view.
    party = {7, 8, 9, 44};
    m->DrawMap();
    const void* point = shell.Served("..\\datas\\interface\\data\\npc_point.bmp");
    const void* arrow = shell.Served("..\\datas\\interface\\DATA\\minimap_arrow.bmp");
    int points = 0, arrows = 0;
    for (const hudtest::Quad& q : draws.quads) {
        if (q.texture == point) {
            ++points;
            EXPECT_GT(q.corners[0].x + 4, m->viewX);
        }
        if (q.texture == arrow) {
            ++arrows;
            // Turned a quarter for the facing (1, 0, 0) about the own point.
            const float cx = (q.corners[0].x + q.corners[2].x) / 2;
            const float cy = (q.corners[0].y + q.corners[2].y) / 2;
            EXPECT_NEAR(cx, sx, 0.5f);
            EXPECT_NEAR(cy, sy, 0.5f);
            EXPECT_NEAR(q.corners[0].x, sx + 8, 0.5f);
            EXPECT_NEAR(q.corners[0].y, sy - 8, 0.5f);
        }
    }
    EXPECT_EQ(points, 1);  // (300, 320) is inside; (600, 20) lies beyond the view
    EXPECT_EQ(arrows, 1);
    int squares = 0;
    for (const fakes::UiDrawCall& c : draws.calls)
        if (c.kind == 'R' && c.color == 0xFFFF954Au) {
            ++squares;
            EXPECT_EQ(c.x2 - c.x1, 7);
            EXPECT_EQ(c.y2 - c.y1, 7);
        }
    EXPECT_EQ(squares, 1);
}

TEST_F(MiniMap, HoverNamesTheNearestPointAtTheFrameRatesInterval) {
    auto m = Make();
    m->SetMap(101);
    CToolTipRender tip(nullptr);
    SetToolTipRenderer(&tip);
    hudtest::OwnCharacter me;
    me.Place(320, 320);
    hudtest::QuadRecorder draws;
    m->DrawMap();
    int sx = 0, sy = 0;
    Screen(*m, 300, 320, &sx, &sy);
    // Radius: 1.0 x 5 x 640 / 256 = 12 world units, about 4.8 picture pixels.
    shell.mouseX = sx + 6;
    shell.mouseY = sy;
    GetFrameClock().perSecond = 60;  // interval 900 / 60 = 15 ms
    fakes::FakeCursor cursor(shell);
    m->UpdateHoverName();
    EXPECT_FALSE(tip.Pending());  // 15 world units away: outside the radius
    shell.mouseX = sx + 3;
    // The clock has not moved since the miss, so a search that finds nothing does not hold back
    // the next one.
    m->UpdateHoverName();
    ASSERT_TRUE(tip.Pending());
    EXPECT_STREQ(tip.Rows()[0].text, "Merchant");
    // The box is 8 pixels for each of the name's 8 letters, 64 in all, and is centred on the mouse
    // by taking off 32.
    EXPECT_EQ(tip.BoxWidth(), 8 * 8);
    EXPECT_EQ(tip.BoxX(), shell.mouseX - 32);
    EXPECT_EQ(tip.BoxY(), shell.mouseY - 17);
    // Within the interval the same tip is posted again without a search.
    tip.OnMessage(2, 3, 0);
    shell.mouseX = sx + 40;
    clock.Advance(14);
    m->UpdateHoverName();
    EXPECT_EQ(tip.BoxX(), sx + 3 - 32);
    // At 20 frames a second the interval is 20 ms.
    GetFrameClock().perSecond = 20;
    clock.Advance(19);
    m->UpdateHoverName();
    EXPECT_EQ(tip.BoxX(), sx + 3 - 32);

    // Near the right edge of the screen the tip is moved in; near the view's top it goes below.
    shell.screenW = sx + 20;
    shell.mouseX = sx + 3;
    clock.Advance(100);
    m->UpdateHoverName();
    EXPECT_EQ(tip.BoxX(), shell.screenW - 64 - 6);
    EXPECT_EQ(tip.BoxY(), sy - 17);
    // Below the view's top edge (within 10 pixels) the tip goes under the mouse.
    shell.screenW = 1024;
    shell.mouseY = m->viewY + 5;
    // Moves the point to the mouse's row by undoing the mapping. The mouse is 5 + 54 = 59 picture
    // pixels down, and 59 x 640 / 256 is 147 in whole numbers, so the stored z becomes -493.
    m->m_pPoints[0].negZ = (shell.mouseY - m->originY) * 640 / 256 - 640;
    // Long enough to pass the interval, so the moved point is found by a new search instead of the
    // old tip being posted again.
    clock.Advance(100);
    m->UpdateHoverName();
    EXPECT_EQ(tip.BoxY(), m->viewY + 5 + 34);
}

}  // namespace
