/*
 * Shows the day's battles at an NPC, lets the player ask to enter one, and runs the entry
 * question, the countdown and the leave box that follow. Packets forwarded by the NPC box reach
 * OnMessage, which hands them to OnSchedule, ShowQuestion or OnCountdown; clicks go through Click,
 * which sends the requests. OnSchedule packs the records of one local day into rows, and the entry
 * buttons index those same rows. The update message drives both timers, the countdown and the
 * leave box's timeout. What the window needs from the rest of the client, such as the server kind
 * or the time zone, comes through BloodBattleEntryWindow's links, with fallbacks where a link is
 * not set.
 */
#include "windows/npcservice/InterNPCBloodBattle.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/ImageControls.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/Board.h"
#include "ui/controls/InterNumber.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "framework/LinkTables.h"

namespace {

using packet_fields::S16;
using packet_fields::U16;
using packet_fields::U32;

constexpr const char* kMainImage = "..\\datas\\interface\\data\\MurimEnter.bmp";
constexpr const char* kTimeImage = "..\\datas\\interface\\data\\MurimEnter_time.bmp";
constexpr const char* kTimeButtonImage = "..\\datas\\interface\\data\\MurimEnter_timeBtn.bmp";
constexpr const char* kRightImage = "..\\datas\\interface\\data\\MurimEnter_time_R.bmp";
constexpr const char* kLeftImage = "..\\datas\\interface\\data\\MurimEnter_time_L.bmp";
constexpr const char* kEntryImage = "..\\datas\\interface\\data\\MurimEnter_Btn.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kQuestionImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";
constexpr const char* kLeaveImage = "..\\datas\\interface\\data\\msg_box_brown_cancel.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kColonImage = "..\\datas\\interface\\data\\n_00.bmp";
constexpr const char* kVsImage = "..\\datas\\interface\\DATA\\war_msg_vs.bmp";

constexpr int kKeyClass = 120;
// The entry buttons take ids from 95 upwards and Click tests that range first, so a fifth button
// would take over the close button's 99.
constexpr int kFirstEntryId = 95, kCloseId = 99, kOkId = 101, kCancelId = 102;
constexpr int kTimeId = 103, kRightId = 104, kLeftId = 105, kLeaveId = 108;
constexpr uint32_t kNumberColour = 0xFFFF00;
constexpr int kCountdownY = 120;
// A record's place number is added to this to get the text number of its name.
constexpr int kPlaceText = 3575;
constexpr int kTextFormat = 5;

using namespace packet_fields;

// Builds a hidden frame in the middle of the screen: an image 300 wide on a 1024 wide screen
// starts at x = 362. The caller shows it later through ShowServiceFrame.
InterWindow* Centred(INTERBASE* owner, const char* image, bool closeButton) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(image, &w, &h);
    InterWindow* f = CreateFrameWindow(owner, static_cast<float>((UiShell().ScreenWidth() - w) / 2),
                                       static_cast<float>((UiShell().ScreenHeight() - h) / 2),
                                       image, 0, closeButton ? 1 : 0, 0, 1);
    AddFrameKeyHandler(kKeyClass, f);
    f->visible = 0;
    return f;
}

InterSTATIC* Text(INTERBASE* owner, InterWindow* frame, int x, int y, int w, int h) {
    return CreateStatic(owner, frame, static_cast<float>(x), static_cast<float>(y),
                        static_cast<float>(w), static_cast<float>(h), "", kTextFormat, 0xFFFFFFFFu,
                        0xFF000000u, 0);
}

// Formats a text-table format with the strings (a format whose conversions do not fit them is
// taken as it is).
template <class... S>
void Format(char* out, size_t size, int text, const S&... args) {
    // The extra zero keeps the array from being empty when no strings are given. The count passed
    // on leaves it out, so it is never taken for an argument.
    const TraceArg list[] = {TraceArg(args)..., TraceArg(0)};
    FormatTraceText(MainText(text), list, sizeof...(S), out, size);
}

const char* BattleLabel(uint16_t kind) {
    // Kinds 1 to 6 map to texts 3258 to 3263, kind 7 has a text of its own, and other kinds give
    // an empty label.
    if (kind >= 1 && kind <= 6)
        return MainText(3257 + kind);
    if (kind == 7)
        return MainText(3956);
    return "";
}

