/*
 * Turns a grow size into page geometry, keeps a pool's names and handles in step, and holds the
 * registry that reaches pools by resource code. The name index answers name to handle and the
 * multimap handle to names, so every change here touches both. An item whose count drops to zero
 * asks its pool to remove it. The registry borrows its pools: it never deletes one, and its group
 * operations forward to each pool of a group.
 */
#include "core/ResourcePool.h"

#include "core/ResourcePoolRegistry.h"

namespace rozu {

// Rounds by the bit below the highest one set: 24 (binary 11000) has it, so it goes up to 32,
// while 20 (10100) does not and goes down to 16.
void ComputePageGeometry(uint16_t growSize, uint16_t& pageSize, uint16_t& mask, uint16_t& shift) {
    uint32_t candidate = 1;
    if (growSize > 1) {
        int h = 15;
        while (!(growSize & (1u << h)))
            --h;
        if (h > 0 && (growSize & (1u << (h - 1))))
            ++h;
        candidate = (1u << h) & 0xFFFF;  // 2^16 wraps to 0
    }
    int s = 0;
    if (candidate != 0) {
        while (!(candidate & (1u << s)))
            ++s;
    }
    // Grow sizes 0 and 1 arrive here with s at 0 and still get a page of two elements.
    if (s < 1)
        s = 1;
    if (s > 15)
        s = 15;
    // Shift and mask split a handle into page and element: with 16 to a page, shift is 4 and mask
    // 15, so handle 37 is element 5 of page 2.
    shift = static_cast<uint16_t>(s);
    pageSize = static_cast<uint16_t>(1u << s);
    mask = static_cast<uint16_t>(pageSize - 1);
}

// Removal gives the element back and may free the page this object lives in, so nothing after the
// call may touch a member; the count is returned from a local.
int cResourcePoolItem::Release() {
    int n = cReferenceCounter::Release();
    if (n == 0 && pool != nullptr)
        pool->RemoveResource(handle);
    return n;
}

const std::string* cResourcePoolItem::GetPoolEntry() const {
    return pool ? pool->NameOf(handle) : nullptr;
}

void cResourcePoolItem::SetName(const std::string& name) {
    if (pool)
        pool->RenameResource(handle, name);
}

namespace {
// The name of the handle that comes first in byte-wise order (null when it has none), and where
// the handle's index holds it.
template <class Index>
const std::string* FirstNameOf(Index& byHandle, uint16_t handle, typename Index::iterator* where) {
    // Equal keys sit in insertion order, not name order, so all names of the handle are compared.
    const std::string* best = nullptr;
    auto [lo, hi] = byHandle.equal_range(handle);
    for (auto it = lo; it != hi; ++it) {
        if (best == nullptr || it->second < *best) {
            best = &it->second;
            if (where)
                *where = it;
        }
    }
    return best;
}
}  // namespace

const std::string* cResourcePoolInterface::NameOf(uint16_t handle) const {
    auto& self = const_cast<cResourcePoolInterface&>(*this);
    return FirstNameOf(self.byHandle_, handle, nullptr);
}

void cResourcePoolInterface::MapName(const std::string& name, uint16_t handle) {
    uint16_t previous = kInvalidHandle;
    if (!names_.Assign(name, handle, &previous)) {
        // The name passes from its earlier handle to this one: its node moves, not its string.
        auto [lo, hi] = byHandle_.equal_range(previous);
        for (auto r = lo; r != hi; ++r) {
            if (r->second == name) {
                auto node = byHandle_.extract(r);
                node.key() = handle;
                byHandle_.insert(std::move(node));
                // The name is now under its new handle; going on would emplace it a second time,
                // and r no longer belongs to the range.
                return;
            }
        }
    }
    byHandle_.emplace(handle, name);
}

void cResourcePoolInterface::EraseFirstNameOf(uint16_t handle) {
    auto where = byHandle_.end();
    const std::string* name = FirstNameOf(byHandle_, handle, &where);
    if (name == nullptr)
        return;
    // The name points into the node, so the index entry must go before the node does.
    names_.Erase(*name);
    byHandle_.erase(where);
}

void cResourcePoolInterface::ClearNames() {
    byHandle_.clear();
    names_.Clear();
}

// Only the first name is replaced; other names mapped to the handle stay.
void cResourcePoolInterface::RenameResource(uint16_t handle, const std::string& name) {
    EraseFirstNameOf(handle);
    MapName(name, handle);
}

uint16_t cResourcePoolInterface::FindHandle(const std::string& name) const {
    return names_.Find(name, kInvalidHandle);
}

// ---- registry ----------------------------------------------------------------------------------

namespace {
ResourcePoolRegistry* g_registry = nullptr;
// The upper 16 bits play no part: code 0x00050002 falls in group 2.
int GroupOf(uint32_t code) {
    return static_cast<int>(code & 0xFFFF);
}
bool ValidGroup(int g) {
    return g >= 0 && g < ResourcePoolRegistry::kGroupCount;
}
}  // namespace

ResourcePoolRegistry* GetResourcePoolRegistry() {
    return g_registry;
}

ResourcePoolRegistry::ResourcePoolRegistry() {
    g_registry = this;
}

ResourcePoolRegistry::~ResourcePoolRegistry() {
    // A registry built later may have taken the place, and destroying an older one must not clear
    // it.
    if (g_registry == this)
        g_registry = nullptr;
}

void ResourcePoolRegistry::Register(uint32_t code, cResourcePoolInterface* pool) {
    codes_[code] = pool;
    int g = GroupOf(code);
    if (ValidGroup(g))
        groups_[g].push_back(pool);  // a code outside groups 0 to 2 joins none
}

cResourcePoolInterface* ResourcePoolRegistry::Unregister(uint32_t code) {
    auto it = codes_.find(code);
    if (it == codes_.end())
        return nullptr;
    cResourcePoolInterface* pool = it->second;
    codes_.erase(it);
    int g = GroupOf(code);
    if (pool && ValidGroup(g)) {
        auto& list = groups_[g];
        for (auto li = list.begin(); li != list.end(); ++li) {
            if (*li == pool) {
                list.erase(li);
                break;
            }
        }
    }
    return pool;
}

cResourcePoolInterface* ResourcePoolRegistry::FindPool(uint32_t code) const {
    auto it = codes_.find(code);
    return it == codes_.end() ? nullptr : it->second;
}

uint16_t ResourcePoolRegistry::FindHandle(uint32_t code, const std::string& name) const {
    cResourcePoolInterface* p = FindPool(code);
    return p ? p->FindHandle(name) : kInvalidHandle;
}

// The reference added here belongs to the caller, who must release it.
cResourcePoolItem* ResourcePoolRegistry::GetResourceForCode(uint32_t code, uint16_t handle) const {
    cResourcePoolInterface* p = FindPool(code);
    if (p == nullptr || handle == kInvalidHandle)
        return nullptr;
    cResourcePoolItem* r = p->GetResource(handle);
    if (r)
        r->AddRef();
    return r;
}

cResourcePoolItem* ResourcePoolRegistry::FindResourceForCode(uint32_t code,
                                                             const std::string& name) const {
    // An unknown code or name gives kInvalidHandle, which comes back as null.
    return GetResourceForCode(code, FindHandle(code, name));
}

// Pools whose code lies outside the groups are reached only by the Pool form, through the code
// map.
#define ROZU_GROUP_OP(Name, Call)                          \
    void ResourcePoolRegistry::Name##Group(int group) {    \
        if (!ValidGroup(group))                            \
            return;                                        \
        for (cResourcePoolInterface * p : groups_[group])  \
            if (p)                                         \
                p->Call();                                 \
    }                                                      \
    void ResourcePoolRegistry::Name##AllGroups() {         \
        for (int g = 0; g < kGroupCount; ++g)              \
            Name##Group(g);                                \
    }                                                      \
    void ResourcePoolRegistry::Name##Pool(uint32_t code) { \
        if (cResourcePoolInterface* p = FindPool(code))    \
            p->Call();                                     \
    }
ROZU_GROUP_OP(Purge, DestroyAll)
ROZU_GROUP_OP(Invalidate, DisableAll)
ROZU_GROUP_OP(Restore, RestoreAll)
ROZU_GROUP_OP(Clean, CleanAll)
#undef ROZU_GROUP_OP

}  // namespace rozu
