#pragma once
// Effect models stored as ASCII scene exports (".amd"): the reader that turns the exporter's
// text into node meshes with their key tracks and materials, and the playback and drawing that
// samples the tracks, stamps each node's visibility into its vertex colour and sends the
// triangles through a small shared dynamic vertex buffer in batches.
//
// The file is Z-up; everything stored here is Y-up: a file point (x, y, z) is kept as (x, z, y).
// The reader never trusts the file: indices are checked against their arrays, counts against
// what the rest of the file can hold, words against their buffers.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/EngineForward.h"
#include "core/ResourcePool.h"
#include "platform/gfx/Types.h"
#include "platform/gfx/d3dx/D3DXMath.h"

constexpr int kAseBatchVertices = 30;         // draw vertices per draw call
constexpr int kAseSharedBufferVertices = 60;  // what the shared buffer's owner makes
constexpr uint32_t kAseDrawFvf = 0x142;       // position, diffuse colour, one uv
constexpr int kAseLineChars = 256;
constexpr int kAseWordChars = 80;
constexpr int kAseSmoothingWordChars = 20;
constexpr const char* kAseExportKeyword = "*3DSMAX_ASCIIEXPORT";

struct AseKey3 {
    int32_t time = 0;
    float x = 0, y = 0, z = 0;
};
struct AseKey4 {
    int32_t time = 0;
    float x = 0, y = 0, z = 0, w = 0;
};

struct AseTrackSet {
    std::string nodeName;
    std::vector<AseKey3> positions;
    std::vector<AseKey3> scales;
    std::vector<AseKey4> rotations;
    std::vector<AseKey4> visibility;
    // The values of a track without keys; a node without a transform block keeps these.
    platform::gfx::D3DXQUATERNION restRotation{0, 0, 0, 1};
    platform::gfx::D3DXVECTOR3 restPosition{0, 0, 0};
    platform::gfx::D3DXVECTOR3 restScale{1, 1, 1};

    platform::gfx::D3DXVECTOR3 SamplePosition(int32_t t) const;
    platform::gfx::D3DXQUATERNION SampleRotation(int32_t t) const;
    platform::gfx::D3DXVECTOR3 SampleScale(int32_t t) const;
    AseKey4 SampleVisibility(int32_t t) const;  // time unused; x, y, z, w = red, green, blue, alpha
};

struct AseFace {
    int32_t corner[3] = {0, 0, 0};  // the file's A, C, B
    float uv[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    int32_t materialId = 0;
    int32_t visible = 1;
};

struct AseDrawVertex {
    float x, y, z;
    uint32_t colour;  // alpha, red, green, blue from the top byte down
    float u, v;
};
static_assert(sizeof(AseDrawVertex) == 24);

struct AseFaceGroup {
    int32_t written = 0;                  // faces whose draw vertices are filled
    std::vector<AseDrawVertex> vertices;  // 3 per face
    AseFaceGroup* next = nullptr;         // always null
    int32_t faceCount = 0;
    std::vector<int32_t> order;
};

// Material id -> texture path (lower case); an id already present keeps its first path.
class AseMaterialTable {
public:
    bool Insert(int32_t id, const std::string& path) { return paths_.emplace(id, path).second; }
    const std::string* Find(int32_t id) const {
        auto it = paths_.find(id);
        return it == paths_.end() ? nullptr : &it->second;
    }
    size_t Size() const { return paths_.size(); }
    void Clear() { paths_.clear(); }

private:
    std::map<int32_t, std::string> paths_;
};

struct AseVertex {
    float x = 0, y = 0, z = 0;
};
struct AseTexVertex {
    float u = 0, v = 0;
};

class CASEMesh {
public:
    CASEMesh();
    virtual ~CASEMesh();  // also destroys every mesh after this one
    CASEMesh(const CASEMesh&) = delete;
    CASEMesh& operator=(const CASEMesh&) = delete;

    virtual void Notify(int) {}

    void BuildFaceGroup();
    void FillVertices();
    // Colour factors, scale and world matrix at time t (before the draw call's world matrix).
    void Sample(int32_t t);

