/*
 * Checks the master and disciple window by feeding it server packets and reading its pages, its
 * confirm box, the log and the requests it sends. Disciple fills a page through Feed, which also
 * creates the main window, so tests on techniques or the art list call it first. A pending request
 * or a shown confirm box blocks new requests, and the box holds the global InteractionLock until
 * it is answered. Most texts are set to their own number in brackets, so an expected "[4034]"
 * names the text that was picked.
 */
#include "windows/social/saje/CSajeSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/GameDataTables.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotObject.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

class SajeTest : public fakes::ManagerFixture {
public:
    SajeTest() {
        // Emptied and then sized, so records left by an earlier test are gone and AddArt can index
        // the tables.
        ResetGameData();
        GameData().SizeTables();
        for (const char* image : {"..\\datas\\interface\\data\\msg_box_brown_cancel.bmp",
                                  "..\\datas\\interface\\data\\msg_box_brown.bmp",
                                  "..\\datas\\interface\\DATA\\saje_main_jeja_1.bmp",
                                  "..\\datas\\interface\\DATA\\saje_main_sabu.bmp",
                                  "..\\datas\\interface\\DATA\\saje_main_mugong.bmp"})
            shell.AddImage(image, 260, 260);
        // The real window is placed in its slot here. This has to come before Build, which creates
        // the windows.
        windows.Ops(S::kCSajeSystem).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new CSajeSystem(&m);
        };
        windows.Apply();
        for (int n : {40, 1565, 1568, 1571, 1573, 1575, 1578, 1583, 4030, 4031, 4034, 4035, 4236})
            SetText(n, ("[" + std::to_string(n) + "]").c_str());
        // Replaces the bracketed text set by the loop with one that takes a string argument.
        SetText(4035, "grade %s");
        Build();
        OwnCharacterInfo().job = 1;
    }
    // The window goes down with the manager while the game data still exists. The lock is global,
    // so a box left open here would otherwise block the next test.
    ~SajeTest() override {
        manager.reset();
        InteractionLock = 0;
        ResetGameData();
    }
    CSajeSystem& Saje() { return *manager->WindowAs<CSajeSystem>(S::kCSajeSystem); }
    // An extra of 0 is the case where the window must not build itself from the packet; the
    // default 1 lets it.
    void Feed(PacketWriter& p, intptr_t extra = 1) {
        const ReceivedPacketScope scope(static_cast<int>(p.Bytes().size()));
        Saje().OnMessage(1006, reinterpret_cast<intptr_t>(p.Bytes().data()), extra);
    }
    // A disciple page (master view).
    void Disciple(int page, const char* name, int online, int grade, int count, int needed,
                  uint32_t t0 = 0, uint32_t t1 = 0, uint32_t t2 = 0, intptr_t extra = 1,
                  int nameLength = -1) {
        PacketWriter p(0, SajeOpcode::kDiscipleInfo, 46);
        p.U8(6, static_cast<uint8_t>(page))
            .U8(7, static_cast<uint8_t>(nameLength >= 0 ? nameLength : int(std::strlen(name))))
            .Text(8, name);
        p.U8(23, static_cast<uint8_t>(online)).U8(24, 40).U8(25, static_cast<uint8_t>(grade));
        p.U32(26, static_cast<uint32_t>(count)).U32(30, static_cast<uint32_t>(needed));
        p.U32(34, t0).U32(38, t1).U32(42, t2);
        Feed(p, extra);
    }
    // Matches part of any line logged so far, so a text logged earlier in the same test counts
    // too.
    bool Logged(const std::string& text) const {
        for (const std::string& l : log.Lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(SajeTest, TheDisciplePageShowsTheGaugeAndTheGrade) {
    Disciple(0, "Suri", 1, 1, 40, 100, 0, 0, 0, 0);
    EXPECT_EQ(Saje().mainWindow, nullptr) << "the bond window reads the manager's copy only";
    // 150 of 100 would be 150 percent, but the text stops at "100%" and the second gauge image is
    // used.
    Disciple(0, "Suri", 1, 1, 150, 100);
    ASSERT_NE(Saje().mainWindow, nullptr);
    EXPECT_EQ(Saje().relationMode, 1);
    EXPECT_EQ(Saje().pages[0].gaugeImage, "..\\datas\\interface\\DATA\\saje_gage2.bmp");
    EXPECT_STREQ(Saje().pages[0].percent->GetText(), "100%");
    EXPECT_STREQ(Saje().pages[0].grade->GetText(), "[4034]");
    EXPECT_STREQ(Saje().pages[0].level->GetText(), "40");
    EXPECT_EQ(Saje().pages[0].nameColour, 0xFF64DCDCu);
    // A needed count of -5 must not be divided by: the page shows "0%" and logs a warning. Grade 7
    // is above the known grades, so it is logged and shown with text 4030.
    Disciple(1, "Walker", 0, 7, 10, -5);
    EXPECT_STREQ(Saje().pages[1].percent->GetText(), "0%");
    EXPECT_EQ(Saje().pages[1].gaugeImage, "..\\datas\\interface\\DATA\\saje_gage1.bmp");
    EXPECT_TRUE(Logged("[Warning] Saje-System Info, NeedMobCount(-5)"));
    EXPECT_STREQ(Saje().pages[1].grade->GetText(), "[4030]");
    EXPECT_TRUE(Logged("사부사제 기여도 등급 이상!"));
    EXPECT_EQ(Saje().pages[1].nameColour, 0xFF82A0A0u);
}

TEST_F(SajeTest, BadPagesAndNamesAreLoggedAndSkipped) {
    // Pages run from 0 to 2, so 3 is the first one refused.
    Disciple(3, "Suri", 1, 1, 40, 100);
    EXPECT_TRUE(Logged("Suri유저 사부사제 슬롯 에러."));
    // A length byte past the name's field reads the field only.
    Disciple(0, "ABCDEFGHIJKLMNOPQRS", 1, 1, 40, 100, 0, 0, 0, 1, 40);
    EXPECT_EQ(Saje().pages[0].partner, "ABCDEFGHIJKLMN");
    // The length byte 64 drops the whole page, while 40 above was still accepted and cut to the
    // field.
    Disciple(1, "Suri", 1, 1, 40, 100, 0, 0, 0, 1, 64);
    EXPECT_TRUE(Saje().pages[1].partner.empty());
    // One byte short of the full 46, although the page and name are complete.
    PacketWriter cut(0, SajeOpcode::kDiscipleInfo, 45);
    cut.U8(6, 1).U8(7, 4).Text(8, "Suri");
    Feed(cut);
    EXPECT_TRUE(Saje().pages[1].partner.empty()) << "a cut message is skipped";
}

TEST_F(SajeTest, OnlineChangesAndTheEndOfTheLastBond) {
    Disciple(0, "Suri", 0, 1, 40, 100);
    Disciple(2, "Walker", 0, 1, 40, 100);
    // Page 5 is past the three pages and lands on page 2, leaving page 0 offline.
    PacketWriter on(0, SajeOpcode::kPartnerOnline, 25);
    on.U8(7, 5).U8(24, 1);
    Feed(on);
    EXPECT_EQ(Saje().online[2], 1) << "a page past the count means the last page";
    EXPECT_EQ(Saje().online[0], 0);
    // Ends the bonds on pages 2 and 0 by name. With none left the main window is gone, and the
    // confirm box shows page 2 and takes the lock.
    for (const char* name : {"Walker", "Suri"}) {
        PacketWriter end(0, SajeOpcode::kRelationEnded, 24);
        end.U8(6, 1).U8(8, static_cast<uint8_t>(std::strlen(name))).Text(9, name);
        Feed(end);
    }
    EXPECT_EQ(Saje().mainWindow, nullptr);
    EXPECT_EQ(Saje().noRelation, 1);
    EXPECT_TRUE(Saje().ConfirmShown());
    EXPECT_EQ(Saje().confirmPage, 2);
    EXPECT_EQ(InteractionLock, 1);
    Saje().Toggle();
    EXPECT_FALSE(Saje().IsShown()) << "no bond: nothing to show";
}

TEST_F(SajeTest, TheWindowOpensOutsideTheClosedMaps) {
    Disciple(0, "Suri", 1, 1, 40, 100);
    map = 9101;
    Saje().Toggle();
    EXPECT_FALSE(Saje().IsShown());
    EXPECT_EQ(LineTexts(), std::vector<int>{40});
    map = 101;
    manager->OnMessage(1006, 0, 0);  // a null packet changes nothing
    Saje().Toggle();
    EXPECT_TRUE(Saje().IsShown());
    EXPECT_EQ(Saje().selectedPage, 0);
}

TEST_F(SajeTest, RequestsCarryNamesOfAtMostFourteenCharacters) {
    Saje().SendRelationRequest("ABCDEFGHIJKLMNOPQRST", 1);
    ASSERT_EQ(sent.size(), 1u);
    // The name starts at byte 8, and 14 letters with their terminator end at 23.
    ASSERT_EQ(sent[0].size(), 23u);
    EXPECT_EQ(sent[0][4], 23) << "the size word counts the whole packet";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data() + 8)), "ABCDEFGHIJKLMN");
    EXPECT_EQ(Saje().requestPending, 1);
    // The second byte of the item block is the bag slot, which is remembered as usedBagSlot once
    // the request has gone out.
    uint8_t block[24] = {1, 9};
    Saje().SendSajeRequest("Suri", block);
    EXPECT_EQ(sent.size(), 1u) << "a pending request drops the item request";
    // Cleared by hand, standing in for the server's answer that would free the next request.
    Saje().requestPending = 0;
    Saje().SendSajeRequest("ABCDEFGHIJKLMNOPQRST", block);
    ASSERT_EQ(sent.size(), 2u);
    const std::vector<uint8_t>& r = sent[1];
    ASSERT_EQ(r.size(), 54u);
    // Here the size word counts only what follows the six byte header, 54 - 6 = 48, unlike the
    // bond request above. The offsets below are written as 6 plus the place in that body.
    EXPECT_EQ(r[4], 48);
    EXPECT_EQ(r[6 + 28] | r[6 + 29] << 8, 4160);
    EXPECT_EQ(r[6 + 32], 14) << "the length byte gives the name as sent";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 6 + 33)), "ABCDEFGHIJKLMN");
    // The name starts at body offset 33, so 14 letters end at 46 and the terminator is the body's
    // last byte, 47.
    EXPECT_EQ(r[6 + 47], 0);
    EXPECT_EQ(Saje().usedBagSlot, 9);
}

