#pragma once
// NPC speech balloons: the speech tables of "SpeechInfo.cfg", the frame pictures of the three
// balloon styles, and the balloon textures built from them. A balloon is a small render target:
// the frame is laid out from nine-patch pieces sized by the text, the wrapped text is drawn into
// it, and the texture is handed to the NPC, which shows it over its head until its state says
// hide. One manager lives with the chat window; each NPC keeps a BalloonState for its timing.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "character/BalloonState.h"
#include "framework/SpeechInfo.h"

namespace rozu {
class cTexture;
}

constexpr int kBalloonFrameCode = 179, kBalloonThinkingCode = 180, kBalloonShoutingCode = 181;
constexpr int kBalloonPieces = 10;
constexpr int kBalloonLines = 4;
constexpr int kBalloonLineBytes = 16;
constexpr int kBalloonInputBytes = 64;
constexpr int kBalloonTextureWidth = 200, kBalloonTextureHeight = 100;
constexpr int kBalloonMaxColumns = 8;
constexpr uint32_t kBalloonTextColour = 0xFF000000u;
constexpr uint32_t kBalloonDefaultPeriodMs = 90000;

namespace BalloonError {
constexpr int kWrongIndex = 161, kNoMessage = 162, kNoWordBalloon = 163, kNoTexture = 164,
              kNotDelivered = 165;
}

// The chosen line, its frame kind turned into the frame code and its text formatted.
struct SpeechMsgT {
    SpeechRecord record;
    int32_t frameCode = kBalloonFrameCode;
};

struct WordBalloonT {
    int32_t frameCode = kBalloonFrameCode;
    uint32_t tint = 0xFFFFFFFFu;
    char lines[kBalloonLines][128] = {};
    int32_t lineCount = 0;
    uint32_t textColour = kBalloonTextColour;
};

// The NPC as the balloons reach it (filled by the NPCs' install); empty links make every
// delivery fail with 165.
struct BalloonNpcLinks {
    // The NPC with the object id takes the balloon (its setter); false when there is none.
    std::function<bool(int32_t objectId, const BalloonTexture& balloon)> deliver;
    // The NPC's balloon state, or null.
    std::function<BalloonState*(int32_t objectId)> state;
};
BalloonNpcLinks& BalloonNpcs();

// Logs "[errorCode : %d] %s " with the code's text (empty for unknown codes).
void ReportBalloonError(int code);
const char* BalloonErrorText(int code);

// The text split into balloon lines: at most 16 bytes a line (every byte one letter of the
// single-byte code page), "|" starts a new line and is not shown, at most 4 lines, at most 64
// bytes of input read.
WordBalloonT WrapBalloonText(const char* text);
uint32_t BalloonTint(int32_t tintKind);
// The frame code of a record's frame kind: 2 thinking, 3 shouting, else normal.
int32_t BalloonFrameCode(int32_t frameKind);
// The text with its one "%s" replaced by name (nothing else is read as a format), at most 127
// bytes; false for an empty name.
bool FormatSpeechText(const char* text, const char* name, char out[kSpeechTextSize]);

// The sizes of the frame pieces that the layout reads.
struct BalloonPieceSizes {
    int w[kBalloonPieces + 1] = {}, h[kBalloonPieces + 1] = {};  // index 1..10
    int normalCentreWidth = 0;  // the normal frame's piece 05, whatever the style
};
// Columns and rows of the frame for the balloon (text width in pixels from the screen font).
void BalloonGrid(const WordBalloonT& b, const BalloonPieceSizes& s, int textWidth, int* columns,
                 int* rows);

class CBalloonMng {
public:
    // Loads the frame pictures and reads "SpeechInfo.cfg" from the working directory.
    CBalloonMng();
    virtual ~CBalloonMng();
    CBalloonMng(const CBalloonMng&) = delete;
    CBalloonMng& operator=(const CBalloonMng&) = delete;

    // Replaces the tables with the file's bytes (the constructor's reader; tests).
    void LoadTables(const uint8_t* data, size_t size);
    void LoadFile(const std::string& path);

    int CreateBalloon(int32_t objectId, int32_t speakerId);
    int SpeakScheduled(int32_t objectId, int32_t key);
    int32_t GetDisplayValue(int32_t speakerId) const;

    // The line a speaker says now; false when there is no local player, no such speaker or
    // line, or the line needs a name and the player has none.
    bool ChooseLine(int32_t speakerId, SpeechMsgT& out);
    // The balloon texture for the record; false (logged) when the device cannot make it.
    bool MakeTexture(const WordBalloonT& b, BalloonTexture& out);

    const SpeechTables& Tables() const { return tables_; }
    const std::map<int32_t, ScheduleRecord>& Schedules() const { return scheduleMap_; }
    bool LoadFailed() const { return loadFailed_; }
    rozu::cTexture* Piece(int frameCode, int piece) const;

private:
    SpeechTables tables_;
    std::map<int32_t, ScheduleRecord> scheduleMap_;
    bool loadFailed_ = false;
    rozu::cTexture* pieces_[3][kBalloonPieces] = {};
};

// The seed of the line choice, shared by every manager.
uint32_t& BalloonRandomSeed();
