/*
 * Runs the party search board: the search request, the list of parties found, its filters, sort
 * orders and pages, and the icon for chat requests. An answer fills entries; SortList orders them,
 * ApplyFilter collects in shown the indices of those that pass, and ShowPage turns one page of
 * these into rows. The three must run in that order, because sorting moves entries and makes the
 * old indices stale. Changing a filter works on the entries already received and sends nothing. If
 * the main picture is missing the board stays unbuilt, and its messages, Show and RequestSearch do
 * nothing.
 */
#include "windows/social/partysearch/InterPartySearch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/AppTimer.h"
#include "app/ImeView.h"
#include "framework/DataContract.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "framework/ScriptState.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/MessageBox.h"
#include "ui/CheckBoxes.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/INTERBASE.h"
#include "ui/InterPopupMenu.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/Board.h"
#include "ui/controls/InterMsgBox.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/social/partysearch/InterPartySearchChat.h"
#include "windows/social/InterParty.h"
#include "framework/LinkTables.h"

const char* const kPartySearchMainImage =
    "..\\datas\\interface\\DATA\\PARTY_SEARCH_MAIN_WINDOW_PARTY.bmp";
const char* const kPartySearchIconImage = "..\\datas\\interface\\DATA\\PARTY_SEARCH_CHAT_REQ_ICON.bmp";
const char* const kPartySearchButtonImage =
    "..\\datas\\interface\\DATA\\PARTY_SEARCH_BUTTON_SEARCH.bmp";
const char* const kPartySearchNextImage = "..\\datas\\interface\\DATA\\dye_rot_R_btn.bmp";
const char* const kPartySearchPrevImage = "..\\datas\\interface\\DATA\\dye_rot_L_btn.bmp";
const char* const kPartySearchCheckImage = "..\\datas\\interface\\DATA\\todaycheck.bmp";

namespace {

using namespace party_search;
using NameSpace_PopupMenu::InterPopupMenu;
using NameSpace_PopupMenu::kNoParentGroup;
using packet_fields::U16;

// The position in each of these three tables is the item number its menu reports, so the order
// must match the code that handles the choice.
constexpr uint32_t kRowTexts[2] = {2819, 2818};
constexpr uint32_t kRangeTexts[3] = {2804, 2805, 2806};
// The index is also the sort key that SortList tests.
constexpr uint32_t kSortTexts[9] = {2811, 2812, 2813, 2814, 532, 533, 2817, 2815, 2816};
constexpr uint32_t kMenuColours[7] = {0xFF3C6858, 0xFFFFFFFF, 0xFF010000, 0xFFFFFFFF,
                                      0xFF806707, 0xFFFFFFFF, 0xFF806707};
constexpr uint32_t kShadow = 0xC8000000u;
// Opaque red, for the rows of parties with eight or more members.
constexpr uint32_t kFull = 0xFFFF0000u;

InterPartySearch* g_board = nullptr;

// The board's seven menu colours in the order the menu keeps them.
void StyleMenu(InterPopupMenu* m) {
    if (!m)
        return;
    m->borderColor = kMenuColours[0];
    m->itemTextColor = kMenuColours[1];
    m->itemFillColor = kMenuColours[2];
    m->openTextColor = kMenuColours[3];
    m->openFillColor = kMenuColours[4];
    m->hoverTextColor = kMenuColours[5];
    m->hoverFillColor = kMenuColours[6];
}

// On these maps Show refuses to open the board.
bool HallMap(int map) {
    return map == 9001 || map == 9101 || map == 9201;
}

// The decimal value of a text as the board's level box holds it (digits only).
int LevelOf(const char* text) {
    // Null and text without leading digits both give 0, which RequestSearch takes as no level
    // entered.
    return text ? std::atoi(text) : 0;
}

// The region records a script hands over are (name text, suffix text, code).
const std::vector<ScriptRecord>& Regions() {
    // This is a reference to the shared records, not a copy, so each use checks its index against
    // the current size.
    return TRLuaData::GetInstance().regionRecords;
}

}  // namespace

