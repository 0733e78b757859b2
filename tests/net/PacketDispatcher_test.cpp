/*
 * Feeds single unframed packets to the dispatcher and checks what comes out: messages to
 * registered objects, calls to the hooks, packets sent back and changes in global state. Recording
 * objects write to one shared journal, which shows the order of delivery across objects, while the
 * fake hooks keep their own ordered call list. Replies go through a real CLSock onto a fake wire,
 * from which the tests unframe them. Much of the state is global, so the fixture resets it before
 * each test, and tests with several cases clear the journal, call list or dispatcher state between
 * them.
 */
#include "net/PacketDispatcher.h"

#include <gtest/gtest.h>

#include <cstring>

#include "NetTestUtil.h"
#include "fakes/LogCapture.h"
#include "fakes/NetFakeHooks.h"
#include "fakes/NetFakeSocket.h"
#include "fakes/RecordingObject.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/NetSettings.h"

using namespace nettest;
using fakes::Journal;
using fakes::MessageRecord;
using fakes::RecordingObject;

namespace {

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes::ResetFrameworkState();
        ResetNetHooksForTests();
        ResetDispatcherForTests();
        ResetNetSettings();
        SetNetHooks(&hooks);
        // Connects over the fake transport, so nothing leaves the process and the sent bytes can
        // be read from its wire.
        ASSERT_TRUE(sock.Connect("127.0.0.1", 4000));
        SetGameConnection(&sock);
    }
    void TearDown() override {
        // The global pointer must be cleared before the member sock it points to is destroyed.
        SetGameConnection(nullptr);
        ResetNetHooksForTests();
        ResetNetSettings();
    }
    // Goes straight to Receive, past the frame cutter, so the packet carries no markers or outer
    // length.
    void Deliver(const Bytes& p) { Receive(p.data(), static_cast<int>(p.size())); }
    bool LogHas(const std::string& text) const {
        for (const auto& l : log.Lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The packets the client sent, unframed.
    std::vector<Bytes> Sent() {
        std::vector<Bytes> out;
        const Bytes& s = transport.wire().sent;
        // A frame is 6 bytes longer than its packet: two start bytes, two for the length, two end
        // bytes. A 6-byte packet thus starts at 4 and the next frame at 12. Markers aren't
        // checked, and a tail shorter than 6 bytes is ignored.
        for (size_t at = 0; at + 6 <= s.size();) {
            const size_t n = s[at + 2] | (s[at + 3] << 8);
            out.emplace_back(s.begin() + static_cast<long>(at + 4),
                             s.begin() + static_cast<long>(at + 4 + n));
            at += n + 6;
        }
        return out;
    }

    fakes::LogCapture log;
    // Declared before sock, so the fake transport is in place when the socket is constructed and
    // outlives it on destruction.
    fakes::ScopedFakeTransport transport;
    fakes::NetFakeHooks hooks;
    CLSock sock;
};

Bytes S32(int32_t v) {
    Bytes b;
    U32(b, static_cast<uint32_t>(v));
    return b;
}

// The parser comes first although it is reached through its own pointer; interface objects follow
// in creation order, and the NPC created between them gets nothing.
TEST_F(DispatcherTest, EveryPacketReachesTheParserThenEachInterfaceObject) {
    RecordingObject parser("parser", ObjectClassId::kCharParser);
    SetCharParserObject(&parser);
    RecordingObject ifA("ifA", ObjectClassId::kInterface);
    RecordingObject other("other", ObjectClassId::kNpc);
    RecordingObject ifB("ifB", ObjectClassId::kInterface);
    const Bytes p = Packet(3, 300, Bytes{1});
    Deliver(p);
    ASSERT_EQ(Journal().size(), 3u);
    EXPECT_EQ(Journal()[0].name, "parser");
    EXPECT_EQ(Journal()[1].name, "ifA");
    EXPECT_EQ(Journal()[2].name, "ifB");
    for (const auto& r : Journal()) {
        EXPECT_EQ(r.kind, ObjectMessageKind::kServerPacket);
        // The message carries the address of the received bytes themselves, so a receiver can rely
        // on them only while the packet's buffer lives.
        EXPECT_EQ(r.param, reinterpret_cast<intptr_t>(p.data()));
        EXPECT_EQ(r.extra, 0);
    }
    EXPECT_EQ(PacketCounter(), 1);
}

TEST_F(DispatcherTest, ThrottleOnCrowdedMaps) {
    RecordingObject parser("parser", ObjectClassId::kCharParser);
    SetCharParserObject(&parser);
    struct Case {
        int map;
        uint16_t opcode;
        bool dropped;
    };
    // The opcode and the map both matter: 116 is dropped on map 25501 but passes on map 100, while
    // 50 and 145 pass even on 25501.
    const Case cases[] = {
        {25501, 116, true}, {25301, 12, true}, {25701, 137, true},  {25501, 120, true},
        {25501, 50, false}, {100, 116, false}, {25501, 145, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opcode);
        hooks.mapNumber = c.map;
        // 31 is the first count at which the throttle acts. A dropped packet isn't counted, so the
        // counter stays at 31; a delivered one raises it to 32.
        PacketCounter() = 31;
        Journal().clear();
        Deliver(Packet(0, c.opcode));
        EXPECT_EQ(Journal().empty(), c.dropped);
        EXPECT_EQ(PacketCounter(), c.dropped ? 31 : 32);
    }
    // The log line gives the opcode in hex, 0x74 being 116, and then the counter.
    EXPECT_TRUE(LogHas("R: 74 , 31 ,60"));
    // At 30 the throttle has not started yet.
    hooks.mapNumber = 25501;
    PacketCounter() = 30;
    Journal().clear();
    Deliver(Packet(0, 116));
    EXPECT_EQ(Journal().size(), 1u);
}

TEST_F(DispatcherTest, ReplyToNpcTalkClearsThePendingFlag) {
    const Bytes talk = Packet(0, GameOpcode::kNpcTalk, Bytes{1});
    ASSERT_TRUE(sock.SendPacket(talk.data(), 7));
    hooks.mapNumber = 25501;
    // A crowded map with the counter far above 30 is where packets may be dropped; the pending
    // talk must be cleared even then.
    PacketCounter() = 99;
    Deliver(Packet(0, GameOpcode::kNpcTalkReply));
    EXPECT_FALSE(sock.TalkPending());
}

TEST_F(DispatcherTest, GameStartResult) {
    // The entry's records made the own character before its start result arrives.
    RecordingObject own("own", ObjectClassId::kPlayerCharacter);
    fakes::FakeLocalPlayer local(&own);
    SetLocalPlayer(&local);
    // The id in the packet's header, 77, becomes the own object id; the payload holds only the
    // result, 1 for success.
    Deliver(Packet(77, DispatchOpcode::kGameStartResult, S32(1)));
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0], Packet(0, DispatchOpcode::kGameStartAck));
    EXPECT_EQ(OwnObjectId(), 77);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"GameStartStep", "ClearItemActionBusy"}));

    hooks.calls.clear();
    // A refused start is still acknowledged, but the header id 78 must not replace 77, and the
    // client leaves through InterExit.
    Deliver(Packet(78, DispatchOpcode::kGameStartResult, S32(0)));
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Sent()[1], Packet(0, DispatchOpcode::kGameStartAck));
    EXPECT_EQ(OwnObjectId(), 77);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"InterExit 2", "ClearItemActionBusy"}));
    EXPECT_TRUE(LogHas("GAMESTART_Failed!!:0"));

    // A start without the own character (its record was cut short) has no one to play.
    SetLocalPlayer(nullptr);
    hooks.calls.clear();
    Deliver(Packet(79, DispatchOpcode::kGameStartResult, S32(1)));
    EXPECT_EQ(OwnObjectId(), 77);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"InterExit 2", "ClearItemActionBusy"}));
    EXPECT_TRUE(LogHas("GAMESTART_Failed!!: no own character from the world entry"));
}

