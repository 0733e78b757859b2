#pragma once
// The window-position record: the image of the first 236 bytes of TRpos.cfg. Each movable
// window starts from its entry and keeps it current while it lives; the interface manager reads
// it before building the windows and writes it when the client leaves the game.
#include <bit>
#include <cstddef>
#include <cstdint>

struct WindowPosEntry {
    int32_t x = 0;
    int32_t y = 0;
    uint8_t open = 0;  // a single byte, then three unused
    uint8_t unused[3] = {};
};

struct WindowPositions {
    WindowPosEntry main;           // 0
    uint8_t reserved12[32] = {};   // 12
    WindowPosEntry status;         // 44
    WindowPosEntry inventory;      // 56
    WindowPosEntry mugong;         // 68
    WindowPosEntry options;        // 80
    uint8_t reserved92[12] = {};   // 92
    WindowPosEntry help;           // 104
    WindowPosEntry quest;          // 116: quest window and status reset window
    WindowPosEntry miniMap;        // 128
    uint8_t reserved140[8] = {};   // 140
    WindowPosEntry guild;          // 148: guild summon window and guild window
    int32_t mailListX = 0;         // 160
    int32_t mailListY = 0;         // 164
    int32_t mailWriteX = 0;        // 168
    int32_t mailWriteY = 0;        // 172
    int32_t shopX = 0;             // 176
    int32_t shopY = 0;             // 180
    WindowPosEntry macro;          // 184
    int32_t messengerX = 0;        // 196
    int32_t messengerY = 0;        // 200
    WindowPosEntry petStatus;      // 204
    WindowPosEntry petQuickslot;   // 216
    int32_t pouchX = 0;            // 228: 4688 marks a position never saved
    int32_t pouchY = 0;            // 232

    static constexpr size_t kSize = 236;
    static constexpr int32_t kPouchNeverSaved = 4688;

    // Every field to its default (fields without one are 0).
    void SetDefaults();
};
static_assert(sizeof(WindowPositions) == WindowPositions::kSize);
static_assert(offsetof(WindowPositions, status) == 44);
static_assert(offsetof(WindowPositions, help) == 104);
static_assert(offsetof(WindowPositions, guild) == 148);
static_assert(offsetof(WindowPositions, macro) == 184);
static_assert(offsetof(WindowPositions, pouchY) == 232);
// The record is the file's bytes as they are: little-endian numbers.
static_assert(std::endian::native == std::endian::little);

// The process's record (lives for the whole run).
WindowPositions& TheWindowPositions();
