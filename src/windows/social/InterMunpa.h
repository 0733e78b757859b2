#pragma once
// The guild window: the own guild's record and members (officers and ordinary members, sorted,
// offline rows greyed), grades with the row popups that re-grade lower members, the notice and
// its editor, the mark, the invitation and leave boxes, the honour transfer and the quiz box.
// Every change goes to the server as a request and comes back as a fresh guild information.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"
#include "windows/social/GuildRecord.h"
#include "windows/social/guild/GuildWar.h"

class InterWindow;
class InterSTATIC;
class TextBox;
class EditBox;
class Board;
class PopupTemp;
namespace rozu {
class cTexture;
}

constexpr int kGuildDrawLevel = 14;
// The member context menu's honour-transfer entry (its grade entries are ids 1 to 5: grades 5
// down to 1).
constexpr int kGuildMenuHonour = 4096;
constexpr float kQuizSeconds = 10.0f;
extern const char* const kGuildFrameImage;
extern const char* const kGuildEditorImage;
extern const char* const kGuildInviteImages[3];
extern const char* const kGuildLeaveImage;
extern const char* const kGuildHonourImage;
extern const char* const kGuildHonourConfirmImage;
extern const char* const kGuildQuizImage;
extern const char* const kGuildInviteWidthImage;

// What the window asks of the characters, the world and the other windows.
struct GuildWindowLinks {
    // The own character exists and its guild id (0 without a guild).
    std::function<bool()> ownExists;
    std::function<int32_t()> ownGuildId;
    // The own character's side (0..2) for the grade titles.
    std::function<int()> ownSide;
    // The own character takes the guild's name, id and mark version; a new mark version alone.
    std::function<void(const char* name, int32_t id, int32_t version)> setOwnGuild;
    std::function<void(int32_t version)> setOwnMarkVersion;
    // The character with the id loses its guild mark and guild id.
    std::function<void(int32_t id)> leaveGuild;
    // The personal shop is busy.
    std::function<bool()> shopBusy;
    // The seconds of the frame just run.
    std::function<float()> frameSeconds;
    // The name in another character's record (index 0..2999); null for an empty record.
    std::function<const char*(int index)> otherCharacterName;
};
GuildWindowLinks& GuildWindow();

class InterMunpa : public INTERBASE {
public:
    InterMunpa(int x, int y, int layer, OBJECT* owner);
    ~InterMunpa() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Toggle();
    bool Shown() const;
    void ShowInfoBox(bool show);
    void ShowNoticeEditor(bool show);
    void RequestGuildInfo();
    // Rebuilds the texts and both lists from the record (named apart from OBJECT::Refresh,
    // which the frame calls on its owner at every draw).
    void RefreshGuild();
    void CloseMemberPopups();
    const GuildInfoBlock* GetGuildInfo() const { return &info; }
    void SendNotice();
    void RequestGradeChange(int item);
    // Request 238 for the member unless it has that grade already or is the own character.
    void SendGradeChange(const GuildMemberEntry& entry, int grade);
    // The member context menu over the member of the last row click.
    bool CanOpenMenu(NameSpace_PopupMenu::InterPopupMenu* menu, int kind, int column,
                     int row) override;
    void OnMenuCommand(NameSpace_PopupMenu::InterPopupMenu* menu, int kind, int itemId,
                       const char* itemText) override;
    void RememberInvitee(int id, const char* name);
    // The notice editor's two commits: Enter takes the edit box, control 104 the input text.
    void CommitNotice(bool enter);

    // Answers (packet: header and payload, size the payload bytes present).
    void OnServerMessage(const uint8_t* packet, int length);
    void OnMemberMsg(const uint8_t* body, uint16_t headerId);
    void OnGuildInfo(const uint8_t* body, int size);
    void OnMarkData(const uint8_t* body);
    void OnGradeResult(const uint8_t* body, int size);
    void OnGuildResult(const uint8_t* body);
    void OnNoticeResult(const uint8_t* body);
    void OnAmountNotice(const uint8_t* body);
    void OnHonourResult(const uint8_t* body);

    // Honour transfer (state 0 none, 3 amount, 4 confirmation) and the quiz.
    void SetHonourMode(int state);
    bool IsHonourTransferOpen() const;
    void SendHonourTransfer(const char* name, int32_t amount);
    void ConfirmHonourAmount();
    void ToggleQuiz(const uint8_t* question);
    void TickQuiz(float seconds);
    void SendQuizAnswer();
    bool QuizShown() const;
    // The map change clears the war-entered flag.
    void OnMapLoad() { warEntered = 0; }
    void DrawMark();

