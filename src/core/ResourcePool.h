#pragma once
// Named, reference-counted pools of device resources: a paged store addressed by 16-bit handles
// (cDataPool) plus a name-to-handle map (cResourcePool). Include only where a pool's element type
// is used; the registry of pools is in ResourcePoolRegistry.h.
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "core/DebugServices.h"
#include "core/NameIndex.h"

namespace rozu {

constexpr uint16_t kInvalidHandle = 0xFFFF;

// Registry groups: the low 16 bits of a resource code.
constexpr uint32_t k_nDeviceResource = 0;
constexpr uint32_t k_nGameResource = 2;

class cResourcePoolInterface;

class cReferenceCounter {
public:
    virtual ~cReferenceCounter() = default;
    virtual int AddRef() { return ++refCount_; }
    virtual int Release() { return --refCount_; }
    int RefCount() const { return refCount_; }

protected:
    int32_t refCount_ = 0;
};

// Resource state flags.
constexpr uint32_t kResourceCreated = 0x1;
constexpr uint32_t kResourceBit1 = 0x2;
constexpr uint32_t kResourceDisabled = 0x4;
constexpr uint32_t kResourceBit3 = 0x8;

class cResourcePoolItem : public cReferenceCounter {
public:
    int Release() override;
    virtual bool Create() = 0;
    virtual bool Destroy() = 0;
    virtual bool Disable() = 0;
    virtual bool Restore() = 0;
    virtual bool EvictIfIdle() = 0;
    virtual bool Load(const char* fileName) = 0;
    virtual bool Save(const char* fileName) = 0;

    // The name this resource is registered under, or nullptr.
    const std::string* GetPoolEntry() const;
    void SetName(const std::string& name);

    uint32_t resourceCode = 0;
    cResourcePoolInterface* pool = nullptr;
    uint16_t handle = 0;
    uint32_t stateFlags = 0;
};

class cDataPoolInterface {
public:
    using Callback = std::function<void(cDataPoolInterface* pool, uint16_t handle, void* element)>;
    virtual ~cDataPoolInterface() = default;
    virtual void Initialize(uint16_t growSize) = 0;
    virtual void Shutdown() = 0;
    virtual void Clear() = 0;
    virtual uint16_t AllocateHandle() = 0;
    virtual void ReleaseHandle(uint16_t& handle) = 0;
    virtual void ForEachUsed(const Callback& callback) = 0;
    virtual void* GetElement(uint16_t handle) = 0;
};

// Page size for a grow size: the nearest power of two (ties up), 2 to 32,768.
void ComputePageGeometry(uint16_t growSize, uint16_t& pageSize, uint16_t& mask, uint16_t& shift);

template <class T>
class cDataPool : public cDataPoolInterface {
public:
    struct Page {
        uint16_t openCount = 0;
        uint16_t firstOpen = 0;
        uint16_t size = 0;
        uint16_t* chain = nullptr;  // 0xFFFF = used; a free entry names the next free element
        T* elements = nullptr;
    };

    ~cDataPool() override = default;

    void Initialize(uint16_t growSize) override {
        initialized_ = true;
        ComputePageGeometry(growSize, pageSize_, mask_, shift_);
    }
    void Shutdown() override {
        Clear();
        initialized_ = false;
    }
    bool IsInitialized() const { return initialized_; }
    void Clear() override {
        for (Page* p : pages_) FreePage(p);
        pages_.clear();
        pageElements_.clear();
        firstOpenPage_ = 0;
    }

    uint16_t AllocateHandle() override {
        // The first page with an open element; every page before firstOpenPage_ is full.
        size_t number = firstOpenPage_;
        while (number < pages_.size() && pages_[number]->openCount == 0)
            ++number;
        firstOpenPage_ = number;
        // Handles are 16 bits and 0xFFFF names no element: a pool that would need a handle past
        // 0xFFFE is full, rather than giving out a handle that wraps onto a live one.
        if ((number << shift_) + (number < pages_.size() ? pages_[number]->firstOpen : 0) >=
            kInvalidHandle)
            return kInvalidHandle;
        Page* page = number < pages_.size() ? pages_[number] : MakePage();
        uint16_t index = page->firstOpen;
        page->firstOpen = page->chain[index];
        page->openCount -= 1;
        page->chain[index] = kInvalidHandle;
        return static_cast<uint16_t>((number << shift_) + index);
    }

