// Escape through the window manager's chain and the feature-window rules.
#include "UiTestEnv.h"
#include "ui/FeatureRules.h"

namespace {

using namespace UiMessageKind;

struct EscapeTest : UiTest {
    void Escape() { wm->OnMessage(kPress, UiInputCode::kEscape, 0); }
    InterWindow* Closable(int x) {
        InterWindow* f = Frame(x, 0);
        f->ShowCloseButton(true);
        return f;
    }
    fakes::FakeFeatureWorld world;
};

TEST_F(EscapeTest, ClosesTheFrontFrameThatHasACloseButton) {
    InterWindow* back = Closable(0);
    InterWindow* plain = Frame(0, 0);
    InterWindow* front = Closable(0);
    wm->ShowWindow(plain, true);
    wm->ShowWindow(front, true);
    ASSERT_EQ(Table(3), (std::vector<InterWindow*>{front, plain, back}));

    Escape();
    EXPECT_EQ(front->visible, 0u);
    EXPECT_EQ(owner->got.back(), (OwnerSpy::Msg{kFrameClosed, front->slotIndex}));
    EXPECT_EQ(shell.compositionCancels, 1);
    // The frame without a close button refuses; the one behind it closes.
    Escape();
    EXPECT_EQ(plain->visible, 1u);
    EXPECT_EQ(back->visible, 0u);
    // Nothing takes it now: the interface manager's fallback runs once.
    world.interfaceManager = true;
    Escape();
    EXPECT_EQ(world.actions, std::vector<std::string>{"fallback"});
}

TEST_F(EscapeTest, EscapeClosesOffOrDraggingPassesOn) {
    InterWindow* back = Closable(0);
    InterWindow* front = Closable(0);
    front->SetEscClose(false);
    wm->ShowWindow(front, true);
    Escape();
    EXPECT_EQ(front->visible, 1u);
    EXPECT_EQ(back->visible, 0u);
    back->visible = 1;
    front->SetEscClose(true);
    front->dragging = 1;
    Escape();
    EXPECT_EQ(front->visible, 1u);
    EXPECT_EQ(back->visible, 0u);
}

TEST_F(EscapeTest, SubWindowsCloseBeforeTheFrame) {
    InterWindow* f = Closable(0);
    world.interfaceManager = true;
    world.parcel[2] = world.parcel[3] = world.parcel[4] = true;
    world.luckyBox = true;
    Escape();
    Escape();
    Escape();
    Escape();
    world.stuck = true;
    Escape();
    world.stuck = false;
    EXPECT_EQ(world.actions,
              (std::vector<std::string>{"hide parcel 4", "hide parcel 2", "hide parcel 3",
                                        "close lucky box", "stuck 0 98"}));
    EXPECT_EQ(f->visible, 1u);
    Escape();
    EXPECT_EQ(f->visible, 0u);
}

TEST_F(EscapeTest, NpcDialogueRulesAfterTheCloseStep) {
    struct Case {
        int service, quest;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {2, 4, {"npc service 2 99"}}, {0, 4, {"npc service 0 99"}},
        {-1, 4, {"quest 0 1003", "quest 0 1000"}},
        {-1, 1, {"quest 0 1000"}},    {-1, 5, {}},
        {-1, 0, {"npc close"}},
    };
    Frame(0, 0);  // no close button: Escape reaches the rules after the close step
    world.interfaceManager = true;
    world.npcId = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quest);
        world.npcService = c.service;
        world.questState = c.quest;
        world.actions.clear();
        Escape();
        EXPECT_EQ(world.actions, c.want);
    }
    // The transport window closes before the quest dialogue is touched, and takes the key.
    world.npcService = -1;
    world.transport = true;
    world.actions.clear();
    Escape();
    EXPECT_EQ(world.actions, std::vector<std::string>{"transport 0 91"});
    world.transport = false;
    // A running trade is cancelled when no NPC dialogue is open.
    world.npcId = kNoNpcDialogue;
    world.trade = true;
    world.actions.clear();
    Escape();
    EXPECT_EQ(world.actions, std::vector<std::string>{"trade 0 99"});
    // Without a trade the guard-post warp is left, and the key goes on to the fallback; during a
    // talk, without an interface manager, nothing is pressed.
    world.trade = false;
    world.warpToGuard = true;
    world.actions.clear();
    Escape();
    EXPECT_EQ(world.actions, (std::vector<std::string>{"warp 0 99", "fallback"}));
    world.npcId = 12;
    world.interfaceManager = false;
    world.actions.clear();
    Escape();
    EXPECT_TRUE(world.actions.empty());
}

TEST_F(EscapeTest, UnclaimedEscapeClosesAPrivateChatFirst) {
    world.interfaceManager = true;
    world.privateChat = 2;
    Escape();
    EXPECT_EQ(world.actions, std::vector<std::string>{"private chat 2 7"});
}

TEST_F(EscapeTest, CeremonyModeSwallowsInputOfOtherFramesAndHidesThem) {
    InterWindow* chat = Closable(0);
    InterWindow* wedding = Closable(0);
    world.ceremony = true;
    world.weddingFrame = wedding;
    Mouse(50, 50);
    EXPECT_EQ(chat->OnMessage(kPress, UiInputCode::kEscape, 0), 1);
    EXPECT_EQ(chat->visible, 1u);
    EXPECT_EQ(world.actions, std::vector<std::string>{"wedding escape"});
    // Only the wedding frame is drawn.
    chat->SetBackFill(true);
    wedding->SetBackFill(true);
    wedding->x = 7;
    wm->OnMessage(kDraw, 0, 0);
    ASSERT_EQ(draws.Count('R'), 1);
    EXPECT_EQ(draws.calls[0].x1, 7);
    // The premium boxes block every frame.
    world.ceremony = false;
    world.premiumBox = true;
    EXPECT_EQ(wedding->OnMessage(kPress, UiInputCode::kEscape, 0), 1);
    EXPECT_EQ(wedding->visible, 1u);
}

TEST_F(EscapeTest, WithoutFeaturesTheRulesNeverApply) {
    SetFeatureWorld(nullptr);
    InterWindow* f = Closable(0);
    Escape();
    EXPECT_EQ(f->visible, 0u);
    Escape();  // nothing left, no fallback to run
    SetFeatureWorld(&world);
    EXPECT_TRUE(world.actions.empty());
}

}  // namespace
