/*
 * Declares a fake world that a test steers through public fields and reads back as text. Fields
 * such as cameraMode, cloneMax or warSide are answers to set before the parser runs; calls and the
 * last... members hold what it did. World and objects refer to each other: each WorldObject writes
 * through its reference to the world, and the world tracks it in live. The world must therefore
 * outlive its objects, which its destructor ensures by deleting those that remain.
 */
#pragma once
#include <cstdio>
// A recording world for the character packet parser: it implements every link table the parser
// reaches (characters, NPCs, pets, ground items, effects, terrain, windows), makes objects of the
// right class ids that answer the position query and take the place message, and logs every
// call as one short text. Installed for its lifetime; the objects it made and that still live
// are deleted with it.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "net/CharParserLinks.h"

namespace fakes {

// Needed ahead of its definition because WorldObject holds a reference to it.
class RecordingWorld;

class WorldObject : public OBJECT {
public:
    WorldObject(RecordingWorld& world, int32_t cls, std::string name);
    ~WorldObject() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Used up to and including the destructor, which logs and cleans up through it.
    RecordingWorld& world;
    // Starts the lines logged for this object, so tests should give distinct names.
    std::string name;
    // x is at index 0 and z at index 2. Walk and move messages are logged but do not change it.
    float pos[3] = {0, 0, 0};
    // Set by CreateClone() and LoadModel(), and returned by KindOf(); 0 until then.
    int32_t kind = 0;
    // Both stay 0 until SetupGroundItem() fills them.
    int32_t key1 = 0, key2 = 0;  // ground items
    // Written by SetGuild() and returned by GuildIdOf().
    uint32_t guild = 0;
    // Not owned; it is set to null when the linked pet is destroyed.
    OBJECT* pet = nullptr;  // characters: the linked pet
    int typeAnswer = 0;
    int drawState = 0;  // the answer to 1039
    // Answers the height query message only; HeightOf() and TopHeight() have their own values.
    int heightAnswer = 0;
    // Clear() on the world does not empty this list.
    std::vector<int> messages;  // kinds received
};

// One object serves all six interfaces, so calls from different links land in one list in the
// order they were made.
class RecordingWorld : public CharacterLink,
                       public NpcLink,
                       public ParserEffectLink,
                       public ParserWorldLink,
                       public ParserWindowsLink,
                       public LocalPlayerLink {
public:
    RecordingWorld();
    ~RecordingWorld() override;

    // The own character (class 49) at a position, installed as the local player.
    WorldObject* MakeOwnCharacter(int32_t id, float x, float z);
    // A terrain object (class 5) so that the one-second tick runs the scan.
    WorldObject* MakeTerrain();

    // One entry per note, oldest first.
    std::vector<std::string> calls;
    void Note(const std::string& s) { calls.push_back(s); }
    // Counts whole-line matches, so "CreatePet 1" does not match "CreatePet 12".
    int Count(const std::string& s) const;
    bool Has(const std::string& s) const { return Count(s) > 0; }
    int CountPrefix(const std::string& prefix) const;
    // Forgets the lines only; objects, preset answers and the last... values stay. Useful after
    // setup, to check just the next packet.
    void Clear() { calls.clear(); }

    // Filled and emptied by the WorldObject constructor and destructor, not by the factories. The
    // set is ordered by address, so the final deletions need not follow creation order.
    std::set<WorldObject*> live;
    // Not owning; the object is in live as well, and its destructor resets this to null.
    WorldObject* own = nullptr;
    int cameraMode = 0;
    // -1 stands for no selection, which is what ClearSelectedCharacter() stores.
    int32_t selectedCharacter = -1;
    // Result of PetCreate(); set it to false to exercise the caller's failure path.
    bool petCreateOk = true;
    bool effectManager = true;
    int dungeonKind = 0;
    // Returned by TopHeight() for any object and position.
    float topHeight = 1.5f;
    int cloneMax = -1;
    bool hitPattern = false;

    // LocalPlayerLink.
    OBJECT* PlayerObject() override;
    int32_t SelectedTargetSlot() const override { return targetSlot; }
    // Changes the slot without a note, so check targetSlot itself and not the list.
    void SetSelectedTargetSlot(int32_t slot) override { targetSlot = slot; }
    int32_t targetSlot = kNoSlot;

    // CharacterLink.
    OBJECT* CreateCharacter(int32_t id) override;
    void LoadCharacter(OBJECT*, const uint8_t*) override;
    void ApplyEquipment(OBJECT*, const uint8_t*, int mode) override;
    void SetName(OBJECT*, const char* name) override;
    void SetGuild(OBJECT*, const char*, uint32_t id, int16_t, uint8_t, uint16_t, uint16_t) override;
    void SetPlateMarks(OBJECT*, bool on) override;
    void SetSide(OBJECT*, int side) override;
    void CopyValues(OBJECT*, const CharacterCopy&) override;
    void SetItemBuff(OBJECT*, int buffId, bool add) override;
    void SetGradeUpEffect(OBJECT*, bool on) override;
    void SetCaption(OBJECT*, int32_t signId, const char* text) override;
    void SetEffectSet(OBJECT*, int set) override;
    void SetMoveMode(OBJECT*, int mode) override;
    void SetMoveStyle(OBJECT*, int style) override;
    void StartSkillAction(OBJECT*, int kind) override;
    void SetRemainSeconds(OBJECT*, int32_t ms) override;
    bool TakeEchoFlag(OBJECT*) override;
    void SetModelScale(OBJECT*, float scale) override;
    void SetStatusB(OBJECT*, int32_t v) override;
    void SetNameColor(OBJECT*, uint32_t argb) override;
    uint32_t GuildIdOf(OBJECT*) override;
    void SetGuildMark(OBJECT*, int16_t mark) override;
    void AddDebuffIcon(OBJECT*, int32_t id) override;
    void RemoveDebuff(OBJECT*, int32_t id) override;
    OBJECT* PetOf(OBJECT*) override;
    void SetPetLink(OBJECT* owner, OBJECT* pet) override;
    // The same 7 for whatever object is passed, null included.
    int32_t HeightOf(OBJECT*) override { return 7; }
    void SetOwnDeath(OBJECT*, int size, bool a, bool b, uint16_t c) override;
    void StartHitTimer(OBJECT*, int ms) override;
    int CameraMode() override { return cameraMode; }
    int32_t SelectedCharacterId() override { return selectedCharacter; }
    void ClearSelectedCharacter() override;

    // NpcLink.
    OBJECT* CreateNpc(int kindClass, int32_t entityId) override;
    OBJECT* CreateClone(int32_t kind, int32_t entityId) override;
    OBJECT* CreatePet(int32_t petId) override;
    OBJECT* CreateGroundItem() override;
    void RegisterEntity(OBJECT*) override;
    void LoadModel(OBJECT*, int32_t kind) override;
    void InitStateMachine(OBJECT*) override;
    void ApplyStatus(OBJECT*, const uint8_t*) override;
    void SetStateMask(OBJECT*, int32_t) override;
    void SetStone(OBJECT*, bool) override;
    int32_t KindOf(OBJECT*) override;
    void SetHitPoints(OBJECT*, int32_t, int32_t) override;
    void SetStun(OBJECT*, int a, int b) override;
    bool PetCreate(OBJECT*, int32_t, int kind, int32_t, const char* name, uint16_t,
                   uint16_t) override;
    void SetupGroundItem(OBJECT*, float x, float h, float z, const GroundItemData&) override;
    bool GroundItemKeys(OBJECT*, int32_t& k1, int32_t& k2) override;
    void ClearPickupRequest(OBJECT*) override;
    int CloneMaxCount(int) override { return cloneMax; }
    bool CloneSpawnPoint(int, int index, float& x, float& z) override;
    // A fixed kind, whatever the argument, that tests can look for in later lines.
    int32_t CloneKind(int) override { return 777; }

    // ParserEffectLink.
    bool ManagerExists() override { return effectManager; }
    void NotifyGroundItem(int kind, const int32_t* words) override;
    void CreateSimpleEffect(const float*, int number) override;
    void CreateGradeUp(OBJECT*) override;

    // ParserWorldLink.
    float TopHeight(OBJECT*, float, float, float) override { return topHeight; }

    // ParserWindowsLink.
    void AddSysMessage(int text, int channel) override;
    void ClearOwnPetFlag() override { Note("ClearOwnPetFlag"); }
    bool HitPatternOption() override { return hitPattern; }
    void PlayNpcEvent(int32_t kind, int dead) override;
    int DungeonNpcKind(int32_t) override { return dungeonKind; }

    // The rest of the links: each call is logged with its object's name.
    void SetTitles(OBJECT* o, const uint8_t* t) override {
        // Keeps the pointer and not the bytes, so read it only while the caller's buffer still
        // exists.
        lastTitles = t;
        Note(Name(o) + " SetTitles");
    }
    void SetEffectSetB(OBJECT* o, bool on) override { Note(Name(o) + " SetEffectSetB " + B(on)); }
    void SetStripFlag(OBJECT* o) override { Note(Name(o) + " SetStripFlag"); }
    void SetGradeEffects(OBJECT* o, uint8_t a, int b, uint8_t c, uint8_t d, int32_t e) override {
        // The line carries just the object's name; the five values are found here, in argument
        // order.
        lastGradeEffects = {a, b, c, d, e};
        Note(Name(o) + " SetGradeEffects");
    }
    void ResetSecondMoveFlag(OBJECT* o) override { Note(Name(o) + " ResetSecondMoveFlag"); }
    void ShowMeditation(OBJECT* o, int pose) override {
        Note(Name(o) + " ShowMeditation " + std::to_string(pose));
    }
    void SetCountdownActive(OBJECT* o, bool on) override {
        Note(Name(o) + " SetCountdownActive " + B(on));
    }
    void SetSideMark(OBJECT* o, int mark) override {
        Note(Name(o) + " SetSideMark " + std::to_string(mark));
    }
    // The last argument is not logged, so a test can check only the side.
    void DressSide(OBJECT* o, uint8_t side, int8_t) override {
        Note(Name(o) + " DressSide " + std::to_string(side));
    }
    void Redress(OBJECT* o) override { Note(Name(o) + " Redress"); }
    void SetRiding(OBJECT* o, int32_t v) override {
        Note(Name(o) + " SetRiding " + std::to_string(v));
    }
    void SetStatusA(OBJECT* o, int32_t v) override {
        Note(Name(o) + " SetStatusA " + std::to_string(v));
    }
    void SetOnOffFlag(OBJECT* o, bool on) override { Note(Name(o) + " SetOnOffFlag " + B(on)); }
    void SetStatusByte(OBJECT* o, int16_t v) override {
        Note(Name(o) + " SetStatusByte " + std::to_string(v));
    }
    // The note leaves out the final argument: on with value 3 gives "own SetMarkC 1 3".
    void SetMarkC(OBJECT* o, bool on, int32_t v, uint32_t) override {
        Note(Name(o) + " SetMarkC " + B(on) + " " + std::to_string(v));
    }
    // Logs guild and mark only; the image bytes are not read.
    void SaveGuildMark(uint32_t guild, int16_t mark, const uint8_t*) override {
        Note("SaveGuildMark " + std::to_string(guild) + " " + std::to_string(mark));
    }
    // One answer for all objects. ClearPetCommand() only logs and leaves petCommand as the test
    // set it.
    bool PetCommandActive(OBJECT*) override { return petCommand; }
    void ClearPetCommand(OBJECT* o) override { Note(Name(o) + " ClearPetCommand"); }
    void StartCasting(OBJECT* o, const uint8_t*) override { Note(Name(o) + " StartCasting"); }
    void CancelCasting(OBJECT* o) override { Note(Name(o) + " CancelCasting"); }
    void AddWarMapMarker(OBJECT* o) override { Note(Name(o) + " AddWarMapMarker"); }
    void SetAura(OBJECT* o, bool on) override { Note(Name(o) + " SetAura " + B(on)); }
    // Only the count is logged; none of the three arrays is read, so their contents do not matter
    // here.
    void SetAreaTargets(OBJECT* o, int n, const uint16_t*, const int32_t*,
                        const int32_t*) override {
        Note(Name(o) + " SetAreaTargets " + std::to_string(n));
    }
    // Names both objects, for example "npc5 BindToCharacter char7 2".
    void BindToCharacter(OBJECT* npc, OBJECT* ch, int rings) override {
        Note(Name(npc) + " BindToCharacter " + Name(ch) + " " + std::to_string(rings));
    }
    void AttachTeamEffect(OBJECT* o, int side) override {
        Note(Name(o) + " AttachTeamEffect " + std::to_string(side));
    }
    void PlaceDoor(OBJECT* o, float x, float z) override {
        char b[64];
        // Uses the same %g form as the other coordinates, so 10.0 and 20.5 give " PlaceDoor 10
        // 20.5".
        std::snprintf(b, sizeof b, " PlaceDoor %g %g", static_cast<double>(x),
                      static_cast<double>(z));
        Note(Name(o) + b);
    }
    void SetPetOwnerName(OBJECT* o, const char* name) override {
        Note(Name(o) + " SetPetOwnerName " + name);
    }
    void SetPetLoyalty(OBJECT* o, int v) override {
        Note(Name(o) + " SetPetLoyalty " + std::to_string(v));
    }
    void AttachObjectEffect(int32_t slot) override {
        Note("AttachObjectEffect " + std::to_string(slot));
    }
    void CreateHitPattern(OBJECT* t, OBJECT* npc) override {
        Note("CreateHitPattern " + Name(t) + " " + Name(npc));
    }
    // Ignores the point it is given and returns the preset value.
    int TestPovSet(float, float, float) override { return povBlocked; }
    bool IsMapSet21001(int) override { return dungeonMap; }
    // Shares its start with AddSysMessage(): text 5, argument 3, channel 1 gives "SysMessage 5
    // with 3 1", so CountPrefix("SysMessage 5") counts both forms.
    void AddSysMessageWith(int text, int arg, int channel) override {
        Note("SysMessage " + std::to_string(text) + " with " + std::to_string(arg) + " " +
             std::to_string(channel));
    }
    // to_string promotes the int8_t to int, so a grade of 4 is logged as "4" and not as a
    // character.
    void StoreOwnJobGrade(int8_t g) override { Note("StoreOwnJobGrade " + std::to_string(g)); }
    bool WarOverlayExists() override { return warOverlay; }
    int WarOverlaySide() override { return warSide; }
    int WarOverlayTeam() override { return 1; }
    // The mask keeps the index inside the two entries: 0 and 2 read the first, 1 and 3 the second.
    int32_t SideBearer(int which) override { return sideBearers[which & 1]; }
    bool GuildWarWindowExists() override { return guildWarWindow; }
    void RemoveWarEffectEntry(int32_t id) override {
        Note("RemoveWarEffectEntry " + std::to_string(id));
    }
    void BroadcastGuildMarkNotice(int text, int code) override {
        Note("GuildMarkNotice " + std::to_string(text) + " " + std::to_string(code));
    }

    // The last values some calls were given, beyond what their notes show.
    const uint8_t* lastTitles = nullptr;
    // 64-bit entries hold the mixed signed and unsigned arguments without changing their values.
    std::vector<int64_t> lastGradeEffects;
    std::vector<int64_t> lastGuild;  // id, the int16 at 36, the byte at 35, 168, 170
    // The whole structure from the latest CopyValues() call, whose note shows only riding and
    // height.
    CharacterCopy lastCopy;

    bool petCommand = false;
    int povBlocked = 0;
    bool dungeonMap = false;
    bool warOverlay = false;
    int warSide = 0;
    // Both start at -1, so no id from 0 upwards matches until a test sets one.
    int32_t sideBearers[2] = {-1, -1};
    bool guildWarWindow = false;

    static std::string Name(OBJECT* o);
    // Writes a flag as "1" or "0", the form the .cpp file's lines also use.
    static std::string B(bool v) { return v ? "1" : "0"; }
};

}  // namespace fakes
