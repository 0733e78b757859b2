/*
 * Turns the tool's command line into one packwriter::PackFolder call. Exit code 2 means the
 * arguments were refused before packing began, 1 that packing failed with its reason on stderr, 0
 * success.
 */
#include "PackCommand.h"

#include <cstdio>
#include <string>

#include "framework/PackWriter.h"

namespace datatool {

int PackMain(int argc, char** argv) {
    std::string format = "opki";
    std::string dir, out;
    // --format may stand before, between or after the two paths; its value is checked after the
    // loop.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--format" && i + 1 < argc)
            format = argv[++i];
        else if (dir.empty())
            dir = a;
        else if (out.empty())
            out = a;
        else
            dir.clear();
    }
    if (dir.empty() || out.empty() || (format != "ospki" && format != "opki")) {
        std::fprintf(stderr, "usage: datatool pack DIR OUT [--format ospki|opki]\n");
        return 2;
    }
    std::string error;
    if (!packwriter::PackFolder(dir, out, format, &error)) {
        std::fprintf(stderr, "datatool pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace datatool
