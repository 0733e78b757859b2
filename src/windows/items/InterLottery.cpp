// The lottery's two windows, its requests and its three server messages.
#include "windows/manager/HudLinks.h"
#include "windows/items/InterLottery.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/EngineRandom.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/MessageUnit.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/ServerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/InterInventory.h"
#include "windows/items/InterPouch.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

using namespace lottery;
using packet_fields::S64;
using packet_fields::U16;
using packet_fields::U32;
using packet_fields::U64;

namespace {

// Lets the player pick numbers for a lottery ticket in one window and compare a ticket with the
// drawn numbers in the other. An info answer is decoded into a LotteryDrawRecord, which fills one
// window before that window is shown; buying and exchanging send requests back. Both windows share
// mask, pickLimit and numberCount: mask holds the player's picks while buying and the drawn
// numbers while exchanging. Hiding either window resets this shared state, so a new record has to
// fill it again. Winner and schedule messages touch neither window.
InterLottery* gLottery = nullptr;

constexpr uint32_t kCentred = 5;
constexpr uint32_t kRankColour = 0xFF00FF00u, kPrizeColour = 0xFF00FFFFu;
constexpr int kMessageChannel = 6, kMessageMax = 127;
// Bit n - 1 stands for number n, so with 40 numbers the bits 0 to 39 count and number 40 is bit
// 39.
constexpr uint64_t kNumberBits = (uint64_t{1} << kMaxNumbers) - 1;
// Prize j starts at byte 32 + 72 * j of the record, so prize 2 starts at 176. Read and Write both
// use these offsets.
constexpr int kPrizeAt = 32, kPrizeSize = 72;
enum Picture { kNormal = 0, kHighlight = 1, kMatch = 2 };
enum Window { kBuyWindow = 0, kExchangeWindow = 1 };

// A field of the bytes there are: past them it reads 0.
struct Bounded {
    const uint8_t* p;
    size_t n;
    // A field must lie wholly inside the bytes: with 6 bytes, a 32-bit field at 4 would need 8 and
    // so reads 0. A null pointer makes every field absent.
    bool Has(size_t at, size_t width) const { return p && at + width <= n; }
    uint16_t U16At(size_t at) const { return Has(at, 2) ? U16(p, int(at)) : 0; }
    uint32_t U32At(size_t at) const { return Has(at, 4) ? U32(p, int(at)) : 0; }
    uint64_t U64At(size_t at) const { return Has(at, 8) ? U64(p, int(at)) : 0; }
};

using namespace packet_fields;

int OwnId() {
    // The id comes through a link that may not be installed; the id is then 0.
    const auto& own = InterfaceWorld().ownId;
    return own ? own() : 0;
}

void EndNpcTalk() {
    if (const auto& close = NpcEscapeLinks().sendNpcClose)
        close();
}

// "%d.%d.%d %d%s": the year within the century, month, day, hour and the hour word.
void DateText(uint32_t seconds, char* out, int size) {
    const time_t t = static_cast<time_t>(seconds);
    // The server's seconds are turned into the time zone of the player's machine, so the same draw
    // can show another hour elsewhere. tm_year counts from 1900 and tm_mon from 0: year 124 gives
    // 24, month 0 gives 1.
    std::tm local{};
    localtime_r(&t, &local);
    safe_sprintf(out, size, "%d.%d.%d %d%s", local.tm_year + 1900 - 2000, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, MainText(4104));
}

// A table text with its conversions checked against the arguments (a text whose conversions do
// not fit them is shown as it is).
void FormatText(char* out, size_t size, const char* format, int value) {
    const TraceArg args[] = {TraceArg(value)};
    FormatTraceText(format, args, 1, out, size);
}
void FormatText(char* out, size_t size, const char* format, const char* a, const char* b,
                const char* c) {
    const TraceArg args[] = {TraceArg(a), TraceArg(b), TraceArg(c)};
    FormatTraceText(format, args, 3, out, size);
}

void SetNumberText(InterSTATIC* t, int value) {
    char line[16];
    std::snprintf(line, sizeof line, "%d", value);
    t->SetText(line, false);
}

InterSTATIC* Label(INTERBASE* owner, InterWindow* frame, int x, int y, int w, int h) {
    auto* t = new InterSTATIC(x, y, kCentred, w, h, owner, false, 1);
    t->LinkParent(&frame->x, &frame->y);
    frame->AddControlToPage(0, t);
    return t;
}

InterWindow* Frame(INTERBASE* owner, const char* image) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(image, &w, &h);
    auto* f = new InterWindow(UiShell().ScreenWidth() / 2 - w / 2,
                              UiShell().ScreenHeight() / 2 - h / 2, image, owner, false);
    f->ShowCloseButton(false);
    f->SetBackFill(false);
    f->SetKeyRegistered(true);
    f->visible = 0;
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, f);
    return f;
}

