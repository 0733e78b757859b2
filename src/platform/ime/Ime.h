#pragma once
// The input-method context of the main window, in the shape of IMM32: composition and result
// strings as code page 1258 bytes, cancel and complete, open status, conversion mode, and the
// candidate and composition positions. It is fed by the window system's text-editing events
// and posts the WM_IME_ messages the game's IME view handles.
#include <cstdint>
#include <string>

#include "platform/window/Window.h"

namespace platform::ime {

using HIMC = uintptr_t;
using HKL = uintptr_t;

// ImmGetCompositionString indexes.
constexpr uint32_t GCS_COMPREADSTR = 0x0001;
constexpr uint32_t GCS_COMPREADATTR = 0x0002;
constexpr uint32_t GCS_COMPREADCLAUSE = 0x0004;
constexpr uint32_t GCS_COMPSTR = 0x0008;
constexpr uint32_t GCS_COMPATTR = 0x0010;
constexpr uint32_t GCS_COMPCLAUSE = 0x0020;
constexpr uint32_t GCS_CURSORPOS = 0x0080;
constexpr uint32_t GCS_DELTASTART = 0x0100;
constexpr uint32_t GCS_RESULTREADSTR = 0x0200;
constexpr uint32_t GCS_RESULTREADCLAUSE = 0x0400;
constexpr uint32_t GCS_RESULTSTR = 0x0800;
constexpr uint32_t GCS_RESULTCLAUSE = 0x1000;
constexpr int IMM_ERROR_NODATA = -1;
constexpr int IMM_ERROR_GENERAL = -2;
constexpr uint8_t ATTR_INPUT = 0x00;

// WM_IME_NOTIFY wParam.
constexpr uint32_t IMN_CLOSESTATUSWINDOW = 0x0001;
constexpr uint32_t IMN_OPENSTATUSWINDOW = 0x0002;
constexpr uint32_t IMN_CHANGECANDIDATE = 0x0003;
constexpr uint32_t IMN_CLOSECANDIDATE = 0x0004;
constexpr uint32_t IMN_OPENCANDIDATE = 0x0005;
constexpr uint32_t IMN_SETCONVERSIONMODE = 0x0006;
constexpr uint32_t IMN_SETSENTENCEMODE = 0x0007;
constexpr uint32_t IMN_SETOPENSTATUS = 0x0008;
constexpr uint32_t IMN_SETCANDIDATEPOS = 0x0009;
constexpr uint32_t IMN_SETCOMPOSITIONFONT = 0x000A;
constexpr uint32_t IMN_SETCOMPOSITIONWINDOW = 0x000B;

// ImmNotifyIME.
constexpr uint32_t NI_COMPOSITIONSTR = 0x0015;
constexpr uint32_t CPS_COMPLETE = 0x0001;
constexpr uint32_t CPS_CONVERT = 0x0002;
constexpr uint32_t CPS_REVERT = 0x0003;
constexpr uint32_t CPS_CANCEL = 0x0004;

// ImmGetProperty.
constexpr uint32_t IGP_PROPERTY = 0x00000004;
constexpr uint32_t IME_PROP_AT_CARET = 0x00010000;
constexpr uint32_t IME_PROP_SPECIAL_UI = 0x00020000;
constexpr uint32_t IME_PROP_CANDLIST_START_FROM_1 = 0x00040000;
constexpr uint32_t IME_PROP_UNICODE = 0x00080000;

// Conversion and sentence modes.
constexpr uint32_t IME_CMODE_ALPHANUMERIC = 0x0000;
constexpr uint32_t IME_CMODE_NATIVE = 0x0001;
constexpr uint32_t IME_SMODE_NONE = 0x0000;
constexpr uint32_t IME_SMODE_CONVERSATION = 0x0010;

// Composition and candidate window forms.
constexpr uint32_t CFS_DEFAULT = 0x0000;
constexpr uint32_t CFS_RECT = 0x0001;
constexpr uint32_t CFS_POINT = 0x0002;
constexpr uint32_t CFS_FORCE_POSITION = 0x0020;
constexpr uint32_t CFS_CANDIDATEPOS = 0x0040;
constexpr uint32_t CFS_EXCLUDE = 0x0080;

// WM_IME_SETCONTEXT lParam bits.
constexpr uint32_t ISC_SHOWUICOMPOSITIONWINDOW = 0x80000000;
constexpr uint32_t ISC_SHOWUIALLCANDIDATEWINDOW = 0x0000000F;

// The keyboard layout reported to the game: Vietnamese.
constexpr HKL kVietnameseLayout = 0x042A042A;

struct COMPOSITIONFORM {
    uint32_t style = CFS_DEFAULT;
    window::POINT pos;
    window::RECT area;
};

struct CANDIDATEFORM {
    uint32_t index = 0;
    uint32_t style = CFS_DEFAULT;
    window::POINT pos;
    window::RECT area;
};

class ImeContext final : public window::TextInputHandler, public window::EventListener {
public:
    // Becomes the window's text handler and the process's current context.
    explicit ImeContext(window::Window& window);
    ~ImeContext() override;
    ImeContext(const ImeContext&) = delete;
    ImeContext& operator=(const ImeContext&) = delete;

