#pragma once
// Reads the skeletons (.bon) and body-part meshes (.skin) of characters, monsters and pets,
// keeps every skeleton it read, walks the current one's bones for the model manager's bone tree
// and binds an animation's key tracks to its bones.
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "model/ModelFiles.h"
#include "model/ModelParts.h"

struct AniRecord;
struct AniPositionKey;
struct AniRotationKey;

// Letter tables of the model file names, cut from the table texts the file names come from.
inline constexpr const char* kModelLetterTable = "CMFNGHLTXKSBAEDMCFGHI";
inline constexpr const char* BodyKindLetters = "CMFNGHLT";    // body kind 0..7
inline constexpr const char* ClassLetters = "XKSBAEDMCFGHI";  // class 0..12
inline constexpr const char* PartSlotLetters = "HFCMLO";      // part slot 0..5
// The letter of an index, or '?' outside its table (a bad description names no file).
char BodyKindLetter(int kind);
char ClassLetter(int cls);
char PartSlotLetter(int slot);

struct SkeletonBone {
    modelfiles::Matrix bind = modelfiles::IdentityMatrix();
    modelfiles::Matrix anim = modelfiles::IdentityMatrix();
    std::string name;
    std::string parentName;
    uint8_t flag = 1;
    uint8_t index = 0;
    int32_t boundPositionCount = 0;
    int32_t boundRotationCount = 0;
    int32_t walkCursor = 0;
    // Children in the order they were linked; the list grows, so no skeleton overruns it.
    std::vector<SkeletonBone*> children;
    SkeletonBone* parent = nullptr;
    // Into the bound record's key arrays (entry 0 is the section break); not owned.
    const AniPositionKey* boundPositions = nullptr;
    const AniRotationKey* boundRotations = nullptr;
};

// The bone's bind matrix relative to its parent's (its own bind at a root).
modelfiles::Matrix RelativeToParent(const SkeletonBone& b);

struct SkeletonEntry {
    std::string path;
    std::array<uint8_t, modelfiles::kBonHeaderBytes> header{};
    std::vector<std::unique_ptr<SkeletonBone>> bones;  // file order
    int32_t code = 0;
    int32_t boneCount = 0;

    float HeaderFloat() const;  // 3.0 without an extended header
    float Scale() const;        // 1.0 unless the file gave one in (0, 100]
    // The first bone of that name in file order, or null.
    SkeletonBone* FindBone(const std::string& name) const;
};

// A bone as the walk hands it to the model manager.
struct CurrentBoneRecord {
    modelfiles::Matrix local = modelfiles::IdentityMatrix();  // bind relative to the parent
    uint8_t index = 0;
    uint8_t flag = 1;
};

class BinContainer {
public:
    BinContainer() = default;
    virtual ~BinContainer();
    BinContainer(const BinContainer&) = delete;
    BinContainer& operator=(const BinContainer&) = delete;

    // Reads the file, keeps the entry and makes it current. A missing or broken file gives null
    // and one log line; with boxWhenMissing a missing file also shows the path in a box (the
    // local player's model, which cannot go on without it).
    SkeletonEntry* ReadBonFile(const std::string& path, int32_t code, bool boxWhenMissing = false);
    // The same from bytes already read (the tests and the fuzz target); path is only kept.
    SkeletonEntry* ReadBonBytes(const uint8_t* data, size_t size, const std::string& path,
                                int32_t code);
    SkeletonEntry* FindEntry(int32_t code) const;
    void SelectSkeleton(SkeletonEntry* entry);
    SkeletonEntry* CurrentEntry() const { return current_; }
    int32_t CurrentBoneCount() const { return current_ ? current_->boneCount : 0; }

    // The depth-first walk of the current skeleton.
    void ResetBoneWalk();
    int NextBone();
    int GetCurrentBone(CurrentBoneRecord* record, std::string* name) const;
    const SkeletonBone* WalkPosition() const { return walkPos_; }

    std::vector<std::string> MakeBoneNameBuffer() const;
    std::vector<modelfiles::Matrix> MakeBoneOffsetBuffer() const;

    // The skin of a description: fills the part mesh (device form, or the CPU-skinning form in
    // system memory). A missing or broken file leaves the part without a mesh, logged.
    void LoadSkin(ModelPartDesc& desc, platform::gfx::IDirect3DDevice9* device,
                  ModelPartMesh& part);
    void LoadSkinSystemMemory(ModelPartDesc& desc, platform::gfx::IDirect3DDevice9* device,
                              ModelPartMesh& part);

    // Binds the record's tracks to the current skeleton's bones; the record's new end time.
    uint32_t BindAnimation(AniRecord* record);

    const std::list<std::unique_ptr<SkeletonEntry>>& Entries() const { return entries_; }

private:
    enum class SkinForm { Device, SystemMemory };
    void LoadSkinForm(ModelPartDesc& desc, platform::gfx::IDirect3DDevice9* device,
                      ModelPartMesh& part, SkinForm form);

    std::list<std::unique_ptr<SkeletonEntry>> entries_;  // newest first
    SkeletonEntry* current_ = nullptr;
    SkeletonBone* walkPos_ = nullptr;
    SkeletonBone* walkRoot_ = nullptr;
    bool walkStarted_ = false;
};

// The skin file name of a description below the mesh folder ("CMK00070.skin"); the device form
// knows set pieces (SET_...), the system-memory form loads their plain name. Empty when a
// letter index lies outside its table.
std::string SkinFileName(const ModelPartDesc& desc, bool deviceForm);

// Builds "<root>datas\<folder>\<name>" from the install root, with one separator after the root
// whether or not the root ends in one.
std::string ModelDataPath(const char* folder, const std::string& name);

// The skin's bytes into the part mesh (what LoadSkin does after reading the file); false with
// the reason when the bytes are broken or the mesh cannot be made.
bool BuildSkinMesh(const uint8_t* data, size_t size, platform::gfx::IDirect3DDevice9* device,
                   uint32_t options, ModelPartMesh& part, std::unique_ptr<SkinMesh>& out,
                   std::string* error);
