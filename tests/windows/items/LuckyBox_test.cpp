// The lucky bag's waiting box on a manual clock, and the lucky box: opened by the use of a box
// from the real bag, its tools, the tool use it sends, the use answer that closes it and the
// prize banner.
#include "windows/items/InterLuckyBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InventoryFixture.h"
#include "app/ProcControl.h"
#include "ui/ButtonClass.h"
#include "ui/FeatureRules.h"
#include "ui/InterfaceLinks.h"
#include "ui/NoticeChat.h"
#include "ui/TextBox.h"
#include "windows/hud/InterNotice.h"
#include "windows/hud/InterfaceInstall.h"
#include "windows/hud/NoticeInstall.h"
#include "windows/items/BagList.h"

namespace {

using namespace invtest;
using namespace luckybox;

constexpr uint64_t kPrize = 7001;

class LuckyTest : public InventoryTest {
public:
    LuckyTest() {
        shell.AddImage(kBagImage, 297, 180);
        shell.AddImage(kBoxImage, 280, 260);
        shell.AddImage(kGoldenKeyImage, 130, 60);
        shell.AddImage(kHammerImage, 130, 60);
        shell.AddImage(kCloseImage, 130, 60);
        windows.Ops(S::kInterNotice) = NoticeWindowOps();
        windows.Apply();
        InstallInventory();
        Item(kBoxItem, "Box", 0, 0);
        Item(kBoxKindA, "Red box", 0, 0);
        Item(kGoldenKey, "Key", 0, 0);
        Item(kGoldenKeyOld, "Old key", 0, 0);
        Item(kHammer, "Hammer", 0, 0);
        Item(kPrize, "Crown", 0, 0);
        for (int n : {146, 240, 818, 2441, 2965, 2967, 2970, 2973})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        SetText(2433, "%s opened %s: %s");
        std::strcpy(InterfaceTextTable().GetText(46), "Lucky box");
        Build();
        Inv();
        lines.clear();
    }
    ~LuckyTest() override { WindowBusyFlag = 0; }

    InterLuckyBag& LuckyBag() { return *manager->WindowAs<InterLuckyBag>(S::kInterLuckyBag); }
    InterLuckyBox& Box() { return *manager->WindowAs<InterLuckyBox>(S::kInterLuckyBox); }
    // Receive's copy (extra 0) to the window.
    void Deliver(OBJECT& window, PacketWriter& w, intptr_t extra = 0) {
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        window.OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), extra);
    }
    void UseResult(uint64_t id, uint8_t result, int total = 6 + 34) {
        PacketWriter w(static_cast<uint16_t>(ownId), kUseResult, total);
        w.S64(10, static_cast<int64_t>(id)).U8(18, result);
        Deliver(Box(), w);
    }
    void Prize(uint64_t first, uint64_t second, int total = 46) {
        PacketWriter w(0, kPrizeResult, total);
        w.Text(6, "Hero").S64(22, static_cast<int64_t>(first)).S64(30, static_cast<int64_t>(second));
        Deliver(Box(), w);
    }
    // The box used from the bag's slot through the slot grid's use path.
    void UseBox(int slot) {
        BagList->UseItem(0, GridList::kBag, slot);
    }
    std::vector<std::string> Banners() {
        std::vector<std::string> out;
        for (const BannerEntry* e : manager->WindowAs<InterNotice>(S::kInterNotice)->banner->entries)
            if (e)
                out.emplace_back(std::string(e->text) + "/" + std::to_string(e->repeats));
        return out;
    }
};

TEST_F(LuckyTest, TheLuckyBagShowsWhileTheServerOpensItAndTimesOutAfterTenSeconds) {
    PacketWriter start(0, kBagStart, 6), end(0, kBagEnd, 6);
    // Receive's own copy is not the bag's: it acts on the manager's forwarded copy once.
    Deliver(LuckyBag(), start, 0);
    EXPECT_FALSE(LuckyBag().Shown());
    Dispatch(start);
    EXPECT_TRUE(LuckyBag().Shown());
    EXPECT_EQ(WindowBusyFlag, 1u);
    EXPECT_EQ(std::string(LuckyBag().text->GetText()), "<2441>");
    Dispatch(end);
    EXPECT_FALSE(LuckyBag().Shown());
    EXPECT_EQ(WindowBusyFlag, 0u);
    clock.Advance(20000);
    LuckyBag().OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_TRUE(lines.empty());
    // No end within ten seconds.
    Dispatch(start);
    clock.Advance(9999);
    LuckyBag().OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_TRUE(LuckyBag().Shown());
    clock.Advance(1);
    LuckyBag().OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_FALSE(LuckyBag().Shown());
    EXPECT_EQ(LineTexts(), std::vector<int>{818});
    EXPECT_EQ(WindowBusyFlag, 0u);
    EXPECT_EQ(LuckyBag().shownAt, 0u);
}

