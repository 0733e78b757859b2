/*
 * Carries a rename through its server round trips, using two frames of which Show keeps at most
 * one visible. OnMessage sorts packets and clicks: a granted use answer leads to SendOpenClose,
 * the talk answer to the name frame, an accepted check to the confirm box, and the change answer
 * to a close request whatever result it holds. A set openSlot marks a running session, so a second
 * open, or a close without a session, sends nothing. acceptedName keeps the name as the server
 * returned it, and SendChange sends that one. The manager's m_bNpcTalkPending blocks further open
 * and close requests until the talk answer arrives.
 */
#include "windows/items/InterNameChange.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/ImeView.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/UniCharProcess.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/LooksLinks.h"
#include "windows/slots/ListCtrl.h"

const char* const kNameChangeFrameImage = "..\\datas\\interface\\data\\NameChangeWin.bmp";

namespace {

using namespace looks;

constexpr int kKeyClass = 120;
constexpr int kNameField = 15;  // the name's bytes in the requests and answers

// A line built in the scratch text and posted by its number.
void ScratchLine(const char* format, std::initializer_list<TraceArg> args) {
    // The scratch text is one shared entry of the text table, overwritten by each call, so the
    // line is posted at once. An empty result posts nothing.
    char* scratch = MainTextTable().GetText(MsgTable::kScratchText2);
    FormatTraceText(format, args.begin(), args.size(), scratch, MsgTable::kTextSize);
    if (scratch[0])
        Line(static_cast<int>(MsgTable::kScratchText2));
}

void ThreeTexts(int a, int b, int c) {
    ScratchLine("%s %s %s", {MainText(a), MainText(b), MainText(c)});
}

using namespace packet_fields;

// Stops at a zero byte, after 15 bytes or at the packet's end, whichever comes first, so a name
// without a terminator is not read past the packet. With off 10 and length 14 it gives four
// characters at most.
std::string NameAt(const uint8_t* p, int off, int length) {
    std::string s;
    for (int i = 0; i < kNameField && off + i < length && p[off + i]; ++i)
        s.push_back(static_cast<char>(p[off + i]));
    return s;
}

}  // namespace

// A result outside the list gives 0, and the caller then closes without a line. Text 40 is also
// the line SendOpenClose posts on a closed map.
int NameOpenResultText(int result) {
    switch (result) {
        case -11: return 40;
        case -5: case -4: return 2238;
        case -3: return 953;
        case -2: return 1193;
        case -1: return 2237;
        default: return 0;
    }
}

// The negative values are markers that OnChangeAnswer turns into ThreeTexts. Results 1 and -11
// have numbers here too, but OnChangeAnswer builds their lines itself, with the names or the date
// filled in.
int NameChangeResultText(int result) {
    switch (result) {
        case 1: return 2242;
        case -12: return 3752;
        case -11: return 3591;
        case -10: case -9: case -5: return 953;
        case -8: case -2: return -1;  // texts 124, 125, 126
        case -7: case -6: return 2238;
        case -4: return 1193;
        case -3: return 2237;
        case -1: return -2;  // texts 134, 135, 136
        default: return 0;
    }
}

