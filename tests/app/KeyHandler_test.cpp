/*
 * Checks how key state turns into messages for registered receivers, and how Print Screen turns
 * into numbered files on disk. The dispatch tests register recording objects for a key, set its
 * state with SetKey and let Frame run a pass. Messages then sit in the object's own list and in a
 * shared journal, which keeps the order between receivers. Kind 3 is a press, 7 a hold, 6 a
 * release and 1049 a second press soon after a release. A state change shows only in the next
 * Frame, so the order of the two calls is the scenario.
 */
#include "app/KeyHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/CDirectInput.h"
#include "fakes/InputFakes.h"
#include "framework/ObjectList.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/Image.h"
#include "platform/gfx/image/ImageCodec.h"

using fakes::MessageRecord;
using fakes::RecordingObject;

namespace {

constexpr int kEnter = 0x1C;
constexpr int kLeft = kKeyMouseLeft;

// Keeps only the message kinds, in order of arrival, so that a test compares the whole sequence
// and also notices a message too many.
std::vector<int> Kinds(const RecordingObject& o) {
    std::vector<int> out;
    for (const MessageRecord& r : o.received)
        out.push_back(r.kind);
    return out;
}

class KeyDispatch : public fakes::InputFixture {};

TEST_F(KeyDispatch, PressHoldReleaseAndTheSecondPressWindow) {
    RecordingObject a("a");
    // Slots 0 to 9 are kept for priority entries, so the first plain registration lands in slot
    // 10, and its handle is that slot number.
    ASSERT_EQ(AddKeyHandler(kEnter, &a), 10u);

    SetKey(kEnter, true);
    // Three frames with the key down give one press and then a hold for each further frame: 3, 7,
    // 7.
    Frame();
    Frame();
    Frame();
    SetKey(kEnter, false);
    Frame(150);  // release; the next press comes 150 ms later
    EXPECT_EQ(Kinds(a), (std::vector<int>{3, 7, 7, 6}));

    a.received.clear();
    // 150 ms after the release is still inside the double-press window: 1049 comes first, and the
    // ordinary press follows it rather than being replaced.
    SetKey(kEnter, true);
    Frame();
    EXPECT_EQ(Kinds(a), (std::vector<int>{1049, 3}));

    a.received.clear();
    SetKey(kEnter, false);
    // The list was cleared before this release, so the 6 expected below belongs to it. After 250
    // ms the window has passed and no 1049 precedes the 3.
    Frame(250);
    SetKey(kEnter, true);
    Frame();
    EXPECT_EQ(Kinds(a), (std::vector<int>{6, 3})) << "250 ms later only a press";
    for (const MessageRecord& r : a.received)
        EXPECT_EQ(r.param, kEnter);
}

TEST_F(KeyDispatch, WindowsFirstAndEveryRegistrationGetsItsOwnMessages) {
    RecordingObject general("general");
    RecordingObject window("window", ObjectClassId::kFrameWindow);
    EXPECT_EQ(AddKeyHandler(kLeft, &general), 10u);
    EXPECT_EQ(AddKeyHandler(kLeft, &general), 11u);
    // Windows have a list of their own whose slots also start at 10; the extra bit in the handle
    // tells the two lists apart.
    EXPECT_EQ(AddKeyHandler(kLeft, &window), 10u | kWindowListHandleBit);

    fakes::Journal().clear();
    SetKey(kLeft, true);
    Frame();
    // The window was registered last but is served first. The general object has two entries for
    // the key and so gets the press twice.
    const std::vector<MessageRecord> want = {
        {"window", 3, kLeft, 0}, {"general", 3, kLeft, 0}, {"general", 3, kLeft, 0}};
    EXPECT_EQ(fakes::Journal(), want);

    // The window's entry releases while the general ones are held down by their own flags.
    fakes::Journal().clear();
    SetKey(kLeft, false);
    Frame();
    EXPECT_EQ(fakes::Journal().size(), 3u);
    for (const MessageRecord& r : fakes::Journal())
        EXPECT_EQ(r.kind, 6);
}

TEST_F(KeyDispatch, AReceiverDestroyedInItsHandlerIsNeverCalledAgain) {
    auto* doomed = new RecordingObject("doomed");
    bool destroyed = false;
    // The object's own record is destroyed with it, so its end is observed through this flag and
    // its messages through the journal.
    doomed->destroyedFlag = &destroyed;
    // Neither self nor a capture is read after the delete, because the stored lambda goes away
    // together with the object.
    doomed->onMessage = [](RecordingObject& self, int kind, intptr_t, intptr_t) {
        if (kind == 3)
            delete &self;
        return 1;
    };
    RecordingObject after("after");
    AddKeyHandler(kEnter, doomed);
    AddKeyHandler(kEnter, doomed);  // a second entry of the same receiver, later in the list
    AddKeyHandler(kEnter, &after);

    fakes::Journal().clear();
    SetKey(kEnter, true);
    Frame();
    EXPECT_TRUE(destroyed);
    // The entries sat in slots 10, 11 and 12. The press at slot 10 destroys the receiver, slot 11
    // is emptied before the pass gets there, and slot 12 is still served.
    const std::vector<MessageRecord> want = {{"doomed", 3, kEnter, 0}, {"after", 3, kEnter, 0}};
    EXPECT_EQ(fakes::Journal(), want);
    EXPECT_EQ(GeneralKeyList().GetAt(10), nullptr);
    EXPECT_EQ(GeneralKeyList().GetAt(11), nullptr);

    fakes::Journal().clear();
    Frame();
    EXPECT_EQ(fakes::Journal(), (std::vector<MessageRecord>{{"after", 7, kEnter, 0}}));
}

TEST_F(KeyDispatch, AWindowReplacedDuringItsPressGetsItsOwnPressNextFrame) {
    // The first window closes on the press and opens a second one, whose registration lands in
    // the freed slot (possibly at the same address); the new entry must not inherit the press.
    std::unique_ptr<RecordingObject> second;
    auto* first = new RecordingObject("first");
    first->onMessage = [&second](RecordingObject& self, int kind, intptr_t, intptr_t) {
        if (kind == 3) {
            std::unique_ptr<RecordingObject>* out = &second;  // the capture dies with self
            delete &self;
            *out = std::make_unique<RecordingObject>("second");
            AddKeyHandler(kEnter, out->get());
        }
        return 1;
    };
    AddKeyHandler(kEnter, first);
    SetKey(kEnter, true);
    Frame();
    ASSERT_TRUE(second);
    // The new entry sits in slot 10, the slot being served when it was made, and must get nothing
    // in this pass.
    EXPECT_TRUE(second->received.empty());
    ASSERT_NE(GeneralKeyList().GetAt(10), nullptr);
    EXPECT_EQ(GeneralKeyList().GetAt(10)->down, 0);
    // The key has been down for a frame already, yet the new entry gets a press and not a hold:
    // the choice follows the entry's own down flag, which is still 0.
    Frame();
    EXPECT_EQ(Kinds(*second), std::vector<int>{3});
}

// The pass reads the list as it stands. The new entry goes to slot 11, behind the opener in slot
// 10, so the same pass still reaches it and delivers its press.
TEST_F(KeyDispatch, RegistrationDuringDispatchIsVisitedInTheSamePassWhenItLandsLater) {
    RecordingObject opener("opener"), late("late");
    opener.onMessage = [&late](RecordingObject&, int kind, intptr_t, intptr_t) {
        if (kind == 3)
            AddKeyHandler(kEnter, &late);
        return 1;
    };
    AddKeyHandler(kEnter, &opener);
    SetKey(kEnter, true);
    Frame();
    EXPECT_EQ(Kinds(late), std::vector<int>{3});
    Frame();
    EXPECT_EQ(Kinds(late), (std::vector<int>{3, 7}));
    EXPECT_EQ(Kinds(opener), (std::vector<int>{3, 7}));
}

TEST_F(KeyDispatch, SkippedAndDisabledEntries) {
    RecordingObject a("a"), b("b");
    // This object holds no place in the object table. Its entry can be added, but dispatch does
    // not deliver to it.
    RecordingObject unregistered("unregistered", 0, /*noRegister=*/true);
    AddKeyHandler(kEnter, &a);
    const uint32_t hb = AddKeyHandler(0x1D, &b);
    AddKeyHandler(kEnter, &unregistered);
    ASSERT_NE(DisableKeyHandler(0x1D), nullptr);
    SetKey(kEnter, true);
    SetKey(0x1D, true);
    Frame();
    EXPECT_EQ(Kinds(a), std::vector<int>{3});
    EXPECT_TRUE(b.received.empty());
    EXPECT_TRUE(unregistered.received.empty());
    // Enabling finds the entry by its key and returns the same entry that the handle leads to, so
    // disabling had left it in its slot.
    EXPECT_EQ(EnableKeyHandler(0x1D), GeneralKeyList().GetAt(int(hb)));
    Frame();
    // The key went down while the entry was disabled, so its down flag was never set and the first
    // enabled frame counts as a press.
    EXPECT_EQ(Kinds(b), std::vector<int>{3});

    // A receiver whose table slot now holds another object is not called.
    SetObjectSlot(a.slotIndex, &b);
    a.received.clear();
    Frame();
    EXPECT_TRUE(a.received.empty());
    // The table is put back before the objects go out of scope, so that the slot names its real
    // owner again.
    SetObjectSlot(a.slotIndex, &a);
}

TEST_F(KeyDispatch, FrontBackAndFullLists) {
    RecordingObject o("o");
    // Front slots fill in the order of registration: asking for position 0 on the fourth call
    // still yields slot 3, just as position 5 does for the others.
    for (int i = 0; i < kKeyListFrontSlots; ++i)
        EXPECT_EQ(AddPriorityKeyHandler(i + 1, &o, i == 3 ? 0 : 5), uint32_t(i));
    // With the ten front slots taken, the call returns 0 and shows a box. Slot 0 has the handle 0
    // as well, so the value alone does not mark a failure.
    EXPECT_EQ(AddPriorityKeyHandler(20, &o, 1), 0u);
    ASSERT_EQ(platform::base::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::base::RecordedMessageBoxes()[0].text,
              "keyhandler full! lstHandler count = 10");
    // Back entries fill from the end of the list downwards: 6399 first, then 6398.
    EXPECT_EQ(AddPriorityKeyHandler(21, &o, kKeyListBackPosition), 6399u);
    EXPECT_EQ(AddPriorityKeyHandler(22, &o, kKeyListBackPosition), 6398u);
    // Ten front slots and two back entries make 12.
    EXPECT_EQ(GeneralKeyList().CountUsed(), 12);

    // Reset forgets without deleting; the entries stay owned by the test then.
    std::vector<std::unique_ptr<KeyHandlerEntry>> kept;
    // The pointers have to be collected before the reset, since the list gives no way to reach the
    // entries afterwards. Walking upwards puts slot 0 first in kept.
    for (int i = 0; i < kKeyListSize; ++i)
        if (KeyHandlerEntry* e = GeneralKeyList().GetAt(i))
            kept.emplace_back(e);
    ResetKeyHandlers();
    EXPECT_EQ(GeneralKeyList().GetAt(0), nullptr);
    // The front slots count as used even when they are empty, so a cleared list reports 10 and not
    // 0.
    EXPECT_EQ(GeneralKeyList().CountUsed(), 10);
    EXPECT_EQ(kept[0]->key, 1) << "forgotten, not deleted";
}

// An object's end takes every one of its entries, wherever they sit (front, plain and back
// slots), after other entries came and went around them, and leaves everyone else's.
TEST_F(KeyDispatch, AnObjectsEndRemovesExactlyItsEntries) {
    RecordingObject a("a"), b("b");
    // Keys 1 to 6 land in slots 0, 10, 11, 6399, 12 and 13. Removing key 2 frees slot 10 for key
    // 7, and key 8 goes to 6398.
    AddPriorityKeyHandler(1, &a, 0);
    AddKeyHandler(2, &b);
    AddKeyHandler(3, &a);
    AddPriorityKeyHandler(4, &a, kKeyListBackPosition);
    AddKeyHandler(5, &b);
    AddKeyHandler(6, &a);
    RemoveKeyHandler(2);  // a slot freed among a's, then taken by a again
    AddKeyHandler(7, &a);
    AddPriorityKeyHandler(8, &b, kKeyListBackPosition);
    RemoveObjectKeyHandlers(&a);
    std::vector<int> left;
    for (int i = 0; i < kKeyListSize; ++i)
        if (KeyHandlerEntry* e = GeneralKeyList().GetAt(i)) {
            EXPECT_EQ(e->receiver, &b) << "key " << e->key;
            left.push_back(e->key);
        }
    // Slots 12 and 6398 are what remains, read in slot order.
    EXPECT_EQ(left, (std::vector<int>{5, 8}));
    RemoveObjectKeyHandlers(&b);
    EXPECT_EQ(GeneralKeyList().CountUsed(), kKeyListFrontSlots);
    for (int i = 0; i < kKeyListSize; ++i)
        EXPECT_EQ(GeneralKeyList().GetAt(i), nullptr) << i;
}

TEST_F(KeyDispatch, ReleaseHandlerKeyClearsTheKeyAndTheDownFlag) {
    RecordingObject a("a");
    AddKeyHandler(kEnter, &a);
    SetKey(kEnter, true);
    Frame();
    // Both effects are checked without another Frame, so they come from the call itself and not
    // from a dispatch pass.
    ReleaseHandlerKey(&a, kEnter);
    EXPECT_EQ(KeyStateTable()[kEnter], 0);
    EXPECT_EQ(GeneralKeyList().GetAt(10)->down, 0);
}

// ---- Print Screen ----

class PrintScreen : public fakes::InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        root = ::testing::TempDir() + "capture_root_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Numbering depends on what the capture folder holds, so leftovers of an earlier run are
        // removed before the root is set.
        platform::fs::RemoveTree(root);
        platform::fs::CreateDirectories(root);
        SetCaptureRoot(root);
        SetScreenshotWriter([this](const std::string& path) {
            ++shots;
            namespace img = platform::gfx::image;
            img::Image picture = img::Image::Create(img::Format::A8R8G8B8, 8, 8);
            return img::SaveToFile(path, picture, img::FileFormat::Jpg) == img::Status::Ok;
        });
    }
    // The capture folder and its pictures go with the test.
    void TearDown() override {
        // The writer captures this fixture, so it is taken out before the fixture goes away.
        SetScreenshotWriter(nullptr);
        platform::fs::RemoveTree(root);
        InputFixture::TearDown();
    }
    // A missing file gives an empty vector, which the tests use as the sign that nothing was
    // written.
    std::vector<uint8_t> Read(const std::string& name) {
        std::vector<uint8_t> bytes;
        platform::fs::ReadWholeFile(root + "/datas/capture/" + name, bytes);
        return bytes;
    }
    // Little-endian read: the bytes 01 00 00 00 give 1. Four bytes must be present from the given
    // offset, as there is no range check.
    static uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    }
    std::string root;
    int shots = 0;
};

