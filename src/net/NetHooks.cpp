#include "net/NetHooks.h"

namespace {
NetHooks gDefaultHooks;
NetHooks* gHooks = nullptr;
NetTraceWriter gTraceWriter = nullptr;
OBJECT* gCharParser = nullptr;
}  // namespace

NetHooks& NetServices() { return gHooks ? *gHooks : gDefaultHooks; }
void SetNetHooks(NetHooks* hooks) { gHooks = hooks; }

void SetNetTraceWriter(NetTraceWriter writer) { gTraceWriter = writer; }
void TraceOpcode(int sheet, int number, const char* text) {
    if (gTraceWriter)
        gTraceWriter(sheet, number, text);
}

OBJECT* CharParserObject() { return gCharParser; }
void SetCharParserObject(OBJECT* parser) { gCharParser = parser; }

void ResetNetHooksForTests() {
    gHooks = nullptr;
    gTraceWriter = nullptr;
    gCharParser = nullptr;
}
