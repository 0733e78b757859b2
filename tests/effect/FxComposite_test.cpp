// Composite effects: the billboard emitter and its definition file, the effect mesh, the
// composite file and the effects by number from the index.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "EffectKindsFixture.h"
#include "effect/CFXManager.h"
#include "effect/CFXMesh.h"
#include "effect/FxFileWriter.h"
#include "effect/FxIndex.h"
#include "framework/Log.h"
#include "model/ASEModel.h"
#include "model/AseFileWriter.h"
#include "model/D3DModel.h"
#include "platform/base/MessageBox.h"

namespace {

namespace gfx = platform::gfx;
namespace fs = std::filesystem;
using fs::path;

// Follows effects from text to playing objects without reading pixels: key tracks are looked up,
// billboard and mesh files loaded, composites built from both, and an index turns numbers into
// cloned composites. The fixtures stack: the base writes files and captures log lines, the next
// adds a ring mesh and a billboard, the last adds a composite file and the index. Tests then step
// the objects with Update and read their state, the log or the recorded device calls. Log lines,
// message boxes, the frame source and the camera are process-wide, so leftovers from one test
// could reach another.
FxmObjectFields Obj(bool mesh, const std::string& file) {
    FxmObjectFields o;
    o.mesh = mesh;
    o.file = file;
    return o;
}

// The log observer is a plain function without a context pointer, so the lines go into a static
// that SetUp empties.
std::vector<std::string>& Logged() {
    static std::vector<std::string> lines;
    return lines;
}
void Note(const char* line) {
    Logged().push_back(line);
}
// Searching backwards from position 0 can match at the very start alone, so this counts lines that
// begin with the prefix, not lines that contain it.
int LoggedStarting(const std::string& prefix) {
    int n = 0;
    for (const std::string& l : Logged())
        n += l.rfind(prefix, 0) == 0;
    return n;
}

// The geometry is one unit square of two triangles. The last frame sets how long the animation
// runs, which is what the ending and looping tests vary.
asefile::Scene Ring(float lastFrame) {
    asefile::Node n;
    n.name = "Ring01";
    n.vertices = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    n.faces = {{0, 1, 2, 0, false}, {0, 2, 3, 0, false}};
    n.tvertices = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    n.tfaces = {{0, 1, 2}, {0, 2, 3}};
    asefile::Scene s;
    s.lastFrame = lastFrame;
    s.nodes = {n};
    return s;
}

// Minimum equals maximum for life and interval, so no random draw changes the outcome. The
// interval of 0 lets the first update with positive time spawn a child.
BillboardDefinition Spark() {
    BillboardDefinition d = BillboardDefinition::FileDefaults();
    d.maxChildren = 4;
    d.childrenPerEmission = 1;
    d.childLifeMin = d.childLifeMax = 10;
    d.intervalMin = d.intervalMax = 0;
    d.divideX = d.divideY = 1;
    d.frameCount = 1;
    d.frameDelay = 0.1f;
    d.blendType = 2;
    return d;
}

class Composite : public effecttest::EffectKinds {
protected:
    void SetUp() override {
        EffectKinds::SetUp();
        Logged().clear();
        // Keeps whichever observer was set before, so that TearDown can hand it back.
        previous = SetLogLineObserver(&Note);
        // Reads the member at each call, so a test can change the step between updates. The lambda
        // holds the fixture's address and must be removed in TearDown.
        FX::SetFxShellFrameSource([this] { return frameSeconds; });
        platform::base::ClearRecordedMessageBoxes();
        fs::create_directories(install / "datas/fx");
        fs::create_directories(install / "datas/effect/amd");
    }
    void TearDown() override {
        FX::SetFxShellFrameSource({});
        SetLogLineObserver(previous);
        EffectKinds::TearDown();
    }
    // Writes below the install root; gives the path as data names it ("..\datas\...").
    std::string Put(const std::string& below, const std::string& text) {
        const path p = install / below;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        // Several tests rewrite a file under the same name; without this the loader could be
        // served an earlier state.
        platform::fs::InvalidateCache();
        std::string game = "..\\" + below;
        for (char& c : game)
            if (c == '/')
                c = '\\';
        return game;
    }
    // Writes to one fixed path, so a second call replaces the earlier ring file while models
    // already loaded live on in memory.
    std::string PutRing(float lastFrame = 100) {
        return Put("datas/effect/amd/ring.amd", asefile::WriteAseModel(Ring(lastFrame)));
    }
    std::string PutBillboard(const std::string& name, const BillboardDefinition& d) {
        return Put("datas/fx/" + name, WriteBillboardFile(d));
    }

