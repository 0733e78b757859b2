#pragma once
// The rules that tie frames and Escape to particular feature windows: the wedding ceremony view,
// the premium confirmation boxes, the sub-windows that Escape closes first and the Escape that
// no frame takes. The rules read the feature windows through FeatureWorld; until the feature
// subsystems install theirs, the world has no features and the rules never apply.
#include <cstdint>

class InterWindow;
class OBJECT;

namespace EscapeButton {
constexpr int kStuckWindowClose = 98;
constexpr int kServiceWindowClose = 99;
constexpr int kTransportClose = 91;
constexpr int kPrivateChatClose = 7;
}  // namespace EscapeButton

constexpr int kNoNpcDialogue = -1;

// What the rules read of the feature windows and what they ask them to do.
class FeatureWorld {
public:
    virtual ~FeatureWorld() = default;
    // Ceremony view.
    virtual bool CeremonyModeOn() { return false; }
    virtual bool IsWeddingFrame(const InterWindow*) { return false; }
    virtual bool IsCeremonyDrawnFrame(const InterWindow*) { return false; }  // chat, notice
    virtual bool WeddingEscape() { return false; }
    // Premium cash-item window.
    virtual bool PremiumBlockingBoxShown() { return false; }
    virtual bool PremiumConfirmBusy() { return false; }
    // Before the close step.
    virtual bool InterfaceManagerExists() { return false; }
    virtual bool MarketPopupShown() { return false; }
    virtual void ToggleMarket() {}
    virtual bool ParcelBoxVisible(int /*box 1..4*/) { return false; }
    virtual void HideParcelBox(int /*box*/) {}
    virtual bool StuckWindowApplies() { return false; }  // visible on one of its maps
    virtual bool LuckyBoxVisible() { return false; }
    virtual void CloseLuckyBox() {}
    virtual bool TitlePreviewVisible() { return false; }
    virtual void ApplyTitle() {}
    // The closing step.
    virtual bool IsStatPageFrame(const InterWindow*) { return false; }
    virtual void ClearStatusPendingItem() {}
    virtual void HideMainBarPopup() {}
    // After the close step.
    virtual int CurrentNpcId() { return kNoNpcDialogue; }
    virtual int VisibleNpcServiceWindow() { return -1; }  // 0..4 in the fixed order, -1 none
    virtual bool NpcTransportVisible() { return false; }
    virtual int QuestDialogueState() { return 0; }
    virtual void SendNpcClose() {}
    virtual bool TradeInProgress() { return false; }
    virtual bool WarpToGuardExists() { return false; }
    // Escape that no frame takes.
    virtual int OpenPrivateChat() { return -1; }  // 0..3, the first open one
    virtual void EscapeFallback() {}
    // Clicks (1012 with the button) to the named feature window.
    enum class Target {
        kStuckWindow,
        kNpcService,
        kTransport,
        kQuest,
        kTrade,
        kWarpToGuard,
        kPrivateChat
    };
    virtual void Click(Target, int /*index*/, int /*button*/) {}
};

class FeatureWindowRules {
public:
    // A result when the ceremony filter decides a press, else false.
    bool CeremonyInput(const InterWindow* frame, int inputCode, int* result);
    // True when the ceremony view hides this frame.
    bool CeremonyHides(const InterWindow* frame);
    bool PremiumBlocks();
    // The result of the first rule that applies before the close step, or -1.
    int EscapeBeforeClose();
    void ClosingAdjustments(const InterWindow* frame);
    int EscapeAfterClose();
    void OnWindowHidden(const InterWindow* frame);
    void EscapeUnclaimed();
};

FeatureWindowRules& FeatureRules();
FeatureWorld& Features();
void SetFeatureWorld(FeatureWorld* world);  // null: no features; owner: feature windows
bool FeatureWorldInstalled();
// The quest dialogue buttons an Escape presses for a dialogue state, in order (count in *n).
const int* QuestEscapeButtons(int state, int* n);
