// The glow post-process on the headless device: target creation and its failures, the levels,
// and the frame as the device sees it when the main loop runs it through the shell hooks.
#include "app/GlowPostProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Texture.h"
#include "fakes/AppFakes.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "platform/base/DebugOutput.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/Effect.h"

namespace gfx = platform::gfx;
using Lines = std::vector<std::string>;

namespace {

// The shell hooks as the application installs them for the glow.
class GlowHooks : public fakes::FakeShellHooks {
public:
    // The hooks that hand over the application dereference DirectX() unchecked and need a live
    // one; ReleaseGlowTargets alone tests it first and does nothing without it.
    bool CreateGlowTargets(int level) override { return ::CreateGlowTargets(*DirectX(), level); }
    void ReleaseGlowTargets() override {
        if (DirectX())
            ::ReleaseGlowTargets(*DirectX());
    }
    void BeginGlowFrame() override { ::BeginGlowFrame(*DirectX()); }
    void FinishGlowFrame() override { ::FinishGlowFrame(*DirectX()); }
    void CreateGlowEffect() override { ::CreateGlowEffect(*DirectX()); }
    void GlowEffectLost() override { ::GlowEffectLost(); }
    void GlowEffectReset() override { ::GlowEffectReset(); }
    void ReleaseGlowEffect() override { ::ReleaseGlowEffect(); }
};

// Writes its draws into the device log, so that they can be placed among the device calls.
class LoggingObject : public OBJECT {
public:
    // The name is kept as a bare pointer, so it must outlive the object; the tests pass string
    // literals. The layer decides whether the object is drawn before or after the glow is
    // finished.
    LoggingObject(const char* name, int32_t layer) : OBJECT(0, false), name_(name) {
        this->layer = layer;
    }
    // Only a draw message with a live device leaves a note; any other kind is swallowed with the
    // same 0.
    intptr_t OnMessage(int kind, intptr_t, intptr_t) override {
        if (kind == ObjectMessageKind::kDraw && DirectX() && DirectX()->Device())
            gfx::NoteDeviceLog(DirectX()->Device(), name_);
        return 0;
    }

private:
    const char* name_;
};

// A local player link without a player, for frames that ask for one: no object, and a written
// target slot is dropped.
class NoPlayer : public LocalPlayerLink {
public:
    OBJECT* PlayerObject() override { return nullptr; }
    int32_t SelectedTargetSlot() const override { return 0xFFFF; }
    void SetSelectedTargetSlot(int32_t) override {}
};

class Glow : public fakes::AppFixture {
protected:
    // The hooks must be in place before Create(), because the glow effect is made through them
    // while the device is created. The log is cleared last, so a test sees only the calls made
    // after start-up.
    void SetUp() override {
        ResetGlowStateForTests();
        SetShellHooks(&glowHooks);
        ASSERT_EQ(NewApp().Create(), 0);
        gfx::ClearDeviceLog(app->Device());
    }
    // Targets and effect go while the application still lives, since releasing the targets needs
    // it. The player link is cleared because a test may have pointed it at one of its own locals,
    // and the base fixture's hooks replace glowHooks before that member is destroyed.
    void TearDown() override {
        if (app) {
            ::ReleaseGlowTargets(*app);
            ::ReleaseGlowEffect();
        }
        app.reset();
        SetLocalPlayer(nullptr);
        SetShellHooks(&hooks);
        ResetGlowStateForTests();
    }

    // The device lines that show where the frame draws: targets, scenes, clears, draws, passes
    // and the objects' own notes, with "SetRenderTarget 0 " and "count=.." shortened away.
    Lines FrameLines() const {
        Lines out;
        for (const std::string& l : DeviceLines()) {
            // Each entry is tested as a prefix, and the first match ends the search, so a device
            // line gives at most one output line. Lines that match no prefix, such as state
            // changes, are dropped.
            for (const char* keep : {"SetRenderTarget 0 ", "Clear ", "DrawPrimitiveUP", "Effect ",
                                     "world", "ui", "BeginScene", "EndScene", "Present"}) {
                if (l.rfind(keep, 0) != 0)
                    continue;
                // The prefix "SetRenderTarget 0 " is 18 characters long, so what remains is the
                // surface's name. From a clear, the ten characters after "color=" and the one
                // after "z=" are kept, giving for example "clear 0xFF202020 z=1". Effect, scene
                // and object lines pass unchanged.
                std::string s = l;
                if (s.rfind("SetRenderTarget 0 ", 0) == 0)
                    s = "target " + s.substr(18);
                else if (s.rfind("Clear ", 0) == 0)
                    s = "clear " + s.substr(s.find("color=") + 6, 10) +
                        " z=" + s.substr(s.find("z=") + 2, 1);
                else if (s.rfind("DrawPrimitiveUP", 0) == 0) {
                    // Every quad is two triangles: another count is shown.
                    const size_t at = l.find("count=");
                    // A line without a count yields -1, which differs from 2 and so shows up as
                    // "strip of -1" instead of passing for a good quad.
                    const int count = at == std::string::npos ? -1 : std::atoi(l.c_str() + at + 6);
                    s = s.find("TRIANGLEFAN") != std::string::npos ? "fan" : "strip";
                    if (count != 2)
                        s += " of " + std::to_string(count);
                }
                out.push_back(s);
                break;
            }
        }
        return out;
    }

