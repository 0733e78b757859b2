#pragma once
// Recording builders for every slot of the interface manager's window set: each builds a
// RecordingObject owned by the manager and notes the order, the position record it saw and its
// destruction. A test changes a slot's operations or empties it before the manager is built.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RecordingObject.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/WindowPositions.h"

namespace fakes {

class RecordingInterfaceWindows {
public:
    RecordingInterfaceWindows();  // registers a recording builder in slots 1..73
    ~RecordingInterfaceWindows();  // clears the registry

    // Leaves the slot unregistered.
    void Empty(InterfaceWindowSlot slot);
    // The slot's registered operations, to change before the manager is built.
    InterfaceWindowOps& Ops(InterfaceWindowSlot slot) { return ops_[static_cast<int>(slot)]; }
    // Registers the operations as changed.
    void Apply();

    std::vector<InterfaceWindowSlot> built;              // in build order
    std::map<int, WindowPositions> positionsSeen;        // by slot
    std::map<int, bool> destroyed;                       // by slot, set by the destructors
    std::map<int, RecordingObject*> objects;             // by slot, the last built
    std::vector<bool> managerSetWhenBuilt;

private:
    InterfaceWindowOps ops_[kInterfaceSlotCount];
};

// A fresh temporary working directory while the object lives (removed after).
class ScopedWorkDir {
public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    const std::filesystem::path& Path() const { return dir_; }

private:
    std::filesystem::path dir_, previous_;
};

}  // namespace fakes
