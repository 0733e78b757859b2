/*
 * Builds, lays out and draws a scrolling tree of folders and entries, and turns mouse presses on
 * its rows into selection, folding, pop-up menus and messages to the messenger. Each draw of the
 * list first runs Layout, which turns the slider's position into a first row and writes frame,
 * visibility and rectangle into the rows; the rows then draw themselves from those fields. Presses
 * don't pass through the list: folders and entries register their own key handlers and test the
 * mouse against the rectangle the last layout gave them. The selected flag is shared between both
 * paths, since a press sets it and drawing uses it to choose the text style, the tip and whether
 * the pop-up is drawn.
 */
#include "ui/InterList.h"

#include <algorithm>
#include <cstring>

#include "ui/InterWindow.h"
#include "ui/InterfaceTexture.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/PopupTemp.h"

namespace {

// The picture for an open folder is the file with Close in its name, and the one for a closed
// folder has Open in its name. ListGroup loads them in this pairing, so go by the constants and
// not by the file names.
const char* const kFolderOpenIcon = "..\\datas\\interface\\data\\Msn_Icon_Close.bmp";
const char* const kFolderClosedIcon = "..\\datas\\interface\\data\\Msn_Icon_Open.bmp";

// Copies at most size - 1 bytes of the text, never reading past its terminator.
void CopyText(char* dst, const char* src, int size) {
    // With size 128 and the text "abc", n is 3 and the other 125 bytes are zeroed. The result
    // therefore ends in a zero even when the text is cut, and nothing of a longer earlier text
    // stays behind. The size must be at least 1.
    const size_t n = strnlen(src, static_cast<size_t>(size - 1));
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, static_cast<size_t>(size) - n);
}

bool MouseOn(const INTERBASE& item) {
    // The right and bottom edges are outside. A row at y 100 with height 19 takes mouse positions
    // 100 to 118, and the next row starts at 120, so position 119 belongs to neither.
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    return mx >= item.x && mx < item.x + item.width && my >= item.y && my < item.y + item.height;
}

uint32_t Opaque(uint32_t argb) {
    return argb | 0xFF000000u;
}

// The messenger's frame must be the top window under the mouse for a row to take a press: a
// row never laid out on a list knows no frame and takes none.
bool MessengerOnTop(const InterWindow* frame) {
    // Without a window manager, having a frame is enough for the press to be taken.
    WindowManager* wm = TheWindowManager();
    return frame && (!wm || wm->IsTopUnderCursor(frame));
}

// Gives one row its place on screen. The counter r holds the rows already placed, not the row's
// number in the tree, so it moves on only for rows inside the scrolled window: with r at 2 the row
// goes 40 pixels below the origin. A row outside keeps its old rectangle and is only marked
// hidden, which is why the press handlers must test visible before the mouse position.
template <class T>
void Place(T* item, InterWindow* frame, bool placed, int x, int y, int width, int& r) {
    item->frame = frame;
    if (!placed) {
        item->visible = 0;
        return;
    }
    item->visible = 1;
    item->x = x;
    item->y = y + kListRowHeight * r;
    item->width = width;
    item->height = kListRowHeight - 1;
    ++r;
}

}  // namespace

// ---- entry ------------------------------------------------------------------------------------

ListMember::ListMember(int32_t newKey, OBJECT* newMessenger) {
    // The mouse handlers are registered at once, but frame is still null, so presses are turned
    // away until a layout has placed the entry.
    classId = 40;
    layer = kInterBaseLayer;
    owner = newMessenger;
    messenger = newMessenger;
    key = newKey;
    x = 10;
    width = height = 0;
    popup = new Popup(this);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, this);
    UiShell().AddKeyHandler(UiInputCode::kMouseRight, this);
}

