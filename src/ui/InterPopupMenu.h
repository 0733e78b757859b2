#pragma once
// The context menu of the interface: a tree of item lists (groups) that opens over a frame when
// the player clicks into an anchor cell of it, opens sub-menus beside their parent item (after a
// hover of one second, or at once on a click), and tells its owner the chosen leaf through
// INTERBASE::OnMenuCommand. The owner vetoes opening per anchor cell through CanOpenMenu. Each
// open group stands on a top-most bare panel window, so controls under an open menu do not react.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"

class InterWindow;

namespace NameSpace_PopupMenu {

constexpr uint16_t kNoParentGroup = 0xFFFF;
constexpr uint32_t kHoverDelayMs = 1000;
constexpr uint16_t kReportChoices = 1;  // flags bit 0
constexpr int kMenuKind = 1;            // the kind passed to CanOpenMenu and OnMenuCommand

struct PopupMenuSettings {
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t* frameX = nullptr;
    int32_t* frameY = nullptr;
    InterWindow* frame = nullptr;
    INTERBASE* owner = nullptr;
    int32_t itemWidth = 0, itemHeight = 0;
    int32_t anchorColumns = 0, anchorRows = 0;
    int32_t columnGap = 0, rowGap = 0;
    uint8_t openAtAnchor = 0;
    int32_t anchorOffsetX = 0, anchorOffsetY = 0;
    uint8_t rightClickOpens = 0;
    int32_t border = 0;
    uint16_t flags = 0;
};

struct PopupMenuGroup;

struct PopupMenuItem {
    uint16_t id = 0;
    uint8_t shown = 1;
    bool hasText = false;
    std::string text;
    PopupMenuGroup* group = nullptr;
    PopupMenuGroup* subGroup = nullptr;
    const char* Text() const { return hasText ? text.c_str() : nullptr; }
};

struct PopupMenuGroup {
    ~PopupMenuGroup();
    int16_t id = 0;
    int16_t openIndex = -1;
    uint8_t open = 0;
    InterWindow* panel = nullptr;
    // The panel's table slot and serial: the window manager may delete every window at
    // shutdown before the menu goes, and a panel already gone is not deleted again.
    int32_t panelSlot = -1;
    uint64_t panelSerial = 0;
    std::vector<std::unique_ptr<PopupMenuItem>> items;
    int32_t height = 0;
    int32_t offsetX = 0, offsetY = 0;
    int32_t x = 0, y = 0;
    PopupMenuGroup* parent = nullptr;
    int ShownCount() const;
};

class InterPopupMenu : public INTERBASE {
public:
    explicit InterPopupMenu(const PopupMenuSettings& settings);
    ~InterPopupMenu() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    PopupMenuItem* AddItem(const char* text, uint16_t groupId, uint16_t itemId,
                           uint16_t parentGroupId, int parentItemIndex);
    bool IsOpen() const;
    bool EnableItem(uint16_t groupId, int itemIndex, bool enabled);
    void EnableAll(bool enabled);
    bool EnableItemById(uint16_t itemId, bool enabled);
    bool EnableItemByText(const char* text, bool enabled);
    bool SetItemText(uint16_t groupId, int itemIndex, const char* text);
    bool SetItemTextById(uint16_t itemId, const char* text);
    bool SetItemTextByText(const char* oldText, const char* newText);
    PopupMenuGroup* FindGroup(uint16_t groupId) const;
    PopupMenuGroup* Root() const { return root_; }
    // The mouse lies in [x1, x2) x [y1, y2).
    static bool IsMouseInRect(int x1, int y1, int x2, int y2);
    // The item the mouse is over (null when none or closed).
    PopupMenuItem* ItemUnderMouse() const;

    // Public colour settings; owners overwrite them after construction.
    uint32_t borderColor = 0x80FFFFFFu;
    uint32_t itemTextColor = 0x80FFFFFFu, itemFillColor = 0x80000000u;
    uint32_t openTextColor = 0x80FFFFFFu, openFillColor = 0x80404040u;
    uint32_t hoverTextColor = 0x80000000u, hoverFillColor = 0x80FFFFFFu;

private:
    void Close();
    void Open(PopupMenuGroup* group, int x, int y);
    void Layout();
    void LayoutGroup(PopupMenuGroup* group);
    PopupMenuGroup* Deepest() const;
    std::vector<PopupMenuGroup*> OpenChain() const;
    void OnClick(int code);
    void TryOpen();
    void Choose();
    void OnHover();
    void Draw();
    void RecomputeHeight(PopupMenuGroup* group);
    bool SetText(PopupMenuItem* item, const char* text);
    int OpeningButton() const;

    INTERBASE* owner_;
    InterWindow* frame_;
    int32_t anchorRows_, anchorColumns_, rowGap_, columnGap_;
    uint16_t flags_;
    uint8_t rightClickOpens_, openAtAnchor_;
    int32_t anchorOffsetX_, anchorOffsetY_;
    int32_t itemWidth_, itemHeight_;
    std::map<uint16_t, std::unique_ptr<PopupMenuGroup>> groups_;
    PopupMenuGroup* root_ = nullptr;
    int32_t border_;
    int32_t minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
    uint32_t hoverDeadline_ = 0;
    PopupMenuItem* previous_ = nullptr;
    PopupMenuItem* current_ = nullptr;
    int32_t rootOffsetX_ = 0, rootOffsetY_ = 0;
    int32_t pendingCursorSlot_ = -1;
};

}  // namespace NameSpace_PopupMenu
