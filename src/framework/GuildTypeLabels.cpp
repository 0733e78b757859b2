/*
 * Loads the label records into one process-wide list and answers look-ups from it; before a load
 * every look-up gives 0.
 */
#include "framework/GuildTypeLabels.h"

#include <cstdio>

#include "platform/fs/FileSystem.h"

std::vector<GuildTypeLabelRecord>& GuildTypeLabels() {
    static std::vector<GuildTypeLabelRecord> labels;
    return labels;
}

void LoadGuildTypeLabels() {
    std::vector<GuildTypeLabelRecord>& labels = GuildTypeLabels();
    // Emptied before the open, so a reload that finds no file leaves no old labels.
    labels.clear();
    std::FILE* f = platform::fs::Open(kGuildTypeLabelFile, "rb");
    if (!f)
        return;
    GuildTypeLabelRecord r;
    while (labels.size() < static_cast<size_t>(kGuildTypeLabelMaxRecords) &&
           std::fread(r.bytes, 1, GuildTypeLabelRecord::kSize, f) == GuildTypeLabelRecord::kSize)
        labels.push_back(r);
    std::fclose(f);
}

uint16_t GuildTypeLabelText(int side, int index) {
    // Index 8 of side 0 would land on record 8, side 1's first.
    if (side < 0 || index < 0 || index >= 8)
        return 0;
    const std::vector<GuildTypeLabelRecord>& labels = GuildTypeLabels();
    const size_t at = static_cast<size_t>(side) * 8 + static_cast<size_t>(index);
    return at < labels.size() ? labels[at].U16(0) : 0;
}
