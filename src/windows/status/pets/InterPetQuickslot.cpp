// The pet quick-slot bar as a window and as a container: its two frames and controls, the
// entries coming in by drop, moving, going out, following the pet bag, and the dispatch of the
// server's answers. Using entries, automatic use, modes, riding and buffs are in
// PetQuickslotUse.cpp; the per-pet file in PetSlotFile.cpp.
#include "windows/status/pets/InterPetQuickslot.h"

#include <cstdio>
#include <cstring>

#include "app/Cursor.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "ui/ButtonClass.h"
#include "ui/CheckBoxes.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/WindowPositions.h"
#include "windows/status/pets/PetRecords.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"
#include "windows/slots/SlotClock.h"
#include "framework/LinkTables.h"

namespace {

// Mouse buttons share one code space with keyboard keys in AddKeyHandler: 120 and 121 are buttons
// here, while 42 and 59 to 68 below are keys.
constexpr int kMouseLeft = 120;
constexpr int kMouseRight = 121;
// The slotKind given to the bar's own icons. The kind of the thing behind an icon is in
// QuickClass::entryKind, so code that picks up a bar icon must read that field instead.
constexpr int kQuickEntryKind = 11;
constexpr uint32_t kLowColour = 0xFFFF3232u, kCountColour = 0xC89EF9E4u;

#define DATA "..\\datas\\interface\\DATA\\"
// In the two-element tables, index 0 is the vertical frame and 1 the horizontal one, the same
// index as in frames[] and layoutFrame.
constexpr const char* kFrameImages[2] = {DATA "pet_qSlot_vWindow.bmp", DATA "pet_qSlot_hWindow.bmp"};
constexpr const char* kSwitchImages[2] = {DATA "pet_qSlot_vBtn.bmp", DATA "pet_qSlot_hBtn.bmp"};
constexpr const char* kCloseImage = DATA "pet_qSlot_close.bmp";
constexpr const char* kUnlockImage = DATA "pet_qSlot_unlock.bmp";
constexpr const char* kLockImage = DATA "pet_qSlot_lock.bmp";
constexpr const char* kModeImages[4] = {DATA "pet_passive.bmp", DATA "pet_defense.bmp",
                                        DATA "pet_attack.bmp", DATA "pet_active.bmp"};
constexpr const char* kToggleImages[2][3] = {
    {DATA "pet_qSlot_vCanUse.bmp", DATA "pet_qSlot_vUsing.bmp", DATA "pet_qSlot_vNotUse.bmp"},
    {DATA "pet_qSlot_hCanUse.bmp", DATA "pet_qSlot_hUsing.bmp", DATA "pet_qSlot_hNotUse.bmp"}};
#undef DATA
// Switch, close and lock buttons of each frame.
constexpr int kSwitchXy[2][2] = {{43, 19}, {19, 42}};
// Close and lock trade places between the shapes: the vertical frame has lock, switch, close from
// left to right (x 26, 43, 60), the horizontal one close, switch, lock from top to bottom (y 26,
// 42, 60).
constexpr int kCloseXy[2][2] = {{60, 19}, {19, 26}};
constexpr int kLockXy[2][2] = {{26, 19}, {19, 60}};
constexpr int kDragW[2] = {75, 20}, kDragH[2] = {20, 75};

// Slot positions are relative to the frame, 36 pixels apart along its long side: slot 3 is at (26,
// 142) in the vertical frame and at (141, 26) in the horizontal one.
int SlotX(int frame, int i) { return frame == 0 ? 26 : 33 + 36 * i; }
int SlotY(int frame, int i) { return frame == 0 ? 34 + 36 * i : 26; }
// Buff icons are 16 pixels wide at a step of 19: buff 2 is at (4, 72) in the vertical frame and at
// (72, 4) in the horizontal one.
int BuffX(int frame, int k) { return frame == 0 ? 4 : 34 + 19 * k; }
int BuffY(int frame, int k) { return frame == 0 ? 34 + 19 * k : 4; }

uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32At(const uint8_t* p) {
    // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24
    // would not fit a signed int. Reading by bytes also allows unaligned payload offsets.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t U64At(const uint8_t* p) { return U32At(p) | static_cast<uint64_t>(U32At(p + 4)) << 32; }

// Drops the upper 32 bits and sign-extends the rest, so 0xFFFFFFFF becomes -1. Entries keep ids in
// this form, so an id from a packet or a dragged object must pass through here before it is
// compared with entries[].id.
int64_t Widen(uint64_t id) { return static_cast<int64_t>(static_cast<int32_t>(id)); }

bool BarIndex(int i, const char* op) {
    if (i >= 0 && i < kPetBarSlots)
        return true;
    LogLine("%s slot error :%d", op, i);
    return false;
}

// Without a send link the packet is dropped and the caller is not told; the callers change their
// local state either way.
void Send(const std::vector<uint8_t>& packet) {
    if (const auto& send = ManagerMessages().send)
        send(packet.data(), static_cast<int>(packet.size()));
}

}  // namespace

// The set is built on the first call, so it can be filled in before any bar window exists.
PetQuickslotLinkSet& PetQuickslotLinks() {
    static PetQuickslotLinkSet links;
    return links;
}

// Builds both frames with their own buttons, mode marks and toggles, but a single slot list, buff
// list and set of count texts, which Place moves between the frames. Both frames start hidden;
// ToggleVisible shows one.
InterPetQuickslot::InterPetQuickslot(int x, int y, OBJECT* manager, WindowPosEntry* entry)
    : entry_(entry) {
    classId = 14;
    SetLayer(14);
    owner = manager;
    const int sh = UiShell().ScreenHeight();
    for (int f = 0; f < 2; ++f) {
        int w = 0, h = 0;
        UiShell().ImageFileSize(kFrameImages[f], &w, &h);
        KeepSavedPlaceOnScreen(x, y, w, h);
        // A negative y means the bottom edge. The value is kept for the next pass, so the
        // horizontal frame starts from the y found for the vertical one: with a screen height of
        // 768 and a vertical frame of 400, that is 368.
        if (y < 0)
            y = sh - h;
        InterWindow* frame = new InterWindow(x, y, kFrameImages[f], this, false);
        frame->SetBackFill(false);
        frame->SetEscClose(false);
        frame->SetDragArea(true, 0, kDragW[f], kDragH[f]);
        frame->visible = 0;
        AddFrameKeyHandler(kMouseLeft, frame);
        frames[f] = frame;
        // Click ids tell the controls apart in OnMessage: 10 and 11 switch shape, 12 and 13 close,
        // 14 and 15 lock, 16 to 19 pick a mode, 20 to 29 are the slot toggles. Marks and toggles
        // use the same id in both frames, so either copy acts on the same state.
        if (ButtonClass* b = CreateImageButton(this, frame, static_cast<float>(kSwitchXy[f][0]),
                                               static_cast<float>(kSwitchXy[f][1]),
                                               kSwitchImages[f], 10 + f, 0, 0))
            UiShell().AddKeyHandler(kMouseLeft, b);
        if (ButtonClass* b = CreateImageButton(this, frame, static_cast<float>(kCloseXy[f][0]),
                                               static_cast<float>(kCloseXy[f][1]), kCloseImage,
                                               12 + f, 0, 0))
            UiShell().AddKeyHandler(kMouseLeft, b);
        lockButtons[f] = CreateButtonImagesOnPage(
            this, frame, static_cast<float>(kLockXy[f][0]), static_cast<float>(kLockXy[f][1]),
            kUnlockImage, nullptr, kLockImage, 14 + f, 0, 0);
        if (lockButtons[f])
            UiShell().AddKeyHandler(kMouseLeft, lockButtons[f]);
        for (int m = 0; m < 4; ++m) {
            auto* mark = new CCheckBaks;
            // The marks follow the ten slots: the last slot starts at 34 + 36 * 9 = 358 and ends
            // at 390, and the marks start at 404, 441, 478 and 515.
            const int x1 = f == 0 ? 31 : 403 + 37 * m, y1 = f == 0 ? 404 + 37 * m : 32;
            mark->Create(x1, y1, x1 + 32, y1 + 32, this, 16 + m, nullptr, kModeImages[m], nullptr);
            mark->SetParent(&frame->x, &frame->y, frame, true, false, true);
            mark->SetToolTip(MainTextTable().GetText(static_cast<uint32_t>(1784 + m)));
            // The first mark starts checked to agree with the initial mode of 0.
            mark->SetCheck(m == 0);
            frame->AddControl(mark);
            UiShell().AddKeyHandler(kMouseLeft, mark);
            modeMarks[f][m] = mark;
        }
        for (int i = 0; i < kPetBarSlots; ++i) {
            auto* t = new CCheckBaks;
            // The same 36 pixel step as SlotX and SlotY keeps each toggle beside its slot; a
            // change to one must be made in the other.
            const int x1 = f == 0 ? 60 : 33 + 36 * i, y1 = f == 0 ? 34 + 36 * i : 60;
            t->Create(x1, y1, x1 + 32, y1 + 32, this, 20 + i, kToggleImages[f][0],
                      kToggleImages[f][1], kToggleImages[f][2]);
            t->SetParent(&frame->x, &frame->y, frame, true, false, false);
            frame->AddControl(t);
            UiShell().AddKeyHandler(kMouseLeft, t);
            toggles[f][i] = t;
        }
    }
    // Needs both frames. SwitchOrientation relies on this link to pass the position from one shape
    // to the other.
    InterWindow::LinkWindows(frames[0], frames[1]);
    slots = new ListCtrl(kQuickEntryKind, kPetBarSlots, this);
    slots->listId = kPetBarListId;
    buffList = new ListCtrl(SlotKind::kQuick, kPetBuffSlots, this);
    buffList->listId = kPetBuffListId;
    for (ListCtrl* l : {slots, buffList}) {
        UiShell().AddKeyHandler(kMouseLeft, l);
        UiShell().AddKeyHandler(kMouseRight, l);
    }
    for (int i = 0; i < kPetBarSlots; ++i) {
        countTexts[i] = CreateTextBox(this, frames[0], static_cast<float>(SlotX(0, i)),
                                      static_cast<float>(SlotY(0, i) + 18), 56, 14, "", 0, 0);
        if (countTexts[i])
            countTexts[i]->visible = 0;
    }
    // Comes after the frames, lists and texts exist, because Place uses them all; it gives the
    // lists their parent frame and their slot positions.
    Place(0);
    UiShell().AddKeyHandler(kMouseLeft, this);
    // Shift+F1..F10: the left Shift first, so that its press is seen before an F-key's pressed
    // in the same frame.
    UiShell().AddKeyHandler(42, this);
    // Codes 59 to 68 stand for slots 0 to 9; OnMessage subtracts 59 to get the slot.
    for (int key = 59; key <= 68; ++key)
        UiShell().AddKeyHandler(key, this);
}

InterPetQuickslot::~InterPetQuickslot() {
    HideFrames(frames);
    DeleteOwnedObjects();
}

// The slot list, the count texts and the buff list into a frame, at that frame's positions.
void InterPetQuickslot::Place(int f) {
    // The lists and texts exist once, so they are taken out of the other frame before they join
    // this one; otherwise both frames would hold the same control.
    InterWindow* to = frames[f];
    InterWindow* from = frames[1 - f];
    int32_t xy[2 * kPetBarSlots];
    for (int i = 0; i < kPetBarSlots; ++i) {
        xy[2 * i] = SlotX(f, i);
        xy[2 * i + 1] = SlotY(f, i);
    }
    int32_t bxy[2 * kPetBuffSlots];
    for (int k = 0; k < kPetBuffSlots; ++k) {
        bxy[2 * k] = BuffX(f, k);
        bxy[2 * k + 1] = BuffY(f, k);
    }
    for (ListCtrl* l : {slots, buffList}) {
        if (from)
            from->RemoveControl(l);
        // The list gets the addresses of the frame's coordinates, not a copy of them, so the
        // target frame must outlive the link.
        l->LinkParent(&to->x, &to->y);
        l->ownerFrame = to;
        to->AddControl(l);
    }
    slots->RelayoutSlots(kPetBarSlots, xy);
    buffList->RelayoutSlotsSized(kPetBuffSlots, bxy, 16, 16);
    for (int i = 0; i < kPetBarSlots; ++i) {
        TextBox* t = countTexts[i];
        if (!t)
            continue;
        if (from)
            from->RemoveControl(t);
        t->LinkParent(&to->x, &to->y);
        t->x = SlotX(f, i);
        // The text is 14 high, so an offset of 18 puts it on the bottom edge of a 32 pixel slot.
        t->y = SlotY(f, i) + 18;
        to->AddControl(t);
    }
    layoutFrame = f;
}

bool InterPetQuickslot::Shown() const {
    return (frames[0] && frames[0]->visible) || (frames[1] && frames[1]->visible);
}

// The horizontal frame is tested first, so it wins if both are visible for a moment.
int InterPetQuickslot::ShownOrientation() const {
    if (frames[1] && frames[1]->visible)
        return 1;
    if (frames[0] && frames[0]->visible)
        return 0;
    return -1;
}

OBJECT* InterPetQuickslot::GetOwnPet() const {
    const auto& f = PetQuickslotLinks().ownPet;
    return f ? f() : nullptr;
}

int InterPetQuickslot::PetKindNow() const {
    return PetKind(OwnPetInfo());
}

// Does one of three things: swaps the visible shape, opens the bar in its saved shape (force), or
// shows or hides the current frame. The frame acted on is picked first, from the last shape shown.
// After a swap the returned frame is the one just hidden; the next call picks the new one through
// lastOrientation.
InterWindow* InterPetQuickslot::ToggleVisible(bool switchShape, bool force) {
    // With no pet out, an unforced call changes nothing, so it neither opens nor closes the bar.
    if (!force && !GetOwnPet())
        return current;
    if (lastOrientation == 0 || lastOrientation == 1)
        current = frames[lastOrientation];
    else if (frames[1]->visible)
        current = frames[1];
    else if (frames[0]->visible || !current)
        current = frames[0];
    WindowManager* wm = TheWindowManager();
    // The new frame is made visible before the old one is hidden. With neither visible, a swap
    // shows nothing.
    if (switchShape) {
        if (frames[0]->visible)
            frames[1]->visible = 1;
        else if (frames[1]->visible)
            frames[0]->visible = 1;
        current->visible = 0;
    } else if (force) {
        // The saved open field holds the shape, not a visible flag: 1 is horizontal, anything else
        // or a missing entry is vertical. WritePosition stores it this way.
        const int saved = entry_ && entry_->open == 1 ? 1 : 0;
        frames[saved]->visible = 1;
        // The slot list must be in the frame that is shown, so it moves when the saved shape
        // differs from where it is now.
        if (saved != layoutFrame)
            Place(saved);
        if (wm)
            wm->ShowWindow(frames[saved], true);
    } else if (current->visible) {
        if (wm)
            wm->HideWindow(current);
        current->visible = 0;
    } else {
        current->visible = 1;
        if (wm)
            wm->ShowWindow(current, true);
    }
    const int shown = ShownOrientation();
    // A hidden bar gives -1, which is not stored, so the next toggle brings back the shape last
    // seen.
    if (shown >= 0)
        lastOrientation = shown;
    if (shown >= 0)
        LogLine("pet quick bar shown : %s", shown == 0 ? "vertical" : "horizontal");
    else
        LogLine("pet quick bar hidden");
    return current;
}

// Must run while the old frame is still visible, that is before ToggleVisible swaps the two, since
// it takes the position from the shown frame. It moves the slot list but does not change which
// frame is visible.
void InterPetQuickslot::SwitchOrientation() {
    const int shown = ShownOrientation();
    if (shown >= 0) {
        // One drag step and its end hand the current position to the linked frame.
        InterWindow* f = frames[shown];
        f->dragging = 1;
        f->OnMessage(7, 0, 0);
        f->OnMessage(6, kMouseLeft, 0);
        f->dragging = 0;
    }
    Place(1 - layoutFrame);
}

void InterPetQuickslot::ToggleLock() {
    for (int f = 0; f < 2; ++f) {
        // The old value of locked is passed as the drag switch: when the bar is unlocked, false
        // turns dragging off, and the flag is flipped after the loop. Flipping it earlier would
        // reverse the effect. Both frames change, so the lock survives a change of shape.
        frames[f]->SetDragArea(locked, 0, kDragW[f], kDragH[f]);
        if (lockButtons[f])
            lockButtons[f]->ToggleCheck();
    }
    locked = !locked;
}

void InterPetQuickslot::FitVisibleFrame() {
    const int shown = ShownOrientation();
    if (shown >= 0)
        frames[shown]->FitToScreen();
}

// Pulls frames back after the screen size changes, leaving 10 pixels on the right or 50 at the
// bottom. A tall vertical frame can end above the screen that way: height 580 on a screen of 600
// gives y = -30, which the last test turns into 20, flush with the bottom.
void InterPetQuickslot::ClampToScreen() {
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    for (int f = 0; f < 2; ++f) {
        InterWindow* w = frames[f];
        if (w->x + w->width > sw)
            w->x = sw - w->width - 10;
        if (w->y + w->height > sh)
            w->y = sh - w->height - 50;
        if (f == 0 && w->y < 0)
            w->y = sh - w->height;
    }
}

// ---- Entries ----

void InterPetQuickslot::SetCountText(int slot, int32_t count, bool show) {
    // Writes the number under a slot, in the low colour below 10. With show false the text is
    // blanked as well as hidden.
    TextBox* t = countTexts[slot];
    if (!t)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    t->SetText(show ? text : "");
    t->SetColor(count < 10 ? kLowColour : kCountColour);
    t->visible = show ? 1 : 0;
}

// toggleChecked and toggleEnabled are the real state; the check boxes of both frames are copies.
// Code that changes the arrays must call this, or the boxes keep showing the old state.
void InterPetQuickslot::SyncToggles(int slot) {
    for (int f = 0; f < 2; ++f)
        if (CCheckBaks* t = toggles[f][slot]) {
            t->SetCheck(toggleChecked[slot]);
            t->SetEnable(toggleEnabled[slot]);
        }
}

// The slot's icon object: name, icon and tooltip of the entry, darkened when not usable.
void InterPetQuickslot::SyncIcon(int slot) {
    const PetBarEntry& e = entries[slot];
    if (!e.filled) {
        if (SlotObject* o = slots->At(slot)) {
            // The object may be the one on the cursor (a drag out of this very slot).
            if (Cursor* c = TheCursor(); c && c->draggedObject == o)
                c->OnMessage(kCursorMsgDragEnd, 0, 0);
            // The list entry is cleared before the delete, so the list does not hold a pointer to
            // a freed icon. The cursor has to let go first for the same reason.
            slots->objects[slot] = nullptr;
            delete o;
        }
        return;
    }
    auto* q = dynamic_cast<QuickClass*>(slots->At(slot));
    if (!q) {
        q = new QuickClass(static_cast<uint8_t>(e.kind));
        // A refused icon does not belong to the list, so it is deleted here. An icon already in
        // the slot is reused and only gets new contents.
        if (!slots->InsertSlot(q, slot)) {
            delete q;
            return;
        }
    }
    q->entryKind = static_cast<uint8_t>(e.kind);
    q->itemId = static_cast<uint64_t>(e.id);
    q->available = e.usable ? 1 : 0;
    q->slotKind = kQuickEntryKind;
    if (IsPetItemEntry(e.kind)) {
        // A temporary item is filled from the id to get its texts and icon. The copies take the
        // size of the target arrays, so the source arrays must be at least as large.
        ItemClass item;
        item.ResetItem(static_cast<uint64_t>(e.id), e.count);
        std::memcpy(q->name, item.name, sizeof q->name);
        std::memcpy(q->longText, item.longText, sizeof q->longText);
        q->icon = item.icon;
    } else if (IsPetArtEntry(e.kind)) {
        // The returned object belongs to the caller and is deleted below. Narrowing the id loses
        // nothing, as entries hold sign-extended 32-bit ids.
        if (ChosicClass* c = ChosicClass::ChosicClassFromId(static_cast<int32_t>(e.id))) {
            std::memcpy(q->name, c->name, sizeof q->name);
            std::memcpy(q->longText, c->longText, sizeof q->longText);
            q->icon = c->icon;
            delete c;
        }
    } else {
        // An action's name and icon come from its cell in the pet's action list. If the list or
        // cell is not there, the icon object keeps what it had.
        const auto& list = PetQuickslotLinks().petList;
        ListCtrl* actions = list ? list(kPetActionList) : nullptr;
        if (actions && e.sourceSlot >= 0 && e.sourceSlot < actions->slotCount)
            if (SlotObject* a = actions->At(e.sourceSlot)) {
                std::memcpy(q->name, a->name, sizeof q->name);
                q->icon = a->icon;
            }
    }
}

// Action 1 registers the bag item for the bar slot and 2 takes the registration back. The packet
// is addressed with the low 16 bits of the own pet's id.
void InterPetQuickslot::SendRegShortcut(int64_t id, int bagSlot, int action, int slot) {
    Send(PetRegShortcutPacket(static_cast<uint16_t>(OwnPetInfo().id), static_cast<uint64_t>(id),
                              bagSlot, action, slot));
}

namespace {
// Gives null for a missing list, an index out of range, an empty cell or an object that is not an
// item, so callers need one test.
ItemClass* PetBagItem(int slot) {
    const auto& list = PetQuickslotLinks().petList;
    ListCtrl* bag = list ? list(kPetBagList) : nullptr;
    if (!bag || slot < 0 || slot >= kPetBagSlots || slot >= bag->slotCount)
        return nullptr;
    return dynamic_cast<ItemClass*>(bag->At(slot));
}
}  // namespace

// Gives back what a class 5 or 6 item holds: the registration at the server, or the mark on the
// bag item. The entry itself stays filled. It reads the entry's id and bag slot, so it must run
// before EmptySlot; a second call does nothing because the flag is already down.
void InterPetQuickslot::Release(int slot) {
    PetBarEntry& e = entries[slot];
    if (!e.filled || !IsPetItemEntry(e.kind))
        return;
    const int cls = ClassifyPetItem(static_cast<uint64_t>(e.id));
    if (cls == 5 && registered) {
        registered = false;
        registeredCount = 0;
        SendRegShortcut(e.id, e.sourceSlot, 2, slot);
    } else if (cls == 6 && reserved) {
        reserved = false;
        reservedCount = 0;
        reservedBagSlot = 0xFFFF;
        if (ItemClass* item = PetBagItem(e.sourceSlot))
            item->inUseMark = 0;
    }
}

// Clears the entry first, because SyncIcon decides by it whether to delete the icon. Nothing is
// unregistered here; call Throw, or Release beforehand, when the entry may hold something.
void InterPetQuickslot::EmptySlot(int slot) {
    entries[slot] = PetBarEntry{};
    SyncIcon(slot);
    SetCountText(slot, 0, false);
    toggleChecked[slot] = false;
    toggleEnabled[slot] = false;
    SyncToggles(slot);
}

void InterPetQuickslot::Throw(int slot) {
    if (!BarIndex(slot, "Throw"))
        return;
    if (!entries[slot].filled)
        return;
    Release(slot);
    EmptySlot(slot);
}

// Handles a drop on the bar: reads the dragged object, rejects sources it does not know, releases
// what the slot held, then moves an entry within the bar or sets a new one by kind.
void InterPetQuickslot::RegQuick(int listId, int slot) {
    if (!BarIndex(slot, "RegQuick"))
        return;
    Cursor* cursor = TheCursor();
    auto* held = cursor ? dynamic_cast<SlotObject*>(cursor->draggedObject) : nullptr;
    if (!held || listId != kPetBarListId)
        return;
    // For an icon dragged off the bar slotKind is the general 11, so the real kind is taken from
    // entryKind.
    int kind = held->slotKind;
    if (auto* q = dynamic_cast<QuickClass*>(held); q && held->ListId() == kPetBarListId)
        kind = q->entryKind;
    // Everything needed is read from the dragged object here: a move within the bar empties the
    // source slot, and SyncIcon then deletes this very object.
    const int source = held->ListId();
    const int sourceSlot = held->SlotIndex();
    const int64_t id = Widen(held->itemId);
    int32_t count = 0;
    if (FindItemRecord(static_cast<uint64_t>(id)))
        if (auto* item = dynamic_cast<ItemClass*>(held))
            count = static_cast<int32_t>(item->count);
    if (source == kPetBarListId && sourceSlot == slot)
        return;
    if (source != kPetBagList && source != kPetSkillPageA && source != kPetSkillPageB &&
        source != kPetBarListId && source != kPetActionList)
        return;
    const int cls = IsPetItemEntry(kind) ? ClassifyPetItem(static_cast<uint64_t>(id)) : 0;
    // The bar holds one class 5 and one class 6 item at a time. A second from outside is refused
    // before the target is touched; moves within the bar are exempt, as they bring the same item.
    if (source != kPetBarListId && ((cls == 5 && registered) || (cls == 6 && reserved)))
        return;
    const bool occupied = entries[slot].filled;
    if (occupied)
        Release(slot);
    if (source == kPetBarListId) {
        MoveSlot(slot, sourceSlot, occupied);
        return;
    }
    bool placed = false;
    if (IsPetItemEntry(kind) && IsPetItem(static_cast<uint64_t>(id)))
        placed = SetItemEntry(id, kind, count, slot, source, sourceSlot, false);
    else if (IsPetArtEntry(kind) && GetPetMugongKind(PetKindNow(), id) != 0)
        placed = SetMugongEntry(id, kind, slot, source, sourceSlot, false);
    else if (kind == kPetEntryAction)
        placed = SetActionEntry(id, kind, slot, source, sourceSlot);
    // The old entry has been released by now, so a refused drop takes it off the bar too instead
    // of leaving it there without its registration or mark.
    if (!placed) {
        Throw(slot);
        return;
    }
    // An id sits in one slot at most: dropping something already in slot 2 onto slot 5 empties
    // slot 2.
    for (int i = 0; i < kPetBarSlots; ++i)
        if (i != slot && entries[i].filled && entries[i].id == id)
            Throw(i);
}

// Fills the slot with an item and takes the registration or reservation that classes 5 and 6 need.
// Returns false for a bad slot or when such an item has no count left, in which case the slot is
// emptied. With quiet the toggle state stays as it was.
bool InterPetQuickslot::SetItemEntry(int64_t id, int kind, int32_t count, int slot,
                                     int sourceList, int sourceSlot, bool quiet) {
    if (!BarIndex(slot, "SetItemEntry"))
        return false;
    PetBarEntry& e = entries[slot];
    e.filled = true;
    e.kind = kind;
    e.id = id;
    e.count = count;
    e.sourceList = sourceList;
    e.sourceSlot = sourceSlot;
    e.usable = true;
    const int cls = ClassifyPetItem(static_cast<uint64_t>(id));
    ItemClass* source = sourceList == kPetBagList ? PetBagItem(sourceSlot) : nullptr;
    if (cls == 5) {
        // The count is read afresh from the bag. If the item is not found there, the earlier
        // registeredCount decides, and that is 0 after a Release.
        if (source)
            registeredCount = static_cast<int32_t>(source->count);
        if (registeredCount <= 0) {
            // Throw works on the entry just written, so a registration that still stands is taken
            // back at the server as well.
            Throw(slot);
            return false;
        }
        // An entry set again while registered sends no second request.
        if (!registered)
            SendRegShortcut(id, sourceSlot, 1, slot);
        registered = true;
        SetCountText(slot, 0, false);
    } else if (cls == 6) {
        if (source)
            reservedCount = static_cast<int32_t>(source->count);
        if (reservedCount <= 0) {
            Throw(slot);
            return false;
        }
        if (source)
            source->inUseMark = 1;
        reserved = true;
        reservedBagSlot = sourceSlot;
        SetCountText(slot, 0, false);
    } else {
        SetCountText(slot, count, count > 0);
    }
    // Classes 5 and 6 start with the toggle on, classes 3 and 4 get a disabled toggle, and other
    // items start with it off but available.
    if (!quiet) {
        toggleEnabled[slot] = true;
        toggleChecked[slot] = false;
        if (cls == 5 || cls == 6)
            toggleChecked[slot] = true;
        if (cls == 3 || cls == 4)
            toggleEnabled[slot] = false;
    }
    SyncIcon(slot);
    SyncToggles(slot);
    return true;
}

bool InterPetQuickslot::SetMugongEntry(int64_t id, int kind, int slot, int sourceList,
                                       int sourceSlot, bool quiet) {
    if (!BarIndex(slot, "SetMugongEntry"))
        return false;
    PetBarEntry& e = entries[slot];
    // Read before the reset below, so that setting the same art in its slot again does not cut
    // short a running cool-down. A different id starts without one.
    const uint64_t coolEnd = e.filled && e.id == id ? e.coolEndMs : 0;
    e = PetBarEntry{};
    e.filled = true;
    e.kind = kind;
    e.id = id;
    e.sourceList = sourceList;
    e.sourceSlot = sourceSlot;
    e.coolEndMs = coolEnd;
    // Depends on the pet's kind and on riding, so it holds for the moment of the call and must be
    // worked out again when either changes.
    e.usable = PetEntryUsable(kind, id, PetKindNow(), riding);
    SetCountText(slot, 0, false);
    if (!quiet) {
        toggleEnabled[slot] = e.usable;
        toggleChecked[slot] = false;
    }
    SyncIcon(slot);
    SyncToggles(slot);
    return true;
}

bool InterPetQuickslot::SetActionEntry(int64_t id, int kind, int slot, int sourceList,
                                       int sourceSlot) {
    if (!BarIndex(slot, "SetActionEntry"))
        return false;
    // Checked before the entry is touched, so a false return leaves the slot as it was.
    if (sourceSlot < 0 || sourceSlot >= kPetActionCount || id < kPetActionFirst ||
        id > kPetActionLast)
        return false;
    PetBarEntry& e = entries[slot];
    e = PetBarEntry{};
    e.filled = true;
    e.kind = kind;
    e.id = id;
    e.sourceList = sourceList;
    e.sourceSlot = sourceSlot;
    e.usable = PetEntryUsable(kind, id, PetKindNow(), riding);
    SetCountText(slot, 0, false);
    // Actions have no automatic use, so the toggle is off and disabled.
    toggleEnabled[slot] = false;
    toggleChecked[slot] = false;
    SyncIcon(slot);
    SyncToggles(slot);
    return true;
}

// Moves an entry by clearing both slots and setting them again through the Set methods. With swap
// the target's old entry goes to the source slot, otherwise it is dropped. The caller must have
// released the target's entry already, as RegQuick does.
void InterPetQuickslot::MoveSlot(int target, int source, bool swap) {
    if (!BarIndex(target, "index1") || !BarIndex(source, "index2"))
        return;
    if (!entries[source].filled)
        return;
    // Both entries are copied first, since emptying and refilling overwrites the originals.
    const PetBarEntry moving = entries[source];
    const PetBarEntry staying = entries[target];
    // Lets SetItemEntry register the item again under its new slot: moving a class 5 item from
    // slot 2 to 7 sends action 2 for slot 2, then action 1 for slot 7. Without this the server
    // would still have slot 2.
    Release(source);
    auto fill = [this](int slot, const PetBarEntry& from) {
        if (IsPetItemEntry(from.kind))
            SetItemEntry(from.id, from.kind, from.count, slot, from.sourceList, from.sourceSlot,
                         false);
        else if (IsPetArtEntry(from.kind))
            SetMugongEntry(from.id, from.kind, slot, from.sourceList, from.sourceSlot, false);
        else
            SetActionEntry(from.id, from.kind, slot, from.sourceList, from.sourceSlot);
    };
    EmptySlot(source);
    if (swap && staying.filled)
        fill(source, staying);
    // SetItemEntry does not write each field, so the reset keeps a value such as the old cool-down
    // end from passing to the new entry.
    entries[target] = PetBarEntry{};
    fill(target, moving);
}

void InterPetQuickslot::Clear() {
    // The shape is noted before the frames are hidden, so that the bar can come back in the same
    // one.
    const int shown = ShownOrientation();
    if (shown >= 0)
        lastOrientation = shown;
    SelectMode(16, true);
    // Throw rather than a plain reset, so that a registration or a mark in the bag is given back
    // too.
    for (int i = 0; i < kPetBarSlots; ++i)
        Throw(i);
    // The records go together with the list, so that none keeps a pointer to an icon of the
    // cleared list.
    for (PetBuffIcon& b : buffs)
        b = PetBuffIcon{};
    buffList->Clear();
    WindowManager* wm = TheWindowManager();
    for (InterWindow* f : frames) {
        if (wm)
            wm->HideWindow(f);
        f->visible = 0;
    }
    riding = false;
}

// ---- Answers ----

void InterPetQuickslot::OnUseItemResult(const uint8_t* p, int n) {
    if (n < 20)
        return;
    // Bit 7 only keeps the chat line quiet; the received message stays as it came.
    const uint8_t result = p[12] & 0x7F;
    if (result == 0)
        return;
    const int64_t id = Widen(U64At(p + 4));
    const int32_t remaining = static_cast<int32_t>(U32At(p + 16));
    for (int i = 0; i < kPetBarSlots; ++i) {
        PetBarEntry& e = entries[i];
        if (!e.filled || e.id != id)
            continue;
        if (remaining <= 0) {
            Throw(i);
            return;
        }
        e.count = remaining;
        const int cls = ClassifyPetItem(static_cast<uint64_t>(id));
        // Classes 5 and 6 show no number on the bar, so only the stored count changes.
        if (cls != 5 && cls != 6)
            SetCountText(i, remaining, true);
        return;
    }
}

void InterPetQuickslot::OnItemMoved(const uint8_t* p, int n) {
    // The last byte read is p[37], hence 38. Drops on the bar itself are left to RegQuick.
    if (n < 38 || U32At(p) == 0 || !GetOwnPet() || p[36] == kPetBarListId)
        return;
    const int64_t id = Widen(U64At(p + 20));
    const uint32_t amount = U32At(p + 8);
    for (int i = 0; i < kPetBarSlots; ++i) {
        PetBarEntry& e = entries[i];
        // The id alone is not enough: the entry must also come from the slot the item was moved
        // from.
        if (!e.filled || e.id != id || e.sourceSlot != p[5])
            continue;
        if (p[6] == kPetBagList) {
            e.count += static_cast<int32_t>(amount);
            e.sourceList = static_cast<int8_t>(p[36]);
            e.sourceSlot = p[37];
            SetCountText(i, e.count, true);
        } else if (p[4] == kPetBagList) {
            e.count -= static_cast<int32_t>(amount);
            // With a count of 20, moving 5 out leaves 15 on the bar; moving out all 20 gives 0 and
            // removes the entry.
            if (e.count < 1)
                Throw(i);
            else
                SetCountText(i, e.count, true);
        } else {
            Throw(i);
        }
        return;
    }
}

// Sets and clears the in-use marks in the pet bag from the server's answer. Answers whose header
// does not carry the own pet's id are ignored.
void InterPetQuickslot::OnRegShortcutResult(const uint8_t* p, int n, int headerId) {
    if (n < 12 || headerId != static_cast<int>(OwnPetInfo().id & 0xFFFF))
        return;
    const int bagSlot = p[8];
    // Only the pet bag's sixteen slots can be marked.
    if (bagSlot >= kPetBagSlots) {
        LogLine("dPremiumPlus slot error :%d", bagSlot);
        return;
    }
    const int16_t action = static_cast<int16_t>(U16At(p + 10));
    if (action == 1) {
        if (ItemClass* item = PetBagItem(bagSlot))
            item->inUseMark = 1;
        LogLine("pet shortcut registered : %llu", static_cast<unsigned long long>(U64At(p)));
    } else if (action == 4) {
        // Clearing goes by id, not by the slot in the answer, so each bag item with this id loses
        // its mark. The full 64-bit id is compared here, unlike in the bar's entries.
        const uint64_t id = U64At(p);
        for (int s = 0; s < kPetBagSlots; ++s)
            if (ItemClass* item = PetBagItem(s); item && item->itemId == id)
                item->inUseMark = 0;
    }
}

// Walks the records until it finds the own pet and then opens the bar if it is hidden. The walk is
// bounded by the received length as well as by the count in the packet.
void InterPetQuickslot::OnUserInfo(const uint8_t* p, int n) {
    if (n < 4)
        return;
    const uint32_t records = U32At(p);
    int at = 4;
    for (uint32_t r = 0; r < records && at + 4 <= n; ++r) {
        const uint32_t id = U32At(p + at);
        // The step depends on the record's id: after a 280 byte record at offset 4 the next is at
        // 284, after an 84 byte one at 88. A wrong size would make the walk read ids from the
        // middle of a record.
        const int size = id >= 40000 && id <= 49999 ? 84 : 280;
        if (id >= 40000 && id <= 0xFFFF && IsOwnPetId(static_cast<int>(id))) {
            if (!Shown())
                ToggleVisible(false, true);
            return;
        }
        at += size;
    }
}

void InterPetQuickslot::OnSummonResult(const uint8_t* p, int n, bool forOwnPet) {
    if (n < 8)
        return;
    if (U32At(p) == 0 || U32At(p + 4) == 1)
        SelectMode(16, true);
    if (forOwnPet)
        ClearSlotValues();
}

// Splits a packet into the header's id at offset 0, the opcode at 2 and the payload from 6, and
// passes the payload on. Answers about a pet's own doings count only when the header names the own
// pet.
void InterPetQuickslot::OnPacket(const uint8_t* packet, int length) {
    if (!packet || length < 6)
        return;
    const int id = U16At(packet);
    const uint16_t opcode = U16At(packet + 2);
    const uint8_t* p = packet + 6;
    const int n = length - 6;
    const bool ownPet = id >= 40000 && IsOwnPetId(id);
    switch (opcode) {
        case 10:
            if (!ownPet)
                break;
            ClearSlotValues();
            OnAttackCoolTime(p, n);
            // The id read lies at offset 24, so 28 bytes are needed.
            if (n >= 28)
                RestartAutoUseTimers(static_cast<int32_t>(U32At(p + 24)));
            break;
        case 27:
            // Not tied to the header's id; OnItemMoved makes its own check that a pet is out.
            OnItemMoved(p, n);
            break;
        case 59:
            if (!ownPet)
                break;
            // Runs before OnUseItemResult, which may take the used entry off the bar.
            if (n >= 13 && (p[12] & 0x7F) == 1)
                RestartAutoUseTimers(Widen(U64At(p + 4)));
            OnUseItemResult(p, n);
            break;
        case 61:
            if (!ownPet)
                break;
            ClearSlotValues();
            OnMugongUseCoolTime(p, n);
            OnMugongBuffAdded(p, n);
            if (n >= 5 && p[4] == 1)
                RestartAutoUseTimers(static_cast<int32_t>(U32At(p)));
            break;
        case 100:
            if (ownPet)
                OnUserInfo(p, n);
            break;
        case 135:
            if (!ownPet)
                break;
            ClearSlotValues();
            OnBuffRemoved(p, n);
            OnItemBuffAdded(p, n);
            break;
        case kPetRegShortcutResult:
            OnRegShortcutResult(p, n, id);
            break;
        case 4177:
            OnSummonResult(p, n, ownPet);
            break;
        case 4181:
            // Gets the whole packet with its header, unlike the other handlers.
            OnPetAction(packet, length);
            break;
        default:
            break;
    }
}

// Runs on each update, so the saved entry follows the shown frame. While the bar is hidden the
// last place and shape are kept.
void InterPetQuickslot::WritePosition() {
    if (!entry_)
        return;
    const int shown = ShownOrientation();
    if (shown < 0)
        return;
    entry_->x = frames[shown]->x;
    entry_->y = frames[shown]->y;
    entry_->open = static_cast<uint8_t>(shown);
}

// Takes keys, the per-frame update, server packets, clicks and screen changes, and returns 1 for
// each message, handled or not.
intptr_t InterPetQuickslot::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kPress:
            if (param == 42 || param == 54)
                shiftHeld = true;
            // Shift with key 59 uses slot 0, with key 68 slot 9. The keys do nothing while a
            // window is busy or a shop is open.
            if (!WindowBusyFlag && shiftHeld && param >= 59 && param <= 68) {
                const auto& busy = PetQuickslotLinks().shopBusy;
                if (!(busy && busy()))
                    ActionQuick(static_cast<int>(param - 59));
            }
            break;
        case UiMessageKind::kRelease:
            if (param == 42 || param == 54)
                shiftHeld = false;
            break;
        case UiMessageKind::kUpdate: {
            const uint64_t now = SlotTickMs();
            // The first update has no earlier time and counts as 0 seconds; otherwise the whole
            // clock value would pass as one frame. The time is stored even without a pet, so a pet
            // coming out does not meet one huge step.
            const float dt = lastFrameMs_ ? static_cast<float>(now - lastFrameMs_) / 1000.0f : 0.0f;
            lastFrameMs_ = now;
            if (GetOwnPet() && !WindowBusyFlag)
                UpdateAutoUse(dt);
            WritePosition();
            break;
        }
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                OnPacket(p, PetPacketLength(p));
            }
            break;
        case UiMessageKind::kClick: {
            if (WindowBusyFlag)
                break;
            const int id = static_cast<int>(param);
            if (id == 10 || id == 11) {
                if (!locked) {
                    // The order matters: the position is handed over while the old frame is
                    // visible, then the frames swap, then the new shape, which may stick out from
                    // the same position, is fitted to the screen.
                    SwitchOrientation();
                    ToggleVisible(true, false);
                    FitVisibleFrame();
                }
            } else if (id == 12 || id == 13) {
                ToggleVisible(false, false);
            } else if (id == 14 || id == 15) {
                ToggleLock();
            } else if (id >= 16 && id <= 19) {
                SelectMode(id, false);
            } else if (id >= 20 && id <= 29) {
                ToggleAutoUse(id - 20);
            }
            break;
        }
        case ObjectMessageKind::kScreenSizeChanged:
            ClampToScreen();
            break;
        default:
            break;
    }
    return 1;
}

CLIENT_LINK_TABLE(PetQuickslotLinkSet, PetQuickslotLinks(), ownPet, requestSummon, shopBusy,
                  petList, petSpeed);
