/*
 * Drives the IME layer with text events injected into a headless window and checks two outlets:
 * the window messages that reach the queue, and the strings and settings that the Imm calls return
 * for the context. Edit and Commit feed events in, then Drain takes the messages out and fetches
 * the result string while it handles a message that announces one. Expected text is in code page
 * 1258, where a Vietnamese letter with a tone mark can take two bytes, so lengths and cursors
 * differ from character counts.
 */
#include "platform/ime/Ime.h"

#include <gtest/gtest.h>

#include "platform/window/HeadlessWindow.h"

namespace pm = platform::ime;
namespace pw = platform::window;
using pw::WindowEvent;
using K = WindowEvent::Kind;

namespace {

// A message copied out of the queue so that it can be compared later; result stays empty unless
// lParam had GCS_RESULTSTR set.
struct Msg {
    uint32_t message;
    uintptr_t wParam;
    uintptr_t lParam;
    std::string result;  // as the window procedure reads it
};

class ImeTest : public ::testing::Test {
protected:
    ImeTest() : window(queue), ime(window) {
        pw::WindowParams p;
        window.Create(p);
        himc = pm::ImmGetContext(pw::kMainWindowHandle);
    }

    // Asks for the size with a null buffer first, then fetches that many bytes. A zero length and
    // a negative error code both come back as an empty string, so a test that cares about the
    // error must call the Imm function itself.
    static std::string Read(pm::HIMC c, uint32_t index) {
        int n = pm::ImmGetCompositionStringA(c, index, nullptr, 0);
        std::string s(static_cast<size_t>(std::max(n, 0)), '\0');
        if (n > 0)
            pm::ImmGetCompositionStringA(c, index, s.data(), static_cast<uint32_t>(n));
        return s;
    }

    // Takes the queued messages, reading the strings when each one is handled, as the game does.
    std::vector<Msg> Drain() {
        std::vector<Msg> out;
        pw::MSG m;
        while (queue.Take(&m, 0, 0, 0, true)) {
            Msg x{m.message, m.wParam, static_cast<uintptr_t>(m.lParam), {}};
            // lParam is a set of bits, so the result flag is tested with a mask; a composition
            // update without it leaves result empty.
            if (m.message == pw::WM_IME_COMPOSITION && (m.lParam & pm::GCS_RESULTSTR))
                x.result = Read(himc, pm::GCS_RESULTSTR);
            out.push_back(x);
        }
        return out;
    }
    // The cursor counts characters, not UTF-8 bytes: "viê" is four bytes long, yet its end is
    // passed as 3. An empty text means that the composition is gone.
    void Edit(const char* utf8, int cursor) {
        WindowEvent e = WindowEvent::Of(K::TextEditing);
        e.text = utf8;
        e.editStart = cursor;
        window.Inject(e);
    }
    void Commit(const char* utf8) {
        WindowEvent e = WindowEvent::Of(K::TextInput);
        e.text = utf8;
        window.Inject(e);
    }

