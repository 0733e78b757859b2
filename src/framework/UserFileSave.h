#pragma once
// The saves of the player's own files: options, window places and shortcuts, auto-play presets,
// the pet bar, the music player's settings. A save that fails leaves the file as it was
// (platform::fs::WriteWholeFile); the player is told once per file in a run, through the notice
// the interface installs, and the log says so once as well. Saves repeat (every change, every
// exit), so a disk that stays full must not fill the chat or the log.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// True when the file now holds the bytes.
bool SaveUserFile(std::string_view path, const void* data, size_t size);

// Installed by the windows layer.
struct UserFileNoticeLinkSet {
    // Tells the player that the file could not be saved; false when nobody can be told yet
    // (before the interface exists), and the next failure of that file tries again.
    std::function<bool(const std::string& path)> tell;
};
UserFileNoticeLinkSet& UserFileNoticeLinks();

// Forgets which files were logged and told.
void ResetUserFileFailuresForTests();
