// The per-user interface files' readers over arbitrary bytes: the first byte picks the file
// (window positions, shortcut file, auto-play presets, a pet's slot file); the rest is the file. A reader that looked outside the
// bytes, or a pair count that decided an allocation, shows up under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "windows/manager/UserFiles.h"
#include "windows/manager/WindowPositions.h"
#include "windows/status/pets/PetQuickslotRules.h"
#include "windows/skills/AutoPlayPreset.h"

namespace {

volatile uint64_t gSink;

std::vector<std::vector<uint8_t>> Seeds() {
    WindowPositions positions;
    positions.SetDefaults();
    std::vector<uint8_t> pos = WriteWindowPositions(positions, 2);
    pos.insert(pos.begin(), 0);
    ShortcutFile file;
    file.records[0] = {1, 2, 3, 8100003};
    file.techniques = {{1, 2}, {29, 5}};
    std::vector<uint8_t> scs = WriteShortcutFile("Seed", file);
    scs.insert(scs.begin(), 1);
    AutoPlayPresetFile presets;
    ClearAutoPlayPresets(&presets, 1);
    std::strcpy(presets.records[1].chatLines[0], "seed");
    std::vector<uint8_t> aut = WriteAutoPlayPresetFile(presets);
    aut.insert(aut.begin(), 2);
    PetQuickSlotFile pet;
    std::strcpy(pet.name, "Bao");
    pet.records[0] = {10, 70, 4, 8600005};
    std::vector<uint8_t> scp = pet.Write();
    scp.insert(scp.begin(), 3);
    return {pos, scs, aut, scp};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietWorkingFolder();
    if (size < 1)
        return 0;
    const uint8_t* file = data + 1;
    const size_t n = size - 1;
    if (data[0] % 4 == 3) {
        const PetQuickSlotFile pet = PetQuickSlotFile::Read(file, n);
        const std::vector<uint8_t> again = pet.Write();
        gSink = again.size() + std::strlen(pet.name) + static_cast<uint32_t>(pet.records[9].id);
    } else if (data[0] % 4 == 2) {
        AutoPlayPresetFile presets;
        if (ReadAutoPlayPresetFile(file, n, &presets)) {
            ApplyAutoPlayRangeFloor(&presets.records[0]);
            const std::vector<uint8_t> again = WriteAutoPlayPresetFile(presets);
            gSink = again.size() + std::strlen(presets.records[3].chatLines[12]);
        }
    } else if (data[0] % 4 == 0) {
        WindowPositions positions;
        uint32_t page = 0;
        ReadWindowPositions(file, n, &positions, &page);
        gSink = static_cast<uint64_t>(positions.pouchY) + page;
    } else {
        ShortcutFile shortcuts;
        if (ReadShortcutFile(file, n, &shortcuts)) {
            FixShortcutSourceSlots(shortcuts.records);
            NormaliseShortcuts(shortcuts.records);
            const std::vector<uint8_t> again = WriteShortcutFile("Fuzz", shortcuts);
            gSink = again.size() + shortcuts.techniques.size() + shortcuts.records[29].id;
        }
    }
    return 0;
}
