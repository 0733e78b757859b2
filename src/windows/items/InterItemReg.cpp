// The event item box: a centred picture with three centred lines and an OK button.
#include "windows/items/InterItemReg.h"

#include <cstdio>
#include <utility>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

// Builds a hidden box with three text lines and an OK button, and fills it for one bag slot at a
// time. Show remembers the slot and then calls SetTexts, which looks that slot up in the global
// BagList, so the bag must already hold the item when the box opens. A button message closes the
// box through the same Show, which empties the lines for the next use. InstallItemReg hands the
// interface manager the functions that build the box and ask whether it is open.
constexpr uint32_t kCentred = 5;
constexpr int kTextWidth = 370;
constexpr int kAnyButtonMessage = 1012;

InterSTATIC* BoxText(InterWindow* frame, int page, int y, int h, OBJECT* owner) {
    auto* t = new InterSTATIC(0, y, kCentred, kTextWidth, h, owner, false, 1);
    t->LinkParent(&frame->x, &frame->y);
    frame->AddControlToPage(page, t);
    return t;
}

}  // namespace

InterItemReg::InterItemReg(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    layer = 17;
    owner = newOwner;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kItemRegBox, &w, &h);
    frame = new InterWindow((UiShell().ScreenWidth() - w) / 2, (UiShell().ScreenHeight() - h) / 2,
                            kItemRegBox, this, false);
    frame->ShowCloseButton(false);
    frame->SetBackFill(false);
    frame->SetKeyRegistered(true);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, frame);
    frame->visible = 0;
    int bw = 0, bh = 0;
    UiShell().ImageFileSize(kItemRegOk, &bw, &bh);
    ok = new ButtonClass(119, 223, 119 + bw, 223 + bh, this, kItemRegOkButton, kItemRegOk);
    ok->frame = frame;
    ok->LinkParent(&frame->x, &frame->y);
    // The button and the first line belong to pages 0 and 1, the other two lines to page 0 alone.
    frame->AddControlToPage(0, ok);
    frame->AddControlToPage(1, ok);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, ok);
    texts[0] = BoxText(frame, 0, 90, 20, this);
    frame->AddControlToPage(1, texts[0]);
    texts[1] = BoxText(frame, 0, 110, 20, this);
    texts[2] = BoxText(frame, 0, 130, 40, this);
}

InterItemReg::~InterItemReg() {
    DeleteOwnedObjects();
}

bool InterItemReg::Shown() const {
    return frame && frame->visible;
}

void InterItemReg::Show(int flag, int newSlot) {
    if (!frame)
        return;
    WindowManager* wm = TheWindowManager();
    if (flag == 1) {
        // Stored before SetTexts runs, because SetTexts reads the slot from this member. It keeps
        // eight bits, so slots 0 to 255 come through unchanged.
        slot = static_cast<uint8_t>(newSlot);
        frame->visible = 1;
        if (wm)
            wm->ShowWindow(frame, true);
        SetTexts(kItemRegFirstText, kItemRegFirstText + 1, kItemRegFirstText + 2,
                 kItemRegFirstText + 3);
        LogLine("event item box shown : slot %d", newSlot);
        return;
    }
    frame->visible = 0;
    if (wm)
        wm->HideWindow(frame);
    for (InterSTATIC* t : texts)
        if (t)
            t->SetText("", false);
}

void InterItemReg::SetTexts(int a, int b, int c, int d) {
    ItemClass* item =
        BagList ? dynamic_cast<ItemClass*>(BagList->At(static_cast<int>(slot))) : nullptr;
    // Hiding the box blanks the lines, so a box reopened for an empty slot shows no text.
    if (!item)
        return;
    char line[512];
    std::snprintf(line, sizeof line, "%s\n", MainText(a));
    texts[0]->SetText(line, false);
    std::snprintf(line, sizeof line, "%s%s\n", item->name, MainText(b));
    texts[1]->SetText(line, false);
    std::snprintf(line, sizeof line, "%s\n\n%s\n", MainText(c), MainText(d));
    texts[2]->SetText(line, false);
}

intptr_t InterItemReg::OnMessage(int kind, intptr_t, intptr_t) {
    // The button id is not looked at, and a message that comes while the box is hidden does
    // nothing.
    if (kind == kAnyButtonMessage && Shown())
        Show(0, 0);
    return 1;
}

void InstallItemReg() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterItemReg(&manager);
    };
    ops.query = [](OBJECT* window, InterfaceQuery query, intptr_t) -> intptr_t {
        // Only the shown query has an answer; every other one gets 0.
        return query == InterfaceQuery::kShown && static_cast<InterItemReg*>(window)->Shown();
    };
    RegisterInterfaceWindow(InterfaceWindowSlot::kInterItemReg, std::move(ops));
}