TEST_F(DispatcherTest, LoadingFinishedStartsTheFrame) {
    Deliver(Packet(0, DispatchOpcode::kLoadingFinished));
    EXPECT_EQ(FrameRunning(), 1);
    EXPECT_TRUE(hooks.Has("RestartAppTimer"));
}

TEST_F(DispatcherTest, TimeOfDayAndWeather) {
    RecordingObject map("map", ObjectClassId::kMapManager);
    struct Case {
        uint8_t weather;
        bool lost;
        std::vector<std::string> calls;
        int flag;
        bool timeSet;
    };
    // Weather 1 switches it on and 2 switches it off; 3 ensures the weather object but sets
    // nothing, and 0 touches neither. With the device lost, weather and time are both left alone,
    // yet the frame still starts.
    const Case cases[] = {
        {0, false, {}, 0, true},
        {1, false, {"EnsureWeather", "SetWeather 1"}, 1, true},
        {2, false, {"EnsureWeather", "SetWeather 0"}, 0, true},
        {3, false, {"EnsureWeather"}, 0, true},
        {1, true, {}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.weather));
        // Without this reset, the weather flag, time and running frame left by one case could
        // satisfy the next.
        ResetDispatcherForTests();
        hooks.calls.clear();
        hooks.deviceLost = c.lost;
        map.received.clear();
        // Game time 0x00127FFF: its low half read as s16 is 32767; the weather byte overlays
        // byte 9.
        Bytes payload = S32(0x00127FFF);
        // Byte 3 of the payload is byte 9 of the packet, after the 6-byte header, and also the top
        // byte of the game time. Weather 1 therefore turns 0x00127FFF into 0x01127FFF, which the
        // stored time keeps, while the map's low half remains 0x7FFF.
        payload[3] = c.weather;
        Deliver(Packet(0, DispatchOpcode::kTimeChange, payload));
        EXPECT_EQ(hooks.calls, c.calls);
        EXPECT_EQ(WeatherFlag(), c.flag);
        EXPECT_EQ(FrameRunning(), 1);
        if (c.timeSet) {
            ASSERT_EQ(map.received.size(), 1u);
            EXPECT_EQ(map.received[0].kind, 1045);
            EXPECT_EQ(map.received[0].param, 32767);
            EXPECT_EQ(GameTimeValue(), static_cast<int32_t>(0x00127FFF | (c.weather << 24)));
        } else {
            EXPECT_TRUE(map.received.empty());
        }
    }
}

