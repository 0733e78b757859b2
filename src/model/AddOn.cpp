/*
 * Reads and writes add-on mesh files and keeps the loaded meshes in a cache shared by name. Bytes
 * pass through ReadAddOnFile into an AddOnFile, from which D3DAddOn::Load builds an AddOnMesh with
 * its SkinMesh, its texture and either tassels or the bow's bone matrices. Each successful Load
 * adds a use that one D3DAddOn::Release must give back, and the last one frees the mesh. The
 * manager is a single global object that can be made from the model manager's device and texture
 * pool, and the pool must be set before a Load for meshes to get textures. Two query hooks bring
 * in facts about characters and have fixed answers while unset.
 */
#include "model/AddOn.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Startup.h"
#include "framework/DrawLayers.h"
#include "framework/Log.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/OptionsRecord.h"
#include "model/D3DModel.h"
#include "model/DrawHelpers.h"
#include "model/ModelDraw.h"
#include "net/NetReader.h"
#include "platform/fs/FileSystem.h"
#include "world/WorldLight.h"

namespace gfx = platform::gfx;
using modelfiles::Bytes;
using modelfiles::Matrix;

namespace {

std::unique_ptr<D3DAddOn> g_addOns;
OwnJobSkillQuery g_skillQuery = nullptr;
AppearanceClassQuery g_appearanceQuery = nullptr;

// An extended file opens with a 4-byte marker, 30 skipped bytes and a 512-byte header block, so
// its body starts at offset 546.
constexpr int kExtendedSkip = 30;
constexpr int kExtendedHeaderBytes = 512;
constexpr int kTextureNameBytes = 40;
// Load cuts names to this length both when it stores and when it compares them, so names alike in
// their first 79 characters share one cache entry.
constexpr int kAddOnNameLimit = 79;
constexpr int kAttachNameLimit = 19;

void PutU32(Bytes& out, uint32_t v) {
    // Lowest byte first, whatever the machine: 0x12345678 is written as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF32(Bytes& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutU32(out, u);
}
void PutText(Bytes& out, const std::string& s, int width) {
    // Writes exactly width bytes and keeps the last one zero, so a 40-byte field carries at most
    // 39 characters and longer text is cut.
    for (int i = 0; i < width; ++i)
        out.push_back(i < static_cast<int>(s.size()) && i < width - 1
                          ? static_cast<uint8_t>(s[static_cast<size_t>(i)])
                          : 0);
}
void PutHeader(Bytes& out, const AddOnHeader& h) {
    PutU32(out, static_cast<uint32_t>(h.kind));
    for (float f : h.boundsMin)
        PutF32(out, f);
    for (float f : h.boundsMax)
        PutF32(out, f);
    PutU32(out, static_cast<uint32_t>(h.value));
}

bool Fail(std::string* error, const char* why) {
    // Callers may pass null when they don't want the reason. The constant false lets a reader
    // return this call directly.
    if (error)
        *error = why;
    return false;
}

bool ReadFaces(NetReader& r, int32_t nv, int32_t nf, std::vector<uint16_t>& out,
               std::string* error) {
    // A face takes 6 bytes. Dividing the remaining size avoids the overflow that nf * 6 could
    // have, and testing before the resize stops a broken count from causing a huge allocation: 100
    // bytes left allow 16 faces.
    if (nf < 0 || nf > r.Remaining() / 6)
        return Fail(error, "face count");
    out.resize(static_cast<size_t>(nf) * 3);
    for (uint16_t& i : out) {
        i = r.U16();
        // Valid indices run from 0 to nv - 1, so with no vertices any face is refused. Both
        // callers have already checked that nv is not negative.
        if (i >= nv)
            return Fail(error, "face index");
    }
    return true;
}

Matrix Inverse(const Matrix& m) {
    Matrix out;
    // A singular matrix has no inverse and yields a null result; the identity stands in so that
    // the bone matrices stay finite.
    if (!gfx::D3DXMatrixInverse(&out, nullptr, &m))
        return modelfiles::IdentityMatrix();
    return out;
}
using modeldraw::Mul;

}  // namespace

// ---- the file ----

void PutAddOnPlainVertex(Bytes& out, const float pos[3], const float normal[3], float u, float v) {
    // Position, normal and uv make 12 + 12 + 8 = 32 bytes, which must stay equal to
    // kAddOnPlainStride because the reader steps by it.
    for (int i = 0; i < 3; ++i)
        PutF32(out, pos[i]);
    for (int i = 0; i < 3; ++i)
        PutF32(out, normal[i]);
    PutF32(out, u);
    PutF32(out, v);
}

