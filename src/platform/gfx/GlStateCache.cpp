/*
 * Turns draw state records into a flat run of little-endian 32-bit words and back, and holds the
 * process-wide path of the file meant for them. WriteGlStateCache and ReadRecord walk a record in
 * the same field order with no tags between fields, so a change on one side needs the same change
 * on the other and in kRecordWords. Reading checks the header and the exact length first, then the
 * values inside each record, and hands records over only if the whole input passes. The path and
 * the claim to record share one mutex; no file is opened here.
 */
#include "platform/gfx/GlStateCache.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

namespace platform::gfx {
namespace {

constexpr char kMagic[8] = {'G', 'L', 'S', 'T', 'A', 'T', 'E', 'S'};
constexpr uint32_t kVersion = 1;
// Eight bytes of magic and four words make 24, the offset of the first record.
constexpr size_t kHeaderBytes = sizeof kMagic + 4 * 4;  // magic, version, record words, count, driver
constexpr UINT kLargestTexture = 16384;
// A chain from 16384 down to 1 has 15 levels, so this limit belongs with kLargestTexture.
constexpr UINT kMostLevels = 15;

// Every field of a record is one 32-bit word, in this order; the shader name takes the last
// kGlStateShaderNameBytes / 4 words.
constexpr size_t kLightWords = 26;
// The bare numbers are 16 floats per texture matrix, an enabled word beside each light, 17
// material floats, 2 words for vertex format and primitive type, 4 per texture, and 2 for target
// and depth. A light's 26 words are its type, three colours of four floats and 13 further floats.
// The header stores this sum, so a file with another record length is refused.
constexpr size_t kRecordWords =
    kRenderStateCount + kMaxTextureStages * kTextureStageStateCount +
    kMaxTextureStages * kSamplerStateCount + kMaxTextureStages * 16 + kMaxLights * (1 + kLightWords) +
    17 + 2 + kMaxTextureStages * 4 + 2 + kGlStateShaderNameBytes / 4;
constexpr size_t kRecordBytes = kRecordWords * 4;

// Reduces the driver text to one word. Equal texts give equal stamps, though two different texts
// could in principle share one.
uint32_t DriverStamp(std::string_view driver) {
    uint32_t h = 2166136261u;  // FNV-1a
    // Taking each byte as unsigned keeps values above 0x7F from being sign-extended, so the stamp
    // does not depend on whether char is signed.
    for (unsigned char c : driver)
        h = (h ^ c) * 16777619u;
    return h;
}

// Appends to a vector it does not own and which has to outlive it. Raw bytes, such as the shader
// name, may go into the same vector between words.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    // Low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
    void Word(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out_.push_back(uint8_t(v >> (8 * i)));
    }
    // Stores the bit pattern, so a value comes back exactly as it was.
    void Float(float f) { Word(std::bit_cast<uint32_t>(f)); }
    void Floats(const float* f, size_t n) {
        for (size_t i = 0; i < n; ++i)
            Float(f[i]);
    }

private:
    std::vector<uint8_t>& out_;
};

// Reads words from a span whose length the caller has checked.
class Reader {
public:
    explicit Reader(const uint8_t* p) : p_(p) {}
    uint32_t Word() {
        // Each byte is widened before its shift; as an int, a top byte of 0x80 or more would be
        // shifted into the sign.
        uint32_t v = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 |
                     uint32_t(p_[3]) << 24;
        p_ += 4;
        return v;
    }
    float Float() { return std::bit_cast<float>(Word()); }
    void Floats(float* f, size_t n) {
        for (size_t i = 0; i < n; ++i)
            f[i] = Float();
    }
    // Points into the caller's bytes rather than copying them, so the result lives only as long as
    // they do.
    const uint8_t* Bytes(size_t n) {
        const uint8_t* at = p_;
        p_ += n;
        return at;
    }

private:
    const uint8_t* p_;
};

void Colour(Writer& w, const D3DCOLORVALUE& c) {
    w.Float(c.r);
    w.Float(c.g);
    w.Float(c.b);
    w.Float(c.a);
}
D3DCOLORVALUE Colour(Reader& r) {
    D3DCOLORVALUE c;
    c.r = r.Float();
    c.g = r.Float();
    c.b = r.Float();
    c.a = r.Float();
    return c;
}

void Light(Writer& w, const D3DLIGHT9& l) {
    w.Word(uint32_t(l.Type));
    Colour(w, l.Diffuse);
    Colour(w, l.Specular);
    Colour(w, l.Ambient);
    // The order of these 13 floats is part of the format: the reading overload picks them out
    // again by index, so both lists have to change together.
    const float rest[] = {l.Position.x,  l.Position.y,  l.Position.z,     l.Direction.x,
                          l.Direction.y, l.Direction.z, l.Range,          l.Falloff,
                          l.Attenuation0, l.Attenuation1, l.Attenuation2, l.Theta,
                          l.Phi};
    w.Floats(rest, std::size(rest));
}
D3DLIGHT9 Light(Reader& r) {
    D3DLIGHT9 l{};
    l.Type = D3DLIGHTTYPE(r.Word());
    l.Diffuse = Colour(r);
    l.Specular = Colour(r);
    l.Ambient = Colour(r);
    float rest[13];
    r.Floats(rest, std::size(rest));
    l.Position = {rest[0], rest[1], rest[2]};
    l.Direction = {rest[3], rest[4], rest[5]};
    l.Range = rest[6];
    l.Falloff = rest[7];
    l.Attenuation0 = rest[8];
    l.Attenuation1 = rest[9];
    l.Attenuation2 = rest[10];
    l.Theta = rest[11];
    l.Phi = rest[12];
    return l;
}

void Material(Writer& w, const D3DMATERIAL9& m) {
    Colour(w, m.Diffuse);
    Colour(w, m.Ambient);
    Colour(w, m.Specular);
    Colour(w, m.Emissive);
    w.Float(m.Power);
}
D3DMATERIAL9 Material(Reader& r) {
    D3DMATERIAL9 m;
    m.Diffuse = Colour(r);
    m.Ambient = Colour(r);
    m.Specular = Colour(r);
    m.Emissive = Colour(r);
    m.Power = r.Float();
    return m;
}

// Lists what is accepted, so a number from a file that is no D3DFORMAT at all ends in the default
// and is refused. D3DFMT_UNKNOWN is refused too; ReadRecord deals with empty stages before asking.
bool TextureFormat(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
        case D3DFMT_R8G8B8:
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_A8:
        case D3DFMT_L8:
        case D3DFMT_A8L8:
        case D3DFMT_V8U8:
        case D3DFMT_DXT1:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            return true;
        default:
            return false;
    }
}