InterNameChange::InterNameChange(IFManager* owner) : manager(owner) {
    classId = 14;
    SetLayer(14);
    // The parameter hides the member of the same name, so the member needs this->.
    this->owner = owner;
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    int w = 0, h = 0;
    UiShell().ImageFileSize(kNameChangeFrameImage, &w, &h);
    nameFrame = CreateFrameWindow(this, static_cast<float>((sw - w) / 2),
                                  static_cast<float>((sh - h) / 2), kNameChangeFrameImage, 0, 0,
                                  0, 1);
    nameFrame->owner = this;
    // Makes a button and also registers it for key class 120. The id comes back as param of the
    // click message in OnMessage.
    auto button = [this](InterWindow* f, int x, int y, const char* image, int id) {
        ButtonClass* b = CreateImageButton(this, f, static_cast<float>(x), static_cast<float>(y),
                                           image, id, 0, 0);
        UiShell().AddKeyHandler(kKeyClass, b);
    };
    button(nameFrame, 52, 130, "..\\datas\\interface\\DATA\\npc_group_btn_check.bmp", 90);
    button(nameFrame, 226, 4, "..\\datas\\interface\\DATA\\web_btn_close.bmp", 91);
    nameBox = CreateEditBox(this, nameFrame, 48, 105, 218, 14, kNameChangeMaxBytes, 0);
    InterSTATIC* title = CreateStatic(this, nameFrame, 0, 0, static_cast<float>(w), 35,
                                      MainText(2239), 1, 0xFFFFFFFF, 0, 0);
    (void)title;
    const char* box = "..\\datas\\interface\\data\\msg_box_brown.bmp";
    // Overwrites w and h with the second image's size. The name frame and its title use the first
    // size and so have to be built above.
    UiShell().ImageFileSize(box, &w, &h);
    confirmBox = CreateFrameWindow(this, static_cast<float>((sw - w) / 2),
                                   static_cast<float>((sh - h) / 2), box, 0, 0, 0, 1);
    confirmBox->owner = this;
    button(confirmBox, 93, 167, "..\\datas\\interface\\DATA\\npc_collate_btn.bmp", 92);
    button(confirmBox, 157, 167, "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp", 93);
    // Shares id 93 with the cancel button, so both take the same way out.
    button(confirmBox, 278, 3, "..\\datas\\interface\\DATA\\web_btn_close.bmp", 93);
    confirmText = CreateStatic(this, confirmBox, 5, 50, 287, 114, "", 1, 0xFFFFFFFF, 0, 0);
}

InterNameChange::~InterNameChange() {
    HideFrames({nameFrame, confirmBox});
    DeleteOwnedObjects();
}

bool InterNameChange::NameShown() const {
    return nameFrame && nameFrame->visible;
}

bool InterNameChange::ConfirmShown() const {
    return confirmBox && confirmBox->visible;
}

// Has to run before the use answer arrives: OnUseAnswer opens with -2, -2, which SendOpenClose
// replaces with this record.
void InterNameChange::RecordItem(int slot, int list) {
    itemSlot = slot;
    itemList = list;
}

// Sends the open (47) or close (48) command. It only asks: the frames change when OnTalkAnswer
// gets the reply. For a close, slot and list are not used.
void InterNameChange::SendOpenClose(int open, int slot, int list) {
    if (manager && manager->m_bNpcTalkPending)
        return;
    // An open needs openSlot to be -1 and a close needs it to be set, so repeated clicks send one
    // request.
    if (open ? openSlot != -1 : openSlot == -1)
        return;
    // Tested before the slots change, so a refusal here leaves the session as it was.
    if (ClosedMap(CurrentMap())) {
        Line(40);
        return;
    }
    if (open) {
        openSlot = slot;
        openList = list;
        // The pair -2, -2 stands for the item last stored by RecordItem.
        if (slot == -2 && list == -2) {
            openSlot = itemSlot;
            openList = itemList;
        }
    } else {
        openSlot = openList = itemSlot = itemList = -1;
    }
    // Six header bytes and a body of 24, the length in p[4]. Opcode and command both fit in one
    // byte; the bytes above them stay zero.
    uint8_t p[30] = {};
    p[2] = static_cast<uint8_t>(NameOpcode::kTalk);
    p[4] = 24;
    const uint32_t command = open ? kNameChangeOpen : kNameChangeClose;
    p[6] = static_cast<uint8_t>(command);
    Send(p, sizeof p);
    // Only an open sets the flag; OnTalkAnswer clears it.
    if (open && manager)
        manager->m_bNpcTalkPending = 1;
}