    // A glow frame through the main loop, with one world object and one interface object.
    Lines RunGlowFrame() {
        // Both objects live just for this call, so repeated frames in one test do not pile up
        // draws. Layer 0 is expected inside the glow target and layer 13 after the combine.
        LoggingObject world("world", 0), ui("ui", 13);
        gfx::ClearDeviceLog(app->Device());
        EXPECT_EQ(RunFrames(1), 0);
        return FrameLines();
    }

    static void Append(Lines& to, const Lines& more) {
        to.insert(to.end(), more.begin(), more.end());
    }
    // A render-to-surface scene of one target: cleared, then drawn into.
    static Lines IntoTarget(const char* clear, Lines draws) {
        // The clear is a parameter because the scenes differ in it: the first effect scene leaves
        // z alone, the others clear it as well.
        Lines l = {"target surface", "BeginScene", clear};
        Append(l, draws);
        Append(l, {"EndScene", "target backbuffer"});
        return l;
    }
    // The main loop's clear and scene up to the glow target taking the world.
    static Lines FrameStart() {
        // The loop has already cleared the back buffer and opened a scene when the glow takes
        // over. That scene has to end empty before the target can change, and the clear is
        // repeated on the new target, which has contents of its own.
        return {"clear 0xFF202020 z=1", "BeginScene", "EndScene", "target surface",   "BeginScene",
                "clear 0xFF202020 z=1", "world",      "EndScene", "target backbuffer"};
    }

