// The combat messages a character answers, fed arbitrary payloads of every length: the hit
// result (1111), the multi-target result (1112), the damage list (1114), the short attack
// order (1015) and the pending hit number (1036). The first input byte chooses the message and
// the rest is the payload, exactly its bytes on the heap, so any read past them is seen. The
// rings are then replayed so the queued batches reach the attack order and the hit points. The
// effect and NPC layers are installed with an effect manager, so the arrows and effects the
// hits make are the real objects, and each run deletes what it left behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "effect/CEffectManager.h"
#include "effect/CObjectInterface.h"
#include "effect/EffectInstall.h"
#include "framework/OptionsRecord.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "npc/FlyingOBJ.h"
#include "npc/NpcInstall.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Seed(uint8_t which, int size, int8_t count) {
    Bytes b{which};
    Bytes p(static_cast<size_t>(size), 0);
    const int32_t damage = 120, skill = which == 2 ? 301205 : 0, kind = 0, targets = count;
    std::memcpy(p.data() + 4, which == 2 ? &targets : &damage, 4);
    if (size >= 32) {
        std::memcpy(p.data() + 24, &skill, 4);
        std::memcpy(p.data() + 28, &kind, 4);
    }
    if (size > 45)
        p[45] = static_cast<uint8_t>(count);
    b.insert(b.end(), p.begin(), p.end());
    return b;
}

std::vector<Bytes> Seeds() {
    return {Seed(0, CombatPayload::kHitResultSize, 3), Seed(1, CombatPayload::kHitResultSize, -3),
            Seed(2, CombatPayload::kMultiHitSize, 25), Seed(3, CombatPayload::kShortOrderSize, 0),
            Seed(4, CombatPayload::kHitResultSize, 1), Seed(0, 40, 1), Seed(2, 120, 30)};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    InstallNpc();
    InstallEffect();
    CreateEffectManager();
    Options().bSkillEffects = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static Pinokio* attacker = [] {
        auto* p = new Pinokio;
        p->objectId = 1;
        return p;
    }();
    static Pinokio* target = [] {
        auto* p = new Pinokio;
        p->objectId = 2;
        return p;
    }();
    const int n = static_cast<int>(size - 1 > 4096 ? 4096 : size - 1);
    std::unique_ptr<uint8_t[]> payload(new uint8_t[n > 0 ? n : 1]);
    if (n > 0)
        std::memcpy(payload.get(), data + 1, static_cast<size_t>(n));
    const uint32_t slot = static_cast<uint32_t>(target->slotIndex);
    switch (data[0] % 5) {
        case 0:
            attacker->OnHitResult(slot, payload.get(), n);
            break;
        case 1:
            attacker->OnDamageList(payload.get(), n);
            break;
        case 2:
            attacker->OnMultiHitResult(payload.get(), n);
            break;
        case 3:
            attacker->OnShortAttackOrder(slot, payload.get(), n);
            break;
        default:
            attacker->OnPendingHit(payload.get(), n);
            break;
    }
    for (int i = 0; i < kRingSize + 1 && attacker->NextHitBatch(); ++i) {
        attacker->m_action.step = 2;
        attacker->UpdateAction(&attacker->m_action, 0);
    }
    // Whatever the run left behind must not pile up over millions of runs.
    for (int i = 0; i < kObjectListSize; ++i) {
        OBJECT* o = ObjectAt(i);
        if (!o)
            continue;
        if (o->classId == ObjectClassId::kHitNumber || dynamic_cast<FlyingOBJ*>(o) ||
            dynamic_cast<CObjectInterface*>(o))
            delete o;
    }
    while (PopObjectMessage()) {
    }
    attacker->m_action = ActionRecord{};
    attacker->ResetRings();
    return 0;
}
