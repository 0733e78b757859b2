// Entering and leaving the world against a recording world: the game start's request, the map
// entry reply, the first and later own records, the world reset and the leave.
#include "net/GameEntry.h"

#include <algorithm>

#include "CharParserTestUtil.h"
#include "fakes/GameEntryFakes.h"
#include "net/CharParserDetail.h"
#include "net/ZoneMove.h"

namespace {

using cptest::Pkt;
using fakes::RecordingWorld;
using fakes::WorldObject;
using nettest::Bytes;

// One sent packet: its frame length (the bytes handed to SendPacket), opcode and size field.
struct Sent {
    int length;
    uint16_t opcode;
    // The size field as written in the packet, which need not agree with length: the game start
    // request is 10 bytes long but says 1.
    uint16_t size;
    Bytes packet;
};

// Tests deliver packets or messages to the parser and then look in separate places for the
// effects: world records the calls on the game, hooks those of the net layer, and the transport's
// wire the bytes sent. Clearing one of them leaves the others as they were.
class EntryTest : public cptest::ParserTest {
protected:
    void SetUp() override {
        cptest::ParserTest::SetUp();
        // Entry and zone move state outlives a single test, so it is put back here before each
        // one.
        ResetGameEntryForTests();
        ResetZoneMoveForTests();
    }

    // Splits the sent bytes into frames. A frame has two bytes, the packet length, the packet
    // itself from offset 4 and two closing bytes, so it takes length + 6: after a packet of 10 the
    // next frame starts 16 bytes on. Inside the packet the opcode is at 2 and the size field at 4,
    // which puts them at 6 and 8 of the frame.
    std::vector<Sent> SentPackets() const {
        std::vector<Sent> out;
        const Bytes& s = const_cast<EntryTest*>(this)->transport.wire().sent;
        for (size_t at = 0; at + 10 <= s.size();) {
            const int len = s[at + 2] | (s[at + 3] << 8);
            Sent p{len, static_cast<uint16_t>(s[at + 6] | (s[at + 7] << 8)),
                   static_cast<uint16_t>(s[at + 8] | (s[at + 9] << 8)),
                   Bytes(s.begin() + static_cast<long>(at) + 4,
                         s.begin() + static_cast<long>(at) + 4 + len)};
            out.push_back(p);
            at += static_cast<size_t>(len) + 6;
        }
        return out;
    }
    std::vector<uint16_t> SentOpcodes() const {
        std::vector<uint16_t> v;
        for (const Sent& s : SentPackets())
            v.push_back(s.opcode);
        return v;
    }
    // Counts over everything sent since the test began; world.Clear() does not reset it, so a
    // repeated send shows up as 2.
    int CountSent(uint16_t opcode) const {
        const auto v = SentOpcodes();
        return static_cast<int>(std::count(v.begin(), v.end(), opcode));
    }

    // Builds an ordinary player record and writes the entry fields over it: the look at 47, the
    // movement value at 49 and the map as four bytes at 64.
    static Bytes Record(const char* name, int32_t map, float x, float z, int8_t moveB = 1,
                        uint8_t look = 0, uint32_t flags = 0) {
        cptest::Player p;
        p.name = name;
        p.x = x;
        p.y = 20;
        p.z = z;
        p.flags = flags;
        Bytes r = cptest::PlayerRecord(p);
        std::memcpy(r.data() + 64, &map, 4);
        r[49] = static_cast<uint8_t>(moveB);
        r[47] = look;
        return r;
    }
    // Opcode 100: the number of records at 6, then from 10 on an object id of four bytes followed
    // by its record. Passing a count lets the packet announce more records than it holds; a
    // negative one means the real number.
    static Bytes Users(const std::vector<std::pair<int32_t, Bytes>>& entries, int32_t count = -1) {
        Pkt p(0, 100);
        p.Put<int32_t>(6, count >= 0 ? count : static_cast<int32_t>(entries.size()));
        int at = 10;
        for (const auto& [id, rec] : entries) {
            p.Put<int32_t>(at, id).Raw(at + 4, rec);
            at += 4 + static_cast<int>(rec.size());
        }
        if (entries.empty())
            p.Length(10);
        return p.Done();
    }
    // Opcode 214, the reply to a map entry. The id in the packet header becomes the own object id;
    // result 1 lets the player in and 0 turns the entry down.
    static Bytes MapEntry(uint16_t id, uint8_t result, int32_t map, float x = 5, float y = 20,
                          float z = 7) {
        return Pkt(id, 214)
            .Put<uint8_t>(6, result)
            .Put<int32_t>(11, map)
            .Put<float>(15, x)
            .Put<float>(19, y)
            .Put<float>(23, z)
            .Done();
    }