ListMember::~ListMember() {
    // The pop-up's window is taken out of the window manager while the popup pointer can still be
    // used, before the owned objects are deleted.
    if (popup && popup->Frame())
        if (WindowManager* wm = TheWindowManager())
            wm->UnregisterWindow(popup->Frame());
    for (rozu::cTexture*& t : segmentIcon) {
        if (t)
            UiShell().UnloadTexture(t);
        t = nullptr;
    }
    DeleteOwnedObjects();
}

void ListMember::AddItem(int kind, int segment, int value, int secondValue, const char* itemText) {
    // Kind 0 marks an unused segment, the value Draw skips, so it can't be added as content.
    if (kind == 0 || segment < 0 || segment >= kMemberSegments)
        return;
    segmentKind[segment] = static_cast<int16_t>(kind);
    if (kind == 1) {
        CopyText(segmentText[segment], itemText ? itemText : "", kMemberTextSize);
        segmentWidth[segment] = static_cast<int16_t>(value);
    } else if (kind == 2) {
        if (!itemText || !itemText[0])
            return;
        // The cut copy serves both the loading and the size query, so the two work on the same
        // path even when the given one is longer than 127 bytes.
        char path[kMemberTextSize];
        CopyText(path, itemText, kMemberTextSize);
        if (segmentIcon[segment])
            UiShell().UnloadTexture(segmentIcon[segment]);
        segmentIcon[segment] = UiShell().LoadInterfaceTexture(path, true);
        int w = 0, h = 0;
        // If the size can't be read, the icon counts as 0 by 0 and takes no room in the row.
        if (!UiShell().ImageFileSize(path, &w, &h))
            w = h = 0;
        iconX[segment] = value;
        iconY[segment] = secondValue;
        iconW[segment] = w;
        iconH[segment] = h;
        // Only the picture's width moves the following segments; the offset in iconX does not. An
        // icon 16 wide drawn at offset 4 still lets the next segment begin 16 pixels after this
        // one's start.
        segmentWidth[segment] = static_cast<int16_t>(w);
    } else if (kind == 3) {
        // The line break is stored as one character of text, so Draw treats it as a text segment
        // that takes up the given width.
        CopyText(segmentText[segment], "\n", kMemberTextSize);
        segmentWidth[segment] = static_cast<int16_t>(value);
    } else {
        return;
    }
    // This counts successful calls up to eight, not distinct segments: filling the same segment
    // twice counts two. Drawing and presses use it only to tell whether the row has any content.
    if (segmentCount < kMemberSegments)
        ++segmentCount;
}

void ListMember::SetItemTip(int line, const char* tip) {
    if (!tip || line < 0 || line >= kMemberSegments)
        return;
    CopyText(tips[line], tip, kMemberTextSize);
}

// Empties the row's content and releases its icons, but leaves key, type, messenger, frame and
// pop-up, so the entry can be filled again with AddItem. The texts must be zeroed too, because
// Draw prefers a segment's text to its icon.
void ListMember::Clear() {
    x = 10;
    y = 0;
    width = height = 0;
    segmentCount = 0;
    std::memset(segmentText, 0, sizeof segmentText);
    std::memset(tips, 0, sizeof tips);
    for (int i = 0; i < kMemberSegments; ++i) {
        if (segmentIcon[i])
            UiShell().UnloadTexture(segmentIcon[i]);
        segmentIcon[i] = nullptr;
        segmentKind[i] = segmentWidth[i] = 0;
    }
    visible = 0;
    selected = false;
}

