// The couple gifts: the send window, the blinking notice of an arrived gift and the receive
// window. Gifts that arrive while one waits queue up; each is shown and answered in turn.
#include <cstring>

#include "framework/Log.h"

#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "windows/social/couple/CoupleCommon.h"
#include "windows/social/couple/InterCouple.h"
#include "windows/slots/DropPackets.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

using namespace couple_detail;

namespace {

constexpr const char* kButtonImage = "..\\datas\\interface\\DATA\\COUPLE_BUTTON_RECV_GIFT_OPEN.bmp";
constexpr const char* kSendImage = "..\\datas\\interface\\DATA\\COUPLE_WINDOW_GIFT_SEND.bmp";
constexpr const char* kReceiveImage = "..\\datas\\interface\\DATA\\COUPLE_WINDOW_GIFT_RECEIVE.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
// Both the send and the receive list carry this id, so it alone does not tell the two apart; the
// drop handling in OnMessage compares the list pointer as well.
constexpr int kGiftListId = 103;

// The list has a single slot and is registered twice: as a control of its frame and as a key
// handler of the shell.
ListCtrl* GiftList(INTERBASE* owner, InterWindow* frame) {
    auto* list = new ListCtrl(SlotKind::kItem, 1, owner);
    const int32_t xy[2] = {102, 106};
    list->SetSlotRects(xy, 1);
    list->listId = kGiftListId;
    list->ownerFrame = frame;
    frame->AddControl(list);
    UiShell().AddKeyHandler(120, list);
    return list;
}

// A send or receive frame with its list, two buttons and its label; null when its picture is
// missing (the controls after it are not built).
InterWindow* GiftFrame(INTERBASE* owner, const char* image, int ok, int cancel, int label,
                       ListCtrl** list) {
    int w = 0, h = 0;
    if (!UiShell().ImageFileSize(image, &w, &h)) {
        MissingPicture(image);
        return nullptr;
    }
    // The frame is centred across the screen and stands at a fixed height: a picture 224 wide on a
    // screen 1024 wide starts at (1024 - 224) / 2 = 400.
    InterWindow* frame = CreateFrameWindow(
        owner, static_cast<float>((UiShell().ScreenWidth() - w) / 2), 100, image, 0, 1, 0, 0);
    if (!frame)
        return nullptr;
    {
        // The frame came with its close button; it moves into the picture's corner.
        int ch = 0;
        const int cw = ImageWidth(kCloseButtonImage, &ch);
        frame->SetCloseButtonRect(213, 4, 213 + cw, 4 + ch);
    }
    *list = GiftList(owner, frame);
    // ok and cancel come back to OnMessage as the click's param: 6 and 7 from the send frame, 8
    // and 9 from the receive frame.
    CreateImageButton(owner, frame, 61, 269, kOkImage, ok, 0, 0);
    CreateImageButton(owner, frame, 127, 269, kCancelImage, cancel, 0, 0);
    CreateStatic(owner, frame, 21, 6, 190, 20, MainText(label), 5, 0xFFFFFFFFu, 0xC8000000u, 0);
    return frame;
}

// Replaces the list's content with one item built from its id. If no item comes of the id, the
// list stays empty. A placed item is left to the list; one that found no free slot still belongs
// to this function and is deleted here.
void Fill(ListCtrl* list, uint64_t itemId) {
    if (!list)
        return;
    list->Clear();
    if (ItemClass* item = ItemClass::ItemClassFromId(itemId, 0, 1, 0))
        if (!list->AddToFirstFreeSlot(item))
            delete item;
}

// No record reads as state 0, so SendGift turns both cases away with the same test.
int CoupleState() {
    const CoupleRecord* r = OwnCoupleRecord();
    return r ? r->State() : 0;
}

// Returns a copy. The c_str() of such a temporary holds only to the end of the calling statement,
// which is enough for SetNames because it copies the text.
std::string Partner() {
    const CoupleRecord* r = OwnCoupleRecord();
    return r ? r->Partner() : std::string();
}

}  // namespace

