// Character select: the list reply and its slots, picking and the select animations, entering,
// creating, deleting with the code, leaving, the notices, the keep-alive and the camera.
#include "windows/pregame/InterSelect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ImeView.h"
#include "app/ProcControl.h"
#include "fakes/CoreDevice.h"
#include "effect/CFXResource.h"
#include "framework/Log.h"
#include "fakes/LoginFakes.h"
#include "fakes/RecordingObject.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "net/CLSock.h"
#include "net/NetHooks.h"
#include "platform/base/Clock.h"
#include "platform/gfx/TestControl.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/ToolTipRender.h"
#include "windows/pregame/LoginInfo.h"
#include "windows/pregame/SelectInstall.h"

namespace gfx = platform::gfx;

namespace {

// The previews: slot i stands at x = 12 i - 18; every call is written down.
class RecordingPreviews : public SelectPreviewModels {
public:
    // The call is written down before failBuild is looked at, so a refused build still shows in
    // calls while built and equipmentSeen keep their old values.
    bool Build(int slot, const CharacterSummary& s, const uint8_t* equipment, bool) override {
        calls.push_back("build " + std::to_string(slot) + " " + s.Name());
        if (failBuild)
            return false;
        built[slot] = true;
        equipmentSeen[slot] = EquipmentItemId(equipment, 0);
        return true;
    }
    bool Exists(int slot) override { return built[slot]; }
    void Play(int slot, int number) override {
        calls.push_back("play " + std::to_string(slot) + " " + std::to_string(number));
    }
    // Hands out the end code once and then falls back to 0, so a finished animation is seen by a
    // single update. A code that stayed set would end the following animation too.
    int Advance(int slot) override {
        const int code = endCode[slot];
        endCode[slot] = 0;
        return code;
    }
    void Draw(int slot) override { drawn.push_back("draw " + std::to_string(slot)); }
    void DrawShadow(int slot) override { drawn.push_back("shadow " + std::to_string(slot)); }
    // Slots 0 to 3 give x = -18, -6, 6 and 18, spread evenly about the centre. ClickSlot projects
    // the same point, so the click and the window's picking agree on where a slot stands.
    gfx::D3DXVECTOR3 PickPosition(int slot) override { return {12.0f * slot - 18.0f, 7.5f, 0}; }
    void Release(int slot) override {
        built[slot] = false;
        calls.push_back("release " + std::to_string(slot));
    }
    // Set by Build and cleared by Release. The tests read it to learn whether the window still
    // holds a model for a slot.
    bool built[4] = {};
    int64_t equipmentSeen[4] = {};
    // Filled by EndAnimation and consumed by Advance; 0 means that nothing has ended.
    int endCode[4] = {};
    bool failBuild = false;
    std::vector<std::string> calls;
    std::vector<std::string> drawn;  // the draws and shadow passes of the scene
};

// The values a test may vary in a character reply; the defaults give an ordinary, unblocked
// character in slot 0. items maps an equipment entry's index to the item id stored there.
struct EntryFields {
    int slot = 0;
    std::string name = "Hero";
    int kind = 1, cls = 1;
    int32_t pose = 0, block = 0;
    std::map<int, int64_t> items;
};

// Builds a packet with a six-byte header: two zero bytes, then the opcode and the payload size,
// low byte first. Opcode 6356 (0x18D4) becomes D4 18. The size is taken before the padding is
// added, so the header counts the payload alone.
std::vector<uint8_t> Packet(uint16_t opcode, std::vector<uint8_t> payload) {
    std::vector<uint8_t> p = {0, 0, uint8_t(opcode), uint8_t(opcode >> 8), uint8_t(payload.size()),
                              uint8_t(payload.size() >> 8)};
    p.insert(p.end(), payload.begin(), payload.end());
    p.resize(p.size() + 64);  // the dispatcher's buffer is zero past the packet
    return p;
}

// Writes low byte first at an offset that need not be aligned; b must already reach at + 4. The
// cast to unsigned makes the shift well defined for negative values: -4 is written as FC FF FF FF.
void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// Reply 17 as the server lays it out (offsets from the start of the header).
std::vector<uint8_t> EntryReply(const EntryFields& f) {
    // Starting from zeros leaves each field that is not set below at 0, and ends a name shorter
    // than its 16 bytes.
    std::vector<uint8_t> b(kEntryReplySize, 0);
    b[2] = 17;
    // The size field leaves out the six header bytes, as Packet does.
    const size_t payload = kEntryReplySize - 6;
    b[4] = uint8_t(payload);
    b[5] = uint8_t(payload >> 8);
    // The narrowing is wanted: 0xFE goes out as one byte, which a signed read turns into -2.
    b[6] = uint8_t(f.slot);
    // A name of 16 characters or more fills the field without a terminator, so the reader has to
    // limit the length itself.
    std::memcpy(&b[7], f.name.c_str(), std::min<size_t>(f.name.size(), 16));
    b[7 + 44] = uint8_t(f.cls);
    b[7 + 51] = uint8_t(f.kind);
    // Entries are 88 bytes apart from offset 191, with the id 8 bytes in. Entry 13 has its id at
    // 191 + 13 * 88 + 8 = 1343, an odd offset, hence the copy instead of a 64-bit store.
    for (const auto& [entry, id] : f.items)
        std::memcpy(&b[191 + size_t(entry) * 88 + 8], &id, 8);
    Put32(b, 2831, f.pose);
    Put32(b, 2835, f.block);
    // Padding comes last so that the size written above does not include it.
    b.resize(b.size() + 64);
    return b;
}

// Packs integers into a payload, four bytes each, low byte first: {1, 0} becomes 01 00 00 00 00 00
// 00 00.
std::vector<uint8_t> I32s(std::initializer_list<int32_t> values) {
    std::vector<uint8_t> b(values.size() * 4);
    size_t at = 0;
    for (int32_t v : values) {
        Put32(b, at, v);
        at += 4;
    }
    return b;
}

class SelectTest : public ::testing::Test {
protected:
    // Previews, clock, parser and connection have to be in place before Make, because the
    // constructor of the window already sends the list request.
    void SetUp() override {
        world = std::make_unique<logintest::LoginWorld>();
        imeView = std::make_unique<CImeView>();
        ResetSelectValuesForTests();
        SetSelectPreviewModels(&previews);
        platform::base::SetClockSource(&clock);
        parser = std::make_unique<fakes::RecordingObject>("parser");
        SetCharParserObject(parser.get());
        auto* sock = new CLSock;
        ASSERT_TRUE(sock->Connect("127.0.0.1", 5000));
        SetGameConnection(sock);
        std::strcpy(Login().versionText, "227");
        // Two different bytes make the byte order visible: DeleteCodes expects 03 at offset 10 and
        // 02 at offset 11.
        Login().ownId = 0x0203;
    }
    // The window goes first, while the previews, the clock and the world it works with still
    // exist. A test whose window has already gone must have set the pointer to null, or it would
    // be deleted twice here.
    void TearDown() override {
        delete window;
        window = nullptr;
        SetCharParserObject(nullptr);
        parser.reset();
        platform::base::SetClockSource(nullptr);
        SetSelectPreviewModels(nullptr);
        ResetSelectValuesForTests();
        // The shortcut file lies on the real disk and would otherwise be found by a later test.
        std::remove(kShortcutFile);
        imeView.reset();
        world.reset();
    }
    // Overwrites the pointer without deleting an earlier window, so a test that calls this again
    // must delete the first one itself.
    InterSelect& Make() {
        window = new InterSelect();
        return *window;
    }
    // The game packets the client sent (payloads with their header), in order.
    std::vector<std::vector<uint8_t>> Sent() {
        // Each frame on the wire has four bytes in front, the packet length in bytes 2 and 3, then
        // the packet and two bytes behind it. A packet of 54 bytes therefore moves the position on
        // by 4 + 54 + 2 = 60.
        std::vector<std::vector<uint8_t>> out;
        const auto& s = world->wire().sent;
        size_t at = 0;
        while (at + 4 <= s.size()) {
            const size_t n = s[at + 2] | s[at + 3] << 8;
            out.emplace_back(s.begin() + long(at + 4), s.begin() + long(at + 4 + n));
            at += 4 + n + 2;
        }
        // Emptying the wire makes the next call return just what was sent in between. Tests also
        // call Sent for this effect alone, to drop the list request before the step they check.
        world->wire().sent.clear();
        return out;
    }
    // Drains the wire as Sent does, so the packets' contents can't be read afterwards.
    std::vector<int> SentOpcodes() {
        std::vector<int> ops;
        for (const auto& p : Sent())
            ops.push_back(p[2] | p[3] << 8);
        return ops;
    }
    // The window gets a bare pointer to the bytes. A temporary packet is good enough here, since
    // it lives until the call returns.
    void Feed(const std::vector<uint8_t>& packet) {
        window->OnMessage(ObjectMessageKind::kServerPacket, intptr_t(packet.data()), 0);
    }
    // The characters of slots 0..n-1, poses as given.
    void FeedCharacters(int n, std::vector<int32_t> poses = {0, 1, 2, 0}) {
        // The default poses cover four slots; a larger n would need a longer list, because poses
        // is indexed without a check.
        for (int i = 0; i < n; ++i) {
            EntryFields f;
            f.slot = i;
            f.name = "C" + std::to_string(i);
            f.pose = poses[size_t(i)];
            Feed(EntryReply(f));
        }
    }
    // A click where slot i stands on screen.
    void ClickSlot(int slot) {
        // Takes the preview's position through the window's own view and projection. The result
        // runs from -1 to 1 on both axes, so (0, 0) lands in the middle of the screen; y is turned
        // round because screen rows count downwards.
        const gfx::D3DXVECTOR3 p = previews.PickPosition(slot);
        gfx::D3DXMATRIX vp;
        gfx::D3DXMatrixMultiply(&vp, &window->view, &window->projection);
        gfx::D3DXVECTOR3 clip;
        gfx::D3DXVec3TransformCoord(&clip, &p, &vp);
        world->shell.mouseX = int((clip.x + 1) * 0.5f * float(world->shell.screenW));
        world->shell.mouseY = int((1 - clip.y) * 0.5f * float(world->shell.screenH));
        window->OnMessage(UiMessageKind::kPress, 0, 0);
    }
    void EndAnimation(int slot) {
        // The code waits in the previews until the update below makes the window ask for it
        // through Advance.
        previews.endCode[slot] = 0xFFFC;
        window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    }
    void TypeCode(const char* code) {
        // Needs a selected slot whose animation has ended, otherwise the delete dialog does not
        // open. The code is put straight into the input view's text, and the update afterwards
        // lets the window take it over into its digit boxes.
        window->OnButton(SelectId::kDelete);
        window->OnButton(SelectId::kConfirm);
        std::strcpy(TheImeView()->text, code);
        window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    }

