/*
 * Drives the couple windows (status, proposal, gifts, break-up) through packets, clicks and key
 * messages, and checks what they send, print and show. The first tests cover the packet layouts
 * and pure rules without any window. The rest run on one fixture, which puts recording callbacks
 * into the global link tables, feeds hand-built packets to the windows and reads the replies from
 * `sent`, the printed texts from `lines` and the chat units from `units`. Most window behaviour
 * depends on the last couple record delivered, so a test usually sends a record before it acts.
 * Global state the tests change has to be put back, or it reaches the next test.
 */
#include "windows/social/couple/InterCouple.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "app/ImeView.h"
#include "platform/base/MessageBox.h"
#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/MessageUnit.h"
#include "ui/NoticeChat.h"
#include "ui/controls/InterMsgBox.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/manager/UserFiles.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/DropPackets.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

// The local time zone fixed to UTC while a test runs, so dates read the same everywhere.
class FixedZone {
public:
    FixedZone() {
        // The value is copied into a string before setenv runs, because the pointer from getenv
        // may not survive a change of the variable. The comma keeps both assignments under the if.
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz, had_ = true;
        setenv("TZ", "UTC", 1);
        // The C library keeps its own parsed zone, so tzset is needed for the new TZ to take
        // effect.
        tzset();
    }
    ~FixedZone() {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    // Tells an unset TZ from one set to an empty string, so the destructor knows whether to
    // restore the variable or remove it.
    bool had_ = false;
};

// Gives midnight UTC of a calendar date. tm counts years from 1900 and months from 0, so Utc(2026,
// 1, 24) fills in 126, 0 and 24. timegm ignores the local zone, where mktime would apply it.
std::time_t Utc(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return timegm(&t);
}

// Pictures the fixture leaves out of the install (set before the fixture is built).
std::set<std::string>& SkippedPictures() {
    // Shared by the whole test program, so whoever fills it must empty it again. While it is
    // empty, the fixture registers its full list of pictures.
    static std::set<std::string> skipped;
    return skipped;
}

// Holds the values the windows ask for and the record of what they do. The link callbacks capture
// `this` and read the fields when called, so a test can change gender, target or map after
// construction and the next call sees it.
class CoupleTest : public fakes::ManagerFixture {
public:
    FixedZone zone;
    int gender = 1;
    int ownClass = 12;
    // An empty name stands for having no target: the targetPlayer link then returns false.
    std::string targetName;
    int targetGender = 0;
    bool autoAccept = false;
    int hudRefreshes = 0, saves = 0, infoRefreshes = 0, inventoryCloses = 0;
    // Notices holds text numbers, not texts. Camera holds the arguments in call order, so a test
    // can check that a box sets 0 when it appears and 1 when it is answered.
    std::vector<int> notices, camera;
    std::vector<std::pair<std::string, int>> units;  // chat message units: text, channel
    // Owned by the fixture and null until a test creates the list. The quickSlots link hands out
    // whatever it holds at the time of the call.
    ListCtrl* quick = nullptr;
    // Copied by the member initializer, so before the constructor body replaces addMessageUnit.
    // The destructor puts this copy back.
    NoticeLinkSet savedNotice = NoticeLinks();

