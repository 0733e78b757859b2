#pragma once
// The one manager of skinned character models: the caches every character shares (bone trees,
// part meshes, the two part tables, the skeleton and skin reader) and the model instances, one
// per character, with their skeleton, part slots, bone matrices and animation clock.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ResourcePool.h"
#include "core/Texture.h"
#include "model/AniContainer.h"
#include "model/BinContainer.h"
#include "model/ModelFiles.h"
#include "model/ModelParts.h"

// Skinning paths.
constexpr int32_t kRenderModeCpu = 2;
constexpr int32_t kRenderModeShader = 3;
constexpr int kSkinPaletteLimit = 28;
constexpr uint8_t kRootBoneIndex = 255;
constexpr int kMaxSectionMarks = 13;  // what the 148-byte header holds from offset 36

// Animation end codes.
constexpr int kAniLoopDone = 0xFFFF;
constexpr int kAniHeldAtEnd = 0xFFFE;
constexpr int kAniLoopDoneInPlace = 0xFFFC;
constexpr int kAniSectionPassed = 0xFFEE;

// Play modes.
constexpr uint8_t kPlayLoopInPlace = 0;
constexpr uint8_t kPlayLoop = 1;
constexpr uint8_t kPlayOnce = 2;
constexpr uint8_t kPlayLoopWithMarks = 4;

struct ModelInstance;
struct ModelDrawEntry;
struct ShadowMesh;
struct AddOnMesh;

// One node of a skeleton's bone tree; all instances of one skeleton share the tree.
struct BoneNode {
    uint8_t index = kRootBoneIndex;
    SkeletonEntry* entry = nullptr;
    modelfiles::Matrix local = modelfiles::IdentityMatrix();
    modelfiles::Matrix reference = modelfiles::IdentityMatrix();
    uint8_t flag = 1;
    // Root only: skin-bone names and their offset matrices, filled once.
    std::vector<std::string> skinBoneNames;
    std::vector<modelfiles::Matrix> offsets;
    // Root only: the bones under it in the order the matrix walk visits them (a bone, its first
    // child's subtree, then its next sibling's), each with its parent's place in that order (-1:
    // a top bone, under the matrix the walk starts from). Made once with the tree, which never
    // changes after.
    struct WalkStep {
        BoneNode* bone;
        int32_t parent;
    };
    std::vector<WalkStep> walk;
    bool buffersLoaded = false;
    const AniPositionKey* positions = nullptr;
    int32_t positionCount = 0;
    const AniRotationKey* rotations = nullptr;
    int32_t rotationCount = 0;
    BoneNode* nextAnimated = nullptr;
    BoneNode* target = this;
    std::unique_ptr<BoneNode> sibling;
    std::unique_ptr<BoneNode> child;
    uint8_t animated = 0;
    std::string name;

    ~BoneNode();
    // Pre-order from this node: itself, its first child's subtree, its next sibling's subtree.
    BoneNode* FindByName(const std::string& wanted);
    // Samples the keys at time t into the target's local matrix.
    void SampleKeys(float t);
    // The same, keeping the next keys in the instance's cursors and blending in from the
    // previous animation's pose over the time of the first key.
    void SampleKeysCached(ModelInstance& inst, float t);
};

struct SkeletonCacheNode {
    int32_t code = 0;
    std::unique_ptr<BoneNode> root;
    BoneNode* animatedList = nullptr;
};

// A key the cursor keeps by value: the record it came from may be cleared meanwhile.
struct KeyCursor {
    bool set = false;
    float v[4] = {0, 0, 0, 0};
};