bool ReadAddOnFile(NetReader& r, AddOnFile& out, std::string* error) {
    // The result is cleared first, but a failure further on can leave it partly filled, so it is
    // meaningful only when the function returns true.
    out = AddOnFile{};
    const int32_t first = r.S32();
    if (r.Overrun())
        return Fail(error, "truncated");
    // -1 marks the extended layout. Read as a float, those bits are a NaN, so the first material
    // value of an older plain file is not mistaken for the marker.
    if (first == -1) {
        out.extended = true;
        r.Skip(kExtendedSkip);
        const int start = r.Pos();
        out.header.kind = r.S32();
        for (float& f : out.header.boundsMin)
            f = r.F32();
        for (float& f : out.header.boundsMax)
            f = r.F32();
        out.header.value = r.S32();
        // The fields use 32 of the 512 bytes; the seek passes the rest, whose content is not kept.
        r.Seek(start + kExtendedHeaderBytes);
        if (r.Overrun() || r.Pos() > r.Size())
            return Fail(error, "truncated header");
    } else {
        // The four bytes already read belong to the material, so reading starts over.
        r.Seek(0);
    }
    // Both the marker and the kind decide this. An extended file of another kind falls through to
    // the plain layout below.
    if (out.Skinned()) {
        // The extra zero byte ends the name even when all 40 bytes of the field are filled.
        char name[kTextureNameBytes + 1] = {};
        for (int i = 0; i < kTextureNameBytes; ++i)
            name[i] = static_cast<char>(r.U8());
        out.texture = name;
        const int32_t bones = r.S32();
        // Load indexes bones 0 to 5 without further checks and relies on this exact count.
        if (r.Overrun() || bones != kBowBones)
            return Fail(error, "bone count");
        for (int b = 0; b < kBowBones; ++b) {
            AddOnBone bone;
            bone.name = modelfiles::ReadFixedName(r, modelfiles::kNameBytes);
            bone.parent = modelfiles::ReadFixedName(r, modelfiles::kNameBytes);
            bone.bind = modelfiles::ReadMatrix(r);
            out.bones.push_back(bone);
        }
        const int32_t nv = r.S32(), nf = r.S32();
        out.format = r.S32();
        out.unread = r.S32();
        // The skinned body carries its own bounds, which replace those from the header block.
        for (float& f : out.header.boundsMin)
            f = r.F32();
        for (float& f : out.header.boundsMax)
            f = r.F32();
        if (r.Overrun())
            return Fail(error, "truncated");
        const int stride = modelfiles::SkinVertexStride(out.format);
        // The stride divides the remaining size just below, so zero must be refused here.
        if (stride <= 0)
            return Fail(error, "vertex format");
        if (nv < 0 || nv > r.Remaining() / stride)
            return Fail(error, "vertex count");
        out.vertexCount = nv;
        out.vertices.resize(static_cast<size_t>(nv) * static_cast<size_t>(stride));
        for (uint8_t& b : out.vertices)
            b = r.U8();
        if (!ReadFaces(r, nv, nf, out.indices, error))
            return false;
        for (int32_t& p : out.palette)
            p = r.S32();
        if (r.Overrun())
            return Fail(error, "truncated palette");
        return true;
    }
    for (float& f : out.material)
        f = r.F32();
    char name[kTextureNameBytes + 1] = {};
    for (int i = 0; i < kTextureNameBytes; ++i)
        name[i] = static_cast<char>(r.U8());
    out.texture = name;
    const int32_t nv = r.S32(), nf = r.S32();
    if (r.Overrun())
        return Fail(error, "truncated");
    if (nv < 0 || nv > r.Remaining() / kAddOnPlainStride)
        return Fail(error, "vertex count");
    out.vertexCount = nv;
    out.vertices.resize(static_cast<size_t>(nv) * kAddOnPlainStride);
    for (uint8_t& b : out.vertices)
        b = r.U8();
    if (!ReadFaces(r, nv, nf, out.indices, error))
        return false;
    // Tassel records until the file ends; only the first four are kept, the rest are read
    // past. A broken record ends the list (the mesh itself is sound).
    while (r.Remaining() >= 2) {
        const uint8_t cols = r.U8();
        const uint8_t kind = r.U8();
        Tassel t;
        std::string why;
        // The two bytes before this position are already consumed, which is why ReadFile receives
        // them as arguments and the log gives the start of the record's body.
        const int at = r.Pos();
        if (!t.ReadFile(r, cols, kind, &why)) {
            LogLine("Add-on tassel broken at %d (%s)", at, why.c_str());
            break;
        }
        if (out.tassels.size() < static_cast<size_t>(kAddOnMaxTassels)) {
            TasselRecord rec;
            rec.columnsMinusOne = cols;
            rec.kind = kind;
            rec.triangleCount = t.triangleCount;
            rec.vertices = t.grid;
            out.tassels.push_back(std::move(rec));
        }
    }
    return true;
}

