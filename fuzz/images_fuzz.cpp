// Image files through the project's own sniff: DDS by our reader, BMP, TGA, PNG and JPEG by stb
// behind the checks the codec makes first (signatures, Huffman tables, sizes the file can
// hold). Each input is described, decoded and loaded as a texture would be.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "platform/gfx/image/ImageCodec.h"
#include "platform/gfx/image/ImageConvert.h"

namespace img = platform::gfx::image;

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    img::Image argb = img::Image::Create(img::Format::A8R8G8B8, 8, 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            argb.SetPixel32(x, y, (x * 32) << 16 | (y * 32) << 8 | (x ^ y) * 16 | 0x80000000u);
    auto save = [&](const img::Image& im, img::FileFormat f, img::SaveOptions o = {}) {
        std::vector<uint8_t> out;
        if (img::SaveToMemory(im, f, &out, o) == img::Status::Ok)
            seeds.push_back(std::move(out));
    };
    for (auto f : {img::FileFormat::Png, img::FileFormat::Jpg, img::FileFormat::Bmp,
                   img::FileFormat::Tga, img::FileFormat::Dds})
        save(argb, f);
    img::SaveOptions o;
    o.bmpBits = 8;
    save(argb, img::FileFormat::Bmp, o);
    o.bmpBits = 32;
    save(argb, img::FileFormat::Bmp, o);
    o.tgaBits = 24;
    o.tgaRle = true;
    save(argb, img::FileFormat::Tga, o);
    // DDS in the stored formats the game uses, with mips.
    img::Image mipped = argb;
    img::GenerateMips(mipped, 4);
    for (auto f : {img::Format::DXT1, img::Format::DXT3, img::Format::DXT5, img::Format::R5G6B5,
                   img::Format::A4R4G4B4, img::Format::X8R8G8B8}) {
        img::Image stored;
        if (img::ConvertFormat(mipped, f, &stored) == img::Status::Ok)
            save(stored, img::FileFormat::Dds);
    }
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input's bytes on the heap, so any read past them is seen.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);
    img::ImageInfo info;
    if (img::GetInfoFromMemory(copy.get(), size, &info) != img::Status::Ok)
        return 0;
    img::Image out;
    img::DecodeFromMemory(copy.get(), size, &out);
    // Loading as a texture (the file's size with two levels, then scaled, keyed and compressed):
    // small images only, as scaling and mips work on decoded pixels and only cost time here.
    if (uint64_t(info.width) * info.height <= 32 * 32) {
        img::LoadParams p;
        p.width = p.height = img::kFromFile;
        p.mipLevels = 2;
        img::Image tex;
        img::LoadFromMemory(copy.get(), size, p, &tex);
        p.width = p.height = 8;
        p.format = img::Format::DXT1;
        p.colorKey = 0xFF000000u;
        img::LoadFromMemory(copy.get(), size, p, &tex);
    }
    return 0;
}
