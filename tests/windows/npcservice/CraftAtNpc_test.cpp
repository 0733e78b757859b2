// The craft services as the NPC box's windows: the box's check of the profession kinds, the
// profession window's request and every answer ending the talk, and the union opened with its
// mode, its grids found through the box and the talk's end closing it.
#include "NpcFixture.h"

#include "ui/InterStatic.h"
#include "windows/npcservice/InterNPCManufactureUnion.h"
#include "windows/npcservice/InterNpcManufacture.h"
#include "windows/slots/ListCtrl.h"

namespace npctest {
namespace {

constexpr int kCrafter = 4;

class CraftAtNpcTest : public NpcTest {
public:
    int held = 0;
    std::vector<int> taken;
    int refreshes = 0;

    CraftAtNpcTest() {
        for (int n : {1634, 2494, 2516, 2517})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        SetText(2518, "first craft");
        Npc(kCrafter, "Crafter", 0, "Make", {112, 121, 122, 0}, 0);
        // The three links write into this fixture: held is read at each call, so a test can change
        // it midway, while taken and refreshes record what the window does.
        CraftServiceLinks().ownProfession = [this] { return held; };
        CraftServiceLinks().takeProfession = [this](int p) { taken.push_back(p); };
        CraftServiceLinks().refreshStatus = [this] { ++refreshes; };
    }
    // The link set outlives the fixture and its lambdas capture this, so it is emptied here; a
    // later call would otherwise reach a destroyed object.
    ~CraftAtNpcTest() override { CraftServiceLinks() = CraftServiceLinkSet{}; }

    InterNpcManufacture& Profession() {
        return *static_cast<InterNpcManufacture*>(Box().Service(W::kCraftProfession));
    }
    InterNPCManufactureUnion& Union() {
        return *static_cast<InterNPCManufactureUnion*>(Box().Service(W::kManufactureUnion));
    }
    // Opens the talk and answers it with the kind raised by two, so kind 112 travels as 114. The
    // records are cleared last, so that what a test then finds in sent and lines came after the
    // window opened.
    void Grant(int kind) {
        OpenTalk(kCrafter);
        Answer(Reply(static_cast<uint32_t>(kind + 2), kind + 2, kCrafter));
        sent.clear();
        lines.clear();
    }
    // A packet as the dispatcher hands it to every window (extra 0), or as the box forwards it.
    static void Deliver(OBJECT& window, PacketWriter w, intptr_t extra = 0) {
        // OnMessage gets just a pointer to the bytes, so their length is supplied through this
        // scope, which has to last until the call returns.
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        window.OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), extra);
    }
    // The result is signed but travels as one byte at offset 6, right after the header: -1 is
    // written as 0xFF. The total of 7 is the shortest length that still holds it.
    static PacketWriter Result(int8_t result) {
        PacketWriter w(7, kCraftProfessionResultOpcode, 7);
        w.U8(6, static_cast<uint8_t>(result));
        return w;
    }
};

TEST_F(CraftAtNpcTest, TheProfessionKindsNeedTheSecondGradeAndNoProfession) {
    struct Case {
        int grade, held, kind;
        int refusal;  // 0: the choice passes
    };
    // Kind 112 at grade 1 is refused with 1634. With the grade met, a held profession still
    // refuses: 2 held against kind 113 gives 2516, 3 held against 112 gives 2517. The last row
    // shows that 121 passes at grade 1 with a profession held, so neither condition applies to it.
    const Case cases[] = {
        {1, 0, 112, 1634}, {2, 0, 113, 0}, {2, 2, 113, 2516}, {3, 3, 112, 2517}, {1, 1, 121, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " grade " + std::to_string(c.grade) + " held " +
                     std::to_string(c.held));
        OwnCharacterInfo().grade = static_cast<uint8_t>(c.grade);
        held = c.held;
        // Refusals pile up in lines, so without this a passing case would see the line of the case
        // before it.
        lines.clear();
        EXPECT_EQ(Box().CanSelectKind(c.kind), c.refusal == 0);
        EXPECT_EQ(LineTexts(), c.refusal ? std::vector<int>{c.refusal} : std::vector<int>{});
    }
}

