#pragma once
// The premium item-use window: explains a premium item before its use (the use frame), sends the
// use (4115) and shows the result of every premium use (4116, also the answer to the choice
// window's request) in its result box or as a system line.
#include <cstdint>

#include "ui/INTERBASE.h"

class ButtonClass;
class IFManager;
class InterSTATIC;
class InterWindow;

namespace PremiumWinButton {
constexpr int kResultOk = 96;
constexpr int kCancel = 95;  // cancel and close of the use frame
constexpr int kUse = 99;
}  // namespace PremiumWinButton

extern const char* const kPremiumUseFrameImage;
extern const char* const kPremiumResultImage;
// The premium items whose look ClearUseState gives back.
constexpr int kPremiumUnmaskCount = 26;
extern const uint64_t kPremiumUnmaskIds[kPremiumUnmaskCount];
constexpr int kPremiumFrameY = 95;

class InterPremiumWin : public INTERBASE {
public:
    explicit InterPremiumWin(IFManager* manager);
    ~InterPremiumWin() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // The item-use path stores the item before ShowForKind.
    void SetUseItem(int32_t slot, uint64_t itemId);
    void ShowForKind(bool show, int kind);
    void SendUseRequest();
    void OnServerMessage(const uint8_t* packet, int length);
    void OnUseResult(const uint8_t* packet, int length);
    void ClearUseState();
    void OnButton(int id);
    // The frames again at the screen's middle, y 95 (after a screen-size change).
    void PlaceFrames();
    // The frames hidden (the warp clean-up).
    void HideFrames();

    bool UseShown() const;
    bool ResultShown() const;
    // A premium item is held for a pending use.
    bool Pending() const { return useSlot != kNoSlot; }

    static constexpr int32_t kNoSlot = -1;
    int32_t useSlot = kNoSlot;
    uint64_t useItemId = 0;
    char firstPart[128] = {};
    char secondPart[256] = {};
    InterWindow* useFrame = nullptr;
    InterWindow* resultBox = nullptr;
    InterSTATIC* useBody = nullptr;
    InterSTATIC* resultBody = nullptr;
    IFManager* manager = nullptr;

private:
    void SetUseBody(int kind);
    void Line(int text) const;
};