    // The guild war (src/windows/social/guild/GuildWindowWar.cpp): the entry checks and request, the
    // participants the master names, the arrival reports and the state messages.
    bool CanEnterGuildWar();
    bool RequestGuildWarEntry(int32_t field, int32_t ignored = 0);
    void SetWarEntered() { warEntered = 1; }
    // After a zone arrival (map -1: the map of the last zone move).
    void ReportWarArrival(int map = -1);
    void OnWarClosed();
    void BuildParticipantTables();
    void RefreshParticipantChecks(bool clear);
    void ToggleParticipant(int box);
    int CountSelectedParticipants() const;
    void OnParticipantRequest();
    void OnParticipantResult(int32_t result);
    void OnWarState(int16_t sub, int32_t value);
    // The return countdown's step of the frame (the lines at 20, 10 and 5 to 1 seconds).
    void TickWarReturn();
    // Fills the war request (4156 or 4149) into out (758 bytes); returns the bytes to send.
    int BuildWarRequest(uint16_t opcode, int32_t field, uint8_t* out) const;

    WarParticipantEntry warOfficers[kGuildMembers] = {};
    WarParticipantEntry warMembers[kGuildMembers] = {};
    std::vector<std::string> warSelectedNames;
    int32_t warBarrier = 0;
    uint8_t warReturnRunning = 0;
    int32_t warReturnMs = 0;
    uint32_t warReturnDue = 0;

    GuildInfoBlock info{};
    char notice[kGuildNoticeSize] = {};
    char gradeTitles[kGuildGrades][kGuildTitleSize] = {};  // grades 6, 5, 4, 3, 2, 1
    int16_t inviteeId = -1;
    char inviteeName[15] = {};
    int32_t inviterId = 0;
    char gradeTarget[15] = {};
    int32_t requestedGrade = 0;
    uint8_t handoverNoticed = 0;
    int selectedList = -1;
    uint8_t warEntered = 0;
    int honourState = 0;
    char honourTarget[15] = {};
    char menuTarget[15] = {};  // the member the context menu was opened over
    int32_t honourAmount = 0;
    int16_t quizId = 0;
    float quizElapsed = 0;
    int32_t quizValue = 0;
    int onlineShown = 0;

    InterWindow* frame = nullptr;
    TextBox* nameText = nullptr;
    TextBox* levelText = nullptr;
    TextBox* valueText = nullptr;
    TextBox* onlineText = nullptr;
    TextBox* totalText = nullptr;
    TextBox* noticeText = nullptr;
    TextBox* honourText = nullptr;
    Board* officers = nullptr;
    Board* members = nullptr;
    InterWindow* inviteBox = nullptr;
    InterSTATIC* inviteText = nullptr;
    InterWindow* leaveBox = nullptr;
    InterSTATIC* leaveText = nullptr;
    InterWindow* editor = nullptr;
    EditBox* editorBox = nullptr;
    InterWindow* honourBox = nullptr;
    EditBox* honourEdit = nullptr;
    InterWindow* honourConfirm = nullptr;
    InterSTATIC* honourConfirmText = nullptr;
    InterWindow* quizBox = nullptr;
    InterSTATIC* quizText = nullptr;
    InterSTATIC* quizCountdown = nullptr;
    EditBox* quizAnswer = nullptr;
    rozu::cTexture* mark = nullptr;

    // The row popups of both lists, by list and row.
    std::vector<PopupTemp*> officerPopups, memberPopups;
    std::unique_ptr<INTERBASE> relays[2];

private:
    void OnCommand(int id);
    void OnDoubleClick(intptr_t row, intptr_t board);
    void OnRowClick(intptr_t row, intptr_t board);
    void OnPopupChoice(int item);
    void FillGradePopups();
    void ClearRows();
    const GuildMemberEntry* SelectedEntry() const;
    const GuildMemberEntry* EntryNamed(const char* name) const;
    void ShowBox(InterWindow* box, bool show);
    void LoadMark();
};

// Process-wide sort toggles of the presence and level heads (both 1 at start).
extern int16_t GuildPresenceToggle;
extern int16_t GuildLevelToggle;
