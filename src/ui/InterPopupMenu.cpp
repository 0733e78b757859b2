/*
 * Builds a tree of item groups, opens one path of it at a time and reports the chosen leaf.
 * AddItem fills the tree; OnMessage then feeds clicks to OnClick, updates to OnHover and draw
 * passes to Draw. Both input paths change the menu through Open and Close, where Open marks a
 * group and its ancestors as open and then calls Layout. Layout works out positions, panel
 * rectangles and the bounding box that ItemUnderMouse tests, so anything that changes shown items
 * must recompute the group height and lay out again. The open path lives in each group's open flag
 * and openIndex, which Deepest and OpenChain follow.
 */
#include "ui/InterPopupMenu.h"

#include <cstring>

#include "core/EngineContext.h"
#include "framework/ObjectList.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"

namespace NameSpace_PopupMenu {

namespace {

// Arrows at the end of an item with a sub-menu. The main font draws code page 1258, which has
// no triangles: a guillemet marks an open sub-menu, a plain angle a closed one.
constexpr const char* kArrowOpen = "\xBB";
constexpr const char* kArrowClosed = ">";
constexpr uint32_t kTextVCenter = UiTextFormat::kVCenter;
constexpr uint32_t kTextRightVCenter = 2 | UiTextFormat::kVCenter;

// The signed difference keeps the test right when the tick counter wraps. A deadline set at
// 0xFFFFFF00 plus 1000 becomes 0x2E8; at tick 0xFFFFFFF0 the difference is negative, so it is not
// yet due, while a plain now >= deadline would already say yes. It holds for spans under 2^31 ms.
bool Due(uint32_t now, uint32_t deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}

// Asks the window manager, which also gets the window in question; without a manager the plain
// rectangle test decides.
bool InWindowRect(int x1, int y1, int x2, int y2, const InterWindow* window) {
    if (WindowManager* wm = TheWindowManager())
        return wm->IsCursorInWindowRect(x1, y1, x2, y2, window);
    return InterPopupMenu::IsMouseInRect(x1, y1, x2, y2);
}

void Raise(InterWindow* window) {
    if (WindowManager* wm = TheWindowManager())
        wm->ShowWindow(window, true);
}

}  // namespace

PopupMenuGroup::~PopupMenuGroup() {
    // The slot is looked up first and the serial is read through the object found there, so a
    // panel that is already gone is never dereferenced. The serial also tells the panel apart from
    // a later object at the same address in the same slot.
    OBJECT* alive = ObjectAt(panelSlot);
    if (panel && alive == panel && alive->Serial() == panelSerial)
        delete panel;
}

int PopupMenuGroup::ShownCount() const {
    int n = 0;
    for (const auto& item : items)
        n += item->shown ? 1 : 0;
    return n;
}

InterPopupMenu::InterPopupMenu(const PopupMenuSettings& s)
    : owner_(s.owner),
      frame_(s.frame),
      anchorRows_(s.anchorRows),
      anchorColumns_(s.anchorColumns),
      rowGap_(s.rowGap),
      columnGap_(s.columnGap),
      flags_(s.flags),
      rightClickOpens_(s.rightClickOpens),
      openAtAnchor_(s.openAtAnchor),
      anchorOffsetX_(s.anchorOffsetX),
      anchorOffsetY_(s.anchorOffsetY),
      itemWidth_(s.itemWidth),
      itemHeight_(s.itemHeight),
      border_(s.border) {
    owner = s.owner;
    classId = ObjectClassId::kPopupMenu;
    layer = kOverWindowsLayer;
    x = s.x;
    y = s.y;
    width = s.width;
    height = s.height;
    LinkParent(s.frameX, s.frameY);
    visible = 1;
    if (frame_)
        frame_->AddControl(this);
    // The left button is registered even for a right-click menu, because Choose runs on a left
    // press whichever button opens the menu.
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, this);
    if (rightClickOpens_)
        UiShell().AddKeyHandler(UiInputCode::kMouseRight, this);
}