    void ReleaseHandle(uint16_t& handle) override {
        if (handle == kInvalidHandle) return;
        Page* page = PageOf(handle);
        if (page == nullptr) return;
        uint16_t index = handle & mask_;
        if (page->chain[index] != kInvalidHandle) return;  // already free
        page->chain[index] = page->openCount != 0 ? page->firstOpen : index;
        page->openCount += 1;
        page->firstOpen = index;
        const size_t number = static_cast<size_t>(handle) >> shift_;
        if (number < firstOpenPage_)
            firstOpenPage_ = number;
        handle = kInvalidHandle;
        // Only the last page is ever freed, so the page numbers in live handles stay valid.
        Page* last = pages_.back();
        if (last->openCount == pageSize_) {
            FreePage(last);
            pages_.pop_back();
            pageElements_.pop_back();
            if (firstOpenPage_ > pages_.size())
                firstOpenPage_ = pages_.size();
        }
    }

    void ForEachUsed(const Callback& callback) override {
        uint32_t number = 0;
        for (Page* p : pages_) {
            int used = p->size - p->openCount;
            for (uint16_t i = 0; i < p->size && used > 0; ++i) {
                if (p->chain[i] == kInvalidHandle) {
                    --used;
                    callback(this, static_cast<uint16_t>((number << shift_) + i), &p->elements[i]);
                }
            }
            ++number;
        }
    }

    void* GetElement(uint16_t handle) override { return Element(handle); }
    // From the page's element array directly: the look-up by name comes here for every find.
    T* Element(uint16_t handle) {
        const size_t n = static_cast<size_t>(handle) >> shift_;
        return n < pageElements_.size() ? pageElements_[n] + (handle & mask_) : nullptr;
    }

    bool IsHandleUsed(uint16_t handle) {
        if (handle == kInvalidHandle) return false;
        Page* page = PageOf(handle);
        return page && page->chain[handle & mask_] == kInvalidHandle;
    }

    uint16_t PageSize() const { return pageSize_; }
    size_t PageCount() const { return pages_.size(); }

private:
    Page* PageOf(uint16_t handle) {
        uint32_t n = static_cast<uint32_t>(handle) >> shift_;
        return n < pages_.size() ? pages_[n] : nullptr;  // null: a handle never given out
    }

    Page* MakePage() {
        Page* p = new Page;
        p->size = pageSize_;
        pages_.push_back(p);
        p->chain = static_cast<uint16_t*>(
            DebugAlignedAlloc(sizeof(uint16_t) * pageSize_, 32, __FILE__, __LINE__));
        if (p->chain == nullptr) throw std::bad_alloc();
        p->elements = NewElements(pageSize_);
        pageElements_.push_back(p->elements);
        for (uint16_t i = 0; i + 1 < pageSize_; ++i) p->chain[i] = static_cast<uint16_t>(i + 1);
        p->chain[pageSize_ - 1] = static_cast<uint16_t>(pageSize_ - 1);
        p->openCount = pageSize_;
        p->firstOpen = 0;
        return p;
    }

    // A page's elements start on a cache line, so that a small element (its table pointer and
    // reference count first) never spans two: a find by name touches one line of it.
    static constexpr std::align_val_t kElementAlignment{alignof(T) > 64 ? alignof(T) : 64};
    static T* NewElements(uint16_t count) {
        T* first = static_cast<T*>(::operator new(sizeof(T) * count, kElementAlignment));
        uint16_t made = 0;
        try {
            for (; made < count; ++made)
                new (first + made) T;
        } catch (...) {
            DeleteElements(first, made);
            throw;
        }
        return first;
    }
    static void DeleteElements(T* first, uint16_t count) {
        while (count > 0)
            first[--count].~T();  // last first, as delete[] does
        ::operator delete(first, kElementAlignment);
    }

    static void FreePage(Page* p) {
        DeleteElements(p->elements, p->size);
        DebugFree(p->chain);
        p->openCount = 0;
        p->firstOpen = 0;
        delete p;
    }

