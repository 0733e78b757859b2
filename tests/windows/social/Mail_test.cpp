// The mailbox against a built interface manager: the server's answers, the table's pages and
// deletions, the write box's refusals and requests, the saved file and the report view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/social/InterMail.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

// One mail as the tests describe it. The date is year, month, day, hour and minute, so the default
// is 26/12/14 10:30, and a mail is unread unless told otherwise.
struct Mail {
    uint32_t id;
    const char* sender;
    uint8_t kind = 0;
    uint8_t date[5] = {26, 12, 14, 10, 30};
    uint8_t read = 0;
};

// Runs a real InterMail inside a built manager. Packets go in through ToMail, button presses
// through Press, and what the window sends is read back with SentOf; Rebuild starts over with a
// new window and own character.
class MailFixture : public fakes::ManagerFixture {
public:
    // Copied before the constructor body replaces the links, so the destructor can put the former
    // ones back.
    MailWindowLinks savedLinks = MailWindow();
    bool serviceBusy = false;

    MailFixture() {
        for (const char* image : kMailButtonImages)
            shell.AddImage(image, 40, 20);
        shell.AddImage(kMailListImage, 256, 450);
        shell.AddImage(kMailWriteImage, 256, 450);
        shell.AddImage(kMailReportImage, 256, 450);
        shell.AddImage(kMailIconImage, 32, 32);
        shell.AddImage(kMailSendImage, 50, 20);
        // The slot's build step must be in place before Rebuild, since the manager makes the
        // window through it.
        windows.Ops(S::kInterMail).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterMail(40, 40, 300, 40, &m);
        };
        windows.Apply();
        MailWindow().today = [] {
            std::tm t{};
            t.tm_year = 126;  // 2026
            t.tm_mon = 11;    // December
            t.tm_mday = 14;
            return t;
        };
        // Reads the member on each call, so a test can switch the service while the window stands.
        // It holds this fixture's pointer and must not outlive it.
        MailWindow().npcServiceBusy = [this] { return serviceBusy; };
        Rebuild();
    }
    // The manager's construction empties the own record: the character is set after it.
    void Rebuild(const char* name = "Own", int level = 30) {
        Build();
        std::strcpy(OwnCharacterInfo().name, name);
        OwnCharacterInfo().level = static_cast<uint8_t>(level);
        OwnCharacterInfo().side = 0;
        SetText(797, "From");
        SetText(798, "By");
        SetText(620, " saved.");
    }
    ~MailFixture() override {
        manager.reset();
        MailWindow() = savedLinks;
    }

    InterMail& M() { return *manager->WindowAs<InterMail>(S::kInterMail); }

    // The scope tells the window how many bytes arrived and must last through the call; the window
    // compares that with the lengths the packet claims.
    void ToMail(PacketWriter& w, intptr_t extra = 1) {
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        M().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), extra);
    }
    // The count stands at 7 and the 32 byte headers start at 9, so the second is at 41. Within one
    // the id is at 0, the kind at 4, the sender at 5, the date at 25 and the read mark at 30.
    static PacketWriter List(const std::vector<Mail>& mails) {
        PacketWriter w(0, 178, 6 + 3 + 32 * static_cast<int>(mails.size()));
        w.U8(6, 0).U16(7, static_cast<uint16_t>(mails.size()));
        for (size_t i = 0; i < mails.size(); ++i) {
            const int at = 9 + 32 * static_cast<int>(i);
            w.U32(at, mails[i].id).U8(at + 4, mails[i].kind).Text(at + 5, mails[i].sender);
            for (int d = 0; d < 5; ++d)
                w.U8(at + 25 + d, mails[i].date[d]);
            w.U8(at + 30, mails[i].read);
        }
        return w;
    }
    // The text begins at 13 and has no closing zero; its length is the word at 11, so "hi there"
    // makes 21 bytes with 8 in that word.
    static PacketWriter Read(uint32_t id, const std::string& text) {
        PacketWriter w(0, 182, 6 + 7 + static_cast<int>(text.size()));
        w.U8(6, 0).U32(7, id).U16(11, static_cast<uint16_t>(text.size())).Text(13, text.c_str());
        return w;
    }
    void Mails(int n, uint32_t firstId = 1) {
        std::vector<Mail> mails;
        for (int i = 0; i < n; ++i)
            mails.push_back({firstId + static_cast<uint32_t>(i), "Walker"});
        auto w = List(mails);
        ToMail(w);
    }
    // Sent is emptied after opening, so a test counts only what it causes later itself.
    void OpenList() {
        M().ShowBox(1, true);
        sent.clear();
    }
    void Press(int id) { M().OnMessage(1012, id, 0); }
    // The opcode is the little endian word at byte 2; the size test comes first so that short
    // packets are not read past their end.
    std::vector<std::vector<uint8_t>> SentOf(uint16_t opcode) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& p : sent)
            if (p.size() >= 6 && (p[2] | p[3] << 8) == opcode)
                out.push_back(p);
        return out;
    }
    // The top byte is widened before the shift, as 0x80 shifted by 24 does not fit an int; the id
    // 0x80000001 needs this.
    static uint32_t U32At(const std::vector<uint8_t>& p, size_t at) {
        return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
    }
};

