#pragma once
// The guild-type labels of the data tables: 14-byte records whose first u16 is the text number
// of a guild-name suffix, record side × 8 + suffix index. The file holds whole records; a short
// last record is outside input and is left out.
#include <cstdint>
#include <vector>

#include "framework/GameDataTables.h"

using GuildTypeLabelRecord = DataRecord<14>;
inline constexpr const char* kGuildTypeLabelFile = "TRgt.cfg";
// Eight sides of eight records: more than any side value the server sends.
inline constexpr int kGuildTypeLabelMaxRecords = 64;

std::vector<GuildTypeLabelRecord>& GuildTypeLabels();
// Reads the file (read with the other tables at start-up); without it there are no labels.
void LoadGuildTypeLabels();
// The text number of the label of the side's suffix index, 0 when the table has none.
uint16_t GuildTypeLabelText(int side, int index);