TEST_F(CraftAtNpcTest, TheProfessionWindowAsksAndEveryAnswerEndsTheTalk) {
    Grant(112);
    ASSERT_TRUE(Profession().Shown());
    EXPECT_EQ(Profession().profession, 1);
    EXPECT_EQ(std::string(Profession().description->GetText()), "first craft");
    Profession().OnMessage(1012, 0, 0);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t> request = sent[0];
    // Six header bytes and a body of 24; the size word counts the body alone. Byte 6 carries the
    // profession and the rest of the body must stay zero.
    EXPECT_EQ(request.size(), 30u);
    EXPECT_EQ(Half(request, 2), kCraftProfessionOpcode);
    EXPECT_EQ(Half(request, 4), 24) << "the size word";
    EXPECT_EQ(request[6], 1);
    for (size_t i = 7; i < request.size(); ++i)
        EXPECT_EQ(request[i], 0) << i;
    // Ends this first talk, since Grant opens a new one for every row below.
    Answer(Reply(2, 2, kCrafter));

    struct Case {
        int8_t result;
        std::vector<int> texts;
        std::vector<int> taken;
    };
    const Case cases[] = {{-1, {2517}, {}}, {0, {}, {}}, {2, {2494}, {2}}, {7, {}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        Grant(112);
        // Grant clears sent and lines but not these two, which would otherwise carry over from the
        // previous row.
        taken.clear();
        refreshes = 0;
        // The box's forwarded copy is not the window's.
        Deliver(Profession(), Result(c.result), 1);
        EXPECT_TRUE(sent.empty());
        Deliver(Profession(), Result(c.result));
        EXPECT_EQ(LineTexts(), c.texts);
        EXPECT_EQ(taken, c.taken);
        // The count covers both deliveries, so it also proves that the forwarded copy caused no
        // refresh.
        EXPECT_EQ(refreshes, 1);
        // An ASSERT, because the next lines index sent[0].
        ASSERT_EQ(Opcodes(), std::vector<int>{144});
        EXPECT_EQ(Word(sent[0], 6), 2u) << "the close request";
        EXPECT_EQ(Word(sent[0], 14), static_cast<uint32_t>(kCrafter));
        Answer(Reply(2, 2, kCrafter));
        EXPECT_FALSE(Profession().Shown());
    }
    // An answer too short for its result byte is none.
    Grant(112);
    Deliver(Profession(), PacketWriter(7, kCraftProfessionResultOpcode, 6));
    EXPECT_TRUE(sent.empty());
}

TEST_F(CraftAtNpcTest, TheUnionOpensWithItsModeAndClosesWithTheTalk) {
    for (int kind : {121, 122}) {
        SCOPED_TRACE(kind);
        Grant(kind);
        ASSERT_TRUE(Union().Shown());
        EXPECT_EQ(Union().npcNumber, kCrafter);
        // The mode is read through the manager, not from the window: kind 121 must give 1 and kind
        // 122 must give 2.
        EXPECT_EQ(manager->Query(S::kInterNpc, InterfaceQuery::kServiceMode), kind - 120);
        for (int g = 0; g < kUnionMaterialGrids; ++g)
            EXPECT_EQ(FindGrid(kUnionMaterialLists[g]), Union().materials[g]) << g;
        Union().OnMessage(1012, 2, 0);
        ASSERT_EQ(Opcodes(), std::vector<int>{144});
        EXPECT_EQ(Word(sent[0], 14), static_cast<uint32_t>(kCrafter));
        Answer(Reply(2, 2, kCrafter));
        EXPECT_FALSE(Union().Shown());
        // Checked inside the loop, so the second kind also starts from a released lock.
        EXPECT_EQ(InteractionLock, 0);
    }
}

}  // namespace
}  // namespace npctest
