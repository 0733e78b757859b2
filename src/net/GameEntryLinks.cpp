/*
 * Holds one table of pointers through which the world entry code reaches the shell, login values,
 * characters, map, windows, music and NPCs. Each pointer starts at a do-nothing default, and a
 * setter swaps in the owner's table or, given null, puts the default back. Callers going through
 * GameEntryLinks() therefore need no null check as long as the pointers are changed through the
 * setters. Nothing here takes a lock.
 */
#include "net/GameEntryLinks.h"

namespace {

// Stands in for the shell before InstallApp installed its table: only tests of this layer alone
// run without it.
class NoShell final : public GameShellLink {
public:
    void DestroyPooledResources() override {}
    void InitTextureFont() override {}
    void ResetAndStopAppClock() override {}
    void StartAppClock() override {}
    void LogMemoryBudget() override {}
    void SetUpGlow() override {}
    bool CpuVertexProcessing() override { return false; }
    void EnterGame() override {}
    int SceneState() override { return 0; }
    int SceneSubState() override { return 0; }
    void ClearSceneSubState() override {}
    int SelectedCharacterSlot() override { return 0; }
    void PreloadMapTextures() override {}
    void ReleaseMapTextures() override {}
    void AddPriorityKeyHandler(int, OBJECT*) override {}
    void AddKeyHandler(int, OBJECT*) override {}
    void StopMusic() override {}
    int MusicOption() override { return 0; }
    int ViewOption() override { return 0; }
    bool LoginWindowExists() override { return false; }
    void ShowLoginMessage(int, int) override {}
    void StopLoadingScreen() override {}
    const char* InstallRoot() override { return ""; }
};

// Before the login window's values are installed: no account, no server.
class NoLoginValues final : public LoginValuesLink {
public:
    const char* Account() override { return ""; }
    int ServerType() override { return 0; }
    uint32_t ServerId() override { return 0; }
    uint32_t ChannelId() override { return 0; }
};

NoShell gNoShell;
NoLoginValues gNoLogin;
// These six bases give every member an empty body, so they serve as their own defaults; the shell
// and login tables are pure virtual and need the subclasses above.
EnterLoadingLink gDefaultLoading;
OwnCharacterLink gDefaultCharacter;
EntryMapLink gDefaultMap;
EntryInterfaceLink gDefaultWindows;
MusicPlayerLink gDefaultMusic;
CombatNpcLink gDefaultNpc;

// Positional: the order must follow the members of GameEntryLinkSet.
GameEntryLinkSet gLinks{&gNoShell,    &gDefaultLoading, &gNoLogin,      &gDefaultCharacter,
                        &gDefaultMap, &gDefaultWindows, &gDefaultMusic, &gDefaultNpc};

}  // namespace

// Hands out the live set, so a pointer copied from it goes stale once a setter runs.
GameEntryLinkSet& GameEntryLinks() {
    return gLinks;
}
// Only the address is kept and nothing is deleted, so the table must outlive its use here.
void SetGameShellLink(GameShellLink* link) {
    gLinks.shell = link ? link : &gNoShell;
}
void SetEnterLoadingLink(EnterLoadingLink* link) {
    gLinks.loading = link ? link : &gDefaultLoading;
}
void SetLoginValuesLink(LoginValuesLink* link) {
    gLinks.login = link ? link : &gNoLogin;
}
void SetOwnCharacterLink(OwnCharacterLink* link) {
    gLinks.character = link ? link : &gDefaultCharacter;
}
void SetEntryMapLink(EntryMapLink* link) {
    gLinks.map = link ? link : &gDefaultMap;
}
void SetEntryInterfaceLink(EntryInterfaceLink* link) {
    gLinks.windows = link ? link : &gDefaultWindows;
}
void SetMusicPlayerLink(MusicPlayerLink* link) {
    gLinks.music = link ? link : &gDefaultMusic;
}
void SetCombatNpcLink(CombatNpcLink* link) {
    gLinks.npc = link ? link : &gDefaultNpc;
}
// Compares addresses: passing null to the setter makes this false again.
bool GameShellLinkInstalled() {
    return gLinks.shell != &gNoShell;
}
bool LoginValuesLinkInstalled() {
    return gLinks.login != &gNoLogin;
}
// Repeats the initializer of gLinks; a member added to the set but left out here would become
// null.
void ResetGameEntryLinksForTests() {
    gLinks = {&gNoShell,    &gDefaultLoading, &gNoLogin,      &gDefaultCharacter,
              &gDefaultMap, &gDefaultWindows, &gDefaultMusic, &gDefaultNpc};
}
