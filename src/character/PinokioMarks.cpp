// The markers a player character can carry: the captain line of the name plate, the plasma aura,
// the two fortune auras, the two captain tags over the head (one of them timed), the pet aura,
// the status aura, the initiation and meditation effects, the local player's destination arrow
// and zone effects. The shared marker effects belong to the effect manager; a character keeps
// only its flags and their animation states.
#include <cstring>
#include <vector>

#include "app/CDirectInput.h"
#include "character/CharacterEffects.h"
#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "model/D3DModel.h"
#include "net/CharParser.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "world/map/MapNumbers.h"
#include "world/terrain/CTerrain.h"

namespace {

constexpr int kSoccerMap = 8001;
constexpr int kPetMap = 6001;
constexpr int kCaptainWarMap = 25900;
// Byte offsets into a pet's record: the kind is read as a single element, the value as a signed
// number through S32.
constexpr int kPetKindAt = 22, kPetValueAt = 44;
constexpr int32_t kArrivalEffect = 801407;
constexpr int32_t kLastOwnerSlot = 9999;

// Null for a negative or unknown id. The parser's map owns the entry, so callers use the pointer
// at once and do not keep it.
const PetRecordEntry* PetRecord(int32_t petId) {
    if (petId < 0)
        return nullptr;
    auto& pets = TheCharParser().Pets();
    auto it = pets.find(petId);
    return it == pets.end() ? nullptr : it->second.get();
}

using namespace packet_fields;

// Takes the pointer by reference and clears it, so a second call on the same member does nothing.
void DestroyObject(EffectObject*& o) {
    if (!o)
        return;
    if (CharacterEffectLink* m = CharacterEffectManager())
        m->Destroy(o);
    o = nullptr;
}

}  // namespace

// Calling again restarts the time. DrawOverheadMarkers ends the tag, but only for a duration above
// 0; with 0 or less the tag stays on.
void Pinokio::SetTimedMarkD(int32_t milliseconds) {
    m_timedTagDuration = milliseconds;
    m_timedTagStart = platform::base::timeGetTime();
    m_timedTag = 1;
}

// Switching a mark off also resets its animation state, so the next showing starts from 0. Other
// kinds are ignored, and DrawOverheadMarkers draws a mark only when its flag is exactly 1.
void Pinokio::SetMarkAB(uint8_t kind, uint8_t on) {
    if (kind == 1) {
        m_fortuneA = on;
        if (on == 0)
            m_fortuneAState = 0;
    } else if (kind == 2) {
        m_fortuneB = on;
        if (on == 0)
            m_fortuneBState = 0;
    }
}

void Pinokio::SetStatusAura(int32_t kind) {
    // The old aura goes first, so a kind without a template leaves the character with none.
    m_statusAura.reset();
    if (const int t = StatusAuraTemplate(kind))
        m_statusAura = CloneTemplate(FxSlot::kStatusAura, t);
}

// Slot -1 only forgets the effect without destroying it; any other slot destroys the current one
// before making the next. The returned pointer is also kept in the member and is no longer valid
// after the effect is removed.
EffectObject* Pinokio::ShowInitiationEffect(int32_t kind, int32_t slot, int32_t value) {
    if (slot == -1) {
        m_initiationEffect = nullptr;
        return nullptr;
    }
    DestroyObject(m_initiationEffect);
    m_initiationEffect = MakeCharacterEffect(EffectKind::kInitiation, slot, -1, kind, value);
    return m_initiationEffect;
}

void Pinokio::RemoveInitiationEffect() {
    DestroyObject(m_initiationEffect);
}

void Pinokio::RemoveMeditationEffect() {
    DestroyObject(m_meditationEffect);
}

void Pinokio::SetMeditationState(int kind, float x, float z) {
    // Each state ends the initiation glow before it; kinds 0 to 3 start a looping one of their
    // own (glow kinds 0, 2 and 4), so a repeated state never leaves a second glow behind.
    switch (kind) {
        // Only this state uses x and z: the character is placed there at its present height before
        // the glow is made and the motion starts.
        case 0:
            RemoveMeditationEffect();
            SetPoseAtPosition({x, m_position.y, z});
            RemoveInitiationEffect();
            ShowInitiationEffect(0, slotIndex, 1);
            PlayMotionState(0, 16, 11, 0);
            return;
        case 1:
            RemoveMeditationEffect();
            RemoveInitiationEffect();
            ShowInitiationEffect(2, slotIndex, 1);
            PlayMotionState(2, 17, 12, 0);
            return;
        // From here on the meditation effect is left alone; only states 0 and 1 end it.
        case 2:
        case 3:
            RemoveInitiationEffect();
            ShowInitiationEffect(4, slotIndex, 1);
            PlayMotionState(0, 0, 0, 0);
            return;
        case 4:
            RemoveInitiationEffect();
            PlayMotionState(0, 0, 0, 0);
            return;
        default:
            return;
    }
}

