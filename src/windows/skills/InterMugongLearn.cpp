/*
 * Puts a frame with two buttons between a prepared item use and its packet. The caller stores the
 * use with SetPendingUse and then calls Show(true); a button press comes back to OnMessage, where
 * OK builds the request from `pending` and sends it, and either button hides the frame. Hiding
 * leaves `pending` as it was, so a new use has to be stored before the next Show(true).
 */
#include "windows/skills/InterMugongLearn.h"

#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/skills/SkillPackets.h"

const char* const kMugongLearnFrameImage = "..\\datas\\interface\\data\\mugongLearn.bmp";

namespace {

constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr int kMouseLeft = 120;

}  // namespace

InterMugongLearn::InterMugongLearn(IFManager* manager) {
    classId = ObjectClassId::kInterface;
    SetLayer(17);
    owner = manager;
    frame = new InterWindow(0, kBookFrameY, kMugongLearnFrameImage, this, false);
    frame->SetBackFill(false);
    frame->ShowCloseButton(false);
    frame->SetDragBar(false);
    frame->visible = 0;
    AddFrameKeyHandler(kMouseLeft, frame);
    CreateSizedButton(this, frame, 39, 281, kOkImage, kBookOkButton);
    CreateSizedButton(this, frame, 104, 281, kCancelImage, kBookCancelButton);
    Recentre();
}

InterMugongLearn::~InterMugongLearn() {
    HideFrames({frame});
    DeleteOwnedObjects();
}

void InterMugongLearn::Recentre() {
    int w = 0, h = 0;
    UiShell().ImageFileSize(kMugongLearnFrameImage, &w, &h);
    // A 224 pixel wide image on a 1024 pixel wide screen gives x = 400.
    frame->x = (UiShell().ScreenWidth() - w) / 2;
    frame->y = kBookFrameY;
}

bool InterMugongLearn::Shown() const {
    return frame && frame->visible;
}

void InterMugongLearn::Show(bool show) {
    ShowFrame(frame, show);
}

bool InterMugongLearn::CloseOnEscape() {
    // The result tells the caller whether Escape closed something here; a hidden frame returns
    // false.
    if (!Shown())
        return false;
    Show(false);
    return true;
}

void InterMugongLearn::SendUse() {
    const auto b = skill_packets::ItemUseRequest(pending.bagKind, pending.slot, pending.itemId,
                                                 pending.count);
    // Without a send link the request is dropped, and OnMessage still hides the frame.
    if (ManagerMessages().send)
        ManagerMessages().send(b.data(), static_cast<int>(b.size()));
}

intptr_t InterMugongLearn::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == 1012 && Shown()) {
        if (param == kBookOkButton) {
            SendUse();
            Show(false);
        } else if (param == kBookCancelButton) {
            Show(false);
        }
    } else if (kind == 1097) {
        // This runs for a hidden frame too, so a changed screen width is already allowed for at
        // the next show.
        Recentre();
    }
    return 1;
}