    std::unique_ptr<logintest::LoginWorld> world;
    std::unique_ptr<CImeView> imeView;
    RecordingPreviews previews;
    // Time stands still unless a test advances it, so anything that depends on elapsed time
    // happens at an exact step.
    platform::base::ManualClock clock{1000};
    std::unique_ptr<fakes::RecordingObject> parser;
    // Held as a raw pointer because the window can also destroy itself, as it does on entering the
    // game; the test then has to clear it.
    InterSelect* window = nullptr;
};

TEST_F(SelectTest, AsksForTheListAndWaitsForIt) {
    Make();
    EXPECT_EQ(SentOpcodes(), std::vector<int>{SelectOpcode::kList});
    EXPECT_TRUE(window->waitingForList);
    EXPECT_EQ(Select().selectedSlot, kNoSelectedSlot);
}

// Without a tooltip renderer the window makes its own and forgets it when it goes; one that is
// there already is kept.
TEST_F(SelectTest, MakesTheTooltipRendererWhenThereIsNone) {
    // The renderer is a global, so the test first makes sure that none is left from before.
    ASSERT_EQ(ToolTipRenderer(), nullptr);
    Make();
    ASSERT_NE(ToolTipRenderer(), nullptr);
    EXPECT_EQ(ToolTipRenderer()->owner, window);
    delete window;
    window = nullptr;
    EXPECT_EQ(ToolTipRenderer(), nullptr);
    // This one has no owner and lives on the stack. The window must neither replace it nor clear
    // the global when it closes.
    CToolTipRender shared(nullptr);
    SetToolTipRenderer(&shared);
    Make();
    EXPECT_EQ(ToolTipRenderer(), &shared);
    delete window;
    window = nullptr;
    EXPECT_EQ(ToolTipRenderer(), &shared);
    // The global must not outlive the local object it points to.
    SetToolTipRenderer(nullptr);
}

TEST_F(SelectTest, ListReplies) {
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        // 0 means that no message came up. The state 2 expected for an empty list is also the one
        // DeleteReplies expects after the last character is deleted.
        int messageState;
        bool stored;
        int pose;
    };
    EntryFields high;
    // A pose outside the table is brought back into it instead of the character being refused: 7
    // is stored as 2 and -4 as 1. Both characters still get animation 1.
    high.pose = 7;
    EntryFields negative;
    negative.pose = -4;
    EntryFields outside;
    outside.slot = 4;
    EntryFields below;
    below.slot = 0xFE;  // -2 as the signed byte
    std::vector<uint8_t> truncated = EntryReply(EntryFields{});
    // The bytes of a whole character are still in the buffer. The window can refuse this packet
    // only by going by the size in the header.
    truncated[4] = 100;  // the header says 100 bytes: too short for a character
    truncated[5] = 0;
    const std::vector<Case> cases = {
        {"no character", Packet(17, {0xFF}), 2, false, 0},
        {"pose above the table", EntryReply(high), 0, true, 2},
        {"negative pose", EntryReply(negative), 0, true, 1},
        {"slot 4", EntryReply(outside), 0, false, 0},
        {"slot -2", EntryReply(below), 0, false, 0},
        {"truncated", truncated, 0, false, 0},
        {"header only", Packet(17, {}), 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        previews.calls.clear();
        Feed(c.packet);
        EXPECT_EQ(window->messageState, c.messageState);
        EXPECT_EQ(previews.built[0], c.stored);
        if (c.stored) {
            EXPECT_EQ(window->slots[0].pose, c.pose);
            EXPECT_EQ(previews.calls, (std::vector<std::string>{"build 0 Hero", "play 0 1"}));
            EXPECT_FALSE(window->waitingForList);
        }
        delete window;
        window = nullptr;
        // The recorder is replaced after the window is deleted, so releases made while closing
        // don't leak into the next case.
        previews = RecordingPreviews{};
    }
}

TEST_F(SelectTest, EquipmentIdsAreNormalisedAsTheyArrive) {
    Make();
    EntryFields f;
    // The same id stands in entries 0 and 12, so the entry's index must decide. Entry 0 loses
    // 20000 (10320001 to 10300001) and entry 13 loses 20000000 (3022000123 to 3002000123).
    f.items = {{0, 10320001}, {12, 10320001}, {13, 3022000123LL}, {14, 10310001}};
    Feed(EntryReply(f));
    const uint8_t* e = SlotEquipment(0);
    EXPECT_EQ(EquipmentItemId(e, 0), 10300001);
    EXPECT_EQ(EquipmentItemId(e, 12), 10320001);  // entry 12 is left alone
    EXPECT_EQ(EquipmentItemId(e, 13), 3002000123LL);
    EXPECT_EQ(EquipmentItemId(e, 14), 10310001);  // and every entry past 13
    // The previews see the changed id too, which means the ids are normalised before the model is
    // built.
    EXPECT_EQ(previews.equipmentSeen[0], 10300001);
}

TEST_F(SelectTest, AModelThatCannotBeBuiltClosesTheClient) {
    Make();
    // Set after Make, because the models are built when a character reply arrives and not when the
    // window opens.
    previews.failBuild = true;
    Feed(EntryReply(EntryFields{}));
    EXPECT_EQ(world->system.boxes, std::vector<std::string>{"Character Load Fail"});
    EXPECT_EQ(world->system.closes, "C");
    EXPECT_FALSE(window->slots[0].model);
}

TEST_F(SelectTest, ClickSelectsThenTwoClicksEnter) {
    Make();
    FeedCharacters(2);
    Sent();
    previews.calls.clear();
    ClickSlot(0);
    EXPECT_EQ(Select().selectedSlot, 0);
    // A character with pose 0 answers the selection with animation 13; AnotherSlotPutsTheFirstDown
    // shows 10 for pose 1.
    EXPECT_EQ(previews.calls, std::vector<std::string>{"play 0 13"});
    // The panel's state and its texts are checked after a draw, not straight after the click.
    window->OnMessage(UiMessageKind::kDraw, 0, 0);
    EXPECT_TRUE(window->panel->visible);
    EXPECT_STREQ(window->panelBoxes[0]->GetText(), "C0");
    EXPECT_FALSE(window->controlsEnabled);
    ClickSlot(0);  // not pickable while it plays
    window->OnButton(SelectId::kEnter);
    EXPECT_FALSE(window->starting);

    // The end of the selecting animation starts number 17 and gives the controls back. From here
    // on a click on the same slot counts towards entering.
    EndAnimation(0);
    EXPECT_EQ(previews.calls.back(), "play 0 17");
    EXPECT_TRUE(window->controlsEnabled);
    // The first click arms and the second starts. The clock does not move in between, so both
    // clicks fall at the same moment.
    ClickSlot(0);
    EXPECT_TRUE(window->doubleClickArmed);
    EXPECT_FALSE(window->starting);
    ClickSlot(0);
    EXPECT_TRUE(window->starting);
    EXPECT_EQ(Select().enteringSlot, 0);
    EXPECT_STREQ(Select().enteringName, "C0");

    window->OnMessage(UiMessageKind::kUpdate, 0, 0);  // fade reaches 255: the window goes
    window = nullptr;
    // The game start is posted and not delivered directly; the parser receives it when the queue
    // is pumped, after the window has gone.
    world->Pump();
    EXPECT_EQ(parser->received,
              (std::vector<fakes::MessageRecord>{{"parser", kMsgGameStart, 0, 0}}));
}

TEST_F(SelectTest, AnotherSlotPutsTheFirstDown) {
    Make();
    FeedCharacters(2);
    ClickSlot(0);
    EndAnimation(0);
    previews.calls.clear();
    ClickSlot(1);
    // Slot 0 is put down with 21 before slot 1 comes up with 10. Until its animation has ended
    // slot 0 can't be picked, and then it returns to animation 1.
    EXPECT_EQ(previews.calls, (std::vector<std::string>{"play 0 21", "play 1 10"}));
    EXPECT_EQ(Select().selectedSlot, 1);
    EXPECT_EQ(window->slots[0].pickable, 0);
    EndAnimation(0);
    EXPECT_EQ(previews.calls.back(), "play 0 1");
    EXPECT_EQ(window->slots[0].pickable, 1);
}

TEST_F(SelectTest, CreateNeedsAFreeSlot) {
    Make();
    FeedCharacters(4);
    window->OnButton(SelectId::kCreate);
    EXPECT_EQ(SceneControl().sceneState, SceneState::kNone);
    delete window;
    // Clears the select values so that the second half starts without the four characters fed
    // above.
    ResetSelectValuesForTests();
    Make();
    FeedCharacters(3);
    window->OnButton(SelectId::kCreate);
    EXPECT_EQ(SceneControl().sceneState, SceneState::kCreate);
    EXPECT_EQ(SceneControl().sceneObject, window);
    // Going on to the create scene releases the models although the window object still exists.
    EXPECT_FALSE(previews.built[0]);
    // TearDown deletes the window, so the scene control must not keep pointing to it.
    SceneControl().sceneObject = nullptr;
}

TEST_F(SelectTest, DeleteCodes) {
    struct Case {
        // One code is too short and one holds a letter. The last begins with 0 and must be sent as
        // text, since a number would lose that digit.
        const char* code;
        bool sent;
    } cases[] = {{"12345", false}, {"12a456", false}, {"012345", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Make();
        FeedCharacters(2);
        ClickSlot(1);
        EndAnimation(1);
        Sent();
        TypeCode(c.code);
        // Each code shows as a star after typing, also the one with the letter; the check comes
        // when OK is pressed.
        EXPECT_STREQ(window->digitBoxes[0]->GetText(), "*");
        window->OnButton(SelectId::kCodeOk);
        const auto sent = Sent();
        if (!c.sent) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(window->messageState, 3);
            EXPECT_FALSE(Select().deleteReplyPending);
        } else {
            // Six header bytes and 48 of payload: the version at 6, the own id at 10, the slot at
            // 14, the code at 18 and the character's name at 38. Bytes that are not set must be
            // zero.
            std::vector<uint8_t> golden(54, 0);
            golden[2] = 30;
            golden[4] = 48;
            golden[6] = 227;
            golden[10] = 0x03;
            golden[11] = 0x02;
            golden[14] = 1;
            std::memcpy(&golden[18], "012345", 6);
            std::memcpy(&golden[38], "C1", 2);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], golden);
            EXPECT_TRUE(Select().deleteReplyPending);
        }
        delete window;
        window = nullptr;
        ResetSelectValuesForTests();
    }
}

