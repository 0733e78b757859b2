// The playlist list box: display names from ID3v1 tags, clicks and selections, removal while
// walking the selection, the grouped sort and the scroll bar's visible rows.
#include <gtest/gtest.h>

#include <cstring>

#include "JukeboxEnv.h"
#include "framework/ObjectMessage.h"
#include "windows/music/ListBox.h"

namespace {

// The last 128 bytes of a file: "TAG", 30 bytes title, 30 bytes artist, the rest zero.
std::vector<uint8_t> TagTail(const char* title, size_t titleLen, const char* artist,
                             size_t artistLen) {
    std::vector<uint8_t> t(128, 0);
    std::memcpy(t.data(), "TAG", 3);
    std::memcpy(t.data() + 3, title, titleLen);
    std::memcpy(t.data() + 33, artist, artistLen);
    return t;
}

std::vector<uint8_t> WithAudio(std::vector<uint8_t> tail) {
    std::vector<uint8_t> file(300, 0x55);
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

struct ListTest : JukeboxTest {
    ListTest() {
        frame = Frame(100, 50, 256, 400);
        frame->SetKeyRegistered(true);
        wm->ShowWindow(frame, true);
        list = new ListBox(0, 0, {214, 72, 227, 325}, {29, 60, 213, 337}, &frame->x, &frame->y,
                           1000, owner.get(), frame);
    }
    ~ListTest() override { delete list; }
    void AddNamed(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            PlaylistItem e;
            e.name = platform::text::Cp1258ToUtf16(n);
            list->AddItem(e);
        }
    }
    // A left click on a row; ctrl and shift as held.
    void ClickRow(int row, bool ctrl = false, bool shift = false) {
        if (ctrl)
            list->OnMessage(UiMessageKind::kPress, music::kKeyLeftCtrl, 0);
        if (shift)
            list->OnMessage(UiMessageKind::kPress, music::kKeyLeftShift, 0);
        Mouse(frame->x + 40, frame->y + 60 + row * 12 + 3);
        list->OnMessage(UiMessageKind::kPress, music::kKeyMouseLeft, 0);
        list->OnMessage(UiMessageKind::kRelease, music::kKeyMouseLeft, 0);
        if (ctrl)
            list->OnMessage(UiMessageKind::kRelease, music::kKeyLeftCtrl, 0);
        if (shift)
            list->OnMessage(UiMessageKind::kRelease, music::kKeyLeftShift, 0);
    }
    std::vector<int> Selected() const {
        std::vector<int> s;
        for (size_t i = 0; i < list->Items().size(); ++i)
            if (list->Items()[i].selected == 1)
                s.push_back(static_cast<int>(i));
        return s;
    }
    // The activations the owner received (row of each 1012 with the list's id).
    std::vector<intptr_t> Activations() {
        std::vector<intptr_t> rows;
        while (ObjectMessageEntry* e = PopObjectMessage())
            if (e->kind == UiMessageKind::kClick && e->param == 1000)
                rows.push_back(e->extra);
        return rows;
    }

    InterWindow* frame = nullptr;
    ListBox* list = nullptr;
};

TEST_F(ListTest, DisplayNamesFromTheTag) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* name;
        int fromTag;
    } cases[] = {
        {"no tag", std::vector<uint8_t>(400, 0x41), "song one.mp3", 0},
        {"title padded with spaces", WithAudio(TagTail("Ballad    ", 10, "", 0)), "Ballad", 1},
        {"artist and title", WithAudio(TagTail("Rain", 4, "Linh", 4)), "Linh - Rain", 1},
        {"both start with a zero byte", WithAudio(TagTail("\0abc", 4, "\0def", 4)),
         "song one.mp3", 0},
        {"a tag-sized file of 100 bytes", std::vector<uint8_t>{'T', 'A', 'G', 'x'}, "song one.mp3",
         0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes.size() == 4)
            c.bytes.resize(100, 'y');
        const std::string path = WriteFile("tags/song one.mp3", c.bytes);
        list->Clear();
        ASSERT_TRUE(list->AddFile(platform::text::Utf8ToUtf16(path), 70));
        const PlaylistItem& e = list->Items()[0];
        EXPECT_EQ(e.name, platform::text::Cp1258ToUtf16(c.name));
        EXPECT_EQ(e.nameFromTag, c.fromTag);
        EXPECT_EQ(e.volume, 70);
    }
    EXPECT_FALSE(list->AddFile(u"/no/such/file.mp3", 70));
    EXPECT_EQ(list->GetCount(), 1);
}

TEST_F(ListTest, ClicksSelectActivateAndExtend) {
    AddNamed({"a", "b", "c", "d", "e"});
    ClickRow(1);
    EXPECT_EQ(list->GetCurrentIndex(), 1);
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_TRUE(Activations().empty());
    ClickRow(1);  // again: the owner plays it
    EXPECT_EQ(Activations(), (std::vector<intptr_t>{1}));

    ClickRow(3, true);  // Ctrl adds, and takes away again
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    ClickRow(3, true);
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_TRUE(Activations().empty()) << "a Ctrl click on the current row activates nothing";

    ClickRow(0);
    ClickRow(2, true, true);  // the range from the previous current entry
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
    ClickRow(4, false, true);  // Shift alone is a plain click
    EXPECT_EQ(Selected(), (std::vector<int>{4}));

    // A 1012 the list itself receives goes on to the owner as it came.
    list->OnMessage(UiMessageKind::kClick, 1001, 7);
    bool passedOn = false;
    while (ObjectMessageEntry* e = PopObjectMessage())
        passedOn =
            passedOn || (e->kind == UiMessageKind::kClick && e->param == 1001 && e->extra == 7);
    EXPECT_TRUE(passedOn);

    ClickRow(15);  // below the last row
    EXPECT_EQ(list->GetCurrentIndex(), 4);
    EXPECT_EQ(Selected(), (std::vector<int>{4}));
}

