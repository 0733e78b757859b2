/*
 * Puts together a character or monster from a skeleton, part meshes and part textures, and
 * exchanges single parts later. CreateCharacterModel picks a skeleton, sets the meshes slot by
 * slot while collecting texture names, and loads the textures once all meshes are in place.
 * DressModelPart does mesh and texture for one slot of an existing instance. Both use the
 * description as working storage: slot, number and set flag may differ on return, so callers
 * should not expect it back unchanged.
 */
#include "model/CharacterModel.h"

#include <cstdio>

#include "app/ModelLink.h"
#include "app/Startup.h"
#include "framework/Log.h"
#include "model/BinContainer.h"
#include "model/D3DModel.h"
#include "platform/fs/FileSystem.h"

namespace {

constexpr int kCreateNameSize = 256;
constexpr int kDressNameSize = 80;
constexpr int kMonsterKind = 3;
constexpr int kMonsterTextures = 6;
constexpr int kPersonTextures = 5;
constexpr int kPersonSlots = 5;
constexpr int kPersonPartCount = 6;
constexpr int kHeadOverrideAbove = 10;
constexpr int kUniformNumber = 35;
// The faces that go with an override head: the one head that has its own face, and the fixed
// faces of each sex.
constexpr int kOwnFaceHead = 186;
constexpr int kMaleFace = 510;
constexpr int kFemaleFace = 500;

bool IsMonsterKind(int kind) {
    // Kinds of zero or below count as monsters only for the desc.monster flag; the branches in
    // CreateCharacterModel compare with kMonsterKind itself.
    return kind == kMonsterKind || kind <= 0;
}

// Plain or variant name; threeDigits picks "%03d" for numbers from 100 (a plain name only).
std::string PlainName(const ModelPartDesc& d, int slot, int colour, int number, bool variant,
                      bool threeDigits) {
    char buf[kCreateNameSize];
    const char p = PartSlotLetter(slot), k = BodyKindLetter(d.bodyKind),
               c = ClassLetter(d.classIndex);
    // A variant of 1 becomes the letter A, 2 becomes B. The last 0 in the format is literal:
    // colour 0 and number 7 give 00070, while number 120 with threeDigits gives 00120.
    if (variant)
        std::snprintf(buf, sizeof buf, "%c%c%c%c%02d%02d0.d2s", static_cast<char>(d.variant + 64),
                      p, k, c, colour, number);
    else if (threeDigits && number >= 100)
        std::snprintf(buf, sizeof buf, "%c%c%c%02d%03d.d2s", p, k, c, colour, number);
    else
        std::snprintf(buf, sizeof buf, "%c%c%c%02d%02d0.d2s", p, k, c, colour, number);
    return buf;
}

std::string SetName(const ModelPartDesc& d, int slot, int colour, int number, bool variant) {
    char buf[kCreateNameSize];
    const char p = PartSlotLetter(slot), k = BodyKindLetter(d.bodyKind),
               c = ClassLetter(d.classIndex);
    const char v = static_cast<char>(d.variant + 64);
    // Unlike PlainName, both forms switch to three digits from 100 without being asked.
    if (variant)
        std::snprintf(buf, sizeof buf,
                      number < 100 ? "SET_%c%c%c%c%02d%02d0.d2s" : "SET_%c%c%c%c%02d%03d.d2s", v,
                      p, k, c, colour, number);
    else
        std::snprintf(buf, sizeof buf,
                      number < 100 ? "SET_%c%c%c%02d%02d0.d2s" : "SET_%c%c%c%02d%03d.d2s", p, k,
                      c, colour, number);
    return buf;
}

std::string GuildName(const ModelPartDesc& d, int colour, int number) {
    char buf[kCreateNameSize];
    // The number fills three digits with no literal 0 after it, so 7 gives 007 here and 070 in a
    // plain name.
    std::snprintf(buf, sizeof buf, "GUILD_%c%c%c%02d%03d.d2s", PartSlotLetter(2),
                  BodyKindLetter(d.bodyKind), ClassLetter(d.classIndex), colour, number);
    return buf;
}

void LoadTexture(D3DModel& m, ModelInstance* inst, int slot, const std::string& name, int size) {
    char buf[kCreateNameSize];
    // size must not exceed kCreateNameSize, the real size of buf; a longer name is cut to size - 1
    // characters.
    std::snprintf(buf, static_cast<size_t>(size), "%s", name.c_str());
    m.LoadPartTexture(inst, slot, buf, size);
}

D3DModel* Manager() {
    // Made on first use. The pointer is fetched again afterwards and can still be null if creation
    // failed.
    if (!ModelManager())
        GetModelLink().CreateManager();
    return ModelManager();
}

}  // namespace

