// Link tables that several owners fill: each owner adds its own part, and a later install never
// takes away what an earlier one put in.
#include <gtest/gtest.h>

#include "app/Cursor.h"
#include "app/ImeView.h"
#include "app/KeyHandler.h"
#include "app/RenderObjectToTexture.h"
#include "fakes/RecordingObject.h"

namespace {

TEST(OwnerLinks, EachOwnersPartStaysWhenAnotherAddsItsOwn) {
    // The link tables outlive a test, so each of the three blocks resets its own before and after;
    // a function left by another test would otherwise satisfy or break the checks.
    ResetKeyHandlersForTests();
    KeyHandlerLinks frames;
    frames.markWindowKeyRegistered = [](OBJECT*) {};
    AddKeyHandlerLinks(frames);
    KeyHandlerLinks manager;
    manager.interfaceManagerExists = [] { return true; };
    AddKeyHandlerLinks(manager);
    EXPECT_TRUE(GetKeyHandlerLinks().markWindowKeyRegistered);
    EXPECT_TRUE(GetKeyHandlerLinks().interfaceManagerExists);
    // Neither owner supplied this link, so merging must leave it empty: callers can still tell
    // that nobody answers it.
    EXPECT_FALSE(GetKeyHandlerLinks().announceCapture);
    ResetKeyHandlersForTests();

    SetImeLinks({});
    ImeLinks mail;
    mail.mailWriting = [] { return true; };
    AddImeLinks(mail);
    ImeLinks parcel;
    parcel.parcelWindowShown = [] { return true; };
    AddImeLinks(parcel);
    EXPECT_TRUE(GetImeLinks().mailWriting && GetImeLinks().mailWriting());
    EXPECT_TRUE(GetImeLinks().parcelWindowShown);
    EXPECT_FALSE(GetImeLinks().interfaceManager);
    SetImeLinks({});

    SetCursorLinks({});
    CursorLinks ui;
    ui.drawImage = [](uintptr_t, int, int, int, int) {};
    AddCursorLinks(ui);
    CursorLinks world;
    world.currentTerrain = []() -> OBJECT* { return nullptr; };
    AddCursorLinks(world);
    EXPECT_TRUE(GetCursorLinks().drawImage);
    EXPECT_TRUE(GetCursorLinks().currentTerrain);
    SetCursorLinks({});
}

// Each group of the shadow's operations goes to the part its owner installed.
struct CharacterPart : ShadowLinks {
    // 77 is a value the default answer does not give, as the last checks rely on, so seeing it
    // proves the call reached this part.
    int ModelKind(OBJECT&) override { return 77; }
};
struct WorldPart : ShadowLinks {
    // The default answers false, so true can come only from this override.
    bool CellHidden(OBJECT&, const TerrainCell&) override { return true; }
};

TEST(OwnerLinks, ShadowOperationsGoToTheirOwnersPart) {
    CharacterPart characters;
    WorldPart world;
    SetShadowCharacterLinks(&characters);
    SetShadowWorldLinks(&world);
    fakes::RecordingObject someone("someone");
    EXPECT_EQ(Shadows().ModelKind(someone), 77);
    EXPECT_TRUE(Shadows().CellHidden(someone, TerrainCell{1, 1}));
    EXPECT_EQ(ShadowModelPart(), nullptr) << "the model part keeps its defaults";
    // Installing null for one group must reset that group alone; the character part set earlier
    // has to survive it.
    SetShadowModelLinks(nullptr);
    EXPECT_EQ(Shadows().ModelKind(someone), 77) << "another owner's install leaves it alone";
    // Both parts live on this test's stack and are held by pointer, so they are uninstalled before
    // the test returns.
    SetShadowCharacterLinks(nullptr);
    SetShadowWorldLinks(nullptr);
    EXPECT_NE(Shadows().ModelKind(someone), 77);
    EXPECT_FALSE(Shadows().CellHidden(someone, TerrainCell{1, 1}));
}

}  // namespace
