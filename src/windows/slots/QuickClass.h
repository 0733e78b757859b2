#pragma once
// The entry of the quick-slot bar and of the HUD's buff list: a light copy of an item or skill
// (name, icon, description, options) with its own countdown, the blinking end of a buff, the
// two-frame bomb overlay and the activation frames of the skill the own character activated.
#include <cstdint>

#include "windows/slots/ItemOptions.h"
#include "windows/slots/SlotObject.h"

constexpr int kQuickTextSize = 128;
constexpr int kActivateFrameCount = 8;
constexpr uint16_t kQuickBarListId = 13;
// Countdown kinds of a quick-slot entry.
namespace QuickCoolKind {
constexpr int32_t kNone = -1;     // drawn always, no countdown
constexpr int32_t kBuff = 0;      // blinks in its last 10 s, hidden once ended
constexpr int32_t kExpiry = 99;   // the item-expiry warning: blinks for its whole 240 s
}  // namespace QuickCoolKind

class QuickClass : public SlotObject {
public:
    explicit QuickClass(uint8_t entryKind);
    ~QuickClass() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    virtual bool QuickSlotHook() { return false; }

    void SetCoolTime(uint64_t durationMs, int32_t kind);

    uint8_t fullShadeOff = 1;
    int32_t coolKind = 1;
    uint64_t coolStart = 0, coolEnd = 0, coolRemaining = 0;
    uint8_t coolPhase = 0;
    uint8_t entryKind = 0;
    uint8_t buffEntry = 0;
    // Of a buff-list entry: the icon goes with the own character's next attack that uses a
    // technique.
    uint8_t removeOnAttack = 0;
    // Of a buff-list entry: the benefit kind that chooses its tooltip, and a value the status
    // window adds up (couple buffs).
    int32_t buffKind = 0;
    int32_t extraValue = 0;
    ItemOption options[kItemOptionSlots];
    // The item's option style, copied with its options (the bar's put-downs compare them).
    int32_t optionStyle = 0;
    char setText1[kQuickTextSize] = {};
    char setText2[kQuickTextSize] = {};
    char extraText[kQuickTextSize] = {};
    int32_t hasSetText = 0;
    uint8_t scaledDraw = 0;
    rozu::cTexture* bombTextures[2] = {};
    uint8_t bombShown = 0, bombActive = 0;
    uint8_t bombFrame = 0;
    uint8_t bombCounter = 0;
    rozu::cTexture* activateFrames[kActivateFrameCount] = {};
    rozu::cTexture* overlay = nullptr;

private:
    void Update();
    void Draw();
    void DrawCoolShade();
    void DrawPicture(rozu::cTexture* texture, int left, int top);
};