    fakes::RecordingEntry entry{world};
};

TEST_F(EntryTest, TheGameStartSendsTheSlotInTenBytesWithSizeOne) {
    entry.slot = 3;
    parser->OnMessage(ObjectMessageKind::kLoadingStart, 0, 0);
    const auto sent = SentPackets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 5);
    EXPECT_EQ(sent[0].length, 10);
    EXPECT_EQ(sent[0].size, 1);
    // The slot is the first byte after the six header bytes of id, opcode and size.
    EXPECT_EQ(sent[0].packet[6], 3);
    const std::vector<std::string> order = {
        "ClearRequestPending", "DestroyPooledResources", "InitTextureFont", "ResetAndStopAppClock",
        "SetUpGlow",           "StartEnterGameLoading",  "EnterGame",       "PreloadMapTextures"};
    // The whole list is compared, so a call that is added, dropped or moved fails here.
    EXPECT_EQ(world.calls, order);
    // Starting the game does not start the frames; that comes with the first own record.
    EXPECT_EQ(FrameRunning(), 0);
}

TEST_F(EntryTest, TheLoadingPicturesWaitForGpuVerticesAndAFirstEntry) {
    struct Case {
        bool cpu;
        int subState;
        bool pictures;
    };
    // The first case meets both conditions, and each of the others breaks just one, so neither
    // condition can hide behind the other.
    for (const Case& c : {Case{false, 0, true}, Case{true, 0, false}, Case{false, 4, false}}) {
        world.Clear();
        entry.cpuVertices = c.cpu;
        entry.sceneSubState = c.subState;
        StartGame();
        EXPECT_EQ(world.Has("StartEnterGameLoading"), c.pictures) << c.cpu << " " << c.subState;
    }
}

TEST_F(EntryTest, TheFirstOwnRecordMakesTheCharacterCameraAndKeysAndSendsOneLoadingFinished) {
    // The id must be known before the records arrive, because it is what tells the own record from
    // another player's.
    SetOwnObjectId(7);
    Deliver(Users({{7, Record("Hero", 101, 10, 20, 1)}}));
    EXPECT_EQ(world.Count("CreateCharacter 7"), 1);
    ASSERT_NE(LocalPlayer(), nullptr);
    OBJECT* own = LocalPlayer()->PlayerObject();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->objectId, 7);
    ASSERT_NE(GameCamera(), nullptr);
    EXPECT_EQ(GameCamera()->classId, ObjectClassId::kCamera);
    EXPECT_TRUE(world.Has("camera SetTarget char7"));
    // The two key lists are compared in order of registration. Keys 121 and 208 stand in both,
    // once for the character and once for the camera.
    std::vector<int> priority, camera;
    for (auto& [k, o] : entry.priorityKeys) {
        priority.push_back(k);
        EXPECT_EQ(o, own);
    }
    for (auto& [k, o] : entry.keys) {
        camera.push_back(k);
        EXPECT_EQ(o, GameCamera());
    }
    EXPECT_EQ(priority, (std::vector<int>{208, 57, 120, 121, 130, 201}));
    EXPECT_EQ(camera, (std::vector<int>{121, 203, 205, 200, 208}));
    EXPECT_EQ(CountSent(32), 1);
    EXPECT_EQ(FrameRunning(), 1);
    EXPECT_TRUE(world.Has("MusicCreate 101 0"));
    // The record has look 0 and movement value 1, which leads to 510.
    EXPECT_TRUE(world.Has("SetBaseLookValue 510"));
    EXPECT_TRUE(world.Has("FinishEnterGameLoading"));
    EXPECT_TRUE(world.Has("SysMessage 1685 4"));
    EXPECT_TRUE(world.Has("SysMessage 3539 4"));

    // A second record of the own character refreshes it: no second character, no second 32.
    world.Clear();
    Deliver(Users({{7, Record("Hero", 101, 10, 20, 1)}}));
    EXPECT_EQ(world.CountPrefix("CreateCharacter"), 0);
    EXPECT_EQ(world.Count("CreateCamera"), 0);
    EXPECT_EQ(CountSent(32), 1);
    EXPECT_EQ(LocalPlayer()->PlayerObject(), own);
}

