#pragma once
// The interface manager's part in what surrounds the characters: the debuff strip in its slot,
// the debuff mini icons the characters draw, and the NPC speech orders to the balloons.
#include <cstdint>

constexpr uint16_t kSpeechOrderOpcode = 9217;
constexpr int kSpeechOrderSize = 14;  // header, object id, two unread bytes, speaker id

void InstallAroundWindows();
