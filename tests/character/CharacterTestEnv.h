/*
 * Builds on disk what a character needs, then makes characters from raw look records. SetUp writes
 * bones, skins, motions, add-ons and part tables into the scratch folder before it creates the two
 * managers on the fake device. A test fills a RecordBuilder and passes it to Make, which decodes
 * the bytes and has the new Pinokio load its model and equipment. Managers, animations, camera and
 * frame clock are process-wide, so TearDown resets them for the next test.
 */
#pragma once
// A small world for the character tests: an install folder with a three-bone biped of body kinds
// 1 and 2, class 1 (skeleton, five skins of number 1, the stand and walk animations), a weapon
// add-on, the model and add-on managers on the fake device, the motion tables, and the game
// globals put back afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/MotionTables.h"
#include "character/Camera.h"
#include "character/Pinokio.h"
#include "fakes/CoreDevice.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "model/AddOn.h"
#include "model/AniContainer.h"
#include "model/BinContainer.h"
#include "model/D3DModel.h"
#include "model/ModelTestData.h"
#include "net/CharParser.h"
#include "platform/base/MessageBox.h"
#include "world/map/MapNumbers.h"

namespace chartest {

using modelfiles::Bytes;

// Pairs of bone name and parent name, where an empty parent marks the root. The skeleton files and
// WriteMotion both read this list, so a motion has one track for each bone of the skeleton.
inline const std::vector<std::pair<std::string, std::string>>& Bones() {
    static const std::vector<std::pair<std::string, std::string>> b = {
        {"Bip01", ""}, {"Bip01 Spine1", "Bip01"}, {"dummy_weapon", "Bip01 Spine1"}};
    return b;
}

// A weapon add-on: a box from 1 below the grip to 8 above.
inline Bytes WeaponFile() {
    AddOnFile f;
    f.material[0] = f.material[1] = f.material[2] = f.material[3] = 1.0f;
    f.texture = "weapon.dds";
    f.header.boundsMin[1] = -1.0f;
    f.header.boundsMax[1] = 8.0f;
    // One triangle with corners (0,-1,0), (1,8,0) and (2,-1,0). The header bounds are set by hand,
    // so their y range of -1 to 8 must be changed together with these corners.
    for (int i = 0; i < 3; ++i) {
        const float p[3] = {float(i), float(i == 1 ? 8 : -1), 0}, n[3] = {0, 0, 1};
        PutAddOnPlainVertex(f.vertices, p, n, 0, 0);
    }
    f.vertexCount = 3;
    f.indices = {0, 1, 2};
    return WriteAddOnFile(f);
}

// A look record of the parser's layout.
struct RecordBuilder {
    // Starts as zeros, so a field the test does not set reads as 0. The name fills the first 15
    // bytes, cut if longer and padded with zeros if shorter.
    uint8_t r[kCharacterRecordSize] = {};
    RecordBuilder(const char* name, int sex, int cls) {
        std::strncpy(reinterpret_cast<char*>(r), name, 15);
        r[CharacterLookRecord::kSex] = static_cast<uint8_t>(sex);
        r[CharacterLookRecord::kClass] = static_cast<uint8_t>(cls);
    }
    // The setters return the builder so that calls can be chained. The offset is not checked: the
    // caller keeps the offset plus the value's width within kCharacterRecordSize.
    RecordBuilder& U8(int at, uint8_t v) {
        r[at] = v;
        return *this;
    }
    RecordBuilder& U16(int at, uint16_t v) {
        // Copied bytewise because the offset need not be aligned for the type.
        std::memcpy(r + at, &v, 2);
        return *this;
    }
    RecordBuilder& I32(int at, int32_t v) {
        std::memcpy(r + at, &v, 4);
        return *this;
    }
    RecordBuilder& I64(int at, int64_t v) {
        std::memcpy(r + at, &v, 8);
        return *this;
    }
    // Decodes the bytes as they stand at this call, so set the fields first.
    CharacterLookRecord Look() const { return CharacterLookRecord::Read(r, kCharacterRecordSize); }
};

struct CharacterWorld : ::testing::Test {
    modeltest::InstallFolder folder;
    fakes::CoreDevice dev;