TEST_F(EntryTest, TheOfflineEntryEntersTheStoredRecordOnlyOnATerrainWithoutAnOwnCharacter) {
    SetOwnObjectId(7);
    const Bytes stored = Record("Hero", 101, 10, 20, 1);
    // Counts over the whole log, which is not cleared in this test, so the three calls must give
    // 1, 2 and 3.
    const auto dummies = [&] {
        const auto lines = log.Lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("Dummy") != std::string::npos;
        });
    };
    // No terrain: only the log line.
    EnterGameOffline(*parser, stored.data());
    EXPECT_EQ(dummies(), 1);
    EXPECT_EQ(LocalPlayer(), nullptr);
    EXPECT_FALSE(hooks.Has("SetSceneState 5 0"));
    EXPECT_FALSE(world.Has("StartAppClock"));

    world.MakeTerrain();
    EnterGameOffline(*parser, stored.data());
    EXPECT_EQ(dummies(), 2);
    // One entry, the own one, as the server's record list would bring it.
    const auto lines = log.Lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.find(" /1  Char: Hero 7 7") != std::string::npos;
                           }),
              lines.end());
    EXPECT_EQ(world.Count("CreateCharacter 7"), 1);
    ASSERT_NE(LocalPlayer(), nullptr);
    EXPECT_EQ(LocalPlayer()->PlayerObject()->objectId, 7);
    EXPECT_TRUE(world.Has("MusicCreate 101 0"));  // the record's map went through the entry
    EXPECT_TRUE(world.Has("StartAppClock"));
    // The scene changes last, when the character already exists.
    EXPECT_EQ(hooks.calls.back(), "SetSceneState 5 0");
    EXPECT_EQ(CountSent(EntryOpcode::kUserGameinUser), 0);  // the record never goes out

    // An own character exists: nothing more is entered.
    world.Clear();
    // Without this the scene change of the second call would still be in the list and the check
    // below would fail.
    hooks.calls.clear();
    EnterGameOffline(*parser, stored.data());
    EXPECT_EQ(dummies(), 3);
    EXPECT_EQ(world.CountPrefix("CreateCharacter"), 0);
    EXPECT_FALSE(hooks.Has("SetSceneState 5 0"));
}

// The entry record's flag value 4 tells the own character whether it sees the hidden quests.
TEST_F(EntryTest, TheEntryFlagFourShowsTheHiddenQuests) {
    for (const uint32_t flags : {0x0004u, 0x0001u}) {
        SCOPED_TRACE(flags);
        world.Clear();
        // ResetWorld spares the own character, so the player objects are deleted by hand as well.
        // Otherwise the second pass would only refresh an existing character and not run the first
        // entry. The loop ends because a deleted object is no longer found.
        entry.MakeLocalPlayer(nullptr);
        ResetWorld(parser.get());
        for (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kPlayerCharacter); o;
             o = FindFirstObjectOfClass(ObjectClassId::kPlayerCharacter))
            delete o;
        SetOwnObjectId(7);
        Deliver(Users({{7, Record("Hero", 101, 10, 20, 1, 0, flags)}}));
        // The flag is passed on in both directions: 0x0004 must give 1, and 0x0001 must give an
        // explicit 0, not silence.
        EXPECT_EQ(world.Count(flags & 4 ? "SetHiddenQuestFlag 1" : "SetHiddenQuestFlag 0"), 1);
    }
}

// The entry block names the server, the channel and the character, never the account.
TEST_F(EntryTest, TheWorldEntryLogsNoAccountName) {
    entry.account = "kestrel77";
    SetOwnObjectId(7);
    Deliver(Users({{7, Record("Hero", 101, 10, 20, 1)}}));
    ASSERT_NE(LocalPlayer(), nullptr);
    bool block = false;
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find("kestrel77"), std::string::npos) << line;
        // Finding the masked line proves that the block was written; without it the search for the
        // account would also pass on an empty log.
        block |= line == "ACCOUNTID\t: ***";
    }
    EXPECT_TRUE(block) << "the entry block was written";
}

