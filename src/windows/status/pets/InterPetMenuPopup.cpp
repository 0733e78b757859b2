/*
 * Shows a four-entry popup that follows the HUD's pet box and turns clicks into actions of other
 * windows. All input arrives through OnMessage: updates move the frame and watch the mouse,
 * presses outside close it, and clicks go to the pet status window or to the quick-slot link. Show
 * resets the entered flag that decides when leaving the popup closes it. The link table has to be
 * filled from elsewhere before the last entry does anything.
 */
#include "windows/status/pets/InterPetMenuPopup.h"

#include "framework/Log.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/status/pets/InterPetStatus.h"
#include "framework/LinkTables.h"

namespace {

constexpr const char* kImage = "..\\datas\\interface\\DATA\\pet_menu.bmp";
constexpr int kMouseLeft = 120;
constexpr int kPanelOffsetX = 194;

struct Entry {
    int id;
    const char* image;
    int x1, y1, x2, y2;
};
// The ids carry meaning: 6 to 8 become 0 to 2 for the pet status window's OnButton, and 9 is the
// quick-slot entry. Corners are inclusive, so rows 8 to 23 and 24 to 39 touch without overlapping.
constexpr Entry kEntries[4] = {
    {6, "..\\datas\\interface\\DATA\\pet_btn_state.bmp", 12, 8, 141, 23},
    {7, "..\\datas\\interface\\DATA\\pet_btn_inven.bmp", 12, 24, 141, 39},
    {8, "..\\datas\\interface\\DATA\\pet_btn_mugong.bmp", 12, 40, 141, 55},
    {9, "..\\datas\\interface\\DATA\\pet_btn_quick.bmp", 12, 56, 141, 71},
};

InterPetStatus* PetStatus() {
    return g_pIFManager ? dynamic_cast<InterPetStatus*>(
                              g_pIFManager->Window(InterfaceWindowSlot::kInterPetStatus))
                        : nullptr;
}

}  // namespace

// The table is created on the first call, so it can be used during static initialisation in any
// order.
PetMenuLinkSet& PetMenuLinks() {
    static PetMenuLinkSet links;
    return links;
}

InterPetMenuPopup::InterPetMenuPopup(int x, int y, OBJECT* hud) {
    classId = 14;
    SetLayer(14);
    owner = hud;
    frame = new InterWindow(x, y, kImage, this, false);
    frame->SetBackFill(false);
    frame->SetDragBar(false);
    frame->visible = 0;
    AddFrameKeyHandler(kMouseLeft, frame);
    // The entries are the popup's own buttons (a frame's buttons only switch its pages).
    for (const Entry& e : kEntries)
        if (ButtonClass* b = CreateImageButton(this, frame, static_cast<float>(e.x1),
                                               static_cast<float>(e.y1), e.image, e.id, 0, 0)) {
            // The inclusive corners become exclusive ones: 12 to 141 gives a rectangle from 12 to
            // 142, 130 pixels wide.
            b->SetRect(e.x1, e.y1, e.x2 + 1, e.y2 + 1);
            UiShell().AddKeyHandler(kMouseLeft, b);
        }
    UiShell().AddKeyHandler(kMouseLeft, this);
}

InterPetMenuPopup::~InterPetMenuPopup() {
    HideFrames({frame});
    DeleteOwnedObjects();
}

bool InterPetMenuPopup::Shown() const {
    return frame && frame->visible;
}

// Clearing the entered flag on each call lets a popup opened away from the mouse stay up until the
// mouse has reached it once.
void InterPetMenuPopup::Show(bool on) {
    WindowManager* wm = TheWindowManager();
    entered = false;
    if (on) {
        // The manager raises the frame; showing it is the caller's.
        frame->visible = 1;
        if (wm)
            wm->ShowWindow(frame, true);
        LogLine("pet menu shown at %d %d", frame->x, frame->y);
    } else {
        // Logged before hiding, because Shown() would be false afterwards. A call while already
        // hidden logs nothing.
        if (Shown())
            LogLine("pet menu closed");
        if (wm)
            wm->HideWindow(frame);
        else
            frame->visible = 0;
    }
}

intptr_t InterPetMenuPopup::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case UiMessageKind::kPress:
            if (Shown() && param == kMouseLeft &&
                !CursorInRect(frame->x, frame->y, frame->width, frame->height))
                Show(false);
            break;
        case UiMessageKind::kUpdate: {
            const auto& petBox = HudWindowLinks().petBox;
            // The frame follows the pet box even while hidden, so it is already in place when
            // shown. Without the link or a box it keeps its last position.
            if (InterWindow* box = petBox ? petBox() : nullptr) {
                frame->x = box->x + kPanelOffsetX;
                frame->y = box->y;
            }
            if (!Shown())
                break;
            const bool over = CursorInRect(frame->x, frame->y, frame->width, frame->height);
            if (over) {
                entered = true;
            } else if (entered) {
                Show(false);
                entered = false;
            }
            break;
        }
        case UiMessageKind::kClick: {
            if (!Shown())
                break;
            const int id = static_cast<int>(param);
            // Entry 7, for example, opens the pet status window if it is closed and then calls its
            // OnButton(1). An open window isn't toggled, as that would close it.
            if (id >= 6 && id <= 8) {
                if (InterPetStatus* w = PetStatus()) {
                    if (!w->Shown())
                        w->Toggle();
                    w->OnButton(id - 6);
                }
            } else if (id == 9) {
                if (const auto& toggle = PetMenuLinks().toggleQuickSlots)
                    toggle();
            }
            break;
        }
        default:
            break;
    }
    return 1;
}

CLIENT_LINK_TABLE(PetMenuLinkSet, PetMenuLinks(), toggleQuickSlots);
