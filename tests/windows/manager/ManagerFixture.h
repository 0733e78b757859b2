/*
 * Supplies the common ground for the manager's tests: a packet builder and a fixture that replaces
 * the manager's outward links with recorders. A test adjusts links or window operations, calls
 * Build, sends messages through OnMessage or Dispatch, and then reads what was collected in lines,
 * sent and closes. The links, text tables and switches are global, so the fixture resets or saves
 * them at the start and restores them once the manager is gone.
 */
#pragma once
// A built interface manager over recording windows, with a manual clock, a recorded chat, the
// requests it sends and the client closes it asks for, and a writer of server packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fakes/InterfaceWindowFakes.h"
#include "fakes/LogCapture.h"
#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "framework/MsgTable.h"
#include "net/NetHooks.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterExit.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/ServerMessages.h"
#include "windows/manager/SharedOperations.h"

namespace fakes {

// A server packet: the 6-byte header, then the payload; the header's size follows the bytes.
class PacketWriter {
public:
    // The total counts the 6-byte header, while the size field holds only the payload: a total of
    // 8 writes 2. It must be at least 6. Bytes that are not written stay zero.
    PacketWriter(uint16_t id, uint16_t opcode, int total) : bytes_(static_cast<size_t>(total)) {
        Put(0, id, 2);
        Put(2, opcode, 2);
        Put(4, static_cast<uint64_t>(total - 6), 2);
    }
    // Offsets count from the start of the packet, header included, so the payload begins at 6. The
    // setters return the writer so that calls can be chained.
    PacketWriter& U8(int off, uint8_t v) { return Put(off, v, 1); }
    PacketWriter& U16(int off, uint16_t v) { return Put(off, v, 2); }
    PacketWriter& U32(int off, uint32_t v) { return Put(off, v, 4); }
    PacketWriter& S64(int off, int64_t v) { return Put(off, static_cast<uint64_t>(v), 8); }
    // Copies the float's bit pattern; a plain conversion to an integer would lose the fraction.
    PacketWriter& F32(int off, float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return U32(off, u);
    }
    // A text that runs past the packet's end is cut there (tests of short packets write their
    // fields as a longer packet would hold them).
    PacketWriter& Text(int off, const char* s) {
        if (off < 0 || static_cast<size_t>(off) >= bytes_.size())
            return *this;
        // The terminator is not copied. A shorter text is still terminated by the zeros the packet
        // was created with, as long as nothing else was written there.
        std::memcpy(bytes_.data() + off, s, std::min(std::strlen(s), bytes_.size() - size_t(off)));
        return *this;
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    // Writes the low byte first, so 0x2742 becomes 0x42, 0x27. The bounds are checked byte by
    // byte: a 4-byte value at offset 6 of an 8-byte packet keeps its two low bytes and drops the
    // rest.
    PacketWriter& Put(int off, uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            if (off + i >= 0 && static_cast<size_t>(off + i) < bytes_.size())
                bytes_[static_cast<size_t>(off + i)] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

// The scratch text is copied at the moment of the call because it is a shared buffer that may be
// emptied or reused before the test looks at it.
struct ChatLine {
    int text;
    int colour;
    std::string scratch;  // the scratch text 1023 when the line was added
};

// Does not build the manager itself, so a test or a derived fixture can still change window
// operations first; until Build is called, manager is null.
class ManagerFixture : public ::testing::Test {
public:
    // Has to stay the first member: the resets must come before the saved link copies and the
    // recording windows below are initialised.
    struct Fresh {
        Fresh() {
            ResetFrameworkState();
            ResetTextTables();
            AscLayout = 0;
            WindowBusyFlag = 0;
            SavedPetCommand = kNoPetCommand;
            LastAnnouncedSecond = 6;
            InterfaceFrameCounter = 0;
            TitleDisplaySwitch = 1;
            CtrlHeld = 0;
        }
    } fresh;
    LogCapture log;
    platform::base::ManualClock clock{1000};
    platform::base::ScopedClock scoped{clock};
    FakeUiShell shell;
    RecordingInterfaceWindows windows;
    // These copies are taken before the constructor body installs its recorders, so they hold the
    // links as they were before the test.
    InterfaceWorldLinks savedWorld = InterfaceWorld();
    ManagerMessageLinks savedMessages = ManagerMessages();
    ServerRecordLinks savedRecords = ServerRecords();
    ExitWindowLinks savedExit = ExitWindow();
    RecordingObject playerObject{"player", 49};
    FakeLocalPlayer player{&playerObject};
    std::vector<ChatLine> lines;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::string> closes;
    std::unique_ptr<IFManager> manager;
    int ownId = 7;
    bool resetMode = false;
    int map = 101;

    ManagerFixture() {
        windows.Ops(InterfaceWindowSlot::kInterChat).chatLine = [this](OBJECT*, int text,
                                                                        int colour) {
            lines.push_back({text, colour, MainTextTable().GetText(MsgTable::kScratchText2)});
        };
        windows.Apply();
        playerObject.objectId = ownId;
        // The lambdas read the fields when they are called, so a test can change ownId, resetMode
        // or map after Build and the manager sees the new value.
        InterfaceWorld().ownId = [this] { return ownId; };
        InterfaceWorld().abilityResetMode = [this] { return resetMode; };
        InterfaceWorld().currentMap = [this] { return map; };
        ManagerMessages().send = [this](const uint8_t* p, int n) { sent.emplace_back(p, p + n); };
        ManagerMessages().closeClient = [this](const char* line) { closes.emplace_back(line); };
        SetLocalPlayer(&player);
    }
    ~ManagerFixture() override {
        // The manager goes first, while the player, the links and the text tables it may use in
        // its destructor are still in place.
        manager.reset();
        SetLocalPlayer(nullptr);
        InterfaceWorld() = savedWorld;
        ManagerMessages() = savedMessages;
        ServerRecords() = savedRecords;
        ExitWindow() = savedExit;
        ClearCharacterRecords();
        ResetTextTables();
    }

    // Clears the chat record after construction, so lines holds only what the test itself causes.
    IFManager& Build() {
        manager = std::make_unique<IFManager>();
        lines.clear();
        return *manager;
    }
    RecordingObject* Slot(InterfaceWindowSlot slot) { return windows.objects[int(slot)]; }
    // Receive's copy of a packet to the manager, with the packet's length in force.
    void Dispatch(std::vector<uint8_t>& packet) {
        const ReceivedPacketScope scope(static_cast<int>(packet.size()));
        manager->OnMessage(1006, reinterpret_cast<intptr_t>(packet.data()), 0);
    }
    void Dispatch(PacketWriter& w) { Dispatch(w.Bytes()); }
    // The text and its terminator must fit into the table entry, as they are copied straight into
    // its buffer.
    void SetText(int n, const char* text) {
        std::strcpy(MainTextTable().GetText(static_cast<uint32_t>(n)), text);
    }
    std::vector<int> LineTexts() const {
        std::vector<int> out;
        for (const ChatLine& l : lines)
            out.push_back(l.text);
        return out;
    }
};

}  // namespace fakes
