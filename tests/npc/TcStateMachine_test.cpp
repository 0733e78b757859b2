// The state machine: what a change runs, in which order, and what a telegram reaches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "npc/TcStateMachine.h"

namespace {

// States append their names to calls as they run, so a test can compare the whole order at once;
// machine lets a state ask for a change from inside its own Execute.
struct Entity {
    std::vector<std::string> calls;
    TcStateMachine<Entity>* machine = nullptr;
};

struct Recorder : TcStateBasis<Entity> {
    std::string name;
    bool handles = false;
    TcStateBasis<Entity>* changeTo = nullptr;  // what Execute changes to, once
    explicit Recorder(std::string n) : name(std::move(n)) {}
    void Enter(Entity* e) override { e->calls.push_back(name + ".Enter"); }
    void Execute(Entity* e) override {
        e->calls.push_back(name + ".Execute");
        if (changeTo) {
            // Cleared before the call, so a further Execute of this recorder does not ask for the
            // change again.
            auto* next = changeTo;
            changeTo = nullptr;
            e->machine->ChangeState(next);
        }
    }
    void Exit(Entity* e) override { e->calls.push_back(name + ".Exit"); }
    bool OnMessage(Entity* e, const Telegram&) override {
        e->calls.push_back(name + ".OnMessage");
        return handles;
    }
};

struct Machine : ::testing::Test {
    Entity entity;
    TcStateMachine<Entity> machine{&entity};
    Recorder a{"a"}, b{"b"}, global{"g"};
    // Recorder::Execute goes through this pointer, which stays null until set here.
    void SetUp() override { entity.machine = &machine; }
};

TEST_F(Machine, ChangingToTheCurrentStateLeavesAndEntersItAgain) {
    machine.SetCurrentState(&a);
    EXPECT_EQ(machine.ChangeState(&a), 1);
    // No a.Enter comes first, because SetCurrentState places the state without entering it.
    EXPECT_EQ(entity.calls, (std::vector<std::string>{"a.Exit", "a.Enter"}));
    EXPECT_EQ(machine.PreviousState(), &a);
}

TEST_F(Machine, AChangeToNoStateKeepsTheStateAndCallsNothing) {
    machine.SetCurrentState(&a);
    EXPECT_EQ(machine.ChangeState(nullptr), 0);
    EXPECT_TRUE(entity.calls.empty());
    EXPECT_EQ(machine.CurrentState(), &a);
    // With no global state set, only a runs, which shows it is still active after the refused
    // change.
    machine.Update();
    EXPECT_EQ(entity.calls, (std::vector<std::string>{"a.Execute"}));
}

TEST_F(Machine, AChangeInsideTheGlobalStateRunsTheNewStateInTheSameUpdate) {
    machine.SetCurrentState(&a);
    machine.SetGlobalState(&global);
    // The global state runs first and swaps a for b, so a is left without having executed.
    global.changeTo = &b;
    machine.Update();
    EXPECT_EQ(entity.calls,
              (std::vector<std::string>{"g.Execute", "a.Exit", "b.Enter", "b.Execute"}));
}

TEST_F(Machine, TheCurrentStateSeesATelegramFirstAndUnhandledIsFalse) {
    Telegram t;
    machine.SetCurrentState(&a);
    EXPECT_FALSE(machine.HandleMessage(t));
    machine.SetGlobalState(&global);
    global.handles = true;
    // a declines the telegram, so it falls through to the global state.
    EXPECT_TRUE(machine.HandleMessage(t));
    a.handles = true;
    // Drops the calls of the first two telegrams; global would still accept, so its absence below
    // shows that a's true ends the search.
    entity.calls.clear();
    EXPECT_TRUE(machine.HandleMessage(t));
    EXPECT_EQ(entity.calls, (std::vector<std::string>{"a.OnMessage"}));
}

}  // namespace
