/*
 * Implements the recording doubles for objects and entities, and the reset that isolates tests
 * from each other. A message is stored before the test's callback runs, so a callback already
 * finds it in the records.
 */
#include "RecordingObject.h"

#include "framework/FrameClock.h"
#include "framework/MessageDispatcher.h"
#include "framework/MessageUnitList.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"

namespace fakes {

void PrintTo(const MessageRecord& r, std::ostream* os) {
    *os << "{" << r.name << ", " << r.kind << ", " << r.param << ", " << r.extra << "}";
}

std::vector<MessageRecord>& Journal() {
    static std::vector<MessageRecord> journal;
    return journal;
}

RecordingObject::RecordingObject(std::string n, int32_t cls, bool noRegister)
    : OBJECT(cls, noRegister), name(std::move(n)) {}

RecordingObject::~RecordingObject() {
    // The flag belongs to the test and must still exist when the object dies.
    if (destroyedFlag != nullptr)
        *destroyedFlag = true;
}

intptr_t RecordingObject::OnMessage(int kind, intptr_t param, intptr_t extra) {
    MessageRecord record{name, kind, param, extra};
    received.push_back(record);
    Journal().push_back(record);
    // A callback replaces the default answers entirely, so typeAnswer counts only when none is
    // set.
    if (onMessage)
        return onMessage(*this, kind, param, extra);
    if (kind == 1056)
        return typeAnswer;
    return 0;
}

bool FakeEntity::HandleMessage(const Telegram& telegram) {
    received.push_back(telegram);
    if (onMessage)
        onMessage(*this, telegram);
    // The callback cannot change this answer, which is fixed at construction.
    return answer_;
}

void ResetFrameworkState() {
    ResetObjectListForTests();
    ClearObjectMessageQueue();
    ResetGameGlobalsForTests();
    ResetFrameClock();
    MessageUnitList::GetInstance().Clear();
    EntityManager::GetInstance().Reset();
    MessageDispatcher::GetInstance().Reset();
    ResetDispatcherClock();
    Journal().clear();
}

}  // namespace fakes
