/*
 * Carries a charm from its opening request to the close of its window. RequestOpen keeps the
 * charm's slot and list and asks the server, OnTalkReply opens the window, the buttons send
 * sub-commands, and OnUpgradeAnswer places the item, hands it back or closes. Toggle is both the
 * opening and the closing step, so callers test Shown() first, and the twins follow the same code
 * with different CharmWindowTraits. InterJedanbu stands apart: it holds seven words from Open
 * until OK, then sends them under the pet's id.
 */
#include "windows/items/CharmWindows.h"

#include <cstdio>
#include <cstdlib>

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "net/PacketDispatcher.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemOptions.h"
#include "windows/slots/ListCtrl.h"

using namespace enhance;

namespace {

// Gives a frame that starts hidden, so a window can be built long before it is opened.
InterWindow* MakeFrame(INTERBASE* owner, const char* image) {
    InterWindow* frame = MakeCentredFrame(owner, image);
    frame->visible = 0;
    return frame;
}

// The lists the charm windows mask (matched by the whole 64-bit id).
#define CHARM_COMMON 1008000023, 1008000024, 1008000025, 1008000026, 1008000030, 1008000031, \
                     1008000057
// These macros expand to bare ids inside the brace lists below. An id added here therefore reaches
// the masking and the unmasking lists together, and no charm kind stays marked after closing.
#define CHARM_AGING 1008000111, 1008000112, 1008000113, 1008000114, 1008000115, 1008000116
#define CHARM_LATE 1008000336, 1008000337, 1008000338, 1008000339

}  // namespace

// The values follow the field order of CharmWindowTraits: list 58, talk 103, title 1704, then 70
// for OK, 71 for placing and 79 for cancel. The last list is empty because result 3 closes this
// window, and closing unmasks by the second list. The object is static since each window keeps
// only a reference to it.
const CharmWindowTraits& AttributeJesukbuTraits() {
    static const CharmWindowTraits t{
        "AttributeJesukbu", 58, 103, 1704, 70, 71, 79, false, 1422, true, true,
        {CHARM_COMMON, 1008000102, CHARM_AGING, 1008000126, 1008000131, 1008000132, CHARM_LATE,
         1000000034},
        {CHARM_COMMON, 1008000102, CHARM_AGING, 1008000126, 1008000131, 1008000132, CHARM_LATE,
         1000000034},
        {}};
    return t;
}

// Here okSuccessText is 0, so a successful OK writes no chat line of its own; the gained option
// has its own line in ShowOptionResult. Result 3 leaves this window open, which is why the third
// list is filled.
const CharmWindowTraits& JesukbuTraits() {
    static const CharmWindowTraits t{
        "Jesukbu", 52, 102, 1726, 50, 51, 59, true, 0, false, false,
        {1000000034, CHARM_COMMON, 1008000102, CHARM_AGING, 1008000126, CHARM_LATE},
        {1000000034, CHARM_COMMON, 1008000102, CHARM_AGING, 1008000126, CHARM_LATE, 1008000075},
        {1000000034, CHARM_COMMON, CHARM_AGING, 1008000126, 1008000131, 1008000132, CHARM_LATE}};
    return t;
}

// ---- the one-slot charm windows -----------------------------------------------------------------

InterCharmWindow::InterCharmWindow(OBJECT* newOwner, const CharmWindowTraits& traits)
    : EnhanceWindow(newOwner, kJesukbuImage, nullptr, maskLine_), traits_(traits) {
    // The option charm's line names the slot, the attribute charm's does not.
    std::snprintf(maskLine_, sizeof maskLine_,
                  traits.locksItemUse ? "%s SetItemMask slot error : %%d"
                                      : "%s SetItemMask slot error",
                  traits.who);
    const int32_t xy[2] = {111, 68};
    // A single slot, so every later call on this grid uses slot 0; gridBagSlot_ remembers which
    // bag slot the placed item came from.
    grid_ = MakeSlotGrid(this, frame, traits.listId, 1, xy, 0);
    CreateImageButton(this, frame, 66, 151, kCollateButtonImage, 98, 0, 0);
    CreateImageButton(this, frame, 143, 151, kEnchantCancelImage, 97, 0, 0);
    if (WindowManager* wm = TheWindowManager())
        wm->ShowWindow(frame, true);
    // Cleared after ShowWindow was given true, so that the window starts closed and the first
    // Toggle opens it.
    frame->visible = 0;
}

