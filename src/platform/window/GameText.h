#pragma once
// Text from the window system (UTF-8) into the game's code page 1258 bytes and back. Code page
// 1258 writes most Vietnamese letters as a base letter followed by a tone mark; input methods
// commit the precomposed letters, so these are split first (U+1EC7 becomes U+00EA U+0323, the
// bytes EA F2) instead of being lost as '?'.
#include <string>
#include <string_view>

namespace platform::window {

// UTF-8 with every precomposed Vietnamese letter that code page 1258 lacks decomposed.
std::string DecomposeVietnamese(std::string_view utf8);

std::string Utf8ToGameText(std::string_view utf8);
std::string GameTextToUtf8(std::string_view cp1258);

}  // namespace platform::window
