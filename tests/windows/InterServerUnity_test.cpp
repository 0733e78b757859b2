// The server merge screen: the old servers' list, ticking characters and a warehouse, the
// details replies, the checks of Complete, the merge request and its reply, the loading bar,
// the preview camera and the display mode kept for the screen.
#include "windows/pregame/InterServerUnity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ProcControl.h"
#include "fakes/LoginFakes.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/NetHooks.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/CheckBoxes.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "windows/pregame/LoginInfo.h"

namespace {

using logintest::T;

class RecordingMerge : public MergeScreenServices {
public:
    // Notes the key and the first equipment id, so a test can see which character was built and
    // that its ids were normalised beforehand.
    bool BuildPreview(int key, const CharacterSummary&, const uint8_t* equipment) override {
        builds.push_back(key);
        firstItem = EquipmentItemId(equipment, 0);
        return true;
    }
    void AdvancePreview(int key) override { advances.push_back(key); }
    void DrawPreview(int) override {}
    void ReleasePreview(int key) override { releases.push_back(key); }
    int ResolutionIndex() override { return resolution; }
    // Changes the current mode and also logs the call. A test that assigns resolution directly
    // plays the part of a change made elsewhere, which leaves no entry in modes.
    void SetResolution(int index) override {
        resolution = index;
        modes.push_back(index);
    }
    // Joins its three arguments, so the text on the panel shows exactly which values the window
    // passed.
    std::string ClassTitle(int side, int cls, int grade) override {
        return "title" + std::to_string(side) + "/" + std::to_string(cls) + "/" +
               std::to_string(grade);
    }
    std::vector<int> builds, advances, releases, modes;
    int resolution = 3;
    int64_t firstItem = 0;
};

// Low byte first. A value of -1 gives four FF bytes, the mark of an empty record in the list.
void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// One character in the list reply. Server names may take 20 bytes and character names 16, in both
// cases without a terminator when full.
struct Record {
    int32_t server;
    std::string serverName;
    std::string name;
    uint16_t level = 10;
    uint16_t second = 0x0203;
};

// Reply 5685 with up to eight records (the rest empty).
std::vector<uint8_t> List(const std::vector<Record>& records) {
    // The reply has a fixed size of eight records of 44 bytes, so the payload is 352 (0x160) and
    // its size bytes are 60 01. Inside a record the server id is at 0, its name at 4, the
    // character's name at 24 and the level at 40.
    std::vector<uint8_t> b(6 + 8 * 44, 0);
    b[2] = uint8_t(MergeOpcode::kList);
    b[3] = uint8_t(MergeOpcode::kList >> 8);
    b[4] = uint8_t((8 * 44) & 0xFF);
    b[5] = uint8_t((8 * 44) >> 8);
    for (size_t r = 0; r < 8; ++r) {
        const size_t at = 6 + r * 44;
        if (r >= records.size()) {
            // The rest of an unused record stays zero; the id of -1 is what sets it apart.
            Put32(b, at, -1);
            continue;
        }
        const Record& rec = records[r];
        Put32(b, at, rec.server);
        std::memcpy(&b[at + 4], rec.serverName.data(), std::min<size_t>(rec.serverName.size(), 20));
        std::memcpy(&b[at + 24], rec.name.data(), std::min<size_t>(rec.name.size(), 16));
        b[at + 40] = uint8_t(rec.level);
        b[at + 41] = uint8_t(rec.level >> 8);
        b[at + 42] = uint8_t(rec.second);
        b[at + 43] = uint8_t(rec.second >> 8);
    }
    b.resize(b.size() + 64);
    return b;
}

std::vector<uint8_t> Details(const std::string& name, int cls = 7) {
    // Compared with the character reply of the select screen there is no slot byte, so each field
    // lies one byte earlier: the name at 6 instead of 7 and the first item id at 198 instead of
    // 199.
    std::vector<uint8_t> b(kMergeDetailsSize, 0);
    b[2] = uint8_t(MergeOpcode::kDetails);
    b[3] = uint8_t(MergeOpcode::kDetails >> 8);
    const size_t payload = kMergeDetailsSize - 6;
    b[4] = uint8_t(payload);
    b[5] = uint8_t(payload >> 8);
    std::memcpy(&b[6], name.data(), std::min<size_t>(name.size(), 16));
    b[6 + 38] = 1;  // side
    b[6 + 44] = uint8_t(cls);
    const int64_t item = 10320001;  // normalised to 10300001
    std::memcpy(&b[190 + 8], &item, 8);
    b.resize(b.size() + 64);
    return b;
}

// The header keeps the true payload size although zeros follow, which lets a test send a reply
// that is too short without letting the window read past the buffer.
std::vector<uint8_t> Short(uint16_t opcode, std::vector<uint8_t> payload) {
    std::vector<uint8_t> p = {0, 0, uint8_t(opcode), uint8_t(opcode >> 8), uint8_t(payload.size()),
                              uint8_t(payload.size() >> 8)};
    p.insert(p.end(), payload.begin(), payload.end());
    p.resize(p.size() + 64);
    return p;
}

class MergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<logintest::LoginWorld>();
        SetMergeScreenServices(&services);
        platform::base::SetClockSource(&clock);
        auto* sock = new CLSock;
        ASSERT_TRUE(sock->Connect("127.0.0.1", 5000));
        SetGameConnection(sock);
        std::strcpy(Login().serverName, "Merged");
    }
    // The window is deleted while the services are still set, because closing it can change the
    // display mode through them. The scene values are global and go back to 0 and null for the
    // next test.
    void TearDown() override {
        delete window;
        window = nullptr;
        platform::base::SetClockSource(nullptr);
        SetMergeScreenServices(nullptr);
        SceneControl().sceneState = 0;
        SceneControl().sceneObject = nullptr;
        world.reset();
    }
    InterServerUnity& Make() {
        window = new InterServerUnity();
        return *window;
    }
    // Splits the wire into packets: four bytes in front with the length in bytes 2 and 3, the
    // packet, two bytes behind. The wire is emptied, so a second call returns just what came
    // later.
    std::vector<std::vector<uint8_t>> Sent() {
        std::vector<std::vector<uint8_t>> out;
        const auto& s = world->wire().sent;
        size_t at = 0;
        while (at + 4 <= s.size()) {
            const size_t n = s[at + 2] | s[at + 3] << 8;
            out.emplace_back(s.begin() + long(at + 4), s.begin() + long(at + 4 + n));
            at += 4 + n + 2;
        }
        world->wire().sent.clear();
        return out;
    }
    std::vector<int> SentOpcodes() {
        std::vector<int> ops;
        for (const auto& p : Sent())
            ops.push_back(p[2] | p[3] << 8);
        return ops;
    }
    void Feed(const std::vector<uint8_t>& packet) {
        window->OnMessage(ObjectMessageKind::kServerPacket, intptr_t(packet.data()), 0);
    }
    void Tick(int server, int place) {
        // The box is set to ticked even when the character is already chosen. The window has to go
        // by its own list of choices, and it clears the box itself when it removes or refuses one.
        window->characterBoxes[server][place]->SetCheck(true);
        // Button ids run by rows of four, so server 1, place 0 is the first id plus 4.
        window->OnButton(MergeId::kFirstCharacter + 4 * server + place);
    }
    // Two old servers: A with Aa, Ab, Ac and B with Ba.
    void StandardList() {
        // Ac comes after the record of server B and must still join the characters of A, which
        // shows that records are sorted by server id and not by their order.
        Feed(List({{7, "A", "Aa"}, {7, "A", "Ab"}, {9, "B", "Ba"}, {7, "A", "Ac"}}));
        Sent();
    }
    std::vector<std::string> Chosen() {
        std::vector<std::string> out;
        // Entries at or past selectCount are not part of the choice and are not read.
        for (int i = 0; i < window->selectCount; ++i)
            out.push_back(window->m_SelectChar[i].pChar->name);
        return out;
    }

    std::unique_ptr<logintest::LoginWorld> world;
    RecordingMerge services;
    platform::base::ManualClock clock{1000};
    InterServerUnity* window = nullptr;
};

