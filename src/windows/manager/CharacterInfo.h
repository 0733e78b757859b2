#pragma once
// The client's copies of character records as the server last described them: the own
// character, its pet, and the character the ability-reset window works on. The interface
// manager's server-message reader fills them (ServerMessages.cpp); every window reads them.
#include <cstdint>

constexpr int kInfoNameSize = 15;
constexpr int kInfoGuildNameSize = 20;
constexpr int kInfoTitleSize = 64;
constexpr int kInfoTitleLabelSize = 3;
constexpr int kInfoLookSize = 2640;
constexpr int kInfoPointsBlockSize = 60;
constexpr int kInfoStatBlockSize = 304;
constexpr int kInfoSkillBlockSize = 144;
constexpr int kInfoSkillBlock2Size = 60;
constexpr int kInfoWarBlockSize = 8;
constexpr int kInfoShortcutCount = 30;
constexpr int kInfoShortcutSize = 12;
constexpr int kOwnTitleRecordSize = 16;
// The technique groups a martial art's techniques fall into, numbered from 1.
constexpr int kInfoTechniqueGroups = 16;

struct CharacterInfo {
    char name[kInfoNameSize + 1] = {};
    uint8_t classMark = 0;
    uint32_t guildId = 0;
    char guildName[kInfoGuildNameSize + 1] = {};
    uint16_t guildRank = 0;
    uint16_t guildMark = 0;
    int32_t side = 0;
    int32_t job = 0;
    uint8_t level = 0;
    uint8_t grade = 0;
    char title[kInfoTitleSize] = {};
    char titleLabel1[kInfoTitleLabelSize] = {};
    char titleLabel2[kInfoTitleLabelSize] = {};
    uint8_t appearanceByte = 0;
    uint8_t gaugeKind = 0;
    uint32_t gauges[6] = {};  // life, energy, third gauge, then the three maxima
    int64_t experience = 0;
    int64_t experienceMax = 0;
    uint32_t skillPoints = 0;
    uint32_t abilityPoints = 0;
    int32_t statValues[4] = {};
    uint32_t rankPoints = 0;
    int32_t propensity = 0;
    int32_t statBonuses[4] = {};
    int32_t statExtra1 = 0;
    int32_t statExtra2 = 0;
    uint16_t statWord = 0;
    int64_t money = 0;
    int16_t weight = 0;
    int16_t weightLimit = 0;
    uint16_t pointsWord = 0;
    uint8_t pointsBlock[kInfoPointsBlockSize] = {};
    uint8_t statBlock[kInfoStatBlockSize] = {};
    uint32_t extraValue1 = 0;
    uint32_t extraValue2 = 0;
    uint8_t shortcuts[kInfoShortcutCount][kInfoShortcutSize] = {};
    uint8_t looks1 = 0;
    uint16_t looks2 = 0;
    uint8_t looks3 = 0, looks4 = 0, looks5 = 0;
    float position[3] = {};
    uint8_t look[kInfoLookSize] = {};
    uint16_t guildWord1 = 0, guildWord2 = 0;
    uint16_t milestoneWord1 = 0, milestoneWord2 = 0;
    uint32_t milestoneCounter = 0;
    int32_t comboCount = 0;
    int32_t comboState = 0;
    uint8_t skillBlock[kInfoSkillBlockSize] = {};
    uint8_t skillBlock2[kInfoSkillBlock2Size] = {};
    // The war class (i16), war rank (i16) and war number (i32) that stand before skillBlock2.
    uint8_t warBlock[kInfoWarBlockSize] = {};
    // The record's tail as received: u32, three u32, u16, byte, three u32, u16, byte.
    uint32_t tailA = 0;
    uint32_t tailB[3] = {};
    uint16_t tailC = 0;
    uint8_t tailD = 0;
    uint32_t tailE[3] = {};
    uint16_t tailF = 0;
    uint8_t tailG = 0;
    uint32_t lastValue = 0;
    uint8_t titleRecords[3][kOwnTitleRecordSize] = {};
    uint32_t mapNumber = 0;
    // The technique chosen in each group (index = group; 0 none), set by the martial-arts
    // window.
    int32_t chosenTechniques[kInfoTechniqueGroups] = {};

    int32_t ChosenTechnique(int group) const {
        return group >= 1 && group < kInfoTechniqueGroups ? chosenTechniques[group] : 0;
    }
    // The asc experience (the experience message's second value) and the job a job change
    // waits to take with its grade message.
    int64_t ascValue = 0;
    int32_t pendingJob = 0;
};

// The own character's pet, as the user records, the full record and the status messages give it.
struct PetInfo {
    uint8_t present = 0;
    uint32_t id = 0;
    char name[21] = {};
    uint16_t level = 0;
    uint8_t kind1 = 0, kind2 = 0, kind3 = 0;
    uint16_t kindWord = 0;
    float position[3] = {};
    uint32_t values[5] = {};
    uint8_t bytes[2] = {};
    float position2[3] = {};
    uint32_t lastValue = 0;
    uint16_t statusValues[6] = {};
    uint8_t statusBlock[128] = {};
    uint32_t statusTail[5] = {};
    int64_t experience = 0;
    int64_t experienceMax = 0;
    uint8_t gaugeKind = 0;
    uint32_t gauges[6] = {};
    uint8_t blocks[4][88] = {};  // the full record's four blocks
    // The two values of the ratio answer (the pet status window keeps them here).
    uint32_t ratio[2] = {};
};

// The landed record's kind bytes carry the pet's growth stage (0 to 3) and its kind (1 to 4);
// its status tail carries the pet's five option codes.
constexpr int kPetOptionCodes = 5;
inline int PetGrade(const PetInfo& p) { return static_cast<int8_t>(p.kind1); }
inline int PetKind(const PetInfo& p) { return static_cast<int8_t>(p.kind2); }
inline int32_t PetOptionCode(const PetInfo& p, int i) {
    return i >= 0 && i < kPetOptionCodes ? static_cast<int32_t>(p.statusTail[i]) : 0;
}

CharacterInfo& OwnCharacterInfo();
CharacterInfo& ResetTargetInfo();
PetInfo& OwnPetInfo();
// 0 keeps the lines that report experience, points and propensity changes quiet; the first
// character record after it was cleared sets it.
extern uint8_t AnnounceChangesFlag;
// The interface manager clears every record when it is built.
void ClearCharacterRecords();
