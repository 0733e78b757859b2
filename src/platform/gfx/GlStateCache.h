#pragma once
// The draw states of a start's first frame, kept in a file so that the next start can have the
// GL driver build its programs for them before the scene asks. A software driver compiles a
// program for every new combination of states at its first draw, several milliseconds each,
// and the first frame meets them all at once; replayed while the scene loads, they are ready.
//
// The file is outside input: the reader takes only what it can check (formats, sizes, counts,
// names), and the replay draws nothing the game itself could not have asked for.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/Core.h"

namespace platform::gfx {

// A texture a state samples, described by what the driver's program depends on.
struct GlStateTexture {
    D3DFORMAT format = D3DFMT_UNKNOWN;  // unknown: the stage samples nothing
    UINT width = 0, height = 0, levels = 0;
};

struct GlStateRecord {
    DWORD render[kRenderStateCount] = {};
    DWORD stage[kMaxTextureStages][kTextureStageStateCount] = {};
    DWORD sampler[kMaxTextureStages][kSamplerStateCount] = {};
    D3DMATRIX textureMatrix[kMaxTextureStages]{};
    LightSlot lights[kMaxLights];
    D3DMATERIAL9 material{};
    DWORD fvf = 0;
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;  // a triangle type
    GlStateTexture textures[kMaxTextureStages];
    std::string vertexShader;  // the stand-in program's name; empty: fixed function
    D3DFORMAT target = D3DFMT_X8R8G8B8;
    D3DFORMAT depth = D3DFMT_UNKNOWN;
};

constexpr size_t kGlStateCacheMaxRecords = 64;
constexpr size_t kGlStateShaderNameBytes = 64;  // with its terminating zero

// The file's bytes for the records, stamped with the driver they were drawn on.
std::vector<uint8_t> WriteGlStateCache(const std::vector<GlStateRecord>& records,
                                       std::string_view driver);

// The records of a file written for this driver. False, with the reason, for anything else:
// another driver or version, a wrong size, or a value out of its range.
bool ReadGlStateCache(std::span<const uint8_t> bytes, std::string_view driver,
                      std::vector<GlStateRecord>* records, std::string* why);

// Where the GL device keeps the file; empty (the default) keeps none. The first GL device made
// after it is set records its first frame's states there when it closes, and the next start's
// adapter query replays them.
void SetGlStateCacheFile(std::string path);
std::string GlStateCacheFile();
// True once after each SetGlStateCacheFile with a path: for the device that records.
bool TakeGlStateRecording();

}  // namespace platform::gfx