    // Pictures, window factory, links, texts and an empty shortcut table are all in place before
    // Build is called, so whatever runs during the build already finds them.
    CoupleTest() {
        for (const char* image :
             {"..\\datas\\interface\\DATA\\COUPLE_WINDOW_STATUS.bmp",
              "..\\datas\\interface\\DATA\\COUPLE_WINDOW_PROPOSE_REQUEST.bmp",
              "..\\datas\\interface\\DATA\\COUPLE_WINDOW_GIFT_SEND.bmp",
              "..\\datas\\interface\\DATA\\COUPLE_WINDOW_GIFT_RECEIVE.bmp",
              "..\\datas\\interface\\DATA\\COUPLE_BUTTON_RECV_GIFT_OPEN.bmp",
              "..\\datas\\interface\\data\\msg_box_brown.bmp",
              "..\\datas\\interface\\DATA\\login_msg_box.bmp",
              "..\\datas\\interface\\DATA\\MSG_BOX_COUPLE_ACCEPT_REJECTION_IGNORE.bmp"})
            if (!SkippedPictures().count(image))
                shell.AddImage(image, 240, 300);
        windows.Ops(S::kInterCouple).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterCouple(&m);
        };
        windows.Apply();
        CoupleWindowLinks& l = CoupleWindow();
        l.ownGender = [this] { return gender; };
        l.ownClass = [this] { return ownClass; };
        // Both outputs are written even when there is no target; only the return value tells the
        // caller whether to use them.
        l.targetPlayer = [this](std::string* name, int* g) {
            *name = targetName;
            *g = targetGender;
            return !targetName.empty();
        };
        l.quickSlots = [this] { return quick; };
        l.refreshHud = [this] { ++hudRefreshes; };
        l.showNotice = [this](int text) { notices.push_back(text); };
        l.saveShortcuts = [this] { ++saves; };
        l.refreshStatusInfo = [this] { ++infoRefreshes; };
        l.camera = [this](int p) { camera.push_back(p); };
        l.closeInventory = [this] { ++inventoryCloses; };
        l.autoAcceptGifts = [this] { return autoAccept; };
        // This callback takes over the unit: text and channel are copied first, then the unit is
        // deleted. A test therefore compares plain values and never holds a unit.
        NoticeLinks().addMessageUnit = [this](MessageUnit* u) {
            units.emplace_back(u->Text(), u->channel);
            delete u;
            return true;
        };
        // Each text becomes its own number in brackets, such as "[2914]", so an assertion on a
        // label shows which text was chosen.
        for (int n : {40, 287, 301, 1242, 2242, 2412, 2834, 2835, 2836, 2839, 2840, 2841, 2867,
                      2870, 2871, 2872, 2874, 2875, 2876, 2878, 2880, 2882, 2883, 2909, 2914,
                      2915, 2937, 2942, 2956, 2957, 2959, 2964, 3185, 3186, 3229, 3230, 3231,
                      3232, 3233, 3234})
            SetText(n, ("[" + std::to_string(n) + "]").c_str());
        // The format strings must follow the loop, which would otherwise overwrite several of
        // them: 2840 would read "[2840]" and take no names.
        SetText(2840, "%s asks %s");
        SetText(2841, "to %s?");
        SetText(2871, "gift to %s");
        SetText(2874, "with %s");
        SetText(2936, "ends %d/%d");
        SetText(3236, "married ends %d/%d");
        SetText(3231, "married %s asks");
        SetText(2836, "%s asks");
        SetText(2242, "%s now %s");
        // The i marks the interface text table, so "[i51]" cannot be mistaken for a number from
        // the other table.
        std::strcpy(InterfaceTextTable().GetText(51), "[i51]");
        std::strcpy(InterfaceTextTable().GetText(48), "[i48]");
        // The shortcut table is global. It is emptied here and again in the destructor, so a
        // technique placed by one test is not found by another.
        for (ShortcutRecord* r = ShortcutTable(); r < ShortcutTable() + kShortcutCount; ++r)
            *r = ShortcutRecord{};
        Build();
        // The windows compare names in packets with this one to tell which side of a couple they
        // are on, so "Hero" in a test always means the player.
        std::strcpy(OwnCharacterInfo().name, "Hero");
    }
    // The manager goes first, while the links and the quick slot list its windows may use still
    // exist. The links are then reset, because their callbacks capture this fixture and would
    // point at a dead object.
    ~CoupleTest() override {
        manager.reset();
        delete quick;
        CoupleWindow() = CoupleWindowLinks{};
        NoticeLinks() = savedNotice;
        for (ShortcutRecord* r = ShortcutTable(); r < ShortcutTable() + kShortcutCount; ++r)
            *r = ShortcutRecord{};
    }

    InterCouple& Couple() { return *manager->WindowAs<InterCouple>(S::kInterCouple); }
    InterCoupleStatus& Status() { return *Couple().GetCoupleStatus(); }
    InterCouplePropose& Propose() { return *Couple().GetPropose(); }
    InterCoupleGift& Gift() { return *Couple().GetGift(); }
    InterCoupleBreakUp& BreakUp() { return *Couple().GetBreakUp(); }

