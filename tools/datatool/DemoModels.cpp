/*
 * Generates the demo's skeletons, skins, textures and animations in memory and writes them under
 * the names built from kind, class, part and motion number. One bone table feeds it all: the
 * skeleton takes absolute positions from it, the animations take offsets between parent and child,
 * and the box skins look up their bone's index. WriteDemoModels is the entry; it writes the NPCs
 * and pets first, then the sets that DemoModelSets lists with their hair, and last the empty part
 * tables. File contents shared by several models are encoded once and written many times. The
 * first failed write ends the run and leaves the earlier files in place.
 */
#include "DemoModels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Demo.h"
#include "DemoCharacters.h"
#include "DemoLooks.h"
#include "model/AddOn.h"
#include "model/BinContainer.h"
#include "model/ModelFiles.h"

namespace fs = std::filesystem;
using modelfiles::Bytes;

namespace datatool {

namespace {

// Positions are absolute, not relative to the parent, and the parent is found by name. The order
// of the table is the order of the skeleton's bones and of the animation tracks: Bip01 must stay
// first, because NpcMotion moves track 0 as the root.
struct BipedBone {
    const char* name;
    const char* parent;
    float x, y, z;  // bind position in model space
};

// About thirty bones with every name the model and character code look up, in units before
// kDemoBodyScale.
constexpr BipedBone kBiped[] = {
    {"Bip01", "", 0, 9.5f, 0},
    {"Bip01 Pelvis", "Bip01", 0, 9.5f, 0},
    {"Bip01 Spine", "Bip01 Pelvis", 0, 10.5f, 0},
    {"Bip01 Spine1", "Bip01 Spine", 0, 12.0f, 0},
    {"Bip01 Neck", "Bip01 Spine1", 0, 14.5f, 0},
    {"Bip01 Head", "Bip01 Neck", 0, 15.5f, 0},
    {"dummy_head", "Bip01 Head", 0, 17.5f, 0},
    {"Bip01 L Clavicle", "Bip01 Neck", 0.8f, 14.2f, 0},
    {"Bip01 L UpperArm", "Bip01 L Clavicle", 1.8f, 14.2f, 0},
    {"Bip01 L Forearm", "Bip01 L UpperArm", 3.6f, 14.2f, 0},
    {"Bip01 L Hand", "Bip01 L Forearm", 5.2f, 14.2f, 0},
    {"Bip01 L Finger0", "Bip01 L Hand", 5.9f, 14.2f, 0},
    {"dummy_weapon02", "Bip01 L Hand", 5.5f, 14.2f, 0},
    {"Bip01 R Clavicle", "Bip01 Neck", -0.8f, 14.2f, 0},
    {"Bip01 R UpperArm", "Bip01 R Clavicle", -1.8f, 14.2f, 0},
    {"Bip01 R Forearm", "Bip01 R UpperArm", -3.6f, 14.2f, 0},
    {"Bip01 R Hand", "Bip01 R Forearm", -5.2f, 14.2f, 0},
    {"Bip01 R Finger0", "Bip01 R Hand", -5.9f, 14.2f, 0},
    {"dummy_weapon", "Bip01 R Hand", -5.5f, 14.2f, 0},
    {"dummy_right", "Bip01 R Hand", -5.5f, 14.0f, 0},
    {"Bip01 L Thigh", "Bip01 Pelvis", 0.9f, 9.2f, 0},
    {"Bip01 L Calf", "Bip01 L Thigh", 0.9f, 5.0f, 0},
    {"Bip01 L Foot", "Bip01 L Calf", 0.9f, 0.8f, 0},
    {"Bip01 L Toe0", "Bip01 L Foot", 0.9f, 0.2f, 1.0f},
    {"Bip01 R Thigh", "Bip01 Pelvis", -0.9f, 9.2f, 0},
    {"Bip01 R Calf", "Bip01 R Thigh", -0.9f, 5.0f, 0},
    {"Bip01 R Foot", "Bip01 R Calf", -0.9f, 0.8f, 0},
    {"Bip01 R Toe0", "Bip01 R Foot", -0.9f, 0.2f, 1.0f},
    {"Bip01 Ponytail1", "Bip01 Head", 0, 16.5f, -0.8f},
    {"Bip01 Tail", "Bip01 Pelvis", 0, 9.0f, -0.8f},
};
// Counted from the table, so a new bone needs no second edit here.
constexpr int kBipedBones = sizeof(kBiped) / sizeof(kBiped[0]);

// Two kinds times seven classes make the 14 sets of DemoModelSets; the pets and NPCs have tables
// of their own.
constexpr int kDemoKinds[] = {1, 2};
constexpr int kDemoClassFirst = 1, kDemoClassLast = 7;
constexpr int kDemoPartSlots = 5;
constexpr int kDemoPartNumber = 1;
// Bone influences per vertex in the skins' vertex layout. The boxes are rigid, so BoxSkin puts the
// whole weight on the first one.
constexpr int kDemoInfluences = 2;
// Animation numbers: the select screen's idle, selected-idle, put-down and select motions
// (1..28) and the stand motion play the idle; 103 is the walk.
constexpr int kIdleFirst = 1, kIdleLast = 28, kStand = 101, kWalk = 103;
// The stand the web shop's try-on window plays while a wing is worn: the wing rides the weapon
// dummies, which this stand holds at the middle of the back instead of in the hands.
constexpr int kWingStand = 122;
// A model-space point before kDemoBodyScale, like the bones' positions. The robe's box ends at z =
// 1.6, so 1.9 keeps the dummies 0.3 clear of it.
constexpr float kWingBackX = 0.0f, kWingBackY = 6.5f, kWingBackZ = 1.9f;
// Both ends are included, which makes 15 motions.
constexpr int kRideFirst = 601, kJointLast = 615;

// The bone that each part slot (head, face, robe, hands, legs) hangs on, and its box.
struct PartBox {
    // The box spans minY to maxY in model space and halfWidth to either side of x = 0 and z = 0.
    // The bone decides what moves the box, not where it stands.
    const char* bone;
    float minY, maxY, halfWidth;
};
constexpr PartBox kPartBoxes[kDemoPartSlots] = {
    {"Bip01 Head", 15.5f, 17.8f, 1.0f},  {"Bip01 Head", 15.8f, 17.0f, 0.9f},
    {"Bip01 Spine1", 9.0f, 14.8f, 1.6f}, {"Bip01 R Hand", 13.7f, 14.7f, 0.5f},
    {"Bip01 L Thigh", 0.0f, 9.3f, 1.4f},
};

// The result is a position in kBiped, and so in the written skeleton. An unknown name gives 0, the
// same answer as Bip01, so a misspelt bone ties its box to the root without any error.
int BoneIndex(const char* name) {
    for (int i = 0; i < kBipedBones; ++i)
        if (std::string(kBiped[i].name) == name)
            return i;
    return 0;
}

// Returns a pointer into the constant table, or null for Bip01, whose empty parent name matches no
// bone. Animation handles the null; WingStand relies on its two dummies having a hand as parent.
const BipedBone* Parent(const BipedBone& b) {
    for (const BipedBone& p : kBiped)
        if (std::string(p.name) == b.parent)
            return &p;
    return nullptr;
}

// Builds the skeleton in the bind pose: no bone is rotated, and the translation row holds the
// scaled absolute position. Bip01 L Hand at x 5.2 and y 14.2 lands at 4.42 and 12.07.
modelfiles::BonFile Biped() {
    modelfiles::BonFile bon;
    bon.extended = true;
    bon.SetHeaderFloat(3.0f);
    bon.SetStoredScale(1.0f);
    for (const BipedBone& b : kBiped) {
        modelfiles::Matrix m = modelfiles::IdentityMatrix();
        m._41 = b.x * kDemoBodyScale, m._42 = b.y * kDemoBodyScale, m._43 = b.z * kDemoBodyScale;
        bon.bones.push_back({b.name, b.parent, m});
    }
    return bon;
}

// Makes an upright box of 8 vertices and 12 triangles that follows one bone rigidly. The slot
// becomes the attribute id; the bounds are the box itself, already scaled.
modelfiles::SkinFile BoxSkin(const PartBox& box, int slot) {
    modelfiles::SkinFile s;
    s.version = 5;
    s.format = kDemoInfluences;
    const float w = box.halfWidth * kDemoBodyScale;
    const float minY = box.minY * kDemoBodyScale, maxY = box.maxY * kDemoBodyScale;
    s.boundsMin[0] = -w, s.boundsMin[1] = minY, s.boundsMin[2] = -w;
    s.boundsMax[0] = w, s.boundsMax[1] = maxY, s.boundsMax[2] = w;
    // These indices point into the combination's own bone list, not into the skeleton: entry 0
    // there is set to the box's bone further down.
    const uint8_t idx[4] = {0, 0, 0, 0};
    const float weight[1] = {1.0f};
    // The bits of i pick the corner: bit 0 the side in x, bit 1 top or bottom, bit 2 the side in
    // z. Corner 5 is binary 101, so it lies at +w, minY, +w. The index list depends on this
    // numbering.
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {(i & 1) ? w : -w, (i & 2) ? maxY : minY, (i & 4) ? w : -w};
        // Normals point level outwards from the middle axis, about 0.7071 in x and z. The small
        // addend keeps a box of zero width from dividing by zero.
        const float len = std::sqrt(p[0] * p[0] + p[2] * p[2]) + 1e-6f;
        const float n[3] = {p[0] / len, 0, p[2] / len};
        modelfiles::PutSkinVertex(s.vertices, kDemoInfluences, p, weight, idx, n,
                                  (i & 1) ? 1.0f : 0.0f, (i & 2) ? 0.0f : 1.0f);
    }
    s.vertexCount = 8;
    // The six faces of the box, two triangles each.
    s.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    modelfiles::SkinCombination c;
    c.attribId = static_cast<uint32_t>(slot);  // the instance's texture of this slot
    c.faceCount = 12;
    c.vertexCount = 8;
    c.bones[0] = static_cast<uint32_t>(BoneIndex(box.bone));
    s.combinations.push_back(c);
    return s;
}

// The slot indexes kPartBoxes unchecked, so it must be 0 to 4.
modelfiles::SkinFile PartSkin(int slot) {
    return BoxSkin(kPartBoxes[slot], slot);
}

// The head of a hair style (part slot 0, numbered by the style's hair code): the first style of
// a table stands up high and narrow, the second hangs low and wide, so that a close-up tells
// them apart.
modelfiles::SkinFile HairSkin(int styleIndex) {
    // This is a copy, so the shared head box keeps its size. Even styles reach from 15.5 up to
    // 19.4, odd ones from 14.3 to 17.8, both before scaling; a third style would look like the
    // first.
    PartBox box = kPartBoxes[0];
    if (styleIndex % 2 == 0) {
        box.maxY += 1.6f;
        box.halfWidth = 0.7f;
    } else {
        box.minY -= 1.2f;
        box.halfWidth = 1.5f;
    }
    return BoxSkin(box, 0);
}

}  // namespace