// Part 0 shows the name frame, any other part the confirm box. Showing takes the item lock and the
// busy flag, and only the hiding branch releases them, so a session has to end with Show(0, 0).
void InterNameChange::Show(int show, int part) {
    if (!show) {
        // Hiding also runs after a refused open, when nothing was on screen; then there is nothing
        // to log.
        if (NameShown() || ConfirmShown())
            LogLine("name change closed");
        SetItemUseLock(0);
        WindowBusyFlag = 0;
        ShowFrame(nameFrame, false);
        ShowFrame(confirmBox, false);
        nameBox->ClearText();
        // SendOpenClose sets openSlot before the server has agreed. Without this reset, a refused
        // open would make the next one look like a session already running.
        openSlot = openList = -1;
        acceptedName.clear();
        return;
    }
    SetItemUseLock(1);
    WindowBusyFlag = 1;
    if (part == 0) {
        if (NameShown())
            return;
        ShowFrame(confirmBox, false);
        ShowFrame(nameFrame, true);
        nameBox->SetFocus();
        LogLine("name change shown : slot %d", openSlot);
        return;
    }
    if (ConfirmShown())
        return;
    ShowFrame(nameFrame, false);
    ShowFrame(confirmBox, true);
    // Quotes acceptedName, which must therefore be set before Show(1, 1).
    char text[kStaticFormatSize];
    std::snprintf(text, sizeof text, "%s^[%s]%s", MainText(2240), acceptedName.c_str(),
                  MainText(2241));
    SetStaticText(confirmText, true, text);
    // The typed text is no longer needed, since the name now lives in acceptedName.
    nameBox->KillFocus();
    nameBox->ClearText();
}

// Length is counted in bytes, not characters, and 4 to 14 are allowed: "abc" is refused, and so
// are 15 bytes. Null counts as length 0. The characters are tested only once the length fits.
int InterNameChange::ValidateName(const char* text) {
    const size_t n = text ? std::strlen(text) : 0;
    if (n < 4 || n > kNameChangeMaxBytes) {
        ThreeTexts(134, 135, 136);
        return 0;
    }
    if (!CUniCharProcess::IsValidNameText(text)) {
        ScratchLine("%s %s", {MainText(147), MainText(148)});
        return 0;
    }
    return static_cast<int>(n);
}

void InterNameChange::CheckName() {
    char name[256] = {};
    nameBox->GetText(name, sizeof name);
    // While the box has the focus the typed name is still the input method's, not the box's.
    if (!name[0])
        if (const CImeView* view = TheImeView())
            for (size_t i = 0; i < sizeof view->text && i + 1 < sizeof name && view->text[i]; ++i)
                name[i] = view->text[i];
    if (!ValidateName(name))
        return;
    // Six header bytes and the 15-byte name field. At most 14 bytes are copied, so the last one
    // stays zero and ends the name.
    uint8_t p[21] = {};
    p[2] = static_cast<uint8_t>(NameOpcode::kCheck);
    p[4] = 15;
    for (int i = 0; i < kNameChangeMaxBytes && name[i]; ++i)
        p[6 + i] = static_cast<uint8_t>(name[i]);
    Send(p, sizeof p);
}

void InterNameChange::SendChange() {
    uint8_t p[24] = {};
    // 5654 needs both opcode bytes: 22 * 256 + 22, so each of them is 22.
    p[2] = static_cast<uint8_t>(NameOpcode::kChange & 0xFF);
    p[3] = static_cast<uint8_t>(NameOpcode::kChange >> 8);
    p[4] = 18;
    // Taken from acceptedName because the edit box was emptied when the confirm box came up. The
    // name fills p[6] to p[19] at most, and p[20] and p[21] stay zero.
    for (size_t i = 0; i < acceptedName.size() && i < kNameChangeMaxBytes; ++i)
        p[6 + i] = static_cast<uint8_t>(acceptedName[i]);
    // The slot goes low byte first: slot 300 is sent as 44, 1.
    p[22] = static_cast<uint8_t>(openSlot & 0xFF);
    p[23] = static_cast<uint8_t>((openSlot >> 8) & 0xFF);
    Send(p, sizeof p);
    LogLine("name change sent : slot %d name %s", openSlot, acceptedName.c_str());
}

// Fills a text with a local date and time. tm_year counts from 1900 and tm_mon from 0, so 125 and
// 0 become 2025 and 1.
void InterNameChange::DateLine(int text, uint32_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    localtime_r(&t, &local);
    ScratchLine(MainText(text), {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                               local.tm_hour, local.tm_min});
}

void InterNameChange::OnUseAnswer(const uint8_t* p, int length) {
    // 38 bytes reach to the end of the last field read, the four bytes at 34. Answers about other
    // items are ignored.
    if (length < 38 || U64(p, 10) != kNameChangeItemId)
        return;
    if (U32(p, 34) != 0)
        SendOpenClose(1, -2, -2);
    else
        DateLine(3591, U32(p, 26));
}

