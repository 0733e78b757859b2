#pragma once
// The player's settings: one 68-byte record kept in "TRopt.cfg" behind a 16-bit version word.
// It is read once at start-up, before the window and the device exist, and written back only
// when the player confirms the options window.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

constexpr uint16_t kOptionsFileVersion = 15;
constexpr int kOptionsRecordSize = 68;
constexpr int kOptionsFileSize = 2 + kOptionsRecordSize;
constexpr const char* kOptionsFileName = "TRopt.cfg";

struct OptionsRecord {
    uint8_t bModelLight = 1;        // 0
    uint8_t bShadow = 1;            // 1
    uint8_t bTerrainDetail = 1;     // 2
    uint8_t reserved3 = 0;          // 3
    int32_t nViewDistance = 2;      // 4: 0, 1, 2 -> far plane 500, 800, 1000
    int32_t nGlow = 0;              // 8: glow level = value / 30
    int32_t nResolution = 1;        // 12: 0 800x600 ... 4 1680x1050
    uint8_t bGraphicsSpare = 1;     // 16
    uint8_t reserved17[3] = {};     // 17
    int32_t nMusicVolume = 100;     // 20: 0 starts no music at all
    int32_t nEffectVolume = 100;    // 24
    int32_t nVoiceVolume = 100;     // 28
    uint8_t bAcceptWhisper = 1;     // 32
    uint8_t bAcceptParty = 1;       // 33
    uint8_t bAcceptTrade = 1;       // 34
    uint8_t bServerFlagA = 1;       // 35
    uint8_t bShaders = 1;           // 36
    uint8_t stored37 = 1;           // 37
    uint8_t bShowShouts = 1;        // 38
    uint8_t bOldCostumeView = 0;    // 39: read only when an old file is migrated
    uint8_t stored40 = 1;           // 40
    uint8_t reserved41[3] = {};     // 41
    int32_t nMusicSource = 0;       // 44: 50 or more = the music player's own play list
    uint8_t bSkillEffects = 1;      // 48
    uint8_t bTips = 1;              // 49
    uint8_t stored50 = 0;           // 50
    uint8_t reserved51 = 0;         // 51
    int32_t nServerSlider = 50;     // 52
    uint8_t bComboHint = 1;         // 56
    uint8_t bWindowed = 0;          // 57
    uint16_t wCostumeView = 1;      // 58
    uint8_t bSpecialLook = 0;       // 60
    uint8_t bServerChoice = 1;      // 61
    uint8_t bServerFlagB = 1;       // 62
    uint8_t bWeaponLook = 1;        // 63
    uint8_t bNpcStateEffect = 1;    // 64
    uint8_t bExtraChoice = 1;       // 65
    uint8_t reserved66[2] = {};     // 66

    std::array<uint8_t, kOptionsRecordSize> ToBytes() const;
    // Replaces the start of the record with the bytes given (at most 68); the rest stays.
    void FromBytes(const uint8_t* data, int size);
};

// The one record of the process; built-in values until LoadOptions.
OptionsRecord& Options();
void ResetOptions();

// How the load hands the three volumes on (kind 0 music, 2 effects, 3 voices).
using OptionsVolumeSink = std::function<void(int volume, int kind)>;

// Reads "TRopt.cfg" from the working directory over the record and migrates older versions;
// then applies the volumes. A missing file leaves the built-in record and applies nothing.
// Returns whether a file was read.
bool LoadOptions(const OptionsVolumeSink& applyVolume, const char* path = kOptionsFileName);

// Writes version 15 and the record to the given path; false when it cannot be written.
bool SaveOptions(const std::string& path);

// The 14-byte payload of request 22 (the game options the server needs).
constexpr int kGameOptionsPayloadSize = 14;
std::array<uint8_t, kGameOptionsPayloadSize> BuildGameOptionsPayload(const OptionsRecord& r,
                                                                     uint8_t statusListIndex);