TEST_F(ListTest, WithReorderADragCarriesThePressedEntryAlong) {
    AddNamed({"a", "b", "c", "d"});
    list->SetReorder(true);
    const auto names = [this] {
        std::string s;
        for (const PlaylistItem& e : list->Items())
            s += platform::text::Utf16ToCp1258(e.name);
        return s;
    };
    // Press on "a", hold over the rows below: "a" travels with the mouse.
    Mouse(frame->x + 40, frame->y + 60 + 3);
    list->OnMessage(UiMessageKind::kPress, music::kKeyMouseLeft, 0);
    for (int row : {1, 2}) {
        Mouse(frame->x + 40, frame->y + 60 + row * 12 + 3);
        list->OnMessage(UiMessageKind::kHeld, music::kKeyMouseLeft, 0);
        list->OnMessage(UiMessageKind::kUpdate, 0, 0);
    }
    EXPECT_EQ(names(), "bcad");
    list->OnMessage(UiMessageKind::kRelease, music::kKeyMouseLeft, 0);
    // And back up to the first row.
    Mouse(frame->x + 40, frame->y + 60 + 2 * 12 + 3);
    list->OnMessage(UiMessageKind::kPress, music::kKeyMouseLeft, 0);
    for (int row : {1, 0}) {
        Mouse(frame->x + 40, frame->y + 60 + row * 12 + 3);
        list->OnMessage(UiMessageKind::kHeld, music::kKeyMouseLeft, 0);
        list->OnMessage(UiMessageKind::kUpdate, 0, 0);
    }
    EXPECT_EQ(names(), "abcd");
    list->OnMessage(UiMessageKind::kRelease, music::kKeyMouseLeft, 0);
    // Again down, for the check without the flag below.
    Mouse(frame->x + 40, frame->y + 60 + 3);
    list->OnMessage(UiMessageKind::kPress, music::kKeyMouseLeft, 0);
    for (int row : {1, 2}) {
        Mouse(frame->x + 40, frame->y + 60 + row * 12 + 3);
        list->OnMessage(UiMessageKind::kHeld, music::kKeyMouseLeft, 0);
        list->OnMessage(UiMessageKind::kUpdate, 0, 0);
    }
    list->OnMessage(UiMessageKind::kRelease, music::kKeyMouseLeft, 0);
    EXPECT_EQ(names(), "bcad");
    // Without the flag (the music player's lists) nothing moves.
    list->SetReorder(false);
    Mouse(frame->x + 40, frame->y + 60 + 3);
    list->OnMessage(UiMessageKind::kPress, music::kKeyMouseLeft, 0);
    Mouse(frame->x + 40, frame->y + 60 + 3 * 12 + 3);
    list->OnMessage(UiMessageKind::kHeld, music::kKeyMouseLeft, 0);
    list->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(names(), "bcad");
}

TEST_F(ListTest, RemovingWhileWalkingTheSelectionVisitsEveryEntry) {
    AddNamed({"a", "b", "c", "d", "e"});
    ClickRow(0);
    ClickRow(1, true);
    ClickRow(3, true);
    for (int i = list->FirstSelected(); i != -1; i = list->NextSelected())
        list->RemoveAt(i);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->Items()[0].name, u"c");
    EXPECT_EQ(list->Items()[1].name, u"e");
}

TEST_F(ListTest, SortKeepsDrivesFoldersAndTracksInTheirGroups) {
    auto add = [&](PlaylistKind kind, const char16_t* name) {
        PlaylistItem e;
        e.kind = kind;
        e.name = name;
        list->AddItem(e);
    };
    // As the browser builds it: the drives, then folders and tracks as the folder lists them
    // (each folder takes the place of the first track, which moves to the end).
    add(PlaylistKind::kDrive, u"D:\\");
    add(PlaylistKind::kDrive, u"C:\\");
    add(PlaylistKind::kTrack, u"zeta.mp3");
    add(PlaylistKind::kFolder, u"music");
    add(PlaylistKind::kTrack, u"Alpha.mp3");
    add(PlaylistKind::kFolder, u"..");
    list->Sort();
    std::vector<std::u16string> names;
    for (const PlaylistItem& e : list->Items())
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"C:\\", u"D:\\", u"..", u"music", u"Alpha.mp3",
                                                  u"zeta.mp3"}));
}

TEST_F(ListTest, ScrolledToTheEndThirtyEntriesShowSevenToTwentyNine) {
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back("t" + std::to_string(i));
    for (const std::string& n : names) {
        PlaylistItem e;
        e.name = platform::text::Cp1258ToUtf16(n);
        list->AddItem(e);
    }
    EXPECT_EQ(list->Rows(), 23);
    list->ScrollToEnd();
    draws.calls.clear();
    list->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    std::vector<std::string> drawn;
    for (const auto& c : draws.calls)
        if (c.kind == 'T')
            drawn.push_back(c.text);
    ASSERT_EQ(drawn.size(), 23u);
    EXPECT_EQ(drawn.front(), "t7");
    EXPECT_EQ(drawn.back(), "t29");
    // A click on the top row now picks entry 7.
    ClickRow(0);
    EXPECT_EQ(list->GetCurrentIndex(), 7);
}

}  // namespace
