/*
 * Runs the options window inside a real manager with a hand-driven clock, and checks its pages,
 * sliders, saving, tips and restart countdown. Tests act through button ids and frame messages,
 * then read the global options record, the window's controls, the packets sent and the calls noted
 * by the fixture's links. The record is changed while the window is open: OK saves and sends it,
 * Cancel puts the opening values back. The restart goes from a request through its refusals to a
 * box, a confirmed countdown and a single packet, and time moves only when a test advances the
 * clock.
 */
#include "windows/hud/InterOption.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "windows/manager/ManagerFixture.h"
#include "framework/DataWriters.h"
#include "ui/CheckBoxes.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/TipMsg.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/WindowPositions.h"

namespace {

using S = InterfaceWindowSlot;

class OptionsWindow : public fakes::ManagerFixture {
public:
    fakes::ScopedWorkDir dir;
    // Copied while the members are built, before the constructor body resets the record and
    // replaces the links, so the destructor can put both back.
    OptionsRecord savedOptions = Options();
    OptionWindowLinks savedLinks = OptionWindow();
    std::vector<std::string> did;
    std::vector<std::pair<int, int>> volumes;
    // The links below read these fields at each call, so a test can change an answer after the
    // window is built.
    bool webView = false, resetShown = false, petOut = true;
    int screenResult = 0, entry = 101, mark = 0;
    bool shopBusy = false;
    std::vector<uint32_t> petCommands;