// The table's now callback is optional; RequestSearch falls back to the application timer.
PartySearchLinkSet& PartySearchLinks() {
    static PartySearchLinkSet links;
    return links;
}

InterPartySearch* ThePartySearchBoard() {
    return g_board;
}

// Reads one entry at fixed offsets: id at 0, level at 7, name from 8, members at 23, guild at 24
// and region at 28. It checks no length, so the caller must supply kEntrySize bytes. The fields
// are copied with memcpy because an entry can start at any address.
PartySearchEntry ReadPartySearchEntry(const uint8_t* p) {
    PartySearchEntry e;
    std::memcpy(&e.leaderId, p, 2);
    e.level = p[7];
    std::memcpy(e.leaderName, p + 8, kNameSize);
    // A name that fills its whole field carries no terminator, so one is added behind it.
    e.leaderName[kNameSize] = '\0';
    e.members = p[23];
    std::memcpy(&e.guildId, p + 24, 4);
    std::memcpy(&e.region, p + 28, 4);
    return e;
}

InterPartySearch::InterPartySearch(OBJECT* owner) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    this->owner = owner;
    // Set before the picture is tested, so ThePartySearchBoard can also return a board that was
    // never built.
    g_board = this;
    UiShell().AddKeyHandler(120, this);
    UiShell().AddKeyHandler(1, this);
    int w = 0, h = 0;
    // The size is needed to place the frame. On failure built stays false and the window pointers
    // stay null, which is why the entry points test built first.
    if (!UiShell().ImageFileSize(kPartySearchMainImage, &w, &h)) {
        char text[512];
        std::snprintf(text, sizeof text, "%s%s", "Could not find texture\n", kPartySearchMainImage);
        platform::base::MessageBox(text, "Error");
        return;
    }
    built = true;

    iconFrame = CreateFrameWindow(this, 540, 500, kPartySearchIconImage, 0, 0, 0, 0);
    iconButton = CreateImageButton(this, iconFrame, 0, 0, kPartySearchIconImage, 7, 0, 0);
    iconFrame->visible = 0;

    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // On a 1024 by 768 screen a picture of 250 by 450 puts the frame at x = 1024 - 250 - 100 = 674
    // and y = 384 - 225 = 159.
    frame = CreateFrameWindow(this, static_cast<float>(sw - w - 100),
                              static_cast<float>(sh / 2 - h / 2), kPartySearchMainImage, 0, 1, 0,
                              1);
    frame->visible = 0;
    // The last number of these two buttons, and the one after the picture in the lines below, is
    // the id that OnMessage gets with a click.
    CreateButtonOnPage(this, frame, 0, 40, 55, 85, 20, 0);
    CreateButtonOnPage(this, frame, 0, 130, 55, 85, 20, 1);
    CreateImageButton(this, frame, 104, 134, kPartySearchButtonImage, 2, 0, 0);
    CreateImageButton(this, frame, 158, 422, kPartySearchNextImage, 3, 0, 0);
    CreateImageButton(this, frame, 88, 422, kPartySearchPrevImage, 4, 0, 0);
    checks[0] = CreateCheckBox(this, frame, 73, 96, 13, 13, kPartySearchCheckImage, 5, 5, true);
    checks[1] = CreateCheckBox(this, frame, 137, 96, 13, 13, kPartySearchCheckImage, 6, 6, true);
    levelEdit = CreateEditBox(this, frame, 76, 140, 28, 14, 3, 0);
    pageLabel = CreateStatic(this, frame, 99, 418, 59, 14, "1 / 1", 5, 0xFFFFFFFF, kShadow, 0);
    rangeLabel =
        CreateStatic(this, frame, 138, 134, 82, 17, MainText(2804), 5, 0xFFFFFFFF, kShadow, 0);
    sortLabel =
        CreateStatic(this, frame, 74, 168, 155, 17, MainText(2811), 5, 0xFFFFFFFF, kShadow, 0);
    regionLabel =
        CreateStatic(this, frame, 74, 115, 144, 17, MainText(531), 5, 0xFFFFFFFF, kShadow, 0);
    title = CreateStatic(this, frame, 40, 10, 177, 25, MainText(2803), 5, 0xFFFFFFFF, kShadow, 0);
    static const int kColumns[3] = {36, 56, 133};
    list = CreateBoard(this, frame, 16, 208, 225, 202, kColumns, 3, 20, 1);
    messageBox = new InterMsgBox(this, MainText(2820), "", 0, nullptr);

    // The row menu stands over the list's rows; the three others over their labels.
    rowMenu = CreatePopupMenu(this, frame, 16, 208, static_cast<float>(list->GetTotalColumnWidth()),
                              20, 80, 20, kRowsPerPage, 1, 1, 0, 20);
    sortMenu = CreatePopupMenu(this, frame, 74, 167, 168, 20, 168, 20, 1, 0, 1, 0, 20);
    rangeMenu = CreatePopupMenu(this, frame, 138, 135, 95, 20, 95, 20, 1, 0, 1, 0, 20);
    regionMenu = CreatePopupMenu(this, frame, 74, 113, 159, 20, 159, 20, 1, 0, 1, 0, 20);
    // A command id holds the menu's group from bit 10 upwards and the item in the low bits, so one
    // handler can serve four menus. Item 7 of the sort menu is 2 << 10 | 7 = 2055.
    for (int i = 0; i < 2; ++i)
        if (rowMenu)
            rowMenu->AddItem(MainText(kRowTexts[i]), 0, static_cast<uint16_t>(0 << 10 | i),
                             kNoParentGroup, 0);
    for (int i = 0; i < 9; ++i)
        if (sortMenu)
            sortMenu->AddItem(MainText(kSortTexts[i]), 2, static_cast<uint16_t>(2 << 10 | i),
                              kNoParentGroup, 0);
    for (int i = 0; i < 3; ++i)
        if (rangeMenu)
            rangeMenu->AddItem(MainText(kRangeTexts[i]), 1, static_cast<uint16_t>(1 << 10 | i),
                               kNoParentGroup, 0);
    // Item 0 of the row menu has no action in OnRowMenuCommand, so it can't be chosen.
    if (rowMenu)
        rowMenu->EnableItem(0, 0, false);
    // SortList has no comparison for keys 4 to 6, so their items are switched off.
    if (sortMenu)
        for (int i : {4, 5, 6})
            sortMenu->EnableItem(2, i, false);
    for (InterPopupMenu* m : {rowMenu, sortMenu, rangeMenu, regionMenu})
        StyleMenu(m);
    // Needs the region menu and the region label, so it comes after both are made.
    BuildRegionMenu();

    // The chat windows exist from the start, so OnPacket can pass a chat line to each of them
    // without creating any.
    for (int i = 0; i < kChatWindows; ++i)
        chats[i] = new InterPartySearchChat(this, -1, "");
    PlaceRequestIcon();
}

