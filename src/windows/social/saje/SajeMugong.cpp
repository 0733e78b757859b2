// The bond's martial-arts window: a class's martial arts of the attack page, one per stage,
// with their techniques' values scaled by the bond's contribution grade.
#include <algorithm>
#include <cstring>

#include "framework/GameDataTables.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/social/saje/CSajeSystem.h"
#include "windows/skills/MugongTable.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"

namespace {

constexpr const char* kFrameImage = "..\\datas\\interface\\DATA\\saje_main_mugong.bmp";
constexpr const char* kLaterStagesImage = "..\\datas\\interface\\DATA\\saje_main_mugong_M.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kBoxImage = "..\\datas\\interface\\DATA\\inventory_box_item.bmp";
constexpr const char* kCentreImage = "..\\datas\\interface\\DATA\\exchannge_box.bmp";
constexpr int kLaterClass = 12;
constexpr int kLaterFirstStage = 16;

int OwnClass() {
    return OwnCharacterInfo().job;
}

int OwnSide() {
    return OwnCharacterInfo().side;
}

// Classes 6 and 7 share the lists of 11 and 12; other numbers pass unchanged. Mapping twice does
// no harm, since 11 and 12 map to themselves, and Refill and FillPlain rely on this when they pass
// the already mapped shownClass.
int MapClass(int cls) {
    return cls == 6 ? 11 : cls == 7 ? 12 : cls;
}

}  // namespace

InterSaJeMugongWnd::InterSaJeMugongWnd(OBJECT* newOwner, int x, int y) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    int bw = 0, bh = 0;
    UiShell().ImageFileSize(kBoxImage, &bw, &bh);
    // A window that would cross the right or bottom edge is pulled back inside, measured by the
    // box image. On a 1024 wide screen with a 200 wide box, x = 900 becomes 1024 - 200 - 10 = 814.
    if (x + bw >= UiShell().ScreenWidth())
        x = UiShell().ScreenWidth() - bw - 10;
    if (y + bh >= UiShell().ScreenHeight())
        y = UiShell().ScreenHeight() - bh - 50;
    frame = CreateFrameWindow(this, static_cast<float>(x), static_cast<float>(y), kFrameImage, 0,
                              0, 0, 0);
    background = kFrameImage;
    if (frame) {
        CreateImageButton(this, frame, 227, 4, kCloseImage, 97, 0, 0);
        InterSTATIC* title = CreateStatic(this, frame, 41, 12, 176, 22,
                                          MainTextTable().GetText(4220), 5, 0xFF83C7B6u,
                                          0xC8000000u, 0);
        (void)title;
        list = new ListCtrl(SlotKind::kChosic, kSajeMugongSlots, this);
        // Seven rows of four slots, with odd rows shifted to the right. Slot 5 is row 1, column 1,
        // so it lies at x 102, y 98.
        static constexpr int32_t kRows[7] = {61, 98, 138, 175, 215, 252, 293};
        static constexpr int32_t kEven[4] = {28, 86, 138, 190};
        static constexpr int32_t kOdd[4] = {46, 102, 154, 206};
        int32_t xy[2 * kSajeMugongSlots];
        for (int s = 0; s < kSajeMugongSlots; ++s) {
            const int row = s / 4;
            xy[2 * s] = (row % 2 ? kOdd : kEven)[s % 4];
            xy[2 * s + 1] = kRows[row];
        }
        list->SetSlotRects(xy, kSajeMugongSlots);
        list->listId = kSajeMugongListId;
        list->ownerFrame = frame;
        frame->AddControl(list);
        UiShell().AddKeyHandler(120, list);
        UiShell().AddKeyHandler(121, list);
    }
    // Runs last because it fills the list and sets the frame's background. Without a frame there
    // is no list, and the fill then only records the class and the look.
    FillForClass(OwnClass());
}

InterSaJeMugongWnd::~InterSaJeMugongWnd() {
    // A window destroyed while shown never passes through ToggleShown, so the lock is released
    // here as well.
    if (IsShown())
        InteractionLock = 0;
    if (WindowManager* wm = TheWindowManager())
        if (frame)
            wm->HideWindow(frame);
    delete list;
    list = nullptr;
    DeleteOwnedObjects();
}

bool InterSaJeMugongWnd::IsShown() const {
    return frame && frame->visible;
}

void InterSaJeMugongWnd::FillForClass(int cls) {
    Fill(cls, true);
}

// Rebuilds the same class from scratch, so a changed grade or changed learned flags take effect.
// SetGrade only stores the number and needs this call to show.
void InterSaJeMugongWnd::Refill() {
    Fill(shownClass, true);
}

// Without marks every technique is filled in as not available.
void InterSaJeMugongWnd::FillPlain() {
    Fill(shownClass, false);
}

