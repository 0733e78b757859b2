// The guild window's answers and the warp windows' results, fed arbitrary payloads of every
// length: membership (232), information (233, its member count against the payload), marks
// (237, written to the scratch folder), grade results (239), guild and notice results (4144,
// 4146), amounts (6412), honour results (5947), quiz questions (5432) and the party and guild
// warp results (5650, 5681); the guild war's (4148, 4150, 4151, 4153, 4155, 4157, 4158) to the
// guild window, the score board and the guild-war NPC windows; the founding's name answers (228,
// 230), the uniform (5442), the guild call (5683, 5685 to 5688) and the title answers (6001,
// 6002). Each window takes its own copy (the forwarded one or Receive's). The first input byte
// chooses the message; the packet is exactly
// its bytes on the heap, so any read past them is seen. Every few inputs the window runs its
// frame and draws.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "net/PacketDispatcher.h"
#include "windows/social/guild/GuildWar.h"
#include "windows/social/guild/InterByulho.h"
#include "windows/social/guild/InterCallToGuild.h"
#include "windows/social/guild/InterMunpaCloth.h"
#include "windows/social/guild/InterMunpaWar.h"
#include "windows/npcservice/GuildWarNpc.h"
#include "windows/npcservice/InterNPCMunpa.h"
#include "windows/social/GuildRecord.h"
#include "windows/social/InterMunpa.h"
#include "windows/social/InterWarp.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kUniformAnswerOpcodeFuzz = 5442;

constexpr uint16_t kOpcodes[] = {
    GuildOpcode::kMemberAnswer, GuildOpcode::kInfo,         GuildOpcode::kMark,
    GuildOpcode::kGradeResult,  GuildOpcode::kResult,       GuildOpcode::kNoticeResult,
    GuildOpcode::kAmount,       GuildOpcode::kHonourResult, GuildOpcode::kQuiz,
    GuildOpcode::kPartyWarpResult, GuildOpcode::kGuildWarpResult,
    GuildWarOpcode::kAskParticipants, GuildWarOpcode::kParticipantResult, GuildWarOpcode::kState,
    GuildWarOpcode::kScores,    GuildWarOpcode::kCancelResult, GuildWarOpcode::kEntryResult,
    GuildWarOpcode::kTextNotice, GuildFoundOpcode::kCheckResult, GuildFoundOpcode::kFoundResult,
    kUniformAnswerOpcodeFuzz,   GuildCallOpcode::kList,       GuildCallOpcode::kNoticeRefuse,
    GuildCallOpcode::kNoticeAsk, 5687,                        GuildCallOpcode::kResult,
    kTitleResultOpcode,         kTitleNoticeOpcode};
constexpr size_t kOpcodeCount = sizeof kOpcodes / sizeof kOpcodes[0];

