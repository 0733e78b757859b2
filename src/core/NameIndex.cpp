#include "core/NameIndex.h"

#include <stdexcept>

namespace rozu {

namespace {
constexpr size_t kFirstSlotCount = 16;
// Arena bytes of erased names are reclaimed once they are this many and outweigh the live ones.
constexpr size_t kMinDeadBytes = 4096;
}  // namespace

size_t NameIndex::Locate(std::string_view name, uint32_t h) const {
    if (count_ == 0)
        return SIZE_MAX;
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
        const Slot& s = slots_[i];
        if (!s.used)
            return SIZE_MAX;
        if (s.hash == h && s.length == name.size() && SameBytes(s, i, name))
            return i;
    }
}

bool NameIndex::Contains(std::string_view name) const {
    return name.size() <= kMaxLength && Locate(name, Hash(name)) != SIZE_MAX;
}

bool NameIndex::Assign(std::string_view name, uint16_t value, uint16_t* previous) {
    if (name.size() > kMaxLength)
        throw std::length_error("name too long for the name index");
    const uint32_t h = Hash(name);
    const size_t at = Locate(name, h);
    if (at != SIZE_MAX) {
        if (previous)
            *previous = slots_[at].value;
        slots_[at].value = value;
        return false;
    }
    // At most three quarters used, so that every probe run ends at an empty slot soon.
    if (!slots_ || (count_ + 1) * 4 > (mask_ + 1) * 3)
        Rehash(slots_ ? (mask_ + 1) * 2 : kFirstSlotCount);
    const bool inArena = name.size() > kInlineBytes;
    if (inArena && arena_.size() + name.size() > kMaxLength) {
        CompactArena();
        if (arena_.size() + name.size() > kMaxLength)
            throw std::length_error("name index arena full");
    }
    size_t i = h & mask_;
    while (slots_[i].used)
        i = (i + 1) & mask_;
    slots_[i] = Slot{h, static_cast<uint32_t>(name.size()),
                     inArena ? static_cast<uint32_t>(arena_.size()) : 0u, value, 1};
    if (inArena)
        arena_.append(name);
    else if (!name.empty())
        std::memcpy(inline_.get() + i * kInlineBytes, name.data(), name.size());
    ++count_;
    return true;
}

bool NameIndex::Erase(std::string_view name) {
    if (name.size() > kMaxLength)
        return false;
    size_t hole = Locate(name, Hash(name));
    if (hole == SIZE_MAX)
        return false;
    if (slots_[hole].length > kInlineBytes)
        deadBytes_ += slots_[hole].length;
    // Backward shift: each later slot of the run moves into the hole unless its home lies after
    // the hole (cyclically), so that no probe run is broken and no tombstones build up.
    for (size_t j = (hole + 1) & mask_; slots_[j].used; j = (j + 1) & mask_) {
        const size_t home = slots_[j].hash & mask_;
        if (((j - home) & mask_) >= ((j - hole) & mask_)) {
            MoveEntry(slots_.get(), inline_.get(), j, slots_.get(), inline_.get(), hole);
            hole = j;
        }
    }
    slots_[hole].used = 0;
    --count_;
    if (count_ == 0) {
        arena_.clear();
        deadBytes_ = 0;
    } else if (deadBytes_ >= kMinDeadBytes && deadBytes_ * 2 > arena_.size()) {
        CompactArena();
    }
    return true;
}

void NameIndex::Clear() {
    slots_.reset();
    inline_.reset();
    mask_ = 0;
    count_ = 0;
    arena_.clear();
    arena_.shrink_to_fit();
    deadBytes_ = 0;
}

void NameIndex::Rehash(size_t slotCount) {
    std::unique_ptr<Slot[]> old = std::move(slots_);
    std::unique_ptr<char[]> oldInline = std::move(inline_);
    const size_t oldCount = old ? mask_ + 1 : 0;
    slots_ = std::make_unique<Slot[]>(slotCount);  // value-initialised: all unused
    // Not cleared: a slot's bytes are read only while it is used, and then written.
    inline_.reset(new char[slotCount * kInlineBytes]);
    mask_ = slotCount - 1;
    for (size_t k = 0; k < oldCount; ++k) {
        if (!old[k].used)
            continue;
        size_t i = old[k].hash & mask_;
        while (slots_[i].used)
            i = (i + 1) & mask_;
        MoveEntry(old.get(), oldInline.get(), k, slots_.get(), inline_.get(), i);
    }
}

void NameIndex::CompactArena() {
    std::string packed;
    packed.reserve(arena_.size() - deadBytes_);
    for (size_t k = 0; k <= mask_ && slots_; ++k) {
        Slot& s = slots_[k];
        if (!s.used || s.length <= kInlineBytes)
            continue;
        const uint32_t offset = static_cast<uint32_t>(packed.size());
        packed.append(arena_, s.offset, s.length);
        s.offset = offset;
    }
    arena_ = std::move(packed);
    deadBytes_ = 0;
}

}  // namespace rozu
