/*
 * Runs the mail list, the write box, the report box and the blinking new-mail icon over one fixed
 * table of mails. Server lists and local mails enter the table through AddMailEntry, SortList
 * orders it and ShowPage draws one page of it. A mail's text is fetched when it is first opened,
 * and the answer leads back into OpenMail. Deleting only flags an entry; the flagged ids go to the
 * server when the list closes, and its answer frees the slots. ShowBox guards the list, write and
 * icon boxes, while Frame notices boxes hidden by other means.
 */
#include "windows/social/InterMail.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/fs/FileSystem.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterfaceTexture.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/Board.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/UserFiles.h"
#include "windows/manager/WindowPositions.h"
#include "platform/base/Clock.h"
#include "framework/LinkTables.h"

const char* const kMailListImage = "..\\datas\\interface\\DATA\\mail_read_box.bmp";
const char* const kMailWriteImage = "..\\datas\\interface\\DATA\\mail_write_box.bmp";
const char* const kMailReportImage = "..\\datas\\interface\\DATA\\mail_PKread_box.bmp";
const char* const kMailIconImage = "..\\datas\\interface\\DATA\\mail_resv_box.bmp";
const char* const kMailButtonImages[6] = {
    "..\\datas\\interface\\DATA\\mail_read_btn_before.bmp",
    "..\\datas\\interface\\DATA\\mail_read_btn_next.bmp",
    "..\\datas\\interface\\DATA\\mail_read_btn_write.bmp",
    "..\\datas\\interface\\DATA\\mail_read_btn_reply.bmp",
    "..\\datas\\interface\\DATA\\mail_read_btn_delete.bmp",
    "..\\datas\\interface\\DATA\\mail_read_btn_save.bmp",
};
const char* const kMailSendImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;
using packet_fields::U16;
using packet_fields::U32;

constexpr const char* kMainBarImage = "..\\datas\\interface\\DATA\\main_interface_1024.bmp";
constexpr const char* kMainBarAscImage = "..\\datas\\interface\\DATA\\main_interface_1024_asc.bmp";
constexpr const char* kDashes = "---------------------------------------------------";

// The write box's state is read every frame by the IME's view.
bool g_writeOpen = false;

// SystemLine takes a text number, so free text is first written into a scratch entry of the
// message table. Each call overwrites that entry, and text beyond kTextSize is cut.
void ScratchLine(const std::string& line) {
    std::snprintf(MainTextTable().GetText(MsgTable::kScratchText2), MsgTable::kTextSize, "%s",
                  line.c_str());
    SystemLine(static_cast<int>(MsgTable::kScratchText2));
}

// Answers 0 while there is no manager, which callers read as not busy or not shown.
intptr_t Ask(S slot, Q query) {
    return g_pIFManager ? g_pIFManager->Query(slot, query) : 0;
}

bool ResetMode() {
    return InterfaceWorld().abilityResetMode && InterfaceWorld().abilityResetMode();
}

const char* OwnName() {
    return OwnCharacterInfo().name;
}

void Place(InterWindow* w, int x, int y) {
    w->x = x;
    w->y = y;
}

// Keeps a box inside the screen as the window has always placed it.
void Clamp(InterWindow* w, int x, int y) {
    // Only the right and bottom edges are checked. On a 1024 wide screen a box 260 wide at x = 800
    // would end at 1060, so it moves to 1024 - 260 - 10 = 754.
    if (!w)
        return;
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    if (x + w->width >= sw)
        x = sw - w->width - 10;
    if (y + w->height >= sh)
        y = sh - w->height - 50;
    Place(w, x, y);
}

// A fixed text cut to n characters.
std::string Cut(const char* s, size_t n) {
    // strnlen keeps the read within n characters, so a packet field without a terminator can be
    // passed.
    return std::string(s, strnlen(s, n));
}

// The words of a report mail: seven, blank-separated, each cut at 14 characters.
void ReportWords(const char* text, std::string words[7]) {
    const char* p = text;
    for (int i = 0; i < 7; ++i) {
        while (*p == ' ')
            ++p;
        const char* start = p;
        // Walks to the end of the word even past 14 characters, so the cut-off rest is not taken
        // for the next word. A text with fewer than seven words leaves the remaining ones empty.
        while (*p && *p != ' ')
            ++p;
        words[i] = std::string(start, std::min<size_t>(static_cast<size_t>(p - start), 14));
    }
}

uint32_t RowColour(const MailEntry& e) {
    // The kind overrides the unread colour set first. Kinds 1 and 6 to 8 keep their colour after
    // reading, while 2 and 9 turn white like an ordinary mail.
    uint32_t c = 0xFFFFFFFFu;
    if (!e.read)
        c = 0xFFFFFF00u;
    if (e.kind == 1)
        c = 0xFFFF0000u;
    else if (e.kind == 2 && !e.read)
        c = 0xFF00FFFFu;
    else if (e.kind >= 6 && e.kind <= 8)
        c = 0xFF00FFFFu;
    else if (e.kind == 9 && !e.read)
        c = 0xFFFF0000u;
    return c;
}