    // Receive's copy of a packet to every couple window.
    void ToCouple(PacketWriter& p, intptr_t extra = 0) {
        // The message carries only the address of the bytes, so their count is supplied separately
        // and holds until the scope ends, after the last window has handled the packet.
        const ReceivedPacketScope scope(static_cast<int>(p.Bytes().size()));
        const auto a = reinterpret_cast<intptr_t>(p.Bytes().data());
        // Each packet goes to all five windows, as the tests also need to see that a window leaves
        // alone a code that is not its own.
        for (OBJECT* w : std::initializer_list<OBJECT*>{&Couple(), &Status(), &Propose(), &Gift(),
                                                        &BreakUp()})
            w->OnMessage(1006, a, extra);
    }
    // Builds an answer of 74 bytes: a 6-byte header and 68 bytes of payload. The code sits at
    // payload offset 0 and the two 15-byte names at 8 and 23, hence 14 and 29 in the whole packet.
    void Answer(int code, const char* first = "Hero", const char* second = "Suri",
                intptr_t extra = 0) {
        PacketWriter p(0, CoupleOpcode::kAnswer, 74);
        p.U32(6, static_cast<uint32_t>(code)).Text(14, first).Text(29, second);
        ToCouple(p, extra);
    }
    // Same layout as an answer under the request opcode, plus three numbers that are read back as
    // args[0] to args[2]. In the gift tests a1 returns in the reply's args[0] and a2 is the item
    // id.
    void Notify(int command, const char* first = "Suri", const char* second = "Hero",
                int a1 = 0, int a2 = 0, int a3 = 0) {
        PacketWriter p(0, CoupleOpcode::kRequest, 74);
        p.U32(6, static_cast<uint32_t>(command)).Text(14, first).Text(29, second);
        p.U32(46, static_cast<uint32_t>(a1)).U32(50, static_cast<uint32_t>(a2));
        p.U32(54, static_cast<uint32_t>(a3));
        ToCouple(p);
    }
    // The defaults describe a full, unmarried couple with no break-up pending, so a test names
    // only the fields it changes. State 0 is no partner, 1 a half link and 2 a full couple.
    struct Rec {
        int state = 2;
        const char* partner = "Suri";
        int breakUp = 0;
        int32_t breakUpTime = 0;
        int level = 4;
        int points = 12000;
        bool married = false;
        int32_t wedding = 0;
    };
    // Size counts the payload only. With 127 or 129 the fields written here still fit and hold
    // valid values, so a rejected record is rejected for its length alone.
    void Record(const Rec& r, int size = 128) {
        PacketWriter p(0, CoupleOpcode::kRecord, 6 + size);
        p.U32(6, static_cast<uint32_t>(r.state)).Text(26, r.partner);
        p.U32(54, static_cast<uint32_t>(r.breakUp)).U32(58, static_cast<uint32_t>(r.breakUpTime));
        p.U32(62, static_cast<uint32_t>(r.level)).U32(66, static_cast<uint32_t>(r.points));
        p.U8(70, r.married ? 1 : 0).U32(86, static_cast<uint32_t>(r.wedding));
        ToCouple(p);
    }
    // Skips the 6-byte header and decodes the payload of the i-th packet sent. The index must be
    // below sent.size(): EXPECT_LT reports a bad index but does not stop the function, and
    // ASSERT_LT cannot be used where a value is returned.
    CouplePacket Sent(size_t i) const {
        EXPECT_LT(i, sent.size());
        return CouplePacket::FromPayload(sent[i].data() + 6);
    }
};

// --- packets ---

TEST(CouplePacketTest, ARequestIsZeroedAndItsNamesCutToFourteen) {
    CouplePacket p;
    p.command = 4;
    // The first name has fifteen letters, one more than fits: its field covers payload bytes 8 to
    // 22, and byte 22 is kept for the terminating zero.
    p.SetNames("ABCDEFGHIJKLMNO", "Suri");
    const std::vector<uint8_t> b = BuildCoupleRequest(7, p);
    ASSERT_EQ(b.size(), 74u);
    EXPECT_EQ(b[0], 7);
    // The opcode and the payload length are 16-bit values with the low byte first. The length, 68,
    // leaves out the 6 header bytes.
    EXPECT_EQ(b[2] | b[3] << 8, 6009);
    EXPECT_EQ(b[4] | b[5] << 8, 68);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 14), "ABCDEFGHIJKLMN");
    EXPECT_EQ(b[6 + 22], 0) << "the fifteenth byte of the name ends it";
    // The second name ends at payload byte 37 (23 + 15 - 1), so from 38 on there is only what the
    // caller set. Nothing was set here, so no leftover memory may show up.
    for (int off = 38; off < 68; ++off)
        EXPECT_EQ(b[6 + off], 0) << off;
}

TEST(CouplePacketTest, ShortPacketsAndRecordsOfAnotherSizeAreNotRead) {
    PacketWriter shortAnswer(0, CoupleOpcode::kAnswer, 73);
    CouplePacket p;
    EXPECT_FALSE(CouplePacket::Read(shortAnswer.Bytes().data(), 73, CoupleOpcode::kAnswer, &p));
    PacketWriter answer(0, CoupleOpcode::kAnswer, 74);
    // These 21 letters run from byte 14 to byte 34, past the start of the second name at 29.
    // Reading must still stop at fourteen and terminate the name.
    answer.Text(14, "ABCDEFGHIJKLMNOPQRSTU");
    ASSERT_TRUE(CouplePacket::Read(answer.Bytes().data(), 74, CoupleOpcode::kAnswer, &p));
    EXPECT_EQ(std::string(p.first), "ABCDEFGHIJKLMN");
    CoupleRecord r;
    for (int size : {127, 129}) {
        PacketWriter rec(0, CoupleOpcode::kRecord, 6 + size);
        rec.U32(6, 2);
        EXPECT_FALSE(r.Replace(rec.Bytes().data(), 6 + size)) << size;
    }
    // The packet is written at full size, but only 100 bytes are declared. The declared length has
    // to decide, even though the memory behind it is readable.
    PacketWriter cut(0, CoupleOpcode::kRecord, 6 + 128);
    cut.U32(6, 2);
    EXPECT_FALSE(r.Replace(cut.Bytes().data(), 100)) << "a record cut short is not read";
    EXPECT_EQ(r.State(), 0);
}