// Makes a slot list on the frame's page 0, with 32 by 32 slots placed by x and y from the slot
// index. These are plain function pointers, so the lambdas passed in cannot capture anything.
ListCtrl* Grid(INTERBASE* owner, InterWindow* frame, int kind, int slots,
               int (*x)(int), int (*y)(int)) {
    auto* list = new ListCtrl(kind, slots, owner);
    list->LinkParent(&frame->x, &frame->y);
    // Room for an x and a y for each of kMaxNumbers slots; slots must not be larger than that.
    int32_t xy[2 * kMaxNumbers];
    for (int i = 0; i < slots; ++i) {
        xy[2 * i] = x(i);
        xy[2 * i + 1] = y(i);
    }
    list->SetSlotRectsSized(xy, slots, 32, 32);
    list->listId = kList;
    list->ownerFrame = frame;
    frame->AddControlToPage(0, list);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, list);
    return list;
}

int BitCount(uint64_t m) {
    // Bits above the last number are dropped, so stray high bits of a server mask never count as
    // picks.
    return std::popcount(m & kNumberBits);
}

}  // namespace

InterLottery* TheLottery() {
    return gLottery;
}

// ---- records ---------------------------------------------------------------------------------

LotteryDrawRecord LotteryDrawRecord::Read(const uint8_t* bytes, size_t size) {
    // Bytes past kRecordSize are ignored, and a short answer leaves 0 in the fields it does not
    // reach.
    const Bounded b{bytes, std::min<size_t>(size, kRecordSize)};
    LotteryDrawRecord r;
    r.draw = static_cast<int16_t>(b.U16At(0));
    r.count = static_cast<int16_t>(b.U16At(2));
    r.pickLimit = static_cast<int16_t>(b.U16At(4));
    r.kind = b.U16At(6);
    r.firstDate = b.U32At(8);
    r.secondDate = b.U32At(12);
    r.money = static_cast<int64_t>(b.U64At(16));
    r.drawnMask = b.U64At(24);
    for (int j = 0; j < kPrizes; ++j) {
        const size_t at = kPrizeAt + static_cast<size_t>(kPrizeSize * j);
        LotteryPrize& p = r.prizes[j];
        p.itemId = b.U64At(at);
        p.money = static_cast<int64_t>(b.U64At(at + 8));
        for (int k = 0; k < 5; ++k)
            p.codes[k] = static_cast<int32_t>(b.U32At(at + 16 + 4 * static_cast<size_t>(k)));
        // The copy reads from the raw bytes, not through Bounded, so this check is what keeps it
        // inside them. A block that is cut short is left out as a whole.
        if (b.Has(at + 36, sizeof p.timeLimit))
            std::memcpy(p.timeLimit, bytes + at + 36, sizeof p.timeLimit);
    }
    return r;
}

void LotteryDrawRecord::Write(uint8_t (&out)[kRecordSize]) const {
    // Clears the bytes no field covers, so the output depends on the record alone. The offsets
    // below mirror those in Read and have to change together with them.
    std::memset(out, 0, sizeof out);
    Put16(out, 0, static_cast<uint16_t>(draw));
    Put16(out, 2, static_cast<uint16_t>(count));
    Put16(out, 4, static_cast<uint16_t>(pickLimit));
    Put16(out, 6, kind);
    Put32(out, 8, firstDate);
    Put32(out, 12, secondDate);
    Put64(out, 16, static_cast<uint64_t>(money));
    Put64(out, 24, drawnMask);
    for (int j = 0; j < kPrizes; ++j) {
        const int at = kPrizeAt + kPrizeSize * j;
        Put64(out, at, prizes[j].itemId);
        Put64(out, at + 8, static_cast<uint64_t>(prizes[j].money));
        for (int k = 0; k < 5; ++k)
            Put32(out, at + 16 + 4 * k, static_cast<uint32_t>(prizes[j].codes[k]));
        std::memcpy(out + at + 36, prizes[j].timeLimit, sizeof prizes[j].timeLimit);
    }
}

// ---- construction ----------------------------------------------------------------------------

InterLottery::InterLottery(OBJECT* npcBox) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = npcBox;
    // The fill functions use the labels and lists without null checks, so both windows must be
    // built before gLottery makes this object reachable.
    Build();
    BuildExchange();
    LoadNumberImages();
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, this);
    // Code 1 is also the press value on which OnMessage hides both windows.
    UiShell().AddKeyHandler(1, this);
    gLottery = this;
}

InterLottery::~InterLottery() {
    // The global is cleared only while it still points here; a lottery built later keeps its own
    // entry.
    if (gLottery == this)
        gLottery = nullptr;
    HideFrames({buyFrame, exchangeFrame});
    DeleteOwnedObjects();
}