// The answer's payload length: the header's length field within the bytes received.
int PayloadLength(const uint8_t* packet, int received) {
    // The received count includes the 6 header bytes: a field of 300 in a packet of 106 bytes
    // gives 100. With a received count of 0 or less the field is used alone.
    int n = U16(packet, 4);
    if (received > 0)
        n = std::min(n, received - 6);
    return std::max(n, 0);
}

}  // namespace

MailWindowLinks& MailWindow() {
    // Created at the first call, so it exists even if another static initialiser asks for it.
    static MailWindowLinks links;
    return links;
}

bool MailWriteOpen() {
    return g_writeOpen;
}

// Blanks are dropped everywhere, also inside a name: "a b, c,," gives "ab" and "c". Names are cut
// to 19 characters, empty ones are skipped, and those beyond kMailRecipients are ignored.
std::vector<std::string> SplitMailRecipients(const char* text) {
    std::vector<std::string> names;
    std::string name;
    auto flush = [&] {
        if (!name.empty() && names.size() < kMailRecipients)
            names.push_back(name.substr(0, 19));
        // Cleared even when the name was not stored, or it would run into the next one.
        name.clear();
    };
    for (const char* p = text; *p; ++p) {
        if (*p == ',')
            flush();
        else if (*p != ' ')
            name += *p;
    }
    flush();
    return names;
}

InterMail::InterMail(int listX, int listY, int writeX, int writeY, OBJECT* manager)
    : manager_(manager) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = manager;
    listBox = CreateFrameWindow(this, 0, 0, kMailListImage, 0, 1, 0, 1);
    listBox->SetTitleText(InterfaceTextTable().GetText(13), listBox->width, 35);
    static const int kColumns[2] = {88, 96};
    board = CreateBoard(this, listBox, 30, 83, 185, 165, kColumns, 2, 20, 1);
    output = CreateTextOutput(this, listBox, 29, 287, 199, 74);
    static const struct {
        int id, x, y;
    } kButtons[6] = {{100, 50, 390}, {101, 172, 390}, {102, 111, 390},
                     {103, 50, 415}, {104, 111, 415}, {105, 172, 415}};
    // The ids 100 to 105 are the cases OnButton handles, in the order of the images.
    for (int i = 0; i < 6; ++i)
        CreateImageButton(this, listBox, static_cast<float>(kButtons[i].x),
                          static_cast<float>(kButtons[i].y), kMailButtonImages[i], kButtons[i].id,
                          0, 0);

    writeBox = CreateFrameWindow(this, 0, 0, kMailWriteImage, 0, 1, 0, 1);
    writeBox->SetTitleText(InterfaceTextTable().GetText(14), writeBox->width, 35);
    CreateButtonOnPage(this, writeBox, 0, 219, 2, 11, 13, 50);
    recipient = CreateEditBox(this, writeBox, 36, 89, 187, 17, 199, 0);
    // Lets the player type up to 50 characters past the limit; Frame then recolours the counter
    // and the send button refuses the text, so nothing is cut off while typing.
    body = CreateTextInput(this, writeBox, 35, 154, 186, 177, kMailBodyLimit + 50);
    // Clicks on this button and the next arrive as 106 and 107 and move the focus between the two
    // fields.
    CreateButtonOnPage(this, writeBox, 0, 35, 89, 187, 17, 106);
    CreateButtonOnPage(this, writeBox, 0, 35, 110, 186, 156, 107);
    CreateImageButton(this, writeBox, 104, 411, kMailSendImage, 108, 0, 0);
    lengthBox = CreateTextBox(this, writeBox, 36, 343, 35, 14, "0", 0, 0);

    // The size falls back to 32 by 32 if the call leaves the values alone.
    int iw = 32, ih = 32;
    UiShell().ImageFileSize(kMailIconImage, &iw, &ih);
    // The box holds only a button over its whole area; OnMessage draws the picture separately so
    // that it can blink.
    iconBox = InterWindow::InterWindowBare(0, 0, iw, ih, this);
    iconBox->visible = 0;
    CreateButtonOnPage(this, iconBox, 0, 0, 0, static_cast<float>(iw), static_cast<float>(ih),
                       112);
    icon = UiShell().LoadInterfaceTexture(kMailIconImage, true);

    reportBox = CreateFrameWindow(this, 0, 0, kMailReportImage, 0, 1, 0, 1);
    reportBox->SetTitleText(MainText(3845), reportBox->width, 35);
    reportView = CreateTextOutput(this, reportBox, 40, 147, 180, 207);
    reportName = CreateTextBox(this, reportBox, 34, 87, 190, 14, "", 0, 0);
    CreateImageButton(this, reportBox, 104, 411, kMailSendImage, 113, 0, 0);

    // Placing comes last because Clamp needs the box sizes and the report box copies the corner
    // the list box ends up with.
    Clamp(listBox, listX, listY);
    Clamp(writeBox, writeX, writeY);
    Place(reportBox, listBox->x, listBox->y);
    PlaceIcon(96);
}

