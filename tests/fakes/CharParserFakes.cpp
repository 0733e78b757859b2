/*
 * Plays the world behind the character packet parser and turns what is done to it into short text
 * lines. A RecordingWorld puts itself behind the parser's links when constructed; its factory
 * methods allocate WorldObjects, which enter themselves in the live set and leave it when
 * destroyed. Link calls and messages handled by WorldObject::OnMessage() write to the same list,
 * so a test can check their order across both. A few calls also store a value, such as a guild id,
 * a pet link or item keys, which a later query returns.
 */
#include "CharParserFakes.h"

#include <cstring>

#include "framework/ObjectMessage.h"
#include "net/CharParser.h"

namespace fakes {

namespace {
// The wide parameter takes signed, unsigned and bool arguments without loss; true becomes "1".
std::string I(long long v) {
    return std::to_string(v);
}
std::string F(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(v));
    return b;
}
// Gives null for a null pointer and for an object that is not a WorldObject; callers check for it.
WorldObject* W(OBJECT* o) {
    return dynamic_cast<WorldObject*>(o);
}
}  // namespace

WorldObject::WorldObject(RecordingWorld& w, int32_t cls, std::string n)
    : OBJECT(cls, false), world(w), name(std::move(n)) {
    layer = 2;
    world.live.insert(this);
}

// Removes each reference the world holds to this object: its live entry, pet links of other
// objects and the own character pointer. The "destroyed" line lets a test see when the deletion
// happened.
WorldObject::~WorldObject() {
    world.live.erase(this);
    world.Note("destroyed " + name);
    // The object has already left the set, so only the survivors are searched for a link to it.
    for (WorldObject* o : world.live)
        if (o->pet == this)
            o->pet = nullptr;
    if (world.own == this)
        world.own = nullptr;
}

// Stores the kind first, so messages also shows queries that leave no line in the world's list.
// Handled kinds return 1 or a preset answer; unknown ones return 0.
intptr_t WorldObject::OnMessage(int k, intptr_t param, intptr_t extra) {
    messages.push_back(k);
    switch (k) {
        case ObjectMessageKind::kPositionQuery:
            // param carries the address of three floats to fill; with zero nothing is copied, yet
            // the answer is still 1.
            if (param)
                std::memcpy(reinterpret_cast<float*>(param), pos, sizeof pos);
            return 1;
        // The one message that changes pos, so later position queries return the new place.
        case ParserMessage::kPlace: {
            const float* p = reinterpret_cast<const float*>(param);
            std::memcpy(pos, p, sizeof pos);
            world.Note(name + " place " + F(p[0]) + " " + F(p[1]) + " " + F(p[2]));
            return 1;
        }
        // Logs the order without moving the object: target 7 with extra 0 at 10, 20 gives "own
        // walk 10 20 t7 x0".
        case ParserMessage::kWalkTo: {
            const MoveOrder* m = reinterpret_cast<const MoveOrder*>(param);
            world.Note(name + " walk " + F(m->x) + " " + F(m->z) + " t" + I(m->target) + " x" +
                       I(extra));
            return 1;
        }
        // The payload is raw bytes with x at offset 0 and z at 4; memcpy reads them without
        // needing float alignment. pos stays as it was.
        case ParserMessage::kNpcMove: {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(param);
            float x, z;
            std::memcpy(&x, p, 4);
            std::memcpy(&z, p + 4, 4);
            world.Note(name + " move " + F(x) + " " + F(z));
            return 1;
        }
        // This query and the next two return what the test put in the object's fields and write no
        // line.
        case ObjectMessageKind::kTypeQuery:
            return typeAnswer;
        case ParserMessage::kDrawState:
            return drawState;
        case ParserMessage::kHeightQuery:
            return heightAnswer;
        case ParserMessage::kSpeedFactor:
            // param is the address of a float here, not the number itself.
            world.Note(name + " speed " + F(*reinterpret_cast<const float*>(param)));
            return 1;
        case ParserMessage::kAttack:
            world.Note(name + " attack " + I(param));
            return 1;
        // The number logged comes from extra, while kAttack above logs param.
        case ParserMessage::kAttacked:
            world.Note(name + " attacked by " + I(extra));
            return 1;
        case ParserMessage::kPetCommand:
            world.Note(name + " command " + I(extra));
            return 1;
        default:
            // Any other kind is logged with both arguments, so an unexpected message shows up in
            // the list.
            world.Note(name + " msg " + I(k) + " " + I(param) + " " + I(extra));
            return 0;
    }
}

