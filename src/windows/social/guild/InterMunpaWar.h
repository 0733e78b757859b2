#pragma once
// The guild war's score board at the top of the screen on the war maps 7001 and 7101: the two
// teams' scores (on 7001 they count down from the start points as the server's values rise),
// the war clock and its three opening announcements. It persists for the whole game; only its
// visibility changes. It acts on Receive's own delivery of each packet (it is on no forward list).
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"


// What the board asks of the characters: the map mode and the war-gate flags. (The clock is the
// application clock, the map the one of the last zone move, the gates the current map's events.)
struct GuildWarLinks {
    std::function<void(int mode)> setMapMode;
    // The local player's war-gate flag.
    std::function<void(int index, int value)> setGateFlag;
};
GuildWarLinks& GuildWarWorld();

constexpr int kWarGateNpcA = 15350;
constexpr int kWarGateNpcB = 15349;

class InterNumber;
class InterWindow;
namespace rozu {
class cTexture;
}

class InterMunpaWar : public INTERBASE {
public:
    explicit InterMunpaWar(OBJECT* owner);
    ~InterMunpaWar() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void OnServerMessage(const uint8_t* packet, int length);
    void Show(bool shown);
    bool Shown() const { return shown_ != 0; }
    void SetTimer(int32_t seconds);
    void Start(int32_t seconds);
    void Begin();
    void Reset();
    void SetScores(int32_t a, int32_t b);
    void PlayNpcEvent(int32_t npcType, bool open);
    void Tick();
    void Draw();

    // The board's numbers: the two teams' scores and the clock's minutes and seconds.
    InterNumber* teamA = nullptr;
    InterNumber* teamB = nullptr;
    InterNumber* minutes = nullptr;
    InterNumber* seconds = nullptr;

    int32_t startPoints = 10000;
    int32_t shownA = 0, shownB = 0, targetA = 0, targetB = 0;
    int32_t secondsLeft = 0, minutesPart = 0, secondsPart = 0;
    uint8_t running = 0;
    int32_t announcementsLeft = 0;
    int32_t nextAnnouncementMs = 0;
    uint32_t lastTick = 0;
    uint32_t lastSecondTick = 0;

private:
    void Notice(int text);
    void ClearWarEntered();
    void ShowNumbers();
    uint8_t shown_ = 0;
    // The window that draws the board (the board is its control); it covers the VS picture only,
    // so the rest of the screen's top keeps its clicks.
    InterWindow* frame_ = nullptr;
    rozu::cTexture* vsPicture_ = nullptr;
    rozu::cTexture* colonPicture_ = nullptr;
    int32_t vsWidth_ = 0, vsHeight_ = 0;
};
