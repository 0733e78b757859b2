/*
 * Lets the player spend a bag item on a new hair style, previewed on the own character before the
 * server is asked. CheckUseItem claims usedSlot and opens the frame with Show(1); NextStyle and
 * PrevStyle move styleIndex; SendHairRequest turns the index into a code. The answer comes back
 * through OnMessage, which applies or restores the look and calls Show(0) to free the slot.
 * styleIndex is 0 for the current look, 1 to ActiveSize() - 1 for table styles and ActiveSize()
 * for the grade look. Notices about other players' hair use the same OnMessage.
 */
#include "windows/items/InterHairdressing.h"

#include <cstring>
#include <string>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "net/PacketDispatcher.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/OptionWindowLinks.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/items/BagList.h"
#include "windows/items/HairStyles.h"
#include "windows/items/LooksLinks.h"
#include "windows/slots/ListCtrl.h"

const char* const kHairdressingFrameImage = "..\\datas\\interface\\data\\hairdressing_window.bmp";
const char* const kLooksConfirmImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";

namespace {

using S = InterfaceWindowSlot;
using namespace looks;

// The window and its buttons all register their key handlers under this one class.
constexpr int kKeyClass = 120;
constexpr int kFirstPart = 510, kSecondPart = 500;

// The second code that goes with a class mark: mark 1 gives 510, mark 2 gives 500. Any other mark
// gives 0, which Preview takes as nothing to show.
int SecondByMark(int mark) {
    return mark == 1 ? kFirstPart : mark == 2 ? kSecondPart : 0;
}

int Grade() {
    return OwnCharacterInfo().grade;
}

}  // namespace

InterHairdressing::InterHairdressing(IFManager* owner) : manager(owner) {
    classId = 14;
    SetLayer(14);
    // The parameter hides the member of the same name, so this-> is needed here.
    this->owner = owner;
    UiShell().AddKeyHandler(kKeyClass, this);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    int w = 0, h = 0;
    UiShell().ImageFileSize(kHairdressingFrameImage, &w, &h);
    // The first place is 20 pixels above the one a screen-size change gives.
    frame = CreateFrameWindow(this, static_cast<float>((sw - w) * 0.5),
                              static_cast<float>((sh - h) * 0.25 - 20), kHairdressingFrameImage,
                              0, 0, 0, 0);
    frame->owner = this;
    styleName = CreateStatic(this, frame, 56, 54, 144, 25, "", 1, 0xFFFFFFFF, 0, 0);
    ShowName(2174);
    // The id passed here is what OnMessage receives as param on a click, so the ids must stay in
    // step with its switch and, for the stored buttons, with the index in buttons[].
    auto button = [this](InterWindow* f, int x, int y, const std::string& image, int id) {
        ButtonClass* b = CreateImageButton(this, f, static_cast<float>(x), static_cast<float>(y),
                                           image.c_str(), id, 0, 0);
        UiShell().AddKeyHandler(kKeyClass, b);
        return b;
    };
    buttons[0] = button(frame, 38, 61, Path(kData, "dye_rot_L_btn.bmp"), 0);
    buttons[1] = button(frame, 206, 61, Path(kData, "dye_rot_R_btn.bmp"), 1);
    buttons[2] = button(frame, 66, 83, Path(kDataUpper, "npc_collate_btn.bmp"), 2);
    buttons[2]->SetDisableImage(Path(kData, "npc_lock_sms_ok_gray.bmp").c_str());
    // Index 0 is the look already worn, so there is nothing to send until a style is chosen.
    buttons[2]->SetDisable(true);
    buttons[3] = button(frame, 143, 83, Path(kDataUpper, "npc_enchant_btn_cancel.bmp"), 3);
    buttons[4] = button(frame, 0, static_cast<int>(0.6 * sh),
                        Path(kData, "hairdressing_char_rot_left.bmp"), 4);
    buttons[5] = button(frame, 170, static_cast<int>(0.6 * sh),
                        Path(kData, "hairdressing_char_rot_right.bmp"), 5);

    UiShell().ImageFileSize(kLooksConfirmImage, &w, &h);
    confirmBox = CreateFrameWindow(this, static_cast<float>((sw - w) / 2), 95, kLooksConfirmImage,
                                   0, 0, 0, 0);
    confirmBox->owner = this;
    confirmText = CreateStatic(this, confirmBox, 5, 50, 287, 114, "", 1, 0xFFFFFFFF, 0, 0);
    SetStaticText(confirmText, true,
                  (std::string(MainTextTable().GetText(2097)) + "\n").c_str());
    buttons[6] = button(confirmBox, 94, 167, Path(kDataUpper, "npc_collate_btn.bmp"), 6);
    buttons[7] = button(confirmBox, 158, 167, Path(kDataUpper, "npc_enchant_btn_cancel.bmp"), 7);
    // The close button shares id 7 with the cancel button, so both run the same case; its pointer
    // is not needed again and is not stored.
    button(confirmBox, 227, 4, Path(kDataUpper, "web_btn_close.bmp"), 7);

    LoadHairStyleTables();
    usedSlot = kNoUse;
    styleIndex = 0;
}

