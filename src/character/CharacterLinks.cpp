/*
 * Adapts the calls of the packet parser, world entry, fader, shadow, sound and map code, which
 * hold characters as plain OBJECT pointers, to Pinokio. A typical handler casts the object at run
 * time, then calls one method or writes one field; with a null or foreign object it does nothing
 * or returns a neutral value. Shared state sits outside the link objects: the local player, the
 * camera, the block behind PinokioShared() and the hidden-quest pair. InstallCharacterLinks has to
 * run before the other layers can reach any of these handlers, and calls that act on the local
 * player need MakeLocalPlayer first.
 */
#include "character/CharacterLinks.h"
#include "character/OwnPetHooks.h"

#include <cstring>

#include "app/RenderObjectToTexture.h"
#include "app/ScrFader.h"
#include "app/SoundMgr.h"
#include "character/Camera.h"
#include "character/HitNumber.h"
#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "model/AddOn.h"
#include "model/AniContainer.h"
#include "model/D3DModel.h"
#include "net/CharParser.h"
#include "platform/base/Clock.h"
#include "world/map/CMapMng.h"
#include "world/map/MapNumbers.h"
#include "framework/LinkTables.h"

namespace gfx = platform::gfx;

namespace {

// dynamic_cast gives null both for a null pointer and for an object of another class, so one test
// of the result covers both cases in the handlers below.
Pinokio* AsPino(OBJECT* o) {
    return dynamic_cast<Pinokio*>(o);
}

// A null record is passed on with length 0. For any other pointer the caller vouches for
// kCharacterRecordSize readable bytes, since the real length is not known here.
CharacterLookRecord LookOf(const uint8_t* record) {
    return CharacterLookRecord::Read(record, record ? kCharacterRecordSize : 0);
}

}  // namespace

// Returns a character that already holds an object slot, or null. The result is a bare pointer,
// and nothing is kept of it here.
OBJECT* PinokioCharacterLink::CreateCharacter(int32_t id) {
    auto* p = new Pinokio(kPinokioLayer, ObjectClassId::kPlayerCharacter);
    // The slot is decided during construction. Without one, ObjectAt could not find the character,
    // so it is deleted again and the caller has to cope with null.
    if (p->slotIndex == kNoSlot) {
        delete p;
        return nullptr;
    }
    p->objectId = id;
    return p;
}

// The record is decoded into a local look first, so the character is loaded from the decoded copy;
// the zone effects are created afterwards, on a character that has its look.
void PinokioCharacterLink::LoadCharacter(OBJECT* o, const uint8_t* record) {
    if (Pinokio* p = AsPino(o)) {
        const CharacterLookRecord look = LookOf(record);
        p->LoadCharacter(look);
        p->CreateZoneEffects();
    }
}

// The record is used twice: decoded for the equipment and weapon glow, and raw for the item-part
// effects. Any mode other than 0 counts as true.
void PinokioCharacterLink::ApplyEquipment(OBJECT* o, const uint8_t* record, int mode) {
    if (Pinokio* p = AsPino(o)) {
        const CharacterLookRecord look = LookOf(record);
        p->ApplyEquipment(look, mode != 0);
        // The weapon glow first: it clears the item-part glows the record then rebuilds.
        p->SetWeaponFx(look.weapon);
        p->SetItemPartEffectsFromRecord(record);
    }
}

// The mark level decides what "on" means: below 2 both marks are hidden as if it were off, 2 asks
// for mark A, and 3 or more asks for A and B.
void PinokioCharacterLink::SetPlateMarks(OBJECT* o, bool on) {
    Pinokio* p = AsPino(o);
    if (!p)
        return;
    if (on && p->m_buffMark >= 2) {
        p->ShowMarkA();
        if (p->m_buffMark >= 3)
            p->ShowMarkB();
    } else {
        p->HideMarkA();
        p->HideMarkB();
    }
    // Has to stay last, because it overrides the choice above: the own character with level 3 gets
    // both marks shown and, on map 8001, hidden again at once. Other characters keep theirs there.
    if (p->IsLocal() && GetMapNumber() == 8001) {
        p->HideMarkA();
        p->HideMarkB();
    }
}

void PinokioCharacterLink::SetGradeUpEffect(OBJECT* o, bool on) {
    if (Pinokio* p = AsPino(o)) {
        if (on)
            p->AddEffect(89021, nullptr);
        else
            p->EndGradeUpAura();
    }
}