TEST_F(SajeTest, AnIncomingRequestIsAnsweredFromTheBox) {
    PacketWriter ask(0, SajeOpcode::kRelationRequestAnswer, 24);
    // The length is at 8 and the name at 9. The box shows the name followed directly by text 1571.
    ask.U8(6, 1).U8(7, 1).U8(8, 4).Text(9, "Suri");
    Feed(ask);
    ASSERT_TRUE(Saje().ConfirmShown());
    EXPECT_EQ(Saje().confirmPage, 1);
    EXPECT_STREQ(Saje().confirmText[1]->GetText(), "Suri[1571]");
    Saje().SendRelationRequest("Walker", 1);
    EXPECT_TRUE(sent.empty()) << "no request while the box shows";
    // Button 104 of the box sends the answer and releases the lock. Size word 2 covers the two
    // body bytes, 2 and 1.
    Saje().OnMessage(1012, 104, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{7, 0, 0x42, 0x10, 2, 0, 2, 1}));
    EXPECT_EQ(InteractionLock, 0);
    PacketWriter refused(0, SajeOpcode::kRelationRequestAnswer, 24);
    // Code 99 produces a chat line instead of a box.
    refused.U8(6, 99);
    Feed(refused);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().scratch, "[4236]");
}

TEST(SajeFactorsTest, TheGradeScalesTheTechniqueValues) {
    // 10 gives 6 but 20 gives 13, not 12, so the whole number is taken after multiplying.
    EXPECT_EQ(SajeScale(10, SajeFactors(1).a), 6);
    EXPECT_EQ(SajeScale(20, SajeFactors(1).a), 13);
    EXPECT_EQ(SajeScale(30, SajeFactors(5).b), 45);
    EXPECT_EQ(SajeFactors(1).bonus, 3);
    EXPECT_EQ(SajeScale(30, SajeFactors(9).b), 30) << "a grade without factors keeps the value";
}

