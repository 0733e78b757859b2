#pragma once
// Test doubles of the object model: an object that records every message it gets into a
// journal shared by all of them (so the order across objects shows), and fakes of the upward
// links (local player, effect manager, map events) and of a state-machine entity.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/EntityManager.h"
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/Telegram.h"

namespace fakes {

struct MessageRecord {
    std::string name;  // the receiver's name
    int kind;
    intptr_t param;
    intptr_t extra;
    bool operator==(const MessageRecord&) const = default;
};
void PrintTo(const MessageRecord& r, std::ostream* os);

// Every message of every RecordingObject, in the order they arrived.
std::vector<MessageRecord>& Journal();

class RecordingObject : public OBJECT {
public:
    explicit RecordingObject(std::string name, int32_t cls = ObjectClassId::kDefault,
                             bool noRegister = false);
    ~RecordingObject() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    std::string name;
    int typeAnswer = 0;  // the answer to the type query 1056
    std::vector<MessageRecord> received;
    // Runs after the message was recorded; its result is the handler's result when set.
    std::function<int(RecordingObject&, int kind, intptr_t param, intptr_t extra)> onMessage;
    // Set to true by the destructor when given.
    bool* destroyedFlag = nullptr;
};

// A camera object (class 6) that installs itself as GameCamera while it lives.
class FakeCamera : public RecordingObject {
public:
    FakeCamera() : RecordingObject("camera", ObjectClassId::kCamera) { SetGameCamera(this); }
    ~FakeCamera() override {
        if (GameCamera() == this)
            SetGameCamera(nullptr);
    }
};

class FakeLocalPlayer : public LocalPlayerLink {
public:
    explicit FakeLocalPlayer(OBJECT* object = nullptr) : object_(object) {}
    OBJECT* PlayerObject() override { return object_; }
    int32_t SelectedTargetSlot() const override { return targetSlot; }
    void SetSelectedTargetSlot(int32_t slot) override { targetSlot = slot; }
    int32_t targetSlot = kNoSlot;

private:
    OBJECT* object_;
};

class FakeEffectManager : public EffectManagerLink {
public:
    void RemoveObjectEffect(int32_t slot) override { removedSlots.push_back(slot); }
    std::vector<int32_t> removedSlots;
};

class FakeMapEvents : public MapEventLink {
public:
    void OpenEvent(uint32_t id) override { calls.push_back("open " + std::to_string(id)); }
    void CloseEvent(uint32_t id) override { calls.push_back("close " + std::to_string(id)); }
    std::vector<std::string> calls;
};

class FakeEntity : public TcBaseFsm {
public:
    explicit FakeEntity(int32_t id, bool answer = true) : TcBaseFsm(id), answer_(answer) {}
    void Update() override {}
    bool HandleMessage(const Telegram& telegram) override;
    std::vector<Telegram> received;
    std::function<void(FakeEntity&, const Telegram&)> onMessage;

private:
    bool answer_;
};

// Puts every process-wide framework state back to its start: object table, message ring,
// globals, frame clock, timed units, entities, pending telegrams, dispatcher clock, journal.
// Objects still registered are not deleted (their owners do that).
void ResetFrameworkState();

}  // namespace fakes