// Zero stands for no line to print; Click tests for it.
int NoticeText(uint16_t kind) {
    switch (kind) {
        case 1: return 2923;
        case 10: return 2925;
        case 11: case 12: return 2926;
        case 13: return 2924;
        default: return 0;
    }
}

int64_t MachineZoneOffset(int64_t utc) {
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return 0;
    // Seconds east of UTC at that very moment, so daylight saving is counted in. A time that
    // cannot be converted gives 0, which means UTC.
    return local.tm_gmtoff;
}

InterNpc* Box(OBJECT* owner) {
    // Gives null when the owner is missing or of another class, so every user tests the result.
    return dynamic_cast<InterNpc*>(owner);
}

}  // namespace

// One shared set of links for the whole program, created at first use. Each link may be empty and
// is tested before it is called.
BloodBattleEntryLinks& BloodBattleEntryWindow() {
    static BloodBattleEntryLinks links;
    return links;
}

LocalClockTime LocalTimeOf(uint32_t seconds) {
    const auto& zone = BloodBattleEntryWindow().zoneOffset;
    const int64_t utc = seconds;
    // Shifts the moment by the zone's offset, from the link if set, otherwise from the machine.
    // With an offset of 7200, 82800 (23:00 on 1 January 1970) becomes 90000, which reads as 01:00
    // on 2 January.
    const int64_t local = utc + (zone ? zone(utc) : MachineZoneOffset(utc));
    // The local moment read as a universal one gives the local calendar.
    const std::time_t t = static_cast<std::time_t>(local);
    std::tm c{};
    LocalClockTime out;
    if (!gmtime_r(&t, &c))
        return out;
    out.year = c.tm_year + 1900;
    out.month = c.tm_mon + 1;
    out.day = c.tm_mday;
    out.hour = c.tm_hour;
    out.minute = c.tm_min;
    return out;
}

// Picks the fields from fixed offsets in one record. The two places are signed, the other fields
// unsigned, and bytes 10 and 11 are passed over. The caller must make sure the whole record is
// there.
BloodBattleScheduleRecord BloodBattleScheduleRecord::Read(const uint8_t* r) {
    BloodBattleScheduleRecord out;
    out.noticeKind = U16(r, 0);
    out.entryNumber = U16(r, 2);
    out.firstPlace = S16(r, 4);
    out.secondPlace = S16(r, 6);
    out.battleKind = U16(r, 8);
    out.startTime = U32(r, 12);
    return out;
}

