#pragma once
// A short text shown above a speaking character, or in the middle of the screen, for ten (or,
// in the middle, twenty) seconds. An older object than the chat list's speech balloons: nothing
// in the client creates one, but the class is kept whole. A new box replaces the ones that
// speak for a character (and a new middle box the old middle one).
#include <cstdint>

#include "framework/OBJECT.h"

class CTextureFont;

namespace ChattingBoxKind {
constexpr int kNewBox = 1;              // param the new box, extra its kind
constexpr int kSpeakerPosition = 1040;  // param: three floats x, y, depth the speaker fills in
constexpr int kMoveUp = 1017;
constexpr int kCentre = 8;
}  // namespace ChattingBoxKind

constexpr int kChattingBoxTextSize = 128;
constexpr uint32_t kChattingBoxLifeMs = 10000;
constexpr uint32_t kChattingBoxCentreLifeMs = 20000;

class ChattingBox : public OBJECT {
public:
    ChattingBox(int kind, const char* text, CTextureFont* renderer, OBJECT* speaker,
                int widthChars);
    static ChattingBox* ChattingBoxCentre(const char* text, int widthChars, CTextureFont* renderer);
    ~ChattingBox() override = default;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    const char* Text() const { return text_; }
    int X() const { return x_; }
    int Y() const { return y_; }
    int Kind() const { return kind_; }
    uint32_t TextColor() const { return textColor_; }
    bool BackShown() const { return back_; }

private:
    ChattingBox(const char* text, int widthChars, CTextureFont* renderer);
    bool SpeakerAlive() const;
    void Announce();
    void Draw();

    char text_[kChattingBoxTextSize] = {};
    OBJECT* speaker_ = nullptr;
    int32_t speakerSlot_ = -1;
    uint64_t speakerSerial_ = 0;
    CTextureFont* renderer_ = nullptr;
    int32_t x_ = 0, y_ = 0;
    int32_t widthChars_ = 0, halfWidth_ = 0;
    int32_t kind_ = 0;
    uint32_t textColor_ = 0xFAFFFFFFu;
    uint32_t shadowColor_ = 0xFA000000u;
    bool back_ = false;
    uint32_t start_ = 0;
};