// Sends the kept charm with the sub-command. With no charm kept the slot goes out as 0, and the
// item id is 0 as well, because CharmItemId finds nothing at a negative slot. The id word is the
// pet's when the charm lies in the pet's bag.
void InterCharmWindow::SendCharmRequest(uint32_t sub) {
    SendCharmUpgrade(CharmOwnerId(charmList), sub,
                     static_cast<uint32_t>(charmSlot < 0 ? 0 : charmSlot),
                     CharmItemId(charmList, charmSlot));
}

// The talk request carries only the sub-command, so slot and list must be kept here for
// OpenWithCharm to use when the reply comes. A second request before that reply replaces them.
void InterCharmWindow::RequestOpen(int slot, int list) {
    charmSlot = slot;
    charmList = list;
    SendTalk(traits_.talkSub);
    LogLine("charm window %d asked : slot %d list %d", traits_.listId, slot, list);
}

// Toggle is called only on a hidden window, since on a shown one it would close it and forget the
// charm.
void InterCharmWindow::OpenWithCharm() {
    storedCharmSlot_ = charmSlot;
    if (!Shown())
        Toggle();
    // The charm may have left its slot while the reply was on its way; then the window opens but
    // masks nothing and takes no item-use lock.
    if (CharmItem(charmList, charmSlot)) {
        MaskIds(traits_.maskedOnOpen, 1, true);
        if (traits_.locksItemUse)
            SetItemUseLock(1);
    }
    if (!traits_.locksItemUse)
        SysText(1245);
}

// Opens a hidden window or closes a shown one. Closing gives the item back, lifts the masks, sends
// the cancel sub-command and only then forgets the charm.
void InterCharmWindow::Toggle() {
    if (!Shown()) {
        frame->SetTitle(MainTextTable().GetText(static_cast<uint32_t>(traits_.title)), false);
        ShowFrame(frame, true);
        visible = 1;
        LogLine("charm window %d shown", traits_.listId);
        return;
    }
    if (traits_.hideBeforeReturn) {
        ShowFrame(frame, false);
        ReturnItem();
        UnmaskCharmItems();
    } else {
        ReturnItem();
        UnmaskCharmItems();
        ShowFrame(frame, false);
    }
    visible = 0;
    // Must come before the resets below: the request reads charmSlot and charmList, and would
    // otherwise go out with slot 0 and item id 0. It is sent on every close, also the one that
    // follows a successful OK.
    SendCharmRequest(traits_.cancelSub);
    charmSlot = kNoCharm;
    charmList = 0;
    storedCharmSlot_ = kNoCharm;
    usePending = 0;
    LogLine("charm window %d closed", traits_.listId);
}

// An empty slot is left alone by ReturnSlot, so the answer handler may call this and then Toggle,
// which calls it again.
void InterCharmWindow::ReturnItem() {
    ReturnSlot(grid_, 0, &gridBagSlot_);
}

// Unmasks by item id in both bags, whoever set the mark, and ends the modal state.
void InterCharmWindow::UnmaskCharmItems() {
    MaskIds(traits_.unmaskedOnClose, 0, true);
    SetModal(false);
    if (traits_.locksItemUse)
        SetItemUseLock(0);
}

// The test keeps Toggle from opening a window that is already closed; the charm is forgotten in
// both cases.
void InterCharmWindow::CloseAfterAnswer() {
    if (Shown())
        Toggle();
    charmSlot = kNoCharm;
    charmList = 0;
}

// The twins ask with different sub-commands, 103 and 102, and the reply is matched against this
// window's own.
void InterCharmWindow::OnTalkReply(const uint8_t* p, int length) {
    if (CharmReplyFor(p, length, traits_.talkSub))
        OpenWithCharm();
}

