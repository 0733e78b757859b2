#include "windows/hud/PetInterfaceInstall.h"

#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "npc/TcPet.h"
#include "windows/hud/InterExit.h"
#include "windows/social/InterParty.h"

namespace {

TcPet* OwnPet() {
    LocalPlayerLink* lp = LocalPlayer();
    auto* me = lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
    if (!me || me->m_petSlot < 0 || me->m_petSlot >= kObjectListSize)
        return nullptr;
    return dynamic_cast<TcPet*>(ObjectAt(me->m_petSlot));
}

}  // namespace

void InstallPetInterface() {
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
    ThePetLinks().hidePetGauge = [](int32_t petId) {
        if (InterParty* party = ThePartyWindow())
            party->HidePetGauge(petId);
    };
}
