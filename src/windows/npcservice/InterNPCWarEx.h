#pragma once
// The force war between side 1 and side 2: the server's message 8723 asks the entry question,
// opens the entry phase, the revival choice, the countdown, the battle, scores, texts, gates, a
// captain kill and the end; the window answers with request 8724. On map 801 it keeps both
// sides' member lists (8725, 8728) for the point board. It owns the kill cut-in (a short 3D
// scene of the two captains) and the death filter (a full-screen quad while dead).
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/INTERBASE.h"

class InterWindow;
class InterSTATIC;
class TextBox;
class ScoreBox;
class ButtonClass;
class Board;
class InterTimer;
class InterNPCWarTwo;
namespace rozu {
class cTexture;
}

namespace ForceWarOpcode {
constexpr uint16_t kMessage = 8723;
constexpr uint16_t kRequest = 8724;
constexpr uint16_t kMembers = 8725;
constexpr uint16_t kPlayerHp = 8727;
constexpr uint16_t kMember = 8728;
}  // namespace ForceWarOpcode

constexpr int kForceWarMessageSize = 32;
constexpr int kWarMemberRecordSize = 32;
constexpr int kForceWarMap = 801;
constexpr uint32_t kPromptTimeoutMs = 50000;

// The 32-byte body of 8723 and of request 8724.
struct ForceWarMessage {
    uint16_t sub = 0, warType = 0, warKey = 0, zero = 0;
    uint32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    static ForceWarMessage Read(const uint8_t* body32);
};

struct WarMemberRecord {
    uint32_t objectId = 0;
    uint8_t side = 0;
    char name[16] = {};
    uint8_t valueA = 0, valueB = 0, valueC = 0;
    int16_t valueD = 0, rankKey = 0, valueE = 0, valueF = 0;
    static WarMemberRecord Read(const uint8_t* record32);
};

// False on the maps where the entry question may not stay open.
bool AllowsWarPrompt(int map);
// Dense ranks of keys sorted highest first: equal keys share a rank, the next gets rank + 1.
std::vector<int> DenseRanks(const std::vector<int>& keysHighestFirst);
// A side's members, highest rank key first (equal keys keep their order): the boards' order.
std::vector<WarMemberRecord> ByRankKey(const std::vector<WarMemberRecord>& members);

// The 3D side of the kill cut-in: the two fighters' models, their motions and the scene draw.
// The model subsystem fills it; without one the cut-in runs its timing and draws its caption.
class WarCutInScene {
public:
    virtual ~WarCutInScene() = default;
    virtual void CreateFighter(int index, int npcKind, float x, float y, float z) = 0;
    virtual void PlayMotion(int index, int npcKind, int motion) = 0;
    // The motion advanced one frame; 0xFFFF when it has ended.
    virtual int Advance(int index) = 0;
    virtual float HitTime(int index) = 0;
    virtual float PlayTime(int index) = 0;
    virtual void AdvanceEffect(int cutInKind, float seconds) = 0;
    // The fighters drawn into the view (left, top, width, height) with the projection's planes;
    // striker: the index whose attack effect is drawn (scaled by effectScale).
    virtual void Draw(const int (&viewport)[4], float nearPlane, float farPlane, int finished,
                      int striker, int cutInKind, float effectScale) = 0;
};

// What the window asks of the rest of the client. Missing links read as "nothing there".
struct ForceWarLinks {
    std::function<int()> serverKind;
    std::function<void(int id, uint32_t hp, uint32_t maxHp)> playerHp;
    std::function<void(int id, bool on)> markPlayer;  // mark C
    std::function<void(int objectId)> targetObject;   // 1075 to the local player
    std::function<void(int map)> startLoading;
    std::function<void(const char* file)> playMapMusic;
    std::function<void()> stopMusic;
    std::function<void()> hideWindowsForBanner;        // inventory, status, options, arts
    // The filter's quad on the device: made (true when it exists now) or released.
    std::function<bool()> makeFilterQuad;
    std::function<void()> releaseFilterQuad;
    std::function<void()> drawFilterQuad;
    WarCutInScene* scene = nullptr;
};
ForceWarLinks& ForceWarWindow();

class InterNPCWarEx;

