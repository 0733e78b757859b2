/*
 * Builds the action window and its entries and keeps both in step with what is unlocked. The
 * constructor lays out a two-page frame with one slot grid per page and fills the grids with
 * MacroClass entries, which look up their icon and name from an action id. Entries on the second
 * page are tracked by specialCount: slots below it are in use, AddAction puts the next one at that
 * index, and ClearExtraActions takes the count back to the built-in four. Each update message
 * copies the frame's position, open state and page to the globals that other windows read.
 */
#include "windows/skills/InterMacro.h"

#include <cstdio>

#include "framework/GameDataTables.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "ui/BoundedCopy.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/WindowPositions.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"

const char* const kMacroPages[2] = {"..\\datas\\interface\\data\\inter_macro_1.bmp",
                                    "..\\datas\\interface\\data\\inter_macro_2.bmp"};
int32_t MacroPage = 0;

namespace {

constexpr const char* kSizeImage = "..\\datas\\interface\\DATA\\inventory_box_item.bmp";
constexpr int kMouseLeft = 120;
// The order here is the slot order: the constructor puts entry i into slot i, so the sixth slot
// holds 8100008. The ids are not consecutive, so an id can't be worked out from its slot.
constexpr uint32_t kActions[kActionSlots] = {8000001, 8000002, 8000003, 8000004,
                                             8000005, 8100008, 8100001, 8100002,
                                             8100003, 8100004, 8100006, 8100007};
// The toggle actions: never in the built-in list, kept for the war notices that switch them.
constexpr uint32_t kToggleActions[2] = {8000006, 8000007};

// Linear search of the item table, giving the record's position or -1 when the id is absent.
// Callers must test for -1 before using the result as an index or adding an offset to it.
int ItemIndex(uint64_t id) {
    const auto& items = GameData().items;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Id() == id)
            return static_cast<int>(i);
    return -1;
}

bool IsToggle(uint64_t id) {
    return id == kToggleActions[0] || id == kToggleActions[1];
}

}  // namespace

MacroClass::MacroClass() : SlotObject(kMacroClassId, kMacroKindAction, 0) {}

MacroClass::MacroClass(InterWindow* ownerFrame) : MacroClass() {
    frame = ownerFrame;
}

// Also turns on learned, available and visible, so an entry that should start hidden must have its
// flags cleared after this call, not before.
void MacroClass::Set(uint32_t id, int kind, int recordIndex) {
    itemId = id;
    slotKind = kind;
    learned = 1;
    available = 1;
    visible = 1;
    char path[128];
    std::snprintf(path, sizeof path, "..\\datas\\interface\\item\\%u.d2s", id);
    LoadIcon(path);
    // A caller that already knows the record position passes it and saves the search. An index
    // outside the table is dropped by the range check below, and the name then stays as it was
    // while the icon is still loaded.
    const int index = recordIndex >= 0 ? recordIndex : ItemIndex(id);
    const auto& items = GameData().items;
    if (index >= 0 && static_cast<size_t>(index) < items.size())
        uitext::CopyBounded(name, sizeof name, std::string(items[static_cast<size_t>(index)].Name()).c_str());
}

// Draws only in the main pass and only while visible. The kind query is answered with slotKind,
// which tells a first-page entry (5) from a special one (6); other messages get 1.
intptr_t MacroClass::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain && visible)
        DrawSlotIcon(*this, itemId == 0 || learned == 0, false);
    else if (kind == SlotQuery::kSlotKind)
        return slotKind;
    return 1;
}

InterMacro::InterMacro(int x, int y, int open, IFManager* manager) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = manager;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kSizeImage, &w, &h);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // Pulls a saved position back on screen, leaving 10 pixels at the right and 50 at the bottom.
    // With a 1024 wide screen and a 250 wide image, x is at most 764. The zero test comes last, so
    // on a screen too small for the window the top left corner stays in view.
    if (x + w > sw - 10)
        x = sw - 10 - w;
    if (y + h > sh - 50)
        y = sh - 50 - h;
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
    frame = new InterWindow(x, y, kMacroPages, 2, this);
    frame->SetBackFill(false);
    frame->SetTitle(InterfaceTextTable().GetText(11), false);
    AddFrameKeyHandler(kMouseLeft, frame);
    frame->AddPageButton(1, 56, 58, 106, 73, nullptr, 1);
    frame->AddPageButton(2, 150, 58, 200, 73, nullptr, 0);

    static const int32_t kActionXy[2 * kActionSlots] = {40, 112, 88, 112, 137, 112, 185, 112,
                                                        40, 164, 88, 164, 137, 164, 185, 164,
                                                        40, 216, 88, 216, 137, 216, 185, 216};
    int32_t specialXy[2 * kSpecialSlots];
    static const int kX[4] = {40, 88, 137, 185};
    // Four columns with rows 52 pixels apart: slot 5 is column 1, row 1, at (88, 164), and the
    // last slot, 18, is at (137, 320).
    for (int i = 0; i < kSpecialSlots; ++i) {
        specialXy[2 * i] = kX[i % 4];
        specialXy[2 * i + 1] = 112 + 52 * (i / 4);
    }
    actionList = CreateGrid(this, frame, kActionListId, kMacroKindAction, kActionSlots, kActionXy);
    specialList =
        CreateGrid(this, frame, kSpecialListId, kMacroKindSpecial, kSpecialSlots, specialXy, {1});
    for (int i = 0; i < kActionSlots; ++i) {
        auto* m = new MacroClass(frame);
        m->macroWindowEntry = 1;
        m->Set(kActions[i], kMacroKindAction);
        if (IsToggle(kActions[i]))
            m->learned = 0, m->visible = 0;
        // A grid that takes the entry owns it; on refusal it is still ours and must be deleted
        // here.
        if (!actionList->InsertSlot(m, i))
            delete m;
    }
    // One search serves all the built-in specials: their records are taken to follow each other in
    // the item table, in id order. When the first one is missing, -1 makes Set search for each id
    // by itself.
    const int first = ItemIndex(kFirstSpecialAction);
    for (int i = 0; i < kBuiltInSpecials; ++i) {
        auto* m = new MacroClass(frame);
        m->macroWindowEntry = 1;
        m->Set(kFirstSpecialAction + static_cast<uint32_t>(i), kMacroKindSpecial,
               first >= 0 ? first + i : -1);
        if (!specialList->InsertSlot(m, i))
            delete m;
    }
    frame->visible = 0;
    if (open)
        Toggle();
}

