/*
 * Runs the player's side of an arena war, from the entry request at an NPC to the leave button at
 * the end. InstallArenaWar registers the window, and showing it at an NPC sends the first request;
 * after that the answers in OnAnswer, sorted by their kind, open dialogs, start the clock and
 * store the member lists. Button sends the player's replies, Update times the champion's
 * announcement, and Draw paints from the state the others have set. Reset returns that shared
 * state to its start values, so whatever a step still needs must be used before it.
 */
#include "windows/npcservice/InterNpcWarToogi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterTimer.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/Board.h"
#include "ui/controls/InterMsgBox.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/npcservice/InterNPCWarEx.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "framework/LinkTables.h"

// The order is that of the champion numbers 1 to 6 less one and must match kFirst in
// ArenaChampion, or the wrong picture is shown.
const char* const kArenaChampionPictures[6] = {
    "..\\datas\\interface\\DATA\\Toogi_War_HeukBingSeongJu.bmp",
    "..\\datas\\interface\\DATA\\Toogi_War_HwanHyeongGwiMa.bmp",
    "..\\datas\\interface\\DATA\\Toogi_War_SeolHoYung.bmp",
    "..\\datas\\interface\\DATA\\Toogi_War_SeonPung.bmp",
    "..\\datas\\interface\\DATA\\Toogi_War_MiRang.bmp",
    "..\\datas\\interface\\DATA\\Toogi_War_DanJiMu.bmp"};

namespace {

using packet_fields::S16;
using packet_fields::U16;
using packet_fields::U32;

constexpr const char* kResultDialogImage = "..\\datas\\interface\\DATA\\npc_box_quest_close.bmp";
constexpr const char* kMessageDialogImage = "..\\datas\\interface\\DATA\\npc_box_quest_msg.bmp";
constexpr const char* kEnterImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kLeaveImage = "..\\datas\\interface\\DATA\\group_war_escape_button.bmp";
constexpr const char* kQuestionImage = "..\\datas\\interface\\DATA\\group_war_choise_list_box.bmp";
constexpr const char* kYesImage = "..\\datas\\interface\\DATA\\group_war_choise_ok_box.bmp";
constexpr const char* kNoImage = "..\\datas\\interface\\DATA\\group_war_choise_no_box.bmp";
constexpr const char* kCountdownSound = "..\\datas\\sound\\0002.wav";
// The widths add up to 305, just under the 307 given to both boards. FillBoards writes its six
// columns in this order.
constexpr int kArenaColumns[6] = {34, 103, 42, 42, 42, 42};
constexpr int kKeyClass = 120;
// This is the keyboard's scan code for Caps Lock, not a character code.
constexpr int kCapsLock = 0x3A;

enum Part {
    kResultPart = 16,
    kMessagePart = 17,
    kQuestionPart = 18,
    kBoardPart = 19,
    kLeavePart = 20
};
// Button() accepts the range from kYes to kLeave, so a new id has to lie between these two or the
// test there must change.
enum ButtonId {
    kYes = 161,
    kNo = 162,
    kEnter = 163,
    kCancel = 164,
    kResultClose = 165,
    kMessageClose = 166,
    kLeave = 167
};

using namespace packet_fields;

int OwnId() {
    // The callback may not be linked yet; the id is then 0.
    return InterfaceWorld().ownId ? InterfaceWorld().ownId() : 0;
}
const ArenaWarLinks& L() {
    return ArenaWarWindow();
}

// Makes a frame that starts hidden. It can return null, which is why the constructor tests a frame
// before putting controls on it.
InterWindow* Frame(INTERBASE* owner, int x, int y, const char* image) {
    InterWindow* w =
        CreateFrameWindow(owner, static_cast<float>(x), static_cast<float>(y), image, 0, 0, 0, 0);
    if (w) {
        AddFrameKeyHandler(kKeyClass, w);
        w->visible = 0;
    }
    return w;
}

// The failure texts of the entry result, by result.
int EntryFailureText(int32_t result) {
    switch (result) {
        case -10:
            return 3831;
        case -9:
            return 3832;
        case -8:
            return 3851;
        case -7:
            return 3852;
        case -6:
            return 3854;
        case -5:
            return 3855;
        case -4:
            return 3853;
        default:
            // Zero means that there is no text, and OnAnswer then opens no dialog; results such as
            // 0 or -3 end here.
            return 0;
    }
}

}  // namespace

