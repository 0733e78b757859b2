#include "framework/ObjectList.h"
#include "npc/NpcInstall.h"
#include "npc/ItemObject.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "app/Cursor.h"
#include "app/NpcShellLink.h"
#include "app/ProcControl.h"
#include "character/CBalloonMng.h"
#include "character/CPinoDeburp.h"
#include "character/OwnPetHooks.h"
#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "framework/CResourceMgr.h"
#include "framework/Log.h"
#include "model/CharacterModel.h"
#include "net/CharParserLinks.h"
#include "net/CLSock.h"
#include "net/GameEntryLinks.h"
#include "npc/CDoor.h"
#include "npc/FlyingOBJ.h"
#include "npc/NPC1.h"
#include "npc/NpcStates.h"
#include "npc/TcPet.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/CTerrain.h"

namespace {

NPC1* AsNpc(OBJECT* o) {
    return dynamic_cast<NPC1*>(o);
}

// The parser's NPC table: NPC1 for the NPC kinds; doors, clones, pets and ground items come
// with their own objects.
class NpcParserLink final : public NpcLink {
public:
    OBJECT* CreateNpc(int kindClass, int32_t entityId) override {
        if (kindClass == 1 || kindClass == 2)
            return new CDoor(entityId - kNpcFirstId, kNpcLayer, kDoorClass);
        if (kindClass != 0) {
            // A kind without its object makes nothing; it is said once per kind.
            if (loggedKinds_.insert(kindClass).second)
                LogLine("npc kind without object : %d", kindClass);
            return nullptr;
        }
        return new NPC1(entityId - kNpcFirstId, kNpcLayer, kNpcClass);
    }
    // A clone comes with its model and state machine; the parser places it.
    OBJECT* CreateClone(int32_t kind, int32_t entityId) override {
        auto* clone = new CCloneNPC(entityId - kNpcFirstId);
        clone->LoadModel(kind);
        clone->InitStateMachine();
        return clone;
    }
    int CloneMaxCount(int map) override {
        const CloneSpawnArea* a = FindCloneSpawnArea(map);
        return a ? a->crowdLimit : -1;
    }
    bool CloneSpawnPoint(int map, int index, float& x, float& z) override {
        const auto r1 = static_cast<uint32_t>(std::rand());
        const auto r2 = static_cast<uint32_t>(std::rand());
        GetCloneSpawnPoint(map, index, r1, r2, x, z);
        return true;
    }
    int32_t CloneKind(int map) override { return GetCloneNpcNumber(map); }
    void RegisterEntity(OBJECT* o) override {
        if (NPC1* n = AsNpc(o))
            EntityManager::GetInstance().RegisterEntity(n);
        else if (auto* pet = dynamic_cast<TcPet*>(o))
            EntityManager::GetInstance().RegisterEntity(pet);
    }
    OBJECT* CreatePet(int32_t petId) override { return new TcPet(petId); }
    OBJECT* CreateGroundItem() override { return new ItemObject; }
    void SetupGroundItem(OBJECT* o, float x, float h, float z, const GroundItemData& d) override {
        auto* item = dynamic_cast<ItemObject*>(o);
        if (!item)
            return;
        const platform::gfx::D3DXMATRIX at(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, h, z, 1);
        item->Setup(at, 0.0f, GroundItemRecordFrom(d));  // deletes an item without a mesh
    }
    bool GroundItemKeys(OBJECT* o, int32_t& key1, int32_t& key2) override {
        auto* item = dynamic_cast<ItemObject*>(o);
        if (!item)
            return false;
        GroundItemKeysOf(*item, key1, key2);
        return true;
    }
    void ClearPickupRequest(OBJECT* o) override {
        if (auto* item = dynamic_cast<ItemObject*>(o))
            item->requestSent = 0;
    }
    bool PetCreate(OBJECT* o, int32_t ownerSlot, int kind, int32_t petState, const char* name,
                   uint16_t, uint16_t variant) override {
        auto* pet = dynamic_cast<TcPet*>(o);
        const int32_t appear = petState;
        return pet && pet->Create(ownerSlot, kind, &appear, name, nullptr, variant, false) != 0;
    }
    void SetPetOwnerName(OBJECT* o, const char* name) override {
        if (auto* pet = dynamic_cast<TcPet*>(o))
            pet->SetOwnerName(name);
    }
    void SetPetLoyalty(OBJECT* o, int value) override {
        if (auto* pet = dynamic_cast<TcPet*>(o))
            pet->SetLoyalty(static_cast<float>(value));
    }
    void LoadModel(OBJECT* o, int32_t kind) override {
        if (auto* door = dynamic_cast<CDoor*>(o))
            door->LoadDoor(kind);
        else if (NPC1* n = AsNpc(o))
            n->LoadModel(kind);
    }
    void InitStateMachine(OBJECT* o) override {
        if (NPC1* n = AsNpc(o))
            n->InitStateMachine();
    }
    void ApplyStatus(OBJECT* o, const uint8_t* record68) override {
        if (NPC1* n = AsNpc(o))
            n->ApplyStatus(record68);
    }
    void PlaceDoor(OBJECT* o, float x, float z) override {
        if (auto* door = dynamic_cast<CDoor*>(o))
            door->SetPlacement(x, z);
    }
    void SetStone(OBJECT* o, bool on) override {
        if (NPC1* n = AsNpc(o))
            n->SetStone(on);
    }
    void BindToCharacter(OBJECT* npc, OBJECT* character, int rings) override {
        if (NPC1* n = AsNpc(npc))
            n->BindOrbsTo(character, rings);
    }
    void SetAreaTargets(OBJECT* o, int n, const uint16_t* ids, const int32_t* damages,
                        const int32_t* results) override {
        if (NPC1* npc = AsNpc(o))
            npc->SetAreaTargets(n, ids, damages, results);
    }
    void AttachTeamEffect(OBJECT* o, int side) override {
        if (NPC1* npc = AsNpc(o))
            npc->AttachTeamEffect(side);
    }
    void AddWarMapMarker(OBJECT* o) override {
        if (NPC1* npc = AsNpc(o))
            npc->AddWarMapMarker();
    }
    void SetAura(OBJECT* o, bool on) override {
        if (NPC1* n = AsNpc(o))
            on ? n->EnableLimbTrails() : n->DisableLimbTrails();
    }
    void SetStateMask(OBJECT* o, int32_t mask) override {
        NPC1* n = AsNpc(o);
        if (!n)
            return;
        // A change of the plate's marks is logged (the creation with no marks is not).
        if (n->markFlags != mask)
            LogLine("npc %d state mask : %d", static_cast<int>(n->objectId), static_cast<int>(mask));
        n->markFlags = mask;
    }
    int32_t KindOf(OBJECT* o) override {
        NPC1* n = AsNpc(o);
        return n ? n->npcNumber : 0;
    }
    void SetHitPoints(OBJECT* o, int32_t hp, int32_t max) override {
        if (NPC1* n = AsNpc(o)) {
            n->maxHp = max;
            n->hp = hp < 0 ? 0 : hp > max ? max : hp;
        }
    }
    void SetStun(OBJECT* o, int pending, int kind) override {
        if (NPC1* n = AsNpc(o))
            n->SetStunState(pending, kind);
    }
    void StartCasting(OBJECT* o, const uint8_t* record10) override {
        if (NPC1* n = AsNpc(o))
            n->SetCastingInfo(NpcCastingRecord::Read(record10));
    }
    void CancelCasting(OBJECT* o) override {
        NPC1* n = AsNpc(o);
        if (n && n->Casting())
            n->CancelCasting();
    }

private:
    std::set<int> loggedKinds_;
};

// The combat messages' questions about an NPC.
class NpcCombatLink final : public CombatNpcLink {
public:
    bool HasModel(OBJECT* o) override {
        NPC1* n = AsNpc(o);
        return n && n->model;
    }
    void StartMotion(OBJECT* o, int motion, int mode) override {
        if (NPC1* n = AsNpc(o))
            n->PlayMotion(motion, mode);
    }
    int NpcActionState(OBJECT* o) override {
        NPC1* n = AsNpc(o);
        return n ? n->action : 0;
    }
    int32_t HitPoints(OBJECT* o) override {
        NPC1* n = AsNpc(o);
        return n ? n->hp : 0;
    }
    void SetCurrentHitPoints(OBJECT* o, int32_t hp) override {
        if (NPC1* n = AsNpc(o))
            n->hp = hp < 0 ? 0 : hp;
    }
};

// The terrain's move test for the NPC and pet steps.
class NpcTerrainLink final : public NpcStateWorldLink {
public:
    int TestMove(const float* from, const float* to, float* out, int32_t* scratch3,
                 const float*, bool) override {
        CTerrain* t = CurrentTerrain();
        if (!t) {
            out[0] = to[0], out[1] = to[1], out[2] = to[2];
            return MoveResult::kMoved;
        }
        platform::gfx::D3DXVECTOR3 a(from[0], from[1], from[2]), b(to[0], to[1], to[2]);
        TerrainCellPos cell{scratch3[0], scratch3[1]};
        int32_t mask = scratch3[2];
        const int r = t->TestMove(a, b, &cell, &mask, 0);
        out[0] = b.x, out[1] = b.y, out[2] = b.z;
        scratch3[0] = cell.column, scratch3[1] = cell.row, scratch3[2] = mask;
        return r;
    }
    // A spot beside the owner is free when it lies outside every walkable-region outline of the
    // landed path graph; the mover's first collision parameter is the layer mask. Without a
    // terrain or a graph every spot is free, as the move test lets every step through then.
    int TestPovSet(const float* point, float parameter) override {
        CTerrain* t = CurrentTerrain();
        CPathFinding* graph = t ? t->LandedPathGraph() : nullptr;
        if (!graph)
            return 0;
        // A parameter that names no layer would let every spot through, walls and all: such a
        // mover is tested on the ground layer every map has.
        const int32_t mask = std::isfinite(parameter) && parameter >= 1.0f && parameter < 65536.0f
                                 ? static_cast<int32_t>(parameter)
                                 : kGroundLayer;
        return graph->TestPovSet(Vec3(point[0], point[1], point[2]), mask);
    }
};

}  // namespace

