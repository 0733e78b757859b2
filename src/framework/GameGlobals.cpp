/*
 * Keeps the process-wide links and values in one struct behind plain get and set functions. A
 * setter stores what it is given, replacing the last value, and nothing here deletes an installed
 * pointer, so it must be cleared or replaced before its object goes. Providers are kept as
 * functions and asked anew on each Current call, so their answer is never cached here.
 */
#include "framework/GameGlobals.h"

#include "framework/OBJECT.h"

namespace {

struct GameGlobalValues {
    LocalPlayerLink* localPlayer = nullptr;
    int32_t ownObjectId = 0;
    OBJECT* gameCamera = nullptr;
    int32_t hoveredObjectIndex = kNoSlot;
    EffectManagerLink* effectManager = nullptr;
    MapEventProvider mapEvents = nullptr;
    KeyHandlerRemoval keyHandlerRemoval = nullptr;
    QuestMovieProvider questMovie = nullptr;
    EffectDisplaySettings effectDisplay;
};

// Built on the first call, so a setter run during another file's static initialisation still finds
// the values constructed.
GameGlobalValues& Globals() {
    static GameGlobalValues values;
    return values;
}

}  // namespace

LocalPlayerLink* LocalPlayer() {
    return Globals().localPlayer;
}
void SetLocalPlayer(LocalPlayerLink* player) {
    Globals().localPlayer = player;
}

int32_t OwnObjectId() {
    return Globals().ownObjectId;
}
void SetOwnObjectId(int32_t id) {
    Globals().ownObjectId = id;
}

OBJECT* GameCamera() {
    return Globals().gameCamera;
}
void SetGameCamera(OBJECT* camera) {
    Globals().gameCamera = camera;
}

int32_t HoveredObjectIndex() {
    return Globals().hoveredObjectIndex;
}
void SetHoveredObjectIndex(int32_t slot) {
    Globals().hoveredObjectIndex = slot;
}

EffectManagerLink* EffectManager() {
    return Globals().effectManager;
}
void SetEffectManager(EffectManagerLink* manager) {
    Globals().effectManager = manager;
}

void SetMapEventProvider(MapEventProvider provider) {
    Globals().mapEvents = provider;
}
MapEventProvider GetMapEventProvider() {
    return Globals().mapEvents;
}
MapEventLink* CurrentMapEvents() {
    MapEventProvider provider = Globals().mapEvents;
    return provider != nullptr ? provider() : nullptr;
}

void SetQuestMovieProvider(QuestMovieProvider provider) {
    Globals().questMovie = provider;
}
QuestMovieProvider GetQuestMovieProvider() {
    return Globals().questMovie;
}
QuestMovieLink* CurrentQuestMovie() {
    QuestMovieProvider provider = Globals().questMovie;
    return provider != nullptr ? provider() : nullptr;
}
// Asks the provider once, so the null test and the call use the same pointer.
bool QuestMoviePlaying() {
    QuestMovieLink* movie = CurrentQuestMovie();
    return movie != nullptr && movie->MoviePlaying();
}

void SetKeyHandlerRemoval(KeyHandlerRemoval removal) {
    Globals().keyHandlerRemoval = removal;
}
KeyHandlerRemoval GetKeyHandlerRemoval() {
    return Globals().keyHandlerRemoval;
}
void RemoveObjectKeyHandlersOf(OBJECT* object) {
    if (KeyHandlerRemoval removal = Globals().keyHandlerRemoval)
        removal(object);
}

EffectDisplaySettings& EffectDisplay() {
    return Globals().effectDisplay;
}

// Assigns over the same struct, so a reference taken earlier from EffectDisplay stays valid and
// reads an attack distance of 300 again.
void ResetGameGlobalsForTests() {
    Globals() = GameGlobalValues{};
}