// Sets 0 to 3 each have their own method; any other number, negative ones included, clears the
// set, so a caller can pass -1 to remove it.
void PinokioCharacterLink::SetEffectSet(OBJECT* o, int set) {
    Pinokio* p = AsPino(o);
    if (!p)
        return;
    switch (set) {
        case 0: p->SetEffectSet0(); break;
        case 1: p->SetEffectSet1(); break;
        case 2: p->SetEffectSet2(); break;
        case 3: p->SetEffectSet3(); break;
        default: p->ClearEffectSet(); break;
    }
}

void PinokioCharacterLink::SetEffectSetB(OBJECT* o, bool on) {
    if (Pinokio* p = AsPino(o)) {
        if (on)
            p->SetEffectSetB();
        else
            p->ClearEffectSetB();
    }
}

void PinokioCharacterLink::SetGradeEffects(OBJECT* o, uint8_t level, int kind, uint8_t grade,
                                           uint8_t special, int32_t weapon) {
    if (Pinokio* p = AsPino(o))
        p->SetGradeEffects(level, kind, grade, special, weapon);
}

// The last two parameters are left unnamed because the mark depends on the on flag alone.
void PinokioCharacterLink::SetMarkC(OBJECT* o, bool on, int32_t, uint32_t) {
    if (Pinokio* p = AsPino(o)) {
        if (on)
            p->ShowMarkC();
        else
            p->HideMarkC();
    }
}

void PinokioCharacterLink::SetName(OBJECT* o, const char* name) {
    if (Pinokio* p = AsPino(o))
        p->SetName(name);
}

// The casts change the sign of two values without changing their bits: a v168 of 0xFFFF arrives as
// -1, while v170 stays unsigned. GuildIdOf turns the stored id back to unsigned.
void PinokioCharacterLink::SetGuild(OBJECT* o, const char* name, uint32_t id, int16_t v36,
                                    uint8_t v35, uint16_t v168, uint16_t v170) {
    if (Pinokio* p = AsPino(o))
        p->SetGuild(name, static_cast<int32_t>(id), v36, v35, static_cast<int16_t>(v168), v170);
}

// The side is kept in one byte, so it must lie in 0 to 255; -1 would be stored as 255.
void PinokioCharacterLink::SetSide(OBJECT* o, int side) {
    if (Pinokio* p = AsPino(o))
        p->m_warSide = static_cast<uint8_t>(side);
}

// Overwrites every listed copy at once, so the caller must fill the whole structure. statusB is
// not part of it and keeps the value SetStatusB or CopyEntryValues gave it.
void PinokioCharacterLink::CopyValues(OBJECT* o, const CharacterCopy& c) {
    if (Pinokio* p = AsPino(o)) {
        p->m_voiceFolders[0] = c.moveA;
        p->m_voiceFolders[1] = c.moveB;
        Pinokio::ServerCopies& s = p->m_serverCopies;
        s.riding = c.riding;
        s.statusByte = c.statusByte;
        s.value156 = c.value156;
        s.value268 = c.value268;
        s.value273 = c.value273;
        s.statusA = c.statusA;
    }
}

void PinokioCharacterLink::SetItemBuff(OBJECT* o, int buffId, bool add) {
    Pinokio* p = AsPino(o);
    if (!p)
        return;
    if (!add) {
        p->RemoveItemBuff(buffId);
        return;
    }
    // FindOrAddItemBuff succeeds for a buff that is already there too. Comparing the counts tells
    // a new one apart, so a repeated packet for the same buff writes no second log line.
    const int before = p->GetItemBuffCount();
    if (p->FindOrAddItemBuff(buffId) && p->GetItemBuffCount() > before)
        LogLine("item buff %d of %d shown", buffId, static_cast<int>(p->objectId));
}

void PinokioCharacterLink::SetSideMark(OBJECT* o, int mark) {
    if (Pinokio* p = AsPino(o))
        p->SetSideMarkEffect(mark);
}

// A character shown sitting at its destination: pose 1 or 3 with its glow (which replaces the
// old one).
void PinokioCharacterLink::ShowMeditation(OBJECT* o, int pose) {
    // Poses other than 1 and 3 are dropped before anything is touched, so the else branch below
    // can stand for pose 3.
    Pinokio* p = AsPino(o);
    if (!p || (pose != 1 && pose != 3))
        return;
    p->ShowInitiationEffect(pose, p->slotIndex, 1);
    if (pose == 1)
        p->PlayMotionState(1, 16, 11, 1);
    else
        p->PlayMotionState(3, 17, 12, 1);
}

// -1 means that nothing is selected and also that there is no local player; callers can't tell the
// two apart. ClearSelectedCharacter writes the same -1.
int32_t PinokioCharacterLink::SelectedCharacterId() {
    Pinokio* own = AsPino(LocalPlayer() ? LocalPlayer()->PlayerObject() : nullptr);
    return own ? own->m_selectedCharacterId : -1;
}