TEST_F(MergeTest, AsksForTheListInTheScreensOwnModeAndRestoresTheOld) {
    services.resolution = 3;
    Make();
    EXPECT_EQ(SentOpcodes(), std::vector<int>{MergeOpcode::kListRequest});
    // The screen switches from mode 3 to its own mode 1 as it opens, before any reply has come.
    EXPECT_EQ(services.modes, std::vector<int>{1});
    EXPECT_EQ(window->screenModeIndex, 1);
    EXPECT_TRUE(window->messageWindow->visible);
    EXPECT_STREQ(window->messageText->GetText(), (T(1) + "^" + T(805)).c_str());
    EXPECT_STREQ(window->titleText->GetText(), ("Merged " + T(2401)).c_str());
    // Closing with another mode in force asks for mode 1 again, the index kept in screenModeIndex,
    // so the log ends with a second 1.
    services.resolution = 2;  // the player changed the mode meanwhile
    delete window;
    window = nullptr;
    EXPECT_EQ(services.modes, (std::vector<int>{1, 1}));
}

TEST_F(MergeTest, TheListKeepsFiveServersOfFourCharacters) {
    Make();
    // 20 bytes of server name and 16 of character name without terminators.
    Feed(List({{1, "S1", "One"},
                {1, "S1", "Two"},
                {1, "S1", "Three"},
                {1, "S1", "Four"},
                {1, "S1", "Fifth"},
                {2, std::string(20, 's'), std::string(16, 'c')},
                {3, "S3", ""},
                {4, "S4", "D"}}));
    // A second reply adds to the first. Server 5 takes the last free row and server 6 finds none;
    // in the same way Fifth was dropped because its server already had four characters.
    Feed(List({{5, "S5", "E"}, {6, "S6", "Sixth"}}));
    EXPECT_EQ(window->serverCount, 5);
    EXPECT_FALSE(window->messageWindow->visible);
    EXPECT_TRUE(window->completeButton->visible);
    EXPECT_STREQ(window->servers[0].characters[3].name, "Four");
    EXPECT_EQ(std::string(window->servers[1].name), std::string(20, 's'));
    // Of a 16-byte character name 14 are kept, while the server name keeps all 20.
    EXPECT_EQ(std::string(window->servers[1].characters[0].name), std::string(14, 'c'));
    EXPECT_FALSE(window->servers[2].characters[0].present) << "a record naming only a server";
    EXPECT_STREQ(window->serverTexts[2]->GetText(), "S3");
    EXPECT_FALSE(window->warehouseBoxes[2]->visible) << "no character there";
    EXPECT_STREQ(window->characterTexts[0][0]->GetText(), "One(Lv.10)");
    for (int s = 0; s < 5; ++s)
        EXPECT_NE(window->servers[s].id, 6);
}

