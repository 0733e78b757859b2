/*
 * Runs the quest log and the quest part of an NPC's talk on a set of frames that Build makes once,
 * hidden, and ShowPage swaps. Clicks pass through OnMessage to OnCommand or OnBoardRowClick, which
 * change pages and send quest actions; the server's replies come in through OnPacket, where
 * OnQuestAnswer stores the new step and picks the text. currentQuest and currentStep hold the
 * quest on show and must be set before SendQuestAction, FillQuestPage or BuildMapMarkers, which do
 * nothing without a shown quest. Update expires notices, blinks the open map markers and applies
 * filter changes.
 */
#include "windows/status/quests/InterQuestEx.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/GameEntryLinks.h"
#include "platform/base/Clock.h"
#include "platform/fs/FileSystem.h"
#include "ui/ButtonClass.h"
#include "ui/CheckBoxes.h"
#include "ui/INTERBASE.h"
#include "ui/ImageControls.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceTexture.h"
#include "ui/MessageUnit.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/Board.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/items/ItemWorldValues.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/social/InterMail.h"
#include "windows/status/StatusCommon.h"

using namespace status_common;
using namespace quest_fields;

namespace {

constexpr int kKeyClass = 120;
constexpr const char* kData = "..\\datas\\interface\\data\\";
constexpr const char* kDATA = "..\\datas\\interface\\DATA\\";
// One entry per column, in the order AddRow fills them: icon, level, name. The available board has
// no icon column.
constexpr int kInProgressColumns[3] = {30, 30, 184};
constexpr int kAvailableColumns[2] = {30, 184};
constexpr int kNpcColumns[3] = {37, 30, 170};
constexpr int kRowHeight = 22;
// Limits for Shortened, with the three dots counted in.
constexpr size_t kInProgressNameChars = 17, kAvailableNameChars = 23, kNpcNameChars = 26;
constexpr int kQuestSpecialId = 189;
constexpr int kAbandonedText = 2680, kAbandonQuestionText = 299, kNoCartoonText = 3329;
constexpr int kQuestFailText = 3456, kAcceptRefusedText = 1524;

std::string Path(const char* folder, const char* name) {
    return std::string(folder) + name;
}

// The number is the state of a list entry; a value outside 0 to 2 gets the not-ready picture.
const char* StatusIcon(int state) {
    switch (state) {
        case 0: return "..\\datas\\interface\\data\\quest_ex_status_doing.bmp";
        case 1: return "..\\datas\\interface\\data\\quest_ex_status_almost_done.bmp";
        case 2: return "..\\datas\\interface\\data\\quest_ex_status_acceptable.bmp";
        default: return "..\\datas\\interface\\data\\quest_ex_status_not_ready.bmp";
    }
}

// Shortened as the board shows it: kept when it fits, else cut and ended in "...".
std::string Shortened(const std::string& text, size_t chars) {
    if (text.size() <= chars)
        return text;
    // The result keeps to the limit, dots included: with a limit of 17, a name of 20 bytes keeps
    // its first 14 and gains "...". The length is counted in bytes.
    return text.substr(0, chars > 3 ? chars - 3 : 0) + "...";
}

std::string LevelLabel(const QuestRecord& q) {
    // Room enough for the longest int: "[-2147483648]" takes 13 characters and the terminator.
    char b[16];
    std::snprintf(b, sizeof b, "[%d]", MinLevel(q));
    return b;
}

InterWindow* Frame(INTERBASE* owner, const char* folder, const char* image) {
    const std::string path = Path(folder, image);
    int w = 0, h = 0;
    UiShell().ImageFileSize(path.c_str(), &w, &h);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // A 768 x 520 picture on a 1024 x 768 screen starts at (128, 124). One as large as the screen
    // or larger starts at 0, so its top left corner stays in view.
    const float x = w < sw ? static_cast<float>((sw - w) / 2) : 0.0f;
    const float y = h < sh ? static_cast<float>((sh - h) / 2) : 0.0f;
    InterWindow* f = CreateFrameWindow(owner, x, y, path.c_str(), 0, 0, 0, 1);
    if (f) {
        // Centred by its picture's size: drawn at its texture's power-of-two stretch the
        // 768 x 520 detail page reached over the HUD's bar and the chat.
        f->SetBackgroundAtFrameSize(true);
        // Built hidden; ShowPage reveals it.
        f->visible = 0;
        AddFrameKeyHandler(kKeyClass, f);
    }
    return f;
}

// The id comes back as the click message's param, and OnCommand switches on it. Two buttons with
// the same id therefore do the same thing.
ButtonClass* Button(INTERBASE* owner, InterWindow* frame, float x, float y, const char* folder,
                    const char* image, int id) {
    ButtonClass* b = CreateImageButton(owner, frame, x, y, Path(folder, image).c_str(), id, 0, 0);
    if (b)
        UiShell().AddKeyHandler(kKeyClass, b);
    return b;
}

void Enable(ButtonClass* b, bool on) {
    if (b)
        b->SetDisable(!on);
}

// A row of five reward icons on a page: shown only, never picked up; the icon under the mouse
// shows the item's tooltip (the grid's tooltip pass, while the page is the top window there).
ListCtrl* RewardList(INTERBASE* owner, InterWindow* frame, const int32_t (&xy)[2 * kQuestRewardSlots]) {
    // Without its frame a page has no reward list, so users of rewardLists test each pointer for
    // null.
    if (!frame)
        return nullptr;
    auto* list = new ListCtrl(0, kQuestRewardSlots, owner);
    list->ownerFrame = frame;
    // The list gets the addresses of the frame's position, not a copy, so its slots can follow the
    // frame when it moves.
    list->LinkParent(&frame->x, &frame->y);
    list->SetSlotRects(xy, kQuestRewardSlots);
    list->pickUp = 0;
    list->tooltipPass = 1;
    frame->AddControl(list);
    return list;
}

// The filters' entries: every category, then (to take only) the quests of the own level band,
// then categories 0 to 4.
constexpr int kInProgressFilterTexts[] = {3366, 3367, 3368, 3369, 3370, 3371};
// The selected row number is handed to BuildAvailableList as the filter, so the order of these
// texts is part of the filter's meaning. The extra second entry shifts the categories by one
// against the in-progress box.
constexpr int kAvailableFilterTexts[] = {3366, 4246, 3367, 3368, 3369, 3370, 3371};

ComboBox* FilterBox(INTERBASE* owner, InterWindow* frame, int page, const int* texts, int n) {
    auto* box = new ComboBox(53, 77, 153, 22, owner, frame);
    box->frame = frame;
    frame->AddControlToPage(page, box);
    UiShell().AddKeyHandler(kKeyClass, box);
    for (int i = 0; i < n; ++i)
        box->AddString(MainText(texts[i]), true, true);
    // Starts on the first entry, every category. Update notices a change by comparing the box's
    // selection with the stored filter.
    box->SetCurSel(0);
    return box;
}

constexpr int kMarkerWidth = 21, kMarkerHeight = 29;

constexpr int32_t kDetailRewardSlots[2 * kQuestRewardSlots] = {535, 368, 579, 368, 623, 368,
                                                               667, 368, 711, 368};
constexpr int32_t kProgressRewardSlots[2 * kQuestRewardSlots] = {25, 364, 69, 364, 113, 364,
                                                                 157, 364, 201, 363};

// Content without a slider is left alone, so callers may pass a null slider.
void StepSlider(SliderCtrl* s, bool towardsStart) {
    if (!s)
        return;
    if (towardsStart)
        s->StepBack();
    else
        s->StepForward();
}


}  // namespace

