#pragma once
// The crafting windows' requests and the server's answers to them: the manufacture window's open
// and close talk, its ready, create, state and catalyst requests with their results, the recipe
// lists, the medicine request and the mixture request. Every answer has a smallest length below
// which it is dropped whole; a recipe list whose counted entries do not fit in the packet is
// dropped whole too, so a short or cut packet changes nothing.
#include <cstdint>
#include <optional>
#include <vector>

namespace craft_packets {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kTalkRequest = 144, kTalkReply = 145;
constexpr uint16_t kMaterialCreate = 5936, kMaterialResult = 5937, kMaterialReady = 5938;
constexpr uint16_t kRecipeList = 5939, kRecipeListMore = 5940;
constexpr uint16_t kCreate = 5941, kCreateResult = 5942, kCreateReady = 5943;
constexpr uint16_t kMakeState = 5952, kMakeStateNotify = 5953;
constexpr uint16_t kCatalyst = 5958, kCatalystResult = 5959;
constexpr uint16_t kMedicineRequest = 5914, kMedicineResult = 5915;
constexpr uint16_t kMixtureRequest = 6402, kMixtureResult = 6403;
constexpr uint16_t kOwnExperience = 106, kOwnRecord = 107;

constexpr uint32_t kOpenManufacture = 110, kCloseManufacture = 111;

// The smallest answers read (header included).
constexpr int kTalkReplySize = 14;
constexpr int kResultSize = 10;  // 5937, 5942, 5959: one i32
constexpr int kMakeStateNotifySize = 10;
constexpr int kRecipeListHeadSize = 8;  // the recipe count and the catalyst count
constexpr int kRecipeEntrySize = 20, kCatalystEntrySize = 16;
constexpr int kCountedResultSize = 22;  // 5915, 6403
// The own record's craft allowance (message 107) and the craft values the experience message
// carries behind its points (message 106).
constexpr int kAllowanceAt = 666;
constexpr int kCraftValuesAt = 38;
constexpr int kCraftValuesSize = kCraftValuesAt + 8;

// Requests (header included). The own id goes into the header's first word.
Bytes TalkRequest(uint16_t ownId, uint32_t subCommand);
Bytes MaterialCreateRequest(uint16_t ownId, uint64_t serial, uint64_t itemId, uint8_t bagSlot);
Bytes MaterialReadyRequest(uint16_t ownId, uint64_t itemId);
// 5941 (create) and 5943 (ready): the recipe, its catalyst and the catalyst's bag slot.
Bytes CreateRequest(uint16_t ownId, uint16_t opcode, uint64_t recipe, uint64_t catalyst,
                    uint16_t catalystSlot);
Bytes MakeStateRequest(uint16_t ownId, uint8_t state, uint8_t kind);
Bytes CatalystRequest(uint16_t ownId, uint64_t recipe, uint64_t catalyst, uint16_t catalystSlot);
Bytes MedicineMakeRequest(uint16_t ownId, uint64_t itemId, uint32_t quantity);
Bytes MixtureRequest(uint16_t ownId, uint64_t itemId, uint32_t quantity);

uint16_t HeaderId(const uint8_t* p);
uint16_t Opcode(const uint8_t* p);

struct TalkReply {
    uint32_t type = 0;
    uint32_t result = 0;
};
std::optional<TalkReply> ReadTalkReply(const uint8_t* p, int length);
// 5937, 5942, 5959.
std::optional<int32_t> ReadResult(const uint8_t* p, int length);

struct MakeStateNotify {
    uint16_t characterId = 0;
    uint8_t state = 0;
    uint8_t kind = 0;
};
std::optional<MakeStateNotify> ReadMakeStateNotify(const uint8_t* p, int length);

struct RecipeEntry {
    uint64_t itemId = 0;
    int16_t rate1 = 0, rate2 = 0, rate3 = 0;  // as sent (the percent times 100)
    int16_t group = 0;
    int16_t requirement = 0;
};
struct CatalystEntryWire {
    uint64_t itemId = 0;
    uint16_t group = 0;
    int16_t bonus1 = 0, bonus2 = 0;  // as sent
};
struct RecipeList {
    std::vector<RecipeEntry> recipes;
    std::vector<CatalystEntryWire> catalysts;
};
// 5939 and 5940 (more = true: the requirement is not read and stays 0). A negative count or
// counted entries past the packet's end drop the whole list.
std::optional<RecipeList> ReadRecipeList(const uint8_t* p, int length, bool more);

// 5915 and 6403: the result type at body 2, the item id at 4, the count at 12.
struct CountedResult {
    int16_t result = 0;
    uint64_t itemId = 0;
    int32_t count = 0;
};
std::optional<CountedResult> ReadCountedResult(const uint8_t* p, int length);

// The own craft values: kind (u16), grade (s16) and points (u32) behind the experience
// message's points; absent from a shorter message.
struct CraftValuesWire {
    uint16_t kind = 0;
    int16_t grade = 0;
    uint32_t points = 0;
};
std::optional<CraftValuesWire> ReadCraftValues(const uint8_t* p, int length);
std::optional<uint32_t> ReadAllowance(const uint8_t* p, int length);

}  // namespace craft_packets
