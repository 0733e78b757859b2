#pragma once
// Test doubles of the web layer: a launcher that records what it would start. The scripted
// Flash control lives with the other fakes (fakes/WebFakes.h).
#include <string>
#include <utility>
#include <vector>

#include "platform/web/BrowserHost.h"

namespace platform::web::testing {

class RecordingLauncher final : public ProgramLauncher {
public:
    bool Launch(const std::vector<std::string>& argv) override {
        launched.push_back(argv);
        return succeed;
    }
    std::vector<std::vector<std::string>> launched;
    bool succeed = true;
};

}  // namespace platform::web::testing
