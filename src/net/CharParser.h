#pragma once
// CharParser: the first reader of every game packet. It keeps a record of the last known state
// of every character, NPC, pet and ground item the server announced, in flat tables indexed by
// id, and makes objects (through the links of CharParserLinks.h) only for what lies within view
// distance of the own character; the visibility scan, once a second, creates and deletes them.
//
// Every handler reads within the length the dispatcher dispatched (ReceivedPacketLength) and
// states its minimum; counts from the wire are checked against what the packet holds before a
// loop uses them.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framework/OBJECT.h"

constexpr int kPlayerRecordCount = 3000;
constexpr int kNpcRecordCount = 21500;
constexpr int kCloneRecordCount = 100;
constexpr int kCharacterRecordSize = 276;
constexpr int kNpcRecordSize = 68;
constexpr int kNpcEntrySize = 70;  // int16 id and the record
constexpr int kPetRecordSize = 80;
constexpr int kDropRecordSize = 96;
constexpr int kShopSignTextSize = 32;
constexpr int kPendingDebuffCount = 12;
constexpr int kShopSignFilterWords = 5;
constexpr int kShopSignFilterWordSize = 128;
constexpr int kShopSignFilterMaxWord = 10;

constexpr int32_t kFirstNpcId = 10000;
constexpr int32_t kFirstPetId = 40000;
constexpr int32_t kLastPetId = 49999;
constexpr int32_t kFirstCloneObjectId = 90000;
constexpr int kSpawnLimit = 40;
constexpr uint32_t kGroundItemLifeMs = 200000;
constexpr uint16_t kReadyNoticeOpcode = 224;

inline bool IsPlayerId(int64_t id) {
    return id >= 0 && id < kPlayerRecordCount;
}
inline bool IsNpcId(int64_t id) {
    return id >= kFirstNpcId && id < kFirstNpcId + kNpcRecordCount;
}
inline bool IsPetId(int64_t id) {
    return id >= kFirstPetId && id <= kLastPetId;
}
// The owner of a pet id: (id - 40,000) / 2.
inline int32_t PetOwnerId(int32_t petId) {
    return (petId - kFirstPetId) / 2;
}
inline int32_t FirstPetIdOf(int32_t ownerId) {
    return kFirstPetId + 2 * ownerId;
}

// Object messages the parser sends to the objects it makes (their meaning is the receiver's).
namespace ParserMessage {
constexpr int kPetMove = 1003;      // param: address of the opcode-101 payload
constexpr int kWalkTo = 1007;       // param: address of a MoveOrder, extra: move type
constexpr int kPlace = 1008;        // param: address of three floats
constexpr int kNpcMove = 1010;      // param: address of the opcode-116 payload
constexpr int kAttack = 1014;       // param: target slot, extra: address of an attack record
constexpr int kSpeedFactor = 1031;  // param: address of a float
constexpr int kRegen = 1035;
constexpr int kAttacked = 1036;   // param: a SizedRecord of the attack record, extra: NPC slot
constexpr int kPetValues = 1037;  // param: address of four int32, extra: 1
constexpr int kDrawState = 1039;
constexpr int kSelectCharacter = 1075;
constexpr int kDead = 1110;
constexpr int kHeightQuery = 1121;
constexpr int kCasting = 1146;
constexpr int kStun = 1147;
constexpr int kMapValue = 1149;
constexpr int kPetCommand = 2009;
}  // namespace ParserMessage

struct MoveOrder {
    float x = 0, y = 0, z = 0;
    int32_t target = kNoSlot;
    int32_t a = 1, b = 1;
};

// An NPC's move (message 1010): the layout of opcode 116's payload from its byte 6, which the
// NPC reads whole; the handlers that move an NPC on their own send it in full.
struct NpcMoveOrder {
    float x = 0, z = 0, y = 0;
    int32_t targetSlot = kNoSlot;
    int32_t mode = 0;  // 1 walk, 2 run
    float distance = 0;
};

