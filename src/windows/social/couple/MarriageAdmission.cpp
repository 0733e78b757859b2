// The hall application: the three halls' state from the server, the choice of a hall and a
// ceremony kind, the application; and the ring text window of a married couple.
#include <cstdio>
#include <cstring>

#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "windows/social/couple/CoupleCommon.h"
#include "windows/social/couple/InterCouple.h"
#include "windows/social/couple/MarriageWindows.h"
#include "windows/manager/IFManager.h"
#include "framework/LinkTables.h"

using namespace couple_detail;

// Runs two dialogs that speak to the server in couple packets: requests are built by
// MarriageRequest, and answers come back through OnMessage to OnCoupleAnswer. Opening the
// application window only asks for the hall states; the frame appears when the first hall record
// arrives. The arrow buttons then walk through halls and ceremony kinds by way of Step and
// SelectHall, which share the selected hall, the chosen kind and the hall records, and Apply turns
// that selection into a request. While the application frame is visible the movement lock is held,
// and the ways of closing it release the lock. The ring window appends its typed text to an
// ordinary couple request.
MarriageLinks& MarriageWorld() {
    static MarriageLinks links;
    return links;
}

namespace {

constexpr const char* kAdmissionImage = "..\\datas\\interface\\DATA\\marriageAdmission.bmp";
constexpr const char* kRingImage = "..\\datas\\interface\\DATA\\MarriageRing.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kLeftImage = "..\\datas\\interface\\DATA\\MarriageAdmissionMapLeft.bmp";
constexpr const char* kRightImage = "..\\datas\\interface\\DATA\\MarriageAdmissionMapRight.bmp";
constexpr const char* kHallImages[3] = {
    "..\\datas\\interface\\DATA\\Marriage_Map_China.bmp",
    "..\\datas\\interface\\DATA\\Marriage_Map_Korea.bmp",
    "..\\datas\\interface\\DATA\\Marriage_Map_Occidental.bmp",
};
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kShadow = 0xC8000000u;
constexpr uint32_t kTimeColour = 0xFFF8F400u;
constexpr int kRingTextBytes = 32;
enum Label { kHallName, kHolderA, kHolderB, kOccupied, kFree, kTime, kKind };

// Takes the size from the image file so that the frame sits centred: a 256 by 460 picture on a
// 1024 by 768 screen goes to 384, 154. The callers test the returned frame for null before adding
// controls.
InterWindow* CentredFrame(INTERBASE* owner, const char* image, int closeButton, int dragBar) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(image, &w, &h);
    return CreateFrameWindow(owner, static_cast<float>((UiShell().ScreenWidth() - w) / 2),
                             static_cast<float>((UiShell().ScreenHeight() - h) / 2), image, 0,
                             closeButton, 0, dragBar);
}

void ShowLabel(InterSTATIC* l, bool show) {
    if (l)
        l->visible = show ? 1 : 0;
}

}  // namespace

// Fills in the command, the value and both names; the args are left for the caller, as Apply does
// with args 3 and 4. Without a couple record the partner name goes out empty.
CouplePacket MarriageRequest(int command, int value) {
    CouplePacket p;
    p.command = command;
    p.value = value;
    const CoupleRecord* r = OwnCoupleRecord();
    const std::string partner = r ? r->Partner() : std::string();
    p.SetNames(OwnName(), partner.c_str());
    return p;
}

// --- the application ---

InterMarriageAdmission::InterMarriageAdmission(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = CentredFrame(this, kAdmissionImage, 1, 1);
    if (!frame)
        return;
    frame->SetTitle(InterfaceText(52), false);
    // The numbers 0 to 3 are the ids that come back as param of kClick in OnMessage, so a button's
    // id and its case there must change together.
    CreateImageButton(this, frame, 62, 404, kOkImage, 0, 0, 0);
    CreateImageButton(this, frame, 145, 404, kCancelImage, 1, 0, 0);
    CreateImageButton(this, frame, 46, 202, kLeftImage, 2, 0, 0);
    CreateImageButton(this, frame, 200, 202, kRightImage, 3, 0, 0);
    struct LabelPlace {
        int x, y, w, h;
        const char* text;
    };
    // The rows must stay in the order of the Label enum, because the labels are later addressed by
    // those names. The occupied and free texts nearly overlap at y 315 and 322, which works
    // because SelectHall shows one or the other.
    const LabelPlace places[7] = {{72, 202, 112, 21, ""},
                                  {20, 288, 112, 21, ""},
                                  {123, 288, 112, 21, ""},
                                  {44, 315, 170, 21, MainText(3047)},
                                  {44, 322, 170, 21, MainText(3048)},
                                  {44, 336, 170, 21, ""},
                                  {28, 357, 200, 21, MainText(3120)}};
    for (int i = 0; i < 7; ++i) {
        const LabelPlace& s = places[i];
        labels[i] = CreateStatic(this, frame, static_cast<float>(s.x), static_cast<float>(s.y),
                                 static_cast<float>(s.w), static_cast<float>(s.h), s.text, 1,
                                 i == kTime ? kTimeColour : kWhite, kShadow, 0);
        // The labels start hidden; SelectHall shows them once the selected hall has a record from
        // the server.
        ShowLabel(labels[i], false);
    }
}