InterMail::~InterMail() {
    if (WindowManager* wm = TheWindowManager())
        for (InterWindow* w : {listBox, writeBox, iconBox, reportBox})
            if (w)
                wm->HideWindow(w);
    // The flag outlives the window and is still read through MailWriteOpen, so it must not stay
    // set.
    g_writeOpen = false;
    delete board;
    DeleteOwnedObjects();
}

// Puts the icon at the right edge, 16 pixels above the main bar. On a 1024 by 768 screen with a
// bar 150 high, a 32 pixel icon and a margin of 96, that is (896, 570).
void InterMail::PlaceIcon(int rightMargin) {
    if (!iconBox)
        return;
    // The two bar pictures can differ in height, so the one in use has to be measured.
    const bool asc = OwnCharacterInfo().grade > 5 || AscLayout;
    const int bar = ImageHeight(asc ? kMainBarAscImage : kMainBarImage);
    Place(iconBox, UiShell().ScreenWidth() - iconBox->width - rightMargin,
                         UiShell().ScreenHeight() - bar - iconBox->height - 16);
}

// These read the real visible flag, which can change without ShowBox; Frame compares it with
// listOpen and g_writeOpen to find out. A missing box counts as hidden.
bool InterMail::ListShown() const { return listBox && listBox->visible; }
bool InterMail::WriteShown() const { return writeBox && writeBox->visible; }
bool InterMail::ReportShown() const { return reportBox && reportBox->visible; }
bool InterMail::IconShown() const { return iconBox && iconBox->visible; }
std::string InterMail::OutputText() const { return outputText_; }
std::string InterMail::ReportText() const { return reportText_; }

std::string InterMail::CountsText() const {
    char line[256];
    std::snprintf(line, sizeof line, "\n%s%d\n%s%d\n", MainText(610), mailCount, MainText(611),
                  unreadCount);
    return line;
}

// Prepends the 6-byte request header. The length goes into a 16-bit field, so a payload must stay
// below 65536 bytes; without a send function the packet is dropped.
void InterMail::Send(const uint8_t* payload, int length, uint16_t opcode) {
    std::vector<uint8_t> p(static_cast<size_t>(6 + length));
    packet_fields::PutRequestHeader(p.data(), 0, opcode, static_cast<uint16_t>(length));
    std::memcpy(p.data() + 6, payload, static_cast<size_t>(length));
    if (ManagerMessages().send)
        ManagerMessages().send(p.data(), static_cast<int>(p.size()));
}

void InterMail::SetWriteOpen(bool open) {
    g_writeOpen = open;
}

// Kind 1 is the list, 2 the write box and 4 the icon; other kinds are ignored. Any show can be
// refused, so callers that need the box open check its visibility afterwards.
void InterMail::ShowBox(int kind, bool show) {
    if (kind != 1 && kind != 2 && kind != 4)
        return;
    if (show) {
        // The map rules apply to opening only, so a box that is already open can still be closed
        // on these maps.
        const int map = CurrentWorldMap();
        if (map == 8001) {
            SystemLine(kind == 4 ? 3109 : 40);
            return;
        }
        if (map == 9001 || map == 9101 || map == 9201) {
            SystemLine(kind == 4 ? 3180 : 40);
            return;
        }
    }
    // Refuses closing as well as opening. When a box was hidden by other means, Frame therefore
    // repeats the close each frame until this condition ends.
    if (Ask(S::kInterPCStore, Q::kShopBusy) || ResetMode())
        return;
    if (kind == 1) {
        if (show) {
            ShowFrame(listBox, true);
            listOpen = true;
            // Asks for a fresh list on every opening; until the answer arrives the box shows what
            // the table already holds.
            RequestList(true);
            UpdateCounts();
        } else if (listOpen) {
            // Reached only while listOpen is set, so the deleted ids are reported once for each
            // closing and not on every hide.
            ShowFrame(listBox, false);
            ShowFrame(reportBox, false);
            listOpen = false;
            RequestList(false);
        }
        return;
    }
    if (kind == 2) {
        MailWindowLinks& l = MailWindow();
        if (show) {
            // Writing needs level 20; reading has no such limit.
            if (OwnCharacterInfo().level < 20) {
                SystemLine(623);
                return;
            }
            if ((l.npcServiceBusy && l.npcServiceBusy()) ||
                Ask(S::kInterPremiumCharm, Q::kShown) || Ask(S::kInterSendPackage, Q::kShown)) {
                SystemLine(40);
                return;
            }
            ShowFrame(writeBox, true);
            SetWriteOpen(true);
            // The chat input gives up the keyboard while the write box is open and gets it back on
            // closing, so typed text goes to one place only.
            if (l.chatInputFocus)
                l.chatInputFocus(false);
            if (body)
                body->SetFocus(false);
            if (recipient)
                recipient->SetFocus();
        } else {
            SetWriteOpen(false);
            ShowFrame(writeBox, false);
            if (recipient) {
                // Both fields are emptied on closing, so the next mail starts blank and a reply
                // can fill in its recipient after opening.
                recipient->KillFocus();
                recipient->ClearText();
            }
            if (body) {
                body->SetFocus(false);
                body->SetText("");
            }
            if (l.chatInputFocus)
                l.chatInputFocus(true);
        }
        return;
    }
    ShowFrame(iconBox, show);
}