// Builds every frame once and hidden; later calls just show, hide, move or refill them. The order
// matters, because buttons, texts and the board are attached to frames that must already exist.
InterNPCBloodBattle::InterNPCBloodBattle(OBJECT* box) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = box;
    for (int& r : rowRecord)
        r = -1;

    mainWindow = Centred(this, kMainImage, false);
    closeButton = CreateImageButton(this, mainWindow, 227, 4, kCloseImage, kCloseId, 0, 0);
    timeWindow = Centred(this, kTimeImage, true);
    timeButton = CreateImageButton(this, mainWindow, 23, 347, kTimeButtonImage, kTimeId, 0, 0);
    CreateImageButton(this, mainWindow, 132, 221, kRightImage, kRightId, 0, 0);
    CreateImageButton(this, mainWindow, 114, 221, kLeftImage, kLeftId, 0, 0);
    const int column[1] = {190};
    board = CreateBoardOnPage(this, timeWindow, 0, 27, 54, 190, 308, column, 1, 24, 0);
    auto addRow = [this](const char* text) {
        auto* row = new BoardUnit(false);
        row->columnCount = 1;
        row->SetText(0, text, kBoardTextSize - 1);
        // The board owns a row once it has accepted it; a row that was refused, or that has no
        // board to go to, is deleted here.
        if (!board || !board->AddUnit(row))
            delete row;
    };
    // The board's lines come in the order they are added: six texts, one from the table's second
    // scratch entry, then eight more.
    for (int n = 3664; n <= 3669; ++n)
        addRow(MainText(n));
    addRow(MainText(static_cast<int>(MsgTable::kScratchText2)));
    for (int n = 3670; n <= 3677; ++n)
        addRow(MainText(n));
    for (int k = 0; k < kBloodEntryButtons; ++k)
        entryButtons[k] = CreateImageButton(this, mainWindow, 23, 247 + 25 * k, kEntryImage,
                                            kFirstEntryId + k, 0, 0);
    for (int k = 0; k < kBloodScheduleRecords; ++k) {
        entryTexts[k] = Text(this, mainWindow, 53, 247 + 25 * k, 151, 15);
        scheduleLines[k] = Text(this, mainWindow, 37, 82 + 21 * k, 176, 20);
    }

    questionBox = Centred(this, kQuestionImage, true);
    if (ButtonClass* close = questionBox->CloseButton()) {
        questionBox->SetCloseButtonRect(278, 3, 278 + close->width, 3 + close->height);
    }
    CreateImageButton(this, questionBox, 94, 167, kOkImage, kOkId, 0, 0);
    CreateImageButton(this, questionBox, 157, 167, kCancelImage, kCancelId, 0, 0);
    questionText = Text(this, questionBox, 5, 50, 287, 114);
    char question[512];
    std::snprintf(question, sizeof question, "%s\n", MainText(2927));
    questionText->SetText(question, true);

    const int W = UiShell().ScreenWidth();
    // Colon, minutes and seconds are three separate bare frames, so that each can be placed and
    // shown on its own. These positions hold until a screen size change makes PlaceCountdown work
    // them out again.
    colonFrame = MakeHiddenBareFrame(W / 2 - 20, kCountdownY, 40, 40, this);
    colon = new InterImage(0, 0, 40, 40, colonFrame, &colonFrame->x, &colonFrame->y, kNumberColour,
                           255);
    colon->SetImage(kColonImage, true);
    colonFrame->AddControl(colon);
    minutesFrame = MakeHiddenBareFrame(W / 2 - 25, kCountdownY, 72, 40, this);
    minutes = new InterNumber(-56, 0, 72, 40, minutesFrame, 0, 36, 40, kNumberColour, 255, 0, 2,
                              true, 2);
    minutesFrame->AddControl(minutes);
    secondsFrame = MakeHiddenBareFrame(W / 2 + 25, kCountdownY, 72, 40, this);
    seconds = new InterNumber(-16, 0, 72, 40, secondsFrame, 0, 36, 40, kNumberColour, 255, 0, 2,
                              true, 2);
    secondsFrame->AddControl(seconds);

    int lw = 0, lh = 0;
    UiShell().ImageFileSize(kLeaveImage, &lw, &lh);
    leaveBox = CreateFrameWindow(this, static_cast<float>((UiShell().ScreenWidth() - lw) / 2),
                                 static_cast<float>((UiShell().ScreenHeight() - lh) / 2),
                                 kLeaveImage, 0, 0, 0, 0);
    AddFrameKeyHandler(kKeyClass, leaveBox);
    leaveBox->visible = 0;
    leaveText = Text(this, leaveBox, 5, 70, 287, 80);
    CreateImageButton(this, leaveBox, 126, 167, kCancelImage, kLeaveId, 0, 0);
    CreateImageButton(this, leaveBox, 278, 2, kCloseImage, kLeaveId, 0, 0);
}

InterNPCBloodBattle::~InterNPCBloodBattle() {
    // Frames still on screen are put away first, while all of them exist.
    for (InterWindow* f : {mainWindow, timeWindow, questionBox, leaveBox, colonFrame,
                           minutesFrame, secondsFrame})
        if (f && f->visible)
            ShowServiceFrame(f, false);
    // The controls are taken off their frames before they are deleted; otherwise the frames would
    // keep pointers to freed objects when DeleteOwnedObjects runs.
    if (minutesFrame)
        minutesFrame->RemoveControl(minutes);
    if (secondsFrame)
        secondsFrame->RemoveControl(seconds);
    if (colonFrame)
        colonFrame->RemoveControl(colon);
    delete minutes;
    delete seconds;
    delete colon;
    DeleteOwnedObjects();
}

