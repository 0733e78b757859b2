// The quest-movie player: its clock, end, curtain, dialog lines, voices and music, the
// automatic start's gate; the actors' motions; the camera keys and modes; the scenario reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "fakes/CoreDevice.h"
#include "fakes/LogCapture.h"
#include "fakes/RecordingObject.h"
#include "framework/DrawLayers.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/AniContainer.h"
#include "model/D3DModel.h"
#include "model/ModelFiles.h"
#include "model/ModelParts.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/TestControl.h"
#include "windows/status/quests/movie/CQuestPlay.h"
#include "windows/status/quests/movie/MovieServices.h"

namespace {

namespace gfx = platform::gfx;
using gfx::D3DXVECTOR3;

// The neighbours of the player: a clock the test sets, a screen of 800 x 600, models that
// only keep their fields, animations that exist when the test names them.
struct FakeServices : MovieServices {
    // Seconds. Time stands still unless a test moves it, so the number of ticks is known exactly.
    double now = 100.0;
    // Seconds per frame, which scales animation and camera movement; it is independent of the
    // clock above, so a test may run many frames without a tick.
    float frame = 0.1f;
    bool clearKey = false;
    OBJECT* player = nullptr;
    int kind = 1, cls = 2;
    std::vector<std::string> music, voices;
    std::vector<ModelPartDesc> created;
    std::vector<std::unique_ptr<ModelInstance>> models;
    // Plain pointers for comparing. Deleting a model is noted here and nothing more, so the
    // instance stays alive in models until the services go.
    std::vector<ModelInstance*> deleted, drawn;
    std::map<std::string, std::unique_ptr<AniRecord>> anis;
    std::vector<std::string> loads;
    D3DXVECTOR3 rootDelta{0, 0, 0};
    int advances = 0, culls = 0, views = 0;
    // Starts at -1 so that a test can see whether the camera was set at all.
    D3DXVECTOR3 camEye{-1, -1, -1}, camTarget{-1, -1, -1};
    gfx::D3DXMATRIX view{};
    gfx::IDirect3DDevice9* device = nullptr;
    bool modelsFail = false;

    // Registers an animation under a name. The map owns the record, so the returned pointer holds
    // until the same name is added again.
    AniRecord* AddAni(const std::string& name, uint8_t fps, uint32_t length) {
        auto rec = std::make_unique<AniRecord>();
        rec->name = name;
        rec->header[modelfiles::kAniFpsOffset] = fps;
        rec->endTime = length;
        AniRecord* r = rec.get();
        anis[name] = std::move(rec);
        return r;
    }

    double NowSeconds() override { return now; }
    float FrameSeconds() override { return frame; }
    int ScreenWidth() override { return 800; }
    int ScreenHeight() override { return 600; }
    bool ClearKeyDown() override { return clearKey; }
    void PlayMusic(const char* path) override { music.push_back(path); }
    void PlayVoice(const char* path) override { voices.push_back(path); }
    OBJECT* LocalPlayerObject() override { return player; }
    void OwnLook(int* k, int* c) override {
        *k = kind;
        *c = cls;
    }
    // The description is noted before the failure switch is looked at, so a refused model still
    // counts as asked for.
    ModelInstance* CreateModel(ModelPartDesc& desc) override {
        created.push_back(desc);
        if (modelsFail)
            return nullptr;
        models.push_back(std::make_unique<ModelInstance>());
        return models.back().get();
    }
    void DeleteModel(ModelInstance* inst) override { deleted.push_back(inst); }
    // A name that was not registered gives null, which is how a test stages a missing animation
    // file.
    AniRecord* LoadAnimation(const char* name, ModelInstance*) override {
        loads.push_back(name);
        auto it = anis.find(name);
        return it == anis.end() ? nullptr : it->second.get();
    }
    void SetAnimation(ModelInstance* inst, AniRecord* rec) override {
        inst->header = rec->header;
        inst->endTime = rec->endTime;
    }
    // With 4,800 ticks a second and a frame of 0.1 s the time grows by 480.
    void AdvanceAnimation(ModelInstance* inst) override {
        ++advances;
        inst->time += inst->ticksPerSecond * frame;
    }
    // Returns the movement the test chose and leaves the model's time alone, so walks can be
    // driven without a real animation.
    D3DXVECTOR3 AnimateWithRootMotion(ModelInstance*, AniRecord*) override { return rootDelta; }
    void DrawModel(ModelInstance* inst) override { drawn.push_back(inst); }
    void SetCamera(const D3DXVECTOR3& e, const D3DXVECTOR3& t) override {
        camEye = e;
        camTarget = t;
    }
    void SetView(const gfx::D3DXMATRIX& v) override {
        view = v;
        ++views;
    }
    void CullMap() override { ++culls; }
    gfx::IDirect3DDevice9* Device() override { return device; }
};

struct QuestPlayTest : ::testing::Test {
    QuestPlayTest() {
        // The object list, the services and the movie values are global, so they are put in a
        // known state before the player is created and starts using them.
        ResetObjectListForTests();
        SetMovieServices(&services);
        MovieValues() = MovieProcessValues{};
        // Both ticks are set to the present moment; otherwise the first update could see time as
        // already passed.
        MovieValues().lastTick = services.now;
        MovieValues().holdTick = services.now;
        play = std::make_unique<CQuestPlay>();
    }
    ~QuestPlayTest() override {
        // The player is destroyed while the services it talks to are still registered.
        play.reset();
        SetMovieServices(nullptr);
        SetQuestMovieProvider(nullptr);
        ResetObjectListForTests();
    }
    // Gives 1 when the text was loaded. The length is passed along, so the reader does not depend
    // on a closing zero.
    int Load(const std::string& text) { return play->LoadScenarioText(text.data(), text.size()); }
    // One update a second later.
    void Second() {
        // 1.5 and not 1.0, because a tick wants more than one second to have passed.
        services.now += 1.5;
        play->Update();
    }

