#pragma once
// The local player's strip of state icons under the top edge of the screen: one icon for each
// debuff kind the player suffers now, right to left, each with its tooltip. It also hands the
// server's debuff records to the characters (players and NPCs) they name, and reports the
// local player's zone sub-state to the server. The interface manager makes it at game entry;
// every server packet reaches it as message 1006.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"

class InterWindow;
class ButtonClass;
class Pinokio;

constexpr int kStripKinds = 26;
constexpr int kStripLastKind = 20;  // kinds above never reach the strip
constexpr int kStripRight = 210, kStripStep = 38, kStripTop = 30;
constexpr int kDebuffRecordSize = 56;
constexpr int kDebuffEntrySize = 58;
constexpr int kNpcIdBase = 10000;
constexpr uint16_t kZoneReportOpcode = 5433;
constexpr int kZoneReportSize = 26;

namespace StripOpcode {
constexpr uint16_t kSkillEnd = 142, kDebuff = 5440, kDebuffList = 5970, kReset = 5456;
}

extern const char* const kStripIconFiles[kStripKinds];

// A server debuff record (56 bytes).
struct DebuffRecord {
    int32_t objectId = 0;
    int16_t kind = 0;
    uint8_t detail[32] = {};  // bytes 20..51
    int16_t value = 0;

    static DebuffRecord Read(const uint8_t* p);  // kDebuffRecordSize bytes
    float HoldTime() const;                       // the float at record byte 28
    int32_t DetailWord(int recordOffset) const;   // an int32 at a record offset 20..48
};

// What the strip asks of the layers around it.
struct StripLinks {
    // owner: NPC1 (subsystem 9): the NPC's debuff handling; creates the NPC when missing.
    std::function<void(int32_t npcId, const DebuffRecord& record)> npcDebuff;
    // owner: slot controls (subsystem 11): the interface's buff slot list.
    std::function<void(int id, const char* tooltip)> addBuffSlot;
    std::function<void(int id)> removeBuffSlot;
    std::function<void()> clearBuffSlots;
    // The local character's placement and map for the zone report.
    std::function<void(const uint8_t* packet, int size)> send;
    std::function<int()> screenWidth;
    // The text of a text-table entry.
    std::function<std::string(int text)> text;
};
StripLinks& TheStripLinks();

class CPinoDeburp : public INTERBASE {
public:
    explicit CPinoDeburp(OBJECT* owner);
    ~CPinoDeburp() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // A server packet (header included) of length bytes.
    void OnPacket(const uint8_t* packet, int length);
    void ApplyRecord(const DebuffRecord& r);
    void UpdateStrip(const DebuffRecord& r);
    void ReportZoneState(uint32_t flags);
    void Layout();
    void Clear();

    int32_t DebuffActive(int kind) const {
        return kind >= 0 && kind < kStripKinds ? debuffActive_[kind] : 0;
    }
    InterWindow* Icon(int kind) const {
        return kind >= 0 && kind < kStripKinds ? icons_[kind] : nullptr;
    }
    const std::string& ToolTip(int kind) const { return tooltips_[kind]; }
    int32_t ZoneSubState() const { return zoneSubState_; }
    int32_t InZone() const { return inZone_; }

private:
    void SetToolTip(int kind, const std::string& text);
    int32_t debuffActive_[kStripKinds] = {};
    int32_t zoneSubState_ = -1;
    int32_t inZone_ = 0;
    InterWindow* icons_[kStripKinds] = {};
    ButtonClass* tips_[kStripKinds] = {};
    std::string tooltips_[kStripKinds];
};

// The strip while it exists (the terrain's zone report reaches it here).
CPinoDeburp* TheDebuffStrip();
