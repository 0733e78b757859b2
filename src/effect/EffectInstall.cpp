#include "effect/EffectInstall.h"

#include "app/EffectShellLink.h"
#include "app/ProcControl.h"
#include "character/Pinokio.h"
#include "effect/CEffectManager.h"
#include "effect/CFXResource.h"
#include "effect/CObjectInterface.h"
#include "net/CharParserLinks.h"

namespace {

class EffectParserLink final : public ParserEffectLink {
public:
    bool ManagerExists() override { return TheEffectManager() != nullptr; }
};

bool PlayerCharacterShown(OBJECT* object) {
    const auto* p = dynamic_cast<Pinokio*>(object);
    return p && p->m_inView != 0;
}

}  // namespace

void InstallEffect() {
    static EffectParserLink parserLink;
    SetParserEffectLink(&parserLink);
    SceneLinks().effectManagerExists = [] { return TheEffectManager() != nullptr; };
    SceneLinks().createEffectManager = [] { CreateEffectManager(); };
    SetBoundVisibilityQuery(ObjectClassId::kPlayerCharacter, &PlayerCharacterShown);
    // The return to an earlier screen: the destroy sweep has deleted the manager and every
    // character holding a clone of its models; now the registry may go.
    EffectShellLinks().returnWorldEffectResources = [] { ReturnEffectRegistryHolds(); };
    // The client's shutdown empties the effect registry while the device still exists.
    EffectShellLinks().releaseEffectResources = [] {
        ReturnEffectRegistryHolds();
        FX::CFXResource::GetInstance().ShutdownResources();
    };
}