InterPopupMenu::~InterPopupMenu() {
    // These pointers lead into groups_, so they are dropped before the groups and their items are
    // freed. Clearing the map also deletes the panels, through the group destructor.
    root_ = nullptr;
    current_ = previous_ = nullptr;
    groups_.clear();
}

bool InterPopupMenu::IsMouseInRect(int x1, int y1, int x2, int y2) {
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    return mx >= x1 && mx < x2 && my >= y1 && my < y2;
}

PopupMenuGroup* InterPopupMenu::FindGroup(uint16_t groupId) const {
    auto it = groups_.find(groupId);
    return it == groups_.end() ? nullptr : it->second.get();
}

// The root stands for the whole menu: Open walks up to it from whichever group it is given, and
// Close resets every group.
bool InterPopupMenu::IsOpen() const {
    return root_ && root_->open;
}

int InterPopupMenu::OpeningButton() const {
    return rightClickOpens_ ? UiInputCode::kMouseRight : UiInputCode::kMouseLeft;
}

// Creates the group, with its hidden panel, on the first item that names it. The returned item
// stays owned by the group, and its address holds when more items are added because the vector
// stores pointers. The menu is not laid out here.
PopupMenuItem* InterPopupMenu::AddItem(const char* text, uint16_t groupId, uint16_t itemId,
                                       uint16_t parentGroupId, int parentItemIndex) {
    PopupMenuGroup* group = FindGroup(groupId);
    if (!group) {
        auto made = std::make_unique<PopupMenuGroup>();
        made->id = static_cast<int16_t>(groupId);
        InterWindow* panel = InterWindow::InterWindowBare(0, 0, 0, 0, nullptr);
        panel->ShowCloseButton(false);
        panel->SetLocked(false);
        panel->SetTopmost();
        AddFrameKeyHandler(UiInputCode::kMouseLeft, panel);
        panel->visible = 0;
        made->panel = panel;
        // Slot and serial are taken while the panel is surely alive; the group destructor compares
        // them later.
        made->panelSlot = panel->slotIndex;
        made->panelSerial = panel->Serial();
        group = made.get();
        groups_[groupId] = std::move(made);
    }
    auto item = std::make_unique<PopupMenuItem>();
    item->id = itemId;
    item->hasText = text != nullptr;
    if (text)
        item->text = text;
    item->group = group;
    PopupMenuItem* added = item.get();
    group->items.push_back(std::move(item));
    // A new item starts out shown, so adding one row keeps the height equal to the shown count
    // times the item height.
    group->height += itemHeight_;
    // The first group added without a parent becomes the root and stays it. Other groups are
    // linked once: after that, the parent arguments of further items in the same group have no
    // effect.
    if (parentGroupId == kNoParentGroup) {
        if (!root_)
            root_ = group;
    } else if (!group->parent && group != root_) {
        // A parent group that does not exist yet, or an index past its items, links nothing:
        // the group stays unlinked and is never shown.
        PopupMenuGroup* parent = FindGroup(parentGroupId);
        if (parent && parent != group && parentItemIndex >= 0 &&
            parentItemIndex < static_cast<int>(parent->items.size())) {
            parent->items[parentItemIndex]->subGroup = group;
            group->parent = parent;
        }
    }
    return added;
}

// Hidden items take no row: with three items of height 20 and one hidden, the group is 40 high.
// LayoutGroup and the hit tests rely on this value being current.
void InterPopupMenu::RecomputeHeight(PopupMenuGroup* group) {
    group->height = group->ShownCount() * itemHeight_;
}

