// Character creation: the name rules and the name check, the create request and its replies,
// the choice rows, the slide, the voice cool-down, the panel places and the reserved names.
#include "windows/pregame/InterCreate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ImeView.h"
#include "app/ProcControl.h"
#include "fakes/LoginFakes.h"
#include "framework/GameDataTables.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/NetHooks.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "ui/EditBox.h"
#include "ui/InterWindow.h"
#include "windows/pregame/LoginInfo.h"

namespace {

using logintest::T;

// Records what the screen asks for instead of drawing or playing it. With failBuild set,
// BuildPreview still records the call and then reports failure.
class RecordingServices : public CreateScreenServices {
public:
    bool BuildPreview(int cls, int kind, uint32_t argb) override {
        builds.push_back({cls, kind, argb});
        return !failBuild;
    }
    void AdvancePreview(float) override { ++advances; }
    void DrawPreview() override { ++draws; }
    void ReleasePreview() override { ++releases; }
    void PlayVoice(const char* path) override { voices.push_back(path); }

    struct Build {
        int cls, kind;
        uint32_t argb;
    };
    std::vector<Build> builds;
    std::vector<std::string> voices;
    int advances = 0, draws = 0, releases = 0;
    bool failBuild = false;
};

// The two bytes differ, so an id read in the wrong byte order would not match.
constexpr uint16_t kOwnId = 0x0203;

// A reply as the server sends it: own id in the header, then the payload.
std::vector<uint8_t> Reply(uint16_t opcode, std::vector<uint8_t> payload, uint16_t id = kOwnId) {
    // The header is six bytes, low byte first: id, opcode, payload size. The size counts the
    // payload alone, neither the header nor the zeros added below; a result with a name, 4 + 15
    // bytes, gives 19.
    std::vector<uint8_t> p = {uint8_t(id),          uint8_t(id >> 8),
                              uint8_t(opcode),      uint8_t(opcode >> 8),
                              uint8_t(payload.size()), uint8_t(payload.size() >> 8)};
    p.insert(p.end(), payload.begin(), payload.end());
    p.resize(p.size() + 64);  // the dispatcher's buffer is zero past the packet
    return p;
}

// Builds the payload of a reply: the result as four bytes, low byte first, then a name field of 15
// bytes. An empty name leaves the field out altogether, which gives the four-byte reply that the
// short-reply test needs. A name of 15 characters would fill the field with no terminator.
std::vector<uint8_t> Result(int32_t r, const std::string& name = "") {
    std::vector<uint8_t> b(4);
    for (int i = 0; i < 4; ++i)
        b[size_t(i)] = uint8_t(uint32_t(r) >> (8 * i));
    if (!name.empty()) {
        b.resize(4 + 15, 0);
        std::memcpy(&b[4], name.data(), std::min<size_t>(name.size(), 15));
    }
    return b;
}

// Each text gets a line break, the last one too. Messages that end without one are therefore
// spelled out with T in the tests.
std::string Lines(std::initializer_list<int> entries) {
    std::string out;
    for (int e : entries)
        out += T(e) + "\n";
    return out;
}

class CreateTest : public ::testing::Test {
protected:
    // The world comes first, because the connection made below sends over its wire, which Sent
    // reads back.
    void SetUp() override {
        world = std::make_unique<logintest::LoginWorld>();
        imeView = std::make_unique<CImeView>();
        SetCreateScreenServices(&services);
        platform::base::SetClockSource(&clock);
        auto* sock = new CLSock;
        ASSERT_TRUE(sock->Connect("127.0.0.1", 5000));
        SetGameConnection(sock);
        Login().ownId = kOwnId;
        Login().loginValue10 = 1;
        GameData().SizeTables();
        // The list holds five names of 15 bytes and outlives a test. It is cleared here and in
        // TearDown, since a name left in it would open the reserved-name notice in another test.
        std::memset(ServerNameList(), 0, 5 * 15);
    }
    // The window goes first, while the services, the clock and the world it was using are still
    // installed. The scene object is cleared because a successful create or a cancel can leave it
    // pointing at the deleted window.
    void TearDown() override {
        delete window;
        window = nullptr;
        std::memset(ServerNameList(), 0, 5 * 15);
        ResetGameData();
        platform::base::SetClockSource(nullptr);
        SetCreateScreenServices(nullptr);
        SceneControl().sceneState = 0;
        SceneControl().sceneObject = nullptr;
        imeView.reset();
        world.reset();
    }
    // The fixture keeps a plain pointer and TearDown deletes only the last window, so a test that
    // makes several must delete each one before calling this again.
    InterCreate& Make() {
        window = new InterCreate();
        return *window;
    }
    // Runs the slide to its end.
    void Slide() {
        // One second is enough, as the slide is over within two updates of half a second. The
        // frame time goes back to 0 so that later updates, sent to run the cool-down, add no
        // movement.
        world->shell.frameSeconds = 1.0f;
        window->OnMessage(UiMessageKind::kUpdate, 0, 0);
        world->shell.frameSeconds = 0.0f;
    }
    // Cuts the wire's bytes into packets and empties the wire, so each call returns only what was
    // sent since the last one. Tests also call it just to discard earlier requests.
    std::vector<std::vector<uint8_t>> Sent() {
        std::vector<std::vector<uint8_t>> out;
        const auto& s = world->wire().sent;
        size_t at = 0;
        // A frame is two lead bytes, a length of two bytes with the low one first, the packet and
        // two closing bytes. The 21-byte name check thus takes 27 bytes on the wire, and the
        // packet starts at offset 4.
        while (at + 4 <= s.size()) {
            const size_t n = s[at + 2] | s[at + 3] << 8;
            out.emplace_back(s.begin() + long(at + 4), s.begin() + long(at + 4 + n));
            at += 4 + n + 2;
        }
        world->wire().sent.clear();
        return out;
    }
    // Hands the packet to the window directly, as a pointer in the first parameter. The window
    // gets no length beside it, so the size in the packet's own header is what bounds the payload.
    void Feed(const std::vector<uint8_t>& packet) {
        window->OnMessage(ObjectMessageKind::kServerPacket, intptr_t(packet.data()), 0);
    }
    // The check takes the name from the IME view's text, so writing there stands for typing.
    void TypeAndCheck(const std::string& name) {
        std::strcpy(TheImeView()->text, name.c_str());
        window->OnButton(CreateId::kCheck);
    }
    // A name the server accepted, with the cool-down it started run out.
    void Accept(const std::string& name) {
        TypeAndCheck(name);
        Feed(Reply(CreateOpcode::kNameCheckReply, Result(1, name)));
        window->OnButton(CreateId::kMessageOk);
        // One millisecond more than the cool-down, because at exactly its length the wait still
        // holds. The update that follows is needed for the window to notice the time.
        clock.Advance(kCreateCoolDownMs + 1);
        window->OnMessage(UiMessageKind::kUpdate, 0, 0);
        Sent();
    }
    // The field is zeroed first so that a shorter word ends in a zero. The copy stops at 64 bytes,
    // and a word of that length leaves no room for one.
    void SetForbidden(size_t index, const std::string& word) {
        std::memset(GameData().table64[index].bytes, 0, 64);
        std::memcpy(GameData().table64[index].bytes, word.data(), std::min<size_t>(word.size(), 64));
    }

