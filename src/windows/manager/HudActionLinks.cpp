#include "windows/manager/HudActionLinks.h"

uint8_t PartyRequestPending = 0;
uint8_t PartyInvitePending = 0;
uint8_t TradeRequestPending = 0;
uint8_t PkModeRequestPending = 0;
uint8_t CharmDeadFlag = 0;

HudActionLinks& HudActions() {
    static HudActionLinks links;
    return links;
}
