#pragma once
// Item repair at an NPC: the repair frame with its one slot (list 144; the server quotes the
// cost of the item dropped there and the Repair button repairs it), the repair-all box that
// shows the server's quote for every item, and the blinking durability warning above the main
// bar that the inventory shows while an equipped item is worn or broken. The frames keep their
// own positions; the window takes no interaction lock and stays open when the talk ends.
#include <cstdint>

#include "ui/INTERBASE.h"
#include "windows/slots/ItemOptions.h"

class ButtonClass;
class InterSTATIC;
class InterWindow;
class ListCtrl;
namespace rozu {
class cTexture;
}

constexpr const char* kRepairImage = "..\\datas\\interface\\data\\npc_box_repair.bmp";
constexpr const char* kRepairBoxImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";
constexpr const char* kBrokenIconImage = "..\\datas\\interface\\data\\item_breakdown1.bmp";
constexpr const char* kWornIconImage = "..\\datas\\interface\\data\\item_breakdown2.bmp";
constexpr const char* kWarningFrameImage = "..\\datas\\interface\\DATA\\mail_resv_package_box.bmp";
constexpr const char* kMainBarImage = "..\\datas\\interface\\DATA\\main_interface_1024.bmp";
constexpr const char* kRepairSound = "..\\datas\\sound\\item_repair.wav";
constexpr uint16_t kRepairOpcode12580 = 12580;
constexpr uint16_t kRepairResultOpcode = 12581;
constexpr int kRepairRecordSize = 92;
constexpr int kRepairSlotList = 144;

// The answer's record (the request's too; a step leaves the fields it does not use zero).
struct NpcRepairRecord {
    int32_t mode = 0;
    int32_t step = 0;
    int32_t error = 0;
    int32_t bagSlot = 0;
    uint64_t itemId = 0;
    int64_t cost = 0;
    int32_t second = 0;
    int32_t options[kItemOptionSlots] = {};
    uint8_t timeLimit[kItemExtraInfoSize] = {};
    // False for a packet shorter than the header and the whole record.
    static bool Read(const uint8_t* packet, int length, NpcRepairRecord* out);
};

class InterNpcRepair : public INTERBASE {
public:
    explicit InterNpcRepair(OBJECT* owner);
    ~InterNpcRepair() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Show(bool open);
    bool Shown() const;
    bool BoxShown() const;
    bool WarningShown() const;
    void ShowDurabilityWarning(int kind, int show);
    void SendRepairRequest(int mode, int step);
    void ShowRepairError(int code);
    void ClearRepairSlot();
    // The bag item in the slot gets the mask when it has the id: the whole 64-bit id, so that an
    // id above four billion (or above the 32-bit sign) still finds its item.
    void SetBagMask(uint64_t itemId, int slot, uint8_t value);
    bool RestoreDurability();
    void OnRepairResult(const uint8_t* packet, int length);
    void DrawWarningIcon();

    InterWindow* box = nullptr;
    InterSTATIC* boxText = nullptr;
    InterWindow* frame = nullptr;
    InterSTATIC* costText = nullptr;
    InterSTATIC* secondText = nullptr;
    ListCtrl* slot = nullptr;
    rozu::cTexture* brokenIcon = nullptr;
    rozu::cTexture* wornIcon = nullptr;
    InterWindow* warning = nullptr;
    ButtonClass* warningButton = nullptr;
    bool blink = false;
    int32_t warningKind = -1;

private:
    void BuildConfirmBox();
    void PlaceWarning(int fromRight);
    void ResultLines(const NpcRepairRecord& r);
};