    FakeServices services;
    std::unique_ptr<CQuestPlay> play;
};

// ---- the player ----

TEST_F(QuestPlayTest, TheClockAdvancesOneSecondPerUpdateAtMost) {
    ASSERT_EQ(Load("totaltime 100 end"), 1);
    // Five seconds still count as one. The tick moves to the present, so the remaining time is
    // dropped and not caught up by the following updates.
    services.now += 5.0;  // a long frame
    play->Update();
    EXPECT_EQ(play->currentSecond, 1);
    play->Update();  // no time has passed since the last tick
    EXPECT_EQ(play->currentSecond, 1);
    // This update does not tick, and it leaves the last tick where it was. The 0.01 added below
    // therefore makes 1.01 seconds in all, which is enough.
    services.now += 1.0;  // exactly one second is not more than one
    play->Update();
    EXPECT_EQ(play->currentSecond, 1);
    services.now += 0.01;
    play->Update();
    EXPECT_EQ(play->currentSecond, 2);
}

TEST_F(QuestPlayTest, TotalTimeZeroEndsAtTheFirstUpdateBeforeTheCamera) {
    // The scenario has a camera key due at second 0, so a camera step taken before the end check
    // would show up in the view count.
    ASSERT_EQ(Load("totaltime 0 event 1 totalcam 1 time 0 "
                   "camera 2 0 0 0 0 1 2 3 4 5 6 end"),
              1);
    EXPECT_TRUE(play->MoviePlaying());
    play->Update();
    EXPECT_FALSE(play->MoviePlaying());
    EXPECT_EQ(services.views, 0) << "the end check comes before the camera";
    EXPECT_TRUE(play->cameraKeys.empty());
}

TEST_F(QuestPlayTest, ResetAndStopValues) {
    ASSERT_EQ(Load("mapminmax -1 -1 1 1 totaltime 9 end"), 1);
    // Values that differ from the resting ones, so that the expectations below can tell what is
    // cleared from what is kept.
    play->orbitAngle = 0.75f;
    play->startedCount = 3;
    play->currentSecond = 4;
    play->Stop();
    EXPECT_EQ(play->playing, 0);
    EXPECT_EQ(play->startedCount, 0);
    EXPECT_EQ(play->currentSecond, 0);
    EXPECT_EQ(play->totalTime, 0);
    EXPECT_EQ(play->cameraMode, 2);
    // The gate closes: a finished movie does not start the fixed one again.
    EXPECT_EQ(std::vector<int>(play->mapRect, play->mapRect + 4),
              (std::vector<int>{115, 9, 118, 11}));
    // The orbit angle is the one value here that outlives the stop; the next orbit goes on from
    // it.
    EXPECT_FLOAT_EQ(play->orbitAngle, 0.75f);

    play->mapRect[0] = 0;
    play->startedCount = 2;
    play->Reset();
    EXPECT_EQ(play->startedCount, 0);
    EXPECT_EQ(play->mapRect[0], 115);
    EXPECT_FLOAT_EQ(play->orbitAngle, 0.75f);
}

// The fixed scenario lies in the install's scriptor folder: an open gate plays it once, and a
// movie's end does not open the gate again.
TEST_F(QuestPlayTest, TheFixedScenarioStartsOnlyThroughAnOpenGate) {
    fakes::LogCapture scratch;
    const std::string saved = InstallRoot();
    // The install root is pointed at a scratch folder for this test and put back at its end,
    // because the player builds the scenario's path from it.
    std::snprintf(InstallRoot(), kInstallRootSize, "%s", scratch.Dir().string().c_str());
    // The folder is created with forward slashes and the file is named with backslashes; both have
    // to lead to the same place.
    const std::string fixed = std::string(InstallRoot()) + "\\datas\\scriptor\\" + kFixedScenarioName;
    ASSERT_TRUE(platform::fs::CreateDirectories(scratch.Dir().string() + "/datas/scriptor"));
    const std::string text = "totaltime 1 end";
    ASSERT_TRUE(platform::fs::WriteWholeFile(fixed, text.data(), text.size()));
    fakes::RecordingObject own("own", ObjectClassId::kPlayerCharacter);
    services.player = &own;

    play->Update();  // the reset's gate (115, 9, 118, 11) leaves out the point (0, 0)
    EXPECT_FALSE(play->MoviePlaying());
    // The rectangle from (-1, -1) to (1, 1) takes in the point (0, 0), so the gate is open.
    play->mapRect[0] = play->mapRect[1] = -1;
    play->mapRect[2] = play->mapRect[3] = 1;
    play->Update();
    EXPECT_TRUE(play->MoviePlaying());
    EXPECT_EQ(play->startedCount, 1);
    EXPECT_EQ(play->totalTime, 1);

    // With a total time of 1 the tick brings the clock to the end, but the movie is closed by the
    // update after it.
    Second();        // the clock reaches the total time
    play->Update();  // the end
    ASSERT_FALSE(play->MoviePlaying());
    // The end put the gate back to its resting rectangle, which does not contain (0, 0), so these
    // updates find it closed.
    play->Update();
    play->Update();
    EXPECT_FALSE(play->MoviePlaying()) << "a finished movie is not played again";
    std::snprintf(InstallRoot(), kInstallRootSize, "%s", saved.c_str());
}

TEST_F(QuestPlayTest, TheAutomaticStartWantsAPlayerAnOpenGateAndNoEarlierStart) {
    fakes::RecordingObject own("own", ObjectClassId::kPlayerCharacter);
    play->mapRect[0] = play->mapRect[1] = -1;
    play->mapRect[2] = play->mapRect[3] = 1;
    play->Update();  // no player: nothing asked
    EXPECT_TRUE(own.received.empty());
    services.player = &own;
    // The gate is open and a player is there; the count alone holds the start back.
    play->startedCount = 1;
    play->Update();
    EXPECT_TRUE(own.received.empty()) << "a start already counted";
    // Clearing and starting happen in the same update: the count goes to 0 and the start is tried
    // at once.
    services.clearKey = true;  // the key clears the count; the fixed file is missing here
    play->Update();
    EXPECT_EQ(play->startedCount, 0);
    // The own character gets its message before the file is opened, so it has arrived even though
    // the load failed.
    ASSERT_EQ(own.received.size(), 1u) << "asked by the start; the load found no file";
    EXPECT_EQ(own.received[0].kind, kMsgCharacterModel);
    EXPECT_FALSE(play->MoviePlaying());
    EXPECT_EQ(play->mapRect[0], 115) << "the failed load began with its reset";
}

TEST_F(QuestPlayTest, TheCurtainBarsCoverTheTopSeventhAndTheBottomFifth) {
    struct Case {
        int bar;
        float xy[4][2];
    };
    const float h = 600.0f;
    const Case cases[] = {
        {0, {{-0.5f, h / 7.7f - 0.5f}, {-0.5f, -0.5f}, {799.5f, h / 7.7f - 0.5f}, {799.5f, -0.5f}}},
        {1, {{-0.5f, h - 0.5f}, {-0.5f, h / 1.27f - 0.5f}, {799.5f, h - 0.5f},
             {799.5f, h / 1.27f - 0.5f}}},
    };
    // The corners run bottom left, top left, bottom right, top right, the order in which a strip
    // of two triangles covers the rectangle.
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (const Case& c : cases) {
        CurtainVertex v[4];
        CurtainBar(c.bar, 800, 600, v);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "bar " << c.bar << " vertex " << i);
            EXPECT_FLOAT_EQ(v[i].x, c.xy[i][0]);
            EXPECT_FLOAT_EQ(v[i].y, c.xy[i][1]);
            EXPECT_EQ(v[i].z, 0.0f);
            EXPECT_EQ(v[i].rhw, 1.0f);
            EXPECT_EQ(v[i].diffuse, 0u);
            EXPECT_EQ(v[i].u, uv[i][0]);
            EXPECT_EQ(v[i].v, uv[i][1]);
        }
    }
}

