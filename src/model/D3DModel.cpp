/*
 * Loads skeletons, skinned part meshes and textures for models, then moves and poses the instances
 * built from them. Bone trees, meshes and textures are shared between instances, while matrices,
 * clock and blend cursors belong to the instance. A skeleton is loaded first, parts are put in
 * slots, and then in a frame the clock advances, a sampler writes the local matrices of the bones,
 * and UpdateBoneMatrices turns those into the instance's own matrices. Because the local matrices
 * live in the shared tree, an instance's matrices must be updated before another instance with the
 * same skeleton is sampled. Skin bones are pointers into the instance's matrix array and have to
 * be bound again whenever that array is replaced.
 */
#include "model/D3DModel.h"

#include <cmath>
#include <cstring>

#include "app/Startup.h"
#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "framework/UniCharProcess.h"
#include "net/NetReader.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"

namespace gfx = platform::gfx;
using modelfiles::Matrix;

namespace {

// Owns the one manager, so replacing it through SetModelManager destroys the previous one.
std::unique_ptr<D3DModel> g_manager;

// The order matters: entry i fills attachBones[i] in BindAttachBones.
constexpr const char* kAttachBoneNames[3] = {"dummy_weapon", "dummy_weapon02", "Bip01 L Hand"};
constexpr int kPartTableLineA = 223;
constexpr int kPartTableLineB = 293;
constexpr uint32_t kCpuVertexBytes = 216000, kCpuPositionBytes = 72000;
constexpr float kInstanceViewDistance = 200.0f;
constexpr int kHalfTextureVideoMB = 28;

// Time of key i of an array whose entry 0 is the section break.
template <class K>
uint32_t KeyTime(const K* keys, int i) {
    return static_cast<uint32_t>(keys[i].time);
}

// Finds the keys around t in keys[0..count]: the first key (not a section break) after t, and
// the key before it unless that is a break. atOrAfter: the cached sampler's "not below t".
template <class K>
void FindKeys(const K* keys, int count, float t, bool atOrAfter, int* prev, int* next) {
    // The loop runs to count inclusive because entry 0 is the break and the real keys sit at
    // 1..count. With a break and keys at 0, 10 and 20 (count 3), t = 5 stops at i = 2 and gives
    // prev 1, next 2. Past the last key both come back as count, which holds the final pose.
    for (int i = 0; i <= count; ++i) {
        const uint32_t kt = KeyTime(keys, i);
        if (kt == kAniSectionBreak)
            continue;
        // The two tests differ only when t falls exactly on a key. At t = 10 with keys 0, 10, 20
        // the strict test gives the pair 10 and 20 with fraction 0, the other one 0 and 10 with
        // fraction 1. The pose is the same, but next differs, and the cached sampler stores next.
        const bool after = atOrAfter ? static_cast<float>(kt) >= t : static_cast<float>(kt) > t;
        if (after) {
            *next = i;
            *prev = (i > 0 && KeyTime(keys, i - 1) != kAniSectionBreak) ? i - 1 : i;
            return;
        }
    }
    *prev = *next = count;
}

// How far t lies between the two keys: keys at 10 and 20 with t = 15 give 0.5. Equal times, as
// when FindKeys returns one key twice, give 0 and so avoid a division by zero.
template <class K>
float Fraction(const K* keys, int prev, int next, float t) {
    const float a = static_cast<float>(KeyTime(keys, prev)),
                b = static_cast<float>(KeyTime(keys, next));
    return a == b ? 0.0f : (t - a) / (b - a);
}

gfx::D3DXQUATERNION Slerp(const gfx::D3DXQUATERNION& a, const gfx::D3DXQUATERNION& b, float f) {
    gfx::D3DXQUATERNION q;
    gfx::D3DXQuaternionSlerp(&q, &a, &b, f);
    return q;
}

// R followed by the translation: the rotation with its translation row set.
void Compose(BoneNode* target, const gfx::D3DXQUATERNION& rot, const float pos[3]) {
    gfx::D3DXQUATERNION q = rot;
    // The keys hold the rotation in the opposite sense to the one D3DX builds a matrix from.
    // Negating w reverses the turn, and CurrentRotation negates it again, so a rotation read back
    // and composed anew is unchanged.
    q.w = -q.w;
    Matrix m;
    gfx::D3DXMatrixRotationQuaternion(&m, &q);
    m._41 = pos[0];
    m._42 = pos[1];
    m._43 = pos[2];
    target->local = m;
}

// The rotation of the target's current local matrix (translation cleared), in the keys' form.
gfx::D3DXQUATERNION CurrentRotation(const BoneNode* target) {
    Matrix m = target->local;
    m._41 = m._42 = m._43 = 0;
    gfx::D3DXQUATERNION q;
    gfx::D3DXQuaternionRotationMatrix(&q, &m);
    q.w = -q.w;
    return q;
}

}  // namespace

float ModelFrameSeconds() {
    return GetFrameSeconds();
}

D3DModel* ModelManager() {
    return g_manager.get();
}

// Takes ownership of the pointer; passing null destroys the current manager and leaves none.
void SetModelManager(D3DModel* manager) {
    g_manager.reset(manager);
}

// ---- BoneNode ----

BoneNode::~BoneNode() {
    // Long sibling chains are unlinked one by one so the teardown does not recurse per sibling.
    std::unique_ptr<BoneNode> s = std::move(sibling);
    // Taking the next sibling out before the old node is destroyed leaves that node with an empty
    // chain. Children are still torn down recursively, so the stack depth follows the depth of the
    // tree and not its width.
    while (s)
        s = std::move(s->sibling);
}

// Searches this node, what lies below it and then its later siblings, depth first, so the first
// match in that order wins. Nodes without a name, such as the holder at the top of a loaded tree,
// do not match even an empty name.
BoneNode* BoneNode::FindByName(const std::string& wanted) {
    for (BoneNode* n = this; n; n = n->sibling.get()) {
        if (!n->name.empty() && n->name == wanted)
            return n;
        if (n->child)
            if (BoneNode* hit = n->child->FindByName(wanted))
                return hit;
    }
    return nullptr;
}