InterMacro::~InterMacro() {
    HideFrames({frame});
    DeleteOwnedObjects();
}

bool InterMacro::Shown() const {
    return frame && frame->visible;
}

// Keeps the frame's visible flag and the window object's own equal; both must change together.
// Showing and hiding still work on the flags alone when there is no window manager.
void InterMacro::Toggle() {
    WindowManager* wm = TheWindowManager();
    if (frame->visible) {
        frame->visible = visible = 0;
        if (wm)
            wm->HideWindow(frame);
    } else {
        frame->visible = visible = 1;
        if (wm)
            wm->ShowWindow(frame, true);
    }
}

// Looks at the special list only, and only below specialCount, so an entry beyond the count does
// not make its action look present.
bool InterMacro::HasAction(uint64_t id) const {
    for (int i = 0; i < specialCount && i < kSpecialSlots; ++i)
        if (const SlotObject* o = specialList->At(i); o && o->itemId == id)
            return true;
    return false;
}

// Appends at specialCount and does nothing once all 19 slots are used. It does not look for
// duplicates; AddUnlockedActions asks HasAction first.
void InterMacro::AddAction(uint64_t id) {
    if (specialCount >= kSpecialSlots)
        return;
    const int first = ItemIndex(kFirstSpecialAction);
    auto* m = new MacroClass(frame);
    m->macroWindowEntry = 1;
    m->Set(static_cast<uint32_t>(id), kMacroKindSpecial,
           first >= 0 ? first + static_cast<int>(id - kFirstSpecialAction) : -1);
    // An entry left past the count (the extra actions cleared) gives its slot up: the grid's
    // insert would lay the new one over it.
    delete specialList->objects[specialCount];
    specialList->objects[specialCount] = nullptr;
    if (!specialList->InsertSlot(m, specialCount)) {
        delete m;
        return;
    }
    ++specialCount;
}

void InterMacro::ClearExtraActions() {
    for (int i = kBuiltInSpecials; i < kSpecialSlots; ++i)
        specialList->RemoveSlot(i);
    specialCount = kBuiltInSpecials;
}

// Bit b stands for action id 8200001 + b, so bit 4 unlocks 8200005 and bit 18 unlocks 8200019.
// Bits 0 to 3 are skipped because those four ids are built in. Calling it again with the same mask
// adds nothing, and a cleared bit removes nothing.
void InterMacro::AddUnlockedActions(uint64_t mask) {
    for (int b = 4; b <= 18; ++b) {
        const uint64_t id = kFirstSpecialAction + static_cast<uint64_t>(b);
        if ((mask >> b & 1) && !HasAction(id))
            AddAction(id);
    }
}

void InterMacro::ResetToggleActions() {
    for (int i = 0; i < kActionSlots; ++i)
        if (auto* m = dynamic_cast<MacroClass*>(actionList->At(i)); m && IsToggle(m->itemId))
            m->learned = 0, m->visible = 0;
}

void InterMacro::EnableToggleActions() {
    for (int i = 0; i < kActionSlots; ++i)
        if (auto* m = dynamic_cast<MacroClass*>(actionList->At(i)); m && IsToggle(m->itemId))
            m->learned = 1, m->visible = 1;
}

intptr_t InterMacro::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case UiMessageKind::kUpdate: {
            WindowPosEntry& pos = TheWindowPositions().macro;
            pos.x = frame->x;
            pos.y = frame->y;
            pos.open = frame->visible ? 1 : 0;
            MacroPage = frame->GetPage();
            break;
        }
        case UiMessageKind::kClick:
            // Button 0 only closes: the Shown test keeps a click that arrives while the window is
            // hidden from opening it.
            if (param == 0 && Shown())
                Toggle();
            break;
        case ObjectMessageKind::kScreenSizeChanged:
            frame->ClampToScreen();
            break;
        case kMsgResetToggleActions:
            ResetToggleActions();
            break;
        default:
            break;
    }
    return 1;
}
