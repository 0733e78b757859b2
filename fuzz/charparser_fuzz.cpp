// Random packets through the dispatcher's Receive into the character packet parser, with a
// recording world behind the parser's links: its objects have the class ids the parser looks
// for and answer the position query, so the handlers that act on existing objects run too. The
// own character is the client's real one (a Pinokio, made afresh for every input), so that what
// the parser hands it (placements, moves, the monsters' attacks and their records) is read as
// the client reads it.
// Between packets the one-second scan runs now and then, which makes objects of the stored
// records (NPCs, characters, pets) near the own character. A packet picked with 0xFE is a
// control step instead: its first byte starts the game, leaves it, changes the map (the clone
// map or an ordinary one), runs the clone step, or switches to the real NPC objects (the NPC and
// effect layers' installs: records, moves, attacks, casts and deaths then reach real NPC1s and
// doors, and drops real ground items). Seeds come from the development server's
// writers: the world entry's records, NPCs around the spawn, a pet, the clone map.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "FuzzSupport.h"
#include "app/ScrFader.h"
#include "character/Pinokio.h"
#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"
#include "devserver/Walker.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CharParser.h"
#include "net/CharParserLinks.h"
#include "net/GameEntry.h"
#include "net/MapNumberLink.h"
#include "platform/base/Clock.h"
#include "net/NetHooks.h"
#include "net/PacketDispatcher.h"
#include "effect/EffectInstall.h"
#include "npc/NPC1.h"
#include "npc/TcPet.h"
#include "npc/ItemObject.h"
#include "npc/NpcInstall.h"

namespace {

class FuzzWorld;

class FuzzObject : public OBJECT {
public:
    FuzzObject(FuzzWorld& w, int32_t cls);
    ~FuzzObject() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == ObjectMessageKind::kPositionQuery && param)
            std::memcpy(reinterpret_cast<float*>(param), pos, sizeof pos);
        else if (kind == ParserMessage::kPlace && param)
            std::memcpy(pos, reinterpret_cast<const float*>(param), sizeof pos);
        return 0;
    }
    FuzzWorld& world;
    float pos[3] = {0, 0, 0};
    int32_t key1 = 0, key2 = 0;
    OBJECT* pet = nullptr;
};

// The own character: the real one, which tells the world when it goes (the parser may delete it).
class OwnPinokio final : public Pinokio {
public:
    explicit OwnPinokio(FuzzWorld& w) : world(w) {}
    ~OwnPinokio() override;
    FuzzWorld& world;
};

constexpr int32_t kOrdinaryMap = 101;
constexpr int32_t kCloneMapNumber = 2401;

class FuzzWorld : public CharacterLink,
                  public NpcLink,
                  public ParserEffectLink,
                  public LocalPlayerLink,
                  public MapNumberLink {
public:
    int32_t map = kOrdinaryMap;
    int32_t CurrentMapNumber() override { return map; }
    // The clone map's schedule: three clones at most, each record at a point of its own.
    int CloneMaxCount(int m) override { return m == kCloneMapNumber ? 3 : -1; }
    bool CloneSpawnPoint(int, int index, float& x, float& z) override {
        x = 2.0f * static_cast<float>(index);
        z = 1.0f;
        return true;
    }

    std::set<FuzzObject*> live;
    OwnPinokio* own = nullptr;
    OBJECT* ownPet = nullptr;
    size_t calls = 0;

    void Clear() {
        while (!live.empty())
            delete *live.begin();
        calls = 0;
    }
    FuzzObject* Make(int32_t cls) {
        ++calls;
        return live.size() < 2000 ? new FuzzObject(*this, cls) : nullptr;
    }

    OBJECT* PlayerObject() override { return own; }
    int32_t SelectedTargetSlot() const override { return target; }
    void SetSelectedTargetSlot(int32_t s) override { target = s; }
    int32_t target = kNoSlot;

    OBJECT* CreateCharacter(int32_t) override { return Make(ObjectClassId::kPlayerCharacter); }
    OBJECT* CreateNpc(int kindClass, int32_t) override {
        return Make(kindClass == 0 ? ObjectClassId::kNpc : ObjectClassId::kDoor);
    }
    OBJECT* CreateClone(int32_t, int32_t) override { return Make(ObjectClassId::kNpc); }
    OBJECT* CreatePet(int32_t) override { return Make(ObjectClassId::kPet); }
    OBJECT* CreateGroundItem() override { return Make(ObjectClassId::kGroundItem); }
    bool PetCreate(OBJECT*, int32_t, int, int32_t, const char*, uint16_t, uint16_t) override {
        ++calls;
        return true;
    }
    void SetupGroundItem(OBJECT* o, float, float, float, const GroundItemData& d) override {
        auto* f = static_cast<FuzzObject*>(o);
        f->key1 = d.key1;
        f->key2 = d.key2;
    }
    bool GroundItemKeys(OBJECT* o, int32_t& a, int32_t& b) override {
        auto* f = static_cast<FuzzObject*>(o);
        a = f->key1;
        b = f->key2;
        return true;
    }
    OBJECT* PetOf(OBJECT* o) override {
        if (auto* f = dynamic_cast<FuzzObject*>(o))
            return f->pet;
        return o && o == own ? ownPet : nullptr;
    }
    void SetPetLink(OBJECT* owner, OBJECT* pet) override {
        if (auto* f = dynamic_cast<FuzzObject*>(owner))
            f->pet = pet;
        else if (owner && owner == own)
            ownPet = pet;
    }
    void SetCaption(OBJECT*, int32_t, const char* text) override {
        calls += std::strlen(text) > 31 ? 1000 : 1;  // the stored text is always terminated
    }
    void NotifyGroundItem(int, const int32_t* words) override { calls += words[0] == 0; }
    bool ManagerExists() override { return true; }
};