// The attack record of opcode 8709.
struct NpcAttackRecord {
    int32_t target = 0;
    int32_t value26 = 0;
    int32_t motion = 0;
    float x = 0, y = 0, z = 0;
    int32_t value30 = 0;
};

struct PlayerRecordEntry {
    uint8_t present = 0;
    uint8_t spawned = 0;
    uint8_t record[kCharacterRecordSize] = {};
    uint32_t slot = kNoSlot;
    int32_t height = 0;
};

struct ShopSignEntry {
    uint8_t pending = 0;
    int32_t signId = -1;
    char text[kShopSignTextSize] = {};
};

struct PendingDebuffEntry {
    int32_t mode = -1;
    int32_t ids[kPendingDebuffCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct NpcRecordEntry {
    uint8_t present = 0;
    uint8_t spawned = 0;
    uint8_t record[kNpcRecordSize] = {};
    uint32_t slot = kNoSlot;
};

struct PetRecordEntry {
    uint8_t state = 0;  // 0 shown or idle, 1 waiting to be shown, 9 owner gone, 10 death ended
    uint8_t record[kPetRecordSize] = {};
    uint32_t slot = kNoSlot;
    int32_t ownerHeight = 15;
};

struct GroundItemEntry {
    float x = 0, y = 0, z = 0;
    int32_t a = 0, b = 0;
    uint32_t dropTime = 0;
    uint16_t dropper = 0;
    int32_t c = 0;
    int32_t key1 = 0, key2 = 0;
    uint8_t shown = 0;
    int32_t slot = kNoSlot;
    int32_t values[5] = {};
};

class CharParser : public OBJECT {
public:
    CharParser();
    ~CharParser() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // One packet, header first, of the given length; the parser may change it in place.
    void HandlePacket(uint8_t* packet, int length);
    // The kind-8 message: with 255 the one-second scan (and the clone step) at most once a second;
    // every kind-8 message repeats a pending zone login once a second.
    void Tick(intptr_t param);
    void ScanTick();

    // The tables by index, for the subsystems that read them directly: PlayerRecordTable and
    // ShopSign entries by character id (0 to 2,999), NpcRecordTable by NPC id - 10,000.
    PlayerRecordEntry* PlayerRecordTable() { return players_.get(); }
    NpcRecordEntry* NpcRecordTable() { return npcs_.get(); }

    // Tables by id. Out-of-range ids give null.
    PlayerRecordEntry* PlayerEntry(int64_t id) {
        return IsPlayerId(id) ? &players_[static_cast<size_t>(id)] : nullptr;
    }
    NpcRecordEntry* NpcEntry(int64_t id) {
        return IsNpcId(id) ? &npcs_[static_cast<size_t>(id - kFirstNpcId)] : nullptr;
    }
    ShopSignEntry* ShopSign(int64_t id) {
        return IsPlayerId(id) ? &signs_[static_cast<size_t>(id)] : nullptr;
    }
    PendingDebuffEntry* PendingDebuff(int64_t id) {
        return IsPlayerId(id) ? &debuffs_[static_cast<size_t>(id)] : nullptr;
    }
    NpcRecordEntry& CloneEntry(int index) { return clones_[static_cast<size_t>(index)]; }
    std::map<int32_t, std::unique_ptr<PetRecordEntry>>& Pets() { return pets_; }
    std::vector<std::unique_ptr<GroundItemEntry>>& GroundItems() { return groundItems_; }

    // Records from opcode 100 (the entry of the world sends them here).
    void StorePlayerRecord(int32_t id, const uint8_t* record276);
    void StorePetRecord(int32_t id, const uint8_t* record80, int number = 0, int count = 0);

    // NPCs.
    void SpawnNpc(int32_t id);
    void RetireNpc(int index);
    void RetireClone(int index);
    static bool IsDoorKind(int32_t kind);
    static bool IsDungeonDoorKind(int32_t kind);
    void CloneStep();
    // The first clone record not in use, -1 when all are; the number in use.
    int FindFreeCloneRecord() const;
    int CountCloneRecords() const;

    // Characters and pets.
    void SpawnCharacter(int32_t id);
    void RetirePlayer(int32_t id);
    int RemovePet(int32_t petId, int full);
    // Makes a pet again from its record with another look (0..2): the owner's pet object goes,
    // a new one comes at the record's place. False, and nothing changed, when the pet's object,
    // its record or its owner is missing or the look is none of the three.
    bool RebuildPet(int32_t petId, int look);

    // Shop signs.
    int SetShopSignFilter(const char* text, int* error);
    void RefreshShopSigns();
    int SignPassesFilter(int32_t id) const;
    int GetShopSignFilterCount() const { return filterLast_; }
    const char* GetShopSignFilterWord(int i) const;

    // Ground items.
    void RemoveGroundItemEntry(int32_t key1, int32_t key2);
    void ClearGroundItems();

    void VisibilityScan();

    // The world's reset of the tables (objects are deleted by the world reset itself).
    void ClearTables();

    int spawnCounter = 0;
    int readyNoticeState = 0;  // 0 before, 1 waiting, 2 after opcode 224 went out for the map
    // The cached terrain (class 5): kept by slot and identity, so a terrain deleted since is
    // never touched; looked up again when it is gone.
    OBJECT* CurrentTerrain();
    void ForgetTerrain() { terrainSlot_ = kNoSlot; }
    // The door positions: an int16 count at 6, then that many 12-byte records from 8 (two
    // floats, the int16 door index, two bytes); door 10,000 + index takes the two floats as its
    // facing. A count past the packet's bytes, or a negative one, changes nothing; the list
    // stops at the first door not in the world.
    void HandleDoorList(const uint8_t* p, int len);
    uint32_t lastScanTime = 0;
    uint32_t lastCloneTime = 0;
    int32_t cloneRotation = 0;

private:
    void Handle103(uint8_t* p, int len, uint16_t opcode);
    void Handle116(const uint8_t* p, int len, uint16_t id);
    void Handle136(const uint8_t* p, int len, uint16_t id);
    void HandleNpcOpcode(uint8_t* p, int len, uint16_t opcode, uint16_t id);
    void Handle101(const uint8_t* p, int len, uint16_t id);
    void Handle99(const uint8_t* p, int len);
    void Handle202(const uint8_t* p, int len);
    void HandleGuildMark(const uint8_t* p, int len, uint16_t opcode);
    void HandlePlayerOpcode(uint8_t* p, int len, uint16_t opcode, uint16_t id);
    void HandlePetOpcode(const uint8_t* p, int len, uint16_t opcode, uint16_t id);
    void HandleItemOpcode(uint8_t* p, int len, uint16_t opcode, uint16_t id);
    void SpawnPet(int32_t id);
    // The NPC object (class 46) of an id: found through the record's slot, searched for only
    // when the record says one was made.
    OBJECT* NpcObject(int32_t id);
    OBJECT* CreateNpcObject(int32_t id, int32_t kind, int32_t entityId);
    void ApplySign(OBJECT* o, int32_t id, bool filtered);
    bool TextHasFilterWord(const char* text) const;

    std::unique_ptr<PlayerRecordEntry[]> players_;
    std::unique_ptr<ShopSignEntry[]> signs_;
    std::unique_ptr<PendingDebuffEntry[]> debuffs_;
    std::unique_ptr<NpcRecordEntry[]> npcs_;
    std::unique_ptr<NpcRecordEntry[]> clones_;
    std::map<int32_t, std::unique_ptr<PetRecordEntry>> pets_;
    std::vector<std::unique_ptr<GroundItemEntry>> groundItems_;
    char filter_[kShopSignFilterWords][kShopSignFilterWordSize] = {};
    int filterLast_ = -1;
    int32_t terrainSlot_ = kNoSlot;
    uint64_t terrainSerial_ = 0;
};

// The process's one parser, made on first use and registered as the dispatcher's parser.
CharParser& TheCharParser();
// The main loop's call after the update pass: the kind-8 message with 255.
void CharParserFrameTick();
