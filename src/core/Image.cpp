/*
 * Keeps an image in a lockable surface and reads, writes and fills its pixels on the CPU. The
 * sized Create or Load makes the surface; LockPixels then stores the base pointer and pitch from
 * which the pixel accessors compute addresses, and UnlockPixels clears the pointer again. The
 * whole-image operations take their own lock, so call them while the image is unlocked. A width or
 * height of -1 means not chosen yet, and Load then takes it from the file.
 */
#include "core/Image.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/EngineContext.h"
#include "core/EngineRandom.h"
#include "platform/gfx/Device.h"

namespace rozu {

using namespace platform::gfx;

namespace {
constexpr uint32_t kDefaultFilter = 0xFFFFFFFFu;
}

cImage::~cImage() {
    // The unlock goes through surface_, so it has to come before the release, here and wherever
    // else the surface is dropped.
    UnlockPixels();
    ReleaseDeviceInterface(surface_);
}

const char* cImage::NameOr(const char* fileName) const {
    if (fileName)
        return fileName;
    // Without a file name the item's pool entry serves as the name; with neither, the result is
    // null and Load and Save fail.
    const std::string* name = GetPoolEntry();
    return name ? name->c_str() : nullptr;
}

void cImage::SetBytesPerPixel() {
    // Any format other than A8 and R8G8B8 counts as four bytes a pixel.
    bytesPerPixel_ = format_ == D3DFMT_A8 ? 1 : format_ == D3DFMT_R8G8B8 ? 3 : 4;
}

bool cImage::MakeSurface() {
    IDirect3DDevice9* device = EngineDevice();
    // The sizes are signed and start at -1, which the casts below would turn into a huge unsigned
    // size.
    if (device == nullptr || width_ <= 0 || height_ <= 0)
        return false;
    return Succeeded(device->CreateOffscreenPlainSurface(static_cast<UINT>(width_),
                                                         static_cast<UINT>(height_), format_,
                                                         D3DPOOL_SCRATCH, &surface_, nullptr));
}

bool cImage::Create() {
    UnlockPixels();
    ReleaseDeviceInterface(surface_);
    // -1 lets the next Load take this dimension from the file.
    width_ = height_ = -1;
    format_ = D3DFMT_A8R8G8B8;
    reserved_ = -1;
    colorKey_ = 0;
    info_ = ImageInfo{};
    palette_ = nullptr;
    bytesPerPixel_ = 4;
    pitch_ = 0;
    stateFlags |= kResourceCreated | kResourceDisabled;
    return true;
}

bool cImage::Destroy() {
    if (!(stateFlags & kResourceCreated))
        return false;
    stateFlags |= kResourceDisabled;
    UnlockPixels();
    ReleaseDeviceInterface(surface_);
    stateFlags &= ~(kResourceCreated | kResourceBit1);
    return true;
}

bool cImage::Disable() {
    // Only the flag changes: a scratch-pool surface does not have to be released for a device
    // reset.
    stateFlags |= kResourceDisabled;
    return true;
}

bool cImage::Restore() {
    stateFlags &= ~kResourceDisabled;
    return true;
}

bool cImage::Create(int32_t width, int32_t height, D3DFORMAT format) {
    UnlockPixels();
    ReleaseDeviceInterface(surface_);
    width_ = width;
    height_ = height;
    format_ = format;
    // Pixel addressing depends on this, so it follows each change of format_.
    SetBytesPerPixel();
    return MakeSurface();
}

bool cImage::Load(const char* fileName) {
    const char* name = NameOr(fileName);
    if (name == nullptr)
        return false;
    TextureFileLoader& loader = GetTextureFileLoader();
    // The header is read first because the surface may still need its size from it.
    if (Failed(loader.GetImageInfoFromFile(name, &info_)))
        return false;
    // An existing surface is kept, and the file is loaded into it at the size and format it
    // already has. Otherwise only dimensions still at -1 come from the file: with width_ 64 and
    // height_ -1, a 256 x 128 file gets a 64 x 128 surface.
    if (surface_ == nullptr) {
        if (width_ == -1)
            width_ = static_cast<int32_t>(info_.width);
        if (height_ == -1)
            height_ = static_cast<int32_t>(info_.height);
        // A8 and R8G8B8 are kept as asked for; any other format becomes A8R8G8B8, which matches
        // the four bytes a pixel assumed for it.
        if (format_ != D3DFMT_A8 && format_ != D3DFMT_R8G8B8)
            format_ = D3DFMT_A8R8G8B8;
        SetBytesPerPixel();
        if (!MakeSurface())
            return false;
    }
    return Succeeded(
        loader.LoadSurfaceFromFile(surface_, palette_, name, kDefaultFilter, colorKey_, &info_));
}

bool cImage::Save(const char* fileName) {
    const char* name = NameOr(fileName);
    if (name == nullptr || surface_ == nullptr)
        return false;
    return Succeeded(GetTextureFileLoader().SaveSurfaceToFile(name, surface_, palette_));
}

void* cImage::LockPixels(const RECT* rect, uint16_t* pitch) {
    if (surface_ == nullptr)
        return nullptr;
    D3DLOCKED_RECT lr{};
    if (Failed(surface_->LockRect(&lr, rect, 0)))
        return nullptr;
    // With a rect, the pointer is that of the rect's top left pixel, so the accessors' x and y
    // then count from there and not from the image's corner.
    pitch_ = static_cast<uint16_t>(lr.Pitch);
    pixels_ = static_cast<uint8_t*>(lr.pBits);
    if (pitch)
        *pitch = pitch_;
    return pixels_;
}

void cImage::UnlockPixels() {
    // A non-null pixels_ is the mark of a held lock, so an unlock without one does nothing.
    if (pixels_ == nullptr)
        return;
    surface_->UnlockRect();
    pixels_ = nullptr;
}

void cImage::ReleaseSurface() {
    UnlockPixels();
    ReleaseDeviceInterface(surface_);
}

uint8_t* cImage::PixelAt(int x, int y) const {
    // Rows are pitch_ bytes apart, which may be more than width times pixel size. With 4 bytes a
    // pixel and a pitch of 64, pixel (2, 1) is at byte 2 * 4 + 1 * 64 = 72.
    return pixels_ + x * bytesPerPixel_ + y * pitch_;
}

uint8_t cImage::GetChannelByte(int x, int y) const {
    return *PixelAt(x, y);
}

uint32_t cImage::GetPixel(int x, int y) const {
    uint32_t v = 0;
    // Only the pixel's own bytes are copied, so the upper bytes stay zero for the smaller formats
    // and the last pixel is not read past its end.
    std::memcpy(&v, PixelAt(x, y), bytesPerPixel_ < 4 ? bytesPerPixel_ : 4);
    return v;
}

void cImage::SetPixel(int x, int y, uint32_t value) {
    std::memcpy(PixelAt(x, y), &value, bytesPerPixel_ < 4 ? bytesPerPixel_ : 4);
}

int cImage::SampleBilinear(float u, float v) const {
    if (width_ <= 0 || height_ <= 0)
        return 0;
    float fx = static_cast<float>(width_) * u, fy = static_cast<float>(height_) * v;
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    // The second remainder brings negative values into range too: with n = 4, -1 gives 3 and 4
    // gives 0. The texture thus repeats at its edges.
    auto wrap = [](int a, int n) { return ((a % n) + n) % n; };
    int x1 = wrap(x0 + 1, width_), y1 = wrap(y0 + 1, height_);
    x0 = wrap(x0, width_);
    y0 = wrap(y0, height_);
    // The pixel's first byte is blended across, then down. With a width of 4 and u = 0.375, fx is
    // 1.5, so columns 1 and 2 count half each.
    float top = (1.0f - tx) * GetChannelByte(x0, y0) + tx * GetChannelByte(x1, y0);
    float bottom = (1.0f - tx) * GetChannelByte(x0, y1) + tx * GetChannelByte(x1, y1);
    int r = static_cast<int>(ty * bottom + (1.0f - ty) * top);
    return r < 0 ? 0 : r > 255 ? 255 : r;
}

void cImage::SetChannel(int channel, uint8_t value) {
    if (LockPixels(nullptr, nullptr) == nullptr)
        return;
    // A channel is a byte position within the pixel; one outside the format leaves the image
    // unchanged.
    if (channel >= 0 && channel < bytesPerPixel_ && channel < 4) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                PixelAt(x, y)[channel] = value;
    }
    UnlockPixels();
}

