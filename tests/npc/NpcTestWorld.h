#pragma once
// A small world for the NPC tests: an install folder with monster models (a three-bone skeleton,
// one skin and one texture per number, the motions asked for), the model manager on the fake
// device, the NPC table rows, and everything put back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "character/HitNumber.h"
#include "character/MotionNames.h"
#include "fakes/CoreDevice.h"
#include "framework/EntityManager.h"
#include "framework/FrameClock.h"
#include "framework/GameDataTables.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/AddOn.h"
#include "model/AniContainer.h"
#include "model/BinContainer.h"
#include "model/CharacterModel.h"
#include "framework/CResourceMgr.h"
#include "model/D3DModel.h"
#include "model/ModelTestData.h"
#include "net/CharParser.h"
#include "npc/FlyingOBJ.h"
#include "npc/NPC1.h"
#include "npc/NpcLinks.h"
#include "npc/NpcStates.h"

namespace npctest {

using modelfiles::Bytes;

// A world object that answers its position and records the hits it gets.
class Body final : public OBJECT {
public:
    Body(int32_t cls, int32_t id, float x, float z) : OBJECT(cls, false), x_(x), z_(z) {
        objectId = id;
        layer = kNoLayer;
        world_._41 = x, world_._43 = z;
    }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override {
        if (kind == ObjectMessageKind::kPositionQuery) {
            if (param == 0)
                return reinterpret_cast<intptr_t>(&world_);
            auto* p = reinterpret_cast<float*>(param);
            p[0] = x_, p[1] = 0, p[2] = z_;
            return 1;
        }
        if (kind == 1025) {
            const auto* d = reinterpret_cast<const HitDetail*>(extra);
            damages.push_back(d ? d->damage : -1);
        }
        return 0;
    }
    std::vector<int32_t> damages;

private:
    float x_, z_;
    modelfiles::Matrix world_ = modelfiles::IdentityMatrix();
};

// The terrain's move test of an open field: every step is allowed.
struct OpenField final : NpcStateWorldLink {
    int TestMove(const float*, const float* to, float* out, int32_t*, const float*, bool) override {
        out[0] = to[0], out[1] = to[1], out[2] = to[2];
        return 1;
    }
};

struct NpcWorld : ::testing::Test {
    OpenField field;
    modeltest::InstallFolder folder;
    fakes::CoreDevice dev;
    std::vector<int32_t> touchedIds;

    void SetUp() override {
        ModelDeviceCaps caps;
        caps.vertexShaders = true;
        SetModelManager(new D3DModel(dev.device, caps));
        GameData().SizeTables();
        GetFrameClock().deltaSeconds = 0;
        SetNpcStateWorldLink(&field);
    }
    void TearDown() override {
        for (int i = 0; i < kObjectListSize; ++i) {
            OBJECT* o = ObjectAt(i);
            if (dynamic_cast<NPC1*>(o) || dynamic_cast<HitNumber*>(o) ||
                dynamic_cast<FlyingOBJ*>(o) || dynamic_cast<Body*>(o))
                delete o;
        }
        for (int32_t id : touchedIds)
            if (NpcRecordEntry* e = TheCharParser().NpcEntry(id))
                *e = NpcRecordEntry{};
        ClearObjectMessageQueue();
        ResetHitNumberSharedForTests();
        EntityManager::GetInstance().Reset();
        NpcEffects() = NpcEffectLinks{};
        NpcInterface() = NpcInterfaceLinks{};
        SetNpcStateWorldLink(nullptr);
        SetModelManager(nullptr);
        Animations().Clear();
        ResetGameData();
        GetFrameClock().deltaSeconds = 0;
    }

