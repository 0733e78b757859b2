#pragma once
// Add-on meshes: weapons, shields, bows and ornaments carried at a character's bone, and items
// lying in the world. D3DAddOn is the one manager: it reads each file once and shares it by
// name with a use count, owns the add-on shader or the CPU vertex buffer, and draws the
// frame's add-on list. A bow is the skinned form: six bones whose limbs bend while the owner
// draws the string.
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/Texture.h"
#include "model/ModelFiles.h"
#include "model/SkinMesh.h"
#include "model/Tassel.h"

class NetReader;
struct ModelInstance;
struct BoneNode;
struct AddOnDrawEntry;

constexpr int kAddOnMaxTassels = 4;
constexpr int kBowBones = 6;
constexpr int kBowPaletteFile = 28;
constexpr int kBowPaletteKept = 8;
constexpr int kAddOnCpuVertices = 2000;
constexpr int kAddOnCpuStride = 28;
constexpr uint32_t kAddOnCpuFvf = 0x1C2;
constexpr uint32_t kAddOnPlainFvf = 0x112;
constexpr int kAddOnPlainStride = 32;
constexpr int kAddOnSkinnedKind = 2;
constexpr int32_t kAddOnDefaultValue = -4608;

struct AddOnHeader {
    int32_t kind = 1;
    float boundsMin[3] = {0, 0, 0};
    float boundsMax[3] = {0, 0, 0};
    int32_t value = kAddOnDefaultValue;
};

struct AddOnBone {
    std::string name, parent;
    modelfiles::Matrix bind = modelfiles::IdentityMatrix();
};

// One add-on file as read or to be written.
struct AddOnFile {
    bool extended = false;
    AddOnHeader header;
    float material[17] = {};  // diffuse, ambient, specular, emissive (rgba each), power
    std::string texture;
    // Plain: 32-byte vertices (position, normal, uv); bow: K's skin vertices.
    modelfiles::Bytes vertices;
    int32_t vertexCount = 0;
    std::vector<uint16_t> indices;
    std::vector<TasselRecord> tassels;  // plain only
    // Bow only.
    std::vector<AddOnBone> bones;
    int32_t format = 2;
    int32_t unread = 0;
    std::array<int32_t, kBowPaletteFile> palette{};

    bool Skinned() const { return extended && header.kind == kAddOnSkinnedKind; }
};

bool ReadAddOnFile(NetReader& r, AddOnFile& out, std::string* error);
modelfiles::Bytes WriteAddOnFile(const AddOnFile& file);
void PutAddOnPlainVertex(modelfiles::Bytes& out, const float pos[3], const float normal[3], float u,
                         float v);

struct AddOnMesh {
    int32_t skinned = 0;
    AddOnHeader header;
    std::unique_ptr<SkinMesh> mesh;
    float material[17] = {};
    rozu::cTexture* texture = nullptr;
    std::unique_ptr<Tassel> tassels[kAddOnMaxTassels];
    uint8_t tasselCount = 0;
    int32_t useCount = 0;
    std::string name;
    bool oversizeLogged = false;  // the CPU path said once that the mesh does not fit
    // Bow only.
    modelfiles::Matrix limbs[kBowBones], offsets[kBowBones], posed[kBowBones];
    float centre[3] = {0, 0, 0};
    float length = 0;
    int32_t format = 0;
    std::vector<int32_t> palette;  // up to 8, a -1 ending it sooner is kept
    std::string attachBoneName;
    // The attach bone per owner skeleton: skeletons do not share bone trees.
    std::vector<std::pair<const BoneNode*, BoneNode*>> attachBones;

    BoneNode* AttachBone(ModelInstance& owner);
    void Release();
};

// What the bow asks of the characters: the local player's current skill against its job's own
// skills 201..203 (0: none of them, which lets the bow bend).  owner: characters
using OwnJobSkillQuery = int (*)();
void SetOwnJobSkillQuery(OwnJobSkillQuery query);  // null: no local player, the bow stays straight
// Appearance class index of a player owner (4 carries the bow).  owner: characters
using AppearanceClassQuery = int (*)(void* owner);
void SetAppearanceClassQuery(AppearanceClassQuery query);

// The bow's bend at an animation time: 0 unless a window of the header holds the time.
float BowBendAngle(const uint8_t* header, float time, float handDistance, float bowLength);

class D3DAddOn {
public:
    // shaderFolder: where binmesh.vso is read from (empty: the working directory).
    D3DAddOn(platform::gfx::IDirect3DDevice9* device, int32_t renderMode, bool vertexShaders,
             const std::string& shaderFolder = {});
    virtual ~D3DAddOn();
    D3DAddOn(const D3DAddOn&) = delete;
    D3DAddOn& operator=(const D3DAddOn&) = delete;

    void LoadVertexShader();
    AddOnMesh* Load(const std::string& fileName);
    void Release(AddOnMesh* mesh);
    // The instance's weapon becomes the file's mesh and the old weapon's reference is given
    // back; false, the old weapon kept, when the file does not load. The new one is loaded
    // first, so the same file again keeps its mesh.
    bool SwapWeapon(ModelInstance& inst, const std::string& fileName);
    void LoadTexture(const std::string& path, AddOnMesh& mesh);
    // A mesh without owner (items lying in the world, flying arrows), drawn at the matrix as it
    // is now: the list is drawn in the next frame's character pass, after the caller may be gone.
    void QueueDraw(AddOnMesh* mesh, const modelfiles::Matrix* matrix);
    void DrawList();
    void Render(AddOnMesh* mesh, const modelfiles::Matrix& matrix);
    void DrawSilhouette(AddOnMesh* mesh, const modelfiles::Matrix& matrix);
    void DrawBowSilhouette(ModelInstance* inst);

    void SetTexturePool(rozu::cResourcePool<rozu::cTexture>* pool) { texturePool_ = pool; }
    bool HasShader() const { return shader_ != nullptr; }
    size_t CacheSize() const { return cache_.size(); }
    int32_t renderMode;
    uint32_t zEnable = 1;

private:
    bool DrawEntry(const AddOnDrawEntry& e, const AddOnMesh*& previous, bool direct);
    bool PoseBow(AddOnMesh& mesh, ModelInstance& inst, modelfiles::Matrix& M,
                 modelfiles::Matrix* palette, int* paletteCount, float string[3][3],
                 int* stringMode, bool firstWindowOnly);
    // False when nothing could be written (the mesh does not fit, a lock failed).
    bool DrawCpu(AddOnMesh& mesh, const modelfiles::Matrix& M, const modelfiles::Matrix* palette,
                 int paletteCount, const ModelInstance* inst, bool direct);
    void DrawString(const float string[3][3], int mode, const modelfiles::Matrix& M);

    platform::gfx::IDirect3DDevice9* device_;
    platform::gfx::IDirect3DVertexShader9* shader_ = nullptr;
    std::list<std::unique_ptr<AddOnMesh>> cache_;
    modelfiles::Matrix identity_ = modelfiles::IdentityMatrix();
    platform::gfx::IDirect3DVertexBuffer9* cpuBuffer_ = nullptr;
    rozu::cResourcePool<rozu::cTexture>* texturePool_ = nullptr;
    std::string shaderFolder_;
};

D3DAddOn* AddOnManager();
// The pre-game screens make the manager on first need: with the model manager's device,
// render mode and texture pool; vertexShaders is the shell's vertex-shader support. Null
// without a model manager.
D3DAddOn* CreateAddOnManagerIfNone(bool vertexShaders);
void SetAddOnManager(D3DAddOn* manager);  // takes ownership; null deletes the current one