// The index counts hidden items too, so it stays the same when neighbours are switched on or off.
// A bad group or index changes nothing and returns false.
bool InterPopupMenu::EnableItem(uint16_t groupId, int itemIndex, bool enabled) {
    PopupMenuGroup* group = FindGroup(groupId);
    if (itemIndex < 0 || !group || itemIndex >= static_cast<int>(group->items.size()))
        return false;
    group->items[itemIndex]->shown = enabled ? 1 : 0;
    RecomputeHeight(group);
    // An item in a sub-menu can't be reached while an item leading to it is hidden, so enabling
    // shows the way up to the top as well. Disabling leaves the ancestors as they are.
    if (enabled) {
        for (PopupMenuGroup* g = group; g->parent; g = g->parent) {
            for (auto& item : g->parent->items)
                if (item->subGroup == g)
                    item->shown = 1;
            RecomputeHeight(g->parent);
        }
    }
    Layout();
    return true;
}

void InterPopupMenu::EnableAll(bool enabled) {
    for (auto& [id, group] : groups_) {
        for (auto& item : group->items)
            item->shown = enabled ? 1 : 0;
        RecomputeHeight(group.get());
    }
    Layout();
}

// Ids need not be unique: every item with this id in every group is switched, and the result tells
// whether there was at least one.
bool InterPopupMenu::EnableItemById(uint16_t itemId, bool enabled) {
    bool any = false;
    for (auto& [id, group] : groups_)
        for (int i = 0; i < static_cast<int>(group->items.size()); ++i)
            if (group->items[i]->id == itemId) {
                any = true;
                EnableItem(static_cast<uint16_t>(id), i, enabled);
            }
    return any;
}

bool InterPopupMenu::EnableItemByText(const char* text, bool enabled) {
    if (!text)
        return false;
    bool any = false;
    for (auto& [id, group] : groups_)
        for (int i = 0; i < static_cast<int>(group->items.size()); ++i)
            if (group->items[i]->hasText && group->items[i]->text == text) {
                any = true;
                EnableItem(static_cast<uint16_t>(id), i, enabled);
            }
    return any;
}

// A null text is kept apart from an empty one through hasText: Draw then skips the label and the
// owner gets null as the chosen text. The result is true even when nothing changes, so callers can
// use it as "item found".
bool InterPopupMenu::SetText(PopupMenuItem* item, const char* text) {
    if (text && item->hasText && item->text == text)
        return true;
    item->hasText = text != nullptr;
    item->text = text ? text : "";
    return true;
}

bool InterPopupMenu::SetItemText(uint16_t groupId, int itemIndex, const char* text) {
    PopupMenuGroup* group = FindGroup(groupId);
    if (itemIndex < 0 || !group || itemIndex >= static_cast<int>(group->items.size()))
        return false;
    SetText(group->items[itemIndex].get(), text);
    RecomputeHeight(group);
    Layout();
    return true;
}

bool InterPopupMenu::SetItemTextById(uint16_t itemId, const char* text) {
    bool any = false;
    for (auto& [id, group] : groups_) {
        for (auto& item : group->items)
            if (item->id == itemId)
                any = SetText(item.get(), text);
        RecomputeHeight(group.get());
    }
    if (any)
        Layout();
    return any;
}

bool InterPopupMenu::SetItemTextByText(const char* oldText, const char* newText) {
    if (!oldText)
        return false;
    bool any = false;
    for (auto& [id, group] : groups_) {
        for (auto& item : group->items)
            if (item->hasText && item->text == oldText)
                any = SetText(item.get(), newText);
        RecomputeHeight(group.get());
    }
    if (any)
        Layout();
    return any;
}

// ---- opening, closing and layout ------------------------------------------------------------

void InterPopupMenu::Close() {
    WindowManager* wm = TheWindowManager();
    // All groups are reset, not just the open path, so Open can start from a clean state.
    // HideWindow is called for visible panels, and the flag is cleared afterwards so that the
    // panel is hidden without a window manager too.
    for (auto& [id, group] : groups_) {
        group->open = 0;
        group->openIndex = -1;
        if (group->panel->visible && wm)
            wm->HideWindow(group->panel);
        group->panel->visible = 0;
    }
}

