// The effects a character carries: the single clones other code switches by kind (side marker,
// mark, zone marker, warp, outfit, crafting), the grade-up aura and the cut-in, the glows of what
// it wears, its grade auras and body effect sets, the effects of special skills, and the
// per-frame step that updates and draws all of them. Every effect comes from the effect manager;
// without one (or without a template) the member stays empty and the step skips it.
#include <cstring>

#include "character/CharacterEffects.h"
#include "character/Pinokio.h"
#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "framework/OptionsRecord.h"
#include "model/AddOn.h"
#include "model/D3DModel.h"
#include "model/SelectLooks.h"
#include "net/CharParser.h"
#include "world/map/MapNumbers.h"

namespace gfx = platform::gfx;

namespace {

// The per-frame step compares the current map with these three. The soccer map drops the status
// aura and the light body, the battle map is the only one that keeps the side, mark and zone
// markers, and the arena map draws the map aura in place of the item glows.
constexpr int kSoccerMap = 8001;
constexpr int kBattleMap = 4001;
constexpr int kArenaMap = 25900;
constexpr int kMaxOwnerSlot = 9999;
constexpr int kFireworksEffect = 9;
constexpr int kHeldEffect = 53;
// Compared with extra[0] of the model instance. From 1.3 upward the step draws the limb trails,
// and unless m_skipSizeGlow is set the light body, without a skill having switched them on.
constexpr float kLargeModel = 1.3f;
// Compared with the model instance's own animation time, so it is a point within the move and not
// a time since the effect began.
constexpr float kOneShotTime = 960.0f;

// The position in this table is also the index of the sprite slot and of the billboard record in
// an effect set. Reordering the names would move sprites to other bones.
const char* const kSetBoneNames[kEffectSetBones] = {
    "Bip01 R UpperArm", "Bip01 L UpperArm", "Bip01 R Hand", "Bip01 L Hand",
    "Bip01 R Calf",     "Bip01 L Calf",     "Bip01 Pelvis"};

// Accepts null so that callers can pass an empty member's pointer directly. Update and render go
// together, so an effect that is skipped for a frame also stands still in time.
void DrawFx(FxComposite* fx, float dt) {
    if (fx) {
        fx->Update(dt);
        fx->Render();
    }
}

float FrameSeconds() {
    return GetFrameClock().deltaSeconds;
}

// Takes the pointer by reference so that the member is cleared along with the object. It is
// cleared without a manager too, and a second call then does nothing.
void DestroyObject(EffectObject*& o) {
    if (!o)
        return;
    if (CharacterEffectLink* m = CharacterEffectManager())
        m->Destroy(o);
    o = nullptr;
}

// The bone matrix of a named bone, or null.
const gfx::D3DXMATRIX* BoneMatrix(ModelInstance* inst, const char* name) {
    if (!inst || !inst->skeletonRoot)
        return nullptr;
    BoneNode* b = inst->skeletonRoot->FindByName(name);
    // The bone's index selects its matrix, so it is checked against the array first. The result
    // points into that array and holds only as long as the array is not resized.
    if (!b || b->index >= inst->boneMatrices.size())
        return nullptr;
    return &inst->boneMatrices[b->index];
}

}  // namespace

// ---- single attached clones --------------------------------------------------------------

namespace {
// The old clone goes first, whatever follows. An index of 0 or less is therefore the way to switch
// an effect off, and a missing template leaves the member empty rather than showing the previous
// effect.
void Attach(FxClone& member, FxSlot slot, int index, ModelInstance* inst) {
    member.reset();
    if (index <= 0)
        return;
    member = CloneTemplate(slot, index);
    if (member)
        member->AttachToModel(inst);
}
}  // namespace

void Pinokio::SetSideMarkEffect(int kind) {
    Attach(m_sideMarkEffect, FxSlot::kSideMarker, kind == 1 || kind == 2 ? kind : 0, m_instance);
}

void Pinokio::SetMarkEffect(int on) {
    Attach(m_markEffect, FxSlot::kMark, on == 1 ? 1 : 0, m_instance);
}

// With looping set to 0 the marker can run out; the per-frame step releases it once it reports
// that it is finished.
void Pinokio::SetZoneMarkEffect(int kind) {
    Attach(m_zoneMarkEffect, FxSlot::kZoneMarker, ZoneMarkerTemplate(kind), m_instance);
    if (m_zoneMarkEffect)
        m_zoneMarkEffect->SetLoop(0);
}