void ListMember::Draw() {
    if (!visible || segmentCount < 1)
        return;
    for (int n = 0; n < kMemberSegments; ++n) {
        if (segmentKind[n] == 0)
            continue;
        // A segment starts where the widths of those before it end. The 6 pixel indent applies to
        // the first segment alone and doesn't push the others: with widths 40 and 16 the first
        // starts at x + 6, the second at x + 40 and the third at x + 56.
        int l = x + (n == 0 ? 6 : 0);
        for (int k = 0; k < n; ++k)
            l += segmentWidth[k];
        const int len = static_cast<int>(strnlen(segmentText[n], kMemberTextSize));
        if (len > 0) {
            const int right = l + kUiTextCharWidth * len;
            if (selected) {
                DrawUiText(segmentText[n], len, l, y + 4, right, y + 27, UiTextFormat::kLeftTop,
                           Opaque(selectedTextColor));
            } else {
                // The shadow goes down first, one pixel right and below, so that the text lies
                // over it. A selected row is drawn without one.
                DrawUiText(segmentText[n], len, l + 1, y + 5, right + 1, y + 28,
                           UiTextFormat::kLeftTop, Opaque(shadowColor));
                DrawUiText(segmentText[n], len, l, y + 4, right, y + 27, UiTextFormat::kLeftTop,
                           Opaque(textColor));
            }
        } else if (segmentIcon[n]) {
            DrawTextureQuad(x + iconX[n], y + iconY[n], x + iconX[n] + iconW[n],
                            y + iconY[n] + iconH[n], segmentIcon[n], 255);
        }
    }
    // The tip needs a first line, and it gives way to the row's menu: it appears only while the
    // pop-up has a frame that is not visible.
    if (selected && tips[0][0] && popup && popup->Frame() && !popup->Frame()->visible &&
        MouseOn(*this))
        DrawTip();
}

void ListMember::DrawTip() {
    int d = 0, longest = 0;
    for (const auto& line : tips) {
        const int n = static_cast<int>(strnlen(line, kMemberTextSize));
        if (n == 0)
            continue;
        ++d;
        longest = std::max(longest, n);
    }
    if (d == 0)
        return;
    // Six pixels per character of the longest line plus 6 of margin: ten characters give 66, so
    // the box runs from x + 7 to x + 73. The four thin rectangles below form a border one pixel
    // inside that box.
    const int g = 6 * longest + 6;
    DrawColorRect(x + 7, y + 16, x + 7 + g, y + 50, tipBoxColor);
    DrawColorRect(x + 8, y + 17, x + g + 6, y + 18, tipBorderColor);
    DrawColorRect(x + 8, y + 48, x + g + 6, y + 49, tipBorderColor);
    DrawColorRect(x + 8, y + 17, x + 9, y + 49, tipBorderColor);
    DrawColorRect(x + g + 5, y + 17, x + g + 6, y + 49, tipBorderColor);
    for (int j = 0; j <= d && j < kMemberSegments; ++j) {
        const int n = static_cast<int>(strnlen(tips[j], kMemberTextSize));
        DrawUiText(tips[j], n, x + 11, y + 19 + 16 * j, x + 11 + 6 * n, y + 42 + 16 * j,
                   UiTextFormat::kCenter, tipTextColor);
    }
}

intptr_t ListMember::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain) {
        UiDraw().WindowStates(true);
        Draw();
        UiDraw().WindowStates(false);
    } else if (kind == UiMessageKind::kPress &&
               (param == UiInputCode::kMouseLeft || param == UiInputCode::kMouseRight)) {
        // Hidden and empty rows still receive presses through their handlers, so they are turned
        // away here. A press while another window is on top also ends here and leaves the
        // selection as it was.
        if (!visible || segmentCount < 1 || !MessengerOnTop(frame))
            return 1;
        if (!MouseOn(*this)) {
            selected = false;
            return 1;
        }
        if (param == UiInputCode::kMouseLeft) {
            // The first left press selects; the second reports the choice and clears the
            // selection. The parameter is 3 for the special type and 2 otherwise, and the last
            // value packs type above key: type 1 with key 5 gives 65541. An entry whose type and
            // key are both 100 reports nothing.
            if (!selected) {
                selected = true;
            } else {
                if (!(type == kMemberTypeSpecial && key == kMemberTypeSpecial) && messenger)
                    messenger->OnMessage(kMsgListChoice, type == kMemberTypeSpecial ? 3 : 2,
                                         key + type * 65536);
                selected = false;
            }
            if (popup)
                popup->Show(false, x, y);
        } else {
            selected = true;
            if (popup)
                popup->Show(true, x, y);
        }
    } else if (kind == kMsgListChoice) {
        // A menu choice counts only while the menu is showing. The row's sort is added to the
        // choice number: 2 for an ordinary entry, 3 for the special type, and 0 when type and key
        // are both 100, so choice 4 is sent as 6, 7 or 4.
        if (popup && popup->Frame() && popup->Frame()->visible && messenger) {
            const int code = type != kMemberTypeSpecial ? 2 : (key != kMemberTypeSpecial ? 3 : 0);
            messenger->OnMessage(kMsgListChoice, param + code, key + type * 65536);
        }
    }
    return 1;
}