// The pointer leads into the instance's matrix array, so it goes stale when a skeleton is loaded
// again or the instance is released. The matrix is as fresh as the last UpdateBoneMatrices.
const modelfiles::Matrix* FindBoneMatrix(const ModelInstance* inst, const char* name) {
    if (!inst || !inst->skeletonRoot || !name)
        return nullptr;
    const BoneNode* bone = inst->skeletonRoot->FindByName(name);
    if (!bone || bone->index >= inst->boneMatrices.size())
        return nullptr;
    return &inst->boneMatrices[bone->index];
}

// Samples without the instance's cursors, so the result depends on the keys, t and, for a missing
// kind of key, the bone's current matrix. With no keys at all the local matrix is left as it was.
void BoneNode::SampleKeys(float t) {
    BoneNode* tgt = target ? target : this;
    if (rotationCount <= 0 && positionCount <= 0)
        return;
    gfx::D3DXQUATERNION rot;
    if (rotationCount <= 0 || !rotations) {
        rot = CurrentRotation(tgt);
    } else {
        int p, n;
        FindKeys(rotations, rotationCount, t, false, &p, &n);
        rot = Slerp(rotations[p].q, rotations[n].q, Fraction(rotations, p, n, t));
    }
    // Starting from the current translation lets a bone with rotation keys alone stay where it is.
    float pos[3] = {tgt->local._41, tgt->local._42, tgt->local._43};
    if (positionCount > 0 && positions) {
        int p, n;
        FindKeys(positions, positionCount, t, false, &p, &n);
        const float f = Fraction(positions, p, n, t);
        pos[0] = positions[p].x + (positions[n].x - positions[p].x) * f;
        pos[1] = positions[p].y + (positions[n].y - positions[p].y) * f;
        pos[2] = positions[p].z + (positions[n].z - positions[p].z) * f;
    }
    Compose(tgt, rot, pos);
}

// Like SampleKeys, but a pose the instance left behind can be blended into the start of the next
// animation. The cursors are looked up by bone index, and a bone whose index lies outside the
// arrays is sampled without blending.
void BoneNode::SampleKeysCached(ModelInstance& inst, float t) {
    BoneNode* tgt = target ? target : this;
    if (rotationCount <= 0 && positionCount <= 0)
        return;
    KeyCursor* rc = index < inst.rotationCursors.size() ? &inst.rotationCursors[index] : nullptr;
    KeyCursor* pc = index < inst.positionCursors.size() ? &inst.positionCursors[index] : nullptr;
    // Blending in from the previous pose lasts until the first key's time.
    const float firstTime =
        positionCount > 0 && positions
            ? static_cast<float>(KeyTime(positions, 1))
            : (rotationCount > 0 && rotations ? static_cast<float>(KeyTime(rotations, 1)) : 0.0f);
    // A first key at time 100 and t = 25 give a blend factor of 0.25, a quarter of the way from
    // the stored pose to key 1. A first key at 0 turns blending off, which also keeps the division
    // from meeting a zero.
    const bool blending = t < firstTime && firstTime > 0.0f;
    const float bf = blending ? t / firstTime : 0.0f;

    gfx::D3DXQUATERNION rot;
    if (rotationCount <= 0 || !rotations) {
        rot = CurrentRotation(tgt);
    } else {
        int p, n;
        FindKeys(rotations, rotationCount, t, true, &p, &n);
        // Blending needs a stored pose; an instance with fresh cursors goes straight to the keys.
        if (rc && rc->set && blending)
            rot = Slerp(gfx::D3DXQUATERNION(rc->v[0], rc->v[1], rc->v[2], rc->v[3]), rotations[1].q,
                        bf);
        else
            rot = Slerp(rotations[p].q, rotations[n].q, Fraction(rotations, p, n, t));
        // What is stored is the key ahead, next, and not the interpolated pose.
        if (rc) {
            rc->set = true;
            const auto& q = rotations[n].q;
            rc->v[0] = q.x, rc->v[1] = q.y, rc->v[2] = q.z, rc->v[3] = q.w;
        }
    }
    float pos[3] = {tgt->local._41, tgt->local._42, tgt->local._43};
    if (positionCount > 0 && positions) {
        int p, n;
        FindKeys(positions, positionCount, t, true, &p, &n);
        const AniPositionKey& a = positions[p];
        const AniPositionKey& b = positions[n];
        if (pc && pc->set && blending) {
            pos[0] = pc->v[0] + (positions[1].x - pc->v[0]) * bf;
            pos[1] = pc->v[1] + (positions[1].y - pc->v[1]) * bf;
            pos[2] = pc->v[2] + (positions[1].z - pc->v[2]) * bf;
        } else {
            const float f = Fraction(positions, p, n, t);
            pos[0] = a.x + (b.x - a.x) * f;
            pos[1] = a.y + (b.y - a.y) * f;
            pos[2] = a.z + (b.z - a.z) * f;
        }
        if (pc) {
            pc->set = true;
            pc->v[0] = b.x, pc->v[1] = b.y, pc->v[2] = b.z;
        }
    }
    Compose(tgt, rot, pos);
}

// ---- ModelInstance ----

int ModelInstance::SectionMarkCount() const {
    // The count comes from file data, so it is capped at the number of marks the code allows for.
    const int n = header[modelfiles::kAniMarkCountOffset];
    return n > kMaxSectionMarks ? kMaxSectionMarks : n;
}

int32_t ModelInstance::SectionMark(int i) const {
    return modelfiles::HeaderI32(header.data(), modelfiles::kAniMarkTimesOffset + 4 * i);
}

// Gives up the shared meshes by lowering their use counts. Nothing is freed when a count reaches
// zero: the mesh stays in the manager's list, where SetPart can find it again.
void ModelInstance::Release() {
    for (ModelPartMesh*& p : parts) {
        if (p && p->useCount > 0)
            --p->useCount;
        p = nullptr;
    }
    partCount = 0;
    // The skin bone pointers lead into the matrix array, so both are emptied together.
    boneMatrices.clear();
    skinBones.clear();
    rotationCursors.clear();
    positionCursors.clear();
}

