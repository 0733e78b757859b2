#pragma once
// Text from the window system (UTF-8) into the game's code page 1258 bytes and back. Code page
// 1258 writes most Vietnamese letters as a base letter followed by a tone mark; input methods
// commit the precomposed letters, so these are spelt with the code page's marks (U+1EC7 becomes
// the bytes EA F2) instead of being lost as '?'.
#include <string>
#include <string_view>

namespace platform::window {

std::string Utf8ToGameText(std::string_view utf8);
std::string GameTextToUtf8(std::string_view cp1258);

}  // namespace platform::window