void PinokioCharacterLink::ClearSelectedCharacter() {
    if (Pinokio* own = AsPino(LocalPlayer() ? LocalPlayer()->PlayerObject() : nullptr))
        own->m_selectedCharacterId = -1;
}

// A plain store, like the setters after it: nothing is redrawn or started here, so code that
// depends on the value has to read m_serverCopies itself.
void PinokioCharacterLink::SetStatusA(OBJECT* o, int32_t value) {
    if (Pinokio* p = AsPino(o))
        p->m_serverCopies.statusA = value;
}

void PinokioCharacterLink::SetStatusB(OBJECT* o, int32_t value) {
    if (Pinokio* p = AsPino(o))
        p->m_serverCopies.statusB = value;
}

void PinokioCharacterLink::SetOnOffFlag(OBJECT* o, bool on) {
    if (Pinokio* p = AsPino(o))
        p->m_serverCopies.onOff = on ? 1 : 0;
}

void PinokioCharacterLink::SetStatusByte(OBJECT* o, int16_t value) {
    if (Pinokio* p = AsPino(o))
        p->m_serverCopies.statusByte = value;
}

void PinokioCharacterLink::SetCountdownActive(OBJECT* o, bool on) {
    if (Pinokio* p = AsPino(o))
        p->m_serverCopies.countdownActive = on ? 1 : 0;
}

// Works in one direction: the call has no parameter that would clear the flag.
void PinokioCharacterLink::SetStripFlag(OBJECT* o) {
    if (Pinokio* p = AsPino(o))
        p->m_serverCopies.stripFlag = 1;
}

void PinokioCharacterLink::ResetSecondMoveFlag(OBJECT* o) {
    if (Pinokio* p = AsPino(o))
        p->m_serverCopies.secondMoveFlag = 0;
}

// Reading consumes the flag: two calls in a row after one echo give true, then false. A second
// caller asking for the same echo would therefore miss it.
bool PinokioCharacterLink::TakeEchoFlag(OBJECT* o) {
    Pinokio* p = AsPino(o);
    if (!p || !p->m_serverCopies.moveEcho)
        return false;
    p->m_serverCopies.moveEcho = 0;
    return true;
}

// Keeps the start tick and the length instead of an end time. A new call replaces the running
// timer and does not extend it: 500 ms started at tick 1000, then 300 ms at tick 1200, leaves
// start 1200 and length 300.
void PinokioCharacterLink::StartHitTimer(OBJECT* o, int ms) {
    if (Pinokio* p = AsPino(o)) {
        p->m_serverCopies.hitTimerStart = platform::base::GetTickCount();
        p->m_serverCopies.hitTimerMs = ms;
    }
}

void PinokioCharacterLink::SetCaption(OBJECT* o, int32_t signId, const char* text) {
    if (Pinokio* p = AsPino(o))
        p->SetStoreSign(signId, text);
}

void PinokioCharacterLink::SetMoveMode(OBJECT* o, int mode) {
    if (Pinokio* p = AsPino(o))
        p->m_moveState = mode;
}

void PinokioCharacterLink::SetMoveStyle(OBJECT* o, int style) {
    if (Pinokio* p = AsPino(o))
        p->SetMoveStyle(style);
}

// No unit is converted here; the number reaches Pinokio::SetRemainSeconds as the caller gave it.
void PinokioCharacterLink::SetRemainSeconds(OBJECT* o, int32_t ms) {
    if (Pinokio* p = AsPino(o))
        p->SetRemainSeconds(ms);
}

void PinokioCharacterLink::SetNameColor(OBJECT* o, uint32_t argb) {
    if (Pinokio* p = AsPino(o))
        p->m_nameColour = argb;
}

// 0 is also the answer for an object that is no character.
uint32_t PinokioCharacterLink::GuildIdOf(OBJECT* o) {
    Pinokio* p = AsPino(o);
    return p ? static_cast<uint32_t>(p->m_guildId) : 0;
}

// The guild id comes from the character and not from the call, so it has to be in place before the
// mark is set; otherwise the texture would be looked up under the earlier id.
void PinokioCharacterLink::SetGuildMark(OBJECT* o, int16_t markId) {
    if (Pinokio* p = AsPino(o)) {
        p->m_guildMarkVersion = markId;
        p->LoadGuildMarkTexture(p->m_guildId, markId);
    }
}

