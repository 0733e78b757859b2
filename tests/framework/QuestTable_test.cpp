/*
 * Checks the quest table loader against files produced by the data writer. Sample records are
 * encoded by QuestFile, stored as TRq.cfg, read back by LoadQuestTable and compared with what went
 * in. The loaded quests sit in one shared list, QuestList(), which reflects the latest load, and
 * the decode table has to be built before loading. Other tests damage the bytes or the records and
 * check both the result and how many quests were kept.
 */
#include "framework/QuestTable.h"

#include <gtest/gtest.h>

#include <functional>

#include "fakes/DataFixture.h"
#include "framework/DataContract.h"

namespace {

// Builds a quest whose fields hold awkward values, so that a reader that swaps, narrows or trims
// one of them fails the comparison. With steps = 0 the quest is valid for the writer but is
// dropped on loading.
QuestRecord SampleQuest(uint32_t id, int steps) {
    QuestRecord q;
    q.id = id;
    // Bytes above 0x7F must survive the encoding unchanged. Each hex escape ends at the first
    // character that is not a hex digit, so the "m" after \xa3 is plain text.
    q.name = "Nhi\xea\xcc\xa3m v\xf9 " + std::to_string(id);
    // Gives 1, 11, 21 up to 71, all different, so two exchanged values would be noticed.
    for (int i = 0; i < 8; ++i)
        q.values[i] = static_cast<uint8_t>(10 * i + 1);
    q.text2 = "two";
    // The explicit length 8 keeps the NUL and the "nul" after it; without it the string would end
    // at "with".
    q.text4 = std::string("with\0nul", 8);
    q.text5 = "line\nnext";
    // 900000000000 does not fit in 32 bits, and each column has a negative number, so both width
    // and sign are tested.
    q.rewards = {{-5, 100}, {900000000000LL, -1}};
    for (int s = 0; s < steps; ++s) {
        QuestStep st;
        st.id = 1000 + s;
        st.value = -s;
        st.code = 4294967295u - static_cast<uint32_t>(s);  // up to the largest unsigned
        st.slotA = 511;
        st.slotB = s;
        st.entries = {{7, 8, 9, 10, -11}, {1, 2, 3, 0, 5}};
        // The texts left unset are empty and must still keep their places. The digits and blanks
        // in "a4 12 34" must not be read as separate numbers.
        st.textsA[0] = "a0";
        st.textsA[4] = "a4 12 34";
        st.textsB[2] = "  spaced  ";
        st.textC = "c";
        q.steps.push_back(st);
    }
    return q;
}

// text4 is left out because the reader cuts it at the NUL; the round-trip test checks it by
// itself. The size checks are ASSERTs so that the loops below cannot index past a shorter vector.
void ExpectSameQuest(const QuestRecord& a, const QuestRecord& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.name, b.name);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a.values[i], b.values[i]) << i;
    EXPECT_EQ(a.text2, b.text2);
    EXPECT_EQ(a.text3, b.text3);
    EXPECT_EQ(a.text5, b.text5);
    ASSERT_EQ(a.rewards.size(), b.rewards.size());
    for (size_t i = 0; i < a.rewards.size(); ++i) {
        EXPECT_EQ(a.rewards[i].id, b.rewards[i].id);
        EXPECT_EQ(a.rewards[i].value, b.rewards[i].value);
    }
    ASSERT_EQ(a.steps.size(), b.steps.size());
    for (size_t s = 0; s < a.steps.size(); ++s) {
        const QuestStep &x = a.steps[s], &y = b.steps[s];
        EXPECT_EQ(x.id, y.id);
        EXPECT_EQ(x.value, y.value);
        EXPECT_EQ(x.code, y.code);
        EXPECT_EQ(x.slotA, y.slotA);
        EXPECT_EQ(x.slotB, y.slotB);
        ASSERT_EQ(x.entries.size(), y.entries.size());
        for (size_t e = 0; e < x.entries.size(); ++e) {
            EXPECT_EQ(x.entries[e].id, y.entries[e].id);
            EXPECT_EQ(x.entries[e].value, y.entries[e].value);
            EXPECT_EQ(x.entries[e].code, y.entries[e].code);
            EXPECT_EQ(x.entries[e].slot, y.entries[e].slot);
            EXPECT_EQ(x.entries[e].extra, y.entries[e].extra);
        }
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(x.textsA[i], y.textsA[i]);
            EXPECT_EQ(x.textsB[i], y.textsB[i]);
        }
        EXPECT_EQ(x.textC, y.textC);
    }
}

class QuestTableTest : public ::testing::Test {
protected:
    // Returns the loader's own result, so callers can expect a failure. The writer check is an
    // EXPECT because ASSERT cannot be used in a function that returns a value. Tests that later
    // call LoadQuestTable directly rely on the decode table built here.
    bool WriteAndLoad(const std::vector<QuestRecord>& quests) {
        datawriters::Bytes bytes;
        EXPECT_TRUE(datawriters::QuestFile(quests, bytes));
        data.Write("TRq.cfg", bytes);
        BuildQuestDecodeTable();
        return LoadQuestTable("TRq.cfg");
    }
    fakes::DataFixture data;
};

TEST_F(QuestTableTest, QuestsRoundTripFieldByField) {
    std::vector<QuestRecord> quests = {SampleQuest(1, 1), SampleQuest(2, 0), SampleQuest(3, 3)};
    ASSERT_TRUE(WriteAndLoad(quests));
    ASSERT_EQ(QuestList().size(), 2u);  // the quest without steps is dropped
    ExpectSameQuest(QuestList()[0], quests[0]);
    ExpectSameQuest(QuestList()[1], quests[2]);
    EXPECT_EQ(QuestList()[0].text4, "with");  // up to the first NUL
}

