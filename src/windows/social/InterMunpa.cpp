/*
 * Runs the guild window: a frame with an officer list and a member list, plus boxes for
 * invitations, leaving, the notice, honour transfers and a timed quiz. Server packets enter
 * through OnMessage, are measured in OnServerMessage and go to one handler per opcode. A guild
 * info answer replaces the info block, and RefreshGuild rebuilds the texts, rows and row popups
 * from it. Button ids go to OnCommand, while list events pass through two relays that tag them
 * with the list they came from. Requests are fixed-size buffers, and many answers simply ask for
 * the info again instead of patching it. The own grade and WindowBusyFlag live outside the class
 * and decide what several steps allow.
 */
#include "windows/social/InterMunpa.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "character/Pinokio.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "framework/UniCharProcess.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/fs/FileSystem.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/INTERBASE.h"
#include "ui/InterPopupMenu.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceTexture.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/Board.h"
#include "ui/controls/PopupTemp.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "framework/LinkTables.h"
#include "windows/manager/ManagerCalls.h"

const char* const kGuildFrameImage = "..\\datas\\interface\\DATA\\group_box.bmp";
const char* const kGuildEditorImage = "..\\datas\\interface\\DATA\\group_todaymsg_win.bmp";
const char* const kGuildInviteImages[3] = {"..\\datas\\interface\\DATA\\msg_box_brown_cancel.bmp",
                                           "..\\datas\\interface\\DATA\\msg_box_brown.bmp",
                                           "..\\datas\\interface\\DATA\\msg_box_brown.bmp"};
const char* const kGuildLeaveImage = "..\\datas\\interface\\DATA\\msg_box_brown.bmp";
const char* const kGuildHonourImage = "..\\datas\\interface\\DATA\\m_honor_t.bmp";
const char* const kGuildHonourConfirmImage = "..\\datas\\interface\\DATA\\msg_box_none.bmp";
const char* const kGuildQuizImage = "..\\datas\\interface\\DATA\\quiz_win.bmp";
const char* const kGuildInviteWidthImage = "..\\datas\\interface\\DATA\\login_msg_box.bmp";

// Each is handed to its sort by button 95 or 96 and then flipped between 1 and 0, so repeated
// presses alternate. Being globals, they keep their value when the window is destroyed.
int16_t GuildPresenceToggle = 1;
int16_t GuildLevelToggle = 1;

namespace {

using packet_fields::S32;
using packet_fields::U16;

using namespace packet_fields;

constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kEditorButtonImage = "..\\datas\\interface\\DATA\\group_box_btn.bmp";
constexpr const char* kInfoButtonImage = "..\\datas\\interface\\DATA\\m_group_btn.bmp";
constexpr const char* kMarkFolder = "..\\datas\\interface\\GUILD";
constexpr int kKeyClass = 120;
// The three columns RefreshGuild fills: grade title, name and level. They add up to 208, just
// inside the 211 given to both boards.
constexpr int kColumns[3] = {70, 105, 33};

using linktables::Ask;
using linktables::Run;

GuildWindowLinks& L() {
    return GuildWindow();
}

// One shared slot of the main text table. Each use overwrites the one before, so a text must be
// handed on before the next is written.
char* Scratch() {
    return MainTextTable().GetText(MsgTable::kScratchText2);
}

// A line of its own through the scratch text.
void ScratchLine(const std::string& line, int colour = 9) {
    // The text goes in as an argument of "%s", so a percent sign in a player's name is printed and
    // not read as a format. AddSysMessage is given a text number here, which is why the line has
    // to sit in the table first.
    safe_sprintf(Scratch(), static_cast<int>(MsgTable::kTextSize), "%s", line.c_str());
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), colour);
}

// Null becomes an empty string, so callers may compare or index the result directly. Those that
// must not match an empty name test own[0] first.
const char* OwnName() {
    const char* name = Ask<const char*>(InterfaceWorld().ownName, nullptr);
    return name ? name : "";
}

int Map() {
    return Ask<int>(InterfaceWorld().currentMap, 0);
}

// Maps on which Toggle refuses to open the window and prints text 40 instead.
bool ClosedMap(int map) {
    return map == 8001 || map == 9001 || map == 9101 || map == 9201;
}

// Compares at most kGuildNameField - 1 characters, so a name field filled to its end without a
// terminator is not read past.
bool SameName(const char* a, const char* b) {
    return std::strncmp(a, b, kGuildNameField - 1) == 0;
}

int CentredX(const char* image) {
    return (UiShell().ScreenWidth() - ImageWidth(image)) / 2;
}

InterWindow* Box(INTERBASE* owner, int x, int y, const char* image) {
    InterWindow* w = CreateFrameWindow(owner, static_cast<float>(x), static_cast<float>(y), image,
                                       0, 0, 0, 0);
    AddFrameKeyHandler(kKeyClass, w);
    return w;
}

// The page matters for the invite box alone, whose buttons are spread over pages 0 to 2; elsewhere
// the default 0 is used.
void Button(INTERBASE* owner, InterWindow* frame, int x, int y, const char* image, int id,
            int page = 0) {
    CreateImageButton(owner, frame, static_cast<float>(x), static_cast<float>(y), image, id, 0,
                      page);
}

InterSTATIC* Label(INTERBASE* owner, InterWindow* frame, int x, int y, int w, int h) {
    return CreateStatic(owner, frame, static_cast<float>(x), static_cast<float>(y),
                        static_cast<float>(w), static_cast<float>(h), "", 5, 0xFFFFFFFFu,
                        0xFF000000u, 0);
}

TextBox* Text(INTERBASE* owner, InterWindow* frame, int x, int y, int w, int h = 14) {
    return CreateTextBox(owner, frame, static_cast<float>(x), static_cast<float>(y),
                         static_cast<float>(w), static_cast<float>(h), "", 0, 0);
}

// Stops at the first zero or after n bytes, whichever comes first, so fixed-width packet fields
// need no terminator.
std::string Cut(const char* text, size_t n) {
    return std::string(text, strnlen(text, n));
}

// The two lists report to the window as list 0 and 1 (the board's own slot says nothing).
class ListRelay : public INTERBASE {
public:
    // The window owns its relays through relays[], so the plain pointer back to it stays valid for
    // the relay's whole life.
    ListRelay(InterMunpa* window, int list) : window_(window), list_(list) {}
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        // The third argument sent by the board is dropped and the list number put in its place.
        // OnRowClick and OnDoubleClick receive it as their list parameter.
        return window_->OnMessage(kind, param, list_);
    }

private:
    InterMunpa* window_;
    int list_;
};

}  // namespace

// The one link table, built on first use and returned by reference, so whoever fills it and the
// window that reads it share the same object.
GuildWindowLinks& GuildWindow() {
    static GuildWindowLinks links;
    return links;
}

