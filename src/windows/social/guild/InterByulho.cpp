/*
 * Lets the player use a title item: it lists the titles the item offers, previews each on the
 * character and sends the chosen one to the server. CheckUseItem vets the use and loads the list,
 * then ShowEntry turns the current index into a name and a preview. Button clicks and server
 * packets both arrive through OnMessage. The worn title is kept apart from the preview so that it
 * can be put back. The world is reached through TitleWindowLinks, whose entries may be unset and
 * are tested before each call.
 */
#include "windows/social/guild/InterByulho.h"

#include <cstring>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/NetReader.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/MessageBox.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TitleGrades.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/npcservice/InterNPCLock.h"
#include "windows/npcservice/ItemCare.h"
#include "framework/LinkTables.h"

namespace {

using packet_fields::S32;
using packet_fields::U16;

constexpr const char* kPrevImage = "..\\datas\\interface\\DATA\\dye_rot_L_btn.bmp";
constexpr const char* kNextImage = "..\\datas\\interface\\DATA\\dye_rot_R_btn.bmp";
constexpr const char* kFirstColourImage =
    "..\\datas\\interface\\DATA\\BYULHO_BUTTON_DEFAULT_COLOR.D2S";
constexpr const char* kSecondColourImage =
    "..\\datas\\interface\\DATA\\BYULHO_BUTTON_CHANGE_COLOR.D2S";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";

TitleWindowLinkSet& L() {
    return TitleWindowLinks();
}

void Line(int text) {
    item_care::SysLine(text, 9);
}

// A refused use: the line tells the player, the log tells which rule stopped it.
void Refuse(int text) {
    Line(text);
    LogLine("title item refused : text %d", text);
}
// The values of a title record or notice (grade, number, first and second colour) at off.
TitleValues ValuesAt(const uint8_t* body, int gradeOff, int numberOff) {
    // The colours follow the number directly, but the number's place differs: offset 16 in a title
    // result, after the slot and item id, and offset 4 in a notice.
    TitleValues v;
    v.grade = S32(body, gradeOff);
    v.number = S32(body, numberOff);
    v.first = S32(body, numberOff + 4);
    v.second = S32(body, numberOff + 8);
    return v;
}

}  // namespace

TitleWindowLinkSet& TitleWindowLinks() {
    // Built on the first call and shared by the whole program, so the links can be set before a
    // window exists.
    static TitleWindowLinkSet links;
    return links;
}

InterByulho::InterByulho(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    int w = 0, h = 0;
    // Without the frame image no controls are created. ShowWindow then refuses to open, and the
    // other methods test the controls before using them.
    if (!UiShell().ImageFileSize(kTitleWindowImage, &w, &h) || w <= 0) {
        platform::base::MessageBox(std::string("Could not find texture\n") + kTitleWindowImage,
                                   "Error");
        return;
    }
    // Placed 100 pixels from the right edge and centred vertically: a 250-pixel image on a
    // 1024-pixel screen starts at x 674. OnMessage uses the same rule after a change of screen
    // size.
    window = CreateFrameWindow(this, static_cast<float>(UiShell().ScreenWidth() - w - 100),
                               static_cast<float>(UiShell().ScreenHeight() / 2 - h / 2),
                               kTitleWindowImage, 0, 0, 0, 1);
    AddFrameKeyHandler(120, window);
    nameText = CreateStatic(this, window, 61, 85, 136, 25, "", 5, 0xFFFFFFFFu, 0xFF000000u, 0);
    // The numbers 1 to 7 given to the buttons are the click parameters OnMessage switches on, so
    // both places must change together.
    ok = CreateImageButton(this, window, 65, 410, kCollateButtonImage, 1, 0, 0);
    CreateImageButton(this, window, 148, 410, kCancelButtonImage, 2, 0, 0);
    CreateImageButton(this, window, 39, 92, kPrevImage, 3, 0, 0);
    CreateImageButton(this, window, 208, 92, kNextImage, 4, 0, 0);
    CreateImageButton(this, window, 67, 187, kFirstColourImage, 5, 0, 0);
    CreateImageButton(this, window, 130, 187, kSecondColourImage, 6, 0, 0);
    CreateImageButton(this, window, 226, 4, kCloseImage, 7, 0, 0);
}

InterByulho::~InterByulho() {
    DeleteOwnedObjects();
}

void InterByulho::SetOwn(const TitleValues& v) {
    if (L().setOwnTitle)
        L().setOwnTitle(v);
}

