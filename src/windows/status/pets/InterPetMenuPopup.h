#pragma once
// The small menu beside the HUD's pet panel: the pet status window on its status, bag or skill
// page, and the pet quick-slot bar. It closes on a click outside it, or once the mouse has been
// over it and left.
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"

class InterWindow;

struct PetMenuLinkSet {
    // The pet quick-slot bar shows or hides itself (it refuses without a pet).
    std::function<void()> toggleQuickSlots;
};
PetMenuLinkSet& PetMenuLinks();

class InterPetMenuPopup : public INTERBASE {
public:
    // hud: the main HUD, whose pet panel the popup stands beside.
    InterPetMenuPopup(int x, int y, OBJECT* hud);
    ~InterPetMenuPopup() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Show(bool on);
    bool Shown() const;

    InterWindow* frame = nullptr;
    bool entered = false;
};
