/*
 * Keeps the socket factory in a function-local static, so it is constructed before its first use,
 * even from another static initialiser.
 */
#include "net/NetSocket.h"

namespace {
NetSocketFactory& Factory() {
    static NetSocketFactory factory;
    return factory;
}
}  // namespace

void SetNetSocketFactory(NetSocketFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<NetSocket> MakeNetSocket() {
    if (!Factory())
        return MakePlatformNetSocket();
    return Factory()();
}