// The leading :: reaches the free function. Inside the class the bare name would find this member,
// which takes three arguments, and the call would not compile.
void PinokioCharacterLink::SaveGuildMark(uint32_t guildId, int16_t markId,
                                         const uint8_t* data770) {
    // The parser checked that the payload holds its 770 bytes; the picture is the first 768.
    ::SaveGuildMark(static_cast<int32_t>(guildId), markId, data770, kGuildMarkRgbBytes);
}

// The cast cuts the fraction toward zero: 12.9 becomes 12 and -0.5 becomes 0. CurrentHeight
// returns the same coordinate uncut.
int32_t PinokioCharacterLink::HeightOf(OBJECT* o) {
    Pinokio* p = AsPino(o);
    return p ? static_cast<int32_t>(p->m_position.y) : 0;
}

// Expects 48 readable bytes, three entries of 16. Null entries leave the present titles as they
// are.
void PinokioCharacterLink::SetTitles(OBJECT* o, const uint8_t* entries) {
    Pinokio* p = AsPino(o);
    if (!p || !entries)
        return;
    for (int i = 0; i < 3; ++i) {
        uint32_t w[4];
        // Copying avoids reading 32-bit words from a packet address that may not be aligned. For i
        // = 2 it takes bytes 32 to 47. The words are used in the machine's own byte order.
        std::memcpy(w, entries + 16 * i, sizeof w);
        p->m_titles[i].Set(static_cast<int32_t>(w[0]), static_cast<int32_t>(w[1]), w[2], w[3]);
    }
}

void PinokioCharacterLink::DressSide(OBJECT* o, uint8_t side, int8_t grade) {
    if (Pinokio* p = AsPino(o))
        p->DressSide(side, grade);
}

void PinokioCharacterLink::SetModelScale(OBJECT* o, float scale) {
    if (Pinokio* p = AsPino(o))
        p->SetModelScale(scale);
}

void PinokioCharacterLink::SetRiding(OBJECT* o, int32_t value) {
    if (Pinokio* p = AsPino(o))
        p->SetRiding(value);
}

void PinokioCharacterLink::StartSkillAction(OBJECT* o, int kind) {
    if (Pinokio* p = AsPino(o))
        p->StartActionKind(kind);
}

// Any value other than 0 counts as active, not just 1.
bool PinokioCharacterLink::PetCommandActive(OBJECT* o) {
    Pinokio* p = AsPino(o);
    return p && p->m_petCommand != 0;
}

void PinokioCharacterLink::ClearPetCommand(OBJECT* o) {
    if (Pinokio* p = AsPino(o))
        p->m_petCommand = 0;
}

void PinokioCharacterLink::Redress(OBJECT* o) {
    // The stored appearance code of a head from 10 on is dressed again.
    if (Pinokio* p = AsPino(o))
        if (p->m_styleNumber >= 10)
            p->SetAppearanceCode(p->m_styleNumber);
}

// ---- the own character ----

namespace {
// The object whose world entry set the flag: a later local player starts without it.
const OBJECT* g_hiddenQuestOwner = nullptr;
// Has a meaning only together with g_hiddenQuestOwner; read it through OwnHiddenQuestFlag, which
// checks both. The owner pointer is compared there, not dereferenced.
bool g_hiddenQuests = false;
}  // namespace

// Owner and flag are replaced together, also when the flag is switched off, so the pair describes
// the latest call alone.
void PinokioOwnCharacterLink::SetHiddenQuestFlag(OBJECT* o, bool on) {
    g_hiddenQuestOwner = o;
    g_hiddenQuests = on;
}

// The test for a null player object matters because the owner may be null as well: two null
// pointers would compare equal and let the flag through.
bool OwnHiddenQuestFlag() {
    LocalPlayerLink* lp = LocalPlayer();
    return g_hiddenQuests && lp && lp->PlayerObject() &&
           lp->PlayerObject() == g_hiddenQuestOwner;
}

// An object that is no Pinokio is passed on as null, so the call then replaces the local player
// with none instead of keeping the former one.
void PinokioOwnCharacterLink::MakeLocalPlayer(OBJECT* character) {
    Pinokio* p = AsPino(character);
    SetLocalPlayer(p);
    if (p) {
        p->m_nameVisible = 1;
        p->m_inView = 1;
        // Its keys (the mouse buttons that walk, select and target, Page Up) are registered by
        // the world entry, once: a second registration would deliver every press twice, and a
        // click that should only select would also attack.
    }
}

// The earlier camera is deleted here, so pointers to it that a caller still holds are invalid
// afterwards; use the returned one or ask TheCamera() again.
OBJECT* PinokioOwnCharacterLink::CreateCamera() {
    // One camera: a camera of an earlier entry goes first.
    if (CAM* old = TheCamera())
        delete old;
    return new CAM;
}

