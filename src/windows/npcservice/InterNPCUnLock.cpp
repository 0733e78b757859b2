/*
 * Runs the unlocking of a bag item in two windows. InterNPCUnLock takes the item and asks the
 * server for a code; when the server agrees, it opens its InterNPCSMS, which sends the typed code
 * and applies the unlocked id to the bag item. The two share UnlockState: the item's slot, the
 * slot of the unlock item used, the start of the countdown and whether an answer is awaited. The
 * request must come before the code, because it records the unlock item's slot that the code
 * packet repeats.
 */
#include "windows/npcservice/InterNPCUnLock.h"

#include <cstdio>
#include <cstring>

#include "app/ImeView.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/items/BagList.h"
#include "windows/npcservice/InterNPCLock.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/ItemCare.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using item_care::SysLine;

uint32_t Now() {
    return platform::base::GetTickCount();
}

// While the code box has the focus the IME view holds the typed text.
void ClearImeText() {
    // Both holders of typed text are cleared, since SubmitCode falls back to the view's text and
    // would otherwise pick up an old entry. Either may be null.
    if (CImeView* view = TheImeView()) {
        std::memset(view->text, 0, sizeof view->text);
        view->length = view->caret = 0;
        view->ClearComposition();
    }
    if (IME* ime = TheIme())
        ime->ClearText();
}

void SetCodeEntry(bool on) {
    if (g_pIFManager)
        g_pIFManager->m_bCodeEntry = on ? 1 : 0;
}

InterWindow* ThirdFrame(INTERBASE* owner, const char* image) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(image, &w, &h);
    // A third of the spare width goes to the left of the frame and half of the spare height above
    // it. On a screen 1024 wide, an image 256 wide starts at x 256.
    InterWindow* f = CreateFrameWindow(owner, static_cast<float>((UiShell().ScreenWidth() - w) / 3),
                                       static_cast<float>((UiShell().ScreenHeight() - h) / 2),
                                       image, 0, 0, 0, 0);
    AddFrameKeyHandler(120, f);
    return f;
}

bool CodeOf(const uint8_t* p, int length) {
    // The length is checked before the opcode is read. Both windows accept this opcode and then go
    // by the result's kind: 1 answers the code request, 4 the code itself.
    return length >= 6 && packet_fields::U16(p, 2) == item_lock::kResultOpcode;
}

}  // namespace

bool IsUnlockItem(uint64_t id) {
    for (uint64_t u : UnlockItemIds)
        if (u == id)
            return true;
    return false;
}

UnlockShared& UnlockState() {
    // One instance serves both windows and the free functions, and it keeps its values after a
    // window closes.
    static UnlockShared state;
    return state;
}

// The first stack of fewer than 10 is used up before fuller ones; failing that, the last stack
// found is taken. With 20 in slot 3, 15 in slot 7 and 4 in slot 9 the answer is 9, and without the
// 4 it is 7. No unlock item gives -1.
int ChooseUnlockItemSlot() {
    int last = -1;
    for (int i = 0; i < kBagSlotTotal; ++i) {
        ItemClass* item = item_care::BagItem(i);
        if (!item || !IsUnlockItem(item->itemId))
            continue;
        if (item->count < 10)
            return i;
        last = i;
    }
    return last;
}

bool SendUnlockRequest(int kind) {
    uint8_t packet[item_lock::kMaxRequestSize];
    // Kind 2 cancels and needs no unlock item. Kind 1 asks for a code and returns false, with
    // nothing sent, when the bag has none.
    if (kind == 2) {
        item_care::Send(packet, item_lock::BuildCancel(packet));
        return true;
    }
    if (kind != 1)
        return false;
    const int slot = ChooseUnlockItemSlot();
    if (slot < 0)
        return false;
    // Kept for SubmitCode, which has to name the same slot when it sends the code.
    UnlockState().unlockItemSlot = static_cast<uint16_t>(slot);
    item_care::Send(packet, item_lock::BuildCodeAsk(packet, static_cast<uint16_t>(slot)));
    return true;
}

bool SendUnlockCodeRequest(int kind, const char* code, uint16_t itemSlot, uint16_t unlockSlot) {
    // The length must match exactly, so a code that is too short or too long is not sent.
    if (kind != 4 || !code || std::strlen(code) != item_lock::kCodeSize)
        return false;
    uint8_t packet[item_lock::kMaxRequestSize];
    item_care::Send(packet, item_lock::BuildCode(packet, code, itemSlot, unlockSlot));
    return true;
}