TEST_F(SelectTest, DeleteReplies) {
    struct Case {
        int characters;
        int32_t result;
        int state;
        // Result 1 deletes: with another character left the state is 4, with none left it is 2 as
        // for an empty list. The other results keep the model, and 7 brings up no message at all.
        bool released;
    } cases[] = {{2, 1, 4, true}, {1, 1, 2, true}, {2, 99, 3, false},
                 {2, 9, 5, false}, {2, 999, 6, false}, {2, 7, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Make();
        FeedCharacters(c.characters);
        Select().deleteReplyPending = true;
        // No slot was clicked in this test and the second value is 0; slot 0 is the one whose
        // model goes. The pending mark is cleared whatever the result.
        Feed(Packet(31, I32s({c.result, 0})));
        EXPECT_FALSE(Select().deleteReplyPending);
        EXPECT_EQ(window->messageState, c.state);
        EXPECT_EQ(previews.built[0], !c.released);
        delete window;
        window = nullptr;
        ResetSelectValuesForTests();
        previews = RecordingPreviews{};
    }
}

TEST_F(SelectTest, TheShortcutClearWritesOnlyAMatchingRecord) {
    auto write = [](std::vector<std::string> names) {
        std::FILE* f = std::fopen(kShortcutFile, "wb");
        for (const std::string& n : names) {
            uint8_t record[kShortcutRecordSize];
            // The filler behind the name shows later that the whole record is zeroed and not just
            // its 16 name bytes.
            std::memset(record, 0x11, sizeof record);
            std::memset(record, 0, 16);
            std::memcpy(record, n.c_str(), n.size());
            std::fwrite(record, 1, sizeof record, f);
        }
        std::fclose(f);
    };
    auto read = [] {
        std::FILE* f = std::fopen(kShortcutFile, "rb");
        std::vector<uint8_t> b(4096);
        b.resize(std::fread(b.data(), 1, b.size(), f));
        std::fclose(f);
        return b;
    };
    // The empty record in the middle must not pass for a match when a name is not found.
    write({"Alpha", "", "Beta"});
    const auto before = read();
    EXPECT_FALSE(ClearShortcutRecordOf(kShortcutFile, "Gamma"));
    EXPECT_EQ(read(), before);  // no empty record blanked, nothing appended
    EXPECT_TRUE(ClearShortcutRecordOf(kShortcutFile, "Beta"));
    const auto after = read();
    ASSERT_EQ(after.size(), before.size());
    // Beta is the third record, so the bytes from 2 * kShortcutRecordSize on must be zero and
    // those before it unchanged.
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], i >= 2 * kShortcutRecordSize ? 0 : before[i]) << i;
}

