// The lucky bag's waiting box and the lucky box with its two tools.
#include "windows/manager/HudLinks.h"
#include "windows/items/InterLuckyBox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

using namespace luckybox;
using packet_fields::U16;
using packet_fields::U64;

namespace {

constexpr int kNoticeColour = 9;
// Bag scans run over slots 0 to 65, so a slot number fits in one byte and never equals kNoSlot
// (255).
constexpr int kBagSlots = 66;
constexpr int kButtonMessage = 1012;

// Builds a hidden frame whose corner is half the difference between screen and image size: an 800
// pixel wide screen and a 300 pixel wide image give x = 250. The owner's Show has to make it
// visible.
InterWindow* CentredFrame(INTERBASE* owner, const char* image, bool closeButton) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(image, &w, &h);
    auto* f = new InterWindow((UiShell().ScreenWidth() - w) / 2,
                              (UiShell().ScreenHeight() - h) / 2, image, owner, closeButton);
    f->ShowCloseButton(closeButton);
    f->SetBackFill(false);
    f->SetDragBar(false);
    f->visible = 0;
    return f;
}

// Gives null when there is no bag list, when the slot is empty or when its object is not an
// ItemClass, so each caller tests the result before reading it.
ItemClass* BagItem(int slot) {
    return BagList ? dynamic_cast<ItemClass*>(BagList->At(slot)) : nullptr;
}

// Both golden key ids count as tools. OnUseResult relies on this to tell a tool's answer, which
// ends the use, from a box's answer, which only prints a line.
bool IsTool(uint64_t id) {
    return id == kGoldenKeyOld || id == kHammer || id == kGoldenKey;
}

// The item table's name, empty for an id it does not hold.
std::string ItemName(uint64_t id) {
    const ItemRecord* r = FindItemRecord(id);
    return r ? std::string(r->Name()) : std::string();
}

}  // namespace

// ---- the lucky bag ---------------------------------------------------------------------------

InterLuckyBag::InterLuckyBag(OBJECT* manager) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = manager;
    frame = CentredFrame(this, kBagImage, false);
    text = new InterSTATIC(5, 55, 5, 287, 114, this, false, 1);
    // The text gets the addresses of the frame's coordinates, not their values, so the frame must
    // be created first and must not go away before the text.
    text->LinkParent(&frame->x, &frame->y);
    text->SetText(MainText(2441), false);
    frame->AddControlToPage(0, text);
}

InterLuckyBag::~InterLuckyBag() {
    // The frame is hidden while it still exists; the next call deletes the owned objects.
    HideFrames({frame});
    DeleteOwnedObjects();
}

bool InterLuckyBag::Shown() const {
    return frame && frame->visible;
}

void InterLuckyBag::Show(bool show) {
    if (!frame)
        return;
    WindowManager* wm = TheWindowManager();
    if (show) {
        // A tick of 0 would read as "no time-out running".
        shownAt = std::max<uint32_t>(platform::base::GetTickCount(), 1);
        frame->visible = 1;
        if (wm)
            wm->ShowWindow(frame, true);
    } else {
        // Hiding does not touch shownAt. Both callers in this class clear it themselves; a value
        // left behind would let the update branch report a time-out for a box that is already
        // gone.
        frame->visible = 0;
        if (wm)
            wm->HideWindow(frame);
    }
}

void InterLuckyBag::OnPacket(const uint8_t* p, int length) {
    if (!p || length < 6)
        return;
    const uint16_t opcode = U16(p, 2);
    if (opcode == kBagStart) {
        Show(true);
        // The busy flag stays 1 from the start packet until either the end packet or the time-out
        // clears it, so both of those paths must reset it.
        WindowBusyFlag = 1;
    } else if (opcode == kBagEnd) {
        Show(false);
        WindowBusyFlag = 0;
        shownAt = 0;
    }
}

intptr_t InterLuckyBag::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == UiMessageKind::kUpdate) {
        // Whole seconds are compared: 9999 ms divides to 9 and keeps waiting, 10000 ms divides to
        // 10 and closes the box. A shownAt of 0 skips the test.
        if (shownAt != 0 && (platform::base::GetTickCount() - shownAt) / 1000 >= 10) {
            // Cleared at once so that the next update does not print the time-out line again.
            shownAt = 0;
            Show(false);
            SystemLine(818, kNoticeColour);
            WindowBusyFlag = 0;
        }
    } else if (kind == 1006 && param && extra == 1) {
        // The manager's forwarded copy: Receive's own copy (extra 0) would act a second time.
        OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
    }
    return 1;
}

