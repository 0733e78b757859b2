// The readers of the guide-link list, the tips file and the interface scripts over arbitrary
// bytes: the first byte picks the reader, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "framework/DataWriters.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "ui/CTextLinker.h"
#include "ui/InterScriptParser.h"
#include "ui/TipMsg.h"

namespace {

namespace dw = datawriters;

std::vector<uint8_t> Tagged(uint8_t tag, const dw::Bytes& b) {
    std::vector<uint8_t> out{tag};
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

std::vector<std::vector<uint8_t>> Seeds() {
    dw::ScriptNodeContent leaf;
    leaf.texts[0] = "leaf";
    dw::ScriptNodeContent root;
    root.children = {leaf, leaf};
    return {
        Tagged(0, dw::GuideLinkListFile({{"1", "sword", "1", "page.html"},
                                         {"2", "shield", "2", "pic.bmp"}})),
        Tagged(1, dw::TipsFile({{"first tip"}, {"second", "120"}})),
        Tagged(2, dw::InterScriptFile({root, leaf})),
        {0},
    };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::vector<uint8_t> file(data + 1, data + size);
    switch (data[0] % 3) {
        case 0: {
            std::vector<GuideLink> links;
            ParseGuideLinkList(file, links);
            break;
        }
        case 1: {
            const int n = CountTipRecords(file);
            for (int i = -1; i <= n && i < 600; ++i) {
                volatile size_t length = TipText(file, i).size();
                (void)length;
            }
            break;
        }
        default: {
            fuzzsupport::WriteWholeFile("script.isc", file.data(), file.size());
            platform::fs::InvalidateCache();
            InterScript script;
            InterScriptParser parser;
            parser.Parse("script.isc", &script);
            break;
        }
    }
    platform::base::ClearRecordedMessageBoxes();
    return 0;
}
