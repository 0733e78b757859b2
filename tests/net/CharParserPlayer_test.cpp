/*
 * Drives the parser with server packets and stored player and pet records, then checks the result
 * in two places: the calls the fake world logs and the parser's own tables. Most tests make the
 * own character first, store a record or deliver a packet, and run Scan, which makes objects for
 * what is in view and drops those that left it. The call log grows until world.Clear, so a test
 * clears it before the step whose calls it wants to judge alone. Record fields are written and
 * read at raw byte offsets, so these tests also pin the record layouts.
 */
#include "CharParserTestUtil.h"

using namespace cptest;

namespace {

// Builds a move packet. Fields start at 6, after the header: type at 6, destination x and z at 10
// and 18, start x and z at 22 and 30, style at 34, speed at 38. The middle floats at 14 and 26 are
// not set here. The 0xFFFF at 42 is the 65535 that shows up in the expected walk calls.
Bytes Move101(uint16_t id, uint8_t type, int32_t style, float dx, float dz, float sx = 0,
              float sz = 0, float speed = 10) {
    return Pkt(id, 101)
        .Put<uint8_t>(6, type)
        .Put<float>(10, dx)
        .Put<float>(18, dz)
        .Put<float>(22, sx)
        .Put<float>(30, sz)
        .Put<int32_t>(34, style)
        .Put<float>(38, speed)
        .Put<uint16_t>(42, 0xFFFF)
        .Done();
}

class PlayerTest : public ParserTest {
protected:
    // Stores the record first because Scan works from stored records. The result is null when Scan
    // made no object, so callers assert on it before using the character.
    OBJECT* ShowCharacter(int32_t id, Player p = {}) {
        parser->StorePlayerRecord(id, PlayerRecord(p).data());
        Scan();
        return Char(id);
    }
};

// The style word holds two values: the high byte is the mode and the low byte picks the style,
// where 0 gives SetMoveStyle 1 and 1 gives SetMoveStyle 0. So 257 is 0x0101, mode 1 with style 0,
// and 1280 is 0x0500, mode 5 with style 1. A low byte of 2, type 66 with style 0, a NaN and a
// coordinate of 10001 on either side of zero each make the whole packet ignored.
TEST_F(PlayerTest, MoveStyleWordsAndDestinations) {
    world.MakeOwnCharacter(1, 0, 0);
    ASSERT_NE(ShowCharacter(5), nullptr);
    struct Case {
        int32_t style;
        uint8_t type;
        float dx;
        const char* mode;  // null: the packet is ignored
    } cases[] = {
        {0, 2, 10, "0"},      {1, 2, 10, "0"},        {256, 2, 10, "1"},       {257, 2, 10, "1"},
        {512, 4, 10, "2"},    {513, 4, 10, "2"},      {1280, 4, 10, "5"},      {1281, 84, 10, "5"},
        {2, 2, 10, nullptr},  {0, 2, 10001, nullptr}, {0, 2, -10001, nullptr}, {0, 66, 10, nullptr},
        {0, 2, NAN, nullptr},
    };
    for (const Case& c : cases) {
        world.Clear();
        Deliver(Move101(5, c.type, c.style, c.dx, 0));
        if (!c.mode) {
            EXPECT_EQ(world.CountPrefix("char5"), 0) << c.style << " " << c.dx;
            continue;
        }
        EXPECT_TRUE(world.Has(std::string("char5 SetMoveMode ") + c.mode)) << c.style;
        EXPECT_TRUE(world.Has(std::string("char5 SetMoveStyle ") + ((c.style & 0xFF) ? "0" : "1")))
            << c.style;
    }
}

TEST_F(PlayerTest, MoveOfACharacterWithoutObjectIsStoredAndWalkedWhenShown) {
    world.MakeOwnCharacter(1, 0, 0);
    // At x 2000 the character is out of view, so the move finds no object. Its start, x 20, must
    // still replace the stored position: the next Scan then finds the character near, places it at
    // 20 and walks it to 40.
    parser->StorePlayerRecord(5, PlayerRecord({.x = 2000, .z = 0}).data());
    Deliver(Move101(5, 2, 0, 40, 0, 20, 0));
    EXPECT_EQ(Char(5), nullptr);
    Scan();
    ASSERT_NE(Char(5), nullptr);
    EXPECT_TRUE(world.Has("char5 place 20 0 0"));
    EXPECT_TRUE(world.Has("char5 walk 40 0 t65535 x2"));
    // Ids past the player table change nothing.
    Deliver(Move101(3000, 2, 0, 40, 0));
    Deliver(Move101(39999, 2, 0, 40, 0));
}

// The cases sit on the edges of the colour bands: -500 still has the first tint and -501 the next,
// and -30000 is the last value with a colour. At -30001 no colour call is made, but the value is
// stored all the same. The character is named by the id at offset 6, not by the header id, which
// is 0 here.
TEST_F(PlayerTest, KarmaNameColours) {
    world.MakeOwnCharacter(1, 0, 0);
    ASSERT_NE(ShowCharacter(5), nullptr);
    struct Case {
        int32_t karma;
        const char* color;
    } cases[] = {{0, "FFFFFFFF"},     {-1, "FFFFDCDE"},     {-500, "FFFFDCDE"}, {-501, "FFFF9AA0"},
                 {-5001, "FFFF4753"}, {-30000, "FFFF0000"}, {-30001, nullptr}};
    for (const Case& c : cases) {
        world.Clear();
        Deliver(Pkt(0, 5643).Put<int32_t>(6, 5).Put<int32_t>(10, c.karma).Done());
        if (c.color)
            EXPECT_EQ(world.calls,
                      std::vector<std::string>{std::string("char5 SetNameColor ") + c.color})
                << c.karma;
        else
            EXPECT_TRUE(world.calls.empty()) << c.karma;
        // Karma lies at offset 176 of the raw record; memcpy reads it without assuming that the
        // bytes are aligned for an int32.
        int32_t stored;
        std::memcpy(&stored, parser->PlayerEntry(5)->record + 176, 4);
        EXPECT_EQ(stored, c.karma);
    }
}

// Error 1 means an empty word, including the one after a trailing semicolon, and error 2 a word
// that is too long. GetShopSignFilterCount gives the index of the last word rather than a count:
// -1 for an empty list, 0 for one word, 4 for five.
TEST_F(PlayerTest, ShopSignFilterWords) {
    int error = 0;
    EXPECT_EQ(parser->SetShopSignFilter("", &error), 0);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(parser->GetShopSignFilterCount(), -1);
    EXPECT_EQ(parser->SetShopSignFilter("abcdefghijk", &error), 0);  // 11 bytes
    EXPECT_EQ(error, 2);
    EXPECT_EQ(parser->SetShopSignFilter("ab;;cd", &error), 0);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(parser->GetShopSignFilterCount(), 0);  // the words before the error stay
    EXPECT_EQ(parser->SetShopSignFilter("ab;", &error), 0);
    EXPECT_EQ(error, 1);
    // Five words fill the list, so the overlong sixth is not judged and the call still succeeds.
    EXPECT_EQ(parser->SetShopSignFilter("a;b;c;d;e;toolongtoolong", &error), 1);
    EXPECT_EQ(parser->GetShopSignFilterCount(), 4);
    EXPECT_STREQ(parser->GetShopSignFilterWord(4), "e");
    EXPECT_EQ(parser->GetShopSignFilterWord(5), nullptr);
}

// Builds the sign list: a count at 6, then entries from 10 on, each with a character id, a sign id
// (77 here), a 16-bit text length and the text without a terminator.
Bytes Signs(const std::vector<std::pair<int32_t, std::string>>& signs) {
    Pkt p(0, 202);
    p.Put<int32_t>(6, static_cast<int32_t>(signs.size()));
    int at = 10;
    for (const auto& [id, text] : signs) {
        p.Put<int32_t>(at, id).Put<int32_t>(at + 4, 77);
        p.Put<int16_t>(at + 8, static_cast<int16_t>(text.size()));
        p.Raw(at + 10, Bytes(text.begin(), text.end()));
        // Entries vary in size: 10 fixed bytes plus the text. After the 11 bytes of "cheap sword"
        // the next entry starts at 10 + 21 = 31.
        at += 10 + static_cast<int>(text.size());
    }
    return p.Done();
}

// The filter word selects the signs to show: character 5 keeps its caption while the text contains
// "sword" and gets sign -1 with an empty text once it does not. The own character's "potions" is
// shown although it does not match. Comparing the whole log also fixes the order of the calls.
TEST_F(PlayerTest, FilteredSignsHideForOthersButNotForTheOwnCharacter) {
    world.MakeOwnCharacter(1, 0, 0);
    parser->StorePlayerRecord(1, PlayerRecord({}).data());
    ASSERT_NE(ShowCharacter(5), nullptr);
    int error = 0;
    ASSERT_EQ(parser->SetShopSignFilter("sword", &error), 1);
    world.Clear();
    Deliver(Signs({{5, "cheap sword"}, {1, "potions"}}));
    Deliver(Signs({{5, "potions"}}));
    EXPECT_EQ(world.calls,
              (std::vector<std::string>{"char5 SetCaption 77 cheap sword",
                                        "own SetCaption 77 potions", "char5 SetCaption -1 "}));
}

TEST_F(PlayerTest, SignEntriesWithBrokenLengthsEndTheList) {
    world.MakeOwnCharacter(1, 0, 0);
    // -1 sign takes 8 bytes; then a sign with a negative text length ends the list.
    Bytes p = Pkt(0, 202)
                  .Put<int32_t>(6, 3)
                  .Put<int32_t>(10, 5)
                  .Put<int32_t>(14, -1)
                  .Put<int32_t>(18, 6)
                  .Put<int32_t>(22, 9)
                  .Put<int16_t>(26, -4)
                  .Put<int32_t>(28, 7)
                  .Done();
    Deliver(p);
    // Entry 5 ends at 18, so entry 6 is read from there, but its length of -4 stops the list
    // before its sign id 9 is stored.
    EXPECT_EQ(parser->ShopSign(6)->signId, -1);
    // Here the text length claims 200 bytes and no text follows, so the entry must again leave
    // sign 6 untouched.
    Deliver(Pkt(0, 202)
                .Put<int32_t>(6, 1)
                .Put<int32_t>(10, 6)
                .Put<int32_t>(14, 9)
                .Put<int16_t>(18, 200)
                .Done());
    EXPECT_EQ(parser->ShopSign(6)->signId, -1);
}

// The size must match exactly. With the 6-byte header, 8 payload bytes end at 14, just where the
// int32 at 10 ends; 7 cuts that value short, and 9 is refused although the value is complete.
TEST_F(PlayerTest, StatusValueNeedsAnEightBytePayload) {
    world.MakeOwnCharacter(1, 0, 0);
    ASSERT_NE(ShowCharacter(5), nullptr);
    for (int size : {7, 8, 9}) {
        world.Clear();
        Deliver(Pkt(0, 155).Put<int32_t>(6, 5).Put<int32_t>(10, 44).Length(6 + size).Done());
        EXPECT_EQ(world.Has("char5 SetStatusB 44"), size == 8) << size;
    }
}

TEST_F(PlayerTest, CharactersLeaveWithTheirPets) {
    world.MakeOwnCharacter(1, 0, 0);
    ASSERT_NE(ShowCharacter(5), nullptr);
    // Pet ids start at 40000 with two for each character, so the first pet id of character 5 is
    // 40000 + 2 * 5 = 40010.
    parser->StorePetRecord(FirstPetIdOf(5), PetRecord("Rex", 1, 0, 0).data());
    Scan();
    ASSERT_NE(Pet(40010), nullptr);
    // The list has a count at 6 and 4-byte entries with the id in the first two bytes, hence 10 +
    // 3 * 4 = 22 bytes. It names the character, the own id and the pet.
    Deliver(Pkt(0, 99)
                .Put<int32_t>(6, 3)
                .Put<uint16_t>(10, 5)
                .Put<uint16_t>(14, 1)
                .Put<uint16_t>(18, 40010)
                .Length(22)
                .Done());
    EXPECT_EQ(Char(5), nullptr);
    EXPECT_NE(world.own, nullptr);  // the own id is skipped
    EXPECT_EQ(Pet(40010), nullptr);
    EXPECT_FALSE(parser->PlayerEntry(5)->present);
    EXPECT_EQ(parser->Pets().count(40010), 0u);
}

// Ids 40000 and 40001 both belong to character 0, which can show one pet at a time: storing the
// second takes the first one's object away at the next Scan.
TEST_F(PlayerTest, SecondPetRecordReplacesTheShownPet) {
    world.MakeOwnCharacter(1, 0, 0);
    ASSERT_NE(ShowCharacter(0), nullptr);
    parser->StorePetRecord(40000, PetRecord("First", 1, 0, 0).data());
    Scan();
    ASSERT_NE(Pet(40000), nullptr);
    parser->StorePetRecord(40001, PetRecord("Second", 2, 0, 0).data());
    Scan();
    EXPECT_EQ(Pet(40000), nullptr);
    ASSERT_NE(Pet(40001), nullptr);
    EXPECT_EQ(world.PetOf(Char(0)), Pet(40001));
}

// The second argument of RemovePet says whether the entry goes too. With 0 the entry stays and the
// result is 1 for state 1 and 0 for state 9; with 1 the entry is erased. An id without an entry
// gives 0.
TEST_F(PlayerTest, RemovePetWithoutRecordRemovalAnswersByState) {
    parser->StorePetRecord(40004, PetRecord("A", 1, 0, 0).data());
    EXPECT_EQ(parser->Pets().at(40004)->state, 1);
    EXPECT_EQ(parser->RemovePet(40004, 0), 1);
    parser->Pets().at(40004)->state = 9;
    EXPECT_EQ(parser->RemovePet(40004, 0), 0);
    EXPECT_EQ(parser->RemovePet(40004, 1), 0);
    EXPECT_EQ(parser->Pets().count(40004), 0u);
    EXPECT_EQ(parser->RemovePet(40004, 0), 0);
    // A kind outside 1 to 4 or an empty name drops the entry.
    parser->StorePetRecord(40004, PetRecord("A", 1, 0, 0).data());
    parser->StorePetRecord(40004, PetRecord("A", 5, 0, 0).data());
    EXPECT_EQ(parser->Pets().count(40004), 0u);
}

TEST_F(PlayerTest, RemovePetWithoutOwnerDeletesOnlyThatPetsObject) {
    parser->StorePetRecord(40004, PetRecord("A", 1, 0, 0).data());
    // The slot the entry remembers now holds something else.
    bool destroyed = false;
    fakes::RecordingObject window("window", ObjectClassId::kInterface);
    // Slots can be reused, so a remembered index does not prove that the object there is still the
    // pet. RemovePet must leave the window alone, yet reset the entry's slot to kNoSlot.
    parser->Pets().at(40004)->slot = static_cast<uint32_t>(window.slotIndex);
    window.destroyedFlag = &destroyed;
    parser->RemovePet(40004, 0);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(ObjectAt(window.slotIndex), &window);
    EXPECT_EQ(parser->Pets().at(40004)->slot, static_cast<uint32_t>(kNoSlot));
}

// No Scan runs here: storing the record of a pet whose owner is the own character, id 2 for pet
// 40004, creates the object at once. The two bytes of each word differ, so a one-byte or swapped
// read would not give 258 (0x0102) or 772 (0x0304).
TEST_F(PlayerTest, TheOwnPetIsShownAtOnce) {
    OBJECT* own = world.MakeOwnCharacter(2, 0, 0);
    // The owner's pet state comes from its character record, the value and the model from the
    // pet record's words at 20 and 24.
    parser->PlayerEntry(2)->present = true;
    const int32_t petState = 700402;
    std::memcpy(parser->PlayerEntry(2)->record + 152, &petState, 4);
    Bytes rec = PetRecord("Mine", 1, 3, 4);
    const uint16_t value = 0x0102, model = 0x0304;
    std::memcpy(rec.data() + 20, &value, 2);
    std::memcpy(rec.data() + 24, &model, 2);
    parser->StorePetRecord(40004, rec.data());
    ASSERT_NE(Pet(40004), nullptr);
    EXPECT_TRUE(world.Has("pet40004 PetCreate 1 Mine"));
    EXPECT_TRUE(world.Has("pet40004 PetCreateArgs slot " + std::to_string(own->slotIndex) +
                          " state 700402 value 258 model 772"));
    EXPECT_TRUE(world.Has("pet40004 place 3 0 4"));
    EXPECT_EQ(world.own->pet, Pet(40004));
    EXPECT_EQ(parser->Pets().at(40004)->state, 0);
}

TEST_F(PlayerTest, GroundItemsAreKeptAndRemoved) {
    world.MakeOwnCharacter(1, 0, 0);
    world.MakeTerrain();
    // Three drops arrive and two are kept, since the one with the NaN is refused. The one at x
    // 2000 is kept but is too far away to get an object. The first has a stored y of 15 and its
    // object is set up at a tenth of that, 1.5.
    Deliver(DropList(9, {{1, 1, 10, 10}, {2, 2, NAN, 10}, {3, 3, 2000, 10}}));
    ASSERT_EQ(parser->GroundItems().size(), 2u);
    EXPECT_EQ(parser->GroundItems()[1]->key1, 3);
    EXPECT_FLOAT_EQ(parser->GroundItems()[0]->y, 15.0f);
    Scan();
    EXPECT_TRUE(world.Has("item1 Setup 10 1.5 10"));
    EXPECT_TRUE(world.Has("effects 114 1 1"));
    // Removal of the unshown one only shortens the list.
    world.Clear();
    Deliver(Pkt(0, 115).Put<int32_t>(6, 3).Put<int32_t>(10, 3).Done());
    EXPECT_EQ(parser->GroundItems().size(), 1u);
    EXPECT_TRUE(world.calls.empty());
    // A failed pick-up of another character changes nothing; of our own clears the request.
    Deliver(Pkt(5, 13).Put<int32_t>(6, 0).Put<int32_t>(10, 1).Put<int32_t>(14, 1).Done());
    Deliver(Pkt(1, 13).Put<int32_t>(6, 1).Put<int32_t>(10, 1).Put<int32_t>(14, 1).Done());
    EXPECT_TRUE(world.calls.empty());
    Deliver(Pkt(1, 13).Put<int32_t>(6, 0).Put<int32_t>(10, 1).Put<int32_t>(14, 1).Done());
    EXPECT_EQ(world.calls, std::vector<std::string>{"item1 ClearPickupRequest"});
    // 122 removes the shown one, and zeroes its record in the packet for the readers after us.
    world.Clear();
    // The packet stays in a named buffer and goes through Receive directly, so that the bytes the
    // parser changes can be checked afterwards.
    Bytes many = Pkt(0, 122).Put<int32_t>(6, 1).Put<int32_t>(10, 1).Put<int32_t>(14, 1).Done();
    Receive(many.data(), static_cast<int>(many.size()));
    EXPECT_TRUE(parser->GroundItems().empty());
    EXPECT_TRUE(world.Has("destroyed item1"));
    EXPECT_TRUE(world.Has("effects 122 1 1"));
    EXPECT_EQ(many[10], 0);
    EXPECT_EQ(many[14], 0);
}

}  // namespace

