/*
 * Reads fixed-size tip records from a file whose bytes are stored shifted, and turns them into
 * plain text for a caller's buffer or for the chat window. The file is read anew on each request
 * and its bytes are not kept; ReadFile hands them to CountTipRecords or TipText. PostAllTips stops
 * at tipCount, which starts at zero, so CountTips has to run first or nothing is posted.
 */
#include "ui/TipMsg.h"

#include <algorithm>
#include <cstring>

#include "app/Startup.h"
#include "framework/DataContract.h"
#include "framework/MsgTable.h"
#include "platform/fs/FileSystem.h"
#include "ui/InterfaceLinks.h"

namespace dc = datacontract;

std::string TipFilePath() {
    std::string root = InstallRoot();
    // An empty root gets no separator, so the result is then a path relative to the current
    // directory.
    if (!root.empty() && root.back() != '\\' && root.back() != '/')
        root += '\\';
    return root + "Client\\TRti.cti";
}

namespace {

uint8_t Plain(uint8_t stored) {
    return static_cast<uint8_t>(stored + dc::kTipByteShift);
}

// The length field: leading blanks, an optional sign and digits, within its four bytes only.
int TipLength(const uint8_t* field) {
    // In plain characters, " 42x" gives 42, since reading stops at the first character that is no
    // digit; "-5" gives 0, and "9999" is cut to kTipTextSize.
    int i = 0;
    while (i < 4 && (Plain(field[i]) == ' ' || Plain(field[i]) == '\t'))
        ++i;
    bool negative = false;
    if (i < 4 && (Plain(field[i]) == '-' || Plain(field[i]) == '+'))
        negative = Plain(field[i++]) == '-';
    int n = 0;
    for (; i < 4 && Plain(field[i]) >= '0' && Plain(field[i]) <= '9'; ++i)
        n = n * 10 + (Plain(field[i]) - '0');
    if (negative)
        return 0;
    return std::min(n, dc::kTipTextSize);
}

}  // namespace

std::string TipText(const std::vector<uint8_t>& file, int index) {
    if (index < 0 || index >= dc::kTipMaxRecords)
        return {};
    const size_t at = static_cast<size_t>(index) * dc::kTipRecordSize;
    if (at + 4 > file.size())
        return {};
    // A record cut by the end of the file gives the text bytes that are there.
    const uint8_t* r = file.data() + at;
    // The check above guarantees that the four length bytes are present, so this subtraction
    // cannot wrap below zero.
    const size_t present = std::min<size_t>(file.size() - at - 4, dc::kTipTextSize);
    const int length = std::min<int>(TipLength(r), static_cast<int>(present));
    std::string text;
    for (int i = 0; i < length; ++i) {
        const uint8_t c = Plain(r[4 + i]);
        if (c == 0)
            break;
        text += static_cast<char>(c);
    }
    return text;
}

int CountTipRecords(const std::vector<uint8_t>& file) {
    int n = 0;
    while (n < dc::kTipMaxRecords) {
        const size_t at = static_cast<size_t>(n) * dc::kTipRecordSize + 4;
        // Tests the stored byte before any shift, unlike TipText, which ends the text at a decoded
        // zero.
        if (at >= file.size() || file[at] == 0)
            break;
        ++n;
    }
    return n;
}

TipMsg::TipMsg(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    layer = kInterBaseLayer;
    owner = newOwner;
}

TipMsg::~TipMsg() {
    DeleteOwnedObjects();
}

intptr_t TipMsg::OnMessage(int, intptr_t, intptr_t) {
    return 1;
}

std::vector<uint8_t> TipMsg::ReadFile() const {
    // Read in binary: a text-mode read would stop at a stored 0x1A and fold line breaks.
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes))
        bytes.clear();
    if (bytes.size() > size_t(dc::kTipRecordSize) * dc::kTipMaxRecords)
        bytes.resize(size_t(dc::kTipRecordSize) * dc::kTipMaxRecords);
    return bytes;
}

int TipMsg::CountTips() {
    tipCount += CountTipRecords(ReadFile());
    return tipCount;
}

char* TipMsg::LoadTip(char* buffer, int index) {
    if (!buffer)
        return buffer;
    // The four bytes before the text stay zero, and so does the one after a full 88-byte text,
    // which ends the string.
    std::memset(buffer, 0, kTipBufferSize);
    const std::string text = TipText(ReadFile(), index);
    std::memcpy(buffer + 4, text.data(), std::min<size_t>(text.size(), dc::kTipTextSize));
    return buffer;
}

void TipMsg::PostAllTips() {
    const std::vector<uint8_t> file = ReadFile();
    for (int i = 0; i < tipCount && i < dc::kTipMaxRecords; ++i) {
        const std::string text = TipText(file, i);
        char* scratch = MainTextTable().GetText(MsgTable::kScratchText2);
        std::memset(scratch, 0, MsgTable::kTextSize);
        std::memcpy(scratch, text.data(), std::min<size_t>(text.size(), dc::kTipTextSize));
        // The message is named by its table slot, so the slot must hold this tip's text before the
        // call.
        InterfaceManagerLinks().AddSysMessage(static_cast<int>(MsgTable::kScratchText2),
                                              kTipChatChannel);
    }
}
