/*
 * Carries a guild call from the use of the item to the server's result. Packets come in through
 * OnMessage and OnPacket: a list packet fills members, opens the window and starts a fresh record
 * request, whose answer then replaces what the list gave. The rows of both boards are built from
 * record and members by RebuildLists, so a change to those two shows only after a rebuild. Two
 * values steer the rest: recordPending lets an information answer in only while one is awaited,
 * and boxPage holds the confirmation page that is up, -1 for none.
 */
#include "windows/social/guild/InterCallToGuild.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/INTERBASE.h"
#include "ui/UiDraw.h"
#include "ui/CheckBoxes.h"
#include "ui/controls/Board.h"
#include "ui/controls/PopupTemp.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/npcservice/InterNPCLock.h"
#include "windows/npcservice/ItemCare.h"
#include "windows/social/GuildRecord.h"
#include "windows/social/InterMunpa.h"

namespace {

using packet_fields::S32;
using packet_fields::U16;

// Title, name and level columns; they add up to 208, just inside the 210 given to each board.
constexpr int kListColumns[3] = {68, 107, 33};

constexpr int kRefusedMaps[] = {801,  2401, 2501, 2601, 2701, 2711, 2721, 2801,
                                2901, 3001, 3101, 3201, 4001, 7001, 7101, 7201, 8001};

using namespace packet_fields;

}  // namespace

bool GuildCallRefusedOn(int map) {
    for (int m : kRefusedMaps)
        if (m == map)
            return true;
    return false;
}

InterCallToGuild::InterCallToGuild(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    ClearOwnGuildValues();
    frame = CreateFrameWindow(this, 100, 100, kCallFrameImage, 0, 1, 0, 1);
    AddFrameKeyHandler(120, frame);
    CreateImageButton(this, frame, 65, 401, kCollateButtonImage, 170, 0, 0);
    CreateImageButton(this, frame, 147, 401, kCancelButtonImage, 171, 0, 0);
    officerList = CreateBoard(this, frame, 16, 80, 210, 81, kListColumns, 3, 20, 1);
    // The second board starts where the first one ends: 80 + 81 = 161.
    memberList = CreateBoard(this, frame, 16, 161, 210, 81, kListColumns, 3, 20, 1);
    for (Board* list : {officerList, memberList}) {
        list->withCheckBoxes = true;
        list->checkBoxesFollowScroll = true;
    }
    // The three pages share one picture; what differs between them is the set of buttons created
    // for each page below.
    static const char* const kPages[3] = {kCallBoxImage, kCallBoxImage, kCallBoxImage};
    int w = 0, h = 0;
    UiShell().ImageFileSize(kCallBoxImage, &w, &h);
    // Centred across the screen from the picture's real width: on a 1024 wide screen a 300 wide
    // picture would start at (1024 - 300) / 2 = 362.
    box = new InterWindow((UiShell().ScreenWidth() - w) / 2, 95, kPages, 3, this);
    box->ShowCloseButton(false);
    box->visible = 0;
    AddFrameKeyHandler(120, box);
    CreateImageButton(this, box, 121, 77, kCancelButtonImage, 153, 0, 0);
    CreateImageButton(this, box, 92, 77, kCollateButtonImage, 98, 0, 1);
    CreateImageButton(this, box, 150, 77, kCancelButtonImage, 99, 0, 1);
    CreateImageButton(this, box, 121, 77, kCollateButtonImage, 100, 0, 2);
}

InterCallToGuild::~InterCallToGuild() {
    // ClearRows still calls into both boards, so it has to run before the owned objects are
    // deleted.
    ClearRows();
    DeleteOwnedObjects();
}

bool InterCallToGuild::Shown() const {
    return frame && frame->visible;
}

void InterCallToGuild::TakeGuildRecord() {
    // The guild window holds the own guild's record and members: the call uses them.
    auto* guild = g_pIFManager ? dynamic_cast<InterMunpa*>(
                                     g_pIFManager->Window(InterfaceWindowSlot::kInterMunpa))
                               : nullptr;
    // Without a guild window the record and members from the last time stay as they are, and the
    // callers go on with those.
    if (!guild)
        return;
    const GuildInfoBlock* info = guild->GetGuildInfo();
    record = info->record;
    std::memcpy(members, info->members, sizeof members);
}