TEST(CoupleRulesTest, GaugeDatesAndTechniques) {
    int64_t v = 0, m = 0;
    ASSERT_TRUE(CoupleGauge(4, 12000, &v, &m));
    EXPECT_EQ(v, 1710);
    EXPECT_EQ(m, 4410);
    // Levels 0 and 11 have no gauge, and the function reports that by returning false. The status
    // window relies on this to keep its previous gauge.
    EXPECT_FALSE(CoupleGauge(0, 12000, &v, &m));
    EXPECT_FALSE(CoupleGauge(11, 12000, &v, &m));
    FixedZone zone;
    // The notice date is eight days after the break-up time: 1 January gives the 9th, and 24
    // January gives day 32, which is 1 February.
    const CoupleDate jan = BreakUpNoticeDate(Utc(2026, 1, 1));
    EXPECT_EQ(jan.month, 1);
    EXPECT_EQ(jan.day, 9);
    const CoupleDate feb = BreakUpNoticeDate(Utc(2026, 1, 24));
    EXPECT_EQ(feb.month, 2);
    EXPECT_EQ(feb.day, 1) << "the day carries over the month's end";
    ShortcutRecord r[5];
    r[0].id = 900301;
    r[1].id = 601202;
    r[2].id = 100302;
    r[3].id = 100301;
    r[3].kind = 2;
    // The result lists the cleared positions. 100302 stays although 100301 goes, so the match is
    // on exact ids and not on a range around them, and clearing also resets the kind.
    EXPECT_EQ(ClearCoupleShortcuts(r, 5), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(r[2].id, 100302u);
    EXPECT_EQ(r[3].kind, 0);
}

// --- the status window ---

TEST_F(CoupleTest, TheRecordFillsTheStatusWindowByGender) {
    Record({});
    EXPECT_EQ(Status().gaugeValue, 1710);
    EXPECT_EQ(Status().gaugeMaximum, 4410);
    EXPECT_STREQ(Status().level->GetText(), "4");
    EXPECT_STREQ(Status().leftName->GetText(), "Hero");
    EXPECT_STREQ(Status().rightName->GetText(), "Suri");
    EXPECT_EQ(Status().linkImage, "..\\datas\\interface\\DATA\\COUPLE_STATUS_CONNECT_STATE_ALL.bmp");
    // CoupleGauge refuses both levels, so the gauge keeps 1710 from the record before, while the
    // level label still shows the new number.
    for (int level : {0, 11}) {
        Record({.state = 1, .level = level, .points = 99});
        EXPECT_EQ(Status().gaugeValue, 1710) << level;
        EXPECT_EQ(Status().level->GetText(), std::to_string(level));
    }
    // The sides follow gender, not who the player is: with gender 2 the player's own name moves to
    // the right and the partner's to the left.
    gender = 2;
    Record({.state = 1});
    EXPECT_STREQ(Status().leftName->GetText(), "Suri");
    EXPECT_STREQ(Status().rightName->GetText(), "Hero");
    EXPECT_EQ(Status().leftName->TextColor(), 0xFF999999u) << "a half link greys the partner";
    EXPECT_EQ(Status().rightName->TextColor(), 0xFFFFFFFFu);
    Record({.state = 0});
    EXPECT_STREQ(Status().leftName->GetText(), "[301]");
    EXPECT_EQ(Status().gaugeValue, 0);
    EXPECT_EQ(Status().gaugeMaximum, 1);
    // A record of another size changes nothing.
    Record({.state = 2, .partner = "Other"}, 127);
    Record({.state = 2, .partner = "Other"}, 129);
    EXPECT_EQ(Status().record.State(), 0);
}

TEST_F(CoupleTest, LeavingTheMarriageClearsEveryCoupleTechniqueAndTheGiftQuickSlots) {
    // Techniques are removed on the change from married to unmarried, so a married record has to
    // come first.
    Record({.married = true});
    ShortcutRecord* s = ShortcutTable();
    s[0].id = 900301;
    s[3].id = 601201;
    s[4].id = 100301;
    // A gift's item id in the shortcut table is not a technique and must survive, while the same
    // id in the quick slot list is removed.
    s[5].id = 1000000891;
    quick = new ListCtrl(0, 50, nullptr);
    const uint64_t ids[5] = {1000000050, 1000000891, 1000000892, 1000000893, 1000000051};
    for (int i = 0; i < 5; ++i) {
        auto* item = new ItemClass();
        item->itemId = ids[i];
        ASSERT_TRUE(quick->InsertSlot(item, i));
    }
    // Reset after the setup, so the counts below belong to the later records only.
    hudRefreshes = saves = 0;
    Record({.married = true});
    EXPECT_EQ(saves, 0) << "a married couple keeps its techniques";
    EXPECT_EQ(quick->CountItems(), 5) << "a full couple keeps its gifts";
    // One record carries both changes: married turns false, which clears three techniques, and the
    // state drops to 1, which removes the three gift items from the quick slots.
    Record({.state = 1, .married = false});
    EXPECT_EQ(s[0].id, 0u) << "900301 is a couple technique too";
    EXPECT_EQ(s[3].id, 0u);
    EXPECT_EQ(s[4].id, 0u);
    EXPECT_EQ(s[5].id, 1000000891u);
    EXPECT_EQ(saves, 3) << "the file is written once per removed shortcut";
    ASSERT_EQ(quick->CountItems(), 2);
    EXPECT_EQ(quick->At(0)->itemId, 1000000050u);
    EXPECT_EQ(quick->At(1)->itemId, 1000000051u) << "the following entries move up";
    EXPECT_GE(infoRefreshes, 1);
}

TEST_F(CoupleTest, TheBreakUpNoticeIsShownOncePerPendingBreakUp) {
    Record({.breakUp = 1, .breakUpTime = static_cast<int32_t>(Utc(2026, 1, 1))});
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0], (std::pair<std::string, int>{"ends 1/9", 12}));
    // Still a pending break-up, only with another value, so the notice is not repeated.
    Record({.breakUp = 2, .breakUpTime = static_cast<int32_t>(Utc(2026, 1, 1))});
    EXPECT_EQ(units.size(), 1u);
    // A record without a break-up ends the pending one, which lets the next break-up be announced
    // again.
    Record({.breakUp = 0});
    Record({.breakUp = 1, .breakUpTime = static_cast<int32_t>(Utc(2026, 1, 24)), .married = true});
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1].first, "married ends 2/1");
}