void InstallNpcShellLink() {
    NpcShellLinks().markChecked = [](OBJECT* o, uint32_t tick) {
        if (NPC1* n = AsNpc(o)) {
            n->checkFlag = 1;
            n->checkTick = tick;
        }
    };
}

void OfferNpcsAndDropsToCursor() {
    for (int slot = 0; slot < kObjectListSize; ++slot)
        if (auto* n = dynamic_cast<NPC1*>(ObjectAt(slot)); n && n->fadeStep == NpcFade::kNormal)
            n->OfferToCursor();
    for (int slot = 0; slot < kObjectListSize; ++slot)
        if (auto* item = dynamic_cast<ItemObject*>(ObjectAt(slot)))
            item->OfferToCursor();
}

void InstallNpcDoors() {
    NpcDoorLinks& d = NpcDoors();
    d.openGate = [](int value) {
        if (CTerrain* terrain = CurrentTerrain())
            terrain->OnMessage(TerrainMsg::kDetachDoors, value, 0);
    };
    d.registerDungeonDoor = [](int32_t npcId) {
        if (InstanceDungeonLink* dungeon = DungeonOverlayLink())
            dungeon->AddDoorNpc(npcId);
    };
    d.dungeonDoorOpened = [](int32_t kind) {
        if (InstanceDungeonLink* dungeon = DungeonOverlayLink())
            dungeon->OnDoorOpened(kind);
    };
    InstallDoorShadow();
}