InterPartySearch::~InterPartySearch() {
    // A newer board may have taken the pointer over; only the current one clears it.
    if (g_board == this)
        g_board = nullptr;
    // The frames leave the window manager before the objects behind them are deleted.
    if (WindowManager* wm = TheWindowManager())
        for (InterWindow* w : {frame, iconFrame})
            if (w)
                wm->HideWindow(w);
    for (InterPartySearchChat*& c : chats) {
        delete c;
        c = nullptr;
    }
    delete messageBox;
    delete list;
    DeleteOwnedObjects();
}

// Fills the region menu from the records the script registers and restores the region last chosen.
// If the script state can't be opened, the menu stays empty.
void InterPartySearch::BuildRegionMenu() {
    ScriptState script;
    if (!script.Open())
        return;
    RegisterTRLuaDataFunctions(script);
    // A missing script leaves the records as they were; a failing one keeps those it added.
    if (script.LoadScriptFile(datacontract::kPartySearchScript))
        CallScriptFunction(script.state(), "UpdateRegionData", "");
    const auto& regions = Regions();
    // The item number has 8 bits, the same width OnMenuCommand reads back, so the menu can tell
    // 256 regions apart.
    for (size_t i = 0; i < regions.size() && regionMenu; ++i)
        regionMenu->AddItem(MainText(static_cast<uint32_t>(regions[i].values[0])), 3,
                            static_cast<uint16_t>(3 << 10 | (i & 0xFF)), kNoParentGroup, 0);
    regionIndex = TRLuaData::GetInstance().selectedIndex;
    // A remembered choice may no longer fit the list; the first region then takes its place.
    if (regionIndex < 0 || regionIndex >= static_cast<int>(regions.size()))
        regionIndex = 0;
    SetRegionLabel();
}