TEST_F(MergeTest, TickingChoosesRemovesAndRefusesAFifth) {
    Make();
    Feed(List({{7, "A", "Aa"}, {7, "A", "Ab"}, {7, "A", "Ac"}, {7, "A", "Ad"}, {9, "B", "Ba"}}));
    Sent();
    Tick(0, 0);
    Tick(0, 1);
    Tick(0, 2);
    Tick(0, 3);
    // Each of the four choices asks for its details. This also empties the wire, so the last check
    // proves that the refused fifth and the repeated choice sent nothing.
    EXPECT_EQ(SentOpcodes(), std::vector<int>(4, MergeOpcode::kDetailsRequest));
    Tick(1, 0);  // a fifth
    EXPECT_FALSE(window->characterBoxes[1][0]->GetCheck());
    EXPECT_EQ(Chosen(), (std::vector<std::string>{"Aa", "Ab", "Ac", "Ad"}));
    Tick(0, 1);  // again: removed, the later ones move up
    EXPECT_FALSE(window->characterBoxes[0][1]->GetCheck());
    EXPECT_EQ(Chosen(), (std::vector<std::string>{"Aa", "Ac", "Ad"}));
    // Ab comes back at the end of the list. No details have arrived in this test, so it is the
    // earlier request that holds back a second one.
    Tick(0, 1);  // chosen again: no second request
    EXPECT_EQ(Chosen(), (std::vector<std::string>{"Aa", "Ac", "Ad", "Ab"}));
    EXPECT_TRUE(SentOpcodes().empty());
}

TEST_F(MergeTest, TheDetailsRequestNamesServerAndCharacter) {
    Make();
    Feed(List({{0x01020304, "A", std::string(16, 'z')}}));
    Sent();
    Tick(0, 0);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The header gives opcode 0x1636 and a payload of 20: four bytes of server id, low byte first,
    // and 16 of name. The name is cut to 14 letters, so its last two bytes are zero.
    std::vector<uint8_t> golden = {0, 0, 0x36, 0x16, 20, 0, 4, 3, 2, 1};
    golden.insert(golden.end(), 14, 'z');
    golden.resize(26, 0);
    EXPECT_EQ(sent[0], golden);
}