void InterLottery::Build() {
    InterWindow* f = buyFrame = Frame(this, kBuyImage);
    struct Place {
        int x, y, w, h;
    };
    // The row number is the index in buyTexts: 0 title, 1 draw number, 2 and 4 first date, 3 pick
    // limit, 5 second date, 6 money, 7 a fixed text, 8 the pick limit in a sentence.
    static constexpr Place kTexts[9] = {{41, 11, 463, 24},  {107, 48, 62, 13},
                                        {107, 66, 183, 13}, {107, 84, 62, 13},
                                        {107, 102, 81, 13}, {210, 102, 81, 13},
                                        {106, 119, 185, 20}, {27, 168, 264, 64},
                                        {27, 425, 264, 14}};
    for (int i = 0; i < 9; ++i)
        buyTexts[i] = Label(this, f, kTexts[i].x, kTexts[i].y, kTexts[i].w, kTexts[i].h);
    buyTexts[0]->SetText(MainText(4101), false);
    for (int j = 0; j < kPrizes; ++j) {
        rankLabels[kBuyWindow][j] = Label(this, f, 365, 79 + 68 * j, 156, 14);
        rankLabels[kBuyWindow][j]->SetTextColorValue(kRankColour);
        prizeLabels[kBuyWindow][j] = Label(this, f, 365, 107 + 68 * j, 156, 14);
        prizeLabels[kBuyWindow][j]->SetTextColorValue(kPrizeColour);
    }
    CreateImageButton(this, f, 147, 461, kBuyButtonImage, kButtonBuy, 0, 0);
    CreateImageButton(this, f, 224, 461, kBuyCancelImage, kButtonBuyCancel, 0, 0);
    CreateImageButton(this, f, 516, 5, kCloseImage, kButtonBuyClose, 0, 0);
    CreateImageButton(this, f, 47, 461, kRandomImage, kButtonRandom, 0, 0);
    // Eight numbers to a row, 33 pixels apart: index 9 (number 10) lands in column 1 of row 1, at
    // x 60 and y 266.
    numberGrid = Grid(
        this, f, kNumberKind, kMaxNumbers, [](int i) { return 27 + 33 * (i % 8); },
        [](int i) { return 233 + 33 * (i / 8); });
    // The prize icons use the same 68 pixel step as the rank and prize labels, which keeps icon j
    // beside its two lines.
    prizeLists[kBuyWindow] = Grid(
        this, f, 0, kPrizes, [](int) { return 323; }, [](int i) { return 103 + 68 * i; });
}

void InterLottery::BuildExchange() {
    InterWindow* f = exchangeFrame = Frame(this, kExchangeImage);
    exchangeTexts[0] = Label(this, f, 41, 11, 463, 24);
    exchangeTexts[0]->SetText(MainText(4102), false);
    exchangeTexts[1] = Label(this, f, 107, 48, 62, 14);
    exchangeTexts[2] = Label(this, f, 107, 66, 81, 14);
    exchangeTexts[3] = Label(this, f, 210, 66, 80, 14);
    exchangeTexts[4] = Label(this, f, 80, 374, 156, 32);
    for (int j = 0; j < kPrizes; ++j) {
        rankLabels[kExchangeWindow][j] = Label(this, f, 365, 79 + 68 * j, 156, 14);
        rankLabels[kExchangeWindow][j]->SetTextColorValue(kRankColour);
        prizeLabels[kExchangeWindow][j] = Label(this, f, 365, 107 + 68 * j, 156, 14);
        prizeLabels[kExchangeWindow][j]->SetTextColorValue(kPrizeColour);
    }
    CreateImageButton(this, f, 95, 461, kExchangeButtonImage, kButtonExchange, 0, 0);
    CreateImageButton(this, f, 172, 461, kExchangeCancelImage, kButtonExchangeCancel, 0, 0);
    CreateImageButton(this, f, 516, 5, kCloseImage, kButtonExchangeClose, 0, 0);
    prizeLists[kExchangeWindow] = Grid(
        this, f, 0, kPrizes, [](int) { return 323; }, [](int i) { return 103 + 68 * i; });
    // Five to a row: index 7 lies at x 115 + 33 * 2 = 181 and y 115 + 33 = 148. The ticket's
    // numbers below use the same layout from another corner.
    drawnList = Grid(
        this, f, kNumberKind, kDrawnSlots, [](int i) { return 115 + 33 * (i % 5); },
        [](int i) { return 115 + 33 * (i / 5); });
    ticketSlot = Grid(
        this, f, 0, 1, [](int) { return 142; }, [](int) { return 333; });
    ticketNumbers = Grid(
        this, f, kNumberKind, kTicketNumberSlots, [](int i) { return 77 + 33 * (i % 5); },
        [](int i) { return 248 + 33 * (i / 5); });
}

void InterLottery::LoadNumberImages() {
    // The order must follow the Picture enum, since its values pick the row of pictures_. The
    // files count from 1 and the array from 0, so number n is kept at n - 1.
    const char* formats[3] = {kNormalNumberFormat, kHighlightNumberFormat, kMatchNumberFormat};
    for (int k = 0; k < 3; ++k)
        for (int n = 1; n <= kMaxNumbers; ++n) {
            char path[128];
            std::snprintf(path, sizeof path, formats[k], n);
            pictures_[k][n - 1] = UiShell().LoadInterfaceTexture(path, true);
        }
}

// ---- numbers ---------------------------------------------------------------------------------

LotteryNumberList InterLottery::MaskToNumbers(uint64_t m) {
    // Numbers come out in rising order and one higher than their bit: a mask of binary 1001 gives
    // 1 and 4 with a count of 2.
    LotteryNumberList out;
    for (int bit = 0; bit < kMaxNumbers; ++bit)
        if (m >> bit & 1)
            out.numbers[out.count++] = bit + 1;
    return out;
}