Bytes Seed(uint8_t which, Bytes payload) {
    Bytes b{which};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes Info(int32_t count, int rows) {
    Bytes p(static_cast<size_t>(52 + 22 * rows + 100), 0);
    p[0] = 1;
    std::memcpy(p.data() + 4, "Devs", 4);
    p[20] = 4;
    std::memcpy(p.data() + 28, &count, 4);
    for (int i = 0; i < rows; ++i) {
        const size_t at = static_cast<size_t>(52 + 22 * i);
        p[at] = static_cast<uint8_t>('A' + i % 26);
        p[at + 16] = 10;
        p[at + 18] = static_cast<uint8_t>(1 + i % 6);
        p[at + 20] = static_cast<uint8_t>(i % 2);
    }
    return p;
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    Bytes member(34, 0);
    member[17] = 1;
    member[18] = 10;
    seeds.push_back(Seed(0, member));
    for (const auto& [count, rows] : {std::pair{0, 0}, {2, 2}, {70, 70}, {71, 71}, {138, 10}})
        seeds.push_back(Seed(1, Info(count, rows)));
    Bytes mark(778, 0xFF);
    mark[0] = 1;
    mark[6] = 2;
    mark[7] = 0;
    seeds.push_back(Seed(2, mark));
    Bytes grade(30, 0);
    grade[19] = 2;
    std::memcpy(grade.data() + 21, "Walker", 6);
    seeds.push_back(Seed(3, grade));
    for (uint8_t i = 4; i < 8; ++i)
        seeds.push_back(Seed(i, Bytes(28, i)));
    Bytes quiz(520, 0);
    std::memcpy(quiz.data() + 2, "Which?", 6);
    seeds.push_back(Seed(8, quiz));
    Bytes warp(24, 0);
    warp[1] = 4;
    warp[12] = 1;
    seeds.push_back(Seed(9, warp));
    seeds.push_back(Seed(10, warp));
    // The war's state (sub-command, value), its scores and the NPC windows' results.
    for (const auto& [sub, value] : {std::pair{0, 0}, {1, 3}, {6, 2999}, {6, 3000}, {10, 0},
                                     {13, 1}})
        seeds.push_back(Seed(13, {static_cast<uint8_t>(sub), 0, 0, 0,
                                  static_cast<uint8_t>(value & 0xFF),
                                  static_cast<uint8_t>(value >> 8), 0, 0}));
    seeds.push_back(Seed(14, Bytes(8, 3)));
    seeds.push_back(Seed(17, {0xFE, 0xFF, 0xFF, 0xFF}));
    Bytes name(18, 0);
    std::memcpy(name.data(), "Bladeab", 7);
    name[16] = 99;
    seeds.push_back(Seed(19, name));
    seeds.push_back(Seed(20, name));
    seeds.push_back(Seed(21, Bytes(16, 1)));
    seeds.push_back(Seed(22, Bytes(931, 1)));
    seeds.push_back(Seed(27, Bytes(32, 1)));
    return seeds;
}

struct Windows {
    InterMunpa guild{10, 10, 0, nullptr};
    InterWarpToParty party{nullptr};
    InterWarpToGuild guildWarp{nullptr};
    InterMunpaWar board{nullptr};
    InterNPCMunpa founding{nullptr};
    InterMunpaCloth uniform{nullptr};
    InterCallToGuild call{nullptr};
    InterByulho title{nullptr};
    InterNpc_GuildWar_Enter entry{nullptr};
    InterNpc_GuildWar_Cancel cancel{nullptr};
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
    const size_t n = size - 1 > 4096 ? 4096 : size - 1;
    const size_t which = data[0] % kOpcodeCount;
    std::unique_ptr<uint8_t[]> packet(new uint8_t[n + 6]);
    const uint16_t header[3] = {static_cast<uint16_t>(data[0]), kOpcodes[which],
                                static_cast<uint16_t>(n)};
    std::memcpy(packet.get(), header, 6);
    if (n > 0)
        std::memcpy(packet.get() + 6, data + 1, n);
    {
        const ReceivedPacketScope scope(static_cast<int>(n + 6));
        const auto p = reinterpret_cast<intptr_t>(packet.get());
        w.guild.OnMessage(1006, p, 1);
        w.party.OnMessage(1006, p, 1);
        w.guildWarp.OnMessage(1006, p, 1);
        // Both copies: each window acts on its own one only.
        for (intptr_t extra : {0, 1}) {
            w.board.OnMessage(1006, p, extra);
            w.founding.OnMessage(1006, p, extra);
            w.uniform.OnMessage(1006, p, extra);
            w.call.OnMessage(1006, p, extra);
            w.title.OnMessage(1006, p, extra);
            w.entry.OnMessage(1006, p, extra);
            w.cancel.OnMessage(1006, p, extra);
        }
    }
    static unsigned calls = 0;
    if (++calls % 16 == 0) {
        w.guild.OnMessage(8, 0, 0);
        w.guild.OnMessage(2, 1, 0);
        w.board.OnMessage(8, 0, 0);
    }
    return 0;
}