void cImage::MaxChannelMask() {
    if (LockPixels(nullptr, nullptr) == nullptr)
        return;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            uint32_t c = GetPixel(x, y);
            uint8_t b[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
            int k;
            // The first of equal bytes wins: 10, 200, 200, 50 gives k = 1 and the pixel
            // 0x0000FF00. Bytes a smaller format lacks read as zero and cannot beat a real one.
            if (b[0] >= b[1] && b[0] >= b[2] && b[0] >= b[3]) {
                k = 0;
            } else if (b[1] >= b[2] && b[1] >= b[3]) {
                k = 1;
            } else if (b[2] >= b[3]) {
                k = 2;
            } else {
                k = 3;
            }
            SetPixel(x, y, 0xFFu << (8 * k));
        }
    }
    UnlockPixels();
}

uint8_t cImage::RandomByte(uint8_t base) {
    uint32_t& seed = EngineSeed();
    seed = seed * 1664527u + 1013904223u;
    int32_t s = static_cast<int32_t>(seed);
    // Negating in unsigned arithmetic gives the magnitude even for the lowest int32_t, whose
    // signed negation would overflow.
    uint32_t magnitude = s < 0 ? 0u - static_cast<uint32_t>(s) : static_cast<uint32_t>(s);
    return static_cast<uint8_t>((magnitude + base) & 0xFF);
}

void cImage::FillChannelRandom(int channel, uint8_t base) {
    if (LockPixels(nullptr, nullptr) == nullptr)
        return;
    bool inside = channel >= 0 && channel < bytesPerPixel_ && channel < 4;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            // A byte is drawn even when the channel is outside the format, so the shared seed
            // advances by width times height steps either way.
            uint8_t b = RandomByte(base);
            if (inside)
                PixelAt(x, y)[channel] = b;
        }
    }
    UnlockPixels();
}

}  // namespace rozu
