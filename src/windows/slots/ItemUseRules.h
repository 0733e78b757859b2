/*
 * Answers two kinds of question about an item id: is it in a given list, and which rule or kind
 * does it map to. The lists are constant arrays walked from front to back by the constexpr
 * lookups, so there is no state and no set-up order. DispatchItemUse gets its switch value from
 * RowOf, and the premium branch then asks PremiumKindOf and the premium lists. Several lists
 * repeat ids of the dispatch table, so one item can need an edit in more than one place.
 */
#pragma once
// The item ids the use sequence treats specially, as data: the map refusal lists (A, B, E, F),
// the recall items (D), the premium kinds (G) and their mark set, the per-item dispatch (C:
// which rule an id runs), and the ids a discard or a put-down on the pet inventory refuses.
// Every id here has a high half of 0.
#include <cstdint>

namespace itemuse {

// Both ends belong to the range, so a single id is written with first equal to last. A pair with
// first above last matches nothing.
struct IdRange {
    uint64_t first, last;
};

// The ranges are tried one by one, so they may stand in any order and may overlap without changing
// the answer. N is deduced from the array reference, so a caller passes no length and cannot pass
// a wrong one.
template <size_t N>
constexpr bool InRanges(const IdRange (&ranges)[N], uint64_t id) {
    for (const IdRange& r : ranges)
        if (id >= r.first && id <= r.last)
            return true;
    return false;
}
// Exact match only, for ids that need not lie side by side. A duplicate in a list changes nothing,
// since the first hit ends the walk.
template <size_t N>
constexpr bool InIds(const uint64_t (&ids)[N], uint64_t id) {
    for (uint64_t v : ids)
        if (v == id)
            return true;
    return false;
}

// Table A: refused with 3477 on maps 25202..25210, 25301, 25501 and 25701.
constexpr uint64_t kTableA[] = {
    1007000021, 1007000020, 1007000004, 1007000003, 1007000002, 1700001,    1700002,
    1700003,    1008000122, 1008000123, 1008000121, 1008000120, 1000000416, 1000000415,
    1000000110, 1000000111, 1000000112, 1000000116, 1000000117, 1000000142, 1000000143,
    1000000284, 1000000285, 1000000617, 1000000643};
// The count is pinned so that an id lost or doubled while editing stops the build; a deliberate
// change of the list changes this number too.
static_assert(sizeof kTableA / sizeof kTableA[0] == 25);

// Table B: refused with 1902 on maps 5201, 5401, 5601, 21001, 25301, 25501, 25701 and 4001.
constexpr uint64_t kTableB[] = {
    1008000113, 1008000116, 1008000214, 1008000215, 1008000021, 1008000023, 1008000024,
    1008000025, 1008000026, 1008000030, 1008000031, 1008000102, 1008000111, 1008000112,
    1008000114, 1008000115, 1008000120, 1008000121, 1008000122, 1008000125, 1008000126,
    1008000129, 1008000131, 1008000132, 1008000137, 1007000002, 1007000003, 1007000020,
    1007000021, 1700001,    1700002,    1700003,    1008000130, 1008000344, 1000000416,
    1007000001, 1007000019, 1008000110, 1008000127, 1008000128, 1008000117, 1008000103,
    1008000336, 1008000337, 1008000338, 1008000339};
static_assert(sizeof kTableB / sizeof kTableB[0] == 46);

// Table D: the recall items.
constexpr uint64_t kTableD[] = {1000000110, 1000000111, 1000000112, 1000000116, 1000000117,
                                1000000142, 1000000143, 1000000284, 1000000285, 1000000617,
                                1000000643, 1000000902, 1000000903};
// These ids are also spelled out in kWarpPointItems and, as ranges, in the kRecall rows of
// kTableC. An id added here alone would not run Recall, since DispatchItemUse takes the rule from
// kTableC.
static_assert(sizeof kTableD / sizeof kTableD[0] == 13);

// Table E: refused with 1196 on map 8001.
constexpr IdRange kTableE[] = {
    {1000000101, 1000000106}, {1000000159, 1000000159}, {1000000185, 1000000186},
    {1000000608, 1000000610}, {1000000840, 1000000840}, {1007000001, 1007000003},
    {1008000006, 1008000008}, {1008000068, 1008000069}, {1008000122, 1008000123},
    {1008000174, 1008000175}};
// Table F: on maps 9001, 9101 and 9201 table E and 1000000700 give 1196, these 1902.
constexpr uint64_t kTableF1902[] = {1000000128, 1008000103, 1008000110, 1008000117, 1008000127};
// The items whose use records a warp point the return charms can travel to.
constexpr uint64_t kWarpPointItems[] = {1000000110, 1000000111, 1000000112, 1000000116,
                                        1000000117, 1000000142, 1000000143, 1000000284,
                                        1000000285, 1000000617, 1000000643, 1000000902,
                                        1000000903};

// Table G: the premium items and their kinds.
struct PremiumKind {
    uint64_t id;
    // Goes to the premium window as the last value of the hand-over, except for 1008000050, whose
    // 2 is replaced by 0 there. The 2 of 1008000027 and 1008000227 is not handed on, because those
    // two leave for the selection window first.
    int kind;
};
// Holds the same sixteen ids as the kPremium rows of kTableC. An id with a kPremium row but no
// entry here would reach the window with kind 0.
constexpr PremiumKind kTableG[] = {
    {1008000027, 2},  {1008000028, 1}, {1008000029, 3},  {1008000050, 2},  {1008000051, 1},
    {1008000052, 3},  {1008000058, 11}, {1008000059, 12}, {1008000060, 13}, {1008000061, 30},
    {1008000062, 31}, {1008000063, 32}, {1008000075, 3},  {1008000093, 48}, {1008000094, 2},
    {1008000227, 2}};
// 1008000059 gives 12. An id without an entry gives 0: 1008000140 is one, and its kind 36 comes
// from the kPremiumUse case instead.
constexpr int PremiumKindOf(uint64_t id) {
    for (const PremiumKind& p : kTableG)
        if (p.id == id)
            return p.kind;
    return 0;
}
// The bag items marked while a premium choice is open.
constexpr uint64_t kPremiumMarkSet[] = {
    1008000029, 1008000028, 1008000027, 1008000227, 1008000094, 1008000124, 1008000140,
    1008000141, 1008000228, 1008000060, 1008000059, 1008000058, 1008000063, 1008000062,
    1008000061, 1008000093, 1008000052, 1008000051, 1008000050, 1008000075};
// Table G's sixteen ids plus 1008000124, 1008000140, 1008000141 and 1008000228, which makes
// twenty.
static_assert(sizeof kPremiumMarkSet / sizeof kPremiumMarkSet[0] == 20);
// A buff entry with the used premium item's own id lets these go on.
constexpr uint64_t kPremiumOwnPass[] = {1008000029, 1008000028, 1008000060, 1008000059,
                                        1008000063, 1008000062, 1008000094, 1008000061};
// Any buff entry among these refuses a premium item with 929.
constexpr uint64_t kPremiumBusy[] = {1008000029, 1008000028, 1008000032, 1008000075,
                                     1008000060, 1008000059, 1008000063, 1008000062,
                                     1008000093, 1008000061, 1008000094};

// The family of 1008000095: every member is checked against the running buffs, in this order.
constexpr uint64_t kBuffFamily[] = {1008000095, 1008000096, 1008000097, 1008000239, 1008000222,
                                    1008000321, 1008000322, 1008000323, 1008000324, 1008000352,
                                    1008000351, 1008000354, 1008000355, 1008000358, 1008000359,
                                    1008000362, 1008000363};
// The same seventeen ids form the kBuffFamily rows of kTableC. Using one of them checks all of
// them, so a new member needs both places: the row to run the rule and this list to be checked
// against.
static_assert(sizeof kBuffFamily / sizeof kBuffFamily[0] == 17);

// The martial-art books (stage 25).
constexpr IdRange kBooks[] = {{1000000200, 1000000200}, {1000000213, 1000000213},
                              {1000000217, 1000000249}, {1000000300, 1000000305},
                              {1000000313, 1000000318}};

// ---- table C: the rule each id runs --------------------------------------------------------------

enum class Row : uint8_t {
    // Also what RowOf returns when no range matches; the use goes on to the sending stage with no
    // further test in the dispatch.
    kSend,            // every other id from 1700001 to 1008001020
    kCharmExpiry,     // 1700001..1700003
    kCharm,
    // Refused with 1196 while 1008000034 or 1008000157 is on the quick bar, the two ids that
    // kQuickA asks for.
    kAutoItem1,
    // Counterpart for the single id 1008000035: refused while the bar holds it, where kQuickB is
    // refused while it does not.
    kAutoItem2,
    kBuffConflict,
    kBuffFamily,
    kSpecialItem,
    kAttributeJesukbu,
    // The five ids must stay consecutive from 1000000277, because Saje subtracts that number to
    // index its table of five levels.
    kSaje,
    // Shares one case with kSoulStone, so an item held by either window blocks both.
    kGibo,
    kSoulStone,
    kWeight,
    kCoupleRequest,
    kTargetUse,       // 1000000700
    kHighLevel,       // 1000000714
    kCoupleGift,
    kRecall,
    kStatusReply,
    // Goes to its window if that exists, and to the sending stage if it does not.
    kMugong,
    kDye,
    kCoatChange,
    kHairdressing,
    kPetLooks,
    kByulho,
    kMyAging,
    kJesukbu,
    // Opens the same window as kNpcEnchant; the question whether it keeps an item carries the id
    // here and 0 there.
    kAttribute,
    kNpcEnchant,
    // The hand-over includes a pointer to the request's payload, which the plain Check and Open do
    // not pass.
    kJedanbu,
    kQuickA,          // 1008000034, 1008000157
    kQuickB,          // 1008000035
    kBuffOnce,        // 1008000067
    kWarpToParty,
    kCallToGuild,
    kPremiumChoice,   // 1008000124, 1008000228
    kNameChange,
    kInitiateAbility,
    kPremiumUse,      // 1008000140, 1008000141
    kPremium,         // table G
    // The premium window gets the kind and the selection window gets 0, both for the same item.
    kPremiumPair,     // 1008000311.. (kinds 37, 38)
    kPouchConfirm,    // 1008000145.. (text 2468)
    kBoxConfirm,      // 1008000557..1008000560
};

// Inclusive at both ends like IdRange, with the rule added. One rule may have several rows when
// its ids do not form one block.
struct DispatchRow {
    uint64_t first, last;
    Row row;
};

// Searched from the top on each RowOf call. The ranges do not overlap as they stand, so their
// order matters only once a new row covers an id that is already listed; then the upper one hides
// the lower. An id in no range is not an error and is sent.
constexpr DispatchRow kTableC[] = {
    {1700001, 1700003, Row::kCharmExpiry},
    {1007000002, 1007000003, Row::kCharm}, {1007000008, 1007000008, Row::kCharm},
    {1007000020, 1007000021, Row::kCharm}, {1007000023, 1007000023, Row::kCharm},
    {1000000101, 1000000103, Row::kAutoItem1}, {1008000007, 1008000007, Row::kAutoItem1},
    {1008000033, 1008000033, Row::kAutoItem1}, {1008000068, 1008000068, Row::kAutoItem1},
    {1000000104, 1000000106, Row::kAutoItem2}, {1008000006, 1008000006, Row::kAutoItem2},
    {1008000008, 1008000008, Row::kAutoItem2},
    {1000000011, 1000000012, Row::kBuffConflict}, {1000000030, 1000000030, Row::kBuffConflict},
    {1000000123, 1000000126, Row::kBuffConflict}, {1000000137, 1000000137, Row::kBuffConflict},
    {1000000178, 1000000178, Row::kBuffConflict}, {1000000210, 1000000210, Row::kBuffConflict},
    {1000000866, 1000000866, Row::kBuffConflict}, {1000000873, 1000000873, Row::kBuffConflict},
    {1007000005, 1007000007, Row::kBuffConflict}, {1007000009, 1007000009, Row::kBuffConflict},
    {1007000014, 1007000014, Row::kBuffConflict}, {1007000018, 1007000018, Row::kBuffConflict},
    {1008000016, 1008000019, Row::kBuffConflict}, {1008000053, 1008000055, Row::kBuffConflict},
    {1008000064, 1008000064, Row::kBuffConflict}, {1008000100, 1008000100, Row::kBuffConflict},
    {1008000104, 1008000109, Row::kBuffConflict}, {1008000118, 1008000119, Row::kBuffConflict},
    {1008000133, 1008000133, Row::kBuffConflict}, {1008000142, 1008000144, Row::kBuffConflict},
    {1008000162, 1008000163, Row::kBuffConflict}, {1008000168, 1008000169, Row::kBuffConflict},
    {1008000172, 1008000173, Row::kBuffConflict}, {1008000176, 1008000179, Row::kBuffConflict},
    {1008000182, 1008000182, Row::kBuffConflict}, {1008000184, 1008000186, Row::kBuffConflict},
    {1008000197, 1008000198, Row::kBuffConflict}, {1008000219, 1008000220, Row::kBuffConflict},
    {1008000941, 1008000944, Row::kBuffConflict},
    {1008000095, 1008000097, Row::kBuffFamily}, {1008000222, 1008000222, Row::kBuffFamily},
    {1008000239, 1008000239, Row::kBuffFamily}, {1008000321, 1008000324, Row::kBuffFamily},
    {1008000351, 1008000352, Row::kBuffFamily}, {1008000354, 1008000355, Row::kBuffFamily},
    {1008000358, 1008000359, Row::kBuffFamily}, {1008000362, 1008000363, Row::kBuffFamily},
    {1000000031, 1000000032, Row::kSpecialItem}, {1000000132, 1000000134, Row::kSpecialItem},
    {1000000536, 1000000536, Row::kSpecialItem},
    {1000000034, 1000000034, Row::kAttributeJesukbu},
    {1000000277, 1000000281, Row::kSaje},
    {1000000330, 1000000330, Row::kGibo},
    {1000000365, 1000000365, Row::kSoulStone}, {1000000367, 1000000367, Row::kSoulStone},
    {1000000402, 1000000407, Row::kWeight},
    {1000000415, 1000000416, Row::kCoupleRequest},
    {1000000700, 1000000700, Row::kTargetUse},
    {1000000714, 1000000714, Row::kHighLevel},
    {1000000891, 1000000893, Row::kCoupleGift},
    {1000000110, 1000000112, Row::kRecall}, {1000000116, 1000000117, Row::kRecall},
    {1000000142, 1000000143, Row::kRecall}, {1000000284, 1000000285, Row::kRecall},
    {1000000617, 1000000617, Row::kRecall}, {1000000643, 1000000643, Row::kRecall},
    {1000000902, 1000000903, Row::kRecall},
    {1008000009, 1008000010, Row::kStatusReply},
    {1008000012, 1008000012, Row::kMugong},
    {1008000015, 1008000015, Row::kDye},
    {1008000020, 1008000020, Row::kCoatChange},
    {1008000101, 1008000101, Row::kHairdressing},
    {1008000129, 1008000129, Row::kPetLooks},
    {1008000189, 1008000189, Row::kByulho}, {1008000191, 1008000192, Row::kByulho},
    {1008000200, 1008000202, Row::kByulho},
    {1008000023, 1008000025, Row::kMyAging}, {1008000030, 1008000031, Row::kMyAging},
    {1008000111, 1008000116, Row::kMyAging}, {1008000131, 1008000132, Row::kMyAging},
    {1008000336, 1008000339, Row::kMyAging},
    {1008000026, 1008000026, Row::kJesukbu}, {1008000057, 1008000057, Row::kJesukbu},
    {1008000214, 1008000215, Row::kAttribute},
    {1008000041, 1008000041, Row::kNpcEnchant}, {1008000137, 1008000137, Row::kNpcEnchant},
    {1008001020, 1008001020, Row::kNpcEnchant},
    {1008000102, 1008000102, Row::kJedanbu},
    {1008000034, 1008000034, Row::kQuickA}, {1008000157, 1008000157, Row::kQuickA},
    {1008000035, 1008000035, Row::kQuickB},
    {1008000067, 1008000067, Row::kBuffOnce},
    {1008000120, 1008000120, Row::kWarpToParty},
    {1008000123, 1008000123, Row::kCallToGuild},
    {1008000124, 1008000124, Row::kPremiumChoice}, {1008000228, 1008000228, Row::kPremiumChoice},
    {1008000126, 1008000126, Row::kNameChange},
    {1008000130, 1008000130, Row::kInitiateAbility},
    {1008000344, 1008000344, Row::kInitiateAbility},
    {1008000140, 1008000141, Row::kPremiumUse},
    {1008000027, 1008000029, Row::kPremium}, {1008000050, 1008000052, Row::kPremium},
    {1008000058, 1008000063, Row::kPremium}, {1008000075, 1008000075, Row::kPremium},
    {1008000093, 1008000094, Row::kPremium}, {1008000227, 1008000227, Row::kPremium},
    {1008000311, 1008000312, Row::kPremiumPair}, {1008000317, 1008000320, Row::kPremiumPair},
    {1008000145, 1008000147, Row::kPouchConfirm}, {1008000257, 1008000257, Row::kPouchConfirm},
    {1008000342, 1008000343, Row::kPouchConfirm},
    {1008000557, 1008000560, Row::kBoxConfirm},
};

// The lowest first and the highest last of kTableC, to be moved when a row beyond them is added.
// RowOf does not test them and answers kSend for ids outside anyway.
constexpr uint64_t kDispatchFirst = 1700001, kDispatchLast = 1008001020;

// The row of an id; the first listed row wins (1008000016.. and the buff family stay apart).
constexpr Row RowOf(uint64_t id) {
    // For 1008000018 the walk passes the charm and auto-item rows and stops at 1008000016 to
    // 1008000019, giving kBuffConflict.
    for (const DispatchRow& r : kTableC)
        if (id >= r.first && id <= r.last)
            return r.row;
    return Row::kSend;
}
// RowOf is constexpr, so the build itself runs these lookups and stops if an edit of the table
// moves one of these ids to another rule.
static_assert(RowOf(1008000095) == Row::kBuffFamily);
static_assert(RowOf(1008000133) == Row::kBuffConflict);  // listed before the premium rows
// Lies in the gap between 1008000363 and 1008000557, so it checks the fallback and not a row.
static_assert(RowOf(1008000500) == Row::kSend);

// The bag ids of the two request-confirm rows that get marked.
constexpr uint64_t kPouchConfirmIds[] = {1008000145, 1008000146, 1008000147,
                                         1008000257, 1008000342, 1008000343};
// Matches the kBoxConfirm row id for id. Using one of the four marks each of them found in the
// bag, not just the used slot.
constexpr uint64_t kBoxConfirmIds[] = {1008000557, 1008000558, 1008000559, 1008000560};

// ---- the clicks ----------------------------------------------------------------------------------

// Never thrown away (879).
constexpr IdRange kNeverDiscarded[] = {
    {1000000096, 1000000096}, {1000000159, 1000000159}, {1000000200, 1000000200},
    {1000000210, 1000000210}, {1000000213, 1000000213}, {1000000277, 1000000281},
    {1000000286, 1000000290}, {1000000415, 1000000416}, {1000000425, 1000000425},
    {1000000438, 1000000439}, {1000000631, 1000000632}, {1000000867, 1000000867},
    {1000000891, 1000000893}, {1000000899, 1000000899}, {1000000906, 1000000906},
    {1000000910, 1000000915}, {1007000021, 1007000021}, {1008000019, 1008000019},
    {1008000095, 1008000097}, {1008000104, 1008000109}, {1008000142, 1008000142},
    {1008000144, 1008000144}, {1008000172, 1008000175}, {1008000178, 1008000179},
    {1008000200, 1008000202}, {1008000217, 1008000217}, {1008000222, 1008000222},
    {1008000239, 1008000239}, {1008000350, 1008000352}, {1008000354, 1008000355},
    {1008000358, 1008000359}, {1008000362, 1008000363}, {1008000850, 1008000850},
    {13, 13}, {700019, 700019}, {700907, 700907}, {1600001, 1600001}};
// The martial-art scrolls thrown away with 879.
constexpr uint64_t kScrollsKept[] = {1000000217, 1000000220, 1000000223, 1000000226,
                                     1000000229, 1000000232, 1000000235, 1000000238,
                                     1000000241, 1000000244, 1000000300, 1000000303};

// Refused (1346) on the pet inventory.
constexpr IdRange kPetRefused[] = {
    {13, 13}, {700019, 700019}, {1000000096, 1000000096}, {1000000132, 1000000132},
    {1000000159, 1000000159}, {1000000200, 1000000200}, {1000000210, 1000000210},
    {1000000213, 1000000213}, {1000000277, 1000000281}, {1000000286, 1000000290},
    {1000000416, 1000000416}, {1000000425, 1000000425}, {1000000536, 1000000536},
    {1000000631, 1000000632}, {1000000891, 1000000893}, {1000000906, 1000000906},
    {1008000095, 1008000097}, {1008000100, 1008000100}, {1008000104, 1008000109},
    {1008000142, 1008000142}, {1008000200, 1008000202}, {1008000222, 1008000222},
    {1008000237, 1008000239}, {1008000261, 1008000300}, {1008000350, 1008000352},
    {1008000354, 1008000355}, {1008000358, 1008000359}, {1008000362, 1008000363},
    {1008000694, 1008000697}, {1008000850, 1008000850}, {1600001, 1600001},
    {1700001, 1700003}, {102200011, 102200015}, {202200011, 202200015},
    {302200011, 302200015}, {402200011, 402200015}, {502200011, 502200015},
    {702200011, 702200015}};

}  // namespace itemuse