InterMarriageAdmission::~InterMarriageAdmission() {
    HideFrame(frame);
    DeleteOwnedObjects();
}

bool InterMarriageAdmission::IsShown() const {
    return frame && frame->visible;
}

bool InterMarriageAdmission::Open(bool open) {
    if (open) {
        // Forgets the states of an earlier opening, so that Step and Apply refuse to act on a hall
        // until the server has sent it again. The frame itself is shown by answer 38, not here.
        for (WeddingHallRecord& h : halls)
            h.received = 0;
        SendCoupleRequest(MarriageRequest(12, 0));
        return true;
    }
    ShowFrame(frame, false);
    MovementLock = 0;
    return true;
}

intptr_t InterMarriageAdmission::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kUpdate:
            // The lock is set again on each update while the window is visible, so closing has to
            // hide the frame as well as clear the lock; clearing alone would last until the next
            // update.
            if (IsShown())
                MovementLock = 1;
            return 1;
        case ObjectMessageKind::kServerPacket: {
            CouplePacket p;
            if (extra == 0 && ReadPacket(param, CoupleOpcode::kAnswer, &p))
                OnCoupleAnswer(p);
            return 1;
        }
        case UiMessageKind::kClick:
            switch (param) {
                // The window closes whether or not Apply sent a request; when Apply refuses, the
                // system line is what the player gets.
                case 0: Apply(); Open(false); break;
                case 1: Open(false); break;
                case 2: Step(false); break;
                case 3: Step(true); break;
                default: break;
            }
            return 1;
        case UiMessageKind::kFrameClosed:
            // The frame's own close button does not pass through Open(false), so the lock is
            // released here. The index is compared to ignore the closing of a different frame.
            if (frame && param == frame->slotIndex)
                MovementLock = 0;
            return 1;
        default:
            return 1;
    }
}

void InterMarriageAdmission::SetPicture() {
    hallPicture = kHallImages[selected];
    if (frame)
        frame->SetDecorationImage(0, 45, 79, 185, 169, hallPicture.c_str());
}

void InterMarriageAdmission::SetNameLabel() {
    // One row per hall; the first column is the text for kindChoice 1, the second for kindChoice
    // 0. Hall 1 with kindChoice 0 therefore shows text 3111.
    static const int kNames[3][2] = {{3059, 3108}, {3106, 3111}, {3107, 3113}};
    SetStaticText(labels[kHallName], false, MainText(kNames[selected][kindChoice ? 0 : 1]));
}

// Wraps around at both ends: -1 becomes 2 and 3 becomes 0. The selection moves even when the hall
// has no record yet, but then its labels are all hidden and the chosen kind is left alone.
void InterMarriageAdmission::SelectHall(int index) {
    if (index < 0)
        index = 2;
    if (index >= 3)
        index = 0;
    selected = index;
    const WeddingHallRecord& h = halls[selected];
    if (!h.received) {
        for (InterSTATIC* l : labels)
            ShowLabel(l, false);
        return;
    }
    ShowLabel(labels[kHallName], true);
    const bool free = h.minutes == 0;
    ShowLabel(labels[kFree], free);
    for (int i : {kHolderA, kHolderB, kOccupied, kTime, kKind})
        ShowLabel(labels[i], !free);
    if (!free) {
        SetStaticText(labels[kHolderA], false, h.holderA);
        SetStaticText(labels[kHolderB], false, h.holderB);
        SetStaticText(labels[kTime], false,
                      Format("%s%d%s", {TraceArg(MainText(3049)), TraceArg(h.minutes),
                                        TraceArg(MainText(682))})
                          .c_str());
        // In a hall that is taken the kind is already settled by its holders, so the choice
        // follows the record; the name label and the args sent by Apply then agree with it.
        kindChoice = h.kind1;
        SetStaticText(labels[kKind], false, MainText(h.kind1 ? 3120 : 3177));
    }
    SetNameLabel();
}