    // Declaration order is construction order: window takes queue and ime takes window, so
    // reordering these would hand over an object that is not built yet.
    pw::MessageQueue queue;
    pw::HeadlessWindow window;
    pm::ImeContext ime;
    pm::HIMC himc = 0;
};

// The tests compare lParam with these sets as a whole, so an extra bit fails as well as a missing
// one.
constexpr uintptr_t kCompFlags =
    pm::GCS_COMPSTR | pm::GCS_COMPATTR | pm::GCS_CURSORPOS | pm::GCS_DELTASTART;
constexpr uintptr_t kResultFlags = pm::GCS_RESULTSTR | pm::GCS_RESULTCLAUSE;

TEST_F(ImeTest, ACompositionBecomesTheImeMessagesAndCodePage1258Bytes) {
    ASSERT_NE(himc, 0u);
    Edit("v", 1);
    Edit("vi", 2);
    Edit("vi\xC3\xAA", 3);      // viê
    Edit("vi\xE1\xBB\x87", 3);  // việ
    // Code page 1258 has no single byte for ệ, so it splits into 0xEA for ê and 0xF2 for the dot
    // below. The cursor follows the bytes: 3 characters in, 4 bytes out.
    EXPECT_EQ(Read(himc, pm::GCS_COMPSTR), "vi\xEA\xF2");
    EXPECT_EQ(pm::ImmGetCompositionStringA(himc, pm::GCS_CURSORPOS, nullptr, 0), 4);  // ê + mark
    Commit("vi\xE1\xBB\x87t");                                                        // việt
    Edit("", 0);  // the system's notice that the composition is gone
    auto msgs = Drain();
    struct Want {
        uint32_t message;
        uintptr_t wParam, lParam;
        const char* result;
    };
    // The four edits share one start message and give an update apiece, whose wParam is the last
    // byte of the new text. The commit and the closing empty edit together add just one result,
    // with its first byte 'v' in wParam, and one end.
    const Want want[] = {
        {pw::WM_IME_STARTCOMPOSITION, 0, 0, ""},
        {pw::WM_IME_COMPOSITION, 'v', kCompFlags, ""},
        {pw::WM_IME_COMPOSITION, 'i', kCompFlags, ""},
        {pw::WM_IME_COMPOSITION, 0xEA, kCompFlags, ""},
        {pw::WM_IME_COMPOSITION, 0xF2, kCompFlags, ""},
        {pw::WM_IME_COMPOSITION, 'v', kResultFlags, "vi\xEA\xF2t"},
        {pw::WM_IME_ENDCOMPOSITION, 0, 0, ""},
    };
    // Fatal on a mismatch, because the loop below uses the size of msgs to index want.
    ASSERT_EQ(msgs.size(), std::size(want));
    for (size_t i = 0; i < msgs.size(); ++i) {
        EXPECT_EQ(msgs[i].message, want[i].message) << i;
        EXPECT_EQ(msgs[i].wParam, want[i].wParam) << i;
        EXPECT_EQ(msgs[i].lParam, want[i].lParam) << i;
        EXPECT_EQ(msgs[i].result, want[i].result) << i;
    }
    // The result outlives the end of the composition, while the composition string is emptied.
    EXPECT_EQ(Read(himc, pm::GCS_RESULTSTR), "vi\xEA\xF2t");
    EXPECT_EQ(Read(himc, pm::GCS_COMPSTR), "");
    std::string clause = Read(himc, pm::GCS_RESULTCLAUSE);
    // Two little-endian 32-bit offsets, 0 and 5: a single clause that spans the five result bytes.
    // The explicit length 8 keeps the zeros, which would otherwise end the literal at once.
    EXPECT_EQ(clause, std::string("\0\0\0\0\x05\0\0\0", 8));
    EXPECT_FALSE(ime.IsComposing());
}

TEST_F(ImeTest, ACommitRightAfterTheCompositionWasClearedIsStillItsResult) {
    Edit("\xC6\xA1", 1);     // ơ
    Edit("", 0);             // cleared first by some input methods...
    Commit("\xE1\xBB\x9B");  // ...then committed: ớ
    Commit("x");             // a later character is plain again
    auto msgs = Drain();
    std::vector<uint32_t> kinds;
    for (const Msg& m : msgs)
        kinds.push_back(m.message);
    // The first four messages belong to ơ: start, its update, another update for the clearing,
    // end. The late commit then gets a start, result and end of its own, and 'x' arrives as a bare
    // WM_CHAR.
    EXPECT_EQ(kinds, (std::vector<uint32_t>{pw::WM_IME_STARTCOMPOSITION, pw::WM_IME_COMPOSITION,
                                            pw::WM_IME_COMPOSITION, pw::WM_IME_ENDCOMPOSITION,
                                            pw::WM_IME_STARTCOMPOSITION, pw::WM_IME_COMPOSITION,
                                            pw::WM_IME_ENDCOMPOSITION, pw::WM_CHAR}));
    ASSERT_EQ(msgs.size(), 8u);
    EXPECT_EQ(msgs[5].result, "\xF5\xEC");  // ơ + acute
    EXPECT_EQ(msgs[7].wParam, static_cast<uintptr_t>('x'));
}

TEST_F(ImeTest, TextWithoutACompositionStaysPlainCharacters) {
    Commit("\xC4\x91");  // đ
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, pw::WM_CHAR);
    EXPECT_EQ(msgs[0].wParam, 0xF0u);
}

