#pragma once
// Interface scripts: a tree of fixed records read from a file of the InterLib folder. Only the
// stored record form is read; a file of the text form is refused with an error box.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int kScriptNodeRecordSize = 896;
constexpr int kScriptNodeTextSize = 256;
// Nesting deeper than this is not followed: the child counts of nodes at this depth are not
// read into, so their records are taken as the nodes that follow.
constexpr int kScriptMaxDepth = 64;

class InterScriptNode {
public:
    InterScriptNode();
    ~InterScriptNode();
    InterScriptNode(const InterScriptNode&) = delete;
    InterScriptNode& operator=(const InterScriptNode&) = delete;
    // The record's values of an empty node; the first 112 bytes stay as they are.
    void Clear();
    int32_t GetChildCount() const;
    const char* Text(int n) const;  // n = 0..2
    int32_t Value(int n) const;     // n = 0..3 (3 is the child count)

    uint8_t record[kScriptNodeRecordSize] = {};
    int32_t extra[2] = {};
    InterScriptNode* parent = nullptr;
    std::vector<InterScriptNode*> children;
};

class InterScript {
public:
    InterScript() = default;
    ~InterScript();
    InterScript(const InterScript&) = delete;
    InterScript& operator=(const InterScript&) = delete;
    void Clear();
    // Reads "<current folder>\InterLib\<name>"; a file that does not open does nothing.
    void Load(const char* fileName);
    void ParseFile(const char* path);

    std::vector<InterScriptNode*> nodes;
    std::FILE* file = nullptr;
};

class InterScriptParser {
public:
    InterScriptParser();
    void Parse(const char* path, InterScript* script);
    void ReadNodes(std::FILE* f, InterScript* script);
    void ReadChildren(std::FILE* f, InterScriptNode* parent, int32_t count, int depth);
    static void UnscrambleRecord(int length, int flag, uint8_t* record);
    static uint32_t PermuteBits(uint32_t word, int flag);
    static std::FILE* OpenFile(const char* mode, const char* path);
    static int CloseFile(std::FILE* f);
};

// The error box's text for the source line (10: no extension, 25: the text form).
std::string ScriptErrorText(int line);