// ---- D3DModel: construction and tables ----

D3DModel::D3DModel(gfx::IDirect3DDevice9* device, const ModelDeviceCaps& caps) : device_(device) {
    // The later tests override the earlier ones. Shader mode needs both vertex shaders and the
    // switch, except that start mode 32 with the old display driver selects it whatever the first
    // two tests decided.
    renderMode = caps.vertexShaders ? kRenderModeShader : kRenderModeCpu;
    if (!caps.shaderSwitch)
        renderMode = kRenderModeCpu;
    if (caps.startMode == 32 && caps.oldDisplayDriver)
        renderMode = kRenderModeShader;
    if (renderMode == kRenderModeCpu && device_) {
        const uint32_t sizes[3] = {kCpuVertexBytes, kCpuPositionBytes, kCpuPositionBytes};
        const gfx::DWORD fvfs[3] = {0x2C2, 0x002, 0x002};
        for (int i = 0; i < 3; ++i) {
            gfx::IDirect3DVertexBuffer9* vb = nullptr;
            // A buffer that cannot be created is left out, so the list may hold fewer than three
            // and a position in it need not match the position in sizes.
            if (device_->CreateVertexBuffer(sizes[i], gfx::D3DUSAGE_DYNAMIC, fvfs[i],
                                            gfx::D3DPOOL_SYSTEMMEM, &vb, nullptr) == gfx::D3D_OK)
                cpuBuffers_.push_back(vb);
        }
    }
    bins_ = std::make_unique<BinContainer>();
    LoadPartTable(ModelDataPath("Scriptor", "wonjak.cfg"), kPartTableLineA, tableA_);
    LoadPartTable(ModelDataPath("Scriptor", "NewArmor.cfg"), kPartTableLineB, tableB_);
}

// ReleaseAll leaves the shaders alone, so they are released separately here.
D3DModel::~D3DModel() {
    ReleaseAll();
    ReleaseShaders();  // the skinning programs and their declarations belong to the manager
}

// Returns false only when the file cannot be read, which also shows a message box. A file that is
// read but does not parse is logged, adds no entries and still returns true. The line argument
// serves the message text alone.
bool D3DModel::LoadPartTable(const std::string& path, int line,
                             std::map<int64_t, PartTableEntry>& table) {
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes)) {
        char text[400];
        std::snprintf(text, sizeof text, "[File: %s][Line: %d]\n[Note : %s]", "D3DModel", line,
                      path.c_str());
        platform::base::MessageBox(text, "ERROR");
        return false;
    }
    std::vector<modelfiles::PartRecord> recs;
    std::string error;
    NetReader r(bytes.data(), static_cast<int>(bytes.size()));
    if (!modelfiles::ReadPartTable(r, recs, &error)) {
        LogLine("Part table broken :%s (%s)", path.c_str(), error.c_str());
        return true;
    }
    for (const modelfiles::PartRecord& rec : recs) {
        PartTableEntry e;
        e.id = modelfiles::PartRecordId(rec);
        e.record = rec;
        // When an id appears twice in the file, the later record replaces the earlier one.
        table[e.id] = e;
    }
    return true;
}

// The pointer leads into the map and stays good until the tables are cleared by ReleaseAll.
const PartTableEntry* D3DModel::FindPartA(int64_t id) const {
    auto it = tableA_.find(id);
    return it == tableA_.end() ? nullptr : &it->second;
}

const PartTableEntry* D3DModel::FindPartB(int64_t id) const {
    auto it = tableB_.find(id);
    return it == tableB_.end() ? nullptr : &it->second;
}

// ---- instances and skeletons ----

ModelInstance* D3DModel::CreateInstance() {
    // ReleaseAll drops the container, so it is made again here for a manager that goes on being
    // used.
    if (!bins_)
        bins_ = std::make_unique<BinContainer>();
    return new ModelInstance;
}

// Null is accepted. Release has to come before the delete, or the shared meshes would keep
// counting this instance as a user.
void D3DModel::DeleteInstance(ModelInstance* inst) {
    if (!inst)
        return;
    inst->Release();
    if (currentInstance == inst)
        currentInstance = nullptr;
    delete inst;
}

// Sizes the per-instance arrays by the skeleton's bone count. Clearing the cursors also means the
// first sample after a load has no old pose to blend from.
void D3DModel::AllocateInstanceArrays(ModelInstance* inst, const SkeletonEntry& entry) {
    const size_t n = static_cast<size_t>(entry.boneCount);
    inst->boneMatrices.assign(n, modelfiles::IdentityMatrix());
    inst->rotationCursors.assign(n, KeyCursor{});
    inst->positionCursors.assign(n, KeyCursor{});
    // The old pointers led into the array just replaced; BindSkinBones points them again.
    inst->skinBones.assign(n, nullptr);
}