// ---- the code window ---------------------------------------------------------------------------

InterNPCSMS::InterNPCSMS(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = ThirdFrame(this, kSmsImage);
    frame->SetTitle(InterfaceTextTable().GetText(21), false);
    code = CreateEditBox(this, frame, 84, 132, 108, 16, item_lock::kCodeSize, 0);
    ok = CreateImageButton(this, frame, 38, 411, kCollateButtonImage, 6, 0, 0);
    ok->SetDisableImage(kSmsOkGreyImage);
    resend = CreateImageButton(this, frame, 102, 411, kSmsResendImage, 8, 0, 0);
    resend->SetDisableImage(kSmsResendGreyImage);
    // Asking again is blocked until the current code has run out or the server answers with
    // 1110020.
    resend->SetDisable(true);
    cancel = CreateImageButton(this, frame, 172, 411, kCancelButtonImage, 7, 0, 0);
    close = CreateImageButton(this, frame, 227, 4, kNpcCloseImage, 9, 0, 0);
    timer = CreateTextBox(this, frame, 163, 284, 70, 17, "0", 0, 0);
    itemName = CreateTextBox(this, frame, 47, 286, 111, 12, "0", 0, 0);
}

InterNPCSMS::~InterNPCSMS() {
    ShowServiceFrame(frame, false);
    DeleteOwnedObjects();
}

bool InterNPCSMS::Shown() const {
    return frame && frame->visible;
}

void InterNPCSMS::Show(bool open) {
    if (open) {
        // InteractionLock stays 1 while the window is open, and the closing path below sets it
        // back to 0.
        InteractionLock = 1;
        visible = 1;
        ShowServiceFrame(frame, true);
        FocusEditBox(code, 0);
        SetCodeEntry(true);
        code->ClearText();
        ClearImeText();
        resend->SetDisable(true);
        ok->SetDisable(false);
        // A new code starts with no answer awaited, otherwise an earlier submission could keep
        // SubmitCode blocked.
        UnlockState().pending = false;
        LogLine("unlock code window shown");
        return;
    }
    // Read before the frame is hidden, so that the closing is logged just when the window was
    // really up.
    const bool wasShown = Shown();
    InteractionLock = 0;
    visible = 0;
    ShowServiceFrame(frame, false);
    code->ClearText();
    // The focus is tested before it is taken away. If the code box does not have it, the IME text
    // may belong to another box and is left alone.
    if (code->IsFocused())
        ClearImeText();
    SetCodeEntry(false);
    UnfocusEditBox(code);
    item_care::ClearBagMasks();
    if (wasShown)
        LogLine("unlock code window closed");
}

bool InterNPCSMS::ShowCodeResultText(uint32_t result) {
    switch (result) {
        case item_lock::kSuccess: return true;
        case 1110020:
            // This answer swaps the buttons: the present code can no longer be submitted and a new
            // one may be asked for. The other refusals leave both buttons as they were.
            resend->SetDisable(false);
            ok->SetDisable(true);
            SysLine(1895);
            return false;
        case 1110021: SysLine(1892); return false;
        case 1110022: SysLine(1945); return false;
        case 1110023: SysLine(1890); return false;
        case 1110024: SysLine(1946); return false;
        case 1110100: SysLine(1940); SysLine(1941); return false;
        default: SysLine(1891); return false;
    }
}

void InterNPCSMS::SubmitCode() {
    UnlockShared& s = UnlockState();
    // The edit key comes here as well as the button, so the disabled state is checked here too.
    // While an answer is awaited, a second code is not sent.
    if (s.pending || ok->IsDisabled())
        return;
    // The typed code goes to the server alone: it is never written to the log. While the box
    // has the focus its own text is empty and the IME view holds what was typed; a text longer
    // than the code is refused, not cut to six.
    char typed[kImeTextSize] = {};
    code->GetText(typed, sizeof typed);
    if (!typed[0])
        if (const CImeView* view = TheImeView())
            std::snprintf(typed, sizeof typed, "%s", view->text);
    const size_t length = std::strlen(typed);
    if (length == item_lock::kCodeSize &&
        SendUnlockCodeRequest(4, typed, s.itemSlot, s.unlockItemSlot)) {
        s.pending = true;
        LogLine("unlock code sent : item slot %d", s.itemSlot);
    } else {
        LogLine("unlock code refused : %d characters", static_cast<int>(length));
        SysLine(1895);
    }
    std::memset(typed, 0, sizeof typed);
    // The entry is cleared whether it was sent or refused, so the next attempt starts from an
    // empty box.
    code->ClearText();
    ClearImeText();
}