bool TargetFormat(D3DFORMAT f) {
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 ||
           f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5;
}

// D3DFMT_UNKNOWN passes because a record's depth holds it by default; TargetFormat makes no such
// exception.
bool DepthFormat(D3DFORMAT f) {
    return f == D3DFMT_UNKNOWN || f == D3DFMT_D16 || f == D3DFMT_D16_LOCKABLE ||
           f == D3DFMT_D24S8 || f == D3DFMT_D24X8 || f == D3DFMT_D32;
}

bool TriangleType(uint32_t t) {
    return t == D3DPT_TRIANGLELIST || t == D3DPT_TRIANGLESTRIP || t == D3DPT_TRIANGLEFAN;
}

// A vertex format the device itself would draw: a known position, at most eight coordinate
// sets, no bit the format does not define.
bool DrawableFvf(DWORD fvf) {
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    const bool known = position == D3DFVF_XYZ || position == D3DFVF_XYZRHW ||
                       position == D3DFVF_XYZW ||
                       (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5);
    // The upper 16 bits hold two format bits for each of eight coordinate sets, and all four
    // combinations have a meaning, so nothing there is refused.
    const DWORD defined = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                          D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 |
                          D3DFVF_LASTBETA_D3DCOLOR | 0xFFFF0000u;
    // The count field is four bits wide and can say up to 15, hence the limit of 8 below.
    const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    return known && (fvf & ~defined) == 0 && sets <= 8 && FvfStride(fvf) > 0;
}