// Shows the path from the root down to this group and closes everything else. Opening a parent
// group therefore closes the sub-menus below it. A coordinate of -1 keeps the root where it was,
// and sub-menus take their place from LayoutGroup.
void InterPopupMenu::Open(PopupMenuGroup* group, int px, int py) {
    if (!group)
        return;
    Close();
    if (px != -1 && py != -1 && group == root_) {
        root_->x = px;
        root_->y = py;
    }
    PopupMenuGroup* previous = nullptr;
    // Walks from the group up to the root. Each ancestor's openIndex is set to the item that leads
    // to the group just handled, which is the trail Deepest follows back down.
    for (PopupMenuGroup* g = group; g; previous = g, g = g->parent) {
        g->open = 1;
        g->panel->visible = 1;
        if (WindowManager* wm = TheWindowManager())
            wm->ShowWindow(g->panel, false);
        if (previous) {
            for (int i = 0; i < static_cast<int>(g->items.size()); ++i)
                if (g->items[i]->subGroup == previous)
                    g->openIndex = static_cast<int16_t>(i);
        }
    }
    // Must come after the loop, since Layout returns at once while the root is not marked open.
    Layout();
    Raise(frame_);
}

void InterPopupMenu::Layout() {
    if (!IsOpen())
        return;
    // The box starts inside out, with the minimum at the screen size and the maximum at 0, so that
    // the first group laid out sets all four sides.
    minX_ = UiShell().ScreenWidth();
    maxX_ = 0;
    minY_ = UiShell().ScreenHeight();
    maxY_ = 0;
    LayoutGroup(root_);
    // Taken after LayoutGroup, so the offsets hold the root position as corrected for the screen
    // edges. Message 1097 uses them to put the root back at the same distance from the frame.
    rootOffsetX_ = root_->x - (frame_ ? frame_->x : 0);
    rootOffsetY_ = root_->y - (frame_ ? frame_->y : 0);
}

// Places a group from its parent's position and then goes down into its sub-menus, so a parent
// must be finished before its children. Closed sub-menus are placed too, and they widen the
// bounding box as well.
void InterPopupMenu::LayoutGroup(PopupMenuGroup* g) {
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    PopupMenuGroup* p = g->parent;
    if (p) {
        // A sub-menu keeps to the side its parent opened on. With items 100 wide on an 800 wide
        // screen and a parent at 700, the child would start at 800, so it flips to 600 with
        // offsetX -100; its own child then starts at 500.
        g->x = p->offsetX < 0 ? p->x - itemWidth_ : p->x + itemWidth_;
        int before = 0;
        for (const auto& item : p->items) {
            if (item->subGroup == g)
                break;
            before += item->shown ? 1 : 0;
        }
        // The top lines up with the parent item's row, counting the shown items above it.
        g->y = p->y + itemHeight_ * before;
    }
    if (g->x < 0)
        g->x = p ? p->x + itemWidth_ : 0;
    else if (g->x + itemWidth_ >= sw)
        g->x = p ? p->x - itemWidth_ : sw - itemWidth_;
    // A root is pushed back inside the screen, whereas a sub-menu that does not fit jumps wholly
    // below or above its parent's list.
    if (g->y < 0)
        g->y = p ? p->y + p->height : 0;
    else if (g->y + g->height >= sh)
        g->y = p ? p->y - g->height : sh - g->height;
    g->offsetX = p ? g->x - p->x : 0;
    g->offsetY = p ? g->y - p->y : 0;
    if (g->x < minX_)
        minX_ = g->x;
    if (g->x + itemWidth_ > maxX_)
        maxX_ = g->x + itemWidth_;
    if (g->y < minY_)
        minY_ = g->y;
    if (g->y + g->height > maxY_)
        maxY_ = g->y + g->height;
    // The panel gets the same rectangle as the drawn list, so the window manager's tests and the
    // drawing agree.
    g->panel->x = g->x;
    g->panel->y = g->y;
    g->panel->width = itemWidth_;
    g->panel->height = g->height;
    for (const auto& item : g->items)
        if (item->shown && item->subGroup && item->subGroup != g)
            LayoutGroup(item->subGroup);
}