InterQuestEx::InterQuestEx(OBJECT* manager) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = manager;
    // Capacity only, to spare reallocation while the lists are filled; they may still grow beyond
    // it.
    inProgressList.reserve(256);
    availableList.reserve(256);
    npcQuestList.reserve(64);
    Build();
}

InterQuestEx::~InterQuestEx() {
    HideFrames(frames);
    DeleteOwnedObjects();
}

void InterQuestEx::Build() {
    // The board: two tabbed pages.
    const std::string pages[2] = {Path(kData, "quest_ex_list_box.bmp"),
                                  Path(kData, "quest_ex_list_box2.bmp")};
    // These pointers borrow from the strings in pages, which must stay alive until the window is
    // built.
    const char* pagePaths[2] = {pages[0].c_str(), pages[1].c_str()};
    int bw = 0, bh = 0;
    UiShell().ImageFileSize(pagePaths[0], &bw, &bh);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // Made directly and not through Frame, since this window takes two page pictures. The first
    // picture's size centres both.
    auto* board = new InterWindow(bw < sw ? (sw - bw) / 2 : 0, bh < sh ? (sh - bh) / 2 : 0,
                                  pagePaths, 2, this);
    // The window's own close button is off because each page gets a picture button with command
    // 1000 below.
    board->ShowCloseButton(false);
    board->visible = 0;
    AddFrameKeyHandler(kKeyClass, board);
    board->AddPageButton(1, 15, 50, 125, 75, nullptr, 0);
    board->AddPageButton(2, 126, 50, 230, 75, nullptr, 1);
    frames[QuestPage::kBoard] = board;
    for (int page = 0; page < 2; ++page) {
        ButtonClass* close = CreateImageButton(this, board, 227, 4,
                                               Path(kDATA, "web_btn_close.bmp").c_str(), 1000, 0, page);
        if (close)
            UiShell().AddKeyHandler(kKeyClass, close);
        TextBox* title = CreateTextBox(this, board, 40, 12, 177, 24, MainText(3326), 1, page);
        (void)title;
    }
    inProgressBoard = CreateBoardOnPage(this, board, 0, 30, 105, 184, 330, kInProgressColumns, 3,
                                        kRowHeight, 1);
    availableBoard = CreateBoardOnPage(this, board, 1, 30, 105, 184, 330, kAvailableColumns, 2,
                                       kRowHeight, 1);
    // Box 0 belongs to the in-progress board and box 1 to the available board; Update relies on
    // this order.
    filterBoxes[0] = FilterBox(this, board, 0, kInProgressFilterTexts,
                               static_cast<int>(std::size(kInProgressFilterTexts)));
    filterBoxes[1] = FilterBox(this, board, 1, kAvailableFilterTexts,
                               static_cast<int>(std::size(kAvailableFilterTexts)));

    // The detail page.
    InterWindow* detail = Frame(this, kData, "quest_ex_detail_win.bmp");
    frames[QuestPage::kDetail] = detail;
    // Decline, the corner cross and confirm share command 1001. OnCommand tells a refusal from a
    // plain close by the state of the offer, not by the button that was clicked.
    declineButton = Button(this, detail, 652, 487, kDATA, "npc_enchant_btn_cancel.bmp", 1001);
    Button(this, detail, 737, 4, kDATA, "web_btn_close.bmp", 1001);
    confirmButton = Button(this, detail, 614, 487, kDATA, "npc_collate_btn.bmp", 1001);
    // Disabled until SetDetailState picks the buttons that fit the server's answer.
    Enable(confirmButton, false);
    acceptButton = Button(this, detail, 575, 487, kDATA, "npc_collate_btn.bmp", 1005);
    detailName = CreateTextBox(this, detail, 552, 12, 177, 24, "", 1, 0);
    detailTextBox = new InterTextOutput(533, 89, 214, 220, 0, detail, this, 0, true, false,
                                        0xC8000000u);
    // The page draws its text with its other controls (else the talk's words never show).
    detail->AddControl(detailTextBox);
    rewardLists[0] = RewardList(this, detail, kDetailRewardSlots);

    // The progress page.
    InterWindow* progress = Frame(this, kData, "quest_ex_doing_win.bmp");
    frames[QuestPage::kProgress] = progress;
    Button(this, progress, 226, 4, kDATA, "web_btn_close.bmp", 8804);
    Button(this, progress, 92, 416, kData, "quest_ex_doing_map_on.bmp", 8805);
    abandonButton = Button(this, progress, 167, 416, kData, "quest_ex_doing_abandon_on.bmp", 1006);
    // Over the abandon button while the shown quest cannot be abandoned (one still to take).
    if (progress) {
        // Covers exactly the abandon button's place, from (167, 416) to (239, 434).
        abandonCover = new CImageClass(167, 416, 167 + 72, 416 + 18, this, 0,
                                       Path(kData, "quest_ex_doing_win_abandon.bmp").c_str());
        abandonCover->frame = progress;
        abandonCover->LinkParent(&progress->x, &progress->y);
        progress->AddControl(abandonCover);
    }
    progressName = CreateTextBox(this, progress, 40, 12, 177, 24, "", 1, 0);
    stepTextBox = new InterTextOutput(20, 75, 214, 220, 0, progress, this, 0, true, false,
                                      0xC8000000u);
    progress->AddControl(stepTextBox);
    rewardLists[1] = RewardList(this, progress, kProgressRewardSlots);

    // The cartoon page.
    InterWindow* cartoon = Frame(this, kData, "quest_ex_cartoon_win.bmp");
    frames[QuestPage::kCartoon] = cartoon;
    Button(this, cartoon, 672, 484, kData, "quest_ex_close_btn.bmp", 1002);
    Button(this, cartoon, 852, 6, kDATA, "web_btn_close.bmp", 1002);
    cartoonPrev = Button(this, cartoon, 337, 489, kData, "quest_ex_cartoon_prev.bmp", 1009);
    cartoonNext = Button(this, cartoon, 407, 489, kData, "quest_ex_cartoon_next.bmp", 1010);

    // The map page.
    InterWindow* map = Frame(this, kData, "quest_ex_map_win.bmp");
    frames[QuestPage::kMap] = map;
    Button(this, map, 499, 4, kDATA, "web_btn_close.bmp", 8806);
    // Each tab has a button on the detail frame and one on the map frame, with the same command,
    // so a click on either changes the one shared mapTab. Tab 0 stands at x 449, tab 2 at 481.
    for (int f = 0; f < 2; ++f)
        for (int t = 0; t < kQuestMapTabs; ++t) {
            char name[32];
            std::snprintf(name, sizeof name, "quest_ex_job%d.bmp", t + 1);
            mapTabButtons[f][t] = Button(this, f == 0 ? detail : map,
                                         static_cast<float>(449 + 16 * t), 499, kData, name, 8800 + t);
            // AddMapTab enables the pair once the tab holds a marker.
            Enable(mapTabButtons[f][t], false);
        }

    // The markers: twelve slots of two pictures on each map frame, hidden until placed.
    const std::string markerPaths[2] = {Path(kData, "quest_ex_job_point.bmp"),
                                        Path(kData, "quest_ex_job_gray_point.bmp")};
    for (int f = 0; f < 2; ++f) {
        InterWindow* frame = f == 0 ? detail : map;
        if (!frame)
            continue;
        for (int i = 0; i < kQuestMarkerSlots; ++i)
            for (int k = 0; k < 2; ++k) {
                auto* image = new CImageClass(0, 0, kMarkerWidth, kMarkerHeight, this, 0,
                                              markerPaths[k].c_str());
                image->frame = frame;
                image->LinkParent(&frame->x, &frame->y);
                frame->AddControl(image);
                // Indexed by frame (0 detail, 1 map), slot and picture. Picture 0 marks a target
                // with a non-zero state, picture 1 is the gray one for state 0.
                markerImages[f][i][k] = image;
            }
    }

    // The abandon question.
    InterWindow* confirm = Frame(this, kDATA, "msg_box_none.bmp");
    frames[QuestPage::kConfirm] = confirm;
    if (confirm)
        confirm->SetLayer(17);
    Button(this, confirm, 94, 167, kDATA, "npc_collate_btn.bmp", 1007);
    Button(this, confirm, 160, 167, kDATA, "npc_enchant_btn_cancel.bmp", 1008);
    confirmQuestion = CreateStatic(this, confirm, 5, 55, 287, 114, "", 1, 0xFFFFFFFFu, 0xC8000000u, 0);

    // The NPC's quest box.
    InterWindow* npc = Frame(this, kDATA, "npc_box_quest_msg_close.bmp");
    frames[QuestPage::kNpcBox] = npc;
    // Replaces the centring done by Frame: the NPC's box stands near the screen's top left corner.
    if (npc) {
        npc->x = 10;
        npc->y = 10;
    }
    npcBoard = CreateBoardOnPage(this, npc, 0, 10, 50, 222, 390, kNpcColumns, 3, kRowHeight, 1);
    Button(this, npc, 226, 4, kDATA, "web_btn_close.bmp", 1003);
}