void InterCallToGuild::CheckUseItem(int slot, int list, uint32_t idLow, uint32_t idHigh) {
    if (GuildCallRefusedOn(CurrentWorldMap())) {
        item_care::SysLine(2245);
        return;
    }
    TakeGuildRecord();
    // A 6 byte header and five 4 byte values at 6, 10, 14, 18 and 22 fill the 26 bytes. The 64 bit
    // item id travels as two halves, low half first.
    uint8_t p[26] = {};
    PutRequestHeader(p, 0, GuildCallOpcode::kRequest, 20);
    PutU32(p + 6, static_cast<uint32_t>(slot));
    PutU32(p + 10, static_cast<uint32_t>(list));
    PutU32(p + 14, idLow);
    PutU32(p + 18, idHigh);
    PutU32(p + 22, static_cast<uint32_t>(record.guildId));
    item_care::Send(p, sizeof p);
    LogLine("guild call sent : guild %d", record.guildId);
}

// The body holds four arrays one after the other, not one block per member: 49 grades at 0, 49
// names of 15 bytes at 49, 49 levels of 2 bytes at 784 and 49 presence bytes at 882. Member 2 thus
// has its name at 79, its level at 788 and its presence at 884. The guild window's record is taken
// first because its memberCount limits how many entries count.
void InterCallToGuild::FillFromNotice(const uint8_t* body) {
    TakeGuildRecord();
    const char* own = OwnCharacterInfo().name;
    for (int n = 0; n < kCallListMembers; ++n) {
        GuildMemberEntry& e = members[n];
        // Each entry is emptied before the test, so a skipped place does not keep the member that
        // TakeGuildRecord copied into it.
        e = GuildMemberEntry{};
        const uint8_t grade = body[n];
        if (grade == 0 || n >= record.memberCount)
            continue;
        e.grade = grade;
        const auto* name = reinterpret_cast<const char*>(body + 49 + 15 * n);
        // A name may fill all 15 bytes with no terminating zero, so its length is bounded here and
        // in the comparison below.
        std::memcpy(e.name, name, strnlen(name, 15));
        e.level = static_cast<int16_t>(U16(body, 49 + 49 * 15 + 2 * n));
        e.presence = body[49 + 49 * 15 + 49 * 2 + n];
        // The own entry also refreshes the shared own guild values, which FillGradePopups reads
        // later. The test for an empty own name keeps it from matching an entry whose name is
        // empty too.
        if (own[0] && std::strncmp(e.name, own, 15) == 0) {
            OwnGuildId = record.guildId;
            OwnGuildGrade = static_cast<int16_t>(grade);
            std::memset(OwnGuildName, 0, sizeof OwnGuildName);
            std::memcpy(OwnGuildName, record.name, strnlen(record.name, 15));
        }
    }
    RebuildLists();
}

// The window owns the row menus through popups, apart from the boards. The boards are emptied
// first, as their rows hold pointers to these menus. Calling this on empty lists does nothing
// harmful: the loops simply find no menus.
void InterCallToGuild::ClearRows() {
    for (Board* list : {officerList, memberList})
        if (list)
            list->Clear();
    for (PopupTemp* popup : popups)
        delete popup;
    popups.clear();
}

namespace {

// The names whose rows are ticked, and every box of the list unticked (a box outlives its row).
void TakeChecks(Board* list, std::vector<std::string>& names) {
    if (!list)
        return;
    for (int i = 0; i < kBoardRows; ++i) {
        CCheckBaks* box = list->RowCheckBox(i);
        if (!box)
            continue;
        if (box->checked && list->Row(i))
            names.emplace_back(list->Row(i)->Text(1));
        box->SetCheck(false);
    }
}

}  // namespace