TEST_F(EntryTest, TheBaseLookComesFromTheRecordOrItsMovementValue) {
    struct Case {
        int8_t moveB;
        uint8_t look;
        const char* expect;  // null: not set
    };
    // A look other than 0 in the record wins, so 77 is used even with movement value 2. With look
    // 0 the movement value decides: 1 gives 510, 2 gives 500, and 3 sets nothing.
    for (const Case& c : {Case{1, 0, "SetBaseLookValue 510"}, Case{2, 0, "SetBaseLookValue 500"},
                          Case{2, 77, "SetBaseLookValue 77"}, Case{3, 0, nullptr}}) {
        world.Clear();
        // As in the hidden quest test, every pass needs a character that does not exist yet,
        // because the base look is checked on a first entry.
        entry.MakeLocalPlayer(nullptr);
        ResetWorld(parser.get());
        for (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kPlayerCharacter); o;
             o = FindFirstObjectOfClass(ObjectClassId::kPlayerCharacter))
            delete o;
        SetOwnObjectId(7);
        Deliver(Users({{7, Record("Hero", 101, 0, 0, c.moveB, c.look)}}));
        if (c.expect) {
            EXPECT_TRUE(world.Has(c.expect)) << int(c.moveB) << " " << int(c.look);
        } else {
            EXPECT_EQ(world.CountPrefix("SetBaseLookValue"), 0);
        }
    }
}

TEST_F(EntryTest, TheMapNoticeShowsOnServersOfTypeThreeOnly) {
    for (int type : {3, 1}) {
        world.Clear();
        entry.serverType = type;
        // Both passes have to start from the same previous map. Otherwise the silence of the
        // second could come from the map being unchanged and not from the server type.
        EntryState().previousOwnMap = 0;
        world.MakeOwnCharacter(7, 0, 0);
        Deliver(Users({{7, Record("Hero", 1301, 0, 0)}}));
        EXPECT_EQ(world.Has("SysMessage 1232 8"), type == 3);
    }
}

TEST_F(EntryTest, AMapEntryResetsTheWorldLoadsAnotherMapAndSaysTheMapIsReady) {
    // This is the map the game reports as loaded. The fake does not follow the load request, so it
    // still says 101 when the second entry below asks for that map.
    hooks.mapNumber = 101;
    world.MakeTerrain();
    Deliver(cptest::NpcList(103, {cptest::Npc{}}));
    ASSERT_TRUE(parser->NpcEntry(10005)->present);

    Deliver(MapEntry(9, 1, 202));
    EXPECT_EQ(OwnObjectId(), 9);
    EXPECT_FALSE(parser->NpcEntry(10005)->present);
    EXPECT_TRUE(world.Has("RequestMapLoad terrain 202"));
    // The order counts: 5638 and 215 go out before the 32 that says loading has finished.
    EXPECT_EQ(SentOpcodes(), (std::vector<uint16_t>{5638, 215, 32}));
    EXPECT_EQ(EntryState().lastEntryMap, 202);
    // A plain ResetWorld leaves this at 1; after a completed map entry it is back at 0.
    EXPECT_EQ(EntryState().worldResetDone, 0);
    EXPECT_TRUE(world.Has("MusicClick 4 0"));

    // The map already loaded is not loaded again.
    world.Clear();
    Deliver(MapEntry(9, 1, 101));
    EXPECT_FALSE(world.Has("RequestMapLoad terrain 101"));
}

TEST_F(EntryTest, AFailedMapEntryLeavesTheWorld) {
    world.MakeOwnCharacter(9, 0, 0);
    // Result 0 ends in the same teardown as leaving: the scene goes back to 1 and both the player
    // and the camera are gone. The click sound is the one thing it shares with a successful entry
    // here.
    Deliver(MapEntry(9, 0, 202));
    EXPECT_TRUE(hooks.Has("SetSceneState 1 0"));
    EXPECT_TRUE(world.Has("StopMusic"));
    EXPECT_EQ(LocalPlayer(), nullptr);
    EXPECT_EQ(GameCamera(), nullptr);
    EXPECT_TRUE(world.Has("MusicClick 4 0"));
    EXPECT_EQ(CountSent(5638), 0);
}

TEST_F(EntryTest, AShortMapEntryReplyChangesNothing) {
    world.MakeOwnCharacter(9, 0, 0);
    // A refusal is used because its effects are easy to see: had the reply been read one byte
    // short, the scene would change and the player would be gone.
    Bytes p = MapEntry(9, 0, 202);
    p.resize(kMapEntryReplySize - 1);
    Deliver(p);
    EXPECT_FALSE(hooks.Has("SetSceneState 1 0"));
    EXPECT_NE(LocalPlayer(), nullptr);
}