InterMunpa::InterMunpa(int x, int y, int layer, OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(kGuildDrawLevel);
    owner = newOwner;
    ClearOwnGuildValues();
    int fw = 0, fh = 0;
    // The picture's size is needed before the frame exists, because the position is corrected
    // first and the frame is then created at it.
    UiShell().ImageFileSize(kGuildFrameImage, &fw, &fh);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // Pulls the frame back when it would touch the right edge. On a screen 1024 wide with a frame
    // 250 wide, x = 800 reaches 1050 and becomes 764.
    if (x + fw >= sw)
        x = sw - fw - 10;
    if (y + fh >= sh)
        y = sh - fh - 50;
    frame = CreateFrameWindow(this, static_cast<float>(x), static_cast<float>(y), kGuildFrameImage,
                              0, 1, 0, 1);
    frame->windowLayer = static_cast<uint8_t>(layer);
    frame->SetTitleText(InterfaceTextTable().GetText(9), frame->width, 35);
    AddFrameKeyHandler(kKeyClass, frame);
    Button(this, frame, 58, 151, kEditorButtonImage, 103);
    nameText = Text(this, frame, 84, 54, 137);
    levelText = Text(this, frame, 84, 74, 36);
    valueText = Text(this, frame, 84, 91, 36);
    onlineText = Text(this, frame, 84, 110, 17);
    totalText = Text(this, frame, 101, 110, 17);
    noticeText = Text(this, frame, 36, 178, 189);
    noticeText->SetColor(0xFFFFFF00u);
    honourText = Text(this, frame, 84, 128, 83);
    CreateButtonOnPage(this, frame, 0, 16, 205, 70, 14, 94);
    CreateButtonOnPage(this, frame, 0, 87, 205, 105, 14, 95);
    CreateButtonOnPage(this, frame, 0, 193, 205, 33, 14, 96);
    Button(this, frame, 170, 107, kInfoButtonImage, 122);
    // The relays come before the boards, since each board is handed its relay as the receiver of
    // its messages.
    relays[0] = std::make_unique<ListRelay>(this, 0);
    relays[1] = std::make_unique<ListRelay>(this, 1);
    officers = CreateBoard(relays[0].get(), frame, 16, 220, 211, 84, kColumns, 3, 20, 1);
    members = CreateBoard(relays[1].get(), frame, 16, 302, 211, 130, kColumns, 3, 20, 1);

    // Three pictures make three pages: 0 is shown while the invited player has not answered and
    // can only cancel, 1 asks the own player to accept or refuse, and 2 shows a result with a
    // single OK.
    inviteBox = new InterWindow(CentredX(kGuildInviteImages[1]), 95, kGuildInviteImages, 3, this);
    inviteBox->ShowCloseButton(false);
    inviteBox->visible = 0;
    AddFrameKeyHandler(kKeyClass, inviteBox);
    inviteText = Label(this, inviteBox, 5, 50, 287, 114);
    // One label serves all three pages, so OnMemberMsg sets a single text whichever page it then
    // selects.
    for (int page = 1; page < 3; ++page)
        inviteBox->AddControlToPage(page, inviteText);
    Button(this, inviteBox, 126, 167, kCancelImage, 97, 0);
    Button(this, inviteBox, 94, 167, kOkImage, 98, 1);
    Button(this, inviteBox, 157, 167, kCancelImage, 99, 1);
    Button(this, inviteBox, 94, 167, kOkImage, 100, 2);

    leaveBox = Box(this, CentredX(kGuildLeaveImage), 95, kGuildLeaveImage);
    leaveText = Label(this, leaveBox, 5, 50, 287, 114);
    Button(this, leaveBox, 93, 167, kOkImage, 101);
    Button(this, leaveBox, 157, 167, kCancelImage, 102);

    editor = Box(this, CentredX(kGuildEditorImage), 95, kGuildEditorImage);
    editor->SetTitleText(InterfaceTextTable().GetText(10), editor->width, 35);
    Button(this, editor, 61, 220, kOkImage, 104);
    Button(this, editor, 127, 221, kCancelImage, 105);
    // The corner button shares id 105 with cancel, so both ways out clear the text and give up the
    // focus and the busy flag.
    Button(this, editor, 278, 3, kCloseImage, 105);
    editorBox = CreateEditBox(this, editor, 29, 115, 174, 39, kGuildNoticeSize - 1, 0);

    // Placed against the right edge of the frame as it stands now, after the screen correction
    // above; the confirm box below takes the same spot.
    honourBox = Box(this, frame->x + frame->width, frame->y, kGuildHonourImage);
    Button(this, honourBox, 61, 221, kOkImage, 127);
    Button(this, honourBox, 127, 221, kCancelImage, 128);
    Button(this, honourBox, 213, 4, kCloseImage, 129);
    honourEdit = CreateEditBox(this, honourBox, 54, 115, 179, 14, 10, 0);
    honourConfirm = Box(this, frame->x + frame->width, frame->y, kGuildHonourConfirmImage);
    Button(this, honourConfirm, 94, 167, kOkImage, 133);
    Button(this, honourConfirm, 158, 167, kCancelImage, 134);
    Button(this, honourConfirm, 279, 3, kCloseImage, 135);
    honourConfirmText = Label(this, honourConfirm, 5, 55, 287, 114);

    int qw = 0, qh = 0;
    UiShell().ImageFileSize(kGuildQuizImage, &qw, &qh);
    quizBox = Box(this, sw / 2 - qw, 100, kGuildQuizImage);
    quizText = Label(this, quizBox, 20, 40, 280, qh - 30);
    quizCountdown = Label(this, quizBox, 158, 191, 21, 11);
    quizAnswer = CreateEditBox(this, quizBox, 20, 254, 260, 14, 128, 0);
    Button(this, quizBox, 38, 281, kOkImage, 121);

    platform::fs::CreateDirectory(kMarkFolder);
}

// Hides the boxes first, then drops rows and popups, then the boards, then the remaining owned
// objects. ClearRows calls into the boards, so it has to run before they are deleted.
InterMunpa::~InterMunpa() {
    if (WindowManager* wm = TheWindowManager())
        for (InterWindow* w : {frame, inviteBox, leaveBox, editor, honourBox, honourConfirm,
                               quizBox})
            if (w)
                wm->HideWindow(w);
    ClearRows();
    // The boards were created with the relays as their owner, not this window, so they are deleted
    // by hand.
    delete officers;
    delete members;
    DeleteOwnedObjects();
}

bool InterMunpa::Shown() const {
    return frame && frame->visible;
}

void InterMunpa::ShowBox(InterWindow* box, bool show) {
    ShowFrame(box, show);
}

// Closing is refused while the notice editor is open. Opening needs the own character, a map that
// is not closed and a guild id other than 0; only the closed map prints a reason. Nothing happens
// either way while shopBusy is set.
void InterMunpa::Toggle() {
    if (!frame || Ask<bool>(L().shopBusy, false))
        return;
    if (frame->visible) {
        if (editor && editor->visible)
            return;
        CloseMemberPopups();
        ShowBox(frame, false);
        return;
    }
    if (!Ask<bool>(L().ownExists, false))
        return;
    if (ClosedMap(Map())) {
        SystemLine(40);
        return;
    }
    if (Ask<int32_t>(L().ownGuildId, 0) == 0)
        return;
    ShowBox(frame, true);
    LogLine("Guild: shown at %d,%d", frame->x, frame->y);
    // Asked on every opening: the window appears empty and fills when the answer arrives.
    RequestGuildInfo();
}

// Shows or hides the leave question. The shopBusy test comes before the show flag, so it holds up
// hiding as well.
void InterMunpa::ShowInfoBox(bool show) {
    if (!leaveBox || Ask<bool>(L().shopBusy, false))
        return;
    if (!show) {
        ShowBox(leaveBox, false);
        return;
    }
    std::string text;
    // Grade 6 reads texts 1140 and 1141 before the question 1142 that every other grade sees
    // alone.
    if (OwnGuildGrade == 6)
        text = std::string(MainText(1140)) + "\n" + MainText(1141) + "\n" + MainText(1142) + "\n";
    else
        text = std::string(MainText(1142)) + "\n";
    SetStaticText(leaveText, true, text.c_str());
    ShowBox(leaveBox, true);
}