void InterNPCSMS::ApplyUnlock(uint64_t itemId, uint64_t serial) {
    if (itemId == 0 || serial == 0)
        return;
    // The item is looked up by serial and not by the slot asked for, so it is found even if it has
    // moved in the bag meanwhile. The server's id then replaces the locked one.
    const int bagSlot = item_care::BagSlotOfSerial(serial);
    if (ItemClass* item = item_care::BagItem(bagSlot)) {
        item->variantB = 0;
        item->itemId = itemId;
        LogLine("item unlocked : slot %d item %llu", bagSlot,
                static_cast<unsigned long long>(itemId));
    }
}

void InterNPCSMS::OnCodeResult(const uint8_t* p, int length) {
    item_lock::Result r;
    const bool read = item_lock::ReadResult(p, length, &r);
    // Cleared before the result is judged, so that an unreadable answer does not leave the window
    // refusing further codes.
    UnlockState().pending = false;
    if (!read || r.kind != 4)
        return;
    LogLine("unlock code answer : %u", r.code);
    // After a refusal the window stays open for another try; success goes on to change the item
    // and close it.
    if (!ShowCodeResultText(r.code)) {
        code->ClearText();
        return;
    }
    UnlockState().unlockItemSlot = r.unlockSlot;
    ApplyUnlock(r.itemId, r.serial);
    SysLine(1894);
    Show(false);
}

void InterNPCSMS::Expiry() {
    // Unsigned subtraction gives the right span even when the tick counter has wrapped round since
    // the start. An elapsed 95000 ms gives 1 minute and 35 seconds.
    const uint32_t elapsed = Now() - UnlockState().timerStart;
    const uint32_t minutes = elapsed / 60000, seconds = (elapsed % 60000) / 1000;
    char line[32];
    // The temporary list lasts until the end of this full expression, so the pointer from begin()
    // stays valid for the call.
    FormatTraceText("%dm - %ds", std::initializer_list<TraceArg>{minutes, seconds}.begin(), 2,
                    line, sizeof line);
    timer->SetText(line);
    // This runs on each update, and the test for a disabled resend button makes it act once per
    // code: enabling the button keeps the next update from sending the cancel again.
    if (minutes >= kUnlockCodeLifetimeMinutes && resend->IsDisabled()) {
        resend->SetDisable(false);
        ok->SetDisable(true);
        SendUnlockRequest(2);
    }
}

intptr_t InterNPCSMS::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            if (Shown())
                Expiry();
            return 1;
        case UiMessageKind::kEditKey:
            // A hidden window answers 0 here, unlike the other cases, and leaves the key unused.
            if (!Shown())
                return 0;
            SubmitCode();
            return 1;
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                const int length = ReceivedPacketLength();
                if (CodeOf(p, length))
                    OnCodeResult(p, length);
            }
            return 1;
        case UiMessageKind::kClick:
            switch (param) {
                case 6: SubmitCode(); return 1;
                // This button empties the box and keeps the window and the request alive; button 9
                // is the one that cancels with the server and closes.
                case 7: code->ClearText(); return 1;
                case 8:
                    // The confirm button is not enabled here. That happens when the server accepts
                    // the request and OnUnlockResult shows this window again.
                    resend->SetDisable(true);
                    UnlockState().timerStart = Now();
                    SendUnlockRequest(1);
                    return 1;
                case 9:
                    SendUnlockRequest(2);
                    Show(false);
                    return 1;
                default: return 1;
            }
        case ObjectMessageKind::kScreenSizeChanged:
            if (Shown())
                CentreServiceFrame(frame);
            return 1;
        case 1127:
            if (Shown() && !code->IsFocused())
                FocusEditBox(code, 0);
            return 1;
        default:
            return 1;
    }
}

// ---- the unlock window -------------------------------------------------------------------------

