#pragma once
// What the options window asks of the shell, the world, the own character and the other
// windows, filled by each answer's owner; and the game-options request the windows that change
// an option send.
#include <cstdint>
#include <functional>
#include <string>

constexpr uint16_t kGameOptionsOpcode = 22;

// What the window asks of the shell, the world, the own character and the other windows.
struct OptionWindowLinks {
    // The name of the channel chosen at login.
    std::function<const char*()> serverName;
    // The map number that came with the own character's last entry or warp.
    std::function<int()> entryMap;
    // The shell: the screen mode (-1 when it fails), the five mode-available flags, the glow.
    std::function<int(int resolution, int windowed)> changeScreenMode;
    std::function<void(bool* available)> availableResolutions;
    std::function<void(int value)> applyGlow;
    // The sound manager: its volume of a kind (0 music, 2 effects, 3 voices) and its per-frame
    // re-application; the music stops.
    std::function<void(int volume, int kind)> setVolume;
    std::function<void()> soundUpdate;
    std::function<void()> stopMusic;
    // The music player: its own play list, or the map's music.
    std::function<void(int volume)> jukeboxVolume;
    std::function<void()> jukeboxOpen;
    std::function<void(bool saveFirst, int volume)> jukeboxMapMusic;
    // The world: the map mode goes back to 0, the far plane follows the options.
    std::function<void()> clearMapMode;
    std::function<void(int keepFrustum)> applyViewDistance;
    // The own character's special appearance: its flag, and the appearance not yet worn.
    std::function<void(int value)> setSpecialAppearance;
    std::function<void()> wearSpecialAppearance;
    // The restart leaves the messenger and closes the web window (page kind 5).
    std::function<void()> messengerQuit;
    std::function<void(int kind)> openWebPage;
    // The web window shows one of its web views (a screen-mode change is refused then).
    std::function<bool()> webViewShown;
    // The ability-reset window shows one of its two frames (the window does not open then).
    std::function<bool()> abilityResetShown;
    // The status window's chosen list entry: byte 7 of request 22.
    std::function<int()> statusListIndex;
    // The windows the options window closes when it opens.
    std::function<void()> closeHairdressing;
    std::function<void()> closePetLook;
    // Where "TRopt.cfg" is written.
    std::function<std::string()> optionsPath;
};
OptionWindowLinks& OptionWindow();

// Request 22 with the record's game options.
void SendGameOptionsRequest();