InterHairdressing::~InterHairdressing() {
    // The tables that the constructor loaded are emptied last, after the frames are hidden and the
    // owned objects deleted.
    HideFrames({frame, confirmBox});
    DeleteOwnedObjects();
    ClearHairStyleTables();
}

bool InterHairdressing::FrameShown() const {
    return frame && frame->visible;
}

bool InterHairdressing::ConfirmShown() const {
    return confirmBox && confirmBox->visible;
}

void InterHairdressing::ShowName(int text) {
    SetStaticText(styleName, true, (std::string(MainTextTable().GetText(text)) + "\n").c_str());
}

// Opens the window for an item in the given slot, or prints a line naming the first obstacle
// found. The slot is claimed only when every test passes, so a refused use leaves usedSlot as it
// was. The result is 0 either way; callers cannot tell success from it.
int InterHairdressing::CheckUseItem(uint64_t itemId, int slot, int listId) {
    // The slot must name a slot of its own list.
    if (slot < 0 || slot >= SlotsOf(listId)) {
        LogLine("hairdressing CheckUseItem slot error: %d", slot);
        return 0;
    }
    LookCharacter* me = Own();
    // A slot still claimed means an earlier use has not ended; Show(0) is what frees it.
    if (usedSlot != kNoUse)
        Line(929);
    else if (Shown(int(S::kInterChangeLooksPet)))
        Line(40);
    else if (Shown(int(S::kCInterDye)))
        Line(2088);
    else if (me && me->CostumeState() == 1)
        Line(2086);
    else if (Shown(int(S::kInterPremiumCharm)))
        Line(878);
    else if (Shown(int(S::kInterByulho), true))
        Line(40);
    else {
        usedSlot = slot;
        Show(1);
        if (BagList && BagList->At(slot))
            MarkAll(BagList, kBagSlotTotal, itemId, 1);
    }
    return 0;
}

void InterHairdressing::CloseIfOpen() {
    if (!FrameShown())
        return;
    // The confirm box must go first: Cancel returns at once while it is shown, and the window
    // would stay open.
    ShowFrame(confirmBox, false);
    Cancel();
}

void InterHairdressing::TakeLookSnapshot() {
    if (LookCharacter* me = Own())
        me->SaveLook();
}

