/*
 * Turns skeleton and skin bytes into linked bones and drawable meshes, and names the files they
 * come from. ReadBonBytes builds an entry, puts it in the list and makes it current; the bone
 * walk, the name and offset buffers and BindAnimation all work on that current entry. The walk
 * keeps its place partly in the container and partly in a cursor on each bone, so it has to be
 * reset before a new pass. Skins take a separate path: a description gives a file name, and the
 * bytes fill a part mesh in one of two forms.
 */
#include "model/BinContainer.h"

#include <cstring>

#include "app/Startup.h"
#include "framework/Log.h"
#include "model/AniContainer.h"
#include "net/NetReader.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"

namespace gfx = platform::gfx;
using modelfiles::Matrix;

namespace {

char Letter(const char* table, int i) {
    return i >= 0 && i < static_cast<int>(std::strlen(table)) ? table[i] : '?';
}

// Keeps the translation row, drops rotation and scale.
void KeepOnlyTranslation(Matrix& m) {
    Matrix id = modelfiles::IdentityMatrix();
    id._41 = m._41;
    id._42 = m._42;
    id._43 = m._43;
    m = id;
}

}  // namespace

// Multiplying by the inverse of the parent's bind takes the parent's share out, so the result
// times the parent's bind gives the bone's bind again. With pure translations, a bone at z 15
// under a parent at z 10 gives z 5.
Matrix RelativeToParent(const SkeletonBone& b) {
    if (!b.parent)
        return b.bind;
    Matrix inv, out;
    gfx::D3DXMatrixInverse(&inv, nullptr, &b.parent->bind);
    gfx::D3DXMatrixMultiply(&out, &b.bind, &inv);
    return out;
}

char BodyKindLetter(int kind) {
    return Letter(BodyKindLetters, kind);
}
char ClassLetter(int cls) {
    return Letter(ClassLetters, cls);
}
char PartSlotLetter(int slot) {
    return Letter(PartSlotLetters, slot);
}

// The set field takes no part in the comparison. LoadSkinForm may clear it, and the description
// must still match its key afterwards.
bool SamePartKey(const ModelPartDesc& a, const ModelPartDesc& b) {
    return a.monster == b.monster && a.number == b.number && a.flagWord == b.flagWord &&
           a.classIndex == b.classIndex && a.bodyKind == b.bodyKind && a.variant == b.variant &&
           a.partSlot == b.partSlot && a.guild == b.guild;
}

// The header is a plain byte array, so the float is copied out instead of read through a cast
// pointer, which alignment and aliasing rules would not allow.
float SkeletonEntry::HeaderFloat() const {
    float f;
    std::memcpy(&f, &header[modelfiles::kBonHeaderFloatOffset], 4);
    return f;
}

float SkeletonEntry::Scale() const {
    float f;
    std::memcpy(&f, &header[modelfiles::kBonScaleOffset], 4);
    return f;
}

SkeletonBone* SkeletonEntry::FindBone(const std::string& name) const {
    for (const auto& b : bones)
        if (b->name == name)
            return b.get();
    return nullptr;
}

std::string ModelDataPath(const char* folder, const std::string& name) {
    std::string root = InstallRoot();
    std::string path = root;
    // An empty root gets no separator, which leaves a relative path that starts with datas.
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    path += "datas\\";
    path += folder;
    path += '\\';
    path += name;
    return path;
}

std::string SkinFileName(const ModelPartDesc& d, bool deviceForm) {
    char buf[64];
    const char slot = PartSlotLetter(d.partSlot), kind = BodyKindLetter(d.bodyKind),
               cls = ClassLetter(d.classIndex);
    // Monsters come before the letter check because their names use only the number: 12 gives
    // MOB00012.skin.
    if (d.monster) {
        std::snprintf(buf, sizeof buf, "MOB%05d.skin", d.number);
        return buf;
    }
    if (slot == '?' || kind == '?' || cls == '?')
        return {};
    // Slot 2 is the letter C. Guild numbers are padded on the left, so 7 becomes 007, unlike the
    // plain names below, where it becomes 070.
    if (d.guild == 1 && d.partSlot == 2) {
        std::snprintf(buf, sizeof buf, "GUILD_%c%c%c%02d%03d.skin", PartSlotLetter(2), kind, cls, 0,
                      d.number);
        return buf;
    }
    const bool variant = d.variant != 0;
    // Variant 1 becomes 'A', 2 becomes 'B' and so on; the letter is used only when the variant is
    // not 0.
    const char vl = static_cast<char>(d.variant + 64);
    if (deviceForm && d.set) {
        if (!variant)
            std::snprintf(buf, sizeof buf,
                          d.number < 100 ? "SET_%c%c%c%02d%02d0.skin" : "SET_%c%c%c%02d%03d.skin",
                          slot, kind, cls, 0, d.number);
        else
            std::snprintf(
                buf, sizeof buf,
                d.number < 100 ? "SET_%c%c%c%c%02d%02d0.skin" : "SET_%c%c%c%c%02d%03d.skin", vl,
                slot, kind, cls, 0, d.number);
        return buf;
    }
    // A number below 100 is written with two digits and a 0 after them; a larger one takes the
    // three digits itself. Slot 2, kind 1, class 1 and number 7 give CMK00070.skin, and number 123
    // gives CMK00123.skin.
    if (!variant)
        std::snprintf(buf, sizeof buf,
                      d.number < 100 ? "%c%c%c%02d%02d0.skin" : "%c%c%c%02d%03d.skin", slot, kind,
                      cls, 0, d.number);
    else
        std::snprintf(buf, sizeof buf, "%c%c%c%c%02d%02d0.skin", vl, slot, kind, cls, 0, d.number);
    return buf;
}