TEST_F(CoupleTest, AltLTogglesTheStatusWindow) {
    Status().OnMessage(3, 38, 0);
    EXPECT_FALSE(Status().IsShown()) << "L alone";
    // AltHeld is a global the key handler reads. It has to return to 0 before the test ends, or
    // later key messages would count as Alt combinations.
    AltHeld = 1;
    Status().OnMessage(3, 38, 0);
    EXPECT_TRUE(Status().IsShown());
    Status().OnMessage(3, 38, 0);
    AltHeld = 0;
    EXPECT_FALSE(Status().IsShown());
}

TEST_F(CoupleTest, AnswersActOnlyOnReceivesCopyAndOnTheirOwnCodes) {
    // The packet is valid and its code is known, so the extra value of 1 is the only reason for
    // the windows to ignore it.
    Answer(1, "Hero", "Suri", 1);
    EXPECT_TRUE(lines.empty()) << "the couple windows read Receive's copy (extra 0) only";
    Answer(1);
    EXPECT_EQ(LineTexts(), std::vector<int>{2834});
    lines.clear();
    Record({});
    // A byte copy of the whole record, so a stray write by either of the two foreign codes would
    // show, even in a field no label displays.
    const std::vector<uint8_t> before(Status().record.bytes, Status().record.bytes + 128);
    Answer(63);
    Answer(9);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(std::vector<uint8_t>(Status().record.bytes, Status().record.bytes + 128), before);
    Answer(37, "Old", "New");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "Old now New");
}

// --- the proposal ---

TEST_F(CoupleTest, TheProposalTakesATargetOfTheOtherGenderOnly) {
    targetName = "Walker";
    // The player's gender is 1 as well. The window still opens, but the name box stays empty
    // instead of taking the target.
    targetGender = 1;
    ASSERT_TRUE(Propose().Open(0, true, nullptr));
    char typed[32] = {};
    EXPECT_STREQ(Propose().nameBox->GetText(typed, sizeof typed), "");
    Propose().Open(0, false, nullptr);
    targetName = "Suri";
    targetGender = 2;
    Propose().Open(0, true, nullptr);
    EXPECT_STREQ(Propose().nameBox->GetText(typed, sizeof typed), "Suri");
    Propose().OnMessage(1012, 3, 0);
    EXPECT_FALSE(Propose().IsShown(0));
    ASSERT_TRUE(Propose().confirmBox->IsShown());
    EXPECT_TRUE(sent.empty()) << "the confirm box asks first";
    // A box reports its answer with its own slot index, which is how the window tells its several
    // boxes apart. Answer 0 confirms, and only then does the request go out.
    Propose().OnMessage(1133, Propose().confirmBox->slotIndex, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Sent(0).command, 1);
    EXPECT_STREQ(Sent(0).first, "Hero");
    EXPECT_STREQ(Sent(0).second, "Suri");
    // On this map Alt with the proposal's key prints text 40 and nothing else.
    map = 9101;
    AltHeld = 1;
    lines.clear();
    Propose().OnMessage(3, 25, 0);
    AltHeld = 0;
    EXPECT_EQ(LineTexts(), std::vector<int>{40});
    // Any existing link, even a half one, refuses a new proposal: Open returns false and prints
    // 2937.
    Record({.state = 1});
    lines.clear();
    EXPECT_FALSE(Propose().Open(0, true, nullptr));
    EXPECT_EQ(LineTexts(), std::vector<int>{2937});
}