// Mirrors the order in which ReadAddOnFile reads, without validating. The caller must keep
// vertexCount in step with the vertex bytes and supply six bones for a bow, or the reader will
// refuse the result.
Bytes WriteAddOnFile(const AddOnFile& f) {
    Bytes out;
    if (f.extended) {
        PutU32(out, 0xFFFFFFFFu);
        out.resize(out.size() + kExtendedSkip, 0);
        const size_t start = out.size();
        PutHeader(out, f.header);
        // Pads from the start of the header block, so the body begins at the offset the reader
        // seeks to.
        out.resize(start + kExtendedHeaderBytes, 0);
    }
    if (f.Skinned()) {
        PutText(out, f.texture, kTextureNameBytes);
        PutU32(out, static_cast<uint32_t>(f.bones.size()));
        for (const AddOnBone& b : f.bones) {
            modelfiles::PutFixedName(out, b.name, modelfiles::kNameBytes);
            modelfiles::PutFixedName(out, b.parent, modelfiles::kNameBytes);
            modelfiles::PutMatrix(out, b.bind);
        }
        PutU32(out, static_cast<uint32_t>(f.vertexCount));
        PutU32(out, static_cast<uint32_t>(f.indices.size() / 3));
        PutU32(out, static_cast<uint32_t>(f.format));
        PutU32(out, static_cast<uint32_t>(f.unread));
        for (float v : f.header.boundsMin)
            PutF32(out, v);
        for (float v : f.header.boundsMax)
            PutF32(out, v);
        out.insert(out.end(), f.vertices.begin(), f.vertices.end());
        for (uint16_t i : f.indices)
            out.push_back(static_cast<uint8_t>(i)), out.push_back(static_cast<uint8_t>(i >> 8));
        for (int32_t p : f.palette)
            PutU32(out, static_cast<uint32_t>(p));
        return out;
    }
    for (float m : f.material)
        PutF32(out, m);
    PutText(out, f.texture, kTextureNameBytes);
    PutU32(out, static_cast<uint32_t>(f.vertexCount));
    PutU32(out, static_cast<uint32_t>(f.indices.size() / 3));
    out.insert(out.end(), f.vertices.begin(), f.vertices.end());
    for (uint16_t i : f.indices)
        out.push_back(static_cast<uint8_t>(i)), out.push_back(static_cast<uint8_t>(i >> 8));
    // Tassels carry no count and the reader takes records until the data ends, so nothing may be
    // written after them.
    for (const TasselRecord& t : f.tassels)
        PutTasselRecord(out, t);
    return out;
}

// ---- hooks ----

void SetOwnJobSkillQuery(OwnJobSkillQuery query) {
    g_skillQuery = query;
}
void SetAppearanceClassQuery(AppearanceClassQuery query) {
    g_appearanceQuery = query;
}

int QueryOwnJobSkill() {
    // Without a local player the bow stays straight.
    return g_skillQuery ? g_skillQuery() : 1;
}
int QueryAppearanceClass(void* owner) {
    // The fallback of -1 can't match class 4, the one that carries the bow.
    return g_appearanceQuery ? g_appearanceQuery(owner) : -1;
}

float BowBendAngle(const uint8_t* header, float time, float handDistance, float bowLength) {
    float a = 0;
    for (int k = 0; k < 3; ++k) {
        const int32_t start = modelfiles::HeaderI32(header, modelfiles::kAniHitTimesOffset + 4 * k);
        const int32_t end = modelfiles::HeaderI32(header, modelfiles::kAniMarkTimesOffset + 4 * k);
        // A start of 0 marks an unused window, and both ends of a window count as inside.
        // Overlapping windows assign the same value and don't add up. A hand distance of 50 on a
        // bow of length 100 gives 0.5 * 0.5 * 0.8 = 0.2.
        if (start != 0 && static_cast<float>(start) <= time && time <= static_cast<float>(end))
            a = bowLength > 0 ? handDistance / bowLength * 0.5f * 0.8f : 0.0f;
    }
    return a;
}