void InterCallToGuild::RebuildLists() {
    // The ticks follow the members, not the row places, through a sort or a new list.
    std::vector<std::string> ticked;
    // Must come before ClearRows: the ticks are kept by name, and the names are read from the rows
    // about to go.
    TakeChecks(officerList, ticked);
    TakeChecks(memberList, ticked);
    ClearRows();
    const auto& side = GuildWindow().ownSide;
    const int ownSide = side ? side() : 0;
    char level[16];
    for (int n = 0; n < kGuildMembers && n < record.memberCount; ++n) {
        const GuildMemberEntry& e = members[n];
        // An entry with no grade is an empty place, and one without a positive level is left out
        // as well. Of the rest, grade 1 goes to the lower board and any other grade to the upper
        // one.
        if (e.grade == 0 || e.level <= 0)
            continue;
        Board* list = e.grade == 1 ? memberList : officerList;
        auto* row = new BoardUnit(true);
        const int title = GuildGradeTitle(ownSide, e.grade);
        row->SetText(0, title ? MainTextTable().GetText(static_cast<uint32_t>(title)) : "",
                     kBoardTextSize - 1);
        // One byte more than the longest name, zeroed, so a name of the full 15 bytes still ends
        // in a zero.
        char name[16] = {};
        std::memcpy(name, e.name, strnlen(e.name, 15));
        row->SetText(1, name, 15);
        std::snprintf(level, sizeof level, "%d", e.level);
        row->SetText(2, level, kBoardTextSize - 1);
        row->columnCount = 3;
        row->value = e.grade;
        // An absent member is listed but cannot be called and has no menu.
        row->disabled = e.presence == 0;
        if (!row->disabled)
            row->popup = new PopupTemp(row);
        // A row that no board took belongs to nobody yet, so it is freed here together with its
        // menu. The menu enters popups only after this point, otherwise ClearRows would delete it
        // a second time.
        if (!list || !list->AddUnit(row)) {
            delete row->popup;
            delete row;
            continue;
        }
        if (row->popup)
            popups.push_back(row->popup);
        // The tick is restored once the row is in its board, since the box is looked up by the
        // row's place there. A ticked member missing from the new list loses the tick.
        if (std::find(ticked.begin(), ticked.end(), std::string(name)) != ticked.end())
            if (CCheckBaks* box = list->RowCheckBox(row->rowIndex))
                box->SetCheck(true);
    }
    for (Board* list : {officerList, memberList})
        if (list)
            list->checkBoxesLocked = false;
    // Comes last because it walks the finished rows and fills the menus they received above.
    FillGradePopups();
}

void InterCallToGuild::FillGradePopups() {
    const auto& side = GuildWindow().ownSide;
    FillGuildGradeTitles(side ? side() : 0, gradeTitles);
    // Below guild level 3 or own grade 3 the menus get no items; the titles are still filled for
    // the own side.
    if (record.level < 3 || OwnGuildGrade < 3)
        return;
    // The guild window's menus: the grades the own grade may give, by the guild's level. A
    // choice changes nothing here.
    const GuildPopupItems items = GuildPopupFor(OwnGuildGrade, record.level);
    char texts[kPopupTempItems][kPopupItemSize] = {};
    FillGuildPopupTexts(items, gradeTitles, texts);
    const char* own = OwnCharacterInfo().name;
    for (Board* list : {officerList, memberList}) {
        if (!list)
            continue;
        for (int i = 0; i < list->Count(); ++i) {
            BoardUnit* row = list->Row(i);
            if (!row || !row->popup)
                continue;
            const char* name = row->Text(1);
            // A menu opens only on someone of a lower grade than the own one, and not on the own
            // row: with own grade 4, rows of grades 1 to 3 qualify, while another grade 4 does
            // not.
            row->popup->canShow =
                std::strncmp(name, own, 15) != 0 && row->value < OwnGuildGrade;
            row->popup->itemCount = items.count;
            row->popup->SetItems(items.count, &texts[0][0]);
        }
    }
}