// A free hall takes two steps, one for each kind, and a taken hall takes one. With all halls free,
// going forward gives hall 0 kind 1, hall 0 kind 0, hall 1 kind 1 and so on; going back runs the
// same order in reverse.
void InterMarriageAdmission::Step(bool next) {
    const WeddingHallRecord& h = halls[selected];
    if (!h.received)
        return;
    const bool free = h.minutes == 0;
    if (next) {
        if (free && kindChoice) {
            kindChoice = 0;
            SetNameLabel();
            return;
        }
        SelectHall(selected + 1);
    } else {
        if (free && !kindChoice) {
            kindChoice = 1;
            SetNameLabel();
            return;
        }
        SelectHall(selected - 1);
    }
    SetPicture();
    const WeddingHallRecord& n = halls[selected];
    // A free hall is entered at the end nearest to where the player came from: kind 1 going
    // forward, kind 0 going back. Without this a backward walk would skip one of the two kinds.
    if (n.received && n.minutes == 0) {
        kindChoice = next ? 1 : 0;
        SetNameLabel();
    }
}

void InterMarriageAdmission::Apply() {
    const WeddingHallRecord& h = halls[selected];
    if (!h.received)
        return;
    int join = 0;
    const char* own = OwnName();
    // A taken hall that carries neither holder name equal to the own one means joining somebody
    // else's ceremony. That is allowed for kind1 alone; otherwise notice 3126 is shown and nothing
    // is sent. A holder asking for the own hall keeps join at 0.
    if (h.minutes >= 1 && std::strcmp(h.holderA, own) != 0 && std::strcmp(h.holderB, own) != 0) {
        join = 1;
        if (!h.kind1) {
            SysLine(3126);
            return;
        }
    }
    // The hall is coded in the command itself: halls 0, 1 and 2 become commands 13, 14 and 15.
    CouplePacket p = MarriageRequest(13 + selected, 0);
    p.args[3] = join;
    p.args[4] = kindChoice ? 1 : 2;
    SendCoupleRequest(p);
    LogLine("Wedding: hall %d asked, kind %d", selected, p.args[4]);
}

void InterMarriageAdmission::OnCoupleAnswer(const CouplePacket& p) {
    switch (p.command) {
        case 38: {
            // The cast turns a negative index into a huge one, so the single comparison rejects
            // both ends before halls is indexed.
            const uint32_t index = static_cast<uint32_t>(p.args[0]);
            if (index > 2)
                return;
            WeddingHallRecord& h = halls[index];
            h.received = 1;
            const int32_t seconds = p.args[2];
            // Rounds up, since 0 minutes means free elsewhere: 1 second gives 1 minute, 60 give 1,
            // 61 give 2, and only a remainder of none leaves a hall free.
            h.minutes = seconds / 60 + (seconds % 60 > 0 ? 1 : 0);
            h.kind1 = p.args[1] == 1 ? 1 : 0;
            std::snprintf(h.holderA, sizeof h.holderA, "%s", p.first);
            std::snprintf(h.holderB, sizeof h.holderB, "%s", p.second);
            LogLine("Wedding: hall %u, %d minutes taken", index, h.minutes);
            // The answer that finds the window hidden shows it and starts at hall 0; those that
            // follow just store their record, which is read when the player steps to that hall.
            if (!IsShown()) {
                ShowFrame(frame, true);
                selected = 0;
                SetPicture();
                SelectHall(0);
            }
            return;
        }
        case 39: Open(false); return;
        case 40: case 41: case 42: SysLine(3006); return;
        case 43: SysLine(3126); return;
        case 44: SysLine(3046); return;
        case 45: SysLine(3152); return;
        case 46: SysLine(3149); return;
        case 47: case 51: SysLine(3178); return;
        case 48: SysLine(3168); return;
        case 49: SysLine(3151); return;
        case 50: SysLine(3161); return;
        case 52: SysLine(3150); return;
        case 53: SysLine(3174); return;
        default: return;
    }
}