bool InterNPCBloodBattle::Shown() const {
    return mainWindow && mainWindow->visible;
}

// Works as a toggle: called while the main window is shown, it closes it, whatever the arguments.
// Closing gives the NPC box its menu back and forgets the rows; opening locks the menu and places
// the window beside the given point.
void InterNPCBloodBattle::ShowAtNpc(int npc, int x, int y) {
    InterNpc* box = Box(owner);
    if (Shown()) {
        ShowServiceFrame(mainWindow, false);
        if (box) {
            box->SetMenuEnabled(true);
            // Needs npcNumber, so it comes before the number is reset.
            if (box->Shown())
                box->ShowNpcBox(npcNumber, 0);
        }
        npcNumber = 0;
        rowCount = 0;
        // After this the entry buttons have no rows to act on until another schedule arrives.
        for (BloodBattleScheduleRecord& r : rows)
            r = BloodBattleScheduleRecord{};
        ShowServiceFrame(timeWindow, false);
        LogLine("blood battle window closed");
        return;
    }
    if (box)
        box->SetMenuEnabled(false);
    mainWindow->x = x + mainWindow->width;
    mainWindow->y = y;
    ShowServiceFrame(mainWindow, true);
    npcNumber = npc;
    NpcTalkRecord record;
    // The position kept here is what Click uses to put the time window on the left side. It
    // changes only when the NPC has a talk record.
    if (FindNpcTalkRecord(npc, &record)) {
        savedX = x;
        savedY = y;
        mainWindow->SetTitle(InterfaceTextTable().GetText(57), false);
    }
    LogLine("blood battle window shown : npc %d, %d rows", npc, rowCount);
}

void InterNPCBloodBattle::ShowQuestion(bool show) {
    ShowServiceFrame(questionBox, show);
    LogLine("blood battle question %s", show ? "shown" : "hidden");
}

// Splits seconds into the two numbers and clamps them to what they can show: 125 gives 2 and 5,
// 3600 or more gives 59 and 59, zero or less gives 0 and 0.
void InterNPCBloodBattle::ShowNumbers(int left) {
    if (left >= 3600) {
        minutesShown = 59;
        secondsShown = 59;
    } else if (left <= 0) {
        minutesShown = 0;
        secondsShown = 0;
    } else {
        minutesShown = left / 60;
        secondsShown = left % 60;
    }
    minutes->SetNumber(minutesShown);
    seconds->SetNumber(secondsShown);
}

void InterNPCBloodBattle::SetCountdown(int secondsTotal) {
    countdownTotal = secondsTotal;
    ShowNumbers(secondsTotal);
}

void InterNPCBloodBattle::SetVisible(bool show) {
    // Sets the window object's own flag along with the three countdown frames; the main window is
    // not affected.
    visible = show ? 1 : 0;
    for (InterWindow* f : {colonFrame, minutesFrame, secondsFrame})
        ShowServiceFrame(f, show);
}

void InterNPCBloodBattle::ShowLeaveBox(bool show) {
    if (show) {
        const auto& state = BloodBattleEntryWindow().revivalState;
        // The revival state is added to the base text number, so state 1 shows text 3779. Without
        // the link the state counts as 0.
        leaveText->SetText(MainText(3778 + (state ? state() : 0)), true);
    }
    ShowServiceFrame(leaveBox, show);
}

void InterNPCBloodBattle::OpenLeaveBoxNow() {
    // Starts the waiting time; the update message sends the leave by itself once kBloodLeaveBoxMs
    // has passed.
    leaveStamp = platform::base::GetTickCount();
    ShowLeaveBox(true);
    LogLine("blood battle leave box shown");
}

void InterNPCBloodBattle::SetBattleMapState(int state) {
    battleMapState = state;
    // State 0 puts a shown leave box away and clears its stamp, so no timed leave follows. Other
    // states are just stored.
    if (state != 0 || !leaveBox || !leaveBox->visible)
        return;
    ShowLeaveBox(false);
    leaveStamp = 0;
    LogLine("blood battle leave box put away off the battle map");
}

