// The effect-script reader over arbitrary bytes: the input is one script file read through the
// shared grammar by a kind that takes the key-frame lines, a few numbers, names and
// render-state names, and the tracks it filled are then sampled across and past their keys.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "effect/CEventList.h"
#include "effect/FxScript.h"
#include "effect/FxScriptWriter.h"
#include "platform/base/DebugOutput.h"
#include "platform/fs/FileSystem.h"

namespace {

struct FuzzKind : FxScriptKind {
    const char* Header() const override { return "SPRITE:"; }
    void Prepare() override { events.Clear(); }
    bool Keyword(const FxScriptLine& line) override {
        std::string word;
        if (line.KeywordIs("EMITRATE") || line.KeywordIs("SPAWNDIR"))
            return line.Numbers(numbers, 6), true;
        if (line.KeywordIs("TEXTURE"))
            return line.Token(0, texture), true;
        if (line.KeywordIs("LOOP"))
            return line.Token(0, word) && ReadFlag(word, loop), true;
        if (line.KeywordIs("SRCBLEND"))
            return line.Token(0, word) && ReadBlendName(word, blend), true;
        if (line.KeywordIs("COLOROP"))
            return line.Token(0, word) && ReadStageOpName(word, op), true;
        if (line.KeywordIs("COLORARG1"))
            return line.Token(0, word) && ReadStageArgName(word, arg), true;
        return ReadKeyFrameLine(line, events);
    }
    CEventList events;
    float numbers[6] = {};
    std::string texture;
    bool loop = false;
    uint32_t blend = 2, op = 4, arg = 2;
};

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<std::vector<uint8_t>> Seeds() {
    FxScriptFields f;
    f.header = "SPRITE:";
    f.Add("EMITRATE", {8, 12})
        .Add("SPAWNDIR", {-0.2f, 0.1f, -0.2f, 0.2f, 0.4f, 0.2f})
        .AddWords("TEXTURE", {"..\\datas\\effect\\dustcloud.dxt"})
        .AddWords("LOOP", {"TRUE"})
        .AddWords("SRCBLEND", {"D3DBLEND_SRCALPHA"})
        .AddWords("COLOROP", {"d3dtop_modulate"})
        .Add("ADDCOLOR", {0, 1, 1, 1, 1})
        .Add("ADDCOLOR", {1, 1, 0.5f, 0})
        .Add("ADDSCALE", {0, 1, 1, 1})
        .Add("ADDSCALE", {0, 3e38f, -3e38f, 1})
        .Add("ADDROTATE", {0.5f, 3.14f})
        .Add("ADDPOS", {1, 2, 3, 4});
    const std::string whole = WriteFxScript(f, "\r\n");
    FxScriptFields open = f;
    open.end = false;
    FxScriptFields many;
    many.header = "SPRITE:";
    for (int i = 0; i < 10000; ++i)
        many.Add("ADDCOLOR", {float(i), 1, 0, 0, 1});
    return {Bytes(whole), Bytes(whole.substr(0, whole.size() / 2)), Bytes(WriteFxScript(open)),
            Bytes(WriteFxScript(many)), Bytes(std::string("SPRITE:\nBEGIN\nADDCOLOR 1\0 2\nEND\n", 32))};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::WriteWholeFile("input.fx", data, size);
    platform::fs::InvalidateCache();
    FuzzKind kind;
    ReadFxScript("input.fx", kind);
    volatile float sink = 0;
    for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 1e30f}) {
        sink = sink + kind.events.GetColor(t).a + kind.events.GetScale(t).x +
               kind.events.GetPos(t).y + kind.events.GetRotate(t);
    }
    platform::base::ClearDebugOutput();
    return 0;
}
