#include "windows/hud/PetInterfaceInstall.h"

#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "npc/TcPet.h"
#include "ui/TextBox.h"
#include "windows/hud/InterExit.h"
#include "windows/hud/InterMAIN.h"
#include "windows/hud/InterOption.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/skills/InterManufacture.h"
#include "windows/status/pets/InterPetStatus.h"
#include "windows/social/InterParty.h"

namespace {

TcPet* OwnPet() {
    LocalPlayerLink* lp = LocalPlayer();
    auto* me = lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
    if (!me || me->m_petSlot < 0 || me->m_petSlot >= kObjectListSize)
        return nullptr;
    return dynamic_cast<TcPet*>(ObjectAt(me->m_petSlot));
}

template <class W>
W* WindowIn(InterfaceWindowSlot slot) {
    return g_pIFManager ? dynamic_cast<W*>(g_pIFManager->Window(slot)) : nullptr;
}

}  // namespace

void InstallPetInterface() {
    PetStatusLinkSet& status = PetStatusLinks();
    // A pet stronger than its owner makes the options window's page-3 slider unusable until
    // the level cap no longer holds it back.
    status.setOptionSliderUsable = [](bool usable) {
        auto* options = WindowIn<InterOption>(InterfaceWindowSlot::kInterOption);
        if (options && options->m_pServerSlider)
            options->m_pServerSlider->Enable(usable);
    };
    // The pet's bag losing a recovery item ends the HUD's matching percentage (texts 3373, 3374).
    status.resetHudPercent = [](int index) {
        if (InterMAIN* hud = WindowIn<InterMAIN>(InterfaceWindowSlot::kInterMAIN))
            (index == 0 ? hud->m_nRecoveryValue1 : hud->m_nRecoveryValue2) = 0;
    };
    ExitWindowLinks& e = ExitWindow();
    e.petCommand = []() -> uint32_t {
        TcPet* pet = OwnPet();
        return pet ? static_cast<uint32_t>(pet->values.command) : kPetSavedNone;
    };
    e.setPetCommand = [](uint32_t command) {
        if (TcPet* pet = OwnPet())
            pet->values.command = static_cast<int32_t>(command);
    };
    e.petSavedCommand = []() -> uint32_t {
        TcPet* pet = OwnPet();
        return pet ? static_cast<uint32_t>(pet->savedCommand) : kPetSavedNone;
    };
    e.setPetSavedCommand = [](uint32_t command) {
        if (TcPet* pet = OwnPet())
            pet->savedCommand = static_cast<int32_t>(command);
    };
    // While the HUD holds the pet's state (the pet out, its slots set aside) the manufacture
    // window stays shut with text 2671.
    ManufactureLinks().ownBusy = [] {
        InterMAIN* hud = WindowIn<InterMAIN>(InterfaceWindowSlot::kInterMAIN);
        return hud && hud->m_bPetState != 0;
    };
    ThePetLinks().hidePetGauge = [](int32_t petId) {
        if (InterParty* party = ThePartyWindow())
            party->HidePetGauge(petId);
    };
}
