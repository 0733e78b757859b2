#pragma once
// The quest movie's files of the demo install: the curtain picture, one scenario and its two
// voices.
#include <string>

namespace datatool {

// The scenario below the install folder ('/' separated), the one a test hands the player.
constexpr const char* kDemoMovieScenario = "datas/Scriptor/demo_movie.txt";

// The scenario's text: the own character and one demo monster, two waypoints each, three
// camera keys, two dialog lines with a voice each and one music cue.
std::string DemoMovieScenarioText();

bool WriteQuestMovieDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
