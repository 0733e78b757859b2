#include "DemoSelect.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Demo.h"
#include "DemoModels.h"
#include "model/BinContainer.h"
#include "model/ModelFiles.h"
#include "net/NetReader.h"

namespace fs = std::filesystem;
using modelfiles::Bytes;

namespace datatool {
namespace {

constexpr int kKinds[] = {1, 2};
constexpr int kClassFirst = 1, kClassLast = 7;
constexpr int kSelectAnimationLast = 28;
constexpr int kArmourNumber = 2;     // the seeded coat, trousers and shoes (item ids ...0001)
constexpr int kCostumeNumber = 323;  // the winged costume 16,900,312 on slot 2
// The costume of the costume change (1,000,030,000,005: part kind 03, number 5) worn in the
// world: robe number 6, the robe's box in colours of its own.
constexpr int kChangedCostumeNumber = 6;
constexpr int kOnceSlowdown = 6;     // the idle's two seconds become a third of one

bool ReadAll(const fs::path& p, Bytes* out) {
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool Write(const std::string& installDir, const std::string& rel, const Bytes& bytes,
           std::string* error) {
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

std::string Name(const char* format, int kind, int cls, int number) {
    char buf[48];
    std::snprintf(buf, sizeof buf, format, BodyKindLetter(kind), ClassLetter(cls), number);
    return buf;
}

// A part mesh of number 1 under another part number (same box, its own texture name). A
// texture another class's part already wrote (a texture class not the part's own) is not
// written again.
bool CopyPart(const std::string& installDir, int kind, int cls, int slot, int number,
              int textureClass, bool writeTexture, std::string* error) {
    ModelPartDesc d;
    d.partSlot = slot, d.bodyKind = kind, d.classIndex = cls, d.number = 1;
    Bytes skin;
    if (!ReadAll(fs::path(installDir) / "datas/mesh" / SkinFileName(d, true), &skin)) {
        *error = "the demo part " + SkinFileName(d, true) + " is missing";
        return false;
    }
    d.number = number;
    const std::string name = SkinFileName(d, true);
    if (!Write(installDir, "datas/mesh/" + name, skin, error))
        return false;
    if (!writeTexture)
        return true;
    d.classIndex = textureClass;
    const std::string texture = fs::path(SkinFileName(d, true)).stem().string() + ".d2s";
    return WriteDemoImage(installDir, {"datas/Texture/" + texture, 64, 64, DemoFormat::Dds}, error);
}

}  // namespace

float DemoSelectSlotX(int slot) {
    return -18.0f + 12.0f * float(slot);
}

bool WriteSelectDemo(const std::string& installDir, std::string* error) {
    for (int kind : kKinds)
        for (int cls = kClassFirst; cls <= kClassLast; ++cls) {
            // The idle motion the demo models carry, moved to the slot of each select number
            // (idle i + 1, select 9/13/25 + i, selected idle i + 17, put-down i + 21).
            const fs::path idlePath = fs::path(installDir) / "datas/animation" /
                                      Name("M%c%c%04d.ani", kind, cls, 1);
            Bytes bytes;
            modelfiles::AniFile idle;
            if (!ReadAll(idlePath, &bytes)) {
                *error = "the demo idle animation " + idlePath.string() + " is missing";
                return false;
            }
            NetReader r(bytes.data(), static_cast<int>(bytes.size()));
            if (!modelfiles::ReadAni(r, idle, error))
                return false;
            for (int n = 1; n <= kSelectAnimationLast; ++n) {
                modelfiles::AniFile a = idle;
                const float dx = DemoSelectSlotX((n - 1) % 4);
                // The select and put-down motions (9..16, 21..28) play once before the screen
                // takes clicks again: a third of a second, so scripted input need not wait.
                const bool once = (n >= 9 && n <= 16) || n >= 21;
                for (auto& t : a.tracks) {
                    for (auto& k : t.positions) {
                        if (t.bone == "Bip01")
                            k.x += dx;
                        if (once)
                            k.time /= kOnceSlowdown;
                    }
                    if (once)
                        for (auto& k : t.rotations)
                            k.time /= kOnceSlowdown;
                }
                if (!Write(installDir, "datas/animation/" + Name("M%c%c%04d.ani", kind, cls, n),
                           modelfiles::WriteAni(a), error))
                    return false;
            }
            for (int slot = 2; slot <= 4; ++slot)
                if (!CopyPart(installDir, kind, cls, slot, kArmourNumber, cls, true, error))
                    return false;
            // The costume, with class 1's texture: a whole body, since it empties the trousers'
            // and the shoes' slots.
            if (!CopyPart(installDir, kind, cls, 2, kCostumeNumber, 1, cls == 1, error))
                return false;
            ModelPartDesc d;
            d.partSlot = 2, d.bodyKind = kind, d.classIndex = cls, d.number = kCostumeNumber;
            if (!Write(installDir, "datas/mesh/" + SkinFileName(d, true),
                       modelfiles::WriteSkin(DemoWholeBodySkin(2)), error))
                return false;
            if (!CopyPart(installDir, kind, cls, 2, kChangedCostumeNumber, cls, true, error))
                return false;
        }
    return true;
}

}  // namespace datatool