TEST_F(QuestPlayTest, DrawPutsTheActorsThenTwoStripsOnTheOverlayStates) {
    fakes::CoreDevice device;
    ASSERT_NE(device.device, nullptr);
    services.device = device.device;
    ASSERT_EQ(Load("totaltime 5 totalchr 2 chrname a MOB00001 chrcome 0 3 end"), 1);
    device.device->BeginScene();
    // Empties the log so that it holds nothing but what Draw itself issues.
    gfx::ClearDeviceLog(device.device);
    play->Draw();
    device.device->EndScene();
    ASSERT_EQ(services.drawn.size(), 1u) << "the second actor appears at second 3";
    EXPECT_EQ(services.drawn[0], play->actors[0]->model);
    std::vector<std::string> draws;
    for (const std::string& l : gfx::DeviceLog(device.device))
        if (l.rfind("DrawPrimitiveUP", 0) == 0)
            draws.push_back(l);
    // 0x144 joins the flags for transformed position (0x004), diffuse colour (0x040) and one
    // texture coordinate set (0x100), which matches the fields of CurtainVertex.
    EXPECT_EQ(draws, (std::vector<std::string>(2, "DrawPrimitiveUP TRIANGLESTRIP count=2 fvf=0x144")));
    // A value other than MODULATE, so a query that wrote nothing would be noticed.
    gfx::DWORD v = 7;
    device.device->GetTextureStageState(0, gfx::D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, gfx::DWORD(gfx::D3DTOP_MODULATE));
    // The states as Draw leaves them, which later drawing then starts from.
    for (auto [state, want] : {std::pair{gfx::D3DRS_ZENABLE, 1u}, {gfx::D3DRS_ZWRITEENABLE, 1u},
                               {gfx::D3DRS_ALPHABLENDENABLE, 0u}, {gfx::D3DRS_LIGHTING, 0u}}) {
        device.device->GetRenderState(state, &v);
        EXPECT_EQ(v, want) << state;
    }
    // At the total time the actors are no longer drawn; the bars still are.
    services.drawn.clear();
    // The clock is set by hand to the last second without an update, so the movie has not been
    // closed yet.
    play->currentSecond = play->totalTime;
    device.device->BeginScene();
    play->Draw();
    device.device->EndScene();
    EXPECT_TRUE(services.drawn.empty());
}

TEST_F(QuestPlayTest, LineCentringCountsCharactersOfTheCodePage) {
    struct Case {
        const char* text;
        int count;
    };
    // Bytes from 0x80 to 0xFE lead a pair and 0xFF counts for nothing. In B0 A1 z the pair and the
    // letter make 2. Some literals are split in two because a hex escape would otherwise take in
    // the letter after it, as in \xFFb.
    const Case cases[] = {
        {"abc\n", 4},              // the kept newline counts
        {"\xB0\xA1z", 2},          // a lead and its trail are one character
        {"a\xFF" "b", 2},          // 0xFF is passed over
        {"\xB0\xFF" "c", 1},       // a lead byte before 0xFF too, then 0xFF itself
        {"\x80\x41", 1},           // 0x80 leads a pair
        {"x\xB0", 1},              // a lead byte at the end stands alone and is passed over
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountLineCharacters(c.text), c.count) << c.text;
}

