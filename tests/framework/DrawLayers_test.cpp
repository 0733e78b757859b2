/*
 * Checks which objects a frame draws, in what order and in which pass. Tracing objects enter the
 * global object table when built and write each draw message to a shared trace, which the tests
 * compare with the expected list of "name kind param" entries. A frame sorts the table into lists
 * by layer, takes characters out for a two-pass draw, and draws the rest by layer. The table, the
 * tint, the fade and the kept lists are global, so the fixture resets them around each test. The
 * last tests check matrices, depth state and the lists against a plain scan.
 */
#include "framework/DrawLayers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fakes/AppFakes.h"
#include "fakes/RecordingObject.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/gfx/TestControl.h"

using fakes::AppTrace;
using fakes::TracingObject;
using Trace = std::vector<std::string>;

namespace {

class DrawLayers : public ::testing::Test {
protected:
    DrawLayers() {
        fakes::ResetFrameworkState();
        ResetDrawLayersForTests();
        AppTrace().clear();
        // Lets the model queues write their flushes into the same trace, so their place between
        // the object draws can be checked.
        SetModelQueueLink(&models);
    }
    ~DrawLayers() override {
        // The objects have to leave the table before the global state is reset.
        objects.clear();
        ResetDrawLayersForTests();
        fakes::ResetFrameworkState();
    }
    // Objects take their place in the table in the order they are added, and that order decides
    // the drawing within a layer. The returned reference stays good when more are added, since the
    // vector moves the pointers and not the objects.
    TracingObject& Add(const std::string& name, int32_t cls, int32_t layer) {
        objects.push_back(std::make_unique<TracingObject>(name, cls, layer));
        objects.back()->traceUpdates = false;
        objects.back()->traceExtra = true;  // every draw message's extra is 0
        return *objects.back();
    }
    fakes::FakeModelQueues models;
    std::vector<std::unique_ptr<TracingObject>> objects;
};

TEST_F(DrawLayers, FrameOrderSkyTerrainCharacterPassThenTheOtherLists) {
    Add("ui", ObjectClassId::kFrameWindow, 14);
    Add("sky", ObjectClassId::kSky, 0);
    Add("effect", 100, 12);
    Add("map objects", ObjectClassId::kMapObjectManager, 3);
    Add("player", ObjectClassId::kPlayerCharacter, 2);
    Add("npc", ObjectClassId::kNpc, 2);
    Add("terrain", ObjectClassId::kTerrain, 1);
    Add("projectile", 95, 2);
    // Queues with something in them are what bring the two "models" lines into the trace; tests
    // that leave them empty see none.
    models.queued[0] = 3;
    models.queued[1] = 1;

    DrawObjectLayers();

    // A trailing 1 marks the second pass. The first pass runs player then npc, the second runs
    // back from npc to player, and the map object manager comes before the characters in the first
    // pass and after them in the second. The projectile shares layer 2 with the characters but is
    // not of a character class, so it waits for its list.
    const Trace expected = {
        "sky 2",         "terrain 2", "map objects 2", "player 2",       "npc 2",
        "models opaque", "npc 2 1",   "player 2 1",    "models blended", "map objects 2 1",
        "projectile 2",  "effect 2",  "ui 2"};
    EXPECT_EQ(AppTrace(), expected);
    // The frame empties both queues, so nothing queued is drawn again in the next one.
    EXPECT_EQ(models.queued[0], 0);
    EXPECT_EQ(models.queued[1], 0);
}

// Characters are drawn even when nothing stands in the lists after the terrain, glow on or off;
// with the glow on the second pass runs first to last.
TEST_F(DrawLayers, CharacterPassRunsWithoutLaterListsGlowOnOrOff) {
    struct Case {
        int32_t tint;
        Trace expected;
    };
    const Case cases[] = {
        {0, {"terrain 2", "a 2", "b 2", "b 2 1", "a 2 1"}},
        {1, {"terrain 2", "a 2", "b 2", "a 2 1", "b 2 1"}},
    };
    Add("terrain", ObjectClassId::kTerrain, 1);
    Add("a", ObjectClassId::kPlayerCharacter, 2);
    // A ground item goes through the character pass as well, which is why it is drawn twice.
    Add("b", ObjectClassId::kGroundItem, 2);
    for (const Case& c : cases) {
        AppTrace().clear();
        SetSceneTintMode(c.tint);
        DrawObjectLayers();
        EXPECT_EQ(AppTrace(), c.expected) << "tint " << c.tint;
    }
}

TEST_F(DrawLayers, GlowLeavesTheInterfaceLayersToDrawUiLayers) {
    Add("ui14", ObjectClassId::kFrameWindow, 14);
    Add("ui23", ObjectClassId::kFrameWindow, 23);
    Add("fx", 100, 12);
    SetSceneTintMode(1);
    DrawObjectLayers();
    // Layer 12 is still drawn here, while 14 and 23 wait for the separate call. Without the tint,
    // the first test shows layer 14 drawn in the same frame call.
    EXPECT_EQ(AppTrace(), (Trace{"fx 2"}));
    AppTrace().clear();
    DrawUiLayers();
    EXPECT_EQ(AppTrace(), (Trace{"ui14 2", "ui23 2"}));
}

TEST_F(DrawLayers, WhatTheListsLeaveOut) {
    Add("hidden", 0, kNoLayer);
    Add("owner-drawn", 0, 10000);
    Add("chat line", ObjectClassId::kMessageUnit, 16);
    Add("window", ObjectClassId::kFrameWindow, 14);
    Add("entry", ObjectClassId::kTextInput, 16);
    Add("layer13", 0, 13);
    Add("layer15", 0, 15);
    Add("layer17", 0, 17);
    Add("first manager", ObjectClassId::kMapObjectManager, 3);
    Add("second manager", ObjectClassId::kMapObjectManager, 3);
    // The fade takes out the window on 14 and the object on 13, while 15 and 17 are still drawn.
    // The objects without a valid layer and the message unit are left out whatever the fade does.
    SetScreenFadeActive(true);
    DrawObjectLayers();
    EXPECT_EQ(AppTrace(),
              (Trace{"second manager 2", "second manager 2 1", "layer15 2", "layer17 2"}));
    // Index 9 is the second manager: the one registered last takes the role, and the first is not
    // drawn at all, not even from its layer 3 list.
    EXPECT_EQ(MapObjectDrawer(), objects[9].get());
}

TEST_F(DrawLayers, BusyCharacterIsDrawnOnceInItsList) {
    // Answer 2 takes the character out of the two-pass draw and leaves it in its layer list, so it
    // is drawn once and after the calm one, although it was added first.
    Add("busy", ObjectClassId::kNpc, 2).drawStateAnswer = 2;
    Add("calm", ObjectClassId::kNpc, 2).drawStateAnswer = 1;
    DrawObjectLayers();
    EXPECT_EQ(AppTrace(), (Trace{"calm 2", "calm 2 1", "busy 2"}));
    EXPECT_EQ(CharacterPassCount(), 1);
    EXPECT_EQ(DrawListSize(2), 1);
}

// A character whose draw-state query runs a step once, as a handler that changes the table or
// another object while the lists are filled.
class QueryingCharacter : public TracingObject {
public:
    using TracingObject::TracingObject;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override {
        if (kind == kDrawStateQueryKind && onQuery) {
            // The step is moved out and the member cleared before it runs, so it happens once even
            // if it leads to another query, and a step may set the next one.
            const std::function<void()> step = std::move(onQuery);
            onQuery = nullptr;
            step();
        }
        return TracingObject::OnMessage(kind, param, extra);
    }
    std::function<void()> onQuery;
};

// A frame's fill is kept while the table does not change, yet each frame asks the characters
// again, and what changes between frames or under a query is drawn in that same frame.
TEST_F(DrawLayers, KeptFillAsksEveryFrameAndFollowsEveryChange) {
    Add("terrain", ObjectClassId::kTerrain, 1);
    QueryingCharacter a("a", ObjectClassId::kNpc, 2);
    TracingObject& wall = Add("wall", 0, 5);
    QueryingCharacter b("b", ObjectClassId::kNpc, 2);
    // Declared out here so that the object made inside a query lives on through the later steps.
    std::unique_ptr<TracingObject> late;
    struct Step {
        const char* what;
        std::function<void()> before;
        Trace expected;
    };
    // The steps build on each other and cannot be reordered: b stays busy from the third on, and
    // the late object stays once made. In the last change b goes to layer 9, so it is drawn after
    // late on 4 and before wall on 13, in the frame whose query moved it.
    const Step steps[] = {
        {"first frame", [] {}, {"terrain 2", "a 2", "b 2", "b 2 1", "a 2 1", "wall 2"}},
        {"nothing changed", [] {}, {"terrain 2", "a 2", "b 2", "b 2 1", "a 2 1", "wall 2"}},
        {"an answer changed", [&] { b.drawStateAnswer = 2; },
         {"terrain 2", "a 2", "a 2 1", "b 2", "wall 2"}},
        {"a layer changed", [&] { wall.SetLayer(0); }, {"wall 2", "terrain 2", "a 2", "a 2 1", "b 2"}},
        {"and again", [&] { wall.SetLayer(13); }, {"terrain 2", "a 2", "a 2 1", "b 2", "wall 2"}},
        {"the fade hides it", [&] { SetScreenFadeActive(true); }, {"terrain 2", "a 2", "a 2 1", "b 2"}},
        {"the fade ends", [&] { SetScreenFadeActive(false); },
         {"terrain 2", "a 2", "a 2 1", "b 2", "wall 2"}},
        {"a query registers an object",
         [&] { a.onQuery = [&] { late = std::make_unique<TracingObject>("late", 0, 4); }; },
         {"terrain 2", "a 2", "a 2 1", "b 2", "late 2", "wall 2"}},
        {"a query moves a later object",
         [&] { a.onQuery = [&] { b.SetLayer(9); }; },
         {"terrain 2", "a 2", "a 2 1", "late 2", "b 2", "wall 2"}},
        {"the same again, kept", [] {}, {"terrain 2", "a 2", "a 2 1", "late 2", "b 2", "wall 2"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        // Cleared after the change is made, so only messages of the frame itself are compared.
        AppTrace().clear();
        DrawObjectLayers();
        EXPECT_EQ(AppTrace(), step.expected);
    }
}

TEST_F(DrawLayers, FrameMatricesFollowTheSources) {
    platform::gfx::D3DXMATRIX view, proj, tex;
    platform::gfx::D3DXMatrixIdentity(&view);
    platform::gfx::D3DXMatrixIdentity(&proj);
    platform::gfx::D3DXMatrixIdentity(&tex);
    view._41 = 5;
    proj._11 = 2;
    tex._22 = 3;
    SetFrameMatrixSources(&view, &proj, &tex);
    DrawLayerLists();
    // The view shift of 5 is scaled by the projection's 2, so view times projection has 10 at _41.
    // The transposed copy has it at _14, and the texture matrix then multiplies _22 from 1 to 3.
    EXPECT_FLOAT_EQ(FrameViewProj()._41, 10);
    EXPECT_FLOAT_EQ(FrameViewProjT()._14, 10);
    EXPECT_FLOAT_EQ(FrameViewProjTex()._22, 3);
}

// Each second-pass draw finds depth writes on, whatever the entry before it left: the pass sets
// them for every entry, in both modes.
TEST_F(DrawLayers, EverySecondPassDrawFindsDepthWritesOn) {
    namespace gfx = platform::gfx;
    // The null device draws nothing but keeps render states, which is all the probe reads.
    gfx::IDirect3D9* d3d = gfx::CreateNullDirect3D(gfx::DefaultNullConfig());
    ASSERT_NE(d3d, nullptr);
    gfx::D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = gfx::D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    gfx::IDirect3DDevice9* device = nullptr;
    ASSERT_TRUE(gfx::Succeeded(d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr,
                                                 gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                                 &device)));
    SetDrawLayerDevice(device);
    // Reads the depth write state on its second-pass draw, then turns it off on every draw. If the
    // pass set the state once at its start, the second probe would record 0.
    struct DepthProbe : OBJECT {
        DepthProbe(gfx::IDirect3DDevice9* d, std::vector<gfx::DWORD>& seen) : device(d), seen(seen) {
            classId = ObjectClassId::kPlayerCharacter;
            layer = 2;
        }
        intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
            if (kind != ObjectMessageKind::kDraw)
                return 0;
            if (param == 1) {
                gfx::DWORD on = 0;
                device->GetRenderState(gfx::D3DRS_ZWRITEENABLE, &on);
                seen.push_back(on);
            }
            device->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);  // as a blended part leaves it
            return 0;
        }
        gfx::IDirect3DDevice9* device;
        std::vector<gfx::DWORD>& seen;
    };
    for (int32_t tint : {0, 1}) {
        SetSceneTintMode(tint);
        std::vector<gfx::DWORD> seen;
        {
            // The probes leave the table at the end of this block, so the next tint again finds
            // just two.
            DepthProbe a(device, seen), b(device, seen);
            DrawObjectLayers();
        }
        EXPECT_EQ(seen, (std::vector<gfx::DWORD>{1, 1})) << "tint " << tint;
    }
    // The drawing code has to let go of the device before it is released.
    SetDrawLayerDevice(nullptr);
    device->Release();
    d3d->Release();
}

}  // namespace

