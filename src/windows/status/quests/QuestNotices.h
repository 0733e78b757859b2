#pragma once
// The two short-lived lines in the middle of the screen: how many of a quest's items the
// character now carries, and the quest messages the server names by text number. Each line is
// opaque for a second, fades over the next two and goes after three.
#include <cstdint>
#include <deque>
#include <string>

constexpr uint32_t kQuestNoticeOpaqueMs = 1000, kQuestNoticeLifeMs = 3000;
constexpr size_t kItemProgressNotices = 3;
constexpr uint32_t kQuestNoticeGreen = 0x00FF00u, kQuestNoticeRed = 0xFF0000u;

struct ItemProgressNotice {
    std::string text;
    bool complete = false;
    uint32_t time = 0;
};

struct MessageNotice {
    const char* text = nullptr;  // the text table's entry
    uint32_t time = 0;
};

// The alpha of a notice made at time, at now.
int QuestNoticeAlpha(uint32_t time, uint32_t now);

class QuestNotices {
public:
    // The inventory's new count of a quest item: a line for the first started quest whose
    // current requirements name the item with a count not below it. False when none is made.
    bool PushItemProgress(uint64_t itemId, int64_t count, uint32_t now);
    // A message line of the text-table entry; false when the table has no such entry.
    bool PushMessage(int text, uint32_t now);
    // At most one expired line of each queue goes per call.
    void Expire(uint32_t now);
    // Drawn centred on the screen of the size, newest first (the item lines stacking upwards).
    void DrawItemProgress(int screenWidth, int screenHeight, uint32_t now) const;
    void DrawMessageNotices(int screenWidth, int screenHeight, uint32_t now) const;

    std::deque<ItemProgressNotice> itemProgress;  // newest at the front
    std::deque<MessageNotice> messages;           // newest at the front
};