// Joins the region's name and suffix into one label. With an index outside the records the old
// label stays.
void InterPartySearch::SetRegionLabel() {
    const auto& regions = Regions();
    if (regionIndex < 0 || regionIndex >= static_cast<int>(regions.size()))
        return;
    const ScriptRecord& r = regions[static_cast<size_t>(regionIndex)];
    char text[kStaticFormatSize];
    std::snprintf(text, sizeof text, "%s%s", MainText(static_cast<uint32_t>(r.values[0])),
                  MainText(static_cast<uint32_t>(r.values[1])));
    SetStaticText(regionLabel, true, text);
}

// Returns -1 if there is no valid region, and both the request and the filter script are then
// given that value.
int InterPartySearch::RegionCode() const {
    const auto& regions = Regions();
    if (regionIndex < 0 || regionIndex >= static_cast<int>(regions.size()))
        return -1;
    return regions[static_cast<size_t>(regionIndex)].values[2];
}

// The number is remembered even if there is no box to show it in.
void InterPartySearch::Message(int text) {
    lastMessage = text;
    if (messageBox)
        messageBox->ShowText(MainText(static_cast<uint32_t>(text)));
}

void InterPartySearch::Send(const uint8_t* bytes, int n) {
    // Without a send callback the packet is dropped.
    if (ManagerMessages().send)
        ManagerMessages().send(bytes, n);
}

bool InterPartySearch::IsVisible() const {
    return frame && frame->visible;
}

bool InterPartySearch::IconShown() const {
    return iconFrame && iconFrame->visible;
}

std::string InterPartySearch::PageText() const {
    // Building a std::string from a null pointer is undefined, so a label without text gives an
    // empty string.
    return pageLabel && pageLabel->GetText() ? pageLabel->GetText() : "";
}

bool InterPartySearch::IsOwnPartyLeader() {
    // Being in a party is tested as well, so a leader id left over in the state doesn't count.
    const PartyStateData& s = PartyState();
    return s.inParty && s.leaderId == OwnCharacterId();
}

// Taking the focus sets the input method's chatEnter to 0 and ReleaseLevelEdit sets it back to 1,
// so whatever ends typing in the box has to go through that method.
void InterPartySearch::FocusLevelEdit() {
    if (!levelEdit)
        return;
    levelEdit->SetFocus();
    if (IME* ime = TheIme())
        ime->chatEnter = 0;
}

void InterPartySearch::ReleaseLevelEdit() {
    if (!levelEdit)
        return;
    levelEdit->KillFocus();
    if (g_pIFManager)
        g_pIFManager->Query(InterfaceWindowSlot::kInterChat, InterfaceQuery::kChatInputFocus, 1);
    if (IME* ime = TheIme())
        ime->chatEnter = 1;
}

// Opens with an empty list and default filters, or closes and gives the focus back to the chat.
// The time of the last search is left alone, so reopening the board doesn't shorten the pause
// between searches.
void InterPartySearch::Show(bool open) {
    if (!built)
        return;
    if (open) {
        // This return comes before the visible flag is changed, so a refused opening leaves the
        // window as it was.
        if (HallMap(CurrentWorldMap())) {
            SystemLine(40);
            return;
        }
        FocusLevelEdit();
        levelEdit->ClearText();
        // Both lists go together, because shown holds indices into entries.
        entries.clear();
        shown.clear();
        ResetFilters();
        ApplyFilter();
        ShowPage();
        if (WindowManager* wm = TheWindowManager())
            wm->ShowWindow(frame, true);
        LogLine("Party search: board shown");
    } else {
        ReleaseLevelEdit();
        if (WindowManager* wm = TheWindowManager())
            wm->HideWindow(frame);
    }
    frame->visible = open ? 1 : 0;
}