// Gives the instance a skeleton, sharing one bone tree among the instances that load the same
// code. The code is the cache key: once an entry for it exists, path is not read again. Returns
// false, leaving the instance unchanged, when no entry can be had.
bool D3DModel::LoadSkeleton(ModelInstance* inst, const std::string& path, int32_t code,
                            bool boxWhenMissing) {
    if (!inst)
        return false;
    if (!bins_)
        bins_ = std::make_unique<BinContainer>();
    SkeletonCacheNode* cached = nullptr;
    for (SkeletonCacheNode& c : skeletons_)
        if (c.code == code)
            cached = &c;
    SkeletonEntry* entry = bins_->FindEntry(code);
    if (!entry)
        entry = bins_->ReadBonFile(path, code, boxWhenMissing);
    if (!entry)
        return false;
    // The walk and buffer calls further down take no entry argument, so the skeleton must be
    // selected before them.
    bins_->SelectSkeleton(entry);
    if (cached) {
        inst->skeletonRoot = cached->root.get();
        inst->animatedList = cached->animatedList;
        AllocateInstanceArrays(inst, *entry);
    } else {
        SkeletonCacheNode node;
        node.code = code;
        node.root = std::make_unique<BoneNode>();
        node.root->entry = entry;
        // The tree follows the walk: a bone's first child is the first one read under it, the
        // later ones go right after it in the sibling chain (newest first).
        struct Builder {
            BinContainer& bins;
            // Reads the walk's current bone, hangs it under parent and then recurses for as long
            // as NextBone reports another bone below it.
            void Under(BoneNode* parent) {
                CurrentBoneRecord rec;
                auto node = std::make_unique<BoneNode>();
                bins.GetCurrentBone(&rec, &node->name);
                node->index = rec.index;
                node->local = node->reference = rec.local;
                node->flag = rec.flag;
                node->entry = parent->entry;
                // The node is moved into the tree before its children are read, so a plain pointer
                // is kept for the recursion.
                BoneNode* self = node.get();
                if (!parent->child) {
                    parent->child = std::move(node);
                } else {
                    // Bones A, B and C read in that order under one parent end up chained as A, C,
                    // B.
                    node->sibling = std::move(parent->child->sibling);
                    parent->child->sibling = std::move(node);
                }
                while (bins.NextBone() == 1)
                    Under(self);
            }
        } builder{*bins_};
        bins_->ResetBoneWalk();
        // The tree's root is a nameless holder; the skeleton's first real bone becomes its child.
        if (bins_->NextBone() == 1)
            builder.Under(node.root.get());
        bins_->ResetBoneWalk();
        // Links the bones named in the entry into the list the samplers run through. Each is put
        // at the front, so the list runs opposite to the entry's order, and the animated mark
        // keeps a repeated name from linking a node twice, which would spoil the chain.
        for (const auto& b : entry->bones) {
            BoneNode* n = node.root->FindByName(b->name);
            if (!n || n->animated)
                continue;
            n->animated = 1;
            n->target = n;
            n->nextAnimated = node.animatedList;
            node.animatedList = n;
        }
        // Flattens the tree so that a parent comes before its children, each step holding its
        // parent's position in the walk. A bone P with children A and B, where A has a child C,
        // gives P(-1), A(0), C(1), B(0).
        struct Walker {
            std::vector<BoneNode::WalkStep>& walk;
            void From(BoneNode* b, int32_t parent) {
                for (; b; b = b->sibling.get()) {
                    const auto at = static_cast<int32_t>(walk.size());
                    walk.push_back({b, parent});
                    if (b->child)
                        From(b->child.get(), at);
                }
            }
        } walker{node.root->walk};
        walker.From(node.root->child.get(), -1);
        node.root->skinBoneNames = bins_->MakeBoneNameBuffer();
        node.root->offsets = bins_->MakeBoneOffsetBuffer();
        node.root->buffersLoaded = true;
        // Moving the cache node moves only the pointer to the root, so the bone addresses
        // collected above stay good.
        skeletons_.push_back(std::move(node));
        inst->skeletonRoot = skeletons_.back().root.get();
        inst->animatedList = skeletons_.back().animatedList;
        AllocateInstanceArrays(inst, *entry);
    }
    inst->bip01 = inst->skeletonRoot->FindByName("Bip01");
    return true;
}

// ---- parts ----

void D3DModel::RaiseHeight(ModelInstance* inst, const ModelPartMesh& mesh) {
    if (mesh.Top() <= inst->height)
        return;
    const SkeletonEntry* e = inst->Skeleton();
    const float scale = e ? e->Scale() : 1.0f;
    inst->height = scale != 1.0f ? mesh.Top() * scale : mesh.Top();
}

// Puts the mesh described by desc into a slot, loading it only when no mesh with the same key is
// held yet. Slots outside the range and a null instance are ignored.
void D3DModel::SetPart(ModelInstance* inst, ModelPartDesc& desc, int slot) {
    if (!inst || slot < 0 || slot >= kModelPartSlots)
        return;
    ModelPartMesh* mesh = nullptr;
    for (auto it = parts_.rbegin(); it != parts_.rend(); ++it)
        if (SamePartKey((*it)->key, desc)) {
            mesh = it->get();
            break;
        }
    if (mesh) {
        ++mesh->useCount;
    } else {
        auto made = std::make_unique<ModelPartMesh>();
        // Body kind 3 has one texture slot, the other kinds five.
        made->textureSlots = desc.bodyKind == 3 ? 1 : 5;
        made->renderMode = renderMode;
        // While slot 0 has no mesh yet, the texture pointers of the slots this mesh covers are
        // cleared, so the textures have to be loaded after the part is set.
        if (!inst->parts[0])
            for (int i = 0; i < made->textureSlots && i < kModelPartSlots; ++i)
                inst->textures[i] = nullptr;
        made->key = desc;
        if (renderMode == kRenderModeCpu)
            bins_->LoadSkinSystemMemory(desc, device_, *made);
        else
            bins_->LoadSkin(desc, device_, *made);
        made->useCount = 1;
        mesh = made.get();
        parts_.push_back(std::move(made));
    }
    if (inst->parts[slot] && inst->parts[slot] != mesh && inst->parts[slot]->useCount > 0)
        --inst->parts[slot]->useCount;
    inst->parts[slot] = mesh;
    // This is the highest slot used plus one, not the number of meshes: setting slot 4 on an empty
    // instance gives 5 with slots 0 to 3 still null.
    if (inst->partCount < slot + 1)
        inst->partCount = static_cast<uint8_t>(slot + 1);
    RaiseHeight(inst, *mesh);
    if (const SkeletonEntry* e = inst->Skeleton())
        if (inst->skinBones.size() != static_cast<size_t>(e->boneCount))
            inst->skinBones.assign(static_cast<size_t>(e->boneCount), nullptr);
    BindSkinBones(inst);
}

