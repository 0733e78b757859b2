// What the server's messages change on a character through the characters' own links: the emote
// packet starts the emote the update then plays, the mark item sets a fortune aura, the zone
// move cancels the own action, the look message's equipment record dresses the weapon, the
// end of an item move's strip kind ends the move with its line, and the map load clears the
// war marks and points the camera at the new map.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AroundWorld.h"
#include "fakes/LogCapture.h"
#include "character/CPinoDeburp.h"
#include "character/CharacterLinks.h"
#include "net/CharParserLinks.h"
#include "net/CombatMessages.h"
#include "net/GameEntryLinks.h"
#include "world/map/CMapMng.h"

using namespace chartest;

namespace {

// The system lines the characters add, as the parser's windows link receives them.
struct LineLog final : ParserWindowsLink {
    std::vector<int> texts;
    void AddSysMessage(int text, int) override { texts.push_back(text); }
};

struct ServerStateWorld : AroundWorld {
    Pinokio* me = nullptr;
    Pinokio* other = nullptr;
    LineLog lines;

    void SetUp() override {
        AroundWorld::SetUp();
        InstallCharacterLinks();
        SetParserWindowsLink(&lines);
        me = MakeLocal(5);
        other = MakeOther(6);
    }
    void TearDown() override {
        delete other;
        delete me;
        SetParserWindowsLink(nullptr);
        ResetGameEntryLinksForTests();
        SetMapCharacterLink(nullptr);
        AroundWorld::TearDown();
    }
    static std::vector<uint8_t> Packet(uint16_t id, uint16_t opcode, std::vector<uint8_t> body) {
        std::vector<uint8_t> p(6, 0);
        std::memcpy(p.data(), &id, 2);
        std::memcpy(p.data() + 2, &opcode, 2);
        p.insert(p.end(), body.begin(), body.end());
        return p;
    }
};

TEST_F(ServerStateWorld, AnEmotePacketStartsTheEmoteTheUpdatePlays) {
    struct Case {
        const char* what;
        uint8_t code;
        uint32_t state, skill, step;
        int motionAfterUpdate;  // the numbered motion the first update plays
    } cases[] = {
        {"an emote with its motion", 5, 7, 5, 0, 801},
        {"a performance program", 151, 7, 151, 100, 815},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        other->m_action = ActionRecord{};
        other->m_actionState = 0;
        other->m_lastMotion = 0;
        const std::vector<uint8_t> p = Packet(6, 36, {c.code});
        HandleEmote(p.data(), static_cast<int>(p.size()));
        EXPECT_EQ(other->m_action.state, c.state);
        EXPECT_EQ(other->m_action.skill, c.skill);
        EXPECT_EQ(other->m_action.step, c.step);
        EXPECT_EQ(other->m_action.active, 1);
        EXPECT_EQ(other->m_actionChanged, 1);
        other->UpdateEmote(other->m_action, 0);
        EXPECT_EQ(other->m_lastMotion, c.motionAfterUpdate);
    }
    EXPECT_TRUE(Logged("emote 151 of 6"));
}

TEST_F(ServerStateWorld, TheEmoteStopCodeReturnsToIdleAndABusyCharacterIgnoresEmotes) {
    other->m_action.state = 7;
    other->m_action.active = 1;
    other->m_actionState = 7;
    const std::vector<uint8_t> stop = Packet(6, 36, {0});
    HandleEmote(stop.data(), static_cast<int>(stop.size()));
    EXPECT_EQ(other->m_action.state, 0u);
    EXPECT_EQ(other->m_actionState, 0);

    other->m_actionState = 2;  // attacking
    other->m_action.state = 2;
    const std::vector<uint8_t> wave = Packet(6, 36, {5});
    HandleEmote(wave.data(), static_cast<int>(wave.size()));
    EXPECT_EQ(other->m_action.state, 2u);
}

TEST_F(ServerStateWorld, MarkItemsSetTheFortuneAurasAndOtherItemsDoNot) {
    struct Case {
        int32_t item;
        uint8_t a, b;
    } cases[] = {{1008000188, 1, 0}, {1008000203, 0, 1}, {1008000238, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        other->m_fortuneA = other->m_fortuneB = 0;
        std::vector<uint8_t> body(4);
        std::memcpy(body.data(), &c.item, 4);
        const std::vector<uint8_t> p = Packet(6, 127, body);
        HandleCharacterEffect(p.data(), static_cast<int>(p.size()));
        EXPECT_EQ(other->m_fortuneA, c.a);
        EXPECT_EQ(other->m_fortuneB, c.b);
    }
}

TEST_F(ServerStateWorld, TheOwnCharactersAnswersToTheEntryAndZoneMessages) {
    OwnCharacterLink& oc = *GameEntryLinks().character;
    // An action in progress is cancelled: no state, no target, standing.
    me->m_action.state = 2;
    me->m_action.active = 1;
    me->m_action.target = static_cast<uint32_t>(other->slotIndex);
    me->m_actionState = 2;
    ASSERT_TRUE(oc.ActionInProgress(me));
    oc.CancelAction(me);
    EXPECT_FALSE(oc.ActionInProgress(me));
    EXPECT_EQ(me->m_action.target, 0xFFFFu);
    EXPECT_EQ(me->m_actionState, 0);

    oc.SetWarpMarker(me, -2);
    EXPECT_EQ(me->m_warpMarker, -2);
    // The zone answer ends the wait for it and whatever attack was under way.
    me->m_awaitingWarp = 1;
    me->m_attackInFlight = 1;
    oc.ResetAfterWarp(me);
    EXPECT_EQ(me->m_awaitingWarp, 0);
    EXPECT_EQ(me->m_attackInFlight, 0);
    oc.SetHoldHeight(me, true);
    EXPECT_EQ(me->m_holdHeight, 1);
    oc.SetHoldHeight(me, false);
    EXPECT_EQ(me->m_holdHeight, 0);

    // The mark level is the server's; the high-level notice is shown once per character.
    me->m_buffMark = 3;
    EXPECT_EQ(oc.MarkLevel(me), 3);
    EXPECT_FALSE(oc.MarkNoticeShown(me));
    EXPECT_TRUE(oc.MarkNoticeShown(me));
    oc.ShowMarks(me, true, true);
    EXPECT_EQ(me->m_captainLine, 1);
    EXPECT_EQ(me->m_plasmaMark, 1);
    oc.ShowMarks(me, false, false);
    EXPECT_EQ(me->m_captainLine, 0);
    EXPECT_EQ(me->m_plasmaMark, 0);

    // The pending attack goes; the rush flag of a catch-up is set.
    me->m_attackInFlight = 1;
    me->m_nextAction.active = 1;
    oc.DropPendingAttack(me);
    EXPECT_EQ(me->m_attackInFlight, 0);
    EXPECT_EQ(me->m_nextAction.active, 0);
    oc.SetRushFlag(other);
    EXPECT_EQ(other->m_rushFlag, 1);
    oc.SetViewOption(me, 2);
    EXPECT_EQ(me->m_viewOption, 2);
    // What is not a character changes nothing and answers nothing.
    OBJECT stranger;
    EXPECT_FALSE(oc.ActionInProgress(&stranger));
    EXPECT_EQ(oc.MarkLevel(&stranger), 0);
    EXPECT_EQ(oc.SkillActionValue(&stranger), 0);
}

TEST_F(ServerStateWorld, TheSkillActionValueIsWhatTheLastSkillStartGave) {
    OwnCharacterLink& oc = *GameEntryLinks().character;
    uint8_t record[30] = {};
    const int32_t walkStyle = 501201;  // any skill the start answers with its id
    std::memcpy(record + 6, &walkStyle, 4);
    me->m_deathState = 0;
    const int32_t started = me->StartSkillAction(record, sizeof record);
    EXPECT_EQ(oc.SkillActionValue(me), started);
    me->m_deathState = 2;  // a dead character refuses: the value becomes 0 again
    EXPECT_EQ(me->StartSkillAction(record, sizeof record), 0);
    EXPECT_EQ(oc.SkillActionValue(me), 0);
    if (started == 0)
        ADD_FAILURE() << "the living start gave nothing to tell apart";
}

// A 2,640-byte equipment record with a weapon item in slot 3.
std::vector<uint8_t> EquipRecord(int64_t weapon) {
    std::vector<uint8_t> r(2640, 0);
    std::memcpy(r.data() + 3 * 88 + 8, &weapon, 8);
    return r;
}

TEST_F(ServerStateWorld, TheLookRecordDressesTheWeaponAndAShortRecordChangesNothing) {
    ASSERT_NE(other->m_instance, nullptr);
    ASSERT_EQ(other->m_instance->weaponAddOn, nullptr);
    const std::vector<uint8_t> armed = EquipRecord(100000001);
    other->ApplyEquipmentRecord(armed.data(), armed.size() - 1);
    EXPECT_EQ(other->m_instance->weaponAddOn, nullptr) << "a short record is read";
    other->ApplyEquipmentRecord(armed.data(), armed.size());
    ASSERT_NE(other->m_instance->weaponAddOn, nullptr);
    EXPECT_EQ(other->m_weaponFlag, 1);
    const std::vector<uint8_t> bare = EquipRecord(0);
    other->ApplyEquipmentRecord(bare.data(), bare.size());
    EXPECT_EQ(other->m_instance->weaponAddOn, nullptr);
    EXPECT_TRUE(Logged("look of 6: weapon 0"));
}

TEST_F(ServerStateWorld, TheEndOfAnItemMoveKindEndsTheMoveWithItsLine) {
    CPinoDeburp strip(nullptr);
    struct Case {
        int16_t kind;
        int32_t style;
        int32_t value;  // the strip record's value
        std::vector<int> lines;
        int32_t styleAfter, valueAfter;
    } cases[] = {
        {5, 1, 0, {2139}, 0, 0},
        {8, 2, 0, {2362}, 0, 0},
        {5, 0, 0, {}, 0, 77},   // no move under way: no line
        {5, 1, 30, {}, 1, 77},  // the kind starts: the move goes on
        {6, 1, 0, {}, 1, 77},   // another kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        lines.texts.clear();
        GameEntryLinks().character->SetItemMoveStyle(me, c.style, 77);
        DebuffRecord r{};
        r.objectId = 5;
        r.kind = c.kind;
        r.value = c.value;
        strip.UpdateStrip(r);
        EXPECT_EQ(lines.texts, c.lines);
        EXPECT_EQ(me->m_itemMoveStyle, c.styleAfter);
        EXPECT_EQ(me->m_itemMoveValue, c.valueAfter);
    }
}

TEST_F(ServerStateWorld, TheMapLoadClearsWarMarksAndSendsTheCameraToTheNewMap) {
    MapCharacterLink& map = MapCharacters();
    other->ShowMarkC();
    other->SetMarkD();
    EXPECT_TRUE(map.ClearWarMarks(other));
    EXPECT_EQ(other->m_captainTag, 0);
    EXPECT_EQ(other->m_timedTag, 0);
    EXPECT_FALSE(map.ClearWarMarks(other)) << "mark C was no longer set";
    OBJECT stranger;
    EXPECT_FALSE(map.ClearWarMarks(&stranger));

    CAM* cam = CreateGameCamera(me);
    ASSERT_EQ(TheCamera(), cam);
    cam->terrainSlot = 12;
    cam->viewChanged = 0;
    SharedCamera().octreeSlot = 13;
    map.ClearCameraFlag();
    EXPECT_EQ(cam->terrainSlot, 0xFFFF);
    EXPECT_EQ(cam->viewChanged, 1);
    EXPECT_EQ(SharedCamera().octreeSlot, 0xFFFF);
}

}  // namespace

namespace {

// The parser's character calls land on the character: item buff icons come and go, the war
// sides' marks, the sitting poses, the own character's selected character, and the values the
// packets only copy.
TEST_F(ServerStateWorld, TheParsersCharacterCallsChangeTheCharacter) {
    CharacterLink& ch = *ParserLinks().character;
    {
        fakes::LogCapture log;
        auto shownLines = [&] {
            int n = 0;
            for (const std::string& l : log.Lines())
                n += l.find("item buff 3 of 6 shown") != std::string::npos ? 1 : 0;
            return n;
        };
        ch.SetItemBuff(other, 3, true);
        EXPECT_EQ(shownLines(), 1) << "logged when it is first shown";
        ch.SetItemBuff(other, 3, true);
        EXPECT_EQ(other->GetItemBuffCount(), 1) << "one icon a buff";
        EXPECT_EQ(shownLines(), 1) << "and only then";
    }
    ch.SetItemBuff(other, 3, false);
    EXPECT_EQ(other->GetItemBuffCount(), 0);

    struct Pose {
        int pose;
        uint16_t movement;
        int state;
    } poses[] = {{1, 16, 11}, {3, 17, 12}};
    for (const Pose& c : poses) {
        SCOPED_TRACE(c.pose);
        other->m_actionState = 0;
        ch.ShowMeditation(other, c.pose);
        EXPECT_EQ(other->m_motionState.movement, c.movement);
        EXPECT_EQ(other->m_actionState, c.state);
        EXPECT_EQ(other->m_actionStep, 1);
    }
    other->m_actionState = 0;
    ch.ShowMeditation(other, 2);
    EXPECT_EQ(other->m_actionState, 0) << "no such pose";

    me->m_selectedCharacterId = 6;
    EXPECT_EQ(ch.SelectedCharacterId(), 6);
    ch.ClearSelectedCharacter();
    EXPECT_EQ(me->m_selectedCharacterId, -1);

    CharacterCopy copy;
    copy.riding = 2;
    copy.statusByte = 9;
    copy.value156 = -3;
    copy.value268 = 7;
    copy.value273 = 8;
    copy.statusA = 41;
    copy.moveA = 1;
    copy.moveB = 2;
    ch.CopyValues(other, copy);
    EXPECT_EQ(other->m_voiceFolders[0], 1);
    EXPECT_EQ(other->m_voiceFolders[1], 2);
    const Pinokio::ServerCopies& s = other->m_serverCopies;
    EXPECT_EQ(s.riding, 2);
    EXPECT_EQ(s.statusByte, 9);
    EXPECT_EQ(s.value156, -3);
    EXPECT_EQ(s.value268, 7);
    EXPECT_EQ(s.value273, 8);
    EXPECT_EQ(s.statusA, 41);
    ch.SetStatusA(other, 5);
    ch.SetStatusB(other, 6);
    ch.SetOnOffFlag(other, true);
    ch.SetStatusByte(other, 12);
    ch.SetCountdownActive(other, true);
    ch.SetStripFlag(other);
    other->m_serverCopies.secondMoveFlag = 1;
    ch.ResetSecondMoveFlag(other);
    ch.StartHitTimer(other, 3000);
    EXPECT_EQ(s.statusA, 5);
    EXPECT_EQ(s.statusB, 6);
    EXPECT_EQ(s.onOff, 1);
    EXPECT_EQ(s.statusByte, 12);
    EXPECT_EQ(s.countdownActive, 1);
    EXPECT_EQ(s.stripFlag, 1);
    EXPECT_EQ(s.secondMoveFlag, 0);
    EXPECT_EQ(s.hitTimerMs, 3000);
    other->m_serverCopies.moveEcho = 1;
    EXPECT_TRUE(ch.TakeEchoFlag(other));
    EXPECT_EQ(s.moveEcho, 0);
    EXPECT_FALSE(ch.TakeEchoFlag(other));
    GameEntryLinks().character->CopyEntryValues(me, 1, 2, 39, 148);
    EXPECT_EQ(me->m_serverCopies.statusB, 148) << "the own record's status value B";
    ch.SetOnOffFlag(other, false);
    ch.SetCountdownActive(other, false);
    EXPECT_EQ(s.onOff, 0);
    EXPECT_EQ(s.countdownActive, 0);
}

}  // namespace

namespace {

// The server's riding switch: mounting keeps the walking speed aside and steps at the riding
// speed, drops the rush, walks (the inverse move style), runs the model's clock at 1.5 and
// resets the second movement flag; a second mount changes nothing but the riding byte; the
// dismount takes the walking speed back, the clock 1.0, and plays the idle again when the
// character stood in the riding stand (36) or the idle (0). Every value leaves its low byte.
TEST_F(ServerStateWorld, RidingSwapsTheStepSpeedAndTheModelsClock) {
    CharacterLink& ch = *ParserLinks().character;
    ASSERT_NE(other->m_instance, nullptr);
    other->m_walkingSpeed = 1.0f;
    other->m_ridingSpeed = 1.4f;
    other->m_rushFlag = 1;
    other->m_walkStyle = 1;
    other->m_serverCopies.secondMoveFlag = 1;
    ch.SetRiding(other, 0x103);
    EXPECT_FLOAT_EQ(other->m_walkingSpeed, 1.4f);
    EXPECT_FLOAT_EQ(other->m_keptWalkingSpeed, 1.0f);
    EXPECT_EQ(other->m_rushFlag, 0);
    EXPECT_EQ(other->m_walkStyle, 0);
    EXPECT_FLOAT_EQ(other->m_instance->animationSpeed, 1.5f);
    EXPECT_EQ(other->m_serverCopies.secondMoveFlag, 0);
    EXPECT_EQ(other->m_serverCopies.riding, 3);

    other->m_rushFlag = 1;
    other->m_ridingSpeed = 2.0f;
    ch.SetRiding(other, 1);
    EXPECT_FLOAT_EQ(other->m_walkingSpeed, 1.4f) << "already riding";
    EXPECT_FLOAT_EQ(other->m_keptWalkingSpeed, 1.0f);
    EXPECT_FLOAT_EQ(other->m_instance->animationSpeed, 1.5f);
    EXPECT_EQ(other->m_rushFlag, 1);
    EXPECT_EQ(other->m_serverCopies.riding, 1);

    struct Case {
        int32_t motion;
        bool idleAgain;
    } cases[] = {{36, true}, {0, true}, {35, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motion);
        ch.SetRiding(other, 1);
        EXPECT_FLOAT_EQ(other->m_instance->animationSpeed, 1.5f) << "1 mounts";
        other->m_lastMotion = c.motion;
        ch.SetRiding(other, 0);
        EXPECT_FLOAT_EQ(other->m_walkingSpeed, 1.0f);
        EXPECT_FLOAT_EQ(other->m_instance->animationSpeed, 1.0f);
        EXPECT_EQ(other->m_serverCopies.riding, 0);
        if (c.idleAgain)
            EXPECT_NE(other->m_lastMotion, c.motion) << "the idle chosen again";
        else
            EXPECT_EQ(other->m_lastMotion, c.motion);
    }
    other->m_walkingSpeed = 1.0f;
    other->m_instance->animationSpeed = 1.0f;
    ch.SetRiding(other, -2);
    EXPECT_FLOAT_EQ(other->m_walkingSpeed, 1.0f) << "not riding: nothing to restore";
    EXPECT_EQ(other->m_serverCopies.riding, 0xFE);
}

// The size the packets give lands on the model; the side is dressed into the look (its part
// in slot 0 with the grade's variant, then the face of variant 1) and kept as the character's
// side; a character in an action by kind alone rests (kind 1 is the rest); the owner's pet
// command flag is what the pet's mount set.
TEST_F(ServerStateWorld, ScaleSideActionKindAndPetCommandLandOnTheCharacter) {
    CharacterLink& ch = *ParserLinks().character;
    ASSERT_NE(other->m_instance, nullptr);
    ch.SetModelScale(other, 1.5f);
    EXPECT_FLOAT_EQ(other->m_instance->scale, 1.5f);

    struct Side {
        uint8_t side;
        int8_t grade;
        bool firstVariant;  // the first dressing has the variant letter
    } sides[] = {{2, 0, true}, {1, 3, true}, {2, -1, false}};
    for (const Side& c : sides) {
        SCOPED_TRACE(int(c.side) * 10 + c.grade);
        fakes::LogCapture dressLog;
        ch.DressSide(other, c.side, c.grade);
        EXPECT_EQ(other->m_look.number, c.side);
        EXPECT_EQ(other->m_look.partSlot, 1);
        EXPECT_EQ(other->m_look.variant, 1);
        EXPECT_EQ(other->m_warSide, c.side);
        // The textures dressed name the parts: the side's head first, the face of variant 1
        // last.
        std::vector<std::string> textures;
        for (const std::string& l : dressLog.Lines())
            if (l.rfind("LoadTexture Fail:", 0) == 0)
                textures.push_back(l.substr(l.find_last_of('\\') + 1));
        ASSERT_GE(textures.size(), 2u);
        const std::string head = std::string(c.firstVariant ? "A" : "") + "HMK000" +
                                 std::to_string(c.side) + "0.d2s";
        EXPECT_EQ(textures.front(), head);
        EXPECT_EQ(textures.back(), "AFMK000" + std::to_string(c.side) + "0.d2s");
    }

    other->m_action = ActionRecord{};
    other->m_restFlag = 0;
    ch.StartSkillAction(other, 1);
    EXPECT_EQ(other->m_restFlag, 1);
    EXPECT_EQ(other->m_action.state, 6u);
    EXPECT_EQ(other->m_action.active, 1);
    EXPECT_EQ(other->m_skillActionValue, 1);

    EXPECT_FALSE(ch.PetCommandActive(other));
    other->m_petCommand = 1;
    EXPECT_TRUE(ch.PetCommandActive(other));
    ch.ClearPetCommand(other);
    EXPECT_FALSE(ch.PetCommandActive(other));
    EXPECT_FALSE(ch.PetCommandActive(nullptr));
}

}  // namespace
