#include "GameEntryFakes.h"

#include <cstdio>

#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"

namespace fakes {

namespace {
// A bool prints as 1 or 0, and a uint32_t keeps its unsigned value: 0xFFFFFFFF gives 4294967295,
// not -1.
std::string I(long long v) {
    return std::to_string(v);
}
// %g keeps six significant digits and drops trailing zeros: 33.0f gives "33" and 1234567.0f gives
// "1.23457e+06", so finer differences do not show in the journal.
std::string F(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(v));
    return b;
}
// Null becomes "none", so the methods that format an object through this accept a null one.
std::string N(OBJECT* o) {
    return o ? RecordingWorld::Name(o) : "none";
}
}  // namespace

RecordingEntry::RecordingEntry(RecordingWorld& w) : world(w) {
    SetGameShellLink(this);
    SetEnterLoadingLink(this);
    SetLoginValuesLink(this);
    SetOwnCharacterLink(this);
    SetEntryMapLink(this);
    SetEntryInterfaceLink(this);
    SetMusicPlayerLink(this);
    SetCombatNpcLink(this);
}

RecordingEntry::~RecordingEntry() {
    ResetGameEntryLinksForTests();
}

void RecordingEntry::MakeLocalPlayer(OBJECT* o) {
    Note("MakeLocalPlayer " + N(o));
    // A null o leaves both the world's own object and the local player null.
    world.own = dynamic_cast<WorldObject*>(o);
    SetLocalPlayer(o ? &world : nullptr);
}
OBJECT* RecordingEntry::CreateCamera() {
    Note("CreateCamera");
    return new WorldObject(world, ObjectClassId::kCamera, "camera");
}
void RecordingEntry::SetCameraTarget(OBJECT* cam, OBJECT* target) {
    Note(N(cam) + " SetTarget " + N(target));
}
void RecordingEntry::ShowMarks(OBJECT* o, bool a, bool b) {
    Note(N(o) + " ShowMarks " + I(a) + " " + I(b));
}
void RecordingEntry::SetMapMode(int mode) {
    // Kept so that MapMode() returns the new mode from here on.
    mapMode = mode;
    Note("SetMapMode " + I(mode));
}
void RecordingEntry::SetPetWarpFlag(OBJECT* pet, bool on) {
    Note(N(pet) + " PetWarpFlag " + I(on));
}
void RecordingEntry::SetWarpMarker(OBJECT* o, int m) {
    Note(N(o) + " WarpMarker " + I(m));
}
void RecordingEntry::ResetAfterWarp(OBJECT* o) {
    Note(N(o) + " ResetAfterWarp");
}
void RecordingEntry::SetHoldHeight(OBJECT* o, bool on) {
    Note(N(o) + " HoldHeight " + I(on));
}
void RecordingEntry::SendMove(OBJECT* o, float x, float y, float z) {
    Note(N(o) + " SendMove " + F(x) + " " + F(y) + " " + F(z));
}
void RecordingEntry::AddEffect(OBJECT* o, int effect, OBJECT* target) {
    Note(N(o) + " AddEffect " + I(effect) + " on " + N(target));
}
void RecordingEntry::SetMark(OBJECT* o, int which, int value) {
    Note(N(o) + " SetMark " + I(which) + " " + I(value));
}
void RecordingEntry::StartEmote(OBJECT* o, int state, int code, int motion) {
    Note(N(o) + " Emote " + I(state) + " " + I(code) + " " + I(motion));
}
void RecordingEntry::StartMotionNow(OBJECT* o, int motion) {
    Note(N(o) + " MotionNow " + I(motion));
}
void RecordingEntry::PreloadMotions(int a, int b) {
    Note("PreloadMotions " + I(a) + " " + I(b));
}
void RecordingEntry::ShowHitNumber(const float* p, uint32_t argb, int32_t value) {
    // Eight padded hex digits and the terminator take 9 of the 16 bytes: 0xFF00 is noted as
    // 0000FF00.
    char c[16];
    std::snprintf(c, sizeof c, "%08X", argb);
    Note("HitNumber " + I(value) + " " + c + " at " + F(p[0]) + " " + F(p[1]) + " " + F(p[2]));
}
void RecordingEntry::ShowMarker(const float* p, const char* image, float) {
    // Only p[1] reaches the line; the other coordinates and the scale are dropped. The image must
    // not be null, because it is appended to a std::string.
    Note(std::string("Marker ") + image + " at " + F(p[1]));
}
void RecordingEntry::SetItemMoveStyle(OBJECT* o, int style, int32_t value) {
    Note(N(o) + " ItemMoveStyle " + I(style) + " " + I(value));
}
void RecordingEntry::Meditation(OBJECT* o, int kind, float, float) {
    Note(N(o) + " Meditation " + I(kind));
}
void RecordingEntry::RequestMapLoad(OBJECT* terrain, int map) {
    Note("RequestMapLoad " + N(terrain) + " " + I(map));
}
void RecordingEntry::StartSkillCoolTime(int32_t skill, uint32_t code) {
    Note("CoolTime " + I(skill) + " " + I(code));
}
bool RecordingEntry::FindChosic(int32_t id, int* range, int* kind) {
    // An unknown id returns false and leaves range and kind as they were. With chosic[7] = {3, 2},
    // id 7 gives range 3 and kind 2.
    auto it = chosic.find(id);
    if (it == chosic.end())
        return false;
    *range = it->second.first;
    *kind = it->second.second;
    return true;
}
void RecordingEntry::PlayInterfaceSound(int kind, int number, int32_t id) {
    Note("Sound " + I(kind) + " " + I(number) + " " + I(id));
}
void RecordingEntry::AddSysMessageNumber(int text, int32_t value, int channel) {
    Note("SysMessage " + I(text) + " number " + I(value) + " " + I(channel));
}
void RecordingEntry::StartItemCoolDown(int64_t item, int ms) {
    Note("ItemCoolDown " + I(item) + " " + I(ms));
}
// The bounds stay out of the line, so two calls that differ only in them look the same in the
// journal.
void RecordingEntry::WarArea(int op, int32_t a, int32_t b, const int16_t*, int own) {
    Note("WarArea " + I(op) + " " + I(a) + " " + I(b) + " " + I(own));
}
void RecordingEntry::Create(int map, int option) {
    musicPlayer = true;
    Note("MusicCreate " + I(map) + " " + I(option));
}
void RecordingEntry::StartMotion(OBJECT* o, int motion, int mode) {
    Note(N(o) + " NpcMotion " + I(motion) + " " + I(mode));
}
void RecordingEntry::SetCurrentHitPoints(OBJECT* o, int32_t hp) {
    Note(N(o) + " HitPoints " + I(hp));
}

}  // namespace fakes
