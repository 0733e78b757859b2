#pragma once
// What the pre-game windows ask of the system: closing the client, the system message box, the
// wait before the game login, the adapter's hardware address and the seed of their own
// generator. Tests install a recording form.
#include <cstdint>
#include <string>

class PregameSystem {
public:
    virtual ~PregameSystem() = default;
    // WM_CLOSE (quit false) or WM_QUIT (quit true) to the main window.
    virtual void PostClose(bool quit);
    virtual void SystemMessageBox(const char* text);
    virtual void SleepMs(uint32_t ms);
    // 12 upper-case hex digits, or empty when the adapter cannot be read.
    virtual std::string MacText();
    virtual uint32_t RandomSeed();
};
PregameSystem& Pregame();
void SetPregameSystem(PregameSystem* system);  // null: the real one

// The pre-game screens' own generator (keypad places, the game-login wait): seeded once from
// the system, never from the tick count, never shared with the game's rand().
class PregameRandom {
public:
    explicit PregameRandom(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next();  // xorshift32
    int Below(int n) { return n > 0 ? static_cast<int>(Next() % static_cast<uint32_t>(n)) : 0; }

private:
    uint32_t state_;
};