// Null when there is no manager or the slot holds no quest window, so callers must test it.
InterQuestEx* QuestWindow() {
    return g_pIFManager ? dynamic_cast<InterQuestEx*>(
                              g_pIFManager->Window(InterfaceWindowSlot::kInterQuestEx))
                        : nullptr;
}

intptr_t InterQuestEx::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            Update();
            break;
        case ObjectMessageKind::kServerPacket:
            // Receive's copy: the manager forwards none to this window.
            if (extra == 0 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                OnPacket(p, ReceivedLength(p));
            }
            break;
        case UiMessageKind::kClick:
            OnCommand(static_cast<int>(param));
            break;
        case BoardMessageKind::kRowClicked: {
            Board* board = nullptr;
            // The message names its board by slot index in extra. If none matches, board stays
            // null and OnBoardRowClick ignores the click.
            for (Board* b : {inProgressBoard, availableBoard, npcBoard})
                if (b && b->slotIndex == extra)
                    board = b;
            OnBoardRowClick(static_cast<int>(param), board);
            break;
        }
        default:
            break;
    }
    return 0;
}

// Packets begin with a six byte header. Handlers receive the length too, because each needs a
// different number of bytes after the header.
void InterQuestEx::OnPacket(const uint8_t* p, int length) {
    if (!p || length < 6)
        return;
    // Little-endian: the bytes 34 12 at offset 2 read as 0x1234.
    const uint16_t opcode = static_cast<uint16_t>(p[2] | p[3] << 8);
    switch (opcode) {
        case kLevelUpOpcode: OnLevelUpMail(p, length); break;
        case kQuestAnswerOpcode: OnQuestAnswer(p, length); break;
        case kCurrentQuestsOpcode: OnCurrentQuestList(p, length); break;
        case kCompletedQuestsOpcode: OnCompletedQuestList(p, length); break;
        case kNpcTalkAnswerOpcode: OnNpcTalkAnswer(p, length); break;
        case kQuestNotifyOpcode: OnQuestNotify(p, length); break;
        default: break;
    }
}

bool InterQuestEx::FrameVisible(int kind) const {
    // Kind 0 stands for no page, so the usable kinds are 1 to 7; anything else counts as not
    // visible.
    return kind > 0 && kind < 8 && frames[kind] && frames[kind]->visible;
}

Board* InterQuestEx::BoardOf(int board) const {
    switch (board) {
        case kInProgressBoard: return inProgressBoard;
        case kAvailableBoard: return availableBoard;
        case kNpcBoard: return npcBoard;
        default: return nullptr;
    }
}

// Also goes back to tab 0, so the next quest does not open on a tab it may not have.
void InterQuestEx::DisableMapTabs() {
    for (auto& frame : mapTabButtons)
        for (ButtonClass* b : frame)
            Enable(b, false);
    mapTab = 0;
}

// Shows or hides one page and keeps currentPage in step. Showing one page does not hide another,
// so callers hide the old page themselves. The argument matters only when the NPC box is shown,
// where it is the NPC's number.
void InterQuestEx::ShowPage(bool show, int kind, int argument) {
    WindowManager* wm = TheWindowManager();
    // The frame's flag and the window manager's record change together; without a manager the flag
    // alone changes.
    auto reveal = [&](int k) {
        if (InterWindow* f = frames[k]) {
            f->visible = 1;
            if (wm)
                wm->ShowWindow(f, true);
        }
    };
    auto conceal = [&](int k) {
        if (InterWindow* f = frames[k]) {
            f->visible = 0;
            if (wm)
                wm->HideWindow(f);
        }
    };
    if (show) {
        switch (kind) {
            case QuestPage::kBoard:
                // The board is opened without an NPC, so the number of the last one is dropped.
                currentNpcId = 0;
                // Built afresh on each showing with the current filters, so steps that moved while
                // the board was hidden are taken in.
                BuildInProgressList(inProgressList, filterInProgress);
                BuildAvailableList(availableList, filterAvailable);
                FillInProgressBoard();
                FillAvailableBoard();
                reveal(kind);
                // Hands the frame the remembered tab. OnBoardRowClick uses the same boardTab to
                // decide which of the two boards may take a click.
                if (frames[kind])
                    frames[kind]->OnMessage(1071, boardTab, 0);
                break;
            case QuestPage::kDetail:
            case QuestPage::kCartoon:
            case QuestPage::kProgress:
            case QuestPage::kMap:
                reveal(kind);
                break;
            case QuestPage::kNpcBox: {
                // With no NPC nothing is shown, and currentPage keeps its value.
                if (argument == 0)
                    return;
                reveal(kind);
                BuildNpcQuestList(npcQuestList, argument);
                FillNpcBoard();
                // Kept for the way back from the detail page and for SendNpcTalkClose.
                currentNpcId = argument;
                for (const Table7860Record& r : GameData().table7860)
                    if (r.I32(0) == argument) {
                        if (frames[kind])
                            frames[kind]->SetTitle(std::string(r.Text(4, 64)).c_str(), false);
                        break;
                    }
                break;
            }
            case QuestPage::kConfirm:
                reveal(kind);
                if (frames[kind])
                    frames[kind]->SetTopmost();
                // Needs currentQuest to be still set: the question is the quest's name, a line
                // break and the fixed text.
                if (confirmQuestion)
                    SetStaticText(confirmQuestion, true,
                                  (ShownQuestText(currentQuest.name) + "\n" +
                                   MainText(kAbandonQuestionText)).c_str());
                break;
            default:
                return;
        }
        currentPage = kind;
        LogLine("quest page shown : %d", kind);
        return;
    }
    switch (kind) {
        case QuestPage::kBoard:
        case QuestPage::kCartoon:
        case QuestPage::kConfirm:
        case QuestPage::kMap:
            conceal(kind);
            break;
        case QuestPage::kDetail:
        case QuestPage::kNpcBox:
            conceal(kind);
            DisableMapTabs();
            break;
        case QuestPage::kProgress:
            conceal(kind);
            DisableMapTabs();
            // The abandon question is about the quest on this page, so it goes with it. The board
            // returns through reveal alone, without rebuilding its lists; a caller that changed
            // the quests must refill it, as OnQuestAnswer does after an abandon.
            conceal(QuestPage::kConfirm);
            reveal(QuestPage::kBoard);
            break;
        default:
            return;
    }
    // Several pages can be open at once, so the first visible one in this order becomes current.
    // If the detail page closes while the NPC box and the map are open, the NPC box is current.
    currentPage = QuestPage::kNone;
    for (int k : {QuestPage::kBoard, QuestPage::kProgress, QuestPage::kDetail, QuestPage::kNpcBox,
                  QuestPage::kMap, QuestPage::kCartoon})
        if (FrameVisible(k)) {
            currentPage = k;
            break;
        }
}

