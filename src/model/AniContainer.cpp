/*
 * Loads animation files and keeps the converted records in one shared list, looked up by
 * normalised name. LoadAni tries the list, then the file itself, then substitute files; ReadFile
 * reads and stores, and BuildRecord turns the file's tracks into key lists placed by skeleton bone
 * index. The list owns the records, and callers get plain pointers that stay valid until Clear.
 * The skeleton isn't part of the key, so a cached record keeps the slots of the skeleton it was
 * read with.
 */
#include "model/AniContainer.h"

#include <cmath>
#include <cstring>

#include "framework/Log.h"
#include "framework/UniCharProcess.h"
#include "model/BinContainer.h"
#include "net/NetReader.h"
#include "platform/fs/FileSystem.h"

namespace gfx = platform::gfx;
using modelfiles::Matrix;

namespace {

// Not owned here, and null until SetLocalPlayerModelLink is called; LoadAni checks for that.
LocalPlayerModelLink* g_localPlayer = nullptr;

constexpr const char* kKeyedPrefixes[] = {"Bip", "Bone", "mangto", "dummy", "temple", "scarf"};
constexpr int kMotion101 = 101;

// Only bones with these prefixes take their keys from the file; BuildRecord gives the others one
// fixed key. The comparison is case-sensitive.
bool HasKeyedPrefix(const std::string& name) {
    for (const char* p : kKeyedPrefixes)
        if (name.compare(0, std::strlen(p), p) == 0)
            return true;
    return false;
}

std::string Normalise(const std::string& name) {
    return CUniCharProcess::ToUpperString(name);
}

}  // namespace

void SetLocalPlayerModelLink(LocalPlayerModelLink* link) {
    g_localPlayer = link;
}

LocalPlayerModelLink* GetLocalPlayerModelLink() {
    return g_localPlayer;
}

float AniRecord::TicksPerSecond() const {
    // A frame rate of 0 in the header selects the default speed.
    uint8_t fps = header[modelfiles::kAniFpsOffset];
    return fps ? static_cast<float>(fps) * kAniTicksPerFrame : kAniDefaultTicksPerSecond;
}

AniContainer& Animations() {
    static AniContainer cache;
    return cache;
}

AniContainer::~AniContainer() {
    Clear();
}

void AniContainer::Clear() {
    records_.clear();
}

AniRecord* AniContainer::FindAni(const std::string& name) const {
    const std::string key = Normalise(name);
    // New records go to the front, so after a forced reload the newest one is found first.
    for (const auto& r : records_)
        if (r->name == key)
            return r.get();
    return nullptr;
}

// A request whose own file is missing is answered by the record already read from the same
// fallback file, whichever request read it.
AniRecord* AniContainer::FindSubstitute(const std::string& fallbackKey) const {
    for (const auto& r : records_)
        if (r->substituted && r->fileRead == fallbackKey)
            return r.get();
    return nullptr;
}

std::unique_ptr<AniRecord> AniContainer::BuildRecord(const uint8_t* data, size_t size,
                                                     const SkeletonEntry* skeleton,
                                                     std::string* error) {
    modelfiles::AniFile file;
    // The reader takes an int length, so larger sizes are cut to the int maximum.
    NetReader r(data, size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size));
    if (!modelfiles::ReadAni(r, file, error))
        return nullptr;
    auto rec = std::make_unique<AniRecord>();
    rec->header = modelfiles::ConvertAniHeader(file.headerBlock.data());
    modelfiles::SetHeaderI32(rec->header.data(), modelfiles::kAniClearedOffset, 0);
    int32_t start = rec->StartTime();
    // A start time of 0 is replaced and written back to the header, because every key time below
    // is shifted by it.
    if (start == 0) {
        start = kAniDefaultStartTime;
        modelfiles::SetHeaderI32(rec->header.data(), modelfiles::kAniStartTimeOffset, start);
    }
    // This counts the tracks in the file, while the tracks array has one slot per bone. The two
    // can differ, so it is no bound for indexing tracks.
    rec->trackCount = static_cast<int32_t>(file.tracks.size());
    const size_t slots = skeleton ? skeleton->bones.size() : 0;
    rec->tracks.resize(slots);
    for (const modelfiles::AniFileTrack& ft : file.tracks) {
        const SkeletonBone* bone = skeleton ? skeleton->FindBone(ft.bone) : nullptr;
        // Tracks for bones the skeleton lacks are dropped; without a skeleton that is all of them.
        if (!bone)
            continue;
        AniTrack& t = rec->tracks[bone->index];
        t.boneName = ft.bone.substr(0, 49);
        t.matrix = ft.matrix;
        const bool keyed = HasKeyedPrefix(ft.bone);
        // Slot 0 is a marker, so real keys start at index 1 and the counts below leave it out.
        t.positions.assign(1, AniPositionKey{static_cast<int32_t>(kAniSectionBreak), 0, 0, 0});
        if (keyed && !ft.positions.empty()) {
            for (const auto& k : ft.positions)
                t.positions.push_back({k.time + start, k.x, k.y, k.z});
        } else {
            // Without usable keys the bone stays at its skeleton offset from its parent.
            Matrix local = RelativeToParent(*bone);
            t.positions.push_back({start, local._41, local._42, local._43});
        }
        t.positionCount = static_cast<int32_t>(t.positions.size() - 1);
        t.rotations.assign(1, AniRotationKey{static_cast<int32_t>(kAniSectionBreak), {0, 0, 0, 1}});
        if (keyed && !ft.rotations.empty()) {
            for (const auto& k : ft.rotations) {
                const float half = k.angle * 0.5f, s = std::sin(half);
                AniRotationKey key;
                key.time = k.time + start;
                // Axis and angle become a quaternion with w negated: 90 degrees about z gives (0,
                // 0, 0.707, -0.707).
                key.q = gfx::D3DXQUATERNION(k.x * s, k.y * s, k.z * s, -std::cos(half));
                // File rotations are relative to the previous key, so each is multiplied onto the
                // last to give an accumulated one. The size test skips the marker in slot 0.
                if (t.rotations.size() >= 2)
                    gfx::D3DXQuaternionMultiply(&key.q, &key.q, &t.rotations.back().q);
                t.rotations.push_back(key);
            }
            // The last key stands for the latest time, which relies on keys being in time order.
            uint32_t last = static_cast<uint32_t>(t.rotations.back().time);
            if (last > rec->endTime)
                rec->endTime = last;
        } else {
            AniRotationKey key;
            key.time = start;
            gfx::D3DXQuaternionRotationMatrix(&key.q, &t.matrix);
            // Gives the fixed key the same sign convention as the keyed rotations.
            key.q.w = -key.q.w;
            t.rotations.push_back(key);
        }
        t.rotationCount = static_cast<int32_t>(t.rotations.size() - 1);
    }
    return rec;
}

