// Every server packet reaches a window twice (Receive's delivery with extra 0, an owner's
// forward with extra 1); each item-care window acts on exactly one of them.
#include <gtest/gtest.h>

#include <functional>

#include "CareFixture.h"

namespace {

using namespace caretest;

// One class for the whole table: the windows it drives come from CareTest and live for the whole
// test, so what one row leaves behind is seen by the next.
class DeliveryTest : public CareTest {};

// The order of the two deliveries matters. Each row first gets the copy its window must ignore and
// its sign has to stay false, then the copy it takes; the other way round the sign would already
// be set and the first check could not hold.
TEST_F(DeliveryTest, EachWindowActsOnOneCopyOfAPacket) {
    struct Case {
        const char* window;
        std::function<OBJECT&()> target;
        std::function<PacketWriter()> packet;
        intptr_t acts;  // the extra the window takes
        std::function<bool()> acted;
    };
    // The repair packet pairs 3 with kWornBlade and the card packet pairs 20 with kCard, as these
    // two calls do, so a slot changed here has to change in the packet too.
    Put(3, kWornBlade, 31);
    Put(20, kCard, 0, 5);
    const Case cases[] = {
        {"repair", [this]() -> OBJECT& { return Repair(); },
         [] {
             PacketWriter w(7, kRepairResultOpcode, 6 + kRepairRecordSize);
             w.U32(6, 2).U32(10, 10).U32(18, 3).S64(22, static_cast<int64_t>(kWornBlade));
             return w;
         },
         0, [this] { return Repair().slot->At(0) != nullptr; }},
        {"outfit exchange", [this]() -> OBJECT& { return Outfit(); },
         [] { return PacketWriter(7, kOutfitAnswerOpcode, 10); }, 0,
         [this] { return Closes() > 0; }},
        {"lock", [this]() -> OBJECT& { return Lock(); },
         [] {
             PacketWriter w(7, item_lock::kResultOpcode, 6 + 7);
             w.U8(6, 3).U32(7, 1110011);
             return w;
         },
         1, [this] { return !lines.empty(); }},
        {"unlock", [this]() -> OBJECT& { return Unlock(); },
         [] {
             PacketWriter w(7, item_lock::kResultOpcode, 6 + 5);
             w.U8(6, 1).U32(7, item_lock::kSuccess);
             return w;
         },
         1, [this] { return Sms().Shown(); }},
        {"code", [this]() -> OBJECT& { return Sms(); },
         [] {
             PacketWriter w(7, item_lock::kResultOpcode, 6 + 5);
             w.U8(6, 4).U32(7, 1110023);
             return w;
         },
         1, [this] { return !lines.empty(); }},
        {"number cards", [this]() -> OBJECT& { return Game(); },
         [] {
             PacketWriter w(7, kCardAnswerOpcode, 6 + 14);
             w.U16(6, 1).U16(8, 20).U16(10, 1).S64(12, static_cast<int64_t>(kCard));
             return w;
         },
         1, [this] { return Game().Card(1)->At(0) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // The lock and code rows take any line as their sign, so a line left by an earlier row
        // would pass for their own.
        sent.clear();
        lines.clear();
        PacketWriter w = c.packet();
        // 1 - acts is the other extra: the repair row has acts 0 and first gets the copy with
        // extra 1.
        Deliver(c.target(), w, 1 - c.acts);
        EXPECT_FALSE(c.acted()) << "acted on the other copy";
        Deliver(c.target(), w, c.acts);
        EXPECT_TRUE(c.acted());
    }
}

}  // namespace