// ---- the lucky box ---------------------------------------------------------------------------

InterLuckyBox::InterLuckyBox(OBJECT* manager) {
    classId = ObjectClassId::kInterface;
    SetLayer(17);
    owner = manager;
    frame = CentredFrame(this, kBoxImage, true);
    frame->SetKeyRegistered(true);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, frame);
    title = new TextBox(32, 5, 5, 233, 22, this);
    // The table can have no text for the id, and the title then becomes an empty string instead of
    // receiving null.
    const char* t = InterfaceTextTable().GetText(46);
    title->SetText(t ? t : "");
    title->LinkParent(&frame->x, &frame->y);
    frame->AddControlToPage(0, title);
    // The button ids given here come back as the parameter of message 1012, which OnMessage hands
    // to OnButton.
    goldenKey = CreateImageButton(this, frame, 11, 55, kGoldenKeyImage, kButtonGoldenKey, 0, 0);
    hammer = CreateImageButton(this, frame, 11, 128, kHammerImage, kButtonHammer, 0, 0);
    close = CreateImageButton(this, frame, 11, 201, kCloseImage, kButtonClose, 0, 0);
    for (ButtonClass* b : {goldenKey, hammer, close})
        UiShell().AddKeyHandler(UiInputCode::kMouseLeft, b);
    goldenKeyLabel = new TextBox(156, 58, 0, 120, 20, this);
    hammerLabel = new TextBox(145, 131, 0, 120, 20, this);
    goldenKeyLabel->SetText(MainText(2970));
    hammerLabel->SetText(MainText(2973));
    for (TextBox* l : {goldenKeyLabel, hammerLabel}) {
        l->SetColor(kLabelRed);
        l->LinkParent(&frame->x, &frame->y);
        frame->AddControlToPage(0, l);
    }
}

InterLuckyBox::~InterLuckyBox() {
    HideFrames({frame});
    DeleteOwnedObjects();
}

bool InterLuckyBox::Shown() const {
    return frame && frame->visible;
}

// Opening and closing are not mirror images. Opening resets the pending use and leaves the item
// marks to the caller, while closing also removes the marks. The close button, the frame's own
// close and a tool's answer all come through here, so none of them leaves a box item marked.
void InterLuckyBox::Show(bool show) {
    WindowManager* wm = TheWindowManager();
    if (show) {
        if (wm)
            wm->ShowWindow(frame, true);
        frame->visible = 1;
        // A use left pending from an earlier opening would keep both labels hidden.
        usePending = 0;
        LogLine("lucky box shown : golden key %d hammer %d", goldenKey->IsDisabled() ? 0 : 1,
                hammer->IsDisabled() ? 0 : 1);
        return;
    }
    if (wm)
        wm->HideWindow(frame);
    frame->visible = 0;
    SetAllItemMask(0);
}

// Rebuilds both button states from the bag. With only a hammer in it, the golden key button ends
// disabled, the hammer button enabled, and the result is true. Without a bag list it returns false
// and leaves the buttons as they were.
bool InterLuckyBox::UpdateToolButtons() {
    if (!BagList)
        return false;
    // Both start disabled because the loop only ever enables; otherwise a tool that has left the
    // bag would keep its button active.
    goldenKey->SetDisable(true);
    hammer->SetDisable(true);
    bool found = false;
    for (int i = 0; i < kBagSlots; ++i) {
        const ItemClass* item = BagItem(i);
        if (!item)
            continue;
        if (item->itemId == kGoldenKeyOld || item->itemId == kGoldenKey) {
            goldenKey->SetDisable(false);
            found = true;
        } else if (item->itemId == kHammer) {
            hammer->SetDisable(false);
            found = true;
        }
    }
    return found;
}

