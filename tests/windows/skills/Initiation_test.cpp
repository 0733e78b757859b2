#include "windows/skills/InterInitiateAbility.h"

#include <gtest/gtest.h>

#include <ctime>

#include "SkillsFixture.h"
#include "character/Pinokio.h"
#include "framework/ObjectList.h"
#include "ui/InterWindow.h"
#include "windows/interface/UserFiles.h"

namespace {

using fakes::PacketWriter;

class Initiation : public fakes::SkillsFixture {
public:
    fakes::RecordingObject partner{"partner", 49};
    fakes::RecordingObject npc{"npc", 46};
    OBJECT* target = nullptr;
    int targetIndex = 5;

    Initiation() {
        partner.objectId = 31;
        npc.objectId = 2999;
        HudActions().targetIndex = [this] { return targetIndex; };
        HudActions().targetObject = [this] { return target; };
        InitiationDealBusy = 0;
        InitiationCompleted = 0;
    }
    ~Initiation() override {
        InitiationDealBusy = 0;
        InitiationCompleted = 0;
    }
    InterInitiateAbility& W() {
        return *manager->WindowAs<InterInitiateAbility>(InterfaceWindowSlot::kInterInitiateAbility);
    }
    void Answer(uint32_t command, int32_t result, uint32_t time = 0) {
        PacketWriter w(0, 5663, 50);
        w.U32(6, command).U32(10, static_cast<uint32_t>(result)).U32(14, 31).Text(18, "Walker");
        w.U32(46, time);
        const ReceivedPacketScope scope(50);
        W().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
    void Offer(uint64_t item, uint64_t amount) {
        PacketWriter w(static_cast<uint16_t>(ownId), 154, 106);
        w.U32(6, 1).U32(10, 1).S64(30, static_cast<int64_t>(item)).S64(38, static_cast<int64_t>(amount));
        const ReceivedPacketScope scope(106);
        W().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
};

TEST_F(Initiation, TheItemIsRefusedOnTheOwnCharacterAnNpcAndTheClosedMaps) {
    Build();
    const struct {
        OBJECT* target;
        int mapNumber;
        int text;
    } cases[] = {{&playerObject, 101, 2206}, {&npc, 101, 1381}, {&partner, 9101, 40}};
    for (const auto& c : cases) {
        lines.clear();
        target = c.target;
        map = c.mapNumber;
        W().CheckUseItem(1, 4, kInitiationItems[0]);
        EXPECT_EQ(LineTexts(), std::vector<int>{c.text});
        EXPECT_FALSE(W().Shown());
        EXPECT_FALSE(SkillPreviewMode());
    }
    map = 101;
    target = &partner;
    W().CheckUseItem(1, 4, kInitiationItems[0]);
    EXPECT_TRUE(W().Shown());
    EXPECT_TRUE(SkillPreviewMode()) << "the preview starts with the first question";
    W().OnButton(100);
    ASSERT_EQ(SentOpcodes(), std::vector<uint16_t>{5662});
    EXPECT_EQ(sent[0].size(), 54u);
    EXPECT_EQ(U32At(sent[0], 6), 1u);
    EXPECT_EQ(U32At(sent[0], 14), 31u);
}

TEST_F(Initiation, ACancelKeepsTheQuickSlotsACompletionClearsThem) {
    Build();
    target = &partner;
    for (uint32_t command : {7u, 6u}) {
        ShortcutTable()[0].kind = 2;
        ShortcutTable()[0].id = 101101;
        W().CheckUseItem(1, 4, kInitiationItems[0]);
        Answer(2, 1);
        EXPECT_TRUE(W().mainFrame->visible);
        Answer(command, 1);
        EXPECT_FALSE(W().Shown());
        EXPECT_FALSE(SkillPreviewMode());
        EXPECT_EQ(InitiationDealBusy, 0);
        if (command == 7)
            EXPECT_EQ(ShortcutTable()[0].id, 101101u) << "a cancel changed nothing";
        else
            EXPECT_EQ(ShortcutTable()[0].id, 0u) << "a completion starts afresh";
    }
    EXPECT_EQ(LineTexts(), (std::vector<int>{2306, 2313}));
    EXPECT_EQ(InitiationCompleted, 1);
}

TEST_F(Initiation, ACompletionEmptiesTheQuestBoardsAndResetsStepsOnlyBelowALowerPartner) {
    Build();
    std::vector<int> resets;  // 1: with the steps reset, 0: the boards only
    ManagerMessages().abilityReset = [&](bool steps) { resets.push_back(steps ? 1 : 0); };
    OwnCharacterInfo().level = 20;
    target = &partner;
    // The partner's character answers the answer's partner id (the recording target steps aside).
    partner.objectId = 32;
    auto partnerCharacter = std::make_unique<Pinokio>();
    partnerCharacter->objectId = 31;  // the answer's partner id
    ASSERT_EQ(FindObjectByIdAndClass(31, ObjectClassId::kPlayerCharacter), partnerCharacter.get());
    // A lower partner, one of the same level, then no partner character at all.
    for (int level : {19, 20, -1}) {
        if (level < 0)
            partnerCharacter.reset();
        else
            partnerCharacter->m_level = level;
        W().CheckUseItem(1, 4, kInitiationItems[0]);
        Answer(2, 1);
        Answer(6, 1);
    }
    EXPECT_EQ(resets, (std::vector<int>{1, 0, 0}));
    // A cancel touches no quest.
    W().CheckUseItem(1, 4, kInitiationItems[0]);
    Answer(2, 1);
    Answer(7, 1);
    EXPECT_EQ(resets.size(), 3u);
}

TEST_F(Initiation, ResultMinus24ShowsItsTimeAsALocalDate) {
    Build();
    SetText(3591, "%d-%d-%d %d:%d");
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 19;
    when.tm_hour = 17;
    when.tm_min = 5;
    when.tm_isdst = -1;
    const std::time_t t = std::mktime(&when);
    Answer(1, -24, static_cast<uint32_t>(t));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "2026-12-19 17:5");
    lines.clear();
    Answer(1, -36);
    EXPECT_TRUE(lines.empty()) << "results below -35 show nothing";
}

TEST_F(Initiation, OffersBeyondTheMoneyAndCountLimitsAreRefused) {
    Build();
    target = &partner;
    W().CheckUseItem(1, 4, kInitiationItems[0]);
    Offer(2000000000, 20000000000ULL);
    EXPECT_TRUE(lines.empty());
    Offer(2000000000, 20000000001ULL);
    EXPECT_EQ(LineTexts(), std::vector<int>{378});
    Offer(2001, 9999);
    EXPECT_EQ(W().lowerItems, 1);
    Offer(2001, 10000);
    EXPECT_EQ(LineTexts().back(), 377);
    EXPECT_EQ(W().lowerItems, 1);
}

}  // namespace
