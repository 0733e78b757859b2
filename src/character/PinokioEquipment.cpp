// What a character wears: the weapon add-on of its weapon item, the armour parts of its armour
// items and the part-slot modes, from the 64-bit item ids of its look record.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "character/Pinokio.h"
#include "character/PinokioAround.h"
#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "model/AddOn.h"
#include "model/BinContainer.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "model/ItemIds.h"
#include "world/map/MapNumbers.h"

namespace {

InputLogKind gNoWeaponModel("item without a weapon model");

// The wedding's costumes: the first partner's (9001/9101, 9201) and the second partner's.
bool IsCeremonyCostume(int64_t item) {
    return item == 16900298 || item == 16900300 || item == 26900283 || item == 26900284;
}

// On this map AttachWeapon ignores the special weapon and shows the model of the item itself.
constexpr int kSoccerMap = 8001;
constexpr uint32_t kKeepHairFlag = 0x80;
constexpr int kFullBodyNumber = 35;
// Compared after the fifth digit of the item id has been set to 0, so each entry stands for all
// ids that differ only there.
constexpr int kGripKept[] = {500201037, 500201039, 500202038, 500202040};
// Where an item part entry keeps its part numbers: slot 1, slot 0 and slot 2.
constexpr int kPartEntryFace = 8, kPartEntryHead = 12, kPartEntryRobe = 16;

// The record is raw bytes, so the number is copied out and not read through a cast pointer. The
// offset must leave four bytes within the record.
int32_t EntryNumber(const PartTableEntry& e, int at) {
    int32_t v;
    std::memcpy(&v, e.record.data() + at, 4);
    return v;
}

}  // namespace

// An empty name means no model: the kind is outside 0 to 12 or has no class letter. With letter A
// and number 7, variant digit 2 gives S_WCA007.mdl, digit 1 gives G_WCA007.mdl and other digits
// give WCA007.mdl.
std::string WeaponModelName(int64_t itemId) {
    const int64_t kind = ItemKind(itemId);
    if (kind < 0 || kind > 12)
        return {};
    const char letter = ClassLetter(static_cast<int>(kind));
    if (letter == '?')
        return {};
    const int variant = ItemVariantDigit(itemId);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%sWC%c%03lld.mdl",
                  variant == 2   ? "S_"
                  : variant == 1 ? "G_"
                                 : "",
                  letter, static_cast<long long>(ItemNumber(itemId)));
    return buf;
}

// True means the prop is in hand, whether attached now or before. m_propFlag spares a second load
// and is set only once the mesh is held by the model.
bool Pinokio::AttachHandProp() {
    if (m_propFlag)
        return true;
    D3DAddOn* addOns = AddOnManager();
    const char letter = ClassLetter(m_look.classIndex);
    if (!m_instance || !addOns || letter == '?')
        return false;
    char name[32];
    std::snprintf(name, sizeof name, "WC%c043.mdl", letter);
    AddOnMesh* prop = addOns->Load(name);
    if (!prop)
        return false;
    // The prop does not move through its range: both bounds stand at their middle.
    for (int i = 0; i < 3; ++i) {
        const float mid = (prop->header.boundsMin[i] + prop->header.boundsMax[i]) / 2;
        prop->header.boundsMin[i] = prop->header.boundsMax[i] = mid;
    }
    // The old prop goes only after the new one has loaded, so a failed load leaves the model as it
    // was.
    if (m_instance->handProp)
        addOns->Release(m_instance->handProp);
    m_instance->handProp = prop;
    m_propFlag = true;
    return true;
}

void Pinokio::ClearHandProp() {
    // The flag is cleared even without a model, so that the next AttachHandProp loads the prop
    // afresh.
    m_propFlag = false;
    if (!m_instance || !m_instance->handProp)
        return;
    if (D3DAddOn* addOns = AddOnManager())
        addOns->Release(m_instance->handProp);
    m_instance->handProp = nullptr;
}

bool Pinokio::HasHandWeapon() const {
    return m_instance && m_instance->weaponAddOn && m_instance->weaponAddOn->header.kind == 1;
}