void InterCallToGuild::CloseMemberPopups() {
    if (record.level == 0 || OwnGuildGrade <= 1)
        return;
    CloseRowPopups(officerList);
    CloseRowPopups(memberList);
}

void InterCallToGuild::RequestGuildRecord() {
    // The list is taken again from the guild's own information, as the guild window shows it.
    record = GuildRecord{};
    // With every grade at 0 the rebuild leaves both boards empty until the answer comes. It also
    // drops all ticks, so each opening starts with none.
    std::memset(members, 0, sizeof members);
    RebuildLists();
    uint8_t p[6] = {};
    PutRequestHeader(p, 0, kGuildRecordRequest, 20);
    p[4] = 0;
    item_care::Send(p, sizeof p);
    recordPending = true;
}

// Answers that were not asked for here are ignored, because the guild window's own requests bring
// the same opcode.
void InterCallToGuild::OnGuildInfo(const uint8_t* packet, int length) {
    if (!recordPending || length < 6)
        return;
    // The size word is not taken beyond the bytes received: a word of 2000 in a packet of 1000
    // bytes gives 994.
    const int size = std::min<int>(U16(packet, 4), length - 6);
    // Read into locals first, so an answer that is too short or fails to parse leaves the record,
    // the members and the pending request untouched.
    GuildInfoBlock next;
    char notice[kGuildNoticeSize];
    if (size < GuildAnswerMinimum(GuildOpcode::kInfo) ||
        !ReadGuildInfo(packet + 6, size, &next, notice))
        return;
    recordPending = false;
    record = next.record;
    std::memcpy(members, next.members, sizeof members);
    SortGuildMembers(members);
    RebuildLists();
    LogLine("guild call record : %d officers, %d members",
            officerList ? officerList->Count() : 0, memberList ? memberList->Count() : 0);
}

void InterCallToGuild::Open(bool open) {
    if (!frame)
        return;
    if (!open) {
        if (frame->visible)
            LogLine("guild call closed");
        // An answer that arrives after closing is then ignored. This runs even when the frame is
        // already hidden, as the request may still be open.
        recordPending = false;
        CloseMemberPopups();
        frame->visible = 0;
        if (WindowManager* wm = TheWindowManager())
            wm->HideWindow(frame);
        return;
    }
    const auto& shopBusy = GuildWindow().shopBusy;
    const auto& resetMode = InterfaceWorld().abilityResetMode;
    // Opening is refused without a message while the shop is busy, during an ability reset or
    // without a guild. The links may be unset, hence the test before each call.
    if ((shopBusy && shopBusy()) || (resetMode && resetMode()))
        return;
    if (OwnCharacterInfo().guildId == 0)
        return;
    // Counted now, because RequestGuildRecord at the end wipes members.
    int listed = 0;
    for (const GuildMemberEntry& e : members)
        listed += e.grade != 0 ? 1 : 0;
    LogLine("guild call list : %d members", listed);
    frame->visible = 1;
    if (WindowManager* wm = TheWindowManager())
        wm->ShowWindow(frame, true);
    RequestGuildRecord();
}

// The page is used only when showing. A second notice while the box is up just switches its page.
void InterCallToGuild::ShowConfirmBox(bool show, int page) {
    if (show) {
        boxPage = page;
        box->OnMessage(UiMessageKind::kSelectPage, page, 0);
        box->visible = 1;
        if (WindowManager* wm = TheWindowManager())
            wm->ShowWindow(box, true);
        return;
    }
    // Nothing to hide when no page is up, so the result handler can call this without asking
    // first.
    if (boxPage < 0)
        return;
    boxPage = -1;
    box->visible = 0;
    if (WindowManager* wm = TheWindowManager())
        wm->HideWindow(box);
}

void InterCallToGuild::Cancel() {
    if (!Shown())
        return;
    item_care::SysLine(1396);
    Open(false);
}