// ---- folder -----------------------------------------------------------------------------------

ListGroup::ListGroup(int32_t id, OBJECT* newMessenger) {
    classId = 41;
    layer = kInterBaseLayer;
    owner = newMessenger;
    messenger = newMessenger;
    groupId = id;
    x = y = width = height = 0;
    popup = new Popup(this);
    openIcon = UiShell().LoadInterfaceTexture(kFolderOpenIcon, true);
    closedIcon = UiShell().LoadInterfaceTexture(kFolderClosedIcon, true);
    // The closed picture is measured for both states, so the label keeps its place when the folder
    // opens or closes.
    if (!UiShell().ImageFileSize(kFolderClosedIcon, &stateIconW, &stateIconH))
        stateIconW = stateIconH = 0;
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, this);
    UiShell().AddKeyHandler(UiInputCode::kMouseRight, this);
}

ListGroup::~ListGroup() {
    if (popup && popup->Frame())
        if (WindowManager* wm = TheWindowManager())
            wm->UnregisterWindow(popup->Frame());
    // The destructor itself does not delete the members. RemoveGroup and DeleteGroups do that
    // before they delete the folder.
    for (rozu::cTexture* t : {openIcon, closedIcon, nameIcon})
        if (t)
            UiShell().UnloadTexture(t);
    DeleteOwnedObjects();
}

void ListGroup::SetName(const char* newName, const char* iconPath) {
    if (!newName)
        return;
    CopyText(groupName, newName, sizeof groupName);
    // The old icon goes whether or not a new path is given, so a null path leaves the folder with
    // its name alone. A null name returns earlier and changes nothing.
    if (nameIcon)
        UiShell().UnloadTexture(nameIcon);
    nameIcon = nullptr;
    nameIconW = nameIconH = 0;
    if (iconPath) {
        nameIcon = UiShell().LoadInterfaceTexture(iconPath, true);
        if (!UiShell().ImageFileSize(iconPath, &nameIconW, &nameIconH))
            nameIconW = nameIconH = 0;
    }
}

void ListGroup::SetHoverText(const char* block) {
    if (!block)
        return;
    // The block is eight fields of 128 bytes, line i starting at byte 128 * i, so the last begins
    // at 896. Each line is cut to 127 bytes, and all eight fields must be readable.
    for (int i = 0; i < 8; ++i)
        CopyText(hoverText[i], block + 128 * i, 128);
}

bool ListGroup::AddMember(ListMember* member) {
    if (!member)
        return false;
    // The first free slot is taken, and slot order is the order on screen inside a folder.
    // Duplicates aren't checked, so add a member only once: DeleteMembers deletes whatever each
    // slot holds.
    for (ListMember*& m : members)
        if (!m) {
            m = member;
            return true;
        }
    return false;
}

void ListGroup::DeleteMembers() {
    for (ListMember*& m : members) {
        delete m;
        m = nullptr;
    }
}

void ListGroup::ClearMembers() {
    for (ListMember* m : members)
        if (m)
            m->Clear();
    DeleteMembers();
}

