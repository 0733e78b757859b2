#pragma once
// The local player the effect tests stand in: the link that names it, and a player object that
// answers its place from a field the test sets.
#include <cstdint>
#include <cstring>

#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectMessage.h"

namespace effect_test {

struct TestPlayer final : LocalPlayerLink {
    OBJECT* object = nullptr;
    OBJECT* PlayerObject() override { return object; }
    int32_t SelectedTargetSlot() const override { return kNoSlot; }
    void SetSelectedTargetSlot(int32_t) override {}
};

class StandingPlayer final : public OBJECT {
public:
    StandingPlayer() : OBJECT(ObjectClassId::kPlayerCharacter, false) {}
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == ObjectMessageKind::kPositionQuery && param) {
            std::memcpy(reinterpret_cast<float*>(param), at, sizeof at);
            return 1;
        }
        return 0;
    }
    float at[3] = {0, 0, 0};
};

}  // namespace effect_test