TEST_F(SajeTest, TheTechniqueMessageReplacesOnlyTheGivenSlots) {
    Disciple(0, "Suri", 1, 1, 40, 100, 7001, 7002, 7003);
    Saje().SelectPage(0);
    PacketWriter change(0, SajeOpcode::kTechniquesChanged, 19);
    // The three ids follow byte 6 without padding, at 7, 11 and 15. An id of 0 keeps the slot's
    // technique, so the middle one stays 7002.
    change.U8(6, 1).U32(7, 5001).U32(11, 0).U32(15, 5003);
    Feed(change);
    ListCtrl* list = Saje().pages[0].techniques;
    EXPECT_EQ(list->At(0)->itemId, 5001u);
    EXPECT_EQ(list->At(1)->itemId, 7002u);
    EXPECT_EQ(list->At(2)->itemId, 5003u);
    // The arguments are id, page and slot. A bad slot or page is only logged.
    Saje().SetTechnique(5005, 0, 200);
    EXPECT_TRUE(Logged("RegMartial slot error :200"));
    Saje().SetTechnique(5005, 3, 0);
    EXPECT_TRUE(Logged("RegMartial page error: 3 "));
}

TEST_F(SajeTest, RegisteringNeedsAnOnlinePartnerOnTheSelectedPage) {
    Disciple(0, "Suri", 0, 1, 40, 100);
    Saje().SelectPage(0);
    Saje().SendRegisterTechnique(5001, 1);
    EXPECT_TRUE(sent.empty());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().scratch, "[1583]");
    // The same page sent again updates the partner in place, here from offline to online, which
    // lifts the refusal.
    Disciple(0, "Suri", 1, 1, 40, 100);
    // Leaves only the registration to be counted below.
    sent.clear();
    Saje().SendRegisterTechnique(5001, 1);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 28u);
    EXPECT_EQ(sent[0][4], 28);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data() + 8)), "Suri");
    EXPECT_EQ(sent[0][23], 1);
    EXPECT_EQ(sent[0][24] | sent[0][25] << 8, 5001);
}