TEST_F(QuestPlayTest, LinesFollowTheirSecondsWithVoicesAndTheLastOneStays) {
    // Line times, colours and voices are given before "start", and the texts follow on the lines
    // after it. The colours may be written with or without 0x.
    ASSERT_EQ(Load("totaltime 20 scenarionumber 2 scenariotime 0 2 "
                   "textcolor FFFFFFFF 0xFF00FF00 dialogsound v1.wav v2.wav start\n"
                   "first\nsecond\nend"),
              1);
    play->DrawLines();
    EXPECT_EQ(play->lineShowing, 1);
    const std::string root = InstallRoot();
    EXPECT_EQ(services.voices, (std::vector<std::string>{root + "\\datas\\Scriptor\\Sound\\v1.wav"}));
    play->DrawLines();
    EXPECT_EQ(services.voices.size(), 1u) << "a line speaks once";
    // Second 2 is the start of the second line. This call just moves the index on and hides the
    // old line; the new line is shown, and its voice played, by the next call.
    play->currentSecond = 2;
    play->DrawLines();  // passes to the second line
    EXPECT_EQ(MovieValues().lineIndex, 1);
    EXPECT_EQ(play->lineShowing, 0);
    play->DrawLines();
    EXPECT_EQ(services.voices.back(), root + "\\datas\\Scriptor\\Sound\\v2.wav");
    // Long after the last start time there is no further line to pass to, so the index and the
    // showing flag hold.
    play->currentSecond = 15;
    play->DrawLines();
    EXPECT_EQ(MovieValues().lineIndex, 1);
    EXPECT_EQ(play->lineShowing, 1) << "the last line stays";
}

TEST_F(QuestPlayTest, MusicCuesAtOneSecondStartOnConsecutiveUpdates) {
    // Three cues as pairs of second and name. Two share second 1, and one call starts one cue, so
    // the second of them needs another call within the same second.
    ASSERT_EQ(Load("totaltime 20 bgm 3 1 a.mp3 1 b.mp3 4 c.mp3 end"), 1);
    play->UpdateMusic();
    EXPECT_TRUE(services.music.empty());
    play->currentSecond = 1;
    play->UpdateMusic();
    play->UpdateMusic();
    const std::string root = InstallRoot();
    EXPECT_EQ(services.music, (std::vector<std::string>{root + "\\datas\\music\\a.mp3",
                                                        root + "\\datas\\music\\b.mp3"}));
    // A cue whose second has passed never starts.
    play->currentSecond = 5;
    play->UpdateMusic();
    EXPECT_EQ(services.music.size(), 2u);
}

TEST_F(QuestPlayTest, WhilePlayingThePassesSkipOtherPlayersAndTheCamera) {
    // The object passes find the running movie through this provider; without it they would not
    // know that anything has to be skipped.
    SetQuestMovieProvider([]() -> QuestMovieLink* { return CQuestPlay::Instance(); });
    fakes::RecordingObject other("other", ObjectClassId::kPlayerCharacter);
    fakes::RecordingObject cam("cam", ObjectClassId::kCamera);
    fakes::RecordingObject npc("npc", ObjectClassId::kNpc);
    fakes::FakeLocalPlayer local(&other);
    SetLocalPlayer(&local);
    SetGameCamera(&cam);
    // Counts the update messages alone, as the passes send other kinds too.
    auto updates = [](const fakes::RecordingObject& o) {
        int n = 0;
        for (const auto& r : o.received)
            n += r.kind == ObjectMessageKind::kUpdate;
        return n;
    };
    RunUpdatePass();
    EXPECT_EQ(updates(other), 1);
    EXPECT_EQ(updates(cam), 2) << "its update and its follow";
    ASSERT_EQ(Load("totaltime 50 end"), 1);
    RunUpdatePass();
    // The count stays at 1 although this object belongs to the local player: during a movie the
    // actors take the players' place. The NPC is still updated.
    EXPECT_EQ(updates(other), 1);
    EXPECT_EQ(updates(cam), 2) << "neither the update nor the follow during the movie";
    EXPECT_EQ(updates(npc), 2);
    DrawObjectLayers();
    for (const auto* o : {&other, &cam})
        for (const auto& r : o->received)
            EXPECT_NE(r.kind, ObjectMessageKind::kDraw) << o->name;
    play->Stop();
    RunUpdatePass();
    // Stopping lifts the skip straight away: one more update for the player object, two more for
    // the camera.
    EXPECT_EQ(updates(other), 2);
    EXPECT_EQ(updates(cam), 4);
    // The globals point at objects of this function and have to be cleared before those go out of
    // scope.
    SetLocalPlayer(nullptr);
    SetGameCamera(nullptr);
    ResetDrawLayersForTests();
}

TEST_F(QuestPlayTest, MessagesLoadAndStop) {
    EXPECT_EQ(play->classId, ObjectClassId::kQuestPlay);
    EXPECT_EQ(play->layer, kQuestPlayLayer);
    EXPECT_EQ(CQuestPlay::Instance(), play.get());
    // The message reports 1 for having been handled, not for a successful load; that no movie
    // plays shows the failure.
    EXPECT_EQ(play->OnMessage(kMsgQuestPlayLoad, reinterpret_cast<intptr_t>("/no/such/file"), 0), 1);
    EXPECT_FALSE(play->MoviePlaying());
    ASSERT_EQ(Load("totaltime 3 end"), 1);
    EXPECT_EQ(play->OnMessage(kMsgQuestPlayStop, 0, 0), 1);
    EXPECT_FALSE(play->MoviePlaying());
    // Destroying the player also clears the pointer behind Instance.
    play.reset();
    EXPECT_EQ(CQuestPlay::Instance(), nullptr);
}

// ---- actors ----

// The own actor's names take the class letter in their second place ('S' for class 2).
struct ActorTest : QuestPlayTest {
    MovieActor& Actor(size_t i = 0) { return *play->actors[i]; }
    // Registers the animation twice: "Xwalk" becomes "MXwalk" for the other actors and "MSwalk"
    // for the own one. The own actor's record is returned.
    AniRecord* Ani(const std::string& name, uint8_t fps, uint32_t length) {
        services.AddAni("M" + name, fps, length);
        return services.AddAni("MS" + name.substr(1), fps, length);
    }
};

