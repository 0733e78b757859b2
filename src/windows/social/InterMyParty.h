#pragma once
// The own party panel beside the HUD's status box (the information line, leaving, the four
// party kind boxes and the four sharing-rule boxes) and the leader's menu of one member row
// (give the leadership, put the member out). Both only ask the server; the party window sets
// the boxes again from the answers.
#include <cstdint>

#include "ui/INTERBASE.h"

class ButtonClass;
class CheckBoxClass;
class InterParty;
class InterSTATIC;
class InterWindow;

constexpr int kMyPartyInfoId = 0, kMyPartyLeaveId = 1, kMyPartyKindFirstId = 2;
constexpr int kMyPartyOkId = 10, kMyPartyCancelId = 11, kMyPartyRuleFirstId = 20;
constexpr int kMemberMenuFirstId = 99, kMemberMenuSecondId = 1;
constexpr int kMyPartyDx = 194;

extern const char* const kMyPartyPanelImage;
extern const char* const kMemberMenuImage;
extern const char* const kMsgBoxImage;

class InterMyParty : public INTERBASE {
public:
    // hud: the HUD's status box frame the panel follows.
    InterMyParty(int x, int y, OBJECT* hudOwner, InterWindow* hudFrame);
    ~InterMyParty() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Show(bool show);
    bool Shown() const;
    // Unchecks the four rule boxes and checks the one of rule 0..3 (none for another value).
    void SetSharingRule(int rule);
    void EnableLeaderBoxes(bool on);
    // Two bits per kind box (bit 2k + 1 apply, 2k checked), from box 0 up to the first pair
    // whose apply bit is clear.
    void SetPartyKindBoxes(int value);
    int CheckedRule() const;
    int CheckedKind() const;

    InterWindow* panel = nullptr;
    InterWindow* hudFrame = nullptr;
    InterWindow* leaveBox = nullptr;
    CheckBoxClass* kindBoxes[4] = {};
    CheckBoxClass* ruleBoxes[4] = {};
    uint8_t hover = 0;

private:
    void OnClick(int id);
};

class InterMemberParty : public INTERBASE {
public:
    InterMemberParty(int x, int y, InterParty* owner);
    ~InterMemberParty() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Show(bool show);
    bool Shown() const;

    InterParty* party = nullptr;
    InterWindow* menu = nullptr;
    InterWindow* confirmBox = nullptr;
    uint8_t hover = 0;
};

// The own party panel while the HUD holds one, else null.
InterMyParty* TheMyPartyPanel();

// A centred message box with its text, OK and cancel (the leave and put-out confirmations).
InterWindow* MakePartyConfirmBox(OBJECT* owner, int text);
