#pragma once
// The game tips of the options window: fixed records of the tips file, handed out one at a
// time or all at once to the chat window's message list.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"

constexpr int kTipBufferSize = 4 + 88 + 1;
constexpr int kTipChatChannel = 15;

// The install root's tips file.
std::string TipFilePath();

// The plain text of tip index (0..511) of the file's bytes, at most 88 bytes; empty outside
// the records, for a zero length or a length field that is not a number.
std::string TipText(const std::vector<uint8_t>& file, int index);
// The number of tips before the first record whose stored text byte is 0, at most 512.
int CountTipRecords(const std::vector<uint8_t>& file);

class TipMsg : public INTERBASE {
public:
    explicit TipMsg(OBJECT* owner);
    ~TipMsg() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    int CountTips();
    // The buffer (kTipBufferSize bytes) with the tip's text from its fifth byte on.
    char* LoadTip(char* buffer, int index);
    void PostAllTips();

    int32_t tipCount = 0;
    std::string path = TipFilePath();

private:
    std::vector<uint8_t> ReadFile() const;
};