void InterLottery::ShowNumbers(ListCtrl* list, const LotteryNumberList& numbers) {
    if (!list)
        return;
    // The list is emptied first because AddToFirstFreeSlot fills from the front; this way entry i
    // of the numbers ends up in slot i.
    list->Clear();
    // A list keeps what its slots hold (15 drawn, 10 on a ticket) whatever the mask says.
    const int n = std::min<int>(std::clamp(numbers.count, 0, kMaxNumbers), list->slotCount);
    for (int i = 0; i < n; ++i) {
        auto* icon = new ItemClass();
        icon->SetListId(kList);
        const int number = numbers.numbers[i];
        // The kind selects a row of pictures_, so it is forced into the three rows there are.
        const int kind = std::clamp(numbers.kinds[i], 0, 2);
        // A number outside 1 to kMaxNumbers has no picture; its icon still takes a slot, which
        // keeps the later entries in place.
        if (number >= 1 && number <= kMaxNumbers) {
            icon->icon = pictures_[kind][number - 1];
            icon->priceKind = static_cast<uint32_t>(number);
            icon->available = 1;
        }
        icon->slotKind = kind;
        // An icon the list accepts belongs to the list; a refused one has to be deleted here.
        if (!list->AddToFirstFreeSlot(icon))
            delete icon;
    }
}

// Redraws numbers 1 to numberCount without highlights. The callers set mask to 0 first, as
// otherwise picked numbers would look unpicked.
void InterLottery::ShowGrid() {
    LotteryNumberList all;
    for (int i = 0; i < numberCount; ++i)
        all.numbers[all.count++] = i + 1;
    ShowNumbers(numberGrid, all);
}

bool InterLottery::NumberShown(int index) const {
    return numberGrid && index >= 0 && index < numberGrid->slotCount && numberGrid->At(index);
}

// Switches the number at a zero-based grid index on or off. It returns 1 when the pick changed and
// 0 when the index is not shown or the limit forbids it.
int InterLottery::ToggleNumber(int index) {
    if (index < 0 || index >= numberCount || !NumberShown(index))
        return 0;
    const uint64_t next = mask ^ (uint64_t{1} << index);
    // The limit is tested on the mask as it would become: with a limit of 6 and six picks, a
    // seventh gives 7 and is refused, while dropping one gives 5 and passes.
    if (BitCount(next) > pickLimit)
        return 0;
    // ShowNumbers puts only ItemClass icons into this grid, in number order, so the cast holds and
    // slot index is number index + 1.
    auto* icon = static_cast<ItemClass*>(numberGrid->At(index));
    const bool on = next >> index & 1;
    icon->icon = pictures_[on ? kHighlight : kNormal][index];
    icon->slotKind = on ? kHighlight : kNormal;
    mask = next;
    return 1;
}

void InterLottery::RandomPick() {
    // Earlier picks are thrown away, so the button always starts from an empty ticket.
    mask = 0;
    ShowGrid();
    if (numberCount <= 0)
        return;
    uint32_t& seed = rozu::EngineSeed();
    uint32_t lastProduct = 0;
    bool first = true;
    int picks = 0;
    // The two tick readings seed each draw. While the tick stands still they repeat, so the draw
    // goes on from the shared seed instead of waiting for the clock; the tries are bounded.
    const int tries = kRandomPickTriesPerNumber * numberCount;
    // Ends when enough numbers are picked, when the whole grid is picked, or when the tries run
    // out.
    for (int t = 0; t < tries && picks < pickLimit && BitCount(mask) < numberCount; ++t) {
        const uint32_t t1 = platform::base::GetTickCount();
        const uint32_t t2 = platform::base::GetTickCount();
        uint32_t product = t1 * t2;
        // lastProduct is left alone in this branch, so every further draw on the same tick is
        // recognised too. The first flag keeps a first product of 0 from being taken for a repeat
        // of the starting value.
        if (!first && product == lastProduct)
            product = seed;
        else
            lastProduct = product;
        first = false;
        // The arithmetic is unsigned and wraps at 32 bits. The result goes back into the engine's
        // shared seed, so a pick also moves on the sequence for other users of that seed.
        seed = product * 1664527u + 1013904223u;
        const int32_t r = static_cast<int32_t>(seed);
        // The remainder keeps the sign of r: -43 with 40 numbers gives -3 and so index 3. Taking
        // the absolute value after the division avoids negating the smallest 32-bit value, which
        // would overflow.
        const int index = std::abs(r % numberCount);
        // A number already picked is passed over, because ToggleNumber would switch it off again.
        if (mask >> index & 1)
            continue;
        if (ToggleNumber(index))
            ++picks;
    }
    if (picks < pickLimit && BitCount(mask) < numberCount)
        LogLine("lottery random pick stopped after %d tries with %d of %d", tries, picks,
                pickLimit);
}

