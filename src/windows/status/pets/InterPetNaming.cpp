/*
 * Lets the player type a pet name, sends it to the server and reacts to the answer. OnMessage
 * feeds it all: the edit key and button 1 lead to SubmitName, which sends a PetNameRequest and
 * toggles the window, while packet 4183 leads to OnNameResult. The typed text can sit either in
 * the edit box or in the shared IME view, so opening, closing and submitting each have to clean up
 * both input and focus.
 */
#include "windows/status/pets/InterPetNaming.h"

#include <cstring>

#include "app/ImeView.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "ui/ButtonClass.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/status/pets/PetRecords.h"

namespace {

constexpr const char* kImage = "..\\datas\\interface\\DATA\\pet_name_win.bmp";
constexpr int kMouseLeft = 120;
constexpr int kSummonOpcode = 4176;

void CancelIme() {
    UiShell().CancelComposition();
}

}  // namespace

// The payload size is written to a single header byte, so it can't exceed 255. A null or empty
// name leaves the name field all zero.
PetNameRequest::PetNameRequest(const char* name) {
    bytes[2] = static_cast<uint8_t>(kPetNameOpcode);
    bytes[3] = static_cast<uint8_t>(kPetNameOpcode >> 8);
    bytes[4] = kPetNamePayload;
    bytes[6] = 14;
    // The name is copied within its 20 bytes; the bytes after it stay 0.
    const size_t n = name ? strnlen(name, kPetNameBytes - 1) : 0;
    if (n)
        std::memcpy(bytes + 10, name, n);
}

InterPetNaming::InterPetNaming(int openFlag, OBJECT* manager) {
    classId = 14;
    SetLayer(14);
    owner = manager;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kImage, &w, &h);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // The window goes to 200, 200 if it fits there, else near the right or bottom edge. A width of
    // 250 on a 440-pixel screen fails 450 < 440, so x = 440 - 250 - 10 = 180.
    const int x = w + 200 < sw ? 200 : sw - w - 10;
    const int y = h + 200 < sh ? 200 : sh - h - 50;
    frame = new InterWindow(x, y, kImage, this, false);
    frame->SetBackFill(false);
    frame->SetTitle(InterfaceTextTable().GetText(24), false);
    AddFrameKeyHandler(kMouseLeft, frame);
    edit = CreateEditBox(this, frame, 52, 114, 131, 20, 127, 0);
    // The cancel and close buttons share id 2, so OnButton treats them alike.
    for (ButtonClass* b :
         {CreateImageButton(this, frame, 61, 221, "..\\datas\\interface\\DATA\\npc_collate_btn.bmp",
                            1, 0, 0),
          CreateImageButton(this, frame, 126, 221,
                            "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp", 2, 0, 0),
          CreateImageButton(this, frame, 213, 3, "..\\datas\\interface\\DATA\\web_btn_close.bmp",
                            2, 0, 0)})
        if (b)
            UiShell().AddKeyHandler(kMouseLeft, b);
    frame->visible = openFlag ? 1 : 0;
}

InterPetNaming::~InterPetNaming() {
    HideFrames({frame});
    DeleteOwnedObjects();
}

bool InterPetNaming::Shown() const {
    return frame && frame->visible;
}

// Closing also empties the edit box, releases its focus and cancels a running composition, so the
// next opening starts blank.
void InterPetNaming::Toggle() {
    WindowManager* wm = TheWindowManager();
    if (Shown()) {
        if (wm)
            wm->HideWindow(frame);
        else
            frame->visible = 0;
        edit->ClearText();
        UnfocusEditBox(edit);
        CancelIme();
        return;
    }
    // The manager raises the frame; showing it is the caller's.
    frame->visible = 1;
    if (wm)
        wm->ShowWindow(frame, true);
    FocusEditBox(edit, 0);
    LogLine("pet naming window shown");
    // Text left in the IME view is wiped on opening, since SubmitName would otherwise take it as
    // the name when the edit box is empty.
    if (CImeView* view = TheImeView()) {
        view->text[0] = '\0';
        view->length = 0;
        view->ClearComposition();
    }
}

// Takes the name from the edit box, or from the IME view if the box is empty, and sends it if it
// isn't too long. The box is read before it loses focus and is cleared.
void InterPetNaming::SubmitName() {
    char name[128] = {};
    edit->GetText(name, sizeof name);
    edit->KillFocus();
    edit->ClearText();
    if (!name[0]) {
        // While the box has the focus its text lives in the IME view.
        if (CImeView* view = TheImeView()) {
            // Reading at most 127 characters leaves room in the 128-byte buffer for the closing
            // zero.
            const size_t n = strnlen(view->text, sizeof name - 1);
            std::memcpy(name, view->text, n);
            name[n] = '\0';
            view->length = 0;
            view->ClearComposition();
            std::memset(view->text, 0, sizeof view->text);
        }
    }
    // A name over the limit isn't sent. The window stays open with the focus back in the box, but
    // the typed text is already gone. Server result 3 shows the same message.
    if (std::strlen(name) > kPetNameLimit) {
        SystemLine(1626);
        FocusEditBox(edit, 0);
        return;
    }
    const PetNameRequest request(name);
    SendToServer(request.bytes, sizeof request.bytes);
    // The window doesn't wait for the answer; OnNameResult reports it later.
    Toggle();
}

void InterPetNaming::OnNameResult(uint32_t result) {
    switch (result) {
        case 1: {
            // Result 1 is followed at once by a summon request: 4176 is 0x1050, sent as 0x50 and
            // 0x10, with a payload of four zero bytes.
            uint8_t summon[10] = {0, 0, static_cast<uint8_t>(kSummonOpcode),
                                  static_cast<uint8_t>(kSummonOpcode >> 8), 4, 0};
            SendToServer(summon, sizeof summon);
            SystemLine(1607);
            break;
        }
        case 2: SystemLine(1625); break;
        case 3: SystemLine(1626); break;
        case 4: SystemLine(1627); break;
        default: SystemLine(1628); break;
    }
}

void InterPetNaming::OnButton(int id) {
    if (id == 1) {
        // The composition is cancelled before the text is read or the window toggled, so an
        // unfinished one isn't carried over.
        CancelIme();
        SubmitName();
    } else if (id == 2) {
        CancelIme();
        Toggle();
    }
}

void InterPetNaming::OnPacket(const uint8_t* packet, int length) {
    // Ten bytes are the 6-byte header and the 4-byte result; anything shorter or with another
    // opcode is ignored.
    if (!packet || length < 10 || (packet[2] | packet[3] << 8) != 4183)
        return;
    // The top byte is made unsigned before the shift, because a value of 128 or more would
    // otherwise move into the sign bit of an int.
    OnNameResult(static_cast<uint32_t>(packet[6] | packet[7] << 8 | packet[8] << 16 |
                                       static_cast<uint32_t>(packet[9]) << 24));
}

intptr_t InterPetNaming::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kEditKey:
            if (Shown())
                SubmitName();
            break;
        case ObjectMessageKind::kServerPacket:
            // The packet pointer is read only when extra is 1 and param isn't null.
            if (extra == 1 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                OnPacket(p, PetPacketLength(p));
            }
            break;
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            break;
        case ObjectMessageKind::kScreenSizeChanged: {
            PullFrameOnScreen(frame, frame->width, frame->height);
            break;
        }
        default:
            break;
    }
    return 1;
}
