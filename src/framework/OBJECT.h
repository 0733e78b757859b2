#pragma once
// The root of every live thing of the client: characters, NPCs, effects, managers, the camera,
// the cursor, every window and control. An OBJECT takes a slot in the object table on
// construction (ObjectList.h) and frees it in its destructor.
#include <cstdint>

class INTERBASE;

// The class-id numbers stored in OBJECT::classId. Several classes share a number; these are the
// ones the framework and the subsystems test.
namespace ObjectClassId {
constexpr int32_t kDefault = 0;
constexpr int32_t kTerrain = 5;
constexpr int32_t kCamera = 6;
constexpr int32_t kMapObjectManager = 8;
constexpr int32_t kLensFlare = 9;
constexpr int32_t kCursor = 13;
constexpr int32_t kInterface = 14;  // IFManager, the in-game feature windows, ScrFader
constexpr int32_t kChattingBox = 15;
constexpr int32_t kCheckBox = 16;
constexpr int32_t kComboBox = 17;
constexpr int32_t kScrollBar = 18;
constexpr int32_t kMessageUnit = 19;
constexpr int32_t kBoxMessage = 20;
constexpr int32_t kTextOutput = 21;
constexpr int32_t kTextInput = 22;
constexpr int32_t kEditBox = 23;
constexpr int32_t kFrameWindow = 24;
constexpr int32_t kInterBase = 26;
constexpr int32_t kMugong = 27;
constexpr int32_t kChosic = 28;
constexpr int32_t kSkill = 29;
constexpr int32_t kQuickSlot = 30;
constexpr int32_t kListCtrl = 31;
constexpr int32_t kTextBox = 32;
constexpr int32_t kGageBar = 33;
constexpr int32_t kButton = 34;
constexpr int32_t kBoard = 36;
constexpr int32_t kBoardUnit = 37;
constexpr int32_t kPopup = 38;
constexpr int32_t kPopupMenu = 39;
constexpr int32_t kListMember = 40;
constexpr int32_t kListGroup = 41;
constexpr int32_t kInterList = 42;
constexpr int32_t kMiniMap = 43;
constexpr int32_t kScoreBox = 44;
constexpr int32_t kWindowManager = 45;
constexpr int32_t kNpc = 46;
constexpr int32_t kPet = 47;
constexpr int32_t kDoor = 48;
constexpr int32_t kPlayerCharacter = 49;
constexpr int32_t kEffectInterface = 50;  // CObjectInterface default, CEffectManager
constexpr int32_t kGroundItem = 51;
constexpr int32_t kTextureManager = 54;
constexpr int32_t kInterTextureManager = 55;
constexpr int32_t kSky = 56;
constexpr int32_t kCloth = 57;
constexpr int32_t kBlur = 58;
constexpr int32_t kWaterManager = 59;
constexpr int32_t kOctree = 60;
constexpr int32_t kHitNumber = 61;
constexpr int32_t kCharParser = 62;
constexpr int32_t kMapManager = 76;
constexpr int32_t kQuestPlay = 78;
constexpr int32_t kTextBoxScroll = 79;
constexpr int32_t kFogManager = 80;
constexpr int32_t kInstanceDungeon = 82;
constexpr int32_t kEventManager = 83;
constexpr int32_t kInterStatic = 85;
constexpr int32_t kMacro = 86;
constexpr int32_t kIme = 87;      // never destroyed by the destroy broadcast
constexpr int32_t kImeView = 88;  // never destroyed by the destroy broadcast
constexpr int32_t kEffectFirst = 94;
constexpr int32_t kEffectLast = 119;
// Short-lived hit marks and skill effects: the only objects the table deletes when it is full.
constexpr int32_t kPurgeableEffectFirst = 120;
constexpr int32_t kPurgeableEffectLast = 128;
}  // namespace ObjectClassId

// The value of slotIndex and layer that means "none".
constexpr int32_t kNoSlot = 0xFFFF;
constexpr int32_t kNoLayer = 0xFFFF;

class OBJECT;
void ObjectKeyChanged(const OBJECT& object);  // ObjectList.h

// A value the object table files objects under (class id, server id, draw layer). It reads as
// an int32_t; assigning a different value tells the table, so its indexes never go stale.
class ObjectKeyField {
public:
    ObjectKeyField(OBJECT* owner, int32_t value) : owner_(owner), value_(value) {}
    ObjectKeyField(const ObjectKeyField&) = delete;
    ObjectKeyField& operator=(const ObjectKeyField& other) { return *this = other.value_; }
    ObjectKeyField& operator=(int32_t value) {
        if (value != value_) {
            value_ = value;
            ObjectKeyChanged(*owner_);
        }
        return *this;
    }
    operator int32_t() const { return value_; }

private:
    OBJECT* owner_;
    int32_t value_;
};

class MESSAGEMNG {
public:
    virtual ~MESSAGEMNG() = default;
};

class OBJECT : public MESSAGEMNG {
public:
    // Registers in the object table unless noRegister is set. A failed registration leaves the
    // object alive with slotIndex 0xFFFF: never updated, drawn, found or addressed.
    explicit OBJECT(bool noRegister = false);
    OBJECT(int32_t classId, bool noRegister);
    ~OBJECT() override;
    OBJECT(const OBJECT&) = delete;
    OBJECT& operator=(const OBJECT&) = delete;

    // param and extra are pointer-sized: many kinds pass addresses.
    virtual intptr_t OnMessage(int kind, intptr_t param, intptr_t extra);
    virtual int Check() { return 1; }
    virtual void OnNotify(int) {}
    virtual void OnControl(INTERBASE*) {}
    virtual void Refresh() {}

    void SetLayer(int32_t newLayer) { layer = newLayer; }

    // An identity that no other object of this process ever has; queued messages carry it so
    // that a message for a destroyed object never reaches the next occupant of its slot.
    uint64_t Serial() const { return serial_; }

    OBJECT* owner = nullptr;  // the creator or holder; the framework never reads it
    ObjectKeyField classId{this, ObjectClassId::kDefault};
    int32_t slotIndex = kNoSlot;
    ObjectKeyField layer{this, 0};      // 0..23 draw list; 0xFFFF neither updated nor drawn
    ObjectKeyField objectId{this, -1};  // server-side id; -1 none

private:
    void Construct(int32_t cls, bool noRegister);
    uint64_t serial_ = 0;
};