// Registers five of the six interfaces; the local player link waits for MakeOwnCharacter(), so a
// test can also run without an own character.
RecordingWorld::RecordingWorld() {
    SetCharacterLink(this);
    SetNpcLink(this);
    SetParserEffectLink(this);
    SetParserWorldLink(this);
    SetParserWindowsLink(this);
}

// Takes the links out before deleting objects, and clears the local player only if it is this
// world. The deletions run in the body because ~WorldObject() still uses live and calls, which are
// members.
RecordingWorld::~RecordingWorld() {
    ResetParserLinksForTests();
    if (LocalPlayer() == this)
        SetLocalPlayer(nullptr);
    // Each deletion erases its own entry from the set, so the loop takes the first element again
    // instead of holding an iterator that would become invalid.
    while (!live.empty())
        delete *live.begin();
}

int RecordingWorld::Count(const std::string& s) const {
    int n = 0;
    for (const auto& c : calls)
        n += c == s;
    return n;
}
int RecordingWorld::CountPrefix(const std::string& prefix) const {
    int n = 0;
    // rfind with position 0 can match only at the start. The prefix "CreatePet 1" also counts
    // "CreatePet 12".
    for (const auto& c : calls)
        n += c.rfind(prefix, 0) == 0;
    return n;
}

// Null or foreign objects become "?", so a call with a missing object is still logged.
std::string RecordingWorld::Name(OBJECT* o) {
    WorldObject* w = W(o);
    return w ? w->name : "?";
}

// Sets x and z and leaves the middle coordinate 0. The id goes both into the object and into the
// global own id, so that the two agree.
WorldObject* RecordingWorld::MakeOwnCharacter(int32_t id, float x, float z) {
    own = new WorldObject(*this, ObjectClassId::kPlayerCharacter, "own");
    own->objectId = id;
    own->pos[0] = x;
    own->pos[2] = z;
    SetOwnObjectId(id);
    SetLocalPlayer(this);
    return own;
}

WorldObject* RecordingWorld::MakeTerrain() {
    return new WorldObject(*this, ObjectClassId::kTerrain, "terrain");
}

// Null until MakeOwnCharacter() is called, and again once that object is destroyed.
OBJECT* RecordingWorld::PlayerObject() {
    return own;
}