struct ModelInstance {
    uint8_t partCount = 0;
    BoneNode* skeletonRoot = nullptr;
    BoneNode* attachBones[3] = {};  // dummy_weapon, dummy_weapon02, Bip01 L Hand
    AddOnMesh* weaponAddOn = nullptr;
    AddOnMesh* handProp = nullptr;  // the hand-prop slot: a reference its owner gives back
    int32_t ownerIndex = 0xFFFF;
    uint8_t faceCell = 0;
    int32_t lodLevel = 3;
    ShadowMesh* bodyShadow = nullptr;
    ShadowMesh* weaponShadow = nullptr;
    modelfiles::Matrix modelMatrix = modelfiles::IdentityMatrix();
    float turnAngle = 0;
    // The push of a hit: the unit direction away from the attacker (x, y, z) and how much of
    // the push is left (1 at the hit, falling to 0); the owner draws the model displaced by it.
    float knockDirection[3] = {0, 0, 1};
    float hitShake = 0;
    float materialColour[4] = {1, 1, 1, 1};
    float secondColour[4] = {0, 0, 0, 0};
    uint32_t tint = 0;
    modelfiles::AniHeaderBytes header{};
    uint32_t endTime = 0;
    uint8_t sectionIndex = 0;
    uint8_t playMode = 0;
    uint8_t wrapped = 0;
    float ticksPerSecond = kAniDefaultTicksPerSecond;
    // What the character packets set beside the animation: the size the model is drawn at and
    // the rate its clock runs at (1.5 while the character rides), both 1.0 normally.
    float scale = 1.0f;
    float animationSpeed = 1.0f;
    uint8_t bindingByte = 0;
    uint8_t addOnShown = 0;
    float offset[3] = {0, 0, 0};
    float height = 1.0f;
    float rootZ = 0;
    BoneNode* animatedList = nullptr;
    BoneNode* bip01 = nullptr;
    uint8_t boundBefore = 0;
    modelfiles::Matrix world = modelfiles::IdentityMatrix();
    modelfiles::Matrix modelMatrixCopy = modelfiles::IdentityMatrix();
    std::vector<modelfiles::Matrix> boneMatrices;
    std::vector<modelfiles::Matrix*> skinBones;
    std::vector<KeyCursor> rotationCursors, positionCursors;
    ModelPartMesh* parts[kModelPartSlots] = {};
    rozu::cTexture* textures[kModelPartSlots] = {};
    float time = 0;
    float extentX = 0, extentY = 0;
    float viewDistance = 0;
    int32_t startTime = kAniDefaultStartTime;
    int32_t turnBone = 255, headBone = 255;
    float secondLight = 0;
    float secondLightParams[4] = {1.0f, 0, 1.0f, 0};
    int32_t skinMode = 0, skinTextureNumber = -1;
    uint32_t skinColour = 0;
    rozu::cTexture* skinTexture = nullptr;
    int32_t skinTextureCached = -1;
    float extra[2] = {1.0f, 1.0f};
    // The skinning palette of the draws under way, per skin bone: the three transposed rows of
    // its matrix (offset, bone, scale, position) that the shaders read. An entry is made at the
    // first draw that needs it and holds while its stamp is the manager's palette stamp, so a
    // bone shared by several parts and combinations is built once per pass, not per draw.
    // The draws go in texture order, so a body's parts come far apart and its entries are
    // mostly out of the cache when read again: stamp and rows share one cache line.
    struct alignas(64) PaletteEntry {
        uint64_t stamp = 0;
        float rows[12];
    };
    std::vector<PaletteEntry> palette;
    // The same matrices whole, for the CPU skinning path (which reads all four columns); kept
    // apart so that the shaders' draws neither make nor touch them.
    struct PaletteMatrix {
        uint64_t stamp = 0;
        modelfiles::Matrix matrix;
    };
    std::vector<PaletteMatrix> paletteMatrices;
    // What the last queueing made the bone matrices from and left in them. A later queueing in
    // the same frame (an owner asked to draw twice) that finds every input and the matrices
    // bit for bit as they were has nothing to compute again.
    struct PreparedBones {
        bool valid = false;
        bool attach = false;
        const BoneNode* root = nullptr;
        int32_t turnBone = 0;
        float turnAngle = 0;
        float world[3] = {0, 0, 0};
        const BoneNode* attachBones[2] = {};
        modelfiles::Matrix parent;
        float scale = 1.0f;
        std::vector<modelfiles::Matrix> locals;  // per step of the skeleton's walk
        std::vector<modelfiles::Matrix> matrices;
        bool referenceSet[2] = {};
        modelfiles::Matrix references[2];  // what the attach bones' (shared) references took
        uint32_t misses = 0;  // the makings in a row since the matrices last stood as made
    };
    PreparedBones prepared;

    SkeletonEntry* Skeleton() const { return skeletonRoot ? skeletonRoot->entry : nullptr; }
    BoneNode* ModelRoot() const { return skeletonRoot ? skeletonRoot->child.get() : nullptr; }
    int32_t LoopStart() const {
        return modelfiles::HeaderI32(header.data(), modelfiles::kAniStartTimeOffset);
    }
    // Marks counted from the header, never more than the header holds.
    int SectionMarkCount() const;
    int32_t SectionMark(int i) const;
    // Gives back the part references and frees the per-instance arrays.
    void Release();
};

// The size and clock rate an instance is drawn and played at; a value that is not a positive
// finite number counts as 1.0.
inline float DrawScale(const ModelInstance& inst) {
    return inst.scale > 0.0f && inst.scale < 1e30f ? inst.scale : 1.0f;
}
inline float PlayRate(const ModelInstance& inst) {
    return inst.animationSpeed > 0.0f && inst.animationSpeed < 1e30f ? inst.animationSpeed : 1.0f;
}

// The named bone's matrix in the instance's model space; null for no instance, no skeleton or
// no such bone.
const modelfiles::Matrix* FindBoneMatrix(const ModelInstance* inst, const char* name);

struct PartTableEntry {
    int64_t id = 0;
    modelfiles::PartRecord record{};  // all 280 bytes, the older records' third text included
};

