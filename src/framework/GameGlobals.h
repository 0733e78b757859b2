#pragma once
// The process-wide values and upward links that the object model reads. Each lower layer owns
// its accessor; the upper layers (characters, effects, world, key handlers) fill the links in
// when they come up, so the framework never includes them. Every value has a reset for tests.
#include <cstdint>

class OBJECT;

// What the framework needs of the local player's character. The character class implements it
// beside OBJECT and installs itself with SetLocalPlayer while the world is entered.
class LocalPlayerLink {
public:
    virtual OBJECT* PlayerObject() = 0;
    // The object-table slot of the selected target; 0xFFFF = no target.
    virtual int32_t SelectedTargetSlot() const = 0;
    virtual void SetSelectedTargetSlot(int32_t slot) = 0;

protected:
    ~LocalPlayerLink() = default;
};

// What the framework needs of the effect manager.
class EffectManagerLink {
public:
    // Deletes the effect the manager keeps for an object slot; nothing for a slot without one.
    virtual void RemoveObjectEffect(int32_t slot) = 0;

protected:
    ~EffectManagerLink() = default;
};

// The open and close of a map event (a door) of the current map's event manager.
class MapEventLink {
public:
    virtual void OpenEvent(uint32_t eventId) = 0;
    virtual void CloseEvent(uint32_t eventId) = 0;
    // The open above with the seconds its sequence takes (what a caller waits before the next
    // step of a door sequence); 0 for an unknown event.
    virtual float OpenEventTimed(uint32_t eventId) {
        OpenEvent(eventId);
        return 0.0f;
    }
    // The seconds the event's sequence takes; 0 for an unknown event.
    virtual float EventDuration(uint32_t /*eventId*/) { return 0.0f; }

protected:
    ~MapEventLink() = default;
};

// Null outside the game.
LocalPlayerLink* LocalPlayer();
void SetLocalPlayer(LocalPlayerLink* player);

// The local player's server object id (set when the game starts).
int32_t OwnObjectId();
void SetOwnObjectId(int32_t id);

// The camera object (class 6), null before the world is entered.
OBJECT* GameCamera();
void SetGameCamera(OBJECT* camera);

// The object-table slot of the object under the mouse; 0xFFFF = none.
int32_t HoveredObjectIndex();
void SetHoveredObjectIndex(int32_t slot);

// Null while no effect manager exists.
EffectManagerLink* EffectManager();
void SetEffectManager(EffectManagerLink* manager);

// The world layer installs a provider that answers the current map's event manager, or null
// when no map or no event manager is loaded.
using MapEventProvider = MapEventLink* (*)();
void SetMapEventProvider(MapEventProvider provider);  // owner: world (map event managers)
MapEventProvider GetMapEventProvider();
MapEventLink* CurrentMapEvents();

// What the update and draw passes and the world teardown need of the quest-movie player.
class QuestMovieLink {
public:
    virtual OBJECT* MovieObject() = 0;
    virtual bool MoviePlaying() = 0;

protected:
    ~QuestMovieLink() = default;
};
// The windows layer installs a provider that answers the player of the process, or null while
// none exists.
using QuestMovieProvider = QuestMovieLink* (*)();
void SetQuestMovieProvider(QuestMovieProvider provider);
QuestMovieProvider GetQuestMovieProvider();
QuestMovieLink* CurrentQuestMovie();
// True while a player exists and plays a movie: the passes then leave out the other players
// (class 49) and the game camera (class 6), and the camera does not follow.
bool QuestMoviePlaying();

// The key-handler registry installs the removal of every key handler of a dying object; the
// OBJECT destructor runs it first.
using KeyHandlerRemoval = void (*)(OBJECT* object);
void SetKeyHandlerRemoval(KeyHandlerRemoval removal);
KeyHandlerRemoval GetKeyHandlerRemoval();
void RemoveObjectKeyHandlersOf(OBJECT* object);

// How much of the effects the player wants drawn, set by the chat's "/weaponeffect",
// "/skilleffect" and "/attdis": the weapon-effect level (0..2), the skill-effect level and the
// attack-distance display value: attacks of others farther than it from the own character are not
// shown (300 until the player sets it). Program-wide, kept across maps.
struct EffectDisplaySettings {
    int weaponEffectLevel = 0;
    int skillEffectLevel = 0;
    int attackDistance = 300;
};
EffectDisplaySettings& EffectDisplay();

// Back to the start values: no player, camera, effect manager, providers; own id 0; hover none;
// the effect display settings at their start values.
void ResetGameGlobalsForTests();
