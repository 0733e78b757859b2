// The quest window in its interface-manager slot and the links of the layers below that it owns:
// the board on the quest hot key, the NPC's quest box, the quest marks, the item progress the
// inventory reports, the HUD's notice draw and the scene start's progress reset.
#include <utility>

#include "app/ClientHooks.h"
#include "app/ProcControl.h"
#include "character/CharacterLinks.h"
#include "framework/Log.h"
#include "npc/NpcLinks.h"
#include "windows/manager/HudWorldLinks.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/items/InterInventory.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/status/quests/InterPkPropensityQuestNotice.h"
#include "windows/status/quests/InterQuestEx.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

intptr_t QuestAnswer(InterQuestEx& w, Q query) {
    switch (query) {
        case Q::kPageState:
            return w.currentPage;
        case Q::kShown:
            return w.currentPage != QuestPage::kNone ? 1 : 0;
        default:
            return 0;
    }
}

// The quest choice of the talk closes the open pages, innermost first, before the box opens.
void CloseOpenPages(InterQuestEx& w) {
    static const int kChain[][2] = {{QuestPage::kCartoon, 1002}, {QuestPage::kDetail, 1001},
                                    {QuestPage::kProgress, 8804}, {QuestPage::kMap, 8806},
                                    {QuestPage::kBoard, 1000}};
    for (const auto& step : kChain)
        if (w.FrameVisible(step[0]))
            w.OnCommand(step[1]);
}

}  // namespace

void InstallQuestWindow() {
    // The own character's flag from its world entry lets the hidden quests into the lists.
    QuestOwnerLinks().hiddenQuests = [] { return OwnHiddenQuestFlag(); };
    // A quest's kind value is compared with the class mark of the own character's record, as
    // answers 100, 160 and 5669 last gave it.
    QuestOwnerLinks().kindValue = [] { return static_cast<int8_t>(OwnCharacterInfo().classMark); };
    // The wheel over an open quest page steps its slider: a turn towards the player goes down.
    InterfaceShell().questWheel = [](int delta) {
        InterQuestEx* w = QuestWindow();
        if (!w || w->currentPage == QuestPage::kNone)
            return false;
        if (delta < 0)
            w->ScrollDown(w->currentPage);
        else
            w->ScrollUp(w->currentPage);
        LogLine("quest page %d took the wheel : %d", static_cast<int>(w->currentPage), delta);
        return true;
    };
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterQuestEx(&manager);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t) -> intptr_t {
        auto* w = dynamic_cast<InterQuestEx*>(window);
        return w ? QuestAnswer(*w, query) : 0;
    };
    RegisterInterfaceWindow(S::kInterQuestEx, std::move(ops));

    ManagerMessages().showQuestBoard = [] {
        if (InterQuestEx* w = QuestWindow())
            w->ShowPage(true, QuestPage::kBoard, 0);
    };
    ManagerMessages().abilityReset = [](bool resetSteps) {
        if (InterQuestEx* w = QuestWindow()) {
            w->ClearBoard(kInProgressBoard);
            w->ClearBoard(kAvailableBoard);
        }
        if (resetSteps)
            ResetQuestSteps();
    };
    InventoryWindowLinks().pushItemProgress = [](uint64_t itemId, int64_t count) {
        if (InterQuestEx* w = QuestWindow())
            w->PushItemProgress(itemId, count);
    };
    HudWorld().drawQuestNotices = [] {
        if (InterQuestEx* w = QuestWindow()) {
            w->DrawItemProgress();
            w->DrawMessageNotices();
        }
    };
    NpcInterface().questMark = [](int32_t npc) { return static_cast<int>(GetNpcQuestMark(npc)); };
    NpcBoxLinks().openQuestBox = [](int32_t npc) {
        InterQuestEx* w = QuestWindow();
        if (!w)
            return false;
        CloseOpenPages(*w);
        w->ShowPage(true, QuestPage::kNpcBox, npc);
        return true;
    };
    NpcBoxLinks().closeQuestBox = [] {
        InterQuestEx* w = QuestWindow();
        if (w && w->currentPage == QuestPage::kNpcBox)
            w->ShowPage(false, QuestPage::kNpcBox, -1);
    };
    SceneLinks().resetQuestSteps = [] { ResetQuestSteps(); };
    InstallPkPropensityNotice();
}
