#include "windows/status/StatusInstall.h"

#include <utility>

#include "app/ProcControl.h"
#include "framework/GameGlobals.h"
#include "windows/status/quests/InterQuestEx.h"
#include "windows/status/quests/movie/CQuestPlay.h"

namespace {

QuestMovieLink* CurrentPlayer() {
    return CQuestPlay::Instance();
}

// The quest-movie player is made with the game scene, once: it outlives the return to
// character select (the teardown puts it back into the object table) and goes with the rest
// of the objects when the client leaves the world for the login screen.
void EnsureQuestPlayer() {
    if (CQuestPlay::Instance() != nullptr)
        return;
    auto* player = new CQuestPlay();
    player->CreateResources();
}

}  // namespace

void InstallStatusWindows() {
    InstallStatusWindowPair();
    InstallQuestWindow();
    SetQuestMovieProvider(&CurrentPlayer);
    SceneLinkSet& scene = SceneLinks();
    scene.createInterfaceManager = [build = std::move(scene.createInterfaceManager)] {
        if (build)
            build();
        EnsureQuestPlayer();
    };
}
