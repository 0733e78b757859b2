#pragma once
// The small state machines of NPCs and pets: an entity is always in one state object and runs
// one global state beside it. States are process-wide singletons shared by every entity of a
// type, so they keep nothing per entity; all the work is done through the owner passed in.
#include "framework/Log.h"
#include "framework/Telegram.h"

template <class Entity>
class TcStateBasis {
public:
    virtual ~TcStateBasis() = default;
    virtual void Enter(Entity* owner) = 0;
    virtual void Execute(Entity* owner) = 0;
    virtual void Exit(Entity* owner) = 0;
    // True when the state handled the telegram.
    virtual bool OnMessage(Entity* owner, const Telegram& telegram) = 0;
};

template <class Entity>
class TcStateMachine {
public:
    explicit TcStateMachine(Entity* owner) : owner_(owner) {}
    virtual ~TcStateMachine() = default;
    TcStateMachine(const TcStateMachine&) = delete;
    TcStateMachine& operator=(const TcStateMachine&) = delete;

    // The entity's set-up assigns the first states directly: no Enter runs for them.
    void SetCurrentState(TcStateBasis<Entity>* s) { current_ = s; }
    void SetGlobalState(TcStateBasis<Entity>* s) { global_ = s; }

    // A change to the state already current is not filtered: it leaves and enters it again.
    // A change to no state is a programming error of a caller; the machine logs it and stays
    // where it is, so no later update calls into a missing state.
    int ChangeState(TcStateBasis<Entity>* next) {
        if (!next) {
            LogLine("state change to no state refused");
            return 0;
        }
        previous_ = current_;
        if (current_)
            current_->Exit(owner_);
        current_ = next;
        current_->Enter(owner_);
        return 1;
    }

    // The global state runs first; a change it makes is run by the same update.
    void Update() {
        if (global_)
            global_->Execute(owner_);
        if (current_)
            current_->Execute(owner_);
    }

    // The current state sees a telegram first.
    bool HandleMessage(const Telegram& telegram) {
        if (current_ && current_->OnMessage(owner_, telegram))
            return true;
        if (global_)
            return global_->OnMessage(owner_, telegram);
        return false;
    }

    TcStateBasis<Entity>* CurrentState() const { return current_; }
    TcStateBasis<Entity>* PreviousState() const { return previous_; }
    TcStateBasis<Entity>* GlobalState() const { return global_; }
    bool IsInState(const TcStateBasis<Entity>& s) const { return current_ == &s; }
    Entity* Owner() const { return owner_; }

private:
    Entity* owner_;
    TcStateBasis<Entity>* current_ = nullptr;
    TcStateBasis<Entity>* previous_ = nullptr;
    TcStateBasis<Entity>* global_ = nullptr;
};