// The fill takes each slot's layer and class from the table's copies: after layers and classes
// change every way they can (set before or after registering, changed between frames, an
// object taken out and put back, an object sitting in a slot it does not name) the lists are
// what a scan of the objects' own values gives, in slot order.
TEST_F(DrawLayers, ListsFollowLayerChangesAsAScanOfTheObjects) {
    // A fixed seed gives the same run of changes each time, so a failing round can be repeated.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<std::unique_ptr<OBJECT>> owned;
    for (int i = 0; i < 300; ++i) {
        owned.push_back(std::make_unique<OBJECT>(pick(3) == 0 ? 100 : 0, false));
        owned.back()->layer = pick(26);  // 24 and 25: in no list
    }
    OBJECT stranger(0, true);  // never registered: names no slot
    stranger.layer = 5;
    const int strangerSlot = ObjectList().FirstFreeSlot();
    // Placed by hand into a free slot, so the table holds an object whose own changes cannot lead
    // back to that slot.
    SetObjectSlot(strangerSlot, &stranger);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int k = 0; k < 30; ++k) {
            OBJECT* o = owned[static_cast<size_t>(pick(static_cast<int>(owned.size())))].get();
            // Four ways to change an object: a direct write to the layer, the setter, a direct
            // write to the class, and a trip out of the table. The lists have to notice all of
            // them.
            switch (pick(4)) {
                case 0:
                    o->layer = pick(26);
                    break;
                case 1:
                    o->SetLayer(kNoLayer);
                    break;
                case 2:
                    o->classId = pick(2) ? 100 : ObjectClassId::kMessageUnit;
                    break;
                default: {  // taken out, changed while out, put back
                    // The slot is noted before the object leaves and is given back to it, so the
                    // slot order stays the same.
                    const int slot = o->slotIndex;
                    SetObjectSlot(slot, nullptr);
                    o->layer = pick(24);
                    SetObjectSlot(slot, o);
                    break;
                }
            }
        }
        stranger.layer = pick(24);
        std::vector<OBJECT*> expected[kDrawLayerCount];
        // The reference is built from the objects' own fields in slot order. It leaves out the
        // same things the lists do: empty slots, layers outside the range and message units.
        for (int i = 0; i < kObjectListSize; ++i) {
            OBJECT* o = ObjectAt(i);
            if (o && o->layer >= 0 && o->layer < kDrawLayerCount &&
                o->classId != ObjectClassId::kMessageUnit)
                expected[o->layer].push_back(o);
        }
        RebuildDrawListsFrom(0);
        for (int layer = 0; layer < kDrawLayerCount; ++layer) {
            std::vector<OBJECT*> got;
            for (int i = 0; i < DrawListSize(layer); ++i)
                got.push_back(DrawListAt(layer, i));
            // Compares the order as well as the members.
            ASSERT_EQ(got, expected[layer]) << "layer " << layer;
        }
    }
    // The stranger is a local object, so the table must drop its pointer before the test ends.
    SetObjectSlot(strangerSlot, nullptr);
}