// Follows openIndex down from the root. With no sub-menu open the result is the root itself, even
// when the menu is closed, and null when there is no root.
PopupMenuGroup* InterPopupMenu::Deepest() const {
    PopupMenuGroup* g = root_;
    // A chain of groups is finite: each group is visited at most once.
    for (size_t steps = 0; g && steps < groups_.size(); ++steps) {
        if (g->openIndex < 0 || g->openIndex >= static_cast<int>(g->items.size()))
            break;
        PopupMenuGroup* next = g->items[g->openIndex]->subGroup;
        if (!next || !next->open)
            break;
        g = next;
    }
    return g;
}

std::vector<PopupMenuGroup*> InterPopupMenu::OpenChain() const {
    std::vector<PopupMenuGroup*> chain;
    if (!IsOpen())
        return chain;
    PopupMenuGroup* deepest = Deepest();
    // Inserting at the front turns the upward walk into root-first order, so that callers draw and
    // raise a sub-menu after its parent.
    for (PopupMenuGroup* g = deepest; g; g = g->parent)
        chain.insert(chain.begin(), g);
    return chain;
}

PopupMenuItem* InterPopupMenu::ItemUnderMouse() const {
    if (!IsOpen())
        return nullptr;
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    // A cheap rejection first. The box may also cover closed sub-menus and gaps, so a point inside
    // it still needs the tests below.
    if (mx < minX_ || mx >= maxX_ || my < minY_ || my >= maxY_)
        return nullptr;
    // Goes from the deepest group upwards, so where lists overlap the sub-menu drawn on top wins.
    for (PopupMenuGroup* g = Deepest(); g; g = g->parent) {
        if (!InWindowRect(g->x, g->y, g->x + itemWidth_, g->y + g->height, g->panel))
            continue;
        int k = 0;
        for (const auto& item : g->items) {
            if (!item->shown)
                continue;
            // The row number k counts shown items. With a list at y 100, height 20 and the second
            // item hidden, the third item is tested at 120, where Draw puts it.
            const int top = g->y + k * itemHeight_;
            if (InWindowRect(g->x, top, g->x + itemWidth_, top + itemHeight_, g->panel))
                return item.get();
            ++k;
        }
    }
    return nullptr;
}

// ---- input ----------------------------------------------------------------------------------

void InterPopupMenu::OnClick(int code) {
    if (!visible || !frame_ || !frame_->visible)
        return;
    // With the frame inactive, the click counts if the item found by the last OnHover is on an
    // active panel; otherwise it just closes the menu.
    if (!frame_->IsInputActive() && IsOpen()) {
        const bool onOwnPanel = current_ && current_->group->panel->active;
        if (!onOwnPanel) {
            Close();
            return;
        }
    }
    if (IsOpen()) {
        // A click beside the items closes the menu. With an anchor grid the same click may open it
        // again, so the player can go from cell to cell without an extra click.
        if (!ItemUnderMouse()) {
            Close();
            if (anchorRows_ > 0 && anchorColumns_ > 0 && code == OpeningButton())
                TryOpen();
        } else if (code == UiInputCode::kMouseLeft) {
            Choose();
        }
        return;
    }
    if (code == OpeningButton())
        TryOpen();
}

