#pragma once
// What the fuzz targets share: a transport that replays the input as arrivals, and a quiet
// working folder so the logs the connections write go somewhere harmless.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <map>

#include "core/TextureFileLoader.h"
#include "net/NetSocket.h"

namespace fuzzsupport {

// The image files a target's world reads are the same files for every input: each is decoded
// once, and later loads of it make a texture of the size, levels and format it had (its
// pixels are not the readers' concern, and decoding them again is most of a map's load). Every
// other service goes to the real loader.
class DecodeOnceTextureLoader final : public rozu::TextureFileLoader {
public:
    explicit DecodeOnceTextureLoader(rozu::TextureFileLoader& real) : real_(real) {}
    platform::gfx::HRESULT GetImageInfoFromFile(const char* file, rozu::ImageInfo* info) override;
    platform::gfx::HRESULT CreateTextureFromFile(platform::gfx::IDirect3DDevice9* device,
                                                 const char* file,
                                                 const rozu::TextureLoadParams& params,
                                                 rozu::ImageInfo* info,
                                                 rozu::PaletteEntry* palette,
                                                 platform::gfx::IDirect3DTexture9** out) override;
    platform::gfx::HRESULT CreateCubeTextureFromFile(
        platform::gfx::IDirect3DDevice9* device, const char* file,
        const rozu::TextureLoadParams& params, rozu::ImageInfo* info, rozu::PaletteEntry* palette,
        platform::gfx::IDirect3DCubeTexture9** out) override {
        return real_.CreateCubeTextureFromFile(device, file, params, info, palette, out);
    }
    platform::gfx::HRESULT CreateTextureFromMemory(platform::gfx::IDirect3DDevice9* device,
                                                   const void* data, size_t size,
                                                   const rozu::TextureLoadParams& params,
                                                   rozu::ImageInfo* info,
                                                   rozu::PaletteEntry* palette,
                                                   platform::gfx::IDirect3DTexture9** out) override {
        return real_.CreateTextureFromMemory(device, data, size, params, info, palette, out);
    }
    platform::gfx::HRESULT CreateCubeTextureFromMemory(
        platform::gfx::IDirect3DDevice9* device, const void* data, size_t size,
        const rozu::TextureLoadParams& params, rozu::ImageInfo* info, rozu::PaletteEntry* palette,
        platform::gfx::IDirect3DCubeTexture9** out) override {
        return real_.CreateCubeTextureFromMemory(device, data, size, params, info, palette, out);
    }
    platform::gfx::HRESULT LoadSurfaceFromFile(platform::gfx::IDirect3DSurface9* surface,
                                               rozu::PaletteEntry* palette, const char* file,
                                               uint32_t filter, platform::gfx::D3DCOLOR colorKey,
                                               rozu::ImageInfo* info) override {
        return real_.LoadSurfaceFromFile(surface, palette, file, filter, colorKey, info);
    }
    platform::gfx::HRESULT LoadSurfaceFromSurface(platform::gfx::IDirect3DSurface9* dest,
                                                  platform::gfx::IDirect3DSurface9* source,
                                                  uint32_t filter,
                                                  platform::gfx::D3DCOLOR colorKey) override {
        return real_.LoadSurfaceFromSurface(dest, source, filter, colorKey);
    }
    platform::gfx::HRESULT SaveTextureToFile(const char* file,
                                             platform::gfx::IDirect3DBaseTexture9* texture,
                                             const rozu::PaletteEntry* palette) override {
        return real_.SaveTextureToFile(file, texture, palette);
    }
    platform::gfx::HRESULT SaveSurfaceToFile(const char* file,
                                             platform::gfx::IDirect3DSurface9* surface,
                                             const rozu::PaletteEntry* palette) override {
        return real_.SaveSurfaceToFile(file, surface, palette);
    }
    platform::gfx::HRESULT ComputeNormalMap(platform::gfx::IDirect3DTexture9* dest,
                                            platform::gfx::IDirect3DTexture9* source,
                                            const rozu::PaletteEntry* palette, uint32_t flags,
                                            uint32_t channel, float amplitude) override {
        return real_.ComputeNormalMap(dest, source, palette, flags, channel, amplitude);
    }

private:
    struct Decoded {
        platform::gfx::HRESULT result;
        rozu::ImageInfo info;
    };
    rozu::TextureFileLoader& real_;
    std::map<std::string, Decoded> infos_;     // GetImageInfoFromFile's answers
    std::map<std::string, Decoded> textures_;  // what the first texture load of a file gave
};

// Moves into a fresh temporary folder once (removed at exit) and sends the process log to
// /dev/null. Seeds are written before it: the corpus folders given on the command line should
// be absolute paths.
void QuietWorkingFolder();

// When CLIENT_FUZZ_SEEDS names a folder, writes each seed there as seed-<n> (before libFuzzer
// reads its corpus folders, so pass the same folder as the corpus). Targets call it from
// LLVMFuzzerInitialize with seeds made by the project's own writers.
// The seeds are only made when asked for.
void WriteSeedsFromEnvironment(const std::function<std::vector<std::vector<uint8_t>>()>& make);

// Runs one input on state built once and puts that state back afterwards, inside the same call:
// what the input made is freed before libFuzzer counts the call's allocations, so an input
// leaves no more blocks than it found and the leak check (a rerun and a walk of the whole heap
// and of every global) is only asked for where something really stays behind. With
// CLIENT_FUZZ_CHECK_RESET=1 in the environment each input also runs after the input before it
// and after itself, the reset after each run, and the two runs must leave the same screen (the
// object table's objects and their controls' places, flags and texts): state a reset left
// behind shows as a run that ends another way. A mismatch names the two inputs and aborts.
// (Run it over a corpus with -runs=0.)
void RunThenReset(const uint8_t* data, size_t size,
                  const std::function<void(const uint8_t*, size_t)>& run,
                  const std::function<void()>& reset);

// Empties the object message queue of what the input posted. Cheaper than clearing the whole
// queue, which costs more than most inputs do.
void DropPostedMessages();

// Writes the bytes to a new file of that name (the old one removed first); false when it cannot
// be written.
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);

// Splits the input into arrivals: each chunk's length comes from the next input byte.
std::deque<std::vector<uint8_t>> SplitIntoArrivals(const uint8_t* data, size_t size);

class ReplaySocket final : public NetSocket {
public:
    explicit ReplaySocket(std::deque<std::vector<uint8_t>> chunks) : chunks_(std::move(chunks)) {}
    bool Connect(const char*, uint16_t) override { return true; }
    int Send(const uint8_t*, int n) override { return n; }
    int Recv(uint8_t* out, int capacity) override;
    int Pending() override {
        return chunks_.empty() ? 0 : static_cast<int>(chunks_.front().size());
    }
    NetEvents PollEvents() override;
    int LastError() const override { return NetError::kWouldBlock; }
    void Close() override {}
    bool Empty() const { return chunks_.empty(); }

private:
    std::deque<std::vector<uint8_t>> chunks_;
};

}  // namespace fuzzsupport