// Lets a check set the reason and return in one statement; why may be null.
bool Fail(std::string* why, const char* text) {
    if (why)
        *why = text;
    return false;
}

// Fills rec in file order and stops at the first bad value, leaving rec half filled for the caller
// to discard. It needs a full kRecordBytes left in the reader, as nothing here checks for the end.
bool ReadRecord(Reader& r, GlStateRecord& rec, std::string* why) {
    for (DWORD& v : rec.render)
        v = r.Word();
    for (auto& s : rec.stage)
        for (DWORD& v : s)
            v = r.Word();
    for (auto& s : rec.sampler)
        for (DWORD& v : s)
            v = r.Word();
    for (D3DMATRIX& m : rec.textureMatrix)
        r.Floats(&m.m[0][0], 16);
    for (LightSlot& l : rec.lights) {
        // Kept as a number until checked, so a 2 is refused instead of passing as true.
        const uint32_t enabled = r.Word();
        l.light = Light(r);
        if (enabled > 1)
            return Fail(why, "a light is neither on nor off");
        l.enabled = enabled == 1;
        const uint32_t type = uint32_t(l.light.Type);
        // Types run from 1 to D3DLIGHT_DIRECTIONAL, which is 3. Zero is accepted only for a light
        // that is off.
        if (type > D3DLIGHT_DIRECTIONAL || (l.enabled && type == 0))
            return Fail(why, "a light of no known type");
    }
    rec.material = Material(r);
    rec.fvf = r.Word();
    const uint32_t type = r.Word();
    if (!TriangleType(type))
        return Fail(why, "a draw of no triangle type");
    if (!DrawableFvf(rec.fvf))
        return Fail(why, "a vertex format the device does not draw");
    rec.type = D3DPRIMITIVETYPE(type);
    for (GlStateTexture& t : rec.textures) {
        t.format = D3DFORMAT(r.Word());
        t.width = r.Word();
        t.height = r.Word();
        t.levels = r.Word();
        // An empty stage must have zeros for its size, and it skips the checks below because their
        // minimum of 1 would refuse it.
        if (t.format == D3DFMT_UNKNOWN) {
            if (t.width || t.height || t.levels)
                return Fail(why, "an empty stage with a texture's size");
            continue;
        }
        if (!TextureFormat(t.format))
            return Fail(why, "a texture format the device does not sample");
        if (t.width < 1 || t.width > kLargestTexture || t.height < 1 ||
            t.height > kLargestTexture || t.levels < 1 || t.levels > kMostLevels)
            return Fail(why, "a texture size out of range");
    }
    rec.target = D3DFORMAT(r.Word());
    rec.depth = D3DFORMAT(r.Word());
    if (!TargetFormat(rec.target) || !DepthFormat(rec.depth))
        return Fail(why, "a render target format the device does not make");
    // The name needs a zero within its field, printable ASCII before it and only zeros after it,
    // so one name has just one encoding. A field of zeros gives an empty string.
    const uint8_t* name = r.Bytes(kGlStateShaderNameBytes);
    const auto* end = std::find(name, name + kGlStateShaderNameBytes, uint8_t(0));
    if (end == name + kGlStateShaderNameBytes)
        return Fail(why, "a shader name without its end");
    if (std::any_of(name, end, [](uint8_t c) { return c < 0x20 || c > 0x7e; }))
        return Fail(why, "a shader name that is not plain text");
    if (std::any_of(end, name + kGlStateShaderNameBytes, [](uint8_t c) { return c != 0; }))
        return Fail(why, "bytes after a shader name");
    rec.vertexShader.assign(reinterpret_cast<const char*>(name), size_t(end - name));
    return true;
}