TEST_F(ActorTest, AnActorWaitsForItsAppearanceSecond) {
    Ani("Xwalk", 30, 100000);
    // Models face along their own -z, so a root movement of -2 there becomes +2 in the world for
    // an actor heading towards +z.
    services.rootDelta = D3DXVECTOR3(0, 0, -2);
    ASSERT_EQ(Load("totaltime 20 totalchr 2 chrname a MOB00001 chrcome 0 5 "
                   "chrani 1 MXwalk 1 MXwalk chrpos 2 0 0 0 0 0 10 2 3 0 0 3 0 10 end"),
              1);
    play->UpdateActors();
    EXPECT_FLOAT_EQ(Actor(1).position.x, 0.0f) << "frozen before second 5";
    EXPECT_FLOAT_EQ(Actor(0).position.z, 2.0f);
    // In its first second the actor is put on its first waypoint (3, 0, 0) and moves by 2 in the
    // same update.
    play->currentSecond = 5;
    play->UpdateActors();
    EXPECT_FLOAT_EQ(Actor(1).position.x, 3.0f) << "starts on its first waypoint";
    EXPECT_FLOAT_EQ(Actor(1).position.z, 2.0f);
}

TEST_F(ActorTest, AWalkEndsWithinOneUnitAndSnapsOntoItsWaypoint) {
    Ani("Xwalk", 30, 100000);
    Ani("Xstand", 30, 100000);
    services.rootDelta = D3DXVECTOR3(0, 0, -3);  // along the model's own -z
    // Motion mode 0 walks to the next waypoint and mode 1 holds. The hold's delay of 50 keeps the
    // second motion running through the rest of the test.
    ASSERT_EQ(Load("totaltime 20 totalchr 1 chrname a chrani 2 MXwalk MXstand chranimode 2 0 1 "
                   "chranidelay 2 0 50 chrpos 2 0 0 0 0 0 10 end"),
              1);
    // The waypoint is at 10, so three steps of 3 leave a distance of 1.0, which already counts as
    // arrived when the next update checks it.
    for (float z : {3.0f, 6.0f, 9.0f}) {
        play->UpdateActors();
        EXPECT_FLOAT_EQ(Actor().position.z, z);
    }
    EXPECT_EQ(Actor().motionIndex, 0);
    play->UpdateActors();  // within 1.0: the walk ends, the hold begins
    EXPECT_EQ(Actor().motionIndex, 1);
    EXPECT_EQ(Actor().waypointIndex, 1);
    // Without root movement the position can change by nothing but the snap from 9 to 10.
    services.rootDelta = D3DXVECTOR3(0, 0, 0);
    play->UpdateActors();
    EXPECT_FLOAT_EQ(Actor().position.z, 10.0f) << "snapped onto the waypoint";
    EXPECT_FLOAT_EQ(Actor().model->world._43, 10.0f);
}

TEST_F(ActorTest, HoldsCountTheSharedTickAndTheFirstHolderTakesIt) {
    Ani("Xhold", 30, 100000);
    // Both actors hold, the first with delays 1 and 0 and the second with 0 and 0. They share one
    // tick in the movie values, and the actors are updated in list order.
    ASSERT_EQ(Load("totaltime 20 totalchr 2 chrname a MOB00001 chrani 2 MXhold MXhold 2 MXhold MXhold "
                   "chranimode 2 1 1 2 1 1 chranidelay 2 1 0 2 0 0 end"),
              1);
    for (int i = 0; i < 2; ++i) {
        services.now += 1.5;
        play->UpdateActors();
    }
    EXPECT_EQ(Actor(0).elapsedSeconds, 2);
    EXPECT_EQ(Actor(1).elapsedSeconds, 0) << "the first holder took every tick";
    // The first hold has counted 2, more than its delay of 1, so it ends before taking the tick,
    // which is then left for the second actor.
    services.now += 1.5;
    play->UpdateActors();  // the first hold has ended (2 > 1): the second actor gets the tick
    EXPECT_EQ(Actor(0).motionIndex, 1);
    EXPECT_EQ(Actor(1).elapsedSeconds, 1);
}

TEST_F(ActorTest, PlayOnceEndsAtTheLengthAndAFinishedActorKeepsItsPose) {
    // An animation frame is 160 ticks long, so 30 frames a second make 4,800 ticks a second.
    Ani("Xonce", 30, 1000);  // 30 frames a second: 480 ticks per 0.1 s frame
    ASSERT_EQ(Load("totaltime 20 totalchr 1 chrname a chrani 1 MXonce chranimode 1 2 "
                   "chrpos 1 4 0 4 end"),
              1);
    play->UpdateActors();  // 480
    play->UpdateActors();  // 960
    EXPECT_EQ(services.advances, 2);
    // The end is checked before advancing: 1,440 would pass the length of 1,000, so the motion
    // ends and the advance is not made.
    play->UpdateActors();  // 960 + 480 reaches 1000: the last motion ended
    EXPECT_EQ(services.advances, 2);
    // A mark in the model's matrix: if a finished actor were still placed, its waypoint's x of 4
    // would overwrite it.
    Actor().model->world._41 = 99;  // whatever the model holds stays
    play->UpdateActors();
    EXPECT_EQ(services.advances, 2);
    EXPECT_EQ(Actor().model->world._41, 99);
}