// Starts from the robe and appends the hands and the legs, giving 24 vertices and three
// combinations. The parts keep separate combinations because each hangs on a bone of its own, but
// they share one attribute id and so one texture.
modelfiles::SkinFile DemoWholeBodySkin(int slot) {
    modelfiles::SkinFile s = PartSkin(2);
    s.combinations[0].attribId = static_cast<uint32_t>(slot);
    for (int part : {3, 4}) {
        const modelfiles::SkinFile more = PartSkin(part);
        // Both counts must be read before anything is appended, since they are where the new part
        // starts: vertex 8 and face 12 for the hands, vertex 16 and face 24 for the legs.
        const uint32_t firstVertex = static_cast<uint32_t>(s.vertexCount);
        const uint32_t firstFace = static_cast<uint32_t>(s.FaceCount());
        s.vertices.insert(s.vertices.end(), more.vertices.begin(), more.vertices.end());
        // A part's indices count from its own first vertex; without the shift the hands and legs
        // would be drawn with the robe's corners.
        for (uint16_t i : more.indices)
            s.indices.push_back(static_cast<uint16_t>(i + firstVertex));
        s.vertexCount += more.vertexCount;
        modelfiles::SkinCombination c = more.combinations[0];
        c.attribId = static_cast<uint32_t>(slot);
        c.faceStart = firstFace;
        c.vertexStart = firstVertex;
        s.combinations.push_back(c);
        // The bounds grow to enclose the added part. The legs pull the lower y from the robe's
        // 7.65 down to 0, while the width stays the robe's.
        for (int a = 0; a < 3; ++a) {
            s.boundsMin[a] = std::min(s.boundsMin[a], more.boundsMin[a]);
            s.boundsMax[a] = std::max(s.boundsMax[a], more.boundsMax[a]);
        }
    }
    return s;
}

