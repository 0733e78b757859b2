#pragma once
// The process-wide registry of resource pools, keyed by resource code and sorted into three
// groups, through which all device resources are disabled, restored and destroyed at once.
#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace rozu {

class cResourcePoolInterface;
class cResourcePoolItem;

class ResourcePoolRegistry {
public:
    static constexpr int kGroupCount = 3;

    ResourcePoolRegistry();  // becomes the registry of the process
    ~ResourcePoolRegistry();
    ResourcePoolRegistry(const ResourcePoolRegistry&) = delete;
    ResourcePoolRegistry& operator=(const ResourcePoolRegistry&) = delete;

    void Register(uint32_t code, cResourcePoolInterface* pool);
    cResourcePoolInterface* Unregister(uint32_t code);
    cResourcePoolInterface* FindPool(uint32_t code) const;
    uint16_t FindHandle(uint32_t code, const std::string& name) const;
    cResourcePoolItem* GetResourceForCode(uint32_t code, uint16_t handle) const;
    cResourcePoolItem* FindResourceForCode(uint32_t code, const std::string& name) const;

    void PurgeGroup(int group);
    void InvalidateGroup(int group);
    void RestoreGroup(int group);
    void CleanGroup(int group);
    void PurgeAllGroups();
    void InvalidateAllGroups();
    void RestoreAllGroups();
    void CleanAllGroups();
    void PurgePool(uint32_t code);
    void InvalidatePool(uint32_t code);
    void RestorePool(uint32_t code);
    void CleanPool(uint32_t code);

    const std::list<cResourcePoolInterface*>& Group(int group) const { return groups_[group]; }

private:
    std::list<cResourcePoolInterface*> groups_[kGroupCount];
    std::map<uint32_t, cResourcePoolInterface*> codes_;
};

// The registry of the process (the last one constructed), or nullptr.
ResourcePoolRegistry* GetResourcePoolRegistry();

}  // namespace rozu