    static ModelPartDesc Desc(int number) {
        ModelPartDesc d;
        d.bodyKind = 3, d.classIndex = 1, d.number = number, d.monster = 1;
        return d;
    }
    // A monster: its skeleton, skin and texture, and the given motions, each `ticks` long with
    // hit frames at the given times; the walk (22) moves its root `travel` units along -z.
    void WriteMonster(int number, const std::vector<int>& motions, int ticks = 4800,
                      std::vector<int32_t> hitTimes = {}, float travel = 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "datas/bone/BoneN%05d.bon", number);
        folder.Write(buf, modelfiles::WriteBon(modeltest::Skeleton(
                              {{"Bip01", ""}, {"Bip01 Spine", "Bip01"}, {"Bip01 Head", "Bip01 Spine"}})));
        folder.Write("datas/mesh/" + SkinFileName(Desc(number), true),
                     modelfiles::WriteSkin(modeltest::Skin(2)));
        for (int m : motions)
            WriteMotion(number, m, ticks, hitTimes, m == 22 ? travel : 0);
    }
    void WriteMotion(int number, int motion, int ticks, const std::vector<int32_t>& hitTimes,
                     float travel) const {
        modelfiles::AniFile a = modelfiles::AniFile::WithHeader(0, 0);
        modelfiles::SetHeaderI32(a.headerBlock.data(), modelfiles::kAniMarkCountOffset,
                                 static_cast<int32_t>(hitTimes.size()));
        for (size_t i = 0; i < hitTimes.size(); ++i)
            modelfiles::SetHeaderI32(a.headerBlock.data(),
                                     modelfiles::kAniHitTimesOffset + 4 * static_cast<int>(i),
                                     hitTimes[i]);
        float y = 0;
        for (const char* bone : {"Bip01", "Bip01 Spine", "Bip01 Head"}) {
            modelfiles::AniFileTrack t;
            t.bone = bone;
            const float z = y == 0 ? -travel : 0;
            t.positions = {{0, 0, y ? 1.0f : 0.0f, 0}, {ticks, 0, y ? 1.0f : 0.0f, z}};
            t.rotations = {{0, 0, 1, 0, 0}, {ticks, 0, 1, 0, 0}};
            a.tracks.push_back(t);
            y += 1;
        }
        folder.Write("datas/animation/" + MakeMotionFileName(Desc(number), motion),
                     modelfiles::WriteAni(a));
    }
    // An NPC table row: number, attack kind and the first function kind.
    static void TableRow(int index, int32_t number, uint8_t attackKind, int32_t grade = 0) {
        Table7860Record& r = GameData().table7860[static_cast<size_t>(index)];
        std::memset(r.bytes, 0, sizeof r.bytes);
        std::memcpy(r.bytes + NpcDataField::kNumber, &number, 4);
        r.bytes[NpcDataField::kAttackKind] = attackKind;
        std::memcpy(r.bytes + NpcDataField::kFunctionKinds, &grade, 4);
    }
    // An NPC made as the parser's record road makes it, standing at (x, z) with 100 HP.
    NPC1* Make(int32_t id, int32_t number, float x = 0, float z = 0, float dirX = 0,
               float dirZ = 1) {
        touchedIds.push_back(id);
        auto* n = new NPC1(id - kFirstNpcId, kNpcLayer, kNpcClass);
        EntityManager::GetInstance().RegisterEntity(n);
        n->objectId = id;
        n->LoadModel(number);
        n->InitStateMachine();
        const float p[3] = {x, 0, z};
        n->OnMessage(NpcMessage::kPlace, reinterpret_cast<intptr_t>(p), 0);
        uint8_t rec[68] = {};
        const int32_t hp = 100;
        std::memcpy(rec + 8, &hp, 4);
        std::memcpy(rec + 12, &hp, 4);
        std::memcpy(rec + 32, &dirX, 4);
        std::memcpy(rec + 36, &dirZ, 4);
        n->ApplyStatus(rec);
        if (NpcRecordEntry* e = TheCharParser().NpcEntry(id))
            e->record[4] = 1;
        return n;
    }
    // Frames of dt seconds: the update and the draw pass, as the main loop runs them.
    static void Frames(NPC1* n, int count, float dt) {
        GetFrameClock().deltaSeconds = dt;
        for (int i = 0; i < count; ++i) {
            n->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
            n->OnMessage(ObjectMessageKind::kDraw, 0, 0);
        }
    }
    static std::vector<HitNumber*> HitNumbers() {
        std::vector<HitNumber*> v;
        for (int i = 0; i < kObjectListSize; ++i)
            if (auto* h = dynamic_cast<HitNumber*>(ObjectAt(i)))
                v.push_back(h);
        return v;
    }
};

}  // namespace npctest