// Sets the part and then puts a fixed box on the mesh in slot 0, whichever slot was asked for. The
// mesh is shared, so other instances wearing it get the box too; bounds[4] keeps its loaded value.
void D3DModel::SetPartForPreview(ModelInstance* inst, ModelPartDesc& desc, int slot) {
    if (!inst || slot < 0 || slot >= kModelPartSlots)
        return;
    SetPart(inst, desc, slot);
    if (ModelPartMesh* m0 = inst->parts[0]) {
        m0->bounds[0] = -3.5f, m0->bounds[3] = 3.5f;
        m0->bounds[2] = -2.5f, m0->bounds[5] = 2.5f;
        m0->bounds[1] = 0.0f;
    }
}

// Puts a texture into the instance's slot and rewrites name in upper case, so the caller's buffer
// must be writable and nameSize its real size. A failed load returns 0 and leaves the slot null. A
// result of 1 does not promise a texture: without a pool the file is merely checked and the slot
// stays null.
int D3DModel::LoadPartTexture(ModelInstance* inst, int slot, char* name, int nameSize) {
    if (!inst || slot < 0 || slot >= kModelPartSlots || !name)
        return 0;
    const std::string path = ModelDataPath("Texture", name);
    rozu::ImageInfo info{};
    if (rozu::GetTextureFileLoader().GetImageInfoFromFile(path.c_str(), &info) != gfx::D3D_OK) {
        inst->textures[slot] = nullptr;
        LogLine("LoadTexture Fail:%s", path.c_str());
        return 0;
    }
    safe_strcpy(name, CUniCharProcess::ToUpperString(name).c_str(), nameSize);
    if (!texturePool_) {
        inst->textures[slot] = nullptr;
        return 1;
    }
    // The pool key is built from the upper-case name, so spellings that differ only in case share
    // one texture.
    const std::string key = ModelDataPath("Texture", name);
    rozu::cTexture* tex = texturePool_->FindResource(key);
    if (tex && tex->GetD3DTexture()) {
        inst->textures[slot] = tex;
        return 1;
    }
    // A pool entry without a Direct3D texture cannot be used, so it is let go and the texture is
    // created and loaded again.
    if (tex)
        tex->Release();
    tex = texturePool_->CreateResource(key);
    if (!tex) {
        inst->textures[slot] = nullptr;
        return 0;
    }
    // Below 28 MB of video memory both sides are halved, so a 256 by 256 image is loaded as 128 by
    // 128. Slot 0 gets a format with eight bits of alpha, the other slots one with a single bit.
    const bool half = VideoMemoryMB() < kHalfTextureVideoMB;
    tex->SetLoadParams(half ? info.width / 2 : info.width, half ? info.height / 2 : info.height,
                       info.mipLevels, 0, slot == 0 ? gfx::D3DFMT_A8R8G8B8 : gfx::D3DFMT_A1R5G5B5,
                       0, 0x70004, 0x70004, gfx::D3DPOOL_MANAGED);
    if (!tex->Load(nullptr)) {  // under its pool name, the path
        LogLine("LoadTexture Fail:%s", key.c_str());
        tex->Release();
        inst->textures[slot] = nullptr;
        return 0;
    }
    tex->GetD3DTexture();
    inst->textures[slot] = tex;
    return 1;
}

// Points entry i at the matrix of the bone called skinBoneNames[i], so the matrices can be reached
// in the order the skin expects. A name missing from the tree, or an index outside the matrix
// array, leaves null there. Must run again after the matrix array is replaced.
void D3DModel::BindSkinBones(ModelInstance* inst) {
    if (!inst || !inst->skeletonRoot)
        return;
    const std::vector<std::string>& names = inst->skeletonRoot->skinBoneNames;
    if (inst->skinBones.size() != names.size())
        inst->skinBones.assign(names.size(), nullptr);
    for (size_t i = 0; i < names.size(); ++i) {
        BoneNode* b = inst->skeletonRoot->FindByName(names[i]);
        inst->skinBones[i] =
            b && b->index < inst->boneMatrices.size() ? &inst->boneMatrices[b->index] : nullptr;
    }
}

// Finds the bones that weapons, body turn and head depend on, and makes this the current instance.
// The attach bones are nodes of the shared tree; only their index leads to this instance's own
// matrices.
void D3DModel::BindAttachBones(ModelInstance* inst) {
    if (!inst || !inst->skeletonRoot)
        return;
    BindSkinBones(inst);
    BoneNode* root = inst->skeletonRoot;
    for (int i = 0; i < 3; ++i)
        inst->attachBones[i] = root->FindByName(kAttachBoneNames[i]);
    BoneNode* turn = root->FindByName("Bip01 Spine1");
    if (!turn)
        turn = root->FindByName("Bip01 Spine");
    // 255 stands for no such bone. The turn bone falls back from Spine1 to Spine for skeletons
    // that lack the first.
    inst->turnBone = turn ? turn->index : 255;
    BoneNode* head = root->FindByName("Bip01 Head");
    inst->headBone = head ? head->index : 255;
    currentInstance = inst;
    currentRoot = root;
    // Brings the clock back below the default start time and drops its fraction.
    inst->time = static_cast<float>(static_cast<int64_t>(inst->time) % kAniDefaultStartTime);
    inst->viewDistance = kInstanceViewDistance;
    inst->modelMatrixCopy = inst->modelMatrix;
}

// ---- playback ----

void D3DModel::SetAnimation(ModelInstance* inst, AniRecord* rec, uint8_t playMode) {
    if (!inst || !rec)
        return;
    inst->playMode = playMode;
    inst->bindingByte = 0;
    inst->header = rec->header;
    inst->endTime = rec->endTime;
    inst->startTime = rec->StartTime();
    inst->boundBefore = 1;
    if (!rec->bound) {
        inst->ticksPerSecond = rec->TicksPerSecond();
        rec->bound = 1;
    }
}

