/*
 * Keeps the one table of callbacks behind the HUD's buff icons and special item uses, constructed
 * on first use. An unfilled member is an empty std::function, which throws when called.
 */
#include "windows/manager/HudBuffLinks.h"

#include "framework/LinkTables.h"

HudBuffLinkSet& HudBuffLinks() {
    static HudBuffLinkSet links;
    return links;
}

CLIENT_LINK_TABLE(HudBuffLinkSet, HudBuffLinks(), characterDebuffIcon, npcDebuffIcon,
                  clearOwnLinkedEffect, clearLinkedEffect, effect20Mark, sendMoveInPlace,
                  transformed, setTransformed, restoreOwnLook, dressTransformed, bodyType,
                  setEffectSet0, askSpecialUse, npcType, startFade, reloadWeapon, ownWeaponItem,
                  ownModelLetter, chooseMartialArt, coupleState, coupleLevel, serviceTimerMode,
                  refreshStatusWindow);