void InterMunpa::ShowNoticeEditor(bool show) {
    if (!editor)
        return;
    ShowBox(editor, show);
    // The busy flag follows the editor, and the frame loses its close button meanwhile, in step
    // with Toggle, which will not close the frame under an open editor.
    WindowBusyFlag = show ? 1 : 0;
    if (frame)
        frame->ShowCloseButton(!show);
    if (show) {
        FocusEditBox(editorBox, 0);
    } else {
        UnfocusEditBox(editorBox);
    }
}

// Blanks the local guild before asking, so until the answer comes the lists are empty and no name
// lookup finds a member. OwnGuildGrade is left as it was, because RefreshGuild writes it only when
// it meets the own name in a row.
void InterMunpa::RequestGuildInfo() {
    std::memset(&info, 0, sizeof info);
    std::memset(notice, 0, sizeof notice);
    RefreshGuild();
    uint8_t p[6];
    // The request is a bare six-byte header using the same opcode under which member answers
    // arrive.
    PutRequestHeader(p, 0, GuildOpcode::kMemberAnswer, 0);
    SendToServer(p, 6);
}

// Rows hold plain pointers to popups that belong to the two vectors, so the boards drop their rows
// before the popups are deleted. Offline members leave null entries in the vectors, and deleting
// null does nothing.
void InterMunpa::ClearRows() {
    if (officers)
        officers->Clear();
    if (members)
        members->Clear();
    for (PopupTemp* popup : officerPopups)
        delete popup;
    for (PopupTemp* popup : memberPopups)
        delete popup;
    officerPopups.clear();
    memberPopups.clear();
}

void InterMunpa::RefreshGuild() {
    GuildRecord& r = info.record;
    // The order set here carries meaning beyond display: SelectedEntry turns a row number back
    // into an index of this array, counting the officers first.
    SortGuildMembers(info.members);
    char number[32];
    if (nameText)
        nameText->SetText(Cut(r.name, kGuildNameField - 1).c_str());
    std::snprintf(number, sizeof number, "%d", r.level);
    if (levelText)
        levelText->SetText(number);
    std::snprintf(number, sizeof number, "%d", r.value);
    if (valueText)
        valueText->SetText(number);
    std::snprintf(number, sizeof number, "%d", r.memberCount);
    if (totalText)
        totalText->SetText(number);
    if (noticeText)
        noticeText->SetText(notice);
    std::snprintf(number, sizeof number, "%d", r.honour);
    if (honourText)
        honourText->SetText(number);
    ClearRows();
    const int side = Ask<int>(L().ownSide, 0);
    const char* own = OwnName();
    int online = 0;
    // The loop is held by the array size as well as by the server's member count, so a larger
    // count cannot run past the entries.
    for (int i = 0; i < kGuildMembers && i < r.memberCount; ++i) {
        const GuildMemberEntry& e = info.members[i];
        if (e.grade == 0)
            continue;
        // Grade 1 goes to the lower list and every higher grade to the officer list; grade 0 was
        // skipped above as an unused entry.
        Board* list = e.grade == 1 ? members : officers;
        auto* row = new BoardUnit(true);
        const int title = GuildGradeTitle(side, e.grade);
        row->SetText(0, title ? MainText(title) : "", kBoardTextSize - 1);
        row->SetText(1, Cut(e.name, kGuildNameField - 1).c_str(), kGuildNameField - 1);
        std::snprintf(number, sizeof number, "%d", e.level);
        row->SetText(2, number, kBoardTextSize - 1);
        row->columnCount = 3;
        std::vector<PopupTemp*>& popups = e.grade == 1 ? memberPopups : officerPopups;
        // Presence 0 means offline: such a row gets no popup and is disabled, which also makes
        // OnDoubleClick ignore it.
        if (e.presence != 0) {
            row->popup = new PopupTemp(row);
            ++online;
        } else {
            row->disabled = true;
        }
        // A row the board did not take is still owned here, so it and its popup are deleted and
        // nothing goes into the popup vector.
        if (!list || !list->AddUnit(row)) {
            delete row->popup;
            delete row;
            continue;
        }
        popups.push_back(row->popup);
        // The own row is the source of the global guild id, grade and name. The own[0] test keeps
        // an unknown own name from matching anything.
        if (own[0] && SameName(e.name, own)) {
            OwnGuildId = r.guildId;
            OwnGuildGrade = e.grade;
            ZeroFillCopy(OwnGuildName, r.name, static_cast<int>(strnlen(r.name, 15)),
                         static_cast<int>(sizeof OwnGuildName));
        }
    }
    onlineShown = online;
    std::snprintf(number, sizeof number, "%d", online);
    if (onlineText)
        onlineText->SetText(number);
    // Has to follow the row loop: it works on the popups just created and on the own grade that
    // loop may have changed.
    FillGradePopups();
}

// Gives each online row its grade choices. The popups are recreated on every refresh, so this runs
// anew each time.
void InterMunpa::FillGradePopups() {
    FillGuildGradeTitles(Ask<int>(L().ownSide, 0), gradeTitles);
    const GuildPopupItems items = GuildPopupFor(OwnGuildGrade, info.record.level);
    // Below guild level 3 or own grade 3 nothing is filled in, though the grade titles above are,
    // since OnGradeResult uses them whatever the own grade.
    if (info.record.level < 3 || OwnGuildGrade < 3)
        return;
    char texts[kPopupTempItems][kPopupItemSize] = {};
    FillGuildPopupTexts(items, gradeTitles, texts);
    const char* own = OwnName();
    for (Board* list : {officers, members}) {
        if (!list)
            continue;
        for (int i = 0; i < list->Count(); ++i) {
            BoardUnit* row = list->Row(i);
            if (!row || !row->popup)
                continue;
            const char* name = row->Text(1);
            int grade = 0;
            // A row holds only text, so the grade is looked up again by name. When no entry
            // matches, it stays 0.
            for (const GuildMemberEntry& e : info.members)
                if (e.name[0] && SameName(e.name, name))
                    grade = e.grade;
            // A popup may open only on somebody else of a lower grade: with own grade 5, rows of
            // grade 4 and below qualify, while another 5 or a 6 does not.
            row->popup->canShow = !SameName(name, own) && grade < OwnGuildGrade;
            row->popup->itemCount = items.count;
            row->popup->SetItems(items.count, &texts[0][0]);
        }
    }
}

// With no guild loaded or an own grade of 1 or less there is nothing to close, as popups are only
// filled from level 3 and grade 3 upwards.
void InterMunpa::CloseMemberPopups() {
    if (info.record.level == 0 || OwnGuildGrade <= 1)
        return;
    CloseRowPopups(officers);
    CloseRowPopups(members);
}

// Remembers whom the own invitation went to, for the cancel request of button 97. The clear and
// the copy of at most size - 1 bytes keep the name terminated; OnMemberMsg passes -1 and an empty
// name to forget it.
void InterMunpa::RememberInvitee(int id, const char* name) {
    inviteeId = static_cast<int16_t>(id);
    std::memset(inviteeName, 0, sizeof inviteeName);
    if (name)
        std::memcpy(inviteeName, name, strnlen(name, sizeof inviteeName - 1));
}