TEST_F(LuckyTest, UsingABoxOpensTheWindowWithTheBagsToolsAndMasksTheBoxes) {
    Bag({{2, kBoxItem, 1, 21}, {4, kBoxItem, 1, 22}, {7, kHammer, 1, 23}});
    lines.clear();
    UseBox(2);
    ASSERT_TRUE(Box().Shown());
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(Box().goldenKey->IsDisabled());
    EXPECT_FALSE(Box().hammer->IsDisabled());
    EXPECT_EQ(At(BagList, 2)->inUseMark, 1);
    EXPECT_EQ(At(BagList, 4)->inUseMark, 1);
    EXPECT_EQ(At(BagList, 7)->inUseMark, 0);
    Box().OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_TRUE(Box().goldenKeyLabel->visible);
    EXPECT_FALSE(Box().hammerLabel->visible);
    EXPECT_EQ(Box().goldenKeyLabel->Color(), kLabelRed);
    EXPECT_EQ(std::string(Box().goldenKeyLabel->GetText()), "<2970>");
    EXPECT_EQ(std::string(Box().title->GetText()), "Lucky box");
    // The close button unmasks them.
    Box().OnMessage(1012, kButtonClose, 0);
    EXPECT_FALSE(Box().Shown());
    EXPECT_EQ(At(BagList, 2)->inUseMark, 0);
    EXPECT_EQ(At(BagList, 4)->inUseMark, 0);
    // Without a tool the window still opens, with text 240.
    Bag({{2, kBoxItem, 1, 21}});
    lines.clear();
    UseBox(2);
    EXPECT_TRUE(Box().Shown());
    EXPECT_EQ(LineTexts(), std::vector<int>{240});
    EXPECT_TRUE(Box().goldenKey->IsDisabled());
    EXPECT_TRUE(Box().hammer->IsDisabled());
}

TEST_F(LuckyTest, TheGoldenKeyIsUsedNewestFirstAndItsAnswerClosesTheWindow) {
    Bag({{1, kBoxItem, 1, 21}, {3, kGoldenKeyOld, 1, 24}, {5, kGoldenKey, 1, 25},
         {6, kHammer, 1, 26}});
    UseBox(1);
    sent.clear();
    lines.clear();
    Box().OnMessage(1012, kButtonGoldenKey, 0);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& p = sent[0];
    ASSERT_EQ(p.size(), 34u);
    const std::vector<uint8_t> head = {static_cast<uint8_t>(ownId), 0, 58, 0, 28, 0, 1, 5, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 10), head);
    uint64_t id = 0;
    for (int i = 0; i < 8; ++i)
        id |= uint64_t{p[10 + i]} << (8 * i);
    EXPECT_EQ(id, kGoldenKey);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 18, p.end()), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(LineTexts(), std::vector<int>{2441});
    EXPECT_TRUE(Box().goldenKey->IsDisabled());
    EXPECT_EQ(Box().usePending, 1);
    Box().OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_FALSE(Box().goldenKeyLabel->visible);  // a use is pending
    // An answer for another item leaves it open; the tool's answer closes it.
    lines.clear();
    UseResult(kPotion, 0);
    EXPECT_TRUE(Box().Shown());
    UseResult(kGoldenKey, 0x80 | 44);
    EXPECT_EQ(LineTexts(), std::vector<int>{2967});
    EXPECT_FALSE(Box().Shown());
    EXPECT_EQ(Box().usePending, 0);
    EXPECT_FALSE(Box().goldenKey->IsDisabled());
    EXPECT_EQ(At(BagList, 1)->inUseMark, 0);
}

TEST_F(LuckyTest, UseAnswersSpeakByTheirResult) {
    const std::pair<uint8_t, std::vector<int>> cases[] = {
        {0, {146}}, {2, {2965}}, {3, {240}}, {44, {2967}}, {7, {}}};
    for (const auto& [result, texts] : cases) {
        Box().Show(true);
        lines.clear();
        UseResult(kHammer, result);
        EXPECT_EQ(LineTexts(), texts) << int(result);
        EXPECT_FALSE(Box().Shown()) << int(result);
    }
    // A box kind speaks the same and leaves the window as it is; a short answer does nothing.
    Box().Show(true);
    lines.clear();
    UseResult(kBoxKindA, 2);
    EXPECT_EQ(LineTexts(), std::vector<int>{2965});
    EXPECT_TRUE(Box().Shown());
    lines.clear();
    UseResult(kHammer, 0, 6 + 10);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(Box().Shown());
}

TEST_F(LuckyTest, ABoxsPrizeIsAnnouncedAsABanner) {
    Prize(kBoxItem, kPrize);
    Prize(kBoxKindA, kPrize);
    Prize(kBoxItem, 0);      // no second prize
    Prize(kPrize, kPrize);   // not a box
    Prize(kBoxItem, kPrize, 30);  // cut before the second prize
    EXPECT_EQ(Banners(), (std::vector<std::string>{"Hero opened Box: Crown/1",
                                                   "Hero opened Red box: Crown/1"}));
}

// Escape on the open lucky box closes it before the frame it reached and takes the masks off
// the bag.
TEST_F(LuckyTest, EscapeClosesTheOpenBoxAndUnmasksTheBag) {
    Bag({{2, kBoxItem, 1, 21}, {4, kBoxItem, 1, 22}});
    UseBox(2);
    ASSERT_TRUE(Box().Shown());
    ASSERT_EQ(At(BagList, 4)->inUseMark, 1);
    const auto messages = ManagerMessages();  // the fixture's recorded sending
    InstallInterfaceManager();
    ManagerMessages() = messages;
    windows.Apply();
    EXPECT_EQ(FeatureRules().EscapeBeforeClose(), 1);
    EXPECT_FALSE(Box().Shown());
    EXPECT_EQ(At(BagList, 2)->inUseMark, 0);
    EXPECT_EQ(At(BagList, 4)->inUseMark, 0);
    EXPECT_EQ(FeatureRules().EscapeBeforeClose(), -1) << "nothing left to close first";
    SetFeatureWorld(nullptr);
    SceneLinks() = SceneLinkSet{};
    SetInterfaceManagerLink(nullptr);
}

}  // namespace