TEST_F(SelectTest, ABlockedSlotCannotBeEnteredOrDeleted) {
    Make();
    EntryFields f;
    f.block = 1;
    Feed(EntryReply(f));
    // A blocked character can still be selected. Deleting is then refused without a dialog, and
    // the click that would arm the entry opens the blocked notice instead; closing it drops the
    // selection.
    ClickSlot(0);
    EndAnimation(0);
    window->OnButton(SelectId::kDelete);
    EXPECT_FALSE(window->deleteConfirmOpen);
    ClickSlot(0);
    EXPECT_TRUE(window->blockedOpen);
    window->OnButton(SelectId::kEnter);
    EXPECT_FALSE(window->starting);
    window->OnButton(SelectId::kBlockedOk);
    EXPECT_FALSE(window->blockedOpen);
    EXPECT_EQ(Select().selectedSlot, kNoSelectedSlot);
}

TEST_F(SelectTest, KeepAliveEveryTenSecondsAlsoUnderADialog) {
    Make();
    FeedCharacters(1);
    Sent();
    window->OnMessage(UiMessageKind::kUpdate, 0, 0);  // the first update only starts the count
    window->OnButton(SelectId::kMessageOk);
    // Selecting by hand saves the click and its animation, leaving just what the delete dialog
    // needs to open.
    Select().selectedSlot = 0;
    window->controlsEnabled = true;
    window->OnButton(SelectId::kDelete);
    ASSERT_TRUE(window->deleteConfirmOpen);
    std::vector<int> ops;
    // In 25 steps of one second the packet is due after 10 and 20 seconds, which gives two; a
    // third would need 30.
    for (int i = 0; i < 25; ++i) {
        clock.Advance(1000);
        window->OnMessage(UiMessageKind::kUpdate, 0, 0);
        for (int op : SentOpcodes())
            ops.push_back(op);
    }
    EXPECT_EQ(ops, (std::vector<int>{176, 176}));
}