void Pinokio::ShowWarpEffect() {
    Attach(m_warpEffect, FxSlot::kWarp, 1, m_instance);
    if (m_warpEffect)
        m_warpEffect->SetLoop(0);
}

// Templates are numbered from 1 here because Attach reads 0 as "no effect".
void Pinokio::AddMapAura() {
    for (int i = 0; i < kMapAuraParts; ++i)
        Attach(m_mapAura[i], FxSlot::kMapAura, i + 1, m_instance);
}

// Outfits 6, 7 and 8 use templates 1, 2 and 3, so outfit 7 gives 7 - 5 = 2. Any other number
// removes the effect.
void Pinokio::SetOutfitEffect(int outfit) {
    Attach(m_outfitEffect, FxSlot::kOutfit, outfit >= 6 && outfit <= 8 ? outfit - 5 : 0,
           m_instance);
}

EffectObject* Pinokio::AddEffect(int32_t effectId, OBJECT* target) {
    if (target)
        return CreateEffect(effectId, target, -1);
    // These two ids share one member, and only one aura exists at a time: asking for 89022 while
    // 89021 is still held returns the existing object. EndGradeUpAura must run before a different
    // one can be made.
    if (effectId == 89021 || effectId == 89022) {
        if (m_gradeUpEffect)
            return m_gradeUpEffect;
        m_gradeUpEffect = CreateEffect(effectId, nullptr, -1);
        if (m_gradeUpEffect)
            m_gradeUpEffect->SetOwnerCheck(0);  // drawn whoever looks
        return m_gradeUpEffect;
    }
    return CreateEffect(effectId, nullptr, -1);
}

void Pinokio::EndGradeUpAura() {
    DestroyObject(m_gradeUpEffect);
}

void Pinokio::ShowCutinEffect() {
    if (CharacterEffectLink* m = CharacterEffectManager()) {
        EffectCreation c;
        c.kind = EffectKind::kCutin;
        m->Create(c);
    }
    if (m_action.state == 2 || m_action.state == 3) {
        // The picture takes the skill's place: its animation ends and its hits are dropped.
        if (m_instance)
            m_instance->time = static_cast<float>(m_instance->endTime);
        // Setting the read and write positions to the same value empties each queue, so both of a
        // pair must be reset together.
        m_hitBatchRead = m_hitBatchWrite = 0;
        m_damageRead = m_damageWrite = 0;
        m_hitsPending = 0;
    }
}

// Switches crafting on for a movement, or off. The effect object is created once and kept from one
// movement to the next, with only its kind changed, while the extra clone is chosen anew for each
// movement.
void Pinokio::SetManufactureEffect(int on, int movement) {
    CharacterEffectLink* m = CharacterEffectManager();
    if (!on) {
        m_craftingExtraEffect.reset();
        m_craftingFlag = 0;
        m_action.active = 0;
        if (m_instance)
            m_instance->bindingByte = 0;
        // The movement passed in decides how much is undone. Outside 18 to 34 only the extra clone
        // and the flags are cleared; the effect object, the stored movement and the current motion
        // stay as they are.
        if (movement >= 18 && movement <= 34) {
            DestroyObject(m_manufactureEffect);
            m_motionState.movement = 0;
            SetMotion(8, m_instance, kPlayLoop);
        }
        return;
    }
    if (!m_manufactureEffect && m) {
        EffectCreation c;
        c.kind = EffectKind::kManufacture;
        c.owner = slotIndex;
        m_manufactureEffect = m->Create(c);
        // An object that failed to construct is given back at once, which leaves the member empty,
        // so the next call tries again.
        if (m_manufactureEffect && m_manufactureEffect->ConstructionFailed())
            DestroyObject(m_manufactureEffect);
    }
    // Repeating the current movement must not restart its motion. The creation above comes before
    // this test, so a missing effect object is still retried on such a repeat.
    if (movement == m_motionState.movement)
        return;
    m_motionState.movement = static_cast<uint16_t>(movement);
    if (m_instance && movement >= 24 && movement <= 33)
        m_instance->bindingByte = static_cast<uint8_t>(ManufactureDisplayByte(movement));
    m_action.active = 1;
    SetMotion(8, m_instance, kPlayLoop);
    const int kind = ManufactureKind(movement);
    // Without a template of its own, a movement from 30 to 34 removes the extra clone, while any
    // other movement leaves the one from the step before it playing.
    if (const int extra = CraftingExtraTemplate(movement))
        Attach(m_craftingExtraEffect, FxSlot::kCrafting, extra, m_instance);
    else if (movement >= 30 && movement <= 34)
        m_craftingExtraEffect.reset();
    // A negative kind means the movement has none of its own, and the object keeps the kind it
    // had.
    if (kind >= 0 && m_manufactureEffect)
        m_manufactureEffect->SetKind(kind);
    m_craftingFlag = 1;
}

