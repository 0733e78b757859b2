// The GL device's state file: what the writer makes the reader gives back, and what the reader
// turns away.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/GlStateCache.h"

namespace platform::gfx {
namespace {

// The same string is given to the writer and the reader, since the file is tied to the driver it
// was written for; the last check of the faulty-file test reads with a different one and must
// fail.
constexpr const char* kDriver = "vendor\nrenderer\n2.1 Mesa";

// The baseline for the faulty-file test as well as a sample. Its second texture stage, its lights
// and its shader name are left unset, and several cases there depend on that, so setting them here
// changes what those cases test.
GlStateRecord Sprite() {
    GlStateRecord r;
    r.render[D3DRS_ALPHABLENDENABLE] = 1;
    r.render[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
    r.stage[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    r.sampler[0][D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
    r.fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    r.textures[0] = {D3DFMT_A8R8G8B8, 512, 384, 1};
    return r;
}

// Fills what Sprite leaves alone, using indexes above 0 for a light, a texture matrix and a
// texture, so that array elements stored in the wrong order would show.
GlStateRecord Lit() {
    GlStateRecord r;
    r.render[D3DRS_LIGHTING] = 1;
    r.fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2;
    r.type = D3DPT_TRIANGLESTRIP;
    r.textureMatrix[1].m[3][1] = 0.25f;
    r.lights[2].enabled = true;
    r.lights[2].light.Type = D3DLIGHT_SPOT;
    r.lights[2].light.Phi = 1.5f;
    r.material.Power = 8;
    r.textures[0] = {D3DFMT_DXT5, 256, 256, 9};
    // Width and height differ, so swapping them in the file would be caught by the height check.
    r.textures[1] = {D3DFMT_L8, 3, 5, 1};
    r.vertexShader = "OBJ_VS.txt";
    r.target = D3DFMT_A8R8G8B8;
    r.depth = D3DFMT_D24S8;
    return r;
}

// Without ok, a refused file and a valid file of no records look alike to the caller, as both give
// an empty vector.
std::vector<GlStateRecord> Read(const std::vector<uint8_t>& bytes, std::string* why = nullptr,
                                bool* ok = nullptr) {
    std::vector<GlStateRecord> out;
    const bool read = ReadGlStateCache(bytes, kDriver, &out, why);
    if (ok)
        *ok = read;
    return out;
}

TEST(GlStateCache, RecordsComeBackAsWritten) {
    const std::vector<GlStateRecord> records = {Sprite(), Lit()};
    const std::vector<uint8_t> bytes = WriteGlStateCache(records, kDriver);
    bool ok = false;
    std::string why;
    const std::vector<GlStateRecord> back = Read(bytes, &why, &ok);
    ASSERT_TRUE(ok) << why;
    ASSERT_EQ(back.size(), 2u);
    // Writing the result again and comparing bytes covers each stored field at once. It cannot
    // notice a field the writer leaves out, so the checks below look at values directly.
    EXPECT_EQ(WriteGlStateCache(back, kDriver), bytes);
    EXPECT_EQ(back[1].vertexShader, "OBJ_VS.txt");
    EXPECT_EQ(back[1].type, D3DPT_TRIANGLESTRIP);
    EXPECT_TRUE(back[1].lights[2].enabled);
    // Exact comparison is sound here because 1.5 and 0.25 have exact binary forms.
    EXPECT_EQ(back[1].lights[2].light.Phi, 1.5f);
    EXPECT_EQ(back[1].textureMatrix[1].m[3][1], 0.25f);
    EXPECT_EQ(back[1].textures[1].height, 5u);
    EXPECT_EQ(back[0].render[D3DRS_SRCBLEND], DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(back[0].sampler[0][D3DSAMP_MINFILTER], DWORD(D3DTEXF_LINEAR));

    // A file of no records is valid, unlike one of no bytes, which is refused.
    const std::vector<uint8_t> empty = WriteGlStateCache({}, kDriver);
    Read(empty, nullptr, &ok);
    EXPECT_TRUE(ok);
    // A file keeps at most its limit of states.
    const std::vector<GlStateRecord> many(kGlStateCacheMaxRecords + 5, Sprite());
    // Five records too many are dropped, while the rest still read back.
    EXPECT_EQ(Read(WriteGlStateCache(many, kDriver)).size(), kGlStateCacheMaxRecords);
}

// Where a record's field lies in the file: the first byte two records differing in it differ at.
size_t OffsetOf(const std::function<void(GlStateRecord&)>& change) {
    GlStateRecord changed = Sprite();
    change(changed);
    // Both files hold one record and the same driver, so the changed field is the first place they
    // can differ.
    const std::vector<uint8_t> a = WriteGlStateCache({Sprite()}, kDriver);
    const std::vector<uint8_t> b = WriteGlStateCache({changed}, kDriver);
    size_t i = 0;
    // Only a is checked for its end, so b must not be shorter. If the change never reaches the
    // file, the result is a.size().
    while (i < a.size() && a[i] == b[i])
        ++i;
    return i;
}

// Stores the lowest byte first, so 0x144 becomes 44 01 00 00. Using at() makes a wrong offset
// throw instead of writing past the end.
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes.at(at + size_t(i)) = uint8_t(v >> (8 * i));
}

TEST(GlStateCache, FaultyFilesAreTurnedAway) {
    // The new value must differ from Sprite's in its lowest byte, or the offset would point inside
    // the word. Here 0x144 becomes 0x002, so the first byte already differs.
    const size_t fvf = OffsetOf([](GlStateRecord& r) { r.fvf = D3DFVF_XYZ; });
    const size_t type = OffsetOf([](GlStateRecord& r) { r.type = D3DPT_TRIANGLEFAN; });
    const size_t light = OffsetOf([](GlStateRecord& r) { r.lights[0].enabled = true; });
    // The light stays off, so this works only because the type is written for unlit lights too.
    const size_t lightType = OffsetOf([](GlStateRecord& r) { r.lights[0].light.Type = D3DLIGHT_SPOT; });
    const size_t texture = OffsetOf([](GlStateRecord& r) { r.textures[0].format = D3DFMT_L8; });
    const size_t emptyStage = OffsetOf([](GlStateRecord& r) { r.textures[1].format = D3DFMT_L8; });
    const size_t target = OffsetOf([](GlStateRecord& r) { r.target = D3DFMT_R5G6B5; });
    const size_t depth = OffsetOf([](GlStateRecord& r) { r.depth = D3DFMT_D16; });
    const size_t name = OffsetOf([](GlStateRecord& r) { r.vertexShader = "A"; });
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    // Each edit spoils one thing in a good one-record file. Fixed offsets reach the header:
    // version at 8, record size at 12, count at 16, driver at 20. Record fields use the measured
    // offsets; from a texture's format, width is 4 bytes on and levels 12.
    const struct {
        const char* what;
        Edit edit;
    } cases[] = {
        {"no bytes", [](auto& b) { b.clear(); }},
        {"another magic", [](auto& b) { b[0] = 'X'; }},
        {"another version", [](auto& b) { PutWord(b, 8, 2); }},
        {"another record size", [](auto& b) { PutWord(b, 12, 12); }},
        {"more states than it holds", [](auto& b) { PutWord(b, 16, 2); }},
        {"beyond the limit", [](auto& b) { PutWord(b, 16, kGlStateCacheMaxRecords + 1); }},
        {"another driver", [](auto& b) { PutWord(b, 20, 0); }},
        {"one byte short", [](auto& b) { b.pop_back(); }},
        {"one byte over", [](auto& b) { b.push_back(0); }},
        {"no position", [&](auto& b) { PutWord(b, fvf, D3DFVF_DIFFUSE); }},
        {"an undefined vertex bit", [&](auto& b) { PutWord(b, fvf, D3DFVF_XYZ | 0x2000); }},
        {"nine coordinate sets", [&](auto& b) { PutWord(b, fvf, D3DFVF_XYZ | 0x900); }},
        {"points", [&](auto& b) { PutWord(b, type, D3DPT_POINTLIST); }},
        {"no primitive type", [&](auto& b) { PutWord(b, type, 0); }},
        {"a light half on", [&](auto& b) { PutWord(b, light, 2); }},
        {"a light of type 9", [&](auto& b) { PutWord(b, lightType, 9); }},
        {"a light on without a type", [&](auto& b) { PutWord(b, light, 1); }},
        {"an unknown texture format", [&](auto& b) { PutWord(b, texture, 12345); }},
        {"a depth texture", [&](auto& b) { PutWord(b, texture, D3DFMT_D24S8); }},
        {"a texture without width", [&](auto& b) { PutWord(b, texture + 4, 0); }},
        {"a texture too wide", [&](auto& b) { PutWord(b, texture + 4, 1u << 20); }},
        {"a texture without levels", [&](auto& b) { PutWord(b, texture + 12, 0); }},
        {"a texture of 99 levels", [&](auto& b) { PutWord(b, texture + 12, 99); }},
        {"an empty stage with a size", [&](auto& b) { PutWord(b, emptyStage + 4, 4); }},
        {"a depth target", [&](auto& b) { PutWord(b, target, D3DFMT_D16); }},
        {"a colour depth buffer", [&](auto& b) { PutWord(b, depth, D3DFMT_X8R8G8B8); }},
        {"a name without its end",
         [&](auto& b) { std::memset(&b[name], 'A', kGlStateShaderNameBytes); }},
        {"a name with a control byte", [&](auto& b) { b[name] = '\n'; }},
        {"bytes after the name", [&](auto& b) { b[name + 5] = 'x'; }},
    };
    const std::vector<uint8_t> good = WriteGlStateCache({Sprite()}, kDriver);
    // If the unedited file were refused, every case below would pass without testing its edit.
    ASSERT_FALSE(Read(good).empty());
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.edit(bytes);
        std::string why;
        // Starts with a record in it, so the emptiness check proves that the reader clears old
        // contents on failure. The Read helper could not show this, as its vector starts empty.
        std::vector<GlStateRecord> out = {Sprite()};
        EXPECT_FALSE(ReadGlStateCache(bytes, kDriver, &out, &why)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    // The same file, read for another driver.
    std::vector<GlStateRecord> out;
    EXPECT_FALSE(ReadGlStateCache(good, "another\ndriver\n", &out, nullptr));
}

}  // namespace
}  // namespace platform::gfx