BinContainer::~BinContainer() = default;

SkeletonEntry* BinContainer::ReadBonFile(const std::string& path, int32_t code,
                                         bool boxWhenMissing) {
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes)) {
        if (boxWhenMissing)
            platform::base::MessageBox(path, "");
        LogLine("Bone file not found :%s", path.c_str());
        return nullptr;
    }
    return ReadBonBytes(bytes.data(), bytes.size(), path, code);
}

SkeletonEntry* BinContainer::ReadBonBytes(const uint8_t* data, size_t size, const std::string& path,
                                          int32_t code) {
    modelfiles::BonFile bon;
    std::string error;
    // The reader takes an int length, so a larger size is capped at the largest int instead of
    // turning negative.
    NetReader r(data, size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size));
    if (!modelfiles::ReadBon(r, bon, &error)) {
        LogLine("Bone file broken :%s (%s)", path.c_str(), error.c_str());
        return nullptr;
    }
    auto entry = std::make_unique<SkeletonEntry>();
    entry->path = path.substr(0, 255);
    // Without an extended header the entry keeps its zeroed bytes, and the two floats are stored
    // below in either case, so HeaderFloat and Scale can always read them from the same offsets.
    if (bon.extended)
        entry->header = bon.header;
    std::memset(entry->header.data(), 0, 4);
    float h56 = bon.HeaderFloat(), scale = bon.StoredScale();
    // The test is written as a negation so that NaN, which fails every comparison, also ends as
    // 1.0. A stored 0 or 250 becomes 1.0 too, while 100 is kept.
    if (!(scale > 0.0f && scale <= 100.0f))
        scale = 1.0f;
    std::memcpy(&entry->header[modelfiles::kBonHeaderFloatOffset], &h56, 4);
    std::memcpy(&entry->header[modelfiles::kBonScaleOffset], &scale, 4);
    entry->code = code;
    entry->boneCount = static_cast<int32_t>(bon.bones.size());
    entry->bones.reserve(bon.bones.size());
    for (size_t i = 0; i < bon.bones.size(); ++i) {
        auto b = std::make_unique<SkeletonBone>();
        b->index = static_cast<uint8_t>(i);
        b->name = bon.bones[i].name;
        b->parentName = bon.bones[i].parent;
        b->bind = bon.bones[i].bind;
        if (b->name == "dummy_head")
            KeepOnlyTranslation(b->bind);
        entry->bones.push_back(std::move(b));
    }
    // Parents are linked in a second pass because a bone may name one that comes later in the
    // file. The first bone with the name wins, a bone never becomes its own parent, and one whose
    // parent name matches nothing stays a root. The raw pointers stay valid because each bone is a
    // separate heap object owned by the entry.
    for (size_t i = 0; i < entry->bones.size(); ++i) {
        SkeletonBone& b = *entry->bones[i];
        for (size_t j = 0; j < entry->bones.size(); ++j) {
            if (j != i && entry->bones[j]->name == b.parentName) {
                b.parent = entry->bones[j].get();
                b.parent->children.push_back(&b);
                break;
            }
        }
        if (b.name == "dummy_right")
            KeepOnlyTranslation(b.bind);
    }
    // The walk may still point into the skeleton that was current before, so it is reset right
    // after the selection.
    entries_.push_front(std::move(entry));
    SelectSkeleton(entries_.front().get());
    ResetBoneWalk();
    return entries_.front().get();
}