// Moves crafting on from the current movement: 24, 25 and 26 continue as 27, 28 and 29, movements
// 30 to 34 end it, and the rest are left alone.
void Pinokio::EndCraftingMotion() {
    if (!m_craftingFlag)
        return;
    // Kept in a local because the window callback below runs before crafting is switched off, and
    // the switch-off needs the movement that was ending.
    const int movement = m_motionState.movement;
    if (movement >= 24 && movement <= 26) {
        SetManufactureEffect(1, movement + 3);
        return;
    }
    if (movement < 30 || movement > 34)
        return;
    // Only the local player has crafting windows to inform. Movement 34 closes or cancels, 30 to
    // 33 continue the queue, and an unset callback is skipped.
    if (IsLocal()) {
        const PinokioWindowLinks& links = PinokioWindows();
        const auto& next = movement == 34 ? links.craftCloseOrCancel : links.craftQueueContinue;
        if (next)
            next();
    }
    SetManufactureEffect(0, movement);
}

// ---- character effects -------------------------------------------------------------------

EffectObject* Pinokio::CreateEffect(int32_t effectId, OBJECT* object, int32_t slot) {
    // The owner is the given slot if it is not -1, else the object's id, else this character's
    // slot; the last two count only from 0 to 9999. An object with id 12000 therefore falls back
    // to the character's own slot. With no owner or no manager the result is null, but the sounds
    // below still play.
    CharacterEffectLink* m = CharacterEffectManager();
    int32_t owner = -1;
    if (slot != -1)
        owner = slot;
    else if (object && object->objectId >= 0 && object->objectId <= kMaxOwnerSlot)
        owner = object->objectId;
    else if (slotIndex >= 0 && slotIndex <= kMaxOwnerSlot)
        owner = slotIndex;
    EffectObject* made = nullptr;
    if (m && owner != -1) {
        EffectCreation c;
        c.kind = EffectKind::kGradeUp;
        c.owner = owner;
        c.id = effectId;
        made = m->Create(c);
    }
    // The rockets come in addition to the effect made above and are not kept. Both share one
    // counter value, position and facing, so they differ only in their index.
    if (effectId == kFireworksEffect) {
        const int32_t counter = NextFireworkCounter();
        const gfx::D3DXVECTOR3 at{m_position.x, m_position.y + 10.0f, m_position.z};
        const float facing = m_instance ? m_instance->turnAngle : 0.0f;
        auto spawn = [&](int index) {
            if (!m)
                return;
            EffectCreation c;
            c.kind = EffectKind::kFirework;
            c.id = index;
            c.variant = counter;
            c.position = at;
            c.facing = facing;
            m->Create(c);
        };
        spawn(EffectRandom() % 5);
        // Six outcomes for five rockets: a 5 means that no second one is launched.
        const int second = EffectRandom() % 6;
        if (second != 5)
            spawn(second);
        PlayCharacterSound("fire_01.wav", nullptr);
    }
    // Only effects without a target object have a sound here. Ids 1001 to 1003 are the ones the
    // musician effect sets ask for, which is how those sets get their sound.
    if (!object) {
        const char* sound = nullptr;
        switch (effectId) {
            case 0:
                sound = "0001.wav";
                break;
            case 1:
                sound = "0003.wav";
                break;
            case 2:
                sound = "0004.wav";
                break;
            case 3:
                sound = "0002.wav";
                break;
            case 1001:
                sound = "Musician_mode_1.wav";
                break;
            case 1002:
                sound = "Musician_mode_2.wav";
                break;
            case 1003:
                sound = "Musician_mode_3.wav";
                break;
            default:
                break;
        }
        if (sound)
            PlayCharacterSound(sound, m_instance ? &m_instance->world : nullptr);
    }
    // Assigned even when creation gave null, so that the hold does not go on using an earlier
    // effect.
    if (effectId == kHeldEffect)
        m_heldEffect = made;  // the animation hold keeps it on the held frame
    return made;
}

