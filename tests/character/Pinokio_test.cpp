#include "character/Pinokio.h"

#include <gtest/gtest.h>

#include "CharacterTestEnv.h"
#include "character/CharacterLinks.h"
#include "fakes/NetFakeSocket.h"
#include "framework/ObjectList.h"
#include "model/ItemIds.h"
#include "net/CLSock.h"
#include "framework/ObjectMessage.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/ImageCodec.h"
#include "platform/gfx/image/ImageConvert.h"
#include "platform/window/Window.h"

using namespace chartest;
using R = CharacterLookRecord;

namespace {

TEST(MotionNames, FollowTheLook) {
    struct Case {
        int kind, cls, number, motion, prefix;
        const char* name;
    };
    const Case cases[] = {
        {1, 1, 1, 101, -1, "MMK0101.ani"},     {1, 1, 1, 107, -1, "MCK0107.ani"},
        {3, 0, 123, 5, -1, "MNX00123050.ani"}, {3, 0, 123, 105, -1, "MNX00123105.ani"},
        {4, 0, 7, 101, -1, "GTX0007.ani"},     {4, 0, 7, 5, -1, "GTX0007.ani"},
        {2, 3, 1, 201, 0, "MFB0201.ani"},      {2, 3, 1, 201, 1, "AMFB0201.ani"},
        {1, 13, 1, 101, -1, ""},               {1, 13, 1, 101, 2, ""},
    };
    for (const Case& c : cases) {
        ModelPartDesc d;
        d.bodyKind = c.kind, d.classIndex = c.cls, d.number = c.number;
        const std::string got = c.prefix < 0 ? MakeMotionFileName(d, c.motion)
                                             : MakePrefixedMotionFileName(d, c.motion, c.prefix);
        EXPECT_EQ(got, c.name) << c.kind << " " << c.cls << " " << c.motion;
    }
}

TEST(MotionNames, TablesAsStartUpFillsThem) {
    FillMotionTables();
    MotionState armed;
    armed.weapon = armed.attack = 1;
    EXPECT_EQ(MotionTableEntry(MotionTableIndex(armed)), 122);
    armed.movement = 1;
    EXPECT_EQ(MotionTableEntry(MotionTableIndex(armed)), 124);
    armed.attack = 0;
    EXPECT_EQ(MotionTableEntry(MotionTableIndex(armed)), 0);
    armed.movement = 37;  // past the 592 entries: nothing
    EXPECT_GE(MotionTableIndex(armed), kMotionCacheSize);
    EXPECT_EQ(MotionTableEntry(MotionTableIndex(armed)), 0);
    EXPECT_EQ(IdleMotionEntry(0, 2), 150);
    EXPECT_EQ(IdleMotionEntry(1, 3), 164);
    EXPECT_EQ(AttackMotionEntry(AttackMotionIndex(1, 0, 1)), 127);
    EXPECT_EQ(AttackMotionEntry(AttackMotionIndex(0, 3, 4)), 300);
}

TEST(PinokioLook, HairAndKarmaColours) {
    struct Hair {
        uint16_t v;
        uint32_t argb;
    };
    for (const Hair& h : {Hair{0x8000, 0xFF000000}, Hair{3, 0xFF351458}, Hair{6, 0},
                          Hair{0xFFFF, 0xFFF8F8F8}, Hair{0, 0}, Hair{1, 0xFFF3F3E3}})
        EXPECT_EQ(HairColourArgb(h.v), h.argb) << h.v;
    struct Karma {
        int32_t k;
        uint32_t argb;
    };
    // Below -30000 the name is white again, as the colour table has it.
    for (const Karma& k :
         {Karma{0, 0xFFFFFFFF}, Karma{-1, 0xFFFFDCDE}, Karma{-500, 0xFFFFDCDE},
          Karma{-501, 0xFFFF9AA0}, Karma{-5001, 0xFFFF4753}, Karma{-10001, 0xFFFF0000},
          Karma{-30000, 0xFFFF0000}, Karma{-30001, 0xFFFFFFFF}})
        EXPECT_EQ(KarmaNameColour(k.k), k.argb) << k.k;
}

TEST(PinokioEquipment, WeaponNamesAndPartIds) {
    EXPECT_EQ(WeaponModelName(123456789), "WCK789.mdl");  // kind 1, variant 3: the plain model
    EXPECT_EQ(WeaponModelName(122000005), "S_WCK005.mdl");
    EXPECT_EQ(WeaponModelName(111000005), "G_WCK005.mdl");
    EXPECT_EQ(WeaponModelName(1300000001), "");  // kind 13: past the 13 letters
}

struct PinokioFixture : CharacterWorld {};

TEST_F(PinokioFixture, SmallSetters) {
    Pinokio p;
    const std::string longName(90, 'n');
    p.SetName(longName.c_str());
    EXPECT_EQ(std::string(p.m_name), std::string(79, 'n'));
    p.SetStoreSign(5, "shop");
    EXPECT_EQ(p.m_storeId, 5);
    EXPECT_STREQ(p.m_storeTitle, "shop");
    p.SetStoreSign(-1, "title");
    EXPECT_EQ(p.m_storeId, -1);
    EXPECT_STREQ(p.m_storeTitle, "");
    p.SetStoreSign(5, "shop");
    p.SetStoreSign(7, nullptr);
    EXPECT_EQ(p.m_storeId, -1);
    EXPECT_STREQ(p.m_storeTitle, "");
    p.SetRemainSeconds(1999);
    EXPECT_EQ(p.m_remainSeconds, 1);
    EXPECT_TRUE(p.HasRemainSeconds());
    p.SetRemainSeconds(-1500);
    EXPECT_EQ(p.m_remainSeconds, -1);
    EXPECT_FALSE(p.HasRemainSeconds());
    EXPECT_EQ(p.SetMoveStyle(0), 1);
    EXPECT_EQ(p.SetMoveStyle(2), 0);
    EXPECT_EQ(p.classId, ObjectClassId::kPlayerCharacter);
    EXPECT_EQ(p.layer, kPinokioLayer);
    EXPECT_EQ(p.objectId, 0xFFFF);
    EXPECT_EQ(p.m_selectedTarget, kNoSlot);
    EXPECT_EQ(p.m_regionMask, 15);
    EXPECT_EQ(p.m_showWeapon, 1);
    SetMapNumber(9001);
    Pinokio wedding;
    EXPECT_EQ(wedding.m_showWeapon, 0);
}

TEST_F(PinokioFixture, LocalCharacterLifecycle) {
    SetOwnObjectId(7);
    Pinokio* own = Make(7, RecordBuilder("me", 1, 1));
    EXPECT_EQ(LocalPlayer(), own);
    EXPECT_EQ(own->m_nameVisible, 1);
    EXPECT_EQ(own->m_inView, 1);
    ASSERT_NE(own->m_instance, nullptr);
    Pinokio* other = Make(8, RecordBuilder("you", 2, 1));
    EXPECT_EQ(other->m_nameVisible, 0);
    own->SetSelectedTargetSlot(other->slotIndex);
    CAM* cam = CreateGameCamera(own);
    EXPECT_EQ(cam->target, own);
    delete other;
    EXPECT_EQ(own->SelectedTargetSlot(), kNoSlot);  // the target that went away is dropped
    delete own;
    EXPECT_EQ(LocalPlayer(), nullptr);
    EXPECT_EQ(cam->target, nullptr);
}

TEST_F(PinokioFixture, LoadCharacterBuildsTheLook) {
    RecordBuilder rec("girl", 4, 1);
    rec.U16(R::kHairColour, 3).I32(R::kKarma, -600).U8(R::kStyle, 12);
    Pinokio* p = Make(8, rec);
    EXPECT_EQ(p->m_look.bodyKind, 2);  // sex 4 builds a female look
    EXPECT_EQ(p->m_partOneNumber, 0);  // no default part for a sex byte of 4
    ASSERT_NE(p->m_instance, nullptr);
    EXPECT_EQ(p->m_instance->tint, 0xFF351458u);
    EXPECT_EQ(p->m_nameColour, 0xFFFF9AA0u);
    EXPECT_EQ(p->m_styleAbove10, 1);
    EXPECT_NE(p->m_currentAni, nullptr);  // the stand is bound
    EXPECT_EQ(p->m_lastMotion, 101);
    delete p;

    RecordBuilder male("boy", 1, 1);
    Pinokio* m = Make(9, male);
    EXPECT_EQ(m->m_partOneNumber, 510);
    delete m;
}

TEST_F(PinokioFixture, ModelThatCannotBeBuilt) {
    // Class 2 has no skeleton in the folder.
    Pinokio* other = Make(8, RecordBuilder("you", 1, 2));
    EXPECT_EQ(other->m_instance, nullptr);
    EXPECT_TRUE(folder.LogHas("you Character Load Fail W:2 S:1"));
    EXPECT_TRUE(platform::base::RecordedMessageBoxes().empty());  // another player: logged only
    delete other;
    SetOwnObjectId(3);
    Pinokio* own = Make(3, RecordBuilder("me", 1, 2));
    ASSERT_EQ(platform::base::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::base::RecordedMessageBoxes()[0].text, "Character Load Fail");
    EXPECT_EQ(platform::base::RecordedMessageBoxes()[0].caption, "error");
    delete own;
    // A class byte outside the letters builds nothing either, and says so.
    Pinokio* odd = Make(8, RecordBuilder("odd", 1, 40));
    EXPECT_EQ(odd->m_instance, nullptr);
    EXPECT_TRUE(folder.LogHas("odd Character Load Fail W:40 S:1"));
    delete odd;
}

TEST_F(PinokioFixture, OutfitNumberByGrade) {
    struct Case {
        int outfit, grade, number, variant;
    };
    const Case cases[] = {{1, 3, 1, 3}, {4, 3, 3, 3}, {4, 0, 5, 0}, {0, 2, 1, 0}};
    for (const Case& c : cases) {
        Pinokio* p = Make(8, RecordBuilder("you", 1, 1).U8(R::kGrade, uint8_t(c.grade)));
        p->SetOutfit(c.outfit);
        ASSERT_NE(p->m_instance->parts[0], nullptr);
        EXPECT_EQ(p->m_instance->parts[0]->key.number, c.number) << c.outfit << " " << c.grade;
        EXPECT_EQ(p->m_instance->parts[0]->key.variant, c.variant);
        delete p;
    }
}

TEST_F(PinokioFixture, MotionsBindOnceAndReportWhatIsMissing) {
    Pinokio* p = Make(8, RecordBuilder("you", 1, 1));
    ModelInstance* inst = p->m_instance;
    ASSERT_NE(inst, nullptr);
    AniRecord* stand = p->m_currentAni;
    inst->time = 500;
    p->SetMotion(0, inst, kPlayLoop);  // the same selectors: nothing is bound again
    EXPECT_EQ(p->m_currentAni, stand);
    EXPECT_FLOAT_EQ(inst->time, 500);

    p->m_motionState.movement = 1;
    p->SetMotion(0, inst, kPlayLoopInPlace);
    EXPECT_EQ(p->m_lastMotion, 103);
    EXPECT_NE(p->m_currentAni, stand);
    EXPECT_EQ(p->m_animationCache[8], p->m_currentAni);

    // Armed, the walk is 124, whose file does not exist: logged, the walk stays.
    p->ChangeWeapon(100000001);
    ASSERT_NE(inst->weaponAddOn, nullptr);
    AniRecord* walk = p->m_currentAni;
    p->SetMotion(0, inst, kPlayLoopInPlace);
    EXPECT_EQ(p->m_motionState.weapon, 1);
    EXPECT_TRUE(folder.LogHas("Invalid animation:MMK0124.ani"));
    EXPECT_EQ(p->m_currentAni, walk);
    // Weapon 1 with movement 37 lies past the 592-entry cache and binds nothing.
    p->m_motionState.movement = 37;
    p->SetMotion(0, inst, kPlayLoop);
    EXPECT_EQ(p->m_currentAni, walk);
    EXPECT_EQ(p->m_lastMotion, 0);
    delete p;
}

// The wedding names its walkers and partners by name: a walker's walk is the ceremony walk of
// its look and hall, a partner on a hall map keeps its ceremony motion when an idle is asked.
TEST_F(PinokioFixture, TheWeddingsWalkersAndPartnersTakeTheCeremonyMotions) {
    const char k2 = BodyKindLetter(2);
    for (int motion : {821, 824})
        WriteMotion(std::string("M") + k2 + "K" + Four(motion) + ".ani");
    PinokioWindows().ceremonyActor = [](const char* name) { return std::string(name) == "bride"; };
    PinokioWindows().ceremonyPartner = [](const char* name) {
        return std::string(name) == "bride" || std::string(name) == "groom";
    };
    struct Case {
        const char* name;
        int sex, map, walk;
    };
    const Case cases[] = {
        {"bride", 2, 9001, 821}, {"bride", 2, 9201, 824}, {"bride", 2, 9101, 821},
        {"bride", 1, 9201, 103}, {"guest", 2, 9001, 104},  // 104: the plain run
    };
    for (const Case& c : cases) {
        SetMapNumber(c.map);
        Pinokio* p = Make(8, RecordBuilder(c.name, c.sex, 1));
        ASSERT_NE(p->m_instance, nullptr);
        std::snprintf(p->m_name, sizeof p->m_name, "%s", c.name);  // as the parser names it
        ASSERT_EQ(p->m_look.bodyKind, c.sex);
        p->m_motionState.movement = 2;
        p->SetMotion(0, p->m_instance, kPlayLoopInPlace);
        EXPECT_EQ(p->m_lastMotion, c.walk) << c.name << " " << c.sex << " " << c.map;
        ASSERT_NE(p->m_currentAni, nullptr);
        EXPECT_EQ(p->m_currentAni, Animations().FindAni(MakeMotionFileName(p->m_look, c.walk)))
            << c.name << " " << c.map;
        delete p;
    }

    // Standing still: a partner in the hall keeps the motion it has; elsewhere, or not a
    // partner, the idle is bound.
    struct Idle {
        const char* name;
        int map;
        bool keeps;
    };
    for (const Idle& c : {Idle{"groom", 9201, true}, Idle{"groom", 101, false},
                          Idle{"guest", 9001, false}}) {
        SetMapNumber(c.map);
        Pinokio* p = Make(8, RecordBuilder(c.name, 1, 1));
        ASSERT_NE(p->m_instance, nullptr);
        std::snprintf(p->m_name, sizeof p->m_name, "%s", c.name);
        p->m_motionState.movement = 1;
        p->SetMotion(0, p->m_instance, kPlayLoopInPlace);
        AniRecord* walk = p->m_currentAni;
        ASSERT_NE(walk, nullptr);
        p->m_motionState.movement = 0;
        p->SetMotion(0, p->m_instance, kPlayLoop);
        EXPECT_EQ(p->m_currentAni == walk, c.keeps) << c.name << " " << c.map;
        delete p;
    }
    PinokioWindows().ceremonyActor = nullptr;
    PinokioWindows().ceremonyPartner = nullptr;
}

// The wedding's costumes mark the look; the hand prop is the class's prop model held still at
// the middle of its bounds, attached once however often it is asked, and given back on clearing.
TEST_F(PinokioFixture, TheWeddingCostumeMarksTheLookAndTheHandPropComesAndGoes) {
    for (int64_t costume : {int64_t(16900298), int64_t(16900300), int64_t(26900283),
                            int64_t(26900284), int64_t(0), int64_t(26900285)}) {
        RecordBuilder rec("groom", 1, 1);
        rec.I64(R::kCostume, costume);
        Pinokio* p = Make(8, rec);
        EXPECT_EQ(p->m_ceremonyCostumeLook, costume != 0 && costume != 26900285) << costume;
        delete p;
    }
    Pinokio* p = Make(8, RecordBuilder("groom", 1, 1));
    ASSERT_NE(p->m_instance, nullptr);
    EXPECT_FALSE(p->AttachHandProp()) << "no prop file yet";
    EXPECT_FALSE(p->m_propFlag);
    folder.Write(std::string("datas/mesh/WC") + ClassLetter(1) + "043.mdl", WeaponFile());
    ASSERT_TRUE(p->AttachHandProp());
    AddOnMesh* prop = p->m_instance->handProp;
    ASSERT_NE(prop, nullptr);
    EXPECT_TRUE(p->m_propFlag);
    EXPECT_EQ(prop->name.find("043.mdl") != std::string::npos, true) << prop->name;
    EXPECT_FLOAT_EQ(prop->header.boundsMin[1], 3.5f);
    EXPECT_FLOAT_EQ(prop->header.boundsMax[1], 3.5f);
    // A reference of the test's own keeps the mesh readable after the character lets go.
    ASSERT_EQ(AddOnManager()->Load(std::string("WC") + ClassLetter(1) + "043.mdl"), prop);
    const int32_t uses = prop->useCount;
    ASSERT_TRUE(p->AttachHandProp());
    EXPECT_EQ(prop->useCount, uses) << "asked every frame, attached once";
    EXPECT_EQ(p->m_instance->weaponAddOn, nullptr) << "the weapon slot is not the prop's";
    p->ClearHandProp();
    EXPECT_FALSE(p->m_propFlag);
    EXPECT_EQ(p->m_instance->handProp, nullptr);
    EXPECT_EQ(prop->useCount, uses - 1);
    p->ClearHandProp();  // nothing held: nothing given back
    EXPECT_EQ(prop->useCount, uses - 1);
    AddOnManager()->Release(prop);
    delete p;
}

TEST_F(PinokioFixture, EquipmentLook) {
    RecordBuilder rec("you", 1, 1);
    rec.I64(R::kWeapon, 100000001);
    Pinokio* p = Make(8, rec);
    ASSERT_NE(p->m_instance->weaponAddOn, nullptr);
    EXPECT_EQ(p->m_weaponFlag, 1);
    EXPECT_EQ(p->m_look.weaponKind, 0);
    // The grip heights meet in the middle except for the listed ids.
    EXPECT_FLOAT_EQ(p->m_instance->weaponAddOn->header.boundsMin[1], 3.5f);
    for (int64_t id : {int64_t(500211037), int64_t(500201037)}) {
        Animations().Clear();
        SetAddOnManager(new D3DAddOn(dev.device, kRenderModeShader, true));
        Pinokio* q = Make(9, RecordBuilder("q", 1, 1).I64(R::kWeapon, id));
        ASSERT_NE(q->m_instance->weaponAddOn, nullptr) << id;
        EXPECT_FLOAT_EQ(q->m_instance->weaponAddOn->header.boundsMin[1], -1.0f) << id;
        EXPECT_FLOAT_EQ(q->m_instance->weaponAddOn->header.boundsMax[1], 8.0f) << id;
        delete q;
    }
    // A weapon kind past the letters: no weapon, logged.
    p->ChangeWeapon(1400000001);
    EXPECT_EQ(p->m_instance->weaponAddOn, nullptr);
    EXPECT_EQ(p->m_weaponFlag, 0);
    EXPECT_TRUE(folder.LogHas("No weapon model for item 1400000001"));
    // An armour id whose fifth digit is 4 dresses nothing.
    ModelPartMesh* robe = p->m_instance->parts[2];
    p->DressItemPart(100400005);
    EXPECT_EQ(p->m_instance->parts[2], robe);
    p->DressItemPart(100030005);  // kind 3: the robe, number 5 + 1
    ASSERT_NE(p->m_instance->parts[2], nullptr);
    EXPECT_EQ(p->m_instance->parts[2]->key.number, 6);
    p->DressItemPart(100530007);  // kind 53 counts as 3
    EXPECT_EQ(p->m_instance->parts[2]->key.number, 8);
    delete p;
}

TEST_F(PinokioFixture, GuildAndItsMark) {
    fakes::ScopedFakeTransport transport;
    CLSock sock;
    ASSERT_TRUE(sock.Connect("127.0.0.1", 4000));
    SetGameConnection(&sock);
    Pinokio* p = Make(0x1234, RecordBuilder("you", 1, 1));
    p->SetGuild("small", 9999, 0, 3, 2, 0x7FFF);
    EXPECT_EQ(p->m_guildId, 9999);
    EXPECT_STREQ(p->m_guildName, "small");
    EXPECT_EQ(p->m_modelMarkKind, 0);  // ids below 10000 draw no mark
    p->SetGuild("big guild name long", 12345, 6, 1, 2, 0x7C00);
    EXPECT_STREQ(p->m_guildName, "big guild name");  // 14 characters
    EXPECT_EQ(p->m_modelMarkKind, 2);
    EXPECT_EQ(p->m_modelMarkColour, 0xFFF80000u);
    // The mark picture is missing: asked for once, with the character's id in the header.
    const std::vector<uint8_t> expected = {0xAA, 0x55, 14,   0,    0x34, 0x12, 234, 0, 8, 0,
                                           0x39, 0x30, 0,    0,    1,    0,    0,   0, 0x55, 0xAA};
    EXPECT_EQ(transport.wire().sent, expected);
    p->RequestGuildMark(12345, 6);
    EXPECT_EQ(transport.wire().sent.size(), expected.size());
    p->SetGuild("", 0, 0, 0, 0, 0);
    EXPECT_EQ(p->m_guildId, 0);
    EXPECT_EQ(p->m_modelMarkKind, 0);
    delete p;
    SetGameConnection(nullptr);
}

TEST_F(PinokioFixture, SavedGuildMarkReadsBackAsDxt3) {
    uint8_t rgb[kGuildMarkRgbBytes];
    for (int i = 0; i < kGuildMarkPixels; ++i) {
        // The last triple is pixel 0, which lands in the bottom row: make it the transparent key.
        uint8_t* t = rgb + 3 * i;
        const bool key = i == kGuildMarkPixels - 1;
        t[0] = key ? 0 : 0x10;
        t[1] = key ? 0xFF : 0x80;
        t[2] = key ? 0xFF : 0xF0;
    }
    EXPECT_FALSE(SaveGuildMark(12345, 6, rgb, kGuildMarkRgbBytes - 1));
    EXPECT_TRUE(folder.LogHas("SaveGuildMark failed"));
    // The mark file lies beside the client folder, where the client runs.
    folder.Write("client/.keep", {});
    const std::string was = platform::fs::GetCurrentDirectory();
    ASSERT_TRUE(platform::fs::SetCurrentDirectory(folder.Root() + "client"));
    ASSERT_TRUE(SaveGuildMark(12345, 6, rgb, kGuildMarkRgbBytes));
    EXPECT_TRUE(GuildMarkFileExists(12345, 6));
    platform::gfx::image::Image back;
    platform::gfx::image::ImageInfo info{};
    ASSERT_EQ(platform::gfx::image::DecodeFromFile(
                  platform::fs::ResolvePath(GuildMarkFileName(12345, 6)), &back, &info),
              platform::gfx::image::Status::Ok);
    EXPECT_EQ(info.format, platform::gfx::image::Format::DXT3);
    EXPECT_EQ(info.width, 16u);
    EXPECT_EQ(info.height, 16u);
    platform::gfx::image::Image argb;
    ASSERT_EQ(platform::gfx::image::ConvertFormat(back, platform::gfx::image::Format::A8R8G8B8,
                                                  &argb),
              platform::gfx::image::Status::Ok);
    const auto& px = argb.Surface(0, 0);
    const size_t bottomLeft = (15 * 16 + 0) * 4, top = 0;
    EXPECT_EQ(px[bottomLeft + 3], 0);  // the key triple is transparent
    EXPECT_EQ(px[top + 3], 255);
    EXPECT_NEAR(px[top + 2], 0xF0, 8);  // red
    EXPECT_NEAR(px[top + 1], 0x80, 8);
    platform::fs::SetCurrentDirectory(was);
}

TEST_F(PinokioFixture, ParserLinkMakesAndFeedsTheCharacter) {
    PinokioCharacterLink link;
    RecordBuilder rec("linked", 2, 1);
    rec.I64(R::kWeapon, 100000001);
    OBJECT* o = link.CreateCharacter(21);
    ASSERT_NE(o, nullptr);
    link.LoadCharacter(o, rec.r);
    link.ApplyEquipment(o, rec.r, 1);
    link.SetName(o, "linked");
    float at[3] = {10, 2, -4};
    o->OnMessage(PinokioMessage::kPlace, reinterpret_cast<intptr_t>(at), 0);
    auto* p = dynamic_cast<Pinokio*>(o);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->m_instance, nullptr);
    EXPECT_NE(p->m_instance->weaponAddOn, nullptr);
    EXPECT_FLOAT_EQ(p->m_instance->world._41, 10);
    const auto* world = reinterpret_cast<const platform::gfx::D3DXMATRIX*>(
        o->OnMessage(ObjectMessageKind::kPositionQuery, 0, 0));
    ASSERT_EQ(world, &p->m_instance->world);
    float pos[3] = {};
    o->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(pos), 0);
    EXPECT_FLOAT_EQ(pos[2], -4);
    delete o;
}

}  // namespace

