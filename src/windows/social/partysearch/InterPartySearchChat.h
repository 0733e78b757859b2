#pragma once
// One private conversation that began on the party search board: a small window with the
// partner's name, the lines both sides wrote (each shown only when the server relays it back),
// an input line of 80 characters and, in the party leader's form, a button that invites the
// partner into the party. The board owns ten of them and reuses the hidden ones.
#include <cstdint>
#include <string>

#include "ui/INTERBASE.h"

class BoxMessage;
class ButtonClass;
class EditBox;
class InterPartySearch;
class InterSTATIC;
class InterWindow;
class MessageUnit;

extern const char* const kPartySearchLeaderImage;
extern const char* const kPartySearchUserImage;
extern const char* const kPartySearchInviteImage;
extern const char* const kPartySearchCloseImage;

class InterPartySearchChat : public INTERBASE {
public:
    InterPartySearchChat(InterPartySearch* board, int partnerId, const char* partnerName);
    ~InterPartySearchChat() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Open(int partnerId, const char* partnerName, bool leader);
    bool IsShown() const;
    int GetPartnerId() const { return partnerId; }
    const char* GetPartnerName() const { return partnerName.c_str(); }
    bool HasPartnerLeft() const { return partnerLeft != 0; }
    void AddLine(MessageUnit* unit);
    // A line of the conversation (channel 203) with its flag and colour.
    void AddText(const char* text, uint32_t flag, uint32_t colour);
    void MarkPartnerLeft(bool left);
    void SetShown(bool shown);
    void BringToFront();
    void ClearInput();
    void SendLine();
    void OnChatLine(const uint8_t* packet, int length);
    void InviteToParty();
    void SendLeave();
    // The form the window was opened in: the leader's shows the invite button.
    bool LeaderForm() const { return leaderForm; }

    uint8_t partnerLeft = 0;
    std::string partnerName;
    int16_t partnerId = -1;
    bool leaderForm = false;
    InterWindow* frame = nullptr;
    ButtonClass* inviteButton = nullptr;
    BoxMessage* box = nullptr;
    InterSTATIC* title = nullptr;
    InterSTATIC* partnerLabel = nullptr;
    EditBox* input = nullptr;

private:
    InterPartySearch* board_ = nullptr;
};

// The control request of the party-search chat (opcode 6148, 24 bytes) into out.
int BuildPartySearchControl(uint8_t* out, int ownId, int otherId, const char* otherName,
                            uint8_t sub);