ArenaWarLinks& ArenaWarWindow() {
    // Built on the first call, so callbacks can be linked before any arena window exists.
    static ArenaWarLinks links;
    return links;
}

// Takes 12 bytes without checking, so the caller must have tested the size. The result is read
// unsigned and then cast, which turns 0xFFFFFFFF into -1.
ArenaMessage ArenaMessage::Read(const uint8_t* b) {
    ArenaMessage m;
    m.kind = U32(b, 0);
    m.result = static_cast<int32_t>(U32(b, 4));
    m.value = U32(b, 8);
    return m;
}

// Reads 40 bytes: the side, 15 of name, four shorts from offset 16 and four 32-bit values from
// offset 24. The caller must make sure that they are there.
ArenaMemberRecord ArenaMemberRecord::Read(const uint8_t* r) {
    ArenaMemberRecord m;
    m.side = r[0];
    std::memcpy(m.name, r + 1, 15);
    // The 15 name bytes need not contain a terminator, so one is set behind them.
    m.name[15] = '\0';
    m.valueA = S16(r, 16);
    m.valueB = S16(r, 18);
    m.rankKey = S16(r, 20);
    m.valueD = S16(r, 22);
    for (int i = 0; i < 4; ++i)
        m.more[i] = U32(r, 24 + 4 * i);
    return m;
}

int ArenaChampion(uint32_t kind) {
    // Three kinds each (one per arena grade), in the order of the champions' pictures.
    static constexpr uint32_t kFirst[6] = {15513, 15515, 15512, 15511, 15510, 15514};
    // Kind 15519 is 15513 + 6, the first champion in the second grade, and gives 1. The kinds
    // 15510 to 15527 each match one pair; other kinds give -1.
    for (int c = 0; c < 6; ++c)
        for (uint32_t grade = 0; grade < 3; ++grade)
            if (kind == kFirst[c] + 6 * grade)
                return c + 1;
    return -1;
}

InterNpcWarToogi::InterNpcWarToogi(OBJECT* box) {
    classId = ObjectClassId::kInterface;
    layer = 14;
    owner = box;
    UiShell().AddKeyHandler(kCapsLock, this);
    const int W = UiShell().ScreenWidth(), H = UiShell().ScreenHeight();
    standByPicture = UiShell().LoadInterfaceTexture(kArenaStandByPicture, true);
    clock = new InterTimer(this);
    messageBox = new InterMsgBox(this, MainText(3848), MainText(3849), 3, MsgBoxBitmap(3));
    for (int i = 0; i < 6; ++i)
        championPictures[i] = UiShell().LoadInterfaceTexture(kArenaChampionPictures[i], true);
    int dh = 0;
    const int dw = ImageWidth(kResultDialogImage, &dh);
    const int dx = (W - dw) / 2, dy = (H - dh) / 2;
    resultDialog = Frame(this, dx, dy, kResultDialogImage);
    messageDialog = Frame(this, dx, dy, kMessageDialogImage);
    // Index 0 is the result dialog and index 1 the message dialog. dialogTitles and dialogTexts
    // use the same index, and OnAnswer relies on it when it writes the texts.
    InterWindow* dialogs[2] = {resultDialog, messageDialog};
    for (int i = 0; i < 2; ++i) {
        if (!dialogs[i])
            continue;
        dialogTitles[i] = CreateStatic(this, dialogs[i], 41, 11, 176, 25, MainText(3849), 5,
                                       0xFFFFFFFFu, 0xC8000000u, 0);
        dialogTexts[i] = CreateTextOutput(this, dialogs[i], 23, 54, 191, 252);
    }
    if (resultDialog) {
        CreateImageButton(this, resultDialog, 65, 411, kEnterImage, kEnter, 0, 0);
        CreateImageButton(this, resultDialog, 142, 411, kCancelImage, kCancel, 0, 0);
        CreateImageButton(this, resultDialog, 227, 4, kCloseImage, kResultClose, 0, 0);
    }
    if (messageDialog)
        CreateImageButton(this, messageDialog, 227, 4, kCloseImage, kMessageClose, 0, 0);
    // The leave frame and the question box share this corner: on a screen of 1024 by 768 it is
    // 409, 230 after the fractions are cut off.
    const int px = static_cast<int>(0.4f * static_cast<float>(W));
    const int py = static_cast<int>(0.3f * static_cast<float>(H));
    leaveFrame = Frame(this, px, py, kLeaveImage);
    if (leaveFrame) {
        CreateImageButton(this, leaveFrame, 0, 0, kLeaveImage, kLeave, 0, 0);
        // Known to the window manager from the start, then out of sight until the end.
        ShowServiceFrame(leaveFrame, true);
        ShowServiceFrame(leaveFrame, false);
    }
    // The position 0, 0 is provisional, since ShowPart works out the place each time the board is
    // shown.
    boardFrame = Frame(this, 0, 0, kArenaBoardPicture);
    if (boardFrame) {
        boards[0] =
            CreateBoardOnPage(this, boardFrame, 0, 16, 95, 307, 210, kArenaColumns, 6, 23, 0);
        boards[1] =
            CreateBoardOnPage(this, boardFrame, 0, 345, 94, 307, 210, kArenaColumns, 6, 23, 0);
    }
    questionBox = Frame(this, px, py, kQuestionImage);
    if (questionBox) {
        CreateImageButton(this, questionBox, 16, 94, kYesImage, kYes, 0, 0);
        CreateImageButton(this, questionBox, 122, 94, kNoImage, kNo, 0, 0);
        questionText = CreateStatic(this, questionBox, 16, 28, 206, 50, MainText(3824), 5,
                                    0xFFFFFFFFu, 0xC8000000u, 0);
    }
    // Comes after the boards are created, because it clears them as well as setting the start
    // values.
    Reset();
    visible = 1;
}

