/*
 * Holds the one engine context in a function-local static, built on first use; a reset restores
 * defaults but releases no interface.
 */
#include "core/EngineContext.h"

#include "core/DebugServices.h"

namespace rozu {

EngineContext& Engine() {
    static EngineContext context;
    return context;
}

void ResetEngineContext() {
    Engine() = EngineContext{};
}

void ReportNonZeroRelease(uint32_t count) {
    DebugMessagePrintf(DebugChannels(), 0u, "WARNING: non-zero reference count on release (%i)\n",
                       static_cast<int>(count));
}

}  // namespace rozu
