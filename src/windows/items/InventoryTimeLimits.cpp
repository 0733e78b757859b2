// Time-limited items: the server's expiry dates and run-outs (5652) mark the items, withdraw
// their option bonuses and replace an expired auto-play charm; every frame the inventory warns
// a day and ten minutes before an item expires, as a chat line and a mail.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "windows/manager/IFManager.h"
#include "windows/items/InterInventory.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/items/ItemWorldValues.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using packet_fields::S32;
using packet_fields::U16;
using packet_fields::U64;

// A group head is the list number and the record count, four bytes each.
constexpr int kGroupHead = 8;
// Slot (4 bytes), item id (8), a two-byte state and five two-byte date fields: 4 + 8 + 2 + 10 =
// 24.
constexpr int kRecordSize = 24;
constexpr int kNoticeSender = 3424, kDayNotice = 3425, kTenMinuteNotice = 3426;
constexpr int kExpiredText = 2123;
constexpr uint64_t kFirstCharm = 1700101, kLastCharm = 1700103;

// Maps the packet's list number to the live list. An unknown number gives null, and LimitimeNotice
// stops there.
ListCtrl* GroupList(int32_t list) {
    switch (list) {
        case 0: return EquipList;
        case 1: return BagList;
        case 123: return SecondEquipList;
        default: return nullptr;
    }
}

using item_values::LocalDate;

// A warning: the chat line (channel 12) and a mail of the same text.
void Notice(int text, const ItemClass& item) {
    // Formatted into its own buffer first, because the text serves twice: through the shared
    // scratch entry for the chat, which takes a table index, and as the mail's title.
    char line[200];
    const TraceArg args[] = {TraceArg(item.name)};
    FormatTraceText(MainText(text), args, 1, line, sizeof line);
    char* scratch = MainTextTable().GetText(MsgTable::kScratchText2);
    std::snprintf(scratch, MsgTable::kTextSize, "%s", line);
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 12);
    InventoryMail mail;
    mail.id = -static_cast<int32_t>(platform::base::GetTickCount() / 1000 + 100000);
    mail.kind = 2;
    std::snprintf(mail.sender, sizeof mail.sender, "%s", MainText(kNoticeSender));
    LocalDate(mail.date);
    std::snprintf(mail.title, sizeof mail.title, "%s", line);
    LogLine("time limit notice : %d %llu", text, static_cast<unsigned long long>(item.itemId));
    if (const auto& add = ItemResultLinks().addMail)
        add(mail);
}

}  // namespace