TEST_F(EntryTest, TheMapsOfTheWarAndTheTownsSetTheirModes) {
    world.MakeOwnCharacter(9, 0, 0);
    Deliver(MapEntry(9, 1, 8001));
    // The map entry is the zone answer: the own character is reset after its placement.
    EXPECT_TRUE(world.Has("own ResetAfterWarp"));
    EXPECT_TRUE(world.Has("own ShowMarks 0 0"));
    EXPECT_TRUE(world.Has("SetMapMode 4"));
    EXPECT_TRUE(world.Has("SetWarWindowState 1"));
    EXPECT_TRUE(world.Has("CloseWindowsOnWarp"));
    EXPECT_TRUE(world.Has("SetMapFlag 1"));

    // The towns come after the war map on purpose, so they must undo what it set: the map flag and
    // the war window go back to 0, and so does the map mode that was 4.
    for (int town : {9001, 9101, 9201}) {
        world.Clear();
        Deliver(MapEntry(9, 1, town));
        EXPECT_TRUE(world.Has("SetMapFlag 0")) << town;
        EXPECT_TRUE(world.Has("CloseTownWindows")) << town;
        EXPECT_TRUE(world.Has("SetWarWindowState 0")) << town;
    }
    EXPECT_EQ(entry.mapMode, 0);
}

TEST_F(EntryTest, LeavingFromTheLoginSceneOnlyShowsMessage256) {
    entry.sceneState = 1;
    entry.loginWindow = true;
    world.MakeOwnCharacter(9, 0, 0);
    // The first argument of kLoadingStart chooses the direction: 0 starts the game, 1 leaves the
    // world. With the login window open in scene state 1 there is no world to leave, so nothing is
    // torn down.
    parser->OnMessage(ObjectMessageKind::kLoadingStart, 1, 0);
    EXPECT_TRUE(world.Has("ShowLoginMessage 256 0"));
    EXPECT_FALSE(hooks.Has("SetSceneState 1 0"));
    EXPECT_FALSE(world.Has("StopMusic"));
    EXPECT_NE(LocalPlayer(), nullptr);
}

TEST_F(EntryTest, LeavingTheWorldTearsItDownAndPlaysTheTitleMusic) {
    // The title music at the end is expected with music switched on.
    hooks.musicEnabled = true;
    world.MakeOwnCharacter(9, 0, 0);
    world.MakeTerrain();
    parser->OnMessage(ObjectMessageKind::kLoadingStart, 1, 0);
    EXPECT_EQ(FindFirstObjectOfClass(ObjectClassId::kTerrain), nullptr);
    // The scene change must be the first hook call and the music the last, with the window manager
    // replaced in between.
    EXPECT_EQ(hooks.IndexOf("SetSceneState 1 0"), 0);
    EXPECT_TRUE(world.Has("ClearSceneSubState"));
    EXPECT_TRUE(hooks.Has("ReplaceWindowManager"));
    EXPECT_EQ(hooks.calls.back(), "PlayMusic ..\\datas\\music\\bg1.mp3 0");
    EXPECT_TRUE(world.Has("ReleaseMapTextures"));
    EXPECT_TRUE(world.Has("DestroyPooledResources"));
    EXPECT_EQ(LocalPlayer(), nullptr);
    // The parser itself survives the destroy broadcast.
    EXPECT_EQ(ObjectAt(parser->slotIndex), parser.get());
}

