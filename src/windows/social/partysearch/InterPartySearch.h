#pragma once
// The party search board: the player picks a region, a level, a level range and a sort order,
// asks the server for the open parties, and pages through them ten rows at a time; from a row
// the player asks that party's leader for a private chat. The board also keeps the requests
// other players sent while the own character leads a party, behind a blinking icon, and owns the
// ten small chat windows those conversations run in.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"

class Board;
class ButtonClass;
class CheckBoxClass;
class EditBox;
class InterMsgBox;
class InterPartySearchChat;
class InterSTATIC;
class InterWindow;
namespace NameSpace_PopupMenu {
class InterPopupMenu;
}

namespace party_search {
constexpr uint16_t kSearchRequest = 6144;
constexpr uint16_t kSearchResult = 6145;
constexpr uint16_t kChatControl = 6148;
constexpr uint16_t kChatNotice = 6149;
constexpr uint16_t kChatLine = 6336;
constexpr uint16_t kChatRelay = 6337;
constexpr int kEntrySize = 32;
constexpr int kRowsPerPage = 10;
constexpr int kChatWindows = 10;
constexpr int kMostRequests = 10;
constexpr int kTopLevel = 130;
constexpr double kSearchPauseSeconds = 5.0;
constexpr double kRequestLifeSeconds = 180.0;
constexpr int kNameSize = 15;
constexpr uint8_t kChatKind = 203;
constexpr int kLineLimit = 80;
}  // namespace party_search

extern const char* const kPartySearchMainImage;
extern const char* const kPartySearchIconImage;
extern const char* const kPartySearchButtonImage;
extern const char* const kPartySearchNextImage;
extern const char* const kPartySearchPrevImage;
extern const char* const kPartySearchCheckImage;

// One open party of a search result, as the server sends it (32 bytes).
struct PartySearchEntry {
    int16_t leaderId = 0;
    uint8_t level = 0;
    char leaderName[party_search::kNameSize + 1] = {};
    uint8_t members = 0;
    int32_t guildId = 0;
    int32_t region = 0;
};
// The entry of 32 bytes at p (the leader's name bounded to its 15-byte field).
PartySearchEntry ReadPartySearchEntry(const uint8_t* p);

struct PartySearchChatRequest {
    uint16_t id = 0;
    char name[party_search::kNameSize] = {};
    double arrival = 0;
};

// What the board reads of the client beside the interface manager's own records.
struct PartySearchLinkSet {
    std::function<double()> now;  // ApplicationTime in seconds
};
PartySearchLinkSet& PartySearchLinks();

class InterPartySearch : public INTERBASE {
public:
    explicit InterPartySearch(OBJECT* owner);
    ~InterPartySearch() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void OnMenuCommand(NameSpace_PopupMenu::InterPopupMenu* menu, int kind, int itemId,
                       const char* itemText) override;
    bool CanOpenMenu(NameSpace_PopupMenu::InterPopupMenu* menu, int kind, int column,
                     int row) override;

    void Show(bool open);
    bool IsVisible() const;
    void OnPacket(const uint8_t* packet, int length);
    void OnSearchResult(const uint8_t* packet, int length);
    void RequestSearch();
    void SortList(int key);
    void ApplyFilter();
    void ShowPage();
    void NextPage();
    void PrevPage();
    void SelectLevelRange(int item);
    void SelectRegion(int item);
    void OnRowMenuCommand(int item);
    void ToggleFirstOption();
    void ToggleSecondOption();
    void ResetFilters();
    void Update();
    void PlaceRequestIcon();
    static bool IsOwnPartyLeader();

    // Party-search chat (PartySearchChat.cpp).
    void RequestLeaderChat();
    void OnChatNotice(const uint8_t* packet, int length);
    void OnChatLine(const uint8_t* packet, int length);
    void AcceptNewestChatRequest();
    void RefreshRequestIcon();
    void ExpireChatRequests(double seconds);
    void ClearChatRequests();

    // The region code the search and the filter use: -1 without a chosen record.
    int RegionCode() const;
    std::string PageText() const;
    bool IconShown() const;

    uint8_t option1 = 1, option2 = 1;
    int32_t regionIndex = 0;
    int32_t sortKey = 0;
    int32_t levelRangeIndex = 0;
    int32_t searchLevel = 0;
    int32_t shownRows = 0;
    int32_t lastPage = 0;
    int32_t currentPage = 0;
    double lastSearchTime = 0;
    std::vector<PartySearchEntry> entries;
    std::vector<PartySearchChatRequest> requests;
    std::vector<int> shown;
    int32_t seenRequests = 0;
    bool built = false;

    InterWindow* iconFrame = nullptr;
    ButtonClass* iconButton = nullptr;
    InterWindow* frame = nullptr;
    Board* list = nullptr;
    EditBox* levelEdit = nullptr;
    InterSTATIC* title = nullptr;
    InterSTATIC* rangeLabel = nullptr;
    InterSTATIC* pageLabel = nullptr;
    InterSTATIC* sortLabel = nullptr;
    InterSTATIC* regionLabel = nullptr;
    CheckBoxClass* checks[2] = {};
    InterMsgBox* messageBox = nullptr;
    NameSpace_PopupMenu::InterPopupMenu* rowMenu = nullptr;
    NameSpace_PopupMenu::InterPopupMenu* rangeMenu = nullptr;
    NameSpace_PopupMenu::InterPopupMenu* sortMenu = nullptr;
    NameSpace_PopupMenu::InterPopupMenu* regionMenu = nullptr;
    InterPartySearchChat* chats[party_search::kChatWindows] = {};
    // The text the message box last showed (its text number), 0 before any.
    int lastMessage = 0;

private:
    void BuildRegionMenu();
    void SetRegionLabel();
    void FocusLevelEdit();
    void ReleaseLevelEdit();
    void Message(int text);
    void Send(const uint8_t* bytes, int n);
    InterPartySearchChat* FreeChat();
};

// The board the interface manager built, or null.
InterPartySearch* ThePartySearchBoard();
