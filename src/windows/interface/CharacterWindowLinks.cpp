/*
 * Fills the links through which character code reaches the windows and the windows reach the
 * character. Each lambda looks up its target when called, so installing needs neither a manager
 * nor a player; a call that finds none does nothing.
 */
#include "windows/interface/CharacterWindowLinks.h"

#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"
#include "windows/interface/IFManager.h"

namespace {

// Null without a local player link, or when its player object is not a Pinokio.
Pinokio* OwnCharacter() {
    LocalPlayerLink* lp = LocalPlayer();
    return lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
}

}  // namespace

void InstallCharacterWindowLinks() {
    PinokioWindowLinks& w = PinokioWindows();
    w.mainHudButton = [](int button) {
        if (g_pIFManager)
            if (OBJECT* hud = g_pIFManager->Window(InterfaceWindowSlot::kInterMAIN))
                hud->OnMessage(ObjectMessageKind::kButtonClick, button, 0);
    };
    w.showDeathWindow = [] {
        if (g_pIFManager)
            g_pIFManager->ShowDeathWindow();
    };
    InterfaceWorldLinks& world = InterfaceWorld();
    world.sendWarpRequest = [] {
        if (Pinokio* own = OwnCharacter())
            own->SendWarpRequest();
    };
    world.mapMode = [] { return PinokioShared().mapMode; };
}