namespace {

// swing: radians the limbs swing through; the keys accumulate, so each key after the first
// holds the change from the one before.
modelfiles::AniFile Animation(float swing, int frames) {
    // Gives each bone a track of five evenly spaced keys. Thighs and upper arms go through one
    // full sine wave about the x axis; the other bones keep their bind pose and are carried along
    // by their parents.
    modelfiles::AniFile a = modelfiles::AniFile::WithHeader(0, 0);
    const int keys = 5;
    for (const BipedBone& b : kBiped) {
        modelfiles::AniFileTrack t;
        t.bone = b.name;
        const BipedBone* p = Parent(b);
        // Tracks hold the offset from the parent, unlike the skeleton. The left forearm gets (3.6
        // - 1.8) * 0.85 = 1.53 in x; the root has no parent and keeps its full height, 9.5 * 0.85
        // = 8.075.
        const float lx = (b.x - (p ? p->x : 0)) * kDemoBodyScale;
        const float ly = (b.y - (p ? p->y : 0)) * kDemoBodyScale;
        const float lz = (b.z - (p ? p->z : 0)) * kDemoBodyScale;
        const std::string n = b.name;
        const bool limb =
            n.find("Thigh") != std::string::npos || n.find("UpperArm") != std::string::npos;
        // Left and right limbs swing against each other. Bones without a side also get -1 here,
        // which has no effect because their angle is 0.
        const float sign = n.find(" L ") != std::string::npos ? 1.0f : -1.0f;
        float previous = 0;
        for (int k = 0; k < keys; ++k) {
            // A frame is 160 ticks, so 30 frames put the keys at 0, 1200, 2400, 3600 and 4800.
            const int32_t time = k * frames * 160 / (keys - 1);
            t.positions.push_back({time, lx, ly, lz});
            const float angle =
                limb ? sign * swing * std::sin(6.2831853f * float(k) / float(keys - 1)) : 0.0f;
            // With a swing of 0.6 a left thigh stands at 0, 0.6, 0, -0.6, 0, and the stored
            // changes are 0, 0.6, -0.6, -0.6, 0.6. They add up to nothing, so the motion ends
            // where it began and can loop.
            t.rotations.push_back({time, 1.0f, 0, 0, k == 0 ? angle : angle - previous});
            previous = angle;
        }
        a.tracks.push_back(t);
    }
    return a;
}

// Overwrites the file at rel below installDir and makes its folders first.
bool WriteFile(const std::string& installDir, const std::string& rel, const Bytes& bytes,
               std::string* error) {
    const fs::path p = fs::path(installDir) / rel;
    // A folder that could not be made is not reported here; the open then fails and the stream
    // test below returns the error with the path.
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        *error = "cannot write " + p.string();
        return false;
    }
    return true;
}

