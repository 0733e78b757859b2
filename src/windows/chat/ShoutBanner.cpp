// Shout lines wait in a queue and show one at a time for 20 seconds in a banner just above the
// chat box: fading in, blinking, fading out; a click on it whispers the sender.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "ui/UiDraw.h"
#include "ui/controls/BoxMessage.h"
#include "windows/chat/InterChat.h"

namespace {

// Bounds both the read in BannerText and the clear in UpdateBanner, so the two cover the same
// bytes of the payload.
constexpr int kBannerTextBytes = 81;
constexpr int kBannerOneLine = 40;
constexpr int kBannerSplitAt = 39;
constexpr int kBannerWidth = 345;
// The top byte is a fixed alpha of 230, so an event background does not follow the fade as the
// fill of type 14 does.
constexpr uint32_t kEventFill = 0xE63C1402u;

bool IsShout(uint8_t type) {
    return type == 14 || type == 204;
}

std::string BannerText(const uint8_t* slot) {
    const auto* s = reinterpret_cast<const char*>(slot + ChatLine::kText);
    return std::string(s, strnlen(s, kBannerTextBytes));
}

uint32_t WithAlpha(uint32_t rgb, int a) {
    return static_cast<uint32_t>(a) << 24 | (rgb & 0xFFFFFFu);
}

// Turns a line's age in milliseconds into alpha: 500 gives 127, 1000 to 16500 give 255, 17500
// gives 127, and 18500 or more gives 0. The fade-out subtracts in signed 64 bits because it drops
// below zero past 18500, where the clamp catches it.
int BannerAlpha(uint32_t d) {
    int a;
    if (d <= 999)
        a = static_cast<int>(d * 255 / 1000);
    else if (d <= 16500)
        a = 255;
    else
        a = static_cast<int>((4717500 - static_cast<int64_t>(d) * 255) / 2000);
    return a < 0 ? 0 : a > 255 ? 255 : a;
}

}  // namespace

// Where the first line of a banner text ends: every character that starts at byte 39 or
// earlier, a two-byte character never cut, never past the text.
size_t BannerSplit(const std::string& text) {
    if (text.size() <= static_cast<size_t>(kBannerOneLine))
        return text.size();
    size_t i = 0;
    // With 50 single-byte characters this stops at 40. With 39 of them and then a two-byte
    // character, that character starts at byte 39 and is taken whole, so the split falls at 41.
    while (i <= static_cast<size_t>(kBannerSplitAt) && i < text.size()) {
        const auto b = static_cast<uint8_t>(text[i]);
        i += b >= 0x80 && b <= 0xFE ? 2 : 1;
    }
    // A lead byte at the very end steps i one past the size; the clamp keeps the caller's substr
    // in range.
    return i < text.size() ? i : text.size();
}

// Maps 23002 to 23999 share the name of 23002 and differ by number: 23005 gives that name, then 5
// and text 2626 in brackets.
void BannerPlaceText(int32_t mapNumber, char* out, size_t size) {
    if (mapNumber >= 23002 && mapNumber <= 23999) {
        const std::string name = ChatMapName(23002);
        std::snprintf(out, size, "%s(%d%s)", name.c_str(), mapNumber - 23000, MainText(2626));
    } else {
        std::snprintf(out, size, "%s", ChatMapName(mapNumber).c_str());
    }
}

// Type 0 marks a free slot. Taking the first free one keeps the lines in order of arrival, because
// UpdateBanner closes the gap at the front.
bool InterChat::QueueBanner(const uint8_t* payload) {
    for (auto& slot : banner)
        if (slot[ChatLine::kType] == 0) {
            std::memcpy(slot, payload, ChatLine::kPayloadSize);
            return true;
        }
    return false;  // a full queue drops the line
}

bool InterChat::BannerShown() const {
    return layout == 0 && IsShout(banner[0][ChatLine::kType]) &&
           banner[0][ChatLine::kText] != 0;
}

void InterChat::UpdateBanner() {
    const uint32_t now = frameTick;
    if (banner[0][ChatLine::kType] == 0) {
        // While the queue is empty the start time follows the clock, so the next line begins at an
        // age near zero.
        bannerTick = now;
        return;
    }
    if (IsShout(banner[0][ChatLine::kType]) && banner[0][ChatLine::kText] &&
        CursorInRect(bannerRect[0], bannerRect[1], bannerRect[2] - bannerRect[0],
                     bannerRect[3] - bannerRect[1]))
        ClaimMouse(this);
    const uint32_t d = now - bannerTick;
    // An empty text makes BannerShown false, so the banner disappears while its line still holds
    // the front slot until kBannerShowMs.
    if (d > kBannerTextClearMs)
        std::memset(banner[0] + ChatLine::kText, 0, kBannerTextBytes);
    if (d >= kBannerShowMs) {
        LogLine("Shout banner: a line gone");
        bannerTick = now;
        bannerLogged = 0;
        std::memset(banner[0], 0, ChatLine::kPayloadSize);
        int i = 0;
        // Copies up to and including the first free slot, whose zero type then ends the queue.
        for (; i < kBannerSlots - 1; ++i) {
            std::memcpy(banner[i], banner[i + 1], ChatLine::kPayloadSize);
            if (banner[i + 1][ChatLine::kType] == 0)
                break;
        }
        // A full queue moved up leaves its last slot free, not a second copy.
        if (i == kBannerSlots - 1)
            std::memset(banner[kBannerSlots - 1], 0, ChatLine::kPayloadSize);
    }
}

