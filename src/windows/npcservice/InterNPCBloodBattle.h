#pragma once
// The blood-battle NPC's window: today's schedule of blood battles as the server lists it (6322),
// the entry to one of the first four (request 6321), the server's yes/no question (6329, answered
// with 6330), the battle's countdown as large minutes and seconds at the top of the screen (6331)
// and the leave box that opens when the own character dies on the battle map. The dialogue box
// builds it, forwards it every server packet (extra 1) and the screen-size change, and opens it.
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"

class InterWindow;
class InterSTATIC;
class ButtonClass;
class Board;
class InterNumber;
class InterImage;

namespace BloodEntryOpcode {
constexpr uint16_t kEnter = 6321;
constexpr uint16_t kSchedule = 6322;
constexpr uint16_t kQuestion = 6329;
constexpr uint16_t kAnswer = 6330;
constexpr uint16_t kCountdown = 6331;
}  // namespace BloodEntryOpcode

constexpr int kBloodScheduleBodySize = 416;
constexpr int kBloodScheduleRecords = 20;
constexpr int kBloodScheduleRecordSize = 20;
constexpr int kBloodScheduleRecordsAt = 12;
constexpr int kBloodScheduleStampAt = 412;
constexpr int kBloodEntryButtons = 4;
// The row count stops growing at 19: the twentieth record overwrites the last row.
constexpr int kBloodMaxRows = 19;
constexpr int kBloodEnterRequestSize = 422;
constexpr int kBloodAnswerRequestSize = 14;
constexpr int kBloodQuestionBodySize = 8;
constexpr int kBloodCountdownBodySize = 8;
constexpr uint32_t kBloodLeaveBoxMs = 2000;

// One day's battle as the schedule list carries it.
struct BloodBattleScheduleRecord {
    uint16_t noticeKind = 0;   // the system text on choosing it (1, 10..13)
    uint16_t entryNumber = 0;  // sent with 6321; 0 sends nothing
    int16_t firstPlace = 0, secondPlace = 0;  // names: text 3575 + place
    uint16_t battleKind = 0;   // label: 1..6 texts 3258..3263, 7 text 3956
    uint32_t startTime = 0;    // seconds since 1970; 0 an empty record
    static BloodBattleScheduleRecord Read(const uint8_t* record20);
};

// A moment in the local calendar.
struct LocalClockTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// What the window asks of the rest of the client. Missing links read as "nothing there".
struct BloodBattleEntryLinks {
    std::function<int()> serverKind;
    std::function<bool()> ownPresent;
    // The own character's leave request (its warp request on the battle map).
    std::function<void()> sendLeave;
    // The own character's revival state (set by its death message), added to the leave text.
    std::function<int()> revivalState;
    // The local zone: seconds east of universal time at that moment. Absent: the machine's zone.
    std::function<int64_t(int64_t utcSeconds)> zoneOffset;
};
BloodBattleEntryLinks& BloodBattleEntryWindow();

// The local calendar of a time stamp through the window's zone.
LocalClockTime LocalTimeOf(uint32_t seconds);

class InterNPCBloodBattle : public INTERBASE {
public:
    explicit InterNPCBloodBattle(OBJECT* box);
    ~InterNPCBloodBattle() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowAtNpc(int npc, int x, int y);
    bool Shown() const;
    void ShowQuestion(bool show);
    void SetCountdown(int seconds);
    void SetVisible(bool show);
    void ShowLeaveBox(bool show);
    void SendEnter(int entryNumber);
    void SendAnswer(int answer);
    void OnSchedule(const uint8_t* body, int size);
    void OnCountdown(const uint8_t* body, int size);
    // The countdown's step of an update: the seconds left shown, or the countdown hidden.
    void StepCountdown();
    // The death on the battle map: the box stamped now and shown.
    void OpenLeaveBoxNow();
    // Whether the own character is on the battle map (1) or not (0), as each warp and entry
    // tells it. Off the map the leave box is put away unsent: its leave request belongs to a
    // death on the battle map and would otherwise go out two seconds into the next map.
    void SetBattleMapState(int state);
    int battleMapState = 0;

    InterWindow* mainWindow = nullptr;
    uint32_t leaveStamp = 0;
    int npcNumber = 0;
    ButtonClass* closeButton = nullptr;
    InterWindow* timeWindow = nullptr;
    ButtonClass* timeButton = nullptr;
    Board* board = nullptr;
    int rowRecord[kBloodScheduleRecords] = {};
    int savedX = 0, savedY = 0;
    ButtonClass* entryButtons[kBloodEntryButtons] = {};
    uint8_t schedule[kBloodScheduleBodySize] = {};
    BloodBattleScheduleRecord rows[kBloodScheduleRecords];
    int rowCount = 0;
    InterSTATIC* entryTexts[kBloodScheduleRecords] = {};
    InterSTATIC* scheduleLines[kBloodScheduleRecords] = {};
    InterWindow* questionBox = nullptr;
    InterSTATIC* questionText = nullptr;
    int countdownTotal = 0;
    uint32_t countdownStart = 0;
    int minutesShown = 0, secondsShown = 0;
    InterWindow* colonFrame = nullptr;
    InterImage* colon = nullptr;
    InterWindow* minutesFrame = nullptr;
    InterNumber* minutes = nullptr;
    InterWindow* secondsFrame = nullptr;
    InterNumber* seconds = nullptr;
    int countdownRunning = 0;
    InterWindow* leaveBox = nullptr;
    InterSTATIC* leaveText = nullptr;

private:
    void Click(int id);
    void CloseAndEndTalk();
    void ShowNumbers(int left);
    void PlaceCountdown();
};

// Registers the window in the NPC box's registry (talk kind 130).
void InstallBloodBattleEntryWindow();