    // ImmGetCompositionString (ANSI form): the byte count copied, or with no buffer (or length 0)
    // the count needed; GCS_CURSORPOS answers the cursor's byte offset; an unknown index
    // IMM_ERROR_GENERAL.
    int GetCompositionString(uint32_t index, void* buffer, uint32_t length) const;
    bool NotifyIME(uint32_t action, uint32_t index, uint32_t value);
    bool GetOpenStatus() const { return open_; }
    bool SetOpenStatus(bool open);
    bool GetConversionStatus(uint32_t* conversion, uint32_t* sentence) const;
    bool SetConversionStatus(uint32_t conversion, uint32_t sentence);
    bool SetCandidateWindow(const CANDIDATEFORM& form);
    bool SetCompositionWindow(const COMPOSITIONFORM& form);
    bool IsComposing() const { return composing_; }
    const std::string& Composition() const { return composition_; }
    const std::string& Result() const { return result_; }

    // TextInputHandler.
    bool OnTextEditing(const window::WindowEvent& event) override;
    bool OnTextInput(const window::WindowEvent& event) override;
    window::LRESULT DefaultImeProcessing(uint32_t message, window::WPARAM wParam,
                                         window::LPARAM lParam) override;
    // Some input methods clear their composition just before committing it; a commit right
    // after such a clear still arrives as the composition's result.
    void OnWindowEvent(const window::WindowEvent& event) override;

private:
    void Post(uint32_t message, window::WPARAM wParam, window::LPARAM lParam);
    void Commit(const std::string& bytes);
    void EndComposition();

    window::Window& window_;
    bool open_ = true;
    bool composing_ = false;
    bool justCleared_ = false;  // the last event ended the composition by emptying it
    std::string composition_;   // code page 1258
    std::string result_;
    int cursor_ = 0;  // bytes into the composition
    uint32_t conversion_ = IME_CMODE_NATIVE;
    uint32_t sentence_ = IME_SMODE_NONE;
};

// The context made last (nullptr when none).
ImeContext* CurrentIme();

// The IMM functions on the current context.
HKL GetKeyboardLayout(uint32_t threadId);
bool ImmIsIME(HKL layout);
uint32_t ImmGetProperty(HKL layout, uint32_t index);
HIMC ImmGetContext(window::HWND hwnd);
bool ImmReleaseContext(window::HWND hwnd, HIMC context);
int ImmGetCompositionStringA(HIMC context, uint32_t index, void* buffer, uint32_t length);
bool ImmNotifyIME(HIMC context, uint32_t action, uint32_t index, uint32_t value);
bool ImmGetOpenStatus(HIMC context);
bool ImmSetOpenStatus(HIMC context, bool open);
bool ImmGetConversionStatus(HIMC context, uint32_t* conversion, uint32_t* sentence);
bool ImmSetConversionStatus(HIMC context, uint32_t conversion, uint32_t sentence);
bool ImmSetCandidateWindow(HIMC context, const CANDIDATEFORM* form);
bool ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form);

}  // namespace platform::ime
