#pragma once
// The shell hooks of the input side: key dispatch, mouse positions, device acquisition, the
// window procedure's key-table writes, the IME view's window messages and the main font's
// frame flush and device life cycle. The start-up derives its hooks from this class (or
// installs it as it is) so the main loop reaches these pieces.
#include "app/ShellHooks.h"

class InputShellHooks : public ShellHooks {
public:
    void SaveMousePosition() override;
    void DispatchKeyEvents() override;
    void FlushTextBatch() override;
    void RestoreMainFont() override;
    void InvalidateMainFont() override;
    bool ImeViewConsumes(uint32_t msg, uintptr_t w, intptr_t l) override;
    void AcquireInput() override;
    void ClearKeyState(int scanCode) override;
    void MarkDoubleClick(int button) override;
};
