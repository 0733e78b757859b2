/*
 * Compares telegrams in two ways, by tolerant equality and by an exact order; neither looks at
 * extraInfo.
 */
#include "framework/Telegram.h"

#include <cmath>

// Not transitive: due times 1.0 and 1.2 match, 1.2 and 1.4 match, 1.0 and 1.4 do not.
bool IsDuplicateTelegram(const Telegram& a, const Telegram& b) {
    return a.sender == b.sender && a.receiver == b.receiver && a.msg == b.msg &&
           std::fabs(a.dispatchTime - b.dispatchTime) < kTelegramDuplicateWindow;
}

bool operator==(const Telegram& a, const Telegram& b) {
    return IsDuplicateTelegram(a, b);
}

bool TelegramOrder::operator()(const Telegram& a, const Telegram& b) const {
    if (a.dispatchTime != b.dispatchTime)
        return a.dispatchTime < b.dispatchTime;
    if (a.sender != b.sender)
        return a.sender < b.sender;
    if (a.receiver != b.receiver)
        return a.receiver < b.receiver;
    return a.msg < b.msg;
}