TEST_F(SelectTest, QueueNotices) {
    struct Case {
        std::vector<int32_t> fields;
        // The second field picks the first line, T1541 for 2 and T1540 for 0, 1 missing value or
        // 3; a first field of 3 adds T1542. A reply of {3} has four payload bytes and must read
        // like {3, 0}. The value 5 opens nothing.
        const char* text;  // null: nothing shown
    } cases[] = {{{3}, "T1540\nT1542\n"},       {{3, 0}, "T1540\nT1542\n"},
                 {{1, 3}, "T1540"},             {{3, 2}, "T1541\nT1542\n"},
                 {{2, 2}, "T1541"},             {{3, 3}, "T1540\nT1542\n"},
                 {{3, 5}, nullptr}};
    for (const Case& c : cases) {
        Make();
        std::vector<uint8_t> payload;
        for (int32_t v : c.fields) {
            const auto b = I32s({v});
            payload.insert(payload.end(), b.begin(), b.end());
        }
        Feed(Packet(6356, payload));
        EXPECT_EQ(window->noticeOpen, c.text != nullptr);
        if (c.text) {
            EXPECT_STREQ(window->noticeText->GetText(), c.text);
        }
        window->OnButton(SelectId::kNoticeOk);
        delete window;
        window = nullptr;
    }
}