// Walks the groups with one offset, at, that moves past each head and record. A bad group or
// record ends the whole walk, but the items already handled keep their changes. One group of two
// records takes 10 + 8 + 48 = 66 bytes.
void InterInventory::LimitimeNotice(const uint8_t* p, int length) {
    if (length < 10)
        return;
    const int32_t groups = S32(p, 6);
    int at = 10;
    // Every group and record is bounded by the bytes received.
    for (int32_t g = 0; g < groups; ++g) {
        if (length - at < kGroupHead)
            return;
        ListCtrl* list = GroupList(S32(p, at));
        const int32_t records = S32(p, at + 4);
        at += kGroupHead;
        // Dividing the bytes left keeps the test free of overflow, which records * 24 would not
        // be: 50 bytes left allow two records.
        if (!list || records < 0 || records > (length - at) / kRecordSize)
            return;
        for (int32_t k = 0; k < records; ++k, at += kRecordSize) {
            const uint8_t* r = p + at;
            const int32_t slot = S32(r, 0);
            if (slot < 0 || slot > 114) {
                LogLine(" LimitimeNotice slot error: %d", slot);
                return;
            }
            ItemClass* item = ItemAt(list, slot);
            // The slot must still hold the item the record names; otherwise the dates would land
            // on a different item.
            if (!item || item->itemId != U64(r, 4))
                return;
            item->timeKind = 1;
            if (U16(r, 12) == 0) {
                // Only the change to expired takes the bonus away and prints the line, so a
                // repeated record cannot subtract twice.
                if (item->expired == 0) {
                    for (int o = 0; o < 2; ++o) {
                        // Option 0 counts only with kind 16 and option 1 only with kind 17. A
                        // total of 30 with an amount of 10 becomes 20.
                        const ItemOption& opt = item->options[o];
                        if (opt.kind == 16 + o && optionTotals[o] > 0)
                            optionTotals[o] -= opt.amount;
                    }
                    char* scratch = MainTextTable().GetText(MsgTable::kScratchText2);
                    const TraceArg args[] = {TraceArg(item->name)};
                    FormatTraceText(MainText(kExpiredText), args, 1, scratch, MsgTable::kTextSize);
                    if (g_pIFManager)
                        g_pIFManager->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
                }
                // Set before the charm search, which skips expired items and so cannot pick this
                // one again.
                item->expired = 1;
                item->expiredShade = 1;
                const auto& page = ItemResultLinks().autoPlayCharmPageShown;
                if (item->itemId >= kFirstCharm && item->itemId <= kLastCharm && page && page())
                    for (int s = 0; BagList && s < kBagSlotTotal; ++s)
                        if (ItemClass* other = ItemAt(BagList, s);
                            other && other->itemId >= kFirstCharm &&
                            other->itemId <= kLastCharm && other->expired == 0) {
                            LogLine("expired charm replaced : slot %d", s);
                            BagList->UseItem(0, 1, s);
                            break;
                        }
            } else {
                // Time is left again, so a later run-out counts as a new change.
                item->expired = 0;
                item->expiredShade = 0;
            }
            // tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
            // mktime reads the fields as local time, here without daylight saving.
            std::tm t{};
            t.tm_year = U16(r, 14) - 1900;
            t.tm_mon = U16(r, 16) - 1;
            t.tm_mday = U16(r, 18);
            t.tm_hour = U16(r, 20);
            t.tm_min = U16(r, 22);
            t.tm_isdst = 0;
            item->expiryTime = static_cast<int32_t>(std::mktime(&t));
            for (int d = 0; d < 5; ++d)
                item->expiryDate[d] = static_cast<int16_t>(U16(r, 14 + 2 * d));
        }
    }
}

void InterInventory::CheckTimeLimitNotices() {
    if (!manager || manager->m_dwServerTime == 0)
        return;
    // The last server time plus the seconds passed since it was noted; m_dwServerTimeTick is
    // therefore in seconds too. Time 1000000 noted at second 500 is 1000030 at second 530.
    const uint32_t now = manager->m_dwServerTime +
                         (platform::base::GetTickCount() / 1000 - manager->m_dwServerTimeTick);
    const auto check = [now](ListCtrl* list, int count) {
        if (!list)
            return;
        // The smaller of the two bounds, so a short list is not read past its end.
        const int n = count < list->slotCount ? count : list->slotCount;
        for (int s = 0; s < n; ++s) {
            // Every frame: the item test is the slot object's kind tag, which only an item carries
            // (no cast search, no call).
            SlotObject* object = list->objects[s];
            if (!object || object->slotKind != SlotKind::kItem)
                continue;
            auto* item = static_cast<ItemClass*>(object);
            if (item->timeKind != 1 && item->timeKind != 2)
                continue;
            // Unsigned: an item past its expiry is far from both windows.
            const uint32_t remaining = static_cast<uint32_t>(item->expiryTime) - now;
            // The windows are 11 and 6 seconds wide, so a frame need not fall on one exact second;
            // the flag keeps later frames in a window silent. An item five seconds past its expiry
            // gives 4294967291 and meets neither.
            if (remaining >= 86390 && remaining <= 86400 && !item->dayNoticeShown) {
                item->dayNoticeShown = 1;
                Notice(kDayNotice, *item);
            } else if (remaining >= 595 && remaining <= 600 && !item->tenMinuteNoticeShown) {
                item->tenMinuteNoticeShown = 1;
                Notice(kTenMinuteNotice, *item);
            }
        }
    };
    check(BagList, kBagSlotTotal);
    check(EquipList, kEquipSlotTotal);
}
