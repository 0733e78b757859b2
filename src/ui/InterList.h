#pragma once
// The messenger's friend tree: folders that open and close, entries inside folders or below
// them, laid out in 20-pixel rows from a vertical slider's position. Every folder and entry has
// its own pop-up menu; its choices and a second click on a selected entry reach the messenger
// as message 1078.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
class SliderCtrl;
class Popup;
namespace rozu {
class cTexture;
}

constexpr int kListSlots = 100;
constexpr int kListRowHeight = 20;
constexpr int kMemberSegments = 8;
constexpr int kMemberTextSize = 128;
constexpr int kMsgListChoice = 1078;
constexpr int kMemberTypeSpecial = 100;

class ListMember : public INTERBASE {
public:
    ListMember(int32_t key, OBJECT* messenger);
    ~ListMember() override;
    // kind 1 text (width = value), 2 icon (path = text, offset = value, second value), 3 line
    // break (width = value); a segment outside 0..7 is ignored.
    void AddItem(int kind, int segment, int value, int secondValue, const char* itemText);
    void SetItemTip(int line, const char* tip);
    void Clear();
    void Draw();
    void DrawTip();
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    uint32_t tipBoxColor = 0xB4000000u, textColor = 0xFFFFFFFFu, selectedTextColor = 0xFFFFFFFFu;
    uint32_t shadowColor = 0xFF000000u, tipTextColor = 0xFF7878FFu, tipBorderColor = 0x96FFFFFFu;
    Popup* popup = nullptr;
    bool selected = false;
    int32_t key = 0;
    char segmentText[kMemberSegments][kMemberTextSize] = {};
    char ownerText[2][kMemberTextSize] = {};
    int32_t ownerValue = 0;
    int32_t type = 0;
    OBJECT* messenger = nullptr;
    // The messenger's frame the list stands on, set by every layout; the entry takes presses
    // only while it is the top window under the mouse.
    InterWindow* frame = nullptr;
    int16_t segmentCount = 0;
    int16_t segmentKind[kMemberSegments] = {};
    int16_t segmentWidth[kMemberSegments] = {};
    rozu::cTexture* segmentIcon[kMemberSegments] = {};
    int32_t iconX[kMemberSegments] = {}, iconY[kMemberSegments] = {};
    int32_t iconW[kMemberSegments] = {}, iconH[kMemberSegments] = {};
    char tips[kMemberSegments][kMemberTextSize] = {};
};

class ListGroup : public INTERBASE {
public:
    ListGroup(int32_t groupId, OBJECT* messenger);
    ~ListGroup() override;
    void SetName(const char* groupName, const char* iconPath);
    void SetHoverText(const char* block);  // 8 x 128 bytes
    // False (nothing added) for null or a full folder.
    bool AddMember(ListMember* member);
    void DeleteMembers();
    void ClearMembers();
    void Draw();
    void DrawHoverText();
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    ListMember* members[kListSlots] = {};
    uint32_t hoverBoxColor = 0xFF000000u, textColor = 0xFFFFFFFFu, shadowColor = 0xFF000000u;
    Popup* popup = nullptr;
    bool open = true;
    bool selected = false;
    int32_t groupId = 0;
    char groupName[128] = {};  // the label drawn: the name, cut, and the count
    char listName[128] = {};   // the name the messenger server knows (empty: the label)
    char hoverText[8][128] = {};
    OBJECT* messenger = nullptr;
    // As for an entry: the messenger's frame, set by every layout.
    InterWindow* frame = nullptr;
    rozu::cTexture* nameIcon = nullptr;
    int32_t nameIconW = 0, nameIconH = 0;
    rozu::cTexture* openIcon = nullptr;    // shown while the folder is open
    rozu::cTexture* closedIcon = nullptr;  // shown while it is closed
    int32_t stateIconW = 0, stateIconH = 0;
};

class InterList : public INTERBASE {
public:
    static InterList* InterListOnFrame(int x, int y, int width, int height, OBJECT* messenger,
                                       InterWindow* frame, OBJECT* owner);
    static InterList* InterListWithSlider(int x, int y, int width, int height, OBJECT* messenger,
                                          InterWindow* frame, OBJECT* owner, bool withSlider);
    // The variant that puts its slider on a page of the frame (and leaves the frame's own
    // registration for the mouse to its owner).
    InterList(int x, int y, int width, int height, int page, OBJECT* messenger,
              InterWindow* frame, OBJECT* owner);
    ~InterList() override;

    // False (nothing added) for null or a full list.
    bool AddGroup(ListGroup* group);
    bool AddMember(ListMember* member);
    void RemoveMember(ListMember* member);
    void RemoveGroup(ListGroup* group);
    void DeleteGroups();
    ListMember* FindMember(int32_t key, int32_t groupId) const;
    void Show(bool on);
    void SetScrollRect(int x, int y, int width, int height);
    // Lays the rows out and has them draw themselves.
    void Draw();
    void Layout();
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    ListGroup* groups[kListSlots] = {};
    ListMember* entries[kListSlots] = {};
    OBJECT* messenger = nullptr;
    InterWindow* frame = nullptr;
    SliderCtrl* slider = nullptr;
    int32_t visibleRows = 0;
    int32_t firstRow = 0, totalRows = 0;

private:
    InterList() = default;
    void Setup(int x, int y, int width, int height, OBJECT* messenger, InterWindow* frame,
               OBJECT* owner);
    void MakeSlider();
};