TEST_F(MailFixture, PagesHoldThirtyMailsEach) {
    // Pages are the count divided by 30, rounded up, and at least one: 31 mails make 2 pages, none
    // still make 1.
    struct Case {
        int mails, pages;
    } cases[] = {{0, 1}, {1, 1}, {30, 1}, {31, 2}, {60, 2}, {61, 3}};
    for (const Case& c : cases) {
        Rebuild();
        OpenList();
        Mails(c.mails);
        M().UpdateCounts();
        EXPECT_EQ(M().pageCount, c.pages) << c.mails << " mails";
        // The next-page button reaches the last page and stops there.
        for (int i = 0; i < 4; ++i)
            Press(101);
        // page counts from 0. Four presses are more than the two steps 61 mails allow, so it must
        // stop at 2.
        EXPECT_EQ(M().page, c.pages - 1) << c.mails << " mails";
    }
}

TEST_F(MailFixture, ListAnswerSortsByDateAndShowsTheCounts) {
    SetText(610, "Mails: ");
    SetText(611, "Unread: ");
    OpenList();
    EXPECT_EQ(SentOf(177).size(), 0u);
    Mail older{1, "Walker"};
    Mail newer{2, "Rowan", 0, {26, 12, 15, 9, 0}, 1};
    auto w = List({older, newer});
    ToMail(w);
    ASSERT_NE(M().RowEntry(0), nullptr);
    EXPECT_EQ(M().RowEntry(0)->id, 2u);
    EXPECT_EQ(M().RowEntry(1)->id, 1u);
    EXPECT_EQ(M().OutputText(), "\nMails: 2\nUnread: 1\n");
    // The same copy forwarded without extra 1 is not taken a second time.
    Mail third{3, "Third"};
    auto again = List({third});
    ToMail(again, 0);
    EXPECT_EQ(M().mailCount, 2);
}

