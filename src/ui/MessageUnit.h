#pragma once
// One line of chat or system text, handed to a scrolling message box that lays it out, colours
// it by channel and draws it. The line keeps its texts, their measured sizes and where its
// sender's name stands on screen; clicking the name starts a whisper to that character.
#include <cstdint>

#include "ui/INTERBASE.h"

constexpr int kMessageNameSize = 40;
constexpr int kMessageTextSize = 320;
constexpr int kWhisperChannel = 4;
// The text-table entries a whisper line's sender name ends with.
constexpr uint32_t kWhisperMarkTo = 183;
constexpr uint32_t kWhisperMarkFrom = 184;

class MessageUnit : public INTERBASE {
public:
    // A line without sender; a text longer than 320 characters leaves the line empty.
    MessageUnit(const char* text, int32_t channel, uint32_t useOwnColor, uint32_t ownColor);
    // "name: text" when joined and a text is given, else the name directly followed by the
    // text; the name can be clicked.
    static MessageUnit* MessageUnitNamed(const char* sender, const char* text, int32_t channel,
                                         bool join, uint32_t useOwnColor, uint32_t ownColor);
    static MessageUnit* MessageUnitEmpty(uint32_t useOwnColor, uint32_t ownColor);
    ~MessageUnit() override;
    // How many lines have been destroyed so far: a list that laid its lines out when this
    // count was the same knows none of them has gone since.
    static uint32_t DestroyedCount();

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    const char* Sender() const { return sender; }
    const char* Text() const { return lineText; }
    // The name to whisper to: the sender, on the whisper channel without its mark (empty when
    // it carries none).
    bool WhisperName(char* out, int size) const;

    char sender[kMessageNameSize] = {};
    char lineText[kMessageTextSize] = {};
    int32_t channel = 0;
    int32_t rowCount = 0, rowX = 0, rowY = 0;
    int32_t textWidth = 0, textHeight = 0;
    int32_t nameX = 0, nameY = 0, nameWidth = 0, nameHeight = 0;
    uint32_t ownColor = 0;
    uint32_t useOwnColor = 0;

private:
    MessageUnit(int32_t channel, uint32_t useOwnColor, uint32_t ownColor);
    void Measure();
    bool MouseOnName() const;
};
