#pragma once
// Object class ids of the world's own managers that the framework's list does not name.
#include <cstdint>

namespace WorldClassId {
constexpr int32_t kMeshManager = 8;  // ObjectClassId::kMapObjectManager
constexpr int32_t kRenderUnits = 77;
}  // namespace WorldClassId
