/*
 * Turns a text setting into a list of frame numbers and paths, then answers which paths belong to
 * a frame. Parse rebuilds the list in setting order; Due and LastFrame only scan it.
 */
#include "app/FrameShots.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

bool IsSeparator(char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

void FrameShots::Parse(const std::string& setting, std::string* skipped) {
    shots_.clear();
    size_t i = 0;
    while (i < setting.size()) {
        while (i < setting.size() && IsSeparator(setting[i]))
            ++i;
        size_t end = i;
        while (end < setting.size() && !IsSeparator(setting[end]))
            ++end;
        if (end == i)
            break;
        const std::string entry = setting.substr(i, end - i);
        i = end;
        // Only the first '=' splits the entry, so "5=a=b.png" names the file a=b.png.
        const size_t eq = entry.find('=');
        bool ok = eq != std::string::npos && eq > 0 && eq + 1 < entry.size();
        long frame = 0;
        if (ok) {
            const std::string number = entry.substr(0, eq);
            // At most nine digits keep the number within a 32-bit long; 9999999999 would not fit.
            ok = std::all_of(number.begin(), number.end(),
                             [](char c) { return c >= '0' && c <= '9'; }) &&
                 number.size() <= 9;
            if (ok)
                frame = std::strtol(number.c_str(), nullptr, 10);
            // Frame 0 is refused, which lets LastFrame answer 0 for an empty plan.
            ok = ok && frame > 0;
        }
        if (!ok) {
            if (skipped)
                *skipped += entry + "\n";
            continue;
        }
        shots_.push_back({frame, entry.substr(eq + 1)});
    }
}

std::vector<std::string> FrameShots::Due(long frame) const {
    std::vector<std::string> due;
    for (const FrameShot& s : shots_)
        if (s.frame == frame)
            due.push_back(s.path);
    return due;
}

long FrameShots::LastFrame() const {
    long last = 0;
    for (const FrameShot& s : shots_)
        last = std::max(last, s.frame);
    return last;
}