namespace {

// The parser's own road: a stored record becomes a dressed, armed, named character through the
// installed character link, a second report refreshes it, and the removal deletes it.
TEST_F(PinokioFixture, ParserSpawnsThroughTheInstalledLink) {
    PinokioCharacterLink link;
    SetCharacterLink(&link);
    RecordBuilder rec("Spawned", 1, 1);
    rec.I64(R::kWeapon, 100000001).U16(R::kHairColour, 2);
    float pos[3] = {12, 0, -7};
    std::memcpy(rec.r + 52, pos, 12);
    std::memcpy(rec.r + 132, pos, 12);  // standing at its destination
    CharParser& parser = TheCharParser();
    parser.StorePlayerRecord(42, rec.r);
    parser.SpawnCharacter(42);
    auto* p = dynamic_cast<Pinokio*>(FindObjectByIdAndClass(42, ObjectClassId::kPlayerCharacter));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->m_name, "Spawned");
    ASSERT_NE(p->m_instance, nullptr);
    EXPECT_NE(p->m_instance->weaponAddOn, nullptr);
    EXPECT_EQ(p->m_instance->tint, 0xFFA6842Du);
    EXPECT_FLOAT_EQ(p->m_position.x, 12);
    EXPECT_EQ(parser.PlayerEntry(42)->slot, static_cast<uint32_t>(p->slotIndex));
    parser.SpawnCharacter(42);  // reported again: the same object
    EXPECT_EQ(FindObjectByIdAndClass(42, ObjectClassId::kPlayerCharacter), p);
    EXPECT_EQ(AddOnManager()->CacheSize(), 1u);
    DeleteObjectByIdAndClass(42, ObjectClassId::kPlayerCharacter);
    EXPECT_EQ(FindObjectByIdAndClass(42, ObjectClassId::kPlayerCharacter), nullptr);
    EXPECT_EQ(AddOnManager()->CacheSize(), 0u);  // every reference to the weapon was given back
    parser.RetirePlayer(42);
    ResetParserLinksForTests();
}

}  // namespace