// Writes the request by hand: opcode at 2, body length at 4, body from 6. The entry number goes
// last as 16 bits, so larger values would be cut.
void InterNPCBloodBattle::SendEnter(int entryNumber) {
    uint8_t p[kBloodEnterRequestSize] = {};
    Put16(p, 2, BloodEntryOpcode::kEnter);
    Put16(p, 4, kBloodScheduleBodySize);
    Put32(p, 6, 0);
    Put32(p, 10, 1);
    Put16(p, 14, 0);
    Put16(p, 16, static_cast<uint16_t>(entryNumber));
    SendToServer(p, kBloodEnterRequestSize);
    LogLine("blood battle entry asked : %d", entryNumber);
}

void InterNPCBloodBattle::SendAnswer(int answer) {
    uint8_t p[kBloodAnswerRequestSize] = {};
    Put16(p, 2, BloodEntryOpcode::kAnswer);
    // The body is two 32-bit values, hence 8 bytes: a fixed 1 and the answer, which Click gives as
    // 1 for ok and 2 for cancel.
    Put16(p, 4, 8);
    Put32(p, 6, 1);
    Put32(p, 10, static_cast<uint32_t>(answer));
    SendToServer(p, kBloodAnswerRequestSize);
    // The question is put away at once, without waiting for the server.
    ShowQuestion(false);
    LogLine("blood battle answer : %d", answer);
}

// Replaces the whole list. A body that is too short leaves the old one standing; otherwise every
// row and text is emptied first, so a shorter list leaves no old lines behind.
void InterNPCBloodBattle::OnSchedule(const uint8_t* body, int size) {
    if (size < kBloodScheduleBodySize)
        return;
    std::memcpy(schedule, body, kBloodScheduleBodySize);
    rowCount = 0;
    for (int& r : rowRecord)
        r = -1;
    for (int k = 0; k < kBloodScheduleRecords; ++k) {
        entryTexts[k]->SetText("", false);
        scheduleLines[k]->SetText("", false);
    }
    // The list's own day in the local calendar; a record of any other day is left out.
    const LocalClockTime day = LocalTimeOf(U32(body, kBloodScheduleStampAt));
    for (int k = 0; k < kBloodScheduleRecords; ++k) {
        const BloodBattleScheduleRecord rec = BloodBattleScheduleRecord::Read(
            body + kBloodScheduleRecordsAt + kBloodScheduleRecordSize * k);
        // A start time of 0 marks an unused record.
        if (rec.startTime == 0)
            continue;
        const LocalClockTime start = LocalTimeOf(rec.startTime);
        if (start.year != day.year || start.month != day.month || start.day != day.day)
            continue;
        // Rows are packed without gaps. If records 0 and 2 are of the day, they become rows 0 and
        // 1, and rowRecord holds 0 and 2.
        const int r = rowCount;
        rows[r] = rec;
        char label[24], first[64], second[64];
        std::snprintf(label, sizeof label, "%s", BattleLabel(rec.battleKind));
        std::snprintf(first, sizeof first, "%s", MainText(kPlaceText + rec.firstPlace));
        std::snprintf(second, sizeof second, "%s", MainText(kPlaceText + rec.secondPlace));
        char entry[128];
        // A shared text-table buffer serves as working space. It is read into line a few steps
        // below, before the next record writes over it.
        char* scratch = MainTextTable().GetText(MsgTable::kScratchText1);
        // When both places are the same, the formats that name a single place are used.
        if (rec.firstPlace == rec.secondPlace) {
            Format(entry, sizeof entry, 3661, label, first);
            Format(scratch, 512, 3660, label, first);
        } else {
            Format(entry, sizeof entry, 3663, label, first, second);
            Format(scratch, 512, 3662, label, first, second);
        }
        char line[128];
        // Hours are not padded and minutes are, so five past nine reads 9:05, followed by the
        // label and places.
        std::snprintf(line, sizeof line, "%d:%02d%s", start.hour, start.minute, scratch);
        entryTexts[r]->SetText(entry, false);
        scheduleLines[r]->SetText(line, false);
        rowRecord[r] = k;
        if (rowCount < kBloodMaxRows)
            ++rowCount;
    }
    LogLine("blood battle schedule : %d rows", rowCount);
}

