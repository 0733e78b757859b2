// What the inventory answers for the own character's weapon: the special-monster check and the
// weapon look's reload read the weapon slot, and the game start lets an item-use lock go.
#include "InventoryFixture.h"

#include <filesystem>
#include <fstream>

#include "app/ClientHooks.h"
#include "app/ItemActionLink.h"
#include "app/Startup.h"
#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "fakes/CoreDevice.h"
#include "fakes/RecordingObject.h"
#include "framework/GameGlobals.h"
#include "model/AddOn.h"
#include "model/BinContainer.h"
#include "model/D3DModel.h"
#include "framework/Log.h"

namespace invtest {
namespace {

class WeaponLinks : public InventoryTest {
public:
    PinokioFightLinks savedFight = PinokioFight();
    ItemActionLinkSet savedAction = ItemActionLinks();

    WeaponLinks() {
        Build();
        me.objectId = static_cast<int32_t>(ownId);
        me.m_look.classIndex = 2;  // class letter 'S'
        me.m_instance = &instance;
        SetLocalPlayer(&local);
    }
    ~WeaponLinks() override {
        me.m_instance = nullptr;
        SetLocalPlayer(nullptr);
        SetAddOnManager(nullptr);
        ResetStartupValuesForTests();
        SetItemUseLock(0);
        PinokioFight() = savedFight;
        ItemActionLinks() = savedAction;
    }
    // A three-vertex add-on under the install folder's mesh folder.
    void WriteWeapon(const std::string& name) const {
        AddOnFile f;
        for (int i = 0; i < 3; ++i) {
            const float p[3] = {float(i), 1, 0}, n[3] = {0, 0, 1};
            PutAddOnPlainVertex(f.vertices, p, n, 0, 0);
        }
        f.vertexCount = 3;
        f.indices = {0, 1, 2};
        const auto bytes = WriteAddOnFile(f);
        const std::filesystem::path dir = log.Dir() / "datas" / "mesh";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    void UseInstallFolder() {
        const std::string root = log.Dir().string() + "/";
        safe_strcpy(InstallRoot(), root.c_str(), kInstallRootSize);
        SetAddOnManager(new D3DAddOn(device.device, kRenderModeShader, true));
    }

    Pinokio me;
    fakes::FakeLocalPlayer local{&me};
    ModelInstance instance;
    fakes::CoreDevice device;
};

// Only the weapon slot's item is checked against the special monsters.
TEST_F(WeaponLinks, TheSpecialMonsterCheckReadsTheWeaponSlot) {
    const auto& check = PinokioFight().specialCheckItem;
    ASSERT_TRUE(check);
    EXPECT_EQ(check(), 0);
    EquipList->InsertSlot(ItemClass::ItemClassFromId(200100005, 1, 201, 12), 12);
    EXPECT_EQ(check(), 0) << "the ammunition slot is not the weapon's";
    EquipList->InsertSlot(ItemClass::ItemClassFromId(200100007, 1, 202, 3), 3);
    EXPECT_EQ(check(), 200100007);
    EquipList->Clear();
    EXPECT_EQ(check(), 0);
}

// The look's end puts the named model on the own character and gives the one it wore back; a
// file that does not load keeps the worn model.
TEST_F(WeaponLinks, TheWeaponLookReloadsTheOwnModelsWeapon) {
    const auto& letter = HudBuffLinks().ownModelLetter;
    const auto& reload = HudBuffLinks().reloadWeapon;
    ASSERT_TRUE(letter && reload);
    EXPECT_EQ(letter(), 'S');
    UseInstallFolder();
    WriteWeapon("WCS001.mdl");
    WriteWeapon("S_WCS005.mdl");
    AddOnMesh* worn = AddOnManager()->Load("WCS001.mdl");
    ASSERT_NE(worn, nullptr);
    AddOnManager()->Load("WCS001.mdl");  // the test's own reference keeps it readable
    instance.weaponAddOn = worn;
    const int32_t uses = worn->useCount;

    reload("S_WCS005.mdl");
    ASSERT_NE(instance.weaponAddOn, nullptr);
    EXPECT_NE(instance.weaponAddOn, worn);
    EXPECT_NE(instance.weaponAddOn->name.find("S_WCS005.mdl"), std::string::npos);
    EXPECT_EQ(worn->useCount, uses - 1) << "the worn model was given back";

    AddOnMesh* look = instance.weaponAddOn;
    reload("S_WCS404.mdl");
    EXPECT_EQ(instance.weaponAddOn, look) << "no such file: the model stays";
    SetLocalPlayer(nullptr);
    reload("WCS001.mdl");
    EXPECT_EQ(instance.weaponAddOn, look) << "no own character";
    AddOnManager()->Release(look);
    instance.weaponAddOn = nullptr;
    AddOnManager()->Release(worn);
}

// The game start lets go of an item-use lock a window left set: the grids take uses again.
TEST_F(WeaponLinks, TheGameStartReleasesTheItemUseLock) {
    SetItemUseLock(1);
    ClientNet().ClearItemActionBusy();
    EXPECT_EQ(ItemUseLock, 0);
}

}  // namespace
}  // namespace invtest
