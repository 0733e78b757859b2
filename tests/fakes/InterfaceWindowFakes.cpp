/*
 * Fills the interface window registry with builders that record what the manager does, and gives
 * tests a private working directory. The constructor prepares the operations and Apply registers
 * them; when the manager runs a builder, it logs the slot, the positions and whether g_pIFManager
 * was already set, then returns a new object.
 */
#include "InterfaceWindowFakes.h"

#include <unistd.h>

#include <atomic>

#include "windows/manager/IFManager.h"

namespace fakes {

RecordingInterfaceWindows::RecordingInterfaceWindows() {
    for (int i = 1; i < kInterfaceSlotCount; ++i) {
        const auto slot = static_cast<InterfaceWindowSlot>(i);
        // The builder captures this, so the registry must be cleared before this object goes, as
        // the destructor does.
        ops_[i].build = [this, slot, i](IFManager& manager, WindowPositions& positions) -> OBJECT* {
            built.push_back(slot);
            positionsSeen[i] = positions;
            managerSetWhenBuilt.push_back(g_pIFManager == &manager);
            auto* object = new RecordingObject(InterfaceSlot(slot).className);
            object->owner = &manager;
            destroyed[i] = false;
            // A std::map keeps its elements in place when others are added, so this address stays
            // valid for the later builds.
            object->destroyedFlag = &destroyed[i];
            objects[i] = object;
            return object;
        };
    }
    Apply();
}

RecordingInterfaceWindows::~RecordingInterfaceWindows() {
    ClearInterfaceWindowRegistry();
}

void RecordingInterfaceWindows::Empty(InterfaceWindowSlot slot) {
    ops_[static_cast<int>(slot)] = InterfaceWindowOps{};
    Apply();
}

void RecordingInterfaceWindows::Apply() {
    for (int i = 1; i < kInterfaceSlotCount; ++i)
        RegisterInterfaceWindow(static_cast<InterfaceWindowSlot>(i), ops_[i]);
}

ScopedWorkDir::ScopedWorkDir() {
    static std::atomic<int> counter{0};
    previous_ = std::filesystem::current_path();
    // The process id separates test programs running at once, the counter separates objects within
    // one: ifm_1234_0, then ifm_1234_1.
    dir_ = std::filesystem::temp_directory_path() /
           ("ifm_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
}

ScopedWorkDir::~ScopedWorkDir() {
    std::error_code ec;
    // Leaves the directory before removing it. The error_code forms keep a failure from throwing
    // out of the destructor.
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(dir_, ec);
}

}  // namespace fakes
