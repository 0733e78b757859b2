#pragma once
// The byte layouts of the model files: skeletons (.bon), body-part meshes (.skin), animations
// (.ani) and the two part tables (wonjak.cfg, NewArmor.cfg). Each reader takes the file's bytes
// through a bounded reader and either fills the whole form or fails with one reason, never
// reading outside the bytes; each writer makes the bytes from the same form, for the data tool
// and the tests. The loaders (BinContainer, AniContainer, D3DModel) build on these forms.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/d3dx/D3DXMath.h"

class NetReader;

namespace modelfiles {

using Bytes = std::vector<uint8_t>;
using Matrix = platform::gfx::D3DXMATRIX;

constexpr int kNameBytes = 50;  // bone and track names, zero-terminated within
constexpr int kMatrixBytes = 64;

// Takes a fixed-width name: the bytes up to the first zero, at most width - 1 of them.
std::string ReadFixedName(NetReader& r, int width);
void PutFixedName(Bytes& out, const std::string& name, int width);
Matrix ReadMatrix(NetReader& r);
void PutMatrix(Bytes& out, const Matrix& m);
Matrix IdentityMatrix();

// ---- .bon ----
constexpr int32_t kBonExtendedMark = -1;
constexpr int kBonExtendedHeaderBytes = 252;  // file bytes 4..255
constexpr int kBonBoneBytes = 2 * kNameBytes + kMatrixBytes;
constexpr int kBonHeaderBytes = 64;        // what a skeleton keeps of the extended header
constexpr int kBonHeaderFloatOffset = 56;  // 3.0 without an extended header
constexpr int kBonScaleOffset = 60;
// The bone index is a byte and 255 names the tree's root node, so a skeleton holds at most 255
// bones (indices 0 to 254).
constexpr int kMaxSkeletonBones = 255;

struct BonBone {
    std::string name;
    std::string parent;
    Matrix bind = IdentityMatrix();
};

struct BonFile {
    bool extended = false;
    // File bytes 0..63 of the extended header (0..3 carry nothing); only with extended.
    std::array<uint8_t, kBonHeaderBytes> header{};
    std::vector<BonBone> bones;

    float HeaderFloat() const;  // at 56; 3.0 without the extended header
    float StoredScale() const;  // at 60 as stored; 1.0 without the extended header
    void SetHeaderFloat(float v);
    void SetStoredScale(float v);
};

bool ReadBon(NetReader& r, BonFile& out, std::string* error);
Bytes WriteBon(const BonFile& bon);

// ---- .skin ----
constexpr int kSkinExtendedVersion = 5;  // from this version on the data starts at 512
constexpr int kSkinDataOffsetExtended = 512;
constexpr int kSkinPaletteSize = 28;
constexpr int kSkinCombinationBytes = 5 * 4 + kSkinPaletteSize * 4;
constexpr int kSkinFaceBytes = 6;

// Vertex format K (1..4): the FVF and the vertex size; 0 outside 1..4.
uint32_t SkinVertexFvf(int k);
int SkinVertexStride(int k);

struct SkinCombination {
    uint32_t attribId = 0, faceStart = 0, faceCount = 0, vertexStart = 0, vertexCount = 0;
    std::array<uint32_t, kSkinPaletteSize> bones{};
};

struct SkinFile {
    uint8_t version = 4;
    int32_t format = 2;  // K
    float boundsMin[3] = {0, 0, 0};
    float boundsMax[3] = {0, 0, 0};
    Matrix attach[2] = {IdentityMatrix(), IdentityMatrix()};
    int32_t vertexCount = 0;
    Bytes vertices;                 // vertexCount * stride
    std::vector<uint16_t> indices;  // three per face
    std::vector<SkinCombination> combinations;