void ListGroup::Draw() {
    if (!visible)
        return;
    DrawTexture(x, y, 0, 0, open ? openIcon : closedIcon, 255);
    if (nameIcon)
        DrawTexture(x + stateIconW, y, 0, 0, nameIcon, 255);
    const int n = static_cast<int>(strnlen(groupName, sizeof groupName));
    if (n > 0) {
        // The label follows the state icon and, if there is one, the name icon: widths of 16 and
        // 20 put it at x + 36.
        const int left = x + stateIconW + (nameIcon ? nameIconW : 0);
        DrawUiText(groupName, n, left, y + 4, left + 6 * n, y + 27, UiTextFormat::kCenter,
                   textColor);
    }
    if (selected && hoverText[0][0] && popup && popup->Frame() && !popup->Frame()->visible &&
        MouseOn(*this))
        DrawHoverText();
}

void ListGroup::DrawHoverText() {
    int k = 0, longest = 0;
    for (const auto& line : hoverText) {
        const int n = static_cast<int>(strnlen(line, 128));
        if (n == 0)
            continue;
        ++k;
        longest = std::max(longest, n);
    }
    const int w = 6 * longest + 6, h = 16 * (k + 1);
    int bx = UiShell().MouseX(), by = UiShell().MouseY();
    // The box opens at the mouse but is pulled back from the right and bottom edges. Two lines
    // with a longest of 20 characters make it 126 by 48, so on a screen 800 wide a mouse at 750
    // puts its left edge at 674.
    bx = std::min(bx, UiShell().ScreenWidth() - w);
    by = std::min(by, UiShell().ScreenHeight() - h);
    DrawColorRect(bx, by + 2, bx + w, by + h - 2, hoverBoxColor);
    for (int j = 0; j <= k && j < 8; ++j) {
        const int n = static_cast<int>(strnlen(hoverText[j], 128));
        DrawUiText(hoverText[j], n, bx + 4, by + 3 + 16 * j, bx + 4 + 6 * n, by + 26 + 16 * j,
                   UiTextFormat::kCenter, shadowColor);
        DrawUiText(hoverText[j], n, bx + 3, by + 2 + 16 * j, bx + 3 + 6 * n, by + 25 + 16 * j,
                   UiTextFormat::kCenter, textColor);
    }
}

intptr_t ListGroup::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain) {
        UiDraw().WindowStates(true);
        Draw();
        UiDraw().WindowStates(false);
    } else if (kind == UiMessageKind::kPress &&
               (param == UiInputCode::kMouseLeft || param == UiInputCode::kMouseRight)) {
        if (!visible || !MessengerOnTop(frame))
            return 1;
        if (!MouseOn(*this)) {
            selected = false;
            return 1;
        }
        if (param == UiInputCode::kMouseLeft) {
            // Each left press flips both flags. The rows below move at the next layout, which
            // counts a folder's members only while it is open.
            selected = !selected;
            open = !open;
            if (popup)
                popup->Show(false, x, y);
        } else {
            selected = true;
            if (popup)
                popup->Show(true, x, y);
        }
    } else if (kind == kMsgListChoice) {
        // The folder's number goes above the fixed low part 40, so folder 3 sends 196648, and the
        // choice is raised by 1.
        if (popup && popup->Frame() && popup->Frame()->visible && messenger)
            messenger->OnMessage(kMsgListChoice, param + 1, groupId * 65536 + 40);
    }
    return 1;
}

// ---- list -------------------------------------------------------------------------------------

void InterList::Setup(int nx, int ny, int w, int h, OBJECT* newMessenger, InterWindow* holder,
                      OBJECT* newOwner) {
    classId = 42;
    layer = kInterBaseLayer;
    owner = newOwner;
    x = nx;
    y = ny;
    width = w;
    height = h;
    messenger = newMessenger;
    frame = holder;
    // Only whole rows count: a height of 190 gives 9.
    visibleRows = h / kListRowHeight;
}

