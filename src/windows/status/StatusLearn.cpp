// The status window's learn panel: two pages of skills that take free skill points one click at
// a time, and the skill-slot reset that empties one slot of the second page.
#include <cstdio>
#include <cstring>

#include "framework/GameDataTables.h"
#include "framework/LogMgr.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/InterMsgBox.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "windows/status/InterStatus.h"
#include "windows/status/StatusCommon.h"

using namespace status_common;

namespace {

constexpr const char* kPageImages[2] = {"..\\datas\\interface\\DATA\\status_box2_asc1.bmp",
                                        "..\\datas\\interface\\DATA\\status_box2_asc2.bmp"};
constexpr const char* kLearnBase = "..\\datas\\interface\\DATA\\status_tab_learn.bmp";
constexpr const char* kLearnPressed = "..\\datas\\interface\\DATA\\status_btn_learn.bmp";
constexpr int kKeyClass = 120;
// Each request is a 6-byte header, with the opcode at byte 2 and the payload size at byte 4,
// followed by that many payload bytes. A learn request is therefore 6 + 68 = 74 bytes long.
constexpr int kLearnOpcode = 67;
constexpr int kLearnPayload = 68;
constexpr int kSlotResetOpcode = 12405;
constexpr int kSlotResetPayload = 28;
// The invested-point bytes of answers 107 and 5667 (payload offsets).
constexpr int kInvestedFirst = 628;
// The second page's bytes start 15 after the first page's, so an index of 15 or more on the first
// page would read into the second page's range.
constexpr int kInvestedSecond = 643;

// Slots run four to a row, 49 pixels apart across and 66 down. Slot 5 is column 1 of row 1, so it
// sits at x = 40 + 49 = 89 and y = 148 + 66 = 214.
int SlotX(int i) {
    return 40 + 49 * (i % 4);
}
int SlotY(int i) {
    return 148 + 66 * (i / 4);
}

// While ability reset mode is on, the panel goes by the reset target's record instead of the
// player's own.
const CharacterInfo& ShownRecord() {
    return Ask<bool>(InterfaceWorld().abilityResetMode, false) ? ResetTargetInfo()
                                                              : OwnCharacterInfo();
}

// System lines are given by text number, so the formatted text is written into a scratch entry of
// the main text table and that entry's number is passed on. The next call overwrites the same
// entry.
void ScratchLine(const char* format, const TraceArg* args, int n) {
    char* scratch = MainTextTable().GetText(MsgTable::kScratchText2);
    FormatTraceText(format, args, n, scratch, static_cast<int>(MsgTable::kTextSize));
    SysLine(static_cast<int>(MsgTable::kScratchText2));
}

// The skill id is the low 32 bits of the icon's item id. An empty slot gives 0, which
// RefreshLearnLists also treats as no skill.
int IconSkillId(SlotObject* icon) {
    return icon ? static_cast<int>(static_cast<uint32_t>(icon->itemId)) : 0;
}

}  // namespace