// Sets the values and their labels only; the caller runs ApplyFilter and ShowPage afterwards.
void InterPartySearch::ResetFilters() {
    levelRangeIndex = 0;
    SetStaticText(rangeLabel, false, MainText(2804));
    sortKey = 0;
    SetStaticText(sortLabel, false, MainText(2811));
    regionIndex = 0;
    SetRegionLabel();
    option1 = option2 = 1;
    for (CheckBoxClass* c : checks)
        if (c)
            c->SetCheck(true);
}

void InterPartySearch::RequestSearch() {
    if (!built)
        return;
    // A lastSearchTime of 0 means that no search was made yet, so the first one is never refused.
    // Later ones must keep kSearchPauseSeconds apart.
    const double now = PartySearchLinks().now ? PartySearchLinks().now()
                                              : ApplicationTimer().Seconds();
    // A refused attempt does not move the time of the last search.
    if (lastSearchTime != 0 && std::abs(now - lastSearchTime) < kSearchPauseSeconds) {
        Message(2822);
        return;
    }
    lastSearchTime = now;
    searchLevel = std::clamp(LevelOf(levelEdit->GetString()), 0, 999);
    // An empty box means the player's own level. It is written into the box and the input method
    // alike, so that the two texts agree and the player sees which level was searched.
    if (searchLevel == 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(OwnCharacterInfo().level));
        if (IME* ime = TheIme()) {
            ime->SetText(text);
            ime->UpdateView(true);
        }
        levelEdit->SetText(text);
        searchLevel = OwnCharacterInfo().level;
    }
    uint8_t p[10] = {};
    // The third word, 4, is the length of the body behind the 6-byte header: one byte for the
    // level, two for the region and one for the options, ten bytes in all.
    const uint16_t head[3] = {static_cast<uint16_t>(OwnCharacterId()), kSearchRequest, 4};
    std::memcpy(p, head, sizeof head);
    p[6] = static_cast<uint8_t>(searchLevel);
    const int16_t code = static_cast<int16_t>(RegionCode());
    // The region starts at the odd offset 7, so it is copied bytewise and not stored through a
    // 16-bit pointer.
    std::memcpy(p + 7, &code, 2);
    // The first option is bit 0 and the second bit 1: both on give 3, the second alone gives 2.
    p[9] = static_cast<uint8_t>((option1 ? 1 : 0) | (option2 ? 2 : 0));
    LogLine("party search %d region %d", searchLevel, static_cast<int>(code));
    Send(p, sizeof p);
}

// Replaces the old result completely, also when the packet is too short to hold a count; the list
// is then empty.
void InterPartySearch::OnSearchResult(const uint8_t* packet, int length) {
    currentPage = 0;
    entries.clear();
    shown.clear();
    const int count = length >= 8 ? static_cast<int16_t>(U16(packet, 6)) : 0;
    // The number of entries that really fit in the packet. The loop takes the smaller of this and
    // the announced count, so a count that is too high can't lead to reads past the end, and a
    // negative one reads nothing.
    const int whole = length >= 8 ? (length - 8) / kEntrySize : 0;
    const int own = OwnCharacterId();
    for (int i = 0; i < std::min(count, whole); ++i) {
        const PartySearchEntry e = ReadPartySearchEntry(packet + 8 + i * kEntrySize);
        // The player's own party is left out of the list.
        if (e.leaderId == own)
            continue;
        entries.push_back(e);
    }
    SortList(sortKey);
    LogLine("Party search: %d parties listed", static_cast<int>(shown.size()));
    // Tests the filtered list, so the message also comes when parties were found but none passes
    // the filters.
    if (shown.empty() || count <= 0)
        Message(2820);
}

