/*
 * Asks for confirmation before a premium item is used, sends the request and reports the server's
 * answer in a second box or as system messages. SetUseItem stores the pending slot and id, and
 * ShowForKind then either opens the use frame with a text for the kind or sends at once. The use
 * button sends and then drops the pending item. Answers arrive through OnMessage and
 * OnServerMessage at OnUseResult, which also clears whatever is still pending. useSlot is the
 * shared state: kNoSlot means that there is nothing to send.
 */
#include "windows/trade/premium/InterPremiumWin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/Log.h"
#include "framework/ObjectMessage.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/slots/DropContext.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotObject.h"
#include "windows/trade/premium/PremiumUse.h"

namespace B = PremiumWinButton;

const char* const kPremiumUseFrameImage = "..\\datas\\interface\\data\\Premium_Use_ITem_win.bmp";
const char* const kPremiumResultImage = "..\\datas\\interface\\DATA\\login_msg_box.bmp";

const uint64_t kPremiumUnmaskIds[kPremiumUnmaskCount] = {
    1008000027, 1008000028, 1008000029, 1008000050, 1008000051, 1008000052, 1008000058,
    1008000059, 1008000060, 1008000061, 1008000062, 1008000063, 1008000075, 1008000093,
    1008000094, 1008000124, 1008000140, 1008000141, 1008000227, 1008000228, 1008000311,
    1008000312, 1008000317, 1008000318, 1008000319, 1008000320};

namespace {

constexpr int kColour = 9;
constexpr int kKeyClass = 120;
constexpr const char* kData = "..\\datas\\interface\\data\\";

// Centres the frame horizontally by the size of its picture, at the fixed height kPremiumFrameY: a
// picture 260 wide on a screen of 1024 starts at 382.
InterWindow* Frame(InterPremiumWin* owner, const char* image) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(image, &w, &h);
    InterWindow* f = CreateFrameWindow(
        nullptr, static_cast<float>((UiShell().ScreenWidth() - w) / 2),
        static_cast<float>(kPremiumFrameY), image, 0, 0, 0, 0);
    f->owner = owner;
    return f;
}

// With keyed set, the button is also registered with the key handlers. The use frame's buttons
// are, the result box's is not.
ButtonClass* Button(INTERBASE* owner, InterWindow* frame, int x, int y, const char* file, int id,
                    bool keyed) {
    const std::string image = std::string(kData) + file;
    ButtonClass* b = CreateImageButton(owner, frame, static_cast<float>(x), static_cast<float>(y),
                                       image.c_str(), id, 0, 0);
    if (keyed)
        UiShell().AddKeyHandler(kKeyClass, b);
    return b;
}

// The body line of a result 1 by the item: the item's first message (0: nothing shown) and
// whether the name line and message 1810 follow it.
struct ResultBody {
    // Entries with fewer than five ids are filled up with 0, which BodyFor skips.
    uint64_t ids[5];
    int text;
    bool nameLine;
};
constexpr ResultBody kResultBodies[] = {
    {{1008000027, 1008000058, 1008000061, 1008000093, 1008000227}, 1597, true},
    {{1008000028, 1008000059, 1008000062}, 1798, true},
    {{1008000029, 1008000060, 1008000063}, 1808, true},
    {{1008000050}, 1802, true},
    {{1008000051}, 1801, true},
    {{1008000052}, 1811, true},
    {{1008000311, 1008000317, 1008000319}, 2253, true},
    {{1008000312, 1008000318, 1008000320}, 2255, true},
    {{1008000094, 1008000124, 1008000140, 1008000141, 1008000228}, 1597, false},
};

// Returns the first entry that lists the id, or null. 1008000062 gives text 1798 with the name
// line, 1008000228 gives 1597 without it, and 1008000075 is in no entry.
const ResultBody* BodyFor(uint64_t id) {
    for (const ResultBody& b : kResultBodies)
        for (uint64_t i : b.ids)
            if (i != 0 && i == id)
                return &b;
    return nullptr;
}

// Kinds whose request goes out without the use frame being opened first.
bool SendsAtOnce(int kind) {
    switch (kind) {
        case 3: case 11: case 12: case 13: case 30: case 31: case 32: case 48:
            return true;
        default:
            return false;
    }
}

}  // namespace

InterPremiumWin::InterPremiumWin(IFManager* owner) : manager(owner) {
    classId = 14;
    SetLayer(17);
    this->owner = owner;
    useFrame = Frame(this, kPremiumUseFrameImage);
    resultBox = Frame(this, kPremiumResultImage);
    AddFrameKeyHandler(kKeyClass, useFrame);
    Button(this, useFrame, 63, 266, "npc_collate_btn.bmp", B::kUse, true);
    Button(this, useFrame, 147, 266, "npc_enchant_btn_cancel.bmp", B::kCancel, true);
    Button(this, useFrame, 226, 3, "web_btn_close.bmp", B::kCancel, true);
    useBody = CreateStatic(this, useFrame, 11, 60, 235, 205, "", 1, 0xFFFFFFFF, 0, 0);
    Button(this, resultBox, 121, 77, "npc_collate_btn.bmp", B::kResultOk, false);
    resultBody = CreateStatic(this, resultBox, 23, 23, 253, 51, "", 1, 0xFFFFFFFF, 0, 0);
}