void InterLottery::Buy() {
    // Exactly pickLimit numbers are needed. Message 5 tells the player how many.
    if (BitCount(mask) != pickLimit) {
        ShowMessage(5);
        return;
    }
    SendBuy();
    // Cleared only after SendBuy, which reads the mask for the request. The window stays open with
    // a fresh grid.
    mask = 0;
    ShowGrid();
}

void InterLottery::SendBuy() {
    uint8_t p[kPurchaseSize] = {};
    // The last header value is the size of what follows the header, not of the whole request.
    PutRequestHeader(p, 0, kPurchase, static_cast<uint16_t>(kPurchaseSize - kRequestHeaderSize));
    Put32(p, 6, 1);
    Put64(p, 14, kTicketItemId);
    Put32(p, 22, 1);
    Put64(p, kPurchaseMaskAt, mask);
    SendToServer(p, kPurchaseSize);
    LogLine("lottery ticket bought : mask %llx", static_cast<unsigned long long>(mask));
}

void InterLottery::SendInfoRequest(int kind) {
    uint8_t p[kInfoRequestSize] = {};
    // This request carries the player's own id, where the purchase and the exchange put 0.
    PutRequestHeader(p, static_cast<uint16_t>(OwnId()), kInfoRequest,
                     static_cast<uint16_t>(kInfoRequestSize - kRequestHeaderSize));
    Put16(p, 6 + 6, static_cast<uint16_t>(kind));
    SendToServer(p, kInfoRequestSize);
}

// ---- exchange --------------------------------------------------------------------------------

int InterLottery::MatchText(int matched, int count) {
    // The text depends on how many numbers were missed: none gives 4074, four gives 4078, anything
    // else 4079. For 4 matches out of 6, two are missing and the text is 4076.
    const int missing = count - matched;
    return missing >= 0 && missing <= 4 ? 4074 + missing : 4079;
}

void InterLottery::SetTicketData(ItemClass& ticket, const uint8_t* block) {
    if (!block || !gLottery)
        return;
    // The block must hold at least 12 bytes: the ticket's number mask, then its draw number at 8.
    // PlaceTicket later takes the draw from priceKind to tell which draw the ticket belongs to.
    ticket.SetShopMask(U64(block, 0));
    ticket.priceKind = U32(block, 8);
}

void InterLottery::PlaceTicket(ItemClass& ticket) {
    const uint64_t ticketMask = ticket.shopPrice & kNumberBits;
    // The ticket must belong to the draw on show and may not have more numbers than were drawn.
    // While no numbers are known the mask is 0, so a ticket with any number is refused.
    if (static_cast<int>(ticket.priceKind) != exchangeDraw ||
        BitCount(mask) < BitCount(ticketMask)) {
        ShowMessage(-1);
        return;
    }
    // Exchange names the ticket to the server by this bag slot.
    ticketBagSlot = ticket.SlotIndex();
    // The window gets an icon of its own, so emptying ticketSlot later leaves the item in the bag
    // untouched.
    ItemClass* icon = ItemClass::ItemClassFromId(ticket.itemId, ticket.serial, 1, 0);
    icon->SetShopMask(ticketMask);
    icon->priceKind = ticket.priceKind;
    icon->SetListId(kList);
    ticketSlot->Clear();
    ticketSlot->InsertSlot(icon, 0);
    ticketMask_ = ticketMask;
    ShowTicketNumbers(ticketMask);
    // The bits set in both masks are the matches, counted against all numbers on the ticket.
    ShowMatchResult(BitCount(ticketMask & mask), BitCount(ticketMask));
}

void InterLottery::ShowMatchResult(int matched, int count) {
    exchangeTexts[4]->SetText(MainText(MatchText(matched, count)), false);
}

void InterLottery::ShowTicketNumbers(uint64_t ticketMask) {
    LotteryNumberList t = MaskToNumbers(ticketMask);
    // Each list is marked against the other: with 3 and 7 on the ticket and 7 and 12 drawn, the 7
    // gets the match picture in both lists and the rest stay normal.
    for (int i = 0; i < t.count; ++i)
        t.kinds[i] = mask >> (t.numbers[i] - 1) & 1 ? kMatch : kNormal;
    ShowNumbers(ticketNumbers, t);
    LotteryNumberList d = MaskToNumbers(mask);
    for (int i = 0; i < d.count; ++i)
        d.kinds[i] = ticketMask >> (d.numbers[i] - 1) & 1 ? kMatch : kNormal;
    ShowNumbers(drawnList, d);
}

void InterLottery::Exchange() {
    if (!ticketSlot->At(0)) {
        ShowMessage(-4);
    } else {
        uint8_t p[kExchangeSize] = {};
        PutRequestHeader(p, 0, kExchangeRequest,
                         static_cast<uint16_t>(kExchangeSize - kRequestHeaderSize));
        Put64(p, 6, kTicketItemId);
        Put16(p, 14, 1);
        Put16(p, 16, static_cast<uint16_t>(ticketBagSlot));
        Put64(p, 18, ticketMask_);
        SendToServer(p, kExchangeSize);
    }
    // The ticket leaves the window whether or not a request went out, without waiting for an
    // answer.
    ticketSlot->Clear();
    ticketNumbers->Clear();
    ticketMask_ = 0;
    // mask still holds the drawn numbers, so they are shown again without match pictures and the
    // next ticket can be compared at once.
    ShowNumbers(drawnList, MaskToNumbers(mask));
    exchangeTexts[4]->SetText("", false);
}

