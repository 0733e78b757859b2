// The chat window's answers, fed arbitrary payloads of every length: received lines (102) of
// every chat type and server-text marker, shout-item results (4102), rank notices (5660),
// system texts (5693), the money-event values and notices (5906 to 5911), value notices (5985)
// and balloon requests (9217), the mail window's list, send and read answers (178, 180, 182),
// plus the word filter over arbitrary text. The first input byte
// chooses the message; the packet is exactly its bytes on the heap, so any read past them is
// seen. Every few inputs the window draws and runs its frame, so queued banners are laid out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "framework/GameDataTables.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "ui/controls/BoxMessage.h"
#include "windows/chat/InterChat.h"
#include "windows/social/InterMail.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kOpcodes[] = {ChatLine::kAnswerOpcode,   ChatOpcode::kShoutItemResult,
                                 ChatOpcode::kRankNotice,   ChatOpcode::kSysText,
                                 ChatOpcode::kMoneyTarget,  ChatOpcode::kNotice1,
                                 ChatOpcode::kNotice2,      5909,
                                 5910,                      ChatOpcode::kCountNotice,
                                 ChatOpcode::kValueNotice,  ChatOpcode::kBalloon,
                                 mail_opcode::kListAnswer,  mail_opcode::kSendResult,
                                 mail_opcode::kReadResult};
constexpr size_t kFirstMailOpcode = 12;
constexpr size_t kOpcodeCount = sizeof kOpcodes / sizeof kOpcodes[0];

Bytes Seed(uint8_t which, size_t size, uint8_t type, uint8_t marker) {
    Bytes b{which};
    Bytes p(size, 0);
    if (!p.empty())
        p[0] = type;
    if (size > 30)
        std::memcpy(p.data() + 1, "Ann", 3);
    if (size >= static_cast<size_t>(ChatLine::kPayloadSize)) {
        std::memcpy(p.data() + ChatLine::kText, "3|a|b|c", 7);
        p[ChatLine::kMarker] = marker;
        const int16_t n = 3000;
        std::memcpy(p.data() + ChatLine::kServerTextNumber, &n, 2);
    }
    b.insert(b.end(), p.begin(), p.end());
    return b;
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    for (uint8_t type : {0, 4, 8, 11, 12, 14, 15, 27, 52, 54, 104, 201, 203, 204})
        seeds.push_back(Seed(0, ChatLine::kPayloadSize, type, type % 2 ? 'i' : 0));
    seeds.push_back(Seed(1, 28, 1, 0));
    seeds.push_back(Seed(2, 54, 0, 0));
    for (uint8_t i = 3; i < kOpcodeCount; ++i)
        seeds.push_back(Seed(i, 40, 0, 0));
    // Mail: a list of two headers, a deletion of two ids, a read answer with its text.
    Bytes list{static_cast<uint8_t>(kFirstMailOpcode), 0, 2, 0};
    for (uint8_t id : {7, 8}) {
        Bytes h(32, 0);
        h[0] = id;
        std::memcpy(h.data() + 5, "Walker", 6);
        list.insert(list.end(), h.begin(), h.end());
    }
    seeds.push_back(list);
    seeds.push_back({static_cast<uint8_t>(kFirstMailOpcode), 1, 2, 0, 7, 0, 0, 0, 8, 0, 0, 0});
    seeds.push_back({static_cast<uint8_t>(kFirstMailOpcode + 1), 1});
    seeds.push_back({static_cast<uint8_t>(kFirstMailOpcode + 2), 0, 7, 0, 0, 0, 5, 0, 'h', 'e',
                     'l', 'l', 'o'});
    seeds.push_back(Seed(static_cast<uint8_t>(kOpcodeCount), 150, 'a', 0));  // the filter
    return seeds;
}

InterChat& Chat() {
    static InterChat* chat = [] {
        auto& words = GameData().table128;
        words.resize(kTable128Count);
        words[1].SetText(0, 64, "\xD0\xF4\xCC ng\xF4\xEC");
        words[1].SetText(64, 64, "***");
        std::strcpy(MainTextTable().GetText(3000), "%s and %s and %s");
        std::strcpy(MainTextTable().GetText(1156), "[%d] %s");
        auto* c = new InterChat(nullptr);
        return c;
    }();
    return *chat;
}

InterMail& Mail() {
    static InterMail* mail = new InterMail(0, 0, 0, 0, nullptr);
    return *mail;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    InterChat& chat = Chat();
    const size_t n = size - 1 > 4096 ? 4096 : size - 1;
    const size_t which = data[0] % (kOpcodeCount + 1);
    if (which == kOpcodeCount) {
        std::unique_ptr<char[]> text(new char[n + 1]);
        std::memcpy(text.get(), data + 1, n);
        text[n] = '\0';
        char out[kFilterBufferSize] = {};
        FilterChatText(text.get(), out, sizeof out);
        return 0;
    }
    std::unique_ptr<uint8_t[]> packet(new uint8_t[n + 6]);
    const uint16_t header[3] = {static_cast<uint16_t>(data[0]), kOpcodes[which],
                                static_cast<uint16_t>(n)};
    std::memcpy(packet.get(), header, 6);
    if (n > 0)
        std::memcpy(packet.get() + 6, data + 1, n);
    {
        const ReceivedPacketScope scope(static_cast<int>(n + 6));
        if (which >= kFirstMailOpcode)
            Mail().OnMessage(1006, reinterpret_cast<intptr_t>(packet.get()), 1);
        else
            chat.OnMessage(1006, reinterpret_cast<intptr_t>(packet.get()), 1);
    }
    static unsigned calls = 0;
    if (++calls % 16 == 0) {
        chat.OnMessage(8, 0, 0);
        chat.OnMessage(2, 1, 0);
        if (calls % 1024 == 0)
            chat.box->DeleteAllMessages();
    }
    return 0;
}