// The frames are hidden before the owned objects are deleted, since hiding still uses them.
InterPremiumWin::~InterPremiumWin() {
    HideFrames();
    DeleteOwnedObjects();
}

bool InterPremiumWin::UseShown() const {
    return useFrame && useFrame->visible;
}
bool InterPremiumWin::ResultShown() const {
    return resultBox && resultBox->visible;
}

void InterPremiumWin::Line(int text) const {
    if (manager)
        manager->AddSysMessage(text, kColour);
}

// Has to come before ShowForKind, which reads the slot for the text and both values for the
// request.
void InterPremiumWin::SetUseItem(int32_t slot, uint64_t itemId) {
    useSlot = slot;
    useItemId = itemId;
}

void InterPremiumWin::HideFrames() {
    ShowFrame(useFrame, false);
    ShowFrame(resultBox, false);
}

// Frame positions are worked out from the screen width when they are built, so they are computed
// again when the screen size changes.
void InterPremiumWin::PlaceFrames() {
    const int sw = UiShell().ScreenWidth();
    for (InterWindow* f : {useFrame, resultBox})
        if (f)
{
            f->x = (sw - f->width) / 2;
            f->y = kPremiumFrameY;
        }
}

// Chooses the text by the item found in the bag at useSlot, not by useItemId. Some ids have a text
// for one kind only; an empty slot or an unlisted pair leaves the body text untouched.
void InterPremiumWin::SetUseBody(int kind) {
    ListCtrl* bag = FindGrid(GridList::kBag);
    // The range is checked before At is called, so kNoSlot or a stale number does not reach the
    // grid.
    SlotObject* item = bag && useSlot >= 0 && useSlot < kBagSlotCount ? bag->At(useSlot) : nullptr;
    if (!item)
        return;
    const uint64_t id = item->itemId;
    char body[512];
    auto fiveLines = [this] {
        std::snprintf(secondPart, sizeof secondPart, "%s \n %s \n %s \n %s \n %s",
                      MainText(1803), MainText(1804), MainText(1805), MainText(1806),
                      MainText(1807));
    };
    // Joins one leading message with the five common ones: for 1008000050 that is 1802 followed by
    // 1803 to 1807. Both parts stay in members until ClearUseState empties them.
    auto withLines = [&](int first) {
        std::snprintf(firstPart, sizeof firstPart, "%s", MainText(first));
        fiveLines();
        std::snprintf(body, sizeof body, "\n%s\n%s", firstPart, secondPart);
        useBody->SetText(body, false);
    };
    if (id == 1008000028 && kind == 1) {
        std::snprintf(body, sizeof body, "\n%s \n %s \n %s\n", MainText(1798),
                      MainText(1799), MainText(1800));
        useBody->SetText(body, false);
    } else if (id == 1008000051 && kind == 1) {
        std::snprintf(body, sizeof body, "\n%s \n %s \n %s", MainText(1801), MainText(1799),
                      MainText(1800));
        useBody->SetText(body, false);
    } else if (id == 1008000027 || id == 1008000227) {
        withLines(1597);
    } else if (id == 1008000050) {
        withLines(1802);
    } else if (id == 1008000094 && kind == 2) {
        std::snprintf(body, sizeof body, "%s\n", MainText(2011));
        useBody->SetText(body, false);
    }
}

// Kind 0 is the result box; the other kinds concern the use frame. Hiding acts on kinds 0, 1 and 2
// only.
void InterPremiumWin::ShowForKind(bool show, int kind) {
    if (!show) {
        if (kind == 0)
            ShowFrame(resultBox, false);
        else if (kind == 1 || kind == 2)
            ShowFrame(useFrame, false);
        return;
    }
    if (!useFrame)
        return;
    char body[512];
    switch (kind) {
        case 0:
            ShowFrame(resultBox, true);
            return;
        case 1:
        case 2:
            SetUseBody(kind);
            break;
        case 35:
            std::snprintf(body, sizeof body, " %s\n %s\n", MainText(2247), MainText(1806));
            useBody->SetText(body, false);
            break;
        case 36:
            useBody->SetText(MainText(2462), false);
            break;
        case 37:
            useBody->SetText(MainText(2252), false);
            break;
        case 38:
            useBody->SetText(MainText(2254), false);
            break;
        default:
            // Returns without opening a frame: kind 12 sends immediately, while an unknown kind
            // such as 20 does nothing.
            if (SendsAtOnce(kind))
                SendUseRequest();
            return;
    }
    ShowFrame(useFrame, true);
    LogLine("premium use shown : kind %d item %llu", kind,
            static_cast<unsigned long long>(useItemId));
}