    bool initialized_ = false;
    std::vector<Page*> pages_;  // in creation order; a handle's page is found by its number
    std::vector<T*> pageElements_;  // each page's elements, so that Element reads no Page
    size_t firstOpenPage_ = 0;  // no page before it has an open element
    uint16_t pageSize_ = 0;
    uint16_t mask_ = 0;
    uint16_t shift_ = 0;
};

class cResourcePoolInterface {
public:
    virtual ~cResourcePoolInterface() = default;
    virtual void Initialize(uint16_t growSize) = 0;
    virtual void Shutdown() = 0;
    virtual bool IsInitialized() const = 0;
    virtual void DestroyAll() = 0;
    virtual void DisableAll() = 0;
    virtual void RestoreAll() = 0;
    virtual void CleanAll() = 0;
    virtual uint16_t AddResource(const std::string& name) = 0;
    virtual void RemoveResource(uint16_t handle) = 0;
    virtual cResourcePoolItem* GetResource(uint16_t handle) = 0;

    // The first name mapped to a handle (in name order), or nullptr.
    const std::string* NameOf(uint16_t handle) const;
    void RenameResource(uint16_t handle, const std::string& name);
    uint16_t FindHandle(const std::string& name) const;
    // The names the pool holds resources under (a resource per name, a name per resource).
    size_t NamedCount() const { return byHandle_.size(); }

    uint32_t resourceCode = 0xFFFFFFFFu;

protected:
    // Sets the name's entry to the handle (an earlier entry of the name is overwritten).
    void MapName(const std::string& name, uint16_t handle);
    void EraseFirstNameOf(uint16_t handle);
    void ClearNames();
    // Hashed and flat: a look-up costs the same for a pool of thousands of textures as for a few
    // (one line of slots, the handle in it), and names that share long path prefixes are told
    // apart by their hash before any compare.
    NameIndex names_;
    // The names of each handle, so that finding a handle's first name (in byte-wise name order)
    // does not walk every name: a pool of thousands of textures releases them one by one. A name
    // keeps its node (and so the address NameOf gave out) while it stays in the pool, even when
    // it passes to another handle.
    std::multimap<uint16_t, std::string> byHandle_;
};

template <class T>
class cResourcePool : public cResourcePoolInterface {
public:
    ~cResourcePool() override { ClearNames(); }

    void Initialize(uint16_t growSize) override { data_.Initialize(growSize); }
    void Shutdown() override { data_.Shutdown(); }
    bool IsInitialized() const override { return data_.IsInitialized(); }
    void DestroyAll() override { Each([](T& r) { r.Destroy(); }); }
    void DisableAll() override { Each([](T& r) { r.Disable(); }); }
    void RestoreAll() override { Each([](T& r) { r.Restore(); }); }
    void CleanAll() override { Each([](T& r) { r.EvictIfIdle(); }); }

    uint16_t AddResource(const std::string& name) override {
        uint16_t h = data_.AllocateHandle();
        if (h == kInvalidHandle) return h;  // the pool is full
        MapName(name, h);
        data_.Element(h)->Create();
        return h;
    }

    void RemoveResource(uint16_t h) override {
        T* r = data_.Element(h);
        if (r == nullptr) return;
        r->Destroy();
        EraseFirstNameOf(h);
        data_.ReleaseHandle(h);
    }

    cResourcePoolItem* GetResource(uint16_t h) override { return data_.Element(h); }

    // A new resource under the name with one reference for the caller.
    T* CreateResource(const std::string& name) {
        uint16_t h = AddResource(name);
        if (h == kInvalidHandle) return nullptr;
        T* r = data_.Element(h);
        r->AddRef();
        r->pool = this;
        r->handle = h;
        r->resourceCode = resourceCode;
        return r;
    }

    // The resource of the name with a reference added for the caller, or nullptr.
    T* FindResource(const std::string& name) {
        const uint16_t h = names_.Find(name, kInvalidHandle);
        if (h == kInvalidHandle) return nullptr;
        T* r = data_.Element(h);
        if (r) r->AddRef();
        return r;
    }

    cDataPool<T>& Data() { return data_; }

private:
    template <class F>
    void Each(F f) {
        data_.ForEachUsed([&](cDataPoolInterface*, uint16_t, void* e) { f(*static_cast<T*>(e)); });
    }
    cDataPool<T> data_;
};

}  // namespace rozu