// The number is padded to four digits, so the walk 103 becomes 0103. WriteDemoModels searches for
// exactly that text to choose the walk, so the padding and the search belong together.
std::string AnimationName(int kind, int cls, int number) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "M%c%c%04d.ani", BodyKindLetter(kind), ClassLetter(cls), number);
    return buf;
}

// The idle without its swing, both weapon dummies behind the back (just outside the robe's box).
modelfiles::AniFile WingStand() {
    modelfiles::AniFile a = Animation(0.0f, 60);
    for (modelfiles::AniFileTrack& t : a.tracks) {
        if (t.bone != "dummy_weapon" && t.bone != "dummy_weapon02")
            continue;
        // No bone of the chain turns, so the dummy's offset from its hand is the whole move.
        const BipedBone* hand = Parent(kBiped[BoneIndex(t.bone.c_str())]);
        // Each key gets the same offset, so the dummies hold still. The right one moves by (0 +
        // 5.2) * 0.85 = 4.42 in x, (6.5 - 14.2) * 0.85 = -6.545 in y and 1.615 in z; the left one
        // mirrors the x, and both meet at the same point.
        for (modelfiles::AniFilePositionKey& k : t.positions) {
            k.x = (kWingBackX - hand->x) * kDemoBodyScale;
            k.y = (kWingBackY - hand->y) * kDemoBodyScale;
            k.z = (kWingBackZ - hand->z) * kDemoBodyScale;
        }
    }
    return a;
}

}  // namespace

