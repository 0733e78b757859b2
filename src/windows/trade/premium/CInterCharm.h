#pragma once
// The gate of the return charms: the item use hands a charm here; the check decides whether it
// may be used now, hands its slot and list to the premium charm window (the window the player
// sees) and marks the return charms in use. It also reads the saved-place list into the
// interface manager's table. Its own frame is built hidden and never shown.
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"

class IFManager;
class InterWindow;

extern const char* const kCharmFrameImage;
constexpr int kCharmCheckMessage = 921;  // the map does not allow the charm
constexpr int kCharmBusyMessage = 933;   // a window or state is in the way, or nowhere to go

// What the checks read beside the windows' slots: the camera's close-up view (in or leaving
// it), the own character's mark state, whether the current map is a special war map, whether
// a player trade is under way (the trade window or its request box).
struct CharmWorldLinks {
    std::function<bool()> cameraCloseUp;
    std::function<int()> markState;
    std::function<bool()> specialWarMap;
    std::function<bool()> tradeOpen;
};
CharmWorldLinks& CharmWorld();

// The map refusal shared by both windows: the 2401 and 21001 sets, the eight closed maps and
// the special war maps.
bool CharmMapRefused(int map);
// Every window and state that keeps a charm from being used (the refusal 933 of the checks).
bool CharmWindowsInTheWay();

class CInterCharm : public INTERBASE {
public:
    explicit CInterCharm(IFManager* manager);
    ~CInterCharm() override;
    // Server messages (1006) are not read here: the HUD's dispatch calls OnSavedPlaces.
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Always 0. The item id is not needed: every id that reaches here is a charm.
    int CheckUseItem(uint64_t itemId, int slot, int listId);
    // Hides the frame and releases the charm marks in both bags.
    bool Show(int on);
    // The saved-place list (4107) into IFManager::m_szSavedPlaceNames.
    void OnSavedPlaces(const uint8_t* packet, int length);

    InterWindow* frame = nullptr;
    int sourceListId = 1;  // 1 the bag, 60 the pet bag
    IFManager* manager = nullptr;
};