void PinokioOwnCharacterLink::SetCameraTarget(OBJECT* camera, OBJECT* target) {
    if (CAM* c = dynamic_cast<CAM*>(camera))
        c->SetTarget(target);
}

// The record's height is the character's region set, as the placement reads it from y: the
// character keeps the terrain height its placement gave it.
void PinokioOwnCharacterLink::SetHeight(OBJECT* o, int32_t height) {
    // 15 and 240 are the two accepted sets, and every other number falls back to 15: 240 stays
    // 240, 37 becomes 15.
    if (Pinokio* p = AsPino(o))
        p->m_regionMask = height == 15 || height == 240 ? height : 15;
}

// m_level is the level that the fight's ownLevel link reads, so that link reports the new one once
// this has run. The two voice folders are the same fields CopyValues writes.
void PinokioOwnCharacterLink::CopyEntryValues(OBJECT* o, int8_t moveA, int8_t moveB, uint8_t v39,
                                              int32_t statusB) {
    if (Pinokio* p = AsPino(o)) {
        p->m_voiceFolders[0] = moveA;
        p->m_voiceFolders[1] = moveB;
        p->m_level = v39;
        p->m_serverCopies.statusB = statusB;
    }
}

// Compares before storing, so the same version sent twice gives true at most the first time. False
// also comes back for an object that is no character, where nothing was stored.
bool PinokioOwnCharacterLink::StoreEquipmentVersion(OBJECT* o, uint32_t version) {
    Pinokio* p = AsPino(o);
    if (!p)
        return false;
    const bool changed = p->m_equipmentVersion != version;
    p->m_equipmentVersion = version;
    return changed;
}

// Name and value are stored even when on is false, so readers must test m_hasSecondName before
// using them. A null name becomes an empty one.
void PinokioOwnCharacterLink::SetSecondName(OBJECT* o, bool on, const char* name,
                                            uint32_t value) {
    if (Pinokio* p = AsPino(o)) {
        p->m_hasSecondName = on ? 1 : 0;
        p->m_secondName = name ? name : "";
        p->m_secondNameValue = static_cast<int32_t>(value);
    }
}

int PinokioOwnCharacterLink::LookKind(OBJECT* o) {
    Pinokio* p = AsPino(o);
    return p ? p->m_look.bodyKind : 0;
}

// Changes the field and reloads nothing. StartMotionNow and LocalLook read m_look at the time of
// their call, so they work with the new kind from then on.
void PinokioOwnCharacterLink::SetLookKind(OBJECT* o, int kind) {
    if (Pinokio* p = AsPino(o))
        p->m_look.bodyKind = kind;
}

// Acts on the local player of the moment. Without one the flag is lost and not kept for later, so
// call it after MakeLocalPlayer.
void PinokioOwnCharacterLink::SetMapFlag(int flag) {
    LocalPlayerLink* lp = LocalPlayer();
    if (Pinokio* p = lp ? AsPino(lp->PlayerObject()) : nullptr)
        p->m_showWeapon = flag ? 1 : 0;
}

float PinokioOwnCharacterLink::CurrentHeight(OBJECT* o) {
    Pinokio* p = AsPino(o);
    return p ? p->m_position.y : 0.0f;
}

int PinokioOwnCharacterLink::ActionState(OBJECT* o) {
    Pinokio* p = AsPino(o);
    return p ? p->m_actionState : 0;
}

// The file name is built from the current look. m_lastMotion changes only when the binding
// succeeds; after a failure it still names the earlier motion.
void PinokioOwnCharacterLink::StartMotionNow(OBJECT* o, int motion) {
    if (Pinokio* p = AsPino(o))
        if (p->BindMotionFile(MakeMotionFileName(p->m_look, motion), kPlayLoop))
            p->m_lastMotion = motion;
}

// The mode belongs to the state the characters share, not to one object, so it can be read and set
// without a local player.
int PinokioOwnCharacterLink::MapMode() {
    return PinokioShared().mapMode;
}

void PinokioOwnCharacterLink::SetMapMode(int mode) {
    PinokioShared().mapMode = mode;
}

// The zone code's report of where the own character stands: a stop at the point.
void PinokioOwnCharacterLink::SendMove(OBJECT* o, float x, float y, float z) {
    if (Pinokio* p = AsPino(o))
        p->SendMove(x, y, z, kMoveStyleStop);
}

// The combat messages' numbers and markers over a world point.
void PinokioOwnCharacterLink::ShowHitNumber(const float* xyz, uint32_t argb, int32_t value) {
    // A value of 0 shows nothing. The pointer to the new number is not kept, so nothing in this
    // class can change or delete it later.
    if (xyz && value != 0)
        new HitNumber(xyz[0], xyz[1], xyz[2], argb, value, 0);
}