void InterPopupMenu::TryOpen() {
    if (!root_ || !frame_)
        return;
    if (!IsMouseInRect(frame_->x, frame_->y, frame_->x + frame_->width, frame_->y + frame_->height))
        return;
    const int bx = ScreenX(), by = ScreenY();
    int cellX = bx, cellY = by;
    if (anchorRows_ > 0 && anchorColumns_ > 0) {
        bool found = false;
        // Looks for the cell under the mouse. Cells repeat at their size plus the gap: with width
        // 30 and gap 2, column 3 starts 96 to the right of the first. The inner break leaves the
        // rows, and found stops the columns.
        for (int c = 0; c < anchorColumns_ && !found; ++c) {
            for (int r = 0; r < anchorRows_; ++r) {
                const int cx = bx + c * (width + columnGap_);
                const int cy = by + r * (height + rowGap_);
                if (!IsMouseInRect(cx, cy, cx + width, cy + height))
                    continue;
                // Under the mouse there is a cell, but a failed window test or the owner's refusal
                // ends the attempt with nothing opened.
                if (!InWindowRect(cx, cy, cx + width, cy + height, frame_) ||
                    (owner_ && !owner_->CanOpenMenu(this, kMenuKind, c, r)))
                    return;
                cellX = cx;
                cellY = cy;
                found = true;
                break;
            }
        }
        if (!found)
            return;
    } else if (!IsMouseInRect(bx, by, bx + width, by + height)) {
        return;
    }
    if (openAtAnchor_)
        Open(root_, cellX + anchorOffsetX_, cellY + anchorOffsetY_);
    else
        Open(root_, UiShell().MouseX(), UiShell().MouseY());
}

void InterPopupMenu::Choose() {
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    PopupMenuItem* chosen = nullptr;
    for (PopupMenuGroup* g = Deepest(); g && !chosen; g = g->parent) {
        if (mx < g->x || mx >= g->x + itemWidth_ || my < g->y || my >= g->y + g->height)
            continue;
        int k = 0;
        for (const auto& item : g->items) {
            if (!item->shown)
                continue;
            // The first shown row whose bottom lies below the mouse is the hit, as the group test
            // has already bounded the mouse above and below.
            if (g->y + (k + 1) * itemHeight_ > my) {
                chosen = item.get();
                break;
            }
            ++k;
        }
    }
    if (!chosen)
        return;
    // Kept for OnHover, which sends it to the cursor object and resets it to -1.
    pendingCursorSlot_ = chosen->group->panel->slotIndex;
    if (chosen->subGroup) {
        Open(chosen->subGroup, -1, -1);
    } else if (flags_ & kReportChoices) {
        // Copied: the owner may change the menu's texts while it handles the choice.
        const std::string text = chosen->text;
        const bool hasText = chosen->hasText;
        const uint16_t id = chosen->id;
        Close();
        // The owner may delete items in its handler, so no pointer to one is kept across the call.
        current_ = previous_ = nullptr;
        Raise(frame_);
        // Last: the owner may rebuild or delete the menu while it handles the choice.
        if (owner_)
            owner_->OnMenuCommand(this, kMenuKind, id, hasText ? text.c_str() : nullptr);
        return;
    }
    // Reached after opening a sub-menu, or for a leaf without kReportChoices, which leaves the
    // menu open.
    Raise(frame_);
}