// What the manager reads of the device and options when it picks its skinning path.
struct ModelDeviceCaps {
    bool vertexShaders = false;  // vertex shader 1.1 or later
    bool shaderSwitch = true;    // the options' shader switch
    int32_t startMode = 0;
    bool oldDisplayDriver = false;
};

class D3DModel {
public:
    D3DModel(platform::gfx::IDirect3DDevice9* device, const ModelDeviceCaps& caps);
    virtual ~D3DModel();
    D3DModel(const D3DModel&) = delete;
    D3DModel& operator=(const D3DModel&) = delete;

    // Skinning shaders and declarations (render mode 3 only); false when a plain shader is
    // missing (after its box).
    bool LoadSkinShaders();

    // Drawing (ModelDraw.cpp). ownerIndex: the owner's object-table slot or kNoOwner.
    void QueueRender(ModelInstance* inst, int32_t ownerIndex, bool withAddOn = true);
    void QueueRenderFade(ModelInstance* inst, int32_t ownerIndex, float fade, int32_t ownerClass,
                         bool withAddOn = true);
    void QueueRenderBlended(ModelInstance* inst, int32_t ownerIndex, float fade,
                            int32_t ownerClass);
    void RenderDrawLists(ModelDrawEntry* list, int count);
    void RenderInstance(ModelInstance* inst);
    void RenderPreview(ModelInstance* inst);
    void DrawParts(ModelInstance* inst);
    void DrawPart(ModelInstance* inst, int slot);
    rozu::cTexture* GetSkinTexture(ModelInstance* inst);
    void DrawInstanceSilhouette(ModelInstance* inst);
    // After the bone matrices: the weapon bones' reference matrices take their matrices, which
    // then move to the instance position (where the add-ons are drawn).
    void UpdateAttachMatrices(ModelInstance* inst);
    // Shadow volumes (ShadowVolume.cpp): one pass each; reuseVertices takes the CPU path's
    // extruded positions of the previous pass.
    void DrawShadowVolume(ModelInstance* inst, bool reuseVertices);
    void DrawPartShadowVolume(ModelInstance* inst, ShadowMesh* mesh, const BoneNode* bone,
                              bool reuseVertices);

    platform::gfx::IDirect3DVertexShader9* SkinShader(int variant, int influences) const;
    platform::gfx::IDirect3DVertexDeclaration9* FullDeclaration(int influences) const;
    platform::gfx::IDirect3DVertexDeclaration9* PositionDeclaration(int influences) const;
    platform::gfx::IDirect3DVertexBuffer9* CpuBuffer(int i) const {
        return i >= 0 && i < static_cast<int>(cpuBuffers_.size()) ? cpuBuffers_[i] : nullptr;
    }
    platform::gfx::IDirect3DDevice9* Device() const { return device_; }
    // The matrix of "dummy_weapon" the last direct draw left for its caller.
    modelfiles::Matrix lastWeaponMatrix = modelfiles::IdentityMatrix();
    // The shell's flag for many vertex-shader constants: the "W" shaders, whose instance
    // constants sit 40 registers higher.
    bool wideConstants = false;
    // The depth test as the shell configures it.
    uint32_t zEnable = 1;
    // Where the shader files are read from (empty: the working directory).
    std::string shaderFolder;

    ModelInstance* CreateInstance();
    void DeleteInstance(ModelInstance* inst);
    // False when the skeleton cannot be had; the instance is then unchanged. boxWhenMissing:
    // the local player's model, which shows the missing path in a box.
    bool LoadSkeleton(ModelInstance* inst, const std::string& path, int32_t code,
                      bool boxWhenMissing = false);
    void SetPart(ModelInstance* inst, ModelPartDesc& desc, int slot);
    void SetPartForPreview(ModelInstance* inst, ModelPartDesc& desc, int slot);
    // 1 with the texture set (the name is upper-cased in place), 0 when the file is missing.
    int LoadPartTexture(ModelInstance* inst, int slot, char* name, int nameSize);
    void BindAttachBones(ModelInstance* inst);
    void BindSkinBones(ModelInstance* inst);

    // Playback.
    void SetAnimation(ModelInstance* inst, AniRecord* rec, uint8_t playMode);
    AniRecord* PlayAnimation(ModelInstance* inst, const std::string& name, uint8_t playMode);
    int AdvanceAnimation(ModelInstance* inst);
    int ApplyAnimation(ModelInstance* inst, AniRecord* rec);
    void SampleAnimation(ModelInstance* inst, AniRecord* rec);
    void SampleAnimationAt(ModelInstance* inst, AniRecord* rec, float t);
    platform::gfx::D3DXVECTOR3 AnimateWithRootMotion(ModelInstance* inst, AniRecord* rec,
                                                     bool allBones);
    // Each bone's matrix from bone (and its siblings) down: its local matrix (turned by the
    // instance's turn angle at the turn bone) times its parent's.
    void UpdateBoneMatrices(ModelInstance* inst, BoneNode* bone, const modelfiles::Matrix& parent);
    void ComputeScreenExtents(ModelInstance* inst, const modelfiles::Matrix& viewProjection);