void PinokioOwnCharacterLink::ShowMarker(const float* xyz, const char* image, float scale) {
    // The caller's scale is multiplied by 1.3: scale 1 is drawn at 1.3, scale 2 at 2.6. The colour
    // is opaque white.
    if (xyz && image)
        HitNumber::HitNumberAt(xyz[0], xyz[1], xyz[2], image, 0xFFFFFFFFu, 1, 1.0f, 1.0f,
                               1.3f * scale);
}

void PinokioOwnCharacterLink::SetViewOption(OBJECT* o, int value) {
    if (Pinokio* p = AsPino(o))
        p->m_viewOption = value;
}

// The same level that SetPlateMarks compares with 2 and 3.
int PinokioOwnCharacterLink::MarkLevel(OBJECT* o) {
    Pinokio* p = AsPino(o);
    return p ? p->m_buffMark : 0;
}

// The notice of a high mark level is shown once per character: the first question answers no
// and remembers that the notice is now shown.
bool PinokioOwnCharacterLink::MarkNoticeShown(OBJECT* o) {
    // Without a character the answer is yes, so a caller that shows the notice on "no" stays
    // quiet.
    Pinokio* p = AsPino(o);
    if (!p)
        return true;
    const bool shown = p->m_markNoticeShown != 0;
    p->m_markNoticeShown = 1;
    return shown;
}

// Sets each mark by its own flag. Unlike SetPlateMarks it looks neither at the mark level nor at
// the map, so the caller has to decide those.
void PinokioOwnCharacterLink::ShowMarks(OBJECT* o, bool a, bool b) {
    Pinokio* p = AsPino(o);
    if (!p)
        return;
    if (a)
        p->ShowMarkA();
    else
        p->HideMarkA();
    if (b)
        p->ShowMarkB();
    else
        p->HideMarkB();
}

// Both numbers are narrowed to a byte for SetMarkAB and must lie in 0 to 255. The log prints them
// as they were passed.
void PinokioOwnCharacterLink::SetMark(OBJECT* o, int which, int value) {
    if (Pinokio* p = AsPino(o)) {
        p->SetMarkAB(static_cast<uint8_t>(which), static_cast<uint8_t>(value));
        LogLine("mark %d of %d set to %d", which, static_cast<int>(p->objectId), value);
    }
}

bool PinokioOwnCharacterLink::ActionInProgress(OBJECT* o) {
    Pinokio* p = AsPino(o);
    return p && p->ActionInProgress();
}

void PinokioOwnCharacterLink::CancelAction(OBJECT* o) {
    if (Pinokio* p = AsPino(o))
        p->CancelAction();
}

void PinokioOwnCharacterLink::SetWarpMarker(OBJECT* o, int marker) {
    if (Pinokio* p = AsPino(o)) {
        p->m_warpMarker = marker;
        LogLine("warp marker of %d: %d", static_cast<int>(p->objectId), marker);
    }
}

void PinokioOwnCharacterLink::ResetAfterWarp(OBJECT* o) {
    if (Pinokio* p = AsPino(o))
        p->ResetAfterWarp();
}

void PinokioOwnCharacterLink::SetHoldHeight(OBJECT* o, bool on) {
    if (Pinokio* p = AsPino(o)) {
        p->m_holdHeight = on ? 1 : 0;
        LogLine("hold height of %d: %d", static_cast<int>(p->objectId), on ? 1 : 0);
    }
}

// Style and value are written as a pair, so a reader does not find a new style with the value of
// the former one.
void PinokioOwnCharacterLink::SetItemMoveStyle(OBJECT* o, int style, int32_t value) {
    if (Pinokio* p = AsPino(o)) {
        p->m_itemMoveStyle = style;
        p->m_itemMoveValue = value;
    }
}

void PinokioOwnCharacterLink::DropPendingAttack(OBJECT* o) {
    if (Pinokio* p = AsPino(o))
        p->DropPendingAttack();
}

void PinokioOwnCharacterLink::SetRushFlag(OBJECT* o) {
    if (Pinokio* p = AsPino(o))
        p->m_rushFlag = 1;
}

int PinokioOwnCharacterLink::SkillActionValue(OBJECT* o) {
    Pinokio* p = AsPino(o);
    return p ? p->m_skillActionValue : 0;
}

void PinokioOwnCharacterLink::StartEmote(OBJECT* o, int state, int code, int motion) {
    if (Pinokio* p = AsPino(o))
        p->StartEmote(state, code, motion);
}

