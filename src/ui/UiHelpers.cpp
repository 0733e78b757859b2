#include "ui/UiHelpers.h"

#include <new>

#include "framework/Log.h"
#include "ui/ButtonClass.h"
#include "ui/InterPopupMenu.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"

namespace {

int Px(float v) {
    return static_cast<int>(v);  // toward zero
}

void Register(INTERBASE* control, int code = UiInputCode::kMouseLeft) {
    UiShell().AddKeyHandler(code, control);
}

void AddToPages(InterWindow* frame, INTERBASE* control, int pageCount) {
    for (int p = 0; p < pageCount; ++p)
        frame->AddControlToPage(p, control);
}

ButtonClass* FinishButton(ButtonClass* b, InterWindow* frame, bool lit) {
    b->LinkParent(&frame->x, &frame->y);
    Register(b);
    b->highlighted = lit;
    b->frame = frame;
    return b;
}

ButtonClass* ImageButton(INTERBASE* owner, InterWindow* frame, float x, float y,
                         const char* image, int id, uint8_t lit) {
    const int ix = Px(x), iy = Px(y);
    rozu::cTexture* t = image ? UiShell().LoadInterfaceTexture(image, true) : nullptr;
    int w = 0, h = 0;
    if (!t || !UiShell().ImageFileSize(image, &w, &h)) {
        LogLine("%s CAN'T OPEN", image ? image : "");
        w = h = 0;
    }
    ButtonClass* b = new ButtonClass(ix, iy, ix + w, iy + h, owner, id, image);
    return FinishButton(b, frame, lit != 0);
}

ButtonClass* ThreeImageButton(INTERBASE* owner, InterWindow* frame, float x, float y,
                              const char* base, const char* over, const char* down, int id) {
    const char* sizing = base ? base : over ? over : down;
    int w = 0, h = 0;
    if (!sizing || !UiShell().ImageFileSize(sizing, &w, &h))
        w = h = 0;
    const int ix = Px(x), iy = Px(y);
    ButtonClass* b =
        ButtonClass::ButtonClassThreeImages(ix, iy, ix + w, iy + h, owner, id, base, over, down);
    return FinishButton(b, frame, false);
}

}  // namespace

void AddFrameKeyHandler(int inputCode, InterWindow* frame) {
    if (!frame)
        return;
    frame->SetKeyRegistered(true);
    UiShell().AddKeyHandler(inputCode, frame);
}

InterWindow* CreateFrameWindow(INTERBASE* owner, float x, float y, const char* bitmap,
                               uint8_t visible, int closeButton, int backFill, int dragBar) {
    InterWindow* f = new InterWindow(Px(x), Px(y), bitmap, owner, true);
    AddFrameKeyHandler(UiInputCode::kMouseLeft, f);
    f->ShowCloseButton(closeButton != 0);
    f->SetBackFill(backFill != 0);
    f->visible = visible ? 1 : 0;
    f->SetDragBar(dragBar != 0);
    if (owner)
        f->AddControl(owner);
    return f;
}

InterWindow* CreateFrameWindowRect(INTERBASE* owner, float x, float y, float width, float height,
                                   uint8_t visible, int closeButton, int backFill, int dragBar) {
    InterWindow* f = InterWindow::InterWindowBare(Px(x), Px(y), Px(width), Px(height), owner);
    AddFrameKeyHandler(UiInputCode::kMouseLeft, f);
    f->ShowCloseButton(closeButton != 0);
    f->SetBackFill(backFill != 0);
    f->visible = visible ? 1 : 0;
    f->SetDragBar(dragBar != 0);
    return f;
}

ButtonClass* CreateButtonOnPage(INTERBASE* owner, InterWindow* frame, int page, float x, float y,
                                float width, float height, int id) {
    ButtonClass* b =
        ButtonClass::ButtonClassPlain(Px(x), Px(y), Px(x + width), Px(y + height), owner, id);
    FinishButton(b, frame, false);
    frame->AddControlToPage(page, b);
    return b;
}

ButtonClass* CreateButtonImagesOnPage(INTERBASE* owner, InterWindow* frame, float x, float y,
                                      const char* base, const char* over, const char* down, int id,
                                      int, int page) {
    ButtonClass* b = ThreeImageButton(owner, frame, x, y, base, over, down, id);
    frame->AddControlToPage(page, b);
    return b;
}

ButtonClass* CreateButtonImagesOnPages(INTERBASE* owner, InterWindow* frame, int pageCount,
                                       float x, float y, const char* base, const char* over,
                                       const char* down, int id) {
    ButtonClass* b = ThreeImageButton(owner, frame, x, y, base, over, down, id);
    AddToPages(frame, b, pageCount);
    return b;
}

ButtonClass* CreateButton(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                          float height, const char* image, int id, uint8_t lit) {
    ButtonClass* b =
        new ButtonClass(Px(x), Px(y), Px(x + width), Px(y + height), owner, id, image);
    b->width = Px(width);
    b->height = Px(height);
    FinishButton(b, frame, lit != 0);
    frame->AddControl(b);
    return b;
}

ButtonClass* CreateImageButton(INTERBASE* owner, InterWindow* frame, float x, float y,
                               const char* image, int id, uint8_t lit, int page) {
    ButtonClass* b = ImageButton(owner, frame, x, y, image, id, lit);
    frame->AddControlToPage(page, b);
    return b;
}

ButtonClass* CreateImageButtonOnPages(INTERBASE* owner, InterWindow* frame, int pageCount,
                                      float x, float y, const char* image, int id, uint8_t lit) {
    ButtonClass* b = ImageButton(owner, frame, x, y, image, id, lit);
    AddToPages(frame, b, pageCount);
    return b;
}

NameSpace_PopupMenu::InterPopupMenu* CreatePopupMenu(INTERBASE* owner, InterWindow* frame,
                                                     float x, float y, float width, float height,
                                                     float itemWidth, float itemHeight,
                                                     int anchorRows, int rightClickOpens,
                                                     int openAtAnchor, float anchorOffsetX,
                                                     float anchorOffsetY) {
    NameSpace_PopupMenu::PopupMenuSettings s;
    s.x = Px(x);
    s.y = Px(y);
    s.width = Px(width);
    s.height = Px(height);
    s.frameX = frame ? &frame->x : nullptr;
    s.frameY = frame ? &frame->y : nullptr;
    s.frame = frame;
    s.owner = owner;
    s.itemWidth = Px(itemWidth);
    s.itemHeight = Px(itemHeight);
    s.anchorColumns = 1;
    s.anchorRows = anchorRows;
    s.columnGap = s.rowGap = 0;
    s.openAtAnchor = static_cast<uint8_t>(openAtAnchor != 0);
    s.anchorOffsetX = Px(anchorOffsetX);
    s.anchorOffsetY = Px(anchorOffsetY);
    s.rightClickOpens = static_cast<uint8_t>(rightClickOpens != 0);
    s.border = 1;
    s.flags = NameSpace_PopupMenu::kReportChoices;
    return new (std::nothrow) NameSpace_PopupMenu::InterPopupMenu(s);
}