// A key outside 0 to 8 keeps the current order and label but still sorts and redraws. The current
// page is kept as far as the list reaches.
void InterPartySearch::SortList(int key) {
    if (key >= 0 && key <= 8) {
        sortKey = key;
        SetStaticText(sortLabel, false, MainText(kSortTexts[key]));
    }
    // True if the later entry j must change places with the earlier i. Keys 0 and 1 sort by level
    // up and down, 2 and 3 by members, 7 and 8 by name in byte order, where Z comes before a.
    // Equal entries are not exchanged with each other, yet can still change order: levels 5
    // (first), 5 (second), 3 become 3, 5 (second), 5 (first).
    auto before = [this](const PartySearchEntry& j, const PartySearchEntry& i) {
        switch (sortKey) {
        case 0: return j.level < i.level;
        case 1: return j.level > i.level;
        case 2: return j.members < i.members;
        case 3: return j.members > i.members;
        case 7: return std::strcmp(j.leaderName, i.leaderName) < 0;
        case 8: return std::strcmp(j.leaderName, i.leaderName) > 0;
        default: return false;
        }
    };
    // The exchange sort of the board: ties and keys 4..6 keep the received order only as an
    // exchange sort keeps it.
    for (size_t i = 0; i + 1 < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j)
            if (before(entries[j], entries[i]))
                std::swap(entries[i], entries[j]);
    // The exchanges have moved the entries, so the indices in shown must be collected again before
    // anything is drawn.
    ApplyFilter();
    ShowPage();
}

// Collects the entries that pass the region script and the level test. The level compared is the
// one of the last search, not the text now in the box. The script is loaded anew at each call and
// asked once for each entry.
void InterPartySearch::ApplyFilter() {
    ScriptState script;
    const bool open = script.Open();
    const bool loaded = open && script.LoadScriptFile(datacontract::kPartySearchScript);
    const int code = RegionCode();
    shown.clear();
    // The three menu items allow a distance of 10, 5 or 0 levels. With 10, a party of level 100
    // covers 90 to 110, so a search for 95 lists it and one for 89 doesn't.
    const int range = levelRangeIndex == 0 ? 10 : levelRangeIndex == 1 ? 5 : 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const PartySearchEntry& e = entries[i];
        uint8_t ok = 1;
        // A missing or failing script leaves the preset: the entry goes on to the level test.
        if (loaded && !CallScriptFunction(script.state(), "IsSearchOK", "ii>b", code, e.region, &ok))
            ok = 1;
        if (!ok)
            continue;
        const int low = std::max(e.level - range, 0);
        const int high = std::min(e.level + range, kTopLevel);
        if (low <= searchLevel && searchLevel <= high)
            shown.push_back(static_cast<int>(i));
    }
}

void InterPartySearch::ShowPage() {
    const int n = static_cast<int>(shown.size());
    // Pages count from 0. A list that exactly fills one page gives (n - 1) / kRowsPerPage = 0, and
    // one more party gives 1; the empty list is treated apart and has page 0.
    lastPage = n == 0 ? 0 : (n - 1) / kRowsPerPage;
    // A filter may have shortened the list below the current page, so the page moves back to the
    // last one there is.
    currentPage = std::min(currentPage, lastPage);
    // Counts the rows really added; CanOpenMenu uses it to find where the filled rows end.
    shownRows = 0;
    if (list) {
        list->Clear();
        for (int k = currentPage * kRowsPerPage; k < n && shownRows < kRowsPerPage; ++k) {
            const PartySearchEntry& e = entries[static_cast<size_t>(shown[static_cast<size_t>(k)])];
            auto* row = new BoardUnit(true);
            char text[kBoardTextSize];
            std::snprintf(text, sizeof text, "%d", e.level);
            row->SetText(0, text, kBoardTextSize - 1);
            const TraceArg args[] = {TraceArg(static_cast<int>(e.members))};
            FormatTraceText(MainText(2810), args, 1, text, sizeof text);
            row->SetText(1, text, kBoardTextSize - 1);
            row->SetText(2, e.leaderName, kBoardTextSize - 1);
            if (e.members >= 8)
                row->textColor = kFull;
            // A row the list refuses still belongs to this function and is deleted here; after a
            // successful add the list has it.
            if (!list->AddUnit(row)) {
                delete row;
                break;
            }
            ++shownRows;
        }
    }
    char page[32];
    // Shown from 1 upwards, so an empty list reads 1 / 1.
    std::snprintf(page, sizeof page, "%d / %d", currentPage + 1, lastPage + 1);
    SetStaticText(pageLabel, false, page);
}

