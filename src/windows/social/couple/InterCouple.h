#pragma once
// The couple windows: the invisible container InterCouple (the manager's couple slot) and its
// sub-windows, the couple status (the keeper of the own CoupleRecord), the proposal, the gifts
// and the break-up. Every couple window hears every couple packet through Receive's copy to
// the interface objects (extra 0) and acts on its own commands and answer codes.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "ui/INTERBASE.h"
#include "windows/social/couple/CouplePacket.h"

class ButtonClass;
class EditBox;
class GageBar;
class InterMsgBox;
class InterSTATIC;
class InterWindow;
class ListCtrl;

// What the couple windows ask of the windows and the character around them.
struct CoupleWindowLinks {
    std::function<int()> ownGender;
    std::function<int()> ownClass;
    // The own character's active class and gender couple techniques (character values 107).
    std::function<uint64_t(int which)> activeCoupleTechnique;
    // The own target when it is another player: its name and gender.
    std::function<bool(std::string* name, int* gender)> targetPlayer;
    // The HUD's quick-slot list, its refresh (message 1074), its notice box.
    std::function<ListCtrl*()> quickSlots;
    std::function<void()> refreshHud;
    std::function<void(int text)> showNotice;
    // The shortcut file of the own character is written.
    std::function<void()> saveShortcuts;
    // The character status window's info page.
    std::function<void()> refreshStatusInfo;
    // Message 1028 to the camera: 0 the close-up, 1 back from it.
    std::function<void(int param)> camera;
    // The inventory window is closed when it is open.
    std::function<void()> closeInventory;
    // Auto-play runs with its couple-gift option on: gifts are accepted at once.
    std::function<bool()> autoAcceptGifts;
};
CoupleWindowLinks& CoupleWindow();

class InterCouple;

class InterCoupleStatus : public INTERBASE {
public:
    explicit InterCoupleStatus(InterCouple* owner);
    ~InterCoupleStatus() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    const CoupleRecord* GetCoupleInfo() const { return &record; }
    ListCtrl* GetTechniqueList() const { return techniques; }
    bool IsShown() const;
    bool Show(bool show);
    void OnCoupleRecord(const uint8_t* packet, int length);
    void OnCoupleAnswer(const CouplePacket& p);
    // The labels, the clean-ups and the notice from the record (named apart from the frame's
    // per-draw refresh of its owner, which must not run this).
    void RefreshStatus();
    void UpdateLayout();

    CoupleRecord record;
    InterWindow* frame = nullptr;
    InterSTATIC* title = nullptr;
    InterSTATIC* level = nullptr;
    InterSTATIC* leftName = nullptr;
    InterSTATIC* rightName = nullptr;
    GageBar* gauge = nullptr;
    ButtonClass* linkButton = nullptr;
    InterSTATIC* weddingDate = nullptr;
    ListCtrl* techniques = nullptr;
    uint8_t breakUpNoticeShown = 0;
    // What the gauge and the link button were last given.
    int64_t gaugeValue = 0, gaugeMaximum = 1;
    std::string linkImage;
    bool linkShown = true;
    std::string background;
};

class InterCouplePropose : public INTERBASE {
public:
    explicit InterCouplePropose(InterCouple* owner);
    ~InterCouplePropose() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    bool Open(int kind, bool show, const char* name);
    bool IsShown(int which) const;
    void ProposeTo(const char* ownName, const char* targetName);
    void SendNumberCommand(int command, int value, const char* first, const char* second,
                           int32_t arg1, int32_t arg2, int32_t arg3);
    void OnOk();
    void OnProposal(const CouplePacket& p);
    void OnCoupleAnswer(const CouplePacket& p);
    void OnBoxAnswer(intptr_t box, intptr_t answer);
    void Recentre();

    double receivedTime = 0;
    CouplePacket received;
    CouplePacket outgoing;
    InterMsgBox* acceptBox = nullptr;
    InterMsgBox* confirmBox = nullptr;
    InterMsgBox* resultBox = nullptr;
    InterWindow* frame = nullptr;
    EditBox* nameBox = nullptr;
};

class InterCoupleGift : public INTERBASE {
public:
    explicit InterCoupleGift(InterCouple* owner);
    ~InterCoupleGift() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    bool PrepareGift(uint64_t itemId, int slot, int listId);
    bool ShowPart(int part, bool show);
    bool IsShown(int part) const;
    void SendGift();
    void AcceptGift();
    void RefuseGift();
    void OnGiftNotification(const CouplePacket& p);
    void OnCoupleAnswer(const CouplePacket& p);
    void Blink();

    struct Gift {
        int32_t args[3] = {-1, 0, 0};
        uint64_t ItemId() const {
            return uint64_t{static_cast<uint32_t>(args[1])} |
                   uint64_t{static_cast<uint32_t>(args[2])} << 32;
        }
    };
    int32_t sourceList = -1;
    int32_t sourceSlot = -1;
    uint64_t giftItemId = 0;
    // The gifts that arrived and wait for their answer, the oldest first.
    std::deque<Gift> arrived;
    InterWindow* buttonWindow = nullptr;
    InterWindow* sendFrame = nullptr;
    ListCtrl* sendList = nullptr;
    InterWindow* receiveFrame = nullptr;
    ListCtrl* receiveList = nullptr;

private:
    void Answer(int value);
};

class InterCoupleBreakUp : public INTERBASE {
public:
    explicit InterCoupleBreakUp(InterCouple* owner);
    ~InterCoupleBreakUp() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Open(int kind, bool show);
    void OnBoxAnswer(int box, intptr_t answer);
    void OnCoupleAnswer(const CouplePacket& p);
    InterMsgBox* Box(int kind) const { return kind >= 0 && kind < 4 ? boxes[kind] : nullptr; }

    InterMsgBox* boxes[4] = {};
    CouplePacket partnerRequest;

private:
    void Send(int command, int value);
};

class InterMarriageAdmission;
class InterMarriageInvitation;
class InterMarriageWeding;
class InterMarriageRing;

class InterCouple : public INTERBASE {
public:
    explicit InterCouple(OBJECT* owner);
    ~InterCouple() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    InterCoupleStatus* GetCoupleStatus() const { return status; }
    InterCoupleBreakUp* GetBreakUp() const { return breakUp; }
    InterCoupleGift* GetGift() const { return gift; }
    InterCouplePropose* GetPropose() const { return proposal; }
    InterMarriageAdmission* GetAdmission() const { return admission; }
    InterMarriageInvitation* GetInvitation() const { return invitation; }
    InterMarriageWeding* GetWedding() const { return wedding; }
    InterMarriageRing* GetRing() const { return ring; }
    // The gift items go to the gift window (false: it took the item); every other item true.
    bool OnGiftItemUse(uint64_t itemId, int slot, int listId);

    InterCoupleBreakUp* breakUp = nullptr;
    InterCoupleGift* gift = nullptr;
    InterCouplePropose* proposal = nullptr;
    InterCoupleStatus* status = nullptr;
    InterMarriageAdmission* admission = nullptr;
    InterMarriageInvitation* invitation = nullptr;
    InterMarriageWeding* wedding = nullptr;
    InterMarriageRing* ring = nullptr;
};

// The own couple record (null before the couple windows exist).
const CoupleRecord* OwnCoupleRecord();
// A couple request from the own character: names cut to 14, 74 bytes sent.
void SendCoupleRequest(const CouplePacket& p);