void Pinokio::AttachWeapon(int64_t itemId) {
    if (!m_instance)
        return;
    // The old weapon and the flag go first, so item 0, a missing name or a failed load all leave
    // the character unarmed.
    ReleaseWeapon();
    m_weaponFlag = 0;
    if (itemId == 0)
        return;
    std::string name;
    // A special weapon takes its letter from the character's class, not from the item. Without a
    // valid letter the name stays empty and ends in the log line below.
    if (m_specialWeapon >= 1 && GetMapNumber() != kSoccerMap) {
        char buf[64];
        const char cls = ClassLetter(m_look.classIndex);
        if (cls != '?') {
            std::snprintf(buf, sizeof buf, "M_WC%c%03d.mdl", cls, m_specialWeapon);
            name = buf;
        }
    } else {
        name = WeaponModelName(itemId);
    }
    if (name.empty()) {
        LogInputLine(gNoWeaponModel, "No weapon model for item %lld",
                     static_cast<long long>(itemId));
        return;
    }
    // Set before the mesh is loaded, so the look carries the item's kind less one even when the
    // load fails.
    m_look.weaponKind = static_cast<int32_t>(ItemKind(itemId) - 1);
    D3DAddOn* addOns = AddOnManager();
    AddOnMesh* mesh = addOns ? addOns->Load(name) : nullptr;
    if (IsNoWeaponMap(GetMapNumber()))
        m_showWeapon = 0;
    if (!mesh)
        return;
    m_instance->weaponAddOn = mesh;
    char digits[24];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(itemId));
    // Item 500231037 becomes 500201037 here and so matches the first kept grip. Ids shorter than
    // five digits are compared unchanged.
    if (std::strlen(digits) >= 5)
        digits[4] = '0';
    const long long grip = std::atoll(digits);
    bool keep = false;
    for (int k : kGripKept)
        keep = keep || grip == k;
    if (!keep) {
        // For the other weapons both bounds on axis 1 take their middle: 2 and 6 both become 4.
        const float mid = (mesh->header.boundsMin[1] + mesh->header.boundsMax[1]) / 2;
        mesh->header.boundsMin[1] = mesh->header.boundsMax[1] = mid;
    }
    // The stored weapon holds its own reference, so the model's may be dropped and put back.
    m_storedWeapon = addOns->Load(name);
    // Reached only with a mesh attached. The emotes put this flag into the motion state's weapon
    // word when they return to standing.
    m_weaponFlag = 1;
}

void Pinokio::ChangeWeapon(int64_t itemId) {
    AttachWeapon(itemId);
}

// m_look doubles as the argument for DressModelPart. Each path that changes the variant puts it
// back, while slot and number keep the values of the part dressed last.
void Pinokio::DressItemPart(int64_t itemId) {
    if (!m_instance)
        return;
    const ItemIdDigits t = ItemIdText(itemId);
    const int savedVariant = m_look.variant;
    const int variantDigit = t.At(7);
    // Digit 3 is not a variant of its own: it stands for the character's grade.
    m_look.variant = variantDigit == 3 ? m_grade : variantDigit;
    // Digits 5 and 6 name the part kind; the 50s are the same kinds again.
    int kind = t.At(5) * 10 + t.At(6);
    if (kind >= 50 && kind <= 59)
        kind -= 50;
    int slot;
    // Kinds 3, 5 and 8 go to slots 2, 3 and 4, so an id with 5 and 3 in these digits becomes kind
    // 3 and slot 2. Other kinds change nothing on the model.
    switch (kind) {
        case 3:
            slot = 2;
            break;
        case 5:
            slot = 3;
            break;
        case 8:
            slot = 4;
            break;
        default:
            m_look.variant = savedVariant;
            return;
    }
    // Numbers start one higher than the item's, since number 1 is the part SetPartSlotMode puts
    // into an empty slot.
    m_look.number = ItemNumber(itemId) + 1;
    if (t.At(4) == 5)
        m_look.set = 1;
    m_look.partSlot = slot;
    D3DModel* m = ModelManager();
    // An entry in the table replaces the single part by up to three, with numbers of its own.
    // Without one the plain part is dressed, unless m_modelSideFlag is set.
    const PartTableEntry* e = m ? m->FindPartB(NormalizePartItemId(itemId)) : nullptr;
    if (!e) {
        if (m_modelSideFlag == 0)
            DressModelPart(m_instance, m_look, false);
    } else {
        // The local character answers from its own two settings, others from a bit of their info
        // word and a style number above 100. When hair is kept, slots 0 and 1 stay as they are and
        // only slot 2 changes.
        const bool keepsHair = IsLocal() ? (m_keepHair == 1 && m_styleAbove10 == 1)
                                         : ((m_infoWord & kKeepHairFlag) && m_styleNumber > 100);
        if (!keepsHair) {
            m_look.partSlot = 1;
            m_look.number = EntryNumber(*e, kPartEntryFace);
            DressModelPart(m_instance, m_look, false);
            m_look.partSlot = 0;
            m_look.number = EntryNumber(*e, kPartEntryHead);
            DressModelPart(m_instance, m_look, false);
        }
        m_look.partSlot = 2;
        m_look.number = EntryNumber(*e, kPartEntryRobe);
        DressModelPart(m_instance, m_look, false);
    }
    m_look.variant = savedVariant;
}

