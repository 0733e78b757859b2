#pragma once
// The chat window at the bottom left, above the main bar: the input line, the scrolling box of
// chat and system lines, the channel buttons, the input history, the flood limits of sending,
// every chat answer of the server and the shout banner above the box.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"
#include "windows/chat/ChatLinePacket.h"
#include "windows/chat/SlashCommands.h"

class BoxMessage;
class ButtonClass;
class CBalloonMng;
class CTextLinker;
class EditBox;
class InterWindow;
class MessageUnit;
namespace rozu {
class cTexture;
}

// Chat modes: the chat-type byte of a plain line.
namespace ChatMode {
constexpr uint8_t kNormal = 0;
constexpr uint8_t kShout = 1;
constexpr uint8_t kParty = 2;
constexpr uint8_t kGuild = 3;
constexpr uint8_t kWhisper = 4;
constexpr uint8_t kTrade = 5;
constexpr uint8_t kWar = 51;
constexpr uint8_t kNotify = 54;
}  // namespace ChatMode

namespace ChatOpcode {
constexpr uint16_t kShoutItemResult = 4102;
constexpr uint16_t kRankNotice = 5660;
constexpr uint16_t kSysText = 5693;
constexpr uint16_t kMoneyTarget = 5906;
constexpr uint16_t kNotice1 = 5907;
constexpr uint16_t kNotice2 = 5908;
constexpr uint16_t kCountNotice = 5911;
constexpr uint16_t kValueNotice = 5985;
constexpr uint16_t kBalloon = 9217;
}  // namespace ChatOpcode

constexpr int kChatHistory = 3;
constexpr int kChatHistorySize = 256;
constexpr int kChatPartnerSize = 20;
constexpr int kBannerSlots = 100;
constexpr int kChatButtons = 9;
constexpr uint32_t kFloodRepeatMs = 9000;
constexpr uint32_t kFloodBurstMs = 3000;
constexpr int kShoutLevel = 25;
constexpr int kWhisperLevel = 8;
constexpr uint32_t kBannerShowMs = 20001;
constexpr uint32_t kBannerTextClearMs = 18500;
constexpr uint32_t kChatNoticeShowMs = 10000;
constexpr uint32_t kReminderMs = 15000;
constexpr uint32_t kHourMs = 3600000;
constexpr int kFilterBufferSize = 277;
constexpr int kFilterLimit = 100;
constexpr int kBagSlotLimit = 114;

// Minimum payload bytes of each answer: a shorter packet changes nothing.
int ChatAnswerMinimum(uint16_t opcode);

// What the chat needs of the game and of the windows beside it. Each answer defaults to
// "none" (no character, no party, no window): the install fills those whose owners exist.
struct ChatWorldLinks {
    std::function<uint32_t()> now;  // GetTickCount
    std::function<const char*()> ownName;
    std::function<int32_t()> ownId;
    std::function<int()> ownLevel;
    std::function<bool()> inParty;
    std::function<int()> currentMap;
    std::function<bool()> messengerShown;
    // Another window owns the keyboard (auto-play text page, parcel, consignment input).
    std::function<bool()> keyboardTaken;
    // A modal input flag of the interface manager is set.
    std::function<bool()> modalInput;
    std::function<bool(const void* bytes, int n)> send;
    // The first other picked player's name for the W shortcut, or null.
    std::function<const char*()> pickedPlayerName;
    // The sender's speech balloon over its head (false when the object is not there).
    std::function<bool(int32_t objectId, const char* text, int kind)> chatBalloon;
    std::function<void(int32_t objectId)> balloonOff;
    std::function<CBalloonMng*()> balloons;
    std::function<void(const char* line)> slashCommand;
    std::function<bool(MessageUnit* unit)> tradeLine;         // player-trade window's box
    std::function<bool(MessageUnit* unit)> abilityResetLine;  // ability-reset window's box
    std::function<void(const char* line)> forceWarStatus;     // force-war window, line 3
    std::function<int()> bloodBattleState;
    std::function<void()> drawBloodBattle;
    // 4102: clear the in-use mark of every bag shout item; apply a used item to its slot
    // (slot, item id, serial, remaining count, option value).
    std::function<void()> clearShoutItemMarks;
    std::function<void(int slot, uint64_t itemId, uint64_t serial, int count, uint32_t option)>
        useShoutItem;
};
ChatWorldLinks& ChatWorld();

// Replaces listed two-byte words by their replacements (record order, record 0 never
// matches); at most 99 bytes of text, never 100 with a replacement. The output is not
// terminated (callers pass a zeroed buffer). Returns the bytes written.
int FilterChatText(const char* text, char* output, int size);

// The map table's name of a map (empty when the table has none) and whether it has one.
std::string ChatMapName(int32_t number);
bool ChatMapKnown(int32_t number);

// The head line's place text of a 204 banner: "%s(%d%s)" on instance maps 23002..23999.
void BannerPlaceText(int32_t mapNumber, char* out, size_t size);
// Where a banner text's first line ends (a two-byte character is never cut).
size_t BannerSplit(const std::string& text);