    float frameSeconds = 0.1f;
    LogLineObserver previous = nullptr;
};

// ---- key tracks --------------------------------------------------------------------------------

TEST_F(Composite, TrackLookupBeforeAtAndAfterKeys) {
    const std::vector<ColorKey> colour = {{0, 0xFF000000u}, {1, 0xFFFFFFFFu}};
    // At time 1 the middle key is stepped over: its neighbours, 0 at time 0 and 4 at time 2, give
    // 4 x (1 - 0) / (2 - 0) = 2 and not the key's own 1.
    const std::vector<RotateKey> rotate = {{0, 0}, {1, 1}, {2, 4}};
    struct Case {
        float t;
        uint32_t colour;
        float angle;
    } cases[] = {
        {-1, 0xFF000000u, 0},     // before the first key: the first value
        {0.5f, 0xFF808080u, 0.5f},  // between: int(0.5 x 255 + 0.5) = 128
        {1, 0xFF000000u, 2},      // the last colour key's time: the key before holds; an inner
                                  // key's time: between its neighbours (0 and 4)
        {3, 0xFFFFFFFFu, 4},      // after the last key: the last value
    };
    for (const Case& c : cases) {
        uint32_t got = 0;
        // A value no track can give here, so a lookup that reports success without writing is
        // noticed.
        float angle = -9;
        ASSERT_TRUE(LookupColor(colour, c.t, got));
        ASSERT_TRUE(LookupRotate(rotate, c.t, angle));
        EXPECT_EQ(got, c.colour) << c.t;
        EXPECT_FLOAT_EQ(angle, c.angle) << c.t;
    }
    float angle = 7;
    // An empty rotation track reports false and leaves the output untouched, so the caller's
    // earlier angle stays in force.
    EXPECT_FALSE(LookupRotate({}, 1, angle));
    EXPECT_EQ(angle, 7);
    float sx = 0, sy = 0;
    // An empty scale track has no failure result; it writes 1 and 1, which starting from 0 makes
    // visible.
    LookupScale({}, 1, sx, sy);
    EXPECT_EQ(sx, 1);
    EXPECT_EQ(sy, 1);
}

TEST_F(Composite, ColourAtHalfAndFullLifeAndTheChildDiesPastIt) {
    BillboardDefinition d = Spark();
    d.maxChildren = 1;
    d.childLifeMin = d.childLifeMax = 2;
    // With this on, key times are fractions of the child's life: age 1 of 2 looks up 0.5, and age
    // 2 looks up 1.
    d.syncLifetime = 1;
    d.colorKeys = {{0, 0xFF000000u}, {1, 0xFFFFFFFFu}};
    CFXBillboard b;
    b.ApplyDefinition(d);
    b.AllocateChildren();
    b.BuildFrameUVs();
    // The update that spawns a child leaves it at age 0, so the following steps of 1.0 land
    // exactly on half and full life.
    b.Update(0.001f);
    ASSERT_EQ(b.LiveChildren(), 1);
    b.Update(1.0f);
    EXPECT_EQ(b.Children()[0].colour, 0xFF808080u);
    // At age 2 the lookup falls on the last key's time, where the key before it holds: black
    // again, not white.
    b.Update(1.0f);
    EXPECT_EQ(b.LiveChildren(), 1);  // still drawn at exactly its lifetime
    EXPECT_EQ(b.Children()[0].colour, 0xFF000000u);
    b.SetLoop(0);  // no second spawn into the freed slot
    b.Update(0.01f);
    EXPECT_EQ(b.LiveChildren(), 0);
    EXPECT_EQ(b.Children()[0].spawnCount, 1);
}

TEST_F(Composite, FlipBookFramesRunAndStayInsideTheTable) {
    BillboardDefinition d = Spark();
    d.maxChildren = 1;
    d.frameCount = 4;
    d.divideX = d.divideY = 2;
    CFXBillboard b;
    b.ApplyDefinition(d);
    b.AllocateChildren();
    b.BuildFrameUVs();
    b.Update(0.001f);  // spawns at age 0
    // Moves the age to the middle of a frame, so the samples at 0.049, 0.149 and so on stay clear
    // of the 0.1 boundaries and float rounding cannot shift them. The fifth, at 0.449, would be
    // frame 4 and wraps to 0.
    b.Update(0.049f);
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
        frames.push_back(b.Children()[0].frame);
        b.Update(0.1f);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 0}));

    // With sync lifetime the child's last instant would compute frame 4: it stays at 3.
    d.syncLifetime = 1;
    d.childLifeMin = d.childLifeMax = 1;
    CFXBillboard s;
    s.ApplyDefinition(d);
    s.AllocateChildren();
    s.BuildFrameUVs();
    s.Update(0.5f);
    // Age 1 of life 1 gives 1 x 4 frames = 4, one past the table's last index of 3.
    s.Update(1.0f);
    ASSERT_EQ(s.LiveChildren(), 1);
    EXPECT_EQ(s.Children()[0].frame, 3);
}

