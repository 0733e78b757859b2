#pragma once
// What the windows below the HUD read and ask of it: the quick bar's page and the slot grids the
// HUD holds, the messages it takes, and its own boxes. The HUD sits above every subsystem's
// windows, so they reach it only through this: the HUD's install function fills the links.
#include <cstdint>
#include <functional>

class OBJECT;
class INTERBASE;
class InterWindow;
class IconClass;
class NoticeChat;

constexpr int kQuickSlotsPerPage = 10;
constexpr int kBuffSlotCount = 50;
// The HUD rebuilds its quick bar from the shortcut table (param: the object just put on it, or
// 0), and relays itself out for the new screen size.
constexpr int kMsgQuickSlotRebuild = 1074;
constexpr int kMsgScreenSizeChanged = 1097;

struct SlotPos {
    int32_t x, y;
};

// The quick bar's page shown (0..2).
extern uint16_t QuickSlotPage;
// The HUD's slot grids (null until the slot controls have made them).
extern INTERBASE* BuffList;
extern INTERBASE* QuickSlotList;
extern INTERBASE* LookAroundList;

// One of the HUD's slot grids: what it holds, how many slots at which places in which frame.
struct HudGridLayout {
    int32_t heldKind = 0;
    int32_t slotCount = 1;
    int32_t listId = 0;
    InterWindow* frame = nullptr;  // the grid sits in it and moves with it
    const SlotPos* places = nullptr;
    int32_t placeCount = 0;
    int32_t width = 32, height = 32;
    bool flags = true;  // false: no pick-up and no hover highlight
    int32_t characterTag = -1;
    bool rightMouse = false;  // the grid also sees the right mouse button (121)
};
// The slot controls make the HUD's grids (their install function fills this); until then the
// HUD has no grids and its list globals stay null.
struct HudSlotGridLinkSet {
    std::function<INTERBASE*(OBJECT* hud, const HudGridLayout& layout)> makeGrid;
    // The grid's slots move to the places, the objects in them with them.
    std::function<void(INTERBASE* grid, const SlotPos* places, int count)> relayout;
};
HudSlotGridLinkSet& HudSlotGrids();

// What the windows ask of the HUD itself. Each reads as "no HUD" while unfilled.
struct HudWindowLinkSet {
    // The quick bar is built again from the shortcut table; the object is the one just placed
    // (null: none). False when there is no HUD to rebuild.
    std::function<bool(INTERBASE* placed)> rebuildQuickSlots;
    // The shortcut registration request for the quick bar's place.
    std::function<void(uint32_t idLow, uint32_t idHigh, uint8_t bagSlot, uint16_t operation,
                       uint8_t quickIndex)>
        registerShortcut;
    // A recovery item taken out of the bag: its line's value (1 or 2) goes back to 0.
    std::function<void(int line)> clearRecoveryValue;
    // The pet box, the pet grade icon on it, and the pet menu it holds (the pets' popup).
    std::function<InterWindow*()> petBox;
    std::function<IconClass*()> petGradeIcon;
    std::function<INTERBASE*()> petMenu;
    std::function<void(INTERBASE* menu)> setPetMenu;
    // The HUD's notice box: its label set to the text, and the box shown.
    std::function<void(const char* text)> showNotice;
    // The web button's frame, or null.
    std::function<InterWindow*()> webButtonFrame;
};
HudWindowLinkSet& HudWindowLinks();

// The HUD window itself (the manager's slot), or null.
OBJECT* HudObject();

// The server clock in seconds: the time 8496 brought plus the seconds since, the tick
// difference taken across the 32-bit wrap.
uint32_t CurrentServerTime();

// A coded notice: the channel code at 0, the command type and two arguments as decimal texts in
// 7-byte fields from 1, 8 and 15, a length byte at 22 (not read) and the text from 23 to its
// terminator.
constexpr size_t kNoticeCommandTextAt = 23;
// Hands a coded notice of size bytes to the interface manager's notice window; nothing happens
// while there is no interface manager or notice window. The result is not used by callers.
int ProcessNoticeCommand(const uint8_t* command, size_t size);
// The notice window's panel of timed notices, or null.
NoticeChat* NoticePanel();
// The bytes of a coded notice, as the notice window's query takes them.
struct NoticeCommandBytes {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};