// ---- windows ---------------------------------------------------------------------------------

int InterLottery::VisibleWindow() const {
    // The results 1 and 2 are the window numbers ShowWindow takes. The Window enum counts the same
    // windows from 0 and is only for indexing the label and list arrays.
    if (buyFrame && buyFrame->visible)
        return 1;
    if (exchangeFrame && exchangeFrame->visible)
        return 2;
    return 0;
}

void InterLottery::ShowWindow(int which, bool show) {
    InterWindow* f = which == 1 ? buyFrame : which == 2 ? exchangeFrame : nullptr;
    if (!f)
        return;
    WindowManager* wm = TheWindowManager();
    auto* inventory = g_pIFManager ? dynamic_cast<InterInventory*>(g_pIFManager->Window(
                                         InterfaceWindowSlot::kInterInventory))
                                   : nullptr;
    // Only the exchange window brings the inventory and its pouch along, since the ticket comes
    // from the bag.
    const bool pouch = which == 2 && inventory && inventory->pouch && inventory->frame;
    if (show) {
        f->visible = 1;
        if (wm)
            wm->ShowWindow(f, true);
        LogLine("lottery window %d shown : %d numbers, pick %d", which, numberCount, pickLimit);
        if (pouch) {
            inventory->frame->visible = 1;
            inventory->pouch->Show(1);
        }
        return;
    }
    // The talk is ended only for a window that was open, so hiding one that is already hidden
    // sends no close.
    if (f->visible)
        EndNpcTalk();
    // Runs even when the window was already hidden, and clears what both windows share. Anything
    // still needed has to be read before a hide.
    Reset();
    f->visible = 0;
    if (wm)
        wm->HideWindow(f);
    if (pouch) {
        inventory->frame->visible = 0;
        inventory->pouch->Show(0);
    }
}

void InterLottery::Reset() {
    // With a count of 0, ToggleNumber refuses every index until the next record is filled in.
    numberCount = 0;
    exchangeDraw = 0;
    ticketBagSlot = -1;
    mask = 0;
    ticketMask_ = 0;
    pickLimit = 0;
    for (ListCtrl* l : {prizeLists[0], prizeLists[1], drawnList, ticketSlot, ticketNumbers,
                        numberGrid})
        if (l)
            l->Clear();
    // FillExchangeWindow does not write this line, so the result of an earlier ticket would
    // otherwise still stand there when the window opens again.
    if (exchangeTexts[4])
        exchangeTexts[4]->SetText("", false);
}

void InterLottery::ShowMessage(int code) {
    char line[kMessageMax + 1] = {};
    int text = 0;
    switch (code) {
        case -4: text = 763; break;
        case -2: text = 4100; break;
        case -1: text = 4097; break;
        case 1: text = 4095; break;
        case 2: text = 4098; break;
        case 3: text = 4094; break;
        case 4: text = 4096; break;
        case 6: text = 387; break;
        default: break;
    }
    // This text contains the pick limit, so it is formatted into a larger buffer first and then
    // cut to the 127 characters of a message.
    if (code == 5) {
        char formatted[512];
        FormatText(formatted, sizeof formatted, MainText(4073), pickLimit);
        safe_strcpy(line, formatted, sizeof line, kMessageMax);
    } else if (text) {
        safe_strcpy(line, MainText(text), sizeof line, kMessageMax);
    }
    auto* unit = new MessageUnit(line, kMessageChannel, 0, static_cast<uint32_t>(-1));
    // The chat window owns the unit once it answers with a value other than 0. Without a manager,
    // or on a 0, it is deleted here.
    if (!g_pIFManager || !g_pIFManager->Query(InterfaceWindowSlot::kInterChat,
                                              InterfaceQuery::kAddMessageUnit,
                                              reinterpret_cast<intptr_t>(unit)))
        delete unit;
}

void InterLottery::FillPrizes(int window, const LotteryDrawRecord& r) {
    for (int j = 0; j < kPrizes; ++j) {
        char line[512];
        // With a pick limit of 6 the first five ranks show 6, 5, 4, 3 and 2. Ranks from index 5 on
        // use the other text and show 1.
        if (j < 5)
            FormatText(line, sizeof line, MainText(4105), r.pickLimit - j);
        else
            FormatText(line, sizeof line, MainText(4107), r.pickLimit - 5);
        rankLabels[window][j]->SetText(line, false);
        const LotteryPrize& p = r.prizes[j];
        // The buffer still holds the rank text; emptying it gives a rank without a prize a blank
        // prize line.
        line[0] = '\0';
        ListCtrl* list = prizeLists[window];
        if (p.itemId == 0) {
            // A rank without a prize shows none, not the one an earlier answer put there.
            if (list->At(j)) {
                // Just this slot is emptied, because clearing the whole list would also remove the
                // ranks filled before it.
                delete list->objects[j];
                list->objects[j] = nullptr;
            }
        } else {
            ItemClass* icon = ItemClass::ItemClassFromId(p.itemId, 0, 1, 0);
            ItemExtraInfo extra = ItemExtraInfo::FromBytes(p.timeLimit, sizeof p.timeLimit);
            icon->SetOption(p.codes, &extra);
            icon->SetListId(kList);
            // For the money item the line shows the amount, for other prizes the item's name.
            if (p.itemId == lottery::kMoneyItemId)
                FormatThousands(p.money, line, sizeof line);
            else
                safe_strcpy(line, icon->name, sizeof line);
            if (!list->InsertSlot(icon, j))
                delete icon;
        }
        prizeLabels[window][j]->SetText(line, false);
    }
}