void InterNPCBloodBattle::OnCountdown(const uint8_t* body, int size) {
    if (size < kBloodCountdownBodySize)
        return;
    // Any value but 0 starts or restarts the countdown with the seconds that follow; 0 stops and
    // hides it.
    const uint32_t running = U32(body, 0);
    if (running != 0) {
        countdownRunning = 1;
        SetCountdown(static_cast<int>(U32(body, 4)));
        SetVisible(true);
        // StepCountdown measures from this stamp and takes 0 to mean that nothing is running.
        countdownStart = platform::base::GetTickCount();
        LogLine("blood battle countdown : %d s", countdownTotal);
    } else {
        countdownRunning = 0;
        SetVisible(false);
        countdownStart = 0;
        countdownTotal = 0;
        LogLine("blood battle countdown stopped");
    }
}

void InterNPCBloodBattle::StepCountdown() {
    if (countdownStart == 0)
        return;
    // Time is taken from the stamp on each update rather than counted down, so slow updates cause
    // no drift, and the unsigned difference stays right when the tick counter wraps. With a total
    // of 90 and 30.5 seconds passed, elapsed is 30 and 60 are left, shown as 1 and 0.
    const uint32_t elapsed = (platform::base::GetTickCount() - countdownStart) / 1000;
    const int64_t left = static_cast<int64_t>(countdownTotal) - static_cast<int64_t>(elapsed);
    // Zero is still shown for its full second; the frames go once the value drops below it.
    if (left < 0) {
        countdownTotal = 0;
        countdownStart = 0;
        SetVisible(false);
        return;
    }
    ShowNumbers(static_cast<int>(left));
}

void InterNPCBloodBattle::PlaceCountdown() {
    CentreServiceFrame(mainWindow);
    const int C = UiShell().ScreenWidth() / 2;
    // The numbers are spaced by half the width of the versus image. With a screen centre of 512
    // and a width of 60, the colon goes to 482, the minutes to 477 and the seconds to 547.
    const int w = ImageWidth(kVsImage);
    colonFrame->x = C - w / 2;
    minutesFrame->x = C - w / 2 - 5;
    secondsFrame->x = C + w / 2 + 5;
}

void InterNPCBloodBattle::CloseAndEndTalk() {
    const int npc = npcNumber;
    // Relies on the toggle in ShowAtNpc, so it may be called only while the main window is shown;
    // otherwise it would open it. Click checks Shown before its calls.
    ShowAtNpc(npc, 0, 0);
    if (InterNpc* box = Box(owner))
        box->SendNpcClose();
}

void InterNPCBloodBattle::Click(int id) {
    if (id >= kFirstEntryId && id < kFirstEntryId + kBloodEntryButtons) {
        if (!Shown())
            return;
        const auto& kind = BloodBattleEntryWindow().serverKind;
        // Entry needs a server kind whose last decimal digit is 3, such as 3 or 13. Without the
        // link the kind is 0 and the entry is refused with a line and the end of the talk.
        if ((kind ? kind() : 0) % 10 != 3) {
            SystemLine(2212);
            CloseAndEndTalk();
            return;
        }
        const int i = id - kFirstEntryId;
        // A button without a row does nothing and leaves the window open.
        if (i >= rowCount)
            return;
        // The notice does not stop the entry: the request still goes out when the row has an entry
        // number. Both are read before CloseAndEndTalk, which empties the rows.
        if (const int text = NoticeText(rows[i].noticeKind))
            SystemLine(text);
        if (rows[i].entryNumber != 0)
            SendEnter(rows[i].entryNumber);
        CloseAndEndTalk();
        return;
    }
    switch (id) {
        case kCloseId:
            if (Shown())
                CloseAndEndTalk();
            return;
        case kOkId:
            SendAnswer(1);
            SystemLine(2927);
            return;
        case kCancelId:
            SendAnswer(2);
            SystemLine(2928);
            return;
        case kTimeId: {
            if (timeWindow->visible)
                return;
            timeWindow->SetTitle(InterfaceTextTable().GetText(58), false);
            const int right = mainWindow->x + mainWindow->width;
            // The time window goes to the right of the main window if it fits, otherwise to the
            // left of the kept position. A right edge of 800 and a width of 200 fit on a 1024 wide
            // screen; a width of 224 does not, as the comparison is strict.
            if (right + timeWindow->width < UiShell().ScreenWidth()) {
                timeWindow->x = right;
                timeWindow->y = mainWindow->y;
            } else {
                timeWindow->x = savedX - timeWindow->width;
                timeWindow->y = savedY;
            }
            ShowServiceFrame(timeWindow, true);
            return;
        }
        case kLeaveId: {
            const auto& links = BloodBattleEntryWindow();
            // While the player's own character is not present, the click does nothing and the box
            // stays.
            if (links.ownPresent && links.ownPresent()) {
                if (links.sendLeave)
                    links.sendLeave();
                ShowLeaveBox(false);
            }
            return;
        }
        default:
            return;  // 104 and 105 do nothing
    }
}

