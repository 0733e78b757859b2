#pragma once
// The quest book and the client side of the quest talk: the board of quests in progress and of
// quests that can be taken, an NPC's quest box, a quest's detail page with its accept, decline
// and confirm buttons, the progress page with its abandon question, the map and cartoon pages;
// request 131 and the server's answers 132, 133, 139, 119, 324 and 145. It also keeps the two
// centred notice queues the HUD draws.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/QuestTable.h"
#include "ui/INTERBASE.h"
#include "windows/status/quests/QuestBook.h"
#include "windows/status/quests/QuestNotices.h"

class Board;
class ButtonClass;
class InterTextOutput;
class InterWindow;
class TextBox;
class InterSTATIC;
class CImageClass;
class ComboBox;
class ListCtrl;

// Page kinds.
namespace QuestPage {
constexpr int kNone = 0, kBoard = 1, kDetail = 2, kCartoon = 3, kNpcBox = 4, kConfirm = 5,
              kProgress = 6, kMap = 7;
}

// Request 131 and its actions.
constexpr uint16_t kQuestActionOpcode = 131;
constexpr int kQuestActionSize = 12;
namespace QuestAction {
constexpr int kOpen = 1, kAccept = 2, kDecline = 3, kAbandon = 4, kComplete = 5;
}
constexpr uint16_t kQuestAnswerOpcode = 132, kCurrentQuestsOpcode = 133,
                   kCompletedQuestsOpcode = 139, kQuestNotifyOpcode = 324, kLevelUpOpcode = 119,
                   kNpcTalkAnswerOpcode = 145;

// Board numbers (also the progress page's sources) and the detail page's.
constexpr int kInProgressBoard = 333, kAvailableBoard = 334, kNpcBoard = 335;

// A marker of a map tab: the point and 0 reached (grey), 1 open (blinking), 2 shown steady.
struct QuestMapMarker {
    int64_t id = 0;
    int64_t count = 0;
    int32_t map = 0, x = 0, y = 0;
    int32_t state = 0;
};
struct QuestMapTab {
    int32_t map = 0;  // 0: not in use
    std::vector<QuestMapMarker> markers;
};
constexpr int kQuestMapTabs = 4, kQuestMarkerSlots = 12, kQuestRewardSlots = 5;

class InterQuestEx : public INTERBASE {
public:
    explicit InterQuestEx(OBJECT* manager);
    ~InterQuestEx() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowPage(bool show, int kind, int argument);
    void OnCommand(int command);
    void OnBoardRowClick(int row, Board* board);
    void OnPacket(const uint8_t* packet, int length);
    void Update();

    // Answers.
    void OnQuestAnswer(const uint8_t* packet, int length);
    void OnCurrentQuestList(const uint8_t* packet, int length);
    void OnCompletedQuestList(const uint8_t* packet, int length);
    void OnLevelUpMail(const uint8_t* packet, int length);
    void OnQuestNotify(const uint8_t* packet, int length);
    void OnNpcTalkAnswer(const uint8_t* packet, int length);

    // Requests: 131 only while a quest is shown; the talk's close only while none is pending.
    bool SendQuestAction(int action);
    void SendNpcTalkClose();

    void SetDetailState(int state);
    void ScrollUp(int page);
    void ScrollDown(int page);
    void ClearDetail();

    // Boards.
    void ClearBoard(int board);
    void FillInProgressBoard();
    void FillAvailableBoard();
    void FillNpcBoard();

    // Page contents.
    void FillQuestPage(int source);
    void BuildMapMarkers();
    void AddMapTab(int tab, const QuestMapMarker& marker);
    static bool CartoonPageExists(int32_t questId, int picture);
    // The map's picture: its "_1" form, or the plain one when that does not open.
    static std::string MapPicturePath(int32_t map);
    void ShowCartoonPage();
    void ResetCartoon();

    // The notice queues (the HUD draws them every frame).
    void PushItemProgress(uint64_t itemId, int64_t count);
    void DrawItemProgress();
    void DrawMessageNotices();

    bool FrameVisible(int kind) const;
    Board* BoardOf(int board) const;

    // State.
    int32_t currentPage = QuestPage::kNone;
    int32_t returnPage = QuestPage::kNone;
    int32_t mapTab = 0;
    int32_t cartoonPage = 1;
    QuestRecord currentQuest;
    uint32_t currentStep = 0;  // the step the shown copy is at
    int32_t currentNpcId = 0;
    bool offerOpen = true;
    uint8_t filterInProgress = 0, filterAvailable = 0;
    int32_t boardTab = 0;  // the board's page (0 in progress, 1 available)
    int32_t detailState = -1;
    std::vector<QuestListEntry> inProgressList, availableList, npcQuestList;
    QuestMapTab mapTabs[kQuestMapTabs];
    std::string detailText;
    QuestNotices notices;

    // Frames, by page kind (index 0 unused).
    InterWindow* frames[8] = {};
    Board* inProgressBoard = nullptr;
    Board* availableBoard = nullptr;
    Board* npcBoard = nullptr;
    TextBox* detailName = nullptr;
    TextBox* progressName = nullptr;
    InterTextOutput* detailTextBox = nullptr;
    InterTextOutput* stepTextBox = nullptr;
    InterSTATIC* confirmQuestion = nullptr;
    ButtonClass* declineButton = nullptr;
    ButtonClass* confirmButton = nullptr;
    ButtonClass* acceptButton = nullptr;
    ButtonClass* abandonButton = nullptr;
    ButtonClass* cartoonPrev = nullptr;
    ButtonClass* cartoonNext = nullptr;
    ButtonClass* mapTabButtons[2][kQuestMapTabs] = {};
    bool abandonCoverShown = false;
    CImageClass* abandonCover = nullptr;
    std::string progressText;  // the progress page's step text
    // The rewards the pages list (id, count), at most five.
    std::vector<QuestReward> shownRewards;
    // The marker images of the detail (0) and map (1) frames: per slot the open target (0) and
    // the reached one (1).
    CImageClass* markerImages[2][kQuestMarkerSlots][2] = {};
    // The board's category filters: in progress (page 0) and to take (page 1).
    ComboBox* filterBoxes[2] = {};
    // Their item icons: on the detail page (0) and on the progress page (1).
    ListCtrl* rewardLists[2] = {};

private:
    void Build();
    void DisableMapTabs();
    void PlaceMapMarkers();
    bool ShownQuest() const { return currentQuest.id != 0; }
    const std::string& StepText(const QuestRecord& q, uint32_t step, int text) const;
};

// The window in the interface manager's quest slot (null without a manager or window).
InterQuestEx* QuestWindow();
// Registers the window in its slot and fills the links of the layers below that it owns.
void InstallQuestWindow();