// Finds the entry behind the selected row, or null. The pointer leads into info.members, so it
// must not be kept across a new info answer or a sort.
const GuildMemberEntry* InterMunpa::SelectedEntry() const {
    Board* list = selectedList == 0 ? officers : selectedList == 1 ? members : nullptr;
    if (!list)
        return nullptr;
    const int row = list->GetSelectedIndex();
    if (row < 0 || row >= kBoardRows)
        return nullptr;
    // The member list starts where the officers end: with 4 officers, row 2 of list 1 is entry 6.
    // This holds only while the array is sorted as RefreshGuild leaves it.
    const int index = selectedList == 0 ? row : GuildOfficerCount(info.members) + row;
    return index >= 0 && index < kGuildMembers ? &info.members[index] : nullptr;
}

// Handles a choice in a row popup. The item number is a position in the popup, which
// GuildGradeForItem turns into a grade using the own grade and guild level; 0 means the item names
// no grade.
void InterMunpa::RequestGradeChange(int item) {
    const int map = Map();
    // On either of these map sets grades cannot be changed, and text 1680 says so before any entry
    // is looked up.
    if (Ask<bool>(InterfaceWorld().isMapSet2401, false, map) ||
        Ask<bool>(InterfaceWorld().isMapSet4001, false, map)) {
        SystemLine(1680);
        return;
    }
    const GuildMemberEntry* entry = SelectedEntry();
    if (!entry)
        return;
    const int grade = GuildGradeForItem(OwnGuildGrade, info.record.level, item);
    if (grade == 0)
        return;
    requestedGrade = OwnGuildGrade - item - 1;
    SendGradeChange(*entry, grade);
}

// Sends nothing when the member already has the grade or is the own character, so both the popup
// and the menu can call it without testing for that.
void InterMunpa::SendGradeChange(const GuildMemberEntry& entry, int grade) {
    if (entry.grade == grade)
        return;
    std::memset(gradeTarget, 0, sizeof gradeTarget);
    std::memcpy(gradeTarget, entry.name, strnlen(entry.name, sizeof gradeTarget - 1));
    if (SameName(gradeTarget, OwnName()))
        return;
    // Six header bytes and 16 of payload: the grade at 6 and the name in the 14 bytes from 8. The
    // buffer starts zeroed, so a short name is padded with zeros.
    uint8_t p[22] = {};
    PutRequestHeader(p, 0, GuildOpcode::kGrade, 16);
    PutU16(p + 6, grade);
    std::memcpy(p + 8, entry.name, strnlen(entry.name, 14));
    SendToServer(p, sizeof p);
}

// ---- the member context menu ------------------------------------------------------------------

const GuildMemberEntry* InterMunpa::EntryNamed(const char* name) const {
    if (!name || !name[0])
        return nullptr;
    // Entries without a name or with level 0 count as unused and never match.
    for (const GuildMemberEntry& e : info.members)
        if (e.name[0] && e.level != 0 && SameName(e.name, name))
            return &e;
    return nullptr;
}

// The menu opens over the member the last row click chose (its name is remembered here, so a
// later refresh that re-sorts the rows does not move the menu to another member); its entries
// follow the row popups' grade rules.
bool InterMunpa::CanOpenMenu(NameSpace_PopupMenu::InterPopupMenu* menu, int kind, int, int) {
    // Cleared before any test, so a refused menu leaves no earlier name behind for OnMenuCommand
    // to act on.
    std::memset(menuTarget, 0, sizeof menuTarget);
    if (kind != NameSpace_PopupMenu::kMenuKind || OwnGuildGrade < 3)
        return false;
    const GuildMemberEntry* entry = SelectedEntry();
    if (!entry || !entry->name[0] || SameName(entry->name, OwnName()) ||
        entry->grade >= OwnGuildGrade)
        return false;
    std::memcpy(menuTarget, entry->name, strnlen(entry->name, sizeof menuTarget - 1));
    const GuildPopupItems items = GuildPopupFor(OwnGuildGrade, info.record.level);
    // Says whether the row popup would offer a grade, so that menu and popup follow one rule.
    auto offered = [&items](int grade) {
        for (int i = 0; i < items.count; ++i)
            if (items.grades[i] == grade)
                return true;
        return false;
    };
    if (menu) {
        // Menu ids run against the grades: id 1 is grade 5 and id 5 is grade 1.
        for (int id = 1; id <= 5; ++id)
            menu->EnableItemById(static_cast<uint16_t>(id), offered(6 - id));
        // A grade of 0 in the offered items marks the honour transfer, not a grade.
        menu->EnableItemById(kGuildMenuHonour, offered(0));
    }
    return true;
}

void InterMunpa::OnMenuCommand(NameSpace_PopupMenu::InterPopupMenu*, int kind, int itemId,
                               const char*) {
    if (kind != NameSpace_PopupMenu::kMenuKind)
        return;
    // Looked up again by name because a refresh may have replaced the entries while the menu was
    // open. A member who is gone ends the command quietly.
    const GuildMemberEntry* entry = EntryNamed(menuTarget);
    if (!entry)
        return;
    if (itemId == kGuildMenuHonour) {
        // The same condition as in OnPopupChoice: only grade 6 in a guild of level 4 or more can
        // hand over honour.
        if (OwnGuildGrade != 6 || info.record.level < 4)
            return;
        std::memset(honourTarget, 0, sizeof honourTarget);
        // The target's name is copied because the transfer spans two boxes, and the entries may be
        // replaced before the second is confirmed.
        std::memcpy(honourTarget, entry->name, strnlen(entry->name, 14));
        SetHonourMode(3);
        return;
    }
    if (itemId < 1 || itemId > 5)
        return;
    const int map = Map();
    if (Ask<bool>(InterfaceWorld().isMapSet2401, false, map) ||
        Ask<bool>(InterfaceWorld().isMapSet4001, false, map)) {
        SystemLine(1680);
        return;
    }
    // Only a grade the row popups would offer, and only for a member below the own grade.
    const int grade = 6 - itemId;
    const GuildPopupItems items = GuildPopupFor(OwnGuildGrade, info.record.level);
    bool offered = false;
    for (int i = 0; i < items.count; ++i)
        offered = offered || items.grades[i] == grade;
    if (!offered || entry->grade >= OwnGuildGrade)
        return;
    requestedGrade = grade;
    SendGradeChange(*entry, grade);
}

// For grade 6 at guild level 4 or more, item 5 is the honour transfer, and the entry box opens for
// the selected member. Every other choice is treated as a grade item.
void InterMunpa::OnPopupChoice(int item) {
    if (OwnGuildGrade == 6 && item == 5 && info.record.level >= 4) {
        const GuildMemberEntry* entry = SelectedEntry();
        if (!entry)
            return;
        std::memset(honourTarget, 0, sizeof honourTarget);
        std::memcpy(honourTarget, entry->name, strnlen(entry->name, 14));
        SetHonourMode(3);
        return;
    }
    RequestGradeChange(item);
}