// Opening saves the look and dresses the plain current one; closing hides both frames, clears the
// bag marks and frees usedSlot. Neither way resets styleIndex: that is left to RestoreLook and
// SetUserHair, so a new way of closing has to see to it as well.
void InterHairdressing::Show(int show) {
    if (show) {
        ShowFrame(frame, true);
        for (S s : {S::kInterOption, S::kInterInventory})
            if (Shown(int(s)) && g_pIFManager)
                g_pIFManager->ToggleWindow(s, 0);
        // The own character's creation does not choose the table yet: the first opening does,
        // by the class mark, without touching the character's second code.
        if (!HairStyles().active)
            ChooseActiveHairTable();
        LookCharacter* me = Own();
        if (!me)
            return;
        if (const auto& camera = LooksWorld().camera)
            camera(1028, 0);
        // The look is saved before SetOutfit changes it, since RestoreLook may go back to this
        // copy.
        me->SaveLook();
        buttons[2]->SetDisable(true);
        // Entry 0 is not offered as a style, so a table of size 5 is logged as 4 styles; the test
        // keeps an empty table from being logged as -1.
        LogLine("hairdressing shown : %d styles", HairStyles().ActiveSize() > 0
                                                      ? HairStyles().ActiveSize() - 1
                                                      : 0);
        me->SetOutfit(Grade());
        // SetOutfit dresses by grade, so changed hair has to be put on again after it, not before.
        if (me->HairChanged() == 1) {
            me->DressPart(1, me->SecondCode());
            me->DressPart(0, me->HairCode());
        }
        return;
    }
    ShowFrame(confirmBox, false);
    ShowFrame(frame, false);
    if (const auto& camera = LooksWorld().camera)
        camera(1028, 1);
    // The marks go whether or not the item is still there: a used-up item leaves none behind,
    // and the window is free for the next use either way.
    MarkAll(BagList, kBagSlotTotal, kHairdressingItemId, 0);
    usedSlot = kNoUse;
}

void InterHairdressing::Preview(int hairCode) {
    LogLine("hair style shown : %d", hairCode);
    LookCharacter* me = Own();
    if (!me)
        return;
    const int mark = OwnCharacterInfo().classMark;
    // Code 186 with class mark 1 serves as its own second code. With mark 2 the same hair gets
    // 500, and with a mark other than 1 or 2 the second code is 0 and no preview is made.
    // SendHairRequest makes the same exception for 186.
    const int second = hairCode == 186 && mark == 1 ? hairCode : SecondByMark(mark);
    if (second != 0)
        me->SetAppearanceCodes(hairCode, second);
}

// Steps forward through the table, then to the grade look, then round to the current look. It does
// nothing while the confirm box is open, because the box's yes button sends whatever styleIndex
// names at that moment.
void InterHairdressing::NextStyle() {
    if (ConfirmShown())
        return;
    LookCharacter* me = Own();
    const HairStyleTables& t = HairStyles();
    for (;;) {
        ++styleIndex;
        const int size = t.ActiveSize();
        if (styleIndex < size) {
            const HairStyleRecord* e = t.Entry(styleIndex);
            if (me && e->hairCode == me->HairCode())
                continue;  // the current style is not offered again
            Preview(e->hairCode);
            SetStaticText(styleName, true, e->name);
            buttons[2]->SetDisable(false);
            return;
        }
        if (styleIndex == size) {
            if (me)
                me->SetOutfit(Grade());
            ShowName(2175);
            // At the grade look the button is switched off when the worn hair code is below 10 or
            // there is no own character.
            if (!me || me->HairCode() < 10)
                buttons[2]->SetDisable(true);
            return;
        }
        // Past the grade look the step wraps by way of PrevStyle, which lowers this 1 to 0 and
        // shows the current look. With size 5, index 5 goes to 6, then 1, then 0.
        styleIndex = 1;
        PrevStyle();
        return;
    }
}

// The mirror of NextStyle: down through the table to the current look at 0, and from there round
// to the grade look.
void InterHairdressing::PrevStyle() {
    if (ConfirmShown())
        return;
    LookCharacter* me = Own();
    const HairStyleTables& t = HairStyles();
    for (;;) {
        --styleIndex;
        if (styleIndex > 0) {
            const HairStyleRecord* e = t.Entry(styleIndex);
            if (!e) {  // the table went away under the window: back to the current look
                styleIndex = 1;
                continue;
            }
            if (me && e->hairCode == me->HairCode())
                continue;
            Preview(e->hairCode);
            SetStaticText(styleName, true, e->name);
            buttons[2]->SetDisable(false);
            return;
        }
        if (styleIndex == 0) {
            if (me) {
                me->SetOutfit(Grade());
                if (me->HairChanged() == 1) {
                    me->DressPart(1, me->SecondCode());
                    me->DressPart(0, me->HairCode());
                }
            }
            ShowName(2174);
            buttons[2]->SetDisable(true);
            return;
        }
        // From index 0 the step gives -1, and NextStyle then raises this value to the grade look:
        // with size 5, 4 becomes 5. The button is enabled first because index 0 left it disabled
        // and NextStyle's grade branch can only disable it.
        styleIndex = t.ActiveSize() - 1;
        buttons[2]->SetDisable(false);
        NextStyle();
        return;
    }
}