// With the application's input present, a focused box's text lives in the input: the target's
// name is there once the window opens, and OK sends it even after a click in the frame focused
// the box again (the box's own copy is empty then).
TEST_F(CoupleTest, TheProposedNameSurvivesTheInputsFocus) {
    // The input is global state. It is reset before the test and again after the inner block, once
    // the local view and input are gone.
    ResetImeForTests();
    {
        CImeView view;
        IME ime{&view};
        targetName = "Suri";
        targetGender = 2;
        ASSERT_TRUE(Propose().Open(0, true, nullptr));
        EXPECT_STREQ(view.text, "Suri") << "the focused box shows the name";
        Propose().nameBox->SetFocus();  // a click in the frame
        Propose().OnMessage(1012, 3, 0);
        Propose().OnMessage(1133, Propose().confirmBox->slotIndex, 0);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_STREQ(Sent(0).second, "Suri");
        Propose().Open(0, false, nullptr);
    }
    ResetImeForTests();
}

// The install without the proposal's and the gift sending's pictures.
struct WithoutPictures {
    // Runs before the fixture's constructor. Clearing the recorded boxes here leaves only those
    // raised while this fixture is built.
    WithoutPictures() {
        SkippedPictures() = {"..\\datas\\interface\\DATA\\COUPLE_WINDOW_PROPOSE_REQUEST.bmp",
                             "..\\datas\\interface\\DATA\\COUPLE_WINDOW_GIFT_SEND.bmp"};
        platform::base::ClearRecordedMessageBoxes();
    }
    ~WithoutPictures() {
        SkippedPictures().clear();
        platform::base::ClearRecordedMessageBoxes();
    }
};
// The order of the bases matters: WithoutPictures is constructed first, so the skip list is filled
// before CoupleTest registers its pictures. Destruction runs the other way, so the list is emptied
// after the windows are gone.
class CoupleWithoutPicturesTest : public WithoutPictures, public CoupleTest {};

// A missing picture is named in a box; the proposal without it stays without its frame and
// refuses to open, and the gift window builds nothing after the missing send frame.
TEST_F(CoupleWithoutPicturesTest, AMissingPictureIsNamedInABox) {
    const auto boxes = platform::base::RecordedMessageBoxes();
    std::vector<std::string> texts;
    for (const auto& b : boxes)
        if (b.text.rfind("Could not find texture", 0) == 0) {
            EXPECT_EQ(b.caption, "Error");
            texts.push_back(b.text);
        }
    // The exact list checks the order as well as the names: the gift window's picture is looked
    // for before the proposal's, and each is reported once.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Could not find texture\n..\\datas\\interface\\DATA\\COUPLE_WINDOW_GIFT_SEND.bmp",
                         "Could not find texture\n..\\datas\\interface\\DATA\\COUPLE_WINDOW_PROPOSE_REQUEST.bmp"}));
    EXPECT_EQ(Propose().frame, nullptr);
    EXPECT_FALSE(Propose().Open(0, true, nullptr));
    EXPECT_EQ(Gift().sendFrame, nullptr);
    EXPECT_EQ(Gift().receiveFrame, nullptr);
}

TEST_F(CoupleTest, AnUnansweredProposalIsIgnoredAfterSixHundredSeconds) {
    Notify(1);
    ASSERT_TRUE(Propose().IsShown(1));
    clock.Advance(599000);
    Propose().OnMessage(8, 0, 0);
    EXPECT_TRUE(sent.empty());
    // 599000 + 1001 gives 600001 ms, just past the limit of 600 seconds. The limit is checked when
    // message 8 arrives, so advancing the clock alone sends nothing.
    clock.Advance(1001);
    Propose().OnMessage(8, 0, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Sent(0).command, 7);
    // The same value as the accept box sends for its answer 4, so running out of time counts as
    // ignoring the proposal.
    EXPECT_EQ(Sent(0).value, 5);
    EXPECT_STREQ(Sent(0).first, "Suri") << "the reply carries the proposal as received";
    EXPECT_FALSE(Propose().IsShown(1));
}

TEST_F(CoupleTest, TheAcceptBoxAnswersAndItsClosePathSendsNothing) {
    Notify(1);
    Propose().OnMessage(1133, Propose().acceptBox->slotIndex, kMsgBoxClosedAnswer);
    EXPECT_TRUE(sent.empty());
    // The value sent is the box's answer plus one. A fresh proposal is delivered in each pass, so
    // every answer has one to reply to.
    for (const auto& [answer, value] : std::vector<std::pair<int, int>>{{2, 3}, {3, 4}, {4, 5}}) {
        sent.clear();
        Notify(1);
        Propose().OnMessage(1133, Propose().acceptBox->slotIndex, answer);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Sent(0).command, 7);
        EXPECT_EQ(Sent(0).value, value);
    }
}