void InterMunpa::OnRowClick(intptr_t row, intptr_t list) {
    Board* board = list == 0 ? officers : list == 1 ? members : nullptr;
    // Only the list is remembered here; the row is read from the board when needed. A click on no
    // row sets -1, which makes SelectedEntry return null.
    selectedList = board && board->Row(static_cast<int>(row)) ? static_cast<int>(list) : -1;
    if (selectedList >= 0)
        LogLine("Guild: row %d of list %d chosen", static_cast<int>(row), selectedList);
}

// Starts a whisper to the member. Offline rows are disabled and ignored, and the open popups are
// closed first.
void InterMunpa::OnDoubleClick(intptr_t row, intptr_t list) {
    if (!Shown())
        return;
    CloseMemberPopups();
    Board* board = list == 0 ? officers : list == 1 ? members : nullptr;
    BoardUnit* unit = board ? board->Row(static_cast<int>(row)) : nullptr;
    if (!unit || unit->disabled)
        return;
    // The name travels as a pointer to the row's own text, so it is good only as long as that row
    // exists.
    if (g_pIFManager)
        g_pIFManager->Query(InterfaceWindowSlot::kInterChat, InterfaceQuery::kStartWhisper,
                            reinterpret_cast<intptr_t>(unit->Text(1)));
}

// Both paths hold the notice to the same rules: 2 to 30 bytes (1907) and only name characters
// (147, 148); a refused notice keeps the editor open with its text and sends nothing.
void InterMunpa::CommitNotice(bool) {
    // The argument is unused: button 104 and the Enter key pass different values but run the same
    // steps.
    char text[kGuildNoticeSize] = {};
    if (editorBox)
        editorBox->GetText(text, sizeof text);
    const size_t n = std::strlen(text);
    if (n < 2 || n > 30) {
        SystemLine(1907);
        return;
    }
    if (!CUniCharProcess::IsValidNameText(std::string_view(text, n))) {
        ScratchLine(std::string(MainText(147)) + "\n" + MainText(148) + "\n");
        return;
    }
    // The new notice goes into the member first because SendNotice reads it from there. A
    // successful answer then reloads everything, so the server's text replaces this one.
    std::memset(notice, 0, sizeof notice);
    std::memcpy(notice, text, n);
    if (editorBox)
        editorBox->ClearText();
    ShowNoticeEditor(false);
    SendNotice();
}

void InterMunpa::SendNotice() {
    // Six header bytes and 104 of payload: the guild id at 6 and the notice in the 100 bytes from
    // 10, zero-padded.
    uint8_t p[110] = {};
    PutRequestHeader(p, 0, GuildOpcode::kNotice, 104);
    PutU32(p + 6, info.record.guildId);
    std::memcpy(p + 10, notice, strnlen(notice, kGuildNoticeSize - 1));
    SendToServer(p, sizeof p);
}

namespace {

// Uses the layout OnMemberMsg reads, shifted by the six-byte header: id at 6, kind at 23, code at
// 24 and second name from 25. The first name, from byte 8, stays zero.
void MemberRequest(int kind, int code, int id, const char* secondName) {
    uint8_t p[40] = {};
    PutRequestHeader(p, 0, GuildOpcode::kMember, 34);
    PutU16(p + 6, id);
    p[23] = static_cast<uint8_t>(kind);
    p[24] = static_cast<uint8_t>(code);
    if (secondName)
        std::memcpy(p + 25, secondName, strnlen(secondName, 14));
    SendToServer(p, sizeof p);
}

}  // namespace

void InterMunpa::OnCommand(int id) {
    // The invite buttons check both that the box is visible and which page it shows, so an id only
    // acts in the state its button belongs to.
    const bool invite = inviteBox && inviteBox->visible;
    const int page = inviteBox ? inviteBox->GetPage() : -1;
    switch (id) {
        case 95:
        case 96:
            if (!Shown())
                return;
            if (id == 95) {
                SortGuildByPresence(info.members, GuildPresenceToggle);
                RefreshGuild();
                GuildPresenceToggle = GuildPresenceToggle ? 0 : 1;
            } else {
                SortGuildByLevel(info.members, GuildLevelToggle);
                RefreshGuild();
                GuildLevelToggle = GuildLevelToggle ? 0 : 1;
            }
            return;
        case 97:
            // Withdraws the own invitation with code 23. The box stays open until the server's
            // kind 2 answer closes it.
            if (invite && page == 0)
                MemberRequest(2, 23, inviteeId, inviteeName);
            return;
        case 98:
        case 99:
            // Neither accepting nor refusing is possible on these maps. Text 702 is shown and the
            // invitation stays open.
            if (Ask<bool>(InterfaceWorld().isMapSet4001, false, Map())) {
                SystemLine(702);
                return;
            }
            // Code 21 accepts and 22 refuses. The id sent is the inviter's, kept from the header
            // of the invitation; here too the box waits for the answer.
            if (invite && page == 1)
                MemberRequest(2, id == 98 ? 21 : 22, inviterId, nullptr);
            return;
        case 100:
            // The result page needs no word from the server, so it closes and frees the busy flag
            // at once.
            if (invite && page == 2) {
                inviterId = 0;
                WindowBusyFlag = 0;
                ShowBox(inviteBox, false);
            }
            return;
        case 101:
            if (leaveBox && leaveBox->visible) {
                ShowInfoBox(false);
                // Kind 3 with code 31 and the own id asks to leave. The guild data stays until the
                // server's answer reaches OnMemberMsg.
                MemberRequest(3, 31, OwnCharacterId(), nullptr);
            }
            return;
        case 102:
            if (leaveBox && leaveBox->visible)
                ShowInfoBox(false);
            return;
        case 103:
            // Writing the notice takes grade 3 or higher; below that the button does nothing.
            if (OwnGuildGrade >= 3)
                ShowNoticeEditor(true);
            return;
        case 104:
            CommitNotice(false);
            return;
        case 105:
            if (editorBox)
                editorBox->ClearText();
            ShowNoticeEditor(false);
            return;
        case 121:
            SendQuizAnswer();
            return;
        case 122:
            SystemLine(2656);
            return;
        case 127:
            ConfirmHonourAmount();
            return;
        case 128:
        case 129:
            SetHonourMode(0);
            return;
        case 133:
            // Sent before the mode returns to 0, from the target and amount stored when the two
            // boxes were filled in.
            SendHonourTransfer(honourTarget, honourAmount);
            SetHonourMode(0);
            ShowBox(frame, true);
            return;
        case 134:
        case 135:
            SetHonourMode(0);
            ShowBox(frame, true);
            return;
        default:
            return;
    }
}