// Id 7 gives an object named "char7", the name that starts its later lines.
OBJECT* RecordingWorld::CreateCharacter(int32_t id) {
    Note("CreateCharacter " + I(id));
    return new WorldObject(*this, ObjectClassId::kPlayerCharacter, "char" + I(id));
}
void RecordingWorld::LoadCharacter(OBJECT* o, const uint8_t*) {
    Note(Name(o) + " LoadCharacter");
}
void RecordingWorld::ApplyEquipment(OBJECT* o, const uint8_t*, int mode) {
    Note(Name(o) + " ApplyEquipment " + I(mode));
}
void RecordingWorld::SetName(OBJECT* o, const char* name) {
    Note(Name(o) + " SetName " + name);
}
// The line shows only name and id; the other values are kept in lastGuild. The id is also stored
// in the object for GuildIdOf().
void RecordingWorld::SetGuild(OBJECT* o, const char* name, uint32_t id, int16_t v36, uint8_t v35,
                              uint16_t v168, uint16_t v170) {
    lastGuild = {id, v36, v35, v168, v170};
    if (WorldObject* w = W(o))
        w->guild = id;
    Note(Name(o) + " SetGuild " + name + " " + I(id));
}
void RecordingWorld::SetPlateMarks(OBJECT* o, bool on) {
    Note(Name(o) + " SetPlateMarks " + I(on));
}
void RecordingWorld::SetSide(OBJECT* o, int side) {
    Note(Name(o) + " SetSide " + I(side));
}
void RecordingWorld::CopyValues(OBJECT* o, const CharacterCopy& c) {
    lastCopy = c;
    Note(Name(o) + " CopyValues riding " + I(c.riding) + " height " + I(c.height));
}
void RecordingWorld::SetItemBuff(OBJECT* o, int buffId, bool add) {
    Note(Name(o) + (add ? " AddItemBuff " : " RemoveItemBuff ") + I(buffId));
}
void RecordingWorld::SetGradeUpEffect(OBJECT* o, bool on) {
    Note(Name(o) + " GradeUp " + I(on));
}
void RecordingWorld::SetCaption(OBJECT* o, int32_t signId, const char* text) {
    Note(Name(o) + " SetCaption " + I(signId) + " " + text);
}
void RecordingWorld::SetEffectSet(OBJECT* o, int set) {
    Note(Name(o) + " SetEffectSet " + I(set));
}
void RecordingWorld::SetMoveMode(OBJECT* o, int mode) {
    Note(Name(o) + " SetMoveMode " + I(mode));
}
void RecordingWorld::SetMoveStyle(OBJECT* o, int style) {
    Note(Name(o) + " SetMoveStyle " + I(style));
}
void RecordingWorld::StartSkillAction(OBJECT* o, int kind) {
    Note(Name(o) + " StartSkillAction " + I(kind));
}
void RecordingWorld::SetRemainSeconds(OBJECT* o, int32_t ms) {
    Note(Name(o) + " SetRemainSeconds " + I(ms));
}
// Answers true on each call; no flag is stored or used up.
bool RecordingWorld::TakeEchoFlag(OBJECT* o) {
    Note(Name(o) + " TakeEchoFlag");
    return true;
}
void RecordingWorld::SetModelScale(OBJECT* o, float scale) {
    Note(Name(o) + " SetModelScale " + F(scale));
}
void RecordingWorld::SetStatusB(OBJECT* o, int32_t v) {
    Note(Name(o) + " SetStatusB " + I(v));
}
void RecordingWorld::SetNameColor(OBJECT* o, uint32_t argb) {
    char b[16];
    // Eight hex digits with leading zeros: 0x00FF8000 is written "00FF8000". The buffer has room
    // for these and the terminator.
    std::snprintf(b, sizeof b, "%08X", argb);
    Note(Name(o) + " SetNameColor " + b);
}
uint32_t RecordingWorld::GuildIdOf(OBJECT* o) {
    WorldObject* w = W(o);
    return w ? w->guild : 0;
}
void RecordingWorld::SetGuildMark(OBJECT* o, int16_t mark) {
    Note(Name(o) + " SetGuildMark " + I(mark));
}
void RecordingWorld::AddDebuffIcon(OBJECT* o, int32_t id) {
    Note(Name(o) + " AddDebuffIcon " + I(id));
}
void RecordingWorld::RemoveDebuff(OBJECT* o, int32_t id) {
    Note(Name(o) + " RemoveDebuff " + I(id));
}
OBJECT* RecordingWorld::PetOf(OBJECT* o) {
    WorldObject* w = W(o);
    return w ? w->pet : nullptr;
}
// A null pet removes the link and is logged as "none", which differs from the "?" of an unknown
// object.
void RecordingWorld::SetPetLink(OBJECT* owner, OBJECT* pet) {
    if (WorldObject* w = W(owner))
        w->pet = pet;
    Note(Name(owner) + " SetPetLink " + (pet ? Name(pet) : "none"));
}
void RecordingWorld::SetOwnDeath(OBJECT* o, int size, bool a, bool b, uint16_t c) {
    Note(Name(o) + " SetOwnDeath " + I(size) + " " + I(a) + " " + I(b) + " " + I(c));
}
void RecordingWorld::StartHitTimer(OBJECT* o, int ms) {
    Note(Name(o) + " StartHitTimer " + I(ms));
}
void RecordingWorld::ClearSelectedCharacter() {
    selectedCharacter = -1;
    Note("ClearSelectedCharacter");
}