std::string PartTextureName(const ModelPartDesc& d) {
    // The guild texture wins over a set, but only for slot 2.
    if (d.partSlot == 2 && d.guild == 1)
        return GuildName(d, d.colour, d.number);
    if (d.set)
        return SetName(d, d.partSlot, d.colour, d.number, d.variant != 0);
    return PlainName(d, d.partSlot, d.colour, d.number, d.variant != 0, true);
}

void DressModelPart(ModelInstance* inst, ModelPartDesc& desc, bool shareClassTexture) {
    D3DModel* m = ModelManager();
    if (!m || !inst)
        return;
    for (;;) {
        // The loaders clear the set flag when they fall back; the texture goes with the mesh
        // that was asked for.
        const uint8_t set = desc.set;
        m->SetPartForPreview(inst, desc, desc.partSlot);
        // A copy, so that the restored set flag and the shared class affect the texture name only
        // and not the caller's description.
        ModelPartDesc named = desc;
        named.set = set;
        if (shareClassTexture && desc.partSlot != 1)
            named.classIndex = 1;
        LoadTexture(*m, inst, desc.partSlot, PartTextureName(named), kDressNameSize);
        desc.set = 0;
        // A variant in slot 0 brings slot 1 with it, so the loop runs a second time for that slot.
        // It cannot run a third time, because partSlot is then 1, and the caller gets the
        // description back with that slot.
        if (desc.partSlot == 0 && desc.classIndex >= 1 && desc.classIndex <= 7 &&
            desc.variant != 0) {
            desc.partSlot = 1;
            shareClassTexture = false;
            continue;
        }
        break;
    }
}

