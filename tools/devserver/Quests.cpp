// The demo quests. Once the interface exists the client gets its current quests (133: quest 1 at
// step 1) and its finished ones (139: quest 2). The quest request (131) is answered with 132 by
// its action: open 1 -> 111 at the quest's step (its offer or its information), accept 2 -> 21 at
// step 1, decline 3 -> 31, abandon 4 -> 41 (the quest back to step 0), complete 5 -> 1111 at the
// quest's last step
// (once: a finished quest's completion is not answered).
// With --quest-item the ready client also finds one herb for quest 1 (130, the one quest item
// message the inventory reads) and then the quest notice of text 4720 (324 kind 2).
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kQuestAction = 131, kQuestAnswer = 132, kCurrentQuests = 133,
                   kFinishedQuests = 139;
constexpr uint16_t kOneQuestItem = 130, kQuestNotify = 324;
constexpr int kDemoQuests = 3;
// Quest 1's first step asks for three of them on the quest-item page.
constexpr uint64_t kDemoHerb = 3000001, kDemoHerbSerial = 9101;
constexpr int32_t kNoticeText = 4720;                          // the demo's "herb found" line
constexpr int16_t kDemoSteps[kDemoQuests + 1] = {0, 2, 2, 2};  // steps of quests 1..3

}  // namespace

void Server::SendQuestLists(Connection& c) {
    Bytes current;
    ByteWriter w(current);
    int count = 0;
    for (int q = 1; q <= kDemoQuests; ++q)
        if (c.quest_steps[q] > 0 && c.quest_steps[q] < kDemoSteps[q])
            ++count;
    w.U32(static_cast<uint32_t>(count));
    for (int q = 1; q <= kDemoQuests; ++q)
        if (c.quest_steps[q] > 0 && c.quest_steps[q] < kDemoSteps[q]) {
            w.U16(static_cast<uint32_t>(q));
            w.U16(static_cast<uint32_t>(c.quest_steps[q]));
        }
    w.U32(0);  // the second block: none
    EmitGame(c, c.id, kCurrentQuests, current);
    Bytes finished;
    ByteWriter f(finished);
    int done = 0;
    for (int q = 1; q <= kDemoQuests; ++q)
        if (c.quest_steps[q] >= kDemoSteps[q])
            ++done;
    f.U32(static_cast<uint32_t>(done));
    for (int q = 1; q <= kDemoQuests; ++q)
        if (c.quest_steps[q] >= kDemoSteps[q])
            f.U16(static_cast<uint32_t>(q));
    EmitGame(c, c.id, kFinishedQuests, finished);
    Log(c, "quest lists 133 (" + std::to_string(count) + " current) and 139 (" +
               std::to_string(done) + " finished)");
}

void Server::SendQuestItemFound(Connection& c) {
    Bytes item;
    ByteWriter w(item);
    w.U64(kDemoHerbSerial);
    w.U64(kDemoHerb);
    w.U16(1);
    EmitGame(c, c.id, kOneQuestItem, item);
    Bytes notice;
    ByteWriter n(notice);
    n.I32(2);
    n.I32(kNoticeText);
    EmitGame(c, c.id, kQuestNotify, notice);
    Log(c, "quest item " + std::to_string(kDemoHerb) +
               " count 1 (130), then quest notice 324 kind 2 text " + std::to_string(kNoticeText));
}

bool Server::QuestRequest(Connection& c, uint16_t opcode, const Bytes& packet) {
    if (opcode != kQuestAction)
        return false;
    if (!c.in_world || packet.size() < game::kHeaderSize + 6) {
        Log(c, "quest: short packet");
        return true;
    }
    ByteReader r(packet);
    r.Seek(6);
    const int16_t quest = r.I16();
    const int16_t action = r.I16();
    const int16_t step = r.I16();
    if (quest < 1 || quest > kDemoQuests) {
        Log(c, "quest 131 for unknown quest " + std::to_string(quest));
        return true;
    }
    int32_t& at = c.quest_steps[quest];
    int16_t code = 0;
    switch (action) {
        case 1: code = 111; break;
        case 2: code = 21; at = 1; break;
        case 3: code = 31; break;
        case 4: code = 41; at = 0; break;
        case 5:
            // 1111 asks the client to complete: a quest already finished gets no answer, so
            // the two never ask each other again and again.
            if (at < kDemoSteps[quest])
                code = 1111;
            at = kDemoSteps[quest];
            break;
        default: break;
    }
    Log(c, "quest 131 quest " + std::to_string(quest) + " action " + std::to_string(action) +
               " step " + std::to_string(step) + " -> 132 result " + std::to_string(code));
    if (code == 0)
        return true;
    Bytes payload;
    ByteWriter w(payload);
    w.U16(static_cast<uint32_t>(quest));
    w.U16(static_cast<uint32_t>(code));
    w.U16(static_cast<uint32_t>(at));
    EmitGame(c, c.id, kQuestAnswer, payload);
    return true;
}

}  // namespace devserver