// ---- effect sets -------------------------------------------------------------------------

namespace {
// Fills the slots and shows the records in one pass. A record becomes visible even if its sprite
// is missing, so drawing has to test the slot as well. The records pointer must have
// kEffectSetBones entries behind it.
void FillSet(SpriteTemplate* (&slots)[kEffectSetBones], CBILLBOARD_DATA* records, SpriteSet set,
             bool musician) {
    CharacterEffectLink* m = CharacterEffectManager();
    for (int i = 0; i < kEffectSetBones; ++i) {
        slots[i] = m ? m->Sprite(set, musician && i == 6 ? 6 : i) : nullptr;
        records[i].visible = 1;
    }
}
}  // namespace

void Pinokio::SetEffectSet0() {
    FillSet(m_effectSetSlots, m_effectData, SpriteSet::kSet0, false);
}

void Pinokio::SetEffectSet1() {
    m_effectSetKind = 1;
    FillSet(m_effectSetSlots, m_effectData, SpriteSet::kMusician1, true);
    CreateEffect(1001, nullptr, slotIndex);
}

void Pinokio::SetEffectSet2() {
    m_effectSetKind = 2;
    FillSet(m_effectSetSlots, m_effectData, SpriteSet::kMusician2, true);
    CreateEffect(1002, nullptr, slotIndex);
}

void Pinokio::SetEffectSet3() {
    m_effectSetKind = 3;
    FillSet(m_effectSetSlots, m_effectData, SpriteSet::kMusician3, true);
    CreateEffect(1003, nullptr, slotIndex);
}

// Hides the records but leaves the sprites in their slots. A later SetEffectSet call makes the
// records visible again.
void Pinokio::ClearEffectSet() {
    m_effectSetKind = 0;
    for (int i = 0; i < kEffectSetBones; ++i)
        m_effectData[i].visible = 0;
}

// Set B shares the record array with the first set and uses the kEffectSetBones entries after it,
// so the two can be shown and hidden independently.
void Pinokio::SetEffectSetB() {
    FillSet(m_effectSetBSlots, m_effectData + kEffectSetBones, SpriteSet::kSetB, false);
}

void Pinokio::ClearEffectSetB() {
    for (int i = 0; i < kEffectSetBones; ++i)
        m_effectData[kEffectSetBones + i].visible = 0;
}

// ---- glows -------------------------------------------------------------------------------

void Pinokio::SetItemPartEffects(const int64_t parts[4], int64_t side1Costume,
                                 int64_t side2Costume) {
    // Every call replaces all four glows, so an early return below leaves the character with none.
    for (FxClone& fx : m_itemPartEffects)
        fx.reset();
    // A side costume covers what is worn beneath it.
    if ((m_warSide == 1 && side1Costume != 0) || (m_warSide == 2 && side2Costume != 0))
        return;
    CharacterEffectLink* m = CharacterEffectManager();
    if (!m)
        return;
    for (int part = 0; part < 4; ++part)
        if (parts[part] != 0) {
            m_itemPartEffects[part].reset(m->CreateItemPartsEffect(parts[part], part));
            if (m_itemPartEffects[part] && IsLocal())
                LogLine("item glow %lld part %d of %s", static_cast<long long>(parts[part]),
                        part, m_name);
        }
}

void Pinokio::SetItemPartEffectsFromRecord(const uint8_t* record) {
    if (!record)
        return;
    // The record is raw bytes, so each id is copied out rather than read through a cast pointer,
    // which would need the offset to be aligned.
    auto item = [record](int at) {
        int64_t v;
        std::memcpy(&v, record + at, 8);
        return v;
    };
    // Equipment slots 0, 1, 2 and 4: the body and the three armour items (the weapon before them
    // has no part glow).
    const int64_t parts[4] = {item(CharacterLookRecord::kBody), item(CharacterLookRecord::kArmourA),
                              item(CharacterLookRecord::kArmourB),
                              item(CharacterLookRecord::kArmourC)};
    // The costume is passed for side 1 only. A non-zero value suppresses the glows while m_warSide
    // is 1; on side 2 the zero lets them through. The read needs a record of at least 128 bytes.
    SetItemPartEffects(parts, item(120), 0);
}