int InterByulho::CheckUseItem(uint32_t idLow, uint32_t idHigh, int usedSlot, int extra) {
    // The item id arrives as two 32-bit halves. Every path of this method returns 0, so the result
    // does not tell the caller whether the window opened.
    const uint64_t id = uint64_t{idHigh} << 32 | idLow;
    const int32_t g = GetByulhoItemGrade(id);
    if (g < 0) {
        // No title slot exists for an item without a grade: the use stops at the box.
        platform::base::MessageBox("Byulho Type Find Failed ", "Error");
        return 0;
    }
    // Must come before the fields are filled below: a second use would otherwise replace the slot
    // and item id of the title being chosen.
    if (open) {
        Refuse(929);
        return 0;
    }
    if (L().blockingWindowOpen && L().blockingWindowOpen()) {
        Refuse(40);
        return 0;
    }
    const auto& mode = InterfaceWorld().mapMode;
    if (mode && mode() != 0) {
        Refuse(2768);
        return 0;
    }
    if (L().markStateB && L().markStateB() == 1) {
        Refuse(2622);
        return 0;
    }
    // A character with negative propensity is refused these two items only.
    if (OwnCharacterInfo().propensity < 0 && (id == 1008000189 || id == 1008000200)) {
        Refuse(40);
        return 0;
    }
    const TitleValues worn = L().ownTitle ? L().ownTitle(g) : TitleValues{g, 0, -1, -1};
    // Wearing a title only adds a line; the use goes on.
    if (worn.number != 0)
        Line(2767);
    slot = usedSlot;
    itemId = id;
    extraValue = extra;
    grade = g;
    titles = L().titlesFor ? L().titlesFor(id) : decltype(titles){};
    count = static_cast<int32_t>(titles.size());
    // This copy is what SendTitleChange and ApplyTitle put back on the character after previews.
    current = worn;
    current.grade = g;
    if (count == 0) {
        LogLine("title item refused : no titles for %llu", static_cast<unsigned long long>(id));
        return 0;
    }
    preview.grade = g;
    // Starts on the entry past the last title, which shows the worn title and hides the OK button,
    // so nothing can be sent before the player moves to another entry.
    index = count;
    ShowEntry();
    ShowWindow(true, idLow, idHigh);
    return 0;
}

bool InterByulho::ShowWindow(bool show, uint32_t idLow, uint32_t idHigh) {
    if (show) {
        // The item id matters only when opening; closing ignores it, which is why callers may
        // leave it out.
        if (GetByulhoItemGrade(uint64_t{idHigh} << 32 | idLow) < 0 || !window)
            return false;
        Line(2766);
        if (L().closeUp)
            L().closeUp(true);
        // With neither mode set, a picked colour goes to both parts until the player presses a
        // colour button.
        modeFirst = modeSecond = 0;
        open = 1;
        window->visible = 1;
        visible = 1;
        if (WindowManager* wm = TheWindowManager())
            wm->ShowWindow(window, true);
        LogLine("title window shown : %d titles", count);
        return true;
    }
    if (L().closeUp)
        L().closeUp(false);
    open = 0;
    visible = 0;
    if (window) {
        window->visible = 0;
        if (WindowManager* wm = TheWindowManager())
            wm->HideWindow(window);
    }
    return true;
}

const char* InterByulho::EntryName() const {
    return nameText ? nameText->GetText() : "";
}

bool InterByulho::OkShown() const {
    return ok && ok->visible;
}

void InterByulho::ShowEntry() {
    if (ok)
        ok->visible = 1;
    const char* name = "";
    // The index runs from -1 to count. With three titles, -1 is title number 0 without colours, 0
    // to 2 are the item's titles, and 3 is the worn title.
    if (index == -1) {
        preview = TitleValues{0, 0, -1, -1};
        preview.grade = grade;
        name = MainTextTable().GetText(2770);
    } else if (index == count) {
        // No title is worn, so the colours are reset to -1, the same value the empty entry uses.
        if (current.number == 0)
            current.first = current.second = -1;
        preview = current;
        name = MainTextTable().GetText(2771);
        if (ok)
            ok->visible = 0;
    } else if (index >= 0 && index < count) {
        // Only the number and grade change here, so colours picked on one title carry over to the
        // next. Passing through either end entry replaces them.
        preview.number = titles[static_cast<size_t>(index)].first;
        preview.grade = grade;
        name = titles[static_cast<size_t>(index)].second.c_str();
    }
    if (nameText)
        nameText->SetText(name, false);
    // Puts the preview on the player's own character at once; the server is not told until
    // SendTitleChange.
    SetOwn(preview);
}

void InterByulho::PrevEntry() {
    // Wraps round the ring: with three titles, going back from -1 gives 3, and NextEntry from 3
    // gives -1.
    index = index - 1 < -1 ? count : index - 1;
    ShowEntry();
}