// Modes 0, 1, 2 and 4 put part 1 into a slot that has no item, and do nothing while a full body is
// flagged, as they would overwrite it. Mode 3 takes the weapon away.
void Pinokio::SetPartSlotMode(int mode) {
    if (!m_instance)
        return;
    const bool fullBody = m_look.flagWord != 0;
    const int savedVariant = m_look.variant;
    switch (mode) {
        case 0:
            if (!fullBody && m_modelSideFlag == 0) {
                m_look.partSlot = 2, m_look.number = 1, m_look.variant = 0;
                DressModelPart(m_instance, m_look, false);
            }
            break;
        case 1:
        case 2:
            if (!fullBody) {
                m_look.partSlot = 3, m_look.number = 1;
                DressModelPart(m_instance, m_look, false);
            }
            break;
        case 4:
            if (!fullBody) {
                m_look.partSlot = 4, m_look.number = 1;
                DressModelPart(m_instance, m_look, false);
            }
            break;
        case 3:
            ReleaseWeapon();
            m_weaponFlag = 0;
            // The motion state is cleared before SetMotion, so motion 0 starts without the weapon
            // and movement of the earlier state.
            m_motionState.weapon = m_motionState.movement = 0;
            SetMotion(0, m_instance, kPlayLoop);
            break;
        default:
            break;
    }
    m_look.variant = savedVariant;
}

// The body is drawn from slots 0 and 2 alone, so the textures of the other four slots are cleared
// or old armour would remain. The caller must have checked m_instance, and the look it passes is
// changed.
void Pinokio::DressFullBody(ModelPartDesc& look) {
    for (int slot : {0, 2}) {
        look.partSlot = slot, look.number = kFullBodyNumber, look.variant = 0;
        DressModelPart(m_instance, look, false);
    }
    for (int slot : {1, 3, 4, 5})
        m_instance->textures[slot] = nullptr;
}

void Pinokio::DressTransformed() {
    if (!m_instance)
        return;
    // The look record itself keeps the everyday parts: the restore when the form ends reads it.
    ModelPartDesc copy = m_look;
    DressFullBody(copy);
}

void Pinokio::ApplyEquipment(const CharacterLookRecord& info, bool playStance) {
    if (!m_instance)
        return;
    if (info.sex >= 3) {
        // Here m_look itself is passed, and flag 1 then keeps the outfit and armour below from
        // being dressed over the full body.
        DressFullBody(m_look);
        m_look.flagWord = 1;
    }
    AttachWeapon(info.weapon);
    m_ceremonyCostumeLook = IsCeremonyCostume(info.costume);
    const bool a = info.flags & 0x10, b = info.flags & 0x40;
    // One side bit alone names the side: 0x10 gives 1 and 0x40 gives 2. Both together, or neither,
    // give 0.
    m_warSide = static_cast<uint8_t>(a && !b ? 1 : b && !a ? 2 : 0);
    if (m_look.flagWord != 1) {
        if (m_look.flagWord == 2)
            m_look.flagWord = 0;
        SetOutfit(info.outfit);
    }
    // The flag is read again because SetOutfit ran in between; if it is 1 by now, the single parts
    // are skipped.
    if (m_look.flagWord != 1) {
        if (info.body == 0)
            SetPartSlotMode(0);
        else
            DressItemPart(info.body);
        for (int64_t id : {info.armourA, info.armourB})
            if (id != 0)
                DressItemPart(id);
        // A missing armour item is not simply left out: its slot gets the bare part, otherwise the
        // piece worn before would stay on the model.
        if (info.armourA == 0)
            SetPartSlotMode(1);
        if (info.armourB == 0)
            SetPartSlotMode(4);
    }
    if (playStance) {
        // Overwritten before the stance is asked for, so that a comparison with the motion played
        // before no longer matches.
        m_lastMotion = 0xFFFF;
        PlayStanceMotion();
    }
    // The own character's worn items come from its inventory; others' from their look record
    // (ApplyEquipmentRecord).
    if (IsLocal())
        if (const auto& worn = PinokioAround().ownEquipment) {
            // When the hook answers false the set effect stays as it is; an empty list with true
            // is still passed on.
            std::vector<uint8_t> records;
            if (worn(records))
                UpdateSetItemEffect(records.data(), records.size());
        }
}
