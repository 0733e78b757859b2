#include "windows/npcservice/NpcUpgradeWindow.h"

#include "framework/Log.h"
#include "ui/InterWindow.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceWindows.h"

NpcUpgradeWindow::NpcUpgradeWindow(OBJECT* newOwner, const char* image, const char* name,
                                   const char* maskLine, bool titledByNpc)
    : EnhanceWindow(newOwner, image, kNpcCentreImage, maskLine),
      name_(name),
      titledByNpc_(titledByNpc) {}

void NpcUpgradeWindow::ShowAtNpc(int npc, int x, int y) {
    if (Shown()) {
        Close();
        LogLine("npc %s window closed", name_);
    } else {
        Open(npc, x, y);
    }
    ClearSlots();
}

void NpcUpgradeWindow::Open(int npc, int x, int y) {
    npcNumber = npc;
    if (titledByNpc_) {
        OpenServiceWindowAtNpc(this, frame, npc, x, y);
    } else {
        frame->x = x;
        frame->y = y;
        OpenServiceWindow(this, frame);
    }
    LogLine("npc %s window shown : npc %d", name_, npc);
}

void NpcUpgradeWindow::Close() {
    if (cashGrid)
        CloseServedWindow(this, frame, cashGrid);
    else
        CloseServiceWindow(this, frame);
    npcNumber = 0;
}

void NpcUpgradeWindow::WhileShown() {
    InteractionLock = 1;
}

void NpcUpgradeWindow::SendNpcClose() {
    SendServiceClose(npcNumber);
}
