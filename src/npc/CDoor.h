#pragma once
// The NPC kinds that reuse NPC1 with a few of its messages changed: the doors and gates the
// server announces like NPCs (drawn like monsters, never moving, struck only on the two war
// maps, opening when destroyed) and the clone crowd the client spawns itself on one map (they
// refuse hits).
#include <cstdint>
#include <functional>

#include "npc/NPC1.h"

constexpr int32_t kDoorClass = 48;
constexpr int32_t kCloneFirstObjectId = 90000;
constexpr int kCloneRecords = 100;
constexpr int kCloneHitText = 1901;
constexpr int kCloneHitColour = 9;
constexpr uint32_t kDoorFadeMs = 3000;
constexpr int kDoorFadeKey = 120;
constexpr float kDoorNear = 100.0f;         // the shadow hand-off and the overlays need this near
constexpr float kDoorGlowBase = 2.15f;      // the hover glow's blend value: pulse + this

// The model's detail level by its depth in the view (3 the finest).
int DoorDetailLevel(float viewDepth);

// What a door asks of the layers above it when it opens; an empty hook does nothing.
struct NpcDoorLinks {
    // The current terrain's message 1118 with the gate value.
    std::function<void(int value)> openGate;
    // The instance dungeon: a dungeon door is made (its object id) or opened (its door kind).
    std::function<void(int32_t npcId)> registerDungeonDoor;
    std::function<void(int32_t kind)> dungeonDoorOpened;
    // The characters' shadow texture: a near, shown door hands itself over while the options'
    // shadow switch is on.
    std::function<void(OBJECT* door)> renderToTexture;
};
NpcDoorLinks& NpcDoors();

// The door NPC numbers: doors, and the instance dungeon's doors.
bool IsDoorNpc(int32_t npcNumber);
bool IsDungeonDoorNpc(int32_t npcNumber);

class CDoor : public NPC1 {
public:
    CDoor(int32_t entityId, int32_t layer = kNpcLayer, int32_t classId = kDoorClass);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // The model of the NPC number, then the door kind and the dungeon flag by that number (a
    // dungeon door is registered with the instance dungeon).
    void LoadDoor(int32_t number);
    // The door message's placement: the model faces (x, 0, z) and the door keeps the gate
    // state current now. The gate state is a field of its own: the door kind, which decides
    // what the door's death opens, stays.
    void SetPlacement(float x, float z);

    int32_t doorKind = 0;
    int32_t dungeonDoor = 0;
    int32_t opened = 0;
    int32_t gateState = 0;
    // The hover glow on the war maps: a pulse between 0.2 and 0.5 while the mouse is over it.
    float pulseScale = 0.2f;
    float pulseDir = 1.0f;

private:
    void Open();
    // The door's own draw: false when it has no model, skeleton, motion or NPC record (then the
    // NPC's drawing runs).
    bool Draw(int pass);
};

class CCloneNPC : public NPC1 {
public:
    explicit CCloneNPC(int32_t entityId);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    int32_t cloneFlag = 0;
};

// The clone crowd's fixed tables: where a map spawns its clones and which NPC they are.
struct CloneSpawnArea {
    int32_t map, xOffset, zOffset, spread, crowdLimit;
};
// The map's spawn area, or null when it has none.
const CloneSpawnArea* FindCloneSpawnArea(int32_t map);
// The clones' NPC number on the map, 0 when the map has none.
int32_t GetCloneNpcNumber(int32_t map);
// The spawn point of clone record `index` on the map with the two random numbers drawn for it:
// the quadrant (index mod 4) picks the signs, the randoms the place within the spread.
void GetCloneSpawnPoint(int32_t map, int index, uint32_t r1, uint32_t r2, float& x, float& z);