// Opens the file-local Animation to other sources, with the same swing and frame rules.
modelfiles::AniFile DemoBipedAnimation(float swing, int frames) {
    return Animation(swing, frames);
}

// The list is built on the first call and lives until the program ends, so the reference may be
// kept. Position i is the bone's index in the skeleton.
const std::vector<std::string>& DemoBipedBoneNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const BipedBone& b : kBiped)
            v.push_back(b.name);
        return v;
    }();
    return names;
}

// Builds names without touching the disk. A set has 5 skin paths, whose position is the part slot,
// and 45 animation paths: 28 idles, the stand, the walk and 15 ride and joint motions. The wing
// stand and the hair are not listed; WriteDemoModels adds them itself.
std::vector<DemoModelSet> DemoModelSets() {
    std::vector<DemoModelSet> sets;
    for (int kind : kDemoKinds)
        for (int cls = kDemoClassFirst; cls <= kDemoClassLast; ++cls) {
            DemoModelSet s{kind, cls, {}, {}, {}};
            s.bonePath =
                std::string("datas/bone/Bone") + BodyKindLetter(kind) + ClassLetter(cls) + ".bon";
            for (int slot = 0; slot < kDemoPartSlots; ++slot) {
                ModelPartDesc d;
                d.partSlot = slot, d.bodyKind = kind, d.classIndex = cls,
                d.number = kDemoPartNumber;
                s.skinPaths.push_back("datas/mesh/" + SkinFileName(d, true));
            }
            for (int n = kIdleFirst; n <= kIdleLast; ++n)
                s.animationPaths.push_back("datas/animation/" + AnimationName(kind, cls, n));
            s.animationPaths.push_back("datas/animation/" + AnimationName(kind, cls, kStand));
            s.animationPaths.push_back("datas/animation/" + AnimationName(kind, cls, kWalk));
            // Riding a pet (the four ride sets) and the motions played together with one.
            for (int n = kRideFirst; n <= kJointLast; ++n)
                s.animationPaths.push_back("datas/animation/" + AnimationName(kind, cls, n));
            sets.push_back(std::move(s));
        }
    return sets;
}

// A row here is enough for WriteDemoPetModels to write the three variants of that kind.
const std::vector<DemoPetModel>& DemoPetModels() {
    static const std::vector<DemoPetModel> models = {
        {4, 0xFFF0A0C0},  // pink
        {5, 0xFF60D0F0},  // sky blue
        {6, 0xFFF08020},  // orange
        {7, 0xFFA060F0},  // violet
    };
    return models;
}

