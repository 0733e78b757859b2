#pragma once
// A fixture for the input side of the shell: clean object model, key registry, key table, a
// manual tick clock, and helpers that hold keys down in the key table the way the devices do.
#include <gtest/gtest.h>

#include "RecordingObject.h"
#include "platform/base/Clock.h"

namespace fakes {

class InputFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void SetKey(int key, bool down);
    // One frame of the registry: DispatchKeyEvents, then the clock moves on by step ms.
    void Frame(uint32_t stepMs = 16);

    platform::base::ManualClock clock{100000};
};

}  // namespace fakes