// Builds the panel hidden, with empty lists and disabled buttons; RefreshLearnLists fills them
// later. Lists, learn buttons, level texts and click areas all take their places from SlotX and
// SlotY, so a change there moves them together.
void InterStatus::BuildLearnFrame() {
    learnFrame = new InterWindow(frame ? frame->x : 0, frame ? frame->y : 0, kPageImages, 2, this);
    StatusStatPageFrame = learnFrame;
    learnFrame->SetTitle(MainText(30), false);
    learnFrame->SetBackFill(false);
    learnFrame->visible = 0;
    AddFrameKeyHandler(kKeyClass, learnFrame);
    learnFrame->AddButton(1, 32, 52, 132, 65, nullptr);
    toMugong = CreateButtonOnPage(this, learnFrame, 0, 248, 128, 26, 80, kToMugongButton);
    // The button was created on page 0 and is added to page 1 as well, so one object serves both
    // pages.
    learnFrame->AddControlToPage(1, toMugong);
    UiShell().AddKeyHandler(kKeyClass, toMugong);
    freePoints = CreateTextBoxOnPages(this, learnFrame, 2, 118, 83, 59, 13, "", 5);
    // The pressed image's size sets the clickable rectangle of every learn button below.
    int bw = 0, bh = 0;
    UiShell().ImageFileSize(kLearnPressed, &bw, &bh);
    int32_t xy[2 * kLearnSlots];
    for (int i = 0; i < kLearnSlots; ++i) {
        xy[2 * i] = SlotX(i);
        xy[2 * i + 1] = SlotY(i);
    }
    for (int p = 0; p < kLearnPages; ++p) {
        auto* list = new ListCtrl(0, kLearnSlots, this);
        list->LinkParent(&learnFrame->x, &learnFrame->y);
        list->SetSlotRectsSized(xy, kLearnSlots, 32, 32);
        // These ids, 3 and 4, are the numbers by which the status window's slot grid query picks a
        // list, so the two places must change together.
        list->listId = 3 + p;
        list->heldKind = 6 + p;
        list->ownerFrame = learnFrame;
        learnFrame->AddControlToPage(p, list);
        UiShell().AddKeyHandler(kKeyClass, list);
        lists[p] = list;
        for (int i = 0; i < kLearnSlots; ++i) {
            const int x = SlotX(i), y = SlotY(i);
            // Each page owns 16 button ids: slot 5 of the second page gets kLearnButtonFirst + 21.
            // SendLearnRequest undoes this with a division and remainder by 16, so a page can't
            // hold more than 16 slots without ids colliding.
            ButtonClass* b = CreateButtonImagesOnPage(this, learnFrame, static_cast<float>(x + 3),
                                                      static_cast<float>(y + 37), kLearnBase,
                                                      nullptr, kLearnPressed,
                                                      kLearnButtonFirst + 16 * p + i, 0, p);
            b->SetRect(x + 3, y + 37, x + 3 + bw, y + 37 + bh);
            b->SetDisable(true);
            UiShell().AddKeyHandler(kKeyClass, b);
            learnButtons[p][i] = b;
            slotTexts[p][i] = CreateTextBox(this, learnFrame, static_cast<float>(x + 16),
                                            static_cast<float>(y + 36), 15, 13, "", 5, p);
        }
    }
    // These areas lie over the icons of the second page only, the page whose slots can be reset.
    // OnLearnClick ignores them unless a reset is pending.
    for (int i = 0; i < kLearnSlots; ++i) {
        clickAreas[i] = CreateButtonOnPage(this, learnFrame, 1, static_cast<float>(SlotX(i)),
                                           static_cast<float>(SlotY(i)), 32, 32,
                                           kClickAreaFirst + i);
        UiShell().AddKeyHandler(kKeyClass, clickAreas[i]);
    }
    confirm = new InterMsgBox(this, MainText(3590), "", 2, nullptr);
    // -1 means that no slot reset is pending; any other value is the bag slot handed to
    // BeginSkillSlotReset.
    PendingSkillSlotReset = -1;
}

// Shows the panel at the given position or hides it, in which case x and y are unused. While the
// personal shop is busy, or before the frame is built, the call does nothing in either direction.
void InterStatus::ShowLearnPanel(bool show, int x, int y) {
    if (Ask<bool>(StatusWindowLinks().personalShopBusy, false) || !learnFrame)
        return;
    WindowManager* wm = TheWindowManager();
    if (!show) {
        learnFrame->visible = 0;
        if (wm)
            wm->HideWindow(learnFrame);
        return;
    }
    learnFrame->SetBounds(x, y, 0, 0, 1);
    // The second page's tab is added once: a second AddButton would stack a duplicate on it.
    if (ShownRecord().grade >= 6 && !secondTabAdded) {
        learnFrame->AddButton(2, 126, 52, 226, 65, nullptr);
        secondTabAdded = true;
    }
    learnFrame->visible = 1;
    if (wm)
        wm->ShowWindow(learnFrame, true);
}

// Goes from the status frame to the learn panel. Other codes are ignored, and so is a call while
// the status frame is hidden.
void InterStatus::SwapFrames(int code) {
    if (code != kSwapFramesCode || !Shown())
        return;
    // The status frame's position is handed on so that the learn panel opens where it stood.
    const int x = frame->x, y = frame->y;
    frame->visible = 0;
    if (WindowManager* wm = TheWindowManager())
        wm->HideWindow(frame);
    ShowLearnPanel(true, x, y);
}

// Turns a learn button's id into a request for one skill. Nothing is sent in ability reset mode,
// for an id outside the 32 learn ids, or for an empty slot. The lists aren't changed here;
// RefreshLearnLists rebuilds them from an answer.
void InterStatus::SendLearnRequest(int id) {
    if (Ask<bool>(InterfaceWorld().abilityResetMode, false))
        return;
    if (id < kLearnButtonFirst || id >= kLearnButtonFirst + 32)
        return;
    // For example, kLearnButtonFirst + 21 gives page 21 / 16 = 1 and slot 21 % 16 = 5.
    const int page = (id - kLearnButtonFirst) / 16, slot = (id - kLearnButtonFirst) % 16;
    SlotObject* icon = lists[page]->At(slot);
    if (!icon)
        return;
    const CharacterInfo& own = OwnCharacterInfo();
    uint8_t p[6 + kLearnPayload] = {};
    PutLE(p, 2, kLearnOpcode, 2);
    PutLE(p, 4, kLearnPayload, 2);
    // The page's entries are written first, and then the chosen skill at payload offset 60 and the
    // free points at 62. The order matters if the entry bytes ever reach those offsets. The skill
    // id is cut to 16 bits and the points to 8.
    LearnEntryBytes(own, page, p + 6);
    PutLE(p, 6 + 60, static_cast<uint16_t>(IconSkillId(icon)), 2);
    p[6 + 62] = static_cast<uint8_t>(FreeSkillPoints(own));
    Send(p, sizeof p);
}