// Returns null both for a missing and for a broken file, but logs only the broken one. The list is
// touched only after a successful build.
AniRecord* AniContainer::ReadFile(const std::string& key, const std::string& file, bool substituted,
                                  const SkeletonEntry* skeleton) {
    const std::string path = ModelDataPath("animation", file);
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes))
        return nullptr;
    std::string error;
    std::unique_ptr<AniRecord> rec = BuildRecord(bytes.data(), bytes.size(), skeleton, &error);
    if (!rec) {
        LogLine("Animation file broken :%s (%s)", path.c_str(), error.c_str());
        return nullptr;
    }
    rec->name = key;
    rec->substituted = substituted ? 1 : 0;
    rec->fileRead = Normalise(file);
    // With a forced reload the older record stays in the list behind this one, so pointers already
    // handed out remain valid.
    records_.push_front(std::move(rec));
    return records_.front().get();
}

AniRecord* AniContainer::LoadAni(const std::string& name, const SkeletonEntry* skeleton,
                                 bool forceReload) {
    const std::string key = Normalise(name.substr(0, 259));
    if (key.empty())
        return nullptr;
    if (!forceReload)
        if (AniRecord* hit = FindAni(key))
            return hit;
    // Once the own file exists its result is final: if it is broken, no substitute is tried.
    if (platform::fs::Exists(ModelDataPath("animation", key)))
        return ReadFile(key, key, false, skeleton);

    // The own file is missing: the 'C' form of the name, then motion 101 of the local player.
    std::string fallback = key;
    // Names starting with M change their second letter, so MA0101.ANI becomes MC0101.ANI; others
    // change the third. MN names stay as they are and get no substitute.
    if (key[0] == 'M') {
        if (key.size() >= 2 && key[1] != 'N')
            fallback[1] = 'C';
    } else if (key.size() >= 3) {
        fallback[2] = 'C';
    }
    const bool substituted = !(key[0] == 'M' && key.size() >= 2 && key[1] == 'N');
    if (substituted && !forceReload)
        if (AniRecord* hit = FindSubstitute(Normalise(fallback)))
            return hit;
    if (AniRecord* rec = ReadFile(key, fallback, substituted, skeleton))
        return rec;
    // Only M names other than MN go on to the local player's motion.
    if (key[0] != 'M' || (key.size() >= 2 && key[1] == 'N'))
        return nullptr;

    int kind = 0, cls = 0;
    LocalPlayerModelLink* player = GetLocalPlayerModelLink();
    if (!player || !player->LocalPlayerLook(&kind, &cls) || (kind != 1 && kind != 2))
        return nullptr;
    char motion[32];
    // The number is padded to four digits, so 101 is written as 0101.
    std::snprintf(motion, sizeof motion, "M%c%c%04d.ani", BodyKindLetter(kind), ClassLetter(cls),
                  kMotion101);
    // Keyed by its own normalised name, so the next request finds it instead of reading it again.
    const std::string motionKey = Normalise(motion);
    if (!forceReload)
        if (AniRecord* hit = FindAni(motionKey))
            return hit;
    return ReadFile(motionKey, motion, false, skeleton);
}
