/*
 * Keeps the one in-memory options record of the process and moves it between three forms: its
 * fields, a fixed little-endian byte layout, and a file that puts a 16-bit version word before
 * those bytes. Loading lays the file's bytes over the current record, then adjusts fields by
 * version and hands the volumes to a callback; saving writes the same layout back through
 * SaveUserFile. ToBytes and FromBytes must agree on every offset, since the file carries no field
 * names. A separate builder packs some of the fields into a smaller payload with its own order.
 */
#include "framework/OptionsRecord.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "framework/UserFileSave.h"

namespace {

// Field-by-field little-endian layout of the record.
class Bytes {
public:
    // Borrows the buffer and checks no offset, so the caller must keep it alive and large enough
    // for each write.
    explicit Bytes(uint8_t* p) : p_(p) {}
    void U8(int off, uint8_t v) { p_[off] = v; }
    void U16(int off, uint16_t v) { p_[off] = uint8_t(v), p_[off + 1] = uint8_t(v >> 8); }
    void I32(int off, int32_t v) {
        // Going through unsigned makes the shifts well defined for negatives: -2 is stored as FE
        // FF FF FF.
        uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) p_[off + i] = uint8_t(u >> (8 * i));
    }

private:
    uint8_t* p_;
};

int32_t ReadI32(const uint8_t* p, int off) {
    uint32_t u = 0;
    // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not
    // shift into the sign bit of an int.
    for (int i = 0; i < 4; ++i) u |= uint32_t(p[off + i]) << (8 * i);
    return static_cast<int32_t>(u);
}
uint16_t ReadU16(const uint8_t* p, int off) { return uint16_t(p[off] | (p[off + 1] << 8)); }

}  // namespace

// The highest offset written is 67. A field moved here must move in FromBytes too, or files
// already saved will be read into the wrong fields.
std::array<uint8_t, kOptionsRecordSize> OptionsRecord::ToBytes() const {
    std::array<uint8_t, kOptionsRecordSize> out{};
    Bytes b(out.data());
    b.U8(0, bModelLight);
    b.U8(1, bShadow);
    b.U8(2, bTerrainDetail);
    b.U8(3, reserved3);
    b.I32(4, nViewDistance);
    b.I32(8, nGlow);
    b.I32(12, nResolution);
    b.U8(16, bGraphicsSpare);
    for (int i = 0; i < 3; ++i) b.U8(17 + i, reserved17[i]);
    b.I32(20, nMusicVolume);
    b.I32(24, nEffectVolume);
    b.I32(28, nVoiceVolume);
    b.U8(32, bAcceptWhisper);
    b.U8(33, bAcceptParty);
    b.U8(34, bAcceptTrade);
    b.U8(35, bServerFlagA);
    b.U8(36, bShaders);
    b.U8(37, stored37);
    b.U8(38, bShowShouts);
    b.U8(39, bOldCostumeView);
    b.U8(40, stored40);
    for (int i = 0; i < 3; ++i) b.U8(41 + i, reserved41[i]);
    b.I32(44, nMusicSource);
    b.U8(48, bSkillEffects);
    b.U8(49, bTips);
    b.U8(50, stored50);
    b.U8(51, reserved51);
    b.I32(52, nServerSlider);
    b.U8(56, bComboHint);
    b.U8(57, bWindowed);
    b.U16(58, wCostumeView);
    b.U8(60, bSpecialLook);
    b.U8(61, bServerChoice);
    b.U8(62, bServerFlagB);
    b.U8(63, bWeaponLook);
    b.U8(64, bNpcStateEffect);
    b.U8(65, bExtraChoice);
    b.U8(66, reserved66[0]);
    b.U8(67, reserved66[1]);
    return out;
}