// ---- meshes ----

BoneNode* AddOnMesh::AttachBone(ModelInstance& owner) {
    if (!owner.skeletonRoot)
        return nullptr;
    // The skeleton root is the key. A search that found nothing is stored as null too, so the tree
    // is walked only once per skeleton.
    for (const auto& [tree, bone] : attachBones)
        if (tree == owner.skeletonRoot)
            return bone;
    BoneNode* bone = owner.skeletonRoot->FindByName(attachBoneName);
    attachBones.emplace_back(owner.skeletonRoot, bone);
    return bone;
}

void AddOnMesh::Release() {
    for (auto& t : tassels)
        t.reset();
    tasselCount = 0;
    if (texture) {
        const int left = texture->Release();
        if (left > 0)
            LogLine("WARNING: non-zero reference count on release (%i)", left);
        // Clearing the pointer keeps a repeated call from giving back a second reference.
        texture = nullptr;
    }
    mesh.reset();
}

D3DAddOn* AddOnManager() {
    return g_addOns.get();
}
void SetAddOnManager(D3DAddOn* manager) {
    // Replacing the manager destroys the old one with its whole cache, so mesh pointers obtained
    // from it must no longer be used. Passing the current manager again would delete it.
    g_addOns.reset(manager);
}

D3DAddOn* CreateAddOnManagerIfNone(bool vertexShaders) {
    // An existing manager is returned unchanged, and vertexShaders has no effect then.
    if (g_addOns)
        return g_addOns.get();
    D3DModel* models = ModelManager();
    if (!models)
        return nullptr;
    auto* m = new D3DAddOn(models->Device(), models->renderMode, vertexShaders,
                           models->shaderFolder);
    m->SetTexturePool(models->TexturePool());
    m->zEnable = models->zEnable;
    g_addOns.reset(m);
    return m;
}

D3DAddOn::D3DAddOn(gfx::IDirect3DDevice9* device, int32_t mode, bool vertexShaders,
                   const std::string& shaderFolder)
    : renderMode(mode), device_(device), shaderFolder_(shaderFolder) {
    // Modes 2 and 4 use the shader only when the caller reports support; shader mode tries
    // regardless. If loading fails, shader_ stays null and the CPU buffer below is created
    // instead.
    if (mode == kRenderModeShader || ((mode == 2 || mode == 4) && vertexShaders))
        LoadVertexShader();
    if (!shader_ && device_)
        device_->CreateVertexBuffer(kAddOnCpuVertices * kAddOnCpuStride, 0, kAddOnCpuFvf,
                                    gfx::D3DPOOL_MANAGED, &cpuBuffer_, nullptr);
}

D3DAddOn::~D3DAddOn() {
    // Every cached mesh is released here whatever its use count, so outstanding uses don't keep
    // one alive.
    for (auto& m : cache_)
        m->Release();
    cache_.clear();
    if (shader_)
        shader_->Release();
    if (cpuBuffer_)
        cpuBuffer_->Release();
}

void D3DAddOn::LoadVertexShader() {
    if (!device_ || shader_)
        return;
    const std::string path = shaderFolder_.empty() ? "binmesh.vso" : shaderFolder_ + "/binmesh.vso";
    std::vector<uint8_t> bytes;
    // A missing or too short file is no error: the manager goes on without a shader, and HasShader
    // reports false.
    if (!platform::fs::ReadWholeFile(path, bytes) || bytes.size() < 4)
        return;
    // Shader code is read as 4-byte words, so the size is rounded up and padded with zeros: 10
    // bytes become 12.
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    gfx::SetShaderName("binmesh.vso");
    if (device_->CreateVertexShader(reinterpret_cast<const gfx::DWORD*>(bytes.data()), &shader_) !=
        gfx::D3D_OK)
        shader_ = nullptr;
}

