#pragma once
// The state-machine entities (NPCs, pets) and their registry by entity id.
#include <cstddef>
#include <cstdint>
#include <map>

struct Telegram;

class TcBaseFsm {
public:
    explicit TcBaseFsm(int32_t id) : entityId(id) {}
    virtual ~TcBaseFsm() = default;
    virtual void Update() = 0;
    virtual bool HandleMessage(const Telegram& telegram) = 0;

    void SetEntityId(int32_t id) { entityId = id; }

    int32_t entityId;
};

class EntityManager {
public:
    static EntityManager& GetInstance();

    // An id already present keeps its first entity.
    void RegisterEntity(TcBaseFsm* entity);
    // Erases the entry under the entity's id, whichever entity it holds.
    void RemoveEntity(TcBaseFsm* entity);
    TcBaseFsm* GetEntityFromId(int32_t id) const;
    size_t Size() const { return entities_.size(); }
    // Forgets every entity. Tests only.
    void Reset() { entities_.clear(); }

private:
    EntityManager() = default;
    std::map<int32_t, TcBaseFsm*> entities_;  // not owned
};
