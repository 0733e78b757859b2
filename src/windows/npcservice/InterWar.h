#pragma once
// The overlay of the side-against-side war: the line of war notices across the screen, both
// sides' scores beside the VS picture, the result banner at the end, and the yes/no box with
// which a side's leader answers a challenge. It keeps the war's program-wide state (WarState)
// from the server's notices 186, 5728 and 5730 and sends the challenges (5729).
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"

class InterWindow;
class TextBox;
class InterSTATIC;
class ScoreBox;
namespace rozu {
class cTexture;
}

namespace WarOpcode {
constexpr uint16_t kNotice = 186;
constexpr uint16_t kLeaders = 5728;
constexpr uint16_t kChallengeRequest = 5729;
constexpr uint16_t kChallengeNotice = 5730;
}  // namespace WarOpcode

constexpr int kWarChallengeSize = 22;
constexpr int kWarLeaderNoticeSize = 34;
constexpr int kFactionNpcSideTwo = 15121;
constexpr int kFactionNpcSideOne = 15122;
extern const char* const kFactionChallengeNameSideTwo;  // "1512115121"
extern const char* const kFactionChallengeNameSideOne;  // "1512215122"

extern const char* const kWarVsPicture;
extern const char* const kWarSideOneLabel;
extern const char* const kWarSideTwoLabel;
extern const char* const kWarResultPictures[4];
extern const char* const kWarQuestionPicture;

// The minimum body of a war notice of that kind; -1 for a kind the overlay does not handle.
int WarNoticeMinimum(int kind);
// The minutes of a time notice: whole minutes, one more from 30 seconds on.
int WarNoticeMinutes(int seconds);

// What the overlay asks of the characters and the rest of the interface. Filled by the war
// install; a missing link reads as "nobody there".
struct WarWindowLinks {
    std::function<int()> ownSide;
    std::function<bool(int id)> characterKnown;       // a player (class 49) with this id
    std::function<void(int id, bool on)> duelMark;    // its duel mark on or off
    std::function<bool(int id)> hasDuelMark;          // the own character when id is its own
    std::function<void(int id, bool on)> captainMark; // a player's captain marker
    // The first faction NPC of the kind gets its captain marker; false when there is none.
    std::function<bool(int kind)> markFactionNpc;
    // Every other player and every NPC loses its captain marker.
    std::function<void()> clearCaptainMarks;
    // The war's end for every other player: toggles off for a duel-marked one, marks cleared.
    std::function<void()> endWarMarks;
    std::function<void(bool on)> macroToggles;   // actions 8000006 and 8000007
    std::function<void(int mode)> setMapMode;
    std::function<void()> openGates;             // 1118 with -1 to the terrain, 0 queued
    std::function<const char*(int kind)> npcName; // the NPC data table's display name
};
WarWindowLinks& WarWindow();

class InterWar : public INTERBASE {
public:
    explicit InterWar(OBJECT* manager);
    ~InterWar() override;

    void SendChallenge(const char* name, uint16_t value, uint8_t side);
    void SendFactionChallenge();
    void SendChallengeAccept();
    void SendChallengeRefuse();
    void SendWarChatLine(int text);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowMessageLine(bool show);
    void ShowScores(bool show);
    void ShowResultBanner(bool show);
    void ShowQuestion(bool show);
    // The server's packets (header and body) with the received length.
    void OnPacket(const uint8_t* packet, int length);

    InterWindow* messageFrame = nullptr;
    TextBox* messageText = nullptr;
    bool vsShown = false;
    rozu::cTexture* vsPicture = nullptr;
    int32_t vsX = 0, vsY = 40, vsW = 0, vsH = 0;
    InterWindow* leftFrame = nullptr;
    ScoreBox* leftScore = nullptr;
    InterWindow* rightFrame = nullptr;
    ScoreBox* rightScore = nullptr;
    rozu::cTexture* resultPictures[4] = {};
    int32_t bannerX = 0, bannerY = 0, bannerW = 0, bannerH = 0;
    uint32_t bannerStart = 0;
    uint32_t messageTick = 0;
    uint32_t bannerColours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    int16_t result = 1;
    InterWindow* questionBox = nullptr;
    InterSTATIC* questionText = nullptr;
    char npcNameSideOne[64] = {};  // NPC 15122
    char npcNameSideTwo[64] = {};  // NPC 15121
    int16_t leaderId[2] = {-1, -1};   // [0] side one, [1] side two
    int16_t captainId[2] = {-1, -1};  // [0] side one, [1] side two
    int32_t digitWidth = 0, digitHeight = 0;
    // The picture the last banner draw used (-1 none) and its alpha.
    int lastBannerPicture = -1;
    int lastBannerAlpha = 0;

    // Clears the captain markers and empties each side's captain name whose holder lost its
    // marker (command 11 before the new captain is set).
    void ClearCaptainMarkers();

private:
    void OnNotice(const uint8_t* body, int size);
    void OnLeaders(const uint8_t* body);
    void OnChallenge(const uint8_t* body);
    void SetMessage(const char* line);
    void SetTimeMessage(int seconds, int plainText, int unitText);
    void SetScores(int left, int right);
    void DrawBanner();
    void Send5729(uint16_t sizeWord, uint16_t command, uint16_t kind, uint16_t id,
                  const char* name, uint8_t side);
};
