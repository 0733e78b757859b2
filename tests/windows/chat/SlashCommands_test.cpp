// The chat line's commands: the link word, whispers, shouts with their items, emotes and
// costume motions, saved places, the party and trade requests, the guild mark upload, the GM
// and developer words, the admin help and the warp list.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/Startup.h"
#include "windows/chat/ChatFixture.h"
#include "windows/chat/SlashCommands.h"

namespace chattest {
namespace {

// Replaces the global link set with lambdas over the fields below, so a test steers a command by
// setting a field and sees its effect in another field, in the sent packets or in the chat lines.
class Slash : public ChatFixture {
public:
    // A copy, taken before the constructor body overwrites the global set; the destructor puts it
    // back.
    SlashCommandLinkSet savedLinks = SlashCommandLinks();
    std::vector<std::string> pages;
    // Maps a bag slot to its item number. A slot counts as free when it is in here and not in
    // marked, which holds the slots reserved by a request.
    std::map<int, uint64_t> bag;
    std::set<int> marked;
    std::set<uint32_t> actions;
    bool gm = false;
    bool tradePending = false;
    int inviteState = 0;
    std::vector<std::string> invites;
    int weaponLevel = 1;
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::path root = std::filesystem::current_path();

    Slash() {
        SlashCommandLinkSet l;
        l.openWebPage = [this](const char* a) { pages.emplace_back(a); };
        l.bagSlots = [] { return 66; };
        // The count comes first because bag[s] on a missing slot would insert an item 0, and
        // bagItemFree would then report that slot as filled.
        l.bagItem = [this](int s) { return bag.count(s) ? bag[s] : 0; };
        l.bagItemFree = [this](int s) { return bag.count(s) && !marked.count(s); };
        l.markBagItem = [this](int s, bool on) {
            if (on)
                marked.insert(s);
            else
                marked.erase(s);
        };
        l.hasAction = [this](uint32_t a) { return actions.count(a) > 0; };
        l.gm = [this] { return gm; };
        l.tradePending = [this] { return tradePending; };
        l.setTradePending = [this](bool on) { tradePending = on; };
        l.partyInviteState = [this] { return inviteState; };
        l.inviteByName = [this](const char* n) {
            invites.emplace_back(n);
            return true;
        };
        l.weaponEffectLevel = [this] { return weaponLevel; };
        l.setWeaponEffectLevel = [this](int v) { weaponLevel = v; };
        l.guild = [] { return SlashGuild{77, 6}; };
        SlashCommandLinks() = l;
        // The command words themselves come from the text table, so these entries decide what the
        // tests type: 895 is the shout word, 541 and 1504 are emotes, 968 the saved place word.
        SetText(895, "/s");
        SetText(905, "no shout item");
        SetText(909, "use %d %d %d %d");
        SetText(911, "shout too long");
        SetText(910, "shout busy");
        SetText(541, "/bow");
        SetText(1504, "/dance");
        SetText(968, "/tele");
        SetText(915, "bad name");
        SetText(914, "no charm");
        SetText(545, "/trad");
        SetText(544, "/inv");
        SetText(552, "/mark");
        SetText(829, "not a bitmap");
        SetText(527, "no mark file");
        SetText(555, "/goto");
        SetText(700, "alpha");
        SetText(701, "beta");
    }
    // Both the links and the working directory belong to the whole process. If the directory
    // stayed changed, the next Slash would take install/Client as its root and nest a second
    // install folder inside.
    ~Slash() override {
        SlashCommandLinks() = savedLinks;
        std::filesystem::current_path(previous);
    }
    // Puts the line into the newest history entry and runs that entry, as the command parser reads
    // from the history and not from an argument. The return value is dropped; tests that need it
    // call RunSlashCommand themselves.
    void Run(const std::string& line) {
        std::snprintf(chat->history[0], kChatHistorySize, "%s", line.c_str());
        chat->RunSlashCommand(0);
    }
    // The client folder below a scratch install root: "..\\Client\\Guild" and admin.txt land there.
    void ClientFolder() {
        std::filesystem::create_directories(root / "install" / "Client");
        std::filesystem::current_path(root / "install" / "Client");
    }
    // The opcode is little endian in bytes 2 and 3, the size field is in bytes 4 and 5, and the
    // payload starts at byte 6. The offsets written as 6 + n below are payload offsets.
    static uint16_t Opcode(const std::vector<uint8_t>& p) { return p[2] | p[3] << 8; }
};

TEST_F(Slash, ALinkWordOpensTheAddressAndSendsNothing) {
    Run("/http://example.org/page more words");
    EXPECT_EQ(pages, (std::vector<std::string>{"example.org/page"}));
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(chat->RunSlashCommand(-1));
    std::strcpy(chat->history[0], "plain");
    EXPECT_FALSE(chat->RunSlashCommand(0)) << "a line without / is no command";
}

TEST_F(Slash, WhispersThatAreEmptyTooLongOrToTheOwnNameAreNotSent) {
    // One line for each refusal: no text after the name, a text of 81 characters, and the player's
    // own name, which is "Me" here.
    for (const std::string& line : {std::string("/w Ann"), "/w Ann " + std::string(81, 'x'),
                                    std::string("/w Me hello")}) {
        SCOPED_TRACE(line);
        Run(line);
        EXPECT_TRUE(sent.empty());
    }
    Run("/w Ann hello");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 170u);
}

TEST_F(Slash, ShoutsMarkTheirItemsAndUnmarkThemWhenRefused) {
    Run("/s hello");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"no shout item"}));
    EXPECT_TRUE(marked.empty());

    // This number is one of the four in the usage line below, while 1007000025 is not. That is why
    // only slot 3 is marked once a shout goes out.
    bag[3] = 1007000015;
    bag[7] = 1007000025;  // a super shout item: not this word's
    // A free item is in the bag this time, so the refusal comes from the length alone. The empty
    // mark set afterwards proves that a refused shout does not keep its item reserved.
    Run("/s " + std::string(81, 'x'));
    EXPECT_EQ(Lines()[0], "shout too long");
    EXPECT_TRUE(marked.empty()) << "the marks go again";
    EXPECT_TRUE(sent.empty());

    Run("/s");
    EXPECT_EQ(Lines()[0], "use 1007000001 1007000015 1007000019 1007000022");
    EXPECT_TRUE(marked.empty());

    Run("/s hello all");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][6], 14);
    EXPECT_EQ(marked, (std::set<int>{3}));
    // Slot 3 is still marked from the shout just sent and no other fitting item is there. The
    // answer must be the busy text, not "no shout item", since the bag does hold one.
    Run("/s again");
    EXPECT_EQ(Lines()[0], "shout busy") << "an item already marked";
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Slash, EmotesNeedTheirActionAndTheHallMapsRefuseThem) {
    // Motion 2 goes out although the action set is empty, whereas motion 7 further down waits for
    // action 8200007. The packet is the six header bytes and one motion byte.
    Run("/bow");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 7u);
    EXPECT_EQ(Opcode(sent[0]), 36);
    EXPECT_EQ(sent[0][4] | sent[0][5] << 8, 0) << "the size field stays 0";
    EXPECT_EQ(sent[0][6], 2);
    Run("/dance");
    EXPECT_EQ(sent.size(), 1u) << "motion 7 without action 8200007";
    actions.insert(8200007);
    Run("/dance");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1][6], 7);
    // /bow needs no action and was sent a moment ago, so this refusal can only come from the map.
    map = 9001;
    Run("/bow");
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(Lines()[0], "blocked");
}