void InterChat::DrawBanner() {
    if (!BannerShown() || !box)
        return;
    const uint8_t* head = banner[0];
    const std::string text = BannerText(head);
    const int top = box->Top();
    int* r = bannerRect;
    r[0] = 0;
    r[2] = kBannerWidth;
    r[3] = top - 19;
    // A second text line needs 12 more pixels: the box is 57 high instead of 45, growing upwards
    // from a fixed bottom edge.
    r[1] = text.size() > static_cast<size_t>(kBannerOneLine) ? top - 76 : top - 64;
    const uint32_t d = frameTick - bannerTick;
    const int a = BannerAlpha(d);

    // The extra zero byte ends a name that fills its whole field.
    char sender[ChatLine::kNameSize + 1] = {};
    std::memcpy(sender, head + ChatLine::kName, ChatLine::kNameSize);
    const int number = head[ChatLine::kLength];
    char headLine[512] = {};
    if (head[ChatLine::kType] == 14) {
        const int fill = a - 65 > 0 ? a - 65 : 0;
        DrawColorRect(r[0], r[1], r[2], r[3], WithAlpha(0, fill));
        const TraceArg args[] = {TraceArg(number), TraceArg(sender)};
        FormatTraceText(MainText(1156), args, 2, headLine, sizeof headLine);
    } else {
        int32_t m, kind;
        std::memcpy(&m, head + ChatLine::kMapNumber, 4);
        std::memcpy(&kind, head + ChatLine::kEventKind, 4);
        const int32_t map = m >= 23002 && m <= 23999 ? 23002 : m;
        // For an unknown map the headline stays empty and no background is drawn, but the text and
        // the frame still are.
        if (ChatMapKnown(map)) {
            const std::string plain = ChatMapName(map);
            char place[256];
            BannerPlaceText(m, place, sizeof place);
            if (kind == 100 || kind == 102) {
                const TraceArg args[] = {TraceArg(number), TraceArg(plain), TraceArg(sender)};
                FormatTraceText(MainText(3225), args, 3, headLine, sizeof headLine);
            } else if (kind == 105 || kind == 106) {
                const TraceArg args[] = {TraceArg(number), TraceArg(place), TraceArg(sender)};
                FormatTraceText(MainText(3225), args, 3, headLine, sizeof headLine);
            } else {
                const TraceArg args[] = {TraceArg(number), TraceArg(kind + 1), TraceArg(plain),
                                         TraceArg(sender)};
                FormatTraceText(MainText(1103), args, 4, headLine, sizeof headLine);
            }
            DrawColorRect(r[0], r[1], r[2], r[3], kEventFill);
        }
    }
    if (a == 255 && !bannerLogged) {
        bannerLogged = 1;
        LogLine("Shout banner: a line shown in full");
    }
    // Text is drawn only from alpha 191, which means from an age of 750 ms to 17001 ms; the frame
    // below fades over the whole time.
    if (a > 190) {
        if (headLine[0]) {
            DrawUiText(headLine, -1, r[0] + 6, r[1] + 6, r[2], r[1] + 26, 0, WithAlpha(0, a));
            DrawUiText(headLine, -1, r[0] + 5, r[1] + 5, r[2], r[1] + 25, 0,
                       WithAlpha(0xFFFF00u, a));
        }
        // Blinks the text but not the headline: it is left out for 100 ms in every 1700, for
        // example at ages 1700 to 1799.
        if ((d / 100) % 17 != 0) {
            const size_t split = BannerSplit(text);
            const std::string lines[2] = {text.substr(0, split), text.substr(split)};
            for (int i = 0; i < 2; ++i) {
                if (lines[i].empty())
                    continue;
                const int ly = r[1] + 25 + 15 * i;
                const int n = static_cast<int>(lines[i].size());
                DrawUiText(lines[i].c_str(), n, r[0] + 6, ly + 1, r[2], ly + 16, 0, WithAlpha(0, a));
                DrawUiText(lines[i].c_str(), n, r[0] + 5, ly, r[2], ly + 15, 0,
                           WithAlpha(0xFFFFFFu, a));
            }
        }
    }
    const uint32_t white = WithAlpha(0xFFFFFFu, a);
    DrawColorRect(r[0] + 1, r[1] + 1, r[2] - 1, r[1] + 2, white);
    DrawColorRect(r[0] + 1, r[3] - 2, r[2] - 1, r[3] - 1, white);
    DrawColorRect(r[0] + 1, r[1] + 1, r[0] + 2, r[3] - 1, white);
    DrawColorRect(r[2] - 2, r[1] + 1, r[2] - 1, r[3] - 1, white);
}