// --- the ring ---

std::vector<uint8_t> BuildRingRequest(uint16_t ownId, const CouplePacket& p,
                                      const std::string& text) {
    std::vector<uint8_t> b = BuildCoupleRequest(ownId, p);
    // At most 32 bytes of text follow the record, then a closing zero, so the packet length
    // varies: a text of 5 bytes adds 6, one of 40 adds 33, an empty one adds 1.
    const size_t n = text.size() < kRingTextBytes ? text.size() : kRingTextBytes;
    b.insert(b.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    b.push_back(0);
    return b;
}

InterMarriageRing::InterMarriageRing(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = CentredFrame(this, kRingImage, 1, 1);
    if (!frame)
        return;
    frame->SetTitle(InterfaceText(49), false);
    CreateImageButton(this, frame, 72, 414, kOkImage, 0, 0, 0);
    CreateImageButton(this, frame, 138, 414, kCancelImage, 1, 0, 0);
    text = CreateEditBox(this, frame, 39, 257, 178, 16, kRingTextBytes, 0);
    if (text)
        text->SetMaxLength(kRingTextBytes);
}

InterMarriageRing::~InterMarriageRing() {
    HideFrame(frame);
    DeleteOwnedObjects();
}

bool InterMarriageRing::IsShown() const {
    return frame && frame->visible;
}

// The text is emptied on closing as well as on opening, so whatever was typed has to be read
// before Open(false) is called.
void InterMarriageRing::Open(bool open) {
    ShowFrame(frame, open);
    if (open && frame)
        LogLine("Wedding: ring text window at %d, %d", frame->x, frame->y);
    if (!text)
        return;
    text->SetInputText("");
    text->ClearText();
    if (open)
        FocusEditBox(text, 0);
    else
        UnfocusEditBox(text);
}

void InterMarriageRing::SendRingText() {
    // Text still held by the input method may not have reached the edit box, so an empty box falls
    // back to the imeText link when that is set.
    std::string typed = text ? text->GetString() : "";
    if (typed.empty() && MarriageWorld().imeText)
        typed = MarriageWorld().imeText();
    const auto& id = InterfaceWorld().ownId;
    const std::vector<uint8_t> packet =
        BuildRingRequest(static_cast<uint16_t>(id ? id() : 0), MarriageRequest(21, 1), typed);
    Send(packet);
    LogLine("Wedding: ring text sent (%zu bytes)", packet.size());
}

intptr_t InterMarriageRing::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kEditKey:
            if (text) {
                text->SetInputText("");
                text->ClearText();
            }
            return 1;
        case ObjectMessageKind::kServerPacket: {
            CouplePacket p;
            if (extra == 0 && ReadPacket(param, CoupleOpcode::kAnswer, &p))
                OnCoupleAnswer(p);
            return 1;
        }
        case UiMessageKind::kClick:
            // Sending comes before closing because Open(false) empties the edit box.
            if (param == 0)
                SendRingText();
            if (param == 0 || param == 1)
                Open(false);
            return 1;
        default:
            return 1;
    }
}

void InterMarriageRing::OnCoupleAnswer(const CouplePacket& p) {
    switch (p.command) {
        case 84:
            LogLine("Wedding: ring text of %s answered", p.first);
            SysLine(3164);
            // The further notice goes only to the player whose own name stands first in the
            // answer.
            if (std::strcmp(p.first, OwnName()) == 0)
                SysLine(3182);
            return;
        case 85: case 86: SysLine(3163); return;
        case 87: SysLine(260); return;
        default: return;
    }
}

CLIENT_LINK_TABLE(MarriageLinks, MarriageWorld(), clearNotices, addNotice, setCeremonyLayout,
                  chatBoxTop, screenSize, optionByte60, optionWord58, setOptions, sendGameOptions,
                  musicVolume, stopMusic, playMusic, setMusicVolume, installRoot, findCharacter,
                  position, pose, coupleMotion, idle, turn, moving, moveOwnTo, officiantMotion,
                  equipCostume, costumeLook, ownWears, attachProp, clearProp, cameraToPlayer,
                  cameraLook, hallEvent, closeInventory, drawOverlay, imeText);