    int FaceCount() const { return static_cast<int>(indices.size() / 3); }
};

// Fails on K outside 1..4, negative counts, counts the file cannot hold, and face indices that
// name no vertex (the skinning paths index vertices by them).
bool ReadSkin(NetReader& r, SkinFile& out, std::string* error);
Bytes WriteSkin(const SkinFile& skin);

// One vertex of K influences: position, K - 1 weights, the four bone-index bytes, normal, uv.
void PutSkinVertex(Bytes& out, int k, const float pos[3], const float* weights,
                   const uint8_t boneIndices[4], const float normal[3], float u, float v);

// ---- .ani ----
constexpr int kAniHeaderBlockBytes = 512;
constexpr int kAniHeaderBytes = 148;
constexpr int kAniOldHeaderBytes = 104;
constexpr uint32_t kAniCurrentLayout = 100000;
constexpr int kAniPositionKeyBytes = 16;
constexpr int kAniRotationKeyBytes = 20;
// Header offsets used by the readers.
constexpr int kAniMarkCountOffset = 12;
constexpr int kAniHitTimesOffset = 16;
constexpr int kAniMarkTimesOffset = 36;
constexpr int kAniClearedOffset = 60;
constexpr int kAniFpsOffset = 84;
constexpr int kAniStartTimeOffset = 88;
constexpr int kAniSoundOffset = 92;
constexpr int kAniHideStartOffset = 116;
constexpr int kAniHideEndOffset = 120;
constexpr int kAniAltHitTimesOffset = 128;

using AniHeaderBytes = std::array<uint8_t, kAniHeaderBytes>;

// The older 104-byte layout widened into the current one (offset 0 becomes 100000); a header
// already in the current layout comes back unchanged.
AniHeaderBytes ConvertAniHeader(const uint8_t block[kAniHeaderBytes]);
// The inverse, for the writers: the older layout of a current header (fields the older layout
// lacks are dropped).
std::array<uint8_t, kAniOldHeaderBytes> MakeOldAniHeader(const AniHeaderBytes& header);

int32_t HeaderI32(const uint8_t* header, int offset);
void SetHeaderI32(uint8_t* header, int offset, int32_t v);

struct AniFilePositionKey {
    int32_t time = 0;
    float x = 0, y = 0, z = 0;
};
struct AniFileRotationKey {
    int32_t time = 0;
    float x = 0, y = 0, z = 1, angle = 0;  // axis and angle in radians
};
struct AniFileTrack {
    std::string bone;
    Matrix matrix = IdentityMatrix();
    std::vector<AniFilePositionKey> positions;
    std::vector<AniFileRotationKey> rotations;
};
struct AniFile {
    std::array<uint8_t, kAniHeaderBlockBytes> headerBlock{};  // as stored
    std::vector<AniFileTrack> tracks;                         // at most 255

    // A current-layout header block with the given start time and frame rate.
    static AniFile WithHeader(int32_t startTime, uint8_t fps);
};

bool ReadAni(NetReader& r, AniFile& out, std::string* error);
Bytes WriteAni(const AniFile& ani);

// ---- part tables ----
constexpr uint32_t kPartTableNewForm = 20100328;
constexpr int kPartRecordBytes = 280;
constexpr int kPartRecordOldBytes = 212;
constexpr int kPartEntryBytes = 228;  // what a table entry used to keep
constexpr int kPartOldThirdText = 160;
constexpr int kPartThirdText = 228;
using PartRecord = std::array<uint8_t, kPartRecordBytes>;

int64_t PartRecordId(const PartRecord& rec);
void SetPartRecordId(PartRecord& rec, int64_t id);

// Records come back descrambled and in the 280-byte form (older records widened).
bool ReadPartTable(NetReader& r, std::vector<PartRecord>& out, std::string* error);
// newForm: the 20100328 word and 280-byte records; else the count and 212-byte records (the
// texts at 32, 96 and 228 of the wide form go to 32, 96 and 160).
Bytes WritePartTable(const std::vector<PartRecord>& records, bool newForm);

}  // namespace modelfiles
