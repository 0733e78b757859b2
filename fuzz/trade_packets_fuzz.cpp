// The trade windows' server packets, fed arbitrary payloads of every length. The first input byte
// picks the window and its message: the player trade's answer (152) and placement echo (154),
// the parcel post's list (8481), send, take and send-back results (8483, 8487, 8489) and its
// waiting notice (8495), the personal shop's set-up and trade answers and item marks (205, 207,
// 38), the consignment market's answer (326) through its reader, the premium use's result
// (4116, own and another character's) through the premium item-use window with a use pending,
// the premium cash item's answers (5921, 5923, 5926, 6340) through its window on the rebirth
// road and, with the offer accepted at the enchant, on the enhancement road, and the web window's try-on messages (59393 preview an item, 59394 close it). The packet is
// exactly its bytes on the heap, so any read past them is
// seen. Each input's window is built for it (the trade's frame open, the parcel window's list
// shown, so the answers' actions run on a live window) and taken down after it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "net/PacketDispatcher.h"
#include "windows/manager/IFManager.h"
#include "windows/items/InterExchange.h"
#include "windows/items/InterSendPackage.h"
#include "windows/trade/market/AutosellProtocol.h"
#include "windows/trade/pcstore/InterPCStore.h"
#include "windows/trade/premium/InterPremiumCashItem.h"
#include "windows/trade/premium/InterPremiumWin.h"
#include "windows/trade/web/InterWeb.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kOwnId = 7;
struct Message {
    uint8_t window;  // 0 the trade, 1 the parcels, 2 the personal shop, 3 the market's reader,
                     // 4 the premium use, 5 the web window, 6 the premium cash item (id 1:
                     // on the enhancement road)
    uint16_t opcode;
    uint16_t id;
};
constexpr Message kMessages[] = {
    {0, 152, kOwnId}, {0, 152, 2999}, {0, 154, kOwnId}, {0, 154, 2999}, {1, 8481, 0},
    {1, 8483, 0},     {1, 8487, 0},   {1, 8489, 0},     {1, 8495, 0},
    {2, 205, 0},      {2, 207, 0},    {2, 38, 0},       {3, 326, 0},
    {4, 4116, kOwnId}, {4, 4116, 2999}, {5, 59393, 0},    {5, 59394, 0},
    {6, 5921, 0},     {6, 5921, 1},   {6, 5923, 0},     {6, 5923, 1},   {6, 5926, 0},
    {6, 6340, 0},
};
constexpr size_t kMessageCount = sizeof kMessages / sizeof kMessages[0];