ModelInstance* CreateCharacterModel(ModelPartDesc& desc) {
    std::string names[kMonsterTextures];
    desc.monster = IsMonsterKind(desc.bodyKind) ? 1 : 0;
    int textureCount = kPersonTextures;
    if (desc.bodyKind == kMonsterKind) {
        textureCount = 0;
        for (int i = 0; i < kMonsterTextures; ++i) {
            char buf[kCreateNameSize];
            std::snprintf(buf, sizeof buf, "MOB%05d%d.d2s", desc.number, i);
            // Stops at the first gap, so textures must be numbered from 0 without holes. For
            // number 42 the first name is MOB000420.d2s.
            if (!platform::fs::IsRegularFile(ModelDataPath("texture", buf)))
                break;
            names[i] = buf;
            ++textureCount;
        }
    }
    D3DModel* m = Manager();
    if (!m)
        return nullptr;
    // In effect only classes below 1 become 1; 8 and above pass unchanged.
    if (desc.classIndex < 8 && (desc.classIndex < 1 || desc.classIndex > 7))
        desc.classIndex = 1;

    char bone[kCreateNameSize];
    int32_t code;
    if (desc.bodyKind == kMonsterKind) {
        std::snprintf(bone, sizeof bone, "Bone%c%05d.bon", 'N', desc.number);
        code = desc.number | 0x30000;
    } else {
        std::snprintf(bone, sizeof bone, "Bone%c%c.bon", BodyKindLetter(desc.bodyKind),
                      ClassLetter(desc.classIndex));
        // Kind in the high half and class in the low half: kind 1 with class 4 is 0x10004. The
        // monster code has the same layout, with kind 3 above the number.
        code = (desc.bodyKind << 16) | desc.classIndex;
    }
    ModelInstance* inst = m->CreateInstance();
    if (!m->LoadSkeleton(inst, ModelDataPath("bone", bone), code) || !inst->skeletonRoot) {
        desc.set = 0;
        m->DeleteInstance(inst);
        return nullptr;
    }

    if (desc.bodyKind == kMonsterKind) {
        m->SetPart(inst, desc, 0);
    } else {
        // Kept because the head and face overrides put their own number into the description for
        // one SetPart call and must restore it for the next slots.
        const int number = desc.number;
        bool headOverride = false;
        for (int slot = 0; slot < kPersonSlots; ++slot) {
            desc.partSlot = slot;
            // Read before SetPart, which may clear the flag on a fallback. As it is read again for
            // each slot, such a fallback makes the later slots use plain names too.
            const bool set = desc.set != 0;
            const bool variant = desc.variant != 0;
            if (slot == 0 && desc.headNumber > kHeadOverrideAbove) {
                desc.number = desc.headNumber;
                m->SetPart(inst, desc, slot);
                m->BindAttachBones(inst);
                names[0] = PlainName(desc, 0, 0, desc.number, variant, true);
                desc.number = number;
                headOverride = true;
                continue;
            }
            if (slot == 1 && headOverride && (desc.bodyKind == 1 || desc.bodyKind == 2)) {
                // With body kind 1, head 186 gets face 186 and any other override head gets 510;
                // body kind 2 gets 500.
                int face = kFemaleFace;
                if (desc.bodyKind == 1)
                    face = desc.headNumber == kOwnFaceHead ? kOwnFaceHead : kMaleFace;
                desc.number = face;
                m->SetPart(inst, desc, slot);
                m->BindAttachBones(inst);
                names[1] = PlainName(desc, 1, 0, face, false, true);
                desc.number = number;
                continue;
            }
            m->SetPart(inst, desc, slot);
            m->BindAttachBones(inst);
            if (slot == 0)
                names[0] = set ? SetName(desc, 0, 0, number, false)
                               : PlainName(desc, 0, 0, number, variant, false);
            else if (slot == 1)
                names[1] = set ? SetName(desc, 1, 0, 1, variant)
                               : PlainName(desc, 1, 0, 1, false, false);
            else if (slot == 2 && desc.guild == 1)
                names[2] = GuildName(desc, desc.colour, number);
            else
                names[slot] = set ? SetName(desc, slot, 0, number, false)
                                  : PlainName(desc, slot, 0, number, variant, false);
        }
        if (ModelPartMesh* p0 = inst->parts[0]) {
            // Replaces the bounds of the first part with a fixed box 7 wide, 9 high and 5 deep,
            // standing on y = 0.
            p0->bounds[0] = -3.5f, p0->bounds[1] = 0.0f, p0->bounds[2] = -2.5f;
            p0->bounds[3] = 3.5f, p0->bounds[4] = 9.0f, p0->bounds[5] = 2.5f;
        }
    }
    for (int i = 0; i < textureCount; ++i)
        if (!names[i].empty())
            LoadTexture(*m, inst, i, names[i], kCreateNameSize);
    m->BindAttachBones(inst);
    // A person counts six slots although the loop above fills five.
    inst->partCount = desc.bodyKind == kMonsterKind ? 1 : kPersonPartCount;

    if (desc.flagWord != 0) {
        desc.partSlot = 0;
        desc.number = kUniformNumber;
        DressModelPart(inst, desc, false);
        // Set again because DressModelPart may have moved the slot to 1. A slot 1 dressed that way
        // is removed again below.
        desc.partSlot = 2;
        DressModelPart(inst, desc, false);
        for (int slot : {1, 3, 4, 5}) {
            // The use is given back before the pointer is dropped, and the test keeps the count
            // from going below zero.
            if (ModelPartMesh* p = inst->parts[slot]; p && p->useCount > 0)
                --p->useCount;
            inst->parts[slot] = nullptr;
            inst->textures[slot] = nullptr;
        }
    }
    desc.set = 0;
    return inst;
}