// Class 0 makes an NPC and any other value a door: entity 5 is named "npc5" or "door5".
OBJECT* RecordingWorld::CreateNpc(int kindClass, int32_t entityId) {
    Note("CreateNpc " + I(kindClass) + " entity " + I(entityId));
    return new WorldObject(*this, kindClass == 0 ? ObjectClassId::kNpc : ObjectClassId::kDoor,
                           (kindClass == 0 ? "npc" : "door") + I(entityId));
}
OBJECT* RecordingWorld::CreateClone(int32_t kind, int32_t entityId) {
    Note("CreateClone " + I(kind) + " entity " + I(entityId));
    auto* o = new WorldObject(*this, ObjectClassId::kNpc, "clone" + I(entityId));
    // Stored at creation, so KindOf() answers correctly even if LoadModel() is never called.
    o->kind = kind;
    return o;
}
OBJECT* RecordingWorld::CreatePet(int32_t petId) {
    Note("CreatePet " + I(petId));
    return new WorldObject(*this, ObjectClassId::kPet, "pet" + I(petId));
}
OBJECT* RecordingWorld::CreateGroundItem() {
    Note("CreateGroundItem");
    return new WorldObject(*this, ObjectClassId::kGroundItem, "item");
}
void RecordingWorld::RegisterEntity(OBJECT* o) {
    Note(Name(o) + " RegisterEntity");
}
void RecordingWorld::LoadModel(OBJECT* o, int32_t kind) {
    if (WorldObject* w = W(o))
        w->kind = kind;
    Note(Name(o) + " LoadModel " + I(kind));
}
void RecordingWorld::InitStateMachine(OBJECT* o) {
    Note(Name(o) + " InitStateMachine");
}
void RecordingWorld::ApplyStatus(OBJECT* o, const uint8_t* rec) {
    int32_t hp;
    // Reads the four bytes at offset 8, so the record must hold at least 12 bytes.
    std::memcpy(&hp, rec + 8, 4);
    Note(Name(o) + " ApplyStatus hp " + I(hp));
}
void RecordingWorld::SetStateMask(OBJECT* o, int32_t m) {
    Note(Name(o) + " SetStateMask " + I(m));
}
void RecordingWorld::SetStone(OBJECT* o, bool on) {
    Note(Name(o) + " SetStone " + I(on));
}
int32_t RecordingWorld::KindOf(OBJECT* o) {
    WorldObject* w = W(o);
    return w ? w->kind : 0;
}
void RecordingWorld::SetHitPoints(OBJECT* o, int32_t hp, int32_t max) {
    Note(Name(o) + " SetHitPoints " + I(hp) + " " + I(max));
}
void RecordingWorld::SetStun(OBJECT* o, int a, int b) {
    Note(Name(o) + " SetStun " + I(a) + " " + I(b));
}
// Writes two lines, so a test can match kind and name without spelling out the other arguments.
// Both are written even when petCreateOk makes the call fail.
bool RecordingWorld::PetCreate(OBJECT* o, int32_t ownerSlot, int kind, int32_t ownerPetState,
                               const char* name, uint16_t value, uint16_t model) {
    Note(Name(o) + " PetCreate " + I(kind) + " " + name);
    Note(Name(o) + " PetCreateArgs slot " + I(ownerSlot) + " state " + I(ownerPetState) +
         " value " + I(value) + " model " + I(model));
    return petCreateOk;
}
// Keeps the keys for GroundItemKeys() and renames the object before logging: with key1 42 the
// lines already start with "item42" instead of "item".
void RecordingWorld::SetupGroundItem(OBJECT* o, float x, float h, float z,
                                     const GroundItemData& d) {
    if (WorldObject* w = W(o)) {
        w->key1 = d.key1;
        w->key2 = d.key2;
        w->name = "item" + I(d.key1);
    }
    Note(Name(o) + " Setup " + F(x) + " " + F(h) + " " + F(z));
    Note(Name(o) + " SetupData " + I(d.key1) + " " + I(d.key2) + " " + I(d.dropper) + " " +
         I(d.a) + " " + I(d.b) + " " + I(d.c));
}
// On false the two outputs are left untouched.
bool RecordingWorld::GroundItemKeys(OBJECT* o, int32_t& k1, int32_t& k2) {
    WorldObject* w = W(o);
    if (!w)
        return false;
    k1 = w->key1;
    k2 = w->key2;
    return true;
}
void RecordingWorld::ClearPickupRequest(OBJECT* o) {
    Note(Name(o) + " ClearPickupRequest");
}
// Gives each index its own predictable place: index 3 is put at x 13, z 20.
bool RecordingWorld::CloneSpawnPoint(int, int index, float& x, float& z) {
    x = 10.0f + static_cast<float>(index);
    z = 20.0f;
    return true;
}
// Writes a short line with the first two words and a long one with everything. The caller must
// pass eight 32-bit words, as all of them are read.
void RecordingWorld::NotifyGroundItem(int kind, const int32_t* words) {
    Note("effects " + I(kind) + " " + I(words[0]) + " " + I(words[1]));
    // The whole payload: five integers, then three floats.
    float f[3];
    // The last three words hold float bits, so they are copied bytewise and not converted from
    // integers.
    std::memcpy(f, words + 5, sizeof f);
    Note("effectwords " + I(kind) + " " + I(words[0]) + " " + I(words[1]) + " " + I(words[2]) +
         " " + I(words[3]) + " " + I(words[4]) + " " + F(f[0]) + " " + F(f[1]) + " " + F(f[2]));
}
// The position is not logged; a test sees only the effect number.
void RecordingWorld::CreateSimpleEffect(const float*, int number) {
    Note("CreateSimpleEffect " + I(number));
}
void RecordingWorld::CreateGradeUp(OBJECT* o) {
    Note(Name(o) + " CreateGradeUp");
}
void RecordingWorld::AddSysMessage(int text, int channel) {
    Note("SysMessage " + I(text) + " " + I(channel));
}
void RecordingWorld::PlayNpcEvent(int32_t kind, int dead) {
    Note("PlayNpcEvent " + I(kind) + " " + I(dead));
}

}  // namespace fakes
