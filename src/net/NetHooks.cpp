#include "net/NetHooks.h"

#include "framework/LogMgr.h"

namespace {
NetHooks gDefaultHooks;
NetHooks* gHooks = nullptr;
OBJECT* gCharParser = nullptr;
}  // namespace

NetHooks& NetServices() {
    return gHooks ? *gHooks : gDefaultHooks;
}
void SetNetHooks(NetHooks* hooks) {
    gHooks = hooks;
}

OBJECT* CharParserObject() {
    return gCharParser;
}
void SetCharParserObject(OBJECT* parser) {
    gCharParser = parser;
}

void ResetNetHooksForTests() {
    gHooks = nullptr;
    gCharParser = nullptr;
}