// Clears the list, then for each stage takes the first attack-page record that fits class and
// side, builds its art and moves the art's techniques into slots of their own. The table's order
// decides when several records fit.
void InterSaJeMugongWnd::Fill(int cls, bool marks) {
    cls = MapClass(cls);
    shownClass = cls;
    learnedMarks = marks ? 1 : 0;
    if (list)
        list->Clear();
    const int ownClass = MapClass(OwnClass());
    const int side = OwnSide();
    const SajeGradeFactors f = SajeFactors(contributionGrade);
    for (int s = cls == kLaterClass ? kLaterFirstStage : 0; list && s < kSajeMugongSlots; ++s) {
        const MugongRecord* found = nullptr;
        for (const MugongRecord& r : GameData().mugongs) {
            if (r.Id() == 0 || mugong_table::Page(r) != mugong_table::kAttackPage ||
                mugong_table::Slot(r) != s)
                continue;
            // Job 0 fits every class.
            const int job = mugong_table::Job(r), rside = mugong_table::Side(r);
            if (job != 0 && job != cls)
                continue;
            // The first stage of class 12 takes only records of side 0. Elsewhere a record of the
            // own character's side fits too.
            const bool sideFits = cls == kLaterClass && s == kLaterFirstStage ? rside == 0
                                                                            : rside == 0 || rside == side;
            if (!sideFits)
                continue;
            found = &r;
            break;
        }
        if (!found)
            continue;
        MugongClass* art = MugongClass::MugongClassFromId(static_cast<int32_t>(found->Id()));
        const int artSlot = s;
        for (int k = 0; k < art->techniqueCount; ++k) {
            // The released technique belongs to this loop until the list takes it.
            ChosicClass* t = art->ReleaseTechnique(k);
            if (!t)
                continue;
            bool learned = false;
            if (marks) {
                const auto& l = SajeWindow().learned;
                learned = l && l(s + k);
                // A character of class 12 looking at another class's list gets no learned marks on
                // stages 0..15.
                if (cls != kLaterClass && ownClass == kLaterClass && s < kLaterFirstStage)
                    learned = false;
            }
            t->available = learned ? 1 : 0;
            // The scaling works on the freshly built technique, so repeated fills do not compound.
            // A value of 7 with a factor of 1.5 gives 10, as the fraction is dropped. The bonus
            // replaces valueK instead of scaling it.
            t->valueA = SajeScale(t->valueA, f.a);
            t->valueB = SajeScale(t->valueB, f.b);
            t->valueK = f.bonus;
            // An occupied or refused slot leaves the technique without an owner, so it is deleted
            // here.
            if (list->At(t->SlotIndex()) || !list->InsertSlot(t, t->SlotIndex()))
                delete t;
        }
        // The art goes in after its techniques have been released from it, and is deleted if its
        // slot is already taken.
        if (list->At(artSlot) || !list->InsertSlot(art, artSlot))
            delete art;
    }
    ApplyClassLook();
}

void InterSaJeMugongWnd::ApplyClassLook() {
    firstSlotsDisabled = shownClass == kLaterClass;
    background = firstSlotsDisabled ? kLaterStagesImage : kFrameImage;
    if (frame)
        frame->SetPageBackground(0, background.c_str());
}

// Does nothing when the window is already in the wanted state, so callers may repeat it.
void InterSaJeMugongWnd::SetShown(bool show) {
    if (!frame)
        return;
    if (show == IsShown())
        return;
    ToggleShown();
}

void InterSaJeMugongWnd::ToggleShown() {
    if (!frame)
        return;
    WindowManager* wm = TheWindowManager();
    if (IsShown()) {
        // Closing releases the interaction lock, whichever way the window is closed.
        InteractionLock = 0;
        frame->visible = 0;
        if (wm)
            wm->HideWindow(frame);
        return;
    }
    frame->visible = 1;
    if (wm)
        wm->ShowWindow(frame, true);
    ApplyClassLook();
}

void InterSaJeMugongWnd::SendPartnerTechniquesRequest(const char* partner) {
    uint8_t p[38] = {};
    const auto& id = InterfaceWorld().ownId;
    const int own = id ? id() : 0;
    p[0] = static_cast<uint8_t>(own);
    p[1] = static_cast<uint8_t>(own >> 8);
    p[2] = static_cast<uint8_t>(SajeOpcode::kPartnerTechniques);
    p[3] = static_cast<uint8_t>(SajeOpcode::kPartnerTechniques >> 8);
    p[4] = sizeof p;
    // At most 31 bytes go to offsets 6..36, so byte 37 stays zero and ends even the longest name.
    if (partner)
        std::memcpy(p + 6, partner, strnlen(partner, 31));
    if (ManagerMessages().send)
        ManagerMessages().send(p, sizeof p);
}

// Reads the class from byte 6 without a length check, so the caller must pass at least seven
// bytes. Values of 128 and above select the own class: 200 shows the own list, 7 the list of class
// 12.
void InterSaJeMugongWnd::OnPartnerClass(const uint8_t* packet) {
    const int cls = packet[6];
    FillForClass(cls >= 128 ? OwnClass() : cls);
}

intptr_t InterSaJeMugongWnd::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case UiMessageKind::kUpdate: {
            const CSajeSystem* saje = TheSajeSystem();
            // This window never outlasts the bond window on screen: the next update closes it once
            // that one is hidden or gone.
            if (IsShown() && !(saje && saje->IsShown()))
                ToggleShown();
            return 1;
        }
        case UiMessageKind::kClick:
            // 97 is the id the constructor gave the close button.
            if (param == 97 && IsShown())
                ToggleShown();
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            if (frame) {
                int w = 0, h = 0;
                // Centres the frame by the size of kCentreImage, dropping the place it had before.
                UiShell().ImageFileSize(kCentreImage, &w, &h);
                frame->x = (UiShell().ScreenWidth() - w) / 2;
                frame->y = (UiShell().ScreenHeight() - h) / 2;
            }
            return 1;
        default:
            return 1;
    }
}
