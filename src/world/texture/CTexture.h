#pragma once
// One named texture of a map (the texture section's entries, the terrain's layer, mask and
// shadow textures, the water frames): a pooled engine texture with one reference held, the
// kept value of its section entry and its id.
#include <cstdint>

#include "core/EngineForward.h"

// How map textures are loaded: full size with the quality flag and enough video memory, else
// halved (and, with the flag clear, as 16-bit 5-5-5 with alpha). The texture setting is the
// pool the engine loads them into.
struct MapTextureSettings {
    int32_t qualityFlag = 1;
    uint32_t textureSetting = 1;  // D3DPOOL_MANAGED
};
MapTextureSettings& MapTextureLoadSettings();
constexpr int32_t kHalfTextureBelowMB = 28;
constexpr int kTextureNameSize = 64;

// A struct, as the render units name it ahead.
struct CTexture {
    CTexture() = default;
    virtual ~CTexture();
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;
    // Moves the pool reference (tests keep entries in vectors).
    CTexture(CTexture&& other) noexcept;
    CTexture& operator=(CTexture&&) = delete;

    // A layer or section texture from the shell's first texture pool: 1 loaded (or shared with
    // an earlier load of the same path), 0 failure.
    int Load(const char* path, platform::gfx::IDirect3DDevice9* device);
    // A mask or shadow texture from the second pool, always at full size; the index is unused.
    int LoadMask(const char* path, int index, platform::gfx::IDirect3DDevice9* device);
    // The pool restores its textures itself.
    int Restore(platform::gfx::IDirect3DDevice9*) { return 1; }
    // Gives the pool reference back (the destructor does too).
    void Release();

    rozu::cTexture* texture = nullptr;  // one reference held
    int32_t twoSided = 0;               // the section entry's kept value
    char name[kTextureNameSize] = {};   // the file part of the path
    char secondName[kTextureNameSize] = {};
    int32_t id = -1;

private:
    int LoadFrom(bool maskPool, const char* path);
};