void InterByulho::NextEntry() {
    index = index + 1 > count ? -1 : index + 1;
    ShowEntry();
}

void InterByulho::SetColorMode(bool first) {
    modeFirst = first ? 1 : 0;
    modeSecond = first ? 0 : 1;
}

void InterByulho::PickColour(uint32_t rgb) {
    // The worn entry keeps its colours, since a pick there is ignored. The alpha byte is set
    // below, so a pick is opaque whatever rgb holds.
    if (!open || index >= count)
        return;
    const auto argb = static_cast<int32_t>(0xFF000000u | rgb);
    if (modeFirst || (!modeFirst && !modeSecond))
        preview.first = argb;
    if (modeSecond || (!modeFirst && !modeSecond))
        preview.second = argb;
    SetOwn(preview);
}

void InterByulho::SendTitleChange() {
    uint8_t packet[6 + kTitleChangeSize] = {};
    const auto& ownId = InterfaceWorld().ownId;
    const int id = ownId ? ownId() : 0;
    // The header carries the character's id, the opcode and the payload size, low byte first;
    // without an id link the id is 0.
    packet[0] = static_cast<uint8_t>(id);
    packet[1] = static_cast<uint8_t>(id >> 8);
    packet[2] = kTitleChangeOpcode & 0xFF;
    packet[3] = kTitleChangeOpcode >> 8;
    packet[4] = kTitleChangeSize;
    uint8_t* body = packet + 6;
    // Grade at 0, number at 16 and the colours at 20 and 24 are the same places OnTitleResult
    // reads back from the answer.
    PutU32(body, grade);
    PutU32(body + 4, slot);
    PutU32(body + 8, static_cast<int32_t>(itemId & 0xFFFFFFFFu));
    PutU32(body + 12, static_cast<int32_t>(itemId >> 32));
    PutU32(body + 16, preview.number);
    PutU32(body + 20, preview.first);
    PutU32(body + 24, preview.second);
    item_care::Send(packet, sizeof packet);
    // The character wears its old title until the answer applies the new one.
    SetOwn(current);
    Line(2769);
    ShowWindow(false);
    LogLine("title change sent : %d", preview.number);
}

void InterByulho::ApplyTitle() {
    // Runs for buttons 2 and 7. Nothing is sent: the window closes and the worn title replaces the
    // preview.
    Line(1396);
    ShowWindow(false);
    SetOwn(current);
}

void InterByulho::OnTitleResult(const uint8_t* packet, int length) {
    if (length - 6 < kTitleChangeSize)
        return;
    const uint8_t* body = packet + 6;
    // Any code other than 1 leaves the titles as they are. The character to change is named by the
    // packet's first two bytes, not assumed to be the player.
    if (U16(body, 28) != 1)
        return;
    const TitleValues v = ValuesAt(body, 0, 16);
    if (L().setTitleOf)
        L().setTitleOf(U16(packet, 0), v);
    LogLine("title applied : %d", v.number);
}

void InterByulho::OnTitleNotice(const uint8_t* packet, int length) {
    // A notice needs four 32-bit values: grade, number and two colours.
    if (length - 6 < 16)
        return;
    if (L().setTitleOf)
        L().setTitleOf(U16(packet, 0), ValuesAt(packet + 6, 0, 4));
}

intptr_t InterByulho::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kServerPacket: {
            // Receive's own delivery: the window is on no forward list.
            if (extra != 0 || !param)
                break;
            const auto* p = reinterpret_cast<const uint8_t*>(param);
            const int length = ReceivedPacketLength();
            // The opcode sits at offset 2, so a packet shorter than its header is dropped before
            // that is read.
            if (length < 6)
                break;
            if (U16(p, 2) == kTitleResultOpcode)
                OnTitleResult(p, length);
            else if (U16(p, 2) == kTitleNoticeOpcode)
                OnTitleNotice(p, length);
            break;
        }
        case UiMessageKind::kClick:
            switch (param) {
                case 1: SendTitleChange(); break;
                case 2:
                case 7: ApplyTitle(); break;
                case 3: PrevEntry(); break;
                case 4: NextEntry(); break;
                case 5: SetColorMode(true); break;
                case 6: SetColorMode(false); break;
                default: break;
            }
            break;
        case ObjectMessageKind::kScreenSizeChanged:
            if (window) {
                window->x = UiShell().ScreenWidth() - window->width - 100;
                window->y = UiShell().ScreenHeight() / 2 - window->height / 2;
            }
            break;
        default:
            break;
    }
    return 1;
}

CLIENT_LINK_TABLE(TitleWindowLinkSet, TitleWindowLinks(), ownTitle, setOwnTitle, setTitleOf,
                  titlesFor, blockingWindowOpen, markStateB, closeUp);