// The announced count and the number of records are set separately, so a packet can claim more
// names than it holds.
TEST_F(DispatcherTest, NameList) {
    auto names = [](int count, int records) {
        Bytes p = S32(count);
        for (int i = 0; i < records; ++i) {
            Bytes rec(15, 0);
            rec[0] = static_cast<uint8_t>('A' + i);
            p = p + rec;
        }
        return Packet(0, DispatchOpcode::kNameList, p);
    };
    Deliver(names(5, 5));
    EXPECT_EQ(ServerNameList()[4 * 15], 'E');
    // A shorter list must clear the slots it doesn't fill: two names take bytes 0 to 29, and 30 to
    // 74 lose the earlier names.
    Deliver(names(2, 2));
    EXPECT_EQ(ServerNameList()[0], 'A');
    EXPECT_EQ(ServerNameList()[15], 'B');
    for (int i = 30; i < 75; ++i)
        EXPECT_EQ(ServerNameList()[i], 0);
    // A count of zero leaves the previous list standing, so 'A' and 'B' are still there for the
    // next step.
    Deliver(names(0, 0));
    EXPECT_EQ(ServerNameList()[0], 'A');
    // A count beyond the records present copies only what the packet holds.
    Deliver(names(1000, 1));
    EXPECT_EQ(ServerNameList()[0], 'A');
    // The 'B' from the earlier list is gone, so the slots after the one record present were
    // cleared.
    EXPECT_EQ(ServerNameList()[15], 0);
    // Names filling their whole slot are cut to leave the slot's terminator; the fifth no
    // longer runs off the end of the list.
    Bytes full = S32(5);
    for (int i = 0; i < 5; ++i)
        full = full + Bytes(15, static_cast<uint8_t>('a' + i));
    Deliver(Packet(0, DispatchOpcode::kNameList, full));
    for (int i = 0; i < kServerNameCount; ++i) {
        const char* slot = ServerNameList() + i * kServerNameSize;
        // strnlen stops at the slot's end, so a missing terminator fails the comparison instead of
        // reading into the next slot.
        EXPECT_EQ(std::string(slot, strnlen(slot, kServerNameSize)),
                  std::string(kServerNameSize - 1, static_cast<char>('a' + i)));
    }
}

