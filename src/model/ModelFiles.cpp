/*
 * Turns skeletons, skins, animations and part tables into structures in memory and back into
 * bytes, with one reader and one writer per format. A reader moves the caller's NetReader forward
 * and tests the bytes left before each fixed block or array. A failed test fills the optional
 * error text and returns false, and the output may then be partly filled, so callers must look at
 * the result first. The writers append the same fields in the same order, so a layout change has
 * to be made in both halves of a pair. Animation headers stay raw here until ConvertAniHeader is
 * called on them.
 */
#include "model/ModelFiles.h"

#include <cstdio>
#include <cstring>

#include "framework/MemArchive.h"
#include "net/NetReader.h"

namespace modelfiles {

namespace {

// Only fills the text, and only when the caller passed a string; the readers add the false
// themselves with a comma expression. The arguments are long long so that 32-bit values are
// widened to what %lld takes, and a format may use at most two of them. Text past 159 characters
// is cut.
void Fail(std::string* error, const char* format, long long a = 0, long long b = 0) {
    if (!error)
        return;
    char buf[160];
    std::snprintf(buf, sizeof buf, format, a, b);
    *error = buf;
}

// Appends the low byte first on any host: 0x11223344 becomes 44 33 22 11. Inside this namespace
// the name hides the global ::PutU32, which stores at a pointer, so calls meant for that one must
// keep the leading colons.
void PutU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutI32(Bytes& out, int32_t v) {
    PutU32(out, static_cast<uint32_t>(v));
}
void PutF32(Bytes& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutU32(out, u);
}
void PutU16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Copies n bytes, which the caller has checked are there.
void ReadRaw(NetReader& r, uint8_t* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = r.U8();
}

// True when count records of size bytes each fit in what is left.
bool Fits(const NetReader& r, int64_t count, int64_t size) {
    // The product is taken in 64 bits: 268,435,456 records of 16 bytes make 2^32, which 32 bits
    // would wrap to 0 and let pass. A negative count is refused here too, so callers may resize by
    // the count afterwards.
    return count >= 0 && count * size <= r.Remaining();
}

// Copied with memcpy because an offset into a byte array need not be aligned for a float, and
// reading through a cast pointer would break the aliasing rules.
float F32At(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
void SetF32At(uint8_t* p, float f) {
    std::memcpy(p, &f, 4);
}

}  // namespace

// Consumes exactly width bytes, even after the terminator, so the next field starts in the right
// place. Bytes behind the first zero are dropped, and the last byte is never kept: with width 4,
// the bytes a b c d give "abc". The caller checks beforehand that the bytes are there.
std::string ReadFixedName(NetReader& r, int width) {
    std::string s;
    bool ended = false;
    for (int i = 0; i < width; ++i) {
        uint8_t c = r.U8();
        if (c == 0)
            ended = true;
        if (!ended && i < width - 1)
            s.push_back(static_cast<char>(c));
    }
    return s;
}

// Writes exactly width bytes, cutting the name to width - 1 and filling up with zeros, so there is
// always a terminator: "abcde" at width 4 becomes a b c 0.
void PutFixedName(Bytes& out, const std::string& name, int width) {
    for (int i = 0; i < width; ++i)
        out.push_back(i < width - 1 && i < static_cast<int>(name.size())
                          ? static_cast<uint8_t>(name[static_cast<size_t>(i)])
                          : 0);
}

// Relies on the sixteen floats lying one after another in memory from _11 on, in the order they
// are stored. The caller checks that the bytes are there.
Matrix ReadMatrix(NetReader& r) {
    Matrix m;
    for (int i = 0; i < 16; ++i)
        (&m._11)[i] = r.F32();
    return m;
}

void PutMatrix(Bytes& out, const Matrix& m) {
    for (int i = 0; i < 16; ++i)
        PutF32(out, (&m._11)[i]);
}

Matrix IdentityMatrix() {
    Matrix m;
    platform::gfx::D3DXMatrixIdentity(&m);
    return m;
}

// ---- .bon ----

float BonFile::HeaderFloat() const {
    // A plain file has no header to read from, so it answers with the default 3; StoredScale does
    // the same with 1.
    return extended ? F32At(&header[kBonHeaderFloatOffset]) : 3.0f;
}
float BonFile::StoredScale() const {
    return extended ? F32At(&header[kBonScaleOffset]) : 1.0f;
}
// Changes the header bytes but not the extended flag. HeaderFloat and WriteBon look at these bytes
// only when extended is set, so set it as well for the value to count.
void BonFile::SetHeaderFloat(float v) {
    SetF32At(&header[kBonHeaderFloatOffset], v);
}
void BonFile::SetStoredScale(float v) {
    SetF32At(&header[kBonScaleOffset], v);
}

bool ReadBon(NetReader& r, BonFile& out, std::string* error) {
    out = BonFile{};
    if (r.Remaining() < 4)
        return Fail(error, "bone count missing"), false;
    int32_t first = r.S32();
    int32_t count = first;
    // The first word is either the bone count itself or the mark of an extended file, in which
    // case the count follows the longer header.
    if (first == kBonExtendedMark) {
        if (r.Remaining() < kBonExtendedHeaderBytes + 4)
            return Fail(error, "extended header cut short"), false;
        out.extended = true;
        // The mark just read takes the place of the first four header bytes, so the copy starts at
        // offset 4. The rest of the extended header is skipped and not kept; WriteBon puts zeros
        // in its place.
        ReadRaw(r, out.header.data() + 4, kBonHeaderBytes - 4);
        r.Skip(kBonExtendedHeaderBytes - (kBonHeaderBytes - 4));
        count = r.S32();
    }
    // Tested before the resize, so a damaged count cannot ask for a huge allocation. Zero passes
    // and gives a skeleton without bones.
    if (count < 0 || count > kMaxSkeletonBones)
        return Fail(error, "bone count %lld outside 0..%lld", count, kMaxSkeletonBones), false;
    if (!Fits(r, count, kBonBoneBytes))
        return Fail(error, "%lld bones past the end of the file", count), false;
    out.bones.resize(static_cast<size_t>(count));
    for (BonBone& b : out.bones) {
        b.name = ReadFixedName(r, kNameBytes);
        b.parent = ReadFixedName(r, kNameBytes);
        b.bind = ReadMatrix(r);
    }
    return true;
}

Bytes WriteBon(const BonFile& bon) {
    Bytes out;
    if (bon.extended) {
        PutI32(out, kBonExtendedMark);
        out.insert(out.end(), bon.header.begin() + 4, bon.header.end());
        out.resize(out.size() +
                   static_cast<size_t>(kBonExtendedHeaderBytes - (kBonHeaderBytes - 4)));
    }
    PutI32(out, static_cast<int32_t>(bon.bones.size()));
    for (const BonBone& b : bon.bones) {
        PutFixedName(out, b.name, kNameBytes);
        PutFixedName(out, b.parent, kNameBytes);
        PutMatrix(out, b.bind);
    }
    return out;
}

// ---- .skin ----

uint32_t SkinVertexFvf(int k) {
    // Direct3D vertex format codes for a position, k blend values, a normal and one texture
    // coordinate pair. The last blend value holds the four bone index bytes, so only k - 1 are
    // real weights. Any other k gives 0.
    static constexpr uint32_t kFvf[] = {0x1116, 0x1118, 0x111A, 0x111C};
    return k >= 1 && k <= 4 ? kFvf[k - 1] : 0;
}

int SkinVertexStride(int k) {
    // Position 12, k - 1 weights and the index bytes 4 * k, normal 12, uv 8: k = 3 gives 44 bytes.
    // It must agree with what PutSkinVertex appends.
    return k >= 1 && k <= 4 ? 32 + 4 * k : 0;
}

bool ReadSkin(NetReader& r, SkinFile& out, std::string* error) {
    out = SkinFile{};
    if (r.Remaining() < 1)
        return Fail(error, "version byte missing"), false;
    out.version = r.U8();
    if (out.version >= kSkinExtendedVersion) {
        if (r.Remaining() < kSkinDataOffsetExtended - 1)
            return Fail(error, "header cut short"), false;
        // One less than the offset, because the version byte has already been read.
        r.Skip(kSkinDataOffsetExtended - 1);
    }
    // Four counts, six bounds floats and two matrices: one test covers every read up to the
    // vertices.
    constexpr int kFixed = 4 * 4 + 24 + 2 * kMatrixBytes;
    if (r.Remaining() < kFixed)
        return Fail(error, "counts cut short"), false;
    // Initialisers in one declaration run from left to right, so this is the stored order:
    // vertices, faces, format, combinations.
    int32_t nv = r.S32(), nf = r.S32(), k = r.S32(), nc = r.S32();
    if (k < 1 || k > 4)
        return Fail(error, "vertex format %lld outside 1..4", k), false;
    if (nv < 0 || nf < 0 || nc < 0)
        return Fail(error, "negative count"), false;
    out.format = k;
    out.vertexCount = nv;
    for (float& f : out.boundsMin)
        f = r.F32();
    for (float& f : out.boundsMax)
        f = r.F32();
    out.attach[0] = ReadMatrix(r);
    out.attach[1] = ReadMatrix(r);
    const int stride = SkinVertexStride(k);
    if (!Fits(r, nv, stride))
        return Fail(error, "%lld vertices past the end of the file", nv), false;
    out.vertices.resize(static_cast<size_t>(nv) * static_cast<size_t>(stride));
    ReadRaw(r, out.vertices.data(), static_cast<int>(out.vertices.size()));
    if (!Fits(r, nf, kSkinFaceBytes))
        return Fail(error, "%lld faces past the end of the file", nf), false;
    out.indices.resize(static_cast<size_t>(nf) * 3);
    for (uint16_t& i : out.indices) {
        i = r.U16();
        // Keeps every index inside the vertex array, so users of the indices need not test them
        // again. With no vertices, any face at all makes the read fail.
        if (i >= nv)
            return Fail(error, "face index %lld names no vertex (%lld)", i, nv), false;
    }
    if (!Fits(r, nc, kSkinCombinationBytes))
        return Fail(error, "%lld bone combinations past the end of the file", nc), false;
    out.combinations.resize(static_cast<size_t>(nc));
    for (SkinCombination& c : out.combinations) {
        c.attribId = r.U32();
        c.faceStart = r.U32();
        c.faceCount = r.U32();
        c.vertexStart = r.U32();
        c.vertexCount = r.U32();
        for (uint32_t& b : c.bones)
            b = r.U32();
    }
    return true;
}

Bytes WriteSkin(const SkinFile& s) {
    Bytes out;
    out.push_back(s.version);
    // The size includes the version byte already pushed, so the data begins at the offset ReadSkin
    // skips to. Header bytes the reader skipped come out as zeros.
    if (s.version >= kSkinExtendedVersion)
        out.resize(kSkinDataOffsetExtended);
    PutI32(out, s.vertexCount);
    PutI32(out, s.FaceCount());
    PutI32(out, s.format);
    PutI32(out, static_cast<int32_t>(s.combinations.size()));
    for (float f : s.boundsMin)
        PutF32(out, f);
    for (float f : s.boundsMax)
        PutF32(out, f);
    PutMatrix(out, s.attach[0]);
    PutMatrix(out, s.attach[1]);
    out.insert(out.end(), s.vertices.begin(), s.vertices.end());
    for (uint16_t i : s.indices)
        PutU16(out, i);
    for (const SkinCombination& c : s.combinations) {
        PutU32(out, c.attribId);
        PutU32(out, c.faceStart);
        PutU32(out, c.faceCount);
        PutU32(out, c.vertexStart);
        PutU32(out, c.vertexCount);
        for (uint32_t b : c.bones)
            PutU32(out, b);
    }
    return out;
}

// Appends one vertex of SkinVertexStride(k) bytes. weights needs k - 1 entries, since the last
// weight is implied as 1 minus the others; null writes zeros, which leaves the full weight to the
// last bone. For k = 1 no weight is written.
void PutSkinVertex(Bytes& out, int k, const float pos[3], const float* weights,
                   const uint8_t boneIndices[4], const float normal[3], float u, float v) {
    for (int i = 0; i < 3; ++i)
        PutF32(out, pos[i]);
    for (int i = 0; i < k - 1; ++i)
        PutF32(out, weights ? weights[i] : 0.0f);
    out.insert(out.end(), boneIndices, boneIndices + 4);
    for (int i = 0; i < 3; ++i)
        PutF32(out, normal[i]);
    PutF32(out, u);
    PutF32(out, v);
}

// ---- .ani ----

namespace {

// {old offset, new offset, width} of the older header layout.
struct HeaderMove {
    int from, to, width;
};
// One table serves both directions. The old offsets run from 0 to 100 in steps of 4; the new ones
// start at 4, behind the layout mark, and leave gaps, such as 28 and 32, for fields the old layout
// lacks. Entries of width 1 move a single byte and not the three after it.
constexpr HeaderMove kOldHeaderMoves[] = {
    {0, 4, 4},    {4, 8, 4},     {8, 12, 1},   {12, 16, 4},  {16, 20, 4},  {20, 24, 4},
    {24, 36, 4},  {28, 40, 4},   {32, 44, 4},  {36, 56, 4},  {40, 60, 4},  {44, 64, 4},
    {48, 68, 4},  {52, 72, 4},   {56, 84, 1},  {60, 88, 4},  {64, 92, 4},  {68, 96, 4},
    {72, 100, 4}, {76, 104, 4},  {80, 116, 4}, {84, 120, 4}, {88, 124, 4}, {92, 128, 4},
    {96, 132, 4}, {100, 136, 4},
};

}  // namespace

int32_t HeaderI32(const uint8_t* h, int offset) {
    return static_cast<int32_t>(GetU32(h + offset));
}

void SetHeaderI32(uint8_t* h, int offset, int32_t v) {
    ::PutU32(h + offset, static_cast<uint32_t>(v));
}

AniHeaderBytes ConvertAniHeader(const uint8_t block[kAniHeaderBytes]) {
    AniHeaderBytes out{};
    // Only the current layout starts with this mark; in the older one the first word is already
    // data. As the converted header gets the mark too, converting it again just copies it.
    if (GetU32(block) == kAniCurrentLayout) {
        std::memcpy(out.data(), block, kAniHeaderBytes);
        return out;
    }
    // The output starts zeroed, so fields with no old counterpart read as 0.
    for (const HeaderMove& m : kOldHeaderMoves)
        std::memcpy(out.data() + m.to, block + m.from, static_cast<size_t>(m.width));
    ::PutU32(out.data(), kAniCurrentLayout);
    return out;
}

// The reverse move: the mark and the fields only the current layout has are lost. Old bytes 9 to
// 11 and 57 to 59 are in no entry and come out as 0.
std::array<uint8_t, kAniOldHeaderBytes> MakeOldAniHeader(const AniHeaderBytes& h) {
    std::array<uint8_t, kAniOldHeaderBytes> out{};
    for (const HeaderMove& m : kOldHeaderMoves)
        std::memcpy(out.data() + m.from, h.data() + m.to, static_cast<size_t>(m.width));
    return out;
}

AniFile AniFile::WithHeader(int32_t startTime, uint8_t fps) {
    AniFile a;
    ::PutU32(a.headerBlock.data(), kAniCurrentLayout);
    a.headerBlock[kAniFpsOffset] = fps;
    SetHeaderI32(a.headerBlock.data(), kAniStartTimeOffset, startTime);
    return a;
}

bool ReadAni(NetReader& r, AniFile& out, std::string* error) {
    out = AniFile{};
    if (r.Remaining() < kAniHeaderBlockBytes + 1)
        return Fail(error, "header cut short"), false;
    ReadRaw(r, out.headerBlock.data(), kAniHeaderBlockBytes);
    // The track count is a single byte, which limits a file to 255 tracks.
    int count = r.U8();
    out.tracks.resize(static_cast<size_t>(count));
    for (int t = 0; t < count; ++t) {
        AniFileTrack& tr = out.tracks[static_cast<size_t>(t)];
        // Covers the name, the matrix and the position count. The rotation count needs its own
        // test below, because its place depends on how many position keys come first.
        if (r.Remaining() < kNameBytes + kMatrixBytes + 4)
            return Fail(error, "track %lld of %lld cut short", t, count), false;
        tr.bone = ReadFixedName(r, kNameBytes);
        tr.matrix = ReadMatrix(r);
        int32_t p = r.S32();
        if (!Fits(r, p, kAniPositionKeyBytes))
            return Fail(error, "track %lld: %lld position keys past the end", t, p), false;
        tr.positions.resize(static_cast<size_t>(p));
        for (AniFilePositionKey& k : tr.positions) {
            k.time = r.S32();
            k.x = r.F32();
            k.y = r.F32();
            k.z = r.F32();
        }
        if (r.Remaining() < 4)
            return Fail(error, "track %lld: rotation count missing", t), false;
        int32_t n = r.S32();
        if (!Fits(r, n, kAniRotationKeyBytes))
            return Fail(error, "track %lld: %lld rotation keys past the end", t, n), false;
        tr.rotations.resize(static_cast<size_t>(n));
        for (AniFileRotationKey& k : tr.rotations) {
            k.time = r.S32();
            k.x = r.F32();
            k.y = r.F32();
            k.z = r.F32();
            k.angle = r.F32();
        }
    }
    return true;
}

Bytes WriteAni(const AniFile& a) {
    Bytes out(a.headerBlock.begin(), a.headerBlock.end());
    // The count must fit its byte, so tracks past the 255th are not written. Cast directly, 300
    // would be stored as 44.
    size_t count = a.tracks.size() > 255 ? 255 : a.tracks.size();
    out.push_back(static_cast<uint8_t>(count));
    for (size_t t = 0; t < count; ++t) {
        const AniFileTrack& tr = a.tracks[t];
        PutFixedName(out, tr.bone, kNameBytes);
        PutMatrix(out, tr.matrix);
        PutI32(out, static_cast<int32_t>(tr.positions.size()));
        for (const AniFilePositionKey& k : tr.positions) {
            PutI32(out, k.time);
            PutF32(out, k.x);
            PutF32(out, k.y);
            PutF32(out, k.z);
        }
        PutI32(out, static_cast<int32_t>(tr.rotations.size()));
        for (const AniFileRotationKey& k : tr.rotations) {
            PutI32(out, k.time);
            PutF32(out, k.x);
            PutF32(out, k.y);
            PutF32(out, k.z);
            PutF32(out, k.angle);
        }
    }
    return out;
}

// ---- part tables ----

int64_t PartRecordId(const PartRecord& rec) {
    // Both halves are widened to 64 bits before the shift, as shifting a 32-bit value by 32 is
    // undefined. Low word 1 and high word 2 give 8589934593.
    uint64_t lo = GetU32(rec.data()), hi = GetU32(rec.data() + 4);
    return static_cast<int64_t>(lo | (hi << 32));
}

void SetPartRecordId(PartRecord& rec, int64_t id) {
    uint64_t u = static_cast<uint64_t>(id);
    ::PutU32(rec.data(), static_cast<uint32_t>(u));
    ::PutU32(rec.data() + 4, static_cast<uint32_t>(u >> 32));
}

bool ReadPartTable(NetReader& r, std::vector<PartRecord>& out, std::string* error) {
    out.clear();
    if (r.Remaining() < 4)
        return Fail(error, "record count missing"), false;
    uint32_t first = r.U32();
    // A new-form table starts with a mark and then the count; an older one starts with the count
    // and has shorter records.
    bool wide = first == kPartTableNewForm;
    uint32_t count = first;
    if (wide) {
        if (r.Remaining() < 4)
            return Fail(error, "record count missing"), false;
        count = r.U32();
    }
    const int size = wide ? kPartRecordBytes : kPartRecordOldBytes;
    // Every failing return comes before the resize, so a failed read leaves the list empty.
    if (!Fits(r, count, size))
        return Fail(error, "%lld records past the end of the file", count), false;
    out.resize(count);
    uint8_t raw[kPartRecordBytes];
    for (PartRecord& rec : out) {
        ReadRaw(r, raw, size);
        // Works on the record as stored, at its stored size, so it has to run before the older
        // layout is spread out.
        ScrambleConfigData(raw, size);
        // In an older record the space between the end of the second text and the new place of the
        // third stays zero.
        rec.fill(0);
        if (wide) {
            std::memcpy(rec.data(), raw, kPartRecordBytes);
        } else {
            // The older record: id and numbers, then three 64-byte texts at 32, 96 and 160.
            std::memcpy(rec.data(), raw, kPartOldThirdText);
            std::memcpy(rec.data() + kPartThirdText, raw + kPartOldThirdText,
                        kPartRecordOldBytes - kPartOldThirdText);
        }
    }
    return true;
}

Bytes WritePartTable(const std::vector<PartRecord>& records, bool newForm) {
    Bytes out;
    if (newForm)
        PutU32(out, kPartTableNewForm);
    PutU32(out, static_cast<uint32_t>(records.size()));
    for (const PartRecord& rec : records) {
        uint8_t raw[kPartRecordBytes] = {};
        int size = newForm ? kPartRecordBytes : kPartRecordOldBytes;
        if (newForm) {
            std::memcpy(raw, rec.data(), kPartRecordBytes);
        } else {
            // Closes the gap again: bytes between the old and new places of the third text are not
            // written in the older form.
            std::memcpy(raw, rec.data(), kPartOldThirdText);
            std::memcpy(raw + kPartOldThirdText, rec.data() + kPartThirdText,
                        kPartRecordOldBytes - kPartOldThirdText);
        }
        // The last step before output, over the same size the reader uses. The round trip depends
        // on this same call undoing itself.
        ScrambleConfigData(raw, size);
        out.insert(out.end(), raw, raw + size);
    }
    return out;
}

}  // namespace modelfiles
