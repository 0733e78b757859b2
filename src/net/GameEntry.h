#pragma once
// Entering and leaving the game world: the game start (message 1000 with 0 to the parser), the
// map entry reply (214), the character records of the world entry (100, UserGameinUser), the
// requests that tell the server a map is ready, the leave (message 1000 with 1), and the world
// reset that every map change, zone move, leave and return to character select runs.
#include <cstdint>

class CharParser;
class OBJECT;

namespace EntryOpcode {
constexpr uint16_t kEnterWorld = 5;
constexpr uint16_t kLoadingFinished = 32;
constexpr uint16_t kUserGameinUser = 100;
constexpr uint16_t kMapEntryReply = 214;
constexpr uint16_t kMapReady = 215;
constexpr uint16_t kGameStartAck = 5638;
}  // namespace EntryOpcode

// The keys the own character and the camera are registered for.
constexpr int kOwnCharacterKeys[] = {208, 57, 120, 121, 130, 201};
constexpr int kCameraKeys[] = {121, 203, 205, 200, 208};
constexpr int kPetEntrySize = 4 + 80;
constexpr int kCharacterEntrySize = 4 + 276;
constexpr int kMapEntryReplySize = 27;
constexpr int32_t kPlaceExtraWarp = 502520;
constexpr int kChangeServerSubState = 4;  // the scene controller's sub-state of a server change  //
                                          // the extra value of a place after a move or entry

// What the entry keeps between its packets (the parser's program-wide values of the world).
struct GameEntryState {
    int32_t worldResetDone = 0;  // 1 after a reset the next own zone move must not repeat
    int32_t lastEntryMap = 0;    // the map of the last map entry reply
    int32_t ownMap = 0;          // the current map number of the own record
    int32_t previousOwnMap = 0;
};
GameEntryState& EntryState();

// Message 1000 with 0: prepare the renderer, start the loading pictures, build the game scene
// and ask the server for the selected character (opcode 5).
void StartGame();
// Message 1000 with 1, or a failed map entry reply.
void LeaveGame();
// Opcode 100; also callable with a prepared packet. Reads only entries inside length.
void UserGameinUser(CharParser& parser, const uint8_t* packet, int length);
// Opcode 214.
void MapEntryReply(CharParser& parser, const uint8_t* packet, int length);
// The world entered without a server, from the selected character's stored 276-byte record:
// when a terrain exists and no own character does, the record goes through UserGameinUser as
// the own character's, the application clock restarts and the scene becomes the game (5).
// Logs "Dummy" first. The client does not call it.
void EnterGameOffline(CharParser& parser, const uint8_t* storedRecord);
// 5638, 215 and 32, the application clock and the map's war values.
void SendMapReadyRequests();
// On the war map: the own character's marks hidden, map mode 4, the war windows on and the
// windows a warp closes closed. Elsewhere the war windows off and mode 4 back to 0.
void ApplyWarMapMode(bool war, OBJECT* own);
// Deletes every world object but the own character (and its pet when it stays) and clears the
// parser's tables; every table slot is 0xFFFF afterwards.
void ResetWorld(CharParser* parser);
// With the process's parser (the one the dispatcher hands packets to), when it is one.
void ResetWorld();

// The two world teardowns share one routine: the return to character select (opcode 87) and
// the leave to the login screen.
enum class WorldTeardown { kToCharacterSelect, kToLogin };
void TearDownWorld(WorldTeardown kind);

// Message 1000 to the parser: parameter 0 starts, 1 leaves.
void HandleGameEntryMessage(intptr_t param);

// The map notice: text 1232 on server type 3 for the maps of that server's events.
bool IsNoticeMap(int map);

void ResetGameEntryForTests();
