#pragma once
// The frames a script or test wants saved as pictures: "N=file" entries separated by commas or
// blanks (frame numbers from 1, counted as the main loop presents them), e.g.
// "100=login.png,600=select.png". Entries that cannot be read are skipped and reported; one
// frame may be named more than once.
#include <string>
#include <vector>

struct FrameShot {
    long frame = 0;
    std::string path;
};

class FrameShots {
public:
    // Replaces the plan; the entries that were skipped, one per line, in `skipped`.
    void Parse(const std::string& setting, std::string* skipped = nullptr);
    // The files to save at this frame, in the order the setting named them.
    std::vector<std::string> Due(long frame) const;
    // The last frame named (0 for none).
    long LastFrame() const;
    const std::vector<FrameShot>& Shots() const { return shots_; }

private:
    std::vector<FrameShot> shots_;
};
