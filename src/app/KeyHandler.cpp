/*
 * Turns the state of keys and mouse buttons into messages for registered objects, and saves
 * screenshots. Entries sit in two slot lists, one for frame windows and one for other objects, and
 * a list owns its entries. A dispatch polls the devices, then walks the window list before the
 * general one and compares the shared key table with each entry's own down flag. Receivers may
 * change the lists while they are being called, so a generation number per slot tells the walk
 * whether its entry is still there.
 */
#include "app/KeyHandler.h"

#include <cstring>
#include <optional>
#include <vector>

#include "app/BackBufferShot.h"
#include "app/CDirectInput.h"
#include "app/CDirectX.h"
#include "app/Cursor.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "framework/LinkTables.h"

namespace {
// The last release is shared by both lists; a later press of the same key is measured against it
// to recognise a second press.
int32_t g_lastReleasedKey = 0;
uint32_t g_lastReleaseTime = 0;
// Stays 1 while Print Screen is held, so one press takes one picture however many dispatches it
// lasts.
int32_t g_printScreenLatch = 0;
KeyHandlerLinks g_links;
std::string g_captureRoot = ".";
ScreenshotWriter g_writer;

constexpr int kMouseButtonLeft = 120, kMouseButtonRight = 121, kMouseButtonMiddle = 130;
bool g_buttonWasDown[3] = {false, false, false};  // the mouse buttons at the last dispatch

// Codes outside 0 to 255 count as up and never index the table.
bool IsDown(int key) {
    return key >= 0 && key < 256 && (KeyStateTable()[key] & 0x80) != 0;
}

// One bit of the value names the list; KeyOf strips it before the rest is compared with an entry's
// key.
LIST& ListOf(uint32_t value) {
    return (value & kWindowListHandleBit) ? WindowKeyList() : GeneralKeyList();
}
int32_t KeyOf(uint32_t value) {
    return static_cast<int32_t>(value & ~kWindowListHandleBit);
}

// Writes the low byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
void PutU32(std::FILE* f, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
}  // namespace

// ---- LIST ----

LIST::~LIST() {
    DeleteAll();
}

// Slot changes go through here to keep the bookkeeping in step: occupied_ lists the used slots in
// no particular order, and where_ gives a used slot's place in that list. Nothing is deleted here;
// freeing a removed entry is the caller's part.
void LIST::Store(int index, KeyHandlerEntry* entry) {
    if (!slots_[index] && entry) {
        where_[index] = static_cast<int32_t>(occupied_.size());
        occupied_.push_back(index);
    } else if (slots_[index] && !entry) {
        // The last index fills the gap, so no elements are shifted. With occupied_ {5, 9, 12},
        // emptying slot 5 leaves {12, 9} and where_[12] becomes 0. If the slot is itself the last
        // one, where_[last] is its own field, so the -1 must be written afterwards.
        const int32_t at = where_[index];
        const int32_t last = occupied_.back();
        occupied_[static_cast<size_t>(at)] = last;
        where_[last] = at;
        occupied_.pop_back();
        where_[index] = -1;
    }
    slots_[index] = entry;
    // Counts every write, so a slot emptied and refilled during a callback does not pass for
    // unchanged, even if the new entry has the old address.
    ++generation_[index];
}

// Only drops the pointers; DeleteAll is the call that also frees the entries.
void LIST::Clear() {
    for (int i = 0; i < kKeyListSize; ++i)
        Store(i, nullptr);
}

// The front slots count as used whether filled or not, so an empty list reports
// kKeyListFrontSlots.
int LIST::CountUsed() const {
    int n = kKeyListFrontSlots;
    for (int i = kKeyListFrontSlots; i < kKeyListSize; ++i)
        if (slots_[i])
            ++n;
    return n;
}

KeyHandlerEntry* LIST::GetAt(int index) const {
    return index >= 0 && index < kKeyListSize ? slots_[index] : nullptr;
}

KeyHandlerEntry* LIST::FindByKey(int key) const {
    for (KeyHandlerEntry* e : slots_)
        if (e && e->key == key)
            return e;
    return nullptr;
}

// Ordinary entries start behind the reserved front slots and take the lowest free one. Slot order
// is dispatch order, so a new entry that fills a freed gap is called before older ones in higher
// slots.
uint32_t LIST::Add(KeyHandlerEntry* entry) {
    for (int i = kKeyListFrontSlots; i < kKeyListSize; ++i)
        if (!slots_[i]) {
            Store(i, entry);
            return static_cast<uint32_t>(i);
        }
    return kKeyListFull;
}

// The back position searches from the end down to slot 1, which puts the entry late in the walk.
// Any other position means the front slots, which are visited first; when those are taken the call
// fails even if later slots are free.
uint32_t LIST::AddPriority(KeyHandlerEntry* entry, int position) {
    if (position == kKeyListBackPosition) {
        for (int i = kKeyListSize - 1; i >= 1; --i)
            if (!slots_[i]) {
                Store(i, entry);
                return static_cast<uint32_t>(i);
            }
        return kKeyListFull;
    }
    for (int i = 0; i < kKeyListFrontSlots; ++i)
        if (!slots_[i]) {
            Store(i, entry);
            return static_cast<uint32_t>(i);
        }
    return kKeyListFull;
}

// Removes all entries with this key, whichever object receives them.
void LIST::RemoveByKey(int key) {
    for (int i = 0; i < kKeyListSize; ++i)
        if (slots_[i] && slots_[i]->key == key)
            RemoveAt(i);
}

void LIST::RemoveByObject(const OBJECT* object) {
    // Backwards: a removal moves the last occupied slot, one already visited, into its place.
    for (size_t j = occupied_.size(); j-- > 0;) {
        const int i = occupied_[j];
        if (slots_[i]->receiver == object)
            RemoveAt(i);
    }
}

// The slot is emptied before the entry is freed, so the list never holds a dangling pointer. An
// empty slot or an index out of range is ignored.
void LIST::RemoveAt(int index) {
    if (index < 0 || index >= kKeyListSize || !slots_[index])
        return;
    KeyHandlerEntry* e = slots_[index];
    Store(index, nullptr);
    delete e;
}

void LIST::DeleteAll() {
    for (int i = 0; i < kKeyListSize; ++i)
        RemoveAt(i);
}

LIST& WindowKeyList() {
    static LIST list;
    return list;
}
LIST& GeneralKeyList() {
    static LIST list;
    return list;
}

KEYHANDLER::KEYHANDLER() {
    ResetKeyHandlers();
}
KEYHANDLER::~KEYHANDLER() {
    ClearKeyHandlers();
}

// ---- registration ----

namespace {
// The receiver must not be null; both callers check that first. Its slot in the object list is
// kept beside the pointer so that dispatch can check the object still exists without reading
// through the pointer.
KeyHandlerEntry* NewEntry(int key, OBJECT* receiver) {
    InstallKeyHandlerRemoval();
    auto* e = new KeyHandlerEntry;
    e->key = key;
    e->receiver = receiver;
    e->receiverSlot = receiver->slotIndex;
    return e;
}
bool IsWindow(const OBJECT* o) {
    return o->classId == ObjectClassId::kFrameWindow;
}
}  // namespace

uint32_t AddKeyHandler(int key, OBJECT* receiver) {
    if (!receiver)
        return 0;
    KeyHandlerEntry* e = NewEntry(key, receiver);
    const bool window = IsWindow(receiver);
    const uint32_t slot = (window ? WindowKeyList() : GeneralKeyList()).Add(e);
    if (slot == kKeyListFull) {
        LogLine("keyhandler full! lstHandler count = %d, ClassID = %d",
                GeneralKeyList().CountUsed(), static_cast<int>(receiver->classId));
        // A full list has not taken the entry, so it still belongs to this function.
        delete e;
        return 0;
    }
    return window ? (slot | kWindowListHandleBit) : slot;
}

uint32_t AddPriorityKeyHandler(int key, OBJECT* receiver, int position) {
    if (!receiver)
        return 0;
    KeyHandlerEntry* e = NewEntry(key, receiver);
    const bool window = IsWindow(receiver);
    const uint32_t slot = (window ? WindowKeyList() : GeneralKeyList()).AddPriority(e, position);
    if (slot == kKeyListFull) {
        delete e;
        char text[96];
        safe_sprintf(text, sizeof text, "keyhandler full! lstHandler count = %d",
                     GeneralKeyList().CountUsed());
        platform::base::MessageBox(text, "", platform::base::MB_OK);
        return 0;
    }
    return window ? (slot | kWindowListHandleBit) : slot;
}

// The window is marked before the registration is tried, so the mark stays even when the list is
// full.
uint32_t AddWindowKeyHandler(int key, OBJECT* window) {
    if (window && g_links.markWindowKeyRegistered)
        g_links.markWindowKeyRegistered(window);
    return AddKeyHandler(key, window);
}

// Compares addresses only and never reads the object.
void RemoveObjectKeyHandlers(OBJECT* object) {
    GeneralKeyList().RemoveByObject(object);
    WindowKeyList().RemoveByObject(object);
}

void ClearKeyHandlers() {
    WindowKeyList().DeleteAll();
    GeneralKeyList().DeleteAll();
}

void ResetKeyHandlers() {
    InstallKeyHandlerRemoval();
    WindowKeyList().Clear();
    GeneralKeyList().Clear();
    g_lastReleasedKey = 0;
    g_lastReleaseTime = 0;
}

void RemoveKeyHandler(uint32_t value) {
    ListOf(value).RemoveByKey(KeyOf(value));
}

namespace {
// Changes only the first match in slot order; later entries with the same key keep their state.
// The result is null when nothing matches.
KeyHandlerEntry* SetFirstEnabled(uint32_t value, int32_t enabled) {
    KeyHandlerEntry* e = ListOf(value).FindByKey(KeyOf(value));
    if (e)
        e->enabled = enabled;
    return e;
}
template <typename F>
void ForEachEntry(LIST& list, F f) {
    for (int i = 0; i < kKeyListSize; ++i)
        if (KeyHandlerEntry* e = list.GetAt(i))
            f(*e);
}
}  // namespace

KeyHandlerEntry* EnableKeyHandler(uint32_t value) {
    return SetFirstEnabled(value, 1);
}
KeyHandlerEntry* DisableKeyHandler(uint32_t value) {
    return SetFirstEnabled(value, 0);
}
void EnableAllKeyHandlers() {
    ForEachEntry(WindowKeyList(), [](KeyHandlerEntry& e) { e.enabled = 1; });
    ForEachEntry(GeneralKeyList(), [](KeyHandlerEntry& e) { e.enabled = 1; });
}
void DisableAllKeyHandlers() {
    ForEachEntry(WindowKeyList(), [](KeyHandlerEntry& e) { e.enabled = 0; });
    ForEachEntry(GeneralKeyList(), [](KeyHandlerEntry& e) { e.enabled = 0; });
}
// Touches the general list only: window entries stay as they are, while EnableKeyHandlersExcept
// goes through both lists.
void DisableKeyHandlersExcept(const OBJECT* object) {
    ForEachEntry(GeneralKeyList(), [object](KeyHandlerEntry& e) {
        if (e.receiver != object)
            e.enabled = 0;
    });
}
void EnableKeyHandlersExcept(const OBJECT* object) {
    auto f = [object](KeyHandlerEntry& e) {
        if (e.receiver != object)
            e.enabled = 1;
    };
    ForEachEntry(WindowKeyList(), f);
    ForEachEntry(GeneralKeyList(), f);
}
// Clearing the down flag means this entry gets no release message for the press. The table byte is
// shared, so other handlers of the key see it as up too, until the table is written again. The
// break leaves only the inner loop: at most one entry in each list is reset.
void ReleaseHandlerKey(const OBJECT* object, int key) {
    for (LIST* list : {&WindowKeyList(), &GeneralKeyList()})
        for (int i = 0; i < kKeyListSize; ++i) {
            KeyHandlerEntry* e = list->GetAt(i);
            if (e && e->receiver == object && e->key == key) {
                if (key >= 0 && key < 256)
                    KeyStateTable()[key] = 0;
                e->down = 0;
                break;
            }
        }
}

void SetKeyHandlerLinks(KeyHandlerLinks links) {
    g_links = std::move(links);
}
// Members left empty keep the installed hook, whereas SetKeyHandlerLinks replaces the whole set,
// empty members included.
void AddKeyHandlerLinks(KeyHandlerLinks part) {
    if (part.markWindowKeyRegistered)
        g_links.markWindowKeyRegistered = std::move(part.markWindowKeyRegistered);
    if (part.interfaceManagerExists)
        g_links.interfaceManagerExists = std::move(part.interfaceManagerExists);
    if (part.announceCapture)
        g_links.announceCapture = std::move(part.announceCapture);
}
const KeyHandlerLinks& GetKeyHandlerLinks() {
    return g_links;
}

// ---- dispatch ----

namespace {
// The table's bit and the entry's flag decide the message: down with the flag clear is a press,
// down with it set is held, up with it set is a release, and up with it clear sends nothing. A
// disabled entry keeps its flag, so one disabled while held gets its release after it is enabled
// again, if the key is up by then.
void DispatchList(LIST& list, uint32_t now) {
    for (int i = 0; i < kKeyListSize; ++i) {
        KeyHandlerEntry* e = list.GetAt(i);
        if (!e || !e->enabled)
            continue;
        // A receiver that is gone is never called: its slot must still hold it.
        if (e->receiverSlot < 0 || e->receiverSlot >= kObjectListSize)
            continue;
        OBJECT* receiver = ObjectAt(e->receiverSlot);
        if (!receiver || receiver != e->receiver)
            continue;
        // A message can remove this entry or put another in its slot. Either changes the
        // generation, so after each send e may be touched only if the number is still the same;
        // otherwise it may point to freed memory.
        const uint32_t gen = list.Generation(i);
        const auto stillHere = [&] { return list.Generation(i) == gen; };
        const int k = e->key;
        const bool down = IsDown(k);

        // A second press comes before the ordinary press, not instead of it. The unsigned
        // subtraction survives the wrap of the tick counter: now 5 and a release at 0xFFFFFFFB
        // give 10 ms.
        if (k == g_lastReleasedKey && now - g_lastReleaseTime < kSecondPressWindowMs && down &&
            !e->down) {
            SendObjectMessage(receiver, kKeyMsgSecondPress, k, 0);
            if (!stillHere())
                continue;
        }
        if (down) {
            if (e->down) {
                SendObjectMessage(receiver, kKeyMsgHeld, k, 0);
            } else {
                SendObjectMessage(receiver, kKeyMsgPress, k, 0);
                if (stillHere())
                    e->down = 1;
            }
        } else if (e->down) {
            SendObjectMessage(receiver, kKeyMsgRelease, k, 0);
            if (stillHere()) {
                e->down = 0;
                // Remembered by key and not by receiver, so a quick second press can reach another
                // handler of the same key.
                g_lastReleasedKey = k;
                g_lastReleaseTime = platform::base::GetTickCount();
            }
        }
    }
}
}  // namespace

void DispatchKeyEvents() {
    CDirectInput& input = DirectInputDevices();
    input.PollKeyboard();
    // Must come before the update, which would otherwise overwrite the position being saved.
    PrevMousePosition() = MousePosition();
    input.UpdateMousePosition();

    if (IsDown(kKeyPrintScreen) && !g_printScreenLatch) {
        g_printScreenLatch = 1;
        CaptureScreen();
        if (g_links.interfaceManagerExists && g_links.interfaceManagerExists() &&
            g_links.announceCapture) {
            const char* text = MainTextTable().GetText(kCaptureTextNumber);
            char line[260];
            safe_sprintf(line, sizeof line, "%s", text ? text : "");
            g_links.announceCapture(line);
        }
    }
    if (!IsDown(kKeyPrintScreen))
        g_printScreenLatch = 0;

    // A mouse button that goes down this frame: its press belongs to what lies under the mouse
    // now, not to what lay under it when the frame's hover was built.
    bool* buttonWasDown = g_buttonWasDown;
    bool pressed = false;
    const int buttons[3] = {kMouseButtonLeft, kMouseButtonRight, kMouseButtonMiddle};
    // The loop does not stop at the first new press: each button's state must be stored, or one
    // already held would look newly pressed at the next dispatch.
    for (int b = 0; b < 3; ++b) {
        const bool down = IsDown(buttons[b]);
        pressed = pressed || (down && !buttonWasDown[b]);
        buttonWasDown[b] = down;
    }
    if (pressed)
        RebuildHoverAtMouse();

    // What a press sets going (a click that gives a text field the focus) is input's effect:
    // the main loop holds the input queued behind it until that is handled.
    std::optional<InputEffectScope> cause;
    // Created only for a new button press and destroyed when the function returns, so both list
    // walks run inside it.
    if (pressed)
        cause.emplace();
    // One time serves both lists, so all entries are measured against the same moment.
    const uint32_t now = platform::base::GetTickCount();
    DispatchList(WindowKeyList(), now);
    DispatchList(GeneralKeyList(), now);
}

// ---- screenshots ----

void SetCaptureRoot(const std::string& root) {
    g_captureRoot = root;
}
void SetScreenshotWriter(ScreenshotWriter writer) {
    g_writer = std::move(writer);
}

// An installed writer replaces the device path completely. Without one, the result is false until
// there is a device.
bool SaveBackBufferJpeg(const std::string& path) {
    if (g_writer)
        return g_writer(path);
    CDirectX* app = DirectX();
    return app && app->Device() && SaveBackBuffer(app->Device(), path);
}

// Saves the picture as a numbered JPEG, then writes a .trc file with the same number: a header,
// the JPEG's length and bytes, and the chat records. The counter file holds the last number used,
// so a stored 7 gives TRcapture00008, and a missing file starts at 00000.
void CaptureScreen() {
    namespace fs = platform::fs;
    const std::string folder = g_captureRoot + "\\datas\\capture";
    const std::string counterPath = folder + "\\TRcapture.cfg";

    uint32_t counter = 0;
    std::vector<uint8_t> bytes;
    if (fs::IsRegularFile(counterPath) && fs::ReadWholeFile(counterPath, bytes)) {
        // A file shorter than four bytes leaves the counter at 0, so the next picture is number 1.
        if (bytes.size() >= 4)
            counter = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                      uint32_t(bytes[3]) << 24;
        ++counter;
    } else {
        fs::CreateDirectories(folder);
        counter = 0;
    }
    const uint8_t out[4] = {uint8_t(counter), uint8_t(counter >> 8), uint8_t(counter >> 16),
                            uint8_t(counter >> 24)};
    fs::WriteWholeFile(counterPath, out, sizeof out);  // a failure skips only the counter

    char name[48];
    std::snprintf(name, sizeof name, "\\TRcapture%05u.jpg", counter);
    const std::string jpgPath = folder + name;
    std::snprintf(name, sizeof name, "\\TRcapture%05u.trc", counter);
    const std::string trcPath = folder + name;
    SaveBackBufferJpeg(jpgPath);

    std::vector<uint8_t> jpeg;
    // The picture is read back from disk, so a JPEG that cannot be read ends the capture here
    // without a .trc file.
    if (!fs::ReadWholeFile(jpgPath, jpeg))
        return;
    std::FILE* f = fs::Open(trcPath, "wb");
    if (!f)
        return;
    // Zeroed first, because the title is copied without its terminator and the unused bytes must
    // have a fixed value.
    uint8_t header[kCaptureHeaderSize] = {};
    header[0] = kCaptureFileVersion;
    std::memcpy(header + 4, kCaptureTitle, std::strlen(kCaptureTitle));
    std::fwrite(header, 1, 64, f);
    PutU32(f, static_cast<uint32_t>(jpeg.size()));
    if (!jpeg.empty())
        std::fwrite(jpeg.data(), 1, jpeg.size(), f);
    if (g_links.interfaceManagerExists && g_links.interfaceManagerExists()) {
        // Each chat box appends its own record to the open file; the call is direct, since a
        // queued message would arrive after the file is closed.
        ObjectClassIterator it;
        for (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kBoxMessage, it); o;
             o = FindNextObjectOfClass(it))
            o->OnMessage(kMsgWriteCaptureRecord, reinterpret_cast<intptr_t>(f), 0);
    } else {
        // With no interface to supply chat records, a single zero word takes their place.
        PutU32(f, 0);
    }
    std::fclose(f);
}

// Goes further than ResetKeyHandlers: it frees the entries and also resets the latch, the button
// states, the hooks, the writer and the capture folder.
void ResetKeyHandlersForTests() {
    ClearKeyHandlers();
    g_lastReleasedKey = 0;
    g_lastReleaseTime = 0;
    g_printScreenLatch = 0;
    for (bool& b : g_buttonWasDown)
        b = false;
    g_links = {};
    g_writer = {};
    g_captureRoot.assign(1, '.');
}

CLIENT_LINK_TABLE(KeyHandlerLinks, GetKeyHandlerLinks(), markWindowKeyRegistered,
                  interfaceManagerExists, announceCapture);

// Passes the same function each time, so NewEntry can call it for every entry without tracking
// whether it was done before.
void InstallKeyHandlerRemoval() {
    SetKeyHandlerRemoval(&RemoveObjectKeyHandlers);
}