    void SetUp() override {
        FillMotionTables();
        platform::base::ClearRecordedMessageBoxes();
        for (int kind : {1, 2}) {
            const char k = BodyKindLetter(kind);
            folder.Write(std::string("datas/bone/Bone") + k + "K.bon",
                         modelfiles::WriteBon(modeltest::Skeleton(Bones())));
            for (int slot = 0; slot < 5; ++slot) {
                // SkinFileName turns this description into the file name, so the names follow the
                // rule of the model code instead of being spelled out here.
                ModelPartDesc d;
                d.partSlot = slot, d.bodyKind = kind, d.classIndex = 1, d.number = 1;
                folder.Write("datas/mesh/" + SkinFileName(d, true),
                             modelfiles::WriteSkin(modeltest::Skin(2)));
            }
            for (int motion : {101, 103, 104, 122})
                WriteMotion(std::string("M") + k + "K" + Four(motion) + ".ani");
        }
        folder.Write("datas/mesh/WCK001.mdl", WeaponFile());
        // Both tables exist but hold no records. A test that needs a record rewrites the file and
        // then sets a new D3DModel, as the emote fixture does.
        const Bytes emptyTable = modelfiles::WritePartTable({}, true);
        folder.Write("datas/Scriptor/wonjak.cfg", emptyTable);
        folder.Write("datas/Scriptor/NewArmor.cfg", emptyTable);
        folder.Write("datas/mesh/WCE037.mdl", WeaponFile());
        ModelDeviceCaps caps;
        caps.vertexShaders = true;
        // The fixture keeps no pointer to either manager and does not delete them; TearDown only
        // sets both back to null.
        SetModelManager(new D3DModel(dev.device, caps));
        SetAddOnManager(new D3DAddOn(dev.device, kRenderModeShader, true));
        ResetCameraSharedForTests();
    }
    void TearDown() override {
        // Goes first, while the managers and game globals are still in place. The check covers
        // tests that made no camera.
        if (CAM* c = TheCamera())
            delete c;
        SetAddOnManager(nullptr);
        SetModelManager(nullptr);
        Animations().Clear();
        ResetGameGlobalsForTests();
        ResetMapNumbersForTests();
        ResetCameraSharedForTests();
        SetCameraInputSource(nullptr);
        platform::base::ClearRecordedMessageBoxes();
        // Some tests set a frame length by hand, and it would otherwise carry over into the next
        // one.
        GetFrameClock().deltaSeconds = 0;
    }
    // Pads with zeros to four digits, as the motion file names need: 101 becomes "0101".
    static std::string Four(int n) {
        char b[8];
        std::snprintf(b, sizeof b, "%04d", n);
        return b;
    }
    void WriteMotion(const std::string& name) const {
        modelfiles::AniFile a = modelfiles::AniFile::WithHeader(320, 0);
        for (const auto& [bone, parent] : Bones()) {
            modelfiles::AniFileTrack t;
            t.bone = bone;
            // The two keys differ only in their first number, 0 and 640, so the bone keeps one
            // pose through the whole motion.
            t.positions = {{0, 0, 1, 0}, {640, 0, 1, 0}};
            t.rotations = {{0, 0, 1, 0, 0}, {640, 0, 1, 0, 0}};
            a.tracks.push_back(t);
        }
        folder.Write("datas/animation/" + name, modelfiles::WriteAni(a));
    }
    // A character made as the parser makes one: object id, then the look and the equipment.
    Pinokio* Make(int32_t id, const RecordBuilder& rec) {
        // The caller must delete the character; TearDown does not.
        auto* p = new Pinokio;
        p->objectId = id;
        const CharacterLookRecord look = rec.Look();
        p->LoadCharacter(look);
        p->ApplyEquipment(look, true);
        return p;
    }
};

}  // namespace chartest