TEST_F(MergeTest, DetailsFillTheFirstCharacterOfThatNameAndShowThePanel) {
    Make();
    Feed(List({{7, "A", "Same"}, {9, "B", "Same"}}));
    // B's character is ticked first and takes choice 0, A's takes choice 1. The reply carries just
    // a name, and it goes to the first match in list order, which is A's.
    Tick(1, 0);
    Tick(0, 0);
    Feed(Details("Same"));
    EXPECT_TRUE(window->servers[0].characters[0].detailsReceived);
    EXPECT_FALSE(window->servers[1].characters[0].detailsReceived);
    // Key 0 belongs to server 0, place 0; the advances further down use the same key.
    EXPECT_EQ(services.builds, std::vector<int>{0});
    EXPECT_EQ(services.firstItem, 10300001);
    // Chosen second, ticked last: its preview box is the one ticked.
    EXPECT_TRUE(window->previewBoxes[1]->visible);
    EXPECT_FALSE(window->previewBoxes[0]->visible);
    EXPECT_STREQ(window->previewTexts[1][0]->GetText(), "A");
    EXPECT_STREQ(window->previewTexts[1][1]->GetText(), (T(2482) + " : Same").c_str());
    EXPECT_STREQ(window->previewTexts[1][2]->GetText(), (T(355) + " : 10").c_str());
    // The reply holds 7 as its class byte, while the title is asked for with 12 and 3, so the byte
    // is translated before the lookup. The level of 10 above comes from the list reply.
    EXPECT_STREQ(window->previewTexts[1][3]->GetText(), (T(356) + " : title1/12/3").c_str());
    EXPECT_EQ(window->previewCharacter, &window->servers[0].characters[0]);
    // The preview moves 500 ms after it was chosen.
    window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_TRUE(services.advances.empty());
    clock.Advance(kMergePreviewDelayMs);
    window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(services.advances, std::vector<int>{0});
}

TEST_F(MergeTest, WarehouseBoxesChooseTheirRowsServer) {
    Make();
    Feed(List({{1, "S1", "a1"}, {2, "S2", "a2"}, {3, "S3", "a3"}, {4, "S4", "a4"}, {5, "S5", "a5"}}));
    // The last of the five rows is used, so a wrong step in the button ids would reach another
    // server.
    window->warehouseBoxes[4]->SetCheck(true);
    window->OnButton(MergeId::kFirstWarehouse + 4);
    EXPECT_EQ(window->warehouseServer, &window->servers[4]);
    EXPECT_TRUE(window->warehouseChosenBox->GetCheck());
    EXPECT_STREQ(window->warehouseChosenText->GetText(), ("[" + T(2481) + "]^^S5").c_str());
    // Unticking the chosen row also clears the choice and puts the standing text back.
    window->warehouseBoxes[4]->SetCheck(false);
    window->OnButton(MergeId::kFirstWarehouse + 4);
    EXPECT_FALSE(window->warehouseChosenBox->GetCheck());
    EXPECT_STREQ(window->warehouseChosenText->GetText(), T(2396).c_str());
}

