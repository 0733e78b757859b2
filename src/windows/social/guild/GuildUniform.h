#pragma once
// The guild uniform's colours and symbol: a colour travels and is stored as 16 bits (bit 15 set,
// five bits each of red, green and blue), is drawn expanded to ARGB, and is typed by the master
// as its hexadecimal code. Five presets live in the character's shortcut file.
#include <cstdint>
#include <string>

constexpr int kUniformPresets = 5;
constexpr int kUniformSymbols = 12;
constexpr uint16_t kUniformRequestOpcode = 5441;
constexpr uint16_t kUniformAnswerOpcode = 5442;
constexpr int kUniformAnswerMinimum = 16;

uint16_t PackUniformColour(uint32_t rgb);  // 0xRRGGBB
uint32_t ExpandUniformColour(uint16_t colour);  // 0xAARRGGBB, alpha 0xFF
// The typed code limited to a hexadecimal number of at most ffff: not all hexadecimal digits
// gives "0", a value above 0xffff gives "ffff"; other texts stay as they are.
std::string LimitUniformCode(const std::string& typed);
// The symbol one step on (next) or back, wrapping within 1..12.
int StepUniformSymbol(int symbol, bool next);
// The preset under the mouse's x offset from the frame (83..181), or -1.
int UniformPresetAt(int offsetX);

// The five 16-bit presets (10 bytes, as the shortcut file keeps them) and their drawn colours
// (0 for an empty preset).
uint16_t* GetGuildUniformPresets();
void SetGuildUniformPresets(const uint8_t* tenBytes);
uint32_t GuildUniformPresetColour(int index);
// The current symbol, for the whole program (1..12).
extern uint16_t GuildUniformSymbol;

// Request 5441 (22 bytes) into out; returns 22.
int BuildUniformRequest(int32_t guildId, uint16_t symbol, uint16_t colour, uint8_t* out);
