#pragma once
// The key-handler registry: objects register for the scan codes they care about (120, 121 and
// 130 are the mouse buttons) and once a frame DispatchKeyEvents sends each registration a
// press (3), held (7), release (6) or quick second press (1049) message for its key. Frame
// windows (class 24) sit in their own list, visited first. The same pass turns Print Screen into
// a numbered screenshot with its capture file.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class OBJECT;

// Message kinds the dispatch sends.
constexpr int kKeyMsgPress = 3;
constexpr int kKeyMsgRelease = 6;
constexpr int kKeyMsgHeld = 7;
constexpr int kKeyMsgSecondPress = 1049;
constexpr int kMsgWriteCaptureRecord = 1115;  // to every BoxMessage: append its chat record

constexpr int kKeyPrintScreen = 0xB7;
constexpr uint32_t kSecondPressWindowMs = 200;
constexpr int kKeyListSize = 6400;
constexpr int kKeyListFrontSlots = 10;
constexpr int kKeyListBackPosition = 6400;
constexpr uint32_t kKeyListFull = 0x0FFFFFFF;
constexpr uint32_t kWindowListHandleBit = 0x80000000u;
constexpr uint32_t kCaptureTextNumber = 843;

struct KeyHandlerEntry {
    int32_t key = 0;
    OBJECT* receiver = nullptr;
    int32_t receiverSlot = 0;
    int32_t down = 0;
    int32_t enabled = 1;
};

class LIST {
public:
    LIST() {
        std::fill(std::begin(where_), std::end(where_), -1);
        Clear();
    }
    virtual ~LIST();
    LIST(const LIST&) = delete;
    LIST& operator=(const LIST&) = delete;

    void Clear();  // forgets every entry without deleting it
    int CountUsed() const;
    KeyHandlerEntry* GetAt(int index) const;
    KeyHandlerEntry* FindByKey(int key) const;
    uint32_t Add(KeyHandlerEntry* entry);
    uint32_t AddPriority(KeyHandlerEntry* entry, int position);
    void RemoveByKey(int key);
    void RemoveByObject(const OBJECT* object);
    void RemoveAt(int index);
    void DeleteAll();
    // Bumped whenever the slot's occupant changes, so the dispatch can tell that the entry it
    // was visiting is gone even when a new entry landed at the same address.
    uint32_t Generation(int index) const { return generation_[index]; }

private:
    void Store(int index, KeyHandlerEntry* entry);
    KeyHandlerEntry* slots_[kKeyListSize] = {};
    uint32_t generation_[kKeyListSize] = {};
    // The occupied slots in no order, and each slot's place among them (-1 while empty): every
    // object's end asks both lists for its entries, and a crowd ends hundreds of effects a
    // frame against a few dozen entries in 6400 slots.
    std::vector<int32_t> occupied_;
    int32_t where_[kKeyListSize];
};

LIST& WindowKeyList();
LIST& GeneralKeyList();

class KEYHANDLER {
public:
    KEYHANDLER();
    virtual ~KEYHANDLER();
};

uint32_t AddKeyHandler(int key, OBJECT* receiver);
uint32_t AddPriorityKeyHandler(int key, OBJECT* receiver, int position);
void RemoveObjectKeyHandlers(OBJECT* object);
void ClearKeyHandlers();
void ResetKeyHandlers();
// Lets every destroyed object drop its key handlers first (the OBJECT destructor asks for it).
void InstallKeyHandlerRemoval();
void DispatchKeyEvents();

void RemoveKeyHandler(uint32_t value);
KeyHandlerEntry* EnableKeyHandler(uint32_t value);
KeyHandlerEntry* DisableKeyHandler(uint32_t value);
void EnableAllKeyHandlers();
void DisableAllKeyHandlers();
void DisableKeyHandlersExcept(const OBJECT* object);
void EnableKeyHandlersExcept(const OBJECT* object);
void ReleaseHandlerKey(const OBJECT* object, int key);

// What the registry needs of the layers above it. The frame windows' key-registered mark, the
// interface manager's message list; installed by the interface when it comes up.
struct KeyHandlerLinks {
    std::function<void(OBJECT* window)> markWindowKeyRegistered;
    std::function<bool()> interfaceManagerExists;  // owner: interface manager
    // owner: chat window
    std::function<void(const char* line)> announceCapture;  // a MessageUnit on channel 9
};
void SetKeyHandlerLinks(KeyHandlerLinks links);  // all three at once (tests)
// One owner's part: its non-empty members replace the installed ones and the others stay, so
// the interface framework, the interface manager and the chat window each add their own.
void AddKeyHandlerLinks(KeyHandlerLinks part);
const KeyHandlerLinks& GetKeyHandlerLinks();
// Marks the window as key-registered, then AddKeyHandler.
uint32_t AddWindowKeyHandler(int key, OBJECT* window);

// Screenshots. The install root holds "datas\capture"; the writer saves the back buffer as
// JPEG (default: the application object's device through the D3DX image writer).
void SetCaptureRoot(const std::string& root);
using ScreenshotWriter = std::function<bool(const std::string& path)>;
void SetScreenshotWriter(ScreenshotWriter writer);  // empty: the default
void CaptureScreen();
bool SaveBackBufferJpeg(const std::string& path);

// Capture file layout.
constexpr uint32_t kCaptureFileVersion = 1;
constexpr size_t kCaptureTitleSize = 40;
constexpr size_t kCaptureReservedSize = 20;
constexpr size_t kCaptureHeaderSize = 68;
constexpr const char* kCaptureTitle = "VUZodiro Capture File V0.01";

// Empties both lists (deleting the entries), the release memory, the latch, links and writer.
void ResetKeyHandlersForTests();
