// The readers of the guide-link list, the tips file, the interface scripts, the grade message and
// the coded notice over arbitrary bytes: the first byte picks the reader, the rest is the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "framework/DataWriters.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "ui/CTextLinker.h"
#include "ui/InterToolTipBox.h"
#include "ui/InterScriptParser.h"
#include "ui/TipMsg.h"
#include "windows/hud/InterNotice.h"

namespace {

namespace dw = datawriters;

// Puts the reader's number in front of a well-formed body, matching how the entry point splits an
// input. The tag must agree with the case labels there.
std::vector<uint8_t> Tagged(uint8_t tag, const dw::Bytes& b) {
    std::vector<uint8_t> out{tag};
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

std::vector<std::vector<uint8_t>> Seeds() {
    dw::ScriptNodeContent leaf;
    leaf.texts[0] = "leaf";
    dw::ScriptNodeContent root;
    // Two copies of the leaf under one root, with another leaf beside the root, give the script
    // both nesting and siblings.
    root.children = {leaf, leaf};
    // In the seed for reader 3, the 36 equals the bytes after the first six: 4 + 8 * 4. In the
    // seed for reader 4, three seven-byte fields follow the 8, then a length of 4 and "text". The
    // final {0} is a tag with an empty body.
    return {
        Tagged(0, dw::GuideLinkListFile({{"1", "sword", "1", "page.html"},
                                         {"2", "shield", "2", "pic.bmp"}})),
        Tagged(1, dw::TipsFile({{"first tip"}, {"second", "120"}})),
        Tagged(2, dw::InterScriptFile({root, leaf})),
        Tagged(3, {0, 0, 0x33, 0x21, 36, 0, 0, 0, 0, 0, 120, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0,
                   3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0}),
        Tagged(4, {8, ' ', ' ', ' ', ' ', ' ', ' ', '1', ' ', ' ', ' ', ' ', ' ', ' ', '1', 0, 0,
                   0, 0, 0, 0, 0, 4, 't', 'e', 'x', 't', 0}),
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
    // A one-byte input gives an empty file, so each reader can also meet no data at all.
    const std::vector<uint8_t> file(data + 1, data + size);
    // The remainder maps any byte to a reader: 7 picks case 2.
    switch (data[0] % 5) {
        case 0: {
            std::vector<GuideLink> links;
            ParseGuideLinkList(file, links);
            break;
        }
        case 1: {
            const int n = CountTipRecords(file);
            // Asks for one index below the first and one past the last: a count of 2 tries -1, 0,
            // 1 and 2. The limit of 600 bounds the run when a file claims a huge count.
            for (int i = -1; i <= n && i < 600; ++i) {
                volatile size_t length = TipText(file, i).size();
                (void)length;
            }
            break;
        }
        case 3: {
            GradeInfo info;
            // The values are formatted only after the reader has accepted the packet.
            if (ReadGradeInfo(file.data(), file.size(), info)) {
                char out[kGradeSlotTextSize];
                FormatGradeDescription("%d %d %d %d %d %d %d %s", 246, info.values, out,
                                       sizeof out);
            }
            break;
        }
        case 4: {
            const NoticeCommand c = ReadNoticeCommand(file.data(), file.size());
            volatile size_t length = c.text.size();
            (void)length;
            break;
        }
        case 2: {
            // The parser takes a file name, not bytes, so the input goes through a file and the
            // cache is dropped before parsing.
            fuzzsupport::WriteWholeFile("script.isc", file.data(), file.size());
            platform::fs::InvalidateCache();
            InterScript script;
            InterScriptParser parser;
            parser.Parse("script.isc", &script);
            break;
        }
    }
    // Clears the boxes recorded during this input, so they do not pile up over a long run in one
    // process.
    platform::base::ClearRecordedMessageBoxes();
    return 0;
}