// The code to send for the current index: 0 for the current look, the low byte of the table's hair
// code for a style, and a code worked out from the grade past the table's end.
int InterHairdressing::ChosenHairCode() const {
    const HairStyleTables& t = HairStyles();
    if (styleIndex == 0)
        return 0;
    if (styleIndex < t.ActiveSize())
        return t.Entry(styleIndex)->hairCode & 0xFF;
    // The grade look: the outfit code SetOutfit derives from the grade.
    const int grade = Grade();
    // Grade 0 gives 1. With the outfit flag the code is one below the grade but at least 1, so
    // grade 3 gives 2 and grade 1 gives 1; without the flag grade 3 gives 4.
    if (grade == 0)
        return 1;
    LookCharacter* me = Own();
    if (me && me->OutfitFlag())
        return grade - 1 < 1 ? 1 : grade - 1;
    return grade + 1;
}

void InterHairdressing::SendHairRequest() {
    const int code = ChosenHairCode();
    // A second code of 0 leaves the choice to the class mark: SetUserHair falls back on
    // SecondByMark when the answer carries 0.
    const int second = code == 186 && OwnCharacterInfo().classMark == 1 ? 186 : 0;
    uint8_t p[10] = {};
    p[2] = static_cast<uint8_t>(HairOpcode::kRequest & 0xFF);
    p[3] = static_cast<uint8_t>(HairOpcode::kRequest >> 8);
    p[4] = 4;
    // The slot goes low byte first, so slot 5 is written as 5, 0.
    p[6] = static_cast<uint8_t>(usedSlot & 0xFF);
    p[7] = static_cast<uint8_t>((usedSlot >> 8) & 0xFF);
    p[8] = static_cast<uint8_t>(code);
    p[9] = static_cast<uint8_t>(second);
    Send(p, sizeof p);
    LogLine("hair change sent : slot %d code %d", usedSlot, code);
}

// Undoes the preview. Changed hair is dressed from the saved look if the special look option is on
// and the first costume is not showing; otherwise the worn costume is started again, and with none
// the grade outfit returns. The index goes back to 0 in every case, even without an own character.
void InterHairdressing::RestoreLook() {
    LookCharacter* me = Own();
    if (me) {
        const bool firstCostumeShown =
            me->CostumeKind() == 1 && me->CostumeId(0) != 0 && me->CostumeState() == 1;
        if (me->HairChanged() == 1 && Options().bSpecialLook != 0 && !firstCostumeShown) {
            me->RestoreSavedLook();
            me->DressPart(1, me->SecondCode());
            me->DressPart(0, me->HairCode());
        } else if (me->CostumeKind() == 1 && me->CostumeId(0) != 0) {
            me->TryStartSkill(me->CostumeId(0), Grade());
        } else if (me->CostumeKind() == 2 && me->CostumeId(1) != 0) {
            me->TryStartSkill(me->CostumeId(1), Grade());
        } else {
            me->SetOutfit(Grade());
        }
    }
    ShowName(2174);
    styleIndex = 0;
}

void InterHairdressing::Cancel() {
    if (ConfirmShown())
        return;
    RestoreLook();
    Line(1396);
    Show(0);
}

