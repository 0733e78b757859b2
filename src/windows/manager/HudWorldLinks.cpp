/*
 * Keeps the one table of callbacks for the HUD's questions about the world, constructed on first
 * use.
 */
#include "windows/manager/HudWorldLinks.h"

#include "framework/LinkTables.h"

HudWorldLinks& HudWorld() {
    static HudWorldLinks links;
    return links;
}

CLIENT_LINK_TABLE(HudWorldLinks, HudWorld(), ownGrade, sendReady, ownDanState, ownMusicianKind,
                  gradeAura, gradeEffect, npcModelHeight, modelHeight, overlayCovered,
                  drawQuestNotices);
