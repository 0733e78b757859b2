#pragma once
// The party window: the rows of the other party members under the own status box (name, HP
// gauge, pet mark, the leader's member menu), the invitation dialog, and the party state the
// whole client reads. The state lives outside the window object so that the readers need no
// window pointer; the window's constructor makes the rows and its destructor takes them away.
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"
#include "windows/social/PartyPackets.h"

class ButtonClass;
class GageBar;
class InterMemberParty;
class InterMyParty;
class InterSTATIC;
class InterWindow;
class ListCtrl;
class TextBox;

constexpr int kPartyDrawLevel = 17;
constexpr int kPartyRowButtonId = 80, kPartyPetMarkId = 81;
// The row's select list: a click on the row selects its member.
constexpr int kPartySelectListId = 20;
constexpr int kPartyCancelId = 97, kPartyAcceptId = 98, kPartyRefuseId = 99;
constexpr uint32_t kPartyNameColour = 0xFFFFFFFFu;
constexpr uint32_t kPartyLeaderColour = 0xFFFFFF00u;
constexpr uint32_t kPartyHighlightColour = 0xFFFC954Au;
// An invitation or answer the server never answers stops blocking new ones after this long.
constexpr uint32_t kPartyPendingMs = 30000;
constexpr int kPartyDialogY = 95;
constexpr int kPartyJobLowRows = 6, kPartyJobLowRowsDy = 19;
// The kind box values of party kinds 1 to 4 for InterMyParty::SetPartyKindBoxes.
constexpr int kPartyKindBoxValues[4] = {171, 174, 186, 234};

extern const char* const kPartyBoxImage;
extern const char* const kPartyGaugeImage;
extern const char* const kPartyRowButtonImage;
extern const char* const kPartyPetMarkImage;
extern const char* const kPartyStatusBoxImage;
extern const char* const kPartyWaitPageImage;
extern const char* const kPartyInvitePageImage;

// One member row: the member's values and the row's controls (children of its frame).
class PartyMember : public INTERBASE {
public:
    PartyMember();
    ~PartyMember() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // Empty: id -1, absent, hidden frame, no name; the leader flag as given.
    void Clear(bool keepLeader);
    int Percent() const;
    // The member id and the select list's owner id change together (-1 for an empty row).
    void SetMemberId(int16_t id);

    uint8_t present = 0;
    int16_t memberId = -1;
    char memberName[kPartyNameSize] = {};
    uint16_t hp = 0, hpMax = 1, second = 0, secondMax = 1;
    int32_t rowWidth = 0, rowHeight = 0;
    uint8_t leader = 0;
    InterWindow* frame = nullptr;
    TextBox* nameText = nullptr;
    GageBar* gauge = nullptr;
    ButtonClass* rowButton = nullptr;
    ButtonClass* petMark = nullptr;
    ListCtrl* selectList = nullptr;
    InterMemberParty* menu = nullptr;
};

// The party state: one for the whole client. The two pending flags are the HUD's
// (PartyInvitePending, PartyRequestPending), shared with every sender of invitations.
struct PartyStateData {
    PartyMember* rows[kPartyRows] = {};
    uint8_t inParty = 0;
    int32_t leaderId = -1;
    char leaderName[kPartyNameSize] = {};
    uint16_t kind = 1;
    int16_t value = 0;
    int32_t sharingRule = -1;
    uint16_t counterpartId = 0;
    uint16_t inviterId = 0;
    int32_t selectedMemberId = -1;
    // The tick the pending flags were last seen set at (0 while both are clear).
    uint32_t pendingSince = 0;
    // The cursor's party invite mode: the next press invites the picked character.
    uint8_t inviteMode = 0;
};
PartyStateData& PartyState();
// Back to the state outside a party (and the pending flags cleared); tests call it.
void ResetPartyState();