// Applies a successful answer: slot at 8, serial at 10, item id at 18, count left at 26, hair code
// at 28 and second code at 29. The length test has to cover all of these before any is read.
void InterHairdressing::SetUserHair(const uint8_t* p, int length) {
    if (!p || length < kHairAnswerSize)
        return;
    const int slot = U16(p, 8);
    if (slot >= kBagSlotTotal) {
        LogLine("SetUserHair slot error");
        return;
    }
    const uint64_t serial = U64(p, 10), itemId = U64(p, 18);
    // An empty bag slot skips the marks and the count only; the hair change below still takes
    // effect.
    if (BagList && BagList->At(slot)) {
        MarkAll(BagList, kBagSlotTotal, itemId, 0);
        ApplyCountLeft(BagList, slot, itemId, serial, U16(p, 26));
    }
    usedSlot = kNoUse;
    LookCharacter* me = Own();
    // This must be read before styleIndex is set back to 0, as the index is the only record here
    // of whether the grade look was asked for.
    const bool gradeLook = styleIndex == HairStyles().ActiveSize();
    if (me)
        me->SetHairChanged(gradeLook ? 0 : 1);
    Line(gradeLook ? 2080 : 2079);
    ShowName(2174);
    styleIndex = 0;
    if (!me)
        return;
    // Both codes are stored before the costume branches below, which read them back through
    // HairCode() and SecondCode().
    me->SetHairCode(p[28]);
    LogLine("hair changed : %d", p[28]);
    me->SetSecondCode(p[29] != 0 ? p[29] : SecondByMark(OwnCharacterInfo().classMark));
    OptionsRecord& options = Options();
    const uint8_t wasSpecial = options.bSpecialLook;
    options.bSpecialLook = 1;
    me->SetSpecialLook(1);
    // A kind 1 costume takes state 1 only if its part is loaded; if not, the changed hair is shown
    // instead. A kind 2 costume always gets state 0 and the changed hair is shown with it.
    if (options.wCostumeView != 0) {
        if (me->CostumeKind() == 1 && me->CostumeId(0) != 0) {
            me->TryStartSkill(me->CostumeId(0), Grade());
            const bool loaded = me->IsPartLoaded(me->CostumeId(0));
            me->SetCostumeState(loaded ? 1 : 0);
            if (!loaded && me->HairChanged() == 1)
                me->SetAppearanceCodes(me->HairCode(), me->SecondCode());
        } else if (me->CostumeKind() == 2 && me->CostumeId(1) != 0) {
            me->TryStartSkill(me->CostumeId(1), Grade());
            me->SetCostumeState(0);
            if (me->HairChanged() == 1)
                me->SetAppearanceCodes(me->HairCode(), me->SecondCode());
        }
    }
    // The options are sent only when this change switched the special look on; if it was on
    // already, nothing in them has changed.
    if (wasSpecial == 0)
        SendGameOptionsRequest();
}

void InterHairdressing::OnLookNotice(const uint8_t* p, int length) {
    if (!p || length < kHairNoticeSize)
        return;
    const int id = U16(p, 6);
    // Only player ids have a table entry; the own character changes through the answer.
    if (id == OwnId() || id < 0 || id >= 3000)
        return;
    const int flag = p[8], hair = p[9], second = p[10];
    const LooksWorldLinks& w = LooksWorld();
    PlayerLookEntry e;
    const bool known = w.readEntry && w.readEntry(id, e);
    // e is a local copy, so changes to it are lost unless keep runs. When the entry could not be
    // read, nothing is written back, which keeps default values out of the table.
    auto keep = [&] {
        if (known && w.writeEntry)
            w.writeEntry(id, e);
    };
    LookCharacter* other = w.player ? w.player(id) : nullptr;
    if (!other) {
        if (flag == 1) {
            e.flags |= 0x80;
            keep();
        }
        return;
    }
    e.hairCode = hair;
    other->SetSpecialLook(flag);
    const int map = CurrentMap();
    // Codes below 10 take the outfit path further down, as grade looks do: grade 3, for instance,
    // is sent as 2 or 4.
    if (flag != 0 && hair >= 10) {
        other->SetCostumeState(other->IsPartLoaded(e.costumeIds[0]) ? 1 : 0);
        e.flags |= 0x80;
        keep();
        // The entry is already stored at this point, so on these maps or under a hair-hiding
        // costume the change is remembered but not dressed.
        if (map == 8001 || (w.costumeHidesHair && w.costumeHidesHair(e.costumeIds[0])) ||
            ClosedMap(map))
            return;
        // A second code of 0 is replaced by sex: 510 for sex 1, 500 for any other value.
        other->DressPart(1, second != 0 ? second : e.sex == 1 ? kFirstPart : kSecondPart);
        other->DressPart(0, hair);
        return;
    }
    keep();
    if (other->CostumeKind() == 1 && e.costumeIds[0] != 0)
        other->TryStartSkill(e.costumeIds[0], e.grade);
    else if (other->CostumeKind() == 2 && e.costumeIds[1] != 0)
        other->TryStartSkill(e.costumeIds[1], e.grade);
    else if (map != 8001 && !ClosedMap(map))
        other->SetOutfit(e.grade);
}

