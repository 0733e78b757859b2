// What the server's entry, zone, look and combat messages change on a character beside its
// motions: the action cancel of a zone move, the emote start, the equipment record of a look
// message, and whether the region under the character lets it act.
#include <algorithm>
#include <cstring>

#include "character/Pinokio.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "model/AniContainer.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "net/CharParser.h"
#include "net/CharParserLinks.h"
#include "world/terrain/CTerrain.h"
#include "world/terrain/TerrainNeighbours.h"

namespace {

constexpr size_t kEquipSlotSize = 88;
constexpr int kEquipSlots = 30;
constexpr size_t kEquipRecordSize = kEquipSlotSize * kEquipSlots;  // 2,640
constexpr int kWeaponSlot = 3, kBodySlot = 0, kArmourSlotA = 1, kArmourSlotB = 2, kArmourSlotC = 4,
              kCostumeSlotA = 11, kCostumeSlotB = 13;
constexpr uint32_t kNoTarget = 0xFFFF;
constexpr uint64_t kActKindMask = 15;
constexpr uint32_t kNoActionAttribute = 0x1000000;
constexpr int kNoActionText = 3892;
constexpr int kSystemChannel = 9;
constexpr float kRidingAnimationSpeed = 1.5f;
constexpr int32_t kRideStandMotion = 36;
constexpr int kSkillUseRecordSize = 30;
constexpr uint8_t kNoTargetByte = 255;

// Reads the 64-bit item id 8 bytes into a slot, for example byte 272 for slot 3. It checks no
// bounds, so the caller must have verified the record size. The copy avoids an unaligned read.
int64_t SlotItem(const uint8_t* record, int slot) {
    int64_t id = 0;
    std::memcpy(&id, record + kEquipSlotSize * static_cast<size_t>(slot) + 8, sizeof id);
    return id;
}

}  // namespace

bool Pinokio::ActionInProgress() const {
    return m_action.active != 0 && m_action.state != 0;
}

void Pinokio::CancelAction() {
    // Saved because the fields are cleared first, so the highlight message and the new motion run
    // with no action set.
    const uint32_t oldTarget = m_action.target;
    m_action.state = 0;
    m_action.active = 0;
    m_action.target = kNoTarget;
    m_actionState = 0;
    // The target must be a real list slot before ObjectAt is asked for it.
    if (oldTarget != kNoTarget && oldTarget < static_cast<uint32_t>(kObjectListSize))
        if (OBJECT* target = ObjectAt(static_cast<int>(oldTarget)))
            target->OnMessage(PinokioMessage::kHighlight, 0, 0);
    m_motionState.movement = 0;
    SetMotion(8, m_instance, kPlayLoop);
}

// Drops the hits under way and the queued action but leaves the current action running;
// CancelAction clears the current one.
void Pinokio::DropPendingAttack() {
    m_attackInFlight = 0;
    m_hitsPending = 0;
    m_nextAction.active = 0;
    m_nextAction.target = kNoTarget;
}

// Records the emote as the current action, with the code in the skill field and the program in the
// step field. No motion is started here; m_actionChanged marks that a new action is waiting.
void Pinokio::StartEmote(int state, int code, int program) {
    m_action.state = static_cast<uint32_t>(state);
    m_action.skill = static_cast<uint32_t>(code);
    m_action.step = static_cast<uint32_t>(program);
    m_action.active = 1;
    m_actionState = state;
    m_actionChanged = 1;
    LogLine("emote %d of %d: state %d, program %d", code, static_cast<int>(objectId), state,
            program);
}

// Loads both ends of the range and everything between. Without a model skeleton nothing is loaded,
// and a call made too early is not repeated.
void Pinokio::PreloadMotions(int first, int last) {
    if (!m_instance || !m_instance->Skeleton())
        return;
    for (int motion = first; motion <= last; ++motion) {
        // An empty name means this look has no file for the motion, so the number is skipped.
        const std::string file = MakeMotionFileName(m_look, motion);
        if (!file.empty())
            Animations().LoadAni(file, m_instance->Skeleton(), false);
    }
}