// Copies the tracks that BindAnimation left on the skeleton's bones over to the tree's nodes,
// matching them by name. A node with no matching bone keeps the tracks it had.
void D3DModel::BindAnimatedBones(ModelInstance* inst) {
    const SkeletonEntry* e = inst->Skeleton();
    const bool before = inst->boundBefore != 0;
    for (BoneNode* b = inst->animatedList; b; b = b->nextAnimated) {
        const SkeletonBone* sb = e ? e->FindBone(b->name) : nullptr;
        if (!sb)
            continue;
        b->animated = 1;
        b->positions = sb->boundPositions;
        b->positionCount = sb->boundPositions ? sb->boundPositionCount : 0;
        b->rotations = sb->boundRotations;
        b->rotationCount = sb->boundRotations ? sb->boundRotationCount : 0;
    }
    inst->startTime = kAniDefaultStartTime;
    // The very first animation starts at the default start time, a later one at 0, where the
    // cached sampler can blend from the old pose. PlayAnimation therefore sets boundBefore only
    // after this call.
    inst->time = before ? 0.0f : static_cast<float>(kAniDefaultStartTime);
}

// Loads an animation by name and starts it. The order counts: the skeleton is selected, the record
// is bound to it, and only then can BindAnimatedBones pick up the tracks. Null comes back when the
// instance has no skeleton or the animation cannot be loaded.
AniRecord* D3DModel::PlayAnimation(ModelInstance* inst, const std::string& name, uint8_t playMode) {
    if (!inst || !inst->Skeleton() || !bins_)
        return nullptr;
    SkeletonEntry* e = inst->Skeleton();
    AniRecord* rec = Animations().LoadAni(name, e, false);
    if (!rec)
        return nullptr;
    bins_->SelectSkeleton(e);
    inst->endTime = bins_->BindAnimation(rec);
    inst->playMode = playMode;
    inst->bindingByte = 0;
    inst->header = rec->header;
    BindAnimatedBones(inst);
    inst->boundBefore = 1;
    inst->ticksPerSecond = rec->TicksPerSecond();
    rec->bound = 1;
    return rec;
}

// Translates reaching the end into the caller's code for the play mode. It also has a side effect:
// when called from AdvanceAnimation in the mode with marks, it starts the marks over for the next
// lap.
int D3DModel::EndCode(ModelInstance* inst, bool fromAdvance) {
    switch (inst->playMode) {
        case kPlayLoopInPlace:
            return fromAdvance ? kAniLoopDoneInPlace : kAniSectionPassed;
        case kPlayLoop:
            return kAniLoopDone;
        case kPlayOnce:
            return kAniHeldAtEnd;
        case kPlayLoopWithMarks:
            if (fromAdvance)
                inst->sectionIndex = 0;
            return kAniLoopDone;
        default:
            return 0;
    }
}

// Moves the clock by one frame and reports what was reached, 0 meaning nothing. At 30 ticks a
// second, rate 1 and a frame of 0.1 seconds, it moves by 3 ticks.
int D3DModel::AdvanceAnimation(ModelInstance* inst) {
    if (!inst)
        return 0;
    inst->time += inst->ticksPerSecond * PlayRate(*inst) * ModelFrameSeconds();
    const float end = static_cast<float>(inst->endTime);
    if (inst->time > end) {
        if (inst->playMode == kPlayOnce) {
            inst->time = end;
            return kAniHeldAtEnd;
        }
        // Tells AnimateWithRootMotion that the root has jumped back to the start, so that it does
        // not take the jump for movement.
        inst->wrapped = 1;
        // The overshoot is carried into the next lap so that the loop keeps its pace: with an end
        // of 100, a loop start of 10 and a clock at 104, play goes on from 14.
        inst->time = inst->time - end + static_cast<float>(inst->LoopStart());
        return EndCode(inst, true);
    }
    if (inst->playMode == kPlayLoopWithMarks) {
        const int count = inst->SectionMarkCount();
        // The marks are reported one per call and in order, so two marks passed in one long frame
        // come out in two calls. The last mark is left out of the loop.
        for (int i = 0; i <= count - 2; ++i)
            if (static_cast<float>(inst->SectionMark(i)) <= inst->time && i == inst->sectionIndex) {
                inst->sectionIndex = static_cast<uint8_t>(i + 1);
                return kAniSectionPassed;
            }
    }
    return 0;
}

// Adds the turn that the mesh in slot 2 prescribes for certain bones. It has to run after the
// sampling, which would overwrite the bone's local matrix.
void D3DModel::HeadAttach(ModelInstance* inst, BoneNode* bone) {
    const std::string& n = bone->name;
    // Checks for "Bone", one character of any kind, a letter and a 1. A name like "Bone1a1" picks
    // attach matrix 0 and "Bone1c1" matrix 1; letters outside a to f are left alone.
    if (n.size() < 7 || n.compare(0, 4, "Bone") != 0 || n[6] != '1')
        return;
    ModelPartMesh* head = inst->parts[2];
    if (!head || !(head->mesh || head->systemMesh))
        return;
    const int which = (n[5] == 'a' || n[5] == 'b' || n[5] == 'e')   ? 0
                      : (n[5] == 'c' || n[5] == 'd' || n[5] == 'f') ? 1
                                                                    : -1;
    if (which < 0)
        return;
    BoneNode* t = bone->target ? bone->target : bone;
    const float x = t->local._41, y = t->local._42, z = t->local._43;
    Matrix m;
    gfx::D3DXMatrixMultiply(&m, &t->local, &head->attach[which]);
    // Putting the old translation back keeps the bone in its place, so only its orientation
    // changes.
    m._41 = x, m._42 = y, m._43 = z;
    t->local = m;
}

