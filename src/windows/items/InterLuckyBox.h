#pragma once
// The prize items' two windows. The lucky bag is a waiting box the server shows while it opens
// a bag and hides when it is done; without an end it closes itself after 10 seconds. The lucky
// box opens with the use of a box item; the player opens the box with a golden key or a hammer
// from the bag, the tool's use answer closes it, and a box's prize result is announced as a
// banner. Both are built once by the interface manager (slots 28 and 72).
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
class InterSTATIC;
class ButtonClass;
class TextBox;

namespace luckybox {
constexpr uint16_t kBagStart = 5722, kBagEnd = 5723, kUseItem = 58, kUseResult = 59,
                   kPrizeResult = 5708;
constexpr int kUseItemSize = 34;
constexpr uint32_t kBagTimeoutMs = 10000;
constexpr uint64_t kBoxItem = 1000000426, kBoxKindA = 1000000438, kBoxKindB = 1000000439;
constexpr uint64_t kGoldenKey = 1008000259, kGoldenKeyOld = 1008000216, kHammer = 1000000899;
constexpr int kButtonGoldenKey = 100, kButtonHammer = 101, kButtonClose = 102;
constexpr uint8_t kNoSlot = 255;
constexpr const char* kBagImage = "..\\datas\\interface\\DATA\\msg_box_none1.bmp";
constexpr const char* kBoxImage = "..\\datas\\interface\\data\\WinLuckyBox.bmp";
constexpr const char* kGoldenKeyImage = "..\\datas\\interface\\data\\BtnGoldenKey.bmp";
constexpr const char* kHammerImage = "..\\datas\\interface\\data\\BtnHammer.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\Premium_Rebirth_Btn3.bmp";
constexpr uint32_t kLabelRed = 0xFFFF0000u;
}  // namespace luckybox

class InterLuckyBag : public INTERBASE {
public:
    explicit InterLuckyBag(OBJECT* manager);
    ~InterLuckyBag() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Show(bool show);
    void OnPacket(const uint8_t* packet, int length);
    bool Shown() const;

    InterWindow* frame = nullptr;
    InterSTATIC* text = nullptr;
    uint32_t shownAt = 0;  // the tick it was shown at; 0 while no time-out runs
};

class InterLuckyBox : public INTERBASE {
public:
    explicit InterLuckyBox(OBJECT* manager);
    ~InterLuckyBox() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Show(bool show);
    bool Shown() const;
    // The tool buttons enabled by the bag's tools; false when the bag holds none.
    bool UpdateToolButtons();
    void SetAllItemMask(uint8_t value);
    void UpdateLabels();
    uint8_t FindBagSlot(uint64_t itemId) const;
    void SendToolUse(uint64_t itemId, uint8_t slot);
    void OnUseResult(const uint8_t* packet, int length);
    void ShowDrawResult(const uint8_t* packet, int length);
    void OnButton(int id);
    void OnPacket(const uint8_t* packet, int length);

    InterWindow* frame = nullptr;
    ButtonClass* goldenKey = nullptr;
    ButtonClass* hammer = nullptr;
    ButtonClass* close = nullptr;
    TextBox* goldenKeyLabel = nullptr;
    TextBox* hammerLabel = nullptr;
    TextBox* title = nullptr;
    uint8_t usePending = 0;
};

// Registers both in their slots of the interface manager.
void InstallLuckyWindows();