TEST_F(PrintScreen, OncePerPressWithNumberedFiles) {
    SetKey(kKeyPrintScreen, true);
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(shots, 1);
    SetKey(kKeyPrintScreen, false);
    Frame();  // the release frees the latch: the next press takes a second shot
    SetKey(kKeyPrintScreen, true);
    Frame();
    EXPECT_EQ(shots, 2);

    // The counter file holds the number used last, not the next one: numbering starts at 0, so two
    // shots leave 1.
    EXPECT_EQ(U32(Read("TRcapture.cfg"), 0), 1u);
    const std::vector<uint8_t> jpg = Read("TRcapture00001.jpg");
    ASSERT_GE(jpg.size(), 3u);
    // FF D8 is the marker every JPEG file starts with.
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[1], 0xD8);
    EXPECT_FALSE(Read("TRcapture00000.jpg").empty());

    const std::vector<uint8_t> trc = Read("TRcapture00001.trc");
    // The layout is a version (4 bytes), a title padded with zeros up to offset 64, the picture's
    // size (4 bytes), the picture from offset 68, and the records. A picture of 700 bytes with one
    // zero record gives 68 + 700 + 4 = 772.
    ASSERT_EQ(trc.size(), kCaptureHeaderSize + jpg.size() + 4);
    EXPECT_EQ(U32(trc, 0), kCaptureFileVersion);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&trc[4])), kCaptureTitle);
    for (size_t i = 4 + std::string(kCaptureTitle).size(); i < 64; ++i)
        EXPECT_EQ(trc[i], 0);
    EXPECT_EQ(U32(trc, 64), jpg.size());
    EXPECT_TRUE(std::equal(jpg.begin(), jpg.end(), trc.begin() + 68));
    EXPECT_EQ(U32(trc, 68 + jpg.size()), 0u) << "no interface manager: one zero record";
}

