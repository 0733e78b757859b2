#pragma once
// The surroundings of an interface test: the headless device with generated bitmaps, a shell
// with a settable mouse, the recorded 2D draws, the cursor, the window manager and the tooltip
// renderer, and an owner that records what its frames and controls tell it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/ToolTipRender.h"
#include "ui/WindowManager.h"

struct OwnerSpy : INTERBASE {
    struct Msg {
        int kind;
        intptr_t param;
        bool operator==(const Msg&) const = default;
    };
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        got.push_back({kind, param});
        return 1;
    }
    void OnNotify(int page) override { notified.push_back(page); }
    int Count(int kind) const {
        int n = 0;
        for (const Msg& m : got)
            n += m.kind == kind;
        return n;
    }
    std::vector<Msg> got;
    std::vector<int> notified;
};

struct UiTest : ::testing::Test {
    UiTest() {
        fakes::ResetFrameworkState();
        cursor = std::make_unique<fakes::FakeCursor>(shell);
        owner = std::make_unique<OwnerSpy>();
        wm = std::make_unique<WindowManager>();
        tips = std::make_unique<CToolTipRender>(nullptr);
        SetToolTipRenderer(tips.get());
        shell.AddImage("frame.bmp", 300, 200);
        shell.AddImage("frame2.bmp", 300, 200, 0x40);
        shell.AddImage(kCloseButtonImage, 16, 16);
        shell.AddImage("base.bmp", 40, 20, 0x10);
        shell.AddImage("over.bmp", 40, 20, 0x20);
        shell.AddImage("down.bmp", 40, 20, 0x30);
        shell.AddImage("off.bmp", 40, 20, 0x50);
    }
    ~UiTest() override {
        wm->DeleteAllWindows();
        owner.reset();
        tips.reset();
        wm.reset();
        cursor.reset();
        fakes::ResetFrameworkState();
    }
    // A bare frame of its own size at (x, y), registered and visible.
    InterWindow* Frame(int x, int y, int w = 100, int h = 100) {
        InterWindow* f = InterWindow::InterWindowBare(x, y, w, h, owner.get());
        return f;
    }
    void Mouse(int x, int y) {
        shell.mouseX = x;
        shell.mouseY = y;
    }
    // Delivers the queued messages (clicks travel through the queue), as the update pass does.
    void Deliver() {
        while (ObjectMessageEntry* e = PopObjectMessage()) {
            OBJECT* target = ObjectAt(e->targetSlot);
            if (target && target->Serial() == e->targetSerial)
                target->OnMessage(e->kind, e->param, e->extra);
        }
    }
    std::vector<InterWindow*> Table(int n) const {
        std::vector<InterWindow*> t;
        for (int i = 0; i < n; ++i)
            t.push_back(wm->WindowAt(i));
        return t;
    }

    fakes::FakeUiShell shell;
    fakes::UiDrawRecorder draws;
    std::unique_ptr<fakes::FakeCursor> cursor;
    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<CToolTipRender> tips;
    std::unique_ptr<OwnerSpy> owner;
};