// An existing effect is kept, even for another kind, and without a pet record none is made.
void Pinokio::CreatePetEffect(int32_t petKind) {
    if (m_petEffect || !PetRecord(m_petId))
        return;
    m_petEffect = MakeCharacterEffect(EffectKind::kPetEffect, slotIndex, -1, petKind);
}

void Pinokio::RemovePetEffect() {
    DestroyObject(m_petEffect);
}

void Pinokio::SetFigureEffect(int gender, bool on) {
    // Gender 1 uses entry 0 and every other value entry 1. The old effect of that entry is
    // destroyed either way, so switching on twice leaves one effect, and the other entry is
    // untouched.
    const int kind = gender == 1 ? 0 : 1;
    DestroyObject(m_figureEffects[kind]);
    if (on)
        m_figureEffects[kind] = MakeCharacterEffect(EffectKind::kFigure, slotIndex, -1, kind);
}

void Pinokio::CreateArrivalEffect() {
    CharacterEffectLink* m = CharacterEffectManager();
    // The owner must be a slot from 0 to 9999, as the effect is tied to the character by that
    // number.
    if (!m || slotIndex < 0 || slotIndex > kLastOwnerSlot)
        return;
    EffectCreation c;
    c.kind = EffectKind::kGradeUp;
    c.owner = slotIndex;
    c.id = kArrivalEffect;
    c.follow = false;
    // The created effect is not kept, so ReleaseMarkerEffects does not end it.
    m->Create(c);
}

void Pinokio::UpdateSetItemEffect(const uint8_t* equipment, size_t size, int faction) {
    // The old effect ends before the tests, so a call without equipment is a way to take it off.
    m_setItemEffect.reset();
    CharacterEffectLink* m = CharacterEffectManager();
    if (!m || !equipment)
        return;
    // A copy: the table reads the records while the caller's buffer may change.
    const std::vector<uint8_t> copy(equipment, equipment + size);
    // The faction is the record's side byte (1 blue, 2 red); without a record, the war side.
    if (faction < 0) {
        const PlayerRecordEntry* e = TheCharParser().PlayerEntry(objectId);
        faction = e && e->present ? e->record[CharacterLookRecord::kSide]
                                  : static_cast<int>(m_warSide);
    }
    // The copied buffer lives only until this method returns, so the effect must not hold on to
    // its address. The result may be empty, which leaves the character without a set effect.
    m_setItemEffect.reset(m->CreateSetItemEffect(copy.data(), copy.size(), faction));
    if (m_setItemEffect) {
        m_setItemEffect->AttachToModel(m_instance);
        if (IsLocal())
            LogLine("set item effect of %s : side %d", m_name, faction);
    }
}

// Only the local player gets zone effects, and only empty slots are filled, so the method can be
// called repeatedly without making doubles.
void Pinokio::CreateZoneEffects() {
    CharacterEffectLink* m = CharacterEffectManager();
    if (IsLocal() && m) {
        if (!m_mapZoneEffect)
            m_mapZoneEffect = MakeCharacterEffect(EffectKind::kMapZone, slotIndex);
        // Each zone is made with its number: 0..29, then the centre (30).
        auto fill = [&](EffectObject*& slot, int zone) {
            if (slot)
                return;
            slot = MakeCharacterEffect(EffectKind::kSpecialZone, slotIndex, -1, zone);
            // An effect that failed to construct is destroyed and its slot cleared, which lets a
            // later call try again.
            if (slot && slot->ConstructionFailed())
                DestroyObject(slot);
        };
        for (int i = 0; i < kSpecialZoneEffects; ++i)
            fill(m_specialZoneEffects[i], i);
        fill(m_extraZoneEffect, kSpecialZoneEffects);
    }
    static bool told = false;
    if (!m && !told) {
        told = true;  // once a run: every character goes on without effects
        LogLine("Character effects: no effect manager; markers, glows and trails are not shown");
    }
    // Both emitters are fetched from the manager rather than made here. They are null without a
    // manager, so their users have to test them.
    m_limbTrailEmitter = m ? m->LimbTrailEmitter() : nullptr;
    m_weaponTrailEmitter = m ? m->WeaponTrailEmitter() : nullptr;
}

// Each slot is null or empty afterwards, so a repeated call is harmless and CreateZoneEffects can
// fill the zone slots again.
void Pinokio::ReleaseMarkerEffects() {
    DestroyObject(m_meditationEffect);
    for (EffectObject*& figure : m_figureEffects)
        DestroyObject(figure);
    m_setItemEffect.reset();
    DestroyObject(m_mapZoneEffect);
    DestroyObject(m_petEffect);
    for (EffectObject*& slot : m_specialZoneEffects)
        DestroyObject(slot);
    DestroyObject(m_extraZoneEffect);
}