// Sends the choice and leaves the box open; the box closes when a non-zero result arrives.
void InterCallToGuild::Answer(uint32_t answer) {
    uint8_t p[26] = {};
    PutRequestHeader(p, 0, GuildCallOpcode::kAnswer, 20);
    // The name takes at most 14 bytes, 6 to 19, so zeroes always lie between it and the answer at
    // 22.
    std::memcpy(p + 6, OwnCharacterInfo().name, strnlen(OwnCharacterInfo().name, 14));
    PutU32(p + 22, answer);
    item_care::Send(p, sizeof p);
    LogLine("guild call answered : %u", answer);
}

int InterCallToGuild::CheckedRows() const {
    int n = 0;
    for (const Board* list : {officerList, memberList})
        n += list ? list->CountChecked() : 0;
    return n;
}

void InterCallToGuild::OnRowCheck() {
    // Heard after a box changed: with eight rows ticked the boxes refuse a further tick (text
    // 1196, the box's own rule).
    const bool locked = CheckedRows() >= kCallCheckLimit;
    for (Board* list : {officerList, memberList})
        if (list)
            list->checkBoxesLocked = locked;
}

void InterCallToGuild::SortBy(int header) {
    if (!Shown())
        return;
    if (header == 151) {
        // The direction is passed on before it flips: it starts at 1, so the first press sorts
        // with 1, the second with 0. Each header keeps its own direction.
        SortGuildByPresence(members, middleDirection);
        middleDirection = middleDirection ? 0 : 1;
    } else if (header == 152) {
        SortGuildByLevel(members, rightDirection);
        rightDirection = rightDirection ? 0 : 1;
    }
    SortGuildMembers(members);
    RebuildLists();
}

void InterCallToGuild::OnPacket(const uint8_t* packet, int length) {
    if (!packet || length < 4)
        return;
    switch (U16(packet, 2)) {
        case GuildCallOpcode::kList:
            // The members follow the opcode at once: no size word.
            if (length < kCallListBytes)
                return;
            // The fill reads fixed offsets up to the end of the 935 bytes, which is why the length
            // is tested first. It also precedes Open, whose log line counts these members.
            FillFromNotice(packet + 4);
            Open(true);
            return;
        case GuildOpcode::kInfo: OnGuildInfo(packet, length); return;
        case GuildCallOpcode::kNoticeRefuse: ShowConfirmBox(true, 0); return;
        case GuildCallOpcode::kNoticeAsk: ShowConfirmBox(true, 1); return;
        case GuildCallOpcode::kResult: {
            if (length < 10)
                return;
            // The result lies in bytes 6 to 9, hence the minimum of 10. Zero leaves the window and
            // box as they are; any other value closes both, with text 2189 for 1 and text 128
            // otherwise.
            const int32_t result = S32(packet, 6);
            if (result == 0)
                return;
            item_care::SysLine(result == 1 ? 2189 : 128);
            ShowConfirmBox(false);
            Open(false);
            return;
        }
        default: return;
    }
}

intptr_t InterCallToGuild::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            // The lists are not the frame's children: the window draws them over its frame.
            if (param == 1 && Shown())
                for (Board* list : {officerList, memberList})
                    if (list)
                        list->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
            break;
        case BoardMessageKind::kRowCheckBox: OnRowCheck(); break;
        case BoardMessageKind::kRowDoublePress:
            if (Shown())
                CloseMemberPopups();
            break;
        case ObjectMessageKind::kServerPacket:
            // Only the delivery marked 1 is acted on, so the same packet delivered with another
            // mark is not handled twice.
            if (extra == 1 && param)
                OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        case UiMessageKind::kClick:
            switch (param) {
                // The page is checked with the button: 98 accepts (1) and 99 refuses (2) on page
                // 1, while 153 is the refusal of page 0.
                case 98:
                    if (boxPage == 1)
                        Answer(1);
                    break;
                case 99:
                    if (boxPage == 1)
                        Answer(2);
                    break;
                case 153:
                    if (boxPage == 0)
                        Answer(2);
                    break;
                case 151:
                case 152: SortBy(static_cast<int>(param)); break;
                case 171: Cancel(); break;
                default: break;
            }
            break;
        default:
            break;
    }
    return 1;
}
