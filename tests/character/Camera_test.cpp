/*
 * Drives a CAM frame by frame and checks its distance, pitch, matrices and the number of times it
 * recomputed the view. The camera reads its input from g_in, which a test changes between frames,
 * and Frame then moves the tick on and sends one update message. Post plays the followed character
 * and answers the matrix queries, while the recording terrain and octree are objects the camera
 * looks up and sends messages to. SetUp resets g_in and installs the input source before it
 * creates the camera.
 */
#include "character/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "CharacterTestEnv.h"
#include "fakes/RecordingObject.h"

using namespace chartest;
namespace gfx = platform::gfx;

namespace {

// Global because the input source is a plain function pointer and can't carry a fixture with it.
CameraInputs g_in;
CameraInputs TestInputs() {
    return g_in;
}

// A target that stands at a fixed place, as a character answers the camera's matrix queries.
class Post : public OBJECT {
public:
    Post() : OBJECT(ObjectClassId::kPlayerCharacter, false) {
        gfx::D3DXMatrixIdentity(&world);
        gfx::D3DXMatrixIdentity(&facing);
    }
    // Message 1002 asks for a matrix: parameter 1 gets the facing and other values the world
    // matrix. The answer is the address of a member, so a test can move the target by writing to
    // it.
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == 1002)
            return reinterpret_cast<intptr_t>(param == 1 ? &facing : &world);
        return 0;
    }
    gfx::D3DXMATRIX world, facing;
};

struct CameraFixture : CharacterWorld {
    fakes::RecordingObject terrain{"terrain", ObjectClassId::kTerrain};
    fakes::RecordingObject octree{"octree", ObjectClassId::kOctree};
    Post post;
    CAM* cam = nullptr;

