// The effect-script reader over arbitrary bytes: the input is one script file read through the
// shared grammar by a kind that takes the key-frame lines, a few numbers, names and
// render-state names, and the tracks it filled are then sampled across and past their keys.
// The same file is then read by the sprite, strip and particle kinds' own keyword readers, and
// each definition runs a few frames of an instance of its own (no device: nothing is drawn).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "effect/CEventList.h"
#include "effect/CParticleEffect.h"
#include "effect/CSpriteEffect.h"
#include "effect/CStripEffect.h"
#include "effect/FxScript.h"
#include "effect/FxScriptWriter.h"
#include "platform/base/DebugOutput.h"
#include "platform/fs/FileSystem.h"

namespace {

// A script kind that only stores what it reads, so the shared grammar and the value readers run
// with no effect behind them. A keyword it does not name itself falls through to ReadKeyFrameLine,
// which fills the tracks sampled later.
struct FuzzKind : FxScriptKind {
    const char* Header() const override { return "SPRITE:"; }
    // Only the tracks are emptied; the numbers, texture and state names keep whatever they last
    // held.
    void Prepare() override { events.Clear(); }
    bool Keyword(const FxScriptLine& line) override {
        std::string word;
        // The comma operator drops the result of Numbers, so true means the keyword was
        // recognised, not that its numbers were good.
        if (line.KeywordIs("EMITRATE") || line.KeywordIs("SPAWNDIR"))
            return line.Numbers(numbers, 6), true;
        if (line.KeywordIs("TEXTURE"))
            return line.Token(0, texture), true;
        // && binds tighter than the comma: ReadFlag runs only if Token succeeded, and the line
        // counts as handled either way. The state names below follow the same pattern.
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

// Copies by range rather than as a C string, so a zero byte inside the text survives into the
// seed.
std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<std::vector<uint8_t>> Seeds() {
    // The second ADDCOLOR has one number fewer than the first. Both ADDSCALE lines start with 0,
    // and going from 3e38 to -3e38 is a difference of -6e38, beyond the float limit of about
    // 3.4e38.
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
    // Same fields as the whole script, differing only in the end flag.
    FxScriptFields open = f;
    open.end = false;
    FxScriptFields many;
    many.header = "SPRITE:";
    // Leading numbers rise from 0 to 9999, giving one track ten thousand keys.
    for (int i = 0; i < 10000; ++i)
        many.Add("ADDCOLOR", {float(i), 1, 0, 0, 1});
    FxScriptFields sprite;
    sprite.header = "SPRITE:";
    // EMITRATE reaches close to the largest float. The ADDSCALE key at 1200 falls on the LIFETIME
    // value and the ADDROTATE key at 600 on half of it.
    sprite.Add("ENDTIME", {2}).Add("LIFETIME", {1200}).Add("HEIGHT", {1}).Add("WIDTH", {2})
        .Add("EMITRATE", {1e30f, 3e38f}).Add("SPAWNDIR", {-1, 0, -1, 1, 1, 1})
        .Add("EMITPOS", {0, 0, 0, 1, 1, 1}).Add("FRAMESPEED", {30}).Add("TICKSPERFRAME", {160})
        .Add("GRAVITY", {1}).AddWords("LOOP", {"TRUE"}).AddWords("BODY", {"FALSE"})
        .AddWords("SINGLE", {"TRUE"}).AddWords("DESTBLEND", {"D3DBLEND_ONE"})
        .AddWords("ALPHAOP", {"D3DTOP_ADD"}).AddWords("ALPHAARG1", {"D3DTA_TEXTURE"})
        .Add("ADDCOLOR", {0, 1, 1, 1, 1}).Add("ADDSCALE", {1200, 2, 2, 2})
        .Add("ADDROTATE", {600, 3.14f});
    FxScriptFields strip;
    strip.header = "PARTICLE_VERTEX:";
    // SRCBLEND stands between the two colour keys, so a plain keyword interrupts the key-frame
    // lines.
    strip.AddWords("NAME", {"trail"}).Add("LIFE", {300}).Add("ADDCOLOR", {0, 1, 1, 1, 1})
        .AddWords("SRCBLEND", {"D3DBLEND_ONE"}).Add("ADDCOLOR", {300, 0, 0, 0, 0});
    FxScriptFields particle;
    particle.header = "PARTICLE:";
    particle.Add("SIZE", {4}).Add("LIFE", {2400}).Add("ENDTIME", {0}).Add("RADIUS", {3e38f})
        .Add("EMITRATE", {800, 900}).Add("EMITPOS", {-1, -1, -1, 1, 1, 1})
        .Add("SPAWNDIR", {0, 1, 0, 0, 2, 0}).AddWords("TAIL", {"TRUE"}).AddWords("LOOP", {"TRUE"})
        .Add("TRANSLOCAL", {1, 2, 3}).Add("GRAVITY", {-9}).Add("LASTFRAME", {30})
        .Add("ADDCOLOR", {0, 1, 0.5f, 0, 1}).Add("ADDPOS", {0, 1, 1, 1})
        .AddWords("TEXTURE", {"..\\datas\\effect\\spark.dxt"});
    // The explicit length of 32 keeps the zero byte in the middle of the ADDCOLOR line; without it
    // the string would stop after "ADDCOLOR 1".
    return {Bytes(whole), Bytes(whole.substr(0, whole.size() / 2)), Bytes(WriteFxScript(open)),
            Bytes(WriteFxScript(many)), Bytes(std::string("SPRITE:\nBEGIN\nADDCOLOR 1\0 2\nEND\n", 32)),
            Bytes(WriteFxScript(sprite, "\r\n")), Bytes(WriteFxScript(strip)),
            Bytes(WriteFxScript(particle))};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::WriteWholeFile("input.fx", data, size);
    // Every run reuses the same file name, so anything cached for the previous input must be
    // dropped before the first read.
    platform::fs::InvalidateCache();
    FuzzKind kind;
    ReadFxScript("input.fx", kind);
    // Volatile, so the compiler cannot discard the sampling below as unused work.
    volatile float sink = 0;
    // One time is below zero and 1e30 lies far past the last key of any seed; a script with no
    // keys is sampled as well.
    for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 1e30f}) {
        sink = sink + kind.events.GetColor(t).a + kind.events.GetScale(t).x +
               kind.events.GetPos(t).y + kind.events.GetRotate(t);
    }
    // The kinds' own readers, then a few frames of each definition.
    CSpriteEffect sprite;
    // All three readers get the same file whatever its header says, so a "PARTICLE:" script also
    // goes through the sprite and strip readers.
    sprite.LoadScript("input.fx");
    CStripEffect strip;
    strip.LoadScript("input.fx");
    CParticleEffect particles;
    particles.LoadScript("input.fx");
    CBILLBOARD_DATA sprites;
    // The input's length picks the mode: an odd size sets playing to 1, an even one to 0.
    sprites.playing = size % 2;  // directional or not
    CPART_DATA emitter;
    StripInstance ribbon;
    ribbon.active = 1;
    const platform::gfx::D3DXMATRIX at(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
    for (int frame = 0; frame < 4; ++frame) {
        // Three steps of 0.05 and a last one of 1.0, so the fourth frame covers far more time than
        // the others together.
        float dt = frame == 3 ? 1.0f : 0.05f;
        // Frames 1 and 3 pass the matrix, which translates by (1, 2, 3); frames 0 and 2 pass null.
        sprite.Update(dt, sprites, frame % 2 ? &at : nullptr);
        sprite.Render(sprites, nullptr);
        // The instance moves one unit along x between frames, as the emitter below does along z.
        sprites.matrix._41 += 1;
        particles.Update(emitter, dt);
        particles.Render(emitter);
        emitter.matrix._43 += 1;
        // The two points stay one unit apart in y and advance one unit in x per frame.
        strip.Process(dt, ribbon, {float(frame), 0, 0}, {float(frame), 1, 0});
        strip.Render(ribbon);
    }
    platform::base::ClearDebugOutput();
    return 0;
}