// --- the table ---

void InterMail::AddMailEntry(const uint8_t* h) {
    // Header layout: id in bytes 0 to 3, kind at 4, sender from 5, date from 25 and the read flag
    // at 30. The caller makes sure that kMailHeaderSize bytes are there.
    const uint32_t id = U32(h, 0);
    // A known id reuses its slot, so a repeated listing makes no duplicates. A new id takes the
    // first free slot, found as id 0, and is dropped when the table is full.
    int slot = FindEntry(id);
    if (slot == kMailSlots)
        slot = FindEntry(0);
    if (slot == kMailSlots)
        return;
    MailEntry& e = table[slot];
    // The reset also discards a text fetched earlier and the deleted flag, so a mail listed again
    // is live and its text is requested anew.
    e = MailEntry{};
    e.id = id;
    e.kind = h[4];
    std::memcpy(e.date, h + 25, 5);
    e.read = h[30];
    const char* sender = reinterpret_cast<const char*>(h + 5);
    std::string from = Cut(sender, 14);
    // Kinds 6 to 10 show a fixed sender from the message table in place of the one sent; for kind
    // 9 it depends on the player's side.
    if (e.kind >= 6 && e.kind <= 8)
        from = MainText(3424);
    else if (e.kind == 9)
        from = MainText(OwnCharacterInfo().side == 2 ? 3835 : 3834);
    else if (e.kind == 10)
        from = MainText(4312);
    std::snprintf(e.sender, sizeof e.sender, "%.14s", from.c_str());
}

void InterMail::AddLocalMail(uint32_t id, uint8_t kind, const char* sender, const uint8_t date[5],
                             const char* title) {
    // Builds the same header the server sends so that AddMailEntry does the work. The zeroed read
    // byte makes the mail unread.
    uint8_t header[kMailHeaderSize] = {};
    std::memcpy(header, &id, 4);
    header[4] = kind;
    if (sender)
        std::memcpy(header + 5, sender, strnlen(sender, 20));
    std::memcpy(header + 25, date, 5);
    AddMailEntry(header);
    // Needs the entry to be in the table already. With its text set here, the mail opens without a
    // request to the server.
    if (title)
        SetMailTitle(id, title, static_cast<int>(strnlen(title, kMailTextSize - 1)));
    SortList();
    UpdateCounts();
    ShowBox(4, true);
}

void InterMail::SetMailTitle(uint32_t id, const char* text, int length) {
    const int slot = FindEntry(id);
    if (slot == kMailSlots)
        return;
    MailEntry& e = table[slot];
    std::string t;
    if (e.kind >= 6 && e.kind <= 8)
        t = MainText(3525 + e.kind);
    else if (e.kind == 10)
        t = MainText(4311);
    else
        t = std::string(text, strnlen(text, static_cast<size_t>(std::clamp(length, 0, 200))));
    std::snprintf(e.text, sizeof e.text, "%.200s", t.c_str());
}

// Resetting the entry frees its slot but leaves a gap, which the caller closes with SortList.
void InterMail::RemoveEntry(uint32_t id) {
    const int slot = FindEntry(id);
    if (slot != kMailSlots)
        table[slot] = MailEntry{};
}

// Returns kMailSlots when nothing matches, which must not be used as an index. Asking for id 0
// finds the first free slot.
int InterMail::FindEntry(uint32_t id) const {
    for (int i = 0; i < kMailSlots; ++i)
        if (table[i].id == id)
            return i;
    return kMailSlots;
}

// The id 0 test keeps a free slot from passing as a mail, and mails flagged as deleted are hidden
// from opening and saving.
MailEntry* InterMail::GetEntry(uint32_t id) {
    const int slot = FindEntry(id);
    return slot != kMailSlots && id != 0 && !table[slot].deleted ? &table[slot] : nullptr;
}

void InterMail::SortList() {
    // Used entries move to the front so that the date sort covers them alone. Entries change slots
    // here, so a MailEntry pointer or slot number taken before the call may refer to another mail
    // afterwards.
    std::stable_partition(std::begin(table), std::end(table),
                          [](const MailEntry& e) { return e.id != 0; });
    MailEntry* end = std::find_if(std::begin(table), std::end(table),
                                  [](const MailEntry& e) { return e.id == 0; });
    std::stable_sort(std::begin(table), end, [](const MailEntry& a, const MailEntry& b) {
        // Compares the five date bytes from the first on, with the newest on top; mails of the
        // same minute keep their order.
        return std::memcmp(a.date, b.date, 5) > 0;
    });
}

MailEntry* InterMail::RowEntry(int row) {
    if (row < 0 || row >= kMailRowsPerPage)
        return nullptr;
    // Counts only live mails, so flagged ones leave no gaps: with 30 rows to a page, row 2 of page
    // 1 is number 32 counted from 0.
    int wanted = page * kMailRowsPerPage + row;
    for (MailEntry& e : table) {
        if (e.id == 0 || e.deleted)
            continue;
        if (wanted-- == 0)
            return &e;
    }
    return nullptr;
}

