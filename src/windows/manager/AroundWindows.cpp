/*
 * Builds the debuff strip for its manager slot, hands out debuff icons and turns NPC speech orders
 * into balloons. An order stops the NPC's own cycle only once its balloon has been made, so a
 * failed one leaves the cycle running.
 */
#include "windows/manager/AroundWindows.h"

#include <cstring>

#include "character/CBalloonMng.h"
#include "character/CPinoDeburp.h"
#include "character/Pinokio.h"
#include "windows/manager/IFManager.h"

void IFManager::OnSpeechOrder(const uint8_t* packet, int length) {
    if (!packet || length < kSpeechOrderSize || !balloons_)
        return;
    int16_t objectId = 0;
    int32_t speaker = 0;
    // Copied bytewise because the fields need not be aligned in the packet; the last one ends at
    // byte 14, the size tested above.
    std::memcpy(&objectId, packet + 6, 2);
    std::memcpy(&speaker, packet + 10, 4);
    if (!balloons_->CreateBalloon(objectId, speaker))
        return;
    // An ordered line ends the NPC's own cycle.
    if (const auto& stateOf = BalloonNpcs().state)
        if (BalloonState* s = stateOf(objectId))
            s->SetActive(0);
}

void InstallAroundWindows() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        auto* strip = new CPinoDeburp(&manager);
        strip->owner = &manager;
        return strip;
    };
    RegisterInterfaceWindow(InterfaceWindowSlot::kCPinoDeburp, std::move(ops));
    PinokioAround().debuffIcon = [](int kind) {
        return g_pIFManager ? g_pIFManager->DebuffIcon(kind) : nullptr;
    };
}