    void SetUp() override {
        CharacterWorld::SetUp();
        g_in = CameraInputs{};
        g_in.dt = 1.0f / 60;
        // Equal current and previous positions mean no drag, and x 500 is far from both turning
        // edges.
        g_in.mouseX = g_in.prevMouseX = 500;
        g_in.mouseY = g_in.prevMouseY = 400;
        g_in.screenWidth = 1024;
        SetCameraInputSource(&TestInputs);
        cam = new CAM;
        cam->SetTarget(&post);
    }
    void TearDown() override {
        // The camera goes first, while its target and the recorded objects still exist.
        delete cam;
        CharacterWorld::TearDown();
    }
    void Frame() {
        g_in.tick += 16;
        cam->OnMessage(CameraMessage::kUpdate, 1, 0);
    }
    int Refreshes() const {
        int n = 0;
        // Adds the comparison as 0 or 1, which counts the refresh messages the octree has received
        // so far.
        for (const auto& r : octree.received)
            n += r.kind == CameraMessage::kOctreeRefresh;
        return n;
    }
    float EyeDistance() const {
        const gfx::D3DXVECTOR3 d = cam->eye - cam->lookAt;
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
};

TEST_F(CameraFixture, PitchSetsTheDistanceOfTheEye) {
    struct Case {
        float pitch, factor;
    };
    // The factor stays at 1.4 from pitch 30 up and at 0.4 from -30 down, with 0.9 in the middle.
    // For a distance of 40 the eye is 56, 16 or 36 units away.
    for (const Case& c : {Case{30, 1.4f}, Case{50, 1.4f}, Case{-30, 0.4f}, Case{-60, 0.4f},
                          Case{0, 0.9f}}) {
        cam->pitch = c.pitch;
        cam->distance = 40;
        // The fields are written directly, so the flag has to ask for a new view.
        cam->viewChanged = 1;
        Frame();
        EXPECT_NEAR(EyeDistance(), c.factor * 40, 1e-3) << c.pitch;
        EXPECT_FLOAT_EQ(cam->lookAt.y, 8.0f);
    }
}

TEST_F(CameraFixture, DraggingClampsThePitch) {
    g_in.prevMouseY = 0;
    // A huge move in either direction ends at a limit, and the limits differ: 80 on one side and
    // -78 on the other.
    g_in.mouseY = 10000;
    cam->OnMessage(CameraMessage::kKeyHeld, CameraInput::kRightButton, 0);
    EXPECT_FLOAT_EQ(cam->pitch, 80);
    g_in.mouseY = -20000;
    cam->OnMessage(CameraMessage::kKeyHeld, CameraInput::kRightButton, 0);
    EXPECT_FLOAT_EQ(cam->pitch, -78);
    EXPECT_EQ(cam->userAdjusted, 1);
}

TEST_F(CameraFixture, WheelZoomsThreePerFrameWithinLimits) {
    for (int i = 0; i < 5; ++i) {
        // The wheel value is a running total, so a frame in which it does not change zooms
        // nothing.
        g_in.wheel += 120;
        Frame();
    }
    // The distance starts at 60, and five frames of 3 bring it to 45. Twenty more would pass below
    // zero, so it stops at 10; on the way back it stops at 60.
    EXPECT_FLOAT_EQ(cam->distance, 45);
    Frame();  // no turn: no change
    EXPECT_FLOAT_EQ(cam->distance, 45);
    for (int i = 0; i < 20; ++i) {
        g_in.wheel += 120;
        Frame();
    }
    EXPECT_FLOAT_EQ(cam->distance, 10);
    for (int i = 0; i < 30; ++i) {
        g_in.wheel -= 360;
        Frame();
    }
    EXPECT_FLOAT_EQ(cam->distance, 60);
    cam->SetCloseUp(0, 0);
    g_in.wheel += 120;
    Frame();
    EXPECT_FLOAT_EQ(cam->distance, 33);  // the wheel does nothing in a close-up
}

TEST_F(CameraFixture, ScreenEdgesTurnTheCamera) {
    struct Case {
        int x;
        int turn;  // -1 left, 0 none, 1 right
    };
    // With a width of 1024 the camera turns for x from -19 to 0 and from 1020 to 1038. The values
    // just outside each band, -20, 1, 1019 and 1039, must not turn it.
    const Case cases[] = {{-19, -1}, {0, -1}, {-20, 0}, {1, 0},   {1019, 0},
                          {1020, 1}, {1038, 1}, {1039, 0}, {500, 0}};
    for (const Case& c : cases) {
        // Starts each case without a turn, so the matrix shows the effect of one frame alone.
        gfx::D3DXMatrixIdentity(&cam->yawMatrix);
        g_in.mouseX = g_in.prevMouseX = c.x;
        Frame();
        const float s = cam->yawMatrix._13;  // sin of the turn about y
        if (c.turn == 0)
            EXPECT_FLOAT_EQ(s, 0) << c.x;
        else
            EXPECT_EQ(s < 0 ? 1 : -1, c.turn) << c.x << " " << s;
    }
}

TEST_F(CameraFixture, AnEyeTooCloseIsPushedBackAlongItsLine) {
    // A terrain that pulls the eye to 4 units (horizontally) from the look-at point.
    SetCameraClip([](OBJECT*, gfx::D3DXVECTOR3& eye, const gfx::D3DXVECTOR3&) {
        // Odd calls pull the eye in and even calls leave it where it is.
        static int calls = 0;
        if (++calls % 2 == 1)
            eye = gfx::D3DXVECTOR3(0, 10, 4);
    });
    cam->viewChanged = 1;
    Frame();
    SetCameraClip(nullptr);
    gfx::D3DXVECTOR3 flat = cam->eye - cam->lookAt;
    flat.y = 0;
    // The look-at point is at height 8, so the pulled eye is 4 across and 2 up. Pushed out to 6
    // across on the same line, it is 2 * 6 / 4 = 3 up.
    EXPECT_NEAR(std::sqrt(flat.x * flat.x + flat.z * flat.z), 6.0f, 1e-4);
    EXPECT_NEAR(cam->eye.y - cam->lookAt.y, 3.0f, 1e-4);  // the same line: 2 up for 4 across
    // Keeps the distance the clip left, not the 6 after the push.
    EXPECT_NEAR(cam->horizontalDistance, 4.0f, 1e-4);
}

TEST_F(CameraFixture, AStillViewIsNotRecomputed) {
    Frame();
    const int computed = cam->computeCount, refreshed = Refreshes();
    EXPECT_GE(computed, 1);
    EXPECT_GE(refreshed, 1);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(cam->computeCount, computed);
    EXPECT_EQ(Refreshes(), refreshed);
    // _41 is the x translation of the world matrix; this change alone must cause exactly one new
    // computation.
    post.world._41 = 5;  // the target moves
    Frame();
    EXPECT_EQ(cam->computeCount, computed + 1);
}

TEST_F(CameraFixture, ShakeRunsSixteenFramesAndRestoresTheView) {
    Frame();
    const gfx::D3DXMATRIX rest = cam->View();
    cam->OnMessage(CameraMessage::kShake, 0, 0);
    // The table index for the first seven frames, taken from the phase before each frame: its
    // whole part, held at 3.
    const int expectedEntry[] = {0, 0, 1, 2, 3, 3, 0};
    int frames = 0;
    // The limit of 100 ends the loop even if the shake does not stop by itself.
    while (SharedCamera().shakeActive && frames < 100) {
        const float phase = SharedCamera().shakePhase;
        Frame();
        if (frames < 7) {
            const int i = std::min(3, static_cast<int>(phase));
            EXPECT_EQ(i, expectedEntry[frames]) << frames;
        }
        ++frames;
    }
    EXPECT_EQ(frames, 16);
    // Compared byte by byte: the view must come back exactly, without a remainder from the shake.
    EXPECT_EQ(std::memcmp(&cam->View(), &rest, sizeof rest), 0);
}

TEST_F(CameraFixture, CloseUpInAndOut) {
    SetOwnObjectId(1);
    // The target gets the player's own object id before the close-up is asked for.
    post.objectId = 1;
    cam->SetCloseUp(1, 0);  // leaving without having entered changes nothing
    EXPECT_EQ(SharedCamera().closeUpState, 0);
    EXPECT_FLOAT_EQ(cam->distance, 60);
    post.facing._33 = 1;
    cam->SetCloseUp(0, 1);
    EXPECT_EQ(SharedCamera().closeUpState, 1);
    EXPECT_FLOAT_EQ(cam->distance, 33);
    EXPECT_FLOAT_EQ(cam->pitch, -6);
    EXPECT_FLOAT_EQ(cam->extraHeight, 15);
    // -1 against the facing matrix's 1 is a half turn about y.
    EXPECT_FLOAT_EQ(cam->yawMatrix._33, -1);
    // The message with parameter 1 leaves the close-up: distance, pitch and extra height return to
    // 60, 30 and 0, while the state moves on to 2 and not back to 0.
    cam->OnMessage(CameraMessage::kCloseUp, 1, 0);
    EXPECT_EQ(SharedCamera().closeUpState, 2);
    EXPECT_FLOAT_EQ(cam->distance, 60);
    EXPECT_FLOAT_EQ(cam->pitch, 30);
    EXPECT_FLOAT_EQ(cam->extraHeight, 0);
    EXPECT_EQ(cam->followMode, 0);
}

TEST_F(CameraFixture, NoTerrainNoViewUpdate) {
    // The terrain goes away: the step ends after looking for it.
    terrain.classId = ObjectClassId::kDefault;
    cam->viewChanged = 1;
    const int computed = cam->computeCount;
    Frame();
    // The count stays the same although viewChanged asked for a new view.
    EXPECT_EQ(cam->computeCount, computed);
    terrain.classId = ObjectClassId::kTerrain;
}

}  // namespace