TEST_F(SelectTest, LeavingForLogin) {
    Make();
    FeedCharacters(1);
    window->OnButton(SelectId::kMessageOk);
    Sent();
    window->OnButton(SelectId::kBack);
    EXPECT_EQ(SentOpcodes(), std::vector<int>{SelectOpcode::kLeave});
    window->OnButton(SelectId::kBack);  // once only
    EXPECT_TRUE(SentOpcodes().empty());
    // A reply of 0 refuses the leave and keeps the scene; 1 leads to the login.
    Feed(Packet(4, I32s({0})));
    EXPECT_EQ(SceneControl().sceneState, SceneState::kNone);
    Feed(Packet(4, I32s({1})));
    EXPECT_EQ(SceneControl().sceneState, SceneState::kLogin);
    SceneControl().sceneObject = nullptr;
}

namespace {
// The observer is a plain function without a place for a pointer to the test, so the lines are
// kept in a static that both can reach.
std::vector<std::string>& SelectLogLines() {
    static std::vector<std::string> lines;
    return lines;
}
void NoteSelectLine(const char* line) {
    SelectLogLines().push_back(line);
}
}  // namespace

// The window holds the effect registry while it is open: it fills it when nobody else holds it
// and says so in the log; closing it leaves the registry to a holder that came meanwhile (the
// game scene's effect manager) and empties it when it was the last.
TEST_F(SelectTest, HoldsTheEffectRegistryWhileOpen) {
    FX::CFXResource& fx = FX::CFXResource::GetInstance();
    // The registry is one object for the whole process. Resetting it here and at the end keeps
    // holders of other tests out of the counts.
    fx.ResetForTests();
    SelectLogLines().clear();
    const LogLineObserver before = SetLogLineObserver(&NoteSelectLine);
    Make();
    EXPECT_EQ(fx.HolderCount(), 1);
    EXPECT_TRUE(fx.IsFilled());
    EXPECT_EQ(std::count(SelectLogLines().begin(), SelectLogLines().end(),
                         "FX::CFXResource::GetInstance().InitializeResource();"),
              1);
    // Makes two holders. Deleting the window must take away one and leave the registry filled; the
    // release further down is then the last and empties it.
    fx.InitializeResource();  // the game scene's holder comes before the window closes
    delete window;
    window = nullptr;
    EXPECT_EQ(fx.HolderCount(), 1);
    EXPECT_TRUE(fx.IsFilled()) << "the other holder keeps it";
    fx.ReleaseResources();
    EXPECT_FALSE(fx.IsFilled());

    Make();
    delete window;
    window = nullptr;
    EXPECT_EQ(fx.HolderCount(), 0);
    EXPECT_FALSE(fx.IsFilled()) << "the window was the last holder";
    // The earlier observer is put back so that later tests don't write into this list.
    SetLogLineObserver(before);
    fx.ResetForTests();
}