// Does not clear the pending item itself. After a click OnButton does that; for the kinds sent at
// once it stays pending until the answer is read.
void InterPremiumWin::SendUseRequest() {
    // Without a pending item there is nothing the server could use.
    if (useSlot == kNoSlot)
        return;
    ItemUseArgs a;
    a.flags = ItemUseFlag::kSlots | ItemUseFlag::kItemIds;
    a.itemId = static_cast<int64_t>(useItemId);
    a.slot = static_cast<int16_t>(useSlot);
    a.slotCount = 1;
    a.slots[0] = 0;
    a.itemIdCount = 0;
    a.result = 0;
    SendPremiumPacket(PremiumUsePacket(a));
    LogLine("premium use sent : slot %d item %llu", useSlot,
            static_cast<unsigned long long>(useItemId));
}

// The bag marks have to be taken off first, because that step is tied to useSlot, which is reset
// right after.
void InterPremiumWin::ClearUseState() {
    if (BagSlotHolds(useSlot))
        MaskBagItems(kPremiumUnmaskIds, kPremiumUnmaskCount, 0);
    useSlot = kNoSlot;
    firstPart[0] = 0;
    secondPart[0] = 0;
    useItemId = 0;
}

void InterPremiumWin::OnButton(int id) {
    if (UseShown()) {
        if (id == B::kUse) {
            SendUseRequest();
            // Use continues as cancel, so both share the same clean-up. The request must be sent
            // before it: ClearUseState sets useSlot to kNoSlot, and SendUseRequest would then
            // return without sending.
            id = B::kCancel;
        }
        if (id == B::kCancel) {
            ClearUseState();
            ShowFrame(useFrame, false);
        }
        // While the use frame is open, clicks for the result box are not handled.
        return;
    }
    if (ResultShown() && id == B::kResultOk)
        ShowFrame(resultBox, false);
}

// The first six bytes are the header: character id in bytes 0 and 1, opcode in bytes 2 and 3, low
// byte first. Bytes 0x14 0x10 read as 0x1014, which is 4116.
void InterPremiumWin::OnServerMessage(const uint8_t* packet, int length) {
    if (!packet || length < 6)
        return;
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    if (opcode == kPremiumUseResultOpcode)
        OnUseResult(packet, length);
}

void InterPremiumWin::OnUseResult(const uint8_t* packet, int length) {
    if (!packet || length < 6)
        return;
    const int characterId = packet[0] | (packet[1] << 8);
    // Another character's answer, or a block that does not read, leaves the own pending use
    // as it is: it is not the answer to it.
    if (characterId != (drop::OwnId() & 0xFFFF))
        return;
    ItemUseArgs a;
    if (!a.Read(packet + 6, length - 6))
        return;
    // Done for every readable own answer, success or failure, so that the bag marks and the
    // pending item do not outlive the request.
    ClearUseState();
    const uint64_t id = static_cast<uint64_t>(a.itemId);
    LogLine("premium use result : item %llu result %d", static_cast<unsigned long long>(id),
            a.result);
    if (a.result == 1) {
        // Ids outside this range end here without a message, and so do ids inside it that have no
        // entry in kResultBodies.
        if (id < 1008000027 || id > 1008000320)
            return;
        const ResultBody* b = BodyFor(id);
        if (!b)
            return;
        // The block's first text, at most 199 bytes.
        char name[200] = {};
        // The buffer starts zeroed and at most 199 bytes are copied, so the name stays terminated.
        // With no text in the block the name is empty.
        if (a.textCount > 0)
            std::memcpy(name, a.texts[0].text, std::min<size_t>(sizeof name - 1,
                                                               std::strlen(a.texts[0].text)));
        char nameLine[128];
        FormatOneText(nameLine, sizeof nameLine, MainText(1809), name);
        char body[256];
        if (b->nameLine)
            std::snprintf(body, sizeof body, "\n %s \n %s \n %s", MainText(b->text), nameLine,
                          MainText(1810));
        else
            std::snprintf(body, sizeof body, "\n %s \n", MainText(b->text));
        // The text is set before the box is shown, so the box does not open with the previous
        // result.
        resultBody->SetText(body, false);
        ShowForKind(true, 0);
        LogLine("premium result shown : %s", MainText(b->text));
        return;
    }
    // Failures appear as system messages rather than in the box. Result 4 takes two lines, and a
    // value not listed, such as 0, shows nothing.
    switch (a.result) {
        case -1:
        case 2:
            Line(867);
            break;
        case 3:
            Line(782);
            break;
        case 4:
            Line(2213);
            Line(2214);
            break;
        case 5:
            Line(2212);
            break;
        default:
            break;
    }
}

intptr_t InterPremiumWin::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kServerPacket:
            // param is taken as a packet pointer only when extra is 1 and it is not null.
            if (extra == 1 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                OnServerMessage(p, PremiumPacketLength(p));
            }
            return 1;
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            PlaceFrames();
            return 1;
        default:
            return 1;
    }
}
