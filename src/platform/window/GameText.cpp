#include "platform/window/GameText.h"

#include "platform/text/CodePage.h"

namespace platform::window {

// One table of spellings serves the whole client: the code page's own.
std::string Utf8ToGameText(std::string_view utf8) {
    return text::Utf8ToCp1258Decomposed(utf8);
}

std::string GameTextToUtf8(std::string_view cp1258) {
    return text::Cp1258ToUtf8(cp1258);
}

}  // namespace platform::window
