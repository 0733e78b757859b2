// The world entry's and the character parser's formatted system lines reach the manager's chat
// through the installed links: the entry's text is the format, the argument a number or another
// entry's text, the line goes out as the scratch text 1023 and that text is empty afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>
#include <string>

#include "ManagerFixture.h"
#include "net/CharParserLinks.h"
#include "net/GameEntryLinks.h"
#include "windows/hud/GameEntryInterface.h"

namespace {

class EntryLines : public fakes::ManagerFixture {
public:
    EntryLines() { InstallGameEntryInterface(); }
    ~EntryLines() override {
        SetEntryInterfaceLink(nullptr);
        SetParserWindowsLink(nullptr);
    }
};

TEST_F(EntryLines, NumberAndTextArgumentsFormatIntoTheScratchLine) {
    struct Case {
        const char* format;
        bool numberArgument;
        int32_t number;
        const char* argText;
        const char* shown;
    };
    // A conversion the argument does not fit, or one too many, shows the entry as it is.
    const Case cases[] = {
        {"Gained %d points", true, 42, "", "Gained 42 points"},
        {"Lost %d", true, INT32_MIN, "", "Lost -2147483648"},
        {"Bad %s here", true, 5, "", "Bad %s here"},
        {"Two %d %d", true, 5, "", "Two %d %d"},
        {"Rule: %s", false, 0, "Free for all", "Rule: Free for all"},
        {"Odd %d", false, 0, "x", "Odd %d"},
        {"%s%s%s%n", false, 0, "x", "%s%s%s%n"},
    };
    Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        lines.clear();
        SetText(3535, c.format);
        SetText(3559, c.argText);
        if (c.numberArgument)
            GameEntryLinks().windows->AddSysMessageNumber(3535, c.number, 9);
        else
            ParserLinks().windows->AddSysMessageWith(3535, 3559, 9);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, 1023);
        EXPECT_EQ(lines[0].colour, 9);
        EXPECT_EQ(lines[0].scratch, c.shown);
        EXPECT_STREQ(MainTextTable().GetText(MsgTable::kScratchText2), "");
    }
}

TEST_F(EntryLines, ALongArgumentIsCutToTheScratchTextAndNoManagerTakesNoLine) {
    Build();
    const std::string longText(600, 'w');
    SetText(3535, "%s");
    std::strncpy(MainTextTable().GetText(3559), longText.c_str(), MsgTable::kTextSize - 1);
    ParserLinks().windows->AddSysMessageWith(3535, 3559, 9);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch.size(), static_cast<size_t>(MsgTable::kTextSize - 1));

    manager.reset();
    lines.clear();
    GameEntryLinks().windows->AddSysMessageNumber(3535, 1, 9);
    ParserLinks().windows->AddSysMessageWith(3535, 3559, 9);
    EXPECT_TRUE(lines.empty());
}

// Entering a town map closes the web shop, the messenger list, the guild window and the party
// search board through their toggles, each only when it is open.
TEST_F(EntryLines, ATownClosesTheWindowsItBars) {
    using S = InterfaceWindowSlot;
    const S barred[] = {S::kInterWebShop, S::kInterMessenger, S::kInterMunpa,
                        S::kInterPartySearch};
    std::map<int, bool> open;
    std::vector<int> toggled;
    for (S slot : barred) {
        const int n = static_cast<int>(slot);
        windows.Ops(slot).query = [&open, n](OBJECT*, InterfaceQuery q, intptr_t) -> intptr_t {
            return q == InterfaceQuery::kShown && open[n] ? 1 : 0;
        };
        windows.Ops(slot).toggle = [&toggled, n](OBJECT*, int on) {
            toggled.push_back(n);
            EXPECT_EQ(on, 0);
        };
    }
    windows.Apply();
    Build();
    open[static_cast<int>(S::kInterWebShop)] = true;
    open[static_cast<int>(S::kInterMunpa)] = true;
    GameEntryLinks().windows->CloseTownWindows();
    EXPECT_EQ(toggled, (std::vector<int>{static_cast<int>(S::kInterWebShop),
                                         static_cast<int>(S::kInterMunpa)}));
    toggled.clear();
    open.clear();
    GameEntryLinks().windows->CloseTownWindows();
    EXPECT_TRUE(toggled.empty());
    manager.reset();  // before the operations' records go
}

}  // namespace