void InterList::MakeSlider() {
    // The slider stands 5 pixels right of the list and 4 in from its top and bottom. It uses the
    // rectangle and frame, so Setup must have run before.
    slider = new SliderCtrl(x + width + 5, y + 4, 6, height - 8, SliderOrientation::kVertical,
                            this, nullptr);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, slider);
    slider->Enable(false);
    slider->SetPos(0);
    if (frame)
        slider->LinkParent(&frame->x, &frame->y);
}

InterList* InterList::InterListWithSlider(int nx, int ny, int w, int h, OBJECT* newMessenger,
                                          InterWindow* holder, OBJECT* newOwner, bool withSlider) {
    auto* list = new InterList;
    list->Setup(nx, ny, w, h, newMessenger, holder, newOwner);
    // Without a slider, Layout starts from the first row every time.
    if (withSlider) {
        list->MakeSlider();
        if (holder) {
            holder->AddControl(list->slider);
            UiShell().AddWindowKeyHandler(UiInputCode::kMouseLeft, holder);
        }
    }
    return list;
}

InterList::InterList(int nx, int ny, int w, int h, int page, OBJECT* newMessenger,
                     InterWindow* holder, OBJECT* newOwner) {
    Setup(nx, ny, w, h, newMessenger, holder, newOwner);
    MakeSlider();
    if (holder)
        holder->AddControlToPage(page, slider);
}

InterList* InterList::InterListOnFrame(int nx, int ny, int w, int h, OBJECT* newMessenger,
                                       InterWindow* holder, OBJECT* newOwner) {
    return InterListWithSlider(nx, ny, w, h, newMessenger, holder, newOwner, true);
}

InterList::~InterList() {
    DeleteOwnedObjects();
}

bool InterList::AddGroup(ListGroup* group) {
    if (!group)
        return false;
    // Layout walks these slots from the highest down, so folders in slots 0, 1 and 2 appear as 2,
    // 1, 0. A new folder goes on top unless it fills a gap left by a removed one.
    for (ListGroup*& g : groups)
        if (!g) {
            g = group;
            return true;
        }
    return false;
}

bool InterList::AddMember(ListMember* member) {
    if (!member)
        return false;
    for (ListMember*& m : entries)
        if (!m) {
            m = member;
            return true;
        }
    return false;
}

void InterList::RemoveMember(ListMember* member) {
    if (!member)
        return;
    // The member is matched by address, first in the folders and then among the loose entries. One
    // that isn't in the list is left undeleted; after a match the caller's pointer is no longer
    // valid.
    for (ListGroup* g : groups) {
        if (!g)
            continue;
        for (ListMember*& m : g->members)
            if (m == member) {
                delete m;
                m = nullptr;
                return;
            }
    }
    for (ListMember*& m : entries)
        if (m == member) {
            delete m;
            m = nullptr;
            return;
        }
}

void InterList::RemoveGroup(ListGroup* group) {
    if (!group)
        return;
    for (ListGroup*& g : groups) {
        if (g != group)
            continue;
        // The members go first, because the folder's slots are the way RemoveMember finds them.
        for (ListMember* m : g->members)
            if (m)
                RemoveMember(m);
        delete g;
        g = nullptr;
        return;
    }
}

void InterList::DeleteGroups() {
    // Loose entries below the folders are not touched.
    for (ListGroup*& g : groups) {
        if (!g)
            continue;
        g->DeleteMembers();
        delete g;
        g = nullptr;
    }
}

ListMember* InterList::FindMember(int32_t wanted, int32_t id) const {
    // The folder number limits only the search inside folders. If the key isn't found there, the
    // loose entries are searched as well, whatever number was asked for.
    for (const ListGroup* g : groups) {
        if (!g || g->groupId != id)
            continue;
        for (ListMember* m : g->members)
            if (m && m->key == wanted)
                return m;
    }
    for (ListMember* m : entries)
        if (m && m->key == wanted)
            return m;
    return nullptr;
}