    float scale[3] = {1, 1, 1};
    float colour[4] = {1, 1, 1, 1};
    platform::gfx::D3DXMATRIX matrixC, matrixA, spare, matrixB;
    char nodeName[kAseLineChars] = {};
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    AseTrackSet tracks;
    std::vector<AseVertex> vertices;
    std::vector<AseFace> faces;
    platform::gfx::D3DXMATRIX nodeTransform;
    platform::gfx::D3DXQUATERNION scaleAxisRotation{0, 0, 0, 1};
    std::vector<AseTexVertex> texVertices;
    CASEMesh* next = nullptr;
    AseFaceGroup* faceGroup = nullptr;
    platform::gfx::D3DXMATRIX world;
    rozu::cTexture* texture = nullptr;  // a reference taken from the texture pool
};

class CASEModel {
public:
    CASEModel();
    ~CASEModel();
    CASEModel(const CASEModel&) = delete;
    CASEModel& operator=(const CASEModel&) = delete;

    int SetDevice(platform::gfx::IDirect3DDevice9* device, rozu::cVertexBuffer* sharedBuffer);
    // Where material textures are looked up by their lower-case path (registered ones only).
    void SetTexturePool(rozu::cResourcePool<rozu::cTexture>* pool) { texturePool_ = pool; }
    // 1 when the file was opened (even if it held no model), 0 when it could not be.
    int Load(const char* path);
    // The same over text already read (text-mode conversion done): always 1.
    int LoadText(std::string_view text);
    void Destroy();

    void AdvanceTime(float& elapsed, float& time, bool& playing, bool& loop, float& restart,
                     float& unused) const;
    void SetTime(float& source, float& time, bool& playing, bool& loop) const;
    int Render(float& time, platform::gfx::D3DXMATRIX& world, platform::gfx::D3DXMATRIX& a,
               platform::gfx::D3DXMATRIX& b, platform::gfx::D3DXMATRIX& c, bool& visible);
    int RenderBlended(float& time, platform::gfx::D3DXMATRIX& world, platform::gfx::D3DXMATRIX& a,
                      platform::gfx::D3DXMATRIX& b, platform::gfx::D3DXMATRIX& c, bool& visible,
                      uint32_t srcBlend, uint32_t destBlend, uint32_t zWrite);
    int RenderBlendedZ(float& time, platform::gfx::D3DXMATRIX& world, platform::gfx::D3DXMATRIX& a,
                       platform::gfx::D3DXMATRIX& b, platform::gfx::D3DXMATRIX& c, bool& visible,
                       uint32_t srcBlend, uint32_t destBlend, uint32_t zEnable, uint32_t zWrite);
    platform::gfx::HRESULT DrawMesh(CASEMesh* mesh, const platform::gfx::D3DXMATRIX& world);

    void ToLocalSpace();

    CASEMesh* Meshes() const { return meshes_; }
    int MeshCount() const;
    const AseMaterialTable& Materials() const { return materials_; }
    float FirstFrame() const { return firstFrame_; }
    float LastFrame() const { return lastFrame_; }
    float TicksPerFrame() const { return ticksPerFrame_; }
    float FrameSpeed() const { return frameSpeed_; }
    const float* BoundsMin() const { return boundsMin_; }
    const float* BoundsMax() const { return boundsMax_; }
    int LinesRead() const { return lineCounter_; }

    int32_t batchSize = kAseBatchVertices;

    // The fixed states of one render operation (sampler filters, depth, blend factors).
    struct States {
        uint32_t filter, zEnable, zWrite, srcBlend, destBlend;
    };

private:
    class Reader;
    int ParseFile(Reader& r);
    void AddMesh(CASEMesh* mesh);
    int RenderWith(float time, const platform::gfx::D3DXMATRIX& world,
                   const platform::gfx::D3DXMATRIX& a, const platform::gfx::D3DXMATRIX& b,
                   const platform::gfx::D3DXMATRIX& c, bool visible, const States& states);
    rozu::cTexture* FindTexture(const std::string& path) const;

    rozu::cVertexBuffer* sharedBuffer_ = nullptr;
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    rozu::cResourcePool<rozu::cTexture>* texturePool_ = nullptr;
    int lineCounter_ = 0;
    CASEMesh* meshes_ = nullptr;
    float firstFrame_ = 0, lastFrame_ = 0, ticksPerFrame_ = 0, frameSpeed_ = 0;
    float boundsMin_[3] = {100000.0f, 100000.0f, 100000.0f};
    float boundsMax_[3] = {-100000.0f, -100000.0f, -100000.0f};
    AseMaterialTable materials_;
};

// The colour byte of a factor: 255 at or above 1, 0 at or below 0, else f x 255 + 0.5 truncated.
uint8_t AseColourByte(float factor);
// The texture path of a bitmap name: only its file part survives (no drive, root or ".."), put
// under the install root's effect model folder with its last three characters made "dxt", in
// lower case. Empty when the name has no file part.
std::string AseTexturePath(const std::string& installRoot, const std::string& bitmap);
