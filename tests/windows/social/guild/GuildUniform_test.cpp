/*
 * Checks the guild uniform's colour packing, code entry, symbol stepping and preset hit test as
 * plain functions, then takes the shared presets, five 16-bit colours with 0 as empty, through a
 * written and reread shortcut file.
 */
#include "windows/social/guild/GuildUniform.h"

#include <gtest/gtest.h>

#include <cstring>

#include "windows/manager/UserFiles.h"

namespace {

TEST(GuildUniform, ColoursPackAndExpand) {
    // Five bits are kept per channel under a set top bit: FF, 80 and 40 become 31, 16 and 8, which
    // gives 0xFE08. Expanding shifts them back, so FF returns as F8. Black packs to 0x8000 and so
    // differs from an empty preset's 0.
    EXPECT_EQ(PackUniformColour(0xFF8040), 0xFE08);
    EXPECT_EQ(ExpandUniformColour(0xFE08), 0xFFF88040u);
    EXPECT_EQ(PackUniformColour(0x000000), 0x8000);
}

TEST(GuildUniform, TypedCodesAreLimitedToFfff) {
    struct Case {
        const char* typed;
        const char* kept;
    };
    for (const Case& c : {Case{"12345", "ffff"}, Case{"xyz", "0"}, Case{"fe08", "fe08"},
                          Case{"FFFF", "FFFF"}, Case{"", ""}, Case{"12g", "0"},
                          Case{"000000000000000001", "000000000000000001"}})
        EXPECT_EQ(LimitUniformCode(c.typed), c.kept) << c.typed;
}

TEST(GuildUniform, SymbolsWrapAndPresetsSpanTheirRow) {
    EXPECT_EQ(StepUniformSymbol(12, true), 1);
    EXPECT_EQ(StepUniformSymbol(1, false), 12);
    EXPECT_EQ(StepUniformSymbol(5, true), 6);
    // Presets lie 20 apart from 83: 102 is 19 in, still preset 0, and 181 is 98 in, preset 4.
    EXPECT_EQ(UniformPresetAt(83), 0);
    EXPECT_EQ(UniformPresetAt(102), 0);
    EXPECT_EQ(UniformPresetAt(103), 1);
    EXPECT_EQ(UniformPresetAt(181), 4);
    EXPECT_EQ(UniformPresetAt(182), -1);
    EXPECT_EQ(UniformPresetAt(82), -1);
}

TEST(GuildUniform, PresetsRoundTripTheShortcutFile) {
    const uint8_t ten[10] = {0x08, 0xFE, 0, 0, 0x1F, 0x80, 0, 0, 0xFF, 0xFF};
    SetGuildUniformPresets(ten);
    EXPECT_EQ(GuildUniformPresetColour(0), 0xFFF88040u);
    EXPECT_EQ(GuildUniformPresetColour(1), 0u);  // empty
    ShortcutFile file;
    std::memcpy(file.guildColours, GetGuildUniformPresets(), sizeof file.guildColours);
    const std::vector<uint8_t> bytes = WriteShortcutFile("Hero", file);
    const uint8_t none[10] = {};
    // Emptied here so that the colours checked below can only come from the file's bytes.
    SetGuildUniformPresets(none);
    ShortcutFile back;
    ASSERT_TRUE(ReadShortcutFile(bytes.data(), bytes.size(), &back));
    ASSERT_TRUE(back.hasGuildColours);
    uint8_t read[10];
    std::memcpy(read, back.guildColours, sizeof read);
    SetGuildUniformPresets(read);
    EXPECT_EQ(GetGuildUniformPresets()[0], 0xFE08);
    EXPECT_EQ(GetGuildUniformPresets()[2], 0x801F);
    EXPECT_EQ(GetGuildUniformPresets()[4], 0xFFFF);
    SetGuildUniformPresets(none);
}

}  // namespace