void InterPartySearch::NextPage() {
    if (currentPage < lastPage) {
        ++currentPage;
        ShowPage();
    }
}

void InterPartySearch::PrevPage() {
    if (currentPage > 0) {
        --currentPage;
        ShowPage();
    }
}

void InterPartySearch::SelectLevelRange(int item) {
    if (item < 0 || item > 2)
        return;
    levelRangeIndex = item;
    SetStaticText(rangeLabel, false, MainText(kRangeTexts[item]));
    ApplyFilter();
    ShowPage();
}

// The choice is also kept in the shared script data, where BuildRegionMenu looks for it. The
// entries at hand are filtered at once; the server gets the new region with the next search.
void InterPartySearch::SelectRegion(int item) {
    regionIndex = static_cast<int16_t>(item);
    TRLuaData::GetInstance().selectedIndex = item;
    if (regionIndex < 0 || regionIndex >= static_cast<int>(Regions().size()))
        regionIndex = 0;
    SetRegionLabel();
    ApplyFilter();
    ShowPage();
}

void InterPartySearch::OnRowMenuCommand(int item) {
    if (item == 1)
        RequestLeaderChat();
}

// The flag goes to the server as bit 0 of the option byte with the next search. The box is set
// from the flag, so the two can't disagree.
void InterPartySearch::ToggleFirstOption() {
    option1 = option1 ? 0 : 1;
    if (checks[0])
        checks[0]->SetCheck(option1 != 0);
    ApplyFilter();
    ShowPage();
}

void InterPartySearch::ToggleSecondOption() {
    option2 = option2 ? 0 : 1;
    if (checks[1])
        checks[1]->SetCheck(option2 != 0);
    ApplyFilter();
    ShowPage();
}

// Takes the command id apart again: 3076 is 3 << 10 | 4, so group 3, item 4, the fifth region.
void InterPartySearch::OnMenuCommand(NameSpace_PopupMenu::InterPopupMenu*, int kind, int itemId,
                                     const char*) {
    if (kind != 1)
        return;
    const int group = (itemId >> 10) & 0x3F, item = itemId & 0xFF;
    switch (group) {
    case 0: OnRowMenuCommand(item); break;
    case 1: SelectLevelRange(item); break;
    case 2: SortList(item); break;
    case 3: SelectRegion(item); break;
    default: break;
    }
}

// Decides whether a menu may open. The row menu covers a whole page of rows, so a press below the
// last filled one is refused: with the frame at 100, the list at 208 and three rows, the limit is
// 100 + 208 + 60 = 368.
bool InterPartySearch::CanOpenMenu(NameSpace_PopupMenu::InterPopupMenu* menu, int, int,
                                   int row) {
    if (menu == rowMenu && frame && list) {
        const int my = UiShell().MouseY();
        if (my >= frame->y + list->y + shownRows * 20)
            return false;
        LogLine("Party search: row menu at row %d", row);
    }
    // A menu that opens takes the typing focus away from the level box; a refused one leaves it
    // there.
    ReleaseLevelEdit();
    return true;
}

// Keeps the icon 100 pixels above the lower edge, at 668 on a screen 768 high. It has to run again
// whenever the screen size changes.
void InterPartySearch::PlaceRequestIcon() {
    if (iconFrame)
        iconFrame->y = UiShell().ScreenHeight() - 100;
}

