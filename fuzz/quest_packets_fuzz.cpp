// The quest window's answers, fed arbitrary payloads of every length through the window as the
// receiver hands them over: the quest answer 132, the current and finished lists 133 and 139,
// the level-up notice 119, the quest notice 324 and the talk's answer 145. The first input byte
// chooses the message and whether the header names the own character; the packet is exactly its
// bytes on the heap, so any read past them is seen. Every few inputs an NPC's quest box opens and
// its first row is clicked (so 132 finds a quest shown), and the window runs its frame and draw.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "framework/QuestTable.h"
#include "net/PacketDispatcher.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/items/BagList.h"
#include "windows/slots/ListCtrl.h"
#include "windows/status/quests/InterQuestEx.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kOpcodes[] = {132, 133, 139, 119, 324, 145};
constexpr size_t kOpcodeCount = sizeof kOpcodes / sizeof kOpcodes[0];
constexpr int kOwnId = 7;

Bytes Seed(uint8_t which, Bytes payload) {
    Bytes b{which};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    seeds.push_back(Seed(0, {1, 0, 111, 0, 0, 0}));        // 132: quest 1, 111, step 0
    seeds.push_back(Seed(0, {1, 0, 21, 0, 1, 0}));         // 132: accepted at step 1
    seeds.push_back(Seed(2, {2, 0, 0, 0, 1, 0, 1, 0, 2, 0, 1, 0, 0, 0, 0, 0}));  // 133
    seeds.push_back(Seed(2, {0xFF, 0xFF, 0, 0, 1, 0, 1, 0}));                  // 133: a huge count
    seeds.push_back(Seed(4, {3, 0, 0, 0, 1, 0, 2, 0, 3, 0}));                  // 139
    seeds.push_back(Seed(6, {5, 1}));                                           // 119
    seeds.push_back(Seed(8, {2, 0, 0, 0, 20, 0, 0, 0}));                        // 324
    seeds.push_back(Seed(10, {2, 0, 0, 0, 2, 0, 0, 0}));                        // 145
    return seeds;
}

QuestStep Step(int64_t npc, std::vector<QuestStepEntry> needs = {}) {
    QuestStep s;
    s.id = npc;
    s.code = 101;
    s.slotA = 100;
    s.slotB = 600;  // outside the picture
    s.entries = std::move(needs);
    s.textsA[0] = "talk;";
    s.textC = "progress";
    return s;
}

struct Windows {
    Windows() {
        InterfaceWorld().ownId = [] { return kOwnId; };
        BagList = &bag;
        QuestItemList = &questItems;
        auto& list = QuestList();
        list.clear();
        for (uint32_t id = 1; id <= 3; ++id) {
            QuestRecord q;
            q.id = id;
            q.name = "quest;";
            q.values[0] = static_cast<uint8_t>(id);
            q.steps = {Step(500, {{9001, 3, 101, 5, 5}, {9002, 0, 102, 7, 7}}), Step(500),
                       Step(501)};
            list.push_back(q);
        }
        CharacterInfo& r = OwnCharacterInfo();
        r.level = 5;
        std::strcpy(r.name, "Fuzz");
    }
    ListCtrl bag{0, kBagSlotTotal, nullptr};
    ListCtrl questItems{0, kQuestItemSlotTotal, nullptr};
    InterQuestEx quest{nullptr};
};

Windows& W() {
    static Windows* w = new Windows;
    return *w;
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
    Windows& w = W();
    static unsigned calls = 0;
    if (++calls % 8 == 0) {
        w.quest.ShowPage(true, QuestPage::kNpcBox, 500);
        w.quest.OnBoardRowClick(0, w.quest.npcBoard);
    }
    const size_t n = size - 1 > 4096 ? 4096 : size - 1;
    const size_t which = (data[0] / 2) % kOpcodeCount;
    std::unique_ptr<uint8_t[]> packet(new uint8_t[n + 6]);
    const uint16_t header[3] = {static_cast<uint16_t>(data[0] % 2 == 0 ? kOwnId : data[0]),
                                kOpcodes[which], static_cast<uint16_t>(n)};
    std::memcpy(packet.get(), header, 6);
    if (n > 0)
        std::memcpy(packet.get() + 6, data + 1, n);
    {
        const ReceivedPacketScope scope(static_cast<int>(n + 6));
        w.quest.OnMessage(1006, reinterpret_cast<intptr_t>(packet.get()), 0);
    }
    if (calls % 16 == 0) {
        w.quest.OnMessage(1012, data[0] % 2 ? 1005 : 1001, 0);
        w.quest.OnMessage(1012, 8800 + data[0] % 4, 0);
        w.quest.OnMessage(8, 0, 0);
        w.quest.OnMessage(2, 1, 0);
        w.quest.PushItemProgress(9001, data[0] % 5);
        w.quest.DrawItemProgress();
        w.quest.DrawMessageNotices();
    }
    return 0;
}