intptr_t InterMunpa::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == 1) {
                // The lists are not the frame's children: the window draws them (which also
                // places their rows for the presses).
                if (Shown())
                    for (Board* list : {officers, members})
                        if (list)
                            list->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
                // Called even while the window is hidden: DrawMark draws only when it is shown but
                // still tries to load a missing mark.
                DrawMark();
            }
            break;
        case UiMessageKind::kUpdate:
            TickWarReturn();
            if (QuizShown())
                TickQuiz(Ask<float>(L().frameSeconds, 0.0f));
            // Keeps the amount field to digits while it is open: "12a3" becomes "123". The text is
            // written back only when something was dropped, so the field is not reset every frame.
            if (honourState == 3 && honourEdit) {
                char text[16] = {};
                honourEdit->GetText(text, sizeof text);
                std::string digits;
                for (const char* c = text; *c; ++c)
                    if (*c >= '0' && *c <= '9')
                        digits += *c;
                if (digits != text)
                    honourEdit->SetText(digits.c_str());
            }
            break;
        case UiMessageKind::kEditKey:
            // 13 is the Enter key. An open notice editor takes it before the quiz box does.
            if (extra == 13) {
                if (editor && editor->visible)
                    CommitNotice(true);
                else if (QuizShown())
                    SendQuizAnswer();
            }
            break;
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param)
                OnServerMessage(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        case UiMessageKind::kClick:
            OnCommand(static_cast<int>(param));
            break;
        case BoardMessageKind::kRowDoublePress:
            OnDoubleClick(param, extra);
            break;
        case BoardMessageKind::kRowClicked:
            OnRowClick(param, extra);
            break;
        case BoardMessageKind::kPopupChoice:
            OnPopupChoice(static_cast<int>(param));
            break;
        case ObjectMessageKind::kScreenSizeChanged:
            if (frame)
                frame->ClampToScreen();
            if (inviteBox) {
                inviteBox->x = (UiShell().ScreenWidth() - ImageWidth(kGuildInviteWidthImage)) / 2;
                inviteBox->y = 95;
            }
            break;
        case 1105:
            OnMapLoad();
            ReportWarArrival(static_cast<int>(param));
            break;
        case UiMessageKind::kFrameClosed:
            CloseMemberPopups();
            break;
        default:
            break;
    }
    return 1;
}

// Checks the length before any handler runs, which lets most handlers read fixed offsets without a
// size of their own. A packet that is too short is dropped silently.
void InterMunpa::OnServerMessage(const uint8_t* packet, int length) {
    if (!packet)
        return;
    const uint16_t opcode = U16(packet, 2);
    if (opcode == GuildWarOpcode::kAskParticipants || opcode == GuildWarOpcode::kParticipantResult ||
        opcode == GuildWarOpcode::kState) {
        // The war answers read what arrived, never the header's word alone.
        if (length - 6 < GuildWarAnswerMinimum(opcode))
            return;
        if (opcode == GuildWarOpcode::kAskParticipants)
            OnParticipantRequest();
        else if (opcode == GuildWarOpcode::kParticipantResult)
            OnParticipantResult(S32(packet + 6, 0));
        else
            OnWarState(S16(packet + 6, 0), S32(packet + 6, 4));
        return;
    }
    // A negative minimum marks an opcode this window does not handle.
    const int need = GuildAnswerMinimum(opcode);
    if (need < 0)
        return;
    // The payload present: the header's size, never beyond what arrived.
    int size = U16(packet, 4);
    // When the header claims 200 bytes but 106 arrived, size becomes 100. With fewer than six
    // bytes it turns negative and fails the test below.
    if (length > 0)
        size = std::min(size, length - 6);
    if (size < need)
        return;
    const uint8_t* body = packet + 6;
    switch (opcode) {
        case GuildOpcode::kMemberAnswer: OnMemberMsg(body, U16(packet, 0)); return;
        case GuildOpcode::kInfo: OnGuildInfo(body, size); return;
        case GuildOpcode::kMark: OnMarkData(body); return;
        case GuildOpcode::kGradeResult: OnGradeResult(body, size); return;
        case GuildOpcode::kResult: OnGuildResult(body); return;
        case GuildOpcode::kNoticeResult: OnNoticeResult(body); return;
        case GuildOpcode::kAmount: OnAmountNotice(body); return;
        case GuildOpcode::kHonourResult: OnHonourResult(body); return;
        case GuildOpcode::kQuiz: ToggleQuiz(body); return;
        default: return;
    }
}

// Body layout: id at 0, first name at 2, kind at 17, code at 18, second name at 19. Kind 1 is an
// invitation, kind 2 its outcome and kinds 3 to 5 a departure; the own flag picks the wording for
// the side the player is on.
void InterMunpa::OnMemberMsg(const uint8_t* b, uint16_t headerId) {
    const int kind = b[17], code = b[18];
    if (kind == 0 || code == 0 || kind > 5)
        return;
    const int id = U16(b, 0);
    const bool own = id == OwnCharacterId();
    const std::string first = Cut(reinterpret_cast<const char*>(b + 2), 15);
    const std::string second = Cut(reinterpret_cast<const char*>(b + 19), 15);
    const auto line = [](int text) { SystemLine(text); };
    if (kind == 1) {
        ShowBox(inviteBox, true);
        WindowBusyFlag = 1;
        // The inviter's id comes from the packet header, not the body. Buttons 98 and 99 send it
        // back with the reply.
        inviterId = static_cast<int16_t>(headerId);
        int page = -1;
        std::string text;
        // With code 10, the invited player gets the question on page 1 and the inviting side the
        // waiting text on page 0. Other codes sent to the inviting side are results, shown on page
        // 2.
        if (own) {
            if (code != 10)
                return;
            text = first + MainText(417) + "\n" + MainText(418) + "\n";
            page = 1;
        } else if (code == 10) {
            text = std::string(MainText(419)) + "\n" + MainText(420) + "\n";
            page = 0;
        } else {
            static const std::pair<int, int> codes[] = {{11, 464}, {12, 421}, {13, 422},
                                                        {14, 423}, {15, 424}, {16, 425},
                                                        {17, 426}, {18, 465}, {35, 1242}};
            for (const auto& [c, t] : codes)
                if (c == code)
                    text = std::string(MainText(t)) + "\n";
            page = 2;
        }
        SetStaticText(inviteText, true, text.c_str());
        if (inviteBox)
            inviteBox->OnMessage(UiMessageKind::kSelectPage, page, 0);
        return;
    }
    if (kind == 2) {
        // Any outcome ends the invitation on both sides, so the busy flag, the box and the
        // remembered invitee are cleared before the code is looked at.
        inviterId = 0;
        WindowBusyFlag = 0;
        ShowBox(inviteBox, false);
        RememberInvitee(-1, "");
        // Code 21 means someone joined: the name is announced and the list fetched anew.
        if (code == 21) {
            ScratchLine(second + MainText(409));
            RequestGuildInfo();
        }
        // The same code reads differently on each side: 22 prints text 367 to the invited player
        // and 365 to the others. Codes missing from the tables print nothing.
        static const std::pair<int, int> ownCodes[] = {{22, 367}, {23, 463}, {25, 467}, {28, 465}};
        static const std::pair<int, int> otherCodes[] = {
            {22, 365}, {23, 462}, {24, 466}, {25, 467}, {28, 465}};
        if (own) {
            for (const auto& [c, t] : ownCodes)
                if (c == code)
                    line(t);
        } else {
            for (const auto& [c, t] : otherCodes)
                if (c == code)
                    line(t);
        }
        if (code == 37)
            line(2712);
        return;
    }
    // Kinds 3 to 5: a member leaves or is removed.
    if (own) {
        static const std::pair<int, int> codes[] = {{31, 368}, {32, 369}, {33, 370},
                                                    {36, 4322}, {38, 4322}, {37, 4323}};
        for (const auto& [c, t] : codes)
            if (c == code)
                line(t);
        inviterId = 0;
        WindowBusyFlag = 0;
        CloseMemberPopups();
        ShowBox(frame, false);
        ShowBox(inviteBox, false);
        // The leaveGuild link runs first, then the request blanks this window's copy of the guild
        // and asks the server for the present state.
        Run(L().leaveGuild, id);
        RequestGuildInfo();
        return;
    }
    if (code == 36 || code == 38)
        line(4322);
    else if (code == 37)
        line(4323);
    else if (code == 31)
        ScratchLine(second + MainText(371));
    else if (code == 32)
        ScratchLine(first + MainText(372));
    else if (code == 33)
        ScratchLine(second + MainText(373));
    if (code == 32) {
        inviterId = 0;
        WindowBusyFlag = 0;
        ShowBox(inviteBox, false);
        ShowBox(frame, false);
    }
    Run(L().leaveGuild, id);
    RequestGuildInfo();
}

