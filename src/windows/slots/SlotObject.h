#pragma once
// What the item, martial-art, technique, skill and quick-slot icons share: the kind of slot
// object, the id it stands for, whether it can be used now, its icons and hotspot, the window
// that owns it, and the requirements copied from its record. The grid that holds an object
// stamps it with the grid's list id and the slot index, kept in INTERBASE's state and slot
// values.
#include <cstdint>
#include <string>

#include "ui/INTERBASE.h"

namespace rozu {
class cTexture;
}

// The queries slot objects answer (OnMessage kinds).
namespace SlotQuery {
constexpr int kSerialAddress = 1055;
constexpr int kItemId = 1056;
constexpr int kCount = 1057;
constexpr int kAvailable = 1058;
constexpr int kSlotKind = 1059;
constexpr int kRequiredLevel = 1060;
constexpr int kValueA = 1061;
constexpr int kRecordByte79 = 1062;
constexpr int kRequiredSide = 1063;
constexpr int kPartCode = 1064;
constexpr int kListId = 1065;
constexpr int kSlotIndex = 1066;
constexpr int kFirstRecordValue = 1067;
}  // namespace SlotQuery

namespace SlotKind {
constexpr int32_t kItem = 0;
constexpr int32_t kMugong = 1;
constexpr int32_t kChosic = 2;
// A skill: the kind the HUD's timed skill entries carry, which the grids never pick up.
constexpr int32_t kSkill = 3;
constexpr int32_t kQuick = 4;
}  // namespace SlotKind

constexpr uint32_t kSlotShadeColour = 0xB4000000u;
constexpr int kFactionLabelSize = 3;

class SlotObject : public INTERBASE {
public:
    SlotObject(int32_t classId, int32_t slotKind, uint16_t slot);

    uint16_t ListId() const { return stateValue; }
    void SetListId(uint16_t id) { stateValue = id; }
    uint16_t SlotIndex() const { return slotValue; }
    void SetSlotIndex(uint16_t index) { slotValue = index; }
    const char* RequiredTitle() const { return text; }
    const char* Description() const { return longText; }

    // Loads the icon (shared) and takes the rectangle's size and the hotspot from the image
    // file; a missing file leaves no icon and logs its path once per run.
    void LoadIcon(const char* path);
    // The same picture with "_mini" before the extension, into miniIcon.
    void LoadMiniIcon(const char* path);
    // The screen rectangle: own position plus the holder's when linked.
    void Rect(int* left, int* top, int* right, int* bottom, int rowOffset = 0) const;

    int32_t slotKind = 0;
    uint64_t itemId = 0;
    int16_t available = 0;
    rozu::cTexture* icon = nullptr;
    rozu::cTexture* miniIcon = nullptr;
    int32_t hotspotX = 0, hotspotY = 0;
    OBJECT* ownerWindow = nullptr;
    char factionLabel1[kFactionLabelSize] = {};
    char factionLabel2[kFactionLabelSize] = {};
    int32_t requiredSide = 0;
    int32_t requiredJob = 0;
    int32_t requiredLevel = 0;
    uint8_t requiredGrade = 0;
};

// Turns "..\a\b.d2s" into "..\a\b_mini.d2s" (the extension is the part after the last dot of
// the file name; a name without one gains "_mini" at its end).
std::string MiniIconPath(const std::string& path);
// The faction labels of a record's label kind: 0 gives texts 1689 and 1690, else 1691 and 1692.
void SetKindLabels(SlotObject& object, int labelKind);
// Logs the line once per key in this run; false when it had been logged already.
bool LogOncePerKey(const char* family, int64_t key, const char* line);
// Forgets the keys logged so far (tests).
void ResetSlotLogOnceForTests();
