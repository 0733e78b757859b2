// The pet status window over the own pet's record: its texts and gauges, loyalty, the level cap,
// the skill lists and the learn request, the bag locks, the action entries and its answers.
#include <gtest/gtest.h>

#include "PetFixture.h"
#include "framework/ObjectMessage.h"
#include "ui/ButtonClass.h"
#include "ui/ControlMessages.h"
#include "ui/GageBar.h"
#include "ui/IconClass.h"
#include "ui/InterWindow.h"
#include "windows/skills/MugongTable.h"
#include "windows/slots/MugongClass.h"

namespace pet_test {
namespace {

// Exercises the pet status window by changing its inputs and reading back its controls. Tests
// write the global pet record, the owner's record and the martial art table directly, or send
// packets through ToStatus; the window then shows the change once Refresh, BuildSkillLists, an
// Update call or an answer has run. Art must therefore fill the table before the skill lists are
// built. Packets start with a 6-byte header, so offsets are written as 6 plus the payload
// position. Message texts appear as their number in angle brackets, which lets a test check the
// choice of text without its wording.
class PetStatus : public PetFixture {
public:
    // A pet martial art: class byte (6 every pet, kind + 6 one kind), grade, page and slot, and
    // one technique in the next slot.
    void Art(int index, uint32_t id, int cls, int grade, int page, int slot, int level = 1,
             uint32_t points = 10, int techniqueGrade = 0) {
        namespace T = mugong_table;
        // The index picks the table row, so a second call with the same index overwrites the first
        // art. Ids need a gap as well, because the technique takes id + 1.
        MugongRecord& r = GameData().mugongs[static_cast<size_t>(index)];
        r.SetU32(0, id);
        r.SetText(4, 64, "Art");
        r.SetU8(T::kJob, static_cast<uint8_t>(cls));
        r.SetU8(T::kGrade, static_cast<uint8_t>(grade));
        r.SetU8(T::kPage, static_cast<uint8_t>(page));
        r.SetU8(T::kSlot, static_cast<uint8_t>(slot));
        // From here on offsets count from the start of the first technique entry, not from the
        // record. The entry count at the end is a field of the record again; it is 1 because only
        // this entry is filled.
        const size_t at = T::EntryAt(0);
        r.SetU32(at, id + 1);
        r.SetText(at + 4, 64, "Tech");
        r.SetU16(at + T::kLevel, static_cast<uint16_t>(level));
        r.SetU8(at + T::kGrade, static_cast<uint8_t>(techniqueGrade));
        r.SetU32(at + T::kEntryPoints, points);
        r.SetU8(at + T::kEntryPage, static_cast<uint8_t>(page));
        r.SetU8(at + T::kEntrySlot, static_cast<uint8_t>(slot + 1));
        r.SetU8(T::kEntryCount, 1);
    }
    // Addresses the packet to the pet's id, not the owner's. The payload size excludes the 6
    // header bytes, which are added here.
    PacketWriter ToPet(uint16_t opcode, int payload) {
        return PacketWriter(static_cast<uint16_t>(petId), opcode, 6 + payload);
    }
};

TEST_F(PetStatus, RefreshShowsTheRecordsTextsGaugesAndOptionLines) {
    PetInfo& p = OwnPetInfo();
    // The first three gauges are current values and the next three their maxima, so index 0 pairs
    // with 3: 30 of 120 fills 25 percent.
    p.gauges[0] = 30, p.gauges[3] = 120;  // HP of 120
    p.gauges[1] = 5;                       // MP without a maximum
    // One point short of the maximum is 99.9999 percent. The expected 99.99 and a fill of 99 show
    // that the value is cut off, not rounded up to 100.
    p.experience = 999999, p.experienceMax = 1000000;
    for (int i = 0; i < 4; ++i)
        p.statusValues[1 + i] = static_cast<uint16_t>(11 * (i + 1));
    // The option number and its amount share one value, split at 10000000: 150000123 gives option
    // 15 and amount 123. The negative value below gives -2 and -5, since C++ division truncates
    // toward zero.
    p.statusTail[0] = 150000123;
    p.statusTail[1] = static_cast<uint32_t>(-20000005);
    // Presets a fill that 5 of 0 could not produce, so an untouched gauge can be told from one
    // that was set to 0.
    W().gauges[1]->SetPercentInt(40);
    W().Refresh(nullptr);
    EXPECT_EQ(Text(W().nameText), "Rex");
    EXPECT_EQ(Text(W().kindText), "<1652>");
    EXPECT_EQ(Text(W().foodText), "<1789>");
    EXPECT_EQ(Text(W().levelText), "12");
    EXPECT_EQ(W().gauges[0]->fillPercent, 25);
    EXPECT_EQ(W().gauges[1]->fillPercent, 40) << "a maximum of 0 keeps the gauge";
    EXPECT_EQ(Text(W().gaugeTexts[0]), "30 / 120");
    EXPECT_EQ(Text(W().gaugeTexts[1]), "5 / 0");
    EXPECT_EQ(Text(W().gaugeTexts[2]), "99.99 %") << "never 100";
    EXPECT_EQ(W().gauges[2]->fillPercent, 99);
    EXPECT_EQ(Text(W().statTexts[0]), "11");
    EXPECT_EQ(Text(W().statTexts[3]), "44");
    EXPECT_EQ(Text(W().optionLeft[0]), "<316>");
    EXPECT_EQ(Text(W().optionRight[0]), "123 <327>");
    EXPECT_EQ(Text(W().optionLeft[1]), "") << "k = -2 names no option";
    EXPECT_EQ(Text(W().optionRight[1]), "-5 <327>") << "the remainder keeps the sign";
    EXPECT_EQ(W().portrait->currentFrame, 0);
    EXPECT_TRUE(W().mingmingBadge->visible) << "kind 1 shows the mingming badge";
    EXPECT_FALSE(W().forceBadge->visible);

    p.experienceMax = 0;
    p.level = 100;
    SetPet(2, 1, 100);
    // The owner is raised along with the pet, because a pet above its owner's level is shown with
    // a capped name and kind.
    OwnCharacterInfo().level = 100;
    map = 6001;
    W().Refresh(nullptr);
    EXPECT_EQ(Text(W().gaugeTexts[2]), "0 %");
    EXPECT_EQ(Text(W().kindText), "<1661>") << "the kind's fifth name from level 100 on";
    EXPECT_EQ(W().portrait->currentFrame, 5);
    EXPECT_TRUE(W().forceBadge->visible) << "map 6001";
}

TEST_F(PetStatus, ARefreshForTheOwnCharacterOnlyUpdatesThePointsAndTheCap) {
    // Puts "Rex" on the window first. The record's name changes afterwards, so a name that still
    // reads "Rex" proves the next packet did not trigger a full refresh.
    W().Refresh(nullptr);
    OwnCharacterInfo().skillPoints = 77;
    std::strcpy(OwnPetInfo().name, "Other");
    PacketWriter own(static_cast<uint16_t>(ownId), 105, 20);
    ToStatus(own);
    EXPECT_EQ(Text(W().pointsText), "77");
    EXPECT_EQ(Text(W().nameText), "Rex");
    PacketWriter stranger(40100, 105, 20);
    // The points change before the stranger's packet, so a window that wrongly reacted would show
    // 5 instead of 77.
    OwnCharacterInfo().skillPoints = 5;
    ToStatus(stranger);
    EXPECT_EQ(Text(W().pointsText), "77") << "another pet's record is ignored";
}

TEST_F(PetStatus, LoyaltyPicksFrameTooltipAndBlinkOn600MsSteps) {
    // The loyalties sit on both sides of two frame limits: 200 and 201 part frames 0 and 1, 1900
    // and 1901 part frames 6 and 7. In these cases the tooltip number is 1636 plus twice the
    // frame, so frame 6 gives 1648.
    const struct {
        int32_t loyalty;
        int frame;
        const char* tip;
        bool blink;
    } cases[] = {{200, 0, "<1636>", true}, {201, 1, "<1638>", false},
                 {1900, 6, "<1648>", false}, {1901, 7, "<1650>", false}};
    for (const auto& c : cases) {
        W().SetLoyalty(c.loyalty);
        EXPECT_EQ(W().loyaltyIcon->currentFrame, c.frame) << c.loyalty;
        EXPECT_STREQ(W().loyaltyIcon->toolTip.lines[0], c.tip) << c.loyalty;
        EXPECT_EQ(W().loyaltyIcon->blink != 0, c.blink) << c.loyalty;
    }
    EXPECT_EQ(LoyaltyLookOf(200).colour, 0xFFFF0000u);
    // The blink alternates visible and hidden once more than 600 ms have passed.
    W().SetLoyalty(10);
    IconClass& icon = *W().loyaltyIcon;
    icon.visible = 1;
    W().frame->visible = 1;
    // Starts the interval at the current time; an older toggle time could make the first draw flip
    // the phase at once. Exactly 600 ms must leave the phase alone and the 601st must change it,
    // so the limit is exclusive.
    icon.lastToggle = platform::base::GetTickCount();
    const uint32_t phase = icon.blinkPhase;
    clock.Advance(600);
    icon.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    EXPECT_EQ(icon.blinkPhase, phase);
    clock.Advance(1);
    icon.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    EXPECT_NE(icon.blinkPhase, phase);
}

TEST_F(PetStatus, ALevelAboveTheOwnersCapsNameKindSkillsAndSlider) {
    // The pet's level 40 would satisfy the technique's level 35, but the owner's 30 does not, so
    // only the owner's cap can make the entry unavailable.
    SetPet(1, 3, 40);
    OwnCharacterInfo().level = 30;
    Art(0, 7000, 6, 0, 0, 0, 35);  // technique 7001 asks level 35
    W().BuildSkillLists(nullptr);
    auto* t = W().skills[0]->At(1);
    ASSERT_NE(t, nullptr);
    // Forced on, so that the 0 expected below must come from ApplyLevelCap and not from the way
    // the list was built.
    t->available = 1;
    W().ApplyLevelCap();
    EXPECT_EQ(Text(W().nameText), "Rex(30)");
    EXPECT_EQ(Text(W().kindText), "<1653>") << "owner level 30: grade 1";
    EXPECT_EQ(t->available, 0) << "above the owner's level";
    // The vector collects the slider states in order and back() is the latest. The assertion comes
    // first because back() on an empty vector is undefined.
    ASSERT_FALSE(sliders.empty());
    EXPECT_FALSE(sliders.back());
    EXPECT_GT(quickRefreshes, 0);
    OwnCharacterInfo().level = 45;
    W().ApplyLevelCap();
    EXPECT_TRUE(sliders.back()) << "the slider is usable again";
}

TEST_F(PetStatus, SkillListsTakeEveryPetsAndTheKindsArtsAndTheLastRowOnlyForKinds3And4) {
    Art(0, 7100, 6, 0, 0, 0);      // every pet, first page slot 0
    // Class 7 is kind 1 plus 6. This art and the next one, class 9 for kind 3, claim the same page
    // and slot, so the entry found there tells which kind the list was built for.
    Art(1, 7200, 7, 0, 1, 2);      // kind 1, second page slot 2
    Art(2, 7300, 9, 0, 1, 2);      // kind 3 only
    Art(3, 7400, 6, 0, 1, 12);     // last row of the second page
    Art(4, 7500, 6, 2, 0, 4);      // needs grade 2
    W().BuildSkillLists(nullptr);
    ASSERT_NE(W().skills[0]->At(0), nullptr);
    EXPECT_EQ(W().skills[0]->At(0)->itemId, 7100u);
    EXPECT_EQ(W().skills[0]->At(1)->itemId, 7101u) << "the technique at its own slot";
    EXPECT_EQ(W().skills[1]->At(2)->itemId, 7200u);
    EXPECT_EQ(W().skills[1]->At(12), nullptr) << "kind 1 has no last row";
    EXPECT_EQ(W().skills[0]->At(4), nullptr) << "grade 0 pet";
    // A learned id marks the entry active; nothing is removed.
    Learned(1, 7101);
    W().BuildSkillLists(nullptr);
    EXPECT_EQ(W().skills[0]->At(1)->available, 1);

    // Slot 2 of the second page still holds 7200 from the kind 1 build, so the lists are emptied
    // before kind 3 fills the same slot. Kind 3 with grade 2 then opens the last row and the grade
    // 2 art in one build.
    W().Clear();
    SetPet(3, 2, 12);
    W().BuildSkillLists(nullptr);
    EXPECT_EQ(W().skills[1]->At(2)->itemId, 7300u);
    EXPECT_EQ(W().skills[1]->At(12)->itemId, 7400u);
    EXPECT_EQ(W().skills[0]->At(4)->itemId, 7500u);
}

TEST_F(PetStatus, LearnButtonsShowForLearnableEntriesAndSendTheLearnRequest) {
    // Each art isolates one reason for hiding the button. Its technique sits one slot further on,
    // so slots 1, 3, 5 and 7 are the ones to check.
    Art(0, 7100, 6, 0, 0, 0, 1, 10);    // learnable
    Art(1, 7200, 6, 0, 0, 2, 1, 900);   // costs more than the points
    Art(2, 7300, 6, 0, 0, 4, 50, 10);   // level 50
    Art(3, 7400, 6, 0, 0, 6, 1, 10);    // learned
    Learned(7, 7401);
    W().BuildSkillLists(nullptr);
    // Building the list marks a learned technique as available. Undoing that leaves the learned
    // ids as the only thing that can hide this button.
    W().skills[0]->At(7)->available = 0;  // inactive, but among the learned ids
    W().Toggle();
    W().OnButton(2);
    W().OnMessage(8, 0, 0);
    EXPECT_EQ(W().learnButtons[0][0]->visible, 0) << "a base martial art";
    EXPECT_EQ(W().learnButtons[0][1]->visible, 1);
    EXPECT_EQ(W().learnButtons[0][3]->visible, 0) << "points";
    EXPECT_EQ(W().learnButtons[0][5]->visible, 0) << "level";
    EXPECT_EQ(W().learnButtons[0][7]->visible, 0) << "learned";
    // Turns to the second skill page. Technique 7101 is still learnable, so its button must vanish
    // because of the page alone.
    W().OnButton(3);
    W().OnMessage(8, 0, 0);
    EXPECT_EQ(W().learnButtons[0][1]->visible, 0) << "another page";

    W().OnButton(2);
    // Drops whatever was sent so far, so that the count below covers the learn request alone.
    sent.clear();
    // Control 11 acts on slot 1 of the first skill page, which holds technique 7101.
    W().OnButton(11);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& r = sent[0];
    // The request has the 6 header bytes and a payload of 316, the same size as the answer 70 used
    // in the next test.
    ASSERT_EQ(r.size(), 322u);
    EXPECT_EQ(r[0] | r[1] << 8, petId);
    EXPECT_EQ(r[2] | r[3] << 8, 69);
    // Words are little-endian: 7101 is 0x1BBD, so 0xBD comes first. The shift binds tighter than
    // the bitwise or, so no parentheses are needed.
    EXPECT_EQ(r[6] | r[7] << 8, 7101);
    // Payload offset 312 is also where the answer 70 carries the new skill points.
    EXPECT_EQ(r[6 + 312] | r[6 + 313] << 8, 500);
    W().skills[0]->At(1)->available = 1;
    W().OnButton(11);
    EXPECT_EQ(sent.size(), 1u) << "an active entry sends nothing";
}

TEST_F(PetStatus, LearnResultsSetThePointsOrShowTheirLines) {
    PacketWriter ok = ToPet(70, 316);
    // Byte 4 of the payload is the result. Only 1 is an acceptance here, and it also takes over
    // the points at offset 312.
    ok.U8(6 + 4, 1).U32(6 + 312, 321);
    ToStatus(ok);
    EXPECT_EQ(OwnCharacterInfo().skillPoints, 321u);
    const int texts[] = {250, 251, 1630, 1672, 1673};
    // The results 2 to 6 map onto the five texts by subtracting 2, so result 4 expects 1630.
    for (int result = 2; result <= 6; ++result) {
        PacketWriter w = ToPet(70, 316);
        w.U8(6 + 4, static_cast<uint8_t>(result));
        ToStatus(w);
        EXPECT_EQ(LineTexts().back(), texts[result - 2]) << result;
    }
    // The front is the oldest line, so 249 belongs to the accepted result that was sent first.
    EXPECT_EQ(LineTexts().front(), 249);
    lines.clear();
    // This constructor takes the whole length, header included: 322 is the same size as ToPet(70,
    // 316). The result 2 would show a line if the pet id were not compared.
    PacketWriter other(40100, 70, 322);
    other.U8(6 + 4, 2);
    ToStatus(other);
    EXPECT_TRUE(lines.empty()) << "another pet's result";
}

TEST_F(PetStatus, BagLocksCoverTheRowsAboveTheGradeWithTheirTooltips) {
    // A grade opens its own number plus one rows of four slots: grade 0 leaves 0 to 3 open, grade
    // 1 opens 0 to 7 and grade 3 all 16. The tooltip goes by row, so slots 4, 11 and 15 show three
    // different texts.
    W().UpdateBagLocks();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(W().bagLocks[i]->visible != 0, i >= 4) << i;
    EXPECT_STREQ(W().bagLocks[4]->toolTip.lines[0], "<1633>");
    EXPECT_STREQ(W().bagLocks[11]->toolTip.lines[0], "<1634>");
    EXPECT_STREQ(W().bagLocks[15]->toolTip.lines[0], "<1635>");
    SetPet(2, 3, 12);
    W().UpdateBagLocks();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(W().bagLocks[i]->visible, 0) << i;
    SetPet(2, 1, 12);
    W().UpdateBagLocks();
    EXPECT_EQ(W().bagLocks[7]->visible, 0);
    // Grade 1 and kind 2 give 1 + 8 - 4 = 5, the frame the portrait also shows for this kind and
    // grade.
    EXPECT_EQ(W().bagLocks[8]->currentFrame, 1 + 2 * 4 - 4);
}

TEST_F(PetStatus, TheLastTwoActionsBelongToKinds3And4) {
    ASSERT_NE(W().actions->At(6), nullptr);
    EXPECT_EQ(W().actions->At(0)->itemId, 8600001u);
    W().UpdateActionEntries();
    // The last two entries stay in their slots for the other kinds; only their flags change, which
    // is why At(5) can be read here without a null check.
    EXPECT_EQ(W().actions->At(5)->visible, 0);
    EXPECT_EQ(W().actions->At(6)->available, 0);
    EXPECT_EQ(W().actions->At(4)->visible, 1);
    SetPet(4, 0, 12);
    W().UpdateActionEntries();
    EXPECT_EQ(W().actions->At(5)->visible, 1);
    EXPECT_EQ(W().actions->At(6)->available, 1);
}

TEST_F(PetStatus, ToggleRefusesWithoutPetWhileTheShopIsBusyOrInTheResetMode) {
    // The id 0xFFFF stands for no pet. Each obstacle is removed before the next is set up, so
    // every refusal has exactly one cause and the final Toggle shows that nothing else was in the
    // way.
    own->m_petId = 0xFFFF;
    W().Toggle();
    EXPECT_FALSE(W().Shown());
    own->m_petId = petId;
    shopBusy = true;
    W().Toggle();
    EXPECT_FALSE(W().Shown());
    shopBusy = false;
    resetMode = true;
    W().Toggle();
    EXPECT_FALSE(W().Shown());
    resetMode = false;
    W().Toggle();
    ASSERT_TRUE(W().Shown());
    // Leaves the window on the bag page, so the reopened window can show whether the page survived
    // being hidden.
    W().OnButton(1);
    W().Toggle();
    EXPECT_FALSE(W().Shown());
    W().Toggle();
    EXPECT_EQ(W().Page(), 1) << "the last page is kept";
}

// Answers 34, 35 and 59 on the pet's bag and equipment.
TEST_F(PetStatus, ItemAnswersAddCountRemoveAndUseWithinTheListsSlots) {
    // Builds an answer 35. The code chooses the list, 59 for the equipment and 60 for the bag, and
    // the slot is checked against that list's size. Id and count are 64-bit fields.
    auto added = [&](int code, int slot, uint64_t id, uint64_t count, uint32_t serial) {
        PacketWriter w(static_cast<uint16_t>(ownId), 35, 6 + 96);
        w.U32(6, 1).U32(6 + 4, serial).S64(6 + 12, static_cast<int64_t>(id));
        w.S64(6 + 20, static_cast<int64_t>(count)).U8(6 + 28, static_cast<uint8_t>(code));
        w.U8(6 + 29, static_cast<uint8_t>(slot));
        ToStatus(w);
    };
    added(60, 3, 1000000100, 5, 77);
    ASSERT_NE(W().bag->At(3), nullptr);
    EXPECT_EQ(W().bag->At(3)->itemId, 1000000100u);
    // The same item in the same slot takes the new count as it is: 5 followed by 7 shows 7, not
    // 12.
    added(60, 3, 1000000100, 7, 78);
    EXPECT_EQ(dynamic_cast<ItemClass*>(W().bag->At(3))->count, 7) << "count and serial replaced";
    EXPECT_EQ(dynamic_cast<ItemClass*>(W().bag->At(3))->serial, 78u);
    added(59, 2, 1000000200, 1, 5);
    EXPECT_NE(W().equipment->At(2), nullptr);
    // Slot 4 is the first one past the equipment's four slots, numbered 0 to 3.
    added(59, 4, 1000000200, 1, 5);
    EXPECT_EQ(LogCount("pet NfyItemAdd slot error :4"), 1) << "equipment has four slots";
    added(60, 115, 1000000200, 1, 5);
    EXPECT_EQ(LogCount("pet NfyItemAdd slot error :115"), 1);
    // A count of 10000 is refused with a line, and the slot must stay empty.
    added(60, 5, 1000000200, 10000, 5);
    EXPECT_EQ(LineTexts().back(), 379);
    EXPECT_EQ(W().bag->At(5), nullptr);

    // Use: a remaining count lowers the entry; the no-chat bit hides the line and the received
    // packet keeps its bit.
    PacketWriter use(static_cast<uint16_t>(ownId), 59, 6 + 24);
    // 0x81 is the value 1 with the top bit 0x80 as the no-chat bit. The 2 is what remains, not
    // what was used, so the entry goes from 7 to 2 and not to 5.
    use.U8(6, 60).U8(6 + 1, 3).U8(6 + 12, 0x81).U32(6 + 16, 2);
    lines.clear();
    ToStatus(use);
    EXPECT_EQ(dynamic_cast<ItemClass*>(W().bag->At(3))->count, 2);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(use.Bytes()[6 + 12], 0x81) << "the shared packet is not written";
    // The same packet without the no-chat bit and with nothing remaining: now the line appears and
    // the entry leaves the bag.
    use.U8(6 + 12, 1).U32(6 + 16, 0);
    ToStatus(use);
    EXPECT_EQ(LineTexts().back(), static_cast<int>(MsgTable::kScratchText1));
    EXPECT_EQ(W().bag->At(3), nullptr) << "used up";
    use.U8(6 + 1, 16);
    ToStatus(use);
    EXPECT_EQ(LogCount("pet CmdUseItem slot error :16"), 1) << "the bag has 16 slots";

    // Removal: a remaining count keeps the entry; kind 0 does nothing; otherwise it goes.
    PacketWriter rm(static_cast<uint16_t>(ownId), 34, 6 + 24);
    // Slot 2 of the equipment was filled by the answer 35 above. With kind 1 and nothing
    // remaining, the entry is taken out.
    rm.U8(6, 59).U8(6 + 1, 2).U8(6 + 12, 1).U32(6 + 16, 0);
    ToStatus(rm);
    EXPECT_EQ(W().equipment->At(2), nullptr);
    rm.U8(6 + 1, 9);
    ToStatus(rm);
    EXPECT_EQ(LogCount("pet NfyItemRemove slot error :9"), 1);
}

TEST_F(PetStatus, ClearRatioEquipmentAndPetDetails) {
    PacketWriter ratio = ToPet(124, 16);
    // One third is shown with a single decimal. The second value is the divisor, so the 0 sent
    // afterwards needs its own result, 0.0%.
    ratio.U32(6 + 8, 1).U32(6 + 12, 3);
    ToStatus(ratio);
    EXPECT_EQ(Text(W().ratioText), "33.3%");
    EXPECT_EQ(OwnPetInfo().ratio[1], 3u);
    ratio.U32(6 + 12, 0);
    ToStatus(ratio);
    EXPECT_EQ(Text(W().ratioText), "0.0%") << "a second value of 0";

    // 160: the record's equipment blocks with a count go into their slots.
    uint8_t* b = OwnPetInfo().blocks[1];
    b[0] = 9;                      // serial
    b[8] = 0x2C, b[9] = 0x01;      // item 300
    b[16] = 1;                     // count
    // The payload is left unfilled, because the equipment is read from the pet record and not from
    // this packet.
    PacketWriter full = ToPet(160, 10);
    ToStatus(full);
    ASSERT_NE(W().equipment->At(1), nullptr);
    EXPECT_EQ(W().equipment->At(1)->itemId, 300u);
    EXPECT_EQ(W().equipment->At(0), nullptr);

    // 4185: two records of a kind at most, never past the payload; the count reaches the status
    // window.
    PacketWriter details(static_cast<uint16_t>(ownId), 4185, 6 + 8 + 3 * 76);
    details.U32(6, 11).U32(6 + 4, 3).Text(6 + 8, "One").Text(6 + 8 + 76, "Two");
    details.S64(6 + 8 + 64, 1234);
    ToStatus(details);
    EXPECT_STREQ(PetSummaries()[0].name, "One");
    EXPECT_STREQ(PetSummaries()[1].name, "Two");
    EXPECT_EQ(PetSummaries()[0].serial, 1234u);
    EXPECT_EQ(W().petCount, 3);
    EXPECT_EQ(LogCount("PetDetailResult error : 11 0 2"), 1);
    // Announces two records but has room for one. Kind 2 fills the summaries from index 2, so the
    // log names kind 2, start 2 and one record stored.
    PacketWriter shortList(static_cast<uint16_t>(ownId), 4185, 6 + 8 + 76);
    shortList.U32(6, 2).U32(6 + 4, 2).Text(6 + 8, "Three");
    ToStatus(shortList);
    EXPECT_STREQ(PetSummaries()[2].name, "Three");
    EXPECT_EQ(LogCount("PetDetailResult error : 2 2 1"), 1) << "the second record is not there";
    PacketWriter wrong(static_cast<uint16_t>(ownId), 4185, 6 + 8);
    wrong.U32(6, 5);
    ToStatus(wrong);
    EXPECT_EQ(LineTexts().back(), 1629);

    // 87 forgets the pet.
    W().optionLeft[0]->SetText("x");
    PacketWriter clear(static_cast<uint16_t>(ownId), 87, 6);
    ToStatus(clear);
    EXPECT_EQ(W().equipment->At(1), nullptr);
    EXPECT_EQ(Text(W().optionLeft[0]), "");
    EXPECT_EQ(OwnPetInfo().present, 0);
}

TEST_F(PetStatus, RecordAnswersRefreshAndThe107BuildsTheSkills) {
    Art(0, 7100, 6, 0, 0, 0);
    for (uint16_t op : {100, 105, 106}) {
        // The name becomes the opcode itself, so each pass proves its own refresh instead of
        // finding the text of the pass before.
        std::strcpy(OwnPetInfo().name, std::to_string(op).c_str());
        PacketWriter w = ToPet(op, 20);
        ToStatus(w);
        EXPECT_EQ(Text(W().nameText), std::to_string(op));
        // The art in the table fits this pet, so an empty slot shows that these answers refresh
        // without building the skill lists.
        EXPECT_EQ(W().skills[0]->At(0), nullptr);
    }
    PacketWriter record = ToPet(107, 20);
    ToStatus(record);
    EXPECT_NE(W().skills[0]->At(0), nullptr);
    EXPECT_EQ(W().bagLocks[15]->visible, 1);
}

TEST_F(PetStatus, TheOptionLinesResetItemsAndTheManagersLinks) {
    W().optionLeft[2]->SetText("x");
    ItemResultLinks().clearPetStatus(true);
    EXPECT_EQ(Text(W().optionLeft[2]), "");
    W().optionLeft[2]->SetText("x");
    W().ClearOptionLinesIfQueued();
    EXPECT_EQ(Text(W().optionLeft[2]), "x") << "nothing queued";
    EXPECT_FALSE(ItemResultLinks().petStatusCondition());
    // The window's clearing and the link's condition both depend on a queued message 1001 for the
    // own character, so posting one turns both from refusing to acting.
    PostObjectMessage(own.get(), 1001, 0, 0);
    EXPECT_TRUE(ItemResultLinks().petStatusCondition());
    W().ClearOptionLinesIfQueued();
    EXPECT_EQ(Text(W().optionLeft[2]), "");
    // The queue is shared state; emptying it keeps the posted message from reaching later tests.
    ObjectMessages() = ObjectMessageQueue{};
    W().petCount = 2;
    EXPECT_EQ(StatusWindowLinks().petCount(), 2);
    EXPECT_EQ(MugongLinks().petBag(), W().bag);
}

}  // namespace
}  // namespace pet_test
