#include "app/EffectShellLink.h"

EffectShellLinkSet& EffectShellLinks() {
    static EffectShellLinkSet links;
    return links;
}