std::mutex g_fileMutex;
std::string g_file;
bool g_recordingTaken = false;

}  // namespace

std::vector<uint8_t> WriteGlStateCache(const std::vector<GlStateRecord>& records,
                                       std::string_view driver) {
    // Records past the limit are dropped, since the reader refuses a file that announces more.
    const size_t count = std::min(records.size(), kGlStateCacheMaxRecords);
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    out.reserve(kHeaderBytes + count * kRecordBytes);
    Writer w(out);
    w.Word(kVersion);
    w.Word(uint32_t(kRecordWords));
    w.Word(uint32_t(count));
    w.Word(DriverStamp(driver));
    for (size_t i = 0; i < count; ++i) {
        const GlStateRecord& rec = records[i];
        for (DWORD v : rec.render)
            w.Word(v);
        for (const auto& s : rec.stage)
            for (DWORD v : s)
                w.Word(v);
        for (const auto& s : rec.sampler)
            for (DWORD v : s)
                w.Word(v);
        for (const D3DMATRIX& m : rec.textureMatrix)
            w.Floats(&m.m[0][0], 16);
        for (const LightSlot& l : rec.lights) {
            w.Word(l.enabled ? 1 : 0);
            Light(w, l.light);
        }
        Material(w, rec.material);
        w.Word(rec.fvf);
        w.Word(uint32_t(rec.type));
        for (const GlStateTexture& t : rec.textures) {
            w.Word(uint32_t(t.format));
            w.Word(t.width);
            w.Word(t.height);
            w.Word(t.levels);
        }
        w.Word(uint32_t(rec.target));
        w.Word(uint32_t(rec.depth));
        // Starting from zeros and copying at most 63 bytes leaves the terminator and padding that
        // ReadRecord insists on; a longer name is cut.
        char name[kGlStateShaderNameBytes] = {};
        std::memcpy(name, rec.vertexShader.data(),
                    std::min(rec.vertexShader.size(), sizeof name - 1));
        out.insert(out.end(), name, name + sizeof name);
    }
    return out;
}

bool ReadGlStateCache(std::span<const uint8_t> bytes, std::string_view driver,
                      std::vector<GlStateRecord>* records, std::string* why) {
    // Emptied first, so a failed read leaves no earlier records behind.
    records->clear();
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return Fail(why, "not a state file");
    Reader r(bytes.data() + sizeof kMagic);
    if (r.Word() != kVersion || r.Word() != kRecordWords)
        return Fail(why, "a state file of another version");
    const uint32_t count = r.Word();
    // The count is bounded before it enters the size product and the allocation below.
    if (count > kGlStateCacheMaxRecords)
        return Fail(why, "more states than a file holds");
    // Equality refuses both a cut file and one with bytes to spare. After this check the reader
    // cannot run past the end.
    if (bytes.size() != kHeaderBytes + size_t(count) * kRecordBytes)
        return Fail(why, "a state file of the wrong size");
    if (r.Word() != DriverStamp(driver))
        return Fail(why, "a state file of another driver");
    // Records are built in a local vector, so a bad one in the middle does not leave the caller
    // with the ones before it.
    std::vector<GlStateRecord> out(count);
    for (GlStateRecord& rec : out) {
        if (!ReadRecord(r, rec, why))
            return false;
    }
    *records = std::move(out);
    return true;
}

// Setting a path again, even the same one, allows one more recording.
void SetGlStateCacheFile(std::string path) {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    g_file = std::move(path);
    g_recordingTaken = false;
}

std::string GlStateCacheFile() {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    return g_file;
}

// Tests and sets the flag under one lock, so of several callers just one gets true. After a path
// is set the first call returns true and the second false.
bool TakeGlStateRecording() {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    if (g_file.empty() || g_recordingTaken)
        return false;
    g_recordingTaken = true;
    return true;
}

}  // namespace platform::gfx