InterNpcWarToogi::~InterNpcWarToogi() {
    DeleteOwnedObjects();
}

// The body has the same layout as ArenaMessage: action, zero and value take the places of kind,
// result and value.
void InterNpcWarToogi::SendArenaRequest(uint32_t action, uint32_t zero, uint32_t value) {
    uint8_t p[6 + kArenaMessageSize] = {};
    Put16(p, 0, static_cast<uint16_t>(OwnId()));
    Put16(p, 2, ArenaOpcode::kRequest);
    Put16(p, 4, kArenaMessageSize);
    Put32(p, 6, action);
    Put32(p, 10, zero);
    Put32(p, 14, value);
    if (ManagerMessages().send)
        ManagerMessages().send(p, static_cast<int>(sizeof p));
    LogLine("arena request : action %u value %u", action, value);
}

void InterNpcWarToogi::SendNpcClose() {
    // While an earlier talk request is pending, no second one goes out. The flag is set at the end
    // of this method even when no send callback is linked.
    if (!g_pIFManager || g_pIFManager->m_bNpcTalkPending)
        return;
    uint8_t packet[npc_requests::kTalkSize];
    npc_requests::BuildTalk(packet, 2, static_cast<uint32_t>(npcNumber), 0, 0);
    if (ManagerMessages().send)
        ManagerMessages().send(packet, npc_requests::kTalkSize);
    g_pIFManager->m_bNpcTalkPending = 1;
}

void InterNpcWarToogi::ShowPart(int part, bool show) {
    switch (part) {
        case kResultPart:
            ShowServiceFrame(resultDialog, show);
            break;
        case kMessagePart:
            ShowServiceFrame(messageDialog, show);
            break;
        case kQuestionPart:
            ShowServiceFrame(questionBox, show);
            break;
        case kBoardPart:
            if (!boardFrame)
                break;
            if (show) {
                // The rows are made anew from the member lists at each showing, so lists that
                // arrived while the board was hidden are taken in here.
                FillBoards();
                int bx = 0, by = 0;  // other widths put the board at the corner
                WarBoardPlace(UiShell().ScreenWidth(), &bx, &by);
                boardFrame->x = bx;
                boardFrame->y = by;
                LogLine("arena board : %d and %d rows", boards[0] ? boards[0]->Count() : 0,
                        boards[1] ? boards[1]->Count() : 0);
            }
            ShowServiceFrame(boardFrame, show);
            break;
        case kLeavePart:
            ShowServiceFrame(leaveFrame, show);
            break;
        default:
            break;
    }
}