void InterPartySearch::Update() {
    // The text is corrected only while the player is typing in the box: other characters are
    // dropped, so 1a5 becomes 15, and a level over kTopLevel is replaced by 130. The box is
    // rewritten only if something changed.
    if (frame && levelEdit && frame->visible && levelEdit->IsFocused()) {
        std::string digits;
        for (const char* p = levelEdit->GetString(); *p; ++p)
            if (*p >= '0' && *p <= '9')
                digits += *p;
        if (LevelOf(digits.c_str()) > kTopLevel) {
            if (IME* ime = TheIme()) {
                ime->SetText("130");
                ime->UpdateView(true);
            }
            levelEdit->SetText("130");
        } else if (digits != levelEdit->GetString()) {
            levelEdit->SetText(digits.c_str());
        }
    }
    // Waiting chat requests concern a party leader. For a leader they run out after
    // kRequestLifeSeconds; for anyone else they are cleared at once.
    if (IconShown()) {
        if (IsOwnPartyLeader())
            ExpireChatRequests(kRequestLifeSeconds);
        else
            ClearChatRequests();
    }
    // Runs after the requests were thinned out, so the icon reflects what is left.
    RefreshRequestIcon();
}

void InterPartySearch::OnPacket(const uint8_t* packet, int length) {
    // The opcode is read from bytes 2 and 3; the handlers get the length along with the packet to
    // test their own parts.
    if (!packet || length < 6)
        return;
    switch (U16(packet, 2)) {
    case kSearchResult: OnSearchResult(packet, length); break;
    case kChatNotice: OnChatNotice(packet, length); break;
    case kChatRelay:
        // The chat windows hear the line first: one that talks with the sender shows it, and
        // the board then opens no second window for it.
        for (InterPartySearchChat* c : chats)
            if (c)
                c->OnMessage(1006, reinterpret_cast<intptr_t>(packet), 1);
        OnChatLine(packet, length);
        break;
    default: break;
    }
}

intptr_t InterPartySearch::OnMessage(int kind, intptr_t param, intptr_t extra) {
    // The cases below use the frame and the level box without testing them all, which holds only
    // for a built board.
    if (!built)
        return 1;
    switch (kind) {
    case UiMessageKind::kDraw:
        // The list is not the frame's child: the board draws it, which also places its rows
        // for the presses (a row never drawn takes no click and the row menu finds no row).
        if (param == 1 && IsVisible() && list)
            list->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        return 1;
    case UiMessageKind::kPress:
        // A press inside the active frame returns the typing focus to the level box. An open menu
        // prevents this, because opening it has just released the box.
        if (param == 120 && IsVisible() && frame->IsInputActive() &&
            frame->NotifyHoverInRect(frame->x, frame->y, frame->x + frame->width,
                                     frame->y + frame->height)) {
            bool menuOpen = false;
            for (InterPopupMenu* m : {rowMenu, rangeMenu, sortMenu, regionMenu})
                menuOpen = menuOpen || (m && m->IsOpen());
            if (!menuOpen)
                FocusLevelEdit();
        }
        return 1;
    case UiMessageKind::kUpdate:
        Update();
        return 1;
    case UiMessageKind::kEditKey:
        // The digits are filtered in the input method's text before it is copied to the box, and
        // Enter (13) is handled after that, so the search reads the cleaned text.
        if (CImeView* ime = TheImeView()) {
            ime->StripNonDigits();
            levelEdit->SetInputText(ime->text);
        }
        if (param == 13)
            RequestSearch();
        return 1;
    case ObjectMessageKind::kServerPacket:
        // Receive's copy: the board is on no forward list of the interface manager.
        if (extra == 0 && param)
            OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
        return 1;
    case UiMessageKind::kClick:
        switch (param) {
        case 1: SystemLine(2656); break;
        case 2: RequestSearch(); break;
        case 3: NextPage(); break;
        case 4: PrevPage(); break;
        case 5: ToggleFirstOption(); break;
        case 6: ToggleSecondOption(); break;
        case 7: AcceptNewestChatRequest(); break;
        default: break;
        }
        return 1;
    case ObjectMessageKind::kScreenSizeChanged:
        // A smaller screen could leave the frame outside the visible area, and the icon's height
        // depends on the screen's lower edge.
        frame->ClampToScreen();
        PlaceRequestIcon();
        return 1;
    case UiMessageKind::kFrameClosed:
        // The frame can be closed without Show(false), so the focus is given back here as well.
        ReleaseLevelEdit();
        return 1;
    default:
        return 1;
    }
}

CLIENT_LINK_TABLE(PartySearchLinkSet, PartySearchLinks(), now);