TEST_F(PrintScreen, ChatBoxesAppendTheirRecordsAndTheCaptureIsAnnounced) {
    std::vector<std::string> announced;
    SetKeyHandlerLinks({nullptr, [] { return true; },
                        [&announced](const char* line) { announced.push_back(line); }});
    // The box is not registered for any key; the capture reaches it through its class and passes
    // the open file as the parameter.
    RecordingObject box("box", ObjectClassId::kBoxMessage);
    box.onMessage = [](RecordingObject&, int kind, intptr_t param, intptr_t) {
        if (kind == kMsgWriteCaptureRecord)
            std::fputs("chat", reinterpret_cast<std::FILE*>(param));
        return 1;
    };
    SetKey(kKeyPrintScreen, true);
    Frame();
    EXPECT_EQ(announced.size(), 1u);
    const std::vector<uint8_t> trc = Read("TRcapture00000.trc");
    // Guards the step back of four bytes below. The box's text must be the very last thing in the
    // file.
    ASSERT_GE(trc.size(), 4u);
    EXPECT_EQ(std::string(trc.end() - 4, trc.end()), "chat");
}

TEST_F(PrintScreen, NoPictureNoCaptureFileButTheCounterAdvances) {
    // Replaces the fixture's writer with one that reports failure, so no capture file may follow.
    SetScreenshotWriter([](const std::string&) { return false; });
    SetKey(kKeyPrintScreen, true);
    Frame();
    EXPECT_EQ(U32(Read("TRcapture.cfg"), 0), 0u);
    EXPECT_TRUE(Read("TRcapture00000.trc").empty());
    SetKey(kKeyPrintScreen, false);
    Frame();
    SetKey(kKeyPrintScreen, true);
    Frame();
    // The failed first attempt used up number 0, so the second press takes 1.
    EXPECT_EQ(U32(Read("TRcapture.cfg"), 0), 1u);
}

}  // namespace