// Touches the state and the rows but hides no frame and does not stop the clock; callers that want
// this do it themselves. Here -1 stands for no champion and no NPC.
void InterNpcWarToogi::Reset() {
    standByShown = false;
    champion = -1;
    announcementPhase = 0;
    phaseTimes[0] = phaseTimes[1] = 0;
    offeredValue = 0;
    npcNumber = -1;
    musicPending = false;
    stage = 48;
    for (int s = 0; s < 2; ++s) {
        members[s].clear();
        if (boards[s])
            boards[s]->Clear();
    }
}

void InterNpcWarToogi::FillBoards() {
    for (int s = 0; s < 2; ++s) {
        if (!boards[s])
            continue;
        boards[s]->Clear();
        // Sorts a copy, so the member lists keep the order in which the server sent them. Members
        // with equal keys also keep that order, because the sort is stable.
        std::vector<ArenaMemberRecord> sorted = members[s];
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const ArenaMemberRecord& a, const ArenaMemberRecord& b) {
                             return a.rankKey > b.rankKey;
                         });
        std::vector<int> keys;
        for (const ArenaMemberRecord& m : sorted)
            keys.push_back(m.rankKey);
        // The keys are handed over already sorted from high to low, so ranks[i] belongs to
        // sorted[i].
        const std::vector<int> ranks = DenseRanks(keys);
        for (size_t i = 0; i < sorted.size(); ++i) {
            const ArenaMemberRecord& m = sorted[i];
            auto* row = new BoardUnit(false);
            // The 0 at index 1 is a filler: that column holds the name, and the loop writes it
            // separately.
            const int values[6] = {ranks[i], 0, m.valueA, m.valueB, m.rankKey, m.valueD};
            char number[16];
            for (int c = 0; c < 6; ++c) {
                if (c == 1) {
                    row->SetText(1, m.name, kBoardTextSize - 1);
                    continue;
                }
                std::snprintf(number, sizeof number, "%d", values[c]);
                row->SetText(c, number, kBoardTextSize - 1);
            }
            row->columnCount = 6;
            row->disabled = true;
            // The board takes over the row when it accepts it. A refused row is deleted here, and
            // the break ends this side only, so the other board is still filled.
            if (!boards[s]->AddUnit(row)) {
                delete row;
                break;
            }
        }
    }
}

void InterNpcWarToogi::OnPacket(const uint8_t* packet, int length) {
    if (!packet || length < 6 || U16(packet, 2) != ArenaOpcode::kAnswer)
        return;
    // The smaller of the stated size and the bytes that arrived counts. A packet of 300 bytes that
    // states 500 has a size of 294.
    const int size = std::min<int>(U16(packet, 4), length - 6);
    if (size < kArenaMessageSize)
        return;  // a short answer changes nothing
    OnAnswer(ArenaMessage::Read(packet + 6), packet + 6, size);
}

// The size must be at least kArenaMessageSize, as OnPacket ensures; otherwise the subtraction in
// the test would turn into a huge unsigned number and let a short list pass.
void InterNpcWarToogi::OnMembers(const uint8_t* body, int size, uint32_t length) {
    // The list is read only when its stated length fits the buffer and every byte of it arrived;
    // of the records, only those whole within that length count.
    if (length < static_cast<uint32_t>(kArenaMembersMin) ||
        length > static_cast<uint32_t>(kArenaMembersMax) ||
        static_cast<uint32_t>(size - kArenaMessageSize) < length)
        return;
    uint8_t list[kArenaMembersMax] = {};
    std::memcpy(list, body + kArenaMessageSize, length);
    const uint32_t stated = U32(list, 0);
    const uint32_t fit = (length - 4) / kArenaMemberRecordSize;
    // The stated count is not taken on its own: it is cut to the records that fit and to the
    // maximum. If a record has 40 bytes, a length of 100 holds (100 - 4) / 40 = 2 of them, and the
    // remaining bytes are ignored.
    const uint32_t count = std::min({stated, fit, static_cast<uint32_t>(kArenaMembersMaxRecords)});
    // The old lists are dropped only now, after the length test, so a packet that fails it leaves
    // them as they were.
    members[0].clear();
    members[1].clear();
    for (uint32_t i = 0; i < count; ++i) {
        const ArenaMemberRecord r = ArenaMemberRecord::Read(list + 4 + kArenaMemberRecordSize * i);
        // Side 1 goes to the first board and any other value to the second.
        members[r.side == 1 ? 0 : 1].push_back(r);
    }
    LogLine("arena members : %zu and %zu", members[0].size(), members[1].size());
}