TEST_F(MailFixture, EmptyOrShortListChangesNothing) {
    OpenList();
    Mails(3);
    auto empty = List({});
    ToMail(empty);
    EXPECT_EQ(M().mailCount, 3);
    // Two headers counted, one present: the list is not half taken.
    auto cut = List({{9, "Cut"}, {10, "Cut"}});
    // Cuts 73 bytes to 41: the first header is whole, the second gone, and not even the first may
    // enter the table.
    cut.Bytes().resize(cut.Bytes().size() - 32);
    ToMail(cut);
    EXPECT_EQ(M().mailCount, 3);
    EXPECT_EQ(M().FindEntry(9), kMailSlots);
    bool logged = false;
    for (const std::string& line : log.Lines())
        logged = logged || line.find("Mail list too short") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(MailFixture, DeletionHidesAtOnceAndIsToldWhenTheListCloses) {
    struct Case {
        const char* how;
    } cases[] = {{"close button"}, {"hot key"}};
    for (const Case& c : cases) {
        Rebuild();
        OpenList();
        auto w = List({{5, "Walker"}, {0x80000001u, "High", 0, {27, 1, 1, 1, 1}}});
        ToMail(w);
        // The high id sorts first; both are flagged.
        for (int i = 0; i < 2; ++i) {
            // Row 0 is chosen both times: the first deletion hides its mail and the other moves
            // up.
            M().OnMessage(1077, 0, 0);
            Press(104);
        }
        EXPECT_EQ(M().mailCount, 0) << c.how;
        EXPECT_EQ(M().RowEntry(0), nullptr) << c.how;
        EXPECT_TRUE(SentOf(177).empty()) << c.how;
        if (std::string(c.how) == "close button") {
            // The box's close button (and Escape's close of the top window) only hide it.
            M().listBox->visible = 0;
            // Message 8 is where the window notices that its list was hidden without ShowBox, and
            // it tells the server then.
            M().OnMessage(8, 0, 0);
        } else {
            M().ShowBox(1, false);
        }
        const auto told = SentOf(177);
        ASSERT_EQ(told.size(), 1u) << c.how;
        // Header 6, kind and count 3, two ids of 4 bytes: 17 in all, one packet for both
        // deletions.
        ASSERT_EQ(told[0].size(), 6u + 3 + 8) << c.how;
        EXPECT_EQ(told[0][6], 1);
        EXPECT_EQ(told[0][7], 2);
        EXPECT_EQ(U32At(told[0], 9), 0x80000001u) << c.how;
        EXPECT_EQ(U32At(told[0], 13), 5u) << c.how;
        // The server's confirmation empties both slots.
        PacketWriter done(0, 178, 6 + 3 + 8);
        // The ids come back in the other order, so slots must be found by id and not by position.
        done.U8(6, 1).U16(7, 2).U32(9, 5).U32(13, 0x80000001u);
        ToMail(done);
        EXPECT_EQ(M().FindEntry(5), kMailSlots);
        EXPECT_EQ(M().FindEntry(0x80000001u), kMailSlots);
    }
}

TEST_F(MailFixture, WriteBoxRefusalsKeepTheBox) {
    SetText(622, "too long");
    OpenList();
    Press(102);
    ASSERT_TRUE(M().WriteShown());
    EXPECT_TRUE(MailWriteOpen());
    M().recipient->SetText("Walker");
    // 200 is where the two limits differ: sending is already refused at 200, while the length
    // turns red only at 201.
    const std::string full(200, 'x');
    M().body->SetText(full.c_str());
    M().OnMessage(8, 0, 0);
    EXPECT_EQ(M().lengthBox->Color(), kTextBoxColor);  // red only above 200
    Press(108);
    EXPECT_EQ(LineTexts(), std::vector<int>{622});
    EXPECT_TRUE(M().WriteShown());
    EXPECT_EQ(std::string(M().body->GetText()), full);
    EXPECT_TRUE(SentOf(179).empty());
    M().body->SetText((full + "y").c_str());
    M().OnMessage(8, 0, 0);
    EXPECT_EQ(M().lengthBox->Color(), 0xFFC80000u);
    // 199 characters go.
    M().body->SetText(std::string(199, 'z').c_str());
    Press(108);
    EXPECT_FALSE(M().WriteShown());
    EXPECT_FALSE(MailWriteOpen());
    ASSERT_EQ(SentOf(179).size(), 1u);
}

TEST_F(MailFixture, WriteBoxOpensOnlyWhenAllowed) {
    struct Case {
        const char* why;
        int level, map;
        bool busy;
        int text;  // 0: opens
    } cases[] = {{"level 19", 19, 101, false, 623},
                 {"map 8001", 30, 8001, false, 40},
                 {"map 9101", 30, 9101, false, 40},
                 {"service busy", 30, 101, true, 40},
                 {"allowed", 20, 101, false, 0}};
    for (const Case& c : cases) {
        Rebuild("Own", c.level);
        map = c.map;
        serviceBusy = c.busy;
        M().ShowBox(2, true);
        EXPECT_EQ(M().WriteShown(), c.text == 0) << c.why;
        EXPECT_EQ(LineTexts(), c.text ? std::vector<int>{c.text} : std::vector<int>{}) << c.why;
    }
    // The ability-reset mode neither opens nor closes.
    Rebuild();
    // The last case left map 101 and a free service, so the box can open and the refused close has
    // something to leave standing.
    M().ShowBox(2, true);
    resetMode = true;
    M().ShowBox(2, false);
    EXPECT_TRUE(M().WriteShown());
    resetMode = false;
}

TEST_F(MailFixture, RecipientsSplitAtCommas) {
    // Blanks are trimmed, empty names dropped, at most 8 names kept and each cut to 19 characters.
    EXPECT_EQ(SplitMailRecipients("a, b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitMailRecipients(" , ,"), std::vector<std::string>{});
    EXPECT_EQ(SplitMailRecipients("1,2,3,4,5,6,7,8,9").size(), 8u);
    EXPECT_EQ(SplitMailRecipients("abcdefghijklmnopqrstuvwxyz")[0], "abcdefghijklmnopqrs");

    SetText(1233, "yourself");
    M().ShowBox(2, true);
    M().recipient->SetText("a, Own");
    M().body->SetText("hello");
    Press(108);
    const auto sends = SentOf(179);
    // One packet per name. The own name is allowed here because another recipient stands beside
    // it.
    ASSERT_EQ(sends.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(sends[i].size(), 6u + kMailSendRecordSize);
        EXPECT_EQ(sends[i][4] | sends[i][5] << 8, kMailSendRecordSize);
        // Offsets are 6 for the header plus the place in the record: name at 1, text length at 22,
        // text at 24.
        EXPECT_EQ(sends[i][6 + 22], 5);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sends[i][6 + 24]), 5), "hello");
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sends[0][7])), "a");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sends[1][7])), "Own");
    // Alone, the own name is refused.
    sent.clear();
    // A send closes the box, so it must be opened again.
    M().ShowBox(2, true);
    M().recipient->SetText("Own");
    M().body->SetText("hello");
    Press(108);
    EXPECT_TRUE(SentOf(179).empty());
    EXPECT_EQ(LineTexts().back(), 1233);
}