// Answers that arrive after closing, such as one to the cancel request, are dropped by the Shown()
// test. Of the rest, only this window's three sub-commands count, so 70, 71 and 79 never act on
// the option charm, which uses 50, 51 and 59.
void InterCharmWindow::OnUpgradeAnswer(const uint8_t* p, int length) {
    UpgradeResult r;
    if (!UpgradeResult::Read(p, length, &r) || !Shown())
        return;
    const uint32_t sub = r.subCommand;
    if (sub != traits_.okSub && sub != traits_.placeSub && sub != traits_.cancelSub)
        return;
    LogLine("charm window %d answer : sub %u result %u", traits_.listId, sub, r.result);
    // Results 2 and 4 hand the item back and keep the window open; 5, 6, 7 and 12 only write a
    // line and leave the item placed. Results 0 and 1 depend on which request was answered.
    switch (r.result) {
        case 0:
            if (sub == traits_.okSub) {
                ChatText(253);
                CloseAfterAnswer();
            }
            return;
        case 1:
            if (sub == traits_.okSub) {
                ChatText(traits_.okSuccessText);
                CloseAfterAnswer();
            } else if (sub == traits_.placeSub) {
                ChatText(255);
                // The placed item comes from the answer, not from the player's drag. An item
                // already in the slot is returned first, so its bag copy loses its mark.
                PlaceAnswered(grid_, 0, r, &gridBagSlot_);
            }
            return;
        case 2:
            ChatText(259);
            ReturnItem();
            return;
        case 3:
            SysText(1312);
            ReturnItem();
            // Toggle surely closes here, as the window was found shown above. The other branch
            // lifts masks but keeps the window and its item-use lock.
            if (traits_.result3Closes) {
                Toggle();
            } else {
                MaskIds(traits_.unmaskedOnResult3, 0, true);
                SetModal(false);
            }
            return;
        case 4:
            ChatText(260);
            ReturnItem();
            return;
        case 5: SysText(1245); return;
        case 6: ChatText(262); return;
        case 7: ChatText(263); return;
        case 12: SysText(1248); return;
        default: return;  // an unknown result shows nothing
    }
}

// 97 cancels and closes at once. 98 only sends the OK request; the window then waits for
// OnUpgradeAnswer to close it.
void InterCharmWindow::OnButton(int button) {
    if (!Shown())
        return;
    if (button == 97) {
        Toggle();
        UnmaskCharmItems();
        charmSlot = kNoCharm;
        charmList = 0;
        SysText(1396);
    } else if (button == 98) {
        SendCharmRequest(traits_.okSub);
    }
}

// ---- the option charm's gained option -------------------------------------------------------

void InterJesukbu::ShowOptionResult(int32_t code) {
    // Only a pending use is reported, and the flag drops first, so one use gives one line. Closing
    // the window clears the flag too.
    if (usePending != 1)
        return;
    usePending = 0;
    ShowGainedOption(static_cast<uint32_t>(code));
}

// Splits the code into a kind and a signed amount, then fills a text with the kind's name, the
// magnitude and a sign text. The name is text 301 + kind, so kind 7 reads text 308. Kinds 7, 9, 12
// and 13 use format 1705, the others 1316.
void InterJesukbu::ShowGainedOption(uint32_t code) {
    ItemOption o;
    DecodeItemOptionDigits(o, static_cast<int32_t>(code));
    MsgTable& texts = MainTextTable();
    char sign[10];
    std::snprintf(sign, sizeof sign, "%s", texts.GetText(o.amount >= 0 ? 327 : 326));
    const int magnitude = std::abs(o.amount);
    const auto text = [&texts](int n) { return texts.GetText(static_cast<uint32_t>(n)); };
    char line[MsgTable::kTextSize] = {};
    if (o.kind == 7 || o.kind == 9 || o.kind == 12 || o.kind == 13) {
        const TraceArg args[] = {TraceArg(text(301 + o.kind)), TraceArg(magnitude),
                                 TraceArg(sign)};
        FormatTraceText(text(1705), args, 3, line, sizeof line);
    } else if (o.kind == 8) {
        // Kind 8 packs a skill and its level: amount 1205 gives level 5 of skill 12. With no skill
        // part, as in amount 5, the whole magnitude is shown under text 309.
        const int level = magnitude % 100;
        int skill = magnitude % 100000 / 100;
        if (skill == 0) {
            const TraceArg args[] = {TraceArg(text(309)), TraceArg(magnitude), TraceArg(sign)};
            FormatTraceText(text(1316), args, 3, line, sizeof line);
        } else {
            // From 80 up, the last digit is kept and the tens come from the own job: 85 becomes 25
            // for job 2, and 105 for job 5, which counts as 10.
            if (skill >= 80) {
                const int job = OwnCharacterInfo().job;
                skill = skill % 10 + 10 * (job == 5 ? 10 : job);
            }
            // A skill number without a record is named by its number.
            char unnamed[16];
            std::snprintf(unnamed, sizeof unnamed, "%d", skill);
            const SkillRecord* rec = FindSkillRecord(static_cast<uint32_t>(skill));
            const std::string name = rec ? std::string(rec->Name()) : std::string(unnamed);
            const TraceArg args[] = {TraceArg(name), TraceArg(level), TraceArg(sign)};
            FormatTraceText(text(1316), args, 3, line, sizeof line);
        }
    } else {
        const TraceArg args[] = {TraceArg(text(301 + o.kind)), TraceArg(magnitude),
                                 TraceArg(sign)};
        FormatTraceText(text(1316), args, 3, line, sizeof line);
    }
    SysScratch(line);
    LogLine("charm gained option : %s", line);
}