    OptionsWindow() {
        ResetOptions();
        for (const char* image : kOptionPageImages)
            shell.AddImage(image, 280, 445);
        shell.AddImage(kRestartBoxImage, 300, 200);
        // The window gets its starting place from the saved positions and also their address.
        windows.Ops(S::kInterOption).build = [](IFManager& m, WindowPositions& p) -> OBJECT* {
            return new InterOption(p.options.x, p.options.y, 0, &m, &p.options);
        };
        // Answers the shop question alone; other queries get 0 whatever shopBusy says.
        windows.Ops(S::kInterPCStore).query = [this](OBJECT*, InterfaceQuery q, intptr_t) {
            return intptr_t(q == InterfaceQuery::kShopBusy && shopBusy);
        };
        windows.Apply();
        OptionWindowLinks& o = OptionWindow();
        // Saving goes to the test's own work directory, where the OK test reads the file back.
        o.optionsPath = [this] { return (dir.Path() / kOptionsFileName).string(); };
        o.setVolume = [this](int v, int kind) { volumes.emplace_back(v, kind); };
        o.changeScreenMode = [this](int r, int w) {
            did.push_back("screen " + std::to_string(r) + " " + std::to_string(w));
            return screenResult;
        };
        o.webViewShown = [this] { return webView; };
        o.abilityResetShown = [this] { return resetShown; };
        o.applyViewDistance = [this](int keep) { did.push_back("view " + std::to_string(keep)); };
        o.entryMap = [this] { return entry; };
        o.setSpecialAppearance = [this](int v) { did.push_back("special " + std::to_string(v)); };
        o.stopMusic = [this] { did.push_back("stop music"); };
        o.clearMapMode = [this] { did.push_back("map mode 0"); };
        o.openWebPage = [this](int k) { did.push_back("web " + std::to_string(k)); };
        ExitWindowLinks& e = ExitWindow();
        e.markState = [this] { return mark; };
        e.petOut = [this] { return petOut; };
        e.petCommand = [] { return 42u; };
        e.petSavedCommand = [] { return 77u; };
        e.setPetCommand = [this](uint32_t c) { petCommands.push_back(c); };
        e.setPetSavedCommand = [](uint32_t) {};
        // One above the first second the countdown announces, which is 5.
        RestartCountdownShown = 6;
        // Text 791 follows the number in each announced line, as in "5 s"; 792 and 793 make up the
        // box's last page, "Bye" over "Now".
        SetText(791, " s");
        SetText(790, "Restart?");
        SetText(792, "Bye");
        SetText(793, "Now");
        Build();
    }
    ~OptionsWindow() override {
        // The manager goes first, while the record and links its windows use are still the test's;
        // only then are the saved ones restored.
        manager.reset();
        Options() = savedOptions;
        OptionWindow() = savedLinks;
    }
    InterOption& W() { return *manager->WindowAs<InterOption>(S::kInterOption); }
    // Sends the button's message without a press on the control, so a check box does not change by
    // itself. Tests that need the pressed state call SetCheck first.
    void Click(int id) { W().OnMessage(1012, id, 0); }
    void Frame(uint32_t ms = 0) {
        // The clock moves before the message, so the window already sees the new time in this
        // frame.
        clock.Advance(ms);
        W().OnMessage(8, 0, 0);
    }
    bool Box(int id) { return W().Checked(id); }
    int Sent(uint16_t opcode) {
        int n = 0;
        // The opcode is little-endian in bytes 2 and 3: 0x34 then 0x12 compares as 0x1234.
        for (const auto& p : sent)
            n += (p[2] | p[3] << 8) == opcode;
        return n;
    }
    // Searches from the newest packet back and gives null if none matches. The pointer leads into
    // the sent list, so use it before anything more is sent.
    const std::vector<uint8_t>* Last(uint16_t opcode) {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (((*it)[2] | (*it)[3] << 8) == opcode)
                return &*it;
        return nullptr;
    }
};

TEST_F(OptionsWindow, TheAbilityResetKeepsTheWindowShut) {
    resetShown = true;
    W().Toggle();
    EXPECT_FALSE(W().Shown());
    resetShown = false;
    // The refused toggle must leave no trace: this next one opens the window instead of closing
    // it.
    W().Toggle();
    EXPECT_TRUE(W().Shown());
    W().Toggle();
    EXPECT_FALSE(W().Shown());
}

TEST_F(OptionsWindow, TheCostumeRowsFollowTheirViewAndTheirClicks) {
    // Boxes 201 and 202 are one pair, 203 and 204 the other. View 1 switches the first pair on,
    // view 2 the second, and 0 neither, which checks 202 and 204.
    const struct {
        uint16_t view;
        bool b201, b202, b203, b204;
    } cases[] = {{1, true, false, false, true}, {2, false, true, true, false},
                 {0, false, true, false, true}};
    for (const auto& c : cases) {
        Options().wCostumeView = c.view;
        W().Toggle();
        EXPECT_EQ(Box(201), c.b201) << c.view;
        EXPECT_EQ(Box(202), c.b202) << c.view;
        EXPECT_EQ(Box(203), c.b203) << c.view;
        EXPECT_EQ(Box(204), c.b204) << c.view;
        W().Toggle();
    }
    W().Toggle();
    W().SelectPage(3);
    Options().wCostumeView = 2;
    // The window was opened with view 0, so box 203 is still clear and has to be checked by hand
    // to match the view of 2 just written.
    W().Box(203)->SetCheck(true);
    Click(201);
    EXPECT_EQ(Options().wCostumeView, 1);
    EXPECT_FALSE(Box(203)) << "the second row switches off";
    EXPECT_TRUE(Box(204));
    Click(202);
    EXPECT_EQ(Options().wCostumeView, 0);
}

TEST_F(OptionsWindow, SlidersActAtOnceAndCancelRestoresTheOpeningValues) {
    Options().nMusicVolume = 80;
    Options().nEffectVolume = 70;
    Options().nVoiceVolume = 60;
    // As the manager opens it: the controls from the record first.
    W().m_WorkCopy = Options();
    W().RevertOptions();
    W().Toggle();
    // Drops the calls made while opening, leaving only those the sliders cause.
    volumes.clear();
    W().m_pMusicSlider->SetPos(20);
    W().m_pEffectSlider->SetPos(30);
    Frame();
    // One frame passes on the two moved sliders and says nothing of the voice slider, which still
    // stands at 60. The second number is the kind: 0 music, 2 effects, 3 voice.
    EXPECT_EQ(volumes, (std::vector<std::pair<int, int>>{{20, 0}, {30, 2}}));
    EXPECT_EQ(Options().nMusicVolume, 20);
    volumes.clear();
    Click(99);
    EXPECT_FALSE(W().Shown());
    EXPECT_EQ(Options().nMusicVolume, 80);
    // Cancel sends all three volumes again, the untouched voice volume included.
    EXPECT_EQ(volumes, (std::vector<std::pair<int, int>>{{80, 0}, {70, 2}, {60, 3}}));
    EXPECT_EQ(W().m_pMusicSlider->GetPos(), 80);
}

TEST_F(OptionsWindow, OkSavesSendsAndAppliesTheViewDistance) {
    W().Toggle();
    Click(106);  // the near view distance
    W().SelectPage(3);
    W().Box(148)->SetCheck(true);  // as a press on the box leaves it
    W().Box(149)->SetCheck(false);
    Click(148);  // the special appearance, applied by OK only
    EXPECT_EQ(Options().bSpecialLook, 0);
    Click(98);
    EXPECT_FALSE(W().Shown());
    EXPECT_EQ(Options().nViewDistance, 0);
    EXPECT_EQ(Options().bSpecialLook, 1);
    EXPECT_EQ(did, (std::vector<std::string>{"special 1", "view 0"}));
    const std::vector<uint8_t>* request = Last(kGameOptionsOpcode);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->size(), 20u);
    // The packet is a six-byte header and 14 bytes of data, 20 in all, which is why the data's
    // byte 6 is read at 6 + 6.
    EXPECT_EQ((*request)[4], 14);
    EXPECT_EQ((*request)[6 + 6], 1) << "byte 6 carries the special appearance";
    std::ifstream file(dir.Path() / kOptionsFileName, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    ASSERT_EQ(bytes.size(), 70u);
    // The explicit length of 2 is needed because the expected bytes contain a zero, where a plain
    // string literal would end.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\x0F\x00", 2));
    EXPECT_EQ(bytes[2 + 4], 0);
}

TEST_F(OptionsWindow, AScreenChangeTheWebViewRefusesOrTheShellFailsKeepsThePreviousMode) {
    const struct {
        bool web;
        int result;
        std::vector<std::string> did;
        std::vector<int> texts;
        int resolution;
    } cases[] = {
        {true, 0, {"view 0"}, {2726}, 1},
        {false, -1, {"screen 3 1", "view 0"}, {}, 1},
        {false, 0, {"screen 3 1", "view 0"}, {}, 3},
    };
    for (const auto& c : cases) {
        Options() = OptionsRecord{};
        did.clear();
        lines.clear();
        webView = c.web;
        screenResult = c.result;
        W().Toggle();
        W().m_pResolutionList->SetCurSel(3);
        Click(146);  // windowed
        Frame();
        Click(98);
        EXPECT_EQ(did, c.did);
        EXPECT_EQ(LineTexts(), c.texts);
        EXPECT_EQ(Options().nResolution, c.resolution);
        EXPECT_EQ(Options().bWindowed, c.resolution == 3 ? 1 : 0);
        // The working copy must agree with the mode really in force, not with the refused choice.
        EXPECT_EQ(W().m_WorkCopy.nResolution, c.resolution);
    }
    // Choosing the music player's own list is refused on its page.
    W().Toggle();
    W().SelectPage(1);
    W().Box(151)->SetCheck(true);
    Click(151);
    EXPECT_TRUE(Box(150));
    EXPECT_FALSE(Box(151));
    EXPECT_EQ(LineTexts().back(), 40);
}

TEST_F(OptionsWindow, TheRestartIsRefusedOnItsMapsMarksAndShops) {
    // The first three cases are refused for the entry map, the next three for the current map,
    // where 2501 falls in the set from 2401 to 3201. A mark gives its own line, 2099, and a busy
    // shop refuses without one.
    const struct {
        int entryMap, current, markState;
        bool shop;
        std::vector<int> texts;
    } cases[] = {
        {801, 101, 0, false, {1144}},   {23500, 101, 0, false, {1144}},
        {25900, 101, 0, false, {1144}}, {101, 9101, 0, false, {1144}},
        {101, 11201, 0, false, {1144}}, {101, 2501, 0, false, {1144}},
        {101, 101, 1, false, {2099}},   {101, 101, 0, true, {}},
    };
    InterfaceWorld().isMapSet2401 = [](int m) { return m >= 2401 && m <= 3201; };
    for (const auto& c : cases) {
        lines.clear();
        entry = c.entryMap;
        map = c.current;
        mark = c.markState;
        shopBusy = c.shop;
        // Opens the window only if the previous case left it shut; a plain toggle could close it.
        if (!W().Shown())
            W().Toggle();
        Click(96);
        EXPECT_EQ(LineTexts(), c.texts) << c.entryMap << " " << c.current;
        EXPECT_FALSE(W().m_pRestartBox->visible);
    }
}

// The restart leaves a shown market and its NPC talk before the box shows; a shop busy keeps both.
TEST_F(OptionsWindow, TheRestartClosesAShownMarketAndItsTalk) {
    std::vector<std::string> market;
    MarketViewLinks().shown = [] { return true; };
    MarketViewLinks().toggle = [&market] { market.push_back("toggle"); };
    NpcEscapeLinks().sendNpcClose = [&market] { market.push_back("npc close"); };
    shopBusy = true;
    W().Toggle();
    Click(96);
    EXPECT_TRUE(market.empty());
    shopBusy = false;
    Click(96);
    EXPECT_EQ(market, (std::vector<std::string>{"toggle", "npc close"}));
    EXPECT_TRUE(W().m_pRestartBox->visible);
    // These hooks hold a reference to the local list, so they are removed before it goes out of
    // scope.
    MarketViewLinks() = {};
    NpcEscapeLinks().sendNpcClose = nullptr;
}

TEST_F(OptionsWindow, TheCountdownAnnouncesEachSecondOnceThenSendsOneRestart) {
    W().Toggle();
    Click(96);
    ASSERT_TRUE(W().m_pRestartBox->visible);
    EXPECT_FALSE(W().Shown()) << "the window closes for the box";
    Click(94);
    EXPECT_EQ(WindowBusyFlag, 1u);
    EXPECT_EQ(petCommands, std::vector<uint32_t>{kNoPetCommand}) << "the pet holds";
    EXPECT_EQ(SavedPetCommand, 42u);
    bool finalPage = false;
    // Steps of 250 ms call the window several times within each second, so a repeated announcement
    // would show up in the list. The value kept in finalPage is that of the 6,000 ms frame, the
    // last one to set it.
    for (int t = 0; t <= 6500; t += 250) {
        Frame(t == 0 ? 0 : 250);
        if (t > 5000 && t <= 6000)
            finalPage = W().m_pRestartBox->GetPage() == 1 &&
                        std::string(W().m_pRestartText->GetText()) == "Bye\nNow\n";
    }
    std::vector<std::string> announced;
    for (const auto& l : lines)
        announced.push_back(l.scratch);
    EXPECT_EQ(announced, (std::vector<std::string>{"5 s\n", "4 s\n", "3 s\n", "2 s\n", "1 s\n"}));
    EXPECT_TRUE(finalPage);
    EXPECT_EQ(Sent(kRestartRequestOpcode), 1);
    // Six bytes are the header alone: the request carries no data.
    EXPECT_EQ(Last(kRestartRequestOpcode)->size(), 6u);
    EXPECT_EQ(did, (std::vector<std::string>{"stop music", "map mode 0", "web 5"}));
    Frame(5000);
    EXPECT_EQ(Sent(kRestartRequestOpcode), 1) << "once";
}

TEST_F(OptionsWindow, TheRestartCountsAcrossATickWrap) {
    clock.Advance(0xFFFFFFFFu - 1000u - 1000u);  // 1,000 ms before the wrap
    W().Toggle();
    Click(96);
    Click(94);
    // The countdown starts at tick 4,294,966,295, and 5,900 ms later the tick reads 4,899. Their
    // unsigned 32-bit difference is still 5,900, just short of the 6,000 ms at which the request
    // is due.
    Frame(5900);
    EXPECT_EQ(Sent(kRestartRequestOpcode), 0);
    Frame(200);
    EXPECT_EQ(Sent(kRestartRequestOpcode), 1);
}

TEST_F(OptionsWindow, CancellingTheCountdownStopsItAndThePetResumes) {
    W().Toggle();
    Options().nGlow = 0;
    Click(96);
    Click(94);
    Frame(2500);
    petCommands.clear();
    Click(95);
    EXPECT_FALSE(W().m_pRestartBox->visible);
    EXPECT_EQ(W().m_dwRestartStart, 0u);
    EXPECT_EQ(WindowBusyFlag, 0u);
    // 42 is the command put aside when the countdown began, and 77 comes from the petSavedCommand
    // link; the order counts.
    EXPECT_EQ(petCommands, (std::vector<uint32_t>{42u, 77u}));
    EXPECT_EQ(SavedPetCommand, kNoPetCommand);
    Frame(10000);
    EXPECT_EQ(Sent(kRestartRequestOpcode), 0);
}

TEST_F(OptionsWindow, TipsShowFiveSecondsThenAHalfSecondGapAcrossATickWrap) {
    const std::vector<uint8_t> bytes = datawriters::TipsFile({{"first"}, {"second"}});
    const auto path = dir.Path() / "tips.cti";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    W().m_pTipSource->path = path.string();
    // The path changed after the window was built, so the tips are counted again; the count
    // decides when the index returns to the first tip.
    W().m_nTipCount = W().m_pTipSource->CountTips();
    ASSERT_EQ(W().m_nTipCount, 2);
    clock.Advance(0xFFFFFFFFu - 1000u - 3000u);  // the wrap falls inside the first tip
    W().m_pTipFrame->visible = 1;
    W().m_dwTipTime = platform::base::GetTickCount();
    std::vector<std::string> shown;
    auto step = [&](uint32_t ms) {
        clock.Advance(ms);
        W().UpdateTips();
        shown.push_back(W().m_pTipText->GetText());
    };
    step(0);       // the gap ends: the first tip
    step(4999);    // still the first
    step(1);       // five seconds: the gap
    step(499);
    step(1);       // the second tip
    // One update ends one phase only: 5,500 ms would cover the tip and its gap, yet this call just
    // begins the gap, and the next tip needs 500 ms more.
    step(5500);    // gap
    step(500);     // the first again
    EXPECT_EQ(shown, (std::vector<std::string>{"first", "first", "", "", "second", "", "first"}));
}

TEST_F(OptionsWindow, NoTipsMeansNoTipIsRead) {
    W().m_pTipSource->path = (dir.Path() / "none.cti").string();
    W().m_nTipCount = 0;
    W().m_pTipFrame->visible = 1;
    W().m_dwTipTime = platform::base::GetTickCount();
    W().UpdateTips();
    // 600 ms is past the half-second gap, when a tip would be due; with a count of 0 the text
    // stays empty and the index does not move.
    clock.Advance(600);
    W().UpdateTips();
    EXPECT_STREQ(W().m_pTipText->GetText(), "");
    EXPECT_EQ(W().m_wTipIndex, 0);
}

TEST_F(OptionsWindow, AScreenSizeChangeRecentresTheBoxes) {
    shell.screenW = 1280;
    W().OnMessage(1097, 0, 0);
    // The box takes its width from its 300-pixel picture, so x becomes 490, while y stays at the
    // fixed 95.
    EXPECT_EQ(W().m_pRestartBox->x, (1280 - 300) / 2);
    EXPECT_EQ(W().m_pRestartBox->y, 95);
}

}  // namespace