// Rebuilds the board from the table and must be called again after any change to it. It uses p as
// given, so the callers keep it within pageCount.
void InterMail::ShowPage(int p) {
    page = p;
    if (!board)
        return;
    board->Clear();
    for (int r = 0; r < kMailRowsPerPage; ++r) {
        MailEntry* e = RowEntry(r);
        if (!e)
            break;
        auto* row = new BoardUnit(false);
        row->SetText(0, Cut(e->sender, 12).c_str(), 12);
        char date[32];
        std::snprintf(date, sizeof date, "%02d/%02d/%02d %02d:%02d", e->date[0], e->date[1],
                      e->date[2], e->date[3], e->date[4]);
        row->SetText(1, date, 31);
        row->columnCount = 2;
        row->textColor = RowColour(*e);
        for (uint32_t& c : row->columnColors)
            c = row->textColor;
        // A row the board does not take still belongs to this function and has to be freed.
        if (!board->AddUnit(row))
            delete row;
    }
}

void InterMail::UpdateCounts() {
    mailCount = 0;
    unreadCount = 0;
    for (const MailEntry& e : table)
        if (e.id != 0 && !e.deleted) {
            ++mailCount;
            if (!e.read)
                ++unreadCount;
        }
    // Thirty mails fill one page; a second page starts with the thirty-first.
    pageCount = std::max(1, (mailCount + kMailRowsPerPage - 1) / kMailRowsPerPage);
    // This replaces whatever the output field shows, so a mail's text must be set after the call.
    outputText_ = CountsText();
    if (output)
        output->SetText(outputText_.c_str());
}

// --- requests ---

void InterMail::RequestList(bool list) {
    if (list) {
        // Mode 0 asks for the list; mode 1 below reports deletions.
        const uint8_t mode = 0;
        Send(&mode, 1, mail_opcode::kListRequest);
        return;
    }
    // Every flagged id is reported as it came, ids with the high bit set among them.
    std::vector<uint8_t> p(3);
    uint16_t count = 0;
    for (const MailEntry& e : table)
        if (e.id != 0 && e.deleted) {
            for (int i = 0; i < 4; ++i)
                p.push_back(static_cast<uint8_t>(e.id >> (8 * i)));
            // The entry stays flagged in the table until the server's answer names its id for
            // removal.
            ++count;
        }
    p[0] = 1;
    p[1] = static_cast<uint8_t>(count);
    p[2] = static_cast<uint8_t>(count >> 8);
    Send(p.data(), static_cast<int>(p.size()), mail_opcode::kListRequest);
}

void InterMail::RequestRead(uint32_t id) {
    uint8_t p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(id >> (8 * i));
    Send(p, 4, mail_opcode::kRead);
}

void InterMail::SendMail() {
    char to[200] = {};
    if (recipient)
        std::snprintf(to, sizeof to, "%s", recipient->GetString());
    if (!to[0])
        return;
    // Compares the whole field before it is split, so it catches the own name standing alone.
    if (std::strcmp(to, OwnName()) == 0) {
        SystemLine(1233);
        return;
    }
    const std::vector<std::string> names = SplitMailRecipients(to);
    const char* text = body ? body->GetText() : "";
    // At most 199 bytes are sent.
    const size_t length = strnlen(text, 199);
    if (length == 0) {
        SystemLine(621);
        return;
    }
    // Each recipient gets a packet of their own. The record holds the name from byte 1, the length
    // low byte first at 22 and 23, and the text from 24; the zeroed rest terminates the name.
    for (const std::string& name : names) {
        uint8_t r[kMailSendRecordSize] = {};
        std::memcpy(r + 1, name.data(), std::min<size_t>(name.size(), 19));
        r[22] = static_cast<uint8_t>(length);
        r[23] = static_cast<uint8_t>(length >> 8);
        std::memcpy(r + 24, text, length);
        Send(r, sizeof r, mail_opcode::kSend);
    }
}

// --- answers ---

void InterMail::OnPacket(const uint8_t* packet, int received) {
    // The opcode and length fields need the 6-byte header. A received count of 0 or less skips
    // this test and leaves the length to the header.
    if (!packet || (received > 0 && received < 6))
        return;
    const int n = PayloadLength(packet, received);
    switch (U16(packet, 2)) {
        case mail_opcode::kListAnswer: OnMailList(packet + 6, n); break;
        case mail_opcode::kSendResult: OnSendResult(packet + 6, n); break;
        case mail_opcode::kReadResult: OnReadResult(packet + 6, n); break;
        default: break;
    }
}

