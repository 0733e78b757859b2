// Martial-art, technique and skill icons: what they take from their records, which techniques
// a martial art makes and owns, availability and its shade, levelling, and ids without a record.
#include <gtest/gtest.h>

#include <memory>

#include "SlotFixture.h"
#include "framework/ObjectList.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/slots/MugongClass.h"

namespace slottest {
namespace {

// Fixture for the three icon classes. Records and pictures are put into the shared tables first,
// then an object is built by id and its fields, query answers and recorded draw calls are
// compared. Technique() fills just id, group and name, so a test sets the further figures it reads
// on the entry itself.
class MartialArts : public SlotTest {
public:
    TechniqueEntry Technique(int32_t id, uint8_t group, const std::string& name = "T") {
        TechniqueEntry t;
        t.id = id;
        t.group = group;
        t.name = name;
        return t;
    }
    // Counts the occupied places of the global object list by hopping from one to the next. The
    // search has to resume at i + 1, since resuming at i would find the same place again and the
    // loop would not end.
    static int Objects() {
        int n = 0;
        for (int i = NextOccupiedSlot(0); i < kObjectListSize; i = NextOccupiedSlot(i + 1))
            ++n;
        return n;
    }
};

TEST_F(MartialArts, AMartialArtMakesItsTechniquesAvailableOnlyWhenChosen) {
    tables.Mugong(1001, "Sword", {Technique(100101, 1, "Cut"), Technique(100102, 1, "Slash")});
    Icon("..\\datas\\interface\\MUGONG\\1001.d2s");
    Icon("..\\datas\\interface\\MUGONG\\100101.d2s");
    // Both techniques carry group 1 and index 1 of chosenTechniques names 100102, so Slash comes
    // out available and Cut does not. The choice is in place before the martial art is built.
    OwnCharacterInfo().chosenTechniques[1] = 100102;
    std::unique_ptr<MugongClass> art(MugongClass::MugongClassFromId(1001));
    EXPECT_EQ(art->itemId, 1001u);
    EXPECT_STREQ(art->name, "Sword");
    EXPECT_EQ(art->slotKind, SlotKind::kMugong);
    EXPECT_EQ(art->classId, ObjectClassId::kMugong);
    EXPECT_EQ(art->available, 1);
    EXPECT_NE(art->icon, nullptr);
    ASSERT_EQ(art->techniqueCount, 2);
    ChosicClass* cut = art->techniques[0];
    ChosicClass* slash = art->techniques[1];
    ASSERT_NE(cut, nullptr);
    ASSERT_NE(slash, nullptr);
    EXPECT_EQ(art->techniques[2], nullptr);
    EXPECT_STREQ(cut->name, "Cut");
    EXPECT_STREQ(cut->parentName, "Sword");
    // This is the technique's group, not its position: Cut sits at techniques[0] but answers 1.
    EXPECT_EQ(cut->SlotIndex(), 1);
    EXPECT_EQ(cut->available, 0);
    EXPECT_EQ(slash->available, 1);
    EXPECT_EQ(cut->OnMessage(SlotQuery::kAvailable, 0, 0), 0);
    EXPECT_EQ(slash->OnMessage(SlotQuery::kItemId, 0, 0), 100102);
    EXPECT_EQ(slash->OnMessage(SlotQuery::kSlotKind, 0, 0), SlotKind::kChosic);
    // The shaded technique draws the shade one pixel below its icon; the chosen one none.
    const auto shaded = DrawMain(cut);
    // back() on an empty vector is undefined, so the test has to stop here if nothing was drawn.
    ASSERT_FALSE(shaded.empty());
    EXPECT_EQ(shaded.back().kind, 'R');
    EXPECT_EQ(shaded.back().color, kSlotShadeColour);
    EXPECT_EQ(shaded.back().y1, 1);
    // No picture was registered for 100102, so the loop accepts any calls, even none, as long as
    // no shade is among them.
    for (const auto& c : DrawMain(slash))
        EXPECT_NE(c.kind, 'R');
    // Found on its own, a technique is available.
    std::unique_ptr<ChosicClass> alone(ChosicClass::ChosicClassFromId(100101));
    // chosenTechniques[1] still names 100102, yet 100101 is available here: the choice shades a
    // technique made through its martial art, not one looked up by its own id. The parent's name
    // is filled in on both paths.
    EXPECT_EQ(alone->available, 1);
    EXPECT_STREQ(alone->parentName, "Sword");
}

// The count byte may claim more techniques than the object keeps; the record holds 16.
TEST_F(MartialArts, ARecordOfTwoHundredTechniquesGivesFifteen) {
    std::vector<TechniqueEntry> all;
    for (int i = 0; i < 16; ++i)
        all.push_back(Technique(200100 + i + 1, 1));
    // Sixteen real entries, 200101 to 200116, are stored with a count byte of 200. The expected 15
    // is therefore neither the byte nor the number of entries but the limit of the object.
    tables.Mugong(2001, "Many", all, 200);
    std::unique_ptr<MugongClass> art(MugongClass::MugongClassFromId(2001));
    EXPECT_EQ(art->techniqueCount, 15);
    for (int i = 0; i < kMugongTechniqueSlots; ++i)
        EXPECT_NE(art->techniques[i], nullptr) << i;
}

TEST_F(MartialArts, TechniqueCodeIdsMakeNoTechniques) {
    // The two records have the same shape and differ in their ids. 820100 is the control that
    // shows an entry stored this way does become a technique when the martial art's id is not a
    // code id.
    tables.Mugong(830100, "Code", {Technique(830101, 1)});
    tables.Mugong(820100, "Plain", {Technique(820101, 1)});
    std::unique_ptr<MugongClass> code(MugongClass::MugongClassFromId(830100));
    std::unique_ptr<MugongClass> plain(MugongClass::MugongClassFromId(820100));
    EXPECT_EQ(code->techniques[0], nullptr);
    EXPECT_NE(plain->techniques[0], nullptr);
}

// The martial art owns the techniques it made; one a grid took survives it.
TEST_F(MartialArts, TechniquesAreFreedWithTheirMartialArtUnlessTaken) {
    tables.Mugong(1001, "Sword", {Technique(100101, 1), Technique(100102, 1)});
    // The list may already hold objects, so the counts are taken relative to this one: plus 3 for
    // the martial art and its two techniques, plus 1 once just the released technique is left.
    const int before = Objects();
    auto* art = MugongClass::MugongClassFromId(1001);
    EXPECT_EQ(Objects(), before + 3);
    // The argument is the position in techniques, so 1 gives 100102. The release must come before
    // the delete, and from here on the unique_ptr is the owner that frees the technique.
    std::unique_ptr<ChosicClass> taken(art->ReleaseTechnique(1));
    delete art;
    EXPECT_EQ(Objects(), before + 1);
    EXPECT_EQ(taken->itemId, 100102u);
}

TEST_F(MartialArts, LevellingRaisesValuesOrRewritesTheFormulaText) {
    TechniqueEntry formula = Technique(830102, 1);
    formula.valueA = 10;
    formula.valueB = 20;
    formula.valueC = 30;
    formula.incA = 1;
    formula.incB = 2;
    formula.incC = 5;
    formula.valueK = 7;
    formula.formulaP = 100;
    formula.formulaQ = 9;
    formula.description = "Hits %d for %d s";
    // The copy differs from the formula entry in its id alone, so the id decides whether SetLevel
    // rewrites the text (830102) or raises valueC (830103).
    TechniqueEntry plain = formula;
    plain.id = 830103;
    TechniqueEntry hostile = formula;
    hostile.id = 830202;
    // The first conversion would take an integer for a string pointer and the last would write
    // through one, so this text must not reach a printf-style formatter together with two
    // integers.
    hostile.description = "Bad %s %d %n";
    tables.Mugong(8301, "Art", {formula, plain, hostile});
    std::unique_ptr<ChosicClass> f(ChosicClass::ChosicClassFromId(830102));
    // Level 3 means two steps above the record: valueA is 10 + 2 * 1 = 12 and valueB 20 + 2 * 2 =
    // 24, while valueK is multiplied by the level, 7 * 3 = 21. In the text, formulaP 100 has grown
    // by 10 and formulaQ 9 is printed as it is. valueC stays at 30 for a formula technique; the
    // plain one below gets 30 + 2 * 5 = 40.
    f->SetLevel(3);
    EXPECT_STREQ(f->Description(), "Hits 110 for 9 s");
    EXPECT_EQ(f->valueC, 30);
    EXPECT_EQ(f->valueA, 12);
    EXPECT_EQ(f->valueB, 24);
    EXPECT_EQ(f->valueK, 21);
    EXPECT_EQ(f->level, 3);
    std::unique_ptr<ChosicClass> p(ChosicClass::ChosicClassFromId(830103));
    p->SetLevel(3);
    EXPECT_EQ(p->valueC, 40);
    EXPECT_STREQ(p->Description(), "Hits %d for %d s");
    // A description with conversions other than two integers is kept as text.
    std::unique_ptr<ChosicClass> h(ChosicClass::ChosicClassFromId(830202));
    h->SetLevel(2);
    EXPECT_STREQ(h->Description(), "Bad %s %d %n");
    std::unique_ptr<ChosicClass> zero(ChosicClass::ChosicClassFromId(830103));
    // Level 0 leaves the record's value standing; multiplying by it would have given 0 instead of
    // 7.
    zero->SetLevel(0);
    EXPECT_EQ(zero->valueK, 7);
}

TEST_F(MartialArts, CopyEntryValuesTakesTheEntrysFigures) {
    TechniqueEntry t = Technique(100101, 1, "Cut");
    t.valueA = 4;
    t.valueB = 5;
    t.valueC = 6;
    t.incB = 3;
    tables.Mugong(1001, "Sword", {Technique(100100, 1), t});
    ChosicClass o;
    // The index counts from 0, so 1 is the second entry. The first entry has another name and no
    // figures, which would show up if the index were ignored.
    o.CopyEntryValues(GameData().mugongs[0], 1);
    EXPECT_STREQ(o.name, "Cut");
    EXPECT_EQ(o.valueA, 4);
    EXPECT_EQ(o.valueB, 5);
    EXPECT_EQ(o.valueC, 6);
    // The level is filled from the entry's incB, set to 3 above.
    EXPECT_EQ(o.level, 3);
    o.CopyEntryValues(GameData().mugongs[0], 16);  // past the record's entries: nothing
    EXPECT_STREQ(o.name, "Cut");
}

// Five techniques ask for the title without its side prefix.
TEST_F(MartialArts, PlainTitleTechniques) {
    tables.Title("Left", 1, 3, 2);
    tables.Title("Right", 2, 3, 2);
    TechniqueEntry plain = Technique(501501, 1);
    TechniqueEntry other = Technique(501701, 1);
    tables.Mugong(5015, "Art", {plain, other});
    // Technique entries start at byte 336 of the record and are 400 bytes apart, so 336 and 736
    // are the first and the second. Both get the same job and grade, which match the two titles
    // above, so the difference in the results comes from the technique ids.
    for (size_t e : {336u, 736u}) {
        GameData().mugongs[0].SetU8(e + 70, 3);  // job
        GameData().mugongs[0].SetU8(e + 74, 2);  // grade
    }
    std::unique_ptr<ChosicClass> a(ChosicClass::ChosicClassFromMugong(5015, 501501));
    std::unique_ptr<ChosicClass> b(ChosicClass::ChosicClassFromMugong(5015, 501701));
    EXPECT_STREQ(a->RequiredTitle(), "Right");
    EXPECT_STREQ(b->RequiredTitle(), "Left|Right");
}

TEST_F(MartialArts, RefillMultipliesTheTwoTimedValues) {
    TechniqueEntry t = Technique(100101, 2, "Cut");
    tables.Mugong(1001, "Sword", {t});
    // The two values stand at bytes 88 and 92 of the entry and come out multiplied by 1000: 3
    // gives 3000 and 4 gives 4000.
    GameData().mugongs[0].SetU32(336 + 88, 3);
    GameData().mugongs[0].SetU32(336 + 92, 4);
    ChosicClass o;
    // Set before the refill to show that SetChosic leaves an existing level alone.
    o.level = 5;
    o.SetChosic(100101);
    EXPECT_EQ(o.valueE, 3000);
    EXPECT_EQ(o.valueF, 4000);
    EXPECT_EQ(o.level, 5);
    EXPECT_EQ(o.available, 1);
    EXPECT_EQ(o.SlotIndex(), 2);
    o.SetChosic(0);  // nothing for id 0
    EXPECT_EQ(o.itemId, 100101u);
}

TEST_F(MartialArts, SkillsWithoutALevelAreShaded) {
    SkillRecord& r = tables.Skill(5001, "Guard", 1);
    RecordBytes<SkillRecord> b(r);
    // Base and increment are pairs of doubles 16 bytes apart, starting at 76 and 84. Index 3 is
    // therefore at 76 + 3 * 16 = 124 and 84 + 3 * 16 = 132. The object keeps them as floats.
    b.F64(76, 1.5).F64(84, 0.25).F64(124, 8.0).F64(132, 2.0);
    b.Text(148, 128, "Defence").Text(404, 128, "%").Text(2708, 256, "Raises defence");
    // The byte is read as signed, so 255 arrives in requiredSide as -1.
    b.U8(69, 255);
    Icon("..\\datas\\interface\\SKILL\\5001.d2s");
    Icon("..\\datas\\interface\\SKILL\\5001_mini.d2s", 20, 20);
    // The second argument becomes the slot index and the third the level. The two objects differ
    // in the level alone, 0 against 2, which decides both availability and shade.
    std::unique_ptr<SkillClass> unlearned(SkillClass::SkillClassFromId(5001, 4, 0));
    std::unique_ptr<SkillClass> learned(SkillClass::SkillClassFromId(5001, 4, 2));
    EXPECT_EQ(unlearned->available, 0);
    EXPECT_EQ(learned->available, 1);
    EXPECT_EQ(learned->SkillLevel(), 2);
    EXPECT_EQ(learned->SlotIndex(), 4);
    EXPECT_EQ(learned->requiredSide, -1);
    EXPECT_FLOAT_EQ(learned->effectBase[0], 1.5f);
    EXPECT_FLOAT_EQ(learned->effectInc[0], 0.25f);
    EXPECT_FLOAT_EQ(learned->effectBase[3], 8.0f);
    EXPECT_FLOAT_EQ(learned->effectInc[3], 2.0f);
    EXPECT_STREQ(learned->effectName[0], "Defence");
    EXPECT_STREQ(learned->effectUnit[0], "%");
    EXPECT_STREQ(learned->Description(), "Raises defence");
    EXPECT_NE(learned->miniIcon, nullptr);
    EXPECT_EQ(learned->OnMessage(SlotQuery::kItemId, 0, 0), 5001);
    EXPECT_EQ(learned->slotKind, SlotKind::kSkill);
    const auto shaded = DrawMain(unlearned.get());
    ASSERT_EQ(shaded.size(), 2u);
    EXPECT_EQ(shaded[0].kind, 'S');
    EXPECT_EQ(shaded[1].kind, 'R');
    EXPECT_EQ(DrawMain(learned.get()).size(), 1u);
}

// Ids without a record: the defaults, no icon, one log line per id and no box.
TEST_F(MartialArts, UnknownIdsLogOncePerId) {
    tables.Mugong(1001, "Sword", {Technique(100101, 1)});
    // The second round repeats the same failed lookups, so the counts of 1 below prove that a
    // repeated id is not logged again.
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<MugongClass> art(MugongClass::MugongClassFromId(4242));
        EXPECT_EQ(art->itemId, 0u);
        EXPECT_EQ(art->icon, nullptr);
        EXPECT_EQ(art->techniques[0], nullptr);
        std::unique_ptr<ChosicClass> t(ChosicClass::ChosicClassFromId(999999));
        EXPECT_EQ(t->itemId, 0u);
        // The martial art 1001 exists but has no such technique; this path reports the technique's
        // id with the same message as the lookup by id.
        std::unique_ptr<ChosicClass> m(ChosicClass::ChosicClassFromMugong(1001, 999998));
        EXPECT_EQ(m->itemId, 0u);
        std::unique_ptr<SkillClass> s(SkillClass::SkillClassFromId(77, 0, 1));
        EXPECT_EQ(s->icon, nullptr);
        EXPECT_STREQ(s->name, "");
    }
    EXPECT_EQ(LogLinesWith("Can't Find Mugong : 4242"), 1);
    EXPECT_EQ(LogLinesWith("Can't Find Chosic : 999999"), 1);
    EXPECT_EQ(LogLinesWith("Can't Find Chosic : 999998"), 1);
    EXPECT_EQ(LogLinesWith("Can't Find Skill : 77"), 1);
    // An empty art is drawn shaded.
    std::unique_ptr<MugongClass> empty(MugongClass::MugongClassFromId(4242));
    // Without an icon the object is given a size by hand, so that the shade has a rectangle to
    // cover.
    empty->width = empty->height = 32;
    const auto calls = DrawMain(empty.get());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, 'R');
    EXPECT_EQ(calls[0].y1, 0);  // the martial art's shade covers the rectangle itself
}

}  // namespace
}  // namespace slottest
