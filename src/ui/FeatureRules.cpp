/*
 * Holds the rules by which special windows and modes step in when a window takes input, is hidden
 * or is closed with Escape. The rules keep no state: they ask the installed FeatureWorld what is
 * showing and act through it, mostly by sending the button click that closes a window. The Escape
 * rules run from the top and stop at the first one that claims the key, so their order is their
 * priority.
 */
#include "ui/FeatureRules.h"

#include "ui/UiServices.h"

namespace {
FeatureWorld* g_world = nullptr;

// Each table is the tail of this first one, entered further along for another state.
// EscapeAfterClose clicks the entries from left to right, so their order matters.
constexpr int kState3[] = {1002, 1001, 8804, 8806, 1003, 1000};
constexpr int kState2[] = {1001, 8804, 8806, 1003, 1000};
constexpr int kState6[] = {8804, 8806, 1003, 1000};
constexpr int kState7[] = {8806, 1003, 1000};
constexpr int kState4[] = {1003, 1000};
constexpr int kState1[] = {1000};
}  // namespace

// With no world installed a default FeatureWorld answers, so the rules need no null test.
FeatureWorld& Features() {
    static FeatureWorld none;
    return g_world ? *g_world : none;
}

// Only the pointer is kept: the world must outlive its use here or be replaced by null first.
void SetFeatureWorld(FeatureWorld* world) {
    g_world = world;
}
bool FeatureWorldInstalled() {
    return g_world != nullptr;
}

FeatureWindowRules& FeatureRules() {
    static FeatureWindowRules rules;
    return rules;
}

// An unlisted state, 0 among them, gives null with a count of 0, so a caller's loop simply does
// not run. n must not be null.
const int* QuestEscapeButtons(int state, int* n) {
    switch (state) {
        case 3:
            *n = 6;
            return kState3;
        case 2:
            *n = 5;
            return kState2;
        case 6:
            *n = 4;
            return kState6;
        case 7:
            *n = 3;
            return kState7;
        case 4:
            *n = 2;
            return kState4;
        case 1:
            *n = 1;
            return kState1;
        default:
            *n = 0;
            return nullptr;
    }
}

// During the ceremony every frame but the wedding's has its input swallowed, with Escape passed on
// to the wedding. result is written only when true is returned.
bool FeatureWindowRules::CeremonyInput(const InterWindow* frame, int inputCode, int* result) {
    FeatureWorld& f = Features();
    if (!f.CeremonyModeOn() || f.IsWeddingFrame(frame))
        return false;
    if (inputCode == UiInputCode::kEscape)
        f.WeddingEscape();
    *result = 1;
    return true;
}

bool FeatureWindowRules::CeremonyHides(const InterWindow* frame) {
    FeatureWorld& f = Features();
    return f.CeremonyModeOn() && !f.IsWeddingFrame(frame) && !f.IsCeremonyDrawnFrame(frame);
}

bool FeatureWindowRules::PremiumBlocks() {
    return Features().PremiumBlockingBoxShown();
}

int FeatureWindowRules::EscapeBeforeClose() {
    FeatureWorld& f = Features();
    // Toggling the market does not claim the key; the rules below still run.
    if (f.MarketPopupShown())
        f.ToggleMarket();
    if (!f.InterfaceManagerExists())
        return -1;
    if (f.ParcelBoxVisible(4)) {
        f.HideParcelBox(4);
        return 1;
    }
    // One box goes per call: with 1 and 3 showing, the first Escape hides 1 and the next hides 3.
    // Box 4 went before them all.
    for (int box = 1; box <= 3; ++box) {
        if (f.ParcelBoxVisible(box)) {
            f.HideParcelBox(box);
            return 1;
        }
    }
    if (f.StuckWindowApplies()) {
        f.Click(FeatureWorld::Target::kStuckWindow, 0, EscapeButton::kStuckWindowClose);
        return 1;
    }
    if (f.LuckyBoxVisible()) {
        f.CloseLuckyBox();
        return 1;
    }
    if (f.TitlePreviewVisible()) {
        f.ApplyTitle();
        return 1;
    }
    return -1;
}

void FeatureWindowRules::ClosingAdjustments(const InterWindow* frame) {
    FeatureWorld& f = Features();
    if (f.IsStatPageFrame(frame)) {
        UiShell().SetStandardCursor();
        f.ClearStatusPendingItem();
    }
    f.HideMainBarPopup();
}

int FeatureWindowRules::EscapeAfterClose() {
    FeatureWorld& f = Features();
    if (f.CurrentNpcId() != kNoNpcDialogue) {
        // The talk's rules need the interface manager; without it none of them applies.
        if (!f.InterfaceManagerExists())
            return 0;
        if (f.PremiumBlockingBoxShown() || f.PremiumConfirmBusy())
            return 0;
        // Index 0 is a real service window; a negative value means none is showing.
        const int service = f.VisibleNpcServiceWindow();
        if (service >= 0) {
            f.Click(FeatureWorld::Target::kNpcService, service, EscapeButton::kServiceWindowClose);
            return 1;
        }
        if (f.NpcTransportVisible()) {
            f.Click(FeatureWorld::Target::kTransport, 0, EscapeButton::kTransportClose);
            return 1;
        }
        int n = 0;
        // The table is picked once, before the clicks, since these may change the dialogue's
        // state. The state is then read afresh, and the close is sent only if it is 0, which also
        // covers a talk that was at 0 from the start.
        const int* buttons = QuestEscapeButtons(f.QuestDialogueState(), &n);
        for (int i = 0; i < n; ++i)
            f.Click(FeatureWorld::Target::kQuest, 0, buttons[i]);
        if (f.QuestDialogueState() == 0)
            f.SendNpcClose();
        return 1;
    }
    if (f.TradeInProgress()) {
        f.Click(FeatureWorld::Target::kTrade, 0, EscapeButton::kServiceWindowClose);
        return f.InterfaceManagerExists() ? 1 : 0;
    }
    // This click does not claim the key: 0 is returned either way.
    if (f.WarpToGuardExists())
        f.Click(FeatureWorld::Target::kWarpToGuard, 0, EscapeButton::kServiceWindowClose);
    return 0;
}

// Resets the cursor as ClosingAdjustments does, but leaves the pending item alone.
void FeatureWindowRules::OnWindowHidden(const InterWindow* frame) {
    if (Features().IsStatPageFrame(frame))
        UiShell().SetStandardCursor();
}

void FeatureWindowRules::EscapeUnclaimed() {
    FeatureWorld& f = Features();
    const int chat = f.OpenPrivateChat();
    // Chat 0 counts as open. The general fallback runs only when no private chat took the key.
    if (chat >= 0) {
        f.Click(FeatureWorld::Target::kPrivateChat, chat, EscapeButton::kPrivateChatClose);
        return;
    }
    if (f.InterfaceManagerExists())
        f.EscapeFallback();
}