TEST_F(SelectTest, ReEntryPostsTheGameStartAtOnce) {
    InstallSelectScreen();
    Select().enteringSlot = 2;
    // With this sub state and a slot already being entered, the scene change skips the screen: no
    // window is created, slot 2 is selected and its map is replaced. The fixture's window stays
    // null throughout.
    SceneControl().subState = kSubStateChangeServer;
    SceneControl().SetState(SceneState::kSelect);
    SceneControl().Process();
    EXPECT_EQ(SceneControl().sceneObject, nullptr);
    EXPECT_TRUE(SentOpcodes().empty());  // no list asked for
    EXPECT_EQ(Select().selectedSlot, 2);
    EXPECT_EQ(SlotSummary(2).MotionId(), kChangeServerMap);
    world->Pump();
    EXPECT_EQ(parser->received,
              (std::vector<fakes::MessageRecord>{{"parser", kMsgGameStart, 0, 0}}));
}

TEST(SelectRules, CameraDistances) {
    struct Case {
        int w, h;
        // frame is the distance without the third argument and build the one with it set. They
        // differ at 1680x1050, 1680x1260 and 1920x1080; 640x480 gives -52 for both.
        float frame, build;
    } cases[] = {{1280, 720, -34.5f, -34.5f}, {1280, 768, -39.5f, -39.5f},
                 {1280, 800, -42.5f, -42.5f}, {1280, 1024, -52, -52},
                 {1680, 1050, -45, -52},      {1680, 1260, -43, -52},
                 {800, 600, -52, -52},        {1024, 600, -42.5f, -42.5f},
                 {1920, 1080, -52, -42},      {640, 480, -52, -52}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(SelectCameraDistance(c.w, c.h), c.frame) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(SelectCameraDistance(c.w, c.h, true), c.build) << c.w << "x" << c.h;
    }
}