void Pinokio::UpdateItemPartEffects() {
    const float dt = FrameSeconds();
    for (FxClone& fx : m_itemPartEffects)
        if (fx) {
            // Attached again on every frame, so these glows follow a replaced model without being
            // in the step's list of effects to reattach.
            fx->AttachToModel(m_instance);
            DrawFx(fx.get(), dt);
        }
}

void Pinokio::SetWeaponFx(int64_t itemId) {
    // This clears the item glows too, so a caller that wants both must set the weapon first and
    // the item glows after it.
    for (FxClone& fx : m_itemPartEffects)
        fx.reset();
    ItemLookRecord look;
    // The second lookup, 20000 higher, is tried only when the item's own id is not found.
    const bool found = FindCostumeLook(itemId, &look) || FindCostumeLook(itemId + 20000, &look);
    // A look with its own effect file takes precedence. If that file cannot be loaded the weapon
    // has no glow; the template choice below is not used as a fallback.
    if (found && !look.effectFile.empty()) {
        m_weaponFx.reset();
        const std::string path = EffectFilePath(look.effectFile);
        CharacterEffectLink* m = CharacterEffectManager();
        if (!path.empty() && m) {
            FxClone fx(m->NewComposite());
            if (fx && fx->LoadFile(path))
                m_weaponFx = std::move(fx);
        }
    } else {
        const WeaponFxChoice c = ChooseWeaponFx(itemId);
        bool take = c.templateIndex != 0;
        if (take && c.conditional) {
            // The special look switched on hides this glow for the heavily enhanced items.
            const PlayerRecordEntry* e = TheCharParser().PlayerEntry(objectId);
            // Both conditions are needed to hide it. A player without an entry in the parser keeps
            // the glow.
            if (e && e->record[50] >= 101 && Options().bSpecialLook == 1)
                take = false;
        }
        // Index 0 means the item has no glow and removes the current one. A template not marked
        // alwaysReplaced is cloned only into an empty member, so a glow already running is not
        // restarted.
        if (!c.templateIndex)
            m_weaponFx.reset();
        else if (take && (c.alwaysReplaced || !m_weaponFx))
            m_weaponFx = CloneTemplate(FxSlot::kWeapon, c.templateIndex);
    }
    if (m_weaponFx)
        m_weaponFx->AttachToModel(m_instance);
}

// Builds up to three auras, each with its own threshold. Level 8 with attribute kind 3 at grade 7
// and special kind 0 gives the level and type auras but no special one; level 5 alone gives none.
void Pinokio::SetGradeEffects(int level, int attributeKind, int attributeGrade, int specialKind,
                              int32_t weaponItem) {
    m_gradeTypeEffect.reset();
    m_gradeLevelEffect.reset();
    m_gradeSpecialEffect.reset();
    m_gradeEffectsActive = 0;
    if ((level == 0 && attributeGrade == 0 && specialKind == 0) || m_effectSuppressed)
        return;
    m_gradeType = attributeKind;
    const int row = GradeRow(m_look.classIndex, weaponItem);
    if (row < 0)
        return;
    if (attributeGrade >= 7 && attributeKind >= 0 && attributeKind <= 5)
        m_gradeTypeEffect = CloneTemplate(FxSlot::kGradeType, row, attributeKind);
    if (specialKind == 1 || specialKind == 2)
        m_gradeSpecialEffect = CloneTemplate(FxSlot::kGradeSpecial, row, specialKind);
    if (level >= 6 && level <= 10)
        m_gradeLevelEffect = CloneTemplate(FxSlot::kGradeLevel, row, level);
    for (FxClone* fx : {&m_gradeTypeEffect, &m_gradeLevelEffect, &m_gradeSpecialEffect})
        if (*fx) {
            (*fx)->AttachToModel(m_instance);
            // Set only if at least one clone was really made, so the step can skip all three with
            // one test.
            m_gradeEffectsActive = 1;
        }
}