Bytes Seed(uint8_t which, const Bytes& payload) {
    Bytes b{which};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(Bytes& b, size_t at, uint64_t v) {
    Put32(b, at, static_cast<uint32_t>(v));
    Put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    for (uint32_t command = 1; command <= 6; ++command)
        for (uint32_t result : {command, 11u, 12u, 21u}) {
            Bytes t(52, 0);
            Put32(t, 0, command);
            Put32(t, 4, result);
            std::memcpy(t.data() + 12, "Walker", 6);
            t[49] = 7;
            seeds.push_back(Seed(command % 2 ? 0 : 1, t));
        }
    for (uint64_t item : {2001ULL, 2000000000ULL})
        for (int64_t count : {1LL, 10000LL, 20000000001LL}) {
            Bytes p(104, 0);
            Put32(p, 0, 1);
            Put32(p, 4, 1);
            Put64(p, 12, 77);
            Put64(p, 24, item);
            Put64(p, 32, static_cast<uint64_t>(count));
            seeds.push_back(Seed(2, p));
            seeds.push_back(Seed(3, p));
        }
    for (int n : {0, 1, 2, 100}) {
        Bytes l(11 + 356 * static_cast<size_t>(n), 0);
        Put16(l, 4, 1);
        Put16(l, 7, static_cast<uint16_t>(n + 3));
        Put16(l, 9, static_cast<uint16_t>(n));
        for (int i = 0; i < n; ++i) {
            const size_t at = 11 + 356 * static_cast<size_t>(i);
            l[at] = static_cast<uint8_t>(3 + i % 3);
            Put32(l, at + 4, static_cast<uint32_t>(i + 1));
            std::memcpy(l.data() + at + 8, "Walker", 6);
            Put64(l, at + 252 + 8, 2001);
        }
        seeds.push_back(Seed(4, l));
    }
    for (uint8_t which : {5, 6, 7})
        for (uint8_t code : {0, 1, 9, 200})
            seeds.push_back(Seed(which, {code}));
    seeds.push_back(Seed(8, {0, 0, 0, 0, 1, 0}));
    seeds.push_back(Seed(8, {1, 0, 0, 0, 0, 0}));
    // The shop: a title, a registration, a visit with two items (and a count past them), a
    // purchase, a leave; marks.
    for (uint8_t action = 1; action <= 4; ++action) {
        Bytes s(94, 0);
        s[0] = action;
        s[1] = action;
        Put16(s, 2, 40);
        std::memcpy(s.data() + 4, "Walker's goods", 14);
        seeds.push_back(Seed(9, s));
    }
    for (uint16_t count : {2, 300}) {
        Bytes v(10 + 14 + 2 * 92, 0);
        v[0] = v[1] = 1;
        Put32(v, 2, 2999);
        Put16(v, 6, 14);
        std::memcpy(v.data() + 8, "Walker's goods", 14);
        Put16(v, 22, count);
        Put64(v, 24, 2001);
        Put16(v, 24 + 16, 5);
        Put64(v, 24 + 92, 1000000100);
        seeds.push_back(Seed(10, v));
    }
    Bytes buy(106, 0);
    buy[0] = buy[1] = 2;
    Put32(buy, 2, 2999);
    Put64(buy, 6, 2001);
    Put16(buy, 6 + 16, 3);
    seeds.push_back(Seed(10, buy));
    seeds.push_back(Seed(10, {3, 3, 0xB7, 0x0B, 0, 0}));
    seeds.push_back(Seed(10, {1, 13, 0xB7, 0x0B, 0, 0, 1}));
    Bytes marks(3 + 28, 0);
    Put16(marks, 1, 2);
    Put64(marks, 3, 77);
    Put32(marks, 11, 2001);
    seeds.push_back(Seed(11, marks));
    // The market: every action's success (lists of ten) and a failure.
    for (uint16_t action = 1; action <= 7; ++action) {
        Bytes a(14 + 1660, 0);
        Put16(a, 0, action);
        Put32(a, 2, 1);
        Put64(a, 14, 41);
        std::memcpy(a.data() + 14 + 41, "Seller", 6);
        seeds.push_back(Seed(12, a));
        seeds.push_back(Seed(12, {static_cast<uint8_t>(action), 0, 0xF3, 0xFF, 0xFF, 0xFF}));
    }
    // The premium use's result: a block with a text, each result, and one cut short.
    for (uint16_t result : {1, 2, 3, 4, 5, 0xFFFF}) {
        Bytes u = {8, 0};
        for (uint64_t v = 1008000124, i = 0; i < 8; ++i, v >>= 8)
            u.push_back(static_cast<uint8_t>(v));
        u.insert(u.end(), {5, 0, 1, 0, 4, 0, 'R', 'u', 'b', 'y'});
        u.push_back(static_cast<uint8_t>(result));
        u.push_back(static_cast<uint8_t>(result >> 8));
        seeds.push_back(Seed(13, u));
        u.resize(u.size() - 3);
        seeds.push_back(Seed(14, u));
    }
    // The try-on preview: a wing forced open, a costume without force, and the close.
    for (uint8_t force : {0, 1}) {
        Bytes t(9, 0);
        Put64(t, 0, 1008000331);
        t[8] = force;
        seeds.push_back(Seed(15, t));
    }
    seeds.push_back(Seed(16, {}));
    // The cash check: enough or not, with the three numbers; the purchase: sold or not, with
    // the item; the notice's states; each also cut short.
    for (uint32_t enough : {0u, 1u})
        for (uint8_t which : {17, 18}) {
            Bytes q(16, 0);
            Put32(q, 0, enough);
            Put32(q, 12, 300);
            seeds.push_back(Seed(which, q));
            seeds.push_back(Seed(which, Bytes(q.begin(), q.begin() + 7)));
        }
    for (uint32_t result : {0u, 1u, 2u})
        for (uint8_t which : {19, 20}) {
            Bytes u(12, 0);
            Put32(u, 0, result);
            Put64(u, 4, 1008000159);
            seeds.push_back(Seed(which, u));
        }
    seeds.push_back(Seed(21, {}));
    for (uint32_t state : {0u, 1u, 2u, 3u}) {
        Bytes t(4, 0);
        Put32(t, 0, state);
        seeds.push_back(Seed(22, t));
    }
    return seeds;
}

// Each input gets the one window it is for, built for it and taken down after it: an input
// starts from the window as it first opens and leaves nothing behind, and the object table
// holds that window's objects alone, so building and taking it down stay cheap.
OBJECT* BuildWindow(uint8_t window) {
    switch (window) {
        case 0: {
            // The trade's frame open, so the answers' actions run on a live window.
            auto* trade = new InterExchange(nullptr);
            trade->Show(1, true);
            return trade;
        }
        case 1: {
            // The parcel window's list shown.
            auto* parcels = new InterSendPackage(nullptr);
            parcels->ShowBox(1, true);
            return parcels;
        }
        case 2:
            return new InterPCStore(200, 200, nullptr);
        case 4: {
            auto* premium = new InterPremiumWin(nullptr);
            premium->SetUseItem(0, 1008000124);
            return premium;
        }
        case 5:
            return new InterWeb(nullptr);
        case 6:
            return new InterPremiumCashItem(nullptr);
        default:
            return nullptr;  // the market's answer is read without a window
    }
}

OBJECT* gWindow = nullptr;

void TakeDownWindow() {
    delete gWindow;
    gWindow = nullptr;
    fuzzsupport::DropPostedMessages();
}

void RunInput(const uint8_t* data, size_t size) {
    const size_t n = size - 1 > 40000 ? 40000 : size - 1;
    const Message& m = kMessages[data[0] % kMessageCount];
    std::unique_ptr<uint8_t[]> packet(new uint8_t[n + 6]);
    const uint16_t header[3] = {m.id, m.opcode, static_cast<uint16_t>(n)};
    std::memcpy(packet.get(), header, 6);
    if (n > 0)
        std::memcpy(packet.get() + 6, data + 1, n);
    const int length = static_cast<int>(n + 6);
    const ReceivedPacketScope scope(length);
    const auto address = reinterpret_cast<intptr_t>(packet.get());
    gWindow = BuildWindow(m.window);
    switch (m.window) {
        case 3: {
            AutosellAnswer a;
            if (ReadAutosellAnswer(packet.get(), static_cast<size_t>(length), &a))
                (void)AutosellResultFor(a.action, a.result);
            break;
        }
        case 5:
            // The web window reads the receive loop's own copy.
            gWindow->OnMessage(1006, address, 0);
            break;
        case 6: {
            // Receive's own copy reaches this window; the query's state follows the road.
            auto* cash = static_cast<InterPremiumCashItem*>(gWindow);
            const bool enhancement = m.id == 1;
            cash->SetKind(enhancement ? OfferKind::kNpcEnchant : OfferKind::kRebirth);
            cash->cashItemChosen = enhancement ? 1 : 0;
            cash->queryInFlight = 1;
            cash->OnMessage(1006, address, 0);
            break;
        }
        default:
            gWindow->OnMessage(1006, address, 1);
            // A take shows the first parcel of the list, so the detail boxes run too.
            if (m.opcode == 8481)
                gWindow->OnMessage(1077, 0, 0);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    InterfaceWorld().ownId = [] { return static_cast<int>(kOwnId); };
    // Every item reads as one for the own gender, so a preview opens and tries it on.
    WebWindowWorld().ownGender = [] { return 1; };
    WebWindowWorld().itemGender = [](uint64_t, int* gender) {
        *gender = 1;
        return true;
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    fuzzsupport::RunThenReset(data, size, RunInput, TakeDownWindow);
    return 0;
}
