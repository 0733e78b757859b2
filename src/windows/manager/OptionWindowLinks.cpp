/*
 * Keeps the options window's callbacks and sends the game-options request. The payload is built
 * from the current options record and the status list index, put behind a six-byte header and
 * passed to the manager's send link; with that link empty nothing is sent.
 */
#include "windows/manager/OptionWindowLinks.h"

#include "framework/LinkTables.h"

#include <cstring>

#include "framework/OptionsRecord.h"
#include "windows/manager/ManagerMessages.h"

OptionWindowLinks& OptionWindow() {
    static OptionWindowLinks links;
    return links;
}

void SendGameOptionsRequest() {
    const auto& index = OptionWindow().statusListIndex;
    // An unfilled index link gives 0.
    const auto payload =
        BuildGameOptionsPayload(Options(), static_cast<uint8_t>(index ? index() : 0));
    uint8_t packet[6 + kGameOptionsPayloadSize] = {};
    // Opcode 22 fits the low byte; the zeroed array leaves byte 3 at 0.
    packet[2] = kGameOptionsOpcode;
    packet[4] = kGameOptionsPayloadSize;
    std::memcpy(packet + 6, payload.data(), payload.size());
    if (const auto& send = ManagerMessages().send)
        send(packet, static_cast<int>(sizeof packet));
}

CLIENT_LINK_TABLE(OptionWindowLinks, OptionWindow(), serverName, entryMap, changeScreenMode,
                  availableResolutions, applyGlow, setVolume, soundUpdate, stopMusic,
                  jukeboxVolume, jukeboxOpen, jukeboxMapMusic, clearMapMode, applyViewDistance,
                  setSpecialAppearance, wearSpecialAppearance, messengerQuit, openWebPage,
                  webViewShown, abilityResetShown, statusListIndex, closeHairdressing,
                  closePetLook, optionsPath);