// New entries go to the front, so when a code was read twice the latest one is found.
SkeletonEntry* BinContainer::FindEntry(int32_t code) const {
    for (const auto& e : entries_)
        if (e->code == code)
            return e.get();
    return nullptr;
}

// Only the current pointer changes. Call ResetBoneWalk before walking the new skeleton, or
// NextBone goes on from the old position.
void BinContainer::SelectSkeleton(SkeletonEntry* entry) {
    current_ = entry;
}

// Each bone remembers how many of its children were visited. Without clearing these cursors, a
// second walk would skip the children already seen.
void BinContainer::ResetBoneWalk() {
    walkPos_ = nullptr;
    walkRoot_ = nullptr;
    walkStarted_ = false;
    if (current_)
        for (auto& b : current_->bones)
            b->walkCursor = 0;
}

// Returns 1 when it steps onto a new bone and 0 when it climbs back to a parent or has nothing
// left. For a root with children A and B the calls give 1 (root), 1 (A), 0 (back at the root), 1
// (B), 0 (root again), 0 (end). A 0 alone therefore does not end the walk; a null WalkPosition
// does.
int BinContainer::NextBone() {
    if (!current_ || current_->bones.empty())
        return 0;
    if (!walkStarted_) {
        walkStarted_ = true;
        walkRoot_ = walkPos_ = current_->bones.front().get();
        return 1;
    }
    if (!walkPos_)
        return 0;
    SkeletonBone* at = walkPos_;
    if (at->walkCursor >= static_cast<int32_t>(at->children.size())) {
        walkPos_ = at->parent;
        return 0;
    }
    walkPos_ = at->children[static_cast<size_t>(at->walkCursor++)];
    return 1;
}

// The result is 1 in both cases. Without a position the outputs keep their old contents, so it
// cannot be used to detect the end of the walk.
int BinContainer::GetCurrentBone(CurrentBoneRecord* record, std::string* name) const {
    if (!walkPos_)
        return 1;
    if (name)
        *name = walkPos_->name;
    if (record) {
        record->local = RelativeToParent(*walkPos_);
        record->index = walkPos_->index;
        record->flag = walkPos_->flag;
    }
    return 1;
}

std::vector<std::string> BinContainer::MakeBoneNameBuffer() const {
    std::vector<std::string> names;
    if (current_)
        for (const auto& b : current_->bones)
            names.push_back(b->name);
    return names;
}

// The inverse bind matrix takes a point from model space into the bone's own space. The order is
// that of MakeBoneNameBuffer, so element i of both lists belongs to the same bone.
std::vector<Matrix> BinContainer::MakeBoneOffsetBuffer() const {
    std::vector<Matrix> out;
    if (current_)
        for (const auto& b : current_->bones) {
            Matrix inv;
            gfx::D3DXMatrixInverse(&inv, nullptr, &b->bind);
            out.push_back(inv);
        }
    return out;
}

// Bytes that cannot be read leave part untouched, but bounds and attach are already replaced when
// the mesh cannot be created. out and the combinations change only on success.
bool BuildSkinMesh(const uint8_t* data, size_t size, gfx::IDirect3DDevice9* device,
                   uint32_t options, ModelPartMesh& part, std::unique_ptr<SkinMesh>& out,
                   std::string* error) {
    modelfiles::SkinFile skin;
    NetReader r(data, size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size));
    if (!modelfiles::ReadSkin(r, skin, error))
        return false;
    // Elements 0 to 2 hold the minimum corner and 3 to 5 the maximum.
    for (int i = 0; i < 3; ++i) {
        part.bounds[i] = skin.boundsMin[i];
        part.bounds[3 + i] = skin.boundsMax[i];
    }
    part.attach[0] = skin.attach[0];
    part.attach[1] = skin.attach[1];
    std::unique_ptr<SkinMesh> mesh =
        SkinMesh::Create(device, skin.FaceCount(), skin.vertexCount, options,
                         modelfiles::SkinVertexFvf(skin.format));
    if (!mesh) {
        // LoadSkinForm compares this exact text to tell a refused mesh from a broken file, so
        // change both together.
        if (error)
            *error = "mesh";
        return false;
    }
    if (void* v = mesh->LockVertices()) {
        std::memcpy(v, skin.vertices.data(), skin.vertices.size());
        mesh->UnlockVertices();
    }
    if (void* i = mesh->LockIndices()) {
        // memcpy counts bytes and an index takes two.
        std::memcpy(i, skin.indices.data(), skin.indices.size() * 2);
        mesh->UnlockIndices();
    }
    out = std::move(mesh);
    // The count is taken before the move, which gives the list away.
    part.combinationCount = static_cast<int32_t>(skin.combinations.size());
    part.combinations = std::move(skin.combinations);
    part.maxInfluences = skin.format;
    part.paletteSize = modelfiles::kSkinPaletteSize;
    return true;
}