TEST_F(Slash, SavedPlacesByNumberAndTheirBlankRules) {
    bag[5] = 1007000002;
    // The accepted rows show that neither case nor the word's last letter counts (/TELX12). The
    // refused ones need exactly one blank before the name, a number that is neither 0 nor 31, and
    // a name shorter than 15 characters.
    const struct {
        const char* line;
        bool goes;
        int number;
    } table[] = {{"/tele3 Home", true, 3},  {"/TELX12 Farm", true, 12}, {"/tele3Home", false, 0},
                 {"/tele3  Home", false, 0}, {"/tele31 Home", false, 0}, {"/tele0 Home", false, 0},
                 {"/tele3 ABCDEFGHIJKLMNO", false, 0}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.line);
        sent.clear();
        Run(c.line);
        ASSERT_EQ(sent.size(), c.goes ? 1u : 0u);
        if (!c.goes)
            continue;
        EXPECT_EQ(sent[0].size(), 23u);
        EXPECT_EQ(Opcode(sent[0]), 4108);
        // The number travels with 9 added: place 3 is sent as 12 and place 12 as 21.
        EXPECT_EQ(sent[0][6 + 15] | sent[0][6 + 16] << 8, c.number + 9);
    }
    bag.clear();
    sent.clear();
    Run("/tele3 Home");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(Lines()[0], "no charm");
}