TEST_F(EntryTest, TheWorldResetKeepsTheOwnCharacterAndItsPetAndLeavesEverySlotEmpty) {
    WorldObject* own = world.MakeOwnCharacter(3, 0, 0);
    // Pet ids are derived from the owner's id, which is how the reset can tell the own pet from
    // the one of character 4.
    const int32_t ownPet = FirstPetIdOf(3), otherPet = FirstPetIdOf(4);
    Deliver(Users({{4, Record("Other", 101, 5, 5)}}));
    parser->StorePetRecord(ownPet, cptest::PetRecord("Mine", 1, 0, 0).data());
    parser->StorePetRecord(otherPet, cptest::PetRecord("Theirs", 1, 5, 5).data());
    ASSERT_EQ(parser->Pets().count(ownPet), 1u);
    ASSERT_NE(own->pet, nullptr);
    Deliver(cptest::NpcList(103, {cptest::Npc{}}));
    Scan();
    // Both objects must exist before the reset, or the null checks after it would prove nothing.
    ASSERT_NE(Npc(10005), nullptr);
    ASSERT_NE(Char(4), nullptr);

    ResetWorld(parser.get());
    EXPECT_EQ(Npc(10005), nullptr);
    EXPECT_EQ(Char(4), nullptr);
    EXPECT_EQ(Char(3), own);
    EXPECT_EQ(parser->Pets().count(ownPet), 1u);
    EXPECT_EQ(parser->Pets().count(otherPet), 0u);
    // The pet that stays is told about the warp, as it goes along with its owner to the next map.
    EXPECT_TRUE(world.Has(RecordingWorld::Name(own->pet) + " PetWarpFlag 1"));
    // Every record in both tables is checked, not just those used above. ASSERT stops at the first
    // wrong one and prints its index.
    for (int i = 0; i < kPlayerRecordCount; ++i)
        ASSERT_EQ(parser->PlayerRecordTable()[i].slot, static_cast<uint32_t>(kNoSlot)) << i;
    for (int i = 0; i < kNpcRecordCount; ++i)
        ASSERT_EQ(parser->NpcRecordTable()[i].slot, static_cast<uint32_t>(kNoSlot)) << i;
    EXPECT_EQ(parser->readyNoticeState, 0);
    EXPECT_EQ(EntryState().worldResetDone, 1);
}

TEST_F(EntryTest, AnOwnPetWithAStateValueGoesAtTheReset) {
    WorldObject* own = world.MakeOwnCharacter(3, 0, 0);
    parser->StorePetRecord(FirstPetIdOf(3), cptest::PetRecord("Mine", 1, 0, 0).data());
    ASSERT_NE(own->pet, nullptr);
    // This value is the only difference from the test above, where the pet is kept: with it set,
    // even the own pet is removed, from its owner as well as from the world.
    entry.petState = 1;
    ResetWorld(parser.get());
    EXPECT_EQ(own->pet, nullptr);
    EXPECT_TRUE(world.Has("HidePetGauge"));
    EXPECT_EQ(Pet(FirstPetIdOf(3)), nullptr);
}

TEST_F(EntryTest, UserRecordsAreReadOnlyAsFarAsThePacketHoldsThem) {
    SetOwnObjectId(1);
    // Three entries announced, two in the packet, the second cut short.
    Bytes p = Users({{4, Record("A", 101, 0, 0)}, {5, Record("B", 101, 0, 0)}}, 3);
    // One byte less makes the second record incomplete. The first is still taken, the second is
    // dropped whole, and the log line reports 1 of 3.
    p.resize(p.size() - 1);
    Deliver(p);
    EXPECT_TRUE(parser->PlayerEntry(4)->present);
    EXPECT_FALSE(parser->PlayerEntry(5)->present);
    const std::vector<std::string> lines = log.Lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.find("UserGameinUser: 1 of 3 records in") !=
                                      std::string::npos;
                           }),
              lines.end());
    // A negative count reads nothing.
    Bytes negative = Users({{8, Record("D", 101, 0, 0)}});
    // Users() takes a negative count as a request for the real number, so -5 has to be written
    // into the finished packet.
    const int32_t minus = -5;
    std::memcpy(negative.data() + 6, &minus, 4);
    Deliver(negative);
    EXPECT_FALSE(parser->PlayerEntry(8)->present);
}

TEST_F(EntryTest, AnotherCharacterOnTheArenaMapTakesTheStripFlagOfItsPlace) {
    SetOwnObjectId(1);
    // Only z differs in the position: 200 is inside, 100 outside. The first record comes without
    // flag 0x4 and gains it, the second brings it and loses it, so the place decides and not what
    // the server sent.
    Deliver(Users({{4, Record("In", 801, 0, 200)}, {5, Record("Out", 801, 0, 100, 1, 0, 0x4)}}));
    EXPECT_TRUE(charparser::U32(parser->PlayerEntry(4)->record, 128) & 0x4);
    EXPECT_FALSE(charparser::U32(parser->PlayerEntry(5)->record, 128) & 0x4);
}

}  // namespace