InterCoupleGift::InterCoupleGift(InterCouple* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    // The notice stands 96 pixels in from the right edge and 150 up from the bottom. The screen
    // size message repeats these numbers, so change them in both places.
    buttonWindow = CreateFrameWindow(this, static_cast<float>(UiShell().ScreenWidth() - 96),
                                     static_cast<float>(UiShell().ScreenHeight() - 150),
                                     kButtonImage, 0, 0, 0, 0);
    if (buttonWindow) {
        buttonWindow->SetTopmost();
        if (ButtonClass* open = CreateButton(this, buttonWindow, 0, 0, 32, 32, kButtonImage, 5, 0)) {
            // The tooltip block is read whole: the text's first 63 characters in a full block.
            char tip[kToolTipLines * kToolTipLineSize] = {};
            // The copy stops one byte short of a line, and the zeroed block supplies the ending
            // zero.
            std::memcpy(tip, MainText(2962), strnlen(MainText(2962), kToolTipLineSize - 1));
            open->SetToolTip(tip);
        }
    }
    sendFrame = GiftFrame(this, kSendImage, 6, 7, 2879, &sendList);
    // The receive frame is tried only after the send frame was built, so a missing send picture
    // leaves out both windows.
    if (sendFrame)
        receiveFrame = GiftFrame(this, kReceiveImage, 8, 9, 2881, &receiveList);
}

InterCoupleGift::~InterCoupleGift() {
    HideFrame(buttonWindow);
    HideFrame(sendFrame);
    HideFrame(receiveFrame);
    DeleteOwnedObjects();
}

// Part 0 is the send window, 1 the receive window and 2 the blinking notice. The result is false
// for another number or for a window that was not built.
bool InterCoupleGift::ShowPart(int part, bool show) {
    InterWindow* f = part == 0 ? sendFrame : part == 1 ? receiveFrame : part == 2 ? buttonWindow
                                                                                 : nullptr;
    if (!f)
        return false;
    // The front of the queue is loaded just before showing, so the player sees the same gift that
    // Answer will take off.
    if (part == 1 && show && !arrived.empty())
        Fill(receiveList, arrived.front().ItemId());
    ShowFrame(f, show);
    return true;
}

bool InterCoupleGift::IsShown(int part) const {
    const InterWindow* f = part == 0 ? sendFrame : part == 1 ? receiveFrame
                                                 : part == 2 ? buttonWindow : nullptr;
    return f && f->visible;
}

// Opens the send window with an item chosen by use instead of by drag. What is kept is the item's
// place and id, since the list shows an object of its own; SendGift later reads the slot and the
// id. The result is false in every case.
bool InterCoupleGift::PrepareGift(uint64_t itemId, int slot, int listId) {
    ShowPart(0, true);
    sourceList = listId;
    sourceSlot = static_cast<uint16_t>(slot);
    giftItemId = itemId;
    Fill(sendList, itemId);
    Run(CoupleWindow().closeInventory);
    return false;
}

// A request goes out only for a state above 1. On either refusal the window stays open with the
// chosen item still in it.
void InterCoupleGift::SendGift() {
    const int state = CoupleState();
    if (state <= 0) {
        SysLine(2964);
        return;
    }
    if (state == 1) {
        SysLine(2839);
        return;
    }
    CouplePacket p;
    p.command = 3;
    // The giver's name goes first and the receiver's second. Answer keeps this order, which is why
    // the partner comes first there.
    p.SetNames(OwnName(), Partner().c_str());
    p.args[0] = sourceSlot;
    // The 64-bit id travels as two words, the low one first: 0x100000002 becomes args[1] = 2 and
    // args[2] = 1.
    p.args[1] = static_cast<int32_t>(static_cast<uint32_t>(giftItemId));
    p.args[2] = static_cast<int32_t>(static_cast<uint32_t>(giftItemId >> 32));
    SendCoupleRequest(p);
    SysLine(2880);
    ShowPart(0, false);
}

// Answers the oldest waiting gift, with value 7 to accept and 8 to refuse. With an empty queue
// nothing is sent, so a second click on the button has no effect.
void InterCoupleGift::Answer(int value) {
    if (arrived.empty())
        return;
    // This must be a copy, because pop_front destroys the element that front() refers to.
    const Gift g = arrived.front();
    arrived.pop_front();
    CouplePacket p;
    p.command = 8;
    p.value = value;
    p.SetNames(Partner().c_str(), OwnName());
    // The slot and both id words go back just as they came with the gift.
    for (int i = 0; i < 3; ++i)
        p.args[i] = g.args[i];
    SendCoupleRequest(p);
    ShowPart(1, false);
    // The next gift that waits is announced again.
    if (!arrived.empty())
        ShowPart(2, true);
}

void InterCoupleGift::AcceptGift() {
    Answer(7);
}

void InterCoupleGift::RefuseGift() {
    Answer(8);
}