TEST_F(MailFixture, AnswersShowTheirTexts) {
    struct Case {
        uint16_t opcode;
        uint8_t result;
        int text;  // 0: nothing
    } cases[] = {{180, 0, 612}, {180, 1, 613}, {180, 3, 615}, {180, 4, 0}, {180, 5, 4165},
                 {180, 9, 0},   {182, 1, 616}, {182, 2, 617}, {182, 7, 0}};
    for (const Case& c : cases) {
        lines.clear();
        // These answers are only the header and the result byte, so no id or text may be looked
        // for behind it.
        PacketWriter w(0, c.opcode, 6 + 1);
        w.U8(6, c.result);
        ToMail(w);
        EXPECT_EQ(LineTexts(), c.text ? std::vector<int>{c.text} : std::vector<int>{})
            << c.opcode << " " << int(c.result);
    }
    // A header-only answer is read as nothing.
    PacketWriter bare(0, 180, 6);
    lines.clear();
    ToMail(bare);
    EXPECT_TRUE(lines.empty());
}

TEST_F(MailFixture, ReadingAsksOnceAndOpensOnTheAnswer) {
    OpenList();
    Mails(1, 44);
    M().OnMessage(1077, 0, 0);
    const auto asks = SentOf(181);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(U32At(asks[0], 6), 44u);
    // Choosing a row asks for the text; the mail counts as read only once that has come.
    EXPECT_EQ(M().table[0].read, 0);
    // The length field claims more than arrived: only what arrived is taken.
    auto answer = Read(44, "hi there");
    answer.U16(11, 150);
    ToMail(answer);
    EXPECT_EQ(std::string(M().table[0].text), "hi there");
    EXPECT_EQ(M().OutputText(), "hi there");
    EXPECT_EQ(M().table[0].read, 1);
    EXPECT_EQ(SentOf(181).size(), 1u);
    // A text beyond 200 characters is cut to 200.
    Mails(1, 45);
    auto longer = Read(45, std::string(230, 'q'));
    ToMail(longer);
    const int slot = M().FindEntry(45);
    ASSERT_NE(slot, kMailSlots);
    EXPECT_EQ(std::strlen(M().table[slot].text), 200u);
}