// The readers the other subsystems use.
bool PartyHasMember(int32_t id);        // in a party and a present row holds the id
const char* PartyMemberName(int32_t id);  // that row's name, or null
int PartyMemberIds(int32_t ids[kPartyRows]);  // the present rows' ids; their number
bool OwnLeadsParty();
// Bit i set when row i is present.
int PartyPresentMask();

// What the party window needs of the windows and the world around it.
struct PartyWindowLinkSet {
    // The own party panel (built by the HUD) and the loot window (for the leader's choice).
    std::function<InterMyParty*()> myParty;
    std::function<void(int index, const char* name)> setLootName;
    // The premium charm window's frame is shown: the invitation dialog may not open.
    std::function<bool()> premiumCharmOpen;
    // The personal shop is busy.
    std::function<bool()> shopBusy;
    // The active party charm (the first bag slot's item with its alternate icon on).
    std::function<bool()> partyCharmOn;
    // PlayInterfaceSound (2, n, 0, own id).
    std::function<void(int number)> voice;
    // The object the cursor picked last: its class id and character id; false for none.
    std::function<bool(int* classId, int32_t* characterId)> pickedTarget;
    // A target of the other side on the maps of set 4001.
    std::function<bool(int32_t characterId)> otherSide;
    // The exit window's pending-operation count (+1 or -1) and the broadcast of 1073.
    std::function<void(int delta)> exitPending;
    std::function<void()> broadcastLeft;
    // owner: pets: whether the character named so (in the other-players table) has a pet out;
    // -1 when no record carries the name.
    std::function<int(const char* name)> memberHasPet;
    // The own character's job (job 6 moves the rows down).
    std::function<int()> ownJob;
};
PartyWindowLinkSet& PartyWindowLinks();

class InterParty : public INTERBASE {
public:
    explicit InterParty(OBJECT* owner);
    ~InterParty() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void OnPacket(const uint8_t* packet, int length);

    // Requests (the pending flags guard the invitations).
    bool SendInvite(uint16_t target, int sent);
    bool SendInviteByName(const char* name);
    void InviteTarget();
    void SendMemberCommand(uint16_t command);
    void SendPartyKind(uint16_t kind);
    void SendSharingRule(uint16_t rule);
    void SendLeave();

    // The answers.
    void OnMemberNotice(const uint8_t* packet, int length);
    void OnPartyKindResult(const uint8_t* packet, int length);
    void OnPartyRequest(const uint8_t* packet, int length);
    void OnInviteCancelled(const uint8_t* packet, int length);
    void OnJoinResult(const uint8_t* packet, int length);
    void OnPartyChange(const uint8_t* packet, int length);
    void OnMemberList(const uint8_t* packet, int length);
    void ShowPetGauges(uint8_t* packet, int length);

    void RemoveMember(int32_t id);
    void LayoutRows();
    void HighlightMember(int32_t id);
    void HidePetGauge(int32_t petId);
    void ShowPetMarkFor(int32_t petId);
    int32_t GetMemberUnderMouse();
    // Showing is refused (text 878) while the premium charm window is open; a refused dialog
    // stays hidden.
    bool ShowDialog(bool show);
    void SyncPartyKindBoxes(int kind);
    bool DialogShown() const;
    int DialogPage() const;

    InterWindow* dialog = nullptr;
    InterSTATIC* waitText = nullptr;
    InterSTATIC* inviteText = nullptr;
    int32_t savedRows[kPartyRows][2] = {};

private:
    void BuildRows();
    void BuildDialog();
    void OnDialogButton(int id);
    void OpenMemberMenu();
    void ClearPending();
    void ResetParty();
    void LeaderLines(int32_t oldId, int32_t newId);
    void SetLeader(int32_t id, const char* name);
    void CheckPendingTimeout();
    void ShowRow(PartyMember* row, bool show);
    int hs_ = 0, hb_ = 0;
};

// The party window while the interface manager holds one, else null.
InterParty* ThePartyWindow();