// Forgets the shown quest together with its texts, rewards and map tabs. Whatever still needs
// currentQuest, such as a line with the quest's name or an action to send, must come before this
// call.
void InterQuestEx::ClearDetail() {
    detailText.clear();
    if (detailTextBox)
        detailTextBox->SetText("");
    if (detailName)
        detailName->SetText("");
    shownRewards.clear();
    for (ListCtrl* list : rewardLists)
        if (list)
            list->Clear();
    if (detailTextBox && detailTextBox->Slider())
        detailTextBox->Slider()->SetPos(0);
    if (stepTextBox && stepTextBox->Slider())
        stepTextBox->Slider()->SetPos(0);
    DisableMapTabs();
    currentQuest = QuestRecord{};
    currentStep = 0;
    for (QuestMapTab& t : mapTabs)
        t = QuestMapTab{};
}

void InterQuestEx::OnCommand(int command) {
    switch (command) {
        case 1000:
            ShowPage(false, QuestPage::kBoard, 0);
            break;
        case 1001:
            // Closing an untaken offer that came from an NPC sends a refusal and leaves the page
            // open. The answer in the thirties then shows the refusal text and clears offerOpen,
            // so the next 1001 takes the other branch and closes the page.
            if (currentStep == 0 && offerOpen && returnPage == QuestPage::kNpcBox && ShownQuest()) {
                SendQuestAction(QuestAction::kDecline);
            } else {
                // The old page is hidden first, so that the page shown second ends up as
                // currentPage.
                ShowPage(false, QuestPage::kDetail, 0);
                ShowPage(true, returnPage, currentNpcId);
                ClearDetail();
            }
            break;
        case 1002:
            ResetCartoon();
            ShowPage(false, QuestPage::kCartoon, 0);
            // The cartoon goes back to the detail page, unless the progress page is still open
            // beneath it.
            if (!FrameVisible(QuestPage::kProgress))
                ShowPage(true, QuestPage::kDetail, 0);
            break;
        case 1003:
            SendNpcTalkClose();
            break;
        case 1004:
            // Pictures are numbered from 1; a quest without a first picture gets a chat line in
            // place of the page.
            if (CartoonPageExists(static_cast<int32_t>(currentQuest.id), 1)) {
                ShowPage(true, QuestPage::kCartoon, 0);
                cartoonPage = 1;
                ShowCartoonPage();
            } else {
                SysLine(kNoCartoonText);
            }
            break;
        case 1005:
            SendQuestAction(QuestAction::kAccept);
            // Cleared without waiting for the answer, so closing the page in the meantime does not
            // send a refusal too.
            offerOpen = false;
            break;
        case 1006:
            ShowPage(true, QuestPage::kConfirm, 0);
            break;
        case 1007:
            // The pages stay as they are until answer 41 confirms the abandon.
            SendQuestAction(QuestAction::kAbandon);
            break;
        case 1008:
            ShowPage(false, QuestPage::kConfirm, 0);
            break;
        case 1009:
        case 1010:
            if (FrameVisible(QuestPage::kCartoon)) {
                // 1009 goes one picture back and 1010 one forward. A step onto a missing picture
                // is ignored, which holds the number within the quest's range.
                const int next = cartoonPage + (command == 1009 ? -1 : 1);
                if (CartoonPageExists(static_cast<int32_t>(currentQuest.id), next)) {
                    cartoonPage = next;
                    ShowCartoonPage();
                }
            }
            break;
        case 8800:
        case 8801:
        case 8802:
        case 8803:
            // A click on the tab already open is ignored, which saves rebuilding its markers.
            if (command - 8800 != mapTab) {
                mapTab = command - 8800;
                BuildMapMarkers();
            }
            break;
        case 8804:
            ShowPage(false, QuestPage::kProgress, 0);
            break;
        case 8805:
            ShowPage(true, QuestPage::kMap, 0);
            break;
        case 8806:
            ShowPage(false, QuestPage::kMap, 0);
            break;
        default:
            break;
    }
}

// A row in the NPC's box opens the detail page and asks the server for the talk; its text arrives
// later through OnQuestAnswer. A row on the board opens the progress page, which is filled at once
// from local data.
void InterQuestEx::OnBoardRowClick(int row, Board* board) {
    if (!board || row < 0)
        return;
    // A click through a filter's dropped-down list is the list's.
    for (const ComboBox* box : filterBoxes)
        if (box && box->IsOpen())
            return;
    const auto& list = QuestList();
    auto inList = [&](const std::vector<QuestListEntry>& l) {
        // Row n of a board stands for entry n of its list, so the row must lie inside the list as
        // well.
        return static_cast<size_t>(row) < l.size();
    };
    auto holds = [&](Board* b) { return row < b->Count() && b->Row(row) != nullptr; };
    const bool boardShown = FrameVisible(QuestPage::kBoard);
    const std::vector<QuestListEntry>* source = nullptr;
    int sourceBoard = 0;
    if (board == inProgressBoard && boardShown && boardTab == 0 && holds(board) && inList(inProgressList)) {
        source = &inProgressList;
        sourceBoard = kInProgressBoard;
    } else if (board == availableBoard && boardShown && boardTab == 1 && holds(board) &&
               inList(availableList)) {
        source = &availableList;
        sourceBoard = kAvailableBoard;
    } else if (board == npcBoard && FrameVisible(QuestPage::kNpcBox) && inList(npcQuestList)) {
        const QuestListEntry e = npcQuestList[static_cast<size_t>(row)];
        // The position is an index into the whole quest list; an entry pointing outside it is
        // ignored.
        if (e.position < 0 || static_cast<size_t>(e.position) >= list.size())
            return;
        // Taken before the ShowPage calls, which change currentPage.
        returnPage = currentPage;
        ShowPage(false, QuestPage::kNpcBox, currentNpcId);
        ShowPage(true, QuestPage::kDetail, 0);
        // The quest and its step must be in place before SendQuestAction, which reads both.
        currentQuest = list[static_cast<size_t>(e.position)];
        currentStep = StepAt(e.position);
        // Only a quest that can be taken counts as an offer, so closing the page for one in
        // another state sends no refusal.
        offerOpen = e.state == static_cast<int32_t>(QuestState::kAcceptable);
        SendQuestAction(QuestAction::kOpen);
        return;
    } else {
        return;
    }
    const QuestListEntry e = (*source)[static_cast<size_t>(row)];
    if (e.position < 0 || static_cast<size_t>(e.position) >= list.size())
        return;
    returnPage = currentPage;
    ShowPage(false, QuestPage::kBoard, 0);
    ShowPage(true, QuestPage::kProgress, 0);
    // Only a quest in progress can be abandoned. For one from the available board the button is
    // disabled and the cover picture hides it.
    const bool abandon = sourceBoard == kInProgressBoard;
    Enable(abandonButton, abandon);
    abandonCoverShown = !abandon;
    if (abandonCover)
        abandonCover->Show(abandonCoverShown);
    currentQuest = list[static_cast<size_t>(e.position)];
    currentStep = StepAt(e.position);
    FillQuestPage(sourceBoard);
}