void Pinokio::ShowDestinationArrow() {
    if (!IsLocal())
        return;
    // 0xFFFF means the walk has no target object. A walk toward an object shows no arrow, so
    // OnKeyPressed sets this value before it calls here.
    if (m_action.target != 0xFFFF) {
        HideDestinationArrow();
        return;
    }
    // Hidden before the pick, so a click that misses the ground leaves no arrow at the old place.
    HideDestinationArrow();
    float point[3] = {0, 0, 0};
    CTerrain* terrain = CurrentTerrain();
    const InputPoint mouse = MousePosition();
    const int32_t screen[2] = {mouse.x, mouse.y};
    if (!terrain || terrain->OnMessage(TerrainMsg::kPick, reinterpret_cast<intptr_t>(screen),
                                       reinterpret_cast<intptr_t>(point)) == -1)
        return;
    // The arrow is made on first use and afterwards only moved, shown and hidden.
    if (!m_destinationArrow) {
        CharacterEffectLink* m = CharacterEffectManager();
        if (!m)
            return;
        EffectCreation c;
        c.kind = EffectKind::kArrow;
        c.owner = slotIndex;
        c.position = {point[0], point[1], point[2]};
        m_destinationArrow = m->Create(c);
        if (!m_destinationArrow)
            return;
    }
    m_destinationArrow->SetShown(true);
    m_destinationArrow->SetPosition({point[0], point[1], point[2]});
}

void Pinokio::HideDestinationArrow() {
    if (m_destinationArrow)
        m_destinationArrow->SetShown(false);
}

// The marker objects are shared between characters, so each is animated with this character's own
// state directly before it is drawn at its slot.
void Pinokio::DrawOverheadMarkers() {
    CharacterEffectLink* m = CharacterEffectManager();
    if (!m)
        return;
    const int32_t map = GetMapNumber();
    if (m_plasmaMark == 1 && map != kSoccerMap)
        if (MarkerEffect* plasma = m->Marker(MarkerKind::kPlasma)) {
            plasma->Animate(m_plasmaState, m_buffMark, m_grade);
            plasma->Draw(slotIndex, 0, 0);
        }
    if (m_fortuneA == 1)
        if (MarkerEffect* f = m->Marker(MarkerKind::kFortune1)) {
            f->Animate(m_fortuneAState, slotIndex, 0);
            f->Draw(slotIndex, 0, 0);
        }
    if (m_fortuneB == 1)
        if (MarkerEffect* f = m->Marker(MarkerKind::kFortune2)) {
            f->Animate(m_fortuneBState, slotIndex, 0);
            f->Draw(slotIndex, 0, 0);
        }
    if (map == kPetMap) {
        const PetRecordEntry* pet = PetRecord(m_petId);
        // The first frame with a record creates the effect, and later frames pass it the record's
        // current value. On any other map it is removed.
        if (pet && !m_petEffect)
            CreatePetEffect(pet->record[kPetKindAt]);
        else if (pet && m_petEffect)
            m_petEffect->SetValue(S32(pet->record, kPetValueAt));
    } else {
        RemovePetEffect();
    }
    // A guild name lowers the start from 3 to 2 and a captain line takes off 1 more, so with both
    // the captain tag is drawn at 1.
    float height = m_guildName[0] ? 2.0f : 3.0f;
    if (m_captainLine == 1)
        height -= 1.0f;
    MarkerEffect* captain = m->Marker(MarkerKind::kCaptain);
    if (m_captainTag == 1 && captain) {
        // This map uses the captain marker's form 2 with a fixed 2 where the other maps pass form
        // 0 and the character's grade.
        if (map == kCaptainWarMap) {
            captain->Animate(m_captainTagState, 2, 2);
            captain->Draw(slotIndex, 2, height);
        } else {
            captain->Animate(m_captainTagState, 0, m_grade);
            captain->Draw(slotIndex, 0, height);
        }
    }
    // The unsigned difference stays right when the millisecond clock wraps: a start of 0xFFFFFF00
    // and a present time of 0x100 give 512 elapsed.
    if (m_timedTagDuration > 0 && platform::base::timeGetTime() - m_timedTagStart >=
                                      static_cast<uint32_t>(m_timedTagDuration)) {
        m_timedTag = 0;
        m_timedTagDuration = 0;
    }
    if (m_timedTag == 1 && captain) {
        // Both tags use the same marker, so the timed one moves down by 2 when the captain tag is
        // shown too: from 1 to -1 with a guild name and a captain line.
        if (m_captainTag == 1)
            height -= 2.0f;
        captain->Animate(m_timedTagState, 1, m_grade);
        captain->Draw(slotIndex, 1, height);
    }
}