TEST_F(DispatcherTest, AnswerRequestSendsTheConfiguredText) {
    Deliver(Packet(0, DispatchOpcode::kAnswerRequest, Bytes{1, 2, 3}));
    // 6 bytes of framing, 6 of header, 4 for the text length and 32 of text make 48.
    ASSERT_EQ(transport.wire().sent.size(), 48u);
    Bytes expected;
    U32(expected, 32);
    const std::string& text = GetNetSettings().answerText;
    ASSERT_EQ(text.size(), 32u);
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(Sent()[0], Packet(0, DispatchOpcode::kAnswer, expected));

    // The setting is changed between two requests to show that it is read for each answer, not
    // kept from the first.
    GetNetSettings().answerText = "00112233445566778899AABBCCDDEEFF";
    Deliver(Packet(0, DispatchOpcode::kAnswerRequest));
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    // Skips the 6-byte header and the 4-byte text length.
    EXPECT_EQ(Bytes(sent[1].begin() + 10, sent[1].end()),
              Bytes(GetNetSettings().answerText.begin(), GetNetSettings().answerText.end()));
}

TEST_F(DispatcherTest, MessageToAnObjectCarriesOnlyIntegerKinds) {
    RecordingObject target("target");
    target.objectId = 500;
    // Built by hand because this packet has no size field: the target id follows the opcode
    // directly at byte 4, where Packet would put the payload length. The whole message is 20
    // bytes.
    auto msg = [](int32_t id, int32_t kind, int32_t param, int32_t extra) {
        Bytes b;
        U16(b, 0);
        U16(b, DispatchOpcode::kObjectMessage);
        U32(b, static_cast<uint32_t>(id));
        U32(b, static_cast<uint32_t>(kind));
        U32(b, static_cast<uint32_t>(param));
        U32(b, static_cast<uint32_t>(extra));
        return b;
    };
    struct Case {
        int32_t kind;
        bool delivered;
    };
    // A server packet message carries an address in param, so a number from the wire must not
    // arrive under that kind. Payload and destroy messages are refused as well; the two key kinds
    // pass with param and extra unchanged.
    const Case cases[] = {{ObjectMessageKind::kKeyRelease, true},
                          {ObjectMessageKind::kKeyHeld, true},
                          {ObjectMessageKind::kPayload, false},
                          {ObjectMessageKind::kServerPacket, false},
                          {ObjectMessageKind::kDumpOrDestroy, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        target.received.clear();
        Deliver(msg(500, c.kind, 0x41414141, 9));
        if (c.delivered) {
            ASSERT_EQ(target.received.size(), 1u);
            EXPECT_EQ(target.received[0], (MessageRecord{"target", c.kind, 0x41414141, 9}));
        } else {
            EXPECT_TRUE(target.received.empty());
        }
    }
    target.received.clear();
    Bytes cut = msg(500, ObjectMessageKind::kKeyHeld, 1, 2);
    // 19 of the 20 bytes: a message cut short is dropped whole, even though its id and kind are
    // intact.
    cut.resize(cut.size() - 1);
    Deliver(cut);
    // No object has id 501, so the message reaches no one; it must not fall back to another
    // object.
    Deliver(msg(501, ObjectMessageKind::kKeyHeld, 1, 2));
    EXPECT_TRUE(target.received.empty());
}

// The header id decides: 12 matches the own object and is delivered, 13 belongs to someone else
// and is not.
TEST_F(DispatcherTest, OwnStatusGoesToTheOwnCharacterOnly) {
    RecordingObject me("me");
    me.objectId = 12;
    SetOwnObjectId(12);
    Deliver(Packet(12, DispatchOpcode::kUserStatus2, Bytes{1}));
    Deliver(Packet(13, DispatchOpcode::kUserStatus, Bytes{1}));
    ASSERT_EQ(me.received.size(), 1u);
    EXPECT_EQ(me.received[0].kind, ObjectMessageKind::kServerPacket);
}

TEST_F(DispatcherTest, ReturnToCharacterSelectTearsDownInOrder) {
    bool destroyed[7] = {};
    const int32_t classes[] = {
        ObjectClassId::kTextureManager,   ObjectClassId::kInterTextureManager,
        ObjectClassId::kMapObjectManager, 77,
        ObjectClassId::kTerrain,          ObjectClassId::kOctree,
        ObjectClassId::kWaterManager};
    for (int i = 0; i < 7; ++i) {
        // Allocated on the heap because the teardown itself deletes these objects. The flags live
        // in the test's frame, so they can be read after the objects are gone.
        auto* o = new RecordingObject("mgr" + std::to_string(classes[i]), classes[i]);
        o->destroyedFlag = &destroyed[i];
    }
    bool playerGone = false, npcGone = false, otherGone = false;
    auto* player = new RecordingObject("player", ObjectClassId::kPlayerCharacter);
    player->destroyedFlag = &playerGone;
    auto* npc = new RecordingObject("npc", ObjectClassId::kNpc);
    npc->destroyedFlag = &npcGone;
    auto* other = new RecordingObject("other", ObjectClassId::kInterface);
    other->destroyedFlag = &otherGone;
    // The parser, cursor and retained object live on the stack, so the teardown must neither
    // delete them nor remove them from the object list.
    RecordingObject parser("parser", ObjectClassId::kCharParser);
    RecordingObject cursor("cursor", ObjectClassId::kCursor);
    RecordingObject retained("retained");
    auto* windows = new RecordingObject("windows", ObjectClassId::kWindowManager);
    SetCharParserObject(&parser);
    hooks.cursor = &cursor;
    hooks.retained = &retained;
    hooks.windowManager = windows;
    hooks.musicEnabled = true;
    fakes::FakeLocalPlayer local;
    SetLocalPlayer(&local);
    // Slots are noted beforehand so that the checks can show each kept object still sits in its
    // own place, not merely somewhere in the list.
    const int parserSlot = parser.slotIndex, cursorSlot = cursor.slotIndex,
              retainedSlot = retained.slotIndex;

    // Leaves in the journal only what the teardown causes.
    Journal().clear();
    Deliver(Packet(0, DispatchOpcode::kReturnToSelect));

    const std::vector<std::string> order = {"DeleteMusicPlayerWindow",
                                            "ResetSceneValues",
                                            "ClearCurrentTerrain",
                                            "ReleaseGlowTargets",
                                            "ClearCursorFields",
                                            "DisableDeviceResources",
                                            "ClearKeyHandlers",
                                            "ReplaceWindowManager",
                                            "ClearInterfaceManagerPointer",
                                            "EndImeInput",
                                            "ClearModelCaches",
                                            "SetSceneState 2 0",
                                            "ClearSharedVertexBuffers",
                                            "PlayMusic ..\\datas\\music\\bg1.mp3 0",
                                            "DeleteModelAddOnManager"};
    // Compares the full list, so a missing, extra or reordered hook call fails. A deliberate
    // change to the teardown sequence has to be made here too.
    EXPECT_EQ(hooks.calls, order);
    for (bool d : destroyed)
        EXPECT_TRUE(d);
    EXPECT_TRUE(playerGone && npcGone && otherGone);
    // The destroy broadcast went to players first, then NPCs, and never to the kept objects.
    std::vector<std::string> destroyOrder;
    for (const auto& r : Journal())
        if (r.kind == ObjectMessageKind::kDumpOrDestroy)
            destroyOrder.push_back(r.name);
    ASSERT_GE(destroyOrder.size(), 3u);
    EXPECT_EQ(destroyOrder[0], "player");
    EXPECT_EQ(destroyOrder[1], "npc");
    EXPECT_TRUE(hooks.sawDetached);
    // The empty check comes first because back() on an empty list is undefined.
    EXPECT_TRUE(parser.received.empty() ||
                parser.received.back().kind != ObjectMessageKind::kDumpOrDestroy);
    EXPECT_EQ(ObjectAt(parserSlot), &parser);
    EXPECT_EQ(ObjectAt(cursorSlot), &cursor);
    EXPECT_EQ(ObjectAt(retainedSlot), &retained);
    EXPECT_EQ(ObjectAt(windows->slotIndex), nullptr);  // replaced by the window layer
    EXPECT_EQ(LocalPlayer(), nullptr);
    EXPECT_EQ(GameCamera(), nullptr);
    // The teardown takes the old window manager off the list but doesn't delete it, so the test
    // still owns it.
    delete windows;
}

}  // namespace