// The number goes into the file names as five digits, so it must be unique: a second row with the
// same number would overwrite the first one's files.
const std::vector<DemoNpcModel>& DemoNpcModels() {
    static const std::vector<DemoNpcModel> models = {
        {1, 0xFF3080E0},      // the shopkeeper: blue
        {2, 0xFF906030},      // the smith: brown
        {3, 0xFF20A090},      // the merchant: teal
        {4, 0xFFE0E0E0},      // the wedding hall's officiant: white
        {5, 0xFFD0A020},      // the arena keeper: gold
        {15001, 0xFF40C040},  // the melee monster: green
        {15002, 0xFFE0D040},  // the archer: yellow
        {15003, 0xFFE04020},  // the fire-ball caster: red
        {15450, 0xFFF060C0},  // the war's side-1 captain (the kill cut-in's fighter): pink
        {15452, 0xFF60E0F0},  // the war's side-2 captain: cyan
        {15454, 0xFFE020E0},  // the gate door the NPC services road opens: magenta
        {15349, 0xFFB0B0B0},  // the guild war's two gate NPCs of map 7001: grey
        {15350, 0xFF808080},
    };
    return models;
}

namespace {

// The monsters' motions of the biped: the walk moves the root along -z (the model's forward),
// the death lays the body down and holds, the attacks swing with one hit frame at their middle.
modelfiles::AniFile NpcMotion(int motion) {
    // Frames and swing follow from the motion number: 22 and 23 walk for 30 frames, 27 falls in
    // 20, 28 and above strike in 24, and the rest last 60. Of these, 24 swings by 0.3 and 21
    // barely moves.
    const bool walk = motion == 22 || motion == 23;
    const int frames = walk ? 30 : motion == 27 ? 20 : motion >= 28 ? 24 : 60;
    const float swing = walk ? 0.6f : motion >= 28 ? 1.0f : motion == 24 ? 0.3f : 0.05f;
    modelfiles::AniFile a = Animation(swing, frames);
    const int32_t end = frames * 160;
    // One mark is stored, at half the length: 24 frames are 3840 ticks, so the hit falls at 1920.
    if (motion >= 28) {
        modelfiles::SetHeaderI32(a.headerBlock.data(), modelfiles::kAniMarkCountOffset, 1);
        modelfiles::SetHeaderI32(a.headerBlock.data(), modelfiles::kAniHitTimesOffset, end / 2);
    }
    // Relies on Bip01 being the first row of kBiped. Moving this track moves the whole body, since
    // the other bones descend from it.
    modelfiles::AniFileTrack& root = a.tracks[0];  // Bip01
    const size_t keys = root.positions.size();
    for (size_t k = 0; k < keys; ++k) {
        const float t = keys > 1 ? static_cast<float>(k) / static_cast<float>(keys - 1) : 0.0f;
        // Position keys are absolute, so the share t of the whole way is taken off each one. At
        // 4800 ticks a second the 30 frames last one second, and z runs 0, -1.25, -2.5, -3.75, -5.
        if (walk)
            root.positions[k].z -= kDemoNpcWalkSpeed * (static_cast<float>(end) / 4800.0f) * t;
        // The root sinks by 7 * 0.85 = 5.95, from 8.075 to 2.125. Rotation keys add up, so the 1.4
        // radians, about 80 degrees, are split into four steps of 0.35 after a first key of 0.
        if (motion == 27) {
            root.positions[k].y -= 7.0f * kDemoBodyScale * t;
            root.rotations[k].x = 1, root.rotations[k].y = 0, root.rotations[k].z = 0;
            root.rotations[k].angle = k == 0 ? 0.0f : 1.4f / static_cast<float>(keys - 1);
        }
    }
    return a;
}

// The motion takes two digits and a fixed 0 follows: number 15001 with motion 22 ends in
// 15001220.ani.
std::string NpcMotionName(int number, int motion) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "M%c%c%05d%02d0.ani", BodyKindLetter(3), ClassLetter(1),
                  number, motion);
    return buf;
}

// The pet's first look wears its kind's colour; the other two (the pet look window's) are
// the same colour lighter and darker, so that a changed look is seen.
uint32_t DemoPetLookColour(const DemoPetModel& pet, int classIndex) {
    // Class 9 keeps the colour, 10 moves each channel two thirds of the way to 255, and any other
    // class divides it by three. Pink 0xFFF0A0C0 becomes 0xFFFADFEA for 10 and 0xFF503540 for 11.
    // The alpha is carried over unchanged, and no channel can pass 255 and spill into the next.
    if (classIndex == 9)
        return pet.colour;
    uint32_t out = pet.colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (pet.colour >> shift) & 0xFFu;
        const uint32_t v = classIndex == 10 ? c + (255 - c) * 2 / 3 : c / 3;
        out |= v << shift;
    }
    return out;
}