void Pinokio::ApplyEquipmentRecord(const uint8_t* record, size_t size) {
    // The slots are read at fixed offsets, so a record shorter than 30 slots of 88 bytes (2,640)
    // is ignored whole.
    if (!record || size < kEquipRecordSize)
        return;
    // The character's own record keeps what the equipment record does not carry: the sex, the
    // outfit and the flags.
    CharacterLookRecord info;
    const PlayerRecordEntry* e = TheCharParser().PlayerEntry(objectId);
    // A stored player record supplies all the fields the slots below do not overwrite. Without
    // one, only the sex and flags are filled, from the character itself.
    if (e && e->present) {
        info = CharacterLookRecord::Read(e->record, CharacterLookRecord::kSize);
    } else {
        info.sex = static_cast<uint8_t>(m_look.bodyKind);
        info.flags = static_cast<uint32_t>(m_infoWord);
    }
    info.weapon = SlotItem(record, kWeaponSlot);
    info.body = SlotItem(record, kBodySlot);
    const int64_t a = SlotItem(record, kArmourSlotA);
    // The first armour slot wins, and the second is used only when the first is empty.
    info.armourA = a != 0 ? a : SlotItem(record, kArmourSlotB);
    info.armourB = SlotItem(record, kArmourSlotC);
    // The costume the view option shows (1 the first costume slot, 2 the second).
    info.costume = m_viewOption == 1   ? SlotItem(record, kCostumeSlotA)
                   : m_viewOption == 2 ? SlotItem(record, kCostumeSlotB)
                                       : 0;
    ApplyEquipment(info, true);
    UpdateSetItemEffect(record, size);
    LogLine("look of %d: weapon %lld body %lld armour %lld %lld", static_cast<int>(objectId),
            static_cast<long long>(info.weapon), static_cast<long long>(info.body),
            static_cast<long long>(info.armourA), static_cast<long long>(info.armourB));
}

// Not a silent query: each refusal also posts a system message, so call it only when the player
// really tries to act. A map without terrain or regions allows everything.
bool Pinokio::CanActHere() {
    CTerrain* terrain = CurrentTerrain();
    TerrainRegions* regions = terrain ? terrain->Regions() : nullptr;
    if (!regions)
        return true;
    const uint64_t attributes = regions->AttributesAt(m_position, kActKindMask);
    // Only the upper 32 bits are compared. Any bit from 24 up in that half makes it at least
    // 0x1000000 and refuses the action.
    if (static_cast<uint32_t>(attributes >> 32) < kNoActionAttribute)
        return true;
    ParserLinks().windows->AddSysMessage(kNoActionText, kSystemChannel);
    return false;
}

// Reacts only to a change between riding and walking, so the stored flag must be updated last. A
// repeated value leaves the speeds alone.
void Pinokio::SetRiding(int32_t value) {
    const bool riding = m_serverCopies.riding != 0;
    if (value > 0 && !riding) {
        // Saved only when mounting; doing so again while riding would keep the riding speed as the
        // walking speed.
        m_keptWalkingSpeed = m_walkingSpeed;
        m_walkingSpeed = m_ridingSpeed;
        m_rushFlag = 0;
        SetMoveStyle(1);
        if (m_instance)
            m_instance->animationSpeed = kRidingAnimationSpeed;
        m_serverCopies.secondMoveFlag = 0;
    } else if (value <= 0 && riding) {
        m_walkingSpeed = m_keptWalkingSpeed;
        if (m_instance)
            m_instance->animationSpeed = 1.0f;
        // Only a standing motion is replaced on dismounting, so another motion in progress is not
        // cut off.
        if (m_lastMotion == kRideStandMotion || m_lastMotion == 0)
            SetMotion(0, m_instance, kPlayLoop);
    }
    m_serverCopies.riding = static_cast<uint8_t>(value & 0xFF);
}

void Pinokio::SetModelScale(float scale) {
    if (!m_instance)
        return;
    // The scale is kept only in the model instance, so a call before the model exists has no
    // effect.
    m_instance->scale = scale;
    LogLine("model scale %.2f of %d", static_cast<double>(scale), static_cast<int>(objectId));
}

// Dresses part 0 and then part 1 through the shared m_look, which is left describing part 1 with
// variant 1.
void Pinokio::DressSide(uint8_t side, int8_t jobGrade) {
    m_look.number = side;
    m_look.partSlot = 0;
    // Grade -1 gives variant 0, while grade 0 and above give 1.
    m_look.variant = std::min(jobGrade + 1, 1);
    m_warSide = side;
    if (m_instance)
        DressModelPart(m_instance, m_look, false);
    m_look.partSlot = 1;
    m_look.variant = 1;
    if (m_instance)
        DressModelPart(m_instance, m_look, false);
    m_warSide = static_cast<uint8_t>(m_look.number);
}

// Builds a skill-use record for this character and hands it to StartSkillAction, whose result it
// returns. Bytes not written here stay 0, and byte 12 marks that there is no target.
int32_t Pinokio::StartActionKind(int32_t kind) {
    uint8_t record[kSkillUseRecordSize] = {};
    const uint16_t id = static_cast<uint16_t>(static_cast<int32_t>(objectId));
    std::memcpy(record, &id, sizeof id);
    // The kind starts at byte 6, which is not aligned for a 32-bit write, so it is copied.
    std::memcpy(record + 6, &kind, sizeof kind);
    record[12] = kNoTargetByte;
    return StartSkillAction(record, sizeof record);
}