TEST_F(ActorTest, HeadingRows) {
    struct Case {
        D3DXVECTOR3 c, n;
        float row0[3], row2[3];
    };
    // Row 2 is the reverse of the direction to the next point, as models face along -z. Row 0 is
    // the cross product of up and row 2: for a target on +z, (0, 1, 0) x (0, 0, -1) = (-1, 0, 0).
    // Two equal points have no direction to normalise, hence the identity.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 10}, {-1, 0, 0}, {0, 0, -1}},
        {{0, 0, 0}, {5, 0, 0}, {0, 0, 1}, {-1, 0, 0}},
        {{1, 2, 3}, {1, 2, 3}, {1, 0, 0}, {0, 0, 1}},  // the same point: identity
    };
    for (const Case& c : cases) {
        gfx::D3DXMATRIX m;
        CQuestPlay::BuildHeading(c.c, c.n, &m);
        EXPECT_NEAR(m._11, c.row0[0], 1e-6);
        EXPECT_NEAR(m._12, c.row0[1], 1e-6);
        EXPECT_NEAR(m._13, c.row0[2], 1e-6);
        EXPECT_EQ(m._22, 1.0f);
        EXPECT_NEAR(m._31, c.row2[0], 1e-6);
        EXPECT_NEAR(m._32, c.row2[1], 1e-6);
        EXPECT_NEAR(m._33, c.row2[2], 1e-6);
        EXPECT_EQ(m._44, 1.0f);
    }
}

TEST_F(ActorTest, FrameRateZeroPlaysAtThirtyAndAMissingAnimationKeepsThePrevious) {
    // A rate of zero would leave the motion standing still and without an end, so it is replaced
    // by 30, in the speed as well as in the model's header.
    AniRecord* a = Ani("Xslow", 0, 5000);
    ASSERT_EQ(Load("totaltime 20 totalchr 1 chrname a chrani 2 MXslow MXgone chranimode 2 2 2 end"),
              1);
    EXPECT_FLOAT_EQ(Actor().model->ticksPerSecond, 4800.0f);
    EXPECT_EQ(Actor().model->header[modelfiles::kAniFpsOffset], 30);
    EXPECT_EQ(Actor().animation, a);
    Actor().model->time = 7;
    // A failed load has to change nothing: both the current animation and its time are kept, so
    // the actor goes on with what it was playing.
    EXPECT_EQ(play->LoadActorMotion("MSgone", Actor()), CQuestPlay::kLoadFailed);
    EXPECT_EQ(Actor().animation, a);
    EXPECT_EQ(Actor().model->time, 7.0f);
}

// ---- camera ----

TEST_F(QuestPlayTest, EventSecondsPassTheKeys) {
    struct Case {
        const char* times;
        int keyAt[11];  // the key index at seconds 0..10
        int modeAt0;
    };
    // Second 0 applies the first key's mode without moving the index; a later event moves the
    // index by one and applies the mode found there. In the second case the first event is at 5,
    // so the mode of key 0 does not come into force and the resting mode 2 lasts until then.
    const Case cases[] = {
        {"event 3 time 0 5 9", {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2}, 7},
        {"event 2 time 5 9", {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.times);
        ASSERT_EQ(Load(std::string("totaltime 30 ") + c.times +
                       " totalcam 3 camera 7 0 0 0 0 0 0 0 0 0 1 "
                       "8 0 0 0 0 0 0 0 0 0 1 9 0 0 0 0 0 0 0 0 0 1 end"),
                  1);
        // Goes through the seconds one by one, as the clock does, so that no event second is
        // jumped over.
        for (int s = 0; s <= 10; ++s) {
            play->currentSecond = s;
            play->AdvanceCameraKey();
            EXPECT_EQ(play->keyIndex, c.keyAt[s]) << "second " << s;
            if (s == 0) {
                EXPECT_EQ(play->cameraMode, c.modeAt0);
            }
        }
        EXPECT_EQ(play->cameraMode, 9);
    }
}

TEST_F(QuestPlayTest, CameraModesOnKnownInputs) {
    struct Case {
        int mode;
        D3DXVECTOR3 eye, target;  // after one update of 0.1 s at speed 10
    };
    // Key eye (0, 5, 0), target (0, 9, 10): looking along +z and up.
    const Case cases[] = {
        {2, {0, 5, 0}, {0, 9, 10}},
        {7, {0, 5, 1}, {0, 9, 11}},     // the horizontal direction: the height stays
        {8, {0, 5, -1}, {0, 9, 9}},
        {9, {-1, 5, 0}, {-1, 9, 10}},   // right is +x
        {10, {1, 5, 0}, {1, 9, 10}},
        {11, {0, 6, 0}, {0, 10, 10}},
        {12, {0, 4, 0}, {0, 8, 10}},
    };
    // The key's values are mode, speed, height limit, rise speed, actor, eye and target. Speed 10
    // over a frame of 0.1 s moves the camera by 1, and eye and target move together, which keeps
    // the line of sight.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(Load("totaltime 30 event 1 time 0 totalcam 1 camera " + std::to_string(c.mode) +
                       " 10 0 0 0 0 5 0 0 9 10 end"),
                  1);
        play->AdvanceCameraKey();
        play->UpdateCamera(play->cameraMode);
        EXPECT_NEAR(services.camEye.x, c.eye.x, 1e-5);
        EXPECT_NEAR(services.camEye.y, c.eye.y, 1e-5);
        EXPECT_NEAR(services.camEye.z, c.eye.z, 1e-5);
        EXPECT_NEAR(services.camTarget.x, c.target.x, 1e-5);
        EXPECT_NEAR(services.camTarget.y, c.target.y, 1e-5);
        EXPECT_NEAR(services.camTarget.z, c.target.z, 1e-5);
        gfx::D3DXMATRIX want;
        const D3DXVECTOR3 up(0, 1, 0);
        // The view is worked out again from the expected points, and two of its translation
        // entries are compared.
        gfx::D3DXMatrixLookAtLH(&want, &c.eye, &c.target, &up);
        EXPECT_NEAR(services.view._41, want._41, 1e-4);
        EXPECT_NEAR(services.view._43, want._43, 1e-4);
    }
}

