// The pet bar's layout per pet: "<pet name>.scp" in the client folder, written when the pet is
// dismissed, dies or the player leaves, read when the pet's bag arrives; the default actions
// when there is nothing to restore; and the quiet re-registration after bag changes.
#include <cstring>
#include <vector>

#include "framework/Log.h"
#include "platform/fs/FileSystem.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/status/pets/InterPetQuickslot.h"
#include "windows/status/pets/PetRecords.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "framework/UserFileSave.h"

namespace {

// The slots each source list has; a record naming another slot is not restored.
int SourceSlots(int list) {
    // The result is both the filter and the bound: 0 marks a list whose entries may not enter the
    // bar at all, and otherwise a source slot must lie below it.
    switch (list) {
        case kPetBagList:
        case kPetSkillPageA:
        case kPetSkillPageB:
            return kPetBagSlots;
        case kPetActionList:
            return kPetActionCount;
        case kPetBarListId:
            return kPetBarSlots;
        default:
            return 0;
    }
}

}  // namespace

// Takes the name from the own pet's record at the moment of the call, so it has to run before
// another pet's data replaces that record. Without a name nothing is written.
void InterPetQuickslot::SaveSlotFile(int) {
    const char* name = OwnPetInfo().name;
    if (!name[0])
        return;
    const std::string path = PetSlotFileName(name);
    if (path.empty()) {
        LogLine("pet slot file not written : unsafe name");
        return;
    }
    // Starting from a fresh file object keeps records of an earlier save or load from surviving in
    // slots that are now empty.
    file_ = PetQuickSlotFile{};
    // The name is stored because LoadSlotFile compares it with the pet's name before it uses a
    // record.
    const size_t length = strnlen(name, PetQuickSlotFile::kNameBytes);
    std::memcpy(file_.name, name, length);
    for (int i = 0; i < kPetBarSlots; ++i) {
        const PetBarEntry& e = entries[i];
        if (!e.filled)
            continue;
        file_.records[i].kind = static_cast<uint32_t>(e.kind);
        file_.records[i].list = static_cast<uint32_t>(e.sourceList);
        file_.records[i].slot = static_cast<uint32_t>(e.sourceSlot);
        file_.records[i].id = static_cast<int32_t>(e.id);
    }
    const std::vector<uint8_t> bytes = file_.Write();
    if (SaveUserFile(path, bytes.data(), bytes.size()))
        LogLine("pet slot file written : %s", path.c_str());
}

// Three outcomes: no readable file gives the default actions, a file that carries another pet's
// name leaves the bar as it is, and a matching file is restored slot by slot, with the defaults if
// that fills nothing.
void InterPetQuickslot::LoadSlotFile(const char* petName, int petKind) {
    if (!petName || !petName[0])
        return;
    const auto defaults = [&] {
        // Source slot 4 of the action list goes to bar slot 0. Kinds 3 and 4 also get source slots
        // 5 and 6 on bar slots 8 and 9.
        RegQuickSlotWithLoad(kPetEntryAction, kPetActionList, 4, 0, 8600005, false);
        if (petKind == 3 || petKind == 4) {
            RegQuickSlotWithLoad(kPetEntryAction, kPetActionList, 5, 8, 8600006, false);
            RegQuickSlotWithLoad(kPetEntryAction, kPetActionList, 6, 9, 8600007, false);
        }
        LogLine("pet bar defaults for kind %d", petKind);
    };
    file_ = PetQuickSlotFile{};
    const std::string path = PetSlotFileName(petName);
    std::vector<uint8_t> bytes;
    // A name that cannot name a file reads as a pet without one.
    if (path.empty() || !platform::fs::ReadWholeFile(path, bytes)) {
        defaults();
        return;
    }
    file_ = PetQuickSlotFile::Read(bytes.data(), bytes.size());
    if (std::strcmp(file_.name, petName) != 0) {
        LogLine("pet slot file of another pet : %s", path.c_str());
        return;
    }
    int restored = 0;
    for (int i = 0; i < kPetBarSlots; ++i) {
        const PetQuickSlotRecord& r = file_.records[i];
        // An id of 0 or less marks an unused record.
        if (r.id <= 0)
            continue;
        RegQuickSlotWithLoad(static_cast<int>(r.kind), static_cast<int>(r.list),
                             static_cast<int>(r.slot), i, r.id, false);
        // Success is judged by the bar slot afterwards, because the registration returns nothing
        // and may refuse the record.
        restored += entries[i].filled ? 1 : 0;
    }
    LogLine("pet slot file read : %s, %d entries", path.c_str(), restored);
    if (restored == 0)
        defaults();
}

// The save reads the entries, so clearing first would write an empty layout.
void InterPetQuickslot::SaveAndClear(int petKind) {
    SaveSlotFile(petKind);
    Clear();
}

// Common path for file records, defaults and refreshes. A bad source list, source slot or bar slot
// returns early and leaves the bar unchanged; once these pass, an entry that cannot be placed
// empties its bar slot.
void InterPetQuickslot::RegQuickSlotWithLoad(int kind, int sourceList, int sourceSlot, int slot,
                                             int32_t id, bool quiet) {
    const int limit = SourceSlots(sourceList);
    if (limit == 0)
        return;  // the character's inventory and every other list stay out of the bar
    if (sourceSlot < 0 || sourceSlot >= limit) {
        LogLine("RegQuickSlotWithLoad1 slot error :%d", sourceSlot);
        return;
    }
    if (slot < 0 || slot >= kPetBarSlots) {
        LogLine("RegQuickSlotWithLoad2 slot error :%d", slot);
        return;
    }
    int32_t count = 0;
    // The count comes from what the bag holds now, not from the caller, so a refresh after a bag
    // change picks up the new number. It stays 0 for other lists, a missing bag or an empty slot.
    if (sourceList == kPetBagList) {
        const auto& list = PetQuickslotLinks().petList;
        ListCtrl* bag = list ? list(kPetBagList) : nullptr;
        if (auto* item = bag && sourceSlot < bag->slotCount
                             ? dynamic_cast<ItemClass*>(bag->At(sourceSlot))
                             : nullptr)
            count = static_cast<int32_t>(item->count);
    }
    const int64_t wide = id;
    bool placed = false;
    // The entry kind and the id must agree: an item entry needs a pet item id, and an art entry
    // needs an art that the present pet's kind has. A mismatch places nothing.
    if (IsPetItemEntry(kind) && IsPetItem(static_cast<uint64_t>(wide)))
        placed = SetItemEntry(wide, kind, count, slot, sourceList, sourceSlot, quiet);
    else if (IsPetArtEntry(kind) && GetPetMugongKind(PetKindNow(), wide) != 0)
        placed = SetMugongEntry(wide, kind, slot, sourceList, sourceSlot, quiet);
    else if (kind == kPetEntryAction)
        placed = SetActionEntry(wide, kind, slot, sourceList, sourceSlot);
    if (!placed && entries[slot].filled)
        EmptySlot(slot);
}

void InterPetQuickslot::RefreshAll() {
    for (int i = 0; i < kPetBarSlots; ++i) {
        // A copy, because the registration may rewrite or empty this same entry.
        const PetBarEntry e = entries[i];
        if (e.filled)
            RegQuickSlotWithLoad(e.kind, e.sourceList, e.sourceSlot, i,
                                 static_cast<int32_t>(e.id), true);
    }
}