    // Device loss and shutdown.
    void SetDevice(platform::gfx::IDirect3DDevice9* device) { device_ = device; }
    void InvalidateMeshes();
    void RestoreMeshes();
    void ReleaseAll();
    // Frees the cached bone trees (no instance may still use one); the count freed.
    size_t ReleaseModelTrees();
    size_t ModelTreeCount() const { return skeletons_.size(); }

    const PartTableEntry* FindPartA(int64_t id) const;
    const PartTableEntry* FindPartB(int64_t id) const;
    // Reads a part table file into a map; false (with the box) when it cannot be opened.
    static bool LoadPartTable(const std::string& path, int line,
                              std::map<int64_t, PartTableEntry>& table);

    void SetTexturePool(rozu::cResourcePool<rozu::cTexture>* pool) { texturePool_ = pool; }
    rozu::cResourcePool<rozu::cTexture>* TexturePool() const { return texturePool_; }

    int32_t renderMode = kRenderModeShader;
    BinContainer* Bins() const { return bins_.get(); }
    const std::vector<std::unique_ptr<ModelPartMesh>>& PartMeshes() const { return parts_; }
    ModelInstance* currentInstance = nullptr;
    BoneNode* currentRoot = nullptr;

private:
    void BindAnimatedBones(ModelInstance* inst);
    void AllocateInstanceArrays(ModelInstance* inst, const SkeletonEntry& entry);
    void HeadAttach(ModelInstance* inst, BoneNode* bone);
    void RaiseHeight(ModelInstance* inst, const ModelPartMesh& mesh);
    int EndCode(ModelInstance* inst, bool fromAdvance);

    std::vector<SkeletonCacheNode> skeletons_;
    std::vector<std::unique_ptr<ModelPartMesh>> parts_;  // newest last
    std::map<int64_t, PartTableEntry> tableA_, tableB_;
    std::vector<platform::gfx::IDirect3DVertexBuffer9*> cpuBuffers_;
    void ReleaseShaders();
    void DrawEntry(const ModelDrawEntry& e, bool sorted);
    void SetCommonListStates();
    void SetFogConstants();
    void AddOnAtBones(ModelInstance* inst, int32_t ownerIndex, float fade, uint8_t flag);
    void PrepareBones(ModelInstance* inst);
    void UpdateBoneMatricesDown(ModelInstance* inst, BoneNode* bone,
                                const modelfiles::Matrix& parent);
    // The walk's matrices of bones without one of their own, and where each step's matrix went.
    std::vector<modelfiles::Matrix> walkLocals_;
    std::vector<modelfiles::Matrix*> walkMatrices_;
    platform::gfx::IDirect3DVertexShader9* shaders_[3][4] = {};
    platform::gfx::IDirect3DVertexDeclaration9* fullDecl_[4] = {};
    platform::gfx::IDirect3DVertexDeclaration9* posDecl_[4] = {};
    struct DrawCache {
        const ModelInstance* instance = nullptr;
        int influences = -1;
        const void* mesh = nullptr;
        int lod = -1;
        platform::gfx::IDirect3DBaseTexture9* texture = nullptr;
        bool shaderPlain = true;
        // What the batch's own earlier draws left on the device, so that a draw sets only what
        // differs: the untinted stage states, the identity world matrix and the colour and
        // cell registers. Only the batch's draws touch these between its start and its end.
        bool stagesPlain = false;
        bool worldIdentity = false;
        bool coloursSet = false;
        float c7[4] = {}, c8[4] = {};
        bool cellSet = false;
        float cell[2] = {};
    } cache_;
    std::unique_ptr<BinContainer> bins_;
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    rozu::cResourcePool<rozu::cTexture>* texturePool_ = nullptr;
    // Renewed where a batch of draws begins (a draw list, one instance's parts, a silhouette):
    // the bone matrices stay as they are for the batch, so the instances' palettes made under
    // one stamp hold for the whole of it.
    uint64_t paletteStamp_ = 0;
    // The CPU path's palette of the draw under way. A member rather than a local array: the
    // compiler clears a local array of matrices at every draw, which the shader path never reads.
    modelfiles::Matrix cpuPalette_[modelfiles::kSkinPaletteSize] = {};
};

// The process's one manager (null before it is made).
D3DModel* ModelManager();
void SetModelManager(D3DModel* manager);  // takes ownership; null deletes the current one

// The frame time the clock advances by (the shell's frame clock).
float ModelFrameSeconds();