// Builds the request from currentQuest and currentStep, whatever page is open. Returns false and
// sends nothing when no quest is shown.
bool InterQuestEx::SendQuestAction(int action) {
    if (!ShownQuest())
        return false;
    uint8_t p[kQuestActionSize] = {};
    PutLE(p, 2, kQuestActionOpcode, 2);
    // The length field leaves out the six header bytes.
    PutLE(p, 4, kQuestActionSize - 6, 2);
    // Id and step travel as 16 bit values. An abandon carries step 0 in place of the current step.
    PutLE(p, 6, currentQuest.id & 0xFFFFu, 2);
    PutLE(p, 8, static_cast<uint16_t>(action), 2);
    PutLE(p, 10, action == QuestAction::kAbandon ? 0 : currentStep & 0xFFFFu, 2);
    Send(p, kQuestActionSize);
    LogLine("quest action sent : %u %d %u", currentQuest.id, action,
            action == QuestAction::kAbandon ? 0u : currentStep);
    return true;
}

void InterQuestEx::SendNpcTalkClose() {
    // Uses currentNpcId, so this must run before the board is shown, which sets that number to 0.
    SendServiceClose(currentNpcId);
}

// State 0 is an offer, with accept and decline enabled. In states 1 to 3, accepted, declined and
// information, only confirm is enabled. Another number changes nothing.
void InterQuestEx::SetDetailState(int state) {
    static const char* const kPictures[4] = {
        nullptr, "..\\datas\\interface\\data\\quest_ex_detail_win_accept.bmp",
        "..\\datas\\interface\\data\\quest_ex_detail_win_reject.bmp",
        "..\\datas\\interface\\data\\quest_ex_detail_win_none.bmp"};
    static const char* const kLines[4] = {"quest offered", "quest accepted", "quest declined",
                                          "quest information"};
    if (state < 0 || state > 3)
        return;
    detailState = state;
    if (InterWindow* f = frames[QuestPage::kDetail])
        f->SetDecorationImage(2, 523, 446, 523 + 231, 446 + 68, kPictures[state]);
    Enable(declineButton, state == 0);
    Enable(confirmButton, state != 0);
    Enable(acceptButton, state == 0);
    LogLine("quest detail state : %s", kLines[state]);
}

const std::string& InterQuestEx::StepText(const QuestRecord& q, uint32_t step, int text) const {
    // Static, so the returned reference stays valid when there is no such text.
    static const std::string kEmpty;
    if (step >= q.steps.size() || text < 0 || text > 10)
        return kEmpty;
    const QuestStep& s = q.steps[step];
    // One index covers three fields: 0 to 4 pick textsA, 5 to 9 textsB and 10 textC. Index 7 gives
    // textsB[2].
    return text < 5 ? s.textsA[text] : text < 10 ? s.textsB[text - 5] : s.textC;
}

// Applies the server's answer to a quest action. After the header come the quest's id, a code and
// a step, each a signed 16 bit value. The code's range picks the branch, and inside the talk
// ranges its last digits pick the text.
void InterQuestEx::OnQuestAnswer(const uint8_t* p, int length) {
    if (length < 12)
        return;
    const auto id = static_cast<int16_t>(GetLE(p, 6, 2));
    auto code = static_cast<int16_t>(GetLE(p, 8, 2));
    const auto step = static_cast<int16_t>(GetLE(p, 10, 2));
    // Set ahead of the ShownQuest test, so an answer about this quest is not judged by whatever
    // quest was opened last.
    if (id == kQuestSpecialId)
        currentQuest.id = kQuestSpecialId;
    if (!ShownQuest())
        return;
    switch (code) {
        // The short codes stand for the first text of their range: 11 becomes 111, which gives
        // text 0, and 12 becomes 120, which gives text 5, the first of textsB.
        case 11: code = 111; break;
        case 12: code = 120; break;
        case 1011: code = 1111; break;
        case 1012: code = 1120; break;
        default: break;
    }
    LogLine("quest answer : %d %d %d", id, code, step);
    const int at = FindQuestPosition(id);
    // Both pointers are null for an unknown id, so the branches below test record before they
    // touch progress.
    const QuestRecord* record = at < 0 ? nullptr : &QuestList()[static_cast<size_t>(at)];
    QuestProgress* progress = at < 0 ? nullptr : ProgressAt(at);
    const int64_t n = record ? static_cast<int64_t>(record->steps.size()) : 0;
    // A negative step is no step of the quest.
    const bool stepInRange = step >= 0 && step <= n;
    // Clears the quest before changing pages and shows the return page last, so that it ends up as
    // currentPage. For an NPC box, currentNpcId rebuilds the right list.
    auto backToReturnPage = [&] {
        ClearDetail();
        ShowPage(false, QuestPage::kDetail, 0);
        ShowPage(true, returnPage, currentNpcId);
    };
    // Codes 0 to 9 report a failure: the talk ends and the player sees one line.
    if (code >= 0 && code <= 9) {
        backToReturnPage();
        SysLine(kQuestFailText);
    } else if (code >= 111 && code <= 115) {
        if (!record || !stepInRange)
            return;
        // The step counts finished steps, so the text comes from the one before it. In a quest of
        // three steps, code 113 with step 3 requests completion and shows textsA[2] of steps[2].
        // Step 0 has none before it and uses steps[0].
        if (step >= n)
            SendQuestAction(QuestAction::kComplete);
        detailText = StepText(*record, step == 0 ? 0u : static_cast<uint32_t>(step - 1), code - 111);
        progress->step = static_cast<uint32_t>(step);
        // Step 0 is an offer still to be answered, so accept and decline are enabled; from step 1
        // on the page is information only.
        SetDetailState(step >= 1 ? 3 : 0);
        FillQuestPage(kNpcBoard);
    } else if (code >= 120 && code <= 124) {
        // Here the step itself is the index, so the last allowed value is one lower than in the
        // branch above. Code 121 gives text 6, which is textsB[1].
        if (!record || step < 0 || step >= n)
            return;
        detailText = StepText(*record, static_cast<uint32_t>(step), code - 115);
        offerOpen = false;
        progress->step = static_cast<uint32_t>(step);
        SetDetailState(step >= 1 ? 3 : 0);
        FillQuestPage(kNpcBoard);
    } else if (code >= 1110 && code <= 1129) {
        // The range is wider than the codes in use: 1116 to 1119, for example, belong to neither
        // group and are refused.
        const bool first = code >= 1111 && code <= 1115, second = code >= 1120 && code <= 1124;
        if (!record || n < 1 || !(first || second) || !stepInRange)
            return;
        progress->step = static_cast<uint32_t>(step);
        SetDetailState(3);
        // The text is always taken from the last step: 1112 gives textsA[1] and 1121 gives
        // textsB[1]. The box is written directly, so the name, rewards and markers stay as they
        // are.
        detailText = StepText(*record, static_cast<uint32_t>(n - 1), first ? code - 1111 : code - 1115);
        if (detailTextBox)
            detailTextBox->SetText(ShownQuestText(detailText).c_str());
        // Only the first group asks the server to complete the quest; the second just shows its
        // text.
        if (first)
            SendQuestAction(QuestAction::kComplete);
    } else if (code >= 20 && code <= 29) {
        SetDetailState(1);
        if (!record || !stepInRange)
            return;
        if (code == 21) {
            if (step >= n)
                SendQuestAction(QuestAction::kComplete);
            // Both the stored progress and the shown step move on before FillQuestPage, which
            // reads currentStep for its text and map markers.
            progress->step = static_cast<uint32_t>(step);
            currentStep = static_cast<uint32_t>(step);
            // A player who refused this quest earlier gets the repeat text on taking it.
            detailText = progress->declinedBefore ? RepeatAcceptText(*record) : AcceptText(*record);
            FillQuestPage(kNpcBoard);
        } else {
            // Every code of the twenties other than 21 leads back to the return page; 22 also
            // prints the refusal line and closes the offer.
            if (code == 22) {
                SysLine(kAcceptRefusedText);
                offerOpen = false;
            }
            backToReturnPage();
        }
    } else if (code >= 30 && code <= 39) {
        if (code == 31 && record) {
            // Read before the flag is set below, so the first refusal gets the first text and
            // later ones the repeat text.
            const bool before = progress->declinedBefore;
            if (detailTextBox)
                detailTextBox->SetText(
                    ShownQuestText(before ? RepeatDeclineText(*record) : DeclineText(*record)).c_str());
            progress->declinedBefore = true;
        }
        // The page stays open with the refusal text; with the offer closed, the next 1001 leaves
        // it.
        offerOpen = false;
        SetDetailState(2);
    } else if (code >= 40 && code <= 49) {
        if (code != 41 || !record)
            return;
        // Built now because ClearDetail below wipes currentQuest and with it the name.
        std::string line = ShownQuestText(currentQuest.name) + MainText(kAbandonedText);
        MessageUnit* unit = MessageUnit::MessageUnitNamed("", line.c_str(), 9, true, 0, 0xFFFFFFFFu);
        // A non-zero answer means the chat window took the unit and keeps it. Otherwise it still
        // belongs here and is deleted.
        const bool taken = unit && g_pIFManager &&
                           g_pIFManager->Query(InterfaceWindowSlot::kInterChat,
                                               InterfaceQuery::kAddMessageUnit,
                                               reinterpret_cast<intptr_t>(unit)) != 0;
        if (unit && !taken)
            delete unit;
        // Step 0 must be stored before the list is rebuilt. Hiding the progress page brings the
        // board back with its old rows, so the in-progress board is refilled at the end.
        progress->step = 0;
        ShowPage(false, QuestPage::kConfirm, 0);
        ShowPage(false, QuestPage::kProgress, 0);
        ClearDetail();
        BuildInProgressList(inProgressList, filterInProgress);
        FillInProgressBoard();
    }
}