// Places both frames again for the new screen size. For a height of 768 the two turn buttons land
// at 460, since 0.6 * 768 = 460.8 is cut to a whole number.
void InterHairdressing::Relayout() {
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    int w = 0, h = 0;
    UiShell().ImageFileSize(kHairdressingFrameImage, &w, &h);
    frame->x = static_cast<int>((sw - w) * 0.5);
    frame->y = static_cast<int>((sh - h) * 0.25);
    for (int b : {4, 5})
        if (buttons[b])
            buttons[b]->SetY(static_cast<int>(0.6 * sh));
    UiShell().ImageFileSize(kLooksConfirmImage, &w, &h);
    confirmBox->x = (sw - w) / 2;
    confirmBox->y = 95;
}

intptr_t InterHairdressing::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kServerPacket: {
            if (extra != 1 || !param)
                return 1;
            const auto* p = reinterpret_cast<const uint8_t*>(param);
            const int length = ReceivedPacketLength();
            // The opcode is at bytes 2 and 3, so shorter packets are dropped before it is read;
            // each handler then tests its own full length.
            if (length < 6)
                return 1;
            const uint16_t opcode = U16(p, 2);
            if (opcode == HairOpcode::kAnswer && length >= kHairAnswerSize) {
                // The result is read as signed. Result 1 applies the hair and 4 leaves the window
                // open with its slot still claimed; any other value restores the look and closes,
                // with 2 also printing a line.
                switch (static_cast<int16_t>(U16(p, 6))) {
                    case 1:
                        SetUserHair(p, length);
                        Show(0);
                        break;
                    case 2:
                        Line(1114);
                        RestoreLook();
                        Show(0);
                        break;
                    case 4:
                        break;
                    default:
                        RestoreLook();
                        Show(0);
                        break;
                }
            } else if (opcode == HairOpcode::kNotice) {
                // There is no test for an open frame, so other players' looks are kept up to date
                // while the window is hidden.
                OnLookNotice(p, length);
            }
            return 1;
        }
        case UiMessageKind::kClick:
            switch (param) {
                case 0:
                    PrevStyle();
                    break;
                case 1:
                    NextStyle();
                    break;
                case 2:
                    if (ConfirmShown())
                        break;
                    // Only the grade look asks for confirmation; a table style is sent at once.
                    // The window stays open after sending, until the answer closes it.
                    if (styleIndex == HairStyles().ActiveSize())
                        ShowFrame(confirmBox, true);
                    else
                        SendHairRequest();
                    break;
                case 3:
                    Cancel();
                    break;
                case 6:
                    ShowFrame(confirmBox, false);
                    ShowFrame(frame, true);
                    SendHairRequest();
                    break;
                case 7:
                    ShowFrame(confirmBox, false);
                    ShowFrame(frame, true);
                    break;
                default:
                    break;
            }
            return 1;
        // The turn buttons act while held, which is why the click switch has no case for ids 4 and
        // 5.
        case UiMessageKind::kHeldPress:
            if ((param == 4 || param == 5) && !ConfirmShown())
                if (const auto& camera = LooksWorld().camera)
                    camera(7, param == 4 ? 203 : 205);
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            Relayout();
            return 1;
        default:
            return 1;
    }
}
