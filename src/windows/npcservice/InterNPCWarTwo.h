#pragma once
// The second stage of the force war, fought on map 4001: the flag point's timed capture and its
// gauge, the own character's casting gauge, the result banner, the guards changing owner, the
// sides' bearers, relic pickups, zone marks, the trap NPCs' markers and a point board of both
// sides' members (Caps Lock). The force-war window builds it and hands it every server packet
// as message 1006 with extra 1; off map 4001 it does nothing.
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/INTERBASE.h"
#include "windows/npcservice/InterNPCWarEx.h"

class FxComposite;
class InterWindow;
class InterWarStateMap;
class InterWarpToGuard;
class InterSTATIC;
class Board;
namespace rozu {
class cTexture;
}

namespace WarTwoOpcode {
constexpr uint16_t kGuardWarp = 8729;
constexpr uint16_t kGuardStatus = 8736;
constexpr uint16_t kGuardState = 8737;
constexpr uint16_t kMapMarker = 8738;
constexpr uint16_t kRelic = 8785;
constexpr uint16_t kCasting = 8786;
constexpr uint16_t kCarried = 8800;
constexpr uint16_t kZoneMark = 8801;
}  // namespace WarTwoOpcode

constexpr int kWarTwoMap = 4001;
// The first relic's item id; the other three relics follow it in the item table.
constexpr uint64_t kFirstRelicItem = 1000000855ull;
// The body sizes below which a message changes nothing.
constexpr int kGuardStatusSize = 4 + 2 + 68;
constexpr int kGuardStatusRepeats = 16;  // the most times one guard status is applied
constexpr int kRelicSize = 20;
constexpr int kZoneMarkHeader = 4;

// A trap NPC's marker on the ground: its number, place and code (11..55, 255 for other kinds).
struct TrapMarker {
    uint32_t key = 0;
    float x = 0, y = 0, z = 0;
    uint32_t code = 255;
    uint32_t value = 0;
    // The marker's own effect (the window's clone for its code; null for 255), freed with it.
    FxComposite* effect = nullptr;
};
constexpr float kTrapDrawRange = 200.0f;    // markers farther from the own character: not drawn
constexpr float kTrapUpdateRange = 100.0f;  // a marker's own effect plays only this near

// What the second stage reaches outside itself; an unset link reads as "nothing there".
struct WarTwoLinks {
    std::function<int()> ownId;
    std::function<int()> ownSide;
    // Guards (NPCs of class 46): HP from the status, their owner side (-1: not present), and
    // message 1149 (turn, side).
    std::function<bool(int npc, uint32_t hp, uint32_t maxHp)> guardHp;
    std::function<int(int npc)> guardSide;
    std::function<void(int npc, int a, int b)> guardMessage;
    // The flag point's NPC takes the flag effect of the side that captured it (1 or 2).
    std::function<void(int npc, int side)> guardFlag;
    // Players (class 49): false when the player is not present.
    std::function<bool(int id, int side)> sideMark;
    std::function<bool(int id, int code)> zoneMark;
    std::function<void(int id)> relicMotion;
    std::function<bool(int id, int mode)> casting;
    // The current terrain's gate groups (message 1118).
    std::function<void(int group)> openGate;
    // The effect manager's trap effects: a clone of code 11..55's, or of the shared
    // "trap.fxm" for code 0 (null without the manager or the effect); the window owns it.
    std::function<FxComposite*(int code)> cloneTrap;
    // An effect placed at a point with no rotation.
    std::function<void(FxComposite* fx, float x, float y, float z)> placeEffect;
    // The own character's position (x, y, z); false without one.
    std::function<bool(float out[3])> ownPosition;
    // The draw state after the traps: fog and lighting on again.
    std::function<void()> restoreFogAndLight;
    // The state map stands in the mini map's corner: the mini map's frames hidden (0) or its
    // normal frame shown again (1), and the options tip frame beside it drawn or not.
    std::function<void(int on)> miniMapWarPanel;
    std::function<void(bool on)> optionsTipDraw;
};
WarTwoLinks& WarTwoWindow();

// The players who carry the sides' markers (side 1, side 2); -1 when none.
struct SideBearerPair {
    int32_t id[2] = {-1, -1};
};
SideBearerPair& SideBearers();

class InterNPCWarTwo;
// The one second stage while its force-war window lives, else null.
InterNPCWarTwo* TheSecondStage();

class InterNPCWarTwo : public INTERBASE {
public:
    explicit InterNPCWarTwo(OBJECT* warWindow);
    ~InterNPCWarTwo() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void DispatchPacket(const uint8_t* packet, int length);
    void BeginHud();
    void ShowResult(int winner);
    void ResetHud();
    // A trap NPC's marker: the window gives it the effect of its code, placed at the marker.
    void AddTrapMarker(const TrapMarker& marker);
    void RemoveEffectEntry(uint32_t key);
    // The effect of a trap code (11, 22, 33, 44, 55); none for other codes or without the
    // effect manager.
    FxComposite* CloneTrapEffect(uint32_t code) const;
    // The markers near the own character: each one's own effect (played while near), then the
    // shared trap effect at its place.
    void DrawTraps(float dt);
    void SetSideBearer(int side, int32_t id);
    void FillBoards();
    const char* FindMemberName(int32_t objectId) const;
    int32_t FindMemberId(const char* name) const;
    void DrawCaptureGauge();
    void DrawCastingGauge();
    void DrawResult();

    InterWarpToGuard* guardWarp = nullptr;
    InterWarStateMap* stateMap = nullptr;
    std::vector<TrapMarker> traps;
    FxComposite* sharedTrap = nullptr;
    uint8_t carried = 0;
    bool castingOn = false;
    float castingWidth = 0;
    uint32_t resultShownAt = 0;
    bool resultOn = false;
    int winner = -1;
    rozu::cTexture* resultPictures[3] = {};  // win, lose, draw
    int flagOwner = 0;
    int holdingSide = 0;
    rozu::cTexture* gaugeBox = nullptr;
    rozu::cTexture* gaugeBar = nullptr;
    rozu::cTexture* castingOuter = nullptr;
    rozu::cTexture* castingInner = nullptr;
    int captureTotal = 0;
    int captureRemaining = 0;
    int captureStart = 0;
    bool captureOn = false;
    float captureWidth = 0;
    InterWindow* boardFrame = nullptr;
    InterSTATIC* totals[2] = {};
    Board* boards[2] = {};
    std::vector<WarMemberRecord> members[2];
    int lastResultPicture = -1;  // the picture index of the last result draw

private:
    void OnWarMessage(uint16_t headerId, const ForceWarMessage& m, const char* name);
    void OnGuardStatus(const uint8_t* body, int size);
    void OnRelic(uint16_t headerId, const uint8_t* body, int size);
    void OnCasting(uint16_t headerId, const uint8_t* body, int size);
    void OnZoneMark(uint16_t headerId, const uint8_t* body, int size);
    void OnMembers(const uint8_t* body, int size);
    void OnMember(const uint8_t* body);
    void PlaceBoard();
    void FreeTraps();
};