void Pinokio::ClearGradeEffects() {
    SetGradeEffects(0, 0, 0, 0, 0);
}

void Pinokio::SetKindAura(int kind) {
    m_kindAura.reset();
    if (const int t = KindAuraTemplate(kind)) {
        m_kindAura = CloneTemplate(FxSlot::kKindAura, t);
        if (m_kindAura) {
            m_kindAura->SetLoop(0);
            m_kindAura->AttachToModel(m_instance);
        }
    }
}

// ---- special skills ----------------------------------------------------------------------

namespace {
void EmptyLimbTrails(TrailRecord* trails, TrailEmitter* emitter) {
    if (!emitter)
        return;
    for (int i = 0; i < 4; ++i)
        emitter->Empty(trails[i]);
}
}  // namespace

void Pinokio::SetLimbTrails(bool on, bool reset) {
    m_limbTrailsOn = on ? 1 : 0;
    m_trailReset = reset ? 1 : 0;
    // The one-shot effect is armed only when the trails are switched on with a reset. Any other
    // call disarms one still waiting.
    m_oneShotPending = on && reset ? 1 : 0;
}

void Pinokio::StartSpecialSkillEffect(int32_t skill, int subMode) {
    // Without a skeleton no skill starts anything here, not even those that only create a manager
    // effect.
    if (!m_instance || !m_instance->skeletonRoot)
        return;
    CharacterEffectLink* m = CharacterEffectManager();
    auto gradeUp = [&](int32_t id, int variant) {
        if (!m)
            return;
        EffectCreation c;
        c.kind = EffectKind::kGradeUp;
        c.owner = slotIndex;
        c.id = id;
        c.variant = variant;
        m->Create(c);
    };
    SpriteTemplate* lightBody = m ? m->Sprite(SpriteSet::kLightBody, 0) : nullptr;
    CBILLBOARD_DATA& lightRecord = m_effectData[kLightBodyRecord];
    switch (skill) {
        case 1:
            // One meditation effect at a time: casting again while it exists creates nothing, but
            // the destination arrow is still hidden.
            if (!m_meditationEffect && m) {
                EffectCreation c;
                c.kind = EffectKind::kMeditation;
                c.owner = slotIndex;
                m_meditationEffect = m->Create(c);
                if (m_meditationEffect && m_meditationEffect->ConstructionFailed())
                    DestroyObject(m_meditationEffect);
            }
            HideDestinationArrow();
            return;
        case 200:
        case 201:
        case 401201:
        case 801302:
        case 801401:
            gradeUp(skill, 0);
            return;
        case 601101:
        case 601102:
            // Two skills share this case. The light body starts for 601101 with subMode 2 or for
            // 601102 in move state 2. Otherwise 601101 just hides the record, while 601102 starts
            // the limb trails in state 3 and ends both in states 0 and 1.
            if ((skill == 601101 && subMode == 2) || (skill == 601102 && m_moveState == 2)) {
                m_lightBodyFx.reset();
                SetLimbTrails(false, false);
                m_lightBodyTemplate = lightBody;
                m_lightBodyActive = 1;
                lightRecord.visible = 1;
                gradeUp(601101, 0);
            } else if (skill == 601101) {
                lightRecord.visible = 0;
            } else if (m_moveState == 3) {
                SetLimbTrails(true, true);
                EmptyLimbTrails(m_trails, m_limbTrailEmitter);
                gradeUp(601102, 1);
            } else if (m_moveState == 0 || m_moveState == 1) {
                lightRecord.visible = 0;
                SetLimbTrails(false, false);
            }
            return;
        case 601103:
            if (m_moveState == 5) {
                // This skill draws the light body as a clone, so the sprite template is cleared;
                // the branch for move state 2 above does the opposite. The step draws whichever is
                // set, and leaving both would show two at once.
                m_lightBodyFx = CloneTemplate(FxSlot::kLightBody, 1);
                m_lightBodyTemplate = nullptr;
                m_lightBodyActive = 1;
                gradeUp(601103, 0);
                SetLimbTrails(true, true);
                EmptyLimbTrails(m_trails, m_limbTrailEmitter);
            } else {
                m_lightBodyFx.reset();
                SetLimbTrails(false, false);
            }
            return;
        case 801201:
            SetLimbTrails(false, false);
            // On the soccer map the skill ends the light body and stops before the grade-up effect
            // is created.
            if (GetMapNumber() == kSoccerMap) {
                m_lightBodyActive = 0;
                return;
            }
            EmptyLimbTrails(m_trails, m_limbTrailEmitter);
            gradeUp(801201, 0);
            return;
        case 801202:
            m_lightBodyActive = 0;
            gradeUp(801202, 0);
            return;
        case 801301:
            SetLimbTrails(true, true);
            EmptyLimbTrails(m_trails, m_limbTrailEmitter);
            gradeUp(801301, 0);
            return;
        default:
            return;
    }
}