// The variants share skeleton, skins and motions and differ in file names and texture colour.
// Textures take the stem of their skin's file name, so the two must be named from the same part
// description.
bool WriteDemoPetModels(const std::string& installDir, std::string* error) {
    const Bytes bone = modelfiles::WriteBon(Biped());
    Bytes skins[kDemoPartSlots];
    for (int slot = 0; slot < kDemoPartSlots; ++slot)
        skins[slot] = modelfiles::WriteSkin(PartSkin(slot));
    const Bytes idle = modelfiles::WriteAni(Animation(0.05f, 60));
    const Bytes walk = modelfiles::WriteAni(Animation(0.6f, 30));
    const Bytes strike = modelfiles::WriteAni(Animation(1.0f, 24));
    for (const DemoPetModel& pet : DemoPetModels())
        for (int cls = 9; cls <= 11; ++cls) {
            const std::string bonePath =
                std::string("datas/bone/Bone") + BodyKindLetter(pet.kind) + ClassLetter(cls) + ".bon";
            if (!WriteFile(installDir, bonePath, bone, error))
                return false;
            for (int slot = 0; slot < kDemoPartSlots; ++slot) {
                ModelPartDesc d;
                d.partSlot = slot, d.bodyKind = pet.kind, d.classIndex = cls, d.number = 1;
                const std::string skin = SkinFileName(d, true);
                if (!WriteFile(installDir, "datas/mesh/" + skin, skins[slot], error))
                    return false;
                const std::string tex =
                    "datas/Texture/" + fs::path(skin).stem().string() + ".d2s";
                if (!WriteDemoSolidTexture(installDir, tex, DemoPetLookColour(pet, cls), error))
                    return false;
            }
            for (int m : kDemoPetMotions) {
                // Motions 3 and 4 walk, those from 200 up strike, and the remaining 1, 2, 101 and
                // 102 idle. The walk swings the limbs on the spot: unlike an NPC's, it does not
                // move the root.
                const Bytes& a = m == 3 || m == 4 ? walk : m >= 200 ? strike : idle;
                if (!WriteFile(installDir, "datas/animation/" + AnimationName(pet.kind, cls, m), a,
                               error))
                    return false;
            }
        }
    return true;
}

// The NPCs share one skeleton, body, weapon and set of motions; the number in the names and the
// texture's colour set them apart. The body is built for slot 0, so its three boxes draw with a
// single texture.
bool WriteDemoNpcModels(const std::string& installDir, std::string* error) {
    const Bytes bone = modelfiles::WriteBon(Biped());
    const Bytes skin = modelfiles::WriteSkin(DemoWholeBodySkin(0));
    const Bytes weapon = WriteAddOnFile(DemoBladeAddOn());
    Bytes motions[sizeof kDemoNpcMotions / sizeof kDemoNpcMotions[0]];
    // Entry i belongs to kDemoNpcMotions[i], and the writing loop below depends on that pairing.
    for (size_t i = 0; i < std::size(kDemoNpcMotions); ++i)
        motions[i] = modelfiles::WriteAni(NpcMotion(kDemoNpcMotions[i]));
    for (const DemoNpcModel& m : DemoNpcModels()) {
        char name[40];
        std::snprintf(name, sizeof name, "datas/bone/BoneN%05d.bon", m.number);
        if (!WriteFile(installDir, name, bone, error))
            return false;
        std::snprintf(name, sizeof name, "datas/mesh/MOB%05d.skin", m.number);
        if (!WriteFile(installDir, name, skin, error))
            return false;
        std::snprintf(name, sizeof name, "datas/Texture/MOB%05d0.d2s", m.number);
        if (!WriteDemoSolidTexture(installDir, name, m.colour, error))
            return false;
        std::snprintf(name, sizeof name, "datas/mesh/WCS%05d.mdl", m.number);
        if (!WriteFile(installDir, name, weapon, error))
            return false;
        for (size_t i = 0; i < std::size(kDemoNpcMotions); ++i)
            if (!WriteFile(installDir, "datas/animation/" + NpcMotionName(m.number, kDemoNpcMotions[i]),
                           motions[i], error))
                return false;
    }
    return true;
}