namespace {

// Each case uses a new id, so its object is made fresh and no earlier flags linger. The two side
// bits cancel out: 0x10 gives side 1, 0x40 side 2, and both together side 0. Only the listed calls
// are required, except SetStripFlag, which must also be absent without 0x4.
TEST_F(PlayerTest, StatusFlagsChooseWhatTheShownCharacterGets) {
    world.MakeOwnCharacter(1, 0, 0);
    struct Case {
        uint32_t flags;
        bool walks;  // destination elsewhere
        std::vector<std::string> calls;
    } cases[] = {
        {0x0000, false, {"SetEffectSet -1", "SetEffectSetB 0", "ResetSecondMoveFlag"}},
        {0x0008 | 0x1000, false, {"SetEffectSet 0"}},
        {0x2000 | 0x0002, false, {"SetEffectSet 2"}},
        {0x0004, false, {"SetStripFlag"}},
        {0x0010, false, {"SetSide 1"}},
        {0x0040, false, {"SetSide 2"}},
        {0x0050, false, {"SetSide 0"}},
        {0x0100, false, {"SetPlateMarks 1"}},
        {0x0001, true, {"StartSkillAction 1"}},
        {0x0002, true, {"SetMoveMode 1", "SetMoveStyle 0", "walk 50 0 t65535 x2"}},
        {0x0200, false, {"ShowMeditation 1"}},
        {0x0400, false, {"ShowMeditation 3"}},
    };
    int32_t id = 10;
    for (const Case& c : cases) {
        world.Clear();
        // A destination equal to the position, 5 and 5, means standing still; 50 makes the
        // character one that is under way.
        parser->StorePlayerRecord(
            id, PlayerRecord({.x = 5, .dx = c.walks ? 50.0f : 5.0f, .flags = c.flags}).data());
        Scan();
        ASSERT_NE(Char(id), nullptr);
        const std::string name = "char" + std::to_string(id);
        for (const std::string& want : c.calls)
            EXPECT_TRUE(world.Has(name + " " + want)) << std::hex << c.flags << ": " << want;
        EXPECT_EQ(world.Has(name + " SetStripFlag"), (c.flags & 0x4) != 0) << std::hex << c.flags;
        ++id;
    }
}

TEST_F(PlayerTest, APendingSignIsAppliedWhenTheCharacterComesIntoView) {
    world.MakeOwnCharacter(1, 0, 0);
    parser->StorePlayerRecord(5, PlayerRecord({.x = 1000}).data());
    Deliver(Signs({{5, "cheap sword"}}));
    EXPECT_EQ(world.CountPrefix("char5 SetCaption"), 0);
    // Moving the own character moves the view, so character 5 enters it at the next Scan without
    // any packet of its own.
    world.own->pos[0] = 1000;
    Scan();
    EXPECT_TRUE(world.Has("char5 SetCaption 77 cheap sword"));
    EXPECT_EQ(parser->ShopSign(5)->pending, 0);
    // Out of view and back: the sign is pending again and applied again.
    world.own->pos[0] = 0;
    Scan();
    EXPECT_EQ(Char(5), nullptr);
    EXPECT_EQ(parser->ShopSign(5)->pending, 1);
    world.own->pos[0] = 1000;
    world.Clear();
    Scan();
    EXPECT_TRUE(world.Has("char5 SetCaption 77 cheap sword"));
}

// The players who carry the sides' markers on map 4001 get them when they come into view,
// whoever owns the flag point, while the war HUD is open; without it nobody is marked.
TEST_F(PlayerTest, SideBearersGetSideMarksOnTheWarMap) {
    world.MakeOwnCharacter(1, 0, 0);
    hooks.mapNumber = 4001;
    world.sideBearers[0] = 6;
    world.sideBearers[1] = 7;
    for (int32_t id : {5, 6, 7})
        parser->StorePlayerRecord(id, PlayerRecord({}).data());
    Scan();
    EXPECT_EQ(world.CountPrefix("char5 SetSideMark"), 0);
    EXPECT_EQ(world.CountPrefix("char6 SetSideMark"), 0);
    world.warOverlay = true;
    world.Clear();
    // The objects already exist from the Scan above, so SpawnCharacter is called directly to apply
    // the marks again now that the HUD is open.
    for (int32_t id : {5, 6, 7})
        parser->SpawnCharacter(id);
    EXPECT_TRUE(world.Has("char5 SetSideMark 0"));
    EXPECT_TRUE(world.Has("char6 SetSideMark 1"));
    EXPECT_TRUE(world.Has("char7 SetSideMark 2"));
}

}  // namespace