TEST_F(CoupleTest, ProposalOutcomesNameTheOtherSide) {
    // The first name is the proposer's. It is Walker here and not Hero, so this player must not
    // react.
    Answer(4, "Walker", "Suri");
    Answer(5, "Walker", "Suri");
    EXPECT_TRUE(sent.empty()) << "answers 4 and 5 are for the proposer only";
    EXPECT_FALSE(Propose().resultBox->IsShown());
    // Both sides receive answer 3 and differ only by name order: the proposer sends action 12, the
    // one who accepted sends action 6. Each sees the other's name in the text.
    Answer(3, "Hero", "Suri");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], BuildCoupleAction(12));
    EXPECT_STREQ(Propose().resultBox->MessageText()->GetText(), "with Suri");
    Answer(3, "Suri", "Hero");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], BuildCoupleAction(6));
    EXPECT_STREQ(Propose().resultBox->MessageText()->GetText(), "with Suri");
    EXPECT_EQ(camera, (std::vector<int>{0, 0}));
    Propose().OnMessage(1133, Propose().resultBox->slotIndex, 0);
    EXPECT_EQ(camera.back(), 1);
    Answer(20);
    EXPECT_EQ(notices, std::vector<int>{2888});
}

// --- gifts ---

TEST_F(CoupleTest, AGiftItemOpensTheSendWindowAndNeedsAFullCouple) {
    // True means the couple window did not take the item, false that it opened the send window for
    // it. The id 1000000894 lies just past the gift ids 891 to 893.
    EXPECT_TRUE(Couple().OnGiftItemUse(1000000894, 3, 1));
    EXPECT_FALSE(Gift().IsShown(0));
    EXPECT_FALSE(Couple().OnGiftItemUse(1000000892, 3, 1));
    EXPECT_TRUE(Gift().IsShown(0));
    EXPECT_EQ(inventoryCloses, 1);
    ASSERT_NE(Gift().sendList->At(0), nullptr);
    EXPECT_EQ(Gift().sendList->At(0)->itemId, 1000000892u);
    // No record has arrived, so the first try prints 2964. With the half link below the second
    // prints 2839, and neither sends a packet.
    Gift().OnMessage(1012, 6, 0);
    Record({.state = 1});
    Gift().OnMessage(1012, 6, 0);
    EXPECT_EQ(LineTexts(), (std::vector<int>{2964, 2839}));
    EXPECT_TRUE(sent.empty());
    Record({});
    lines.clear();
    Gift().OnMessage(1012, 6, 0);
    ASSERT_EQ(sent.size(), 1u);
    const CouplePacket p = Sent(0);
    EXPECT_EQ(p.command, 3);
    EXPECT_STREQ(p.second, "Suri");
    // The first argument is the slot passed to OnGiftItemUse and the second the item id.
    EXPECT_EQ(p.args[0], 3);
    EXPECT_EQ(static_cast<uint32_t>(p.args[1]), 1000000892u);
    EXPECT_EQ(LineTexts(), std::vector<int>{2880});
    EXPECT_FALSE(Gift().IsShown(0));
}

TEST_F(CoupleTest, ArrivingGiftsAreAnsweredInTurn) {
    Record({});
    Notify(3, "Suri", "Hero", 4, 1000000891, 0);
    // The second gift arrives while the first is unanswered. Gifts wait in order, and an answer
    // removes the front one and announces the next.
    Notify(3, "Suri", "Hero", 5, 1000000893, 0);
    EXPECT_TRUE(Gift().IsShown(2));
    Gift().OnMessage(1012, 5, 0);
    ASSERT_TRUE(Gift().IsShown(1));
    EXPECT_EQ(Gift().receiveList->At(0)->itemId, 1000000891u) << "the first gift first";
    Gift().OnMessage(1012, 8, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Sent(0).command, 8);
    EXPECT_EQ(Sent(0).value, 7);
    // The reply repeats the slot number of the gift it answers, 4 for the first and 5 for the
    // second, which shows that the queue did not mix them up.
    EXPECT_EQ(Sent(0).args[0], 4);
    EXPECT_STREQ(Sent(0).first, "Suri");
    EXPECT_TRUE(Gift().IsShown(2)) << "the second gift is announced again";
    Gift().OnMessage(1012, 5, 0);
    EXPECT_EQ(Gift().receiveList->At(0)->itemId, 1000000893u);
    Gift().OnMessage(1012, 9, 0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Sent(1).value, 8);
    EXPECT_EQ(Sent(1).args[0], 5);
    EXPECT_FALSE(Gift().IsShown(2));
    Gift().OnMessage(1012, 8, 0);
    EXPECT_EQ(sent.size(), 2u) << "nothing waits: nothing is answered";
    // With automatic acceptance the reply goes out as the gift arrives, and the announcing button
    // never appears.
    autoAccept = true;
    Notify(3, "Suri", "Hero", 6, 1000000892, 0);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(Sent(2).args[0], 6);
    EXPECT_FALSE(Gift().IsShown(2));
}

