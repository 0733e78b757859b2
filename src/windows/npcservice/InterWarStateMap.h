#pragma once
// Two small windows of the second-stage force war on map 4001, built and fed by its HUD: the
// war state map in the top-right corner (the battlefield's picture with the eight guard posts
// in their owners' colours, the bosses, the flag point, the own side's players, the carried
// flags and the own position), and the guard-warp window whose enabled buttons send the player
// to a guard post (request 8724 sub-command 16).
#include <cstdint>
#include <vector>

#include "ui/INTERBASE.h"
#include "ui/ToolTipRender.h"

class InterWindow;
class ButtonClass;
class TextBox;
namespace rozu {
class cTexture;
}

constexpr int kGuardPosts = 8;
constexpr int kGuardStateSize = 36;
constexpr int kWarMapMarkerSize = 16;

// The 36-byte body of 8737.
struct GuardStateBlock {
    uint8_t bytes[kGuardStateSize] = {};
    int BossShown(int side) const { return bytes[side == 1 ? 0 : 1]; }
    int GuardOwner(int post) const { return bytes[2 + post]; }  // post 0..7
    int FlagPointOwner() const { return bytes[10]; }
    bool FlagCarried(int side) const;
    int32_t FlagX(int side) const;
    int32_t FlagZ(int side) const;
};

// The 16-byte body of 8738: kind 1 is an ally.
struct WarMapMarker {
    uint8_t kind = 0;
    uint32_t key = 0;
    int32_t x = 0, z = 0;
    int px = 0, py = 0;  // its point on the map picture (drawn markers only)
    static WarMapMarker Read(const uint8_t* body16);
};

struct StatePoint {
    int x = 0, y = 0;
};

// The picture point of a world point on a map of `width` x `depth` units and a picture of
// pw x ph pixels: growing z moves up. A map of no size puts everything at the picture's origin.
StatePoint WarMapPoint(int32_t x, int32_t z, int width, int depth, int pw, int ph);

class InterWarStateMap : public INTERBASE {
public:
    explicit InterWarStateMap(OBJECT* hud);
    ~InterWarStateMap() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SetMode(int mode);
    void SetExpanded(bool on);
    void UpsertMarker(const WarMapMarker& marker);
    void ClearMarkers();
    void UpdatePositions();
    // The name of an own side's player under the mouse on the map picture, as a tooltip.
    void UpdateTooltip();
    void DrawMap();
    void Place();

    InterWindow* collapsedFrame = nullptr;
    InterWindow* expandedFrame = nullptr;
    rozu::cTexture* mapPicture = nullptr;
    rozu::cTexture* arrow = nullptr;
    rozu::cTexture* guardIcons[3] = {};
    rozu::cTexture* flagPointIcons[2] = {};
    rozu::cTexture* bossIcons[2] = {};
    rozu::cTexture* carriedIcons[2] = {};
    rozu::cTexture* allyIcon = nullptr;
    GuardStateBlock guardState;
    std::vector<WarMapMarker> markers;
    std::vector<WarMapMarker> drawnMarkers;
    int mapSize[2] = {};  // width, depth
    StatePoint ownPoint;
    StatePoint origin;
    StatePoint guardPoints[kGuardPosts];
    StatePoint carriedPoints[2];
    bool expanded = false;
    int pictureSize[2] = {};
    ToolTipRow tooltipLine;  // the last tooltip's line
};

class InterWarpToGuard : public INTERBASE {
public:
    explicit InterWarpToGuard(OBJECT* hud);
    ~InterWarpToGuard() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SetAvailability(const uint32_t (&flags)[kGuardPosts]);
    void Show(bool on);
    void SendGuardWarp(int guard);
    // A warp landed: one sent guard warp fewer is under way (never below none).
    void TakePendingMove();

    InterWindow* frame = nullptr;
    int pendingMoves = 0;  // guard warps sent whose warp has not landed yet
    ButtonClass* buttons[kGuardPosts] = {};
    TextBox* labels[kGuardPosts] = {};
};