// Gives the animated bones this record's tracks by bone index and samples them at the instance's
// clock. The bones then hold pointers into the record, which must outlive their use.
int D3DModel::ApplyAnimation(ModelInstance* inst, AniRecord* rec) {
    if (!inst || !rec)
        return 0;
    for (BoneNode* b = inst->animatedList; b; b = b->nextAnimated) {
        if (b->index < rec->tracks.size()) {
            const AniTrack& t = rec->tracks[b->index];
            b->positions = t.positions.empty() ? nullptr : t.positions.data();
            b->positionCount = t.positions.empty() ? 0 : t.positionCount;
            b->rotations = t.rotations.empty() ? nullptr : t.rotations.data();
            b->rotationCount = t.rotations.empty() ? 0 : t.rotationCount;
        } else {
            // Without keys the sampler returns early and the bone keeps its last local matrix,
            // rather than reading another record's keys.
            b->positions = nullptr, b->rotations = nullptr;
            b->positionCount = b->rotationCount = 0;
        }
        b->SampleKeysCached(*inst, inst->time);
        HeadAttach(inst, b);
    }
    // Reaching the end exactly counts here, whereas AdvanceAnimation wraps only beyond it. The
    // clock goes to the loop start with no overshoot to carry.
    if (inst->time >= static_cast<float>(inst->endTime)) {
        inst->time = static_cast<float>(inst->LoopStart());
        return EndCode(inst, false);
    }
    return 0;
}

namespace {
// Unlike ApplyAnimation, this goes by the position keys: a bone whose track has none gets no
// rotation keys either.
void GiveTracks(BoneNode* b, const AniRecord* rec) {
    if (b->index < rec->tracks.size() && !rec->tracks[b->index].positions.empty()) {
        const AniTrack& t = rec->tracks[b->index];
        b->positions = t.positions.data();
        b->positionCount = t.positionCount;
        b->rotations = t.rotations.data();
        b->rotationCount = t.rotationCount;
    } else {
        b->positions = nullptr, b->rotations = nullptr;
        b->positionCount = b->rotationCount = 0;
    }
}
}  // namespace

// Poses the bones at the instance's clock without touching clock, cursors or end codes, and
// without the head's extra turn.
void D3DModel::SampleAnimation(ModelInstance* inst, AniRecord* rec) {
    if (!inst || !rec)
        return;
    for (BoneNode* b = inst->animatedList; b; b = b->nextAnimated) {
        GiveTracks(b, rec);
        b->SampleKeys(inst->time);
    }
}

// Poses the bones at any time t, leaving the instance's clock as it is; the head's extra turn is
// included.
void D3DModel::SampleAnimationAt(ModelInstance* inst, AniRecord* rec, float t) {
    if (!inst || !rec)
        return;
    for (BoneNode* b = inst->animatedList; b; b = b->nextAnimated) {
        GiveTracks(b, rec);
        b->SampleKeys(t);
        HeadAttach(inst, b);
    }
}

// Poses the model and returns how far its root bone moved along z since the last call, for the
// caller to move the model by. With allBones false only the root is sampled and the other bones
// keep their pose.
gfx::D3DXVECTOR3 D3DModel::AnimateWithRootMotion(ModelInstance* inst, AniRecord* rec,
                                                 bool allBones) {
    gfx::D3DXVECTOR3 travel(0, 0, 0);
    if (!inst || !rec)
        return travel;
    BoneNode* root = inst->ModelRoot();
    float r = inst->rootZ;
    if (inst->wrapped) {
        float last = inst->rootZ;
        if (root && root->index < rec->tracks.size()) {
            const AniTrack& t = rec->tracks[root->index];
            // Entry 0 is the section break, so the index positionCount is the last key and not one
            // past the end.
            if (t.positionCount > 0)
                last = t.positions[static_cast<size_t>(t.positionCount)].z;
        }
        // After a wrap the rest of the old lap is added. With a last key at z -10, the root last
        // seen at -9 and now at -0.5, r is 1 and the movement -0.5 - 1 = -1.5: one unit to finish
        // the old lap and half a unit of the new one.
        r = std::fabs(last - inst->rootZ);
    }
    for (BoneNode* b = inst->animatedList; b; b = b->nextAnimated)
        GiveTracks(b, rec);
    if (allBones) {
        for (BoneNode* b = inst->animatedList; b; b = b->nextAnimated) {
            b->SampleKeysCached(*inst, inst->time);
            HeadAttach(inst, b);
        }
    } else if (root) {
        root->SampleKeysCached(*inst, inst->time);
    }
    const float z = root ? root->local._43 : 0.0f;
    float d = z - r;
    inst->wrapped = 0;
    const SkeletonEntry* e = inst->Skeleton();
    if (e && e->Scale() != 1.0f)
        d *= e->Scale();
    // Only the movement is scaled. rootZ keeps the unscaled value, because the next call compares
    // it with unscaled keys.
    travel.z = d;
    inst->rootZ = z;
    return travel;
}

namespace {
// The bone's matrix: its local one (turned about y first at the instance's turn bone) times the
// parent's. out may be the parent's own matrix.
void BoneMatrix(const ModelInstance& inst, const BoneNode& bone, const Matrix& parent, Matrix* out) {
    // The turn is multiplied in ahead of the bone's own rotation, so it goes about the bone's own
    // y axis. The bone stays in place while the bones below it, built on its matrix, turn along.
    if (bone.index == inst.turnBone && inst.turnAngle != 0.0f) {
        Matrix turned = bone.local, rot, tmp;
        const float x = turned._41, y = turned._42, z = turned._43;
        turned._41 = turned._42 = turned._43 = 0;
        gfx::D3DXMatrixRotationY(&rot, inst.turnAngle);
        gfx::D3DXMatrixMultiply(&tmp, &rot, &turned);
        tmp._41 = x, tmp._42 = y, tmp._43 = z;
        gfx::D3DXMatrixMultiply(out, &tmp, &parent);
    } else {
        gfx::D3DXMatrixMultiply(out, &bone.local, &parent);
    }
}
}  // namespace

