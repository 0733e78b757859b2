#include "world/NameRegistry.h"

std::string LowerCaseName(const char* name) {
    std::string s(name);
    // Byte-wise: names are file names in a single-byte code page.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}
