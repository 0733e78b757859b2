#pragma once
// What the NPC talk shares between the interface manager, its frames' Escape and the NPC service
// windows: the NPC the talk is with, whether the player is busy in a dialogue, and the Escape
// routing the service windows take while a talk is open. The NPC service windows fill the links.
#include <cstdint>
#include <functional>

// -1 while no talk is open.
extern int32_t CurrentNpcNumber;
// Nonzero while a dialogue or a service window keeps the player busy: no new talk starts.
extern int32_t InteractionLock;

struct NpcEscapeLinkSet {
    // The first shown of the windows whose cancel an Escape presses (0..4), -1 for none.
    std::function<int()> visibleService;
    std::function<bool()> shopShown;
    // A click (control id) to that window, or to the shop.
    std::function<void(int index, int button)> clickService;
    std::function<void(int button)> clickShop;
    // Ends the talk (the dialogue box's close request).
    std::function<void()> sendNpcClose;
};
NpcEscapeLinkSet& NpcEscapeLinks();

// The wedding ceremony view as the frames' rules see it (the couple windows fill the links):
// whether it is on, the two agreement frames, the chat bar and notice panel it still draws, and
// a guest's Escape out of it.
struct CeremonyViewLinkSet {
    std::function<bool()> on;
    std::function<bool(const void* frame)> isAgreementFrame;
    std::function<bool(const void* frame)> isDrawnFrame;
    std::function<bool()> escape;
};
CeremonyViewLinkSet& CeremonyViewLinks();

// The consignment market's main window as the frames' Escape, the options window's restart and
// the inventory see it (the market fills the links): whether it is shown, and its open/close.
struct MarketViewLinkSet {
    std::function<bool()> shown;
    std::function<void()> toggle;
};
MarketViewLinkSet& MarketViewLinks();
// True while the market's links say it is shown.
bool MarketShown();