// Turns the local matrices into the instance's matrices, from the given bone through its later
// siblings and what lies below them. Called with the skeleton's first bone it uses the flat walk;
// otherwise it descends recursively.
void D3DModel::UpdateBoneMatrices(ModelInstance* inst, BoneNode* bone, const Matrix& given) {
    if (!inst || !bone)
        return;
    // The model's own size goes under its turn, so the parts, the bones the weapons hang on
    // and the shadow all grow with it.
    Matrix scaled;
    const float k = DrawScale(*inst);
    if (k != 1.0f) {
        Matrix s;
        gfx::D3DXMatrixScaling(&s, k, k, k);
        // Scaling comes before the given matrix, so the model grows about its own origin: with k =
        // 2 and a model placed at x = 10, the origin stays at 10 and a bone 3 units from it ends
        // up 6 away.
        gfx::D3DXMatrixMultiply(&scaled, &s, &given);
    }
    const Matrix& parent = k != 1.0f ? scaled : given;
    const BoneNode* root = inst->skeletonRoot;
    if (!root || bone != root->child.get() || root->walk.empty()) {
        UpdateBoneMatricesDown(inst, bone, parent);
        return;
    }
    // The whole skeleton: its walk in one loop, in the order (and with the reads and writes)
    // of the descent below.
    const std::vector<BoneNode::WalkStep>& walk = root->walk;
    const size_t count = inst->boneMatrices.size();
    // The scratch arrays only grow and are shared by the calls for different instances. Resizing
    // must be finished before the loop, since walkMatrices_ points into walkLocals_.
    if (walkLocals_.size() < walk.size()) {
        walkLocals_.resize(walk.size());
        walkMatrices_.resize(walk.size());
    }
    for (size_t k = 0; k < walk.size(); ++k) {
        const BoneNode& b = *walk[k].bone;
        const int32_t up = walk[k].parent;
        // The parent's step comes earlier in the walk, so its matrix is already written. Pointers
        // are kept instead of copies, so when two bones share an index, later reads see the latest
        // write, just as in the recursive descent.
        const Matrix& p = up < 0 ? parent : *walkMatrices_[static_cast<size_t>(up)];
        Matrix* m = b.index < count ? &inst->boneMatrices[b.index] : &walkLocals_[k];
        BoneMatrix(*inst, b, p, m);
        walkMatrices_[k] = m;
    }
}

// Loops over siblings and recurses only into children, so a long sibling chain costs no stack.
void D3DModel::UpdateBoneMatricesDown(ModelInstance* inst, BoneNode* bone, const Matrix& parent) {
    const size_t count = inst->boneMatrices.size();
    for (; bone; bone = bone->sibling.get()) {
        // The bone's own matrix when it has one; a bone without goes on in a local.
        Matrix local;
        Matrix* m = bone->index < count ? &inst->boneMatrices[bone->index] : &local;
        BoneMatrix(*inst, *bone, parent, m);
        if (bone->child)
            UpdateBoneMatricesDown(inst, bone->child.get(), *m);
    }
}

// Widens the instance's extents to cover its bones on screen, updating its bone matrices on the
// way. The extents only grow here, so a fresh measurement needs them reset beforehand.
void D3DModel::ComputeScreenExtents(ModelInstance* inst, const Matrix& viewProjection) {
    if (!inst)
        return;
    UpdateBoneMatrices(inst, inst->ModelRoot(), inst->modelMatrix);
    for (const Matrix& m : inst->boneMatrices) {
        gfx::D3DXVECTOR3 p(m._41, m._42, m._43);
        gfx::D3DXVECTOR4 o;
        gfx::D3DXVec3Transform(&o, &p, &viewProjection);
        // A point with w of 0 has no screen position, and dividing by it would give no usable
        // number.
        if (o.w == 0.0f)
            continue;
        // Distances are taken from the screen's centre without sign: x = -2 with w = 4 gives 0.5,
        // and 1 is the screen's edge.
        float x = std::fabs(o.x / o.w), y = std::fabs(o.y / o.w);
        if (x < 0.0001f)
            x = 0;
        if (y < 0.0001f)
            y = 0;
        if (x > inst->extentX)
            inst->extentX = x;
        if (y > inst->extentY)
            inst->extentY = y;
    }
}

// ---- device loss and shutdown ----

void D3DModel::InvalidateMeshes() {
    if (renderMode != kRenderModeShader)
        return;
    for (auto& p : parts_) {
        if (!p->mesh)
            continue;
        LogLine("mesh %p", static_cast<void*>(p->mesh.get()));
        const gfx::D3DPOOL pool = p->mesh->VertexPool();
        LogLine("pool:%x", static_cast<unsigned>(pool));
        if (pool != gfx::D3DPOOL_DEFAULT)
            continue;
        p->systemMesh = p->mesh->Clone(SkinMeshOption::kSystemMem);
        p->mesh.reset();
    }
    LogLine("done");
}

// The counterpart of InvalidateMeshes, for use once the device works again. Parts that still have
// their mesh, or have no system copy to build from, are passed over.
void D3DModel::RestoreMeshes() {
    if (renderMode != kRenderModeShader)
        return;
    for (auto& p : parts_) {
        if (p->mesh || !p->systemMesh)
            continue;
        p->mesh = p->systemMesh->Clone(SkinMeshOption::kDynamic);
        p->systemMesh.reset();
        if (p->mesh && p->mesh->LockVertices())
            p->mesh->UnlockVertices();
    }
}

// Frees the cached bone trees and returns how many there were. Instances still hold plain pointers
// into them, so they must load a skeleton again before they are posed.
size_t D3DModel::ReleaseModelTrees() {
    const size_t n = skeletons_.size();
    skeletons_.clear();
    currentInstance = nullptr;
    currentRoot = nullptr;
    return n;
}

// Frees the shared data. Instances should be given back first, because their Release writes to the
// use counts of the meshes destroyed here.
void D3DModel::ReleaseAll() {
    bins_.reset();
    parts_.clear();
    skeletons_.clear();
    for (gfx::IDirect3DVertexBuffer9* vb : cpuBuffers_)
        vb->Release();
    cpuBuffers_.clear();
    tableA_.clear();
    tableB_.clear();
    currentInstance = nullptr;
    currentRoot = nullptr;
}
