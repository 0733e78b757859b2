#pragma once
// The quest-movie player: a short scripted cinematic inside the running world. A scenario text
// file names actors (the own character's look and monsters) walking and acting along
// waypoints, camera keys, dialog lines with voices and music cues, all keyed to whole seconds
// of the movie's own clock. While a movie plays two black bars frame the screen, the line of
// the moment is centred in the lower bar, the movie drives the camera and draws its actors.
//
// One object of class 78 on layer 21, one per process (Instance). It is no window: it has no
// interface-manager slot. Everything runs on the main thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "platform/gfx/d3dx/D3DXMath.h"

struct ModelInstance;
struct AniRecord;
class TRfont;
namespace rozu {
class cTexture;
}
namespace platform::font {
class Font;
}

constexpr int32_t kQuestPlayLayer = 21;
constexpr int kMsgQuestPlayLoad = 1104;  // param: the scenario file's path
constexpr int kMsgQuestPlayStop = 1110;
constexpr int kMsgCharacterModel = 1024;  // to the local player: its model instance
constexpr int kMsgOctreeCull = 1027;      // to the map octree

constexpr size_t kMovieWordSize = 512;  // the scenario reader's word buffer
constexpr size_t kMovieTextSize = 512;  // one dialog line with its newline
constexpr size_t kMovieFileNameSize = 128;
constexpr size_t kMovieAnimationNameSize = 80;

constexpr int kMovieWalk = 0;
constexpr int kMovieHold = 1;
constexpr int kMovieOnce = 2;

// One motion of an actor: walk to the next waypoint, hold an animation for parameter + 1
// seconds, or play the animation once.
struct MovieMotion {
    std::string name;
    int32_t mode = kMovieWalk;
    int32_t parameter = 0;
};

struct MovieActor {
    ModelInstance* model = nullptr;  // owned; released through the services
    std::vector<platform::gfx::D3DXVECTOR3> waypoints;
    std::vector<MovieMotion> motions;
    AniRecord* animation = nullptr;  // the animation cache's
    platform::gfx::D3DXMATRIX facing = Identity();
    platform::gfx::D3DXVECTOR3 step{0, 0, 0};
    platform::gfx::D3DXVECTOR3 position{0, 0, 0};
    platform::gfx::D3DXVECTOR3 nextPoint{0, 0, 0};
    int32_t newSegment = 0;
    int32_t elapsedSeconds = 0;
    int32_t appearanceSecond = 0;
    int32_t waypointIndex = 0;
    int32_t motionIndex = 0;

    static platform::gfx::D3DXMATRIX Identity() {
        platform::gfx::D3DXMATRIX m;
        platform::gfx::D3DXMatrixIdentity(&m);
        return m;
    }
};

struct MovieCameraKey {
    MovieCameraKey() = default;
    MovieCameraKey(int32_t mode, float speed, float heightLimit, float riseSpeed, int32_t actor,
                   float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
                   float targetZ)
        : mode(mode),
          speed(speed),
          heightLimit(heightLimit),
          riseSpeed(riseSpeed),
          actor(actor),
          eye(eyeX, eyeY, eyeZ),
          target(targetX, targetY, targetZ) {}
    int32_t mode = 0;
    float speed = 0;
    float heightLimit = 0;
    float riseSpeed = 0;
    int32_t actor = 0;
    platform::gfx::D3DXVECTOR3 eye{0, 0, 0};
    platform::gfx::D3DXVECTOR3 target{0, 0, 0};
};

struct MovieLine {
    char text[kMovieTextSize] = {};  // the file's line, newline kept
    int32_t startSecond = 0;
    uint32_t colour = 0;  // ARGB
    char voice[kMovieFileNameSize] = {};
};

struct MovieMusicCue {
    int32_t startSecond = 0;
    char name[kMovieFileNameSize] = {};
    int32_t pending = 0;
};

// One vertex of the letterbox bars: pre-transformed, black, textured.
struct CurtainVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(CurtainVertex) == 28);
// The top bar (index 0) and the bottom bar (1) of a W x H back buffer, four strip vertices each.
void CurtainBar(int bar, int width, int height, CurtainVertex out[4]);
// The characters of a dialog line as its centring counts them: one per single byte, one per
// lead byte with its trail; 0xFF bytes (and a lead byte before one) are passed over.
int CountLineCharacters(const char* text);