namespace {

// The enter-game code's own-character steps: the local player, its camera, height, values and
// the equipment version that tells it to re-apply the equipment.
// The world entry's hidden-quest flag belongs to the local player it was set for: another
// local player, or none, does not see the hidden quests.
TEST_F(PinokioFixture, TheHiddenQuestFlagIsTheLocalPlayersOwn) {
    PinokioOwnCharacterLink own;
    SetOwnObjectId(3);
    Pinokio* p = Make(3, RecordBuilder("me", 1, 1));
    Pinokio* q = Make(4, RecordBuilder("next", 1, 1));
    own.MakeLocalPlayer(p);
    own.SetHiddenQuestFlag(q, true);
    EXPECT_FALSE(OwnHiddenQuestFlag());  // set for another object
    own.SetHiddenQuestFlag(p, true);
    EXPECT_TRUE(OwnHiddenQuestFlag());
    own.MakeLocalPlayer(q);
    EXPECT_FALSE(OwnHiddenQuestFlag());
    own.MakeLocalPlayer(nullptr);
    EXPECT_FALSE(OwnHiddenQuestFlag());
}

TEST_F(PinokioFixture, OwnCharacterLinkAsTheEnterGameCodeUsesIt) {
    PinokioOwnCharacterLink own;
    SetOwnObjectId(3);
    Pinokio* p = Make(3, RecordBuilder("me", 1, 1));
    own.MakeLocalPlayer(p);
    EXPECT_EQ(LocalPlayer(), p);
    OBJECT* cam = own.CreateCamera();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->classId, ObjectClassId::kCamera);
    SetGameCamera(cam);
    own.SetCameraTarget(cam, p);
    EXPECT_EQ(TheCamera()->target, p);
    // The stored height is the region set; the character stays on the height it stands on.
    const float y = own.CurrentHeight(p);
    own.SetHeight(p, 240);
    EXPECT_EQ(p->m_regionMask, 240);
    own.SetHeight(p, 12);
    EXPECT_EQ(p->m_regionMask, 15);
    EXPECT_FLOAT_EQ(own.CurrentHeight(p), y);
    own.CopyEntryValues(p, 4, 5, 33, 0);
    EXPECT_EQ(p->m_level, 33);
    EXPECT_TRUE(own.StoreEquipmentVersion(p, 7));
    EXPECT_FALSE(own.StoreEquipmentVersion(p, 7));
    own.SetSecondName(p, true, "alias", 9);
    EXPECT_EQ(p->m_secondName, "alias");
    EXPECT_EQ(own.LookKind(p), 1);
    own.SetMapFlag(0);
    EXPECT_EQ(p->m_showWeapon, 0);
    own.StartMotionNow(p, 103);
    EXPECT_EQ(p->m_lastMotion, 103);
    own.MakeLocalPlayer(nullptr);
    EXPECT_EQ(LocalPlayer(), nullptr);
    delete p;
}

}  // namespace