TEST_F(QuestPlayTest, OrbitTurnsFromWhereItStoppedAndRisesToItsLimit) {
    // Orbit speed 1 rad/s, height limit 0.3, rise 1/s about actor 0 standing at (0, 0, 0).
    const std::string scenario =
        "totaltime 30 totalchr 1 chrname a chrpos 1 0 0 0 event 1 time 0 totalcam 1 "
        "camera 5 1 0.3 1 0 0 2 -10 0 2 0 end";
    ASSERT_EQ(Load(scenario), 1);
    // The actor is put on its waypoint by its own update, so that has to run before the camera
    // circles around it.
    play->UpdateActors();
    play->AdvanceCameraKey();
    // Six updates turn by 6 * 0.1 = 0.6 radians, in the negative sense. The climb of 0.3 needs
    // three steps, so there are enough updates to show that it stops.
    for (int i = 0; i < 6; ++i)
        play->UpdateCamera(play->cameraMode);
    EXPECT_NEAR(play->orbitAngle, -0.6f, 1e-5);
    // The aim point climbed 0.1 per update until it stood 0.3 above its start height of 2.
    EXPECT_NEAR(services.camTarget.y, 2.3f, 1e-4);
    // The eye is the key's offset (0, 0, -10) from the aim point, turned by the angle.
    gfx::D3DXMATRIX r;
    gfx::D3DXMatrixRotationY(&r, -0.6f);
    // The aim point has risen to 2.3 while the key's eye height is 2, so the offset has a height
    // of -0.3 before it is turned about the y axis.
    const D3DXVECTOR3 offset(0, 2 - 2.3f, -10);
    D3DXVECTOR3 turned;
    gfx::D3DXVec3TransformCoord(&turned, &offset, &r);
    EXPECT_NEAR(services.camEye.x, turned.x, 1e-4);
    EXPECT_NEAR(services.camEye.z, turned.z, 1e-4);
    // A new movie keeps the angle.
    ASSERT_EQ(Load(scenario), 1);
    play->UpdateActors();
    play->AdvanceCameraKey();
    play->UpdateCamera(play->cameraMode);
    EXPECT_NEAR(play->orbitAngle, -0.7f, 1e-5);
    // The first update after a load still aims at the key's own height of 2; climbing shows from
    // the second one on.
    EXPECT_NEAR(services.camTarget.y, 2.0f, 1e-5) << "the rise starts again with the key";
}

TEST_F(QuestPlayTest, NoKeysOrAnActorOutsideTheListLeaveTheCameraAlone) {
    // The first scenario has no key at all. The other two name actors 4 and 0 while no actor was
    // loaded, so there is nothing to circle around or look at.
    for (const char* scenario : {"totaltime 30 end",
                                 "totaltime 30 event 1 time 0 totalcam 1 "
                                 "camera 3 1 0 0 4 0 2 -10 0 2 0 end",
                                 "totaltime 30 event 1 time 0 totalcam 1 "
                                 "camera 13 1 0 0 0 0 2 -10 0 2 0 end"}) {
        SCOPED_TRACE(scenario);
        ASSERT_EQ(Load(scenario), 1);
        // The counter and the eye are reset for each scenario, so a camera set by one of them
        // cannot be taken for another's.
        services.views = 0;
        services.camEye = D3DXVECTOR3(-1, -1, -1);
        play->Update();
        play->Update();
        EXPECT_EQ(services.views, 0);
        EXPECT_EQ(services.camEye.x, -1.0f);
    }
}

// ---- the scenario reader ----

