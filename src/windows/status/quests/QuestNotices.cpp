/*
 * Keeps two queues of short on-screen notices, newest first, and draws them with an alpha worked
 * out from their age. The push methods turn an item count or a text number into a line stamped
 * with the caller's now; Expire and the draw methods compare that stamp with their own now, so
 * every call must use the same millisecond clock. Drawing changes nothing, so Expire has to be
 * called separately for lines to leave the queues.
 */
#include "windows/status/quests/QuestNotices.h"

#include <cstdio>

#include "framework/GameDataTables.h"
#include "framework/MsgTable.h"
#include "framework/QuestTable.h"
#include "ui/UiDraw.h"
#include "windows/status/quests/QuestBook.h"

namespace {

constexpr int kNoticeHalfWidth = 300, kNoticeRowHeight = 30, kItemTopAbove = 200;
constexpr int kMessageTopAbove = 230, kMessageBottomAbove = 170;
constexpr uint32_t kCentred = 1;
constexpr int kCompleteText = 2679;

// The colour must have a clear top byte and alpha must lie in 0 to 255: 127 with 0x00FF00 gives
// 0x7F00FF00.
uint32_t Argb(int alpha, uint32_t rgb) {
    return static_cast<uint32_t>(alpha) << 24 | rgb;
}

}  // namespace

int QuestNoticeAlpha(uint32_t time, uint32_t now) {
    // Signed 64-bit arithmetic keeps a stamp slightly ahead of now as a small negative age, which
    // counts as opaque instead of wrapping to a huge one.
    const int64_t age = static_cast<int64_t>(now) - static_cast<int64_t>(time);
    if (age <= kQuestNoticeOpaqueMs)
        return 255;
    // At age 2000 this is (3000 - 2000) * 255 / 2000 = 127; at 3000 it reaches 0.
    if (age <= kQuestNoticeLifeMs)
        return static_cast<int>((kQuestNoticeLifeMs - age) * 255 / (kQuestNoticeLifeMs - kQuestNoticeOpaqueMs));
    return 0;
}

bool QuestNotices::PushItemProgress(uint64_t itemId, int64_t count, uint32_t now) {
    const auto& list = QuestList();
    for (size_t i = 0; i < list.size(); ++i) {
        const QuestRecord& q = list[i];
        const uint32_t step = StepAt(static_cast<int>(i));
        // Steps count from 1 while the vector counts from 0. With four entries in steps, the
        // values 1 to 3 pass and read entries 0 to 2.
        if (step < 1 || step >= q.steps.size())
            continue;
        for (const QuestStepEntry& r : q.steps[step - 1].entries) {
            // A count above the required value makes no line here, and the search goes on to later
            // entries and quests.
            if (static_cast<uint64_t>(r.id) != itemId || r.value < count)
                continue;
            const ItemRecord* item = FindItemRecord(itemId);
            if (!item)
                return false;
            const std::string name(item->Name());
            ItemProgressNotice n;
            n.complete = count == r.value;
            if (n.complete) {
                n.text = name + "  " + MainTextTable().GetText(kCompleteText);
            } else {
                char counts[48];
                std::snprintf(counts, sizeof counts, "%lld/%lld", static_cast<long long>(count),
                              static_cast<long long>(r.value));
                n.text = name + "  " + counts;
            }
            n.time = now;
            // Trimming before the push leaves room for the new line, so the queue ends with at
            // most three.
            while (itemProgress.size() >= kItemProgressNotices)
                itemProgress.pop_back();
            itemProgress.push_front(std::move(n));
            return true;
        }
    }
    return false;
}

bool QuestNotices::PushMessage(int text, uint32_t now) {
    // The sign is tested before the cast, which would turn a negative number into a large index.
    if (text < 0 || static_cast<uint32_t>(text) >= MsgTable::kEntryCount)
        return false;
    messages.push_front({MainTextTable().GetText(static_cast<uint32_t>(text)), now});
    return true;
}

void QuestNotices::Expire(uint32_t now) {
    // The back holds the oldest line, so testing it alone is enough. Lines waiting behind it for a
    // later call already have alpha 0.
    if (!itemProgress.empty() && now >= itemProgress.back().time + kQuestNoticeLifeMs)
        itemProgress.pop_back();
    if (!messages.empty() && now >= messages.back().time + kQuestNoticeLifeMs)
        messages.pop_back();
}

void QuestNotices::DrawItemProgress(int screenWidth, int screenHeight, uint32_t now) const {
    const int w = screenWidth / 2, h = screenHeight / 2;
    int top = h - kItemTopAbove;
    for (const ItemProgressNotice& n : itemProgress) {
        const uint32_t colour = Argb(QuestNoticeAlpha(n.time, now),
                                     n.complete ? kQuestNoticeGreen : kQuestNoticeRed);
        DrawUiText(n.text.c_str(), static_cast<int>(n.text.size()), w - kNoticeHalfWidth, top,
                   w + kNoticeHalfWidth, top + kNoticeRowHeight, kCentred, colour);
        // On a screen 768 high the rows start at 184, 154 and 124, the newest lowest.
        top -= kNoticeRowHeight;
    }
}

void QuestNotices::DrawMessageNotices(int screenWidth, int screenHeight, uint32_t now) const {
    const int w = screenWidth / 2, h = screenHeight / 2;
    for (const MessageNotice& n : messages) {
        if (!n.text)
            continue;
        const int length = static_cast<int>(std::char_traits<char>::length(n.text));
        DrawUiText(n.text, length, w - kNoticeHalfWidth, h - kMessageTopAbove, w + kNoticeHalfWidth,
                   h - kMessageBottomAbove, kCentred, Argb(QuestNoticeAlpha(n.time, now), kQuestNoticeGreen));
    }
}