// The values of the player that live as long as the process does.
struct MovieProcessValues {
    int32_t lineIndex = 0;
    int32_t cueIndex = 0;
    double lastTick = 0;
    double holdTick = 0;  // shared by every actor's hold
    float height3 = 0, height4 = 0, height5 = 0, height6 = 0;
    float rise5 = 0, rise6 = 0;
};
MovieProcessValues& MovieValues();

class CQuestPlay : public OBJECT, public QuestMovieLink {
public:
    CQuestPlay();
    ~CQuestPlay() override;

    // The one player of the process, null while none exists.
    static CQuestPlay* Instance();

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    OBJECT* MovieObject() override { return this; }
    bool MoviePlaying() override { return playing != 0; }

    // The dialog font and the curtain picture (the device must exist).
    int CreateResources();
    const TRfont* DialogFont() const { return font_.get(); }

    void Update();
    void Draw();
    void Reset();
    void Stop();

    // 1 with playback started, 0 when the file cannot be opened.
    int LoadScenario(const char* path);
    // The same over a scenario already in memory (the file's bytes).
    int LoadScenarioText(const char* data, size_t size);

    void TickClock();
    void TryAutoStart();
    void CheckEnd();
    void DrawCurtain();
    void DrawLines();
    void UpdateMusic();

    // Actors.
    void UpdateActors();
    static void BuildHeading(const platform::gfx::D3DXVECTOR3& current,
                             const platform::gfx::D3DXVECTOR3& next,
                             platform::gfx::D3DXMATRIX* facing);
    // 0 when bound; kLoadFailed (the actor keeps its animation) when none of that name exists.
    static constexpr int32_t kLoadFailed = static_cast<int32_t>(0x80004005u);
    int32_t LoadActorMotion(const char* name, MovieActor& actor);

    // Camera.
    void AdvanceCameraKey();
    void UpdateCamera(int mode);
    void CameraFixed();
    void CameraTrack();
    void CameraFollow();
    void CameraOrbit();
    void CameraOrbitReverse();
    void CameraDollyIn();
    void CameraDollyOut();
    void CameraStrafeLeft();
    void CameraStrafeRight();
    void CameraRise();
    void CameraSink();
    void AddOrbitAngle(float value) { orbitAngle += value; }

    std::vector<std::unique_ptr<MovieActor>> actors;
    std::vector<MovieCameraKey> cameraKeys;
    std::vector<MovieLine> lines;
    std::vector<int32_t> eventSeconds;
    std::vector<MovieMusicCue> musicCues;
    int32_t totalTime = 0;
    int32_t currentSecond = 0;
    int32_t eventIndex = 0;
    int32_t keyIndex = 0;
    int32_t cameraMode = 2;
    int32_t startedCount = 0;
    int32_t mapRect[4] = {115, 9, 118, 11};  // min x, min y, max x, max y
    int32_t fade = 0;                        // read from the scenario, not used
    int32_t playing = 0;
    int32_t newKey = 0;
    int32_t lineShowing = 0;
    float orbitAngle = 0;

    // The camera as the last mode left it (what the view was made from).
    platform::gfx::D3DXVECTOR3 eye{0, 0, 0};
    platform::gfx::D3DXVECTOR3 target{0, 0, 0};

private:
    void ReleaseActors();
    void ClearLists();
    void Orbit(float direction, float& height, float& rise);
    void MoveStraight(const platform::gfx::D3DXVECTOR3& direction, float sign);
    void FinishView(const platform::gfx::D3DXVECTOR3& up);
    MovieActor* AimedActor(const MovieCameraKey& key);

    std::unique_ptr<platform::font::Font> fontFace_;
    std::unique_ptr<TRfont> font_;
    rozu::cTexture* curtain_ = nullptr;  // the texture pool's
};

// The file name of the scenario the automatic start plays, in the system code page.
extern const char kFixedScenarioName[];