FuzzObject::FuzzObject(FuzzWorld& w, int32_t cls) : OBJECT(cls, false), world(w) {
    layer = 2;
    world.live.insert(this);
}
FuzzObject::~FuzzObject() {
    world.live.erase(this);
    for (FuzzObject* o : world.live)
        if (o->pet == this)
            o->pet = nullptr;
    if (world.ownPet == this)
        world.ownPet = nullptr;
}

OwnPinokio::~OwnPinokio() {
    if (world.own == this)
        world.own = nullptr;
}

constexpr uint16_t kOpcodes[] = {
    13, 61, 99, 101, 103, 104, 107, 114, 115, 116, 118, 122, 123, 126, 134, 136, 140, 155, 161, 188,
    202, 235, 4130, 4177, 4181, 5633, 5642, 5643, 5657, 6357, 6361, 8193, 8197, 8198, 8494, 8705,
    8706, 8709, 8710, 8712, 8713, 8720, 12546,
    // The world entry, the zone moves and the combat and effect messages (parser and dispatcher).
    10, 12, 36, 47, 83, 85, 100, 119, 121, 127, 137, 141, 210, 214, 219, 5636, 5646, 5653, 5664,
    5909, 5969, 6434, 8960, 16416};

constexpr uint8_t kControlPick = 0xFE;  // choice 127: past the opcode list, so never a packet
constexpr uint8_t kScanPick = 0xFF;     // also past it; its (pick & 3) == 3 runs a scan

enum Control : uint8_t {
    kStartGame,
    kLeaveGame,
    kSetMap,
    kCloneStep,
    kRealNpcs,
    kDoorList,  // the step's bytes as the door list (its count at 6)
    kControlCount
};

void RunControl(FuzzWorld& world, CharParser& parser, const std::vector<uint8_t>& bytes) {
    switch (bytes.empty() ? kStartGame : bytes[0] % kControlCount) {
        case kStartGame:
            parser.OnMessage(1000, 0, 0);
            break;
        case kLeaveGame:
            parser.OnMessage(1000, 1, 0);
            break;
        case kSetMap:
            world.map = bytes.size() > 1 && (bytes[1] & 1) ? kCloneMapNumber : kOrdinaryMap;
            break;
        case kRealNpcs:
            InstallNpc();
            InstallEffect();
            break;
        case kDoorList:
            parser.HandleDoorList(bytes.data(), static_cast<int>(bytes.size()));
            break;
        default:
            // The step waits a few seconds of the clock between clones: the wait is over.
            parser.lastCloneTime = platform::base::GetTickCount() - 60000u;
            parser.CloneStep();
            break;
    }
}