void InterQuestEx::OnCurrentQuestList(const uint8_t* p, int length) {
    // Refreshes the list only. The board's rows follow when the board is next shown or its filter
    // changes.
    ReadCurrentQuestList(p, length, inProgressList);
}

void InterQuestEx::OnCompletedQuestList(const uint8_t* p, int length) {
    ReadCompletedQuestList(p, length);
}

void InterQuestEx::OnLevelUpMail(const uint8_t* p, int length) {
    // The header carries the low 16 bits of a character's id: an own id of 0x12345 matches 0x2345.
    // Packets for other characters are dropped, as are those with a zero byte at 7.
    if (length < 8 || static_cast<int>(GetLE(p, 0, 2)) != (OwnId() & 0xFFFF) || p[7] == 0)
        return;
    const int level = p[6];
    std::vector<QuestLevelMail> mails = LevelUpMails(level);
    if (mails.empty())
        return;
    auto* mail = g_pIFManager ? dynamic_cast<InterMail*>(
                                    g_pIFManager->Window(InterfaceWindowSlot::kInterMail))
                              : nullptr;
    int date[5];
    item_values::LocalDate(date);
    uint8_t day[5];
    // The mail takes its date as five bytes, so each value is narrowed.
    for (int i = 0; i < 5; ++i)
        day[i] = static_cast<uint8_t>(date[i]);
    for (const QuestLevelMail& m : mails) {
        LogLine("quest level mail : %d from %d", m.questId, m.npcNumber);
        // The mail's number is the negated quest id as an unsigned value: quest 5 becomes
        // 4294967291.
        if (mail)
            mail->AddLocalMail(static_cast<uint32_t>(-m.questId), 2, m.sender.c_str(), day,
                               m.text.c_str());
        // The coded notice: a carriage return, the type "3", the NPC's number at 8, the text
        // from 23.
        uint8_t command[kNoticeCommandTextAt + 128] = {};
        command[0] = '\r';
        command[1] = '3';
        char number[16];
        const int digits = std::snprintf(number, sizeof number, "%d", m.npcNumber);
        // An int has at most 11 characters, so the number ends before the text at 23 begins. The
        // gap stays zero from the initialiser.
        std::memcpy(command + 8, number, static_cast<size_t>(digits));
        const char* text = MainText(796);
        // At most 127 of the 128 bytes are copied, which leaves a zero at the end of a long text.
        std::memcpy(command + kNoticeCommandTextAt, text, strnlen(text, 127));
        ProcessNoticeCommand(command, sizeof command);
    }
    // Shown once after the loop, so several mails for one level open the box a single time.
    if (mail)
        mail->ShowBox(4, true);
}

void InterQuestEx::OnQuestNotify(const uint8_t* p, int length) {
    if (length < 14)
        return;
    // Kind 1 plays the sound numbered by the value, kind 2 queues the message numbered by it, and
    // other kinds are ignored.
    const auto kindValue = static_cast<int32_t>(GetLE(p, 6, 4));
    const auto value = static_cast<int32_t>(GetLE(p, 10, 4));
    if (kindValue == 1) {
        if (EntryInterfaceLink* w = GameEntryLinks().windows)
            w->PlayInterfaceSound(3, value, OwnId());
        LogLine("quest sound : %d", value);
    } else if (kindValue == 2) {
        if (notices.PushMessage(value, platform::base::timeGetTime()))
            LogLine("quest message notice : %d", value);
    }
}

void InterQuestEx::OnNpcTalkAnswer(const uint8_t* p, int length) {
    // Reacts only to an answer for the own character with the value 2 in both fields.
    if (length < 14 || static_cast<int>(GetLE(p, 0, 2)) != (OwnId() & 0xFFFF) ||
        GetLE(p, 6, 4) != 2 || GetLE(p, 10, 4) != 2)
        return;
    LogLine("quest pages closed by the talk's end");
    // The cartoon goes first: command 1002 may bring the detail page back, and the next test then
    // closes it.
    if (FrameVisible(QuestPage::kCartoon))
        OnCommand(1002);
    if (FrameVisible(QuestPage::kDetail)) {
        // Closed directly and not by command 1001, which could send a refusal or reopen the return
        // page after the talk has ended.
        ClearDetail();
        ShowPage(false, QuestPage::kDetail, 0);
    }
    if (FrameVisible(QuestPage::kBoard))
        OnCommand(1000);
    if (FrameVisible(QuestPage::kNpcBox))
        OnCommand(1003);
}

void InterQuestEx::ScrollUp(int page) {
    switch (page) {
        case QuestPage::kBoard:
            // Both tabs' boards move together, the hidden one too, if they have sliders.
            for (Board* b : {inProgressBoard, availableBoard})
                if (b)
                    StepSlider(b->Slider(), true);
            break;
        case QuestPage::kDetail:
            if (detailTextBox)
                StepSlider(detailTextBox->Slider(), true);
            break;
        case QuestPage::kNpcBox:
            if (npcBoard)
                StepSlider(npcBoard->Slider(), true);
            break;
        case QuestPage::kProgress:
            if (stepTextBox)
                StepSlider(stepTextBox->Slider(), true);
            break;
        default:
            break;
    }
}

// Mirrors ScrollUp with steps away from the start; a page added to one belongs in both.
void InterQuestEx::ScrollDown(int page) {
    switch (page) {
        case QuestPage::kBoard:
            for (Board* b : {inProgressBoard, availableBoard})
                if (b)
                    StepSlider(b->Slider(), false);
            break;
        case QuestPage::kDetail:
            if (detailTextBox)
                StepSlider(detailTextBox->Slider(), false);
            break;
        case QuestPage::kNpcBox:
            if (npcBoard)
                StepSlider(npcBoard->Slider(), false);
            break;
        case QuestPage::kProgress:
            if (stepTextBox)
                StepSlider(stepTextBox->Slider(), false);
            break;
        default:
            break;
    }
}