void InterPopupMenu::OnHover() {
    previous_ = current_;
    current_ = ItemUnderMouse();
    if (!frame_ || !frame_->visible || !frame_->IsInputActive()) {
        Close();
        return;
    }
    const uint32_t now = platform::base::GetTickCount();
    // Off the items, sub-menus fold one level per delay. If the mouse leaves at tick 5000, the
    // deepest group closes at 6000 and the next at 7000; the root has no parent and stays open.
    if (!current_) {
        if (previous_) {
            hoverDeadline_ = now + kHoverDelayMs;
        } else if (Due(now, hoverDeadline_)) {
            hoverDeadline_ = now + kHoverDelayMs;
            PopupMenuGroup* deepest = Deepest();
            if (deepest && deepest->parent)
                Open(deepest->parent, -1, -1);
        }
    } else if (current_->subGroup) {
        // Moving onto an item restarts the delay, and resting on it opens its sub-menu. Resting
        // longer repeats this each delay, which folds anything opened deeper. An item without a
        // sub-menu leaves the timer alone.
        if (current_ != previous_) {
            hoverDeadline_ = now + kHoverDelayMs;
        } else if (Due(now, hoverDeadline_)) {
            hoverDeadline_ = now + kHoverDelayMs;
            Open(current_->subGroup, -1, -1);
        }
    }
    if (IsOpen()) {
        for (PopupMenuGroup* g : OpenChain())
            Raise(g->panel);
        Raise(frame_);
    }
    // A panel remembered from a click goes before the one under the mouse, for this one update.
    if (pendingCursorSlot_ >= 0) {
        if (OBJECT* cursor = UiCursorObject())
            cursor->OnMessage(UiMessageKind::kClaimMouse, pendingCursorSlot_, 0);
        pendingCursorSlot_ = -1;
    } else if (current_) {
        ClaimMouse(current_->group->panel);
    }
}

// ---- drawing --------------------------------------------------------------------------------

void InterPopupMenu::Draw() {
    using namespace platform::gfx;
    if (IDirect3DDevice9* d = rozu::EngineDevice()) {
        // Stage 0 now passes on the vertex colour alone. The states are set before the open test,
        // so they take effect for a closed menu too.
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d->SetRenderState(D3DRS_ALPHAREF, 3);
    }
    if (!IsOpen())
        return;
    const PopupMenuItem* hovered = ItemUnderMouse();
    for (PopupMenuGroup* g : OpenChain()) {
        // The border is a larger rectangle drawn first; the rows then cover its inside.
        DrawColorRect(g->x - border_, g->y - border_, g->x + itemWidth_ + border_,
                      g->y + g->height + border_, borderColor);
        int k = 0;
        for (int i = 0; i < static_cast<int>(g->items.size()); ++i) {
            const PopupMenuItem& item = *g->items[i];
            if (!item.shown)
                continue;
            const int top = g->y + k * itemHeight_, bottom = top + itemHeight_;
            const bool hover = &item == hovered;
            // openIndex counts all items, so it is compared with i, while k gives the row on
            // screen. Hover colours take precedence over the open ones.
            const bool open = i == g->openIndex;
            const uint32_t fill = hover ? hoverFillColor : open ? openFillColor : itemFillColor;
            const uint32_t text = hover ? hoverTextColor : open ? openTextColor : itemTextColor;
            DrawColorRect(g->x, top, g->x + itemWidth_, bottom, fill);
            if (item.hasText)
                DrawUiText(item.text.c_str(), -1, g->x + 10, top, g->x + itemWidth_, bottom,
                           kTextVCenter, text);
            if (item.subGroup) {
                const bool subOpen = item.subGroup->open != 0;
                DrawUiText(subOpen ? kArrowOpen : kArrowClosed, -1, g->x, top,
                           g->x + itemWidth_ - 4, bottom, kTextRightVCenter, text);
            }
            ++k;
        }
    }
}

intptr_t InterPopupMenu::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == UiDrawPass::kMain)
                Draw();
            break;
        case UiMessageKind::kPress:
            if (param == UiInputCode::kMouseLeft || param == UiInputCode::kMouseRight)
                OnClick(static_cast<int>(param));
            break;
        case UiMessageKind::kUpdate:
            if (IsOpen())
                OnHover();
            break;
        case 1097:
            if (IsOpen() && frame_) {
                // If the root was 100 right of the frame and the frame is now at 250, the root
                // goes to 350. Layout then moves the sub-menus and corrects for the screen edges
                // again.
                root_->x = frame_->x + rootOffsetX_;
                root_->y = frame_->y + rootOffsetY_;
                Layout();
            }
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace NameSpace_PopupMenu