// Marks only items with the id kBoxItem; kBoxKindA and kBoxKindB are left alone. The value is 1
// once the window is shown for a use and 0 when it is hidden.
void InterLuckyBox::SetAllItemMask(uint8_t value) {
    for (int i = 0; BagList && i < kBagSlots; ++i)
        if (ItemClass* item = BagItem(i); item && item->itemId == kBoxItem)
            item->inUseMark = value;
}

// A disabled button has two meanings: the tool is missing, or it was just clicked. The label
// belongs to the first, so a pending use suppresses it. Runs on each update while the window is
// shown.
void InterLuckyBox::UpdateLabels() {
    goldenKeyLabel->visible = goldenKey->IsDisabled() && !usePending;
    hammerLabel->visible = hammer->IsDisabled() && !usePending;
}

// Returns the lowest matching slot, or kNoSlot when the bag has no such item.
uint8_t InterLuckyBox::FindBagSlot(uint64_t id) const {
    for (int i = 0; i < kBagSlots; ++i)
        if (const ItemClass* item = BagItem(i); item && item->itemId == id)
            return static_cast<uint8_t>(i);
    return luckybox::kNoSlot;
}

// Fills the 34 byte request in little-endian order: own id at 0, opcode at 2, payload size 28 at
// 4, slot at 7 and the item id at 10 to 17. Bytes not written stay 0, including the high bytes of
// opcode and size, whose values fit in one byte.
void InterLuckyBox::SendToolUse(uint64_t id, uint8_t slot) {
    uint8_t p[kUseItemSize] = {};
    const auto& own = InterfaceWorld().ownId;
    const int ownId = own ? own() : 0;
    p[0] = static_cast<uint8_t>(ownId);
    p[1] = static_cast<uint8_t>(ownId >> 8);
    p[2] = static_cast<uint8_t>(kUseItem);
    p[4] = static_cast<uint8_t>(kUseItemSize - 6);
    p[6] = 1;
    p[7] = slot;
    // The lowest byte goes first: the hammer's id 1000000899 is 0x3B9ACD83, so bytes 10 to 13
    // become 83 CD 9A 3B and the next four are 0.
    for (int i = 0; i < 8; ++i)
        p[10 + i] = static_cast<uint8_t>(id >> (8 * i));
    if (const auto& send = ManagerMessages().send)
        send(p, kUseItemSize);
    // Stays set until a tool's answer arrives or the window is opened again.
    usePending = 1;
    LogLine("lucky box tool used : %llu slot %d", static_cast<unsigned long long>(id), slot);
}

void InterLuckyBox::OnButton(int id) {
    if (id == kButtonClose) {
        Show(false);
        return;
    }
    uint64_t tool = 0;
    uint8_t slot = luckybox::kNoSlot;
    // One button serves two item ids. kGoldenKey is looked for first, and kGoldenKeyOld is used
    // only when the bag has none of it.
    if (id == kButtonGoldenKey) {
        tool = kGoldenKey;
        slot = FindBagSlot(tool);
        if (slot == luckybox::kNoSlot) {
            tool = kGoldenKeyOld;
            slot = FindBagSlot(tool);
        }
    } else if (id == kButtonHammer) {
        tool = kHammer;
        slot = FindBagSlot(tool);
    } else {
        return;
    }
    // The bag may have changed since the buttons were enabled, so the slot is looked up at the
    // click and nothing is sent when the tool is gone.
    if (slot == luckybox::kNoSlot)
        return;
    SystemLine(2441, kNoticeColour);
    (id == kButtonGoldenKey ? goldenKey : hammer)->SetDisable(true);
    SendToolUse(tool, slot);
}

void InterLuckyBox::OnUseResult(const uint8_t* p, int length) {
    // The last byte read is the result at offset 18, which needs 19 bytes.
    if (length < 19)
        return;
    const uint64_t id = U64(p, 10);
    const bool tool = IsTool(id);
    // Answers about items other than the tools and the two box kinds are ignored.
    if (!tool && id != kBoxKindA && id != kBoxKindB)
        return;
    switch (p[18] & 0x7F) {
        case 0: SystemLine(146, kNoticeColour); break;
        case 2: SystemLine(2965, kNoticeColour); break;
        case 3: SystemLine(240, kNoticeColour); break;
        case 44: SystemLine(2967, kNoticeColour); break;
        default: break;
    }
    if (!tool)
        return;
    usePending = 0;
    // Both buttons are enabled whatever the result and whatever the bag holds; the next
    // UpdateToolButtons works out the real state.
    goldenKey->SetDisable(false);
    hammer->SetDisable(false);
    Show(false);
}

