/*
 * Keeps the one table of callbacks behind the HUD's actions, along with the pending bytes that
 * requests and answers share. The table starts empty and is filled member by member from outside,
 * so this code depends on none of the windows or characters that answer.
 */
#include "windows/manager/HudActionLinks.h"

#include "framework/LinkTables.h"

uint8_t PartyRequestPending = 0;
uint8_t PartyInvitePending = 0;
uint8_t TradeRequestPending = 0;
uint8_t PkModeRequestPending = 0;
uint8_t CharmDeadFlag = 0;

// Constructed on the first call, so code running during another file's static initialisation still
// gets a finished table.
HudActionLinks& HudActions() {
    static HudActionLinks links;
    return links;
}

// Names each member of the struct.
CLIENT_LINK_TABLE(HudActionLinks, HudActions(), playerExists, targetIndex, targetObject, moveState,
                  stateValue, actionLock, side, ownLevel, jobGrade, warCode, warFlag, command60,
                  startAttack, pickUpNearest, revive, setMoveStyle, setMapMode, regionAttribute,
                  specialWarMap, characterNameLevel, putLookAroundItem, clearLookAround, bagItem,
                  chatEntryBusy, chatBoxRect, pcRoomWindowRect, partyId, partyFrameShown,
                  tradeFrameShown, shopSubWindowShown, abilityResetBusy, premiumCharmBusy,
                  savedPlaces, guildRank, rememberGuildTarget, npcKind, challenge,
                  factionNameStored, factionWarLock, challengeFaction, showForceWar, coupleState,
                  openCouplePropose, toggleMacro, toggleMailList, openMessenger, showMyParty,
                  itemRootingShown, openPetMenu, webShopExists, showWebShop, clicksBlocked,
                  premiumRebirthSelected, clearPremiumRebirth, hideDye, serviceCode, startWhisper,
                  writeMailTo, miniMapShownMap);