void D3DAddOn::LoadTexture(const std::string& path, AddOnMesh& mesh) {
    if (!texturePool_)
        return;
    // Meshes that name the same path get the same pooled texture, and only a newly created one is
    // set up and loaded. Without a pool the mesh's texture stays null.
    rozu::cTexture* tex = texturePool_->FindResource(path);
    if (!tex) {
        tex = texturePool_->CreateResource(path);
        if (!tex)
            return;
        tex->SetLoadParams(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, gfx::D3DFMT_UNKNOWN, 1, 1,
                           0x70004, gfx::D3DPOOL_MANAGED);
        tex->Load(nullptr);
    }
    mesh.texture = tex;
}

AddOnMesh* D3DAddOn::Load(const std::string& fileName) {
    for (auto& m : cache_)
        if (m->name == fileName.substr(0, kAddOnNameLimit)) {
            // A cache hit still counts as a use, so the caller owes one Release for it as well.
            ++m->useCount;
            return m.get();
        }
    const std::string path = ModelDataPath("mesh", fileName);
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes))
        return nullptr;
    NetReader r(bytes.data(), static_cast<int>(bytes.size()));
    AddOnFile file;
    std::string error;
    // A skinned file names itself before it is read.
    if (bytes.size() >= 4 + kExtendedSkip + 4) {
        int32_t first, kind;
        // The kind sits behind the marker and the skipped bytes, at offset 34, hence the minimum
        // size of 38 bytes.
        std::memcpy(&first, bytes.data(), 4);
        std::memcpy(&kind, bytes.data() + 4 + kExtendedSkip, 4);
        if (first == -1 && kind == kAddOnSkinnedKind)
            LogLine("ADDON:%s", fileName.c_str());
    }
    if (!ReadAddOnFile(r, file, &error)) {
        LogLine("Add-on file broken :%s (%s)", path.c_str(), error.c_str());
        return nullptr;
    }
    auto m = std::make_unique<AddOnMesh>();
    m->name = fileName.substr(0, kAddOnNameLimit);
    m->header = file.header;
    m->useCount = 1;
    std::string tex = file.texture;
    // Assumes a three-letter extension: "sword.tga" becomes "sword.d2s". Names shorter than three
    // characters stay as they are.
    if (tex.size() >= 3)
        tex.replace(tex.size() - 3, 3, "d2s");
    const bool skinned = file.Skinned();
    const uint32_t fvf = skinned ? modelfiles::SkinVertexFvf(file.format) : kAddOnPlainFvf;
    const uint32_t options = !skinned && renderMode == kRenderModeCpu ? SkinMeshOption::kSystemSkin
                                                                      : SkinMeshOption::kManaged;
    m->mesh = SkinMesh::Create(device_, static_cast<int>(file.indices.size() / 3), file.vertexCount,
                               options, fvf);
    if (!m->mesh)
        return nullptr;
    if (void* v = m->mesh->LockVertices()) {
        // The raw copy works because the vertex format passed to Create describes the same layout
        // as the file; for a plain mesh both are 32 bytes per vertex.
        std::memcpy(v, file.vertices.data(), file.vertices.size());
        m->mesh->UnlockVertices();
    }
    if (void* i = m->mesh->LockIndices()) {
        std::memcpy(i, file.indices.data(), file.indices.size() * 2);
        m->mesh->UnlockIndices();
    }
    LoadTexture(ModelDataPath("texture", tex), *m);
    if (!skinned) {
        std::memcpy(m->material, file.material, sizeof m->material);
        // Entries 4 to 6 are the ambient colour and 8 to 10 the specular one. Their rgb values
        // from the file are overridden, while diffuse, emissive, power and the alphas are kept.
        m->material[4] = m->material[5] = m->material[6] = 0.7f;
        m->material[8] = m->material[9] = m->material[10] = 0.8f;
        // Only the extended layout stores bounds, so for an older plain file they are measured
        // from the vertices. The extreme starting values make the first vertex set both corners.
        if (!file.extended && file.vertexCount > 0) {
            float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
            for (int v = 0; v < file.vertexCount; ++v) {
                float p[3];
                std::memcpy(p, file.vertices.data() + static_cast<size_t>(v) * kAddOnPlainStride,
                            12);
                for (int a = 0; a < 3; ++a)
                    lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
            }
            std::memcpy(m->header.boundsMin, lo, 12);
            std::memcpy(m->header.boundsMax, hi, 12);
        }
        for (const TasselRecord& rec : file.tassels) {
            auto t = std::make_unique<Tassel>();
            Bytes b;
            PutTasselRecord(b, rec);
            NetReader tr(b.data(), static_cast<int>(b.size()));
            // The rebuilt record begins with its column and kind bytes, which ReadFile expects to
            // be consumed already. The reader keeps at most four records, so tasselCount can't
            // pass the end of the array.
            tr.Skip(2);
            if (t->ReadFile(tr, rec.columnsMinusOne, rec.kind, nullptr))
                m->tassels[m->tasselCount++] = std::move(t);
        }
    } else {
        m->skinned = 1;
        m->header.kind = kAddOnSkinnedKind;
        const auto& B = file.bones;
        // The bones form two chains, 0-1-2 and 3-4-5. Bones 0 and 3 keep their full bind matrix
        // and the others become relative to the bone before them: with bone 0 at x = 10 and bone 1
        // at x = 25, limb 1 moves by 15.
        m->limbs[0] = B[0].bind;
        m->limbs[1] = Mul(B[1].bind, Inverse(B[0].bind));
        m->limbs[2] = Mul(B[2].bind, Inverse(B[1].bind));
        m->limbs[3] = B[3].bind;
        m->limbs[4] = Mul(B[4].bind, Inverse(B[3].bind));
        m->limbs[5] = Mul(B[5].bind, Inverse(B[4].bind));
        for (int i = 0; i < kBowBones; ++i) {
            // An offset takes a point from mesh space into its bone's space. Starting posed at the
            // bind matrix makes the two cancel, which leaves the bow in its rest shape.
            m->offsets[i] = Inverse(B[static_cast<size_t>(i)].bind);
            m->posed[i] = B[static_cast<size_t>(i)].bind;
        }
        // Bones 2 and 5 end the two chains, so they mark the tips. Tips at y = 50 and y = -50 give
        // a centre of 0 and a length of 100.
        const Matrix &a = B[2].bind, &b = B[5].bind;
        m->centre[0] = (a._41 + b._41) * 0.5f;
        m->centre[1] = (a._42 + b._42) * 0.5f;
        m->centre[2] = (a._43 + b._43) * 0.5f;
        const float dx = a._41 - b._41, dy = a._42 - b._42, dz = a._43 - b._43;
        m->length = std::sqrt(dx * dx + dy * dy + dz * dz);
        m->format = file.format;
        for (int i = 0;
             i < kBowPaletteFile && static_cast<int>(m->palette.size()) < kBowPaletteKept; ++i) {
            m->palette.push_back(file.palette[static_cast<size_t>(i)]);
            // The test follows the push, so the ending -1 is kept: 0, 1, 2, -1 stores four
            // entries. Without a -1 the list stops at eight.
            if (file.palette[static_cast<size_t>(i)] == -1)
                break;
        }
        // The first bone's parent is a bone of the character, not of the bow; AttachBone later
        // searches the owner's skeleton for this name.
        m->attachBoneName = B[0].parent.substr(0, kAttachNameLimit);
    }
    // The mesh joins the cache only once it is complete, so a failed load leaves no entry. The
    // cache owns it, and the returned pointer holds until the last use is released.
    cache_.push_back(std::move(m));
    return cache_.back().get();
}

void D3DAddOn::Release(AddOnMesh* mesh) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        // Matching is by address, so a null pointer or a mesh that isn't cached is ignored.
        if (it->get() != mesh)
            continue;
        if (--(*it)->useCount <= 0) {
            (*it)->Release();
            // Erasing invalidates the iterator, so the loop must not continue after this.
            cache_.erase(it);
        }
        return;
    }
}

bool D3DAddOn::SwapWeapon(ModelInstance& inst, const std::string& fileName) {
    AddOnMesh* mesh = Load(fileName);
    if (!mesh)
        return false;
    // Swapping in the file already carried raises its count from 1 to 2 and lowers it back to 1
    // here. Releasing before loading would have freed the mesh and read the file again.
    if (inst.weaponAddOn)
        Release(inst.weaponAddOn);
    inst.weaponAddOn = mesh;
    return true;
}

void D3DAddOn::QueueDraw(AddOnMesh* mesh, const Matrix* matrix) {
    if (!mesh || !matrix)
        return;
    AddOnDrawEntry e;
    // The entry takes no use of its own, so the mesh must stay loaded until the list has been
    // drawn.
    e.mesh = mesh;
    e.kept = *matrix;
    e.withoutOwner = 1;
    AppendAddOnEntry(e);
}