class InterChat : public INTERBASE {
public:
    explicit InterChat(OBJECT* manager);
    ~InterChat() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void AddMessageUnit(MessageUnit* unit);
    void AddSysMessage(int text, int channel);
    void StartWhisper(const char* name);
    void FocusInput();
    // {x, y, width, height} of the box (y above the banner while one shows).
    int* GetChatBoxRect(int* rect) const;
    void SetLayout(int layout);
    void ClearTimer15() { timer15On = false; }
    void SendChatLine();
    // The whisper word of the slash commands ("/w NAME TEXT"); false for any other line.
    bool RunWhisperCommand(const char* line);
    // The command of history[index] when it starts with "/" (SlashCommands.cpp): false only for
    // a line that is no command. The tail words: GM and developer commands, couple words,
    // costume motions and emotes.
    bool RunSlashCommand(int index);
    bool RunEmote(const char* word);
    bool RunCostumeMotion(const char* word);
    bool RunCoupleCommand(const char* word, const char* line);
    bool RunGmCommand(const char* word, char* scratch, const char* line);
    // The warp list's words (GmCommands.cpp); false when the word names no place.
    bool RunWarpWord(const char* word);
    // warp.xml under the install root, read once when the window is built.
    void LoadWarpList();
    std::vector<WarpListEntry> warpList;
    void OnServerPacket(const uint8_t* packet, int length);
    void OnShoutItemResult(const uint8_t* payload);
    void FormatServerText(uint8_t* payload);
    // True when the line took a banner slot.
    bool QueueBanner(const uint8_t* payload);
    void Draw();
    void Shortcut(int letter);
    // The whisper prefix of the W shortcut into the input.
    void ArmWhisper();
    bool InputActive() const;

    // Parts other windows and the tests read.
    InterWindow* frame = nullptr;
    EditBox* input = nullptr;
    BoxMessage* box = nullptr;
    ButtonClass* buttons[kChatButtons] = {};
    ButtonClass* menuButton = nullptr;  // opens the channel list
    uint32_t chatBlocked = 0;
    uint8_t extraFrameByte = 1;
    uint8_t tabOpen = 0;
    uint8_t firstClick = 0;
    uint8_t mode = ChatMode::kNormal;
    int32_t layout = 0;
    char partner[kChatPartnerSize] = {};
    char history[kChatHistory][kChatHistorySize] = {};
    int32_t cursor = kChatHistory;
    int64_t moneyTarget = 0, moneyShown = 0;
    char notices[2][256] = {};
    uint32_t frameTick = 0;
    uint32_t notice1Time = 0, notice2Time = 0;
    bool notice1On = false, notice2On = false;
    uint32_t timer15Start = 0;
    bool timer15On = false;
    uint32_t hourStart = 0;
    int32_t hourCount = 1;
    ChatLinePacket lastPayload;
    int32_t repeatCount = 1;
    uint32_t tickA = 0, tickB = 0, tickC = 0, tickD = 0;
    uint32_t wait = 0;
    uint8_t autoReplyNoticeShown = 0;
    uint8_t replySent = 0;
    uint8_t banner[kBannerSlots][ChatLine::kPayloadSize] = {};
    uint32_t bannerTick = 0;
    int32_t bannerRect[4] = {};
    uint8_t bannerLogged = 0;  // the head line's full showing is noted once
    uint8_t autoBlock = 0;
    uint8_t secondState = 0;
    // A command line still waiting for its answer (-1: none); while one waits, nothing may be
    // thrown away from the grids, so a command's item is never discarded under it.
    int32_t pendingCommand = -1;
    CTextLinker* guideLinks = nullptr;

private:
    void Build();
    void Recentre();
    void OnInput(int code);
    void OnButton(int id);
    void Update();
    void LeaveWhisper();
    void ClearIme();
    void SetImeText(const char* text);
    void OnChatLine(const uint8_t* payload, int32_t senderId);
    void OnWhisper(const char* name, const char* filtered, int32_t senderId);
    void Balloon(int32_t senderId, const char* filtered, int kind);
    void OnRankNotice(const uint8_t* payload);
    void UpdateBanner();
    void DrawBanner();
    bool BannerShown() const;
    void DrawNotices();
    void DrawMoney();
    int MainBarHeight() const;

    rozu::cTexture* moneyPicture_ = nullptr;
    rozu::cTexture* modePictures_[8] = {};
    rozu::cTexture* englishPicture_ = nullptr;
    rozu::cTexture* menuClosed_ = nullptr;
    rozu::cTexture* menuOpen_ = nullptr;
    rozu::cTexture* scroll_[3] = {};
    int32_t barHeight_ = -1;  // the main bar's height the manager last told (1135)
    int32_t boxW_ = 0, boxH_ = 0, closedW_ = 0, closedH_ = 0, openW_ = 0, openH_ = 0;
};

// The chat's clock: the installed one, else GetTickCount.
uint32_t ChatNow();

// A literal line to the chat through the interface manager.
void PostMessageUnit(const char* text, int channel);