// Byte 0 selects the answer: 0 brings mail headers, 1 the ids to remove and 2 only announces mail
// by showing the icon. For 0 and 1 a 16-bit count follows, with the records from byte 3.
void InterMail::OnMailList(const uint8_t* b, int length) {
    if (length < 1)
        return;
    const int kind = b[0];
    if (kind == 2) {
        ShowBox(4, true);
        return;
    }
    if (kind != 0 && kind != 1)
        return;
    if (length < 3) {
        LogLine("Mail list too short: %d bytes", length);
        return;
    }
    const int count = std::min<int>(U16(b, 1), kMailSlots);
    // Three removed ids, for instance, need 3 + 3 * 4 = 15 bytes.
    const int item = kind == 0 ? kMailHeaderSize : 4;
    // A list cut short is not half taken: what is shown stays as it was.
    if (3 + count * item > length) {
        LogLine("Mail list too short: %d records in %d bytes", count, length);
        return;
    }
    if (kind == 0) {
        // An empty list normally changes nothing on screen. If the table holds an id with the high
        // bit set, the page and the counts are still rebuilt.
        bool highId = false;
        for (const MailEntry& e : table)
            highId = highId || (e.id & 0x80000000u) != 0;
        if (count == 0 && !highId)
            return;
        for (int i = 0; i < count; ++i)
            AddMailEntry(b + 3 + kMailHeaderSize * i);
        // The rows are about to move, so a remembered row would point to another mail.
        selectedRow = kMailNoRow;
        SortList();
        ShowPage(0);
        if (output)
            output->SetText("");
        UpdateCounts();
        LogLine("Mail: %d mails listed", mailCount);
        return;
    }
    if (count == 0)
        return;
    // The entries are found by id, so gaps left during the loop do no harm and one sort afterwards
    // is enough.
    for (int i = 0; i < count; ++i)
        RemoveEntry(U32(b, 3 + 4 * i));
    SortList();
    ShowPage(page);
    UpdateCounts();
}

void InterMail::OnSendResult(const uint8_t* b, int length) {
    if (length < 1)
        return;
    // Indexed by the result code; the 0 entry makes code 4 silent, and codes above 5 are ignored.
    static const int kTexts[6] = {612, 613, 614, 615, 0, 4165};
    if (b[0] < 6 && kTexts[b[0]])
        SystemLine(kTexts[b[0]]);
}

void InterMail::OnReadResult(const uint8_t* b, int length) {
    if (length < 1)
        return;
    if (b[0] == 1) {
        SystemLine(616);
        return;
    }
    if (b[0] == 2) {
        SystemLine(617);
        return;
    }
    // A successful answer needs 7 bytes: the result, the id at 1 to 4 and the text length at 5 and
    // 6.
    if (b[0] != 0 || length < 7)
        return;
    const uint32_t id = U32(b, 1);
    // The smallest of the stated length, 200 and the bytes really there, so the copy stays within
    // both the packet and the buffer.
    const int n = std::min({static_cast<int>(U16(b, 5)), 200, length - 7});
    char text[kMailTextSize] = {};
    std::memcpy(text, b + 7, static_cast<size_t>(n));
    // An empty mail would ask again for ever: it is opened as it is.
    const int slot = FindEntry(id);
    if (slot == kMailSlots || id == 0)
        return;
    // The text has to be stored before OpenMail runs again, which would otherwise see an empty
    // mail and send another request.
    SetMailTitle(id, text, n);
    if (!table[slot].text[0])
        std::snprintf(table[slot].text, sizeof table[slot].text, " ");
    OpenMail(id);
}

// --- reading, saving ---

void InterMail::OpenMail(uint32_t id) {
    MailEntry* e = GetEntry(id);
    if (!e)
        return;
    // On the first opening the text is not there yet: this call ends with the request, and
    // OnReadResult opens the mail once it arrives.
    if (!e->text[0]) {
        RequestRead(id);
        return;
    }
    e->read = 1;
    const std::string text = e->text;
    // Redraws the row because its colour changes once the mail is read.
    ShowPage(page);
    // Must come before the text is shown, since it writes the counts into the same output field.
    UpdateCounts();
    if (e->kind == 9) {
        ShowReport(*e);
    } else {
        outputText_ = text;
        if (output)
            output->SetText(text.c_str());
    }
    LogLine("Mail: opened %u from %s", static_cast<unsigned>(id), e->sender);
}

// Splits the text into seven words. Words 1, 2, 4, 5 and 6 go into the report, word 3 selects one
// of its texts, and word 0 is not shown.
void InterMail::ShowReport(const MailEntry& e) {
    ShowFrame(reportBox, true);
    if (reportName)
        reportName->SetText(e.sender);
    std::string w[7];
    ReportWords(e.text, w);
    const int kindWord = std::atoi(w[3].c_str());
    // Values 7 and 8 have texts outside the run; a 2 gives 3257 + 2 = 3259, and a missing word
    // counts as 0.
    const int second = kindWord == 7 ? 3956 : kindWord == 8 ? 4009 : 3257 + kindWord;
    const int side = OwnCharacterInfo().side;
    reportText_.clear();
    // For any other side the report text stays empty.
    if (side == 0 || side == 1 || side == 2) {
        const std::string heading = MainText(side == 2 ? 3838 : 3837);
        const std::string secondText = MainText(second);
        const TraceArg args[] = {TraceArg(heading.c_str()),
                                 TraceArg("\n"),
                                 TraceArg("\n"),
                                 TraceArg(w[1].c_str()),
                                 TraceArg("\n"),
                                 TraceArg(std::atoi(w[2].c_str())),
                                 TraceArg("\n"),
                                 TraceArg(secondText.c_str()),
                                 TraceArg("\n"),
                                 TraceArg(w[4].c_str()),
                                 TraceArg("\n"),
                                 TraceArg(std::atoi(w[5].c_str())),
                                 TraceArg("\n"),
                                 TraceArg(std::atoi(w[6].c_str()))};
        char view[200] = {};
        FormatTraceText(MainText(3836), args, sizeof args / sizeof args[0], view, sizeof view);
        reportText_ = view;
    }
    if (reportView)
        reportView->SetText(reportText_.c_str());
}

