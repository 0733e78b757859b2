#pragma once
// The game's code-page layer over the platform conversions: code page 1258 texts to and from
// UTF-16, case conversion of names, and the check of player-chosen names.
#include <string>
#include <string_view>
#include <vector>

class CUniCharProcess {
public:
    virtual ~CUniCharProcess() = default;

    static std::u16string MultiToWide(std::string_view text);
    static std::string WideToMulti(std::u16string_view text);
    // Only the ASCII letters change case; the Vietnamese letters keep theirs.
    static std::string ToUpperString(std::string_view text);
    static std::string ToLowerString(std::string_view text);
    // True when every character is an ASCII digit or letter, one of the extras (the first
    // character of each extra string) or an allowed Vietnamese letter; the empty name passes.
    static bool IsValidNameText(std::string_view name, const std::vector<std::string>& extras = {});
};
