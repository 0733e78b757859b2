// Random packets through the dispatcher's Receive into the character packet parser, with a
// recording world behind the parser's links: its objects have the class ids the parser looks
// for and answer the position query, so the handlers that act on existing objects run too.
// Between packets the one-second scan runs now and then.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "FuzzSupport.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CharParser.h"
#include "net/CharParserLinks.h"
#include "net/NetHooks.h"
#include "net/PacketDispatcher.h"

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

class FuzzWorld : public CharacterLink,
                  public NpcLink,
                  public ParserEffectLink,
                  public LocalPlayerLink {
public:
    std::set<FuzzObject*> live;
    FuzzObject* own = nullptr;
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
    OBJECT* PetOf(OBJECT* o) override { return static_cast<FuzzObject*>(o)->pet; }
    void SetPetLink(OBJECT* owner, OBJECT* pet) override {
        static_cast<FuzzObject*>(owner)->pet = pet;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietWorkingFolder();
    static FuzzWorld* world = [] {
        auto* w = new FuzzWorld;
        SetCharacterLink(w);
        SetNpcLink(w);
        SetParserEffectLink(w);
        SetLocalPlayer(w);
        return w;
    }();
    static CharParser* parser = [] {
        auto* p = new CharParser;
        SetCharParserObject(p);
        return p;
    }();
    world->Clear();
    parser->ClearTables();
    parser->ClearGroundItems();
    parser->Pets().clear();
    world->own = new FuzzObject(*world, ObjectClassId::kPlayerCharacter);
    world->own->objectId = 1;
    SetOwnObjectId(1);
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
