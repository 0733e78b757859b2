#include "devserver/BadRoads.h"

namespace devserver {
namespace {

struct BadRoad {
    const char* name;
    const char* scenario;
};

// The world entry's answer is map entry (214), character records (100), game start (6).
constexpr BadRoad kRoads[] = {
    // The game server closes the connection instead of answering the world entry.
    {"close-on-entry",
     "on 5 once\n"
     "  drop\n"},
    // The map entry and game start arrive, but the character records are cut after their count:
    // the size field promises one 280-byte entry that never comes.
    {"truncated-entry",
     "on 5 once\n"
     "  send 214 id=own u8:1 i32:0 i32:101 f32:0 f32:20 f32:0\n"
     "  send 100 id=own size=284 i32:1\n"
     "  send 6 id=own i32:1\n"},
    // The login server answers the login request and closes the connection at once.
    {"login-close-after-first",
     "on login 0x8050 once\n"
     "  reply\n"
     "  drop\n"},
    // The login server takes the login request and never answers it.
    {"login-silent",
     "on login 0x8050 once\n"
     "  wait 0\n"},
};

}  // namespace

bool BadRoadScenario(const std::string& name, std::string* text) {
    for (const BadRoad& r : kRoads)
        if (name == r.name) {
            *text = r.scenario;
            return true;
        }
    return false;
}

const char* BadRoadNames() {
    return "close-on-entry truncated-entry login-close-after-first login-silent";
}

}  // namespace devserver
