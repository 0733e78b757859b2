#include "windows/interface/GameEntryInterface.h"

#include "net/CharParserLinks.h"
#include "net/GameEntryLinks.h"
#include "windows/interface/IFManager.h"

namespace {

class EntryInterface final : public EntryInterfaceLink {
public:
    void CloseWindowsOnWarp() override {
        if (g_pIFManager)
            g_pIFManager->CloseWindowsOnWarp();
    }
    void SetMiniMap(int map) override {
        if (g_pIFManager)
            g_pIFManager->SetMiniMap(map);
    }
};

// The system lines the character packet parser adds (the entry, zone and combat packets among
// them) go to the interface manager's chat.
class ParserWindows final : public ParserWindowsLink {
public:
    void AddSysMessage(int text, int channel) override {
        if (g_pIFManager)
            g_pIFManager->AddSysMessage(text, channel);
    }
};

}  // namespace

void InstallGameEntryInterface() {
    static EntryInterface link;
    SetEntryInterfaceLink(&link);
    static ParserWindows parserWindows;
    SetParserWindowsLink(&parserWindows);
}
