#pragma once
// The guild call: a call item asks the server to call the guild's members (5682, with the guild
// id of the guild window's record); the server's list (5683) opens the window, which asks for
// the guild's information again (232) and lists the members from the answer (233); its notices
// (5685 refuse only, 5686 accept or refuse) open the confirmation box whose buttons answer
// (5689), and the result (5688) closes both. Each row has a check box (at most nine checked in
// the two lists together) and, for a present member, a grade menu.
#include <cstdint>
#include <vector>

#include "ui/INTERBASE.h"
#include "windows/social/GuildRecord.h"

class InterWindow;

constexpr const char* kCallFrameImage = "..\\datas\\interface\\data\\New_Munpa.bmp";
constexpr const char* kCallBoxImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";
constexpr int kCallListMembers = 49;
constexpr int kCallListBytes = 4 + 49 + 49 * 15 + 49 * 2 + 49;  // 935
// With this many rows checked in the two lists together a further check is refused.
constexpr int kCallCheckLimit = 8;
constexpr uint16_t kGuildRecordRequest = 232;

namespace GuildCallOpcode {
constexpr uint16_t kRequest = 5682;
constexpr uint16_t kList = 5683;
constexpr uint16_t kNoticeRefuse = 5685;
constexpr uint16_t kNoticeAsk = 5686;
constexpr uint16_t kResult = 5688;
constexpr uint16_t kAnswer = 5689;
}  // namespace GuildCallOpcode

// The maps where a call item does not work.
bool GuildCallRefusedOn(int map);

class Board;
class PopupTemp;

class InterCallToGuild : public INTERBASE {
public:
    explicit InterCallToGuild(OBJECT* owner);
    ~InterCallToGuild() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void CheckUseItem(int slot, int list, uint32_t idLow, uint32_t idHigh);
    void OnPacket(const uint8_t* packet, int length);
    void Open(bool open);
    bool Shown() const;
    void ShowConfirmBox(bool show, int page = 0);
    bool BoxShown() const { return boxPage >= 0; }
    void Cancel();
    // The rows checked in the two lists together.
    int CheckedRows() const;
    void SortBy(int header);
    void FillGradePopups();
    void CloseMemberPopups();
    // The guild's information is asked for and not yet answered.
    bool RecordPending() const { return recordPending; }

    int16_t middleDirection = 1;
    int16_t rightDirection = 1;
    GuildRecord record{};
    GuildMemberEntry members[kGuildMembers] = {};
    // The grade titles the row menus show, grade 6 first.
    char gradeTitles[kGuildGrades][kGuildTitleSize] = {};
    int boxPage = -1;
    InterWindow* frame = nullptr;
    InterWindow* box = nullptr;
    // The members the call reaches: grades 2 to 6 above, the plain members (grade 1) below.
    Board* officerList = nullptr;
    Board* memberList = nullptr;

private:
    void FillFromNotice(const uint8_t* body);
    void RebuildLists();
    void ClearRows();
    void TakeGuildRecord();
    void RequestGuildRecord();
    void OnGuildInfo(const uint8_t* packet, int length);
    void OnRowCheck();
    void Answer(uint32_t answer);

    bool recordPending = false;
    std::vector<PopupTemp*> popups;
};
