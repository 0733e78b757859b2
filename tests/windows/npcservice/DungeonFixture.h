/*
 * Builds an InstanceDungeon whose outside effects land in plain members that a test can inspect.
 * The constructor installs the fake event provider and the door and notice links before it builds
 * the manager and the dungeon, then clears whatever was sent or written meanwhile. Tests drive the
 * window through Clock, Notice and Update, which all end in its OnMessage, and read the outcome
 * from Shown, calls, events and doorObjects. Links and provider are global state, so the
 * destructor puts them back.
 */
#pragma once
// The instance dungeon's overlay over a built interface manager on map 21001: its digit and
// quest-box pictures, recorded map events, door NPCs and notices, and writers of the dungeon's
// clock and notice messages.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/GameGlobals.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "ui/InterWindow.h"
#include "ui/ScoreBox.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/npcservice/InstanceDungeon.h"

namespace dungeontest {

using fakes::PacketWriter;

class FakeEvents : public MapEventLink {
public:
    std::vector<uint32_t> opened;
    void OpenEvent(uint32_t id) override { opened.push_back(id); }
    void CloseEvent(uint32_t) override {}
};
// Events is a plain function and cannot capture the fixture, so it finds the current one's
// recorder here. It is null while no Dungeon exists.
inline FakeEvents* g_events = nullptr;
inline MapEventLink* Events() {
    return g_events;
}

class Dungeon : public fakes::ManagerFixture {
public:
    FakeEvents events;
    // Initialized before the constructor body runs, so it holds the provider that was in place
    // before the fake replaced it.
    MapEventProvider savedEvents = GetMapEventProvider();
    std::set<int> doorObjects;
    std::vector<std::string> calls;
    std::unique_ptr<InstanceDungeon> dungeon;

    Dungeon() {
        map = 21001;
        shell.screenW = 1024;
        shell.screenH = 768;
        shell.AddImage("..\\datas\\interface\\DATA\\count_0.bmp", 20, 32);
        shell.AddImage("..\\datas\\interface\\DATA\\count_00.bmp", 20, 32);
        shell.AddImage("..\\datas\\interface\\DATA\\npc_box_quest_msg.bmp", 256, 460);
        g_events = &events;
        SetMapEventProvider(&Events);
        DungeonLinks& d = DungeonWindow();
        d.doorNpcExists = [this](int npc) { return doorObjects.count(npc) != 0; };
        // Erasing the door as well as recording the call makes doorNpcExists answer false for it
        // afterwards.
        d.deleteDoorNpc = [this](int npc) {
            doorObjects.erase(npc);
            calls.push_back("delete " + std::to_string(npc));
        };
        d.resetNpcTarget = [this](int npc) { calls.push_back("target " + std::to_string(npc)); };
        d.npcKind = [](int npc) { return npc == 10040 ? 15210 : npc == 10041 ? 15100 : 0; };
        d.noticeCommand = [this](const char* t) { calls.push_back(std::string("notice ") + t); };
        Build();
        dungeon = std::make_unique<InstanceDungeon>();
        sent.clear();
        lines.clear();
    }
    // The dungeon goes first, while the links and the provider it may call are still in place. The
    // links capture this and must not outlast the fixture.
    ~Dungeon() override {
        dungeon.reset();
        DungeonWindow() = DungeonLinks{};
        SetMapEventProvider(savedEvents);
        g_events = nullptr;
    }
    void Packet(PacketWriter& w, intptr_t extra = 1) {
        std::vector<uint8_t>& bytes = w.Bytes();
        const ReceivedPacketScope scope(static_cast<int>(bytes.size()));
        dungeon->OnMessage(1006, reinterpret_cast<intptr_t>(bytes.data()), extra);
    }
    // Twelve bytes in all: a six-byte header, the seconds at 6 to 9, the mode at 10 and the reason
    // at 11.
    void Clock(int seconds, int mode, int reason = 0, intptr_t extra = 1) {
        PacketWriter w(0, DungeonOpcode::kClock, 6 + 6);
        w.U32(6, static_cast<uint32_t>(seconds)).U8(10, static_cast<uint8_t>(mode));
        w.U8(11, static_cast<uint8_t>(reason));
        Packet(w, extra);
    }
    // size counts the body after the six-byte header. The default 12 gives 18 bytes, just enough
    // for the three words at 6, 10 and 14.
    void Notice(int kind, int a, int b = 0, int size = 12) {
        PacketWriter w(0, DungeonOpcode::kNotice, 6 + size);
        w.U32(6, static_cast<uint32_t>(kind)).U32(10, static_cast<uint32_t>(a));
        w.U32(14, static_cast<uint32_t>(b));
        Packet(w);
    }
    // Sets the frame length before message 8, and it stays set in the shell until the next Update.
    void Update(float frameSeconds) {
        shell.frameSeconds = frameSeconds;
        dungeon->OnMessage(8, 0, 0);
    }
    std::vector<int> Shown() const {
        return {dungeon->hours->targetValue, dungeon->minutes->targetValue,
                dungeon->seconds->targetValue};
    }
};

}  // namespace dungeontest