// Martial arts: one per stage of the attack page, of the class (or any class).
void AddArt(int index, uint32_t id, int stage, int job, int page = 0) {
    MugongRecord& r = GameData().mugongs[static_cast<size_t>(index)];
    r.SetU32(0, id);
    r.SetU8(70, static_cast<uint8_t>(job));
    r.SetU8(75, static_cast<uint8_t>(page));
    r.SetU8(76, static_cast<uint8_t>(stage));
}

TEST_F(SajeTest, TheLaterStagesClassFillsFromStageSixteen) {
    AddArt(0, 1000, 3, 0);
    AddArt(1, 1100, 17, 12);
    AddArt(2, 1200, 5, 1, 2);  // another page: never listed
    AddArt(3, 1300, 5, 1);
    Disciple(0, "Suri", 1, 1, 40, 100);
    InterSaJeMugongWnd& w = *Saje().mugong;
    // A slot's index is the art's stage. Class 1 gets stage 3 (any class) and stage 5 (its own),
    // but not stage 17, which belongs to class 12.
    w.FillForClass(1);
    EXPECT_NE(w.list->At(3), nullptr);
    EXPECT_NE(w.list->At(5), nullptr);
    EXPECT_EQ(w.list->At(5)->itemId, 1300u);
    EXPECT_EQ(w.list->At(17), nullptr);
    // Asking for class 7 shows class 12 in its place, whose list leaves out the earlier stages
    // even for an any-class art.
    w.FillForClass(7);
    EXPECT_EQ(w.shownClass, 12);
    EXPECT_EQ(w.list->At(3), nullptr) << "the later class starts at stage 16";
    ASSERT_NE(w.list->At(17), nullptr);
    EXPECT_EQ(w.list->At(17)->itemId, 1100u);
    w.ToggleShown();
    w.ToggleShown();
    w.ToggleShown();
    EXPECT_TRUE(w.firstSlotsDisabled);
    EXPECT_EQ(w.background, "..\\datas\\interface\\DATA\\saje_main_mugong_M.bmp");
    PacketWriter cls(0, SajeOpcode::kPartnerClass, 7);
    // 200 is in the range that stands for the own class, which the fixture set to job 1. The early
    // slots are enabled again with it.
    cls.U8(6, 200);
    Feed(cls);
    EXPECT_EQ(w.shownClass, 1) << "128 and above stand for the own class";
    EXPECT_FALSE(w.firstSlotsDisabled);
}

}  // namespace