// The hair styles of the style tables (both class marks) as heads of their own, and the faces
// the styles' second codes (510 for class mark 1, 500 for 2) dress part slot 1 with.
bool WriteDemoHair(const std::string& installDir, int kind, int cls, std::string* error) {
    // Writes one skin and a texture of the same stem. The texture is not attempted when the skin
    // fails, so error describes the first failure.
    const auto write = [&](int slot, int number, const modelfiles::SkinFile& skin) {
        ModelPartDesc d;
        d.partSlot = slot, d.bodyKind = kind, d.classIndex = cls, d.number = number;
        const std::string name = SkinFileName(d, true);
        const std::string base = fs::path(name).stem().string();
        return WriteFile(installDir, "datas/mesh/" + name, modelfiles::WriteSkin(skin), error) &&
               WriteDemoImage(installDir, {"datas/Texture/" + base + ".d2s", 64, 64, DemoFormat::Dds},
                              error);
    };
    // The style's place in its table picks the shape and its hair code goes into the file name, so
    // reordering a table changes which code gets the high head.
    for (int mark : {1, 2}) {
        const std::vector<HairStyleRecord> styles = DemoHairStyles(mark);
        for (size_t i = 0; i < styles.size(); ++i)
            if (!write(0, styles[i].hairCode, HairSkin(static_cast<int>(i))))
                return false;
        if (!write(1, DemoHairSecondCode(mark), PartSkin(1)))
            return false;
    }
    return true;
}

}  // namespace

// Writes the whole model part of the demo. It can be run again over an existing install, since
// files are replaced.
bool WriteDemoModels(const std::string& installDir, std::string* error) {
    if (!WriteDemoNpcModels(installDir, error) || !WriteDemoPetModels(installDir, error))
        return false;
    const Bytes bone = modelfiles::WriteBon(Biped());
    Bytes skins[kDemoPartSlots];
    for (int slot = 0; slot < kDemoPartSlots; ++slot)
        skins[slot] = modelfiles::WriteSkin(PartSkin(slot));
    const Bytes idle = modelfiles::WriteAni(Animation(0.05f, 60));
    const Bytes walk = modelfiles::WriteAni(Animation(0.6f, 30));
    const Bytes wingStand = modelfiles::WriteAni(WingStand());
    for (const DemoModelSet& s : DemoModelSets()) {
        // The wing stand needs its own write because it is missing from animationPaths, where the
        // loop below would give it the plain idle.
        if (!WriteFile(installDir, s.bonePath, bone, error) ||
            !WriteFile(installDir, "datas/animation/" + AnimationName(s.kind, s.cls, kWingStand),
                       wingStand, error))
            return false;
        for (int slot = 0; slot < kDemoPartSlots; ++slot) {
            const std::string& skin = s.skinPaths[static_cast<size_t>(slot)];
            if (!WriteFile(installDir, skin, skins[slot], error))
                return false;
            std::string base = fs::path(skin).stem().string();
            DemoImage tex{"datas/Texture/" + base + ".d2s", 64, 64, DemoFormat::Dds};
            if (!WriteDemoImage(installDir, tex, error))
                return false;
        }
        // Paths other than the walk's get the idle, including the stand and the ride motions.
        for (const std::string& a : s.animationPaths)
            if (!WriteFile(installDir, a, a.find("0103") != std::string::npos ? walk : idle, error))
                return false;
        if (!WriteDemoHair(installDir, s.kind, s.cls, error))
            return false;
    }
    // Both part tables are written without rows, from the same bytes.
    const Bytes emptyTable = modelfiles::WritePartTable({}, true);
    return WriteFile(installDir, "datas/Scriptor/wonjak.cfg", emptyTable, error) &&
           WriteFile(installDir, "datas/Scriptor/NewArmor.cfg", emptyTable, error);
}

}  // namespace datatool