intptr_t InterNPCBloodBattle::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate: {
            StepCountdown();
            const auto& links = BloodBattleEntryWindow();
            // The timed leave needs a shown box, a running stamp and the character's presence. If
            // the time runs out while the character is absent, the leave goes out at the first
            // update after it returns.
            if (leaveBox->visible && leaveStamp != 0 && links.ownPresent && links.ownPresent() &&
                platform::base::GetTickCount() - leaveStamp > kBloodLeaveBoxMs) {
                if (links.sendLeave)
                    links.sendLeave();
                ShowLeaveBox(false);
                leaveStamp = 0;
                LogLine("blood battle leave sent");
            }
            return 1;
        }
        case ObjectMessageKind::kServerPacket: {
            // The box forwards every packet: its copy is the one this window acts on.
            int length = 0;
            const uint8_t* p = HandedPacket(param, extra, 1, &length);
            if (!p)
                return 1;
            // Six bytes of header come before the body, and the size checks in the handlers count
            // the body alone.
            const uint8_t* body = p + 6;
            const int size = length - 6;
            switch (U16(p, 2)) {
                case BloodEntryOpcode::kSchedule:
                    OnSchedule(body, size);
                    break;
                case BloodEntryOpcode::kQuestion:
                    if (size >= kBloodQuestionBodySize) {
                        const uint32_t mode = U32(body, 4);
                        // Mode 1 shows the question and mode 2 hides it; other modes change
                        // nothing.
                        if (mode == 1 || mode == 2)
                            ShowQuestion(mode == 1);
                    }
                    break;
                case BloodEntryOpcode::kCountdown:
                    OnCountdown(body, size);
                    break;
                default:
                    break;
            }
            return 1;
        }
        case UiMessageKind::kClick:
            Click(static_cast<int>(param));
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            PlaceCountdown();
            return 1;
        default:
            return 1;
    }
}

// ---- the box's registry -----------------------------------------------------------------------

void InstallBloodBattleEntryWindow() {
    NpcServiceOps ops;
    // The casts in the other operations rely on this: the object they are handed must be the one
    // built here.
    ops.build = [](OBJECT* box) -> OBJECT* { return new InterNPCBloodBattle(box); };
    ops.showAtNpc = [](OBJECT* w, int npc, int x, int y, int) {
        static_cast<InterNPCBloodBattle*>(w)->ShowAtNpc(npc, x, y);
    };
    ops.shown = [](OBJECT* w) { return static_cast<InterNPCBloodBattle*>(w)->Shown(); };
    ops.query = [](OBJECT* w, InterfaceQuery query, intptr_t) -> intptr_t {
        // The revive query is used as a command: it opens the leave box, starts its timer and
        // returns 1. Other queries return 0.
        if (query != InterfaceQuery::kBloodBattleRevive)
            return 0;
        static_cast<InterNPCBloodBattle*>(w)->OpenLeaveBoxNow();
        return 1;
    };
    RegisterNpcServiceWindow(NpcServiceWindow::kBloodBattle, std::move(ops));
}

CLIENT_LINK_TABLE(BloodBattleEntryLinks, BloodBattleEntryWindow(), serverKind, ownPresent,
                  sendLeave, revivalState, zoneOffset);