TEST_F(CoupleTest, TheGiftButtonIsDrawnInOddSecondsOnly) {
    Notify(3, "Suri", "Hero", 4, 1000000891, 0);
    // The time is cut to whole seconds: 9999 ms is second 9, odd, so the button is drawn; 10000 ms
    // is second 10, even, so it is not.
    for (const auto& [ms, drawn] : std::vector<std::pair<uint32_t, bool>>{
             {7000, true}, {8500, false}, {9999, true}, {10000, false}}) {
        clock.Set(ms);
        Gift().OnMessage(8, 0, 0);
        EXPECT_EQ(Gift().buttonWindow->DrawEnabled(), drawn) << ms;
    }
}

TEST_F(CoupleTest, GiftAnswersNameTheReceiver) {
    // The receiver is the second name. One answer adds two chat units: the formatted text first,
    // then 2914.
    Answer(7, "Suri", "Hero");
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].first, "gift to Hero");
    EXPECT_EQ(units[1].first, "[2914]");
    Answer(18);
    EXPECT_EQ(LineTexts(), std::vector<int>{287});
}

// --- break-up ---

TEST_F(CoupleTest, TheBreakUpBoxFollowsTheCoupleState) {
    BreakUp().Open(0, true);
    EXPECT_EQ(LineTexts(), std::vector<int>{3186});
    Record({.state = 1});
    BreakUp().Open(0, true);
    ASSERT_TRUE(BreakUp().Box(1)->IsShown());
    // In the half-link box answer 1 sends command 5 and answer 0 sends command 4. In the full
    // couple's box below answer 1 is Cancel, so the same number has a different effect in each
    // box.
    BreakUp().OnMessage(1133, BreakUp().Box(1)->slotIndex, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Sent(0).command, 5);
    BreakUp().Open(1, true);
    BreakUp().OnMessage(1133, BreakUp().Box(1)->slotIndex, 0);
    EXPECT_EQ(Sent(1).command, 4);
    Record({});
    BreakUp().Open(0, true);
    ASSERT_TRUE(BreakUp().Box(0)->IsShown());
    BreakUp().OnMessage(1133, BreakUp().Box(0)->slotIndex, 1);
    EXPECT_EQ(sent.size(), 2u) << "Cancel sends nothing";
    EXPECT_FALSE(BreakUp().Box(0)->IsShown());
    Record({.breakUp = 1});
    lines.clear();
    BreakUp().Open(0, true);
    EXPECT_EQ(LineTexts(), std::vector<int>{3185});
    // Removes the pending break-up, which would otherwise print 3185, so that the map is the only
    // reason left for a refusal.
    Record({});
    for (int m : {8001, 9001, 9101, 9201}) {
        map = m;
        lines.clear();
        BreakUp().Open(0, true);
        EXPECT_EQ(LineTexts(), std::vector<int>{40}) << m;
    }
}

TEST_F(CoupleTest, AMarriedCoupleSeesTheMarriageTexts) {
    Record({.married = true});
    BreakUp().Open(0, true);
    EXPECT_STREQ(BreakUp().Box(0)->TitleText()->GetText(), "[i51]");
    EXPECT_STREQ(BreakUp().Box(0)->MessageText()->GetText(), "[3229]");
    Record({.state = 1, .married = true});
    BreakUp().Open(0, true);
    EXPECT_STREQ(BreakUp().Box(1)->MessageText()->GetText(), "[3230]");
    // The partner's request opens box 2 with the name from the packet. Answer 0 to it sends
    // command 9 with value 10.
    Notify(4, "Suri", "Hero");
    EXPECT_STREQ(BreakUp().Box(2)->MessageText()->GetText(), "married Suri asks");
    BreakUp().OnMessage(1133, BreakUp().Box(2)->slotIndex, 0);
    EXPECT_EQ(Sent(0).command, 9);
    EXPECT_EQ(Sent(0).value, 10);
    Notify(6);
    EXPECT_STREQ(BreakUp().Box(3)->MessageText()->GetText(), "[3232]");
    EXPECT_STREQ(BreakUp().Box(3)->TitleText()->GetText(), "[i51]");
}

TEST_F(CoupleTest, TheBreakUpAnswerClearsTheTechniquesOfAMarriedCouple) {
    Record({});
    ShortcutTable()[2].id = 900301;
    lines.clear();
    Answer(10);
    EXPECT_EQ(LineTexts(), std::vector<int>{2882});
    EXPECT_EQ(ShortcutTable()[2].id, 900301u) << "an unmarried couple only hears the text";
    Record({.married = true});
    // Zeroed after the record arrives, so the one save counted below comes from the answer itself.
    saves = 0;
    lines.clear();
    Answer(10);
    EXPECT_EQ(LineTexts(), std::vector<int>{3233});
    EXPECT_EQ(ShortcutTable()[2].id, 0u);
    EXPECT_EQ(saves, 1);
}

}  // namespace