void Pinokio::ResetWeaponTrailEmitter() {
    // The emitter is dropped without being deleted, and only when the manager is gone. The step
    // tests the pointer before drawing with it.
    if (!CharacterEffectManager())
        m_weaponTrailEmitter = nullptr;
}

// ---- the per-frame step ------------------------------------------------------------------

void Pinokio::UpdateAttachedEffects(bool weaponParts) {
    const float dt = FrameSeconds();
    const int32_t map = GetMapNumber();
    if (m_fxInstance != m_instance) {
        // A reloaded look replaced the model: nothing may follow the bones of the old one.
        for (FxClone* fx : {&m_sideMarkEffect, &m_markEffect, &m_zoneMarkEffect, &m_warpEffect,
                            &m_outfitEffect, &m_craftingExtraEffect, &m_weaponFx, &m_kindAura,
                            &m_gradeTypeEffect, &m_gradeLevelEffect, &m_gradeSpecialEffect})
            if (*fx)
                (*fx)->AttachToModel(m_instance);
        for (FxClone& fx : m_mapAura)
            if (fx)
                fx->AttachToModel(m_instance);
        m_fxInstance = m_instance;
    }
    // 1. Grade auras, by the player's setting, while the weapon is out.
    const int setting = GradeEffectSetting();
    // Setting 2 shows the auras of every character and 1 only those of the local player; any other
    // value shows none.
    const bool gradeShown = setting == 2 || (setting == 1 && IsLocal());
    if (gradeShown && m_gradeEffectsActive && m_instance && m_instance->weaponAddOn &&
        m_instance->addOnShown && m_showWeapon == 1) {
        DrawFx(m_gradeSpecialEffect.get(), dt);
        DrawFx(m_gradeTypeEffect.get(), dt);
        DrawFx(m_gradeLevelEffect.get(), dt);
    }
    // 2. The weapon glow, the kind aura and the attached clones.
    if (m_warSide == 1 && m_instance)
        DrawFx(m_weaponFx.get(), dt);
    DrawFx(m_kindAura.get(), dt);
    for (FxClone* fx : {&m_sideMarkEffect, &m_markEffect, &m_zoneMarkEffect}) {
        if (!*fx)
            continue;
        if (map != kBattleMap || (*fx)->IsFinished()) {
            fx->reset();  // the battle map's markers live only there
            continue;
        }
        DrawFx(fx->get(), dt);
    }
    for (FxClone* fx : {&m_warpEffect, &m_outfitEffect, &m_craftingExtraEffect})
        DrawFx(fx->get(), dt);
    if (map != kSoccerMap)
        DrawFx(m_statusAura.get(), dt);
    if (map == kArenaMap) {
        for (FxClone& fx : m_mapAura)
            DrawFx(fx.get(), dt);
    } else {
        UpdateItemPartEffects();
    }
    if (m_setItemEffect) {
        m_setItemEffect->AttachToModel(m_instance);
        DrawFx(m_setItemEffect.get(), dt);
    }
    // 3. and 4. The body effect sets on their bones.
    const gfx::D3DXMATRIX* world = m_instance ? &m_instance->world : nullptr;
    auto drawSet = [&](SpriteTemplate* const* slots, CBILLBOARD_DATA* records) {
        for (int i = 0; i < kEffectSetBones; ++i) {
            const gfx::D3DXMATRIX* bone = BoneMatrix(m_instance, kSetBoneNames[i]);
            if (!slots[i] || !records[i].visible || !bone || !world)
                continue;
            // Only the bone's position is taken, from the fourth row of its matrix; the rest is
            // identity, so the sprite does not turn with the limb. The model's world matrix is
            // passed separately when rendering.
            gfx::D3DXMATRIX at(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, bone->_41, bone->_42, bone->_43,
                               1);
            records[i].matrix = at;
            slots[i]->Update(records[i], at, dt);
            slots[i]->Render(records[i], *world);
        }
    };
    // Slot 0 stands for the whole set. The return leaves the entire step, so on the soccer map
    // nothing below runs for a character that has this set.
    if (m_effectSetSlots[0]) {
        if (map == kSoccerMap)
            return;
        drawSet(m_effectSetSlots, m_effectData);
    }
    if (m_effectSetBSlots[0] && weaponParts && m_instance && m_instance->weaponAddOn)
        drawSet(m_effectSetBSlots, m_effectData + kEffectSetBones);
    // 5. The overhead markers.
    DrawOverheadMarkers();
    // 6. and 7. Trails.
    if (m_moveState == 2)
        m_limbTrailsOn = 0;
    if (m_trails[kWeaponTrail].active) {
        UpdateWeaponTrail();
        if (m_weaponTrailEmitter)
            m_weaponTrailEmitter->Draw(m_trails[kWeaponTrail]);
    }
    // 8. The light body.
    const float size = m_instance ? m_instance->extra[0] : 1.0f;
    // m_skipSizeGlow holds back only the light body; a large model still gets its limb trails
    // further down.
    const bool large = size >= kLargeModel && !m_skipSizeGlow;
    if ((m_lightBodyActive == 1 || m_moveState == 4 || large) && map != kSoccerMap && world) {
        if (m_lightBodyTemplate) {
            CBILLBOARD_DATA& r = m_effectData[kLightBodyRecord];
            // A true result ends the skill's light body, though it is rendered once more in this
            // frame. Move state 4 or a large model keeps it drawn regardless of the flag.
            if (m_lightBodyTemplate->Update(r, *world, dt))
                m_lightBodyActive = 0;
            m_lightBodyTemplate->Render(r, *world);
        }
        if (m_lightBodyFx) {
            m_lightBodyFx->AttachToModel(m_instance);
            DrawFx(m_lightBodyFx.get(), dt);
        }
    }
    // 9. The limb trails and the one-shot effect at the end of their move.
    if (m_limbTrailsOn || size >= kLargeModel) {
        UpdateLimbTrails();
        if (m_limbTrailEmitter)
            for (int i = 0; i < 4; ++i)
                m_limbTrailEmitter->Draw(m_trails[i]);
        // Waits until the move has passed time 960 and then disarms before creating anything, so
        // the effect appears once per armed move. The test sits inside the trail branch and is not
        // reached while the trails are off on a model of normal size.
        if (m_instance && m_instance->time > kOneShotTime && m_oneShotPending == 1) {
            m_oneShotPending = 0;
            if (CharacterEffectLink* m = CharacterEffectManager()) {
                EffectCreation c;
                c.kind = EffectKind::kGradeUp;
                c.owner = slotIndex;
                c.id = 601192;
                c.variant = 2;
                m->Create(c);
            }
        }
    }
}

// Clones are released through their own members, effect objects through the manager. The active
// flag is cleared with the grade clones so that it keeps matching them, and the emptied members
// let later calls create their effects afresh.
void Pinokio::ReleaseAttachedEffects() {
    for (FxClone* fx :
         {&m_sideMarkEffect, &m_markEffect, &m_zoneMarkEffect, &m_warpEffect, &m_outfitEffect,
          &m_craftingExtraEffect, &m_statusAura, &m_lightBodyFx, &m_weaponFx, &m_kindAura,
          &m_gradeTypeEffect, &m_gradeLevelEffect, &m_gradeSpecialEffect})
        fx->reset();
    for (FxClone& fx : m_itemPartEffects)
        fx.reset();
    for (FxClone& fx : m_mapAura)
        fx.reset();
    m_gradeEffectsActive = 0;
    DestroyObject(m_gradeUpEffect);
    DestroyObject(m_manufactureEffect);
    DestroyObject(m_initiationEffect);
    DestroyObject(m_destinationArrow);
    ReleaseMarkerEffects();
}
