/*
 * Drives the text edit and its input method view on a headless window and checks text, caret and
 * notifications. Plain keys go straight into the view's OnWindowMessage; compositions are injected
 * as window events, turned into messages by the ImeContext and taken from the queue. What the view
 * posts to other objects waits in the object message queue until Deliver hands it out, and a
 * recording target keeps what arrives. The main text font and the links to the rest of the
 * interface are set globally, so the input state is reset before and after each test.
 */
#include "app/ImeView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "app/TRfont.h"
#include "fakes/CoreDevice.h"
#include "fakes/InputFakes.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/font/Font.h"
#include "platform/ime/Ime.h"
#include "platform/text/CodePage.h"
#include "platform/window/HeadlessWindow.h"
#include "platform/window/VirtualKeys.h"

namespace pw = platform::window;
using fakes::RecordingObject;

namespace {

// Enter and Ctrl+M both arrive as character 13, so only the key data tells them apart: bits 16 to
// 23 of the parameter hold the scan code, 0x1C here and 0x32 below, over a repeat count of 1.
constexpr intptr_t kEnterParam = 0x1C0001;
constexpr intptr_t kCtrlMParam = 0x320001;

class Ime : public fakes::InputFixture {
protected:
    // Each step needs the ones before it: the text font is built from the headless font and the
    // device, and IME gets bare pointers to the view and the window. The ImeContext is left out,
    // since just the composition tests need one.
    void SetUp() override {
        InputFixture::SetUp();
        ResetImeForTests();
        gdi = platform::font::CreateHeadlessFont({});
        textFont = std::make_unique<TRfont>();
        textFont->Create(gdi.get(), device.device);
        SetMainTextFont(textFont.get());
        window = std::make_unique<pw::HeadlessWindow>(queue);
        view = std::make_unique<CImeView>();
        ime = std::make_unique<IME>(view.get(), window.get());
        target = std::make_unique<RecordingObject>("edit");
    }
    // Users go before what they point at: IME before the view, the context before its window. The
    // main text font is unset while the font object still exists, as that is destroyed later with
    // the members.
    void TearDown() override {
        target.reset();
        ime.reset();
        view.reset();
        imm.reset();
        window.reset();
        SetMainTextFont(nullptr);
        ResetImeForTests();
        InputFixture::TearDown();
    }
    void Begin(int mode = kImeModeText, const char* initial = "") {
        ime->BeginInput(100, 200, 60, 14, target.get(), 0xFFFFFFFF, initial, mode);
    }
    // Queued messages reach their receivers, as the update pass does.
    void Deliver() {
        // An entry names its receiver by slot and serial. A slot may be empty or hold a newer
        // object by now, so a message whose serial does not match is dropped. Messages posted by a
        // handler are delivered in the same loop.
        while (ObjectMessageEntry* e = PopObjectMessage()) {
            OBJECT* o = ObjectAt(e->targetSlot);
            if (o && o->Serial() == e->targetSerial)
                o->OnMessage(e->kind, e->param, e->extra);
        }
    }
    void Char(int ch, intptr_t lParam = 1, int injected = 0) {
        view->OnWindowMessage(pw::WM_CHAR, uintptr_t(ch), lParam, injected);
        Deliver();
    }
    void Type(const std::string& s) {
        // Taken as unsigned so that bytes above 0x7F do not turn into negative character codes.
        for (unsigned char c : s)
            Char(c);
    }
    // Sends the key press without a release, so a key such as Ctrl counts as held until a test
    // sends WM_KEYUP itself.
    void Key(int vk) {
        view->OnWindowMessage(pw::WM_KEYDOWN, uintptr_t(vk), 0, 0);
        Deliver();
    }
    std::string Text() const { return view->text; }
    std::vector<int> TargetKinds() const {
        std::vector<int> out;
        for (const auto& r : target->received)
            out.push_back(r.kind);
        return out;
    }

