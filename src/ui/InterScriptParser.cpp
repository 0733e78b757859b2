/*
 * Reads a binary file of fixed-size records into a tree of nodes. InterScript::Load builds the
 * path and hands it to a parser, which reads each record, undoes its bit permutation and takes the
 * child count from it. The children's records follow their parent directly, so recursion rebuilds
 * the tree in file order. A script owns its top nodes and each node owns its children, so deleting
 * a node frees its whole subtree.
 */
#include "ui/InterScriptParser.h"

#include <cstring>

#include "framework/DataContract.h"
#include "framework/Log.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"

namespace {

constexpr int kText0 = 112, kText1 = 368, kText2 = 624, kValues = 880;
const char* const kOpenFailedNote = "파일을 열지 못하였습니다.";

// The number is a fixed mark of the failing check, 10 for a path without a dot and 25 for the text
// form, not a position in the script.
void ErrorBox(int line) {
    platform::base::MessageBox(ScriptErrorText(line), "ERROR", platform::base::MB_ICONERROR);
}

}  // namespace

std::string ScriptErrorText(int line) {
    char text[512];
    safe_sprintf(text, sizeof text, "[File: %s][Line: %d]\n[Note : %s]",
                 "InterLib\\InterScriptParser", line, kOpenFailedNote);
    return text;
}

// ---- node -------------------------------------------------------------------------------------

InterScriptNode::InterScriptNode() {
    Clear();
}

InterScriptNode::~InterScriptNode() {
    for (InterScriptNode* child : children)
        delete child;
}

// Resets the three texts and the four values, bytes 112 to 895, and leaves the bytes before them
// alone. Text 2 becomes "NULL" with its terminator, value 1 becomes 2 and the child count 0.
void InterScriptNode::Clear() {
    std::memset(record + kText0, 0, kValues - kText0);
    std::memcpy(record + kText2, "NULL", 5);
    const int32_t values[4] = {0, 2, 0, 0};
    std::memcpy(record + kValues, values, sizeof values);
}

// Text 2 starts at 112 + 2 * 256 = 624. An index outside 0 to 2 gives an empty string, never null.
const char* InterScriptNode::Text(int n) const {
    static_assert(kText1 - kText0 == kScriptNodeTextSize);
    return n >= 0 && n < 3 ? reinterpret_cast<const char*>(record + kText0 + n * 256) : "";
}

int32_t InterScriptNode::Value(int n) const {
    int32_t v = 0;
    if (n >= 0 && n < 4)
        std::memcpy(&v, record + kValues + 4 * n, 4);
    return v;
}

int32_t InterScriptNode::GetChildCount() const {
    return Value(3);
}

// ---- script -----------------------------------------------------------------------------------

InterScript::~InterScript() {
    Clear();
}

void InterScript::Clear() {
    for (InterScriptNode* node : nodes)
        delete node;
    nodes.clear();
}

// Nodes are added to those already there, so call Clear first to replace a script. The handle
// opened here just decides whether to go on; the parser opens the path itself. A missing file
// leaves the script unchanged without a message.
void InterScript::Load(const char* fileName) {
    if (!fileName)
        return;
    const std::string dir = platform::fs::ToGamePath(platform::fs::GetCurrentDirectory());
    char path[1024];
    safe_sprintf(path, sizeof path, "%.256s%s%s", dir.c_str(), "\\InterLib\\", fileName);
    file = platform::fs::Open(path, "rb");
    if (!file)
        return;
    ParseFile(path);
    std::fclose(file);
    file = nullptr;
}

void InterScript::ParseFile(const char* path) {
    InterScriptParser parser;
    parser.Parse(path, this);
}

// ---- parser -----------------------------------------------------------------------------------

InterScriptParser::InterScriptParser() = default;

// Moves each set bit c to position target[c]: word 5 sets the bits target[0] and target[2]. Table
// entries must stay below 32, as a wider shift is undefined.
uint32_t InterScriptParser::PermuteBits(uint32_t word, int flag) {
    const uint8_t* target = datacontract::WordBitTarget(flag ? datacontract::kWordModeStore
                                                             : datacontract::kWordModeLoad);
    uint32_t out = 0;
    for (int c = 0; c < 32; ++c)
        if (word >> c & 1u)
            out |= 1u << target[c];
    return out;
}

void InterScriptParser::UnscrambleRecord(int length, int flag, uint8_t* record) {
    if (!record)
        return;
    // Works on whole 4-byte words; a shorter tail stays as it is, so length 10 changes bytes 0 to
    // 7.
    for (int at = 0; at + 4 <= length; at += 4) {
        uint32_t w;
        std::memcpy(&w, record + at, 4);
        w = PermuteBits(w, flag);
        std::memcpy(record + at, &w, 4);
    }
}

std::FILE* InterScriptParser::OpenFile(const char* mode, const char* path) {
    return path && mode ? platform::fs::Open(path, mode) : nullptr;
}

int InterScriptParser::CloseFile(std::FILE* f) {
    if (f)
        std::fclose(f);
    return 1;
}

void InterScriptParser::Parse(const char* path, InterScript* script) {
    if (!path || !script)
        return;
    const char* dot = std::strrchr(path, '.');
    if (!dot) {
        ErrorBox(10);
        return;
    }
    // The comparison is case-sensitive, and any other extension is read as binary records.
    if (std::strcmp(dot + 1, "ift") == 0) {
        // The text form is not read.
        ErrorBox(25);
        return;
    }
    std::FILE* f = OpenFile("rb", path);
    if (!f)
        return;
    ReadNodes(f, script);
    CloseFile(f);
}

void InterScriptParser::ReadNodes(std::FILE* f, InterScript* script) {
    while (!std::feof(f)) {
        auto* node = new InterScriptNode;
        const size_t got = std::fread(node->record, 1, kScriptNodeRecordSize, f);
        UnscrambleRecord(kScriptNodeRecordSize, 0, node->record);
        // The end of the file shows up only once a read runs into it, so after the last full
        // record one more read comes back short and its node is dropped.
        if (got < size_t(kScriptNodeRecordSize)) {
            delete node;
            return;
        }
        ReadChildren(f, node, node->GetChildCount(), 1);
        script->nodes.push_back(node);
    }
}

// Attaches up to count children; a negative count adds none. When the file ends early, those
// already read stay, so children may hold fewer nodes than GetChildCount reports.
void InterScriptParser::ReadChildren(std::FILE* f, InterScriptNode* parent, int32_t count,
                                     int depth) {
    for (int32_t i = 0; i < count; ++i) {
        // A count beyond the records left ends at the file's end: nothing is made from
        // records that are not there.
        if (std::feof(f))
            return;
        auto* node = new InterScriptNode;
        const size_t got = std::fread(node->record, 1, kScriptNodeRecordSize, f);
        UnscrambleRecord(kScriptNodeRecordSize, 0, node->record);
        if (got < size_t(kScriptNodeRecordSize)) {
            delete node;
            return;
        }
        // Limits the recursion whatever counts the file holds: nodes at kScriptMaxDepth get no
        // children.
        if (depth < kScriptMaxDepth)
            ReadChildren(f, node, node->GetChildCount(), depth + 1);
        node->parent = parent;
        parent->children.push_back(node);
    }
}
