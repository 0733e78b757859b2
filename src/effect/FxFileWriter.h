#pragma once
// The one writer of the composite-effect files the client reads: billboard definition files,
// composite files (".fxm") and the effect index ("fxIndex.txt"), from field values. The demo
// install, the tests and the fuzz seeds all write through it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "effect/FXObject.h"

// Every field of the definition as its keyword line, between "BILLBOARD:"/"BEGIN" and "END".
std::string WriteBillboardFile(const BillboardDefinition& def, const char* eol = "\r\n");

struct FxmObjectFields {
    bool mesh = false;
    std::string file;                      // BILLBOARD_FILENAME / MESH_FILENAME
    std::optional<std::string> followBone;  // the block's own bone line
    std::string blend;                     // "ADDBLEND" ...; empty: no line
    std::optional<platform::gfx::D3DXVECTOR3> revisionPosition, revisionRotation, revisionScale;
    std::string useZBuffer;                // mesh: "TRUE"/"false"; empty: no line
    std::optional<platform::gfx::D3DXVECTOR3> uvTransform;  // mesh: delay, u step, v step
};
struct FxmFields {
    std::optional<std::string> followBone;  // FOLLOW_BONE
    std::vector<FxmObjectFields> objects;
};
std::string WriteFxmFile(const FxmFields& fields, const char* eol = "\r\n");

struct FxIndexEntry {
    int64_t number = 0;
    std::string name;  // item part or NPC state; empty in the other sections
    std::string file;
};
struct FxIndexSection {
    std::string tag;  // "<item_parts_effect>" ...
    std::vector<FxIndexEntry> entries;
};
std::string WriteFxIndex(const std::vector<FxIndexSection>& sections, const char* eol = "\r\n");
