#include "DemoCharacters.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "Demo.h"
#include "model/AddOn.h"
#include "model/BinContainer.h"
#include "platform/gfx/image/Image.h"
#include "platform/gfx/image/ImageCodec.h"

namespace fs = std::filesystem;
namespace img = platform::gfx::image;

namespace datatool {

namespace {

bool WriteBytes(const std::string& installDir, const std::string& rel,
                const std::vector<uint8_t>& bytes, std::string* error) {
    const fs::path p = fs::path(installDir) / rel;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        *error = "cannot write " + p.string();
        return false;
    }
    return true;
}

}  // namespace

// A blade from 1 below the grip to 9 above, 0.8 wide: a box of eight corners.
AddOnFile DemoBladeAddOn() {
    AddOnFile f;
    for (int i = 0; i < 4; ++i)
        f.material[i] = 1.0f;
    f.material[16] = 1.0f;
    f.texture = "WCK001.dds";
    // A right-hand weapon: its own header, of a kind other than 1 (1, the default of a file
    // without one, is the left-hand weapon whose attacks fly as arrows).
    f.extended = true;
    f.header.kind = kDemoWeaponAddOnKind;
    f.header.boundsMin[1] = -1.0f;
    f.header.boundsMax[1] = 9.0f;
    const float w = 0.4f, lo = -1.0f, hi = 9.0f;
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {(i & 1) ? w : -w, (i & 2) ? hi : lo, (i & 4) ? w : -w};
        const float n[3] = {(i & 1) ? 0.7071f : -0.7071f, 0, (i & 4) ? 0.7071f : -0.7071f};
        PutAddOnPlainVertex(f.vertices, p, n, (i & 1) ? 1.0f : 0.0f, (i & 2) ? 0.0f : 1.0f);
    }
    f.vertexCount = 8;
    f.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return f;
}

// A panel 6 wide and 5 high, thin, standing up from the attachment point.
AddOnFile DemoWingAddOn() {
    AddOnFile f = DemoBladeAddOn();
    f.texture = "M_WCK001.dds";
    f.header.boundsMin[1] = 0.0f;
    f.header.boundsMax[1] = 5.0f;
    f.vertices.clear();
    const float w = 3.0f, d = 0.1f, lo = 0.0f, hi = 5.0f;
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {(i & 1) ? w : -w, (i & 2) ? hi : lo, (i & 4) ? d : -d};
        const float n[3] = {0, 0, (i & 4) ? 1.0f : -1.0f};
        PutAddOnPlainVertex(f.vertices, p, n, (i & 1) ? 1.0f : 0.0f, (i & 2) ? 0.0f : 1.0f);
    }
    return f;
}

// A stem from the grip to 3 above and a wider head from there to 5, one box of eight corners each.
AddOnFile DemoHandPropAddOn() {
    AddOnFile f;
    for (int i = 0; i < 4; ++i)
        f.material[i] = 1.0f;
    f.material[16] = 1.0f;
    f.texture = "WCZ043.dds";
    f.extended = true;
    f.header.kind = kDemoWeaponAddOnKind;
    f.header.boundsMin[1] = 0.0f;
    f.header.boundsMax[1] = 5.0f;
    struct Box {
        float w, lo, hi;
    };
    for (const Box& b : {Box{0.2f, 0.0f, 3.0f}, Box{1.2f, 3.0f, 5.0f}}) {
        for (int i = 0; i < 8; ++i) {
            const float p[3] = {(i & 1) ? b.w : -b.w, (i & 2) ? b.hi : b.lo, (i & 4) ? b.w : -b.w};
            const float n[3] = {(i & 1) ? 0.7071f : -0.7071f, 0, (i & 4) ? 0.7071f : -0.7071f};
            PutAddOnPlainVertex(f.vertices, p, n, (i & 1) ? 1.0f : 0.0f, (i & 2) ? 0.0f : 1.0f);
        }
    }
    f.vertexCount = 16;
    const uint16_t box[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                            2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    for (uint16_t first : {uint16_t(0), uint16_t(8)})
        for (uint16_t i : box)
            f.indices.push_back(static_cast<uint16_t>(first + i));
    return f;
}

namespace {

bool WriteSolidPicture(const std::string& installDir, const std::string& rel, uint32_t argb,
                       uint32_t width, uint32_t height, img::FileFormat format,
                       std::string* error) {
    img::Image picture = img::Image::Create(img::Format::A8R8G8B8, width, height);
    std::vector<uint8_t>& px = picture.Surface(0, 0);
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        px[i] = static_cast<uint8_t>(argb);
        px[i + 1] = static_cast<uint8_t>(argb >> 8);
        px[i + 2] = static_cast<uint8_t>(argb >> 16);
        px[i + 3] = static_cast<uint8_t>(argb >> 24);
    }
    std::vector<uint8_t> bytes;
    if (img::SaveToMemory(picture, format, &bytes) != img::Status::Ok) {
        *error = "cannot encode " + rel;
        return false;
    }
    return WriteBytes(installDir, rel, bytes, error);
}

}  // namespace

// One colour all over, so the weapon is easy to find on screen.
bool WriteDemoSolidTexture(const std::string& installDir, const std::string& rel, uint32_t argb,
                           std::string* error) {
    return WriteSolidPicture(installDir, rel, argb, 16, 16, img::FileFormat::Dds, error);
}

bool WriteCharacterDemo(const std::string& installDir, std::string* error) {
    const std::string data = "datas/interface/DATA/";
    const DemoImage pictures[] = {
        {data + "target_box.bmp", 160, 40, DemoFormat::Bmp},
        {data + "pcstore_pinokio.bmp", 128, 32, DemoFormat::Bmp},
    };
    for (const DemoImage& d : pictures)
        if (!WriteDemoImage(installDir, d, error))
            return false;
    // The selected monster's life gauge reads as a plain red bar (the road finds it by colour).
    if (!WriteSolidPicture(installDir, data + "target_gage_hp.bmp", kDemoTargetGaugeColour, 128, 8,
                           img::FileFormat::Bmp, error))
        return false;
    // The West hall's hand prop, one file per class letter (the second partner's class picks it).
    const std::vector<uint8_t> prop = WriteAddOnFile(DemoHandPropAddOn());
    for (const char* letter = ClassLetters + 1; *letter; ++letter)
        if (!WriteBytes(installDir, std::string("datas/mesh/WC") + *letter + "043.mdl", prop, error))
            return false;
    return WriteBytes(installDir, std::string("datas/mesh/") + kDemoWeaponFile,
                      WriteAddOnFile(DemoBladeAddOn()), error) &&
           WriteDemoSolidTexture(installDir, "datas/Texture/WCK001.d2s", kDemoWeaponColour, error) &&
           WriteBytes(installDir, std::string("datas/mesh/") + kDemoWingFile,
                      WriteAddOnFile(DemoWingAddOn()), error) &&
           WriteDemoSolidTexture(installDir, "datas/Texture/M_WCK001.d2s", kDemoWingColour, error) &&
           WriteDemoSolidTexture(installDir, "datas/Texture/WCZ043.d2s", kDemoHandPropColour, error);
}

}  // namespace datatool