void InterNpcWarToogi::OnAnswer(const ArenaMessage& m, const uint8_t* body, int size) {
    // Kinds 30, 40, 50, 60 and 71 act only on the arena map. The entry, stand-by and question
    // kinds and kind 70 act on other maps too.
    const bool arena = CurrentWorldMap() == kArenaMap;
    LogLine("arena answer : kind %u result %d value %u", m.kind, m.result, m.value);
    switch (m.kind) {
        case 10:
            if (m.result == 1) {
                if (dialogTexts[0]) {
                    char text[MsgTable::kTextSize];
                    std::snprintf(text, sizeof text, "%s", MainText(3830));
                    dialogTexts[0]->SetText(text);
                }
                ShowPart(kResultPart, true);
            } else if (const int text = EntryFailureText(m.result)) {
                if (dialogTexts[1])
                    dialogTexts[1]->SetText(MainText(text));
                ShowPart(kMessagePart, true);
            }
            break;
        case 11:
            standByShown = m.result == 1;
            break;
        case 20:
            // Kept until the player presses yes or no, since both replies send this value back.
            offeredValue = m.value;
            standByShown = false;
            ShowPart(kQuestionPart, true);
            break;
        case 22:
            // A result of -1 shows the message box and puts the player back on stand-by, and any
            // other result ends the stand-by. The question disappears in both cases.
            if (m.result == -1) {
                if (messageBox)
                    messageBox->Show(true);
                standByShown = true;
            } else {
                standByShown = false;
            }
            ShowPart(kQuestionPart, false);
            break;
        case 30:
            if (!arena)
                break;
            stage = 49;
            if (m.result == 3) {
                // The value holds the champion's kind. An unknown kind gives -1 and starts no
                // announcement; a known one starts phase 1, and the picture waits until Update
                // moves on to phase 2.
                champion = ArenaChampion(m.value);
                if (champion > 0) {
                    announcementPhase = 1;
                    phaseTimes[0] = platform::base::GetTickCount();
                    if (L().playMapMusic)
                        L().playMapMusic(kArenaMusic);
                }
            } else if (m.result == 2) {
                if (L().miniMapFirstForm)
                    L().miniMapFirstForm();
            }
            break;
        case 40:
            if (!arena)
                break;
            clock->SetPosition(UiShell().ScreenWidth() / 2, 60);
            clock->Start(static_cast<int>(m.value), true);
            // The sound plays on the first countdown answer only: stage is set to 50 after this
            // test, so a repeated answer restarts the clock in silence.
            if (stage != 50 && L().playOwnSound)
                L().playOwnSound(kCountdownSound);
            stage = 50;
            break;
        case 50:
            if (!arena)
                break;
            stage = 51;
            clock->Stop();
            if (L().stopMusic)
                L().stopMusic();
            // Result 4 keeps the state, as the board and the leave button are still needed; the
            // leave button then does the Reset. Any other result hides both and resets at once.
            if (m.result == 4) {
                ShowPart(kBoardPart, true);
                ShowPart(kLeavePart, true);
            } else {
                ShowPart(kBoardPart, false);
                ShowPart(kLeavePart, false);
                Reset();
            }
            break;
        case 60:
            if (arena)
                stage = 51;
            break;
        case 70:
            ShowPart(kBoardPart, true);
            break;
        case 71:
            // For this kind the value is the length in bytes of the list that follows the message.
            if (arena)
                OnMembers(body, size, m.value);
            break;
        default:
            break;
    }
}

void InterNpcWarToogi::Button(int id) {
    if (id < kYes || id > kLeave)
        return;
    // Must come before the switch, because several cases call Reset, which overwrites the
    // npcNumber used for the close request.
    SendNpcClose();
    switch (id) {
        case kYes:
        case kNo: {
            ShowPart(kQuestionPart, false);
            const uint32_t offered = offeredValue;
            // Yes sends action 21 and no sends 22, both with the offered value. Reset has to
            // follow, since it sets that value to 0.
            SendArenaRequest(id == kYes ? 21 : 22, 0, offered);
            Reset();
            break;
        }
        case kEnter:
            // There is no Reset here, unlike with cancel: the entry goes on, and an answer of kind
            // 11 then sets the stand-by picture.
            ShowPart(kResultPart, false);
            SendArenaRequest(11, 0, kArenaMap);
            break;
        case kCancel:
            ShowPart(kResultPart, false);
            Reset();
            break;
        case kResultClose:
            ShowPart(kResultPart, false);
            break;
        case kMessageClose:
            ShowPart(kMessagePart, false);
            break;
        case kLeave:
            SendArenaRequest(80, 0, 0);
            ShowPart(kBoardPart, false);
            ShowPart(kLeavePart, false);
            Reset();
            break;
        default:
            break;
    }
}