    // Kept beside the fixture's own hooks so that TearDown can switch back to those.
    GlowHooks glowHooks;
};

// The division is an integer one and the clamp comes after it: 29 / 30 is 0 and becomes 1, 59 / 30
// is 1, 60 / 30 is 2, 119 / 30 is 3, and 3000 / 30 is 100 and becomes 3.
TEST_F(Glow, LevelIsTheGlowValueOverThirtyClampedToOneToThree) {
    struct Case {
        int glowValue;
        int level;
    } cases[] = {{1, 1},  {29, 1},  {45, 1},  {59, 1},  {60, 2},
                 {90, 3}, {119, 3}, {120, 3}, {3000, 3}};
    for (const Case& c : cases) {
        // As the main loop passes it when it re-creates the targets.
        EXPECT_TRUE(glowHooks.CreateGlowTargets(c.glowValue / kGlowValuePerLevel)) << c.glowValue;
        EXPECT_EQ(GlowLevel(), c.level) << c.glowValue;
        ::ReleaseGlowTargets(*app);
    }
    // The setter clamps by itself, without any targets being there.
    SetGlowLevel(-4);
    EXPECT_EQ(GlowLevel(), 1);
    SetGlowLevel(7);
    EXPECT_EQ(GlowLevel(), 3);
}

TEST_F(Glow, CreatesFivePooledTargetsOnceAndReleasesThemAll) {
    ASSERT_TRUE(::CreateGlowTargets(*app, 1));
    EXPECT_EQ(SceneTintMode(), 1);
    EXPECT_TRUE(GlowTargetsCreated());
    // The factor gives the four small targets their size: 1024 / 4 = 256 and 768 / 4 = 192. The
    // scene target keeps the full size.
    EXPECT_EQ(GlowDownscaleFactor(), 4u);
    struct Want {
        const char* name;
        gfx::UINT w, h;
        gfx::D3DFORMAT format;
    } want[] = {{"SCRTEX", 1024, 768, gfx::D3DFMT_R5G6B5},
                {"SCRTEX1", 256, 192, gfx::D3DFMT_X8R8G8B8},
                {"SCRTEX2", 256, 192, gfx::D3DFMT_X8R8G8B8},
                {"SCRTEX3", 256, 192, gfx::D3DFMT_X8R8G8B8},
                {"SCRTEX4", 256, 192, gfx::D3DFMT_X8R8G8B8}};
    rozu::cResourcePool<rozu::cTexture>& pool = app->videoPools.texturePool1;
    for (int i = 0; i < kGlowTargetCount; ++i) {
        const GlowTarget& t = GlowTargetAt(i);
        ASSERT_TRUE(t.texture && t.renderer && t.surface) << i;
        EXPECT_STREQ(GlowTargetName(i), want[i].name);
        // A successful lookup adds a reference, so it is given back below; otherwise the check
        // after the release would still find the texture in the pool.
        rozu::cTexture* pooled = pool.FindResource(want[i].name);
        EXPECT_EQ(pooled, t.texture) << want[i].name;
        if (pooled)
            pooled->Release();
        gfx::D3DSURFACE_DESC d{};
        t.surface->GetDesc(&d);
        EXPECT_EQ(d.Width, want[i].w) << want[i].name;
        EXPECT_EQ(d.Height, want[i].h) << want[i].name;
        EXPECT_EQ(d.Format, want[i].format) << want[i].name;
        EXPECT_TRUE(d.Usage & gfx::D3DUSAGE_RENDERTARGET);
    }
    // A copy, not a reference: the comparison below must hold the old pointer even if the slot
    // were refilled.
    const GlowTarget first = GlowTargetAt(0);
    EXPECT_TRUE(::CreateGlowTargets(*app, 2));  // already there: only the level changes
    EXPECT_EQ(GlowTargetAt(0).texture, first.texture);
    EXPECT_EQ(GlowLevel(), 2);

    // Emptied here so that the last check of this test sees just what the release writes, which
    // must be nothing.
    platform::base::ClearDebugOutput();
    ::ReleaseGlowTargets(*app);
    EXPECT_EQ(SceneTintMode(), 0);
    EXPECT_FALSE(GlowTargetsCreated());
    // Both sides must forget the texture: the slot's pointer is null and the pool no longer finds
    // the name.
    for (int i = 0; i < kGlowTargetCount; ++i) {
        EXPECT_EQ(GlowTargetAt(i).texture, nullptr);
        EXPECT_EQ(pool.FindResource(want[i].name), nullptr) << want[i].name;
    }
    EXPECT_TRUE(platform::base::DebugOutputLines().empty());
}

TEST_F(Glow, ReleaseLetsGoOfATargetSomeoneStillHolds) {
    ASSERT_TRUE(::CreateGlowTargets(*app, 1));
    // This lookup's reference stands for another user of the texture and keeps it alive through
    // the release.
    rozu::cTexture* held = app->videoPools.texturePool1.FindResource("SCRTEX3");
    ASSERT_NE(held, nullptr);
    ::ReleaseGlowTargets(*app);
    EXPECT_EQ(GlowTargetAt(kGlowQuarter3).texture, nullptr);
    EXPECT_EQ(app->videoPools.texturePool1.FindResource("SCRTEX3"), held);  // still alive
    // Two references are open by now, one from the first lookup and one from the lookup inside the
    // check above, so two releases are due.
    held->Release();
    held->Release();
}

// The refusal has to come before any device call: SetUp cleared the log, so a single CreateTexture
// line would show that the test for texture support came too late.
TEST_F(Glow, WithoutDxtTheTargetsAreNeverMade) {
    app->dxtSupported = 0;
    EXPECT_FALSE(glowHooks.CreateGlowTargets(3));
    EXPECT_FALSE(GlowTargetsCreated());
    EXPECT_EQ(SceneTintMode(), 0);
    for (const std::string& l : DeviceLines())
        EXPECT_EQ(l.rfind("CreateTexture", 0), std::string::npos) << l;
}

// Creation is all or nothing. Whichever step fails, the parts already made must be taken back, or
// the next case would find stale names in the pool.
TEST_F(Glow, AFailedCreationLeavesTheGlowOffAndTheFrameNormal) {
    struct Case {
        const char* what;
        gfx::FailPoint point;
    } cases[] = {{"render-to-surface depth buffer", gfx::FailPoint::CreateSurface},
                 {"texture", gfx::FailPoint::CreateTexture}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One failure is armed for the next call of this kind, so the frame drawn afterwards meets
        // a working device again.
        gfx::FailNext(app->Device(), c.point, gfx::E_FAIL, 1);
        EXPECT_FALSE(::CreateGlowTargets(*app, 2));
        EXPECT_FALSE(GlowTargetsCreated());
        EXPECT_EQ(SceneTintMode(), 0);
        // The pool is asked by name as well, since a texture left there would not show in the
        // cleared slots.
        for (int i = 0; i < kGlowTargetCount; ++i) {
            EXPECT_EQ(GlowTargetAt(i).renderer, nullptr);
            EXPECT_EQ(app->videoPools.texturePool1.FindResource(GlowTargetName(i)), nullptr);
        }
        // The hooks are still installed, so this also shows that the frame functions do nothing
        // without targets: one scene holds world and interface, with no target switch.
        const Lines frame = RunGlowFrame();
        EXPECT_EQ(frame, (Lines{"clear 0xFF202020 z=1", "BeginScene", "world", "ui", "EndScene",
                                "Present"}));
    }
}

TEST_F(Glow, LevelOneBlursFourTimesCombinesAndThenDrawsTheInterface) {
    ASSERT_TRUE(glowHooks.CreateGlowTargets(1));
    Lines want = FrameStart();
    // Each of the four blur scenes draws four quads over one another into its target, without the
    // effect.
    const Lines taps = {"strip", "strip", "strip", "strip"};
    for (int i = 0; i < 4; ++i)
        Append(want, IntoTarget("clear 0xFF000000 z=1", taps));
    // The combine draws one quad to the back buffer, and the interface follows in the same scene,
    // so it stays sharp and nothing clears it away.
    Append(want, {"BeginScene", "clear 0xFF000000 z=1", "strip", "ui", "EndScene", "Present"});
    EXPECT_EQ(RunGlowFrame(), want);
}

// The effect passes run in the order 3, 1, 2. Pass 3 fills the first small target, pass 1 does the
// blurring and pass 2 combines into a target before the back buffer gets its quad.
TEST_F(Glow, LevelsTwoAndThreeRunTheEffectPassesAndCombine) {
    for (int level : {2, 3}) {
        SCOPED_TRACE(level);
        // The targets are made anew for each level and released at the end of the round, so
        // neither level inherits the other's contents.
        ASSERT_TRUE(glowHooks.CreateGlowTargets(level));
        Lines want = FrameStart();
        Append(want, {"Effect TShader pass 3"});
        Append(want, IntoTarget("clear 0xFF000000 z=0", {"fan"}));
        Append(want, {"Effect TShader pass 1"});
        Append(want, IntoTarget("clear 0xFF000000 z=1", {"fan"}));
        // Level 2 gives 8 further scenes and level 3 gives 12. No new "Effect" line comes between
        // them, so they all run within the pass 1 begun above.
        for (int i = 0; i < 4 * level; ++i)
            Append(want, IntoTarget("clear 0xFF000000 z=1", {"fan"}));
        Append(want, {"Effect TShader pass 2"});
        Append(want, IntoTarget("clear 0xFF000000 z=1", {"strip"}));
        // Level 3 draws the final image inside the combine pass, level 2 by texture stages.
        Append(want, {"BeginScene", "clear 0xFF000000 z=1", "strip", "ui", "EndScene", "Present"});
        EXPECT_EQ(RunGlowFrame(), want);
        ::ReleaseGlowTargets(*app);
    }
}

// The effect keeps the values last set, so after a frame its parameters still show what the final
// combine used.
TEST_F(Glow, ThePassesGetTheirSourcesAndBrightness) {
    ASSERT_TRUE(glowHooks.CreateGlowTargets(3));
    RunGlowFrame();
    gfx::ID3DXEffect* e = GlowEffect();
    ASSERT_NE(e, nullptr);
    float bright = 0;
    ASSERT_EQ(e->GetFloat("fBright", &bright), gfx::D3D_OK);
    EXPECT_FLOAT_EQ(bright, 0.3f);  // the last combine's value
    // GetTexture hands out a reference with each pointer, which is why both are released at the
    // end; a leftover one would keep the target alive after the fixture releases it.
    gfx::IDirect3DBaseTexture9* src = nullptr;
    gfx::IDirect3DBaseTexture9* src1 = nullptr;
    e->GetTexture("Src", &src);
    e->GetTexture("Src1", &src1);
    // The final combine reads the last small target and the full-size scene.
    EXPECT_EQ(src, GlowTargetAt(kGlowQuarter4).texture->Texture2D());
    EXPECT_EQ(src1, GlowTargetAt(kGlowScene).texture->Texture2D());
    if (src)
        src->Release();
    if (src1)
        src1->Release();
}

// The two causes differ in what they leave behind: a missing pixel shader lowers the stored level
// to 1, while a missing effect keeps level 3 and just draws the frame the simple way.
TEST_F(Glow, WithoutPixelShadersOrEffectTheFrameFallsBackToLevelOne) {
    struct Case {
        const char* what;
        bool pixelShader;
        bool effect;
        int levelAfter;
    } cases[] = {{"no pixel shader", false, true, 1}, {"no effect", true, false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->pixelShader11 = c.pixelShader;
        if (!c.effect)
            ::ReleaseGlowEffect();
        ASSERT_TRUE(glowHooks.CreateGlowTargets(3));
        const Lines frame = RunGlowFrame();
        EXPECT_EQ(GlowLevel(), c.levelAfter);
        // Only the last six lines are compared, the back buffer part that follows the blur scenes;
        // the frame must therefore have at least six.
        Lines tail(frame.end() - 6, frame.end());
        EXPECT_EQ(tail, (Lines{"BeginScene", "clear 0xFF000000 z=1", "strip", "ui", "EndScene",
                               "Present"}));
        for (const std::string& l : frame)
            EXPECT_EQ(l.rfind("Effect", 0), std::string::npos);
        // The fallback has to work from the scene already drawn: a second "world" would mean that
        // the objects were drawn again.
        EXPECT_EQ(std::count(frame.begin(), frame.end(), "world"), 1);
        ::ReleaseGlowTargets(*app);
        ::CreateGlowEffect(*app);
    }
}

TEST_F(Glow, EffectSourceDeclaresTheTechniqueItsSixPassesAndParameters) {
    gfx::ID3DXEffect* e = GlowEffect();
    ASSERT_NE(e, nullptr);  // made at device creation: the default device has pixel shader 1.1
    EXPECT_NE(e->GetTechniqueByName("TShader"), nullptr);
    for (const char* p : {"SrcMap", "Src", "Src1", "fBright"})
        EXPECT_NE(e->GetParameterByName(nullptr, p), nullptr) << p;
    // Begin reports the pass count, and End closes it at once since no pass is drawn here. The
    // effect declares six passes, of which the frames above use 1, 2 and 3.
    gfx::UINT passes = 0;
    ASSERT_EQ(e->SetTechnique("TShader"), gfx::D3D_OK);
    ASSERT_EQ(e->Begin(&passes, 0), gfx::D3D_OK);
    e->End();
    EXPECT_EQ(passes, 6u);
    // Lost and reset keep the effect; release drops it.
    glowHooks.GlowEffectLost();
    glowHooks.GlowEffectReset();
    EXPECT_EQ(GlowEffect(), e);
    glowHooks.ReleaseGlowEffect();
    EXPECT_EQ(GlowEffect(), nullptr);
}

TEST_F(Glow, DeviceLossReleasesEverythingTheResetNeedsAndRecreatesTheTargets) {
    NoPlayer player;
    SetLocalPlayer(&player);
    Options().nGlow = 60;
    // 60 / 30 gives level 2, the value the main loop must arrive at again from the same option
    // after the reset.
    ASSERT_TRUE(glowHooks.CreateGlowTargets(Options().nGlow / kGlowValuePerLevel));
    RunGlowFrame();  // binds the targets to stages and effect parameters
    gfx::LoseDevice(app->Device());
    // The flag makes the main loop take its recovery path. The reset is allowed before the frames
    // run, and the log is cleared so that it holds the recovery alone.
    app->deviceLost = true;
    gfx::AllowDeviceReset(app->Device());
    gfx::ClearDeviceLog(app->Device());
    RunFrames(2);
    // A refused reset would mean that something made for the old device was still held, such as a
    // target bound to a stage or to an effect parameter.
    for (const std::string& l : DeviceLines())
        EXPECT_EQ(l.find("Reset refused"), std::string::npos);
    EXPECT_FALSE(app->deviceLost);
    EXPECT_TRUE(GlowTargetsCreated());
    // Nothing in the test creates the targets a second time, so the level and the tint mode show
    // that the loop did it.
    EXPECT_EQ(GlowLevel(), 2);
    EXPECT_EQ(SceneTintMode(), 1);
}

}  // namespace
