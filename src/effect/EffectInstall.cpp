#include "effect/EffectInstall.h"

#include "app/EffectShellLink.h"
#include "effect/CFXResource.h"

void InstallEffect() {
    // The client's shutdown empties the effect registry while the device still exists.
    EffectShellLinks().releaseEffectResources = [] {
        FX::CFXResource::GetInstance().ShutdownResources();
    };
}