void InterQuestEx::ClearBoard(int number) {
    Board* b = BoardOf(number);
    if (!b || b->Count() == 0)
        return;
    // Back to the top before the rows go, so the refilled board starts at its first row. An empty
    // board is left untouched.
    if (b->Slider())
        b->Slider()->SetPos(0);
    b->Clear();
}

namespace {

void AddRow(Board* board, int columns, const char* icon, const std::string& level,
            const std::string& name) {
    if (!board)
        return;
    auto* row = new BoardUnit(false);
    int c = 0;
    // The icon takes the first column if there is one. Without it the level moves into column 0
    // and the name into column 1.
    if (icon)
        row->SetIcon(c++, LoadInterfaceTexture(icon, true));
    row->SetTextPlain(c++, level.c_str(), kBoardTextSize - 1, true);
    row->SetTextPlain(c, name.c_str(), kBoardTextSize - 1, true);
    (void)columns;
    // The board keeps a row it accepts; a refused one is deleted here.
    if (!board->AddUnit(row))
        delete row;
}

}  // namespace

void InterQuestEx::FillInProgressBoard() {
    ClearBoard(kInProgressBoard);
    const auto& list = QuestList();
    // Rows are added in the list's order, because OnBoardRowClick uses the row number as an index
    // into the same list.
    for (const QuestListEntry& e : inProgressList) {
        if (e.position < 0 || static_cast<size_t>(e.position) >= list.size())
            continue;
        const QuestRecord& q = list[static_cast<size_t>(e.position)];
        AddRow(inProgressBoard, 3, StatusIcon(e.state), LevelLabel(q),
               Shortened(ShownQuestText(q.name), kInProgressNameChars));
    }
}

void InterQuestEx::FillAvailableBoard() {
    ClearBoard(kAvailableBoard);
    const auto& list = QuestList();
    for (const QuestListEntry& e : availableList) {
        if (e.position < 0 || static_cast<size_t>(e.position) >= list.size())
            continue;
        const QuestRecord& q = list[static_cast<size_t>(e.position)];
        // No icon: the quests on this board share one condition. The freed column leaves room for
        // 23 characters of the name against 17.
        AddRow(availableBoard, 2, nullptr, LevelLabel(q),
               Shortened(ShownQuestText(q.name), kAvailableNameChars));
    }
}

void InterQuestEx::FillNpcBoard() {
    ClearBoard(kNpcBoard);
    const auto& list = QuestList();
    for (const QuestListEntry& e : npcQuestList) {
        if (e.position < 0 || static_cast<size_t>(e.position) >= list.size())
            continue;
        const QuestRecord& q = list[static_cast<size_t>(e.position)];
        // Shows the state's icon like the in-progress board, but allows names of up to 26
        // characters.
        AddRow(npcBoard, 3, StatusIcon(e.state), LevelLabel(q),
               Shortened(ShownQuestText(q.name), kNpcNameChars));
    }
}

// The source decides which text is written: the two log boards fill the progress page's step text,
// the NPC board the detail page's talk. Name, rewards and map markers are refreshed for both pages
// in either case.
void InterQuestEx::FillQuestPage(int source) {
    if (!ShownQuest())
        return;
    const QuestRecord& q = currentQuest;
    const size_t n = q.steps.size();
    const uint32_t s = currentStep;
    if (source == kInProgressBoard || source == kAvailableBoard) {
        progressText.clear();
        if (n > 0 && s < n) {
            // Shows textC of the step before the current one, or of the first step at step 0. If
            // that is empty, the first step's text is used; with no steps, or at a step past the
            // last, the box is blank.
            progressText = StepText(q, s == 0 ? 0 : s - 1, 10);
            if (progressText.empty())
                progressText = StepText(q, 0, 10);
        }
        if (stepTextBox)
            stepTextBox->SetText(ShownQuestText(progressText).c_str());
    } else if (source == kNpcBoard && detailTextBox) {
        // A step equal to the number of steps still shows its text, since that is the finished
        // quest's closing talk.
        detailTextBox->SetText(s > n ? "" : ShownQuestText(detailText).c_str());
    }
    const std::string name = ShownQuestText(q.name);
    if (detailName)
        detailName->SetText(name.c_str());
    if (progressName)
        progressName->SetText(name.c_str());
    shownRewards.clear();
    // Keeps the first rewards that fit the slots, passing over empty ids and items the item table
    // does not know.
    for (const QuestReward& r : q.rewards)
        if (shownRewards.size() < kQuestRewardSlots && r.id != 0 &&
            FindItemRecord(static_cast<uint64_t>(r.id)))
            shownRewards.push_back(r);
    for (ListCtrl* list : rewardLists) {
        if (!list)
            continue;
        list->Clear();
        // Each list gets its own new item object for a reward, so clearing one page's list does
        // not touch the other's.
        for (const QuestReward& r : shownRewards)
            list->AppendAfterLast(ItemClass::ItemClassFromId(static_cast<uint64_t>(r.id), 0,
                                                             r.value, 0));
    }
    RefreshNpcQuestMarks(0);
    BuildMapMarkers();
}

// Opens a tab with its first marker. A number past the last tab, or a tab already in use, is
// ignored, so the earliest marker wins.
void InterQuestEx::AddMapTab(int tab, const QuestMapMarker& marker) {
    if (tab < 0 || tab >= kQuestMapTabs || mapTabs[tab].map != 0 || !mapTabs[tab].markers.empty())
        return;
    mapTabs[tab].map = marker.map;
    mapTabs[tab].markers.push_back(marker);
    Enable(mapTabButtons[0][tab], true);
    Enable(mapTabButtons[1][tab], true);
}

// Rebuilds the tabs from the current step. Tab 0 gets the step's own marker; the step's required
// entries join the tab of their map or open the next one. Marker state 0 is drawn gray, 1 blinks
// as an open target and 2 is drawn steady.
void InterQuestEx::BuildMapMarkers() {
    const QuestRecord& q = currentQuest;
    const uint32_t s = currentStep;
    const size_t n = q.steps.size();
    if (!ShownQuest() || s >= n)
        return;
    for (QuestMapTab& t : mapTabs)
        t = QuestMapTab{};
    auto markerOf = [](int64_t id, int64_t count, uint32_t map, int32_t x, int32_t y, int state) {
        QuestMapMarker m;
        m.id = id;
        m.count = count;
        m.map = static_cast<int32_t>(map);
        // A coordinate outside 0 to kQuestSlotMax becomes 0, and a marker with both at 0 is not
        // drawn.
        m.x = x < 0 || x > kQuestSlotMax ? 0 : x;
        m.y = y < 0 || y > kQuestSlotMax ? 0 : y;
        m.state = state;
        return m;
    };
    auto stepMarker = [&](size_t k, int state) {
        const QuestStep& st = q.steps[k];
        return markerOf(st.id, st.value, st.code, st.slotA, st.slotB, state);
    };
    const QuestState state = GetQuestState(static_cast<int32_t>(q.id));
    if (s == 0) {
        // The first step's point blinks only for a quest that can be taken and was not opened from
        // an NPC's box; otherwise it is steady.
        const bool open = state == QuestState::kAcceptable && returnPage != QuestPage::kNpcBox;
        AddMapTab(0, stepMarker(0, open ? 1 : 2));
        PlaceMapMarkers();
        return;
    }
    // A step ready to hand in points at the current step, a finished quest at its last one, and
    // any other state at the step before, drawn gray while its entries are still open.
    if (state == QuestState::kCompletable || state == QuestState::kStepReady)
        AddMapTab(0, stepMarker(s, returnPage == QuestPage::kNpcBox ? 2 : 1));
    else if (state == QuestState::kFinished)
        AddMapTab(0, stepMarker(n - 1, 2));
    else
        AddMapTab(0, stepMarker(s - 1, 0));
    // Tab 0 is already taken, so new maps start at tab 1. With the step on map 101 and entries on
    // 101, 201 and 201, the first entry joins tab 0, the second opens tab 1 and the third joins
    // it.
    int k = 1;
    for (const QuestStepEntry& r : q.steps[s - 1].entries) {
        // An entry whose items are already held in the needed number is done and gray; the others
        // blink.
        const QuestMapMarker m = markerOf(r.id, r.value, r.code, r.slot, r.extra,
                                          HasQuestItem(static_cast<uint64_t>(r.id), r.value) ? 0 : 1);
        bool joined = false;
        for (QuestMapTab& t : mapTabs)
            if (t.map == m.map && t.map != 0) {
                t.markers.push_back(m);
                joined = true;
                break;
            }
        if (!joined)
            AddMapTab(k++, m);
    }
    PlaceMapMarkers();
}

