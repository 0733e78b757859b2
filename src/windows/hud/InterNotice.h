#pragma once
// The interface manager's notice window: it holds the banner, the notice line and the pop-up,
// turns the server's notice messages and the coded notices of other windows into notice lines,
// banner texts, NPC speech and system lines, and moves the banner with the main bar.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"
#include "windows/manager/HudLinks.h"

class NoticeBanner;
class NoticeChat;
class NoticePopup;

namespace NoticeOpcode {
constexpr uint16_t kServerPlayers = 5634;  // u32 value
constexpr uint16_t kEventTimes = 6410;  // u32 a, u32 b
constexpr uint16_t kEventState = 6411;  // i32 a, i32 b
}  // namespace NoticeOpcode

constexpr int kMsgMainBarLayout = 1135;
// The draw pass after which the notice container puts the render states back.
constexpr int kNoticeResetStatesPass = 5;
constexpr uint32_t kServerNoticeMs = 10000;

// The coded notice's fields (its layout: ProcessNoticeCommand in windows/manager/HudLinks.h).
constexpr size_t kNoticeCommandFieldSize = 7;
constexpr int kNoticeCommandSeconds = 30;
constexpr int kNoticeCommandMaxRank = 100;
constexpr int kNoticeCommandMaxNpc = 100000;
constexpr int kNoticeCommandNpcSecondId = 10000;
struct NoticeCommand {
    int8_t channel = 0;
    int32_t type = 0, first = 0, second = 0;
    std::string text;
};
// Reads the command from size bytes; fields the bytes do not reach read as 0 or empty.
NoticeCommand ReadNoticeCommand(const uint8_t* bytes, size_t size);

// What the notice window needs of the windows above it.
struct NoticeWindowLinkSet {
    // Filled by the NPCs' interface install. Every NPC object whose NPC number is id (and, for numbers of 10,000 and above, also
    // id2) says the text in its speech balloon; the names of those that spoke, in table order.
    std::function<std::vector<std::string>(int id, int id2, const char* text, int channel)>
        npcSpeech;
};
NoticeWindowLinkSet& NoticeWindowLinks();


class InterNotice : public INTERBASE {
public:
    explicit InterNotice(OBJECT* manager);
    ~InterNotice() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // A notice line of the text (cut to 255 bytes), key 8, ten seconds, shown at once.
    void AddServerNotice(const char* text);
    // The coded notice by its type: 0 a timed notice line, 1 a banner text, 3 NPC speech,
    // 4 a system line; other types are ignored.
    int RunCommand(const NoticeCommand& command);

    NoticeBanner* banner = nullptr;
    NoticeChat* chat = nullptr;
    NoticePopup* popup = nullptr;

private:
    void OnPacket(const uint8_t* packet);
};
