#include "windows/interface/GameEntryInterface.h"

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

}  // namespace

void InstallGameEntryInterface() {
    static EntryInterface link;
    SetEntryInterfaceLink(&link);
}
