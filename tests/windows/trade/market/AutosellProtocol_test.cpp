// The consignment market's request bytes for every action, the answer reader with its minimum
// lengths, the 166-byte entry record and the result lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakes/LogCapture.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/trade/market/AutosellProtocol.h"

namespace {

using fakes::PacketWriter;
using A = AutosellAction;

// Assembles n bytes, lowest first, so the bytes 45 01 (hex) at offset 2 give 325. The result holds
// eight bytes at most. The checked at() throws when a request is too short, so the test fails
// instead of reading past the end.
uint64_t Field(const std::vector<uint8_t>& b, size_t off, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint64_t{b.at(off + static_cast<size_t>(i))} << (8 * i);
    return v;
}

// Payload offsets (the header is 6 bytes).
uint64_t P(const std::vector<uint8_t>& b, size_t off, int n) {
    // P(b, 0, 2) therefore reads bytes 6 and 7 of the packet, where the action number stands.
    return Field(b, 6 + off, n);
}

// Lays out one 166-byte entry whose first byte is at offset "at" of the packet. The serial is
// derived from the sale id (41 gives 941), so records with different ids can be told apart.
void WriteRecord(PacketWriter& w, int at, int64_t saleId, const char* seller, int64_t price) {
    // The seller's field runs from 41 to 63. The serial at 64 is written after it, so the tail of
    // a longer name cannot remain in the serial.
    w.S64(at, saleId).Text(at + 41, seller).S64(at + 64, 900 + saleId).S64(at + 72, 2001);
    w.U16(at + 80, 3);
    for (int i = 0; i < 5; ++i)
        w.U32(at + 84 + 4 * i, 10u + static_cast<uint32_t>(i));
    // The extra info starts at 104; 16, 20 and 32 are the offsets of the start time, end time and
    // prefix kind inside it.
    w.U32(at + 104 + 16, 1234).U32(at + 104 + 20, 5678).U32(at + 104 + 32, 9);
    w.S64(at + 152, price).U32(at + 162, 3600);
}

// The sale id has eight different bytes, so a cut or swapped half would show, and the negative
// options check that the sign survives the 32-bit fields.
AutosellRecord SampleRecord() {
    AutosellRecord r;
    r.saleId = 0x1122334455667788LL;
    r.count = 4;
    r.itemId = 2001;
    for (int i = 0; i < 5; ++i)
        r.options[i] = -1 - i;
    r.price = 150000;
    return r;
}

TEST(AutosellRequests, EveryActionHasItsSizeAndFields) {
    const uint16_t category[5] = {1, 2, 3, 4, 5};
    const auto search = AutosellSearchRequest(7, category, 2, "  sword of wind");
    // 6 header bytes and 101 of payload, of which the last 65, from payload offset 36, hold the
    // text.
    ASSERT_EQ(search.size(), 107u);
    EXPECT_EQ(Field(search, 0, 2), 0u);  // header id
    EXPECT_EQ(Field(search, 2, 2), 325u);
    EXPECT_EQ(Field(search, 4, 2), 101u);
    EXPECT_EQ(P(search, 0, 2), 3u);
    EXPECT_EQ(P(search, 2, 4), 7u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(P(search, 6 + 2 * static_cast<size_t>(i), 2), category[i]) << i;
    EXPECT_EQ(P(search, 16, 4), 2u);
    // The two leading blanks are gone and the inner ones stay. Reading it as a C string also needs
    // a zero after the text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(search.data() + 6 + 36)), "sword of wind");

    const int32_t options[5] = {11, 12, 13, 14, 15};
    ItemExtraInfo limit;
    limit.startTime = 1000;
    limit.prefixKind = 3;
    // The price does not fit in 32 bits, so this also proves that the field is written at its full
    // eight bytes.
    const auto reg = AutosellRegisterRequest(21, 2, 5000000000LL, 7, 1000000017, options, limit);
    ASSERT_EQ(reg.size(), 88u);
    EXPECT_EQ(Field(reg, 4, 2), 82u);
    EXPECT_EQ(P(reg, 0, 2), 1u);
    EXPECT_EQ(P(reg, 2, 4), 21u);
    EXPECT_EQ(P(reg, 6, 2), 2u);
    EXPECT_EQ(P(reg, 8, 8), 5000000000ULL);
    EXPECT_EQ(P(reg, 16, 2), 7u);
    EXPECT_EQ(P(reg, 18, 8), 1000000017ULL);
    EXPECT_EQ(P(reg, 26 + 16, 4), 15u);
    // The limit block fills the last 36 payload bytes (46 to 81), with the same inner offsets as
    // in an entry record: 16 for the start time, 32 for the prefix kind.
    EXPECT_EQ(P(reg, 46 + 16, 4), 1000u);
    EXPECT_EQ(P(reg, 46 + 32, 4), 3u);

    const AutosellRecord r = SampleRecord();
    for (A action : {A::kBuy, A::kSettle, A::kCancel}) {
        const auto b = AutosellItemRequest(action, r);
        ASSERT_EQ(b.size(), 58u);
        EXPECT_EQ(P(b, 0, 2), static_cast<uint16_t>(action));
        EXPECT_EQ(P(b, 2, 4), 0u);
        EXPECT_EQ(P(b, 6, 8), static_cast<uint64_t>(r.saleId));
        EXPECT_EQ(P(b, 14, 2), 4u);
        EXPECT_EQ(P(b, 16, 8), 2001u);
        // Options start at payload offset 24, four bytes each, so 24 + 8 is the third one, -3.
        EXPECT_EQ(static_cast<int32_t>(P(b, 24 + 8, 4)), -3);
        // Only a buy names the price it agrees to.
        EXPECT_EQ(P(b, 44, 8), action == A::kBuy ? 150000u : 0u);
    }
    for (A action : {A::kMySales, A::kSettlementList}) {
        const auto b = AutosellListRequest(action);
        ASSERT_EQ(b.size(), 12u);
        EXPECT_EQ(P(b, 0, 2), static_cast<uint16_t>(action));
        EXPECT_EQ(P(b, 2, 4), 0u);
    }
}

TEST(AutosellRequests, SearchTextAndTheWeaponCategory) {
    // The one category asked under another second value.
    const uint16_t odd[5] = {6, 9, 46, 0, 0};
    // Payload offset 8 is the second category value: 9 goes out as 4 because the first is 6 and
    // the third 46. With 45 below, it stays 9.
    EXPECT_EQ(P(AutosellSearchRequest(0, odd, 0, ""), 8, 2), 4u);
    const uint16_t plain[5] = {6, 9, 45, 0, 0};
    EXPECT_EQ(P(AutosellSearchRequest(0, plain, 0, ""), 8, 2), 9u);
    // A text longer than the field is cut at 65 bytes, and the payload ends there.
    const std::string longText(80, 'x');
    const auto b = AutosellSearchRequest(0, plain, 0, longText.c_str());
    ASSERT_EQ(b.size(), 107u);
    // Byte 42 is the 6-byte header plus text offset 36. All 65 bytes are text, so a full field
    // carries no terminator.
    EXPECT_EQ(std::string(b.begin() + 42, b.end()), std::string(65, 'x'));
    // A null text still gives a request of full size.
    EXPECT_EQ(AutosellSearchRequest(0, plain, 0, nullptr).size(), 107u);
}

TEST(AutosellAnswers, ListsCarryTenRecordsAndTheirFields) {
    // The list answer is 20 bytes of head and ten records of 166, 1680 in all. Offsets given to
    // the writer count from the packet's start, header included.
    PacketWriter w(0, 326, static_cast<int>(kAutosellListAnswerSize));
    w.U16(6, 3).U32(8, 1).U32(12, 5);
    WriteRecord(w, 20, 41, "Seller", 75000);
    // The second seller's name fills its field with no terminator.
    WriteRecord(w, 20 + 166, 42, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1);
    AutosellAnswer a;
    ASSERT_TRUE(ReadAutosellAnswer(w.Bytes().data(), w.Bytes().size(), &a));
    EXPECT_EQ(a.action, 3);
    EXPECT_TRUE(a.Succeeded());
    EXPECT_EQ(a.pageCount, 5);
    // The count is the ten slots of the block, not the two filled here; unused slots must be
    // recognised by Empty().
    ASSERT_EQ(a.recordCount, 10);
    const AutosellRecord& r = a.records[0];
    EXPECT_EQ(r.saleId, 41);
    EXPECT_STREQ(r.seller, "Seller");
    EXPECT_EQ(r.serial, 941);
    EXPECT_EQ(r.itemId, 2001);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.options[4], 14);
    EXPECT_EQ(r.extraInfo.startTime, 1234);
    EXPECT_EQ(r.extraInfo.endTime, 5678);
    EXPECT_EQ(r.extraInfo.prefixKind, 9);
    EXPECT_EQ(r.price, 75000);
    EXPECT_EQ(r.remainingSeconds, 3600);
    // Of the 23 bytes in the field, 22 letters are kept, which leaves room for the terminator.
    EXPECT_EQ(std::string(a.records[1].seller), std::string("ABCDEFGHIJKLMNOPQRSTUV"));
    EXPECT_TRUE(a.records[2].Empty());

    // My sales and the settlement list read the same block; only a search has a page count.
    for (uint16_t action : {4, 7}) {
        // Only the action is rewritten. The 5 is still in the bytes at offset 12, yet the page
        // count must come out as 0.
        w.U16(6, action);
        ASSERT_TRUE(ReadAutosellAnswer(w.Bytes().data(), w.Bytes().size(), &a));
        EXPECT_EQ(a.pageCount, 0);
        EXPECT_EQ(a.records[0].saleId, 41);
    }
}

TEST(AutosellAnswers, EachActionNeedsItsBytesBeforeItsFields) {
    struct Case {
        uint16_t action;
        int32_t result;
        size_t needed;
    };
    // Twelve bytes cover header, action and result. Only a success needs more: 1680 for the three
    // lists, 20 for a settlement with its 8-byte amount. Failures and the unknown action 9 stay at
    // 12.
    const Case cases[] = {
        {3, 1, 1680}, {4, 1, 1680}, {7, 1, 1680}, {5, 1, 20}, {1, 1, 12},
        {2, 1, 12},   {6, 1, 12},   {3, 0, 12},   {5, -7, 12}, {9, 1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " result " << c.result);
        EXPECT_EQ(AutosellAnswerMinimum(c.action, c.result), c.needed);
        PacketWriter w(0, 326, static_cast<int>(c.needed));
        w.U16(6, c.action).U32(8, static_cast<uint32_t>(c.result)).S64(12, 123456789);
        AutosellAnswer a;
        EXPECT_TRUE(ReadAutosellAnswer(w.Bytes().data(), w.Bytes().size(), &a));
        // One byte less is dropped with a line in the log.
        fakes::LogCapture log;
        EXPECT_FALSE(ReadAutosellAnswer(w.Bytes().data(), w.Bytes().size() - 1, &a));
        bool logged = false;
        for (const std::string& l : log.Lines())
            logged = logged || l.find("autosell answer short") != std::string::npos;
        EXPECT_TRUE(logged);
    }
    PacketWriter settle(0, 326, 20);
    // The amount follows the result at packet offset 12 and is too large for 32 bits.
    settle.U16(6, 5).U32(8, 1).S64(6 + 6, 987654321012LL);
    AutosellAnswer a;
    ASSERT_TRUE(ReadAutosellAnswer(settle.Bytes().data(), 20, &a));
    EXPECT_EQ(a.settledAmount, 987654321012LL);
    // A null buffer is refused even when the length claims 100 bytes.
    EXPECT_FALSE(ReadAutosellAnswer(nullptr, 100, &a));
}

TEST(AutosellAnswers, ResultLinesByActionAndCode) {
    struct Case {
        uint16_t action;
        int32_t result;
        int text;
        bool popup;
    };
    // Text 0 means that no line is given. For 0 and -1 the text depends on the action; -10 has one
    // only for actions 2 and 6, and -13 asks for the popup instead of a line.
    const Case cases[] = {
        {1, 1, 0, false},     {3, 1, 0, false},
        {1, 0, 4223, false},  {2, -1, 4134, false}, {3, 0, 4225, false},  {4, -1, 4228, false},
        {5, 0, 4229, false},  {6, 0, 0, false},     {6, -1, 0, false},    {7, -1, 4230, false},
        {9, 0, 0, false},     {0, -1, 0, false},
        {3, -2, 1169, false}, {3, -3, 2509, false}, {3, -4, 260, false},  {3, -5, 3690, false},
        {3, -6, 1325, false}, {3, -7, 4207, false}, {3, -8, 0, false},    {3, -9, 4233, false},
        {2, -10, 225, false}, {6, -10, 238, false}, {3, -10, 0, false},   {1, -10, 0, false},
        {3, -11, 0, false},   {3, -12, 4269, false}, {3, -13, 0, true},   {3, -14, 0, false},
        {3, 2, 0, false},
    };
    for (const Case& c : cases) {
        const AutosellResultLine line = AutosellResultFor(c.action, c.result);
        EXPECT_EQ(line.text, c.text) << "action " << c.action << " result " << c.result;
        EXPECT_EQ(line.noticePopup, c.popup) << "action " << c.action << " result " << c.result;
    }
}

TEST(ItemExtraInfoRecord, ClearZeroesTheFieldsAndKeepsTheBytesBetween) {
    uint8_t bytes[kItemExtraInfoSize];
    std::memset(bytes, 0xAB, sizeof bytes);
    ItemExtraInfo::ClearBytes(bytes);
    for (size_t i = 0; i < kItemExtraInfoSize; ++i) {
        // The kept bytes are the gaps between fields. The 0xAB fill makes visible which bytes
        // ClearBytes wrote.
        const bool kept = i == 3 || i == 14 || i == 15 || (i >= 29 && i <= 31);
        EXPECT_EQ(bytes[i], kept ? 0xAB : 0) << "byte " << i;
    }
    ItemExtraInfo info = ItemExtraInfo::FromBytes(bytes, sizeof bytes);
    info.endTime = 77;
    info.expansionIds[4] = 5;
    info.Clear();
    // Left uninitialised on purpose: ToBytes has to write every byte, gaps included, for the check
    // below to hold.
    uint8_t out[kItemExtraInfoSize];
    info.ToBytes(out);
    for (uint8_t b : out)
        EXPECT_EQ(b, 0);
}

}  // namespace
