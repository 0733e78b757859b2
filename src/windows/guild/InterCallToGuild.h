#pragma once
// The guild call: a call item asks the server to call the guild's members (5682, with the guild
// id of the guild window's record); the server's list (5683) opens the window with the members,
// its notices (5685 refuse only, 5686 accept or refuse) open the confirmation box whose buttons
// answer (5689), and the result (5688) closes both.
#include <cstdint>
#include <vector>

#include "ui/INTERBASE.h"
#include "windows/social/GuildRecord.h"

class InterWindow;

constexpr const char* kCallFrameImage = "..\\datas\\interface\\data\\New_Munpa.bmp";
constexpr const char* kCallBoxImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";
constexpr int kCallListMembers = 49;
constexpr int kCallListBytes = 4 + 49 + 49 * 15 + 49 * 2 + 49;  // 935
// More rows than this checked in the two lists together refuse a further check.
constexpr int kCallCheckLimit = 8;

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
    // Checks (true) or unchecks a listed member's row; false when the check is refused.
    bool CheckRow(int index, bool on);
    int CheckedRows() const;
    void SortBy(int header);

    int16_t middleDirection = 1;
    int16_t rightDirection = 1;
    GuildRecord record{};
    GuildMemberEntry members[kGuildMembers] = {};
    std::vector<uint8_t> checked = std::vector<uint8_t>(kGuildMembers, 0);
    int boxPage = -1;
    InterWindow* frame = nullptr;
    InterWindow* box = nullptr;
    // The members the call reaches: grades 2 to 6 above, the plain members (grade 1) below.
    Board* officerList = nullptr;
    Board* memberList = nullptr;

private:
    void FillFromNotice(const uint8_t* body);
    void RebuildLists();
    void TakeGuildRecord();
    void Answer(uint32_t answer);
};
