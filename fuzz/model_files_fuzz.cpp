// The model file readers over arbitrary bytes. The first byte picks the reader (skeleton, skin,
// animation against a small fixed skeleton, part table, add-on mesh with its tassels); the rest
// is the file. A reader that
// looked outside the bytes, or a record whose counts disagree with its arrays, shows up under
// the address sanitizer.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "model/AddOn.h"
#include "model/AniContainer.h"
#include "model/BinContainer.h"
#include "model/ModelFiles.h"
#include "net/NetReader.h"

namespace {

// Volatile, so the compiler must keep each store, and with it the reads that compute the stored
// value.
volatile float gSink;

// Builds a four-bone skeleton once by writing it out with WriteBon and reading those bytes back
// with ReadBonBytes, so animation inputs are all matched against the same bones.
const SkeletonEntry* FixedSkeleton() {
    // Never deleted, so the entry handed out stays valid for every later input.
    static BinContainer* bins = [] {
        auto* b = new BinContainer;
        modelfiles::BonFile bon;
        for (const char* name : {"Bip01", "Bip01 Spine", "Box01", "Bone01a1"})
            bon.bones.push_back({name, "Bip01", modelfiles::IdentityMatrix()});
        modelfiles::Bytes bytes = modelfiles::WriteBon(bon);
        b->ReadBonBytes(bytes.data(), bytes.size(), "fixed.bon", 1);
        return b;
    }();
    return bins->CurrentEntry();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietWorkingFolder();
    // An empty input has no selector byte, and size - 1 would wrap to a huge length.
    if (size < 1)
        return 0;
    // Remainders 0, 1, 2 and 4 have their own cases and 3 goes to default: a first byte of 8 gives
    // 3, the part table, and 9 gives 4, the add-on mesh.
    const uint8_t kind = data[0] % 5;
    const uint8_t* file = data + 1;
    const size_t n = size - 1;
    switch (kind) {
        case 0: {
            BinContainer bins;
            if (SkeletonEntry* e = bins.ReadBonBytes(file, n, "fuzz.bon", 2)) {
                bins.ResetBoneWalk();
                int steps = 0;
                // WalkPosition is tried only when NextBone returns false, and the loop ends when
                // both do. The step limit ends it for any bone hierarchy the file describes: 3
                // bones allow at most 16 steps.
                while (steps < 4 * e->boneCount + 4 && (bins.NextBone() || bins.WalkPosition()))
                    ++steps;
                gSink = e->Scale() + static_cast<float>(bins.MakeBoneOffsetBuffer().size());
            }
            break;
        }
        case 1: {
            modelfiles::SkinFile skin;
            NetReader r(file, static_cast<int>(n));
            if (modelfiles::ReadSkin(r, skin, nullptr))
                gSink = static_cast<float>(skin.vertices.size()) +
                        static_cast<float>(skin.indices.size()) +
                        static_cast<float>(skin.combinations.size());
            break;
        }
        case 2: {
            auto rec = AniContainer::BuildRecord(file, n, FixedSkeleton(), nullptr);
            if (rec) {
                float s = 0;
                for (const AniTrack& t : rec->tracks) {
                    // The index is the count itself, not count - 1, so a non-empty array must hold
                    // at least count + 1 elements: a count of 3 reads the fourth.
                    if (!t.positions.empty())
                        s += t.positions[static_cast<size_t>(t.positionCount)].x;
                    if (!t.rotations.empty())
                        s += t.rotations[static_cast<size_t>(t.rotationCount)].q.w;
                }
                gSink = s;
            }
            break;
        }
        case 4: {
            AddOnFile addOn;
            NetReader r(file, static_cast<int>(n));
            if (ReadAddOnFile(r, addOn, nullptr)) {
                float s = static_cast<float>(addOn.vertices.size() + addOn.indices.size());
                // Calling back() on an empty vector is undefined, so a tassel without vertices
                // adds zero.
                for (const TasselRecord& t : addOn.tassels)
                    s += t.vertices.empty() ? 0.0f : t.vertices.back().y;
                gSink = s;
            }
            break;
        }
        default: {
            std::vector<modelfiles::PartRecord> recs;
            NetReader r(file, static_cast<int>(n));
            if (modelfiles::ReadPartTable(r, recs, nullptr))
                gSink = static_cast<float>(recs.size());
            break;
        }
    }
    return 0;
}