// One packet of the input's format: the pick (the low three bits add to the length), the
// length in eights, the bytes.
void AddStep(std::vector<uint8_t>& input, uint8_t pick, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> body = bytes;
    while ((body.size() & 7) != (pick & 7u))
        body.push_back(0);
    input.push_back(pick);
    input.push_back(static_cast<uint8_t>(body.size() / 8));
    input.insert(input.end(), body.begin(), body.end());
}

// A packet whose opcode is its own (a pick past the list) and that runs no scan.
void AddPacket(std::vector<uint8_t>& input, const devserver::Bytes& packet) {
    uint8_t pick = static_cast<uint8_t>(0x90 | (packet.size() & 7));
    if ((pick & 3) == 3)
        pick = static_cast<uint8_t>(pick - 1);  // zero padding instead
    AddStep(input, pick, packet);
}

void AddScan(std::vector<uint8_t>& input) {
    AddStep(input, kScanPick, {0, 0, 0xFF, 0x7F, 0, 0, 0});
}

void AddControl(std::vector<uint8_t>& input, uint8_t op, uint8_t arg = 0) {
    AddStep(input, kControlPick, {op, arg, 0, 0, 0, 0});
}

std::vector<std::vector<uint8_t>> Seeds() {
    namespace ds = devserver;
    using ds::game::kCharacterRecords;
    const auto records = [](float x, float z) {
        return ds::MakeGamePacket(ds::kWalkerId, kCharacterRecords,
                                  ds::WalkerRecords(kOrdinaryMap, x, 0.0f, z));
    };
    std::vector<std::vector<uint8_t>> seeds;
    // Another player near the own character: stored, made by the scan, refreshed by its next
    // record, then far away and hidden.
    {
        std::vector<uint8_t> in;
        AddPacket(in, records(3, 4));
        AddScan(in);
        AddPacket(in, records(5, 6));
        AddPacket(in, records(900, 900));
        AddScan(in);
        seeds.push_back(in);
    }
    // The own character's record (the walker's, with the own id) refreshes the own object.
    {
        ds::Bytes own = ds::WalkerRecords(kOrdinaryMap, 1, 0, 1);
        own[4] = 1;  // the id after the count
        own[5] = own[6] = own[7] = 0;
        std::vector<uint8_t> in;
        AddPacket(in, ds::MakeGamePacket(1, kCharacterRecords, own));
        AddControl(in, kStartGame);
        seeds.push_back(in);
    }
    // NPCs around the own character, made by the scan.
    {
        std::vector<uint8_t> in;
        AddPacket(in, ds::MakeGamePacket(0, ds::game::kNpcsAppear, ds::NpcsAppearPayload(6, false, 0, 0, 0)));
        AddScan(in);
        seeds.push_back(in);
    }
    // Pets in the entry's records: the own character's (made at once) and the walker's (made by
    // the scan once the walker is).
    {
        ds::Bytes pets;
        ds::ByteWriter w(pets);
        w.I32(2);
        for (int32_t id : {40001, 40000 + ds::kWalkerId}) {
            w.I32(id);
            ds::Bytes record(80, 0);
            record[0] = 1;   // present
            record[22] = 1;  // the kind
            w.Raw(record.data(), record.size());
        }
        std::vector<uint8_t> in;
        AddPacket(in, records(3, 4));
        AddPacket(in, ds::MakeGamePacket(0, kCharacterRecords, pets));
        AddScan(in);
        AddScan(in);
        seeds.push_back(in);
    }
    // The real NPC objects: made from records, moved, attacking, casting, stunned and dying.
    {
        std::vector<uint8_t> in;
        AddControl(in, kRealNpcs);
        AddPacket(in, ds::MakeGamePacket(0, ds::game::kNpcsAppear, ds::NpcsAppearPayload(5, false, 0, 0, 0)));
        AddScan(in);
        ds::Bytes move;
        ds::ByteWriter m(move);
        m.F32(10), m.F32(-50), m.F32(0), m.U32(0xFFFF), m.I32(1), m.F32(5), m.I32(80);
        AddPacket(in, ds::MakeGamePacket(10003, ds::game::kNpcMoves, move));
        // A monster's attack on the own character, as the server's monsters strike.
        AddPacket(in, ds::MakeGamePacket(10004, ds::game::kNpcAttacks,
                                         ds::NpcAttackPayload(1, 29, 0, 0, 0, 0, 6, 0)));
        ds::Bytes cast(10, 0);
        cast[4] = 2;
        AddPacket(in, ds::MakeGamePacket(10005, 8705, cast));
        AddPacket(in, ds::MakeGamePacket(10003, ds::game::kNpcDies, ds::Bytes(12, 0)));
        seeds.push_back(in);
    }
    // The lying server's monsters: moves to a height and a point off the world, attacks from a
    // point off the world and one cut short.
    {
        std::vector<uint8_t> in;
        AddControl(in, kRealNpcs);
        AddPacket(in, ds::MakeGamePacket(0, ds::game::kNpcsAppear, ds::NpcsAppearPayload(5, false, 0, 0, 0)));
        AddScan(in);
        for (float bad : {3.4e38f, std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::infinity()}) {
            for (int field = 0; field < 3; ++field) {
                float f[3] = {10, -50, 0};
                f[field] = bad;
                ds::Bytes move;
                ds::ByteWriter m(move);
                m.F32(f[0]), m.F32(f[1]), m.F32(f[2]), m.U32(0xFFFF), m.I32(1), m.F32(5), m.I32(80);
                AddPacket(in, ds::MakeGamePacket(10003, ds::game::kNpcMoves, move));
                float a[3] = {0, 0, 0};
                a[field] = bad;
                AddPacket(in, ds::MakeGamePacket(10004, ds::game::kNpcAttacks,
                                                 ds::NpcAttackPayload(1, 29, 0, a[0], a[1], a[2], 6, 0)));
            }
        }
        ds::Bytes cut = ds::NpcAttackPayload(1, 29, 0, 0, 0, 0, 6, 0);
        cut.resize(20);
        AddPacket(in, ds::MakeGamePacket(10004, ds::game::kNpcAttacks, cut));
        seeds.push_back(in);
    }
    // The real ground items: two drops shown by the scan, one taken (115), the rest cleared (122).
    {
        std::vector<uint8_t> in;
        AddControl(in, kRealNpcs);
        ds::Bytes drops;
        ds::ByteWriter d(drops);
        d.I32(2);
        for (int i = 0; i < 2; ++i) {
            d.I32(7000 + i), d.I32(1), d.I32(i ? 1000000178 : 2000000000), d.I32(0);
            d.I32(i ? 1 : 1500), d.F32(5.0f * static_cast<float>(i)), d.F32(0), d.F32(-5);
            d.Zeros(96 - 32);
        }
        AddPacket(in, ds::MakeGamePacket(1, ds::game::kItemsDropped, drops));
        AddScan(in);
        ds::Bytes gone;
        ds::ByteWriter g(gone);
        g.I32(7000), g.I32(1);
        AddPacket(in, ds::MakeGamePacket(1, ds::game::kItemPickedUp, gone));
        ds::Bytes cleared;
        ds::ByteWriter c(cleared);
        c.I32(1), c.I32(7001), c.I32(1);
        AddPacket(in, ds::MakeGamePacket(1, 122, cleared));
        seeds.push_back(in);
    }
    // The real doors: a gate door and a dungeon door made by the scan, placed, moved (which
    // they refuse) and dying (136: the gate opens, the dungeon is told once).
    {
        std::vector<uint8_t> in;
        AddControl(in, kRealNpcs);
        ds::Bytes doors;
        ds::ByteWriter d(doors);
        d.I32(2);
        for (int i = 0; i < 2; ++i) {
            const int16_t id = static_cast<int16_t>(10090 + i);
            d.U16(static_cast<uint16_t>(id)), d.U16(static_cast<uint16_t>(id)), d.U16(i ? 15209 : 15454), d.U8(1);
            d.Zeros(3), d.I32(100), d.I32(100);
            d.F32(8), d.F32(0), d.F32(-30), d.F32(1), d.F32(0), d.F32(1);
            d.F32(8), d.F32(0), d.F32(-30), d.Zeros(16);
        }
        AddPacket(in, ds::MakeGamePacket(0, ds::game::kNpcsAppear, doors));
        AddScan(in);
        ds::Bytes move;
        ds::ByteWriter m(move);
        m.F32(10), m.F32(-50), m.F32(0), m.U32(0xFFFF), m.I32(1), m.F32(5), m.I32(80);
        AddPacket(in, ds::MakeGamePacket(10090, ds::game::kNpcMoves, move));
        // The door list turns both (indices 90 and 91), then names one that is not there.
        std::vector<uint8_t> list = {kDoorList, 0, 0, 0, 0, 0, 3, 0};
        for (int16_t index : {90, 91, 92}) {
            ds::Bytes r;
            ds::ByteWriter w(r);
            w.F32(0), w.F32(1), w.U16(static_cast<uint16_t>(index)), w.U16(0);
            list.insert(list.end(), r.begin(), r.end());
        }
        AddStep(in, kControlPick, list);
        AddPacket(in, ds::MakeGamePacket(10090, ds::game::kNpcDies, ds::Bytes(12, 0)));
        AddPacket(in, ds::MakeGamePacket(10091, ds::game::kNpcDies, ds::Bytes(12, 0)));
        AddPacket(in, ds::MakeGamePacket(10091, ds::game::kNpcDies, ds::Bytes(12, 0)));
        seeds.push_back(in);
    }
    // The clone map: clones come one step at a time.
    {
        std::vector<uint8_t> in;
        AddControl(in, kSetMap, 1);
        for (int i = 0; i < 5; ++i)
            AddControl(in, kCloneStep);
        AddControl(in, kLeaveGame);
        seeds.push_back(in);
    }
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietWorkingFolder();
    static FuzzWorld* world = [] {
        auto* w = new FuzzWorld;
        SetCharacterLink(w);
        SetNpcLink(w);
        SetParserEffectLink(w);
        SetLocalPlayer(w);
        SetMapNumberLink(w);
        return w;
    }();
    // The process's parser, the one the own character reads the tables of: a second one would
    // take its place as the registered parser and be the one a leave of the game keeps.
    static CharParser* parser = &TheCharParser();
    world->Clear();
    for (int i = 0; i < kObjectListSize; ++i)
        if (auto* n = dynamic_cast<NPC1*>(ObjectAt(i)))
            delete n;
        else if (auto* pet = dynamic_cast<TcPet*>(ObjectAt(i)))
            delete pet;
        else if (auto* item = dynamic_cast<ItemObject*>(ObjectAt(i)))
            delete item;
        else if (auto* fader = dynamic_cast<ScrFader*>(ObjectAt(i)))
            delete fader;  // a door's death frames it
    SetNpcLink(world);
    SetParserEffectLink(world);
    world->map = kOrdinaryMap;
    ResetGameEntryForTests();
    parser->ClearTables();
    parser->ClearGroundItems();
    parser->Pets().clear();
    // No state of the own character carries over from the input before.
    delete world->own;
    world->ownPet = nullptr;
    SetOwnObjectId(1);
    world->own = new OwnPinokio(*world);
    world->own->objectId = 1;
    SetLocalPlayer(world);
    new FuzzObject(*world, ObjectClassId::kTerrain);

    // Each packet: a byte choosing the opcode (or, past the list, taking the opcode from the
    // input), a byte of length, then the bytes; a packet is its own buffer of exactly its size.
    size_t at = 0;
    int scans = 0;
    while (at + 2 <= size) {
        const uint8_t pick = data[at];
        const size_t n = data[at + 1] * 8u + (pick & 7u);
        at += 2;
        const size_t take = n < size - at ? n : size - at;
        std::vector<uint8_t> packet(data + at, data + at + take);
        at += take;
        const size_t choice = pick >> 1;
        if (pick == kControlPick) {
            RunControl(*world, *parser, packet);
            continue;
        }
        if (packet.size() >= 4 && choice < std::size(kOpcodes)) {
            packet[2] = static_cast<uint8_t>(kOpcodes[choice]);
            packet[3] = static_cast<uint8_t>(kOpcodes[choice] >> 8);
        }
        Receive(packet.data(), static_cast<int>(packet.size()));
        // A scan walks every table: a few per input keep the runs fast.
        if ((pick & 3) == 3 && scans++ < 3) {
            parser->spawnCounter = 0;
            parser->VisibilityScan();
        }
    }
    return 0;
}