void BinContainer::LoadSkin(ModelPartDesc& desc, gfx::IDirect3DDevice9* device,
                            ModelPartMesh& part) {
    LoadSkinForm(desc, device, part, SkinForm::Device);
}

void BinContainer::LoadSkinSystemMemory(ModelPartDesc& desc, gfx::IDirect3DDevice9* device,
                                        ModelPartMesh& part) {
    LoadSkinForm(desc, device, part, SkinForm::SystemMemory);
}

// Both forms write the same bounds, attach and combination fields of part and differ only in the
// mesh slot. Afterwards desc.set is 0, except when the device form succeeded, which leaves it as
// it was.
void BinContainer::LoadSkinForm(ModelPartDesc& desc, gfx::IDirect3DDevice9* device,
                                ModelPartMesh& part, SkinForm form) {
    const bool deviceForm = form == SkinForm::Device;
    const std::string path = ModelDataPath("mesh", SkinFileName(desc, deviceForm));
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes)) {
        LogLine(deviceForm ? "Skin File not found normal :%s" : "Skin File not found dw :%s",
                path.c_str());
        desc.set = 0;
        return;
    }
    std::unique_ptr<SkinMesh>& slot = deviceForm ? part.mesh : part.systemMesh;
    std::string error;
    if (!BuildSkinMesh(bytes.data(), bytes.size(), device,
                       deviceForm ? SkinMeshOption::kDeviceSkin : SkinMeshOption::kSystemSkin, part,
                       slot, &error)) {
        // A broken file is always worth a line; a mesh the device refused only in the device
        // form, as before.
        if (error != "mesh")
            LogLine("Skin file broken :%s (%s)", path.c_str(), error.c_str());
        else if (deviceForm)
            LogLine("BinContainer Failed D3DXCreateMeshFVF : GetSkinMesh()-filename:%s",
                    path.c_str());
        // BuildSkinMesh does not touch the slot when it fails, so a mesh from an earlier load has
        // to be dropped here.
        slot.reset();
        desc.set = 0;
        return;
    }
    if (!deviceForm)
        desc.set = 0;
}

uint32_t BinContainer::BindAnimation(AniRecord* record) {
    if (!record)
        return 0;
    uint32_t end = 0;
    if (!current_)
        return record->endTime = 0;
    // Old bindings go first, so a bone without a track in this record does not keep pointers into
    // the keys of another one.
    for (auto& b : current_->bones) {
        b->boundPositionCount = 0;
        b->boundRotationCount = 0;
        b->boundPositions = nullptr;
        b->boundRotations = nullptr;
    }
    // Slot i must exist for each bone i before tracks are moved into place.
    if (record->tracks.size() < current_->bones.size())
        record->tracks.resize(current_->bones.size());
    for (size_t i = 0; i < current_->bones.size(); ++i) {
        SkeletonBone& bone = *current_->bones[i];
        size_t found = record->tracks.size();
        for (size_t j = 0; j < record->tracks.size(); ++j)
            if (!record->tracks[j].boneName.empty() && record->tracks[j].boneName == bone.name) {
                found = j;
                break;
            }
        if (found == record->tracks.size())
            continue;
        // The track is swapped into the slot of its bone, not copied, so the track it displaces
        // stays findable. If bone 2 finds its track in slot 5, the two trade places and a later
        // bone can still match slot 5. This reorders the record itself. The bones borrow its key
        // arrays, so the record must outlive the binding.
        if (found != i)
            std::swap(record->tracks[i], record->tracks[found]);
        AniTrack& t = record->tracks[i];
        bone.anim = t.matrix;
        // Only the translation row is cleared; rotation and scale stay.
        bone.anim._41 = bone.anim._42 = bone.anim._43 = 0.0f;
        bone.boundPositions = t.positions.empty() ? nullptr : t.positions.data();
        bone.boundPositionCount = t.positionCount;
        bone.boundRotations = t.rotations.empty() ? nullptr : t.rotations.data();
        bone.boundRotationCount = t.rotationCount;
        // Entry 0 is the section break, so the last key sits at index rotationCount: with 3 keys
        // that is entry 3 of 4. The end time is the largest such time over the matched bones;
        // position keys do not extend it.
        if (t.rotationCount > 0) {
            uint32_t last =
                static_cast<uint32_t>(t.rotations[static_cast<size_t>(t.rotationCount)].time);
            if (last > end)
                end = last;
        }
    }
    record->endTime = end;
    return end;
}