void InterLottery::FillBuyWindow(const LotteryDrawRecord& r) {
    char line[512];
    SetNumberText(buyTexts[1], r.draw);
    pickLimit = r.pickLimit;
    SetNumberText(buyTexts[3], r.pickLimit);
    FormatText(line, sizeof line, MainText(4072), r.pickLimit);
    buyTexts[8]->SetText(line, false);
    DateText(r.firstDate, line, sizeof line);
    buyTexts[2]->SetText(line, false);
    buyTexts[4]->SetText(line, false);
    DateText(r.secondDate, line, sizeof line);
    buyTexts[5]->SetText(line, false);
    FormatThousands(r.money, line, sizeof line);
    buyTexts[6]->SetText(line, false);
    buyTexts[7]->SetText(MainText(4099), false);
    // numberCount must be set before ShowGrid, which draws that many numbers. The mask is cleared
    // with it, so picks from an earlier record do not carry over.
    numberCount = r.count;
    mask = 0;
    ShowGrid();
    FillPrizes(kBuyWindow, r);
}

void InterLottery::FillExchangeWindow(const LotteryDrawRecord& r) {
    char line[512];
    exchangeDraw = r.draw;
    SetNumberText(exchangeTexts[1], r.draw);
    DateText(r.firstDate, line, sizeof line);
    exchangeTexts[2]->SetText(line, false);
    DateText(r.secondDate, line, sizeof line);
    exchangeTexts[3]->SetText(line, false);
    // From here on mask means the drawn numbers; PlaceTicket and ShowTicketNumbers compare tickets
    // with it.
    mask = r.drawnMask & kNumberBits;
    ShowNumbers(drawnList, MaskToNumbers(mask));
    // A ticket placed earlier was checked against the previous record and has to be placed again.
    ticketSlot->Clear();
    pickLimit = r.pickLimit;
    FillPrizes(kExchangeWindow, r);
}

// ---- server messages -------------------------------------------------------------------------

void InterLottery::OnServerPacket(const uint8_t* p, int length) {
    // The header takes 6 bytes, with the message number at 2; anything shorter has no payload to
    // read.
    if (!p || length < 6)
        return;
    const uint8_t* payload = p + 6;
    const size_t size = static_cast<size_t>(length - 6);
    switch (U16(p, 2)) {
        case kWinnerMessage:
            AnnounceWinner(payload, static_cast<int>(size));
            return;
        case kInfoAnswer: {
            const LotteryDrawRecord r = LotteryDrawRecord::Read(payload, size);
            // The count is checked only for the two records that open a window. Counts from 0 to
            // 40 pass; 41 is refused and goes on to the message below.
            const bool windowKind = r.kind == kBuyRecord || r.kind == kExchangeRecord;
            if (windowKind && (r.count < 0 || r.count > kMaxNumbers)) {
                // A grid holds 40 numbers: a larger count would pick and show past it.
                LogLine("lottery record refused : %d numbers", r.count);
            } else if (r.kind == kBuyRecord) {
                FillBuyWindow(r);
                ShowWindow(1, true);
                return;
            } else if (r.kind == kExchangeRecord) {
                // Set here because FillExchangeWindow leaves numberCount alone, unlike
                // FillBuyWindow.
                numberCount = r.count;
                FillExchangeWindow(r);
                ShowWindow(2, true);
                return;
            }
            // Refused records, error records and unknown kinds end here. An error record carries
            // its message code in the draw field; the others use -3.
            ShowMessage(r.kind == kErrorRecord ? r.draw : -3);
            // Called directly because no window may be open yet, and ShowWindow ends the talk only
            // for a visible one.
            EndNpcTalk();
            ShowWindow(1, false);
            ShowWindow(2, false);
            return;
        }
        case kScheduleMessage:
            StoreSchedule(payload, static_cast<int>(size));
            return;
        default:
            return;
    }
}

void InterLottery::StoreSchedule(const uint8_t* s, int size) {
    // Each message replaces the whole schedule, so entries of the earlier one do not linger.
    schedule = LotterySchedule{};
    const Bounded b{s, static_cast<size_t>(std::max(size, 0))};
    // The record has room for five entries; a larger count would read past them.
    schedule.count = std::min<uint32_t>(b.U32At(0), kScheduleEntries);
    for (int i = 0; i < kScheduleEntries; ++i) {
        // Entries of 12 bytes follow the 4-byte count, so entry 2 starts at 28. Entries the
        // message does not reach read as 0.
        const size_t at = 4 + 12 * static_cast<size_t>(i);
        schedule.entries[i] = {b.U32At(at), b.U32At(at + 4), b.U32At(at + 8)};
    }
}

