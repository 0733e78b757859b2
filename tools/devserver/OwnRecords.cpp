// The records a character's own client keeps of it: every character of this server stands at
// one level in one guild, with full gauges, a little experience and a little money.
#include "Protocol.h"
#include "Server.h"

namespace devserver {

namespace {
using namespace devserver::game;
constexpr uint8_t kOwnLevel = 12;
constexpr uint32_t kGuildId = 1;
constexpr const char* kGuildName = "Devs";
constexpr size_t kFullRecordBody = 2768;
constexpr size_t kLookSize = 2640;
}  // namespace

void Server::SendOwnRecords(Connection& c, const Character& ch) {
    Bytes full;
    ByteWriter f(full);
    f.I32(1);
    f.U32(c.id);
    const size_t body = full.size();
    f.FixedText(ch.name, 16);  // 0 name
    f.U32(kGuildId);           // 16
    f.FixedText(kGuildName, 15);  // 20 guild name
    f.U8(1);                   // 35 rank
    f.U16(0);                  // 36 mark
    f.U8(1);                   // 38 side
    f.U8(0);
    f.U8(kOwnLevel);           // 40 level
    f.U8(0);
    f.U8(0);                   // 42 grade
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
    f.Zeros(kLookSize);        // 128 look
    if (full.size() - body != kFullRecordBody)
        Log(c, "own record of a wrong size");
    EmitGame(c, c.id, kOwnFullRecord, full);

    Bytes gauges;
    ByteWriter g(gauges);
    g.U8(1);
    g.Zeros(3);
    for (uint32_t v : {100u, 80u, 0u, 100u, 80u, 10u})
        g.U32(v);
    g.U16(0);  // combo count
    EmitGame(c, c.id, kOwnGauges, gauges);

    Bytes experience;
    ByteWriter e(experience);
    e.U64(50);    // experience
    e.U64(1000);  // to the next level
    e.U32(3);     // skill points
    e.U32(2);     // ability points
    e.U16(0);
    e.U16(0);
    e.U32(0);
    EmitGame(c, c.id, kOwnExperience, experience);

    Bytes record;
    ByteWriter r(record);
    r.U8(kOwnLevel);  // 6 level
    r.U8(0);
    for (uint32_t v : {10u, 10u, 10u, 10u})
        r.U16(v);     // 8 the four values
    r.Zeros(666 - record.size());
    EmitGame(c, c.id, kOwnCharacterRecord, record);

    Bytes money;
    ByteWriter m(money);
    m.U64(1000);  // 6 money
    m.U16(0);     // weight
    m.U16(500);   // weight limit
    m.Zeros(84 - money.size());
    EmitGame(c, c.id, kOwnMoney, money);
}

}  // namespace devserver
