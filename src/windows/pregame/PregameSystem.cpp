/*
 * Supplies default system services through the platform layer. Callers reach them by Pregame(),
 * which returns g_default unless SetPregameSystem has put another object there; that object is not
 * owned here and must outlive its use.
 */
#include "windows/pregame/PregameSystem.h"

#include "platform/base/Clock.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Random.h"
#include "platform/net/Winsock.h"
#include "platform/window/Window.h"

namespace {
PregameSystem g_default;
PregameSystem* g_system = &g_default;
}  // namespace

void PregameSystem::PostClose(bool quit) {
    namespace w = platform::window;
    w::PostMessage(w::kMainWindowHandle, quit ? w::WM_QUIT : w::WM_CLOSE, 0, 0);
}
void PregameSystem::SystemMessageBox(const char* text) {
    platform::base::MessageBox(text ? text : "", "");
}
void PregameSystem::SleepMs(uint32_t ms) {
    platform::base::Sleep(ms);
}
std::string PregameSystem::MacText() {
    return platform::net::MacAddressText();
}
uint32_t PregameSystem::RandomSeed() {
    return platform::base::EntropySeed();
}

PregameSystem& Pregame() {
    return *g_system;
}
void SetPregameSystem(PregameSystem* system) {
    g_system = system ? system : &g_default;
}

uint32_t PregameRandom::Next() {
    // A xorshift step: state 1 yields 270369 next, while state 0 would stay 0 for good.
    uint32_t x = state_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state_ = x;
    return x;
}
