#pragma once
// The instance dungeons' overlay: the run's elapsed clock at the top of the screen (hours,
// minutes and seconds in score boxes), the server's dungeon notices as system lines, the clear
// pictures and the result, the door NPCs of the dungeon maps and their doors, the dungeon's
// quest box and the answers of the dungeon NPCs' talk replies. One instance lives as long as
// the map manager; the map load tells it of every map change (1105) and lets it catch its clock
// up after the load.
#include <cstdint>
#include <functional>
#include <vector>

#include "app/ProcControl.h"
#include "ui/INTERBASE.h"

class InterWindow;
class InterSTATIC;
class ButtonClass;
class ScoreBox;
class InterTimer;

namespace DungeonOpcode {
constexpr uint16_t kNotice = 5661;
constexpr uint16_t kClock = 5702;
constexpr uint16_t kResult = 5714;
constexpr uint16_t kBossClock = 5760;
constexpr uint16_t kValue = 5988;
}  // namespace DungeonOpcode

constexpr int kDungeonDoorKindA = 15209, kDungeonDoorKindB = 15210;
constexpr int kDungeonMapChange = 1105;
constexpr int kDungeonQuestCloseId = 90;
constexpr int kDungeonOpenNextEvent = 1016;

// What the overlay asks of the rest of the client. Missing links read as "nothing there".
struct DungeonLinks {
    std::function<int(int npc)> npcKind;           // the NPC state table's kind, 0 unknown
    std::function<void(int npc)> resetNpcTarget;   // target flag 0, target number 0xFFFF
    std::function<bool(int npc)> doorNpcExists;    // an object of class 48
    std::function<void(int npc)> deleteDoorNpc;
    std::function<void(int index)> openDoor;       // the current terrain's message 1118
    std::function<void(int set)> mainBarSet;       // 0 none, 1 first dungeon set, 2 second
    std::function<void(const char* text, uint32_t ms)> noticeChat;  // kind 8, immediate
    std::function<void(const char* text)> noticeCommand;            // kind 8, default time
    std::function<void(const char* picture)> showImage;
    std::function<const char*(int npc)> npcName;   // the NPC data table's name, null unknown
    std::function<void(int text)> warNotice;       // a text announcement of the war notices
    std::function<void()> clearTalkPending;        // the connection's pending-talk flag
};
DungeonLinks& DungeonWindow();

// 15209 or 15210 for a door kind, else 0.
int DungeonDoorKind(int kind);

class InstanceDungeon : public INTERBASE, public InstanceDungeonLink {
public:
    InstanceDungeon();
    ~InstanceDungeon() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void DispatchPacket(const uint8_t* packet, int length);
    void OnNotice(const uint8_t* body, int size);
    void OnClock(const uint8_t* body, int size);
    void OnResult(const uint8_t* body, int size);
    void OnBossClock(const uint8_t* body, int size);
    void OnMapChange(int newMap);

    bool CanEnter(int map) const;
    int GetDungeonNpcKind(int npcId) override;
    void CatchUpClock() override;
    static int GetDoorIndex(int kind);
    void AddDoorNpc(int npc) override;
    void OnDoorOpened(int kind) override;
    void ShowQuestBox(bool show, int npc);
    void SendNpcClose(int npc);

    bool CheckValue(int v);
    void ShowValueText(int v);
    void Answer1(int v, int npc);
    void Answer2(int v, int npc);
    void Answer3(int v, int npc);
    void Answer4(int v, int npc);
    void Answer5(int v, int npc);

    void StartClock(int seconds);
    void SetClock(int seconds);
    void AdvanceClock();
    void StopClock();
    void SetHourLayout(bool hours);

    int32_t mapNumber = 0;
    std::vector<int32_t> doorNpcs;
    int32_t eventCounter = -1;
    int32_t clockRunning = 0;
    float clockSeconds = 0.0f;
    int32_t clockShown = 0;
    int32_t minutesShown = 0;
    uint32_t clockTick = 0;
    bool hourLayout = false;
    InterWindow* hoursFrame = nullptr;
    InterWindow* minutesFrame = nullptr;
    InterWindow* secondsFrame = nullptr;
    ScoreBox* hours = nullptr;
    ScoreBox* minutes = nullptr;
    ScoreBox* seconds = nullptr;
    InterWindow* firstColon = nullptr;
    InterWindow* secondColon = nullptr;
    InterWindow* questBox = nullptr;
    InterSTATIC* questText = nullptr;
    InterSTATIC* questDetail = nullptr;
    ButtonClass* questClose = nullptr;
    int32_t clearKind = 0;
    InterTimer* clockWindow = nullptr;
    uint32_t clearTick = 0;
    InterWindow* clearPictures[2] = {};

private:
    void SetBoxes(int mode, int value);
    void ShowClear(int index, int secondsLeft);
};
