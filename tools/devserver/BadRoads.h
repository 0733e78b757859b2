// Roads into the world that go wrong on the server's side, at the login or at the world entry,
// for running the client against them (--bad-road NAME): each is a scenario (Scenario.h) the
// server runs as if read from a file.
#pragma once

#include <string>

namespace devserver {

// The scenario text of the named road; false for a name it does not know.
bool BadRoadScenario(const std::string& name, std::string* text);
// The known names, separated by blanks (for the usage text and errors).
const char* BadRoadNames();

}  // namespace devserver