void InterCoupleGift::OnGiftNotification(const CouplePacket& p) {
    if (p.command != 3)
        return;
    Gift g;
    for (int i = 0; i < 3; ++i)
        g.args[i] = p.args[i];
    // The gift must be in the queue before AcceptGift runs, since Answer works on the queue's
    // front and would do nothing on an empty one.
    arrived.push_back(g);
    // The link may be unset and is tested before the call. With the receive window already open no
    // notice appears; Answer brings it up once the current gift is dealt with.
    const auto& autoAccept = CoupleWindow().autoAcceptGifts;
    if (autoAccept && autoAccept())
        AcceptGift();
    else if (!IsShown(1))
        ShowPart(2, true);
}

void InterCoupleGift::OnCoupleAnswer(const CouplePacket& p) {
    switch (p.command) {
        case 7:
            ChatUnit(Format(MainText(2871), {TraceArg(p.second)}), 9);
            // The second name is the receiver's in the order Answer writes, so the extra line
            // appears only for the player who took the gift.
            if (std::strncmp(p.second, OwnName(), kCoupleNameSize) == 0)
                ChatUnit(MainText(2914), 9);
            break;
        case 8:
            ChatUnit(Format(MainText(2872), {TraceArg(p.second)}), 9);
            break;
        case 18:
            SysLine(CoupleState() > 0 ? 2839 : 287);
            break;
        default:
            break;
    }
}

// The notice is drawn in odd seconds and left out in even ones: 7.4 is cut to 7 and draws, 8.1 to
// 8 and does not. Clearing its visible flag instead would fail the test on the next update and end
// the blinking.
void InterCoupleGift::Blink() {
    if (!IsShown(2))
        return;
    const auto seconds = static_cast<int64_t>(platform::base::CurrentClock().AppSeconds());
    buttonWindow->EnableDraw(seconds % 2 == 1);
}

// Each path returns 1, whether the message was used or not.
intptr_t InterCoupleGift::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            Blink();
            return 1;
        case ObjectMessageKind::kServerPacket: {
            if (extra != 0)
                return 1;
            CouplePacket p;
            // Gifts from the partner come under the request opcode, results under the answer
            // opcode. The second read is tried only when the first does not match.
            if (ReadPacket(param, CoupleOpcode::kRequest, &p))
                OnGiftNotification(p);
            else if (ReadPacket(param, CoupleOpcode::kAnswer, &p))
                OnCoupleAnswer(p);
            return 1;
        }
        case UiMessageKind::kClick:
            switch (param) {
                case 5:
                    // From here until the gift is answered, the open receive window keeps
                    // OnGiftNotification from raising the notice again.
                    ShowPart(1, true);
                    ShowPart(2, false);
                    break;
                case 6: SendGift(); break;
                case 7: ShowPart(0, false); break;
                case 8: AcceptGift(); break;
                case 9: RefuseGift(); break;
                default: break;
            }
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            if (buttonWindow) {
                buttonWindow->x = UiShell().ScreenWidth() - 96;
                buttonWindow->y = UiShell().ScreenHeight() - 150;
                buttonWindow->ClampToScreen();
            }
            for (InterWindow* f : {sendFrame, receiveFrame})
                if (f) {
                    f->x = (UiShell().ScreenWidth() - f->width) / 2;
                    f->y = 100;
                    f->ClampToScreen();
                }
            return 1;
        case kMsgDropNotice: {
            // words: kind, source list, source slot, id low, id high, held, target list, ...
            const auto* drop = reinterpret_cast<const DropNotice*>(param);
            // Both the list id and the pointer must match, as the receive list has the same id and
            // must not take drops.
            if (!drop || drop->words[6] != kGiftListId || !sendList ||
                extra != reinterpret_cast<intptr_t>(sendList))
                return 1;
            // Each word passes through uint32_t first, so a word with its top bit set fills only
            // its own half: -1 and 0 give 0xFFFFFFFF and not all 64 bits.
            const uint64_t id = uint64_t{static_cast<uint32_t>(drop->words[3])} |
                                uint64_t{static_cast<uint32_t>(drop->words[4])} << 32;
            // An item that is no couple gift leaves the earlier choice in place.
            if (!IsCoupleGiftItem(id))
                return 1;
            sourceList = drop->words[1];
            sourceSlot = drop->words[2];
            giftItemId = id;
            Fill(sendList, id);
            return 1;
        }
        default:
            return 1;
    }
}
