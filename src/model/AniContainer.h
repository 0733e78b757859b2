#pragma once
// The process-wide cache of skeletal animations (.ani): a request names the file and the
// skeleton it drives and gets the record with one key track per bone of that skeleton.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "model/ModelFiles.h"
#include "platform/gfx/d3dx/D3DXMath.h"

struct SkeletonEntry;

constexpr uint32_t kAniSectionBreak = 0xFFFF;  // the time of a key that ends a section
constexpr int32_t kAniDefaultStartTime = 320;
constexpr int kAniTicksPerFrame = 160;
constexpr float kAniDefaultTicksPerSecond = 4800.0f;

struct AniPositionKey {
    int32_t time = 0;
    float x = 0, y = 0, z = 0;
};

struct AniRotationKey {
    int32_t time = 0;
    platform::gfx::D3DXQUATERNION q{0, 0, 0, 1};
};

// Entry 0 of both arrays is the section break; entries 1..count are the keys.
struct AniTrack {
    std::string boneName;
    modelfiles::Matrix matrix = modelfiles::IdentityMatrix();
    std::vector<AniPositionKey> positions;
    int32_t positionCount = 0;
    std::vector<AniRotationKey> rotations;
    int32_t rotationCount = 0;
};

struct AniRecord {
    std::string name;  // the normalised request (upper case, full length)
    modelfiles::AniHeaderBytes header{};
    int32_t trackCount = 0;
    // One slot per bone index of the skeleton the record was read for (grown when it is bound
    // to a larger one).
    std::vector<AniTrack> tracks;
    uint8_t bound = 0;
    uint8_t substituted = 0;
    uint32_t endTime = 0;
    std::string fileRead;  // the upper-cased file name that was read

    int32_t StartTime() const {
        return modelfiles::HeaderI32(header.data(), modelfiles::kAniStartTimeOffset);
    }
    float TicksPerSecond() const;
};

// The local player's look, for the motion-101 fallback (the character code answers).
class LocalPlayerModelLink {
public:
    // True with the body-kind and class indices while a local player exists.
    virtual bool LocalPlayerLook(int* bodyKind, int* classIndex) = 0;

protected:
    ~LocalPlayerModelLink() = default;
};
void SetLocalPlayerModelLink(LocalPlayerModelLink* link);  // null: no local player
LocalPlayerModelLink* GetLocalPlayerModelLink();  // owner: characters (null before they install it)

class AniContainer {
public:
    AniContainer() = default;
    virtual ~AniContainer();
    AniContainer(const AniContainer&) = delete;
    AniContainer& operator=(const AniContainer&) = delete;

    AniRecord* LoadAni(const std::string& name, const SkeletonEntry* skeleton, bool forceReload);
    AniRecord* FindAni(const std::string& name) const;
    void Clear();
    size_t Count() const { return records_.size(); }

    // The record from bytes already read (the tests and the fuzz target); null when broken.
    static std::unique_ptr<AniRecord> BuildRecord(const uint8_t* data, size_t size,
                                                  const SkeletonEntry* skeleton,
                                                  std::string* error);

private:
    AniRecord* FindSubstitute(const std::string& fallbackKey) const;
    AniRecord* ReadFile(const std::string& key, const std::string& file, bool substituted,
                        const SkeletonEntry* skeleton);

    std::list<std::unique_ptr<AniRecord>> records_;  // newest first
};

// The one cache of the process.
AniContainer& Animations();