// Returns the name of the written file, or an empty string after any failure; apart from an
// unknown id, a failure is also told to the player.
std::string InterMail::SaveMail(uint32_t id) {
    MailEntry* e = GetEntry(id);
    if (!e)
        return "";
    const char* own = OwnName();
    // The character's name begins the file name, so it is checked before a path is built from it.
    if (!IsSafeUserFileName(own)) {
        ScratchLine("The mail cannot be saved: the character's name cannot name a file.");
        return "";
    }
    const std::tm t = MailWindow().today ? MailWindow().today() : std::tm{};
    char date[40];
    // The order is year, day, month: tm_year 124, day 9 and tm_mon 2 give 240903.
    std::snprintf(date, sizeof date, "%02d%02d%02d", (t.tm_year + 1900) % 100, t.tm_mday,
                  t.tm_mon + 1);
    std::string name;
    // Takes the first number whose file does not exist, so an earlier saved mail is not
    // overwritten, and gives up after kMailNameProbes tries.
    for (int n = 0; n < kMailNameProbes && name.empty(); ++n) {
        char candidate[160];
        std::snprintf(candidate, sizeof candidate, "%s_%s_%d.txt", own, date, n);
        if (!platform::fs::Exists(candidate))
            name = candidate;
    }
    if (name.empty()) {
        ScratchLine("The mail cannot be saved: too many saved mails of today.");
        return "";
    }
    char head[256];
    std::snprintf(head, sizeof head, "%s : %02d/%02d/%02d %02d:%02d   %s : %s", MainText(797),
                  e->date[0], e->date[1], e->date[2], e->date[3], e->date[4], MainText(798),
                  e->sender);
    std::string out;
    for (const std::string& line : {std::string(kDashes), name, std::string(kDashes),
                                    std::string(head)})
        out += line + "\r\n";
    // Line breaks in the mail become CR LF, like those of the lines around it. A mail not opened
    // yet has no text here, so only its head is saved.
    for (const char* p = e->text; *p; ++p)
        out += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
    out += "\r\n";
    out += std::string(kDashes) + "\r\n";
    if (!platform::fs::WriteWholeFile(name, out.data(), out.size())) {
        ScratchLine("The mail cannot be saved: " + name + " cannot be written.");
        return "";
    }
    ScratchLine(name + MainText(620));
    LogLine("Mail: saved %s", name.c_str());
    return name;
}

// --- messages ---

MailEntry* InterMail::Selected() {
    // The board's own selection comes first; selectedRow, set when a row is opened, serves when
    // the board has none.
    int row = board ? board->GetSelectedIndex() : -1;
    if (row < 0 || row >= kMailRowsPerPage)
        row = selectedRow;
    return RowEntry(row);
}

void InterMail::OnButton(int id) {
    switch (id) {
        case 100:
        case 101:
            if (!ListShown())
                return;
            // Paging past either end returns early and leaves the selection and the output field
            // alone.
            if (id == 100 && page > 0)
                ShowPage(page - 1);
            else if (id == 101 && page + 1 < pageCount)
                ShowPage(page + 1);
            else
                return;
            selectedRow = kMailNoRow;
            if (output)
                output->SetText("");
            UpdateCounts();
            return;
        case 102:
            if (ListShown() && !WriteShown())
                ShowBox(2, true);
            return;
        case 103: {
            if (!ListShown() || WriteShown())
                return;
            MailEntry* e = Selected();
            if (!e)
                return;
            // Copied before the box opens, so the reply does not depend on the entry staying in
            // place.
            const std::string to = e->sender;
            ShowBox(2, true);
            if (WriteShown() && recipient)
                recipient->SetText(to.c_str());
            return;
        }
        case 104: {
            if (!ListShown())
                return;
            MailEntry* e = Selected();
            if (!e)
                return;
            // Set before SortList, after which e may point to another mail. The row disappears at
            // once, but the server hears of it only when the list closes.
            e->deleted = 1;
            SortList();
            ShowPage(page);
            UpdateCounts();
            selectedRow = kMailNoRow;
            return;
        }
        case 105:
            if (ListShown())
                if (MailEntry* e = Selected())
                    SaveMail(e->id);
            return;
        case 106:
            // Does nothing when the field already has the focus; otherwise the body gives it up
            // first, so that the two never hold it together.
            if (WriteShown() && recipient && !recipient->IsFocused()) {
                if (body)
                    body->SetFocus(false);
                recipient->SetFocus();
            }
            return;
        case 107:
            if (WriteShown() && body && !body->IsFocused()) {
                if (recipient && recipient->IsFocused())
                    recipient->KillFocus();
                body->SetFocus(true);
            }
            return;
        case 108: {
            if (!WriteShown())
                return;
            if (recipient && recipient->IsFocused())
                recipient->KillFocus();
            if (body)
                body->SetFocus(false);
            const char* text = body ? body->GetText() : "";
            // A text that reaches the limit is refused and the box stays open, so the player can
            // shorten it.
            if (std::strlen(text) >= static_cast<size_t>(kMailBodyLimit)) {
                SystemLine(622);
                return;
            }
            // Has to come before the close, which empties the fields SendMail reads.
            SendMail();
            ShowBox(2, false);
            return;
        }
        case 50:
            ShowBox(2, false);
            return;
        case 112:
            if (IconShown()) {
                // Closing first reports deletions still pending if the list was open; opening it
                // again then asks for the new mails.
                ShowBox(1, false);
                ShowBox(1, true);
                ShowBox(4, false);
            }
            return;
        case 113:
            ShowFrame(reportBox, false);
            return;
        default:
            return;
    }
}