    // Members are destroyed from the last to the first, so the text font goes before the headless
    // font and the device it was created from.
    fakes::CoreDevice device;
    pw::MessageQueue queue;
    std::unique_ptr<pw::HeadlessWindow> window;
    std::unique_ptr<platform::ime::ImeContext> imm;
    std::unique_ptr<platform::font::Font> gdi;
    std::unique_ptr<TRfont> textFont;
    std::unique_ptr<CImeView> view;
    std::unique_ptr<IME> ime;
    std::unique_ptr<RecordingObject> target;
};

// The limit depends on which window is writing: a mail or a shown parcel window allows 201 bytes,
// an invitation 100 although it is a multi-line edit too, anything else 98. 250 letters pass every
// limit, and being plain ASCII they count the same in bytes and characters.
TEST_F(Ime, TextLimitsOfThePlainAndTheLongEdits) {
    struct Case {
        const char* name;
        bool mail, invitation, parcelShown;
        int longest;
    } cases[] = {{"plain", false, false, false, 98},
                 {"mail", true, false, false, 201},
                 {"invitation", false, true, false, 100},
                 {"parcel", false, false, true, 201}};
    for (const Case& c : cases) {
        ImeLinks links;
        const bool multi = c.mail || c.invitation || c.parcelShown;
        links.multiLineInputFocused = [multi] { return multi; };
        // The links refer to this round's case, which lives in the array for the whole test; the
        // next round replaces them.
        links.mailWriting = [&c] { return c.mail; };
        links.invitationWriting = [&c] { return c.invitation; };
        links.parcelWindowShown = [&c] { return c.parcelShown; };
        SetImeLinks(links);
        Begin();
        Type(std::string(250, 'x'));
        EXPECT_EQ(Text().size(), size_t(c.longest)) << c.name;
        EXPECT_EQ(view->length, c.longest) << c.name;
        EXPECT_EQ(view->caretChars, c.longest) << c.name;
        EXPECT_EQ(view->lengthChars, c.longest) << c.name;
    }
}

// 96 + 3 would be 99, so the insertion keeps the 2 bytes that fit instead of being refused whole.
// At 98 a further letter is dropped, and an empty insertion changes nothing.
TEST_F(Ime, AThreeByteResultAtTheLimitIsCutToTwoBytes) {
    Begin();
    Type(std::string(96, 'a'));
    view->InsertText("xyz");
    EXPECT_EQ(Text(), std::string(96, 'a') + "xy");
    view->InsertText("q");
    EXPECT_EQ(view->length, 98) << "the text never passes 98 bytes";
    view->InsertText("");
    EXPECT_EQ(view->length, 98);
}

TEST_F(Ime, NumberMode) {
    Begin(kImeModeNumber);
    Type("0");
    Type("5");
    EXPECT_EQ(Text(), "5") << "a leading 0 becomes the typed digit";
    // Empties the view between the parts, so that each starts as a fresh number field.
    view->ClearComposition();
    Begin(kImeModeNumber);
    Type("0");
    Type("0");
    EXPECT_EQ(Text(), "0");
    Type("a");
    EXPECT_EQ(Text(), "0");
    EXPECT_EQ(view->caret, 1);

    view->ClearComposition();
    Begin(kImeModeNumber);
    // Seven digits take two separators, so text, length and caret all stand at 9: the caret counts
    // the separators as well.
    Type("1234567");
    EXPECT_EQ(Text(), "1,234,567");
    EXPECT_EQ(view->caret, 9);
    EXPECT_EQ(view->length, 9);
}

// The key notice comes first for every character, even one that changes nothing. Enter and Tab add
// the enter notice, and the change notice comes last.
TEST_F(Ime, EnterTabCtrlMAndEscape) {
    Begin();
    Type("hi");
    target->received.clear();
    Char(13, kCtrlMParam);
    EXPECT_EQ(TargetKinds(), (std::vector<int>{kImeMsgKey, kImeMsgChanged}))
        << "Ctrl+M is not Enter";
    EXPECT_EQ(Text(), "hi");

    target->received.clear();
    Char(13, kEnterParam);
    EXPECT_EQ(TargetKinds(), (std::vector<int>{kImeMsgKey, kImeMsgEnter, kImeMsgChanged}));
    target->received.clear();
    Char(9);
    EXPECT_EQ(TargetKinds(), (std::vector<int>{kImeMsgKey, kImeMsgEnter, kImeMsgChanged}));

    target->received.clear();
    Char(27);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(view->caret, 0);
    EXPECT_EQ(TargetKinds(), (std::vector<int>{kImeMsgKey, kImeMsgChanged}));

    target->received.clear();
    Char(27);  // caret at 0: no change, no notification
    EXPECT_EQ(TargetKinds(), (std::vector<int>{kImeMsgKey}));
}

TEST_F(Ime, AfterEnterInAChatEditTheCountersAreZeroButTheTextIsReadable) {
    RecordingObject manager("manager");
    ImeLinks links;
    // With an interface manager and an existing parcel window, Enter clears the counters, unlike
    // in the test above, where the links are not set.
    links.interfaceManager = [&manager]() -> OBJECT* { return &manager; };
    links.parcelWindowExists = [] { return true; };
    SetImeLinks(links);
    std::string seen;
    // The target reads the text while it handles the enter message, as a chat edit does to send
    // it. The bytes must therefore still be there at that moment, although the counters are 0
    // afterwards.
    target->onMessage = [this, &seen](RecordingObject&, int kind, intptr_t, intptr_t) {
        if (kind == kImeMsgEnter)
            seen = view->text;
        return 1;
    };
    Begin();
    Type("xin chao");
    Char(13, kEnterParam);
    EXPECT_EQ(seen, "xin chao");
    EXPECT_EQ(view->caret, 0);
    EXPECT_EQ(view->length, 0);
    EXPECT_EQ(view->lengthChars, 0);
    EXPECT_FALSE(manager.received.empty());
}

TEST_F(Ime, VietnameseLettersAreOneByteForTheCaretKeys) {
    // "Việt" in code page 1258: V, i, ê (0xEA), combining dot below (0xF2), t.
    const std::string viet = platform::text::Utf8ToCp1258Decomposed("Vi\xE1\xBB\x87t");
    ASSERT_EQ(viet.size(), 5u);
    Begin();
    view->InsertText(viet.c_str());
    EXPECT_EQ(view->caret, 5);
    EXPECT_EQ(view->caretChars, 5);
    EXPECT_EQ(view->lengthChars, 5);

    Key(pw::VK_LEFT);  // over 't'
    Key(pw::VK_LEFT);  // over the tone mark (bit 7 set): one byte
    EXPECT_EQ(view->caret, 3);
    EXPECT_EQ(view->caretChars, 3);
    // The caret stands at 3, between 0xEA and 0xF2, so the deletion takes the mark and leaves the
    // base letter with the "t" behind it.
    Key(pw::VK_DELETE);  // removes only the tone mark
    EXPECT_EQ(Text(), viet.substr(0, 3) + "t");
    EXPECT_EQ(view->length, 4);
    EXPECT_EQ(view->lengthChars, 4);
    Key(pw::VK_RIGHT);
    EXPECT_EQ(view->caret, 4);
    EXPECT_EQ(view->caretChars, 4);
    Key(pw::VK_RIGHT);  // at the end
    EXPECT_EQ(view->caret, 4);
    Key(pw::VK_DELETE);  // at the end: the terminator stays
    EXPECT_EQ(view->length, 4);
    EXPECT_EQ(Text().size(), 4u);
    // From the end at 4 the first backspace takes the "t", the second the 0xEA. If a byte with bit
    // 7 set were taken for half of a two-byte character, the "i" would go too.
    Char(8);
    Char(8);  // over the 0xEA of the e with circumflex: one byte, one letter
    EXPECT_EQ(Text(), "Vi");
    EXPECT_EQ(view->caret, 2);
    EXPECT_EQ(view->length, 2);
    EXPECT_EQ(view->caretChars, 2);
    EXPECT_EQ(view->lengthChars, 2);
}

TEST_F(Ime, TheFlashMallTakesTheWindowsMessagesOnlyWhileTheInterfaceManagerExists) {
    RecordingObject manager("manager");
    bool managerExists = false;
    int offered = 0;
    ImeLinks links;
    links.interfaceManager = [&]() -> OBJECT* { return managerExists ? &manager : nullptr; };
    // Counts each offer and takes every message. The count shows whether the link was asked at
    // all, which the text alone would not tell.
    links.flashMallTakes = [&offered](uint32_t, uintptr_t, intptr_t) { return ++offered, true; };
    SetImeLinks(links);
    Begin();
    // Sent to the view directly rather than through Char, because the result matters: 0 means the
    // view did not hand the message away, 1 that it was taken.
    EXPECT_EQ(view->OnWindowMessage(pw::WM_CHAR, 'a', 1, 0), 0);
    EXPECT_EQ(Text(), "a") << "without the interface manager the edit gets the letter";
    EXPECT_EQ(offered, 0);
    managerExists = true;
    EXPECT_EQ(view->OnWindowMessage(pw::WM_CHAR, 'b', 1, 0), 1);
    EXPECT_EQ(Text(), "a") << "the Flash mall took the letter";
    EXPECT_EQ(offered, 1);
}

// Ctrl with a digit key is one of the chat's quick keys: the edit hears 1016 with the key + 255
// while Ctrl is held, and no longer once it is let go.
TEST_F(Ime, CtrlDigitKeysGoToTheEditOnlyWhileCtrlIsHeld) {
    Begin();
    // Picks out the parameters of the change notices, leaving aside the key notices that may come
    // with them.
    auto changes = [this] {
        std::vector<intptr_t> out;
        for (const auto& r : target->received)
            if (r.kind == kImeMsgChanged)
                out.push_back(r.param);
        return out;
    };
    Key(pw::VK_CONTROL);
    Key(0x31);
    Key(0x3A);
    Key(0x3B);  // past the digit keys
    // The parameters are 49 + 255 = 304 and 58 + 255 = 313, so the accepted range reaches up to
    // 0x3A; 0x3B adds nothing.
    EXPECT_EQ(changes(), (std::vector<intptr_t>{0x31 + 255, 0x3A + 255}));
    target->received.clear();
    view->OnWindowMessage(pw::WM_KEYUP, pw::VK_CONTROL, 0, 0);
    Key(0x31);
    EXPECT_TRUE(changes().empty());
}

// Backspace in a number field takes the separators out again once the number is short.
TEST_F(Ime, BackspaceInANumberReformatsTheThousands) {
    Begin(kImeModeNumber);
    Type("1234");
    ASSERT_EQ(Text(), "1,234");
    // Removing the 4 from "1,234" would leave "1,23"; the separator is no longer due with three
    // digits, so the caret moves from 5 to 3 rather than to 4.
    Char(8);
    EXPECT_EQ(Text(), "123");
    EXPECT_EQ(view->caret, 3);
    EXPECT_EQ(view->length, 3);
}

// The input method's close notice closes the candidate windows of its mask; with none left
// open the candidate bit of the composition state goes.
TEST_F(Ime, ClosingCandidateWindowsClearsTheirBitWhenNoneIsLeft) {
    namespace pi = platform::ime;
    // Bit n of the mask stands for window n: the mask 1 closes window 0, and 1 << 3 = 8 closes
    // window 3. The state 3 holds the composition bit 1 and the candidate bit 2, so it stays 3
    // while window 3 is open and falls to 1 afterwards.
    view->candidateWindows[0] = 11;
    view->candidateWindows[3] = 12;
    view->compositionState = 3;
    EXPECT_EQ(view->OnWindowMessage(pw::WM_IME_NOTIFY, pi::IMN_CLOSECANDIDATE, 1, 0), 1);
    EXPECT_EQ(view->candidateWindows[0], 0u);
    EXPECT_EQ(view->candidateWindows[3], 12u);
    EXPECT_EQ(view->compositionState, 3);
    view->OnWindowMessage(pw::WM_IME_NOTIFY, pi::IMN_CLOSECANDIDATE, 1 << 3, 0);
    EXPECT_EQ(view->candidateWindows[3], 0u);
    EXPECT_EQ(view->compositionState, 1);
}

// The interface's own entry points: the edit origin with the parent's offset, the composition
// window's kept position, and the idle test that open candidate windows or a composing cursor
// make false.
TEST_F(Ime, TheInterfacesOwnEntryPoints) {
    const int32_t px = 10, py = 20;
    // The parent's position is passed by pointer and added to the edit's own: 100 + 10 = 110 and
    // 200 + 20 = 220.
    ime->BeginInputNoText(100, 200, 60, 14, &px, &py, target.get(), 0xFF00FF00);
    int ox = 0, oy = 0;
    ime->GetEditOrigin(&ox, &oy);
    EXPECT_EQ(ox, 110);
    EXPECT_EQ(oy, 220);
    EXPECT_EQ(ime->blinkOn, 1);
    view->SetCompositionWindowPos(pw::POINT{30, 40});
    EXPECT_EQ(view->GetCompositionWindowX(), 30);
    EXPECT_EQ(view->GetCompositionWindowY(), 40);
    EXPECT_TRUE(view->IsCompositionIdle());
    view->compositionState = 2;
    EXPECT_FALSE(view->IsCompositionIdle()) << "candidate windows are open";
    view->compositionState = 0;
    // The context must exist before the event is injected, as it turns the window's editing event
    // into the messages the loop below takes out.
    imm = std::make_unique<platform::ime::ImeContext>(*window);
    pw::WindowEvent editing;
    editing.kind = pw::WindowEvent::Kind::TextEditing;
    editing.text = "\xC3\xAA";
    window->Inject(editing);
    pw::MSG msg;
    while (queue.Take(&msg, 0, 0, 0, true))
        view->OnWindowMessage(msg.message, msg.wParam, msg.lParam, 0);
    Deliver();
    // The UTF-8 pair C3 AA arrives as the single code page byte 0xEA.
    ASSERT_STREQ(view->composition, "\xEA");
    EXPECT_GE(view->GetCompositionCursorPos(), 0);
    EXPECT_FALSE(view->IsCompositionIdle()) << "a composition with its cursor";
}

TEST_F(Ime, AVietnameseCompositionThroughTheInputMethod) {
    imm = std::make_unique<platform::ime::ImeContext>(*window);
    // Gives the view its window, through which it reaches the input method; the fixture leaves
    // this out.
    view->Init(window.get());
    Begin();
    Type("Vi");
    // Empties the window queue into the view first and then delivers what the view posted, in the
    // order of a running frame.
    auto pump = [this] {
        pw::MSG msg;
        while (queue.Take(&msg, 0, 0, 0, true))
            view->OnWindowMessage(msg.message, msg.wParam, msg.lParam, 0);
        Deliver();
    };
    pw::WindowEvent editing;
    editing.kind = pw::WindowEvent::Kind::TextEditing;
    editing.text = "\xC3\xAA";  // ê being composed
    window->Inject(editing);
    pump();
    EXPECT_STREQ(view->composition, "\xEA");
    ime->UpdateView(true);
    // The display text joins the stored text and the running composition, so it shows three
    // letters while the length stays at 2.
    EXPECT_STREQ(ImeDisplayText(), "Vi\xEA");
    EXPECT_EQ(view->length, 2) << "the composition is not yet text";

    pw::WindowEvent commit;
    commit.kind = pw::WindowEvent::Kind::TextInput;
    commit.text = "\xC3\xAA";
    // The commit replaces the composition: its byte moves into the text, and the composition has
    // to be empty or the letter would be shown twice.
    window->Inject(commit);
    pump();
    EXPECT_EQ(Text(), "Vi\xEA");
    EXPECT_STREQ(view->composition, "");
    EXPECT_EQ(view->caretChars, 3);
    EXPECT_EQ(view->lengthChars, 3);
}

// The interface manager's start asks for native conversion in conversation mode; a running
// composition keeps the mode it has, and without a window nothing is asked.
TEST_F(Ime, NativeConversionUnlessAComposition) {
    namespace pi = platform::ime;
    imm = std::make_unique<pi::ImeContext>(*window);
    const auto status = [this] {
        // Starts from values that no check expects, so a query that fills in nothing cannot pass
        // for a match.
        uint32_t conversion = 99, sentence = 99;
        EXPECT_TRUE(imm->GetConversionStatus(&conversion, &sentence));
        return std::make_pair(conversion, sentence);
    };
    const auto alphanumeric = std::make_pair(pi::IME_CMODE_ALPHANUMERIC, pi::IME_SMODE_NONE);
    const auto native = std::make_pair(pi::IME_CMODE_NATIVE, pi::IME_SMODE_CONVERSATION);
    imm->SetConversionStatus(pi::IME_CMODE_ALPHANUMERIC, pi::IME_SMODE_NONE);
    CImeView bare;
    bare.SetNativeConversionMode();
    EXPECT_EQ(status(), alphanumeric) << "a view without a window";
    view->Init(window.get());
    // Bit 1, a running composition, blocks the change; bit 2 alone, set further down, does not.
    view->compositionState = 1;
    view->SetNativeConversionMode();
    EXPECT_EQ(status(), alphanumeric) << "a composition runs";
    view->compositionState = 2;  // only the candidate windows are open
    view->SetNativeConversionMode();
    EXPECT_EQ(status(), native);
}

TEST_F(Ime, ACompositionThatCannotFitIsCancelled) {
    imm = std::make_unique<platform::ime::ImeContext>(*window);
    view->Init(window.get());
    Begin();
    // 97 bytes leave room for one typed letter, but a composition of one byte would bring the text
    // to the limit of 98, and that is already cancelled.
    Type(std::string(97, 'a'));
    pw::WindowEvent editing;
    editing.kind = pw::WindowEvent::Kind::TextEditing;
    editing.text = "\xC3\xAA";
    window->Inject(editing);
    pw::MSG msg;
    while (queue.Take(&msg, 0, 0, 0, true))
        view->OnWindowMessage(msg.message, msg.wParam, msg.lParam, 0);
    Deliver();
    EXPECT_STREQ(view->composition, "");
    // The cancel must reach the input method as well as the view, or the method would later commit
    // a letter the view has dropped.
    EXPECT_FALSE(imm->IsComposing());
    EXPECT_EQ(view->length, 97);
}

// The lock applies to characters that are not marked as injected, so the same edit can still be
// filled by the on-screen keys.
TEST_F(Ime, TypingNotAllowedRefusesTheKeyboardButNotTheOnScreenKeys) {
    Begin();
    view->typingAllowed = 0;
    Char('a');
    Char('b', 1, /*injected=*/1);
    EXPECT_EQ(Text(), "b");
}

TEST_F(Ime, TheVisibleTextOfALongLineStartsAtTheFirstCharacterShown) {
    Begin();  // 60 pixels: ten characters of 6 pixels
    Type("abcdefghijklmnopqrst");
    ime->UpdateView(true);
    // Twenty letters take 120 pixels and 60 are visible, so the line scrolls by 60. At 6 pixels a
    // letter that hides the first ten, and the visible text starts at index 10, the "k".
    EXPECT_EQ(ime->scroll, 20 * 6 - 60);
    EXPECT_EQ(ime->VisibleStart(), 10);
    ime->Draw();
    EXPECT_NE(textFont->UsedEntries(), 0);
    bool found = false;
    // Drawing leaves its strings in the font's cache, so the cache shows what was drawn. Unused
    // entries are null, and the text is read by its stored length.
    for (int i = 0; i < kTextCacheSize; ++i)
        if (const TextCacheEntry* e = textFont->Entry(i))
            found |= std::string(e->text, e->length) == "klmnopqrst";
    EXPECT_TRUE(found);
}

TEST_F(Ime, PasswordModeShowsStars) {
    Begin(kImeModePassword);
    Type("secret");
    // One star stands for each letter, here six, and the display text is rebuilt by UpdateView, so
    // it must run before the check.
    ime->UpdateView(false);
    EXPECT_STREQ(ImeDisplayText(), "******");
}

TEST_F(Ime, TheCaretBlinksEveryQuarterSecond) {
    Begin();
    ime->blinkOn = 1;
    // The blink time is returned by reference and set to now, so the first check comes after 200
    // ms, short of the 250, and leaves the caret shown. The second comes at 300 ms and hides it.
    ImeCaretBlinkTime() = clock.TickMs();
    clock.Advance(200);
    ime->OnMessage(8, 0, 0);
    EXPECT_EQ(ime->caretVisible, 1);
    clock.Advance(100);
    ime->OnMessage(8, 0, 0);
    EXPECT_EQ(ime->caretVisible, 0);
}

}  // namespace