// The death filter: a full-screen quad blended over the world while the own character lies
// dead on a war map.
class InterNPCWarFilter : public INTERBASE {
public:
    explicit InterNPCWarFilter(InterNPCWarEx* owner);
    ~InterNPCWarFilter() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Set(bool on);
    bool on = false;
    bool hasQuad = false;
    int draws = 0;
};

class InterNPCWarEx : public INTERBASE {
public:
    explicit InterNPCWarEx(OBJECT* box);
    ~InterNPCWarEx() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SendWarRequest(int sub, uint32_t value);
    void ShowPart(int kind, bool show);
    void ResetWar();
    void SelectAutoTarget(int slot);
    void SetOwnTarget(int objectId);
    void ShowNoticeLine(const char* text, int line, int side);
    void ExpireNoticeLines();
    // The notice strip is shown while one of its lines has text.
    void ShowNoticeStrip();
    void FillBoards();
    void StartResultBanner();
    void DrawResultBanner();
    void DrawGauges();
    void SetWarFilter(bool on);
    // The kill cut-in (WarCutIn.cpp).
    void StartKillCutIn(int npcKind);
    void CreateCutInFighter(int index, int npcKind, float x, float y, float z, int motion);
    void StartCutInMotion(int index, int motion);
    void UpdateKillCutIn();
    void DrawKillCutIn();
    // The server's packets with the received length.
    void OnPacket(const uint8_t* packet, int length);

    int promptMode = 1;
    InterWindow* promptBox = nullptr;
    InterSTATIC* promptText = nullptr;
    uint32_t promptShownAt = 0;
    InterWindow* revivalBox = nullptr;
    int hudPhase = 0;
    int memberCount[2] = {};
    float score[2] = {};
    rozu::cTexture* gauges[3] = {};  // side 1, side 2, box
    int markedPlayer[2] = {-1, -1};
    InterTimer* clock = nullptr;
    InterWindow* noticeFrame = nullptr;
    TextBox* noticeLines[3] = {};
    uint32_t noticeTimes[3] = {};
    rozu::cTexture* vsPicture = nullptr;
    InterWindow* scoreFrames[2] = {};
    ScoreBox* scoreBoxes[2] = {};
    InterWindow* boardFrame = nullptr;
    Board* boards[2] = {};
    std::vector<WarMemberRecord> members[2];
    InterWindow* entryFrames[2] = {};
    ButtonClass* entryButtons[2] = {};
    InterWindow* leaveFrames[2] = {};
    InterWindow* autoTargetBox = nullptr;
    int autoTarget[3] = {};
    InterNPCWarFilter* filter = nullptr;
    InterNPCWarTwo* secondStage = nullptr;  // the HUD of war type 2 (map 4001)
    bool bannerOn = false;
    int bannerPhase = 1;
    uint32_t bannerTime = 0;
    float bannerScale[2] = {};
    int winner = 0;
    // The victory pictures: win j, win s, text j, text s, full-screen j, full-screen s.
    rozu::cTexture* bannerPictures[6] = {};
    int lastBanner[4] = {};  // the last banner draw's rectangle (x, y, width, height)
    uint16_t warType = 0;
    uint16_t warKey = 0;
    int warStage = 0;
    int32_t digitWidth = 0, digitHeight = 0;
    // The kill cut-in.
    uint8_t cutInKind = 0;
    bool endPending = false;
    float effectTime = 0;
    bool effectPlaying = false;
    int finishedFighter = -1;
    uint32_t finishTime = 0;
    struct Fighter {
        int npcKind = 0;
        int motion = 0;
    } fighters[2];
    rozu::cTexture* cutInPictures[5] = {};
    // What the last cut-in draw used: the view, the projection's planes and the caption's size
    // (0 x 0 when none was drawn).
    int lastViewport[4] = {};
    float lastNear = 0, lastFar = 0;
    int lastCaption[2] = {};
    int lastCaptionPicture = -1;
    int lastGauge[2] = {};  // the two gauge halves' widths at the last entry-phase draw

private:
    void OnWarMessage(const ForceWarMessage& m, const uint8_t* body, int size);
    void OnMembers(const uint8_t* body, int size);
    void OnMember(const uint8_t* body);
    void MoveScoreFrames();
    void Button(int id);
};