TEST_F(QuestPlayTest, EveryKeyFillsItsRecords) {
    services.cls = 3;  // class letter 'B' at 8 + 3 of the table
    // The keys come in mixed order, but counts precede what they measure: "event" before "time",
    // "totalchr" before the actor keys and "scenarionumber" before the line values.
    ASSERT_EQ(Load("heading words are ignored\n"
                   "mapminmax 1 2 3 4 fade 7 event 2 totaltime 12 totalchr 2 totalcam 1\n"
                   "chrname own MOB00123x chrcome 0 4\n"
                   "chrani 2 MX0101.ani MX0102.ani 1 MOB.ani\n"
                   "chranidelay 2 3 4 1 5 5 chrpos 1 1.5 2 -3 1 4 5 6 chranimode 2 1 2 1 0\n"
                   "time 0 6 camera 5 0.5 2 3 1 1 2 3 4 5 6\n"
                   "scenarionumber 2 scenariotime 1 3 textcolor ff102030 0x40506070\n"
                   "dialogsound one.wav two.wav bgm 1 2 theme.mp3 start rest of line\n"
                   "Line one\n"
                   "\n"
                   "end\n"),
              1);
    EXPECT_EQ(std::vector<int>(play->mapRect, play->mapRect + 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(play->fade, 7);
    EXPECT_EQ(play->eventSeconds, (std::vector<int32_t>{0, 6}));
    EXPECT_EQ(play->totalTime, 12);
    ASSERT_EQ(play->actors.size(), 2u);
    ASSERT_EQ(services.created.size(), 2u);
    // The first actor takes body kind and class from the own look and ignores the name in the
    // file.
    EXPECT_EQ(services.created[0].bodyKind, 1);
    EXPECT_EQ(services.created[0].classIndex, 3);
    EXPECT_EQ(services.created[0].number, 1);
    EXPECT_EQ(services.created[1].bodyKind, 3);
    // The digits after MOB are read as a number up to the first other character, so 00123x gives
    // 123.
    EXPECT_EQ(services.created[1].number, 123);
    const MovieActor& own = *play->actors[0];
    const MovieActor& mob = *play->actors[1];
    EXPECT_EQ(own.appearanceSecond, 0);
    EXPECT_EQ(mob.appearanceSecond, 4);
    ASSERT_EQ(own.motions.size(), 2u);
    // The X in the second place is replaced by the class letter; the rest of the name stays as
    // written.
    EXPECT_EQ(own.motions[0].name, "MB0101.ani");
    EXPECT_EQ(own.motions[1].name, "MB0102.ani");
    EXPECT_EQ(own.motions[0].parameter, 3);
    EXPECT_EQ(own.motions[1].parameter, 4);
    EXPECT_EQ(own.motions[0].mode, 1);
    EXPECT_EQ(own.motions[1].mode, 2);
    ASSERT_EQ(mob.motions.size(), 1u);
    EXPECT_EQ(mob.motions[0].name, "MOB.ani") << "only the first actor's names are adapted";
    EXPECT_EQ(mob.motions[0].parameter, 5) << "values beyond the motions are dropped";
    EXPECT_EQ(mob.motions[0].mode, 0);
    ASSERT_EQ(own.waypoints.size(), 1u);
    EXPECT_FLOAT_EQ(own.waypoints[0].x, 1.5f);
    EXPECT_FLOAT_EQ(own.waypoints[0].z, -3.0f);
    ASSERT_EQ(mob.waypoints.size(), 1u);
    EXPECT_FLOAT_EQ(mob.waypoints[0].y, 5.0f);
    EXPECT_EQ(own.newSegment, 1);
    ASSERT_EQ(play->cameraKeys.size(), 1u);
    // Eleven values in file order: mode 5, speed 0.5, height limit 2, rise speed 3, actor 1, then
    // the eye (1, 2, 3) and the target (4, 5, 6).
    const MovieCameraKey& k = play->cameraKeys[0];
    EXPECT_EQ(k.mode, 5);
    EXPECT_FLOAT_EQ(k.speed, 0.5f);
    EXPECT_FLOAT_EQ(k.heightLimit, 2.0f);
    EXPECT_FLOAT_EQ(k.riseSpeed, 3.0f);
    EXPECT_EQ(k.actor, 1);
    EXPECT_FLOAT_EQ(k.eye.y, 2.0f);
    EXPECT_FLOAT_EQ(k.target.z, 6.0f);
    ASSERT_EQ(play->lines.size(), 2u);
    EXPECT_EQ(play->lines[0].startSecond, 1);
    EXPECT_EQ(play->lines[1].startSecond, 3);
    // Colours are hexadecimal with alpha in the highest byte.
    EXPECT_EQ(play->lines[0].colour, 0xFF102030u);
    EXPECT_EQ(play->lines[1].colour, 0x40506070u);
    EXPECT_STREQ(play->lines[0].voice, "one.wav");
    EXPECT_STREQ(play->lines[1].voice, "two.wav");
    // What follows "start" on its own line is skipped. The texts begin on the line below it, and
    // one line of the file is read for each dialog line.
    EXPECT_STREQ(play->lines[0].text, "Line one\n");
    EXPECT_STREQ(play->lines[1].text, "\n") << "an empty line gives only its newline";
    ASSERT_EQ(play->musicCues.size(), 1u);
    EXPECT_EQ(play->musicCues[0].startSecond, 2);
    EXPECT_STREQ(play->musicCues[0].name, "theme.mp3");
    EXPECT_TRUE(play->MoviePlaying());
}

TEST_F(QuestPlayTest, OrderAndKeyWordsAmongValues) {
    // "chrname" before "totalchr" builds nothing; the later actors have no model.
    ASSERT_EQ(Load("chrname x totalchr 1 totaltime 3 end"), 1);
    EXPECT_TRUE(services.created.empty());
    // "totalchr" creates the actor record and "chrname" gives it a model, so in the wrong order
    // the record exists without one. Code that uses an actor has to expect a null model.
    ASSERT_EQ(play->actors.size(), 1u);
    EXPECT_EQ(play->actors[0]->model, nullptr);
    // An animation named like a later key is that key too, in the same pass.
    ASSERT_EQ(Load("event 1 totalchr 1 chrani 1 time 7 end"), 1);
    EXPECT_EQ(play->eventSeconds, (std::vector<int32_t>{7}));
    // "end" as a value ends the file; the rest is never read.
    ASSERT_EQ(Load("totaltime end totalchr 3"), 1);
    EXPECT_TRUE(play->actors.empty());
    EXPECT_EQ(play->totalTime, 0);
}

TEST_F(QuestPlayTest, AFileWithoutEndAndOverLongWordsStillStart) {
    const std::string longWord(600, 'w');
    const std::string longName(200, 'n');
    // The over-long first word must not swallow the key after it, which the total time of 4 shows.
    // The name and the text are cut to their fields with one byte left for the closing zero.
    ASSERT_EQ(Load(longWord + " totaltime 4 bgm 1 0 " + longName + " scenarionumber 1 start\n" +
                   std::string(700, 't')),
              1);
    EXPECT_EQ(play->totalTime, 4);
    ASSERT_EQ(play->musicCues.size(), 1u);
    EXPECT_EQ(std::strlen(play->musicCues[0].name), kMovieFileNameSize - 1);
    ASSERT_EQ(play->lines.size(), 1u);
    EXPECT_EQ(std::strlen(play->lines[0].text), kMovieTextSize - 1);
    EXPECT_TRUE(play->MoviePlaying());
}

TEST_F(QuestPlayTest, AMissingFileLeavesThePlayerIdle) {
    // Unlike the load message, this call reports the failure itself, as 0. The values are reset
    // before the file is opened, so the gate is at rest afterwards.
    EXPECT_EQ(play->LoadScenario("/nonexistent/scenario.txt"), 0);
    EXPECT_FALSE(play->MoviePlaying());
    EXPECT_EQ(play->mapRect[0], 115);
}

}  // namespace
