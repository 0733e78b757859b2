#pragma once
// The arena war fought on map 25900. The NPC dialogue box enters it through this window (request
// 289 action 10); the server's answers (opcode 290) bring the entry result, a yes/no offer, the
// announcement of the champion who steps into the arena (a full-screen picture), the countdown,
// the members of both sides on a board (Caps Lock) and the end with a leave button. The box does
// not forward packets to this window: it acts on the dispatcher's own delivery (extra 0).
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/INTERBASE.h"

class InterWindow;
class InterSTATIC;
class InterTextOutput;
class InterMsgBox;
class InterTimer;
class ButtonClass;
class Board;
namespace rozu {
class cTexture;
}

namespace ArenaOpcode {
constexpr uint16_t kRequest = 289;
constexpr uint16_t kAnswer = 290;
}  // namespace ArenaOpcode

constexpr int kArenaMap = 25900;
constexpr int kArenaMessageSize = 12;
constexpr int kArenaMemberRecordSize = 40;
constexpr int kArenaMembersMin = 40;
// The member list's buffer: a count and 24 records.
constexpr int kArenaMembersMax = 964;
constexpr int kArenaMembersMaxRecords = 24;
constexpr uint32_t kArenaWaitMs = 15000;
constexpr uint32_t kArenaPictureMs = 5000;
constexpr const char* kArenaMusic = "BGM25900_B1.mp3";
constexpr const char* kArenaStandByPicture = "..\\datas\\interface\\data\\Toogi_War_StandBy.bmp";
constexpr const char* kArenaBoardPicture = "..\\datas\\interface\\data\\Toogi_War_State_Board.bmp";
extern const char* const kArenaChampionPictures[6];

// Answer 290's 12-byte body (request 289 has the same layout: action, 0, value).
struct ArenaMessage {
    uint32_t kind = 0;
    int32_t result = 0;
    uint32_t value = 0;
    static ArenaMessage Read(const uint8_t* body12);
};

struct ArenaMemberRecord {
    uint8_t side = 0;
    char name[16] = {};
    int16_t valueA = 0, valueB = 0, rankKey = 0, valueD = 0;
    uint32_t more[4] = {};  // kept, not shown
    static ArenaMemberRecord Read(const uint8_t* record40);
};

// The champion (1..6) an announced NPC kind stands for; -1 for a kind not in the arena.
int ArenaChampion(uint32_t npcKind);

// What the window reaches outside itself; an unset link does nothing.
struct ArenaWarLinks {
    std::function<void(const char* file)> playMapMusic;
    std::function<void()> stopMusic;
    // The sound manager is on and the music volume option is above 0.
    std::function<bool()> musicOn;
    // The music volume option applied again.
    std::function<void()> applyMusicVolume;
    // A sound at the own character's place.
    std::function<void(const char* path)> playOwnSound;
    // The mini map to its first form.
    std::function<void()> miniMapFirstForm;
};
ArenaWarLinks& ArenaWarWindow();

class InterNpcWarToogi : public INTERBASE {
public:
    explicit InterNpcWarToogi(OBJECT* box);
    ~InterNpcWarToogi() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SendArenaRequest(uint32_t action, uint32_t zero, uint32_t value);
    void ShowPart(int part, bool show);
    void Reset();
    void SendNpcClose();
    void FillBoards();
    // The server's packet with the received length.
    void OnPacket(const uint8_t* packet, int length);

    int32_t npcNumber = -1;
    bool standByShown = false;
    rozu::cTexture* standByPicture = nullptr;
    int stage = 48;
    InterTimer* clock = nullptr;
    uint32_t offeredValue = 0;
    InterMsgBox* messageBox = nullptr;
    int champion = -1;
    uint32_t phaseTimes[2] = {};
    bool musicPending = false;
    rozu::cTexture* championPictures[6] = {};
    int announcementPhase = 0;
    InterWindow* resultDialog = nullptr;
    InterWindow* messageDialog = nullptr;
    InterSTATIC* dialogTitles[2] = {};
    InterTextOutput* dialogTexts[2] = {};  // result, message
    InterWindow* leaveFrame = nullptr;
    std::vector<ArenaMemberRecord> members[2];
    InterWindow* boardFrame = nullptr;
    Board* boards[2] = {};
    InterWindow* questionBox = nullptr;
    InterSTATIC* questionText = nullptr;
    // What the last draw showed: the champion's picture (-1 none) and the stand-by picture.
    int lastChampionDrawn = -1;
    bool lastStandByDrawn = false;

private:
    void OnAnswer(const ArenaMessage& m, const uint8_t* body, int size);
    void OnMembers(const uint8_t* body, int size, uint32_t length);
    void Button(int id);
    void Update();
    void Draw();
};

// The arena window in the box's registry (function kind 168) and the links it reads.
void InstallArenaWar();