void OptionsRecord::FromBytes(const uint8_t* data, int size) {
    if (data == nullptr || size <= 0) return;
    // Starting from the current values lets short input leave the rest unchanged. With 10 bytes,
    // offsets 0 to 9 are replaced, so nGlow at 8 takes its two low bytes from the input and keeps
    // its two high ones. Bytes beyond the record size are ignored.
    std::array<uint8_t, kOptionsRecordSize> p = ToBytes();
    std::memcpy(p.data(), data, static_cast<size_t>(size < kOptionsRecordSize ? size : kOptionsRecordSize));
    const uint8_t* q = p.data();
    bModelLight = q[0];
    bShadow = q[1];
    bTerrainDetail = q[2];
    reserved3 = q[3];
    nViewDistance = ReadI32(q, 4);
    nGlow = ReadI32(q, 8);
    nResolution = ReadI32(q, 12);
    bGraphicsSpare = q[16];
    for (int i = 0; i < 3; ++i) reserved17[i] = q[17 + i];
    nMusicVolume = ReadI32(q, 20);
    nEffectVolume = ReadI32(q, 24);
    nVoiceVolume = ReadI32(q, 28);
    bAcceptWhisper = q[32];
    bAcceptParty = q[33];
    bAcceptTrade = q[34];
    bServerFlagA = q[35];
    bShaders = q[36];
    stored37 = q[37];
    bShowShouts = q[38];
    bOldCostumeView = q[39];
    stored40 = q[40];
    for (int i = 0; i < 3; ++i) reserved41[i] = q[41 + i];
    nMusicSource = ReadI32(q, 44);
    bSkillEffects = q[48];
    bTips = q[49];
    stored50 = q[50];
    reserved51 = q[51];
    nServerSlider = ReadI32(q, 52);
    bComboHint = q[56];
    bWindowed = q[57];
    wCostumeView = ReadU16(q, 58);
    bSpecialLook = q[60];
    bServerChoice = q[61];
    bServerFlagB = q[62];
    bWeaponLook = q[63];
    bNpcStateEffect = q[64];
    bExtraChoice = q[65];
    reserved66[0] = q[66];
    reserved66[1] = q[67];
}

OptionsRecord& Options() {
    static OptionsRecord record;
    return record;
}

// Assigns in place, so references obtained from Options() stay valid and see the defaults.
void ResetOptions() { Options() = OptionsRecord{}; }

bool LoadOptions(const OptionsVolumeSink& applyVolume, const char* path) {
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes)) return false;
    // A file shorter than its version word is taken as holding nothing: the built-in record
    // stays and no volume is applied, as for a missing file.
    if (bytes.size() < 2) return false;
    uint16_t v = ReadU16(bytes.data(), 0);
    OptionsRecord& r = Options();
    // A file of just the version word gives size 0 here: the fields stay as they were, but the
    // version adjustments below still run.
    r.FromBytes(bytes.data() + 2, static_cast<int>(bytes.size()) - 2);
    if (v <= 9) {
        // Derives the 16-bit field from the older byte, capped at 1: 0 stays 0, 5 becomes 1.
        r.wCostumeView = r.bOldCostumeView > 1 ? 1 : r.bOldCostumeView;
    } else if (v <= 12) {
        r.bTips = 1;
        r.bServerChoice = 1;
        r.bServerFlagB = 1;
        r.bWeaponLook = 1;
    } else if (v == 13) {
        r.bNpcStateEffect = 1;
    }
    // Must come before the volumes are applied, so that the callback receives the 0 and not the
    // stored value.
    if (v < 15) r.nMusicVolume = 0;
    // Whatever the file holds, the music source restarts at 0 after each successful load.
    r.nMusicSource = 0;
    if (applyVolume) {
        applyVolume(r.nMusicVolume, 0);
        applyVolume(r.nEffectVolume, 2);
        applyVolume(r.nVoiceVolume, 3);
    }
    if (v < 15) r.bExtraChoice = 1;
    return true;
}

bool SaveOptions(const std::string& path) {
    std::array<uint8_t, kOptionsFileSize> out{};
    // Low byte first, as ReadU16 in LoadOptions expects it.
    out[0] = uint8_t(kOptionsFileVersion & 0xFF);
    out[1] = uint8_t(kOptionsFileVersion >> 8);
    auto rec = Options().ToBytes();
    std::memcpy(out.data() + 2, rec.data(), rec.size());
    return SaveUserFile(path, out.data(), out.size());
}

std::array<uint8_t, kGameOptionsPayloadSize> BuildGameOptionsPayload(const OptionsRecord& r,
                                                                     uint8_t statusListIndex) {
    std::array<uint8_t, kGameOptionsPayloadSize> p{};
    // The first four flags are reduced to 0 or 1, whereas the later single-byte fields are sent
    // with their stored value.
    p[0] = r.bAcceptParty != 0;
    p[1] = r.bAcceptTrade != 0;
    p[2] = r.bAcceptWhisper != 0;
    p[3] = r.bServerFlagA != 0;
    p[4] = uint8_t(r.wCostumeView & 0xFF);
    p[5] = 0;
    p[6] = r.bSpecialLook;
    p[7] = statusListIndex;
    p[8] = r.bServerChoice;
    p[9] = r.bServerFlagB;
    p[10] = r.bWeaponLook;
    p[11] = 0;
    // Only the low 16 bits are sent, low byte first: 300 (0x012C) becomes 2C 01.
    uint16_t slider = uint16_t(r.nServerSlider & 0xFFFF);
    p[12] = uint8_t(slider);
    p[13] = uint8_t(slider >> 8);
    return p;
}
