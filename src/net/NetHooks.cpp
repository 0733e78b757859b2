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

void TraceOpcode(int sheet, int number, const char* text) {
    TracePrint(sheet, number, {text});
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