    std::unique_ptr<logintest::LoginWorld> world;
    std::unique_ptr<CImeView> imeView;
    RecordingServices services;
    platform::base::ManualClock clock{1000};
    InterCreate* window = nullptr;
};

TEST_F(CreateTest, NamesAreCheckedBeforeTheyAreOffered) {
    SetForbidden(0, "bad");
    // A word of all 64 bytes without a terminator is read within its field.
    SetForbidden(1, std::string(64, 'q'));
    SetForbidden(3, "late");  // after the empty entry 2: not in the list
    struct Case {
        std::string name;
        bool sent;
        std::string message;
    };
    const std::string tooShortOrLong = Lines({134, 135, 136});
    // The length limits are tried from both sides: 3 and 15 characters are refused, 4 and 14 are
    // sent. A blank or a hyphen is refused, and a forbidden word counts anywhere in the name, as
    // in xxbadxx.
    const std::vector<Case> cases = {
        {"abc", false, tooShortOrLong},
        {"abcd", true, T(1)},
        {std::string(14, 'n'), true, T(1)},
        {std::string(15, 'n'), false, tooShortOrLong},
        {"ab cd", false, Lines({147, 148})},
        {"ab-cd", false, Lines({147, 148})},
        {"xxbadxx", false, T(124) + "\n" + T(125) + "\n" + T(126)},
        {"Bad1", true, T(1)},  // the match is exact, case included
        {"latecomer", true, T(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new window: a request that was sent stays pending and starts the
        // cool-down, and either would hold back the next check.
        Make();
        TypeAndCheck(c.name);
        const auto sent = Sent();
        EXPECT_EQ(sent.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(window->MessageText(), c.message);
        EXPECT_EQ(window->requestPending, c.sent);
        if (c.sent) {
            // Page 2 is the wait without an OK button, while a refusal made on the spot stands on
            // page 0.
            EXPECT_EQ(window->MessagePage(), 2);
            EXPECT_STREQ(TheImeView()->text, c.name.c_str());
        } else {
            EXPECT_EQ(window->MessagePage(), 0);
        }
        delete window;
        window = nullptr;
    }
}

TEST_F(CreateTest, TheNameCheckRequestIsTwentyOneBytes) {
    Make();
    TypeAndCheck("Hero1");
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The id is left at 0, the opcode is 56 and the size 15, then comes the name padded with zeros
    // to its full field: 6 + 15 = 21 bytes.
    const std::vector<uint8_t> golden = {0, 0, 56, 0, 15, 0, 'H', 'e', 'r', 'o', '1', 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(sent[0], golden);
    // One request at a time: the check waits for the reply and the cool-down.
    window->OnButton(CreateId::kMessageOk);  // page 2 has no OK: stays
    EXPECT_TRUE(window->MessageShown());
    // Takes the box away without touching the pending request, so the silence after the next press
    // comes from the request and not from a message in the way.
    window->HideMessage();
    window->OnButton(CreateId::kCheck);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CreateTest, NameCheckReplies) {
    Make();
    TypeAndCheck("Hero1");
    // A reply carrying another id has to leave the request pending, or one client could take the
    // answer meant for another.
    Feed(Reply(CreateOpcode::kNameCheckReply, Result(1, "Hero1"), kOwnId + 1));
    EXPECT_TRUE(window->requestPending) << "another id's reply is not ours";
    Feed(Reply(CreateOpcode::kNameCheckReply, Result(1, "Hero1")));
    EXPECT_FALSE(window->requestPending);
    EXPECT_EQ(window->choices[0], 1);
    EXPECT_STREQ(window->acceptedName, "Hero1");
    EXPECT_EQ(window->MessageText(), "[ Hero1 ]\n" + T(123) + "\n");
    EXPECT_EQ(window->MessagePage(), 0);
    EXPECT_STREQ(TheImeView()->text, "Hero1");

    // The same name again needs no request; a refused one clears the accepted name.
    window->OnButton(CreateId::kMessageOk);
    clock.Advance(kCreateCoolDownMs + 1);
    window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    // Discards the first request, so that the empty result below speaks only of the second press.
    Sent();
    window->OnButton(CreateId::kCheck);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(window->MessageText(), "[ Hero1 ]\n" + T(123) + "\n");
    window->OnButton(CreateId::kMessageOk);
    // No time has passed since the repeated check of Hero1, yet this request goes out: a name
    // answered from memory starts no cool-down.
    TypeAndCheck("Other");
    EXPECT_EQ(Sent().size(), 1u);
    // A refusal undoes the earlier success: the name choice falls back to 0 and both the accepted
    // name and the typed text are emptied.
    Feed(Reply(CreateOpcode::kNameCheckReply, Result(0, "Other")));
    EXPECT_EQ(window->choices[0], 0);
    EXPECT_STREQ(window->acceptedName, "");
    EXPECT_STREQ(TheImeView()->text, "");
    EXPECT_EQ(window->MessageText(), Lines({124, 125, 126}));
    // The next check waits for the cool-down the last request started.
    window->OnButton(CreateId::kMessageOk);
    TypeAndCheck("Third");
    EXPECT_TRUE(Sent().empty());
    clock.Advance(kCreateCoolDownMs + 1);
    window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    TypeAndCheck("Third");
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(CreateTest, MissingChoicesAreNamedInOrderTheLastStaying) {
    struct Case {
        std::vector<int> cleared;
        std::string shown;
    };
    // The rows are gone through in order and a later gap replaces the text of an earlier one. With
    // 0, 3 and 5 cleared, the text of row 5 is left, 144; with 2 and 4 cleared, that of row 4,
    // 143.
    const std::vector<Case> cases = {
        {{0}, Lines({137, 138, 139})},
        {{0, 1}, T(140)},
        {{0, 3, 5}, T(144)},
        {{2, 4}, T(143)},
    };
    for (const Case& c : cases) {
        Make();
        for (int i : c.cleared)
            window->choices[i] = 0;
        if (window->choices[0] == 1)
            std::strcpy(window->acceptedName, "Hero1");
        window->OnButton(CreateId::kCreate);
        EXPECT_TRUE(Sent().empty());
        EXPECT_EQ(window->MessageText(), c.shown);
        EXPECT_EQ(window->MessagePage(), 0);
        delete window;
        window = nullptr;
    }
}

TEST_F(CreateTest, TheCreateRequestCarriesTheChoices) {
    Make();
    Accept("Hero1");
    window->OnButton(0);  // class 2
    window->OnButton(0);  // class 3
    window->OnButton(5);  // colour 1 -> 6
    window->OnButton(2);  // the second row steps and stays 1
    window->OnButton(7);  // so does the fourth
    window->OnButton(8);  // voice 2
    window->OnButton(CreateId::kCreate);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The size 28 is the whole packet of 34 bytes less the header of six. The name takes bytes 6
    // to 20 and class 3 stands at byte 22. Colour 6 goes out as 5, because it is sent counted from
    // zero.
    const std::vector<uint8_t> golden = {0,   0,   20,  0,   28, 0, 'H', 'e', 'r', 'o', '1', 0,
                                         0,   0,   0,   0,   0,  0, 0,   0,   0,   0,   3,   1,
                                         5,   0,   1,   2,   1,  0, 0,   0,   0};
    ASSERT_EQ(golden.size(), 33u);  // the last of the 34 bytes is the u32's fourth byte
    std::vector<uint8_t> expected = golden;
    expected.push_back(0);
    EXPECT_EQ(sent[0], expected);
    EXPECT_TRUE(window->requestPending);
    EXPECT_EQ(window->MessagePage(), 2);
    EXPECT_EQ(window->MessageText(), T(1));
}

TEST_F(CreateTest, CreateReplies) {
    struct Case {
        int32_t result;
        int sceneState;
        std::string message;
    };
    // Only result 1 changes the scene, and it leaves the wait text standing. The refusals replace
    // that text and keep the scene. Every result, the unknown 7 included, ends the pending
    // request.
    const std::vector<Case> cases = {
        {1, SceneState::kSelectAfterCreate, T(1)},
        {0, 0, Lines({128, 129})},
        {3, 0, Lines({130, 132, 133})},
        {4, 0, Lines({4001, 4002, 4003, 4004})},
        {7, 0, T(1)},  // not a result of ours: the wait stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // The scene state outlives the window, so a success in one case would otherwise still be
        // seen in the next.
        SceneControl().sceneState = 0;
        Make();
        Accept("Hero1");
        window->OnButton(CreateId::kCreate);
        Feed(Reply(CreateOpcode::kCreateReply, Result(c.result)));
        EXPECT_FALSE(window->requestPending);
        EXPECT_EQ(SceneControl().sceneState, c.sceneState);
        EXPECT_EQ(window->MessageText(), c.message);
        if (c.sceneState) {
            EXPECT_EQ(SceneControl().sceneObject, window);
        }
        // After a success this points at the window about to be deleted.
        SceneControl().sceneObject = nullptr;
        delete window;
        window = nullptr;
    }
}

TEST_F(CreateTest, ChoiceArrowsWrapAndShowTheirTexts) {
    Make();
    services.builds.clear();
    struct Step {
        int button;
        int row;  // choices index
        int expected;
    };
    // Even buttons step forward and odd ones back. Choice 0 is the name, so the row is button / 2
    // + 1: button 5 moves row 3. A step past either end wraps, such as class 7 forward to 1.
    const std::vector<Step> steps = {
        {1, 1, 7}, {0, 1, 1}, {1, 1, 7}, {1, 1, 6},  // class 1 -> 7 -> 1 -> 7 -> 6
        {5, 3, 6}, {4, 3, 1}, {5, 3, 6},             // colour 1 -> 6 -> 1 -> 6
        {9, 5, 3}, {8, 5, 1},                        // voice 1 -> 3 (-> 1 after the cool-down)
        {2, 2, 1}, {3, 2, 1}, {6, 4, 1}, {7, 4, 1},  // the one-value rows
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        // The cool-down is run out before every step, because the voice arrows at the end do
        // nothing while it lasts.
        clock.Advance(kCreateCoolDownMs + 1);
        window->OnMessage(UiMessageKind::kUpdate, 0, 0);
        window->OnButton(s.button);
        EXPECT_EQ(window->choices[s.row], s.expected);
    }
    EXPECT_EQ(window->choices[1], 6);
    // ValueText counts from the class row, so index 0 here belongs to choices[1] and index 2, the
    // colour, to choices[3].
    EXPECT_EQ(window->ValueText(0), T(2540));
    EXPECT_EQ(window->ValueText(2), T(79));
    EXPECT_EQ(window->ValueText(1), T(74));
    // The class rebuilds the preview in the chosen colour: colour 6 is table entry 5.
    ASSERT_FALSE(services.builds.empty());
    EXPECT_EQ(services.builds.back().cls, 6);
    EXPECT_EQ(services.builds.back().argb, 0xFF162962u);
    EXPECT_EQ(services.builds.back().kind, 1);

    window->OnButton(0);  // 6 -> 7
    window->OnButton(1);  // back to 6: its description is one text
    EXPECT_EQ(window->Description(), T(81) + "\n\n" + T(2539));
    // This test fills no table row, so these values are the window's own, unlike those of the
    // first five classes.
    const int class6[8] = {7, 10, 9, 14, 130, 114, 10, 9};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(window->ClassValueText(k), std::to_string(class6[k]));
}

TEST_F(CreateTest, ClassValuesOfTheFirstFiveComeFromTheTable) {
    // Class 2 reads row 1, eight values of two bytes each. The first, 0 * 10 - 5, is stored as
    // 65531 and has to be shown as -5, so the values are read as signed.
    for (int k = 0; k < 8; ++k)
        GameData().table16[1].SetU16(size_t(2 * k), uint16_t(int16_t(k * 10 - 5)));
    Make();
    window->OnButton(0);  // class 2
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(window->ClassValueText(k), std::to_string(k * 10 - 5));
    EXPECT_EQ(window->Description(), T(81) + "\n\n" + Lines({95, 96, 97, 98}));
}

TEST_F(CreateTest, TheCameraSlidesThenThePanelsShow) {
    Make();
    // The first half second brings the camera to 35. The second stops it at 58 instead of a full
    // step further, and only then do the panels appear, the name box take the focus and the
    // preview get built.
    world->shell.frameSeconds = 0.5f;
    window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_FLOAT_EQ(window->cameraX, 35.0f);
    EXPECT_TRUE(window->sliding);
    EXPECT_FALSE(window->leftPanel->visible);
    EXPECT_FALSE(window->rightPanel->visible);
    EXPECT_TRUE(services.builds.empty());
    window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_FLOAT_EQ(window->cameraX, 58.0f);
    EXPECT_FALSE(window->sliding);
    EXPECT_TRUE(window->leftPanel->visible);
    EXPECT_TRUE(window->rightPanel->visible);
    EXPECT_TRUE(window->nameEdit->IsFocused());
    ASSERT_EQ(services.builds.size(), 1u);
    EXPECT_EQ(services.builds[0].cls, 1);
    // Half a second of frame time is still set, so this shows that a finished slide neither moves
    // on nor builds the preview again.
    window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_FLOAT_EQ(window->cameraX, 58.0f);
    EXPECT_EQ(services.builds.size(), 1u);
}

TEST_F(CreateTest, APreviewThatCannotBeBuiltClosesTheClient) {
    // The preview is built when the slide ends, not when the window is made, so the failure
    // appears only after Slide.
    services.failBuild = true;
    Make();
    Slide();
    EXPECT_EQ(world->system.boxes, std::vector<std::string>{"Character Create Fail"});
    EXPECT_EQ(world->system.closes, "C");
}

TEST_F(CreateTest, VoicesWaitForTheCoolDown) {
    Make();
    window->OnButton(8);
    ASSERT_EQ(services.voices.size(), 1u);
    EXPECT_EQ(services.voices[0], "..\\datas\\interface\\SOUND\\MSG\\1\\2\\39.wav");
    // At exactly the cool-down's length the press is dropped whole: no voice is played and the
    // choice stays 2. One millisecond later the same press works.
    clock.Advance(kCreateCoolDownMs);
    window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    window->OnButton(8);
    EXPECT_EQ(services.voices.size(), 1u);
    EXPECT_EQ(window->choices[5], 2);
    clock.Advance(1);
    window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    window->OnButton(8);
    EXPECT_EQ(services.voices.size(), 2u);
    EXPECT_EQ(window->choices[5], 3);
}

TEST_F(CreateTest, PanelsStandByTheScreenWidth) {
    struct Case {
        int width, left, right;
    };
    // For the last three widths the left panel stands at half the width less 390, so 960 gives 480
    // - 390 = 90. The right one stands at half plus 180 for 960 and 1088, but at 632 for 1024. The
    // first five widths have places of their own.
    for (const Case& c : std::vector<Case>{{1280, 150, 920},
                                           {1360, 190, 800},
                                           {1600, 250, 1140},
                                           {1680, 290, 1180},
                                           {1920, 370, 1360},
                                           {960, 90, 660},
                                           {1088, 154, 724},
                                           {1024, 122, 632}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(CreateLeftPanelX(c.width), c.left);
        EXPECT_EQ(CreateRightPanelX(c.width), c.right);
    }
    // Set before the window is made, because it places its panels while it is being built.
    world->shell.screenW = 1600;
    Make();
    EXPECT_EQ(window->leftPanel->x, 250);
    EXPECT_EQ(window->rightPanel->x, 1140);
}

TEST_F(CreateTest, ReservedNamesAreOfferedOneByOne) {
    char* list = ServerNameList();
    // The copies bring no terminator and rely on SetUp having zeroed the list. Each name starts 15
    // bytes after the one before.
    std::memcpy(list, "Alpha", 5);
    std::memcpy(list + 15, "BetaBetaBetaBet", 15);  // all 15 bytes: no terminator
    std::memcpy(list + 30, "Gamma", 5);
    Make();
    Slide();
    EXPECT_TRUE(window->reservedNotice);
    EXPECT_TRUE(window->MessageShown());
    EXPECT_EQ(window->MessagePage(), 1);
    // The leading 3 is the number of names in the list and stays the same on each page. The notice
    // is up only once the slide has ended.
    EXPECT_EQ(window->MessageText(), "3" + T(827) + "\n[ Alpha ]\n" + T(828) + "\n");
    window->OnButton(CreateId::kReservedNext);
    EXPECT_EQ(window->MessageText(), "3" + T(827) + "\n[ BetaBetaBetaBet ]\n" + T(828) + "\n");
    window->OnButton(CreateId::kReservedNext);
    EXPECT_EQ(window->MessageText(), "3" + T(827) + "\n[ Gamma ]\n" + T(828) + "\n");
    // Going on from the last name closes the notice rather than starting over.
    window->OnButton(CreateId::kReservedNext);
    EXPECT_FALSE(window->MessageShown());
    Sent();

    // Taking the offered name checks it at once.
    delete window;
    window = nullptr;
    Make();
    Slide();
    window->OnButton(CreateId::kReservedNext);
    window->OnButton(CreateId::kReservedTake);  // 15 characters: longer than a name may be
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(window->MessageText(), Lines({134, 135, 136}));
    delete window;
    window = nullptr;
    // A new window starts again at the first name, as the list itself is untouched, so two steps
    // are needed to reach Gamma.
    Make();
    Slide();
    window->OnButton(CreateId::kReservedNext);
    window->OnButton(CreateId::kReservedNext);
    window->OnButton(CreateId::kReservedTake);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The name begins right after the six header bytes. Gamma is shorter than its field, so the
    // zeros behind it end the string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sent[0][6])), "Gamma");
}

TEST_F(CreateTest, ShortRepliesAreIgnoredAndCancelGoesBack) {
    Make();
    TypeAndCheck("Hero1");
    // The first reply states two bytes where the result needs four. With the zeros behind it, it
    // would read as result 1, so the stated size must decide and not the buffer's contents.
    for (const auto& p : {Reply(CreateOpcode::kNameCheckReply, {1, 0}),
                          Reply(CreateOpcode::kCreateReply, {}),
                          Reply(CreateOpcode::kNameCheckReply, {}, kOwnId)}) {
        Feed(p);
        EXPECT_TRUE(window->requestPending);
    }
    // A success without its name field accepts the empty name; nothing is read past the size.
    Feed(Reply(CreateOpcode::kNameCheckReply, Result(1)));
    EXPECT_FALSE(window->requestPending);
    EXPECT_STREQ(window->acceptedName, "");
    window->HideMessage();
    // Cancel leads to the same scene state as a successful create.
    window->OnButton(CreateId::kCancel);
    EXPECT_EQ(SceneControl().sceneState, SceneState::kSelectAfterCreate);
}

}  // namespace