void InterMail::OnKey(int key) {
    if (!WriteShown() || !recipient || !body)
        return;
    // Tab (9) and Enter (13) both lead from the recipient to the body, but only Tab leads back, so
    // Enter in the body does not move the focus.
    if ((key == 9 || key == 13) && recipient->IsFocused()) {
        recipient->KillFocus();
        body->SetFocus(true);
    } else if (key == 9 && body->IsFocused()) {
        body->SetFocus(false);
        recipient->SetFocus();
    }
}

// Runs on every update. It copies the box positions into the shared window positions, so a dragged
// box is remembered without a separate save step.
void InterMail::Frame() {
    WindowPositions& pos = TheWindowPositions();
    if (listBox) {
        pos.mailListX = listBox->x;
        pos.mailListY = listBox->y;
    }
    if (writeBox) {
        pos.mailWriteX = writeBox->x;
        pos.mailWriteY = writeBox->y;
    }
    if (WriteShown() && body && lengthBox) {
        const int n = static_cast<int>(std::strlen(body->GetText()));
        lengthBox->SetNumber(n);
        lengthBox->SetColor(n > kMailBodyLimit ? 0xFFC80000u : kTextBoxColor);
    }
    // A box hidden without ShowBox still needs its closing work: the deletion report for the list,
    // and the focus change and emptied fields for the write box.
    if (listOpen && !ListShown())
        ShowBox(1, false);
    if (g_writeOpen && !WriteShown())
        ShowBox(2, false);
    if (IconShown()) {
        const uint32_t tick = platform::base::GetTickCount();
        // A cycle of 900 ms: steps 0 to 4 show the icon for 500 ms, steps 5 to 8 hide it for 400
        // ms.
        blink = (tick / 100) % 9 < 5;
    }
}

intptr_t InterMail::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == 1) {
                if (ListShown() && board)
                    board->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
                // At full brightness: the last value is the picture's grey, 0 draws it black.
                if (IconShown() && blink && icon)
                    DrawTexture(iconBox->x, iconBox->y, iconBox->x + 32, iconBox->y + 32, icon,
                                255);
            }
            break;
        case UiMessageKind::kUpdate: Frame(); break;
        case UiMessageKind::kEditKey: OnKey(static_cast<int>(extra)); break;
        case ObjectMessageKind::kServerPacket:
            // The manager forwards every packet twice; the window acts on one copy.
            if (extra == 1 && param)
                OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        case UiMessageKind::kClick: OnButton(static_cast<int>(param)); break;
        case 1077:
            // param is the row on the current page. It is stored before opening so that reply,
            // delete and save can fall back on it.
            if (ListShown())
                if (MailEntry* e = RowEntry(static_cast<int>(param))) {
                    selectedRow = static_cast<int>(param);
                    OpenMail(e->id);
                }
            break;
        case ObjectMessageKind::kScreenSizeChanged:
            // Passing the current position moves a box only if the new screen size would cut it
            // off at the right or bottom.
            if (listBox)
                Clamp(listBox, listBox->x, listBox->y);
            if (writeBox)
                Clamp(writeBox, writeBox->x, writeBox->y);
            PlaceIcon(56);
            break;
        case 1135:
            // The shift is relative, 10 pixels down for param 0 and up otherwise, so each message
            // must be followed by its opposite to bring the icon back.
            if (iconBox)
                Place(iconBox, iconBox->x, iconBox->y + (param == 0 ? 10 : -10));
            break;
        default: break;
    }
    return 1;
}

// The three links may be unset; the code above tests each one before calling it.
CLIENT_LINK_TABLE(MailWindowLinks, MailWindow(), today, npcServiceBusy, chatInputFocus);