void InterLuckyBox::ShowDrawResult(const uint8_t* p, int length) {
    // The second item id ends at byte 38.
    if (length < 38)
        return;
    const uint64_t first = U64(p, 22), second = U64(p, 30);
    // The lottery's winner message has the same opcode, 5708, so the first item id decides whether
    // this is a box prize. A second id of 0 means there is no prize to announce.
    if ((first != kBoxItem && first != kBoxKindA && first != kBoxKindB) || second == 0)
        return;
    // One byte more than the 16 copied, so a name that fills its field still ends in a zero.
    char name[17] = {};
    std::memcpy(name, p + 6, 16);
    const std::string a = ItemName(first), b = ItemName(second);
    const TraceArg args[] = {TraceArg(name), TraceArg(a), TraceArg(b)};
    char text[128];
    FormatTraceText(MainText(2433), args, 3, text, sizeof text);
    const size_t len = std::min<size_t>(std::strlen(text), 127);
    if (len == 0)
        return;
    // The banner notice: channel 8, command type 1 with rank 1, then the text.
    uint8_t command[164] = {};
    command[0] = 8;
    // Exactly the 14 characters are copied, without the terminator: two right-aligned fields of
    // seven, at bytes 1 to 14. Bytes 15 to 21 stay 0.
    std::memcpy(command + 1, "      1      1", 14);
    command[22] = static_cast<uint8_t>(len);
    // The text is at most 127 bytes, so it ends by byte 150 of the 164 and its length fits the
    // single byte at 22.
    std::memcpy(command + 23, text, len);
    ProcessNoticeCommand(command, sizeof command);
    LogLine("lucky box prize : %s", text);
}

void InterLuckyBox::OnPacket(const uint8_t* p, int length) {
    if (!p || length < 6)
        return;
    const uint16_t opcode = U16(p, 2);
    if (opcode == kUseResult)
        OnUseResult(p, length);
    else if (opcode == kPrizeResult)
        ShowDrawResult(p, length);
}

intptr_t InterLuckyBox::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            if (Shown())
                UpdateLabels();
            break;
        case ObjectMessageKind::kServerPacket:
            // Receive's copy: the box is not on the manager's forward list.
            if (param && extra == 0)
                OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        case kButtonMessage:
            OnButton(static_cast<int>(param));
            break;
        case UiMessageKind::kFrameClosed:
            Show(false);
            break;
        default:
            break;
    }
    return 0;
}

// ---- install ---------------------------------------------------------------------------------

void InstallLuckyWindows() {
    using S = InterfaceWindowSlot;
    using Q = InterfaceQuery;
    InterfaceWindowOps bag;
    // The manager passed in becomes the window's owner. The query below casts the object back
    // without a check, so this slot must hold an InterLuckyBag.
    bag.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterLuckyBag(&manager);
    };
    bag.query = [](OBJECT* window, Q query, intptr_t) -> intptr_t {
        return query == Q::kShown && static_cast<InterLuckyBag*>(window)->Shown();
    };
    RegisterInterfaceWindow(S::kInterLuckyBag, std::move(bag));
    InterfaceWindowOps box;
    box.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterLuckyBox(&manager);
    };
    box.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = static_cast<InterLuckyBox*>(window);
        if (query == Q::kShown)
            return w->Shown();
        // The argument is a pointer to a SlotHandOver only for this query, so other queries are
        // turned away before the cast.
        if (query != Q::kSlotHandOver || !arg)
            return 0;
        const auto& h = *reinterpret_cast<const SlotHandOver*>(arg);
        // The check also refreshes the buttons, so it has to come before the show request, which
        // does not look at the bag's tools itself.
        if (h.op == HandOverOp::kUseCheck)
            return w->UpdateToolButtons();
        if (h.op == HandOverOp::kUseShow) {
            w->Show(true);
            w->SetAllItemMask(1);
            return 1;
        }
        return 0;
    };
    RegisterInterfaceWindow(S::kInterLuckyBox, std::move(box));
}