// ---- the pet charm box --------------------------------------------------------------------------

namespace {
// One list serves both masking and unmasking, so closing clears each kind that opening marked.
const std::vector<uint64_t> kJedanbuList = {
    1000000034, CHARM_COMMON, 1008000075, 1008000102, CHARM_AGING, 1008000126, 1008000131,
    1008000132, CHARM_LATE};
}

InterJedanbu::InterJedanbu(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = MakeFrame(this, kJedanbuImage);
    text = CreateStatic(this, frame, 5, 50, 287, 114, MainTextTable().GetText(2169), 5,
                        0xFFFFFFFFu, 0xFF000000u, 1);
    CreateImageButton(this, frame, 94, 167, kCollateButtonImage, 108, 0, 0);
    CreateImageButton(this, frame, 157, 167, kEnchantCancelImage, 107, 0, 0);
    if (WindowManager* wm = TheWindowManager())
        wm->ShowWindow(frame, true);
    // Shown() reads this flag, so it is cleared after ShowWindow.
    frame->visible = 0;
}

// The frame is hidden first, while the pointer is still good, before the owned objects are
// deleted.
InterJedanbu::~InterJedanbu() {
    HideFrames({frame});
    DeleteOwnedObjects();
}

bool InterJedanbu::Shown() const {
    return frame && frame->visible;
}

// Asked again on OK because the pet may have been put away since the box opened.
bool InterJedanbu::PetReady() const {
    if (!OwnPetOutFlag) {
        SysText(2096);
        return false;
    }
    if (!OwnPetInfo().name[0]) {
        SysText(2093);
        return false;
    }
    return true;
}

// The words are copied, so the caller's array may go. When the check fails, the earlier payload
// and the masks stay as they were.
void InterJedanbu::Open(const uint32_t (&words)[kJedanbuPayloadWords]) {
    if (!frame || !PetReady())
        return;
    ShowFrame(frame, true);
    visible = 1;
    for (int i = 0; i < kJedanbuPayloadWords; ++i)
        payload[i] = words[i];
    SetCharmItemsMasked(true);
    LogLine("pet charm box shown");
}

// The modal flag is cleared in both directions; only the masks follow the value.
void InterJedanbu::SetCharmItemsMasked(bool value) {
    SetModal(false);
    MaskIds(kJedanbuList, value ? 1 : 0, true);
}

void InterJedanbu::Close() {
    if (!frame)
        return;
    ShowFrame(frame, false);
    visible = 0;
    SetCharmItemsMasked(false);
}

// 1097 centres the frame again, even while hidden; 1012 brings a button number in param.
intptr_t InterJedanbu::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == 1097) {
        CentreFrameOn(frame, kJedanbuImage);
        return 1;
    }
    if (kind != 1012 || !Shown())
        return 1;
    if (param == 107) {
        Close();
        SysText(1396);
    } else if (param == 108) {
        // A failed check leaves the box open with its payload, so the player can try again.
        if (!PetReady())
            return 1;
        // 34 bytes: the pet's id, opcode 58, the payload length 28, then the words from offset 6.
        uint8_t b[6 + 4 * kJedanbuPayloadWords] = {};
        const uint16_t pet = OwnPetId();
        b[0] = static_cast<uint8_t>(pet);
        b[1] = static_cast<uint8_t>(pet >> 8);
        b[2] = 58;
        b[4] = 4 * kJedanbuPayloadWords;
        // Low byte first: word 1 fills bytes 10 to 13, so 0x11223344 puts 0x44 in byte 10.
        for (int i = 0; i < kJedanbuPayloadWords; ++i)
            for (int k = 0; k < 4; ++k)
                b[6 + 4 * i + k] = static_cast<uint8_t>(payload[i] >> (8 * k));
        if (const auto& send = ManagerMessages().send)
            send(b, static_cast<int>(sizeof b));
        Close();
    }
    return 1;
}