TEST_F(QuestTableTest, CarriageReturnsOfText5ReadAsBlanks) {
    QuestRecord q = SampleQuest(9, 1);
    // Each carriage return becomes one blank and the line feeds stay, so the six characters remain
    // six.
    q.text5 = "a\r\nb\rc";
    ASSERT_TRUE(WriteAndLoad({q}));
    EXPECT_EQ(QuestList()[0].text5, "a \nb c");
}

TEST_F(QuestTableTest, TextsKeepAtMost4095Bytes) {
    QuestRecord q = SampleQuest(9, 1);
    // 905 of the 5000 bytes are not kept but must still be consumed, or the fields that follow
    // would be read from the middle of this text.
    q.text3 = std::string(5000, 'z');
    q.steps[0].textC = "after";
    ASSERT_TRUE(WriteAndLoad({q}));
    EXPECT_EQ(QuestList()[0].text3.size(), 4095u);
    EXPECT_EQ(QuestList()[0].steps[0].textC, "after");  // the stream stays in step
}

TEST_F(QuestTableTest, SlotRangesAndBrokenStreams) {
    std::vector<QuestRecord> base = {SampleQuest(1, 1), SampleQuest(2, 1)};
    // kept counts the quests that stay in the list after the failure: those before the bad one. A
    // fault in q[1] leaves 1, a fault in q[0] leaves 0.
    struct Case {
        const char* what;
        std::function<void(std::vector<QuestRecord>&)> change;
        size_t kept;
    };
    const std::vector<Case> cases = {
        {"slotB 512", [](auto& q) { q[1].steps[0].slotB = 512; }, 1},
        {"slotB negative", [](auto& q) { q[1].steps[0].slotB = -1; }, 1},
        {"slotA negative", [](auto& q) { q[1].steps[0].slotA = -1; }, 1},
        {"entry slot 600", [](auto& q) { q[0].steps[0].entries[1].slot = 600; }, 0},
    };
    for (const Case& c : cases) {
        auto quests = base;
        c.change(quests);
        EXPECT_FALSE(WriteAndLoad(quests)) << c.what;
        EXPECT_EQ(QuestList().size(), c.kept) << c.what;
    }

    datawriters::Bytes good;
    ASSERT_TRUE(datawriters::QuestFile(base, good));
    datawriters::Bytes wrongStamp = good;
    // The header is stored unencoded, so a single character can be patched in place.
    wrongStamp[10] = '9';  // inside "20100210"
    datawriters::Bytes hugeCount = good;
    hugeCount[18] = '9';  // nine quests announced, two stored
    struct Broken {
        const char* what;
        datawriters::Bytes bytes;
    };
    const std::vector<Broken> broken = {
        {"empty", {}},
        {"inside the header", fakes::DataFixture::Cut(good, 12)},
        {"header only", fakes::DataFixture::Cut(good, 20)},
        {"inside the first quest", fakes::DataFixture::Cut(good, 40)},
        {"inside a text", fakes::DataFixture::Cut(good, good.size() / 2)},
        {"inside the last text", fakes::DataFixture::Cut(good, good.size() - 4)},
        {"wrong stamp", wrongStamp},
        {"count 9", hugeCount},
    };
    for (const Broken& b : broken) {
        data.Write("TRq.cfg", b.bytes);
        EXPECT_FALSE(LoadQuestTable("TRq.cfg")) << b.what;
    }
    EXPECT_FALSE(LoadQuestTable("missing.cfg"));

    // A number its field cannot hold ends the load, in the last step as anywhere: a step code
    // of 2^32, an id of 2^63, a slotA of 2^32 + 511 (not taken as 511).
    datawriters::Bytes one;
    ASSERT_TRUE(datawriters::QuestFile({SampleQuest(1, 1)}, one));
    std::string plain;
    // Decodes the body after the header to plain text, so that a number can be replaced by a
    // longer one and the whole encoded again.
    for (size_t i = datacontract::kQuestHeaderBytes; i < one.size(); ++i)
        plain += static_cast<char>(datacontract::QuestDecodeByte(one[i]));
    // These are the id, value, code and slotA of the only step: 1000 + 0, 0, 2^32 - 1 and 511. The
    // ASSERT below stops the test if the layout differs, since replace() at npos would throw.
    const std::string step = " 1000 0 4294967295 511 ";
    ASSERT_NE(plain.find(step), std::string::npos) << plain;
    for (const std::string& wide : {std::string(" 1000 0 4294967296 511 "),
                                    std::string(" 1000 9223372036854775808 4294967295 511 "),
                                    std::string(" 1000 0 4294967295 4294967807 ")}) {
        std::string changed = plain;
        changed.replace(changed.find(step), step.size(), wide);
        // The header is copied as it is; only the body goes back through the encoder.
        datawriters::Bytes file(one.begin(), one.begin() + datacontract::kQuestHeaderBytes);
        for (char ch : changed)
            file.push_back(datacontract::QuestEncodeByte(static_cast<uint8_t>(ch)));
        data.Write("TRq.cfg", file);
        EXPECT_FALSE(LoadQuestTable("TRq.cfg")) << wide;
        EXPECT_TRUE(QuestList().empty()) << wide;
    }
}

TEST(QuestWriter, RefusesBytesTheTextModeReadWouldLose) {
    QuestRecord q = SampleQuest(1, 1);
    q.name = "bad \x1c byte";
    datawriters::Bytes out;
    std::string why;
    EXPECT_FALSE(datawriters::QuestFile({q}, out, &why));
    // Checks the reason as well, so that a refusal on other grounds does not pass.
    EXPECT_NE(why.find("0x1C"), std::string::npos);
}

}  // namespace
