/*
 * Resets the framework, key handler and input state around each test and puts a manual clock under
 * the code, so that Frame decides how far time moves.
 */
#include "InputFakes.h"

#include "app/CDirectInput.h"
#include "app/KeyHandler.h"
#include "platform/base/MessageBox.h"

namespace fakes {

void InputFixture::SetUp() {
    ResetFrameworkState();
    ResetKeyHandlersForTests();
    ResetKeyHandlers();
    ResetInputForTests();
    platform::base::SetClockSource(&clock);
    platform::base::ClearRecordedMessageBoxes();
}

void InputFixture::TearDown() {
    ResetKeyHandlersForTests();
    ResetInputForTests();
    // The clock is a member of the fixture, so the source must let go of it before the fixture is
    // destroyed.
    platform::base::SetClockSource(nullptr);
    ResetFrameworkState();
}

void InputFixture::SetKey(int key, bool down) {
    // DirectInput marks a held key with the high bit, hence 0x80 and not 1.
    KeyStateTable()[key] = down ? 0x80 : 0;
}

void InputFixture::Frame(uint32_t stepMs) {
    DispatchKeyEvents();
    clock.Advance(stepMs);
}

}  // namespace fakes
