#pragma once
// What the demo install holds for titles and the name plates: the title table with the title
// the development server's characters wear, its icon and pattern frames, and the auto-play
// marks the plate draws.
#include <cstdint>
#include <string>

namespace datatool {

// The demo title: type 0, number 1, icon type 1, four frames over two seconds.
constexpr int32_t kDemoTitleType = 0;
constexpr int32_t kDemoTitleNumber = 1;
constexpr int32_t kDemoTitleIconType = 1;
constexpr int32_t kDemoTitleFrames = 4;
constexpr float kDemoTitlePeriod = 2.0f;
// The title the guild's title item (1008000191, type 1) offers.
constexpr int32_t kGuildTitleType = 1;
constexpr int32_t kGuildTitleNumber = 2;

bool WriteTitleDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