InterNPCUnLock::InterNPCUnLock(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = ThirdFrame(this, kUnlockImage);
    text = CreateStatic(this, frame, 96, 17, 300, 12, InterfaceTextTable().GetText(36), 0,
                        0xFFFFFFFFu, 0xFF000000u, 0);
    list = new ListCtrl(0, 1, this);
    list->LinkParent(&frame->x, &frame->y);
    const int32_t xy[2] = {112, 159};
    list->SetSlotRects(xy, 1);
    // The grid has a single slot, which holds the item to be unlocked.
    list->listId = kUnlockSlotList;
    list->ownerFrame = frame;
    frame->AddControlToPage(0, list);
    UiShell().AddKeyHandler(120, list);
    ok = CreateImageButton(this, frame, 65, 411, kCollateButtonImage, 3, 0, 0);
    cancel = CreateImageButton(this, frame, 142, 411, kCancelButtonImage, 4, 0, 0);
    close = CreateImageButton(this, frame, 227, 4, kNpcCloseImage, 5, 0, 0);
    sms = new InterNPCSMS(this);
}

InterNPCUnLock::~InterNPCUnLock() {
    delete sms;
    sms = nullptr;
    ShowServiceFrame(frame, false);
    DeleteOwnedObjects();
}

bool InterNPCUnLock::Shown() const {
    return frame && frame->visible;
}

void InterNPCUnLock::Show(bool open) {
    if (open) {
        InteractionLock = 1;
        visible = 1;
        ShowServiceFrame(frame, true);
        LogLine("unlock window shown");
        MarkInventoryShown();
        return;
    }
    // After a code request this releases the lock until the server's answer opens the code window,
    // which takes it again.
    InteractionLock = 0;
    visible = 0;
    ShowServiceFrame(frame, false);
    // Closing empties the slot, so anything needed from its item must be read before Show(false).
    EmptySlot(list, 0);
}

void InterNPCUnLock::CancelOnMapChange() {
    // The server is told to cancel whichever window is up. The code window clears the bag masks in
    // its own Show(false), so just the first branch does it here.
    if (Shown()) {
        SendUnlockRequest(2);
        Show(false);
        item_care::ClearBagMasks();
        LogLine("unlock window closed : map change");
    } else if (sms->Shown()) {
        SendUnlockRequest(2);
        sms->Show(false);
    }
}

bool InterNPCUnLock::ShowUnlockResultText(uint32_t code) {
    switch (code) {
        case item_lock::kSuccess: return true;
        case 1110021: SysLine(1892); return false;
        // The same code has another text here than in the code window: 1110022 shows message 1888
        // for the request and 1945 for a typed code.
        case 1110022: SysLine(1888); return false;
        case 1110023: SysLine(1890); return false;
        case 1110100: SysLine(1940); SysLine(1941); return false;
        default: SysLine(1891); return false;
    }
}

void InterNPCUnLock::OnUnlockResult(const uint8_t* p, int length) {
    item_lock::Result r;
    if (!item_lock::ReadResult(p, length, &r) || r.kind != 1)
        return;
    LogLine("unlock code request answer : %u", r.code);
    if (!ShowUnlockResultText(r.code))
        return;
    // The countdown starts at the server's answer, not at the click. An accepted resend passes
    // through here too and starts it afresh.
    UnlockState().timerStart = Now();
    sms->Show(true);
}

intptr_t InterNPCUnLock::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                const int length = ReceivedPacketLength();
                if (CodeOf(p, length))
                    OnUnlockResult(p, length);
            }
            return 1;
        case UiMessageKind::kClick:
            switch (param) {
                case 3: {
                    // The slot's item supplies the bag slot through linkValue. Slot and name are
                    // both taken before Show(false) empties the list.
                    ItemClass* copy = AsItem(list->At(0));
                    if (!copy) {
                        SysLine(1893);
                        return 1;
                    }
                    UnlockState().itemSlot = static_cast<uint16_t>(copy->linkValue);
                    sms->itemName->SetText(copy->name);
                    LogLine("unlock code asked : item slot %d", UnlockState().itemSlot);
                    SendUnlockRequest(1);
                    Show(false);
                    return 1;
                }
                case 4:
                    // The slot is emptied but the window stays open and nothing is sent, so
                    // another item can be put in.
                    EmptySlot(list, 0);
                    item_care::ClearBagMasks(
                        {UnlockItemIds[0], UnlockItemIds[1], UnlockItemIds[2], UnlockItemIds[3]});
                    return 1;
                case 5:
                    // Closing by this button cancels with the server as well as hiding the window,
                    // and takes the masks off the bag.
                    SendUnlockRequest(2);
                    Show(false);
                    item_care::ClearBagMasks();
                    return 1;
                default:
                    return 1;
            }
        case ObjectMessageKind::kScreenSizeChanged:
            if (Shown())
                CentreServiceFrame(frame);
            return 1;
        default:
            return 1;
    }
}