namespace {

// A character made from its record, and made again while its object lives: each field goes
// where its rule sends it, read at its own offset.
TEST_F(PlayerTest, SpawnCharacterHandsEachRecordFieldToTheObject) {
    world.MakeOwnCharacter(1, 0, 0);
    Bytes rec = PlayerRecord({.name = "Fielded", .x = 12, .y = 33.75f, .z = -8});
    auto put16 = [&](int at, uint16_t v) { std::memcpy(rec.data() + at, &v, 2); };
    auto put32 = [&](int at, int32_t v) { std::memcpy(rec.data() + at, &v, 4); };
    std::memcpy(rec.data() + 20, "Clan", 4);
    put32(16, 901);
    rec[35] = 35;
    put16(36, 3636);
    put16(168, 1680);
    put16(170, 1700);
    rec[184] = 4;   // riding
    rec[240] = 24;  // status byte
    rec[268] = 68;
    rec[156] = 56;
    rec[273] = 73;
    put32(144, 1440);  // status value A
    rec[116] = 16;     // grade effects: 116, 270 - 1, 271, 269 and the int32 at 100
    // This field is handed over less one: 71 in the record arrives as 70 in lastGradeEffects.
    rec[270] = 71;
    rec[271] = 72;
    rec[269] = 69;
    put32(100, 1001);
    rec[272] = 1;  // the grade-up flag
    put32(180, 42000);
    parser->StorePlayerRecord(5, rec.data());
    Scan();
    OBJECT* o = Char(5);
    ASSERT_NE(o, nullptr);
    const uint8_t* stored = parser->PlayerEntry(5)->record;
    EXPECT_TRUE(world.Has("char5 LoadCharacter"));
    EXPECT_TRUE(world.Has("char5 ApplyEquipment 1"));
    EXPECT_TRUE(world.Has("char5 SetGuild Clan 901"));
    // The order is that of the call, not of the record: the int32 at 16, then the fields at 36,
    // 35, 168 and 170.
    EXPECT_EQ(world.lastGuild, (std::vector<int64_t>{901, 3636, 35, 1680, 1700}));
    EXPECT_TRUE(world.Has("char5 place 12 33 -8")) << "made at the stored height";
    EXPECT_TRUE(world.Has("char5 SetName Fielded"));
    // This compares addresses: the object is given a pointer into the parser's stored record at
    // 192, not a copy of the titles.
    EXPECT_EQ(world.lastTitles, stored + 192);
    EXPECT_TRUE(world.Has("char5 GradeUp 1"));
    EXPECT_EQ(world.lastGradeEffects, (std::vector<int64_t>{16, 70, 72, 69, 1001}));
    EXPECT_TRUE(world.Has("char5 SetRemainSeconds 42000"));
    const CharacterCopy& c = world.lastCopy;
    EXPECT_EQ(c.riding, 4);
    EXPECT_EQ(c.statusByte, 24);
    EXPECT_EQ(c.value268, 68);
    EXPECT_EQ(c.value156, 56);
    EXPECT_EQ(c.value273, 73);
    EXPECT_EQ(c.statusA, 1440);
    EXPECT_EQ(c.height, 33);

    // Again with the object alive: re-dressed and placed at the record's own position.
    world.Clear();
    // A new object is placed at the whole-number height, 33, while one that is already alive gets
    // the record's exact 33.75 and is not loaded a second time.
    parser->SpawnCharacter(5);
    EXPECT_FALSE(world.Has("char5 LoadCharacter"));
    EXPECT_TRUE(world.Has("char5 ApplyEquipment 1"));
    EXPECT_TRUE(world.Has("char5 place 12 33.75 -8"));
}

// A stored sign is applied when the character is made only while it is still pending.
TEST_F(PlayerTest, OnlyAPendingSignIsAppliedWhenTheCharacterIsMade) {
    world.MakeOwnCharacter(1, 0, 0);
    // The sign entry can be had before any record of the character is stored. It is filled by hand
    // here to get a valid sign that is no longer pending.
    ShopSignEntry* sign = parser->ShopSign(5);
    sign->signId = 7;
    std::strcpy(sign->text, "old sign");
    sign->pending = 0;
    ASSERT_NE(ShowCharacter(5), nullptr);
    EXPECT_EQ(world.CountPrefix("char5 SetCaption"), 0);
    EXPECT_EQ(sign->pending, 0);
}

}  // namespace
