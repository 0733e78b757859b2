/*
 * Maps entity ids to borrowed pointers in one process-wide registry; an entity must be removed
 * under the id it registered with, as keys don't follow SetEntityId.
 */
#include "framework/EntityManager.h"

EntityManager& EntityManager::GetInstance() {
    static EntityManager manager;
    return manager;
}

void EntityManager::RegisterEntity(TcBaseFsm* entity) {
    if (entity != nullptr)
        entities_.emplace(entity->entityId, entity);
}

void EntityManager::RemoveEntity(TcBaseFsm* entity) {
    if (entity != nullptr)
        entities_.erase(entity->entityId);
}

TcBaseFsm* EntityManager::GetEntityFromId(int32_t id) const {
    auto it = entities_.find(id);
    return it != entities_.end() ? it->second : nullptr;
}