// Prefers the picture with "_1" in its name: map 101 gives 101_1.d2s if that file exists, else
// 101.d2s. The second name is returned without a check.
std::string InterQuestEx::MapPicturePath(int32_t map) {
    char path[64];
    std::snprintf(path, sizeof path, "..\\datas\\interface\\MAP\\%d_1.d2s", map);
    if (platform::fs::IsRegularFile(path))
        return path;
    std::snprintf(path, sizeof path, "..\\datas\\interface\\MAP\\%d.d2s", map);
    return path;
}

void InterQuestEx::PlaceMapMarkers() {
    // All markers are hidden first, so none from the last tab or quest stays behind, even when the
    // new tab has no map.
    for (auto& frame : markerImages)
        for (auto& slot : frame)
            for (CImageClass* image : slot)
                if (image)
                    image->Show(false);
    if (mapTab < 0 || mapTab >= kQuestMapTabs || mapTabs[mapTab].map == 0)
        return;
    const QuestMapTab& tab = mapTabs[mapTab];
    const std::string picture = MapPicturePath(tab.map);
    // Both frames get the same picture and markers, so the detail and map pages always agree.
    for (int f : {QuestPage::kDetail, QuestPage::kMap})
        if (InterWindow* frame = frames[f])
            frame->SetDecorationImage(0, 4, 4, 4 + 512, 4 + 512, picture.c_str());
    // Markers beyond the picture slots stay in the tab but are not drawn.
    const int n = std::min(static_cast<int>(tab.markers.size()), kQuestMarkerSlots);
    for (int i = 0; i < n; ++i) {
        const QuestMapMarker& m = tab.markers[static_cast<size_t>(i)];
        const int x = m.x < 0 || m.x > kQuestSlotMax ? 0 : m.x;
        const int y = m.y < 0 || m.y > kQuestSlotMax ? 0 : m.y;
        // The picture's bottom centre stands on the point's pixel of the map picture at (4, 4).
        for (auto& frame : markerImages)
            for (int k = 0; k < 2; ++k)
                if (CImageClass* image = frame[i][k]) {
                    // A point at (100, 200) puts the 21 x 29 picture at (94, 175): half the width,
                    // 10, to the left, its full height up, and 4 added both ways for the map's
                    // offset.
                    image->SetPos(x - kMarkerWidth / 2 + 4, y - kMarkerHeight + 4);
                    if (x != 0 || y != 0)
                        image->Show(k == (m.state != 0 ? 0 : 1));
                }
    }
}

bool InterQuestEx::CartoonPageExists(int32_t questId, int picture) {
    char path[96];
    // The quest's id is padded to five digits and followed by the picture number: picture 1 of
    // quest 42 is TQC000421.bmp.
    std::snprintf(path, sizeof path, "..\\datas\\interface\\cartoon\\TQC%05d%d.bmp", questId, picture);
    return platform::fs::IsRegularFile(path);
}

void InterQuestEx::ShowCartoonPage() {
    if (!ShownQuest())
        return;
    const auto id = static_cast<int32_t>(currentQuest.id);
    char path[96];
    std::snprintf(path, sizeof path, "..\\datas\\interface\\cartoon\\TQC%05d%d.bmp", id, cartoonPage);
    if (InterWindow* f = frames[QuestPage::kCartoon])
        f->SetDecorationImage(0, 6, 6, 6 + 742, 6 + 467, path);
    // Each arrow is enabled only if its neighbouring picture exists on disk, so no count of
    // pictures is kept.
    Enable(cartoonPrev, CartoonPageExists(id, cartoonPage - 1));
    Enable(cartoonNext, CartoonPageExists(id, cartoonPage + 1));
}

// Returns to the first picture with both arrows off; ShowCartoonPage sets them again for the next
// cartoon.
void InterQuestEx::ResetCartoon() {
    Enable(cartoonPrev, false);
    Enable(cartoonNext, false);
    cartoonPage = 1;
}

void InterQuestEx::PushItemProgress(uint64_t itemId, int64_t count) {
    // The front entry is read for the log only after the push reports success.
    if (notices.PushItemProgress(itemId, count, platform::base::timeGetTime()))
        LogLine("quest item progress : %s", notices.itemProgress.front().text.c_str());
}

void InterQuestEx::DrawItemProgress() {
    // Uses the same clock as the push and as the expiry in Update, so the notice's age comes out
    // right.
    if (!notices.itemProgress.empty())
        notices.DrawItemProgress(UiShell().ScreenWidth(), UiShell().ScreenHeight(),
                                 platform::base::timeGetTime());
}

void InterQuestEx::DrawMessageNotices() {
    if (!notices.messages.empty())
        notices.DrawMessageNotices(UiShell().ScreenWidth(), UiShell().ScreenHeight(),
                                   platform::base::timeGetTime());
}

void InterQuestEx::Update() {
    notices.Expire(platform::base::timeGetTime());
    // Open targets blink: 500 ms shown, 500 ms hidden; a marker at (0, 0) stays hidden.
    if (FrameVisible(QuestPage::kDetail) || FrameVisible(QuestPage::kMap)) {
        // The clock is cut into half seconds and odd ones hide: 1200 ms gives 2, shown, and 1700
        // ms gives 3, hidden. All markers share the clock and so blink together.
        const bool hidden = (platform::base::timeGetTime() / 500) % 2 == 1;
        if (mapTab >= 0 && mapTab < kQuestMapTabs) {
            const auto& markers = mapTabs[mapTab].markers;
            const int n = std::min(static_cast<int>(markers.size()), kQuestMarkerSlots);
            for (int i = 0; i < n; ++i) {
                const QuestMapMarker& m = markers[static_cast<size_t>(i)];
                // Only open targets are touched; done and steady markers keep what PlaceMapMarkers
                // set.
                if (m.state != 1)
                    continue;
                for (auto& frame : markerImages)
                    if (CImageClass* image = frame[i][0])
                        image->Show(!hidden && (m.x != 0 || m.y != 0));
            }
        }
    }
    // A filter's new selection rebuilds its list and refills its board.
    for (int b = 0; b < 2; ++b) {
        const ComboBox* box = filterBoxes[b];
        // A reference, so storing the new selection also sets the filter that ShowPage uses when
        // it next opens the board.
        uint8_t& seen = b == 0 ? filterInProgress : filterAvailable;
        // Skips a box with no selection, and one whose selection is already applied, so the lists
        // are not rebuilt on every update.
        if (!box || box->GetCurSel() < 0 || box->GetCurSel() == seen)
            continue;
        seen = static_cast<uint8_t>(box->GetCurSel());
        if (b == 0) {
            BuildInProgressList(inProgressList, seen);
            FillInProgressBoard();
        } else {
            BuildAvailableList(availableList, seen);
            FillAvailableBoard();
        }
    }
}