// Rebuilds both pages from the character record. The packet supplies just the opcode, which picks
// the record, and the invested bytes, so the record must be up to date before this call.
void InterStatus::RefreshLearnLists(const uint8_t* packet, int length) {
    if (!packet || length < 6)
        return;
    const uint16_t opcode = packet_fields::U16(packet, 2);
    // Answer 5667 shows the reset target; any other opcode shows the player's own record.
    const CharacterInfo& r = opcode == 5667 ? ResetTargetInfo() : OwnCharacterInfo();
    const int payload = length - 6;
    const int freeOwn = FreeSkillPoints(OwnCharacterInfo());
    for (int p = 0; p < kLearnPages; ++p) {
        lists[p]->Clear();
        // A short answer carries no invested bytes: they read as 0.
        const int base = p == 0 ? kInvestedFirst : kInvestedSecond;
        for (int i = 0; i < kLearnEntries; ++i) {
            const LearnEntry e = LearnEntryOf(r, p, i);
            // Entry 2 of the second page is payload byte 643 + 2 = 645, which is packet[651]. The
            // bound is checked for each entry, so an answer that ends midway still gives the bytes
            // it has.
            const int m = base + i < payload ? packet[6 + base + i] : 0;
            // The button and text are reset before the empty check, so that an entry without a
            // skill doesn't keep what the previous refresh showed.
            learnButtons[p][i]->SetDisable(true);
            slotTexts[p][i]->SetText("");
            if (e.skillId == 0)
                continue;
            SkillClass* icon = SkillClass::SkillClassFromId(e.skillId, static_cast<uint16_t>(i),
                                                            e.level);
            if (!lists[p]->InsertSlot(icon, i))
                delete icon;
            if (e.flag == 1)
                SysLine(952);
            icon->available = e.level != 0 ? 1 : 0;
            icon->requiredLevel = e.level;
            slotTexts[p][i]->SetNumber(e.level);
            // A button is enabled while the entry is below or otherwise different from
            // kLearnMaxInvested and the player has free points. When the byte was missing, m is 0.
            learnButtons[p][i]->SetDisable(!(m != kLearnMaxInvested && freeOwn != 0));
            // A level other than 0 that differs from the invested byte gets the changed colour:
            // level 5 with 3 invested does, level 5 with 5 doesn't.
            slotTexts[p][i]->SetColor(e.level != 0 && e.level != m ? kLearnChangedColour
                                                                    : kLearnNormalColour);
        }
    }
    freePoints->SetNumber(FreeSkillPoints(r));
}

// Reports the outcome of a learn request as system lines and changes no list. Answers for another
// character's id are ignored. The result byte is at payload offset 63 and a 4-byte value at 64, so
// the full 68 payload bytes must be there.
void InterStatus::OnLearnResult(const uint8_t* packet, int length) {
    if (length < 6 + 68 || packet_fields::U16(packet, 0) != OwnId())
        return;
    const int result = packet[6 + 63];
    const int32_t value = static_cast<int32_t>(GetLE(packet, 6 + 64, 4));
    switch (result) {
        case 0: SysLine(732); break;
        case 1:
            if (value != 0) {
                const TraceArg a[] = {TraceArg(value)};
                ScratchLine(MainText(329), a, 1);
            }
            break;
        case 2: SysLine(260); break;
        case 3: case 5: case 6: SysLine(3285); break;
        case 4: SysLine(3286); break;
        case 7: SysLine(3299); break;
        case 8: SysLine(3300); break;
        case 100:
            // Result 100 can give two lines: the value joined to text 229 when it isn't 0, and
            // then text 3287 in either case.
            if (value != 0) {
                const TraceArg a[] = {TraceArg(value), TraceArg(MainText(229))};
                ScratchLine("%d%s", a, 2);
            }
            SysLine(3287);
            break;
        default: break;
    }
}