TEST_F(Composite, FrameFiveOfAFourByTwoGrid) {
    BillboardDefinition d = Spark();
    d.divideX = 4;
    d.divideY = 2;
    d.frameCount = 8;
    CFXBillboard b;
    b.ApplyDefinition(d);
    b.BuildFrameUVs();
    ASSERT_EQ(b.FrameCount(), 8);
    // Frames run row by row: 5 % 4 = column 1 and 5 / 4 = row 1, so u spans 0.25 to 0.5 and v
    // spans 0.5 to 1.
    const FrameUV& f = b.Frames()[5];
    // Two triangles that repeat the top-left and bottom-right corners, since the quad is drawn
    // without an index.
    const float want[6][2] = {{0.25f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0.25f, 0.5f}, {0.5f, 1}, {0.25f, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(f.uv[i][0], want[i][0]) << i;
        EXPECT_FLOAT_EQ(f.uv[i][1], want[i][1]) << i;
    }
}

TEST_F(Composite, EmissionCountsResetAndZeroTime) {
    BillboardDefinition d = Spark();
    // Not a multiple of the two children per emission, so the second emission finds a single slot
    // left to fill.
    d.maxChildren = 3;
    d.childrenPerEmission = 2;
    d.childLifeMin = d.childLifeMax = 0.05f;
    CFXBillboard b;
    b.ApplyDefinition(d);
    b.AllocateChildren();
    b.Update(0);
    EXPECT_EQ(b.LiveChildren(), 0);  // the timer is not above the first interval of 0
    b.Update(0.01f);
    EXPECT_EQ(b.LiveChildren(), 2);
    // Without looping each slot spawns once: three in all, whatever the time.
    b.SetLoop(0);
    // Adds up the spawns of all slots, dead ones included, which the live count cannot show.
    auto spawned = [&b] {
        int n = 0;
        for (const BillboardChild& c : b.Children())
            n += c.spawnCount;
        return n;
    };
    // Fifty steps of 0.02 make 1 unit of time, twenty times a child's life, so a slot that could
    // be reused would have been.
    for (int i = 0; i < 50; ++i)
        b.Update(0.02f);
    EXPECT_EQ(spawned(), 3);
    EXPECT_EQ(b.LiveChildren(), 0);
    // Restarting the counts lets a non-looping emitter play again; without it the spent slots
    // would stay empty.
    b.Reset();
    for (int i = 0; i < 50; ++i)
        b.Update(0.02f);
    EXPECT_EQ(spawned(), 3);  // three more after the reset (the counts restart)
    b.SetEnabled(0);
    EXPECT_FALSE(b.Update(0.1f));
    EXPECT_FALSE(b.Render());
}

// A grid or frame count below 1 leaves no picture to show and a delay of 0 leaves no time per
// picture, so ApplyDefinition substitutes 1, 1 and 0.1. Each substitution writes one log line,
// hence three.
TEST_F(Composite, UnplayableValuesBecomePlayableAndAreLogged) {
    BillboardDefinition d = Spark();
    d.frameCount = 0;
    d.divideX = -2;
    d.frameDelay = 0;
    CFXBillboard b;
    b.ApplyDefinition(d);
    b.BuildFrameUVs();
    EXPECT_EQ(b.Definition().frameCount, 1);
    EXPECT_EQ(b.Definition().divideX, 1);
    EXPECT_FLOAT_EQ(b.Definition().frameDelay, 0.1f);
    EXPECT_EQ(b.FrameCount(), 1);
    EXPECT_EQ(LoggedStarting("Billboard "), 3);
}

TEST_F(Composite, ClonesShareTheGuideModel) {
    asefile::Scene guide = Ring(100);
    // The guide object named in the definition must match this node name for the emitter to find
    // its path.
    guide.nodes[0].name = "Path01";
    guide.nodes[0].posKeys = {{0, {0, 0, 0}}, {16000, {0, 0, 50}}};
    const std::string amd = Put("datas/effect/amd/guide.amd", asefile::WriteAseModel(guide));
    BillboardDefinition d = Spark();
    d.guideFile = amd;
    d.guideObject = "Path01";
    // On the heap because the test deletes the source while a clone is still in use.
    auto* b = new CFXBillboard;
    ASSERT_TRUE(b->Load(PutBillboard("guided.txt", d).c_str()));
    ASSERT_NE(b->GuideModel(), nullptr);
    IFXObject* clone = b->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(static_cast<CFXBillboard*>(clone)->GuideModel(), b->GuideModel());
    // Deleting the clone first shows that it gives up its share without freeing the model the
    // source still uses.
    delete clone;
    ASSERT_NE(b->GuideModel()->Meshes(), nullptr);  // the source's guide is intact
    EXPECT_STREQ(b->GuideModel()->Meshes()->nodeName, "Path01");
    // A clone kept past its source keeps the guide alive.
    clone = b->Clone();
    delete b;
    frameSeconds = 1.0f;
    // Runs with the source already deleted, so the update must not reach back into it for the
    // guide.
    EXPECT_TRUE(clone->Update(0.1f));
    EXPECT_STREQ(static_cast<CFXBillboard*>(clone)->GuideModel()->Meshes()->nodeName, "Path01");
    delete clone;
}

// The facing comes from the angle a of the view direction on the ground. With a pre-game camera
// the turn is pi/2 - a; with neither camera the view matrix supplies a and the turn is -a - pi/2.
TEST_F(Composite, YBoardsTurnToThePreGameCameraWithoutAGameCamera) {
    BillboardDefinition d = Spark();
    d.billboardType = kBillboardY;
    d.maxChildren = 1;
    const struct {
        bool preGame;
        gfx::D3DXVECTOR3 lookAt;
        float m13, m11;  // of RotationY(pi/2 - a) or RotationY(-a - pi/2)
    } cases[] = {
        {true, {1, 0, 0}, -1, 0},   // looking along +x: a = 0, turned by pi/2
        {true, {-1, 0, 0}, 1, 0},   // along -x: turned by -pi/2
        {false, {0, 0, 0}, 0, -1},  // none: the view (identity, along +z) gives a = pi/2
    };
    for (const auto& c : cases) {
        if (c.preGame)
            FX::SetPreGameCamera({0, 0, 0}, c.lookAt);
        else
            FX::ClearPreGameCamera();
        CFXBillboard b;
        b.ApplyDefinition(d);
        b.AllocateChildren();
        b.Update(0.01f);
        ASSERT_EQ(b.LiveChildren(), 1);
        // A turn about y by r has _11 = cos r and _13 = -sin r. For r = pi/2 that is 0 and -1; for
        // the last case r = -pi, giving -1 and 0.
        EXPECT_NEAR(b.Children()[0].matrix._13, c.m13, 1e-5f) << c.lookAt.x;
        EXPECT_NEAR(b.Children()[0].matrix._11, c.m11, 1e-5f) << c.lookAt.x;
    }
    // The camera is process-wide and the last case need not be the one that leaves it cleared if
    // the table changes.
    FX::ClearPreGameCamera();
}

// ---- billboard files -----------------------------------------------------------------------------

TEST_F(Composite, TheExampleDefinitionFileReads) {
    // Mixes what the reader must cope with: words in place of numbers for type and blend, repeated
    // key lines that add up to tracks, and a key after END that overrides an earlier one.
    const std::string text =
        "BILLBOARD:\nBEGIN\nEFFECT_NAME: spark\nMAX_CHILD: 20\nCHILD/TIME: 2\n"
        "CHILD_LIFE: 0.5 0.8\nINTERVAL: 0.05 0.1\nEMIT_RANGE: 10 0 10\nBILLBOARDTYPE: BILLBOARD\n"
        "BLENDTYPE: ADDBLEND\nKEY_COLOR: 0 1 1 1 1\nKEY_COLOR: 1 0 1 1 1\n"
        "KEY_DIRECTION: 0 0 1 0 30\nKEY_SCALE: 0 5 5\nTEXTURE_NAME: ..\\datas\\effect\\spark.dxt\n"
        "TEX_DIVIDE_X: 2\nTEX_DIVIDE_Y: 2\nTEX_FRAMECOUNT: 4\nFRAME_DELAY: 0.1\nSYNCLIFETIME: 1\n"
        "END\nmax_child: 5\n";
    BillboardDefinition d = BillboardDefinition::FileDefaults();
    ASSERT_EQ(ReadBillboardText(text, d), BillboardReadResult::kLoaded);
    EXPECT_EQ(d.effectName, "spark");
    EXPECT_EQ(d.maxChildren, 5);  // lower case, after END, still read
    EXPECT_EQ(d.childrenPerEmission, 2);
    EXPECT_FLOAT_EQ(d.childLifeMax, 0.8f);
    EXPECT_FLOAT_EQ(d.intervalMin, 0.05f);
    EXPECT_FLOAT_EQ(d.emitRange.z, 10);
    EXPECT_EQ(d.blendType, 2);
    ASSERT_EQ(d.colorKeys.size(), 2u);
    // The number after the time is alpha, then red, green and blue, so "1 0 1 1 1" is white with
    // alpha 0 at time 1.
    EXPECT_EQ(d.colorKeys[1].colour, 0x00FFFFFFu);
    ASSERT_EQ(d.directionKeys.size(), 1u);
    EXPECT_FLOAT_EQ(d.directionKeys[0].speed, 30);
    EXPECT_EQ(d.textureToLoad, "..\\datas\\effect\\spark.dxt");
    EXPECT_EQ(d.frameCount, 4);
    EXPECT_EQ(d.syncLifetime, 1);
    // Keys the file leaves out keep the defaults passed in, and for names that default is the word
    // NONE.
    EXPECT_EQ(d.boneName, "NONE");
    EXPECT_EQ(d.guideFile, "NONE");

    // The writer's text reads back to the same values.
    BillboardDefinition back = BillboardDefinition::FileDefaults();
    ASSERT_EQ(ReadBillboardText(WriteBillboardFile(d), back), BillboardReadResult::kLoaded);
    EXPECT_EQ(back.maxChildren, 5);
    EXPECT_EQ(back.colorKeys[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(back.textureToLoad, d.textureToLoad);
}

TEST_F(Composite, BoneNamesOfNoneToFourWords) {
    const struct {
        const char* line;
        const char* bone;
    } cases[] = {{"BONENAME:", "NONE"},
                 {"BONENAME: Bip01", "Bip01"},
                 {"BONENAME:  Bip01\tL   Hand", "Bip01 L Hand"},
                 {"BONENAME: Bip01 L Hand Nub", "Bip01 L Hand"},
                 {"BILLBOARDTYPE: ground", nullptr}};
    // Up to three words are joined with single blanks whatever separates them, a fourth is
    // dropped, and no word at all gives NONE.
    for (const auto& c : cases) {
        BillboardDefinition d = BillboardDefinition::FileDefaults();
        ReadBillboardText(std::string("BILLBOARD:\n") + c.line + "\n", d);
        if (c.bone) {
            EXPECT_EQ(d.boneName, c.bone) << c.line;
        } else {
            // The type word is matched without regard to case: "ground" reads as type 2.
            EXPECT_EQ(d.billboardType, 2);
        }
    }
    BillboardDefinition d = BillboardDefinition::FileDefaults();
    ReadBillboardText("BILLBOARD:\nKEY_COLOR: 0.5 1 0.5 0 2\n", d);
    ASSERT_EQ(d.colorKeys.size(), 1u);
    // Alpha 1 is FF, red 0.5 is int(127.5 + 0.5) = 0x80, green 0 is 00, and blue 2 is held at FF
    // instead of spilling into its neighbours.
    EXPECT_EQ(d.colorKeys[0].colour, 0xFF8000FFu);
}

TEST_F(Composite, ABillboardFileThatDoesNotStartWithItsHeaderFails) {
    const std::string bad = Put("datas/fx/bad.txt", "BEGIN\nBILLBOARD:\nMAX_CHILD: 3\nEND\n");
    CFXBillboard b;
    EXPECT_FALSE(b.Load(bad.c_str()));
    // The 100 is the default count; the MAX_CHILD: 3 further down is not taken because reading
    // stops at the missing header.
    EXPECT_EQ(b.Definition().maxChildren, 100);  // unchanged
    const auto boxes = platform::base::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Failed : " + bad);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(LoggedStarting("Failed : "), 1);

    // No TEX_FRAMECOUNT: the file gives 0, the emitter plays 1 and says so.
    BillboardDefinition d = Spark();
    std::string text = WriteBillboardFile(d);
    // Cuts the whole line with its line end, so the length must match what the writer puts out for
    // a count of 1.
    text.erase(text.find("TEX_FRAMECOUNT:"), std::string("TEX_FRAMECOUNT: 1\r\n").size());
    CFXBillboard c;
    ASSERT_TRUE(c.Load(Put("datas/fx/noframes.txt", text).c_str()));
    EXPECT_EQ(c.Definition().frameCount, 1);
    EXPECT_EQ(c.FrameCount(), 1);
    EXPECT_EQ(LoggedStarting("Billboard "), 1);
}

// ---- meshes --------------------------------------------------------------------------------------

TEST_F(Composite, ANonLoopingMeshEndsAndIsNoLongerDrawn) {
    CFXMesh m;
    ASSERT_TRUE(m.Load(PutRing(10).c_str()));  // ends at 10 x 160 - 1 ticks
    m.SetLoop(0);
    frameSeconds = 0.1f;  // 30 x 160 x 0.1 = 480 ticks a frame
    int updates = 0;
    // The limit of 100 keeps a mesh that fails to end from hanging the test.
    while (m.Update(0.1f) && updates < 100)
        ++updates;
    // The end is at 1599 ticks: three steps reach 1440 and four reach 1920. The call that returns
    // false is not counted, so the fifth one reports the end.
    EXPECT_EQ(updates, 4);
    EXPECT_TRUE(m.IsFinished());
    EXPECT_FALSE(m.Playing());
    // Empties the recorded calls, so that the count covers this Render and nothing drawn earlier.
    platform::gfx::ClearDeviceLog(dev.device);
    m.Render();
    EXPECT_EQ(Count("DrawPrimitive"), 0);

    CFXMesh looping;
    ASSERT_TRUE(looping.Load(PutRing(10).c_str()));
    // Twenty steps of 480 make 9600 ticks, about six times the length, so the loop has wrapped
    // several times.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(looping.Update(0.1f));
    EXPECT_FALSE(looping.IsFinished());
    platform::gfx::ClearDeviceLog(dev.device);
    looping.Render();
    EXPECT_GT(Count("DrawPrimitive"), 0);
}

TEST_F(Composite, UVScrollWaitsForItsDelayThenStepsOncePerUpdate) {
    CFXMesh m;
    ASSERT_TRUE(m.Load(PutRing().c_str()));
    m.SetUVTransform(1, 0.5f, 0.01f, 0);
    std::vector<float> u;
    for (int i = 0; i < 5; ++i) {
        // The elapsed time runs 0.2, 0.4, 0.6 and passes the delay of 0.5 on the third update.
        // From there each update adds 0.01, whatever its length.
        m.Update(0.2f);
        u.push_back(m.UOffset());
    }
    EXPECT_FLOAT_EQ(u[0], 0);
    EXPECT_FLOAT_EQ(u[1], 0);
    EXPECT_FLOAT_EQ(u[2], 0.01f);
    EXPECT_FLOAT_EQ(u[3], 0.02f);
    EXPECT_FLOAT_EQ(u[4], 0.03f);
    // The scroll offset belongs to the playing state and goes back to 0 with it.
    m.Reset();
    EXPECT_EQ(m.UOffset(), 0);

    m.SetBlendMode(1);
    // A mode outside the known range is ignored, so mode 1 and its pair of blend factors stay in
    // place.
    m.SetBlendMode(7);
    EXPECT_EQ(m.BlendMode(), 1);
    EXPECT_EQ(m.SrcBlend(), uint32_t(gfx::D3DBLEND_SRCALPHA));
    EXPECT_EQ(m.DestBlend(), uint32_t(gfx::D3DBLEND_INVSRCALPHA));

    gfx::D3DXVECTOR3 at;
    m.SetRevision(true, {0, 10, 0}, {0, 0, 0}, {1, 1, 1});
    gfx::D3DXMATRIX w;
    gfx::D3DXMatrixTranslation(&w, 5, 0, 5);
    m.SetWorldMatrix(w);
    m.GetPosition(at);
    EXPECT_FLOAT_EQ(at.y, 0);  // the revision is not the position
    EXPECT_FLOAT_EQ(at.x, 5);
}

TEST_F(Composite, LoadingOverAModelKeepsAClonesCopy) {
    CFXMesh m;
    ASSERT_TRUE(m.Load(PutRing().c_str()));
    IFXObject* clone = m.Clone();
    ASSERT_NE(clone, nullptr);
    // A borrowed pointer, valid for as long as the clone holds the model.
    CASEModel* first = static_cast<CFXMesh*>(clone)->Model();
    ASSERT_TRUE(m.Load(PutRing().c_str()));
    // The comparison means something because the first model is still alive, so its address cannot
    // have been handed out again.
    EXPECT_NE(m.Model(), first);
    ASSERT_NE(first->Meshes(), nullptr);  // still the clone's
    EXPECT_STREQ(first->Meshes()->nodeName, "Ring01");
    delete clone;
    // With no model loaded there is nothing to share, and cloning gives null rather than an empty
    // mesh.
    CFXMesh never;
    EXPECT_EQ(never.Clone(), nullptr);
}

// ---- composite files -----------------------------------------------------------------------------

class CompositeFiles : public Composite {
protected:
    void SetUp() override {
        // Must run first: it provides the install folder and the cache handling that Put relies
        // on.
        Composite::SetUp();
        ring = PutRing();
        aura = PutBillboard("aura.txt", Spark());
    }
    std::string ring, aura;
};

TEST_F(CompositeFiles, TheExampleFileReads) {
    const std::string text = "MANAGER:\nBEGIN\nFOLLOW_BONE: Bip01 Spine\nBILLBOARD_OBJECT_BEGIN:\n"
                             "BILLBOARD_FILENAME: " + aura + "\nBILLBOARD_BLEND_MODE: ADDBLEND\n"
                             "BILLBOARD_REVISION_POSITION: 0 10 0\nBILLBOARD_OBJECT_END:\n"
                             "MESH_OBJECT_BEGIN:\nMESH_FILENAME: " + ring + "\nMESH_FOLLOWBONE: NONE\n"
                             "MESH_BLEND_MODE: ALPHABLEND\nMESH_USEZBUFFER: false\n"
                             "MESH_REVISION_SCALE: 2 2 2\nMESH_OBJECT_END:\nEND:\n";
    CFXManager fx;
    ASSERT_EQ(fx.LoadFile(Put("datas/fx/aura.fxm", text).c_str()), 1);
    ASSERT_EQ(fx.ChildCount(), 2);
    // Children keep the order of the file, which is what makes these unchecked casts valid.
    auto* b = static_cast<CFXBillboard*>(fx.GetChild(0));
    auto* m = static_cast<CFXMesh*>(fx.GetChild(1));
    // The billboard block names no bone and takes the file-wide FOLLOW_BONE; the mesh block's NONE
    // overrides it.
    EXPECT_EQ(b->FollowBone(), "Bip01 Spine");
    EXPECT_TRUE(b->RevisionOn());
    EXPECT_FLOAT_EQ(b->RevisionPosition().y, 10);
    EXPECT_EQ(b->Definition().blendType, 2);
    EXPECT_EQ(m->FollowBone(), "NONE");
    EXPECT_EQ(m->BlendMode(), 1);
    EXPECT_EQ(m->UseZBuffer(), 0);
    EXPECT_FLOAT_EQ(m->RevisionScale().x, 2);
    EXPECT_FLOAT_EQ(m->RevisionPosition().y, 10);  // one set of revision values per file
    EXPECT_EQ(fx.RenderOrder().size(), 2u);
}

TEST_F(CompositeFiles, HeaderBlocksAndWordsOfTheFile) {
    // Left open on purpose, so that each case can add its own keys before closing the block or not
    // close it at all.
    const std::string mesh = "MESH_OBJECT_BEGIN:\nMESH_FILENAME: " + ring + "\n";
    const struct Case {
        const char* name;
        std::string text;
        int result;
        int children;
        int zbuffer;  // of the first child when a mesh, else -1
    } cases[] = {
        {"lower-case header", "manager:\n" + mesh + "MESH_OBJECT_END:\n", 1, 1, 0},
        {"BEGIN first", "BEGIN\nMANAGER:\n" + mesh + "MESH_OBJECT_END:\n", 0, 0, -1},
        {"keys after END:", "MANAGER:\nEND:\n" + mesh + "MESH_USEZBUFFER: FALSE\nMESH_OBJECT_END:\n",
         1, 1, 0},
        {"zbuffer 0 is on", "MANAGER:\n" + mesh + "MESH_USEZBUFFER: 0\nMESH_OBJECT_END:\n", 1, 1, 1},
        {"opened twice", "MANAGER:\n" + mesh + "MESH_OBJECT_BEGIN:\nMESH_USEZBUFFER: false\n"
                         "MESH_OBJECT_END:\nMESH_OBJECT_END:\n", 1, 1, 0},
        {"never closed", "MANAGER:\n" + mesh, 1, 0, -1},
        {"billboard without file", "MANAGER:\nBILLBOARD_OBJECT_BEGIN:\nBILLBOARD_OBJECT_END:\n", 0,
         0, -1},
        {"missing mesh file", "MANAGER:\nMESH_OBJECT_BEGIN:\nMESH_FILENAME: ..\\datas\\no.amd\n",
         0, 0, -1},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the size check below sees the lines of this load alone.
        Logged().clear();
        CFXManager fx;
        EXPECT_EQ(fx.LoadFile(Put("datas/fx/case.fxm", c.text).c_str()), c.result) << c.name;
        // A block joins the child list when its END line is met: a mesh left open loads with
        // result 1 but adds no child.
        EXPECT_EQ(fx.ChildCount(), c.children) << c.name;
        if (c.zbuffer >= 0 && fx.ChildCount() > 0) {
            // Without the key a mesh has the depth flag at 0. The words false and FALSE give 0 as
            // well, whereas "0" is not taken as false and turns it on.
            EXPECT_EQ(static_cast<CFXMesh*>(fx.GetChild(0))->UseZBuffer(), c.zbuffer) << c.name;
        }
        if (c.result == 0) {
            EXPECT_EQ(Logged().size(), 1u) << c.name;
        }
    }
    EXPECT_EQ(LoggedStarting("Wrong File : "), 0);  // cleared by the cases after it
    CFXManager wrong;
    wrong.LoadFile(Put("datas/fx/wrong.fxm", "BEGIN\n").c_str());
    EXPECT_EQ(LoggedStarting("Wrong File : ..\\datas\\fx\\wrong.fxm"), 1);
}

TEST_F(CompositeFiles, UVTransformTakesThreeNumbersWithOrWithoutAWord) {
    // A first word that is no number is passed over; the three numbers are then delay, u step and
    // v step in that order.
    for (const char* values : {"0.5 0.01 0.02", "scroll 0.5 0.01 0.02"}) {
        CFXManager fx;
        ASSERT_EQ(fx.LoadFile(Put("datas/fx/uv.fxm", "MANAGER:\nMESH_OBJECT_BEGIN:\nMESH_FILENAME: " +
                                                         ring + "\nMESH_UVTRANSFORM: " + values +
                                                         "\nMESH_OBJECT_END:\n")
                                  .c_str()),
                  1);
        auto* m = static_cast<CFXMesh*>(fx.GetChild(0));
        EXPECT_TRUE(m->UVEnabled()) << values;
        EXPECT_FLOAT_EQ(m->UVDelay(), 0.5f) << values;
        EXPECT_FLOAT_EQ(m->UStep(), 0.01f) << values;
        EXPECT_FLOAT_EQ(m->VStep(), 0.02f) << values;
    }
}

TEST_F(CompositeFiles, RenderRestoresSixStatesAndDrawsBackToFront) {
    CFXManager fx;
    ASSERT_EQ(fx.LoadFile(Put("datas/fx/two.fxm",
                              WriteFxmFile({std::nullopt,
                                            {Obj(false, aura), Obj(true, ring), Obj(false, aura)}}))
                              .c_str()),
              1);
    fx.GetChild(0)->SetWorldMatrix([] {
        gfx::D3DXMATRIX m;
        gfx::D3DXMatrixTranslation(&m, 0, 0, 1);
        return m;
    }());
    const gfx::D3DRENDERSTATETYPE states[6] = {gfx::D3DRS_CULLMODE,     gfx::D3DRS_LIGHTING,
                                               gfx::D3DRS_FOGENABLE,    gfx::D3DRS_ZENABLE,
                                               gfx::D3DRS_ZWRITEENABLE, gfx::D3DRS_ALPHABLENDENABLE};
    // Chosen to differ from what the children set while drawing, so that a state left behind would
    // show.
    const uint32_t before[6] = {gfx::D3DCULL_CW, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        dev.device->SetRenderState(states[i], before[i]);
    for (int i = 0; i < 3; ++i)
        fx.GetChild(i)->Update(0.01f);
    // The first child stands 1 farther along the view (the test camera looks along +z).
    fx.GetChild(0)->SetWorldMatrix([] {
        gfx::D3DXMATRIX m;
        gfx::D3DXMatrixTranslation(&m, 0, 0, 1);
        return m;
    }());
    fx.GetChild(2)->SetWorldMatrix([] {
        gfx::D3DXMATRIX m;
        gfx::D3DXMatrixTranslation(&m, 0, 0, 5);
        return m;
    }());
    EXPECT_EQ(fx.Render(), 1);
    for (int i = 0; i < 6; ++i) {
        // A value no state here has, so a read that writes nothing cannot pass as restored.
        gfx::DWORD v = 99;
        dev.device->GetRenderState(states[i], &v);
        EXPECT_EQ(v, before[i]) << i;
    }
    ASSERT_EQ(fx.RenderOrder().size(), 3u);
    // The depths are 5 for child 2, 1 for child 0 and 0 for the mesh, which was never moved.
    // Farthest first gives 2, 0, 1, while the child list itself keeps its order.
    EXPECT_EQ(fx.RenderOrder()[0], fx.GetChild(2));
    EXPECT_EQ(fx.RenderOrder()[1], fx.GetChild(0));
    EXPECT_EQ(fx.RenderOrder()[2], fx.GetChild(1));
    // Child-list changes keep the draw order in step: no removed child is drawn.
    ASSERT_EQ(fx.RemoveChild(2), 1);
    EXPECT_EQ(fx.RenderOrder().size(), 2u);
    fx.Render();
    for (IFXObject* o : fx.RenderOrder())
        EXPECT_TRUE(o == fx.GetChild(0) || o == fx.GetChild(1));
}

TEST_F(CompositeFiles, AttachedChildrenFollowTheirBones) {
    CFXManager fx;
    // The composite takes ownership of the children. The fourth names no bone and so shows the
    // placement of the NONE case.
    fx.AddChild(new CFXBillboard);
    fx.AddChild(new CFXBillboard);
    fx.AddChild(new CFXBillboard);
    fx.AddChild(new CFXBillboard);
    fx.GetChild(0)->SetFollowBone("Bip01 Spine");
    fx.GetChild(1)->SetFollowBone("dummy_weapon");
    fx.GetChild(2)->SetFollowBone("Bip01 Head");  // not in the skeleton
    BoneNode root;
    root.name = "Bip01";
    root.index = 0;
    root.child = std::make_unique<BoneNode>();
    root.child->name = "Bip01 Spine";
    root.child->index = 1;
    root.child->sibling = std::make_unique<BoneNode>();
    root.child->sibling->name = "dummy_weapon";
    root.child->sibling->index = 2;
    ModelInstance inst;
    inst.skeletonRoot = &root;
    inst.boneMatrices.resize(3);
    // Bones share one offset, so the different positions expected below come from how each child
    // combines bone and model, not from which bone it has.
    for (auto& m : inst.boneMatrices)
        gfx::D3DXMatrixTranslation(&m, 1, 2, 3);
    inst.world._41 = 100;
    fx.AttachToModel(&inst);
    EXPECT_EQ(fx.GetChild(0)->BoneIndex(), 1);
    EXPECT_EQ(fx.GetChild(1)->BoneIndex(), 2);
    // A name missing from the skeleton gives -1, which marks the child as having no bone.
    EXPECT_EQ(fx.GetChild(2)->BoneIndex(), -1);
    EXPECT_FLOAT_EQ(fx.WorldMatrix()._41, 100);  // the "NONE" child's snapshot
    fx.Update(0.01f);
    gfx::D3DXVECTOR3 p;
    // Spine child: bone 1 plus model 100. The weapon child ignores the model's 100, and the child
    // without a bone takes the 100 alone.
    EXPECT_FLOAT_EQ(fx.GetChild(0)->GetPosition(p).x, 101);  // bone plus position
    EXPECT_FLOAT_EQ(fx.GetChild(1)->GetPosition(p).x, 1);    // the weapon bone exactly
    EXPECT_FLOAT_EQ(fx.GetChild(3)->GetPosition(p).x, 100);
    // A bone index past the model's bones: neither moved nor updated.
    fx.GetChild(0)->SetBoneIndex(7);
    // Moves the old bone, so that a child still being placed by it would leave 101.
    inst.boneMatrices[1]._41 = 50;
    fx.Update(0.01f);
    EXPECT_FLOAT_EQ(fx.GetChild(0)->GetPosition(p).x, 101);
}

TEST_F(CompositeFiles, CloneAndMesh) {
    CFXManager fx;
    ASSERT_EQ(fx.LoadMesh(ring.c_str()), 1);
    ASSERT_EQ(fx.ChildCount(), 1);
    // A composite made straight from a mesh has no file to name a bone, so the child gets this
    // fixed one.
    EXPECT_EQ(fx.GetChild(0)->FollowBone(), "Bip01 Footsteps");
    fx.AddChild(new CFXMesh);  // never loaded: cannot be cloned
    // One child that cannot be cloned makes the whole clone fail; no partial composite is
    // returned.
    EXPECT_EQ(fx.Clone(), nullptr);
    CFXManager empty;
    // With no children nothing is left to play, so an empty composite counts as finished at once.
    EXPECT_TRUE(empty.IsFinished());
}

// ---- the index -------------------------------------------------------------------------------

class Index : public CompositeFiles {
protected:
    void SetUp() override {
        CompositeFiles::SetUp();
        glow = Put("datas/fx/glow.fxm", WriteFxmFile({std::string("Bip01 Spine"),
                                                      {Obj(false, aura), Obj(true, ring)}}));
    }
    void Read(const std::string& text) {
        // Goes through Put so that the cached file state is dropped before the index is read
        // again.
        Put("datas/effect/fxIndex.txt", text);
        Registry().ReadIndex("..\\datas\\effect\\fxIndex.txt");
    }
    std::string glow;
};

TEST_F(Index, SectionsEntriesAndFolders) {
    Read("// top\n<MUGONG_ASE_PC>\n12 sword_fx.fxm note\n// inside\n13 blade.amd\n14 odd.FxM\n"
         "12 other.fxm\n<mugong_ase_enemy> \n20 lost.amd\n<gigong_ase_pc>\n30x ring.amd\n"
         "<item_parts_effect>\n12390 SHOES glow.fxm\n12391 shoes glow.fxm\n<npc_effect>\n"
         "1234 HIT glow.fxm\n<unknown>\n40 skipped.amd\n");
    const auto& t = Registry().IndexTables();
    const auto& pc = t.files[0];
    EXPECT_EQ(pc.at(12), "..\\datas\\fx\\sword_fx.fxm");
    // The ending picks the folder: ".fxm" leads to the fx folder and anything else to effect\amd.
    // The comparison is case-sensitive, which is why odd.FxM lands among the models.
    EXPECT_EQ(pc.at(13), "..\\datas\\effect\\amd\\blade.amd");
    EXPECT_EQ(pc.at(14), "..\\datas\\effect\\amd\\odd.FxM");
    // The tag with the blank also closes the section before it, as entry 20 is not added here
    // either.
    EXPECT_EQ(pc.size(), 3u);  // the second 12 is ignored
    EXPECT_TRUE(t.files[2].empty());  // a tag with a trailing blank is no tag
    // Digits are read up to the first other character, so "30x" is entry 30.
    EXPECT_EQ(t.files[3].at(30), "..\\datas\\effect\\amd\\ring.amd");
    EXPECT_EQ(t.itemParts.size(), 1u);
    // The key is the item number times 10 plus the part: 12390 x 10 + 3 for SHOES.
    EXPECT_EQ(t.itemParts.count(123903), 1u);
    // The npc key leaves two digits for the action: 1234 x 100 + 16 for HIT.
    EXPECT_EQ(t.npc.count(123416), 1u);
    // Part words must be in capitals. The reported number counts comment and tag lines too.
    EXPECT_EQ(LoggedStarting("fxIndex.txt line 14 : shoes is no item part"), 1);
    // An unknown tag sends its entries nowhere instead of letting them fall into the section
    // before.
    for (const auto& f : t.files)
        EXPECT_EQ(f.count(40), 0u);
}

// The fifth digit counted from the left becomes 0, so variants of an item share one entry; shorter
// numbers pass unchanged. The last case shows that the upper 32 bits of the id are dropped first.
TEST_F(Index, ItemNumbersShareTheirFifthDigit) {
    const struct {
        int64_t id;
        int64_t number;
    } cases[] = {{12395, 12390}, {123456789, 123406789}, {1234, 1234}, {7, 7},
                 {(int64_t(5) << 32) | 12395, 12390}};
    for (const auto& c : cases)
        EXPECT_EQ(FX::ItemPartsNumber(c.id), c.number) << c.id;
}

TEST_F(Index, EffectsByNumberAreClonesThatOutliveTheRegistry) {
    Read("<mugong_ase_pc>\n1 ring.amd\n2 glow.fxm\n<item_parts_effect>\n12390 CLOTHES glow.fxm\n"
         "<npc_effect>\n1234 HIT ring.amd\n");
    CASEModel* model = Registry().FindModel(FX::FxTable::kMugongAsePc, 1);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(Registry().FindModel(FX::FxTable::kMugongAsePc, 1), model);  // shared
    // Entry 2 is a composite file, which has no single model to give.
    EXPECT_EQ(Registry().FindModel(FX::FxTable::kMugongAsePc, 2), nullptr);
    CFXManager* a = Registry().CreateEffect(FX::FxTable::kMugongAsePc, 2);
    CFXManager* b = Registry().CreateEffect(FX::FxTable::kMugongAsePc, 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->ChildCount(), 2);
    a->Release();
    delete a;
    // 12395 is first reduced to 12390, and part 0 stands for CLOTHES in the index above. Part 1
    // has no entry and gives null.
    CFXManager* part = Registry().CreateItemPartsEffect(12395, 0);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(Registry().CreateItemPartsEffect(12395, 1), nullptr);
    CFXManager* npc = Registry().CreateNpcEffect(1234, 16);
    ASSERT_NE(npc, nullptr);
    EXPECT_EQ(npc->ChildCount(), 0);  // no such model in the fx folder: an empty composite, kept
    // A second request for the empty composite must succeed as well, and without an error line in
    // the log.
    CFXManager* again = Registry().CreateNpcEffect(1234, 16);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(LoggedStarting("EFFECT"), 0);
    delete again;

    // Drops the registry's own sources and models while b, part and npc are still held by the
    // test.
    Registry().ReleaseResources();
    EXPECT_EQ(Registry().FindModel(FX::FxTable::kMugongAsePc, 1), nullptr);
    EXPECT_EQ(Registry().CreateEffect(FX::FxTable::kMugongAsePc, 2), nullptr);
    // The clone kept past the release still plays and draws its own copy.
    auto* mesh = static_cast<CFXMesh*>(b->GetChild(1));
    // Entry 2 lists the billboard first and the ring second, so child 1 is the mesh.
    ASSERT_NE(mesh->Model(), nullptr);
    EXPECT_STREQ(mesh->Model()->Meshes()->nodeName, "Ring01");
    b->Update(0.1f);
    EXPECT_EQ(b->Render(), 1);
    // The caller owns what the registry creates: each effect is released and then deleted, here
    // after the registry has let go of its own.
    for (CFXManager* fx : {b, part, npc}) {
        fx->Release();
        delete fx;
    }
}

}  // namespace
