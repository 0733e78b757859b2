// The launcher's command line: the four launch words cut into their buffers, and the install
// root derived from an executable path and a working folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/Startup.h"

namespace {

std::vector<uint8_t> Text(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<std::vector<uint8_t>> Seeds() {
    return {
        Text("127.0.0.1 15000 TEST test"),
        Text("  10.0.0.9\t4000  account " + std::string(300, 'p')),
        Text(std::string(100, 'h') + " 1 2"),
        Text("C:\\Game\\bin\\client.exe\nC:\\Game\\bin"),
        Text(""),
    };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The command line is a C string: everything up to the first NUL.
    const std::string line(reinterpret_cast<const char*>(data), size);
    LaunchWordSet words;
    ReadLaunchWords(line.c_str(), words);
    volatile size_t n = std::string(words.first).size() + std::string(words.second).size() +
                        std::string(words.loginId).size() + std::string(words.fourth).size();
    (void)n;
    // The same bytes as an executable path and a working folder, split at the first newline.
    const size_t cut = line.find('\n');
    const std::string exe = line.substr(0, cut);
    const std::string dir = cut == std::string::npos ? std::string() : line.substr(cut + 1);
    DeriveInstallRoot(exe, dir);
    return 0;
}