// Starts the reset of one skill slot with the item in bagSlot. The window is opened if neither
// frame is up, then changed to the learn panel and turned to its second page. The player's click
// on a slot goes on in OnLearnClick.
void InterStatus::BeginSkillSlotReset(int bagSlot) {
    if (!Shown() && !LearnShown())
        Toggle();
    SwapFrames(kSwapFramesCode);
    learnFrame->OnMessage(UiMessageKind::kSelectPage, 1, 0);
    cursorResource = 181;
    PendingSkillSlotReset = bagSlot;
}

void InterStatus::OnLearnClick(int id) {
    if (id >= kLearnButtonFirst && id < kLearnButtonFirst + 32) {
        SendLearnRequest(id);
    } else if (id == kToMugongButton) {
        ShowLearnPanel(false, 0, 0);
        if (StatusWindowLinks().showMugongAt)
            StatusWindowLinks().showMugongAt(learnFrame->x, learnFrame->y);
    } else if (id >= kClickAreaFirst && id < kClickAreaFirst + kLearnSlots &&
               PendingSkillSlotReset != -1) {
        // The slot and its skill are both remembered, because OnConfirmAnswer compares them with
        // the list once the player has answered.
        chosenSlot = id - kClickAreaFirst;
        SlotObject* icon = lists[1]->At(chosenSlot);
        if (!icon)
            return;
        chosenSkill = IconSkillId(icon);
        const SkillRecord* r = FindSkillRecord(static_cast<uint32_t>(chosenSkill));
        // strnlen stops at the end of the name field, so a name that fills it without a closing
        // zero is still read within bounds.
        const std::string name = r ? std::string(r->Name().data(), strnlen(r->Name().data(),
                                                                            r->Name().size()))
                                   : std::string();
        confirm->ShowMessage(MainText(3590), name.c_str());
        confirm->SetTitle("");
        confirm->Show(true);
        if (LearnShown())
            Toggle();
    }
}

// Answer 0 is the confirmation. Any other answer sends nothing and just ends the pending reset.
void InterStatus::OnConfirmAnswer(intptr_t answer) {
    if (answer == 0 && PendingSkillSlotReset != -1) {
        // The list may have been rebuilt since the box was shown: the slot must still hold the
        // skill the player confirmed, else nothing goes out.
        SlotObject* icon = lists[1]->At(chosenSlot);
        if (icon && IconSkillId(icon) == chosenSkill) {
            uint8_t p[6 + kSlotResetPayload] = {};
            PutLE(p, 2, kSlotResetOpcode, 2);
            PutLE(p, 4, kSlotResetPayload, 2);
            // The 64-bit item id goes out as its low half and then its high half. Bag slot, skill
            // and skill slot follow at payload offsets 8, 12 and 16, and the last 8 payload bytes
            // stay 0.
            PutLE(p, 6, kSkillSlotResetItem & 0xFFFFFFFFu, 4);
            PutLE(p, 10, kSkillSlotResetItem >> 32, 4);
            PutLE(p, 14, static_cast<uint32_t>(PendingSkillSlotReset), 4);
            PutLE(p, 18, static_cast<uint32_t>(chosenSkill), 4);
            PutLE(p, 22, static_cast<uint32_t>(chosenSlot), 4);
            // The packet is already filled here, so whatever closing the panel does to
            // PendingSkillSlotReset can't change what is sent.
            if (LearnShown())
                Toggle();
            Send(p, sizeof p);
        }
    }
    // Cleared after every answer, so a second one can't send the request again.
    PendingSkillSlotReset = -1;
}

// Reads the skill at payload offset 12, a value at 20 and the result at 24. An unlisted result
// prints nothing but still ends the pending reset.
void InterStatus::OnSkillSlotResetResult(const uint8_t* packet, int length) {
    if (length < 6 + 28)
        return;
    const uint32_t skill = static_cast<uint32_t>(GetLE(packet, 6 + 12, 4));
    const int32_t value = static_cast<int32_t>(GetLE(packet, 6 + 20, 4));
    const uint32_t result = static_cast<uint32_t>(GetLE(packet, 6 + 24, 4));
    if (result == 0) {
        SysLine(3589);
    } else if (result == 2) {
        SysLine(3515);
    } else if (result == 1) {
        const SkillRecord* r = FindSkillRecord(skill);
        if (!r)
            return;  // the reset stays pending
        const std::string name(r->Name().data(), strnlen(r->Name().data(), r->Name().size()));
        const TraceArg a[] = {TraceArg(name.c_str())};
        ScratchLine(MainText(3587), a, 1);
        const TraceArg b[] = {TraceArg(value)};
        ScratchLine(MainText(3588), b, 1);
    }
    PendingSkillSlotReset = -1;
}

// Closing the panel drops a pending reset and replaces the cursor that BeginSkillSlotReset set.
void InterStatus::OnLearnFrameClosed() {
    cursorResource = 108;
    PendingSkillSlotReset = -1;
}