namespace {

TEST_F(PinokioFixture, RestCoupleAndWarMotions) {
    WriteMotion("MFK0820.ani");
    WriteMotion("MFK0823.ani");
    WriteMotion("MFK0822.ani");
    WriteMotion("MFK0829.ani");
    Pinokio* p = Make(8, RecordBuilder("her", 2, 1));
    p->PlayRestMotion(false);
    EXPECT_EQ(p->m_lastMotion, 820);
    AniRecord* rest = p->m_currentAni;
    p->m_instance->time = 300;
    p->PlayRestMotion(false);  // the same name: not bound again
    EXPECT_EQ(p->m_currentAni, rest);
    EXPECT_FLOAT_EQ(p->m_instance->time, 300);
    p->PlayRestMotion(true);
    EXPECT_EQ(p->m_lastMotion, 823);
    p->PlayCoupleMotion(nullptr);
    EXPECT_EQ(p->m_lastMotion, 822);
    EXPECT_EQ(p->m_actionState, 7);
    EXPECT_EQ(p->m_actionStep, 116);
    p->PlayWarMotion();
    EXPECT_EQ(p->m_lastMotion, 829);
    EXPECT_EQ(p->m_instance->playMode, kPlayOnce);
    EXPECT_EQ(p->m_actionState, 14);
    delete p;
    Pinokio* m = Make(9, RecordBuilder("him", 1, 1));
    m->PlayRestMotion(true);  // a man rests in the stand
    EXPECT_EQ(m->m_lastMotion, 101);
    delete m;
}

}  // namespace