TEST(SelectRules, ModelColours) {
    EXPECT_EQ(ModelColourFromCode(0), 0u);
    EXPECT_EQ(ModelColourFromCode(3), 0xFF351458u);
    EXPECT_EQ(ModelColourFromCode(6), 0u);
    // With the top bit set the code carries three five-bit channels, each widened by a shift of 3:
    // 31 becomes F8, 1 becomes 08 and 2 becomes 10, with full alpha in front. Small codes like 3
    // give a fixed colour instead.
    EXPECT_EQ(ModelColourFromCode(0x8000 | 31 << 10 | 1 << 5 | 2), 0xFFF80810u);
}

TEST(SelectRules, ListItemIds) {
    struct Case {
        int64_t in, out;
    } cases[] = {{2000000001LL, 2000000001LL}, {2020000005LL, 2000000005LL},
                 {2010000005LL, 2000000005LL}, {2030000005LL, 2030000005LL},
                 {1000123, 1000123},           {1020123, 1000123},
                 {1010123, 1000123},           {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(NormaliseListItemId(c.in), c.out) << c.in;
}

// The slot models' shadows: with the shadow option on and a depth buffer with stencil bits, each
// model's volume is marked before any model is drawn, and one quad darkens the marks.
TEST_F(SelectTest, SlotModelsCastTheirShadowsFirstWhenTheStencilAndTheOptionAllow) {
    struct Case {
        gfx::D3DFORMAT depth;
        bool option;
        bool shadows;
    };
    for (const Case c : {Case{gfx::D3DFMT_D24S8, true, true}, Case{gfx::D3DFMT_D24S8, false, false},
                         Case{gfx::D3DFMT_D16, true, false}}) {
        SCOPED_TRACE(std::to_string(c.depth) + (c.option ? " on" : " off"));
        fakes::CoreDevice dev(false, c.depth);
        Options().bShadow = c.option ? 1 : 0;
        // The window is made once, under the first device, and then drawn with each device in
        // turn. The option and the depth format are therefore judged at drawing time.
        if (!window) {
            Make();
            FeedCharacters(2);
        }
        previews.drawn.clear();
        dev.device->BeginScene();
        // Cleared after BeginScene so that the count below covers this one draw.
        gfx::ClearDeviceLog(dev.device);
        window->OnMessage(UiMessageKind::kDraw, 0, 0);
        int quads = 0;
        for (const std::string& l : gfx::DeviceLog(dev.device))
            quads += l == "SetFVF 0x44";
        dev.device->EndScene();
        const std::vector<std::string> expected =
            c.shadows ? std::vector<std::string>{"shadow 0", "shadow 1", "draw 0", "draw 1"}
                      : std::vector<std::string>{"draw 0", "draw 1"};
        EXPECT_EQ(previews.drawn, expected);
        EXPECT_EQ(quads, c.shadows ? 1 : 0) << "the darkening quad";
    }
    // The options are global; this leaves the shadows on for the tests that follow.
    Options().bShadow = 1;
}

}  // namespace
