#pragma once
// The icons of a martial art (with its techniques), of one technique and of a skill, built from
// the martial-art and skill tables. They draw like the item icon; an unusable one is shaded.
#include <cstdint>

#include "windows/slots/SlotObject.h"

struct MugongRecord;

constexpr int kMugongTechniqueSlots = 15;    // technique objects a martial-art object keeps
constexpr int kMugongRecordTechniques = 16;  // technique entries a record holds
constexpr int kSkillEffects = 4;
constexpr int kSkillTextSize = 128;
constexpr int kComboNameSize = 128;

class ChosicClass;

class MugongClass : public SlotObject {
public:
    MugongClass();
    // The martial art of the id with its technique objects; an id without a record keeps the
    // defaults (no icon, nothing available) and logs one line per id.
    static MugongClass* MugongClassFromId(int32_t id);
    // The technique objects it still owns are deleted with it.
    ~MugongClass() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Refills the common fields for another id without making technique objects.
    void ResetMugong(int32_t id);
    // Hands technique i over (a grid takes it): the martial art no longer deletes it.
    ChosicClass* ReleaseTechnique(int i);

    int32_t techniqueCount = 0;
    ChosicClass* techniques[kMugongTechniqueSlots] = {};

private:
    bool Fill(int32_t id);
};

class ChosicClass : public SlotObject {
public:
    ChosicClass();
    // The technique of the id, found in any martial art.
    static ChosicClass* ChosicClassFromId(int32_t id);
    // The technique among the entries of the martial art; available only when it is the own
    // character's chosen technique of its group.
    static ChosicClass* ChosicClassFromMugong(int32_t mugongId, int32_t id);
    ~ChosicClass() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Refills an existing object for a non-zero technique id.
    void SetChosic(int32_t id);
    // Takes the name, the requirements, values A, B, C and E and the level (the entry's first
    // per-level figure) from entry i of the martial art.
    void CopyEntryValues(const MugongRecord& art, int entry);
    // Applies the per-level values once.
    void SetLevel(int32_t level);

    char parentName[kInterBaseNameSize] = {};
    int32_t valueA = 0, valueB = 0, valueC = 0, valueD = 0;
    int32_t valueE = 0, valueF = 0;
    int32_t valueG = 0, valueH = 0;
    int32_t comboSet[3] = {};
    char comboName[3][kComboNameSize] = {};
    int8_t techniqueClass = 0;
    int32_t linkIndex = -1;
    int32_t perLevelB = 0, perLevelC = 0, perLevelA = 0;
    int32_t valueK = 0;
    int32_t formulaP = 0, formulaQ = 0;
    int32_t level = 0;
    int32_t linked[4] = {};

private:
    void FillFromEntry(const MugongRecord& art, size_t entry, bool plainTitle);
};

class SkillClass : public SlotObject {
public:
    SkillClass();
    static SkillClass* SkillClassFromId(int32_t id, uint16_t slot, int32_t skillLevel);
    ~SkillClass() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // The level the character has learned (0 when not learned), kept in requiredLevel.
    int32_t SkillLevel() const { return requiredLevel; }

    float effectBase[kSkillEffects] = {};
    float effectInc[kSkillEffects] = {};
    char effectName[kSkillEffects][kSkillTextSize] = {};
    char effectUnit[kSkillEffects][kSkillTextSize] = {};
};

// Draws a martial-art, technique or skill icon: the icon, then the shade when shaded;
// shadeBelow puts the shade one pixel lower (technique and skill).
void DrawSlotIcon(const SlotObject& object, bool shaded, bool shadeBelow);