void InterNameChange::OnTalkAnswer(const uint8_t* p, int length) {
    // Cleared before the packet is examined, so that a short or foreign answer cannot leave
    // further talk requests blocked.
    if (manager)
        manager->m_bNpcTalkPending = 0;
    if (length < 10 || U16(p, 0) != OwnId())
        return;
    const uint32_t command = U32(p, 6);
    if (command == kNameChangeOpen) {
        // An answer too short for a result counts as 0: the window closes without a line. The
        // command's own number, 47, means that the open was granted.
        const int result = length >= 14 ? static_cast<int32_t>(U32(p, 10)) : 0;
        if (result == static_cast<int>(kNameChangeOpen)) {
            Show(1, 0);
            return;
        }
        if (const int text = NameOpenResultText(result))
            Line(text);
        Show(0, 0);
    } else if (command == kNameChangeClose) {
        Show(0, 0);
    }
}

// A nonzero value at 6 accepts the name, which is taken from the answer and not from the box. A
// refusal leaves the name frame open for another try.
void InterNameChange::OnCheckAnswer(const uint8_t* p, int length) {
    if (length < 10)
        return;
    if (U32(p, 6) != 0) {
        acceptedName = NameAt(p, 10, length);
        Show(1, 1);
        LogLine("name change confirm : %s", acceptedName.c_str());
    } else {
        ThreeTexts(124, 125, 126);
        acceptedName.clear();
    }
}

void InterNameChange::OnChangeAnswer(const uint8_t* p, int length) {
    if (length < 10)
        return;
    const int result = static_cast<int32_t>(U32(p, 6));
    const int text = NameChangeResultText(result);
    LogLine("name change result : %d", result);
    // The new name starts at 18 and the whole 15-byte field must be there, so 33 bytes are needed.
    // A shorter answer with result 1 changes no name and posts no line.
    if (result == 1 && length >= 18 + kNameField) {
        const std::string name = NameAt(p, 18, length);
        CharacterInfo& own = OwnCharacterInfo();
        LogLine("own name changed : %s -> %s", own.name, name.c_str());
        // Built before the copy below, because own.name still holds the old name here.
        ScratchLine(MainText(2242), {own.name, name.c_str()});
        // One byte less than the field is copied at most, so the name stays terminated.
        ZeroFillCopy(own.name, name.data(),
                     static_cast<int>(std::min(name.size(), sizeof own.name - 1)),
                     static_cast<int>(sizeof own.name));
        if (const auto& rename = LooksWorld().renameOwn)
            rename(own.name);
    } else if (result == -11 && length >= 14) {
        DateLine(3591, U32(p, 10));
    } else if (text == -1) {
        ThreeTexts(124, 125, 126);
    } else if (text == -2) {
        ThreeTexts(134, 135, 136);
    } else if (text > 0 && result != 1 && result != -11) {
        Line(text);
    }
    // Ends the session after a refusal too. The frames disappear when the server answers the close
    // and OnTalkAnswer calls Show(0, 0).
    SendOpenClose(0, 0, 0);
}

intptr_t InterNameChange::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == 1006) {
        if (extra != 1 || !param)
            return 1;
        const auto* p = reinterpret_cast<const uint8_t*>(param);
        const int length = ReceivedPacketLength();
        // The opcode at 2 and the length at 4 need six bytes; each handler then tests the length
        // its own fields need.
        if (length < 6)
            return 1;
        switch (U16(p, 2)) {
            case NameOpcode::kUseAnswer:
                OnUseAnswer(p, length);
                break;
            case NameOpcode::kTalkAnswer:
                OnTalkAnswer(p, length);
                break;
            case NameOpcode::kCheckAnswer:
                OnCheckAnswer(p, length);
                break;
            case NameOpcode::kChangeAnswer:
                OnChangeAnswer(p, length);
                break;
            default:
                break;
        }
        return 1;
    }
    if (kind == 1005) {
        nameBox->ClearText();
        return 1;
    }
    if (kind == UiMessageKind::kClick) {
        if (param == 90)
            CheckName();
        else if (param == 91 || param == 93)
            SendOpenClose(0, -1, -1);
        else if (param == 92)
            SendChange();
    }
    return 1;
}
