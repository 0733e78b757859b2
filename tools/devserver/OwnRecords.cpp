// The records a character's own client keeps of it: every character of this server stands at
// one level in one guild, with three quarters of its life, half its energy and a quarter of its
// stamina, four tenths of the way to the next level, a little money and the second job grade. The
// first step in the world costs some life and brings some experience. Once its interface exists
// it enjoys the first premium benefit for two hours and a skill buff for a minute.
#include "Protocol.h"
#include "Server.h"

#include <ctime>

namespace devserver {

namespace {
using namespace devserver::game;
constexpr uint32_t kGuildId = 1;
constexpr const char* kGuildName = "Devs";
constexpr size_t kFullRecordBody = 2768;
constexpr size_t kLookSize = 2640;
constexpr uint32_t kLife = 750, kLifeMax = 1000, kEnergy = 300, kEnergyMax = 600;
constexpr uint32_t kStamina = 200, kStaminaMax = 800;
constexpr uint32_t kLifeAfterStep = 600;
constexpr uint64_t kExperience = 4000, kExperienceMax = 10000, kStepExperience = 500;
// The second job grade: the manufacture window opens from it on.
constexpr uint8_t kGrade = 2;

Bytes Gauges(uint32_t life) {
    Bytes gauges;
    ByteWriter g(gauges);
    g.U8(1);
    g.Zeros(3);
    for (uint32_t v : {life, kEnergy, kStamina, kLifeMax, kEnergyMax, kStaminaMax})
        g.U32(v);
    g.U16(0);  // combo count
    return gauges;
}

Bytes Experience(uint64_t value, int32_t skillPoints) {
    Bytes experience;
    ByteWriter e(experience);
    e.U64(value);
    e.U64(kExperienceMax);  // to the next level
    e.U32(static_cast<uint32_t>(skillPoints));
    e.U32(2);  // ability points
    e.U16(0);
    e.U16(0);
    e.U32(0);
    // 38: the craft values behind the points: manufacture kind 1 (Att), grade 1, 120 points.
    e.U16(1);
    e.U16(1);
    e.U32(120);
    return experience;
}
}  // namespace

Bytes OwnGaugesPayload(uint32_t life) {
    return Gauges(life);
}

Bytes Server::OwnFullRecord(const Connection& c, const Character& ch) {
    Bytes full;
    ByteWriter f(full);
    f.I32(1);
    f.U32(c.id);
    f.FixedText(ch.name, 16);  // 0 name
    f.U32(kGuildId);           // 16
    f.FixedText(kGuildName, 15);  // 20 guild name
    // The merchant's guild uniform is the master's: with him the character is its guild's
    // master (rank 6), as the guild's first asker already is on the server's side.
    f.U8(options_.merchant ? 6 : 1);  // 35 rank
    f.U16(0);                  // 36 mark
    f.U8(1);                   // 38 side
    f.U8(0);
    f.U8(options_.level);           // 40 level
    f.U8(0);
    f.U8(kGrade);              // 42 grade
    f.U8(0);                   // 43 appearance
    f.U8(ch.class_id);         // 44 job
    f.U8(ch.kind);             // 45 looks
    f.U16(ch.colour);
    f.U8(ch.second);
    f.U8(ch.fourth);
    f.U8(ch.voice);
    f.U8(ch.kind);             // 51 class mark
    f.F32(ch.x);               // 52
    f.F32(ch.y);
    f.F32(ch.z);
    f.I32(ch.map);             // 64 map
    f.Zeros(128 - 68);         // guild words, milestones, three empty titles
    // 128 look: the 29 equipment records lead it.
    const size_t look = full.size();
    PutEquipmentRecords(full, ch, c);
    f.Zeros(kLookSize - (full.size() - look));
    return full;
}

void Server::SendOwnRecords(Connection& c, const Character& ch) {
    const Bytes full = OwnFullRecord(c, ch);
    if (full.size() != 8 + kFullRecordBody)
        Log(c, "own record of a wrong size");
    EmitGame(c, c.id, kOwnFullRecord, full);

    EmitGame(c, c.id, kOwnGauges, Gauges(kLife));
    EmitGame(c, c.id, kOwnExperience, Experience(kExperience, c.skill_points));
    EmitGame(c, c.id, kOwnCharacterRecord, OwnCharacterRecord(c));

    Bytes money;
    ByteWriter m(money);
    // The merchant's item lock costs 1,000,000 an item.
    m.U64(options_.merchant ? kMerchantMoney : kPlainMoney);  // 6 money
    m.U16(0);     // weight
    m.U16(500);   // weight limit
    m.Zeros(84 - money.size());
    EmitGame(c, c.id, kOwnMoney, money);

    Bytes grade;
    ByteWriter gr(grade);
    gr.U8(kGrade);
    gr.U8(0);  // no asc layout
    EmitGame(c, c.id, kOwnGrade, grade);
}

void Server::SendFirstMoveRecords(Connection& c) {
    c.first_move_records_sent = true;
    EmitGame(c, c.id, kOwnGauges, Gauges(kLifeAfterStep));
    SendExperience(c);
}

void Server::SendExperience(Connection& c) {
    const uint64_t value = kExperience + (c.first_move_records_sent ? kStepExperience : 0);
    EmitGame(c, c.id, kOwnExperience, Experience(value, c.skill_points));
}

}  // namespace devserver

namespace devserver {

namespace {
constexpr uint8_t kPremiumKind = 1;
constexpr uint8_t kPcRoomKind = 1;
constexpr int32_t kPremiumSeconds = 2 * 60 * 60;
constexpr uint32_t kBuffSkill = 5001;
constexpr uint64_t kBuffMs = 60000;
constexpr int32_t kBuffAmount = 10;
}  // namespace

void Server::SendBenefitAndBuff(Connection& c) {
    // Once per connection: a move within the map keeps the interface and its buffs.
    if (c.buffs_sent)
        return;
    c.buffs_sent = true;
    Bytes benefit;
    ByteWriter b(benefit);
    b.U8(kPremiumKind);
    b.I32(static_cast<int32_t>(std::time(nullptr)) + kPremiumSeconds);  // the end, in seconds
    // The PC-room benefit: the button above the chat box shows while it lasts.
    b.U8(kPcRoomKind);
    b.I32(static_cast<int32_t>(std::time(nullptr)) + kPremiumSeconds);
    EmitGame(c, c.id, game::kBenefitState, benefit);

    Bytes buff;
    ByteWriter w(buff);
    w.U32(kBuffSkill);
    w.U32(5);        // 4 the frame value: below 12 takes the round frame
    w.U32(1);        // 8 on
    w.U64(kBuffMs);  // 12 the remaining time
    w.U32(1);        // 20 the HUD's buff list
    w.U16(0);        // 24 the flag
    w.U16(0);
    w.I32(kBuffAmount);  // 28
    w.U32(1);        // 32 the amount kind: shown with its word
    w.U32(0);
    w.U32(0);        // 40 no stack count
    EmitGame(c, c.id, game::kSkillBuff, buff);
    Log(c, "benefit state: premium kind 1 for 2 h; skill buff 5001 for 60 s");
}

}  // namespace devserver