void InterMunpa::OnGuildInfo(const uint8_t* body, int size) {
    // Parsed into locals first, so a block that ReadGuildInfo refuses leaves the guild on display
    // untouched.
    GuildInfoBlock next;
    char nextNotice[kGuildNoticeSize];
    if (!ReadGuildInfo(body, size, &next, nextNotice))
        return;
    info = next;
    std::memcpy(notice, nextNotice, sizeof notice);
    const char* own = OwnName();
    for (GuildMemberEntry& e : info.members)
        if (own[0] && e.name[0] && SameName(e.name, own)) {
            // The own entry's presence is set from the current map instead of the packet. Either
            // value is nonzero, so the own row always counts as online.
            e.presence = Map() == 1201 ? 1 : 2;
            break;
        }
    RefreshGuild();
    RefreshParticipantChecks(true);
    LogLine("Guild: %d members shown, %d online", info.record.memberCount, onlineShown);
    LogLine("Guild: %d officers and %d members listed", officers ? officers->Count() : 0,
            members ? members->Count() : 0);
    if (mark) {
        mark = nullptr;  // the shared cache keeps the texture; the next one is looked up anew
    }
    LoadMark();
    Run(L().setOwnGuild, Cut(info.record.name, 15).c_str(), info.record.guildId,
        static_cast<int32_t>(info.record.markVersion));
}

// Does nothing without a guild, with mark version 0 or while the mark's file does not exist; mark
// then stays null and DrawMark tries again.
void InterMunpa::LoadMark() {
    const GuildRecord& r = info.record;
    if (r.guildId == 0 || r.markVersion == 0 || !GuildMarkFileExists(r.guildId, r.markVersion))
        return;
    // Through the interface shell, as every interface picture: the client's shell loads it
    // from the shared cache.
    mark = UiShell().LoadInterfaceTexture(GuildMarkFileName(r.guildId, r.markVersion).c_str(),
                                          true);
    if (mark)
        LogLine("Guild: mark %d_%d loaded", r.guildId, r.markVersion);
}

void InterMunpa::DrawMark() {
    // Tried at every draw until a texture is there, so a file that appears later is picked up
    // without another info answer.
    if (!mark)
        LoadMark();
    if (Shown() && mark)
        DrawTexture(frame->x + 165, frame->y + 81, frame->x + 165 + 16, frame->y + 81 + 16, mark,
                    255);
}

// Stores a received mark. The version doubles as a result: -2 and -1 print texts 527 and 528,
// other negatives are ignored, and from 0 upwards the 770 bytes after the first 8 are written to a
// file.
void InterMunpa::OnMarkData(const uint8_t* b) {
    const int32_t guild = S32(b, 0);
    if (guild == 0)
        return;
    const int16_t version = S16(b, 6);
    if (version == -2) {
        SystemLine(527);
        return;
    }
    if (version == -1) {
        SystemLine(528);
        return;
    }
    if (version < 0)
        return;
    if (!SaveGuildMark(guild, version, b + 8, 770))
        return;
    SystemLine(529);
    LogLine("Guild: mark %d_%d written", guild, version);
    // The link learns the new version only after the file was written, so a failed save leaves the
    // old version in force.
    Run(L().setOwnMarkVersion, static_cast<int32_t>(version));
}

void InterMunpa::OnGradeResult(const uint8_t* b, int size) {
    const int result = S16(b, 0);
    if (result == 0) {
        const int grade = b[19];
        // The name starts at byte 21 and ends with the payload, at most 15 bytes long: a payload
        // of 30 leaves room for 9.
        const std::string name = Cut(reinterpret_cast<const char*>(b + 21),
                                     std::min<size_t>(static_cast<size_t>(size - 21), 15));
        std::string title;
        std::string who;
        if (OwnGuildGrade == 5 && requestedGrade == 6 && handoverNoticed == 0) {
            who = OwnName();
            title = gradeTitles[6 - 5];
            handoverNoticed = 1;
        } else {
            who = name;
            // The titles are stored highest first: grade 6 is index 0 and grade 1 is index 5. A
            // grade outside 1 to 6 gives an empty title.
            title = grade >= 1 && grade <= 6 ? gradeTitles[6 - grade] : "";
        }
        char line[512];
        const TraceArg args[] = {TraceArg(who.c_str()), TraceArg(title.c_str()), TraceArg(0)};
        FormatTraceText(MainText(1527), args, 2, line, sizeof line);
        ScratchLine(line);
        LogLine("Guild: grade %d for %s done", grade, name.c_str());
        RequestGuildInfo();
        return;
    }
    // Each refusal has its own text, with 3 and 8 sharing one. A result missing from the table
    // falls through to text 1919.
    static const std::pair<int, int> codes[] = {{1, 1914}, {2, 1530}, {3, 1526}, {8, 1526},
                                                {4, 1915}, {5, 1916}, {6, 1917}, {7, 1918},
                                                {9, 1680}};
    for (const auto& [c, t] : codes)
        if (c == result) {
            SystemLine(t);
            return;
        }
    SystemLine(1919);
}

void InterMunpa::OnGuildResult(const uint8_t* b) {
    // Only 0 changes anything and reloads the guild; -1 and -2 just print their reason, and other
    // values are ignored.
    const int32_t result = S32(b, 0);
    if (result == 0) {
        SystemLine(1523);
        RequestGuildInfo();
    } else if (result == -1) {
        SystemLine(1524);
    } else if (result == -2) {
        SystemLine(1525);
    }
}

void InterMunpa::OnNoticeResult(const uint8_t* b) {
    if (S16(b, 0) == 0)
        RequestGuildInfo();
}

void InterMunpa::OnAmountNotice(const uint8_t* b) {
    int64_t amount = 0;
    // Copied bytewise because the eight-byte number may sit at an unaligned address in the packet.
    std::memcpy(&amount, b, 8);
    if (amount == 0)
        return;
    // The magnitude of the most negative amount does not fit: it is shown unsigned.
    const uint64_t magnitude =
        amount > 0 ? static_cast<uint64_t>(amount) : 0 - static_cast<uint64_t>(amount);
    // The sign is expressed by the words after the number: text 831 follows an increase and 229 a
    // decrease.
    ScratchLine(std::to_string(magnitude) + MainText(amount > 0 ? 831 : 229));
}

bool InterMunpa::IsHonourTransferOpen() const {
    return honourBox && honourBox->visible;
}

