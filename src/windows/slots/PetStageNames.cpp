/*
 * Reads the pet stage names into one static table on the first request and serves later requests
 * from that table. PetStageName calls Load while the loaded flag is unset, and the pointer it
 * returns belongs to the table, so it holds only until ResetPetStageNamesForTests replaces the
 * contents.
 */
#include "windows/slots/PetStageNames.h"

#include <memory>
#include <string>

#include "framework/DataContract.h"
#include "framework/XFILE.h"
#include "platform/text/CodePage.h"

namespace {

struct Names {
    bool loaded = false;
    std::string names[kPetStageNameCount];
};

Names& Table() {
    static Names t;
    return t;
}

void Load(Names& t) {
    // Set before the read, so a missing file is tried once and not again on each lookup.
    t.loaded = true;
    std::unique_ptr<char[]> data;
    size_t size = 0;
    if (!xFileIO::ReadFileNew(datacontract::kPetStageFile, data, size) || !data)
        return;
    const std::string text(data.get(), size);
    size_t at = 0;
    for (int i = 0; i < kPetStageNameCount && at < text.size(); ++i) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The rows hold the client's own code page; names it cannot show read as '?'.
        t.names[i] = platform::text::Utf8ToCp1258(platform::text::Cp949ToUtf8(line));
        // The limit counts bytes of the converted text.
        if (t.names[i].size() > 19)
            t.names[i].resize(19);
    }
}

}  // namespace

const char* PetStageName(int index) {
    Names& t = Table();
    if (!t.loaded)
        Load(t);
    if (index < 0 || index >= kPetStageNameCount)
        index = 0;
    return t.names[index].c_str();
}

void ResetPetStageNamesForTests() {
    Table() = Names{};
}