// The motions are read for the local player's look, whose performance asks for them.
void PinokioOwnCharacterLink::PreloadMotions(int first, int last) {
    LocalPlayerLink* lp = LocalPlayer();
    if (Pinokio* p = lp ? AsPino(lp->PlayerObject()) : nullptr)
        p->PreloadMotions(first, last);
}

void PinokioOwnCharacterLink::AddEffect(OBJECT* o, int effect, OBJECT* target) {
    if (Pinokio* p = AsPino(o))
        p->AddEffect(effect, target);
}

void PinokioOwnCharacterLink::RemovePetEffect(OBJECT* o) {
    if (Pinokio* p = AsPino(o))
        p->RemovePetEffect();
}

void PinokioOwnCharacterLink::CreateArrivalEffect(OBJECT* o) {
    if (Pinokio* p = AsPino(o))
        p->CreateArrivalEffect();
}

void PinokioOwnCharacterLink::AddMapAura(OBJECT* o) {
    if (Pinokio* p = AsPino(o))
        p->AddMapAura();
}

void PinokioOwnCharacterLink::Meditation(OBJECT* o, int kind, float x, float z) {
    if (Pinokio* p = AsPino(o))
        p->SetMeditationState(kind, x, z);
}

// ---- the shell's and the model layer's links ----

namespace {

// Asks TheCamera() in each call instead of keeping a pointer, because CreateCamera deletes the
// camera and makes a new one. While there is no camera the setters do nothing and Target returns
// null.
class CameraForFader final : public FaderCameraLink {
public:
    void SetTarget(OBJECT* object) override {
        if (CAM* c = TheCamera())
            c->SetTarget(object);
    }
    // The cast is unchecked: the pointer must really be a CMesh, as anything else would be
    // undefined behaviour.
    void SetMeshTarget(void* mesh) override {
        if (CAM* c = TheCamera())
            c->SetTargetMesh(static_cast<CMesh*>(mesh));
    }
    void SetFraming(float distance, float height) override {
        if (CAM* c = TheCamera()) {
            c->distance = distance;
            c->extraHeight = height;
        }
    }
    OBJECT* Target() override {
        CAM* c = TheCamera();
        return c ? c->target : nullptr;
    }
};

void WriteFadeState(OBJECT* focus, uint8_t state) {
    if (Pinokio* p = AsPino(focus))
        p->m_fadeState = state;
}

// Points into the model instance of the local player and is valid only as long as that instance
// lives, so ask again for each use. Null when there is no local player or its model is not there.
const gfx::D3DXMATRIX* ListenerMatrix() {
    LocalPlayerLink* lp = LocalPlayer();
    Pinokio* p = lp ? AsPino(lp->PlayerObject()) : nullptr;
    return p && p->m_instance ? &p->m_instance->world : nullptr;
}

// Either output pointer may be null when the caller needs just one value. On false the outputs are
// left untouched.
class LocalLook final : public LocalPlayerModelLink {
public:
    bool LocalPlayerLook(int* bodyKind, int* classIndex) override {
        LocalPlayerLink* lp = LocalPlayer();
        Pinokio* p = lp ? AsPino(lp->PlayerObject()) : nullptr;
        if (!p)
            return false;
        if (bodyKind)
            *bodyKind = p->m_look.bodyKind;
        if (classIndex)
            *classIndex = p->m_look.classIndex;
        return true;
    }
};

// The void pointer must have been made from an OBJECT pointer. One made from a derived pointer
// could hold a different address, and the static_cast would not correct it.
int AppearanceClass(void* owner) {
    Pinokio* p = AsPino(static_cast<OBJECT*>(owner));
    return p ? p->m_look.classIndex : 0;
}

// The map load's part of the characters: the war marks of the map being left, and the camera
// that looks up the new map's terrain and octree again.
class MapLoadCharacters final : public MapCharacterLink {
public:
    // Clears marks C and D and tells whether the character carried the captain tag on entry.
    bool ClearWarMarks(OBJECT* player) override {
        Pinokio* p = AsPino(player);
        if (!p)
            return false;
        // Read before the marks are hidden, so that the answer doesn't depend on what HideMarkC
        // does to the tag.
        const bool hadC = p->m_captainTag != 0;
        p->HideMarkC();
        p->ClearMarkD();
        return hadC;
    }
    // Writes 0xFFFF over the remembered slots so that those of the map being left are not used on.
    // The octree slot sits in the shared camera state and is reset even without a camera; the
    // terrain slot and viewChanged belong to the camera object.
    void ClearCameraFlag() override {
        SharedCamera().octreeSlot = 0xFFFF;
        if (CAM* c = TheCamera()) {
            c->terrainSlot = 0xFFFF;
            c->viewChanged = 1;
        }
    }
};

}  // namespace