void InterList::Show(bool on) {
    for (ListGroup* g : groups) {
        if (!g)
            continue;
        // This holds only until the next layout, which sets visible again from the scroll position
        // and the open folders.
        g->visible = on;
        for (ListMember* m : g->members)
            if (m)
                m->visible = on;
    }
    for (ListMember* m : entries)
        if (m)
            m->visible = on;
}

void InterList::SetScrollRect(int nx, int ny, int w, int h) {
    if (slider)
        slider->SetRect(nx, ny, w, h);
}

void InterList::Layout() {
    const int originX = x + (frame ? frame->x : 0);
    const int originY = y + (frame ? frame->y : 0);
    int f = 0;
    // The slider's position divided by its step gives the first row. With 30 rows of which 10 fit,
    // the step is 4, so position 48 means row 12, while position 100 gives 25 and is held to 20.
    // The limit uses totalRows from the previous layout; on the first one it is 0, which the outer
    // bound turns into row 0.
    if (slider && slider->GetStep() != 0)
        f = slider->GetPos() / slider->GetStep();
    f = std::max(0, std::min(f, totalRows - visibleRows));
    firstRow = f;
    // The counter i numbers the unfolded rows of the whole tree, while r numbers those on screen.
    // The lambda reads i by reference, so i may be raised only after the row has been placed.
    int i = 0, r = 0;
    auto placed = [&] { return f <= i && i < f + visibleRows; };
    for (int s = kListSlots - 1; s >= 0; --s) {
        ListGroup* g = groups[s];
        if (!g)
            continue;
        Place(g, frame, placed(), originX, originY, width, r);
        ++i;
        for (ListMember* m : g->members) {
            if (!m)
                continue;
            if (!g->open) {
                // Members of a closed folder take no row number, so they add nothing to the scroll
                // length, but they still get the current frame.
                m->frame = frame;
                m->visible = 0;
                continue;
            }
            Place(m, frame, placed(), originX + 6, originY, width, r);
            ++i;
        }
    }
    for (int s = kListSlots - 1; s >= 0; --s) {
        if (!entries[s])
            continue;
        Place(entries[s], frame, placed(), originX, originY, width, r);
        ++i;
    }
    totalRows = i;
    if (!slider)
        return;
    if (i > visibleRows) {
        slider->Enable(true);
        // The slider's range of 100 is shared among the possible first rows: 30 rows with 10
        // visible can start at 21 places, and 100 / 21 gives a step of 4.
        slider->SetStep(100 / (i - visibleRows + 1));
    } else {
        slider->Enable(false);
        slider->SetPos(0);
    }
}

void InterList::Draw() {
    // Layout must come first, since the visible flags and rectangles used below are its results.
    Layout();
    for (ListGroup* g : groups) {
        if (!g)
            continue;
        g->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        // Members are drawn from the lowest row up, and the folders and loose entries likewise run
        // from their lowest slot, which is lowest on screen. A row's tip hangs over the rows below
        // it, so it is drawn after its lower neighbours.
        for (int s = kListSlots - 1; s >= 0; --s) {
            ListMember* m = g->members[s];
            if (!m)
                continue;
            if (!g->open) {
                // Closing a folder drops its members' selection, so their menus stop being drawn
                // and the next left press on them selects again instead of reporting a choice.
                m->selected = false;
                continue;
            }
            if (m->visible)
                m->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
            // This doesn't depend on visible: a selected member's menu is still drawn after its
            // row has been scrolled away. Loose entries below are skipped whole when hidden.
            if (m->selected && m->popup)
                m->popup->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        }
        if (g->selected && g->popup)
            g->popup->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    }
    for (ListMember* m : entries) {
        if (!m || !m->visible)
            continue;
        m->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        if (m->selected && m->popup)
            m->popup->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    }
}

intptr_t InterList::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain)
        Draw();
    return 1;
}