// The bare word opens the premium charm window with the bag's first free charm; the closed
// maps refuse it first, and without a free charm the text says why.
TEST_F(Slash, ThePremiumCharmWordOpensTheWindowWithTheFirstFreeCharm) {
    SetText(921, "not here");
    SetText(3474, "not in this hall");
    SetText(913, "window open");
    SetText(1839, "charm in use");
    std::vector<int> opened;
    bool shown = false;
    // This lambda and the next refer to locals of the test, so they may only be called while it
    // runs; the destructor replaces them with the saved links.
    SlashCommandLinks().openPremiumCharm = [&](int slot) {
        opened.push_back(slot);
        return true;
    };
    SlashCommandLinks().premiumCharmShown = [&] { return shown; };
    // Item 1000000500 is no charm, so the first case skips slot 3 and takes slot 7 ahead of slot
    // 9. The map refusals win even with a free charm in the bag, and a bag whose charms are all
    // marked gets a different text from a bag without one.
    const struct {
        const char* name;
        std::map<int, uint64_t> bag;
        std::set<int> marked;
        int map;
        bool shown;
        int opens;  // the slot handed over, -1 none
        const char* line;
    } cases[] = {
        {"the first free charm", {{3, 1000000500}, {7, 1700002}, {9, 1007000002}}, {}, 101, false,
         7, nullptr},
        {"a marked charm is passed over", {{7, 1700002}, {9, 1007000008}}, {7}, 101, false, 9,
         nullptr},
        {"map 801", {{7, 1700002}}, {}, 801, false, -1, "not here"},
        {"the 21001 set", {{7, 1700002}}, {}, 5401, false, -1, "not here"},
        {"the halls 25202..25210", {{7, 1700002}}, {}, 25205, false, -1, "not in this hall"},
        {"no charm at all", {{3, 1000000500}}, {}, 101, false, -1, "no charm"},
        {"charms only in use", {{7, 1700002}}, {7}, 101, false, -1, "charm in use"},
        {"in use while the window shows", {{7, 1700002}}, {7}, 101, true, -1, "window open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bag = c.bag;
        marked = c.marked;
        map = c.map;
        shown = c.shown;
        opened.clear();
        // Lines from earlier cases stay in the chat, and their text could match by chance.
        // Comparing the newest unit before and after shows whether this case added a line.
        const MessageUnit* before = Newest();
        Run("/tele");
        EXPECT_EQ(opened, c.opens < 0 ? std::vector<int>{} : std::vector<int>{c.opens});
        if (c.line) {
            ASSERT_NE(Newest(), before);
            EXPECT_EQ(Lines()[0], c.line);
        } else {
            EXPECT_EQ(Newest(), before) << "no line";
        }
        EXPECT_TRUE(sent.empty()) << "the window sends, not the chat";
    }
    map = 101;
}

TEST_F(Slash, PendingPartyAndTradeRequestsAreNotRepeated) {
    Run("/trad Ann");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 58u);
    EXPECT_EQ(Opcode(sent[0]), 151);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data() + 18)), "Ann");
    // The first request set tradePending through its link, and this one is stopped by reading it
    // back.
    Run("/trad Ann");
    EXPECT_EQ(sent.size(), 1u) << "a trade request is pending";
    Run("/trad Me");
    EXPECT_EQ(sent.size(), 1u);

    inviteState = 1;
    // With an invite state of 1 the link is not called at all. Back at 0 the same line reaches
    // inviteByName, so the invitation goes through the link and not through a chat packet.
    Run("/inv Bob");
    EXPECT_TRUE(invites.empty());
    inviteState = 0;
    Run("/inv Bob");
    EXPECT_EQ(invites, (std::vector<std::string>{"Bob"}));
}

TEST_F(Slash, TheGuildMarkIsReadBounded) {
    ClientFolder();
    Run("/mark");
    EXPECT_EQ(Lines()[0], "no mark file");
    EXPECT_TRUE(std::filesystem::is_directory("../Client/Guild")) << "the missing folder is made";
    // The file starts with the right two letters, so it is its length of 100 bytes that gets it
    // refused.
    std::string small = "BM" + std::string(98, 'x');
    std::ofstream("../Client/Guild/Mark.bmp", std::ios::binary) << small;
    Run("/mark");
    EXPECT_EQ(Lines()[0], "not a bitmap") << "a 100-byte file";
    EXPECT_TRUE(sent.empty());
    // 2 + 52 bytes make up the 54-byte bitmap header and 770 bytes of data follow. The packet
    // drops the header: 6 + 8 + 770 = 784, with the guild number 77 at byte 6 and the first data
    // byte at 14.
    std::string whole = "BM" + std::string(52, 'h') + std::string(770, 'm');
    std::ofstream("../Client/Guild/Mark.bmp", std::ios::binary | std::ios::trunc) << whole;
    Run("/mark");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 784u);
    EXPECT_EQ(Opcode(sent[0]), 236);
    EXPECT_EQ(sent[0][6], 77);
    EXPECT_EQ(sent[0][14], 'm');
}