void InterNpcWarToogi::Update() {
    if (CurrentWorldMap() != kArenaMap)
        return;
    const uint32_t now = platform::base::GetTickCount();
    // Phase 1 waits kArenaWaitMs with no picture, and phase 2 shows it for kArenaPictureMs. After
    // that the champion goes back to -1 and the phase to 0, which ends the announcement.
    if (announcementPhase == 1 && now - phaseTimes[0] > kArenaWaitMs) {
        phaseTimes[0] = 0;
        phaseTimes[1] = now;
        announcementPhase = 2;
        LogLine("arena champion %d shown", champion);
    } else if (announcementPhase == 2 && now - phaseTimes[1] > kArenaPictureMs) {
        phaseTimes[1] = 0;
        champion = -1;
        announcementPhase = 0;
    }
    // Runs at every update on the arena map, so playMapMusic must bear being called again and
    // again with the same music. With the music off or musicOn not linked, the volume is applied
    // instead.
    if (L().musicOn && L().musicOn()) {
        if (L().playMapMusic)
            L().playMapMusic(kArenaMusic);
    } else if (L().applyMusicVolume) {
        L().applyMusicVolume();
    }
}

void InterNpcWarToogi::Draw() {
    const int W = UiShell().ScreenWidth(), H = UiShell().ScreenHeight();
    lastStandByDrawn = standByShown;
    if (standByShown)
        DrawTextureAlpha(W - ImageWidth(kArenaStandByPicture), 180, 0, 0, standByPicture, 255, 255);
    lastChampionDrawn = -1;
    // The champion's range is tested because it becomes an index less one: champion 6 uses
    // championPictures[5], the last of them.
    if (announcementPhase == 2 && champion >= 1 && champion <= 6) {
        int h = 0;
        const int w = ImageWidth(kArenaChampionPictures[champion - 1], &h);
        DrawTexture((W - w) / 2, (H - h) / 2, 0, 0, championPictures[champion - 1], 255);
        // Together with lastStandByDrawn this records what the latest Draw painted, which can
        // differ from the current state until the next one.
        lastChampionDrawn = champion;
    }
}

intptr_t InterNpcWarToogi::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            Draw();
            break;
        case UiMessageKind::kUpdate:
            Update();
            break;
        case ObjectMessageKind::kServerPacket:
            // Not in the box's forward list: the dispatcher's own delivery is the one copy.
            if (extra == 0 && param)
                OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        case UiMessageKind::kClick:
            Button(static_cast<int>(param));
            break;
        case UiMessageKind::kPress:
            // Caps Lock turns the board on and off, and only on the arena map. The frame is tested
            // first because its visible flag is read to choose the new state.
            if (param == kCapsLock && CurrentWorldMap() == kArenaMap && boardFrame)
                ShowPart(kBoardPart, !boardFrame->visible);
            break;
        default:
            break;
    }
    return 1;
}

void InstallArenaWar() {
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new InterNpcWarToogi(box); };
    // The box's arena choice: the entry request through the window, then the NPC is kept.
    ops.showAtNpc = [](OBJECT* window, int npc, int, int, int) {
        if (auto* w = dynamic_cast<InterNpcWarToogi*>(window)) {
            // Opens no frame by itself: a dialog appears when the answer of kind 10 arrives. The
            // NPC's number is stored so that a later button press can name it in the close
            // request.
            w->SendArenaRequest(10, 0, kArenaMap);
            w->npcNumber = npc;
        }
    };
    RegisterNpcServiceWindow(NpcServiceWindow::kArenaWar, std::move(ops));
}

CLIENT_LINK_TABLE(ArenaWarLinks, ArenaWarWindow(), playMapMusic, stopMusic, musicOn,
                  applyMusicVolume, playOwnSound, miniMapFirstForm);