// Works in a temporary folder of its own, since the mail is saved under a relative name in the
// current directory.
class SavedMail : public MailFixture {
public:
    std::string was = platform::fs::GetCurrentDirectory();
    std::string folder;
    SavedMail() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mailsaveXXXXXX").string();
        // mkdtemp writes the unique name over the X letters, so it needs the string's own writable
        // buffer.
        folder = mkdtemp(pattern.data());
        platform::fs::SetCurrentDirectory(folder);
    }
    ~SavedMail() override {
        platform::fs::SetCurrentDirectory(was);
        platform::fs::RemoveTree(folder);
    }
    std::string FileText(const std::string& name) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(platform::fs::ReadWholeFile(name, bytes));
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(SavedMail, SavingTwiceOnOneDayNumbersTheFiles) {
    OpenList();
    Mails(1, 7);
    auto text = Read(7, "line one\nline two");
    ToMail(text);
    M().selectedRow = 0;
    Press(105);
    Press(105);
    const std::string dashes(51, '-');
    // Year, day and month form 261412. The line break inside the text becomes CR LF like the
    // others, and the second save takes number 1 because 0 exists.
    const std::string expected = dashes + "\r\nOwn_261412_0.txt\r\n" + dashes +
                                 "\r\nFrom : 26/12/14 10:30   By : Walker\r\n"
                                 "line one\r\nline two\r\n" +
                                 dashes + "\r\n";
    EXPECT_EQ(FileText("Own_261412_0.txt"), expected);
    EXPECT_TRUE(platform::fs::Exists("Own_261412_1.txt"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().scratch, "Own_261412_1.txt saved.");
}

TEST_F(SavedMail, AnUnsafeOwnNameWritesNothing) {
    // The own name begins the file name, so one with a path sign or control character must be
    // refused. The escape \x01 ends before the x, which is no hex digit, so that name is character
    // 1 and a letter.
    for (const char* name : {"../up", "a/b", "c:d", "e\\f", "\x01x", ""}) {
        Rebuild(name);
        OpenList();
        Mails(1, 8);
        auto text = Read(8, "hello");
        ToMail(text);
        EXPECT_EQ(M().SaveMail(8), "") << name;
        EXPECT_TRUE(platform::fs::List(folder + "/*.txt").empty()) << name;
        EXPECT_FALSE(lines.empty()) << name;
    }
}

TEST_F(MailFixture, ReportMailFillsItsViewFromSevenWords) {
    // The format must keep these 14 conversions in order, as the window passes a text or a number
    // for each.
    SetText(3836, "%s%s%s%s%s%d%s%s%s%s%s%d%s%d");
    SetText(3837, "H");
    SetText(3257 + 3, "three");
    OpenList();
    auto w = List({{9, "x", 9}});
    ToMail(w);
    // Bandit and 12 are taken as they are, and 3 picks text 3257 + 3. The words after it are
    // absent and give an empty line and two zeros.
    auto text = Read(9, "w1 Bandit 12 3");
    ToMail(text);
    EXPECT_TRUE(M().ReportShown());
    EXPECT_EQ(M().ReportText(), "H\n\nBandit\n12\nthree\n\n0\n0");
}

TEST_F(MailFixture, NewMailIconAndItsButtonRefreshTheList) {
    PacketWriter arrived(0, 178, 6 + 1);
    arrived.U8(6, 2);
    ToMail(arrived);
    EXPECT_TRUE(M().IconShown());
    // The icon's button hides the icon, opens the list and asks for it with kind 0.
    Press(112);
    EXPECT_FALSE(M().IconShown());
    EXPECT_TRUE(M().ListShown());
    ASSERT_EQ(SentOf(177).size(), 1u);  // the list closed was never open: only the request
    EXPECT_EQ(SentOf(177)[0][6], 0);
}

// A mail the client makes itself is listed with its sender and title, and the icon shows.
TEST_F(MailFixture, ALocalMailIsListedAndShowsTheIcon) {
    const uint8_t date[5] = {26, 12, 19, 17, 30};
    M().AddLocalMail(70001, 2, "Ring", date, "The ring expires in ten minutes.");
    ASSERT_NE(M().GetEntry(70001), nullptr);
    EXPECT_STREQ(M().GetEntry(70001)->sender, "Ring");
    // The text comes from the caller and is stored at once, so no server answer has to be awaited.
    EXPECT_NE(std::string(M().GetEntry(70001)->text).find("expires"), std::string::npos);
    EXPECT_TRUE(M().IconShown());
}

}  // namespace
