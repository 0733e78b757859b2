#pragma once
// Integer messages between objects: a few kinds are handed to the receiver at once, the others
// wait in one ring of 2,048 entries and are delivered by the next update pass. The update pass
// itself (message 8 to every object, the camera's follow step, then the queue) lives here.
#include <cstddef>
#include <cstdint>

class OBJECT;

// The kinds of OBJECT::OnMessage that the framework or several subsystems rely on; each
// receiver documents the rest.
namespace ObjectMessageKind {
constexpr int kInit = 0;
constexpr int kDraw = 2;
constexpr int kKeyPress = 3;
constexpr int kCharTyped = 4;
constexpr int kKeyRelease = 6;
constexpr int kKeyHeld = 7;
constexpr int kUpdate = 8;          // param 0 from the update pass; the camera's follow step has 1
constexpr int kDumpOrDestroy = 10;  // extra kDestroyExtra: delete the receiver afterwards
constexpr int kLoadingStart = 1000;
constexpr int kPositionQuery = 1002;
constexpr int kEditBoxKey = 1005;
constexpr int kServerPacket = 1006;
constexpr int kButtonClick = 1012;
constexpr int kPayload = 1014;  // extra: address of a kObjectMessagePayloadSize-byte payload
constexpr int kDrawStateQuery = 1039;
constexpr int kDoublePress = 1049;
constexpr int kTypeQuery = 1056;
constexpr int kScreenSizeChanged = 1097;
constexpr int kGroundItemNumberQuery = 1160;  // a dropped item answers its item number
constexpr int kLoadMap = 1105;
constexpr int kDeviceLost = 1116;
constexpr int kDeviceRestored = 1117;
}  // namespace ObjectMessageKind

constexpr intptr_t kDestroyExtra = 255;
// The answer to the type query of an object that may own an effect in the effect manager.
constexpr int kTypeOwnsEffect = 3;

constexpr int kObjectMessageQueueSize = 2048;
constexpr size_t kObjectMessagePayloadSize = 3072;  // one request packet

struct ObjectMessageEntry {
    int32_t targetSlot = 0;     // the receiver's slot when the message was queued
    uint64_t targetSerial = 0;  // the receiver itself: a new occupant of the slot is not it
    int32_t kind = 0;
    intptr_t param = 0;
    intptr_t extra = 0;
    unsigned char payload[kObjectMessagePayloadSize] = {};  // filled by kind 1014 only
    bool fromInput = false;  // queued while the player's input was handled (InputEffects)
};

// What a key or character sets going often runs over several queued messages and frames (the
// Tab that moves the typing to the next field: the text input, the edit box, then the window
// that moves the focus). Messages queued while such input is handled, and those their handlers
// queue in turn, are counted until they have been handled, so the input that follows can wait
// for them and land where they put it.
class InputEffectScope {
public:
    InputEffectScope();
    ~InputEffectScope();
    InputEffectScope(const InputEffectScope&) = delete;
    InputEffectScope& operator=(const InputEffectScope&) = delete;

private:
    bool saved_;
};
// Queued messages that came of input and have not been handled yet.
int PendingInputEffects();

struct ObjectMessageQueue {
    ObjectMessageEntry entries[kObjectMessageQueueSize];
    int32_t head = 0;   // the oldest entry
    int32_t count = 0;  // entries held
};

// The one ring of the process (created on first use).
ObjectMessageQueue& ObjectMessages();

// Whether SendObjectMessage hands this kind to the receiver at once.
bool IsImmediateObjectMessage(int kind);

// Immediate kinds: OnMessage now, result 1. Kind 10: OnMessage now (never to the IME objects),
// then with extra 255 the receiver is deleted; result 1. Other kinds: PostObjectMessage.
int SendObjectMessage(OBJECT* receiver, int kind, intptr_t param, intptr_t extra);
// 1 when queued; 0 for a null receiver or a full ring. Kind 1014 copies the
// kObjectMessagePayloadSize bytes at extra into the entry, so the sender may reuse its buffer;
// the delivered extra points at the entry's copy.
int PostObjectMessage(OBJECT* receiver, int kind, intptr_t param, intptr_t extra);
// The oldest entry, removed from the ring, or null when empty. The entry stays valid until
// kObjectMessageQueueSize further messages have been queued.
ObjectMessageEntry* PopObjectMessage();
void ClearObjectMessageQueue();

void SendMessageToClass(int32_t classId, int kind, intptr_t param, intptr_t extra);
// With kind 10 and extra 255 this is the destroy broadcast: every object but the IME objects is
// deleted, then "end" goes to the debugger output.
void BroadcastObjectMessage(int kind, intptr_t param, intptr_t extra);

// Once a frame: clears the hovered object, sends message 8 to every object whose layer is not
// 0xFFFF, lets the camera follow when the local player exists, then delivers the messages that
// were queued before this step began.
void RunUpdatePass();

// Reads four little-endian int32 (object id, kind, param, unused) from a 16-byte buffer; for
// kind 6 or 7 and an object that is not the own character, sends OnMessage(kind, param, 255)
// directly to the object with that id.
void RouteObjectCommand(const unsigned char* buffer, size_t length);

// The quest-movie object (class 78) while one exists, else null, and its play state: 1 while
// the movie plays, 0 otherwise (also when there is none).
OBJECT* GetQuestPlay();
int QuestPlayState();

// Zeroes the three 16-bit header words and the 3,066 payload bytes of a request packet that
// lies inside a larger record (kObjectMessagePayloadSize bytes from request on).
void ClearRequestPacketBody(unsigned char* request);