TEST_F(Slash, GmWordsThatActLocallyOrNeedATarget) {
    Run("/version");
    EXPECT_EQ(Lines()[0], "VIETNAM  VER:227") << "the build's own version";
    Run("/weaponeffect 3");
    EXPECT_EQ(weaponLevel, 1) << "3 changes nothing";
    Run("/weaponeffect");
    EXPECT_EQ(Lines()[0], "WeaponEffect Status : 1");
    Run("/weaponeffect 2");
    EXPECT_EQ(weaponLevel, 2);
    Run("/NPCinfo");
    EXPECT_TRUE(sent.empty()) << "no target";
    // Until this link reports a target, the word sends nothing. The id then travels as text behind
    // a blank, at payload byte 23.
    SlashCommandLinks().target = [](int32_t* id, bool* player, std::string*) {
        *id = 321;
        *player = false;
        return true;
    };
    Run("/NPCinfo");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 170u);
    EXPECT_EQ(sent[0][6], 210);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data() + 6 + 23)), " 321");
}

TEST_F(Slash, TheAdminHelpReadsAdminTxt) {
    ClientFolder();
    Run("/??");
    EXPECT_TRUE(Lines().empty()) << "not a GM";
    gm = true;
    Run("/??");
    EXPECT_TRUE(Lines().empty()) << "no admin.txt";
    std::string numbers;
    // Thirty known numbers alternate between "alpha" and "beta", then comes one without a text.
    // Lines() has the newest line first, so index 2 is the fixed line, index 1 holds 24 words and
    // index 0 the remaining 6.
    for (int i = 0; i < 30; ++i)
        numbers += (i % 2 ? "701 " : "700 ");
    numbers += "99999";
    std::ofstream("admin.txt") << numbers;
    Run("/??");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    auto words = [](const std::string& l) {
        return static_cast<int>(std::count(l.begin(), l.end(), ' '));
    };
    EXPECT_EQ(lines[2].rfind("/warstart1 ", 0), 0u) << "the fixed line first";
    EXPECT_EQ(words(lines[1]), 24);
    EXPECT_EQ(words(lines[0]), 6) << "the number outside the table adds nothing";
}

TEST_F(Slash, WarpWordsMatchExactlyOrByEightCharactersAndAFloor) {
    std::vector<WarpListEntry> list;
    ASSERT_TRUE(ParseWarpList("<warp><p><n>Eightchr</n><m>100</m><x>10</x><z>20</z></p>"
                              "<p><n>Town</n><m>101</m><x>1</x><z>2</z></p>"
                              "<p><n>" + std::string(64, 'L') + "</n><m>1</m><x>1</x><z>1</z></p>"
                              "<p><n>Bad</n><m>1x</m><x>1</x><z>1</z></p></warp>",
                              list));
    ASSERT_EQ(list.size(), 2u) << "a name over 63 characters and a bad number are skipped";
    chat->warpList = list;
    // Reads the map number at payload offset 16; memcpy avoids an unaligned read. Inside this test
    // the lambda hides the fixture's own map field.
    auto map = [&](size_t i) {
        uint32_t m;
        std::memcpy(&m, sent[i].data() + 6 + 16, 4);
        return m;
    };
    Run("/Eightchr");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 30u);
    EXPECT_EQ(Opcode(sent[0]), 72);
    EXPECT_EQ(map(0), 100u);
    float y;
    std::memcpy(&y, sent[0].data() + 6 + 8, 4);
    // The warp list gives only x and z, so the height of 15 is supplied by the command.
    EXPECT_EQ(y, 15.0f);
    // An eight-character name matches in any case and may carry a floor digit, which counts from
    // 1: floor 3 of map 100 is 100 + 3 - 1 = 102.
    Run("/eightchr3");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(map(1), 102u);
    Run("/Town2");
    EXPECT_EQ(sent.size(), 2u) << "a shorter name matches only exactly";
    Run("/Town");
    EXPECT_EQ(sent.size(), 3u);
}

}  // namespace
}  // namespace chattest