const LotteryScheduleEntry* InterLottery::FindSchedule(uint32_t draw) const {
    // The first entry with this draw wins. The pointer leads into schedule itself, so the next
    // schedule message changes what it shows; it should not be kept.
    for (uint32_t i = 0; i < schedule.count && i < kScheduleEntries; ++i)
        if (schedule.entries[i].draw == draw)
            return &schedule.entries[i];
    return nullptr;
}

void InterLottery::AnnounceWinner(const uint8_t* n, int size) {
    const Bounded b{n, static_cast<size_t>(std::max(size, 0))};
    const uint64_t ticketId = b.U64At(16), prizeId = b.U64At(24);
    const uint32_t variant = b.U32At(36);
    const int64_t money = static_cast<int64_t>(b.U64At(40));
    // A win with any other ticket item is not announced.
    const ItemRecord* ticket = ticketId == kTicketItemId ? FindItemRecord(ticketId) : nullptr;
    if (!ticket)
        return;
    // The name field is 16 bytes and may be full, so the 17th byte stays 0 to end the string.
    char name[17] = {};
    if (b.Has(0, 1))
        std::memcpy(name, n, std::min<size_t>(16, b.n));
    char prize[256] = {};
    if (prizeId == lottery::kMoneyItemId) {
        // A money prize without an amount is not worth a notice, so nothing is shown.
        if (money <= 0)
            return;
        char amount[64];
        FormatThousands(money, amount, sizeof amount);
        safe_sprintf(prize, sizeof prize, "%s%s", amount, MainText(186));
    } else {
        // An empty row of the table has id 0: a prize of 0 is none.
        const ItemRecord* item = prizeId ? FindItemRecord(prizeId) : nullptr;
        if (!item)
            return;
        const std::string itemName(item->Name());
        safe_sprintf(prize, sizeof prize, "%s%s", itemName.c_str(),
                     variant == 1 ? MainText(2669) : variant == 2 ? MainText(2670) : "");
    }
    const std::string ticketName(ticket->Name());
    char text[512];
    FormatText(text, sizeof text, MainText(4106), name, ticketName.c_str(), prize);
    // Cut to 127 bytes, which end at byte 149 of the 151-byte command and leave a 0 after the
    // text.
    const size_t len = std::min<size_t>(std::strlen(text), kMessageMax);
    if (len == 0)
        return;
    // The notice command: channel 1, type "0" (a timed notice of the default length), the text.
    uint8_t command[1 + 21 + 1 + 128] = {};
    command[0] = 1;
    command[1] = '0';
    // The length byte comes after the channel byte and the 21-byte type field, so it is at 22 and
    // the text starts at 23.
    command[22] = static_cast<uint8_t>(len);
    std::memcpy(command + 23, text, len);
    ProcessNoticeCommand(command, sizeof command);
}

// ---- messages --------------------------------------------------------------------------------

void InterLottery::Recentre() {
    for (InterWindow* f : {buyFrame, exchangeFrame}) {
        if (!f || !f->visible)
            continue;
        int w = 0, h = 0;
        // The size is read from the image the frame was built with, so the window is centred as
        // Frame first placed it.
        UiShell().ImageFileSize(f == buyFrame ? kBuyImage : kExchangeImage, &w, &h);
        f->x = (UiShell().ScreenWidth() - w) / 2;
        f->y = (UiShell().ScreenHeight() - h) / 2;
        auto* inventory = g_pIFManager ? dynamic_cast<InterInventory*>(g_pIFManager->Window(
                                             InterfaceWindowSlot::kInterInventory))
                                       : nullptr;
        if (inventory && inventory->frame && inventory->frame->visible)
            inventory->frame->x = f->x + w;
    }
}

intptr_t InterLottery::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case UiMessageKind::kPress:
            if (param == 1) {
                // Both are hidden without asking which one is open; the hidden one sends no NPC
                // close.
                ShowWindow(1, false);
                ShowWindow(2, false);
            }
            return 1;
        case ObjectMessageKind::kServerPacket:
            // The message carries only the packet's address, so the length is asked for
            // separately; it is the bound for every read that follows.
            if (param)
                OnServerPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            return 1;
        case UiMessageKind::kClick:
            // The buttons of both windows arrive in this one switch, so their ids have to differ.
            switch (param) {
                case kButtonBuy: Buy(); break;
                case kButtonBuyCancel:
                case kButtonBuyClose: ShowWindow(1, false); break;
                case kButtonRandom: RandomPick(); break;
                case kButtonExchange: Exchange(); break;
                case kButtonExchangeCancel:
                case kButtonExchangeClose: ShowWindow(2, false); break;
                default: break;
            }
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            Recentre();
            return 1;
        default:
            return 1;
    }
}