void InstallNpcWorldQueries() {
    static NpcTerrainLink terrainLink;
    SetNpcStateWorldLink(&terrainLink);
    // The owner's ground word is the layer mask its path and height queries use.
    ThePetLinks().ownerAttribute = [](OBJECT* owner) -> int32_t {
        auto* p = dynamic_cast<Pinokio*>(owner);
        return p ? p->m_regionMask : 0;
    };
}

void InstallNpc() {
    InstallProjectiles();
    // The own pet after a warp or a reset: a dying pet goes, a living one is placed again.
    TheOwnPetHooks().setWarpFlag = [](OBJECT* o, bool on) {
        if (auto* pet = dynamic_cast<TcPet*>(o))
            pet->warpPending = on;
    };
    TheOwnPetHooks().ownerStruck = [](OBJECT* o, int32_t attacker) {
        if (auto* pet = dynamic_cast<TcPet*>(o))
            pet->DefendOwner(attacker);
    };
    TheOwnPetHooks().stateValue = [](OBJECT* o) {
        auto* pet = dynamic_cast<TcPet*>(o);
        return pet ? static_cast<int>(pet->deathState) : 0;
    };
    {
        // A ridden pet is not offered under the mouse.
        CursorLinks cursor;
        cursor.petKind = [](OBJECT* o) -> int32_t {
            auto* pet = dynamic_cast<TcPet*>(o);
            return pet ? pet->values.command : 0;
        };
        AddCursorLinks(std::move(cursor));
    }
    ThePetLinks().send = [](const uint8_t* p, int size) {
        CLSock* sock = GameConnection();
        if (!sock)
            return false;
        sock->SendPacket(p, size);
        return true;
    };
    static NpcParserLink parserLink;
    SetNpcLink(&parserLink);
    // The balloons' manager hands its speech balloons to the NPC of the object id, which shows
    // and frees them; its holder is the timing the manager's schedule sets.
    BalloonNpcs().deliver = [](int32_t objectId, const BalloonTexture& balloon) {
        NPC1* n = AsNpc(FindObjectByIdAndClass(objectId, ObjectClassId::kNpc));
        return n && n->TakeSpeechBalloon(balloon);
    };
    BalloonNpcs().state = [](int32_t objectId) -> BalloonState* {
        NPC1* n = AsNpc(FindObjectByIdAndClass(objectId, ObjectClassId::kNpc));
        return n ? &n->balloonHolder : nullptr;
    };
    static NpcCombatLink combatLink;
    SetCombatNpcLink(&combatLink);
    InstallNpcWorldQueries();
    PinokioFight().npcNumber = [](OBJECT& o) -> int32_t {
        NPC1* n = AsNpc(&o);
        return n ? n->npcNumber : 0;
    };
    // The background loader's monster models: the description is the part description.
    SetNpcModelBuilder([](const uint8_t* description, size_t size) -> void* {
        if (!description || size < sizeof(ModelPartDesc))
            return nullptr;
        ModelPartDesc d;
        std::memcpy(&d, description, sizeof d);
        return CreateCharacterModel(d);
    });
    // A press rebuilds the hover at the mouse: the NPCs offer themselves after the characters,
    // then the drops on the ground (a click on a drop picks it up rather than walking there).
    // (Chained once: the install may run again, as the parser's fuzz target does.)
    static bool hoverChained = false;
    if (!hoverChained) {
        hoverChained = true;
        CursorLinks hover;
        hover.offerWorldHover = [before = GetCursorLinks().offerWorldHover] {
            if (before)
                before();
            OfferNpcsAndDropsToCursor();
        };
        AddCursorLinks(std::move(hover));
    }
    InstallNpcShellLink();
    InstallNpcDoors();
    TheStripLinks().npcDebuff = [](int32_t npcId, const DebuffRecord& record) {
        OBJECT* o = FindObjectByIdAndClass(npcId + kNpcIdBase, ObjectClassId::kNpc);
        NPC1* n = AsNpc(o);
        if (!n)
            return;
        if (record.value > 0)
            n->AddDebuffIcon(record.kind);
        else
            n->RemoveDebuffIcon(record.kind);
    };
}