TEST_F(ImeTest, CancelAndCompleteEndTheComposition) {
    Edit("abc", 3);
    // Throws away the start and update messages, so that the next Drain holds just what the
    // notification caused.
    Drain();
    ASSERT_TRUE(pm::ImmNotifyIME(himc, pm::NI_COMPOSITIONSTR, pm::CPS_CANCEL, 0));
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, pw::WM_IME_ENDCOMPOSITION);
    EXPECT_EQ(Read(himc, pm::GCS_COMPSTR), "");
    EXPECT_EQ(window.CompositionClears(), 1);

    Edit("xy", 2);
    Drain();
    // Unlike cancelling, completing turns the pending text into a result before the end message.
    ASSERT_TRUE(pm::ImmNotifyIME(himc, pm::NI_COMPOSITIONSTR, pm::CPS_COMPLETE, 0));
    msgs = Drain();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].message, pw::WM_IME_COMPOSITION);
    EXPECT_EQ(msgs[0].result, "xy");
    EXPECT_EQ(msgs[1].message, pw::WM_IME_ENDCOMPOSITION);
    EXPECT_FALSE(pm::ImmNotifyIME(himc, 0x11, 0, 0));
}

TEST_F(ImeTest, OpenStatusConversionModeAndPositions) {
    EXPECT_TRUE(pm::ImmGetOpenStatus(himc));
    ASSERT_TRUE(pm::ImmSetOpenStatus(himc, false));
    Edit("a", 1);  // a closed IME composes nothing
    // An edit that was let through would have added a start and an update behind the notice.
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, pw::WM_IME_NOTIFY);
    EXPECT_EQ(msgs[0].wParam, pm::IMN_SETOPENSTATUS);

    uint32_t conv = 0, sent = 0;
    ASSERT_TRUE(pm::ImmSetConversionStatus(himc, pm::IME_CMODE_ALPHANUMERIC, pm::IME_SMODE_NONE));
    ASSERT_TRUE(pm::ImmGetConversionStatus(himc, &conv, &sent));
    EXPECT_EQ(conv, pm::IME_CMODE_ALPHANUMERIC);
    msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].wParam, pm::IMN_SETCONVERSIONMODE);

    pm::CANDIDATEFORM cand;
    cand.style = pm::CFS_CANDIDATEPOS;
    cand.pos = pw::POINT{1024, 800};
    ASSERT_TRUE(pm::ImmSetCandidateWindow(himc, &cand));
    // A candidate position is a point, so it is passed to the window as a rectangle one unit wide
    // and high; the CFS_RECT area further down goes through unchanged.
    EXPECT_EQ(window.TextInputRect(), (pw::RECT{1024, 800, 1025, 801}));
    pm::COMPOSITIONFORM comp;
    comp.style = pm::CFS_RECT;
    comp.area = pw::RECT{10, 20, 210, 40};
    ASSERT_TRUE(pm::ImmSetCompositionWindow(himc, &comp));
    EXPECT_EQ(window.TextInputRect(), comp.area);

    EXPECT_EQ(pm::ImmGetProperty(pm::GetKeyboardLayout(0), pm::IGP_PROPERTY),
              pm::IME_PROP_AT_CARET);
    EXPECT_EQ(pm::ImmGetContext(0), 0u);
}

TEST_F(ImeTest, DefaultProcessingTurnsAResultIntoCharacters) {
    Edit("\xC3\xA2", 1);  // â
    Commit("\xC3\xA2");
    // Clears the messages of the composition itself, so the WM_CHAR seen below can come from
    // default processing alone. â is the single byte 0xE2, hence one message.
    Drain();
    window.DefWindowProc(pw::WM_IME_COMPOSITION, 0xE2, static_cast<pw::LPARAM>(kResultFlags));
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, pw::WM_CHAR);
    EXPECT_EQ(msgs[0].wParam, 0xE2u);
}

TEST_F(ImeTest, CompositionStringReadsAreBounded) {
    Edit("abcd", 4);
    char small[2] = {};
    // Four bytes are available but the buffer takes two: the call fills those two and returns 2.
    // No terminator is added, which is why the string below is built with a length.
    EXPECT_EQ(pm::ImmGetCompositionStringA(himc, pm::GCS_COMPSTR, small, 2), 2);
    EXPECT_EQ(std::string(small, 2), "ab");
    // Attributes come one byte per text byte, so "abcd" needs 4.
    EXPECT_EQ(pm::ImmGetCompositionStringA(himc, pm::GCS_COMPATTR, nullptr, 0), 4);
    EXPECT_EQ(pm::ImmGetCompositionStringA(himc, 0x4000, small, 2), pm::IMM_ERROR_GENERAL);
    EXPECT_EQ(pm::ImmGetCompositionStringA(0, pm::GCS_COMPSTR, small, 2), pm::IMM_ERROR_GENERAL);
}

}  // namespace