// Moves the honour transfer between 0 (closed), 3 (entering the amount) and 4 (confirming). The
// box of the old state is closed before the new one opens, so the two are never open together;
// asking for the current state does nothing.
void InterMunpa::SetHonourMode(int state) {
    if (state == honourState)
        return;
    // Leaving the entry box wipes the typed amount, so ConfirmHonourAmount must store the number
    // before it switches to state 4.
    if (honourState == 3) {
        ShowBox(frame, true);
        ShowBox(honourBox, false);
        if (honourEdit)
            honourEdit->ClearText();
        UnfocusEditBox(honourEdit);
    } else if (honourState == 4) {
        ShowBox(frame, true);
        ShowBox(honourConfirm, false);
    }
    honourState = state;
    if (state == 3) {
        // Without a loaded guild name or with negative honour the transfer cannot start: the state
        // returns to 0 and the guild is asked for again.
        if (!info.record.name[0] || info.record.honour < 0) {
            SystemLine(467);
            honourState = 0;
            RequestGuildInfo();
            return;
        }
        ShowBox(honourBox, true);
        if (honourBox)
            honourBox->SetTopmost();
        if (honourEdit)
            honourEdit->ClearText();
        FocusEditBox(honourEdit, 0);
    } else if (state == 4) {
        ShowBox(honourConfirm, true);
        if (honourConfirm)
            honourConfirm->SetTopmost();
        char line[512];
        const TraceArg args[] = {TraceArg(honourTarget), TraceArg(honourAmount), TraceArg(0)};
        FormatTraceText(MainText(2630), args, 2, line, sizeof line);
        SetStaticText(honourConfirmText, true, line);
    }
}

// Reads the amount and moves on to the confirm box. An empty field gives 0 and leaves the entry
// box open without a message.
void InterMunpa::ConfirmHonourAmount() {
    char text[16] = {};
    if (honourEdit)
        honourEdit->GetText(text, sizeof text);
    // Read as 64 bits so that a ten-digit entry such as 9999999999 is compared at its true size
    // before being narrowed to 32 bits.
    int64_t amount = std::strtoll(text, nullptr, 10);
    if (amount == 0)
        return;
    if (amount < 0)
        amount = 0;
    // More than the guild owns is cut down, not sent: with 500 available, typing 800 puts 500 in
    // the field, prints text 2631 and waits for another press of OK.
    if (amount > info.record.honour) {
        amount = info.record.honour;
        char shown[16];
        std::snprintf(shown, sizeof shown, "%d", static_cast<int>(amount));
        if (honourEdit)
            honourEdit->SetText(shown);
        honourAmount = static_cast<int32_t>(amount);
        SystemLine(2631);
        return;
    }
    honourAmount = static_cast<int32_t>(amount);
    SetHonourMode(4);
}

void InterMunpa::SendHonourTransfer(const char* name, int32_t amount) {
    if (!name || !name[0]) {
        SystemLine(467);
        return;
    }
    // Six header bytes and 28 of payload: the sub-code 20 at 6, amount at 10, guild id at 14 and
    // name from 18. At most 14 name bytes are copied, so the last two bytes stay zero and end the
    // name.
    uint8_t p[34] = {};
    PutRequestHeader(p, 0, GuildOpcode::kHonour, 28);
    PutU16(p + 6, 20);
    PutU32(p + 10, amount);
    PutU32(p + 14, info.record.guildId);
    std::memcpy(p + 18, name, strnlen(name, 14));
    SendToServer(p, sizeof p);
}

void InterMunpa::OnHonourResult(const uint8_t* b) {
    const int sub = U16(b, 0), code = U16(b, 2);
    const int32_t amount = S32(b, 4);
    const std::string name = Cut(reinterpret_cast<const char*>(b + 12), 15);
    // Prints the text paired with the answer's code, or nothing when the code is not in the given
    // list.
    const auto pick = [code](std::initializer_list<std::pair<int, int>> codes) {
        for (const auto& [c, t] : codes)
            if (c == code)
                SystemLine(t);
    };
    char line[512];
    // Sub-codes 11 and 21 carry a code that selects a text. 12 and 22 report an amount, 22
    // together with a name and in another colour.
    switch (sub) {
        case 11:
            pick({{3, 2628}, {7, 2693}, {8, 2692}, {9, 3110}, {10, 3064}, {11, 2245}});
            return;
        case 12: {
            const TraceArg args[] = {TraceArg(amount), TraceArg(0)};
            FormatTraceText(MainText(2629), args, 1, line, sizeof line);
            ScratchLine(line, 9);
            return;
        }
        case 21:
            pick({{3, 2631}, {7, 2693}, {9, 3110}, {11, 3758}});
            return;
        case 22: {
            const TraceArg args[] = {TraceArg(name.c_str()), TraceArg(amount), TraceArg(0)};
            FormatTraceText(MainText(2632), args, 2, line, sizeof line);
            ScratchLine(line, 8);
            return;
        }
        case 52:
            SystemLine(2687);
            return;
        default:
            return;
    }
}

bool InterMunpa::QuizShown() const {
    return quizBox && quizBox->visible;
}

// A question that arrives while the box is open replaces the one shown: the new question is
// the one the server waits on, and closing the box alone would leave it unanswered.
void InterMunpa::ToggleQuiz(const uint8_t* question) {
    if (QuizShown()) {
        SetStaticText(quizText, true, "");
        ShowBox(quizBox, false);
        if (quizAnswer)
            quizAnswer->ClearText();
        UnfocusEditBox(quizAnswer);
        // A null question means close only. With a question, the code goes on and opens the box
        // again with the new text.
        if (!question)
            return;
    }
    if (!question)
        return;
    // Both numbers are kept only to be returned with the answer, so the server can match it to its
    // question.
    quizId = S16(question, 0);
    quizValue = S32(question, 516);
    quizElapsed = 0;
    const std::string text = Cut(reinterpret_cast<const char*>(question + 2), 511) + " ";
    SetStaticText(quizText, true, text.c_str());
    SetStaticText(quizCountdown, false, "10");
    ShowBox(quizBox, true);
    if (quizAnswer)
        quizAnswer->ClearText();
    FocusEditBox(quizAnswer, 0);
}

// Adds the frame's time and shows the whole seconds left, cut downwards: 3.7 left reads 3. Once
// the time is exceeded, whatever has been typed is sent, even nothing.
void InterMunpa::TickQuiz(float seconds) {
    quizElapsed += seconds;
    char count[16];
    std::snprintf(count, sizeof count, "%d", static_cast<int>(kQuizSeconds - quizElapsed));
    SetStaticText(quizCountdown, false, count);
    if (quizElapsed > kQuizSeconds)
        SendQuizAnswer();
}

void InterMunpa::SendQuizAnswer() {
    // An answer goes out only while the box is open, and sending closes it, so the button, the
    // Enter key and the timer together send one answer per question.
    if (!QuizShown())
        return;
    char answer[129] = {};
    if (quizAnswer) {
        quizAnswer->GetText(answer, sizeof answer);
        quizAnswer->ClearText();
    }
    // Six header bytes and 136 of payload: the question's id at 6, up to 128 answer bytes from 8
    // and the question's value at 138.
    uint8_t p[142] = {};
    PutRequestHeader(p, 0, GuildOpcode::kQuiz, 136);
    PutU16(p + 6, quizId);
    std::memcpy(p + 8, answer, strnlen(answer, 128));
    PutU32(p + 138, quizValue);
    SendToServer(p, sizeof p);
    ToggleQuiz(nullptr);
}

CLIENT_LINK_TABLE(GuildWindowLinks, GuildWindow(), ownExists, ownGuildId, ownSide, setOwnGuild,
                  setOwnMarkVersion, leaveGuild, shopBusy, frameSeconds, otherCharacterName);