TEST_F(MergeTest, CompleteNeedsACharacterWithDetailsAndAWarehouse) {
    Make();
    StandardList();
    // The checks run in a fixed order: a character first, then a warehouse, then the question
    // whether to go on. Each step below removes one obstacle, and OK on an error just returns to
    // choosing.
    window->OnButton(MergeId::kComplete);
    EXPECT_STREQ(window->messageText->GetText(), T(2417).c_str());
    EXPECT_TRUE(window->errorShown);
    window->OnButton(MergeId::kOk);  // back to choosing
    EXPECT_FALSE(window->messageWindow->visible);
    EXPECT_TRUE(window->mainWindow->IsInputEnabled());
    Tick(0, 0);
    Feed(Details("Aa"));
    window->OnButton(MergeId::kComplete);
    EXPECT_STREQ(window->messageText->GetText(), T(2400).c_str());
    window->OnButton(MergeId::kOk);
    window->warehouseBoxes[1]->SetCheck(true);
    window->OnButton(MergeId::kFirstWarehouse + 1);
    window->OnButton(MergeId::kComplete);
    EXPECT_STREQ(window->messageText->GetText(), T(2398).c_str());
    EXPECT_FALSE(window->errorShown);
    Sent();
    // Answering no sends nothing to the server.
    window->OnButton(MergeId::kNo);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(MergeTest, OkSendsTheChoiceThenTheBarFillsAndSelectFollows) {
    Make();
    StandardList();
    Tick(0, 1);  // Ab
    Tick(1, 0);  // Ba
    // Ba never gets its details, yet Complete goes through: one chosen character with details is
    // enough.
    Feed(Details("Ab"));
    window->warehouseBoxes[1]->SetCheck(true);
    window->OnButton(MergeId::kFirstWarehouse + 1);
    window->OnButton(MergeId::kComplete);
    Sent();
    window->OnButton(MergeId::kOk);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // Six header bytes and 100 of payload: four entries of 24 bytes from offset 6, then the
    // warehouse's server id at 6 + 4 * 24 = 102.
    std::vector<uint8_t> golden(106, 0);
    golden[2] = 0x3A;
    golden[3] = 0x16;
    golden[4] = 100;
    // An entry holds the server id, the place in the choice at 4 and the name at 6.
    auto entry = [&](size_t i, int32_t server, const std::string& name) {
        for (int k = 0; k < 4; ++k)
            golden[6 + 24 * i + size_t(k)] = uint8_t(uint32_t(server) >> (8 * k));
        golden[6 + 24 * i + 4] = uint8_t(i);
        std::memcpy(&golden[6 + 24 * i + 6], name.data(), name.size());
    };
    entry(0, 7, "Ab");
    entry(1, 9, "Ba");
    // Places that are not used carry a server id of -1 and zeros otherwise, so their index byte
    // stays 0 too.
    for (size_t i : {2u, 3u})
        for (int k = 0; k < 4; ++k)
            golden[6 + 24 * i + size_t(k)] = 0xFF;
    golden[102] = 9;
    EXPECT_EQ(sent[0], golden);
    EXPECT_TRUE(window->sending);
    EXPECT_FALSE(window->mainWindow->visible);

    // The bar grows by 0.03 with each update, ten updates giving 0.3. The clock stands still here,
    // so the growth follows the number of updates and not the time.
    for (int i = 0; i < 10; ++i)
        window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_NEAR(window->gaugeWidth, 0.3f, 1e-4);
    window->OnButton(MergeId::kOk);  // sending: nothing more
    EXPECT_TRUE(Sent().empty());
    // A first byte of 1 means success and fills the bar to its full 743 at once; the next update
    // must not push it further.
    Feed(Short(MergeOpcode::kMergeReply, {1, 0}));
    EXPECT_FLOAT_EQ(window->gaugeWidth, 743.0f);
    window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_FLOAT_EQ(window->gaugeWidth, 743.0f);
    // One millisecond before the end of the wait the scene must still be unchanged; the next one
    // brings the select screen.
    clock.Advance(kMergeSuccessWaitMs - 1);
    window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(SceneControl().sceneState, 0);
    clock.Advance(1);
    window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(SceneControl().sceneState, SceneState::kSelect);
    EXPECT_EQ(SceneControl().sceneObject, window);
}

TEST_F(MergeTest, ARefusedMergeClosesTheClientOnOk) {
    Make();
    StandardList();
    // The first byte of 0 refuses the merge. The message stays until OK, which closes the client
    // and posts the window's destruction.
    Feed(Short(MergeOpcode::kMergeReply, {0, 0}));
    EXPECT_TRUE(window->failed);
    EXPECT_STREQ(window->messageText->GetText(), T(2415).c_str());
    window->OnButton(MergeId::kOk);
    EXPECT_EQ(world->system.closes, "C");
    world->Pump();  // the window's own destroy message
    // Pumping has already destroyed the window, so TearDown must not delete it again.
    window = nullptr;
}

TEST_F(MergeTest, CancelLeavesOnceAndShortRepliesAreIgnored) {
    Make();
    StandardList();
    window->OnButton(MergeId::kCancel);
    window->OnButton(MergeId::kCancel);
    EXPECT_EQ(SentOpcodes(), std::vector<int>{MergeOpcode::kLeave});
    // Each reply is shorter than its handler needs. The merge reply even starts with the 1 that
    // means success, but one byte is not enough, and the list must not disturb the two servers
    // already there.
    for (const auto& p : {Short(MergeOpcode::kMergeReply, {1}), Short(MergeOpcode::kDetails, {1, 2}),
                          Short(MergeOpcode::kList, {1, 0, 0}), Short(MergeOpcode::kLeaveReply, {})})
        Feed(p);
    EXPECT_FALSE(window->succeeded);
    EXPECT_EQ(window->serverCount, 2);
    EXPECT_EQ(SceneControl().sceneState, 0);
    Feed(Short(MergeOpcode::kLeaveReply, {1, 0, 0, 0}));
    EXPECT_EQ(SceneControl().sceneState, SceneState::kLogin);
}

TEST_F(MergeTest, PreviewCameraByScreen) {
    // Without the added 10 the first two distances are -34.5 and -52, the same as the select
    // screen's for these sizes. A size such as 640x480 also gets -52.
    EXPECT_FLOAT_EQ(MergeCameraDistance(1280, 720) + 10.0f, -24.5f);
    EXPECT_FLOAT_EQ(MergeCameraDistance(1280, 1024) + 10.0f, -42.0f);
    EXPECT_FLOAT_EQ(MergeCameraDistance(1360, 768), -43.0f);
    EXPECT_FLOAT_EQ(MergeCameraDistance(1088, 612), -34.0f);
    EXPECT_FLOAT_EQ(MergeCameraDistance(640, 480), -52.0f);
}

}  // namespace