// The cast relabels the pointer and converts nothing, so the receiver must treat it as the model
// instance it is. Null while the model is not there.
ShadowModel* CharacterShadowLinks::ModelInstance(OBJECT& character) {
    Pinokio* p = AsPino(&character);
    return p && p->m_instance ? reinterpret_cast<ShadowModel*>(p->m_instance) : nullptr;
}

// The origin stands in for an object that is no character; a caller can't tell it from a character
// standing there.
gfx::D3DXVECTOR3 CharacterShadowLinks::CharacterPosition(OBJECT& character) {
    Pinokio* p = AsPino(&character);
    return p ? p->m_position : gfx::D3DXVECTOR3(0, 0, 0);
}

void PinokioCharacterLink::AddDebuffIcon(OBJECT* o, int32_t id) {
    if (Pinokio* p = AsPino(o))
        p->AddDebuffIcon(id);
}

void PinokioCharacterLink::RemoveDebuff(OBJECT* o, int32_t id) {
    if (Pinokio* p = AsPino(o))
        p->RemoveDebuff(id);
}

// The owner keeps its pet's slot, object id and entity id (the pet's telegrams go there).
void PinokioCharacterLink::SetOwnDeath(OBJECT* o, int size, bool restrictA, bool restrictB,
                                       uint16_t count) {
    auto* p = dynamic_cast<Pinokio*>(o);
    if (!p)
        return;
    // A notification without a body only ends the count.
    if (size != 0) {
        p->m_rebirthRestrictA = restrictA ? 1 : 0;
        p->m_rebirthRestrictB = restrictB ? 1 : 0;
    }
    // With size 0 a passed count of 5 is stored as 0, while the two restrictions keep what the
    // previous notification set.
    p->m_rebirthCount = size != 0 ? count : 0;
}

// The range test comes first because the slot is used as an index. The object found there may have
// changed since the link was made, so it is returned only if it is a pet.
OBJECT* PinokioCharacterLink::PetOf(OBJECT* o) {
    Pinokio* p = AsPino(o);
    if (!p || p->m_petSlot < 0 || p->m_petSlot >= kObjectListSize)
        return nullptr;
    OBJECT* pet = ObjectAt(p->m_petSlot);
    return pet && pet->classId == ObjectClassId::kPet ? pet : nullptr;
}

// A null pet undoes the link: the slot becomes kNoSlot and both ids -1. A pet in slot 40 with
// object id 7 gives 40, 7 and 7, as both ids take the object id.
void PinokioCharacterLink::SetPetLink(OBJECT* owner, OBJECT* pet) {
    Pinokio* p = AsPino(owner);
    if (!p)
        return;
    p->m_petSlot = pet ? pet->slotIndex : kNoSlot;
    p->m_petId = pet ? pet->objectId : -1;
    p->m_petEntity = pet ? pet->objectId : -1;
}

// A function-local static is built on first use, so hooks can be filled in at start-up without
// depending on the order in which files are initialised.
OwnPetHooks& TheOwnPetHooks() {
    static OwnPetHooks hooks;
    return hooks;
}
// The hook is optional: while it is not set the flag is dropped and not delivered later.
// PetStateValue answers 0 in the same case.
void PinokioOwnCharacterLink::SetPetWarpFlag(OBJECT* pet, bool on) {
    if (TheOwnPetHooks().setWarpFlag)
        TheOwnPetHooks().setWarpFlag(pet, on);
}
int PinokioOwnCharacterLink::PetStateValue(OBJECT* pet) {
    return TheOwnPetHooks().stateValue ? TheOwnPetHooks().stateValue(pet) : 0;
}

// The setters receive addresses, so the link objects are static and outlive this call. They are
// built once; calling again registers the same objects.
void InstallCharacterLinks() {
    static PinokioCharacterLink characters;
    static PinokioOwnCharacterLink own;
    SetOwnCharacterLink(&own);
    static MapLoadCharacters mapLoad;
    SetMapCharacterLink(&mapLoad);
    static CameraForFader fader;
    static CharacterShadowLinks shadows;
    static LocalLook look;
    SetCharacterLink(&characters);
    SetFaderCameraLink(&fader);
    SetFaderStateWriter(&WriteFadeState);
    SetShadowCharacterLinks(&shadows);
    SetListenerMatrixProvider(&ListenerMatrix);
    SetLocalPlayerModelLink(&look);
    SetAppearanceClassQuery(&AppearanceClass);
    InstallCameraTerrainClip();
}

CLIENT_LINK_TABLE(OwnPetHooks, TheOwnPetHooks(), setWarpFlag, stateValue, ownerStruck);
